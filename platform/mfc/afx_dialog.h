// CDialog and the MFC message box: dialogs from the program's templates, run
// modally on the layer's modal loop or kept modeless; AfxMessageBox over
// MessageBoxA. Included at the end of afxwin.h.
#pragma once

#include "platform/mfc/afxwin.h"

class CDialog : public CWnd {
  DECLARE_DYNAMIC(CDialog)

 public:
  CDialog() = default;
  explicit CDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
  explicit CDialog(LPCTSTR lpszTemplateName, CWnd* pParentWnd = nullptr);
  ~CDialog() override;

  // Modeless: the dialog shows when its template says WS_VISIBLE. A NULL or
  // desktop parent makes a top-level dialog without owner.
  using CWnd::Create;
  virtual BOOL Create(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
  virtual BOOL Create(LPCTSTR lpszTemplateName, CWnd* pParentWnd = nullptr);
  virtual BOOL CreateIndirect(const platform::DialogTemplate* lpDialogTemplate, CWnd* pParentWnd = nullptr);
  // A template in memory for a later DoModal.
  BOOL InitModalIndirect(const platform::DialogTemplate* lpDialogTemplate, CWnd* pParentWnd = nullptr);

  // Runs the dialog modally with the top-level window above the parent (or
  // the main window) as owner; timers and posted messages keep running.
  // Returns the EndDialog result, IDCANCEL when a WM_QUIT ended the run
  // (the quit is posted again), -1 when the dialog could not be made.
  virtual INT_PTR DoModal();
  // Ends a modal run with nResult; a modeless dialog is hidden.
  void EndDialog(int nResult);

  virtual BOOL OnInitDialog();  // UpdateData(FALSE), TRUE
  virtual void OnOK();          // UpdateData(TRUE), EndDialog(IDOK)
  virtual void OnCancel();      // EndDialog(IDCANCEL)
  BOOL PreTranslateMessage(MSG* pMsg) override;

  void NextDlgCtrl() const { ::SendMessageA(m_hWnd, WM_NEXTDLGCTL, 0, 0); }
  void PrevDlgCtrl() const { ::SendMessageA(m_hWnd, WM_NEXTDLGCTL, 1, 0); }
  void GotoDlgCtrl(CWnd* pWndCtrl);
  void SetDefID(UINT nID) { ::SendMessageA(m_hWnd, DM_SETDEFID, nID, 0); }
  DWORD GetDefID() const { return static_cast<DWORD>(::SendMessageA(m_hWnd, DM_GETDEFID, 0, 0)); }
  void MapDialogRect(LPRECT lpRect) const { ::MapDialogRect(m_hWnd, lpRect); }

  LPCTSTR m_lpszTemplateName = nullptr;
  UINT m_nIDHelp = 0;
  CWnd* m_pParentWnd = nullptr;

 protected:
  afx_msg LRESULT HandleInitDialog(WPARAM wParam, LPARAM lParam);
  const platform::DialogTemplate* Template() const;

  const platform::DialogTemplate* m_lpDialogTemplate = nullptr;
  int m_nModalResult = -1;

  DECLARE_MESSAGE_MAP()
};

// A message box owned by the main window (when there is one), titled with
// the application's name. The same results as MessageBoxA.
int AfxMessageBox(LPCTSTR lpszText, UINT nType = MB_OK, UINT nIDHelp = 0);
// The text is string resource nIDPrompt.
int AfxMessageBox(UINT nIDPrompt, UINT nType = MB_OK, UINT nIDHelp = static_cast<UINT>(-1));
