// The table pane that hosts the 2D engine: it attaches the table game (an
// engine), starts it on WM_VIEW_INIT, drives its frames and the mouse poll
// from window timers, forwards input and sizes and paints the finished frame.
// CMJGameTableView2 is the live mahjong pane; its own message map leaves out
// the wheel, the middle buttons and the double click.
#pragma once

#include "client/app/app_links.h"
#include "client/frame/frame_links.h"
#include "client/ui/game_views.h"
#include "engine/core/host_driver.h"

class CImageButton;
class CMJAppTablePlayers;
class TableGame;

class CZRGameTableView : public CGameTableView, public EngineHost {
  DECLARE_DYNCREATE(CZRGameTableView)

 public:
  static constexpr UINT kTemplate = 140;

  CZRGameTableView();
  ~CZRGameTableView() override;

  // OnAttach (0: stop, the engine stays stored), OnConfigure, OnAttached, Init.
  BOOL AttachEngine(EngineSystem* engine);
  EngineSystem* GetEngine() const { return m_host.Engine(); }
  // The timer procedure's frame step (clock modes other than 1).
  void Tick() { m_host.Tick(m_hWnd); }
  INT AverageFrameTime(UINT ms) { return m_host.AverageFrameTime(ms); }
  UINT_PTR GetFrameTimerID() const { return m_host.FrameTimerId(); }
  UINT_PTR GetPollTimerID() const { return m_host.PollTimerId(); }

  // EngineHost.
  void StopTimers() override { m_host.StopTimers(m_hWnd); }
  // Also halts the application's table game: the box's loop still delivers
  // what the frame and the application pass on to it.
  void HaltForFatalExit() override;
  void AppendChatText(const char* text) override;
  HWND GetMainWindow() override;

  BOOL PreTranslateMessage(MSG* pMsg) override;
  void OnDraw(CDC* pDC) override;

  static void CALLBACK TimerProc(HWND hwnd, UINT msg, UINT_PTR id, DWORD time);

 protected:
  afx_msg LRESULT OnViewInit(WPARAM w, LPARAM l);
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message);
  afx_msg void OnMouseMove(UINT nFlags, CPoint point);
  afx_msg BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt);
  afx_msg void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
  afx_msg void OnKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags);
  afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point);
  afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
  afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
  afx_msg void OnRButtonDown(UINT nFlags, CPoint point);
  afx_msg void OnRButtonUp(UINT nFlags, CPoint point);
  afx_msg void OnMButtonDown(UINT nFlags, CPoint point);
  afx_msg void OnMButtonUp(UINT nFlags, CPoint point);
  afx_msg void OnDestroy();
  afx_msg void OnSize(UINT nType, int cx, int cy);
  DECLARE_MESSAGE_MAP()

  EngineHostDriver m_host;
};

class CMJGameTableView2 : public CZRGameTableView, public MJTablePaneLink, public TablePaneLink {
  DECLARE_DYNCREATE(CMJGameTableView2)

 public:
  CMJGameTableView2() = default;
  ~CMJGameTableView2() override;

  // ---- the table-pane slots
  void StartClock() override;
  void ResetTable() override { StopClock(); }
  void DrawBackground(CDC* dc, const RECT* area) override { BlitBackground(dc, area); }

  // ---- the mahjong panes' operations
  void OnHandFinished() override;
  virtual TableGame* GetGame();
  virtual CMJAppTablePlayers* GetTablePlayers();
  void RestartClock() override;
  virtual void LayoutControls(int cx, int cy);
  virtual void EnableClaimButton(CImageButton* button, BOOL enable);
  virtual void OnViewDestroyed();
  virtual void CreateFonts();
  virtual void LoadSkinBitmaps();

  // MJTablePaneLink's clock query.
  UINT GetClockID() override { return static_cast<UINT>(m_nClockID); }

  // TablePaneLink.
  CWnd* GetPaneWindow() override { return this; }
  int GetViewWidth() override { return m_nViewWidth; }
  int GetViewHeight() override { return m_nViewHeight; }

  CFont& GetLabelFont() { return m_fontLabel; }
  CFont& GetLargeFont() { return m_fontLarge; }

 protected:
  DECLARE_MESSAGE_MAP()

  CBitmap m_bitmap;
  CFont m_fontLabel;
  CFont m_fontLarge;
};
