// The advert page's pictures come from a remote server: any bytes must decode
// to a bitmap of the size reported, or to nothing, without harm.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/mfc/htmlview_render.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int width = -1, height = -1;
  HBITMAP bitmap = platform::html::DecodeImage(std::string(reinterpret_cast<const char*>(data), size), &width, &height);
  if (bitmap == nullptr) return 0;
  if (width <= 0 || height <= 0 || width > 4096 || height > 4096) __builtin_trap();
  BITMAP bm{};
  if (GetObjectA(bitmap, sizeof bm, &bm) != sizeof bm || bm.bmWidth != width || bm.bmHeight != height ||
      bm.bmBitsPixel != 32 || bm.bmBits == nullptr)
    __builtin_trap();
  // Every row's first and last pixel: the whole picture is there.
  const auto* bits = static_cast<const uint32_t*>(bm.bmBits);
  volatile uint32_t sink = 0;
  for (size_t y = 0; y < static_cast<size_t>(height); ++y)
    sink = sink + bits[y * width] + bits[y * width + width - 1];
  (void)sink;
  DeleteObject(bitmap);
  return 0;
}
