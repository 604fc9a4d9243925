// The GDI table's painting of the seats' hands and melds, discards and
// flowers from the skin's named bitmaps, with the engine table's cells.
#include <algorithm>

#include "engine/core/engine_log.h"
#include "table/mahjong_table_base.h"

namespace {

using Cell = MahjongTableBase::V1Cell;

// Laid faces by the direction the tile's top points to.
Cell MiddleFor(int dir) {
  switch (dir) {
    case 0: return {MahjongTableBase::V1_MIDDLE2, 33, 32, true};
    case 1: return {MahjongTableBase::V1_MIDDLE3, 26, 36, true};
    case 2: return {MahjongTableBase::V1_MIDDLE0, 33, 32, true};
    default: return {MahjongTableBase::V1_MIDDLE1, 26, 36, true};
  }
}

// A discard or flower of a seat: the middle face of the seat's own strip.
Cell RowCell(int view) {
  return {MahjongTableBase::V1_MIDDLE0 + view, view == 0 || view == 2 ? 33 : 26, view == 0 || view == 2 ? 32 : 36,
          true};
}

bool ValidSeat(int seat) { return seat >= 0 && seat < kTableSeats; }

}  // namespace

// The local seat's standing tiles have their own painter; a standing tile of
// another seat that is neither face up nor edge-on answers false.
bool MahjongTableBase::V1HandCell(int view, const TileRecord& r, V1Cell* out) {
  if (r.bStand) {
    if (view == 3) return false;
    if (r.nShow == SHOW_EDGE) {
      static constexpr Cell kEdge[3] = {{V1_SIDE0, 19, 49, false}, {V1_SIDE1, 26, 37, false}, {V1_SIDE2, 19, 49, false}};
      *out = kEdge[view];
      return true;
    }
    if (r.nShow != SHOW_FACE) return false;
    *out = MiddleFor((view + 2) % 4);
    return true;
  }
  if (r.nShow == SHOW_BACK) {
    if (view == 3) {
      // The local seat's face-down kong tile shows only turned toward the player.
      if (r.nDir != 1) return false;
      *out = {V1_BACK1, 26, 36, false};
    } else {
      *out = {V1_BACK0, view == 1 ? 26 : 33, view == 1 ? 36 : 32, false};
    }
    return true;
  }
  *out = MiddleFor(r.nDir >= 0 && r.nDir < 4 ? r.nDir : (view + 2) % 4);
  return true;
}

void MahjongTableBase::V1PaintLaid(CDC* dc, int view, const RECT& area, const TileRecord& r) {
  V1Cell c{};
  if (!V1HandCell(view, r, &c)) return;
  V1Blit(dc, c.bitmap, area.left + r.nX, area.top + r.nY, c.w, c.h, c.face ? GetTileFrame(r.nFace) * c.w : 0, 0);
}

// The top and right seats paint their records upward, the left one downward,
// so a stacked kong tile always lands on its pung.
void MahjongTableBase::V1PaintHand(CDC* dc, int view, bool rising) {
  if (!IsGdiTable() || !ValidSeat(view) || view == 3) return;
  RECT area{};
  GetSeatAreaRect(view, &area);
  const int n = V1HandRecordLimit();
  for (int k = 0; k < n; ++k) {
    const TileRecord& r = m_places.hands[view][rising ? k : n - 1 - k];
    if (r.bUsed != 1) continue;
    V1Cell c{};
    if (r.bStand && !V1HandCell(view, r, &c)) {
      WriteLog("错误的游戏数据，%d号位手上的麻将nFace不能为0", view == 1 ? 1 : 0);
      return;
    }
    V1PaintLaid(dc, view, area, r);
  }
}

void MahjongTableBase::PaintSeatTiles0(CDC* dc) { V1PaintHand(dc, 0, false); }
void MahjongTableBase::PaintSeatTiles1(CDC* dc) { V1PaintHand(dc, 1, true); }
void MahjongTableBase::PaintSeatTiles2(CDC* dc) { V1PaintHand(dc, 2, true); }

void MahjongTableBase::V1PaintSeatTiles(CDC* dc, int view) {
  switch (view) {
    case 0: return PaintSeatTiles0(dc);
    case 1: return PaintSeatTiles1(dc);
    case 2: return PaintSeatTiles2(dc);
    case 3: return PaintSeatTiles3(dc);
    default: return;
  }
}

// Later records lie over earlier ones: the upper rows of a pool come last.
void MahjongTableBase::V1PaintMiddleRow(CDC* dc, int view, const TileRecord* records, int count, const RECT& origin) {
  const Cell c = RowCell(view);
  for (int i = 0; i < count; ++i) {
    const TileRecord& r = records[i];
    if (r.bUsed != 1) continue;
    V1Blit(dc, c.bitmap, origin.left + r.nX, origin.top + r.nY, c.w, c.h, GetTileFrame(r.nFace) * c.w, 0);
  }
}

void MahjongTableBase::V1PaintDiscardPool(CDC* dc, int view) {
  if (!IsGdiTable() || !ValidSeat(view)) return;
  RECT r{};
  GetDiscardAreaRect(view, &r);
  V1PaintMiddleRow(dc, view, m_places.discards[view], kDiscardPlaces, r);
}

void MahjongTableBase::V1PaintFlowerRow(CDC* dc, int view) {
  if (!IsGdiTable() || !ValidSeat(view)) return;
  RECT r{};
  GetFlowerAreaOrigin(view, &r);
  V1PaintMiddleRow(dc, view, m_places.flowers[view], kFlowerPlaces, r);
}

void MahjongTableBase::PaintDiscards0(CDC* dc) { V1PaintDiscardPool(dc, 0); }
void MahjongTableBase::PaintDiscards1(CDC* dc) { V1PaintDiscardPool(dc, 1); }
void MahjongTableBase::PaintDiscards2(CDC* dc) { V1PaintDiscardPool(dc, 2); }
void MahjongTableBase::PaintDiscards3(CDC* dc) { V1PaintDiscardPool(dc, 3); }
void MahjongTableBase::PaintFlowers0(CDC* dc) { V1PaintFlowerRow(dc, 0); }
void MahjongTableBase::PaintFlowers1(CDC* dc) { V1PaintFlowerRow(dc, 1); }
void MahjongTableBase::PaintFlowers2(CDC* dc) { V1PaintFlowerRow(dc, 2); }
void MahjongTableBase::PaintFlowers3(CDC* dc) { V1PaintFlowerRow(dc, 3); }

void MahjongTableBase::V1PaintDiscards(CDC* dc, int view) {
  switch (view) {
    case 0: return PaintDiscards0(dc);
    case 1: return PaintDiscards1(dc);
    case 2: return PaintDiscards2(dc);
    case 3: return PaintDiscards3(dc);
    default: return;
  }
}

void MahjongTableBase::V1PaintFlowers(CDC* dc, int view) {
  switch (view) {
    case 0: return PaintFlowers0(dc);
    case 1: return PaintFlowers1(dc);
    case 2: return PaintFlowers2(dc);
    case 3: return PaintFlowers3(dc);
    default: return;
  }
}
