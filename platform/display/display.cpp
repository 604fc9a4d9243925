/*
 * Counts the geometry requests made for each window and picks the one backend the process uses.
 * NoteRequest raises a window's count, RequestSerial reads it and ForgetRequests ends it, all
 * under one mutex. Current creates the backend on first use and publishes it in g_chosen, where
 * Shutdown finds it.
 */
#include "platform/display/display.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/display/headless/headless.h"
#include "platform/display/sdl/sdl_backend.h"

namespace platform::display {

uint32_t Backend::RequestSerial(HWND top) {
  std::lock_guard<std::mutex> lock(requestsMu_);
  auto it = requests_.find(top);
  return it == requests_.end() ? 0 : it->second.second;
}

uint32_t Backend::NoteRequest(HWND top, const RECT& screen) {
  std::lock_guard<std::mutex> lock(requestsMu_);
  // A new entry starts as an empty rectangle with count 0: asking twice for one non-empty place
  // gives 1 and 1, then another place gives 2.
  auto& [asked, serial] = requests_[top];
  if (!EqualRect(&asked, &screen)) {
    asked = screen;
    ++serial;
  }
  return serial;
}

void Backend::ForgetRequests(HWND top) {
  std::lock_guard<std::mutex> lock(requestsMu_);
  requests_.erase(top);
}

// An unknown forced name falls through to the environment, where an empty variable counts as
// unset.
BackendKind ChooseBackend(const char* forced, const char* x11Display, const char* waylandDisplay) {
  if (forced && std::strcmp(forced, "sdl") == 0) return BackendKind::Sdl;
  if (forced && std::strcmp(forced, "headless") == 0) return BackendKind::Headless;
  bool present = (x11Display && *x11Display) || (waylandDisplay && *waylandDisplay);
  return present ? BackendKind::Sdl : BackendKind::Headless;
}

namespace {
std::atomic<Backend*> g_chosen{nullptr};
}  // namespace

Backend& Current() {
  // Never torn down: windows may still be destroyed after main returns.
  static Backend* backend = [] {
    const char* forced = std::getenv("MJ_DISPLAY");
    if (forced && *forced && std::strcmp(forced, "sdl") != 0 && std::strcmp(forced, "headless") != 0)
      std::fprintf(stderr, "display: MJ_DISPLAY=%s is neither sdl nor headless; choosing by the environment\n",
                   forced);
    if (ChooseBackend(forced, std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY")) == BackendKind::Sdl) {
      if (Backend* b = SdlBackend::Start()) return b;
      std::fprintf(stderr, "display: SDL could not start; running headless\n");
    }
    return static_cast<Backend*>(new HeadlessBackend());
  }();
  g_chosen.store(backend);
  return *backend;
}

void Shutdown() {
  // Reads g_chosen instead of calling Current, which could create a backend only to stop it.
  if (Backend* b = g_chosen.load()) b->Stop();
}

}  // namespace platform::display
