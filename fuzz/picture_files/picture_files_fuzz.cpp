// BMP and ICO bytes as LoadImage reads them from files: the reader must
// refuse cleanly, and what it accepts must be a whole picture.
#include <cstdlib>

#include "platform/gdi/icon_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace platform::gdi;
  Picture p;
  if (ParseBmp(data, size, &p) && !p.Valid()) std::abort();
  for (int want : {0, 16, 48}) {
    Picture icon;
    if (ParseIco(data, size, want, want, &icon) && !icon.Valid()) std::abort();
  }
  return 0;
}
