/*
 * Decides whether a hand, given as a count per tile face plus two joker pools, is a win, and
 * writes its breakdown into a HandDecomposition. CheckWin refuses bad input and chooses whether
 * jokers are read as their own faces or as wild; either reading is prepared on a copy and goes to
 * TryWinPatterns. That function clears the result, tries the whole-hand patterns in a fixed order
 * and then falls back on the meld search. The search is a recursion between Analyze and Try over
 * one shared Search, whose counts and pools are changed in place and put back. Melds are recorded
 * only while a successful search unwinds, so the deepest one is written first.
 */
#include <cstring>
#include <initializer_list>

#include "rules/claims.h"
#include "rules/hand.h"
#include "rules/hand_detail.h"

using hand_detail::CountAt;

namespace {

constexpr int kMaxPool = 8;  // four tiles each of two faces

// Slot 0 is left out of the sum, as in the other loops over the counts.
int TileTotal(const TileCountArray& counts, int pool1, int pool2) {
  int total = pool1 + pool2;
  for (int c = 1; c < kTileCodeSlots; ++c) total += counts[c];
  return total;
}

// ---- the meld search ------------------------------------------------------------------------

struct Search {
  // Working copy that Try lowers and raises in place; after a Try it is as it was before, won or
  // lost.
  TileCountArray c;
  int pool1, pool2;
  int code1, code2;
  DWORD flags;
  // Owned by the caller and written only after the rest of the hand has been solved, so failed
  // branches leave nothing to undo.
  HandDecomposition* out;
};

// Declared early because Try and Analyze call each other. `from` is the lowest face that may still
// hold tiles; a nonzero pairDone forbids another pair.
int Analyze(Search& s, int from, int pairDone);

// How a successful step is written: AddMeld's type, code, gap and form.
struct Meld {
  int type, code, gap, form;
};

// Takes the natural tiles and the jokers, searches the rest and records the
// meld when it wins; the counts and pools are always put back.
bool Try(Search& s, int from, int pairDone, std::initializer_list<int> codes, int jokers, Meld m) {
  int removed = 0;
  // Stops at the first missing tile, and repeated codes each need their own copy: {5, 5, 5} with
  // two 5s in hand removes two and fails on the third.
  for (int code : codes) {
    if (s.c[code] <= 0) break;
    --s.c[code];
    ++removed;
  }
  bool won = false;
  if (removed == static_cast<int>(codes.size())) {
    int before1 = 0, before2 = 0;
    if (TakeJokers(&before1, &before2, &s.pool1, &s.pool2, jokers) == jokers && Analyze(s, from, pairDone)) {
      // Deeper calls have restored their own takes by now, so the differences are exactly this
      // meld's jokers: before1 of 2 and pool1 of 1 means one from the first pool. This must
      // precede the restore, which would make both differences zero.
      AddMeld(*s.out, m.type, m.code, before1 - s.pool1, before2 - s.pool2, s.code1, s.code2, m.gap, m.form);
      won = true;
    }
    // Stays inside this branch because before1 and before2 hold real pool sizes only once
    // TakeJokers has run; otherwise they are still zero.
    RestoreJokerPools(before1, before2, &s.pool1, &s.pool2);
  }
  // Puts back just the codes that were taken, which are the first `removed` entries of the list.
  for (auto it = codes.begin(); removed > 0; ++it, --removed) ++s.c[*it];
  return won;
}

bool TryJokersOnly(Search& s, int type, int jokers, int pairDone) {
  int before1 = 0, before2 = 0;
  bool won = false;
  // Starting at kTileCodeSlots skips the scan, since this is reached only when the natural tiles
  // are used up.
  if (TakeJokers(&before1, &before2, &s.pool1, &s.pool2, jokers) == jokers && Analyze(s, kTileCodeSlots, pairDone)) {
    AddJokerMeld(*s.out, type, before1 - s.pool1, before2 - s.pool2, s.code1, s.code2);
    won = true;
  }
  RestoreJokerPools(before1, before2, &s.pool1, &s.pool2);
  return won;
}

// Honour chows (with RULE_HONOUR_CHOWS): the three faces as AddMeld's code and
// form. A joker between two faces that are not neighbours stands between
// them; beside two neighbours it stands after them, or before them when they
// end their group (as 8-9 in a suit).
struct HonourChow {
  // c stays 0 in the joker table, where only a and b are natural tiles.
  int a, b, c;
  Meld meld;
};
// Three of the chows from 31 to 34 start at 31, so form tells them apart: 31-32-33 is 0, 31-33-34
// is 1 and 31-32-34 is 2.
constexpr HonourChow kHonourChows[] = {
    {31, 32, 33, {MELD_CHOW, 31, 0, 0}}, {31, 32, 34, {MELD_CHOW, 31, 0, 2}},
    {32, 33, 34, {MELD_CHOW, 32, 0, 0}}, {31, 33, 34, {MELD_CHOW, 31, 0, 1}},
    {35, 36, 37, {MELD_CHOW, 35, 0, 0}},
};
// The gap is the joker's place: 0 before, 1 between, 2 after the two tiles. The code is the lower
// natural face even when the joker stands before it, as with 33-34.
constexpr HonourChow kHonourJokerChows[] = {
    {31, 32, 0, {MELD_CHOW, 31, 2, 0}}, {31, 33, 0, {MELD_CHOW, 31, 1, 0}}, {31, 34, 0, {MELD_CHOW, 31, 1, 2}},
    {32, 33, 0, {MELD_CHOW, 32, 2, 0}}, {32, 34, 0, {MELD_CHOW, 32, 1, 0}}, {33, 34, 0, {MELD_CHOW, 33, 0, 0}},
    {35, 36, 0, {MELD_CHOW, 35, 2, 0}}, {35, 37, 0, {MELD_CHOW, 35, 1, 0}}, {36, 37, 0, {MELD_CHOW, 36, 0, 0}},
};

// Rows are not filtered by i. One with a face below i fails in Try, because i is the lowest face
// held; one wholly above i merely takes that chow early, and the search resumes at i. Flower codes
// match no row and end in 0.
int HonourChows(Search& s, int i, int pairDone) {
  if (!(s.flags & RULE_HONOUR_CHOWS)) return 0;
  for (const HonourChow& h : kHonourChows) {
    if (Try(s, i, pairDone, {h.a, h.b, h.c}, 0, h.meld)) return CLAIM_WIN;
  }
  for (const HonourChow& h : kHonourJokerChows) {
    if (Try(s, i, pairDone, {h.a, h.b}, 1, h.meld)) return CLAIM_WIN;
  }
  return 0;
}

int SuitChows(Search& s, int i, int pairDone) {
  const int r = i % 10;
  // As i is the lowest face held, a natural chow using it must start there. Rank 7 is the last
  // start that stays within the suit.
  if (r >= 1 && r <= 7 && Try(s, i, pairDone, {i, i + 1, i + 2}, 0, {MELD_CHOW, i, 0, 0})) return CLAIM_WIN;
  if (JokerPoolTotal(s.pool1, s.pool2) < 1) return 0;
  // Two neighbours and a joker: the joker completes upwards, downwards for 8-9.
  if (r >= 1 && r <= 8 && s.c[i + 1] > 0 && Try(s, i, pairDone, {i, i + 1}, 1, {MELD_CHOW, i, r == 8 ? 0 : 2, 0}))
    return CLAIM_WIN;
  // For example 4 and 6 with a joker: code 4, gap 1.
  if (r >= 1 && r <= 7 && s.c[i + 2] > 0 && Try(s, i, pairDone, {i, i + 2}, 1, {MELD_CHOW, i, 1, 0}))
    return CLAIM_WIN;
  return 0;
}

// Takes the lowest face still held and tries the melds that can use it, recursing on the rest; the
// first success ends the search. The order of the attempts therefore decides which of several
// valid breakdowns is reported. Neither the number of melds nor the tile total is checked here.
int Analyze(Search& s, int from, int pairDone) {
  int i = from < 1 ? 1 : from;
  while (i < kTileCodeSlots && s.c[i] <= 0) ++i;
  const int jokers = JokerPoolTotal(s.pool1, s.pool2);
  // Only jokers are left, to be split into threes and at most one pair. With no pair yet, five
  // work as 3 + 2, while four fail: 3 leaves one over, and 2 leaves two with the pair already
  // spent.
  if (i >= kTileCodeSlots) {
    if (jokers == 0) return CLAIM_WIN;  // the pair is not required once the tiles are used up
    if (jokers >= 3 && TryJokersOnly(s, MELD_PUNG, 3, pairDone)) return CLAIM_WIN;
    if (!pairDone && JokerPoolTotal(s.pool1, s.pool2) >= 2 && TryJokersOnly(s, MELD_PAIR, 2, 1)) return CLAIM_WIN;
    return 0;
  }
  const int n = s.c[i];
  // A failed kong must not end the search: 5-5-5-5-6-7 without jokers fails after a kong, as 6-7
  // remain, but succeeds as 5-5-5 and 5-6-7.
  if (n == 4 && Try(s, i, pairDone, {i, i, i, i}, 0, {MELD_KONG, i, 0, 0})) return CLAIM_WIN;
  if (n >= 3 && Try(s, i, pairDone, {i, i, i}, 0, {MELD_PUNG, i, 0, 0})) return CLAIM_WIN;
  if (n >= 2 && jokers >= 1 && Try(s, i, pairDone, {i, i}, 1, {MELD_PUNG, i, 0, 0})) return CLAIM_WIN;
  if (jokers >= 2 && Try(s, i, pairDone, {i}, 2, {MELD_PUNG, i, 0, 0})) return CLAIM_WIN;
  if (!pairDone) {
    // Passes 1 for pairDone so the rest cannot form a second pair, and keeps i as the start
    // because further copies of the face may remain.
    if (n >= 2 && Try(s, i, 1, {i, i}, 0, {MELD_PAIR, i, 0, 0})) return CLAIM_WIN;
    if (jokers >= 1 && Try(s, i, 1, {i}, 1, {MELD_PAIR, i, 0, 0})) return CLAIM_WIN;
  }
  return i >= 30 ? HonourChows(s, i, pairDone) : SuitChows(s, i, pairDone);
}

// ---- whole-hand patterns ------------------------------------------------------------------------

// TileIdFromCode, worked out directly while the default suit and rank hooks
// are installed (the scan costs a few hundred hook calls per pattern test).
TileId FirstIdOfCode(int code, DWORD flags) {
  const TileCodingHooks hooks = CurrentTileCodingHooks();
  // The arithmetic below holds only for the default numbering, so replacing either hook falls back
  // to the scan.
  if (hooks.pfnTileSuit != &TileSuit || hooks.pfnTileRank != &TileRank) return TileIdFromCode(code, flags);
  const int suit = code / 10, rank = code % 10;
  // Ids run through the nine ranks of a suit before repeating, 36 ids to a suit: code 15 gives 36
  // + 5 - 1 = 40.
  if (code >= 1 && suit <= 2 && rank >= 1) return suit * 36 + rank - 1;
  // Code 35 gives 108 + 5 - 1 = 112.
  if (code >= 31 && code <= 37) return 108 + rank - 1;
  if (code >= 41 && code <= 56) return 136 + code - 41;
  return code == kInvalidTileCode ? kTileIdCount : -1;
}

// What every pattern test reads: the prepared counts (a copy of its own), the
// pools, the joker codes and, for the hooks, the first ids of the joker faces.
struct PatternHand {
  TileCountArray c;
  int pool1, pool2;
  int code1, code2;
  DWORD flags;
  int total() const { return TileTotal(c, pool1, pool2); }
  // The honour hook takes tile ids: the first ids of the joker faces, looked up once when first needed.
  bool Honour(int code) const {
    if (!hookTilesKnown) {
      hookTile1 = FirstIdOfCode(code1, flags);
      hookTile2 = FirstIdOfCode(code2, flags);
      hookTilesKnown = true;
    }
    return HookIsHonourCode(code, hookTile1, hookTile2, flags) != 0;
  }
  // A cache filled from const tests, hence mutable. It is copied along with the hand, so code1,
  // code2 and flags must not change once Honour has been called.
  mutable bool hookTilesKnown = false;
  mutable TileId hookTile1 = -1, hookTile2 = -1;
};

// Accepts six or seven pairs, jokers included, and takes the hand by value because it draws the
// pools down. Each face held once or three times needs one joker. Since the total is even, jokers
// left over are even in number and pair among themselves; they are not written to out. For
// example, five pairs, a single and three jokers make 14: one joker completes the single and two
// remain.
bool SevenPairs(PatternHand h, HandDecomposition& out) {
  const int total = h.total();
  if (total != 12 && total != 14) return false;
  int odd = 0;
  for (int c = 1; c < kTileCodeSlots; ++c) odd += (h.c[c] == 1 || h.c[c] == 3);
  if (odd > JokerPoolTotal(h.pool1, h.pool2)) return false;
  for (int c = 1; c < kTileCodeSlots; ++c) {
    const int n = h.c[c];
    if (n == 0) continue;
    int before1 = 0, before2 = 0;
    const int j = (n == 1 || n == 3) ? TakeJokers(&before1, &before2, &h.pool1, &h.pool2, 1) : 0;
    // Without a take, before1 and before2 are zero and the subtraction would go negative, so zero
    // is passed instead. Nothing is written before the refusals above, which leaves out clean for
    // the next pattern.
    AddMeld(out, n >= 3 ? MELD_KONG : MELD_PAIR, c, j ? before1 - h.pool1 : 0, j ? before2 - h.pool2 : 0,
            h.code1, h.code2, 0, 0);
  }
  return true;
}

// Needs 14 tiles with jokers, no natural face twice, and tiles of a suit at least three ranks
// apart: 1-4-7 passes, 1-3 does not.
bool Knitted(const PatternHand& h) {
  if (h.total() != 14) return false;
  for (int c = 1; c < kTileCodeSlots; ++c) {
    if (h.c[c] > 1) return false;
  }
  for (int c = 1; c < kTileCodeSlots; ++c) {
    // A 9 is skipped because c + 2 would already be the 1 of the next suit. Looking upwards is
    // enough, as each close pair is met from its lower tile.
    if (!h.c[c] || h.Honour(c) || c % 10 == 9) continue;
    if (CountAt(h.c, c + 1) || CountAt(h.c, c + 2)) return false;
  }
  return true;
}

// Each of the seven faces must be held or filled by one joker, and RULE_NO_DEPOSIT_CHECK rules out
// the filling. Duplicates and other tiles are not examined.
bool SevenHonours(PatternHand h) {
  for (int c = 31; c <= 37; ++c) {
    if (h.c[c] > 0) continue;
    if (h.flags & RULE_NO_DEPOSIT_CHECK) return false;
    int before1 = 0, before2 = 0;
    if (TakeJokers(&before1, &before2, &h.pool1, &h.pool2, 1) != 1) return false;
  }
  return true;
}

bool AllHonours(const PatternHand& h) {
  // An empty hand would otherwise pass, since the loop finds nothing to object to. A hand of
  // jokers alone does pass.
  if (h.total() < 1) return false;
  for (int c = 1; c < kTileCodeSlots; ++c) {
    if (h.c[c] && !h.Honour(c)) return false;
  }
  return true;
}

bool All258(const PatternHand& h) {
  if (h.total() < 1) return false;
  for (int c = 1; c < kTileCodeSlots; ++c) {
    // Honours are refused by the hook first, whatever Is258Code answers for their codes.
    if (h.c[c] && (h.Honour(c) || !Is258Code(c))) return false;
  }
  return true;
}

// Knitted, seven honours and all honours read a lone tile on jokerTile1's
// face as the substitute tile it came from when the first reading fails.
template <typename Test>
bool WithSubstituteRetry(const PatternHand& h, Test test) {
  if (test(h)) return true;
  if (!(h.flags & RULE_SUBSTITUTE_TILE) || CountAt(h.c, h.code1) != 1) return false;
  const int substitute = HookSubstituteCode(h.code1, h.code2, h.flags);
  // The face must have a slot, differ from the current one and have room, so that the move cannot
  // create a fifth copy.
  if (!IsCountableCode(substitute) || substitute == h.code1 || h.c[substitute] >= 4) return false;
  PatternHand moved = h;
  moved.c[h.code1] = 0;
  ++moved.c[substitute];
  return test(moved);
}

// One pattern: the mask must allow it; each works on its own copy.
bool RunPattern(DWORD bit, const PatternHand& h, DWORD patternMask, HandDecomposition& out) {
  if (!(patternMask & bit)) return false;
  int type = 0;
  switch (bit) {
    case PATTERN_SEVEN_PAIRS:
      // Returns directly because SevenPairs records its own melds; the other patterns get a single
      // entry with a type and no tiles.
      return SevenPairs(h, out);
    case PATTERN_KNITTED:
      if (WithSubstituteRetry(h, Knitted)) type = MELD_KNITTED;
      break;
    case PATTERN_SEVEN_HONOURS:
      if (WithSubstituteRetry(h, SevenHonours)) type = MELD_SEVEN_HONOURS;
      break;
    case PATTERN_ALL_HONOURS:
      if (WithSubstituteRetry(h, AllHonours)) type = MELD_ALL_HONOURS;
      break;
    case PATTERN_ALL_258:
      if (All258(h)) type = MELD_ALL_258;
      break;
  }
  if (!type) return false;
  AddMeldCodes(out, type, 0, 0, 0, 0);
  return true;
}

// The first match wins. Pairs of all seven honours satisfy three of these tests but are recorded
// as seven pairs.
constexpr DWORD kPatternOrder[] = {PATTERN_SEVEN_PAIRS, PATTERN_KNITTED, PATTERN_SEVEN_HONOURS, PATTERN_ALL_HONOURS,
                                   PATTERN_ALL_258};

}  // namespace

bool hand_detail::SoundHand(const TileCountArray& counts, int pool1, int pool2) {
  // Checked before the pools are added, which keeps that sum small.
  if (pool1 < 0 || pool1 > kMaxPool || pool2 < 0 || pool2 > kMaxPool) return false;
  // No early exit: the loop stays branch-free, it runs before every search.
  // Unsigned sums: wild counts wrap instead of overflowing, and are refused anyway.
  unsigned total = static_cast<unsigned>(pool1 + pool2);
  unsigned bad = 0;
  for (int c = 1; c < kTileCodeSlots; ++c) {
    // The cast turns a negative count into a huge number, so one comparison refuses both negatives
    // and fifth copies.
    bad |= static_cast<unsigned>(counts[c]) > 4;
    total += static_cast<unsigned>(counts[c]);
  }
  return !bad && total <= static_cast<unsigned>(kMaxHandTiles);
}

namespace {
// Expects counts that have passed SoundHand. It works on a copy and does not clear out, so melds
// are added to whatever the caller left there.
int Decompose(const TileCountArray& counts, int pool1, int pool2, int jokerCode1, int jokerCode2, DWORD ruleFlags,
              HandDecomposition& out, int pairDone) {
  Search s;
  std::memcpy(s.c, counts, sizeof(TileCountArray));
  s.pool1 = pool1;
  s.pool2 = pool2;
  s.code1 = jokerCode1;
  s.code2 = jokerCode2;
  s.flags = ruleFlags;
  s.out = &out;
  return Analyze(s, 1, pairDone ? 1 : 0);
}
}  // namespace

// Runs the meld search alone, without patterns or flower check. The two unnamed parameters are
// ignored, and out is not cleared, so the caller must prepare it. A nonzero pairDone means the
// pair is already accounted for.
int AnalyzeHand(const TileCountArray& counts, int pool1, int pool2, int jokerCode1, int jokerCode2, int,
                DWORD ruleFlags, DWORD, HandDecomposition& out, int pairDone) {
  if (!hand_detail::SoundHand(counts, pool1, pool2)) return 0;
  return Decompose(counts, pool1, pool2, jokerCode1, jokerCode2, ruleFlags, out, pairDone);
}

int TryWinPatterns(const TileCountArray& counts, int pool1, int pool2, TileId jokerTile1, TileId jokerTile2,
                   int tileCode, DWORD ruleFlags, DWORD patternMask, HandDecomposition& out, DWORD options) {
  if (!hand_detail::SoundHand(counts, pool1, pool2)) return 0;
  if (CountFlowerTiles(counts, jokerTile1, jokerTile2, ruleFlags)) return 0;
  int code1 = 0, code2 = 0;
  GetJokerCodes(jokerTile1, jokerTile2, ruleFlags, &code1, &code2);
  // Cleared only after the refusals above, so an early 0 leaves the previous contents in out.
  std::memset(&out, 0, sizeof(out));

  if (patternMask & PATTERN_ALL) {
    PatternHand h;
    std::memcpy(h.c, counts, sizeof(TileCountArray));
    h.pool1 = pool1;
    h.pool2 = pool2;
    h.code1 = code1;
    h.code2 = code2;
    h.flags = ruleFlags;
    for (DWORD bit : kPatternOrder) {
      // A pattern bit in options asks for that pattern alone: failure returns 0 without trying the
      // other patterns or the melds.
      if (options & bit) return RunPattern(bit, h, patternMask, out) ? CLAIM_WIN : 0;
    }
    for (DWORD bit : kPatternOrder) {
      if (RunPattern(bit, h, patternMask, out)) return CLAIM_WIN;
    }
  } else if (options & PATTERN_ALL) {
    return 0;  // a pattern the rule set does not recognise
  }
  (void)tileCode;  // the search does not need to know which tile came last
  return Decompose(counts, pool1, pool2, code1, code2, ruleFlags, out, 0);
}

// Tests the hand with no wild tiles: empty pools and joker ids of -1 are passed on, and whatever
// PrepareCounts put in the pools is dropped.
int hand_detail::TestNatural(const TileCountArray& counts, TileId tile, TileId jokerTile1, TileId jokerTile2,
                             DWORD ruleFlags, DWORD patternMask, HandDecomposition& out, DWORD options,
                             int keepJokers) {
  TileCountArray copy;
  std::memcpy(copy, counts, sizeof(TileCountArray));
  int code = 0, pool2 = 0;
  PrepareCounts(copy, tile, jokerTile1, jokerTile2, &code, ruleFlags, keepJokers, &pool2);
  return TryWinPatterns(copy, 0, 0, -1, -1, code, ruleFlags, patternMask, out, options);
}

// The same preparation with keepJokers at 0, but here both pools and the joker ids reach the
// search.
int hand_detail::TestWithJokers(const TileCountArray& counts, TileId tile, TileId jokerTile1, TileId jokerTile2,
                                DWORD ruleFlags, DWORD patternMask, HandDecomposition& out, DWORD options) {
  TileCountArray copy;
  std::memcpy(copy, counts, sizeof(TileCountArray));
  int code = 0, pool2 = 0;
  const int pool1 = PrepareCounts(copy, tile, jokerTile1, jokerTile2, &code, ruleFlags, 0, &pool2);
  return TryWinPatterns(copy, pool1, pool2, jokerTile1, jokerTile2, code, ruleFlags, patternMask, out, options);
}

// A negative tile means that counts already hold the complete hand. Natural readings are tried
// before wild ones, so a hand that wins both ways is reported without substitutions.
int CheckWin(const TileCountArray& counts, TileId tile, TileId jokerTile1, TileId jokerTile2, DWORD ruleFlags,
             DWORD patternMask, HandDecomposition& out, DWORD options) {
  using namespace hand_detail;
  if ((ruleFlags & RULE_NO_DISCARD_WIN) && (options & WIN_ON_DISCARD)) return 0;
  if ((ruleFlags & RULE_NO_ROB_KONG_WIN) && (options & WIN_ROB_KONG)) return 0;
  // Refused input: a count at index 0, a tile without a slot, a fifth copy, too many tiles.
  const int tileCount = tile >= 0 ? 1 : 0;
  // The winning tile is passed as a pool of one merely so that it counts towards the hand limit.
  if (counts[0] != 0 || !SoundHand(counts, tileCount, 0)) return 0;
  if (tile >= 0) {
    const int code = TileCode(tile, ruleFlags);
    if (!IsCountableCode(code) || counts[code] >= 4) return 0;
  }
  int pool2 = 0;
  // Counts the jokers in hand only; the winning tile is not yet in counts.
  const int pool1 = CountJokers(counts, jokerTile1, jokerTile2, ruleFlags, &pool2);
  const bool tileIsJoker = IsJokerTile(tile, jokerTile1, jokerTile2, ruleFlags);
  const bool fromOther = !SelfDrawn(options);
  const bool asTile = ruleFlags & RULE_JOKER_AS_TILE;
  auto natural = [&](int keep) {
    return TestNatural(counts, tile, jokerTile1, jokerTile2, ruleFlags, patternMask, out, options, keep);
  };
  auto withJokers = [&] {
    return TestWithJokers(counts, tile, jokerTile1, jokerTile2, ruleFlags, patternMask, out, options);
  };

  if (!(ruleFlags & RULE_JOKERS)) return natural(0);
  if (!tileIsJoker) {
    if (asTile && pool1 + pool2 > 0 && natural(1)) return CLAIM_WIN;
    return withJokers();
  }
  if (asTile && natural(1)) return CLAIM_WIN;
  // A joker taken from another player can win only as its own face; it is wild only when
  // self-drawn.
  return fromOther ? 0 : withJokers();
}

namespace {
int CheckOnePattern(DWORD bit, const TileCountArray& counts, TileId tile, TileId j1, TileId j2, DWORD ruleFlags,
                    DWORD patternMask, HandDecomposition& out, DWORD options) {
  if (!CheckWin(counts, tile, j1, j2, ruleFlags, patternMask, out, options | bit)) return 0;
  // Set after CheckWin because TryWinPatterns clears out on the way.
  out.n[HD_PATTERNS] |= static_cast<int>(bit);
  return CLAIM_WIN;
}
}  // namespace

int CheckSevenPairsWin(const TileCountArray& counts, TileId tile, TileId jokerTile1, TileId jokerTile2,
                       DWORD ruleFlags, DWORD patternMask, HandDecomposition& out, DWORD options) {
  return CheckOnePattern(PATTERN_SEVEN_PAIRS, counts, tile, jokerTile1, jokerTile2, ruleFlags, patternMask, out,
                         options);
}

int CheckKnittedWin(const TileCountArray& counts, TileId tile, TileId jokerTile1, TileId jokerTile2,
                    DWORD ruleFlags, DWORD patternMask, HandDecomposition& out, DWORD options) {
  return CheckOnePattern(PATTERN_KNITTED, counts, tile, jokerTile1, jokerTile2, ruleFlags, patternMask, out,
                         options);
}

int CheckSevenHonoursWin(const TileCountArray& counts, TileId tile, TileId jokerTile1, TileId jokerTile2,
                         DWORD ruleFlags, DWORD patternMask, HandDecomposition& out, DWORD options) {
  return CheckOnePattern(PATTERN_SEVEN_HONOURS, counts, tile, jokerTile1, jokerTile2, ruleFlags, patternMask, out,
                         options);
}

int CheckAllHonoursWin(const TileCountArray& counts, TileId tile, TileId jokerTile1, TileId jokerTile2,
                       DWORD ruleFlags, DWORD patternMask, HandDecomposition& out, DWORD options,
                       DWORD exposedMask) {
  // A zero exposedMask sets no restriction; any other value must carry the bit that permits this
  // pattern. The test for 2-5-8 hands below follows the same rule with its own bit.
  if (exposedMask != 0 && !(exposedMask & EXPOSED_ALLOW_ALL_HONOURS)) return 0;
  return CheckOnePattern(PATTERN_ALL_HONOURS, counts, tile, jokerTile1, jokerTile2, ruleFlags, patternMask, out,
                         options);
}

int CheckAll258Win(const TileCountArray& counts, TileId tile, TileId jokerTile1, TileId jokerTile2,
                   DWORD ruleFlags, DWORD patternMask, HandDecomposition& out, DWORD options, DWORD exposedMask) {
  if (exposedMask != 0 && !(exposedMask & EXPOSED_ALLOW_ALL_258)) return 0;
  return CheckOnePattern(PATTERN_ALL_258, counts, tile, jokerTile1, jokerTile2, ruleFlags, patternMask, out,
                         options);
}
