// The client's private message numbers. They cross threads and, for the lobby
// link, processes, so their values are fixed.
#pragma once

#include "platform/types.h"

enum : UINT {
  WM_SKIN_MENU = 0x0724,           // RECT*, to the frame
  WM_VEK_MESSAGE = 2025,           // envelope*, message*: worker -> communication thread -> frame
  WM_VEK_SOCKET_EVENT = 11025,     // WSAAsyncSelect notifications
  WM_VEK_THREAD_READY = 11026,     // thread message
  WM_VIEW_INIT = 0x8164,           // sent to panes; posted with a heap URL to the advert pane
  WM_CHAT_CLEAR = 0x816A,
  WM_SKIN_SELECT = 0x816C,         // to the frame
  WM_WAIT_SETSKIN = 0x816C,        // to the wait dialog, heap path
  WM_CHAT_APPEND = 0x81C8,         // sent, the caller's text
  WM_CHAT_SETINPUT = 0x81C9,
  WM_CHAT_FACE = 0x81CA,
  WM_CHAT_LINK = 0x81CB,
  WM_SHOW_PLAYER = 0x822D,         // to the frame
  WM_LOOK_PERMIT = 0x8D1E,         // to the player list
  WM_COMM_QUIT = 0x903C,           // thread messages of the communication thread
  WM_COMM_SETWND = 0x903D,
  WM_COMM_WAITTEXT = 0x9051,
  WM_NOTICE_READY = 0x9054,        // worker threads -> frame
  WM_URL_OPENED = 0x9056,
  WM_HALL_GAMEWND = 0x9105,        // to the lobby process
  WM_HALL_USERNOTIFY = 0x9107,
  WM_PLAYER_DETAILS = 0x9108,
};
