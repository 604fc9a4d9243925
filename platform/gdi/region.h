// A region as a list of disjoint rectangles: update regions of windows and
// clip regions of device contexts.
#pragma once

#include <vector>

#include "platform/types.h"

namespace platform {

class Region {
 public:
  Region() = default;
  explicit Region(const RECT& r) { Union(r); }

  bool Empty() const { return rects_.empty(); }
  const std::vector<RECT>& Rects() const { return rects_; }
  RECT Box() const;
  bool Contains(int x, int y) const;
  bool Intersects(const RECT& r) const;

  void Clear() { rects_.clear(); }
  void Union(const RECT& r);
  void Union(const Region& o);
  void Subtract(const RECT& r);
  void Subtract(const Region& o);
  void Intersect(const RECT& r);
  void Intersect(const Region& o);
  void Offset(int dx, int dy);
  bool operator==(const Region& o) const;

 private:
  std::vector<RECT> rects_;  // disjoint, non-empty
};

}  // namespace platform
