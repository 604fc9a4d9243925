// Prints the screen and work area a global object saw while it was built,
// before main: what the application object of the client sees.
#include <cstdio>

#include "platform/user/user.h"

namespace {

struct EarlyObject {
  int cx = GetSystemMetrics(SM_CXSCREEN);
  int cy = GetSystemMetrics(SM_CYSCREEN);
  RECT work{};
  EarlyObject() { SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0); }
} early;

}  // namespace

int main() {
  std::printf("%d %d %d %d %d %d\n", early.cx, early.cy, static_cast<int>(early.work.left),
              static_cast<int>(early.work.top), static_cast<int>(early.work.right), static_cast<int>(early.work.bottom));
  return 0;
}
