/*
 * Turns a physical tile id into a code, suit * 10 + rank, and answers questions about tiles by
 * comparing codes. The suit, rank, flower, joker and substitute decisions run through process-wide
 * function pointers, so installing other hooks changes the results here without touching the
 * callers. A query usually goes from a tile function to TileCode or FaceCode, then through the
 * suit and rank hooks to the installed coding. Codes also index the count arrays, so they are
 * checked against 1 to 63 before that use.
 */
#include "rules/tiles.h"

#include <atomic>

namespace {

// Process-wide, written by the rules object's constructor. Atomic so that a
// tool running tables on several threads may construct rules objects while
// others read; the values installed are the same everywhere in practice.
std::atomic<TileFaceFn> g_pfnTileSuit{&TileSuit};
std::atomic<TileFaceFn> g_pfnTileRank{&TileRank};
std::atomic<TileCodeTestFn> g_pfnIsFlowerCode{&IsFlowerCode};
std::atomic<TileCodeTestFn> g_pfnIsHonourCode{&IsHonourCode};
std::atomic<TileCodeTestFn> g_pfnIsJokerCode{&IsJokerCode};
std::atomic<SubstituteCodeFn> g_pfnSubstituteCode{&DefaultSubstituteCode};

constexpr auto kRelaxed = std::memory_order_relaxed;

}  // namespace

TileCodingHooks DefaultTileCodingHooks() {
  return {&TileSuit, &TileRank, &IsFlowerCode, &IsHonourCode, &IsJokerCode, &DefaultSubstituteCode};
}

// Six separate loads: the set is consistent only if no install runs at the same time.
TileCodingHooks CurrentTileCodingHooks() {
  return {g_pfnTileSuit.load(kRelaxed),     g_pfnTileRank.load(kRelaxed),
          g_pfnIsFlowerCode.load(kRelaxed), g_pfnIsHonourCode.load(kRelaxed),
          g_pfnIsJokerCode.load(kRelaxed),  g_pfnSubstituteCode.load(kRelaxed)};
}

// Each exchange stores one hook and returns the one it replaced in a single atomic step. Null is
// swapped for the default before storing, which keeps the pointers non-null and lets the Hook
// functions call them unchecked.
TileCodingHooks InstallTileCodingHooks(const TileCodingHooks& hooks) {
  const TileCodingHooks def = DefaultTileCodingHooks();
  TileCodingHooks old;
  old.pfnTileSuit = g_pfnTileSuit.exchange(hooks.pfnTileSuit ? hooks.pfnTileSuit : def.pfnTileSuit);
  old.pfnTileRank = g_pfnTileRank.exchange(hooks.pfnTileRank ? hooks.pfnTileRank : def.pfnTileRank);
  old.pfnIsFlowerCode =
      g_pfnIsFlowerCode.exchange(hooks.pfnIsFlowerCode ? hooks.pfnIsFlowerCode : def.pfnIsFlowerCode);
  old.pfnIsHonourCode =
      g_pfnIsHonourCode.exchange(hooks.pfnIsHonourCode ? hooks.pfnIsHonourCode : def.pfnIsHonourCode);
  old.pfnIsJokerCode = g_pfnIsJokerCode.exchange(hooks.pfnIsJokerCode ? hooks.pfnIsJokerCode : def.pfnIsJokerCode);
  old.pfnSubstituteCode =
      g_pfnSubstituteCode.exchange(hooks.pfnSubstituteCode ? hooks.pfnSubstituteCode : def.pfnSubstituteCode);
  return old;
}

int HookTileSuit(TileId tile, DWORD ruleFlags) { return g_pfnTileSuit.load(kRelaxed)(tile, ruleFlags); }
int HookTileRank(TileId tile, DWORD ruleFlags) { return g_pfnTileRank.load(kRelaxed)(tile, ruleFlags); }
int HookIsFlowerCode(int code, TileId j1, TileId j2, DWORD ruleFlags) {
  return g_pfnIsFlowerCode.load(kRelaxed)(code, j1, j2, ruleFlags);
}
int HookIsHonourCode(int code, TileId j1, TileId j2, DWORD ruleFlags) {
  return g_pfnIsHonourCode.load(kRelaxed)(code, j1, j2, ruleFlags);
}
int HookIsJokerCode(int code, TileId j1, TileId j2, DWORD ruleFlags) {
  return g_pfnIsJokerCode.load(kRelaxed)(code, j1, j2, ruleFlags);
}
int HookSubstituteCode(int code1, int code2, DWORD ruleFlags) {
  return g_pfnSubstituteCode.load(kRelaxed)(code1, code2, ruleFlags);
}

// ---- default coding -------------------------------------------------------------

int TileSuit(TileId tile, DWORD) {
  if (tile < 0 || tile >= kTileIdCount) return -1;
  if (tile < 108) return tile / 36;
  return tile < 136 ? 3 : 4;
}

int TileRank(TileId tile, DWORD) {
  if (tile < 0 || tile >= kTileIdCount) return 0;
  // A suit is four runs of nine and starts at a multiple of nine, so no base is subtracted: id 40
  // gives 4 + 1 = 5, and with suit 1 the code 15.
  if (tile < 108) return tile % 9 + 1;
  // 108 is not a multiple of 7, so the base must come off first: 115 gives 7 % 7 + 1 = 1, the same
  // face as 108.
  if (tile < 136) return (tile - 108) % 7 + 1;
  return tile - 135;
}

// Flower ranks reach 16 and carry into the tens, 4 * 10 + 16 = 56, so the test is "above 3" and
// not "equal to 4".
int IsFlowerCode(int code, TileId, TileId, DWORD) { return code / 10 > 3 ? 1 : 0; }

int IsHonourCode(int code, TileId, TileId, DWORD) { return (IsWindCode(code) || IsDragonCode(code)) ? 1 : 0; }

int IsJokerCode(int code, TileId jokerTile1, TileId jokerTile2, DWORD ruleFlags) {
  // An absent first joker switches the test off even if a second is given. Codes below 1 are
  // refused so that an invalid tile's -10 cannot match an invalid joker's suit -1 and rank 0.
  if (code < 1 || !(ruleFlags & RULE_JOKERS) || jokerTile1 == -1) return 0;
  const int suit = code / 10;
  const int rank = code % 10;
  const int suit1 = HookTileSuit(jokerTile1, ruleFlags);
  const int rank1 = HookTileRank(jokerTile1, ruleFlags);
  // An absent second joker still passes through the hooks, so installed ones must accept -1; the
  // >= 0 test below discards their answer.
  const int suit2 = HookTileSuit(jokerTile2, ruleFlags);
  const int rank2 = HookTileRank(jokerTile2, ruleFlags);
  if (jokerTile1 >= 0 && suit1 == suit && rank1 == rank) return 1;
  if (jokerTile2 >= 0 && suit2 == suit && rank2 == rank) return 1;
  return 0;
}

int DefaultSubstituteCode(int, int, DWORD) { return 37; }

// ---- tile functions ---------------------------------------------------------------

int TileCode(TileId tile, DWORD ruleFlags) {
  return HookTileSuit(tile, ruleFlags) * 10 + HookTileRank(tile, ruleFlags);
}

int MakeTileCode(int suit, int rank) { return (suit < 0 || rank < 1) ? 0 : suit * 10 + rank; }

// Scans upwards through the hooks because an installed coding need not follow the default
// arithmetic; with the default, code 15 stops at id 40.
TileId TileIdFromCode(int code, DWORD ruleFlags) {
  for (TileId id = 0; id < kTileIdScanLimit; ++id) {
    if (TileCode(id, ruleFlags) == code) return id;
  }
  return -1;
}

int IsSameTileCode(TileId tile1, TileId tile2, DWORD ruleFlags) {
  return TileCode(tile1, ruleFlags) == TileCode(tile2, ruleFlags) ? 1 : 0;
}

int CollectTilesByCode(const TileId* tiles, int n, int code, TileId* out, int max, DWORD ruleFlags) {
  // Refusing uncountable codes keeps the default coding's -10 from collecting stray ids of 152 and
  // above, which share it.
  if (!tiles || !out || !IsCountableCode(code)) return 0;
  int found = 0;
  for (int i = 0; i < n && found < max; ++i) {
    if (tiles[i] >= 0 && TileCode(tiles[i], ruleFlags) == code) out[found++] = tiles[i];
  }
  return found;
}

int CollectMatchingTiles(const TileId* tiles, int n, TileId tile, TileId* out, int max, DWORD ruleFlags) {
  return CollectTilesByCode(tiles, n, TileCode(tile, ruleFlags), out, max, ruleFlags);
}

int CountTiles(const TileId* tiles, int n, TileCountArray& counts, DWORD ruleFlags) {
  if (!tiles) return 0;
  int added = 0;
  for (int i = 0; i < n; ++i) {
    if (tiles[i] < 0) continue;
    const int code = TileCode(tiles[i], ruleFlags);
    if (!IsCountableCode(code)) continue;
    ++counts[code];
    ++added;
  }
  return added;
}

int IsWindCode(int code) { return (code >= 31 && code <= 34) ? code : 0; }
int IsDragonCode(int code) { return (code >= 35 && code <= 37) ? code : 0; }

int Is258Code(int code) {
  // Honours and flowers end here, so 32 is refused although its last digit is 2.
  if (code < 1 || code >= 30) return 0;
  const int rank = code % 10;
  return (rank == 2 || rank == 5 || rank == 8) ? 1 : 0;
}

int IsJokerTile(TileId tile, TileId jokerTile1, TileId jokerTile2, DWORD ruleFlags) {
  if (tile < 0) return 0;
  return HookIsJokerCode(TileCode(tile, ruleFlags), jokerTile1, jokerTile2, ruleFlags);
}

// A negative tile needs no test with the default coding: its code -10 gives -10 / 10 = -1, which
// is not above 3.
int IsFlowerTile(TileId tile, TileId jokerTile1, TileId jokerTile2, DWORD ruleFlags) {
  return HookIsFlowerCode(TileCode(tile, ruleFlags), jokerTile1, jokerTile2, ruleFlags);
}

namespace {
// With the default coding an absent joker gives 0 here, where TileCode gives -10, so the
// substitute hook receives 0 for "no face".
int FaceCode(TileId tile, DWORD ruleFlags) {
  return MakeTileCode(HookTileSuit(tile, ruleFlags), HookTileRank(tile, ruleFlags));
}
}  // namespace

int SubstituteCodeFor(TileId jokerTile1, TileId jokerTile2, DWORD ruleFlags) {
  return HookSubstituteCode(FaceCode(jokerTile1, ruleFlags), FaceCode(jokerTile2, ruleFlags), ruleFlags);
}

int IsSubstituteCode(int code, TileId jokerTile1, TileId jokerTile2, DWORD ruleFlags) {
  return code == SubstituteCodeFor(jokerTile1, jokerTile2, ruleFlags) ? code : 0;
}

int IsSubstituteTile(TileId tile, TileId jokerTile1, TileId jokerTile2, DWORD ruleFlags) {
  return IsSubstituteCode(TileCode(tile, ruleFlags), jokerTile1, jokerTile2, ruleFlags);
}

int GetJokerCodes(TileId jokerTile1, TileId jokerTile2, DWORD ruleFlags, int* code1, int* code2) {
  int present = 0;
  if (jokerTile1 >= 0) {
    if (code1) *code1 = FaceCode(jokerTile1, ruleFlags);
    // Presence goes by the id alone and is counted even if the output pointer is null.
    ++present;
  }
  if (jokerTile2 >= 0) {
    if (code2) *code2 = FaceCode(jokerTile2, ruleFlags);
    ++present;
  }
  return present;
}

int CountJokers(const TileCountArray& counts, TileId jokerTile1, TileId jokerTile2, DWORD ruleFlags, int* extra) {
  if (!(ruleFlags & RULE_JOKERS) || jokerTile1 == -1) return 0;
  const int code1 = FaceCode(jokerTile1, ruleFlags);
  const int code2 = FaceCode(jokerTile2, ruleFlags);
  // Added, not assigned, so the caller must set *extra first. If both jokers share a face, the
  // same slot goes into both results.
  if (extra && IsCountableCode(code2)) *extra += counts[code2];
  return IsCountableCode(code1) ? counts[code1] : 0;
}
