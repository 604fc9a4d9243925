/*
 * Builds, links and takes down the scene: entities and controls live in two maps keyed by counter
 * ids and refer to each other by id and raw pointer. Deleting one thing can cascade into others,
 * from entity to child or control and from control to entity or owner object, so both sides are
 * unbound first and ids are looked up again afterwards. Messages are either queued or handed at
 * once to a control. The frame gate also sets the clock the timed actions use, and those actions
 * are ended before the maps are emptied.
 */
#include "engine/core/world.h"

#include <algorithm>

#include "engine/core/engine_log.h"
#include "engine/core/engine_memory.h"
#include "engine/core/input_tracker.h"
#include "engine/core/kinds.h"
#include "engine/core/seams.h"
#include "engine/core/sound_player.h"
#include "engine/render/renderer.h"
#include "platform/kernel/file.h"
#include "platform/kernel/process.h"

namespace {
constexpr UINT kIdWarning = 2000000000u;
}

// ---- queue ---------------------------------------------------------------------

void MessageQueue::Grow() {
  // Capacity runs 0, 64, 128 and so on; staying a power of two is what lets Push and Pop wrap with
  // a mask.
  std::vector<EngineMessage> bigger(capacity_ ? capacity_ * 2 : 64);
  // Unrolls the ring so the oldest message lands at 0: with capacity 64 and head 60, entry 5 is
  // read from (60 + 5) & 63 = 1. The mask needs the old capacity, so capacity_ changes only after
  // this loop.
  for (size_t i = 0; i < count_; ++i) bigger[i] = ring_[(head_ + i) & (capacity_ - 1)];
  ring_.swap(bigger);
  capacity_ = ring_.size();
  head_ = 0;
}

// ---- construction ------------------------------------------------------------------

World::World() : renderer_(engine::GetSeams().renderer()), soundPlayer_(engine::GetSeams().soundPlayer()) {
  char dir[4096] = "";
  DWORD n = GetCurrentDirectoryA(sizeof dir, dir);
  // The call returns the needed size when the buffer is too small and 0 on failure; both cases
  // leave the directory part empty.
  logFilePath_.assign(dir, n < sizeof dir ? n : 0);
  logFilePath_ += "\\GameLog.ini";
  DeleteFileA(logFilePath_.c_str());
}

// Deletes no registered objects, since the list holds raw pointers; Teardown has to run before
// this for that.
World::~World() { CloseSound(); }

void World::CloseSound() {
  // Both Teardown and the destructor come here, so the flag keeps the player from being closed
  // twice.
  if (!soundPlayer_ || soundClosed_) return;
  soundPlayer_->CloseMusic();
  soundPlayer_->DisableBass();
  soundClosed_ = true;
}

void World::Teardown() {
  // Clear takes the objects that own a control along with it; the loop after it deletes those left
  // without one.
  Clear();
  while (!objects_.empty()) RemoveObject(objects_.front());
  CloseSound();
}

InputTracker* World::GetInputTracker() {
  Control* c = GetControl(rootInputControl_);
  // Null as well when the root control has no owner or its owner is of another type.
  return c ? dynamic_cast<InputTracker*>(c->owner) : nullptr;
}

// ---- entities --------------------------------------------------------------------

Entity* World::CreateEntity(UINT kind, INT, INT x, INT y, INT width, INT height, double angle, INT z,
                            BOOL visible, double alpha) {
  if (!IsEntityKind(kind)) return nullptr;
  UINT id = NewEntityId();
  // The entity is built inside the map node, which does not move, so the returned pointer holds
  // until this id is erased.
  auto [it, inserted] = entities_.try_emplace(id, kind, KindReleaseFor(kind));
  it->second.InitGeometry(x, y, width, height, angle, z, visible, alpha);
  it->second.SetId(id);
  return &it->second;
}

Entity* World::GetEntity(UINT id) {
  auto it = entities_.find(id);
  return it == entities_.end() ? nullptr : &it->second;
}

UINT World::FindEntityId(const Entity* entity) const {
  // Addresses are compared without reading through the argument, so a pointer to an entity already
  // erased can be asked about.
  if (!entity) return 0;
  for (const auto& [id, e] : entities_)
    if (&e == entity) return id;
  return 0;
}

UINT World::FindControlId(const Control* control) const {
  if (!control) return 0;
  for (const auto& [id, c] : controls_)
    if (&c == control) return id;
  return 0;
}

void World::DestroyEntity(UINT id) {
  // Goes first, so that no action record still points at the entity while it is taken apart.
  DropActionsOf(id);
  Entity* e = GetEntity(id);
  if (!e) return;
  if (e->IsOnLayer()) renderer_->RemoveModal(e->GetRenderHandle());

  // Looked up again after every child: a child's owner may take the parent along.
  while ((e = GetEntity(id)) != nullptr && e->GetChildCount() > 0) {
    // Copied, because destroying the child can change the list this link sits in.
    ChildLink link = *e->GetLink(0);
    if (link.flags & LINK_OWNED) DestroyEntity(link.childId);
    // A child that was already gone (or is kept) still leaves the list.
    if (!(e = GetEntity(id))) return;
    // The link is removed only if it is still the same first one; the child's destruction may
    // already have taken it out and moved another child to the front.
    const ChildLink* first = e->GetLink(0);
    if (first && first->childId == link.childId && first->child == link.child) e->RemoveChild(link.childId);
  }
  if (!e) return;

  UINT cid = e->GetControlId();
  if (Control* c = GetControl(cid)) {
    if (c->flags & CF_ENTITY_DELETES_CONTROL) {
      // Unbind both sides first, so deleting the control cannot come back here.
      c->entity = nullptr;
      c->entityId = 0;
      e->SetControlId(0);
      e->SetInteractive(FALSE);
      DeleteControl(cid);
    } else {
      // Without that flag the control outlives its entity and is only detached.
      UnbindControl(cid);
    }
  }
  // Works by id because deleting the control may have taken the entity along; a missing id is
  // ignored.
  ReleaseEntity(id);
}

void World::ReleaseEntity(UINT id) {
  auto it = entities_.find(id);
  if (it == entities_.end()) return;
  ForgetParticleArea(it->second);
  it->second.Release();
  entities_.erase(it);
}

INT World::AddChildEntity(UINT parentId, UINT childId, UINT linkFlags) {
  Entity* parent = GetEntity(parentId);
  if (!parent) {
    WriteLog("添加子实体错误，父体不存在");
    return 0;
  }
  Entity* child = GetEntity(childId);
  if (!child) {
    WriteLog("添加子实体错误，子体不存在");
    return 0;
  }
  return parent->AddChild(child, linkFlags);
}

INT World::AddChild(Entity* parent, Entity* child, UINT linkFlags) {
  if (!parent) {
    WriteLog("添加子实体错误，父体不存在");
    return 0;
  }
  if (!child) {
    WriteLog("添加子实体错误，子体不存在");
    return 0;
  }
  return parent->AddChild(child, linkFlags);
}

INT World::RemoveChildEntity(UINT parentId, UINT childId) {
  Entity* parent = GetEntity(parentId);
  if (!parent) {
    WriteLog("去除子实体错误，父体不存在");
    return 0;
  }
  // The child is not looked up, so a link to an entity that no longer exists can still be taken
  // out.
  return parent->RemoveChild(childId);
}

// ---- controls --------------------------------------------------------------------

Control* World::NewControl() {
  UINT id = NewControlId();
  // Indexing creates the control in place. Ids start at 1, which leaves 0 to mean no control.
  Control& c = controls_[id];
  c.id = id;
  return &c;
}

Control* World::GetControl(UINT id) {
  if (!id) return nullptr;
  auto it = controls_.find(id);
  return it == controls_.end() ? nullptr : &it->second;
}

void World::LogConflict(UINT otherControl) {
  WriteLog("控件申请冲突，申请绑定实体已被其他控件绑定!");
  WriteLog("强制解除原有绑定，可能造成逻辑错误，care!");
  // Besides logging, this detaches the old control from the entity. The entity's own control id is
  // left for the caller to overwrite.
  if (Control* old = GetControl(otherControl)) {
    old->entityId = 0;
    old->entity = nullptr;
  }
}

Control* World::ApplyControl(UINT entityId, UINT flags) {
  Entity* e = GetEntity(entityId);
  if (!e) {
    WriteLog("控件申请失败，未能获取指定实体");
    return nullptr;
  }
  // An id left over from a control that no longer exists is no conflict and is simply replaced.
  if (GetControl(e->GetControlId())) LogConflict(e->GetControlId());
  Control* c = NewControl();
  e->SetControlId(c->id);
  c->entityId = entityId;
  c->entity = e;
  c->flags = flags;
  return c;
}

BOOL World::BindControl(UINT controlId, Entity* entity, UINT flags) {
  Control* c = GetControl(controlId);
  if (!c) {
    WriteLog("控件绑定失败，控件不存在");
    return FALSE;
  }
  if (!entity) {
    WriteLog("控件绑定失败，指定实体不能为空");
    return FALSE;
  }
  c->entityId = entity->GetId();
  c->entity = entity;
  UINT other = entity->GetControlId();
  // Binding a control again to its own entity is not a conflict; it refreshes the flags.
  if (other != controlId && GetControl(other)) LogConflict(other);
  entity->SetControlId(controlId);
  // A control without slots leaves the entity as it was, interactive or not.
  if (!entity->IsInteractive() && c->HasAnySlot()) entity->SetInteractive(TRUE);
  c->flags = flags;
  return TRUE;
}

BOOL World::UnbindControl(UINT controlId) {
  Control* c = GetControl(controlId);
  if (!c) {
    WriteLog("控件解除失败，控件不存在");
    return FALSE;
  }
  // A control with no entity passes straight to the clearing below and gives TRUE; one whose
  // entity is missing fails and keeps its fields.
  if (c->entityId) {
    Entity* e = GetEntity(c->entityId);
    if (!e) {
      WriteLog("控件解除失败，未能获取指定实体");
      return FALSE;
    }
    e->SetControlId(0);
    e->SetInteractive(FALSE);
  }
  c->entityId = 0;
  c->entity = nullptr;
  c->flags = 0;
  return TRUE;
}

UINT World::AddChildControl(UINT parentId, UINT childId) {
  return AddChildControl(GetControl(parentId), GetControl(childId));
}

UINT World::AddChildControl(Control* parent, Control* child) {
  if (!parent) {
    WriteLog("控件添加错误：父控件不存在");
    return 0;
  }
  if (!child) {
    WriteLog("控件添加错误：子控件不存在");
    return 0;
  }
  // The link is stored in the child alone; the parent is not changed.
  child->parentId = parent->id;
  // Success gives this same non-zero value each time; 0 marks failure.
  return 999999;
}

BOOL World::DeleteControl(UINT id) {
  Control* c = GetControl(id);
  if (!c) {
    WriteLog("控件删除错误：目标控件不存在");
    return FALSE;
  }
  UINT entityId = c->entityId;
  Entity* e = entityId ? GetEntity(entityId) : nullptr;
  // An entity that meanwhile names another control is neither unbound nor destroyed.
  if (e && e->GetControlId() == id) {
    // Unbind both sides before the entity goes, so destroying it cannot
    // come back to this control.
    e->SetInteractive(FALSE);
    e->SetControlId(0);
    c->entity = nullptr;
    c->entityId = 0;
    if (c->flags & CF_DELETE_DESTROYS_ENTITY) DestroyEntity(entityId);
  }
  // The entity's destruction may have deleted this control already.
  c = GetControl(id);
  if (!c) return TRUE;
  EngineObject* owner = c->owner;
  // The owner is detached and the control erased before the owner is deleted, so an owner that
  // deletes its control on the way out finds nothing left to delete.
  c->owner = nullptr;
  if (c->flags & CF_OWNS_BUFFER) ReleaseMessageBlock(c->buffer);
  controls_.erase(id);
  if (id == rootInputControl_) rootInputControl_ = 0;
  if (owner) RemoveObject(owner);
  return TRUE;
}

void World::SetFocus(UINT controlId) {
  Control* c = GetControl(controlId);
  Entity* e = c ? GetEntity(c->entityId) : nullptr;
  if (!e || e->GetLayer() != kTopLayer) return;
  // Must come before the push, because the focused control is read from the renderer's top modal.
  // With nothing focused the target is 0 and the message goes to the queue.
  PostMessageTo(GetFocusControl(), EM_FOCUS_LOST, 0, 0);
  renderer_->PushModal(e->GetRenderHandle());
  PostMessageTo(controlId, EM_FOCUS_GAINED, 0, 0);
}

void World::KillFocus(UINT controlId) {
  Control* c = GetControl(controlId);
  Entity* e = c ? GetEntity(c->entityId) : nullptr;
  if (!e || e->GetLayer() != kTopLayer) return;
  renderer_->RemoveModal(e->GetRenderHandle());
  PostMessageTo(controlId, EM_FOCUS_LOST, 0, 0);
  // Asked after the removal, so this is the control of whichever modal is now on top.
  if (UINT now = GetFocusControl()) PostMessageTo(now, EM_FOCUS_GAINED, 0, 0);
}

UINT World::GetFocusControl() {
  Entity* e = GetEntity(renderer_->GetTopModal());
  return e ? e->GetControlId() : 0;
}

UINT World::SetKeyTarget(UINT controlId) {
  UINT previous = keyTarget_;
  keyTarget_ = controlId;
  return previous;
}

// ---- objects -----------------------------------------------------------------------

EngineObject* World::RegisterObject(EngineObject* object) {
  // Register an object once: the list is not searched for duplicates, and RemoveObject drops one
  // entry before deleting.
  if (object) objects_.push_back(object);
  return object;
}

bool World::HasObject(const EngineObject* object) const {
  return std::find(objects_.begin(), objects_.end(), object) != objects_.end();
}

void World::RemoveObject(EngineObject* object) {
  auto it = std::find(objects_.begin(), objects_.end(), object);
  if (it == objects_.end()) return;
  // Leaves the list before it is deleted, so a nested call for the same object during its deletion
  // returns early.
  objects_.erase(it);
  for (auto& [id, c] : controls_)
    if (c.owner == object) c.owner = nullptr;
  object->OnBeforeDelete();
  delete object;
}

// ---- messages ----------------------------------------------------------------------

BOOL World::PostMessage(const EngineMessage& message, INT mode) {
  if (message.id == 0) return FALSE;
  if (message.target == 0 || mode == 1) {
    queue_.Push(message);
    return TRUE;
  }
  // Handled on the caller's stack. A true result from Deliver means the parameter is released
  // here; a false one leaves it with the receiver.
  Control* c = GetControl(message.target);
  if (!c) {
    // Nobody will take it: its block would be lost.
    ReleaseMessageParameter(message.parameter);
    return FALSE;
  }
  // Without an owner nobody takes the block either.
  if ((!c->owner || c->Deliver(message.id, message.parameter)) && message.parameter)
    ReleaseMessageParameter(message.parameter);
  return TRUE;
}

BOOL World::PostMessageTo(UINT target, UINT id, UINT_PTR parameter, INT mode) {
  if (id == 0) return FALSE;
  // With a target, any non-zero mode becomes 1 and queues: mode 2 to control 5 is queued, mode 0
  // is delivered at once.
  return PostMessage(EngineMessage{id, parameter, target}, target && mode != 0 ? 1 : mode);
}

// ---- clock and counters ------------------------------------------------------------

BOOL World::IsFrameDue() {
  // The frame draws at this time and emitters count from it, also when no
  // timed action runs to move the clock.
  now_ = GetEngineTime();
  // The unsigned difference survives a wrap of the tick count: from 0xFFFFFFF0 to 0x20 is 48 ms.
  if (now_ - lastFrame_ < frameInterval_) return FALSE;
  // Late time is not made up: with an interval of 40, a frame due at 40 but seen at 55 makes the
  // next one due at 95.
  lastFrame_ = now_;
  return TRUE;
}

UINT World::NewApplyId() {
  UINT id = ++applyCounter_;
  if (id > kIdWarning) WriteLog("Apply数量超过2亿，警戒!");
  return id;
}

UINT World::NewEvent() {
  UINT id = ++eventCounter_;
  if (id > kIdWarning) WriteLog("Event数量超过2亿，警戒!");
  return id;
}

// ---- teardown ----------------------------------------------------------------------

void World::EndActionsSilently() {
  // Pending actions join the active ones so their blocks are freed too; pending commands are
  // dropped unexecuted.
  for (ApplyRecord& r : pending_)
    if (!r.command) active_.push_back(r);
  pending_.clear();
  std::vector<ApplyRecord> ending;
  // Completion works on a private list. Records already marked done are skipped below, because
  // RunActions is completing them and will free their blocks itself.
  ending.swap(active_);
  for (const ApplyRecord& r : ending)
    if (!r.done) CompleteAction(r, true);
}

// Queued messages and objects without a control stay. Entities are released without the child and
// control steps of DestroyEntity, as all of them go and no control is left.
void World::Clear() {
  // Actions end first, silently: no message is posted and no target destroyed.
  EndActionsSilently();
  // Deleting one control may delete others (owners, entities): take the
  // first id each time instead of walking the map.
  while (!controls_.empty()) DeleteControl(controls_.begin()->first);
  while (!entities_.empty()) ReleaseEntity(entities_.begin()->first);
  // What owners applied while they were deleted would name released entities.
  EndActionsSilently();
}
