// The popup a looker-on's request to see the hand raises: the asker's
// portrait and name, "同意" and "拒绝". The answer goes to the owner pane's
// window, if it still exists: the frame may close while the popup is up.
#pragma once

#include "client/ui/hyper_link.h"
#include "client/ui/slide_popup.h"

// wParam: the looker-on's user id; lParam: 1 allow, 0 forbid.
constexpr UINT WM_LOOK_PERMIT = 0x8D1E;

class CAskLookDlg : public CSlidePopupDlg {
 public:
  static constexpr UINT kTemplate = 148;
  static constexpr UINT kDefaultPortrait = 162;
  static constexpr int kNameId = 1015, kPortraitId = 1016, kAgreeId = 1017, kRefuseId = 1018;

  explicit CAskLookDlg(CWnd* owner);

  void SetAskerID(int userId) { m_nAskerID = userId; }
  int GetAskerID() const { return m_nAskerID; }
  HBITMAP GetDefaultPortrait() const { return static_cast<HBITMAP>(m_bmpDefault.GetSafeHandle()); }

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  // Posts the one answer and sinks away.
  void Answer(BOOL allow);

  afx_msg void OnAgree() { Answer(TRUE); }
  afx_msg void OnRefuse() { Answer(FALSE); }
  DECLARE_MESSAGE_MAP()

  CBitmap m_bmpDefault;
  CBitmap m_bmpPortrait;  // the asker's own, loaded from the portrait folder
  HWND m_hOwner;
  int m_nAskerID = 0;
  CHyperLink m_name;
  CHyperLink m_refuse;
  CHyperLink m_agree;
  bool m_bAnswered = false;
};
