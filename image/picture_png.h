// PNG through libpng: every colour type and depth onto palette or 24-bit
// pixels, alpha channels to the alpha plane, tRNS to transparency.
#pragma once

#include "image/picture.h"

class CPicturePNG : public CPicture {
 public:
  CPicturePNG() : CPicture(CPICTURE_FORMAT_PNG) {}
  bool Decode(CPicFile* stream);

  // Widens a row of 2-bit pixels to 4-bit pixels of this image's width, in place.
  void ExpandTwoBitRow(BYTE* row) const;

  // Where libpng's warnings go; null sends them to the library log. Never stderr.
  using WarningSink = void (*)(const char* text);
  static void SetWarningSink(WarningSink sink);

  struct Reader;  // one decode's libpng state

 private:
  bool ReadGuarded(Reader& r);
  bool ReadImage(Reader& r);
  void SetPaletteAndTransparency(Reader& r);
  bool ReadRows(Reader& r);
};
