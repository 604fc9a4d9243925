// What the real window system did to a top-level window: the display backends
// report it here, and the layer takes it on as if the program had moved it.
#pragma once

#include "platform/types.h"

namespace platform::user {

// The window system moved or resized a top-level window; `rect` is its window
// rectangle on the layer's screen. The layer takes it on the window's own
// thread (WM_WINDOWPOSCHANGING, WM_MOVE, WM_SIZE) when that thread next looks
// at its queue, so GetWindowRect, ClientToScreen and the pointer agree with
// where the window really is. Callable from any thread.
void PlacedBySystem(HWND top, const RECT& rect);

}  // namespace platform::user
