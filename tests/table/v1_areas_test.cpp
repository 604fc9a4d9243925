// The GDI table's other seats, wall, discards, flowers and dice: pixels from
// the skin's named bitmaps in a memory DC, and the repaints of one area into
// the version-1 pane.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/connection/mj_game_connection.h"
#include "client/panes/gdi_table_view.h"
#include "client/seats/game_info.h"
#include "platform/kernel/clock.h"
#include "platform/user/testing.h"
#include "tests/client/app/app_doubles.h"
#include "table/mahjong_table_base.h"
#include "tests/platform/bmp_file.h"
#include "tests/table/v1_skin_fixture.h"

namespace {

using B = MahjongTableBase;

// Every picture pixel says which bitmap and which frame it came from.
uint32_t Colour(int bitmap, int frame) {
  // The added one keeps red and green above zero for bitmap 0 and frame 0, which give 0x060840.
  // Blue is fixed at 0x40, so no picture pixel can equal the key colour, whose blue is 0xFF. Red
  // has to fit a byte, so bitmap indices may go up to 41 (42 * 6 = 252) and frames up to 30.
  return static_cast<uint32_t>((bitmap + 1) * 6) << 16 | static_cast<uint32_t>((frame + 1) * 8) << 8 | 0x40;
}
using table_v1_test::Ref;
// Expected colours go through the same Ref as the canvas grey and the pane's screen reads, so both
// sides of a comparison are COLORREFs.
COLORREF Pic(int bitmap, int frame) { return Ref(Colour(bitmap, frame)); }
constexpr uint32_t kKeyRgb = 0x0000FF;  // COLORREF 0xFF0000
constexpr uint32_t kGrey = table_v1_test::kCanvasRgb;

// Geometry of a 640 × 520 pane.
constexpr RECT kArea[4] = {{10, 40, 59, 466}, {100, 4, 500, 53}, {580, 40, 629, 466}, {20, 440, 620, 510}};
// The top and bottom pools are 260 × 61: ten 26 wide cells across, and a second row 25 lower whose
// cells are 36 high (25 + 36).
constexpr RECT kPool[4] = {{70, 100, 136, 321}, {200, 60, 460, 121}, {500, 100, 566, 321}, {200, 370, 460, 431}};
// Row 2 crosses pool 2 where x is 540 to 566 and y is 100 to 179. The flower repaint test needs
// that overlap, so move neither rectangle alone.
constexpr RECT kFlowerRow[4] = {{60, 330, 93, 510}, {300, 53, 508, 89}, {540, 0, 573, 179}, {20, 400, 228, 436}};
// A side wall is 17 stacks of 13 pixels, 221 high; the top and bottom walls are 17 stacks of 17,
// 289 wide.
constexpr RECT kWallSide[4] = {{150, 130, 172, 351}, {180, 94, 469, 130}, {480, 130, 502, 351}, {180, 360, 469, 396}};
// Two 106 × 99 dice cells side by side fill this exactly.
constexpr RECT kDice{250, 200, 462, 299};
constexpr RECT kShown{300, 250, 342, 310};

// Replaces the base class's computed geometry with the fixed rectangles above, so a test can name
// the exact pixel where a record must land, while the painting itself stays the base class's.
// Rectangles that are not overridden here, such as the clock's, still come from the base class and
// the 640 × 520 size.
class AreaTable : public MahjongTableBase {
 public:
  CMJAppGameInfo info;
  CWnd* pane = nullptr;
  // These two are copies rather than the constants so that a test can move one area over another
  // and see what gets repainted under it.
  RECT area[4], pool[4];

  AreaTable() {
    for (int v = 0; v < 4; ++v) area[v] = kArea[v], pool[v] = kPool[v];
    info.GetOptionRecord()[36] = -1;  // no joker indicator
  }
  TileRecord* Hand(int view) { return Places().hands[view]; }
  TileRecord* Wall() { return Places().wall; }
  CMJAppGameInfo* GetGameInfo() override { return &info; }
  CWnd* V1Pane() override { return pane; }
  int GetTableWidth() override { return 640; }
  int GetTableHeight() override { return 520; }
  // An index outside 0 to 3 gives an empty rectangle here; the pool, flower and wall overrides
  // below index their arrays unchecked and need a valid one.
  void GetSeatAreaRect(int v, RECT* out) override { *out = v >= 0 && v < 4 ? area[v] : RECT{}; }
  void GetDiscardAreaRect(int v, RECT* out) override { *out = pool[v]; }
  void GetFlowerAreaOrigin(int v, RECT* out) override { *out = kFlowerRow[v]; }
  void GetFlowerAreaRect(int v, RECT* out) override { *out = kFlowerRow[v]; }
  void GetWallSideRect(int s, RECT* out) override { *out = kWallSide[s]; }
  void GetDiceRect(RECT* out) override { *out = kDice; }
  // The seat is ignored, so the shown tile of each view lands on the same rectangle.
  void GetShownTileRect(int, RECT* out) override { *out = kShown; }
};

// Builds a record in use at a position relative to its area. The value-initialised rest leaves
// nSeat, nZ and bFlash at zero, so wall records must have their side set afterwards.
TileRecord Tile(int face, int x, int y, int show, int dir, int stand) {
  TileRecord r{};
  r.nFace = face;
  r.nX = x;
  r.nY = y;
  r.nShow = show;
  r.nDir = dir;
  r.bStand = stand;
  r.bUsed = 1;
  return r;
}

// A skin holding every named bitmap: face strips of 8 frames, single backs
// and edges, dice of 9 frames; the top two rows of each are the key colour.
class V1Areas : public table_v1_test::V1SkinFixture<AreaTable> {
 protected:
  // Lists each bitmap with the size of one cell. The single MJ_BACK0 is 33 × 36 because it serves
  // both laid shapes, 33 × 32 and 26 × 36. No file is written for V1_JOKER, and the skin load test
  // counts on its absence.
  void WriteBitmaps() override {
    struct Pic { const char* name; int bitmap, w, h, frames; } pics[] = {
        {"MJ_LARGE1", B::V1_LARGE1, 42, 60, 8},  {"MJ_SIDE0", B::V1_SIDE0, 19, 49, 1},
        {"MJ_SIDE1", B::V1_SIDE1, 26, 37, 1},    {"MJ_SIDE2", B::V1_SIDE2, 19, 49, 1},
        {"MJ_MIDDLE0", B::V1_MIDDLE0, 33, 32, 8}, {"MJ_MIDDLE1", B::V1_MIDDLE1, 26, 36, 8},
        {"MJ_MIDDLE2", B::V1_MIDDLE2, 33, 32, 8}, {"MJ_MIDDLE3", B::V1_MIDDLE3, 26, 36, 8},
        {"MJ_BACK0", B::V1_BACK0, 33, 36, 1},    {"MJ_BACK1", B::V1_BACK1, 26, 36, 1},
        {"MJ_SMALLBACK0", B::V1_SMALLBACK0, 22, 23, 1}, {"MJ_SMALLBACK1", B::V1_SMALLBACK1, 17, 26, 1},
        {"MJ_SMALL0", B::V1_SMALL0, 22, 23, 8},  {"MJ_SMALL1", B::V1_SMALL1, 17, 26, 8},
    };
    for (auto p : pics) Put(std::string(p.name) + ".bmp", Strip(p.bitmap, p.w, p.h, p.frames));
    // DICE1 to DICE6 are the faces of the first die and DICE7 to DICE12 those of the second, so a
    // second die showing 4 is index 6 + 4 - 1 = 9.
    for (int d = 0; d < 12; ++d) Put("DICE" + std::to_string(d + 1) + ".bmp", Strip(B::V1_DICE1 + d, 106, 99, 9));
    Put("CLOCK.bmp", Strip(B::V1_CLOCK, 65, 65, 1));
  }
  void SetUp() override {
    V1SkinFixture::SetUp();
    // With a manual clock the waits of a dice roll advance the time by a known amount, so a test
    // can check the elapsed milliseconds exactly.
    platform::clock::SetManual(5000);  // the dice's frames wait on it
  }
  void TearDown() override {
    // The clock is process-wide, so it goes back to real time before the next test can inherit the
    // manual one.
    platform::clock::SetReal();
    V1SkinFixture::TearDown();
  }
  static std::string Strip(int bitmap, int w, int h, int frames) {
    // The integer division turns a column into its frame: in a strip of 42 wide cells, x = 215
    // gives frame 5. The two key rows run across the whole strip, so each frame starts with
    // transparent pixels.
    return test_bmp::Bmp24(w * frames, h, [=](int x, int y) { return y < 2 ? kKeyRgb : Colour(bitmap, x / w); });
  }
};

// Each case paints one record through the full table pass and probes the edges of its cell. A
// standing tile takes the strip of its own seat, while a laid tile takes the one of its nDir
// whatever the seat: 0 is MIDDLE2, 1 is MIDDLE3, 2 is MIDDLE0 and 3 is MIDDLE1.
TEST_F(V1Areas, EachSeatsRecordFromItsBitmapAndCell) {
  struct Case {
    const char* what;
    int view;
    TileRecord r;
    int bitmap, frame, w, h;  // bitmap -1: nothing painted
  } cases[] = {
      {"left, edge-on", 0, Tile(3, 0, 100, SHOW_EDGE, 0, 1), B::V1_SIDE0, 0, 19, 49},
      {"top, edge-on", 1, Tile(3, 40, 0, SHOW_EDGE, 0, 1), B::V1_SIDE1, 0, 26, 37},
      {"right, edge-on", 2, Tile(3, 30, 60, SHOW_EDGE, 0, 1), B::V1_SIDE2, 0, 19, 49},
      {"left, standing face up", 0, Tile(5, 0, 100, SHOW_FACE, 0, 1), B::V1_MIDDLE0, 5, 33, 32},
      {"top, standing face up", 1, Tile(5, 40, 0, SHOW_FACE, 0, 1), B::V1_MIDDLE1, 5, 26, 36},
      {"right, standing face up", 2, Tile(5, 0, 60, SHOW_FACE, 0, 1), B::V1_MIDDLE2, 5, 33, 32},
      {"left, laid toward the top", 0, Tile(6, 0, 100, SHOW_FACE, 1, 0), B::V1_MIDDLE3, 6, 26, 36},
      {"top, laid toward the right", 1, Tile(6, 40, 0, SHOW_FACE, 0, 0), B::V1_MIDDLE2, 6, 33, 32},
      {"right, laid toward the bottom", 2, Tile(2, 0, 60, SHOW_FACE, 3, 0), B::V1_MIDDLE1, 2, 26, 36},
      {"left, laid face down", 0, Tile(2, 0, 100, SHOW_BACK, 2, 0), B::V1_BACK0, 0, 33, 32},
      {"top, laid face down", 1, Tile(2, 40, 0, SHOW_BACK, 3, 0), B::V1_BACK0, 0, 26, 36},
      {"bottom, laid toward the left", 3, Tile(7, 50, 17, SHOW_FACE, 2, 0), B::V1_MIDDLE0, 7, 33, 32},
      {"bottom, laid toward the top", 3, Tile(1, 50, 17, SHOW_FACE, 1, 0), B::V1_MIDDLE3, 1, 26, 36},
      {"bottom, laid face down toward the top", 3, Tile(1, 50, 17, SHOW_BACK, 1, 0), B::V1_BACK1, 0, 26, 36},
      {"bottom, laid face down another way", 3, Tile(1, 50, 17, SHOW_BACK, 3, 0), -1, 0, 26, 36},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Clear();
    t_.Hand(c.view)[16] = c.r;
    t_.PaintTable(&dc_);
    // Clear wipes the canvas and not the table, so the record is blanked here or it would show up
    // again in the next case.
    t_.Hand(c.view)[16] = TileRecord{};
    // For the first case this is x = 10 + 0 and y = 40 + 100. The probes then fall on (10, 142)
    // and (28, 188) inside the cell, and on (29, 164) and (19, 189) just outside it.
    const int x = kArea[c.view].left + c.r.nX, y = kArea[c.view].top + c.r.nY;
    // For a case that paints nothing the two inner probes expect the canvas too, so all five must
    // be grey.
    const COLORREF want = c.bitmap < 0 ? Ref(kGrey) : Pic(c.bitmap, c.frame);
    EXPECT_EQ(At(x, y + 2), want) << "top-left below the key rows";
    EXPECT_EQ(At(x + c.w - 1, y + c.h - 1), want) << "bottom-right";
    EXPECT_EQ(At(x + c.w, y + c.h / 2), Ref(kGrey)) << "one past the cell's width";
    EXPECT_EQ(At(x + c.w / 2, y + c.h), Ref(kGrey)) << "one past its height";
    EXPECT_EQ(At(x + c.w / 2, y), Ref(kGrey)) << "the key colour is transparent";
  }
}

// A stacked kong tile is the higher record on the top and right seats and
// the lower one on the left and bottom; either way it lies on the pung.
TEST_F(V1Areas, StackedTileIsPaintedOverItsPungInEveryView) {
  // The side on which the stacked record sits fixes the painting order: views 1 and 2 have to
  // paint upward by index and views 0 and 3 downward, or the pung would cover the stacked tile.
  for (int view = 0; view < 4; ++view) {
    SCOPED_TRACE(view);
    Clear();
    // The pung in three records of a block, the stacked tile in its fourth.
    const bool rising = view == 1 || view == 2;
    // This direction gives each view the strip of its own number: view 0 gets direction 2 and so
    // MIDDLE0, view 3 gets direction 1 and so MIDDLE3.
    const int dir = (view + 2) % 4;
    const int x = view == 0 || view == 2 ? 5 : 100;
    TileRecord pung = Tile(2, x, 12, SHOW_FACE, dir, 0);
    for (int i = 14; i <= 17; ++i) t_.Hand(view)[i] = pung;
    TileRecord& stacked = t_.Hand(view)[rising ? 17 : 14];
    stacked.nFace = 6;
    // The pung stays at y = 12 and the stacked tile moves to y = 1. The probe at y = 17 is row 16
    // of the stacked cell and row 5 of the pung's, inside both, so face 6 there proves which one
    // was painted last.
    stacked.nY -= 11;
    t_.PaintTable(&dc_);
    std::fill(t_.Hand(view), t_.Hand(view) + 18, TileRecord{});
    constexpr int kMiddleForDir[4] = {B::V1_MIDDLE2, B::V1_MIDDLE3, B::V1_MIDDLE0, B::V1_MIDDLE1};
    EXPECT_EQ(At(kArea[view].left + x + 10, kArea[view].top + 12 + 5), Pic(kMiddleForDir[dir], 6));
  }
}

TEST_F(V1Areas, AStandingTileNeitherFaceUpNorEdgeOnEndsTheSeatsPass) {
  // Standing together with SHOW_BACK is the combination that stops the pass. Record 1 comes before
  // it in the order of view 1 and is painted; record 3 is valid but never reached.
  t_.Hand(1)[2] = Tile(3, 60, 0, SHOW_BACK, 0, 1);
  t_.Hand(1)[3] = Tile(3, 100, 0, SHOW_EDGE, 0, 1);
  t_.Hand(1)[1] = Tile(3, 20, 0, SHOW_EDGE, 0, 1);
  t_.PaintSeatTiles1(&dc_);
  EXPECT_EQ(At(kArea[1].left + 30, 30), Pic(B::V1_SIDE1, 0)) << "painted before the bad record";
  EXPECT_EQ(At(kArea[1].left + 70, 30), Ref(kGrey));
  EXPECT_EQ(At(kArea[1].left + 110, 30), Ref(kGrey)) << "nothing after it";
}

// Discards and flowers use the strip numbered like their view, whatever nDir says. The records
// overlap on purpose, so the colours also show the order in which the pool is painted.
TEST_F(V1Areas, DiscardsAndFlowersFromEachSeatsMiddleStrip) {
  struct Case { int view, w, h; } cases[] = {{0, 33, 32}, {1, 26, 36}, {2, 33, 32}, {3, 26, 36}};
  for (auto c : cases) {
    SCOPED_TRACE(c.view);
    Clear();
    auto& pool = t_.Places().discards[c.view];
    auto& flowers = t_.Places().flowers[c.view];
    pool[0] = Tile(1, 0, 0, SHOW_BACK, 0, 0);  // the pool's face state is never read
    pool[1] = Tile(2, 10, 10, SHOW_FACE, 0, 0);
    pool[20] = Tile(3, 20, 20, SHOW_FACE, 0, 0);
    pool[5] = Tile(4, 0, 100, SHOW_FACE, 0, 0);
    // The record keeps a face and a position, so the grey pixel checked for it shows that bUsed
    // alone decides.
    pool[5].bUsed = 0;
    flowers[3] = Tile(7, 4, 6, SHOW_FACE, 0, 0);
    t_.PaintTable(&dc_);
    // Both arrays are emptied again so that the next view starts with no tiles but its own.
    std::fill(pool, pool + kDiscardPlaces, TileRecord{});
    std::fill(flowers, flowers + kFlowerPlaces, TileRecord{});
    const RECT& p = kPool[c.view];
    // Relies on the four MIDDLE constants being consecutive and in view order.
    const int bitmap = B::V1_MIDDLE0 + c.view;
    EXPECT_EQ(At(p.left + 5, p.top + 5), Pic(bitmap, 1));
    EXPECT_EQ(At(p.left + 15, p.top + 15), Pic(bitmap, 2)) << "a later record lies over an earlier one";
    EXPECT_EQ(At(p.left + 20 + c.w - 1, p.top + 20 + c.h - 1), Pic(bitmap, 3)) << "the upper row last";
    EXPECT_EQ(At(p.left + 20 + c.w, p.top + 20 + c.h - 1), Ref(kGrey));
    EXPECT_EQ(At(p.left + 5, p.top + 105), Ref(kGrey)) << "an unused place";
    const RECT& f = kFlowerRow[c.view];
    // The flower has nY = 6 and two transparent rows, so top + 8 is its first opaque row.
    EXPECT_EQ(At(f.left + 4, f.top + 8), Pic(bitmap, 7)) << "a flower at its row's origin";
    EXPECT_EQ(At(f.left + 4 + c.w - 1, f.top + 6 + c.h - 1), Pic(bitmap, 7));
    EXPECT_EQ(At(f.left + 4 + c.w, f.top + 6 + c.h - 1), Ref(kGrey));
  }
}

// In both stacks the upper tile has the larger nZ. The left pair is probed where the cells do not
// overlap; the top pair is probed where they do.
TEST_F(V1Areas, WallSidesUpperTilesOverLowerAndFaceUpFromTheSmallFaces) {
  TileRecord* w = t_.Wall();
  // A stack on the left wall: the upper record is the deeper one.
  w[0] = Tile(0, 0, 40, SHOW_BACK, 0, 0), w[0].nSeat = 0, w[0].nZ = 1400;
  w[1] = Tile(0, 0, 49, SHOW_BACK, 0, 0), w[1].nSeat = 0, w[1].nZ = 1200;
  w[1].nShow = SHOW_FACE, w[1].nFace = 5;
  // On the top wall the lower record comes later in the ring but lies under.
  w[40] = Tile(4, 17, 10, SHOW_FACE, 0, 0), w[40].nSeat = 1, w[40].nZ = 1000;
  w[41] = Tile(0, 17, 0, SHOW_BACK, 0, 0), w[41].nSeat = 1, w[41].nZ = 1200;
  // After the swap the upper tile is record 40 and the lower one record 41. Row 15 lies in both
  // cells, rows 0 to 25 and 10 to 35, so painting simply upward by index would leave face 4
  // showing there.
  std::swap(w[40], w[41]);
  // bUsed = 0 marks a tile already taken from the wall, and its place must stay bare.
  w[100] = Tile(0, 34, 0, SHOW_BACK, 0, 0), w[100].nSeat = 3, w[100].bUsed = 0;
  t_.PaintTable(&dc_);
  const RECT& s0 = kWallSide[0];
  EXPECT_EQ(At(s0.left + 5, s0.top + 45), Pic(B::V1_SMALLBACK0, 0)) << "the upper tile";
  EXPECT_EQ(At(s0.left + 21, s0.top + 49 + 22), Pic(B::V1_SMALL0, 5)) << "the lower tile's face below it";
  EXPECT_EQ(At(s0.left + 22, s0.top + 60), Ref(kGrey)) << "22 wide";
  const RECT& s1 = kWallSide[1];
  EXPECT_EQ(At(s1.left + 20, s1.top + 15), Pic(B::V1_SMALLBACK1, 0)) << "upper over lower";
  EXPECT_EQ(At(s1.left + 33, s1.top + 35), Pic(B::V1_SMALL1, 4)) << "the lower face 26 high";
  EXPECT_EQ(At(s1.left + 34, s1.top + 15), Ref(kGrey)) << "17 wide";
  EXPECT_EQ(At(kWallSide[3].left + 40, kWallSide[3].top + 10), Ref(kGrey)) << "a drawn tile";
}

TEST_F(V1Areas, IndicatorRectsOnlyForAFaceUpIndicatorAndItsFlashEnlarged) {
  TileRecord* w = t_.Wall();
  w[60] = Tile(5, 17, 0, SHOW_BACK, 0, 0), w[60].nSeat = 1;
  w[7] = Tile(0, 0, 26, SHOW_BACK, 0, 0), w[7].nSeat = 0;
  // Starts as a non-empty rectangle, so a null result proves that the call wrote it.
  RECT r{1, 1, 2, 2};
  t_.GetWallTileRect(60, &r);
  // The side's origin plus the record's offset: 180 + 17 = 197 and 94 + 0 = 94, then 17 × 26
  // further on.
  EXPECT_EQ(CRect(r), CRect(197, 94, 214, 120)) << "17 × 26 on the top wall";
  t_.GetWallTileRect(7, &r);
  // The height is one stack's step of 13, not the 23 of the small back picture: 130 + 26 = 156 to
  // 169.
  EXPECT_EQ(CRect(r), CRect(150, 156, 172, 169)) << "22 × 13 on the side walls";
  t_.GetWallTileRect(kWallPlaces, &r);
  EXPECT_TRUE(CRect(r).IsRectNull()) << "past the wall";
  t_.GetWallTileRect(-1, &r);
  EXPECT_TRUE(CRect(r).IsRectNull());

  // Word 36 turns the indicator on, since the fixture leaves it at -1, and word 33 is the wall
  // record holding it. The rectangle stays null until that record is also face up and in use.
  t_.info.GetOptionRecord()[36] = 5;
  t_.info.GetOptionRecord()[33] = 60;
  t_.GetIndicatorTileRect(&r);
  EXPECT_TRUE(CRect(r).IsRectNull()) << "face down";
  t_.GetIndicatorZoomRect(&r);
  EXPECT_TRUE(CRect(r).IsRectNull());
  w[60].nShow = SHOW_FACE;
  t_.GetIndicatorTileRect(&r);
  EXPECT_EQ(CRect(r), CRect(197, 94, 214, 120));
  t_.GetIndicatorZoomRect(&r);
  // The tile's centre is (205, 107) after rounding down; taking off half of 42 × 60 gives the
  // corner (184, 77).
  EXPECT_EQ(CRect(r), CRect(184, 77, 226, 137)) << "42 × 60 on the tile's centre";

  t_.PaintWall(&dc_);
  // The point lies in the enlarged rectangle but above the wall side, which starts at y = 94, so
  // no ordinary wall tile can colour it.
  EXPECT_EQ(At(186, 80), Ref(kGrey)) << "not flashing";
  w[60].bFlash = 1;
  t_.PaintWall(&dc_);
  EXPECT_EQ(At(186, 80), Pic(B::V1_LARGE1, 5));
  EXPECT_EQ(At(225, 136), Pic(B::V1_LARGE1, 5));
  w[60].bUsed = 0;
  t_.GetIndicatorTileRect(&r);
  EXPECT_TRUE(CRect(r).IsRectNull()) << "drawn from the wall";
  t_.info.GetOptionRecord()[33] = 500;
  // The record is put back in use so that the index alone can be the reason for the null
  // rectangle.
  w[60].bUsed = 1;
  t_.GetIndicatorTileRect(&r);
  EXPECT_TRUE(CRect(r).IsRectNull()) << "a place outside the wall";
}

// A die outside 1 to 6 paints nothing, and the other one keeps its own half of the rectangle. For
// 3 and 5 the bitmaps are V1_DICE1 + 2 and V1_DICE1 + 10, both at frame 8, the last of nine.
TEST_F(V1Areas, DiceSideBySideInTheirColoursAtTheirFrame) {
  struct Case { int d1, d2; } cases[] = {{3, 5}, {6, 1}, {0, 4}, {7, 2}};
  for (auto c : cases) {
    SCOPED_TRACE(std::to_string(c.d1) + "," + std::to_string(c.d2));
    Clear();
    // The last frame of a roll step shows the faces thrown.
    t_.DiceRollStep(c.d1, c.d2);
    t_.PaintDice(&dc_);
    const bool first = c.d1 >= 1 && c.d1 <= 6;
    EXPECT_EQ(At(kDice.left + 50, kDice.top + 50), first ? Pic(B::V1_DICE1 + c.d1 - 1, 8) : Ref(kGrey));
    EXPECT_EQ(At(kDice.left + 105, kDice.top + 98), first ? Pic(B::V1_DICE1 + c.d1 - 1, 8) : Ref(kGrey));
    EXPECT_EQ(At(kDice.left + 106 + 50, kDice.top + 50), Pic(B::V1_DICE1 + 6 + c.d2 - 1, 8));
    EXPECT_EQ(At(kDice.left + 212, kDice.top + 50), Ref(kGrey));
  }
}

// ---- the places on an 800 × 600 pane

class PlacedTable : public MahjongTableBase {
 public:
  // 136 tiles make four sides of 34, that is 17 stacks of two. A test changes this to get a wall
  // that cannot be split into stacks.
  int wall = 136;
  int GetTableWidth() override { return 800; }
  int GetTableHeight() override { return 600; }
  int GetWallSize() override { return wall; }
  void SetChairs(int n) { m_seats.m_nChairCount = m_seats.m_nSeatCount = n; }
  TileRecord* Hand(int view) { return Places().hands[view]; }
};

class LocalApp : public client_test::TestApp {
 public:
  // The chair decides which part of the wall each side shows, and the small-screen flag moves the
  // centre and the pools; tests call this again to change them under the same table.
  void Sit(int chair, int small) { m_nChairNo = chair, m_bSmallScreen = small; }
};

// Calling through a member pointer still dispatches virtually, so an override in the table's class
// is the one measured.
CRect Rect(void (MahjongTableBase::*get)(int, RECT*), MahjongTableBase& t, int which) {
  RECT r{};
  (t.*get)(which, &r);
  return CRect(r);
}

// The areas are fixed in size and placed from the edges and the middle of the pane. The shown tile
// keeps 24 pixels off its area: on the left 59 + 24 = 83, at the bottom 526 - 24 = 502.
TEST(V1Places, SeatsAndCentreOnThePaneWithTheFixedCells) {
  LocalApp app;
  app.Sit(0, 0);
  PlacedTable t;
  struct Case { int view; CRect area, shown; } cases[] = {
      {0, {10, 47, 59, 473}, {83, 230, 125, 290}},
      {1, {187, 4, 613, 53}, {379, 77, 421, 137}},
      {2, {741, 47, 790, 473}, {675, 230, 717, 290}},
      {3, {100, 526, 700, 596}, {379, 442, 421, 502}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.view);
    EXPECT_EQ(Rect(&MahjongTableBase::GetSeatAreaRect, t, c.view), c.area) << "426 × 49 beside, 600 × 70 below";
    EXPECT_EQ(Rect(&MahjongTableBase::GetShownTileRect, t, c.view), c.shown) << "42 × 60, 24 from the area";
  }
  RECT r{};
  t.GetCentrePanelRect(&r);
  // The panel is 212 × 120 around (400, 270), 30 above the middle of the pane. The dice take its
  // full width and are centred in its height.
  EXPECT_EQ(CRect(r), CRect(294, 210, 506, 330));
  t.GetDiceRect(&r);
  EXPECT_EQ(CRect(r), CRect(294, 221, 506, 320));
  t.GetClockRect(&r);
  // The box is 65 square and starts 10 inside the panel, 294 + 10 = 304. The info panel begins
  // another 10 past its right edge, 369 + 10 = 379.
  EXPECT_EQ(CRect(r), CRect(304, 237, 369, 302));
  t.GetInfoPanelRect(&r);
  EXPECT_EQ(CRect(r), CRect(379, 210, 506, 330));
  // In a 70 high area this leaves 17 pixels both above and below a 36 high laid tile.
  EXPECT_EQ(t.GetMeldRowY(3), 17);
  // The small screen lifts the centre less and puts the pools nearer the wall.
  app.Sit(0, 1);
  t.GetCentrePanelRect(&r);
  EXPECT_EQ(CRect(r), CRect(294, 230, 506, 350));
  EXPECT_EQ(Rect(&MahjongTableBase::GetSeatAreaRect, t, 0), CRect(10, 61, 59, 487));
  RECT side{};
  t.GetWallSideRect(3, &side);
  // The gap is 2 here; on the normal screen it is 10, with the wall ending at 366 and the pool
  // starting at 376.
  EXPECT_EQ(Rect(&MahjongTableBase::GetDiscardAreaRect, t, 3).top, side.bottom + 2);
}

// With four chairs a side starts at ((side + local) % 4) * 34, so local 1 sees record 34 on side
// 0. Side walls are stacks * 13 + 20 high (17 give 241) and the others stacks * 17 wide (23 give
// 391). With three chairs one side is empty, and the last portion covers records 90 to 135, which
// is 23 stacks.
TEST(V1Places, WallSidesFollowTheLocalChairAndAThreeChairTableCentresTheBottom) {
  LocalApp app;
  PlacedTable t;
  struct Case { int chairs, local, side, first, stacks; CRect rect; } cases[] = {
      {4, 0, 0, 0, 17, {272, 190, 294, 431}},
      {4, 1, 0, 34, 17, {272, 190, 294, 431}},
      {4, 0, 3, 102, 17, {294, 330, 583, 366}},
      {3, 0, 1, 0, 0, {506, 174, 506, 210}},
      {3, 0, 3, 90, 23, {205, 330, 596, 366}},
      {3, 2, 0, 90, 23, {272, 11, 294, 330}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.chairs) + " chairs, local " + std::to_string(c.local) + ", side " +
                 std::to_string(c.side));
    t.SetChairs(c.chairs);
    app.Sit(c.local, 0);
    EXPECT_EQ(t.GetWallSideFirstRecord(c.side), c.first);
    EXPECT_EQ(t.GetWallSideStacks(c.side), c.stacks);
    EXPECT_EQ(Rect(&MahjongTableBase::GetWallSideRect, t, c.side), c.rect);
  }
  // The -1 entries reveal whether the call wrote anything; an odd count cannot be divided into
  // stacks of two, so the array must come back untouched.
  int stacks[4] = {-1, -1, -1, -1};
  t.wall = 137;
  t.GetWallPortionStacks(stacks);
  EXPECT_EQ(stacks[0], -1) << "an odd wall has no portions";
}

// The reset places every record where the painter finds it.
TEST_F(V1Areas, AResetTablePaintsEachPlaceWhereItsAreaIs) {
  // Uses the fixture for its skin and canvas, but paints a table with the base class's own
  // geometry. That checks the positions written by the reset against the areas the painter reads.
  LocalApp app;
  app.Sit(0, 0);
  CMJAppGameInfo info;
  app.info = &info;
  int* words = info.GetOptionRecord();
  // Records 10 to 13 are the ones drawn, which are stacks 5 and 6 of the first side.
  words[32] = 10, words[37] = 0, words[38] = 14;  // four tiles drawn from the head
  words[33] = 20, words[36] = 5;                  // the indicator
  PlacedTable t;
  t.LoadTableBitmaps();
  t.ResetTable();
  t.RebuildWall();
  // Starts at 1 because place 0 of a hand is the drawn tile's place, which stays empty here.
  for (int i = 1; i < 14; ++i) {
    t.Hand(0)[i].bUsed = t.Hand(3)[i].bUsed = 1;
    t.Hand(3)[i].nFace = 3;
  }
  // Set after the reset, so it survives until the painting. Place 10 opens the second row, as a
  // row holds ten tiles.
  t.Places().discards[3][10].bUsed = 1;
  t.Places().discards[3][10].nFace = 6;
  t.Places().shown[3].bUsed = 1;
  t.Places().shown[3].nFace = 2;
  t.Places().shown[3].nShow = SHOW_EDGE;
  // The discard goes to place 0, ahead of place 10 that is already in use.
  t.AddToDiscards(3, 5);
  EXPECT_EQ(t.Places().discards[3][0].nShow, SHOW_BACK) << "the shown place's face state is not copied";
  t.PaintTable(&dc_);
  EXPECT_EQ(At(604 + 20, 536 + 30), Pic(B::V1_LARGE1, 3)) << "local record 1 at rest, 10 below the area top";
  EXPECT_EQ(At(604 + 20, 530), Ref(kGrey));
  EXPECT_EQ(At(15, 47 + 339 + 20), Pic(B::V1_SIDE0, 0)) << "the left seat's record 1 edge-on";
  EXPECT_EQ(At(275, 398 + 5), Pic(B::V1_SMALLBACK0, 0)) << "the wall's first stack, bottom of the left side";
  EXPECT_EQ(At(294, 398 + 5), Ref(kGrey)) << "22 wide";
  // Record 20 is the upper tile of stack 10, and each stack lies 13 higher than the one before:
  // 398 - 10 * 13 = 268.
  EXPECT_EQ(At(275, 268 + 5), Pic(B::V1_SMALL0, 5)) << "the indicator face up in its stack";
  // Stack 5 would cover y = 333 to 356 and stack 4 begins at 346, so 341 shows a tile only if
  // stack 5 is still there.
  EXPECT_EQ(At(275, 341), Ref(kGrey)) << "the stacks drawn from the head";
  EXPECT_EQ(At(310, 376 + 10), Pic(B::V1_MIDDLE3, 5)) << "a discard at the pool's start";
  EXPECT_EQ(At(310, 376 + 25 + 10), Pic(B::V1_MIDDLE3, 6)) << "the second row of the bottom pool";
  EXPECT_EQ(At(379 + 20, 442 + 30), Pic(B::V1_LARGE1, 2)) << "the shown tile";
  EXPECT_EQ(t.Places().shown[3].nZ, 0) << "the shown places are only cleared";
}

class NoticeConnection : public CMJAppConnection {
 public:
  std::vector<int> notices;
  // Records the kind and reports success; nothing is sent.
  BOOL SendGameNotice(int kind) override { return notices.push_back(kind), TRUE; }
};

// The overrides log their name and do not call the base class, so the log holds just the steps
// RestoreTable takes itself, in order, with no nested calls or painting.
class RestoringTable : public PlacedTable {
 public:
  std::vector<std::string> calls;
  void KillTurnTimers() override { calls.push_back("KillTurnTimers"); }
  void RestoreOwnHand() override { calls.push_back("RestoreOwnHand"); }
  void PrepareTurnControls() override { calls.push_back("PrepareTurnControls"); }
  void DrawInfoPanel() override { calls.push_back("DrawInfoPanel"); }
  void StartTurnClock() override { calls.push_back("StartTurnClock"); }
  void SortHand(TileRecord*, int, int) override { calls.push_back("SortHand"); }
  void LayoutSeat(int) override { calls.push_back("LayoutSeat"); }
  void MakeEngineTable() { m_nTableVersion = 2; }
};

TEST(V1Places, ARestoreSendsNoNoticeAndLeavesThePanelAndTheOwnHandsOrderAlone) {
  LocalApp app;
  app.Sit(1, 0);
  NoticeConnection connection;
  app.conn = &connection;
  for (bool gdi : {true, false}) {
    SCOPED_TRACE(gdi ? "GDI table" : "engine table");
    RestoringTable t;
    if (!gdi) t.MakeEngineTable();
    connection.notices.clear();
    t.RestoreTable();
    // Built in the order of the calls, since the comparison is order-sensitive: the panel belongs
    // before the clock, and the sort and layout after it. An engine table ends up with seven
    // entries, a GDI table with four.
    std::vector<std::string> want = {"KillTurnTimers", "RestoreOwnHand", "PrepareTurnControls"};
    if (!gdi) want.push_back("DrawInfoPanel");
    want.push_back("StartTurnClock");
    if (!gdi) want.insert(want.end(), {"SortHand", "LayoutSeat"});
    EXPECT_EQ(t.calls, want);
    EXPECT_EQ(t.IsHandRunning(), gdi ? 0 : 1);
    EXPECT_EQ(connection.notices, gdi ? std::vector<int>{} : std::vector<int>{1});
  }
}

// Writing starts at place 0 if the drawn tile's place is in use, otherwise at place 1. The -1 and
// the 500 use up no place, so with drawn = 0 the faces 7, 9 and FACE_HIDDEN land in places 1, 2
// and 3.
TEST(V1Places, SetHandTilesWritesOnlyTheFacesOfItsEntries) {
  PlacedTable t;
  TileRecord* hand = t.Hand(2);
  int list[32];
  std::fill(list, list + 32, -1);
  list[0] = 7, list[2] = 9, list[3] = 500, list[4] = FACE_HIDDEN;
  for (int drawn : {0, 1}) {
    SCOPED_TRACE(drawn);
    std::fill(hand, hand + 32, TileRecord{});
    hand[0].bUsed = drawn;
    t.SetHandTiles(2, list);
    const int from = drawn ? 0 : 1;
    EXPECT_EQ(hand[from].nFace, 7);
    EXPECT_EQ(hand[from + 1].nFace, 9) << "an empty entry is passed over";
    EXPECT_EQ(hand[from + 2].nFace, FACE_HIDDEN) << "a face outside the tiles is not taken";
    EXPECT_EQ(hand[from + 1].bUsed, 0) << "the places' use is left as it was";
    if (!drawn) {
      EXPECT_EQ(hand[0].nFace, 0) << "the empty drawn-tile place is not written";
    }
  }
}

// ---- repaints into the version-1 pane

class PaneTable : public AreaTable {
 public:
  std::vector<std::string> calls;
  // Keeps painting done while a test prepares its tiles out of the log. Sounds are logged
  // regardless of it.
  bool record = false;
  void Rec(const std::string& s) {
    if (record) calls.push_back(s);
  }
  // Each logging override goes on to the real painter, so the same call can be checked by order
  // and by pixels.
  void PaintSeatTiles0(CDC* dc) override { Rec("Tiles0"), MahjongTableBase::PaintSeatTiles0(dc); }
  void PaintSeatTiles1(CDC* dc) override { Rec("Tiles1"), MahjongTableBase::PaintSeatTiles1(dc); }
  void PaintSeatTiles2(CDC* dc) override { Rec("Tiles2"), MahjongTableBase::PaintSeatTiles2(dc); }
  void PaintSeatTiles3(CDC* dc) override { Rec("Tiles3"), MahjongTableBase::PaintSeatTiles3(dc); }
  // The pools of views 0 and 3, the flower rows of views 1 and 3 and the wall have no logging
  // override, so an expected list says nothing about them.
  void PaintDiscards1(CDC* dc) override { Rec("Discards1"), MahjongTableBase::PaintDiscards1(dc); }
  void PaintDiscards2(CDC* dc) override { Rec("Discards2"), MahjongTableBase::PaintDiscards2(dc); }
  void PaintFlowers0(CDC* dc) override { Rec("Flowers0"), MahjongTableBase::PaintFlowers0(dc); }
  void PaintFlowers2(CDC* dc) override { Rec("Flowers2"), MahjongTableBase::PaintFlowers2(dc); }
  // Logs the time of the sound instead of playing it, which lets a test place it before the frames
  // of the roll.
  void PlayWaveResource(UINT id, UINT flags) override {
    calls.push_back("Wave " + std::to_string(id) + "/" + std::to_string(flags) + " at " +
                    std::to_string(platform::clock::NowMs()));
  }
};

// Its blue is zero, while picture pixels have 0x40, so cloth cannot be mistaken for a tile.
constexpr COLORREF kCloth = RGB(0, 64, 0);

// The pane shows only its cloth when it paints itself (the application has
// no table game), so whatever else shows came from a repaint.
class V1PaneRepaint : public V1Areas {
 protected:
  void SetUp() override {
    V1Areas::SetUp();
    platform::testing::SetScreenSize(1024, 768);
    LPCTSTR cls = AfxRegisterWndClass(0, nullptr, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
    ASSERT_TRUE(top_.CreateEx(0, cls, "", WS_POPUP | WS_VISIBLE, 0, 0, 700, 560, nullptr, nullptr));
    // Nothing in the fixture deletes the pane; TearDown destroys the parent window, and the child
    // window goes with it.
    pane_ = new CMJGameTableView;
    ASSERT_TRUE(pane_->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 640, 520), &top_,
                              AFX_IDW_PANE_FIRST, nullptr));
    pane_->SetBackgroundColor(kCloth);
    // Lets the pane's first paint finish, so that a late one cannot wipe out what a test has
    // repainted.
    platform::testing::RunUntilIdle();
    POINT origin{0, 0};
    ::ClientToScreen(pane_->m_hWnd, &origin);
    POINT topOrigin{0, 0};
    ::ClientToScreen(top_.m_hWnd, &topOrigin);
    // PixelAt is given the top window, so positions in the pane need the distance between the two
    // client origins.
    dx_ = origin.x - topOrigin.x;
    dy_ = origin.y - topOrigin.y;
    p_.pane = pane_;
    p_.LoadTableBitmaps();
  }
  void TearDown() override {
    // The window may be missing if an assertion ended SetUp early.
    if (top_.m_hWnd) top_.DestroyWindow();
    platform::testing::RunUntilIdle();
    V1Areas::TearDown();
  }
  COLORREF Screen(int x, int y) {
    const uint32_t rgb = platform::testing::PixelAt(top_.m_hWnd, x + dx_, y + dy_);
    return Ref(rgb);
  }

  // Declared first, so it is built before the windows and the table and destroyed after them.
  client_test::TestApp app_;
  CWnd top_;
  CMJGameTableView* pane_ = nullptr;
  int dx_ = 0, dy_ = 0;
  PaneTable p_;
};

// Both seats get a tile before the first repaint. Seat 1's tile must stay off the screen until its
// own LayoutSeat, which shows that a repaint copies one area and not the whole table.
TEST_F(V1PaneRepaint, ASeatsRepaintCoversOnlyItsArea) {
  p_.Hand(0)[3] = Tile(2, 0, 100, SHOW_EDGE, 0, 1);
  p_.Hand(1)[3] = Tile(2, 40, 0, SHOW_EDGE, 0, 1);
  p_.LayoutSeat(0);
  EXPECT_EQ(Screen(kArea[0].left + 5, kArea[0].top + 120), Pic(B::V1_SIDE0, 0));
  EXPECT_EQ(Screen(kArea[0].left + 25, kArea[0].top + 120), kCloth) << "the area's cloth around the tile";
  EXPECT_EQ(Screen(kArea[1].left + 50, kArea[1].top + 20), kCloth) << "another seat is left alone";
  // A tile gone from the seat leaves its cloth behind.
  p_.Hand(0)[3].bUsed = 0;
  p_.LayoutSeat(0);
  EXPECT_EQ(Screen(kArea[0].left + 5, kArea[0].top + 120), kCloth);
  p_.LayoutSeat(1);
  EXPECT_EQ(Screen(kArea[1].left + 50, kArea[1].top + 20), Pic(B::V1_SIDE1, 0));
}

TEST_F(V1PaneRepaint, OverlappingSidesGoUnderTheSeatAndTheLocalHandOnTop) {
  // Views 0 and 3 reach into each other's areas, view 2's pool into view 1's.
  p_.area[0] = RECT{10, 300, 59, 480};
  // Shortened to end at 430, above the local area's top at 440, so that view 2 touches no
  // neighbour and its list holds one entry.
  p_.area[2] = RECT{580, 40, 629, 430};
  p_.pool[2] = RECT{400, 40, 466, 261};
  struct Case { int seat; std::vector<std::string> want; } cases[] = {
      {0, {"Tiles3", "Tiles0", "Tiles3"}},
      {3, {"Tiles0", "Tiles3"}},
      {1, {"Tiles1", "Discards2"}},
      {2, {"Tiles2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seat);
    p_.calls.clear();
    p_.record = true;
    p_.LayoutSeat(c.seat);
    p_.record = false;
    EXPECT_EQ(p_.calls, c.want);
  }
  // On screen the local tile covers the left seat's tile where they meet.
  p_.Hand(0)[3] = Tile(2, 0, 140, SHOW_FACE, 0, 1);
  TileRecord& local = p_.Hand(3)[5];
  local = Tile(1, 0, 0, SHOW_FACE, 0, 1);
  p_.LayoutSeat(0);
  // The left tile spans x = 10 to 43 and the local area starts at 20, so x = 25 lies in both tiles
  // while x = 15 belongs to the left one alone.
  EXPECT_EQ(Screen(25, 455), Pic(B::V1_LARGE1, 1));
  EXPECT_EQ(Screen(15, 445), Pic(B::V1_MIDDLE0, 2)) << "above the local tile";
}

TEST_F(V1PaneRepaint, ShownTileDiscardsAndFlowersRepaintWhatLiesUnderThem) {
  p_.pool[3] = RECT{280, 280, 540, 341};  // reaches under the shown tile
  // The discard covers x = 280 to 306 and the shown tile starts at 300, so they share a strip six
  // pixels wide. The probe at x = 302 falls in it and must show the shown tile.
  p_.Places().discards[3][0] = Tile(4, 0, 0, SHOW_FACE, 0, 0);
  TileRecord& shown = p_.Places().shown[3];
  shown = Tile(6, 0, 0, SHOW_FACE, 0, 0);
  p_.calls.clear();
  p_.record = true;
  p_.DrawShownTile(3);
  p_.record = false;
  EXPECT_EQ(Screen(kShown.left + 10, kShown.top + 40), Pic(B::V1_LARGE1, 6));
  EXPECT_EQ(Screen(kShown.left + 2, kShown.top + 55), Pic(B::V1_LARGE1, 6)) << "the shown tile on top";
  EXPECT_EQ(Screen(282, 282), kCloth) << "the pool outside the shown tile's rectangle is not copied";
  // The same pixel that was cloth a moment ago now shows the discard, because this call copies the
  // whole pool rectangle.
  p_.DrawDiscards(3);
  EXPECT_EQ(Screen(282, 282), Pic(B::V1_MIDDLE3, 4));

  p_.Places().flowers[2][0] = Tile(3, 0, 0, SHOW_FACE, 0, 0);
  p_.calls.clear();
  p_.record = true;
  p_.DrawFlowers(2);
  p_.record = false;
  // The pool comes first, so the flowers end up on top where the two rectangles cross.
  EXPECT_EQ(p_.calls, (std::vector<std::string>{"Discards2", "Flowers2"})) << "the right pool reaches under the row";
  EXPECT_EQ(Screen(kFlowerRow[2].left + 10, kFlowerRow[2].top + 10), Pic(B::V1_MIDDLE2, 3));
}

TEST_F(V1PaneRepaint, WallIndicatorZoomAndDiceRollIntoThePane) {
  TileRecord* w = p_.Wall();
  w[60] = Tile(5, 17, 0, SHOW_FACE, 0, 0), w[60].nSeat = 1;
  w[2] = Tile(0, 0, 40, SHOW_BACK, 0, 0), w[2].nSeat = 0;
  p_.DrawWall();
  EXPECT_EQ(Screen(kWallSide[0].left + 5, kWallSide[0].top + 50), Pic(B::V1_SMALLBACK0, 0));
  EXPECT_EQ(Screen(kWallSide[1].left + 20, kWallSide[1].top + 10), Pic(B::V1_SMALL1, 5));

  p_.info.GetOptionRecord()[36] = 5;
  p_.info.GetOptionRecord()[33] = 60;
  p_.ShowIndicatorZoom(1);
  EXPECT_EQ(w[60].bFlash, 1);
  EXPECT_EQ(Screen(186, 80), Pic(B::V1_LARGE1, 5));
  p_.ShowIndicatorZoom(0);
  // This point lies outside the wall side itself, so hiding the zoom has to restore the whole
  // enlarged rectangle and not just the wall.
  EXPECT_EQ(Screen(186, 80), kCloth);

  // Nine frames 60 ms apart after one roll sound; the pane ends on the faces thrown.
  const DWORD start = platform::clock::NowMs();
  p_.calls.clear();
  p_.DiceRollStep(2, 4);
  // The manual clock moves by the roll's own waits, 9 * 60 = 540 ms in all.
  EXPECT_EQ(platform::clock::NowMs() - start, 9u * 60u);
  // The stamp equals the start time, so the sound comes before the first wait, and it comes once
  // for the nine frames.
  EXPECT_EQ(p_.calls, std::vector<std::string>{"Wave 29101/1 at " + std::to_string(start)});
  EXPECT_EQ(Screen(kDice.left + 50, kDice.top + 50), Pic(B::V1_DICE1 + 1, 8));
  EXPECT_EQ(Screen(kDice.left + 160, kDice.top + 50), Pic(B::V1_DICE1 + 9, 8));
  EXPECT_EQ(p_.V1DieValue(0), 2);
}

// The box is computed by the base class from the 640 × 520 pane: the panel starts at (640 - 212) /
// 2 = 214, plus 10 is 224. Its middle is 30 above the pane's, at y = 230, which puts the 65 high
// box at 197.
TEST_F(V1PaneRepaint, TheClockRepaintsItsBoxOnTheCentrePanel) {
  // The clock box lies 10 inside the centre panel's left edge, vertically centred.
  p_.Clock().bEnabled = 1;
  p_.DrawTurnClock();
  EXPECT_EQ(Screen(224 + 2, 197 + 2), Pic(B::V1_CLOCK, 0));
  EXPECT_EQ(Screen(224 + 64, 197 + 64), Pic(B::V1_CLOCK, 0));
  EXPECT_EQ(Screen(223, 197 + 2), kCloth);
  EXPECT_EQ(Screen(224 + 65, 197 + 2), kCloth);
  p_.Clock().bEnabled = 0;
  p_.DrawTurnClock();
  EXPECT_EQ(Screen(224 + 2, 197 + 2), kCloth) << "a disabled clock leaves its box to the cloth";
}

TEST_F(V1PaneRepaint, ThePanesSkinLoadReloadsTheTablesBitmapsOnlyInAGdiTable) {
  struct Version2 : PaneTable {
    Version2() { m_nTableVersion = 2; }
  };
  PaneTable gdi;
  Version2 engine;
  // The casts give both list entries one type, which the braced list needs to be deduced.
  for (MahjongTableBase* table : {static_cast<MahjongTableBase*>(&gdi), static_cast<MahjongTableBase*>(&engine)}) {
    app_.game = table;
    pane_->LoadSkinBitmaps();
    // Cleared before the local tables go out of scope, and so that the pane paints only its cloth
    // again.
    app_.game = nullptr;
  }
  EXPECT_NE(gdi.V1BitmapHandle(B::V1_LARGE1), nullptr);
  EXPECT_NE(gdi.V1BitmapHandle(B::V1_DICE1 + 11), nullptr);
  EXPECT_EQ(gdi.V1BitmapHandle(B::V1_JOKER), nullptr) << "the skin has no new-tile picture";
  EXPECT_EQ(engine.V1BitmapHandle(B::V1_LARGE1), nullptr);
}

// Checks the two conditions apart: first a GDI table without a pane, then an engine table that has
// a pane, a tile and a bitmap load, so that its version is what holds the repaint back.
TEST_F(V1PaneRepaint, NothingIsRepaintedInAnEngineTableOrWithoutAPane) {
  p_.Hand(0)[3] = Tile(2, 0, 100, SHOW_EDGE, 0, 1);
  p_.pane = nullptr;
  p_.LayoutSeat(0);
  p_.pane = pane_;
  struct Version2 : PaneTable {
    void Make2() { m_nTableVersion = 2; }
  };
  EXPECT_EQ(Screen(kArea[0].left + 5, kArea[0].top + 120), kCloth);
  Version2 v2;
  v2.pane = pane_;
  v2.Make2();
  v2.Hand(0)[3] = Tile(2, 0, 100, SHOW_EDGE, 0, 1);
  v2.LoadTableBitmaps();
  v2.LayoutSeat(0);
  v2.DrawWall();
  v2.DiceRollStep(1, 1);
  EXPECT_EQ(Screen(kArea[0].left + 5, kArea[0].top + 120), kCloth);
  EXPECT_TRUE(v2.calls.empty()) << "no roll sound";
}

}  // namespace
