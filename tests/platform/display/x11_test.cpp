// The X server's screen read back: pixel layouts a server may send, and the
// root window of real servers (Xvfb) of 24 and 16 bits, holding another
// program's window and the root's own background.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/display/x11/screen_grab.h"
#include "tests/common/x11_window.h"
#include "tests/common/xvfb.h"

namespace {

using platform::display::x11::ConvertRows;
using platform::display::x11::PixelLayout;
using platform::display::x11::ReadRoot;

PixelLayout Layout(int bpp, bool msb, uint32_t r, uint32_t g, uint32_t b, int pad = 32) {
  PixelLayout l;
  l.bitsPerPixel = bpp;
  l.scanlinePad = pad;
  l.msbFirst = msb;
  l.redMask = r, l.greenMask = g, l.blueMask = b;
  return l;
}

// Two rows of two pixels each, every row padded as the layout says.
TEST(X11Pixels, EveryLayoutWidensToEightBitChannels) {
  struct Case {
    const char* name;
    PixelLayout layout;
    std::vector<uint8_t> data;
    std::vector<uint32_t> want;
  };
  const Case cases[] = {
      {"32 bits, low byte first", Layout(32, false, 0xFF0000, 0xFF00, 0xFF),
       {0x56, 0x34, 0x12, 0xEE, 0xFF, 0xFF, 0xFF, 0, 1, 2, 3, 4, 0, 0, 0, 0},
       {0x123456, 0xFFFFFF, 0x030201, 0}},
      {"32 bits, high byte first", Layout(32, true, 0xFF0000, 0xFF00, 0xFF),
       {0xEE, 0x12, 0x34, 0x56, 0, 0xFF, 0xFF, 0xFF, 1, 2, 3, 4, 0, 0, 0, 0},
       {0x123456, 0xFFFFFF, 0x020304, 0}},
      {"32 bits, blue in the high byte", Layout(32, false, 0xFF, 0xFF00, 0xFF0000),
       {0x56, 0x34, 0x12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       {0x563412, 0, 0, 0}},
      // Six bytes of pixels padded to eight.
      {"24 bits packed", Layout(24, false, 0xFF0000, 0xFF00, 0xFF),
       {0x56, 0x34, 0x12, 0xFF, 0x00, 0x80, 0xAA, 0xAA, 1, 2, 3, 4, 5, 6, 0xAA, 0xAA},
       {0x123456, 0x8000FF, 0x030201, 0x060504}},
      // 5-6-5: full levels and the middle ones.
      {"16 bits 5-6-5", Layout(16, false, 0xF800, 0x07E0, 0x001F),
       {0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00, 0x10, 0x84},
       {0xFF0000, 0x00FF00, 0x0000FF, 0x848284}},
      {"16 bits 5-5-5, high byte first, rows of 16 bits", Layout(16, true, 0x7C00, 0x03E0, 0x001F, 16),
       {0x7F, 0xFF, 0x00, 0x00, 0x00, 0x1F, 0x03, 0xE0},
       {0xFFFFFF, 0, 0x0000FF, 0x00FF00}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint32_t> out(6, 0xDEADBEEF);  // a stride of three: the third column stays
    ASSERT_TRUE(ConvertRows(c.layout, c.data.data(), c.data.size(), 2, 2, out.data(), 3));
    EXPECT_EQ(out, (std::vector<uint32_t>{c.want[0], c.want[1], 0xDEADBEEF, c.want[2], c.want[3], 0xDEADBEEF}));
  }
}

TEST(X11Pixels, RefusesWhatItCannotReadAndWritesNothing) {
  const std::vector<uint8_t> data(64, 0x55);
  struct Case {
    const char* name;
    PixelLayout layout;
    size_t length;
    int width, height;
  };
  const Case cases[] = {
      {"8 bits", Layout(8, false, 0xE0, 0x1C, 0x03), 64, 2, 2},
      {"a channel with a gap", Layout(32, false, 0xFF00FF, 0xFF00, 0xFF), 64, 2, 2},
      {"no blue", Layout(32, false, 0xFF0000, 0xFF00, 0), 64, 2, 2},
      {"an odd row pad", Layout(32, false, 0xFF0000, 0xFF00, 0xFF, 24), 64, 2, 2},
      {"the last row short", Layout(32, false, 0xFF0000, 0xFF00, 0xFF), 15, 2, 2},
      {"no pixels", Layout(32, false, 0xFF0000, 0xFF00, 0xFF), 64, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint32_t> out(4, 0xDEADBEEF);
    EXPECT_FALSE(ConvertRows(c.layout, data.data(), c.length, c.width, c.height, out.data(), 2));
    EXPECT_EQ(out, std::vector<uint32_t>(4, 0xDEADBEEF));
  }
}

bool Near(uint32_t got, uint32_t want) {
  for (int shift : {0, 8, 16})
    if (std::abs(static_cast<int>(got >> shift & 0xFF) - static_cast<int>(want >> shift & 0xFF)) > 1) return false;
  return true;
}

// A reading that reaches past the root's right and bottom edges keeps the
// area's size; what lies outside the root is black. A server that went
// away is a refusal, not an exit.
TEST(X11Screen, TheRootHoldsAnotherProgramsWindowAtEveryDepth) {
  for (const char* screen : {"640x480x24", "640x480x16"}) {
    SCOPED_TRACE(screen);
    std::string display;
    {
      xvfb::Server x;
      std::string error;
      ASSERT_TRUE(x.Start(screen, &error)) << error;
      display = x.Display();
      x11test::OtherProgram other(display);
      ASSERT_TRUE(other.Connected());
      uint32_t root = 0, window = 0;
      ASSERT_TRUE(other.PaintRoot(0x205A28, &root));
      ASSERT_TRUE(other.Window(100, 80, 200, 120, 0xC87828, &window));
      platform::Surface s;
      ASSERT_TRUE(ReadRoot(display.c_str(), RECT{50, 40, 690, 520}, &s));
      ASSERT_EQ(s.width, 640);
      ASSERT_EQ(s.height, 480);
      const auto at = [&](int x, int y) { return s.Row(y - 40)[x - 50] & 0xFFFFFF; };
      EXPECT_TRUE(Near(at(200, 140), window)) << std::hex << at(200, 140) << " for " << window;
      EXPECT_TRUE(Near(at(99, 140), root)) << std::hex << at(99, 140) << " for " << root;
      EXPECT_TRUE(Near(at(639, 479), root)) << std::hex << at(639, 479);
      EXPECT_EQ(at(640, 100), 0u) << "right of the root";
      EXPECT_EQ(at(100, 480), 0u) << "below the root";
      platform::Surface outside;
      EXPECT_FALSE(ReadRoot(display.c_str(), RECT{700, 0, 800, 100}, &outside)) << "no part on the root";
    }
    platform::Surface gone;
    EXPECT_FALSE(ReadRoot(display.c_str(), RECT{0, 0, 10, 10}, &gone)) << "the server has stopped";
  }
}

}  // namespace
