// The GDI table's claim commands, local moves and clock expiry: a contested
// or held claim waits on the clock and is asked again after a pause, a kong
// that may be robbed waits out the claim window; all waits on the manual clock.
#include <gtest/gtest.h>

#include <climits>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "client/frame/game_frame.h"
#include "client/panes/gdi_table_view.h"
#include "client/protocol/game_protocol.h"
#include "client/ui/game_views.h"
#include "client/seats/game_info.h"
#include "platform/kernel/clock.h"
#include "platform/user/user.h"
#include "tests/client/app/app_doubles.h"
#include "tests/table/v1_doubles.h"

namespace {

using table_v1_test::Stand;
using table_v1_test::V1Table;

// The id ClaimApp reports for the pane's clock. OnTimer is driven with it to tick the clock, and
// with 10002 to show that another timer leaves a held claim alone.
constexpr UINT kClockTimer = 10001;
// Two different lengths, so that a test can tell which one was loaded into the clock: 15 for a
// turn that ends in a discard, 8 for a claim or a choice.
constexpr int kDiscardTime = 15, kClaimTime = 8;

// The local player sits on chair 0, which makes chair 1 view 0, chair 2 view 1, chair 3 view 2 and
// the player's own seat view 3. Seat 3 in the recorded calls is therefore the local hand.
class ClaimApp : public client_test::TestApp {
 public:
  // A test sets this to 0 to stand for a pane whose clock is not running.
  UINT clockTimer = kClockTimer;
  int networkErrors = 0;
  ClaimApp() { m_nChairNo = 0; }
  UINT GetTableTimerID() override { return clockTimer; }
  void OnNetworkError() override { ++networkErrors; }
  void SetLookOn(BOOL on) { m_bLookOn = on; }
};

// Requests answer from scripts and stamp the manual clock's ms since the start.
class ClaimTable : public V1Table {
 public:
  CMJAppGameInfo info;
  std::deque<int> pengReplies;
  BOOL chiOk = TRUE, kongOk = TRUE, callOk = TRUE, addedOk = TRUE, drawOk = TRUE;
  // What the scripted DoChi answers. With 0 the clock expiry gives the chow up and draws a tile
  // instead.
  int chiResult = 1;
  // RequestAddedKongCall copies these into reply[4] to reply[7], one for each seat; a value other
  // than 0 means that seat may rob the kong.
  int mayWin[4] = {};
  // Pairs of a tile and its wall place, handed out through reply[1] and reply[2]. The tiles 60 and
  // 44 differ, so a test can tell a kong's replacement from an ordinary draw.
  int replacement = 60, replacementPlace = 70, drawnTile = 44, drawnPlace = 71;

  ClaimTable() {
    info.GetOptionRecord()[18] = kDiscardTime;
    info.GetOptionRecord()[39] = kClaimTime;
    SetSeatCount(4);
    // The hand's direction is twice the view, so 6 is the local seat (view 3), 2 is view 1 and 4
    // is view 2. Tables start on the local seat's turn.
    Clock().nPointTo = 6;
    // Every wall place starts occupied, so a place found at 0 after a move shows that the move
    // took its tile from there.
    for (auto& place : Places().wall) place.bUsed = 1;
  }
  // Time is counted from the fixture's start at 1000 ms: a clock at 1500 gives " at 500". A test
  // that runs several cases has to set the clock back to 1000 for a case whose stamps should start
  // at 0.
  std::string At() const { return " at " + std::to_string(platform::clock::NowMs() - 1000); }

  CMJAppGameInfo* GetGameInfo() override { return &info; }
  // The clock record is the table's own here.
  int QX_GetPointTo() override { return MahjongTableBase::QX_GetPointTo(); }
  int GetPendingOperation() override { return MahjongTableBase::GetPendingOperation(); }
  // The move is recorded and the new direction set in the same call, so the steps that follow
  // already find the clock at its goal.
  void QX_MoveClockHand(int from, int to) override {
    Rec("Clock " + std::to_string(from) + ">" + std::to_string(to));
    SetClockDirection(to);
  }
  void DrawTurnClock() override {}
  void PlayNamedSound(int seat, const char* name) override { Rec("Voice " + std::to_string(seat) + " " + name); }
  void HideOperateBar(int show) override { Rec("HideBar", show); }
  void ShowOperateButton(int button, int show) override {
    Rec("Button " + std::to_string(button) + "/" + std::to_string(show));
  }
  int DimAllButChowCandidates() override { return Rec("MarkChows"), 1; }
  int DimAllButFlowers() override { return 0; }
  void ClearSelectionMarks() override { Rec("ClearMarks"); }
  void DrawShownTile(int seat) override { Rec("DrawShown " + std::to_string(seat) + At()); }
  // The stamp makes the pause before a replacement tile visible: a kong's wall is redrawn "at
  // 200", a plain draw's "at 0".
  void DrawWall() override { Rec("DrawWall" + At()); }
  void OfferOwnKong() override { Rec("OfferOwnKong"); }
  void OfferSelfDrawnWin(int flags) override { Rec("OfferWin", flags); }
  void OnCmdKong() override { Rec("OnCmdKong"); }
  // The comma operator records the call first and then yields the scripted answer; the other
  // one-line doubles here that return a value use the same form.
  int DoChi() override { return Rec("DoChi"), chiResult; }
  void PlacePeng(int seat, const void*) override { Rec("PlacePeng", seat); }
  void PlaceExposedKong(int seat, const void*) override { Rec("PlaceExposedKong", seat); }
  void PlaceAddedKong(int seat, const void*) override { Rec("PlaceAddedKong", seat); }

  BOOL RequestPengCall() override { return Rec("RequestPengCall"), 1; }
  BOOL RequestChiCall() override { return Rec("RequestChiCall"), 1; }
  // Answers are taken from the front of the script, one per request, so {MJ_RESULT_WAIT,
  // MJ_RESULT_OK} holds the first request and grants the second. An empty script answers 0, which
  // the table takes as a refusal.
  int RequestPeng(int* body) override {
    Rec("RequestPeng" + At());
    body[5] = 33;
    if (pengReplies.empty()) return 0;
    const int reply = pengReplies.front();
    pengReplies.pop_front();
    return reply;
  }
  // The replacement is written even when the answer is FALSE, so a table that looked at the reply
  // instead of the result would show it by drawing the tile.
  BOOL RequestExposedKong(int* /*body*/, int* reply) override {
    Rec("RequestExposedKong" + At());
    reply[1] = replacement, reply[2] = replacementPlace;
    return kongOk;
  }
  // This is the announcement that comes before RequestAddedKong. Its reply tells who may win on
  // the tile, and from that the table decides whether to wait between the two requests.
  BOOL RequestAddedKongCall(const int* /*tiles*/, int* reply) override {
    Rec("RequestAddedKongCall" + At());
    for (int c = 0; c < 4; ++c) reply[4 + c] = mayWin[c];
    return callOk;
  }
  BOOL RequestAddedKong(const int* /*tiles*/, int* /*body*/, int* reply) override {
    Rec("RequestAddedKong" + At());
    reply[1] = replacement, reply[2] = replacementPlace;
    return addedOk;
  }
  // Tile and result are scripted apart, so the odd pairs can be played too: a refusal that names a
  // tile, or an acceptance with tile -1.
  BOOL RequestDraw(int* reply) override {
    Rec("RequestDraw");
    reply[1] = drawnTile, reply[2] = drawnPlace;
    return drawOk;
  }
};

// Runs each test on a manual clock, so a pause inside a move just advances the time that At()
// reads. The real clock is put back afterwards because the clock is shared by the whole process.
class V1Claims : public ::testing::Test {
 protected:
  void SetUp() override { platform::clock::SetManual(1000); }
  void TearDown() override { platform::clock::SetReal(); }
  // One app serves all the cases of a test, so a loop that changes its look-on state, timer or
  // error count must set them again for each case.
  ClaimApp app_;
};

// The voice, the hidden bar and the call to the server come first in each case. Uncontested, the
// request follows at once; contested, the claim stays pending and costs one second. If that second
// was the last, the expiry runs inside the same command and makes the request after its 500 ms
// pause.
TEST_F(V1Claims, PengCommandClaimsAtOnceOrWaitsWhileContested) {
  struct Case {
    const char* what;
    int contested, seconds;
    // The calls expected after the three common ones. An empty tail means that the claim is still
    // waiting, and the checks below derive their values from that.
    std::vector<std::string> tail;
  } cases[] = {
      {"uncontested: the peng is made", 0, 5,
       {"RequestPeng at 0", "Clock 6>6", "PlacePeng 3", "LayoutSeat 3", "DrawShown 1 at 0", "OfferOwnKong"}},
      {"contested: one second less", 1, 5, {}},
      {"contested on the last second: the expiry asks after 500 ms", 1, 1,
       {"HideBar 0", "RequestPeng at 500", "Clock 6>6", "PlacePeng 3", "LayoutSeat 3", "DrawShown 1 at 500",
        "OfferOwnKong"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The expiry in the last case moves the clock by 500 ms, so the start is set again for each
    // case.
    platform::clock::SetNow(1000);
    ClaimTable t;
    t.pengReplies = {MJ_RESULT_OK};
    t.GetClaimOption(CLAIM_REC_PENG)->nChair = 2;  // view 1
    t.GetClaimOption(CLAIM_REC_PENG)->nContested = c.contested;
    t.SetClockSeconds(c.seconds);
    // The claimed discard lies before view 1. A made peng must take it from the centre, while a
    // waiting one must leave it there.
    t.Places().shown[1].bUsed = 1;
    t.OnCmdPeng();
    std::vector<std::string> want = {"Voice 3 peng0", "HideBar 0", "RequestPengCall"};
    want.insert(want.end(), c.tail.begin(), c.tail.end());
    EXPECT_EQ(t.calls, want);
    const bool made = !c.tail.empty();
    EXPECT_EQ(t.GetPendingOperation(), made ? OP_NONE : OP_PENG);
    // A made peng starts the player's own discard time of 15; the waiting one goes from 5 seconds
    // to 4.
    EXPECT_EQ(t.GetClockSeconds(), made ? kDiscardTime : c.seconds - 1);
    EXPECT_EQ(t.Places().shown[1].bUsed, made ? 0 : 1);
  }

  // A looker-on's press does nothing at all: even the voice, which is otherwise the first step,
  // must be missing.
  ClaimTable lookerOn;
  app_.SetLookOn(TRUE);
  lookerOn.OnCmdPeng();
  EXPECT_TRUE(lookerOn.calls.empty());
}

// An answer of MJ_RESULT_WAIT keeps the peng pending and cuts the clock to one second. The next
// tick then brings it to 0, and the expiry asks the server again.
TEST_F(V1Claims, APengTheServerHoldsIsAskedAgainAtTheNextTickAfter500Ms) {
  ClaimTable t;
  t.pengReplies = {MJ_RESULT_WAIT, MJ_RESULT_OK};
  t.GetClaimOption(CLAIM_REC_PENG)->nChair = 1;  // view 0
  t.SetClockSeconds(6);
  t.OnCmdPeng();
  // The 6 seconds left become 1, so the retry comes with the next tick and not six ticks later.
  EXPECT_EQ(t.GetClockSeconds(), 1);
  EXPECT_EQ(t.GetPendingOperation(), OP_PENG);
  EXPECT_EQ(t.calls.back(), "RequestPeng at 0");

  // Another timer than the pane's clock leaves the held peng alone.
  t.calls.clear();
  t.OnTimer(kClockTimer + 1);
  EXPECT_TRUE(t.calls.empty());

  // The tick arrives 1000 ms after the start and the expiry pauses 500 ms before it asks, which
  // gives the stamp 1500.
  platform::clock::SetNow(2000);
  t.OnTimer(kClockTimer);
  const std::vector<std::string> want = {"HideBar 0", "RequestPeng at 1500", "Clock 6>6",  "PlacePeng 3",
                                         "LayoutSeat 3", "DrawShown 0 at 1500", "OfferOwnKong"};
  EXPECT_EQ(t.calls, want);
  EXPECT_EQ(t.GetPendingOperation(), OP_NONE);
  EXPECT_EQ(t.GetClockSeconds(), kDiscardTime);
  // A turn won by a peng has the countdown sound off, unlike a turn that begins with a draw, where
  // the expiry test expects 1.
  EXPECT_EQ(t.Clock().bCountdownSound, 0);
}

// The command does not claim yet: it announces the chi, marks the possible chows and gives the
// player a fresh claim time to choose in. The time already used is kept in nChowTime.
TEST_F(V1Claims, ChiCommandOpensTheChoiceAndRestartsTheClaimTime) {
  ClaimTable t;
  t.SetClockSeconds(5);
  // Direction 2 is view 1, so it is not the local player's turn to choose and the press must be
  // ignored.
  t.Clock().nPointTo = 2;
  t.OnCmdChi();
  EXPECT_TRUE(t.calls.empty()) << "only while the clock points at the local seat";

  t.Clock().nPointTo = 6;
  const std::vector<std::string> want = {"Voice 3 chi0", "Button 3/0",   "Button 5/0",
                                         "RequestChiCall", "MarkChows", "LayoutSeat 3"};
  t.OnCmdChi();
  EXPECT_EQ(t.calls, want);
  EXPECT_EQ(t.GetPendingOperation(), OP_CHI);
  // 8 seconds of claim time with 5 left on the clock means that 3 were used. This must be worked
  // out before the clock is set back to 8.
  EXPECT_EQ(t.GetClaimOption(CLAIM_REC_CHI)->nChowTime, kClaimTime - 5);
  EXPECT_EQ(t.GetClockSeconds(), kClaimTime);

  // No cancel state: a second press opens the choice again.
  t.calls.clear();
  t.SetClockSeconds(6);
  t.OnCmdChi();
  EXPECT_EQ(t.calls, want);
  EXPECT_EQ(t.GetPendingOperation(), OP_CHI);
  EXPECT_EQ(t.GetClaimOption(CLAIM_REC_CHI)->nChowTime, kClaimTime - 6);
}

// The expiry is a chain of choices. A looker-on gets nothing; otherwise the bar is hidden, and a
// stopped pane clock ends it there. A pending claim is then settled, and without one the drawn
// tile is discarded, a drawn flower replaced, or a tile drawn when the left seat's discard is
// still shown. A failed chow goes on to the same draw.
TEST_F(V1Claims, ClockExpiryRetriesHeldClaimsAndPlaysTheOwnTurn) {
  struct Case {
    const char* what;
    // The direction tells the two kinds of pending kong apart: away from the local seat it is a
    // held claim on a discard and is requested again, while at 6 it is an open choice and is just
    // closed.
    int pointTo, pending;
    bool lookerOn, clockRuns, drawn, flower, leftShown, chiFails;
    std::vector<std::string> calls;
  } cases[] = {
      {"a looker-on", 6, OP_NONE, true, true, true, false, false, false, {}},
      {"the pane's clock stopped", 6, OP_NONE, false, false, true, false, false, false, {"HideBar 0"}},
      {"a held peng", 2, OP_PENG, false, true, false, false, false, false, {"HideBar 0", "RequestPeng at 500"}},
      {"a held kong on a discard", 2, OP_KONG, false, true, false, false, false, false,
       {"HideBar 0", "RequestExposedKong at 500"}},
      {"an open kong choice", 6, OP_KONG, false, true, false, false, false, false,
       {"HideBar 0", "ClearMarks", "LayoutSeat 3"}},
      {"a chow chosen in time", 6, OP_CHI, false, true, false, false, false, false, {"HideBar 0", "DoChi"}},
      {"a chow that fails: the player draws", 6, OP_CHI, false, true, false, false, true, true,
       {"HideBar 0", "DoChi", "ClearMarks", "LayoutSeat 3", "RequestDraw", "DrawShown 0 at 0", "Wave 29104/17",
        "DrawWall at 0", "OfferOwnKong", "OfferWin 0", "LayoutSeat 3"}},
      {"a drawn tile is discarded", 6, OP_NONE, false, true, true, false, false, false,
       {"HideBar 0", "ClearMarks", "DoDiscard 0"}},
      {"a drawn flower is replaced", 6, OP_NONE, false, true, true, true, false, false,
       {"HideBar 0", "ClearMarks", "DoReplaceFlower 0"}},
      {"the left seat's discard shown: the player draws", 6, OP_NONE, false, true, false, false, true, false,
       {"HideBar 0", "RequestDraw", "DrawShown 0 at 0", "Wave 29104/17", "DrawWall at 0", "OfferOwnKong",
        "OfferWin 0", "LayoutSeat 3"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    platform::clock::SetNow(1000);
    app_.SetLookOn(c.lookerOn);
    app_.clockTimer = c.clockRuns ? kClockTimer : 0;
    ClaimTable t;
    // Both retries are refused here, so each of those cases ends with its request and no tiles are
    // placed.
    t.pengReplies = {0};
    t.kongOk = FALSE;
    t.chiResult = c.chiFails ? 0 : 1;
    t.Clock().nPointTo = c.pointTo;
    t.SetPendingOperation(c.pending);
    // Record 0 of the local hand is the place of the drawn tile. Face 140 is treated as a flower
    // and 20 as an ordinary tile, which decides between DoReplaceFlower and DoDiscard.
    if (c.drawn) Stand(t.Hand(3)[0], c.flower ? 140 : 20, 0);
    t.Places().shown[0].bUsed = c.leftShown;
    t.OnClockExpired();
    EXPECT_EQ(t.calls, c.calls);
    // The pending operation must be cleared even when the retried peng is refused, or the next
    // expiry would ask for it again. The successful chow is left out because its DoChi is a double
    // that changes no state.
    if (c.pending == OP_PENG || (c.pending == OP_KONG && c.pointTo == 6) || c.leftShown) {
      EXPECT_EQ(t.GetPendingOperation(), OP_NONE);
    }
    // These are the two cases that end in a draw: the player's turn starts with 15 seconds, the
    // countdown sound on and tile 44 in the drawn place.
    if (c.leftShown && (c.chiFails || c.pending == OP_NONE)) {
      EXPECT_EQ(t.GetClockSeconds(), kDiscardTime);
      EXPECT_EQ(t.Clock().bCountdownSound, 1);
      EXPECT_EQ(t.Hand(3)[0].nFace, t.drawnTile);
    }
  }
}

// The drawn tile goes only after a running drag was dropped at the cursor:
// record 1 is carried over record 3, grabbed 5 pixels right of its left edge.
TEST_F(V1Claims, TheExpiryDropsARunningDragAtTheCursorBeforeTheDiscard) {
  ClaimTable t;
  // Records 0 to 3 hold faces 10 to 13 and stand at x = 546, 504, 462 and 420, so a higher record
  // lies further left.
  for (int i = 0; i <= 3; ++i) Stand(t.Hand(3)[i], 10 + i, 546 - 42 * i);
  const int column = 430;  // inside record 3's column, 420..461
  int* drag = t.Drag();
  // The drag record describes a running drag of face 11 from record 1, whose home is x = 504, with
  // the pointer 5 pixels inside the tile. The cursor set below is therefore at 430 + 1 + 5 = 436
  // within the table area.
  drag[0] = 11, drag[2] = 1, drag[3] = 504, drag[5] = 1, drag[7] = 5;
  t.Hand(3)[1].nX = column + 1;  // the pointer keeps the tile one pixel right of the column it tests
  t.Hand(3)[1].bDragged = t.Hand(3)[1].bRaised = 1;
  ::SetCursorPos(table_v1_test::kLocalArea.left + column + 1 + 5, table_v1_test::kLocalArea.top + 30);
  t.OnClockExpired();
  EXPECT_EQ(t.calls, (std::vector<std::string>{"HideBar 0", "LayoutSeat 3", "Wave 29100/17", "ClearMarks",
                                               "DoDiscard 0"}));
  // Face 11 moves from record 1 to record 2 and face 12 closes the gap, while face 13, the tile it
  // was dropped on, stays in record 3.
  EXPECT_EQ(t.Hand(3)[1].nFace, 12);
  EXPECT_EQ(t.Hand(3)[2].nFace, 11) << "in front of the tile it was dropped on";
  EXPECT_EQ(t.Hand(3)[3].nFace, 13);
  // Places belong to the records and not to the faces: record 1 is back at its own x, 546 - 42 =
  // 504, although it now holds another tile.
  EXPECT_EQ(t.Hand(3)[1].nX, 504);
  EXPECT_EQ(t.Hand(3)[1].bDragged, 0);
  EXPECT_EQ(drag[5], 0);
  EXPECT_EQ(drag[6], 1);
}

// The claim window is the claim time counted from the turn's discard time.
TEST_F(V1Claims, AnAddedKongThatMayBeRobbedWaitsOutTheClaimWindow) {
  struct Case {
    const char* what;
    int mayWin, secondsLeft;
    uint64_t waitMs;
    int secondsAfter;
  } cases[] = {
      {"nobody may rob: three more seconds", 0, 14, 0, 17},
      {"one second used: seven left to wait", 8, 14, 7000, 14},
      {"no second used: the whole window is no wait", 8, 15, 0, 15},
      {"the window is over", 8, 6, 0, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    platform::clock::SetNow(1000);
    ClaimTable t;
    // One seat that may rob is enough to make the kong wait.
    t.mayWin[2] = c.mayWin;
    t.SetClockSeconds(c.secondsLeft);
    Stand(t.Hand(3)[0], 21, 0);
    // The qualified name runs the base's own move and bypasses virtual dispatch, while the steps
    // inside it still reach the doubles.
    EXPECT_EQ(t.MahjongTableBase::DoAddedKong(21), 1);
    // A fatal check, because the lines below index the first three calls and must not read past a
    // shorter list.
    ASSERT_GE(t.calls.size(), 3u);
    EXPECT_EQ(t.calls[0], "RequestAddedKongCall at 0");
    // With 14 of 15 seconds left, one second of the 8 is used and 7 remain, so the request goes
    // out at 7000. With 6 left, 9 seconds are used and the window is over. With 15 left the
    // remainder equals the whole window, which counts as no wait.
    EXPECT_EQ(t.calls[1], "RequestAddedKong at " + std::to_string(c.waitMs));
    EXPECT_EQ(t.calls[2], "PlaceAddedKong 3");
    // The three extra seconds, 14 + 3 = 17, are given when nobody may rob; in the other cases the
    // clock keeps the seconds it had.
    EXPECT_EQ(t.GetClockSeconds(), c.secondsAfter);
    EXPECT_EQ(t.GetClaimOption(CLAIM_REC_KONG)->nTile, 21);
    // The replacement stands in the drawn place after the kong's pause.
    EXPECT_EQ(t.Hand(3)[0].nFace, t.replacement);
    EXPECT_EQ(t.Places().wall[t.replacementPlace].bUsed, 0);
    EXPECT_EQ(t.calls.back(), "LayoutSeat 3");
  }

  platform::clock::SetNow(1000);
  ClaimTable refused;
  refused.callOk = FALSE;
  EXPECT_EQ(refused.MahjongTableBase::DoAddedKong(21), 0);
  EXPECT_EQ(refused.calls, (std::vector<std::string>{"RequestAddedKongCall at 0", "OnCmdKong"}))
      << "a refused announcement leaves the kong choice";
  platform::clock::SetNow(1000);
  // Here the announcement is accepted but the kong itself is refused. The request must be the last
  // call, so no kong is placed and no replacement drawn.
  ClaimTable failed;
  failed.addedOk = FALSE;
  EXPECT_EQ(failed.MahjongTableBase::DoAddedKong(21), 0);
  EXPECT_EQ(failed.calls.back(), "RequestAddedKong at 0");
}

// The discard is removed and its place redrawn at 0, then the move pauses, and the wall is redrawn
// without the replacement tile at 200. The player's turn then goes on with kong and win offers and
// the full discard time. A refusal must stop right after the request.
TEST_F(V1Claims, AnExposedKongPausesAfterTheDiscardLeavesTheCentre) {
  ClaimTable t;
  t.GetClaimOption(CLAIM_REC_KONG)->nChair = 3;  // view 2
  Stand(t.Hand(3)[0], 21, 0);
  t.Places().shown[2].bUsed = 1;
  EXPECT_EQ(t.MahjongTableBase::DoExposedKong(), 1);
  const std::vector<std::string> want = {"RequestExposedKong at 0", "Clock 6>6",    "PlaceExposedKong 3",
                                         "LayoutSeat 3",            "DrawShown 2 at 0", "DrawWall at 200",
                                         "OfferOwnKong",            "OfferWin 0",   "LayoutSeat 3"};
  EXPECT_EQ(t.calls, want);
  EXPECT_EQ(t.Places().shown[2].bUsed, 0);
  EXPECT_EQ(t.Hand(3)[0].nFace, t.replacement);
  EXPECT_EQ(t.GetClockSeconds(), kDiscardTime);

  // The successful kong left the clock at 1200, so it is set back for the stamp in the refused
  // case.
  platform::clock::SetNow(1000);
  ClaimTable refused;
  refused.kongOk = FALSE;
  EXPECT_EQ(refused.MahjongTableBase::DoExposedKong(), 0);
  EXPECT_EQ(refused.calls, std::vector<std::string>{"RequestExposedKong at 0"});
}

// A refusal should carry tile -1. A reply that refuses and still names a tile contradicts itself
// and is reported through OnNetworkError, whereas an acceptance without a tile fails quietly.
TEST_F(V1Claims, ARefusedDrawThatNamesATileIsANetworkError) {
  struct Case {
    const char* what;
    BOOL ok;
    int tile, errors, result;
  } cases[] = {
      {"refused, no tile", FALSE, -1, 0, 0},
      {"refused with a tile", FALSE, 44, 1, 0},
      {"accepted without a tile", TRUE, -1, 0, 0},
      {"accepted", TRUE, 44, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The app outlives the cases, so its count would otherwise carry the error of the second case
    // into the third.
    app_.networkErrors = 0;
    ClaimTable t;
    t.drawOk = c.ok;
    t.drawnTile = c.tile;
    EXPECT_EQ(t.MahjongTableBase::DoDraw(), c.result);
    EXPECT_EQ(app_.networkErrors, c.errors);
    // DoDraw's result also serves as the expected occupancy: the drawn place is filled exactly
    // when the draw succeeds.
    EXPECT_EQ(t.Hand(3)[0].bUsed, c.result);
    if (c.result) {
      EXPECT_EQ(t.Hand(3)[0].nFace, 44);
      EXPECT_EQ(t.Places().wall[t.drawnPlace].bUsed, 0);
      EXPECT_EQ(t.calls.back(), "LayoutSeat 3");
    }
  }
}

// The pane's buttons: the kong button's caption goes back to 杠 with every
// show or hide; the chi button joins the bar only where the game has chows.
class ButtonTable : public ClaimTable {
 public:
  // Buttons are numbered from 1, so entry 0 stays null and the number can be used as the index.
  HWND buttons[11] = {};
  ButtonTable() {
    for (int i = 1; i <= 10; ++i)
      // Disabled, as the pane's template makes them.
      buttons[i] =
          ::CreateWindowExA(0, "Button", "x", WS_POPUP | WS_DISABLED, 0, 0, 40, 20, nullptr, nullptr, nullptr, nullptr);
  }
  ~ButtonTable() override {
    for (HWND h : buttons)
      if (h) ::DestroyWindow(h);
  }
  // Hands the base these stand-alone windows instead of a pane's. Numbers outside 1 to 10 give
  // null, so the array is not read past its ends.
  HWND V1OperateButton(int button) override { return button >= 1 && button <= 10 ? buttons[button] : nullptr; }
  // Reaches the base's own lookup, which the override above hides, for the test that runs with a
  // real pane.
  HWND PaneButton(int button) { return MahjongTableBase::V1OperateButton(button); }
  // This and the next override undo the recording doubles of ClaimTable, so the base's code acts
  // on real windows.
  void ShowOperateButton(int button, int show) override { MahjongTableBase::ShowOperateButton(button, show); }
  void HideOperateBar(int show) override { MahjongTableBase::HideOperateBar(show); }
  BOOL HasExtraButton(int index) override { return index == 1; }
  // One digit for each button, with button 1 leftmost. The windows are popups without a parent, so
  // their visibility depends on their own state alone.
  std::string Shown() {
    std::string s;
    for (int i = 1; i <= 10; ++i) s += ::IsWindowVisible(buttons[i]) ? '1' : '0';
    return s;
  }
  std::string Enabled() {
    std::string s;
    for (int i = 1; i <= 10; ++i) s += ::IsWindowEnabled(buttons[i]) ? '1' : '0';
    return s;
  }
};

// Two ways to show buttons are compared. HideOperateBar and ShowOperateButton also enable what
// they show, which makes it an offer; ShowBars(1) shows the buttons but leaves them disabled.
// Hiding takes away both states.
TEST_F(V1Claims, PaneButtonsShowAndHide) {
  ButtonTable t;
  ::SetWindowTextA(t.buttons[2], "消");
  t.HideOperateBar(1);
  // Buttons 1 to 5 and button 7 are up.
  EXPECT_EQ(t.Shown(), "1111101000");
  EXPECT_EQ(t.Enabled(), "1111101000") << "a shown button takes the click";
  char caption[8] = {};
  ::GetWindowTextA(t.buttons[2], caption, sizeof caption);
  EXPECT_STREQ(caption, "杠");
  t.HideOperateBar(0);
  EXPECT_EQ(t.Shown(), "0000000000");
  EXPECT_EQ(t.Enabled(), "0000000000");

  t.ShowBars(1);
  EXPECT_EQ(t.Shown(), "1101100000") << "no chows: the chi button stays hidden";
  EXPECT_EQ(t.Enabled(), "0000000000") << "the bar alone offers nothing";
  // Option 28 says that the game has chows; with it the third digit, the chi button, turns from 0
  // to 1.
  t.info.GetOptionRecord()[28] = 1;
  t.ShowBars(1);
  EXPECT_EQ(t.Shown(), "1111100000");
  // Enables one button first, so that the check after ShowBars(0) proves the bar disables as well
  // as hides.
  t.ShowOperateButton(1, 1);
  t.ShowBars(0);
  EXPECT_EQ(t.Shown(), "0000000000");
  EXPECT_EQ(t.Enabled(), "0000000000") << "the hidden bar ends the offer";
}

}  // namespace

namespace {

class ClockTable : public ClaimTable {
 public:
  // Chairs and seats are the same number here, so the chair in the option record is directly the
  // view the clock must point at.
  int ChairToSeat(int chair) override { return chair; }
  void PlayWaveResource(UINT id, UINT flags) override { Rec("Wave " + std::to_string(id) + "/" + std::to_string(flags)); }
  // Replaces the expiry with a mark, so the end of the countdown can be seen without the moves it
  // would set off.
  void OnClockExpired() override { Rec("Expired"); }
};

// The start keeps the hand's drawn frame; the seconds come from the state bit.
TEST_F(V1Claims, ClockStartsAtTheTurnsSeatAndTicksItsCountdown) {
  ClockTable t;
  t.info.GetOptionRecord()[13] = 1;  // chair 1 on turn: view 1
  // A value the start would not choose by chance; it must still be there afterwards.
  t.Clock().nFrame = 5;
  t.StartTurnClock();
  EXPECT_EQ(t.Clock().bEnabled, 1);
  EXPECT_EQ(t.Clock().bCountdownSound, 1);
  EXPECT_EQ(t.Clock().bDigitsShown, 1);
  // Twice view 1.
  EXPECT_EQ(t.Clock().nPointTo, 2);
  EXPECT_EQ(t.Clock().nFrame, 5);
  EXPECT_EQ(t.GetClockSeconds(), kClaimTime);

  t.SetClockSeconds(7);
  // Seven ticks give six sounds: the one from 7 to 6 is silent, and the others play 29000 plus the
  // seconds then left, from 29005 down to 29000. The last tick plays its sound and then expires.
  for (int i = 0; i < 7; ++i) t.OnTimer(kClockTimer);
  EXPECT_EQ(t.calls, (std::vector<std::string>{"Wave 29005/1", "Wave 29004/1", "Wave 29003/1", "Wave 29002/1",
                                               "Wave 29001/1", "Wave 29000/1", "Expired"}));
  // Stopped at 0: later ticks only count the idle seconds.
  t.calls.clear();
  t.OnTimer(kClockTimer);
  EXPECT_TRUE(t.calls.empty());
  EXPECT_EQ(t.GetClockSeconds(), 0);
}

}  // namespace

namespace {

// A table pane of the GDI pane's template; the main frame is reduced to it.
class GdiPane : public CGameTableView {
 public:
  GdiPane() : CGameTableView(CMJGameTableView::kTemplate) {}
};

// Leads code that starts from the app's main window to the pane under test. The frame itself gets
// no window of its own.
class PaneFrame : public CGameFrameWnd {
 public:
  CWnd* pane = nullptr;
  CWnd* GetTableView() override { return pane; }
};

// Adds a real pane to the claims fixture, so the lookup of the claim buttons can be tested against
// true child windows.
class V1Pane : public V1Claims {
 protected:
  void SetUp() override {
    V1Claims::SetUp();
    // The asserts end SetUp at the first window that cannot be made, and the test body is then not
    // run.
    ASSERT_TRUE(top_.CreateEx(0, AfxRegisterWndClass(0), "", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr));
    pane_ = new GdiPane;
    ASSERT_TRUE(pane_->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 300, 200), &top_,
                              AFX_IDW_PANE_FIRST, nullptr));
    frame_.pane = pane_;
    app_.m_pMainWnd = &frame_;
  }
  void TearDown() override {
    // The app must let go of the frame first: frame_ is a member of this class and is destroyed
    // before app_, which belongs to the base class.
    app_.m_pMainWnd = nullptr;
    // Destroying the top window takes the pane with it, and the pane object deletes itself, so
    // pane_ must not be deleted or used after this.
    top_.DestroyWindow();
    V1Claims::TearDown();
  }
  CWnd top_;
  GdiPane* pane_ = nullptr;  // a child window, deleted with it
  PaneFrame frame_;
};

// The claim buttons are the pane's own windows, found by their ids.
TEST_F(V1Pane, ClaimButtonsAreThePanesWindows) {
  ButtonTable t;
  // The ids do not follow the button numbers by a fixed step: button 2 is 1812, button 3 is 1814
  // and button 10 is 1819.
  HWND kong = ::GetDlgItem(pane_->m_hWnd, 1812), chi = ::GetDlgItem(pane_->m_hWnd, 1814);
  // Without these two checks a missing control would go unnoticed, since the lookup could return
  // null as well and the comparison would hold.
  ASSERT_NE(kong, nullptr);
  ASSERT_NE(chi, nullptr);
  EXPECT_EQ(t.PaneButton(2), kong);
  EXPECT_EQ(t.PaneButton(3), chi);
  EXPECT_EQ(t.PaneButton(10), ::GetDlgItem(pane_->m_hWnd, 1819));
  // 0 and 11 lie just outside the valid numbers on either side and must give null.
  EXPECT_EQ(t.PaneButton(0), nullptr);
  EXPECT_EQ(t.PaneButton(11), nullptr);
}

}  // namespace

namespace {

// Doubles the requests and placements beneath the local moves, so the base's concealed kong,
// flower, chi and hu can run for real and be judged by their order of calls.
class MoveTable : public ClaimTable {
 public:
  BOOL concealedOk = TRUE, flowerOk = TRUE, chiRequestOk = TRUE;
  // In lifted, -1 marks a free place; in flowerReplacement it means that the flower was accepted
  // but no tile came for it.
  int flowerReplacement = 61, lifted[2] = {-1, -1}, huReply = MJ_RESULT_OK;
  BOOL RequestConcealedKong(int tile, int* body, int* reply) override {
    Rec("RequestConcealedKong " + std::to_string(tile) + At());
    body[5] = tile;
    reply[1] = replacement, reply[2] = replacementPlace;
    return concealedOk;
  }
  BOOL RequestFlowerReplace(int tile, int* reply) override {
    Rec("RequestFlowerReplace " + std::to_string(tile));
    reply[1] = flowerReplacement, reply[2] = replacementPlace;
    return flowerOk;
  }
  void PlaceConcealedKong(int seat, const void*) override { Rec("PlaceConcealedKong", seat); }
  void PlaceChi(int seat, const void*) override { Rec("PlaceChi", seat); }
  void AddFlower(int seat, int tile) override { Rec("AddFlower " + std::to_string(seat), tile); }
  void DrawFlowers(int seat) override { Rec("DrawFlowers", seat); }
  void RemoveHandTile(int seat, int tile) override { Rec("Remove " + std::to_string(seat), tile); }
  void SortDrawnTileIn(int seat) override { Rec("SortDrawnIn", seat); }
  void PlayWaveResource(UINT id, UINT flags) override { Rec("Wave " + std::to_string(id) + "/" + std::to_string(flags)); }
  // Packs the lifted faces at the front of out and returns how many there are. Entries beyond that
  // count are left untouched, so the caller must go by the count.
  int GetSelectedLocalFaces(int* out) override {
    int n = 0;
    for (int f : lifted)
      if (f != -1) out[n++] = f;
    return n;
  }
  int HasChow(const int* pair, int tile, int*) override { return pair[0] != -1 && pair[1] != -1 && tile == 30; }
  BOOL RequestChi(const int* pair, int*) override {
    Rec("RequestChi " + std::to_string(pair[0]) + "," + std::to_string(pair[1]));
    return chiRequestOk;
  }
  int RequestSelfDrawnHu() override { return Rec("RequestSelfDrawnHu"), huReply; }
  int RequestHu() override { return Rec("RequestHu"), huReply; }
};

// The kong is laid out and its button hidden at 0; 200 ms later the replacement comes from the
// wall. The clock is not restarted but gains three seconds, 9 + 3 = 12. When the server refuses,
// the kong choice is opened again through OnCmdKong.
TEST_F(V1Claims, AConcealedKongAddsThreeSecondsAndShowsTheReplacementAfterAPause) {
  MoveTable t;
  t.SetClockSeconds(9);
  t.SetPendingOperation(OP_KONG);
  Stand(t.Hand(3)[0], 21, 0);
  EXPECT_EQ(t.MahjongTableBase::DoConcealedKong(21), 1);
  const std::vector<std::string> want = {
      "RequestConcealedKong 21 at 0", "PlaceConcealedKong 3", "ClearMarks", "LayoutSeat 3", "Button 2/0",
      "DrawWall at 200",              "OfferOwnKong",         "OfferWin 0", "LayoutSeat 3"};
  EXPECT_EQ(t.calls, want);
  EXPECT_EQ(t.GetClockSeconds(), 12);
  EXPECT_EQ(t.GetPendingOperation(), OP_NONE);
  EXPECT_EQ(t.Hand(3)[0].nFace, t.replacement);

  platform::clock::SetNow(1000);
  MoveTable refused;
  refused.concealedOk = FALSE;
  EXPECT_EQ(refused.MahjongTableBase::DoConcealedKong(21), 0);
  EXPECT_EQ(refused.calls, (std::vector<std::string>{"RequestConcealedKong 21 at 0", "OnCmdKong"}));
}

// The flower is laid aside and the hand sorted before the outcome matters. With a replacement the
// player's turn goes on with 15 seconds; with -1 the clock moves on to view 2 with the claim time
// of 8, and the move answers 0 although the request was accepted.
TEST_F(V1Claims, AFlowerIsReplacedOrTheTurnPassesOn) {
  for (int replacement : {61, -1}) {
    SCOPED_TRACE(replacement);
    platform::clock::SetNow(1000);
    MoveTable t;
    t.flowerReplacement = replacement;
    t.SetPendingOperation(OP_KONG);
    // Record 4 instead of the drawn place, so the hand really has to close the gap and sort the
    // drawn tile in.
    Stand(t.Hand(3)[4], 140, 0);
    const int made = t.MahjongTableBase::DoReplaceFlower(4);
    std::vector<std::string> want = {"Voice 3 hua0",  "RequestFlowerReplace 140", "HideBar 0", "Clock 6>6",
                                     "Wave 29104/17", "AddFlower 3 140",          "DrawFlowers 3",
                                     "ClearMarks",    "Remove 3 140",             "SortDrawnIn 3", "LayoutSeat 3"};
    if (replacement == -1)
      want.push_back("Clock 6>4");
    else
      want.insert(want.end(), {"DrawWall at 200", "OfferOwnKong", "OfferWin 0", "LayoutSeat 3"});
    EXPECT_EQ(t.calls, want);
    EXPECT_EQ(made, replacement == -1 ? 0 : 1);
    EXPECT_EQ(t.GetPendingOperation(), OP_NONE);
    EXPECT_EQ(t.GetClockSeconds(), replacement == -1 ? kClaimTime : kDiscardTime);
  }
  // Record 4 is empty here, so the request carries face 0. The call with -1 must return before the
  // voice, which is why the list holds a single voice and a single request.
  MoveTable refused;
  refused.flowerOk = FALSE;
  EXPECT_EQ(refused.MahjongTableBase::DoReplaceFlower(4), 0);
  EXPECT_EQ(refused.MahjongTableBase::DoReplaceFlower(-1), 0);
  EXPECT_EQ(refused.calls, (std::vector<std::string>{"Voice 3 hua0", "RequestFlowerReplace 0"}));
}

// Two lifted tiles are used as they are. With one lifted, the candidates are taken if there are
// exactly two of them; in the other cases the choice is still open and no request is sent.
TEST_F(V1Claims, AChowTakesTheLiftedPairOrTheOnlyCandidates) {
  struct Case {
    const char* what;
    int lifted0, lifted1, candidates;
    BOOL ok;
    std::string request;
    int result;
  } cases[] = {
      {"two lifted", 28, 32, 0, TRUE, "RequestChi 28,32", 1},
      {"one lifted, two candidates", 28, -1, 2, TRUE, "RequestChi 24,36", 1},
      {"one lifted, more candidates", 28, -1, 3, TRUE, "", 0},
      {"nothing lifted", -1, -1, 2, TRUE, "", 0},
      {"refused", 28, 32, 0, FALSE, "RequestChi 28,32", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MoveTable t;
    t.lifted[0] = c.lifted0, t.lifted[1] = c.lifted1;
    t.chiRequestOk = c.ok;
    ClaimOption* chi = t.GetClaimOption(CLAIM_REC_CHI);
    chi->nTile = 30;
    chi->nCount = c.candidates;
    // Neither face equals the lifted 28, so the request shows which source it came from: "28,32"
    // is the player's pair and "24,36" the candidates.
    chi->candidates[0] = 24, chi->candidates[1] = 36;
    t.Places().shown[0].bUsed = 1;
    EXPECT_EQ(t.MahjongTableBase::DoChi(), c.result);
    std::vector<std::string> want;
    if (!c.request.empty()) want.push_back(c.request);
    if (c.result)
      want.insert(want.end(), {"DrawShown 0 at 0", "PlaceChi 3", "ClearMarks", "LayoutSeat 3", "OfferOwnKong"});
    EXPECT_EQ(t.calls, want) << "the bar stays as it is";
    // The claimed discard leaves the centre only after the server agreed; a refusal or an open
    // choice keeps it there.
    EXPECT_EQ(t.Places().shown[0].bUsed, c.result ? 0 : 1);
  }
}

// The voice and the hidden bar come even when hu is not offered. The drawn place then decides
// between RequestSelfDrawnHu and RequestHu.
TEST_F(V1Claims, HuAnswersTheRequestsOwnResult) {
  struct Case {
    const char* what;
    int allowed, drawn, reply;
    std::string request;
    // Holds the raw result code of the request and not just TRUE or FALSE, so the caller can tell
    // a waiting answer from an accepted one.
    BOOL result;
  } cases[] = {
      {"not offered", 0, 0, MJ_RESULT_OK, "", FALSE},
      {"on a discard", 1, 0, MJ_RESULT_OK, "RequestHu", MJ_RESULT_OK},
      {"self-drawn", 1, 1, MJ_RESULT_OK, "RequestSelfDrawnHu", MJ_RESULT_OK},
      {"a waiting answer is no wait here", 1, 0, MJ_RESULT_WAIT, "RequestHu", MJ_RESULT_WAIT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MoveTable t;
    t.huReply = c.reply;
    t.GetClaimOption(CLAIM_REC_HU)->bAllowed = c.allowed;
    t.Hand(3)[0].bUsed = c.drawn;
    EXPECT_EQ(t.MahjongTableBase::DoHu(), c.result);
    std::vector<std::string> want = {"Voice 3 hu0", "HideBar 0"};
    if (!c.request.empty()) want.push_back(c.request);
    EXPECT_EQ(t.calls, want);
    // Unlike a peng, a hu answered with MJ_RESULT_WAIT leaves nothing pending, so the expiry has
    // no hu to ask for again.
    EXPECT_EQ(t.GetPendingOperation(), OP_NONE);
  }
}

// The seconds come from the server's records and may be any int: every sum
// and difference the clock makes of them stays in the int range.
class ExposedTable : public MoveTable {
 public:
  using MahjongTableBase::V1ChiChosen;
};

// A sum that leaves the int range must stop at the limit instead of wrapping: kMax + 3 stays kMax
// and kMin - 1 stays kMin. A wrapped value would turn a full clock into an expired one, or the
// reverse.
TEST_F(V1Claims, SecondsAtTheIntLimitsStayInTheIntRange) {
  constexpr int kMax = INT_MAX, kMin = INT_MIN;
  struct Case {
    const char* what;
    int discard, claim, clock;
    std::function<void(ExposedTable&)> move;
    int clockAfter;
    uint64_t waitMs;  // the kong's pause before its replacement, the expiry's before a held claim
  } cases[] = {
      {"a concealed kong adds three seconds", kDiscardTime, kClaimTime, kMax,
       [](ExposedTable& t) {
         t.SetPendingOperation(OP_KONG);
         t.MahjongTableBase::DoConcealedKong(21);
       },
       kMax, 200},
      {"an added kong nobody may rob adds three", kDiscardTime, kClaimTime, kMax - 1,
       [](ExposedTable& t) { t.MahjongTableBase::DoAddedKong(21); }, kMax, 200},
      {"an added kong that may be robbed, long past its window", kMax, kMax, kMin,
       [](ExposedTable& t) {
         // The seconds used, kMax less kMin, do not fit an int. They must still count as past the
         // window, so the 200 ms before the replacement are the only wait.
         t.mayWin[2] = 8;
         t.MahjongTableBase::DoAddedKong(21);
       },
       kMin, 200},
      {"a contested peng loses a second, then expires and is made", kDiscardTime, kClaimTime, kMin,
       [](ExposedTable& t) {
         t.pengReplies = {MJ_RESULT_OK};
         t.GetClaimOption(CLAIM_REC_PENG)->nChair = 2;
         // The contested peng would take the clock from kMin to one less. It stays at kMin, which
         // is not above 0, so the expiry runs at once, waits its 500 ms and the granted peng sets
         // 15 seconds.
         t.GetClaimOption(CLAIM_REC_PENG)->nContested = 1;
         t.OnCmdPeng();
       },
       kDiscardTime, 500},
      {"a chow choice starts the claim time", kDiscardTime, kMax, kMin, [](ExposedTable& t) { t.OnCmdChi(); }, kMax, 0},
      {"a contested chow waits out what is left", kDiscardTime, kMax, kMax,
       [](ExposedTable& t) {
         // The claim time kMax less a chow time of kMin does not fit an int either; the clock must
         // stand at kMax, and no time may pass.
         t.GetClaimOption(CLAIM_REC_CHI)->nContested = 1;
         t.GetClaimOption(CLAIM_REC_CHI)->nChowTime = kMin;
         t.V1ChiChosen();
       },
       kMax, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    platform::clock::SetNow(1000);
    ExposedTable t;
    // Overwrites the lengths that the constructor stored, so the table meets the limits as if the
    // server had sent them.
    t.info.GetOptionRecord()[18] = c.discard;
    t.info.GetOptionRecord()[39] = c.claim;
    Stand(t.Hand(3)[0], 21, 0);
    t.SetClockSeconds(c.clock);
    c.move(t);
    EXPECT_EQ(t.GetClockSeconds(), c.clockAfter);
    // The manual clock moves just by the pauses the table makes, so its final value is the sum of
    // the waits.
    EXPECT_EQ(platform::clock::NowMs(), 1000u + c.waitMs);
  }
  // Checks the other result of the chi command: kMax less kMin must be stored as kMax and not wrap
  // to a negative time.
  ExposedTable chow;
  chow.info.GetOptionRecord()[39] = kMax;
  chow.SetClockSeconds(kMin);
  chow.OnCmdChi();
  EXPECT_EQ(chow.GetClaimOption(CLAIM_REC_CHI)->nChowTime, kMax) << "the claim time less the seconds left";
}

}  // namespace
