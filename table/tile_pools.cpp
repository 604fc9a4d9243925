// The tile sprite and control pools: made once, bound to tile places by the
// drawing passes and released when a place changes, so play creates nothing.
#include <cstdio>

#include "client/app/game_app.h"
#include "engine/core/entity.h"
#include "engine/core/kinds.h"
#include "table/mahjong_table_game.h"

namespace {

// Given to every pooled sprite at creation and put back on release, so a tint set for one tile
// does not pass to the next.
constexpr COLORREF kNoTint = 0xFF00FF;
constexpr UINT kHandCursor = 32649;
constexpr UINT kArrowCursor = 32512;
constexpr UINT kHoverSound = 29100;
constexpr int kLocalDirection = 6;  // the clock hand pointing at view position 3

}  // namespace

// Needs a loaded skin, since both the large face picture and the tile size come from it. The
// sprites start off-screen at -100,-100 showing the hidden face. Entry 0 gets a sprite as well,
// though RequestTileEntity begins at 1.
void MahjongTableGame::CreateTileEntityPool() {
  const int w = m_metrics.largeW, h = m_metrics.largeH;
  // The large faces lie side by side in one picture, so a face's left edge is its frame number
  // times the tile width: frame 2 at width 54 starts at pixel 108.
  const int sourceX = GetTileFrame(FACE_HIDDEN) * w;
  const UINT large = m_skinPictures[PIC_LARGE];
  for (TileEntity& e : m_tileEntities) {
    e = TileEntity{};
    e.entity = CreatePictureEntity(2, -100, -100, large, sourceX, 0, w, h, 0, kNoTint);
    e.face = -1;
  }
  // This sprite stays outside the pool and is known only by its id, which is 0 if creation failed.
  Entity* spare = CreatePictureEntity(2, -100, -100, large, sourceX, 0, w, h, 0, kNoTint);
  m_spareTile = spare ? spare->GetId() : 0;
  m_spareTileEvent = NewEvent();
}

void MahjongTableGame::CreateTileControlPool() {
  for (UINT& id : m_tileControls) {
    Control* c = NewControl();
    // A control that could not be made leaves id 0, which GetTileControlEntry refuses to match.
    id = c ? c->id : 0;
  }
  for (TileEntity*& user : m_tileControlUser) user = nullptr;
}

// Drops the references without hiding or releasing anything, unlike UnbindAllTileEntities.
// Afterwards the entries have no sprite, so RequestTileEntity finds nothing until the pools are
// created again.
void MahjongTableGame::ForgetTileSprites() {
  for (TileEntity& e : m_tileEntities) {
    // The record is found through the entry's kind, seat and index, so its link must be cleared
    // before the entry is wiped.
    if (e.kind != 0)
      if (TileRecord* r = GetTileRecord(e.kind, e.seat, e.index)) r->nObject = 0;
    e = TileEntity{};
    e.face = -1;
  }
  for (UINT& id : m_tileControls) id = 0;
  for (TileEntity*& user : m_tileControlUser) user = nullptr;
  m_spareTile = 0;
  m_infoPanel = 0;
  for (UINT& id : m_windMarks) id = 0;
  for (SeatLabel& label : m_labels) label = SeatLabel{};
}

// Returns the lowest free entry but does not reserve it: the entry counts as taken only once
// BindTileEntity sets its kind. 0 can mean failure because a record uses nObject 0 for no sprite.
int MahjongTableGame::RequestTileEntity() {
  for (int i = 1; i < kTileEntities; ++i)
    if (m_tileEntities[i].kind == 0 && m_tileEntities[i].entity) return i;
  Log("实体请求错误，已无空闲实体!");
  return 0;
}

// Returns the slot plus one, 1 to 31, so that 0 can mean none; users of the number subtract one
// again. A control is free while it is attached to no entity, so the caller must attach it before
// asking for another.
int MahjongTableGame::RequestTileControl() {
  for (int i = 0; i < kTileControls; ++i) {
    Control* c = GetSceneWorld().GetControl(m_tileControls[i]);
    if (c && c->entityId == 0) return i + 1;
  }
  Log("控件请求错误，已无空闲实体!");
  return 0;
}

// Leads from a control of the scene back to the tile it serves. The result is null for a foreign
// control and for a pooled one nobody uses.
TileEntity* MahjongTableGame::GetTileControlEntry(UINT controlId) {
  if (controlId == 0) return nullptr;
  for (int i = 0; i < kTileControls; ++i)
    if (m_tileControls[i] == controlId) return m_tileControlUser[i];
  return nullptr;
}

// Every slot is written on every call: the controls are pooled, so a slot
// left as it was would carry the message of an earlier tile or mode.
void MahjongTableGame::SetTileControl(TileEntity* entry) {
  if (!entry) {
    Log("麻将牌控件设置错误，一个为空的麻将结构!");
    return;
  }
  if (entry->controlId < 1 || entry->controlId > kTileControls) {
    Log("麻将牌控件设置错误，麻将控件未绑定!");
    return;
  }
  Control* control = GetSceneWorld().GetControl(m_tileControls[entry->controlId - 1]);
  if (!control) return;
  // Recorded before the look-on branch, because a spectator's hover messages also need to find
  // their tile.
  m_tileControlUser[entry->controlId - 1] = entry;
  CGameAppBase* app = GetGameAppBase();
  // A spectator gets only the hover pair that fades the tile. The other codes are cleared so that
  // pressing, dragging and clicking do nothing.
  if (app && app->IsLookOn()) {
    SetControlMessage(control, IE_ENTER, 210009);
    SetControlMessage(control, IE_LEAVE, 210010);
    for (UINT code : {IE_RDOWN, IE_RUP, IE_RDRAG, IE_CLICK}) SetControlMessage(control, code, 0);
    return;
  }
  SetControlMessage(control, IE_ENTER, 210011);
  SetControlMessage(control, IE_LEAVE, 210012);
  SetControlMessage(control, IE_RDOWN, 210017);
  SetControlMessage(control, IE_RUP, 210019);
  SetControlMessage(control, IE_RDRAG, 210018);
  // Stays 0, meaning no click message, unless the clock hand points at the local seat and one of
  // the cases below applies.
  UINT click = 0;
  if (QX_GetPointTo() == kLocalDirection) {
    const int op = GetPendingOperation();
    if (op == OP_CHI)
      click = 210015;
    else if (op == OP_PENG)
      click = 210013;
    else if (op == OP_KONG)
      click = 210014;
    else if (op == OP_NONE && HasDrawnTile(3))
      click = 210016;
  }
  SetControlMessage(control, IE_CLICK, click);
}

// The click message is worked out when it is set, so it goes stale when the turn or the pending
// operation changes; this recomputes it for the controls in use. A spectator's messages depend on
// neither, so nothing is done then.
void MahjongTableGame::RefreshTileControls() {
  CGameAppBase* app = GetGameAppBase();
  if (app && app->IsLookOn()) return;
  for (int i = 0; i < kTileControls; ++i) {
    Control* c = GetSceneWorld().GetControl(m_tileControls[i]);
    if (c && c->entityId != 0 && m_tileControlUser[i]) SetTileControl(m_tileControlUser[i]);
  }
}

// Either argument may be null: a record alone just loses its link, and an entry alone is still
// freed. The sprite is hidden and kept for the next tile.
void MahjongTableGame::UnbindTileEntity(TileRecord* record, TileEntity* entry) {
  if (record) record->nObject = 0;
  if (!entry) return;
  entry->kind = 0;
  entry->face = FACE_HIDDEN;
  if (Entity* e = entry->entity) {
    // Hovering may have left the sprite at 0.8, and the next tile bound to it would inherit that.
    e->SetAlpha(1.0);
    if (e->GetKind() == BIT_SINGLE) PictureEntity(*e).SetBackColor(kNoTint);
    ShowEntity(e, FALSE);
  }
  ReleaseTileControl(*entry);
}

// Clears both directions of the link, so a late message for this control no longer finds the
// released tile. Calling it on an entry without a control does no harm.
void MahjongTableGame::ReleaseTileControl(TileEntity& entry) {
  if (entry.controlId >= 1 && entry.controlId <= kTileControls) {
    UnbindControl(m_tileControls[entry.controlId - 1]);
    m_tileControlUser[entry.controlId - 1] = nullptr;
  }
  entry.controlId = 0;
}

// Only 1 to 336 name a pool entry; any other number gives null.
Entity* MahjongTableGame::RecordSprite(const TileRecord& record) {
  return record.nObject > 0 && record.nObject < kTileEntities ? m_tileEntities[record.nObject].entity : nullptr;
}

void MahjongTableGame::UnbindRecordEntity(TileRecord* record) {
  if (!record || record->nObject == 0) return;
  const int id = record->nObject;
  if (id < 1 || id >= kTileEntities) {
    record->nObject = 0;  // no entry of the pool: nothing to release
    return;
  }
  UnbindTileEntity(record, &m_tileEntities[id]);
}

void MahjongTableGame::UnbindAllTileEntities() {
  for (int i = 1; i < kTileEntities; ++i) {
    TileEntity& e = m_tileEntities[i];
    // The record lookup may return null for a bad place, which UnbindTileEntity accepts.
    if (e.kind != 0) UnbindTileEntity(GetTileRecord(e.kind, e.seat, e.index), &e);
  }
}

// Compares each bound entry's copies with its record and frees the entries that no longer match.
// If a tile bound with bRaised 0 now has 1, its sprite is released here; nothing is rebound in
// this method.
void MahjongTableGame::SyncTileEntities() {
  for (int i = 1; i < kTileEntities; ++i) {
    TileEntity& e = m_tileEntities[i];
    if (e.kind == 0) continue;
    TileRecord* r = GetTileRecord(e.kind, e.seat, e.index);
    // The null test comes first, so the later terms may use r. Hand and laid kinds share one
    // record, so the meld and standing flags decide whether the sprite was bound for the wrong
    // form: a hand sprite must go once the tile is melded or no longer standing.
    const bool changed = !r || !r->bUsed || (e.kind == AREA_HAND && r->nMeld != 0) ||
                         (e.kind == AREA_LAID && r->nMeld == 0 && r->bStand != 0) ||
                         (e.kind == AREA_HAND && r->bStand == 0) || r->nShow != e.show || r->nDir != e.dir ||
                         r->nFace != e.face || r->bDimmed != e.dimmed || r->nSeat != e.seat ||
                         r->bRaised != e.raised;
    if (changed) {
      // A record that names another entry keeps that binding.
      UnbindTileEntity(r && r->nObject == i ? r : nullptr, &e);
      continue;
    }
    if (r->nObject != i) {
      char line[128];
      std::snprintf(line, sizeof line, "麻将实体绑定错误，一个重复的可用绑定:mj->nObject:%d,i:%d\r\n", r->nObject, i);
      Log(line);
    }
  }
}

// Links record and entry both ways and copies the state that SyncTileEntities compares later. A
// link the record already has is overwritten, not released, so callers unbind first. With no free
// entry it returns 0 and leaves the record as it was.
int MahjongTableGame::BindTileEntity(TileRecord* record, int kind, int index) {
  if (!record) return 0;
  const int id = RequestTileEntity();
  if (id == 0) return 0;
  record->nObject = id;
  TileEntity& e = m_tileEntities[id];
  e.kind = kind;
  e.index = index;
  // The seat comes from the record, so nSeat must match the array the record lies in; otherwise
  // GetTileRecord would later lead to another place.
  e.seat = record->nSeat;
  e.show = record->nShow;
  e.dir = record->nDir;
  e.face = record->nFace;
  e.dimmed = record->bDimmed;
  e.raised = record->bRaised;
  // No null check is needed, as RequestTileEntity passes over entries without a sprite.
  e.entity->SetZ(record->nZ);
  return id;
}

// Half a tile below the top of the local seat's area, in whole pixels: top 600 and height 77 give
// 638, and the resting position is then 648.
int MahjongTableGame::GetRaisedTileY() {
  RECT area{};
  GetSeatAreaRect(3, &area);
  return area.top + m_metrics.largeH / 2;
}

int MahjongTableGame::GetRestingTileY() { return GetRaisedTileY() + 10; }

// The receiver of the copied input state releases it, so every message is
// answered 1.
INT MahjongTableGame::OnChoiceControl(UINT id, UINT_PTR parameter, UINT /*target*/) {
  const auto* state = reinterpret_cast<const InputState*>(parameter);
  Control* control = state ? GetSceneWorld().GetControl(state->hoveredControl) : nullptr;
  // The control may have lost its sprite, or its entry may have been released, by the time the
  // message arrives. Both cases are answered without action.
  if (!control || !control->entity) return 1;
  TileEntity* entry = GetTileControlEntry(control->id);
  if (!entry || entry->kind == 0) return 1;
  TileRecord* record = GetTileRecord(entry->kind, entry->seat, entry->index);
  Entity* sprite = entry->entity;
  switch (id) {
    case 210009:
      sprite->SetAlpha(0.8);
      sprite->Commit();
      SetCursor(kHandCursor);
      PlayWaveResource(kHoverSound, 0x11);
      break;
    case 210010:
      sprite->SetAlpha(1.0);
      sprite->Commit();
      SetCursor(kArrowCursor);
      break;
    case 210011:
      // Lifts the tile by changing only its y. The test uses the entry's copies from binding time,
      // so tiles already raised or dimmed stay where they are.
      if (entry->raised != 1 && entry->dimmed == 0) sprite->SetPos(sprite->GetX(), GetRaisedTileY());
      sprite->Commit();
      SetCursor(kHandCursor);
      PlayWaveResource(kHoverSound, 0x11);
      break;
    case 210012:
      // A tile that was bound as raised keeps its height when the mouse leaves; others go back to
      // the resting line.
      if (entry->raised != 1) sprite->SetPos(sprite->GetX(), GetRestingTileY());
      sprite->Commit();
      SetCursor(kArrowCursor);
      PlayWaveResource(kHoverSound, 0x11);
      break;
    case 210014:
      OnKongTileClick(record, entry);
      break;
    case 210015:
      OnChiTileClick(record, entry);
      break;
    case 210016:
      OnTileClick(record, entry);
      break;
    case 210017:
      OnTileDragStart(record, entry);
      break;
    case 210018:
      OnTileDragMove(record, entry);
      break;
    case 210019:
      OnTileDragDrop(record, entry);
      break;
    default:  // 210008, 210013 (peng pending), 210020
      break;
  }
  return 1;
}
