// The table's tile places: one record per place a tile can be shown in, held
// by value in fixed areas, and the pool entries that bind records to sprites.
#pragma once

#include <cstddef>
#include <cstdint>

class Entity;

// Area kinds; the same code is stored in every TileEntity.
enum TileAreaKind : int32_t {
  AREA_WALL = 1,
  AREA_HAND = 2,  // a hand place drawn standing
  AREA_LAID = 3,  // the same hand place drawn laid
  AREA_FLOWERS = 4,
  AREA_DISCARDS = 5,
  AREA_SHOWN = 6,
};

constexpr int32_t SHOW_BACK = 0;
constexpr int32_t SHOW_FACE = 1;
constexpr int32_t SHOW_EDGE = 2;
// Meld kinds of a laid local tile; scoped, since the rules use the same names
// for other values.
struct TileMeld {
  enum : int32_t { MELD_PENG = 1, MELD_KONG = 2, MELD_CHI = 3 };
};
constexpr int32_t FACE_HIDDEN = 200;

constexpr int kTableSeats = 4;  // view positions 0 left, 1 top, 2 right, 3 bottom
constexpr int kWallPlaces = 168;
constexpr int kHandPlaces = 32;
constexpr int kDiscardPlaces = 36;
constexpr int kFlowerPlaces = 36;
constexpr int kTileEntities = 337;  // entry 0 is never handed out
constexpr int kTileControls = 31;
constexpr int kMaxTileId = 151;

struct TileRecord {
  int32_t nFace;  // TileId, or FACE_HIDDEN
  int32_t nX;     // relative to the seat's area rectangle
  int32_t nY;
  int32_t nShow;   // SHOW_*
  int32_t nDir;    // view position the tile's top points to
  int32_t bStand;  // standing in its owner's hand
  int32_t bRaised;
  int32_t bDragged;  // the GDI table only
  int32_t bUsed;
  int32_t bDimmed;
  int32_t nMeld;  // TileMeld kind of a laid tile of the local seat
  int32_t nSeat;
  int32_t bFlash;  // the GDI table only
  int32_t bNewTile;
  int32_t bWinMark;
  int32_t nReserved16;
  int32_t nObject;  // TileEntity id 1..336, 0 = none
  int32_t nZ;
  int32_t nReserved[9];
};
static_assert(sizeof(TileRecord) == 27 * 4);
static_assert(offsetof(TileRecord, bUsed) == 8 * 4);
static_assert(offsetof(TileRecord, nSeat) == 11 * 4);
static_assert(offsetof(TileRecord, nObject) == 16 * 4);
static_assert(offsetof(TileRecord, nZ) == 17 * 4);

// Every place of the table, in the order the table keeps them.
struct TileAreas {
  TileRecord wall[kWallPlaces];
  TileRecord hands[kTableSeats][kHandPlaces];
  TileRecord discards[kTableSeats][kDiscardPlaces];
  TileRecord flowers[kTableSeats][kFlowerPlaces];
  TileRecord shown[kTableSeats];
};
static_assert(sizeof(TileAreas) == (168 + 4 * 32 + 4 * 36 + 4 * 36 + 4) * sizeof(TileRecord));
static_assert(offsetof(TileAreas, hands) == 168 * sizeof(TileRecord));
static_assert(offsetof(TileAreas, shown) == (168 + 128 + 144 + 144) * sizeof(TileRecord));

// One pooled tile sprite. The entity is a pointer, so it gets a pointer's
// width; the other ten fields stay 32-bit.
struct TileEntity {
  Entity* entity;
  int32_t kind;  // TileAreaKind of the bound record; 0 = free
  int32_t reserved;
  int32_t seat;
  int32_t index;
  int32_t show;  // copies of the record when it was bound
  int32_t dir;
  int32_t face;  // 200 while free, -1 before first use
  int32_t dimmed;
  int32_t controlId;  // TileControl 1..31 serving this sprite, 0 = none
  int32_t raised;
};
static_assert(offsetof(TileEntity, entity) == 0 && sizeof(TileEntity::entity) == sizeof(void*));
static_assert(offsetof(TileEntity, kind) == sizeof(void*));
static_assert(offsetof(TileEntity, raised) == sizeof(void*) + 9 * 4);

