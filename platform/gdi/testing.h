// Test API: the pixels of any DC or window surface, and a PNG of them for a
// person to look at.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "platform/gdi/surface.h"
#include "platform/types.h"

namespace platform::testing {

struct PixelImage {
  int width = 0;
  int height = 0;
  std::vector<COLORREF> pixels;  // rows top-down, 0x00BBGGRR

  COLORREF At(int x, int y) const { return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + x]; }
};

// A memory DC gives its selected bitmap; a target DC the surface from its
// origin to the far corner of its drawing area.
bool ReadDcPixels(HDC dc, PixelImage* out);
bool ReadSurfacePixels(Surface& surface, PixelImage* out);
bool WritePng(const PixelImage& image, const std::string& path);
// Reads a PNG (any format libpng takes) as RGB pixels; golden pictures are compared this way.
bool ReadPng(const std::string& path, PixelImage* out);

// Switches every font to the box rasteriser: each glyph that is not blank is
// its whole cell lit (advance wide, cell high), so tests of other parts do not
// depend on font files. Metrics keep their rules (ascent 4/5 of the cell).
void UseBoxGlyphs(bool on);

// LoadImage keeps a bitmap file's picture while the file is unchanged, once
// the file's last change is `settle` older than its reading (100 ms; a test
// that may count every file as settled must change files only in ways a stat
// sees). The count is of picture files opened for reading.
void SetPictureFileSettleTime(std::chrono::nanoseconds settle);
size_t PictureFileReads();

}  // namespace platform::testing
