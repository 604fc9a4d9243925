// The mahjong application's real main frame, opened and shown as the program
// does it, and closed with what its end leaves behind.
#pragma once

#include "client/frame/game_frame.h"
#include "client/players/player_view.h"
#include "platform/user/testing.h"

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

inline void CloseRealFrame(CWinApp& app, HWND frameWnd) {
  if (::IsWindow(frameWnd)) ::DestroyWindow(frameWnd);
  app.m_pMainWnd = nullptr;
  platform::testing::RunUntilIdle();
  DropQuitMessages();
}

}  // namespace client_test
