// Tile ids, tile codes, the six replaceable tile-coding hooks and the rule bit
// word that every tile function of the rule model takes last.
#pragma once

#include "platform/types.h"

// One physical tile of the 152-tile set (0-35, 36-71, 72-107 the suits,
// 108-135 the honours, 136-151 the flowers), -1 for none.
typedef int TileId;

constexpr int kTileIdCount = 152;
// TileIdFromCode scans this many ids, a few more than the set holds.
constexpr int kTileIdScanLimit = 168;
// Count arrays are indexed by tile code; index 0 names no face.
constexpr int kTileCodeSlots = 64;
typedef int TileCountArray[kTileCodeSlots];

// Code of an invalid id with the default coding (suit -1, rank 0).
constexpr int kInvalidTileCode = -10;

// Rule bits (RuleFlags).
constexpr DWORD RULE_JOKERS = 0x1;
constexpr DWORD RULE_JOKER_AFTER_INDICATOR = 0x2;
constexpr DWORD RULE_SUBSTITUTE_TILE = 0x4;
constexpr DWORD RULE_JOKER_AS_TILE = 0x8;
constexpr DWORD RULE_SIXTEEN_TILES = 0x10;
constexpr DWORD RULE_HONOUR_CHOWS = 0x20;
constexpr DWORD RULE_NO_CHOW = 0x100;
constexpr DWORD RULE_NO_DISCARD_WIN = 0x200;
constexpr DWORD RULE_NO_ROB_KONG_WIN = 0x400;
constexpr DWORD RULE_ROB_CLAIMED_KONG = 0x1000;
constexpr DWORD RULE_ROB_OWN_KONG = 0x2000;
constexpr DWORD RULE_NO_JOKER_PAIR_ON_ROB = 0x4000;
constexpr DWORD RULE_JOKER_DISCARD_LOCK = 0x20000;
constexpr DWORD RULE_MULTI_WINNERS = 0x40000;
constexpr DWORD RULE_LIABILITY = 0x80000;
constexpr DWORD RULE_BANKER_BID_ALL = 0x100000;
constexpr DWORD RULE_BANKER_BID_LOW = 0x200000;
constexpr DWORD RULE_NO_DEPOSIT_CHECK = 0x400000;
constexpr DWORD RULE_JOKER_SINGLE_WAIT_SELF_DRAWN = 0x1000000;
constexpr DWORD RULE_JOKER_PUNG_WAIT_SELF_DRAWN = 0x2000000;
constexpr DWORD RULE_LOSS_CAP = 0x4000000;
constexpr DWORD RULE_FOUR_DICE = 0x10000000;
constexpr DWORD RULE_CLIENT_OPTION_1 = 0x20000000;
constexpr DWORD RULE_CLIENT_OPTION_2 = 0x40000000;
constexpr DWORD RULE_CLIENT_OPTION_3 = 0x80000000;

// Claim bits (ClaimFlags) returned by the claim tests, finders and hand tests.
constexpr int CLAIM_PUNG = 1;
constexpr int CLAIM_KONG = 2;
constexpr int CLAIM_CHOW = 4;
constexpr int CLAIM_WIN = 8;
constexpr int CLAIM_FLOWER = 16;

// ---- tile-coding hooks ------------------------------------------------------

typedef int (*TileCodeTestFn)(int code, TileId jokerTile1, TileId jokerTile2, DWORD ruleFlags);
typedef int (*SubstituteCodeFn)(int code1, int code2, DWORD ruleFlags);
typedef int (*TileFaceFn)(TileId tile, DWORD ruleFlags);

// The six functions through which every tile function reaches a face, in the
// order the rules object's constructor receives them.
struct TileCodingHooks {
  TileFaceFn pfnTileSuit;
  TileFaceFn pfnTileRank;
  TileCodeTestFn pfnIsFlowerCode;
  TileCodeTestFn pfnIsHonourCode;
  TileCodeTestFn pfnIsJokerCode;
  SubstituteCodeFn pfnSubstituteCode;
};

TileCodingHooks DefaultTileCodingHooks();
TileCodingHooks CurrentTileCodingHooks();
// Installs all six process-wide (a null member installs that hook's default);
// returns the set that was in force, so a caller may put it back.
TileCodingHooks InstallTileCodingHooks(const TileCodingHooks& hooks);

// Calls through the installed hooks.
int HookTileSuit(TileId tile, DWORD ruleFlags);
int HookTileRank(TileId tile, DWORD ruleFlags);
int HookIsFlowerCode(int code, TileId jokerTile1, TileId jokerTile2, DWORD ruleFlags);
int HookIsHonourCode(int code, TileId jokerTile1, TileId jokerTile2, DWORD ruleFlags);
int HookIsJokerCode(int code, TileId jokerTile1, TileId jokerTile2, DWORD ruleFlags);
int HookSubstituteCode(int code1, int code2, DWORD ruleFlags);

// ---- default coding -----------------------------------------------------------

int TileSuit(TileId tile, DWORD ruleFlags);  // 0-4, -1 for an invalid id
int TileRank(TileId tile, DWORD ruleFlags);  // 1-9 / 1-7 / 1-16, 0 for an invalid id
int IsFlowerCode(int code, TileId jokerTile1, TileId jokerTile2, DWORD ruleFlags);
int IsHonourCode(int code, TileId jokerTile1, TileId jokerTile2, DWORD ruleFlags);
int IsJokerCode(int code, TileId jokerTile1, TileId jokerTile2, DWORD ruleFlags);
int DefaultSubstituteCode(int code1, int code2, DWORD ruleFlags);  // 37, the white dragon

// ---- tile functions (all through the hooks) ------------------------------------

// True for a code that has a slot in a TileCountArray and names a face (1..63).
inline bool IsCountableCode(int code) { return code >= 1 && code < kTileCodeSlots; }

int TileCode(TileId tile, DWORD ruleFlags);
int MakeTileCode(int suit, int rank);  // 0 when suit < 0 or rank < 1
TileId TileIdFromCode(int code, DWORD ruleFlags);  // lowest id of that code, -1 for none
int IsSameTileCode(TileId tile1, TileId tile2, DWORD ruleFlags);

// Copy into out, in list order, the entries >= 0 whose code is the tile's (or
// the given code), at most max of them; return how many. Only codes 1..63 match.
int CollectMatchingTiles(const TileId* tiles, int n, TileId tile, TileId* out, int max, DWORD ruleFlags);
int CollectTilesByCode(const TileId* tiles, int n, int code, TileId* out, int max, DWORD ruleFlags);

// Adds one per entry to counts[code] without clearing first. Entries whose code
// is outside 1..63 (a stray id from the network) are skipped; returns how many were added.
int CountTiles(const TileId* tiles, int n, TileCountArray& counts, DWORD ruleFlags);

int IsWindCode(int code);    // the code for 31-34, else 0
int IsDragonCode(int code);  // the code for 35-37, else 0
int Is258Code(int code);     // ranks 2, 5 and 8 of the three suits

int IsJokerTile(TileId tile, TileId jokerTile1, TileId jokerTile2, DWORD ruleFlags);
int IsFlowerTile(TileId tile, TileId jokerTile1, TileId jokerTile2, DWORD ruleFlags);
int SubstituteCodeFor(TileId jokerTile1, TileId jokerTile2, DWORD ruleFlags);
int IsSubstituteCode(int code, TileId jokerTile1, TileId jokerTile2, DWORD ruleFlags);  // the code or 0
int IsSubstituteTile(TileId tile, TileId jokerTile1, TileId jokerTile2, DWORD ruleFlags);
// Stores the face code of each joker tile >= 0 (an absent one leaves its
// output alone); returns how many of the two are >= 0.
int GetJokerCodes(TileId jokerTile1, TileId jokerTile2, DWORD ruleFlags, int* code1, int* code2);
// Jokers of jokerTile1's face; those of jokerTile2's face are added to *extra.
int CountJokers(const TileCountArray& counts, TileId jokerTile1, TileId jokerTile2, DWORD ruleFlags, int* extra);
