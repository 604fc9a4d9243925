// The GDI wrappers: objects, device contexts and the window DCs.
#include "platform/mfc/afx_state.h"

using platform::mfc::GdiFromHandle;
using platform::mfc::PermanentDCs;
using platform::mfc::PermanentGdiObjects;

IMPLEMENT_DYNAMIC(CGdiObject, CObject)
IMPLEMENT_DYNAMIC(CPen, CGdiObject)
IMPLEMENT_DYNAMIC(CBrush, CGdiObject)
IMPLEMENT_DYNAMIC(CBitmap, CGdiObject)
IMPLEMENT_DYNAMIC(CRgn, CGdiObject)
IMPLEMENT_DYNAMIC(CFont, CGdiObject)
IMPLEMENT_DYNCREATE(CDC, CObject)
IMPLEMENT_DYNAMIC(CPaintDC, CDC)
IMPLEMENT_DYNAMIC(CClientDC, CDC)
IMPLEMENT_DYNAMIC(CWindowDC, CDC)

// ---- objects -----------------------------------------------------------------

CGdiObject::~CGdiObject() { DeleteObject(); }

CGdiObject* CGdiObject::FromHandle(HGDIOBJ hObject) { return GdiFromHandle<CGdiObject>(hObject); }
CPen* CPen::FromHandle(HPEN hPen) { return GdiFromHandle<CPen>(hPen); }
CBrush* CBrush::FromHandle(HBRUSH hBrush) { return GdiFromHandle<CBrush>(hBrush); }
CBitmap* CBitmap::FromHandle(HBITMAP hBitmap) { return GdiFromHandle<CBitmap>(hBitmap); }
CRgn* CRgn::FromHandle(HRGN hRgn) { return GdiFromHandle<CRgn>(hRgn); }
CFont* CFont::FromHandle(HFONT hFont) { return GdiFromHandle<CFont>(hFont); }

// Refuses to replace a handle already held. m_hObject is set only after the map accepts the
// handle, so a failed call leaves the wrapper as it was.
BOOL CGdiObject::Attach(HGDIOBJ hObject) {
  if (!hObject || m_hObject) return FALSE;
  if (!PermanentGdiObjects().Add(hObject, this, 0)) return FALSE;
  m_hObject = hObject;
  return TRUE;
}

// The caller takes over the handle; the emptied wrapper will not delete it later.
HGDIOBJ CGdiObject::Detach() {
  HGDIOBJ h = m_hObject;
  if (h) PermanentGdiObjects().Remove(h, this);
  m_hObject = nullptr;
  return h;
}

// Detach runs first, so the map entry is gone before GDI can reuse the handle value for a new
// object.
BOOL CGdiObject::DeleteObject() {
  if (!m_hObject) return FALSE;
  // A selected object is not deleted by GDI; the wrapper lets go of it all the same.
  return ::DeleteObject(Detach());
}

// Without a map entry, several wrappers can hold the same stock handle at once.
BOOL CGdiObject::CreateStockObject(int nIndex) {
  HGDIOBJ h = ::GetStockObject(nIndex);
  if (!h || m_hObject) return FALSE;
  m_hObject = h;  // stock objects are never deleted, so never attached
  return TRUE;
}

BOOL CBitmap::CreateCompatibleBitmap(CDC* pDC, int nWidth, int nHeight) {
  return Attach(::CreateCompatibleBitmap(pDC ? pDC->m_hDC : nullptr, nWidth, nHeight));
}

// ---- device contexts -------------------------------------------------------

CDC::~CDC() { DeleteDC(); }

CDC* CDC::FromHandle(HDC hDC) {
  if (!hDC) return nullptr;
  // A permanent wrapper is preferred, so callers get back the very object that was attached to
  // this DC.
  if (CDC* p = PermanentDCs().Find(hDC)) return p;
  return platform::mfc::TempDC(hDC);
}

BOOL CDC::Attach(HDC hDC) {
  if (!hDC || m_hDC) return FALSE;
  if (!PermanentDCs().Add(hDC, this, ::GetCurrentThreadId())) return FALSE;
  m_hDC = m_hAttribDC = hDC;
  return TRUE;
}

HDC CDC::Detach() {
  HDC h = m_hDC;
  if (h) PermanentDCs().Remove(h, this);
  m_hDC = m_hAttribDC = nullptr;
  return h;
}

// Meant for DCs that were created, such as memory DCs. The window DC classes detach in their own
// destructors, so that ~CDC finds no handle here.
BOOL CDC::DeleteDC() {
  if (!m_hDC) return FALSE;
  return ::DeleteDC(Detach());
}

BOOL CDC::CreateCompatibleDC(CDC* pDC) { return Attach(::CreateCompatibleDC(pDC ? pDC->m_hDC : nullptr)); }

// Returns the wrapper of the pen selected before, which the caller can select back before deleting
// its own. The brush, bitmap, font and generic overloads work the same way.
CPen* CDC::SelectObject(CPen* pPen) {
  return CPen::FromHandle(static_cast<HPEN>(::SelectObject(m_hDC, pPen ? pPen->m_hObject : nullptr)));
}

CBrush* CDC::SelectObject(CBrush* pBrush) {
  return CBrush::FromHandle(static_cast<HBRUSH>(::SelectObject(m_hDC, pBrush ? pBrush->m_hObject : nullptr)));
}

CBitmap* CDC::SelectObject(CBitmap* pBitmap) {
  return CBitmap::FromHandle(static_cast<HBITMAP>(::SelectObject(m_hDC, pBitmap ? pBitmap->m_hObject : nullptr)));
}

CFont* CDC::SelectObject(CFont* pFont) {
  return CFont::FromHandle(static_cast<HFONT>(::SelectObject(m_hDC, pFont ? pFont->m_hObject : nullptr)));
}

CGdiObject* CDC::SelectObject(CGdiObject* pObject) {
  return CGdiObject::FromHandle(::SelectObject(m_hDC, pObject ? pObject->m_hObject : nullptr));
}

// For a region GDI returns a complexity code such as SIMPLEREGION, not the previous object, so the
// pointer-sized result is narrowed to int.
int CDC::SelectObject(CRgn* pRgn) {
  return static_cast<int>(reinterpret_cast<intptr_t>(::SelectObject(m_hDC, pRgn ? pRgn->m_hObject : nullptr)));
}

CGdiObject* CDC::SelectStockObject(int nIndex) {
  HGDIOBJ stock = ::GetStockObject(nIndex);
  return stock ? CGdiObject::FromHandle(::SelectObject(m_hDC, stock)) : nullptr;
}

CBitmap* CDC::GetCurrentBitmap() const {
  return CBitmap::FromHandle(static_cast<HBITMAP>(::GetCurrentObject(m_hDC, OBJ_BITMAP)));
}

CPoint CDC::SetViewportOrg(int x, int y) {
  // Starting from zero means a failed call returns (0, 0) and not an indeterminate point; the
  // other origin setters and MoveTo do the same.
  POINT old{0, 0};
  ::SetViewportOrgEx(m_hDC, x, y, &old);
  return old;
}

CPoint CDC::OffsetViewportOrg(int nWidth, int nHeight) {
  POINT old{0, 0};
  ::OffsetViewportOrgEx(m_hDC, nWidth, nHeight, &old);
  return old;
}

CPoint CDC::SetWindowOrg(int x, int y) {
  POINT old{0, 0};
  ::SetWindowOrgEx(m_hDC, x, y, &old);
  return old;
}

CPoint CDC::SetBrushOrg(int x, int y) {
  POINT old{0, 0};
  ::SetBrushOrgEx(m_hDC, x, y, &old);
  return old;
}

CPoint CDC::MoveTo(int x, int y) {
  POINT old{0, 0};
  ::MoveToEx(m_hDC, x, y, &old);
  return old;
}

CSize CDC::GetTextExtent(LPCTSTR lpszString, int nCount) const {
  SIZE size{0, 0};
  ::GetTextExtentPoint32A(m_hDC, lpszString, nCount, &size);
  return size;
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF crColor) {
  // Sizes become exclusive edges: x 10 with cx 5 covers pixels 10 to 14.
  RECT r{x, y, x + cx, y + cy};
  platform::FillSolidRect(m_hDC, &r, crColor);
}

void CDC::Draw3dRect(LPCRECT lpRect, COLORREF clrTopLeft, COLORREF clrBottomRight) {
  Draw3dRect(lpRect->left, lpRect->top, lpRect->right - lpRect->left, lpRect->bottom - lpRect->top, clrTopLeft,
             clrBottomRight);
}

// Draws a frame one pixel thick. The top and left strips stop one pixel short, so the top-right
// and bottom-left corners take clrBottomRight. For 10 by 5 at the origin, the top covers x 0 to 8,
// the left y 0 to 3, the right column is x 9 and the bottom row y 4.
void CDC::Draw3dRect(int x, int y, int cx, int cy, COLORREF clrTopLeft, COLORREF clrBottomRight) {
  if (cx <= 0 || cy <= 0) return;
  FillSolidRect(x, y, cx - 1, 1, clrTopLeft);
  FillSolidRect(x, y, 1, cy - 1, clrTopLeft);
  FillSolidRect(x + cx - 1, y, 1, cy, clrBottomRight);
  FillSolidRect(x, y + cy - 1, cx, 1, clrBottomRight);
}

// ---- window DCs -------------------------------------------------------------

CPaintDC::CPaintDC(CWnd* pWnd) : m_hWnd(pWnd ? pWnd->m_hWnd : nullptr) {
  // BeginPaint must be paired with EndPaint on the same window and paint structure, so both are
  // kept in the object.
  Attach(::BeginPaint(m_hWnd, &m_ps));
}

CPaintDC::~CPaintDC() {
  // EndPaint gives up the DC, so the wrapper lets go first; otherwise ~CDC would pass it to
  // DeleteDC.
  Detach();
  ::EndPaint(m_hWnd, &m_ps);
}

CClientDC::CClientDC(CWnd* pWnd) : m_hWnd(pWnd ? pWnd->m_hWnd : nullptr) { Attach(::GetDC(m_hWnd)); }

// A DC from GetDC goes back through ReleaseDC, not DeleteDC. Detach empties the wrapper before the
// base destructor runs, and a null result means there is nothing to release.
CClientDC::~CClientDC() {
  HDC dc = Detach();
  if (dc) ::ReleaseDC(m_hWnd, dc);
}

// Differs from CClientDC in covering the whole window, title bar and borders included.
CWindowDC::CWindowDC(CWnd* pWnd) : m_hWnd(pWnd ? pWnd->m_hWnd : nullptr) { Attach(::GetWindowDC(m_hWnd)); }

CWindowDC::~CWindowDC() {
  HDC dc = Detach();
  if (dc) ::ReleaseDC(m_hWnd, dc);
}
