// A multi-colour linear gradient painted as runs of solid colour, as few as
// the colour differences allow.
#pragma once

#include <vector>

#include "platform/mfc/afxtempl.h"
#include "platform/mfc/afxwin.h"

struct GradientRun {
  COLORREF color;
  int length;
};
using GradientRuns = std::vector<GradientRun>;

class CGradientFill {
 public:
  enum Direction { kLeftToRight = 0, kRightToLeft = 1, kBottomToTop = 2, kTopToBottom = 3 };
  // Palette screens have few free entries: steps per gap are capped there.
  static constexpr int kPaletteSteps = 236;

  CGradientFill() = default;
  virtual ~CGradientFill() = default;

  // `count` pegs from the following COLORREF arguments, equally spaced.
  void SetColors(int count, COLORREF first, ...);

  // Paints [from, to) of the gradient (to = -1: the whole length) into rect;
  // shift moves the pattern cyclically along the direction.
  virtual void Draw(CDC* dc, CRect rect, int from = 0, int to = -1, int shift = 0);
  virtual GradientRuns BuildRunsShifted(int length, int from, int to, int shift, int maxSteps) const;
  virtual GradientRuns BuildRuns(int length, int from, int to, int maxSteps) const;
  // Appends the runs of one gap of n pixels clipped to [clipFrom, clipTo).
  virtual void InterpolateSegment(GradientRuns& runs, COLORREF a, COLORREF b, int n, int clipFrom, int clipTo,
                                  int maxSteps) const;

  // The rectangle of [a, b) along the direction inside rect.
  CRect RunRect(const CRect& rect, int a, int b) const;

  CDWordArray m_colors;
  std::vector<double> m_shares;
  int m_nDirection = kLeftToRight;
};
