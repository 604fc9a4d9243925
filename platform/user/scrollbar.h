// A window's own scroll bars, for the layer's controls: ranges, positions and
// showing them (WS_HSCROLL / WS_VSCROLL in the style). The bars sit in the
// non-client area at the right and the bottom; presses and drags on them come
// back to the window as WM_VSCROLL / WM_HSCROLL, which the window answers by
// scrolling and setting the bar's position again.
#pragma once

#include "platform/user/user.h"

namespace platform::user {

// What SetScrollInfo sets: the range, the page (cut to the range) and the
// position (kept within min .. max - page + 1); a shown bar is drawn again.
// False when there is no such window.
bool SetScrollBar(HWND hwnd, int bar, int min, int max, int page, int pos);
// Shows or hides a bar; when the client area's size changes the window gets WM_SIZE.
void ShowScrollBarOf(HWND hwnd, int bar, bool show);
// While a drag of the bar's thumb runs (up to and including its
// SB_THUMBPOSITION): true, with the position it reached in full (the
// message's HIWORD carries only 16 bits of it).
bool ScrollBarDragPos(HWND hwnd, int bar, int* pos);
// Where a WM_VSCROLL / WM_HSCROLL (`code`, its wParam) asks the window to
// scroll from position `at`: a line or a page either way, to 0 or `end`, or
// where the thumb is dragged (ScrollBarDragPos, else the message's 16 bits).
// The caller keeps the target within its range. False for codes that move
// nothing (SB_ENDSCROLL).
bool ScrollTarget(HWND hwnd, int bar, WPARAM code, int at, int line, int page, int end, int* target);

}  // namespace platform::user
