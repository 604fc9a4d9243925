/*
 * Holds a small colour table with a name, filled from a file image or from raw entries, and finds
 * the entry closest to a colour.
 */
#include "engine/render/palette.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

bool Palette::Load(const BYTE* data, size_t size) {
  if (!data || size < kQuadHeaderSize) return false;
  const UINT stored = data[32] | (data[33] << 8);
  // A 40-byte image has room for (40 - 34) / 3 = 2 entries, whatever count it stores.
  const UINT count = static_cast<UINT>(std::min<size_t>({stored, kMaxEntries, (size - kQuadHeaderSize) / 3}));
  std::memcpy(name_, data, sizeof name_);
  // The 32 name bytes may fill the field with no terminator.
  name_[sizeof name_ - 1] = '\0';
  std::memcpy(entries_, data + kQuadHeaderSize, static_cast<size_t>(count) * 3);
  count_ = count;
  return true;
}

void Palette::Set(const BYTE* entries, UINT count, const char* name) {
  std::memset(name_, 0, sizeof name_);
  if (name) std::strncpy(name_, name, sizeof name_ - 1);
  count_ = std::min(count, kMaxEntries);
  // With null entries the count still changes, over the colours already held.
  if (entries) std::memcpy(entries_, entries, static_cast<size_t>(count_) * 3);
}

UINT Palette::FindNearest(COLORREF color) const {
  const int r = color & 0xFF, g = (color >> 8) & 0xFF, b = (color >> 16) & 0xFF;
  auto cube = [](int d) { return std::abs(d * d * d); };
  int best = 1000000;
  UINT bestIndex = 0;
  for (UINT i = 0; i < count_; ++i) {
    const BYTE* e = entries_ + i * 3;
    const int distance = cube(r - e[0]) + cube(g - e[1]) + cube(b - e[2]);
    if (distance == 0) return i;
    // One channel off by 100 gives exactly 1000000, which is not below the start value.
    if (distance < best) {
      best = distance;
      bestIndex = i;
    }
  }
  return bestIndex;
}
