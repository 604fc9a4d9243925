/*
 * Builds dialog windows from templates and ties each to its C++ object before its first message
 * arrives. Modal and modeless dialogs both go through CreateDlgIndirect, which subclasses the new
 * window; WM_INITDIALOG then reaches OnInitDialog, which fills the controls through UpdateData.
 * DoModal hands the finished window to the platform's modal loop, which yields the result, and
 * OnOK reads the controls back before it ends the dialog. The message boxes take their owner from
 * GetSafeOwner and their caption from the application object.
 */
#include "platform/mfc/afx_dialog.h"

#include "platform/mfc/afx_state.h"
#include "platform/user/resources.h"

IMPLEMENT_DYNAMIC(CDialog, CWnd)

BEGIN_MESSAGE_MAP(CDialog, CWnd)
  ON_MESSAGE(WM_INITDIALOG, HandleInitDialog)
  ON_COMMAND(IDOK, OnOK)
  ON_COMMAND(IDCANCEL, OnCancel)
END_MESSAGE_MAP()

// ---- CWnd's dialog part ------------------------------------------------------

int CWnd::GetDlgItemText(int nID, CString& rString) const {
  // Emptied first, so a missing control gives an empty string and 0 instead of the caller's old
  // text.
  rString.Empty();
  HWND item = ::GetDlgItem(m_hWnd, nID);
  if (!item) return 0;
  FromHandle(item)->GetWindowText(rString);
  return rString.GetLength();
}

BOOL CWnd::CreateDlg(LPCTSTR lpszTemplateName, CWnd* pParentWnd) {
  const platform::DialogTemplate* t = platform::FindDialogTemplate(AfxGetResourceHandle(), lpszTemplateName);
  return t ? CreateDlgIndirect(t, pParentWnd) : FALSE;
}

BOOL CWnd::CreateDlgIndirect(const platform::DialogTemplate* lpDialogTemplate, CWnd* pParentWnd) {
  // One object holds one window. This refusal comes before PostNcDestroy can run, so an object
  // with a live window is not cleaned up.
  if (m_hWnd || !lpDialogTemplate) return FALSE;
  // The new window is this object's from its very first message.
  struct Binding {
    CWnd* self;
    bool bound;
  } binding{this, false};
  // Captures nothing; its state comes in through context. That points at a local, so the callback
  // may run only until CreateDialogFromTemplate returns.
  auto bind = [](HWND hWnd, void* context) {
    auto* b = static_cast<Binding*>(context);
    b->bound = b->self->SubclassWindow(hWnd) != FALSE;
  };
  HWND parent = pParentWnd ? pParentWnd->m_hWnd : nullptr;
  HWND hWnd = platform::CreateDialogFromTemplate(*lpDialogTemplate, parent, nullptr, 0, bind, &binding);
  if (hWnd && binding.bound) return TRUE;
  // A window that was bound and went again (a control missing, OnInitDialog
  // destroying it) has run PostNcDestroy already; otherwise it runs now.
  if (!binding.bound) PostNcDestroy();
  return FALSE;
}

BOOL CWnd::PreTranslateInput(LPMSG lpMsg) {
  const UINT m = lpMsg->message;
  // Both ranges are inclusive. WM_TIMER (0x113) lies between them, so it bypasses the dialog
  // manager and is dispatched normally.
  if ((m < WM_KEYFIRST || m > WM_KEYLAST) && (m < WM_MOUSEFIRST || m > WM_MOUSELAST)) return FALSE;
  return IsDialogMessage(lpMsg);
}

// ---- CDialog -------------------------------------------------------------------

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd)
    : m_lpszTemplateName(MAKEINTRESOURCEA(nIDTemplate)), m_nIDHelp(nIDTemplate), m_pParentWnd(pParentWnd) {}

// Keeps the pointer, not a copy, so a name must stay valid until the dialog is created. An id such
// as 130 also becomes the help id; a name leaves that at 0.
CDialog::CDialog(LPCTSTR lpszTemplateName, CWnd* pParentWnd)
    : m_lpszTemplateName(lpszTemplateName), m_pParentWnd(pParentWnd) {
  if (IS_INTRESOURCE(lpszTemplateName)) m_nIDHelp = static_cast<UINT>(reinterpret_cast<uintptr_t>(lpszTemplateName));
}

CDialog::~CDialog() {
  // A modeless dialog deleted while its window lives takes the window along.
  if (m_hWnd && ::IsWindow(m_hWnd)) DestroyWindow();
}

// A template in memory wins over the name.
const platform::DialogTemplate* CDialog::Template() const {
  if (m_lpDialogTemplate) return m_lpDialogTemplate;
  return m_lpszTemplateName ? platform::FindDialogTemplate(AfxGetResourceHandle(), m_lpszTemplateName) : nullptr;
}

BOOL CDialog::Create(UINT nIDTemplate, CWnd* pParentWnd) { return Create(MAKEINTRESOURCEA(nIDTemplate), pParentWnd); }

BOOL CDialog::Create(LPCTSTR lpszTemplateName, CWnd* pParentWnd) {
  m_lpszTemplateName = lpszTemplateName;
  if (IS_INTRESOURCE(lpszTemplateName)) m_nIDHelp = static_cast<UINT>(reinterpret_cast<uintptr_t>(lpszTemplateName));
  const platform::DialogTemplate* t = platform::FindDialogTemplate(AfxGetResourceHandle(), lpszTemplateName);
  return t ? CreateIndirect(t, pParentWnd) : FALSE;
}

BOOL CDialog::CreateIndirect(const platform::DialogTemplate* lpDialogTemplate, CWnd* pParentWnd) {
  if (pParentWnd && pParentWnd->m_hWnd == ::GetDesktopWindow()) pParentWnd = nullptr;
  m_pParentWnd = pParentWnd;
  return CreateDlgIndirect(lpDialogTemplate, pParentWnd);
}

// Only stores the pointers; the template must live until DoModal has used it.
BOOL CDialog::InitModalIndirect(const platform::DialogTemplate* lpDialogTemplate, CWnd* pParentWnd) {
  m_lpDialogTemplate = lpDialogTemplate;
  m_pParentWnd = pParentWnd;
  return lpDialogTemplate != nullptr;
}

INT_PTR CDialog::DoModal() {
  const platform::DialogTemplate* t = Template();
  if (!t || m_hWnd) return -1;
  HWND hOwner = nullptr;
  CWnd::GetSafeOwner(m_pParentWnd, &hOwner);
  m_nModalResult = -1;
  if (!CreateDlgIndirect(t, hOwner ? CWnd::FromHandle(hOwner) : nullptr)) return -1;
  // Copied so that the lambda does not depend on m_hWnd, which can change during the run.
  HWND hWnd = m_hWnd;
  // Messages go through the pre-translation chain (this dialog's
  // PreTranslateMessage and the dialog manager) before they are dispatched.
  INT_PTR r = platform::RunModalDialog(hWnd, hOwner, [hWnd](MSG& m) {
    return CWnd::WalkPreTranslateTree(hWnd, &m) != FALSE;
  });
  if (r != -1) m_nModalResult = static_cast<int>(r);
  return r;
}

void CDialog::EndDialog(int nResult) {
  m_nModalResult = nResult;
  ::EndDialog(m_hWnd, nResult);
}

LRESULT CDialog::HandleInitDialog(WPARAM, LPARAM) {
  // The default handling runs first, so OnInitDialog has the last word. Its result is the
  // message's: TRUE lets the dialog manager set the focus.
  Default();
  return OnInitDialog();
}

BOOL CDialog::OnInitDialog() {
  // Copies members to controls, so an override sets its members before calling this and touches
  // controls after.
  UpdateData(FALSE);
  return TRUE;
}

void CDialog::OnOK() {
  // Failed validation keeps the dialog open.
  if (!UpdateData(TRUE)) return;
  EndDialog(IDOK);
}

// Skips UpdateData, so the members keep their earlier values.
void CDialog::OnCancel() { EndDialog(IDCANCEL); }

BOOL CDialog::PreTranslateMessage(MSG* pMsg) {
  if (CWnd::PreTranslateMessage(pMsg)) return TRUE;
  return PreTranslateInput(pMsg);
}

void CDialog::GotoDlgCtrl(CWnd* pWndCtrl) {
  // The 1 in lParam marks wParam as a window handle rather than a direction.
  if (pWndCtrl) ::SendMessageA(m_hWnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(pWndCtrl->m_hWnd), 1);
}

// ---- message boxes ---------------------------------------------------------------

int AfxMessageBox(LPCTSTR lpszText, UINT nType, UINT) {
  HWND owner = nullptr;
  CWnd::GetSafeOwner(nullptr, &owner);
  CWinApp* app = AfxGetApp();
  LPCTSTR caption = app && app->m_pszAppName ? app->m_pszAppName : nullptr;
  return ::MessageBoxA(owner, lpszText, caption, nType);
}

int AfxMessageBox(UINT nIDPrompt, UINT nType, UINT nIDHelp) {
  char text[1024];
  ::LoadStringA(AfxGetResourceHandle(), nIDPrompt, text, sizeof text);
  return AfxMessageBox(text, nType, nIDHelp);
}
