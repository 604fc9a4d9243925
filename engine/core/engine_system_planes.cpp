// The engine system's drawing into canvas entities by id.
#include "engine/core/engine_system.h"
#include "engine/core/kinds.h"
#include "engine/script/resource_manager.h"

namespace {
// A missing id and an id of another kind both give null, so the callers handle the two cases with
// one test.
Entity* Canvas(World& world, UINT id) {
  Entity* e = world.GetEntity(id);
  return e && GetKindDataOf(*e, BIT_CANVAS) ? e : nullptr;
}
}  // namespace

// Gives 999999 when the text was handed to the canvas and 0, with a log line, when there is no
// such canvas. A null renderer selects the resource manager's own.
INT EngineSystem::WritePlane(UINT canvasId, INT x, INT y, const char* text, TextRenderer* renderer) {
  Entity* e = Canvas(GetSceneWorld(), canvasId);
  if (!e) {
    Log("写平面错误,目标不存在!");
    return 0;
  }
  CanvasEntity(*e).DrawText(x, y, text, renderer ? renderer : ResourceManager::GetInstance()->GetTextRenderer());
  return 999999;
}

INT EngineSystem::DrawPlane(UINT canvasId, INT x, INT y, INT width, INT height, UINT pictureId, INT frame,
                            double alpha, double angle) {
  Entity* e = Canvas(GetSceneWorld(), canvasId);
  if (!e) {
    Log("画平面错误,目标不存在!");
    return 0;
  }
  // Angle goes before alpha here, the reverse of this method's own parameters.
  CanvasEntity(*e).DrawPicture(x, y, FramePart(pictureId, frame), width, height, angle, alpha, 0xFF00FF);
  return 999999;
}

INT EngineSystem::DrawPlaneTopLeft(UINT canvasId, INT left, INT top, INT width, INT height, UINT pictureId,
                                   INT frame, double alpha, double angle) {
  // DrawPlane takes a centre, so half the size, rounded up, is added: left 10 with width 5 gives
  // 13.
  return DrawPlane(canvasId, left + (width + 1) / 2, top + (height + 1) / 2, width, height, pictureId, frame, alpha,
                   angle);
}
