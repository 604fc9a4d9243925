// The X server's own screen pixels: what every program shows, not only ours.
// A connection of its own per reading (XCB: errors come back as values, no
// process-wide handler is touched), so any thread may read.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/gdi/surface.h"
#include "platform/types.h"

namespace platform::display::x11 {

// How an X server lays out the pixels of a Z-format image.
struct PixelLayout {
  int bitsPerPixel = 0;  // 16, 24 or 32 are read
  int scanlinePad = 32;  // bits each row is padded to
  bool msbFirst = false;  // the server's image byte order
  uint32_t redMask = 0, greenMask = 0, blueMask = 0;  // a true-colour visual's channels
};

// The bytes of one row of `width` pixels.
size_t RowBytes(const PixelLayout& layout, int width);

// Rows of a Z-format image into 0x00RRGGBB words, each channel widened to 8
// bits. False, writing nothing, for a layout it cannot read or when `length`
// is short of `height` rows.
bool ConvertRows(const PixelLayout& layout, const uint8_t* data, size_t length, int width, int height,
                 uint32_t* out, size_t outStride);

// Reads `area` (root window coordinates) of the default screen of `display`
// (null: $DISPLAY) into `into`, sized to the area; what lies outside the root
// window stays black. False when the server cannot be reached, its root has
// no true-colour visual, or a reply is refused.
bool ReadRoot(const char* display, const RECT& area, Surface* into);

}  // namespace platform::display::x11
