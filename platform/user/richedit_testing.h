// What tests read of a rich edit: its runs and objects with their formats,
// and the pixels it drew.
#pragma once

#include <string>
#include <vector>

#include "platform/user/richedit.h"

namespace platform::testing {

struct RichRun {
  LONG cpMin = 0, cpMax = 0;
  std::string text;     // GBK; "\r" for a paragraph break (its format is the mark's)
  CHARFORMATA format{};  // as drawn: a detected address has CFE_LINK
  bool autoLink = false;  // the link effect came from address detection
  bool object = false;
  SIZE objectSize{};
  HBITMAP bitmap{};  // the control's own copy
};

// The document in order, paragraph breaks included; empty for a window that
// is no rich edit.
std::vector<RichRun> RichEditRuns(HWND richEdit);

// One pixel (0x00RRGGBB) at client coordinates of any window, read from its
// top-level window's surface.
uint32_t ClientPixel(HWND hwnd, int x, int y);

}  // namespace platform::testing
