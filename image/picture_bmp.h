// Windows and OS/2 device-independent bitmaps: 1 to 32 bits per pixel,
// uncompressed, bit fields or run-length encoded (RLE8, RLE4).
#pragma once

#include "image/picture.h"

class CPictureBMP : public CPicture {
 public:
  CPictureBMP() : CPicture(CPICTURE_FORMAT_BMP) {}
  bool Decode(CPicFile* stream);

  // Reads the information header and leaves the stream after it. Masks of a
  // longer bit-field header are returned in masks (hasMasks set).
  bool ReadBitmapInfo(CPicFile* stream, BITMAPINFOHEADER* header, DWORD masks[3] = nullptr,
                      bool* hasMasks = nullptr);

 private:
  // The raster as stored (uncompressed rows), black where the file ends early.
  void ReadRows(CPicFile* stream);
  void DecodeRle8(CPicFile* stream);
  void DecodeRle4(CPicFile* stream);
};
