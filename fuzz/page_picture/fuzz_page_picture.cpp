// The advert page's pictures come from a remote server: any bytes must decode
// to a bitmap of the size reported, within the side and the page's budget,
// or to nothing, without harm.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/mfc/htmlview_image.h"

namespace {

constexpr int64_t kBudget = 1 << 18;  // what a page has left after its larger pictures

// A bitmap as DecodeImage promises it; its rows' ends read, so the whole picture is there.
void Check(HBITMAP bitmap, int width, int height, int64_t most) {
  if (width <= 0 || height <= 0 || width > platform::html::kMaxPictureSide ||
      height > platform::html::kMaxPictureSide || int64_t{width} * height > most)
    __builtin_trap();
  BITMAP bm{};
  if (GetObjectA(bitmap, sizeof bm, &bm) != sizeof bm || bm.bmWidth != width || bm.bmHeight != height ||
      bm.bmBitsPixel != 32 || bm.bmBits == nullptr)
    __builtin_trap();
  const auto* bits = static_cast<const uint32_t*>(bm.bmBits);
  volatile uint32_t sink = 0;
  for (size_t y = 0; y < static_cast<size_t>(height); ++y)
    sink = sink + bits[y * width] + bits[y * width + width - 1];
  (void)sink;
  DeleteObject(bitmap);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  int width = -1, height = -1;
  if (HBITMAP bitmap = platform::html::DecodeImage(bytes, &width, &height))
    Check(bitmap, width, height, int64_t{platform::html::kMaxPictureSide} * platform::html::kMaxPictureSide);
  if (HBITMAP bitmap = platform::html::DecodeImage(bytes, kBudget, &width, &height))
    Check(bitmap, width, height, kBudget);
  return 0;
}
