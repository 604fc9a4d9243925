// A named table of up to 256 colours: the global palettes that ".quad" files
// hold and sprites name, and temporary palettes for finding the nearest entry.
#pragma once

#include <cstddef>

#include "platform/types.h"

class Palette {
 public:
  static constexpr UINT kMaxEntries = 256;
  static constexpr size_t kQuadHeaderSize = 34;  // name (32) and count (2)

  // Fills the palette from a ".quad" file image: name, count and entries.
  // A count past 256 or past the file is cut to what fits; a file shorter
  // than its header (or null data) is refused and leaves the palette as it was.
  bool Load(const BYTE* data, size_t size);
  // The name (at most 31 bytes kept) and the first min(count, 256) entries.
  void Set(const BYTE* entries, UINT count, const char* name);
  // The first entry nearest to a 0x00BBGGRR colour by the sum of the absolute
  // cubed channel differences; 0 when none comes nearer than 1000000.
  UINT FindNearest(COLORREF color) const;

  const BYTE* GetEntries() const { return entries_; }
  UINT GetCount() const { return count_; }
  const char* GetName() const { return name_; }

 private:
  char name_[32] = {};
  BYTE entries_[kMaxEntries * 3] = {};  // red, green, blue
  UINT count_ = 0;
};
