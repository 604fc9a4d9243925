// Decodes picture files (every format but the engine's own sprites) through
// the image library into an ImageInfo: top-down rows, colour pictures as
// blue-green-red-alpha with the transparent colour at alpha 0, palettised
// ones (up to 256 colours) as indexes with the palette as red-green-blue,
// the frames of an animation one below the other with their delays in ms.
// An uncompressed 24- or 32-bit BMP with every row in the file is read from
// its rows straight into the record, to the same result, with no decode canvas.
#pragma once

#include <cstddef>

#include "engine/render/image_info.h"

class PictureLoader {
 public:
  // The library's image type for a lower-case extension (".gif" ...), 0 for
  // one the loader does not take.
  static DWORD TypeForExtension(const char* extension);

  // Reads the whole file ('/' read as '\') and decodes it: 0 for an empty
  // path, a file that does not open (logged) or one LoadMemory refuses.
  int LoadFile(const char* path, const char* extension, ImageInfo& info);
  // 1 when decoded, 0 for an extension not in the table or a picture larger
  // than the record holds (65535 pixels a side, the library's memory limit). `info` arrives with its resource id, colour key
  // and flags 1; a picture the library cannot decode loads as 0 x 0.
  int LoadMemory(const BYTE* data, size_t size, const char* extension, ImageInfo& info);

 private:
  static bool RecordCanHold(const BYTE* data, size_t size, DWORD type);
};
