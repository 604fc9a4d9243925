/*
 * Keeps an entity's geometry, visibility and alpha, and carries changes to its linked children and
 * to its entry in a renderer layer. A setter updates the entity, then recurses into the children
 * whose link flags ask for that change. Geometry changes only mark the entity dirty; the renderer
 * learns of them at Commit, which needs an earlier successful AddToLayer. Interactivity is the
 * exception and is sent at once.
 */
#include "engine/core/entity.h"

#include <cmath>

#include "engine/core/engine_util.h"
#include "engine/render/renderer.h"

namespace {
constexpr INT kLinkGrowth = 10;
constexpr double kPi = 3.14159;
}  // namespace

// The whole value is compared, not single bits; BIT_NONE counts as a kind.
bool IsEntityKind(UINT kind) {
  switch (kind) {
    case BIT_NONE:
    case BIT_SINGLE:
    case BIT_SEQUENCE:
    case BIT_POINTS:
    case BIT_LIST:
    case BIT_CLONE:
    case BIT_CANVAS:
    case BIT_PARTICLE:
      return true;
    default:
      return false;
  }
}

// Writes the fields directly: children are not moved and dirty_ is not set, so unless it is
// already set, the next Commit sends only visibility and alpha.
void Entity::InitGeometry(INT x, INT y, INT w, INT h, double angle, INT z, BOOL visible, double alpha) {
  geometry_.x = x;
  geometry_.y = y;
  geometry_.width = w;
  geometry_.height = h;
  geometry_.angle = angle;
  geometry_.z = z;
  geometry_.halfDiagonal = HalfDiagonal(w, h);
  visible_ = visible;
  alpha_ = alpha;
}

// A keyed link holds only while the renderer still maps the stored handle, on this entity's layer,
// to the stored id. Follows, Show and Hide ask this before they touch the child, so a link whose
// entry is gone or reused is passed over.
bool Entity::LinkValid(const ChildLink& link) const {
  if (!(link.flags & LINK_KEYED)) return true;
  return renderer_ && link.childHandle && renderer_->GetEntityIdOfHandle(layer_, link.childHandle) == link.childId;
}

bool Entity::Follows(const ChildLink& link, UINT flag) const {
  return link.child && (link.flags & flag) && LinkValid(link);
}

// Children get the difference, not the position, and so keep their offset: a move from 100 to 130
// takes a child at 110 to 140.
void Entity::MoveBy(INT dx, INT dy) {
  if (dx || dy) dirty_ = TRUE;
  geometry_.x += dx;
  geometry_.y += dy;
  for (const ChildLink& l : links_)
    if (Follows(l, LINK_POS)) l.child->MoveBy(dx, dy);
}

void Entity::SetPos(INT x, INT y) { MoveBy(x - geometry_.x, y - geometry_.y); }

// Depth has no link flag of its own; children that follow position follow it too.
void Entity::ChangeZ(INT dz) {
  if (dz) dirty_ = TRUE;
  geometry_.z += dz;
  for (const ChildLink& l : links_)
    if (Follows(l, LINK_POS)) l.child->ChangeZ(dz);
}

void Entity::SetZ(INT z) { ChangeZ(z - geometry_.z); }

// A following child both circles this centre and turns by the same angle.
void Entity::RotateBy(double angle) {
  if (angle != 0.0) dirty_ = TRUE;
  geometry_.angle += angle;
  for (const ChildLink& l : links_)
    if (Follows(l, LINK_POS)) l.child->RotateAboutPoint(geometry_.x, geometry_.y, angle);
}

void Entity::SetAngle(double angle) {
  double delta = angle - geometry_.angle;
  // Assigned rather than added up, so the angle is exactly the one asked for; children still need
  // the difference.
  geometry_.angle = angle;
  if (delta != 0.0) dirty_ = TRUE;
  for (const ChildLink& l : links_)
    if (Follows(l, LINK_POS)) l.child->RotateAboutPoint(geometry_.x, geometry_.y, delta);
}

void Entity::RotateAboutPoint(INT px, INT py, double angle) {
  INT nx = geometry_.x, ny = geometry_.y;
  if (angle != 0.0) {
    double a = angle * kPi / 180.0;
    double dx = geometry_.x - px, dy = py - geometry_.y;
    double rx = dx * std::cos(a) - dy * std::sin(a);
    double ry = dy * std::cos(a) + dx * std::sin(a);
    nx = px + RoundAway(rx);
    ny = py - RoundAway(ry);
  }
  // The move carries this entity's own children along first; RotateBy then turns them about the
  // new centre.
  SetPos(nx, ny);
  RotateBy(angle);
}

// The centre stays put, so the entity grows to both sides. The half diagonal is not renewed until
// Commit.
void Entity::ResizeBy(INT dw, INT dh) {
  if (dw || dh) dirty_ = TRUE;
  geometry_.width += dw;
  geometry_.height += dh;
  for (const ChildLink& l : links_)
    if (Follows(l, LINK_SIZE)) l.child->ResizeBy(dw, dh);
}

void Entity::SetSize(INT w, INT h) { ResizeBy(w - geometry_.width, h - geometry_.height); }

void Entity::ScaleBy(double sx, double sy) {
  // The cast drops the fraction: 5 scaled by 1.5 gives 7. Children are scaled by the factor, not
  // by the pixels gained here.
  geometry_.width = static_cast<INT>(geometry_.width * sx);
  geometry_.height = static_cast<INT>(geometry_.height * sy);
  if (sx != 1.0 || sy != 1.0) dirty_ = TRUE;
  for (const ChildLink& l : links_)
    if (Follows(l, LINK_SIZE)) l.child->ScaleBy(sx, sy);
}

void Entity::SetClipRect(const RECT& clip) {
  geometry_.clip = clip;
  geometry_.drawFlags |= DF_CLIP;
  dirty_ = TRUE;
  for (const ChildLink& l : links_)
    if (Follows(l, LINK_CLIP)) l.child->SetClipRect(clip);
}

// Replaces all draw flags, so a clip set by SetClipRect stops applying unless DF_CLIP is passed
// again. Children are not told.
void Entity::SetFlags(UINT flags) {
  geometry_.drawFlags = flags;
  dirty_ = TRUE;
}

void Entity::Show() {
  visible_ = TRUE;
  for (ChildLink& l : links_) {
    if (!l.child || !LinkValid(l)) continue;
    if (l.flags & LINK_SHOW) {
      l.child->Show();
    } else if (l.flags & LINK_WASSHOWN) {
      // Cleared so that one Hide is answered by one Show; otherwise a child hidden on its own
      // later would reappear.
      l.flags &= ~LINK_WASSHOWN;
      l.child->Show();
    }
  }
}

// With LINK_SHOW the child simply follows. With LINK_REMEMBER only a child visible now is marked,
// so one that was already hidden stays hidden at the next Show.
void Entity::Hide() {
  visible_ = FALSE;
  for (ChildLink& l : links_) {
    if (!l.child || !LinkValid(l)) continue;
    if (l.flags & LINK_SHOW) {
      l.child->Hide();
    } else if ((l.flags & LINK_REMEMBER) && l.child->visible_) {
      l.flags |= LINK_WASSHOWN;
      l.child->Hide();
    }
  }
}

// No dirty mark is needed, since both branches of Commit send alpha and visibility.
void Entity::SetAlpha(double alpha) {
  alpha_ = alpha;
  for (const ChildLink& l : links_)
    if (Follows(l, LINK_ALPHA)) l.child->SetAlpha(alpha);
}

void Entity::SetInteractive(BOOL on) {
  interactive_ = on;
  // Off a layer the wish is only stored; AddToLayer passes it on later.
  if (renderer_ && handle_ && layer_ != -1) renderer_->SetEntityInteractive(layer_, handle_, on);
  for (const ChildLink& l : links_)
    if (Follows(l, LINK_INPUT)) l.child->SetInteractive(on);
}

UINT Entity::AddToLayer(Renderer* renderer, INT layer) {
  if (!renderer || layer < 0 || layer >= kLayerCount) return 0;
  // Any kind but BIT_NONE must own its kind data before it can be shown.
  if (kind_ != BIT_NONE && !ownsKindData_) return 0;
  renderer_ = renderer;
  UINT handle = renderer->AddEntity(layer, id_, &geometry_, alpha_, visible_, kindData_);
  if (handle) {
    handle_ = handle;
    layer_ = layer;
    if (interactive_) renderer->SetEntityInteractive(layer, handle, TRUE);
  }
  return handle;
}

// handle_ keeps its old value; layer_ at -1 is what marks the entity as off its layer, and makes a
// second call harmless.
void Entity::RemoveFromLayer() {
  if (layer_ != -1 && renderer_) renderer_->RemoveEntity(layer_, handle_);
  layer_ = -1;
}

// An entity without a layer returns early, and its children are then not committed through it
// either.
void Entity::Commit() {
  if (handle_ == 0 || layer_ == -1 || !renderer_) return;
  if (dirty_) {
    // Renewed here once for however many size changes came before, as rotated bounds depend on it.
    geometry_.halfDiagonal = HalfDiagonal(geometry_.width, geometry_.height);
    renderer_->UpdateEntity(layer_, handle_, 0, visible_, alpha_, &geometry_);
  } else {
    renderer_->SetEntityState(layer_, handle_, 0, visible_, alpha_);
  }
  dirty_ = FALSE;
  for (const ChildLink& l : links_)
    if (Follows(l, LINK_COMMIT)) l.child->Commit();
}

POINT Entity::ScreenToWorld(INT x, INT y) const {
  if (!renderer_ || layer_ == -1) return POINT{x, y};
  return renderer_->ScreenToWorld(layer_, x, y);
}

// Returns the new number of links, or 0 when refused; the third child gives 3 and sits at index 2.
// A keyed link needs the child to be on this entity's layer already.
INT Entity::AddChild(Entity* child, UINT flags) {
  if (!child || child == this) return 0;
  if ((flags & LINK_KEYED) &&
      !(renderer_ && child->handle_ && renderer_->GetEntityIdOfHandle(layer_, child->handle_) == child->id_))
    return 0;
  // A child has one parent at a time. Adding it again to the same parent replaces its link and
  // flags.
  if (child->parent_) child->parent_->RemoveChild(child->id_);
  child->parent_ = this;
  if (static_cast<INT>(links_.size()) == linkCapacity_) {
    linkCapacity_ += kLinkGrowth;
    links_.reserve(static_cast<size_t>(linkCapacity_));
  }
  links_.push_back(ChildLink{child->id_, child->handle_, flags, child});
  return static_cast<INT>(links_.size());
}

// Returns how many links remain, so 0 means either that the last one went or that the id was not
// found.
INT Entity::RemoveChild(UINT childId) {
  for (size_t i = 0; i < links_.size(); ++i) {
    if (links_[i].childId != childId) continue;
    if (links_[i].child && links_[i].child->parent_ == this) links_[i].child->parent_ = nullptr;
    links_.erase(links_.begin() + static_cast<std::ptrdiff_t>(i));
    return static_cast<INT>(links_.size());
  }
  return 0;
}

Entity* Entity::GetChild(INT index) const {
  if (index < 0 || index >= static_cast<INT>(links_.size())) return nullptr;
  return links_[static_cast<size_t>(index)].child;
}

const ChildLink* Entity::GetLink(INT index) const {
  if (index < 0 || index >= static_cast<INT>(links_.size())) return nullptr;
  return &links_[static_cast<size_t>(index)];
}

void Entity::DetachChildren() {
  for (ChildLink& l : links_)
    if (l.child && l.child->parent_ == this) l.child->parent_ = nullptr;
  links_.clear();
  links_.shrink_to_fit();
  linkCapacity_ = 0;
}

// Children are left without a parent but are not released themselves. Clearing ownsKindData_ keeps
// a second call from releasing the kind data again.
void Entity::Release() {
  DetachChildren();
  if (parent_) parent_->RemoveChild(id_);
  parent_ = nullptr;
  if (ownsKindData_ && release_) release_(kindData_, ownsKindData_);
  kindData_ = nullptr;
  ownsKindData_ = FALSE;
  RemoveFromLayer();
}
