/*
 * Supplies random draws, int-array tests, the turn clock, and the step from scores and deposits to
 * levels, rates and stakes. The random functions share a per-thread seeded flag, so a thread that
 * has not been seeded is seeded just before its first draw. The array tests build on one another:
 * SameTileSet runs ContainsAll in both directions, and that runs ContainsTile for each entry that
 * is not -1. LevelRateOfMinimum passes the lowest score to LevelFromScore and uses the level as
 * index into the rate table. The wall-tail index depends on a draw counter that the caller keeps
 * between calls.
 */
#include "rules/logic_utils.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <climits>
#include <ctime>
#include <vector>

#include "net/vek_util.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/crt.h"

// Must stay in ascending order, because LevelFromScore searches from the top and stops at the
// first threshold reached. The position is the level, and it also indexes kScoreLevelRates.
const int kScoreLevelThresholds[kScoreLevelCount] = {0,    10,   30,   60,    100,   200,   400,
                                                     640,  920,  1240, 2140,  4640,  7390,  10390,
                                                     13640, 20640, 35640, 51640, 68640, 86640};
const int kScoreLevelRates[kScoreLevelCount] = {1,  2,  3,  4,  5,  10,  12,  14,  16,  18,
                                                50, 55, 60, 65, 70, 150, 160, 170, 180, 190};

namespace {

thread_local bool t_seeded = false;
// Threads seeded in the same second still start apart.
std::atomic<unsigned> g_seedSalt{0};

void EnsureSeeded() {
  if (t_seeded) return;
  // fetch_add returns the old value, so the first thread adds 0, the second 7919, the third 15838.
  // Relaxed order is enough, as the values only have to differ.
  srand(static_cast<unsigned>(time(nullptr)) + 7919u * g_seedSalt.fetch_add(1, std::memory_order_relaxed));
  t_seeded = true;
}

}  // namespace

void SeedRandom(unsigned seed) {
  srand(seed);
  // Without this the next draw would run EnsureSeeded and replace the fixed seed with one from the
  // clock.
  t_seeded = true;
}

int RandomBelow(int n) {
  if (n < 1) return 0;
  EnsureSeeded();
  return rand() % n;
}

int RandomInRange(int low, int high) {
  if (low == high) return high;
  if (high < low) std::swap(low, high);
  EnsureSeeded();
  // Taken in 64 bits because the span of the full int range, 4294967296, does not fit an int. For
  // 3 to 7 the span is 5, so a rand of 13 gives 3 + 3 = 6.
  const int64_t span = static_cast<int64_t>(high) - low + 1;
  return static_cast<int>(low + rand() % span);
}

int RollDicePair(int* die1, int* die2, int) {
  EnsureSeeded();
  const int first = rand() % 6 + 1;
  const int second = rand() % 6 + 1;
  if (die1) *die1 = first;
  if (die2) *die2 = second;
  return 1;
}

int RandomPermutation(CDWordArray& array, int n, int) {
  // Some values below a larger n could never be drawn, and the loop would not end.
  if (n > MSVC_RAND_MAX + 1) return 0;
  if (n < 1) return 1;
  EnsureSeeded();
  std::vector<bool> used(n, false);
  int placed = 0;
  while (placed < n) {
    const int r = rand() % n;
    // A number already placed is drawn again, so each of 0..n-1 is inserted once.
    if (used[r]) continue;
    used[r] = true;
    array.InsertAt(placed++, static_cast<DWORD>(r));
  }
  return 1;
}

void FillMinusOne(int* array, int n) {
  if (!array) return;
  for (int i = 0; i < n; ++i) array[i] = -1;
}

void FillFourMinusOne(int* array) { FillMinusOne(array, 4); }

int SumInts(const int* array, int n) {
  if (!array) return 0;
  // Unsigned addition wraps, where signed overflow would be undefined.
  uint32_t sum = 0;
  for (int i = 0; i < n; ++i) sum += static_cast<uint32_t>(array[i]);
  return static_cast<int>(sum);
}

int AllHaveBits(const int* array, int n, DWORD mask) {
  if (!array) return 1;
  for (int i = 0; i < n; ++i) {
    if ((static_cast<DWORD>(array[i]) & mask) != mask) return 0;
  }
  return 1;
}

int AnyHasBits(const int* array, int n, DWORD mask) {
  if (!array) return 0;
  for (int i = 0; i < n; ++i) {
    // One entry must carry the whole mask: with mask 6, an entry of 4 does not count.
    if ((static_cast<DWORD>(array[i]) & mask) == mask) return 1;
  }
  return 0;
}

int AllHaveBit4(const int* array, int n) { return AllHaveBits(array, n, 4); }
int AllHaveBit2(const int* array, int n) { return AllHaveBits(array, n, 2); }
int AllHaveBit4000(const int* array, int n) { return AllHaveBits(array, n, 0x4000); }

int AllDistinct(const int* array, int n) {
  if (!array) return 1;
  for (int i = 0; i < n; ++i) {
    if (array[i] == -1) continue;
    for (int j = i + 1; j < n; ++j) {
      if (array[j] == array[i]) return 0;
    }
  }
  return 1;
}

int ContainsTile(const int* array, int n, int value) {
  // Keeps a search for -1 from matching an empty entry.
  if (value < 0 || !array) return 0;
  for (int i = 0; i < n; ++i) {
    if (array[i] == value) return 1;
  }
  return 0;
}

int ContainsAll(const int* a, int na, const int* b, int nb) {
  if (!b) return 1;
  for (int i = 0; i < nb; ++i) {
    // Repeats are not counted: {5, 5, 6} is contained in {5, 6, 7}.
    if (b[i] != -1 && !ContainsTile(a, na, b[i])) return 0;
  }
  return 1;
}

int SameTileSet(const int* a, int na, const int* b, int nb) {
  return (na == nb && ContainsAll(a, na, b, nb) && ContainsAll(b, nb, a, na)) ? 1 : 0;
}

int TurnElapsed(DWORD startTick, int* seconds, int* minutes, int maxSeconds) {
  if (startTick == 0) {
    if (seconds) *seconds = 0;
    if (minutes) *minutes = 0;
    return 0;
  }
  // The unsigned difference stays right when the tick count wraps: from 0xFFFFFF00 to 0x2E8 is
  // 1000 ms, one second.
  const DWORD elapsed = static_cast<DWORD>(GetTickCount() - startTick) / 1000;  // at most 4294967
  int secs = static_cast<int>(elapsed);
  if (secs > maxSeconds) secs = 0;
  if (seconds) *seconds = secs;
  if (minutes) *minutes = secs / 60;
  return 1;
}

int LevelFromScore(int score, int unit) {
  if (score < 1) return 0;
  for (int level = kScoreLevelCount - 1; level >= 0; --level) {
    // Multiplied in 64 bits, since a large unit would overflow an int. Score 250 with unit 2
    // misses 200 * 2 but reaches 100 * 2, so the level is 4.
    if (static_cast<int64_t>(score) >= static_cast<int64_t>(kScoreLevelThresholds[level]) * unit) return level;
  }
  return 0;
}

int LevelRateOfMinimum(const int* array, int, int n, int unit) {
  if (!array) return kScoreLevelRates[0];
  int lowest = array[0];
  for (int i = 1; i < n; ++i) {
    if (array[i] < lowest) lowest = array[i];
  }
  return kScoreLevelRates[LevelFromScore(lowest, unit)];
}

int StakeOfMinimum(const int* array, int value, int n) {
  int lowest = 0;
  if (array && n >= 1) {
    lowest = array[0];
    for (int i = 1; i < n; ++i) {
      if (array[i] < lowest) lowest = array[i];
    }
  }
  const unsigned hundreds = static_cast<unsigned>(lowest > 100 ? lowest : 100) / 100;  // at least 1
  // bit_width less one is the exponent of the highest set bit. A lowest deposit of 750 gives 7
  // hundreds, exponent 2 and power 4; with value 200 the stake is 4 * 21 = 84.
  const int64_t power = VekPowerOfTwo(std::bit_width(hundreds) - 1);
  const int64_t stake = power * (static_cast<int64_t>(value) / 10 + 1);
  if (stake > INT_MAX) return INT_MAX;
  if (stake < INT_MIN) return INT_MIN;
  return static_cast<int>(stake);
}

int NextTailDrawIndex(int wallStart, int skipIndex, int wallSize, int* drawnCount, int* skipped) {
  int localCount = 0;
  int* count = drawnCount ? drawnCount : &localCount;
  auto advance = [count] { *count = static_cast<int>(static_cast<uint32_t>(*count) + 1u); };
  if (skipped) *skipped = 0;
  if (wallSize < 1) {
    advance();
    return -1;
  }
  const int64_t k = *count;
  // In C++ the remainder of a negative count can be -1; this keeps odd at 0 or 1.
  const int64_t odd = ((k % 2) + 2) % 2;
  // With wallStart 10, counts 0, 1, 2, 3 give 8, 9, 6, 7.
  int64_t index = static_cast<int64_t>(wallStart) - 2 - 2 * (k / 2) + odd;
  // A start outside the wall would need more than one wrap; the place is taken modulo the wall.
  index %= wallSize;
  if (index < 0) index += wallSize;
  if (index == skipIndex) {
    if (skipped) *skipped = 1;
    index = (index + 1) % wallSize;
    // Counts the skipped place too. With wallStart 10 and skipIndex 6, count 2 returns 7 and
    // leaves 4, so the next call goes on to place 4 instead of returning 7 again.
    advance();
  }
  advance();
  return static_cast<int>(index);
}
