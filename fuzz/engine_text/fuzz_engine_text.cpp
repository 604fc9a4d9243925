// Tagged text as players and scripts write it (names reach seat labels with
// their tags): every pixel lands inside the canvas, the face stays within its
// 32 bytes, and the layout ends.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz/engine_text/text_input.h"
#include "platform/gdi/testing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TextRenderer* text = [] {
    platform::testing::UseBoxGlyphs(true);
    return new TextRenderer();
  }();
  std::vector<DWORD> canvas;
  if (!text_fuzz::RunInput(*text, data, size, canvas)) std::abort();
  return 0;
}
