// The 32-bit memory surface the drawing benchmarks draw into.
#pragma once

#include "platform/gdi/gdi.h"

namespace benchdib {

// A top-down 32-bit DIB section of w x h, ready to select into `dc`.
inline HBITMAP TopDown32(HDC dc, int w, int h) {
  const BITMAPINFO bi = platform::Dib32Info(w, h);
  void* bits = nullptr;
  return CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
}

}  // namespace benchdib
