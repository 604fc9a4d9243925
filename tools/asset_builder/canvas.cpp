/*
 * Gives one bitmap two ways in: GDI calls through the device context for shapes and text, and
 * direct pixel access through Get and Set. Paste, Turned and Blend are built on the pixel pair, so
 * they inherit its bounds checks. The canvas owns both the context and the bitmap, and moving it
 * hands them over.
 */
#include "tools/asset_builder/canvas.h"

#include <cstring>
#include <utility>

namespace assets {
namespace {

// Red and blue swap places between the two layouts: RGB(255, 246, 214) is stored as 0xFFF6D6.
uint32_t ToBits(COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }
COLORREF FromBits(uint32_t v) { return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF); }

}  // namespace

Canvas::Canvas(int width, int height, COLORREF fill) : width_(width), height_(height) {
  const BITMAPINFO bi = platform::Dib32Info(width, height);
  void* bits = nullptr;
  bitmap_ = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  bits_ = static_cast<uint32_t*>(bits);
  dc_ = CreateCompatibleDC(nullptr);
  // The previous object is kept because the destructor must select it back before the bitmap can
  // be deleted. The fill has to wait until this selection, since it draws through the context.
  old_ = SelectObject(dc_, bitmap_);
  SetBkMode(dc_, TRANSPARENT);
  Fill(0, 0, width, height, fill);
}

Canvas::~Canvas() {
  if (dc_) {
    SelectObject(dc_, old_);
    DeleteDC(dc_);
  }
  if (bitmap_) DeleteObject(bitmap_);
}

// The source is left without handles, so its destructor frees nothing and its Get and Set do
// nothing. Being noexcept, this lets a vector of canvases grow although copying is forbidden.
Canvas::Canvas(Canvas&& o) noexcept
    : width_(o.width_), height_(o.height_), dc_(std::exchange(o.dc_, nullptr)),
      bitmap_(std::exchange(o.bitmap_, nullptr)), old_(o.old_), bits_(std::exchange(o.bits_, nullptr)) {}

COLORREF Canvas::Get(int x, int y) const {
  if (!bits_ || x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  // The mask drops the unused top byte, so results compare directly with key colours.
  return FromBits(bits_[static_cast<size_t>(y) * width_ + x] & 0xFFFFFF);
}

void Canvas::Set(int x, int y, COLORREF colour) {
  if (!bits_ || x < 0 || y < 0 || x >= width_ || y >= height_) return;
  bits_[static_cast<size_t>(y) * width_ + x] = ToBits(colour);
}

void Canvas::Fill(int left, int top, int right, int bottom, COLORREF colour) {
  RECT r{left, top, right, bottom};
  platform::FillSolidRect(dc_, &r, colour);
}

void Canvas::Frame(int left, int top, int right, int bottom, COLORREF colour) {
  Fill(left, top, right, top + 1, colour);
  Fill(left, bottom - 1, right, bottom, colour);
  Fill(left, top, left + 1, bottom, colour);
  Fill(right - 1, top, right, bottom, colour);
}

void Canvas::Disc(int left, int top, int right, int bottom, COLORREF fill, COLORREF outline) {
  HBRUSH brush = CreateSolidBrush(fill);
  HPEN pen = CreatePen(PS_SOLID, 1, outline);
  HGDIOBJ ob = SelectObject(dc_, brush), op = SelectObject(dc_, pen);
  Ellipse(dc_, left, top, right, bottom);
  // GDI objects must be deselected before they are deleted.
  SelectObject(dc_, ob);
  SelectObject(dc_, op);
  DeleteObject(brush);
  DeleteObject(pen);
}

void Canvas::Line(int x0, int y0, int x1, int y1, int width, COLORREF colour) {
  HPEN pen = CreatePen(PS_SOLID, width, colour);
  HGDIOBJ op = SelectObject(dc_, pen);
  MoveToEx(dc_, x0, y0, nullptr);
  LineTo(dc_, x1, y1);
  SelectObject(dc_, op);
  DeleteObject(pen);
}

void Canvas::Text(const char* gbk, int left, int top, int right, int bottom, const char* face, int height,
                  COLORREF colour, int weight) {
  // A negative height asks for character height instead of cell height.
  HFONT font = CreateFontA(-height, 0, 0, 0, weight, 0, 0, 0, 134, 0, 0, 0, 0, face);
  HGDIOBJ of = SelectObject(dc_, font);
  SetTextColor(dc_, colour);
  RECT r{left, top, right, bottom};
  // Vertical centring works only together with the single-line flag, and DT_NOPREFIX keeps an
  // ampersand literal.
  DrawTextA(dc_, gbk, -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  SelectObject(dc_, of);
  DeleteObject(font);
}

void Canvas::Paste(const Canvas& from, int x, int y) { Paste(from, 0, 0, from.width_, from.height_, x, y); }

// Key pixels are copied like others, and reading beyond the source writes black.
void Canvas::Paste(const Canvas& from, int sx, int sy, int w, int h, int x, int y) {
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) Set(x + i, y + j, from.Get(sx + i, sy + j));
}

Canvas Canvas::Turned(int quarterTurns) const {
  // Normalises negative turns too: -1 becomes 3. One turn sends the top-left pixel of a 26 by 36
  // picture to (35, 0) in a 36 by 26 one.
  const int q = ((quarterTurns % 4) + 4) % 4;
  const bool swap = q % 2 == 1;
  Canvas out(swap ? height_ : width_, swap ? width_ : height_, 0);
  for (int y = 0; y < height_; ++y)
    for (int x = 0; x < width_; ++x) {
      int nx = x, ny = y;
      if (q == 1) nx = height_ - 1 - y, ny = x;
      if (q == 2) nx = width_ - 1 - x, ny = height_ - 1 - y;
      if (q == 3) nx = y, ny = width_ - 1 - x;
      out.Set(nx, ny, Get(x, y));
    }
  return out;
}

void Canvas::Blend(COLORREF toward, int amount, COLORREF key) {
  for (int y = 0; y < height_; ++y)
    for (int x = 0; x < width_; ++x) {
      const COLORREF c = Get(x, y);
      if (c == key) continue;
      // An amount of 0 keeps the colour and 256 reaches the target; 200 toward 0 at 128 gives 100.
      // Values outside that range can wrap in the byte cast.
      auto mix = [&](int a, int b) { return static_cast<BYTE>(a + (b - a) * amount / 256); };
      COLORREF m = RGB(mix(GetRValue(c), GetRValue(toward)), mix(GetGValue(c), GetGValue(toward)),
                       mix(GetBValue(c), GetBValue(toward)));
      if (m == key) m ^= 0x010000;  // never turn into the key by accident
      Set(x, y, m);
    }
}

}  // namespace assets
