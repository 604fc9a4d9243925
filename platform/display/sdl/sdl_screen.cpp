// The screen as the player sees it, for the desktop DC: only an X server lets
// a client read what other programs show.
#include <cstring>

#include "platform/display/sdl/sdl_backend.h"
#include "platform/display/x11/screen_grab.h"

namespace platform::display {

bool SdlBackend::ReadScreen(const RECT& screen, Surface* into) {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver || std::strcmp(driver, "x11") != 0) return false;
  POINT o;
  {
    std::lock_guard<std::mutex> lock(mu_);
    o = origin_;
  }
  // SDL's display coordinates are the root window's; SDL opens $DISPLAY, and so does this.
  const RECT root{screen.left + o.x, screen.top + o.y, screen.right + o.x, screen.bottom + o.y};
  return x11::ReadRoot(nullptr, root, into);
}

}  // namespace platform::display
