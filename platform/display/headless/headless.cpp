/*
 * Implements a display without a device: surfaces are kept in a map by window, and requests such
 * as cursor, capture or activation are merely recorded for the test controls to read back. After
 * construction the fields are guarded by mu_, while the request counts have the base class's own
 * lock. Surface locks and the calls to the window layer are made without holding mu_.
 */
#include "platform/display/headless/headless.h"

#include <cstdio>
#include <cstdlib>

#include "platform/gdi/gdi.h"
#include "platform/user/window_system.h"

namespace platform::display {

// MJ_SCREEN is read first because it resets the work area too; MJ_WORKAREA then replaces it.
HeadlessBackend::HeadlessBackend() {
  int w = 0, h = 0;
  if (const char* v = std::getenv("MJ_SCREEN")) {
    char end = 0;
    // The extra %c catches trailing text: 800x600 converts two items and passes, 800x600p converts
    // three and is refused.
    if (std::sscanf(v, "%dx%d%c", &w, &h, &end) == 2 && w > 0 && h > 0 && w <= 32767 && h <= 32767) {
      screen_ = RECT{0, 0, w, h};
      work_ = screen_;
      platform::SetVirtualScreenSize(w, h);
    } else {
      std::fprintf(stderr, "display: MJ_SCREEN=%s is not WIDTHxHEIGHT, keeping 1024x768\n", v);
    }
  }
  if (const char* v = std::getenv("MJ_WORKAREA")) {
    RECT r{};
    char end = 0;
    if (std::sscanf(v, "%d,%d,%d,%d%c", &r.left, &r.top, &r.right, &r.bottom, &end) == 4 && r.left < r.right &&
        r.top < r.bottom)
      work_ = r;
    else
      std::fprintf(stderr, "display: MJ_WORKAREA=%s is not left,top,right,bottom, keeping the screen\n", v);
  }
}

std::shared_ptr<Surface> HeadlessBackend::CreateSurface(HWND top, int width, int height) {
  auto s = std::make_shared<Surface>();
  s->Resize(width, height);
  std::lock_guard<std::mutex> lock(mu_);
  surfaces_[top] = s;
  return s;
}

// Drops only the map's share; a caller still holding the surface can go on using it.
void HeadlessBackend::DestroySurface(HWND top) {
  ForgetRequests(top);
  std::lock_guard<std::mutex> lock(mu_);
  surfaces_.erase(top);
}

// Nothing moves here, but the request is counted so that PlaceBySystem can pass a current serial.
void HeadlessBackend::PlaceWindow(HWND top, const RECT& screen, bool) { NoteRequest(top, screen); }

void HeadlessBackend::Present(HWND top, const RECT&) {
  std::shared_ptr<Surface> s;
  {
    std::lock_guard<std::mutex> lock(mu_);
    ++presents_;
    auto it = surfaces_.find(top);
    if (it == surfaces_.end()) return;
    s = it->second;
  }
  // The local pointer keeps the surface alive now that mu_ is released, even if the window is
  // destroyed meanwhile.
  std::lock_guard<std::recursive_mutex> lock(s->lock);
  s->dirty = RECT{0, 0, 0, 0};
}

void HeadlessBackend::SetCursor(HCURSOR cursor) {
  std::lock_guard<std::mutex> lock(mu_);
  cursor_ = cursor;
}

void HeadlessBackend::CapturePointer(bool on) {
  std::lock_guard<std::mutex> lock(mu_);
  captured_ = on;
}

void HeadlessBackend::Activate(HWND top) {
  std::lock_guard<std::mutex> lock(mu_);
  activated_ = top;
}

HWND HeadlessBackend::Activated() {
  std::lock_guard<std::mutex> lock(mu_);
  return activated_;
}

bool HeadlessBackend::PointerCaptured() {
  std::lock_guard<std::mutex> lock(mu_);
  return captured_;
}

RECT HeadlessBackend::ScreenRect() {
  std::lock_guard<std::mutex> lock(mu_);
  return screen_;
}

RECT HeadlessBackend::WorkArea() {
  std::lock_guard<std::mutex> lock(mu_);
  return work_;
}

RECT HeadlessBackend::Decorations(HWND) {
  std::lock_guard<std::mutex> lock(mu_);
  return decorations_;
}

void HeadlessBackend::SetDecorations(const RECT& insets) {
  std::lock_guard<std::mutex> lock(mu_);
  decorations_ = insets;
}

void HeadlessBackend::PlaceBySystem(HWND top, const RECT& rect) {
  // Reports with the newest count, so the move looks as if the system had already seen the last
  // request and is not taken for stale.
  user::PlacedBySystem(top, rect, RequestSerial(top));
}

void HeadlessBackend::SetScreenSize(int width, int height) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    screen_ = RECT{0, 0, width, height};
    // An area set earlier is lost here, so call SetWorkArea after this.
    work_ = screen_;
  }
  platform::SetVirtualScreenSize(width, height);  // what device contexts report
}

void HeadlessBackend::SetWorkArea(const RECT& area) {
  std::lock_guard<std::mutex> lock(mu_);
  work_ = area;
}

std::shared_ptr<Surface> HeadlessBackend::SurfaceOf(HWND top) {
  std::lock_guard<std::mutex> lock(mu_);
  auto it = surfaces_.find(top);
  return it == surfaces_.end() ? nullptr : it->second;
}

int HeadlessBackend::PresentCount() {
  std::lock_guard<std::mutex> lock(mu_);
  return presents_;
}

HCURSOR HeadlessBackend::ShownCursor() {
  std::lock_guard<std::mutex> lock(mu_);
  return cursor_;
}

HeadlessBackend* Headless() { return dynamic_cast<HeadlessBackend*>(&Current()); }

}  // namespace platform::display
