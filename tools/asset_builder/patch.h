// The colour patch every tile face cell carries at its centre: it encodes the
// cell's frame, so a test reading one pixel of a drawn table knows which face
// lies there.
#pragma once

#include "platform/types.h"

namespace assets {

constexpr int kFaceFrames = 47;

inline constexpr COLORREF PatchColour(int frame) { return RGB(static_cast<BYTE>(0x60 + frame), 0x61, 0x6A); }

// The frame a pixel's colour encodes, -1 when it is no patch colour.
inline constexpr int FrameOfPatch(COLORREF c) {
  const int r = GetRValue(c);
  if (GetGValue(c) != 0x61 || GetBValue(c) != 0x6A || r < 0x60 || r >= 0x60 + kFaceFrames) return -1;
  return r - 0x60;
}

// Side of the square patch in a cell of this width; it covers
// [w / 2 - s / 2, w / 2 - s / 2 + s) in both directions (h for rows).
inline constexpr int PatchSide(int cellWidth) { return cellWidth >= 40 ? 4 : 2; }

}  // namespace assets
