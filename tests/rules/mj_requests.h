// Request records of the mahjong table logic, built by name (tests and benchmarks).
#pragma once

#include <vector>

#include "rules/mj_table_logic.h"

namespace mjtest {

// Requests by name: acting seat, source seat, tile, hand tiles, kong kind.
inline std::vector<int> Req(int seat, int source, int tile, int a = -1, int b = -1, int c = -1, int kind = -1) {
  std::vector<int> r(kRequestInts, -1);
  r[REQ_SEAT] = seat;
  r[REQ_SOURCE] = source;
  r[REQ_TILE] = tile;
  r[REQ_HAND] = a;
  r[REQ_HAND + 1] = b;
  r[REQ_HAND + 2] = c;
  r[REQ_KONG_KIND] = kind;
  return r;
}

inline std::vector<int> WinReq(int seat, int source, int tile, int kind, int robKind = -1) {
  std::vector<int> r(kRequestInts, -1);
  r[REQ_SEAT] = seat;
  r[REQ_SOURCE] = source;
  r[REQ_TILE] = tile;
  r[REQ_WIN_KIND] = kind;
  r[REQ_ROB_KIND] = robKind;
  return r;
}

}  // namespace mjtest
