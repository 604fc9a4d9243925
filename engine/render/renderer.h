// The renderer as the engine's scene sees it: the calls the World, entities
// and the engine system make. DrawingRenderer draws; RecordingRenderer
// stands in where tests want to see the calls.
#pragma once

#include <vector>

#include "engine/core/engine_types.h"
#include "platform/gdi/gdi.h"

class Renderer {
 public:
  virtual ~Renderer() = default;

  // Screen and frames.
  virtual void Create(HDC target, INT width, INT height) = 0;
  // 0 when drawn, -1 when nothing needed drawing.
  virtual INT RenderFrame(DWORD now, HDC target) = 0;
  virtual void InvalidateRect(INT left, INT top, INT right, INT bottom) = 0;
  virtual void SetInvalidateFullscreen(BOOL on) = 0;
  virtual void RefreshBackgroundCache() = 0;
  virtual void SetQuality(INT preset) = 0;
  virtual INT SetBackgroundMode(INT mode) = 0;
  // Set by RenderFrame when it drew; the engine's EndFrame takes it.
  virtual BOOL IsFrameDrawn() const = 0;
  virtual void ClearFrameDrawn() = 0;
  // The time the last frame was drawn for.
  virtual DWORD GetFrameTime() const = 0;
  // The screen rectangles the last frame redrew (the debug overlay outlines them).
  virtual std::vector<RECT> GetDirtyRects() const { return {}; }

  // View.
  virtual ViewInfo GetView() const = 0;
  virtual void ScrollCamera(INT dx, INT dy) = 0;
  virtual POINT ScreenToWorld(INT layer, INT x, INT y) const = 0;
  // A world rectangle of a layer to the screen, cut to it; FALSE when it lies outside.
  virtual BOOL WorldRectToScreen(INT layer, RECT& rect) const = 0;

  // Entities on the layers. The geometry is the entity's own: a layer writes
  // its screen position and in-view flag into it when it culls.
  virtual UINT AddEntity(INT layer, UINT entityId, EntityGeometry* geometry, double alpha, BOOL visible,
                         void* kindData) = 0;
  virtual void UpdateEntity(INT layer, UINT handle, INT focusZ, BOOL shown, double alpha,
                            EntityGeometry* geometry) = 0;
  virtual void SetEntityState(INT layer, UINT handle, INT focusZ, BOOL shown, double alpha) = 0;
  virtual void RemoveEntity(INT layer, UINT handle) = 0;
  // The entity is drawn at the next frame whatever the dirty areas are.
  virtual void InvalidateEntity(INT layer, UINT handle) = 0;
  virtual INT SetEntityInteractive(INT layer, UINT handle, BOOL on) = 0;
  virtual UINT GetEntityIdOfHandle(INT layer, UINT handle) const = 0;
  virtual UINT HitTest(INT x, INT y) const = 0;

  // The focus stack of the top layer.
  virtual void PushModal(UINT handle) = 0;
  virtual void RemoveModal(UINT handle) = 0;
  virtual UINT GetTopModal() const = 0;  // entity id or 0
};
