// Claim tests and finders: may a hand pung, kong, chow or take a tile as a
// flower, and which hand tiles would be laid down with it. Stateless; tiles
// reach their faces through the tile-coding hooks.
#pragma once

#include "rules/tiles.h"

// The table game's hand lists and claim outputs hold this many places.
constexpr int kHandListSize = 32;

// ---- tests on a count array of the hand (the claimed tile not in it) --------------

int CanPung(const TileCountArray& counts, TileId tile, TileId jokerTile1, TileId jokerTile2, DWORD ruleFlags);
int CanKong(const TileCountArray& counts, TileId tile, TileId jokerTile1, TileId jokerTile2, DWORD ruleFlags);
int CanChow(const TileCountArray& counts, TileId tile, TileId jokerTile1, TileId jokerTile2, DWORD ruleFlags);
// CLAIM_KONG and the lowest code held exactly four times, or 0 and code 0.
int FindConcealedKongCode(const TileCountArray& counts, TileId tile, TileId jokerTile1, TileId jokerTile2,
                          DWORD ruleFlags, int* code);
int CanTakeFlower(const TileCountArray& counts, TileId tile, TileId jokerTile1, TileId jokerTile2, DWORD ruleFlags);

// Claim preparation shared with the hand tests: adds the tile to its face
// (tileCode receives its code, 0 when invalid); with jokers in play empties
// the joker faces (unless they are kept as natural tiles: keepJokers with
// RULE_JOKER_AS_TILE) into pool 1, the result, and *pool2; with the substitute
// rule moves the substitute tiles onto jokerTile1's face.
int PrepareCounts(TileCountArray& counts, TileId tile, TileId jokerTile1, TileId jokerTile2, int* tileCode,
                  DWORD ruleFlags, int keepJokers, int* pool2);

// Whether the prepared counts hold a chow through the code (suit runs, and
// wind or dragon groups with RULE_HONOUR_CHOWS).
int ChowPossible(const TileCountArray& counts, int code, TileId jokerTile1, TileId jokerTile2, DWORD ruleFlags);

// ---- finders on a hand list (n places, -1 for empty) ---------------------------------
// Each first sets n places of out to -1, then lists the chosen hand tiles from
// the start of out, in hand-list order; out holds at least n places.

int FindPungTiles(const TileId* hand, int n, TileId tile, TileId jokerTile1, TileId jokerTile2, DWORD ruleFlags,
                  TileId* out);
int FindKongTiles(const TileId* hand, int n, TileId tile, TileId jokerTile1, TileId jokerTile2, DWORD ruleFlags,
                  TileId* out);
// Lists every pair (i < j) of hand tiles that chows with the tile, two places
// per pair, stopping when the next pair would not fit in outCapacity places;
// the result is CanChow of the whole hand.
int FindChowPairs(const TileId* hand, int n, TileId tile, TileId jokerTile1, TileId jokerTile2, DWORD ruleFlags,
                  TileId* out, int outCapacity);
int CollectConcealedKong(const TileId* hand, int n, TileId tile, TileId jokerTile1, TileId jokerTile2,
                         DWORD ruleFlags, TileId* out);
int FindConcealedKongTiles(const TileId* hand, int n, TileId jokerTile1, TileId jokerTile2, DWORD ruleFlags,
                           TileId* out);
