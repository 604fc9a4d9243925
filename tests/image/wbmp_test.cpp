/*
 * Tests reading of WBMP files, from the variable-length integers of the header to the pixel rows.
 * Good files are built from known bits and decoded through CPicture, with ImageMagick as a second
 * opinion where it is installed. Broken ones go straight to CPictureWBMP::Decode, and both the
 * error text and the state left behind are checked.
 */
#include <gtest/gtest.h>

#include <vector>

#include "image/picture.h"
#include "image/picture_wbmp.h"
#include "tests/image/fixtures.h"

namespace {

using fx::Bytes;

// Each byte adds 7 bits, and its high bit says that another follows: 0x82 0x80 0x01 is 2 * 2^14 +
// 0 + 1 = 0x8001. When the input ends early the call fails but leaves the bits gathered so far, 1
// for a lone 0x81.
TEST(Wbmp, MultiByteIntegers) {
  struct Case {
    Bytes in;
    bool ok;
    DWORD value;
  } cases[] = {
      {{0x00}, true, 0},         {{0x7F}, true, 127},         {{0x81, 0x00}, true, 128},
      {{0x82, 0x80, 0x01}, true, 0x8001},                     {{0x81}, false, 1},
      {{}, false, 0},            {{0x84, 0x80, 0x80, 0x80, 0x00}, true, 1u << 30},
  };
  for (const Case& c : cases) {
    Bytes in = c.in;
    CPicMemFile f(in.empty() ? nullptr : in.data(), static_cast<DWORD>(in.size()));
    // Starts at a value no case expects, so an output that was not written is noticed; even empty
    // input must set it to 0.
    DWORD v = 99;
    EXPECT_EQ(CPictureWBMP::ReadMultiByteInt(&f, &v), c.ok);
    EXPECT_EQ(v, c.value);
  }
}

TEST(Wbmp, SizesMatchImageMagick) {
  // Widths around byte borders and a width that needs a two-byte integer.
  struct Case {
    int w, h;
  } cases[] = {{1, 1}, {7, 2}, {8, 3}, {10, 2}, {17, 5}, {130, 3}};
  const bool magick = !fx::MagickPath().empty();
  uint32_t seed = 5;
  for (const Case& c : cases) {
    std::vector<uint8_t> bits;
    for (int i = 0; i < c.w * c.h; i++) {
      // A fixed seed repeats the same pictures on each run. Bit 16 is used because the lowest bits
      // of such a generator follow short cycles.
      seed = seed * 1103515245u + 12345u;
      bits.push_back((seed >> 16) & 1);
    }
    Bytes file = fx::Wbmp(c.w, c.h, bits);
    CPicture pic(file.data(), static_cast<DWORD>(file.size()), CPICTURE_FORMAT_WBMP);
    ASSERT_TRUE(pic.IsValid()) << c.w << ": " << pic.GetLastError();
    EXPECT_EQ(pic.GetBpp(), 1);
    EXPECT_EQ(pic.GetType(), CPICTURE_FORMAT_WBMP);
    EXPECT_EQ(pic.GetPaletteColor(0).rgbRed, 0);
    EXPECT_EQ(pic.GetPaletteColor(1).rgbRed, 255);
    // Pixel (0, top) is bit 7 of the first row byte; 1 is white.
    for (int y = 0; y < c.h; y++)
      for (int x = 0; x < c.w; x++)
        ASSERT_EQ(pic.GetPixelIndex(x, c.h - 1 - y), bits[static_cast<size_t>(y) * c.w + x]) << x << "," << y;
    if (magick) {
      auto ref = fx::Magick(file, "wbmp", c.w, c.h);
      ASSERT_TRUE(ref.has_value()) << c.w;
      EXPECT_EQ(fx::Diff(fx::FromPicture(pic), *ref), "") << c.w;
    }
  }
  // Comes after the loop, so the checks that do not need ImageMagick have already run when the
  // test reports itself as skipped.
  if (!magick) GTEST_SKIP() << "ImageMagick's convert is not installed; decoded without comparison";
}

// The negative height has 32 one bits, which is -1 as a signed number. For 1 x 2^30, rows padded
// to 4 bytes make 2^32 bytes, a product that wraps to 0 in 32 bits, so the size must be refused
// before memory is filled.
TEST(Wbmp, Failures) {
  struct Case {
    const char* name;
    Bytes file;
    const char* error;
  } cases[] = {
      {"empty", {}, "Not a WBMP"},
      {"header only", {0, 0, 3, 3}, "Not a WBMP"},
      {"type 1", {1, 0, 3, 3, 0, 0, 0}, "Unsupported WBMP type"},
      {"width 0", {0, 0, 0, 3, 0, 0, 0}, "Corrupted WBMP"},
      {"negative height", {0, 0, 1, 0x8F, 0xFF, 0xFF, 0xFF, 0x7F, 0}, "Corrupted WBMP"},
      // Ten bytes for 1 × 2^30: the padded rows are 4 GiB.
      {"1 x 2^30", {0, 0, 1, 0x84, 0x80, 0x80, 0x80, 0x00, 0xFF, 0xFF}, "WBMP Create failed"},
  };
  for (const Case& c : cases) {
    Bytes file = c.file;
    CPicMemFile f(file.empty() ? nullptr : file.data(), static_cast<DWORD>(file.size()));
    CPictureWBMP w;
    EXPECT_FALSE(w.Decode(&f)) << c.name;
    EXPECT_STREQ(w.GetLastError(), c.error) << c.name;
    EXPECT_FALSE(w.IsValid()) << c.name;
  }
  // The width read is left on the image that failed.
  Bytes zero = {0, 0, 0, 3, 0, 0, 0};
  CPicMemFile f(zero.data(), static_cast<DWORD>(zero.size()));
  CPictureWBMP w;
  w.Decode(&f);
  // Both sizes are stored before the zero width is refused, so the height of 3 is there as well.
  EXPECT_EQ(w.GetWidth(), 0u);
  EXPECT_EQ(w.GetHeight(), 3u);
}

TEST(Wbmp, ShortRowsStayBlack) {
  Bytes file = fx::Wbmp(8, 3, std::vector<uint8_t>(24, 1));
  // The file holds its rows from the top, so the row that remains is picture row 2. Rows 1 and 0
  // read as index 0, and the picture still counts as valid.
  file.resize(file.size() - 2);  // the last two rows are missing
  CPicture pic(file.data(), static_cast<DWORD>(file.size()), CPICTURE_FORMAT_WBMP);
  ASSERT_TRUE(pic.IsValid());
  EXPECT_EQ(pic.GetPixelIndex(0, 2), 1);
  EXPECT_EQ(pic.GetPixelIndex(0, 1), 0);
  EXPECT_EQ(pic.GetPixelIndex(7, 0), 0);
}

}  // namespace
