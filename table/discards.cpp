// Each seat's discard pool beside its wall side and its shown tile beside its
// seat area; also the drawing of the flower places, which share the laid faces.
#include <algorithm>

#include "client/app/game_app.h"
#include "client/seats/game_info.h"
#include "engine/core/entity.h"
#include "engine/core/kinds.h"
#include "table/mahjong_table_game.h"

namespace {

constexpr COLORREF kNoTint = 0xFF00FF;

bool ValidSeat(int seat) { return seat >= 0 && seat < kTableSeats; }

}  // namespace

// Gives the picture and cell size of a laid tile. laid holds the step along the row, the depth
// across it and an extra that is added to the height. With 30, 40 and 10, seat 3 gets 30 by 50 and
// seat 0, its tiles turned, 40 by 40. An invalid seat is treated as seat 3.
void MahjongTableGame::GetMiddleFaceCell(int seat, UINT* picture, int* width, int* height) {
  const int v = ValidSeat(seat) ? seat : 3;
  const int* laid = m_metrics.laid[v];
  const bool across = v == 0 || v == 2;  // tiles lying across the left and right rows
  *picture = m_skinPictures[PIC_MIDDLE0 + v];
  *width = across ? laid[1] : laid[0];
  *height = across ? laid[0] + laid[2] : laid[1] + laid[2];
}

// Takes the sprite's centre, not its corner, which is why the callers add half the width and
// height. sourceX selects the cell within the picture strip. An id out of range, or one without an
// entity, is ignored.
void MahjongTableGame::ShowTileSprite(int id, UINT picture, int sourceX, int width, int height, int x, int y) {
  Entity* sprite = id > 0 && id < kTileEntities ? m_tileEntities[id].entity : nullptr;
  if (!sprite) return;
  PictureEntity(*sprite).SetPicture(picture, sourceX, 0, width, height, kNoTint);
  sprite->SetPos(x, y);
  sprite->SetSize(width, height);
  ShowEntity(sprite, TRUE);
}

// Rows 1 and 2 lie side by side, rows 3 and 4 over them half a tile on.
void MahjongTableGame::InitDiscardArea() {
  MahjongTableBase::InitDiscardArea();
  for (int v = 0; v < kTableSeats; ++v) {
    const int a = m_metrics.laid[v][0], b = m_metrics.laid[v][1];
    for (int i = 0; i < kDiscardPlaces; ++i) {
      TileRecord& r = m_places.discards[v][i];
      // The rows hold 10, 10 and 9 places and the fourth takes the rest; k is the place within its
      // row. Place 31 is row 3, k = 2.
      const int row = i < 10 ? 0 : i < 20 ? 1 : i < 29 ? 2 : 3;
      const int k = i - (row == 0 ? 0 : row == 1 ? 10 : row == 2 ? 20 : 29);
      int x = 0, y = 0, z = 0;
      // Four cases per seat: 0 to 3 for seat 0, 4 to 7 for seat 1, and so on. Seats 0 and 3 fill
      // towards larger coordinates, seats 1 and 2 towards smaller ones. For seats 0 and 2 the
      // cells are taller than their step, so in the two lower rows z rises down the screen and the
      // nearer tile covers the edge of the one above. Place 13 of seat 3 is case 13: x = 3a, y =
      // b, z = 113.
      switch (v * 4 + row) {
        case 0: x = b, y = a * k, z = 100 + k; break;
        case 1: x = 0, y = a * k, z = 110 + k; break;
        case 2: x = b / 2, y = a * k + a / 2 - 4, z = 200; break;
        case 3: x = b / 2, y = a * (k + 1) - 4, z = 300; break;
        case 4: x = a * (9 - k), y = b, z = 100 - k; break;
        case 5: x = a * (9 - k), y = 0, z = 90 - k; break;
        case 6: x = a * (9 - k) - a / 2, y = b / 2 - 4, z = 200; break;
        case 7: x = a * (8 - k), y = 0, z = 300; break;
        case 8: x = 0, y = a * (9 - k), z = 100 - k; break;
        case 9: x = b, y = a * (9 - k), z = 90 - k; break;
        case 10: x = b / 2, y = a * (8 - k) + 4, z = 200; break;
        case 11: x = b / 2, y = a * (7 - k) + 4, z = 300; break;
        case 12: x = a * k, y = 0, z = 100 + k; break;
        case 13: x = a * k, y = b, z = 110 + k; break;
        case 14: x = a * k + a / 2, y = b / 2 - 4, z = 200; break;
        default: x = a * (k + 1), y = 0, z = 300; break;
      }
      // These are offsets from the corner of GetDiscardAreaRect, so the pool can move without
      // setting them again.
      r.nX = x;
      r.nY = y;
      r.nZ = z;
    }
  }
}

// Two rows of ten laid tiles next to the wall side; a three-chair table puts
// the side pools 10 pixels up from the wall's end and centres the bottom one.
void MahjongTableGame::GetDiscardAreaRect(int seat, RECT* out) {
  if (!out) return;
  *out = RECT{};
  if (!ValidSeat(seat)) return;
  RECT s{};
  GetWallSideRect(seat, &s);
  CGameAppBase* app = GetGameAppBase();
  const bool small = app && app->IsSmallScreen();
  // d is the gap to the wall side; e is the inset from the wall's end for the side pools at four
  // chairs.
  const int d = small ? 2 : 10, e = small ? 22 : 30;
  const bool four = GetChairCount() == 4;
  const int* laid = m_metrics.laid[seat];
  const int a = laid[0], b = laid[1], c = laid[2];
  RECT& r = *out;
  // The extra c goes to the height for all seats, as in GetMiddleFaceCell. With three chairs, a =
  // 30, b = 40, c = 10, d = 10 and a wall side with left 300 and bottom 500, seat 0 gets left 210,
  // right 290, top 180 and bottom 490.
  switch (seat) {
    case 0:
      r.right = s.left - d;
      r.left = r.right - 2 * b;
      if (four) {
        r.top = s.top + e;
        r.bottom = r.top + 10 * a + c;
      } else {
        r.bottom = s.bottom - 10;
        r.top = r.bottom - 10 * a - c;
      }
      break;
    case 1:
      r.right = s.right - d;
      r.left = r.right - 10 * a;
      r.bottom = s.top - d;
      r.top = r.bottom - 2 * b - c;
      break;
    case 2:
      r.left = s.right + d;
      r.right = r.left + 2 * b;
      r.bottom = four ? s.bottom - e : s.bottom - 10;
      r.top = r.bottom - 10 * a - c;
      break;
    default:
      r.left = four ? s.left + d : s.left + (s.right - s.left) / 2 - (10 * a) / 2;
      r.right = r.left + 10 * a;
      r.top = s.bottom + d;
      r.bottom = r.top + 2 * b + c;
      break;
  }
}

// Puts the large tile on the table side of the seat area, g pixels away and centred along it. For
// seat 3 with area.left 100, length 400 and w 60, left is 100 + 170 = 270. An invalid seat leaves
// an empty rectangle.
void MahjongTableGame::GetShownTileRect(int seat, RECT* out) {
  if (!out) return;
  *out = RECT{};
  if (!ValidSeat(seat)) return;
  RECT area{};
  GetSeatAreaRect(seat, &area);
  CGameInfo* info = GetGameInfo();
  const int g = info ? info->GetPanelGap() : 24;
  const int length = GetSeatAreaWidth(seat);
  const int w = m_metrics.largeW, h = m_metrics.largeH;
  switch (seat) {
    case 0:
      out->left = area.right + g, out->top = area.top + (length - h) / 2;
      break;
    case 1:
      out->left = area.left + (length - w) / 2, out->top = area.bottom + g;
      break;
    case 2:
      out->left = area.left - g - w, out->top = area.top + (length - h) / 2;
      break;
    default:
      out->left = area.left + (length - w) / 2, out->top = area.top - g - h;
      break;
  }
  out->right = out->left + w;
  out->bottom = out->top + h;
}

void MahjongTableGame::DrawDiscards(int seat) {
  if (!ValidSeat(seat)) return;
  SyncTileEntities();
  for (int i = 0; i < kDiscardPlaces; ++i) {
    TileRecord& r = m_places.discards[seat][i];
    // Only used places without a sprite go on, so repeated calls add just the new discards.
    if (r.bUsed != 1 || r.nObject != 0) continue;
    const int id = BindTileEntity(&r, AREA_DISCARDS, i);
    if (!id) return;  // the pool is empty and said so
    // The seat stored in the record decides the face and the area; the pool's own seat is the
    // fallback.
    const int v = ValidSeat(r.nSeat) ? r.nSeat : seat;
    UINT picture = 0;
    int w = 0, h = 0;
    GetMiddleFaceCell(v, &picture, &w, &h);
    int sourceX = GetTileFrame(r.nFace) * w;
    // A face-down tile takes its back from the start of another picture, one for the side seats
    // and one for the other two; the cell size stays that of the face.
    if (r.nShow == SHOW_BACK) {
      picture = m_skinPictures[v == 0 || v == 2 ? PIC_BACK0 : PIC_BACK1];
      sourceX = 0;
    }
    RECT area{};
    GetDiscardAreaRect(v, &area);
    ShowTileSprite(id, picture, sourceX, w, h, area.left + r.nX + w / 2 + 1, area.top + r.nY + h / 2 + 1);
  }
}

void MahjongTableGame::DrawShownTile(int seat) {
  if (!ValidSeat(seat)) return;
  SyncTileEntities();
  TileRecord& r = m_places.shown[seat];
  // After a claim bUsed is 0, and the call then does no more than SyncTileEntities.
  if (r.bUsed != 1 || r.nObject != 0) return;
  const int id = BindTileEntity(&r, AREA_SHOWN, 0);
  if (!id) return;
  const int w = m_metrics.largeW, h = m_metrics.largeH;
  RECT area{};
  GetShownTileRect(ValidSeat(r.nSeat) ? r.nSeat : seat, &area);
  ShowTileSprite(id, m_skinPictures[PIC_LARGE], GetTileFrame(r.nFace) * w, w, h, area.left + w / 2 + 1,
                 area.top + h / 2 + 1);
}

// Places that already have a sprite keep it.
void MahjongTableGame::DrawFlowers(int seat) {
  if (!ValidSeat(seat)) return;
  SyncTileEntities();
  RECT origin{};
  GetFlowerAreaOrigin(seat, &origin);
  for (int i = 0; i < kFlowerPlaces; ++i) {
    TileRecord& r = m_places.flowers[seat][i];
    // AddFlower sets only bUsed and nFace, so seat and offsets must already stand in the record
    // when it is drawn.
    if (r.bUsed != 1 || r.nObject != 0) continue;
    const int id = BindTileEntity(&r, AREA_FLOWERS, i);
    if (!id) return;
    UINT picture = 0;
    int w = 0, h = 0;
    GetMiddleFaceCell(r.nSeat, &picture, &w, &h);
    ShowTileSprite(id, picture, GetTileFrame(r.nFace) * w, w, h, origin.left + r.nX + w / 2 + 1,
                   origin.top + r.nY + h / 2 + 1);
  }
}
