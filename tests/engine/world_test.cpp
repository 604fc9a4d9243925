/*
 * Drives a World through its public calls and checks what becomes visible: messages delivered to
 * owners or left in the queue, the frame gate, id counters, links between entities and controls,
 * and what remains after deletions. The three aliases name one fixture, so the groups share its
 * setup and differ only in the suite name. A typical test makes an entity, applies a control to
 * it, gives the control an owner and then reads the owner's log or a deletion counter. Entities,
 * controls and owners can pull each other down, so ids are saved before a deletion and looked up
 * afterwards instead of following old pointers.
 */
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "engine/core/engine_log.h"
#include "platform/kernel/path_map.h"
#include "tests/engine/fixtures.h"

namespace {

using enginetest::BlockCounter;
using enginetest::Owner;
using WorldMessages = enginetest::WorldTest;
using WorldRegistry = enginetest::WorldTest;
using WorldTeardown = enginetest::WorldTest;

TEST_F(WorldMessages, PostingByTargetAndMode) {
  std::vector<std::string> log;
  Owner* o = NewOwner(nullptr, &log);
  Control* c = world->NewControl();
  c->owner = o;

  // What the rows show: without a target a message is queued. With a target, mode 0 delivers at
  // once and mode 1 queues through either call. Mode 2 is where the calls differ: PostMessage
  // delivers, PostMessageTo queues.
  struct Case {
    UINT target;
    INT mode;
    bool viaTo;
    bool delivered;
    size_t queued;
  } cases[] = {
      {0, 0, false, false, 1},    {1, 0, false, true, 0}, {1, 1, false, false, 1}, {1, 2, false, true, 0},
      {1, 0, true, true, 0},      {1, 1, true, false, 1}, {1, 2, true, false, 1},  {0, 0, true, false, 1},
  };
  for (const Case& k : cases) {
    log.clear();
    // The table's target is only a yes or no; the real id is known once the control exists.
    UINT target = k.target ? c->id : 0;
    BOOL ok = k.viaTo ? world->PostMessageTo(target, 500, 7, k.mode)
                      : world->PostMessage(EngineMessage{500, 7, target}, k.mode);
    EXPECT_TRUE(ok);
    EXPECT_EQ(log.size(), k.delivered ? 1u : 0u) << k.target << " mode " << k.mode << " to " << k.viaTo;
    EXPECT_EQ(world->GetQueueLength(), k.queued);
    // An empty queue yields a message with id 0, which ends the loop. Draining here keeps one
    // case's leftovers out of the next case's queue length.
    while (world->PopMessage().id) {
    }
  }
  // Id 0 stands for "queue empty" in PopMessage, so a message with that id must not get in:
  // PostMessage returns false and PostToQueue drops it.
  EXPECT_FALSE(world->PostMessage(EngineMessage{0, 7, 0}, 0));
  world->PostToQueue(0, 9);
  EXPECT_EQ(world->GetQueueLength(), 0u);
  world->PostToQueue(600, 9);
  EngineMessage m = world->PopMessage();
  EXPECT_EQ(m.id, 600u);
  EXPECT_EQ(m.parameter, 9u);
  EXPECT_EQ(world->PopMessage().id, 0u);
}

TEST_F(WorldMessages, DeliveredParametersAreReleasedOnceWhenTheOwnerSaysSo) {
  BlockCounter blocks;
  Owner* o = NewOwner();
  Control* c = world->NewControl();
  c->owner = o;

  // The owner's answer decides who releases the block. After 0 the block stays alive and the test
  // has to release it itself at the end; after 1 the World has released it by the time the call
  // returns.
  UINT_PTR kept = reinterpret_cast<UINT_PTR>(NewMessageBlock(8));
  o->answer = 0;
  world->PostMessageTo(c->id, 500, kept, 0);
  EXPECT_EQ(blocks.Count(kept), 0);

  UINT_PTR taken = reinterpret_cast<UINT_PTR>(NewMessageBlock(8));
  o->answer = 1;
  world->PostMessageTo(c->id, 500, taken, 0);
  EXPECT_EQ(blocks.Count(taken), 1);
  world->PostMessageTo(c->id, 500, 0, 0);  // no parameter, nothing released
  world->PostMessageTo(c->id, 500, 12345, 0);  // a plain value is not a block
  // The count is still the one from the block taken above, so neither the zero nor the plain value
  // was handed to the release.
  EXPECT_EQ(blocks.released.size(), 1u);

  // A target that does not exist cannot take its block: released, not lost.
  UINT_PTR lost = reinterpret_cast<UINT_PTR>(NewMessageBlock(8));
  EXPECT_FALSE(world->PostMessageTo(9999, 500, lost, 0));
  EXPECT_EQ(blocks.Count(lost), 1);
  ReleaseMessageParameter(kept);
}

TEST_F(WorldMessages, FrameGateOpensOncePerIntervalAlsoAcrossTheTickWrap) {
  world->SetFrameInterval(30);
  platform::clock::SetManual(0xFFFFFFFFull - 9);  // the tick count wraps 10 ms from now
  EXPECT_TRUE(world->IsFrameDue());
  EXPECT_FALSE(world->IsFrameDue());
  // The refused look at 29 ms must not restart the interval, or the gate would still be shut at 30
  // ms.
  platform::clock::Advance(29);
  EXPECT_FALSE(world->IsFrameDue());
  platform::clock::Advance(1);
  // Proves that the wrap really happened: the count started 10 below 2^32, so 30 ms later it
  // stands at 20. A plain comparison of old and new ticks would go wrong here; the difference has
  // to be taken in unsigned arithmetic.
  EXPECT_LT(GetTickCount(), 100u);
  EXPECT_TRUE(world->IsFrameDue());
  EXPECT_FALSE(world->IsFrameDue());
  // A separate World still has the default of 40, so the 30 set above belongs to one instance and
  // is not global.
  EXPECT_EQ(World().GetFrameInterval(), 40u);
  // Every look at the gate moves the World's time, due or not: frames and
  // emitters read it even when no timed action runs.
  platform::clock::Advance(7);
  EXPECT_FALSE(world->IsFrameDue());
  EXPECT_EQ(world->GetNow(), GetTickCount());
}

TEST_F(WorldMessages, ActionAndEventIdsAboveTwoBillionAreWarnedAndCounted) {
  // A day of this process's own: the log is named by it.
  SYSTEMTIME day{static_cast<WORD>(2100 + getpid() % 7000), 5, 0, 6, 10, 0, 0, 0};
  // The manual date has to match the day used for the log path below. The year lies between 2100
  // and 9099, depending on the process id.
  platform::clock::SetManual(100000, day);
  const std::string log = platform::MapPath(EngineLogPath(day));
  // A leftover log from an earlier process with the same year would spoil the counts.
  std::remove(log.c_str());
  // Rereads the whole file on each call and counts the occurrences of the text. A log that does
  // not exist reads as empty and gives 0.
  auto lines = [&](const std::string& text) {
    std::ifstream f(log, std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    size_t n = 0;
    for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) ++n;
    return n;
  };
  // The counters hold the last id handed out, so the next apply id is 2000000000 and the next
  // event id 1999999999. The limit itself is still silent; the warning starts at 2000000001.
  world->SetActionCountersForTesting(1999999999u, 1999999998u);
  EXPECT_EQ(world->NewApplyId(), 2000000000u);
  EXPECT_EQ(world->NewEvent(), 1999999999u);
  EXPECT_EQ(world->NewEvent(), 2000000000u);
  EXPECT_EQ(lines("数量超过2亿"), 0u);
  EXPECT_EQ(world->NewApplyId(), 2000000001u);
  EXPECT_EQ(world->NewApplyId(), 2000000002u);
  EXPECT_EQ(world->NewEvent(), 2000000001u);
  EXPECT_EQ(lines("Apply数量超过2亿，警戒!"), 2u);  // one line per id handed out
  EXPECT_EQ(lines("Event数量超过2亿，警戒!"), 1u);
  // The entity and control counters have no warning.
  for (int i = 0; i < 3; ++i) world->NewEntityId(), world->NewControlId();
  // The shorter text matches both kinds of warning: two for Apply and one for Event, with nothing
  // added by the loop.
  EXPECT_EQ(lines("数量超过2亿"), 3u);
  std::remove(log.c_str());
}

TEST_F(WorldRegistry, FirstIdsAreOne) {
  // The counters belong to each World: ids drawn from this one do not move those of the fixture's
  // World, whose first entity and control below get 1 as well.
  World fresh;
  EXPECT_EQ(fresh.NewEntityId(), 1u);
  EXPECT_EQ(fresh.NewControlId(), 1u);
  EXPECT_EQ(fresh.NewApplyId(), 1u);
  EXPECT_EQ(fresh.NewEvent(), 1u);
  EXPECT_EQ(fresh.NewEvent(), 2u);
  EXPECT_EQ(world->CreateEntity(BIT_NONE, 0, 0, 0, 1, 1, 0, 1, FALSE, 1.0)->GetId(), 1u);
  EXPECT_EQ(world->NewControl()->id, 1u);
  EXPECT_EQ(world->CreateEntity(3, 0, 0, 0, 1, 1, 0, 1, FALSE, 1.0), nullptr);  // not a kind
  Entity* e = world->CreateEntity(BIT_CANVAS, 0, 5, 6, 21, 21, 0, 1, FALSE, 1.0);
  EXPECT_EQ(e->GetGeometry().halfDiagonal, 16);
  EXPECT_EQ(e->AddToLayer(&R(), 2), 0u);  // a kind without its data stays off the layers
}

TEST_F(WorldRegistry, DestroyingAParentTakesOwnedChildrenOnly) {
  Entity* parent = Make(50, 50);
  Entity* owned = Make(60, 50);
  Entity* plain = Make(70, 50);
  UINT pid = parent->GetId(), oid = owned->GetId(), kid = plain->GetId();
  // A successful link returns 1 for the first child and 2 for the second; an unknown id on either
  // side returns 0.
  EXPECT_EQ(world->AddChildEntity(pid, oid, LINK_OWNED | LINK_POS), 1);
  EXPECT_EQ(world->AddChildEntity(pid, kid, LINK_POS), 2);
  EXPECT_EQ(world->AddChildEntity(pid, 999, LINK_POS), 0);
  EXPECT_EQ(world->AddChildEntity(999, kid, LINK_POS), 0);
  size_t layered = R().entries.size();
  world->DestroyEntity(pid);
  EXPECT_EQ(world->GetEntity(pid), nullptr);
  EXPECT_EQ(world->GetEntity(oid), nullptr);
  ASSERT_NE(world->GetEntity(kid), nullptr);
  // The surviving child must lose its parent pointer, which would otherwise point at a deleted
  // entity.
  EXPECT_EQ(world->GetEntity(kid)->GetParent(), nullptr);
  // Two render entries go, the parent's and the owned child's; the plain child keeps its own.
  EXPECT_EQ(R().entries.size(), layered - 2);
  world->DestroyEntity(pid);  // gone already: nothing happens
  EXPECT_EQ(world->RemoveChildEntity(pid, kid), 0);
}

TEST_F(WorldRegistry, BindingASecondControlUnbindsTheFirst) {
  Entity* e = Make(10, 10);
  Control* first = world->ApplyControl(e->GetId(), 0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->entity, e);
  Control* second = world->ApplyControl(e->GetId(), 0);
  // An entity has one control at a time. Applying the second clears both the id and the pointer in
  // the first, so that it cannot reach an entity it no longer controls.
  EXPECT_EQ(first->entityId, 0u);
  EXPECT_EQ(first->entity, nullptr);
  EXPECT_EQ(e->GetControlId(), second->id);

  Control* third = world->NewControl();
  third->SetSlot(IE_CLICK, 43, 0, 0);
  EXPECT_TRUE(world->BindControl(third->id, e, 16));
  EXPECT_EQ(second->entity, nullptr);
  EXPECT_TRUE(e->IsInteractive());  // the bound control has a slot
  EXPECT_FALSE(world->BindControl(third->id, nullptr, 0));
  EXPECT_FALSE(world->BindControl(9999, e, 0));
  EXPECT_EQ(world->ApplyControl(9999, 0), nullptr);

  EXPECT_TRUE(world->UnbindControl(third->id));
  EXPECT_EQ(e->GetControlId(), 0u);
  EXPECT_FALSE(e->IsInteractive());
  // Unbinding also drops the flags given at binding, here 16, so an old cascade rule does not
  // carry over to a later entity.
  EXPECT_EQ(third->flags, 0u);
  EXPECT_FALSE(world->UnbindControl(9999));
  EXPECT_EQ(world->AddChildControl(first->id, second->id), 999999u);
  EXPECT_EQ(second->parentId, first->id);
  EXPECT_EQ(world->AddChildControl(first->id, 9999), 0u);
}

TEST_F(WorldRegistry, SlotsAndInteractivity) {
  Entity* e = Make(10, 10);
  Control* c = world->ApplyControl(e->GetId(), 0);
  EXPECT_EQ(c->SetSlot(30, 5, 0, 0), 0u);  // out of range
  EXPECT_EQ(c->GetSlot(IE_CLICK), nullptr);
  // The setters return the slot's previous message: 0 here because the slot was empty, SC_CLICK
  // when SetSlot overwrites it further down. Offset 35 is stored as SC_CLICK.
  EXPECT_EQ(c->SetSlotOffset(IE_CLICK, 35, 0, 0), 0u);
  EXPECT_TRUE(e->IsInteractive());
  // The flag is kept in two places, the entity and its render entry, and both have to change
  // together.
  EXPECT_TRUE(R().entries[e->GetRenderHandle()].interactive);
  ASSERT_NE(c->GetSlot(IE_CLICK), nullptr);
  EXPECT_EQ(c->GetSlot(IE_CLICK)->message, static_cast<UINT>(SC_CLICK));
  EXPECT_TRUE(c->IsClickable());
  // Disabling only hides the slots. The message survives, as the return value of SetSlot shows
  // after the control is enabled again.
  c->enabled = FALSE;
  EXPECT_EQ(c->GetSlot(IE_CLICK), nullptr);
  EXPECT_FALSE(c->IsClickable());
  c->enabled = TRUE;
  EXPECT_EQ(c->SetSlot(IE_CLICK, 0, 0, 0), static_cast<UINT>(SC_CLICK));
  EXPECT_TRUE(e->IsInteractive());  // only slot 0 switches it off
  c->SetSlot(0, 0, 0, 0);
  EXPECT_FALSE(e->IsInteractive());
  EXPECT_EQ(R().HitTest(10, 10), 0u);
}

TEST_F(WorldRegistry, FocusStackAndItsMessages) {
  std::vector<std::string> log;
  Entity* a = Make(10, 10, 20, 20, kTopLayer);
  Entity* b = Make(50, 10, 20, 20, kTopLayer);
  Control* ca = world->ApplyControl(a->GetId(), 0);
  Control* cb = world->ApplyControl(b->GetId(), 0);
  // Both owners write to one log, so the order of messages across the two controls can be checked.
  ca->owner = NewOwner(nullptr, &log);
  cb->owner = NewOwner(nullptr, &log);

  world->SetFocus(ca->id);  // nobody had it: the loss goes to the queue, untargeted
  EngineMessage lost = world->PopMessage();
  EXPECT_EQ(lost.id, static_cast<UINT>(EM_FOCUS_LOST));
  EXPECT_EQ(lost.target, 0u);
  EXPECT_EQ(log, (std::vector<std::string>{"15:0"}));
  EXPECT_EQ(world->GetFocusControl(), ca->id);

  log.clear();
  world->SetFocus(cb->id);
  // The old holder hears of its loss (16) before the new one hears of its gain (15).
  EXPECT_EQ(log, (std::vector<std::string>{"16:0", "15:0"}));
  log.clear();
  // Focus is a stack: removing the top control gives focus back to the one below, with the same
  // pair of messages as a direct change.
  world->KillFocus(cb->id);
  EXPECT_EQ(log, (std::vector<std::string>{"16:0", "15:0"}));
  EXPECT_EQ(world->GetFocusControl(), ca->id);

  Entity* low = Make(90, 10, 20, 20, 2);
  Control* cl = world->ApplyControl(low->GetId(), 0);
  world->SetFocus(cl->id);  // not on the top layer: nothing
  EXPECT_EQ(world->GetFocusControl(), ca->id);
  world->DestroyEntity(a->GetId());  // leaves the focus stack
  // The second control left the stack with KillFocus and the low one never entered it, so nobody
  // is left to take over.
  EXPECT_EQ(world->GetFocusControl(), 0u);
  // Returns the previous target, hence 0 first and 7 on the next call.
  EXPECT_EQ(world->SetKeyTarget(7), 0u);
  EXPECT_EQ(world->SetKeyTarget(0), 7u);
}

// Deleting either side of a bound pair, for every combination of the two
// cascade flags: no recursion, nothing deleted twice, the other side as the
// flags say.
TEST_F(WorldRegistry, BoundPairsGoFromEitherSide) {
  // Flag 16 lets the control's deletion take the entity along, and 128 lets the entity's deletion
  // take the control. 144 is both. With 16 alone, destroying the entity leaves the control alive
  // but unbound.
  struct Case {
    UINT flags;
    bool deleteControl;
    bool entityLives;
    bool controlLives;
  } cases[] = {
      {0, true, true, false},    {0, false, false, true},   {16, true, false, false},  {16, false, false, true},
      {128, true, true, false},  {128, false, false, false}, {144, true, false, false}, {144, false, false, false},
  };
  for (const Case& k : cases) {
    int deletions = 0;
    Entity* e = Make(10, 10);
    UINT eid = e->GetId();
    Control* c = world->ApplyControl(eid, k.flags);
    UINT cid = c->id;
    c->owner = NewOwner(&deletions);
    // Makes the entity interactive, so that the check for a surviving entity below has something
    // to see cleared.
    c->SetSlot(IE_CLICK, 43, 0, 0);
    if (k.deleteControl)
      EXPECT_TRUE(world->DeleteControl(cid));
    else
      world->DestroyEntity(eid);
    SCOPED_TRACE(testing::Message() << "flags " << k.flags << (k.deleteControl ? " control" : " entity"));
    EXPECT_EQ(world->GetEntity(eid) != nullptr, k.entityLives);
    EXPECT_EQ(world->GetControl(cid) != nullptr, k.controlLives);
    // The owner shares its control's fate: deleted exactly once with it, untouched while it lives.
    EXPECT_EQ(deletions, k.controlLives ? 0 : 1);
    if (Entity* left = world->GetEntity(eid)) {
      EXPECT_EQ(left->GetControlId(), 0u);
      EXPECT_FALSE(left->IsInteractive());
    }
    if (Control* left = world->GetControl(cid)) {
      EXPECT_EQ(left->entity, nullptr);
      // A surviving control has to go within this round, because its owner holds a pointer to the
      // round's own deletions counter.
      world->DeleteControl(cid);
    }
    world->DestroyEntity(eid);
  }
  EXPECT_FALSE(world->DeleteControl(9999));
}

TEST_F(WorldRegistry, ObjectsAreDeletedOnlyFromTheList) {
  int deletions = 0;
  Owner* listed = NewOwner(&deletions);
  Owner onStack;
  onStack.deletions = &deletions;
  // RemoveObject has to find the pointer in the World's list before deleting; deleting this stack
  // object would corrupt memory.
  world->RemoveObject(&onStack);  // not the World's: left alone
  world->RemoveObject(nullptr);
  EXPECT_EQ(deletions, 0);
  world->RemoveObject(listed);
  EXPECT_EQ(deletions, 1);
  // The pointer is dangling by now, so the call may only compare its address with the list and
  // must not look into the object.
  world->RemoveObject(listed);  // already gone: nothing
  EXPECT_EQ(deletions, 1);
  onStack.deletions = nullptr;

  // Registration: listed, given the World and a control it owns, then OnInit.
  struct Initialised : EngineObject {
    bool hadControl = false;
    // Records the state at the moment OnInit runs, since a check after registration could not tell
    // whether the control and the World were set in time.
    void OnInit() override { hadControl = GetControl() && GetControl()->owner == this && GetWorld(); }
  };
  auto* o = RegisterEngineObject(*world, std::make_unique<Initialised>());
  EXPECT_TRUE(o->hadControl);
  EXPECT_TRUE(world->HasObject(o));
  // Read before Destroy, which deletes the object.
  UINT cid = o->GetControlId();
  o->Destroy();  // through its control
  EXPECT_EQ(world->GetControl(cid), nullptr);
  EXPECT_EQ(world->GetObjectCount(), 0u);
}

// An owner that deletes further controls when it goes, as widgets do.
struct Cascade : EngineObject {
  // Ids rather than pointers, so that controls already gone can be recognised and skipped in the
  // destructor. The destructor also needs the World and the deletions counter to be set
  // beforehand.
  std::vector<UINT> others;
  int* deletions = nullptr;
  ~Cascade() override {
    ++*deletions;
    for (UINT id : others)
      if (GetWorld()->GetControl(id)) GetWorld()->DeleteControl(id);
  }
};

TEST_F(WorldTeardown, ClearSurvivesCascades) {
  int deletions = 0;
  std::vector<UINT> made;
  for (int i = 0; i < 6; ++i) {
    Entity* e = Make(10 * i, 10);
    Entity* child = Make(10 * i, 30);
    world->AddChildEntity(e->GetId(), child->GetId(), LINK_OWNED);
    // Alternates between control-takes-entity only (16) and cascades in both directions (144), so
    // that Clear meets both kinds.
    Control* c = world->ApplyControl(e->GetId(), i % 2 ? 144 : 16);
    auto* owner = new Cascade();
    owner->deletions = &deletions;
    world->RegisterObject(owner);
    owner->SetWorld(world.get());
    c->owner = owner;
    made.push_back(c->id);
  }
  // The first owner takes every later control with it.
  static_cast<Cascade*>(world->GetControl(made[0])->owner)->others.assign(made.begin() + 1, made.end());
  // Deleting the first owner removes the other five controls while Clear is still at work, so
  // Clear cannot rely on a position or pointer held across a deletion. A count of 6 means that
  // each owner went exactly once.
  world->Clear();
  EXPECT_EQ(deletions, 6);
  EXPECT_EQ(world->GetControlCount(), 0u);
  EXPECT_EQ(world->GetEntityCount(), 0u);
  EXPECT_EQ(world->GetObjectCount(), 0u);
  EXPECT_TRUE(R().entries.empty());
}

// An owner that destroys an entity when it goes.
struct Destroyer : EngineObject {
  // An id, because the entity may already be gone or going when the destructor runs; destroying an
  // unknown id does nothing.
  UINT victim = 0;
  ~Destroyer() override { GetWorld()->DestroyEntity(victim); }
};

TEST_F(WorldTeardown, AChildsOwnerMayTakeTheParentAlong) {
  Entity* parent = Make(10, 10);
  Entity* child = Make(20, 10);
  UINT pid = parent->GetId(), kid = child->GetId();
  world->AddChildEntity(pid, kid, LINK_OWNED);
  Control* c = world->ApplyControl(kid, CF_ENTITY_DELETES_CONTROL);
  auto* owner = new Destroyer();
  owner->victim = pid;
  world->RegisterObject(owner);
  owner->SetWorld(world.get());
  c->owner = owner;
  // The call comes back to itself: the parent takes its owned child, the child takes its control,
  // the control takes its owner, and the owner's destructor asks for the same parent again. The
  // inner call must neither delete the parent twice nor break the outer one.
  world->DestroyEntity(pid);
  EXPECT_EQ(world->GetEntityCount(), 0u);
  EXPECT_EQ(world->GetControlCount(), 0u);
  EXPECT_TRUE(R().entries.empty());
}

TEST_F(WorldTeardown, TeardownClosesTheSoundPlayerOnce) {
  NewOwner();  // an object without a control is deleted by the teardown
  world->Teardown();
  EXPECT_EQ(seams.sound->closes, 1);
  EXPECT_EQ(seams.sound->bassDisabled, 1);
  world->Teardown();  // once only
  EXPECT_EQ(seams.sound->closes, 1);
  EXPECT_EQ(world->GetObjectCount(), 0u);
}

}  // namespace
