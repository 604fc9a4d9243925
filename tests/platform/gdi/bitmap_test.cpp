// DIB sections, whole-bitmap writes and DIB reads.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/platform/gdi/gdi_test_util.h"

namespace {

using gditest::MemDc;
using gditest::TargetDc;

BITMAPINFO Header(int w, int h, int bits) {
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = w;
  bi.bmiHeader.biHeight = h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = static_cast<WORD>(bits);
  bi.bmiHeader.biCompression = BI_RGB;
  return bi;
}

// The pixel pointer is the memory itself: writes through it show at once,
// drawing shows in it at once, and the row order follows the header's sign.
TEST(GdiBitmap, DibSectionRowOrders) {
  struct Case {
    int bits, height;
    size_t stride;
    bool bottomUp;
  } cases[] = {
      {32, 3, 12, true},
      {32, -3, 12, false},
      {24, 3, 12, true},  // 3 pixels of 3 bytes padded to 12
      {24, -3, 12, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bits << " bits, height " << c.height);
    BITMAPINFO bi = Header(3, c.height, c.bits);
    void* p = nullptr;
    HBITMAP bm = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &p, nullptr, 0);
    ASSERT_NE(bm, nullptr);
    ASSERT_NE(p, nullptr);
    auto* mem = static_cast<uint8_t*>(p);
    const size_t bpp = static_cast<size_t>(c.bits / 8);
    EXPECT_EQ(mem[0], 0);  // starts black

    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bm);
    // Memory row 0 is the picture's bottom row when bottom-up.
    const int firstRowY = c.bottomUp ? 2 : 0;
    mem[0] = 0x30;          // blue of pixel 0 of memory row 0
    mem[c.stride + 2] = 0x90;  // red of pixel 0 of memory row 1
    EXPECT_EQ(GetPixel(dc, 0, firstRowY), RGB(0, 0, 0x30));
    EXPECT_EQ(GetPixel(dc, 0, 1), RGB(0x90, 0, 0));

    SetPixel(dc, 2, firstRowY, RGB(1, 2, 3));
    EXPECT_EQ(mem[2 * bpp], 3);
    EXPECT_EQ(mem[2 * bpp + 1], 2);
    EXPECT_EQ(mem[2 * bpp + 2], 1);
    if (c.bits == 24) {
      EXPECT_EQ(mem[9], 0);  // padding untouched
    }

    BITMAP b{};
    ASSERT_EQ(GetObjectA(bm, sizeof b, &b), static_cast<int>(sizeof b));
    EXPECT_EQ(b.bmBits, p);
    EXPECT_EQ(b.bmBitsPixel, c.bits);
    EXPECT_EQ(b.bmHeight, 3);
    EXPECT_EQ(b.bmWidthBytes, static_cast<LONG>(c.stride));

    // A compatible bitmap of a DC holding a DIB section is 32-bit.
    HBITMAP compat = CreateCompatibleBitmap(dc, 2, 2);
    ASSERT_EQ(GetObjectA(compat, sizeof b, &b), static_cast<int>(sizeof b));
    EXPECT_EQ(b.bmBitsPixel, 32);
    DeleteObject(compat);
    SelectObject(dc, old);
    DeleteDC(dc);
    EXPECT_TRUE(DeleteObject(bm));
  }
}

TEST(GdiBitmap, DibSectionRefusals) {
  BITMAPINFO ok = Header(4, 4, 32);
  void* p = reinterpret_cast<void*>(1);
  struct Case {
    const char* name;
    BITMAPINFO bi;
  } cases[] = {
      {"8 bits", Header(4, 4, 8)},
      {"16 bits", Header(4, 4, 16)},
      {"zero width", Header(0, 4, 32)},
      {"zero height", Header(4, 0, 32)},
      {"huge", Header(30000, 30000, 32)},
      {"negative width", Header(-4, 4, 32)},
  };
  for (auto& c : cases) {
    EXPECT_EQ(CreateDIBSection(nullptr, &c.bi, DIB_RGB_COLORS, &p, nullptr, 0), nullptr) << c.name;
    EXPECT_EQ(p, nullptr) << c.name;
    p = reinterpret_cast<void*>(1);
  }
  BITMAPINFO rle = ok;
  rle.bmiHeader.biCompression = BI_RLE8;
  EXPECT_EQ(CreateDIBSection(nullptr, &rle, DIB_RGB_COLORS, &p, nullptr, 0), nullptr);
  EXPECT_EQ(CreateDIBSection(nullptr, nullptr, DIB_RGB_COLORS, &p, nullptr, 0), nullptr);
  HDC dead = CreateCompatibleDC(nullptr);
  DeleteDC(dead);
  EXPECT_EQ(CreateDIBSection(dead, &ok, DIB_RGB_COLORS, &p, nullptr, 0), nullptr);
}

// A DIB with a colour table becomes a 32-bit bitmap of its colours, in the
// header's row order; what it cannot be is refused.
TEST(GdiBitmap, CreateDIBitmapFromPaletteAndTrueColourDibs) {
  struct Dib {
    BITMAPINFOHEADER header;
    RGBQUAD colours[16];
  };
  for (int height : {2, -2}) {
    Dib dib{};
    dib.header = Header(3, height, 4).bmiHeader;
    dib.colours[1] = RGBQUAD{0x30, 0x20, 0x10, 0};  // B, G, R
    dib.colours[15] = RGBQUAD{0xFF, 0xFF, 0xFF, 0};
    // Two rows of three 4-bit pixels, padded to four bytes: 1 15 0 / 15 1 1.
    const uint8_t bits[8] = {0x1F, 0x00, 0, 0, 0xF1, 0x10, 0, 0};
    HBITMAP bmp = CreateDIBitmap(nullptr, &dib.header, CBM_INIT, bits, reinterpret_cast<const BITMAPINFO*>(&dib),
                                 DIB_RGB_COLORS);
    ASSERT_NE(bmp, nullptr) << height;
    BITMAP info{};
    ASSERT_EQ(GetObjectA(bmp, sizeof info, &info), static_cast<int>(sizeof info));
    EXPECT_EQ(info.bmWidth, 3);
    EXPECT_EQ(info.bmHeight, 2);
    EXPECT_EQ(info.bmBitsPixel, 32);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bmp);
    const int first = height > 0 ? 1 : 0;  // the stored first row is the bottom one unless top-down
    EXPECT_EQ(GetPixel(dc, 0, first), RGB(0x10, 0x20, 0x30)) << height;
    EXPECT_EQ(GetPixel(dc, 1, first), RGB(0xFF, 0xFF, 0xFF));
    EXPECT_EQ(GetPixel(dc, 2, first), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(dc, 0, 1 - first), RGB(0xFF, 0xFF, 0xFF));
    EXPECT_EQ(GetPixel(dc, 2, 1 - first), RGB(0x10, 0x20, 0x30));
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bmp);
  }
  // 24 bits without a table; no bits asked for: a black bitmap of the size.
  BITMAPINFO rgb = Header(1, 1, 24);
  const uint8_t pixel[4] = {0x01, 0x02, 0x03, 0};
  HBITMAP one = CreateDIBitmap(nullptr, &rgb.bmiHeader, CBM_INIT, pixel, &rgb, DIB_RGB_COLORS);
  ASSERT_NE(one, nullptr);
  HBITMAP blank = CreateDIBitmap(nullptr, &rgb.bmiHeader, 0, nullptr, nullptr, DIB_RGB_COLORS);
  ASSERT_NE(blank, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, one);
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0x03, 0x02, 0x01));
  SelectObject(dc, blank);
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0, 0, 0));
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(one);
  DeleteObject(blank);
  // Refused: no header, a zero height, bits without their table, palette indexes, compressed rows.
  EXPECT_EQ(CreateDIBitmap(nullptr, nullptr, CBM_INIT, pixel, &rgb, DIB_RGB_COLORS), nullptr);
  BITMAPINFO flat = Header(1, 0, 24);
  EXPECT_EQ(CreateDIBitmap(nullptr, &flat.bmiHeader, CBM_INIT, pixel, &flat, DIB_RGB_COLORS), nullptr);
  EXPECT_EQ(CreateDIBitmap(nullptr, &rgb.bmiHeader, CBM_INIT, pixel, nullptr, DIB_RGB_COLORS), nullptr);
  EXPECT_EQ(CreateDIBitmap(nullptr, &rgb.bmiHeader, CBM_INIT, pixel, &rgb, 1), nullptr);
  BITMAPINFO rle = Header(1, 1, 8);
  rle.bmiHeader.biCompression = BI_RLE8;
  EXPECT_EQ(CreateDIBitmap(nullptr, &rle.bmiHeader, CBM_INIT, pixel, &rle, DIB_RGB_COLORS), nullptr);
}

TEST(GdiBitmap, SetBitmapBitsWritesTopDownRowsAlsoWhileSelected) {
  // A 3 x 2 32-bit bitmap selected into a DC: rows of width x 4 bytes, top first.
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bm = CreateBitmap(3, 2, 1, 32, nullptr);
  HGDIOBJ old = SelectObject(dc, bm);
  const uint32_t px[6] = {0x000000FF, 0x0000FF00, 0x00FF0000, 0x00010203, 0x00040506, 0x00070809};
  EXPECT_EQ(SetBitmapBits(bm, sizeof px, px), static_cast<LONG>(sizeof px));
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0, 0, 0xFF));
  EXPECT_EQ(GetPixel(dc, 2, 0), RGB(0xFF, 0, 0));
  EXPECT_EQ(GetPixel(dc, 1, 1), RGB(4, 5, 6));
  // Fewer bytes write only the first pixels; more are cut to the bitmap.
  const uint32_t one = 0x00ABCDEF;
  EXPECT_EQ(SetBitmapBits(bm, 4, &one), 4);
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0xAB, 0xCD, 0xEF));
  EXPECT_EQ(GetPixel(dc, 1, 0), RGB(0, 0xFF, 0));
  std::vector<uint32_t> big(100, 0x00112233);
  EXPECT_EQ(SetBitmapBits(bm, static_cast<DWORD>(big.size() * 4), big.data()), 24);
  EXPECT_EQ(SetBitmapBits(bm, 24, nullptr), 0);
  SelectObject(dc, old);
  DeleteObject(bm);

  // On a bottom-up DIB section the first row written is still the top row.
  BITMAPINFO bi = Header(2, 2, 32);
  void* p = nullptr;
  HBITMAP dib = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &p, nullptr, 0);
  old = SelectObject(dc, dib);
  const uint32_t rows[4] = {0x00FF0000, 0x00FF0000, 0x000000FF, 0x000000FF};
  SetBitmapBits(dib, sizeof rows, rows);
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0xFF, 0, 0));
  EXPECT_EQ(static_cast<uint32_t*>(p)[0], 0x000000FFu);  // memory starts with the bottom row
  SelectObject(dc, old);
  DeleteObject(dib);

  // Monochrome rows are 16-bit padded, most significant bit first.
  HBITMAP mono = CreateBitmap(3, 2, 1, 1, nullptr);
  old = SelectObject(dc, mono);
  const uint8_t bits[4] = {0xA0, 0x00, 0x40, 0x00};
  EXPECT_EQ(SetBitmapBits(mono, 4, bits), 4);
  EXPECT_EQ(GetPixel(dc, 0, 0), 0xFFFFFFu);
  EXPECT_EQ(GetPixel(dc, 1, 0), 0u);
  EXPECT_EQ(GetPixel(dc, 2, 0), 0xFFFFFFu);
  EXPECT_EQ(GetPixel(dc, 1, 1), 0xFFFFFFu);
  SelectObject(dc, old);
  DeleteObject(mono);
  DeleteDC(dc);
}

TEST(GdiBitmap, GetDIBitsRowOrderAndPadding) {
  // A 3 x 2 picture: top row red, green, blue; bottom row white, black, grey.
  MemDc m(3, 2);
  const COLORREF top[3] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255)};
  const COLORREF bottom[3] = {RGB(255, 255, 255), 0, RGB(128, 128, 128)};
  for (int x = 0; x < 3; ++x) {
    SetPixel(m.dc, x, 0, top[x]);
    SetPixel(m.dc, x, 1, bottom[x]);
  }
  struct Case {
    int bits, height;
    std::vector<uint8_t> want;
  } cases[] = {
      {24, 2, {255, 255, 255, 0, 0, 0, 128, 128, 128, 0, 0, 0,   // bottom row first, padded to 12
               0, 0, 255, 0, 255, 0, 255, 0, 0, 0, 0, 0}},
      {24, -2, {0, 0, 255, 0, 255, 0, 255, 0, 0, 0, 0, 0,  // top-down
                255, 255, 255, 0, 0, 0, 128, 128, 128, 0, 0, 0}},
      {32, 2, {255, 255, 255, 0, 0, 0, 0, 0, 128, 128, 128, 0,
               0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bits << " bits, height " << c.height);
    BITMAPINFO bi = Header(3, c.height, c.bits);
    std::vector<uint8_t> out(c.want.size(), 0xEE);
    EXPECT_EQ(GetDIBits(m.dc, m.bm, 0, 2, out.data(), &bi, DIB_RGB_COLORS), 2);
    EXPECT_EQ(out, c.want);
    EXPECT_EQ(bi.bmiHeader.biSizeImage, c.want.size());
  }
  // A part of the scan lines: line 1 of a bottom-up DIB is the top row.
  BITMAPINFO bi = Header(3, 2, 32);
  std::vector<uint32_t> line(3, 0xEEEEEEEE);
  EXPECT_EQ(GetDIBits(m.dc, m.bm, 1, 5, line.data(), &bi, DIB_RGB_COLORS), 1);
  EXPECT_EQ(line[0], 0x00FF0000u);
  EXPECT_EQ(line[2], 0x000000FFu);

  // With no buffer and no bit count the header is filled in.
  BITMAPINFO query{};
  query.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  EXPECT_EQ(GetDIBits(m.dc, m.bm, 0, 0, nullptr, &query, DIB_RGB_COLORS), 2);
  EXPECT_EQ(query.bmiHeader.biWidth, 3);
  EXPECT_EQ(query.bmiHeader.biHeight, 2);
  EXPECT_EQ(query.bmiHeader.biBitCount, 32);
  EXPECT_EQ(query.bmiHeader.biSizeImage, 24u);

  // Depths other than 24 and 32 bits are refused rather than half-written.
  for (int bits : {1, 8, 16}) {
    BITMAPINFO other = Header(3, 2, bits);
    std::vector<uint8_t> out(64, 0xEE);
    EXPECT_EQ(GetDIBits(m.dc, m.bm, 0, 2, out.data(), &other, DIB_RGB_COLORS), 0) << bits;
    EXPECT_EQ(out[0], 0xEE);
  }
  EXPECT_EQ(GetDIBits(nullptr, m.bm, 0, 2, line.data(), &bi, DIB_RGB_COLORS), 0);
  EXPECT_EQ(GetDIBits(m.dc, nullptr, 0, 2, line.data(), &bi, DIB_RGB_COLORS), 0);
}

// The screenshot's road: the desktop DC copied into a compatible bitmap, read
// as a bottom-up 32-bit DIB of the screen size.
TEST(GdiBitmap, DesktopCaptureRoad) {
  platform::SetVirtualScreenSize(6, 4);
  TargetDc desktop(6, 4, POINT{0, 0}, RECT{0, 0, 6, 4}, RGB(10, 20, 30));
  SetPixel(desktop.dc, 5, 0, RGB(200, 100, 50));
  int w = GetDeviceCaps(desktop.dc, HORZRES), h = GetDeviceCaps(desktop.dc, VERTRES);
  ASSERT_EQ(GetDeviceCaps(desktop.dc, BITSPIXEL), 32);
  HDC mem = CreateCompatibleDC(desktop.dc);
  HBITMAP bm = CreateCompatibleBitmap(desktop.dc, w, h);
  HGDIOBJ old = SelectObject(mem, bm);
  BitBlt(mem, 0, 0, w, h, desktop.dc, 0, 0, SRCCOPY);
  BITMAP info{};
  GetObjectA(bm, sizeof info, &info);
  BITMAPINFO bi = Header(info.bmWidth, info.bmHeight, info.bmBitsPixel);
  std::vector<uint8_t> bits(static_cast<size_t>(w * h * 4));
  EXPECT_EQ(GetDIBits(mem, bm, 0, static_cast<UINT>(h), bits.data(), &bi, DIB_RGB_COLORS), h);
  SelectObject(mem, old);
  DeleteObject(bm);
  DeleteDC(mem);
  const uint8_t* topRight = &bits[static_cast<size_t>((h - 1) * w * 4 + 5 * 4)];
  EXPECT_EQ(topRight[0], 50);
  EXPECT_EQ(topRight[1], 100);
  EXPECT_EQ(topRight[2], 200);
  EXPECT_EQ(bits[0], 30);
  platform::SetVirtualScreenSize(1024, 768);
}

}  // namespace
