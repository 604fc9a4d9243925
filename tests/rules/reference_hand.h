// An independent yardstick for the hand search, written from the rules'
// definition rather than from the search: a joker-free hand wins when every
// suit and honour group on its own splits into chows, pungs and kongs, one
// group at most also holding the pair (a hand of melds alone needs none),
// or, where the pattern is allowed, when it is seven pairs. The groups'
// splittable count vectors are generated forward from the melds once, so the
// answer is a table look-up, not a search. Shared by the differential test
// and the benchmark.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "rules/hand.h"

namespace reference {

// Which count vectors of one group (n faces, 0..4 each, base-5 keys) split
// into melds: bit 1 without a pair, bit 2 with exactly one pair.
class GroupTable {
 public:
  GroupTable(int faces, const std::vector<std::vector<int>>& chows) : faces_(faces) {
    int size = 1;
    for (int i = 0; i < faces; ++i) size *= 5;
    reach_.assign(size, 0);
    Generate(chows);
  }
  uint8_t Bits(const int* counts) const { return reach_[Key(counts)]; }

 private:
  static constexpr int kMaxTiles = 18;

  int Key(const int* counts) const {
    int key = 0;
    for (int i = faces_ - 1; i >= 0; --i) key = key * 5 + counts[i];
    return key;
  }
  void Generate(const std::vector<std::vector<int>>& chows) {
    // Every meld as a list of face indexes; pairs separately.
    std::vector<std::vector<int>> melds = chows;
    for (int i = 0; i < faces_; ++i) {
      melds.push_back({i, i, i});
      melds.push_back({i, i, i, i});
    }
    struct State {
      std::vector<int> c;
      int pair;
    };
    std::deque<State> queue;
    queue.push_back({std::vector<int>(faces_, 0), 0});
    reach_[0] = 1;
    while (!queue.empty()) {
      State s = queue.front();
      queue.pop_front();
      int total = 0;
      for (int n : s.c) total += n;
      auto add = [&](const std::vector<int>& meld, int pair) {
        std::vector<int> c = s.c;
        for (int i : meld) {
          if (++c[i] > 4) return;
        }
        if (total + static_cast<int>(meld.size()) > kMaxTiles) return;
        const uint8_t bit = pair ? 2 : 1;
        uint8_t& r = reach_[Key(c.data())];
        if (r & bit) return;
        r |= bit;
        queue.push_back({c, pair});
      };
      for (const auto& m : melds) add(m, s.pair);
      if (!s.pair) {
        for (int i = 0; i < faces_; ++i) add({i, i}, 1);
      }
    }
  }
  int faces_;
  std::vector<uint8_t> reach_;
};

class Decomposer {
 public:
  Decomposer()
      : suit_(9, {{0, 1, 2}, {1, 2, 3}, {2, 3, 4}, {3, 4, 5}, {4, 5, 6}, {5, 6, 7}, {6, 7, 8}}),
        winds_(4, {}),
        windChows_(4, {{0, 1, 2}, {0, 1, 3}, {0, 2, 3}, {1, 2, 3}}),
        dragons_(3, {}),
        dragonChows_(3, {{0, 1, 2}}) {}

  // counts: the whole hand with the tile, faces 1-9, 11-19, 21-29, 31-37 only.
  bool Wins(const TileCountArray& counts, bool honourChows, bool sevenPairs) const {
    if (sevenPairs && SevenPairs(counts)) return true;
    const GroupTable& winds = honourChows ? windChows_ : winds_;
    const GroupTable& dragons = honourChows ? dragonChows_ : dragons_;
    const uint8_t bits[5] = {suit_.Bits(&counts[1]), suit_.Bits(&counts[11]), suit_.Bits(&counts[21]),
                             winds.Bits(&counts[31]), dragons.Bits(&counts[35])};
    int pairGroups = 0;
    for (uint8_t b : bits) {
      if (b & 1) continue;
      if (!(b & 2)) return false;
      ++pairGroups;
    }
    return pairGroups <= 1;
  }

  static bool SevenPairs(const TileCountArray& counts) {
    int total = 0;
    for (int c = 1; c < kTileCodeSlots; ++c) {
      if (counts[c] % 2) return false;
      total += counts[c];
    }
    return total == 12 || total == 14;
  }

 private:
  GroupTable suit_, winds_, windChows_, dragons_, dragonChows_;
};

}  // namespace reference
