// The GDI table's mouse over the local hand: hit tests, hover, clicks and the
// right-button drop.
#include <gtest/gtest.h>

#include "client/seats/game_info.h"
#include "tests/table/v1_doubles.h"

namespace {

using table_v1_test::kLocalArea;
using table_v1_test::Stand;
using table_v1_test::V1Table;

// Feeds pane coordinates to the mouse handlers over a hand of five standing tiles and checks the
// hand records, the drag state and the recorded calls. Hovering lifts a tile, and a lifted tile is
// what a left click discards and a right press grabs, so the tests lift one first. In the drag
// state, slot 0 is the dragged face, 1 its new mark, 2 the source record or -1, 3 the column it
// came from and 5 the flag of a running drag. Left clicks during a kong or chow choice take their
// own path, chosen by the pending operation.
constexpr int L = kLocalArea.left, T = kLocalArea.top;
const std::vector<std::string> kDropEnd = {"LayoutSeat 3", "Wave 29100/17"};

// Records 1..5 hold faces 10..14; a higher index stands further left.
void FiveTiles(V1Table& t) {
  // Record 1 stands at x 168 and record 5 at x 0. Record 0, the drawn tile's place, stays empty,
  // so a test that needs a drawn tile sets it itself.
  for (int i = 1; i <= 5; ++i) Stand(t.Hand(3)[i], 9 + i, 42 * (5 - i));
}

std::vector<int> Faces(V1Table& t) {
  std::vector<int> f;
  for (int i = 1; i <= 5; ++i) f.push_back(t.Hand(3)[i].nFace);
  return f;
}

TEST(V1Mouse, HitTestsAnswerUsedStandingUndimmedTilesIn42By70Boxes) {
  V1Table t;
  FiveTiles(t);
  t.Hand(3)[4].bDimmed = 1;  // at x 42
  t.Hand(3)[3].bStand = 0;   // at x 84
  // Left and top edges belong to a box, right and bottom edges do not: x 41 still hits record 5,
  // while x 210 is one past record 1, which covers 168 to 209.
  struct Case { int x, y, want; } cases[] = {
      {L, T, 5},           {L + 41, T + 69, 5},  {L + 42, T + 10, -1}, {L + 84, T + 10, -1},
      {L + 126, T, 2},     {L + 168, T + 30, 1}, {L + 210, T + 30, -1}, {L - 1, T + 10, -1},
      {L + 10, T - 1, -1}, {L + 10, kLocalArea.bottom, -1},
  };
  for (auto c : cases) EXPECT_EQ(t.HitTestLocalHand(c.x, c.y), c.want) << c.x - L << "," << c.y - T;
}

TEST(V1Mouse, SelectOnlyLiftsOneTileAndGetSelectedIndexFindsIt) {
  V1Table t;
  FiveTiles(t);
  t.Hand(3)[2].bRaised = 1;
  t.SelectOnly(3, 4);
  EXPECT_EQ(t.Hand(3)[2].bRaised, 0);
  EXPECT_EQ(t.GetSelectedIndex(3), 4);
  // The record is still raised here; being unused is enough to leave it out of the search.
  t.Hand(3)[4].bUsed = 0;
  EXPECT_EQ(t.GetSelectedIndex(3), -1);
  EXPECT_EQ(t.GetSelectedIndex(7), -1);
}

TEST(V1Mouse, DropHandTileMovesTheDraggedFace) {
  // Moving to a higher record closes the gap first, so face 11 from record 2 dropped on 5 lands in
  // 4. Moving to a lower one lands on the target itself: face 13 from record 4 goes to 2, and
  // faces 11 and 12 shift up to 3 and 4. Without a target, the dragged column decides between the
  // left end and no move.
  struct Case {
    const char* what;
    int source, target, draggedX;
    std::vector<int> faces;
  } cases[] = {
      {"leftwards over two tiles lands in front of the target", 2, 5, 126, {10, 12, 13, 11, 14}},
      {"rightwards lands at the target", 4, 2, 42, {10, 13, 11, 12, 14}},
      {"onto itself", 3, 3, 84, {10, 11, 12, 13, 14}},
      {"no column, left of the last tile: the left end", 2, -1, -20, {10, 12, 13, 14, 11}},
      {"no column, beyond the left edge: stays", 2, -1, -43, {10, 11, 12, 13, 14}},
      {"no column, right of the last tile: stays", 2, -1, 5, {10, 11, 12, 13, 14}},
      {"the drawn-tile place without a drawn tile means record 1", 3, 0, 84, {12, 10, 11, 13, 14}},
      {"no source", -1, 2, 0, {10, 11, 12, 13, 14}},
      {"a target beyond the hand", 2, 40, 0, {10, 11, 12, 13, 14}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    V1Table t;
    FiveTiles(t);
    int* drag = t.Drag();
    drag[2] = c.source;
    if (c.source >= 0) {
      TileRecord& s = t.Hand(3)[c.source];
      drag[0] = s.nFace;
      drag[3] = s.nX;
      s.nX = c.draggedX;
      s.bDragged = s.bRaised = 1;
      s.bDimmed = 1;
    }
    drag[5] = 1;
    t.DropHandTile(c.target);
    EXPECT_EQ(Faces(t), c.faces);
    for (int i = 1; i <= 5; ++i) {
      EXPECT_EQ(t.Hand(3)[i].nX, 42 * (5 - i)) << i;  // the source is back at its column
      EXPECT_EQ(t.Hand(3)[i].bDragged | t.Hand(3)[i].bRaised, 0) << i;
    }
    // Drops that move nothing end the same way, with a new layout, the sound and the drag state
    // cleared.
    EXPECT_EQ(t.calls, kDropEnd);
    EXPECT_EQ(drag[5], 0);
    EXPECT_EQ(drag[2], -1);
  }
}

TEST(V1Mouse, LandingTileKeepsTheDraggedNewMarkAndIsNotDimmed) {
  V1Table t;
  FiveTiles(t);
  t.Hand(3)[3].bNewTile = 1;
  int* drag = t.Drag();
  drag[0] = 11;
  drag[1] = 1;  // the dragged tile was new
  drag[2] = 2;
  drag[3] = 126;
  t.Hand(3)[2].bDimmed = 1;
  t.DropHandTile(4);
  // Source 2 and target 4 put face 11 in record 3, and face 12 slides from record 3 to record 2.
  EXPECT_EQ(Faces(t), (std::vector<int>{10, 12, 11, 13, 14}));
  EXPECT_EQ(t.Hand(3)[3].bNewTile, 1);
  EXPECT_EQ(t.Hand(3)[3].bDimmed, 0);
  EXPECT_EQ(t.Hand(3)[2].bNewTile, 1);  // the mark moved with tile 12
}

TEST(V1Mouse, HoverLiftsOneTileAndLeavingTheHandLowersIt) {
  V1Table t;
  FiveTiles(t);
  EXPECT_EQ(t.V1MouseMove(0, L + 130, T + 20), 1);
  EXPECT_EQ(t.GetSelectedIndex(3), 2);
  EXPECT_EQ(t.calls, kDropEnd);
  t.calls.clear();
  EXPECT_EQ(t.V1MouseMove(0, L + 140, T + 20), 1);  // the same tile: nothing
  EXPECT_TRUE(t.calls.empty());
  EXPECT_EQ(t.V1MouseMove(0, L + 20, T - 30), 0);
  EXPECT_EQ(t.GetSelectedIndex(3), -1);
  EXPECT_EQ(t.calls, kDropEnd);
  t.calls.clear();
  t.pending = 3;  // a chow choice is open: the mouse lifts nothing
  // The lifted tile was already lowered above, so this checks that the open choice stops a new
  // lift.
  EXPECT_EQ(t.V1MouseMove(0, L + 130, T + 20), 0);
  EXPECT_EQ(t.GetSelectedIndex(3), -1);
}

TEST(V1Mouse, ThePanesMouseReachesTheTablesHandlers) {
  V1Table t;
  FiveTiles(t);
  t.OnViewMouseMove(0, L + 130, T + 20);
  EXPECT_EQ(t.GetSelectedIndex(3), 2);
  // The left click needs a drawn tile as well as the lift from the mouse move before it. DoDiscard
  // is only recorded, so the tile is still there and lifted for the right press.
  t.Hand(3)[0].bUsed = 1;
  t.OnViewLButtonDown(0, L + 130, T + 20);
  t.OnViewRButtonDown(0, L + 130, T + 20);
  EXPECT_EQ(t.Drag()[2], 2);
  EXPECT_EQ(t.calls.back(), "DoDiscard 2");
}

TEST(V1Mouse, RightDragMovesTheLiftedTileAndDropsInTheColumnOutside) {
  V1Table t;
  FiveTiles(t);
  t.SelectOnly(3, 4);                              // face 13 at x 42
  EXPECT_EQ(t.V1RButtonDown(L + 50, T + 20), 2);  // grab offset 8
  t.V1MouseMove(MK_RBUTTON, L + 100, T + 20);
  // The grab offset is kept while dragging: 100 - 8 = 92.
  EXPECT_EQ(t.Hand(3)[4].nX, 92);
  EXPECT_EQ(t.Hand(3)[4].bDragged, 1);
  EXPECT_EQ(t.Drag()[5], 1);
  // Below the hand with the button held: the column of record 2 (x 126..168).
  t.calls.clear();
  t.V1MouseMove(MK_RBUTTON, L + 150, T + 100);
  // The drop goes from record 4 to record 2, the column under x 150.
  EXPECT_EQ(Faces(t), (std::vector<int>{10, 13, 11, 12, 14}));
  EXPECT_EQ(t.calls, kDropEnd);
  // A tile that is not lifted cannot be grabbed.
  EXPECT_EQ(t.V1RButtonDown(L + 10, T + 20), 0);
  EXPECT_EQ(t.Drag()[2], -1);
}

TEST(V1Mouse, LeftClickDiscardsOrReplacesOnlyALiftedTileOnTheOwnTurn) {
  struct Case {
    const char* what;
    // The flower row uses face 140 because this double counts faces from 136 up as flowers.
    int face, pointTo, drawn, lifted;
    std::vector<std::string> calls;
  } cases[] = {
      {"lifted tile discarded", 20, 6, 1, 1, {"DoDiscard 2"}},
      {"lifted flower replaced", 140, 6, 1, 1, {"DoReplaceFlower 2"}},
      {"tile not lifted", 20, 6, 1, 0, {}},
      {"no drawn tile", 20, 6, 0, 1, {}},
      {"not the own turn", 20, 2, 1, 1, {}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    V1Table t;
    FiveTiles(t);
    t.Hand(3)[2].nFace = c.face;
    t.Hand(3)[2].bRaised = c.lifted;
    t.Hand(3)[0].bUsed = c.drawn;
    t.pointTo = c.pointTo;
    t.OnTableLButtonDown(0, L + 130, T + 20);
    EXPECT_EQ(t.calls, c.calls);
  }
}

TEST(V1Mouse, KongChoiceByTheCopiesPlace) {
  struct Case { int meld; std::vector<std::string> calls; } cases[] = {
      {0, {"LayoutSeat 3", "DoConcealedKong 12"}},
      {TileMeld::MELD_PENG, {"LayoutSeat 3", "DoAddedKong 12"}},
      {TileMeld::MELD_CHI, {"LayoutSeat 3"}},
  };
  for (auto& c : cases) {
    V1Table t;
    FiveTiles(t);
    // Face 13 must leave record 4, or FindHandTile would stop there before reaching record 14.
    // GetOtherCopies(12) lists 13 first, so the meld kind of record 14 decides between a concealed
    // kong, an added kong and neither.
    t.Hand(3)[4].nFace = 30;
    Stand(t.Hand(3)[14], 13, 0);  // another copy of tile 12
    t.Hand(3)[14].nMeld = c.meld;
    t.pending = 2;
    t.OnTableLButtonDown(0, L + 90, T + 20);  // record 3, face 12
    EXPECT_EQ(t.calls, c.calls) << c.meld;
  }
}

}  // namespace

namespace {

class ChiTable : public V1Table {
 public:
  CMJAppGameInfo info;
  int seconds = 0;
  CMJAppGameInfo* GetGameInfo() override { return &info; }
  int GetClockSeconds() override { return seconds; }
  void SetClockSeconds(int s) override { Rec("Seconds", s); }
  void OnClockExpired() override { Rec("Expired"); }
};

// Claim time 10; the choice began with 4 seconds used.
TEST(V1Mouse, ChowChoiceWaitsOutAContestedClaim) {
  // In a contested claim the clock is set to its reading less the 4 seconds used earlier: 9 - 4 =
  // 5 waits on, 4 - 4 = 0 expires at once, and 3 - 4 is below zero, so the chow goes out directly.
  struct Case {
    const char* what;
    int contested, secondsLeft;
    std::vector<std::string> tail;
  } cases[] = {
      {"not contested", 0, 5, {"DoChi"}},
      {"contested, 5 seconds of the claim left", 1, 9, {"Seconds 5"}},
      {"contested, the claim time used up", 1, 4, {"Seconds 0", "Expired"}},
      {"contested, more used than the claim time", 1, 3, {"DoChi"}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    ChiTable t;
    t.info.GetOptionRecord()[39] = 10;
    ClaimOption* chi = t.GetClaimOption(CLAIM_REC_CHI);
    chi->nContested = c.contested;
    chi->nChowTime = 4;
    t.seconds = c.secondsLeft;
    FiveTiles(t);
    // The first tile of the chow is the one already lifted; the click on record 2 completes the
    // pair.
    t.Hand(3)[1].bRaised = 1;
    t.pending = 3;
    t.OnTableLButtonDown(0, L + 130, T + 20);  // the second tile of the chow
    std::vector<std::string> want = {"LayoutSeat 3"};
    want.insert(want.end(), c.tail.begin(), c.tail.end());
    EXPECT_EQ(t.calls, want);
  }
}

}  // namespace
