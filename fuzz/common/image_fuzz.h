// Shared body of the image decoder fuzz targets: decode as a picture loader
// would, but leave pictures that are legal and merely huge to the size limit
// (tested on its own), so that a run spends its time on parsing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/picture.h"

namespace fuzz_image {

constexpr uint64_t kMaxPixels = 1u << 20;
constexpr uint64_t kMaxFramePixels = 1u << 24;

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
  const DWORD n = static_cast<DWORD>(size);
  CPicture dims;
  dims.SetEscape(-1);
  if (dims.Decode(data, n, type) && static_cast<uint64_t>(dims.GetWidth()) * dims.GetHeight() > kMaxPixels) return;

  CPicture pic(data, n, type);
  if (!pic.IsValid()) return;
  // A GIF whose screen says 0 × 0 takes its first frame's size, which the
  // dimensions above do not know yet.
  if (static_cast<uint64_t>(pic.GetWidth()) * pic.GetHeight() > kMaxPixels) return;
  Touch(pic);
  const long frames = pic.GetNumFrames();
  if (frames > 1 && static_cast<uint64_t>(frames) * pic.GetWidth() * pic.GetHeight() <= kMaxFramePixels) {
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
  pic.Flip();
  pic.Mirror();
  pic.RotateLeft();
  pic.Negative();
}

}  // namespace fuzz_image
