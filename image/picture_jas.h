// JPEG-2000 (JP2 files and raw code streams) through OpenJPEG: three equal
// components become a 24-bit picture, anything else a set of grey
// components of which the frame number picks one.
#pragma once

#include "image/picture.h"

struct opj_image;

class CPictureJAS : public CPicture {
 public:
  CPictureJAS() : CPicture(CPICTURE_FORMAT_JP2) {}

  // typeCode: 11 or 12 as asked for, 0 when tried for an unknown type; the
  // picture keeps it as its type.
  bool Decode(CPicFile* stream, DWORD typeCode);
  // The type code is the one this object was given (the decoding entry's).
  bool Decode(CPicFile* stream) { return Decode(stream, info.type); }

  // One decoded component.
  struct Plane;

 private:
  bool DecodeImage(opj_image* image, DWORD typeCode);
  bool DecodeComponents(const Plane* planes, int count, DWORD typeCode);
};
