/*
 * Does set arithmetic on areas held as lists of disjoint rectangles whose right and bottom edges
 * are exclusive. Union and Subtract both rest on Cut: the first splits the new rectangle against
 * the stored ones, the second splits the stored ones against the hole. Every change must leave the
 * list without empty or overlapping entries, since Empty looks only at the list's length.
 * Neighbours are not merged, so one area can be held as different lists.
 */
#include "platform/gdi/region.h"

#include <algorithm>

namespace platform {
namespace {

bool EmptyRect(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

// Pieces of `a` not covered by `b` (at most four).
void Cut(const RECT& a, const RECT& b, std::vector<RECT>& out) {
  RECT i{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  if (EmptyRect(i)) {
    out.push_back(a);
    return;
  }
  // Top and bottom strips take the full width, side strips only the overlap's height, so no pieces
  // overlap. Cutting {3,3,6,6} from {0,0,10,10} leaves {0,0,10,3}, {0,6,10,10}, {0,3,3,6} and
  // {6,3,10,6}.
  if (a.top < i.top) out.push_back(RECT{a.left, a.top, a.right, i.top});
  if (i.bottom < a.bottom) out.push_back(RECT{a.left, i.bottom, a.right, a.bottom});
  if (a.left < i.left) out.push_back(RECT{a.left, i.top, i.left, i.bottom});
  if (i.right < a.right) out.push_back(RECT{i.right, i.top, a.right, i.bottom});
}

}  // namespace

RECT Region::Box() const {
  if (rects_.empty()) return RECT{0, 0, 0, 0};
  RECT b = rects_[0];
  for (const RECT& r : rects_) {
    b.left = std::min(b.left, r.left);
    b.top = std::min(b.top, r.top);
    b.right = std::max(b.right, r.right);
    b.bottom = std::max(b.bottom, r.bottom);
  }
  return b;
}

bool Region::Contains(int x, int y) const {
  for (const RECT& r : rects_)
    if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
  return false;
}

// The comparisons are strict, so rectangles that only share an edge do not intersect, nor does an
// empty q.
bool Region::Intersects(const RECT& q) const {
  for (const RECT& r : rects_)
    if (std::max(r.left, q.left) < std::min(r.right, q.right) && std::max(r.top, q.top) < std::min(r.bottom, q.bottom))
      return true;
  return false;
}

void Region::Union(const RECT& r) {
  if (EmptyRect(r)) return;
  // Keep the rectangles disjoint: add only the parts of r not yet covered.
  std::vector<RECT> pieces{r};
  for (const RECT& have : rects_) {
    std::vector<RECT> next;
    for (const RECT& p : pieces) Cut(p, have, next);
    pieces.swap(next);
    // Nothing left means r was covered already and the list stays as it is.
    if (pieces.empty()) return;
  }
  rects_.insert(rects_.end(), pieces.begin(), pieces.end());
}

void Region::Union(const Region& o) {
  for (const RECT& r : o.rects_) Union(r);
}

void Region::Subtract(const RECT& r) {
  if (EmptyRect(r)) return;
  std::vector<RECT> next;
  for (const RECT& have : rects_) Cut(have, r, next);
  rects_.swap(next);
}

void Region::Subtract(const Region& o) {
  for (const RECT& r : o.rects_) Subtract(r);
}

void Region::Intersect(const RECT& q) {
  std::vector<RECT> next;
  for (const RECT& r : rects_) {
    RECT i{std::max(r.left, q.left), std::max(r.top, q.top), std::min(r.right, q.right), std::min(r.bottom, q.bottom)};
    if (!EmptyRect(i)) next.push_back(i);
  }
  rects_.swap(next);
}

// Both lists are disjoint, so the pairwise overlaps are disjoint as well and need no Cut.
void Region::Intersect(const Region& o) {
  std::vector<RECT> next;
  for (const RECT& r : rects_)
    for (const RECT& q : o.rects_) {
      RECT i{std::max(r.left, q.left), std::max(r.top, q.top), std::min(r.right, q.right), std::min(r.bottom, q.bottom)};
      if (!EmptyRect(i)) next.push_back(i);
    }
  rects_.swap(next);
}

void Region::Offset(int dx, int dy) {
  for (RECT& r : rects_) {
    r.left += dx;
    r.right += dx;
    r.top += dy;
    r.bottom += dy;
  }
}

// Compares the areas covered, not the lists: {0,0,10,10} equals its two halves, since subtracting
// either from the other leaves nothing.
bool Region::operator==(const Region& o) const {
  Region a = *this, b = o;
  a.Subtract(o);
  b.Subtract(*this);
  return a.Empty() && b.Empty();
}

}  // namespace platform
