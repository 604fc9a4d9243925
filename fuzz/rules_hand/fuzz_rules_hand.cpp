// Random hands, joker tiles, rule words, pattern masks and options through
// every hand test; raw counts (negative, huge, at index 0) as well as hands
// counted from tile ids. The win detail must stay inside its block.
//
// Input: rule word (4 bytes), pattern mask selector, options, joker tile 1,
// joker tile 2, tile (2 bytes each, little-endian, signed), exposed mask,
// pools for the direct search (2 bytes), a mode byte, then the hand: tile ids
// (2 bytes each) in mode 0, one signed count per slot otherwise.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "rules/hand.h"

namespace {

struct Reader {
  const uint8_t* p;
  size_t n;
  uint8_t Byte() {
    if (!n) return 0;
    --n;
    return *p++;
  }
  int16_t Short() { return static_cast<int16_t>(Byte() | (Byte() << 8)); }
  uint32_t Word() { return Byte() | (Byte() << 8) | (Byte() << 16) | (static_cast<uint32_t>(Byte()) << 24); }
};

// Joker tiles near the real ones most of the time, sometimes anything.
TileId SomeTile(int16_t v) { return (v & 0x100) ? v : static_cast<TileId>(v % 153) - 1; }

void CheckDetail(const HandDecomposition& d) {
  if (d.n[HD_MELD_COUNT] < 0 || d.n[HD_MELD_COUNT] > kMaxMeldEntries) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader r{data, size};
  const DWORD flags = r.Word();
  const uint8_t maskSel = r.Byte();
  const DWORD mask = (maskSel & 0x1f) == 0x1f ? PATTERN_ALL : ((maskSel & 0xf) << 4) | ((maskSel & 0x10) << 20);
  const DWORD options = r.Byte();
  const TileId j1 = SomeTile(r.Short()), j2 = SomeTile(r.Short()), tile = SomeTile(r.Short());
  const DWORD exposed = r.Byte() & 7;
  const int pool1 = static_cast<int8_t>(r.Byte()), pool2 = static_cast<int8_t>(r.Byte());
  const uint8_t mode = r.Byte();

  TileCountArray counts = {};
  if (mode & 1) {
    for (int c = 0; c < kTileCodeSlots && r.n; ++c) counts[c] = static_cast<int8_t>(r.Byte());
  } else {
    TileId hand[kMaxHandTiles + 8];
    int n = 0;
    while (r.n >= 2 && n < kMaxHandTiles + 8) hand[n++] = static_cast<int16_t>(r.Short()) % 200;
    CountTiles(hand, n, counts, flags);
  }

  typedef int (*Test)(const TileCountArray&, TileId, TileId, TileId, DWORD, DWORD, HandDecomposition&, DWORD);
  const Test tests[] = {CheckWin,          CheckJokerPairWait, CheckSingleWait,    CheckPungWait,
                        CheckMiddleWait,   CheckEdgeWait,      CheckTwoSidedWait,  CheckSevenPairsWin,
                        CheckKnittedWin,   CheckSevenHonoursWin};
  HandDecomposition d, total = {};
  for (Test t : tests) {
    std::memset(&d, 0, sizeof(d));
    if (t(counts, tile, j1, j2, flags, mask, d, options)) CheckDetail(d);
    MergeHandDecomposition(total, d);
  }
  if (CheckAllWinShapes(counts, tile, j1, j2, flags, mask, d, options, exposed)) CheckDetail(d);
  (void)CheckAllHonoursWin(counts, tile, j1, j2, flags, mask, d, options, exposed);
  (void)CheckAll258Win(counts, tile, j1, j2, flags, mask, d, options, exposed);

  // The direct entries with whatever pools came.
  int code1 = 0, code2 = 0;
  GetJokerCodes(j1, j2, flags, &code1, &code2);
  if (TryWinPatterns(counts, pool1, pool2, j1, j2, 0, flags, mask, d, options)) CheckDetail(d);
  if (AnalyzeHand(counts, pool1, pool2, code1, code2, 0, flags, mask, d, mode & 2)) CheckDetail(d);

  // The readers on the last detail and on a block of raw bytes.
  (void)CountJokerMelds(d, j1, j2, flags);
  (void)CountJokerPlaces(d);
  (void)CountKongMelds(d);
  HandDecomposition raw;
  std::memset(&raw, 0, sizeof(raw));
  std::memcpy(&raw, data, size < sizeof(raw) ? size : sizeof(raw));
  (void)CountJokerMelds(raw, j1, j2, flags);
  (void)CountJokerPlaces(raw);
  for (int k = 0; k < kMaxMeldEntries; ++k) (void)IsMeldNatural(&raw.n[HD_MELDS + k * kMeldEntryInts], j1, j2, flags);
  MergeHandDecomposition(total, raw);
  return 0;
}
