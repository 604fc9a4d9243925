/*
 * Decides whether a hand may claim a tile and which hand tiles would go with it. The tests work on
 * an array of counts indexed by tile code; the finders count a hand list into such an array, run
 * the matching test, then collect the tiles. A chow takes the longest path: CanChow copies the
 * counts, PrepareCounts adds the tile and rearranges joker and substitute faces, and ChowPossible
 * looks for a run or honour group through the resulting code. No state is kept between calls, and
 * the public tests leave the caller's counts untouched.
 */
#include "rules/claims.h"

#include <cstring>

#include "rules/logic_utils.h"

namespace {

// Counts outside the array read as none, so runs near the top code stay inside it.
int CountAt(const TileCountArray& counts, int code) { return IsCountableCode(code) ? counts[code] : 0; }

bool Held(const TileCountArray& counts, int code) { return CountAt(counts, code) > 0; }

// With jokers in play, a joker tile cannot be claimed unless RULE_JOKER_AS_TILE lets it count as
// an ordinary tile.
bool JokerRefused(TileId tile, TileId jokerTile1, TileId jokerTile2, DWORD ruleFlags) {
  return (ruleFlags & RULE_JOKERS) && !(ruleFlags & RULE_JOKER_AS_TILE) &&
         IsJokerTile(tile, jokerTile1, jokerTile2, ruleFlags);
}

// Which rule combinations allow a chow claim at all.
bool ChowRulesAllow(DWORD ruleFlags) {
  const bool jokers = ruleFlags & RULE_JOKERS;
  const bool honour = ruleFlags & RULE_HONOUR_CHOWS;
  const bool asTile = ruleFlags & RULE_JOKER_AS_TILE;
  const bool substitute = ruleFlags & RULE_SUBSTITUTE_TILE;
  // With neither flag set the other rules do not matter. Otherwise RULE_JOKERS must be on, and
  // honour chows together with the substitute rule rule out every chow.
  if (!asTile && !substitute) return true;
  if (honour && substitute) return false;
  return jokers;
}

// Any two other faces of the same group are enough, in any order: for code 32, holding 31 and 34
// gives two others and passes. The count of the code itself is not looked at, and several copies
// of one face count once.
bool HonourGroupChow(const TileCountArray& counts, int code) {
  int first = 0, last = 0;
  if (IsWindCode(code)) {
    first = 31;
    last = 34;
  } else if (IsDragonCode(code)) {
    first = 35;
    last = 37;
  } else {
    return false;
  }
  int others = 0;
  for (int c = first; c <= last; ++c) {
    if (c != code && Held(counts, c)) ++others;
  }
  return others >= 2;
}

bool Run(const TileCountArray& counts, int a) { return Held(counts, a) && Held(counts, a + 1) && Held(counts, a + 2); }

void ClearCounts(TileCountArray& counts) { std::memset(counts, 0, sizeof(TileCountArray)); }

}  // namespace

int PrepareCounts(TileCountArray& counts, TileId tile, TileId jokerTile1, TileId jokerTile2, int* tileCode,
                  DWORD ruleFlags, int keepJokers, int* pool2) {
  int code1 = 0, code2 = 0;
  GetJokerCodes(jokerTile1, jokerTile2, ruleFlags, &code1, &code2);

  // The code stays 0 for a tile without a valid suit, rank or countable slot, and nothing is added
  // to the counts then.
  int code = 0;
  if (HookTileSuit(tile, ruleFlags) != -1 && HookTileRank(tile, ruleFlags) != 0) {
    code = TileCode(tile, ruleFlags);
    if (IsCountableCode(code)) {
      ++counts[code];
    } else {
      code = 0;
    }
  }
  // This is the tile's face before any substitute move below, so CanChow has to translate a
  // substitute tile itself.
  if (tileCode) *tileCode = code;

  int second = 0;
  int first = 0;
  if (ruleFlags & RULE_JOKERS) {
    if (!((ruleFlags & RULE_JOKER_AS_TILE) && keepJokers)) {
      // The tile was added first, so a joker tile goes into the pool along with those in the hand.
      // If both jokers share one face, pool 1 takes them all and pool 2 finds the slot already
      // empty.
      if (jokerTile1 >= 0 && IsCountableCode(code1)) {
        first = counts[code1];
        counts[code1] = 0;
      }
      if (jokerTile2 >= 0 && IsCountableCode(code2)) {
        second += counts[code2];
        counts[code2] = 0;
      }
    }
    if (ruleFlags & RULE_SUBSTITUTE_TILE) {
      // Without a first joker tile code1 is 0, a slot no scan reads.
      const int substitute = SubstituteCodeFor(jokerTile1, jokerTile2, ruleFlags);
      if (code1 >= 0 && code1 < kTileCodeSlots && IsCountableCode(substitute) && substitute != code1) {
        counts[code1] = counts[substitute];
        counts[substitute] = 0;
      }
    }
  }
  if (pool2) *pool2 = second;
  return first;
}

int ChowPossible(const TileCountArray& counts, int code, TileId jokerTile1, TileId jokerTile2, DWORD ruleFlags) {
  if (!IsCountableCode(code)) return 0;
  if (HookIsHonourCode(code, jokerTile1, jokerTile2, ruleFlags)) {
    if (!(ruleFlags & RULE_HONOUR_CHOWS)) return 0;
    return HonourGroupChow(counts, code) ? 1 : 0;
  }
  // Only runs that stay within one suit are tried. For rank 8 these start at code - 1 and code - 2
  // (7-8-9 and 6-7-8); a run starting at 8 would spill into the next block of ten. Each run
  // includes the code itself, so the tile must already be in the counts.
  const int rank = code % 10;
  bool found = false;
  switch (rank) {
    case 1:
      found = Run(counts, code);
      break;
    case 2:
      found = Run(counts, code - 1) || Run(counts, code);
      break;
    case 8:
      found = Run(counts, code - 1) || Run(counts, code - 2);
      break;
    case 9:
      found = Run(counts, code - 2);
      break;
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
      found = Run(counts, code - 2) || Run(counts, code - 1) || Run(counts, code);
      break;
    default:
      break;
  }
  return found ? 1 : 0;
}

int CanPung(const TileCountArray& counts, TileId tile, TileId jokerTile1, TileId jokerTile2, DWORD ruleFlags) {
  if (JokerRefused(tile, jokerTile1, jokerTile2, ruleFlags)) return 0;
  // The counts exclude the claimed tile, so two in the hand make three. Jokers in the hand are not
  // used to fill the gap.
  return CountAt(counts, TileCode(tile, ruleFlags)) >= 2 ? CLAIM_PUNG : 0;
}

int CanKong(const TileCountArray& counts, TileId tile, TileId jokerTile1, TileId jokerTile2, DWORD ruleFlags) {
  if (JokerRefused(tile, jokerTile1, jokerTile2, ruleFlags)) return 0;
  return CountAt(counts, TileCode(tile, ruleFlags)) >= 3 ? CLAIM_KONG : 0;
}

int CanChow(const TileCountArray& counts, TileId tile, TileId jokerTile1, TileId jokerTile2, DWORD ruleFlags) {
  if (ruleFlags & RULE_NO_CHOW) return 0;
  if (JokerRefused(tile, jokerTile1, jokerTile2, ruleFlags)) return 0;
  if (!ChowRulesAllow(ruleFlags)) return 0;

  // PrepareCounts changes the array it is given, so it works on a copy.
  TileCountArray prepared;
  std::memcpy(prepared, counts, sizeof(TileCountArray));
  int code = 0;
  int pool2 = 0;
  // keepJokers is 1, so under RULE_JOKER_AS_TILE the jokers stay on their faces and can form runs.
  // Otherwise they move to the pools, whose sizes are ignored here: no joker fills a gap in a
  // claimed chow.
  PrepareCounts(prepared, tile, jokerTile1, jokerTile2, &code, ruleFlags, 1, &pool2);
  if (code == 0) return 0;  // no valid tile to claim
  // The substitute tiles now sit on the first joker's face, so the run must be looked for there.
  if ((ruleFlags & RULE_SUBSTITUTE_TILE) && IsSubstituteCode(code, jokerTile1, jokerTile2, ruleFlags)) {
    int code1 = 0;
    GetJokerCodes(jokerTile1, -1, ruleFlags, &code1, nullptr);
    code = code1;
  }
  return ChowPossible(prepared, code, jokerTile1, jokerTile2, ruleFlags) ? CLAIM_CHOW : 0;
}

int FindConcealedKongCode(const TileCountArray& counts, TileId, TileId jokerTile1, TileId jokerTile2,
                          DWORD ruleFlags, int* code) {
  if (code) *code = 0;
  const bool skipJokers = (ruleFlags & RULE_JOKERS) && !(ruleFlags & RULE_JOKER_AS_TILE);
  for (int c = 1; c < kTileCodeSlots; ++c) {
    // The count must be exactly four. Scanning upwards makes the lowest such code win.
    if (counts[c] != 4) continue;
    if (skipJokers && HookIsJokerCode(c, jokerTile1, jokerTile2, ruleFlags)) continue;
    if (code) *code = c;
    return CLAIM_KONG;
  }
  return 0;
}

int CanTakeFlower(const TileCountArray& counts, TileId tile, TileId jokerTile1, TileId jokerTile2, DWORD ruleFlags) {
  const int code = TileCode(tile, ruleFlags);
  if (!HookIsFlowerCode(code, jokerTile1, jokerTile2, ruleFlags)) return 0;
  // The tile is not added to the counts, so they must already hold its face.
  return CountAt(counts, code) >= 1 ? CLAIM_FLOWER : 0;
}

namespace {

int CountHand(const TileId* hand, int n, TileCountArray& counts, DWORD ruleFlags) {
  ClearCounts(counts);
  return CountTiles(hand, n, counts, ruleFlags);
}

int FindMatching(const TileId* hand, int n, TileId tile, TileId jokerTile1, TileId jokerTile2, DWORD ruleFlags,
                 TileId* out, bool kong) {
  // Done before the test, so a refused claim leaves only -1 in the list.
  FillMinusOne(out, n);
  TileCountArray counts;
  CountHand(hand, n, counts, ruleFlags);
  const int result = kong ? CanKong(counts, tile, jokerTile1, jokerTile2, ruleFlags)
                          : CanPung(counts, tile, jokerTile1, jokerTile2, ruleFlags);
  if (result) CollectMatchingTiles(hand, n, tile, out, kong ? 3 : 2, ruleFlags);
  return result;
}

}  // namespace

int FindPungTiles(const TileId* hand, int n, TileId tile, TileId jokerTile1, TileId jokerTile2, DWORD ruleFlags,
                  TileId* out) {
  return FindMatching(hand, n, tile, jokerTile1, jokerTile2, ruleFlags, out, false);
}

int FindKongTiles(const TileId* hand, int n, TileId tile, TileId jokerTile1, TileId jokerTile2, DWORD ruleFlags,
                  TileId* out) {
  return FindMatching(hand, n, tile, jokerTile1, jokerTile2, ruleFlags, out, true);
}

int FindChowPairs(const TileId* hand, int n, TileId tile, TileId jokerTile1, TileId jokerTile2, DWORD ruleFlags,
                  TileId* out, int outCapacity) {
  FillMinusOne(out, n < outCapacity ? n : outCapacity);
  TileCountArray counts;
  CountHand(hand, n, counts, ruleFlags);
  // The result comes from the whole hand, so it stands even when there is no list to search or the
  // output has no room for a pair.
  const int result = CanChow(counts, tile, jokerTile1, jokerTile2, ruleFlags);
  if (n <= 1 || !hand || !out) return result;

  int written = 0;
  for (int i = 0; i + 1 < n; ++i) {
    if (hand[i] < 0) continue;
    for (int j = i + 1; j < n; ++j) {
      if (hand[j] < 0) continue;
      // Counting just these two tiles makes CanChow succeed only if both are needed. Claiming a 5
      // with 3, 4 and 6 of its suit in hand lists 3-4 and 4-6, while 3-6 fails. Duplicate tiles
      // give separate pairs.
      TileCountArray pair;
      ClearCounts(pair);
      const TileId two[2] = {hand[i], hand[j]};
      CountTiles(two, 2, pair, ruleFlags);
      if (!CanChow(pair, tile, jokerTile1, jokerTile2, ruleFlags)) continue;
      if (written + 2 > outCapacity) return result;
      out[written++] = hand[i];
      out[written++] = hand[j];
    }
  }
  return result;
}

int CollectConcealedKong(const TileId* hand, int n, TileId tile, TileId jokerTile1, TileId jokerTile2,
                         DWORD ruleFlags, TileId* out) {
  FillMinusOne(out, n);
  TileCountArray counts;
  CountHand(hand, n, counts, ruleFlags);
  int code = 0;
  // The tile argument has no influence on the search, which is why FindConcealedKongTiles can pass
  // -1.
  const int result = FindConcealedKongCode(counts, tile, jokerTile1, jokerTile2, ruleFlags, &code);
  if (result) CollectTilesByCode(hand, n, code, out, 4, ruleFlags);
  return result;
}

int FindConcealedKongTiles(const TileId* hand, int n, TileId jokerTile1, TileId jokerTile2, DWORD ruleFlags,
                           TileId* out) {
  return CollectConcealedKong(hand, n, -1, jokerTile1, jokerTile2, ruleFlags, out);
}
