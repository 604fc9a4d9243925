// The pane base of every pane of the main frame, the table panes' base with
// its clock, cursors and stretched background, and the small holder of one
// interface pointer each pane carries.
#pragma once

#include "platform/mfc/afxwin.h"
#include "platform/mfc/com.h"

// Keeps one interface pointer and releases it when it goes.
class CInterfaceHolder {
 public:
  CInterfaceHolder() = default;
  CInterfaceHolder(const CInterfaceHolder&) = delete;
  CInterfaceHolder& operator=(const CInterfaceHolder&) = delete;
  virtual ~CInterfaceHolder();

  IUnknown* m_pInterface = nullptr;
};

class CGameFormView : public CFormView {
  DECLARE_DYNAMIC(CGameFormView)

 public:
  ~CGameFormView() override;

  virtual BOOL ShowView(BOOL show);
  virtual void Refresh();
  virtual CWinApp* GetApp() { return AfxGetApp(); }

  int GetViewWidth() const { return m_nViewWidth; }
  int GetViewHeight() const { return m_nViewHeight; }

  void OnInitialUpdate() override;

 protected:
  explicit CGameFormView(UINT nIDTemplate) : CFormView(nIDTemplate) {}

  void DoDataExchange(CDataExchange*) override {}
  // The size report of WM_SIZE: FALSE (size kept) for an empty or unchanged
  // size, else the size is stored and TRUE. Derived handlers call it first.
  BOOL OnSizeChanged(UINT nType, int cx, int cy);

  afx_msg void OnWindowPosChanging(WINDOWPOS* lpwndpos);
  afx_msg BOOL OnEraseBkgnd(CDC* pDC);
  afx_msg void OnSize(UINT nType, int cx, int cy);
  DECLARE_MESSAGE_MAP()

  int m_nViewWidth = 0;
  int m_nViewHeight = 0;
  CDC m_dcMem;
  CBitmap m_bmpMem;
  CInterfaceHolder m_holder;
};

class CGameTableView : public CGameFormView {
  DECLARE_DYNAMIC(CGameTableView)

 public:
  enum CursorMode { kCursorArrow = 0, kCursorHand = 1, kCursorSizeAll = 2 };
  static constexpr UINT_PTR kClockTimer = 1000;

  ~CGameTableView() override;

  virtual void StartClock();
  virtual BOOL StopClock();
  virtual void ResetTable() {}
  virtual void DrawBackground(CDC*, const RECT*) {}

  // The background stretched to the view size; FALSE without a background.
  BOOL RebuildBackBuffer();
  // The area from the back buffer, or in the background colour without one.
  void BlitBackground(CDC* dc, const RECT* area);

  // The picture stretched over the pane; an owned one is deleted with the
  // pane, a borrowed one (a skin's) is left to its owner.
  void SetBackgroundBitmap(HBITMAP bitmap, BOOL owned = TRUE);
  void SetBackgroundColor(COLORREF color) { m_crBackground = color; }
  COLORREF GetBackgroundColor() const { return m_crBackground; }
  void SetCursorMode(int mode) { m_nCursorMode = mode; }
  int GetCursorMode() const { return m_nCursorMode; }
  UINT_PTR GetClockID() const { return m_nClockID; }
  HBITMAP GetBackBuffer() const { return m_hBackBuffer; }

 protected:
  explicit CGameTableView(UINT nIDTemplate);

  afx_msg BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message);
  afx_msg void OnSize(UINT nType, int cx, int cy);
  afx_msg void OnDestroy();
  DECLARE_MESSAGE_MAP()

  // Sets the clock's window timer with `id`, replacing a running one.
  void SetClockTimer(UINT_PTR id);

  int m_nCursorMode = kCursorArrow;
  COLORREF m_crBackground = 0;
  HBITMAP m_hBackground = nullptr;
  BOOL m_bOwnBackground = TRUE;
  HBITMAP m_hBackBuffer = nullptr;
  HCURSOR m_hHand = nullptr;
  HCURSOR m_hArrow = nullptr;
  HCURSOR m_hSizeAll = nullptr;
  UINT_PTR m_nClockID = 0;
};
