// One node of the scene: a rectangle with centre, size, z, angle, alpha and
// visibility, drawn by its kind on a render layer. Children follow their
// parent by their link flags; changes reach the renderer on Commit.
#pragma once

#include <vector>

#include "engine/core/engine_types.h"

class Renderer;

enum EntityKind : UINT {
  BIT_NONE = 0,
  BIT_SINGLE = 1,
  BIT_SEQUENCE = 16,
  BIT_POINTS = 256,
  BIT_LIST = 512,
  BIT_CLONE = 1024,
  BIT_CANVAS = 4096,
  BIT_PARTICLE = 0x10000,
};
bool IsEntityKind(UINT kind);

class Entity;
struct ChildLink {
  UINT childId = 0;
  UINT childHandle = 0;
  UINT flags = 0;
  Entity* child = nullptr;
};

using KindRelease = void (*)(void* data, BOOL owned);

class Entity {
 public:
  explicit Entity(UINT kind = BIT_NONE, KindRelease release = nullptr) : kind_(kind), release_(release) {}

  // Placement: each marks the entity dirty when the value changes and passes
  // the change to the children whose links ask for it.
  void MoveBy(INT dx, INT dy);
  void SetPos(INT x, INT y);
  void ChangeZ(INT dz);
  void SetZ(INT z);
  void RotateBy(double angle);
  void SetAngle(double angle);
  void RotateAboutPoint(INT px, INT py, double angle);
  void ResizeBy(INT dw, INT dh);
  void SetSize(INT w, INT h);
  void ScaleBy(double sx, double sy);
  void SetClipRect(const RECT& clip);
  void SetFlags(UINT flags);

  // State, always sent by Commit.
  void Show();
  void Hide();
  void SetAlpha(double alpha);
  double GetAlpha() const { return alpha_; }
  void SetInteractive(BOOL on);
  BOOL IsInteractive() const { return interactive_; }
  BOOL IsVisible() const { return visible_; }

  // Render layer.
  UINT AddToLayer(Renderer* renderer, INT layer);
  void RemoveFromLayer();
  BOOL IsOnLayer() const { return layer_ != -1; }
  INT GetLayer() const { return layer_; }
  UINT GetRenderHandle() const { return handle_; }
  Renderer* GetRenderer() const { return renderer_; }
  void Commit();

  // Tree.
  INT AddChild(Entity* child, UINT flags);
  INT RemoveChild(UINT childId);
  Entity* GetChild(INT index) const;
  INT GetChildCount() const { return static_cast<INT>(links_.size()); }
  INT GetLinkCapacity() const { return linkCapacity_; }
  const ChildLink* GetLink(INT index) const;
  Entity* GetParent() const { return parent_; }

  // Reading.
  UINT GetId() const { return id_; }
  UINT GetKind() const { return kind_; }
  INT GetZ() const { return geometry_.z; }
  INT GetX() const { return geometry_.x; }
  INT GetY() const { return geometry_.y; }
  INT GetWidth() const { return geometry_.width; }
  INT GetHeight() const { return geometry_.height; }
  double GetAngle() const { return geometry_.angle; }
  INT GetLeft() const { return geometry_.x - (geometry_.width + 1) / 2; }
  INT GetRight() const { return geometry_.x + (geometry_.width + 1) / 2; }
  INT GetTop() const { return geometry_.y - (geometry_.height + 1) / 2; }
  INT GetBottom() const { return geometry_.y + (geometry_.height + 1) / 2; }
  POINT GetTopLeft() const { return POINT{GetLeft(), GetTop()}; }
  EntityGeometry GetGeometry() const { return geometry_; }
  BOOL IsInView() const { return (geometry_.drawFlags & DF_IN_VIEW) != 0; }
  BOOL IsDirty() const { return dirty_; }
  POINT ScreenToWorld(INT x, INT y) const;

  // Set by the World and the kinds.
  void SetId(UINT id) { id_ = id; }
  UINT GetControlId() const { return controlId_; }
  void SetControlId(UINT id) { controlId_ = id; }
  void InitGeometry(INT x, INT y, INT w, INT h, double angle, INT z, BOOL visible, double alpha);
  void SetKindData(void* data, BOOL owned) {
    kindData_ = data;
    ownsKindData_ = owned;
  }
  void* GetKindData() const { return kindData_; }
  BOOL OwnsKindData() const { return ownsKindData_; }

  // Frees links, kind data and the layer entry (the World calls it only).
  void Release();

 private:
  // Whether a propagation may follow the link (keyed links only while valid).
  bool Follows(const ChildLink& link, UINT flag) const;
  bool LinkValid(const ChildLink& link) const;
  void DetachChildren();

  UINT id_ = 0;
  UINT handle_ = 0;
  INT layer_ = -1;
  UINT controlId_ = 0;
  void* kindData_ = nullptr;
  Entity* parent_ = nullptr;
  std::vector<ChildLink> links_;
  INT linkCapacity_ = 0;
  Renderer* renderer_ = nullptr;
  BOOL ownsKindData_ = FALSE;
  UINT kind_ = BIT_NONE;
  EntityGeometry geometry_;
  BOOL visible_ = FALSE;
  double alpha_ = 1.0;
  BOOL dirty_ = FALSE;
  BOOL interactive_ = FALSE;
  KindRelease release_ = nullptr;
};
