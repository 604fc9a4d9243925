// A 24-bit bottom-up BMP file in memory, for tests that hand pictures to the layer or the client.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace test_bmp {

// rgbAt(x, y) gives 0xRRGGBB for pixel (x, y), y counted from the top.
template <class RgbAt>
std::string Bmp24(int w, int h, RgbAt rgbAt) {
  const int stride = (w * 3 + 3) & ~3;
  std::string b(54 + static_cast<size_t>(stride) * h, '\0');
  auto put = [&b](size_t at, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
  };
  b[0] = 'B';
  b[1] = 'M';
  put(2, static_cast<uint32_t>(b.size()), 4);
  put(10, 54, 4);
  put(14, 40, 4);
  put(18, static_cast<uint32_t>(w), 4);
  put(22, static_cast<uint32_t>(h), 4);
  put(26, 1, 2);
  put(28, 24, 2);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) put(54 + static_cast<size_t>(h - 1 - y) * stride + x * 3, rgbAt(x, y), 3);
  return b;
}

// One colour (0xRRGGBB) all over.
inline std::string SolidBmp(int w, int h, uint32_t rgb) {
  return Bmp24(w, h, [rgb](int, int) { return rgb; });
}

}  // namespace test_bmp
