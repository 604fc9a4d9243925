// A table whose centre panel, wall size and chair count a test sets, for the
// wall, discard and opening tests that need no engine.
#pragma once

#include <string>

#include "tests/table/table_doubles.h"

namespace table_test {

class WallTable : public MahjongVariantTable {
 public:
  RECT centre{406, 294, 618, 414};  // the centre panel of a 1024 x 768 world
  int wallSize = 136;
  void GetCentrePanelRect(RECT* out) override { *out = centre; }
  int GetWallSize() override { return wallSize; }
  void SetChairs(int n) {
    m_seats.m_nChairCount = n;
    m_seats.m_nSeatCount = n;
  }
  void UseSmallScreenMetrics() { m_metrics = TileMetrics::For(true); }
  void NewHand() { ++m_nHandGeneration; }
};

inline std::string Rect(const RECT& r) {
  return "{" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " + std::to_string(r.right) + ", " +
         std::to_string(r.bottom) + "}";
}

class WallFixture : public TableFixtureOf<WallTable> {
 protected:
  // Option words 32, 33, 36, 37 and 38; an indicator tile of -1 means none.
  void SetOptions(int start, int indicator, int indicatorTile, int tail, int head) {
    int* o = info.GetOptionRecord();
    o[32] = start;
    o[33] = indicator;
    o[36] = indicatorTile;
    o[37] = tail;
    o[38] = head;
  }
};

}  // namespace table_test
