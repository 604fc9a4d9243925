// An independent yardstick for the hand search, written from the rules'
// definition rather than from the search: a joker-free hand wins when every
// suit and honour group on its own splits into chows, pungs and kongs, one
// group at most also holding the pair (a hand of melds alone needs none),
// or, where the pattern is allowed, when it is seven pairs. The groups'
// splittable count vectors are generated forward from the melds once, so the
// answer is a table look-up, not a search. A second table does the same with
// up to four jokers. Shared by the differential tests and the benchmark.
#pragma once

#include <algorithm>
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

namespace reference {

// The same definition with jokers: a joker stands for any tile in a pung, a
// pair or a chow (never in a kong), and jokers left over make pungs of three
// or the pair of two. Per group the table holds which (pair, jokers used)
// combinations split a natural count vector; the groups are then combined.
class JokerGroupTable {
 public:
  static constexpr int kMaxJokers = 4;
  JokerGroupTable(int faces, const std::vector<std::vector<int>>& chows) : faces_(faces) {
    int size = 1;
    for (int i = 0; i < faces; ++i) size *= 5;
    reach_.assign(size, 0);
    Generate(chows);
  }
  // Bit pair * 5 + jokers.
  uint16_t Bits(const int* counts) const { return reach_[Key(counts)]; }

 private:
  static constexpr int kMaxNatural = 14;
  int Key(const int* counts) const {
    int key = 0;
    for (int i = faces_ - 1; i >= 0; --i) key = key * 5 + counts[i];
    return key;
  }
  void Generate(const std::vector<std::vector<int>>& chows) {
    // Natural parts of each meld and the jokers it takes.
    struct Piece {
      std::vector<int> faces;
      int jokers, pair;
    };
    std::vector<Piece> pieces;
    for (int i = 0; i < faces_; ++i) {
      pieces.push_back({{i, i, i, i}, 0, 0});
      pieces.push_back({{i, i, i}, 0, 0});
      pieces.push_back({{i, i}, 1, 0});
      pieces.push_back({{i}, 2, 0});
      pieces.push_back({{i, i}, 0, 1});
      pieces.push_back({{i}, 1, 1});
    }
    for (const auto& c : chows) {
      pieces.push_back({c, 0, 0});
      for (int drop = 0; drop < 3; ++drop) {
        std::vector<int> two;
        for (int k = 0; k < 3; ++k) {
          if (k != drop) two.push_back(c[k]);
        }
        pieces.push_back({two, 1, 0});
      }
    }
    // States as (count key, pair, jokers) packed in one int; counts decoded per state.
    std::vector<int> queue = {0};
    reach_[0] = 1;
    for (size_t head = 0; head < queue.size(); ++head) {
      const int state = queue[head];
      const int key = state >> 4, pair = (state >> 3) & 1, used = state & 7;
      int c[9];
      int total = 0;
      for (int i = 0, k = key; i < faces_; ++i, k /= 5) total += c[i] = k % 5;
      for (const Piece& p : pieces) {
        if (p.pair && pair) continue;
        const int jokers = used + p.jokers;
        if (jokers > kMaxJokers || total + static_cast<int>(p.faces.size()) > kMaxNatural) continue;
        int next[9];
        std::copy(c, c + faces_, next);
        bool fits = true;
        for (int i : p.faces) fits = fits && ++next[i] <= 4;
        if (!fits) continue;
        const int nextPair = pair | p.pair;
        const uint16_t bit = static_cast<uint16_t>(1u << (nextPair * 5 + jokers));
        const int nextKey = Key(next);
        if (reach_[nextKey] & bit) continue;
        reach_[nextKey] |= bit;
        queue.push_back(nextKey << 4 | nextPair << 3 | jokers);
      }
    }
  }
  int faces_;
  std::vector<uint16_t> reach_;
};

class JokerDecomposer {
 public:
  JokerDecomposer()
      : suit_(9, {{0, 1, 2}, {1, 2, 3}, {2, 3, 4}, {3, 4, 5}, {4, 5, 6}, {5, 6, 7}, {6, 7, 8}}),
        winds_(4, {}),
        windChows_(4, {{0, 1, 2}, {0, 1, 3}, {0, 2, 3}, {1, 2, 3}}),
        dragons_(3, {}),
        dragonChows_(3, {{0, 1, 2}}) {}

  // naturals: the hand with the tile, jokers taken out; jokers: how many.
  bool Wins(const TileCountArray& naturals, int jokers, bool honourChows) const {
    if (jokers > JokerGroupTable::kMaxJokers) return false;
    const JokerGroupTable& winds = honourChows ? windChows_ : winds_;
    const JokerGroupTable& dragons = honourChows ? dragonChows_ : dragons_;
    const uint16_t bits[5] = {suit_.Bits(&naturals[1]), suit_.Bits(&naturals[11]), suit_.Bits(&naturals[21]),
                              winds.Bits(&naturals[31]), dragons.Bits(&naturals[35])};
    // Reachable (pair, jokers used) after each group, as bits pair * 5 + jokers.
    uint16_t acc = 1;
    for (uint16_t b : bits) {
      uint16_t next = 0;
      for (int s = 0; s < 10; ++s) {
        if (!(acc >> s & 1)) continue;
        for (int t = 0; t < 10; ++t) {
          if (!(b >> t & 1)) continue;
          const int pair = s / 5 + t / 5, used = s % 5 + t % 5;
          if (pair <= 1 && used <= JokerGroupTable::kMaxJokers) next |= static_cast<uint16_t>(1u << (pair * 5 + used));
        }
      }
      acc = next;
    }
    for (int s = 0; s < 10; ++s) {
      if (!(acc >> s & 1) || s % 5 > jokers) continue;
      const int left = jokers - s % 5;
      if (left % 3 == 0 || (s / 5 == 0 && left % 3 == 2)) return true;
    }
    return false;
  }

 private:
  JokerGroupTable suit_, winds_, windChows_, dragons_, dragonChows_;
};

}  // namespace reference
