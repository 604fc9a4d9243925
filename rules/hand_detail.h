// What the hand tests share inside the rules library: input checks and the
// two readings of a hand (jokers as natural tiles, jokers in pools).
#pragma once

#include "rules/hand.h"

namespace hand_detail {

inline int CountAt(const TileCountArray& counts, int code) { return IsCountableCode(code) ? counts[code] : 0; }

// Every face 0..4 times, pools 0..8, at most kMaxHandTiles tiles in all.
bool SoundHand(const TileCountArray& counts, int pool1, int pool2);

// A tile neither discarded nor robbed counts as drawn by the player.
inline bool SelfDrawn(DWORD options) { return !(options & (WIN_ON_DISCARD | WIN_ROB_KONG)); }

// The counts plus the tile with the jokers read as natural tiles (keepJokers)
// or emptied into the pools, then TryWinPatterns.
int TestNatural(const TileCountArray& counts, TileId tile, TileId jokerTile1, TileId jokerTile2, DWORD ruleFlags,
                DWORD patternMask, HandDecomposition& out, DWORD options, int keepJokers);
int TestWithJokers(const TileCountArray& counts, TileId tile, TileId jokerTile1, TileId jokerTile2,
                   DWORD ruleFlags, DWORD patternMask, HandDecomposition& out, DWORD options);

}  // namespace hand_detail
