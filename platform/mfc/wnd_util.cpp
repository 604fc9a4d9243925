// The CWnd wrappers that take more than one call of the window layer.
#include <algorithm>

#include "platform/mfc/afxwin.h"

namespace {

// Tests the style bit, not whether a parent exists: GetParent also answers with the owner of a
// popup, which must not count as a child relation here.
bool IsChildStyle(HWND hWnd) { return (::GetWindowLongPtrA(hWnd, GWL_STYLE) & WS_CHILD) != 0; }

// The top-level window that hWnd is in (itself when it is one).
HWND TopLevelOf(HWND hWnd) {
  while (hWnd && IsChildStyle(hWnd)) {
    HWND parent = ::GetParent(hWnd);
    // A child-styled window with no parent ends the climb and is returned itself; without this the
    // loop would turn hWnd into null.
    if (!parent) break;
    hWnd = parent;
  }
  return hWnd;
}

// Bits are removed before others are added, so a bit in both masks ends up set: style 0x5 with
// remove 0x4 and add 0x6 gives 0x1, then 0x7. FALSE means no bit changed, and then neither the
// write nor the SetWindowPos refresh happens.
BOOL ChangeLong(HWND hWnd, int index, DWORD dwRemove, DWORD dwAdd, UINT nFlags) {
  DWORD style = static_cast<DWORD>(::GetWindowLongPtrA(hWnd, index));
  DWORD newStyle = (style & ~dwRemove) | dwAdd;
  if (style == newStyle) return FALSE;
  ::SetWindowLongPtrA(hWnd, index, static_cast<LONG>(newStyle));
  if (nFlags)
    ::SetWindowPos(hWnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | nFlags);
  return TRUE;
}

}  // namespace

void CWnd::GetWindowText(CString& rString) const {
  int n = ::GetWindowTextLengthA(m_hWnd);
  char* buffer = rString.GetBuffer(n);
  int got = ::GetWindowTextA(m_hWnd, buffer, n + 1);
  // The text may change between the two calls, so the count is clamped to 0..n before it becomes
  // the string's length.
  rString.ReleaseBuffer(std::max(0, std::min(got, n)));
}

CWnd* CWnd::GetTopLevelParent() const {
  HWND top = TopLevelOf(m_hWnd);
  return top ? FromHandle(top) : nullptr;
}

CWnd* CWnd::GetSafeOwner(CWnd* pParent, HWND* pWndTop) {
  // A parent object without a window falls back to the main window, just as a null pParent does.
  // With no main window either, both the result and *pWndTop are null.
  HWND start = pParent ? pParent->m_hWnd : nullptr;
  if (!start) {
    CWnd* main = AfxGetMainWnd();
    start = main ? main->m_hWnd : nullptr;
  }
  HWND top = TopLevelOf(start);
  if (pWndTop) *pWndTop = top;
  return top ? FromHandle(top) : nullptr;
}

void CWnd::ClientToScreen(LPRECT lpRect) const {
  ::ClientToScreen(m_hWnd, reinterpret_cast<LPPOINT>(&lpRect->left));
  ::ClientToScreen(m_hWnd, reinterpret_cast<LPPOINT>(&lpRect->right));
}

void CWnd::ScreenToClient(LPRECT lpRect) const {
  ::ScreenToClient(m_hWnd, reinterpret_cast<LPPOINT>(&lpRect->left));
  ::ScreenToClient(m_hWnd, reinterpret_cast<LPPOINT>(&lpRect->right));
}

BOOL CWnd::ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT nFlags) {
  return ChangeLong(m_hWnd, GWL_STYLE, dwRemove, dwAdd, nFlags);
}

BOOL CWnd::ModifyStyleEx(DWORD dwRemove, DWORD dwAdd, UINT nFlags) {
  return ChangeLong(m_hWnd, GWL_EXSTYLE, dwRemove, dwAdd, nFlags);
}

void CWnd::CenterWindow(CWnd* pAlternateOwner) {
  RECT self;
  ::GetWindowRect(m_hWnd, &self);
  const int width = self.right - self.left, height = self.bottom - self.top;
  RECT area;   // where the window is centred, screen coordinates
  RECT limit;  // what it must stay inside, screen coordinates
  if (IsChildStyle(m_hWnd)) {
    HWND parent = ::GetParent(m_hWnd);
    ::GetClientRect(parent, &area);
    ::MapWindowPoints(parent, nullptr, reinterpret_cast<LPPOINT>(&area), 2);
    limit = area;
  } else {
    ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &limit, 0);
    HWND owner = pAlternateOwner ? pAlternateOwner->m_hWnd : ::GetParent(m_hWnd);
    // A hidden or minimised owner has no useful rectangle on screen, so the work area takes its
    // place.
    if (owner && ::IsWindowVisible(owner) && !::IsIconic(owner))
      ::GetWindowRect(owner, &area);
    else
      area = limit;
  }
  int x = (area.left + area.right) / 2 - width / 2;
  int y = (area.top + area.bottom) / 2 - height / 2;
  if (!IsChildStyle(m_hWnd)) {
    // The right edge is fitted first and the left edge last, so a window wider than the area keeps
    // its left edge visible: limit 0..1024 and width 1200 give at most -176, then 0.
    x = std::max(static_cast<int>(limit.left), std::min(x, static_cast<int>(limit.right) - width));
    y = std::max(static_cast<int>(limit.top), std::min(y, static_cast<int>(limit.bottom) - height));
  }
  if (IsChildStyle(m_hWnd)) {
    // SetWindowPos reads a child's position in its parent's client coordinates, while x and y are
    // screen coordinates up to here.
    POINT p{x, y};
    ::ScreenToClient(::GetParent(m_hWnd), &p);
    x = p.x;
    y = p.y;
  }
  ::SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

CDC* CWnd::GetDC() {
  HDC dc = ::GetDC(m_hWnd);
  return dc ? CDC::FromHandle(dc) : nullptr;
}

CDC* CWnd::GetWindowDC() {
  HDC dc = ::GetWindowDC(m_hWnd);
  return dc ? CDC::FromHandle(dc) : nullptr;
}

int CWnd::ReleaseDC(CDC* pDC) { return pDC ? ::ReleaseDC(m_hWnd, pDC->m_hDC) : 0; }

CFont* CWnd::GetFont() const {
  return CFont::FromHandle(reinterpret_cast<HFONT>(::SendMessageA(m_hWnd, WM_GETFONT, 0, 0)));
}

void CWnd::SetFont(CFont* pFont, BOOL bRedraw) {
  ::SendMessageA(m_hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(pFont ? pFont->m_hObject : nullptr), bRedraw);
}
