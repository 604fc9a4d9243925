/*
 * Paints a gradient between peg colours as adjacent rectangles of one colour each. Draw settles
 * the length and the limits of the device, BuildRunsShifted turns and clips the pattern, BuildRuns
 * divides the length among the gaps between pegs, and InterpolateSegment appends the bands of one
 * gap. Runs carry a length but no position, so their order alone places them.
 */
#include "client/ui/gradient_fill.h"

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdlib>

namespace {

int Channel(COLORREF c, int shift) { return static_cast<int>((c >> shift) & 0xFF); }

}  // namespace

void CGradientFill::SetColors(int count, COLORREF first, ...) {
  m_colors.RemoveAll();
  m_shares.clear();
  if (count <= 0) return;
  m_colors.Add(first);
  va_list args;
  va_start(args, first);
  // Nothing checks the variable arguments: the caller must pass exactly count - 1 more COLORREF
  // values.
  for (int i = 1; i < count; ++i) m_colors.Add(va_arg(args, COLORREF));
  va_end(args);
  // Shares are percentages of the length: three pegs give two gaps of 50 each, a single peg gives
  // none.
  for (int i = 1; i < count; ++i) m_shares.push_back(100.0 / (count - 1));
}

CRect CGradientFill::RunRect(const CRect& r, int a, int b) const {
  switch (m_nDirection) {
    case kRightToLeft: return CRect(r.right - b, r.top, r.right - a, r.bottom);
    case kTopToBottom: return CRect(r.left, r.top + a, r.right, r.top + b);
    case kBottomToTop: return CRect(r.left, r.bottom - b, r.right, r.bottom - a);
    default: return CRect(r.left + a, r.top, r.left + b, r.bottom);
  }
}

void CGradientFill::Draw(CDC* dc, CRect rect, int from, int to, int shift) {
  bool palette = (dc->GetDeviceCaps(RASTERCAPS) & RC_PALETTE) != 0;
  int length = (m_nDirection == kBottomToTop || m_nDirection == kTopToBottom) ? rect.Height() : rect.Width();
  if (to == -1) to = length;
  if (!palette && dc->GetDeviceCaps(BITSPIXEL) * dc->GetDeviceCaps(PLANES) < 8) {
    if (m_colors.GetSize() > 0) {
      CRect r = RunRect(rect, from, to);
      dc->FillSolidRect(&r, m_colors[0]);
    }
    return;
  }
  GradientRuns runs = BuildRunsShifted(length, from, to, shift, palette ? kPaletteSteps : INT_MAX);
  int pos = from;
  for (const GradientRun& run : runs) {
    CRect r = RunRect(rect, pos, pos + run.length);
    if (palette) {
      CBrush brush(run.color);
      dc->FillRect(&r, &brush);
    } else {
      dc->FillSolidRect(&r, run.color);
    }
    pos += run.length;
  }
}

GradientRuns CGradientFill::BuildRunsShifted(int length, int from, int to, int shift, int maxSteps) const {
  if (length <= 0 || shift % length == 0 || m_colors.GetSize() < 2) return BuildRuns(length, from, to, maxSteps);
  // The second modulo brings a negative shift into 0..length-1: with length 100, -30 becomes 70.
  int s = ((shift % length) + length) % length;
  GradientRuns whole = BuildRuns(length, 0, length, maxSteps);
  // The pattern moves forward by s: the last s pixels come round to the front.
  GradientRuns rotated;
  GradientRuns head;
  int pos = 0;
  int cut = length - s;
  for (const GradientRun& run : whole) {
    int end = pos + run.length;
    if (end <= cut) {
      head.push_back(run);
    } else if (pos >= cut) {
      rotated.push_back(run);
    } else {
      // A run across the cut is split. With length 100 and s = 30 the cut is at 70, so a run over
      // 60..80 leaves 10 pixels in head and puts 10 at the front of rotated.
      head.push_back({run.color, cut - pos});
      rotated.push_back({run.color, end - cut});
    }
    pos = end;
  }
  rotated.insert(rotated.end(), head.begin(), head.end());
  GradientRuns out;
  pos = 0;
  // Clipping has to follow the rotation, because from and to count pixels of the shifted pattern.
  for (const GradientRun& run : rotated) {
    int a = std::max(pos, from), b = std::min(pos + run.length, to);
    if (b > a) out.push_back({run.color, b - a});
    pos += run.length;
  }
  return out;
}

GradientRuns CGradientFill::BuildRuns(int length, int from, int to, int maxSteps) const {
  GradientRuns runs;
  int pegs = static_cast<int>(m_colors.GetSize());
  if (pegs == 0) return runs;
  if (pegs == 1) {
    if (to > from) runs.push_back({m_colors[0], to - from});
    return runs;
  }
  int gaps = pegs - 1;
  int stepsPerGap = std::max(1, maxSteps / gaps);
  double accumulated = 0;
  int start = 0;
  for (int i = 0; i < gaps; ++i) {
    accumulated += i < static_cast<int>(m_shares.size()) ? m_shares[i] : 0;
    // The last gap ends at length itself, so truncation loses no pixels: length 100 with four pegs
    // gives ends at 33, 66 and 100.
    int end = i == gaps - 1 ? length : static_cast<int>(length * accumulated * 0.01);
    if (end >= from && end > start) {
      int cs = std::max(from, start) - start, ce = std::min(to, end) - start;
      if (ce > cs) InterpolateSegment(runs, m_colors[i], m_colors[i + 1], end - start, cs, ce, stepsPerGap);
    }
    if (end >= to) break;
    start = end;
  }
  return runs;
}

void CGradientFill::InterpolateSegment(GradientRuns& runs, COLORREF a, COLORREF b, int n, int clipFrom, int clipTo,
                                       int maxSteps) const {
  int steps = 0;
  for (int shift : {0, 8, 16}) steps = std::max(steps, std::abs(Channel(b, shift) - Channel(a, shift)));
  // More steps than the largest channel difference would only repeat colours, and more than n
  // would give empty bands. A difference of 10 over 100 pixels makes 10 bands of 10 pixels.
  steps = std::max(1, std::min({steps, maxSteps, n}));
  for (int k = 0; k < steps; ++k) {
    int lo = static_cast<int>(static_cast<long long>(k) * n / steps);
    int hi = k == steps - 1 ? n : static_cast<int>(static_cast<long long>(k + 1) * n / steps);
    if (hi <= clipFrom) continue;
    COLORREF c = 0;
    for (int shift : {0, 8, 16}) {
      int ca = Channel(a, shift);
      float per = static_cast<float>(Channel(b, shift) - ca) / static_cast<float>(steps);
      // k stops at steps - 1, so a gap stays one step short of its end colour b; the next gap
      // opens with it.
      c |= static_cast<COLORREF>(ca + static_cast<int>(static_cast<float>(k) * per)) << shift;
    }
    int x = std::max(lo, clipFrom), y = std::min(hi, clipTo);
    if (y > x) {
      // Equal neighbours are merged, also across a peg, which saves a fill call in Draw.
      if (!runs.empty() && runs.back().color == c)
        runs.back().length += y - x;
      else
        runs.push_back({c, y - x});
    }
    if (hi >= clipTo) break;
  }
}
