#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "hand_fixture.h"
#include "random_hands.h"
#include "rules/hand.h"

namespace {

using handtest::Counts;
using handtest::Melds;
using handtest::Row;
using handtest::Tile;

typedef int (*WaitTest)(const TileCountArray&, TileId, TileId, TileId, DWORD, DWORD, HandDecomposition&, DWORD);

enum { JOKER_PAIR, SINGLE, PUNG, MIDDLE, EDGE, TWO_SIDED, kShapes };
const WaitTest kTests[kShapes] = {CheckJokerPairWait, CheckSingleWait, CheckPungWait,
                                  CheckMiddleWait,    CheckEdgeWait,   CheckTwoSidedWait};
const int kBits[kShapes] = {WAIT_JOKER_PAIR, WAIT_SINGLE, WAIT_PUNG, WAIT_MIDDLE, WAIT_EDGE, WAIT_TWO_SIDED};
const char* const kNames[kShapes] = {"joker pair", "single", "pung", "middle", "edge", "two-sided"};

// Three melds and a pair that every case below completes with one more meld.
Counts Rest(std::initializer_list<int> extra) {
  Counts c{11, 12, 13, 21, 22, 23, 31, 31, 31, 19, 19};
  for (int code : extra) ++c.c[code];
  return c;
}
// Four melds without the pair, for the single waits.
Counts Melds4(std::initializer_list<int> extra) {
  Counts c{11, 12, 13, 21, 22, 23, 31, 31, 31, 2, 3, 4};
  for (int code : extra) ++c.c[code];
  return c;
}

struct Case {
  const char* what;
  Counts hand;
  TileId tile, joker1;
  DWORD flags, options;
  int shape;  // the shape under test
  int want;
  Row meld;   // the shape's meld, the last entry
};

// Natural tiles make one shape at most: there every other test must fail too.
// With jokers several shapes may pass, so only the one named is asked.
void Check(const Case& c, bool exclusive) {
  for (int s = 0; s < kShapes; ++s) {
    if (!exclusive && s != c.shape) continue;
    HandDecomposition d = handtest::Dirty();
    const int got = kTests[s](c.hand, c.tile, c.joker1, -1, c.flags, 0, d, c.options);
    EXPECT_EQ(got, s == c.shape ? c.want : 0) << c.what << ": " << kNames[s];
    if (!got || s != c.shape) continue;
    EXPECT_EQ(d.n[HD_WAITS], kBits[s]) << c.what;
    ASSERT_FALSE(Melds(d).empty()) << c.what;
    EXPECT_EQ(Melds(d).back(), c.meld) << c.what;
  }
}

TEST(WaitShapes, NaturalTiles) {
  const Case cases[] = {
      {"single", Melds4({7}), Tile(7, 1), -1, 0, 0, SINGLE, CLAIM_WIN, {MELD_PAIR, 7, 7, 0, 0}},
      {"pung", Rest({5, 5}), Tile(5, 2), -1, 0, 0, PUNG, CLAIM_WIN, {MELD_PUNG, 5, 5, 5, 0}},
      {"middle", Rest({4, 6}), Tile(5), -1, 0, 0, MIDDLE, CLAIM_WIN, {MELD_CHOW, 4, 5, 6, 0}},
      {"edge 1-2", Rest({1, 2}), Tile(3), -1, 0, 0, EDGE, CLAIM_WIN, {MELD_CHOW, 1, 2, 3, 0}},
      {"edge 8-9", Rest({8, 9}), Tile(7), -1, 0, 0, EDGE, CLAIM_WIN, {MELD_CHOW, 7, 8, 9, 0}},
      {"two-sided below", Rest({3, 4}), Tile(5), -1, 0, 0, TWO_SIDED, CLAIM_WIN, {MELD_CHOW, 3, 4, 5, 0}},
      {"two-sided above", Rest({3, 4}), Tile(2), -1, 0, 0, TWO_SIDED, CLAIM_WIN, {MELD_CHOW, 2, 3, 4, 0}},
      {"wind two-sided", Rest({32, 34}), Tile(33), -1, RULE_HONOUR_CHOWS, 0, TWO_SIDED, CLAIM_WIN, {MELD_CHOW, 32, 33, 34, 0}},
      {"no win, no shape", Rest({3, 4}), Tile(7), -1, 0, 0, SINGLE, 0, {}},
      {"no tile", Rest({3, 4, 5}), -1, -1, 0, 0, SINGLE, 0, {}},
      // Jokers named but not in play: the joker face is an ordinary 5.
      {"jokers off", Rest({4, 6}), Tile(5), Tile(5, 1), 0, 0, MIDDLE, CLAIM_WIN, {MELD_CHOW, 4, 5, 6, 0}},
  };
  for (const Case& c : cases) Check(c, true);
}

// The two-sided wait of a suit tile of every rank, its partners held below
// (r-2, r-1) or above (r+1, r+2). Ranks 4 to 6 have partners on both sides and
// take either; 3 beside 1-2 and 7 beside 8-9 are edge waits, not two-sided.
TEST(WaitShapes, TwoSidedPartnersByRank) {
  struct Case {
    int rank;
    bool below;  // the partners held
    bool twoSided;
  } cases[] = {
      {1, false, true},  {2, false, true},  {3, false, true},  {3, true, false}, {4, true, true},
      {4, false, true},  {5, true, true},   {5, false, true},  {6, true, true},  {6, false, true},
      {7, true, true},   {7, false, false}, {8, true, true},   {9, true, true},
  };
  for (int suit : {0, 10, 20}) {
    for (const Case& c : cases) {
      const int code = suit + c.rank;
      const int lo = c.below ? code - 2 : code + 1;
      SCOPED_TRACE("tile " + std::to_string(code) + (c.below ? ", partners below" : ", partners above"));
      // Three melds of the other suits and a pair, none touching the tile's suit.
      Counts hand{31, 31, 31, 32, 32, 32, 33, 33, 33, 34, 34};
      if (suit != 10) hand = Counts{11, 12, 13, 14, 15, 16, 17, 18, 19, 34, 34};
      ++hand.c[lo];
      ++hand.c[lo + 1];
      HandDecomposition d = handtest::Dirty();
      ASSERT_EQ(CheckWin(hand, Tile(code), -1, -1, 0, 0, d, 0), CLAIM_WIN);
      EXPECT_EQ(CheckTwoSidedWait(hand, Tile(code), -1, -1, 0, 0, d, 0), c.twoSided ? CLAIM_WIN : 0);
      if (!c.twoSided) continue;
      EXPECT_EQ(d.n[HD_WAITS], WAIT_TWO_SIDED);
      const int first = std::min(lo, code);
      EXPECT_EQ(Melds(d).back(), (Row{MELD_CHOW, first, first + 1, first + 2, 0}));
    }
  }
}

TEST(WaitShapes, JokerPartnersOfANaturalTile) {
  const TileId j = Tile(35);  // face 35 is the joker
  const DWORD J = RULE_JOKERS;
  const DWORD drawn = WIN_SELF_DRAWN, discard = WIN_ON_DISCARD, rob = WIN_ROB_KONG;
  const Case cases[] = {
      {"single on discard", Melds4({35}), Tile(7), j, J, discard, SINGLE, CLAIM_WIN, {MELD_PAIR, 7, -35, 0, 0}},
      {"single: self-drawn only", Melds4({35}), Tile(7), j, J | RULE_JOKER_SINGLE_WAIT_SELF_DRAWN, discard, SINGLE, 0, {}},
      {"single: no joker pair on a robbed kong", Melds4({35}), Tile(7), j, J | RULE_NO_JOKER_PAIR_ON_ROB, rob, SINGLE, 0, {}},
      {"single: robbed rule on a discard", Melds4({35}), Tile(7), j, J | RULE_NO_JOKER_PAIR_ON_ROB, discard, SINGLE, CLAIM_WIN,
       {MELD_PAIR, 7, -35, 0, 0}},
      {"pung of two jokers", Rest({35, 35}), Tile(5), j, J, discard, PUNG, CLAIM_WIN, {MELD_PUNG, 5, -35, -35, 0}},
      {"pung of two jokers: self-drawn only", Rest({35, 35}), Tile(5), j, J | RULE_JOKER_PUNG_WAIT_SELF_DRAWN,
       discard, PUNG, 0, {}},
      {"pung with one joker is not held back", Rest({5, 35}), Tile(5, 1), j, J | RULE_JOKER_PUNG_WAIT_SELF_DRAWN,
       discard, PUNG, CLAIM_WIN, {MELD_PUNG, 5, 5, -35, 0}},
      {"middle", Rest({4, 35}), Tile(5), j, J, discard, MIDDLE, CLAIM_WIN, {MELD_CHOW, 4, 5, -35, 0}},
      {"middle: loss cap wants it self-drawn", Rest({4, 35}), Tile(5), j, J | RULE_LOSS_CAP, discard, MIDDLE, 0, {}},
      {"middle: loss cap, self-drawn", Rest({4, 35}), Tile(5), j, J | RULE_LOSS_CAP, drawn, MIDDLE, CLAIM_WIN,
       {MELD_CHOW, 4, 5, -35, 0}},
      {"edge partners must be natural", Rest({1, 35}), Tile(3), j, J, discard, EDGE, 0, {}},
      {"two-sided with a joker", Rest({3, 35}), Tile(5), j, J, discard, TWO_SIDED, CLAIM_WIN, {MELD_CHOW, 3, -35, 5, 0}},
  };
  for (const Case& c : cases) Check(c, false);
  // The joker pair wait: a single wait whose partner is a joker, never on another's tile.
  HandDecomposition d;
  ASSERT_EQ(CheckJokerPairWait(Melds4({35}), Tile(7), j, -1, J, 0, d, drawn), CLAIM_WIN);
  EXPECT_EQ(d.n[HD_WAITS], WAIT_JOKER_PAIR);
  EXPECT_EQ(Melds(d).back(), (Row{MELD_PAIR, 7, -35, 0, 0}));
  EXPECT_EQ(CheckJokerPairWait(Melds4({35}), Tile(7), j, -1, J, 0, d, discard), 0);
  EXPECT_EQ(CheckJokerPairWait(Melds4({7}), Tile(7, 1), j, -1, J, 0, d, drawn), 0);  // no joker in hand
}

TEST(WaitShapes, EdgeBesideAJokerFace) {
  // A joker face three ranks away leaves only one side open.
  const Case cases[] = {
      {"joker 1, tile 4", Rest({2, 3}), Tile(4), Tile(1), RULE_JOKERS, 0, EDGE, CLAIM_WIN, {MELD_CHOW, 2, 3, 4, 0}},
      {"joker 9, tile 6", Rest({7, 8}), Tile(6), Tile(9), RULE_JOKERS, 0, EDGE, CLAIM_WIN, {MELD_CHOW, 6, 7, 8, 0}},
  };
  for (const Case& c : cases) {
    HandDecomposition d;
    EXPECT_EQ(CheckEdgeWait(c.hand, c.tile, c.joker1, -1, c.flags, 0, d, 0), CLAIM_WIN) << c.what;
    EXPECT_EQ(Melds(d).back(), c.meld) << c.what;
    EXPECT_EQ(CheckTwoSidedWait(c.hand, c.tile, c.joker1, -1, c.flags, 0, d, 0), CLAIM_WIN) << c.what;
    EXPECT_EQ(CheckEdgeWait(c.hand, c.tile, c.joker1, -1, c.flags | RULE_SUBSTITUTE_TILE, 0, d, 0), 0) << c.what;
    EXPECT_EQ(CheckEdgeWait(c.hand, c.tile, -1, -1, c.flags, 0, d, 0), 0) << c.what;
  }
}

TEST(WaitShapes, SubstituteTileReadAsTheJokerFace) {
  // Face 5 is the joker; a won white dragon is a natural 5 between 4 and 6.
  HandDecomposition d;
  const DWORD flags = RULE_JOKERS | RULE_SUBSTITUTE_TILE;
  ASSERT_EQ(CheckMiddleWait(Rest({4, 6}), Tile(37), Tile(5), -1, flags, 0, d, WIN_ON_DISCARD), CLAIM_WIN);
  EXPECT_EQ(Melds(d).back(), (Row{MELD_CHOW, 4, 5, 6, 0}));
  EXPECT_EQ(CheckMiddleWait(Rest({4, 6}), Tile(37), Tile(5), -1, RULE_JOKERS, 0, d, WIN_ON_DISCARD), 0);
}

TEST(WaitShapes, SelfDrawnJokerCompletesAnyHeldGroup) {
  const TileId j = Tile(35), drawnJoker = Tile(35, 3);
  const DWORD J = RULE_JOKERS;
  const Case cases[] = {
      {"single: the partner's face twice", Melds4({7}), drawnJoker, j, J, 0, SINGLE, CLAIM_WIN, {MELD_PAIR, 7, 7, 0, 0}},
      {"pung", Rest({5, 5}), drawnJoker, j, J, 0, PUNG, CLAIM_WIN, {MELD_PUNG, 5, 5, -35, 0}},
      {"middle", Rest({4, 6}), drawnJoker, j, J, 0, MIDDLE, CLAIM_WIN, {MELD_CHOW, 4, -35, 6, 0}},
      {"edge 1-2", Rest({1, 2}), drawnJoker, j, J, 0, EDGE, CLAIM_WIN, {MELD_CHOW, 1, 2, -35, 0}},
      {"edge 8-9", Rest({18, 19}), drawnJoker, j, J, 0, EDGE, CLAIM_WIN, {MELD_CHOW, -35, 18, 19, 0}},
      {"two-sided", Rest({3, 4}), drawnJoker, j, J, 0, TWO_SIDED, CLAIM_WIN, {MELD_CHOW, 3, 4, -35, 0}},
      {"dragons two-sided", Rest({36, 37}), drawnJoker, Tile(5), J | RULE_HONOUR_CHOWS, 0, TWO_SIDED, CLAIM_WIN,
       {MELD_CHOW, 36, 37, -5, 0}},
  };
  for (Case c : cases) {
    if (c.joker1 != j) c.tile = Tile(5, 3);
    Check(c, false);
  }
  // The winning joker is a joker place, read as its own face: 4-5-6 is still a
  // chow with face 5 as the joker, 4-35-6 is not.
  HandDecomposition m;
  ASSERT_EQ(CheckMiddleWait(Rest({4, 6}), Tile(5, 3), Tile(5), -1, J, 0, m, 0), CLAIM_WIN);
  EXPECT_EQ(Melds(m).back(), (Row{MELD_CHOW, 4, -5, 6, 0}));
  EXPECT_EQ(CountJokerPlaces(m), 1);
  EXPECT_EQ(CountJokerMelds(m, Tile(5), -1, J), 1);
  ASSERT_EQ(CheckMiddleWait(Rest({4, 6}), drawnJoker, j, -1, J, 0, m, 0), CLAIM_WIN);
  EXPECT_EQ(CountJokerPlaces(m), 1);
  EXPECT_EQ(CountJokerMelds(m, j, -1, J), 0);
  // Discarded, the joker wins nothing without joker-as-tile.
  HandDecomposition d;
  for (int s = 0; s < kShapes; ++s) {
    EXPECT_EQ(kTests[s](Rest({4, 6}), drawnJoker, j, -1, J, 0, d, WIN_ON_DISCARD), 0) << kNames[s];
  }
  // A lone joker and the drawn one: the pair with an empty first place.
  ASSERT_EQ(CheckSingleWait(Counts{35}, drawnJoker, j, -1, J, 0, d, 0), CLAIM_WIN);
  EXPECT_EQ(Melds(d), (std::vector<Row>{{MELD_PAIR, 0, -35, 0, 0}}));
  EXPECT_EQ(d.n[HD_WAITS], WAIT_SINGLE);
  // With a hand joker left, a face held once makes the pung.
  ASSERT_EQ(CheckPungWait(Melds4({7, 35}), drawnJoker, j, -1, J, 0, d, 0), CLAIM_WIN);
  EXPECT_EQ(Melds(d).back(), (Row{MELD_PUNG, 7, -35, -35, 0}));
}

TEST(WaitShapes, DiscardedJokerAsItsNaturalFace) {
  // Face 5 is the joker; with joker-as-tile a discarded 5 fills 4-_-6 naturally.
  HandDecomposition d;
  const DWORD flags = RULE_JOKERS | RULE_JOKER_AS_TILE;
  ASSERT_EQ(CheckMiddleWait(Rest({4, 6}), Tile(5, 3), Tile(5), -1, flags, 0, d, WIN_ON_DISCARD), CLAIM_WIN);
  EXPECT_EQ(Melds(d).back(), (Row{MELD_CHOW, 4, 5, 6, 0}));
  EXPECT_EQ(CheckMiddleWait(Rest({4, 6}), Tile(5, 3), Tile(5), -1, RULE_JOKERS, 0, d, WIN_ON_DISCARD), 0);
}

TEST(WaitShapes, AllShapesStopsAtTheFirstThatPasses) {
  HandDecomposition d;
  const TileId j = Tile(35);
  ASSERT_EQ(CheckAllWinShapes(Melds4({35}), Tile(7), j, -1, RULE_JOKERS, 0, d, WIN_SELF_DRAWN, 0), CLAIM_WIN);
  EXPECT_EQ(d.n[HD_WAITS], WAIT_JOKER_PAIR);
  ASSERT_EQ(CheckAllWinShapes(Rest({4, 6}), Tile(5), -1, -1, 0, 0, d, 0, 0), CLAIM_WIN);
  EXPECT_EQ(d.n[HD_WAITS], WAIT_MIDDLE);
  // A knitted hand has no wait shape; the pattern test reports it.
  const Counts knitted{1, 4, 7, 12, 15, 18, 23, 26, 29, 31, 32, 33, 34};
  ASSERT_EQ(CheckAllWinShapes(knitted, Tile(35), -1, -1, 0, PATTERN_ALL, d, 0, 0), CLAIM_WIN);
  EXPECT_EQ(d.n[HD_PATTERNS], static_cast<int>(PATTERN_KNITTED));
  EXPECT_EQ(d.n[HD_WAITS], 0);
  EXPECT_EQ(CheckAllWinShapes(knitted, Tile(35), -1, -1, 0, 0, d, 0, 0), 0);
  // Only all 2-5-8, and the exposed melds forbid it.
  const Counts t258{2, 2, 2, 5, 5, 5, 8, 8, 18, 18, 18, 22, 25};
  EXPECT_EQ(CheckAllWinShapes(t258, Tile(28), -1, -1, 0, PATTERN_ALL_258, d, 0, 0), CLAIM_WIN);
  EXPECT_EQ(CheckAllWinShapes(t258, Tile(28), -1, -1, 0, PATTERN_ALL_258, d, 0, 1), 0);
}

// Whatever passes, the detail accounts for the hand and the tile exactly: each
// natural tile once, each joker as a joker place of its own face, every entry
// a meld with its jokers as wildcards. (The single-wait search of a drawn
// joker writes its pair as two natural places and is left out.)
std::string MeldFault(const int* e, DWORD flags) {
  int natural[4], n = 0, jokers = 0;
  const int places = e[0] == MELD_KONG ? 4 : (e[0] == MELD_PAIR ? 2 : 3);
  for (int p = 1; p <= places; ++p) {
    if (e[p] < 0) ++jokers;
    else if (e[p] > 0) natural[n++] = e[p];
    else return "an empty place";
  }
  if (e[0] == MELD_CHOW) {
    if (!n) return "a chow of jokers only";
    for (int a = 0; a < n; ++a) {
      for (int b = a + 1; b < n; ++b) {
        const int lo = std::min(natural[a], natural[b]), hi = std::max(natural[a], natural[b]);
        const bool winds = lo >= 31 && hi <= 34, dragons = lo >= 35 && hi <= 37;
        if (lo == hi) return "a chow with a face twice";
        if (hi < 30 ? (hi - lo > 2 || lo / 10 != hi / 10) : !((winds || dragons) && (flags & RULE_HONOUR_CHOWS)))
          return "a chow out of reach";
      }
    }
    return "";
  }
  for (int k = 1; k < n; ++k) {
    if (natural[k] != natural[0]) return "faces differ";
  }
  return e[0] == MELD_KONG && jokers ? "a kong with a joker" : "";
}

TEST(WaitShapes, DetailAccountsForEveryTile) {
  std::mt19937 rng(88);
  int passed = 0;
  for (int i = 0; i < 20000; ++i) {
    randomhands::Hand h = randomhands::Make(rng, 14);
    const bool twoPools = rng() % 2;
    for (int k = static_cast<int>(rng() % 4); k > 0; --k) {
      const int face = randomhands::RandomFace(rng), joker = twoPools && rng() % 2 ? 36 : 35;
      if (h.counts[face] > 0 && face != joker && h.counts[joker] < 4) --h.counts[face], ++h.counts[joker];
    }
    const DWORD flags = RULE_JOKERS | (rng() % 3 ? 0 : RULE_HONOUR_CHOWS);
    const DWORD options = rng() % 2 ? WIN_SELF_DRAWN : WIN_ON_DISCARD;
    const TileId tile = Tile(h.tileCode, h.counts[h.tileCode]);
    const bool tileIsJoker = h.tileCode == 35 || (twoPools && h.tileCode == 36);
    for (int s = -1; s < kShapes; ++s) {
      if (s == SINGLE && tileIsJoker) continue;
      HandDecomposition d = handtest::Dirty();
      const int got = s < 0 ? CheckWin(h.counts, tile, Tile(35), twoPools ? Tile(36) : -1, flags, 0, d, options)
                            : kTests[s](h.counts, tile, Tile(35), twoPools ? Tile(36) : -1, flags, 0, d, options);
      if (!got) continue;
      ++passed;
      TileCountArray whole;
      std::memcpy(whole, h.counts, sizeof(whole));
      ++whole[h.tileCode];
      TileCountArray used = {};
      std::string fault;
      for (int k = 0; k < MeldCount(d) && fault.empty(); ++k) {
        const int* e = &d.n[HD_MELDS + k * kMeldEntryInts];
        fault = MeldFault(e, flags);
        for (int p = 1; p <= 4; ++p) {
          if (e[p] > 0) ++used[e[p]];
          if (e[p] < 0) ++used[-e[p]];
        }
      }
      if (fault.empty() && std::memcmp(used, whole, sizeof(used)) != 0) fault = "tiles differ from the hand";
      if (!fault.empty()) {
        ADD_FAILURE() << fault << " in " << (s < 0 ? "CheckWin" : kNames[s]) << ", tile " << h.tileCode
                      << (twoPools ? ", jokers 35 36" : ", joker 35");
        return;
      }
    }
  }
  EXPECT_GT(passed, 5000);
}

}  // namespace
