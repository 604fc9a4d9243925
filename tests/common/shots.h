// Pictures of windows for a person to look at, and what a label's rectangle
// shows: written as <MJ_SHOT_DIR>/<name>.png (the build tree's "shots").
#pragma once

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>

#include "platform/gdi/testing.h"
#include "platform/user/testing.h"

#ifndef MJ_SHOT_DIR
#define MJ_SHOT_DIR "shots"
#endif

namespace shots {

// A top-level window's surface as a PNG; false when it has none or the file fails.
inline bool Save(HWND top, const std::string& name) {
  auto surface = platform::testing::WindowSurface(top);
  platform::testing::PixelImage image;
  if (!surface || !platform::testing::ReadSurfacePixels(*surface, &image)) return false;
  std::error_code ec;
  std::filesystem::create_directories(MJ_SHOT_DIR, ec);
  return platform::testing::WritePng(image, std::string(MJ_SHOT_DIR) + "/" + name + ".png");
}

// The pixels of a control's rectangle on its top-level window's surface:
// how many have the background colour, how many not (ink), how many are black.
struct Label {
  int area = 0, background = 0, ink = 0, black = 0;
};

inline std::ostream& operator<<(std::ostream& os, const Label& l) {
  return os << "{area " << l.area << ", background " << l.background << ", ink " << l.ink << ", black " << l.black
            << "}";
}

inline Label Count(HWND top, HWND control, uint32_t background) {
  RECT r, t;
  GetWindowRect(control, &r);
  GetWindowRect(top, &t);
  OffsetRect(&r, -t.left, -t.top);
  Label l;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) {
      const uint32_t p = platform::testing::PixelAt(top, x, y) & 0xFFFFFF;
      ++l.area;
      l.background += p == background;
      l.ink += p != background;
      l.black += p == 0;
    }
  return l;
}

// How many pixels of a control's rectangle have exactly `colour` (0xRRGGBB).
inline int Pixels(HWND top, HWND control, uint32_t colour) {
  RECT r, t;
  GetWindowRect(control, &r);
  GetWindowRect(top, &t);
  OffsetRect(&r, -t.left, -t.top);
  int n = 0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) n += (platform::testing::PixelAt(top, x, y) & 0xFFFFFF) == colour;
  return n;
}

// Shows its background around some ink, not a flat fill: the background
// takes a good part of it, and text (when `text`) leaves ink.
inline bool Shows(const Label& l, bool text) {
  return l.area > 0 && l.background * 3 >= l.area && (!text || l.ink > 0);
}

}  // namespace shots
