// Timed actions on the manual clock: sequences, the callbacks, cancels and
// pauses, completion, teardown, and the entity removals that use them.
#include "engine/core/engine_memory.h"
#include "engine/core/engine_system.h"
#include "tests/engine/fixtures.h"
#include "tests/engine/scene_fixture.h"

namespace {

using enginetest::SceneTest;

struct Actions : SceneTest {
  // Formats a parameter as it stands after the colon in the strings of Drain(), which read
  // "message:parameter".
  std::string P(UINT_PTR p) { return std::to_string(p); }
  POINT Pos(const Entity* e) { return POINT{e->GetX(), e->GetY()}; }
};

TEST_F(Actions, ChainedMovesRunOneAfterAnother) {
  Entity* e = Box(10, 30);
  const UINT s = game->NewEvent();
  ASSERT_NE(game->MoveToSpeed(e, s, 40, 30, 10, 0, 701, 0, 0), 0u);
  ASSERT_NE(game->MoveToSpeed(e, s, 40, 50, 10, 0, 702, 0, 0), 0u);
  ASSERT_NE(game->MoveToSpeed(e, s, 10, 50, 10, 0, 703, 0, 0), 0u);
  EXPECT_TRUE(game->IsChainBusy(s));
  // Arriving and finishing are separate ticks. The first move needs three ticks of 10 px and a
  // fourth at (40, 30) to finish, the second 2 + 1 and the third 3 + 1: eleven in all, with
  // messages on ticks 4, 7 and 11.
  const POINT expected[] = {{20, 30}, {30, 30}, {40, 30}, {40, 30}, {40, 40}, {40, 50},
                            {40, 50}, {30, 50}, {20, 50}, {10, 50}, {10, 50}};
  std::vector<std::string> messages;
  for (size_t i = 0; i < std::size(expected); ++i) {
    // The chain must count as busy before every step, also between two moves, when one has
    // finished and the next has not yet moved.
    EXPECT_TRUE(game->IsChainBusy(s)) << i;
    Step(40);
    EXPECT_EQ(Pos(e).x, expected[i].x) << "step " << i + 1;
    EXPECT_EQ(Pos(e).y, expected[i].y) << "step " << i + 1;
    for (auto& m : Drain()) messages.push_back(std::to_string(i + 1) + ">" + m);
  }
  EXPECT_EQ(messages, (std::vector<std::string>{"4>701:0", "7>702:0", "11>703:0"}));
  EXPECT_FALSE(game->IsChainBusy(s));
  EXPECT_FALSE(world->HasPendingActions());
}

// An id of 0 means refused. Reasons here are an entity on no layer, an unknown entity, an unknown
// event, frames on an entity without a picture, and a null entity. Entity id 0 alone is no reason:
// the same chained call goes through with an event from NewEvent.
TEST_F(Actions, RefusedApplications) {
  Entity* off = world->CreateEntity(BIT_NONE, 0, 0, 0, 4, 4, 0, 1, TRUE, 1.0);  // on no layer
  const ActionHeader h = MakeActionHeader(10, 0, 0, 0);
  EXPECT_EQ(game->Apply(off->GetId(), h, ActNone, 0, 0, 0, 2), 0u);
  EXPECT_EQ(game->Apply(4242, h, ActNone, 0, 0, 0, 2), 0u);
  EXPECT_EQ(game->ApplyChained(0, h, ActNone, 7, 0, 0, 2), 0u);  // an Event id never handed out
  EXPECT_NE(game->ApplyChained(0, h, ActNone, game->NewEvent(), 0, 0, 2), 0u);
  EXPECT_EQ(game->PlayFrames(Box(5, 5), 4, 1, 0, 0, 0, 0, 0), 0u);
  EXPECT_EQ(game->MoveToSpeed(nullptr, 0, 1, 1, 1, 0, 0, 0, 0), 0u);
}

TEST_F(Actions, MoveWithoutSequenceReplacesTheRunningMoveAndDropsItsMessage) {
  enginetest::BlockCounter blocks;
  Entity* e = Box(10, 30);
  const UINT_PTR block = reinterpret_cast<UINT_PTR>(NewMessageBlock(8));
  game->MoveTo(e, 0, 70, 30, 5, 0, 0, 0.0, 0, 801, block, 0, FALSE);
  Step(40);
  EXPECT_EQ(e->GetX(), 15);
  // The new move starts from where the old one left the entity: 15, then 10, 5 and 0, and one more
  // tick to finish.
  game->MoveTo(e, 0, 0, 30, 5, 0, 0, 0.0, 0, 802, 0, 0, FALSE);
  Step(40);
  EXPECT_EQ(e->GetX(), 10);
  // The dropped message 801 can no longer hand its block to a receiver, so the replaced move has
  // to release it, exactly once.
  EXPECT_EQ(blocks.Count(block), 1);
  for (int i = 0; i < 4; ++i) Step(40);
  EXPECT_EQ(Drain(), (std::vector<std::string>{"802:0"}));
  EXPECT_EQ(e->GetX(), 0);
}

TEST_F(Actions, MoveArithmetic) {
  Entity* e = Box(0, 0);
  ActionHeader h = MakeActionHeader(10, 0, 0, 0);
  // Word 7 is the speed in hundredths of a pixel per tick, so 1000 stands for 10 px.
  h.Set(AW_TARGET_X, 30), h.Set(AW_TARGET_Y, 40), h.Set(7, 1000);
  // The action returns 0 while it has more to do and 1 once it is finished.
  EXPECT_EQ(ActMove(e, &h, world.get(), 0), 0);
  EXPECT_EQ(Pos(e).x, 6);  // 10 px along the 50 px diagonal
  EXPECT_EQ(Pos(e).y, 8);
  // After a tick the increment is added first, then the factor applied in thousandths, then the
  // size capped: (1000 + 100) * 1.5 = 1650, or 1200 with that maximum. A maximum of 0 means no
  // cap, and the cap keeps the sign, so -1000 becomes -300.
  struct Case {
    INT speed, max, increment, factor, after;
  } cases[] = {{1000, 0, 100, 0, 1100}, {1000, 0, 100, 500, 1650}, {1000, 1200, 100, 500, 1200},
               {-1000, 300, 0, 0, -300}, {1000, 0, 0, -500, 500}};
  for (const Case& c : cases) {
    Entity* m = Box(0, 0);
    ActionHeader k = MakeActionHeader(10, 0, 0, 0);
    // The target is far enough away that no case reaches it in its single tick.
    k.Set(AW_TARGET_X, 500), k.Set(AW_TARGET_Y, 0);
    k.Set(7, c.speed), k.Set(8, c.max), k.Set(9, c.increment), k.Set(10, c.factor);
    ActMove(m, &k, world.get(), 0);
    EXPECT_EQ(k.Int(7), c.after) << c.speed << " " << c.max << " " << c.increment << " " << c.factor;
  }
  // Within one step of the target: it lands there, and the next tick finishes.
  Entity* near = Box(0, 0);
  ActionHeader n = MakeActionHeader(10, 0, 0, 0);
  // The target is 5 px away and the step 10 px, so an unclamped move would overshoot.
  n.Set(AW_TARGET_X, 3), n.Set(AW_TARGET_Y, 4), n.Set(7, 1000);
  EXPECT_EQ(ActMove(near, &n, world.get(), 0), 0);
  EXPECT_EQ(Pos(near).x, 3);
  EXPECT_EQ(ActMove(near, &n, world.get(), 0), 1);
  EXPECT_EQ(ActMove(nullptr, &n, world.get(), 0), 1);
}

TEST_F(Actions, FadeAndResizeStepToTheirTargets) {
  Entity* e = Box(10, 10);
  e->SetAlpha(0.8);
  game->FadeTo(e, -0.3, 0.3, 0, 0, 970, 0, FALSE, 0);
  // The second step would give 0.2, past the target, and is held at 0.3. The third tick changes
  // nothing and posts the message.
  const double alphas[] = {0.5, 0.3, 0.3};
  for (double a : alphas) {
    Step(40);
    EXPECT_NEAR(e->GetAlpha(), a, 1e-9);
  }
  EXPECT_EQ(Drain(), (std::vector<std::string>{"970:0"}));

  Entity* r = Box(20, 20);
  game->ResizeTo(r, 10, 10, 25, 4, 10, -3, 0, 0, 971, 0, 0);
  EXPECT_EQ(r->GetWidth(), 10);  // set at once
  // Width and height stop independently: 10 + 10 = 20, then 30 is held at 25, while the height
  // goes 10, 7, 4.
  const SIZE sizes[] = {{20, 7}, {25, 4}, {25, 4}};
  for (SIZE s : sizes) {
    Step(40);
    EXPECT_EQ(r->GetWidth(), s.cx);
    EXPECT_EQ(r->GetHeight(), s.cy);
  }
  EXPECT_EQ(Drain(), (std::vector<std::string>{"971:0"}));
  // A step of 0 leaves nothing to do.
  ActionHeader z = MakeActionHeader(10, 0, 0, 0);
  z.Set(7, 0), z.Set(8, 10);
  EXPECT_EQ(ActFade(e, &z, world.get(), 0), 1);
}

TEST_F(Actions, DelaysMessagesAndCountdowns) {
  // The value needs more than 32 bits, so a parameter cut to 32 bits on its way through the queue
  // would show.
  const UINT_PTR wide = static_cast<UINT_PTR>(0x123456789ABull);  // a pointer's worth
  game->Delay(0, 901, wide, 0, 0);
  // This wait runs from the call: ticks at 40 and 80 ms are too early, the one at 120 ms posts.
  game->MessageAction(100, 902, 0, 0, 0);
  Step(40);
  EXPECT_EQ(Drain(), (std::vector<std::string>{"901:" + P(wide)}));
  Step(40);
  Step(40);
  EXPECT_EQ(Drain(), (std::vector<std::string>{"902:0"}));

  ActionHeader h = MakeActionHeader(10, 903, 7, 0);
  h.Set(AW_VALUE, 3);
  // Three messages are due from a value of 3. The loop runs six ticks to show that no fourth
  // follows and that the record is gone.
  const UINT id = game->Apply(0, h, ActCountdown, 0, 0, 0, 2);
  std::vector<std::string> got;
  for (int i = 0; i < 6; ++i) {
    Step(10);
    for (auto& m : Drain()) got.push_back(m);
  }
  EXPECT_EQ(got, (std::vector<std::string>(3, "903:7")));
  EXPECT_EQ(world->FindAction(id), nullptr);

  // The wait counts from its first tick.
  game->Delay(100, 904, 0, 0, 0);
  // The first tick, at 40 ms, starts the wait; the third has 80 ms of it behind it, and the
  // fourth, with 120 ms, passes the 100.
  for (int i = 0; i < 3; ++i) Step(40);
  EXPECT_TRUE(Drain().empty());
  Step(40);
  EXPECT_EQ(Drain(), (std::vector<std::string>{"904:0"}));
}

// Mode 0 posts the message and its block goes to the receiver, mode 1 drops the message and
// releases the block, mode 2 drops the message and leaves the block alone. In all three the next
// action of the chain must still start.
TEST_F(Actions, CancelModes) {
  struct Case {
    INT mode;
    bool posted;
    int released;
  } cases[] = {{0, true, 0}, {1, false, 1}, {2, false, 0}};
  for (const Case& c : cases) {
    enginetest::BlockCounter blocks;
    Entity* a = Box(10, 10);
    Entity* b = Box(10, 40);
    const UINT_PTR block = reinterpret_cast<UINT_PTR>(NewMessageBlock(8));
    const UINT s = game->NewEvent();
    game->MoveToSpeed(a, s, 70, 10, 1, 40, 601, block, 0);
    game->MoveToSpeed(b, s, 70, 40, 1, 40, 602, 0, 0);
    Step(40);
    // The second move shares the event with the first and has to wait for it.
    EXPECT_EQ(b->GetX(), 10);
    game->CancelActions(a->GetId(), 7, c.mode);
    Step(40);
    // The cancelled move makes no further step after its first pixel.
    EXPECT_EQ(a->GetX(), 11) << c.mode;
    const auto got = Drain();
    EXPECT_EQ(got.size() == 1 && got[0] == "601:" + P(block), c.posted) << c.mode;
    EXPECT_EQ(blocks.Count(block), c.released) << c.mode;
    Step(40);
    EXPECT_EQ(b->GetX(), 11) << "the successor starts, mode " << c.mode;
    // In modes 0 and 2 the engine has not released the block, so the test owns it here.
    if (!c.released) ReleaseMessageBlock(reinterpret_cast<void*>(block));
    world->DestroyEntity(a->GetId());
    world->DestroyEntity(b->GetId());
    // Runs off what the destroyed entities leave behind, and the Drain after it empties the queue,
    // so the next mode starts without old messages.
    Step(40);
    Drain();
  }
}

// The same pointer is both the message parameter and the owned block. A mode 1 cancel releases the
// parameter and the record releases what it owns, so without a check for equality the block would
// be freed twice.
TEST_F(Actions, CountdownWhoseBlockIsItsParameterIsFreedOnce) {
  enginetest::BlockCounter blocks;
  Entity* hand = Box(30, 30);
  void* path = NewMessageBlock(64);
  ActionHeader h = MakeActionHeader(100, 210038, reinterpret_cast<UINT_PTR>(path), 0);
  // Five counts leave the countdown running after the one tick before the cancel.
  h.Set(AW_VALUE, 5);
  h.Set(AW_BLOCK, reinterpret_cast<INT_PTR>(path));
  h.Set(AW_BLOCK_OWNED, 1);
  ASSERT_NE(game->Apply(hand->GetId(), h, ActCountdown, 0, 0, 0, 2), 0u);
  Step(100);
  EXPECT_EQ(Drain().size(), 1u);
  // The record was applied at level 2, which is within the cancel's level 3.
  game->CancelActions(hand->GetId(), 3, 1);
  Step(100);
  EXPECT_TRUE(Drain().empty());
  EXPECT_EQ(blocks.Count(reinterpret_cast<UINT_PTR>(path)), 1);
}

TEST_F(Actions, DueAcrossTheTickCountWrap) {
  platform::clock::SetNow(0xFFFFFFFFull - 10);
  GetEngineTime();
  world->RunActions();
  // Applied at 0xFFFFFFF5 and due 30 ms later, which wraps to 19. At tick count 9 it is ten short,
  // and the next step reaches 19 exactly.
  game->MessageAction(30, 950, 0, 0, 0);
  Step(20);  // the tick count wrapped to 9
  EXPECT_TRUE(Drain().empty());
  Step(10);
  EXPECT_EQ(Drain(), (std::vector<std::string>{"950:0"}));
}

TEST_F(Actions, DestroyingAnEntityCancelsItsPendingAndRunningActions) {
  Entity* e = Box(10, 10);
  const UINT id = e->GetId();
  game->MoveToSpeed(e, 0, 70, 10, 1, 0, 960, 0, 0);  // still pending
  EXPECT_TRUE(world->HasActionOnEntity(id));
  world->DestroyEntity(id);
  EXPECT_FALSE(world->HasActionOnEntity(id));
  Step(40);  // must not touch the freed entity
  // A move cancelled this way still posts its message, although it never made a step.
  EXPECT_EQ(Drain(), (std::vector<std::string>{"960:0"}));

  // A record above the cancel's level loses its entity instead of keeping a
  // dangling one, and finishes.
  Entity* f = Box(10, 10);
  ActionHeader h = MakeActionHeader(10, 961, 0, 0);
  h.Set(AW_TARGET_X, 70), h.Set(AW_TARGET_Y, 10), h.Set(7, 100);
  // Level 9 lies above what destroying an entity cancels, so this record survives the entity.
  game->Apply(f->GetId(), h, ActMove, 0, 0, 0, 9);
  Step(40);
  EXPECT_EQ(f->GetX(), 11);
  world->DestroyEntity(f->GetId());
  // The move now runs without an entity, and ActMove reports a null entity as finished, so the
  // message still comes.
  Step(40);
  EXPECT_EQ(Drain(), (std::vector<std::string>{"961:0"}));
  EXPECT_FALSE(world->HasPendingActions());
}

TEST_F(Actions, DestroyWhenDoneTakesOwnedChildrenAlong) {
  Entity* e = Box(10, 10);
  Entity* child = Box(10, 10);
  // The ids are read beforehand because both pointers dangle after the step; the lookups below
  // must go by id.
  const UINT id = e->GetId(), childId = child->GetId();
  // The child has no action of its own: it goes because it is linked as owned.
  e->AddChild(child, LINK_OWNED);
  game->FinalAction(e, 0, 0, 990, 0);
  Step(40);
  EXPECT_EQ(world->GetEntity(id), nullptr);
  EXPECT_EQ(world->GetEntity(childId), nullptr);
  EXPECT_EQ(Drain(), (std::vector<std::string>{"990:0"}));
}

TEST_F(Actions, PauseAndResume) {
  Entity* e = Box(10, 10);
  const UINT id = game->MoveToSpeed(e, 0, 70, 10, 1, 0, 0, 0, 0);
  Step(40);
  // Pausing is itself an action that takes effect on the next tick, ahead of the move, so the
  // entity stays at 11 from here on.
  EXPECT_EQ(game->PauseActions(id, 0), 999999);
  Step(40);  // the command runs first: no tick
  Step(40);
  EXPECT_EQ(e->GetX(), 11);
  ASSERT_NE(world->FindAction(id), nullptr);
  // With a key of 0 the paused record takes its own id as the key, and that is what resumes it
  // below.
  EXPECT_EQ(world->FindAction(id)->resumeKey, id);
  EXPECT_TRUE(world->ResumeAction(id));
  Step(40);
  EXPECT_EQ(e->GetX(), 12);
  EXPECT_FALSE(world->ResumeAction(12345));
  // Applied paused: waits for its resume.
  const UINT paused = game->Apply(e->GetId(), MakeActionHeader(10, 0, 0, 0), ActNone, 0, 0, 77, 2);
  Step(40);
  EXPECT_NE(world->FindAction(paused), nullptr);
}

TEST_F(Actions, PlayFramesModes) {
  // Three frames of 100 ms each; every step below is one frame delay.
  AddPicture(5, 10, 10, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF}, {100, 100, 100});
  Entity* pic = game->CreatePictureEntity(2, 40, 30, 5, 0, 0, 0, 0, 0, 0xFF00FF);
  PictureEntity p(*pic);
  // Mode 1: count steps, one per frame delay.
  game->PlayFrames(pic, 1, 2, 0, 0, 501, 0, 0);
  Step(100);
  EXPECT_EQ(p.GetFrame(), 1);
  Step(100);
  EXPECT_EQ(p.GetFrame(), 2);
  EXPECT_EQ(Drain(), (std::vector<std::string>{"501:0"}));
  // Mode 3: one frame, then done.
  game->PlayFrames(pic, 3, 1, 0, 0, 503, 0, 0);
  EXPECT_EQ(p.GetFrame(), 0);  // shown at once
  Step(100);
  EXPECT_EQ(p.GetFrame(), 1);
  EXPECT_EQ(Drain(), (std::vector<std::string>{"503:0"}));
  // Mode 0, one loop: frames follow the time; the last frame ends it.
  game->PlayFrames(pic, 0, 1, 0, 0, 500, 0, 0);
  // The first tick starts the timing and still shows frame 0. Frame 2 then stays for its own
  // delay, and the fourth tick ends the loop.
  const INT frames[] = {0, 1, 2, 2};
  for (INT f : frames) {
    Step(100);
    EXPECT_EQ(p.GetFrame(), f);
  }
  EXPECT_EQ(Drain(), (std::vector<std::string>{"500:0"}));
  // Mode 2: plays for count ms.
  game->PlayFrames(pic, 2, 250, 0, 0, 502, 0, 0);
  // The time counts from the first tick, so three steps make 200 ms of the 250; the fourth makes
  // 300 and ends it.
  for (int i = 0; i < 3; ++i) Step(100);
  EXPECT_TRUE(Drain().empty());
  Step(100);
  EXPECT_EQ(Drain(), (std::vector<std::string>{"502:0"}));
}

// Particles that live two updates.
void ShortLived(Particle* p, void*) { p->life = 2; }

// With a life of two updates the particles are there after the first tick and gone after the
// second. The run notices that none are left on the third, posts its message and, as the last
// argument of StartParticles asks, destroys the entity.
TEST_F(Actions, ParticleRunEndsAfterTheLastParticleAndDestroysItsEntity) {
  AddPicture(9, 4, 4, {0xFFFF0000});
  Entity* e = game->CreateParticleEntity(2, 40, 30, 9, 0, 0, 4, 4, 0, ShortLived, DefaultParticleUpdate, 0);
  ParticleEntity(*e).SetEmission(2, 10, nullptr);
  // The id outlives the entity, which the last step frees.
  const UINT id = e->GetId();
  ASSERT_NE(game->StartParticles(e, 0, 980, 0, TRUE), 0u);
  EXPECT_TRUE(ParticleEntity(*e).Data()->running);
  Step(40);
  EXPECT_EQ(ParticleEntity(*e).Data()->liveCount, 2);
  Step(40);
  EXPECT_EQ(ParticleEntity(*e).Data()->liveCount, 0);
  EXPECT_TRUE(Drain().empty());
  Step(40);
  EXPECT_EQ(Drain(), (std::vector<std::string>{"980:0"}));
  EXPECT_EQ(world->GetEntity(id), nullptr);
}

// An object whose destructor applies a new move. The world deletes it during Clear, so the move
// arrives while the actions are being torn down.
struct Applier : EngineObject {
  UINT target = 0;
  UINT_PTR block = 0;
  ~Applier() override {
    // The lookup by id skips the move when the entity has already gone.
    if (Entity* e = GetWorld()->GetEntity(target)) MoveToSpeed(e, 0, 70, 30, 1, 0, 603, block, 0);
  }
};

// Clear has to release a block in three places: the parameter of a running move, the owned block
// of a pending wait, and the parameter of a move that starts during Clear itself. None of them may
// post a message.
TEST_F(Actions, ClearEndsEverythingSilently) {
  enginetest::BlockCounter blocks;
  Entity* e = Box(10, 10);
  const UINT_PTR parameter = reinterpret_cast<UINT_PTR>(NewMessageBlock(8));
  void* owned = NewMessageBlock(8);
  game->MoveToSpeed(e, 0, 70, 10, 1, 0, 601, parameter, 0);
  Step(40);
  ActionHeader h = MakeActionHeader(10, 602, 0, 0);
  h.Set(AW_BLOCK, reinterpret_cast<INT_PTR>(owned)), h.Set(AW_BLOCK_OWNED, 1);
  game->Apply(0, h, ActWait, 0, 0, 0, 2);  // still pending
  // An owner that starts a move while it is deleted, on an entity still there.
  auto* late = new Applier;
  late->block = reinterpret_cast<UINT_PTR>(NewMessageBlock(8));
  late->target = Box(30, 30)->GetId();
  RegisterEngineObject(*world, std::unique_ptr<Applier>(late));
  // Copied now because the world owns the object from the registration on and Clear deletes it.
  const UINT_PTR lateBlock = late->block;
  world->Clear();
  EXPECT_FALSE(world->HasPendingActions());
  EXPECT_TRUE(Drain().empty());
  EXPECT_EQ(blocks.Count(parameter), 1);
  EXPECT_EQ(blocks.Count(reinterpret_cast<UINT_PTR>(owned)), 1);
  EXPECT_EQ(blocks.Count(lateBlock), 1);
}

// Queued removals take two ways: an entity on no layer is destroyed by the flush itself, while one
// on a layer first has its actions cancelled and goes on the next run of the actions.
TEST(EngineRemovals, QueuedRemovalsCancelAndThenDestroy) {
  enginetest::SeamCapture seams;
  enginetest::BlockCounter blocks;
  platform::clock::SetManual(5000);
  {
    EngineSystem engine;
    World& w = engine.GetSceneWorld();
    engine.SetWorld(&w);
    Entity* e = w.CreateEntity(BIT_NONE, 0, 10, 10, 4, 4, 0, 1, TRUE, 1.0);
    e->AddToLayer(w.GetRenderer(), 2);
    Entity* off = w.CreateEntity(BIT_NONE, 0, 10, 10, 4, 4, 0, 1, TRUE, 1.0);
    const UINT id = e->GetId(), offId = off->GetId();
    const UINT_PTR block = reinterpret_cast<UINT_PTR>(NewMessageBlock(8));
    engine.MoveToSpeed(e, 0, 90, 10, 1, 0, 990, block, 0);
    platform::clock::Advance(40);
    w.RunActions();
    engine.QueueEntityRemoval(id);
    engine.QueueEntityRemoval(offId);
    // An id that names no entity is passed over without disturbing the others.
    engine.QueueEntityRemoval(777);
    engine.FlushEntityRemovals();
    EXPECT_EQ(w.GetEntity(offId), nullptr);  // on no layer: at once
    EXPECT_NE(w.GetEntity(id), nullptr);
    platform::clock::Advance(40);
    w.RunActions();
    EXPECT_EQ(w.GetEntity(id), nullptr);
    EXPECT_EQ(blocks.Count(block), 1);
    // Message id 0 means the queue is empty. Unlike a direct DestroyEntity, a queued removal drops
    // the move's message, so the block had to be released instead.
    EXPECT_EQ(w.PopMessage().id, 0u);
    w.Clear();
  }
  // The real clock comes back only after the engine's scope has closed, so its teardown still runs
  // on manual time.
  platform::clock::SetReal();
}

}  // namespace
