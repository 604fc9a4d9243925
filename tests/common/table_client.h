// The client's pieces around one engine table in one process: the application
// object with its connection, game information, seats and notification
// dispatch (the table tests' harness builds on it too), and for runs with no
// server behind them (the benchmarks, the fuzzing) a main frame whose engine
// table pane starts on the headless display and the manual clock. Sounds are
// off and the frame does not close.
#pragma once

#include "client/app/game_app.h"
#include "client/connection/mj_game_connection.h"
#include "client/frame/game_frame.h"
#include "client/frame/notify_handler.h"
#include "client/panes/engine_table_view.h"
#include "client/seats/game_info.h"
#include "client/seats/table_players.h"
#include "net/vek_socket.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/fakes.h"
#include "platform/user/msgbox.h"
#include "platform/user/testing.h"
#include "table/mahjong_variant_table.h"

namespace table_client {

template <class Connection>
class App : public CGameApp {
 public:
  App() : CGameApp("Kelo", 1, 2, 21336) {}
  Connection connection;
  CMJAppGameInfo info;
  CMJAppTablePlayers players;
  CMJAppNotifyHandler notify;
  MahjongVariantTable* table = nullptr;

  GameServerLink* GetConnection() override { return &connection; }
  TableGame* GetTableGame() override { return table; }
  CMJAppGameInfo* GetGameInfo() override { return &info; }
  CMJAppTablePlayers* GetTablePlayers() override { return &players; }
  CGameNotifyHandler* GetNotifyHandler() override { return &notify; }
  void* GetGameOptions() override { return info.GetOptionRecord(); }
  BOOL IsSilence() override { return TRUE; }
  void Wait(DWORD) override {}
  GamePlayerRecord* Seated() { return m_players; }
  void SetHallWindow(HWND hall) { m_hHallWnd = hall; }
};

class Frame : public CGameFrameWnd {
 public:
  CMJGameTableView2* pane = nullptr;
  CWnd* GetTableView() override { return pane; }
  HWND GetChatWindow() override { return nullptr; }

 protected:
  // A notification that ends the program closes the frame; the run goes on
  // with the table as it stands instead of with a shut-down engine.
  LRESULT WindowProc(UINT msg, WPARAM w, LPARAM l) override {
    return msg == WM_CLOSE ? 0 : CGameFrameWnd::WindowProc(msg, w, l);
  }
};

// The lobby's command line for user 1001 at table 3 of room 7, read as
// start-up reads it; message boxes answer OK and spawned programs are only
// recorded.
inline bool ReadLobbyCommandLine(CGameApp& app) {
  platform::fakes::RecordSpawns(true);
  platform::testing::SetMessageBoxHook([](const platform::testing::MessageBoxCall&) { return IDOK; });
  platform::fakes::SetCommandLine("12|127.0.0.1|7|0|0|1001|3|0|0");
  return app.ParseLobbyCommandLine();
}

// Readies the connection, makes the lobby window and the frame (not yet
// created) with the engine table pane, and starts the table on the manual
// clock; false when a step fails or the table does not come up.
template <class Connection>
bool OpenTable(App<Connection>& app, CWnd& lobby, Frame* frame, MahjongVariantTable* table) {
  CVekSocket::RegisterWindowClass();
  app.connection.SetupCipher();
  app.connection.SetNotifyThread(::GetCurrentThreadId());
  platform::clock::SetManual(1000000);
  app.SetSeatCount(4);
  lobby.CreateEx(0, AfxRegisterWndClass(0), "lobby", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr);
  app.SetHallWindow(lobby.GetSafeHwnd());
  app.table = table;
  if (!frame->Create(nullptr, "table", WS_POPUP | WS_VISIBLE, CRect(0, 0, 1024, 768))) return false;
  app.m_pMainWnd = frame;
  auto* pane = new CMJGameTableView2;
  if (!pane->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 1024, 768), frame, AFX_IDW_PANE_FIRST,
                    nullptr))
    return false;
  frame->pane = pane;
  if (!pane->AttachEngine(table)) return false;
  pane->SendMessage(WM_VIEW_INIT);
  platform::testing::RunUntilIdle();
  return table->IsReady();
}

}  // namespace table_client
