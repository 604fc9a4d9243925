// The World's timed actions: the pending and active lists, the run on each
// due frame, sequences, pauses and cancels.
#include <algorithm>

#include "engine/core/engine_log.h"
#include "engine/core/engine_memory.h"
#include "engine/core/world.h"

// Header words carry pointers and message parameters through casts, so a narrower word would cut
// them.
static_assert(sizeof(ActionHeader) == ActionHeader::kWords * sizeof(void*), "words are pointer-sized");

namespace {
void* OwnedBlock(const ActionHeader& h) {
  // A block not marked as owned gives null, so completion leaves it to whoever holds it.
  return h.w[AW_BLOCK_OWNED] ? reinterpret_cast<void*>(h.w[AW_BLOCK]) : nullptr;
}
}  // namespace

UINT World::Apply(UINT targetId, const ActionHeader& header, ActionCallback callback, UINT sequence, UINT flags,
                  UINT startPaused, UINT level) {
  Entity* e = nullptr;
  // Target 0 makes an action without an entity. A refused target returns before an id is used up.
  if (targetId) {
    e = GetEntity(targetId);
    if (!e || !e->IsOnLayer()) return 0;
  }
  ApplyRecord r;
  r.id = NewApplyId();
  r.flags = flags;
  r.header = header;
  r.target = e;
  r.targetId = targetId;
  r.callback = callback;
  r.sequence = sequence;
  r.resumeKey = startPaused;
  r.level = level;
  // Nothing runs yet; the next RunActions activates the record.
  pending_.push_back(r);
  return r.id;
}

UINT World::ApplyChained(UINT targetId, const ActionHeader& header, ActionCallback callback, UINT sequence,
                         UINT flags, UINT startPaused, UINT level) {
  // Sequence ids count upwards, so one above the counter was never issued. 0 passes and means no
  // sequence.
  if (sequence > eventCounter_) return 0;
  return Apply(targetId, header, callback, sequence, flags, startPaused, level);
}

size_t World::QueueCommand(const ApplyRecord& command) {
  ApplyRecord c = command;
  c.id = 0;
  c.command = true;
  // Commands share the list with actions, so order counts: a cancel reaches actions applied before
  // it, not those applied after it.
  pending_.push_back(c);
  return pending_.size();
}

ApplyRecord* World::FindActive(UINT id) {
  // Cancelled records carry id 0, so a search for 0 would find one of them.
  if (!id) return nullptr;
  for (ApplyRecord& r : active_)
    if (r.id == id && !r.done) return &r;
  return nullptr;
}

const ApplyRecord* World::FindAction(UINT id) const {
  if (!id) return nullptr;
  for (const auto* list : {&active_, &pending_})
    for (const ApplyRecord& r : *list)
      if (r.id == id && !r.done && !r.command) return &r;
  return nullptr;
}

BOOL World::HasActionOnEntity(UINT entityId) const {
  if (!entityId) return FALSE;
  for (const auto* list : {&active_, &pending_})
    for (const ApplyRecord& r : *list)
      if (r.id && !r.done && !r.command && r.targetId == entityId) return TRUE;
  return FALSE;
}

// A cancelled record still counts here until it has completed, unlike in HasActionOnEntity.
BOOL World::IsChainBusy(UINT sequence) const {
  if (!sequence) return FALSE;
  // Pending records count: a chain applied this frame is busy before it runs.
  for (const auto* list : {&active_, &pending_})
    for (const ApplyRecord& r : *list)
      if (!r.done && !r.command && r.sequence == sequence) return TRUE;
  return FALSE;
}

BOOL World::PauseAction(UINT id, UINT key) {
  ApplyRecord* r = FindActive(id);
  if (!r) return FALSE;
  r->paused = 1;
  r->resumeKey = key ? key : id;
  return TRUE;
}

BOOL World::ResumeAction(UINT id) {
  ApplyRecord* r = FindActive(id);
  if (!r) return FALSE;
  r->paused = 0;
  ActionHeader& h = r->header;
  // Equal times mean the action has not ticked since its start, so the wait is not counted as
  // running time: start 100, resumed at 500, starts at 500. If it last ticked at 300, the start
  // stays 100 and only the last tick moves.
  if (h.w[AW_START] == h.w[AW_LAST_TICK]) h.w[AW_START] = now_;
  h.w[AW_LAST_TICK] = now_;
  return TRUE;
}

void World::CancelRecord(ApplyRecord& r, INT mode) {
  // Id 0 marks the record as cancelled; RunActions then completes it without its callback, even
  // when paused. Mode 0 still lets its message go out, mode 1 drops the message and releases the
  // parameter, other modes only drop the message.
  r.id = 0;
  if (mode == 0) return;
  ActionHeader& h = r.header;
  if (mode == 1) {
    const UINT_PTR parameter = static_cast<UINT_PTR>(h.w[AW_PARAMETER]);
    // The owned block goes at completion; releasing it here too would free it twice.
    if (h.w[AW_MESSAGE] && reinterpret_cast<void*>(parameter) != OwnedBlock(h)) ReleaseMessageParameter(parameter);
    h.w[AW_PARAMETER] = 0;
  }
  h.w[AW_MESSAGE] = 0;
}

void World::CancelActionsOfEntity(UINT entityId, UINT level, INT mode) {
  for (ApplyRecord& r : active_)
    if (r.id && !r.done && r.targetId == entityId && r.level <= level) CancelRecord(r, mode);
}

void World::DropActionsOf(UINT entityId) {
  // Actions without an entity carry target 0 and would otherwise all be cancelled.
  if (!entityId) return;
  constexpr UINT kDestroyLevel = 7;
  CancelActionsOfEntity(entityId, kDestroyLevel, 0);
  for (ApplyRecord& r : pending_)
    if (r.id && !r.command && r.targetId == entityId && r.level <= kDestroyLevel) CancelRecord(r, 0);
  // A record above the cancel's reach keeps running, without the entity.
  for (auto* list : {&active_, &pending_})
    for (ApplyRecord& r : *list)
      if (r.targetId == entityId) r.target = nullptr, r.targetId = 0;
}

void World::ExecuteCommand(const ApplyRecord& c) {
  // A command reuses the record's fields: flags holds the command code, successor the entity or
  // action id, and paused the cancel mode. Other codes do nothing.
  if (c.flags == AC_CANCEL_ENTITY)
    CancelActionsOfEntity(c.successor, c.level, c.paused);
  else if (c.flags == AC_PAUSE)
    PauseAction(c.successor, c.resumeKey);
}

void World::ActivatePending() {
  std::vector<ApplyRecord> batch;
  // Actions applied later in this run, by callbacks for instance, land in the emptied list and
  // wait for the next run.
  batch.swap(pending_);
  for (ApplyRecord& r : batch) {
    if (r.command) {
      ExecuteCommand(r);
      continue;
    }
    if (r.id && r.sequence) {
      // Finds the end of the chain, the live record with no successor. Actions 5, 6 and 7 of one
      // sequence link as 5 to 6 and 6 to 7, with 6 and 7 paused until their turn.
      auto head = std::find_if(active_.begin(), active_.end(), [&](const ApplyRecord& a) {
        return a.id && !a.done && a.sequence == r.sequence && a.successor == 0;
      });
      if (head != active_.end()) {
        head->successor = r.id;
        r.paused = 1;
      } else {
        // Set on a record with nothing ahead of it; CompleteAction copies this bit to each
        // successor.
        r.flags |= AF_WAITED;
      }
    }
    if (r.resumeKey) r.paused = 1;
    active_.push_back(r);
  }
}

void World::CompleteAction(const ApplyRecord& r, bool quiet) {
  const ActionHeader& h = r.header;
  void* block = OwnedBlock(h);
  // Comes before the block is freed, so a control that is handed the message at once can still
  // read the block.
  if (const UINT message = static_cast<UINT>(h.w[AW_MESSAGE])) {
    const UINT_PTR parameter = static_cast<UINT_PTR>(h.w[AW_PARAMETER]);
    if (!quiet)
      PostMessage(EngineMessage{message, parameter, static_cast<UINT>(h.w[AW_MESSAGE_TARGET])}, 0);
    else if (reinterpret_cast<void*>(parameter) != block)
      ReleaseMessageParameter(parameter);  // nobody will receive it
  }
  // A cancelled record still starts its successor, so cancelling one link does not stall the
  // chain.
  if (!quiet && r.successor) {
    if (ApplyRecord* next = FindActive(r.successor)) next->flags = (next->flags & ~AF_WAITED) | (r.flags & AF_WAITED);
    ResumeAction(r.successor);
  }
  if (block) ReleaseMessageBlock(block);
  // Last, since it can set off further deletions. A cancelled record has id 0 and spares its
  // target.
  if (!quiet && (r.flags & AF_DESTROY_TARGET) && r.id && r.targetId) DestroyEntity(r.targetId);
}

void World::RunActions() {
  // Read before the nesting check, so a nested call still moves the clock.
  now_ = GetEngineTime();
  if (running_) return;  // a modal loop inside a completion runs no actions
  running_ = true;
  ActivatePending();
  bool removed = false;
  for (size_t i = 0; i < active_.size(); ++i) {
    if (active_[i].done) continue;
    if (active_[i].id) {
      ApplyRecord& r = active_[i];
      if (r.paused) continue;
      ActionHeader& h = r.header;
      // Unsigned: the tick count may wrap between two ticks.
      if (now_ - h.Time(AW_LAST_TICK) < static_cast<DWORD>(h.w[AW_INTERVAL])) continue;
      h.w[AW_LAST_TICK] = now_;
      // Without a callback the action finishes at its first due tick.
      const INT finished = r.callback ? r.callback(r.target, &h, this, now_) : 1;
      // The callback may have cleared the lists or cancelled this record.
      if (i >= active_.size() || !finished || active_[i].done) continue;
    }
    // Marked before completing, so lookups and a Clear made from the completion pass over this
    // record.
    active_[i].done = true;
    removed = true;
    // Completion can empty the active list, which would leave a reference into it dangling.
    const ApplyRecord copy = active_[i];
    CompleteAction(copy, false);
  }
  // Erased only after the loop, so the indices stay valid during it.
  if (removed) std::erase_if(active_, [](const ApplyRecord& r) { return r.done; });
  running_ = false;
}
