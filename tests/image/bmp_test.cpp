#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "image/picture.h"
#include "image/picture_bmp.h"
#include "tests/image/fixtures.h"

namespace {

using fx::Bytes;

uint32_t Next(uint32_t& s) {
  s = s * 1103515245u + 12345u;
  return s >> 8;
}

// A bitmap of the given depth with pseudo-random pixels and palette.
fx::Bmp Random(int w, int h, int bpp, uint32_t seed) {
  fx::Bmp m;
  m.width = w;
  m.height = h;
  m.bpp = bpp;
  if (bpp <= 8)
    for (int i = 0; i < (1 << bpp); i++)
      m.palette.push_back(RGBQUAD{static_cast<BYTE>(Next(seed)), static_cast<BYTE>(Next(seed)),
                                  static_cast<BYTE>(Next(seed)), 0});
  for (int i = 0; i < w * h; i++) {
    uint32_t v = Next(seed);
    switch (bpp) {
      case 1: case 4: case 8: v &= (1u << bpp) - 1; break;
      case 16: v &= 0xFFFF; break;
      case 24: v &= 0xFFFFFF; break;
      default: break;
    }
    m.px.push_back(v);
  }
  return m;
}

CPicture DecodeBytes(const Bytes& b, DWORD type = CPICTURE_FORMAT_BMP) {
  return CPicture(b.data(), static_cast<DWORD>(b.size()), type);
}

// Keeps the top bits of each channel: 16-bit channels are widened by a shift,
// the reference decoders also replicate the high bits into the low ones.
fx::Rgba TopBits(fx::Rgba r, const int bits[3]) {
  for (size_t i = 0; i < r.px.size(); i += 4)
    for (int c = 0; c < 3; c++) r.px[i + c] = static_cast<uint8_t>(r.px[i + c] & (0xFF << (8 - bits[c])) & 0xFF);
  return r;
}

struct StbCase {
  const char* name;
  int bpp, width, height;
  int headerSize;
  uint32_t compression;
  uint32_t masks[3];
  bool topDown;
  int bits[3];  // significant bits per channel
};

TEST(Bmp, UncompressedMatchesStbImage) {
  const StbCase cases[] = {
      {"1-bit", 1, 13, 5, 40, BI_RGB, {}, false, {8, 8, 8}},
      {"1-bit wide", 1, 33, 2, 40, BI_RGB, {}, false, {8, 8, 8}},
      {"4-bit odd", 4, 7, 3, 40, BI_RGB, {}, false, {8, 8, 8}},
      {"4-bit top-down", 4, 9, 4, 40, BI_RGB, {}, true, {8, 8, 8}},
      {"8-bit", 8, 17, 6, 40, BI_RGB, {}, false, {8, 8, 8}},
      {"8-bit v5", 8, 5, 5, 124, BI_RGB, {}, false, {8, 8, 8}},
      {"4-bit v4 top-down", 4, 7, 3, 108, BI_RGB, {}, true, {8, 8, 8}},
      {"1-bit v5 top-down", 1, 9, 4, 124, BI_RGB, {}, true, {8, 8, 8}},
      {"16-bit 5-5-5", 16, 11, 3, 40, BI_RGB, {}, false, {5, 5, 5}},
      {"16-bit 5-6-5", 16, 6, 4, 40, BI_BITFIELDS, {0xF800, 0x07E0, 0x001F}, false, {5, 6, 5}},
      {"16-bit 4-4-4 v4", 16, 3, 3, 108, BI_BITFIELDS, {0x0F00, 0x00F0, 0x000F}, false, {4, 4, 4}},
      {"24-bit", 24, 1, 1, 40, BI_RGB, {}, false, {8, 8, 8}},
      {"24-bit odd", 24, 7, 5, 40, BI_RGB, {}, false, {8, 8, 8}},
      {"24-bit top-down", 24, 10, 3, 40, BI_RGB, {}, true, {8, 8, 8}},
      {"24-bit v5", 24, 6, 2, 124, BI_RGB, {}, false, {8, 8, 8}},
      {"32-bit", 32, 5, 3, 40, BI_RGB, {}, false, {8, 8, 8}},
      {"32-bit fields", 32, 4, 4, 40, BI_BITFIELDS, {0x0000FF00, 0x00FF0000, 0xFF000000}, false, {8, 8, 8}},
      {"32-bit fields v4", 32, 3, 2, 108, BI_BITFIELDS, {0x00FF0000, 0x0000FF00, 0x000000FF}, false, {8, 8, 8}},
  };
  uint32_t seed = 7;
  for (const StbCase& c : cases) {
    fx::Bmp m = Random(c.width, c.height, c.bpp, seed++);
    m.headerSize = c.headerSize;
    m.compression = c.compression;
    for (int i = 0; i < 3; i++) m.masks[i] = c.masks[i];
    m.topDown = c.topDown;
    if (c.bpp == 32 && c.compression == BI_RGB)
      for (uint32_t& v : m.px) v &= 0x00FFFFFF;  // no alpha: all fourth bytes zero
    Bytes file = fx::Encode(m);
    auto ref = fx::Stb(file);
    ASSERT_TRUE(ref.has_value()) << c.name;
    CPicture pic = DecodeBytes(file);
    ASSERT_TRUE(pic.IsValid()) << c.name << ": " << pic.GetLastError();
    EXPECT_EQ(pic.GetType(), CPICTURE_FORMAT_BMP);
    EXPECT_EQ(pic.GetBpp(), c.bpp <= 8 ? c.bpp : 24) << c.name;
    EXPECT_EQ(fx::Diff(TopBits(fx::FromPicture(pic), c.bits), TopBits(*ref, c.bits)), "") << c.name;
    EXPECT_EQ(pic.GetNumFrames(), 0) << c.name;
    EXPECT_FALSE(pic.IsTransparent()) << c.name;
  }
}

// Channels wider than 8 bits keep their top 8; narrower ones move up to the
// top of the byte. stb_image refuses such masks, so the bytes are written out.
TEST(Bmp, WideAndNarrowMasks) {
  struct Pixel {
    uint32_t raw;
    BYTE r, g, b;
  };
  struct Case {
    const char* name;
    int bpp;
    uint32_t masks[3];
    Pixel px[2];
  } cases[] = {
      // Fields 0x3FC, 0x004, 0x0FF of 10 bits each.
      {"10-10-10", 32, {0x3FF00000, 0x000FFC00, 0x000003FF}, {{0x3FC010FF, 0xFF, 0x01, 0x3F}, {0, 0, 0, 0}}},
      // Red 1 of 2 bits, green 0x155 of 10, blue 0x21 of 6.
      {"2-10-6", 32, {0x00000003, 0x00000FFC, 0x0003F000}, {{0x00021555, 0x40, 0x55, 0x84}, {0x0003FFFF, 0xC0, 0xFF, 0xFC}}},
      {"16 in the top bits", 32, {0xFFFF0000, 0x0000FF00, 0x000000F0},
       {{0xABCD12F0, 0xAB, 0x12, 0xF0}, {0x00FF3450, 0x00, 0x34, 0x50}}},
      {"1-1-14", 16, {0x8000, 0x4000, 0x3FFF}, {{0xBFFF, 0x80, 0x00, 0xFF}, {0x4123, 0x00, 0x80, 0x04}}},
      {"none for red", 16, {0, 0x07E0, 0x001F}, {{0xFFFF, 0x00, 0xFC, 0xF8}, {0x0421, 0x00, 0x84, 0x08}}},
  };
  for (const Case& c : cases) {
    fx::Bmp m;
    m.width = 2;
    m.height = 1;
    m.bpp = c.bpp;
    m.px = {c.px[0].raw, c.px[1].raw};
    m.compression = BI_BITFIELDS;
    for (int i = 0; i < 3; i++) m.masks[i] = c.masks[i];
    CPicture pic = DecodeBytes(fx::Encode(m));
    ASSERT_TRUE(pic.IsValid()) << c.name;
    for (int i = 0; i < 2; i++) {
      RGBQUAD got = pic.GetPixelColor(i, 0, false);
      EXPECT_EQ(got.rgbRed, c.px[i].r) << c.name << " pixel " << i;
      EXPECT_EQ(got.rgbGreen, c.px[i].g) << c.name << " pixel " << i;
      EXPECT_EQ(got.rgbBlue, c.px[i].b) << c.name << " pixel " << i;
    }
  }
}

TEST(Bmp, ThirtyTwoBitAlpha) {
  // Fourth bytes all zero: an opaque plane; any non-zero: kept as alpha.
  fx::Bmp m = Random(4, 3, 32, 99);
  for (uint32_t& v : m.px) v &= 0x00FFFFFF;
  CPicture opaque = DecodeBytes(fx::Encode(m));
  ASSERT_TRUE(opaque.AlphaIsValid());
  for (long y = 0; y < 3; y++)
    for (long x = 0; x < 4; x++) EXPECT_EQ(opaque.AlphaGet(x, y), 255);
  m.px[5] |= 0x80000000u;
  Bytes file = fx::Encode(m);
  CPicture alpha = DecodeBytes(file);
  ASSERT_TRUE(alpha.AlphaIsValid());
  auto ref = fx::Stb(file);
  ASSERT_TRUE(ref.has_value());
  EXPECT_EQ(fx::Diff(fx::FromPicture(alpha), *ref), "");
  EXPECT_EQ(alpha.AlphaGet(1, 3 - 1 - 1), 0x80);  // pixel 5: row 1 from the top, column 1
  EXPECT_EQ(alpha.AlphaGet(0, 0), 0);
  // Bit fields carry no alpha plane.
  m.compression = BI_BITFIELDS;
  m.masks[0] = 0xFF0000;
  m.masks[1] = 0xFF00;
  m.masks[2] = 0xFF;
  EXPECT_FALSE(DecodeBytes(fx::Encode(m)).AlphaIsValid());
}

TEST(Bmp, BareHeaderTopDownTwinAndCore) {
  fx::Bmp m = Random(9, 4, 8, 3);
  CPicture withFile = DecodeBytes(fx::Encode(m));
  m.fileHeader = false;
  CPicture bare = DecodeBytes(fx::Encode(m));
  ASSERT_TRUE(bare.IsValid()) << bare.GetLastError();
  EXPECT_EQ(fx::Diff(fx::FromPicture(bare), fx::FromPicture(withFile)), "");

  fx::Bmp t = Random(5, 6, 24, 4);
  CPicture bottomUp = DecodeBytes(fx::Encode(t));
  t.topDown = true;
  CPicture topDown = DecodeBytes(fx::Encode(t));
  EXPECT_EQ(fx::Diff(fx::FromPicture(topDown), fx::FromPicture(bottomUp)), "");
  EXPECT_EQ(topDown.GetHeight(), 6u);
}

// OS/2 core headers (3-byte colour table): stb_image refuses them, ImageMagick reads them.
TEST(Bmp, CoreHeaderMatchesImageMagick) {
  if (fx::MagickPath().empty()) GTEST_SKIP() << "ImageMagick's convert is not installed";
  struct Case {
    int bpp, w, h;
  } cases[] = {{1, 8, 1}, {1, 19, 3}, {4, 5, 4}, {8, 7, 3}, {24, 3, 5}};
  uint32_t seed = 40;
  for (const Case& c : cases) {
    fx::Bmp m = Random(c.w, c.h, c.bpp, seed++);
    m.headerSize = 12;
    Bytes file = fx::Encode(m);
    auto ref = fx::Magick(file, "bmp", c.w, c.h);
    ASSERT_TRUE(ref.has_value()) << c.bpp;
    CPicture pic = DecodeBytes(file);
    ASSERT_TRUE(pic.IsValid()) << c.bpp << ": " << pic.GetLastError();
    EXPECT_EQ(fx::Diff(fx::FromPicture(pic), *ref), "") << c.bpp;
  }
}

// Hand-made run-length data with every command, compared with ImageMagick.
struct RleCase {
  const char* name;
  int bpp, w, h;
  Bytes data;
};

std::vector<RleCase> RleCases() {
  return {
      {"rle8 runs and end of line", 8, 6, 3,
       {3, 1, 3, 2, 0, 0,                 // row 0: 1 1 1 2 2 2
        0, 3, 4, 5, 6, 0, 2, 7, 0, 0,     // row 1: absolute 4 5 6 (padded), run 7 7
        6, 9, 0, 1}},                     // row 2: 9 × 6, end of bitmap
      {"rle8 delta skips pixels", 8, 8, 4,
       {2, 3, 0, 2, 3, 1, 2, 4,           // 3 3, then 3 right and 1 up, 4 4
        0, 0, 0, 4, 1, 2, 3, 4, 0, 1}},
      {"rle8 absolute odd with pad", 8, 5, 2, {0, 5, 1, 2, 3, 4, 5, 0, 0, 0, 3, 6, 7, 8, 0, 0, 1}},
      {"rle8 early end", 8, 4, 3, {4, 1, 0, 1}},
      {"rle4 runs", 4, 7, 2, {7, 0x12, 0, 0, 0, 5, 0x34, 0x56, 0x70, 0, 0, 1}},
      {"rle4 delta", 4, 8, 3, {2, 0xAB, 0, 2, 4, 1, 3, 0xCD, 0, 0, 0, 3, 0x12, 0x30, 0, 1}},
      {"rle4 absolute pad", 4, 6, 2, {0, 6, 0x12, 0x34, 0x56, 0, 0, 0, 0, 4, 0x78, 0x9A, 0, 1}},
  };
}

TEST(Bmp, RunLengthMatchesImageMagick) {
  if (fx::MagickPath().empty()) GTEST_SKIP() << "ImageMagick's convert is not installed";
  uint32_t seed = 60;
  for (const RleCase& c : RleCases()) {
    fx::Bmp m = Random(c.w, c.h, c.bpp, seed++);
    m.compression = c.bpp == 8 ? BI_RLE8 : BI_RLE4;
    m.pixelData = c.data;
    Bytes file = fx::Encode(m);
    auto ref = fx::Magick(file, "bmp", c.w, c.h);
    ASSERT_TRUE(ref.has_value()) << c.name;
    CPicture pic = DecodeBytes(file);
    ASSERT_TRUE(pic.IsValid()) << c.name << ": " << pic.GetLastError();
    EXPECT_EQ(fx::Diff(fx::FromPicture(pic), *ref), "") << c.name;
  }
}

}  // namespace

namespace {

TEST(Bmp, ImageMagickRunLengthFiles) {
  const std::string convert = fx::MagickPath();
  if (convert.empty()) GTEST_SKIP() << "ImageMagick's convert is not installed";
  char path[] = "/tmp/mj_rle_XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  // A picture with long runs and short detail, written by ImageMagick as RLE8.
  std::string cmd = convert + " -size 61x23 gradient:red-blue -fill white -draw 'point 3,4 point 30,10' " +
                    "-colors 40 -type palette -compress RLE BMP3:" + path + " 2>/dev/null";
  ASSERT_EQ(system(cmd.c_str()), 0);
  FILE* f = fopen(path, "rb");
  ASSERT_NE(f, nullptr);
  Bytes file;
  int c;
  while ((c = fgetc(f)) != EOF) file.push_back(static_cast<uint8_t>(c));
  fclose(f);
  unlink(path);
  ASSERT_GT(file.size(), 54u);
  ASSERT_EQ(file[30], BI_RLE8) << "convert did not write run-length data";
  auto ref = fx::Magick(file, "bmp", 61, 23);
  ASSERT_TRUE(ref.has_value());
  CPicture pic = DecodeBytes(file);
  ASSERT_TRUE(pic.IsValid()) << pic.GetLastError();
  EXPECT_EQ(fx::Diff(fx::FromPicture(pic), *ref), "");
}

TEST(Bmp, RunsNeverLeaveTheirRow) {
  // Width 4: a delta 10 to the right, then a run of 5 and an absolute run of 3.
  fx::Bmp m = Random(4, 2, 8, 5);
  m.compression = BI_RLE8;
  m.pixelData = {0, 2, 10, 0, 5, 7, 0, 3, 1, 2, 3, 0, 0, 0, 4, 9, 0, 1};
  CPicture pic = DecodeBytes(fx::Encode(m));
  ASSERT_TRUE(pic.IsValid());
  for (long x = 0; x < 4; x++) {
    EXPECT_EQ(pic.GetPixelIndex(x, 0), 0) << x;  // nothing written past the column
    EXPECT_EQ(pic.GetPixelIndex(x, 1), 9) << x;
  }
  // A run that starts in the row and runs over its end stops there.
  m.pixelData = {2, 1, 6, 8, 0, 1};
  CPicture over = DecodeBytes(fx::Encode(m));
  EXPECT_EQ(over.GetPixelIndex(3, 0), 8);
  EXPECT_EQ(over.GetPixelIndex(0, 1), 0);
  // End-of-line past the last row, and deltas far beyond it, write nothing.
  m.pixelData = {0, 0, 0, 0, 0, 0, 3, 5, 0, 2, 0, 200, 4, 6, 0, 1};
  CPicture below = DecodeBytes(fx::Encode(m));
  ASSERT_TRUE(below.IsValid());
  for (long y = 0; y < 2; y++)
    for (long x = 0; x < 4; x++) EXPECT_EQ(below.GetPixelIndex(x, y), 0);
  // RLE4 runs may continue into the next row but never past the pixels.
  fx::Bmp n = Random(3, 2, 4, 6);
  n.compression = BI_RLE4;
  n.pixelData = {0, 2, 0, 1, 255, 0x12, 0, 1};  // up one row, then 255 pixels
  CPicture four = DecodeBytes(fx::Encode(n));
  ASSERT_TRUE(four.IsValid());
  EXPECT_EQ(four.GetPixelIndex(0, 1), 1);
  EXPECT_EQ(four.GetPixelIndex(1, 1), 2);
}

TEST(Bmp, LongHeaders) {
  // Run-length data behind a 52- to 124-byte header: the palette follows the
  // header, not its 41st byte, and the image size holds the compressed length,
  // as converters write it, or the raster's size, as some others do.
  struct Rle {
    const char* name;
    int bpp;
    uint32_t compression;
    Bytes data;
  } rles[] = {
      {"RLE8", 8, BI_RLE8, {6, 3, 0, 0, 0, 3, 1, 2, 3, 0, 0, 0, 2, 9, 0, 1}},
      {"RLE4", 4, BI_RLE4, {6, 0x3A, 0, 0, 0, 3, 0x12, 0x30, 0, 0, 4, 0x45, 0, 1}},
  };
  for (const Rle& r : rles) {
    fx::Bmp base = Random(6, 3, r.bpp, 11);
    base.compression = r.compression;
    base.pixelData = r.data;
    CPicture short40 = DecodeBytes(fx::Encode(base));
    ASSERT_TRUE(short40.IsValid()) << r.name;
    for (int size : {52, 56, 108, 124}) {
      for (const uint32_t imageSize : {static_cast<uint32_t>(r.data.size()), static_cast<uint32_t>(short40.GetEffWidth() * 3)}) {
        for (bool offset : {true, false}) {  // the table and pixels are found without the offset too
          SCOPED_TRACE(std::string(r.name) + ", header " + std::to_string(size) + ", image size " +
                       std::to_string(imageSize) + (offset ? "" : ", no offset"));
          fx::Bmp m = base;
          m.headerSize = size;
          m.clrUsed = 0;
          m.zeroOffset = !offset;
          Bytes file = fx::Encode(m);
          memcpy(&file[14 + 20], &imageSize, 4);
          CPicture pic = DecodeBytes(file);
          ASSERT_TRUE(pic.IsValid()) << pic.GetLastError();
          EXPECT_EQ(fx::Diff(fx::FromPicture(pic), fx::FromPicture(short40)), "");
          // The trial of every decoder finds it too.
          CPicture any = DecodeBytes(file, CPICTURE_FORMAT_UNKNOWN);
          EXPECT_EQ(any.GetType(), CPICTURE_FORMAT_BMP);
          EXPECT_EQ(fx::Diff(fx::FromPicture(any), fx::FromPicture(short40)), "");
        }
      }
    }
  }
  // Longer headers as the format defines them: a palette count up to the
  // depth's, image size 0 for uncompressed rows, top-down rows. Each decodes
  // as its 40-byte twin.
  struct Long {
    const char* name;
    int bpp, headerSize;
    bool zeroImageSize, topDown;
    int64_t clrUsed;  // -1: the whole palette
  } accepted[] = {
      {"colours used", 8, 108, false, false, -1},
      {"image size 0", 8, 124, true, false, 0},
      {"top-down", 8, 108, false, true, 0},
      {"all three", 4, 124, true, true, -1},
      {"12 of 16 colours", 4, 124, false, false, 12},
      {"24-bit, image size 0", 24, 124, true, false, 0},
  };
  for (const Long& l : accepted) {
    fx::Bmp m = Random(5, 3, l.bpp, 12);
    if (l.clrUsed > 0) {
      m.palette.resize(static_cast<size_t>(l.clrUsed));
      for (uint32_t& v : m.px) v %= static_cast<uint32_t>(l.clrUsed);
    }
    CPicture twin = DecodeBytes(fx::Encode(m));
    ASSERT_TRUE(twin.IsValid()) << l.name;
    m.headerSize = l.headerSize;
    m.zeroImageSize = l.zeroImageSize;
    m.topDown = l.topDown;
    m.clrUsed = l.clrUsed;
    for (bool offset : {true, false}) {
      m.zeroOffset = !offset;
      CPicture pic = DecodeBytes(fx::Encode(m));
      ASSERT_TRUE(pic.IsValid()) << l.name << ": " << pic.GetLastError();
      EXPECT_EQ(fx::Diff(fx::FromPicture(pic), fx::FromPicture(twin)), "") << l.name;
    }
  }
  // What the format does not allow is still refused: more colours than the
  // depth has, top-down or size-less run-length data.
  struct Reject {
    const char* name;
    int bpp;
    uint32_t compression;
    bool zeroImageSize, topDown;
    int64_t clrUsed;
  } rejects[] = {
      {"257 colours at 8 bits", 8, BI_RGB, false, false, 257},
      {"3 colours at 1 bit", 1, BI_RGB, false, false, 3},
      {"colours at 24 bits", 24, BI_RGB, false, false, 16},
      {"top-down run-length", 8, BI_RLE8, false, true, 0},
      {"run-length, image size 0", 8, BI_RLE8, true, false, 0},
  };
  for (const Reject& r : rejects) {
    fx::Bmp m = Random(5, 2, r.bpp, 12);
    m.headerSize = 108;
    m.compression = r.compression;
    if (r.compression == BI_RLE8) m.pixelData = {5, 1, 0, 0, 5, 2, 0, 1};
    m.zeroImageSize = r.zeroImageSize;
    m.topDown = r.topDown;
    m.clrUsed = r.clrUsed;
    CPicture pic = DecodeBytes(fx::Encode(m));
    EXPECT_FALSE(pic.IsValid()) << r.name;
    EXPECT_STREQ(pic.GetLastError(), "Error reading BMP info") << r.name;
  }
}

// What ImageMagick writes by default for a picture of few colours: a 124-byte
// header with its colours-used count and bit-field masks set, and the
// smallest depth that holds the palette; and the same run-length encoded.
TEST(Bmp, ImageMagickPaletteFilesDecodeExactly) {
  if (fx::MagickPath().empty()) GTEST_SKIP() << "ImageMagick's convert is not installed";
  struct Case {
    const char* name;
    int width, height, colours;
  } cases[] = {{"2 colours", 13, 5, 2}, {"9 colours", 10, 7, 9}, {"200 colours", 40, 9, 200}};
  uint32_t seed = 300;
  for (const Case& c : cases) {
    fx::Gif g;
    g.width = c.width;
    g.height = c.height;
    int tableSize = 2;
    while (tableSize < c.colours) tableSize *= 2;
    // Colours far apart, so that no quantisation merges them.
    for (int i = 0; i < tableSize; i++)
      g.global.push_back(PicRGB{static_cast<BYTE>(i * 37), static_cast<BYTE>(255 - i), static_cast<BYTE>(i * 11)});
    std::vector<uint8_t> idx;
    for (int i = 0; i < c.width * c.height; i++) idx.push_back(static_cast<uint8_t>(i < c.colours ? i : Next(seed) % c.colours));
    g.frames.push_back(fx::Frame(0, 0, c.width, c.height, idx));
    const Bytes gif = fx::Encode(g);
    const Bytes bmp = fx::MagickConvert(gif, "GIF", "BMP");
    ASSERT_GT(bmp.size(), 54u) << c.name;
    uint32_t headerSize, clrUsed;
    uint16_t bpp;
    memcpy(&headerSize, &bmp[14], 4);
    memcpy(&bpp, &bmp[28], 2);
    memcpy(&clrUsed, &bmp[46], 4);
    EXPECT_EQ(headerSize, 124u) << c.name;  // the file is what this test is about
    EXPECT_LE(bpp, 8) << c.name;
    EXPECT_NE(clrUsed, 0u) << c.name;
    CPicture pic = DecodeBytes(bmp);
    ASSERT_TRUE(pic.IsValid()) << c.name << ": " << pic.GetLastError();
    auto ref = fx::Magick(gif, "GIF", c.width, c.height);
    ASSERT_TRUE(ref.has_value()) << c.name;
    EXPECT_EQ(fx::Diff(fx::FromPicture(pic), *ref), "") << c.name;
    // Through the trial of every decoder too.
    CPicture any = DecodeBytes(bmp, CPICTURE_FORMAT_UNKNOWN);
    EXPECT_EQ(any.GetType(), CPICTURE_FORMAT_BMP) << c.name;

    // Asked to compress, it writes RLE8 behind the same header, the image
    // size being the compressed length.
    const Bytes rle = fx::MagickConvert(gif, "GIF", "-compress RLE BMP");
    ASSERT_GT(rle.size(), 54u) << c.name;
    uint32_t compression, imageSize, offset;
    memcpy(&headerSize, &rle[14], 4);
    memcpy(&compression, &rle[30], 4);
    memcpy(&imageSize, &rle[34], 4);
    memcpy(&offset, &rle[10], 4);
    EXPECT_EQ(headerSize, 124u) << c.name;
    EXPECT_EQ(compression, static_cast<uint32_t>(BI_RLE8)) << c.name;
    EXPECT_EQ(imageSize, rle.size() - offset) << c.name;
    for (DWORD type : {static_cast<DWORD>(CPICTURE_FORMAT_BMP), static_cast<DWORD>(CPICTURE_FORMAT_UNKNOWN)}) {
      CPicture packed = DecodeBytes(rle, type);
      ASSERT_TRUE(packed.IsValid()) << c.name << ": " << packed.GetLastError();
      EXPECT_EQ(packed.GetType(), CPICTURE_FORMAT_BMP) << c.name;
      EXPECT_EQ(fx::Diff(fx::FromPicture(packed), *ref), "") << c.name;
    }
  }
  // Long runs pack below the raster's size, which a size test of the raster would refuse.
  fx::Gif g;
  g.width = 30;
  g.height = 6;
  for (int i = 0; i < 8; i++)
    g.global.push_back(PicRGB{static_cast<BYTE>(i * 30), static_cast<BYTE>(200 - i * 20), static_cast<BYTE>(i * 9)});
  std::vector<uint8_t> idx;
  for (int i = 0; i < g.width * g.height; i++) idx.push_back(static_cast<uint8_t>(i / 25));
  g.frames.push_back(fx::Frame(0, 0, g.width, g.height, idx));
  const Bytes gif = fx::Encode(g);
  const Bytes rle = fx::MagickConvert(gif, "GIF", "-compress RLE BMP");
  ASSERT_GT(rle.size(), 54u);
  uint32_t compression, imageSize;
  memcpy(&compression, &rle[30], 4);
  memcpy(&imageSize, &rle[34], 4);
  EXPECT_EQ(compression, static_cast<uint32_t>(BI_RLE8));
  EXPECT_LT(imageSize, 32u * 6);
  CPicture packed = DecodeBytes(rle);
  ASSERT_TRUE(packed.IsValid()) << packed.GetLastError();
  auto ref = fx::Magick(gif, "GIF", g.width, g.height);
  ASSERT_TRUE(ref.has_value());
  EXPECT_EQ(fx::Diff(fx::FromPicture(packed), *ref), "");
}

TEST(Bmp, ColourTables) {
  // More colours declared than a 1-bit palette holds: only two are kept, the
  // rest is stepped over, and pixels that follow the table directly are found.
  fx::Bmp m = Random(9, 2, 1, 21);
  CPicture plain = DecodeBytes(fx::Encode(m));
  fx::Bmp big = m;
  for (int i = 0; i < 8; i++) big.palette.push_back(RGBQUAD{0xEE, 0xEE, 0xEE, 0});
  big.clrUsed = 10;
  big.zeroOffset = true;
  CPicture pic = DecodeBytes(fx::Encode(big));
  ASSERT_TRUE(pic.IsValid());
  EXPECT_EQ(pic.GetNumColors(), 2u);
  EXPECT_EQ(fx::Diff(fx::FromPicture(pic), fx::FromPicture(plain)), "");
  // An absurd count reads no pixels but harms nothing.
  big.clrUsed = 0xFFFFFFFF;
  CPicture absurd = DecodeBytes(fx::Encode(big));
  ASSERT_TRUE(absurd.IsValid());
  EXPECT_EQ(absurd.GetPaletteColor(0).rgbRed, m.palette[0].rgbRed);
  // Fewer colours than the palette: the rest stays black.
  fx::Bmp few = Random(3, 1, 8, 22);
  few.palette.resize(3);
  few.px = {0, 1, 2};
  CPicture three = DecodeBytes(fx::Encode(few));
  ASSERT_TRUE(three.IsValid());
  EXPECT_EQ(three.GetPaletteColor(2).rgbGreen, few.palette[2].rgbGreen);
  EXPECT_EQ(three.GetPaletteColor(3).rgbGreen, 0);
  EXPECT_EQ(three.GetPaletteColor(0).rgbReserved, 0);
}

TEST(Bmp, ShortFilesEndInBlack) {
  // Uncompressed rows cut anywhere: what the file holds is kept, the rest of
  // the raster and of the palette is zero, bottom-up and top-down alike.
  struct Case {
    int bpp;
    bool topDown;
  } cases[] = {{1, false}, {4, false}, {8, false}, {8, true}, {24, false}, {24, true}};
  for (const Case& c : cases) {
    fx::Bmp m = Random(7, 5, c.bpp, 40 + c.bpp);
    m.topDown = c.topDown;
    const Bytes file = fx::Encode(m);
    DWORD stored32;
    memcpy(&stored32, file.data() + 10, 4);
    const size_t offset = stored32;
    const size_t rowBytes = (7 * static_cast<size_t>(c.bpp) + 31) / 32 * 4, raster = rowBytes * 5;
    ASSERT_EQ(file.size(), offset + raster);
    for (size_t cut : {size_t{54 + 2}, offset, offset + 1, offset + rowBytes + 3, file.size() - 1}) {
      SCOPED_TRACE(std::to_string(c.bpp) + (c.topDown ? " top-down" : "") + " cut at " + std::to_string(cut));
      CPicture full = DecodeBytes(file);  // leaves its pixels behind in freed memory
      ASSERT_TRUE(full.IsValid());
      const std::vector<RGBQUAD> fullPalette(full.GetPalette(), full.GetPalette() + full.GetNumColors());
      full.Destroy();
      const Bytes cutFile(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(cut));
      CPicture pic = DecodeBytes(cutFile);
      ASSERT_TRUE(pic.IsValid());
      // Rows in file order: what was delivered, then zeros.
      std::vector<BYTE> stored(raster, 0);
      if (cut > offset) memcpy(stored.data(), file.data() + offset, cut - offset);
      for (size_t r = 0; r < 5; r++) {
        const size_t from = (c.topDown ? 4 - r : r) * rowBytes;
        EXPECT_EQ(0, memcmp(pic.GetBits(static_cast<DWORD>(r)), stored.data() + from, rowBytes)) << "row " << r;
      }
      const size_t entries = cut > 54 ? (std::min<size_t>(cut, offset) - 54) / 4 : 0;
      for (size_t i = 0; i < pic.GetNumColors(); i++) {
        const RGBQUAD q = pic.GetPaletteColor(static_cast<long>(i));
        const RGBQUAD want = i < entries ? fullPalette[i] : RGBQUAD{0, 0, 0, 0};
        EXPECT_EQ(std::vector<int>({q.rgbBlue, q.rgbGreen, q.rgbRed, q.rgbReserved}),
                  std::vector<int>({want.rgbBlue, want.rgbGreen, want.rgbRed, want.rgbReserved}))
            << "entry " << i;
      }
    }
  }
}

TEST(Bmp, MessagesAndEscapes) {
  fx::Bmp m = Random(7, 3, 24, 30);
  Bytes file = fx::Encode(m);
  {
    CPictureBMP bmp;
    bmp.SetEscape(-1);
    CPicMemFile f(file.data(), static_cast<DWORD>(file.size()));
    EXPECT_TRUE(bmp.Decode(&f));
    EXPECT_STREQ(bmp.GetLastError(), "output dimensions returned");
    EXPECT_EQ(bmp.GetWidth(), 7u);
    EXPECT_EQ(bmp.GetHeight(), 3u);
    EXPECT_FALSE(bmp.IsValid());
  }
  {
    CPicture pic;
    pic.SetEscape(1);
    EXPECT_FALSE(pic.Decode(file.data(), static_cast<DWORD>(file.size()), CPICTURE_FORMAT_BMP));
    EXPECT_STREQ(pic.GetLastError(), "Cancelled");
  }
  struct Case {
    const char* name;
    int bpp;
    uint32_t compression;
    const char* error;
  } cases[] = {
      {"24-bit rle", 24, BI_RLE8, "unknown compression"},
      {"32-bit rle", 32, BI_RLE4, "unknown compression"},
      {"8-bit fields", 8, BI_BITFIELDS, "compression type not supported"},
      {"4-bit jpeg", 4, BI_JPEG, "compression type not supported"},
  };
  for (const Case& c : cases) {
    fx::Bmp b = Random(2, 2, c.bpp, 31);
    b.compression = c.compression;
    CPicture pic = DecodeBytes(fx::Encode(b));
    EXPECT_FALSE(pic.IsValid()) << c.name;
    EXPECT_STREQ(pic.GetLastError(), c.error) << c.name;
  }
  const BYTE tiny[] = {'B', 'M', 0};
  CPicture notBmp(tiny, sizeof(tiny), CPICTURE_FORMAT_BMP);
  EXPECT_STREQ(notBmp.GetLastError(), "Not a BMP");
  // Padded rows of 1 × 2^30 are 4 GiB: refused, not wrapped.
  fx::Bmp tall;
  tall.width = 1;
  tall.height = 1 << 30;
  tall.bpp = 1;
  tall.palette = {RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}};
  tall.pixelData = {0, 0, 0, 0};
  CPicture huge = DecodeBytes(fx::Encode(tall));
  EXPECT_FALSE(huge.IsValid());
  EXPECT_STREQ(huge.GetLastError(), "CPICTURE_MAX_MEMORY exceeded");
  // An unusual depth is created but not read.
  fx::Bmp two = Random(3, 2, 8, 32);
  two.bpp = 2;
  two.palette.resize(4);
  CPicture odd = DecodeBytes(fx::Encode(two));
  ASSERT_TRUE(odd.IsValid());
  EXPECT_EQ(odd.GetBpp(), 4);
  EXPECT_EQ(odd.GetPixelIndex(0, 0), 0);
}

}  // namespace
