// Loaded into the client by the e2e benchmark with LD_PRELOAD: times each
// present of the SDL display thread, from its SDL_GetWindowSurface to the end
// of SDL_UpdateWindowSurfaceRects (the copy, the conversion and the upload),
// and appends it to the MJ_TRACE file as a "present" span. Other programs the
// lobby runs with the same environment are left alone.
#include <SDL2/SDL.h>
#include <dlfcn.h>

#include <cerrno>
#include <cstring>

#include "platform/kernel/trace.h"

namespace {

thread_local uint64_t t_started = 0;

bool InClient() {
  static const bool client = std::strcmp(program_invocation_short_name, "mjclient") == 0;
  return client;
}

template <class F>
F Real(const char* name) {
  return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" SDL_Surface* SDL_GetWindowSurface(SDL_Window* window) {
  static const auto real = Real<SDL_Surface* (*)(SDL_Window*)>("SDL_GetWindowSurface");
  if (InClient()) t_started = platform::trace::NowUs();
  return real(window);
}

extern "C" int SDL_UpdateWindowSurfaceRects(SDL_Window* window, const SDL_Rect* rects, int count) {
  static const auto real = Real<int (*)(SDL_Window*, const SDL_Rect*, int)>("SDL_UpdateWindowSurfaceRects");
  const int result = real(window, rects, count);
  if (t_started) platform::trace::Span("present", t_started, platform::trace::NowUs());
  t_started = 0;
  return result;
}
