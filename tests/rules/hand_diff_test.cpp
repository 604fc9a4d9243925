// The hand search against the reference decomposer on seeded random
// joker-free hands: near-wins built from melds as well as plain draws.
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

}  // namespace
