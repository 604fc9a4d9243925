// The wall: portions and sides for three and four chairs, the side rows
// around the centre panel, the placed records, the rebuild from the server's
// counters (bounded, with every index checked) and the sprites drawn for it.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tests/table/table_doubles.h"
#include "tests/table/table_harness.h"
#include "tests/table/wall_doubles.h"
#include "tools/asset_builder/patch.h"

namespace table_test {
namespace {

using Portions = std::vector<int>;

// GetWallPortionStacks splits the wall into stacks of two tiles. With four chairs 138 tiles are 69
// stacks: 17 for each portion, and the one left over goes to portion 0; a second goes to portion 2
// and a third to portion 1. With three chairs portion 2 stays 0 and the extra stacks go to portion
// 0, then 3: 136 tiles give 23 + 22 + 23 = 68.
TEST_F(WallFixture, PortionSizesByChairCountAndRemainder) {
  struct Case {
    int chairs, size;
    Portions expected;
  };
  const Case cases[] = {
      {4, 136, {17, 17, 17, 17}}, {4, 138, {18, 17, 17, 17}}, {4, 140, {18, 17, 18, 17}},
      {4, 142, {18, 18, 18, 17}}, {3, 132, {22, 22, 0, 22}},  {3, 134, {23, 22, 0, 22}},
      {3, 136, {23, 22, 0, 23}},
      // Odd sizes have no row: nothing is written.
      {4, 137, {-7, -7, -7, -7}}, {3, 135, {-7, -7, -7, -7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.chairs) + " chairs, " + std::to_string(c.size) + " tiles");
    table.SetChairs(c.chairs);
    table.wallSize = c.size;
    // Preset to -7, which no split gives, so an array left alone can be told from one filled with
    // zeros; the odd sizes rely on it.
    int out[4] = {-7, -7, -7, -7};
    table.GetWallPortionStacks(out);
    EXPECT_EQ(Portions(out, out + 4), c.expected);
  }
}

// The chair count decides the split, not the seat count.
TEST_F(WallFixture, TheChairCountSplitsTheWall) {
  table.GetSeatMap()->m_nSeatCount = 3;
  int out[4] = {};
  table.GetWallPortionStacks(out);
  EXPECT_EQ(Portions(out, out + 4), (Portions{17, 17, 17, 17}));
}

// Side 0 shows the local chair's own portion and the others follow round: with four chairs side s
// shows portion (s + local) % 4, whose first record is 34 times that number. With three chairs
// side 1 stays empty, and the local chair and the two after it take sides 0, 2 and 3. At local
// chair 1 side 0 starts at record 46, since portion 0 fills 23 * 2 records before it.
TEST_F(WallFixture, EachSideShowsItsPortionFromEveryLocalChair) {
  struct Case {
    int chairs, local;
    Portions stacks, first;
  };
  const Case cases[] = {
      {4, 0, {17, 17, 17, 17}, {0, 34, 68, 102}}, {4, 1, {17, 17, 17, 17}, {34, 68, 102, 0}},
      {4, 2, {17, 17, 17, 17}, {68, 102, 0, 34}}, {4, 3, {17, 17, 17, 17}, {102, 0, 34, 68}},
      {3, 0, {23, 0, 22, 23}, {0, 0, 46, 90}},     {3, 1, {22, 0, 23, 23}, {46, 0, 90, 0}},
      {3, 2, {23, 0, 23, 22}, {90, 0, 0, 46}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.chairs) + " chairs, local chair " + std::to_string(c.local));
    table.SetChairs(c.chairs);
    app.SetChair(c.local);
    Portions stacks, first;
    for (int side = 0; side < 4; ++side) {
      stacks.push_back(table.GetWallSideStacks(side));
      first.push_back(table.GetWallSideFirstRecord(side));
    }
    EXPECT_EQ(stacks, c.stacks);
    EXPECT_EQ(first, c.first);
    // The four sides together place every record of the wall once.
    table.InitWall();
    // A placed record has a non-zero nZ and a cleared one has 0. A set of 136 different indices
    // whose largest is 135 can only be 0 to 135 without a gap.
    std::set<int> placed;
    for (int i = 0; i < kWallPlaces; ++i)
      if (table.Places().wall[i].nZ != 0) placed.insert(i);
    EXPECT_EQ(placed.size(), 136u);
    EXPECT_EQ(*placed.rbegin(), 135);
  }
}

// Each row touches the panel edge it faces, as side 0 does with its right edge at 406. On sides 1
// and 3 a stack takes 17 pixels, so 23 stacks are 391 wide (317 to 708). On sides 0 and 2 the step
// is 13 and the last stack needs 33: 16 * 13 + 33 = 241 (274 to 515). A side without stacks gets a
// rectangle of zero width.
TEST_F(WallFixture, SideRowsAroundTheCentrePanel) {
  struct Case {
    int chairs, side;
    RECT expected;
  };
  // Centre panel {406, 294, 618, 414}; four chairs: 17 stacks a side; three
  // chairs at local chair 0: 23, 0, 22, 23.
  const Case cases[] = {
      {4, 0, {384, 274, 406, 515}}, {4, 1, {329, 258, 618, 294}}, {4, 2, {618, 193, 640, 434}},
      {4, 3, {406, 414, 695, 450}}, {3, 0, {384, 95, 406, 414}},  {3, 1, {618, 258, 618, 294}},
      {3, 2, {618, 108, 640, 414}}, {3, 3, {317, 414, 708, 450}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.chairs) + " chairs, side " + std::to_string(c.side));
    table.SetChairs(c.chairs);
    RECT r{};
    table.GetWallSideRect(c.side, &r);
    EXPECT_EQ(Rect(r), Rect(c.expected));
  }
}

TEST_F(WallFixture, InitWallPlacesTwoRecordsAStack) {
  TileRecord& stale = table.Places().wall[150];
  stale.bUsed = 1;
  stale.nObject = 9;
  table.InitWall();
  struct Case {
    int record, seat, x, y, z;
  };
  // Even records are the upper tile of a stack; the odd one after it lies 9 or 10 pixels further
  // down with nZ 200 less. Side 0 fills upwards: record 32 is stack 16, so nY = 208 - 16 * 13 = 0
  // and nZ = 1400 - 16 * 2 = 1368. Side 2 fills downwards, nZ rising by 2 a stack. Sides 1 and 3
  // keep nZ along the row; side 1 runs to the right (record 40 is stack 3, nX = 3 * 17 = 51), side
  // 3 to the left from 16 * 17 = 272.
  const Case cases[] = {
      {0, 0, 0, 208, 1400},   {1, 0, 0, 217, 1200},   {32, 0, 0, 0, 1368},   {33, 0, 0, 9, 1168},
      {34, 1, 0, 0, 1200},    {35, 1, 0, 10, 1000},   {40, 1, 51, 0, 1200},  {68, 2, 0, 0, 1468},
      {69, 2, 0, 10, 1268},   {71, 2, 0, 23, 1270},   {102, 3, 272, 0, 1600}, {103, 3, 272, 10, 1400},
      {134, 3, 0, 0, 1600},   {135, 3, 0, 10, 1400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("record " + std::to_string(c.record));
    const TileRecord& r = table.Places().wall[c.record];
    EXPECT_EQ(r.nSeat, c.seat);
    EXPECT_EQ(r.nX, c.x);
    EXPECT_EQ(r.nY, c.y);
    EXPECT_EQ(r.nZ, c.z);
    EXPECT_EQ(r.nShow, SHOW_BACK);
    EXPECT_EQ(r.bUsed, 0);
  }
  EXPECT_EQ(stale.bUsed, 0) << "every record is cleared, also those beyond the wall";
  EXPECT_EQ(stale.nObject, 0);
  table.SetWallInUse(1);
  EXPECT_EQ(table.Places().wall[135].bUsed, 1);
  EXPECT_EQ(table.Places().wall[136].bUsed, 0) << "only the wall's own records";
}

// The tail goes back from the start stack by stack, upper tile first: from start 20 the order is
// 18, 19, 16, 17. The head goes forward from the start and stops before the head place, so 20 and
// 25 take 20 to 24, and equal values take nothing. Both wrap at 136: from start 1 the tail places
// -1, 0, -3, -2 become 135, 0, 133, 134.
TEST_F(WallFixture, RebuildTakesTheDrawnTilesOutAndShowsTheIndicator) {
  struct Case {
    const char* what;
    int start, indicator, indicatorTile, tail, head;
    std::set<int> taken;
    int faceUp;  // record shown face up, -1 none
  };
  const Case cases[] = {
      {"nothing drawn yet", 20, 40, 100, 0, 20, {}, 40},
      {"three from the tail, five from the head", 20, 40, -1, 3, 25, {18, 19, 16, 20, 21, 22, 23, 24}, -1},
      // The indicator's place is counted but stays in the wall, face up.
      {"the tail skips the indicator", 20, 18, 7, 4, 20, {19, 16, 17}, 18},
      {"the tail wraps below record 0", 1, 100, 7, 4, 1, {135, 0, 133, 134}, 100},
      {"the head wraps past the wall's end", 134, 60, 7, 0, 2, {134, 135, 0, 1}, 60},
      {"a negative tail counter takes nothing", 20, 40, 7, -5, 20, {}, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both calls are needed before each case: InitWall turns the last indicator face down again,
    // and SetWallInUse puts back the tiles that were taken.
    table.InitWall();
    table.SetWallInUse(1);
    SetOptions(c.start, c.indicator, c.indicatorTile, c.tail, c.head);
    table.RebuildWall();
    std::set<int> taken;
    // Records from 136 on have bUsed 0 without having been drawn, hence the limit.
    for (int i = 0; i < kWallPlaces; ++i)
      if (i < 136 && table.Places().wall[i].bUsed == 0) taken.insert(i);
    EXPECT_EQ(taken, c.taken);
    for (int i = 0; i < kWallPlaces; ++i) {
      const TileRecord& r = table.Places().wall[i];
      if (i == c.faceUp) {
        EXPECT_EQ(r.nShow, SHOW_FACE);
        EXPECT_EQ(r.nFace, c.indicatorTile);
      } else {
        EXPECT_EQ(r.nShow, SHOW_BACK) << "record " << i;
      }
    }
  }
}

// A counter far beyond the wall ends after one pass around it; the loop that
// waited for the counter to equal it never did.
TEST_F(WallFixture, RebuildEndsForAnyTailCounter) {
  table.InitWall();
  table.SetWallInUse(1);
  // With no indicator tile there is no place to skip, and a head equal to the start takes nothing,
  // so the tail alone empties the wall.
  SetOptions(20, 500, -1, 10000, 20);
  table.RebuildWall();
  int left = 0;
  for (int i = 0; i < 136; ++i) left += table.Places().wall[i].bUsed;
  EXPECT_EQ(left, 0) << "one pass takes every tile";
  EXPECT_EQ(table.Places().wall[136].bUsed, 0);
  // The skip moves the counter by two: from 0 past 1 to 2.
  table.SetWallInUse(1);
  // Place 18, the first from the tail, is the indicator: it is passed over and 19 is taken in the
  // same step, although the counter asks for one.
  SetOptions(20, 18, 5, 1, 20);
  table.RebuildWall();
  std::set<int> taken;
  for (int i = 0; i < 136; ++i)
    if (table.Places().wall[i].bUsed == 0) taken.insert(i);
  EXPECT_EQ(taken, std::set<int>{19});
}

// Each server value is checked for the step that uses it. A bad start stops both the tail and the
// head, yet the indicator at 40 is still shown; a bad indicator or head place still lets the tail
// take 18 and 19. Place 136 is the first one beyond the wall.
TEST_F(WallFixture, ServerValuesOutsideTheWallSkipTheirStep) {
  struct Case {
    const char* what;
    int start, indicator, indicatorTile, tail, head;
    int taken, faceUp;
  };
  const Case cases[] = {
      {"indicator place beyond the wall", 20, 136, 7, 2, 20, 2, -1},
      {"indicator tile not a tile", 20, 40, 152, 2, 20, 2, -1},
      {"start outside the wall", 300, 40, 7, 2, 20, 0, 40},
      {"negative start", -3, 40, 7, 2, 20, 0, 40},
      {"head place outside the wall", 20, 40, 7, 2, 999, 2, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    table.InitWall();
    table.SetWallInUse(1);
    SetOptions(c.start, c.indicator, c.indicatorTile, c.tail, c.head);
    table.RebuildWall();
    int taken = 0, faceUp = -1;
    for (int i = 0; i < kWallPlaces; ++i) {
      const TileRecord& r = table.Places().wall[i];
      if (i < 136 && r.bUsed == 0) ++taken;
      if (r.nShow == SHOW_FACE) faceUp = i;
    }
    EXPECT_EQ(taken, c.taken);
    EXPECT_EQ(faceUp, c.faceUp);
  }
}

}  // namespace
}  // namespace table_test

namespace table_harness {
namespace {

// A fatal assertion in SetUp keeps the test body from running, so the tests can count on a started
// table and its pictures.
class WallHarness : public TableHarness {
 protected:
  void SetUp() override {
    TableHarness::SetUp();
    ASSERT_TRUE(HaveAssets());
    ASSERT_TRUE(StartClassic(&table));
  }
  MahjongVariantTable table;
};

TEST_F(WallHarness, EveryWallRecordGetsASpriteAtItsPlace) {
  // The start drew the reset table: the whole wall face down.
  for (int i = 0; i < 136; ++i) {
    SCOPED_TRACE("record " + std::to_string(i));
    const TileRecord* r = Record(AREA_WALL, 0, i);
    BoundSprite s;
    ASSERT_TRUE(SpriteOf(r, &s));
    // Sides 1 and 3 are the horizontal rows, with cells of 17 x 26; the upright sides 0 and 2 use
    // 22 x 23 and another picture.
    const bool row = r->nSeat == 1 || r->nSeat == 3;
    const int w = row ? 17 : 22, h = row ? 26 : 23;
    EXPECT_EQ(s.picture, table.GetSkinPicture(row ? PIC_WALL_BACK1 : PIC_WALL_BACK0));
    EXPECT_EQ(s.source.left, 0);
    EXPECT_EQ(s.source.right - s.source.left, w);
    EXPECT_EQ(s.source.bottom - s.source.top, h);
    RECT side{};
    table.GetWallSideRect(r->nSeat, &side);
    // nX and nY count from the corner of the side's rectangle, but a sprite is placed by its
    // centre. The half size is rounded down: a 17 wide cell at nX 51 has its centre 51 + 8 + 1 =
    // 60 from the left edge.
    EXPECT_EQ(s.centre.x, side.left + r->nX + w / 2 + 1);
    EXPECT_EQ(s.centre.y, side.top + r->nY + h / 2 + 1);
    EXPECT_EQ(table.TileEntities()[r->nObject].entity->GetZ(), r->nZ);
  }
  EXPECT_EQ(Record(AREA_WALL, 0, 136)->nObject, 0);
}

TEST_F(WallHarness, ATakenTileLosesItsSpriteAndTheIndicatorShowsItsFace) {
  TileRecord* taken = Record(AREA_WALL, 0, 50);
  ASSERT_NE(taken->nObject, 0);
  // The records are changed by hand; the sprites follow only with the DrawWall call below.
  taken->bUsed = 0;
  // Record 110 is an upper tile of the bottom row, drawn over its lower one.
  TileRecord* indicator = Record(AREA_WALL, 0, 110);
  indicator->nShow = SHOW_FACE;
  indicator->nFace = 40;
  table.DrawWall();
  EXPECT_EQ(taken->nObject, 0);
  int shown = 0;
  // An nObject of 0 means no sprite, so the search starts at entity 1. With one of the 136 tiles
  // taken, 135 stay visible.
  for (int i = 1; i < kTileEntities; ++i) {
    const TileEntity& e = table.TileEntities()[i];
    if (e.kind != AREA_WALL) continue;
    EXPECT_NE(e.index, 50) << "the taken place keeps no sprite";
    shown += e.entity->IsVisible() ? 1 : 0;
  }
  EXPECT_EQ(shown, 135);
  BoundSprite s;
  ASSERT_TRUE(SpriteOf(indicator, &s));
  EXPECT_EQ(s.picture, table.GetSkinPicture(PIC_WALL_FACE1));
  // The faces lie side by side in one strip, 17 pixels each, so the frame number times 17 is the
  // left edge.
  EXPECT_EQ(s.source.left, table.GetTileFrame(40) * 17);
  table.RedrawTable(AREA_WALL);
  Frames(2);
  // The patch at the cell's centre names the face: cell x 7..8 and y 12..13
  // lie at centre - 2..-1 and -1..0.
  const uint32_t pixel = PanePixel(s.centre.x - 1, s.centre.y);
  // The pane's pixel holds red in bits 16 to 23, a COLORREF in its lowest byte, so the channels
  // are taken apart and joined anew.
  const COLORREF colour = RGB((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF);
  EXPECT_EQ(assets::FrameOfPatch(colour), table.GetTileFrame(40));
}

}  // namespace
}  // namespace table_harness
