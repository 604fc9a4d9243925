/*
 * Gives the panes their shared handling of size, background, cursor and clock. The form base
 * records the last usable client size and reports whether it changed; the table base reacts to a
 * change by stretching the background bitmap into a back buffer of that size. BlitBackground then
 * copies areas from the buffer, not from the bitmap, so after SetBackgroundBitmap the new picture
 * appears only once RebuildBackBuffer has run.
 */
#include "client/ui/game_views.h"

#include "client/skin/skin_library.h"

CInterfaceHolder::~CInterfaceHolder() {
  // Gives back one reference, so the holder must have been handed one of its own.
  if (m_pInterface != nullptr) m_pInterface->Release();
  m_pInterface = nullptr;
}

// ---------------------------------------------------------------------------
// Pane base

IMPLEMENT_DYNAMIC(CGameFormView, CFormView)

BEGIN_MESSAGE_MAP(CGameFormView, CFormView)
  ON_WM_WINDOWPOSCHANGING()
  ON_WM_ERASEBKGND()
  ON_WM_SIZE()
END_MESSAGE_MAP()

CGameFormView::~CGameFormView() { m_bmpMem.DeleteObject(); }

BOOL CGameFormView::ShowView(BOOL show) {
  if (!show) SkinBeforeHide(m_hWnd);
  // FALSE and TRUE double as SW_HIDE (0) and SW_SHOWNORMAL (1).
  return CWnd::ShowWindow(show);
}

void CGameFormView::Refresh() {
  Invalidate(TRUE);
  UpdateWindow();
}

void CGameFormView::OnInitialUpdate() {
  CFormView::OnInitialUpdate();
  // A zero scroll size keeps the form from showing scroll bars when the pane is smaller than its
  // template.
  SetScrollSizes(MM_TEXT, CSize(0, 0));
}

void CGameFormView::OnWindowPosChanging(WINDOWPOS* lpwndpos) {
  CFormView::OnWindowPosChanging(lpwndpos);
  // The pane reaches one pixel past its cell on every side.
  lpwndpos->x -= 1;
  lpwndpos->y -= 1;
  // Growing by two makes up for the shift by one: a pane 200 wide at x 100 becomes 202 wide at 99.
  lpwndpos->cx += 2;
  lpwndpos->cy += 2;
}

// Reports the erase as done without drawing, so a derived pane must paint its whole client area
// itself.
BOOL CGameFormView::OnEraseBkgnd(CDC*) { return TRUE; }

BOOL CGameFormView::OnSizeChanged(UINT, int cx, int cy) {
  // An empty size, as when minimised, and a repeated size are both refused, so TRUE means there is
  // a new size worth rebuilding for.
  if (cx == 0 || cy == 0 || (cx == m_nViewWidth && cy == m_nViewHeight)) return FALSE;
  m_nViewWidth = cx;
  m_nViewHeight = cy;
  return TRUE;
}

void CGameFormView::OnSize(UINT nType, int cx, int cy) { OnSizeChanged(nType, cx, cy); }

// ---------------------------------------------------------------------------
// Table pane base

IMPLEMENT_DYNAMIC(CGameTableView, CGameFormView)

BEGIN_MESSAGE_MAP(CGameTableView, CGameFormView)
  ON_WM_SETCURSOR()
  ON_WM_SIZE()
  ON_WM_DESTROY()
END_MESSAGE_MAP()

CGameTableView::CGameTableView(UINT nIDTemplate)
    : CGameFormView(nIDTemplate),
      m_hHand(::LoadCursorA(nullptr, IDC_HAND)),
      m_hArrow(::LoadCursorA(nullptr, IDC_ARROW)),
      m_hSizeAll(::LoadCursorA(nullptr, IDC_SIZEALL)) {}

CGameTableView::~CGameTableView() {
  ::DestroyCursor(m_hHand);
  ::DestroyCursor(m_hArrow);
  ::DestroyCursor(m_hSizeAll);
  // A bitmap set as not owned stays with whoever supplied it; the back buffer is made here and is
  // deleted regardless.
  if (m_hBackground != nullptr && m_bOwnBackground) ::DeleteObject(m_hBackground);
  if (m_hBackBuffer != nullptr) ::DeleteObject(m_hBackBuffer);
}

void CGameTableView::SetClockTimer(UINT_PTR id) {
  // The new id may differ from the old one, so the old timer is stopped first to keep a single
  // clock running.
  if (m_nClockID != 0) KillTimer(m_nClockID);
  m_nClockID = SetTimer(id, 1000, nullptr);
}

void CGameTableView::StartClock() { SetClockTimer(kClockTimer); }

BOOL CGameTableView::StopClock() {
  if (m_nClockID == 0) return 0;
  BOOL killed = KillTimer(m_nClockID);
  m_nClockID = 0;
  return killed;
}

void CGameTableView::SetBackgroundBitmap(HBITMAP bitmap, BOOL owned) {
  // Setting the same handle again must not delete it, since it is about to be stored as the
  // current one.
  if (m_hBackground != nullptr && m_hBackground != bitmap && m_bOwnBackground) ::DeleteObject(m_hBackground);
  m_hBackground = bitmap;
  m_bOwnBackground = owned;
}

BOOL CGameTableView::RebuildBackBuffer() {
  if (m_hBackground == nullptr) return 0;
  if (m_hBackBuffer != nullptr) ::DeleteObject(m_hBackBuffer);
  m_hBackBuffer = nullptr;
  BITMAP bm = {};
  ::GetObjectA(m_hBackground, sizeof bm, &bm);
  HDC window = ::GetDC(m_hWnd);
  // Made from the window's DC, because a fresh memory DC holds a monochrome bitmap and would give
  // a monochrome buffer.
  m_hBackBuffer = ::CreateCompatibleBitmap(window, m_nViewWidth, m_nViewHeight);
  HDC dst = ::CreateCompatibleDC(window);
  HDC src = ::CreateCompatibleDC(window);
  HGDIOBJ oldDst = ::SelectObject(dst, m_hBackBuffer);
  HGDIOBJ oldSrc = ::SelectObject(src, m_hBackground);
  ::StretchBlt(dst, 0, 0, m_nViewWidth, m_nViewHeight, src, 0, 0, bm.bmWidth, bm.bmHeight, SRCCOPY);
  ::SelectObject(dst, oldDst);
  ::SelectObject(src, oldSrc);
  ::DeleteDC(dst);
  ::DeleteDC(src);
  ::ReleaseDC(m_hWnd, window);
  return 1;
}

void CGameTableView::BlitBackground(CDC* dc, const RECT* area) {
  BITMAP bm = {};
  if (m_hBackBuffer != nullptr) ::GetObjectA(m_hBackBuffer, sizeof bm, &bm);
  // The width stays 0 when there is no buffer or it cannot be read; the area is then filled with
  // the plain colour.
  if (bm.bmWidth == 0) {
    CBrush brush(m_crBackground);
    dc->FillRect(area, &brush);
    return;
  }
  CDC mem;
  mem.CreateCompatibleDC(dc);
  HGDIOBJ old = mem.SelectObject(static_cast<HGDIOBJ>(m_hBackBuffer));
  // The buffer has the view's size, so source and target use the same coordinates and nothing is
  // scaled.
  dc->BitBlt(area->left, area->top, area->right - area->left, area->bottom - area->top, &mem, area->left, area->top,
             SRCCOPY);
  mem.SelectObject(old);
}

BOOL CGameTableView::OnSetCursor(CWnd*, UINT, UINT) {
  switch (m_nCursorMode) {
    case kCursorArrow: ::SetCursor(m_hArrow); break;
    case kCursorHand: ::SetCursor(m_hHand); break;
    case kCursorSizeAll: ::SetCursor(m_hSizeAll); break;
    default: break;
  }
  // TRUE ends the handling, so the default cursor does not replace the one just set; an unknown
  // mode leaves the cursor as it is.
  return TRUE;
}

void CGameTableView::OnSize(UINT nType, int cx, int cy) {
  if (!OnSizeChanged(nType, cx, cy)) return;
  CRect rc(0, 0, cx, cy);
  // This only marks the area; painting comes with a later message, when the buffer below has been
  // rebuilt.
  InvalidateRect(&rc, TRUE);
  RebuildBackBuffer();
}

void CGameTableView::OnDestroy() { CView::OnDestroy(); }
