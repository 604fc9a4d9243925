// The GDI table's clock hand, kong and pass commands and the local discard.
#include <gtest/gtest.h>

#include <cstring>

#include "client/connection/game_connection.h"
#include "platform/kernel/clock.h"
#include "platform/skin/skin.h"
#include "platform/skin/testing.h"
#include "platform/user/msgbox.h"
#include "platform/user/user.h"
#include "tests/client/app/app_doubles.h"
#include "tests/table/v1_doubles.h"

namespace {

using table_v1_test::Stand;
using table_v1_test::V1Table;

// Runs the table's clock hand, the kong, pass and start commands, the local discard, the deal, the
// dice and the pane timers against a manual clock. The doubles build on each other, from this one
// to those for start, deal, dice and timers, and share one call list. Here the pending operation
// and the clock seconds are stored as well as recorded, so a command sees what an earlier step
// set. Waits advance the manual clock, so time stamps in the recorded calls and the elapsed total
// show where the code blocks. Server answers come from requestOk and reply4to7.
class MovesTable : public V1Table {
 public:
  HWND kongButton = nullptr;
  int seconds = 10;
  BOOL requestOk = TRUE;
  int reply4to7[4] = {};

  HWND V1KongButton() override { return kongButton; }
  void SetClockDirection(int d) override { Rec("Point", d); }
  void DrawTurnClock() override { Rec("DrawClock " + std::to_string(platform::clock::NowMs())); }
  void SetPendingOperation(int op) override { pending = op, Rec("Pending", op); }
  int GetClockSeconds() override { return seconds; }
  void SetClockSeconds(int s) override { seconds = s, Rec("Seconds", s); }
  void DecClockSeconds() override { --seconds; }
  void OnClockExpired() override { Rec("Expired"); }
  CString ClaimSoundName(int code) override { return CString(std::to_string(code).c_str()); }
  void PlayNamedSound(int seat, const char* name) override { Rec("Voice " + std::to_string(seat) + " " + name); }
  void PlayTileSound(int seat, int tile) override { Rec("TileSound " + std::to_string(seat), tile); }
  int DimAllButKongCandidates() override { return Rec("MarkKongs"), 1; }
  void ClearSelectionMarks() override { Rec("ClearMarks"); }
  void HideOperateBar(int show) override { Rec("HideBar", show); }
  BOOL RequestKongCall(int* reply) override {
    Rec("RequestKongCall");
    for (int c = 0; c < 4; ++c) reply[4 + c] = reply4to7[c];
    return requestOk;
  }
  BOOL RequestPass() override { return Rec("RequestPass"), requestOk; }
  BOOL RequestDiscard(int tile) override { return Rec("RequestDiscard", tile), requestOk; }
  int DoExposedKong() override { return Rec("DoExposedKong"), 1; }
  void RemoveHandTile(int seat, int tile) override { Rec("Remove " + std::to_string(seat), tile); }
  void DrawShownTile(int seat) override { Rec("DrawShown", seat); }
};

// Puts the manual clock at 1000 before each test and returns to the real clock afterwards, so no
// later test inherits it.
class V1Moves : public ::testing::Test {
 protected:
  void SetUp() override { platform::clock::SetManual(1000); }
  void TearDown() override {
    if (button_) ::DestroyWindow(button_);
    platform::clock::SetReal();
  }
  // Only the latest handle is kept for TearDown to destroy, so a test creates one button. The
  // window starts hidden.
  HWND Button(const char* caption) {
    button_ = ::CreateWindowExA(0, "Button", caption, WS_POPUP, 0, 0, 40, 20, nullptr, nullptr, nullptr, nullptr);
    return button_;
  }
  static std::string Caption(HWND h) {
    char text[16] = {};
    ::GetWindowTextA(h, text, sizeof text);
    return text;
  }
  HWND button_ = nullptr;
};

TEST_F(V1Moves, ClockHandTurnsStepByStepAndBlocks100MsAStep) {
  // The hand has eight positions, with the seats on the even ones. Two positions apart it takes
  // the short way, so 6 to 0 passes 7; across the table it counts down, so 2 to 6 passes 1, 0 and
  // 7. Equal positions or an odd distance move nothing.
  struct Case { int from, to; std::vector<int> shown; } cases[] = {
      {6, 2, {5, 4, 3, 2}}, {2, 6, {1, 0, 7, 6}}, {6, 0, {7, 0}}, {0, 6, {7, 6}},
      {0, 2, {1, 2}},       {4, 2, {3, 2}},       {4, 4, {}},     {6, 3, {}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + "->" + std::to_string(c.to));
    MovesTable t;
    t.pointTo = c.from;
    const uint64_t start = platform::clock::NowMs();
    t.QX_MoveClockHand(c.from, c.to);
    std::vector<std::string> want;
    for (size_t i = 0; i < c.shown.size(); ++i) {
      want.push_back("Point " + std::to_string(c.shown[i]));
      // A step is drawn before its wait, so the first drawing carries the start time and the last
      // step is still followed by 100 ms.
      want.push_back("DrawClock " + std::to_string(start + 100 * i));
    }
    EXPECT_EQ(t.calls, want);
    EXPECT_EQ(platform::clock::NowMs() - start, 100 * c.shown.size());
  }
}

TEST_F(V1Moves, KongButtonCaptionTogglesTheChoiceOnTheOwnTurn) {
  MovesTable t;
  t.kongButton = Button("杠");
  t.Hand(3)[0].bUsed = 1;
  t.OnCmdKong();
  EXPECT_EQ(Caption(button_), "消");
  // The caption is the state of the toggle: this first click opens the choice as pending operation
  // 2, and the next one, finding the changed caption, takes it back.
  EXPECT_EQ(t.calls, (std::vector<std::string>{"Voice 3 2", "MarkKongs", "LayoutSeat 3", "Pending 2"}));
  t.calls.clear();
  t.OnCmdKong();
  EXPECT_EQ(Caption(button_), "杠");
  EXPECT_EQ(t.calls, (std::vector<std::string>{"ClearMarks", "LayoutSeat 3", "Pending 0"}));
  t.calls.clear();
  ::SetWindowTextA(button_, "Kong");  // any other caption: nothing
  t.OnCmdKong();
  EXPECT_TRUE(t.calls.empty());
}

TEST_F(V1Moves, KongOnADiscardWaitsWhileAChairMayWin) {
  // Bit 8 in a chair's reply means that chair may win: 0x06 lacks it, 0x08 and 0x0C (8 + 4) have
  // it. A contested claim waits in the same way without that bit.
  struct Case {
    const char* what;
    BOOL ok;
    int flags2, seconds;
    std::vector<std::string> tail;
  } cases[] = {
      {"nobody may win", TRUE, 0x06, 5, {"DoExposedKong"}},
      {"a chair may win: one second less", TRUE, 0x08, 5, {"Pending 2"}},
      {"the last second: the clock expires", TRUE, 0x0C, 1, {"Pending 2", "Seconds 0", "Expired"}},
      {"the request fails", FALSE, 0, 5, {}},
      {"a contested claim", TRUE, 0, 5, {"Pending 2"}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    MovesTable t;
    t.pointTo = 2;
    t.requestOk = c.ok;
    t.reply4to7[2] = c.flags2;
    t.seconds = c.seconds;
    // The contested case is picked by its text, so the text in the table and the one here must
    // change together.
    t.GetClaimOption(CLAIM_REC_KONG)->nContested = std::strcmp(c.what, "a contested claim") == 0;
    t.OnCmdKong();
    std::vector<std::string> want = {"Voice 3 4", "HideBar 0", "RequestKongCall"};
    want.insert(want.end(), c.tail.begin(), c.tail.end());
    EXPECT_EQ(t.calls, want);
    // DecClockSeconds is not recorded, so the lost second shows only in the stored value.
    if (c.flags2 & 8 || t.GetClaimOption(CLAIM_REC_KONG)->nContested) {
      EXPECT_EQ(t.seconds, c.seconds - 1);
    }
  }
}

TEST_F(V1Moves, PassOnTheOwnTurnExpiresTheClockElseAsksTheServer) {
  MovesTable t;
  t.OnCmdPass();
  EXPECT_EQ(t.calls, (std::vector<std::string>{"HideBar 0", "Pending 0", "Seconds 0", "Expired"}));
  t.calls.clear();
  t.pointTo = 0;
  t.OnCmdPass();
  // The clock is left alone on another seat's turn; only the request goes out.
  EXPECT_EQ(t.calls, (std::vector<std::string>{"HideBar 0", "RequestPass"}));
}

// The double records a click's discard; the table's own body is under test here.
TEST_F(V1Moves, DiscardShownOnlyWhenTheServerTookIt) {
  MovesTable t;
  Stand(t.Hand(3)[2], 20, 0);
  t.requestOk = FALSE;
  // The qualified name skips the virtual call and so the recording override in V1Table.
  EXPECT_EQ(t.MahjongTableBase::DoDiscard(2), 0);
  EXPECT_EQ(t.calls, std::vector<std::string>{"RequestDiscard 20"});
  EXPECT_EQ(t.Places().shown[3].bUsed, 0);
  // Both ends are refused: -1, and kHandPlaces, the first index past the hand.
  EXPECT_EQ(t.MahjongTableBase::DoDiscard(-1), 0);
  EXPECT_EQ(t.MahjongTableBase::DoDiscard(kHandPlaces), 0);

  t.calls.clear();
  t.requestOk = TRUE;
  t.Clock().bCountdownSound = 1;
  EXPECT_EQ(t.MahjongTableBase::DoDiscard(2), 1);
  EXPECT_EQ(t.IsCountdownSoundOn(), 0) << "no last seconds' beeps in the others' claim window";
  const TileRecord& shown = t.Places().shown[3];
  EXPECT_EQ(shown.bUsed, 1);
  EXPECT_EQ(shown.nFace, 20);
  EXPECT_EQ(shown.nShow, SHOW_FACE);
  // Nothing changes before the request succeeds. The tile then leaves the hand before it is drawn
  // as shown, and the hand of the clock turns last, from 6 to 4 in two steps of 100 ms.
  const std::vector<std::string> want = {
      "RequestDiscard 20", "Remove 3 20", "Wave 29103/0", "TileSound 3 20", "DrawShown 3", "LayoutSeat 3",
      "HideBar 0",         "Pending 0",   "Seconds 0",    "Point 5",        "DrawClock 1000", "Point 4",
      "DrawClock 1100"};
  EXPECT_EQ(t.calls, want);
}

}  // namespace

namespace {

class StartConnection : public CGameConnection {
 public:
  BOOL ok = TRUE;
  int sent = 0;
  // The error text is written only on failure, and only if the caller passed a string to receive
  // it.
  BOOL SendStart(CString* err) override {
    ++sent;
    if (!ok && err) *err = "开始失败";
    return ok;
  }
};

class StartTable : public MovesTable {
 public:
  HWND startButton = nullptr;
  HWND V1StartButton() override { return startButton; }
};

class V1Start : public V1Moves {
 protected:
  // The skin's call list outlives a test, so it is cleared here. The message box hook answers IDOK
  // at once, which keeps a failed start from blocking, and keeps the text and type for the test.
  void SetUp() override {
    V1Moves::SetUp();
    app_.conn = &connection_;
    platform::testing::ClearSkinCalls();
    platform::testing::SetMessageBoxHook([this](const platform::testing::MessageBoxCall& call) {
      boxes_.push_back(call.text + "/" + std::to_string(call.type));
      return IDOK;
    });
    table_.startButton = Button("开始");
    ::ShowWindow(table_.startButton, SW_SHOW);
  }
  void TearDown() override {
    // The hook captures this fixture, so it must be gone before the fixture is destroyed.
    platform::testing::SetMessageBoxHook(nullptr);
    V1Moves::TearDown();
  }
  // Collects the windows passed to the skin call recorded as 39, in call order, so comparing with
  // one handle also proves a single call.
  std::vector<HWND> Unhooked() {
    std::vector<HWND> windows;
    for (const auto& c : platform::testing::SkinCalls())
      if (c.name == "39") windows.push_back(c.hwnd);
    return windows;
  }
  client_test::TestApp app_;
  StartConnection connection_;
  StartTable table_;
  std::vector<std::string> boxes_;
};

TEST_F(V1Start, StartButtonIsLetGoByTheSkinAndHiddenOnSuccess) {
  table_.OnCmdStart();
  EXPECT_EQ(connection_.sent, 1);
  EXPECT_EQ(table_.calls, std::vector<std::string>{"Wave 29010/5"});
  EXPECT_EQ(Unhooked(), std::vector<HWND>{table_.startButton});
  EXPECT_FALSE(::IsWindowVisible(table_.startButton));
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(V1Start, AFailedStartShowsTheErrorAndKeepsTheButton) {
  connection_.ok = FALSE;
  table_.OnCmdStart();
  EXPECT_EQ(boxes_, std::vector<std::string>{"开始失败/" + std::to_string(MB_ICONINFORMATION)});
  // The start sound is missing too: it is played only once the server has accepted.
  EXPECT_TRUE(table_.calls.empty());
  EXPECT_TRUE(Unhooked().empty());
  EXPECT_TRUE(::IsWindowVisible(table_.startButton));
}

TEST_F(V1Start, ADisabledStartButtonSendsNothing) {
  ::EnableWindow(table_.startButton, FALSE);
  table_.OnCmdStart();
  EXPECT_EQ(connection_.sent, 0);
  EXPECT_TRUE(::IsWindowVisible(table_.startButton));
}

}  // namespace

namespace {

// Chairs equal views here, and the previous seat in turn order is the next higher number, so a
// deal from 3 goes on to 0, 1 and 2. Sounds and layouts are stamped with the milliseconds since
// the clock's start at 1000.
class DealTable : public MovesTable {
 public:
  CMJAppGameInfo info;
  int flowersAt = -1;
  CMJAppGameInfo* GetGameInfo() override { return &info; }
  int ChairToSeat(int chair) override { return chair; }
  int GetPrevTurnSeat(int seat) override { return (seat + 1) % 4; }
  void RebuildWall() override { Rec("RebuildWall"); }
  void DrawWall() override { Rec("DrawWall"); }
  void DrawFlowers(int seat) override { Rec("DrawFlowers", seat); }
  int CountFlowers(int seat) override { return seat == flowersAt ? 2 : 0; }
  void PlayWaveResource(UINT id, UINT flags) override {
    Rec("Wave " + std::to_string(id) + "/" + std::to_string(flags) + " at " +
        std::to_string(platform::clock::NowMs() - 1000));
  }
  void LayoutSeat(int seat) override { Rec("LayoutSeat " + std::to_string(seat) + " at " +
                                           std::to_string(platform::clock::NowMs() - 1000)); }
};

class V1Deal : public V1Moves {
 protected:
  client_test::TestApp app_;
};

// The banker (chair 3 at view 3) first, then against the turn order.
TEST_F(V1Deal, SilentDealWaitsHalfASecondASeatThenShowsTheFlowers) {
  app_.silent = TRUE;
  DealTable t;
  // Option slot 11 names the banker's chair.
  t.info.GetOptionRecord()[11] = 3;
  t.flowersAt = 1;
  t.DealHands();
  // The four half seconds end at 2000, then each seat's flowers take 300 ms. Seat 1 is third, so
  // its sound comes at 2000 + 2 * 300 = 2600; the other seats have no flowers and stay silent.
  const std::vector<std::string> want = {
      "RebuildWall",       "DrawWall",          "LayoutSeat 3 at 0", "LayoutSeat 0 at 500", "LayoutSeat 1 at 1000",
      "LayoutSeat 2 at 1500", "DrawFlowers 3",  "DrawFlowers 0",     "DrawFlowers 1",       "Wave 29103/0 at 2600",
      "DrawFlowers 2"};
  EXPECT_EQ(t.calls, want);
  EXPECT_EQ(platform::clock::NowMs() - 1000, 4 * 500 + 4 * 300u);
  // The banker stands with a drawn tile; the others from record 1.
  EXPECT_EQ(t.Hand(3)[0].bUsed, 1);
  EXPECT_EQ(t.Hand(0)[0].bUsed, 0);
  // Records 1 to 13 make up the dealt hand, so 13 is the last one standing and 14 is free.
  for (int seat = 0; seat < 4; ++seat) {
    EXPECT_EQ(t.Hand(seat)[13].bStand, 1) << seat;
    EXPECT_EQ(t.Hand(seat)[14].bUsed, 0) << seat;
  }
}

TEST_F(V1Deal, WithSoundEachSeatWaitsForItsDealSound) {
  app_.silent = FALSE;
  DealTable t;
  t.info.GetOptionRecord()[11] = 1;
  t.SetSeatCount(3);
  t.DealHands();
  // The recorded sound takes no manual time, so the layouts are all stamped 0 and only the three
  // flower pauses of 300 ms remain. With three seats the deal stops before view 0.
  const std::vector<std::string> want = {
      "RebuildWall", "DrawWall", "LayoutSeat 1 at 0", "Wave 29102/0 at 0", "LayoutSeat 2 at 0", "Wave 29102/0 at 0",
      "LayoutSeat 3 at 0", "Wave 29102/0 at 0", "DrawFlowers 1", "DrawFlowers 2", "DrawFlowers 3"};
  EXPECT_EQ(t.calls, want);
  EXPECT_EQ(platform::clock::NowMs() - 1000, 3 * 300u);
}

}  // namespace

namespace {

class DiceTable : public DealTable {
 public:
  void DiceRollStep(int a, int b) override {
    Rec("Roll " + std::to_string(a) + "," + std::to_string(b) + " at " +
        std::to_string(platform::clock::NowMs() - 1000));
  }
};

TEST_F(V1Moves, DiceRollBlocksForOneOrTwoThrows) {
  // A second throw needs both of its dice, so 2 and 0 still make one throw. It starts 1000 ms
  // after the first, and the last throw is followed by 600 ms: 1000 + 600 = 1600.
  struct Case { int dice[4]; std::vector<std::string> calls; uint64_t ms; } cases[] = {
      {{3, 5, 0, 0}, {"Roll 3,5 at 0"}, 600},
      {{3, 5, 2, 0}, {"Roll 3,5 at 0"}, 600},
      {{3, 5, 2, 6}, {"Roll 3,5 at 0", "Roll 2,6 at 1000"}, 1600},
  };
  for (auto& c : cases) {
    DiceTable t;
    for (int i = 0; i < 4; ++i) t.info.GetOptionRecord()[23 + i] = c.dice[i];
    // SetUp runs once for all the cases, so the clock is put back before each roll.
    platform::clock::SetNow(1000);
    t.RollDice();
    EXPECT_EQ(t.calls, c.calls);
    EXPECT_EQ(platform::clock::NowMs() - 1000, c.ms);
  }
}

}  // namespace

namespace {

class TimerTable : public DealTable {
 public:
  void ClearNewMarks() override { Rec("ClearNewMarks"); }
  void GetIndicatorZoomRect(RECT* out) override { Rec("ZoomRect"), *out = RECT{1, 2, 43, 62}; }
  void V1OnTimerHook(UINT_PTR id) override { Rec("Hook", static_cast<long long>(id)); }
};

TEST_F(V1Moves, PaneTimersEndTheNewMarkAndTheIndicatorsFlash) {
  TimerTable t;
  t.info.GetOptionRecord()[33] = 40;  // the indicator's wall place
  t.Places().wall[40].bFlash = 1;
  t.OnTimer(3);
  EXPECT_EQ(t.Places().wall[40].bFlash, 0);
  t.OnTimer(4);
  t.OnTimer(1984);
  t.OnTimer(2008);
  t.OnTimer(2009);
  // Timer 3 asks for the indicator's rectangle, timer 4 clears the new marks and then lays out the
  // local seat, 1984 and 2008 are passed to the hook, and 2009 leaves no call.
  EXPECT_EQ(t.calls, (std::vector<std::string>{"ZoomRect", "ClearNewMarks", "LayoutSeat 3 at 0", "Hook 1984",
                                               "Hook 2008"}));
  t.info.GetOptionRecord()[33] = 400;  // outside the wall: nothing written
  t.OnTimer(3);
}

}  // namespace
