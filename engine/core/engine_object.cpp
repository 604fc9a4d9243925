/*
 * Gives engine objects their way to the World, the resource manager and the text renderer, mostly
 * by forwarding. Calls that need the World go through world_ and answer null, FALSE or zeros, or
 * do nothing, until SetWorld has filled it. Picture, resource and text calls use the picture
 * functions or the ResourceManager singleton and do not look at world_.
 */
#include "engine/core/engine_object.h"

#include "engine/core/engine_util.h"
#include "engine/core/input_tracker.h"
#include "engine/core/world.h"
#include "engine/render/renderer.h"
#include "engine/render/text_renderer.h"
#include "engine/script/resource_manager.h"

// The default handles nothing and answers 1, so the sender releases the parameter. An override
// that keeps the parameter must answer 0 and release it itself.
INT EngineRoot::OnMessage(EngineMessage*) { return 1; }

// Ends the object's life, so the caller must not touch it afterwards. The control is deleted when
// it still exists; otherwise the object is removed from the World directly.
void EngineObject::Destroy() {
  if (!world_) return;
  if (controlId_ && world_->GetControl(controlId_))
    world_->DeleteControl(controlId_);
  else
    world_->RemoveObject(this);
}

void EngineObject::SetCursor(UINT cursorId) {
  if (InputTracker* tracker = GetInputRoot()) tracker->SetSystemCursor(cursorId);
}

void EngineObject::SetCursorByName(const char* name) {
  if (InputTracker* tracker = GetInputRoot()) tracker->SetCursorResource(name);
}

Control* EngineObject::GetControl() const { return world_ && controlId_ ? world_->GetControl(controlId_) : nullptr; }

InputTracker* EngineObject::GetInputRoot() const { return world_ ? world_->GetInputTracker() : nullptr; }

BOOL EngineObject::PostMessage(UINT id, UINT_PTR parameter, UINT target, INT mode) {
  // The World takes the target first, while this method takes it third.
  return world_ ? world_->PostMessageTo(target, id, parameter, mode) : FALSE;
}

BOOL EngineObject::PostSlotMessage(const ControlSlot* slot, INT mode) {
  if (!slot || !world_) return FALSE;
  return world_->PostMessageTo(slot->target, slot->message, slot->parameter, mode);
}

// ---- pictures and resources -----------------------------------------------------

UINT EngineObject::LoadPicture(const char* path, BOOL preload, const char* name, UINT colorKey,
                               BOOL useBaseDirectory) {
  return picture_ops::LoadPicture(path, preload, name, colorKey, useBaseDirectory);
}

UINT EngineObject::FindOrLoadPicture(const char* path, const char* name, INT, BOOL useBaseDirectory) {
  return picture_ops::FindOrLoadPicture(path, name, useBaseDirectory);
}

PictureRef EngineObject::GetPictureFrameRect(UINT pictureId, INT frame) {
  return picture_ops::GetFrameRect(pictureId, frame);
}

PictureRef EngineObject::GetPictureFrameRectByName(const char* name, INT frame) {
  return picture_ops::GetFrameRectByName(name, frame);
}

BOOL EngineObject::GetPictureInfo(UINT pictureId, PictureInfo* out) { return picture_ops::GetInfo(pictureId, out); }

void EngineObject::ReleasePictures(const UINT* ids, INT from, INT to) { picture_ops::ReleasePictures(ids, from, to); }

BOOL EngineObject::SetResourceDirectory(const char* subfolder) {
  // The folder name gets its closing backslash here, so the subfolder is passed without one; null
  // counts as an empty name.
  std::string dir = GetExeDir() + (subfolder ? subfolder : "") + "\\";
  return ResourceManager::GetInstance()->SetBaseDirectory(dir.c_str());
}

void* EngineObject::NewMemBlock(size_t size, void (*release)(void*)) {
  return ResourceManager::GetInstance()->NewMemRes(size, release);
}

UINT_PTR* EngineObject::NewTaggedBlock(UINT_PTR tag) {
  auto* block = static_cast<UINT_PTR*>(ResourceManager::GetInstance()->NewMemRes(4 * sizeof(UINT_PTR)));
  if (!block) return nullptr;
  // The words are cleared here, so the block does not depend on how NewMemRes fills its memory.
  block[0] = block[1] = block[2] = 0;
  block[3] = tag;
  return block;
}

ResourceManager* EngineObject::GetResourceManager() const { return ResourceManager::GetInstance(); }

ScriptInterpreter* EngineObject::GetInterpreter() const { return ResourceManager::GetInstance()->GetInterpreter(); }

// ---- view, input and text -------------------------------------------------------

Renderer* EngineObject::GetRenderer() const { return world_ ? world_->GetRenderer() : nullptr; }

void EngineObject::SetCamera(INT x, INT y) {
  Renderer* r = GetRenderer();
  if (!r) return;
  // ScrollCamera takes a distance, not a position: from camera x 100 to x 250 it is given 150.
  const ViewInfo v = r->GetView();
  // The renderer's scroll clamps the camera and redraws the cached background.
  r->ScrollCamera(x - v.cameraX, y - v.cameraY);
}

ViewInfo EngineObject::GetView() const {
  Renderer* r = GetRenderer();
  // Without a renderer the sizes read 0, so code that divides by them must check first.
  return r ? r->GetView() : ViewInfo{};
}

InputState EngineObject::GetMouseState() const {
  InputTracker* t = GetInputRoot();
  return t ? t->GetState() : InputState{};
}

TextRenderer* EngineObject::GetTextRenderer() const { return ResourceManager::GetInstance()->GetTextRenderer(); }

void EngineObject::SetTextFont(INT height, INT weight, const char* face) {
  // Changes the shared renderer, so the new font also applies to others that draw through it
  // afterwards.
  GetTextRenderer()->SetFont(height, weight, face, FALSE, FALSE);
}

void EngineObject::SetTextColor(COLORREF color) { GetTextRenderer()->SetColor(color); }

TextStyle EngineObject::GetTextStyle() const { return GetTextRenderer()->GetStyle(); }
