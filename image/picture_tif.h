// TIFF through libtiff: RGB-like pictures through libtiff's RGBA reader,
// bilevel, grey, palette and big-palette pictures strip by strip (or tile by
// tile) through our own bit movers, CIELAB converted here, the orientation
// tag applied; pages are frames.
#pragma once

#include <tiffio.h>

#include "image/picture.h"

// libtiff over a library stream (its own TIFFOpenExt has another meaning, so
// the names carry the project's prefix). Errors and warnings go to the log;
// no single allocation of libtiff exceeds the picture limit.
TIFF* MjTIFFFdOpenEx(CPicFile* stream, const char* name, const char* mode);
TIFF* MjTIFFOpenEx(CPicFile* stream, const char* mode);

class CPictureTIF : public CPicture {
 public:
  CPictureTIF() : CPicture(CPICTURE_FORMAT_TIF) {}
  ~CPictureTIF() override;
  CPictureTIF(const CPictureTIF&) = delete;
  CPictureTIF& operator=(const CPictureTIF&) = delete;

  // The page named by the frame number; with retrieve-all-frames every page
  // also lands in the frame array.
  bool Decode(CPicFile* stream);

  static void TileToStrip(BYTE* out, const BYTE* in, uint32_t rows, uint32_t cols, int64_t outSkew,
                          int64_t inSkew);
  // Unpacks count samples of the given width (most significant bit first)
  // into one byte each: the sample itself up to 8 bits, its high byte above.
  static void MoveBits(BYTE* dst, const BYTE* src, uint32_t count, uint32_t bits);
  // Samples of more than 8 bits through a palette of 2^bits entries into
  // blue-green-red pixels.
  static void MoveBitsPal(BYTE* dst, const BYTE* src, uint32_t count, uint32_t bits, const RGBQUAD* palette);

 private:
  bool DecodeOpened(TIFF* tif);
  bool ReadRgba(TIFF* tif, uint16_t samples);
  bool ReadRgbStrips(TIFF* tif, uint32_t rowsPerStrip);
  void LoadAllPages(TIFF* tif);

  TIFF* m_tif = nullptr;  // never set by the decoder, which keeps its handle local
  bool m_countPages = true;
};
