// Text output: TextOut, rotation, DrawText layout and prefixes, and the box
// rasteriser other tests draw with.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/platform/gdi/text_util.h"

namespace {

using gditest::Art;
using gditest::Box;
using gditest::BoxGlyphs;
using gditest::Font;
using gditest::InkBox;
using gditest::InkCount;
using gditest::MemDc;
using gditest::Scratch;
using gditest::TargetDc;

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = 0;
constexpr COLORREF kRed = RGB(255, 0, 0);
const std::map<COLORREF, char> kLegend = {{kWhite, '.'}, {kBlack, '#'}, {kRed, 'R'}};

std::vector<uint32_t> Pixels(const MemDc& m) { return std::vector<uint32_t>(m.bits, m.bits + m.w * m.h); }

// The renderer's one- and two-byte calls: a lone lead byte, at the end of the
// text or before its terminating zero, draws a replacement and never reads on.
TEST(GdiText, EngineCallsOnTheScratch) {
  Scratch s;
  Font f(s.dc, -16);
  struct Call {
    const char* name;
    std::vector<char> bytes;  // exactly what the call may read
    int inkWidth;             // the cell the ink must stay in
  } calls[] = {
      {"single byte", {'A'}, 8},
      {"double byte", {'\xC8', '\xB7'}, 16},  // 确
      {"lone lead byte", {'\xB0'}, 8},
      {"lead byte and the terminating zero", {'\xB0', '\0'}, 16},
      {"lead byte before a byte that cannot trail", {'\xB0', '1'}, 16},
      {"undefined pair", {'\x81', '\x7F'}, 16},
  };
  for (const Call& c : calls) {
    SCOPED_TRACE(c.name);
    s.Clear();
    // A heap block of the exact size, so a read past it is caught.
    auto text = std::make_unique<char[]>(c.bytes.size());
    std::memcpy(text.get(), c.bytes.data(), c.bytes.size());
    ASSERT_TRUE(TextOutA(s.dc, 0, 0, text.get(), static_cast<int>(c.bytes.size())));
    Box b = InkBox(s, 0);
    ASSERT_FALSE(b.Empty());
    EXPECT_LE(b.right, c.inkWidth);
    EXPECT_LE(b.bottom, 16);
    for (int y = 0; y < s.h; ++y)
      for (int x = 0; x < s.w; ++x) ASSERT_TRUE(s.Raw(x, y) == 0 || s.Raw(x, y) == 0x00FFFFFF);
  }

  // An undefined pair is one character drawn as the replacement glyph, the
  // same picture as U+FFFD given as a wide string.
  s.Clear();
  TextOutA(s.dc, 0, 0, "\x81\x7F", 2);
  auto pair = Pixels(s);
  s.Clear();
  RECT r{0, 0, 300, 300};
  DrawTextW(s.dc, u"\uFFFD", 1, &r, DT_NOPREFIX);
  EXPECT_EQ(Pixels(s), pair);
  SIZE size{};
  GetTextExtentPoint32A(s.dc, "\x81\x7F" "A\xB0", 4, &size);
  EXPECT_EQ(size.cx, 16 + 8 + 8);

  EXPECT_FALSE(TextOutA(s.dc, 0, 0, nullptr, 1));
  EXPECT_FALSE(TextOutA(s.dc, 0, 0, "A", -1));
  EXPECT_TRUE(TextOutA(s.dc, 0, 0, nullptr, 0));
  EXPECT_FALSE(TextOutA(nullptr, 0, 0, "A", 1));
}

TEST(GdiText, OpaqueFillsTheCellsTransparentDoesNot) {
  for (int mode : {OPAQUE, TRANSPARENT}) {
    MemDc m(60, 30, kWhite);
    Font f(m.dc, -16);
    SetBkColor(m.dc, kRed);
    SetTextColor(m.dc, kBlack);
    if (mode == TRANSPARENT) SetBkMode(m.dc, TRANSPARENT);
    ASSERT_TRUE(TextOutA(m.dc, 5, 7, "A 确", 4));
    int red = 0, black = 0, white = 0;
    for (int y = 0; y < m.h; ++y)
      for (int x = 0; x < m.w; ++x) {
        COLORREF c = m.At(x, y);
        bool inCell = x >= 5 && x < 5 + 32 && y >= 7 && y < 7 + 16;
        if (c == kRed) ++red;
        if (c == kBlack) ++black;
        if (c == kWhite) ++white;
        if (!inCell) {
          EXPECT_EQ(c, kWhite) << x << "," << y;
        }
      }
    EXPECT_GT(black, 0);
    if (mode == OPAQUE) {
      EXPECT_EQ(red + black, 32 * 16);  // every pixel of the cells
    } else {
      EXPECT_EQ(red, 0);
      EXPECT_EQ(white + black, m.w * m.h);
    }
  }
}

// A font with escapement 900 draws its text running upwards, 2700 downwards,
// each the unturned picture rotated by a quarter turn; the extent is measured
// along the baseline either way.
TEST(GdiText, RotatedFontsTurnTheWholeLine) {
  const char* text = "确定 Ag";
  const int n = static_cast<int>(std::strlen(text));
  Scratch up(100);
  {
    Font f(up.dc, -16);
    TextOutA(up.dc, 0, 0, text, n);
  }
  const int length = 2 * 16 + 3 * 8;
  for (int escapement : {900, 2700}) {
    SCOPED_TRACE(escapement);
    Scratch turned(100);
    Font f(turned.dc, -16, "宋体", escapement);
    SIZE s{};
    GetTextExtentPoint32A(turned.dc, text, n, &s);
    EXPECT_EQ(s.cx, length);
    EXPECT_EQ(s.cy, 16);
    // The cell's top-left corner: the start of the line, before turning.
    POINT at = escapement == 900 ? POINT{10, 90} : POINT{90, 10};
    TextOutA(turned.dc, at.x, at.y, text, n);
    for (int v = 0; v < 16; ++v)
      for (int u = 0; u < length; ++u) {
        int x = escapement == 900 ? at.x + v : at.x - 1 - v;
        int y = escapement == 900 ? at.y - 1 - u : at.y + u;
        ASSERT_EQ(turned.Raw(x, y), up.Raw(u, v)) << u << "," << v;
      }
    EXPECT_EQ(InkCount(turned, 0), InkCount(up, 0));
  }
}

TEST(GdiText, UnderlinedFontsUnderlineTheWholeRun) {
  MemDc plain(60, 20, kWhite), lined(60, 20, kWhite);
  {
    Font f(plain.dc, -16);
    SetBkMode(plain.dc, TRANSPARENT);
    TextOutA(plain.dc, 0, 0, "a 确", 4);
  }
  Font f(lined.dc, -16, "宋体", 0, FW_NORMAL, false, true);
  SetBkMode(lined.dc, TRANSPARENT);
  TextOutA(lined.dc, 0, 0, "a 确", 4);
  TEXTMETRICA tm{};
  GetTextMetricsA(lined.dc, &tm);
  // Only one row below the baseline changes, across all 32 pixels, and stays in the cell.
  int changedRow = -1;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 60; ++x)
      if (plain.At(x, y) != lined.At(x, y)) {
        if (changedRow < 0) changedRow = y;
        EXPECT_EQ(y, changedRow);
      }
  ASSERT_GE(changedRow, tm.tmAscent);
  EXPECT_LT(changedRow, 16);
  for (int x = 0; x < 60; ++x) EXPECT_EQ(lined.At(x, changedRow), x < 32 ? kBlack : kWhite) << x;
}

TEST(GdiText, WindowDcsDrawAtTheirOriginAndMarkTheSurface) {
  TargetDc t(40, 30, POINT{10, 5}, RECT{10, 5, 30, 25}, kWhite);
  Font f(t.dc, -16);
  SetBkMode(t.dc, TRANSPARENT);
  ASSERT_TRUE(TextOutA(t.dc, 0, 0, "确定", 4));  // 32 wide, clipped at x 30
  Box b{40, 30, 0, 0};
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x)
      if (t.At(x, y) != kWhite) {
        b.left = std::min(b.left, x);
        b.top = std::min(b.top, y);
        b.right = std::max(b.right, x + 1);
        b.bottom = std::max(b.bottom, y + 1);
      }
  EXPECT_GE(b.left, 10);
  EXPECT_GE(b.top, 5);
  EXPECT_LE(b.right, 30);
  EXPECT_EQ(b.right, 30);  // 定 reaches past the clip edge
  EXPECT_LE(b.bottom, 21);
  EXPECT_GT(t.surface->dirty.right, t.surface->dirty.left);
}

// ---- the box rasteriser ------------------------------------------------------

// With a 4-pixel font a single-byte box is 2 wide, a double-byte box 4;
// blanks stay unlit.
TEST(GdiText, BoxRasteriserLightsWholeCells) {
  BoxGlyphs boxes;
  MemDc m(14, 6, kWhite);
  Font f(m.dc, -4);
  SetBkMode(m.dc, TRANSPARENT);
  TEXTMETRICA tm{};
  GetTextMetricsA(m.dc, &tm);
  EXPECT_EQ(tm.tmHeight, 4);
  EXPECT_EQ(tm.tmAscent, 3);
  ASSERT_TRUE(TextOutA(m.dc, 1, 1, "a 确\xB0", 5));
  EXPECT_EQ(Art(m.dc, RECT{0, 0, 14, 6}, kLegend),
            "..............\n"
            ".##..######...\n"
            ".##..######...\n"
            ".##..######...\n"
            ".##..######...\n"
            "..............\n");
}

TEST(GdiText, BoxRasteriserTurnsWithTheFont) {
  BoxGlyphs boxes;
  for (int escapement : {900, 2700}) {
    MemDc m(4, 12, kWhite);
    Font f(m.dc, -4, "宋体", escapement);
    SetBkMode(m.dc, TRANSPARENT);
    if (escapement == 900) {
      TextOutA(m.dc, 0, 12, "a 确", 4);
      EXPECT_EQ(Art(m.dc, RECT{0, 0, 4, 12}, kLegend),
                "....\n....\n....\n....\n####\n####\n####\n####\n....\n....\n####\n####\n");
    } else {
      TextOutA(m.dc, 4, 0, "a 确", 4);
      EXPECT_EQ(Art(m.dc, RECT{0, 0, 4, 12}, kLegend),
                "####\n####\n....\n....\n####\n####\n####\n####\n....\n....\n....\n....\n");
    }
  }
}

// ---- DrawText ----------------------------------------------------------------

// Layout with the box rasteriser and a 4-pixel font: half advance 2, full 4,
// line height 4.
TEST(GdiText, DrawTextMeasuresWrappedLines) {
  BoxGlyphs boxes;
  struct Case {
    const char* name;
    const char* text;
    int width;
    UINT format;
    int right, bottom;  // after DT_CALCRECT from (0, 0, width, 100)
  } cases[] = {
      {"words wrap at blanks", "ab cd ef", 12, DT_WORDBREAK, 10, 8},
      {"blanks at a wrap are dropped", "ab    cd", 5, DT_WORDBREAK, 4, 8},
      {"double-byte characters wrap anywhere", "确定取消", 10, DT_WORDBREAK, 8, 8},
      {"between single- and double-byte", "ab确定", 9, DT_WORDBREAK, 8, 8},
      {"a long word keeps its own line", "x abcdefgh y", 6, DT_WORDBREAK, 16, 12},
      {"exact fit", "确定", 8, DT_WORDBREAK, 8, 4},
      {"no wrap without DT_WORDBREAK", "ab cd ef", 6, 0, 16, 4},
      {"line breaks", "a\r\nbb\nc\rd", 50, 0, 4, 16},
      {"a final line break opens no line", "a\n", 50, DT_WORDBREAK, 2, 4},
      {"empty lines count", "\n\nb", 50, 0, 2, 12},
      {"single line ignores breaks", "a\r\nb", 50, DT_SINGLELINE | DT_WORDBREAK, 8, 4},
      {"prefix characters take no room", "&File", 50, 0, 8, 4},
      {"a doubled prefix is one ampersand", "a&&b", 50, 0, 6, 4},
      {"DT_NOPREFIX keeps them", "&File", 50, DT_NOPREFIX, 10, 4},
      {"empty text", "", 50, DT_WORDBREAK, 0, 0},
  };
  MemDc m(4, 4);
  Font f(m.dc, -4);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RECT r{0, 0, c.width, 100};
    int height = DrawTextA(m.dc, c.text, -1, &r, c.format | DT_CALCRECT);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.right, c.right);
    EXPECT_EQ(r.bottom, c.bottom);
    EXPECT_EQ(height, c.bottom);
    // The wide form lays out the same text the same way.
    std::u16string wide;
    for (const char* p = c.text; *p; ++p)
      if (static_cast<unsigned char>(*p) < 0x80) wide.push_back(static_cast<char16_t>(*p));
    if (wide.size() == std::strlen(c.text)) {
      RECT w{0, 0, c.width, 100};
      DrawTextW(m.dc, wide.c_str(), -1, &w, c.format | DT_CALCRECT);
      EXPECT_EQ(w.right, c.right);
      EXPECT_EQ(w.bottom, c.bottom);
    }
  }
  // A count stops the text early; no rectangle, no work.
  RECT r{0, 0, 50, 50};
  EXPECT_EQ(DrawTextA(m.dc, "abcdef", 2, &r, DT_CALCRECT), 4);
  EXPECT_EQ(r.right, 4);
  EXPECT_EQ(DrawTextA(m.dc, "abc", -1, nullptr, 0), 0);
  RECT w{0, 0, 50, 50};
  EXPECT_EQ(DrawTextW(m.dc, u"确定ab", -1, &w, DT_CALCRECT), 4);
  EXPECT_EQ(w.right, 12);
}

TEST(GdiText, DrawTextAlignsAndClips) {
  BoxGlyphs boxes;
  struct Case {
    const char* name;
    const char* text;
    UINT format;
    int right;  // of the rectangle (0, 0, right, 8)
    const char* art;
  } cases[] = {
      {"left", "ab c", DT_LEFT, 12, "####..##....\n####..##....\n####..##....\n####..##....\n"
                                    "............\n............\n............\n............\n"},
      {"centre", "ab c", DT_CENTER, 12, "..####..##..\n..####..##..\n..####..##..\n..####..##..\n"
                                        "............\n............\n............\n............\n"},
      {"right", "ab c", DT_RIGHT, 12, "....####..##\n....####..##\n....####..##\n....####..##\n"
                                      "............\n............\n............\n............\n"},
      {"vertical centre", "ab", DT_SINGLELINE | DT_VCENTER | DT_CENTER, 12,
       "............\n............\n....####....\n....####....\n"
       "....####....\n....####....\n............\n............\n"},
      {"bottom", "ab", DT_SINGLELINE | DT_BOTTOM, 12,
       "............\n............\n............\n............\n"
       "####........\n####........\n####........\n####........\n"},
      {"wrapped and centred", "ab cd", DT_WORDBREAK | DT_CENTER, 8,
       "..####......\n..####......\n..####......\n..####......\n"
       "..####......\n..####......\n..####......\n..####......\n"},
      {"clipped to the rectangle", "abcdefgh", DT_LEFT, 10,
       "##########..\n##########..\n##########..\n##########..\n"
       "............\n............\n............\n............\n"},
      {"not clipped with DT_NOCLIP", "abcdefgh", DT_NOCLIP, 10,
       "############\n############\n############\n############\n"
       "............\n............\n............\n............\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemDc m(12, 8, kWhite);
    Font f(m.dc, -4);
    SetBkMode(m.dc, TRANSPARENT);
    RECT r{0, 0, c.right, 8};
    int height = DrawTextA(m.dc, c.text, -1, &r, c.format);
    EXPECT_EQ(Art(m.dc, RECT{0, 0, 12, 8}, kLegend), c.art);
    // From the rectangle's top to the text's bottom when centred.
    if (c.format & DT_VCENTER) {
      EXPECT_EQ(height, 6);
    }
  }
}

// "&x" underlines x: shown on a marked blank, where nothing else is drawn.
TEST(GdiText, PrefixUnderlinesTheNextCharacter) {
  for (bool boxes : {false, true}) {
    SCOPED_TRACE(boxes ? "boxes" : "font");
    platform::testing::UseBoxGlyphs(boxes);
    MemDc m(30, 20, kWhite);
    Font f(m.dc, -12);
    SetBkMode(m.dc, TRANSPARENT);
    TEXTMETRICA tm{};
    GetTextMetricsA(m.dc, &tm);
    RECT r{0, 0, 30, 20};
    DrawTextA(m.dc, "  & ", -1, &r, DT_SINGLELINE);
    Box b = InkBox(m, kWhite);
    EXPECT_EQ(b.left, 12);  // the third blank, after two of 6
    EXPECT_EQ(b.right, 18);
    EXPECT_EQ(b.bottom - b.top, 1);
    EXPECT_GE(b.top, tm.tmAscent);
    EXPECT_LT(b.top, 12);

    // Without prefixes the ampersand is drawn as itself, in its own cell.
    m.Fill(kWhite);
    DrawTextA(m.dc, "  & ", -1, &r, DT_SINGLELINE | DT_NOPREFIX);
    b = InkBox(m, kWhite);
    EXPECT_GE(b.left, 12);
    EXPECT_LE(b.right, 18);
    EXPECT_GT(b.bottom - b.top, 3);

    // A doubled prefix is one plain ampersand and underlines nothing.
    m.Fill(kWhite);
    DrawTextA(m.dc, "&& ", -1, &r, DT_SINGLELINE);
    b = InkBox(m, kWhite);
    EXPECT_LE(b.right, 6);
  }
  platform::testing::UseBoxGlyphs(false);
}

TEST(GdiText, DrawTextWithTheRealFont) {
  MemDc a(120, 60, kWhite), w(120, 60, kWhite);
  RECT ra{0, 0, 60, 60}, rw{0, 0, 60, 60};
  const char* text = "确定 取消 游戏截图已保存到";
  {
    Font f(a.dc, -12);
    RECT calc = ra;
    EXPECT_EQ(DrawTextA(a.dc, text, -1, &calc, DT_WORDBREAK | DT_CALCRECT), 36);
    EXPECT_EQ(calc.right, 60);  // 确定 取消 (54) / 游戏截图已 (60) / 保存到
    EXPECT_EQ(DrawTextA(a.dc, text, -1, &ra, DT_WORDBREAK), 36);
  }
  Font f(w.dc, -12);
  EXPECT_EQ(DrawTextW(w.dc, u"确定 取消 游戏截图已保存到", -1, &rw, DT_WORDBREAK), 36);
  EXPECT_EQ(Pixels(a), Pixels(w));
  Box b = InkBox(a, kWhite);
  EXPECT_LE(b.right, 60);
  EXPECT_LE(b.bottom, 36);
  EXPECT_GE(b.bottom, 30);
}

// Threads drawing with their own fonts at once see the same pictures as one
// thread alone: glyph caches are shared safely.
TEST(GdiText, ThreadsDrawAtOnce) {
  auto draw = [](int height, std::vector<uint32_t>* out) {
    MemDc m(200, 24, kWhite);
    for (int i = 0; i < 20; ++i) {
      m.Fill(kWhite);
      Font f(m.dc, height, i % 2 ? "宋体" : "楷体_GB2312");
      TextOutA(m.dc, 0, 0, "确定 取消 游戏截图 0123", 23);
    }
    *out = Pixels(m);
  };
  const int heights[] = {-12, -14, -16, -20};
  std::vector<uint32_t> alone[4], together[4];
  for (int i = 0; i < 4; ++i) draw(heights[i], &alone[i]);
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) threads.emplace_back(draw, heights[i], &together[i]);
  for (auto& t : threads) t.join();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(together[i], alone[i]) << heights[i];
}

}  // namespace
