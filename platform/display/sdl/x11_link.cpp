#include "platform/display/sdl/x11_link.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <atomic>

namespace platform::display::x11 {
namespace {

std::atomic<void (*)()> g_lost{nullptr};

// Returning instead of exiting is what keeps the process; Xlib has marked
// the connection dead by then.
void KeepRunning(Display*, void*) {}

int OnIOError(Display*) {
  if (auto lost = g_lost.load()) lost();
  return 0;  // then the connection's exit handler: ours, or Xlib's exit() on any other
}

// A request about a window that another client (the window manager) or a
// moment of our own just destroyed fails with BadWindow: an answer on the
// display's connection, no reason to end the program as Xlib's handler does.
// Errors on other connections go where they went before.
std::atomic<Display*> g_watched{nullptr};
XErrorHandler g_before = nullptr;

int OnError(Display* d, XErrorEvent* e) {
  if (d == g_watched.load()) return 0;
  return g_before ? g_before(d, e) : 0;
}

bool Info(SDL_Window* window, SDL_SysWMinfo* info) {
  SDL_VERSION(&info->version);
  return window && SDL_GetWindowWMInfo(window, info) && info->subsystem == SDL_SYSWM_X11 && info->info.x11.display;
}

}  // namespace

void CatchDisplayLoss(void (*lost)()) {
  g_lost.store(lost);
  static const bool installed = (XSetIOErrorHandler(OnIOError), true);
  (void)installed;
}

int WatchConnection(SDL_Window* window) {
  SDL_SysWMinfo info;
  if (!Info(window, &info)) return -1;
  XSetIOErrorExitHandler(info.info.x11.display, KeepRunning, nullptr);
  g_watched.store(info.info.x11.display);
  static const bool installed = (g_before = XSetErrorHandler(OnError), true);
  (void)installed;
  return ConnectionNumber(info.info.x11.display);
}

unsigned long WindowOf(SDL_Window* window) {
  SDL_SysWMinfo info;
  return Info(window, &info) ? info.info.x11.window : 0;
}

unsigned long FocusedWindow(SDL_Window* any) {
  SDL_SysWMinfo info;
  if (!Info(any, &info)) return 0;
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(info.info.x11.display, &focus, &revert);
  return focus == None || focus == PointerRoot ? 0 : focus;
}

bool FrameExtents(SDL_Window* window, RECT* frame) {
  SDL_SysWMinfo info;
  if (!Info(window, &info)) return false;
  Display* d = info.info.x11.display;
  const Atom extents = XInternAtom(d, "_NET_FRAME_EXTENTS", True);
  if (extents == None) return false;
  Atom type = None;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d, info.info.x11.window, extents, 0, 4, False, XA_CARDINAL, &type, &format, &n, &after,
                         &data) != Success)
    return false;
  bool ok = data && type == XA_CARDINAL && format == 32 && n == 4;
  if (ok) {
    const long* v = reinterpret_cast<const long*>(data);  // left, right, top, bottom
    *frame = RECT{static_cast<LONG>(v[0]), static_cast<LONG>(v[2]), static_cast<LONG>(v[1]), static_cast<LONG>(v[3])};
  }
  if (data) XFree(data);
  return ok;
}

bool Maximized(SDL_Window* window) {
  SDL_SysWMinfo info;
  if (!Info(window, &info)) return false;
  Display* d = info.info.x11.display;
  const Atom state = XInternAtom(d, "_NET_WM_STATE", True);
  const Atom vert = XInternAtom(d, "_NET_WM_STATE_MAXIMIZED_VERT", True);
  const Atom horz = XInternAtom(d, "_NET_WM_STATE_MAXIMIZED_HORZ", True);
  if (state == None || (vert == None && horz == None)) return false;
  Atom type = None;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d, info.info.x11.window, state, 0, 32, False, XA_ATOM, &type, &format, &n, &after, &data) !=
      Success)
    return false;
  bool maximized = false;
  if (data && type == XA_ATOM && format == 32) {
    const Atom* atoms = reinterpret_cast<const Atom*>(data);
    for (unsigned long i = 0; i < n; ++i) maximized = maximized || atoms[i] == vert || atoms[i] == horz;
  }
  if (data) XFree(data);
  return maximized;
}

}  // namespace platform::display::x11
