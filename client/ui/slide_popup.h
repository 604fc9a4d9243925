// A tray-style notice: rises out of the bottom of the work area at the
// right, stays, sinks back and deletes itself. Popups open together stand
// side by side, each new one further left.
#pragma once

#include "client/ui/gradient_fill.h"
#include "platform/mfc/afxwin.h"

class CSlidePopupDlg : public CDialog {
 public:
  static constexpr UINT_PTR kMoveTimer = 10;
  static constexpr UINT_PTR kStayTimer = 100;
  static constexpr UINT kMoveInterval = 20;
  static constexpr int kStep = 5;

  CSlidePopupDlg();

  void SetSize(int width, int height) {
    m_nWidth = width;
    m_nHeight = height;
  }
  void SetStayTime(int seconds) { m_nStayTime = seconds * 1000; }
  void SetUpperColor(COLORREF c) { m_crUpper = c; }
  void SetLowerColor(COLORREF c) { m_crLower = c; }

  using CDialog::Create;
  // `parent` is not used: the popup always belongs to the desktop. The
  // foreground window keeps the foreground. The popup is made with new and
  // belongs to itself from here on: a failed Create has deleted it.
  BOOL Create(UINT templateId, HWND foreground, CWnd* parent);
  // Ends the stay (or the rise) and sinks from where the popup is.
  void SinkNow();

  // Popups whose windows exist, across the process.
  static int OpenCount() { return s_nOpen; }
  const RECT& GetPopupRect() const { return m_rcWindow; }
  BOOL IsRising() const { return m_bRising; }

  virtual void OnSinkingTwoThirds() {}
  virtual void OnRisingHalf() {}
  virtual void OnRisen() {}
  virtual void OnSinkingHalf() {}

 protected:
  BOOL OnInitDialog() override;
  void PostNcDestroy() override;
  void PaintBackground(CDC* dc);

  afx_msg void OnPaint();
  afx_msg void OnTimer(UINT_PTR nIDEvent);
  afx_msg HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor);
  afx_msg BOOL OnEraseBkgnd(CDC* pDC);
  DECLARE_MESSAGE_MAP()

  COLORREF m_crLower = 0xFFFFFF;
  COLORREF m_crUpper = 0;
  RECT m_rcWindow = {};
  RECT m_rcWorkArea = {};
  int m_nLeft = 0;
  int m_nWidth = 200;
  int m_nHeight = 120;
  int m_nStayTime = 3000;
  BOOL m_bRising = TRUE;
  CGradientFill m_background;

 private:
  // Each animation hook is called once per popup.
  bool m_bRisingHalfCalled = false;
  bool m_bSinkingTwoThirdsCalled = false;
  bool m_bSinkingHalfCalled = false;
  bool m_bCounted = false;
  static int s_nOpen;
};
