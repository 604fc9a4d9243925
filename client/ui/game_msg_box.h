// The game's own modal message box: the window title, one of four icons,
// custom button texts and a countdown that presses a button by itself.
#pragma once

#include "client/app/app_links.h"
#include "platform/mfc/afxwin.h"

class CGameMsgBox : public CDialog {
 public:
  enum { IDD = 143 };
  static constexpr int kMessageId = 1010;
  static constexpr int kCountdownId = 1011;
  static constexpr int kIconId = 1012;
  static constexpr UINT_PTR kCountdownTimer = 1;
  static constexpr WORD kOpenSound = 29014;

  explicit CGameMsgBox(CWnd* parent = nullptr) : CDialog(IDD, parent) {}

  void SetText(const char* text) { m_strText = text ? text : ""; }
  void SetButtonTexts(const char* okText, const char* cancelText) {
    m_strOk = okText ? okText : "";
    m_strCancel = cancelText ? cancelText : "";
  }
  void SetSeconds(int seconds) { m_nSeconds = seconds; }
  int GetSeconds() const { return m_nSeconds; }
  void SetStyle(UINT style) { m_nStyle = style; }
  void SetTextColor(COLORREF color) { m_crText = color; }

  // The style's icon (a system icon id, null for none) and whether it offers OK alone.
  static LPCSTR IconForStyle(UINT style);
  static BOOL IsOkOnly(UINT style);

  BOOL PreTranslateMessage(MSG* pMsg) override;

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override { EndDialog(IDOK); }
  void OnCancel() override { EndDialog(IDCANCEL); }

  afx_msg void OnTimer(UINT_PTR nIDEvent);
  afx_msg HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor);
  afx_msg void OnDestroy();
  DECLARE_MESSAGE_MAP()

 private:
  void ShowSeconds();

  CString m_strOk;
  CString m_strCancel;
  CString m_strText;
  int m_nSeconds = 10;
  COLORREF m_crText = 0;
  UINT_PTR m_nTimer = 0;
  UINT m_nStyle = 0;
};

// The application's boxes as its MessageBoxLink.
class CGameMessageBoxes : public MessageBoxLink {
 public:
  int ShowConfirmBox(const char* text, int seconds, UINT style) override;
};
