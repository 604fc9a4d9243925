#include "client/ui/slide_popup.h"

#include "platform/user/dialog.h"

int CSlidePopupDlg::s_nOpen = 0;

BEGIN_MESSAGE_MAP(CSlidePopupDlg, CDialog)
  ON_WM_PAINT()
  ON_WM_TIMER()
  ON_WM_CTLCOLOR()
  ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CSlidePopupDlg::CSlidePopupDlg() {
  ::SystemParametersInfo(SPI_GETWORKAREA, 0, &m_rcWorkArea, 0);
  m_nLeft = m_rcWorkArea.right - 10 * s_nOpen - 210;
}

BOOL CSlidePopupDlg::Create(UINT templateId, HWND foreground, CWnd*) {
  m_rcWindow = {m_nLeft, m_rcWorkArea.bottom, m_nLeft + m_nWidth, m_rcWorkArea.bottom};
  // The upper colour fills the bottom half and blends into the lower one at the top.
  m_background.m_nDirection = CGradientFill::kBottomToTop;
  m_background.SetColors(3, m_crUpper, m_crUpper, m_crLower);
  if (platform::FindDialogTemplate(AfxGetResourceHandle(), MAKEINTRESOURCEA(templateId)) == nullptr) {
    // No window was tried, so nothing ran PostNcDestroy: the popup ends here.
    delete this;
    return FALSE;
  }
  // Any other failure ended the window and with it this object.
  BOOL created = CDialog::Create(templateId, CWnd::GetDesktopWindow());
  if (!created) return FALSE;
  if (foreground && ::IsWindow(foreground)) ::SetForegroundWindow(foreground);
  SetTimer(kMoveTimer, kMoveInterval, nullptr);
  ++s_nOpen;
  m_bCounted = true;
  return created;
}

BOOL CSlidePopupDlg::OnInitDialog() { return CDialog::OnInitDialog(); }

void CSlidePopupDlg::PostNcDestroy() {
  if (m_bCounted) --s_nOpen;
  delete this;
}

void CSlidePopupDlg::SinkNow() {
  KillTimer(kStayTimer);
  SetTimer(kMoveTimer, kMoveInterval, nullptr);
  m_bRising = FALSE;
}

void CSlidePopupDlg::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent == kStayTimer) {
    SinkNow();
    return;
  }
  if (nIDEvent != kMoveTimer) return;
  if (m_bRising) {
    m_rcWindow.top -= kStep;
    const int h = m_rcWindow.bottom - m_rcWindow.top;
    if (m_rcWindow.top <= m_rcWorkArea.bottom - m_nHeight) {
      KillTimer(kMoveTimer);
      SetTimer(kStayTimer, static_cast<UINT>(m_nStayTime), nullptr);
      OnRisen();
    } else if (h >= m_nHeight / 2 && !m_bRisingHalfCalled) {
      m_bRisingHalfCalled = true;
      OnRisingHalf();
    }
  } else {
    m_rcWindow.top += kStep;
    const int h = m_rcWindow.bottom - m_rcWindow.top;
    if (m_rcWindow.top >= m_rcWindow.bottom) {
      KillTimer(kMoveTimer);
      DestroyWindow();  // deletes this
      return;
    }
    if (h <= m_nHeight * 2 / 3 && !m_bSinkingTwoThirdsCalled) {
      m_bSinkingTwoThirdsCalled = true;
      OnSinkingTwoThirds();
    }
    if (h <= m_nHeight / 2 && !m_bSinkingHalfCalled) {
      m_bSinkingHalfCalled = true;
      OnSinkingHalf();
    }
  }
  // The risen step moves too, so the full height shows while the popup stays.
  MoveWindow(&m_rcWindow);
  ShowWindow(SW_SHOWNOACTIVATE);
}

void CSlidePopupDlg::PaintBackground(CDC* dc) {
  m_background.Draw(dc, CRect(0, 0, m_nWidth, m_rcWindow.bottom - m_rcWindow.top));
}

void CSlidePopupDlg::OnPaint() {
  CPaintDC dc(this);
  PaintBackground(&dc);
}

BOOL CSlidePopupDlg::OnEraseBkgnd(CDC* pDC) {
  PaintBackground(pDC);
  return TRUE;
}

HBRUSH CSlidePopupDlg::OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor) {
  // The framework's answer first: it hands the message back to a link label,
  // which sets its own text colour; the hollow brush then keeps the face.
  HBRUSH brush = CDialog::OnCtlColor(pDC, pWnd, nCtlColor);
  if (nCtlColor == CTLCOLOR_STATIC) {
    pDC->SetBkMode(TRANSPARENT);
    return static_cast<HBRUSH>(::GetStockObject(HOLLOW_BRUSH));
  }
  return brush;
}
