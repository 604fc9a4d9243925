/*
 * Decodes TIFF files whose pixels are known in advance and compares the resulting pictures with
 * them. The usual path is a TiffPage, written to bytes by WriteTiff, decoded by DecodeInto and
 * then read back beside the page through Sample and IndexAt or ColorAt. Pages store their rows
 * from the top and pictures count them from the bottom, so IndexAt and ColorAt turn y over.
 * Orientations are judged against libtiff's own reading of a file, and HandMade lays out
 * directories byte by byte for damaged input. Options such as SetFrame and SetEscape are set on
 * the picture before it decodes.
 */
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <tiffio.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "image/picture.h"
#include "image/picture_tif.h"
#include "tests/image/tiff_jp2_fixtures.h"

namespace {

using tfx::Bytes;
using tfx::TiffPage;

bool DecodeInto(CPicture& pic, const Bytes& file, DWORD type = CPICTURE_FORMAT_TIF) {
  // An empty vector may return any pointer from data(), so the empty case is pinned to a null
  // pointer with size 0.
  return pic.Decode(file.empty() ? nullptr : file.data(), static_cast<DWORD>(file.size()), type);
}

// Sample s of pixel (x, y), top-down, of a page with one sample of up to 16 bits.
uint32_t Sample(const TiffPage& p, uint32_t x, uint32_t y, uint32_t s = 0) {
  // Each row starts on a byte boundary, so the row offset comes from RowBytes and not from a
  // running bit count over the page.
  const uint8_t* row = &p.data[y * tfx::RowBytes(p)];
  const uint64_t i = uint64_t{x} * p.samples + s;
  // 16-bit samples lie in host order, read here as low byte first: bytes 0x34 0x12 give 0x1234.
  if (p.bits == 16) return row[2 * i] | (row[2 * i + 1] << 8);
  const uint64_t bit = i * p.bits;
  // Two bytes form a 16-bit window and the sample is shifted down to its low end. With 4 bits and
  // x = 1, bit is 4, the shift is 16 - 4 - 4 = 8 and the mask 15 leaves the low half of the first
  // byte. The second byte is read only when the sample crosses into it, so the last sample of the
  // page does not reach past the data.
  return ((row[bit / 8] << 8 | (bit % 8 + p.bits > 8 ? row[bit / 8 + 1] : 0)) >> (16 - bit % 8 - p.bits)) &
         ((1u << p.bits) - 1);
}

// Takes y from the top, as the page has it: in a picture 5 rows high, y = 0 reads picture row 4.
BYTE IndexAt(const CPicture& pic, uint32_t x, uint32_t y) {
  return pic.GetPixelIndex(static_cast<long>(x), static_cast<long>(pic.GetHeight() - 1 - y));
}
RGBQUAD ColorAt(const CPicture& pic, uint32_t x, uint32_t y) {
  return pic.GetPixelColor(static_cast<long>(x), static_cast<long>(pic.GetHeight() - 1 - y), true);
}

// Builds the layout TiffPage::map expects, three whole arrays one after another: with 16 entries,
// green entry 2 is at 1 * 16 + 2 = 18.
std::vector<uint16_t> Map(uint32_t entries, const std::function<uint16_t(int c, uint32_t i)>& f) {
  std::vector<uint16_t> m(3 * entries);
  for (int c = 0; c < 3; c++)
    for (uint32_t i = 0; i < entries; i++) m[c * entries + i] = f(c, i);
  return m;
}

// The raw sample must survive as the pixel index, and its meaning must sit in the palette.
// White-is-zero files therefore differ from black-is-zero ones in the expected palette, while the
// index check is the same for both.
TEST(Tiff, BilevelGreyAndPalettesThroughStrips) {
  auto grey = [](uint32_t v) { return RGBQUAD{static_cast<BYTE>(v), static_cast<BYTE>(v), static_cast<BYTE>(v), 0}; };
  TiffPage pal4 = tfx::Page(9, 5, 1, 4, PHOTOMETRIC_PALETTE);
  // The largest value is 15 * 10 + 2 = 152. Colour maps normally hold 16-bit values, so a map that
  // stays below 256 has to be recognised and used without scaling down.
  pal4.map = Map(16, [](int c, uint32_t i) { return static_cast<uint16_t>(i * 10 + c); });  // all below 256: 8-bit map
  TiffPage pal8 = tfx::Page(11, 4, 1, 8, PHOTOMETRIC_PALETTE);
  // Multiplying by 257 repeats a byte in both halves, 0xAB to 0xABAB, so the high byte of each map
  // value is the expected colour.
  pal8.map = Map(256, [](int c, uint32_t i) { return static_cast<uint16_t>(((i + 40 * c) & 0xFF) * 257); });
  struct Case {
    const char* name;
    TiffPage page;
    WORD bpp;
    // Can be smaller than the palette of the picture: the 2-bit case decodes to 8 bits per pixel,
    // but just its 4 entries are compared.
    uint32_t entries;  // palette entries the file defines
    // Expected colour of an entry. RGBQUAD lists blue first, so for the colour-mapped cases the
    // first value belongs to c = 2 of the map and the third to c = 0.
    std::function<RGBQUAD(uint32_t)> palette;
  } cases[] = {
      {"bilevel white is zero", tfx::Page(13, 5, 1, 1, PHOTOMETRIC_MINISWHITE), 1, 2,
       [&](uint32_t i) { return grey(i == 0 ? 255 : 0); }},
      {"bilevel black is zero", tfx::Page(13, 5, 1, 1, PHOTOMETRIC_MINISBLACK), 1, 2,
       [&](uint32_t i) { return grey(i == 1 ? 255 : 0); }},
      {"grey 2 bits", tfx::Page(7, 3, 1, 2, PHOTOMETRIC_MINISBLACK), 8, 4, [&](uint32_t i) { return grey(i * 85); }},
      {"grey 4 bits", tfx::Page(7, 3, 1, 4, PHOTOMETRIC_MINISBLACK), 4, 16, [&](uint32_t i) { return grey(i * 17); }},
      {"grey 8 bits", tfx::Page(10, 6, 1, 8, PHOTOMETRIC_MINISBLACK), 8, 256, [&](uint32_t i) { return grey(i); }},
      {"grey 8 bits white is zero", tfx::Page(10, 6, 1, 8, PHOTOMETRIC_MINISWHITE), 8, 256,
       [&](uint32_t i) { return grey(255 - i); }},
      {"palette 4 bits, 8-bit map", pal4, 4, 16,
       [](uint32_t i) { return RGBQUAD{static_cast<BYTE>(i * 10 + 2), static_cast<BYTE>(i * 10 + 1), static_cast<BYTE>(i * 10), 0}; }},
      {"palette 8 bits, 16-bit map", pal8, 8, 256,
       [](uint32_t i) { return RGBQUAD{static_cast<BYTE>(i + 80), static_cast<BYTE>(i + 40), static_cast<BYTE>(i), 0}; }},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Two rows per strip give each page more than one strip, and the pages with an odd height end
    // in a strip of a single row.
    c.page.rowsPerStrip = 2;
    CPicture pic;
    ASSERT_TRUE(DecodeInto(pic, tfx::WriteTiff({c.page}))) << pic.GetLastError();
    EXPECT_EQ(pic.GetType(), CPICTURE_FORMAT_TIF);
    ASSERT_EQ(pic.GetBpp(), c.bpp);
    ASSERT_EQ(pic.GetWidth(), c.page.width);
    for (uint32_t i = 0; i < c.entries; i++) {
      const RGBQUAD want = c.palette(i), got = pic.GetPaletteColor(static_cast<long>(i));
      // Three bytes cover blue, green and red; the reserved fourth byte is left out of the
      // comparison.
      ASSERT_EQ(memcmp(&want, &got, 3), 0) << "entry " << i;
    }
    for (uint32_t y = 0; y < c.page.height; y++)
      for (uint32_t x = 0; x < c.page.width; x++) ASSERT_EQ(IndexAt(pic, x, y), Sample(c.page, x, y)) << x << "," << y;
  }
}

// The reduction to 8 bits depends on the brightest sample, and the whole picture must share one
// shift. Here row 1 reaches 0xFABC, so the shift is 8 for the dim rows too: 0x0E00 becomes 0x0E,
// not the 0xE0 that row 0 would get by itself.
TEST(Tiff, SixteenBitGreyRowsEndWithOneShift) {
  TiffPage p = tfx::Page(8, 3, 1, 16, PHOTOMETRIC_MINISBLACK);
  auto put = [&](uint32_t x, uint32_t y, uint16_t v) {
    p.data[(y * 8 + x) * 2] = static_cast<uint8_t>(v);
    p.data[(y * 8 + x) * 2 + 1] = static_cast<uint8_t>(v >> 8);
  };
  for (uint32_t x = 0; x < 8; x++) {
    put(x, 0, static_cast<uint16_t>(0x0E00 + x * 0x21));  // high bytes up to 0x0F
    put(x, 1, static_cast<uint16_t>(x * 0x2000 + 0x1ABC));  // up to 0xFF
    put(x, 2, static_cast<uint16_t>(x * 3));                // high bytes 0
  }
  // With one row per strip the dim row 0 is a strip of its own ahead of the bright row 1, so a
  // shift settled strip by strip would show up as a wrong row 0.
  p.rowsPerStrip = 1;
  CPicture pic;
  ASSERT_TRUE(DecodeInto(pic, tfx::WriteTiff({p}))) << pic.GetLastError();
  ASSERT_EQ(pic.GetBpp(), 8);
  for (uint32_t y = 0; y < 3; y++)
    for (uint32_t x = 0; x < 8; x++) EXPECT_EQ(IndexAt(pic, x, y), Sample(p, x, y) >> 8) << x << "," << y;

  // A dim picture is stretched: its brightest high byte 0x0F gives a shift of 4.
  TiffPage dim = p;
  // 16 bytes are the 8 samples of row 0, which drops the bright row. The largest sample left is
  // 0x0EE7, and 0x0EE7 >> 4 = 0xEE still fits a byte.
  dim.data.resize(16);
  dim.height = 1;
  CPicture d;
  ASSERT_TRUE(DecodeInto(d, tfx::WriteTiff({dim})));
  for (uint32_t x = 0; x < 8; x++) EXPECT_EQ(IndexAt(d, x, 0), Sample(dim, x, 0) >> 4);
}

// A map of 65536 colours cannot be addressed by an 8-bit index, so the picture must come out at 24
// bits with each sample already looked up.
TEST(Tiff, SixteenBitBigPaletteGivesColours) {
  TiffPage p = tfx::Page(6, 3, 1, 16, PHOTOMETRIC_PALETTE);
  // Each colour follows a different formula, so swapped channels cannot pass. Blue wraps at 16
  // bits through the cast, which the expectation below repeats with & 0xFFFF.
  p.map = Map(65536, [](int c, uint32_t i) { return static_cast<uint16_t>(c == 0 ? i : c == 1 ? 65535 - i : i * 7); });
  CPicture pic;
  ASSERT_TRUE(DecodeInto(pic, tfx::WriteTiff({p}))) << pic.GetLastError();
  ASSERT_EQ(pic.GetBpp(), 24);
  for (uint32_t y = 0; y < 3; y++)
    for (uint32_t x = 0; x < 6; x++) {
      const uint32_t i = Sample(p, x, y);
      const RGBQUAD c = ColorAt(pic, x, y);
      // Scales 0..65535 to 0..255 and drops the fraction: i = 32768 gives 127.
      EXPECT_EQ(c.rgbRed, i * 255 / 65535);
      EXPECT_EQ(c.rgbGreen, (65535 - i) * 255 / 65535);
      EXPECT_EQ(c.rgbBlue, ((i * 7) & 0xFFFF) * 255 / 65535);
    }
}

// The sizes are chosen so that the last strip or tile is partly filled. A page of 40 x 35 in tiles
// of 16 has a third column with 8 pixels in use and a third row of tiles with 3 rows in use; 23
// rows in strips of 5 leave a last strip of 3.
TEST(Tiff, StripsAndTilesKeepEveryPixel) {
  struct Case {
    const char* name;
    TiffPage page;
    uint32_t tile;  // 0: strips of 5 rows
  } cases[] = {
      {"rgb strips", tfx::Page(37, 23, 3, 8, PHOTOMETRIC_RGB), 0},
      {"rgb strips, LZW", tfx::Page(37, 23, 3, 8, PHOTOMETRIC_RGB), 0},
      {"rgb bottom row first, through libtiff's RGBA reader", tfx::Page(21, 9, 3, 8, PHOTOMETRIC_RGB), 0},
      {"rgb tiles, width not a multiple", tfx::Page(40, 35, 3, 8, PHOTOMETRIC_RGB), 16},
      {"rgba strips", tfx::Page(9, 7, 4, 8, PHOTOMETRIC_RGB), 0},
      {"grey tiles, width not a multiple", tfx::Page(40, 35, 1, 8, PHOTOMETRIC_MINISBLACK), 16},
      {"grey with alpha", tfx::Page(9, 7, 2, 8, PHOTOMETRIC_MINISBLACK), 0},
      {"grey 16 bits in tiles: the high byte", tfx::Page(20, 17, 1, 16, PHOTOMETRIC_MINISBLACK), 16},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    TiffPage& p = c.page;
    if (c.tile != 0) p.tileWidth = p.tileLength = c.tile;
    else p.rowsPerStrip = 5;
    // Pages with 2 or 4 samples carry alpha as their last sample, which is where the alpha check
    // below reads it.
    if (p.samples == 4 || p.samples == 2) p.extraAlpha = 1;
    // The case name selects the compression, and further down the orientation as well. Rewording a
    // name can silently turn its case into a plain one.
    if (strstr(c.name, "LZW") != nullptr) p.compression = COMPRESSION_LZW;
    const bool bottomFirst = strstr(c.name, "bottom row first") != nullptr;
    if (bottomFirst) p.orientation = ORIENTATION_BOTLEFT;
    CPicture pic;
    ASSERT_TRUE(DecodeInto(pic, tfx::WriteTiff({p}))) << pic.GetLastError();
    ASSERT_EQ(pic.GetWidth(), p.width);
    ASSERT_EQ(pic.GetHeight(), p.height);
    EXPECT_EQ(pic.AlphaIsValid(), p.extraAlpha != 0);
    // Mismatches are added up, so a broken case reports one count and not a failure for each
    // pixel.
    int wrong = 0;
    for (uint32_t y = 0; y < p.height; y++)
      for (uint32_t x = 0; x < p.width; x++) {
        // With the bottom row first, file row 0 belongs at the bottom of the picture, so the row
        // asked for is mirrored: of 9 rows, file row 0 is looked up at y = 8 from the top.
        const RGBQUAD got = ColorAt(pic, x, bottomFirst ? p.height - 1 - y : y);
        if (p.samples >= 3) {
          wrong += got.rgbRed != Sample(p, x, y, 0) || got.rgbGreen != Sample(p, x, y, 1) ||
                   got.rgbBlue != Sample(p, x, y, 2);
        } else {
          // The high byte is the right expectation for pages with bright samples; a dim 16-bit
          // page would be stretched, as the test of shifts shows.
          wrong += IndexAt(pic, x, y) != (p.bits == 16 ? Sample(p, x, y) >> 8 : Sample(p, x, y));
        }
        if (p.extraAlpha != 0)
          wrong += pic.AlphaGet(static_cast<long>(x), static_cast<long>(p.height - 1 - y)) !=
                   Sample(p, x, y, p.samples - 1);
      }
    EXPECT_EQ(wrong, 0);
  }
}

// The three pages differ in size and in pattern seed, so both a wrong page and a wrong pixel
// source are noticed.
TEST(Tiff, PagesAreFrames) {
  std::vector<TiffPage> pages = {tfx::Page(5, 3, 1, 8, 1, 1), tfx::Page(7, 4, 1, 8, 1, 2), tfx::Page(6, 2, 1, 8, 1, 3)};
  const Bytes file = tfx::WriteTiff(pages);
  CPicture second;
  // Frames count from 0, so this asks for the 7 x 4 page. GetNumFrames still reports all three,
  // but without SetRetrieveAllFrames the other pages are not kept and GetFrame(0) is null.
  second.SetFrame(1);
  ASSERT_TRUE(DecodeInto(second, file));
  EXPECT_EQ(second.GetWidth(), 7u);
  EXPECT_EQ(second.GetNumFrames(), 3);
  EXPECT_EQ(second.GetFrame(0), nullptr);
  EXPECT_EQ(IndexAt(second, 3, 2), Sample(pages[1], 3, 2));

  CPicture missing;
  // One past the last page. The decode fails, yet the number of pages must be known afterwards so
  // that a caller can pick a frame that exists.
  missing.SetFrame(3);
  EXPECT_FALSE(DecodeInto(missing, file));
  EXPECT_STREQ(missing.GetLastError(), "Error: page not present in TIFF file");
  EXPECT_EQ(missing.GetNumFrames(), 3);

  // As the engine's loader asks: every page it reports is held.
  for (long asked : {2L, 0L}) {
    CPicture all;
    all.SetRetrieveAllFrames(true);
    // The page asked for becomes the picture itself, whatever its place, while GetFrame hands out
    // all three. Asking for the last and then the first page covers both ends of the loop over
    // pages.
    all.SetFrame(asked);
    ASSERT_TRUE(DecodeInto(all, file));
    ASSERT_EQ(all.GetNumFrames(), 3);
    EXPECT_EQ(all.GetWidth(), pages[static_cast<size_t>(asked)].width);
    for (long i = 0; i < 3; i++) {
      const CPicture* f = all.GetFrame(i);
      ASSERT_NE(f, nullptr) << i;
      CPicture copy;
      copy.Copy(*f);
      ASSERT_EQ(copy.GetWidth(), pages[static_cast<size_t>(i)].width);
      for (uint32_t y = 0; y < copy.GetHeight(); y++)
        for (uint32_t x = 0; x < copy.GetWidth(); x++)
          ASSERT_EQ(IndexAt(copy, x, y), Sample(pages[static_cast<size_t>(i)], x, y));
    }
  }
}

TEST(Tiff, CielabBecomesSrgb) {
  TiffPage p = tfx::Page(3, 1, 3, 8, PHOTOMETRIC_CIELAB);
  // Three pixels of L, a, b, where a and b are signed and 0 is neutral: darkest, lightest, and a
  // middle lightness pushed towards red by a = 100.
  p.data = {0, 0, 0, 255, 0, 0, 128, 100, 0};
  CPicture pic;
  ASSERT_TRUE(DecodeInto(pic, tfx::WriteTiff({p}))) << pic.GetLastError();
  ASSERT_EQ(pic.GetBpp(), 24);
  const RGBQUAD black = ColorAt(pic, 0, 0), white = ColorAt(pic, 1, 0), reddish = ColorAt(pic, 2, 0);
  // The conversion leaves the darkest grey at 8 and not at 0, and the test holds that exact value.
  // White and the reddish pixel are checked by range only.
  EXPECT_EQ(black.rgbRed, 8);
  EXPECT_EQ(black.rgbGreen, 8);
  EXPECT_EQ(black.rgbBlue, 8);
  EXPECT_GE(white.rgbGreen, 250);
  EXPECT_GT(reddish.rgbRed, reddish.rgbGreen + 60);
}

// libtiff's own oriented read of a one-page file with its origin at the top
// left: w x h pixels (0xAABBGGRR), top row first.
std::vector<uint32_t> LibtiffTopLeft(const Bytes& file, uint32_t* w, uint32_t* h) {
  const int fd = memfd_create("oracle.tif", MFD_CLOEXEC);
  // The write leaves the file position at the end, so it is set back to the start before libtiff
  // reads the header.
  if (fd < 0 || write(fd, file.data(), file.size()) != static_cast<ssize_t>(file.size()) || lseek(fd, 0, SEEK_SET) != 0)
    return {};
  TIFF* t = TIFFFdOpen(fd, "oracle", "r");  // closed with it
  if (t == nullptr) return {};
  TIFFGetField(t, TIFFTAG_IMAGEWIDTH, w);
  TIFFGetField(t, TIFFTAG_IMAGELENGTH, h);
  // One factor is widened first, so the pixel count is computed in 64 bits.
  std::vector<uint32_t> raster(uint64_t{*w} * *h);
  // The final 1 makes libtiff stop at the first error. A failed read empties the result, so
  // callers can tell it from a picture.
  if (!TIFFReadRGBAImageOriented(t, *w, *h, raster.data(), ORIENTATION_TOPLEFT, 1)) raster.clear();
  TIFFClose(t);
  return raster;
}

// A one-sample page of 1 or 8 bits whose pixel (x, y) holds f(x, y).
TiffPage PageOf(uint32_t w, uint32_t h, uint16_t bits, const std::function<uint32_t(uint32_t, uint32_t)>& f) {
  TiffPage p = tfx::Page(w, h, 1, bits, PHOTOMETRIC_MINISBLACK);
  // The pattern has to be cleared first, because the bilevel branch below sets bits and does not
  // clear them.
  std::fill(p.data.begin(), p.data.end(), 0);
  const uint64_t row = tfx::RowBytes(p);
  for (uint32_t y = 0; y < h; y++)
    for (uint32_t x = 0; x < w; x++) {
      // Bilevel pixels are packed from the high bit down: x = 10 is in byte 1 under the mask 0x80
      // >> 2 = 0x20.
      if (bits == 8) p.data[y * row + x] = static_cast<uint8_t>(f(x, y));
      else if (f(x, y)) p.data[y * row + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    }
  return p;
}

// The oracle is libtiff: it reads orientations 1-4 into the corner asked for,
// but it never turns a page. 5-8 are 1-4 with rows and columns swapped, so
// for them it reads the same samples stored transposed, with orientation o - 4.
TEST(Tiff, OrientationsShowAsLibtiffReadsThem) {
  // Neither page is square, so swapped sides are noticed. The grey values run from 5 to 145
  // without repeating, which identifies each pixel, and 13 bilevel columns leave the second byte
  // of a row partly used.
  struct Case {
    const char* name;
    uint32_t w, h;
    uint16_t bits;
    std::function<uint32_t(uint32_t, uint32_t)> value;
  } cases[] = {
      {"grey 8 bits", 5, 3, 8, [](uint32_t x, uint32_t y) { return (y * 5 + x) * 10 + 5; }},
      {"bilevel", 13, 5, 1, [](uint32_t x, uint32_t y) { return (x * 3 + y * y + x / 4) % 3 == 0 ? 1u : 0u; }},
  };
  for (const Case& c : cases) {
    for (uint16_t o = 1; o <= 8; o++) {
      SCOPED_TRACE(std::string(c.name) + ", orientation " + std::to_string(o));
      TiffPage page = PageOf(c.w, c.h, c.bits, c.value);
      page.orientation = o;
      // Swapping the sizes and the arguments of value stores the page transposed. Orientation 6 of
      // the 5 x 3 page is thus compared with orientation 2 of a 3 x 5 page, and both must show 3
      // wide and 5 high.
      TiffPage twin = o <= 4 ? page : PageOf(c.h, c.w, c.bits, [&](uint32_t x, uint32_t y) { return c.value(y, x); });
      twin.orientation = static_cast<uint16_t>(o <= 4 ? o : o - 4);
      uint32_t w = 0, h = 0;
      const std::vector<uint32_t> want = LibtiffTopLeft(tfx::WriteTiff({twin}), &w, &h);
      ASSERT_EQ(want.size(), uint64_t{w} * h);
      // If libtiff could not open the file, w and h are still 0 and the size check above passes as
      // 0 == 0, so emptiness is tested separately.
      ASSERT_FALSE(want.empty());
      CPicture pic;
      ASSERT_TRUE(DecodeInto(pic, tfx::WriteTiff({page}))) << pic.GetLastError();
      ASSERT_EQ(pic.GetWidth(), w);
      ASSERT_EQ(pic.GetHeight(), h);
      for (uint32_t y = 0; y < h; y++)
        for (uint32_t x = 0; x < w; x++) {
          const RGBQUAD got = ColorAt(pic, x, y);
          const uint32_t v = want[uint64_t{y} * w + x];
          // libtiff packs red in the low byte, so its macros take the pixel apart and both sides
          // are rebuilt as 0xRRGGBB. Alpha is not compared.
          ASSERT_EQ((uint32_t{got.rgbRed} << 16) | (got.rgbGreen << 8) | got.rgbBlue,
                    (TIFFGetR(v) << 16) | (TIFFGetG(v) << 8) | TIFFGetB(v))
              << x << "," << y;
        }
    }
  }
  // A larger page with a quarter turn, checked by its size alone: 30 x 20 must become 20 x 30.
  TiffPage big = tfx::Page(30, 20, 1, 8, PHOTOMETRIC_MINISBLACK);
  big.orientation = ORIENTATION_RIGHTTOP;
  CPicture pic;
  ASSERT_TRUE(DecodeInto(pic, tfx::WriteTiff({big})));
  EXPECT_EQ(pic.GetWidth(), 20u);
  EXPECT_EQ(pic.GetHeight(), 30u);
}

// Values per inch lose their fraction, 72.9 to 72, while values per centimetre are converted and
// rounded: 300 * 2.54 = 762, and 118.11 * 2.54 = 299.9994 is expected as 300. The two axes are
// judged separately.
TEST(Tiff, Resolution) {
  struct Case {
    uint16_t unit;
    float x, y;
    long wantX, wantY;
  } cases[] = {
      {RESUNIT_CENTIMETER, 300, 118.11f, 762, 300},
      {RESUNIT_INCH, 72.9f, 600, 72, 600},
      {RESUNIT_INCH, 0, 0.5f, 96, 96},                   // below 1: the default
      {RESUNIT_CENTIMETER, 3e9f, 4e9f, 2147483647, 2147483647},  // clamped, not undefined
  };
  for (const Case& c : cases) {
    TiffPage p = tfx::Page(2, 2, 1, 8, 1);
    p.resolutionUnit = c.unit;
    p.xResolution = c.x;
    p.yResolution = c.y;
    CPicture pic;
    ASSERT_TRUE(DecodeInto(pic, tfx::WriteTiff({p})));
    EXPECT_EQ(pic.GetXDPI(), c.wantX) << c.x;
    EXPECT_EQ(pic.GetYDPI(), c.wantY) << c.y;
  }
}

// A little-endian TIFF of one grey strip with the given directory values.
Bytes HandMade(uint32_t width, uint32_t height, uint32_t rowsPerStrip, uint16_t photometric = 1, uint16_t bits = 8,
               bool tiled = false, uint32_t tileWidth = 0) {
  // Byte order mark, the number 42, and the offset 8 of the directory, which follows directly.
  Bytes b = {'I', 'I', 42, 0, 8, 0, 0, 0};
  struct E {
    uint16_t tag, type;
    uint32_t value;
  };
  // Directory entries must be in ascending tag order, so the fields for strips or tiles are
  // appended after 262 and in rising order themselves.
  std::vector<E> e = {{256, 4, width}, {257, 4, height}, {258, 3, bits}, {259, 3, 1}, {262, 3, photometric}};
  if (!tiled) {
    e.push_back({273, 4, 200});
    e.push_back({277, 3, 1});
    e.push_back({278, 4, rowsPerStrip});
    e.push_back({279, 4, 16});
  } else {
    e.push_back({277, 3, 1});
    e.push_back({322, 4, tileWidth});
    e.push_back({323, 4, 16});
    e.push_back({324, 4, 200});
    e.push_back({325, 4, 16});
  }
  auto put16 = [&](uint32_t v) { b.push_back(v & 0xFF); b.push_back((v >> 8) & 0xFF); };
  auto put32 = [&](uint32_t v) { put16(v & 0xFFFF); put16(v >> 16); };
  put16(static_cast<uint32_t>(e.size()));
  for (const E& x : e) {
    put16(x.tag);
    put16(x.type);
    put32(1);
    // A two-byte value sits in the first half of the four-byte value field, so two zero bytes
    // follow to keep the entry at 12 bytes.
    if (x.type == 3) {
      put16(x.value);
      put16(0);
    } else {
      put32(x.value);
    }
  }
  // A next-directory offset of 0 ends the chain: the file has one page.
  put32(0);
  // Fills the gap up to offset 200 and the 16 pixel bytes after it with one value. The directory
  // must end before 200; with 10 entries it ends at 8 + 2 + 10 * 12 + 4 = 134.
  b.resize(216, 0x55);
  return b;
}

TEST(Tiff, BadFilesAreRefused) {
  Bytes cut = HandMade(4, 4, 4);
  // Leaves 5 of the 16 strip bytes, one whole row of 4 and a single byte of the next. The decode
  // is still expected to succeed.
  cut.resize(205);
  TiffPage lowDepthPairs = tfx::Page(4, 2, 2, 4, PHOTOMETRIC_MINISBLACK);
  struct Case {
    const char* name;
    Bytes file;
    bool ok;
    // Null means that the message is not checked, just the result.
    const char* error;
  } cases[] = {
      {"not a TIFF", Bytes{'I', 'I', 7, 0, 1, 2, 3}, false, "Error encountered while opening TIFF file"},
      {"empty", Bytes{}, false, "Error encountered while opening TIFF file"},
      {"huge", HandMade(100000, 100000, 1), false, "CPictureTIF can't create image"},
      {"two samples of 4 bits", tfx::WriteTiff({lowDepthPairs}), false, "Corrupted TIFF file!"},
      {"hand-made", HandMade(4, 4, 4), true, ""},
      {"strip cut short: the rows read so far", cut, true, nullptr},
      {"palette without colour map", HandMade(4, 4, 4, PHOTOMETRIC_PALETTE, 4), false, nullptr},
      {"zero rows per strip", HandMade(4, 4, 0), false, nullptr},
      {"tile width zero", HandMade(4, 4, 4, 1, 8, true, 0), false, nullptr},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without spare capacity, a read past the last byte leaves the allocation, where a memory
    // checker can catch it.
    c.file.shrink_to_fit();
    CPicture pic;
    EXPECT_EQ(DecodeInto(pic, c.file), c.ok) << pic.GetLastError();
    EXPECT_EQ(pic.IsValid(), c.ok);
    if (c.error != nullptr) {
      EXPECT_STREQ(pic.GetLastError(), c.error);
    }
  }
}

TEST(Tiff, DimensionsOnlyAndCancel) {
  const Bytes file = tfx::WriteTiff({tfx::Page(31, 17, 3, 8, PHOTOMETRIC_RGB)});
  CPicture dims;
  // An escape value of -1 asks for the measurements only. Decode returns true, but the picture
  // holds no pixels, so IsValid is false, and the last error carries a notice although nothing
  // failed.
  dims.SetEscape(-1);
  ASSERT_TRUE(DecodeInto(dims, file));
  EXPECT_FALSE(dims.IsValid());
  EXPECT_EQ(dims.GetWidth(), 31u);
  EXPECT_EQ(dims.GetHeight(), 17u);
  EXPECT_EQ(dims.GetType(), CPICTURE_FORMAT_TIF);
  EXPECT_STREQ(dims.GetLastError(), "output dimensions returned");

  CPicture cancelled;
  // A positive escape value set beforehand stops the decode, which then counts as failed.
  cancelled.SetEscape(1);
  EXPECT_FALSE(DecodeInto(cancelled, file));
  EXPECT_STREQ(cancelled.GetLastError(), "Cancelled");
}

TEST(Tiff, BitMovers) {
  // 3-bit samples across byte boundaries: 001 010 011 100 101 110 111 000.
  const BYTE packed[] = {0x29, 0xCB, 0xB8, 0, 0, 0, 0, 0};
  BYTE out[8];
  // The arguments end with the number of samples and the bits in each. Samples below 8 bits keep
  // their plain value and are not stretched: 7 stays 7.
  CPictureTIF::MoveBits(out, packed, 8, 3);
  EXPECT_EQ(std::vector<BYTE>(out, out + 8), (std::vector<BYTE>{1, 2, 3, 4, 5, 6, 7, 0}));
  // 12-bit samples keep their top 8 bits: 0xABC, 0x123.
  const BYTE twelve[] = {0xAB, 0xC1, 0x23, 0, 0, 0, 0};
  CPictureTIF::MoveBits(out, twelve, 2, 12);
  EXPECT_EQ(out[0], 0xAB);
  EXPECT_EQ(out[1], 0x12);

  // Big palettes: 12-bit samples as packed, 16-bit ones in host order.
  std::vector<RGBQUAD> pal(65536);
  // Each entry spells out its own index, low byte in blue and high byte in green, so the output
  // shows which entry was looked up: 0xABC gives 0xBC, 0x0A, 7.
  for (uint32_t i = 0; i < pal.size(); i++)
    pal[i] = RGBQUAD{static_cast<BYTE>(i), static_cast<BYTE>(i >> 8), 7, 0};
  BYTE bgr[6];
  CPictureTIF::MoveBitsPal(bgr, twelve, 2, 12, pal.data());
  EXPECT_EQ(std::vector<BYTE>(bgr, bgr + 6), (std::vector<BYTE>{0xBC, 0x0A, 7, 0x23, 0x01, 7}));
  const BYTE sixteen[] = {0x34, 0x12, 0xCD, 0xAB, 0, 0, 0, 0};
  CPictureTIF::MoveBitsPal(bgr, sixteen, 2, 16, pal.data());
  EXPECT_EQ(std::vector<BYTE>(bgr, bgr + 6), (std::vector<BYTE>{0x34, 0x12, 7, 0xCD, 0xAB, 7}));

  // The last tile column copies only the bytes inside the row.
  const BYTE tile[] = {1, 2, 3, 4, 5, 6, 7, 8};
  BYTE strip[6] = {};
  // Two rows of 3 bytes are taken from a tile 4 bytes wide. Bytes 4 and 8 lie outside the image
  // and are skipped, and the strip rows follow each other without a gap.
  CPictureTIF::TileToStrip(strip, tile, 2, 3, 0, 1);
  EXPECT_EQ(std::vector<BYTE>(strip, strip + 6), (std::vector<BYTE>{1, 2, 3, 5, 6, 7}));
}

}  // namespace
