// Seeded 14-tile hands for the rule benchmarks, each with the tile that completes it taken last.
#pragma once

#include <random>
#include <vector>

#include "tests/rules/random_hands.h"

namespace benchhands {

struct Prepared {
  randomhands::Hand hand;
  TileId tile;
};

inline std::vector<Prepared> Make(unsigned seed, int count) {
  std::mt19937 rng(seed);
  std::vector<Prepared> v;
  for (int i = 0; i < count; ++i) {
    const randomhands::Hand h = randomhands::Make(rng, 14);
    const TileId first = TileIdFromCode(h.tileCode, 0);
    v.push_back({h, first + (h.tileCode > 30 ? 7 : 9) * h.counts[h.tileCode]});
  }
  return v;
}

}  // namespace benchhands
