// Blits: raster operations, monochrome conversion, clipping, overlap, stretching.
#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>
#include <vector>

#include "tests/platform/gdi/gdi_test_util.h"

namespace {

using gditest::Art;
using gditest::MemDc;
using gditest::MonoDc;
using gditest::TargetDc;

constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kGreen = RGB(0, 255, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kKey = RGB(255, 0, 255);
constexpr COLORREF kWhite = RGB(255, 255, 255);

void Paint(HDC dc, const std::vector<COLORREF>& px, int w) {
  for (size_t i = 0; i < px.size(); ++i) SetPixel(dc, static_cast<int>(i % w), static_cast<int>(i / w), px[i]);
}

std::vector<COLORREF> Read(HDC dc, int w, int h) {
  std::vector<COLORREF> v;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) v.push_back(GetPixel(dc, x, y));
  return v;
}

// One pixel of each: pattern, source and destination, through each operation.
TEST(GdiBlit, RasterOperationTable) {
  struct Case {
    DWORD rop;
    COLORREF pat, src, dst, want;
  } cases[] = {
      {SRCCOPY, kBlue, RGB(10, 20, 30), RGB(1, 2, 3), RGB(10, 20, 30)},
      {SRCAND, kBlue, RGB(0xF0, 0x0F, 0xFF), RGB(0x3C, 0x3C, 0x00), RGB(0x30, 0x0C, 0x00)},
      {SRCPAINT, kBlue, RGB(0xF0, 0x0F, 0x00), RGB(0x3C, 0x3C, 0x01), RGB(0xFC, 0x3F, 0x01)},
      {0x00660046, kBlue, RGB(0xFF, 0x0F, 0x00), RGB(0x0F, 0x0F, 0x0F), RGB(0xF0, 0x00, 0x0F)},  // SRCINVERT
      {0x00F00021, RGB(7, 8, 9), RGB(1, 1, 1), RGB(2, 2, 2), RGB(7, 8, 9)},                     // PATCOPY
      {0x00000042, kBlue, kWhite, kWhite, 0},                                                   // BLACKNESS
      {0x00FF0062, kBlue, 0, 0, kWhite},                                                        // WHITENESS
      // Brush through a mask: white source keeps the destination, black takes the brush.
      {0x00B8074A, kRed, kWhite, kGreen, kGreen},
      {0x00B8074A, kRed, 0, kGreen, kRed},
  };
  for (const Case& c : cases) {
    MemDc src(1, 1, c.src), dst(1, 1, c.dst);
    HBRUSH b = CreateSolidBrush(c.pat);
    HGDIOBJ old = SelectObject(dst.dc, b);
    EXPECT_TRUE(BitBlt(dst.dc, 0, 0, 1, 1, src.dc, 0, 0, c.rop));
    EXPECT_EQ(dst.At(0, 0), c.want) << std::hex << c.rop;
    SelectObject(dst.dc, old);
    DeleteObject(b);
  }
}

// With pattern 0xF0, source 0xCC and destination 0xAA in every channel, any
// ternary operation yields its own code: the fast paths agree with the table.
TEST(GdiBlit, EveryOperationCodeFollowsItsTruthTable) {
  MemDc src(1, 1, RGB(0xCC, 0xCC, 0xCC)), dst(1, 1);
  HBRUSH b = CreateSolidBrush(RGB(0xF0, 0xF0, 0xF0));
  HGDIOBJ old = SelectObject(dst.dc, b);
  for (int code = 0; code < 256; ++code) {
    dst.Fill(RGB(0xAA, 0xAA, 0xAA));
    BitBlt(dst.dc, 0, 0, 1, 1, src.dc, 0, 0, static_cast<DWORD>(code) << 16);
    EXPECT_EQ(dst.At(0, 0), RGB(code, code, code)) << code;
  }
  SelectObject(dst.dc, old);
  DeleteObject(b);
}

TEST(GdiBlit, NullBrushPaintsNothingWithPatternOperations) {
  MemDc src(1, 1, 0), dst(1, 1, kGreen);
  SelectObject(dst.dc, GetStockObject(NULL_BRUSH));
  EXPECT_TRUE(BitBlt(dst.dc, 0, 0, 1, 1, src.dc, 0, 0, 0x00B8074A));
  EXPECT_EQ(dst.At(0, 0), kGreen);
  SelectObject(dst.dc, GetStockObject(WHITE_BRUSH));
}

TEST(GdiBlit, ColourToMonoMarksTheSourceBackground) {
  struct Case {
    COLORREF srcBk;
    std::vector<COLORREF> colours;
    std::vector<COLORREF> mono;
  } cases[] = {
      {kKey, {kKey, kRed, 0, kWhite}, {kWhite, 0, 0, 0}},
      {kWhite, {kKey, kRed, 0, kWhite}, {0, 0, 0, kWhite}},
      {0, {kKey, kRed, 0, RGB(0, 0, 1)}, {0, 0, kWhite, 0}},
  };
  for (const Case& c : cases) {
    MemDc colour(4, 1);
    Paint(colour.dc, c.colours, 4);
    SetBkColor(colour.dc, c.srcBk);
    MonoDc mono(4, 1);
    SetBkColor(mono.dc, kGreen);  // the destination's colours play no part
    SetTextColor(mono.dc, kBlue);
    EXPECT_TRUE(BitBlt(mono.dc, 0, 0, 4, 1, colour.dc, 0, 0, SRCCOPY));
    EXPECT_EQ(Read(mono.dc, 4, 1), c.mono) << std::hex << c.srcBk;
  }
}

TEST(GdiBlit, MonoToColourUsesDestinationTextAndBackground) {
  MonoDc mono(3, 1);
  Paint(mono.dc, {0, kWhite, 0}, 3);
  EXPECT_EQ(Read(mono.dc, 3, 1), (std::vector<COLORREF>{0, kWhite, 0}));
  MemDc colour(3, 1, kGreen);
  SetTextColor(colour.dc, kRed);
  SetBkColor(colour.dc, kBlue);
  SetBkColor(mono.dc, kGreen);  // the source's colours play no part
  SetTextColor(mono.dc, kGreen);
  EXPECT_TRUE(BitBlt(colour.dc, 0, 0, 3, 1, mono.dc, 0, 0, SRCCOPY));
  EXPECT_EQ(Read(colour.dc, 3, 1), (std::vector<COLORREF>{kRed, kBlue, kRed}));
  // Mono to mono copies bits.
  MonoDc other(3, 1);
  BitBlt(other.dc, 0, 0, 3, 1, mono.dc, 0, 0, SRCCOPY);
  EXPECT_EQ(Read(other.dc, 3, 1), (std::vector<COLORREF>{0, kWhite, 0}));
  // Colours drawn on a mono bitmap take the nearer of black and white.
  SetPixel(other.dc, 0, 0, RGB(200, 200, 200));
  SetPixel(other.dc, 1, 0, RGB(40, 40, 40));
  EXPECT_EQ(Read(other.dc, 2, 1), (std::vector<COLORREF>{kWhite, 0}));
}

// The colour-keyed transparent blit of the client utilities, step by step as
// it is written there: key pixels leave the destination alone.
void BltTransparent(HDC dst, int x, int y, int w, int h, HDC src, int xs, int ys, COLORREF key) {
  HDC colourDc = CreateCompatibleDC(dst), maskDc = CreateCompatibleDC(dst);
  HBITMAP colour = CreateCompatibleBitmap(dst, w, h), mask = CreateBitmap(w, h, 1, 1, nullptr);
  HGDIOBJ oldC = SelectObject(colourDc, colour), oldM = SelectObject(maskDc, mask);
  BitBlt(colourDc, 0, 0, w, h, src, xs, ys, SRCCOPY);
  SetBkColor(colourDc, key);
  BitBlt(maskDc, 0, 0, w, h, colourDc, 0, 0, SRCCOPY);
  SetBkColor(colourDc, 0);
  SetTextColor(colourDc, kWhite);
  BitBlt(colourDc, 0, 0, w, h, maskDc, 0, 0, SRCAND);
  SetBkColor(dst, kWhite);
  SetTextColor(dst, 0);
  BitBlt(dst, x, y, w, h, maskDc, 0, 0, SRCAND);
  BitBlt(dst, x, y, w, h, colourDc, 0, 0, SRCPAINT);
  SelectObject(colourDc, oldC);
  SelectObject(maskDc, oldM);
  DeleteObject(colour);
  DeleteObject(mask);
  DeleteDC(colourDc);
  DeleteDC(maskDc);
}

TEST(GdiBlit, ColourKeyedTransparentBlit) {
  MemDc sprite(3, 2);
  Paint(sprite.dc, {kKey, kRed, kKey, kBlue, kKey, 0}, 3);
  TargetDc window(5, 3, POINT{0, 0}, RECT{0, 0, 5, 3}, kGreen);
  BltTransparent(window.dc, 1, 1, 3, 2, sprite.dc, 0, 0, kKey);
  EXPECT_EQ(Art(window.dc, RECT{0, 0, 5, 3}, {{kGreen, 'g'}, {kRed, 'R'}, {kBlue, 'B'}, {0, 'k'}}),
            "ggggg\n"
            "ggRgg\n"
            "gBgkg\n");
}

// The grey picture of a disabled menu item: a mask against the face colour,
// painted with a brush through the mask.
TEST(GdiBlit, BrushThroughMonoMask) {
  MemDc picture(4, 1);
  Paint(picture.dc, {kRed, 0xD8E9EC, kBlue, 0xD8E9EC}, 4);
  MonoDc mask(4, 1);
  SetBkColor(picture.dc, 0xD8E9EC);
  BitBlt(mask.dc, 0, 0, 4, 1, picture.dc, 0, 0, SRCCOPY);
  MemDc cell(4, 1, kWhite);
  SetTextColor(cell.dc, 0);
  SetBkColor(cell.dc, kWhite);
  HBRUSH shadow = CreateSolidBrush(0x99A8AC);
  HGDIOBJ old = SelectObject(cell.dc, shadow);
  BitBlt(cell.dc, 0, 0, 4, 1, mask.dc, 0, 0, 0x00B8074A);
  EXPECT_EQ(Read(cell.dc, 4, 1), (std::vector<COLORREF>{0x99A8AC, kWhite, 0x99A8AC, kWhite}));
  SelectObject(cell.dc, old);
  DeleteObject(shadow);
}

// Source areas beyond the source's edge and destinations beyond the
// surface leave those destination pixels alone. The source is R B / G G.
TEST(GdiBlit, PartlyOutsideEitherSide) {
  struct Case {
    int x, y, w, h, xs, ys;
    const char* art;
  } cases[] = {
      {0, 0, 4, 3, -2, 0, "..RB\n..GG\n....\n"},  // source starts left of its bitmap
      {0, 0, 4, 3, 1, 1, "G...\n....\n....\n"},   // source runs off right and bottom
      {-1, -1, 3, 3, 0, 0, "G...\n....\n....\n"},  // destination starts above-left
      {3, 2, 5, 5, 0, 0, "....\n....\n...R\n"},   // destination runs off right and bottom
      {1, -1, 2, 2, 0, -1, ".RB.\n....\n....\n"},  // both start above
  };
  const std::map<COLORREF, char> legend = {{0, '.'}, {kRed, 'R'}, {kBlue, 'B'}, {kGreen, 'G'}};
  for (const Case& c : cases) {
    MemDc src(2, 2);
    Paint(src.dc, {kRed, kBlue, kGreen, kGreen}, 2);
    MemDc dst(4, 3);
    EXPECT_TRUE(BitBlt(dst.dc, c.x, c.y, c.w, c.h, src.dc, c.xs, c.ys, SRCCOPY));
    EXPECT_EQ(Art(dst.dc, RECT{0, 0, 4, 3}, legend), c.art) << c.x << "," << c.y << " from " << c.xs << "," << c.ys;
  }
  // A window DC near the surface's corner: only what lies on the surface lands.
  MemDc src(2, 2);
  Paint(src.dc, {kRed, kBlue, kGreen, kGreen}, 2);
  TargetDc t(4, 3, POINT{2, 1}, RECT{0, 0, 4, 3});
  EXPECT_TRUE(BitBlt(t.dc, 1, 1, 2, 2, src.dc, 0, 0, SRCCOPY));
  EXPECT_EQ(t.At(3, 2), kRed);
  EXPECT_EQ(t.surface->dirty.left, 3);
  EXPECT_EQ(t.surface->dirty.right, 4);
  // Reading from a window DC is clipped to its surface too.
  MemDc back(3, 3, kWhite);
  EXPECT_TRUE(BitBlt(back.dc, 0, 0, 3, 3, t.dc, 0, 0, SRCCOPY));
  EXPECT_EQ(Art(back.dc, RECT{0, 0, 3, 3}, {{0, '.'}, {kRed, 'R'}, {kWhite, 'W'}}), "..W\n.RW\nWWW\n");
}

// Copies within one bitmap read the source before writing, in every direction.
TEST(GdiBlit, OverlappingCopiesWithinOneBitmap) {
  const int w = 5, h = 4;
  std::vector<COLORREF> base;
  for (int i = 0; i < w * h; ++i) base.push_back(RGB(i * 10, 255 - i, i));
  struct Case {
    int dx, dy;
  } cases[] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {2, 1}, {-1, -2}, {1, -1}};
  for (const Case& c : cases) {
    MemDc m(w, h);
    Paint(m.dc, base, w);
    // Move the 3 x 2 block at (1, 1) by (dx, dy).
    EXPECT_TRUE(BitBlt(m.dc, 1 + c.dx, 1 + c.dy, 3, 2, m.dc, 1, 1, SRCCOPY));
    std::vector<COLORREF> want = base;
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) {
        int tx = 1 + c.dx + x, ty = 1 + c.dy + y;
        if (tx >= 0 && ty >= 0 && tx < w && ty < h) want[ty * w + tx] = base[(1 + y) * w + 1 + x];
      }
    EXPECT_EQ(Read(m.dc, w, h), want) << c.dx << "," << c.dy;
  }
  // The same for a window surface and a stretch within it.
  TargetDc t(4, 1, POINT{0, 0}, RECT{0, 0, 4, 1});
  Paint(t.dc, {kRed, kBlue, kGreen, 0}, 4);
  EXPECT_TRUE(StretchBlt(t.dc, 0, 0, 4, 1, t.dc, 0, 0, 2, 1, SRCCOPY));
  EXPECT_EQ(Read(t.dc, 4, 1), (std::vector<COLORREF>{kRed, kRed, kBlue, kBlue}));
}

TEST(GdiBlit, StretchNearestByDefault) {
  const COLORREF a = RGB(10, 0, 0), b = RGB(20, 0, 0), c = RGB(30, 0, 0), d = RGB(40, 0, 0);
  struct Case {
    const char* name;
    std::vector<COLORREF> src;
    int sw, dw, dstW;
    std::vector<COLORREF> want;
  } cases[] = {
      {"double", {a, b}, 2, 4, 4, {a, a, b, b}},
      {"halve", {a, b, c, d}, 4, 2, 2, {a, c}},
      {"three to two", {a, b, c}, 3, 2, 2, {a, c}},
      {"one to three", {b}, 1, 3, 3, {b, b, b}},
      {"mirror", {a, b, c}, 3, -3, 3, {c, b, a}},
  };
  for (const Case& k : cases) {
    MemDc src(k.sw, 1), dst(k.dstW, 1);
    Paint(src.dc, k.src, k.sw);
    int x = k.dw < 0 ? k.dstW : 0;
    EXPECT_TRUE(StretchBlt(dst.dc, x, 0, k.dw, 1, src.dc, 0, 0, k.sw, 1, SRCCOPY)) << k.name;
    EXPECT_EQ(Read(dst.dc, k.dstW, 1), k.want) << k.name;
  }
  // Rows follow the same rule; COLORONCOLOR is nearest too.
  MemDc src(1, 2), dst(1, 4);
  Paint(src.dc, {a, b}, 1);
  SetStretchBltMode(dst.dc, COLORONCOLOR);
  StretchBlt(dst.dc, 0, 0, 1, 4, src.dc, 0, 0, 1, 2, SRCCOPY);
  EXPECT_EQ(Read(dst.dc, 1, 4), (std::vector<COLORREF>{a, a, b, b}));
}

// A plain nearest-neighbour copy takes its own path; it must place every
// pixel where the general raster path (SRCPAINT onto black) places it, through
// mirrors, repeated rows and a clip that cuts into both axes.
TEST(GdiBlit, StretchCopyMatchesTheRasterPath) {
  struct Case {
    int dw, dh, sw, sh;
  } cases[] = {{13, 11, 5, 4}, {4, 3, 9, 7}, {-13, 11, 5, 4}, {13, -11, 5, 4}, {7, 7, -9, 9}};
  for (const Case& k : cases) {
    const int sw = std::abs(k.sw), sh = std::abs(k.sh), w = std::abs(k.dw), h = std::abs(k.dh);
    MemDc src(sw, sh), copy(w, h, 0), paint(w, h, 0);
    std::vector<COLORREF> px;
    for (int i = 0; i < sw * sh; ++i) px.push_back(RGB(i * 7, i * 13, i * 29));
    Paint(src.dc, px, sw);
    for (MemDc* d : {&copy, &paint}) {
      IntersectClipRect(d->dc, 1, 2, w - 1, h);
      const int x = k.dw < 0 ? w : 0, y = k.dh < 0 ? h : 0, xs = k.sw < 0 ? sw : 0, ys = k.sh < 0 ? sh : 0;
      EXPECT_TRUE(StretchBlt(d->dc, x, y, k.dw, k.dh, src.dc, xs, ys, k.sw, k.sh, d == &copy ? SRCCOPY : SRCPAINT));
    }
    EXPECT_EQ(Read(copy.dc, w, h), Read(paint.dc, w, h)) << k.dw << "x" << k.dh << " from " << k.sw << "x" << k.sh;
  }
}

TEST(GdiBlit, StretchHalftoneAveragesAreas) {
  struct Case {
    const char* name;
    std::vector<COLORREF> src;
    int sw, sh, dw, dh;
    std::vector<COLORREF> want;
  } cases[] = {
      {"halve a row", {RGB(0, 0, 0), RGB(100, 10, 0), RGB(200, 20, 0), RGB(40, 30, 0)}, 4, 1, 2, 1,
       {RGB(50, 5, 0), RGB(120, 25, 0)}},
      {"three to two", {RGB(0, 0, 0), RGB(90, 0, 0), RGB(30, 0, 0)}, 3, 1, 2, 1, {RGB(30, 0, 0), RGB(50, 0, 0)}},
      {"square to one", {RGB(0, 0, 0), RGB(100, 0, 0), RGB(40, 0, 0), RGB(60, 0, 0)}, 2, 2, 1, 1, {RGB(50, 0, 0)}},
      {"one grows flat", {RGB(7, 8, 9)}, 1, 1, 3, 2, std::vector<COLORREF>(6, RGB(7, 8, 9))},
  };
  for (const Case& k : cases) {
    MemDc src(k.sw, k.sh), dst(k.dw, k.dh);
    Paint(src.dc, k.src, k.sw);
    SetStretchBltMode(dst.dc, HALFTONE);
    EXPECT_TRUE(StretchBlt(dst.dc, 0, 0, k.dw, k.dh, src.dc, 0, 0, k.sw, k.sh, SRCCOPY)) << k.name;
    EXPECT_EQ(Read(dst.dc, k.dw, k.dh), k.want) << k.name;
  }
  // An average that runs past the source's edge uses only what is there.
  MemDc src(2, 1), dst(2, 1);
  Paint(src.dc, {RGB(100, 0, 0), RGB(50, 0, 0)}, 2);
  SetStretchBltMode(dst.dc, HALFTONE);
  StretchBlt(dst.dc, 0, 0, 2, 1, src.dc, 0, 0, 4, 1, SRCCOPY);
  EXPECT_EQ(Read(dst.dc, 2, 1), (std::vector<COLORREF>{RGB(75, 0, 0), 0}));
}

// Word sources take the padded-tap path of the average, 24-bit ones the
// general one: the same pixels must give the same averages, shrinking and growing.
TEST(GdiBlit, StretchHalftoneSameFromWordAndByteSources) {
  struct Case {
    int sw, sh, dw, dh;
  } cases[] = {{16, 12, 20, 16}, {20, 15, 9, 7}, {7, 9, 23, 5}, {9, 9, -12, 12}};
  for (const Case& k : cases) {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = k.sw;
    bi.bmiHeader.biHeight = -k.sh;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 24;
    void* bits = nullptr;
    HDC bytes = CreateCompatibleDC(nullptr);
    HBITMAP bm = CreateDIBSection(bytes, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(bm, nullptr);
    HGDIOBJ old = SelectObject(bytes, bm);
    MemDc words(k.sw, k.sh);
    for (int y = 0; y < k.sh; ++y)
      for (int x = 0; x < k.sw; ++x) {
        const COLORREF c = RGB(x * 37 + y, y * 53 + x * 3, (x ^ y) * 29);
        SetPixel(bytes, x, y, c);
        SetPixel(words.dc, x, y, c);
      }
    const int w = std::abs(k.dw);
    MemDc fromBytes(w, k.dh), fromWords(w, k.dh);
    for (auto [dst, src] : {std::pair{&fromBytes, bytes}, std::pair{&fromWords, words.dc}}) {
      SetStretchBltMode(dst->dc, HALFTONE);
      EXPECT_TRUE(StretchBlt(dst->dc, k.dw < 0 ? w : 0, 0, k.dw, k.dh, src, 0, 0, k.sw, k.sh, SRCCOPY));
    }
    EXPECT_EQ(Read(fromWords.dc, w, k.dh), Read(fromBytes.dc, w, k.dh)) << k.sw << "x" << k.sh << " to " << k.dw;
    SelectObject(bytes, old);
    DeleteObject(bm);
    DeleteDC(bytes);
  }
}

TEST(GdiBlit, DegenerateExtentsDrawNothing) {
  MemDc src(2, 2, kRed), dst(2, 2, kGreen);
  EXPECT_TRUE(BitBlt(dst.dc, 0, 0, 0, 2, src.dc, 0, 0, SRCCOPY));
  EXPECT_TRUE(StretchBlt(dst.dc, 0, 0, 2, 2, src.dc, 0, 0, 0, 2, SRCCOPY));
  EXPECT_TRUE(StretchBlt(dst.dc, 0, 0, 2, 2, src.dc, 0, 0, 0x7FFFFFFF, 0x7FFFFFFF, SRCCOPY));
  SetStretchBltMode(dst.dc, HALFTONE);
  EXPECT_TRUE(StretchBlt(dst.dc, 0, 0, 2, 2, src.dc, -0x7FFFFFFF, 0, 0x7FFFFFFF, 2, SRCCOPY));
  EXPECT_TRUE(BitBlt(dst.dc, 0x7FFFFFF0, 0, 0x7FFFFFFF, 2, src.dc, 0, 0, SRCCOPY));
  EXPECT_EQ(dst.At(1, 1), kGreen);
  // No source is needed when the operation does not read one.
  EXPECT_TRUE(BitBlt(dst.dc, 0, 0, 1, 1, nullptr, 0, 0, 0x00000042));
  EXPECT_EQ(dst.At(0, 0), 0u);
}

}  // namespace
