// The desktop screenshot: DIB rows to RGB rows, the JPEG writer through
// libjpeg, the capture of the virtual screen and the system bar's command.
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <unistd.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/engine_host.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/clock.h"
#include "platform/user/testing.h"
#include "table/screenshot.h"
#include "tests/client/app/app_doubles.h"
#include "tests/client/app/app_fixture.h"
#include "tests/table/jpeg_decode.h"
#include "tests/table/table_doubles.h"

namespace {

using screenshot::ConvertDibRows;
using screenshot::RgbRowStride;
using jpegtest::Decode;
using jpegtest::Decoded;

// ---- conversion ----

TEST(ScreenshotConversion, FiveBitLevels) {
  EXPECT_EQ(screenshot::kFiveBitLevels[0], 0x00);
  EXPECT_EQ(screenshot::kFiveBitLevels[1], 0x10);
  EXPECT_EQ(screenshot::kFiveBitLevels[30], 0xF8);
  EXPECT_EQ(screenshot::kFiveBitLevels[31], 0xFF);
}

// Each width's rows: pixel x of row y has B = x, G = y, R = x ^ y (mod 256); the
// padding after the pixels is zero, also where the DIB's padding was not.
TEST(ScreenshotConversion, ThirtyTwoAndSixteenBitRowsAtTheirStrides) {
  struct Case {
    int width;
    size_t rgbStride, dib16Stride;
  };
  const Case cases[] = {{1023, 3072, 2048}, {1024, 3072, 2048}, {1366, 4100, 2732}, {1, 4, 4}, {3, 12, 8}};
  const int height = 3;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    EXPECT_EQ(RgbRowStride(c.width), c.rgbStride);
    EXPECT_EQ(screenshot::DibRowStride(c.width, 16), c.dib16Stride);
    // 32 bits.
    const size_t in32 = screenshot::DibRowStride(c.width, 32);
    std::vector<BYTE> dib(in32 * height, 0xEE), rgb(c.rgbStride * height, 0xAA);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < c.width; ++x) {
        BYTE* p = &dib[in32 * y + 4 * x];
        p[0] = static_cast<BYTE>(x), p[1] = static_cast<BYTE>(y), p[2] = static_cast<BYTE>(x ^ y), p[3] = 0x77;
      }
    ASSERT_TRUE(ConvertDibRows(dib.data(), 32, c.width, height, rgb.data()));
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        const BYTE* q = &rgb[c.rgbStride * y + 3 * x];
        ASSERT_EQ(q[0], static_cast<BYTE>(x ^ y)) << x << "," << y;
        ASSERT_EQ(q[1], static_cast<BYTE>(y));
        ASSERT_EQ(q[2], static_cast<BYTE>(x));
      }
      for (size_t k = 3 * c.width; k < c.rgbStride; ++k) EXPECT_EQ(rgb[c.rgbStride * y + k], 0);
    }
    // 16 bits 5-5-5: red 31, green x mod 32, blue 1; odd widths carry filler bytes.
    std::vector<BYTE> dib16(c.dib16Stride * height, 0xEE), rgb16(c.rgbStride * height, 0xAA);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < c.width; ++x) {
        const unsigned v = 31u << 10 | static_cast<unsigned>(x % 32) << 5 | 1u;
        dib16[c.dib16Stride * y + 2 * x] = static_cast<BYTE>(v);
        dib16[c.dib16Stride * y + 2 * x + 1] = static_cast<BYTE>(v >> 8);
      }
    ASSERT_TRUE(ConvertDibRows(dib16.data(), 16, c.width, height, rgb16.data()));
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < c.width; ++x) {
        const BYTE* q = &rgb16[c.rgbStride * y + 3 * x];
        ASSERT_EQ(q[0], 0xFF);
        ASSERT_EQ(q[1], screenshot::kFiveBitLevels[x % 32]) << x;
        ASSERT_EQ(q[2], 0x10);
      }
  }
}

TEST(ScreenshotConversion, OtherDepthsWriteNothing) {
  std::vector<BYTE> dib(64, 1), rgb(64, 0xAA);
  for (int bits : {1, 8, 24})
    EXPECT_FALSE(ConvertDibRows(dib.data(), bits, 4, 2, rgb.data())) << bits;
  EXPECT_EQ(rgb, std::vector<BYTE>(64, 0xAA));
}

// ---- JPEG ----

class Scratch : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/mj_shot_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string dir_;
};

using JpegFileTest = Scratch;

// A bottom-up buffer with a padded stride (width 5): the top row of the file is the last row given.
TEST_F(JpegFileTest, WritesBottomUpRowsTopFirst) {
  const int w = 5, h = 16;
  const size_t stride = RgbRowStride(w);
  std::vector<BYTE> rgb(stride * h, 0);
  for (int r = 0; r < h; ++r)
    for (int x = 0; x < w; ++x) {
      BYTE* p = &rgb[stride * r + 3 * x];
      if (r >= h / 2) p[0] = 250;  // the upper half on screen: red
      else p[2] = 250;             // the lower: blue
    }
  const std::string path = dir_ + "/a.jpg";
  ASSERT_EQ(screenshot::JpegFile(path.c_str(), rgb.data(), w, h, 90), 1);
  Decoded d;
  ASSERT_TRUE(Decode(path, &d));
  EXPECT_EQ(d.width, w);
  EXPECT_EQ(d.height, h);
  EXPECT_GT(d.rgb[0], 200);
  EXPECT_LT(d.rgb[2], 50);
  const BYTE* last = &d.rgb[static_cast<size_t>(h - 1) * w * 3];
  EXPECT_LT(last[0], 50);
  EXPECT_GT(last[2], 200);
}

TEST_F(JpegFileTest, RefusalsGiveZero) {
  std::vector<BYTE> rgb(64, 0);
  const std::string path = dir_ + "/b.jpg";
  EXPECT_EQ(screenshot::JpegFile(path.c_str(), nullptr, 4, 4, 75), 0);
  EXPECT_EQ(screenshot::JpegFile(path.c_str(), rgb.data(), 0, 4, 75), 0);
  EXPECT_EQ(screenshot::JpegFile(path.c_str(), rgb.data(), 4, -1, 75), 0);
  EXPECT_FALSE(std::filesystem::exists(path));
}

// A full device fails inside libjpeg's writer: the error comes back as 0 and
// the process goes on.
TEST_F(JpegFileTest, AWriteErrorIsAResultNotAnExit) {
  const int w = 640, h = 480;
  std::vector<BYTE> rgb(RgbRowStride(w) * h);
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<BYTE>(i * 131 >> 3);
  const std::string path = dir_ + "/full.jpg";
  std::filesystem::create_symlink("/dev/full", path);
  EXPECT_EQ(screenshot::JpegFile(path.c_str(), rgb.data(), w, h, 75), 0);
  // And the next file is written as usual.
  const std::string next = dir_ + "/next.jpg";
  EXPECT_EQ(screenshot::JpegFile(next.c_str(), rgb.data(), w, h, 75), 1);
}

// ---- the capture and the command ----

class RecordingHost : public EngineHost {
 public:
  void StopTimers() override {}
  void AppendChatText(const char* text) override { lines.emplace_back(text); }
  HWND GetMainWindow() override { return nullptr; }
  std::vector<std::string> lines;
};

class ShotApp : public client_test::TestApp {
 public:
  void SetUser(int id) { m_nUserID = id; }
};

class ScreenshotCommand : public client_test::AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    app.SetUser(1001);
    table.SetHost(&host);
    SYSTEMTIME t{};
    t.wYear = 2026, t.wMonth = 12, t.wDay = 10, t.wHour = 9, t.wMinute = 5, t.wSecond = 7;
    platform::clock::SetManual(0, t);
    PaintDesktop();
  }
  void TearDown() override {
    table.SetHost(nullptr);
    if (window_) ::DestroyWindow(window_);
    platform::clock::SetReal();
    AppFixture::TearDown();
  }

  // A window over the whole screen: four quadrants of flat colours on a known
  // background, so every pixel of the capture has an expected value.
  static COLORREF Expected(int x, int y, int w, int h) {
    const bool top = y < h / 2, left = x < w / 2;
    if (top) return left ? RGB(200, 30, 30) : RGB(30, 200, 30);
    return left ? RGB(30, 30, 200) : RGB(230, 230, 40);
  }
  void PaintDesktop() {
    const int w = ::GetSystemMetrics(SM_CXSCREEN), h = ::GetSystemMetrics(SM_CYSCREEN);
    window_ = ::CreateWindowExA(0, "STATIC", "", WS_POPUP | WS_VISIBLE, 0, 0, w, h, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window_, nullptr);
    platform::testing::RunUntilIdle();
    HDC dc = ::GetDC(window_);
    const POINT corners[4] = {{0, 0}, {w / 2, 0}, {0, h / 2}, {w / 2, h / 2}};
    for (const POINT& c : corners) {
      HBRUSH brush = ::CreateSolidBrush(Expected(c.x, c.y, w, h));
      RECT r{c.x, c.y, c.x + w / 2, c.y + h / 2};
      ::FillRect(dc, &r, brush);
      ::DeleteObject(brush);
    }
    ::ReleaseDC(window_, dc);
  }
  std::string ShotPath() const { return Path("bin/temp/Kelo_1001_20261210_90507.jpg"); }

  ShotApp app;
  RecordingHost host;
  table_test::RecordingTable table;
  HWND window_ = nullptr;
};

TEST_F(ScreenshotCommand, FileNameCarriesNoLeadingZeros) {
  SYSTEMTIME t{};
  t.wYear = 2026, t.wMonth = 12, t.wDay = 10, t.wHour = 9, t.wMinute = 5, t.wSecond = 7;
  EXPECT_STREQ(screenshot::FileName("Kelo", 1001, t), "Kelo_1001_20261210_90507.jpg");
  t.wMonth = 1, t.wDay = 2, t.wHour = 0, t.wMinute = 0, t.wSecond = 3;
  EXPECT_STREQ(screenshot::FileName("Kelo", 7, t), "Kelo_7_2026102_3.jpg");
}

// The capture decodes to the virtual screen's size, first row on top.
TEST_F(ScreenshotCommand, TheDesktopDecodesWithinAMeanErrorOfThree) {
  std::filesystem::create_directories(Path("bin/temp"));
  table.MahjongTableGame::OnCmdScreenshot();
  ASSERT_EQ(host.lines.size(), 1u);
  EXPECT_EQ(host.lines[0], "<c=255>[系统]：<c=16711680>游戏截图已保存到" + Win("bin/temp/Kelo_1001_20261210_90507.jpg") +
                               "\r\n");
  Decoded d;
  ASSERT_TRUE(Decode(ShotPath(), &d));
  const int w = ::GetSystemMetrics(SM_CXSCREEN), h = ::GetSystemMetrics(SM_CYSCREEN);
  ASSERT_EQ(d.width, w);
  ASSERT_EQ(d.height, h);
  double error = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const COLORREF e = Expected(x, y, w, h);
      const BYTE* p = &d.rgb[(static_cast<size_t>(y) * w + x) * 3];
      error += std::abs(p[0] - GetRValue(e)) + std::abs(p[1] - GetGValue(e)) + std::abs(p[2] - GetBValue(e));
    }
  EXPECT_LT(error / (3.0 * w * h), 3.0);
}

// "temp" is not made: the writer's message box, a failure line, no file.
TEST_F(ScreenshotCommand, AMissingTempFolderIsReportedAsAFailure) {
  table.MahjongTableGame::OnCmdScreenshot();
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0], "JpegFile :\nCan't open " + Win("bin/temp/Kelo_1001_20261210_90507.jpg") + "\n");
  ASSERT_EQ(host.lines.size(), 1u);
  EXPECT_EQ(host.lines[0], "<c=255>[系统]：<c=16711680>游戏截图保存失败：" + Win("bin/temp/Kelo_1001_20261210_90507.jpg") +
                               "\r\n");
  EXPECT_FALSE(std::filesystem::exists(Path("bin/temp")));
}

TEST_F(ScreenshotCommand, AFullDeviceGivesAFailureLineAndTheGameGoesOn) {
  std::filesystem::create_directories(Path("bin/temp"));
  std::filesystem::create_symlink("/dev/full", ShotPath());
  table.MahjongTableGame::OnCmdScreenshot();
  ASSERT_EQ(host.lines.size(), 1u);
  EXPECT_NE(host.lines[0].find("游戏截图保存失败"), std::string::npos) << host.lines[0];
  EXPECT_TRUE(boxes_.empty());
  // A second click in the same second writes the same name; once the device
  // is a plain file again it is saved.
  std::filesystem::remove(ShotPath());
  table.MahjongTableGame::OnCmdScreenshot();
  ASSERT_EQ(host.lines.size(), 2u);
  EXPECT_NE(host.lines[1].find("游戏截图已保存到"), std::string::npos);
  EXPECT_TRUE(std::filesystem::is_regular_file(ShotPath()));
}

}  // namespace
