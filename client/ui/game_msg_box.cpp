/*
 * Runs a modal box that answers itself when nobody does. The caller first stores the text, labels,
 * style and seconds; DoModal then opens the dialog, and OnInitDialog applies them and starts a
 * one-second timer. When the count runs out, the box ends as Cancel if that button is enabled and
 * as OK otherwise. ShowGameMessageBox writes the seconds left back through its pointer.
 */
#include "client/ui/game_msg_box.h"

#include "client/app/client_utils.h"
#include "client/app/game_app_base.h"

BEGIN_MESSAGE_MAP(CGameMsgBox, CDialog)
  ON_WM_TIMER()
  ON_WM_CTLCOLOR()
  ON_WM_DESTROY()
END_MESSAGE_MAP()

LPCSTR CGameMsgBox::IconForStyle(UINT style) {
  // The style is compared as a whole, not by its icon bits: MB_ICONHAND alone has an icon, but
  // MB_ICONHAND with MB_OKCANCEL falls to the default and has none.
  switch (style) {
    case 0:
    case MB_OKCANCEL | MB_ICONASTERISK:
      return IDI_ASTERISK;
    case MB_ICONHAND:
      return IDI_HAND;
    case MB_ICONEXCLAMATION:
      return IDI_EXCLAMATION;
    case MB_OKCANCEL | MB_ICONQUESTION:
      return IDI_QUESTION;
    default:
      return nullptr;
  }
}

BOOL CGameMsgBox::IsOkOnly(UINT style) { return style == 0 || style == MB_ICONHAND || style == MB_ICONEXCLAMATION; }

BOOL CGameMsgBox::OnInitDialog() {
  CDialog::OnInitDialog();
  if (CGameAppBase* app = GetGameAppBase()) SetWindowText(app->GetTitle());
  if (LPCSTR icon = IconForStyle(m_nStyle))
    SendDlgItemMessage(kIconId, STM_SETICON, reinterpret_cast<WPARAM>(::LoadIconA(nullptr, icon)), 0);
  if (IsOkOnly(m_nStyle)) {
    // The disabled state is more than looks: OnTimer reads it to decide which button to press.
    if (CWnd* cancel = GetDlgItem(IDCANCEL)) cancel->EnableWindow(FALSE);
    if (CMenu* menu = GetSystemMenu(FALSE)) menu->EnableMenuItem(SC_CLOSE, MF_BYCOMMAND | MF_DISABLED | MF_GRAYED);
  }
  SetDlgItemText(kMessageId, m_strText);
  if (!m_strOk.IsEmpty()) SetDlgItemText(IDOK, m_strOk);
  if (!m_strCancel.IsEmpty()) SetDlgItemText(IDCANCEL, m_strCancel);
  m_nTimer = SetTimer(kCountdownTimer, 1000, nullptr);
  // The first tick is a second away, so the starting value is shown now. From 10, nine ticks show
  // 9 to 1 and the tenth closes the box.
  ShowSeconds();
  PlaySoundResource(kOpenSound);
  return TRUE;
}

void CGameMsgBox::ShowSeconds() {
  CString text;
  text.Format("%d", m_nSeconds);
  SetDlgItemText(kCountdownId, text);
}

void CGameMsgBox::OnTimer(UINT_PTR nIDEvent) {
  if (m_nTimer == 0 || nIDEvent != m_nTimer) {
    CDialog::OnTimer(nIDEvent);
    return;
  }
  --m_nSeconds;
  // A box given no time (0 or less) presses at its first tick.
  if (m_nSeconds > 0) {
    ShowSeconds();
    return;
  }
  CWnd* cancel = GetDlgItem(IDCANCEL);
  if (cancel == nullptr || !cancel->IsWindowEnabled())
    OnOK();
  else
    OnCancel();
}

BOOL CGameMsgBox::PreTranslateMessage(MSG* pMsg) {
  // Caught before the dialog's own key handling, so both keys mean OK even when Cancel has the
  // focus.
  if (pMsg->message == WM_KEYDOWN && (pMsg->wParam == VK_RETURN || pMsg->wParam == VK_SPACE)) {
    SendMessage(WM_COMMAND, IDOK, 0);
    return TRUE;
  }
  return CDialog::PreTranslateMessage(pMsg);
}

HBRUSH CGameMsgBox::OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor) {
  HBRUSH brush = CDialog::OnCtlColor(pDC, pWnd, nCtlColor);
  if (pWnd != nullptr && pWnd->GetDlgCtrlID() == kMessageId) pDC->SetTextColor(m_crText);
  return brush;
}

void CGameMsgBox::OnDestroy() {
  CDialog::OnDestroy();
  if (m_nTimer != 0) KillTimer(m_nTimer);
  m_nTimer = 0;
}

// ---------------------------------------------------------------------------
// The application's operations

int CGameAppBase::ShowGameMessageBox(const char* text, const char* okText, const char* cancelText, int* seconds,
                                     UINT style) {
  CGameMsgBox box(AfxGetMainWnd());
  box.SetText(text);
  box.SetButtonTexts(okText, cancelText);
  // Without a pointer the box keeps its default of 10 seconds.
  if (seconds != nullptr) box.SetSeconds(*seconds);
  box.SetStyle(style);
  box.SetTextColor(0);
  int result = static_cast<int>(box.DoModal());
  // The box object outlives its window, so the count can still be read here.
  if (seconds != nullptr) *seconds = box.GetSeconds();
  return result;
}

int CGameAppBase::ShowConfirmBox(const char* text, int seconds, UINT style) {
  // The address is that of this function's own copy, so the seconds left are dropped.
  return ShowGameMessageBox(text, "确定", "取消", &seconds, style);
}

int CGameMessageBoxes::ShowConfirmBox(const char* text, int seconds, UINT style) {
  return CGameAppBase::ShowConfirmBox(text, seconds, style);
}
