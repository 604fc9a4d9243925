// CFormView and CDialogBar: child dialogs of the program's templates inside
// frames and splitters.
#include "platform/mfc/afx_frame.h"

IMPLEMENT_DYNAMIC(CFormView, CScrollView)
IMPLEMENT_DYNAMIC(CDialogBar, CControlBar)

BEGIN_MESSAGE_MAP(CFormView, CScrollView)
END_MESSAGE_MAP()

BEGIN_MESSAGE_MAP(CDialogBar, CControlBar)
END_MESSAGE_MAP()

namespace {

// The template as a borderless, hidden child dialog.
platform::DialogTemplate AsChild(const platform::DialogTemplate& t) {
  // Works on a copy, so the program's own template stays as it is for other uses.
  platform::DialogTemplate child = t;
  // WS_POPUP has to go because it cannot be combined with WS_CHILD. WS_VISIBLE goes so that the
  // window stays hidden until the caller has set it up: WS_POPUP | WS_CAPTION | WS_VISIBLE comes
  // out as plain WS_CHILD.
  child.style = (t.style & ~(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_BORDER | WS_DLGFRAME |
                             DS_MODALFRAME | WS_VISIBLE | WS_DISABLED | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)) |
                WS_CHILD;
  child.exStyle = t.exStyle & ~(WS_EX_CLIENTEDGE | WS_EX_TOOLWINDOW | WS_EX_TOPMOST);
  return child;
}

// Carries the object into the creation callback and the outcome of SubclassWindow back out.
struct Binding {
  CWnd* wnd;
  bool bound;
};

// Makes the child dialog bound to `wnd` from its first message. On failure
// `*bound` tells whether the window existed (and so ran PostNcDestroy).
HWND MakeChildDialog(CWnd* wnd, LPCTSTR templateName, CWnd* parent, bool* bound) {
  *bound = false;
  const platform::DialogTemplate* t =
      templateName ? platform::FindDialogTemplate(AfxGetResourceHandle(), templateName) : nullptr;
  // A child window cannot exist without a parent window, so this fails before anything is made and
  // leaves *bound false.
  if (!t || !parent || !parent->m_hWnd) return nullptr;
  const platform::DialogTemplate child = AsChild(*t);
  Binding binding{wnd, false};
  auto bind = [](HWND hWnd, void* context) {
    auto* b = static_cast<Binding*>(context);
    b->bound = b->wnd->SubclassWindow(hWnd) != FALSE;
  };
  HWND hWnd = platform::CreateDialogFromTemplate(child, parent->m_hWnd, nullptr, 0, bind, &binding);
  *bound = binding.bound;
  if (hWnd && !binding.bound) {
    ::DestroyWindow(hWnd);  // no wrapper took it
    return nullptr;
  }
  return hWnd;
}

}  // namespace

// ---- form views -------------------------------------------------------------------

BOOL CFormView::Create(LPCTSTR, LPCTSTR, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID,
                       CCreateContext* pContext) {
  if (m_hWnd) return FALSE;
  bool bound = false;
  HWND hWnd = MakeChildDialog(this, m_lpszTemplateName, pParentWnd, &bound);
  if (!hWnd) {
    // A window that was made and went again has deleted a heap view already.
    if (!bound) PostNcDestroy();
    return FALSE;
  }
  ::SetWindowLongPtrA(hWnd, GWLP_ID, static_cast<LONG_PTR>(nID));
  ::SetWindowPos(hWnd, nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  // The view joins the document only once its window exists, so a failed Create leaves no dead
  // view in the document's list.
  if (pContext && pContext->m_pCurrentDoc) pContext->m_pCurrentDoc->AddView(this);
  // WS_VISIBLE is the only bit of dwStyle used here; the other styles come from the template.
  if (dwStyle & WS_VISIBLE) ::ShowWindow(hWnd, SW_SHOWNOACTIVATE);
  return TRUE;
}

void CFormView::OnInitialUpdate() {
  // Fills the controls from the members before the base class does its part of the first update.
  UpdateData(FALSE);
  CScrollView::OnInitialUpdate();
}

BOOL CFormView::PreTranslateMessage(MSG* pMsg) {
  // The base class gets the message first; the dialog manager sees only what it leaves.
  if (CScrollView::PreTranslateMessage(pMsg)) return TRUE;
  return PreTranslateInput(pMsg);
}

// ---- dialog bars -------------------------------------------------------------------

BOOL CDialogBar::Create(CWnd* pParentWnd, UINT nIDTemplate, UINT nStyle, UINT nID) {
  return Create(pParentWnd, MAKEINTRESOURCEA(nIDTemplate), nStyle, nID);
}

BOOL CDialogBar::Create(CWnd* pParentWnd, LPCTSTR lpszTemplateName, UINT nStyle, UINT nID) {
  if (m_hWnd) return FALSE;
  bool bound = false;
  HWND hWnd = MakeChildDialog(this, lpszTemplateName, pParentWnd, &bound);
  if (!hWnd) return FALSE;
  // Kept as the bar's own style; it is not applied to the window.
  m_dwStyle = nStyle;
  CRect r;
  ::GetWindowRect(hWnd, &r);
  // The size made from the template is kept, since CalcFixedLayout works from it later.
  m_sizeDefault = r.Size();
  ::SetWindowLongPtrA(hWnd, GWLP_ID, static_cast<LONG_PTR>(nID));
  ::ShowWindow(hWnd, SW_SHOWNOACTIVATE);
  // Comes last, so the frame lays out a bar that already has its size and is visible.
  if (CFrameWnd* frame = GetDockingFrame()) frame->RecalcLayout();
  return TRUE;
}

CSize CDialogBar::CalcFixedLayout(BOOL bStretch, BOOL bHorz) {
  if (!bStretch) return m_sizeDefault;
  // Stretching opens up one direction and keeps the other: a bar of 200 x 40 gives 32767 x 40 when
  // horizontal and 200 x 32767 when vertical.
  return bHorz ? CSize(32767, m_sizeDefault.cy) : CSize(m_sizeDefault.cx, 32767);
}
