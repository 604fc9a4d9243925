// An X server of the test's own: Xvfb on a display it picks itself, with or
// without a window manager (openbox), and what a player does to it and sees
// on it: the screen's pixels, which window has the keyboard, the stacking of
// windows and their frames, keys and clicks through xdotool. Xlib stays in
// the .cpp: its macros would meet the platform layer's names.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "platform/gdi/testing.h"
#include "platform/user/user.h"

struct SDL_Window;

namespace xvfb {

using XWindow = unsigned long;

// A managed top-level window as the X server sees it.
struct TopWindow {
  XWindow client = 0;  // the program's own window
  XWindow frame = 0;   // the window manager's frame around it (the client without one)
  pid_t pid = 0;       // _NET_WM_PID
  std::string title;   // _NET_WM_NAME / WM_NAME (UTF-8)
  RECT outer{};        // the frame on the screen
  RECT inside{};       // the client on the screen
  bool viewable = false;
};

class Server {
 public:
  Server() = default;
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;
  ~Server();

  // Xvfb with `screen` as WIDTHxHEIGHTxDEPTH. False with the reason when it
  // names no display within thirty seconds.
  bool Start(const std::string& screen, std::string* error);
  // openbox on the started server, ready to manage windows when this returns.
  bool StartWindowManager(std::string* error);
  // Both at width x height (24 bits), openbox when `windowManager`.
  bool Start(int width, int height, bool windowManager, std::string* error);
  // ":N", for DISPLAY.
  const std::string& Display() const { return name_; }
  // The X server goes away at once (SIGKILL), as when a remote session drops.
  void Kill();

  // xdotool with these arguments on this display; its exit status.
  int Xdotool(const std::vector<std::string>& args, std::string* out = nullptr);
  // The screen's pixels (0x00BBGGRR, as the layer's pictures).
  bool Grab(platform::testing::PixelImage* image);
  // The mapped top-level windows, bottom of the stack first.
  std::vector<TopWindow> Windows();
  // The top-level client window holding the keyboard focus, 0 for none.
  XWindow Focus();
  // Polls (every 20 ms) until `found` returns a window from Windows(), or
  // `seconds` pass; 0 then.
  XWindow WaitFor(const std::function<bool(const TopWindow&)>& found, int seconds = 20);
  // Polls until `done` holds or `seconds` pass.
  static bool Until(const std::function<bool()>& done, int seconds = 20);
  // A left click at (x, y), returning once the program in this process has
  // read it (false when it never did): the pointer's next move comes to the
  // program after the click, and after the window manager's grab let it go.
  // `seen`, when given, is where the program last had the pointer.
  bool ClickRead(int x, int y, POINT* seen = nullptr) {
    if (Xdotool({"mousemove", std::to_string(x), std::to_string(y), "click", "1"}) != 0) return false;
    if (Xdotool({"mousemove", std::to_string(x + 1), std::to_string(y + 1)}) != 0) return false;
    POINT p{};
    const bool read = Until([&] { return GetCursorPos(&p) && p.x == x + 1 && p.y == y + 1; });
    if (seen) *seen = p;
    return read;
  }
  // A plain window of another program (a mapped 200 x 100 window titled
  // `title`), for the player to switch to.
  XWindow OtherProgramWindow(const std::string& title);

 private:
  pid_t xvfb_ = -1, wm_ = -1;
  std::string name_;
  void* display_ = nullptr;  // the test's own connection (Display*)
};

// On the X connection of `sdlWindow` (the program's own, not the test's),
// asks about a window that was just destroyed, as a request racing a
// window's end does, and waits for the answer: the failed request's error.
// False when the window is not on X11. Call it on the display thread.
bool AskAboutAGoneWindow(SDL_Window* sdlWindow);

}  // namespace xvfb
