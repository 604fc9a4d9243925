// What tests need from popup menus: a scripted answer, or the place of an
// item to click while the menu shows.
#pragma once

#include <functional>

#include "platform/user/menu.h"

namespace platform::testing {

// Called on the tracking thread once the popup shows (capture taken, first
// paint done), with its window and menu. A result of 0 or more answers at
// once: that command is chosen as a click would choose it (0, a missing,
// grayed or disabled item: nothing). A negative result lets the menu run,
// so input injected from the hook (platform/user/testing.h) drives it.
using PopupMenuHook = std::function<int(HWND popup, HMENU menu)>;
void SetPopupMenuHook(PopupMenuHook hook);

// While a popup menu is tracked on the calling thread: an item's rectangle on
// the screen (level 0 is the popup, 1 its open sub-menu ...), a level's
// window, and a level's highlighted position (-1 for none).
BOOL PopupMenuItemRect(int level, int position, RECT* screen);
HWND PopupMenuWindow(int level);
int PopupMenuSelection(int level);

}  // namespace platform::testing
