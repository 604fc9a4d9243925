// The client's own texts drawn with the installed Chinese faces, compared with
// a picture made once and committed. MJ_UPDATE_GOLDEN=1 writes the picture
// anew; a missing picture fails the test instead of being made.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/kernel/path_map.h"
#include "tests/platform/gdi/text_util.h"

namespace {

using gditest::Font;
using gditest::MemDc;
using platform::testing::PixelImage;

using platform::testing::ReadPng;

TEST(GdiGolden, GbkLineWithTheChineseFaces) {
  const char* line = "确定 取消 游戏截图已保存到";
  struct Row {
    int height;
    const char* face;
    int weight;
  } rows[] = {
      {-12, "宋体", FW_NORMAL},         // the menu and chat font
      {-16, "宋体", FW_NORMAL},         // table fonts
      {-20, "宋体", FW_NORMAL},         // the engine's default
      {-16, "宋体", FW_BOLD},           //
      {-16, "楷体_GB2312", FW_BOLD},    // the table pane's label font
      {-24, "楷体_GB2312", FW_NORMAL},  //
  };
  MemDc m(340, 130, RGB(255, 255, 255));
  SetTextColor(m.dc, 0);
  SetBkMode(m.dc, TRANSPARENT);
  int y = 2;
  for (const Row& r : rows) {
    Font f(m.dc, r.height, r.face, 0, r.weight);
    ASSERT_TRUE(TextOutA(m.dc, 2, y, line, static_cast<int>(std::strlen(line))));
    y += -r.height + 2;
  }
  PixelImage actual;
  ASSERT_TRUE(platform::testing::ReadDcPixels(m.dc, &actual));

  const std::string golden = std::string(MJ_GOLDEN_DIR) + "/gbk_line.png";
  const char* update = std::getenv("MJ_UPDATE_GOLDEN");
  if (update && *update && std::string(update) != "0") {
    ASSERT_TRUE(platform::testing::WritePng(actual, golden));
    GTEST_SKIP() << "wrote " << golden;
  }
  PixelImage expected;
  ASSERT_TRUE(ReadPng(golden, &expected)) << golden << " is missing; make it with MJ_UPDATE_GOLDEN=1 and commit it";
  ASSERT_EQ(expected.width, actual.width);
  ASSERT_EQ(expected.height, actual.height);
  int differ = 0, ink = 0;
  for (size_t i = 0; i < expected.pixels.size(); ++i) {
    differ += expected.pixels[i] != actual.pixels[i];
    ink += expected.pixels[i] != RGB(255, 255, 255);
  }
  ASSERT_GT(ink, 1000);
  // A few pixels of leeway for a different build of the rasteriser.
  if (differ > ink / 100) {
    std::string saved = ::testing::TempDir() + "gbk_line_actual_" + std::to_string(getpid()) + ".png";
    platform::testing::WritePng(actual, saved);
    FAIL() << differ << " of " << ink << " ink pixels differ; this run's picture: " << saved;
  }
}

}  // namespace
