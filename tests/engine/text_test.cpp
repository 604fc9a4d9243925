// The tagged text renderer on the box rasteriser (every glyph lights its whole
// cell), and one picture with the real Chinese faces.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "engine/render/text_renderer.h"
#include "fuzz/engine_text/text_input.h"
#include "platform/gdi/testing.h"
#include "platform/kernel/path_map.h"
#include "tests/common/watchdog.h"
#include "tests/engine/row_roads.h"
#include "tests/engine/text_style.h"

namespace {

constexpr DWORD kRed = 0xFFFF0000;   // COLORREF 0x0000FF as a BGRA pixel
constexpr DWORD kBlue = 0xFF0000FF;  // COLORREF 0xFF0000

struct Canvas {
  Canvas(INT w, INT h) : width(w), height(h), pixels(static_cast<size_t>(w) * h, 0) {}
  DWORD At(INT x, INT y) const { return pixels[static_cast<size_t>(y) * width + x]; }
  bool RowClear(INT y) const {
    for (INT x = 0; x < width; ++x)
      if (At(x, y)) return false;
    return true;
  }
  INT width, height;
  std::vector<DWORD> pixels;
};

class EngineText : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::testing::UseBoxGlyphs(true);
    text_.SetStyle(enginetest::SongStyle(0x00FF00));
  }
  void TearDown() override { platform::testing::UseBoxGlyphs(false); }
  void Draw(Canvas& c, const char* t, INT x = 0, INT y = 0) {
    text_.DrawText(c.pixels.data(), c.width, c.height, x, y, t);
  }
  TextRenderer text_;
};

TEST_F(EngineText, ColourTagsPaintTheirCharacters) {
  Canvas c(100, 30);
  Draw(c, "<color=255>脚本<rgb=0,0,255;>x");
  EXPECT_EQ(c.At(5, 10), kRed);
  EXPECT_EQ(c.At(25, 10), kRed);
  EXPECT_EQ(c.At(44, 10), kBlue);
  EXPECT_EQ(c.At(60, 10), 0u);
  EXPECT_TRUE(c.RowClear(25));
}

TEST_F(EngineText, BreaksAndSizesPlaceLines) {
  Canvas c(100, 80);
  Draw(c, "a<break;break;>b");
  EXPECT_NE(c.At(3, 10), 0u);
  EXPECT_TRUE(c.RowClear(30));  // the empty line
  EXPECT_NE(c.At(3, 45), 0u);   // b two lines below a

  Canvas d(100, 40);
  text_.SetFontHeight(20);
  Draw(d, "<size=30>A<size=12>b");
  EXPECT_NE(d.At(5, 0), 0u);    // A from the top of the 30-pixel line
  EXPECT_NE(d.At(5, 29), 0u);
  EXPECT_NE(d.At(17, 29), 0u);  // b stands on the same bottom line
  EXPECT_NE(d.At(17, 18), 0u);
  EXPECT_EQ(d.At(17, 17), 0u);
  EXPECT_TRUE(d.RowClear(30));
}

TEST_F(EngineText, MeasuresTagsAndOrdinaryText) {
  struct Case {
    std::string text;
    INT width;
  } cases[] = {
      {"", 0},
      {"ab", 20},
      {"脚本", 40},
      {"<rgb=0,0;>", 100},        // two numbers: ordinary text
      {"<rgb=0,0,0;>", 0},
      {"<tar=30,40,0>a", 40},
      {"<pic=30,40,0,0,0,0>", 190},  // six numbers: text
      {"<nothing>", 90},
      {"<script:start>a", 10},
      {"<//: a comment>a", 10},
      {"<" + std::string(240, ' ') + "color=255>", 0},
      {"<" + std::string(250, ' ') + "color=255>", 2610},  // '>' beyond 256 bytes
      {"ab\xB0", 20},              // a lone lead byte ends the text
      {"<pitch=3>aaa", 36},
      {"<leftmargin=7>a", 10},  // moves the line start only
      {"<rightmargin=5>a", 15},
  };
  for (const Case& c : cases) {
    SetUp();
    SIZE s = text_.MeasureText(0, 0, c.text.c_str());
    EXPECT_EQ(s.cx, c.width) << c.text;
  }
  SetUp();
  SIZE empty = text_.MeasureText(0, 7, "");
  EXPECT_EQ(empty.cx, 0);
  EXPECT_EQ(empty.cy, 8);
  EXPECT_EQ(text_.MeasureText(0, 0, "<tar=30,40,0>a").cy, 40);
}

// Texts of the seat labels' worst names: values far past the int range.
const char* const kHugeTags[] = {
    "<pitch=2147483647>ab",
    "<pitch=-99999999999>ab",
    "<rowspace=2147483647;break;break>a",
    "<rowspace=-2147483647;break>a",
    "<leftmargin=-2147483647>a",
    "<rightmargin=-2147483647>ab",
    "<rightmargin=2147483647>ab",
    "<size=99999999999>a",
    "<size=-5>a",
    "<bold=99999999999>a",
    "<rgb=2147483647,2147483647,99999999999>a",
    "<tar=2147483647,1,0>ab",
    "<tar=-2147483647,2147483647,0;tar=-2147483647,1,0>ab",
    "<pic=2147483647,2147483647,1,1,1,1,1>ab",
};

TEST_F(EngineText, TagsAndTheirClosingForms) {
  struct Case {
    const char* text;
    INT height, weight, italic, underline, rowSpace, pitch, left, right;
    COLORREF color;
    const char* face;
  } cases[] = {
      {"<size=30>", 30, 400, 0, 0, 0, 0, 0, 0, 0x00FF00, "宋体"},
      {"<size=30></size>", 20, 400, 0, 0, 0, 0, 0, 0, 0x00FF00, "宋体"},
      {"<bold>", 20, 700, 0, 0, 0, 0, 0, 0, 0x00FF00, "宋体"},
      {"<BOLD=600>", 20, 600, 0, 0, 0, 0, 0, 0, 0x00FF00, "宋体"},
      {"<bold></bold>", 20, 400, 0, 0, 0, 0, 0, 0, 0x00FF00, "宋体"},
      {"<italic;underline>", 20, 400, 1, 1, 0, 0, 0, 0, 0x00FF00, "宋体"},
      {"<italic;underline></italic>", 20, 400, 0, 1, 0, 0, 0, 0, 0x00FF00, "宋体"},
      {"<underline></underline>", 20, 400, 0, 0, 0, 0, 0, 0, 0x00FF00, "宋体"},
      {"<fontname=\"楷体_GB2312\">", 20, 400, 0, 0, 0, 0, 0, 0, 0x00FF00, "楷体_gb2312"},
      {"<fontname=黑体></fontname>", 20, 400, 0, 0, 0, 0, 0, 0, 0x00FF00, "宋体"},
      {"<rowspace=4;pitch=2;leftmargin=3;rightmargin=6>", 20, 400, 0, 0, 4, 2, 3, 6, 0x00FF00, "宋体"},
      {"<rowspace=4;pitch=2;leftmargin=3;rightmargin=6></rowspace;/pitch;/leftmargin;/rightmargin>", 20, 400, 0,
       0, 0, 0, 0, 0, 0x00FF00, "宋体"},
      {"<color=255>", 20, 400, 0, 0, 0, 0, 0, 0, 255, "宋体"},
      {"<color=255><rgb=1,2,3></color>", 20, 400, 0, 0, 0, 0, 0, 0, 255, "宋体"},
      {"<size=30;bold;color=9>", 30, 700, 0, 0, 0, 0, 0, 0, 9, "宋体"},
      {"<size=30;nonsense;bold>", 30, 400, 0, 0, 0, 0, 0, 0, 0x00FF00, "宋体"},  // ends at the unknown one
      // Huge values are clamped as they are read.
      {kHugeTags[0], 20, 400, 0, 0, 0, 10000000, 0, 0, 0x00FF00, "宋体"},
      {kHugeTags[1], 20, 400, 0, 0, 0, -10000000, 0, 0, 0x00FF00, "宋体"},
      {kHugeTags[2], 20, 400, 0, 0, 10000000, 0, 0, 0, 0x00FF00, "宋体"},
      {kHugeTags[3], 20, 400, 0, 0, -10000000, 0, 0, 0, 0x00FF00, "宋体"},
      {kHugeTags[4], 20, 400, 0, 0, 0, 0, -10000000, 0, 0x00FF00, "宋体"},
      {kHugeTags[5], 20, 400, 0, 0, 0, 0, 0, -10000000, 0x00FF00, "宋体"},
      {kHugeTags[6], 20, 400, 0, 0, 0, 0, 0, 0, 0x00FF00, "宋体"},  // nothing fits: the style goes back
      {kHugeTags[7], 300, 400, 0, 0, 0, 0, 0, 0, 0x00FF00, "宋体"},
      {kHugeTags[8], 0, 400, 0, 0, 0, 0, 0, 0, 0x00FF00, "宋体"},
      {kHugeTags[9], 20, 1000, 0, 0, 0, 0, 0, 0, 0x00FF00, "宋体"},
      {kHugeTags[10], 20, 400, 0, 0, 0, 0, 0, 0, 0x7FFEFEFF, "宋体"},  // each number within the int range
      {kHugeTags[11], 20, 400, 0, 0, 0, 0, 0, 0, 0x00FF00, "宋体"},
      {kHugeTags[12], 20, 400, 0, 0, 0, 0, 0, 0, 0x00FF00, "宋体"},
      {kHugeTags[13], 20, 400, 0, 0, 0, 0, 0, 0, 0x00FF00, "宋体"},
  };
  for (const Case& c : cases) {
    SetUp();
    text_.MeasureText(0, 0, c.text);
    TextStyle s = text_.GetStyle();
    SCOPED_TRACE(c.text);
    EXPECT_EQ(s.height, c.height);
    EXPECT_EQ(s.fullWidth, c.height);
    EXPECT_EQ(s.weight, c.weight);
    EXPECT_EQ(s.italic, c.italic);
    EXPECT_EQ(s.underline, c.underline);
    EXPECT_EQ(s.rowSpace, c.rowSpace);
    EXPECT_EQ(s.pitch, c.pitch);
    EXPECT_EQ(s.leftMargin, c.left);
    EXPECT_EQ(s.rightMargin, c.right);
    EXPECT_EQ(s.color, c.color);
    EXPECT_STREQ(s.face, c.face);
  }
}

TEST_F(EngineText, WrappingStopsAtTheFirstLineThatDoesNotFit) {
  // A line is taken only while two more lines' height is left below it.
  Canvas c(50, 70);
  Draw(c, "<color=255>abcdefghijklmnopqrst");
  EXPECT_EQ(c.At(2, 10), kRed);   // line 1
  EXPECT_EQ(c.At(2, 30), kRed);   // line 2
  EXPECT_EQ(text_.GetStyle().color, 0x00FF00u);  // the third line gave up: style back
  EXPECT_TRUE(c.RowClear(50));

  TextStyle s = text_.GetStyle();
  s.wrap = 0;
  text_.SetStyle(s);
  Canvas d(50, 45);
  Draw(d, "<color=255;size=12>abcdefghijkl");
  for (DWORD p : d.pixels) ASSERT_EQ(p, 0u);
  EXPECT_EQ(text_.GetStyle().color, 0x00FF00u);
  EXPECT_EQ(text_.GetStyle().height, 20);
}

TEST_F(EngineText, EveryWriteStaysInsideTheCanvas) {
  // Seat labels: 200 x 50, names chosen by players. ASan watches the buffer.
  Canvas seat(200, 50);
  Draw(seat, "<size=99>王五");
  EXPECT_NE(seat.At(10, 49), 0u);
  SetUp();  // tags without a closing form stay in force
  Canvas margins(200, 50);
  Draw(margins, "<rightmargin=-100>王五六七八九十一二三四五", 0, 25);
  EXPECT_NE(margins.At(190, 30), 0u);
  EXPECT_TRUE(margins.RowClear(45));  // nothing ran over into the next row
  SetUp();
  Canvas boxes(40, 30);
  Draw(boxes, "<tar=10,200,0>a<leftmargin=-30>b");
  Draw(boxes, "<pic=500,5,1,2,3,4,5>ab");
  // A character too wide for any line, with lines that step upwards: ends.
  SetUp();
  Canvas up(200, 50);
  Draw(up, "<rowspace=-40;rightmargin=195>a");
  EXPECT_EQ(text_.MeasureText(0, 0, "<rowspace=-40;rightmargin=9999995>a").cx, 0);
  EXPECT_EQ(text_.GetStyle().rowSpace, 0);
}

TEST_F(EngineText, ALineStartingRightOfTheMarginWrapsOnce) {
  // From x 75 of a 100-wide area, right margin 10: the character goes to the
  // next line, at the left margin, one pixel down (the empty line's height).
  Canvas c(100, 60);
  Draw(c, "<rightmargin=10>中", 75, 0);
  EXPECT_NE(c.At(0, 1), 0u);
  EXPECT_NE(c.At(19, 20), 0u);
  EXPECT_TRUE(c.RowClear(0));
  EXPECT_TRUE(c.RowClear(21));
  // From the left margin it does not fit either: nothing, and no endless wrap.
  SetUp();
  Canvas d(100, 60);
  Draw(d, "<rightmargin=90;rowspace=-20>中", 0, 0);
  for (DWORD p : d.pixels) ASSERT_EQ(p, 0u);
}

// Lit pixels and the rectangle around them.
struct Ink {
  int count = 0;
  RECT box{INT_MAX, INT_MAX, -1, -1};  // inclusive
  bool operator==(const Ink& o) const {
    return count == o.count && (count == 0 || (box.left == o.box.left && box.top == o.box.top &&
                                               box.right == o.box.right && box.bottom == o.box.bottom));
  }
};

Ink InkOf(const Canvas& c) {
  Ink ink;
  for (INT y = 0; y < c.height; ++y)
    for (INT x = 0; x < c.width; ++x)
      if (c.At(x, y)) {
        ++ink.count;
        ink.box = RECT{std::min(ink.box.left, x), std::min(ink.box.top, y), std::max(ink.box.right, x),
                       std::max(ink.box.bottom, y)};
      }
  return ink;
}

void PrintTo(const Ink& i, std::ostream* os) {
  *os << i.count << " pixels in (" << i.box.left << "," << i.box.top << ")-(" << i.box.right << "," << i.box.bottom
      << ")";
}

// Players' names whose tags move the line start past the label (leftmargin)
// while lines do not move down (a negative row space, or font height 0): the
// drawing walk restarts that line where nothing fits and used to wrap for
// ever. Drawn where a seat label draws a name (200 x 50, y 15), they end with
// the lines drawn before the one that could not be drawn.
TEST_F(EngineText, NamesThatMoveTheLineStartEnd) {
  struct Case {
    std::string text;
    INT x;
    Ink ink;
    SIZE measured;
  } cases[] = {
      {"<rowspace=-99>a<leftmargin=999>", 0, {}, {10, 20}},  // the table's name: nothing drawn
      // From x 27 (a settlement column) the first line wraps once more, the second stops.
      {"<rowspace=-99>a<leftmargin=999>", 27, {}, {37, 20}},
      // The lines drawn before the trap stay: a, then lines of height 0.
      {"a<size=0;break>a<leftmargin=999>", 0, {200, {0, 15, 9, 34}}, {10, 21}},
      {"<rowspace=-20>甲乙丙丁戊己庚辛壬癸子<leftmargin=999>", 0, {4000, {0, 15, 199, 34}}, {220, 20}},
      // Pitch, row space and margin at their clamps.
      {"<rowspace=-99999999999;pitch=99999999999>ab<leftmargin=99999999999>", 0, {200, {0, 15, 9, 34}},
       {10, -9999960}},
      {"<size=0>x<leftmargin=330>aaaaaa", 0, {}, {0, 1}},
      // Tags only.
      {"<rowspace=-99><leftmargin=999><break><leftmargin=999>", 0, {}, {0, -97}},
  };
  for (const Case& c : cases) {
    const std::string name = c.text + " from x " + std::to_string(c.x);
    SCOPED_TRACE(name);
    // Without the stop the walk never returns: a hang would name no case.
    testwatch::HangGuard guard("EngineText.NamesThatMoveTheLineStartEnd, " + name);
    SetUp();
    Canvas seat(200, 50);
    Draw(seat, c.text.c_str(), c.x, 15);
    EXPECT_EQ(InkOf(seat), c.ink);
    SetUp();
    const SIZE m = text_.MeasureText(c.x, 0, c.text.c_str());
    EXPECT_EQ(m.cx, c.measured.cx);
    EXPECT_EQ(m.cy, c.measured.cy);
  }
  testwatch::HangGuard guard("EngineText.NamesThatMoveTheLineStartEnd, after the cases");
  // The text that stopped gives the style back: the next name draws as usual.
  SetUp();
  Canvas seat(200, 50);
  Draw(seat, "<rowspace=-99;color=255>a<leftmargin=999>", 0, 15);
  EXPECT_EQ(text_.GetStyle().rowSpace, 0);
  EXPECT_EQ(text_.GetStyle().leftMargin, 0);
  Draw(seat, "b", 0, 15);
  EXPECT_EQ(InkOf(seat), (Ink{200, {0, 15, 9, 34}}));
  EXPECT_EQ(seat.At(0, 15), 0xFF00FF00u);

  // The fuzz target's find, on its canvas and style (height 24 from its first byte).
  SetUp();
  text_.SetFontHeight(24);
  const std::string found = "<size;5x>x<rowspace=-<\x8e\x9a\xc4" "argin=195;leftmargin=330>aaaaaa5<>\x8e\xc4";
  Canvas fuzz(200, 50);
  Draw(fuzz, found.c_str());
  EXPECT_EQ(InkOf(fuzz), Ink{});
}

// Every seed of the text fuzz target (the corpus it built, and the inputs it
// found) runs as the target runs it: each ends, and ASan watches the canvas.
TEST(EngineTextFuzzSeeds, EverySeedEnds) {
  platform::testing::UseBoxGlyphs(true);
  TextRenderer text;
  std::vector<DWORD> canvas;
  int seeds = 0;
  for (const auto& entry : std::filesystem::directory_iterator(MJ_TEXT_FUZZ_SEEDS)) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    EXPECT_TRUE(text_fuzz::RunInput(text, data, bytes.size(), canvas)) << entry.path();
    ++seeds;
  }
  platform::testing::UseBoxGlyphs(false);
  EXPECT_GT(seeds, 0) << "no seeds in " << MJ_TEXT_FUZZ_SEEDS;
}

// Tag values come from players' names on the seat labels: huge ones are cut
// where they are read (the table of closing forms has their values), so no
// sum of the layout overflows (UBSan watches).
TEST_F(EngineText, HugeTagValuesKeepTheLayoutInRange) {
  for (const char* text : kHugeTags) {
    SCOPED_TRACE(text);
    SetUp();
    const SIZE m = text_.MeasureText(0, 0, text);
    EXPECT_LT(m.cx, 1 << 29);
    EXPECT_LT(m.cy, 1 << 29);
    SetUp();
    Canvas seat(200, 50);
    Draw(seat, text, 0, 25);
  }
  // The probe's name: a box as wide as an int is a line of its own, then ab.
  SetUp();
  EXPECT_EQ(text_.MeasureText(0, 0, "<tar=2147483647,1,0>ab").cy, 21);
  // Many boxes in one text: the running x stops short of the int range.
  std::string many;
  for (int i = 0; i < 400; ++i) many += "<tar=-2147483647,1,0>";
  SetUp();
  EXPECT_GT(text_.MeasureText(0, 0, (many + "a").c_str()).cy, 0);
  std::string lines;
  for (int i = 0; i < 400; ++i) lines += "<rowspace=2147483647;tar=1,2147483647,0;break>";
  SetUp();
  EXPECT_LT(text_.MeasureText(0, 0, (lines + "a").c_str()).cy, 1 << 29);
}

TEST_F(EngineText, LongFaceNamesAreCut) {
  std::string face;
  for (int i = 0; i < 30; ++i) face += "黑";  // 60 bytes
  std::string tag = "<fontname=" + face + ">";
  text_.MeasureText(0, 0, tag.c_str());
  EXPECT_EQ(std::strlen(text_.GetStyle().face), 30u);
  EXPECT_EQ(std::string(text_.GetStyle().face), face.substr(0, 30));
  std::string ascii(40, 'f');
  text_.SetFont(20, 400, ascii.c_str(), 0, 0);
  EXPECT_EQ(std::string(text_.GetStyle().face), ascii.substr(0, 31));
}

TEST_F(EngineText, SpacesAreDrawnOnlyUnderlined) {
  Canvas plain(100, 30), lined(100, 30);
  Draw(plain, "a a");
  SetUp();
  Draw(lined, "<underline>a a");
  auto inkInSpace = [](const Canvas& c) {
    int n = 0;
    for (INT y = 0; y < 20; ++y)
      for (INT x = 10; x < 20; ++x) n += c.At(x, y) != 0;
    return n;
  };
  EXPECT_EQ(inkInSpace(plain), 0);
  EXPECT_GT(inkInSpace(lined), 0);  // the underline runs under the space
}

TEST_F(EngineText, FontHeightLimit) {
  text_.SetFontHeight(500);
  EXPECT_EQ(text_.GetStyle().height, 300);
  Canvas c(400, 400);
  Draw(c, "a");  // 300 and more: nothing
  EXPECT_TRUE(c.RowClear(10));
}

// ---- the real faces -----------------------------------------------------------------

using platform::testing::ReadPng;

// What one renderer leaves in its scratch must never show in a later glyph:
// every text, drawn right after any other, looks as it does drawn alone by a
// fresh renderer on the plain road. The styles ink where the style's own cell
// does not reach: a size of 0 draws with the font's default height, italic
// leans past the advance, and the rest differ in cell height and width in
// both directions.
class EngineTextScratch : public enginetest::RowRoads {};
INSTANTIATE_TEST_SUITE_P(Roads, EngineTextScratch, ::testing::Values(engine::RowRoad::Plain, engine::RowRoad::Avx2),
                         enginetest::RowRoadName);

TEST_P(EngineTextScratch, NothingOfOneTextShowsInTheNext) {
  const char* const styles[] = {
      "",
      "<size=0>",
      "<size=11>",
      "<size=44>",
      "<italic>",
      "<size=44><italic>",
      "<size=36><bold><italic>",
      "<underline>",
      "<size=40><underline><italic>",
      "<fontname=楷体_GB2312;size=32><italic>",
  };
  // Descenders, a wide single-byte glyph, double-byte glyphs with and
  // without descending strokes, a symbol that fills its cell.
  const char* const glyphs[] = {"gjy", "WM", "脚本", "〓国"};
  struct Item {
    std::string text;
    Canvas alone;
  };
  std::vector<Item> items;
  auto add = [&](std::string text, INT w, INT h) { items.push_back(Item{std::move(text), Canvas(w, h)}); };
  for (const char* style : styles)
    for (const char* g : glyphs) add(std::string(style) + g, 150, 60);
  // Cells that reach the scratch's right edge.
  add("<size=200><italic>W脚", 420, 210);
  add("<size=280>国g", 440, 290);
  auto base = [](TextRenderer& r) { r.SetStyle(enginetest::SongStyle(RGB(255, 255, 255))); };
  engine::testing::CapRowRoad(engine::RowRoad::Plain);
  for (Item& item : items) {
    TextRenderer fresh;
    base(fresh);
    fresh.DrawText(item.alone.pixels.data(), item.alone.width, item.alone.height, 2, 1, item.text.c_str());
  }
  engine::testing::CapRowRoad(GetParam());
  for (const Item& item : items)
    ASSERT_GT(std::count_if(item.alone.pixels.begin(), item.alone.pixels.end(), [](DWORD p) { return p != 0; }),
              item.text.starts_with("<size=0>") ? -1 : 20)
        << item.text;

  TextRenderer shared;
  int failures = 0;
  const Item* previous = nullptr;
  auto draw = [&](const Item& item) {
    Canvas c(item.alone.width, item.alone.height);
    base(shared);
    shared.DrawText(c.pixels.data(), c.width, c.height, 2, 1, item.text.c_str());
    if (c.pixels != item.alone.pixels) {
      int differ = 0;
      for (size_t i = 0; i < c.pixels.size(); ++i) differ += c.pixels[i] != item.alone.pixels[i];
      if (++failures <= 10)
        ADD_FAILURE() << "\"" << item.text << "\" after \"" << (previous ? previous->text : "") << "\": " << differ
                      << " pixels differ";
    }
    previous = &item;
  };
  // Every ordered pair, one drawn right after the other.
  for (const Item& first : items)
    for (const Item& second : items) {
      draw(first);
      draw(second);
    }
  EXPECT_EQ(failures, 0);
}

TEST(EngineTextGolden, TaggedLineWithTheChineseFaces) {
  TextRenderer text;
  text.SetFont(20, 400, "宋体", 0, 0);
  TextStyle s = text.GetStyle();
  s.wrap = 1;
  s.color = RGB(255, 255, 255);
  text.SetStyle(s);
  Canvas c(320, 70);
  text.DrawText(c.pixels.data(), c.width, c.height, 4, 4,
                "<color=255>确定</color> <size=16>取消</size><bold>游戏</bold><break><rgb=255,255,0;>"
                "<fontname=楷体_GB2312;size=24>截图已保存</fontname><underline>OK");
  platform::testing::PixelImage actual;
  actual.width = c.width;
  actual.height = c.height;
  for (DWORD p : c.pixels) actual.pixels.push_back(RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF));

  const std::string golden = std::string(MJ_ENGINE_GOLDEN_DIR) + "/tagged_text.png";
  const char* update = std::getenv("MJ_UPDATE_GOLDEN");
  if (update && *update && std::string(update) != "0") {
    ASSERT_TRUE(platform::testing::WritePng(actual, golden));
    GTEST_SKIP() << "wrote " << golden;
  }
  platform::testing::PixelImage expected;
  ASSERT_TRUE(ReadPng(golden, &expected)) << golden << " is missing; make it with MJ_UPDATE_GOLDEN=1 and commit it";
  ASSERT_EQ(expected.width, actual.width);
  ASSERT_EQ(expected.height, actual.height);
  int differ = 0, ink = 0;
  for (size_t i = 0; i < expected.pixels.size(); ++i) {
    differ += expected.pixels[i] != actual.pixels[i];
    ink += expected.pixels[i] != 0;
  }
  ASSERT_GT(ink, 500);
  if (differ > ink / 100) {
    std::string saved = ::testing::TempDir() + "tagged_text_actual_" + std::to_string(getpid()) + ".png";
    platform::testing::WritePng(actual, saved);
    FAIL() << differ << " of " << ink << " ink pixels differ; this run's picture: " << saved;
  }
}

}  // namespace
