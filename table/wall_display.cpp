// The wall: one ring of records split into four portions, each shown on the
// screen side that puts it in front of the right player, two records a stack.
#include <algorithm>
#include <cstring>

#include "client/seats/game_info.h"
#include "engine/core/engine_log.h"
#include "rules/logic_utils.h"
#include "table/mahjong_table_game.h"

namespace {

// The wall's metrics by name: stack steps and tile sizes of its pictures.
struct WallSizes {
  int sideStep, sideLength, topStep, topHeight, depth;
};
WallSizes SizesOf(const TileMetrics& m) { return {m.wall[0], m.wall[1], m.wall[2], m.wall[3], m.wall[4]}; }

// Portion shown on sides 0-3 of a three-chair table, by local chair.
constexpr int kThreeChairPortions[3][4] = {{0, 2, 1, 3}, {1, 2, 3, 0}, {3, 2, 0, 1}};

}  // namespace

// ---- the ring's portions: both tables split it alike ----

// Only the remainders of even wall sizes have a row; others write nothing.
void MahjongTableBase::GetWallPortionStacks(int* out) {
  if (!out) return;
  const int chairs = GetChairCount();
  const int size = GetWallSize();
  if ((chairs != 3 && chairs != 4) || size < 0) return;
  const int q = size / (2 * chairs), r = size % (2 * chairs);
  if (chairs == 4) {
    switch (r) {
      case 0: out[0] = q, out[1] = q, out[2] = q, out[3] = q; break;
      case 2: out[0] = q + 1, out[1] = q, out[2] = q, out[3] = q; break;
      case 4: out[0] = q + 1, out[1] = q, out[2] = q + 1, out[3] = q; break;
      case 6: out[0] = q + 1, out[1] = q + 1, out[2] = q + 1, out[3] = q; break;
      default: break;
    }
    return;
  }
  switch (r) {
    case 0: out[0] = q, out[1] = q, out[2] = 0, out[3] = q; break;
    case 2: out[0] = q + 1, out[1] = q, out[2] = 0, out[3] = q; break;
    case 4: out[0] = q + 1, out[1] = q, out[2] = 0, out[3] = q + 1; break;
    default: break;
  }
}

int MahjongTableBase::WallSidePortion(int side) {
  if (side < 0 || side > 3) return -1;
  const int c = LocalChair();
  // Wide: a looker-on's chair is whatever the lobby named.
  if (GetChairCount() == 4) return c >= 0 ? static_cast<int>((int64_t{c} + side) % 4) : -1;
  if (GetChairCount() == 3) return c >= 0 && c < 3 ? kThreeChairPortions[c][side] : -1;
  return -1;
}

int MahjongTableBase::GetWallSideStacks(int side) {
  const int portion = WallSidePortion(side);
  if (portion < 0) return 0;
  int stacks[4] = {};
  GetWallPortionStacks(stacks);
  return stacks[portion];
}

int MahjongTableBase::GetWallSideFirstRecord(int side) {
  const int portion = WallSidePortion(side);
  if (portion < 0) return 0;
  int stacks[4] = {};
  GetWallPortionStacks(stacks);
  if (stacks[portion] == 0) return 0;
  int first = 0;
  for (int k = 0; k < portion; ++k) first += 2 * stacks[k];
  return first;
}

// ---- the engine table's wall ----

void MahjongTableGame::GetWallSideRect(int side, RECT* out) {
  const WallSizes z = SizesOf(m_metrics);
  WallSideRectOf(side, z.sideStep, z.sideLength, z.topStep, out);
}

void MahjongTableGame::InitWall() {
  const WallSizes z = SizesOf(m_metrics);
  LayWallRing(z.sideStep, z.topStep, z.depth);
}

// ---- both tables: the ring's sides and places ----

void MahjongTableBase::WallSideRectOf(int side, int sideStep, int sideLength, int topStep, RECT* out) {
  if (!out) return;
  *out = RECT{};
  RECT c{};
  GetCentrePanelRect(&c);
  const int n = GetWallSideStacks(side);
  const bool four = GetChairCount() == 4;
  switch (side) {
    case 0:
      *out = four ? RECT{c.left - sideLength, c.top - 20, c.left, c.top + sideStep * n}
                  : RECT{c.left - sideLength, c.bottom - 20 - sideStep * n, c.left, c.bottom};
      break;
    case 1: *out = RECT{c.right - topStep * n, c.top - 36, c.right, c.top}; break;
    case 2:
      *out = four ? RECT{c.right, c.bottom - sideStep * n, c.right + sideLength, c.bottom + 20}
                  : RECT{c.right, c.bottom - 20 - sideStep * n, c.right + sideLength, c.bottom};
      break;
    case 3: {
      const int left = four ? c.left : c.left + (c.right - c.left) / 2 - topStep * n / 2;
      *out = RECT{left, c.bottom, left + topStep * n, c.bottom + 36};
      break;
    }
    default: break;
  }
}

// The ring runs right to left along the bottom, up the left, left to right
// along the top and down the right; every tile starts face down.
void MahjongTableBase::LayWallRing(int sideStep, int topStep, int depth) {
  std::memset(m_places.wall, 0, sizeof m_places.wall);
  for (int s = 0; s < 4; ++s) {
    RECT r{};
    GetWallSideRect(s, &r);
    const int n = GetWallSideStacks(s);
    const int first = GetWallSideFirstRecord(s);
    for (int j = 0; j < n; ++j) {
      const int upper = first + 2 * j;
      if (upper < 0 || upper + 1 >= kWallPlaces) break;
      TileRecord& u = m_places.wall[upper];
      TileRecord& l = m_places.wall[upper + 1];
      u.nSeat = l.nSeat = s;
      u.nShow = l.nShow = SHOW_BACK;
      switch (s) {
        case 0:
          u.nY = (r.bottom - r.top) - sideStep * j - 33;
          l.nY = u.nY + 9;
          u.nZ = 1400 - upper;
          l.nZ = 1200 - upper;
          break;
        case 1:
          u.nX = l.nX = topStep * j;
          l.nY = depth;
          u.nZ = 1200;
          l.nZ = 1000;
          break;
        case 2:
          u.nY = sideStep * j;
          l.nY = sideStep * j + depth;
          u.nZ = 1400 + upper;
          l.nZ = 1200 + upper;
          break;
        default:
          u.nX = l.nX = (r.right - r.left) - topStep * (j + 1);
          l.nY = depth;
          u.nZ = 1600;
          l.nZ = 1400;
          break;
      }
    }
  }
}

// ---- both tables: which records are still in the wall ----

void MahjongTableBase::SetWallInUse(int value) {
  const int size = std::clamp(GetWallSize(), 0, kWallPlaces);
  for (int i = 0; i < size; ++i) m_places.wall[i].bUsed = value;
}

// The server's counters say how far each end of the wall has been drawn; a
// value that cannot address the wall is logged and its step skipped.
void MahjongTableBase::RebuildWallRecords() {
  CGameInfo* info = GetGameInfo();
  const int size = std::min(GetWallSize(), kWallPlaces);
  if (!info || size < 1) return;
  const int indicator = info->GetJokerIndicator();
  if (info->HasIndicatorTile()) {
    const int tile = info->GetIndicatorTile();
    if (indicator < 0 || indicator >= size || tile < 0 || tile > kMaxTileId) {
      WriteLog("牌墙恢复错误:翻牌位置%d或翻牌%d无效", indicator, tile);
    } else {
      m_places.wall[indicator].nShow = SHOW_FACE;
      m_places.wall[indicator].nFace = tile;
    }
  }
  const int start = info->GetWallStart();
  if (start < 0 || start >= size) {
    WriteLog("牌墙恢复错误:起牌位置%d无效", start);
    return;
  }
  // The tail counter counts the skipped indicator too, as the server's does;
  // the step bound keeps a counter that jumps past word 37 from running on.
  const int tail = info->GetWord37();
  const int steps = std::clamp(tail, 0, size);
  int counter = 0, skipped = 0;
  for (int step = 0; step < steps && counter < tail; ++step) {
    const int index = NextTailDrawIndex(start, indicator, size, &counter, &skipped);
    if (index < 0 || index >= size) {
      WriteLog("牌墙恢复错误:牌尾位置%d无效", index);
      break;
    }
    m_places.wall[index].bUsed = 0;
  }
  const int head = info->GetWord38();
  if (head < 0 || head >= size) {
    WriteLog("牌墙恢复错误:牌头位置%d无效", head);
    return;
  }
  for (int i = 0; i < size; ++i) {
    const int index = (start + i) % size;
    if (index == head) break;
    m_places.wall[index].bUsed = 0;
  }
}

// ---- the engine table's wall sprites ----

void MahjongTableGame::RebuildWall() { RebuildWallRecords(); }

void MahjongTableGame::DrawWall() {
  const WallSizes z = SizesOf(m_metrics);
  SyncTileEntities();
  const int size = std::clamp(GetWallSize(), 0, kWallPlaces);
  for (int i = 0; i < size; ++i) {
    TileRecord& r = m_places.wall[i];
    if (r.bUsed != 1 || r.nObject != 0) continue;
    const int id = BindTileEntity(&r, AREA_WALL, i);
    if (!id) return;  // the pool is empty and said so
    const bool row = r.nSeat == 1 || r.nSeat == 3;  // the top and bottom rows
    const int w = row ? z.topStep : z.sideLength;
    const int h = row ? z.topHeight + z.depth : z.sideStep + z.depth;
    UINT picture = m_skinPictures[row ? PIC_WALL_BACK1 : PIC_WALL_BACK0];
    int sourceX = 0;
    if (r.nShow != SHOW_BACK) {
      picture = m_skinPictures[row ? PIC_WALL_FACE1 : PIC_WALL_FACE0];
      sourceX = GetTileFrame(r.nFace) * w;
    }
    RECT side{};
    GetWallSideRect(r.nSeat, &side);
    ShowTileSprite(id, picture, sourceX, w, h, side.left + r.nX + w / 2 + 1, side.top + r.nY + h / 2 + 1);
  }
}
