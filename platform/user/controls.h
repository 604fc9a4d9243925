// The standard controls the layer draws itself: buttons, statics, single-line
// edits, drop-down combo boxes, report-mode list views with their header, and
// tooltips. Windows of the classes "Button", "Static", "Edit", "ComboBox",
// "SysListView32", "SysHeader32" and "tooltips_class32" (names in any case)
// get them; the classes exist from the first use of the window layer.
// Messages, styles, notifications and records keep their Windows values.
#pragma once

#include "platform/gdi/icon.h"
#include "platform/user/notify.h"
#include "platform/user/user.h"

// ---- class names -------------------------------------------------------------
inline constexpr const char* WC_BUTTONA = "Button";
inline constexpr const char* WC_STATICA = "Static";
inline constexpr const char* WC_EDITA = "Edit";
inline constexpr const char* WC_COMBOBOXA = "ComboBox";
inline constexpr const char* WC_LISTVIEWA = "SysListView32";
inline constexpr const char* WC_HEADERA = "SysHeader32";
inline constexpr const char* TOOLTIPS_CLASSA = "tooltips_class32";

// ---- owner drawing -------------------------------------------------------------
enum : UINT { WM_DRAWITEM = 0x002B, WM_MEASUREITEM = 0x002C };
enum : UINT { ODT_MENU = 1, ODT_LISTBOX = 2, ODT_COMBOBOX = 3, ODT_BUTTON = 4, ODT_STATIC = 5 };
enum : UINT { ODA_DRAWENTIRE = 0x0001, ODA_SELECT = 0x0002, ODA_FOCUS = 0x0004 };
// Flags that combine, so test them with &: a pressed button that has the focus is 0x0011.
enum : UINT {
  ODS_SELECTED = 0x0001,
  ODS_GRAYED = 0x0002,
  ODS_DISABLED = 0x0004,
  ODS_CHECKED = 0x0008,
  ODS_FOCUS = 0x0010,
  ODS_DEFAULT = 0x0020,
  ODS_NOFOCUSRECT = 0x0200,
};
struct DRAWITEMSTRUCT {
  UINT CtlType;
  UINT CtlID;
  UINT itemID;
  UINT itemAction;
  UINT itemState;
  HWND hwndItem;
  HDC hDC;
  RECT rcItem;
  ULONG_PTR itemData;
};
// Five UINTs take 20 bytes and 4 of padding align hwndItem at 24; the two handles, the RECT at 40
// and itemData at 56 then make 64.
static_assert(sizeof(DRAWITEMSTRUCT) == 64);
typedef DRAWITEMSTRUCT* LPDRAWITEMSTRUCT;
struct MEASUREITEMSTRUCT {
  UINT CtlType;
  UINT CtlID;
  UINT itemID;
  UINT itemWidth;
  UINT itemHeight;
  ULONG_PTR itemData;
};
static_assert(sizeof(MEASUREITEMSTRUCT) == 32);
typedef MEASUREITEMSTRUCT* LPMEASUREITEMSTRUCT;

// What a control answers to WM_GETDLGCODE.
enum : UINT {
  DLGC_WANTARROWS = 0x0001,
  DLGC_WANTTAB = 0x0002,
  DLGC_WANTALLKEYS = 0x0004,
  DLGC_WANTMESSAGE = 0x0004,
  DLGC_HASSETSEL = 0x0008,
  DLGC_DEFPUSHBUTTON = 0x0010,
  DLGC_UNDEFPUSHBUTTON = 0x0020,
  DLGC_RADIOBUTTON = 0x0040,
  DLGC_WANTCHARS = 0x0080,
  DLGC_STATIC = 0x0100,
  DLGC_BUTTON = 0x2000,
};

// ---- buttons -------------------------------------------------------------------
enum : DWORD {
  // The values up to BS_OWNERDRAW are one number in the low four bits, not flags. Mask with
  // BS_TYPEMASK and compare: 0xB & BS_AUTOCHECKBOX is 0x3, so a plain bit test would take an
  // owner-drawn button for a check box.
  BS_PUSHBUTTON = 0x0,
  BS_DEFPUSHBUTTON = 0x1,
  BS_CHECKBOX = 0x2,
  BS_AUTOCHECKBOX = 0x3,
  BS_RADIOBUTTON = 0x4,
  BS_3STATE = 0x5,
  BS_AUTO3STATE = 0x6,
  BS_GROUPBOX = 0x7,
  BS_AUTORADIOBUTTON = 0x9,
  BS_OWNERDRAW = 0xB,
  BS_TYPEMASK = 0xF,
  BS_LEFTTEXT = 0x20,
  BS_ICON = 0x40,
  BS_BITMAP = 0x80,
  BS_LEFT = 0x100,
  BS_RIGHT = 0x200,
  // BS_LEFT and BS_RIGHT together, as BS_VCENTER is BS_TOP and BS_BOTTOM together. Testing one bit
  // alone also matches the centred form.
  BS_CENTER = 0x300,
  BS_TOP = 0x400,
  BS_BOTTOM = 0x800,
  BS_VCENTER = 0xC00,
  BS_MULTILINE = 0x2000,
  BS_NOTIFY = 0x4000,
  BS_FLAT = 0x8000,
};
enum : UINT {
  BM_GETCHECK = 0x00F0,
  BM_SETCHECK = 0x00F1,
  BM_GETSTATE = 0x00F2,
  BM_SETSTATE = 0x00F3,
  BM_SETSTYLE = 0x00F4,  // wParam: the new type (BS_TYPEMASK bits), lParam: redraw
  BM_CLICK = 0x00F5,
};
// The two low bits hold the check state and the others are flags. A BM_GETSTATE answer of 5 is
// checked and pressed; mask with 3 before comparing with BST_CHECKED.
enum : UINT { BST_UNCHECKED = 0, BST_CHECKED = 1, BST_INDETERMINATE = 2, BST_PUSHED = 4, BST_FOCUS = 8 };
constexpr UINT BN_DOUBLECLICKED = 5;
constexpr UINT BN_SETFOCUS = 6;
constexpr UINT BN_KILLFOCUS = 7;

// ---- statics -------------------------------------------------------------------
enum : DWORD {
  SS_LEFT = 0x0,
  SS_CENTER = 0x1,
  SS_RIGHT = 0x2,
  SS_ICON = 0x3,
  SS_BLACKRECT = 0x4,
  SS_GRAYRECT = 0x5,
  SS_WHITERECT = 0x6,
  SS_BLACKFRAME = 0x7,
  SS_GRAYFRAME = 0x8,
  SS_WHITEFRAME = 0x9,
  SS_SIMPLE = 0xB,
  SS_LEFTNOWORDWRAP = 0xC,
  SS_OWNERDRAW = 0xD,
  SS_BITMAP = 0xE,
  SS_ETCHEDHORZ = 0x10,
  SS_ETCHEDVERT = 0x11,
  SS_ETCHEDFRAME = 0x12,
  // Five bits, one more than BS_TYPEMASK, since the etched kinds start at 0x10: with a mask of
  // 0xF, SS_ETCHEDHORZ would read as SS_LEFT.
  SS_TYPEMASK = 0x1F,
  SS_NOPREFIX = 0x80,
  SS_NOTIFY = 0x100,
  SS_CENTERIMAGE = 0x200,
  SS_REALSIZEIMAGE = 0x800,
  SS_SUNKEN = 0x1000,
};
enum : UINT { STM_SETICON = 0x0170, STM_GETICON = 0x0171, STM_SETIMAGE = 0x0172, STM_GETIMAGE = 0x0173 };
constexpr UINT STN_DBLCLK = 1;
// The kinds STM_SETIMAGE/STM_GETIMAGE take in wParam (IMAGE_BITMAP, IMAGE_ICON).
constexpr WPARAM kStaticImageBitmap = 0;
constexpr WPARAM kStaticImageIcon = 1;

// ---- edits ---------------------------------------------------------------------
enum : DWORD {
  ES_LEFT = 0x0,
  ES_CENTER = 0x1,
  ES_RIGHT = 0x2,
  ES_MULTILINE = 0x4,
  ES_UPPERCASE = 0x8,
  ES_LOWERCASE = 0x10,
  ES_PASSWORD = 0x20,
  ES_AUTOVSCROLL = 0x40,
  ES_AUTOHSCROLL = 0x80,
  ES_NOHIDESEL = 0x100,
  ES_READONLY = 0x800,
  ES_WANTRETURN = 0x1000,
  ES_NUMBER = 0x2000,
};
enum : UINT {
  EM_GETSEL = 0x00B0,
  // wParam is the start and lParam the end of the selection; 0 and -1 select the whole text, and a
  // start of -1 drops the selection.
  EM_SETSEL = 0x00B1,
  EM_SCROLLCARET = 0x00B7,
  EM_GETMODIFY = 0x00B8,
  EM_SETMODIFY = 0x00B9,
  EM_GETLINECOUNT = 0x00BA,
  EM_REPLACESEL = 0x00C2,
  EM_LIMITTEXT = 0x00C5,
  EM_SETLIMITTEXT = 0x00C5,
  EM_SETREADONLY = 0x00CF,
  EM_GETLIMITTEXT = 0x00D5,
};
enum : UINT { WM_CUT = 0x0300, WM_COPY = 0x0301, WM_PASTE = 0x0302, WM_CLEAR = 0x0303 };
constexpr UINT EN_SETFOCUS = 0x0100;
constexpr UINT EN_KILLFOCUS = 0x0200;
constexpr UINT EN_CHANGE = 0x0300;
constexpr UINT EN_UPDATE = 0x0400;
constexpr UINT EN_MAXTEXT = 0x0501;

// ---- combo boxes ----------------------------------------------------------------
enum : DWORD {
  CBS_SIMPLE = 0x1,
  CBS_DROPDOWN = 0x2,
  // Equal to CBS_SIMPLE | CBS_DROPDOWN, so compare the two low bits as a number; testing
  // CBS_DROPDOWN alone also matches a drop-down list.
  CBS_DROPDOWNLIST = 0x3,
  CBS_AUTOHSCROLL = 0x40,
  CBS_SORT = 0x100,
  CBS_NOINTEGRALHEIGHT = 0x400,
};
enum : UINT {
  CB_GETEDITSEL = 0x0140,
  CB_LIMITTEXT = 0x0141,
  CB_SETEDITSEL = 0x0142,
  CB_ADDSTRING = 0x0143,
  CB_DELETESTRING = 0x0144,
  CB_GETCOUNT = 0x0146,
  CB_GETCURSEL = 0x0147,
  CB_GETLBTEXT = 0x0148,
  // The length leaves out the terminator, and CB_GETLBTEXT is given no buffer size, so the caller
  // must provide one byte more than this answer.
  CB_GETLBTEXTLEN = 0x0149,
  CB_INSERTSTRING = 0x014A,
  CB_RESETCONTENT = 0x014B,
  CB_FINDSTRING = 0x014C,
  // -1 in wParam clears the selection. On Windows, setting it by message sends no CBN_SELCHANGE,
  // so the sender has to do itself what it would do on that notification.
  CB_SETCURSEL = 0x014E,
  CB_SHOWDROPDOWN = 0x014F,
  CB_GETITEMDATA = 0x0150,
  CB_SETITEMDATA = 0x0151,
  CB_GETDROPPEDCONTROLRECT = 0x0152,
  CB_GETDROPPEDSTATE = 0x0157,
  CB_FINDSTRINGEXACT = 0x0158,
};
// Also what CB_GETCURSEL answers when nothing is selected, so test for it before using the result
// as an index.
constexpr LRESULT CB_ERR = -1;
constexpr LRESULT CB_ERRSPACE = -2;
constexpr UINT CBN_SELCHANGE = 1;
constexpr UINT CBN_DBLCLK = 2;
constexpr UINT CBN_SETFOCUS = 3;
constexpr UINT CBN_KILLFOCUS = 4;
constexpr UINT CBN_EDITCHANGE = 5;
constexpr UINT CBN_EDITUPDATE = 6;
constexpr UINT CBN_DROPDOWN = 7;
constexpr UINT CBN_CLOSEUP = 8;
constexpr UINT CBN_SELENDOK = 9;
// The edit line inside a drop-down combo box has this id.
constexpr int kComboEditId = 1001;

// ---- custom draw (list view) ------------------------------------------------------
enum : DWORD {
  CDDS_PREPAINT = 0x00000001,
  CDDS_POSTPAINT = 0x00000002,
  CDDS_ITEM = 0x00010000,
  // 0x10001. Stages are compared as whole values: a cell's stage adds CDDS_SUBITEM and becomes
  // 0x30001, which still contains these bits.
  CDDS_ITEMPREPAINT = CDDS_ITEM | CDDS_PREPAINT,
  CDDS_ITEMPOSTPAINT = CDDS_ITEM | CDDS_POSTPAINT,
  CDDS_SUBITEM = 0x00020000,
};
enum : LRESULT {
  CDRF_DODEFAULT = 0x00,
  CDRF_NEWFONT = 0x02,
  CDRF_SKIPDEFAULT = 0x04,
  CDRF_NOTIFYPOSTPAINT = 0x10,
  CDRF_NOTIFYITEMDRAW = 0x20,
  // Same value as CDRF_NOTIFYITEMDRAW; the stage being answered gives the meaning. At
  // CDDS_PREPAINT 0x20 asks for a notice per row, at CDDS_ITEMPREPAINT for one per cell of that
  // row.
  CDRF_NOTIFYSUBITEMDRAW = 0x20,
};
enum : UINT { CDIS_SELECTED = 0x0001, CDIS_GRAYED = 0x0002, CDIS_DISABLED = 0x0004, CDIS_FOCUS = 0x0010 };
struct NMCUSTOMDRAW {
  // Must stay first: the notification's lParam arrives as an NMHDR pointer and is cast to this
  // record once the code is known.
  NMHDR hdr;
  DWORD dwDrawStage;
  HDC hdc;
  RECT rc;
  DWORD_PTR dwItemSpec;
  UINT uItemState;
  LPARAM lItemlParam;
};
typedef NMCUSTOMDRAW* LPNMCUSTOMDRAW;
struct NMLVCUSTOMDRAW {
  NMCUSTOMDRAW nmcd;
  COLORREF clrText;
  COLORREF clrTextBk;
  int iSubItem;
};
typedef NMLVCUSTOMDRAW* LPNMLVCUSTOMDRAW;
// CLR_NONE and CLR_DEFAULT come with the image lists (platform/gdi/icon.h).

// ---- list views -------------------------------------------------------------------
enum : DWORD {
  LVS_ICON = 0x0000,
  LVS_REPORT = 0x0001,
  LVS_SMALLICON = 0x0002,
  LVS_LIST = 0x0003,
  // The view kind is a number in the two low bits, so LVS_LIST (3) contains the bit of LVS_REPORT
  // (1); mask before comparing.
  LVS_TYPEMASK = 0x0003,
  LVS_SINGLESEL = 0x0004,
  LVS_SHOWSELALWAYS = 0x0008,
  LVS_SHAREIMAGELISTS = 0x0040,
  LVS_NOSCROLL = 0x2000,
  LVS_NOCOLUMNHEADER = 0x4000,
  LVS_NOSORTHEADER = 0x8000,
};
// These do not go through the window's own extended style but through
// LVM_SETEXTENDEDLISTVIEWSTYLE. A mask of 0x20 with styles 0x20 turns on full-row selection and
// leaves the grid lines as they are.
enum : DWORD { LVS_EX_GRIDLINES = 0x1, LVS_EX_HEADERDRAGDROP = 0x10, LVS_EX_FULLROWSELECT = 0x20 };
enum : UINT {
  // Offsets in this list are decimal: LVM_SETEXTENDEDLISTVIEWSTYLE is 0x1000 + 54, that is 0x1036.
  // The entries are not in numeric order, so check for a taken offset before adding one.
  LVM_FIRST = 0x1000,
  LVM_SETIMAGELIST = LVM_FIRST + 3,
  LVM_GETIMAGELIST = LVM_FIRST + 2,
  LVM_GETITEMCOUNT = LVM_FIRST + 4,
  LVM_GETITEMA = LVM_FIRST + 5,
  LVM_SETITEMA = LVM_FIRST + 6,
  LVM_INSERTITEMA = LVM_FIRST + 7,
  LVM_DELETEITEM = LVM_FIRST + 8,
  LVM_DELETEALLITEMS = LVM_FIRST + 9,
  // Start with -1 in wParam to include row 0, then pass the last answer to go on; -1 as the answer
  // ends the walk.
  LVM_GETNEXTITEM = LVM_FIRST + 12,
  LVM_FINDITEMA = LVM_FIRST + 13,
  LVM_GETITEMRECT = LVM_FIRST + 14,
  LVM_GETITEMPOSITION = LVM_FIRST + 16,
  LVM_HITTEST = LVM_FIRST + 18,
  LVM_ENSUREVISIBLE = LVM_FIRST + 19,
  LVM_GETCOLUMNA = LVM_FIRST + 25,
  LVM_SETCOLUMNA = LVM_FIRST + 26,
  LVM_INSERTCOLUMNA = LVM_FIRST + 27,
  LVM_DELETECOLUMN = LVM_FIRST + 28,
  LVM_GETCOLUMNWIDTH = LVM_FIRST + 29,
  LVM_SETCOLUMNWIDTH = LVM_FIRST + 30,
  LVM_GETHEADER = LVM_FIRST + 31,
  LVM_GETTOPINDEX = LVM_FIRST + 39,
  LVM_GETCOUNTPERPAGE = LVM_FIRST + 40,
  // wParam is the row, or -1 for all rows; in the LVITEMA, stateMask names the bits to change and
  // state their new values.
  LVM_SETITEMSTATE = LVM_FIRST + 43,
  LVM_GETITEMSTATE = LVM_FIRST + 44,
  LVM_GETITEMTEXTA = LVM_FIRST + 45,
  LVM_SETITEMTEXTA = LVM_FIRST + 46,
  LVM_SUBITEMHITTEST = LVM_FIRST + 57,
  LVM_SETEXTENDEDLISTVIEWSTYLE = LVM_FIRST + 54,  // wParam mask (0: all), lParam styles
  LVM_GETEXTENDEDLISTVIEWSTYLE = LVM_FIRST + 55,
  LVM_GETSUBITEMRECT = LVM_FIRST + 56,
  LVM_GETSELECTEDCOUNT = LVM_FIRST + 50,
};
enum : UINT {
  LVIF_TEXT = 0x0001,
  LVIF_IMAGE = 0x0002,
  LVIF_PARAM = 0x0004,
  LVIF_STATE = 0x0008,
};
enum : UINT { LVIS_FOCUSED = 0x0001, LVIS_SELECTED = 0x0002 };
enum : int { LVSIL_NORMAL = 0, LVSIL_SMALL = 1, LVSIL_STATE = 2 };
enum : int { LVIR_BOUNDS = 0, LVIR_ICON = 1, LVIR_LABEL = 2, LVIR_SELECTBOUNDS = 3 };
enum : UINT {
  LVNI_ALL = 0x0000,
  LVNI_FOCUSED = 0x0001,
  LVNI_SELECTED = 0x0002,
  LVNI_ABOVE = 0x0100,
  LVNI_BELOW = 0x0200,
};
enum : UINT {
  LVHT_NOWHERE = 0x0001,
  LVHT_ONITEMICON = 0x0002,
  LVHT_ONITEMLABEL = 0x0004,
  LVHT_ONITEMSTATEICON = 0x0008,
  // The three item bits, 0x2 | 0x4 | 0x8. Since LVHT_ABOVE is 0x8 too, a point above the list also
  // passes this mask; iItem tells the cases apart.
  LVHT_ONITEM = 0x000E,
  LVHT_ABOVE = 0x0008,  // Windows shares this value with LVHT_ONITEMSTATEICON
  LVHT_BELOW = 0x0010,
  LVHT_TORIGHT = 0x0020,
  LVHT_TOLEFT = 0x0040,
};
enum : UINT { LVFI_PARAM = 0x0001, LVFI_STRING = 0x0002 };
enum : int { LVCFMT_LEFT = 0, LVCFMT_RIGHT = 1, LVCFMT_CENTER = 2, LVCFMT_JUSTIFYMASK = 3 };
enum : UINT { LVCF_FMT = 0x1, LVCF_WIDTH = 0x2, LVCF_TEXT = 0x4, LVCF_SUBITEM = 0x8 };
constexpr int I_IMAGECALLBACK = -1;

struct LVITEMA {
  // LVIF bits that say which of the fields below count; one left out is neither read on a set nor
  // filled on a get.
  UINT mask;
  int iItem;
  int iSubItem;
  UINT state;
  UINT stateMask;
  LPSTR pszText;
  // Used when text is read back: the size of the pszText buffer, terminator included. When text is
  // set, pszText is a terminated string and this is ignored.
  int cchTextMax;
  int iImage;
  LPARAM lParam;
  int iIndent;
};
typedef LVITEMA LVITEM;
typedef LVITEMA* LPLVITEMA;
struct LVCOLUMNA {
  UINT mask;
  int fmt;
  int cx;
  LPSTR pszText;
  int cchTextMax;
  int iSubItem;
};
typedef LVCOLUMNA LVCOLUMN;
typedef LVCOLUMNA* LPLVCOLUMNA;
struct LVHITTESTINFO {
  POINT pt;
  UINT flags;
  int iItem;
  int iSubItem;
};
typedef LVHITTESTINFO* LPLVHITTESTINFO;
struct LVFINDINFOA {
  UINT flags;
  LPCSTR psz;
  LPARAM lParam;
  POINT pt;
  UINT vkDirection;
};
typedef LVFINDINFOA LVFINDINFO;
struct NMLISTVIEW {
  NMHDR hdr;
  int iItem;
  int iSubItem;
  UINT uNewState;
  // A change shows from both states: a row has just been selected when LVIS_SELECTED is in
  // uNewState but not here. Going from 0x1 to 0x3 gains the selection and keeps the focus.
  UINT uOldState;
  UINT uChanged;
  POINT ptAction;
  LPARAM lParam;
};
typedef NMLISTVIEW* LPNMLISTVIEW;
// NM_CLICK, NM_DBLCLK and NM_RCLICK of a list view: the row and column under the point.
struct NMITEMACTIVATE {
  NMHDR hdr;
  int iItem;
  int iSubItem;
  UINT uNewState;
  UINT uOldState;
  UINT uChanged;
  POINT ptAction;
  LPARAM lParam;
  UINT uKeyFlags;
};
typedef NMITEMACTIVATE* LPNMITEMACTIVATE;
// Notification codes are negative numbers held in a UINT: -100 is 0xFFFFFF9C and LVN_ITEMCHANGED,
// -101, is 0xFFFFFF9B. Subtracting keeps each control's codes in its own range below its base.
constexpr UINT LVN_FIRST = static_cast<UINT>(-100);
constexpr UINT LVN_ITEMCHANGING = LVN_FIRST - 0;
constexpr UINT LVN_ITEMCHANGED = LVN_FIRST - 1;
constexpr UINT LVN_DELETEITEM = LVN_FIRST - 3;
constexpr UINT LVN_DELETEALLITEMS = LVN_FIRST - 4;
constexpr UINT LVN_KEYDOWN = LVN_FIRST - 55;

// ---- headers ------------------------------------------------------------------------
enum : UINT {
  HDM_FIRST = 0x1200,
  HDM_GETITEMCOUNT = HDM_FIRST + 0,
  HDM_INSERTITEMA = HDM_FIRST + 1,
  HDM_DELETEITEM = HDM_FIRST + 2,
  HDM_GETITEMA = HDM_FIRST + 3,
  HDM_SETITEMA = HDM_FIRST + 4,
  HDM_GETITEMRECT = HDM_FIRST + 7,
  HDM_HITTEST = HDM_FIRST + 6,
};
enum : UINT { HDI_WIDTH = 0x1, HDI_TEXT = 0x2, HDI_FORMAT = 0x4, HDI_LPARAM = 0x8 };
// The alignment values equal those of LVCFMT (0, 1, 2), so mask with HDF_JUSTIFYMASK before
// comparing; HDF_STRING and HDF_OWNERDRAW are flags above it.
enum : int { HDF_LEFT = 0, HDF_RIGHT = 1, HDF_CENTER = 2, HDF_JUSTIFYMASK = 3, HDF_OWNERDRAW = 0x8000, HDF_STRING = 0x4000 };
enum : UINT { HHT_NOWHERE = 0x1, HHT_ONHEADER = 0x2, HHT_ONDIVIDER = 0x4 };
struct HDITEMA {
  UINT mask;
  int cxy;
  LPSTR pszText;
  HBITMAP hbm;
  int cchTextMax;
  int fmt;
  LPARAM lParam;
};
typedef HDITEMA HDITEM;
typedef HDITEMA* LPHDITEMA;
struct NMHEADERA {
  NMHDR hdr;
  int iItem;
  int iButton;
  // Read a field of this item after its HDI bit in mask is found set; a resize brings the width in
  // cxy under HDI_WIDTH.
  HDITEMA* pitem;
};
typedef NMHEADERA NMHEADER;
typedef NMHEADERA* LPNMHEADERA;
struct HDHITTESTINFO {
  POINT pt;
  UINT flags;
  int iItem;
};
constexpr UINT HDN_FIRST = static_cast<UINT>(-300);
constexpr UINT HDN_ITEMCHANGINGA = HDN_FIRST - 0;
constexpr UINT HDN_ITEMCHANGEDA = HDN_FIRST - 1;
constexpr UINT HDN_ITEMCLICKA = HDN_FIRST - 2;
constexpr UINT HDN_BEGINTRACKA = HDN_FIRST - 6;  // a non-zero answer refuses the resize
constexpr UINT HDN_ENDTRACKA = HDN_FIRST - 7;
constexpr UINT HDN_TRACKA = HDN_FIRST - 8;
constexpr UINT HDN_ITEMCHANGING = HDN_ITEMCHANGINGA;
constexpr UINT HDN_ITEMCHANGED = HDN_ITEMCHANGEDA;
constexpr UINT HDN_ITEMCLICK = HDN_ITEMCLICKA;
constexpr UINT HDN_BEGINTRACK = HDN_BEGINTRACKA;
constexpr UINT HDN_ENDTRACK = HDN_ENDTRACKA;
constexpr UINT HDN_TRACK = HDN_TRACKA;

// ---- tooltips ------------------------------------------------------------------------
enum : DWORD { TTS_ALWAYSTIP = 0x01, TTS_NOPREFIX = 0x02 };
// With TTF_IDISHWND the tool's uId is a window handle and the tool covers that whole window.
// TTF_SUBCLASS lets the tooltip watch the mouse itself; without it the owner passes messages on
// with TTM_RELAYEVENT.
enum : UINT { TTF_IDISHWND = 0x0001, TTF_CENTERTIP = 0x0002, TTF_SUBCLASS = 0x0010, TTF_TRANSPARENT = 0x0100 };
enum : UINT {
  TTM_ACTIVATE = WM_USER + 1,  // wParam: TRUE shows tips, FALSE hides them
  TTM_SETDELAYTIME = WM_USER + 3,
  TTM_ADDTOOLA = WM_USER + 4,
  TTM_DELTOOLA = WM_USER + 5,
  TTM_NEWTOOLRECTA = WM_USER + 6,
  TTM_RELAYEVENT = WM_USER + 7,  // lParam: MSG* of the tool's window
  TTM_GETTOOLINFOA = WM_USER + 8,
  TTM_SETTOOLINFOA = WM_USER + 9,
  TTM_GETTEXTA = WM_USER + 11,
  TTM_UPDATETIPTEXTA = WM_USER + 12,
  TTM_GETTOOLCOUNT = WM_USER + 13,
  TTM_GETDELAYTIME = WM_USER + 21,
  TTM_SETMAXTIPWIDTH = WM_USER + 24,  // returns the previous width (-1: none)
  TTM_GETMAXTIPWIDTH = WM_USER + 25,
  TTM_POP = WM_USER + 28,
};
enum : WPARAM { TTDT_AUTOMATIC = 0, TTDT_RESHOW = 1, TTDT_AUTOPOP = 2, TTDT_INITIAL = 3 };
struct TOOLINFOA {
  UINT cbSize;
  UINT uFlags;
  HWND hwnd;
  UINT_PTR uId;
  RECT rect;
  HINSTANCE hinst;
  LPSTR lpszText;
  LPARAM lParam;
  void* lpReserved;
};
typedef TOOLINFOA TOOLINFO;
typedef TOOLINFOA* LPTOOLINFOA;
// On LP64 this is 56 of the record's 72 bytes; lParam and lpReserved are left out.
inline constexpr UINT TTTOOLINFOA_V1_SIZE = offsetof(TOOLINFOA, lParam);  // up to lpszText
constexpr UINT TTN_FIRST = static_cast<UINT>(-520);
constexpr UINT TTN_SHOW = TTN_FIRST - 1;
constexpr UINT TTN_POP = TTN_FIRST - 2;

namespace platform::controls {

// Pictures the controls show but do not own: icons (statics) and image lists
// (list views) belong to the icon code, which plugs its drawing in here. Until
// then an icon or image draws nothing and has no size.
struct ImageHooks {
  // The icon's natural size; false when the handle is no icon.
  bool (*iconSize)(HICON icon, SIZE* size) = nullptr;
  // Draws the icon at its natural size with its mask.
  bool (*drawIcon)(HDC dc, int x, int y, HICON icon) = nullptr;
  // The size of the list's images; false for no list.
  bool (*imageSize)(HIMAGELIST list, SIZE* size) = nullptr;
  // Draws image `index` transparently; false when there is no such image.
  bool (*drawImage)(HIMAGELIST list, int index, HDC dc, int x, int y) = nullptr;
};
// Members left unset are nullptr, so whoever calls through GetImageHooks must test the pointer
// first.
void SetImageHooks(const ImageHooks& hooks);
const ImageHooks& GetImageHooks();

}  // namespace platform::controls
