/*
 * Grows, shrinks and orders a rectangle's sides in place; the operators work on a copy or a fresh
 * result, so their operands stay unchanged.
 */
#include <utility>

#include "platform/mfc/afx.h"

void CRect::InflateRect(LPCRECT prc) {
  // The sides go by value, so prc may point at this same rectangle.
  if (prc) InflateRect(prc->left, prc->top, prc->right, prc->bottom);
}

void CRect::InflateRect(int l, int t, int r, int b) {
  left -= l;
  top -= t;
  right += r;
  bottom += b;
}

void CRect::DeflateRect(LPCRECT prc) {
  if (prc) DeflateRect(prc->left, prc->top, prc->right, prc->bottom);
}

// Nothing stops the sides crossing: 0..10 deflated by 6 each side becomes 6..4.
void CRect::DeflateRect(int l, int t, int r, int b) { InflateRect(-l, -t, -r, -b); }

void CRect::NormalizeRect() {
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
}

CRect CRect::operator+(POINT p) const {
  CRect r(*this);
  r.OffsetRect(p);
  return r;
}

CRect CRect::operator+(SIZE s) const {
  CRect r(*this);
  r.OffsetRect(s);
  return r;
}

// Here prc holds four margins, not a position; null gives a plain copy.
CRect CRect::operator+(LPCRECT prc) const {
  CRect r(*this);
  r.InflateRect(prc);
  return r;
}

CRect CRect::operator-(POINT p) const {
  CRect r(*this);
  r.OffsetRect(-p.x, -p.y);
  return r;
}

CRect CRect::operator-(SIZE s) const {
  CRect r(*this);
  r.OffsetRect(-s.cx, -s.cy);
  return r;
}

CRect CRect::operator-(LPCRECT prc) const {
  CRect r(*this);
  r.DeflateRect(prc);
  return r;
}

// Rectangles without overlap give all zeros.
CRect CRect::operator&(const RECT& rc) const {
  CRect r;
  ::IntersectRect(&r, this, &rc);
  return r;
}

// An empty operand is ignored, not enclosed.
CRect CRect::operator|(const RECT& rc) const {
  CRect r;
  ::UnionRect(&r, this, &rc);
  return r;
}
