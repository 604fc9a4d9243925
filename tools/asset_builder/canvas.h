// A picture being drawn: a 32-bit top-down DIB section selected into a memory
// DC, so GDI draws into it and the builder reads and writes its pixels.
// Colours are COLORREFs (0x00BBGGRR) throughout.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gdi/gdi.h"

namespace assets {

class Canvas {
 public:
  Canvas(int width, int height, COLORREF fill);
  ~Canvas();
  Canvas(Canvas&& other) noexcept;
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;
  Canvas& operator=(Canvas&&) = delete;

  int Width() const { return width_; }
  int Height() const { return height_; }
  HDC Dc() const { return dc_; }

  // Outside the picture (or without one): 0, and writes are ignored.
  COLORREF Get(int x, int y) const;
  void Set(int x, int y, COLORREF colour);
  void Fill(int left, int top, int right, int bottom, COLORREF colour);
  // A one-pixel outline just inside the rectangle.
  void Frame(int left, int top, int right, int bottom, COLORREF colour);
  void Disc(int left, int top, int right, int bottom, COLORREF fill, COLORREF outline);
  void Line(int x0, int y0, int x1, int y1, int width, COLORREF colour);
  // GBK text centred in the box, in the named face at character height
  // `height`, transparent background.
  void Text(const char* gbk, int left, int top, int right, int bottom, const char* face, int height,
            COLORREF colour, int weight = 400);
  // Copies another canvas (or a part of it) here, pixel for pixel.
  void Paste(const Canvas& from, int x, int y);
  void Paste(const Canvas& from, int sx, int sy, int w, int h, int x, int y);
  // This canvas turned by quarter turns clockwise.
  Canvas Turned(int quarterTurns) const;
  // Pixels that equal `key` stay; every other colour is blended toward
  // `toward` by amount/256 (a dimmed or tinted copy).
  void Blend(COLORREF toward, int amount, COLORREF key);

 private:
  int width_, height_;
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ old_ = nullptr;
  uint32_t* bits_ = nullptr;  // 0x00RRGGBB per pixel, rows top down
};

}  // namespace assets
