// Where the GDI table puts its seats, centre panel, wall and pools on the
// pane, with the tile cells fixed at the small screen's sizes, and the
// table's reset that places every record.
#include <algorithm>
#include <cstring>

#include "client/seats/game_info.h"
#include "table/mahjong_table_base.h"

namespace {

constexpr int kLargeW = 42, kLargeH = 60;
// Wall: stack step and tile length of the side walls, step of the top and
// bottom walls, depth between a stack's two tiles.
constexpr int kSideStep = 13, kSideLength = 22, kTopStep = 17, kDepth = 10;

bool ValidSeat(int seat) { return seat >= 0 && seat < kTableSeats; }

}  // namespace

int MahjongTableBase::GetSeatAreaWidth(int seat) {
  if (seat >= 0 && seat <= 2) return (GetHandSize() + 2) * 26 + 10;
  if (seat == 3) return GetHandSize() * kLargeW + 12;
  return 0;
}

int MahjongTableBase::GetSeatAreaHeight(int seat) {
  if (seat >= 0 && seat <= 2) return 49;
  if (seat == 3) return kLargeH + 10;
  return 0;
}

// Side seats 10 from the pane's edges, the top one 4 from its top, the own
// seat ending 4 above its bottom.
void MahjongTableBase::GetSeatAreaRect(int seat, RECT* out) {
  if (!out || !ValidSeat(seat)) return;
  const int wd = GetTableWidth(), ht = GetTableHeight();
  const int aw = GetSeatAreaWidth(seat), ah = GetSeatAreaHeight(seat);
  const int g = SmallScreen() ? 16 : 10;
  RECT r{};
  if (seat == 0 || seat == 2) {
    r.left = seat == 0 ? 10 : wd - 10 - ah;
    r.right = r.left + ah;
    r.top = ht / 2 - aw / 2 - g - GetCentreLift();
    r.bottom = r.top + aw;
  } else {
    r.left = wd / 2 - aw / 2;
    r.right = r.left + aw;
    r.top = seat == 1 ? 4 : ht - 4 - ah;
    r.bottom = r.top + ah;
  }
  *out = r;
}

void MahjongTableBase::GetCentrePanelRect(RECT* out) {
  if (!out) return;
  out->left = GetTableWidth() / 2 - GetCentrePanelWidth() / 2;
  out->top = GetTableHeight() / 2 - GetCentrePanelHeight() / 2 - GetCentreLift();
  out->right = out->left + GetCentrePanelWidth();
  out->bottom = out->top + GetCentrePanelHeight();
}

// ---- wall

void MahjongTableBase::GetWallSideRect(int side, RECT* out) {
  WallSideRectOf(side, kSideStep, kSideLength, kTopStep, out);
}

void MahjongTableBase::InitWall() { LayWallRing(kSideStep, kTopStep, kDepth); }

void MahjongTableBase::RebuildWall() {
  if (IsGdiTable()) RebuildWallRecords();
}

// ---- pools, shown tiles and hands

// Two rows of ten next to the wall side, and two shifted rows over them.
void MahjongTableBase::GetDiscardAreaRect(int seat, RECT* out) {
  if (!out) return;
  *out = RECT{};
  if (!ValidSeat(seat)) return;
  RECT s{};
  GetWallSideRect(seat, &s);
  const bool small = SmallScreen(), four = GetChairCount() == 4;
  const int d = small ? 2 : 10, e = small ? 22 : 30;
  RECT r{};
  switch (seat) {
    case 0:
      r.right = s.left - d, r.left = r.right - 2 * 33;
      r.top = four ? s.top + e : s.bottom - 10 - 10 * 21 - 11;
      r.bottom = r.top + 10 * 21 + 11;
      break;
    case 1:
      r.right = s.right - d, r.left = r.right - 10 * 26;
      r.bottom = s.top - d, r.top = r.bottom - 2 * 25 - 11;
      break;
    case 2:
      r.left = s.right + d, r.right = r.left + 2 * 33;
      r.bottom = four ? s.bottom - e : s.bottom - 10;
      r.top = r.bottom - 10 * 21 - 11;
      break;
    default:
      r.left = four ? s.left + d : s.left + (s.right - s.left) / 2 - (10 * 26) / 2;
      r.right = r.left + 10 * 26;
      r.top = s.bottom + d, r.bottom = r.top + 2 * 25 + 11;
      break;
  }
  *out = r;
}

// Places of the pools as the engine table's, without depth, seat or face state.
void MahjongTableBase::V1PlaceDiscards() {
  for (int v = 0; v < kTableSeats; ++v) {
    const bool side = v == 0 || v == 2;
    const int a = side ? 21 : 26, b = side ? 33 : 25;
    for (int i = 0; i < kDiscardPlaces; ++i) {
      const int row = i < 10 ? 0 : i < 20 ? 1 : i < 29 ? 2 : 3;
      const int k = i - (row == 0 ? 0 : row == 1 ? 10 : row == 2 ? 20 : 29);
      int x = 0, y = 0;
      switch (v * 4 + row) {
        case 0: x = b, y = a * k; break;
        case 1: x = 0, y = a * k; break;
        case 2: x = b / 2, y = a * k + a / 2 - 4; break;
        case 3: x = b / 2, y = a * (k + 1) - 4; break;
        case 4: x = a * (9 - k), y = b; break;
        case 5: x = a * (9 - k), y = 0; break;
        case 6: x = a * (9 - k) - a / 2, y = b / 2 - 4; break;
        case 7: x = a * (8 - k), y = 0; break;
        case 8: x = 0, y = a * (9 - k); break;
        case 9: x = b, y = a * (9 - k); break;
        case 10: x = b / 2, y = a * (8 - k) + 4; break;
        case 11: x = b / 2, y = a * (7 - k) + 4; break;
        case 12: x = a * k, y = 0; break;
        case 13: x = a * k, y = b; break;
        case 14: x = a * k + a / 2, y = b / 2 - 4; break;
        default: x = a * (k + 1), y = 0; break;
      }
      m_places.discards[v][i].nX = x;
      m_places.discards[v][i].nY = y;
    }
  }
}

// The large tile on the table side of the seat's area, centred along it.
void MahjongTableBase::GetShownTileRect(int seat, RECT* out) {
  if (!out) return;
  *out = RECT{};
  if (!ValidSeat(seat)) return;
  RECT a{};
  GetSeatAreaRect(seat, &a);
  CMJAppGameInfo* info = GetGameInfo();
  const int g = info ? info->GetPanelGap() : 24;
  const int length = GetSeatAreaWidth(seat);
  int left = 0, top = 0;
  switch (seat) {
    case 0: left = a.right + g, top = a.top + (length - kLargeH) / 2; break;
    case 1: left = a.left + (length - kLargeW) / 2, top = a.bottom + g; break;
    case 2: left = a.left - g - kLargeW, top = a.top + (length - kLargeH) / 2; break;
    default: left = a.left + (length - kLargeW) / 2, top = a.top - g - kLargeH; break;
  }
  *out = RECT{left, top, left + kLargeW, top + kLargeH};
}

// The local standing tiles lie at the area's top: the painter sets a tile at
// rest 10 lower than a raised one.
void MahjongTableBase::InitHandArea() {
  std::memset(m_places.hands, 0, sizeof m_places.hands);
  const int records = V1HandRecordLimit();
  const int size = std::clamp(GetHandSize(), 0, records);
  for (int p = 0; p < kTableSeats; ++p)
    for (int i = 0; i < records; ++i) {
      m_places.hands[p][i].nSeat = p;
      m_places.hands[p][i].nZ = p == 0 ? 2400 - i : p == 3 ? 2800 - i : 2400 + i;
    }
  for (int i = 0; i < size; ++i) {
    TileRecord& v0 = m_places.hands[0][i];
    v0.nY = i == 0 ? GetSeatAreaWidth(0) - 49 : GetSeatAreaWidth(0) - 12 - 26 * (i + 1) - 23;
    m_places.hands[1][i].nX = i == 0 ? 0 : 26 * i + 10;
    TileRecord& v2 = m_places.hands[2][i];
    v2.nX = GetSeatAreaHeight(2) - 19;
    v2.nY = i == 0 ? 0 : 26 * i + 12;
    m_places.hands[3][i].nX = i == 0 ? GetSeatAreaWidth(3) - kLargeW : GetSeatAreaWidth(3) - 12 - kLargeW * (i + 1);
    for (int p = 0; p < kTableSeats; ++p) {
      TileRecord& r = m_places.hands[p][i];
      r.nFace = FACE_HIDDEN;
      r.nShow = p == 3 ? SHOW_FACE : SHOW_EDGE;
      r.bStand = 1;
    }
  }
}

// The engine table's reset steps on the GDI table's places: no sprite is
// hidden, and the idle count and the deferred claim are cleared.
void MahjongTableBase::ResetTable() {
  if (!IsGdiTable()) return;
  ResetRecords();
}
