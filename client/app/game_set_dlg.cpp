/*
 * Loads three int members into check boxes when the dialog opens and reads the boxes back on OK.
 * The caller sets the members before showing the dialog and reads them afterwards; closing it any
 * other way leaves them unchanged.
 */
#include "client/app/game_set_dlg.h"

namespace {

constexpr int kQuickCatch = 1088;
constexpr int kRejectKanPaiAsk = 1067;
constexpr int kSilence = 1032;

}  // namespace

BOOL CGameSetDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  SendDlgItemMessage(kQuickCatch, BM_SETCHECK, m_nQuickCatch ? BST_CHECKED : BST_UNCHECKED, 0);
  SendDlgItemMessage(kRejectKanPaiAsk, BM_SETCHECK, m_nRejectKanPaiAsk ? BST_CHECKED : BST_UNCHECKED, 0);
  SendDlgItemMessage(kSilence, BM_SETCHECK, m_nSilence ? BST_CHECKED : BST_UNCHECKED, 0);
  return TRUE;
}

void CGameSetDlg::OnOK() {
  m_nQuickCatch = static_cast<int>(SendDlgItemMessage(kQuickCatch, BM_GETCHECK, 0, 0));
  m_nRejectKanPaiAsk = static_cast<int>(SendDlgItemMessage(kRejectKanPaiAsk, BM_GETCHECK, 0, 0));
  m_nSilence = static_cast<int>(SendDlgItemMessage(kSilence, BM_GETCHECK, 0, 0));
  EndDialog(IDOK);
}
