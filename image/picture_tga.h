// Truevision TGA: colour-mapped, true-colour and grey pictures, raw or
// run-length encoded, 8 to 32 bits, either row and column order.
#pragma once

#include "image/picture.h"

class CPictureTGA : public CPicture {
 public:
  CPictureTGA() : CPicture(CPICTURE_FORMAT_TGA) {}
  bool Decode(CPicFile* stream);

  // The 18-byte file header, 16-bit fields in host order after HeaderFromFile.
  struct Header {
    BYTE idLength;
    BYTE colorMapType;
    BYTE imageType;
    WORD cmapIndex;
    WORD cmapLength;
    BYTE cmapEntrySize;
    WORD xOrigin, yOrigin;
    WORD width, height;
    BYTE pixelDepth;
    BYTE descriptor;
  };
  void HeaderFromFile(Header* header) const;

  class Input;  // buffered reading of the pixel data
  // One row of run-length packets; returns the packet byte left over for the
  // next row when the last one crosses the row's end (255: none).
  BYTE ExpandRleLine(BYTE* row, const Header& header, Input& in, long width, long y, BYTE leftOver);
  // count raw pixels into row from column x0 (row points at that column).
  void ExpandRawPixels(BYTE* row, const Header& header, Input& in, long count, long y, long x0);
};
