// Trustee and robot play of the table: the robot's weights, hand scores and
// discard choice, its step through the offered claims, the host pane's timers
// (idle reports, the clock tick, the ask-to-see pause) and the turn time-out
// with its automatic draw and discard timers, on the manual clock.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <map>
#include <set>

#include "engine/core/entity.h"
#include "engine/core/kinds.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/crt.h"
#include "platform/user/testing.h"
#include "tests/table/table_harness.h"
#include "tests/table/trustee_doubles.h"

namespace trustee_test {
namespace {

using platform::testing::RunFor;
using platform::testing::RunUntilIdle;
using Calls = std::vector<std::string>;

// Timer id of the pane's clock. InPane checks that the running clock has it, since many tests pass
// it straight to OnTimer.
constexpr int kClock = 10000;

// Wires one RobotTable, a recording connection and player list into the application and starts
// from fixed option words. Tests that call the robot or the scoring directly need no window; those
// that need timers or sprites call InPane first.
class Trustee : public client_test::AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    // Timers then move only when a test calls RunFor, which lets the tests check delays to 10 ms.
    platform::clock::SetManual(100000);
    app.info = &info;
    app.players = &players;
    app.game = &table;
    app.conn = &connection;
    app.SetChair(1);
    Word(11, 2);   // banker
    // Returns as "SetClockSeconds 15" whenever an expiry lets us draw.
    Word(18, 15);  // discard time
    Word(39, 10);  // claim time-out
    // Part of the automatic delays: with the claim time-out of 10 and a fixed 2, a draw waits 2 +
    // 2 + 10 = 14 seconds.
    Word(40, 2);
    // The next AutoPlayStep acts at once. After it has acted the count starts again, so a test
    // that steps twice calls SetSteps in between.
    table.SetSteps(2, 1);
    table.SetWeights(1, 100, 200, 50, 5);
  }
  void TearDown() override {
    // The window goes first, while the table and the frame it reaches still exist. Then the
    // application lets go of frame, which is a member of this fixture and dies with it. Messages
    // left over are run before the clock turns real. Tests without InPane have no window to
    // destroy.
    if (top.m_hWnd) top.DestroyWindow();
    app.m_pMainWnd = nullptr;
    RunUntilIdle();
    platform::clock::SetReal();
    AppFixture::TearDown();
  }
  void Word(int word, int value) { info.GetOptionRecord()[word] = value; }
  // The table in the live engine pane of a main frame, with the pane's clock running.
  void InPane() {
    // A failed ASSERT in here leaves this helper only, not the test that called it.
    LPCTSTR cls = AfxRegisterWndClass(0);
    ASSERT_TRUE(top.CreateEx(0, cls, "", WS_POPUP | WS_VISIBLE, 0, 0, 500, 400, nullptr, nullptr));
    pane = new CMJGameTableView2;
    ASSERT_TRUE(pane->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(10, 10, 410, 310), &top,
                             AFX_IDW_PANE_FIRST, nullptr));
    // The table must be attached before the clock starts, because the clock's ticks are passed on
    // to it.
    ASSERT_TRUE(pane->AttachEngine(&table));
    frame.pane = pane;
    // The table finds its pane, and with it the current clock, through the main frame.
    app.m_pMainWnd = &frame;
    pane->StartClock();
    ASSERT_EQ(app.GetTableTimerID(), static_cast<UINT>(kClock));
  }
  // Compares whole entries, so an argument belongs to the name: "DoDiscard 0" is counted,
  // "DoDiscard" alone would find nothing.
  size_t Count(const std::string& call) const { return std::count(table.calls.begin(), table.calls.end(), call); }

  table_test::TableApp app;
  CMJAppGameInfo info;
  client_test::RecordingTablePlayers players;
  IdleConnection connection;
  RobotTable table;
  CWnd top;
  CMJGameTableView2* pane = nullptr;
  PaneFrame frame;
};

// ---- hand scores and the discard choice ---------------------------------------------

// Ids of the codes given, each further copy of a code taking the next id.
std::vector<int> Ids(std::initializer_list<int> codes) {
  std::map<int, int> copies;
  std::vector<int> ids;
  // A code met for the first time starts at copy 0, as the map creates its count as 0. {5, 1, 5}
  // gives the first and second copy of code 5 around the first copy of code 1.
  for (int code : codes) ids.push_back(Id(code, copies[code]++));
  return ids;
}

TEST_F(Trustee, ScoresOfHandsWithoutTheCandidate) {
  // Place index is the tile thought of as discarded; the score is that of the tiles left.
  struct Case {
    const char* name;
    std::initializer_list<int> codes;
    int index;
    std::initializer_list<int> deadCodes;  // no copy left unseen
    std::array<int, 5> meldSuits;
    int shape;  // suit bonus weight; the others stay at their defaults
    int score;
  };
  // The pair scores add up as 100 for the one pair plus 105 for each further live one: 205 for
  // two, and 310 for three of which the dead one serves as the pair. Two dead pairs stay at 100.
  // The doubled chow gives 510, which is 310 for its three pairs and 100 for each of two chows. In
  // the suit cases, two tiles of one suit bring 4 and the single tile of the other brings 1,
  // together 5; with one suit exposed just its own share remains.
  const Case cases[] = {
      {"one live pair counts as the pair alone", {31, 1, 1}, 0, {}, {}, 0, 100},
      {"the candidate is left out wherever it stands", {1, 1, 31}, 2, {}, {}, 0, 100},
      {"two live pairs: one is the pair, one a pung to come", {31, 1, 1, 15, 15}, 0, {}, {}, 0, 205},
      {"two dead pairs", {31, 1, 1, 15, 15}, 0, {1, 15}, {}, 0, 100},
      {"three pairs, one dead", {31, 1, 1, 15, 15, 25, 25}, 0, {25}, {}, 0, 310},
      {"a pung with a copy unseen", {31, 7, 7, 7}, 0, {}, {}, 0, 205},
      {"a pung whose last copy was seen", {31, 7, 7, 7}, 0, {7}, {}, 0, 200},
      {"a complete chow", {31, 22, 23, 24}, 0, {}, {}, 0, 100},
      {"the same chow twice, its pairs counted first", {31, 22, 22, 23, 23, 24, 24}, 0, {}, {}, 0, 510},
      {"an open chow waiting on an unseen tile", {31, 24, 25}, 0, {}, {}, 0, 50},
      {"an open chow whose tile is all seen", {31, 24, 25}, 0, {26}, {}, 0, 0},
      {"suit bonus, nothing exposed", {31, 1, 5, 13}, 0, {}, {0, 0, 0, 0, 0}, 1, 5},
      {"suit bonus, one exposed suit: only its tiles", {31, 1, 5, 13}, 0, {}, {3, 0, 0, 0, 0}, 1, 4},
      {"suit bonus, the other exposed suit", {31, 1, 5, 13}, 0, {}, {0, 3, 0, 0, 0}, 1, 1},
      {"suit bonus, two exposed suits: none", {31, 1, 5, 13}, 0, {}, {3, 3, 0, 0, 0}, 1, 0},
  };
  for (const Case& c : cases) {
    // A case with a shape weight sets the other four to 0, and a case without one sets shape to 0.
    // Each score thus comes from the suit bonus alone or from the sets alone.
    table.SetWeights(c.shape, c.shape ? 0 : 100, c.shape ? 0 : 200, c.shape ? 0 : 50, c.shape ? 0 : 5);
    int hand[32];
    // Unused places of the 32 hold -1, the mark for no tile.
    std::fill(std::begin(hand), std::end(hand), -1);
    const std::vector<int> ids = Ids(c.codes);
    std::copy(ids.begin(), ids.end(), hand);
    int remaining[49];
    // Every code starts at 4 unseen, whatever the hand itself holds, and the dead codes then drop
    // to 0. The array is indexed by tile code, not by tile id.
    std::fill(std::begin(remaining), std::end(remaining), 4);
    for (int code : c.deadCodes) remaining[code] = 0;
    EXPECT_EQ(table.ScoreDiscard(hand, remaining, c.meldSuits.data(), c.index), c.score) << c.name;
  }
  // Missing arrays score 0 and are not read.
  EXPECT_EQ(table.ScoreDiscard(nullptr, nullptr, nullptr, 0), 0);
}

TEST_F(Trustee, TheChoiceKeepsTheFormedHandAndDiscardsTheLoneTile) {
  // 5m drawn; 1-2-3m, a pung of 4p, a pair of east, 6-7-8s, a lone 9p and a second 5m.
  const std::vector<int> ids = Ids({5, 1, 2, 3, 14, 14, 14, 31, 31, 26, 27, 28, 19, 5});
  // The list index equals the hand place, since ids[0] goes to place 0 and the rest follow from 1.
  // The expected 12 is therefore the lone 9p.
  table.Hand(ids[0], {ids[1], ids[2], ids[3], ids[4], ids[5], ids[6], ids[7], ids[8], ids[9], ids[10], ids[11],
                      ids[12], ids[13]});
  EXPECT_EQ(table.ChooseDiscard(), 12);
}

TEST_F(Trustee, TiesJokersAndZeroWeights) {
  // Joker places are turned into tile ids below, so a second copy of the same code would not be a
  // joker.
  struct Case {
    const char* name;
    std::initializer_list<int> codes;  // place 0 first
    std::set<int> jokerPlaces;
    bool zeroWeights;
    int choice;
  };
  // In the first case giving up either wind keeps the pair of 1m, so places 2 and 3 tie and 2
  // wins. In the fourth, places 0 and 3 would keep the pair but hold jokers; what remains is a 1m
  // at place 1 or 2, and again the lower place is taken.
  const Case cases[] = {
      {"equal best scores: the lowest place", {1, 1, 31, 32}, {}, false, 2},
      {"all weights 0: the drawn tile", {1, 1, 1, 2, 3}, {}, true, 0},
      {"all weights 0 and a drawn joker: the first real candidate", {5, 31, 32}, {0}, true, 1},
      {"a joker that would score best is no candidate", {31, 1, 1, 9}, {0, 3}, false, 1},
      {"only jokers: no place", {5, 6}, {0, 1}, false, -1},
  };
  for (const Case& c : cases) {
    if (c.zeroWeights) table.SetWeights(0, 0, 0, 0, 0);
    const std::vector<int> ids = Ids(c.codes);
    // Stand does not touch places beyond this case's tiles, so the previous, perhaps longer, hand
    // has to be cleared.
    table.ClearPlaces();
    table.jokers.clear();
    for (size_t i = 0; i < ids.size(); ++i) {
      table.Stand(static_cast<int>(i), ids[i]);
      if (c.jokerPlaces.count(static_cast<int>(i))) table.jokers.insert(ids[i]);
    }
    EXPECT_EQ(table.ChooseDiscard(), c.choice) << c.name;
    // Puts the usual weights back for the next case, which changes them only if it asks for zeros.
    table.SetWeights(1, 100, 200, 50, 5);
  }
}

TEST_F(Trustee, SeenTilesAcrossTheTableAndHostileIdsInOtherPlaces) {
  // 4s-5s wait on 6s: the 9m goes, unless every 6s was seen.
  table.SetWeights(0, 100, 200, 50, 5);
  // Places 0 and 1 hold the open chow and place 2 the lone 9m. Clearing the table also forgets
  // each tile seen so far.
  const auto setHand = [&] {
    table.ClearPlaces();
    table.Hand(-1, {});
    table.Stand(0, Id(24));
    table.Stand(1, Id(25));
    table.Stand(2, Id(9));
  };
  setHand();
  EXPECT_EQ(table.ChooseDiscard(), 2);
  // Three copies of 6s are seen in two discard rows and a laid place; the fourth lies with its
  // back up, so one copy still counts as unseen and the chow keeps its worth.
  table.Discard(0, 0, Id(26, 0));
  table.Discard(2, 5, Id(26, 1));
  table.Laid(1, 14, Id(26, 2), 0);
  table.Discard(3, 0, Id(26, 3), SHOW_BACK);
  EXPECT_EQ(table.ChooseDiscard(), 2) << "a tile lying face down was not seen";
  // The same place is written again, now with the default face-up state, which makes all four
  // copies seen. With the suit bonus at 0 every candidate then scores 0, and the tie goes to place
  // 0.
  table.Discard(3, 0, Id(26, 3));
  EXPECT_EQ(table.ChooseDiscard(), 0) << "all four seen: the open chow is worth nothing";

  // Empty, hidden, foreign and out-of-set ids count for nothing and write nowhere.
  setHand();
  const int hostile[] = {-1, -7, FACE_HIDDEN, 144, 151, 152, 100000};
  // Runs through 28 values, so the discards never share a place and keep all seven ids per seat.
  // The laid places repeat after four, so each seat ends with the last four ids of the list there.
  int k = 0;
  for (int seat = 0; seat < 4; ++seat)
    for (int tile : hostile) {
      table.Discard(seat, k % 36, tile);
      table.Laid(seat, 14 + k % 4, tile, TileMeld::MELD_PENG);
      ++k;
    }
  // The local hand gets odd ids as well, in places after the real tiles. The choice stays at 2, as
  // the table was cleared and 6s is unseen again.
  table.Stand(3, 151);
  table.Stand(4, FACE_HIDDEN);
  EXPECT_EQ(table.ChooseDiscard(), 2);
}

TEST_F(Trustee, WeightsFromTheIniFile) {
  // Read before the test writes its file, so these are the values used when no key is found.
  table.LoadAIWeights();
  const int defaults[] = {1, 100, 200, 50, 100, 20, 100, 205, 200, 5};  // in the table's member order
  for (int w = 0; w < kRobotWeights; ++w) EXPECT_EQ(table.GetRobotWeight(w), defaults[w]) << w;

  // One key for each kind of value: a plain number, a negative one, text, and a number too large
  // for int, which is held at 2147483647. Keys left out, such as the one for W_SHUN, keep their
  // defaults.
  Write("bin/Kelo.ini", "[AI]\nweight_shape=3\nweight_Jiang=-40\nweight_PnPn=abc\nweight_use=99999999999\nweight_7dui=7\n");
  table.LoadAIWeights();
  EXPECT_EQ(table.GetRobotWeight(W_SHAPE), 3);
  EXPECT_EQ(table.GetRobotWeight(W_JIANG), -40);
  EXPECT_EQ(table.GetRobotWeight(W_PNPN), 0) << "not a number reads as 0";
  EXPECT_EQ(table.GetRobotWeight(W_SHUN), 50);
  EXPECT_EQ(table.GetRobotWeight(W_USE), 2147483647);
  EXPECT_EQ(table.GetRobotWeight(W_7DUI), 7);

  // Extreme weights neither overflow nor pick a place without a candidate.
  table.jokers = {Id(5)};
  table.Hand(Id(5), {Id(1), Id(1, 1), Id(14), Id(14, 1), Id(14, 2), Id(31)});
  // The drawn 5m is a joker, which leaves places 1 to 6. Only that range is checked, since with
  // such weights the point is the bounds and not which tile wins.
  const int choice = table.ChooseDiscard();
  EXPECT_GE(choice, 1);
  EXPECT_LE(choice, 6);
}

// ---- the robot's step -------------------------------------------------------------------

TEST_F(Trustee, TheStepTakesTheFirstOfferInItsOrder) {
  using B = OperateButton;
  // pointTo 6 means our own turn; 2 stands for another player's.
  struct Case {
    const char* name;
    std::initializer_list<int> offered;
    int pointTo;
    Calls calls;
  };
  // On another's turn the robot needs the pass button before it takes an offer, which is why a
  // lone pung yields nothing. In the last case 7s is offered to a hand of 1m, 2m and east: the
  // first OnCmdChi opens the choice, the second closes it when no pair fits, and closing makes the
  // pass clickable again for OnCmdPass.
  const Case cases[] = {
      {"a win before everything", {B::HU, B::KONG, B::PENG, B::CHI, B::PASS}, 2, {"OnCmdHu"}},
      {"a kong on a discard, with the pass", {B::KONG, B::PENG, B::CHI, B::PASS}, 2, {"OnCmdKong"}},
      {"a pung before a chow", {B::PENG, B::CHI, B::PASS}, 2, {"OnCmdPeng"}},
      {"only the pass", {B::PASS}, 2, {"OnCmdPass"}},
      {"no pass and not our turn: nothing", {B::PENG}, 2, {}},
      {"a chow no pair can form is closed again and passed",
       {B::CHI, B::PASS},
       6,
       {"OnCmdChi", "OnCmdChi", "OnCmdPass"}},
  };
  for (const Case& c : cases) {
    table.calls.clear();
    table.pending = 0;
    // Without this the call after an acting one would merely count, and every second case would
    // record nothing.
    table.SetSteps(2, 1);
    table.pointTo = c.pointTo;
    table.chowTile = Id(27);
    table.Hand(-1, {Id(1), Id(2), Id(31)});
    table.Offer(c.offered);
    table.AutoPlayStep();
    EXPECT_EQ(table.calls, c.calls) << c.name;
  }
}

TEST_F(Trustee, EverySecondCallActsAndALookerOnNever) {
  // Starting from 0, calls 1, 3 and 5 just count and calls 2 and 4 press pass, which gives the
  // totals 0, 1, 1, 2, 2.
  table.SetSteps(2, 0);
  table.Offer({OperateButton::PASS});
  std::vector<size_t> after;
  for (int i = 0; i < 5; ++i) {
    table.AutoPlayStep();
    after.push_back(table.calls.size());
  }
  EXPECT_EQ(after, (std::vector<size_t>{0, 1, 1, 2, 2}));
  app.SetLookOn(TRUE);
  // Four more calls would hold two passes for a player; the total stays at 2 because a looker-on's
  // table never acts.
  for (int i = 0; i < 4; ++i) table.AutoPlayStep();
  EXPECT_EQ(table.calls.size(), 2u);
}

TEST_F(Trustee, OwnTurnDiscardsOrReplacesTheChosenTile) {
  table.pointTo = 6;
  table.Offer({});
  // Without the 9m the hand keeps its pair and chow tiles of 1m to 3m, so the drawn tile at place
  // 0 goes.
  table.Hand(Id(9), {Id(1), Id(1, 1), Id(2), Id(3)});
  table.AutoPlayStep();
  EXPECT_EQ(table.calls, Calls{"DoDiscard 0"});

  table.calls.clear();
  table.SetSteps(2, 1);
  // With all weights 0 each candidate ties and place 0 is chosen. It holds a flower here, so the
  // move is a replacement and not a discard.
  table.SetWeights(0, 0, 0, 0, 0);
  table.Hand(Id(41), {Id(1), Id(2)});
  table.AutoPlayStep();
  EXPECT_EQ(table.calls, Calls{"DoReplaceFlower 0"});
}

TEST_F(Trustee, OwnKongsTheRobotFormsAndOnesItCannot) {
  table.pointTo = 6;
  // A dimmed tile can't be picked for the kong; the undimmed ones are the free places. This has to
  // run after Hand, which writes fresh records and would wipe the marks.
  const auto dimAllBut = [&](std::initializer_list<int> free) {
    for (int i = 0; i < 14; ++i) table.Places().hands[3][i].bDimmed = 1;
    for (int i : free) table.Places().hands[3][i].bDimmed = 0;
  };
  struct Case {
    const char* name;
    int meld;  // of the laid pung at 14-16, 0: no pung
    std::initializer_list<int> free;
    std::string move;
  };
  // In the first case the free places 0 to 3 hold copies 3, 0, 1 and 2 of 5m, so the last free
  // place names copy 2. In the second the pung holds copies 0 to 2 and the drawn copy 3 is added.
  // With a chow meld on the same records neither kong is possible.
  const Case cases[] = {
      {"four standing: a concealed kong of the last free place", 0, {0, 1, 2, 3}, "DoConcealedKong " + std::to_string(Id(5, 2))},
      {"a pung and the fourth tile: an added kong", TileMeld::MELD_PENG, {0}, "DoAddedKong " + std::to_string(Id(5, 3))},
      {"the other copies lie in a chow: no kong, the choice closes", TileMeld::MELD_CHI, {0}, "OnCmdKong"},
  };
  for (const Case& c : cases) {
    table.calls.clear();
    table.pending = 0;
    table.SetSteps(2, 1);
    table.ClearPlaces();
    if (c.meld == 0) {
      table.Hand(Id(5, 3), {Id(5, 0), Id(5, 1), Id(5, 2), Id(11), Id(12)});
    } else {
      table.Hand(Id(5, 3), {Id(11), Id(12)});
      // Laid after Hand, in the places behind the 14 that dimAllBut marks.
      for (int k = 0; k < 3; ++k) table.Laid(3, 14 + k, Id(5, k), c.meld);
    }
    dimAllBut(c.free);
    table.Offer({OperateButton::KONG});
    table.AutoPlayStep();
    // Opening the choice, the move or the closing, and the discard make at least three entries;
    // the checks below index into them.
    ASSERT_GE(table.calls.size(), 3u) << c.name;
    EXPECT_EQ(table.calls[0], "OnCmdKong") << c.name;
    EXPECT_EQ(table.calls[1], c.move) << c.name;
    // Finding the text at position 0 means the entry starts with it; which place is discarded is
    // left open.
    EXPECT_EQ(table.calls.back().rfind("DoDiscard ", 0), 0u) << c.name << ": the turn still ends in a discard";
    EXPECT_EQ(table.pending, PendingOp::OP_NONE) << c.name;
  }

  // A kong whose tile has no copy in the hand at all.
  table.calls.clear();
  // The kong button is still offered from the last case. The first OnCmdKong opens the choice and,
  // with no other copy of 5m to be found, the second closes it; the discard follows within the
  // same step.
  table.SetSteps(2, 1);
  table.ClearPlaces();
  table.Hand(Id(5, 3), {Id(11), Id(12)});
  dimAllBut({0});
  table.AutoPlayStep();
  EXPECT_EQ(table.calls, (Calls{"OnCmdKong", "OnCmdKong", "DoDiscard 0"}));
}

TEST_F(Trustee, ChowsTheRobotPicksAndAnOpenChoiceItCloses) {
  table.pointTo = 6;
  table.chowTile = Id(23);
  // Both 1s-2s at places 2 and 3 and 2s-4s at places 3 and 4 would complete a chow with 3s. The
  // first pair found is taken, so places 2 and 3 are raised when DoChi is called.
  table.Hand(-1, {Id(9), Id(21), Id(22), Id(24), Id(31)});
  table.Offer({OperateButton::CHI, OperateButton::PASS});
  table.AutoPlayStep();
  EXPECT_EQ(table.calls, (Calls{"OnCmdChi", "DoChi 2 3"})) << "the first pair in hand order, raised";

  table.calls.clear();
  table.SetSteps(2, 1);
  // The choice counts as open from pending alone. The step spends itself on closing it and makes
  // no chow or pass, even though the closing shows the pass again.
  table.pending = PendingOp::OP_CHI;
  table.Offer({OperateButton::CHI});
  table.AutoPlayStep();
  EXPECT_EQ(table.calls, Calls{"OnCmdChi"}) << "a choice left open is only closed";
}

TEST_F(Trustee, ThePlainTablesRobotPassesOrPlaysItsFirstTileThatIsNoJoker) {
  table.Offer({OperateButton::PASS, OperateButton::PENG});
  // The qualified call runs the plain table's version in place of the variant's override. It
  // passes although a pung is on offer too.
  table.MahjongTableGame::AutoPlayStep();
  EXPECT_EQ(table.calls, Calls{"OnCmdPass"});

  table.Offer({});
  table.pointTo = 6;
  // The drawn tile at place 0 is the joker, so the search goes on to place 1. What lies there
  // decides between a flower replacement and a discard.
  table.jokers = {Id(5)};
  for (auto [second, move] : {std::pair{Id(41), "DoReplaceFlower 1"}, std::pair{Id(7), "DoDiscard 1"}}) {
    table.calls.clear();
    table.SetSteps(2, 1);
    table.Hand(Id(5), {second, Id(8)});
    table.MahjongTableGame::AutoPlayStep();
    EXPECT_EQ(table.calls, Calls{move});
  }
}

TEST_F(Trustee, ButtonsAreReadFromTheirControlsAndPictureCells) {
  // Sprites can be created only once the table is attached to a live pane.
  InPane();
  using B = OperateButton;
  EXPECT_FALSE(table.MahjongTableGame::IsOperateButtonCancelled(B::CHI)) << "a control without a sprite";
  // The state is read from where the picture starts in its image: 80 is two widths of 40, the
  // normal cell, and 200 further down is five widths, the cancel cell.
  Entity* sprite = table.CreatePictureEntity(4, 100, 100, 1, 80, 0, 40, 40, 0, 0xFF00FF);
  ASSERT_NE(sprite, nullptr);
  table.buttons[B::CHI].entity = sprite;
  EXPECT_FALSE(table.MahjongTableGame::IsOperateButtonCancelled(B::CHI)) << "the normal cell, two widths in";
  PictureEntity(*sprite).SetPicture(1, 200, 0, 40, 40, 0xFF00FF);
  EXPECT_TRUE(table.MahjongTableGame::IsOperateButtonCancelled(B::CHI)) << "the cancel cell, five widths in";
  EXPECT_FALSE(table.MahjongTableGame::IsOperateButtonCancelled(7)) << "no such button";

  table.Offer({B::PASS});
  EXPECT_TRUE(table.IsOperateButtonClickable(B::PASS));
  EXPECT_FALSE(table.IsOperateButtonClickable(B::HU));
  // The click message is still set from Offer, so this shows that the enabled flag is required as
  // well.
  table.buttons[B::PASS].enabled = FALSE;
  EXPECT_FALSE(table.IsOperateButtonClickable(B::PASS)) << "a disabled control";
  EXPECT_FALSE(table.IsOperateButtonClickable(0));
}

// ---- host timers --------------------------------------------------------------------------

TEST_F(Trustee, IdleReportsComeChairByChairFromTheBanker) {
  InPane();
  // Banker 2: ticks 30, 40, 50, 60 at 0 s name chairs 2, 3, 0, 1.
  const std::map<int, int> firstReport = {{2, 30}, {3, 40}, {0, 50}, {1, 60}};
  for (auto [chair, tick] : firstReport) {
    app.SetChair(chair);
    // That tick takes the 1 down to 0, so the 60 ticks of the loop run with no time left and are
    // counted.
    table.seconds = 1;
    table.OnTimer(kClock);  // a tick with time left: the count starts again
    connection.reports = 0;
    std::vector<int> reported;
    for (int t = 1; t <= 60; ++t) {
      const int before = connection.reports;
      table.OnTimer(kClock);
      if (connection.reports != before) reported.push_back(t);
    }
    // Comparing the whole list also proves that a chair reports once and doesn't repeat within the
    // 60 ticks.
    EXPECT_EQ(reported, std::vector<int>{tick}) << "chair " << chair;
  }

  app.SetChair(2);
  table.seconds = 1;
  table.OnTimer(kClock);
  connection.reports = 0;
  // Chair 2 reports at tick 30, so the run stops one short. The tick with 5 seconds left sets the
  // count back to 0, and a further 29 idle ticks, 58 in all, still bring no report.
  for (int t = 0; t < 29; ++t) table.OnTimer(kClock);
  table.seconds = 5;
  table.OnTimer(kClock);
  EXPECT_EQ(table.GetIdleTicks(), 0);
  table.seconds = 0;
  for (int t = 0; t < 29; ++t) table.OnTimer(kClock);
  EXPECT_EQ(connection.reports, 0) << "a player who acted in time is not reported";

  app.SetLookOn(TRUE);
  // The count stood at 29, so 11 more ticks would take a player past the limit of 30.
  for (int t = 0; t < 11; ++t) table.OnTimer(kClock);
  EXPECT_EQ(connection.reports, 0) << "a looker-on never reports";
}

TEST_F(Trustee, OnlyThePanesCurrentClockTicks) {
  InPane();
  table.seconds = 0;
  // Includes the ids right beside the clock's own, to show that the id is compared exactly and not
  // by range.
  for (UINT_PTR id : {UINT_PTR{3}, UINT_PTR{4}, UINT_PTR{100}, UINT_PTR{9999}, UINT_PTR{10001}})
    table.OnTimer(id);
  EXPECT_EQ(table.GetIdleTicks(), 0);
  RunFor(3000);
  EXPECT_EQ(table.GetIdleTicks(), 3) << "the pane's clock reaches the table once a second";
  // Stops the clock. A tick with the old id, as may still wait in the message queue, and three
  // more seconds must then change nothing.
  pane->ResetTable();
  table.OnTimer(kClock);
  RunFor(3000);
  EXPECT_EQ(table.GetIdleTicks(), 3) << "a tick of a clock that was stopped";
}

TEST_F(Trustee, TheTickCountsDownSoundsTheLastSecondsAndExpires) {
  InPane();
  for (int sound : {1, 0}) {
    table.calls.clear();
    table.countdown = sound;
    // The three ticks bring the clock to 2, 1 and 0. Each draws the clock before its sound, and
    // the one that reaches 0 also runs the expiry, whose first act is to hide the operate bar.
    table.seconds = 3;
    RunFor(3000);
    Calls expected;
    for (int s = 2; s >= 0; --s) {
      expected.push_back("DrawTurnClock");
      // The sound id is 29000 plus the seconds left after the decrement, so 29002, 29001 and 29000
      // follow each other.
      if (sound) expected.push_back("Wave " + std::to_string(29000 + s) + "/1");
    }
    expected.push_back("HideOperateBar 0");
    EXPECT_EQ(table.calls, expected) << "countdown sound " << sound;
    EXPECT_EQ(table.seconds, 0);
  }
}

TEST_F(Trustee, TheRobotRunsOnEveryTickOnceTrusteePlayIsOn) {
  InPane();
  // From a count of 0, four ticks give two acting steps. The pass stays offered throughout, since
  // the double's OnCmdPass records the call and hides nothing.
  table.SetSteps(2, 0);
  table.Offer({OperateButton::PASS});
  table.seconds = 0;
  RunFor(4000);
  EXPECT_EQ(Count("OnCmdPass"), 0u) << "trustee play off";
  table.SetTrustee(3);
  RunFor(4000);
  EXPECT_EQ(Count("OnCmdPass"), 2u) << "standing at 0 s";
  // 60 seconds outlast the four ticks, so no expiry mixes into this part.
  table.seconds = 60;
  RunFor(4000);
  EXPECT_EQ(Count("OnCmdPass"), 4u) << "counting down";
}

TEST_F(Trustee, TheAskToSeeButtonAnswersAgainAfterItsPause) {
  InPane();
  Control* button = table.NewControl();
  ASSERT_NE(button, nullptr);
  // The table keeps the button by its control id, and the pane's timer 7 uses that to enable it
  // again. The test starts this timer itself on the pane's window.
  table.SetKanPaiButton(button->id);
  table.EnableControlClick(button, FALSE);
  ::SetTimer(pane->m_hWnd, 7, 15000, nullptr);
  // Ends 10 ms before the 15 seconds are over, so the two checks sit on either side of the moment
  // the timer fires.
  RunFor(14990);
  EXPECT_FALSE(button->IsClickable());
  RunFor(10);
  EXPECT_TRUE(button->IsClickable());
}

// ---- the turn time-out ------------------------------------------------------------------

TEST_F(Trustee, ExpiryDecisions) {
  InPane();
  using P = PendingOp;
  // drawn0 and drawn3 fill place 0 of hands[0], the player before us, and of hands[3], our own; -1
  // leaves it empty. The default pointTo of 2 is neither of the two.
  struct Case {
    const char* name;
    bool lookOn = false, clock = true;
    int pointTo = 2, drawn0 = -1, drawn3 = -1, deferred = 0, pending = P::OP_NONE, chi = 1, shown0 = 0;
    int lifted = -1;  // a lifted local tile, its other copies laid as a pung
    Calls calls;
    bool drawTimer = false, discardTimer = false;
    int deferredAfter = 0, trusteeAfter = 0;
  };
  const int flower = Id(42);
  std::vector<Case> cases(16);
  cases[0] = {.name = "a looker-on", .lookOn = true, .pointTo = 6, .drawn3 = Id(5), .calls = {}};
  // Without a running clock the bar is hidden but no turn is played, even though we hold a drawn
  // tile.
  cases[1] = {.name = "no clock", .clock = false, .pointTo = 6, .drawn3 = Id(5), .calls = {"HideOperateBar 0"}};
  // Place 0 of that player's hand is empty, so a draw is due; in the next case a tile lies there
  // and a discard is due instead. Neither request goes out at the expiry itself, which just sets
  // the timer.
  cases[2] = {.name = "the player before us must draw", .pointTo = 0, .calls = {"HideOperateBar 0"}, .drawTimer = true};
  cases[3] = {.name = "the player before us must discard",
              .pointTo = 0,
              .drawn0 = Id(7),
              .calls = {"HideOperateBar 0"},
              .discardTimer = true};
  // trusteeAfter counts the expiries in which we were discarded for; the third in a row turns
  // trustee play on.
  cases[4] = {.name = "our drawn tile is discarded",
              .pointTo = 6,
              .drawn3 = Id(5),
              .calls = {"HideOperateBar 0", "ClearSelectionMarks", "DoDiscard 0"},
              .trusteeAfter = 1};
  cases[5] = {.name = "our drawn flower is replaced",
              .pointTo = 6,
              .drawn3 = flower,
              .calls = {"HideOperateBar 0", "ClearSelectionMarks", "DoReplaceFlower 0"},
              .trusteeAfter = 1};
  // The drawn tile is left alone: a claim that was held back uses up the expiry, so no discard
  // follows and the count stays 0.
  cases[6] = {.name = "a held pung is sent again and nothing else",
              .pointTo = 6,
              .drawn3 = Id(5),
              .deferred = 1,
              .pending = P::OP_PENG,
              .calls = {"HideOperateBar 0", "SetPendingOperation 0", "DoPeng"},
              .deferredAfter = 1};
  // On our turn without a drawn tile the kong can only be on a discard. With one, the lifted tile
  // decides, as the next two cases show.
  cases[7] = {.name = "a held kong on a discard",
              .pointTo = 6,
              .deferred = 1,
              .pending = P::OP_KONG,
              .calls = {"HideOperateBar 0", "SetPendingOperation 0", "DoExposedKong"}};
  cases[8] = {.name = "a held added kong",
              .pointTo = 6,
              .drawn3 = Id(5, 3),
              .deferred = 1,
              .pending = P::OP_KONG,
              .lifted = Id(5, 3),
              .calls = {"HideOperateBar 0", "SetPendingOperation 0", "DoAddedKong " + std::to_string(Id(5, 3))},
              .deferredAfter = 1};
  // Nothing is raised, so there is no tile to name for the kong. The held claim is cleared and the
  // expiry ends without a discard.
  cases[9] = {.name = "a held kong with a drawn tile but nothing lifted is dropped",
              .pointTo = 6,
              .drawn3 = Id(5),
              .deferred = 1,
              .pending = P::OP_KONG,
              .calls = {"HideOperateBar 0", "SetPendingOperation 0"}};
  cases[10] = {.name = "a held win",
               .pointTo = 2,
               .deferred = 1,
               .pending = P::OP_HU,
               .calls = {"HideOperateBar 0", "SetPendingOperation 0", "DoHu"}};
  // Unlike the pung, kong and win, the chow is sent with its operation still pending: there is no
  // SetPendingOperation entry before DoChi.
  cases[11] = {.name = "a held chow made", .pointTo = 6, .deferred = 1, .pending = P::OP_CHI,
               .calls = {"HideOperateBar 0", "DoChi"}, .deferredAfter = 1};
  // After DoChi returns 0 the lifted tiles are put back, the clock is set to the discard time of
  // 15 from word 18, and the draw follows in the same expiry.
  cases[12] = {.name = "a held chow that fails: we draw at once",
               .pointTo = 6,
               .deferred = 1,
               .pending = P::OP_CHI,
               .chi = 0,
               .calls = {"HideOperateBar 0", "DoChi", "ClearSelectionMarks", "LayoutSeat 3",
                         "StorePendingOperation 0", "SetCountdownSound 1", "SetClockSeconds 15", "DoDraw"}};
  cases[13] = {.name = "an open chow choice on another's turn is cleared",
               .pointTo = 2,
               .pending = P::OP_CHI,
               .calls = {"HideOperateBar 0", "ClearSelectionMarks"}};
  // Marks are cleared twice: once when the unfinished choice is closed and once more ahead of the
  // discard.
  cases[14] = {.name = "an unfinished kong choice on our turn, then the discard",
               .pointTo = 6,
               .drawn3 = Id(5),
               .pending = P::OP_KONG,
               .calls = {"HideOperateBar 0", "SetPendingOperation 0", "ClearSelectionMarks", "LayoutSeat 3",
                         "ClearSelectionMarks", "DoDiscard 0"},
               .trusteeAfter = 1};
  // shown[0].bUsed stands for that last discard. The steps from StorePendingOperation on are those
  // of the failed chow.
  cases[15] = {.name = "our turn without a tile while the last discard shows: we draw",
               .pointTo = 6,
               .shown0 = 1,
               .calls = {"HideOperateBar 0", "StorePendingOperation 0", "SetCountdownSound 1",
                         "SetClockSeconds 15", "DoDraw"}};
  // Setting the other player's timer and sending our held claim don't exclude each other, so both
  // results are expected from one expiry.
  cases.push_back({.name = "watching the player before us and a held pung: both",
                   .pointTo = 0,
                   .deferred = 1,
                   .pending = P::OP_PENG,
                   .calls = {"HideOperateBar 0", "SetPendingOperation 0", "DoPeng"},
                   .drawTimer = true,
                   .deferredAfter = 1});

  for (const Case& c : cases) {
    app.SetLookOn(c.lookOn);
    // Done for each case, because the one without a clock leaves the pane stopped.
    if (c.clock) pane->StartClock();
    else pane->ResetTable();
    table.calls.clear();
    table.ClearPlaces();
    table.SetTrustee(0);
    table.SetDeferred(c.deferred);
    table.pending = c.pending;
    table.pointTo = c.pointTo;
    table.chiResult = c.chi;
    table.seconds = 0;
    if (c.drawn0 >= 0) {
      table.Places().hands[0][0].nFace = c.drawn0;
      table.Places().hands[0][0].bUsed = 1;
    }
    if (c.drawn3 >= 0) table.Stand(0, c.drawn3);
    if (c.lifted >= 0) {
      // Comes after Stand, which would reset the mark. The laid copies below are of code 5, so a
      // lifted tile has to be the fourth copy of that code.
      table.Places().hands[3][0].bRaised = 1;
      for (int k = 0; k < 3; ++k) table.Laid(3, 14 + k, Id(5, k), TileMeld::MELD_PENG);
    }
    table.Places().shown[0].bUsed = c.shown0;
    table.OnClockExpired();
    EXPECT_EQ(table.calls, c.calls) << c.name;
    EXPECT_EQ(table.GetAutoDrawTimer() != 0, c.drawTimer) << c.name;
    EXPECT_EQ(table.GetAutoDiscardTimer() != 0, c.discardTimer) << c.name;
    EXPECT_EQ(table.Deferred(), c.deferredAfter) << c.name;
    EXPECT_EQ(table.GetTrusteeState(), c.trusteeAfter) << c.name;
    // Drops a timer this case started, so the next case's checks don't see it.
    table.KillTurnTimers();
  }
}

// A drag never outlives the automatic discard: the tile is dropped where the
// cursor is (off the hand: at the hand's left end) before the drawn tile goes.
TEST_F(Trustee, TheExpiryEndsARunningDragBeforeItDiscards) {
  InPane();
  table.pointTo = 6;
  table.Hand(Id(5), {Id(1), Id(2), Id(3)});
  // Place 1 holds the 1m. The cursor is then moved to the screen's corner, off the hand.
  table.Dragging(1);
  ::SetCursorPos(0, 0);
  table.OnClockExpired();
  EXPECT_EQ(table.calls,
            (Calls{"HideOperateBar 0", "LayoutSeat 3", "Wave 29100/17", "ClearSelectionMarks", "DoDiscard 0"}));
  // The 1m went from place 1 to place 3, the left end, and 2m and 3m each moved down by one. Place
  // 0 was not part of the shift, so "DoDiscard 0" still names the drawn tile.
  const TileRecord* hand = table.Places().hands[3];
  EXPECT_EQ(hand[1].nFace, Id(2));
  EXPECT_EQ(hand[2].nFace, Id(3));
  EXPECT_EQ(hand[3].nFace, Id(1));
  EXPECT_EQ(table.GetDragState(MahjongTableGame::DRAG_RUNNING), 0);
  EXPECT_EQ(table.GetDragState(MahjongTableGame::DRAG_DONE), 1);
}

TEST_F(Trustee, TheAutomaticTimersFireAfterTheirDelays) {
  InPane();
  struct Case {
    const char* name;
    int claimWindow, drawn0;
    DWORD ms;
    const char* request;
  };
  // Word 40 and the fixed part give 2 + 2 = 4 seconds for a discard or an open claim window. Only
  // a draw with the window closed adds the 10 seconds of the claim time-out.
  const Case cases[] = {
      {"draw, claim window closed: word 40 + 2 + the claim time-out", 0, -1, 14000, "RequestAutoDraw"},
      {"draw, claim window open", 1, -1, 4000, "RequestAutoDraw"},
      {"discard", 0, Id(7), 4000, "RequestAutoDiscard"},
  };
  for (const Case& c : cases) {
    table.calls.clear();
    table.ClearPlaces();
    table.pointTo = 0;
    table.seconds = 0;
    table.claimWindow = c.claimWindow;
    if (c.drawn0 >= 0) {
      table.Places().hands[0][0].nFace = c.drawn0;
      table.Places().hands[0][0].bUsed = 1;
    }
    table.OnClockExpired();
    // Stops 10 ms early, so a delay that is too short fails here and one that is too long fails at
    // the next check.
    RunFor(c.ms - 10);
    EXPECT_EQ(Count(c.request), 0u) << c.name;
    RunFor(10);
    EXPECT_EQ(Count(c.request), 1u) << c.name;
    EXPECT_EQ(table.GetAutoDrawTimer() + table.GetAutoDiscardTimer(), 0u) << c.name;
    // Longer than each of the delays, with the pane's clock still ticking at 0 seconds. Those
    // ticks must not start the timer a second time.
    RunFor(20000);
    EXPECT_EQ(Count(c.request), 1u) << c.name << ": once";
  }
}

TEST_F(Trustee, ServerSecondsOutOfRangeGiveDelaysFromNoneToAnHour) {
  InPane();
  struct Case {
    int word40, claimTimeout;
    DWORD ms;
  };
  // The claim window is closed, so the sums are -100 + 2 + 10 = -88 seconds, raised to the 10 ms
  // minimum; a sum beyond the range of int; and 3000 + 2 + 1000 = 4002 seconds. The last two are
  // held at 3600000 ms.
  const Case cases[] = {{-100, 10, 10}, {2147483647, 2147483647, 3600000}, {3000, 1000, 3600000}};
  for (const Case& c : cases) {
    Word(40, c.word40);
    Word(39, c.claimTimeout);
    table.calls.clear();
    table.pointTo = 0;
    table.seconds = 0;
    table.OnClockExpired();
    // For the first case this runs 0 ms, which checks that the request is not sent from within the
    // expiry.
    RunFor(c.ms - 10);
    EXPECT_EQ(Count("RequestAutoDraw"), 0u) << c.word40;
    RunFor(10);
    EXPECT_EQ(Count("RequestAutoDraw"), 1u) << c.word40;
  }
}

TEST_F(Trustee, AnAutomaticTimerThatOutlivesItsTurnDoesNothing) {
  InPane();
  table.pointTo = 0;
  table.OnClockExpired();
  ASSERT_NE(table.GetAutoDrawTimer(), 0u);
  table.KillTurnTimers();  // what a draw notification does first
  EXPECT_EQ(table.GetAutoDrawTimer(), 0u);
  // Well past the 14 seconds the draw would have waited.
  RunFor(20000);
  EXPECT_EQ(Count("RequestAutoDraw"), 0u);

  // Each change breaks one of the conditions the timer was started under: the clock points to that
  // player, no seconds are left, their place 0 is empty, and the clock runs.
  const std::vector<std::pair<const char*, std::function<void()>>> movedOn = {
      {"the clock turned on", [&] { table.pointTo = 2; }},
      {"the clock was set again", [&] { table.seconds = 60; }},
      {"the player drew meanwhile", [&] { table.Places().hands[0][0].bUsed = 1; }},
      {"the clock stopped", [&] { pane->ResetTable(); }},
  };
  for (const auto& [name, change] : movedOn) {
    // The loop restores all four conditions before the expiry, so just the one change can hold the
    // request back.
    pane->StartClock();
    table.ClearPlaces();
    table.pointTo = 0;
    table.seconds = 0;
    table.OnClockExpired();
    change();
    // Passes the 14 second mark, so the timer does fire; it must find the changed turn, send
    // nothing and clear its own id.
    RunFor(15000);
    EXPECT_EQ(Count("RequestAutoDraw"), 0u) << name;
    EXPECT_EQ(table.GetAutoDrawTimer(), 0u) << name;
  }
}

TEST_F(Trustee, ThreeExpiriesInARowSwitchTrusteePlayOn) {
  InPane();
  // Each call is a full missed turn of ours: the clock on us, a drawn tile at place 0 and the time
  // run out.
  const auto expire = [&] {
    table.pointTo = 6;
    table.Stand(0, Id(5));
    table.OnClockExpired();
  };
  expire();
  expire();
  EngineMessage sort;
  sort.id = 210030;
  // The count stood at 2. Without this reset the next expiry would be the third and switch trustee
  // play on.
  table.OnGameMessage(sort);  // any bar command, as a tile click, starts the count again
  EXPECT_EQ(table.GetTrusteeState(), 0);
  expire();
  expire();
  EXPECT_EQ(Count("OnCmdTrustee"), 0u);
  // Third in a row since the reset. The tile is discarded here as well, which makes 2 + 2 + 1 = 5
  // discards.
  expire();
  EXPECT_EQ(Count("OnCmdTrustee"), 1u);
  EXPECT_EQ(table.GetTrusteeState(), 3);
  EXPECT_EQ(Count("DoDiscard 0"), 5u);

  // The robot was slower than the clock: the expiry discards and trustee play stays on.
  expire();
  // The state stays at 3 and the command is not sent again, as a second one could otherwise be
  // taken for a new switch.
  EXPECT_EQ(Count("OnCmdTrustee"), 1u);
  EXPECT_EQ(table.GetTrusteeState(), 3);
  EXPECT_EQ(Count("DoDiscard 0"), 6u);
}

TEST_F(Trustee, TheTrusteeMarkTakesSeededColoursButNeverTheKey) {
  InPane();
  // The plane's colour 0x0000FF is pure red in COLORREF order, the same as the 255, 0, 0 put into
  // header words 7 to 9. Those words tell the tick which pixels belong to the mark.
  Entity* mark = table.CreatePlane(2, 50, 50, 4, 3, 0x0000FF, 0);
  ASSERT_NE(mark, nullptr);
  CanvasEntity canvas(*mark);
  canvas.SetPixel(0, 0, 0x00FF00);  // a pixel of another colour stays
  ActionHeader header;
  header.Set(7, 255);
  header.Set(8, 0);
  header.Set(9, 0);
  // The seeds share one header. Each tick has to store its new colour there, or the next would
  // look for the old one and recolour nothing.
  for (unsigned seed : {1u, 77u, 2024u}) {
    ::srand(seed);
    // Draws the three numbers ahead of the tick; seeding again below makes the tick draw the same
    // ones, in the order red, green, blue.
    const int r = ::rand() & 0xFF, g = ::rand() & 0xFF, b = ::rand() & 0xFF;
    ::srand(seed);
    EXPECT_EQ(MahjongTableGame::TrusteeMarkRecolourTick(mark, &header, nullptr, 0), 0);
    EXPECT_EQ(header.Int(7), r);
    EXPECT_EQ(header.Int(8), g);
    EXPECT_EQ(header.Int(9), b);
    EXPECT_EQ(canvas.GetPixel(1, 1), ColorToPixel(RGB(r, g, b), 0xFF00FF)) << seed;
    EXPECT_EQ(canvas.GetPixel(0, 0), ColorToPixel(0x00FF00, 0xFF00FF)) << seed;
  }
  // This seed's first three draws make the colour key: the tick is skipped.
  const DWORD before = canvas.GetPixel(1, 1);
  // Saved to show that a skipped tick also leaves the stored colour alone, so a later tick still
  // finds the mark's pixels.
  const INT_PTR words[] = {header.w[7], header.w[8], header.w[9]};
  ::srand(8973372);
  // Confirms that the generator still gives this seed its expected first number. The draw uses up
  // one number, so the seed is set again before the tick.
  ASSERT_EQ(::rand() & 0xFF, 0xFF);
  ::srand(8973372);
  EXPECT_EQ(MahjongTableGame::TrusteeMarkRecolourTick(mark, &header, nullptr, 0), 0);
  EXPECT_EQ(canvas.GetPixel(1, 1), before);
  EXPECT_EQ(header.w[7], words[0]);
  EXPECT_EQ(header.w[8], words[1]);
  EXPECT_EQ(header.w[9], words[2]);
  EXPECT_EQ(MahjongTableGame::TrusteeMarkRecolourTick(nullptr, &header, nullptr, 0), 0) << "a mark that is gone";
}

}  // namespace
}  // namespace trustee_test

// ---- against the scripted game server ------------------------------------------------

namespace trustee_test {
namespace {

// Runs the idle report over the harness's own connection to a scripted server instead of the
// counting double, with the same RobotTable as the table on show.
class TrusteeOnServer : public table_harness::TableHarness {
 protected:
  void TearDown() override {
    if (top.m_hWnd) top.DestroyWindow();
    // frame is a member of this class and is destroyed before the base fixture, so the application
    // must not keep its address.
    app.m_pMainWnd = nullptr;
    TableHarness::TearDown();
  }
  RobotTable robot;
  CWnd top;
  PaneFrame frame;
};

TEST_F(TrusteeOnServer, TheIdleReportOfOurChairReachesTheServerOnce) {
  Identity(1, false);
  // The script takes the usual entry and then one idle report. The empty tail means a second
  // report would have no scripted answer.
  ASSERT_TRUE(Serve(Script("enter_running.txt") + "expect MJ_IDLE_REPORT len=32 reply=1\nreply MJ_RESULT_OK\n"));
  app.table = &robot;
  ASSERT_TRUE(top.CreateEx(0, AfxRegisterWndClass(0), "", WS_POPUP, 0, 0, 500, 400, nullptr, nullptr));
  auto* pane = new CMJGameTableView2;
  ASSERT_TRUE(pane->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 400, 300), &top, AFX_IDW_PANE_FIRST,
                           nullptr));
  frame.pane = pane;
  app.m_pMainWnd = &frame;
  pane->StartClock();

  // The banker comes from what the server sent on entry, so the expected tick is worked out and
  // not fixed.
  const int seats = 4, banker = app.info.GetBanker();
  // Adding seats before the second % keeps the distance positive: for banker 2, (1 - 2) % 4 is -1
  // in C++, which becomes 3, and the report is due at 30 + 30 = 60.
  const int expected = 30 + 10 * (((1 - banker) % seats + seats) % seats);
  const auto reports = [&] {
    int n = 0;
    // Counts the server's log lines for this message id, so a report is seen only once it has
    // arrived at the other end.
    for (const std::string& line : ServerLog()) n += line.find("recv id=229405") != std::string::npos;
    return n;
  };
  robot.seconds = 0;
  std::vector<int> at;
  // The latest chair reports at tick 60, so ten more ticks are left to catch a repeat.
  for (int t = 1; t <= 70; ++t) {
    // The log is read right before and after each tick, so the report has to be in it by the time
    // OnTimer returns.
    const int before = reports();
    robot.OnTimer(kClock);
    if (reports() != before) at.push_back(t);
  }
  EXPECT_EQ(at, std::vector<int>{expected}) << "banker " << banker << "\n" << ServerDump();
}

}  // namespace
}  // namespace trustee_test
