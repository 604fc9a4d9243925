// One input of the text fuzz target, as the target runs it and the tests
// replay its seeds: the first two bytes choose the font height and wrapping,
// the whole input is drawn on a seat label's 200 x 50 canvas and measured.
// False when a check fails; the vector is exact, so ASan sees any write past it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/render/text_renderer.h"

namespace text_fuzz {

constexpr size_t kMaxInput = 2048;
constexpr INT kWidth = 200, kHeight = 50;

inline TextStyle InputStyle(const uint8_t* data, size_t size) {
  TextStyle s;
  std::strcpy(s.face, "宋体");
  s.height = 12 + (size ? data[0] % 24 : 0);
  s.weight = 400;
  s.wrap = size > 1 ? data[1] & 1 : 1;
  return s;
}

// `canvas` receives the drawing (kWidth x kHeight).
inline bool RunInput(TextRenderer& text, const uint8_t* data, size_t size, std::vector<DWORD>& canvas) {
  canvas.assign(static_cast<size_t>(kWidth) * kHeight, 0);
  if (size > kMaxInput) return true;
  const TextStyle s = InputStyle(data, size);
  text.SetStyle(s);
  const std::string t(reinterpret_cast<const char*>(data), size);  // stops at an inner NUL
  text.DrawText(canvas.data(), kWidth, kHeight, 0, 0, t.c_str());
  text.SetStyle(s);
  const SIZE m = text.MeasureText(3, 4, t.c_str());
  if (m.cx < 0 && m.cy < 0) return false;
  return std::strlen(text.GetStyle().face) <= 31;
}

}  // namespace text_fuzz
