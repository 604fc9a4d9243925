// Seeded random joker-free hands for the differential test and the benchmark:
// half built from melds (often one tile changed afterwards), some seven-pair
// shapes, the rest drawn from a shuffled wall. Sizes run from 2 to 17 tiles,
// the tile included, multiples of three among them.
#pragma once

#include <random>

#include "rules/tiles.h"

namespace randomhands {

struct Hand {
  TileCountArray counts = {};  // without the tile
  int tileCode = 0;
};

inline int RandomFace(std::mt19937& rng) {
  const int k = static_cast<int>(rng() % 34);
  return k < 27 ? (k / 9) * 10 + k % 9 + 1 : 31 + (k - 27);
}

inline int Total(const TileCountArray& c) {
  int t = 0;
  for (int code = 1; code < kTileCodeSlots; ++code) t += c[code];
  return t;
}

// Adds a meld or pair at random where it fits (at most four of a face).
inline void AddPiece(TileCountArray& c, std::mt19937& rng, bool pair) {
  for (int attempt = 0; attempt < 20; ++attempt) {
    const int face = RandomFace(rng);
    const int kind = pair ? 0 : 1 + static_cast<int>(rng() % 6);  // chows more often than pungs
    if (kind >= 3 && face < 30 && face % 10 <= 7) {
      if (c[face] < 4 && c[face + 1] < 4 && c[face + 2] < 4) {
        ++c[face], ++c[face + 1], ++c[face + 2];
        return;
      }
      continue;
    }
    const int n = kind == 0 ? 2 : (kind == 1 ? 4 : 3);
    if (c[face] + n <= 4) {
      c[face] += n;
      return;
    }
  }
}

inline Hand Make(std::mt19937& rng, int forcedSize = 0) {
  static const int kSizes[] = {2, 3, 5, 6, 8, 9, 11, 12, 14, 14, 14, 14, 14, 17};
  const int size = forcedSize ? forcedSize : kSizes[rng() % (sizeof(kSizes) / sizeof(kSizes[0]))];
  TileCountArray c = {};
  const int mode = static_cast<int>(rng() % 10);
  if (mode < 5) {
    if (size % 3 == 2) AddPiece(c, rng, true);
    while (Total(c) < size) AddPiece(c, rng, false);
  } else if (mode < 6 && (size == 12 || size == 14)) {
    while (Total(c) < size) AddPiece(c, rng, true);
  } else {
    while (Total(c) < size) {
      const int face = RandomFace(rng);
      if (c[face] < 4) ++c[face];
    }
  }
  // Trim to the size (kongs may overshoot), then maybe change one tile.
  while (Total(c) > size) {
    const int face = RandomFace(rng);
    if (c[face] > 0) --c[face];
  }
  if (mode < 6 && rng() % 2) {
    int from = RandomFace(rng), to = RandomFace(rng);
    while (c[from] == 0) from = RandomFace(rng);
    while (c[to] >= 4 || to == from) to = RandomFace(rng);
    --c[from];
    ++c[to];
  }
  // The tile is one of the hand's tiles, taken out.
  Hand h;
  int face = RandomFace(rng);
  while (c[face] == 0) face = RandomFace(rng);
  --c[face];
  for (int code = 0; code < kTileCodeSlots; ++code) h.counts[code] = c[code];
  h.tileCode = face;
  return h;
}

}  // namespace randomhands
