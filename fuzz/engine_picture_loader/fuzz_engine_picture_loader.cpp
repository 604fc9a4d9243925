// Picture files through the engine's loader, every extension it takes: the
// first byte picks the extension, the rest is the file. What loads must be a
// record whose buffers hold every frame it announces.
#include <cstdlib>

#include "engine/render/picture_loader.h"
#include "image/picture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool budgeted = (SetCPictureMemoryLimit(2u << 20), true);
  (void)budgeted;
  static const char* const kExtensions[] = {".gif", ".bmp", ".png", ".jpg", ".ico", ".tif",
                                            ".tga", ".mng", ".pcx", ".wbmp", ".wmf"};
  if (size < 1) return 0;
  const char* extension = kExtensions[data[0] % (sizeof kExtensions / sizeof *kExtensions)];
  ImageInfo info;
  info.colorKey = kDefaultColorKey;
  info.flags = IMAGE_KEYED;
  if (!PictureLoader().LoadMemory(data + 1, size - 1, extension, info)) return 0;
  const size_t frame = static_cast<size_t>(info.width) * info.height * ImageBytesPerPixel(info.flags);
  if (frame * info.frameCount != info.dataSize || (info.dataSize && !info.pixels)) std::abort();
  volatile unsigned sum = 0;
  for (size_t i = 0; i < info.dataSize; i += 61) sum = sum + info.pixels[i];
  if ((info.flags & IMAGE_DELAYS) && info.delays) sum = sum + info.delays[info.frameCount ? info.frameCount - 1 : 0];
  if (info.flags & IMAGE_OWN_PALETTE) sum = sum + info.palette[255 * 3];
  return 0;
}
