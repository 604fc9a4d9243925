// The unknown type: every format is found by trying the decoders in turn.
#include <gtest/gtest.h>
#include <openjpeg.h>
#include <tiffio.h>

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

tfx::J2k SmallJ2k(bool jp2) {
  tfx::J2k j;
  j.width = 5;
  j.height = 4;
  j.jp2 = jp2;
  j.colorSpace = OPJ_CLRSPC_GRAY;
  j.comps = {tfx::J2kComponent{}};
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
      {"gif", SmallGif(), CPICTURE_FORMAT_GIF, 2},
      {"tiff", tfx::WriteTiff({tfx::Page(6, 3, 3, 8, PHOTOMETRIC_RGB)}), CPICTURE_FORMAT_TIF, 6},
      {"wbmp", fx::Wbmp(3, 1, {1, 0, 1}), CPICTURE_FORMAT_WBMP, 3},
      // JPEG-2000 keeps the type it was told: none.
      {"jp2", tfx::EncodeJ2k(SmallJ2k(true)), CPICTURE_FORMAT_UNKNOWN, 5},
      {"j2k", tfx::EncodeJ2k(SmallJ2k(false)), CPICTURE_FORMAT_UNKNOWN, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CPicture pic(c.file.data(), static_cast<DWORD>(c.file.size()), CPICTURE_FORMAT_UNKNOWN);
    ASSERT_TRUE(pic.IsValid()) << pic.GetLastError();
    EXPECT_EQ(pic.GetType(), c.type);
    EXPECT_EQ(pic.GetWidth(), c.width);

    CPicture dims;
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
