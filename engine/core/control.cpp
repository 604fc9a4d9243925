/*
 * Stores the message a control sends for an input event and passes notices to its owner. The slot
 * table is allocated by the first valid SetSlot, and until then the readers answer as if no slot
 * held a message. Setting slots also drives the bound entity's interactive flag.
 */
#include "engine/core/control.h"

#include "engine/core/engine_memory.h"
#include "engine/core/engine_object.h"
#include "engine/core/entity.h"

UINT Control::SetSlot(UINT code, UINT message, UINT target, UINT_PTR parameter) {
  if (code >= kControlSlotCount) return 0;
  if (!slots) slots.reset(new ControlSlot[kControlSlotCount]());
  UINT previous = slots[code].message;
  slots[code] = ControlSlot{message, parameter, target};
  // Code 0 never switches the entity on; it switches it off once no slot holds a message.
  if (code == 0) {
    if (!HasAnySlot() && entity) entity->SetInteractive(FALSE);
  } else if (entity && !entity->IsInteractive()) {
    entity->SetInteractive(TRUE);
  }
  return previous;
}

UINT Control::SetSlotOffset(UINT code, UINT base, UINT target, UINT_PTR parameter) {
  // Base 1000 with code 3 stores message 1003.
  return SetSlot(code, base + code, target, parameter);
}

const ControlSlot* Control::GetSlot(UINT code) const {
  if (!enabled || !slots || code >= kControlSlotCount) return nullptr;
  // Slot messages are ints to the game: one with the top bit set is negative, no message.
  if (static_cast<INT>(slots[code].message) <= 0) return nullptr;
  return &slots[code];
}

BOOL Control::HasAnySlot() const {
  if (!slots) return FALSE;
  for (UINT i = 0; i < kControlSlotCount; ++i)
    if (slots[i].message) return TRUE;
  return FALSE;
}

BOOL Control::IsClickable() const { return enabled && slots && slots[IE_CLICK].message != 0; }

void Control::Enable(BOOL on) {
  // Set before delivery, so the owner already sees the new state.
  enabled = on;
  Deliver(on ? EM_ENABLED : EM_DISABLED, 0);
}

INT Control::Deliver(UINT messageId, UINT_PTR parameter) const {
  if (!owner) return 0;
  EngineMessage m{messageId, parameter, 0};
  return owner->OnMessage(&m);
}

void Control::Reset() {
  parentId = 0;
  id = 0;
  if (entity) {
    entity->SetInteractive(FALSE);
    entity->SetControlId(0);
  }
  entityId = 0;
  entity = nullptr;
  // The flag decides ownership, so it is tested before flags is cleared.
  if (flags & CF_OWNS_BUFFER) ReleaseMessageBlock(buffer);
  buffer = nullptr;
  flags = 0;
}
