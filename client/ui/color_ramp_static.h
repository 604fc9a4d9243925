// The wait dialog's busy bar: six bands whose colours ramp up to a bright
// peak and run one band to the right on every tick.
#pragma once

#include "platform/mfc/afxwin.h"

class CColorRampStatic : public CStatic {
 public:
  static constexpr int kBands = 6;
  static constexpr UINT_PTR kTimerId = 1;

  CColorRampStatic();

  // Builds the ramp from the peak down to the end colour (also the background).
  void SetColors(COLORREF peak, COLORREF end);
  void Start(UINT intervalMs);
  void Stop();
  // Paints the bar at once through a client DC.
  void Draw();

  COLORREF GetBandColor(int band) const { return m_bands[band]; }
  COLORREF GetEndColor() const { return m_end; }

 protected:
  void RebuildBrushes();
  void PaintBands(CDC* dc);

  afx_msg void OnTimer(UINT_PTR nIDEvent);
  afx_msg void OnPaint();
  DECLARE_MESSAGE_MAP()

 private:
  COLORREF m_bands[kBands] = {};
  COLORREF m_peak = 0;
  COLORREF m_end = 0xFFFFFF;
  CBrush m_brushes[kBands];
  int m_nSteps = 3;
  int m_channelStep[3] = {};

 protected:
  // The bar is always drawn side by side and moves right; kept for derived bars.
  BOOL m_bHorizontal = TRUE;
  BOOL m_bMovingRight = TRUE;
};
