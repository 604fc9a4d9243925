// Sprite files as the resource manager reads them: a file is refused or
// decoded whole, and what is accepted holds every frame it announces.
#include <cstdlib>

#include "engine/render/image_info.h"
#include "image/picture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool budgeted = (SetCPictureMemoryLimit(2u << 20), true);
  (void)budgeted;
  ImageInfo info;
  const UINT total = ParsePps(data, size, info);
  if (!total) return 0;
  const size_t frame = static_cast<size_t>(info.width) * info.height * ImageBytesPerPixel(info.flags);
  if (total != info.dataSize || frame * info.frameCount > total || !info.pixels) std::abort();
  volatile unsigned sum = 0;
  for (size_t i = 0; i < total; i += 61) sum = sum + info.pixels[i];
  if ((info.flags & IMAGE_DELAYS) && !info.delays) std::abort();
  if ((info.flags & IMAGE_OWN_PALETTE) && !(info.flags & IMAGE_GLOBAL_PALETTE)) sum = sum + info.palette[255 * 3 + 2];
  return 0;
}
