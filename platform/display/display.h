// The display backend: what the window layer needs from a screen. One small
// interface, filled by the headless backend (tests, CI) and later by SDL2;
// the choice is made once, on first use.
#pragma once

#include <map>
#include <memory>
#include <mutex>

#include "platform/gdi/surface.h"
#include "platform/types.h"

namespace platform::display {

class Backend {
 public:
  virtual ~Backend() = default;
  virtual const char* Name() const = 0;

  // A surface for a new top-level window, and its end.
  virtual std::shared_ptr<Surface> CreateSurface(HWND top, int width, int height) = 0;
  virtual void DestroySurface(HWND top) = 0;
  // The window's place on the screen, its visibility or its z-order changed.
  virtual void PlaceWindow(HWND top, const RECT& screen, bool visible) = 0;
  // Shows a changed rectangle (surface coordinates) of a top-level window.
  virtual void Present(HWND top, const RECT& changed) = 0;
  // Turns pending device input into window messages.
  virtual void PumpInput() = 0;
  // Wakes the backend's own thread while it waits for device events.
  virtual void Wake() = 0;
  // Shows the look of `cursor` (platform/user/cursor.h) over every window; NULL hides it.
  virtual void SetCursor(HCURSOR cursor) = 0;
  // The layer's capture began or ended: the pointer keeps reporting outside our windows meanwhile.
  virtual void CapturePointer(bool on) = 0;
  // SetCursorPos: the device pointer goes to a screen point.
  virtual void WarpPointer(POINT screen) = 0;

  virtual RECT ScreenRect() = 0;
  virtual RECT WorkArea() = 0;
  // The real screen's pixels under `screen` (the layer's coordinates) into
  // `into`, where the window system lets us read them. False when it does
  // not: the desktop is then our own windows composed.
  virtual bool ReadScreen(const RECT& screen, Surface* into) {
    (void)screen;
    (void)into;
    return false;
  }
  // The thickness, side by side, of the frame and title bar the window system
  // adds around a captioned top-level window; zero while it is not known.
  // Never waits for the display's own thread.
  virtual RECT Decorations(HWND top) = 0;

  // Geometry requests, counted per window: a PlaceWindow asking for another
  // rectangle than the last one is one more. A backend reporting the window
  // system's placement (platform/user/window_system.h) gives the count it had
  // applied when it saw it; the layer takes a report only while no request
  // came since, so a stale report never undoes a newer request.
  uint32_t RequestSerial(HWND top);

 protected:
  // For PlaceWindow and DestroySurface of the backends. The layer places
  // windows under its own lock, so requests are counted in the order they
  // reach the backend.
  uint32_t NoteRequest(HWND top, const RECT& screen);
  void ForgetRequests(HWND top);

 private:
  std::mutex requestsMu_;
  std::map<HWND, std::pair<RECT, uint32_t>> requests_;
};

enum class BackendKind { Headless, Sdl };

// MJ_DISPLAY=sdl or headless forces a backend; otherwise SDL when an X11 or
// Wayland display is named, headless when not.
BackendKind ChooseBackend(const char* forced, const char* x11Display, const char* waylandDisplay);

// The backend in use, chosen on first use; SDL falls back to headless when it
// cannot start.
Backend& Current();

}  // namespace platform::display
