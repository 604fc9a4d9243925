// The local player's hand under the mouse: a click discards or puts a flower
// aside on his turn, or picks the tiles of a chow or kong; the right button
// drags a tile to another place in the hand.
#include <algorithm>

#include "client/app/game_app_base.h"
#include "engine/core/entity.h"
#include "engine/render/renderer.h"
#include "table/mahjong_table_game.h"

namespace {

constexpr int kLocal = 3;
constexpr int kLocalDirection = 6;
// Above the local hand's own z values, which start at 2800 and fall with the index, so the dragged
// tile covers its neighbours.
constexpr INT kDraggedZ = 2900;

bool LookingOn() {
  CGameAppBase* app = GetGameAppBase();
  return app && app->IsLookOn();
}

}  // namespace

// ---- clicks ---------------------------------------------------------------------------

void MahjongTableGame::OnTileClick(TileRecord* record, TileEntity* sprite) {
  if (LookingOn() || !record || !sprite) return;
  // Comes before the dim and turn tests, so a player's click on a tile resets this even when it
  // discards nothing.
  m_nTrustee = 0;
  if (record->bDimmed) return;
  // A click queued before the turn moved on finds it gone.
  if (QX_GetPointTo() != kLocalDirection || GetPendingOperation() != PendingOp::OP_NONE || !HasDrawnTile(kLocal))
    return;
  // Face and index come from the sprite that was clicked, not from the record.
  if (IsFlower(sprite->face))
    DoReplaceFlower(sprite->index);
  else
    DoDiscard(sprite->index);
}

namespace {
// Toggles the record's raised mark and moves its sprite up or back down.
void ToggleRaised(MahjongTableGame& table, TileRecord* record, TileEntity* sprite) {
  // The record's mark leads and the sprite's copy follows it, even when there is no entity to
  // move.
  record->bRaised = !record->bRaised;
  if (Entity* e = sprite->entity) {
    table.MoveEntityTo(e, e->GetX(), record->bRaised ? table.GetRaisedTileY() : table.GetRestingTileY());
    e->Commit();
  }
  sprite->raised = record->bRaised;
}
}  // namespace

void MahjongTableGame::OnChiTileClick(TileRecord* record, TileEntity* sprite) {
  if (LookingOn() || !record || !sprite || record->bDimmed) return;
  if (GetPendingOperation() != PendingOp::OP_CHI) return;
  // A click on a raised tile lowers it again, so the player can change his choice. The chow goes
  // out as soon as exactly two tiles are raised.
  ToggleRaised(*this, record, sprite);
  int faces[kHandPlaces];
  std::fill(std::begin(faces), std::end(faces), -1);
  if (GetSelectedLocalFaces(faces) == 2) DoChi();
}

void MahjongTableGame::OnKongTileClick(TileRecord* record, TileEntity* sprite) {
  if (LookingOn() || !record || !sprite || record->bDimmed) return;
  if (GetPendingOperation() != PendingOp::OP_KONG) return;
  ToggleRaised(*this, record, sprite);
  int faces[kHandPlaces];
  // GetSelectedLocalFaces writes only the entries it finds, so the rest must be filled beforehand.
  std::fill(std::begin(faces), std::end(faces), -1);
  // With two tiles raised nothing happens until one is lowered again.
  if (GetSelectedLocalFaces(faces) != 1) return;
  int copies[kOtherCopies];
  GetOtherCopies(faces[0], copies);
  // One other copy is enough to tell the kinds of kong apart. For tile 4 the first other copy is
  // 13: if its record belongs to no meld, the kong is concealed; if it lies in a peng, the tile is
  // added to that. A tile without copies gives index -1.
  const int index = copies[0] < 0 ? -1 : FindHandTile(kLocal, copies[0]);
  const TileRecord* holder = GetTileRecord(AREA_HAND, kLocal, index);
  if (!holder) return;
  if (holder->nMeld == 0)
    DoConcealedKong(faces[0]);
  else if (holder->nMeld == TileMeld::MELD_PENG)
    DoAddedKong(faces[0]);
}

// ---- the right-button drag ----------------------------------------------------------------

namespace {
POINT MouseInWorld(MahjongTableGame& table) {
  const POINT mouse = table.GetMousePos();
  Renderer* renderer = table.GetRenderer();
  // Records and sprites are placed in world coordinates, so the mouse has to be converted before
  // it is compared with them. Without a renderer the raw point is used.
  return renderer ? renderer->ScreenToWorld(2, mouse.x, mouse.y) : mouse;
}
}  // namespace

void MahjongTableGame::OnTileDragStart(TileRecord* record, TileEntity* sprite) {
  if (LookingOn() || !record || !sprite || record->bDimmed) return;
  // A dimmed tile anywhere in the standing hand blocks dragging, as does a pending operation or a
  // drag that is already running.
  if (GetPendingOperation() != PendingOp::OP_NONE || sprite->dimmed || m_dragState[DRAG_RUNNING] ||
      HasDimmedLocalTile())
    return;
  RECT area{};
  GetSeatAreaRect(kLocal, &area);
  // Face and new-tile mark are kept here because the shift in DropHandTile overwrites the source
  // place. The face also serves there to check that the place still holds the same tile.
  m_dragState[DRAG_FACE] = record->nFace;
  m_dragState[DRAG_NEW_TILE] = record->bNewTile;
  m_dragState[DRAG_SOURCE] = sprite->index;
  m_dragState[DRAG_X] = record->nX;
  m_dragState[DRAG_Y] = record->nY;
  m_dragState[DRAG_GRAB] = MouseInWorld(*this).x - record->nX - area.left;
  // The sprite's z is changed below but the record's is not; this copy is what the end of the drag
  // puts back.
  m_dragState[DRAG_Z] = record->nZ;
  m_dragState[DRAG_RUNNING] = 1;
  if (Entity* e = sprite->entity) {
    e->SetZ(kDraggedZ);
    e->Commit();
  }
}

void MahjongTableGame::OnTileDragMove(TileRecord* record, TileEntity* sprite) {
  if (LookingOn() || !record || !sprite || record->bDimmed) return;
  if (GetPendingOperation() != PendingOp::OP_NONE || sprite->dimmed || !m_dragState[DRAG_RUNNING] ||
      HasDimmedLocalTile())
    return;
  if (sprite->index != m_dragState[DRAG_SOURCE]) {
    // Another tile under the button: the drag is given up.
    RestoreDraggedZ();
    // The records have not changed during the drag, so moving the sprites back to their columns
    // undoes it completely.
    SnapLocalHand();
    m_dragState[DRAG_RUNNING] = 0;
    m_dragState[DRAG_DONE] = 1;
    return;
  }
  RECT area{};
  GetSeatAreaRect(kLocal, &area);
  const POINT mouse = MouseInWorld(*this);
  // Leaving the hand area counts as letting go there. PtInRect leaves out the right and bottom
  // edges.
  if (!::PtInRect(&area, mouse)) {
    OnTileDragDrop(record, sprite);
    return;
  }
  if (Entity* e = sprite->entity) {
    // Only x follows the mouse, so the tile slides along the row.
    MoveEntityTo(e, mouse.x, e->GetY());
    e->Commit();
  }
}

void MahjongTableGame::OnTileDragDrop(TileRecord* record, TileEntity* sprite) {
  if (LookingOn() || !record || !sprite || record->bDimmed) return;
  if (GetPendingOperation() != PendingOp::OP_NONE || sprite->dimmed || !m_dragState[DRAG_RUNNING] ||
      HasDimmedLocalTile())
    return;
  RECT area{};
  GetSeatAreaRect(kLocal, &area);
  int target = -1;
  if (Entity* e = sprite->entity) {
    e->SetZ(m_dragState[DRAG_Z]);
    e->Commit();
    // The column is read from the sprite's position, so this must come before DropHandTile, which
    // snaps the sprites back. Without an entity the target stays -1.
    target = HitTestLocalColumn(e->GetX() - area.left, e->GetY() - area.top);
  }
  DropHandTile(target);
  m_dragState[DRAG_RUNNING] = 0;
  m_dragState[DRAG_DONE] = 1;
}

void MahjongTableGame::RestoreDraggedZ() {
  const TileRecord* source = GetTileRecord(AREA_HAND, kLocal, m_dragState[DRAG_SOURCE]);
  // nObject is an index into m_tileEntities, where 0 stands for no sprite.
  if (!source || source->nObject <= 0 || source->nObject >= kTileEntities) return;
  if (Entity* e = m_tileEntities[source->nObject].entity) {
    e->SetZ(m_dragState[DRAG_Z]);
    e->Commit();
  }
}

// Every end of a drag puts each sprite back on its own column, also when the
// records did not change (a drop among equal faces).
void MahjongTableGame::DropHandTile(int target) {
  const int count = std::clamp(GetHandRecordCount(), 0, kHandPlaces);
  const int source = m_dragState[DRAG_SOURCE];
  TileRecord* hand = m_places.hands[kLocal];
  const bool sourceValid = source >= 0 && source < count;
  const TileRecord* r = sourceValid ? &hand[source] : nullptr;
  // The hand may have changed since the drag began. Unless the source place still holds the same
  // standing, undimmed tile, the move is dropped and the sprites return to their columns.
  if (!r || !r->bUsed || r->bDimmed || !r->bStand || r->nFace != m_dragState[DRAG_FACE]) {
    m_dragState[DRAG_RUNNING] = 0;
    SnapLocalHand();
    return;
  }
  // A drop outside the columns sends the tile to the last standing place.
  if (target == -1) target = GetLastStandingIndex(kLocal);
  // Place 0 belongs to the drawn tile; while there is none, a drop there lands on place 1.
  if (target == 0 && !(hand[0].bStand && HasDrawnTile(kLocal))) target = 1;
  if (target == source || target < 0 || target >= count) {
    m_dragState[DRAG_RUNNING] = 0;
    SnapLocalHand();
    return;
  }
  // Only what belongs to the tile moves. Position, z, sprite number and meld stay with the place.
  auto moveFields = [](TileRecord& to, const TileRecord& from) {
    to.nFace = from.nFace;
    to.bDimmed = from.bDimmed;
    to.bNewTile = from.bNewTile;
  };
  // The tiles between the two places close up by one. From 3 to 6, the tiles of 4, 5 and 6 move to
  // 3, 4 and 5, and the dragged one is written to 6. Each step reads a neighbour that has not been
  // overwritten yet.
  if (source < target)
    for (int i = source; i < target; ++i) moveFields(hand[i], hand[i + 1]);
  else
    for (int i = source; i > target; --i) moveFields(hand[i], hand[i - 1]);
  hand[target].nFace = m_dragState[DRAG_FACE];
  hand[target].bNewTile = m_dragState[DRAG_NEW_TILE];
  hand[target].bDimmed = 0;
  LayoutSeat(kLocal);
  PlayWaveResource(29100, 0x11);
  m_dragState[DRAG_RUNNING] = 0;
  m_dragState[DRAG_SOURCE] = -1;
  SnapLocalHand();
}

void MahjongTableGame::SnapLocalHand() {
  RECT area{};
  GetSeatAreaRect(kLocal, &area);
  const SIZE tile = GetLargeTileSize();
  const int count = std::clamp(GetHandRecordCount(), 0, kHandPlaces);
  for (int i = 0; i < count; ++i) {
    const TileRecord& r = m_places.hands[kLocal][i];
    // Melded and lying tiles do not stand in the row and keep their positions.
    if (!r.bUsed || r.nMeld != 0 || !r.bStand) continue;
    if (Entity* e = RecordSprite(r)) MoveEntityTo(e, area.left + r.nX + tile.cx / 2, area.top + r.nY + tile.cy / 2);
  }
}

// The dragged sprite takes its own z back before the shared drop.
int MahjongTableGame::OnTableRButtonUp(UINT keys, int x, int y) {
  // Must run before the base handler: a completed DropHandTile sets DRAG_SOURCE to -1, and the
  // sprite could no longer be found through it.
  if (m_dragState[DRAG_RUNNING]) RestoreDraggedZ();
  return MahjongTableBase::OnTableRButtonUp(keys, x, y);
}

// The pane's client point in the world the tiles lie in.
POINT MahjongTableGame::PanePointToTable(POINT p) {
  const INT logicalW = GetLogicalWidth(), logicalH = GetLogicalHeight();
  const INT deviceW = GetDeviceWidth(), deviceH = GetDeviceHeight();
  // With a logical width of 1024 on a device width of 2048, x 600 becomes 300. Multiplying first
  // keeps the precision, and the test for a positive device size avoids a division by zero.
  if (deviceW > 0 && logicalW != deviceW) p.x = logicalW * p.x / deviceW;
  if (deviceH > 0 && logicalH != deviceH) p.y = logicalH * p.y / deviceH;
  if (Renderer* renderer = GetRenderer()) p = renderer->ScreenToWorld(2, p.x, p.y);
  return p;
}

// Released over a local tile, the tile's own message ends the drag; released
// over a gap or anything else, this does.
void MahjongTableGame::OnTableRightRelease(UINT_PTR inputState) {
  if (!m_dragState[DRAG_RUNNING] || !inputState) return;
  const auto* state = reinterpret_cast<const InputState*>(inputState);
  // Only standing tiles of the local hand count here; over any other sprite the release is handled
  // below.
  for (const TileEntity& e : m_tileEntities)
    if (e.entity && e.kind == AREA_HAND && e.seat == kLocal && e.entity->GetId() == state->hoveredEntity) return;
  POINT p{state->mouseX, state->mouseY};
  if (Renderer* renderer = GetRenderer()) p = renderer->ScreenToWorld(2, p.x, p.y);
  OnTableRButtonUp(0, p.x, p.y);
}
