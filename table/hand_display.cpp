// The hands on the engine: the hand places of the four seats, the sprite
// each used place gets (picture, frame, size and position), the local
// player's clickable tiles and the deal that reveals the hands one by one.
#include <algorithm>
#include <cstring>

#include "client/app/game_app.h"
#include "client/seats/game_info.h"
#include "engine/core/engine_memory.h"
#include "engine/core/entity.h"
#include "engine/core/kinds.h"
#include "rules/tiles.h"
#include "table/dice_opening.h"
#include "table/mahjong_table_game.h"

namespace {

constexpr COLORREF kNoTint = 0xFF00FF;
// A COLORREF keeps red in its low byte, so 0x120AF5 is red 0xF5, green 0x0A, blue 0x12: a strong
// red.
constexpr COLORREF kJokerTint = 0x120AF5;
constexpr UINT kDealSound = 29103;

bool ValidSeat(int seat) { return seat >= 0 && seat < kTableSeats; }

// What a hand place is drawn with.
struct HandSprite {
  int picture;  // SkinPicture slot
  int w, h;
  bool face;  // a face strip: the frame follows the tile
};

// The laid faces, by the direction the tile's top points to.
HandSprite MiddleFor(int dir) {
  // Directions 0 and 2 share one size, 1 and 3 the other. The default branch also serves as
  // direction 3.
  switch (dir) {
    case 0: return {PIC_MIDDLE2, 33, 32, true};
    case 1: return {PIC_MIDDLE3, 26, 36, true};
    case 2: return {PIC_MIDDLE0, 33, 32, true};
    default: return {PIC_MIDDLE1, 26, 36, true};
  }
}

// False for a standing tile of views 0-2 that is neither face up nor edge-on.
bool ChooseHandSprite(const TileRecord& r, int view, int largeW, int largeH, HandSprite* out) {
  if (r.bStand) {
    // The local seat's standing tiles get the large face whatever nShow says.
    if (view == 3) {
      *out = {PIC_LARGE, largeW, largeH, true};
      return true;
    }
    if (r.nShow == SHOW_EDGE) {
      // Indexed by view without a check: view 3 has returned above, so only 0 to 2 get here.
      static constexpr HandSprite kEdge[3] = {{PIC_SIDE0, 19, 49, false}, {PIC_SIDE1, 26, 37, false},
                                              {PIC_SIDE2, 19, 49, false}};
      *out = kEdge[view];
      return true;
    }
    if (r.nShow == SHOW_FACE) {
      *out = MiddleFor((view + 2) % 4);
      return true;
    }
    return false;
  }
  // A tile lying on its back ignores nDir; only the view picks its picture and size.
  if (r.nShow == SHOW_BACK) {
    if (view == 3)
      *out = {PIC_BACK1, 26, 36, false};
    else if (view == 1)
      *out = {PIC_BACK0, 26, 36, false};
    else
      *out = {PIC_BACK0, 33, 32, false};
    return true;
  }
  // A direction outside 0..3 does not occur in valid data: the seat's own one.
  *out = MiddleFor(r.nDir >= 0 && r.nDir < 4 ? r.nDir : (view + 2) % 4);
  return true;
}

}  // namespace

// Zeroes every record first, so no place is used or tied to a sprite. All records then get seat
// and z, but only the places within the hand size get a position and a standing, hidden face.
void MahjongTableGame::InitHandArea() {
  std::memset(m_places.hands, 0, sizeof m_places.hands);
  const int records = std::clamp(GetHandRecordCount(), 0, kHandPlaces);
  const int size = std::clamp(GetHandSize(), 0, records);
  const int w = m_metrics.largeW;
  for (int p = 0; p < kTableSeats; ++p)
    for (int i = 0; i < records; ++i) {
      TileRecord& r = m_places.hands[p][i];
      r.nSeat = p;
      // Seats 0 and 3 stack downwards by index, seats 1 and 2 upwards: place 5 gets 2395, 2405,
      // 2405 and 2795 for seats 0 to 3.
      r.nZ = p == 0 ? 2400 - i : p == 3 ? 2800 - i : 2400 + i;
    }
  for (int i = 0; i < size; ++i) {
    TileRecord& v0 = m_places.hands[0][i];
    v0.nX = 0;
    // Place 0, the drawn tile, stands apart from the row. With an extent of 500 it lies at 451,
    // place 1 at 413 and place 2 at 387: steps of 26, but 38 next to the drawn tile.
    v0.nY = i == 0 ? GetSeatAreaWidth(0) - 49 : GetSeatAreaWidth(0) - 12 - 26 * (i + 1) - 23;
    TileRecord& v1 = m_places.hands[1][i];
    v1.nX = i == 0 ? 0 : 26 * i + 10;
    v1.nY = 0;
    TileRecord& v2 = m_places.hands[2][i];
    v2.nX = GetSeatAreaHeight(2) - 19;
    v2.nY = i == 0 ? 0 : 26 * i + 12;
    TileRecord& v3 = m_places.hands[3][i];
    // The row grows leftwards. With width 1000 and w 50, place 0 is at 950, place 1 at 888 and
    // place 2 at 838, which leaves a 12 pixel gap beside the drawn tile.
    v3.nX = i == 0 ? GetSeatAreaWidth(3) - w : GetSeatAreaWidth(3) - 12 - w * (i + 1);
    v3.nY = 10;
    for (int p = 0; p < kTableSeats; ++p) {
      TileRecord& r = m_places.hands[p][i];
      r.nFace = FACE_HIDDEN;
      r.nShow = p == 3 ? SHOW_FACE : SHOW_EDGE;
      r.bStand = 1;
    }
  }
}

// Both tables' face strips hold the frames in this order.
int MahjongTableBase::GetTileFrame(int tile) {
  if (tile < 0) return 0;  // never a negative source x
  // The four copies of a face share one frame: tiles 4, 13, 22 and 31 all give 4.
  if (tile < 36) return tile % 9;
  if (tile < 72) return 9 + tile % 9;
  if (tile < 108) return 18 + tile % 9;
  if (tile < 136) return 27 + (tile - 108) % 7;
  if (tile < 144) return 34 + (tile - 136) % 8;
  if (tile < 148) return 42 + (tile - 144) % 4;
  if (tile < 152 || tile == FACE_HIDDEN) return 46;
  return 0;
}

void MahjongTableGame::LayoutSeat(int seat) {
  if (!ValidSeat(seat)) return;
  SyncTileEntities();
  const int records = std::clamp(GetHandRecordCount(), 0, kHandPlaces);
  for (int i = 0; i < records; ++i) {
    TileRecord& r = m_places.hands[seat][i];
    // A nonzero nObject means the place already has its sprite, so a repeated layout binds only
    // the places still without one.
    if (r.bUsed != 1 || r.nObject != 0) continue;
    HandSprite look{};
    if (!ChooseHandSprite(r, seat, m_metrics.largeW, m_metrics.largeH, &look)) {
      Log(seat == 1 ? "错误的游戏数据，1号位手上的麻将nFace不能为0" : "错误的游戏数据，0号位手上的麻将nFace不能为0");
      return;
    }
    const int id = BindTileEntity(&r, r.bStand ? AREA_HAND : AREA_LAID, i);
    if (id == 0) continue;  // no free sprite: the place stays undrawn
    TileEntity& entry = m_tileEntities[id];
    Entity* sprite = entry.entity;
    if (seat == 3 && r.bStand) {
      // Control slots count from 1 because 0 means none was free; slot 1 is m_tileControls[0].
      const int slot = RequestTileControl();
      if (slot != 0 && BindControl(m_tileControls[slot - 1], sprite, 0)) {
        entry.controlId = slot;
        SetTileControl(&entry);
      }
    }
    // Tile 13 is frame 4, so in a strip 33 wide its source x is 132. Backs and edges are single
    // pictures and start at 0.
    const int frameX = look.face ? GetTileFrame(r.nFace) * look.w : 0;
    PictureEntity picture(*sprite);
    picture.SetPicture(m_skinPictures[look.picture], frameX, 0, look.w, look.h, kNoTint);
    if (seat == 3) {
      // Dimming wins over the joker tint, so a dimmed joker looks like any other dimmed tile.
      if (r.bDimmed) {
        picture.SetBackColor(0);
        sprite->SetAlpha(0.6);
      } else if (IsJoker(r.nFace)) {
        picture.SetBackColor(kJokerTint);
        sprite->SetAlpha(0.7);
      }
    }
    RECT area{};
    GetSeatAreaRect(r.nSeat, &area);
    // Records hold the top left corner within the seat area, sprites are placed by their centre:
    // area.left 100, nX 36 and width 26 give x 149.
    sprite->SetPos(area.left + r.nX + look.w / 2, area.top + r.nY + look.h / 2);
    sprite->SetSize(look.w, look.h);
    ShowEntity(sprite, TRUE);
  }
  if (seat == 3) RefreshTileControls();
}

void MahjongTableGame::ShowSeatHand(UINT_PTR parameter) {
  const auto* step = reinterpret_cast<const OpeningStep*>(parameter);
  // A step left over from an earlier hand carries an old generation and is dropped before any
  // sound or drawing.
  if (!step || step->generation != GetHandGeneration() || !ValidSeat(step->seat)) return;
  PlayWaveResource(kDealSound, 1);
  LayoutSeat(step->seat);
}

void MahjongTableGame::DealHands() {
  RebuildWall();
  DrawWall();
  CGameInfo* info = GetGameInfo();
  const int banker = info ? ChairToSeat(info->GetBanker()) : -1;
  if (!ValidSeat(banker)) {
    Log("发牌错误，庄家座位无效");
    return;
  }
  const int seats = std::clamp(GetSeatCount(), 0, kTableSeats);
  const int size = std::clamp(GetHandSize(), 0, kHandPlaces);
  int p = banker;
  for (int k = 0; k < seats; ++k) {
    // Only the banker starts with place 0 filled: with a hand size of 14 he gets 14 tiles and the
    // others 13.
    for (int i = p == banker ? 0 : 1; i < size; ++i) {
      m_places.hands[p][i].bStand = 1;
      m_places.hands[p][i].bUsed = 1;
    }
    // Each timer needs its own copy of the step, because it fires after this loop has ended. If
    // the timer cannot be set, the copy is released here.
    const UINT_PTR seatBlock = NewMessageCopy(OpeningStep{p, GetHandGeneration()});
    if (!Delay(static_cast<DWORD>(k) * 500, 210003, seatBlock, 0, 0)) ReleaseMessageParameter(seatBlock);
    p = GetPrevTurnSeat(p);
    if (!ValidSeat(p)) break;
  }
  // Follows half a second after the last reveal: four seats show at 0, 500, 1000 and 1500 ms, and
  // this message comes at 2000.
  Delay(static_cast<DWORD>(seats) * 500, 210004, static_cast<UINT_PTR>(GetHandGeneration()), 0, 0);
}
