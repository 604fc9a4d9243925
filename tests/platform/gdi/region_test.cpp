/*
 * Checks the rectangle-set arithmetic of platform::Region by covered area, point membership and
 * equality.
 */
#include "platform/gdi/region.h"

#include <gtest/gtest.h>

namespace {

// An overlap would be counted twice, so this equals the covered area only while the rectangles are
// disjoint.
int Area(const platform::Region& r) {
  int a = 0;
  for (const RECT& x : r.Rects()) a += (x.right - x.left) * (x.bottom - x.top);
  return a;
}

TEST(Region, UnionStaysDisjoint) {
  platform::Region r(RECT{0, 0, 10, 10});
  r.Union(RECT{5, 5, 15, 15});
  r.Union(RECT{0, 0, 10, 10});
  // 100 + 100 less the shared 25; the repeated square adds nothing.
  EXPECT_EQ(Area(r), 175);
  EXPECT_EQ(r.Box().right, 15);
  EXPECT_TRUE(r.Contains(12, 12));
  EXPECT_FALSE(r.Contains(12, 2));
}

TEST(Region, SubtractAndIntersect) {
  platform::Region r(RECT{0, 0, 10, 10});
  r.Subtract(RECT{2, 2, 8, 8});
  EXPECT_EQ(Area(r), 64);
  EXPECT_FALSE(r.Contains(5, 5));
  r.Intersect(RECT{0, 0, 5, 10});
  // The left half is 50, less 18 of the hole.
  EXPECT_EQ(Area(r), 32);
  platform::Region e;
  e.Union(RECT{3, 3, 3, 9});  // empty rectangles add nothing
  EXPECT_TRUE(e.Empty());
}

TEST(Region, EqualityIgnoresSplitting) {
  platform::Region a(RECT{0, 0, 4, 4});
  platform::Region b(RECT{0, 0, 4, 2});
  b.Union(RECT{0, 2, 4, 4});
  // Two stacked 4 x 2 halves equal one 4 x 4 square.
  EXPECT_TRUE(a == b);
  b.Offset(1, 0);
  EXPECT_FALSE(a == b);
}

}  // namespace
