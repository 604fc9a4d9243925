// The base of every polymorphic engine object: it knows its World and its
// Control and receives the messages delivered to that control.
#pragma once

#include <memory>

#include "engine/core/engine_types.h"

class World;
class Control;
class InputTracker;

class EngineRoot {
 public:
  virtual ~EngineRoot() = default;
  // Called by World::RemoveObject before the object is deleted.
  virtual void OnBeforeDelete() {}
  virtual void Cleanup() {}
  // Nonzero: the sender releases the message's parameter.
  virtual INT OnMessage(EngineMessage* message);
  virtual void SetWorld(World* world) = 0;
  // Once the object is registered and has its control.
  virtual void OnInit() {}
};

class EngineObject : public EngineRoot {
 public:
  void SetWorld(World* world) override { world_ = world; }
  // Deletes the object: through its control when it has one.
  virtual void Destroy();
  virtual void SetCursor(UINT cursorId);
  virtual void SetCursorByName(const char* name);

  World* GetWorld() const { return world_; }
  // The object's control, looked up by id, so a deleted one reads as null.
  Control* GetControl() const;
  UINT GetControlId() const { return controlId_; }
  void SetControlId(UINT id) { controlId_ = id; }
  // The owner of the root input control.
  InputTracker* GetInputRoot() const;
  // World::PostMessageTo (target, id, parameter, mode).
  BOOL PostMessage(UINT id, UINT_PTR parameter, UINT target, INT mode);
  // A slot's message as it stands; null does nothing.
  BOOL PostSlotMessage(const ControlSlot* slot, INT mode);

 private:
  World* world_ = nullptr;
  UINT controlId_ = 0;
};

// Registration of a new engine object: into the World's object list, given
// the World and a new control it owns, then OnInit. Returns the object, which
// the World owns from now on.
template <class T>
T* RegisterEngineObject(World& world, std::unique_ptr<T> object);
