#include "engine/core/engine_object.h"

#include "engine/core/input_tracker.h"
#include "engine/core/world.h"

INT EngineRoot::OnMessage(EngineMessage*) { return 1; }

void EngineObject::Destroy() {
  if (!world_) return;
  if (controlId_ && world_->GetControl(controlId_))
    world_->DeleteControl(controlId_);
  else
    world_->RemoveObject(this);
}

void EngineObject::SetCursor(UINT cursorId) {
  if (InputTracker* tracker = GetInputRoot()) tracker->SetSystemCursor(cursorId);
}

void EngineObject::SetCursorByName(const char* name) {
  if (InputTracker* tracker = GetInputRoot()) tracker->SetCursorResource(name);
}

Control* EngineObject::GetControl() const { return world_ && controlId_ ? world_->GetControl(controlId_) : nullptr; }

InputTracker* EngineObject::GetInputRoot() const { return world_ ? world_->GetInputTracker() : nullptr; }

BOOL EngineObject::PostMessage(UINT id, UINT_PTR parameter, UINT target, INT mode) {
  return world_ ? world_->PostMessageTo(target, id, parameter, mode) : FALSE;
}

BOOL EngineObject::PostSlotMessage(const ControlSlot* slot, INT mode) {
  if (!slot || !world_) return FALSE;
  return world_->PostMessageTo(slot->target, slot->message, slot->parameter, mode);
}
