// A control: 30 slots, one per input event, each naming the message that
// event sends and to whom; bound to an entity and owned by an engine object.
#pragma once

#include <memory>

#include "engine/core/engine_types.h"

class Entity;
class EngineObject;

class Control {
 public:
  // The slot's previous message id; codes of 30 and above do nothing.
  UINT SetSlot(UINT code, UINT message, UINT target, UINT_PTR parameter);
  UINT SetSlotOffset(UINT code, UINT base, UINT target, UINT_PTR parameter);
  // Null when disabled, without slots, or the slot holds no message.
  const ControlSlot* GetSlot(UINT code) const;
  BOOL HasAnySlot() const;
  BOOL IsClickable() const;
  // Tells the owner: message 70 (on) or 69 (off).
  void Enable(BOOL on);
  // The owner's answer to {id, parameter, 0}; 0 without an owner.
  INT Deliver(UINT id, UINT_PTR parameter) const;
  void Reset();

  UINT flags = 0;
  UINT parentId = 0;
  BOOL enabled = TRUE;
  std::unique_ptr<ControlSlot[]> slots;
  UINT id = 0;
  UINT entityId = 0;
  Entity* entity = nullptr;
  EngineObject* owner = nullptr;
  void* buffer = nullptr;  // a NewMessageBlock block, freed with flag 32
};
