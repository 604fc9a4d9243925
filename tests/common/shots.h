// Pictures of windows for a person to look at, and what a label's rectangle
// shows: written as <folder>/<name>.png, the folder being MJ_SHOTS when that
// names one, else the build tree's "shots" (MJ_SHOT_DIR).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>

#include "platform/gdi/testing.h"
#include "platform/user/testing.h"

#ifndef MJ_SHOT_DIR
#define MJ_SHOT_DIR "shots"
#endif

namespace shots {

inline std::string Folder() {
  const char* env = std::getenv("MJ_SHOTS");
  return env && *env ? env : MJ_SHOT_DIR;
}

// A screen rectangle in the coordinates of a top-level window's surface.
inline RECT OnTop(HWND top, RECT screen) {
  RECT t;
  GetWindowRect(top, &t);
  OffsetRect(&screen, -t.left, -t.top);
  return screen;
}

// A control's rectangle on its top-level window's surface.
inline RECT ControlOnTop(HWND top, HWND control) {
  RECT r;
  GetWindowRect(control, &r);
  return OnTop(top, r);
}

// `name` may hold a sub-folder ("800x600/frame").
inline bool SaveImage(const platform::testing::PixelImage& image, const std::string& name) {
  const std::filesystem::path path = std::filesystem::path(Folder()) / (name + ".png");
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  return platform::testing::WritePng(image, path.string());
}

// A top-level window's surface, or the part of it under `part` (screen
// coordinates); false when it has none or the file fails.
inline bool Save(HWND top, const std::string& name, const RECT* part = nullptr) {
  auto surface = platform::testing::WindowSurface(top);
  platform::testing::PixelImage whole;
  if (!surface || !platform::testing::ReadSurfacePixels(*surface, &whole)) return false;
  if (!part) return SaveImage(whole, name);
  RECT r = OnTop(top, *part);
  RECT all{0, 0, whole.width, whole.height};
  if (!IntersectRect(&r, &r, &all)) return false;
  platform::testing::PixelImage cut;
  cut.width = r.right - r.left;
  cut.height = r.bottom - r.top;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) cut.pixels.push_back(whole.pixels[static_cast<size_t>(y * whole.width + x)]);
  return SaveImage(cut, name);
}

// The desktop as a player sees it: the X screen itself under SDL on X11,
// else our windows over the plain background.
inline bool SaveScreen(const std::string& name) {
  HDC dc = GetDC(nullptr);
  platform::testing::PixelImage image;
  const bool read = platform::testing::ReadDcPixels(dc, &image);
  ReleaseDC(nullptr, dc);
  return read && SaveImage(image, name);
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
  const RECT r = ControlOnTop(top, control);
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
  const RECT r = ControlOnTop(top, control);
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
