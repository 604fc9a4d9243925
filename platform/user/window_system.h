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

// The window system maximised (SIZE_MAXIMIZED), minimised (SIZE_MINIMIZED) or
// restored (SIZE_RESTORED) a top-level window; taken like a placement, on the
// window's thread, as ShowWindow would do it (WM_SIZE of that kind), unless
// the program asked for another place since `serial`.
void ShownBySystem(HWND top, UINT sizeKind, uint32_t serial);

// The window system gave a top-level window the keyboard focus (the player
// clicked its frame, switched to it, or it was shown). The layer activates it
// as SetForegroundWindow would (WM_ACTIVATE, the focus to the control that had
// it), except that a disabled window passes the activation to the enabled
// window it owns (its modal dialog), and a window without a caption that the
// program did not activate (a popup, a menu, a list) takes none. Returns the
// window active afterwards, whose window should hold the focus; null when no
// window of the layer is active. Callable from any thread.
HWND ActivatedBySystem(HWND top);

}  // namespace platform::user
