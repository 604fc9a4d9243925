// What the real window system did to a top-level window: the display backends
// report it here, and the layer takes it on as if the program had moved it.
#pragma once

#include <cstdint>

#include "platform/types.h"

namespace platform::user {

// The window system moved or resized a top-level window; `rect` is its window
// rectangle on the layer's screen, seen when the backend had applied `serial`
// geometry requests (display::Backend::RequestSerial). The layer takes the
// latest report on the window's own thread (WM_WINDOWPOSCHANGING, WM_MOVE,
// WM_SIZE) when that thread next looks at its queue, unless the program asked
// for another place since, so GetWindowRect, ClientToScreen and the pointer
// agree with where the window really is. Callable from any thread.
void PlacedBySystem(HWND top, const RECT& rect, uint32_t serial);

}  // namespace platform::user
