/*
 * Ties menu handles to CMenu objects and passes owner-draw messages on to them. Attach enters a
 * handle in the permanent map and Detach takes it out; loading and destroying go through these
 * two, so map and m_hMenu change together. The window handlers look up the menu in that map and
 * call its virtual DrawItem or MeasureItem. What neither a menu nor a control takes goes to
 * Default.
 */
#include "platform/mfc/afx_state.h"

using platform::mfc::PermanentMenus;
using platform::mfc::TempMenu;

IMPLEMENT_DYNCREATE(CMenu, CObject)

namespace {

HBITMAP BitmapOf(const CBitmap* p) { return p ? static_cast<HBITMAP>(p->m_hObject) : nullptr; }

// With MF_BITMAP the menu calls read their string argument as a bitmap handle, so the handle
// travels in a pointer that must not be read as text.
const char* AsItem(const CBitmap* p) { return reinterpret_cast<const char*>(BitmapOf(p)); }

}  // namespace

CMenu::~CMenu() {
  if (m_hMenu) DestroyMenu();
}

CMenu* CMenu::FromHandle(HMENU hMenu) {
  if (!hMenu) return nullptr;
  // The permanent map comes first, so an attached menu yields its own object with its overrides,
  // not a temporary.
  if (CMenu* p = PermanentMenus().Find(hMenu)) return p;
  return TempMenu(hMenu);
}

CMenu* CMenu::FromHandlePermanent(HMENU hMenu) { return hMenu ? PermanentMenus().Find(hMenu) : nullptr; }

BOOL CMenu::Attach(HMENU hMenu) {
  if (!hMenu || m_hMenu) return FALSE;
  // m_hMenu is set only after the map has accepted the handle; after a refusal the object holds
  // nothing and its destructor leaves the handle alone.
  if (!PermanentMenus().Add(hMenu, this, 0)) return FALSE;
  m_hMenu = hMenu;
  return TRUE;
}

// The caller owns the returned handle and must destroy it.
HMENU CMenu::Detach() {
  HMENU h = m_hMenu;
  if (h) PermanentMenus().Remove(h, this);
  m_hMenu = nullptr;
  return h;
}

BOOL CMenu::LoadMenu(LPCTSTR lpszResourceName) {
  // Checked before loading, so that no menu is loaded that could not be attached.
  if (m_hMenu) return FALSE;
  HMENU h = ::LoadMenuA(AfxGetResourceHandle(), lpszResourceName);
  if (!h) return FALSE;
  if (Attach(h)) return TRUE;
  ::DestroyMenu(h);
  return FALSE;
}

BOOL CMenu::DestroyMenu() {
  if (!m_hMenu) return FALSE;
  // Detaching first takes the map entry out while the handle is still valid; a later menu with the
  // same handle value cannot find this object.
  return ::DestroyMenu(Detach());
}

BOOL CMenu::AppendMenu(UINT nFlags, UINT_PTR nIDNewItem, const CBitmap* pBmp) {
  return ::AppendMenuA(m_hMenu, nFlags | MF_BITMAP, nIDNewItem, AsItem(pBmp));
}

BOOL CMenu::InsertMenu(UINT nPosition, UINT nFlags, UINT_PTR nIDNewItem, const CBitmap* pBmp) {
  return ::InsertMenuA(m_hMenu, nPosition, nFlags | MF_BITMAP, nIDNewItem, AsItem(pBmp));
}

BOOL CMenu::ModifyMenu(UINT nPosition, UINT nFlags, UINT_PTR nIDNewItem, const CBitmap* pBmp) {
  return ::ModifyMenuA(m_hMenu, nPosition, nFlags | MF_BITMAP, nIDNewItem, AsItem(pBmp));
}

int CMenu::GetMenuString(UINT nIDItem, CString& rString, UINT nFlags) const {
  // The first call only measures. "Open" gives 4, so 5 characters are reserved to hold the
  // terminator.
  int n = ::GetMenuStringA(m_hMenu, nIDItem, nullptr, 0, nFlags);
  char* buf = rString.GetBuffer(n + 1);
  int got = ::GetMenuStringA(m_hMenu, nIDItem, buf, n + 1, nFlags);
  rString.ReleaseBuffer(got);
  return got;
}

BOOL CMenu::SetMenuItemBitmaps(UINT nPosition, UINT nFlags, const CBitmap* pBmpUnchecked,
                               const CBitmap* pBmpChecked) {
  return ::SetMenuItemBitmaps(m_hMenu, nPosition, nFlags, BitmapOf(pBmpUnchecked), BitmapOf(pBmpChecked));
}

BOOL CMenu::TrackPopupMenu(UINT nFlags, int x, int y, CWnd* pWnd, LPCRECT lpRect) {
  return ::TrackPopupMenu(m_hMenu, nFlags, x, y, 0, pWnd ? pWnd->m_hWnd : nullptr, lpRect);
}

void CMenu::DrawItem(LPDRAWITEMSTRUCT) {}
void CMenu::MeasureItem(LPMEASUREITEMSTRUCT) {}

// ---- the window side ----------------------------------------------------------------

CMenu* CWnd::GetMenu() const { return CMenu::FromHandle(::GetMenu(m_hWnd)); }

// Null takes the menu off the window without destroying it.
BOOL CWnd::SetMenu(CMenu* pMenu) { return ::SetMenu(m_hWnd, pMenu ? pMenu->m_hMenu : nullptr); }

CMenu* CWnd::GetSystemMenu(BOOL bRevert) const { return CMenu::FromHandle(::GetSystemMenu(m_hWnd, bRevert)); }

void CWnd::DrawMenuBar() { ::DrawMenuBar(m_hWnd); }

void CWnd::OnDrawItem(int, LPDRAWITEMSTRUCT lpDrawItemStruct) {
  if (lpDrawItemStruct->CtlType == ODT_MENU) {
    // A menu item names its menu in hwndItem.
    if (CMenu* menu = CMenu::FromHandlePermanent(reinterpret_cast<HMENU>(lpDrawItemStruct->hwndItem))) {
      // The message ends here even if DrawItem is not overridden and draws nothing.
      menu->DrawItem(lpDrawItemStruct);
      return;
    }
  } else if (ReflectLastMsg(lpDrawItemStruct->hwndItem)) {
    return;  // an owner-drawn control draws itself
  }
  Default();
}

void CWnd::OnMeasureItem(int nIDCtl, LPMEASUREITEMSTRUCT lpMeasureItemStruct) {
  if (lpMeasureItemStruct->CtlType == ODT_MENU) {
    // Unlike WM_DRAWITEM, this message carries no menu handle, so the menu has to be asked for
    // separately.
    if (CMenu* menu = CMenu::FromHandlePermanent(platform::user::MeasuringMenu())) {
      menu->MeasureItem(lpMeasureItemStruct);
      return;
    }
  } else if (CWnd* control = FromHandlePermanent(::GetDlgItem(m_hWnd, nIDCtl))) {
    // The control gets the message first; if it does not take it, Default does.
    if (control->SendChildNotifyLastMsg()) return;
  }
  Default();
}
