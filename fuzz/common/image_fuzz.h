// Shared body of the image decoder fuzz targets: decode as a picture loader
// would, all frames kept. No decode is skipped for its size: the library's
// memory limit is lowered to a budget that keeps one run quick, so that huge
// pictures and animations meet the limit's checks instead of the harness's.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/picture.h"

namespace fuzz_image {

constexpr uint64_t kMemoryBudget = 2u << 20;
// The transforms after the decode walk a picture pixel by pixel (eight to a
// byte at one bit); a million pixels reach all their paths.
constexpr uint64_t kTransformPixels = 1u << 20;

inline void Touch(const CPicture& pic) {
  volatile unsigned sum = 0;
  const long w = pic.GetWidth(), h = pic.GetHeight();
  for (long y = 0; y < h; y += 1 + h / 16)
    for (long x = 0; x < w; x += 1 + w / 16) {
      RGBQUAD c = pic.GetPixelColor(x, y, true);
      sum = sum + c.rgbRed + pic.GetPixelIndex(x, y) + pic.AlphaGet(x, y);
    }
  (void)sum;
}

inline void Run(const uint8_t* data, size_t size, DWORD type) {
  if (size > 0xFFFFFFF) return;
  static const bool budgeted = (SetCPictureMemoryLimit(kMemoryBudget), true);
  (void)budgeted;
  const DWORD n = static_cast<DWORD>(size);
  CPicture dims;
  dims.SetEscape(-1);
  dims.Decode(data, n, type);

  CPicture pic(data, n, type);
  if (!pic.IsValid()) return;
  Touch(pic);
  const long frames = pic.GetNumFrames();
  if (frames > 1) {
    pic.SetRetrieveAllFrames(true);
    pic.SetFrame(frames - 1);
    if (pic.Decode(data, n, type)) {
      for (long i = 0; i < pic.GetNumFrames(); i++) {
        CPicture* f = pic.GetFrame(i);
        if (f == nullptr) break;
        CPicture copy;
        copy.Copy(*f);
        Touch(copy);
      }
    }
    pic.DestroyFrames();
  }
  if (static_cast<uint64_t>(pic.GetWidth()) * pic.GetHeight() > kTransformPixels) return;
  pic.Flip();
  pic.Mirror();
  pic.RotateLeft();
  pic.Negative();
}

}  // namespace fuzz_image
