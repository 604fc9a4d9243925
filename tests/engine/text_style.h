// The tests' and benchmarks' everyday text style: 20-pixel 宋体, normal
// weight, lines that wrap.
#pragma once

#include <cstring>

#include "engine/render/text_renderer.h"

namespace enginetest {

inline TextStyle SongStyle(COLORREF color) {
  TextStyle s;
  std::strcpy(s.face, "宋体");
  s.height = 20;
  s.weight = 400;
  s.wrap = 1;
  s.color = color;
  return s;
}

}  // namespace enginetest
