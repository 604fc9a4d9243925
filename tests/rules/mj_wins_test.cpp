/*
 * Checks how a table recognises a winning hand and which pattern bits it then reports. A typical
 * test deals known tiles to a seat, calls a win test that fills a HandDecomposition, and passes
 * that same record to ScorePatterns for more bits. The record is the shared state: HD_PATTERNS
 * collects win options and patterns, HD_WAITS the kinds of wait, so leftovers must be cleared or
 * masked before comparing. The mask given to the table decides which patterns are scored, so a
 * hand that qualifies reports nothing for a disabled one.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "mj_fixture.h"

namespace {

using namespace mjtest;

TEST_F(MJTable, LevelTwoEnumerationScoresNothingAndSetsOnlyTheKind) {
  TestTable t;
  IdWall(t);
  Give(t, 1, {Tile(1, 0), Tile(2, 0), Tile(31, 0), Tile(31, 1)});
  HandDecomposition d = handtest::Dirty();
  // The copy makes the later comparison independent of what the record held at the start.
  const HandDecomposition before = d;
  EXPECT_EQ(t.EnumerateWins(1, Tile(3, 0), d, WIN_ON_DISCARD), 0);
  EXPECT_EQ(d.n[HD_PATTERNS], before.n[HD_PATTERNS] | WIN_ON_DISCARD);
  // Compares everything after the first int, since the pattern word checked above is the one place
  // allowed to change.
  EXPECT_EQ(std::memcmp(&d.n[1], &before.n[1], sizeof(int) * (kHandDecompositionInts - 1)), 0);
  HandDecomposition scratch{};
  // The 3 completes 1-2-3 beside the pair of 31s; the 9 below leaves 1 and 2 without a chow.
  EXPECT_EQ(t.TestWinPatterns(1, Tile(3, 0), scratch, WIN_ON_DISCARD), CLAIM_WIN);
  EXPECT_EQ(t.TestWinPatterns(1, Tile(9, 0), scratch, WIN_ON_DISCARD), 0);
  EXPECT_EQ(t.CanWinWith(1, -1), 0);
  EXPECT_EQ(t.CanWinWith(1, Tile(31, 1)), 0);  // self-drawn: the tile must be in the hand
  // With the 3 dealt, the hand holds all five tiles, so the self-drawn test that failed for want
  // of a complete hand now succeeds.
  Give(t, 1, {Tile(3, 0)});
  EXPECT_EQ(t.CanWinWith(1, Tile(3, 0)), CLAIM_WIN);
}

TEST_F(MJTable, AScoringVariantGetsTheBestCandidate) {
  TestTable t;
  IdWall(t);
  // Same tiles as in the previous test; this flag alone turns the result from 0 to 1 and gets the
  // waits and melds filled in.
  t.scored = true;
  Give(t, 1, {Tile(1, 0), Tile(2, 0), Tile(31, 0), Tile(31, 1)});
  HandDecomposition d{};
  EXPECT_EQ(t.EnumerateWins(1, Tile(3, 0), d, WIN_ON_DISCARD), 1);
  EXPECT_TRUE(d.n[HD_PATTERNS] & WIN_ON_DISCARD);
  // Holding 1-2, the chow can only be finished by a 3, which makes it an edge wait.
  EXPECT_TRUE(d.n[HD_WAITS] & WAIT_EDGE);
  // The five tiles split into the chow 1-2-3 and the pair of 31s, so the pair is counted as a meld
  // here.
  EXPECT_EQ(MeldCount(d), 2);
}

// Banker 0 holds four pungs and a pair and has drawn its last tile.
struct WinPatterns : MJTable {
  static void Deal(TestTable& t) {
    IdWall(t);
    // All fourteen tiles are in the hand, the winning one included, as a self-drawn win requires.
    Give(t, 0, {Tile(1, 0), Tile(1, 1), Tile(1, 2), Tile(4, 0), Tile(4, 1), Tile(4, 2), Tile(7, 0), Tile(7, 1),
                Tile(7, 2), Tile(9, 0), Tile(9, 1), Tile(9, 2), Tile(2, 0), Tile(2, 1)});
  }
  // Returns just the bits ScorePatterns adds. TestWin goes first because it fills the
  // decomposition that scoring reads; the pattern word is then zeroed, while the rest of the
  // record is kept. The check is an EXPECT because gtest's ASSERT macros need a function returning
  // void.
  static int Bits(TestTable& t, int seat, int tile, int options) {
    HandDecomposition d{};
    EXPECT_EQ(t.TestWin(seat, tile, d, options), CLAIM_WIN);
    d.n[HD_PATTERNS] = 0;
    t.ScorePatterns(seat, tile, d, options);
    return d.n[HD_PATTERNS];
  }
};

TEST_F(WinPatterns, TheVariantMaskRunsOnlyTheAllPungsCheck) {
  TestTable t;  // 0x1017
  Deal(t);
  EXPECT_EQ(Bits(t, 0, Tile(2, 1), WIN_SELF_DRAWN), PAT_ALL_PUNGS);
  // The hand is not dealt again: it was already concealed and of one suit, and those bits appear
  // as soon as the mask asks for them.
  t.m_nWinPatternMask = 0x1017 | PAT_HEAVENLY | PAT_BANKER | PAT_ONE_SUIT | PAT_CONCEALED;
  EXPECT_EQ(Bits(t, 0, Tile(2, 1), WIN_SELF_DRAWN),
            PAT_ALL_PUNGS | PAT_HEAVENLY | PAT_BANKER | PAT_ONE_SUIT | PAT_CONCEALED);
}

TEST_F(WinPatterns, HeavenlyHandEndsWithTheFirstDiscard) {
  TestTable t(0, PAT_HEAVENLY | PAT_EARTHLY);
  Deal(t);
  EXPECT_EQ(Bits(t, 0, Tile(2, 1), WIN_SELF_DRAWN), PAT_HEAVENLY);
  Give(t, 3, {Tile(33, 0)});
  // The discard comes from seat 3, not from the banker, so a discard by another seat is enough to
  // end the heavenly hand.
  Discard(t, 3, Tile(33, 0));
  EXPECT_EQ(Bits(t, 0, Tile(2, 1), WIN_SELF_DRAWN), 0);
  t.m_nBanker = 1;  // not the banker: no heavenly hand, and seat 0 has drawn nothing
  EXPECT_EQ(Bits(t, 0, Tile(2, 1), WIN_SELF_DRAWN), 0);
  // One draw makes it an earthly hand, even though seat 3's discard is still on the table.
  t.m_nDrawCount[0] = 1;
  EXPECT_EQ(Bits(t, 0, Tile(2, 1), WIN_SELF_DRAWN), PAT_EARTHLY);
}

TEST_F(MJTable, PatternCheckTable) {
  struct Case {
    const char* what;
    // The three suit patterns are enabled together in their rows, so the expected value also
    // proves that the other two stay clear.
    int mask;
    // Self-drawn rows include the winning tile here, discard rows leave it out: {31, 31} drawn and
    // {31} plus a discard are the same pair. The lists' backing arrays live as long as the cases
    // array, so a list must not be copied out to outlive it.
    std::initializer_list<int> hand;
    int tile;
    int options;
    int expected;
  } cases[] = {
      {"single tile left, self-drawn pair", PAT_SINGLE_TILE, {Tile(31, 0), Tile(31, 1)}, Tile(31, 1),
       WIN_SELF_DRAWN, PAT_SINGLE_TILE},
      {"single tile left, on a discard", PAT_SINGLE_TILE, {Tile(31, 0)}, Tile(31, 1), WIN_ON_DISCARD,
       PAT_SINGLE_TILE},
      {"two tiles and a discard", PAT_SINGLE_TILE, {Tile(1, 0), Tile(2, 0)}, Tile(3, 0), WIN_ON_DISCARD, 0},
      {"single wait on a discard", PAT_SINGLE_WAIT_DISCARD, {Tile(31, 0)}, Tile(31, 1), WIN_ON_DISCARD,
       PAT_SINGLE_WAIT_DISCARD},
      {"single wait, self-drawn", PAT_SINGLE_WAIT_DISCARD, {Tile(31, 0), Tile(31, 1)}, Tile(31, 1),
       WIN_SELF_DRAWN, 0},
      {"one suit", PAT_ONE_SUIT | PAT_ONE_SUIT_HONOURS | PAT_ALL_HONOURS, {Tile(1, 0), Tile(2, 0), Tile(5, 0),
       Tile(5, 1)}, Tile(3, 0), WIN_ON_DISCARD, PAT_ONE_SUIT},
      {"one suit and honours", PAT_ONE_SUIT | PAT_ONE_SUIT_HONOURS | PAT_ALL_HONOURS, {Tile(1, 0), Tile(2, 0),
       Tile(31, 0), Tile(31, 1)}, Tile(3, 0), WIN_ON_DISCARD, PAT_ONE_SUIT_HONOURS},
      {"all honours", PAT_ONE_SUIT | PAT_ONE_SUIT_HONOURS | PAT_ALL_HONOURS, {Tile(32, 0), Tile(32, 1),
       Tile(31, 0), Tile(31, 1)}, Tile(31, 2), WIN_ON_DISCARD, PAT_ALL_HONOURS},
      {"two suits", PAT_ONE_SUIT | PAT_ONE_SUIT_HONOURS | PAT_ALL_HONOURS, {Tile(1, 0), Tile(2, 0), Tile(15, 0),
       Tile(15, 1)}, Tile(3, 0), WIN_ON_DISCARD, 0},
      {"concealed", PAT_CONCEALED, {Tile(31, 0)}, Tile(31, 1), WIN_ON_DISCARD, PAT_CONCEALED},
      {"last tile, wall left", PAT_LAST_TILE, {Tile(31, 0), Tile(31, 1)}, Tile(31, 1), WIN_SELF_DRAWN, 0},
      {"no joker, jokers off", PAT_NO_JOKER, {Tile(31, 0)}, Tile(31, 1), WIN_ON_DISCARD, 0},
  };
  for (const Case& c : cases) {
    TestTable t(0, c.mask);
    IdWall(t);
    Give(t, 1, c.hand);
    HandDecomposition d{};
    // Stops at the first row that is not a win, because the scoring below needs the decomposition
    // of a winning hand.
    ASSERT_EQ(t.TestWin(1, c.tile, d, c.options), CLAIM_WIN) << c.what;
    // Unlike Bits, this leaves the win options in the pattern word during scoring, so they are
    // stripped again before the comparison.
    d.n[HD_PATTERNS] = c.options;
    t.ScorePatterns(1, c.tile, d, c.options);
    EXPECT_EQ(d.n[HD_PATTERNS] & ~c.options, c.expected) << c.what;
  }
}

TEST_F(MJTable, JokerPatterns) {
  TestTable t(RULE_JOKERS, PAT_NO_JOKER | PAT_JOKERS_OWN_PLACE | PAT_THREE_JOKERS | PAT_FOUR_JOKERS);
  IdWall(t);
  // The joker is set as one tile, but its whole face counts: copies 1, 2 and 3 act as jokers
  // below.
  t.m_nJokerTile = Tile(37, 0);
  Give(t, 1, {Tile(1, 0), Tile(2, 0), Tile(31, 0), Tile(31, 1)});
  EXPECT_EQ(WinPatterns::Bits(t, 1, Tile(3, 0), WIN_ON_DISCARD), PAT_NO_JOKER);
  // A drawn joker standing for the 3: no longer joker-free, and not in its own place.
  Give(t, 1, {Tile(37, 1)});
  EXPECT_EQ(WinPatterns::Bits(t, 1, Tile(37, 1), WIN_SELF_DRAWN), 0);
  // Three jokers held.
  Give(t, 2, {Tile(37, 2), Tile(37, 3), Tile(37, 0), Tile(31, 2)});
  HandDecomposition d{};
  EXPECT_EQ(t.TestWin(2, Tile(31, 3), d, WIN_ON_DISCARD), CLAIM_WIN);
  d.n[HD_PATTERNS] = 0;
  t.ScorePatterns(2, Tile(31, 3), d, WIN_ON_DISCARD);
  // Single bits are tested, so other patterns the hand may earn do not matter. The claimed tile is
  // a 31, which keeps the joker count at three.
  EXPECT_TRUE(d.n[HD_PATTERNS] & PAT_THREE_JOKERS);
  EXPECT_FALSE(d.n[HD_PATTERNS] & PAT_FOUR_JOKERS);
  EXPECT_EQ(t.CountJokersInHand(2), 3);
}

TEST_F(MJTable, LockedWinnerNeedsBothSpecialBits) {
  for (int special : {0x1, 0x3}) {
    TestTable t(RULE_JOKERS | RULE_JOKER_DISCARD_LOCK, 0, special);
    IdWall(t);
    t.m_nLockedSeat = 1;
    t.m_nLockCount = 1;
    HandDecomposition d{};
    // No hand is dealt; the wait is written straight into the record, so the lock rule is tested
    // apart from win detection.
    d.n[HD_WAITS] = WAIT_JOKER_PAIR;
    t.ScorePatterns(1, Tile(3, 0), d, WIN_ON_DISCARD);
    // With 0x1 the bit stays clear, with 0x3 it is set, although seat, lock count and wait are the
    // same in both rounds.
    EXPECT_EQ((d.n[HD_WAITS] & WAIT_LOCKED_WINNER) != 0, special == 0x3) << special;
  }
}

}  // namespace

namespace {

// What a seat has laid down decides whether its hand may still be all honours
// or all 2-5-8: the exposed melds' class gates both pattern tests. Seat 1's
// concealed tiles are all honours and seat 2's all 2-5-8, neither a standard
// hand, and each waits on a face it does not hold, so no wait shape wins.
TEST_F(MJTable, ExposedMeldsGateAllHonoursAndAll258) {
  const std::vector<int> dragons = {Tile(37, 0), Tile(37, 1), Tile(37, 2)};
  const std::vector<int> eights = {Tile(8, 0), Tile(8, 1), Tile(8, 2)};
  const std::vector<int> twentyFives = {Tile(25, 0), Tile(25, 1), Tile(25, 2)};
  const std::vector<int> threes = {Tile(3, 0), Tile(3, 1), Tile(3, 2)};
  struct Case {
    const char* what;
    std::vector<std::vector<int>> pungs;  // laid down by each of the two seats
    DWORD meldClass;
    // With nothing laid down all258Melds is false, yet the all 2-5-8 hand is still allowed: an
    // empty table edge does not count as 2-5-8 melds, but does not forbid the pattern either.
    bool all258Melds, allHonours, all258;
  } cases[] = {
      {"nothing laid down", {}, 0, false, true, true},
      {"a pung of dragons", {dragons}, EXPOSED_ALLOW_ALL_HONOURS, false, true, false},
      {"two 2-5-8 pungs", {eights, twentyFives}, EXPOSED_ALLOW_ALL_258, true, false, true},
      {"a pung of 3s", {threes}, 0x10000000, false, false, false},
      {"dragons and 8s", {dragons, eights}, 0x10000000, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestTable t(0, 0x1017 | PATTERN_ALL_HONOURS | PATTERN_ALL_258);
    IdWall(t);
    Give(t, 1, {Tile(31, 0), Tile(31, 1), Tile(32, 0), Tile(32, 1), Tile(33, 0), Tile(33, 1), Tile(34, 0),
                Tile(34, 1), Tile(35, 0), Tile(36, 0)});
    // Copy 3 of the 8 is used because the pung of 8s takes copies 0 to 2; the winning 37 and 25
    // below are copy 3 for the same reason.
    Give(t, 2, {Tile(2, 0), Tile(2, 1), Tile(5, 0), Tile(5, 1), Tile(8, 3), Tile(12, 0), Tile(15, 0), Tile(18, 0),
                Tile(22, 0), Tile(28, 0)});
    for (int seat : {1, 2}) {
      // Both seats get the same melds, written directly into their lists without passing through a
      // hand.
      for (const std::vector<int>& p : c.pungs)
        t.m_melds[seat][MELD_LIST_PUNG].Add(MJMeldRecord{{p[0], p[1], p[2], -1}, 0, {0, 0}});
      EXPECT_EQ(t.ExposedMeldClass(seat), c.meldClass) << seat;
      EXPECT_EQ(t.ExposedMeldsAll258(seat) != FALSE, c.all258Melds) << seat;
    }
    HandDecomposition d{};
    // With no standard shape to fall back on, the win itself depends on the gate: dragons alone
    // let seat 1 win and stop seat 2, dragons with 8s stop both.
    EXPECT_EQ(t.TestWinPatterns(1, Tile(37, 3), d, WIN_ON_DISCARD), c.allHonours ? CLAIM_WIN : 0);
    EXPECT_EQ((d.n[HD_PATTERNS] & PATTERN_ALL_HONOURS) != 0, c.allHonours);
    // A fresh record, so that seat 1's bits cannot show up in seat 2's result.
    d = HandDecomposition{};
    EXPECT_EQ(t.TestWinPatterns(2, Tile(25, 3), d, WIN_ON_DISCARD), c.all258 ? CLAIM_WIN : 0);
    EXPECT_EQ((d.n[HD_PATTERNS] & PATTERN_ALL_258) != 0, c.all258);
  }
}

}  // namespace
