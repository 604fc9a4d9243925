// Seat arithmetic: chairs to screen positions and back, stepping, neighbours.
#include <gtest/gtest.h>

#include <climits>

#include "tests/client/seats/seats_fixture.h"

namespace client_test {
namespace {

using SeatMap = SeatsFixture;

// The own chair is drawn at position 3 and the chairs after it at 0, 1 and 2, whichever chair is
// the own one. Both directions are checked against the same table, so they must be inverses of
// each other.
TEST_F(SeatMap, FourSeatsFromEveryOwnChair) {
  CSeatMap map;
  for (int own = 0; own < 4; ++own) {
    SCOPED_TRACE(own);
    app.SetChair(own);
    // The chairs after the own one sit left, across and right.
    const int expected[4] = {3, 0, 1, 2};
    for (int k = 0; k < 4; ++k) {
      int chair = (own + k) % 4;
      EXPECT_EQ(map.ChairToPosition(chair), expected[k]) << "chair " << chair;
      EXPECT_EQ(map.PositionToChair(expected[k]), chair);
    }
    // A chair or position outside 0 to 3 gives -1, which callers have to expect before using the
    // result as an index.
    EXPECT_EQ(map.ChairToPosition(4), -1);
    EXPECT_EQ(map.ChairToPosition(-1), -1);
    EXPECT_EQ(map.PositionToChair(4), -1);
    EXPECT_EQ(map.PositionToChair(-1), -1);
    int p = 3;
    // The walk starts at the own position and goes 3, 0, 1, 2, while the chairs count up from the
    // own one. `p` steps after the check, so it is back at 3 when the loop ends.
    for (int k = 0; k < 4; ++k, p = map.NextPosition(p)) EXPECT_EQ(map.PositionToChair(p), (own + k) % 4);
    EXPECT_EQ(p, 3) << "four steps come round";
  }
  // The same rule with plain numbers: from chair 2, chair 3 is one step on, and chair 0 is two
  // steps on after wrapping at 4.
  app.SetChair(2);
  EXPECT_EQ(map.ChairToPosition(3), 0);
  EXPECT_EQ(map.ChairToPosition(0), 1);
  EXPECT_EQ(map.ChairToPosition(1), 2);
  EXPECT_EQ(map.PositionToChair(1), 0);
}

// With three players position 1 is unused: the next chair sits at 0 and the one after it at 2.
// Steps between positions must jump over 1, or a walk round the table would stop at an empty
// place.
TEST_F(SeatMap, ThreeSeatsLeaveTheTopEmpty) {
  CSeatMap map;
  map.m_nSeatCount = 3;
  app.SetChair(0);
  EXPECT_EQ(map.ChairToPosition(0), 3);
  EXPECT_EQ(map.ChairToPosition(1), 0);
  EXPECT_EQ(map.ChairToPosition(2), 2);
  EXPECT_EQ(map.ChairToPosition(3), -1);
  EXPECT_EQ(map.NextPosition(0), 2);
  EXPECT_EQ(map.PrevPosition(2), 0);
  EXPECT_EQ(map.NextPosition(2), 3);
  EXPECT_EQ(map.PrevPosition(3), 2);
  int walk[3] = {};
  for (int k = 0, p = 3; k < 3; ++k, p = map.NextPosition(p)) walk[k] = p;
  EXPECT_EQ(walk[0], 3);
  EXPECT_EQ(walk[1], 0);
  EXPECT_EQ(walk[2], 2);
  // Chairs now wrap at 3, so after chair 2 comes (2 + 1) % 3 = 0, at position 0, and chair 1 lands
  // at position 2.
  app.SetChair(2);
  EXPECT_EQ(map.GetNextChair(2), 0);
  EXPECT_EQ(map.GetPrevChair(0), 2);
  EXPECT_EQ(map.ChairToPosition(0), 0);
  EXPECT_EQ(map.ChairToPosition(1), 2);
}

TEST_F(SeatMap, StepsNeverGoNegative) {
  CSeatMap map;
  // In C++ -1 % 4 is -1, so a plain remainder would give a negative position here; 3 is wanted.
  EXPECT_EQ(map.PrevPosition(0), 3);
  EXPECT_EQ(map.NextPosition(-1), 0);
  EXPECT_EQ(map.GetPrevChair(0), 3);
  EXPECT_EQ(map.GetOppositeChair(3), 1);
  EXPECT_EQ(map.GetOppositePosition(-1), 1);
  map.m_nSeatCount = 0;  // before any setter ran: no division by zero
  EXPECT_EQ(map.GetNextChair(1), -1);
  EXPECT_EQ(map.GetPrevChair(1), -1);
}

// A chair from the lobby or the server may be any int: the steps count on
// as numbers do, past the int range.
TEST_F(SeatMap, StepsFromChairsAtTheIntLimits) {
  CSeatMap map;
  // Adding 1 to INT_MAX as an int would overflow; counted without that limit, 2^31 is 0 modulo 4.
  // One step back from INT_MIN gives 3.
  struct Case {
    int value, next, prev, opposite;
    bool seated;  // a negative chair is nobody's: no position, no neighbour
  } cases[] = {
      {INT_MAX, 0, 2, 1, true},   // 2^31 - 1 is 3 modulo 4
      {INT_MIN, 1, 3, 2, false},  // -2^31 is 0 modulo 4
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(map.GetNextChair(c.value), c.next);
    EXPECT_EQ(map.GetPrevChair(c.value), c.prev);
    EXPECT_EQ(map.GetOppositeChair(c.value), c.opposite);
    EXPECT_EQ(map.GetOppositePosition(c.value), c.opposite);
    EXPECT_EQ(map.NextPosition(c.value), c.next);
    // (opposite + 1) % 4 is three steps forward, the same as one step back: 2 for INT_MAX and 3
    // for INT_MIN.
    EXPECT_EQ(map.PrevPosition(c.value), (c.opposite + 1) % 4);
    app.SetChair(c.value);  // a looker-on watching a chair no table has
    EXPECT_EQ(map.ChairToPosition(c.value), c.seated ? 3 : -1);
    EXPECT_EQ(map.ChairToPosition(c.next), c.seated ? 0 : -1);
    // Position 2 holds the chair before the own one, and this direction gives a chair even in the
    // row where chairs map to no position.
    EXPECT_EQ(map.PositionToChair(2), c.prev);
  }
}

TEST_F(SeatMap, NeighbourAndOtherPositions) {
  // Pairs come in ascending order, not as previous and next. Position 1 is answered even at three
  // seats, and an unsupported seat count gives -1 even when the position is bad too, as in {2, 7}.
  struct Case {
    int seats, p, a, b;
  } cases[] = {
      {4, 0, 1, 3},   {4, 1, 0, 2},   {4, 2, 1, 3}, {4, 3, 0, 2},  //
      {3, 0, 2, 3},   {3, 1, 0, 2},   {3, 2, 0, 3}, {3, 3, 0, 2},  //
      {4, 4, 9, 9},   {3, -1, 9, 9},                               // other positions leave them
      {5, 0, -1, -1}, {2, 7, -1, -1},                              // other seat counts
  };
  for (const auto& c : cases) {
    CSeatMap map;
    map.m_nSeatCount = c.seats;
    // 9 is no possible answer, so it tells outputs left alone from outputs set to -1.
    int a = 9, b = 9;
    map.GetNeighbourPositions(c.p, &a, &b);
    EXPECT_EQ(a, c.a) << c.seats << " seats, position " << c.p;
    EXPECT_EQ(b, c.b) << c.seats << " seats, position " << c.p;
  }
  CSeatMap map;
  // Works among positions 0 to 2 and gives the two others; for 0 the order is 2, then 1. Position
  // 3 leaves the outputs alone.
  struct Other {
    int p, a, b;
  } others[] = {{0, 2, 1}, {1, 0, 2}, {2, 0, 1}, {3, 9, 9}, {-1, 9, 9}};
  for (const auto& o : others) {
    int a = 9, b = 9;
    map.GetOtherPositions(o.p, &a, &b);
    EXPECT_EQ(a, o.a) << o.p;
    EXPECT_EQ(b, o.b) << o.p;
  }
}

TEST_F(SeatMap, TableSizeComesFromTheTablePane) {
  CSeatMap map;
  EXPECT_EQ(map.GetTableWidth(), 0) << "no main frame";
  struct Pane : TablePaneLink {
    // No window is needed, since the sizes come from the two view getters.
    CWnd* GetPaneWindow() override { return nullptr; }
    int GetViewWidth() override { return 640; }
    int GetViewHeight() override { return 480; }
    void DrawBackground(CDC*, const RECT*) override {}
  } pane;
  struct Frame : TestMainFrame {
    TablePaneLink* table = nullptr;
    TablePaneLink* GetTablePane() override { return table; }
  } frame;
  frame.table = &pane;
  app.m_pMainWnd = &frame;
  EXPECT_EQ(map.GetTableWidth(), 640);
  EXPECT_EQ(map.GetTableHeight(), 480);
  // The frame is a local and the app lives on into TearDown, so the pointer is cleared before the
  // frame goes.
  app.m_pMainWnd = nullptr;
}

}  // namespace
}  // namespace client_test
