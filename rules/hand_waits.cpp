// The six wait-shape tests. Each first asks CheckWin, then looks for the
// shape's partner tiles: natural ones taken from the hand, missing ones filled
// by jokers where the rule word allows it, or, for a self-drawn joker, every
// partner group the hand holds. The shape's meld is appended to the winning
// rest's decomposition.
#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "rules/claims.h"
#include "rules/hand.h"
#include "rules/hand_detail.h"

using hand_detail::CountAt;
using hand_detail::SelfDrawn;

namespace {

enum Shape { SINGLE, PUNG, MIDDLE, EDGE, TWO_SIDED };

constexpr int kShapeBit[] = {WAIT_SINGLE, WAIT_PUNG, WAIT_MIDDLE, WAIT_EDGE, WAIT_TWO_SIDED};
constexpr int kShapeType[] = {MELD_PAIR, MELD_PUNG, MELD_CHOW, MELD_CHOW, MELD_CHOW};

struct Args {
  const TileCountArray& counts;
  TileId tile, j1, j2;
  DWORD flags, mask;
  HandDecomposition& out;
  DWORD options;
};

// Partner codes of the winning tile, one group per way the shape can be made.
struct Group {
  int n = 0;
  int code[2] = {0, 0};
};
struct Groups {
  int n = 0;
  Group g[3];
  void Add(int a, int b = 0) {
    Group& x = g[n++];
    x.n = b ? 2 : 1;
    x.code[0] = a;
    x.code[1] = b;
  }
};

int JokerCode(TileId tile, DWORD flags) {
  int code = 0;
  GetJokerCodes(tile, -1, flags, &code, nullptr);
  return code;
}

bool SuitTile(int c) { return c >= 1 && c < 30 && c % 10 >= 1; }

// A joker face `step` ranks from c in c's suit.
bool JokerFaceAt(const Args& a, int c, int step) {
  const int target = c + step;
  if (!SuitTile(target) || target / 10 != c / 10) return false;
  const int c1 = a.j1 >= 0 ? JokerCode(a.j1, a.flags) : -1;
  const int c2 = a.j2 >= 0 ? JokerCode(a.j2, a.flags) : -1;
  return target == c1 || target == c2;
}

Groups PartnersOf(Shape shape, int c, const Args& a) {
  Groups out;
  const bool honour = HookIsHonourCode(c, a.j1, a.j2, a.flags);
  const bool flower = HookIsFlowerCode(c, a.j1, a.j2, a.flags);
  const int r = c % 10;
  switch (shape) {
    case SINGLE:
      out.Add(c);
      break;
    case PUNG:
      out.Add(c, c);
      break;
    case MIDDLE:
      if (!honour && !flower && SuitTile(c) && r >= 2 && r <= 8) out.Add(c - 1, c + 1);
      break;
    case EDGE: {
      if (honour || flower || !SuitTile(c)) break;
      const bool shifted = (a.flags & RULE_JOKERS) && !(a.flags & RULE_SUBSTITUTE_TILE);
      if (r == 3 || (r != 7 && shifted && JokerFaceAt(a, c, -3))) {
        out.Add(c - 2, c - 1);
      } else if (r == 7 || (shifted && JokerFaceAt(a, c, 3))) {
        out.Add(c + 1, c + 2);
      }
      break;
    }
    case TWO_SIDED:
      if (flower) break;
      if (honour) {
        if (!(a.flags & RULE_HONOUR_CHOWS)) break;
        const int first = IsWindCode(c) ? 31 : (IsDragonCode(c) ? 35 : 0);
        const int last = first == 31 ? 34 : 37;
        for (int x = first; first && x <= last; ++x) {
          for (int y = x + 1; y <= last; ++y) {
            if (x != c && y != c) out.Add(x, y);
          }
        }
      } else if (SuitTile(c)) {
        if (r >= 4) out.Add(c - 2, c - 1);
        if (r <= 6) out.Add(c + 1, c + 2);
      }
      break;
  }
  return out;
}

// The shape's meld: the tile and its partners in code order, a joker place
// (minus the face of the joker taken) where a partner was filled by a joker.
void RecordMeld(HandDecomposition& out, Shape shape, int tileCode, const Group& g, const bool* held, int used1,
                int used2, int code1, int code2) {
  struct Place {
    int code;
    bool joker;
  };
  Place p[3] = {{tileCode, false}, {0, false}, {0, false}};
  for (int k = 0; k < g.n; ++k) p[1 + k] = {g.code[k], !held[k]};
  const int n = 1 + g.n;
  std::stable_sort(p, p + n, [](const Place& x, const Place& y) {
    return x.code != y.code ? x.code < y.code : (!x.joker && y.joker);
  });
  int place[4] = {0, 0, 0, 0};
  for (int k = 0; k < n; ++k) place[k] = p[k].joker ? -TakeJokerCode(&used1, &used2, code1, code2) : p[k].code;
  AddMeldCodes(out, kShapeType[shape], place[0], place[1], place[2], place[3]);
}

int Won(const Args& a, Shape shape) {
  a.out.n[HD_WAITS] |= kShapeBit[shape];
  return CLAIM_WIN;
}

// Counts with the jokers emptied into the pools (the tile not added).
struct Prepared {
  TileCountArray c;
  int pool1 = 0, pool2 = 0;
  Prepared(const TileCountArray& counts, const Args& a, int keepJokers) {
    std::memcpy(c, counts, sizeof(TileCountArray));
    int code = 0;
    pool1 = PrepareCounts(c, -1, a.j1, a.j2, &code, a.flags, keepJokers, &pool2);
  }
};

int JokerCodes(const Args& a, int* code1, int* code2) {
  *code1 = *code2 = 0;
  return GetJokerCodes(a.j1, a.j2, a.flags, code1, code2);
}

// Takes the partners marked held (all when held is null); false when one is missing.
bool Remove(TileCountArray& c, const Group& g, const bool* held = nullptr) {
  for (int k = 0; k < g.n; ++k) {
    if (held && !held[k]) continue;
    if (CountAt(c, g.code[k]) <= 0) return false;
    --c[g.code[k]];
  }
  return true;
}

// Marks which partners the counts hold (a face wanted twice must be there twice); returns how many.
int MarkHeld(const TileCountArray& c, const Group& g, bool* held) {
  TileCountArray copy;
  std::memcpy(copy, c, sizeof(TileCountArray));
  int n = 0;
  for (int k = 0; k < g.n; ++k) {
    held[k] = CountAt(copy, g.code[k]) > 0;
    if (held[k]) --copy[g.code[k]], ++n;
  }
  return n;
}

constexpr bool kAllHeld[2] = {true, true};

// All partners natural, the rest tested with no jokers at all: the rule word
// without jokers, or a joker tile read as its own face (keepJokers).
int NaturalShape(const Args& a, Shape shape, int c, int keepJokers) {
  const Groups groups = PartnersOf(shape, c, a);
  for (int k = 0; k < groups.n; ++k) {
    Prepared p(a.counts, a, keepJokers);
    if (!Remove(p.c, groups.g[k])) continue;
    if (!TryWinPatterns(p.c, 0, 0, -1, -1, 0, a.flags, a.mask, a.out, a.options)) continue;
    RecordMeld(a.out, shape, c, groups.g[k], kAllHeld, 0, 0, 0, 0);
    return Won(a, shape);
  }
  return 0;
}

// Whether the rule word lets jokers stand for `missing` partners of a natural tile.
bool JokerPartnersAllowed(const Args& a, Shape shape, int missing) {
  const bool drawn = SelfDrawn(a.options);
  switch (shape) {
    case SINGLE:
      if ((a.flags & RULE_JOKER_SINGLE_WAIT_SELF_DRAWN) && !drawn) return false;
      return !((a.flags & RULE_NO_JOKER_PAIR_ON_ROB) && (a.options & WIN_ROB_KONG));
    case PUNG:
      return !(missing == 2 && (a.flags & RULE_JOKER_PUNG_WAIT_SELF_DRAWN) && !drawn);
    case MIDDLE:
      return !((a.flags & RULE_LOSS_CAP) && !drawn);
    case EDGE:
      return false;
    case TWO_SIDED:
      return true;
  }
  return false;
}

// A natural tile with jokers in play.
int JokerPlayShape(const Args& a, Shape shape, int c) {
  int code1 = 0, code2 = 0;
  JokerCodes(a, &code1, &code2);
  const bool sameFace = shape == SINGLE || shape == PUNG;
  if (!sameFace && (a.flags & RULE_SUBSTITUTE_TILE) && IsSubstituteCode(c, a.j1, a.j2, a.flags) && code1) c = code1;
  // Single and pung partners are the tile's own face, looked up before the
  // substitute tiles move; in the prepared counts they stand on jokerTile1's face.
  const int movedFace = (sameFace && (a.flags & RULE_SUBSTITUTE_TILE) && code1 &&
                         IsSubstituteCode(c, a.j1, a.j2, a.flags)) ? code1 : c;
  const Groups groups = PartnersOf(shape, c, a);
  for (int k = 0; k < groups.n; ++k) {
    const Group& g = groups.g[k];
    Prepared p(a.counts, a, 0);
    bool held[2] = {false, false};
    const int heldCount = MarkHeld(sameFace ? a.counts : p.c, g, held);
    if (heldCount == g.n) {
      int won = 0;
      if (sameFace) {
        TileCountArray rest;
        std::memcpy(rest, a.counts, sizeof(TileCountArray));
        Remove(rest, g);
        won = CheckWin(rest, -1, a.j1, a.j2, a.flags, a.mask, a.out, a.options);
      } else {
        Remove(p.c, g);
        won = TryWinPatterns(p.c, p.pool1, p.pool2, a.j1, a.j2, 0, a.flags, a.mask, a.out, a.options);
      }
      if (!won) continue;
      RecordMeld(a.out, shape, c, g, kAllHeld, 0, 0, code1, code2);
      return Won(a, shape);
    }
    const int missing = g.n - heldCount;
    if (!JokerPartnersAllowed(a, shape, missing)) continue;
    Group inPrepared = g;
    for (int m = 0; m < g.n; ++m) inPrepared.code[m] = g.code[m] == c ? movedFace : g.code[m];
    if (!Remove(p.c, inPrepared, held)) continue;
    int before1 = 0, before2 = 0;
    if (TakeJokers(&before1, &before2, &p.pool1, &p.pool2, missing) != missing) continue;
    if (!TryWinPatterns(p.c, p.pool1, p.pool2, a.j1, a.j2, 0, a.flags, a.mask, a.out, a.options)) continue;
    RecordMeld(a.out, shape, c, g, held, before1 - p.pool1, before2 - p.pool2, code1, code2);
    return Won(a, shape);
  }
  return 0;
}

// ---- a self-drawn joker: every partner group the hand holds -------------------------------

// Tries the rest without the natural partner tiles (and `jokers` hand jokers);
// on a win appends the entry built by `places` from the jokers used.
template <typename Places>
bool TryGroup(const Args& a, const Prepared& base, std::initializer_list<int> partners, int jokers, Shape shape,
              Places places) {
  Prepared p = base;
  for (int code : partners) {
    if (CountAt(p.c, code) <= 0) return false;
    --p.c[code];
  }
  int before1 = 0, before2 = 0;
  if (TakeJokers(&before1, &before2, &p.pool1, &p.pool2, jokers) != jokers) return false;
  if (!TryWinPatterns(p.c, p.pool1, p.pool2, a.j1, a.j2, 0, a.flags, a.mask, a.out, a.options)) return false;
  int used1 = before1 - p.pool1, used2 = before2 - p.pool2;
  int code1 = 0, code2 = 0;
  JokerCodes(a, &code1, &code2);
  const int handJoker = jokers ? -TakeJokerCode(&used1, &used2, code1, code2) : 0;
  int place[4] = {0, 0, 0, 0};
  places(place, handJoker);
  AddMeldCodes(a.out, kShapeType[shape], place[0], place[1], place[2], place[3]);
  return true;
}

// The winning joker is written as a joker place in the meld it completes, in
// code order (1-2 and the joker, the joker and 8-9), so that CountJokerPlaces
// counts it and IsMeldNatural reads it as its own face. The single-wait pair
// is the exception: two natural places of the partner's face.
int JokerSearch(const Args& a, Shape shape, int jokerPlace) {
  const Prepared base(a.counts, a, 0);
  auto found = [&] { return Won(a, shape); };
  switch (shape) {
    case SINGLE:
      for (int f = 1; f < kTileCodeSlots; ++f) {
        if (base.c[f] && TryGroup(a, base, {f}, 0, shape, [&](int* p, int) { p[0] = p[1] = f; })) return found();
      }
      if (JokerPoolTotal(base.pool1, base.pool2) == 1 &&
          std::all_of(base.c + 1, base.c + kTileCodeSlots, [](int n) { return n == 0; })) {
        int code1 = 0, code2 = 0;
        JokerCodes(a, &code1, &code2);
        Prepared p = base;
        std::memset(&a.out, 0, sizeof(a.out));
        AddMeldCodes(a.out, MELD_PAIR, 0, -TakeJokerCode(&p.pool1, &p.pool2, code1, code2), 0, 0);
        return found();
      }
      return 0;
    case PUNG:
      for (int f = 1; f < kTileCodeSlots; ++f) {
        if (base.c[f] >= 2 &&
            TryGroup(a, base, {f, f}, 0, shape, [&](int* p, int) { p[0] = p[1] = f, p[2] = jokerPlace; }))
          return found();
      }
      for (int f = 1; f < kTileCodeSlots; ++f) {
        if (base.c[f] && TryGroup(a, base, {f}, 1, shape, [&](int* p, int j) { p[0] = f, p[1] = j, p[2] = jokerPlace; }))
          return found();
      }
      return 0;
    case MIDDLE:
      for (int s = 0; s < 30; s += 10) {
        for (int r = 1; r <= 7; ++r) {
          const int x = s + r;
          if (base.c[x] && base.c[x + 2] &&
              TryGroup(a, base, {x, x + 2}, 0, shape, [&](int* p, int) { p[0] = x, p[1] = jokerPlace, p[2] = x + 2; }))
            return found();
        }
      }
      return 0;
    case EDGE:
      for (int s = 0; s < 30; s += 10) {
        if (base.c[s + 1] && base.c[s + 2] &&
            TryGroup(a, base, {s + 1, s + 2}, 0, shape,
                     [&](int* p, int) { p[0] = s + 1, p[1] = s + 2, p[2] = jokerPlace; }))
          return found();
        if (base.c[s + 8] && base.c[s + 9] &&
            TryGroup(a, base, {s + 8, s + 9}, 0, shape,
                     [&](int* p, int) { p[0] = jokerPlace, p[1] = s + 8, p[2] = s + 9; }))
          return found();
      }
      return 0;
    case TWO_SIDED:
      for (int s = 0; s < 30; s += 10) {
        for (int r = 2; r <= 7; ++r) {
          const int x = s + r;
          if (base.c[x] && base.c[x + 1] &&
              TryGroup(a, base, {x, x + 1}, 0, shape, [&](int* p, int) { p[0] = x, p[1] = x + 1, p[2] = jokerPlace; }))
            return found();
        }
      }
      if (!(a.flags & RULE_HONOUR_CHOWS)) return 0;
      for (int x = 31; x <= 37; ++x) {
        const int last = x <= 34 ? 34 : 37;
        for (int y = x + 1; y <= last; ++y) {
          if (base.c[x] && base.c[y] &&
              TryGroup(a, base, {x, y}, 0, shape, [&](int* p, int) { p[0] = x, p[1] = y, p[2] = jokerPlace; }))
            return found();
        }
      }
      return 0;
  }
  return 0;
}

int CheckShape(const Args& a, Shape shape) {
  if (a.tile < 0) return 0;  // no tile, no wait
  if (!CheckWin(a.counts, a.tile, a.j1, a.j2, a.flags, a.mask, a.out, a.options)) return 0;
  const int c = TileCode(a.tile, a.flags);
  if (!(a.flags & RULE_JOKERS)) return NaturalShape(a, shape, c, 0);
  if (!IsJokerTile(a.tile, a.j1, a.j2, a.flags)) return JokerPlayShape(a, shape, c);
  if ((a.flags & RULE_JOKER_AS_TILE) && NaturalShape(a, shape, c, 1)) return CLAIM_WIN;
  return SelfDrawn(a.options) ? JokerSearch(a, shape, -c) : 0;
}

}  // namespace

int CheckSingleWait(const TileCountArray& counts, TileId tile, TileId jokerTile1, TileId jokerTile2,
                    DWORD ruleFlags, DWORD patternMask, HandDecomposition& out, DWORD options) {
  return CheckShape({counts, tile, jokerTile1, jokerTile2, ruleFlags, patternMask, out, options}, SINGLE);
}

int CheckPungWait(const TileCountArray& counts, TileId tile, TileId jokerTile1, TileId jokerTile2,
                  DWORD ruleFlags, DWORD patternMask, HandDecomposition& out, DWORD options) {
  return CheckShape({counts, tile, jokerTile1, jokerTile2, ruleFlags, patternMask, out, options}, PUNG);
}

int CheckMiddleWait(const TileCountArray& counts, TileId tile, TileId jokerTile1, TileId jokerTile2,
                    DWORD ruleFlags, DWORD patternMask, HandDecomposition& out, DWORD options) {
  return CheckShape({counts, tile, jokerTile1, jokerTile2, ruleFlags, patternMask, out, options}, MIDDLE);
}

int CheckEdgeWait(const TileCountArray& counts, TileId tile, TileId jokerTile1, TileId jokerTile2,
                  DWORD ruleFlags, DWORD patternMask, HandDecomposition& out, DWORD options) {
  return CheckShape({counts, tile, jokerTile1, jokerTile2, ruleFlags, patternMask, out, options}, EDGE);
}

int CheckTwoSidedWait(const TileCountArray& counts, TileId tile, TileId jokerTile1, TileId jokerTile2,
                      DWORD ruleFlags, DWORD patternMask, HandDecomposition& out, DWORD options) {
  return CheckShape({counts, tile, jokerTile1, jokerTile2, ruleFlags, patternMask, out, options}, TWO_SIDED);
}

int CheckJokerPairWait(const TileCountArray& counts, TileId tile, TileId jokerTile1, TileId jokerTile2,
                       DWORD ruleFlags, DWORD patternMask, HandDecomposition& out, DWORD options) {
  if (!(ruleFlags & RULE_JOKERS) || !SelfDrawn(options)) return 0;
  if (!CheckSingleWait(counts, tile, jokerTile1, jokerTile2, ruleFlags, patternMask, out, options)) return 0;
  const Args a{counts, tile, jokerTile1, jokerTile2, ruleFlags, patternMask, out, options};
  Prepared p(counts, a, 0);
  int before1 = 0, before2 = 0;
  if (TakeJokers(&before1, &before2, &p.pool1, &p.pool2, 1) != 1) return 0;
  if (!TryWinPatterns(p.c, p.pool1, p.pool2, jokerTile1, jokerTile2, 0, ruleFlags, patternMask, out, options))
    return 0;
  int code1 = 0, code2 = 0;
  JokerCodes(a, &code1, &code2);
  int used1 = before1 - p.pool1, used2 = before2 - p.pool2;
  const int c = TileCode(tile, ruleFlags);
  const int tilePlace = IsJokerTile(tile, jokerTile1, jokerTile2, ruleFlags) ? -c : c;
  AddMeldCodes(out, MELD_PAIR, tilePlace, -TakeJokerCode(&used1, &used2, code1, code2), 0, 0);
  out.n[HD_WAITS] |= WAIT_JOKER_PAIR;
  return CLAIM_WIN;
}

int CheckAllWinShapes(const TileCountArray& counts, TileId tile, TileId jokerTile1, TileId jokerTile2,
                      DWORD ruleFlags, DWORD patternMask, HandDecomposition& out, DWORD options,
                      DWORD exposedMask) {
  typedef int (*Test)(const TileCountArray&, TileId, TileId, TileId, DWORD, DWORD, HandDecomposition&, DWORD);
  const Test tests[] = {CheckJokerPairWait, CheckSingleWait,    CheckPungWait,       CheckMiddleWait,
                        CheckEdgeWait,      CheckTwoSidedWait,  CheckSevenPairsWin,  CheckKnittedWin,
                        CheckSevenHonoursWin};
  for (Test t : tests) {
    if (t(counts, tile, jokerTile1, jokerTile2, ruleFlags, patternMask, out, options)) return CLAIM_WIN;
  }
  if (CheckAllHonoursWin(counts, tile, jokerTile1, jokerTile2, ruleFlags, patternMask, out, options, exposedMask))
    return CLAIM_WIN;
  return CheckAll258Win(counts, tile, jokerTile1, jokerTile2, ruleFlags, patternMask, out, options, exposedMask);
}
