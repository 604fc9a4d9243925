// One of the renderer's five drawing planes: the entities placed on it,
// culled against the view and kept in drawing order, the screen areas that
// changed since the last frame, hit testing and (on the top layer) the focus
// stack of the engine's controls.
#pragma once

#include <compare>
#include <functional>
#include <map>
#include <vector>

#include "engine/core/engine_types.h"
#include "engine/render/image_info.h"

struct LayerEntry {
  UINT handle = 0;
  UINT entityId = 0;
  EntityGeometry copy;  // as last committed
  EntityGeometry* geometry = nullptr;  // the entity's live geometry
  BOOL shown = FALSE;
  BOOL inView = FALSE;
  BOOL redraw = FALSE;
  double alpha = 1.0;
  void* kindData = nullptr;  // an EntityKindData
};

class RenderLayer {
 public:
  // Finds a picture by id at the moment it is needed (null when gone).
  using PictureLookup = std::function<const ImageInfo*(UINT)>;
  void SetPictureLookup(PictureLookup lookup) { lookup_ = std::move(lookup); }

  void SetView(const ViewInfo& view);
  void SetCamera(const ViewInfo& view);
  void SetWorldBounds(INT left, INT top, INT right, INT bottom);
  RECT GetWorldBounds() const { return bounds_; }

  UINT AddEntity(UINT entityId, EntityGeometry* geometry, double alpha, BOOL shown, void* kindData);
  void UpdateEntity(UINT handle, INT focusZ, BOOL shown, double alpha, EntityGeometry* geometry);
  void SetEntityState(UINT handle, INT focusZ, BOOL shown, double alpha);
  void RemoveEntity(UINT handle);
  void InvalidateEntity(UINT handle);
  INT SetEntityInteractive(UINT handle, BOOL on);
  LayerEntry* FindEntry(UINT handle);
  const LayerEntry* FindEntry(UINT handle) const;
  UINT GetEntityId(UINT handle) const;

  POINT ScreenToWorld(INT x, INT y) const;
  POINT WorldToScreen(INT x, INT y) const;
  BOOL WorldRectToScreen(RECT& rect) const;

  // Writes the screen centre into the geometry; true when it lies in the view.
  bool IsInView(EntityGeometry& geometry) const;

  bool HasDirtyRects() const { return !dirty_.empty(); }
  void AddDirty(const EntityGeometry& geometry) { dirty_.push_back(geometry); }
  void UnionDirtyRects(std::vector<RECT>& frame);
  void ForgetDirtyRects() { dirty_.clear(); }

  void DrawAll();
  void DrawDirty(const std::vector<RECT>& frame);
  const std::vector<LayerEntry*>& GetDrawList() const { return drawList_; }
  void ClearDrawList() { drawList_.clear(); }
  // Handles of the visible entries in drawing order.
  const std::vector<UINT>& GetVisibleList() const { return visible_; }

  UINT HitTest(INT x, INT y) const;

  void PushModal(UINT handle);
  void RemoveModal(UINT handle);
  UINT GetTopModal() const;

 private:
  void Cull(LayerEntry& entry, EntityGeometry& geometry);
  void InsertVisible(const LayerEntry& entry);
  void EraseVisible(UINT handle);
  void UpdateVisibility();
  void Refocus(INT focusZ, LayerEntry& entry, BOOL shown);
  RECT DirtyToScreen(EntityGeometry& geometry) const;
  bool PixelSolid(const LayerEntry& entry, double px, double py) const;

  ViewInfo view_;
  INT viewHalfDiagonal_ = 0;
  RECT bounds_{0, 0, 0, 0};
  UINT nextHandle_ = 1;
  std::map<UINT, LayerEntry> entries_;
  struct VisibleKey {
    INT z;
    UINT entityId;
    auto operator<=>(const VisibleKey&) const = default;
  };
  std::vector<UINT> visible_;
  std::vector<VisibleKey> visibleKeys_;  // visible_'s drawing keys, index for index
  std::vector<EntityGeometry> dirty_;
  std::vector<LayerEntry*> drawList_;
  std::map<UINT, UINT> interactive_;
  std::vector<UINT> focusStack_;
  UINT focusTop_ = 0;
  INT focusThreshold_ = -1;
  PictureLookup lookup_;
};

// Whether an entity's rectangle, rotated about its screen centre, meets the
// rectangle: an edge crosses, its centre lies inside, or the rectangle's
// centre turned back lies inside the entity's unrotated bounds.
bool RotatedEntityMeetsRect(const EntityGeometry& geometry, const RECT& rect);
