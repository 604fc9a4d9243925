// Fixtures for the text tests: a font selected for a scope, the engine's
// glyph scratch, and ink boxes.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/gdi/testing.h"
#include "tests/platform/gdi/gdi_test_util.h"

namespace gditest {

// A font created and selected into a DC for the scope.
struct Font {
  HDC dc;
  HFONT font;
  HGDIOBJ old;
  Font(HDC d, int height, const char* face = "宋体", int escapement = 0, int weight = FW_NORMAL, bool italic = false,
       bool underline = false, int width = 0)
      : dc(d) {
    font = CreateFontA(height, width, escapement, escapement, weight, italic, underline, 0, GB2312_CHARSET,
                       OUT_STROKE_PRECIS, escapement ? CLIP_LH_ANGLES : CLIP_STROKE_PRECIS, PROOF_QUALITY,
                       VARIABLE_PITCH, face);
    old = SelectObject(dc, font);
  }
  ~Font() {
    SelectObject(dc, old);
    DeleteObject(font);
  }
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;
};

// The engine's glyph scratch: a top-down 32-bit DIB section, black
// background, white text.
struct Scratch : MemDc {
  explicit Scratch(int side = 300) : MemDc(side, side, 0) {
    SetBkColor(dc, 0);
    SetTextColor(dc, RGB(255, 255, 255));
  }
  uint32_t Raw(int x, int y) const { return bits[static_cast<size_t>(y) * static_cast<size_t>(w) + x]; }
  void Clear() { std::memset(bits, 0, static_cast<size_t>(w) * static_cast<size_t>(h) * 4); }
};

struct Box {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool Empty() const { return right <= left; }
};

// The bounding box of pixels that differ from `background`.
inline Box InkBox(const MemDc& m, COLORREF background) {
  Box b{m.w, m.h, 0, 0};
  for (int y = 0; y < m.h; ++y)
    for (int x = 0; x < m.w; ++x)
      if (m.At(x, y) != background) {
        b.left = std::min(b.left, x);
        b.top = std::min(b.top, y);
        b.right = std::max(b.right, x + 1);
        b.bottom = std::max(b.bottom, y + 1);
      }
  if (b.right == 0) b = Box{};
  return b;
}

inline int InkCount(const MemDc& m, COLORREF background) {
  int n = 0;
  for (int y = 0; y < m.h; ++y)
    for (int x = 0; x < m.w; ++x) n += m.At(x, y) != background;
  return n;
}

// Every font draws boxes for the test's scope.
struct BoxGlyphs {
  BoxGlyphs() { platform::testing::UseBoxGlyphs(true); }
  ~BoxGlyphs() { platform::testing::UseBoxGlyphs(false); }
};

}  // namespace gditest
