// Wireless bitmaps (type 0): a header of multi-byte integers, then 1-bit rows top first.
#pragma once

#include "image/picture.h"

class CPictureWBMP : public CPicture {
 public:
  CPictureWBMP() : CPicture(CPICTURE_FORMAT_WBMP) {}
  bool Decode(CPicFile* stream);

  // 7 value bits per byte, most significant group first; bit 7 means more follow.
  static bool ReadMultiByteInt(CPicFile* stream, DWORD* value);
};
