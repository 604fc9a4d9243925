// The main frame: server messages of the current connection only, the lost
// connection's text, the leave question, the close sequences and the notice
// downloads, ended with the frame.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

#include "client/chat/chat_view.h"
#include "client/frame/game_frame.h"
#include "client/frame/notify_handler.h"
#include "client/panes/advert_view.h"
#include "client/panes/engine_table_view.h"
#include "client/panes/gdi_table_view.h"
#include "client/players/player_view.h"
#include "client/protocol/game_protocol.h"
#include "client/skin/skin_config.h"
#include "client/ui/comm_thread.h"
#include "client/ui/operate_view.h"
#include "engine/core/engine_host.h"
#include "engine/script/resource_manager.h"
#include "net/vek_types.h"
#include "tests/client/app/app_doubles.h"
#include "tests/client/app/app_fixture.h"
#include "tests/client/app/lobby_window.h"
#include "tests/client/app/real_frame.h"
#include "tests/client/frame/frame_doubles.h"
#include "tests/client/ui/ui_test_util.h"
#include "tests/common/heap_probe.h"
#include "tests/common/shots.h"
#include "tests/platform/web/held_lookup.h"
#include "tests/platform/web/http_peer.h"
#include "platform/kernel/clock.h"
#include "platform/mfc/internet_fetch.h"
#include "platform/skin/testing.h"
#include "platform/user/richedit_testing.h"
#include "platform/user/testing.h"

namespace client_test {
namespace {

// A connection whose calls land in the shared log, with what it answers set by the test.
class LogConnection : public ScriptedConnection {
 public:
  explicit LogConnection(Log* log) : log_(log) {}
  int GetConnectionId() override { return connectionId; }
  BOOL AskLeave() override {
    log_->push_back("conn AskLeave");
    return notOver;
  }
  BOOL LeaveGame(int user, int chair) override {
    log_->push_back("conn LeaveGame " + std::to_string(user) + " " + std::to_string(chair));
    return TRUE;
  }
  void Disconnect() override {
    log_->push_back("conn Disconnect");
    commRunAtDisconnect = CGameAppBase::GetCommThread() != nullptr;
  }
  int connectionId = 7;
  bool commRunAtDisconnect = false;
  BOOL notOver = FALSE;
  Log* log_;
};

// Answers each box with the next scripted answer; a close posted meanwhile
// stands for the messages a modal loop lets through.
class ScriptBoxes : public MessageBoxLink {
 public:
  explicit ScriptBoxes(Log* log) : log_(log) {}
  int ShowConfirmBox(const char* text, int seconds, UINT style) override {
    log_->push_back("box " + std::string(text) + " " + std::to_string(seconds) + " " + std::to_string(style));
    if (during) during();
    return answer;
  }
  int answer = IDOK;
  std::function<void()> during;
  Log* log_;
};

class FrameApp : public TestApp {
 public:
  explicit FrameApp(Log* log) : log_(log) {}
  CGameNotifyHandler* GetNotifyHandler() override { return &handler; }
  void Seat(HWND hall, int user, int chair, BOOL lookOn) {
    m_hHallWnd = hall;
    m_nUserID = user;
    m_nChairNo = chair;
    m_bLookOn = lookOn;
    m_nTableNo = 3;
  }
  void Place(const char* area, const char* roomName, int quitLocked) {
    std::strcpy(m_room.szAreaName, area);
    std::strcpy(m_room.szRoomName, roomName);
    m_room.nOptions = quitLocked ? ROOM_OPTION_QUIT_LOCKED : 0;
  }
  void Notice(const std::string& host, int game, int notice) {
    std::snprintf(m_room.szNoticeHost, sizeof m_room.szNoticeHost, "%s", host.c_str());
    m_nGameID = game;
    m_room.nNoticeID = notice;
  }
  CSkinConfig* GetSkinConfig() override { return skin; }
  CMJAppNotifyHandler handler;
  CSkinConfig* skin = nullptr;
  Log* log_;
};

// The skin configuration as the frame drives it: the menu answers as set,
// the current skin is set, the saved paths are logged.
class LogSkin : public CSkinConfig {
 public:
  explicit LogSkin(Log* log) : log_(log) {}
  UINT ShowSkinMenu(int x, int y, CWnd* owner) override {
    log_->push_back("skin menu " + std::to_string(x) + " " + std::to_string(y) + (owner ? " bar" : " none"));
    return answer;
  }
  CString GetSkinIniPath() override { return current; }
  void SaveSkinPath(const char* path) override { log_->push_back(std::string("skin save ") + path); }
  UINT answer = 0;
  CString current;
  Log* log_;
};

// A table pane that counts its erasing and painting.
class CountingPane : public CGameFormView {
 public:
  CountingPane() : CGameFormView(138) {}
  int erased = 0, painted = 0;

 protected:
  LRESULT WindowProc(UINT m, WPARAM w, LPARAM l) override {
    if (m == WM_ERASEBKGND) ++erased;
    if (m == WM_PAINT) ++painted;
    return CGameFormView::WindowProc(m, w, l);
  }
};

class TestFrame : public CGameFrameWnd {
 public:
  explicit TestFrame(Log* log) : chat(log), pane(log), log_(log) {}
  ChatPaneLink* GetChatPane() override { return &chat; }
  MJTablePaneLink* GetTablePaneOps() override { return &pane; }
  CWnd* GetTableView() override { return table; }
  LogChat chat;
  LogPane pane;
  CountingPane* table = nullptr;
  Log* log_;

 protected:
  LRESULT WindowProc(UINT m, WPARAM w, LPARAM l) override {
    if (m == WM_SIZE && w == SIZE_RESTORED && logSizes) log_->push_back("frame size restored");
    return CGameFrameWnd::WindowProc(m, w, l);
  }

 public:
  bool logSizes = false;  // the skin tests follow the layout
};

struct Frame : AppFixture {
  void SetUp() override {
    AppFixture::SetUp();
    app.conn = &conn;
    app.game = &game;
    app.boxes = &boxes;
    app.commClass = RUNTIME_CLASS(CRecordingCommThread);
    app.Seat(lobby.hwnd, 500, 2, FALSE);
    app.Place("华东", "新手房", 0);
    NewFrame();
  }
  void TearDown() override {
    if (::IsWindow(frameHwnd())) frame->DestroyWindow();
    app.m_pMainWnd = nullptr;
    app.StopCommThread();
    DropQuitMessages();
    AppFixture::TearDown();
  }
  // The frame's window, kept by the test: a closed frame has deleted itself.
  HWND frameHwnd() { return hwnd; }
  void NewFrame() {
    frame = new TestFrame(&log);
    ASSERT_TRUE(frame->Create(nullptr, "frame"));
    hwnd = frame->GetSafeHwnd();
    app.m_pMainWnd = frame;
  }
  // Delivers what was posted to the frame; returns the ids seen.
  std::vector<UINT> Pump() {
    std::vector<UINT> out;
    MSG msg;
    while (::IsWindow(frameHwnd()) && PeekMessageA(&msg, frameHwnd(), 0, 0, PM_REMOVE)) {
      out.push_back(msg.message);
      if (msg.message != WM_TIMER) DispatchMessageA(&msg);
    }
    return out;
  }
  void Send(int connectionId, int id, std::vector<BYTE> body) {
    auto* env = new VekEnvelope{};
    env->nConnectionId = connectionId;
    auto* msg = new VekMessage{};
    msg->header.nId = id;
    msg->nBodyLength = static_cast<int32_t>(body.size());
    if (!body.empty()) {
      msg->pBody = new BYTE[body.size()];
      std::memcpy(msg->pBody, body.data(), body.size());
    }
    frame->SendMessage(WM_VEK_MESSAGE, reinterpret_cast<WPARAM>(env), reinterpret_cast<LPARAM>(msg));
  }
  Log log;
  FakeLobbyWindow lobby;
  FrameApp app{&log};
  LogConnection conn{&log};
  RecordingTableGame game;
  ScriptBoxes boxes{&log};
  TestFrame* frame = nullptr;  // a frame deletes itself when its window goes
  HWND hwnd = nullptr;
};

TEST_F(Frame, MessagesOfAnEarlierConnectionAreFreedWithoutEffect) {
  for (int id :
       {static_cast<int>(VEK_EVENT_CLOSED), static_cast<int>(VEK_EVENT_ERROR), static_cast<int>(MJ_TILE_DRAWN)}) {
    Send(6, id, std::vector<BYTE>(64));
    EXPECT_EQ(log, Log{}) << id;
    EXPECT_TRUE(game.calls.empty()) << id;
  }
  EXPECT_TRUE(Pump().empty());
  Send(7, MJ_TILE_DRAWN, std::vector<BYTE>(64));
  EXPECT_EQ(game.calls, std::vector<std::string>{"OnTileDrawn"});
  // A short body of the current connection is refused, and freed all the same.
  game.calls.clear();
  Send(7, MJ_TILE_DRAWN, {1, 2});
  EXPECT_TRUE(game.calls.empty());
}

TEST_F(Frame, LostConnectionNamesThePlaceOnlyForASeatedPlayerOnTheClock) {
  const struct {
    UINT clock;
    BOOL lookOn;
    std::string text;
  } rows[] = {
      {12, FALSE, "断线了！请尽快重入房间续玩。\r\n您的位置【华东_新手房】。"},
      {12, TRUE, "与服务器连接断开。"},
      {0, FALSE, "与服务器连接断开。"},
  };
  for (const auto& r : rows) {
    log.clear();
    frame->pane.clock = r.clock;
    app.Seat(lobby.hwnd, 500, 2, r.lookOn);
    frame->OnDisconnect();
    EXPECT_EQ(app.GetDisconnectClockID(), r.clock);
    EXPECT_EQ(log, (Log{"conn Disconnect", "pane ResetTable", "box " + r.text + " 15 " + std::to_string(MB_ICONHAND)}));
    MSG msg;
    EXPECT_TRUE(PeekMessageA(&msg, frameHwnd(), WM_CLOSE, WM_CLOSE, PM_REMOVE));
  }
}

TEST_F(Frame, ConfirmQuitAnswersByTheRoomAndTheBox) {
  const std::string locked =
      "box 生命不息，战斗不止，请继续游戏。\r\n(如果游戏中有玩家长时间不活动，请您等待2分钟后再退出) 5 0";
  const std::string ask = "box 游戏还没有结束，现在退出要扣你分，还要扣你银子。确定退出吗？ 5 " +
                          std::to_string(MB_OKCANCEL | MB_ICONQUESTION);
  const struct {
    int quitLocked;
    int answer;
    BOOL result;
    std::string box;
  } rows[] = {
      {1, IDOK, FALSE, locked},
      {1, IDCANCEL, FALSE, locked},
      {0, IDOK, TRUE, ask},
      {0, IDCANCEL, FALSE, ask},
  };
  for (const auto& r : rows) {
    log.clear();
    app.Place("华东", "新手房", r.quitLocked);
    boxes.answer = r.answer;
    EXPECT_EQ(frame->ConfirmQuit(), r.result);
    EXPECT_EQ(log, Log{r.box});
  }
}

// Each row: who closes and what the server and the box say; the calls in order.
TEST_F(Frame, CloseSequences) {
  ASSERT_TRUE(app.StartCommThread());
  const struct {
    const char* name;
    BOOL lookOn, notOver;
    int answer;
    UINT clock;
    bool closed;
    ULONG_PTR kind;
  } rows[] = {
      {"game over", FALSE, FALSE, IDOK, 0, true, COPYDATA_GAME_STATUS},
      {"looker-on is not asked", TRUE, TRUE, IDOK, 0, true, COPYDATA_GAME_STATUS},
      {"asked, cancel keeps the frame", FALSE, TRUE, IDCANCEL, 0, false, 0},
      {"asked, OK leaves after a lost clock", FALSE, TRUE, IDOK, 9, true, COPYDATA_GAME_STATUS_LOST},
  };
  for (const auto& r : rows) {
    if (!::IsWindow(frameHwnd())) {
      NewFrame();
      ASSERT_TRUE(app.StartCommThread());
    }
    log.clear();
    ClearCommRecords();
    FakeLobbyWindow::Got().clear();
    app.Seat(lobby.hwnd, 500, 2, r.lookOn);
    app.SetDisconnectClockID(r.clock);
    conn.notOver = r.notOver;
    boxes.answer = r.answer;
    frame->SendMessage(WM_CLOSE);
    Log want;
    if (!r.lookOn) want.push_back("conn AskLeave");
    if (!r.lookOn && r.notOver)
      want.push_back("box 游戏还没有结束，现在退出要扣你分，还要扣你银子。确定退出吗？ 5 " +
                     std::to_string(MB_OKCANCEL | MB_ICONQUESTION));
    if (r.closed) {
      want.push_back("conn LeaveGame 500 2");
      want.push_back("conn Disconnect");
    }
    EXPECT_EQ(log, want) << r.name;
    EXPECT_EQ(::IsWindow(frameHwnd()) == FALSE, r.closed) << r.name;
    if (!r.closed) {
      EXPECT_TRUE(FakeLobbyWindow::Got().empty()) << r.name;
      continue;
    }
    frame = nullptr;
    app.m_pMainWnd = nullptr;
    ASSERT_EQ(FakeLobbyWindow::Got().size(), 1u) << r.name;
    EXPECT_EQ(FakeLobbyWindow::Got()[0].kind, r.kind) << r.name;
    // The socket's worker stops first: nothing it posts finds the thread's queue already freed.
    EXPECT_TRUE(conn.commRunAtDisconnect) << r.name;
    bool quit = false;
    for (const auto& c : CommRecords()) quit |= c.msg == WM_COMM_QUIT;
    EXPECT_TRUE(quit) << r.name;
  }
}

TEST_F(Frame, ACloseArrivingDuringTheQuestionRunsOnce) {
  conn.notOver = TRUE;
  boxes.during = [this] { frame->SendMessage(WM_CLOSE); };
  frame->SendMessage(WM_CLOSE);
  int leaves = 0;
  for (const auto& l : log) leaves += l.rfind("conn LeaveGame", 0) == 0;
  EXPECT_EQ(leaves, 1);
  EXPECT_FALSE(::IsWindow(frameHwnd()));
  frame = nullptr;
  app.m_pMainWnd = nullptr;
}

TEST_F(Frame, PlayerExitClosesAfterThreeSecondsUnlessTheGameWasAborted) {
  std::strcpy(app.Seated()[1].szUserName, "老王");
  for (bool aborted : {false, true}) {
    frame->OnPlayerExit(LobbyPlayerExit{0, 61, 3, 1});
    if (aborted) frame->ClearCloseOnPlayerExit();
    frame->SendMessage(WM_TIMER, CLOSE_TIMER_ID);
    MSG msg;
    EXPECT_EQ(PeekMessageA(&msg, frameHwnd(), WM_CLOSE, WM_CLOSE, PM_REMOVE), !aborted) << aborted;
    // The close timer ran once: a second tick closes nothing.
    frame->SendMessage(WM_TIMER, CLOSE_TIMER_ID);
    EXPECT_FALSE(PeekMessageA(&msg, frameHwnd(), WM_CLOSE, WM_CLOSE, PM_REMOVE));
  }
}

TEST_F(Frame, TheWatchdogEndsTheProgramWithoutLeavingWhenTheLobbyIsGone) {
  frame->SendMessage(WM_TIMER, WATCHDOG_TIMER_ID);
  EXPECT_EQ(log, Log{});
  FakeLobbyWindow gone;
  app.Seat(gone.hwnd, 500, 2, FALSE);
  ::DestroyWindow(gone.hwnd);
  FakeLobbyWindow::Got().clear();
  frame->SendMessage(WM_TIMER, WATCHDOG_TIMER_ID);
  // No leave and no status block, but the socket stops before the program
  // does, and the frame goes now rather than in the static destruction.
  EXPECT_EQ(log, Log{"conn Disconnect"});
  EXPECT_TRUE(FakeLobbyWindow::Got().empty());
  EXPECT_FALSE(::IsWindow(frameHwnd()));
  EXPECT_EQ(app.m_pMainWnd, nullptr);
  frame = nullptr;
  MSG msg;
  bool quit = false;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) quit |= msg.message == WM_QUIT;
  EXPECT_TRUE(quit);
}

// After a refresh the version-1 table pane is erased and painted at once.
// One fault, one box. The connection's end reported inside the failed
// recovery's box leaves that box the only one (the recovery ends the game);
// a request that fails inside the lost connection's box, or after a failed
// recovery, starts no recovery at all.
TEST_F(Frame, ALostConnectionAndAFailedRecoveryShowOneBoxBetweenThem) {
  const std::string recoveryBox =
      "box 您的网络出现了异常，请重新登录大厅。 10 " + std::to_string(MB_OKCANCEL | MB_ICONASTERISK);
  frame->pane.clock = 12;
  boxes.during = [&] { Send(7, VEK_EVENT_CLOSED, {}); };
  app.OnNetworkError();
  EXPECT_EQ(log, (Log{recoveryBox, "conn Disconnect"}));
  EXPECT_EQ(conn.calls, (std::vector<std::string>(3, "RefreshGameData")));
  EXPECT_EQ(app.GetDisconnectClockID(), 0u) << "the recovery reports an ordinary end";
  MSG msg;
  EXPECT_TRUE(PeekMessageA(&msg, frameHwnd(), WM_CLOSE, WM_CLOSE, PM_REMOVE));
  EXPECT_FALSE(PeekMessageA(&msg, frameHwnd(), WM_CLOSE, WM_CLOSE, PM_REMOVE)) << "one close";
  // Given up for good: a later failure starts nothing.
  log.clear();
  boxes.during = nullptr;
  app.OnNetworkError();
  EXPECT_EQ(log, Log{});
  EXPECT_EQ(conn.calls.size(), 3u);
}

TEST_F(Frame, ARequestFailingInTheLostConnectionsBoxStartsNoRecovery) {
  boxes.during = [&] { app.OnNetworkError(); };
  Send(7, VEK_EVENT_ERROR, {});
  EXPECT_EQ(log, (Log{"conn Disconnect", "pane ResetTable", "box 与服务器连接断开。 15 " + std::to_string(MB_ICONHAND)}));
  EXPECT_TRUE(conn.calls.empty()) << "no refresh";
  EXPECT_TRUE(app.waits.empty());
  EXPECT_EQ(app.GetNetworkState(), CGameApp::NetworkState::Lost);
}

TEST_F(Frame, NetworkRecoveryRefreshesTheVersionOneTablePane) {
  auto* table = new CountingPane;
  ASSERT_TRUE(table->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 200, 100), frame,
                            AFX_IDW_PANE_FIRST, nullptr));
  frame->table = table;
  frame->ShowWindow(SW_SHOWNOACTIVATE);
  platform::testing::RunUntilIdle();
  table->erased = table->painted = 0;
  app.SetGameVersion(1);
  conn.refreshAnswers = {TRUE};
  app.OnNetworkError();
  EXPECT_EQ(log, Log{"pane ResetTable"});
  EXPECT_EQ(game.calls, std::vector<std::string>{"RestoreTable"});
  EXPECT_EQ(table->erased, 1) << "erased before the call returned";
  EXPECT_EQ(table->painted, 1);
  EXPECT_FALSE(::GetUpdateRect(table->m_hWnd, nullptr, FALSE)) << "nothing left to paint";
}

// ---- skins

struct Skins : Frame {
  void SetUp() override {
    Frame::SetUp();
    app.skin = &skin;
    for (const char* name : {"Blue", "Red"}) Write(std::string("bin/skins/") + name + "/skin.ini", "[Skin]\r\n");
    skin.SkinList().SetAt(0, Win("bin/skins/Blue/skin.ini").c_str());
    skin.SkinList().SetAt(1, Win("bin/skins/Red/skin.ini").c_str());
    skin.SkinList().SetAt(2, Win("bin/skins/Gone/skin.ini").c_str());
    skin.current = Win("bin/skins/BLUE/SKIN.INI").c_str();
    frame->MoveWindow(100, 50, 600, 400);
    frame->ShowWindow(SW_SHOWNOACTIVATE);
    frame->logSizes = true;
    log.clear();
  }
  std::vector<WPARAM> SkinSelects() {
    std::vector<WPARAM> out;
    MSG msg;
    while (PeekMessageA(&msg, frameHwnd(), WM_SKIN_SELECT, WM_SKIN_SELECT, PM_REMOVE)) out.push_back(msg.wParam);
    return out;
  }
  LogSkin skin{&log};
};

TEST_F(Skins, TheMenuOpensBelowTheButtonAtTheFramesRightEdge) {
  RECT button = {10, 5, 30, 25};
  skin.answer = 20002;
  EXPECT_EQ(frame->SendMessage(WM_SKIN_MENU, reinterpret_cast<WPARAM>(&button)), 1);
  EXPECT_EQ(log, Log{"skin menu 700 75 none"});
  EXPECT_EQ(SkinSelects(), std::vector<WPARAM>{20002});
  // A frame past the screen's right edge: the menu stays on the screen; no choice, nothing posted.
  frame->MoveWindow(900, 0, 400, 300);
  log.clear();
  skin.answer = 0;
  EXPECT_EQ(frame->SendMessage(WM_SKIN_MENU, reinterpret_cast<WPARAM>(&button)), 1);
  EXPECT_EQ(log, Log{"skin menu " + std::to_string(::GetSystemMetrics(SM_CXSCREEN)) + " 25 none"});
  EXPECT_TRUE(SkinSelects().empty());
}

TEST_F(Skins, OnlyAnotherExistingSkinIsTakenAndTheWebPageOpensForMore) {
  for (WPARAM command : {WPARAM{20001}, WPARAM{20003}, WPARAM{20010}, WPARAM{20065}, WPARAM{19999}}) {
    frame->SendMessage(WM_SKIN_SELECT, command);
    EXPECT_FALSE(frame->IsIconic()) << command;
    EXPECT_TRUE(skin.m_strPendingPath.IsEmpty()) << command;
  }
  frame->SendMessage(WM_SKIN_SELECT, 20002);
  EXPECT_TRUE(frame->IsIconic()) << "minimised while the skin changes";
  EXPECT_EQ(std::string(skin.m_strPendingPath), Win("bin/skins/Red/skin.ini"));
  EXPECT_TRUE(log.empty()) << "applied by the timer, not at once";

  platform::fakes::TakeSpawns();
  frame->SendMessage(WM_SKIN_SELECT, 20000);
  MSG msg;
  while (GetMessageA(&msg, frameHwnd(), 0, 0) > 0) {
    DispatchMessageA(&msg);
    if (msg.message == WM_URL_OPENED) break;
  }
  const auto spawns = platform::fakes::TakeSpawns();
  ASSERT_EQ(spawns.size(), 1u);
  EXPECT_EQ(spawns[0].argument, std::string(app.GetSkinURL()));
}

// Timer 4 applies the pending skin once: saved, handed to the wait dialog
// and the skin library, the frame restored and laid out again.
TEST_F(Skins, TheTimerAppliesThePendingSkinOnce) {
  app.commClass = RUNTIME_CLASS(CGameCommThread);
  ASSERT_TRUE(app.StartCommThread());
  auto* comm = dynamic_cast<CGameCommThread*>(CGameAppBase::GetCommThread());
  ASSERT_NE(comm, nullptr);
  ASSERT_TRUE(comm->WaitUntilReady(20000)) << "its wait dialog is made";
  platform::clock::SetManual(300000);
  platform::testing::ClearSkinCalls();
  frame->SendMessage(WM_SKIN_SELECT, 20002);
  platform::testing::RunFor(100);
  const std::string red = Win("bin/skins/Red/skin.ini");
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.front(), "skin save " + red);
  EXPECT_EQ(std::count(log.begin(), log.end(), log.front()), 1) << "applied once";
  EXPECT_EQ(log.back(), "frame size restored") << "every pane lays itself out again";
  EXPECT_FALSE(frame->IsIconic());
  EXPECT_EQ(std::string(comm->GetWaitDlg().GetSkinIniPath()), red);
  bool changed = false;
  for (const platform::testing::SkinCall& c : platform::testing::SkinCalls()) changed |= c.name == "5" && c.text == red;
  EXPECT_TRUE(changed);
  EXPECT_EQ(platform::testing::CurrentSkinIni(), red);
  platform::clock::SetReal();
  app.StopCommThread();
}

// The skin path the frame sends the wait dialog is freed by the dialog, or by
// the frame when the send never reached it (the dialog went meanwhile: the
// layer answers such a send 0). A procedure put before the dialog's stands
// for that going and keeps the block.
namespace skin_send {
std::atomic<WNDPROC> dialogProc{nullptr};
std::atomic<const void*> kept{nullptr};
LRESULT CALLBACK NeverReached(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_WAIT_SETSKIN) {
    kept = reinterpret_cast<const void*>(w);
    heapprobe::Watch(kept);
    return 0;
  }
  return ::CallWindowProcA(dialogProc, h, m, w, l);
}
}  // namespace skin_send

TEST_F(Skins, ASkinPathTheWaitDialogNeverTookIsFreedByTheFrame) {
  if (!heapprobe::kAvailable) GTEST_SKIP() << "needs the sanitizer's allocator to see a block freed";
  app.commClass = RUNTIME_CLASS(CGameCommThread);
  ASSERT_TRUE(app.StartCommThread());
  auto* comm = dynamic_cast<CGameCommThread*>(CGameAppBase::GetCommThread());
  ASSERT_NE(comm, nullptr);
  ASSERT_TRUE(comm->WaitUntilReady(20000));
  const HWND dlg = comm->GetWaitDlg().GetSafeHwnd();
  skin_send::kept = nullptr;
  skin_send::dialogProc = reinterpret_cast<WNDPROC>(
      ::SetWindowLongPtrA(dlg, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&skin_send::NeverReached)));
  platform::clock::SetManual(300000);
  frame->SendMessage(WM_SKIN_SELECT, 20002);
  platform::testing::RunFor(100);
  platform::clock::SetReal();
  ASSERT_NE(skin_send::kept.load(), nullptr) << "the frame sent the path";
  EXPECT_TRUE(heapprobe::Freed(skin_send::kept));
  EXPECT_EQ(log.back(), "frame size restored");
  app.StopCommThread();
}

// ---- notices against a real web server

struct Notice : Frame {
  // Runs one download to its report; returns what the chat pane was given.
  Log Fetch(const std::string& host) {
    app.Notice(host, 7, 3);
    log.clear();
    frame->RefreshNotice();
    MSG msg;
    while (GetMessageA(&msg, frameHwnd(), 0, 0) > 0) {
      DispatchMessageA(&msg);
      if (msg.message == WM_NOTICE_READY) break;
    }
    return log;
  }
  void Serve(const std::string& rel, const std::string& bytes) {
    const std::string path = peer.root() + "/" + rel;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }
  webtest::HttpPeer peer;
};

TEST_F(Notice, OnlyAnAnswerStartingWithTheMarkerIsShown) {
  ASSERT_GT(peer.port(), 0);
  const std::string host = "127.0.0.1:" + std::to_string(peer.port());
  // The server echoes the address: the path keeps its double slash.
  EXPECT_EQ(Fetch(host), Log{"chat AppendSystemText <notify>//notify/game/7.txt"});
  Serve("caps/notify/game/7.txt", "<NOTIFY>今晚维护");
  EXPECT_EQ(Fetch(host + "/caps"), Log{"chat AppendSystemText <NOTIFY>今晚维护"});
  Serve("other/notify/game/7.txt", "<notice>今晚维护");
  EXPECT_EQ(Fetch(host + "/other"), Log{});
  Serve("empty/notify/game/7.txt", "");
  EXPECT_EQ(Fetch(host + "/empty"), Log{});
  Serve("short/notify/game/7.txt", "<not");
  EXPECT_EQ(Fetch(host + "/short"), Log{});
  EXPECT_EQ(Fetch(host + "/missing"), Log{});
}

// A loopback server that takes one connection, reads the request and never
// answers. Should the client still hang on after 10 s, it gives up itself
// (and says so), so that a fault fails instead of hanging.
class SilentServer {
 public:
  SilentServer() {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(listener_, 1) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      return;
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~SilentServer() {
    Release();
    shutdown(listener_, SHUT_RDWR);  // an accept still waiting returns
    if (thread_.joinable()) thread_.join();
    if (conn_ >= 0) close(conn_);
    close(listener_);
  }
  int port() const { return port_; }
  // True once a whole request head arrived.
  bool WaitForRequest() {
    std::unique_lock<std::mutex> lock(lock_);
    return wake_.wait_for(lock, std::chrono::seconds(10), [this] { return requested_; });
  }
  // True when the client has closed its end by now; does not wait.
  bool ClientClosed() {
    char c;
    return conn_ >= 0 && recv(conn_, &c, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
  }
  // The test is done with the connection.
  void Release() {
    std::lock_guard<std::mutex> lock(lock_);
    released_ = true;
    wake_.notify_all();
  }
  bool GaveUp() const { return gaveUp_; }

 private:
  void Serve() {
    const int c = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) return;
    std::string head;
    char buf[512];
    ssize_t n;
    while (head.find("\r\n\r\n") == std::string::npos && (n = recv(c, buf, sizeof buf, 0)) > 0) head.append(buf, n);
    std::unique_lock<std::mutex> lock(lock_);
    conn_ = c;
    requested_ = true;
    wake_.notify_all();
    if (!wake_.wait_for(lock, std::chrono::seconds(10), [this] { return released_; })) {
      gaveUp_ = true;
      shutdown(c, SHUT_RDWR);
    }
  }
  int listener_ = -1;
  int conn_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::mutex lock_;
  std::condition_variable wake_;
  bool requested_ = false;
  bool released_ = false;
  std::atomic<bool> gaveUp_{false};
};

// The frame's end gives up a download that waits for an answer and joins its
// thread before the window is gone: only the cancel ends it, as the
// download's own limits are far away.
TEST_F(Notice, TheFramesEndGivesUpAndJoinsADownloadThatWaits) {
  platform::testing::SetFetchTimeouts({21000, 600000, 600000});
  SilentServer silent;
  ASSERT_GT(silent.port(), 0);
  app.Notice("127.0.0.1:" + std::to_string(silent.port()), 7, 3);
  frame->RefreshNotice();
  ASSERT_TRUE(silent.WaitForRequest());
  frame->DestroyWindow();
  const bool closed = silent.ClientClosed();
  silent.Release();
  platform::testing::SetFetchTimeouts({});
  EXPECT_TRUE(closed) << "the download was still running when the frame was gone";
  EXPECT_FALSE(silent.GaveUp()) << "the frame's end waited for the server instead of giving up";
  MSG msg;
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, WM_NOTICE_READY, WM_NOTICE_READY, PM_REMOVE)) << "a report after the end";
}

// The same while the download still waits for the notice host's name: the
// frame's end does not wait for the resolver.
TEST_F(Notice, TheFramesEndDoesNotWaitForANameLookup) {
  heldlookup::Hold("notice.held-lookup.test");
  app.Notice("notice.held-lookup.test", 7, 3);
  frame->RefreshNotice();
  const bool started = heldlookup::AwaitWaiting();
  frame->DestroyWindow();
  const bool stillWaiting = heldlookup::Waiting();
  heldlookup::Release();
  ASSERT_TRUE(started);
  EXPECT_TRUE(stillWaiting) << "the frame's end waited for the name lookup";
  MSG msg;
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, WM_NOTICE_READY, WM_NOTICE_READY, PM_REMOVE)) << "a report after the end";
}

// A download that ended but whose report the frame never read: its file goes
// with the frame.
TEST_F(Notice, TheFramesEndDeletesTheFileOfAnUnreadReport) {
  ASSERT_GT(peer.port(), 0);
  Serve("n/notify/game/7.txt", "<notify>今晚维护");
  app.Notice("127.0.0.1:" + std::to_string(peer.port()) + "/n", 7, 3);
  frame->RefreshNotice();
  MSG msg;
  while (!PeekMessageA(&msg, frameHwnd(), WM_NOTICE_READY, WM_NOTICE_READY, PM_NOREMOVE))
    ASSERT_NE(::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10000, QS_POSTMESSAGE), WAIT_TIMEOUT);
  const std::string file = std::string(app.GetTempDir().GetString()) + "3_7.txt";
  ASSERT_NE(::GetFileAttributesA(file.c_str()), INVALID_FILE_ATTRIBUTES) << file;
  frame->DestroyWindow();
  EXPECT_EQ(::GetFileAttributesA(file.c_str()), INVALID_FILE_ATTRIBUTES) << file;
  EXPECT_EQ(log, Log{});
}

// The main frame with its splitters in view.
class OpenMJFrame : public CMJGameFrameWnd {
 public:
  using CMJGameFrameWnd::m_noticeWorkers;
  using CMJGameFrameWnd::m_wndRightSplitter;
  using CMJGameFrameWnd::m_wndSplitter;
};

// The real panes in the real frame: a chat notification reaches the chat
// display in the chat colour; the advert cell takes (and frees) its address;
// both splitters paint the skin's bars.
TEST_F(Frame, RealPanesInTheirCells) {
  frame->DestroyWindow();
  auto* real = MakeRealFrame<OpenMJFrame>(app);
  ASSERT_NE(real, nullptr);
  real->SendMessage(WM_VIEW_INIT);
  platform::testing::RunUntilIdle();  // the advert cell takes its posted address
  auto* chat = dynamic_cast<CMJGameChatView*>(real->GetChatView());
  ASSERT_NE(chat, nullptr);
  EXPECT_EQ(real->GetChatPane(), static_cast<ChatPaneLink*>(chat));
  EXPECT_NE(dynamic_cast<CMJGamePlayerView*>(real->GetPlayerView()), nullptr);
  EXPECT_NE(dynamic_cast<CAdvertView*>(real->GetAdvertView()), nullptr);
  EXPECT_NE(dynamic_cast<CMJOperateView*>(real->GetOperateView()), nullptr);
  EXPECT_EQ(real->m_wndSplitter.GetStyle(), CStyledSplitterWnd::kBitmap);
  EXPECT_EQ(real->m_wndRightSplitter.GetStyle(), CStyledSplitterWnd::kBitmap);
  unsigned char body[128] = {};
  const int sender = 600;
  std::memcpy(body, &sender, 4);
  std::strcpy(reinterpret_cast<char*>(body + 48), "hello there");
  EXPECT_TRUE(app.handler.Dispatch(GAME_CHAT, body, sizeof body));
  bool found = false;
  for (const platform::testing::RichRun& r : platform::testing::RichEditRuns(chat->GetDisplay().m_hWnd))
    if (r.text.find("hello there") != std::string::npos) {
      found = true;
      EXPECT_EQ(r.format.crTextColor, CGameChatView::kChatColor);
    }
  EXPECT_TRUE(found);
  real->DestroyWindow();
  platform::testing::RunUntilIdle();  // nothing of this frame reaches the next one
}

// ---- blocks posted to the frame when it goes

// A server message as the socket's worker makes it: envelope, message and body.
struct Packet {
  VekEnvelope* envelope = new VekEnvelope{};
  VekMessage* message = new VekMessage{};
  BYTE* body = new BYTE[64]();
  explicit Packet(int connectionId) {
    envelope->nConnectionId = connectionId;
    message->header.nId = MJ_TILE_DRAWN;
    message->nBodyLength = 64;
    message->pBody = body;
  }
  std::vector<const void*> Blocks() const { return {envelope, message, body}; }
};

// A child of the frame that runs `atDestroy` in its WM_DESTROY, which comes
// after the frame's own and before the frame's window is gone.
class DestroyProbe : public CWnd {
 public:
  std::function<void()> atDestroy;
  void PostNcDestroy() override { delete this; }

 protected:
  LRESULT WindowProc(UINT m, WPARAM w, LPARAM l) override {
    if (m == WM_DESTROY && atDestroy) atDestroy();
    return CWnd::WindowProc(m, w, l);
  }
};

struct FrameEnd : Frame {
  void SetUp() override {
    Frame::SetUp();
    if (!heapprobe::kAvailable) GTEST_SKIP() << "needs the sanitizer's allocator to see a block freed";
    frame->DestroyWindow();
    DropQuitMessages();
    // The real communication thread, named the frame's by its creation.
    app.commClass = RUNTIME_CLASS(CGameCommThread);
    ASSERT_TRUE(app.StartCommThread());
    comm = dynamic_cast<CGameCommThread*>(CGameAppBase::GetCommThread());
    ASSERT_NE(comm, nullptr);
    ASSERT_TRUE(comm->WaitUntilReady(20000));
    real = MakeRealFrame<OpenMJFrame>(app);
    ASSERT_NE(real, nullptr);
    platform::testing::RunUntilIdle();
    window = real->m_hWnd;
  }
  void TearDown() override {
    if (real && ::IsWindow(window)) real->DestroyWindow();
    app.m_pMainWnd = nullptr;
    Frame::TearDown();
  }
  bool Queued(HWND h, UINT msg, MSG* out = nullptr) {
    MSG m;
    const bool found = PeekMessageA(&m, h, msg, msg, PM_NOREMOVE) != FALSE;
    if (out) *out = m;
    return found;
  }
  // Hands the packet to the communication thread, as the socket's worker does.
  void Relay(const Packet& p) {
    ASSERT_TRUE(::PostThreadMessageA(comm->m_nThreadID, WM_VEK_MESSAGE, reinterpret_cast<WPARAM>(p.envelope),
                                     reinterpret_cast<LPARAM>(p.message)));
  }
  CGameCommThread* comm = nullptr;
  OpenMJFrame* real = nullptr;
  HWND window = nullptr;
};

// The layer drops what is queued for a window that goes: a server message the
// communication thread relayed, the web-page opener's job and the advert
// pane's address, all still queued, are freed with the frame.
TEST_F(FrameEnd, BlocksStillQueuedAreFreedWithTheFrame) {
  const Packet packet(conn.connectionId);
  for (const void* block : packet.Blocks()) heapprobe::Watch(block);
  Relay(packet);
  ASSERT_TRUE(WaitUntil([&] { return Queued(window, WM_VEK_MESSAGE); })) << "relayed to the frame";
  auto* job = new UrlJob{window, "http://x.example/skin/"};
  heapprobe::Watch(job);
  ASSERT_TRUE(PostUrlJob(job));
  real->SendMessage(WM_VIEW_INIT);
  MSG advert;
  ASSERT_TRUE(Queued(real->GetAdvertView()->m_hWnd, WM_VIEW_INIT, &advert));
  const auto* address = reinterpret_cast<const char*>(advert.wParam);
  ASSERT_NE(address, nullptr);
  heapprobe::Watch(address);
  EXPECT_TRUE(Queued(window, WM_URL_OPENED));

  real->DestroyWindow();
  EXPECT_FALSE(::IsWindow(window));
  for (const void* block : packet.Blocks()) EXPECT_TRUE(heapprobe::Freed(block)) << "the server message";
  EXPECT_TRUE(heapprobe::Freed(job)) << "the web-page job";
  EXPECT_TRUE(heapprobe::Freed(address)) << "the advert's address";
}

// While the frame goes (its children's ends come after its own), neither
// the communication thread nor the web-page opener posts to it any more:
// what they hand back then, they free themselves.
TEST_F(FrameEnd, NothingIsPostedToTheFrameWhileItGoes) {
  std::vector<const void*> blocks;
  bool relayedFreed = false;
  BOOL jobPosted = TRUE;
  auto* probe = new DestroyProbe;
  ASSERT_TRUE(probe->Create(nullptr, "probe", WS_CHILD, CRect(0, 0, 4, 4), real, 0x7F00));
  probe->atDestroy = [&] {
    ASSERT_TRUE(::IsWindow(window));
    // A naming of the frame still on its way to the thread changes nothing.
    ASSERT_TRUE(::PostThreadMessageA(comm->m_nThreadID, WM_COMM_SETWND, reinterpret_cast<WPARAM>(window), 0));
    const Packet packet(conn.connectionId);
    blocks = packet.Blocks();
    for (const void* block : blocks) heapprobe::Watch(block);
    Relay(packet);
    relayedFreed = WaitUntil([&] { return heapprobe::Freed(packet.envelope); });
    auto* job = new UrlJob{window, "http://x.example/skin/"};
    heapprobe::Watch(job);
    blocks.push_back(job);
    jobPosted = PostUrlJob(job);
  };
  real->DestroyWindow();
  EXPECT_TRUE(relayedFreed) << "the communication thread freed the message it could not post";
  EXPECT_FALSE(jobPosted);
  for (const void* block : blocks) EXPECT_TRUE(heapprobe::Freed(block));
}

// A table game with an engine of its own.
struct EngineGame : RecordingTableGame, EngineSystem {};

// The table cell: the live pane hosting the table game's engine (a bare
// engine of the frame's while the table game is none), started by the
// view-init; the GDI pane for a version-1 table game.
TEST_F(Frame, TheTableCellHostsTheTableGamesEngine) {
  frame->DestroyWindow();
  EngineGame engineGame;
  for (int which : {0, 1, 2}) {
    SCOPED_TRACE(which);
    game.version = which == 2 ? 1 : 2;
    app.game = which == 1 ? static_cast<TableGame*>(&engineGame) : &game;
    auto* real = MakeRealFrame<OpenMJFrame>(app);
    ASSERT_NE(real, nullptr);
    real->SendMessage(WM_VIEW_INIT);
    platform::testing::RunUntilIdle();
    if (which == 2) {
      EXPECT_NE(dynamic_cast<CMJGameTableView*>(real->GetTableView()), nullptr);
    } else {
      auto* live = dynamic_cast<CMJGameTableView2*>(real->GetTableView());
      ASSERT_NE(live, nullptr);
      EngineSystem* engine = live->GetEngine();
      ASSERT_NE(engine, nullptr);
      EXPECT_EQ(engine == static_cast<EngineSystem*>(&engineGame), which == 1);
      EXPECT_TRUE(engine->IsReady());
      EXPECT_EQ(engine->GetDeviceWidth(), live->GetViewWidth());
      EXPECT_NE(engine->GetFinishedFrame(), EngineSystem::FrameBuffer::None) << "the first frame was drawn";
      EXPECT_EQ(real->GetTablePane(), static_cast<TablePaneLink*>(live));
    }
    real->DestroyWindow();
    platform::testing::RunUntilIdle();
  }
  app.game = &game;
  app.m_pMainWnd = nullptr;
}

// The frame and its splitters paint only around their panes: repainting them
// leaves what each pane shows alone, and the table's frames, painted again and
// again, repaint nothing else.
TEST_F(Frame, TheFrameSplittersAndTableRepaintOnlyThemselves) {
  frame->DestroyWindow();
  DropQuitMessages();
  platform::clock::SetManual(400000);
  auto* real = OpenRealFrame<OpenMJFrame>(app);
  ASSERT_NE(real, nullptr);
  real->SendMessage(WM_VIEW_INIT);
  platform::testing::RunUntilIdle();
  shots::Save(real->m_hWnd, "frame");
  constexpr uint32_t kMark = 0xFF00FF;
  struct Mark {
    const char* what;
    CWnd* pane;
    POINT at;  // frame client coordinates
  } marks[] = {{"table", real->GetTableView(), {}},
               {"operate bar", real->GetOperateView(), {}},
               {"player list", real->GetPlayerView(), {}},
               {"chat", real->GetChatView(), {}}};  // the advert's page comes when it comes
  // A mark on the window each pane shows at its middle, drawn straight into it.
  auto markAll = [&] {
    for (Mark& m : marks) {
      ASSERT_NE(m.pane, nullptr) << m.what;
      CRect r;
      m.pane->GetWindowRect(&r);
      POINT p = r.CenterPoint();
      HWND under = ::WindowFromPoint(p);
      m.at = p;
      real->ScreenToClient(&m.at);
      ::ScreenToClient(under, &p);
      HDC dc = ::GetDC(under);
      CBrush magenta(RGB(255, 0, 255));
      RECT box{p.x - 3, p.y - 3, p.x + 3, p.y + 3};
      ::FillRect(dc, &box, static_cast<HBRUSH>(magenta.GetSafeHandle()));
      ::ReleaseDC(under, dc);
    }
  };
  auto marked = [&](const Mark& m) { return platform::testing::PixelAt(real->m_hWnd, m.at.x, m.at.y) == kMark; };
  markAll();
  for (CWnd* w : {static_cast<CWnd*>(real), static_cast<CWnd*>(&real->m_wndSplitter),
                  static_cast<CWnd*>(&real->m_wndRightSplitter)})
    w->Invalidate();
  real->UpdateWindow();
  platform::testing::RunUntilIdle();
  for (const Mark& m : marks) EXPECT_TRUE(marked(m)) << m.what << ": painted over";
  platform::testing::RunFor(500);
  EXPECT_FALSE(marked(marks[0])) << "the table drew its frames";
  for (const Mark& m : marks) {
    if (m.pane == marks[0].pane) continue;
    EXPECT_TRUE(marked(m)) << m.what << ": repainted with the table";
  }
  real->DestroyWindow();
  platform::testing::RunUntilIdle();
  platform::clock::SetReal();
}

// The engine's fatal box halts the frame's table pane, and the notices with
// it: the process ends behind the box, and a download still running would
// run on through the exit's static destruction. None starts again.
TEST_F(Notice, TheFatalBoxGivesUpTheNoticeDownloadsForGood) {
  frame->DestroyWindow();
  platform::testing::SetFetchTimeouts({21000, 600000, 600000});
  SilentServer silent;
  ASSERT_GT(silent.port(), 0);
  app.Notice("127.0.0.1:" + std::to_string(silent.port()), 7, 3);
  EngineGame engineGame;  // a halted pane leaves its engine's release to the process's end
  app.game = &engineGame;
  auto* real = MakeRealFrame<OpenMJFrame>(app);
  ASSERT_NE(real, nullptr);
  real->SendMessage(WM_VIEW_INIT);
  platform::testing::RunUntilIdle();
  EngineHost* host = ResourceManager::GetInstance()->GetHost();
  ASSERT_EQ(host, dynamic_cast<EngineHost*>(real->GetTableView()));
  ASSERT_NE(::SetTimer(real->m_hWnd, NOTICE_TIMER_ID, 60000, nullptr), 0u);  // as the lobby's room data starts it
  real->RefreshNotice();
  ASSERT_TRUE(silent.WaitForRequest());

  host->HaltForFatalExit();
  const bool closed = silent.ClientClosed();
  silent.Release();
  platform::testing::SetFetchTimeouts({});
  EXPECT_TRUE(closed) << "the download still ran behind the box";
  EXPECT_TRUE(real->m_noticeWorkers.empty());
  EXPECT_FALSE(::KillTimer(real->m_hWnd, NOTICE_TIMER_ID)) << "the notice timer still runs";
  real->RefreshNotice();
  real->SendMessage(WM_TIMER, NOTICE_TIMER_ID);
  EXPECT_TRUE(real->m_noticeWorkers.empty()) << "a download started behind the box";
  real->DestroyWindow();
  platform::testing::RunUntilIdle();
  engineGame.Shutdown();
  app.game = &game;
  app.m_pMainWnd = nullptr;
}

}  // namespace
}  // namespace client_test
