// The mahjong application's real main frame, opened and shown as the program
// does it, and closed with what its end leaves behind.
#pragma once

#include <stdint.h>

#include <string>

#include "client/chat/chat_view.h"
#include "client/frame/game_frame.h"
#include "client/players/player_view.h"
#include "platform/kernel/fakes.h"
#include "platform/user/testing.h"
#include "tests/client/app/details_lobby.h"

namespace client_test {

// The main window's end asks the loop to end: not this test's loop.
inline void DropQuitMessages() {
  MSG quit;
  while (PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
  }
}

// The frame (or a subclass that opens its members to the test) made the
// app's main window with its panes, not yet shown; nullptr when it could not
// be made. The frame deletes itself with its window.
template <class Frame = CMJGameFrameWnd>
Frame* MakeRealFrame(CWinApp& app) {
  auto* frame = new Frame;
  if (!frame->Create(nullptr, "frame")) return nullptr;  // a failed create may already have deleted it
  app.m_pMainWnd = frame;
  frame->InitialUpdateFrame(nullptr, TRUE);
  return frame;
}

// The same at 1000 × 700, shown.
template <class Frame = CMJGameFrameWnd>
Frame* OpenRealFrame(CWinApp& app) {
  Frame* frame = MakeRealFrame<Frame>(app);
  if (frame == nullptr) return nullptr;
  frame->MoveWindow(0, 0, 1000, 700);
  frame->ShowWindow(SW_SHOWNOACTIVATE);
  return frame;
}

// Where the player list shows a user's row on the screen (`part` an LVIR_
// code); empty when the list has no row of his.
inline CRect UserRowOnScreen(CColumnListCtrl& list, int user, int part = LVIR_BOUNDS) {
  CRect item;
  const int row = list.FindItemByData(static_cast<DWORD_PTR>(user));
  if (row < 0 || !list.GetItemRect(row, &item, part)) return CRect();
  list.ClientToScreen(&item);
  return item;
}

// The main frame as the start-up makes it for the lobby window `lobby`: the
// player at chair 0 of table 11 with three others seated (and `lookers` of
// them looking on), its list and chat given their first data. `App` opens
// the application's player records (Seated(), Lookers()).
struct SeatedFrame {
  CMJGameFrameWnd* frame = nullptr;
  CMJGamePlayerView* list = nullptr;
  CMJGameChatView* chat = nullptr;
};
template <class App>
SeatedFrame OpenSeatedFrame(App& app, HWND lobby, bool looker = false) {
  SeatedFrame out;
  platform::fakes::SetCommandLine("7|h|3|" + std::to_string(reinterpret_cast<uintptr_t>(lobby)) +
                                  "|0|11|2|0|0|1|麻将桌|0");
  if (!app.ParseLobbyCommandLine()) return out;
  app.Seated()[0] = PlayerRecord(11, "我", 0, 0);
  app.Seated()[1] = PlayerRecord(12, "老王", 1, 0);
  app.Seated()[2] = PlayerRecord(13, "小李", 2, 0);
  app.Seated()[3] = PlayerRecord(14, "阿张", 3, 0);
  if (looker) app.Lookers()[0] = PlayerRecord(21, "观众", 0, 1);
  if (!app.CreateMainFrame()) return out;
  out.frame = dynamic_cast<CMJGameFrameWnd*>(app.m_pMainWnd);
  if (!out.frame) return out;
  out.list = dynamic_cast<CMJGamePlayerView*>(out.frame->GetPlayerView());
  out.chat = dynamic_cast<CMJGameChatView*>(out.frame->GetChatView());
  if (out.list) out.list->SendMessage(WM_VIEW_INIT);
  if (out.chat) out.chat->SendMessage(WM_VIEW_INIT);
  return out;
}

inline void CloseRealFrame(CWinApp& app, HWND frameWnd) {
  if (::IsWindow(frameWnd)) ::DestroyWindow(frameWnd);
  app.m_pMainWnd = nullptr;
  platform::testing::RunUntilIdle();
  DropQuitMessages();
}

}  // namespace client_test
