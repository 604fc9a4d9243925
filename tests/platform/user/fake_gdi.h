// Test device contexts standing in for the gdi layer's.
#pragma once

#include "platform/gdi/draw_target.h"

int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
HBRUSH GetSysColorBrush(int index);

namespace fake_gdi {
HBRUSH Brush(COLORREF c);              // a solid brush of the fake DCs
platform::DrawTarget LastTarget();     // the target of the newest DC
int LiveDcs();                         // DCs not yet released
}  // namespace fake_gdi
