// Picture files for the engine's picture tests, seeds and benchmarks: PNG
// through libpng, icons holding PNG images, and the BMP and GIF files of the
// image tests' fixtures.
#pragma once

#include <png.h>

#include <cstdint>
#include <vector>

#include "tests/engine/pps_writer.h"
#include "tests/image/fixtures.h"

namespace picfiles {

using Bytes = std::vector<uint8_t>;

struct Png {
  int width = 1, height = 1;
  int colorType = PNG_COLOR_TYPE_RGB_ALPHA;  // 8 bits per sample
  Bytes samples;                             // top-down rows
  bool trnsColor = false;                    // RGB: one transparent colour
  png_color_16 trns = {};
};

inline Bytes WritePng(const Png& s) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, size_t n) {
        auto* o = static_cast<Bytes*>(png_get_io_ptr(p));
        o->insert(o->end(), data, data + n);
      },
      [](png_structp) {});
  png_set_IHDR(png, info, s.width, s.height, 8, s.colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (s.trnsColor) {
    png_color_16 t = s.trns;
    png_set_tRNS(png, info, nullptr, 1, &t);
  }
  png_write_info(png, info);
  const size_t rowBytes = s.samples.size() / s.height;
  for (int y = 0; y < s.height; ++y) png_write_row(png, s.samples.data() + y * rowBytes);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// An icon whose directory lists `images` (PNG files); an entry whose image is
// empty points past the end of the file.
inline Bytes WriteIcoOfPngs(const std::vector<Bytes>& images, int width, int height) {
  Bytes out;
  ppsw::Put16(out, 0);
  ppsw::Put16(out, 1);
  ppsw::Put16(out, static_cast<uint32_t>(images.size()));
  uint32_t offset = static_cast<uint32_t>(6 + 16 * images.size());
  Bytes data;
  for (const Bytes& image : images) {
    out.push_back(static_cast<uint8_t>(width));
    out.push_back(static_cast<uint8_t>(height));
    out.push_back(0);
    out.push_back(0);
    ppsw::Put16(out, 1);
    ppsw::Put16(out, 32);
    ppsw::Put32(out, image.empty() ? 40 : static_cast<uint32_t>(image.size()));
    ppsw::Put32(out, image.empty() ? 0x100000 : offset + static_cast<uint32_t>(data.size()));
    data.insert(data.end(), image.begin(), image.end());
  }
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

// An RGBA PNG of w x h whose pixel i is (i, 2i + seed, 3i, alpha).
inline Bytes RgbaPng(int w, int h, int seed) {
  Png p;
  p.width = w;
  p.height = h;
  for (int i = 0; i < w * h; ++i) {
    p.samples.insert(p.samples.end(), {static_cast<uint8_t>(i), static_cast<uint8_t>(2 * i + seed),
                                       static_cast<uint8_t>(3 * i), static_cast<uint8_t>(255 - 10 * i)});
  }
  return WritePng(p);
}

}  // namespace picfiles
