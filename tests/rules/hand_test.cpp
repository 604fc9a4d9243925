/*
 * Runs the win check on small hands and compares both the answer and the melds it writes into a
 * HandDecomposition. Counts hold the hand without the winning tile, which is passed on its own,
 * and faces named as jokers act as wildcards once RULE_JOKERS is set. In a meld row a negative
 * code marks a place filled by a joker of that face, and 0 marks an unused place. Later tests call
 * the pattern checks, the meld writers and the joker pools directly. The tile coding hooks are
 * shared state, so a test that installs its own puts the old ones back.
 */
#include "rules/hand.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "hand_fixture.h"

namespace {

using handtest::Counts;
using handtest::Melds;
using handtest::Row;
using handtest::Tile;

const TileId kJoker35 = Tile(35);  // jokers of the red-dragon face
const TileId kJoker36 = Tile(36);

// Takes the jokers last, unlike CheckWin, so that most calls can leave them out. Without a detail
// block the melds land in a local one full of junk, which must not affect the answer.
int Win(const TileCountArray& counts, TileId tile, DWORD flags = 0, DWORD mask = 0, DWORD options = WIN_SELF_DRAWN,
        TileId j1 = -1, TileId j2 = -1, HandDecomposition* detail = nullptr) {
  HandDecomposition d = handtest::Dirty();
  const int r = CheckWin(counts, tile, j1, j2, flags, mask, detail ? *detail : d, options);
  return r;
}

// ---- the meld search ---------------------------------------------------------------------------

TEST(CheckWin, WorkedHandListsMeldsDeepestFirst) {
  HandDecomposition d = handtest::Dirty();
  // With the third 9 the hand splits into 111, 234, 55, 678 and 999.
  ASSERT_EQ(CheckWin(Counts{1, 1, 1, 2, 3, 4, 5, 5, 6, 7, 8, 9, 9}, Tile(9, 2), -1, -1, 0, 0, d, WIN_SELF_DRAWN),
            CLAIM_WIN);
  // The search starts at the lowest face, but the rows come out in reverse: the meld found last
  // stands first, and the pung of 1s closes the list.
  const std::vector<Row> want = {{MELD_PUNG, 9, 9, 9, 0},
                                 {MELD_CHOW, 6, 7, 8, 0},
                                 {MELD_PAIR, 5, 5, 0, 0},
                                 {MELD_CHOW, 2, 3, 4, 0},
                                 {MELD_PUNG, 1, 1, 1, 0}};
  EXPECT_EQ(Melds(d), want);
  // The block was cleared first: nothing of the dirty fill is left.
  EXPECT_EQ(d.n[HD_PATTERNS], 0);
  EXPECT_EQ(d.n[HD_WAITS], 0);
  EXPECT_EQ(d.n[HD_COUNTERS], 0);
  // Five melds are used, so each word behind the fifth entry must be zero.
  for (int i = HD_MELDS + 5 * kMeldEntryInts; i < kHandDecompositionInts; ++i) EXPECT_EQ(d.n[i], 0) << i;
}

TEST(CheckWin, StandardHandsWithoutJokers) {
  struct Case {
    const char* what;
    Counts hand;
    int tile;
    DWORD flags;
    int want;
  };
  // Hands may be of different sizes, down to a single tile that the winning one pairs. The third
  // case fails because 8-9-11 is no run, even though the remaining tiles form melds and a pair. In
  // the no-pair case, 1111, 2222, 333 and 444 win without one.
  const Case cases[] = {
      {"nine gates on 5", Counts{1, 1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 9, 9}, 5, 0, CLAIM_WIN},
      {"one tile short", Counts{1, 1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 9, 9}, 31, 0, 0},
      {"runs do not cross suits", Counts{8, 9, 11, 21, 22, 23, 31, 31, 31, 32, 32, 32, 5}, 5, 0, 0},
      {"pair only", Counts{31}, 31, 0, CLAIM_WIN},
      // All pungs and kongs pass without a pair, as the server decides.
      {"kongs and pungs, no pair", Counts{1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 4, 4}, 4, 0, CLAIM_WIN},
      {"pungs only", Counts{1, 1, 1, 12, 12}, 12, 0, CLAIM_WIN},
      {"two pairs", Counts{1, 1, 12}, 12, 0, 0},
      {"wind chow needs the rule", Counts{31, 32, 33, 5}, 5, 0, 0},
      {"wind chow", Counts{31, 32, 33, 5}, 5, RULE_HONOUR_CHOWS, CLAIM_WIN},
      {"wind chow 31-33-34", Counts{31, 33, 34, 5}, 5, RULE_HONOUR_CHOWS, CLAIM_WIN},
      {"dragon chow", Counts{35, 36, 37, 5}, 5, RULE_HONOUR_CHOWS, CLAIM_WIN},
      {"wind and dragon do not chow", Counts{33, 34, 35, 5}, 5, RULE_HONOUR_CHOWS, 0},
      {"a flower never wins", Counts{1, 1, 1, 2, 3, 4, 5, 5, 6, 7, 8, 9, 9, 41}, 9, 0, 0},
      {"a flower as the tile", Counts{1, 1, 1, 2, 3, 4, 5, 5, 6, 7, 8, 9, 9}, 41, 0, 0},
  };
  // Copy 3 is named whatever the hand holds, since the check goes by face; a flower has one copy
  // and ignores the number.
  for (const Case& c : cases) EXPECT_EQ(Win(c.hand, Tile(c.tile, 3), c.flags), c.want) << c.what;
}

// Stands in for the flower test: face 9 becomes a flower next to the codes from 40 up.
int NineIsAFlower(int code, TileId, TileId, DWORD) { return code == 9 || code / 10 > 3; }

TEST(CheckWin, FlowersComeThroughTheHook) {
  const Counts hand{1, 1, 1, 2, 3, 4, 5, 5, 6, 7, 8, 9, 9};
  // Starting from the hooks in force changes one pointer and leaves the others as they were.
  TileCodingHooks hooks = CurrentTileCodingHooks();
  hooks.pfnIsFlowerCode = &NineIsAFlower;
  const TileCodingHooks old = InstallTileCodingHooks(hooks);
  EXPECT_EQ(CountFlowerTiles(hand, -1, -1, 0), 2);
  // This hand wins under the normal coding, so the refusal is due to its 9s now being flowers.
  EXPECT_EQ(Win(hand, Tile(9, 2)), 0);
  // Left installed, the hook would make tests that run later treat face 9 as a flower. The checks
  // before this line use EXPECT, which goes on after a failure, so the restore is reached.
  InstallTileCodingHooks(old);
  EXPECT_EQ(CountFlowerTiles(hand, -1, -1, 0), 0);
  EXPECT_EQ(Win(hand, Tile(9, 2)), CLAIM_WIN);
}

TEST(CheckWin, DiscardAndRobRulesRefuseFirst) {
  const Counts hand{1, 1, 1, 2, 3, 4, 5, 5, 6, 7, 8, 9, 9};
  const TileId nine = Tile(9, 2);
  // The hand itself wins, so each 0 here comes from the flags and options. This word refuses
  // discards but allows self-drawn tiles and robbed kongs, while RULE_NO_ROB_KONG_WIN below does
  // the reverse for robbing and discards.
  EXPECT_EQ(Win(hand, nine, 0x80003300, 0, WIN_ON_DISCARD), 0);  // the variant's rule word
  EXPECT_EQ(Win(hand, nine, 0x80003300, 0, WIN_SELF_DRAWN), CLAIM_WIN);
  EXPECT_EQ(Win(hand, nine, 0x80003300, 0, WIN_ROB_KONG), CLAIM_WIN);
  EXPECT_EQ(Win(hand, nine, RULE_NO_ROB_KONG_WIN, 0, WIN_ROB_KONG), 0);
  EXPECT_EQ(Win(hand, nine, RULE_NO_ROB_KONG_WIN, 0, WIN_ON_DISCARD), CLAIM_WIN);
  // The pattern tests and wait tests go through the same gate.
  HandDecomposition d;
  EXPECT_EQ(CheckSingleWait(hand, nine, -1, -1, RULE_NO_DISCARD_WIN, 0, d, WIN_ON_DISCARD), 0);
  // The drawn 31 completes seven pairs (1, 2, 3, 5, 7, 9 and 31), so only the ban on discard wins
  // can turn this hand down.
  EXPECT_EQ(CheckSevenPairsWin(Counts{1, 1, 2, 2, 3, 3, 5, 5, 7, 7, 9, 9, 31}, Tile(31, 1), -1, -1,
                               RULE_NO_DISCARD_WIN, PATTERN_ALL, d, WIN_ON_DISCARD),
            0);
}

// ---- jokers -------------------------------------------------------------------------------------

TEST(CheckWin, FaceHeldOnceTriesPungOfTwoJokersBeforePair) {
  HandDecomposition d;
  // Two splits would win: 1 with both jokers and a pair of 5s, or a pair of 1 and joker with a
  // pung of 5, 5 and joker. The rows pin down that the first is tried first.
  ASSERT_EQ(CheckWin(Counts{1, 35, 35, 5}, Tile(5, 1), kJoker35, -1, RULE_JOKERS, 0, d, WIN_SELF_DRAWN), CLAIM_WIN);
  const std::vector<Row> want = {{MELD_PAIR, 5, 5, 0, 0}, {MELD_PUNG, 1, -35, -35, 0}};
  EXPECT_EQ(Melds(d), want);
}

TEST(CheckWin, JokerMeldsAndPools) {
  struct Case {
    const char* what;
    Counts hand;
    int tile;
    std::vector<Row> melds;
  };
  // jokerTile1 names face 35, jokerTile2 face 36.
  const Case cases[] = {
      {"two neighbours and a joker: the joker completes upwards", Counts{3, 4, 35, 9}, 9,
       {{MELD_PAIR, 9, 9, 0, 0}, {MELD_CHOW, 3, 4, -35, 0}}},
      {"8-9 and a joker: the joker stands before them", Counts{8, 9, 35, 1}, 1,
       {{MELD_CHOW, -35, 8, 9, 0}, {MELD_PAIR, 1, 1, 0, 0}}},
      {"a gap in the middle", Counts{3, 5, 36, 9}, 9, {{MELD_PAIR, 9, 9, 0, 0}, {MELD_CHOW, 3, -36, 5, 0}}},
      {"pung of two and a joker", Counts{12, 12, 35, 3, 3}, 3, {{MELD_PUNG, 12, 12, -35, 0}, {MELD_PUNG, 3, 3, 3, 0}}},
      {"pair of one and a joker", Counts{12, 12, 12, 35}, 1, {{MELD_PUNG, 12, 12, 12, 0}, {MELD_PAIR, 1, -35, 0, 0}}},
      {"three jokers make a pung, two a pair", Counts{35, 35, 35, 36, 36, 12, 12}, 12,
       {{MELD_PAIR, -35, -35, 0, 0}, {MELD_PUNG, -35, -36, -36, 0}, {MELD_PUNG, 12, 12, 12, 0}}},
      {"the smaller pool gives first", Counts{35, 35, 36, 7}, 7, {{MELD_PAIR, -35, -35, 0, 0}, {MELD_PUNG, 7, 7, -36, 0}}},
  };
  // In the last case the pools hold two 35s and one 36. The pair of 7s becomes a pung with the 36,
  // because the smaller pool gives first, and the 35s remain as the pair. In the 8-9 case the
  // joker goes in front because no face follows 9 in a suit.
  for (const Case& c : cases) {
    HandDecomposition d;
    ASSERT_EQ(CheckWin(c.hand, Tile(c.tile, 3), kJoker35, kJoker36, RULE_JOKERS, 0, d, WIN_SELF_DRAWN), CLAIM_WIN)
        << c.what;
    // The comparison covers the order of the rows and the place of each joker, so an equally valid
    // split found another way would fail.
    EXPECT_EQ(Melds(d), c.melds) << c.what;
  }
}

TEST(CheckWin, HonourChowsWithAJoker) {
  struct Case {
    std::initializer_list<int> pair;
    Row chow;
  };
  // jokerTile1 names face 9 here, so honour faces stay natural.
  const Case cases[] = {
      {{31, 32}, {MELD_CHOW, 31, 32, -9, 0}}, {{31, 33}, {MELD_CHOW, 31, -9, 33, 0}},
      {{31, 34}, {MELD_CHOW, 31, -9, 34, 0}}, {{32, 33}, {MELD_CHOW, 32, 33, -9, 0}},
      {{32, 34}, {MELD_CHOW, 32, -9, 34, 0}}, {{33, 34}, {MELD_CHOW, -9, 33, 34, 0}},
      {{35, 36}, {MELD_CHOW, 35, 36, -9, 0}}, {{35, 37}, {MELD_CHOW, 35, -9, 37, 0}},
      {{36, 37}, {MELD_CHOW, -9, 36, 37, 0}},
  };
  for (const Case& c : cases) {
    // Two honours, one joker of face 9 and a lone 1. The drawn 1 makes the pair, so the joker has
    // to complete the chow.
    Counts hand(c.pair, {9, 1});
    HandDecomposition d;
    ASSERT_EQ(CheckWin(hand, Tile(1, 1), Tile(9), -1, RULE_JOKERS | RULE_HONOUR_CHOWS, 0, d, WIN_SELF_DRAWN),
              CLAIM_WIN)
        << handtest::Show(c.chow);
    // Stops here if the rows are missing, since the next line reads the first one.
    ASSERT_EQ(Melds(d).size(), 2u);
    EXPECT_EQ(Melds(d)[0], c.chow);
    // Without the honour chow rule, two different honours and one joker form no meld, so the hand
    // fails.
    EXPECT_EQ(Win(hand, Tile(1, 1), RULE_JOKERS, 0, WIN_SELF_DRAWN, Tile(9)), 0) << handtest::Show(c.chow);
  }
}

TEST(CheckWin, SubstituteTilePlaysAsTheFirstJokerFace) {
  // Face 5 is the joker; the white dragon (37) stands for a natural 5.
  const Counts hand{3, 4, 37, 11, 12, 13, 21, 22, 23, 31, 31, 31, 9};
  const DWORD jokers = RULE_JOKERS;
  HandDecomposition d;
  ASSERT_EQ(CheckWin(hand, Tile(9, 1), Tile(5), -1, jokers | RULE_SUBSTITUTE_TILE, 0, d, WIN_SELF_DRAWN), CLAIM_WIN);
  // The substitute appears in the row as plain 5: neither 37 nor the negative code of a joker.
  EXPECT_EQ(Melds(d).back(), (Row{MELD_CHOW, 3, 4, 5, 0}));
  // Without the substitute rule 37 stays a single dragon, and the hand contains no 5 that could
  // act as a joker.
  EXPECT_EQ(Win(hand, Tile(9, 1), jokers, 0, WIN_SELF_DRAWN, Tile(5)), 0);
  // A won substitute tile counts as the face too.
  EXPECT_EQ(Win(Counts{3, 4, 11, 12, 13, 21, 22, 23, 31, 31, 31, 9, 9}, Tile(37), jokers | RULE_SUBSTITUTE_TILE, 0,
                WIN_ON_DISCARD, Tile(5)),
            CLAIM_WIN);
}

TEST(CheckWin, DiscardedJokerWinsOnlyAsItsNaturalFace) {
  // Face 5 is the joker. The first hand waits on a natural 5, the second only on a wildcard.
  const Counts onFive{3, 4, 11, 12, 13, 21, 22, 23, 31, 31, 31, 9, 9};
  const Counts onAnything{1, 1, 1, 11, 12, 13, 21, 22, 23, 31, 31, 31, 9};
  const TileId joker = Tile(5, 2);
  struct Case {
    const Counts& hand;
    DWORD flags, options;
    int want;
  };
  const DWORD asTile = RULE_JOKERS | RULE_JOKER_AS_TILE;
  // A joker taken from a discard may complete 3-4-5 as a natural 5, and only under joker-as-tile.
  // It cannot pair the lone 9, which needs a wildcard. Drawn by the player it is a wildcard again,
  // so the second hand wins under either rule.
  const Case cases[] = {
      {onFive, RULE_JOKERS, WIN_ON_DISCARD, 0},     {onFive, asTile, WIN_ON_DISCARD, CLAIM_WIN},
      {onFive, RULE_JOKERS, WIN_ROB_KONG, 0},       {onAnything, asTile, WIN_ON_DISCARD, 0},
      {onAnything, asTile, WIN_SELF_DRAWN, CLAIM_WIN}, {onAnything, RULE_JOKERS, WIN_SELF_DRAWN, CLAIM_WIN},
      {onAnything, 0, WIN_SELF_DRAWN, 0},  // without jokers in play a 5 is a 5
  };
  for (const Case& c : cases) {
    // The hex format stays on for the rest of the message, so the options print in hex as well.
    EXPECT_EQ(Win(c.hand, joker, c.flags, 0, c.options, Tile(5)), c.want) << std::hex << c.flags << " " << c.options;
  }
}

TEST(CheckWin, JokersReadAsTilesFirst) {
  // Face 5 is the joker; with joker-as-tile the hand's 5 is first read as a natural 5.
  const Counts hand{3, 4, 5, 11, 12, 13, 21, 22, 23, 31, 31, 31, 9};
  HandDecomposition d;
  ASSERT_EQ(CheckWin(hand, Tile(9, 1), Tile(5), -1, RULE_JOKERS | RULE_JOKER_AS_TILE, 0, d, WIN_SELF_DRAWN),
            CLAIM_WIN);
  // The sign tells the two readings apart: 5 is a natural tile here, while the same hand without
  // joker-as-tile gives -5 below.
  EXPECT_EQ(Melds(d).back(), (Row{MELD_CHOW, 3, 4, 5, 0}));
  ASSERT_EQ(CheckWin(hand, Tile(9, 1), Tile(5), -1, RULE_JOKERS, 0, d, WIN_SELF_DRAWN), CLAIM_WIN);
  EXPECT_EQ(Melds(d).back(), (Row{MELD_CHOW, 3, 4, -5, 0}));
}

// ---- whole-hand patterns -----------------------------------------------------------------------------

TEST(Patterns, SevenPairs) {
  struct Case {
    const char* what;
    Counts hand;
    int tile;
    DWORD mask;
    int want;
    std::vector<Row> melds;
  };
  // Unlike the melds of the search, these rows run in rising face order. Six pairs are enough but
  // five are not, and four alike fill one kong row that counts as two pairs.
  const Case cases[] = {
      {"fourteen tiles", Counts{1, 1, 5, 5, 9, 9, 12, 12, 15, 15, 31, 31, 37}, 37, PATTERN_SEVEN_PAIRS, CLAIM_WIN,
       {{4, 1, 1, 0, 0}, {4, 5, 5, 0, 0}, {4, 9, 9, 0, 0}, {4, 12, 12, 0, 0}, {4, 15, 15, 0, 0}, {4, 31, 31, 0, 0},
        {4, 37, 37, 0, 0}}},
      {"twelve tiles", Counts{1, 1, 5, 5, 9, 9, 12, 12, 15, 15, 31}, 31, PATTERN_SEVEN_PAIRS, CLAIM_WIN,
       {{4, 1, 1, 0, 0}, {4, 5, 5, 0, 0}, {4, 9, 9, 0, 0}, {4, 12, 12, 0, 0}, {4, 15, 15, 0, 0}, {4, 31, 31, 0, 0}}},
      {"four alike are two pairs", Counts{1, 1, 1, 1, 9, 9, 12, 12, 15, 15, 31, 31, 37}, 37, PATTERN_SEVEN_PAIRS,
       CLAIM_WIN, {{8, 1, 1, 1, 1}, {4, 9, 9, 0, 0}, {4, 12, 12, 0, 0}, {4, 15, 15, 0, 0}, {4, 31, 31, 0, 0},
                   {4, 37, 37, 0, 0}}},
      {"not in the mask", Counts{1, 1, 5, 5, 9, 9, 12, 12, 15, 15, 31, 31, 37}, 37, PATTERN_KNITTED, 0, {}},
      {"ten tiles", Counts{1, 1, 5, 5, 9, 9, 12, 12, 15}, 15, PATTERN_SEVEN_PAIRS, 0, {}},
      {"an odd face", Counts{1, 1, 5, 5, 9, 9, 12, 12, 15, 15, 31, 31, 37}, 36, PATTERN_SEVEN_PAIRS, 0, {}},
  };
  for (const Case& c : cases) {
    // Each case starts from junk, so a match also shows that no old rows are left behind.
    HandDecomposition d = handtest::Dirty();
    EXPECT_EQ(CheckWin(c.hand, Tile(c.tile, 3), -1, -1, 0, c.mask, d, WIN_SELF_DRAWN), c.want) << c.what;
    if (c.want) {
      EXPECT_EQ(Melds(d), c.melds) << c.what;
    }
  }
  // With jokers: a face held once or three times takes one each.
  HandDecomposition d;
  // Two jokers are available, one in the hand and one drawn. The first pairs the single 1, the
  // second turns three 5s into four.
  ASSERT_EQ(CheckSevenPairsWin(Counts{1, 5, 5, 5, 9, 9, 12, 12, 15, 15, 31, 31, 35}, Tile(35, 1), kJoker35, -1,
                               RULE_JOKERS, PATTERN_SEVEN_PAIRS, d, WIN_SELF_DRAWN),
            CLAIM_WIN);
  EXPECT_EQ(d.n[HD_PATTERNS], static_cast<int>(PATTERN_SEVEN_PAIRS));
  EXPECT_EQ(Melds(d)[0], (Row{MELD_PAIR, 1, -35, 0, 0}));
  EXPECT_EQ(Melds(d)[1], (Row{MELD_KONG, 5, 5, 5, -35}));
  EXPECT_EQ(CheckSevenPairsWin(Counts{1, 5, 5, 5, 9, 9, 12, 12, 15, 15, 31, 31, 35}, Tile(36, 1), kJoker35, -1,
                               RULE_JOKERS, PATTERN_SEVEN_PAIRS, d, WIN_SELF_DRAWN),
            0);  // two odd faces, one joker
}

TEST(Patterns, WholeHandPatterns) {
  struct Case {
    const char* what;
    Counts hand;
    int tile;
    TileId j1;
    DWORD flags, mask;
    int want, type;
  };
  const DWORD all = PATTERN_ALL;
  // These patterns look at faces rather than melds. Knitted needs fourteen different tiles with no
  // two of a suit closer than three ranks, so 1-4-7 passes but 1-3-7 does not. The all-honours
  // hand would also split into melds, and its row shows that the pattern is reported instead.
  const Case cases[] = {
      {"knitted", Counts{1, 4, 7, 12, 15, 18, 23, 26, 29, 31, 32, 33, 34}, 35, -1, 0, all, CLAIM_WIN, MELD_KNITTED},
      {"knitted with a joker", Counts{1, 4, 7, 12, 15, 18, 23, 26, 35, 31, 32, 33, 34}, 37, kJoker35, RULE_JOKERS,
       all, CLAIM_WIN, MELD_KNITTED},
      {"knitted: neighbours", Counts{1, 2, 7, 12, 15, 18, 23, 26, 29, 31, 32, 33, 34}, 35, -1, 0, all, 0, 0},
      {"knitted: two apart", Counts{1, 3, 7, 12, 15, 18, 23, 26, 29, 31, 32, 33, 34}, 35, -1, 0, all, 0, 0},
      {"knitted: thirteen tiles", Counts{1, 4, 7, 12, 15, 18, 23, 26, 29, 31, 32, 33}, 35, -1, 0, all, 0, 0},
      {"knitted: mask", Counts{1, 4, 7, 12, 15, 18, 23, 26, 29, 31, 32, 33, 34}, 35, -1, 0, all & ~PATTERN_KNITTED,
       0, 0},
      {"seven honours: the rest is not looked at", Counts{31, 32, 33, 34, 35, 36, 1, 1, 2, 5, 9, 12, 28}, 37, -1, 0,
       all, CLAIM_WIN, MELD_SEVEN_HONOURS},
      {"seven honours: a joker for a missing honour", Counts{31, 32, 33, 34, 35, 36, 1, 1, 2, 5, 9, 12, 28}, 19,
       Tile(19), RULE_JOKERS, all, CLAIM_WIN, MELD_SEVEN_HONOURS},
      {"seven honours: no joker for it without deposit check", Counts{31, 32, 33, 34, 35, 36, 1, 1, 2, 5, 9, 12, 28},
       19, Tile(19), RULE_JOKERS | RULE_NO_DEPOSIT_CHECK, all, 0, 0},
      {"all honours before the standard split", Counts{31, 31, 31, 32, 32, 32, 33, 33, 34, 34, 35, 35, 35}, 33, -1, 0,
       all, CLAIM_WIN, MELD_ALL_HONOURS},
      {"all honours: one suit tile", Counts{31, 31, 31, 32, 32, 32, 33, 33, 34, 34, 35, 35, 1}, 33, -1, 0, all, 0, 0},
      {"all 2-5-8", Counts{2, 2, 2, 5, 5, 5, 8, 18, 18, 22, 25, 25, 28}, 12, -1, 0, all, CLAIM_WIN, MELD_ALL_258},
      {"all 2-5-8: a 3", Counts{2, 2, 2, 5, 5, 5, 8, 18, 18, 22, 25, 25, 3}, 12, -1, 0, all, 0, 0},
      // The lone white dragon on the joker face (5) is read back as a white dragon.
      {"substitute read back", Counts{31, 31, 31, 32, 32, 32, 33, 33, 33, 34, 34, 36, 36}, 37, Tile(5),
       RULE_JOKERS | RULE_SUBSTITUTE_TILE, PATTERN_ALL_HONOURS, CLAIM_WIN, MELD_ALL_HONOURS},
  };
  for (const Case& c : cases) {
    HandDecomposition d = handtest::Dirty();
    EXPECT_EQ(CheckWin(c.hand, Tile(c.tile, 3), c.j1, -1, c.flags, c.mask, d, WIN_SELF_DRAWN), c.want) << c.what;
    // Only a win has rows worth comparing.
    if (!c.want) continue;
    ASSERT_FALSE(Melds(d).empty()) << c.what;
    // A pattern is recorded as one row with its type and no codes, found last in the list.
    EXPECT_EQ(Melds(d).back(), (Row{c.type, 0, 0, 0, 0})) << c.what;
  }
}

TEST(Patterns, SingleTestsSetTheirBitAndAskTheExposedMask) {
  const Counts honours{31, 31, 31, 32, 32, 32, 33, 33, 33, 35, 35, 35, 37};
  const Counts twoFiveEight{2, 2, 2, 5, 5, 5, 8, 8, 8, 12, 12, 12, 15};
  HandDecomposition d;
  struct Case {
    DWORD exposed;
    int honours, t258;
  };
  // Exposed value 1 leaves only the all-honours pattern possible, 2 only the 2-5-8 pattern and 4
  // neither, while 3 admits both.
  const Case cases[] = {{0, CLAIM_WIN, CLAIM_WIN}, {1, CLAIM_WIN, 0}, {2, 0, CLAIM_WIN}, {4, 0, 0}, {3, 8, 8}};
  for (const Case& c : cases) {
    EXPECT_EQ(CheckAllHonoursWin(honours, Tile(37, 1), -1, -1, 0, PATTERN_ALL, d, 0, c.exposed), c.honours)
        << c.exposed;
    if (c.honours) {
      // The block is shared with the 2-5-8 check, so an exact match also shows that the bit of an
      // earlier call does not linger.
      EXPECT_EQ(d.n[HD_PATTERNS], static_cast<int>(PATTERN_ALL_HONOURS));
    }
    EXPECT_EQ(CheckAll258Win(twoFiveEight, Tile(15, 1), -1, -1, 0, PATTERN_ALL, d, 0, c.exposed), c.t258)
        << c.exposed;
    if (c.t258) {
      EXPECT_EQ(Melds(d), (std::vector<Row>{{MELD_ALL_258, 0, 0, 0, 0}}));
    }
  }
  // A hand that is also a standard hand: the single test reports only its pattern.
  EXPECT_EQ(CheckKnittedWin(honours, Tile(37, 1), -1, -1, 0, PATTERN_ALL, d, 0), 0);
  // The hand has no 34 and no 36, so the seven honours are incomplete.
  EXPECT_EQ(CheckSevenHonoursWin(honours, Tile(37, 1), -1, -1, 0, PATTERN_ALL, d, 0), 0);
  // The hand passed this very check above; here the mask lacks the pattern's bit.
  EXPECT_EQ(CheckAllHonoursWin(honours, Tile(37, 1), -1, -1, 0, PATTERN_SEVEN_PAIRS, d, 0, 0), 0);
}

// The honour hook receives the first id of each joker face: the same ids
// whether found by the scan or worked out directly.
int g_honourTile1 = 0, g_honourTile2 = 0;
// A hook is a bare function pointer and cannot capture anything, so the ids go into globals, where
// the latest call wins. The answer is the default one, so the outcome of a win check does not
// change.
int RecordingHonour(int code, TileId j1, TileId j2, DWORD flags) {
  g_honourTile1 = j1;
  g_honourTile2 = j2;
  return IsHonourCode(code, j1, j2, flags);
}
int ShiftedRank(TileId tile, DWORD flags) { return TileRank(tile, flags); }  // the default, behind another pointer

TEST(Patterns, HonourHookSeesTheFirstIdsOfTheJokerFaces) {
  const Counts allHonours{31, 31, 31, 32, 32, 32, 33, 33, 34, 34, 35, 35, 35};
  for (bool scanned : {false, true}) {
    TileCodingHooks hooks = CurrentTileCodingHooks();
    hooks.pfnIsHonourCode = &RecordingHonour;
    // Ranks stay the same, but the pointer no longer equals the default, and the ids seen must not
    // depend on that.
    if (scanned) hooks.pfnTileRank = &ShiftedRank;
    const TileCodingHooks old = InstallTileCodingHooks(hooks);
    // The last two numbers of a row are the ids expected. Tile(9, 2) is id 26 but must arrive as
    // 8, the first copy, and Tile(36, 3) is 134 but must arrive as 113. A missing joker stays -1.
    for (auto [j1, j2, id1, id2] : {std::array<int, 4>{Tile(9, 2), Tile(36, 3), 8, 113},
                                    std::array<int, 4>{Tile(21, 1), -1, 72, -1},
                                    std::array<int, 4>{-1, -1, -1, -1}}) {
      // No tile has the id -99, so a hook that was never called shows up as a mismatch.
      g_honourTile1 = g_honourTile2 = -99;
      EXPECT_EQ(Win(allHonours, Tile(33, 3), RULE_JOKERS, PATTERN_ALL_HONOURS, 0, j1, j2), CLAIM_WIN);
      EXPECT_EQ(g_honourTile1, id1) << scanned;
      EXPECT_EQ(g_honourTile2, id2) << scanned;
    }
    // Every face as the second joker, the last copy named.
    for (int code = 1; code <= 56; ++code) {
      // Some codes in the range have no face and give a negative id; these are skipped. Faces
      // above 40 have one copy, so their last is copy 0.
      const TileId last = TileIdFromCode(code, 0) < 0 ? -1 : Tile(code, code > 40 ? 0 : 3);
      if (last < 0) continue;
      g_honourTile2 = -99;
      // The answer is ignored, because whether the hand wins depends on the joker chosen. What
      // counts is the id that reaches the hook.
      Win(Counts{1, 4, 7, 12, 15, 18, 23, 26, 29, 31, 32, 33, 34}, Tile(37), RULE_JOKERS, PATTERN_KNITTED, 0, Tile(35),
          last);
      EXPECT_EQ(g_honourTile2, TileIdFromCode(code, 0)) << code << " " << scanned;
    }
    // Restoring inside the loop lets the second pass begin with the default hooks.
    InstallTileCodingHooks(old);
  }
}

// ---- refused input --------------------------------------------------------------------------------------

TEST(CheckWin, BadHandsAreRefused) {
  const Counts good{1, 1, 1, 2, 3, 4, 5, 5, 6, 7, 8, 9, 9};
  // The untouched hand must win, otherwise the refusals below would prove nothing about the
  // damaged value.
  ASSERT_EQ(Win(good, Tile(9, 2)), CLAIM_WIN);
  struct Case {
    const char* what;
    int slot, value;
    TileId tile;
  };
  // Each row overwrites one slot. Slot 9 set to 4 is a legal count, but with the winning 9 it
  // makes five of a face.
  const Case cases[] = {
      {"a count at index 0", 0, 1, Tile(9, 2)},
      {"a negative count", 20, -1, Tile(9, 2)},
      {"five of a face", 1, 5, Tile(9, 2)},
      {"a huge count", 31, 1 << 30, Tile(9, 2)},
      {"the tile is a fifth copy", 9, 4, Tile(9, 2)},
      {"a tile without a slot", 9, 3, 152},
      {"a tile far out", 9, 3, 1 << 20},
  };
  for (const Case& c : cases) {
    // A fresh copy keeps the damage of one case out of the next.
    Counts bad = good;
    bad.c[c.slot] = c.value;
    HandDecomposition d;
    EXPECT_EQ(CheckWin(bad, c.tile, -1, -1, 0, PATTERN_ALL, d, 0), 0) << c.what;
    EXPECT_EQ(CheckAllWinShapes(bad, c.tile, -1, -1, RULE_JOKERS, PATTERN_ALL, d, 0, 0), 0) << c.what;
  }
  Counts wild = good;
  // Four counts of 2147483647 do not fit a 32-bit sum, so they must be refused without relying on
  // a total that may have wrapped.
  for (int code : {1, 2, 3, 31}) wild.c[code] = 0x7fffffff;
  EXPECT_EQ(Win(wild, Tile(9, 2)), 0);
  // Too many tiles for the meld entries: eight pungs and a pair.
  Counts big{};
  // 24 tiles in pungs and a pair with the winning 9 make nine melds, one more than the entries can
  // hold.
  for (int code : {1, 2, 3, 4, 5, 6, 7, 8}) big.c[code] = 3;
  big.c[9] = 1;
  EXPECT_EQ(Win(big, Tile(9, 3)), 0);
  big.c[8] = 0;  // seven pungs and a pair fit
  EXPECT_EQ(Win(big, Tile(9, 3)), CLAIM_WIN);
  // Pools out of range, and the direct entries check as well.
  HandDecomposition d;
  EXPECT_EQ(TryWinPatterns(good, -1, 0, -1, -1, 0, 0, 0, d, 0), 0);
  EXPECT_EQ(TryWinPatterns(Counts{}, 9, 0, kJoker35, -1, 0, RULE_JOKERS, 0, d, 0), 0);
  // With no tiles at all, three jokers from the two pools still win as a meld of their own.
  EXPECT_EQ(AnalyzeHand(Counts{}, 1, 2, 35, 36, 0, RULE_JOKERS, 0, d, 0), CLAIM_WIN);
  // The pools add up to 2, which could pass for a pair of jokers, but a negative pool is refused
  // before the sum matters.
  EXPECT_EQ(AnalyzeHand(Counts{}, -3, 5, 35, 36, 0, RULE_JOKERS, 0, d, 0), 0);
}

// ---- meld entries and pools ----------------------------------------------------------------------------

TEST(Melds, AddMeldPlaces) {
  struct Case {
    int type, code, used1, used2, gap, form;
    Row want;
  };
  // For a chow with one joker, gap selects its place: 0 in front, 1 in the middle, 2 at the end,
  // with code as the first natural tile. Form selects the wind group, 1 for 31-33-34 and 2 for
  // 31-32-34. Combinations without a layout, such as a pung with three jokers, keep the type but
  // leave places at 0.
  const Case cases[] = {
      {MELD_KONG, 4, 0, 0, 0, 0, {8, 4, 4, 4, 4}},      {MELD_KONG, 4, 0, 1, 0, 0, {8, 4, 4, 4, -36}},
      {MELD_KONG, 4, 1, 1, 0, 0, {8, 4, 4, 4, 0}},      {MELD_PUNG, 4, 0, 0, 0, 0, {2, 4, 4, 4, 0}},
      {MELD_PUNG, 4, 1, 0, 0, 0, {2, 4, 4, -35, 0}},    {MELD_PUNG, 4, 1, 1, 0, 0, {2, 4, -35, -36, 0}},
      {MELD_PUNG, 4, 0, 2, 0, 0, {2, 4, -36, -36, 0}},  {MELD_PUNG, 4, 2, 1, 0, 0, {2, 4, 0, 0, 0}},
      {MELD_PAIR, 4, 0, 0, 0, 0, {4, 4, 4, 0, 0}},      {MELD_PAIR, 4, 0, 1, 0, 0, {4, 4, -36, 0, 0}},
      {MELD_PAIR, 4, 2, 0, 0, 0, {4, -35, -35, 0, 0}},  {MELD_CHOW, 4, 0, 0, 0, 0, {1, 4, 5, 6, 0}},
      {MELD_CHOW, 31, 0, 0, 0, 1, {1, 31, 33, 34, 0}},  {MELD_CHOW, 31, 0, 0, 0, 2, {1, 31, 32, 34, 0}},
      {MELD_CHOW, 4, 1, 0, 0, 0, {1, -35, 4, 5, 0}},    {MELD_CHOW, 4, 1, 0, 1, 0, {1, 4, -35, 6, 0}},
      {MELD_CHOW, 31, 0, 1, 1, 2, {1, 31, -36, 34, 0}}, {MELD_CHOW, 4, 0, 1, 2, 0, {1, 4, 5, -36, 0}},
      {MELD_CHOW, 4, 1, 1, 0, 0, {1, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    HandDecomposition d = {};
    // The result is the number of entries after the call, so an empty block gives 1.
    EXPECT_EQ(AddMeld(d, c.type, c.code, c.used1, c.used2, 35, 36, c.gap, c.form), 1);
    EXPECT_EQ(Melds(d), std::vector<Row>{c.want}) << handtest::Show(c.want);
  }
  HandDecomposition d = {};
  // The pools give 2 and 1 jokers, and the smaller one fills the first place: -36, -35, -35. On
  // the tie in the next call the first pool leads.
  EXPECT_EQ(AddJokerMeld(d, MELD_PUNG, 2, 1, 35, 36), 1);
  EXPECT_EQ(AddJokerMeld(d, MELD_PAIR, 1, 1, 35, 36), 2);
  EXPECT_EQ(Melds(d)[0], (Row{2, -36, -35, -35, 0}));
  EXPECT_EQ(Melds(d)[1], (Row{4, -35, -36, 0, 0}));
}

TEST(Melds, EntriesStopAtTheBlockEnd) {
  HandDecomposition d = {};
  for (int k = 0; k < kMaxMeldEntries; ++k) AddMeld(d, MELD_PUNG, k + 1, 0, 0, 0, 0, 0, 0);
  const HandDecomposition before = d;
  // With the block full, the entry is dropped and the count stays at its maximum.
  EXPECT_EQ(AddMeld(d, MELD_PUNG, 9, 0, 0, 0, 0, 0, 0), kMaxMeldEntries);
  // This writer answers 1 even though nothing is stored, so its result does not tell whether an
  // entry was added.
  EXPECT_EQ(AddMeldCodes(d, MELD_KNITTED, 0, 0, 0, 0), 1);
  EXPECT_EQ(std::memcmp(&d, &before, sizeof(d)), 0);
  // A count word from elsewhere is read within the block.
  d.n[HD_MELD_COUNT] = 1000;
  EXPECT_EQ(CountKongMelds(d), 0);
  d.n[HD_MELD_COUNT] = -5;
  // A negative count reads as no entries.
  EXPECT_EQ(Melds(d).size(), 0u);
}

TEST(Melds, JokerPlacesAndNaturalMelds) {
  // Joker face 3 (jokerTile1) and face 35 (jokerTile2).
  const TileId j1 = Tile(3), j2 = Tile(35);
  struct Case {
    Row entry;
    int natural;
  };
  // Each joker is read as its own face: 1, 2, -3 is the run 1-2-3, while 1, 2, -35 is nothing. A
  // place left at 0 spoils the meld, and a wind chow needs its rule bit.
  const Case cases[] = {
      {{MELD_CHOW, 1, 2, -3, 0}, 1},    {{MELD_CHOW, 1, 2, -35, 0}, 0},  {{MELD_PAIR, 5, -5, 0, 0}, 1},
      {{MELD_PUNG, 5, 5, -35, 0}, 0},   {{MELD_PUNG, -35, -35, -35, 0}, 1}, {{MELD_KONG, 7, 7, 7, -7}, 1},
      {{MELD_KONG, 7, 7, 7, 0}, 0},     {{MELD_PAIR, 0, -35, 0, 0}, 0},  {{MELD_CHOW, -31, 32, 34, 0}, 0},
      {{MELD_KNITTED, 0, 0, 0, 0}, 0},
  };
  for (const Case& c : cases) {
    // A full entry is longer than the five numbers of a Row, so the rest is filled with zeros.
    const int entry[kMeldEntryInts] = {c.entry[0], c.entry[1], c.entry[2], c.entry[3], c.entry[4], 0, 0};
    EXPECT_EQ(IsMeldNatural(entry, j1, j2, RULE_JOKERS), c.natural) << handtest::Show(c.entry);
  }
  const int windChow[kMeldEntryInts] = {MELD_CHOW, -31, 32, 34, 0, 0, 0};
  EXPECT_EQ(IsMeldNatural(windChow, j1, j2, RULE_JOKERS | RULE_HONOUR_CHOWS), 1);

  HandDecomposition d = {};
  AddMeldCodes(d, MELD_CHOW, 1, 2, -3, 0);
  AddMeldCodes(d, MELD_KONG, 7, 7, 7, 7);
  AddMeldCodes(d, MELD_PAIR, -35, -35, 0, 0);
  // One joker in the chow and two in the pair make three places, while the kong has none.
  EXPECT_EQ(CountJokerPlaces(d), 3);
  EXPECT_EQ(CountKongMelds(d), 1);
  // The chow reads as 1-2-3 and the pair as two 35s, so both melds with jokers count.
  EXPECT_EQ(CountJokerMelds(d, j1, j2, RULE_JOKERS), 2);
  AddMeldCodes(d, MELD_PUNG, 9, 9, -3, 0);  // a joker that no longer reads as a pung
  // One joker used as a wildcard brings the whole count to 0, not just its own meld.
  EXPECT_EQ(CountJokerMelds(d, j1, j2, RULE_JOKERS), 0);
}

TEST(Melds, MergeOrsFlagsAndAddsCounters) {
  HandDecomposition a = {}, b = {};
  // The bits overlap, so a sum would give 0x121 where the merge must give 0x111.
  a.n[0] = 0x11;
  b.n[0] = 0x110;
  a.n[3] = 1;
  b.n[3] = 4;
  a.n[4] = 2;
  b.n[4] = 5;
  a.n[67] = 0x7fffffff;
  b.n[67] = 1;  // wraps like a 32-bit word
  b.n[HD_MELD_COUNT] = 3;
  b.n[HD_MELDS] = MELD_PUNG;
  MergeHandDecomposition(a, b);
  EXPECT_EQ(a.n[0], 0x111);
  EXPECT_EQ(a.n[3], 5);
  EXPECT_EQ(a.n[4], 7);
  EXPECT_EQ(a.n[67], static_cast<int>(0x80000000u));
  // Melds are not merged: the first block keeps its empty list although the second one brings a
  // count and an entry.
  EXPECT_EQ(a.n[HD_MELD_COUNT], 0);
  EXPECT_EQ(a.n[HD_MELDS], 0);
}

TEST(Pools, TakeFromTheSmallerNonEmptyPool) {
  struct Case {
    int pool1, pool2, n;
    int taken, after1, after2;
  };
  // Taking 2 from pools of 2 and 1 empties the smaller first and then takes one from the larger,
  // leaving 1 and 0. On a tie the first pool gives, an empty pool is passed over, and asking for 5
  // when there are 2 yields 2.
  const Case cases[] = {
      {2, 1, 1, 1, 2, 0}, {2, 1, 2, 2, 1, 0}, {1, 1, 1, 1, 0, 1}, {0, 3, 2, 2, 0, 1},
      {3, 0, 1, 1, 2, 0}, {1, 1, 5, 2, 0, 0}, {0, 0, 1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    int p1 = c.pool1, p2 = c.pool2, b1 = -9, b2 = -9;
    EXPECT_EQ(TakeJokers(&b1, &b2, &p1, &p2, c.n), c.taken);
    // The backups must hold the sizes from before the taking, because the restore below relies on
    // them. They start at -9 to show that they were written.
    EXPECT_EQ(b1, c.pool1);
    EXPECT_EQ(b2, c.pool2);
    EXPECT_EQ(p1, c.after1) << c.pool1 << "," << c.pool2 << " take " << c.n;
    EXPECT_EQ(p2, c.after2) << c.pool1 << "," << c.pool2 << " take " << c.n;
    EXPECT_EQ(RestoreJokerPools(b1, b2, &p1, &p2), 1);
    EXPECT_EQ(p1, c.pool1);
  }
  int p1 = 2, p2 = 1;
  // From pools of 2 and 1 the single 36 goes first, then both 35s, and once both pools are empty
  // the code is 0.
  EXPECT_EQ(TakeJokerCode(&p1, &p2, 35, 36), 36);
  EXPECT_EQ(TakeJokerCode(&p1, &p2, 35, 36), 35);
  EXPECT_EQ(TakeJokerCode(&p1, &p2, 35, 36), 35);
  EXPECT_EQ(TakeJokerCode(&p1, &p2, 35, 36), 0);
  EXPECT_EQ(JokerPoolTotal(2, 3), 5);
  // A negative pool makes the total 0 instead of being added in as 2.
  EXPECT_EQ(JokerPoolTotal(-1, 3), 0);
  // Two copies of 41 and one 56 count as flowers; the 1 and the wind 31 do not.
  EXPECT_EQ(CountFlowerTiles(Counts{1, 41, 41, 56, 31}, -1, -1, 0), 3);
}

}  // namespace
