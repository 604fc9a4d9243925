// The one fixed table of system colours (a themed desktop: the button face
// differs from the menu colour, so owner-drawn menus take their flat look).
// Colours never change, so WM_SYSCOLORCHANGE never comes.
#include <array>

#include "platform/gdi/gdi.h"

namespace {

constexpr std::array<COLORREF, 31> kSysColors = {
    0xC8D0D4,  // COLOR_SCROLLBAR
    0x984E00,  // COLOR_BACKGROUND
    0xE35400,  // COLOR_ACTIVECAPTION
    0xDF967A,  // COLOR_INACTIVECAPTION
    0xFFFFFF,  // COLOR_MENU
    0xFFFFFF,  // COLOR_WINDOW
    0x000000,  // COLOR_WINDOWFRAME
    0x000000,  // COLOR_MENUTEXT
    0x000000,  // COLOR_WINDOWTEXT
    0xFFFFFF,  // COLOR_CAPTIONTEXT
    0xD8E9EC,  // COLOR_ACTIVEBORDER
    0xD8E9EC,  // COLOR_INACTIVEBORDER
    0x808080,  // COLOR_APPWORKSPACE
    0xC56A31,  // COLOR_HIGHLIGHT
    0xFFFFFF,  // COLOR_HIGHLIGHTTEXT
    0xD8E9EC,  // COLOR_BTNFACE
    0x99A8AC,  // COLOR_BTNSHADOW
    0x99A8AC,  // COLOR_GRAYTEXT
    0x000000,  // COLOR_BTNTEXT
    0xF8E4D8,  // COLOR_INACTIVECAPTIONTEXT
    0xFFFFFF,  // COLOR_BTNHIGHLIGHT
    0x646F71,  // COLOR_3DDKSHADOW
    0xE2EFF1,  // COLOR_3DLIGHT
    0x000000,  // COLOR_INFOTEXT
    0xE1FFFF,  // COLOR_INFOBK
    0xB5B5B5,  // (unused index 25)
    0x800000,  // COLOR_HOTLIGHT
    0xFF953D,  // COLOR_GRADIENTACTIVECAPTION
    0xF7B89D,  // COLOR_GRADIENTINACTIVECAPTION
    0xC56A31,  // COLOR_MENUHILIGHT
    0xD8E9EC,  // COLOR_MENUBAR
};

}  // namespace

DWORD GetSysColor(int index) {
  if (index < 0 || index >= static_cast<int>(kSysColors.size())) return 0;
  return kSysColors[static_cast<size_t>(index)];
}
