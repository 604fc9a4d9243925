// Font objects, stock fonts, metrics and where glyphs land in their cells.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/platform/gdi/text_util.h"

namespace {

using gditest::Box;
using gditest::Font;
using gditest::InkBox;
using gditest::MemDc;
using gditest::Scratch;

LOGFONTA LogFontOf(HGDIOBJ font) {
  LOGFONTA lf;
  std::memset(&lf, 0xCD, sizeof lf);
  EXPECT_EQ(GetObjectA(font, sizeof lf, &lf), static_cast<int>(sizeof lf));
  return lf;
}

TEST(GdiFont, GetObjectGivesTheLogFontAsked) {
  HFONT f = CreateFontA(-16, 3, 2700, 2700, 700, 1, 1, 0, GB2312_CHARSET, OUT_STROKE_PRECIS, CLIP_LH_ANGLES,
                        PROOF_QUALITY, VARIABLE_PITCH | FF_SWISS, "楷体_GB2312");
  ASSERT_NE(f, nullptr);
  LOGFONTA lf = LogFontOf(f);
  EXPECT_EQ(lf.lfHeight, -16);
  EXPECT_EQ(lf.lfWidth, 3);
  EXPECT_EQ(lf.lfEscapement, 2700);
  EXPECT_EQ(lf.lfOrientation, 2700);
  EXPECT_EQ(lf.lfWeight, 700);
  EXPECT_EQ(lf.lfItalic, 1);
  EXPECT_EQ(lf.lfUnderline, 1);
  EXPECT_EQ(lf.lfStrikeOut, 0);
  EXPECT_EQ(lf.lfCharSet, GB2312_CHARSET);
  EXPECT_EQ(lf.lfOutPrecision, OUT_STROKE_PRECIS);
  EXPECT_EQ(lf.lfClipPrecision, CLIP_LH_ANGLES);
  EXPECT_EQ(lf.lfQuality, PROOF_QUALITY);
  EXPECT_EQ(lf.lfPitchAndFamily, VARIABLE_PITCH | FF_SWISS);
  EXPECT_STREQ(lf.lfFaceName, "楷体_GB2312");
  // The face bytes after the name are zero, as a zeroed LOGFONT would have them.
  for (size_t i = std::strlen(lf.lfFaceName); i < sizeof lf.lfFaceName; ++i) EXPECT_EQ(lf.lfFaceName[i], 0);

  EXPECT_EQ(GetObjectA(f, 0, nullptr), static_cast<int>(sizeof(LOGFONTA)));
  // A short buffer gets the part that fits.
  LONG height = 0;
  EXPECT_EQ(GetObjectA(f, sizeof height, &height), static_cast<int>(sizeof height));
  EXPECT_EQ(height, -16);

  // Indirect creation copies the record; changing the caller's copy later changes nothing.
  HFONT g = CreateFontIndirectA(&lf);
  lf.lfHeight = 99;
  EXPECT_EQ(LogFontOf(g).lfHeight, -16);
  EXPECT_EQ(CreateFontIndirectA(nullptr), nullptr);

  EXPECT_TRUE(DeleteObject(f));
  EXPECT_TRUE(DeleteObject(g));
  EXPECT_EQ(GetObjectA(f, sizeof lf, &lf), 0);
}

TEST(GdiFont, FaceNamesKeepThirtyOneBytes) {
  // A player's 40-byte face name, and a record whose face has no terminating zero.
  std::string longFace(40, 'x');
  HFONT f = CreateFontA(-12, 0, 0, 0, 400, 0, 0, 0, 134, 0, 0, 0, 0, longFace.c_str());
  EXPECT_EQ(std::string(LogFontOf(f).lfFaceName), std::string(31, 'x'));

  LOGFONTA lf{};
  lf.lfHeight = -12;
  std::memset(lf.lfFaceName, 'y', sizeof lf.lfFaceName);
  HFONT g = CreateFontIndirectA(&lf);
  EXPECT_EQ(std::string(LogFontOf(g).lfFaceName), std::string(31, 'y'));

  // No face at all is an empty face.
  HFONT h = CreateFontA(-12, 0, 0, 0, 400, 0, 0, 0, 134, 0, 0, 0, 0, nullptr);
  EXPECT_STREQ(LogFontOf(h).lfFaceName, "");

  // Unknown faces still draw and measure.
  MemDc m(40, 20, RGB(255, 255, 255));
  SelectObject(m.dc, f);
  SIZE s{};
  EXPECT_TRUE(GetTextExtentPoint32A(m.dc, "ab", 2, &s));
  EXPECT_EQ(s.cx, 12);
  EXPECT_EQ(s.cy, 12);
  EXPECT_TRUE(TextOutA(m.dc, 0, 0, "ab", 2));
  EXPECT_FALSE(InkBox(m, RGB(255, 255, 255)).Empty());
  SelectObject(m.dc, GetStockObject(SYSTEM_FONT));
  for (HFONT x : {f, g, h}) DeleteObject(x);
}

TEST(GdiFont, StockFontsAndTheFontOfANewDc) {
  LOGFONTA gui = LogFontOf(GetStockObject(DEFAULT_GUI_FONT));
  EXPECT_EQ(gui.lfHeight, -12);
  EXPECT_EQ(gui.lfWeight, 400);
  EXPECT_EQ(gui.lfCharSet, 134);
  EXPECT_EQ(gui.lfEscapement, 0);
  EXPECT_EQ(gui.lfItalic, 0);
  EXPECT_STREQ(gui.lfFaceName, "宋体");

  HGDIOBJ system = GetStockObject(SYSTEM_FONT);
  LOGFONTA sys = LogFontOf(system);
  EXPECT_STREQ(sys.lfFaceName, "System");
  EXPECT_EQ(sys.lfHeight, 16);

  MemDc m(10, 10);
  EXPECT_EQ(GetCurrentObject(m.dc, OBJ_FONT), system);
  TEXTMETRICA tm{};
  ASSERT_TRUE(GetTextMetricsA(m.dc, &tm));
  EXPECT_EQ(tm.tmHeight, 16);

  // Selecting hands back the previous font; a selected font cannot be
  // deleted, a stock font can always be "deleted" and stays usable.
  HFONT f = CreateFontA(-20, 0, 0, 0, 400, 0, 0, 0, 134, 0, 0, 0, 0, "宋体");
  EXPECT_EQ(SelectObject(m.dc, f), system);
  EXPECT_FALSE(DeleteObject(f));
  EXPECT_EQ(SelectObject(m.dc, system), f);
  EXPECT_TRUE(DeleteObject(f));
  EXPECT_TRUE(DeleteObject(GetStockObject(DEFAULT_GUI_FONT)));
  EXPECT_EQ(LogFontOf(GetStockObject(DEFAULT_GUI_FONT)).lfHeight, -12);

  // A saved state keeps its font.
  HFONT g = CreateFontA(-12, 0, 0, 0, 400, 0, 0, 0, 134, 0, 0, 0, 0, "宋体");
  SelectObject(m.dc, g);
  int saved = SaveDC(m.dc);
  SelectObject(m.dc, system);
  EXPECT_FALSE(DeleteObject(g));
  RestoreDC(m.dc, saved);
  EXPECT_EQ(GetCurrentObject(m.dc, OBJ_FONT), g);
  SelectObject(m.dc, system);
  EXPECT_TRUE(DeleteObject(g));
}

// The placement rule for every face of the table and both signs of height:
// the cell is the character height, single-byte characters advance half of
// it (rounded up), double-byte characters all of it.
TEST(GdiFont, MetricsOfEveryFaceAndHeight) {
  const char* faces[] = {"宋体", "新宋体", "System", "楷体_GB2312", "NoSuchFace"};
  MemDc m(4, 4);
  for (const char* face : faces) {
    for (int height : {-12, -16, -20, 12, 16, 20, -13, 40}) {
      Font f(m.dc, height, face);
      int h = height < 0 ? -height : height;
      SCOPED_TRACE(std::string(face) + " " + std::to_string(height));
      TEXTMETRICA tm{};
      ASSERT_TRUE(GetTextMetricsA(m.dc, &tm));
      EXPECT_EQ(tm.tmHeight, h);
      EXPECT_EQ(tm.tmAscent + tm.tmDescent, h);
      EXPECT_GE(tm.tmAscent * 10, h * 7);  // the baseline sits in the lower part of the cell
      EXPECT_LE(tm.tmAscent * 100, h * 92);
      EXPECT_EQ(tm.tmAveCharWidth, (h + 1) / 2);
      EXPECT_EQ(tm.tmMaxCharWidth, h);
      EXPECT_EQ(tm.tmInternalLeading, 0);
      EXPECT_EQ(tm.tmCharSet, GB2312_CHARSET);
      EXPECT_EQ(tm.tmPitchAndFamily & TMPF_FIXED_PITCH, 0);
      SIZE s{};
      ASSERT_TRUE(GetTextExtentPoint32A(m.dc, "确定A 1", 7, &s));
      EXPECT_EQ(s.cx, 2 * h + 3 * ((h + 1) / 2));
      EXPECT_EQ(s.cy, h);
      ASSERT_TRUE(GetTextExtentPoint32W(m.dc, u"确定A 1", 5, &s));
      EXPECT_EQ(s.cx, 2 * h + 3 * ((h + 1) / 2));
    }
  }
  // A width asks for the average advance; weights and styles come back.
  Font wide(m.dc, 40, "System", 0, 700, true, true, 24);
  TEXTMETRICA tm{};
  ASSERT_TRUE(GetTextMetricsA(m.dc, &tm));
  EXPECT_EQ(tm.tmHeight, 40);
  EXPECT_EQ(tm.tmAveCharWidth, 24);
  EXPECT_EQ(tm.tmMaxCharWidth, 48);
  EXPECT_EQ(tm.tmWeight, 700);
  EXPECT_EQ(tm.tmItalic, 1);
  EXPECT_EQ(tm.tmUnderlined, 1);
}

TEST(GdiFont, AbsurdSizesAreBounded) {
  MemDc m(4, 4);
  for (int height : {INT32_MIN, -100000, 0, 100000, INT32_MAX}) {
    Font f(m.dc, height, "宋体", 0, FW_NORMAL, false, false, height);
    TEXTMETRICA tm{};
    ASSERT_TRUE(GetTextMetricsA(m.dc, &tm)) << height;
    EXPECT_GT(tm.tmHeight, 0) << height;
    EXPECT_LE(tm.tmHeight, 1000) << height;
    EXPECT_TRUE(TextOutA(m.dc, 0, 0, "A", 1));
  }
  Font zero(m.dc, 0);
  TEXTMETRICA tm{};
  GetTextMetricsA(m.dc, &tm);
  EXPECT_EQ(tm.tmHeight, 16);
}

// What the engine's text renderer relies on: one character drawn at (0, 0) of
// its scratch inks only its cell (advance wide, height high), lit pixels
// carry the text colour, and every other pixel stays exactly 0.
TEST(GdiFont, InkStaysInItsCell) {
  struct Glyph {
    const char* text;
    bool wide;
  } glyphs[] = {{"A", false}, {"g", false}, {"y", false}, {"W", false}, {"m", false}, {"|", false}, {"_", false},
                {"@", false}, {"确", true}, {"国", true}, {"游", true},  {"戏", true},  {"【", true},  {"嘛", true}};
  Scratch s;
  for (const char* face : {"宋体", "楷体_GB2312"}) {
    for (int height : {-12, -16, -20, 16, -24}) {
      for (int weight : {FW_NORMAL, FW_BOLD}) {
        Font f(s.dc, height, face, 0, weight);
        int h = height < 0 ? -height : height;
        for (const Glyph& g : glyphs) {
          SCOPED_TRACE(std::string(face) + " " + std::to_string(height) + " " + std::to_string(weight) + " " + g.text);
          int advance = g.wide ? h : (h + 1) / 2;
          s.Clear();
          ASSERT_TRUE(TextOutA(s.dc, 0, 0, g.text, static_cast<int>(std::strlen(g.text))));
          int lit = 0, outside = 0, grey = 0;
          for (int y = 0; y < s.h; ++y)
            for (int x = 0; x < s.w; ++x) {
              uint32_t p = s.Raw(x, y);
              if (!p) continue;
              ++lit;
              if (p != 0x00FFFFFF) ++grey;
              if (x >= advance || y >= h) ++outside;
            }
          EXPECT_GT(lit, 0);
          EXPECT_EQ(outside, 0);
          EXPECT_EQ(grey, 0);
        }
      }
    }
  }
}

// The ideographic box is not cut: the frame of 国 keeps its top and bottom
// bars (runs in the top and bottom quarter of its ink), and its ink
// spans most of the cell.
TEST(GdiFont, IdeographsKeepTheirWholeShape) {
  Scratch s(64);
  for (const char* face : {"宋体", "楷体_GB2312"}) {
    for (int height : {-12, -13, -16, -20, -24, 16, -40}) {
      int h = height < 0 ? -height : height;
      SCOPED_TRACE(std::string(face) + " " + std::to_string(height));
      Font f(s.dc, height, face);
      s.Clear();
      TextOutA(s.dc, 0, 0, "国", 2);
      Box b = InkBox(s, 0);
      ASSERT_FALSE(b.Empty());
      int tall = b.bottom - b.top;
      EXPECT_GE(tall, h * 3 / 4);
      auto longestRun = [&](int from, int to) {
        int best = 0;
        for (int y = from; y < to; ++y)
          for (int x = 0, run = 0; x < s.w; ++x) {
            run = s.Raw(x, y) ? run + 1 : 0;
            best = std::max(best, run);
          }
        return best;
      };
      EXPECT_GE(longestRun(b.top, b.top + tall / 4), h / 4) << "top bar";
      EXPECT_GE(longestRun(b.bottom - tall / 4, b.bottom), h / 4) << "bottom bar";
    }
  }
}

// Faces of the table draw with their own faces; names outside it draw as 宋体.
TEST(GdiFont, FaceTableChoosesTheDrawingFace) {
  auto draw = [](const char* face, int weight = FW_NORMAL) {
    Scratch s(80);
    Font f(s.dc, -20, face, 0, weight);
    TextOutA(s.dc, 0, 0, "确定取消", 8);
    return std::vector<uint32_t>(s.bits, s.bits + s.w * s.h);
  };
  auto song = draw("宋体");
  EXPECT_EQ(draw("新宋体"), song);
  EXPECT_EQ(draw("System"), song);
  EXPECT_EQ(draw("Arial"), song);
  EXPECT_EQ(draw(""), song);
  EXPECT_NE(draw("楷体_GB2312"), song);
  EXPECT_NE(draw("宋体", FW_BOLD), song);
}

}  // namespace
