// The version-1 table pane: the table game paints itself with GDI into the
// pane's back buffer and takes the pane's mouse; the pane holds the claim,
// start and look-request buttons of template 140 and sends their commands on.
#pragma once

#include "client/app/app_links.h"
#include "client/frame/frame_links.h"
#include "client/ui/game_views.h"
#include "client/ui/image_button.h"

class CMJAppTablePlayers;
class TableGame;

class CMJGameTableView : public CGameTableView, public MJTablePaneLink, public TablePaneLink {
  DECLARE_DYNCREATE(CMJGameTableView)

 public:
  static constexpr UINT kTemplate = 140;
  static constexpr int kStart = 1800, kLook = 1801;
  static constexpr int kPass = 1810, kHu = 1811, kKong = 1812, kPeng = 1813, kChi = 1814;
  static constexpr int kFirstExtra = 1815, kExtras = 5;

  CMJGameTableView();
  ~CMJGameTableView() override;

  // ---- the table-pane slots
  void StartClock() override;
  void ResetTable() override { StopClock(); }
  void DrawBackground(CDC* dc, const RECT* area) override { BlitBackground(dc, area); }

  // ---- the mahjong panes' operations
  void OnHandFinished() override;
  virtual TableGame* GetGame();
  virtual CMJAppTablePlayers* GetTablePlayers();
  virtual void RedrawToBuffer();
  void RestartClock() override;
  virtual void LayoutControls(int cx, int cy);
  virtual void EnableClaimButton(CImageButton* button, BOOL enable);
  virtual void OnViewDestroyed();
  virtual void CreateFonts();
  virtual void LoadSkinBitmaps();

  UINT GetClockID() override { return static_cast<UINT>(m_nClockID); }
  CWnd* GetPaneWindow() override { return this; }
  int GetViewWidth() override { return m_nViewWidth; }
  int GetViewHeight() override { return m_nViewHeight; }

  void OnInitialUpdate() override;
  void OnDraw(CDC* pDC) override;

  BOOL IsBufferReady() const { return m_bBufferReady; }
  BOOL NeedsRebuild() const { return m_bRebuild; }
  CFont& GetLabelFont() { return m_fontLabel; }
  // The further button 1815 + index, bound only when the table game has it.
  CImageButton& GetExtraButton(int index) { return m_extra[index]; }

 protected:
  void DoDataExchange(CDataExchange* pDX) override;

  afx_msg LRESULT OnViewInit(WPARAM w, LPARAM l);
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg void OnMouseMove(UINT nFlags, CPoint point);
  afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
  afx_msg void OnRButtonDown(UINT nFlags, CPoint point);
  afx_msg void OnRButtonUp(UINT nFlags, CPoint point);
  afx_msg void OnDestroy();
  afx_msg void OnSize(UINT nType, int cx, int cy);
  afx_msg HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor);
  afx_msg void OnCmdStart();
  afx_msg void OnCmdPeng();
  afx_msg void OnCmdKong();
  afx_msg void OnCmdChi();
  afx_msg void OnCmdHu();
  afx_msg void OnCmdPass();
  afx_msg void OnCmdExtra(UINT id);
  afx_msg void OnLookRequest();
  DECLARE_MESSAGE_MAP()

  // The off-screen DC's bitmap of the view size, made again when the flag is set.
  void RebuildOffscreen(CDC* pDC);

  CImageButton m_btnPeng, m_btnHu, m_btnKong, m_btnPass, m_btnChi;
  CButton m_btnLook, m_btnStart;
  CImageButton m_extra[kExtras];
  BOOL m_bBufferReady = FALSE;
  BOOL m_bRebuild = TRUE;
  CBitmap m_bitmap;
  CFont m_fontLabel;
  CFont m_fontLarge;
  HGDIOBJ m_hOldMemBitmap = nullptr;
};
