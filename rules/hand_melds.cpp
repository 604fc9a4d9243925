/*
 * Writes and reads the meld entries of a HandDecomposition and hands out jokers from two pools. An
 * entry is a type followed by places, where a positive number is a natural tile's code and a
 * negative one a joker's face. The Add functions append through NewEntry, and the counting
 * functions walk the entries up to MeldCount. The pool functions all choose through NextPool, so
 * jokers are taken in the same order when a search spends them and when an entry records them.
 */
#include <climits>
#include <cstdlib>
#include <cstring>

#include "rules/claims.h"
#include "rules/hand.h"

namespace {

// k must be below kMaxMeldEntries: entry 7 starts at int 69 + 7 * 7 = 118 and ends at 124, inside
// the block's 129 ints.
int* Entry(HandDecomposition& d, int k) { return &d.n[HD_MELDS + k * kMeldEntryInts]; }
const int* Entry(const HandDecomposition& d, int k) { return &d.n[HD_MELDS + k * kMeldEntryInts]; }

// A fresh zeroed entry, or null when the block is full.
int* NewEntry(HandDecomposition& out, int type) {
  const int k = MeldCount(out);
  if (k >= kMaxMeldEntries) return nullptr;
  int* e = Entry(out, k);
  std::memset(e, 0, kMeldEntryInts * sizeof(int));
  e[0] = type;
  out.n[HD_MELD_COUNT] = k + 1;
  return e;
}

// With gap 0 the joker stands before the code, so code is the second place rather than the first.
// For example code 14 with one joker in form 0 gives 14, joker, 16 for gap 1 and joker, 14, 15 for
// gap 0. With two or more jokers the places stay 0.
void FillChow(int* place, int code, int j, int used[2], int c1, int c2, int gap, int form) {
  auto joker = [&] { return -TakeJokerCode(&used[0], &used[1], c1, c2); };
  if (j == 0) {
    place[0] = code;
    place[1] = code + (form == 1 ? 2 : 1);
    place[2] = code + (form == 0 ? 2 : 3);
  } else if (j == 1) {
    if (gap == 0) {
      place[0] = joker();
      place[1] = code;
      place[2] = code + 1;
    } else if (gap == 1) {
      place[0] = code;
      place[1] = joker();
      place[2] = code + (form == 2 ? 3 : 2);
    } else {
      place[0] = code;
      place[1] = code + 1;
      place[2] = joker();
    }
  }
}

// Pungs, pairs and kongs: the natural places first, then the jokers.
void FillSame(int* place, int size, int code, int j, int used[2], int c1, int c2) {
  // With code 25, size 3 and one joker used from each pool, the places become 25, then joker 1's
  // face, then joker 2's, both negated.
  const int natural = size - j;
  for (int k = 0; k < size; ++k) place[k] = k < natural ? code : -TakeJokerCode(&used[0], &used[1], c1, c2);
}

}  // namespace

int AddMeld(HandDecomposition& out, int type, int code, int used1, int used2, int jokerCode1, int jokerCode2,
            int gap, int form) {
  int* e = NewEntry(out, type);
  if (!e) return MeldCount(out);
  // Negative use counts are taken as none. The copy is consumed while the places are filled; the
  // caller's numbers stay as they are.
  int used[2] = {used1 > 0 ? used1 : 0, used2 > 0 ? used2 : 0};
  const int j = used[0] + used[1];
  int* place = e + 1;
  switch (type) {
    // Beyond the joker limit of its type, a kong or pung records only the plain code and leaves
    // the remaining places 0, so no joker shows in the entry.
    case MELD_KONG:
      if (j <= 1) FillSame(place, 4, code, j, used, jokerCode1, jokerCode2);
      else place[0] = place[1] = place[2] = code;
      break;
    case MELD_PUNG:
      if (j <= 2) FillSame(place, 3, code, j, used, jokerCode1, jokerCode2);
      else place[0] = code;
      break;
    case MELD_PAIR:
      if (j <= 2) FillSame(place, 2, code, j, used, jokerCode1, jokerCode2);
      break;
    case MELD_CHOW:
      FillChow(place, code, j, used, jokerCode1, jokerCode2, gap, form);
      break;
    default:
      break;
  }
  return MeldCount(out);
}

int AddJokerMeld(HandDecomposition& out, int type, int used1, int used2, int jokerCode1, int jokerCode2) {
  int* e = NewEntry(out, type);
  if (!e) return MeldCount(out);
  int used[2] = {used1 > 0 ? used1 : 0, used2 > 0 ? used2 : 0};
  // Every type other than a pung gets two places.
  const int size = type == MELD_PUNG ? 3 : 2;
  for (int k = 0; k < size; ++k) e[1 + k] = -TakeJokerCode(&used[0], &used[1], jokerCode1, jokerCode2);
  return MeldCount(out);
}

int AddMeldCodes(HandDecomposition& out, int type, int place1, int place2, int place3, int place4) {
  if (int* e = NewEntry(out, type)) {
    e[1] = place1;
    e[2] = place2;
    e[3] = place3;
    e[4] = place4;
  }
  // The result is 1 even when the block was full and the entry was dropped.
  return 1;
}

int MeldCount(const HandDecomposition& d) {
  // The stored count is clamped so that a bad value cannot lead the loops outside the entries.
  const int n = d.n[HD_MELD_COUNT];
  return n < 0 ? 0 : (n > kMaxMeldEntries ? kMaxMeldEntries : n);
}

int CountKongMelds(const HandDecomposition& d) {
  int kongs = 0;
  for (int k = 0; k < MeldCount(d); ++k) kongs += Entry(d, k)[0] == MELD_KONG;
  return kongs;
}

namespace {
int JokerPlacesOf(const int* e) {
  int n = 0;
  for (int p = 1; p <= 4; ++p) n += e[p] < 0;
  return n;
}
}  // namespace

int CountJokerPlaces(const HandDecomposition& d) {
  int n = 0;
  for (int k = 0; k < MeldCount(d); ++k) n += JokerPlacesOf(Entry(d, k));
  return n;
}

int CountJokerMelds(const HandDecomposition& d, TileId jokerTile1, TileId jokerTile2, DWORD ruleFlags) {
  int n = 0;
  for (int k = 0; k < MeldCount(d); ++k) {
    const int* e = Entry(d, k);
    if (!JokerPlacesOf(e)) continue;
    // One joker standing for a different tile voids the whole count, including the entries already
    // counted.
    if (!IsMeldNatural(e, jokerTile1, jokerTile2, ruleFlags)) return 0;
    ++n;
  }
  return n;
}

namespace {
bool AllEqual(const int* code, int n) {
  for (int k = 1; k < n; ++k) {
    if (code[k] != code[0]) return false;
  }
  return true;
}
}  // namespace

int IsMeldNatural(const int* entry, TileId jokerTile1, TileId jokerTile2, DWORD ruleFlags) {
  if (!entry) return 0;
  // Dropping the sign reads each joker as the tile printed on it.
  int code[4];
  // INT_MIN has no positive counterpart; such a place names no face anyway.
  for (int p = 0; p < 4; ++p) code[p] = entry[1 + p] == INT_MIN ? 0 : std::abs(entry[1 + p]);
  switch (entry[0]) {
    case MELD_CHOW: {
      // Only the three places are counted, so a run found through the first one must use them all.
      // The order is free: 14, -15, 16 passes as 14-15-16, while 14, 15, -17 fails.
      TileCountArray just = {};
      for (int p = 0; p < 3; ++p) {
        if (!IsCountableCode(code[p])) return 0;
        ++just[code[p]];
      }
      return ChowPossible(just, code[0], jokerTile1, jokerTile2, ruleFlags) ? 1 : 0;
    }
    case MELD_PAIR:
      return AllEqual(code, 2) ? 1 : 0;
    case MELD_PUNG:
      return AllEqual(code, 3) ? 1 : 0;
    case MELD_KONG:
      return AllEqual(code, 4) ? 1 : 0;
    default:
      return 0;
  }
}

void MergeHandDecomposition(HandDecomposition& dest, const HandDecomposition& src) {
  // The meld count and entries of dest stay as they are; those of src are not carried over.
  for (int i = 0; i < HD_COUNTERS; ++i) dest.n[i] |= src.n[i];
  // Counters wrap like the 32-bit words they are rather than overflow.
  for (int i = HD_COUNTERS; i < HD_MELD_COUNT; ++i) {
    dest.n[i] = static_cast<int>(static_cast<unsigned>(dest.n[i]) + static_cast<unsigned>(src.n[i]));
  }
}

int CountFlowerTiles(const TileCountArray& counts, TileId jokerTile1, TileId jokerTile2, DWORD ruleFlags) {
  long long flowers = 0;  // wide, so that wild counts cannot overflow
  // The shortcut holds only while the default hook is installed. Any other hook is asked about
  // each face held.
  if (CurrentTileCodingHooks().pfnIsFlowerCode == &IsFlowerCode) {
    // The default test is code / 10 > 3: every slot from 40 up. Every search asks this first.
    for (int c = 40; c < kTileCodeSlots; ++c) flowers += counts[c] > 0 ? counts[c] : 0;
  } else {
    for (int c = 1; c < kTileCodeSlots; ++c) {
      if (counts[c] > 0 && HookIsFlowerCode(c, jokerTile1, jokerTile2, ruleFlags)) flowers += counts[c];
    }
  }
  return flowers > INT_MAX ? INT_MAX : static_cast<int>(flowers);
}

int JokerPoolTotal(int pool1, int pool2) { return (pool1 >= 0 && pool2 >= 0) ? pool1 + pool2 : 0; }

namespace {
// Which pool the next joker comes from: 1, 2, or 0 when both are empty.
int NextPool(int pool1, int pool2) {
  // The smaller non-empty pool goes first: sizes 2 and 5 give pool 1, 3 and 1 give pool 2, and 0
  // and 4 give pool 2.
  if (pool1 > 0 && (pool2 <= 0 || pool1 <= pool2)) return 1;
  return pool2 > 0 ? 2 : 0;
}
}  // namespace

// Taking three from pools of 1 and 3 empties pool 1 and then takes two from pool 2. If the pools
// run short, those taken stay taken, so the caller must compare the result with n and can undo it
// with RestoreJokerPools and the saved sizes.
int TakeJokers(int* before1, int* before2, int* pool1, int* pool2, int n) {
  *before1 = *pool1;
  *before2 = *pool2;
  int taken = 0;
  for (; taken < n; ++taken) {
    const int which = NextPool(*pool1, *pool2);
    if (which == 0) break;
    --*(which == 1 ? pool1 : pool2);
  }
  return taken;
}

int RestoreJokerPools(int before1, int before2, int* pool1, int* pool2) {
  *pool1 = before1;
  *pool2 = before2;
  return 1;
}

// AddMeld and AddJokerMeld call this on their use counts, not on the search's pools, so there it
// only decides which face goes in the next place.
int TakeJokerCode(int* pool1, int* pool2, int jokerCode1, int jokerCode2) {
  const int which = NextPool(*pool1, *pool2);
  if (which == 1) {
    --*pool1;
    return jokerCode1;
  }
  if (which == 2) {
    --*pool2;
    return jokerCode2;
  }
  return 0;
}
