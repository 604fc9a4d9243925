// What every control of the layer shares: its state object behind the window,
// notifications to the parent, colours asked of the parent, fonts and GBK
// character steps.
#pragma once

#include <string>
#include <string_view>

#include "platform/gdi/gdi.h"
#include "platform/user/controls.h"

namespace platform::controls {

// Base of a control's state. The window's first extra bytes hold a pointer to
// it from WM_NCCREATE to WM_NCDESTROY; a handler that destroys its own window
// (a parent answering a notification) finds the state alive until it returns.
struct ControlState {
  virtual ~ControlState() = default;
  virtual LRESULT Handle(HWND h, UINT m, WPARAM w, LPARAM l) = 0;
  // Draws every pixel of the client area, so the control skips the erase.
  virtual void Paint(HWND h, HDC dc) = 0;

  // What a control answers alike for the messages its Handle leaves alone:
  // WM_PAINT through Paint, no erase, the font kept (redrawn when lParam
  // asks) and handed back; the rest to DefWindowProcA.
  LRESULT Default(HWND h, UINT m, WPARAM w, LPARAM l);
  // A change the control shows (its text, its enabled state): the window's
  // own answer, then a redraw.
  static LRESULT DefaultAndRedraw(HWND h, UINT m, WPARAM w, LPARAM l);
  // BeginPaint, Paint, EndPaint.
  LRESULT PaintMessage(HWND h);
  // A line's height in the control's font (16 without a DC to measure on).
  int FontHeight(HWND h) const;
  // fn(dc) on a DC of the window with the control's font selected; a
  // value-initialised result when there is no DC.
  template <class Fn>
  auto Measure(HWND h, Fn fn) const;

  int depth = 0;
  bool dead = false;
  HFONT font{};
};

LRESULT RunControl(ControlState* (*make)(), HWND h, UINT m, WPARAM w, LPARAM l);

template <class T>
LRESULT CALLBACK ControlProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  return RunControl([]() -> ControlState* { return new T(); }, h, m, w, l);
}
ControlState* StateOf(HWND h);

// WM_COMMAND with the control's id and the code to the parent.
void NotifyCommand(HWND h, UINT code);
// WM_NOTIFY to the parent with hdr filled in; the parent's answer.
LRESULT NotifyParent(HWND h, NMHDR* hdr, UINT code);
int ControlId(HWND h);
DWORD StyleOf(HWND h);

// Asks the parent for the control's colours (WM_CTLCOLOR...). The DC first
// gets the defaults (text and background colours of the two indexes, opaque);
// the parent may change them. Returns the brush to fill with: the parent's,
// else the default background's.
HBRUSH AskColors(HWND h, HDC dc, UINT msg, int defaultBk, int defaultText);

// Selects the control's font (or leaves the DC's) and restores it on destruction.
class FontScope {
 public:
  FontScope(HDC dc, HFONT font) : dc_(dc), old_(font ? SelectObject(dc, font) : nullptr) {}
  ~FontScope() {
    if (old_) SelectObject(dc_, old_);
  }
  FontScope(const FontScope&) = delete;
  FontScope& operator=(const FontScope&) = delete;

 private:
  HDC dc_;
  HGDIOBJ old_;
};

// Whether the point of a mouse message's lParam lies in the client area.
bool InClient(HWND h, LPARAM l);

template <class Fn>
auto ControlState::Measure(HWND h, Fn fn) const {
  HDC dc = GetDC(h);
  decltype(fn(dc)) r{};
  if (dc) {
    FontScope fs(dc, font);
    r = fn(dc);
    ReleaseDC(h, dc);
  }
  return r;
}

std::string TextOf(HWND h);
int TextWidth(HDC dc, std::string_view s);
int LineHeight(HDC dc);

// GBK: byte length of the character starting at s[i] (1 or 2; a lone lead byte at the end is 1).
size_t CharLen(std::string_view s, size_t i);
bool IsTrailByte(unsigned char c);
// The character boundary at or before i, and the next one after i.
size_t PrevBoundary(std::string_view s, size_t i);
size_t NextBoundary(std::string_view s, size_t i);
size_t FloorBoundary(std::string_view s, size_t i);
// Copies s into out (room bytes, the terminating zero included), cut at a
// character boundary so a short buffer never ends in half a character;
// the bytes copied. Nothing when out is null or room is 0.
size_t CopyOut(std::string_view s, char* out, size_t room);
// Equal but for the case of ASCII letters; a GBK character's trail byte is
// compared as it is, since 'A'-'Z' are trail bytes too.
bool EqualNoCase(std::string_view a, std::string_view b);

// The three-dimensional frame of buttons, pressed or raised.
void DrawButtonFrame(HDC dc, RECT r, bool pressed);
void FillColor(HDC dc, const RECT& r, COLORREF c);

// Window class procedures and their registration (classes.cpp).
LRESULT CALLBACK ButtonWndProc(HWND, UINT, WPARAM, LPARAM);
// A group box is a frame around other controls: clicks go through it to them.
bool ButtonPassesMouse(DWORD style);
LRESULT CALLBACK StaticWndProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK EditWndProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ComboWndProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ComboListWndProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ListViewWndProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK HeaderWndProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK TooltipWndProc(HWND, UINT, WPARAM, LPARAM);

inline constexpr const char* kComboListClass = "ComboLBox";

// The layer's own messages between controls (never seen by the program).
enum : UINT {
  kMsgEditSetCombo = 0xC110,  // to a combo's edit line: lParam the combo
  kMsgComboEditKey = 0xC111,  // edit line to combo: a key; TRUE when the combo used it
  kMsgComboListPick = 0xC112, // drop-down list to combo: wParam the item picked (-1: none)
};

}  // namespace platform::controls
