// File images of a canvas: 24-bit BMP, RGBA PNG (pixels of the key colour
// transparent and still holding that colour) and the engine's sprite format
// (colour frames, zlib-packed, key pixels with alpha 0). The same canvas
// always gives the same bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/asset_builder/canvas.h"

namespace assets {

using Bytes = std::vector<uint8_t>;

constexpr COLORREF kNoKey = 0xFFFFFFFFu;

Bytes EncodeBmp24(const Canvas& c);
Bytes EncodePng(const Canvas& c, COLORREF key);
// One 32-bit image with its AND mask; key pixels transparent (and still the key colour).
Bytes EncodeIco(const Canvas& c, COLORREF key);
// Frames of equal size; the header carries the key.
Bytes EncodePps(const std::vector<const Canvas*>& frames, COLORREF key);

// Writes a file (Linux path); false when it cannot.
bool WriteFileBytes(const std::string& path, const Bytes& bytes);

}  // namespace assets
