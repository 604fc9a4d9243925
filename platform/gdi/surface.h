// A 32-bit pixel surface: what every top-level window draws into and what the
// display backend shows. Pixels are 0x00RRGGBB words (bytes B, G, R, X in
// memory), rows top-down; X is ignored when shown.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/gdi/region.h"
#include "platform/types.h"

namespace platform {

// A fresh value of the one counter behind every pixel store's generation. It
// never repeats, so a store whose generation is what it was holds the same pixels.
inline uint64_t NextPixelGeneration() {
  static std::atomic<uint64_t> counter{0};
  return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

// A plain copy from a bitmap into a surface, as the gdi layer remembers the
// last one: repeating it while neither side changed would rewrite the same bytes.
struct SurfaceCopy {
  uint64_t generation = 0;        // the surface's, right after the copy
  const void* source = nullptr;   // the bitmap read
  uint64_t sourceGeneration = 0;  // its generation then
  POINT shift{0, 0};              // source pixel = surface pixel + shift
  RECT area{0, 0, 0, 0};          // surface pixels written, before the clip
  Region clip;
};

struct Surface {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;  // width * height
  // Changes since the backend last presented (union box; empty when clean).
  RECT dirty{0, 0, 0, 0};
  // Held while drawing or presenting across threads (the display thread reads).
  std::recursive_mutex lock;
  // Moves on with every store into the pixels (under the lock).
  uint64_t generation = NextPixelGeneration();
  SurfaceCopy lastCopy;

  void Resize(int w, int h, uint32_t fill = 0) {
    width = w < 0 ? 0 : w;
    height = h < 0 ? 0 : h;
    pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), fill);
    dirty = RECT{0, 0, width, height};
    generation = NextPixelGeneration();
  }
  uint32_t* Row(int y) { return pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(width); }
  const uint32_t* Row(int y) const { return pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(width); }
  void MarkDirty(const RECT& r) {
    if (r.right <= r.left || r.bottom <= r.top) return;
    generation = NextPixelGeneration();
    if (dirty.right <= dirty.left || dirty.bottom <= dirty.top) {
      dirty = r;
      return;
    }
    if (r.left < dirty.left) dirty.left = r.left;
    if (r.top < dirty.top) dirty.top = r.top;
    if (r.right > dirty.right) dirty.right = r.right;
    if (r.bottom > dirty.bottom) dirty.bottom = r.bottom;
  }
  // Fills what of `r` lies within `clip` and the surface (under the lock).
  void Fill(const Region& clip, const RECT& r, uint32_t pixel) {
    for (RECT q : clip.Rects()) {
      if (q.left < r.left) q.left = r.left;
      if (q.top < r.top) q.top = r.top;
      if (q.right > r.right) q.right = r.right;
      if (q.bottom > r.bottom) q.bottom = r.bottom;
      if (q.left < 0) q.left = 0;
      if (q.top < 0) q.top = 0;
      if (q.right > width) q.right = width;
      if (q.bottom > height) q.bottom = height;
      if (q.right <= q.left || q.bottom <= q.top) continue;
      for (int y = q.top; y < q.bottom; ++y) std::fill(Row(y) + q.left, Row(y) + q.right, pixel);
      MarkDirty(q);
    }
  }
};

}  // namespace platform
