// The base of every polymorphic engine object: it knows its World and its
// Control and receives the messages delivered to that control.
#pragma once

#include <memory>

#include "engine/core/engine_types.h"
#include "engine/core/picture_ops.h"

class Renderer;
class ResourceManager;
class ScriptInterpreter;
class TextRenderer;
struct TextStyle;

class World;
class Control;
class InputTracker;
class Entity;
struct ActionHeader;
struct FrameSequence;
struct Particle;
using ActionCallback = INT (*)(Entity*, ActionHeader*, World*, DWORD);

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

  // ---- pictures, resources, view, input and text ----
  // Registers the file as a picture; a key other than 0xFF00FF is applied to
  // its pixels at once (ApplyColorKey).
  UINT LoadPicture(const char* path, BOOL preload, const char* name, UINT colorKey, BOOL useBaseDirectory);
  // The picture registered under the name (or the path's file name), else
  // the path registered and loaded now.
  UINT FindOrLoadPicture(const char* path, const char* name, INT ignored, BOOL useBaseDirectory);
  PictureRef GetPictureFrameRect(UINT pictureId, INT frame);
  PictureRef GetPictureFrameRectByName(const char* name, INT frame);
  // FALSE, and `out` zeroed, when the id names no picture.
  BOOL GetPictureInfo(UINT pictureId, PictureInfo* out);
  // Removes the resources of the nonzero ids in [from, to).
  void ReleasePictures(const UINT* ids, INT from, INT to);
  // The executable's folder + subfolder + "\\"; FALSE when refused.
  BOOL SetResourceDirectory(const char* subfolder);
  void* NewMemBlock(size_t size, void (*release)(void*));
  // A tracked block of four pointer-sized words {0, 0, 0, tag}.
  UINT_PTR* NewTaggedBlock(UINT_PTR tag);
  ResourceManager* GetResourceManager() const;
  ScriptInterpreter* GetInterpreter() const;

  // Moves the camera there and redraws the cached background.
  void SetCamera(INT x, INT y);
  ViewInfo GetView() const;
  INT GetScreenWidth() const { return GetView().screenWidth; }
  INT GetScreenHeight() const { return GetView().screenHeight; }
  INT GetWorldWidth() const { return GetView().worldWidth; }
  INT GetWorldHeight() const { return GetView().worldHeight; }
  Renderer* GetRenderer() const;
  // The tracker's input state; all zeros without a tracker.
  InputState GetMouseState() const;

  TextRenderer* GetTextRenderer() const;
  void SetTextFont(INT height, INT weight, const char* face);
  void SetTextColor(COLORREF color);
  TextStyle GetTextStyle() const;

  // World::PostMessageTo (target, id, parameter, mode).
  BOOL PostMessage(UINT id, UINT_PTR parameter, UINT target, INT mode);
  // A slot's message as it stands; null does nothing.
  BOOL PostSlotMessage(const ControlSlot* slot, INT mode);

  // ---- entity creators and actions ----
  // Each entity is made hidden at z 1, angle 0, alpha 1.0, given its kind
  // data and added to the layer; null when the World cannot make it.
  // Sizes below 1 take the picture's width and frame height.
  Entity* CreatePictureEntity(INT layer, INT x, INT y, UINT pictureId, INT sourceX, INT sourceY, INT width,
                              INT height, INT ignored, UINT tint);
  // The same, for the picture's frame `frame` whose part the source names:
  // frame stepping (PlayFrames, NextFrame) counts on from it.
  Entity* CreatePictureEntityEx(INT layer, INT x, INT y, UINT pictureId, INT sourceX, INT sourceY, INT width,
                                INT height, INT frame, INT ignored, UINT tint);
  // A canvas drawn through the shared text renderer in its own style.
  Entity* CreatePlane(INT layer, INT x, INT y, INT width, INT height, COLORREF fill, INT ignored);
  // Speed 1.0 and flags 20: the entity frees the sequence and it plays only
  // after Play, advanced by the game's Tick calls.
  Entity* CreateSequenceEntity(INT layer, INT x, INT y, FrameSequence* sequence, INT ignored);
  Entity* CreateParticleEntity(INT layer, INT x, INT y, UINT pictureId, INT sourceX, INT sourceY, INT width,
                               INT height, INT ignored, void (*spawn)(Particle*, void*),
                               INT (*update)(Particle*, void*), INT ignored2);

  // Each returns the new action's id (0 when refused). A sequence id of 0
  // starts the action at once; another one chains it after that sequence.
  UINT MoveTo(Entity* entity, UINT sequence, INT x, INT y, INT speed, INT maxSpeed, INT speedIncrement,
              double speedFactor, INT interval, UINT message, UINT_PTR parameter, UINT target, BOOL destroyWhenDone);
  UINT MoveToSpeed(Entity* entity, UINT sequence, INT x, INT y, INT speed, INT interval, UINT message,
                   UINT_PTR parameter, UINT target);
  UINT FadeTo(Entity* entity, double step, double targetAlpha, UINT sequence, INT interval, UINT message,
              UINT_PTR parameter, BOOL destroyWhenDone, UINT target);
  UINT ResizeTo(Entity* entity, INT width, INT height, INT targetWidth, INT targetHeight, INT widthStep,
                INT heightStep, UINT sequence, INT interval, UINT message, UINT_PTR parameter, UINT target);
  // Modes 0..3 (others refused): 0 plays by time (count loops, -1 for ever),
  // 1 steps count frames, 2 plays for count ms, 3 shows frame count.
  UINT PlayFrames(Entity* picture, INT mode, INT count, INT frame, UINT sequence, UINT message, UINT_PTR parameter,
                  UINT target);
  UINT Delay(DWORD ms, UINT message, UINT_PTR parameter, UINT target, UINT sequence);
  UINT MessageAction(DWORD interval, UINT message, UINT_PTR parameter, UINT target, UINT sequence);
  // Destroys the entity when it runs.
  UINT FinalAction(Entity* entity, UINT sequence, UINT target, UINT message, UINT_PTR parameter);
  UINT StartParticles(Entity* particles, UINT sequence, UINT message, UINT_PTR parameter, BOOL destroyWhenDone);
  // Queued: take effect when the pending actions are next activated.
  void CancelActions(UINT entityId, UINT level, INT mode);
  INT PauseActions(UINT actionId, UINT key);
  UINT Apply(UINT targetId, const ActionHeader& header, ActionCallback callback, UINT sequence, UINT flags,
             UINT startPaused, UINT level);
  UINT ApplyChained(UINT targetId, const ActionHeader& header, ActionCallback callback, UINT sequence, UINT flags,
                    UINT startPaused, UINT level);
  UINT NewEvent();
  BOOL IsChainBusy(UINT sequence) const;

 private:
  World* world_ = nullptr;
  UINT controlId_ = 0;
};

// Registration of a new engine object: into the World's object list, given
// the World and a new control it owns, then OnInit. Returns the object, which
// the World owns from now on.
template <class T>
T* RegisterEngineObject(World& world, std::unique_ptr<T> object);
