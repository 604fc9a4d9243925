// The tile places: record lookup, the discard and shown-tile areas, and the
// restore of the discards from the enter reply's table data.
#include <algorithm>
#include <cstring>

#include "client/seats/game_info.h"
#include "engine/core/engine_log.h"
#include "table/mahjong_table_base.h"

namespace {

constexpr int kDiscardListsOffset = 0xD70;   // per chair 36 tile ids
constexpr int kDiscardCountsOffset = 0xFB0;  // one count per chair

bool ValidSeat(int seat) { return seat >= 0 && seat < kTableSeats; }

}  // namespace

TileRecord* MahjongTableBase::GetTileRecord(int kind, int seat, int index) {
  switch (kind) {
    case AREA_WALL:
      return index >= 0 && index < kWallPlaces ? &m_places.wall[index] : nullptr;
    case AREA_HAND:
    case AREA_LAID:
      return ValidSeat(seat) && index >= 0 && index < kHandPlaces ? &m_places.hands[seat][index] : nullptr;
    case AREA_FLOWERS:
      return ValidSeat(seat) && index >= 0 && index < kFlowerPlaces ? &m_places.flowers[seat][index] : nullptr;
    case AREA_DISCARDS:
      return ValidSeat(seat) && index >= 0 && index < kDiscardPlaces ? &m_places.discards[seat][index] : nullptr;
    case AREA_SHOWN:
      return ValidSeat(seat) ? &m_places.shown[seat] : nullptr;
    default:
      return nullptr;
  }
}

// Both tables' reset after their own first steps.
void MahjongTableBase::ResetRecords() {
  InitWall();
  SetWallInUse(1);
  InitHandArea();
  InitDiscardArea();
  InitShownArea();
  InitFlowerArea();
  InitTurnClock();
  ClearHandMarks();
  // A meld the last hand showed must not pass for the echo of one in this hand.
  MarkLocalMeld(0, -1);
}

void MahjongTableBase::SetShownInUse(int value) {
  for (TileRecord& r : m_places.shown) r.bUsed = value;
}

int MahjongTableBase::IsShownInUse(int seat) { return ValidSeat(seat) ? m_places.shown[seat].bUsed : 0; }

void MahjongTableBase::InitShownArea() {
  std::memset(m_places.shown, 0, sizeof m_places.shown);
  if (IsGdiTable()) return;
  for (int s = 0; s < kTableSeats; ++s) {
    m_places.shown[s].nSeat = s;
    m_places.shown[s].nZ = 3000;
    m_places.shown[s].nShow = SHOW_FACE;
  }
}

void MahjongTableBase::SetDiscardsInUse(int value) {
  for (auto& seat : m_places.discards)
    for (TileRecord& r : seat) r.bUsed = value;
}

// The places' positions come with the tile metrics of the skin.
void MahjongTableBase::InitDiscardArea() {
  std::memset(m_places.discards, 0, sizeof m_places.discards);
  if (IsGdiTable()) return V1PlaceDiscards();
  for (int s = 0; s < kTableSeats; ++s)
    for (TileRecord& r : m_places.discards[s]) {
      r.nSeat = s;
      r.nShow = SHOW_FACE;
    }
}

void MahjongTableBase::AddToDiscards(int seat, int face) {
  if (!ValidSeat(seat)) return;
  for (TileRecord& r : m_places.discards[seat]) {
    if (r.bUsed) continue;
    r.bUsed = 1;
    r.nFace = face;
    if (!IsGdiTable()) r.nShow = m_places.shown[seat].nShow;
    return;
  }
}

int MahjongTableBase::LastDiscardIndex(int seat) {
  if (!ValidSeat(seat)) return -1;
  for (int i = kDiscardPlaces - 1; i >= 0; --i)
    if (m_places.discards[seat][i].bUsed == 1) return i;
  return -1;
}

void MahjongTableBase::RestoreShownTile() {
  CGameInfo* info = GetGameInfo();
  if (!info || info->IsStateBit100()) return;
  const int turn = ChairToSeat(info->GetTurnChair());
  if (!ValidSeat(turn)) return;  // a chair the table does not have
  const int s = GetPrevTurnSeat(turn);
  const int last = LastDiscardIndex(s);
  if (last < 0) return;
  TileRecord& discard = m_places.discards[s][last];
  discard.bUsed = 0;
  m_places.shown[s].bUsed = 1;
  m_places.shown[s].nFace = discard.nFace;
}

// The enter reply is the server's word: a count above a chair's 36 places or
// a tile outside 0..151 is not taken.
void MahjongTableBase::RestoreDiscards() {
  CGameInfo* info = GetGameInfo();
  const int* data = info ? info->GetTableData() : nullptr;
  if (!data) return;
  const int* lists = data + kDiscardListsOffset / 4;
  const int* counts = data + kDiscardCountsOffset / 4;
  const int chairs = std::min(GetSeatCount(), kTableSeats);
  for (int chair = 0; chair < chairs; ++chair) {
    const int p = ChairToSeat(chair);
    if (!ValidSeat(p)) continue;
    const int count = std::min(counts[chair], kDiscardPlaces);
    for (int j = 0; j < count; ++j) {
      const int tile = lists[chair * kDiscardPlaces + j];
      if (tile == -1) break;
      if (tile < 0 || tile > kMaxTileId) {
        WriteLog("弃牌恢复错误:座位%d第%d张牌%d无效", chair, j, tile);
        break;
      }
      m_places.discards[p][j].nFace = tile;
      m_places.discards[p][j].bUsed = 1;
    }
  }
}

// A negative id is no tile: -1, as for ids past the flowers.
int MahjongTableBase::GetTileSuitOfId(int tile) {
  if (tile < 0) return -1;
  if (tile < 36) return 0;
  if (tile < 72) return 1;
  if (tile < 108) return 2;
  if (tile < 136) return 3;
  if (tile < 144) return 4;
  if (tile < 152) return 5;
  return -1;
}

int MahjongTableBase::GetTileRankOfId(int tile) {
  if (tile < 0) return 0;
  if (tile < 108) return tile % 9 + 1;
  if (tile < 136) return (tile - 108) % 7 + 1;
  if (tile < 144) return (tile - 136) % 8 + 1;
  if (tile < 152) return (tile - 144) % 8 + 1;
  return 0;
}

int MahjongTableBase::HasDrawnTile(int seat) { return ValidSeat(seat) ? m_places.hands[seat][0].bUsed : 0; }

int MahjongTableBase::GetLastStandingIndex(int seat) {
  if (!ValidSeat(seat)) return -1;
  const int count = std::min(GetHandRecordCount(), kHandPlaces);
  for (int i = count - 1; i >= 0; --i) {
    const TileRecord& r = m_places.hands[seat][i];
    if (r.bStand == 1 && r.bUsed == 1) return i;
  }
  return -1;
}
