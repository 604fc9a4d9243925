// The engine system's game-facing scene operations: showing, moving and
// hit-testing entities and controls while the tracker's hover stays right.
#include <algorithm>

#include "engine/core/engine_system.h"
#include "engine/core/engine_util.h"
#include "engine/core/input_tracker.h"
#include "engine/render/kind_data.h"

void EngineSystem::RefreshHover() {
  if (InputTracker* t = GetInputTracker()) t->RefreshHover();
}

// The mouse is turned about the entity's position by its angle, so a turned rectangle can be
// tested as an upright one. Both edges are exclusive. At x 10 with width 5, hw is (5 + 1) / 2 = 3
// and the hit columns are 8 to 12; with width 4, hw is 2 and they are 9 to 11.
BOOL EngineSystem::IsMouseOverEntity(const Entity* entity) {
  InputTracker* t = GetInputTracker();
  if (!entity || !t) return FALSE;
  const InputState& s = t->GetState();
  const POINT p = RotatePoint(s.mouseX, s.mouseY, entity->GetX(), entity->GetY(), entity->GetAngle(), 1);
  const INT hw = (entity->GetWidth() + 1) / 2, hh = (entity->GetHeight() + 1) / 2;
  return entity->GetX() - hw < p.x && p.x < entity->GetX() + hw && entity->GetY() - hh < p.y &&
         p.y < entity->GetY() + hh;
}

void EngineSystem::ShowEntity(Entity* entity, BOOL show) {
  if (!entity) {
    Log("物体隐藏错误，一个不存在的物体");
    return;
  }
  if (show) {
    entity->Show();
    entity->Commit();
    // The entity is committed before the test, and the hover is refreshed only when the newly
    // shown entity lies under the mouse.
    if (entity->IsInteractive() && IsMouseOverEntity(entity)) RefreshHover();
  } else {
    entity->Hide();
    entity->Commit();
    InputTracker* t = GetInputTracker();
    // Hiding goes by the tracker's hovered id and not by position: only the loss of the hovered
    // entity can leave the hover stale here.
    if (entity->IsInteractive() && t && t->GetState().hoveredEntity == entity->GetId()) RefreshHover();
  }
}

// Shared end of MoveEntityTo and MoveEntityBy, which have already ruled out null. The id is read
// first, so the final comparison does not touch the entity after the refresh. The result says
// whether the tracker has this entity as hovered once the move is done.
BOOL EngineSystem::MovedEntity(Entity* entity) {
  const UINT id = entity->GetId();
  entity->Commit();
  if (entity->IsInteractive() && !IsMouseOverEntity(entity)) RefreshHover();
  InputTracker* t = GetInputTracker();
  return t && t->GetState().hoveredEntity == id;
}

BOOL EngineSystem::MoveEntityTo(Entity* entity, INT x, INT y) {
  if (!entity) {
    Log("物体移动错误，一个不存在的物体");
    return FALSE;
  }
  entity->SetPos(x, y);
  return MovedEntity(entity);
}

BOOL EngineSystem::MoveEntityBy(Entity* entity, INT dx, INT dy) {
  if (!entity) {
    Log("物体移动错误，一个不存在的物体");
    return FALSE;
  }
  entity->MoveBy(dx, dy);
  return MovedEntity(entity);
}

void EngineSystem::ShowControl(Control* control, BOOL show) {
  if (!control) {
    Log("控件操作（显示）错误，控件不存在");
    return;
  }
  Entity* e = control->entityId ? scene_.GetEntity(control->entityId) : nullptr;
  if (!e) {
    Log("控件操作（显示）错误，控件未与实体绑定");
    return;
  }
  ShowEntity(e, show);
}

BOOL EngineSystem::MoveControl(Control* control, INT x, INT y) {
  if (!control) {
    Log("控件移动错误，控件不存在");
    return FALSE;
  }
  // An unbound control passes null on, so MoveEntityTo logs the failure and returns FALSE.
  return MoveEntityTo(control->entityId ? scene_.GetEntity(control->entityId) : nullptr, x, y);
}

void EngineSystem::BT_SetBackColor(Control* control, COLORREF color) {
  if (!control) {
    Log("BT_SetBackColor::error，控件不存在");
    return;
  }
  Entity* e = control->entityId ? scene_.GetEntity(control->entityId) : nullptr;
  auto* kind = e ? static_cast<EntityKindData*>(e->GetKindData()) : nullptr;
  // The kind is checked before the descriptor is read, because only a BIT_SINGLE's descriptor may
  // be cast to PictureData below.
  if (!e || e->GetKind() != BIT_SINGLE || !kind || !kind->descriptor) {
    Log("BT_SetBackColor::error,Object is not a BIT_SINGLE");
    return;
  }
  static_cast<PictureData*>(kind->descriptor)->tint = color;
  kind->word = color;
  // A new tint changes the pixels, not the geometry: the entity is redrawn
  // through a full update.
  e->SetFlags(e->GetGeometry().drawFlags);
  e->Commit();
}

// Each call moves the alpha by 0.2, so repeated calls add up: off twice takes 1.0 to 0.6. The
// clamp can lose part of a step: off takes 0.1 to 0.0, and on then gives 0.2. Without an entity
// only the slots change.
void EngineSystem::EnableControlClick(Control* control, BOOL on) {
  if (!control) return;
  static const UINT kCodes[] = {IE_CLICK, IE_LDOWN, IE_LUP};
  Entity* e = control->entityId ? scene_.GetEntity(control->entityId) : nullptr;
  if (on) {
    for (UINT code : kCodes) control->SetSlotOffset(code, kDefaultBehaviourBase, 0, 0);
    if (e) e->SetAlpha(std::clamp(e->GetAlpha() + 0.2, 0.0, 1.0));
  } else {
    for (UINT code : kCodes) control->SetSlot(code, 0, 0, 0);
    if (e) e->SetAlpha(std::clamp(std::min(e->GetAlpha(), 1.0) - 0.2, 0.0, 1.0));
  }
  if (e) e->Commit();
}

UINT EngineSystem::SetControlMessage(Control* control, UINT code, UINT message) {
  return control ? control->SetSlot(code, message, 0, 0) : 0;
}

UINT EngineSystem::SetControlMessageOffset(Control* control, UINT code, UINT base) {
  return control ? control->SetSlotOffset(code, base, 0, 0) : 0;
}
