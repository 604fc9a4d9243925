// The lobby's records: the table snapshot's checks, the payload cipher and
// the WM_COPYDATA handlers of the frame's lobby link.
#include <gtest/gtest.h>

#include <cstring>

#include "client/app/lobby_link.h"
#include "tests/client/app/app_doubles.h"
#include "tests/client/app/app_fixture.h"
#include "tools/lobby/lobby.h"

namespace client_test {
namespace {

// The tests build a lobby snapshot or record, deliver it, and check what the application took from
// it and what it refused. `Snapshot` feeds one set of options to both the command line and the
// snapshot, so the two agree until a test spoils one. The command line has to be parsed first,
// because a snapshot is checked against the user, chair and looker-on flag read there. The cipher
// tests cover the wrapping each delivered payload goes through. `Link` adds a scripted connection,
// and `TestLinkFrame` passes encrypted blocks to the handler and records the hooks, waits and
// window messages that follow.
GamePlayerRecord* RecordAt(std::vector<BYTE>& snap, int index) {
  return reinterpret_cast<GamePlayerRecord*>(snap.data() + SNAPSHOT_PLAYERS_OFFSET + 320 * index);
}
// The pointer reaches into the vector's own storage, so it must not be kept across anything that
// can reallocate it.
GameTableRecord* TableOf(std::vector<BYTE>& snap) {
  return reinterpret_cast<GameTableRecord*>(snap.data() + SNAPSHOT_TABLE_OFFSET);
}

// User 55 sits at table 2, chair 1, so with four seated the own record is record 1. A test that
// changes `opts` has to do so before `Start` if the application is to know of it.
struct Snapshot : AppFixture {
  void SetUp() override {
    AppFixture::SetUp();
    opts.user = 55;
    opts.table = 2;
    opts.chair = 1;
  }
  // The number 1234 becomes the lobby window's, and the exit records further down are matched
  // against it. A failed assertion leaves only this helper, not the test that called it.
  void Start(TestApp& app) {
    CommandLine(lobby::MakeCommandLine(opts, 1234));
    ASSERT_TRUE(app.ParseLobbyCommandLine());
  }
  lobby::Options opts;
};

// Each case makes a well-formed snapshot, spoils at most one thing in it and loads it into an
// application of its own, so nothing accepted earlier can help a later case.
TEST_F(Snapshot, ChecksTable) {
  struct Case {
    const char* name;
    int players, lookers, lookOn;
    void (*spoil)(std::vector<BYTE>&);  // null: as made
    size_t cut;                         // bytes taken off the end
    BOOL ok;
  };
  const Case cases[] = {
      {"four seated", 4, 0, 0, nullptr, 0, TRUE},
      {"n = 0, own record among the lookers-on", 0, 0, 1, nullptr, 0, TRUE},
      {"n = 0, own record missing", 0, 2, 0, nullptr, 0, FALSE},
      {"chairs 1, 0", 2, 0, 0, [](std::vector<BYTE>& s) { std::swap(*RecordAt(s, 0), *RecordAt(s, 1)); }, 0, FALSE},
      {"own looker-on flag differs", 4, 0, 0, [](std::vector<BYTE>& s) { RecordAt(s, 1)->nLookOn = 1; }, 0, FALSE},
      {"own chair differs", 0, 0, 1, [](std::vector<BYTE>& s) { RecordAt(s, 0)->nChairNo = 3; }, 0, FALSE},
      {"n above 8", 4, 0, 0, [](std::vector<BYTE>& s) { TableOf(s)->nPlayerCount = 9; }, 0, FALSE},
      {"m above 64", 4, 0, 0, [](std::vector<BYTE>& s) { TableOf(s)->nLookOnCount = 65; }, 0, FALSE},
      {"negative n", 4, 0, 0, [](std::vector<BYTE>& s) { TableOf(s)->nPlayerCount = -1; }, 0, FALSE},
      {"records beyond the payload", 4, 0, 0, nullptr, 1, FALSE},
      {"eight and sixty-four", 8, 63, 0, nullptr, 0, TRUE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    opts.players = c.players;
    opts.lookers = c.lookers;
    opts.lookOn = c.lookOn;
    TestApp app;
    Start(app);
    std::vector<BYTE> snap = lobby::MakeSnapshot(opts);
    if (c.spoil) c.spoil(snap);
    // The cut comes after the spoiling and leaves the counts alone. With one byte gone, the table
    // still claims four players but the last record no longer fits.
    snap.resize(snap.size() - c.cut);
    EXPECT_EQ(app.LoadTableSnapshot(snap.data(), snap.size()), c.ok);
    if (c.ok) {
      EXPECT_EQ(app.GetPlayerCount(), c.players);
      // Faces are counted for the seated players only: the case with just the own looker-on record
      // loads, yet expects 0 images in both lists.
      EXPECT_EQ(app.GetLargeFaces().GetImageCount(), c.players);
      EXPECT_EQ(app.GetSmallFaces().GetImageCount(), c.players);
    }
  }
}

// A good snapshot goes in first, so that a refused one has something to damage.
TEST_F(Snapshot, RefusedCountsChangeNothing) {
  TestApp app;
  Start(app);
  std::vector<BYTE> good = lobby::MakeSnapshot(opts);
  ASSERT_TRUE(app.LoadTableSnapshot(good.data(), good.size()));
  std::vector<BYTE> bad = good;
  TableOf(bad)->nLookOnCount = 1000;
  // The room record lies at the very start of the snapshot, before the table with the bad count.
  // Had it been copied before the counts were checked, the notice ID would now read 99.
  reinterpret_cast<GameRoomRecord*>(bad.data())->nNoticeID = 99;
  EXPECT_FALSE(app.LoadTableSnapshot(bad.data(), bad.size()));
  EXPECT_EQ(app.GetNoticeID(), 0);
  EXPECT_EQ(app.GetTable().nLookOnCount, 0);
  // One byte less than the fixed part in front of the player records: the size has to be checked
  // before the table's counts are read.
  EXPECT_FALSE(app.LoadTableSnapshot(good.data(), SNAPSHOT_PLAYERS_OFFSET - 1));
}

// A record slot counts as free while its user ID is 0. A search for user 0 must therefore not
// match such a slot, or a snapshot without the own record would pass.
TEST_F(Snapshot, UserIdZeroNeverFindsAnEmptySlot) {
  opts.user = 0;
  opts.players = 0;
  opts.lookers = 1;
  TestApp app;
  Start(app);
  std::vector<BYTE> snap = lobby::MakeSnapshot(opts);
  EXPECT_FALSE(app.LoadTableSnapshot(snap.data(), snap.size()));
  EXPECT_EQ(app.FindUser(0), nullptr);
}

// If the second load added to the image lists instead of refilling them, they would hold 8 faces,
// and an index by player would still show the old ones.
TEST_F(Snapshot, ASecondSnapshotReplacesTheFaces) {
  TestApp app;
  Start(app);
  std::vector<BYTE> snap = lobby::MakeSnapshot(opts);
  ASSERT_TRUE(app.LoadTableSnapshot(snap.data(), snap.size()));
  ASSERT_TRUE(app.LoadTableSnapshot(snap.data(), snap.size()));
  EXPECT_EQ(app.GetLargeFaces().GetImageCount(), 4);
  EXPECT_EQ(app.GetSmallFaces().GetImageCount(), 4);
}

TEST(LobbyCipher, RecordsRoundTripPaddedToWholeBlocks) {
  struct Case {
    // The sent size is (length / 16 + 1) * 16, so a length that is already whole gains a full
    // block: 320 gives 336 and 16 gives 32, while 1580 is filled up to 1584 and 188 to 192.
    size_t length, sent;
  } cases[] = {{320, 336}, {16, 32}, {620 + 320 * 3, 1584}, {188, 192}};
  for (const auto& c : cases) {
    std::vector<BYTE> record(c.length);
    // The pattern repeats only after 256 bytes, so neighbouring blocks differ and a swapped or
    // repeated one shows.
    for (size_t i = 0; i < c.length; ++i) record[i] = static_cast<BYTE>(i * 7 + 1);
    std::vector<BYTE> sent = EncryptLobbyPayload(record.data(), record.size());
    ASSERT_EQ(sent.size(), c.sent) << c.length;
    EXPECT_NE(std::memcmp(sent.data(), record.data(), 16), 0);
    // The buffer starts as 0xEE, so the zeros expected behind the record must have been written by
    // the decryption.
    std::vector<BYTE> back(sent.size(), 0xEE);
    ASSERT_TRUE(DecryptLobbyData(static_cast<int>(sent.size()), back.data(), sent.data()));
    EXPECT_EQ(std::memcmp(back.data(), record.data(), c.length), 0);
    for (size_t i = c.length; i < back.size(); ++i) EXPECT_EQ(back[i], 0) << "padding";
  }
}

TEST(LobbyCipher, KnownBlocksUnderTheLinkKey) {
  // FIPS-197's plaintext 00112233...ff and the zero block that pads it, as
  // an independent AES-128 ECB gives them under the link key.
  BYTE plain[16];
  for (int i = 0; i < 16; ++i) plain[i] = static_cast<BYTE>(i * 0x11);
  const BYTE expected[32] = {0x7a, 0x82, 0x8a, 0x3e, 0xb6, 0xb1, 0xfa, 0xe8, 0xa8, 0x51, 0xcc,
                             0xc3, 0x4d, 0x68, 0x82, 0xb1, 0x2e, 0xd6, 0x23, 0x68, 0xa9, 0x6c,
                             0x31, 0xb8, 0x0d, 0x8e, 0x8a, 0xf7, 0x33, 0x5b, 0x82, 0xd1};
  std::vector<BYTE> sent = EncryptLobbyPayload(plain, 16);
  ASSERT_EQ(sent.size(), 32u);
  EXPECT_EQ(std::memcmp(sent.data(), expected, 32), 0);
  // Decryption writes the padding block too, so the buffer needs the 32 bytes sent and not just
  // the 16 of the plaintext.
  BYTE back[32];
  // It is the constant that is decrypted, not `sent`: each direction is held to the known bytes on
  // its own, where a round trip would also pass with two matching errors.
  ASSERT_TRUE(DecryptLobbyData(32, back, expected));
  EXPECT_EQ(std::memcmp(back, plain, 16), 0);
}

TEST(LobbyCipher, PartialBlocksAreRefusedAndTheBufferZeroed) {
  BYTE src[40] = {1, 2, 3};
  BYTE dst[40];
  // Neither 0 nor -16 leaves a remainder when divided by 16, so a test for whole blocks alone
  // would let them through. For these two the loop below has nothing to look at, and only the
  // refusal is checked.
  for (int length : {0, 15, 17, 40, -16}) {
    std::memset(dst, 0xAA, sizeof dst);
    EXPECT_FALSE(DecryptLobbyData(length, dst, src)) << length;
    for (int i = 0; i < length; ++i) {
      ASSERT_EQ(dst[i], 0) << length;
    }
  }
}

// ---- the frame's handlers ----------------------------------------------------

class TestLinkFrame : public CLobbyLinkHandler {
 public:
  // Registering the class again for a later frame fails and is ignored, since the first
  // registration still names the same procedure. The list of messages is static and outlives the
  // frame, so it is emptied here.
  explicit TestLinkFrame(TestApp* app) : app_(app) {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = Proc;
    wc.lpszClassName = "client test frame";
    RegisterClassA(&wc);
    hwnd = CreateWindowExA(0, wc.lpszClassName, "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    Posted().clear();
  }
  ~TestLinkFrame() override { DestroyWindow(hwnd); }

  // Delivers a block as the lobby would: encrypted, as WM_COPYDATA.
  BOOL Deliver(ULONG_PTR kind, const void* record, size_t length) {
    // The encrypted copy lives only until this call returns, so whatever the handler passes on
    // must have been used by then. The size given is the padded one.
    std::vector<BYTE> payload = EncryptLobbyPayload(record, length);
    COPYDATASTRUCT cds{kind, static_cast<DWORD>(payload.size()), payload.data()};
    return HandleCopyData(&cds);
  }
  // The messages the frame's queue holds, drained.
  std::vector<UINT> Drain() {
    MSG msg;
    while (PeekMessageA(&msg, hwnd, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    // Messages sent directly are in the list already; the loop above adds the posted ones by
    // dispatching them to `Proc`. Emptying the list lets the next call report only what is new.
    std::vector<UINT> out = Posted();
    Posted().clear();
    return out;
  }
  static std::vector<UINT>& Posted() {
    static std::vector<UINT> got;
    return got;
  }
  // Static, as is the message list, because the window procedure has no frame object to write to.
  static GamePlayerRecord& Shown() {
    static GamePlayerRecord r;
    return r;
  }

  HWND hwnd = nullptr;
  BOOL closeOnExit = TRUE;
  std::vector<std::string> calls;
  std::vector<DWORD> waits;

 protected:
  CGameAppBase* LinkApp() override { return app_; }
  HWND LinkWindow() override { return hwnd; }
  BOOL IsCloseOnPlayerExit() override { return closeOnExit; }
  void NotifyWatcherEnter(const GamePlayerRecord& r) override {
    calls.push_back("watcher " + std::to_string(r.nUserID));
  }
  void ResetTablePane() override { calls.push_back("reset"); }
  void OnPlayerExit(const LobbyPlayerExit& e) override { calls.push_back("exit " + std::to_string(e.nUserID)); }
  // The wait is noted and not served, so a test can check for 2000 ms without spending them.
  void Wait(DWORD ms) override { waits.push_back(ms); }

 private:
  static LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    // WM_CLOSE is swallowed here because the default procedure would destroy the window, which the
    // test goes on using.
    if (m == WM_VIEW_INIT || m == WM_CLOSE || m == WM_SHOW_PLAYER || m == WM_TIMER) {
      // The message carries a pointer into the sender's buffer, so the record is copied while the
      // message is being handled.
      if (m == WM_SHOW_PLAYER) Shown() = *reinterpret_cast<GamePlayerRecord*>(w);
      Posted().push_back(m);
      return 0;
    }
    return DefWindowProcA(h, m, w, l);
  }
  TestApp* app_;
};

// The application has parsed its command line by the time a test body runs. Changing `opts` there
// alters the snapshots made from it but not what the application believes about itself.
struct Link : Snapshot {
  void SetUp() override {
    Snapshot::SetUp();
    app.conn = &conn;
    Start(app);
  }
  TestApp app;
  ScriptedConnection conn;
};

TEST_F(Link, SnapshotEntersTheGameAndStartsTheViews) {
  opts.noticeSeconds = 60;
  TestLinkFrame frame(&app);
  std::vector<BYTE> snap = lobby::MakeSnapshot(opts);
  EXPECT_TRUE(frame.Deliver(COPYDATA_TABLE_SNAPSHOT, snap.data(), snap.size()));
  EXPECT_EQ(conn.calls, std::vector<std::string>{"EnterGame"});
  EXPECT_EQ(frame.Drain(), std::vector<UINT>{WM_VIEW_INIT});
  // KillTimer succeeds only for a timer that exists, so it serves as the check and the clean-up in
  // one.
  EXPECT_TRUE(KillTimer(frame.hwnd, NOTICE_TIMER_ID)) << "the notice timer runs";
  EXPECT_TRUE(frame.waits.empty());
}

TEST_F(Link, RefusedSnapshotOrEnterClosesTheFrame) {
  TestLinkFrame frame(&app);
  opts.noticeSeconds = 60;
  std::vector<BYTE> snap = lobby::MakeSnapshot(opts);
  RecordAt(snap, 0)->nChairNo = 5;
  // TRUE says that the message was handled, not that the snapshot was accepted; the refusal shows
  // in the wait and the WM_CLOSE.
  EXPECT_TRUE(frame.Deliver(COPYDATA_TABLE_SNAPSHOT, snap.data(), snap.size()));
  EXPECT_TRUE(conn.calls.empty()) << "no enter request for a refused snapshot";
  EXPECT_EQ(frame.Drain(), std::vector<UINT>{WM_CLOSE});
  EXPECT_EQ(frame.waits, std::vector<DWORD>{2000});
  EXPECT_FALSE(KillTimer(frame.hwnd, NOTICE_TIMER_ID)) << "no notice timer for a refused snapshot";

  // Now the snapshot is good and the connection refuses to enter. The frame has to close in this
  // case as well.
  conn.enterOk = FALSE;
  snap = lobby::MakeSnapshot(opts);
  EXPECT_TRUE(frame.Deliver(COPYDATA_TABLE_SNAPSHOT, snap.data(), snap.size()));
  EXPECT_EQ(frame.Drain(), std::vector<UINT>{WM_CLOSE});
}

TEST_F(Link, NoticePeriodIsClamped) {
  EXPECT_EQ(NoticePeriodMs(0), 0u);
  EXPECT_EQ(NoticePeriodMs(-5), 0u);
  EXPECT_EQ(NoticePeriodMs(30), 30000u);
  // Two thousand million seconds would overflow 32 bits once multiplied by 1000; the result stops
  // at 86400000 ms, which is 24 hours.
  EXPECT_EQ(NoticePeriodMs(2000000000), 86400000u);
}

TEST_F(Link, MalformedPayloadsAreRefusedAndChangeNothing) {
  TestLinkFrame frame(&app);
  std::vector<BYTE> snap = lobby::MakeSnapshot(opts);
  ASSERT_TRUE(app.LoadTableSnapshot(snap.data(), snap.size()));
  GamePlayerRecord looker = lobby::MakePlayer(77, 0, 1);
  std::vector<BYTE> sent = EncryptLobbyPayload(&looker, sizeof looker);
  // The sizes fail in different ways: 330 and 335 are no whole blocks, 304 is whole but too short
  // for a 320-byte record, and 336 holds a player record but no snapshot. The blocks go straight
  // to the handler, since `Deliver` would always give a matching size.
  struct Case {
    ULONG_PTR kind;
    DWORD bytes;
  } cases[] = {{COPYDATA_LOOKON_ENTER, 0},   {COPYDATA_LOOKON_ENTER, 304}, {COPYDATA_LOOKON_ENTER, 330},
               {COPYDATA_SHOW_PLAYER, 16},   {COPYDATA_PLAYER_EXIT, 0},    {COPYDATA_PLAYER_EXIT, 8},
               {COPYDATA_TABLE_SNAPSHOT, 336}, {COPYDATA_LOOKON_ENTER, 335}};
  for (const auto& c : cases) {
    COPYDATASTRUCT cds{c.kind, c.bytes, sent.data()};
    EXPECT_FALSE(frame.HandleCopyData(&cds)) << c.kind << " " << c.bytes;
  }
  COPYDATASTRUCT nullData{COPYDATA_LOOKON_ENTER, 336, nullptr};
  EXPECT_FALSE(frame.HandleCopyData(&nullData));
  EXPECT_TRUE(frame.calls.empty());
  EXPECT_TRUE(frame.Drain().empty());
  EXPECT_EQ(app.FindUser(77), nullptr);
  EXPECT_TRUE(conn.calls.empty());
}

TEST_F(Link, UnknownKindsAreLeftToTheDefaultProcedure) {
  TestLinkFrame frame(&app);
  GamePlayerRecord r = lobby::MakePlayer(77, 0, 1);
  // The payload is a properly encrypted record, so only the kind can be the reason for FALSE.
  for (ULONG_PTR kind : {0, 2, 3, 5, 8}) EXPECT_FALSE(frame.Deliver(kind, &r, sizeof r)) << kind;
  EXPECT_TRUE(frame.calls.empty());
}

TEST_F(Link, LookersOnFillTheFirstFreeSlotUntilAllAreTaken) {
  TestLinkFrame frame(&app);
  // A non-zero user ID takes slot 0, so the newcomer has to land in slot 1.
  app.Lookers()[0].nUserID = 500;
  GamePlayerRecord r = lobby::MakePlayer(77, 3, 1);
  EXPECT_TRUE(frame.Deliver(COPYDATA_LOOKON_ENTER, &r, sizeof r));
  EXPECT_EQ(app.Lookers()[1].nUserID, 77);
  EXPECT_TRUE(app.IsLookOnUser(77));
  EXPECT_EQ(app.GetUserChairNo(77), 3);
  EXPECT_EQ(frame.calls, std::vector<std::string>{"watcher 77"});
  for (int i = 0; i < MAX_LOOKON_RECORDS; ++i) app.Lookers()[i].nUserID = 600 + i;
  frame.calls.clear();
  r.nUserID = 78;
  // With every slot taken the message still counts as handled, but no record is stored and the
  // frame is not told of a watcher.
  EXPECT_TRUE(frame.Deliver(COPYDATA_LOOKON_ENTER, &r, sizeof r));
  EXPECT_EQ(app.FindUser(78), nullptr);
  EXPECT_TRUE(frame.calls.empty()) << "dropped without a word";
}

TEST_F(Link, PlayerExitOfTheOwnTableEndsTheGame) {
  TestLinkFrame frame(&app);
  // The hall and the table must both match the command line's, 1234 and 2, and the frame must want
  // closing. The user leaving is 1000 and not the own 55, and the leave is sent in his name.
  struct Case {
    const char* name;
    BOOL closeOnExit;
    int hall, table;
    std::vector<std::string> frameCalls, connCalls;
  } cases[] = {
      {"own table", TRUE, 1234, 2, {"reset", "exit 1000"}, {"LeaveGame 1000 0"}},
      {"other table", TRUE, 1234, 3, {}, {}},
      {"other lobby", TRUE, 999, 2, {}, {}},
      {"flag clear", FALSE, 1234, 2, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    frame.calls.clear();
    conn.calls.clear();
    frame.closeOnExit = c.closeOnExit;
    LobbyPlayerExit exit{c.hall, 1000, c.table, 0};
    EXPECT_TRUE(frame.Deliver(COPYDATA_PLAYER_EXIT, &exit, sizeof exit));
    EXPECT_EQ(frame.calls, c.frameCalls);
    EXPECT_EQ(conn.calls, c.connCalls);
  }
}

// The flag comes from the command line, so this needs an application started after `opts.lookOn`
// is set; the fixture's own was started without it. The frame is still reset and told of the exit.
TEST_F(Link, ALookerOnDoesNotSendTheLeave) {
  opts.lookOn = 1;
  TestApp looker;
  looker.conn = &conn;
  Start(looker);
  TestLinkFrame frame(&looker);
  LobbyPlayerExit exit{1234, 1000, 2, 0};
  EXPECT_TRUE(frame.Deliver(COPYDATA_PLAYER_EXIT, &exit, sizeof exit));
  EXPECT_EQ(frame.calls, (std::vector<std::string>{"reset", "exit 1000"}));
  EXPECT_TRUE(conn.calls.empty());
}

TEST_F(Link, ShowPlayerReachesTheFrameWhileTheBufferLives) {
  TestLinkFrame frame(&app);
  GamePlayerRecord r = lobby::MakePlayer(88, 2, 0);
  EXPECT_TRUE(frame.Deliver(COPYDATA_SHOW_PLAYER, &r, sizeof r));
  // The queue is not drained first, so the message must have been sent during `Deliver`. A posted
  // one would arrive after the payload was freed.
  EXPECT_EQ(TestLinkFrame::Posted(), std::vector<UINT>{WM_SHOW_PLAYER});
  EXPECT_EQ(TestLinkFrame::Shown().nUserID, 88);
  EXPECT_STREQ(TestLinkFrame::Shown().szUserName, "player88");
}

}  // namespace
}  // namespace client_test
