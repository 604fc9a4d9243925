// BMP and ICO files through LoadImage: every pixel format the reader takes,
// the refusals, and files whose lengths and offsets lie.
#include <gtest/gtest.h>
#include <png.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/gdi/testing.h"
#include "tests/platform/gdi/gdi_test_util.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Appends the low 16 bits of v, low byte first, as BMP and ICO files store their numbers whatever
// the host's byte order. Higher bits are dropped, so 0x12345 is written as 45 23.
void Put16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
// Goes through Put16 with the low half first, which keeps the whole value little-endian: 40
// becomes 28 00 00 00.
void Put32(Bytes& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

// Rows of pixel values (palette indexes up to 8 bits, raw words above), top row first.
using Rows = std::vector<std::vector<uint32_t>>;

// The pixel bits of a DIB, rows in file order, each padded to 32 bits.
Bytes PackRows(const Rows& rows, int bpp, bool bottomUp) {
  Bytes out;
  // Rounds the row's bits up to whole 32-bit words. Three pixels of 24 bits are 72 bits: (72 + 31)
  // / 32 = 3 words, 12 bytes. Three 1-bit pixels still take 4 bytes. The width comes from the
  // first row, so there must be at least one row and the others may not be longer.
  size_t stride = ((rows[0].size() * bpp + 31) / 32) * 4;
  for (size_t k = 0; k < rows.size(); ++k) {
    const auto& row = rows[bottomUp ? rows.size() - 1 - k : k];
    Bytes r(stride, 0);
    for (size_t x = 0; x < row.size(); ++x) {
      uint32_t v = row[x];
      if (bpp < 8) {
        size_t bit = x * bpp;
        // The leftmost pixel takes the highest bits of its byte. At 4 bits, x = 0 is shifted by 4
        // and x = 1 by 0, so indexes 1 and 2 pack to 0x12. A value wider than bpp would spill into
        // the pixel on its left.
        r[bit / 8] |= static_cast<uint8_t>(v << (8 - bpp - bit % 8));
      } else {
        // Low byte first: a 24-bit 0xRRGGBB value lands as blue, green, red, the order a BMP
        // keeps.
        for (int i = 0; i < bpp / 8; ++i) r[x * (bpp / 8) + i] = static_cast<uint8_t>(v >> (8 * i));
      }
    }
    out.insert(out.end(), r.begin(), r.end());
  }
  return out;
}

// How Bmp() is to lay out a file. Each argument has a default and the constructor is not explicit,
// so a table entry can be as short as {16} or {32, true}.
struct BmpLayout {
  BmpLayout(int b = 24, bool td = false, std::vector<uint32_t> pal = {}, uint32_t comp = BI_RGB,
          std::vector<uint32_t> m = {}, bool c = false)
      : bpp(b), topDown(td), palette(std::move(pal)), compression(comp), masks(std::move(m)), core(c) {}
  int bpp;
  bool topDown;
  std::vector<uint32_t> palette;  // 0x00RRGGBB
  uint32_t compression;
  std::vector<uint32_t> masks;  // bit fields after the header
  bool core;                    // the 12-byte header
};

// Builds a whole BMP file in memory: 14 bytes of file header, the info header, bit masks, palette,
// pixels. With the 40-byte header the fields sit at fixed places, which BadBitmapsAreRefused
// patches by number: pixel offset at 10, header size at 14, width at 18, height at 22, depth at
// 28, colour count at 46.
Bytes Bmp(const Rows& rows, const BmpLayout& s) {
  Bytes info;
  int w = static_cast<int>(rows[0].size()), h = static_cast<int>(rows.size());
  // The core header has 16-bit sizes and no fields for compression, masks or a colour count. It
  // cannot express a top-down picture either, so topDown must stay false with it.
  if (s.core) {
    Put32(info, 12);
    Put16(info, w);
    Put16(info, h);
    Put16(info, 1);
    Put16(info, s.bpp);
  } else {
    Put32(info, 40);
    Put32(info, w);
    // A negative height marks the rows as running from the top down; it must agree with the row
    // order handed to PackRows below.
    Put32(info, static_cast<uint32_t>(s.topDown ? -h : h));
    Put16(info, 1);
    Put16(info, s.bpp);
    Put32(info, s.compression);
    for (int i = 0; i < 3; ++i) Put32(info, 0);
    Put32(info, static_cast<uint32_t>(s.palette.size()));
    Put32(info, 0);
    // The masks lie between the 40-byte header and the palette. As part of info they are counted
    // in the pixel offset written below.
    for (uint32_t m : s.masks) Put32(info, m);
  }
  for (uint32_t c : s.palette) {
    info.push_back(static_cast<uint8_t>(c));
    info.push_back(static_cast<uint8_t>(c >> 8));
    info.push_back(static_cast<uint8_t>(c >> 16));
    // Palette entries are blue, green, red; the 40-byte header's entries have a fourth, unused
    // byte, the core header's have not.
    if (!s.core) info.push_back(0);
  }
  Bytes px = PackRows(rows, s.bpp, !s.topDown);
  Bytes f = {'B', 'M'};
  // For kPicture at 24 bits this is 14 + 40 + 2 rows of 12 = 78 bytes, with the pixels at 54.
  Put32(f, static_cast<uint32_t>(14 + info.size() + px.size()));
  Put32(f, 0);
  Put32(f, static_cast<uint32_t>(14 + info.size()));
  f.insert(f.end(), info.begin(), info.end());
  f.insert(f.end(), px.begin(), px.end());
  return f;
}

// Gives each test a fresh directory of its own, removed with its contents afterwards, so files of
// the same name in different tests never meet.
class ImageFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/mj_imgfile_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Rewrites an existing file in place, so it keeps its inode; the tests of kept pictures depend
  // on that. A file that cannot be opened is not reported here: the path comes back all the same
  // and the load that follows shows it.
  std::string Write(const std::string& name, const Bytes& b) {
    std::string path = dir_ + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f) {
      // An empty buffer still leaves an empty file behind, which the "empty" case needs.
      if (!b.empty()) std::fwrite(b.data(), 1, b.size(), f);
      std::fclose(f);
    }
    return path;
  }

  // The pixels of a loaded bitmap, top row first, as 0x00RRGGBB.
  static Rows Pixels(HBITMAP bm) {
    BITMAP info{};
    if (GetObjectA(bm, sizeof info, &info) != sizeof info) return {};
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bm);
    Rows rows(static_cast<size_t>(info.bmHeight));
    for (int y = 0; y < info.bmHeight; ++y)
      for (int x = 0; x < info.bmWidth; ++x) {
        COLORREF c = GetPixel(dc, x, y);
        // A COLORREF has red in its lowest byte, so the channels are swapped round to match the
        // 0xRRGGBB constants of the tests.
        rows[y].push_back((GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c));
      }
    // The bitmap must leave the DC before the caller deletes it: GDI does not delete a bitmap that
    // is still selected.
    SelectObject(dc, old);
    DeleteDC(dc);
    return rows;
  }

  // Size 0 x 0 without LR_DEFAULTSIZE asks for the file's own size. The caller deletes the bitmap.
  HBITMAP LoadBmp(const std::string& path) {
    return static_cast<HBITMAP>(LoadImageA(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
  }

  std::string dir_;
};

// The two rows differ, so a picture loaded upside down shows. Three pixels of 24 bits are 9 bytes,
// so the row padding is tested too, and the 0x80 channels reveal how 16-bit formats round.
const Rows kPicture = {{0xFF0000, 0x00FF00, 0x0000FF}, {0xFFFFFF, 0x000000, 0x808000}};

TEST_F(ImageFiles, EveryPixelFormatGivesTheSamePicture) {
  const std::vector<uint32_t> pal = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x000000, 0x808000};
  const Rows indexes = {{0, 1, 2}, {3, 4, 5}};
  // Keeps the top five bits of each channel: 0x808000 has 16 in red and green, giving 0x4200.
  auto to555 = [](uint32_t c) {
    return (((c >> 19) & 31) << 10) | (((c >> 11) & 31) << 5) | ((c >> 3) & 31);
  };
  auto to565 = [](uint32_t c) {
    return (((c >> 19) & 31) << 11) | (((c >> 10) & 63) << 5) | ((c >> 3) & 31);
  };
  Rows p555, p565, p32;
  for (const auto& row : kPicture) {
    p555.emplace_back();
    p565.emplace_back();
    p32.emplace_back();
    for (uint32_t c : row) {
      p555.back().push_back(to555(c));
      p565.back().push_back(to565(c));
      p32.back().push_back(c | 0xAB000000);  // the fourth byte is ignored
    }
  }
  // 16-bit channels widen by repeating their bits: 0x80 arrives as 0x84.
  const Rows kPicture16 = {{0xFF0000, 0x00FF00, 0x0000FF}, {0xFFFFFF, 0x000000, 0x848400}};
  // Green has six bits here: 0x80 becomes 32, which widens to 32 << 2 | 32 >> 4 = 0x82, while
  // five-bit red widens to 0x84.
  const Rows kPicture565 = {{0xFF0000, 0x00FF00, 0x0000FF}, {0xFFFFFF, 0x000000, 0x848200}};
  struct Case {
    const char* name;
    Rows rows;
    BmpLayout layout;
    Rows want;
  } cases[] = {
      {"4-bit palette", indexes, {4, false, pal}, kPicture},
      {"8-bit palette, top-down", indexes, {8, true, pal}, kPicture},
      {"core header, 8-bit palette", indexes, {8, false, pal, BI_RGB, {}, true}, kPicture},
      {"16-bit 5-5-5", p555, {16}, kPicture16},
      {"16-bit 5-6-5 bit fields", p565, {16, false, {}, BI_BITFIELDS, {0xF800, 0x07E0, 0x001F}}, kPicture565},
      {"24-bit", kPicture, {24}, kPicture},
      {"32-bit, top-down", p32, {32, true}, kPicture},
      {"32-bit bit fields", p32, {32, false, {}, BI_BITFIELDS, {0xFF0000, 0xFF00, 0xFF}}, kPicture},
  };
  // Each round rewrites the same path, so the loader must also notice that the file has changed
  // since the last one.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HBITMAP bm = LoadBmp(Write("p.bmp", Bmp(c.rows, c.layout)));
    ASSERT_NE(bm, nullptr);
    BITMAP info{};
    GetObjectA(bm, sizeof info, &info);
    EXPECT_EQ(info.bmBitsPixel, 32);
    EXPECT_EQ(Pixels(bm), c.want);
    DeleteObject(bm);
  }
  // 1 bit: two colours.
  HBITMAP mono = LoadBmp(Write("m.bmp", Bmp({{1, 0, 1}}, {1, false, {0x112233, 0x445566}})));
  ASSERT_NE(mono, nullptr);
  // The pixels 1, 0, 1 pack to 0xA0, highest bit leftmost; a set bit picks the second palette
  // entry.
  EXPECT_EQ(Pixels(mono), (Rows{{0x445566, 0x112233, 0x445566}}));
  DeleteObject(mono);
}

TEST_F(ImageFiles, SizeAskedScalesAndPathsAreMapped) {
  // The name on disk has mixed case, so neither the spelling asked for below nor its lower-case
  // form matches it exactly.
  Write("Face.bmp", Bmp(kPicture, {24}));
  // A Windows-style name reaches the file through the path mapper.
  std::string winPath = dir_ + "\\FACE.BMP";
  HBITMAP bm = static_cast<HBITMAP>(LoadImageA(nullptr, winPath.c_str(), IMAGE_BITMAP, 6, 4, LR_LOADFROMFILE));
  ASSERT_NE(bm, nullptr);
  Rows px = Pixels(bm);
  ASSERT_EQ(px.size(), 4u);
  // Each source pixel is doubled both ways with its exact colour, so nothing is blended. The last
  // pixel, column 5 of row 3, comes from column 2 of row 1.
  EXPECT_EQ(px[0], (std::vector<uint32_t>{0xFF0000, 0xFF0000, 0x00FF00, 0x00FF00, 0x0000FF, 0x0000FF}));
  EXPECT_EQ(px[3][5], 0x808000u);
  DeleteObject(bm);
}

TEST_F(ImageFiles, BadBitmapsAreRefused) {
  Bytes good = Bmp(kPicture, {24});
  // Only the compression field says RLE; the pixel bytes are plain 8-bit rows.
  Bytes rle = Bmp({{0, 1, 2}}, {8, false, {0, 0xFFFFFF, 0xFF}, BI_RLE8});
  // Four bytes are the last row's three of padding and one of real pixel data.
  Bytes truncated(good.begin(), good.end() - 4);
  Bytes hugeWidth = good;
  // Width 0x7FFFFFFF, the largest positive 32-bit value: multiplied by 24 bits it no longer fits
  // in 32 bits.
  hugeWidth[18] = 0xFF, hugeWidth[19] = 0xFF, hugeWidth[20] = 0xFF, hugeWidth[21] = 0x7F;
  Bytes bigButShort = good;  // 8000 x 8000 claimed by a few bytes
  bigButShort[18] = 0x40, bigButShort[19] = 0x1F, bigButShort[22] = 0x40, bigButShort[23] = 0x1F;
  Bytes zeroHeight = good;
  std::memset(&zeroHeight[22], 0, 4);
  Bytes offsetPastEnd = good;
  // The pixels are claimed to start at 0xFFF0, in a file of 78 bytes.
  offsetPastEnd[10] = 0xF0, offsetPastEnd[11] = 0xFF;
  Bytes headerPastEnd = good;
  headerPastEnd[14] = 0xFF, headerPastEnd[15] = 0xFF;
  Bytes bigPalette = Bmp({{0}}, {8, false, {0}});
  bigPalette[46] = 0x00, bigPalette[47] = 0x10;  // 4096 colours
  Bytes badDepth = good;
  badDepth[28] = 7;
  Bytes notBmp = good;
  notBmp[0] = 'X';
  struct Case {
    const char* name;
    Bytes bytes;
  } cases[] = {
      {"RLE", rle},          {"truncated pixels", truncated}, {"absurd width", hugeWidth},
      {"large picture, few pixels", bigButShort},
      {"zero height", zeroHeight}, {"pixel offset past the end", offsetPastEnd},
      {"header past the end", headerPastEnd}, {"palette over 256", bigPalette}, {"7 bits", badDepth},
      {"no signature", notBmp}, {"empty", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LoadBmp(Write("bad.bmp", c.bytes)), nullptr);
  }
  EXPECT_EQ(LoadBmp(dir_ + "/missing.bmp"), nullptr);
  // An index past a short palette is black, not a read past it.
  HBITMAP bm = LoadBmp(Write("short.bmp", Bmp({{0, 3}}, {8, false, {0xFF0000, 0x00FF00}})));
  ASSERT_NE(bm, nullptr);
  EXPECT_EQ(Pixels(bm), (Rows{{0xFF0000, 0}}));
  DeleteObject(bm);
}

// ---- ICO -----------------------------------------------------------------------

struct IcoImage {
  // Goes into the directory entry's one-byte width and height. It is independent of the size in
  // the image data, and 0 stands for 256.
  int size;
  Bytes data;
};

// Builds an ICO file: a 6-byte header, one 16-byte entry per image, then the image data in the
// same order. With one image the data begins at 22. BadIconsAreRefused patches the type at 2, the
// count at 4, and the first entry's length at 14 and offset at 18.
Bytes Ico(const std::vector<IcoImage>& images, int bpp) {
  Bytes f;
  Put16(f, 0);
  Put16(f, 1);
  Put16(f, static_cast<uint32_t>(images.size()));
  uint32_t offset = static_cast<uint32_t>(6 + 16 * images.size());
  for (const IcoImage& im : images) {
    f.push_back(static_cast<uint8_t>(im.size));
    f.push_back(static_cast<uint8_t>(im.size));
    f.push_back(0);
    f.push_back(0);
    Put16(f, 1);
    Put16(f, bpp);
    Put32(f, static_cast<uint32_t>(im.data.size()));
    Put32(f, offset);
    // Advanced only after the entry is written, so each entry points at its own data: with two
    // images the first lies at 6 + 32 = 38, the second right behind it.
    offset += static_cast<uint32_t>(im.data.size());
  }
  for (const IcoImage& im : images) f.insert(f.end(), im.data.begin(), im.data.end());
  return f;
}

// A DIB icon image: the header with the doubled height, colours, AND mask.
Bytes IcoDib(const Rows& colors, const Rows& mask, int bpp, const std::vector<uint32_t>& palette = {}) {
  Bytes b;
  int w = static_cast<int>(colors[0].size()), h = static_cast<int>(colors.size());
  Put32(b, 40);
  Put32(b, w);
  // The height covers colour rows and mask rows together. It is doubled even when the mask is left
  // out, so such an image claims rows it does not contain.
  Put32(b, 2 * h);
  Put16(b, 1);
  Put16(b, bpp);
  for (int i = 0; i < 4; ++i) Put32(b, 0);
  Put32(b, static_cast<uint32_t>(palette.size()));
  Put32(b, 0);
  for (uint32_t c : palette) Put32(b, c);
  Bytes px = PackRows(colors, bpp, true);
  b.insert(b.end(), px.begin(), px.end());
  if (!mask.empty()) {
    // In a file the mask's rows are padded to 32 bits like other DIB rows, not to the 16 bits
    // CreateBitmap takes: a 2 x 2 mask is 8 bytes.
    Bytes m = PackRows(mask, 1, true);
    b.insert(b.end(), m.begin(), m.end());
  }
  return b;
}

constexpr COLORREF kBg = RGB(0, 128, 0);

// Draws the icon over green, a colour the test icons do not use, so a dot means that the screen
// was left alone.
std::string Drawn(HICON icon, int w, int h) {
  gditest::MemDc m(w, h, kBg);
  if (!DrawIconEx(m.dc, 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL)) return "not drawn";
  return gditest::Art(m.dc, RECT{0, 0, w, h},
                      {{kBg, '.'}, {RGB(255, 0, 0), 'R'}, {RGB(0, 0, 255), 'B'}, {RGB(255, 255, 255), 'W'}});
}

HICON LoadIco(const std::string& path, int cx = 0, int cy = 0, UINT flags = 0) {
  return static_cast<HICON>(LoadImageA(nullptr, path.c_str(), IMAGE_ICON, cx, cy, flags | LR_LOADFROMFILE));
}

TEST_F(ImageFiles, IconsCarryTheirMasks) {
  // 4-bit palette with an AND mask: the corner pixels transparent.
  // A transparent pixel's colour is black: with any other it would invert the screen.
  Rows idx = {{0, 2}, {2, 1}};
  Rows mask = {{1, 0}, {0, 0}};
  HICON a = LoadIco(Write("a.ico", Ico({{2, IcoDib(idx, mask, 4, {0, 0xFF0000, 0x0000FF})}}, 4)));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(Drawn(a, 2, 2), ".B\nBR\n");
  DestroyIcon(a);

  // 32-bit with alpha: alpha decides, whatever the AND mask says.
  Rows argb = {{0xFFFF0000, 0x000000FF}, {0x80FFFFFF, 0x7F0000FF}};
  HICON b = LoadIco(Write("b.ico", Ico({{2, IcoDib(argb, {{0, 0}, {0, 0}}, 32)}}, 32)));
  ASSERT_NE(b, nullptr);
  // Alpha 0x80 draws and 0x7F does not, so the cut lies between them. The half-transparent white
  // comes out as full white, with no blending, and the all-zero mask would have made all four
  // pixels opaque.
  EXPECT_EQ(Drawn(b, 2, 2), "R.\nW.\n");
  DestroyIcon(b);

  // 32-bit without a mask is fine; 8-bit without one is not.
  HICON c = LoadIco(Write("c.ico", Ico({{2, IcoDib(argb, {}, 32)}}, 32)));
  ASSERT_NE(c, nullptr);
  DestroyIcon(c);
  EXPECT_EQ(LoadIco(Write("d.ico", Ico({{2, IcoDib(idx, {}, 8, {0, 0xFF0000, 0xFF})}}, 8))), nullptr);
}

TEST_F(ImageFiles, TheImageNearestTheSizeAskedIsTaken) {
  // One flat colour per image, so the colour drawn tells which image was picked, even after
  // scaling.
  Rows red16(16, std::vector<uint32_t>(16, 0xFFFF0000)), blue32(32, std::vector<uint32_t>(32, 0xFF0000FF));
  std::string path = Write("two.ico", Ico({{16, IcoDib(red16, {}, 32)}, {32, IcoDib(blue32, {}, 32)}}, 32));
  struct Case {
    int cx, cy;
    UINT flags;
    int wantSize;
    COLORREF wantColor;
  } cases[] = {
      {0, 0, 0, 32, RGB(0, 0, 255)},               // natural: the one nearest the icon size
      {16, 16, 0, 16, RGB(255, 0, 0)},
      {20, 20, 0, 20, RGB(255, 0, 0)},             // nearest 16, scaled to 20
      {0, 0, LR_DEFAULTSIZE, 32, RGB(0, 0, 255)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.cx << "x" << c.cy);
    HICON icon = LoadIco(path, c.cx, c.cy, c.flags);
    ASSERT_NE(icon, nullptr);
    ICONINFO ii{};
    ASSERT_TRUE(GetIconInfo(icon, &ii));
    // The hot spot of an icon is its middle, so twice that gives back the size, for the even sizes
    // used here.
    EXPECT_EQ(static_cast<int>(ii.xHotspot) * 2, c.wantSize);
    DeleteObject(ii.hbmColor);
    DeleteObject(ii.hbmMask);
    gditest::MemDc m(c.wantSize, c.wantSize, kBg);
    DrawIcon(m.dc, 0, 0, icon);
    // The far corner would still show the background if the icon came out smaller than asked.
    EXPECT_EQ(m.At(c.wantSize - 1, c.wantSize - 1), c.wantColor);
    DestroyIcon(icon);
  }
}

TEST_F(ImageFiles, PngImagesInsideIcons) {
  // 2 x 1: opaque red, transparent.
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  img.width = 2;
  img.height = 1;
  img.format = PNG_FORMAT_RGBA;
  const uint8_t rgba[8] = {255, 0, 0, 255, 0, 0, 255, 0};
  png_alloc_size_t size = 0;
  // With no buffer libpng only reports the size needed; the second call writes the data.
  ASSERT_TRUE(png_image_write_to_memory(&img, nullptr, &size, 0, rgba, 0, nullptr));
  Bytes png(size);
  ASSERT_TRUE(png_image_write_to_memory(&img, png.data(), &size, 0, rgba, 0, nullptr));
  HICON icon = LoadIco(Write("p.ico", Ico({{2, png}}, 32)));
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(Drawn(icon, 2, 1), "R.\n");
  DestroyIcon(icon);

  // The same few bytes claiming 100000 x 100000 (header checksum fixed up):
  // refused before tens of gigabytes are asked for.
  Bytes huge = png;
  // Width and height follow the 8-byte signature and the chunk's length and type, at 16 and 20,
  // highest byte first: 0x000186A0 is 100000.
  for (int at : {16, 20}) huge[at] = 0, huge[at + 1] = 0x01, huge[at + 2] = 0x86, huge[at + 3] = 0xA0;
  uint32_t crc = 0xFFFFFFFFu;
  // A PNG chunk's CRC-32 covers its type and data but not its length: 4 + 13 bytes, from 12 to 28.
  // Without the right checksum the file could be refused for that, and the size would go untested.
  for (int i = 12; i < 29; ++i) {
    crc ^= huge[i];
    // 0u - (crc & 1) is all ones when the low bit is set and zero otherwise, so the polynomial is
    // applied only for a set bit.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  crc = ~crc;
  for (int k = 0; k < 4; ++k) huge[29 + k] = static_cast<uint8_t>(crc >> (24 - 8 * k));
  EXPECT_EQ(LoadIco(Write("huge.ico", Ico({{0, huge}}, 32))), nullptr);
}

TEST_F(ImageFiles, BadIconsAreRefused) {
  Bytes good = Ico({{2, IcoDib({{1, 2}, {2, 1}}, {{0, 0}, {0, 0}}, 4, {0, 0xFF0000, 0xFF})}}, 4);
  // The unchanged file has to load, so that each refusal below can be put down to the bytes that
  // were altered.
  ASSERT_NE(LoadIco(Write("good.ico", good)), nullptr);
  Bytes noImages = good;
  noImages[4] = 0;
  Bytes manyEntries = good;
  manyEntries[4] = 0xFF;  // 255 directory entries in a short file
  Bytes offsetPastEnd = good;
  offsetPastEnd[18] = 0xFF, offsetPastEnd[19] = 0xFF;
  Bytes lengthPastEnd = good;
  lengthPastEnd[14] = 0xFF, lengthPastEnd[15] = 0xFF;
  Bytes cutMask(good.begin(), good.end() - 4);
  // The image data is 40 + 12 + 8 + 8 = 68 bytes; 64 leaves one of the mask's two rows.
  cutMask[14] -= 4;  // the entry's length agrees, the mask is short
  Bytes topDown = good;
  topDown[6 + 16 + 8] = 0xFC, topDown[6 + 16 + 9] = 0xFF, topDown[6 + 16 + 10] = 0xFF,
  topDown[6 + 16 + 11] = 0xFF;  // height -4
  Bytes cursorFile = good;
  // Type 2 in the file header means cursors, 1 means icons.
  cursorFile[2] = 2;
  struct Case {
    const char* name;
    // A reference, so the buffers above must outlive the table.
    const Bytes& bytes;
  } cases[] = {{"no images", noImages},         {"entries past the end", manyEntries},
               {"offset past the end", offsetPastEnd}, {"length past the end", lengthPastEnd},
               {"short mask", cutMask},          {"top-down image", topDown},
               {"a cursor file", cursorFile}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LoadIco(Write("bad.ico", c.bytes)), nullptr);
  }
  // A BMP asked for as an icon, and an icon asked for as a bitmap.
  EXPECT_EQ(LoadIco(Write("x.bmp", Bmp(kPicture, {24}))), nullptr);
  EXPECT_EQ(LoadBmp(Write("y.ico", good)), nullptr);
  EXPECT_EQ(LoadIco(dir_ + "/missing.ico"), nullptr);
}

}  // namespace

namespace {

// Every file counts as settled while it lives, so the kept picture is used at
// once; the changes below are those a stat always sees (size, inode, absence).
class KeptPictures : public ImageFiles {
 protected:
  void SetUp() override {
    ImageFiles::SetUp();
    platform::testing::SetPictureFileSettleTime(-std::chrono::hours(1));
  }
  void TearDown() override {
    // The settle time outlives the fixture, so it is set back to a positive value;
    // AFileJustWrittenIsReadAgainEachTime needs a fresh file to count as unsettled.
    platform::testing::SetPictureFileSettleTime(std::chrono::milliseconds(100));
    ImageFiles::TearDown();
  }
  // The pixels of one load, and whether the file was read for it.
  std::pair<Rows, bool> Load(const std::string& path) {
    // The counter is compared before and after the load, so pictures read earlier do not matter.
    size_t reads = platform::testing::PictureFileReads();
    HBITMAP bm = LoadBmp(path);
    Rows px = bm ? Pixels(bm) : Rows{};
    if (bm) DeleteObject(bm);
    return {px, platform::testing::PictureFileReads() != reads};
  }
};

// Same dimensions as kPicture, hence a file of the same 78 bytes; kBigger and kSmaller give files
// of 90 and 58.
const Rows kOther = {{0x123456, 0x654321, 0xABCDEF}, {0x000001, 0x010000, 0x0F0F0F}};
const Rows kBigger = {{0x111111, 0x222222, 0x333333}, {0x444444, 0x555555, 0x666666}, {0x777777, 0x888888, 0x999999}};
const Rows kSmaller = {{0x00FF00}};

}  // namespace

TEST_F(KeptPictures, AnUnchangedFileIsDecodedOnceAndEveryChangeIsSeen) {
  const std::string path = Write("1.bmp", Bmp(kPicture, {24}));
  EXPECT_EQ(Load(path), std::make_pair(kPicture, true));
  EXPECT_EQ(Load(path), std::make_pair(kPicture, false));
  // Each load hands out a bitmap of its own.
  HBITMAP a = LoadBmp(path), b = LoadBmp(path);
  // Both bitmaps are alive at once, and deleting one must leave the other's pixels whole.
  ASSERT_TRUE(a && b && a != b);
  DeleteObject(a);
  EXPECT_EQ(Pixels(b), kPicture);
  DeleteObject(b);
  // The mapped spelling of the same file finds the same picture.
  EXPECT_EQ(Load(dir_ + "\\1.BMP"), std::make_pair(kPicture, false));

  // The steps run in order, each on what the one before left at the path.
  struct Step {
    const char* change;
    std::function<void()> apply;
    Rows shown;  // empty: the load fails
  };
  const Step steps[] = {
      {"rewritten in place at another size", [&] { Write("1.bmp", Bmp(kBigger, {24})); }, kBigger},
      {"replaced by a rename of a file of the same size",
       [&] {
         Write("new.bmp", Bmp(kOther, {24}));
         // Moves a different file, with its own inode, onto the path, where Write would have
         // reused the old one. A failed ASSERT leaves only this lambda, not the test.
         ASSERT_EQ(std::rename((dir_ + "/new.bmp").c_str(), path.c_str()), 0);
       },
       kOther},
      {"deleted", [&] { std::filesystem::remove(path); }, {}},
      {"created again", [&] { Write("1.bmp", Bmp(kSmaller, {24})); }, kSmaller},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.change);
    s.apply();
    auto [px, read] = Load(path);
    EXPECT_EQ(px, s.shown);
    // After a change the first load reads the file and the later ones use the kept picture. For
    // the deleted file only the failure is checked, twice, not whether a read was counted.
    EXPECT_EQ(Load(path).first, s.shown);
    if (!s.shown.empty()) {
      EXPECT_TRUE(read);
      EXPECT_FALSE(Load(path).second);
    }
  }
}

TEST_F(ImageFiles, AFileJustWrittenIsReadAgainEachTime) {
  // A rewrite of the same size within the clock's tick may leave the file's
  // times alike: such a file is not kept until its change is old.
  const std::string path = Write("1.bmp", Bmp(kPicture, {24}));
  HBITMAP bm = LoadBmp(path);
  ASSERT_NE(bm, nullptr);
  EXPECT_EQ(Pixels(bm), kPicture);
  DeleteObject(bm);
  // Same path, same inode and same length as before, so only the file's times could give the
  // change away.
  Write("1.bmp", Bmp(kOther, {24}));
  bm = LoadBmp(path);
  ASSERT_NE(bm, nullptr);
  EXPECT_EQ(Pixels(bm), kOther);
  DeleteObject(bm);
}
