// The variant's win test: a standard hand (melds and a pair, jokers filling
// gaps) or seven pairs, and of all readings of a standard hand the one with
// the highest fan value.
#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "rules/claims.h"
#include "rules/logic_utils.h"
#include "rules/mj_variant_logic.h"

namespace {

// Bounds both the nesting and the number of calls in one search. Past it a branch returns 0, so
// the search ends with the best reading found by then.
constexpr int kSearchLimit = 10000;

bool Empty(const TileCountArray& counts) {
  for (int code = 1; code < kTileCodeSlots; ++code) {
    if (counts[code] != 0) return false;
  }
  return true;
}

// ScorePatterns sets fan slots but does not clear them, so old fans have to be wiped before the
// same decomposition is scored for another reading.
void ClearFans(HandDecomposition& d) { std::fill(d.n + HD_COUNTERS, d.n + HD_COUNTERS + kFanCount, 0); }

// Drops the entries added since `count` was read.
void PopMelds(HandDecomposition& d, int count) {
  // The loop bound is the old count, so the entries are zeroed before the smaller count is stored.
  for (int k = count; k < MeldCount(d); ++k) {
    std::fill(d.n + HD_MELDS + k * kMeldEntryInts, d.n + HD_MELDS + (k + 1) * kMeldEntryInts, 0);
  }
  d.n[HD_MELD_COUNT] = count;
}

}  // namespace

int CMJVariantLogic::TestWin(int seat, int tile, HandDecomposition& detail, int options) {
  return TestWinPatterns(seat, tile, detail, options);
}

// Answers only whether the hand wins. Seven pairs is tried just when the standard test fails, so
// detail need not hold the dearer reading; EnumerateWins compares the two. A failed standard
// search can still zero the fan counters in detail.
int CMJVariantLogic::TestWinPatterns(int seat, int tile, HandDecomposition& detail, int options) {
  if (!ValidMJSeat(seat)) return 0;
  TileCountArray counts;
  HandCopy(seat, tile, options, counts);
  const DWORD mask = static_cast<DWORD>(m_nWinPatternMask);
  if (StandardHandTest(counts, tile, m_nJokerTile, m_nJokerTile2, m_dwRuleFlags, mask, detail, options, seat) > 0) {
    return CLAIM_WIN;
  }
  HandDecomposition pairs{};
  if (CheckSevenPairsWin(counts, tile, m_nJokerTile, m_nJokerTile2, m_dwRuleFlags, mask, pairs,
                         static_cast<DWORD>(options))) {
    detail = pairs;
    return CLAIM_WIN;
  }
  return 0;
}

// Scores the best standard reading and the seven pairs reading and keeps the higher. Ranks 1 to 7
// of one suit held twice can be chows for 2 or seven pairs for 8, so the pairs would go into
// detail. Equal values keep the standard hand. The result is 0 when neither test passes, since
// ScorePatterns gives at least 2.
int CMJVariantLogic::EnumerateWins(int seat, int tile, HandDecomposition& detail, int options) {
  if (!ValidMJSeat(seat)) return 0;
  ExposedMeldClass(seat);
  TileCountArray counts;
  HandCopy(seat, tile, options, counts);
  detail.n[HD_PATTERNS] = options & (WIN_ON_DISCARD | WIN_SELF_DRAWN | WIN_ROB_KONG);
  const DWORD mask = static_cast<DWORD>(m_nWinPatternMask);
  int best = 0;
  HandDecomposition bestCandidate{};
  HandDecomposition a{};
  if (StandardHandTest(counts, tile, m_nJokerTile, m_nJokerTile2, m_dwRuleFlags, mask, a, options, seat) > 0) {
    MergeHandDecomposition(a, detail);
    const int value = ScorePatterns(seat, tile, a, options);
    if (value > best) {
      best = value;
      bestCandidate = a;
    }
  }
  HandDecomposition b{};
  if (CheckSevenPairsWin(counts, tile, m_nJokerTile, m_nJokerTile2, m_dwRuleFlags, mask, b,
                         static_cast<DWORD>(options))) {
    MergeHandDecomposition(b, detail);
    const int value = ScorePatterns(seat, tile, b, options);
    if (value > best) {
      best = value;
      bestCandidate = b;
    }
  }
  if (best > 0) detail = bestCandidate;
  return best;
}

int CMJVariantLogic::StandardHandTest(const TileCountArray& counts, TileId tile, TileId jokerTile1,
                                      TileId jokerTile2, DWORD ruleFlags, DWORD patternMask,
                                      HandDecomposition& detail, int options, int seat) {
  if ((ruleFlags & RULE_NO_DISCARD_WIN) && (options & WIN_ON_DISCARD)) return 0;
  if ((ruleFlags & RULE_NO_ROB_KONG_WIN) && (options & WIN_ROB_KONG)) return 0;
  TileCountArray copy;
  // The search takes tiles out of the counts and puts them back, so it works on a copy of the
  // caller's array.
  std::memcpy(copy, counts, sizeof(copy));
  int code1 = 0, code2 = 0, tileCode = 0, pool2 = 0;
  GetJokerCodes(jokerTile1, jokerTile2, ruleFlags, &code1, &code2);
  const int pool1 = PrepareCounts(copy, tile, jokerTile1, jokerTile2, &tileCode, ruleFlags, 0, &pool2);
  // A flower still in the hand rules out a standard win, however the other tiles fall.
  if (CountFlowerTiles(copy, jokerTile1, jokerTile2, ruleFlags) > 0) return 0;
  HandDecomposition scratch{};
  // A depth of 0 marks the outermost call of the search. The result is either CLAIM_WIN or the
  // best value, so callers compare it with 0.
  int bestValue = 0, depth = 0;
  return AnalyzeForBestScore(copy, pool1, pool2, code1, code2, tileCode, ruleFlags, patternMask, detail, &bestValue,
                             0, seat, tile, scratch, options, m_nAnalysisThreshold, &depth);
}

// Depth-first search: it takes the lowest code still held, tries the sets that tile can join and
// recurses on the rest. An inner call returns CLAIM_WIN only when a reading reaches threshold,
// which stops the whole search. Otherwise it returns 0, so the caller tries its next set, while
// the best reading gathers in best and bestValue.
int CMJVariantLogic::AnalyzeForBestScore(TileCountArray& counts, int pool1, int pool2, int code1, int code2,
                                         int tileCode, DWORD ruleFlags, DWORD patternMask, HandDecomposition& best,
                                         int* bestValue, int pairDone, int seat, TileId tile,
                                         HandDecomposition& scratch, int options, int threshold, int* depth) {
  if (!depth || !bestValue) return 0;
  if (*depth == 0) m_nSearchCalls = 0;  // the outermost call starts a search
  // Refused before depth is raised, so the caller's depth stays balanced.
  if (*depth > kSearchLimit || m_nSearchCalls >= kSearchLimit) return 0;
  ++m_nSearchCalls;
  ++*depth;
  auto finish = [&] {
    if (*depth == 1) {
      ClearFans(best);
      return *bestValue;
    }
    --*depth;
    return 0;
  };
  auto recurse = [&](int p1, int p2, int pair) {
    return AnalyzeForBestScore(counts, p1, p2, code1, code2, tileCode, ruleFlags, patternMask, best, bestValue,
                               pair, seat, tile, scratch, options, threshold, depth);
  };
  const int melds = MeldCount(scratch);
  // Runs one try: takes n jokers and the hand codes, adds the meld, recurses, undoes.
  auto attempt = [&](int jokers, std::initializer_list<int> codes, int pair, auto&& add) {
    // The pools are copied because the enclosing call needs its own values for the next try.
    int p1 = pool1, p2 = pool2, b1 = 0, b2 = 0;
    if (jokers > 0 && TakeJokers(&b1, &b2, &p1, &p2, jokers) != jokers) return 0;
    for (int code : codes) --counts[code];
    add(b1 - p1, b2 - p2);
    const int r = recurse(p1, p2, pair);
    // The undo also runs after a hit. Nothing is lost, since the leaf has already copied scratch
    // into best.
    PopMelds(scratch, melds);
    for (int code : codes) ++counts[code];
    return r;
  };
  const int jokers = JokerPoolTotal(pool1, pool2);

  if (Empty(counts)) {
    // Leftover jokers must form whole sets too. Five without a pair make a pung and then a pair; a
    // single one is a dead end, as are two once the pair is made.
    if (jokers > 0 || !pairDone) {
      if (jokers >= 3 &&
          attempt(3, {}, pairDone, [&](int u1, int u2) { AddJokerMeld(scratch, MELD_PUNG, u1, u2, code1, code2); })) {
        return CLAIM_WIN;
      }
      if (!pairDone && jokers >= 2 &&
          attempt(2, {}, 1, [&](int u1, int u2) { AddJokerMeld(scratch, MELD_PAIR, u1, u2, code1, code2); })) {
        return CLAIM_WIN;
      }
      return finish();
    }
    const int value = ScorePatterns(seat, tile, scratch, options);
    if (value > *bestValue) {
      *bestValue = value;
      best = scratch;
    }
    ClearFans(scratch);
    if (value >= threshold) return CLAIM_WIN;
    --*depth;
    return 0;
  }

  // A joker read as its own face.
  if (pool1 > 0 && IsCountableCode(code1)) {
    // Counted as a held tile, the joker can join a set like any other. This can reach the same
    // reading by several routes, but only a higher value replaces best.
    ++counts[code1];
    const int r = recurse(pool1 - 1, pool2, pairDone);
    --counts[code1];
    if (r) return CLAIM_WIN;
  }
  if (pool2 > 0 && IsCountableCode(code2)) {
    ++counts[code2];
    const int r = recurse(pool1, pool2 - 1, pairDone);
    --counts[code2];
    if (r) return CLAIM_WIN;
  }

  // The hand is not empty here, so the scan stops at a held code and n is at least 1.
  int c = 1;
  while (c < kTileCodeSlots && counts[c] == 0) ++c;
  const int n = counts[c];
  auto meld = [&](int type, int gap) {
    return [&, type, gap](int u1, int u2) { AddMeld(scratch, type, c, u1, u2, code1, code2, gap, 0); };
  };
  // Pungs.
  if (n >= 3 && attempt(0, {c, c, c}, pairDone, meld(MELD_PUNG, 0))) return CLAIM_WIN;
  // Tried even with three in hand, since the third may be needed elsewhere: 5 5 5 6 7 and a joker
  // split into 5 5 joker and 5 6 7.
  if (n >= 2 && jokers >= 1 && attempt(1, {c, c}, pairDone, meld(MELD_PUNG, 0))) return CLAIM_WIN;
  // One tile with two jokers is read as a pung only. A chow would use up the same tiles, so no
  // complete hand is missed.
  if (jokers >= 2 && attempt(2, {c}, pairDone, meld(MELD_PUNG, 0))) return CLAIM_WIN;
  // Pairs.
  if (!pairDone) {
    if (n >= 2 && attempt(0, {c, c}, 1, meld(MELD_PAIR, 0))) return CLAIM_WIN;
    if (jokers >= 1 && attempt(1, {c}, 1, meld(MELD_PAIR, 0))) return CLAIM_WIN;
  }
  // Chows of a suit.
  const auto held = [&](int code) { return code < kTileCodeSlots && counts[code] > 0; };
  // Suit codes run in tens, so c % 10 is the rank. The limit of 7 keeps a run inside its suit: 9
  // and 11 are two apart but belong to different suits.
  if (c < 30) {
    const int r = c % 10;
    if (r <= 7 && held(c + 1) && held(c + 2) && attempt(0, {c, c + 1, c + 2}, pairDone, meld(MELD_CHOW, 0))) {
      return CLAIM_WIN;
    }
    // The limit is 8 here because 8 and 9 still make a chow with a joker as 7.
    if (r <= 8 && held(c + 1) && jokers >= 1 && attempt(1, {c, c + 1}, pairDone, meld(MELD_CHOW, 2))) {
      return CLAIM_WIN;
    }
    if (r <= 7 && held(c + 2) && jokers >= 1 && attempt(1, {c, c + 2}, pairDone, meld(MELD_CHOW, 1))) {
      return CLAIM_WIN;
    }
  } else if (ruleFlags & RULE_HONOUR_CHOWS) {
    static constexpr int kTriples[][3] = {{31, 32, 33}, {31, 32, 34}, {32, 33, 34}, {31, 33, 34}, {35, 36, 37}};
    for (const auto& t : kTriples) {
      // c is the lowest code held and has to be used now, so only triples that start with it
      // matter.
      if (t[0] != c || !held(t[1]) || !held(t[2])) continue;
      auto add = [&](int, int) { AddMeldCodes(scratch, MELD_CHOW, t[0], t[1], t[2], 0); };
      if (attempt(0, {t[0], t[1], t[2]}, pairDone, add)) return CLAIM_WIN;
    }
    const bool wind = c >= 31 && c <= 34;
    const int last = wind ? 34 : 37;
    // With a joker, any second code of the same group will do: 31 goes with 32, 33 or 34, and 35
    // with 36 or 37.
    for (int other = c + 1; other <= last && (wind || c >= 35) && jokers >= 1; ++other) {
      if (!held(other)) continue;
      auto add = [&](int u1, int) {
        AddMeldCodes(scratch, MELD_CHOW, c, other, -(u1 > 0 ? code1 : code2), 0);
      };
      if (attempt(1, {c, other}, pairDone, add)) return CLAIM_WIN;
    }
  }
  return finish();
}

// Bits 1, 2 and 4 of options add the seat's pungs, kongs and chows to the tiles in hand. Two tiles
// in hand, a pung, a kong and two chows give 2 + 3 + 4 + 6 = 15 with options 7. An invalid seat
// leaves out all zero.
void CMJVariantLogic::FullCounts(int seat, TileCountArray& out, int options) const {
  std::memset(out, 0, sizeof(TileCountArray));
  if (!ValidMJSeat(seat)) return;
  std::memcpy(out, m_nHandCounts[seat], sizeof(TileCountArray));
  auto add = [&](int tile, int n) {
    const int code = CodeOf(tile);
    if (code > 0 && code < kTileCodeSlots) out[code] += n;
  };
  if (options & 1) {
    const MeldArray& pungs = m_melds[seat][MELD_LIST_PUNG];
    for (INT_PTR i = 0; i < pungs.GetSize(); ++i) {
      const int state = StateOf(pungs[i].nTiles[0]);
      if (state == WALL_PUNG_HAND || state == WALL_PUNG_CLAIMED) add(pungs[i].nTiles[0], 3);
    }
  }
  if (options & 2) {
    for (int kind : {MELD_LIST_EXPOSED_KONG, MELD_LIST_CONCEALED_KONG, MELD_LIST_ADDED_KONG}) {
      const MeldArray& kongs = m_melds[seat][kind];
      for (INT_PTR i = 0; i < kongs.GetSize(); ++i) add(kongs[i].nTiles[0], 4);
    }
  }
  if (options & 4) {
    const MeldArray& chows = m_melds[seat][MELD_LIST_CHOW];
    for (INT_PTR i = 0; i < chows.GetSize(); ++i) {
      for (int k = 0; k < 3; ++k) add(chows[i].nTiles[k], 1);
    }
  }
}

// Appends to what d already holds, using the same option bits as FullCounts, and returns the new
// total. A kong is entered as a pung of its first three tiles, so it fills one set like the
// others.
int CMJVariantLogic::AddExposedMelds(int seat, HandDecomposition& d, int options) const {
  if (!ValidMJSeat(seat)) return MeldCount(d);
  auto codes = [&](const MJMeldRecord& m, int k) { return m.nTiles[k] >= 0 ? CodeOf(m.nTiles[k]) : 0; };
  if (options & 2) {
    for (int kind : {MELD_LIST_EXPOSED_KONG, MELD_LIST_CONCEALED_KONG, MELD_LIST_ADDED_KONG}) {
      const MeldArray& kongs = m_melds[seat][kind];
      for (INT_PTR i = 0; i < kongs.GetSize(); ++i) {
        AddMeldCodes(d, MELD_PUNG, codes(kongs[i], 0), codes(kongs[i], 1), codes(kongs[i], 2), 0);
      }
    }
  }
  if (options & 1) {
    const MeldArray& pungs = m_melds[seat][MELD_LIST_PUNG];
    for (INT_PTR i = 0; i < pungs.GetSize(); ++i) {
      const int state = StateOf(pungs[i].nTiles[0]);
      if (state != WALL_PUNG_HAND && state != WALL_PUNG_CLAIMED) continue;
      AddMeldCodes(d, MELD_PUNG, codes(pungs[i], 0), codes(pungs[i], 1), codes(pungs[i], 2), 0);
    }
  }
  if (options & 4) {
    const MeldArray& chows = m_melds[seat][MELD_LIST_CHOW];
    for (INT_PTR i = 0; i < chows.GetSize(); ++i) {
      int c[3] = {codes(chows[i], 0), codes(chows[i], 1), codes(chows[i], 2)};
      SortAscending(c, 3);
      AddMeldCodes(d, MELD_CHOW, c[0], c[1], c[2], 0);
    }
  }
  // This pass covers chows that were in d before the call as well, so afterwards every chow entry
  // is in ascending order.
  for (int k = 0; k < MeldCount(d); ++k) {
    int* e = d.n + HD_MELDS + k * kMeldEntryInts;
    if (e[0] == MELD_CHOW) SortAscending(e + 1, 3);
  }
  return MeldCount(d);
}

// Chows match whatever order their tiles are stored in; other types are compared by their first
// code alone.
int CMJVariantLogic::SameMeld(const int* a, const int* b) const {
  if (!a || !b || a[0] != b[0]) return 0;
  if (a[0] == MELD_CHOW) {
    int x[3] = {a[1], a[2], a[3]}, y[3] = {b[1], b[2], b[3]};
    SortAscending(x, 3);
    SortAscending(y, 3);
    return std::equal(x, x + 3, y) ? 1 : 0;
  }
  return a[1] == b[1] ? 1 : 0;
}

// Tries one tile of each code as a discard and keeps the dearest win. Ties keep the code met
// first, and out is left untouched when nothing wins.
int CMJVariantLogic::BestPossibleWin(int seat, HandDecomposition& out) {
  bool tried[kTileCodeSlots] = {};
  int best = 0;
  for (int tile = 0; tile < m_nTotalTiles; ++tile) {
    const int code = CodeOf(tile);
    if (code < 0 || code >= kTileCodeSlots || tried[code]) continue;
    tried[code] = true;
    HandDecomposition d{};
    const int value = EnumerateWins(seat, tile, d, WIN_ON_DISCARD);
    if (value > best) {
      best = value;
      out = d;
    }
  }
  return best;
}
