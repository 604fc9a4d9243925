// Small pictures made in code for the drawing tests, and a 32-bit target to
// draw them into.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/render/blitters.h"
#include "engine/render/image_info.h"

namespace enginetest {

// A 32-bit picture from 0xAARRGGBB values, rows top to bottom.
inline std::unique_ptr<ImageInfo> Picture32(WORD width, WORD rows, const std::vector<uint32_t>& argb, UINT flags,
                                            WORD frames = 1) {
  auto info = std::make_unique<ImageInfo>();
  info->width = width;
  info->height = static_cast<WORD>(rows / frames);
  info->frameCount = frames;
  info->flags = flags;
  info->dataSize = static_cast<UINT>(argb.size() * 4);
  info->pixels = new BYTE[info->dataSize];
  std::memcpy(info->pixels, argb.data(), info->dataSize);
  return info;
}

// A palettised picture (1 byte per pixel, or index and alpha with IMAGE_ALPHA)
// with its own palette of red, green, blue entries.
inline std::unique_ptr<ImageInfo> PicturePal8(WORD width, WORD height, const std::vector<BYTE>& pixels, UINT flags,
                                              const std::vector<BYTE>& rgb, UINT key = kNoTransparentIndex) {
  auto info = std::make_unique<ImageInfo>();
  info->width = width;
  info->height = height;
  info->frameCount = 1;
  info->flags = flags | IMAGE_OWN_PALETTE;
  info->colorKey = key;
  info->dataSize = static_cast<UINT>(pixels.size());
  info->pixels = new BYTE[pixels.size()];
  std::memcpy(info->pixels, pixels.data(), pixels.size());
  if (!rgb.empty()) {
    info->palette = new BYTE[256 * 3]();
    std::memcpy(info->palette, rgb.data(), rgb.size());
    info->paletteCount = static_cast<WORD>(rgb.size() / 3);
  } else {
    info->flags &= ~IMAGE_OWN_PALETTE;
  }
  return info;
}

struct Target {
  std::vector<uint32_t> pixels;
  PixelBuffer buffer;
  Target(INT width, INT height, uint32_t fill = 0) : pixels(static_cast<size_t>(width) * height, fill) {
    buffer = PixelBuffer{reinterpret_cast<BYTE*>(pixels.data()), width, height, 4};
  }
  uint32_t At(INT x, INT y) const { return pixels[static_cast<size_t>(y) * buffer.width + x]; }
};

// A geometry whose unrotated box starts at screen (left, top); world = screen.
inline EntityGeometry At(INT left, INT top, INT width, INT height, double angle = 0, UINT flags = 0) {
  EntityGeometry g;
  const INT x = left + (width + 1) / 2, y = top + (height + 1) / 2;
  g.screenX = g.x = x;
  g.screenY = g.y = y;
  g.width = width;
  g.height = height;
  g.angle = angle;
  g.drawFlags = flags;
  return g;
}

}  // namespace enginetest
