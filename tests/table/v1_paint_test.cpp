// The GDI table's painting: the whole-table order, the fonts and the local
// tiles' pixels from the skin's named bitmaps.
#include <gtest/gtest.h>

#include <cstring>

#include "client/seats/game_info.h"
#include "platform/gdi/testing.h"
#include "tests/client/app/app_doubles.h"
#include "tests/platform/bmp_file.h"
#include "tests/table/v1_doubles.h"
#include "tests/table/v1_skin_fixture.h"

namespace {

using table_v1_test::kLocalArea;
using table_v1_test::kShownRect;
using table_v1_test::Stand;
using table_v1_test::V1Table;

// Records the two steps that V1Table leaves to the real painting code, so PaintTable can run its
// whole order without drawing; that is why a null device context will do.
class OrderTable : public V1Table {
 public:
  void PaintSeatTiles3(CDC*) override { Rec("Tiles3"); }
  void PaintShownTile(CDC*, int seat) override { Rec("Shown", seat); }
};

TEST(V1Paint, WholeTableOrderSkipsTheTopSeatAtThreeSeats) {
  const std::vector<std::string> seat0 = {"Tiles0", "Discards0", "Shown 0", "Flowers0"};
  const std::vector<std::string> seat1 = {"Tiles1", "Discards1", "Shown 1", "Flowers1"};
  const std::vector<std::string> seat2 = {"Tiles2", "Discards2", "Shown 2", "Flowers2"};
  const std::vector<std::string> seat3 = {"Tiles3", "Discards3", "Shown 3", "Flowers3"};
  for (int seats : {4, 3}) {
    SCOPED_TRACE(seats);
    OrderTable t;
    t.SetSeatCount(seats);
    t.PaintTable(nullptr);
    std::vector<std::string> want = {"Info", "Wall"};
    // View 1 is the top seat and is left out at three seats, which leaves 15 steps instead of 19:
    // information and wall, four per seat, and the clock last.
    for (const auto* s : {&seat0, &seat1, &seat2, &seat3})
      if (s != &seat1 || seats == 4) want.insert(want.end(), s->begin(), s->end());
    want.push_back("Clock");
    EXPECT_EQ(t.calls, want);
  }
}

TEST(V1Paint, FourFontsOfTheGuiFontWithTheirEscapements) {
  V1Table t;
  LOGFONT gui{};
  ASSERT_NE(::GetObject(::GetStockObject(DEFAULT_GUI_FONT), sizeof gui, &gui), 0);
  // Escapements are tenths of a degree, so 2700 is 270 degrees and 900 is 90. Font 0 alone
  // replaces the GUI font's clip precision.
  struct Case { int index; LONG escapement; BYTE clip; } cases[] = {
      {0, 2700, CLIP_LH_ANGLES}, {1, 0, gui.lfClipPrecision}, {2, 900, gui.lfClipPrecision},
      {3, 0, gui.lfClipPrecision}};
  for (auto c : cases) {
    SCOPED_TRACE(c.index);
    LOGFONT lf{};
    ASSERT_NE(t.V1Font(c.index)->GetObject(sizeof lf, &lf), 0);
    // A negative height asks for 16 units of character height, without the internal leading.
    EXPECT_EQ(lf.lfHeight, -16);
    EXPECT_EQ(lf.lfWeight, 400);
    EXPECT_EQ(lf.lfEscapement, c.escapement);
    EXPECT_EQ(lf.lfClipPrecision, c.clip);
    EXPECT_STREQ(lf.lfFaceName, gui.lfFaceName);
  }
}

// Pictures of the skin: large faces with one colour per frame and a band of
// the key colour along their top.
constexpr uint32_t kKeyRgb = 0x0000FF;  // COLORREF 0xFF0000
constexpr uint32_t kFrameRgb[] = {0x112233, 0x445566, 0x778899, 0xAABBCC};
constexpr uint32_t kDialRgb = 0x303030, kClockKeyRgb = 0x00FF00;
constexpr uint32_t kDimRgb = 0x404040, kJokerRgb = 0x00FF00, kHuRgb = 0xFFFF00, kGrey = table_v1_test::kCanvasRgb;

using table_v1_test::Ref;

// Four faces of 42 by 60, with rows 0 to 4 in the key colour. A fixed colour of 0 selects the
// frame's own colour by x / 42, so black cannot be asked for; column 100 falls in frame 2.
std::string Faces(uint32_t fixed) {
  return test_bmp::Bmp24(42 * 4, 60, [fixed](int x, int y) { return y < 5 ? kKeyRgb : fixed ? fixed : kFrameRgb[x / 42]; });
}

class V1Pixels : public table_v1_test::V1SkinFixture<V1Table> {
 protected:
  void WriteBitmaps() override {
    Put("MJ_LARGE1.bmp", Faces(0));
    Put("MJ_LARGE2.bmp", Faces(kDimRgb));
    Put("MJ_JOKER.bmp", test_bmp::SolidBmp(42, 60, kJokerRgb));
    Put("MJ_HU.bmp", test_bmp::SolidBmp(42, 60, kHuRgb));
    Put("CLOCK.bmp", test_bmp::SolidBmp(65, 65, kDialRgb));
    // Eight cells of 56 pixels here and ten digits of 8 below, each in its own colour, so one
    // pixel names the cell: hand cell 6 is 0x700000 and digit 7 is 0x000080.
    Put("CLOCK_HAND.bmp", test_bmp::Bmp24(8 * 56, 56, [](int x, int y) { return y < 10 ? kClockKeyRgb : 0x100000u * (x / 56 + 1); }));
    Put("CLOCK_DIGIT.bmp", test_bmp::Bmp24(10 * 8, 17, [](int x, int) { return 0x000010u * (x / 8 + 1); }));
  }
};

TEST_F(V1Pixels, LocalTilesFromLargeFacesDimmedRaisedAndNew) {
  ASSERT_NE(t_.V1BitmapHandle(MahjongTableBase::V1_LARGE1), nullptr);
  EXPECT_EQ(t_.V1BitmapHandle(MahjongTableBase::V1_SIDE0), nullptr);  // the skin has none
  // Four tiles 42 wide stand side by side from column 0; the samples at 20, 62, 104 and 146 lie 20
  // pixels into each. At rest a tile covers rows 10 to 69 of the area, raised rows 0 to 59, so row
  // 65 is bare under the third.
  TileRecord* h = t_.Hand(3);
  Stand(h[1], 4, 0);  // frame 1
  Stand(h[2], 8, 42);
  h[2].bDimmed = 1;
  Stand(h[3], 12, 84);  // frame 3
  h[3].bRaised = 1;
  Stand(h[4], 0, 126);
  h[4].bNewTile = 1;
  t_.PaintSeatTiles3(&dc_);
  const int left = kLocalArea.left, top = kLocalArea.top;
  struct Case { int x, y; uint32_t rgb; const char* what; } cases[] = {
      {left + 20, top + 40, kFrameRgb[1], "face of frame 1, 10 below the area top"},
      {left, top + 10 + 59, kFrameRgb[1], "its bottom-left corner"},
      {left + 20, top + 12, kGrey, "its key band is transparent"},
      {left + 20, top + 9, kGrey, "nothing above a tile at rest"},
      {left + 62, top + 40, kDimRgb, "a dimmed tile from the second bitmap"},
      {left + 104, top + 30, kFrameRgb[3], "a raised tile 10 higher"},
      {left + 104, top + 65, kGrey, "below the raised tile"},
      {left + 146, top + 40, kJokerRgb, "a new tile as the new-tile picture"},
      {left + 190, top + 40, kGrey, "no tile further right"},
  };
  for (auto c : cases) EXPECT_EQ(At(c.x, c.y), Ref(c.rgb)) << c.what;
}

TEST_F(V1Pixels, DraggedTilePaintedLastAtItsDraggedColumn) {
  TileRecord* h = t_.Hand(3);
  Stand(h[1], 4, 0);
  // The two tiles overlap in columns 20 to 41, so the sample at 30 lies on both and shows which
  // was painted last.
  Stand(h[2], 8, 20);  // dragged over record 1
  h[2].bRaised = 1;
  h[2].bDragged = 1;
  t_.PaintSeatTiles3(&dc_);
  EXPECT_EQ(At(kLocalArea.left + 30, kLocalArea.top + 40), Ref(kFrameRgb[2]));
}

TEST_F(V1Pixels, ShownTileIs42By60AtItsPlaceWithTheKeyTransparent) {
  TileRecord& s = t_.Places().shown[2];
  s.bUsed = 1;
  s.nFace = 8;
  s.nX = 5;
  s.nY = 7;
  t_.PaintShownTile(&dc_, 2);
  // The tile's position is relative to the shown rectangle. Samples at 41 and 59 are its last
  // column and row, 42 and 60 the first ones outside, and row 2 lies in the key band.
  const int x = kShownRect.left + 5, y = kShownRect.top + 7;
  EXPECT_EQ(At(x, y + 59), Ref(kFrameRgb[2]));
  EXPECT_EQ(At(x + 41, y + 59), Ref(kFrameRgb[2]));
  EXPECT_EQ(At(x + 42, y + 30), Ref(kGrey));
  EXPECT_EQ(At(x + 20, y + 60), Ref(kGrey));
  EXPECT_EQ(At(x + 20, y + 2), Ref(kGrey));
  s.bWinMark = 1;
  t_.PaintShownTile(&dc_, 2);
  EXPECT_EQ(At(x + 20, y + 30), Ref(kHuRgb));
  // An unused place paints nothing.
  t_.Places().shown[1].nFace = 8;
  t_.PaintShownTile(&dc_, 1);
  t_.PaintShownTile(&dc_, 4);
}

// Derives from MahjongTableBase itself, since V1Table records the information step instead of
// painting it. The rectangle is fixed so that the text rows are known: the first line is 20 below
// the top of 90.
class InfoTable : public MahjongTableBase {
 public:
  CMJAppGameInfo info;
  CMJAppGameInfo* GetGameInfo() override { return &info; }
  void GetInfoPanelRect(RECT* out) override { *out = RECT{400, 90, 560, 150}; }  // lines at y 110 and 130
  void SetHandRunning(int on) { m_bHandRunning = on; }
};

TEST_F(V1Pixels, InformationPanelInYellowOnlyWhileAHandRuns) {
  platform::testing::UseBoxGlyphs(true);
  client_test::TestApp app;
  std::strcpy(app.Seated()[2].szUserName, "东风");
  InfoTable t;
  t.info.GetOptionRecord()[11] = 2;  // the banker's chair
  t.info.GetOptionRecord()[21] = 1;
  t.info.GetOptionRecord()[9] = 50;
  const COLORREF yellow = RGB(255, 255, 0);
  auto yellowIn = [&](int top, int bottom, int left, int right) {
    int n = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x) n += At(x, y) == yellow;
    return n;
  };
  t.PaintInfoPanel(&dc_);
  EXPECT_EQ(yellowIn(0, 600, 0, 800), 0) << "no hand running";
  t.SetHandRunning(1);
  t.PaintInfoPanel(&dc_);
  // The glyph mode does not belong to the table, so it is switched back before the checks.
  platform::testing::UseBoxGlyphs(false);
  EXPECT_GT(yellowIn(110, 126, 400, 420), 0) << "the banker line starts at the panel's left";
  EXPECT_GT(yellowIn(130, 146, 400, 420), 0) << "the stake line 20 lower";
  EXPECT_EQ(yellowIn(0, 110, 0, 800), 0);
  EXPECT_EQ(yellowIn(150, 600, 0, 800), 0);
  EXPECT_EQ(yellowIn(0, 600, 0, 400), 0);
  // The blank before the unit would show the background colour if it were opaque.
  int white = 0;
  for (int y = 130; y < 146; ++y)
    for (int x = 400; x < 560; ++x) white += At(x, y) == RGB(255, 255, 255);
  EXPECT_EQ(white, 0) << "a transparent background";
}

TEST_F(V1Pixels, ClockShowsItsHandCellAndTwoDigitsNeverBelowZero) {
  const RECT box{600, 400, 665, 465};
  // Digit d is coloured 0x10 * (d + 1): 42 gives 0x50 and 0x30, 7 gets a leading 0 as 0x10, and -3
  // is shown as 00. With the digits off both samples fall on the hand, cell 6.
  struct Case { int seconds, digitsShown; uint32_t tens, ones; } cases[] = {
      {-3, 1, 0x000010, 0x000010},  // "00"
      {7, 1, 0x000010, 0x000080},   // "07"
      {42, 1, 0x000050, 0x000030},
      {42, 0, 0x700000, 0x700000},  // no digits: the hand shows there
  };
  for (auto c : cases) {
    SCOPED_TRACE(c.seconds);
    MahjongTableBase::V1ClockFace face;
    face.pointTo = 6;
    face.seconds = c.seconds;
    face.digitsShown = c.digitsShown;
    t_.V1PaintClockFace(&dc_, box, face);
    EXPECT_EQ(At(601, 401), Ref(kDialRgb));
    EXPECT_EQ(At(610, 406), Ref(kDialRgb)) << "the hand's key is transparent";
    EXPECT_EQ(At(610, 420), Ref(0x700000)) << "cell 6 of the hand";
    // The digits start at 24, 25 in the box and are 8 wide; the second starts at 633, nine
    // further, which leaves column 632 as a gap where the hand shows.
    EXPECT_EQ(At(624 + 3, 425 + 8), Ref(c.tens));
    EXPECT_EQ(At(633 + 3, 425 + 8), Ref(c.ones));
    EXPECT_EQ(At(632, 433), Ref(0x700000)) << "a pixel between the digits";
  }
}

// A reset leaves nothing of the last hand in the clock's record: no pending
// claim, no seconds, the claim window closed, and the painting offsets of the
// hand and the digits in the box.
TEST_F(V1Pixels, AResetClearsTheClockAndItPaintsAtItsOffsets) {
  TurnClock& clock = t_.Clock();
  clock.bEnabled = clock.bCountdownSound = clock.bDigitsShown = clock.bClaimWindow = 1;
  clock.nSecondsLeft = 9;
  clock.nPointTo = clock.nFrame = 4;
  clock.nPending = OP_PENG;
  t_.ResetTable();
  // The comparison covers the whole record, so these values must follow the field order of
  // TurnClock, and a field added there comes under the check too.
  const TurnClock reset = {0, 0, 0, 0, 0, 0, 4, 4, 24, 25, OP_NONE, 0};
  EXPECT_EQ(0, std::memcmp(&clock, &reset, sizeof reset));
  EXPECT_EQ(t_.GetClockSize(), 65);

  // clock refers to the table's own record, so these writes are what the painting reads. bEnabled
  // is still 0 from the reset, which keeps the first painting empty.
  clock.nPointTo = 6;
  clock.nSecondsLeft = -3;
  clock.bDigitsShown = 1;
  t_.MahjongTableBase::PaintTurnClock(&dc_);  // the double records the whole-table order
  EXPECT_EQ(At(601, 401), Ref(kGrey)) << "a disabled clock paints nothing";
  clock.bEnabled = 1;
  t_.MahjongTableBase::PaintTurnClock(&dc_);
  EXPECT_EQ(At(601, 401), Ref(kDialRgb));
  EXPECT_EQ(At(610, 420), Ref(0x700000)) << "the hand 4, 4 inside the box";
  // 627 is 600 + 24 + 3 and 433 is 400 + 25 + 8; the ones digit is sampled at 636, nine columns
  // on.
  EXPECT_EQ(At(627, 433), Ref(0x000010)) << "-3 seconds show 00, the digits 24, 25 inside";
  EXPECT_EQ(At(636, 433), Ref(0x000010));
}

}  // namespace
