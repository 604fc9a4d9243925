// ".quad" palette files: a palette holds at most 256 entries, all read from
// the file, and a name that ends inside its 32 bytes.
#include <cstdlib>
#include <cstring>

#include "engine/render/palette.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Palette p;
  if (!p.Load(data, size)) return 0;
  if (p.GetCount() > Palette::kMaxEntries || Palette::kQuadHeaderSize + p.GetCount() * 3 > size) std::abort();
  if (std::strlen(p.GetName()) > 31) std::abort();
  if (p.FindNearest(size >= 3 ? data[0] | (data[1] << 8) | (data[2] << 16) : 0) >= Palette::kMaxEntries) std::abort();
  return 0;
}
