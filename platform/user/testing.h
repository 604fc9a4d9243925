// What tests need from the window layer: running a thread's loop on the
// manual clock, the virtual screen, the pixels of top-level windows, device
// input at screen points and the cursor on show.
#pragma once

#include <memory>
#include <string_view>

#include "platform/gdi/surface.h"
#include "platform/user/input.h"
#include "platform/user/user.h"

namespace platform::testing {

// Dispatches the calling thread's messages until none waits (sends, posts,
// input, paints, due timers); returns how many were dispatched. Stops after
// `limit` messages, so a window that never validates cannot hang a test. A
// WM_QUIT stops the run and stays pending.
int RunUntilIdle(int limit = 100000);

// Runs the calling thread's loop for `ms`. On the manual clock the clock is
// moved from one due timer to the next, running until idle at each step, and
// ends `ms` later; on the real clock it waits in real time. A WM_QUIT ends the
// run early and stays pending.
int RunFor(DWORD ms, int limit = 1000000);

// Whether a message sent from another thread waits in the queue of thread
// `threadId` for that thread to take it: lets a test act once a send is
// under way instead of after a guessed time.
bool SendWaiting(DWORD threadId);

// The headless screen (1024 × 768 unless set); setting it resets the work area.
void SetScreenSize(int width, int height);
void SetWorkArea(const RECT& area);
// A window manager on the headless screen: the thickness of the frame and
// title bar it adds around captioned top-level windows (left, top, right,
// bottom; none by default; counted in their window rectangles), and a move or
// resize it makes of a top-level window (where its inside, the area the layer
// draws, now lies), which reaches the window's thread as WM_MOVE and WM_SIZE
// when that thread next looks at its queue.
void SetWindowDecorations(const RECT& insets);
void PlaceBySystem(HWND top, const RECT& rect);
// The simulated window manager maximises (SIZE_MAXIMIZED), minimises or
// restores (SIZE_RESTORED) a window, taken like PlaceBySystem.
void ShowBySystem(HWND top, UINT sizeKind);
// It gives a window the keyboard focus (a click on its frame, alt-tab): the
// layer's activation follows (platform/user/window_system.h); returns the
// window active afterwards.
HWND ActivateBySystem(HWND top);
// The window the layer last asked the window system to focus (the program's
// own activations).
HWND SystemFocus();

// The surface a top-level window draws into, null for other windows.
std::shared_ptr<Surface> WindowSurface(HWND top);
// One pixel (0x00RRGGBB) of a top-level window's surface, at surface coordinates.
uint32_t PixelAt(HWND top, int x, int y);

// Puts a mouse or key message straight into the window's thread's input
// queue, bypassing the router (no WM_SETCURSOR, activation or double clicks).
BOOL InjectInput(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Device input at screen points, routed as the display's would be
// (platform/user/input.h). Double clicks come from the timing of presses on
// the layer clock, so a manual clock decides them.
inline void MouseMove(int x, int y) { input::MovePointer(x, y); }
inline void MouseDown(int x, int y, input::Button b = input::Button::Left) { input::PressButton(b, x, y); }
inline void MouseUp(int x, int y, input::Button b = input::Button::Left) { input::ReleaseButton(b, x, y); }
void Click(int x, int y, input::Button b = input::Button::Left);  // press and release
inline void Wheel(int delta, int x, int y) { input::TurnWheel(delta, x, y); }
inline void KeyDown(BYTE vk) { input::PressKey(vk); }
inline void KeyUp(BYTE vk) { input::ReleaseKey(vk); }
// A held key's auto-repeat: `times` more WM_KEYDOWNs, no WM_KEYUP.
void KeyRepeat(BYTE vk, int times);
void Type(std::string_view gbk);  // one WM_CHAR per GBK byte

// Adds string resource `id` for the process's remaining life (NULL takes it
// away again); the built-in table's strings keep their own texts.
void SetTestString(UINT id, const char* gbk);

// The cursor the display shows now (the wait cursor while it is raised; NULL: hidden).
HCURSOR ShownCursor();
// True while the display keeps reporting the pointer outside our windows (capture).
bool PointerCaptured();

}  // namespace platform::testing
#include "platform/user/richedit_testing.h"  // the rich edit's runs and pixels
