// The settings dialog: quick draw, refuse look requests, quiet play.
#pragma once

#include "platform/mfc/afx_dialog.h"

class CGameSetDlg : public CDialog {
 public:
  enum { IDD = 145 };
  explicit CGameSetDlg(CWnd* parent = nullptr) : CDialog(IDD, parent) {}

  int m_nSilence = 0;
  int m_nRejectKanPaiAsk = 0;
  int m_nQuickCatch = 0;

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
};
