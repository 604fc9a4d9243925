/*
 * Checks the rules that decide which tiles may be claimed (pungs, kongs, chows, concealed kongs
 * and flowers) and the step that splits jokers off from the counts. A test lists faces and Hand
 * turns them into tile ids. The id list then goes to a Find or Collect function, which writes the
 * chosen ids, or its counts go to a Can function, which only answers. Lists of ids end at the
 * first -1, and a refused claim answers 0. Where a joker tile is expected, -1 means there is none.
 */
#include "rules/claims.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <vector>

namespace {

// The k-th physical copy of a face.
TileId Copy(int code, int k = 0) {
  const TileId first = TileIdFromCode(code, 0);
  // Faces above 40 have a single copy, so k is ignored for them.
  if (code > 40) return first;
  // Copies of one face lie 9 ids apart in the suits and 7 apart in the honours. Face 9 starts at
  // id 8, so its copy 2 is 8 + 9 * 2 = 26.
  return first + (code > 30 ? 7 : 9) * k;
}

// A plain array cannot be returned by value, so it travels inside this struct. The conversion lets
// the result go straight to functions that take a TileCountArray.
struct HandCounts {
  TileCountArray c = {};
  operator const TileCountArray&() const { return c; }
};

// A 32-place hand list of the given faces, copies numbered in order of appearance.
struct Hand {
  TileId places[kHandListSize];
  // The next copy number for each face, indexed by face code, so codes must stay below 64.
  int used[64] = {};
  Hand(std::initializer_list<int> codes) : Hand(std::vector<int>(codes)) {}
  explicit Hand(const std::vector<int>& codes) {
    // Places past the listed faces must read as empty, so the whole list is set to -1 before any
    // tile goes in. A list may name at most kHandListSize faces.
    for (TileId& p : places) p = -1;
    int i = 0;
    // Hand{5, 2, 5, 3} becomes copy 0 of 5, copy 0 of 2, copy 1 of 5 and copy 0 of 3.
    for (int code : codes) places[i++] = Copy(code, used[code]++);
  }
  HandCounts counts() const {
    HandCounts h;
    CountTiles(places, kHandListSize, h.c, 0);
    return h;
  }
};

// Reading stops at the first -1 or after n places, so anything written behind the end mark goes
// unnoticed here. Tests that care about the tail check it separately.
std::vector<TileId> Listed(const TileId* out, int n) {
  std::vector<TileId> v;
  for (int i = 0; i < n && out[i] != -1; ++i) v.push_back(out[i]);
  return v;
}

TEST(PungKong, CopiesInHandDecideAndOutputKeepsHandOrder) {
  struct Case {
    Hand hand;
    int pung, kong;
    std::vector<TileId> pungOut, kongOut;
  };
  // Two copies in hand give a pung and three also a kong. The last hand holds four, among them the
  // very id being discarded, and still only the first two or three are listed.
  const Case cases[] = {
      {Hand{2, 3, 4}, 0, 0, {}, {}},
      {Hand{5, 2, 3}, 0, 0, {}, {}},
      {Hand{5, 2, 5, 3}, CLAIM_PUNG, 0, {Copy(5, 0), Copy(5, 1)}, {}},
      {Hand{5, 5, 2, 5}, CLAIM_PUNG, CLAIM_KONG, {Copy(5, 0), Copy(5, 1)}, {Copy(5, 0), Copy(5, 1), Copy(5, 2)}},
      {Hand{5, 5, 5, 5}, CLAIM_PUNG, CLAIM_KONG, {Copy(5, 0), Copy(5, 1)}, {Copy(5, 0), Copy(5, 1), Copy(5, 2)}},
  };
  const TileId discard = Copy(5, 3);
  for (const Case& c : cases) {
    TileId out[kHandListSize];
    // The buffer starts with a pattern that is not -1, so an end mark found later must have been
    // written by the call.
    std::memset(out, 0x11, sizeof(out));
    EXPECT_EQ(FindPungTiles(c.hand.places, kHandListSize, discard, -1, -1, 0, out), c.pung);
    EXPECT_EQ(Listed(out, kHandListSize), c.pungOut);
    for (int i = static_cast<int>(c.pungOut.size()); i < kHandListSize; ++i) EXPECT_EQ(out[i], -1);
    // The buffer still holds the pung's tiles here. In the third case the kong is refused, so the
    // list comes back empty only if the call resets it.
    EXPECT_EQ(FindKongTiles(c.hand.places, kHandListSize, discard, -1, -1, 0, out), c.kong);
    EXPECT_EQ(Listed(out, kHandListSize), c.kongOut);
  }
}

TEST(PungKong, HonoursAndTheVariantRuleWord) {
  Hand hand{31, 31, 31, 37, 37};
  TileId out[kHandListSize];
  // Under this rule word pungs and kongs of honours are still granted, although
  // VariantForbidsChows shows the same word refusing chows.
  EXPECT_EQ(FindKongTiles(hand.places, kHandListSize, Copy(31, 3), -1, -1, 0x80003300, out), CLAIM_KONG);
  EXPECT_EQ(FindPungTiles(hand.places, kHandListSize, Copy(37, 2), -1, -1, 0x80003300, out), CLAIM_PUNG);
  EXPECT_EQ(out[0], Copy(37, 0));
}

TEST(PungKong, InvalidIdsNeverClaim) {
  // Stray ids from the network share the code -10; they neither count nor match.
  TileId hand[kHandListSize];
  for (TileId& t : hand) t = -1;
  hand[0] = 152;
  hand[1] = 160;
  hand[2] = 1000;
  TileId out[kHandListSize];
  // The first id also lies in the hand, and -1 equals the 29 empty places, so comparing raw ids
  // would find matches for both.
  for (TileId tile : {152, 170, -1, -100}) {
    EXPECT_EQ(FindPungTiles(hand, kHandListSize, tile, -1, -1, 0, out), 0) << tile;
    EXPECT_EQ(FindKongTiles(hand, kHandListSize, tile, -1, -1, 0, out), 0) << tile;
    EXPECT_EQ(FindChowPairs(hand, kHandListSize, tile, -1, -1, 0, out, kHandListSize), 0) << tile;
    EXPECT_EQ(out[0], -1);
  }
  TileCountArray counts = {};
  EXPECT_EQ(CanTakeFlower(counts, 200, -1, -1, 0), 0);
}

// The claimed tile is a joker (face 5); jokerTile2 names face 31.
TEST(JokerClaims, DiscardedJokerUnderEachRuleBit) {
  const TileId j1 = Copy(5, 0), j2 = Copy(31, 0);
  Hand hand{5, 5, 5, 4, 6};  // holds the joker face three times and both chow partners
  const HandCounts counts = hand.counts();
  struct Case {
    DWORD flags;
    int pung, kong, chow;
  };
  // With jokers in play a discarded joker can be claimed only when RULE_JOKER_AS_TILE is set as
  // well; the substitute and honour chow bits do not open it. In the last row only the chow is
  // lost, because pungs and kongs do not pass through that gate.
  const Case cases[] = {
      {0, CLAIM_PUNG, CLAIM_KONG, CLAIM_CHOW},  // no jokers in play: a plain 5
      {RULE_JOKERS, 0, 0, 0},
      {RULE_JOKERS | RULE_JOKER_AS_TILE, CLAIM_PUNG, CLAIM_KONG, CLAIM_CHOW},
      {RULE_JOKERS | RULE_SUBSTITUTE_TILE, 0, 0, 0},
      {RULE_JOKERS | RULE_HONOUR_CHOWS, 0, 0, 0},
      {RULE_JOKERS | RULE_JOKER_AS_TILE | RULE_NO_CHOW, CLAIM_PUNG, CLAIM_KONG, 0},
      {RULE_JOKER_AS_TILE, CLAIM_PUNG, CLAIM_KONG, 0},  // gate: joker-as-tile needs jokers in play
  };
  const TileId discard = Copy(5, 3);
  for (const Case& c : cases) {
    EXPECT_EQ(CanPung(counts, discard, j1, j2, c.flags), c.pung) << std::hex << c.flags;
    EXPECT_EQ(CanKong(counts, discard, j1, j2, c.flags), c.kong) << std::hex << c.flags;
    EXPECT_EQ(CanChow(counts, discard, j1, j2, c.flags), c.chow) << std::hex << c.flags;
  }
}

TEST(JokerClaims, JokersInHandNeverStandInForTheClaimedFace) {
  const TileId j1 = Copy(5, 0);
  Hand hand{5, 5, 7};
  const HandCounts counts = hand.counts();
  // One 7 in hand and the claimed 7 make two. The two jokers could fill up a pung, but a claim
  // needs natural copies from the hand.
  EXPECT_EQ(CanPung(counts, Copy(7, 1), j1, -1, RULE_JOKERS), 0);
  EXPECT_EQ(CanPung(counts, Copy(7, 1), j1, -1, RULE_JOKERS | RULE_JOKER_AS_TILE), 0);
  // Chow 4-5-6 needs the joker face as a natural 5: only when jokers count as tiles.
  Hand partners{5, 6};
  EXPECT_EQ(CanChow(partners.counts(), Copy(4), j1, -1, RULE_JOKERS), 0);
  EXPECT_EQ(CanChow(partners.counts(), Copy(4), j1, -1, RULE_JOKERS | RULE_JOKER_AS_TILE), CLAIM_CHOW);
}

TEST(Chow, RuleCombinationGate) {
  Hand hand{2, 3};
  const HandCounts counts = hand.counts();
  const TileId discard = Copy(1);
  // Indexed by H (honour chows), K (jokers as tiles), S (substitute): goes on
  // always, only with jokers in play, or never.
  enum { ALWAYS, WITH_JOKERS, NEVER };
  // The substitute rule together with honour chows shuts chows off entirely. Otherwise either of K
  // and S makes them depend on jokers being in play, and with neither set they are always open. H0
  // K1 S0 is therefore refused at J0 and granted at J1.
  const int gate[2][2][2] = {{{ALWAYS, WITH_JOKERS}, {WITH_JOKERS, WITH_JOKERS}},
                             {{ALWAYS, NEVER}, {WITH_JOKERS, NEVER}}};
  for (int h = 0; h < 2; ++h)
    for (int k = 0; k < 2; ++k)
      for (int s = 0; s < 2; ++s)
        for (int j = 0; j < 2; ++j) {
          const DWORD flags = (h ? RULE_HONOUR_CHOWS : 0) | (k ? RULE_JOKER_AS_TILE : 0) |
                              (s ? RULE_SUBSTITUTE_TILE : 0) | (j ? RULE_JOKERS : 0);
          const int g = gate[h][k][s];
          const int want = (g == ALWAYS || (g == WITH_JOKERS && j)) ? CLAIM_CHOW : 0;
          // The hand is a natural 2-3 next to a discarded 1 and no joker face is named, so the
          // flags alone decide the answer.
          EXPECT_EQ(CanChow(counts, discard, -1, -1, flags), want) << "H" << h << " K" << k << " S" << s << " J" << j;
        }
}

TEST(Chow, RunsAtTheEdgesOfASuit) {
  struct Case {
    int discard;
    std::vector<int> hand;
    int chow;
  };
  // Suits run 1-9, 11-19 and 21-29, with unused codes between them. A run therefore neither wraps
  // from 9 to 1 nor crosses the gap, as 9 with 8 and 11 shows. For a 5, the pair 3 and 7 fails
  // because both lie two away on opposite sides.
  const Case cases[] = {
      {1, {2, 3}, CLAIM_CHOW},   {1, {2, 4}, 0},           {1, {8, 9}, 0},  // rank 1 needs 2 and 3
      {9, {7, 8}, CLAIM_CHOW},   {9, {8, 11}, 0},          {9, {11, 12}, 0},
      {2, {1, 3}, CLAIM_CHOW},   {2, {3, 4}, CLAIM_CHOW},  {2, {4, 5}, 0},
      {8, {7, 9}, CLAIM_CHOW},   {8, {6, 7}, CLAIM_CHOW},  {8, {9, 11}, 0},
      {5, {3, 4}, CLAIM_CHOW},   {5, {4, 6}, CLAIM_CHOW},  {5, {6, 7}, CLAIM_CHOW}, {5, {3, 7}, 0},
      {11, {9, 12}, 0},          {21, {19, 22}, 0},        {29, {27, 28}, CLAIM_CHOW},
      {5, {5, 5}, 0},            {5, {}, 0},
  };
  for (const Case& c : cases) {
    Hand hand(c.hand);
    EXPECT_EQ(CanChow(hand.counts(), Copy(c.discard, 3), -1, -1, 0), c.chow) << "discard " << c.discard;
  }
}

TEST(Chow, HonourGroupsOnlyWithTheRule) {
  struct Case {
    int discard;
    std::vector<int> hand;
    int withRule;
  };
  // Three different winds out of 31-34 form a group even when not adjacent, such as 31-32-34,
  // while the dragons 35-37 form one group of their own. Two equal partners or a mix of winds and
  // dragons fail.
  const Case cases[] = {
      {31, {32, 33}, CLAIM_CHOW}, {31, {32, 34}, CLAIM_CHOW}, {34, {31, 33}, CLAIM_CHOW},
      {31, {32, 32}, 0},          {31, {32}, 0},              {34, {35, 36}, 0},
      {35, {36, 37}, CLAIM_CHOW}, {37, {35, 36}, CLAIM_CHOW}, {35, {36, 36}, 0},
      {35, {33, 34}, 0},
  };
  for (const Case& c : cases) {
    Hand hand(c.hand);
    EXPECT_EQ(CanChow(hand.counts(), Copy(c.discard, 3), -1, -1, 0), 0) << c.discard;
    EXPECT_EQ(CanChow(hand.counts(), Copy(c.discard, 3), -1, -1, RULE_HONOUR_CHOWS), c.withRule) << c.discard;
  }
}

TEST(Chow, SubstituteTileClaimsAsTheJokerFace) {
  // Jokers are face 5; the white dragon plays as a natural 5.
  const TileId j1 = Copy(5, 0);
  const DWORD flags = RULE_JOKERS | RULE_SUBSTITUTE_TILE;
  Hand hand{4, 6};
  // The discarded 37 is read as 5 and completes 4-5-6. Without the substitute rule, in the next
  // check, it stays a dragon and fits nothing.
  EXPECT_EQ(CanChow(hand.counts(), Copy(37, 0), j1, -1, flags), CLAIM_CHOW);
  EXPECT_EQ(CanChow(hand.counts(), Copy(37, 0), j1, -1, RULE_JOKERS | RULE_JOKER_AS_TILE), 0);
  Hand withSubstitute{37, 6};  // 37 stands for the 5 in the hand as well
  EXPECT_EQ(CanChow(withSubstitute.counts(), Copy(4, 1), j1, -1, flags), CLAIM_CHOW);
}

TEST(Chow, VariantForbidsChows) {
  Hand hand{2, 3, 4, 6};
  TileId out[kHandListSize];
  // Under plain rules the 5 would go with 3-4 and with 4-6, so the refusal comes from the rule
  // word.
  EXPECT_EQ(FindChowPairs(hand.places, kHandListSize, Copy(5, 1), -1, -1, 0x80003300, out, kHandListSize), 0);
  EXPECT_EQ(out[0], -1);
  EXPECT_EQ(CanChow(hand.counts(), Copy(5, 1), -1, -1, RULE_NO_CHOW), 0);
}

TEST(ChowPairs, EveryPairInHandOrderOnePerCopy) {
  Hand hand{3, 4, 4, 6, 7, 9};
  TileId out[kHandListSize];
  EXPECT_EQ(FindChowPairs(hand.places, kHandListSize, Copy(5, 3), -1, -1, 0, out, kHandListSize), CLAIM_CHOW);
  // Ids come two by two, ordered by the place of the pair's first tile and then of its second:
  // 3-4, 3-4, 4-6, 4-6, 6-7. Both copies of 4 give pairs of their own, and 9 is too far from 5 to
  // appear.
  const std::vector<TileId> want = {Copy(3),    Copy(4, 0), Copy(3),    Copy(4, 1), Copy(4, 0),
                                    Copy(6),    Copy(4, 1), Copy(6),    Copy(6),    Copy(7)};
  EXPECT_EQ(Listed(out, kHandListSize), want);

  Hand none{5, 5, 9};
  EXPECT_EQ(FindChowPairs(none.places, kHandListSize, Copy(5, 3), -1, -1, 0, out, kHandListSize), 0);
  EXPECT_EQ(out[0], -1);
  // One hand tile: no pairs, the whole-hand result still comes back.
  TileId single[1] = {Copy(4)};
  EXPECT_EQ(FindChowPairs(single, 1, Copy(5), -1, -1, 0, out, kHandListSize), 0);
}

TEST(ChowPairs, StopsAtTheCapacity) {
  // Four copies each of 3, 4, 6 and 7 around a discarded 5 make 48 pairs.
  Hand hand{3, 3, 3, 3, 4, 4, 4, 4, 6, 6, 6, 6, 7, 7, 7, 7};
  struct Case {
    int capacity, written;
  };
  // Capacity counts ids, not pairs, and half a pair is never written: room for 5 takes two pairs
  // and leaves one place at -1. The claim is still reported when nothing fits.
  for (const Case& c : {Case{32, 32}, Case{5, 4}, Case{1, 0}, Case{0, 0}}) {
    TileId out[kHandListSize + 8];
    for (TileId& t : out) t = 777;
    EXPECT_EQ(FindChowPairs(hand.places, kHandListSize, Copy(5, 0), -1, -1, 0, out, c.capacity), CLAIM_CHOW);
    for (int i = 0; i < c.written; ++i) EXPECT_NE(out[i], -1) << i;
    for (int i = c.written; i < c.capacity; ++i) EXPECT_EQ(out[i], -1) << i;
    // The eight extra places hold 777 as a guard, which must survive the call.
    for (int i = c.capacity; i < kHandListSize + 8; ++i) EXPECT_EQ(out[i], 777) << "written past capacity at " << i;
  }
  TileId out[kHandListSize];
  FindChowPairs(hand.places, kHandListSize, Copy(5, 0), -1, -1, 0, out, kHandListSize);
  EXPECT_EQ(out[0], Copy(3, 0));
  EXPECT_EQ(out[1], Copy(4, 0));
  // The four 3s and four 4s alone make 16 pairs, exactly 32 ids, so the list ends with their last
  // copies before any pair with a 6.
  EXPECT_EQ(out[30], Copy(3, 3));
  EXPECT_EQ(out[31], Copy(4, 3));
}

TEST(ConcealedKong, LowestFaceHeldExactlyFourTimes) {
  Hand hand{9, 9, 31, 9, 31, 31, 9, 31, 2};
  TileId out[kHandListSize];
  EXPECT_EQ(FindConcealedKongTiles(hand.places, kHandListSize, -1, -1, 0, out), CLAIM_KONG);
  EXPECT_EQ(Listed(out, kHandListSize), (std::vector<TileId>{Copy(9, 0), Copy(9, 1), Copy(9, 2), Copy(9, 3)}));

  // A joker face is skipped unless jokers count as tiles.
  const TileId j1 = Copy(9, 0);
  // With face 9 as the joker, its four copies no longer count and the search moves on to the next
  // face held four times, 31.
  EXPECT_EQ(FindConcealedKongTiles(hand.places, kHandListSize, j1, -1, RULE_JOKERS, out), CLAIM_KONG);
  EXPECT_EQ(out[0], Copy(31, 0));
  EXPECT_EQ(CollectConcealedKong(hand.places, kHandListSize, 5, j1, -1, RULE_JOKERS | RULE_JOKER_AS_TILE, out),
            CLAIM_KONG);
  EXPECT_EQ(out[0], Copy(9, 0));

  Hand three{9, 9, 9, 2};
  EXPECT_EQ(FindConcealedKongTiles(three.places, kHandListSize, -1, -1, 0, out), 0);
  EXPECT_EQ(out[0], -1);

  TileCountArray counts = {};
  // Five copies are not a kong, and an unsuccessful search sets the code to 0. Once slot 63 holds
  // four, the scan passes over the five and finds it.
  counts[5] = 5;
  int code = -1;
  EXPECT_EQ(FindConcealedKongCode(counts, -1, -1, -1, 0, &code), 0);
  EXPECT_EQ(code, 0);
  counts[63] = 4;
  EXPECT_EQ(FindConcealedKongCode(counts, -1, -1, -1, 0, &code), CLAIM_KONG);
  EXPECT_EQ(code, 63);
}

TEST(Flower, HeldFlowerFaceOnly) {
  Hand hand{41, 2};
  const HandCounts counts = hand.counts();
  // The claimed flower must be of a face already held. 42 is a flower not in the hand, and 2 is
  // held but is no flower.
  EXPECT_EQ(CanTakeFlower(counts, Copy(41), -1, -1, 0), CLAIM_FLOWER);
  EXPECT_EQ(CanTakeFlower(counts, Copy(42), -1, -1, 0), 0);
  EXPECT_EQ(CanTakeFlower(counts, Copy(2), -1, -1, 0), 0);
}

TEST(PrepareCounts, JokerPoolsAndSubstituteMove) {
  const TileId j1 = Copy(5, 0), j2 = Copy(31, 0);
  Hand hand{5, 5, 31, 37, 37, 2};
  struct Case {
    DWORD flags;
    int keep;
    int pool1, pool2, at5, at31, at37;
  };
  // With the substitute rule the two 5s go to the first pool before the two 37s move into slot 5.
  // In the other order the dragons would be pooled too, giving 4 instead of 2.
  const Case cases[] = {
      {0, 0, 0, 0, 2, 1, 2},
      {RULE_JOKERS, 0, 2, 1, 0, 0, 2},
      {RULE_JOKERS | RULE_JOKER_AS_TILE, 1, 0, 0, 2, 1, 2},
      {RULE_JOKERS | RULE_JOKER_AS_TILE, 0, 2, 1, 0, 0, 2},
      {RULE_JOKERS | RULE_SUBSTITUTE_TILE, 0, 2, 1, 2, 0, 0},
      {RULE_SUBSTITUTE_TILE, 0, 0, 0, 2, 1, 2},  // nothing moves without jokers in play
  };
  for (const Case& c : cases) {
    // The call changes the counts in place, so each case starts from a fresh set.
    HandCounts h = hand.counts();
    TileCountArray& counts = h.c;
    int code = -1, pool2 = -1;
    EXPECT_EQ(PrepareCounts(counts, Copy(3), j1, j2, &code, c.flags, c.keep, &pool2), c.pool1) << c.flags;
    EXPECT_EQ(code, 3);
    // The claimed tile itself has been added: the hand holds no 3 beforehand.
    EXPECT_EQ(counts[3], 1);
    EXPECT_EQ(pool2, c.pool2) << c.flags;
    EXPECT_EQ(counts[5], c.at5) << c.flags;
    EXPECT_EQ(counts[31], c.at31) << c.flags;
    EXPECT_EQ(counts[37], c.at37) << c.flags;
  }
  HandCounts h = hand.counts();
  int code = -1;
  // The second pool may be left out with a null pointer, and an id without a face yields code 0.
  PrepareCounts(h.c, 152, -1, -1, &code, 0, 0, nullptr);
  EXPECT_EQ(code, 0);
}

}  // namespace
