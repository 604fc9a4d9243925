// One check for every window a player can open: its picture written for a
// person to look at, every visible control showing something where it has
// text or a picture, and a click at each enabled control's centre reaching
// that control.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/user/user.h"

namespace sweep {

struct Window {
  Window(std::string n, HWND t, HWND r = nullptr) : name(std::move(n)), top(t), root(r) {}
  std::string name;          // the picture's file name, without ".png"
  HWND top = nullptr;        // the top-level window whose surface shows it
  HWND root = nullptr;       // whose controls are checked (top when null)
  std::set<int> pictures;    // control ids that show a picture and no text
  std::set<int> mustEnable;  // control ids a player must find enabled when shown
  std::vector<RECT> areas;   // client rectangles of the top that the window draws on itself (icons)
  bool content = false;      // the top's whole client area shows something (rows, a page)
  bool clicks = true;        // false: the window takes no input (a disabled one)
};

// A window's text, as GetWindowText gives it.
std::string Text(HWND h);
// Lets the window's thread paint what is pending (this thread: until idle).
void Settle(HWND top);

// The whole check, failures reported with the window's name and each control.
void Check(const Window& w);

// A popup menu while it shows (from the popup menu hook): its picture, each
// item not a flat fill, the popup on the screen.
void CheckMenu(const std::string& name, HWND popup, HMENU menu);

// Runs `probe` with the modal window that `open` brings up, once it is shown
// and painted, inside its own loop; the probe ends it (the run fails if it
// does not). Needs the manual clock: a thread timer made due before `open`
// fires only when nothing else waits, so `open` must start the modal run at
// once: call it, or queue the input that does before anything is pumped.
void WithModal(const std::function<void()>& open, const std::function<void(HWND)>& probe);

// Dispatches this thread's messages as the program's loop does, each offered
// to the thread's pre-translation first, until none waits.
void Pump();

// A player's click at a screen point: the pointer comes there, some time
// passes (no double click with an earlier press), then the press and
// release, pumped until idle.
void ClickAt(POINT screen);
POINT Centre(HWND control);

}  // namespace sweep
