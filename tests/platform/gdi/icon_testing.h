// Icons for tests, made from their pixels.
#pragma once

#include <cstdint>

#include "platform/gdi/gdi.h"

namespace gditest {

// A w x h icon from 32-bit 0xRRGGBB pixels, top row first, and a 1-bit mask
// whose rows are padded to 16 bits (1 = transparent).
inline HICON IconFromBits(int w, int h, const uint32_t* color, const uint8_t* mask) {
  HBITMAP c = CreateBitmap(w, h, 1, 32, color);
  HBITMAP m = CreateBitmap(w, h, 1, 1, mask);
  ICONINFO ii{TRUE, 0, 0, m, c};
  HICON icon = CreateIconIndirect(&ii);
  // The icon keeps copies: the caller's bitmaps may go at once.
  DeleteObject(c);
  DeleteObject(m);
  return icon;
}

}  // namespace gditest
