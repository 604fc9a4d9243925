// Discard places and pools, the shown tile's place, their sprites and the
// turn controls at the start of play.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/table/table_harness.h"
#include "tests/table/wall_doubles.h"
#include "tools/asset_builder/patch.h"

namespace table_test {
namespace {

// Given wall sides and seat areas, so only the pool's own arithmetic counts.
class DiscardTable : public WallTable {
 public:
  // With these sides a pool's place can be checked by hand: view 0's side has its left edge at
  // 384, and the pool's right edge is expected at 374 on a large screen and 382 on a small one, a
  // gap of 10 or 2 pixels.
  RECT sides[4] = {{384, 274, 406, 515}, {329, 258, 618, 294}, {618, 193, 640, 434}, {406, 414, 695, 450}};
  RECT areas[4] = {{14, 150, 63, 576}, {299, 14, 725, 63}, {961, 150, 1010, 576}, {128, 660, 896, 747}};
  std::vector<std::string> calls;
  // The mask wraps the index into the four entries, so an out-of-range side reads a valid
  // rectangle instead of memory past the array.
  void GetWallSideRect(int side, RECT* out) override { *out = sides[side & 3]; }
  void GetSeatAreaRect(int seat, RECT* out) override { *out = areas[seat & 3]; }
  void LayoutBars() override { calls.push_back("LayoutBars"); }
  void HideOperateBar(int show) override { calls.push_back("HideOperateBar " + std::to_string(show)); }
  void ShowBars(int show) override { calls.push_back("ShowBars " + std::to_string(show)); }
  int DimAllButFlowers() override {
    calls.push_back("DimAllButFlowers");
    return 0;
  }
  void OfferOwnKong() override { calls.push_back("OfferOwnKong"); }
  void OfferSelfDrawnWin(int flags) override { calls.push_back("OfferSelfDrawnWin " + std::to_string(flags)); }
};

class Discards : public WallFixture {
 protected:
  void SetUp() override {
    // The base set-up runs first; then app.game points at the fixture's own table, which the
    // fixture keeps ownership of.
    WallFixture::SetUp();
    app.game = &pools;
  }
  DiscardTable pools;
};

TEST_F(Discards, PlacesOfEachRowForEveryView) {
  struct Case {
    int view, index, x, y, z;
  };
  // Places 0-9 and 10-19 form two rows, the first along the wall. Place 20 starts the layer at z
  // 200 and place 29 the one at z 300. Steps are 21 pixels down in views 0 and 2 and 26 across in
  // views 1 and 3: view 1's place 35 lies six steps after place 29, 208 - 6 * 26 = 52. In the
  // bottom rows z rises with the index in views 0 and 3 and falls in views 1 and 2.
  const Case cases[] = {
      {0, 0, 33, 0, 100},  {0, 9, 33, 189, 109}, {0, 10, 0, 0, 110},  {0, 20, 16, 6, 200},
      {0, 29, 16, 17, 300}, {0, 35, 16, 143, 300}, {1, 0, 234, 25, 100}, {1, 9, 0, 25, 91},
      {1, 10, 234, 0, 90}, {1, 20, 221, 8, 200}, {1, 29, 208, 0, 300}, {1, 35, 52, 0, 300},
      {2, 0, 0, 189, 100}, {2, 9, 0, 0, 91},     {2, 10, 33, 189, 90}, {2, 20, 16, 172, 200},
      {2, 29, 16, 151, 300}, {2, 35, 16, 25, 300}, {3, 0, 0, 0, 100},    {3, 9, 234, 0, 109},
      {3, 10, 0, 25, 110}, {3, 20, 13, 8, 200},  {3, 29, 26, 0, 300},  {3, 35, 182, 0, 300},
  };
  pools.InitDiscardArea();
  for (const Case& c : cases) {
    SCOPED_TRACE("view " + std::to_string(c.view) + ", place " + std::to_string(c.index));
    const TileRecord& r = pools.Places().discards[c.view][c.index];
    EXPECT_EQ(r.nX, c.x);
    EXPECT_EQ(r.nY, c.y);
    EXPECT_EQ(r.nZ, c.z);
    EXPECT_EQ(r.nSeat, c.view);
    EXPECT_EQ(r.nShow, SHOW_FACE);
    EXPECT_EQ(r.bUsed, 0);
  }
}

TEST_F(Discards, PoolRectanglesByChairCountAndScreenClass) {
  struct Case {
    int chairs, seats;
    bool small;
    RECT expected[4];
  };
  // With four chairs each pool is set off towards one end of its wall side. With three, views 0, 2
  // and 3 are centred on it instead: side 0 spans 274 to 515, so a pool 221 high starts at 274 +
  // (241 - 221) / 2 = 284 on either screen. View 1 keeps its four-chair place.
  const Case cases[] = {
      {4, 4, false, {{308, 304, 374, 525}, {348, 187, 608, 248}, {650, 183, 716, 404}, {416, 460, 676, 521}}},
      {4, 4, true, {{316, 296, 382, 517}, {356, 195, 616, 256}, {642, 191, 708, 412}, {408, 452, 668, 513}}},
      {3, 3, false, {{308, 284, 374, 505}, {348, 187, 608, 248}, {650, 203, 716, 424}, {420, 460, 680, 521}}},
      {3, 3, true, {{316, 284, 382, 505}, {356, 195, 616, 256}, {642, 203, 708, 424}, {420, 452, 680, 513}}},
      // Three seats at a four-chair table: the chairs decide.
      {4, 3, false, {{308, 304, 374, 525}, {348, 187, 608, 248}, {650, 183, 716, 404}, {416, 460, 676, 521}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.chairs) + " chairs, " + std::to_string(c.seats) + " seats" +
                 (c.small ? ", small screen" : ""));
    pools.GetSeatMap()->m_nChairCount = c.chairs;
    pools.GetSeatMap()->m_nSeatCount = c.seats;
    app.SetSmallScreen(c.small);
    for (int v = 0; v < 4; ++v) {
      RECT r{};
      pools.GetDiscardAreaRect(v, &r);
      EXPECT_EQ(Rect(r), Rect(c.expected[v])) << "view " << v;
    }
  }
}

TEST_F(Discards, TheShownTileLiesBesideItsSeatArea) {
  // The tile lies 24 pixels inside its seat area and is centred along it: for view 0, left is 63 +
  // 24 = 87 and top is 150 + (426 - 77) / 2 = 324.
  const RECT large[4] = {{87, 324, 141, 401}, {485, 87, 539, 164}, {883, 324, 937, 401}, {485, 559, 539, 636}};
  // The tile shrinks from 54x77 to 42x60. View 3 is not centred here: the centre would give left
  // 491, and 407 is two tile widths (84) further left.
  const RECT small[4] = {{87, 333, 129, 393}, {491, 87, 533, 147}, {895, 333, 937, 393}, {407, 576, 449, 636}};
  for (int v = 0; v < 4; ++v) {
    RECT r{};
    pools.GetShownTileRect(v, &r);
    EXPECT_EQ(Rect(r), Rect(large[v])) << "view " << v;
  }
  app.SetSmallScreen(TRUE);
  pools.UseSmallScreenMetrics();
  for (int v = 0; v < 4; ++v) {
    RECT r{};
    pools.GetShownTileRect(v, &r);
    EXPECT_EQ(Rect(r), Rect(small[v])) << "view " << v;
  }
}

TEST_F(Discards, TurnControlsWhenPlayBegins) {
  struct Case {
    const char* what;
    int turnChair;
    bool lookOn;
    std::vector<std::string> calls;
  };
  const std::vector<std::string> bars = {"LayoutBars", "HideOperateBar 0", "ShowBars 1"};
  // The first and last cases share turn chair 0, so only the look-on flag accounts for the missing
  // offers and the hidden bars. The vectors are compared whole, which fixes the order of the calls
  // too.
  const Case cases[] = {
      {"the local player's turn", 0, false,
       {"LayoutBars", "HideOperateBar 0", "ShowBars 1", "DimAllButFlowers", "OfferOwnKong", "OfferSelfDrawnWin 6"}},
      {"another player's turn", 1, false, bars},
      {"a looker-on watching the player on turn", 0, true, {"LayoutBars", "HideOperateBar 0", "ShowBars 0"}},
  };
  // Entry 15 of the option record comes back as the argument of OfferSelfDrawnWin, hence the
  // expected "OfferSelfDrawnWin 6"; entry 13, set for each case, is the chair on turn.
  info.GetOptionRecord()[15] = 6;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // One table serves all the cases, so calls left from the previous case would break the
    // comparison.
    pools.calls.clear();
    info.GetOptionRecord()[13] = c.turnChair;
    app.SetLookOn(c.lookOn);
    pools.PrepareTurnControls();
    EXPECT_EQ(pools.calls, c.calls);
  }
}

}  // namespace
}  // namespace table_test

namespace table_harness {
namespace {

class DiscardHarness : public TableHarness {
 protected:
  void SetUp() override {
    TableHarness::SetUp();
    // A fatal failure here keeps the test body from running, so no test draws on a table that
    // never started.
    ASSERT_TRUE(HaveAssets());
    ASSERT_TRUE(StartClassic(&table));
  }
  // The frame a drawn face shows at its centre's patch.
  int FrameAt(const BoundSprite& s) {
    // The expected centre is one past half the tile's size, so taking 1 off samples the middle
    // pixel. The pixel holds red in its high colour byte while RGB() puts red lowest, so the
    // channels are taken apart and rebuilt.
    const uint32_t pixel = PanePixel(s.centre.x - 1, s.centre.y - 1);
    return assets::FrameOfPatch(RGB((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF));
  }
  MahjongVariantTable table;
};

TEST_F(DiscardHarness, DrawnDiscardsAndShownTilesShowTheirFaces) {
  // Each view uses three ids in a row, such as 5 and 6 for the discards and 7 for the shown tile,
  // so a sprite bound to the wrong record shows up as a wrong frame.
  const int faces[4] = {5, 40, 110, 137};
  for (int v = 0; v < 4; ++v) {
    table.AddToDiscards(v, faces[v]);
    table.AddToDiscards(v, faces[v] + 1);
    table.DrawDiscards(v);
    TileRecord& shown = table.Places().shown[v];
    shown.bUsed = 1;
    shown.nFace = faces[v] + 2;
    table.DrawShownTile(v);
  }
  // The pixel checks below read the pane, so the new sprites have to be drawn first.
  Frames(2);
  for (int v = 0; v < 4; ++v) {
    SCOPED_TRACE("view " + std::to_string(v));
    const bool across = v == 0 || v == 2;
    // In views 0 and 2 the 32-pixel-high tiles are only 21 apart and overlap by 11, but each
    // centre, 16 pixels down, stays clear of its neighbour and can be sampled.
    const int w = across ? 33 : 26, h = across ? 32 : 36;
    // The first discard; the second lies next to it in the row.
    const TileRecord* first = Record(AREA_DISCARDS, v, 0);
    BoundSprite s;
    ASSERT_TRUE(SpriteOf(first, &s));
    EXPECT_EQ(s.picture, table.GetSkinPicture(PIC_MIDDLE0 + v));
    EXPECT_EQ(s.source.left, table.GetTileFrame(faces[v]) * w);
    EXPECT_EQ(s.source.right - s.source.left, w);
    EXPECT_EQ(s.source.bottom - s.source.top, h);
    RECT pool{};
    table.GetDiscardAreaRect(v, &pool);
    // A record's position is relative to its pool's rectangle, so the pool's corner is added: for
    // a 33-pixel tile the centre is 33 / 2 + 1 = 17 past its left edge.
    EXPECT_EQ(s.centre.x, pool.left + first->nX + w / 2 + 1);
    EXPECT_EQ(s.centre.y, pool.top + first->nY + h / 2 + 1);
    EXPECT_EQ(FrameAt(s), table.GetTileFrame(faces[v]));
    ASSERT_TRUE(SpriteOf(Record(AREA_DISCARDS, v, 1), &s));
    EXPECT_EQ(FrameAt(s), table.GetTileFrame(faces[v] + 1));
    // The shown tile, large.
    ASSERT_TRUE(SpriteOf(Record(AREA_SHOWN, v, 0), &s));
    EXPECT_EQ(s.picture, table.GetSkinPicture(PIC_LARGE));
    EXPECT_EQ(s.source.left, table.GetTileFrame(faces[v] + 2) * 54);
    RECT place{};
    table.GetShownTileRect(v, &place);
    EXPECT_EQ(s.centre.x, place.left + 54 / 2 + 1);
    EXPECT_EQ(s.centre.y, place.top + 77 / 2 + 1);
    // nObject is the key into TileEntities. A z of 3000 puts the large tile far above the discard
    // layers, which start at 100, 200 and 300.
    EXPECT_EQ(table.TileEntities()[Record(AREA_SHOWN, v, 0)->nObject].entity->GetZ(), 3000);
    EXPECT_EQ(FrameAt(s), table.GetTileFrame(faces[v] + 2));
  }
}

TEST_F(DiscardHarness, AFaceDownDiscardShowsTheBackAndRedrawsBindNothingNew) {
  table.AddToDiscards(1, 40);
  // The flag is changed between adding and drawing, because drawing picks the picture from it; the
  // back is cut from the left edge of its picture whatever the tile's id.
  table.Places().discards[1][0].nShow = SHOW_BACK;
  table.DrawDiscards(1);
  BoundSprite s;
  ASSERT_TRUE(SpriteOf(Record(AREA_DISCARDS, 1, 0), &s));
  EXPECT_EQ(s.picture, table.GetSkinPicture(PIC_BACK1));
  EXPECT_EQ(s.source.left, 0);
  const int id = Record(AREA_DISCARDS, 1, 0)->nObject;
  // Drawing an unchanged record again must keep its object id, which shows that the sprite is
  // reused.
  table.DrawDiscards(1);
  EXPECT_EQ(Record(AREA_DISCARDS, 1, 0)->nObject, id);
  // A shown tile moved away loses its sprite.
  TileRecord& shown = table.Places().shown[2];
  shown.bUsed = 1;
  shown.nFace = 3;
  table.DrawShownTile(2);
  // Without a sprite bound at this point, the final check for 0 would pass without proving any
  // release.
  ASSERT_NE(shown.nObject, 0);
  // The sprite goes at the next draw, when DrawShownTile finds the record unused and sets nObject
  // back to 0.
  shown.bUsed = 0;
  table.DrawShownTile(2);
  EXPECT_EQ(shown.nObject, 0);
}

}  // namespace
}  // namespace table_harness
