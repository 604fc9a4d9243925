/*
 * Checks a set of table-game helpers against hand-worked results: random draws and shuffles,
 * integer-array tests, score and stake steps, turn timing, name lookup and tail drawing from a
 * wall. Most tests feed literal inputs or a case table straight to a helper and compare the return
 * value and the output parameters. The random tests share the generator behind rand(), so a replay
 * must reseed with the same number and draw in the same order. The timing test replaces the clock,
 * which its fixture puts back afterwards.
 */
#include "rules/logic_utils.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <set>
#include <vector>

#include "platform/kernel/clock.h"
#include "platform/kernel/crt.h"
#include "platform/mfc/afxtempl.h"

namespace {

TEST(Random, DrawsCloseTogetherDoNotRepeat) {
  // Unseeded thread: the first draw seeds from the clock, later ones go on from there.
  std::set<int> values;
  for (int i = 0; i < 50; ++i) values.insert(RandomBelow(1000));
  // Chance repeats are expected among 50 draws from 1000 values, so the bound leaves room for them
  // while still failing if every draw reseeded to the same value.
  EXPECT_GT(values.size(), 40u);
  std::set<int> dice;
  for (int hand = 0; hand < 50; ++hand) {
    int d[4];
    RollDicePair(&d[0], &d[1], 0);
    RollDicePair(&d[2], &d[3], 1);
    // Each die is a single digit, so four dice pack into one unique decimal key: 3, 5, 1, 6
    // becomes 3516.
    dice.insert(d[0] * 1000 + d[1] * 100 + d[2] * 10 + d[3]);
    for (int v : d) {
      EXPECT_GE(v, 1);
      EXPECT_LE(v, 6);
    }
  }
  EXPECT_GT(dice.size(), 40u);
}

TEST(Random, SeededSequencesReplayAndEqualRangesDoNotDraw) {
  SeedRandom(77);
  const int first = rand();
  SeedRandom(77);
  EXPECT_EQ(RandomInRange(5, 5), 5);
  EXPECT_EQ(rand(), first);  // the equal range took no value

  SeedRandom(77);
  int d1, d2, d3, d4;
  RollDicePair(&d1, &d2, 0);
  RollDicePair(&d3, &d4, 1);
  // Replaying the seed shows that each die costs exactly one draw, in the order d1 to d4, across
  // both calls.
  SeedRandom(77);
  EXPECT_EQ(d1, rand() % 6 + 1);
  EXPECT_EQ(d2, rand() % 6 + 1);
  EXPECT_EQ(d3, rand() % 6 + 1);
  EXPECT_EQ(d4, rand() % 6 + 1);

  SeedRandom(3);
  for (int i = 0; i < 200; ++i) {
    const int v = RandomInRange(-2, 3);
    EXPECT_GE(v, -2);
    EXPECT_LE(v, 3);
    const int w = RandomInRange(9, 4);  // reversed bounds stay inside them
    EXPECT_GE(w, 4);
    EXPECT_LE(w, 9);
    const int b = RandomBelow(4);
    EXPECT_GE(b, 0);
    EXPECT_LT(b, 4);
  }
  EXPECT_EQ(RandomBelow(0), 0);
  // The widest span does not overflow: the draw lands on low + rand ().
  for (int seed : {5, 6, 7}) {
    SeedRandom(seed);
    const int wide = RandomInRange(INT_MIN, INT_MAX);
    const int wideReversed = RandomInRange(INT_MAX, INT_MIN);
    // Each call above took one draw, so r1 belongs to the first and r2 to the reversed one. Adding
    // a non-negative rand() to INT_MIN cannot overflow.
    SeedRandom(seed);
    const int r1 = rand();
    const int r2 = rand();
    EXPECT_EQ(wide, INT_MIN + r1) << seed;
    EXPECT_EQ(wideReversed, INT_MIN + r2) << seed;
  }
  SeedRandom(9);
  const int below = RandomInRange(-1, INT_MAX);  // a span of 2^31
  SeedRandom(9);
  EXPECT_EQ(below, -1 + rand());
}

TEST(Random, PermutationGoesInFrontOfWhatTheArrayHeld) {
  SeedRandom(1234);
  CDWordArray wall;
  // 900 and 901 lie outside the ids 0 to 135, so they can be recognised behind the new entries.
  wall.Add(900);
  wall.Add(901);
  ASSERT_EQ(RandomPermutation(wall, 136, 5), 1);
  ASSERT_EQ(wall.GetSize(), 138);
  std::set<DWORD> seen;
  for (int i = 0; i < 136; ++i) {
    EXPECT_LT(wall[i], 136u);
    seen.insert(wall[i]);
  }
  // 136 different values, all below 136, mean that each id occurs exactly once.
  EXPECT_EQ(seen.size(), 136u);
  EXPECT_EQ(wall[136], 900u);
  EXPECT_EQ(wall[137], 901u);
  // A uniform shuffle leaves about one id in its own place on average, while an unshuffled array
  // would count 136.
  int inPlace = 0;
  for (int i = 0; i < 136; ++i) inPlace += wall[i] == static_cast<DWORD>(i);
  EXPECT_LT(inPlace, 20);  // shuffled, not counted out

  CDWordArray other;
  SeedRandom(1234);
  RandomPermutation(other, 136, 5);
  for (int i = 0; i < 136; ++i) EXPECT_EQ(other[i], wall[i]);  // one seed, one deal

  CDWordArray none;
  EXPECT_EQ(RandomPermutation(none, 0, 0), 1);
  EXPECT_EQ(none.GetSize(), 0);
  // A refused size returns 0 and leaves the array as it was.
  EXPECT_EQ(RandomPermutation(none, 40000, 0), 0);
  EXPECT_EQ(none.GetSize(), 0);
}

TEST(IntArrays, FillAndSum) {
  int a[6] = {7, 7, 7, 7, 7, 7};
  // Zero and negative counts write nothing, so a[0] is still 7 afterwards.
  FillMinusOne(a, 0);
  FillMinusOne(a, -4);
  EXPECT_EQ(a[0], 7);
  FillMinusOne(a, 2);
  EXPECT_EQ(a[1], -1);
  EXPECT_EQ(a[2], 7);
  FillFourMinusOne(a + 2);
  EXPECT_EQ(a[5], -1);
  EXPECT_EQ(SumInts(a, 6), -6);
  EXPECT_EQ(SumInts(a, 0), 0);
  const int big[2] = {INT_MAX, 1};
  EXPECT_EQ(SumInts(big, 2), INT_MIN);  // wraps in 32 bits, without undefined overflow
}

TEST(IntArrays, BitTests) {
  const int words[] = {0x4006, 0x4016, 0x6};
  EXPECT_EQ(AllHaveBit2(words, 3), 1);
  EXPECT_EQ(AllHaveBit4(words, 3), 1);
  EXPECT_EQ(AllHaveBit4000(words, 3), 0);
  EXPECT_EQ(AllHaveBit4000(words, 2), 1);
  // 0x14 needs 0x10 and 0x4 in the same word. Only 0x4016 has both, so "all" fails and "any"
  // holds.
  EXPECT_EQ(AllHaveBits(words, 3, 0x14), 0);
  EXPECT_EQ(AnyHasBits(words, 3, 0x14), 1);
  // 0x4016 has 0x10 but not 0x8, so a partial match with the mask does not count.
  EXPECT_EQ(AnyHasBits(words, 3, 0x18), 0);
  // With no words, "all" is true and "any" is false, even for a mask of 0.
  EXPECT_EQ(AllHaveBits(words, 0, 0xFFFFFFFF), 1);
  EXPECT_EQ(AnyHasBits(words, 0, 0), 0);
  const int negative[] = {-1};
  EXPECT_EQ(AllHaveBits(negative, 1, 0x80000000), 1);
}

TEST(IntArrays, MembershipTable) {
  // -1 is an empty slot in these arrays: two of them are no duplicate, searching for -1 finds
  // nothing, and the set comparisons ignore them as well as the order.
  const int a[] = {5, -1, 9, -1, 12};
  const int sameSet[] = {12, -1, 9, 5, -1};
  const int subset[] = {9, -1};
  const int other[] = {9, 13};
  const int dup[] = {5, 9, 5};
  EXPECT_EQ(AllDistinct(a, 5), 1);
  EXPECT_EQ(AllDistinct(dup, 3), 0);
  EXPECT_EQ(AllDistinct(dup, 2), 1);
  EXPECT_EQ(AllDistinct(a, 0), 1);
  EXPECT_EQ(ContainsTile(a, 5, 9), 1);
  EXPECT_EQ(ContainsTile(a, 5, -1), 0);
  EXPECT_EQ(ContainsTile(a, 5, 13), 0);
  EXPECT_EQ(ContainsTile(a, 0, 5), 0);
  EXPECT_EQ(ContainsAll(a, 5, subset, 2), 1);
  EXPECT_EQ(ContainsAll(a, 5, other, 2), 0);
  EXPECT_EQ(ContainsAll(a, 5, other, 0), 1);
  EXPECT_EQ(SameTileSet(a, 5, sameSet, 5), 1);
  EXPECT_EQ(SameTileSet(a, 5, subset, 2), 0);
  EXPECT_EQ(SameTileSet(subset, 2, other, 2), 0);
}

TEST(ScoreLevels, LevelsAndRates) {
  struct Case {
    int score, unit, level;
  };
  // Thresholds scale with the unit: level 1 starts at 10 for unit 1 and at 20 for unit 2. Unit 0
  // brings every threshold down to 0, so 200 reaches the top level, 19.
  const Case cases[] = {{0, 1, 0},        {-50, 1, 0},      {1, 1, 0},        {9, 1, 0},
                        {10, 1, 1},       {86639, 1, 18},   {86640, 1, 19},   {INT_MAX, 1, 19},
                        {19, 2, 0},       {20, 2, 1},       {200, 0, 19},
                        // large units must not overflow the threshold products
                        {INT_MAX, 100000, 15}, {2064000000, 100000, 15}, {2063999999, 100000, 14}};
  for (const Case& c : cases) EXPECT_EQ(LevelFromScore(c.score, c.unit), c.level) << c.score << " x" << c.unit;

  const int scores[] = {9000, 100, 500};
  EXPECT_EQ(LevelRateOfMinimum(scores, 0, 3, 1), 5);  // 100 is level 4
  EXPECT_EQ(LevelRateOfMinimum(scores, 0, 1, 1), 60);  // the first alone: 9000 is level 12
  // A count of 0 gives the same rate as the first score alone, not the rate 1 of level 0.
  EXPECT_EQ(LevelRateOfMinimum(scores, 0, 0, 1), 60);
  const int low[] = {0, 0};
  EXPECT_EQ(LevelRateOfMinimum(low, 0, 2, 1), 1);
}

TEST(ScoreLevels, StakeOfTheLowestDeposit) {
  struct Case {
    std::vector<int> deposits;
    int value, stake;
  };
  // The stake is p * (1 + value / 10), where p is the largest power of two not above the lowest
  // deposit's whole hundreds. 450 gives 4 hundreds, p = 4, and value 19 doubles it to 8. The
  // division truncates toward zero: -35 gives -3, so 512 * -2 = -1024. An empty list counts as p =
  // 1.
  const Case cases[] = {
      {{5000, 100, 800}, 0, 1},   {{50, 3000}, 25, 3},      {{-400}, 10, 2},      // 100 or less: p = 1
      {{450, 900}, 0, 4},         {{450}, 19, 8},           {{799, 1000}, 0, 4},  {{800}, 0, 8},
      {{INT_MAX}, 0, 1 << 24},    {{INT_MAX}, INT_MAX, INT_MAX},                  // held within the int range
      {{100000}, -35, -1024},     {{}, 10, 2},  // 1000 hundreds: p = 512
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StakeOfMinimum(c.deposits.data(), c.value, static_cast<int>(c.deposits.size())), c.stake)
        << (c.deposits.empty() ? 0 : c.deposits[0]) << " value " << c.value;
  }
}

// The manual clock is global state, so it is reset after each test, even one whose assertions
// failed.
struct ManualClock : ::testing::Test {
  void TearDown() override { platform::clock::SetReal(); }
};

TEST_F(ManualClock, TurnElapsed) {
  platform::clock::SetManual(0xFFFFFF00ull);  // the tick count wraps during the turn
  const DWORD start = GetTickCount();
  platform::clock::Advance(125999);
  int seconds = -1, minutes = -1;
  EXPECT_EQ(TurnElapsed(start, &seconds, &minutes, 600), 1);
  // Seconds are the whole turn, not the remainder past the minutes: 125999 ms gives 125 and 2,
  // with fractions dropped.
  EXPECT_EQ(seconds, 125);
  EXPECT_EQ(minutes, 2);
  // Past the limit of 100 seconds the call still returns 1 but reports zero for both.
  EXPECT_EQ(TurnElapsed(start, &seconds, &minutes, 100), 1);
  EXPECT_EQ(seconds, 0);
  EXPECT_EQ(minutes, 0);
  seconds = minutes = 9;
  // A start of 0 means no running turn. Taken as a real tick it would give about 125 seconds, well
  // under the limit.
  EXPECT_EQ(TurnElapsed(0, &seconds, &minutes, 600), 0);
  EXPECT_EQ(seconds, 0);
  EXPECT_EQ(minutes, 0);
}

typedef CMap<int, int, NameRecord, const NameRecord&> NameMap;

TEST(NameRecords, TitlesAreCutToTheDestinationAtACharacterBoundary) {
  NameMap map;
  char dest0[16] = "stale";
  LookupNameRecord(map, 3, dest0, sizeof(dest0));  // no table yet
  EXPECT_STREQ(dest0, "");

  NameRecord full{};
  full.nKey = 3;
  const char* title = "一二三四五六七八九十一二三四五六";  // 16 characters, 32 bytes: no NUL in the field
  ASSERT_EQ(std::strlen(title), 32u);
  std::memcpy(full.szName, title, 32);
  map.SetAt(3, full);
  NameRecord shortName{};
  std::strcpy(shortName.szName, "新手");
  map.SetAt(4, shortName);

  // next directly follows title, so a write beyond the 16 bytes would change its 'x' filling.
  struct {
    char title[16];
    char next[16];
  } dest;
  std::memset(&dest, 'x', sizeof(dest));
  LookupNameRecord(map, 3, dest.title, sizeof(dest.title));
  // 15 bytes are left for text and each character takes two, so the cut falls at 14 rather than
  // splitting the eighth character.
  EXPECT_EQ(std::string(dest.title), std::string(title, 14));  // 7 characters fit before the NUL
  EXPECT_EQ(dest.next[0], 'x');

  LookupNameRecord(map, 4, dest.title, sizeof(dest.title));
  EXPECT_STREQ(dest.title, "新手");
  LookupNameRecord(map, 99, dest.title, sizeof(dest.title));
  EXPECT_STREQ(dest.title, "");

  std::strcpy(dest.title, "kept");
  // Unlike the plain lookup, which empties the buffer for a missing key, this one returns 0 and
  // leaves the text alone.
  EXPECT_EQ(LookupNameRecordEx(map, 99, dest.title, sizeof(dest.title)), 0);
  EXPECT_STREQ(dest.title, "kept");
  EXPECT_EQ(LookupNameRecordEx(map, 4, dest.title, sizeof(dest.title)), 1);
  EXPECT_STREQ(dest.title, "新手");
}

TEST(TailDraw, SequenceSkipAndWrap) {
  struct Case {
    int start, skip, size, count;
    int index, skipped, countAfter;
  };
  // Places come in pairs going down from the start: an even count k gives start - 2 - k, an odd
  // one start - k, wrapped into the wall. From 10 that is 8, 9, 6, 7. Landing on skip uses up one
  // more count, so with skip 8 the first draw gives 9 and leaves the count at 2.
  const Case cases[] = {
      {10, 8, 136, 0, 9, 1, 2},     // steps over the indicator onto the next place
      {10, -1, 136, 0, 8, 0, 1},    {10, -1, 136, 1, 9, 0, 2},   {10, -1, 136, 2, 6, 0, 3},
      {10, -1, 136, 3, 7, 0, 4},    {10, -1, 136, 5, 5, 0, 6},   {0, -1, 136, 0, 134, 0, 1},
      {1, -1, 136, 0, 135, 0, 1},   {1, -1, 136, 1, 0, 0, 2},    {1, -1, 136, 2, 133, 0, 3},
      {1, 135, 136, 0, 0, 1, 2},    // the indicator on the last place: the next one is place 0
      {5000, -1, 136, 0, 4998 % 136, 0, 1},  // a start outside the wall still gives a place in it
      {-700, -1, 136, 0, ((-702 % 136) + 136) % 136, 0, 1},
      {10, -1, 0, 4, -1, 0, 5},     // no wall
  };
  for (const Case& c : cases) {
    // skipped starts at -1, so a call that failed to write it would be noticed.
    int count = c.count, skipped = -1;
    EXPECT_EQ(NextTailDrawIndex(c.start, c.skip, c.size, &count, &skipped), c.index)
        << "start " << c.start << " skip " << c.skip << " k " << c.count;
    EXPECT_EQ(skipped, c.skipped);
    EXPECT_EQ(count, c.countAfter);
  }
  int count = INT_MAX, skipped = 0;
  const int index = NextTailDrawIndex(10, -1, 136, &count, &skipped);
  EXPECT_GE(index, 0);
  EXPECT_LT(index, 136);
  // The counter wraps rather than overflowing, and the index still falls inside the wall.
  EXPECT_EQ(count, INT_MIN);
}

TEST(TailDraw, DrawingTheWholeTailGivesDistinctPlacesAndNeverTheIndicator) {
  // Indicator places are even, the first of a stack pair.
  for (int skip : {8, 0, 134}) {
    std::set<int> seen;
    // count carries the position from call to call while start stays 10, so it must not be reset
    // within the loop.
    int count = 0, skipped = 0, skips = 0;
    for (int step = 0; step < 40; ++step) {
      const int index = NextTailDrawIndex(10, skip, 136, &count, &skipped);
      ASSERT_GE(index, 0);
      ASSERT_LT(index, 136);
      EXPECT_NE(index, skip);
      skips += skipped;
      EXPECT_TRUE(seen.insert(index).second) << "place " << index << " drawn twice";
    }
    EXPECT_EQ(skips, 1) << skip;
    // 40 draws plus the one skipped place make 41.
    EXPECT_EQ(count, 41);
  }
}

}  // namespace
