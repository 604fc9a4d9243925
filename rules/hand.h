// Hand analysis: whether a concealed hand plus one tile wins, how it splits
// into melds (jokers filling gaps), the whole-hand patterns and the shape of
// the wait the tile completed. Stateless functions over copies of the
// caller's count array; only the HandDecomposition is written.
#pragma once

#include "rules/tiles.h"

// ---- the win detail block ---------------------------------------------------------------

constexpr int kHandDecompositionInts = 129;
constexpr int HD_PATTERNS = 0;    // pattern bits (PATTERN_* values)
constexpr int HD_WAITS = 1;       // wait-shape bits (WAIT_*)
constexpr int HD_COUNTERS = 4;    // 32 + 32 counters, merged by addition
constexpr int HD_MELD_COUNT = 68;
constexpr int HD_MELDS = 69;      // up to kMaxMeldEntries entries of kMeldEntryInts
constexpr int kMeldEntryInts = 7; // type, four code places, two further ints
constexpr int kMaxMeldEntries = 8;

struct HandDecomposition {
  int n[kHandDecompositionInts];
};
static_assert(sizeof(HandDecomposition) == 516, "the win detail travels as 516 bytes");

// Meld entry types; the last four are whole-hand entries without codes.
constexpr int MELD_CHOW = 1;
constexpr int MELD_PUNG = 2;
constexpr int MELD_PAIR = 4;
constexpr int MELD_KONG = 8;
constexpr int MELD_KNITTED = 0x20;
constexpr int MELD_SEVEN_HONOURS = 0x40;
constexpr int MELD_ALL_HONOURS = 0x80;
constexpr int MELD_ALL_258 = 0x100;

// Wait-shape bits of int 1.
constexpr int WAIT_JOKER_PAIR = 0x1;
constexpr int WAIT_SINGLE = 0x10;
constexpr int WAIT_PUNG = 0x20;
constexpr int WAIT_MIDDLE = 0x40;
constexpr int WAIT_EDGE = 0x80;
constexpr int WAIT_TWO_SIDED = 0x100;

// WinTestOptions: how the tile came, or one pattern to test alone. The
// PATTERN_* bits are also the bits of the rule set's pattern mask.
constexpr DWORD WIN_ON_DISCARD = 0x1;
constexpr DWORD WIN_SELF_DRAWN = 0x2;
constexpr DWORD WIN_ROB_KONG = 0x4;
constexpr DWORD PATTERN_SEVEN_PAIRS = 0x10;
constexpr DWORD PATTERN_KNITTED = 0x20;
constexpr DWORD PATTERN_SEVEN_HONOURS = 0x40;
constexpr DWORD PATTERN_ALL_HONOURS = 0x80;
constexpr DWORD PATTERN_ALL_258 = 0x1000000;
constexpr DWORD PATTERN_ALL = PATTERN_SEVEN_PAIRS | PATTERN_KNITTED | PATTERN_SEVEN_HONOURS | PATTERN_ALL_HONOURS |
                              PATTERN_ALL_258;

// Exposed-meld mask bits that still allow the all-honours and all-2-5-8 tests.
constexpr DWORD EXPOSED_ALLOW_ALL_HONOURS = 0x1;
constexpr DWORD EXPOSED_ALLOW_ALL_258 = 0x2;

// The most tiles (hand, tile and jokers) a hand test accepts: enough for a
// sixteen-tile hand holding undeclared kongs, and few enough that any split
// fits the eight meld entries. Bigger hands are refused.
constexpr int kMaxHandTiles = 24;

// ---- win tests (CLAIM_WIN or 0) ----------------------------------------------------------
// counts: the hand without the tile (tile -1 for none); patternMask: which
// whole-hand patterns the rule set recognises; options: WinTestOptions.
// A count outside 0..4, a count at index 0, a tile whose code has no slot,
// more than four copies with the tile or more than kMaxHandTiles tiles: no win.

int CheckWin(const TileCountArray& counts, TileId tile, TileId jokerTile1, TileId jokerTile2, DWORD ruleFlags,
             DWORD patternMask, HandDecomposition& out, DWORD options);
// The first shape or pattern test that passes, in the order of the tests below.
int CheckAllWinShapes(const TileCountArray& counts, TileId tile, TileId jokerTile1, TileId jokerTile2,
                      DWORD ruleFlags, DWORD patternMask, HandDecomposition& out, DWORD options, DWORD exposedMask);

// One whole-hand pattern alone; on success its bit is set in int 0.
int CheckSevenPairsWin(const TileCountArray& counts, TileId tile, TileId jokerTile1, TileId jokerTile2,
                       DWORD ruleFlags, DWORD patternMask, HandDecomposition& out, DWORD options);
int CheckKnittedWin(const TileCountArray& counts, TileId tile, TileId jokerTile1, TileId jokerTile2,
                    DWORD ruleFlags, DWORD patternMask, HandDecomposition& out, DWORD options);
int CheckSevenHonoursWin(const TileCountArray& counts, TileId tile, TileId jokerTile1, TileId jokerTile2,
                         DWORD ruleFlags, DWORD patternMask, HandDecomposition& out, DWORD options);
// These two give 0 at once unless exposedMask is 0 or allows them.
int CheckAllHonoursWin(const TileCountArray& counts, TileId tile, TileId jokerTile1, TileId jokerTile2,
                       DWORD ruleFlags, DWORD patternMask, HandDecomposition& out, DWORD options,
                       DWORD exposedMask);
int CheckAll258Win(const TileCountArray& counts, TileId tile, TileId jokerTile1, TileId jokerTile2,
                   DWORD ruleFlags, DWORD patternMask, HandDecomposition& out, DWORD options, DWORD exposedMask);

// Wins with the tile completing that wait shape; on success the shape bit is
// set in int 1 and the shape's meld is the last entry.
int CheckJokerPairWait(const TileCountArray& counts, TileId tile, TileId jokerTile1, TileId jokerTile2,
                       DWORD ruleFlags, DWORD patternMask, HandDecomposition& out, DWORD options);
int CheckSingleWait(const TileCountArray& counts, TileId tile, TileId jokerTile1, TileId jokerTile2,
                    DWORD ruleFlags, DWORD patternMask, HandDecomposition& out, DWORD options);
int CheckPungWait(const TileCountArray& counts, TileId tile, TileId jokerTile1, TileId jokerTile2,
                  DWORD ruleFlags, DWORD patternMask, HandDecomposition& out, DWORD options);
int CheckMiddleWait(const TileCountArray& counts, TileId tile, TileId jokerTile1, TileId jokerTile2,
                    DWORD ruleFlags, DWORD patternMask, HandDecomposition& out, DWORD options);
int CheckEdgeWait(const TileCountArray& counts, TileId tile, TileId jokerTile1, TileId jokerTile2,
                  DWORD ruleFlags, DWORD patternMask, HandDecomposition& out, DWORD options);
int CheckTwoSidedWait(const TileCountArray& counts, TileId tile, TileId jokerTile1, TileId jokerTile2,
                      DWORD ruleFlags, DWORD patternMask, HandDecomposition& out, DWORD options);

// ---- the search -----------------------------------------------------------------------------
// PrepareCounts (rules/claims.h) adds the tile and empties the joker faces into the pools.

// Clears out, then tries the whole-hand patterns and the meld search on
// prepared counts. Pools outside 0..8 are refused.
int TryWinPatterns(const TileCountArray& counts, int pool1, int pool2, TileId jokerTile1, TileId jokerTile2,
                   int tileCode, DWORD ruleFlags, DWORD patternMask, HandDecomposition& out, DWORD options);
// Depth-first split into kongs, pungs, chows and at most one pair, jokers
// (codes jokerCode1/2, pools pool1/2) filling gaps; melds are appended to out
// deepest first. Once the tiles are used up no pair is needed.
int AnalyzeHand(const TileCountArray& counts, int pool1, int pool2, int jokerCode1, int jokerCode2, int tileCode,
                DWORD ruleFlags, DWORD patternMask, HandDecomposition& out, int pairDone);

// ---- meld entries -------------------------------------------------------------------------
// A code place holds a tile code, minus a joker's face code where a joker
// stands, or 0. Appends beyond kMaxMeldEntries are dropped.

// gap: where a single joker stands in a chow (0 first, 1 middle, 2 last);
// form: 0 code..code+2, 1 code,code+2,code+3, 2 code,code+1,code+3.
int AddMeld(HandDecomposition& out, int type, int code, int used1, int used2, int jokerCode1, int jokerCode2,
            int gap, int form);
// A pung (2) of three jokers or a pair (4) of two; returns the meld count.
int AddJokerMeld(HandDecomposition& out, int type, int used1, int used2, int jokerCode1, int jokerCode2);
int AddMeldCodes(HandDecomposition& out, int type, int place1, int place2, int place3, int place4);  // 1
int MeldCount(const HandDecomposition& d);  // int 68 limited to 0..kMaxMeldEntries
int CountKongMelds(const HandDecomposition& d);
int CountJokerPlaces(const HandDecomposition& d);
// Entries holding a joker place; 0 as soon as one of them is not natural.
int CountJokerMelds(const HandDecomposition& d, TileId jokerTile1, TileId jokerTile2, DWORD ruleFlags);
// 1 when the entry (kMeldEntryInts ints) is still a meld with each joker read as its own face.
int IsMeldNatural(const int* entry, TileId jokerTile1, TileId jokerTile2, DWORD ruleFlags);
// Ints 0-3 OR-ed, 4-67 added.
void MergeHandDecomposition(HandDecomposition& dest, const HandDecomposition& src);

// ---- counts and joker pools ------------------------------------------------------------------

int CountFlowerTiles(const TileCountArray& counts, TileId jokerTile1, TileId jokerTile2, DWORD ruleFlags);
int JokerPoolTotal(int pool1, int pool2);  // 0 when either is negative
// Takes up to n jokers one at a time from the smaller non-empty pool (pool 1
// on a tie), saving the pools first; returns how many were taken.
int TakeJokers(int* before1, int* before2, int* pool1, int* pool2, int n);
int RestoreJokerPools(int before1, int before2, int* pool1, int* pool2);  // 1
// Takes one joker the same way and returns its face code, 0 when both are empty.
int TakeJokerCode(int* pool1, int* pool2, int jokerCode1, int jokerCode2);
