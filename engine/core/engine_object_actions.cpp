// EngineObject's entity creators and timed-action operations.
#include "engine/core/actions.h"
#include "engine/core/engine_object.h"
#include "engine/core/kinds.h"
#include "engine/core/seams.h"
#include "engine/core/world.h"
#include "engine/render/image_info.h"
#include "engine/script/resource_manager.h"

namespace {

// Start passes this level with each action it makes, so code that needs another level has to call
// Apply or ApplyChained itself.
constexpr UINT kEngineLevel = 2;

// The kind's entity, hidden at z 1; `build` gives it its kind data before it
// goes onto the layer (a layer refuses a kind without data).
template <class Build>
Entity* MakeEntity(World* world, UINT kind, INT layer, INT x, INT y, INT width, INT height, Build build) {
  // Without a world or a new entity the result is null and `build` never runs, so the lambdas
  // below may assume a live entity.
  if (!world) return nullptr;
  Entity* e = world->CreateEntity(kind, 0, x, y, width, height, 0.0, 1, FALSE, 1.0);
  if (!e) return nullptr;
  build(*e);
  e->AddToLayer(world->GetRenderer(), layer);
  return e;
}

// Picks the action's tick interval, in milliseconds. With `zeroOnly` just 0 means the world's
// frame interval, and a negative value goes through the cast, so -1 becomes 4294967295. Without it
// 0 and negatives both mean the frame interval. `world` is read unchecked: callers test it first.
DWORD IntervalOr(INT interval, const World* world, bool zeroOnly) {
  const bool useFrame = zeroOnly ? interval == 0 : interval <= 0;
  return useFrame ? world->GetFrameInterval() : static_cast<DWORD>(interval);
}

}  // namespace

// The plain form of CreatePictureEntityEx with frame 0. `ignored` lands in that method's unnamed
// parameter and has no effect.
Entity* EngineObject::CreatePictureEntity(INT layer, INT x, INT y, UINT pictureId, INT sourceX, INT sourceY,
                                          INT width, INT height, INT ignored, UINT tint) {
  return CreatePictureEntityEx(layer, x, y, pictureId, sourceX, sourceY, width, height, 0, ignored, tint);
}

Entity* EngineObject::CreatePictureEntityEx(INT layer, INT x, INT y, UINT pictureId, INT sourceX, INT sourceY,
                                            INT width, INT height, INT frame, INT, UINT tint) {
  const ImageInfo* image = engine::FindPicture(pictureId);
  if (image) {
    // Each axis falls back to the image's full size on its own: for a 64x48 image, width 0 and
    // height 20 give 64x20. An unknown picture leaves the sizes as passed.
    if (width < 1) width = image->width;
    if (height < 1) height = image->height;
  }
  // Taken as PictureEntity::SetFrame takes it.
  const INT shown = image && image->frameCount ? (frame & 0xFFFF) % image->frameCount : 0;
  return MakeEntity(GetWorld(), BIT_SINGLE, layer, x, y, width, height, [&](Entity& e) {
    PictureEntity picture(e);
    picture.SetPicture(pictureId, sourceX, sourceY, width, height, tint);
    // Written straight into the data once the picture is set. With five frames a requested 7 is
    // stored as 2, and -1 is masked to 65535 and stored as 0.
    if (PictureData* pd = picture.Data()) pd->frame = shown;
  });
}

// The canvas gets the entity's own size, and text goes through the resource manager's shared
// renderer. Despite its name, `ignored` is handed on to Create.
Entity* EngineObject::CreatePlane(INT layer, INT x, INT y, INT width, INT height, COLORREF fill, INT ignored) {
  return MakeEntity(GetWorld(), BIT_CANVAS, layer, x, y, width, height, [&](Entity& e) {
    CanvasEntity canvas(e);
    canvas.Create(width, height, ignored, fill);
    canvas.SetTextRenderer(ResourceManager::GetInstance()->GetTextRenderer(), FALSE);
  });
}

// The entity takes its size from the sequence's frame. A null sequence still makes an entity, 0 by
// 0, and Create then receives the null.
Entity* EngineObject::CreateSequenceEntity(INT layer, INT x, INT y, FrameSequence* sequence, INT) {
  const INT w = sequence ? sequence->frameWidth : 0, h = sequence ? sequence->frameHeight : 0;
  return MakeEntity(GetWorld(), BIT_SEQUENCE, layer, x, y, w, h, [&](Entity& e) {
    SequenceEntity(e).Create(sequence, 1.0, SEQ_OWNED | 4);
  });
}

Entity* EngineObject::CreateParticleEntity(INT layer, INT x, INT y, UINT pictureId, INT sourceX, INT sourceY,
                                           INT width, INT height, INT, void (*spawn)(Particle*, void*),
                                           INT (*update)(Particle*, void*), INT) {
  return MakeEntity(GetWorld(), BIT_PARTICLE, layer, x, y, width, height, [&](Entity& e) {
    ParticleEntity particles(e);
    particles.Create(pictureId, sourceX, sourceY, width, height);
    // One callback without the other is dropped silently. Setting the emitter running is left to
    // StartParticles.
    if (spawn && update) particles.SetEmitter(spawn, update);
  });
}

// The result 0 stands for no action made, and a missing world gives it too. FlushEntityRemovals
// relies on this to notice that its final action was refused.
UINT EngineObject::Apply(UINT targetId, const ActionHeader& header, ActionCallback callback, UINT sequence,
                         UINT flags, UINT startPaused, UINT level) {
  World* w = GetWorld();
  return w ? w->Apply(targetId, header, callback, sequence, flags, startPaused, level) : 0;
}

UINT EngineObject::ApplyChained(UINT targetId, const ActionHeader& header, ActionCallback callback, UINT sequence,
                                UINT flags, UINT startPaused, UINT level) {
  World* w = GetWorld();
  return w ? w->ApplyChained(targetId, header, callback, sequence, flags, startPaused, level) : 0;
}

namespace {
// The common last step of the operations below: a nonzero `sequence` goes to ApplyChained, 0 goes
// to Apply. A null entity is sent as target id 0, which is how Delay and MessageAction run without
// one. No action starts paused.
UINT Start(EngineObject& o, Entity* entity, const ActionHeader& h, ActionCallback callback, UINT sequence,
           UINT flags) {
  const UINT id = entity ? entity->GetId() : 0;
  return sequence ? o.ApplyChained(id, h, callback, sequence, flags, 0, kEngineLevel)
                  : o.Apply(id, h, callback, 0, flags, 0, kEngineLevel);
}
}  // namespace

UINT EngineObject::MoveTo(Entity* entity, UINT sequence, INT x, INT y, INT speed, INT maxSpeed, INT speedIncrement,
                          double speedFactor, INT interval, UINT message, UINT_PTR parameter, UINT target,
                          BOOL destroyWhenDone) {
  World* w = GetWorld();
  if (!w || !entity) return 0;
  // A move of its own replaces the entity's running one, message and all.
  if (!sequence) CancelActions(entity->GetId(), 3, 1);
  ActionHeader h = MakeActionHeader(IntervalOr(interval, w, false), message, parameter, target);
  h.Set(AW_TARGET_X, x);
  h.Set(AW_TARGET_Y, y);
  // Speed is held in hundredths and the factor below in thousandths, so speed 5 is stored as 500
  // and factor 1.5 as 1500. The cast comes before the multiplication so that a 64-bit build has
  // the wider range. Maximum and increment go in unscaled.
  h.Set(7, static_cast<INT_PTR>(speed) * 100);
  h.Set(8, maxSpeed);
  h.Set(9, speedIncrement);
  h.Set(10, static_cast<INT>(speedFactor * 1000));
  return Start(*this, entity, h, ActMove, sequence, destroyWhenDone ? AF_DESTROY_TARGET : 0);
}

// Uses the same ActMove callback as MoveTo but leaves words 8 to 10 unset, and it does not cancel
// the entity's running actions even when `sequence` is 0.
UINT EngineObject::MoveToSpeed(Entity* entity, UINT sequence, INT x, INT y, INT speed, INT interval, UINT message,
                               UINT_PTR parameter, UINT target) {
  World* w = GetWorld();
  if (!w || !entity) return 0;
  ActionHeader h = MakeActionHeader(IntervalOr(interval, w, false), message, parameter, target);
  h.Set(AW_TARGET_X, x);
  h.Set(AW_TARGET_Y, y);
  h.Set(7, static_cast<INT_PTR>(speed) * 100);
  return Start(*this, entity, h, ActMove, sequence, 0);
}

UINT EngineObject::FadeTo(Entity* entity, double step, double targetAlpha, UINT sequence, INT interval,
                          UINT message, UINT_PTR parameter, BOOL destroyWhenDone, UINT target) {
  World* w = GetWorld();
  if (!w || !entity) return 0;
  ActionHeader h = MakeActionHeader(IntervalOr(interval, w, true), message, parameter, target);
  // Both values become whole hundredths, cut towards zero: a step of 0.5 is stored as 50, 0.29 as
  // 28 because the product falls just short of 29, and anything below 0.01 as 0.
  h.Set(7, static_cast<INT>(step * 100));
  h.Set(8, static_cast<INT>(targetAlpha * 100));
  return Start(*this, entity, h, ActFade, sequence, destroyWhenDone ? AF_DESTROY_TARGET : 0);
}

UINT EngineObject::ResizeTo(Entity* entity, INT width, INT height, INT targetWidth, INT targetHeight, INT widthStep,
                            INT heightStep, UINT sequence, INT interval, UINT message, UINT_PTR parameter,
                            UINT target) {
  World* w = GetWorld();
  if (!w || !entity) return 0;
  // The starting size is applied during this call, not when the action first runs, so a resize
  // chained behind other actions changes the entity at once.
  entity->SetSize(width, height);
  entity->Commit();
  ActionHeader h = MakeActionHeader(IntervalOr(interval, w, true), message, parameter, target);
  h.Set(7, targetWidth);
  h.Set(8, targetHeight);
  h.Set(9, widthStep);
  h.Set(10, heightStep);
  return Start(*this, entity, h, ActResize, sequence, 0);
}

UINT EngineObject::PlayFrames(Entity* entity, INT mode, INT count, INT frame, UINT sequence, UINT message,
                              UINT_PTR parameter, UINT target) {
  if (!GetWorld() || !entity || mode < 0 || mode > 3) return 0;
  PictureEntity picture(*entity);
  // SetFrame shows the starting frame immediately, chained or not, and the delay it returns
  // becomes the action's interval.
  const UINT delay = picture.SetFrame(frame);
  ActionHeader h = MakeActionHeader(delay, message, parameter, target);
  h.Set(7, mode);
  h.Set(8, count);
  if (mode == 0 && count != -1) {
    // The time limit is the loop time times the count squared.
    const int64_t limit = static_cast<int64_t>(picture.GetTotalTime()) * count * count -
                          picture.GetTimeBetween(0, picture.GetFrame());
    // The time before the starting frame is taken off: a 400 ms loop, count 2 and a start 100 ms
    // in give 400 * 2 * 2 - 100 = 1500. Count -1 and the other modes leave this word unset.
    h.Set(AW_VALUE, static_cast<INT>(limit));
  }
  return Start(*this, entity, h, ActFrames, sequence, 0);
}

// The action ticks at the frame interval while the wait itself travels in AW_VALUE. It has no
// entity, so only the world is required.
UINT EngineObject::Delay(DWORD ms, UINT message, UINT_PTR parameter, UINT target, UINT sequence) {
  World* w = GetWorld();
  if (!w) return 0;
  ActionHeader h = MakeActionHeader(w->GetFrameInterval(), message, parameter, target);
  h.Set(AW_VALUE, static_cast<INT_PTR>(ms));
  return Start(*this, nullptr, h, ActWait, sequence, 0);
}

// The interval is used as given: 0 is not replaced by the frame interval here.
UINT EngineObject::MessageAction(DWORD interval, UINT message, UINT_PTR parameter, UINT target, UINT sequence) {
  if (!GetWorld()) return 0;
  return Start(*this, nullptr, MakeActionHeader(interval, message, parameter, target), ActNone, sequence, 0);
}

// The action does no work of its own: AF_DESTROY_TARGET is its point. Note that `target` comes
// before `message` here, unlike in the other operations.
UINT EngineObject::FinalAction(Entity* entity, UINT sequence, UINT target, UINT message, UINT_PTR parameter) {
  World* w = GetWorld();
  if (!w || !entity) return 0;
  ActionHeader h = MakeActionHeader(w->GetFrameInterval(), message, parameter, target);
  return Start(*this, entity, h, ActNone, sequence, AF_DESTROY_TARGET);
}

UINT EngineObject::StartParticles(Entity* entity, UINT sequence, UINT message, UINT_PTR parameter,
                                  BOOL destroyWhenDone) {
  World* w = GetWorld();
  if (!w || !entity) return 0;
  // The emitter runs from this call on, even if the action waits in a chain.
  ParticleEntity(*entity).SetRunning(TRUE);
  ActionHeader h = MakeActionHeader(w->GetFrameInterval(), message, parameter, 0);
  return Start(*this, entity, h, ActParticles, sequence, destroyWhenDone ? AF_DESTROY_TARGET : 0);
}

// The cancel is queued as a command rather than carried out here, so running actions may still
// exist when this returns.
void EngineObject::CancelActions(UINT entityId, UINT level, INT mode) {
  if (World* w = GetWorld()) w->QueueCommand(MakeCancelCommand(entityId, level, mode));
}

INT EngineObject::PauseActions(UINT actionId, UINT key) {
  if (World* w = GetWorld()) w->QueueCommand(MakePauseCommand(actionId, key));
  // Returned with or without a world, so it says nothing about whether the action was found or
  // paused.
  return 999999;
}

UINT EngineObject::NewEvent() {
  World* w = GetWorld();
  return w ? w->NewEvent() : 0;
}

// Without a world a chain counts as not busy, so code waiting for it goes on.
BOOL EngineObject::IsChainBusy(UINT sequence) const {
  World* w = GetWorld();
  return w ? w->IsChainBusy(sequence) : FALSE;
}
