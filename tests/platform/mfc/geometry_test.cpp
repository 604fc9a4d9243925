/*
 * Exercises CRect, CPoint and CSize as plain values, without creating a window. The rectangle
 * mutators run from a table: a captureless lambda changes a fresh CRect, and the outcome is
 * compared edge by edge with a RECT. Other results are compared through the classes' own equality
 * operators, so those operators are under test too. Implicit conversions to the raw pointer types
 * are covered by passing the objects to plain functions and by writing through the pointers.
 */
#include <gtest/gtest.h>

#include "platform/mfc/afx.h"

namespace {

void ExpectRect(const RECT& r, int l, int t, int rt, int b) {
  EXPECT_EQ(r.left, l);
  EXPECT_EQ(r.top, t);
  EXPECT_EQ(r.right, rt);
  EXPECT_EQ(r.bottom, b);
}

// A plain-function consumer, as the window code passes rectangles.
void Widen(LPRECT rc) { rc->right += 10; }
// Takes a pointer to const, so a const CRect has to convert as well. The edges are subtracted
// without adding one because right and bottom lie outside: (0, 0, 2, 3) gives 2 * 3 = 6.
int AreaOf(LPCRECT rc) { return (rc->right - rc->left) * (rc->bottom - rc->top); }

TEST(CRectOps, MeasuresAndCorners) {
  CRect r(10, 20, 110, 70);
  EXPECT_EQ(r.Width(), 100);
  EXPECT_EQ(r.Height(), 50);
  EXPECT_EQ(r.Size(), CSize(100, 50));
  EXPECT_EQ(r.TopLeft(), CPoint(10, 20));
  EXPECT_EQ(r.BottomRight(), CPoint(110, 70));
  EXPECT_EQ(r.CenterPoint(), CPoint(60, 45));
  // The sum of the edges is -3 on both axes, and integer division by 2 gives -1; a right shift
  // would round down to -2.
  EXPECT_EQ(CRect(-3, -3, 0, 0).CenterPoint(), CPoint(-1, -1));  // toward zero
  // The type of the second argument decides its meaning: a CSize is added to the corner, 1+3 and
  // 2+4, while a CPoint in the next check is taken as the bottom-right corner itself.
  EXPECT_EQ(CRect(CPoint(1, 2), CSize(3, 4)), CRect(1, 2, 4, 6));
  EXPECT_EQ(CRect(CPoint(1, 2), CPoint(3, 4)), CRect(1, 2, 3, 4));
  RECT plain{1, 2, 3, 4};
  EXPECT_EQ(CRect(&plain), CRect(plain));
  EXPECT_TRUE(CRect(static_cast<LPCRECT>(nullptr)).IsRectNull());

  // Half open: the right and bottom edges are outside.
  struct Case {
    POINT p;
    BOOL in;
  } cases[] = {{{10, 20}, TRUE}, {{109, 69}, TRUE}, {{110, 20}, FALSE}, {{10, 70}, FALSE}, {{9, 30}, FALSE}};
  for (const auto& c : cases) EXPECT_EQ(r.PtInRect(c.p), c.in) << c.p.x << "," << c.p.y;

  EXPECT_FALSE(r.IsRectEmpty());
  EXPECT_TRUE(CRect(5, 5, 5, 9).IsRectEmpty());
  // Inverted edges count as empty too: the width is 4 - 5 = -1. Null is the stricter state, with
  // all four edges zero, so the same rectangle is empty but not null.
  EXPECT_TRUE(CRect(5, 5, 4, 9).IsRectEmpty());
  EXPECT_FALSE(CRect(5, 5, 4, 9).IsRectNull());

  // The conversion has to point at r itself and not at a copy, since Widen's write must show
  // afterwards: right goes from 110 to 120 and the width from 100 to 110.
  Widen(r);
  EXPECT_EQ(r.right, 120);
  EXPECT_EQ(AreaOf(r), 110 * 50);
  const CRect cr(0, 0, 2, 3);
  EXPECT_EQ(AreaOf(cr), 6);
}

TEST(CRectOps, Mutators) {
  struct Case {
    void (*op)(CRect&);
    RECT want;
  } cases[] = {
      {[](CRect& r) { r.OffsetRect(5, -5); }, {15, 15, 35, 35}},
      {[](CRect& r) { r.OffsetRect(CPoint(1, 1)); }, {11, 21, 31, 41}},
      {[](CRect& r) { r.OffsetRect(CSize(-10, 0)); }, {0, 20, 20, 40}},
      {[](CRect& r) { r.InflateRect(1, 2); }, {9, 18, 31, 42}},
      {[](CRect& r) { r.InflateRect(CSize(1, 1)); }, {9, 19, 31, 41}},
      {[](CRect& r) { r.InflateRect(1, 2, 3, 4); }, {9, 18, 33, 44}},
      {[](CRect& r) {
         // The RECT serves as four margins here, not as a position. They push the edges outward
         // one by one: 10-1, 20-2, 30+3 and 40+4.
         RECT d{1, 2, 3, 4};
         r.InflateRect(&d);
       },
       {9, 18, 33, 44}},
      {[](CRect& r) { r.DeflateRect(1, 2); }, {11, 22, 29, 38}},
      {[](CRect& r) { r.DeflateRect(1, 2, 3, 4); }, {11, 22, 27, 36}},
      {[](CRect& r) { r.DeflateRect(CSize(10, 10)); }, {20, 30, 20, 30}},
      {[](CRect& r) { r.SetRect(1, 2, 3, 4); }, {1, 2, 3, 4}},
      {[](CRect& r) { r.SetRect(CPoint(4, 3), CPoint(2, 1)); }, {4, 3, 2, 1}},
      {[](CRect& r) { r.SetRectEmpty(); }, {0, 0, 0, 0}},
      {[](CRect& r) {
         // Both axes are inverted, so both pairs of edges must be swapped. The entry after this
         // one inverts only the vertical pair, which shows that the axes are treated separately.
         r.SetRect(30, 40, 10, 20);
         r.NormalizeRect();
       },
       {10, 20, 30, 40}},
      {[](CRect& r) {
         r.SetRect(0, 40, 10, 20);
         r.NormalizeRect();
       },
       {0, 20, 10, 40}},
      {[](CRect& r) { r += CPoint(1, 2); }, {11, 22, 31, 42}},
      {[](CRect& r) { r -= CSize(1, 2); }, {9, 18, 29, 38}},
      {[](CRect& r) { r &= CRect(25, 0, 50, 35); }, {25, 20, 30, 35}},
      {[](CRect& r) { r &= CRect(50, 50, 60, 60); }, {0, 0, 0, 0}},
      {[](CRect& r) { r |= CRect(0, 0, 5, 5); }, {0, 0, 30, 40}},
      {[](CRect& r) { r |= CRect(); }, {10, 20, 30, 40}},
      {[](CRect& r) { r = r + CPoint(1, 1); }, {11, 21, 31, 41}},
      {[](CRect& r) { r = r - CPoint(1, 1); }, {9, 19, 29, 39}},
      {[](CRect& r) { r = r + CRect(1, 1, 1, 1); }, {9, 19, 31, 41}},
      {[](CRect& r) { r = r - CRect(1, 1, 1, 1); }, {11, 21, 29, 39}},
      {[](CRect& r) { r = r & CRect(0, 0, 15, 25); }, {10, 20, 15, 25}},
      {[](CRect& r) { r = r | CRect(0, 0, 15, 25); }, {0, 0, 30, 40}},
  };
  for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
    // A fresh rectangle for each entry keeps the entries independent of their order.
    CRect r(10, 20, 30, 40);
    cases[i].op(r);
    // ExpectRect's failures are reported at lines inside the helper, so the index is what tells
    // which entry failed.
    SCOPED_TRACE(i);
    ExpectRect(r, cases[i].want.left, cases[i].want.top, cases[i].want.right, cases[i].want.bottom);
  }
}

TEST(CRectOps, IntersectAndUnion) {
  CRect r;
  EXPECT_TRUE(r.IntersectRect(CRect(0, 0, 10, 10), CRect(5, 5, 20, 20)));
  EXPECT_EQ(r, CRect(5, 5, 10, 10));
  // The first rectangle ends before x = 10 and the second starts there, so they share no point.
  // The failed call must also overwrite the (5, 5, 10, 10) left in r by the call before.
  EXPECT_FALSE(r.IntersectRect(CRect(0, 0, 10, 10), CRect(10, 0, 20, 10)));  // touching only
  EXPECT_TRUE(r.IsRectNull());
  EXPECT_TRUE(r.UnionRect(CRect(0, 0, 1, 1), CRect(5, 5, 6, 6)));
  EXPECT_EQ(r, CRect(0, 0, 6, 6));
  EXPECT_TRUE(r.UnionRect(CRect(), CRect(5, 5, 6, 6)));  // empty sides are ignored
  EXPECT_EQ(r, CRect(5, 5, 6, 6));
  EXPECT_TRUE(r.EqualRect(CRect(5, 5, 6, 6)));
  EXPECT_TRUE(r != CRect(5, 5, 6, 7));
  r.CopyRect(CRect(1, 1, 2, 2));
  EXPECT_EQ(r, CRect(1, 1, 2, 2));
}

TEST(CPointSize, Arithmetic) {
  CPoint p(3, 4);
  p.Offset(1, 1);
  EXPECT_EQ(p, CPoint(4, 5));
  p += CSize(1, 0);
  p -= CPoint(0, 1);
  EXPECT_EQ(p, CPoint(5, 4));
  EXPECT_EQ(p + CSize(1, 1), CPoint(6, 5));
  EXPECT_EQ(p - CSize(1, 1), CPoint(4, 3));
  EXPECT_EQ(p + CPoint(1, 2), CPoint(6, 6));
  // Subtracting a point gives a distance, compared as a CSize: 5-1 and 4-2. Subtracting a CSize,
  // two checks earlier, gives another point.
  EXPECT_EQ(p - CPoint(1, 2), CSize(4, 2));
  EXPECT_EQ(-p, CPoint(-5, -4));
  EXPECT_NE(p, CPoint(5, 5));
  POINT raw = p;
  EXPECT_EQ(CPoint(raw), p);
  LPPOINT pp = p;
  pp->x = 9;
  EXPECT_EQ(p.x, 9);

  CSize s(2, 3);
  s += CSize(1, 1);
  s -= CSize(0, 2);
  EXPECT_EQ(s, CSize(3, 2));
  EXPECT_EQ(s + CSize(1, 1), CSize(4, 3));
  EXPECT_EQ(s - CSize(1, 1), CSize(2, 1));
  EXPECT_EQ(-s, CSize(-3, -2));
  EXPECT_EQ(CSize(CPoint(7, 8)), CSize(7, 8));
  EXPECT_EQ(CPoint(CSize(7, 8)), CPoint(7, 8));
}

}  // namespace
