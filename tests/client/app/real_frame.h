// The mahjong application's real main frame, opened and shown as the program
// does it, and closed with what its end leaves behind.
#pragma once

#include "client/frame/game_frame.h"
#include "platform/user/testing.h"

namespace client_test {

// The app's main window at 1000 × 700, shown; nullptr when it could not be made.
// The frame deletes itself with its window.
inline CMJGameFrameWnd* OpenRealFrame(CWinApp& app) {
  auto* frame = new CMJGameFrameWnd;
  if (!frame->Create(nullptr, "frame")) return nullptr;  // a failed create may already have deleted it
  app.m_pMainWnd = frame;
  frame->InitialUpdateFrame(nullptr, TRUE);
  frame->MoveWindow(0, 0, 1000, 700);
  frame->ShowWindow(SW_SHOWNOACTIVATE);
  return frame;
}

inline void CloseRealFrame(CWinApp& app, HWND frameWnd) {
  if (::IsWindow(frameWnd)) ::DestroyWindow(frameWnd);
  app.m_pMainWnd = nullptr;
  platform::testing::RunUntilIdle();
  MSG quit;  // the main window's end asks the loop to end: not this test's loop
  while (PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
  }
}

}  // namespace client_test
