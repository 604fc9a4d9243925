// Glyphs for the text calls: the face table, FreeType faces cached per file,
// sized fonts with their glyph caches, and the box rasteriser tests switch to.
// Internal to the gdi layer.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/gdi/text.h"

namespace platform::gdi::font {

// A glyph placed in its cell: (x, y) is its top-left relative to the pen
// position and the cell's top row; rows outside the cell are already cut.
// One byte per pixel, 0 or 1, row-major.
struct Glyph {
  int x = 0, y = 0, width = 0, height = 0;
  std::vector<uint8_t> bits;
  bool Lit(int col, int row) const { return bits[static_cast<size_t>(row) * static_cast<size_t>(width) + col] != 0; }
};

// What a sized font looks like in pixels.
struct Metrics {
  int em = 0;       // vertical pixel size of the em square
  int xem = 0;      // horizontal pixel size (differs when a width was asked)
  int height = 0;   // cell height: ascent + descent
  int ascent = 0;   // rows above the baseline
  int half = 0;     // advance of a single-byte character
  int full = 0;     // advance of any other character
  int ulTop = 0;    // underline rows within the cell
  int ulThickness = 1;
};

class SizedFont;

// Guards FreeType, the caches and every SizedFont. Never held together with
// the gdi object table or a surface lock.
std::unique_lock<std::mutex> EngineLock();

// Under EngineLock. The same request gives the same shared object while it is
// cached, so fonts created per text tag keep their glyphs.
std::shared_ptr<SizedFont> Resolve(const LOGFONTA& lf);
const Metrics& MetricsOf(const SizedFont& f);
// `wide`: the character takes a full advance (a double-byte character).
std::shared_ptr<const Glyph> GlyphOf(SizedFont& f, char32_t cp, bool wide);

// Bumped when the rasteriser is switched, so fonts resolve again.
unsigned Generation();

}  // namespace platform::gdi::font
