// Device input at screen points: the one entry of the display backends and of
// the test API. The layer routes every event as the window system does: mouse
// messages to the capture window or the window under the pointer, the wheel,
// keys and typed text to the focus window.
#pragma once

#include <string_view>

#include "platform/types.h"

namespace platform::input {

enum class Button { Left = 0, Right = 1, Middle = 2 };

// The pointer moved to (x, y) (screen; kept within the screen).
void MovePointer(int x, int y);
// A press or release at (x, y); a pointer elsewhere moves there first. A second
// left press within 500 ms and 4 x 4 pixels on the same window of a CS_DBLCLKS
// class arrives as WM_LBUTTONDBLCLK (likewise for the other buttons).
void PressButton(Button button, int x, int y);
void ReleaseButton(Button button, int x, int y);
// WM_MOUSEWHEEL (delta: +120 per notch away from the user) to the focus window.
void TurnWheel(int delta, int x, int y);

// WM_KEYDOWN (WM_SYSKEYDOWN with Alt, for Alt and for F10) to the focus window,
// or to the active window when nothing has the focus. Pressing a key that is
// already down is an auto-repeat: the previous-state bit is set and no key-up
// comes between. Left and right modifier codes arrive as VK_SHIFT, VK_CONTROL
// and VK_MENU. With `textFollows` the key's printable character arrives on
// its own through TypeText (a backend's text input), so TranslateMessage makes
// only the control characters (Enter, Tab, Backspace, Escape, Ctrl+letter) from it.
void PressKey(BYTE vk, bool textFollows = false);
void ReleaseKey(BYTE vk);
// Typed text (GBK, from an input method or the backend's text input): one
// WM_CHAR per byte to the focus window, a double-byte character lead first.
void TypeText(std::string_view gbk);

// True while the key is held on the device (VK_SHIFT, VK_CONTROL, VK_MENU for either side).
bool IsKeyDown(BYTE vk);
// True when the key was down as of the last key message the calling thread
// retrieved: what a handler asks while it handles a key.
bool IsKeyDownAsSeen(BYTE vk);

}  // namespace platform::input

namespace platform::user {

// Views, edits, combos and push buttons take the focus when clicked: their
// class says so here, and a left press on one of its windows focuses it
// before the press is dispatched. FALSE when no such class is registered.
BOOL SetClassFocusOnClick(LPCSTR className, BOOL on);

}  // namespace platform::user
