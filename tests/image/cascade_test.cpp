// The unknown type: every format is found by trying the decoders in turn.
#include <gtest/gtest.h>
#include <openjpeg.h>
#include <png.h>
#include <tiffio.h>

#include <cstring>
#include <string>
#include <vector>

#include "image/picture.h"
#include "tests/image/fixtures.h"
#include "tests/image/jpeg_fixtures.h"
#include "tests/image/tiff_jp2_fixtures.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes SmallBmp() {
  fx::Bmp b;
  b.width = 3;
  b.height = 2;
  b.px = {0xFF0000, 0x00FF00, 0x0000FF, 0x101010, 0x202020, 0x303030};
  return fx::Encode(b);
}

Bytes SmallGif() {
  fx::Gif g;
  g.width = g.height = 2;
  g.global = {{0, 0, 0}, {255, 255, 255}};
  g.frames.push_back(fx::Frame(0, 0, 2, 2, {0, 1, 1, 0}));
  return fx::Encode(g);
}

// Encodes a 4 × 3 RGB gradient through libpng's simplified API. The pixel values are i * 19 cut to
// a byte, so they wrap from i = 14 on (14 * 19 = 266 becomes 10).
Bytes SmallPng() {
  png_image img;
  memset(&img, 0, sizeof(img));
  img.version = PNG_IMAGE_VERSION;
  img.width = 4;
  img.height = 3;
  img.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> px(4 * 3 * 3);
  for (size_t i = 0; i < px.size(); i++) px[i] = static_cast<uint8_t>(i * 19);
  png_alloc_size_t size = 0;
  // With a null buffer libpng writes no pixels out; it only stores the number of bytes needed in
  // size. A row stride of 0 means tightly packed rows, here 12 bytes each.
  png_image_write_to_memory(&img, nullptr, &size, 0, px.data(), 0, nullptr);
  Bytes out(size);
  // Here size goes in as the room available and comes back as the bytes written, so the vector is
  // cut to it afterwards.
  png_image_write_to_memory(&img, out.data(), &size, 0, px.data(), 0, nullptr);
  out.resize(size);
  return out;
}

// One 24-bit 2 × 2 icon with its AND mask.
Bytes SmallIco() {
  fx::Bmp m;
  m.width = 2;
  m.height = 4;  // image and mask
  m.px = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0, 0, 0, 0};
  m.fileHeader = false;
  Bytes data = fx::Encode(m);
  // A 40-byte header, two pixel rows of 8 bytes (6 bytes of colour padded to a multiple of 4) and
  // two mask rows of 4 bytes make 64. Zero mask bits leave a pixel opaque.
  data.resize(40 + 2 * 8 + 2 * 4, 0);
  Bytes out;
  // The icon directory header holds three 16-bit values: reserved 0, type 1 for an icon, and one
  // image.
  fx::Put16(out, 0);
  fx::Put16(out, 1);
  fx::Put16(out, 1);
  out.insert(out.end(), {2, 2, 0, 0});
  fx::Put16(out, 1);
  fx::Put16(out, 24);
  fx::Put32(out, static_cast<uint32_t>(data.size()));
  // The image starts right after the 6-byte directory header and the one 16-byte entry: 6 + 16 =
  // 22.
  fx::Put32(out, 22);
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

// An uncompressed 24-bit 3 × 2 TGA.
Bytes SmallTga() {
  // These 12 bytes and the six pushed below form the 18-byte TGA header; the third byte, 2, means
  // uncompressed true colour.
  Bytes b = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  fx::Put16(b, 3);
  fx::Put16(b, 2);
  b.push_back(24);
  b.push_back(0);
  for (int i = 0; i < 3 * 2 * 3; i++) b.push_back(static_cast<uint8_t>(i * 13));
  return b;
}

tfx::J2k SmallJ2k(bool jp2) {
  tfx::J2k j;
  j.width = 5;
  j.height = 4;
  j.jp2 = jp2;
  j.colorSpace = OPJ_CLRSPC_GRAY;
  j.comps = {tfx::J2kComponent{}};
  // The largest sample is 4 * 40 + 3 = 163, so the values fit in 8 bits.
  j.value = [](int, uint32_t x, uint32_t y) { return static_cast<int32_t>(x * 40 + y); };
  return j;
}

TEST(Cascade, EveryFormatIsFoundByTrying) {
  struct Case {
    const char* name;
    Bytes file;
    DWORD type;  // the type the picture ends with
    uint32_t width;
  } cases[] = {
      {"bmp", SmallBmp(), CPICTURE_FORMAT_BMP, 3},
      {"jpeg", jfx::Encode(jfx::Make(9, 7, 3)), CPICTURE_FORMAT_JPG, 9},
      {"ico", SmallIco(), CPICTURE_FORMAT_ICO, 2},
      {"gif", SmallGif(), CPICTURE_FORMAT_GIF, 2},
      // After the BMP, JPEG, ICO and GIF trials failed.
      {"png", SmallPng(), CPICTURE_FORMAT_PNG, 4},
      {"tiff", tfx::WriteTiff({tfx::Page(6, 3, 3, 8, PHOTOMETRIC_RGB)}), CPICTURE_FORMAT_TIF, 6},
      {"tga", SmallTga(), CPICTURE_FORMAT_TGA, 3},
      {"wbmp", fx::Wbmp(3, 1, {1, 0, 1}), CPICTURE_FORMAT_WBMP, 3},
      // JPEG-2000 keeps the type it was told: none.
      {"jp2", tfx::EncodeJ2k(SmallJ2k(true)), CPICTURE_FORMAT_UNKNOWN, 5},
      {"j2k", tfx::EncodeJ2k(SmallJ2k(false)), CPICTURE_FORMAT_UNKNOWN, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CPicture pic(c.file.data(), static_cast<DWORD>(c.file.size()), CPICTURE_FORMAT_UNKNOWN);
    // A fatal check: if one format can't be opened, the test ends here and the later rows aren't
    // tried.
    ASSERT_TRUE(pic.IsValid()) << pic.GetLastError();
    EXPECT_EQ(pic.GetType(), c.type);
    EXPECT_EQ(pic.GetWidth(), c.width);

    CPicture dims;
    // With the escape set to -1, Decode must still succeed by trial and report the same width; the
    // type isn't compared on this path.
    dims.SetEscape(-1);
    EXPECT_TRUE(dims.Decode(c.file.data(), static_cast<DWORD>(c.file.size()), CPICTURE_FORMAT_UNKNOWN));
    EXPECT_EQ(dims.GetWidth(), c.width);
  }
  const std::string text = "no picture here, only words";
  CPicture none(reinterpret_cast<const BYTE*>(text.data()), static_cast<DWORD>(text.size()), CPICTURE_FORMAT_UNKNOWN);
  EXPECT_FALSE(none.IsValid());
  EXPECT_STREQ(none.GetLastError(), "Decode: Unknown or wrong format");
}

}  // namespace
