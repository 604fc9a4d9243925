// The HTML view's pictures: the bytes a server sent, as a bitmap the page draws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/gdi/gdi.h"

namespace platform::html {

constexpr size_t kMaxPictureBytes = 8 << 20;  // a larger download fails
constexpr int kMaxPictureSide = 4096;

// PNG, JPEG, GIF (first frame) or BMP as a 32-bit bitmap, transparent pixels over
// white; null when undecodable, larger than kMaxPictureBytes, above
// kMaxPictureSide pixels a side or above maxPixels in all.
HBITMAP DecodeImage(const std::string& bytes, int64_t maxPixels, int* width, int* height);
HBITMAP DecodeImage(const std::string& bytes, int* width, int* height);  // no budget but the side

}  // namespace platform::html
