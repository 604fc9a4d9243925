// Hands for the hand-analysis tests: count arrays from lists of faces, tile ids
// of a face, and the meld entries of a decomposition as comparable rows.
#pragma once

#include <array>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "rules/hand.h"

namespace handtest {

// The k-th physical copy of a face (suits and honours have four, flowers one).
inline TileId Tile(int code, int k = 0) {
  const TileId first = TileIdFromCode(code, 0);
  if (code > 40) return first;
  return first + (code > 30 ? 7 : 9) * k;
}

struct Counts {
  TileCountArray c = {};
  Counts(std::initializer_list<int> codes) {
    for (int code : codes) ++c[code];
  }
  Counts(std::initializer_list<int> a, std::initializer_list<int> b) : Counts(a) {
    for (int code : b) ++c[code];
  }
  operator const TileCountArray&() const { return c; }
};

// One meld entry: type and four code places.
typedef std::array<int, 5> Row;

inline std::vector<Row> Melds(const HandDecomposition& d) {
  std::vector<Row> rows;
  for (int k = 0; k < MeldCount(d); ++k) {
    const int* e = &d.n[HD_MELDS + k * kMeldEntryInts];
    rows.push_back({e[0], e[1], e[2], e[3], e[4]});
  }
  return rows;
}

inline std::string Show(const Row& r) {
  std::ostringstream os;
  os << '{' << r[0] << ' ' << r[1] << ' ' << r[2] << ' ' << r[3] << ' ' << r[4] << '}';
  return os.str();
}

inline HandDecomposition Dirty() {
  HandDecomposition d;
  for (int& v : d.n) v = 0x5a5a;
  return d;
}

}  // namespace handtest
