/*
 * Checks the bookkeeping of the one shared ResourceManager: unique ids, the count of users,
 * tracked memory blocks and the base directory. State that one test leaves in it is still there
 * for the next, so ids are cleared, users drained and the directory put back along the way. The
 * last test instead drives an EngineSystem on the manual clock through Init, Shutdown and
 * Teardown, counting the objects its World still lists.
 */
#include <cstdlib>

#include "engine/core/engine_system.h"
#include "engine/core/engine_util.h"
#include "engine/script/resource_manager.h"
#include "engine/script/script_interpreter.h"
#include "tests/engine/fixtures.h"

namespace {

TEST(EngineResources, UniqueIdsStartAgainWhenCleared) {
  ResourceManager* rm = ResourceManager::GetInstance();
  EXPECT_EQ(rm, ResourceManager::GetInstance());
  rm->ClearUniqueIds();
  EXPECT_EQ(rm->NewUniqueId(), 19840323u);
  EXPECT_EQ(rm->NewUniqueId(), 19840324u);
  // Two ids are out already, so these twenty run from 19840325 to 19840344 and the next must be
  // 19840345.
  for (int i = 0; i < 20; ++i) rm->NewUniqueId();  // past the first capacity
  EXPECT_EQ(rm->NewUniqueId(), 19840345u);
  rm->ClearUniqueIds();
  EXPECT_EQ(rm->NewUniqueId(), 19840323u);
}

TEST(EngineResources, TheLastUserReleasesEverything) {
  ResourceManager* rm = ResourceManager::GetInstance();
  while (rm->GetUserCount() > 0) rm->ReleaseAll();
  rm->AddUser();
  rm->AddUser();
  rm->NewUniqueId();
  int freed = 0;
  // The release callback captures nothing, so it reaches the local count through this static
  // pointer, which has to be set before the block is released.
  static int* counter;
  counter = &freed;
  void* block = rm->NewMemRes(16, [](void* p) {
    ++*counter;
    std::free(p);
  });
  ASSERT_NE(block, nullptr);
  rm->ReleaseAll();  // one of two users: only the count drops
  EXPECT_EQ(rm->GetUserCount(), 1);
  EXPECT_EQ(rm->GetMemResTotal(), 16u);
  rm->ReleaseAll();
  EXPECT_EQ(rm->GetUserCount(), 0);
  EXPECT_EQ(freed, 1);
  EXPECT_EQ(rm->GetMemResTotal(), 0u);
  // One id was taken before the release, so getting the first value again shows that the last
  // user's release restarts the numbering too.
  EXPECT_EQ(rm->NewUniqueId(), 19840323u);
  rm->ClearUniqueIds();
}

TEST(EngineResources, OnlyTrackedBlocksAreFreed) {
  ResourceManager* rm = ResourceManager::GetInstance();
  void* a = rm->NewMemRes(10);
  void* b = rm->NewMemRes(30);
  EXPECT_EQ(rm->GetMemResTotal(), 40u);
  int onStack = 0;
  EXPECT_EQ(rm->FreeMemRes(&onStack), 0u);  // not ours: left alone
  EXPECT_EQ(rm->FreeMemRes(nullptr), 0u);
  EXPECT_EQ(rm->FreeMemRes(b), 30u);
  EXPECT_EQ(rm->FreeMemRes(b), 0u);  // once only
  EXPECT_EQ(rm->FreeMemRes(a), 10u);
  EXPECT_EQ(rm->GetMemResTotal(), 0u);

  std::string longDir(600, 'd');  // longer than a Windows path buffer of 260 bytes
  rm->SetBaseDirectory((longDir + "\\").c_str());
  // 600 letters and the closing backslash, kept uncut.
  EXPECT_EQ(rm->GetBaseDirectory().size(), 601u);
  rm->SetBaseDirectory(GetExeDir().c_str());
}

using EngineParts = enginetest::WorldTest;

TEST_F(EngineParts, EngineObjectsReachTheTrackerAndPostSlots) {
  platform::clock::SetManual(100000);
  std::vector<std::string> log;
  {
    EngineSystem engine;
    engine.Init();
    World& w = engine.GetSceneWorld();
    EXPECT_EQ(w.GetObjectCount(), 2u);  // tracker and interpreter
    engine.SetCursor(32649);
    engine.SetCursorByName("hand");
    // The cast is unchecked: it relies on the engine having been given a RecordingInputTracker.
    auto* tracker = static_cast<RecordingInputTracker*>(engine.GetInputTracker());
    EXPECT_EQ(tracker->calls, (std::vector<std::string>{"SystemCursor 32649", "CursorResource hand"}));

    Control* target = w.NewControl();
    auto* owner = new enginetest::Owner();
    owner->log = &log;
    w.RegisterObject(owner);
    target->owner = owner;
    ControlSlot slot{300, 4, target->id};
    EXPECT_TRUE(engine.PostSlotMessage(&slot, 0));
    EXPECT_FALSE(engine.PostSlotMessage(nullptr, 0));
    EXPECT_TRUE(engine.PostMessage(301, 5, target->id, 0));
    EXPECT_EQ(log, (std::vector<std::string>{"300:4", "301:5"}));

    // Queued removals go in queue order on the flush.
    Entity* a = w.CreateEntity(BIT_NONE, 0, 0, 0, 1, 1, 0, 1, TRUE, 1.0);
    Entity* b = w.CreateEntity(BIT_NONE, 0, 0, 0, 1, 1, 0, 1, TRUE, 1.0);
    UINT ida = a->GetId(), idb = b->GetId();
    engine.QueueEntityRemoval(ida);
    // Queueing alone removes nothing; the entity can be found until the flush.
    EXPECT_NE(w.GetEntity(ida), nullptr);
    engine.QueueEntityRemoval(idb);
    engine.FlushEntityRemovals();
    EXPECT_EQ(w.GetEntity(ida), nullptr);
    EXPECT_EQ(w.GetEntity(idb), nullptr);

    w.RegisterObject(new enginetest::Owner());  // owns no control
    engine.Shutdown();  // without a host: no timers to stop
    EXPECT_EQ(w.GetObjectCount(), 1u);  // the controls' owners went, this one stays listed
    engine.Teardown();  // the program's end takes it and closes the sound player
    EXPECT_EQ(w.GetObjectCount(), 0u);
  }
  // The clock goes back to real time only after the block above has destroyed the engine.
  platform::clock::SetReal();
}

}  // namespace
