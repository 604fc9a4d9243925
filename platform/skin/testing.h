// The skin stand-in's recorder: the latest calls (at least 2048) with their
// arguments, in order.
#pragma once

#include <string>
#include <vector>

#include "platform/types.h"

namespace platform::testing {

struct SkinCall {
  std::string name;   // "2", "3", "5", "12", "37", "39", "GetBitmapRes", "SetDialogEraseBkgnd", "SetBackgroundDC"
  std::string text;   // the path or bitmap name
  HWND hwnd = nullptr;
  intptr_t value = 0;  // flags, BOOL or the HDC
};

std::vector<SkinCall> SkinCalls();
void ClearSkinCalls();
// The skin.ini path of the current skin, empty when none.
std::string CurrentSkinIni();

}  // namespace platform::testing
