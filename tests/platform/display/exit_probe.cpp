// A program whose window shows through SDL and which then returns from main:
// an exit handler registered before the display started (so it runs after
// those registered later) says whether the display thread still runs.
#include <cstdio>
#include <cstdlib>

#include "platform/display/sdl/sdl_backend.h"
#include "platform/user/user.h"

namespace {

void Report() {
  platform::display::SdlBackend* b = platform::display::Sdl();
  std::printf("display thread %s\n", !b ? "absent" : b->Running() ? "running" : "stopped");
  std::fflush(stdout);
}

}  // namespace

int main() {
  std::atexit(Report);
  HWND h = CreateWindowExA(0, "Static", "probe", WS_POPUP | WS_VISIBLE, 10, 10, 60, 40, nullptr, nullptr, nullptr,
                           nullptr);
  if (!h) return 1;
  UpdateWindow(h);
  return 0;
}
