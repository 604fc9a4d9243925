/*
 * Keeps six band colours and a matching brush for each. SetColors works out the ramp, and from
 * then on each timer tick rotates the colours by one place, rebuilds the brushes and repaints.
 * Until SetColors has run there are no brushes, and only the end colour is seen. The timer calls
 * do nothing without a window.
 */
#include "client/ui/color_ramp_static.h"

namespace {

int Channel(COLORREF c, int i) { return static_cast<int>((c >> (8 * i)) & 0xFF); }

// One step from `from` towards the end channel, never past it.
int StepChannel(int from, int step, int end) {
  int v = from - step;
  if (step > 0 && v < end) return end;
  if (step < 0 && v > end) return end;
  return v;
}

}  // namespace

BEGIN_MESSAGE_MAP(CColorRampStatic, CStatic)
  ON_WM_TIMER()
  ON_WM_PAINT()
END_MESSAGE_MAP()

CColorRampStatic::CColorRampStatic() {
  for (COLORREF& c : m_bands) c = m_end;
}

void CColorRampStatic::SetColors(COLORREF peak, COLORREF end) {
  m_peak = peak;
  m_end = end;
  // The step is signed and truncated: a peak channel of 46 and an end of 115 give (46 - 115) / 3 =
  // -23, and subtracting that climbs 46, 69, 92, 115.
  for (int i = 0; i < 3; ++i) m_channelStep[i] = (Channel(peak, i) - Channel(end, i)) / m_nSteps;
  auto next = [&](COLORREF from) {
    COLORREF c = 0;
    for (int i = 0; i < 3; ++i)
      c |= static_cast<COLORREF>(StepChannel(Channel(from, i), m_channelStep[i], Channel(end, i))) << (8 * i);
    return c;
  };
  m_bands[3] = peak;
  // Band 3 is the peak and each side steps away from it, so the same channel reads 115, 92, 69,
  // 46, 69, 92.
  for (int b = 2; b >= 0; --b) m_bands[b] = next(m_bands[b + 1]);
  for (int b = 4; b < kBands; ++b) m_bands[b] = next(m_bands[b - 1]);
  RebuildBrushes();
}

void CColorRampStatic::RebuildBrushes() {
  for (int i = 0; i < kBands; ++i) {
    m_brushes[i].DeleteObject();
    m_brushes[i].CreateSolidBrush(m_bands[i]);
  }
}

void CColorRampStatic::Start(UINT intervalMs) {
  if (m_hWnd != nullptr) SetTimer(kTimerId, intervalMs, nullptr);
}

void CColorRampStatic::Stop() {
  if (m_hWnd != nullptr) KillTimer(kTimerId);
}

void CColorRampStatic::Draw() {
  if (m_hWnd == nullptr) return;
  CClientDC dc(this);
  PaintBands(&dc);
}

void CColorRampStatic::PaintBands(CDC* dc) {
  CRect rc;
  GetClientRect(&rc);
  dc->FillSolidRect(&rc, m_end);
  int width = rc.Width() / kBands;
  for (int i = 0; i < kBands; ++i) {
    // The last band takes the division's remainder: at 100 pixels each band is 16 wide, and the
    // last runs from 80 to 100.
    CRect band(rc.left + i * width, rc.top, i == kBands - 1 ? rc.right : rc.left + (i + 1) * width, rc.bottom);
    if (m_brushes[i].GetSafeHandle() != nullptr) dc->FillRect(&band, &m_brushes[i]);
  }
}

void CColorRampStatic::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent == kTimerId) {
    COLORREF last = m_bands[kBands - 1];
    for (int i = kBands - 1; i > 0; --i) m_bands[i] = m_bands[i - 1];
    m_bands[0] = last;
    RebuildBrushes();
    Draw();
  }
  Default();
}

void CColorRampStatic::OnPaint() {
  CPaintDC dc(this);
  PaintBands(&dc);
}
