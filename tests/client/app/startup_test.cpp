// Start-up: the command line, the communication thread, the connect sequence,
// the status block and the seat-map setters.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/kernel/module.h"
#include "platform/mfc/frame_testing.h"
#include "platform/user/testing.h"
#include "tests/client/app/app_doubles.h"
#include "tests/client/app/app_fixture.h"
#include "tests/client/app/lobby_window.h"

namespace client_test {
namespace {

using Startup = AppFixture;

// The tests take the application from its command line through the communication thread and the
// connection to the main frame, then through recovery, leaving and restart. The surroundings are
// replaced by recorders: a scripted connection, a fake lobby window, message boxes with a preset
// answer and waits that are only noted. Most checks compare the recorded calls or texts with an
// expected sequence, so the order of steps matters as much as the result. What the communication
// thread records is read only after that thread has been stopped.
struct LineCase {
  const char* line;
  BOOL ok;
  int game, room, user, table, chair, lookOn, port;
  const char* host;
  const char* title;
};

// Every line gets a fresh application, so a refused one must show the untouched values: 0 for the
// numbers, -1 for table and chair, and empty texts.
TEST_F(Startup, CommandLineFieldsTable) {
  // Counted from 0, field 0 is the game, 1 the host, 2 the room, 3 the lobby window, 5 the user, 6
  // the table, 7 the chair, 8 the looker-on flag, 10 the title and 11 the port. Nine fields are
  // enough; a port that is missing or 0 becomes 21336.
  const LineCase cases[] = {
      {"\"7|10.0.0.1|3|1234|0|55|2|1|0\"", TRUE, 7, 3, 55, 2, 1, 0, 21336, "10.0.0.1", ""},
      {"7|10.0.0.1|3|1234|0|55|2|1|0|1|标题|0", TRUE, 7, 3, 55, 2, 1, 0, 21336, "10.0.0.1", "标题"},
      {"7|10.0.0.1|3|1234|0|55|2|1|0|1|标题|8000", TRUE, 7, 3, 55, 2, 1, 0, 8000, "10.0.0.1", "标题"},
      // a leading quote takes the last character with it, whatever it is
      {"\"7|h|3|1234|0|55|2|1|1|1|T|8000", TRUE, 7, 3, 55, 2, 1, 1, 800, "h", "T"},
      // numbers are read as atoi reads them
      {"12abc|h| 5|1234|0|x|-1|3z|0|", TRUE, 12, 5, 0, -1, 3, 0, 21336, "h", ""},
      {"7|h|3|1234|0|55|2|1", FALSE, 0, 0, 0, -1, -1, 0, 0, "", ""},  // eight fields
      {"\"", FALSE, 0, 0, 0, -1, -1, 0, 0, "", ""},                   // a lone quote
      {"", FALSE, 0, 0, 0, -1, -1, 0, 0, "", ""},
      // 31 bytes of host fit, 32 are refused and nothing is taken
      {"1|aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa|3|1|0|55|2|1|0", TRUE, 1, 3, 55, 2, 1, 0, 21336,
       "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", ""},
      {"1|aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa|3|1|0|55|2|1|0", FALSE, 0, 0, 0, -1, -1, 0, 0, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    TestApp app;
    CommandLine(c.line);
    // A refused line may have asked about starting the lobby, so the boxes are emptied for each
    // case.
    boxes_.clear();
    EXPECT_EQ(app.ParseLobbyCommandLine(), c.ok);
    EXPECT_EQ(app.GetGameID(), c.game);
    EXPECT_EQ(app.GetRoomID(), c.room);
    EXPECT_EQ(app.GetUserID(), c.user);
    EXPECT_EQ(app.GetTableNo(), c.table);
    EXPECT_EQ(app.GetChairNo(), c.chair);
    EXPECT_EQ(app.IsLookOn(), c.lookOn);
    EXPECT_EQ(app.GetServerPort(), c.port);
    // Lines with a 1 in field 9 are among the cases, and parsing them still leaves the game not
    // playing.
    EXPECT_EQ(app.IsPlaying(), FALSE);
    EXPECT_STREQ(app.GetServerHost(), c.host);
    EXPECT_STREQ(app.GetTitle(), c.title);
  }
}

// Both answers refuse the start. Yes only launches the program that the ini file names under
// ExePath; this process is to end either way.
TEST_F(Startup, FewerThanNineFieldsOfferTheLobby) {
  Write("system/zemu.ini", "[SYSTEM]\r\nExePath=C:\\hall\\GameHall.exe\r\n");
  CommandLine("7|h|3|1234|0|55|2|1");
  {
    TestApp app;
    boxAnswer_ = IDNO;
    EXPECT_FALSE(app.ParseLobbyCommandLine());
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0], "该程序必须从游戏大厅中启动,是否启动游戏大厅？");
    EXPECT_TRUE(platform::fakes::TakeSpawns().empty());
  }
  {
    TestApp app;
    boxAnswer_ = IDYES;
    EXPECT_FALSE(app.ParseLobbyCommandLine());
    auto spawns = platform::fakes::TakeSpawns();
    ASSERT_EQ(spawns.size(), 1u);
    EXPECT_EQ(spawns[0].program, "C:\\hall\\GameHall.exe");
    EXPECT_EQ(spawns[0].argument, "");
    EXPECT_EQ(spawns[0].showCmd, SW_SHOWNORMAL);
  }
}

TEST_F(Startup, LongTitleIsCutOnACharacterBoundary) {
  std::string title(126, 'x');
  // The title is 128 bytes long here. Cutting it after 127 would leave half a character, so the
  // whole character goes and 126 bytes remain. The port behind it must still be read correctly.
  title += "麻";  // two GBK bytes that would end at byte 128
  CommandLine("7|h|3|1234|0|55|2|1|0|1|" + title + "|9");
  TestApp app;
  ASSERT_TRUE(app.ParseLobbyCommandLine());
  EXPECT_EQ(std::string(app.GetTitle().GetString()), std::string(126, 'x'));
  EXPECT_EQ(app.GetServerPort(), 9);
}

TEST_F(Startup, HallWindowComesFromFieldThree) {
  // 65540 is just above 65535, so a window number cut to 16 bits would come out as 4.
  CommandLine("7|h|3|65540|0|55|2|1|0");
  TestApp app;
  ASSERT_TRUE(app.ParseLobbyCommandLine());
  EXPECT_EQ(reinterpret_cast<uintptr_t>(app.GetHallWnd()), 65540u);
}

// ---- the start-up sequence --------------------------------------------------

struct StartupRun : AppFixture {
  // The thread's records are shared between tests and have to be emptied first. Field 3 carries
  // the fake lobby's real window number, which is how notifications find their way to it.
  void SetUp() override {
    AppFixture::SetUp();
    ClearCommRecords();
    CommandLine("7|127.0.0.1|3|" + std::to_string(lobby.Number()) + "|0|55|2|1|0|1|t|8000");
    app.conn = &conn;
    app.commClass = RUNTIME_CLASS(CRecordingCommThread);
  }
  // The thread has to end before the fixture's members do. Many tests have stopped it already, so
  // stopping must also work a second time.
  void TearDown() override {
    app.StopCommThread();
    AppFixture::TearDown();
  }
  std::vector<std::string> WaitTexts() {
    std::vector<std::string> out;
    // The thread itself fills these records, so a test calls this after StopCommThread; earlier,
    // texts could still be missing.
    for (const auto& r : CommRecords())
      if (r.msg == WM_COMM_WAITTEXT) out.push_back(r.text);
    return out;
  }
  std::vector<LobbyStatusBlock> StatusBlocks(ULONG_PTR kind) {
    std::vector<LobbyStatusBlock> out;
    for (const auto& m : FakeLobbyWindow::Got()) {
      // A block of the wrong size is passed over like a foreign message, so it shows up in the
      // tests as a missing block.
      if (m.msg != WM_COPYDATA || m.kind != kind || m.data.size() != sizeof(LobbyStatusBlock)) continue;
      LobbyStatusBlock b;
      std::memcpy(&b, m.data.data(), sizeof b);
      out.push_back(b);
    }
    return out;
  }
  FakeLobbyWindow lobby;
  ScriptedConnection conn;
  TestApp app;
};

TEST_F(StartupRun, TheRichEditLibraryIsLoadedBeforeTheCommunicationThread) {
  // The library stays loaded for the process once a start-up loaded it: only
  // a process where none did yet shows the refused start leaving it alone.
  const bool loadedBefore = GetModuleHandleA("RICHED20.DLL") != nullptr;
  // This replaces the fixture's line with one of eight fields, so the start ends at parsing.
  CommandLine("7|h|3|1234|0|55|2|1");
  boxAnswer_ = IDNO;
  EXPECT_FALSE(app.InitInstance());
  if (!loadedBefore) {
    EXPECT_EQ(GetModuleHandleA("RICHED20.DLL"), nullptr) << "a refused command line ends before it";
  }
  CommandLine("7|127.0.0.1|3|" + std::to_string(lobby.Number()) + "|0|55|2|1|0|1|t|8000");
  // Without a class the thread cannot be made, which stops the start right after the library is
  // loaded. Together the two runs fix the order: command line, library, thread.
  app.commClass = nullptr;
  EXPECT_FALSE(app.InitInstance());
  EXPECT_NE(GetModuleHandleA("RICHED20.DLL"), nullptr) << "loaded even though the thread then fails";
}

// The failure is reported in a message box, because the texts shown while connecting need the very
// thread that is missing.
TEST_F(StartupRun, WithoutACommunicationThreadStartUpStopsWithItsText) {
  app.commClass = nullptr;
  EXPECT_FALSE(app.InitInstance());
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0], "通讯线程创建失败。");
  EXPECT_TRUE(conn.calls.empty()) << "nothing connects without the thread";
}

TEST_F(StartupRun, ConnectSequenceOnSuccess) {
  conn.needMajor = 1;
  conn.needMinor = 2;
  EXPECT_TRUE(app.InitInstance());
  // The proxy settings, the cipher and the thread to notify must all be in place before Connect;
  // the version is checked once connected.
  std::vector<std::string> expected = {"LoadProxySettings " + std::string(app.GetHallIniPath().GetString()),
                                       "SetupCipher", "SetNotifyThread", "Connect '' 127.0.0.1:8000", "CheckVersion"};
  EXPECT_EQ(conn.calls, expected);
  // Stopping the thread first makes sure that the final "<hide>" has been recorded.
  app.StopCommThread();
  EXPECT_EQ(WaitTexts(), (std::vector<std::string>{"正在连接游戏服务器......", "<hide>"}));
  EXPECT_TRUE(app.waits.empty());
  EXPECT_TRUE(StatusBlocks(COPYDATA_GAME_STATUS).empty()) << "the lobby hears nothing until the frame exists";
}

// `text` is what must remain on display after the connecting text, and `wait` how long the start
// pauses so that it can be read.
struct FailureCase {
  const char* name;
  BOOL connectOk;
  int proxyFailure;
  BOOL versionOk;
  const char* text;
  DWORD wait;
};

// The steps of the start are called one by one here, so each case can restart the thread on the
// same application.
TEST_F(StartupRun, ConnectFailuresShowTheirTextAndTellTheLobby) {
  const FailureCase cases[] = {
      {"server", FALSE, 0, TRUE, "无法连接游戏服务器，请稍后再试。", 2000},
      {"proxy", FALSE, 1, TRUE, "无法连接代理服务器【proxy.example】，请检查设置是否正确。", 2000},
      {"version", TRUE, 0, FALSE, "您的游戏程序太旧了,必须下载新的程序才能玩游戏。", 3000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Application, lobby and records carry over from case to case, so anything left would be
    // counted again.
    ClearCommRecords();
    FakeLobbyWindow::Got().clear();
    app.waits.clear();
    conn.connectOk = c.connectOk;
    conn.proxyFailure = c.proxyFailure;
    conn.versionOk = c.versionOk;
    // The connection holds the needed version in all three cases, but the block may carry it only
    // when the version check failed: 2 there, 0 in the other two.
    conn.needMajor = 2;
    ASSERT_TRUE(app.ParseLobbyCommandLine());
    ASSERT_TRUE(app.StartCommThread());
    EXPECT_FALSE(app.ConnectServer());
    app.StopCommThread();
    EXPECT_EQ(WaitTexts(), (std::vector<std::string>{"正在连接游戏服务器......", c.text}));
    EXPECT_EQ(app.waits, std::vector<DWORD>{c.wait});
    auto blocks = StatusBlocks(COPYDATA_GAME_STATUS);
    ASSERT_EQ(blocks.size(), 1u);
    // No frame exists while connecting, so the lobby is given window 0.
    EXPECT_EQ(blocks[0].nGameWnd, 0);
    EXPECT_EQ(blocks[0].nUserID, 55);
    EXPECT_EQ(blocks[0].nNeedMajor, c.versionOk ? 0 : 2) << "the version asked for travels to the lobby";
  }
}

// A missing connection object is treated like an unreachable server, with the same text and one
// status block to the lobby.
TEST_F(StartupRun, WithoutAConnectionTheServerCannotBeReached) {
  app.conn = nullptr;
  EXPECT_FALSE(app.InitInstance());
  app.StopCommThread();
  EXPECT_EQ(WaitTexts(), (std::vector<std::string>{"正在连接游戏服务器......", "无法连接游戏服务器，请稍后再试。"}));
  EXPECT_EQ(StatusBlocks(COPYDATA_GAME_STATUS).size(), 1u);
}

TEST_F(StartupRun, StatusBlockBytesForKindsTwoAndFive) {
  ASSERT_TRUE(app.ParseLobbyCommandLine());
  HWND frame = lobby.hwnd;  // any window stands for the frame
  app.NotifyLobby(frame);
  // A disconnect clock that is set turns the same call into the other kind of block and puts its
  // ID, 10000, into the seventh integer.
  app.SetDisconnectClockID(10000);
  app.NotifyLobby(frame);
  auto& got = FakeLobbyWindow::Got();
  ASSERT_EQ(got.size(), 2u);
  // The block is 47 integers, 188 bytes. Those not listed are zero, and since all bytes are
  // compared, a field left unfilled in the block would fail the test. The frame passed is the
  // lobby's own window, so the first number fits both.
  int32_t expected2[47] = {static_cast<int32_t>(lobby.Number()), 55, 2, 1, 0, 0, 0, 7, 0};
  int32_t expected5[47] = {static_cast<int32_t>(lobby.Number()), 55, 2, 1, 0, 0, 10000, 7, 0};
  EXPECT_EQ(got[0].kind, COPYDATA_GAME_STATUS);
  EXPECT_EQ(got[0].wParam, reinterpret_cast<WPARAM>(frame));
  ASSERT_EQ(got[0].data.size(), 188u);
  EXPECT_EQ(std::memcmp(got[0].data.data(), expected2, 188), 0);
  EXPECT_EQ(got[1].kind, COPYDATA_GAME_STATUS_LOST);
  ASSERT_EQ(got[1].data.size(), 188u);
  EXPECT_EQ(std::memcmp(got[1].data.data(), expected5, 188), 0);
}

TEST_F(StartupRun, AttachNotifyWindowTellsTheThreadAndTheLobby) {
  ASSERT_TRUE(app.ParseLobbyCommandLine());
  ASSERT_TRUE(app.StartCommThread());
  // The handle is only passed along as a number, so it need not belong to a window.
  HWND frame = reinterpret_cast<HWND>(static_cast<uintptr_t>(4242));
  app.AttachNotifyWindow(frame);
  // Stopping joins the thread, after which its records are complete: the window first, the quit
  // message last.
  app.StopCommThread();
  auto records = CommRecords();
  ASSERT_GE(records.size(), 1u);
  EXPECT_EQ(records[0].msg, static_cast<UINT>(WM_COMM_SETWND));
  EXPECT_EQ(records[0].wParam, 4242u);
  EXPECT_EQ(records.back().msg, static_cast<UINT>(WM_COMM_QUIT));
  ASSERT_EQ(FakeLobbyWindow::Got().size(), 1u);
  EXPECT_EQ(FakeLobbyWindow::Got()[0].msg, WM_HALL_GAMEWND);
  EXPECT_EQ(FakeLobbyWindow::Got()[0].wParam, 4242u);
  EXPECT_EQ(FakeLobbyWindow::Got()[0].lParam, 2);
}

TEST_F(StartupRun, AGoneLobbyHearsNothing) {
  // Field 3 no longer names the fake lobby's window, so neither notification may turn up there.
  CommandLine("7|127.0.0.1|3|999|0|55|2|1|0");
  ASSERT_TRUE(app.ParseLobbyCommandLine());
  app.NotifyLobby(nullptr);
  app.AttachNotifyWindow(nullptr);
  EXPECT_TRUE(FakeLobbyWindow::Got().empty());
}

TEST_F(StartupRun, ExitDisconnectsBeforeTheLogEnds) {
  ASSERT_TRUE(app.StartCommThread());
  app.ExitInstance();
  EXPECT_EQ(conn.calls, std::vector<std::string>{"Disconnect"});
  // The records are read without a StopCommThread in the test, so ExitInstance itself must have
  // ended the thread.
  auto records = CommRecords();
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(records.back().msg, static_cast<UINT>(WM_COMM_QUIT)) << "the thread is stopped and joined";
}

// Seat count, chair count and seat mode go to the players, the game information and the table game
// alike, but the version skips the table game's seats.
TEST_F(Startup, SeatSettersReachEveryObjectAndTheVersionNotTheGame) {
  TestApp app;
  RecordingTableGame game;
  RecordingTablePlayers plates;
  CSeatMap& players = plates;
  CMJAppGameInfo info;
  app.game = &game;
  app.players = &plates;
  app.info = &info;
  app.SetSeatCount(3);
  app.SetChairCount(5);
  app.SetSeatMode(2);
  app.SetGameVersion(game.GetVersion());
  // The cast gives the list a single element type, which the loop over braces needs.
  for (CSeatMap* m : {&players, static_cast<CSeatMap*>(&info), &game.seats}) {
    EXPECT_EQ(m->m_nSeatCount, 3);
    EXPECT_EQ(m->m_nChairCount, 5);
    EXPECT_EQ(m->m_nSeatMode, 2);
  }
  EXPECT_EQ(players.m_nGameVersion, 2);
  EXPECT_EQ(info.m_nGameVersion, 2);
  EXPECT_EQ(game.seats.m_nGameVersion, 0) << "the table game keeps its own version";
  EXPECT_EQ(app.GetGameVersion(), 2);
  EXPECT_TRUE(game.calls.empty());
}

TEST_F(Startup, SmallScreenIsAtMost800PixelsWide) {
  for (auto [width, small] : {std::pair{800, TRUE}, std::pair{801, FALSE}}) {
    platform::testing::SetScreenSize(width, 600);
    TestApp app;
    EXPECT_EQ(app.IsSmallScreen(), small) << width;
  }
  // The screen size outlives the test, so a usual one is put back for those that follow.
  platform::testing::SetScreenSize(1024, 768);
}


// ---- recovery after a failed game request -----------------------------------

class RecordingBoxes : public MessageBoxLink {
 public:
  std::vector<std::string> shown;
  int ShowConfirmBox(const char* text, int seconds, UINT style) override {
    // Text, seconds and style are joined into one string, so a single comparison checks all three.
    shown.push_back(std::string(text) + " " + std::to_string(seconds) + " " + std::to_string(style));
    return IDOK;
  }
};

// The application gets pointers to members of this fixture. `frame` is declared last and so
// destroyed first, which is why TearDown takes it out of the application beforehand.
struct NetworkError : AppFixture {
  void SetUp() override {
    AppFixture::SetUp();
    app.conn = &conn;
    app.game = &game;
    app.players = &plates;
    app.boxes = &boxes;
    app.m_pMainWnd = &frame;
  }
  void TearDown() override {
    app.m_pMainWnd = nullptr;
    AppFixture::TearDown();
  }
  std::vector<UINT> FramePosts() {
    std::vector<UINT> out;
    MSG msg;
    while (PeekMessageA(&msg, frame.GetSafeHwnd(), 0, 0, PM_REMOVE)) out.push_back(msg.message);
    return out;
  }
  TestApp app;
  ScriptedConnection conn;
  RecordingTableGame game;
  RecordingTablePlayers plates;
  RecordingBoxes boxes;
  TestMainFrame frame;
};

// A failed refresh is followed by a wait of 3000 ms and another try, so the answers FALSE, FALSE,
// TRUE give three requests and two waits. Version 2 then has the table game reset, restored and
// redrawn, while version 1 restores it and refreshes the pane and the player plates.
TEST_F(NetworkError, ARefreshRebuildsTheTableByItsVersion) {
  struct Case {
    int version;
    std::vector<BOOL> answers;
    std::vector<DWORD> waits;
    std::vector<std::string> paneCalls, gameCalls;
    int plates;
  } cases[] = {
      {2, {TRUE}, {}, {"pane ResetTable"}, {"ResetTable", "RestoreTable", "RedrawTable 100"}, 0},
      {2, {FALSE, FALSE, TRUE}, {3000, 3000}, {"pane ResetTable"}, {"ResetTable", "RestoreTable", "RedrawTable 100"}, 0},
      {1, {TRUE}, {}, {"pane ResetTable", "pane Refresh"}, {"RestoreTable"}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    app.SetGameVersion(c.version);
    conn.refreshAnswers = c.answers;
    conn.calls.clear();
    app.waits.clear();
    frame.calls.clear();
    game.calls.clear();
    plates.refreshed = 0;
    app.OnNetworkError();
    // One request per scripted answer: the tries stop at the first success.
    EXPECT_EQ(conn.calls, std::vector<std::string>(c.answers.size(), "RefreshGameData")) << "nothing reconnects";
    EXPECT_EQ(app.waits, c.waits);
    EXPECT_EQ(frame.calls, c.paneCalls);
    EXPECT_EQ(game.calls, c.gameCalls);
    EXPECT_EQ(plates.refreshed, c.plates);
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_TRUE(FramePosts().empty());
  }
}

TEST_F(NetworkError, ThreeFailedRefreshesEndTheGame) {
  // No answers are scripted, so each refresh fails. The wait follows the third failure too; then
  // come the disconnect, the message box and the WM_CLOSE.
  app.OnNetworkError();
  EXPECT_EQ(app.waits, (std::vector<DWORD>{3000, 3000, 3000}));
  EXPECT_EQ(conn.calls, (std::vector<std::string>{"RefreshGameData", "RefreshGameData", "RefreshGameData",
                                                  "Disconnect"}));
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0], std::string("您的网络出现了异常，请重新登录大厅。 10 ") +
                                std::to_string(MB_OKCANCEL | MB_ICONASTERISK));
  // The close is posted rather than sent, so the frame is still whole when OnNetworkError returns.
  EXPECT_EQ(FramePosts(), std::vector<UINT>{WM_CLOSE});
  EXPECT_TRUE(game.calls.empty());
}

// ---- hooks reaching the main frame, restarts ------------------------------------

TEST_F(NetworkError, MainFrameAnswersForItsPanes) {
  EXPECT_EQ(app.GetTableTimerID(), 0u);
  frame.clockId = 10000;
  EXPECT_EQ(app.GetTableTimerID(), 10000u);
  AppendChatText("<c=255>hello");  // no chat pane: nothing happens
  FakeLobbyWindow chat;            // any window of this thread stands for the chat pane
  frame.chat = chat.hwnd;
  // A window procedure has to be static, and a local class cannot have static data members, so the
  // texts live in a function's static variable.
  struct Sub {
    static LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM w, LPARAM l) {
      // The text belongs to the caller and is copied while the message is being handled.
      if (m == WM_CHAT_APPEND) Texts().push_back(reinterpret_cast<const char*>(w));
      return DefWindowProcA(h, m, w, l);
    }
    static std::vector<std::string>& Texts() {
      static std::vector<std::string> t;
      return t;
    }
  };
  SetWindowLongPtrA(chat.hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Sub::Proc));
  Sub::Texts().clear();  // a repeat's
  AppendChatText("<c=255>hello");
  EXPECT_EQ(Sub::Texts(), std::vector<std::string>{"<c=255>hello"});
  // Without a main window the timer ID falls back to 0, although the frame's clock is still set.
  app.m_pMainWnd = nullptr;
  EXPECT_EQ(app.GetTableTimerID(), 0u);
}

TEST_F(NetworkError, LeaveGameLeavesResetsAndDisconnects) {
  CommandLine("7|h|3|1|0|55|2|1|0");
  ASSERT_TRUE(app.ParseLobbyCommandLine());
  app.LeaveGame();
  // The leave needs the connection, so it goes out before the disconnect. The pane's reset is kept
  // in another list, so its place between the two is not checked.
  EXPECT_EQ(conn.calls, (std::vector<std::string>{"LeaveGame 55 1", "Disconnect"}));
  EXPECT_EQ(frame.calls, std::vector<std::string>{"pane ResetTable"});
}

TEST_F(Startup, RestartStartsThisProgramWithTheStartParameters) {
  // The line starts as a looker-on with a 0 in field 9. The restart turns these two fields into 0
  // and 1 and passes the others on unchanged.
  CommandLine("\"7|10.0.0.1|3|1234|9|55|2|1|1|0|标题|8000\"");
  TestApp app;
  ASSERT_TRUE(app.ParseLobbyCommandLine());
  EXPECT_TRUE(app.RestartGame());
  EXPECT_TRUE(app.IsPlaying());
  EXPECT_FALSE(app.IsLookOn());
  EXPECT_TRUE(app.RunNewInstance("arg"));
  auto spawns = platform::fakes::TakeSpawns();
  ASSERT_EQ(spawns.size(), 2u);
  std::string self = Win("bin/mjclient");
  EXPECT_EQ(spawns[0].program, self);
  // The new argument is quoted as a whole, and the parser takes off the first and last character
  // again.
  EXPECT_EQ(spawns[0].argument, "\"7|10.0.0.1|3|1234|9|55|2|1|0|1|标题|8000\"");
  EXPECT_EQ(spawns[0].showCmd, SW_SHOWMAXIMIZED);
  // RunNewInstance puts the program's path in front of its argument; RestartGame passes the
  // parameters alone.
  EXPECT_EQ(spawns[1].argument, self + " arg");
}


class StartDoc : public CDocument {
  DECLARE_DYNCREATE(StartDoc)
};
// The main frame is built from runtime classes, so the document and the view must be creatable
// from theirs.
IMPLEMENT_DYNCREATE(StartDoc, CDocument)

class StartView : public CView {
  DECLARE_DYNCREATE(StartView)

 public:
  void OnDraw(CDC*) override {}
};
IMPLEMENT_DYNCREATE(StartView, CView)

class FrameApp : public TestApp {
 protected:
  // This supplies the classes that plain `TestApp` does not; without them CreateMainFrame makes
  // nothing, as the first half of the test below shows.
  BOOL GetFrameClasses(CRuntimeClass** doc, CRuntimeClass** frame, CRuntimeClass** view) override {
    *doc = RUNTIME_CLASS(StartDoc);
    *frame = RUNTIME_CLASS(CFrameWnd);
    *view = RUNTIME_CLASS(StartView);
    return TRUE;
  }
};

TEST_F(Startup, MainFrameIsMadeShownMaximisedWithTheTitle) {
  CommandLine("7|h|3|1|0|55|2|1|0|1|麻将桌|0");
  {
    TestApp app;
    EXPECT_FALSE(app.CreateMainFrame()) << "no frame classes, no frame";
    EXPECT_EQ(app.m_pMainWnd, nullptr);
  }
  FrameApp app;
  ASSERT_TRUE(app.ParseLobbyCommandLine());
  ASSERT_TRUE(app.CreateMainFrame());
  CWnd* main = app.m_pMainWnd;
  ASSERT_NE(main, nullptr);
  EXPECT_TRUE(main->IsKindOf(RUNTIME_CLASS(CFrameWnd)));
  EXPECT_TRUE(main->IsZoomed());
  EXPECT_TRUE(main->IsWindowVisible());
  CString title;
  main->GetWindowText(title);
  EXPECT_STREQ(title, "麻将桌");
  // A frame window deletes itself along with its window, so `main` must not be used after this and
  // the application's pointer is cleared next.
  main->DestroyWindow();
  app.m_pMainWnd = nullptr;
  // The document template outlives the frame and is removed separately, so that later tests start
  // without it.
  platform::mfc::testing::DeleteDocTemplates();
  MSG quit;  // the main window's end asks the loop to end: not this test's loop
  while (PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
  }
}

}  // namespace
}  // namespace client_test
