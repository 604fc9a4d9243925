// The headless display: surfaces in memory on a virtual screen whose size and
// work area tests set. Nothing is shown; presents are only counted.
#pragma once

#include <map>
#include <mutex>

#include "platform/display/display.h"

namespace platform::display {

class HeadlessBackend : public Backend {
 public:
  const char* Name() const override { return "headless"; }
  std::shared_ptr<Surface> CreateSurface(HWND top, int width, int height) override;
  void DestroySurface(HWND top) override;
  void PlaceWindow(HWND top, const RECT& screen, bool visible) override;
  void Present(HWND top, const RECT& changed) override;
  void PumpInput() override {}
  void Wake() override {}
  void SetCursor(HCURSOR cursor) override;
  RECT ScreenRect() override;
  RECT WorkArea() override;

  // Test controls. Setting the screen also makes the work area the whole screen.
  void SetScreenSize(int width, int height);
  void SetWorkArea(const RECT& area);
  std::shared_ptr<Surface> SurfaceOf(HWND top);
  int PresentCount();
  HCURSOR ShownCursor();

 private:
  std::mutex mu_;
  RECT screen_{0, 0, 1024, 768};
  RECT work_{0, 0, 1024, 768};
  std::map<HWND, std::shared_ptr<Surface>> surfaces_;
  int presents_ = 0;
  HCURSOR cursor_{};
};

// The headless backend when it is the one in use, else null.
HeadlessBackend* Headless();

}  // namespace platform::display
