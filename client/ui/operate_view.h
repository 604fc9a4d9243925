// The main frame's operate bar: the rules, settings, spare and leave
// buttons over the skin's background, in a row or on a small screen a column.
#pragma once

#include "client/ui/game_views.h"

class CMJOperateView : public CGameFormView {
  DECLARE_DYNCREATE(CMJOperateView)

 public:
  static constexpr UINT kTemplate = 139;
  static constexpr int kButtons = 4;
  static constexpr int kFirstButton = 1001;  // 1001 rules, 1002 settings, 1003 spare, 1004 leave

  CMJOperateView();

  // Where buttons 1001..1004 go ([0]..[3]) in a cx × cy pane with w × h buttons.
  static void ButtonRects(int cx, int cy, int w, int h, bool column, CRect out[kButtons]);

  virtual void LoadSkin();
  virtual void LayoutButtons(int cx, int cy);

  HBITMAP GetBackground() const { return m_hBackground; }
  CSize GetButtonSize() const { return CSize(m_nButtonWidth, m_nButtonHeight); }

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  // The table pane's colour, shown without a background picture.
  virtual COLORREF GetFallbackColor();
  // A small screen with the game information's layout mode 2.
  virtual bool UseColumn();

  afx_msg BOOL OnEraseBkgnd(CDC* pDC);
  afx_msg void OnSize(UINT nType, int cx, int cy);
  afx_msg LRESULT OnViewInit(WPARAM, LPARAM) { return 0; }
  afx_msg void OnRules();
  afx_msg void OnSettings();
  afx_msg void OnSpare() {}
  afx_msg void OnLeave();
  DECLARE_MESSAGE_MAP()

  HBITMAP m_hBackground = nullptr;
  int m_nButtonWidth = 50;
  int m_nButtonHeight = 36;
  CButton m_buttons[kButtons];
};
