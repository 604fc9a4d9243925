// The headless display: surfaces in memory on a virtual screen whose size and
// work area tests set, and a window manager tests may simulate (decorations,
// moves and resizes of its own). Nothing is shown; presents are only counted. The screen
// starts at 1024 x 768 unless MJ_SCREEN ("800x600") says otherwise, and its work
// area is the screen unless MJ_WORKAREA ("left,top,right,bottom") says otherwise,
// so a program's size is fixed before any of its objects exist.
#pragma once

#include <map>
#include <mutex>

#include "platform/display/display.h"

namespace platform::display {

class HeadlessBackend : public Backend {
 public:
  HeadlessBackend();
  const char* Name() const override { return "headless"; }
  std::shared_ptr<Surface> CreateSurface(HWND top, int width, int height) override;
  void DestroySurface(HWND top) override;
  void PlaceWindow(HWND top, const RECT& screen, bool visible) override;
  void Present(HWND top, const RECT& changed) override;
  void PumpInput() override {}
  void Wake() override {}
  void SetCursor(HCURSOR cursor) override;
  void CapturePointer(bool on) override;
  void WarpPointer(POINT) override {}  // the layer keeps the pointer's place itself
  void Activate(HWND top) override;
  RECT ScreenRect() override;
  RECT WorkArea() override;
  RECT Decorations(HWND top) override;

  // Test controls. Setting the screen also makes the work area the whole screen.
  void SetScreenSize(int width, int height);
  void SetWorkArea(const RECT& area);
  // A window manager, simulated: the decorations it adds around captioned
  // windows (none by default), and a move or resize it makes of a window.
  void SetDecorations(const RECT& insets);
  void PlaceBySystem(HWND top, const RECT& rect);
  std::shared_ptr<Surface> SurfaceOf(HWND top);
  int PresentCount();
  HCURSOR ShownCursor();
  bool PointerCaptured();
  // The window the program last activated, as a window system would be told.
  HWND Activated();

 private:
  std::mutex mu_;
  RECT screen_{0, 0, 1024, 768};
  RECT work_{0, 0, 1024, 768};
  RECT decorations_{0, 0, 0, 0};
  std::map<HWND, std::shared_ptr<Surface>> surfaces_;
  int presents_ = 0;
  HCURSOR cursor_{};
  bool captured_ = false;
  HWND activated_{};
};

// The headless backend when it is the one in use, else null.
HeadlessBackend* Headless();

}  // namespace platform::display
