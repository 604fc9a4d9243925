// What the SDL display needs of X11 itself. Xlib ends the process, on
// whichever thread meets a dead connection, unless told otherwise: these
// handlers keep the process alive on the display's own connection, leave it
// dead (every later call on it fails at once) and report the loss, so the
// program can end in its own way. And where SDL's own account lags (its
// focus events come late and in no fixed order; it reads a frame's size only
// once), the server is asked. All but CatchDisplayLoss run on the display
// thread only, on SDL's connection.
#pragma once

#include <SDL.h>

#include "platform/types.h"

namespace platform::display::x11 {

// Installs the handlers once (later calls change only `lost`); `lost` runs on
// the thread that met the loss, inside Xlib, and may be called more than once.
void CatchDisplayLoss(void (*lost)());

// The X connection behind an SDL window: its descriptor, for a wait on it, and
// from now on neither a loss nor a failed request met on it ends the process.
// -1 when the window is not on X11.
int WatchConnection(SDL_Window* window);

// The X window of an SDL window (0 when it is not on X11).
unsigned long WindowOf(SDL_Window* window);
// The window holding the keyboard focus now, on the server of `any` (0 for none).
unsigned long FocusedWindow(SDL_Window* any);
// The frame the window manager put around the window (_NET_FRAME_EXTENTS):
// left, top, right, bottom. False when it names none.
bool FrameExtents(SDL_Window* window, RECT* frame);
// Whether the window manager has the window maximised now (_NET_WM_STATE),
// which SDL reports only after the frame that goes with it.
bool Maximized(SDL_Window* window);

}  // namespace platform::display::x11
