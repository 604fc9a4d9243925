// What a control tells its parent: the header of WM_NOTIFY, the common
// notification codes, and the WM_CTLCOLOR family through which the parent
// colours the control. Also the few window messages that the MFC layer
// dispatches and the rest of the window layer does not name.
#pragma once

#include "platform/user/user.h"

struct NMHDR {
  HWND hwndFrom;
  UINT_PTR idFrom;
  UINT code;
};
typedef NMHDR* LPNMHDR;

enum : UINT {
  WM_SETFONT = 0x0030,  // wParam HFONT, lParam redraw
  WM_GETFONT = 0x0031,
  WM_GETDLGCODE = 0x0087,
  WM_CTLCOLORMSGBOX = 0x0132,
  WM_CTLCOLOREDIT = 0x0133,
  WM_CTLCOLORLISTBOX = 0x0134,
  WM_CTLCOLORBTN = 0x0135,
  WM_CTLCOLORDLG = 0x0136,
  WM_CTLCOLORSCROLLBAR = 0x0137,
  WM_CTLCOLORSTATIC = 0x0138,
};

// The kind of control a WM_CTLCOLOR... message asks about (message - WM_CTLCOLORMSGBOX).
enum : UINT {
  CTLCOLOR_MSGBOX = 0,
  CTLCOLOR_EDIT = 1,
  CTLCOLOR_LISTBOX = 2,
  CTLCOLOR_BTN = 3,
  CTLCOLOR_DLG = 4,
  CTLCOLOR_SCROLLBAR = 5,
  CTLCOLOR_STATIC = 6,
};

// WM_NOTIFY codes shared by the common controls (negative, as UINT).
constexpr UINT NM_CLICK = static_cast<UINT>(-2);
constexpr UINT NM_DBLCLK = static_cast<UINT>(-3);
constexpr UINT NM_RCLICK = static_cast<UINT>(-5);
constexpr UINT NM_CUSTOMDRAW = static_cast<UINT>(-12);

// WM_COMMAND codes of a button and of a static with SS_NOTIFY.
constexpr UINT BN_CLICKED = 0;
constexpr UINT STN_CLICKED = 0;
