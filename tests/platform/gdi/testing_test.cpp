// The test API: pixels of DCs and surfaces, written as PNG.
#include "platform/gdi/testing.h"

#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "tests/platform/gdi/gdi_test_util.h"

namespace {

using gditest::MemDc;
using gditest::TargetDc;
using platform::testing::PixelImage;

TEST(GdiTestApi, ReadsMemoryAndWindowDcs) {
  MemDc m(3, 2, RGB(1, 2, 3));
  SetPixel(m.dc, 2, 1, RGB(200, 100, 50));
  PixelImage img;
  ASSERT_TRUE(platform::testing::ReadDcPixels(m.dc, &img));
  EXPECT_EQ(img.width, 3);
  EXPECT_EQ(img.height, 2);
  EXPECT_EQ(img.At(0, 0), RGB(1, 2, 3));
  EXPECT_EQ(img.At(2, 1), RGB(200, 100, 50));

  // A child window at (2, 1) of a 6 x 4 surface, 3 x 2 visible.
  TargetDc t(6, 4, POINT{2, 1}, RECT{2, 1, 5, 3}, RGB(9, 9, 9));
  // The DC adds its origin (2, 1), so this lands on surface pixel (2, 1), where the whole-surface
  // read below finds it.
  SetPixel(t.dc, 0, 0, RGB(255, 0, 0));
  // The same image is filled again, so its old contents must be replaced; the size now comes from
  // the visible rectangle, 5 - 2 by 3 - 1.
  ASSERT_TRUE(platform::testing::ReadDcPixels(t.dc, &img));
  EXPECT_EQ(img.width, 3);
  EXPECT_EQ(img.height, 2);
  EXPECT_EQ(img.At(0, 0), RGB(255, 0, 0));
  EXPECT_EQ(img.At(2, 1), RGB(9, 9, 9));
  ASSERT_TRUE(platform::testing::ReadSurfacePixels(*t.surface, &img));
  EXPECT_EQ(img.width, 6);
  EXPECT_EQ(img.At(2, 1), RGB(255, 0, 0));
  EXPECT_FALSE(platform::testing::ReadDcPixels(nullptr, &img));
}

TEST(GdiTestApi, WritesAPngThatReadsBack) {
  MemDc m(4, 3, RGB(0, 128, 255));
  SetPixel(m.dc, 3, 2, RGB(255, 0, 0));
  PixelImage img;
  ASSERT_TRUE(platform::testing::ReadDcPixels(m.dc, &img));
  // The process id keeps test processes running side by side from writing the same file.
  std::string path = ::testing::TempDir() + "gdi_png_" + std::to_string(getpid()) + ".png";
  ASSERT_TRUE(platform::testing::WritePng(img, path));

  png_image in{};
  // libpng's simplified reader refuses an image whose version is not set first.
  in.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&in, path.c_str()));
  // Set between begin and finish, because PNG_IMAGE_SIZE takes the bytes per pixel from it: 4 * 3
  // * 3 = 36.
  in.format = PNG_FORMAT_RGB;
  ASSERT_EQ(in.width, 4u);
  ASSERT_EQ(in.height, 3u);
  std::vector<png_byte> rgb(PNG_IMAGE_SIZE(in));
  ASSERT_TRUE(png_image_finish_read(&in, nullptr, rgb.data(), 0, nullptr));
  EXPECT_EQ(rgb[1], 128);
  EXPECT_EQ(rgb[2], 255);
  // Pixel (3, 2) is number 2 * 4 + 3 = 11, so it starts at byte 33 of 36.
  const png_byte* last = &rgb[(2 * 4 + 3) * 3];
  EXPECT_EQ(last[0], 255);
  EXPECT_EQ(last[1], 0);
  std::remove(path.c_str());

  EXPECT_FALSE(platform::testing::WritePng(PixelImage{}, path));
  EXPECT_FALSE(platform::testing::WritePng(img, "/nonexistent-dir/x/y.png"));
}

}  // namespace
