/*
 * Turns a static control into a link label. PreSubclassWindow prepares the font, cursor and
 * tooltip once the window exists; after that OnMouseMove keeps the hover flag by means of the
 * mouse capture, and each change repaints the label, when CtlColor picks the text colour from the
 * flags.
 */
#include "client/ui/hyper_link.h"

#include <string>

IMPLEMENT_DYNAMIC(CHyperLink, CStatic)

BEGIN_MESSAGE_MAP(CHyperLink, CStatic)
  ON_WM_CTLCOLOR_REFLECT()
  ON_WM_SETCURSOR()
  ON_WM_MOUSEMOVE()
END_MESSAGE_MAP()

CHyperLink::CHyperLink() : m_crHoverColour(::GetSysColor(COLOR_HIGHLIGHT)) {}

CHyperLink::~CHyperLink() {
  if (m_bOwnCursor && m_hLinkCursor != nullptr) ::DestroyCursor(m_hLinkCursor);
  if (m_tooltip.m_hWnd != nullptr) m_tooltip.DestroyWindow();
}

void CHyperLink::SetLinkCursor(HCURSOR cursor) {
  if (m_bOwnCursor && m_hLinkCursor != nullptr && m_hLinkCursor != cursor) ::DestroyCursor(m_hLinkCursor);
  // Ownership survives only if the same handle is set again; a cursor from the caller is never
  // destroyed here.
  m_bOwnCursor = m_bOwnCursor && m_hLinkCursor == cursor;
  m_hLinkCursor = cursor;
}

void CHyperLink::SetColours(COLORREF link, COLORREF visited, COLORREF hover) {
  m_crLinkColour = link;
  m_crVisitedColour = visited;
  m_crHoverColour = hover;
  if (m_hWnd != nullptr) Invalidate();
}

void CHyperLink::PreSubclassWindow() {
  // Without SS_NOTIFY a static control is transparent to the mouse and would get no hover, cursor
  // or click messages.
  ModifyStyle(0, SS_NOTIFY);
  if (m_strURL.IsEmpty()) GetWindowText(m_strURL);
  m_font.CreateFont(-12, 0, 0, 0, FW_NORMAL, FALSE, static_cast<BYTE>(m_bUnderline), FALSE, GB2312_CHARSET, 3, 2, 1,
                    2, "宋体");
  SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(static_cast<HFONT>(m_font)), FALSE);
  SetDefaultCursor();
  m_tooltip.Create(this);
  CRect rc;
  GetClientRect(&rc);
  // The tip takes the address as it is now, so SetURL must come before the subclassing to show up
  // in it.
  m_tooltip.AddTool(this, m_strURL, &rc, 1);
  CStatic::PreSubclassWindow();
}

void CHyperLink::SetDefaultCursor() {
  if (m_hLinkCursor != nullptr) return;
  char dir[MAX_PATH] = {};
  ::GetWindowsDirectoryA(dir, sizeof dir);
  std::string helper = std::string(dir) + "\\winhlp32.exe";
  HMODULE module = ::LoadLibraryA(helper.c_str());
  if (module == nullptr) return;
  HCURSOR hand = ::LoadCursorA(module, MAKEINTRESOURCEA(106));
  if (hand != nullptr) {
    // The loaded cursor belongs to the module, so the label keeps a copy of its own before the
    // library is freed.
    m_hLinkCursor = ::CopyIcon(hand);
    m_bOwnCursor = m_hLinkCursor != nullptr;
  }
  ::FreeLibrary(module);
}

BOOL CHyperLink::PreTranslateMessage(MSG* pMsg) {
  if (m_tooltip.m_hWnd != nullptr) m_tooltip.RelayEvent(pMsg);
  return CStatic::PreTranslateMessage(pMsg);
}

HBRUSH CHyperLink::CtlColor(CDC* pDC, UINT) {
  if (m_bOverControl)
    pDC->SetTextColor(m_crHoverColour);
  else if (m_bVisited)
    pDC->SetTextColor(m_crVisitedColour);
  else
    pDC->SetTextColor(m_crLinkColour);
  // Transparent text and the null brush leave the parent's background visible behind the label.
  pDC->SetBkMode(TRANSPARENT);
  return static_cast<HBRUSH>(::GetStockObject(NULL_BRUSH));
}

BOOL CHyperLink::OnSetCursor(CWnd*, UINT, UINT) {
  if (m_hLinkCursor == nullptr) return FALSE;
  ::SetCursor(m_hLinkCursor);
  return TRUE;
}

void CHyperLink::Redraw() {
  Invalidate(TRUE);
  UpdateWindow();
}

void CHyperLink::OnMouseMove(UINT nFlags, CPoint point) {
  CStatic::OnMouseMove(nFlags, point);
  if (!m_bOverControl) {
    m_bOverControl = TRUE;
    Redraw();
    // With the capture held, moves outside the label still arrive here, and the first of them ends
    // the highlight below.
    SetCapture();
    return;
  }
  CRect rc;
  GetClientRect(&rc);
  if (!rc.PtInRect(point)) {
    m_bOverControl = FALSE;
    ::ReleaseCapture();
    Redraw();
  }
}
