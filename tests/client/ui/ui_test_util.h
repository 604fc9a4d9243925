// Helpers of the framework's window tests: waiting for another thread's
// windows to reach a state, pixels of a control, a small BMP file.
#pragma once

#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/user/testing.h"
#include "platform/user/user.h"
#include "tests/common/surface_colour.h"

namespace client_test {

// True once `pred` holds; false when it has not after 20 s (a hung thread).
template <class Pred>
bool WaitUntil(Pred pred) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!pred()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

// A COLORREF as the surfaces hold it (0x00RRGGBB).
inline uint32_t SurfaceColor(COLORREF c) { return surface::Colour(c); }

// A w × h 24-bit BMP file of one colour (0xRRGGBB).
inline std::string SolidBmp(int w, int h, uint32_t rgb) {
  const int row = (w * 3 + 3) & ~3;
  std::string b(54 + static_cast<size_t>(row * h), '\0');
  auto put32 = [&b](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
  };
  b[0] = 'B';
  b[1] = 'M';
  put32(2, static_cast<uint32_t>(b.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(w));
  put32(22, static_cast<uint32_t>(h));
  b[26] = 1;
  b[28] = 24;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const size_t at = 54 + static_cast<size_t>(y * row + x * 3);
      b[at] = static_cast<char>(rgb & 0xFF);
      b[at + 1] = static_cast<char>((rgb >> 8) & 0xFF);
      b[at + 2] = static_cast<char>((rgb >> 16) & 0xFF);
    }
  return b;
}

// The same written to `path`, its colour a COLORREF.
inline void WriteSolidBmp(const std::string& path, int w, int h, COLORREF c) {
  std::ofstream(path, std::ios::binary) << SolidBmp(w, h, SurfaceColor(c));
}

}  // namespace client_test
