// A memory canvas for drawing one thing alone and reading its pixels back.
#pragma once

#include <functional>

#include "platform/gdi/testing.h"
#include "platform/mfc/afxwin.h"

namespace canvas {

// A w × h canvas of the screen's format filled with `ground`, handed to `draw`,
// then read (COLORREF values, row by row); empty when it cannot be read.
inline platform::testing::PixelImage Drawn(int w, int h, COLORREF ground, const std::function<void(CDC&)>& draw) {
  CDC dc;
  dc.CreateCompatibleDC(nullptr);
  CClientDC screen(nullptr);
  CBitmap bitmap;
  bitmap.CreateCompatibleBitmap(&screen, w, h);
  CBitmap* old = dc.SelectObject(&bitmap);
  dc.FillSolidRect(0, 0, w, h, ground);
  draw(dc);
  platform::testing::PixelImage image;
  if (!platform::testing::ReadDcPixels(dc.GetSafeHdc(), &image)) image = {};
  dc.SelectObject(old);
  return image;
}

}  // namespace canvas
