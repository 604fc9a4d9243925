/*
 * Checks what CPicture makes of JPEG 2000 data, and holds the image fuzz seeds to what the fixture
 * builders produce. A decoding test describes an image as a J2k, whose value function gives the
 * sample of component c at x, y, has tfx::EncodeJ2k turn it into bytes, decodes them and compares
 * the pixels with that same function. ColorAt and IndexAt turn top-down coordinates into the
 * picture's bottom-up rows. Settings such as SetFrame and SetEscape go in before Decode, which
 * acts on them. The last test decodes nothing: it collects built files by name and hands them to
 * CheckSeeds.
 */
#include <gtest/gtest.h>
#include <openjpeg.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "image/picture.h"
#include "tests/image/tiff_jp2_fixtures.h"
#include "tests/common/fuzz_seeds.h"
#include <tiffio.h>

namespace {

using tfx::Bytes;
using tfx::J2k;

bool DecodeInto(CPicture& pic, const Bytes& file, DWORD type) {
  return pic.Decode(file.empty() ? nullptr : file.data(), static_cast<DWORD>(file.size()), type);
}

// Rows of the picture count from the bottom, so y is mirrored: in a picture 13 high, y = 0 reads
// row 12.
RGBQUAD ColorAt(const CPicture& pic, uint32_t x, uint32_t y) {
  return pic.GetPixelColor(static_cast<long>(x), static_cast<long>(pic.GetHeight() - 1 - y), true);
}
BYTE IndexAt(const CPicture& pic, uint32_t x, uint32_t y) {
  return pic.GetPixelIndex(static_cast<long>(x), static_cast<long>(pic.GetHeight() - 1 - y));
}

// Samples are taken modulo 2^prec so that they fit the depth: at prec 2, component 0 at (1, 1)
// gives 138 % 4 = 2. The lambda captures prec by value, as it is called after this function has
// returned.
J2k Grey(uint32_t w, uint32_t h, uint32_t prec, bool jp2, int comps = 1) {
  J2k j;
  j.width = w;
  j.height = h;
  j.jp2 = jp2;
  j.colorSpace = OPJ_CLRSPC_GRAY;
  j.comps.assign(static_cast<size_t>(comps), tfx::J2kComponent{1, 1, prec, false});
  j.value = [prec](int c, uint32_t x, uint32_t y) {
    return static_cast<int32_t>((x * 37 + y * 101 + static_cast<uint32_t>(c) * 59) % (1u << prec));
  };
  return j;
}

TEST(Jpeg2000, RgbFileKeepsItsTopRowOnTop) {
  J2k j;
  j.width = 21;
  j.height = 13;
  j.comps.assign(3, tfx::J2kComponent{});
  j.value = [](int c, uint32_t x, uint32_t y) { return static_cast<int32_t>((x * 11 + y * 19 + c * 80) & 0xFF); };
  const Bytes file = tfx::EncodeJ2k(j);
  CPicture pic;
  ASSERT_TRUE(DecodeInto(pic, file, CPICTURE_FORMAT_JP2)) << pic.GetLastError();
  EXPECT_EQ(pic.GetType(), CPICTURE_FORMAT_JP2);
  ASSERT_EQ(pic.GetBpp(), 24);
  ASSERT_EQ(pic.GetWidth(), 21u);
  ASSERT_EQ(pic.GetHeight(), 13u);
  // Mismatches are counted, so a wholly wrong picture gives one failure instead of up to 273.
  int wrong = 0;
  for (uint32_t y = 0; y < 13; y++)
    for (uint32_t x = 0; x < 21; x++) {
      const RGBQUAD c = ColorAt(pic, x, y);
      wrong += c.rgbRed != j.value(0, x, y) || c.rgbGreen != j.value(1, x, y) || c.rgbBlue != j.value(2, x, y);
    }
  EXPECT_EQ(wrong, 0);
}

TEST(Jpeg2000, GreyComponents) {
  struct Case {
    const char* name;
    J2k j;
    DWORD type;
    DWORD wantType;
    WORD bpp;
    int shiftOrScale;  // > 0: value >> n; < 0: value × 255 / (2^-n − 1) through the palette
  } cases[] = {
      {"code stream as type 12", Grey(17, 9, 8, false), CPICTURE_FORMAT_JPC, CPICTURE_FORMAT_JPC, 8, 0},
      {"code stream found by trying", Grey(17, 9, 8, false), CPICTURE_FORMAT_UNKNOWN, CPICTURE_FORMAT_UNKNOWN, 8, 0},
      {"file as type 12", Grey(5, 4, 8, true), CPICTURE_FORMAT_JPC, CPICTURE_FORMAT_JPC, 8, 0},
      {"12 bits", Grey(17, 9, 12, false), CPICTURE_FORMAT_JPC, CPICTURE_FORMAT_JPC, 8, 4},
      {"2 bits stretched over the palette", Grey(6, 5, 2, false), CPICTURE_FORMAT_JPC, CPICTURE_FORMAT_JPC, 4, -2},
      {"1 bit", Grey(9, 3, 1, false), CPICTURE_FORMAT_JPC, CPICTURE_FORMAT_JPC, 1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CPicture pic;
    ASSERT_TRUE(DecodeInto(pic, tfx::EncodeJ2k(c.j), c.type)) << pic.GetLastError();
    EXPECT_EQ(pic.GetType(), c.wantType);
    EXPECT_EQ(pic.GetNumFrames(), 1);
    ASSERT_EQ(pic.GetBpp(), c.bpp);
    for (uint32_t y = 0; y < c.j.height; y++)
      for (uint32_t x = 0; x < c.j.width; x++) {
        const uint32_t v = static_cast<uint32_t>(c.j.value(0, x, y));
        // Zero falls in this branch too and means that the index equals the sample. For 12 bits
        // the shift is 4: the sample at (16, 8) is 592 + 808 = 1400, and 1400 >> 4 = 87.
        if (c.shiftOrScale >= 0) {
          ASSERT_EQ(IndexAt(pic, x, y), v >> c.shiftOrScale) << x << "," << y;
        } else {
          // Shallow samples are compared as colours, because the palette does the stretching. At 2
          // bits the divisor is (1 << 2) - 1 = 3, so sample 2 must show as 2 * 255 / 3 = 170.
          ASSERT_EQ(ColorAt(pic, x, y).rgbRed, v * 255 / ((1u << -c.shiftOrScale) - 1)) << x << "," << y;
        }
      }
  }
}

TEST(Jpeg2000, ComponentsAreFrames) {
  J2k j = Grey(8, 6, 8, true, 2);
  const Bytes file = tfx::EncodeJ2k(j);
  CPicture second;
  // The frame number picks the component to decode and counts from 0. Component 1 at (3, 2) holds
  // (111 + 202 + 59) % 256 = 116, while component 0 holds 57 there, so a mix-up shows.
  second.SetFrame(1);
  ASSERT_TRUE(DecodeInto(second, file, CPICTURE_FORMAT_JP2));
  EXPECT_EQ(second.GetNumFrames(), 2);
  EXPECT_EQ(IndexAt(second, 3, 2), j.value(1, 3, 2));

  CPicture wrong;
  // Two components give frames 0 and 1, so 2 is the first number out of range.
  wrong.SetFrame(2);
  EXPECT_FALSE(DecodeInto(wrong, file, CPICTURE_FORMAT_JP2));
  EXPECT_STREQ(wrong.GetLastError(), "wrong frame!");

  CPicture all;
  // With all frames kept, both components must be reachable through GetFrame, whichever frame was
  // selected.
  all.SetRetrieveAllFrames(true);
  all.SetFrame(1);
  ASSERT_TRUE(DecodeInto(all, file, CPICTURE_FORMAT_JP2));
  ASSERT_EQ(all.GetNumFrames(), 2);
  for (long i = 0; i < 2; i++) {
    ASSERT_NE(all.GetFrame(i), nullptr);
    EXPECT_EQ(IndexAt(*all.GetFrame(i), 5, 4), j.value(static_cast<int>(i), 5, 4));
  }
}

TEST(Jpeg2000, SyccWithHalfChromaBecomesRgb) {
  J2k j;
  j.width = 8;
  j.height = 6;
  j.colorSpace = OPJ_CLRSPC_SYCC;
  j.comps = {{1, 1, 8, false}, {2, 2, 8, false}, {2, 2, 8, false}};
  // Red on the left half, grey on the right.
  j.value = [](int c, uint32_t x, uint32_t) {
    // The function gets coordinates of the component's own grid. Chroma has half the columns, so
    // its edge at x = 2 lies on the luma edge at x = 4.
    const bool red = c == 0 ? x < 4 : x < 2;
    // By the usual YCC equations, red is 76 + 1.402 * (255 - 128) = 254, while green and blue come
    // out near 0. Chroma of 128 is neutral, so the grey half must keep its luma exactly.
    static const int32_t redYcc[3] = {76, 85, 255}, greyYcc[3] = {128, 128, 128};
    return red ? redYcc[c] : greyYcc[c];
  };
  CPicture pic;
  ASSERT_TRUE(DecodeInto(pic, tfx::EncodeJ2k(j), CPICTURE_FORMAT_JP2)) << pic.GetLastError();
  ASSERT_EQ(pic.GetBpp(), 24);
  // Both points lie away from the colour edge at x = 4, so the way chroma is enlarged there has
  // little bearing on them.
  const RGBQUAD red = ColorAt(pic, 1, 3), grey = ColorAt(pic, 6, 3);
  EXPECT_NEAR(red.rgbRed, 254, 2);
  EXPECT_NEAR(red.rgbGreen, 0, 2);
  EXPECT_NEAR(red.rgbBlue, 0, 2);
  EXPECT_EQ(grey.rgbRed, 128);
  EXPECT_EQ(grey.rgbGreen, 128);
  EXPECT_EQ(grey.rgbBlue, 128);
}

TEST(Jpeg2000, DimensionsOnlyAndBadInput) {
  const Bytes file = tfx::EncodeJ2k(Grey(40, 30, 8, true));
  CPicture dims;
  // An escape value of -1 asks for the size alone: Decode returns true, yet the picture stays
  // invalid because it has no pixels. The last error is then a notice and not a sign of failure.
  dims.SetEscape(-1);
  ASSERT_TRUE(DecodeInto(dims, file, CPICTURE_FORMAT_JP2));
  EXPECT_FALSE(dims.IsValid());
  EXPECT_EQ(dims.GetWidth(), 40u);
  EXPECT_EQ(dims.GetHeight(), 30u);
  EXPECT_EQ(dims.GetType(), CPICTURE_FORMAT_JP2);
  EXPECT_STREQ(dims.GetLastError(), "output dimensions returned");

  Bytes cut(file.begin(), file.begin() + static_cast<long>(file.size() * 2 / 3));
  // Spare capacity is given back so that a read past the cut leaves the allocation, where a memory
  // checker can notice it.
  cut.shrink_to_fit();
  const Bytes stream = tfx::EncodeJ2k(Grey(40, 30, 8, false));
  Bytes header(stream.begin(), stream.begin() + 60);
  header.shrink_to_fit();
  struct Case {
    const char* name;
    Bytes file;
    const char* error;
  } cases[] = {
      {"not JPEG-2000", Bytes{0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50, 0x20, 0x21, 9, 9, 9, 9}, "error: unknowm format"},
      {"file cut short", cut, "error: cannot load image data"},
      {"code stream cut in its header", header, "error: cannot load image data"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    CPicture pic;
    // The bare code stream is also offered as JP2 here, and must fail with the same text as the
    // cut file.
    EXPECT_FALSE(DecodeInto(pic, c.file, CPICTURE_FORMAT_JP2));
    EXPECT_FALSE(pic.IsValid());
    EXPECT_STREQ(pic.GetLastError(), c.error);
  }
}

// The committed TIFF and JPEG-2000 fuzz seeds are what the builders make;
// MJ_WRITE_FUZZ_SEEDS=1 writes them anew.
TEST(ImageFuzzSeeds, TiffAndJpeg2000MatchTheBuilders) {
  // Keys are paths below the seed directory, one folder for each group of seeds.
  std::map<std::string, Bytes> seeds;
  tfx::TiffPage grey = tfx::Page(9, 5, 1, 8, PHOTOMETRIC_MINISBLACK);
  // Five rows at two to a strip make three strips, the last holding a single row.
  grey.rowsPerStrip = 2;
  tfx::TiffPage pal = tfx::Page(6, 4, 1, 4, PHOTOMETRIC_PALETTE);
  // A 4-bit palette has 16 entries in three channels, hence 48 values. The largest, 47 * 1300 =
  // 61100, still fits 16 bits.
  pal.map.assign(48, 0);
  for (size_t i = 0; i < 48; i++) pal.map[i] = static_cast<uint16_t>(i * 1300);
  tfx::TiffPage wide = tfx::Page(5, 3, 1, 16, PHOTOMETRIC_MINISBLACK);
  tfx::TiffPage lab = tfx::Page(4, 2, 3, 8, PHOTOMETRIC_CIELAB);
  // This orientation swaps rows and columns, so the stored 4 x 2 page is shown as 2 x 4.
  lab.orientation = ORIENTATION_RIGHTTOP;
  tfx::TiffPage tiles = tfx::Page(20, 17, 1, 8, PHOTOMETRIC_MINISWHITE);
  // An image of 20 x 17 needs two tiles each way, and those at the right and bottom edges are
  // partly filled.
  tiles.tileWidth = tiles.tileLength = 16;
  tfx::TiffPage rgba = tfx::Page(7, 5, 4, 8, PHOTOMETRIC_RGB);
  rgba.extraAlpha = 1;
  rgba.compression = COMPRESSION_LZW;
  seeds["image_tiff/pages.tif"] = tfx::WriteTiff({grey, pal, wide});
  seeds["image_tiff/lab_turned.tif"] = tfx::WriteTiff({lab});
  seeds["image_tiff/tiles.tif"] = tfx::WriteTiff({tiles});
  seeds["image_tiff/rgba_lzw.tif"] = tfx::WriteTiff({rgba});
  J2k rgb;
  rgb.width = 9;
  rgb.height = 7;
  rgb.comps.assign(3, tfx::J2kComponent{});
  rgb.value = [](int c, uint32_t x, uint32_t y) { return static_cast<int32_t>((x * 30 + y * 7 + c * 50) & 0xFF); };
  seeds["image_jp2/rgb.jp2"] = tfx::EncodeJ2k(rgb);
  seeds["image_jp2/grey12.j2k"] = tfx::EncodeJ2k(Grey(8, 6, 12, false));
  seeds["image_jp2/two.jp2"] = tfx::EncodeJ2k(Grey(6, 5, 8, true, 2));
  // The copy keeps the size and value function of rgb. As 9 x 7 is odd both ways, the last chroma
  // column and row each cover a single luma column or row.
  J2k ycc = rgb;
  ycc.colorSpace = OPJ_CLRSPC_SYCC;
  ycc.comps = {{1, 1, 8, false}, {2, 2, 8, false}, {2, 2, 8, false}};
  seeds["image_jp2/sycc.jp2"] = tfx::EncodeJ2k(ycc);
  // Adding to a std::map leaves references to its other elements valid, so one statement can read
  // one seed and insert another.
  seeds["image_any/pages.tif"] = seeds["image_tiff/pages.tif"];
  seeds["image_any/rgb.jp2"] = seeds["image_jp2/rgb.jp2"];
  seeds["image_any/grey12.j2k"] = seeds["image_jp2/grey12.j2k"];
  const std::filesystem::path root = IMAGE_FUZZ_SEED_DIR;
  test_seeds::CheckSeeds(root, seeds);
}

}  // namespace
