#include "platform/display/headless/headless.h"

#include "platform/gdi/gdi.h"

namespace platform::display {

std::shared_ptr<Surface> HeadlessBackend::CreateSurface(HWND top, int width, int height) {
  auto s = std::make_shared<Surface>();
  s->Resize(width, height);
  std::lock_guard<std::mutex> lock(mu_);
  surfaces_[top] = s;
  return s;
}

void HeadlessBackend::DestroySurface(HWND top) {
  std::lock_guard<std::mutex> lock(mu_);
  surfaces_.erase(top);
}

void HeadlessBackend::PlaceWindow(HWND, const RECT&, bool) {}

void HeadlessBackend::Present(HWND top, const RECT&) {
  std::shared_ptr<Surface> s;
  {
    std::lock_guard<std::mutex> lock(mu_);
    ++presents_;
    auto it = surfaces_.find(top);
    if (it == surfaces_.end()) return;
    s = it->second;
  }
  std::lock_guard<std::recursive_mutex> lock(s->lock);
  s->dirty = RECT{0, 0, 0, 0};
}

void HeadlessBackend::SetCursor(HCURSOR cursor) {
  std::lock_guard<std::mutex> lock(mu_);
  cursor_ = cursor;
}

RECT HeadlessBackend::ScreenRect() {
  std::lock_guard<std::mutex> lock(mu_);
  return screen_;
}

RECT HeadlessBackend::WorkArea() {
  std::lock_guard<std::mutex> lock(mu_);
  return work_;
}

void HeadlessBackend::SetScreenSize(int width, int height) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    screen_ = RECT{0, 0, width, height};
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
