// Tagged text as players and scripts write it (names reach seat labels with
// their tags): every pixel lands inside the canvas, the face stays within its
// 32 bytes, and the layout ends.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/render/text_renderer.h"
#include "platform/gdi/testing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TextRenderer* text = [] {
    platform::testing::UseBoxGlyphs(true);
    return new TextRenderer();
  }();
  if (size > 2048) return 0;
  TextStyle s;
  std::strcpy(s.face, "宋体");
  s.height = 12 + (size ? data[0] % 24 : 0);
  s.weight = 400;
  s.wrap = size > 1 ? data[1] & 1 : 1;
  text->SetStyle(s);
  const std::string t(reinterpret_cast<const char*>(data), size);  // stops at an inner NUL
  constexpr int kW = 200, kH = 50;
  std::vector<DWORD> canvas(kW * kH);  // exact: ASan sees any write past it
  text->DrawText(canvas.data(), kW, kH, 0, 0, t.c_str());
  text->SetStyle(s);
  SIZE m = text->MeasureText(3, 4, t.c_str());
  if (m.cx < 0 && m.cy < 0) std::abort();
  if (std::strlen(text->GetStyle().face) > 31) std::abort();
  return 0;
}
