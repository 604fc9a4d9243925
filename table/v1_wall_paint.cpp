// The GDI table's wall with its joker indicator, and the dice.
#include <algorithm>
#include <numeric>

#include "client/seats/game_info.h"
#include "platform/kernel/clock.h"
#include "table/mahjong_table_base.h"

namespace {

constexpr int kLargeW = 42, kLargeH = 60;
constexpr int kDieW = 106, kDieH = 99, kDieFrames = 9;
constexpr DWORD kDieFrameMs = 60;
constexpr UINT kDiceSound = 29101;

bool TopOrBottom(int side) { return side == 1 || side == 3; }

}  // namespace

// Records in rising depth, so an upper tile of a stack covers its lower one.
void MahjongTableBase::PaintWall(CDC* dc) {
  if (!IsGdiTable()) return;
  const int size = std::clamp(GetWallSize(), 0, kWallPlaces);
  int order[kWallPlaces];
  std::iota(order, order + size, 0);
  // Indexes are sorted, not records, because a record's index is its place in the wall.
  // LayWallRing gives side 1 depth 1000 for lower and 1200 for upper tiles, so all its lower tiles
  // are painted first; equal depths keep record order.
  std::stable_sort(order, order + size, [this](int a, int b) { return m_places.wall[a].nZ < m_places.wall[b].nZ; });
  RECT sides[4]{};
  for (int s = 0; s < 4; ++s) GetWallSideRect(s, &sides[s]);
  for (int k = 0; k < size; ++k) {
    const TileRecord& r = m_places.wall[order[k]];
    // The seat picks one of the four side rectangles, so a value outside 0-3 must be dropped
    // before it is used as an index.
    if (r.bUsed != 1 || r.nSeat < 0 || r.nSeat > 3) continue;
    const bool row = TopOrBottom(r.nSeat);
    const int w = row ? 17 : 22, h = row ? 26 : 23;
    const bool up = r.nShow != SHOW_BACK;
    const int bitmap = up ? (row ? V1_SMALL1 : V1_SMALL0) : (row ? V1_SMALLBACK1 : V1_SMALLBACK0);
    const RECT& o = sides[r.nSeat];
    // Faces lie side by side in one strip: frame 5 of a top or bottom tile starts at 5 * 17 = 85.
    // Backs use offset 0.
    V1Blit(dc, bitmap, o.left + r.nX, o.top + r.nY, w, h, up ? GetTileFrame(r.nFace) * w : 0, 0);
  }
  // Painted after all wall tiles, so the enlarged indicator covers its neighbours.
  V1PaintIndicatorZoom(dc);
}

void MahjongTableBase::GetWallTileRect(int index, RECT* out) {
  if (!out) return;
  *out = RECT{};
  // A bad index or side leaves the rectangle empty, which GetIndicatorZoomRect tests for.
  if (index < 0 || index >= std::clamp(GetWallSize(), 0, kWallPlaces)) return;
  const TileRecord& r = m_places.wall[index];
  if (r.nSeat < 0 || r.nSeat > 3) return;
  RECT o{};
  GetWallSideRect(r.nSeat, &o);
  const bool row = TopOrBottom(r.nSeat);
  const int left = o.left + r.nX, top = o.top + r.nY;
  *out = RECT{left, top, left + (row ? 17 : 22), top + (row ? 26 : 13)};
}

// The indicator's wall place while it lies face up in the wall, else -1.
int MahjongTableBase::V1IndicatorPlace() {
  CMJAppGameInfo* info = GetGameInfo();
  if (!info || !info->HasIndicatorTile()) return -1;
  const int place = info->GetJokerIndicator();
  if (place < 0 || place >= std::clamp(GetWallSize(), 0, kWallPlaces)) return -1;
  const TileRecord& r = m_places.wall[place];
  // Once the indicator's record is no longer in use, its rectangle, zoom and flash all go with it,
  // since each asks here first.
  return r.bUsed == 1 && r.nShow != SHOW_BACK ? place : -1;
}

void MahjongTableBase::GetIndicatorTileRect(RECT* out) {
  if (!out) return;
  *out = RECT{};
  const int place = V1IndicatorPlace();
  if (place >= 0) GetWallTileRect(place, out);
}

void MahjongTableBase::GetIndicatorZoomRect(RECT* out) {
  if (!out) return;
  RECT tile{};
  GetIndicatorTileRect(&tile);
  *out = RECT{};
  if (tile.right <= tile.left || tile.bottom <= tile.top) return;
  // The zoom is centred on the tile: {100,50,117,76} has its centre at 108,63 and gives
  // {87,33,129,93}.
  const int cx = (tile.left + tile.right) / 2, cy = (tile.top + tile.bottom) / 2;
  *out = RECT{cx - kLargeW / 2, cy - kLargeH / 2, cx - kLargeW / 2 + kLargeW, cy - kLargeH / 2 + kLargeH};
}

// A clicked indicator flashes enlarged until the pane's timer 3 ends it.
void MahjongTableBase::V1PaintIndicatorZoom(CDC* dc) {
  const int place = V1IndicatorPlace();
  if (place < 0 || !m_places.wall[place].bFlash) return;
  RECT zoom{};
  GetIndicatorZoomRect(&zoom);
  V1Blit(dc, V1_LARGE1, zoom.left, zoom.top, kLargeW, kLargeH, kLargeW * GetTileFrame(m_places.wall[place].nFace), 0);
}

void MahjongTableBase::ShowIndicatorZoom(int show) {
  if (!IsGdiTable()) return;
  const int place = V1IndicatorPlace();
  if (place < 0) return;
  // The flag is set before the repaint because PaintWall reads it. The zoom rectangle does not
  // depend on it, so hiding repaints the same area that showing covered.
  m_places.wall[place].bFlash = show ? 1 : 0;
  RECT zoom{};
  GetIndicatorZoomRect(&zoom);
  V1Repaint(zoom, [this](CDC* dc) { PaintWall(dc); });
}

// Die 1 in the first colour, die 2 beside it in the second; a value outside
// 1-6 shows no die.
void MahjongTableBase::PaintDice(CDC* dc) {
  if (!IsGdiTable()) return;
  RECT r{};
  GetDiceRect(&r);
  // The clamp keeps the source inside the nine-frame strip; frame 8 starts at 848.
  const int frameX = std::clamp(m_v1DiceFrame, 0, kDieFrames - 1) * kDieW;
  for (int which = 0; which < 2; ++which) {
    const int value = m_v1Dice[which];
    if (value < 1 || value > 6) continue;
    // Each die owns six consecutive bitmap numbers, so a 3 on the second die is V1_DICE1 + 8.
    V1Blit(dc, V1_DICE1 + 6 * which + value - 1, r.left + kDieW * which, r.top, kDieW, kDieH, frameX, 0);
  }
}

// Nine frames 60 ms apart; the last shows the faces thrown.
void MahjongTableBase::DiceRollStep(int die1, int die2) {
  if (!IsGdiTable()) return;
  // PaintDice takes its values from these members, so they must be set before the first frame is
  // painted.
  m_v1Dice[0] = die1;
  m_v1Dice[1] = die2;
  PlayWaveResource(kDiceSound, 1);
  RECT r{};
  GetDiceRect(&r);
  // The calling thread is held for at least nine sleeps of 60 ms, about 540 ms. The frame member
  // stays at 8 afterwards, so a later PaintDice still shows the final faces.
  for (int frame = 0; frame < kDieFrames; ++frame) {
    m_v1DiceFrame = frame;
    V1Repaint(r, [this](CDC* dc) { PaintDice(dc); });
    ::Sleep(kDieFrameMs);
  }
}
