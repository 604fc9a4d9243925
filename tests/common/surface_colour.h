// Colours as a window's surface holds them (0x00RRGGBB), to compare with the
// pixels a test reads back.
#pragma once

#include <cstdint>

#include "platform/gdi/gdi.h"

namespace surface {

inline uint32_t Colour(COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }

// A system colour (COLOR_*), as drawn.
inline uint32_t SysColour(int index) { return Colour(GetSysColor(index)); }

}  // namespace surface
