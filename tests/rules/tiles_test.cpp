/*
 * Checks the mapping between tile ids and face codes, and the functions built on it: classes of
 * faces, jokers, the substitute tile, counting and collecting. Expected values come from tables of
 * ids or codes, with ids outside the set mixed in, since these must never match a face or reach a
 * count. The last test installs its own coding hooks and shows that the other functions follow
 * them. Hooks are shared by the whole process, so that test uses a fixture which puts the old set
 * back.
 */
#include "rules/tiles.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <map>
#include <set>

namespace {

// Every test that installs hooks puts the previous set back.
struct HookGuard : ::testing::Test {
  // Saved when the fixture is constructed, before the test body can install anything. TearDown
  // also runs after a failed assertion, so a changed coding cannot leak into other tests.
  TileCodingHooks saved = CurrentTileCodingHooks();
  void TearDown() override { InstallTileCodingHooks(saved); }
};

TEST(TileCode, SampleIdsAndInvalidIds) {
  struct Case {
    TileId id;
    int code;
  };
  // Below 108 the suit is id / 36 and the rank id % 9 + 1: id 44 has suit 1 and rank 9, code 19.
  // From 108 on seven honours repeat, so 115 is 31 again, and from 136 on each id has its own
  // face. Ids outside 0-151 give -10.
  const Case cases[] = {
      {0, 1},    {9, 1},    {18, 1},   {27, 1},   {8, 9},     {35, 9},    {36, 11},    {44, 19},
      {72, 21},  {107, 29}, {108, 31}, {111, 34}, {112, 35},  {114, 37},  {115, 31},   {135, 37},
      {136, 41}, {151, 56}, {-1, -10}, {152, -10}, {167, -10}, {168, -10}, {1000, -10}, {INT_MAX, -10},
      {-2, -10}, {INT_MIN, -10},
  };
  for (const Case& c : cases) EXPECT_EQ(TileCode(c.id, 0), c.code) << "id " << c.id;
}

TEST(TileCode, AllIdsCoverEveryFaceWithTheRightNumberOfCopies) {
  std::map<int, int> copies;
  for (TileId id = 0; id < kTileIdCount; ++id) {
    const int code = TileCode(id, 0);
    ++copies[code];
    EXPECT_EQ(code, MakeTileCode(TileSuit(id, 0), TileRank(id, 0))) << id;
    if (id < 108) {
      // Reduces the id to the first copy of its face: for 50 that is 50 % 9 + 36 = 41, and both
      // have code 16.
      EXPECT_EQ(code, TileCode(id % 9 + 36 * (id / 36), 0)) << "copies interleave by 9: " << id;
    }
  }
  // 27 suited faces and 7 honours with four copies each, plus 16 single ones, make 50 faces and
  // 152 ids.
  std::set<int> expected;
  for (int suit = 0; suit < 3; ++suit)
    for (int rank = 1; rank <= 9; ++rank) expected.insert(suit * 10 + rank);
  for (int code = 31; code <= 37; ++code) expected.insert(code);
  for (int code = 41; code <= 56; ++code) expected.insert(code);
  ASSERT_EQ(copies.size(), expected.size());
  for (const auto& [code, n] : copies) {
    EXPECT_TRUE(expected.count(code)) << code;
    EXPECT_EQ(n, code > 40 ? 1 : 4) << code;
  }
}

TEST(TileCode, IdFromCodeGivesTheFirstCopy) {
  struct Case {
    int code;
    TileId id;
  };
  // Code -10 gives 152, the first id past the set, while codes that no id has give -1. A result
  // other than -1 is therefore not proof of a real tile.
  const Case cases[] = {{1, 0},     {9, 8},    {11, 36},  {29, 80}, {31, 108}, {37, 114}, {41, 136},
                        {56, 151},  {-10, 152}, {0, -1},  {10, -1}, {38, -1},  {40, -1},  {57, -1},
                        {63, -1},   {-1, -1}};
  for (const Case& c : cases) EXPECT_EQ(TileIdFromCode(c.code, 0), c.id) << "code " << c.code;
}

TEST(TileCode, MakeAndCompare) {
  EXPECT_EQ(MakeTileCode(0, 1), 1);
  EXPECT_EQ(MakeTileCode(4, 16), 56);
  // A negative suit or a rank of 0 gives code 0, unlike the -10 that TileCode gives for an id
  // outside the set.
  EXPECT_EQ(MakeTileCode(-1, 5), 0);
  EXPECT_EQ(MakeTileCode(3, 0), 0);
  EXPECT_EQ(IsSameTileCode(0, 27, 0), 1);
  EXPECT_EQ(IsSameTileCode(0, 1, 0), 0);
  EXPECT_EQ(IsSameTileCode(-1, 152, 0), 1);  // both invalid: -10
}

TEST(TileClass, CodeTests) {
  struct Case {
    int code;
    int flower, wind, dragon, honour, is258;
  };
  // The wind and dragon tests return the code itself, the others 1. Codes 32 and 35 end in 2 and 5
  // but are honours, so they do not count as 258. Code 40 passes as a flower although no tile has
  // it.
  const Case cases[] = {
      {-10, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0},   {2, 0, 0, 0, 0, 1},   {3, 0, 0, 0, 0, 0},
      {15, 0, 0, 0, 0, 1},  {28, 0, 0, 0, 0, 1},  {30, 0, 0, 0, 0, 0},  {31, 0, 31, 0, 1, 0},
      {34, 0, 34, 0, 1, 0}, {35, 0, 0, 35, 1, 0}, {37, 0, 0, 37, 1, 0}, {38, 0, 0, 0, 0, 0},
      {39, 0, 0, 0, 0, 0},  {40, 1, 0, 0, 0, 0},  {41, 1, 0, 0, 0, 0},  {56, 1, 0, 0, 0, 0},
      {32, 0, 32, 0, 1, 0}, {35, 0, 0, 35, 1, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsFlowerCode(c.code, -1, -1, 0), c.flower) << c.code;
    EXPECT_EQ(IsWindCode(c.code), c.wind) << c.code;
    EXPECT_EQ(IsDragonCode(c.code), c.dragon) << c.code;
    EXPECT_EQ(IsHonourCode(c.code, -1, -1, 0), c.honour) << c.code;
    EXPECT_EQ(Is258Code(c.code), c.is258) << c.code;
  }
  EXPECT_EQ(IsFlowerTile(136, -1, -1, 0), 1);
  EXPECT_EQ(IsFlowerTile(135, -1, -1, 0), 0);
  EXPECT_EQ(IsFlowerTile(-1, -1, -1, 0), 0);
  EXPECT_EQ(IsFlowerTile(152, -1, -1, 0), 0);
}

TEST(Jokers, JokerTileUnderTheRuleBits) {
  const TileId joker5 = 4;    // code 5
  const TileId joker31 = 108; // east wind
  struct Case {
    TileId tile, j1, j2;
    DWORD flags;
    int joker;
  };
  // Jokers are matched by face, not by id: 13 % 9 + 1 = 5, the same face as tile 4. Without
  // RULE_JOKERS, or with the first joker at -1, nothing is a joker, even if the second one would
  // match.
  const Case cases[] = {
      {13, joker5, -1, 0, 0},                                      // jokers not in play
      {13, joker5, -1, RULE_JOKER_AS_TILE | RULE_SUBSTITUTE_TILE, 0},
      {13, joker5, -1, RULE_JOKERS, 1},                            // another copy of face 5
      {4, joker5, -1, RULE_JOKERS, 1},
      {5, joker5, -1, RULE_JOKERS, 0},                             // face 6
      {129, joker5, joker31, RULE_JOKERS, 1},                      // copy of the second face
      {129, -1, joker31, RULE_JOKERS, 0},                          // no first joker: none at all
      {-1, joker5, -1, RULE_JOKERS, 0},
      {152, joker5, -1, RULE_JOKERS, 0},
      {13, joker5, -1, RULE_JOKERS | RULE_JOKER_AS_TILE | RULE_SUBSTITUTE_TILE | RULE_HONOUR_CHOWS, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsJokerTile(c.tile, c.j1, c.j2, c.flags), c.joker)
        << "tile " << c.tile << " j1 " << c.j1 << " j2 " << c.j2 << " flags " << c.flags;
  }
  EXPECT_EQ(IsJokerCode(0, joker5, -1, RULE_JOKERS), 0);
  // The id 152 has code -10 too, but two invalid codes must not make a joker.
  EXPECT_EQ(IsJokerCode(-10, 152, -1, RULE_JOKERS), 0);
}

TEST(Jokers, CodesAndCounts) {
  int c1 = -7, c2 = -7;
  EXPECT_EQ(GetJokerCodes(-1, 108, 0, &c1, &c2), 1);
  // For an id of -1 the output is left alone, so the caller's -7 survives. An id past the set is
  // still counted in the result but writes 0.
  EXPECT_EQ(c1, -7);
  EXPECT_EQ(c2, 31);
  EXPECT_EQ(GetJokerCodes(4, 200, 0, &c1, &c2), 2);
  EXPECT_EQ(c1, 5);
  EXPECT_EQ(c2, 0);  // an id past the set has no face

  TileCountArray counts = {};
  counts[5] = 3;
  counts[31] = 2;
  int extra = 1;
  EXPECT_EQ(CountJokers(counts, 4, 108, 0, &extra), 0);
  EXPECT_EQ(extra, 1);
  // The return value covers the first face only; the second is added to extra without clearing it:
  // 1 + 2 = 3 here and 3 + 2 = 5 further down. With jokers off, or no first joker, extra is not
  // touched.
  EXPECT_EQ(CountJokers(counts, -1, 108, RULE_JOKERS, &extra), 0);
  EXPECT_EQ(extra, 1);
  EXPECT_EQ(CountJokers(counts, 4, 108, RULE_JOKERS, &extra), 3);
  EXPECT_EQ(extra, 3);
  EXPECT_EQ(CountJokers(counts, 200, 108, RULE_JOKERS, &extra), 0);  // first face invalid, second still counted
  EXPECT_EQ(extra, 5);
  EXPECT_EQ(CountJokers(counts, 4, -1, RULE_JOKERS, nullptr), 3);
}

TEST(Substitute, DefaultIsTheWhiteDragonWhateverTheJokers) {
  // A match returns the substitute's code, not 1. Ids 114 and 135 are both copies of face 37.
  EXPECT_EQ(IsSubstituteTile(114, -1, -1, 0), 37);
  EXPECT_EQ(IsSubstituteTile(135, 4, 108, RULE_JOKERS), 37);
  EXPECT_EQ(IsSubstituteTile(113, 4, -1, RULE_JOKERS | RULE_SUBSTITUTE_TILE), 0);
  EXPECT_EQ(IsSubstituteTile(-1, 4, -1, RULE_JOKERS), 0);
  EXPECT_EQ(SubstituteCodeFor(4, -1, 0), 37);
  EXPECT_EQ(IsSubstituteCode(36, -1, -1, 0), 0);
}

TEST(CountTiles, AddsWithoutClearingAndSkipsIdsWithoutAFace) {
  // Using the code -10 as an index would write into the array in front of counts, so a changed
  // guard value shows an id that was not skipped.
  struct Guarded {
    int before[16];
    TileCountArray counts;
    int after[16];
  } g;
  std::memset(&g, 0x5A, sizeof(g));
  std::memset(g.counts, 0, sizeof(g.counts));
  g.counts[1] = 1;
  const TileId tiles[] = {0, 9, -1, 152, 200, -5, 1000000, 151, 36, 167};
  // Only 0, 9, 151 and 36 have a face. The first two share code 1, which goes from the preset 1 to
  // 3.
  EXPECT_EQ(CountTiles(tiles, 10, g.counts, 0), 4);
  EXPECT_EQ(g.counts[1], 3);
  EXPECT_EQ(g.counts[11], 1);
  EXPECT_EQ(g.counts[56], 1);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(g.before[i], 0x5A5A5A5A);
    EXPECT_EQ(g.after[i], 0x5A5A5A5A);
  }
  EXPECT_EQ(CountTiles(tiles, 0, g.counts, 0), 0);
  EXPECT_EQ(CountTiles(tiles, -3, g.counts, 0), 0);
}

TEST(Collect, KeepsListOrderStopsAtMaxAndSkipsEmptyPlaces) {
  const TileId tiles[] = {-1, 27, 3, 9, -1, 0, 152};
  TileId out[4] = {-9, -9, -9, -9};
  // Tile 18 has code 1, as do 27, 9 and 0. The limit of two ends the search before 0, and the
  // unused place keeps its -9.
  EXPECT_EQ(CollectMatchingTiles(tiles, 7, 18, out, 2, 0), 2);
  EXPECT_EQ(out[0], 27);
  EXPECT_EQ(out[1], 9);
  EXPECT_EQ(out[2], -9);
  EXPECT_EQ(CollectTilesByCode(tiles, 7, 1, out, 4, 0), 3);
  // This 0 is tile id 0, a real match, and not an empty place.
  EXPECT_EQ(out[2], 0);
  // An invalid claimed tile matches nothing, not even other invalid ids.
  EXPECT_EQ(CollectMatchingTiles(tiles, 7, 170, out, 4, 0), 0);
  // The list does contain 152, whose code is -10, and still it must not be collected.
  EXPECT_EQ(CollectTilesByCode(tiles, 7, -10, out, 4, 0), 0);
}

int SwappedSuit(TileId tile, DWORD flags) {
  // Calls the default function directly and not through the hooks, otherwise it would end up
  // calling itself.
  const int suit = TileSuit(tile, flags);
  return suit == 0 ? 1 : (suit == 1 ? 0 : suit);
}
int EveryCodeIsFlower(int, TileId, TileId, DWORD) { return 1; }
int RedDragonSubstitute(int, int, DWORD) { return 35; }

TEST_F(HookGuard, InstalledHooksReachEveryTileFunction) {
  TileCodingHooks hooks = {};
  hooks.pfnTileSuit = &SwappedSuit;
  hooks.pfnIsFlowerCode = &EveryCodeIsFlower;
  hooks.pfnSubstituteCode = &RedDragonSubstitute;
  const TileCodingHooks old = InstallTileCodingHooks(hooks);
  EXPECT_EQ(old.pfnTileSuit, &TileSuit);

  const TileCodingHooks now = CurrentTileCodingHooks();
  EXPECT_EQ(now.pfnTileSuit, &SwappedSuit);
  EXPECT_EQ(now.pfnTileRank, &TileRank);  // null members install the defaults
  EXPECT_EQ(now.pfnIsJokerCode, &IsJokerCode);

  // With suits 0 and 1 exchanged, tile 0 gets code 11 and tile 36 code 1. The reverse lookup must
  // follow the same hook, so code 1 now leads to id 36.
  EXPECT_EQ(TileCode(0, 0), 11);
  EXPECT_EQ(TileCode(36, 0), 1);
  EXPECT_EQ(TileIdFromCode(1, 0), 36);
  EXPECT_EQ(IsFlowerTile(0, -1, -1, 0), 1);
  // Tile 112 has code 35, the one the installed hook names as the substitute.
  EXPECT_EQ(IsSubstituteTile(112, -1, -1, 0), 35);
  EXPECT_EQ(IsJokerTile(36, 0, -1, RULE_JOKERS), 0);  // joker 0 has code 11 now, tile 36 code 1
  EXPECT_EQ(IsJokerTile(45, 36, -1, RULE_JOKERS), 1);
  TileCountArray counts = {};
  const TileId tiles[] = {0, 36};
  CountTiles(tiles, 2, counts, 0);
  EXPECT_EQ(counts[11], 1);
  EXPECT_EQ(counts[1], 1);

  // Puts the old set back within the test, to show that the value returned by
  // InstallTileCodingHooks is enough to restore the default coding.
  InstallTileCodingHooks(old);
  EXPECT_EQ(TileCode(0, 0), 1);
  EXPECT_EQ(IsFlowerTile(0, -1, -1, 0), 0);
  EXPECT_EQ(IsSubstituteTile(112, -1, -1, 0), 0);
}

}  // namespace
