// The rich edit control (classes "RichEdit20A" and "RICHEDIT", any case):
// GBK runs with their character formats and embedded bitmaps, word wrap,
// vertical scrolling, selection and links. Positions count bytes of the
// GBK text, one for a paragraph break and one for an embedded object; a
// position inside a double-byte character means that character's start.
// Messages, records and flags keep their Windows values.
#pragma once

#include "platform/gdi/gdi.h"
#include "platform/user/controls.h"

inline constexpr const char* RICHEDIT_CLASSA = "RichEdit20A";
inline constexpr const char* RICHEDIT_CLASS10A = "RICHEDIT";

// ---- messages beyond the edit's ---------------------------------------------------
enum : UINT {
  EM_LINESCROLL = 0x00B6,  // wParam characters (ignored), lParam lines
  EM_LINEINDEX = 0x00BB,
  EM_LINELENGTH = 0x00C1,
  EM_LINEFROMCHAR = 0x00C9,
  EM_GETFIRSTVISIBLELINE = 0x00CE,
  EM_EXGETSEL = WM_USER + 52,
  EM_EXLINEFROMCHAR = WM_USER + 54,
  EM_EXSETSEL = WM_USER + 55,
  EM_GETCHARFORMAT = WM_USER + 58,
  EM_GETEVENTMASK = WM_USER + 59,
  EM_GETOLEINTERFACE = WM_USER + 60,  // lParam: IRichEditOle** (AddRef'ed)
  EM_GETSELTEXT = WM_USER + 62,       // lParam: a buffer large enough for the selection
  EM_HIDESELECTION = WM_USER + 63,    // wParam: TRUE hides
  EM_SETBKGNDCOLOR = WM_USER + 67,
  EM_SETCHARFORMAT = WM_USER + 68,
  EM_SETEVENTMASK = WM_USER + 69,  // returns the mask before
  EM_AUTOURLDETECT = WM_USER + 91,
};

// EM_SETCHARFORMAT / EM_GETCHARFORMAT targets.
enum : WPARAM { SCF_DEFAULT = 0x0000, SCF_SELECTION = 0x0001, SCF_WORD = 0x0002, SCF_ALL = 0x0004 };

enum : DWORD {
  CFM_BOLD = 0x00000001,
  CFM_ITALIC = 0x00000002,
  CFM_UNDERLINE = 0x00000004,
  CFM_STRIKEOUT = 0x00000008,
  CFM_PROTECTED = 0x00000010,
  CFM_LINK = 0x00000020,
  CFM_CHARSET = 0x08000000,
  CFM_OFFSET = 0x10000000,
  CFM_FACE = 0x20000000,
  CFM_COLOR = 0x40000000,
  CFM_SIZE = 0x80000000,
  CFM_EFFECTS = CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_COLOR | CFM_STRIKEOUT | CFM_PROTECTED | CFM_LINK,
  CFM_ALL = CFM_EFFECTS | CFM_SIZE | CFM_FACE | CFM_OFFSET | CFM_CHARSET,
};
enum : DWORD {
  CFE_BOLD = 0x00000001,
  CFE_ITALIC = 0x00000002,
  CFE_UNDERLINE = 0x00000004,
  CFE_STRIKEOUT = 0x00000008,
  CFE_PROTECTED = 0x00000010,
  CFE_LINK = 0x00000020,
  CFE_AUTOCOLOR = 0x40000000,
};

struct CHARFORMATA {
  UINT cbSize;
  DWORD dwMask;
  DWORD dwEffects;
  LONG yHeight;  // twips
  LONG yOffset;
  COLORREF crTextColor;
  BYTE bCharSet;
  BYTE bPitchAndFamily;
  char szFaceName[LF_FACESIZE];  // GBK
};
static_assert(sizeof(CHARFORMATA) == 60);
typedef CHARFORMATA CHARFORMAT;

struct CHARRANGE {
  LONG cpMin;
  LONG cpMax;  // -1 with cpMin 0: everything
};

// Event mask bits (EM_SETEVENTMASK) and the notifications they allow.
enum : DWORD { ENM_NONE = 0, ENM_CHANGE = 0x00000001, ENM_SELCHANGE = 0x00080000, ENM_LINK = 0x04000000 };
constexpr UINT EN_LINK = 0x070B;

// EN_LINK: the mouse message over a link and the link's range. A non-zero
// answer keeps the control from handling the mouse message itself.
struct ENLINK {
  NMHDR nmhdr;
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
  CHARRANGE chrg;
};

namespace platform::controls {
LRESULT CALLBACK RichEditWndProc(HWND, UINT, WPARAM, LPARAM);
}  // namespace platform::controls
