// Small stateless helpers of the rule model: int-array tests, the turn clock,
// the score-level tables, name-record lookup and the wall-tail index.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "platform/mfc/afxtempl.h"
#include "platform/types.h"
#include "rules/field_text.h"

// ---- random numbers -------------------------------------------------------------------------

// The run-time generator (the layer's rand), seeded from the clock the first
// time a thread draws, so calls close together do not repeat each other.
// SeedRandom fixes the seed instead, for replayable deals.
void SeedRandom(unsigned seed);
int RandomBelow(int n);                // rand() mod n; 0 when n < 1
int RandomInRange(int low, int high);  // high when low equals high, without drawing
// Two dice of 1-6 from successive draws; returns 1. The pair number k once
// chose the seed; with one seed the first and second pair of a hand are
// independent draws of the same sequence.
int RollDicePair(int* die1, int* die2, int k);
// Inserts a random permutation of 0..n-1 in front of what the array held;
// returns 1 (0 for an n that rand cannot index, more than 32768).
int RandomPermutation(CDWordArray& array, int n, int k);

// ---- integers from the server or the lobby ------------------------------------------------

// Any of them may be extreme: a sum, difference, product or negation of them
// is computed in 64 bits and held to the int range.
inline int ClampToInt(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// ---- int arrays (-1 marks an empty entry where stated) -------------------------------

void FillMinusOne(int* array, int n);  // nothing when n <= 0
void FillFourMinusOne(int* array);     // the four tile places of a meld record
int SumInts(const int* array, int n);  // 0 when n < 1; wraps like 32-bit hardware
int AllHaveBits(const int* array, int n, DWORD mask);  // 1 when n < 1
int AnyHasBits(const int* array, int n, DWORD mask);   // 0 when n < 1
int AllHaveBit4(const int* array, int n);
int AllHaveBit2(const int* array, int n);
int AllHaveBit4000(const int* array, int n);
int AllDistinct(const int* array, int n);               // repeated -1 entries do not count
int ContainsTile(const int* array, int n, int value);   // 0 for a negative value
int ContainsAll(const int* a, int na, const int* b, int nb);
int SameTileSet(const int* a, int na, const int* b, int nb);

// ---- clock and score levels ---------------------------------------------------------------

// Seconds and minutes since startTick (0: not started, result 0); seconds above
// maxSeconds read as 0.
int TurnElapsed(DWORD startTick, int* seconds, int* minutes, int maxSeconds);

constexpr int kScoreLevelCount = 20;
extern const int kScoreLevelThresholds[kScoreLevelCount];
extern const int kScoreLevelRates[kScoreLevelCount];

int LevelFromScore(int score, int unit);
// Rate of the level of the lowest of n scores (the first alone when n < 2).
int LevelRateOfMinimum(const int* array, int ignored, int n, int unit);
// Stake from the lowest of n deposits: the largest power of two not above
// max(lowest, 100) / 100, times value / 10 + 1 (held within the int range).
int StakeOfMinimum(const int* array, int value, int n);

// ---- name records -----------------------------------------------------------------------------

// A level title keyed by an int, as the title map holds it.
struct NameRecord {
  int32_t nKey;
  char szName[32];
};
static_assert(sizeof(NameRecord) == 36);

// Looks the key up in a map of ints to NameRecords (anything with
// `Lookup(key, NameRecord&)`, the MFC map included) and copies the record's
// text into dest, cut to destSize - 1 bytes; an empty text when not found.
template <class Map>
void LookupNameRecord(const Map& map, int key, char* dest, size_t destSize) {
  NameRecord record{};
  if (map.Lookup(key, record)) {
    CopyFieldText(dest, destSize, ReadFieldText(record.szName, sizeof(record.szName)));
  } else {
    CopyFieldText(dest, destSize, "");
  }
}

// As LookupNameRecord, but 0 with dest untouched when the key is missing.
template <class Map>
int LookupNameRecordEx(const Map& map, int key, char* dest, size_t destSize) {
  NameRecord record{};
  if (!map.Lookup(key, record)) return 0;
  CopyFieldText(dest, destSize, ReadFieldText(record.szName, sizeof(record.szName)));
  return 1;
}

// ---- wall tail ------------------------------------------------------------------------------------

// Wall index of the next tile drawn from the tail, in stack pairs (start-2,
// start-1, start-4, start-3, ...), always within 0..wallSize-1. Stepping onto
// skipIndex (the face-up joker indicator) sets *skipped and takes the next
// place instead, advancing *drawnCount once more. Every call advances
// *drawnCount by one. -1 when there is no wall (wallSize < 1).
int NextTailDrawIndex(int wallStart, int skipIndex, int wallSize, int* drawnCount, int* skipped);
