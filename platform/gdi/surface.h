// A 32-bit pixel surface: what every top-level window draws into and what the
// display backend shows. Pixels are 0x00RRGGBB words (bytes B, G, R, X in
// memory), rows top-down; X is ignored when shown.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/types.h"

namespace platform {

struct Surface {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;  // width * height
  // Changes since the backend last presented (union box; empty when clean).
  RECT dirty{0, 0, 0, 0};
  // Held while drawing or presenting across threads (the display thread reads).
  std::recursive_mutex lock;

  void Resize(int w, int h, uint32_t fill = 0) {
    width = w < 0 ? 0 : w;
    height = h < 0 ? 0 : h;
    pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), fill);
    dirty = RECT{0, 0, width, height};
  }
  uint32_t* Row(int y) { return pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(width); }
  const uint32_t* Row(int y) const { return pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(width); }
  void MarkDirty(const RECT& r) {
    if (r.right <= r.left || r.bottom <= r.top) return;
    if (dirty.right <= dirty.left || dirty.bottom <= dirty.top) {
      dirty = r;
      return;
    }
    if (r.left < dirty.left) dirty.left = r.left;
    if (r.top < dirty.top) dirty.top = r.top;
    if (r.right > dirty.right) dirty.right = r.right;
    if (r.bottom > dirty.bottom) dirty.bottom = r.bottom;
  }
};

}  // namespace platform
