// Menus: menu handles built by code or from the standard binary template,
// their items (strings, separators, bitmaps, owner-drawn items with item
// data, sub-menus, check and enable states, check-mark bitmaps), a window's
// menu and system menu, and popup menus tracked in a nested loop
// (TrackPopupMenu). Menu handles are process-wide and fit in 31 bits, so a
// popup's handle can stand as a command id in a UINT.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/user/user.h"

// ---- item flags (MF_), item types (MFT_) and states (MFS_) -------------------
enum : UINT {
  MF_INSERT = 0x0000,
  MF_BYCOMMAND = 0x0000,
  MF_BYPOSITION = 0x0400,
  MF_STRING = 0x0000,
  MF_ENABLED = 0x0000,
  MF_UNCHECKED = 0x0000,
  MF_UNHILITE = 0x0000,
  MF_GRAYED = 0x0001,
  MF_DISABLED = 0x0002,
  MF_BITMAP = 0x0004,
  MF_CHECKED = 0x0008,
  MF_POPUP = 0x0010,
  MF_MENUBARBREAK = 0x0020,
  MF_MENUBREAK = 0x0040,
  MF_HILITE = 0x0080,
  MF_END = 0x0080,  // templates only: the last item of its level
  MF_OWNERDRAW = 0x0100,
  MF_USECHECKBITMAPS = 0x0200,
  MF_SEPARATOR = 0x0800,
  MF_DEFAULT = 0x1000,
  MF_SYSMENU = 0x2000,
  MF_HELP = 0x4000,
  MF_RIGHTJUSTIFY = 0x4000,
  MF_MOUSESELECT = 0x8000,
};
enum : UINT {
  MFT_STRING = 0x0000,
  MFT_BITMAP = 0x0004,
  MFT_MENUBARBREAK = 0x0020,
  MFT_MENUBREAK = 0x0040,
  MFT_OWNERDRAW = 0x0100,
  MFT_RADIOCHECK = 0x0200,
  MFT_SEPARATOR = 0x0800,
  MFT_RIGHTORDER = 0x2000,
  MFT_RIGHTJUSTIFY = 0x4000,
};
enum : UINT {
  MFS_ENABLED = 0x0000,
  MFS_UNCHECKED = 0x0000,
  MFS_UNHILITE = 0x0000,
  MFS_GRAYED = 0x0003,
  MFS_DISABLED = 0x0003,
  MFS_CHECKED = 0x0008,
  MFS_HILITE = 0x0080,
  MFS_DEFAULT = 0x1000,
};

// ---- item information -----------------------------------------------------------
enum : UINT {
  MIIM_STATE = 0x0001,
  MIIM_ID = 0x0002,
  MIIM_SUBMENU = 0x0004,
  MIIM_CHECKMARKS = 0x0008,
  MIIM_TYPE = 0x0010,
  MIIM_DATA = 0x0020,
  MIIM_STRING = 0x0040,
  MIIM_BITMAP = 0x0080,
  MIIM_FTYPE = 0x0100,
};

// cbSize is the full size or the older one without hbmpItem.
struct MENUITEMINFOA {
  UINT cbSize;
  UINT fMask;
  UINT fType;
  UINT fState;
  UINT wID;
  HMENU hSubMenu;
  HBITMAP hbmpChecked;
  HBITMAP hbmpUnchecked;
  ULONG_PTR dwItemData;
  LPSTR dwTypeData;
  UINT cch;
  HBITMAP hbmpItem;
};
struct MENUITEMINFOW {
  UINT cbSize;
  UINT fMask;
  UINT fType;
  UINT fState;
  UINT wID;
  HMENU hSubMenu;
  HBITMAP hbmpChecked;
  HBITMAP hbmpUnchecked;
  ULONG_PTR dwItemData;
  LPWSTR dwTypeData;
  UINT cch;
  HBITMAP hbmpItem;
};
static_assert(sizeof(MENUITEMINFOA) == 80 && sizeof(MENUITEMINFOW) == 80);
static_assert(offsetof(MENUITEMINFOA, hbmpItem) == 72);
typedef MENUITEMINFOA MENUITEMINFO;
typedef MENUITEMINFOA* LPMENUITEMINFOA;
typedef MENUITEMINFOW* LPMENUITEMINFOW;
typedef MENUITEMINFOA* LPMENUITEMINFO;
typedef const MENUITEMINFOA* LPCMENUITEMINFOA;

// The standard template's header; items follow `offset` bytes after it.
struct MENUITEMTEMPLATEHEADER {
  WORD versionNumber;  // 0
  WORD offset;
};
static_assert(sizeof(MENUITEMTEMPLATEHEADER) == 4);

// ---- popup tracking ----------------------------------------------------------------
enum : UINT {
  TPM_LEFTBUTTON = 0x0000,
  TPM_RIGHTBUTTON = 0x0002,
  TPM_LEFTALIGN = 0x0000,
  TPM_CENTERALIGN = 0x0004,
  TPM_RIGHTALIGN = 0x0008,
  TPM_TOPALIGN = 0x0000,
  TPM_VCENTERALIGN = 0x0010,
  TPM_BOTTOMALIGN = 0x0020,
  TPM_HORIZONTAL = 0x0000,
  TPM_VERTICAL = 0x0040,
  TPM_NONOTIFY = 0x0080,
  TPM_RETURNCMD = 0x0100,
};

constexpr DWORD ERROR_POPUP_ALREADY_ACTIVE = 1446;
constexpr DWORD ERROR_MENU_ITEM_NOT_FOUND = 1456;

// ---- menus -------------------------------------------------------------------------
HMENU CreateMenu();
HMENU CreatePopupMenu();
// Destroys the menu and every sub-menu it holds; a popup showing it closes.
BOOL DestroyMenu(HMENU menu);
BOOL IsMenu(HMENU menu);

// `item` is the label (MF_STRING), the bitmap (MF_BITMAP) or the item data
// (MF_OWNERDRAW); with MF_POPUP `id` is the sub-menu. An insert at position
// -1 or past the end appends; by command it goes before the item holding the
// command anywhere in the tree.
BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR id, LPCSTR item);
inline constexpr auto& AppendMenu = AppendMenuA;
BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR id, LPCWSTR item);
BOOL InsertMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR id, LPCSTR item);
inline constexpr auto& InsertMenu = InsertMenuA;
BOOL InsertMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR id, LPCWSTR item);
// Replaces the item; a sub-menu it held is destroyed unless the new item keeps it.
BOOL ModifyMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR id, LPCSTR item);
inline constexpr auto& ModifyMenu = ModifyMenuA;
BOOL ModifyMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR id, LPCWSTR item);
// RemoveMenu leaves a sub-menu alive; DeleteMenu destroys it.
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags);
BOOL DeleteMenu(HMENU menu, UINT position, UINT flags);

int GetMenuItemCount(HMENU menu);  // -1 for no menu
// The command of the item at a position; -1 (as UINT) for a popup, a missing item or no menu.
UINT GetMenuItemID(HMENU menu, int position);
HMENU GetSubMenu(HMENU menu, int position);
// The item's flags; a popup's item count in bits 8-15; -1 (as UINT) when there is no such item.
UINT GetMenuState(HMENU menu, UINT id, UINT flags);
// The label's length (copied up to size - 1 and terminated); 0 for none.
int GetMenuStringA(HMENU menu, UINT id, LPSTR buffer, int size, UINT flags);
inline constexpr auto& GetMenuString = GetMenuStringA;
int GetMenuStringW(HMENU menu, UINT id, LPWSTR buffer, int size, UINT flags);
// The previous MF_CHECKED, or -1 (as DWORD) when there is no such item.
DWORD CheckMenuItem(HMENU menu, UINT id, UINT check);
// The previous MF_GRAYED | MF_DISABLED, or -1 (as BOOL) when there is no such item.
BOOL EnableMenuItem(HMENU menu, UINT id, UINT enable);
// Bitmaps shown instead of the check mark (NULL: none).
BOOL SetMenuItemBitmaps(HMENU menu, UINT position, UINT flags, HBITMAP unchecked, HBITMAP checked);
BOOL GetMenuItemInfoA(HMENU menu, UINT item, BOOL byPosition, LPMENUITEMINFOA info);
inline constexpr auto& GetMenuItemInfo = GetMenuItemInfoA;
BOOL GetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, LPMENUITEMINFOW info);

// From a standard template in memory (version 0); NULL with ERROR_INVALID_DATA when malformed.
HMENU LoadMenuIndirectA(const void* menuTemplate);
inline constexpr auto& LoadMenuIndirect = LoadMenuIndirectA;
// From the program's menu resource (RT_MENU) by id or name; NULL with the resource error.
HMENU LoadMenuA(HINSTANCE instance, LPCSTR name);
inline constexpr auto& LoadMenu = LoadMenuA;

// ---- window menus ----------------------------------------------------------------------
// A top-level window's menu bar; it is recorded but not shown (the window
// system draws captions), and destroyed with its window.
BOOL SetMenu(HWND hwnd, HMENU menu);
HMENU GetMenu(HWND hwnd);
BOOL DrawMenuBar(HWND hwnd);
// The window's own copy of the system menu, made on first request; `revert`
// drops the copy (NULL). Graying or disabling SC_CLOSE there disables the
// window's close command (platform::SetCloseCommandEnabled); reverting enables it.
HMENU GetSystemMenu(HWND hwnd, BOOL revert);

// ---- popup menus ------------------------------------------------------------------------
// Shows the popup at (x, y) (the TPM_ alignment flags say which corner,
// kept on the screen) and runs a nested loop until an item is chosen, the
// user clicks outside or presses Escape, or the owner goes. Owner-drawn
// items are measured once (WM_MEASUREITEM) and drawn on every paint
// (WM_DRAWITEM) through the owner. Returns the chosen command (0 for none)
// with TPM_RETURNCMD; otherwise posts WM_COMMAND of the choice to the owner
// and returns TRUE. One popup at a time per thread.
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner, const RECT* reserved2);

namespace platform::user {

// The menu whose item a WM_MEASUREITEM being sent on this thread asks about,
// NULL otherwise (MEASUREITEMSTRUCT does not carry it).
HMENU MeasuringMenu();

// A menu from the template's bytes, never reading past them. NULL with
// ERROR_INVALID_DATA when the template is malformed or truncated.
HMENU LoadMenuFromTemplate(std::span<const uint8_t> bytes);

// The window went away: its menu bar and system menu copy are destroyed.
void ReleaseWindowMenus(HWND hwnd);

}  // namespace platform::user
