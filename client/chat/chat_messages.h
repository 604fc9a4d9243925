// The chat pane's private messages (WM_CHAT_APPEND and WM_VIEW_INIT live with
// the application's messages).
#pragma once

#include "client/app/game_app_base.h"

constexpr UINT WM_CHAT_CLEAR = 0x816A;     // empty the display
constexpr UINT WM_CHAT_SETINPUT = 0x81C9;  // wParam: the input line's new text
constexpr UINT WM_CHAT_FACE = 0x81CA;      // wParam: an emoticon number to send
constexpr UINT WM_CHAT_LINK = 0x81CB;      // wParam: a clicked link's text
