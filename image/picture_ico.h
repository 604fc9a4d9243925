// Windows icons and cursors: one image of the directory, a bitmap with its
// AND mask (made transparency) or an embedded PNG.
#pragma once

#include "image/picture.h"

class CPictureICO : public CPicture {
 public:
  CPictureICO() : CPicture(CPICTURE_FORMAT_ICO) {}
  bool Decode(CPicFile* stream);

 private:
  struct Entry {
    DWORD width, height;  // a 0 in the file stands for 256
    WORD bitCount;
    DWORD bytes, offset;
    bool zeroSize;        // the file says 0 × 0: an embedded PNG, or a 256 × 256 bitmap
  };
  bool DecodeEntry(CPicFile* stream, int64_t start, const Entry& e);
  bool DecodeBitmap(CPicFile* stream, const Entry& e);
  void ApplyMask(const BYTE* mask, DWORD maskRowBytes, WORD bitCount);
  void DecodeAllFrames(CPicFile* stream, int64_t start);
};
