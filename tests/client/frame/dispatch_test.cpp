// The notification dispatch: each id to the ordered calls on recording
// doubles of the frame's panes, the table game, the seat plates, the game
// information and the lobby; short bodies and bad chairs refused.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "client/frame/frame_links.h"
#include "client/frame/notify_handler.h"
#include "client/protocol/game_protocol.h"
#include "tests/client/app/app_doubles.h"
#include "tests/client/app/app_fixture.h"
#include "tests/client/app/lobby_window.h"
#include "tests/client/frame/frame_doubles.h"
#include "platform/user/testing.h"

namespace client_test {
namespace {

// One object is both the main window and the source of the panes. Its doubles write to the same
// log, which shows the order of calls across them.
class LogFrame : public CWnd, public GameFramePanes {
 public:
  explicit LogFrame(Log* log) : chat(log), list(log), pane(log), log_(log) {
    CreateEx(0, AfxRegisterWndClass(0), "main", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr);
  }
  ~LogFrame() override { DestroyWindow(); }
  // With withChat off it returns null, as a frame without a chat pane would.
  ChatPaneLink* GetChatPane() override { return withChat ? &chat : nullptr; }
  PlayerListLink* GetPlayerList() override { return &list; }
  MJTablePaneLink* GetTablePaneOps() override { return &pane; }
  void ClearCloseOnPlayerExit() override { log_->push_back("frame ClearCloseOnPlayerExit"); }
  bool withChat = true;
  LogChat chat;
  LogList list;
  LogPane pane;
  Log* log_;
};

// Calls are written with their chair, so a row can check the argument as well as the call.
class LogPlates : public CMJAppTablePlayers {
 public:
  explicit LogPlates(Log* log) : log_(log) {}
  void OnGameStarted() override { log_->push_back("plates OnGameStarted"); }
  void MarkReady(int chair) override { log_->push_back("plates MarkReady " + std::to_string(chair)); }
  Log* log_;
};

class LogInfo : public CMJAppGameInfo {
 public:
  explicit LogInfo(Log* log) : log_(log) {}
  // The bytes are ignored and success is reported; these tests look at when the record is loaded,
  // not at what it holds.
  BOOL LoadStartRecord(const void*, size_t) override {
    log_->push_back("info LoadStartRecord");
    return TRUE;
  }
  BOOL LoadResultRecord(const void*, size_t) override {
    log_->push_back("info LoadResultRecord");
    return TRUE;
  }
  Log* log_;
};

class LogBoxes : public MessageBoxLink {
 public:
  explicit LogBoxes(Log* log) : log_(log) {}
  int ShowConfirmBox(const char* text, int seconds, UINT style) override {
    // The entry is the text, the seconds and the style in that order, so one ending in "10 65"
    // means 10 seconds and style 65.
    log_->push_back("box " + std::string(text) + " " + std::to_string(seconds) + " " + std::to_string(style));
    return IDOK;
  }
  Log* log_;
};

class DispatchApp : public TestApp {
 public:
  explicit DispatchApp(Log* log) : log_(log) {}
  void PlayGameSound(UINT id, UINT flags) override {
    log_->push_back("sound " + std::to_string(id) + " " + std::to_string(flags));
  }
  BOOL IsRejectKanPaiAsk() override { return rejectLook; }
  void SetUser(int id) { m_nUserID = id; }
  void SetHall(HWND hall) { m_hHallWnd = hall; }
  BOOL rejectLook = FALSE;
  Log* log_;
};

struct Dispatch : AppFixture {
  void SetUp() override {
    AppFixture::SetUp();
    app.game = &game;
    app.players = &plates;
    app.info = &info;
    app.boxes = &boxes;
    app.conn = &conn;
    app.m_pMainWnd = &frame;
    app.SetUser(500);
  }
  void TearDown() override {
    // The frame's window is destroyed later, with the members; by then it must no longer count as
    // the main window, or its end would ask the loop to quit.
    app.m_pMainWnd = nullptr;
    AppFixture::TearDown();
  }
  // Runs one notification and returns every call it made, in order.
  Log Run(int id, std::vector<int32_t> ints, size_t bytes = 0) {
    // The body is zero-filled and as long as the larger of the two sizes: {42} with 16 bytes gives
    // 42 followed by three zero values, and no ints with 3 bytes gives a body too short for a
    // single value.
    std::vector<char> body(std::max(bytes, ints.size() * 4));
    // An empty vector may hand out a null pointer, which memcpy must not be given.
    if (!ints.empty()) std::memcpy(body.data(), ints.data(), ints.size() * 4);
    // The game and the connection keep lists of their own, so they are reset along with the log;
    // otherwise calls from an earlier run would be counted again.
    game.calls = {};
    conn.calls = {};
    log.clear();
    handler.Dispatch(id, body.data(), body.size());
    // Added only after Dispatch has returned, game first and then connection, so their place in
    // the log says nothing about their timing against the panes.
    for (auto& c : game.calls) log.push_back("game " + c);
    for (auto& c : conn.calls) log.push_back("conn " + c);
    return log;
  }
  // Takes the frame's posted messages off the queue, so a second call sees only what was posted
  // since the first.
  std::vector<UINT> FramePosts() {
    std::vector<UINT> out;
    MSG msg;
    while (PeekMessageA(&msg, frame.GetSafeHwnd(), 0, 0, PM_REMOVE)) out.push_back(msg.message);
    return out;
  }
  // Declared before the doubles that hold its address, so it is built before them and destroyed
  // after them.
  Log log;
  DispatchApp app{&log};
  RecordingTableGame game;
  LogPlates plates{&log};
  LogInfo info{&log};
  LogBoxes boxes{&log};
  ScriptedConnection conn;
  LogFrame frame{&log};
  CMJAppNotifyHandler handler;
};

// The game's calls are appended after the others: their order among
// themselves and the others' order are what each row checks.
TEST_F(Dispatch, EachNotificationReachesItsHandlersInOrder) {
  // The fifth value of GAME_CALL_PLAYER is the user being called: 77 only gets a chat line, while
  // 500, the id given in SetUp, also plays the sound. The fourth value of GAME_START is the chair:
  // 2 is passed on to the plates and the game, and 9 is no chair, so nothing is called.
  const struct {
    int id;
    std::vector<int32_t> ints;
    size_t bytes;
    Log calls;
  } rows[] = {
      {GAME_CHAT, {}, 200, {"chat OnChatLine"}},
      {GAME_CALL_PLAYER, {0, 0, 0, 0, 77}, 20, {"chat OnCallLine"}},
      {GAME_CALL_PLAYER, {0, 0, 0, 0, 500}, 20, {"chat OnCallLine", "sound 29012 1"}},
      {GAME_STARTED,
       {},
       4000,
       {"info LoadStartRecord", "chat ShowRoundInfo", "plates OnGameStarted", "game OnGameStart"}},
      {GAME_RESULT,
       {},
       4000,
       {"info LoadResultRecord", "list UpdateResults", "chat ShowRoundResult", "pane ResetTable", "pane OnHandFinished",
        "game OnGameResult"}},
      {GAME_START, {0, 0, 0, 2}, 16, {"chat ShowPlayerStarted", "plates MarkReady 2", "game ShowReadyIcon 2"}},
      {GAME_START, {0, 0, 0, 9}, 16, {}},
      {MJ_TILE_DISCARDED, {}, 88, {"pane RestartClock", "game OnTileDiscarded"}},
      {MJ_TILE_DRAWN, {}, 200, {"game OnTileDrawn"}},
      {MJ_OWN_HAND, {}, 200, {"game OnOwnHand"}},
      {MJ_TURN_TIMEOUT, {}, 200, {"game OnTurnTimeout"}},
      {MJ_PENG_CALLED, {}, 200, {"game OnPengCalled"}},
      {MJ_PENG_MADE, {}, 200, {"game OnPengMade"}},
      {MJ_CHI_CALLED, {}, 200, {"game OnChiCalled"}},
      {MJ_CHI_MADE, {}, 200, {"game OnChiMade"}},
      {MJ_KONG_CALLED, {}, 200, {"game OnKongCalled"}},
      {MJ_EXPOSED_KONG_MADE, {}, 200, {"game OnKongMade 229195"}},
      {MJ_CONCEALED_KONG_MADE, {}, 200, {"game OnKongMade 229197"}},
      {MJ_ADDED_KONG_MADE, {}, 200, {"game OnKongMade 229199"}},
      {MJ_FLOWER_REPLACED, {}, 200, {"game OnFlowerReplaced"}},
      {MJ_GAME_NOTICE, {}, 200, {"game OnGameNotice"}},
      {MJ_KANPAI_RESULT, {}, 200, {"chat ShowLookPermission", "game OnKanPaiReply"}},
      {MJ_KANPAI_ASK, {42}, 16, {"list ShowAskLook 42"}},
      {123456, {}, 64, {}},
  };
  for (const auto& r : rows) EXPECT_EQ(Run(r.id, r.ints, r.bytes), r.calls) << r.id;
}

TEST_F(Dispatch, ShortBodiesAreRefusedBeforeAnyHandler) {
  // Three bytes do not even hold one 32-bit value, so each of these ids must be turned down before
  // its body is read.
  for (int id : {GAME_CALL_PLAYER, GAME_ABORTED, GAME_STARTED, GAME_RESULT, GAME_START, MJ_TILE_DISCARDED,
                 MJ_KANPAI_ASK, GAME_LOOKON_LEFT, GAME_SILVER_SHORT, MJ_OWN_HAND}) {
    EXPECT_EQ(Run(id, {}, 3), Log{}) << id;
    // An empty body with a null pointer must be refused by its size, before the pointer is used.
    EXPECT_FALSE(handler.Dispatch(id, nullptr, 0)) << id;
  }
  // A score count larger than the entries the body holds.
  EXPECT_EQ(Run(GAME_SCORES, {3, 0, 0, 0, 0}, 20 + 52 * 2), Log{});
  // GAME_ABORTED and GAME_SILVER_SHORT close the frame when accepted, so an empty queue shows that
  // the refused ones did not. The score body claims 3 entries, which need 20 + 3 * 52 = 176 bytes,
  // but has 124.
  EXPECT_TRUE(FramePosts().empty());
}

TEST_F(Dispatch, WithoutAChatPaneTheOtherStepsStillRun) {
  frame.withChat = false;
  // Only the chat step drops out; the others keep their order.
  EXPECT_EQ(Run(GAME_START, {0, 0, 0, 1}, 16), (Log{"plates MarkReady 1", "game ShowReadyIcon 1"}));
  EXPECT_EQ(Run(GAME_CALL_PLAYER, {0, 0, 0, 0, 500}, 20), Log{"sound 29012 1"});
}

TEST_F(Dispatch, LookRequestsFromUnwelcomeUsersOrWhenRejectedAreIgnored) {
  app.Seated()[0].nUserID = 42;
  app.Seated()[0].nUnwelcome = 1;
  app.rejectLook = TRUE;
  // Here both reasons to ignore the request hold; the next run leaves only the unwelcome mark, and
  // the last one neither, so the request gets through.
  EXPECT_EQ(Run(MJ_KANPAI_ASK, {42}, 16), Log{});
  app.rejectLook = FALSE;
  EXPECT_EQ(Run(MJ_KANPAI_ASK, {42}, 16), Log{});
  app.Seated()[0].nUnwelcome = 0;
  EXPECT_EQ(Run(MJ_KANPAI_ASK, {42}, 16), Log{"list ShowAskLook 42"});
}

TEST_F(Dispatch, ForcedAbortNamesTheDeductionsAndClosesTheFrame) {
  std::strcpy(app.Seated()[1].szUserName, "阿明");
  // The third value marks a forced exit. The last two are the changes in points and silver, shown
  // negated and with silver first: -20 and -300 become 300两,20分.
  const Log calls = Run(GAME_ABORTED, {0, 1, 1, 0, 0, -20, -300});
  // Checked as an ASSERT because the lines below index the log.
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(calls[0], "frame ClearCloseOnPlayerExit");
  EXPECT_EQ(calls[1], "pane ResetTable");
  EXPECT_NE(calls[2].find("已经强行退出，游戏结束。(扣除300两,20分) 10 65"), std::string::npos) << calls[2];
  // Last because Run adds the connection's calls at the end; it shows that the disconnect was
  // made, not that it followed the box.
  EXPECT_EQ(calls.back(), "conn Disconnect");
  EXPECT_EQ(FramePosts(), std::vector<UINT>{WM_CLOSE});
  // With the third value at 0 the text says the player left and names no deductions, though the
  // same amounts are in the body.
  const Log left = Run(GAME_ABORTED, {0, 1, 0, 0, 0, -20, -300});
  EXPECT_NE(left[2].find("已经离开，游戏结束。 10 65"), std::string::npos) << left[2];

  // Deductions at the int limits: negated past the int range, then held to it.
  struct Case {
    // INT_MIN negated is 2147483648, one too many for an int, so it is held at 2147483647. INT_MIN
    // + 1 gives exactly 2147483647, and INT_MAX gives -2147483647 without being held.
    int32_t points, silver;
    const char* text;
  } cases[] = {
      {INT_MIN, INT_MIN, "(扣除2147483647两,2147483647分)"},
      {INT_MAX, INT_MIN + 1, "(扣除2147483647两,-2147483647分)"},
      {0, INT_MAX, "(扣除-2147483647两,0分)"},
  };
  for (const Case& c : cases) {
    const Log calls = Run(GAME_ABORTED, {0, 1, 1, 0, 0, c.points, c.silver});
    ASSERT_GE(calls.size(), 3u);
    EXPECT_NE(calls[2].find(c.text), std::string::npos) << calls[2];
    // Removes the close message each case posts, so none is left over for the next one.
    FramePosts();
  }
}

TEST_F(Dispatch, SilverShortShowsTheNameThenCloses) {
  // The body carries only a user id, so the name has to be found through the seated record with
  // that id.
  app.Seated()[2].nUserID = 61;
  std::strcpy(app.Seated()[2].szUserName, "小李");
  EXPECT_EQ(Run(GAME_SILVER_SHORT, {61}), Log{"box 小李的银子不够了，这一桌游戏结束。 5 0"});
  EXPECT_EQ(FramePosts(), std::vector<UINT>{WM_CLOSE});
}

TEST_F(Dispatch, ScoresUpdateKnownRecordsWithABoundedTitle) {
  app.Seated()[0].nUserID = 7;
  // A 20-byte header starting with the count, then two entries of 52 bytes each.
  std::vector<char> body(20 + 52 * 2);
  GameScoreEntry e[2] = {};
  e[0].nUserId = 7, e[0].nScore = 11, e[0].nSilver = 22, e[0].nPlayerInt21 = 33;
  std::memset(e[0].szLevel, 'L', sizeof(e[0].szLevel));  // unterminated
  // No seated player has this id; the entry must be passed over without spoiling the one before
  // it.
  e[1].nUserId = 999;
  const int32_t n = 2;
  std::memcpy(body.data(), &n, 4);
  std::memcpy(body.data() + 20, e, sizeof(e));
  // This test calls Dispatch itself instead of going through Run, so it clears the log on its own.
  log.clear();
  handler.Dispatch(GAME_SCORES, body.data(), body.size());
  // The list is told once for the whole message, not once per entry.
  EXPECT_EQ(log, Log{"list UpdatePlayers"});
  const GamePlayerRecord& r = app.Seated()[0];
  EXPECT_EQ(r.nScore, 11);
  EXPECT_EQ(r.nSilver, 22);
  EXPECT_EQ(r.nLevel, 33);
  // The level fills its field without a NUL, so the copy is cut to 15 characters and ended there.
  EXPECT_EQ(std::string(r.szLevelTitle), std::string(15, 'L'));
}

// Lobby forwards go on to the lobby window, named by the main window.
TEST_F(Dispatch, HallForwardPostsItsFirstValueToTheLobby) {
  FakeLobbyWindow lobby;
  app.SetHall(lobby.hwnd);
  EXPECT_EQ(Run(GAME_HALL_FORWARD, {4321, 7}), Log{});
  // The message is posted, so it reaches the lobby window only when the loop runs.
  platform::testing::RunUntilIdle();
  ASSERT_EQ(FakeLobbyWindow::Got().size(), 1u);
  const LobbyMessage& m = FakeLobbyWindow::Got()[0];
  EXPECT_EQ(m.msg, WM_HALL_USERNOTIFY);
  EXPECT_EQ(m.wParam, reinterpret_cast<WPARAM>(frame.GetSafeHwnd()));
  // The second value, 7, is not passed on.
  EXPECT_EQ(m.lParam, 4321);
  // Without a lobby window nothing is posted.
  app.SetHall(nullptr);
  // The message from the first half is dropped, so an empty list really means that nothing new
  // came.
  FakeLobbyWindow::Got().clear();
  EXPECT_EQ(Run(GAME_HALL_FORWARD, {1}), Log{});
  platform::testing::RunUntilIdle();
  EXPECT_TRUE(FakeLobbyWindow::Got().empty());
}

// An idle kick reports to the lobby first, then says so in a plain box, then
// the main window goes.
TEST_F(Dispatch, IdleKickReportsThenTellsThenDestroysTheMainWindow) {
  FakeLobbyWindow lobby;
  app.SetHall(lobby.hwnd);
  std::vector<std::string> boxes;
  // Each box is noted with the number of lobby messages received by then: "after 1" proves that
  // the report went out before the box appeared.
  platform::testing::SetMessageBoxHook([&boxes](const platform::testing::MessageBoxCall& call) {
    boxes.push_back(call.text + " " + std::to_string(call.type) + " after " +
                    std::to_string(FakeLobbyWindow::Got().size()));
    return IDOK;
  });
  // Kept beforehand, as the frame no longer has a handle once Dispatch has destroyed its window.
  const HWND main = frame.GetSafeHwnd();
  EXPECT_EQ(Run(MJ_IDLE_REPORT, {}), Log{}) << "nothing reaches the table game";
  EXPECT_EQ(boxes, std::vector<std::string>{"网络连接中断，请重新登录大厅 " + std::to_string(MB_OK) + " after 1"});
  ASSERT_EQ(FakeLobbyWindow::Got().size(), 1u);
  const LobbyMessage& status = FakeLobbyWindow::Got()[0];
  EXPECT_EQ(status.msg, static_cast<UINT>(WM_COPYDATA));
  EXPECT_EQ(status.kind, COPYDATA_GAME_STATUS);
  // The size is checked first because the memcpy below reads a whole block.
  ASSERT_EQ(status.data.size(), sizeof(LobbyStatusBlock));
  LobbyStatusBlock block;
  std::memcpy(&block, status.data.data(), sizeof block);
  // The block holds the handle as a 32-bit value, so the expected one is narrowed in the same way.
  EXPECT_EQ(block.nGameWnd, static_cast<int32_t>(reinterpret_cast<uintptr_t>(main)));
  EXPECT_EQ(block.nUserID, 500);
  EXPECT_FALSE(::IsWindow(main));
  MSG quit;  // the main window's end asks the loop to end: not this test's loop
  while (PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
  }
}

TEST_F(Dispatch, LookerOnLeavingReachesChatAndListOnlyWhenKnown) {
  app.Lookers()[0].nUserID = 88;
  EXPECT_EQ(Run(GAME_LOOKON_LEFT, {88}), (Log{"chat OnWatcherLeave 88", "list OnPlayerLeave 88"}));
  // Nobody with id 89 is watching, so neither pane hears of it.
  EXPECT_EQ(Run(GAME_LOOKON_LEFT, {89}), Log{});
}

}  // namespace
}  // namespace client_test
