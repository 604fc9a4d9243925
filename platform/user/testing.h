// What tests need from the window layer: running a thread's loop on the
// manual clock, the virtual screen, and the pixels of top-level windows.
#pragma once

#include <memory>

#include "platform/gdi/surface.h"
#include "platform/user/user.h"

namespace platform::testing {

// Dispatches the calling thread's messages until none waits (sends, posts,
// input, paints, due timers); returns how many were dispatched. Stops after
// `limit` messages, so a window that never validates cannot hang a test. A
// WM_QUIT stops the run and stays pending.
int RunUntilIdle(int limit = 100000);

// Runs the calling thread's loop for `ms`. On the manual clock the clock is
// moved from one due timer to the next, running until idle at each step, and
// ends `ms` later; on the real clock it waits in real time.
int RunFor(DWORD ms, int limit = 1000000);

// The headless screen (1024 × 768 unless set); setting it resets the work area.
void SetScreenSize(int width, int height);
void SetWorkArea(const RECT& area);

// The surface a top-level window draws into, null for other windows.
std::shared_ptr<Surface> WindowSurface(HWND top);
// One pixel (0x00RRGGBB) of a top-level window's surface, at surface coordinates.
uint32_t PixelAt(HWND top, int x, int y);

// Puts a mouse or key message into the window's thread's input queue.
BOOL InjectInput(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

}  // namespace platform::testing
