// The hand search against the reference decomposers on seeded random hands,
// joker-free and with jokers: near-wins built from melds as well as plain draws.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <sstream>
#include <string>

#include "hand_fixture.h"
#include "random_hands.h"
#include "reference_hand.h"
#include "rules/hand.h"

namespace {

using handtest::Tile;

// The whole-hand patterns other than seven pairs, straight from their definitions.
bool OtherPatterns(const TileCountArray& c) {
  int total = 0;
  bool distinct = true, honours = true, t258 = true, knitted = true, sevenHonours = true;
  for (int code = 1; code < kTileCodeSlots; ++code) {
    if (!c[code]) continue;
    total += c[code];
    distinct = distinct && c[code] == 1;
    const bool honour = code >= 31 && code <= 37;
    honours = honours && honour;
    t258 = t258 && !honour && Is258Code(code);
    if (!honour && code % 10 != 9 && (c[code + 1] || c[code + 2])) knitted = false;
  }
  for (int code = 31; code <= 37; ++code) sevenHonours = sevenHonours && c[code];
  return (total == 14 && distinct && knitted) || sevenHonours || (total > 0 && (honours || t258));
}

std::string Describe(const TileCountArray& hand, int tileCode, DWORD flags, DWORD mask) {
  std::ostringstream os;
  os << "hand";
  for (int code = 1; code < kTileCodeSlots; ++code) {
    for (int k = 0; k < hand[code]; ++k) os << ' ' << code;
  }
  os << " + " << tileCode << std::hex << " flags 0x" << flags << " mask 0x" << mask;
  return os.str();
}

// A standard decomposition uses exactly the hand's tiles, in real melds, with one pair at most.
std::string CheckDetail(const HandDecomposition& d, const TileCountArray& whole, DWORD flags) {
  TileCountArray used = {};
  int pairs = 0;
  for (int k = 0; k < MeldCount(d); ++k) {
    const int* e = &d.n[HD_MELDS + k * kMeldEntryInts];
    if (e[0] >= MELD_KNITTED) return "";
    if (!IsMeldNatural(e, -1, -1, flags)) return "an entry that is not a meld";
    pairs += e[0] == MELD_PAIR;
    const int places = e[0] == MELD_KONG ? 4 : (e[0] == MELD_PAIR ? 2 : 3);
    for (int p = 1; p <= places; ++p) {
      if (e[p] < 1 || e[p] >= kTileCodeSlots) return "a code place out of range";
      ++used[e[p]];
    }
  }
  if (std::memcmp(used, whole, sizeof(used)) != 0) return "melds that are not the hand";
  if (pairs > 1 && !reference::Decomposer::SevenPairs(whole)) return "two pairs";
  return "";
}

TEST(HandDifferential, RandomJokerFreeHandsAgreeWithTheReference) {
  const reference::Decomposer ref;
  std::mt19937 rng(20261212);
  const DWORD flagChoices[] = {0, RULE_HONOUR_CHOWS, 0x80003300};
  const DWORD maskChoices[] = {0, PATTERN_SEVEN_PAIRS, PATTERN_ALL};
  constexpr int kHands = 150000;
  int wins = 0, disagreements = 0;
  for (int i = 0; i < kHands; ++i) {
    const randomhands::Hand h = randomhands::Make(rng);
    const DWORD flags = flagChoices[rng() % 3];
    const DWORD mask = maskChoices[rng() % 3];
    TileCountArray whole;
    std::memcpy(whole, h.counts, sizeof(whole));
    ++whole[h.tileCode];
    bool want = ref.Wins(whole, flags & RULE_HONOUR_CHOWS, mask & PATTERN_SEVEN_PAIRS);
    if (mask == PATTERN_ALL) want = want || OtherPatterns(whole);

    HandDecomposition d;
    const int got = CheckWin(h.counts, Tile(h.tileCode, h.counts[h.tileCode]), -1, -1, flags, mask, d,
                             WIN_SELF_DRAWN);
    wins += got != 0;
    std::string fault = (got != 0) != want ? (want ? "missed win" : "false win") : "";
    if (got && fault.empty()) fault = CheckDetail(d, whole, flags);
    if (!fault.empty() && ++disagreements <= 10) {
      ADD_FAILURE() << fault << ": " << Describe(h.counts, h.tileCode, flags, mask);
    }
  }
  EXPECT_EQ(disagreements, 0);
  // The generator must exercise both answers in earnest.
  EXPECT_GT(wins, kHands / 5);
  EXPECT_LT(wins, kHands * 4 / 5);
}

// Hands with up to four jokers (faces 35 and, in two pools, 36): the search
// against the joker reference, the winning tile sometimes a joker itself.
TEST(HandDifferential, RandomJokerHandsAgreeWithTheReference) {
  const reference::JokerDecomposer ref;
  std::mt19937 rng(35);
  const int sizes[] = {2, 5, 8, 11, 14, 14, 14, 3, 6, 9, 12};
  constexpr int kHands = 50000;
  int wins = 0, disagreements = 0;
  for (int i = 0; i < kHands; ++i) {
    randomhands::Hand h = randomhands::Make(rng, sizes[rng() % (sizeof(sizes) / sizeof(sizes[0]))]);
    const bool twoPools = rng() % 2;
    const DWORD flags = RULE_JOKERS | (rng() % 3 == 0 ? RULE_HONOUR_CHOWS : 0);
    // Turn a few tiles into jokers.
    const int extra = static_cast<int>(rng() % 4);
    for (int k = 0; k < extra; ++k) {
      const int face = randomhands::RandomFace(rng);
      const int joker = twoPools && rng() % 2 ? 36 : 35;
      if (h.counts[face] > 0 && face != joker && h.counts[joker] < 4) --h.counts[face], ++h.counts[joker];
    }
    if (rng() % 4 == 0 && h.counts[35] < 4 && h.tileCode != 35) {
      // The tile drawn is a joker: the tile's face goes back into the hand when it fits.
      if (h.counts[h.tileCode] < 4) ++h.counts[h.tileCode];
      h.tileCode = 35;
    }
    TileCountArray naturals;
    std::memcpy(naturals, h.counts, sizeof(naturals));
    ++naturals[h.tileCode];
    int jokers = naturals[35];
    naturals[35] = 0;
    if (twoPools) {
      jokers += naturals[36];
      naturals[36] = 0;
    }
    if (jokers > reference::JokerGroupTable::kMaxJokers) {
      --i;  // the reference goes to four jokers: draw another hand
      continue;
    }
    const bool want = ref.Wins(naturals, jokers, flags & RULE_HONOUR_CHOWS);
    HandDecomposition d;
    const int got = CheckWin(h.counts, Tile(h.tileCode, h.counts[h.tileCode]), Tile(35), twoPools ? Tile(36) : -1,
                             flags, 0, d, WIN_SELF_DRAWN);
    wins += got != 0;
    if ((got != 0) != want && ++disagreements <= 10) {
      ADD_FAILURE() << (want ? "missed win: " : "false win: ") << Describe(h.counts, h.tileCode, flags, 0)
                    << (twoPools ? " jokers 35, 36" : " joker 35");
    }
  }
  EXPECT_EQ(disagreements, 0);
  EXPECT_GT(wins, kHands / 5);
  EXPECT_LT(wins, kHands * 4 / 5);
}

}  // namespace
