// The GDI table's own hand writer: faces only, the places' use untouched.
#include "engine/core/engine_log.h"
#include "table/mahjong_table_base.h"

namespace {

constexpr int kListSize = 32;

bool ValidFace(int tile) { return (tile >= 0 && tile <= kMaxTileId) || tile == FACE_HIDDEN; }

}  // namespace

// From the drawn-tile place when the seat holds a drawn tile, else from
// record 1; empty entries are passed over.
void MahjongTableBase::SetHandTiles(int seat, const int* list) {
  if (!IsGdiTable() || seat < 0 || seat >= kTableSeats || !list) return;
  TileRecord* hand = m_places.hands[seat];
  int index = HasDrawnTile(seat) ? 0 : 1;
  for (int k = 0; k < kListSize && index < kHandPlaces; ++k) {
    if (list[k] == -1) continue;
    if (!ValidFace(list[k])) {
      WriteLog("手牌设置错误:第%d项牌%d无效", k, list[k]);
      continue;
    }
    hand[index++].nFace = list[k];
  }
}
