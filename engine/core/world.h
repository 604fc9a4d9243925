// The scene: entities and controls by id, registered engine objects, the
// engine message queue, the id counters, the frame clock, the renderer and
// the sound player. UI thread only.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/actions.h"
#include "engine/core/control.h"
#include "engine/core/engine_object.h"
#include "engine/core/entity.h"

class Renderer;
class SoundPlayer;
class InputTracker;

// First in, first out: a ring of a power-of-two size that doubles when full
// and never shrinks.
class MessageQueue {
 public:
  void Push(const EngineMessage& m) {
    if (count_ == capacity_) Grow();
    ring_[(head_ + count_) & (capacity_ - 1)] = m;
    ++count_;
  }
  // {0, 0, 0} when empty.
  EngineMessage Pop() {
    if (count_ == 0) return EngineMessage{};
    EngineMessage m = ring_[head_];
    head_ = (head_ + 1) & (capacity_ - 1);
    --count_;
    return m;
  }
  size_t Size() const { return count_; }

 private:
  void Grow();
  std::vector<EngineMessage> ring_;
  size_t capacity_ = 0, head_ = 0, count_ = 0;
};

class World {
 public:
  World();
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  // ---- entities ----
  // Kinds other than the EntityKind codes give null; `ignored` is not used.
  Entity* CreateEntity(UINT kind, INT ignored, INT x, INT y, INT width, INT height, double angle, INT z,
                       BOOL visible, double alpha);
  Entity* GetEntity(UINT id);
  void DestroyEntity(UINT id);
  INT AddChildEntity(UINT parentId, UINT childId, UINT linkFlags);
  INT AddChild(Entity* parent, Entity* child, UINT linkFlags);
  INT RemoveChildEntity(UINT parentId, UINT childId);
  size_t GetEntityCount() const { return entities_.size(); }
  // The id of the live entity at this address, 0 when none is there.
  UINT FindEntityId(const Entity* entity) const;

  // ---- controls ----
  Control* NewControl();
  Control* GetControl(UINT id);
  Control* ApplyControl(UINT entityId, UINT flags);
  BOOL BindControl(UINT controlId, Entity* entity, UINT flags);
  BOOL UnbindControl(UINT controlId);
  UINT AddChildControl(UINT parentId, UINT childId);
  UINT AddChildControl(Control* parent, Control* child);
  BOOL DeleteControl(UINT id);
  void SetFocus(UINT controlId);
  void KillFocus(UINT controlId);
  UINT GetFocusControl();
  UINT SetKeyTarget(UINT controlId);
  UINT GetKeyTarget() const { return keyTarget_; }
  size_t GetControlCount() const { return controls_.size(); }
  UINT FindControlId(const Control* control) const;

  // ---- objects ----
  EngineObject* RegisterObject(EngineObject* object);
  // Deletes a listed object (OnBeforeDelete first); an object not in the list
  // is left alone, since it may not be the World's to delete.
  void RemoveObject(EngineObject* object);
  bool HasObject(const EngineObject* object) const;
  size_t GetObjectCount() const { return objects_.size(); }

  // ---- messages ----
  BOOL PostMessage(const EngineMessage& message, INT mode);
  BOOL PostMessageTo(UINT target, UINT id, UINT_PTR parameter, INT mode);
  void PostToQueue(UINT id, UINT_PTR parameter) {
    if (id) queue_.Push(EngineMessage{id, parameter, 0});
  }
  EngineMessage PopMessage() { return queue_.Pop(); }
  size_t GetQueueLength() const { return queue_.Size(); }

  // ---- clock ----
  // 1 once the frame interval has passed since the gate last opened; the
  // time it reads becomes the World's now either way.
  BOOL IsFrameDue();
  void SetFrameInterval(DWORD ms) { frameInterval_ = ms; }
  DWORD GetFrameInterval() const { return frameInterval_; }
  DWORD GetNow() const { return now_; }

  // ---- id counters ----
  UINT NewEntityId() { return ++entityCounter_; }
  UINT NewApplyId();
  UINT NewEvent();
  UINT NewControlId() { return ++controlCounter_; }
  // Tests start the two warned counters near their warning.
  void SetActionCountersForTesting(UINT apply, UINT event) {
    applyCounter_ = apply;
    eventCounter_ = event;
  }

  // ---- timed actions ----
  // The new action's id; 0 when a target is named and is missing or on no layer.
  UINT Apply(UINT targetId, const ActionHeader& header, ActionCallback callback, UINT sequence, UINT flags,
             UINT startPaused, UINT level);
  // Also 0 for a sequence id that was never handed out.
  UINT ApplyChained(UINT targetId, const ActionHeader& header, ActionCallback callback, UINT sequence, UINT flags,
                    UINT startPaused, UINT level);
  // Returns the number of pending records.
  size_t QueueCommand(const ApplyRecord& command);
  // Activates what is pending, ticks what is due and completes what finished.
  void RunActions();
  BOOL HasPendingActions() const { return !active_.empty() || !pending_.empty(); }
  BOOL HasActionOnEntity(UINT entityId) const;
  // A live action (running, waiting or not yet started) carries the sequence id.
  BOOL IsChainBusy(UINT sequence) const;
  BOOL PauseAction(UINT id, UINT key);
  BOOL ResumeAction(UINT id);
  void CancelActionsOfEntity(UINT entityId, UINT level, INT mode);
  size_t GetActiveActionCount() const { return active_.size(); }
  size_t GetPendingActionCount() const { return pending_.size(); }
  // The live record with this id, active or pending (null when none).
  const ApplyRecord* FindAction(UINT id) const;

  // ---- teardown ----
  // Deletes every control (and their owners) and every entity.
  void Clear();
  // Closes the sound player and deletes what the object list still holds;
  // for the program's end, before process-wide objects go.
  void Teardown();

  Renderer* GetRenderer() const { return renderer_.get(); }
  SoundPlayer* GetSoundPlayer() const { return soundPlayer_.get(); }
  UINT GetRootInputControl() const { return rootInputControl_; }
  void SetRootInputControl(UINT id) { rootInputControl_ = id; }
  InputTracker* GetInputTracker();
  const std::string& GetLogFilePath() const { return logFilePath_; }

 private:
  void ReleaseEntity(UINT id);
  ApplyRecord* FindActive(UINT id);
  void ActivatePending();
  void ExecuteCommand(const ApplyRecord& command);
  // Posts (unless quiet), starts the successor, frees the owned block and
  // destroys the target when asked to.
  void CompleteAction(const ApplyRecord& record, bool quiet);
  void CancelRecord(ApplyRecord& record, INT mode);
  // Completes every record without posting or destroying (the World's teardown).
  void EndActionsSilently();
  // Cancels every record naming the entity, pending ones too, and forgets the
  // entity in those a cancel of this level cannot reach.
  void DropActionsOf(UINT entityId);
  void CloseSound();
  void LogConflict(UINT otherControl);

  std::unique_ptr<Renderer> renderer_;
  std::map<UINT, Entity> entities_;
  std::map<UINT, Control> controls_;
  MessageQueue queue_;
  std::vector<EngineObject*> objects_;
  std::vector<ApplyRecord> active_, pending_;
  bool running_ = false;
  UINT entityCounter_ = 0, applyCounter_ = 0, eventCounter_ = 0, controlCounter_ = 0;
  UINT keyTarget_ = 0;
  DWORD now_ = 0;
  DWORD frameInterval_ = 40;
  DWORD lastFrame_ = 0;
  std::string logFilePath_;
  UINT rootInputControl_ = 0;
  std::unique_ptr<SoundPlayer> soundPlayer_;
  bool soundClosed_ = false;
};

template <class T>
T* RegisterEngineObject(World& world, std::unique_ptr<T> object) {
  T* o = object.release();
  world.RegisterObject(o);
  o->SetWorld(&world);
  Control* c = world.NewControl();
  c->owner = o;
  o->SetControlId(c->id);
  o->OnInit();
  return o;
}
