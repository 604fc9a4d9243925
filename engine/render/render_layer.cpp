/*
 * Each entry keeps a committed copy of its entity's geometry beside a pointer to the live one.
 * Adding or updating an entry, or moving the view, culls it, files its handle in visible_ and
 * marks areas to repaint in dirty_. For a frame, UnionDirtyRects turns those areas into screen
 * rectangles and DrawDirty picks the listed entries that meet them, while DrawAll takes the whole
 * list. The draw list points into entries_, so it must be used up before one of its entries is
 * removed.
 */
#include "engine/render/render_layer.h"

#include <algorithm>
#include <cmath>

#include "engine/core/engine_util.h"
#include "engine/core/entity.h"
#include "engine/render/blitters.h"
#include "engine/render/kind_data.h"

namespace {

bool Intersects(const RECT& a, const RECT& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// Half the size is rounded up and one pixel is added on the far sides, so a width of 5 at screenX
// 100 gives 97 to 103.
RECT StraightBounds(const EntityGeometry& g) {
  LONG left = g.screenX - (g.width + 1) / 2, top = g.screenY - (g.height + 1) / 2;
  return RECT{left, top, left + g.width + 1, top + g.height + 1};
}

bool MeetsRect(const EntityGeometry& g, const RECT& r) {
  return g.angle == 0.0 ? Intersects(StraightBounds(g), r) : RotatedEntityMeetsRect(g, r);
}

bool Contains(const RECT& outer, const RECT& inner) {
  return outer.left <= inner.left && outer.top <= inner.top && outer.right >= inner.right &&
         outer.bottom >= inner.bottom;
}

}  // namespace

bool RotatedEntityMeetsRect(const EntityGeometry& g, const RECT& r) {
  const INT cx = g.screenX, cy = g.screenY;
  const INT left = cx - (g.width + 1) / 2, top = cy - (g.height + 1) / 2;
  const INT right = left + g.width, bottom = top + g.height;
  POINT corners[4] = {RotatePoint(left, top, cx, cy, g.angle, 0), RotatePoint(right, top, cx, cy, g.angle, 0),
                      RotatePoint(right, bottom, cx, cy, g.angle, 0), RotatePoint(left, bottom, cx, cy, g.angle, 0)};
  const POINT box[4] = {{r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}};
  for (int i = 0; i < 4; ++i) {
    const POINT& a = corners[i];
    const POINT& b = corners[(i + 1) % 4];
    for (int j = 0; j < 4; ++j) {
      const POINT& c = box[j];
      const POINT& d = box[(j + 1) % 4];
      if (SegmentsIntersect(a.x, a.y, b.x, b.y, c.x, c.y, d.x, d.y)) return true;
    }
  }
  // With no edges crossing, one shape may still lie wholly inside the other: this catches the
  // entity inside the rectangle, the test below it the rectangle inside the entity.
  if (cx >= r.left && cx < r.right && cy >= r.top && cy < r.bottom) return true;
  auto [bx, by] = RotatePointInverse((r.left + r.right + 1) / 2, (r.top + r.bottom + 1) / 2, cx, cy, g.angle);
  return bx >= left && bx < right && by >= top && by < bottom;
}

void RenderLayer::SetView(const ViewInfo& view) {
  view_.halfWidth = view.halfWidth;
  view_.halfHeight = view.halfHeight;
  view_.screenWidth = view.screenWidth;
  view_.screenHeight = view.screenHeight;
  view_.cameraX = view.cameraX;
  view_.cameraY = view.cameraY;
  // IsInView measures rotated entities against this radius, so it is renewed before the entries
  // are culled again.
  viewHalfDiagonal_ = HalfDiagonal(2 * view.halfWidth, 2 * view.halfHeight);
  UpdateVisibility();
}

void RenderLayer::SetCamera(const ViewInfo& view) {
  view_.cameraX = view.cameraX;
  view_.cameraY = view.cameraY;
  UpdateVisibility();
}

void RenderLayer::SetWorldBounds(INT left, INT top, INT right, INT bottom) { bounds_ = RECT{left, top, right, bottom}; }

// With a half width of 320 and the camera at 1000, x 1100 gives screenX 420. An unrotated width of
// 5 is still in view at screenX -3 and out at -4.
bool RenderLayer::IsInView(EntityGeometry& g) const {
  g.screenX = view_.halfWidth + (g.x - view_.cameraX);
  g.screenY = view_.halfHeight + (g.y - view_.cameraY);
  if (g.angle == 0.0) {
    if (g.screenX + (g.width + 1) / 2 < 0 || g.screenX - (g.width + 1) / 2 >= view_.screenWidth) return false;
    if (g.screenY + (g.height + 1) / 2 < 0 || g.screenY - (g.height + 1) / 2 >= view_.screenHeight) return false;
  } else {
    if (g.halfDiagonal < 1) g.halfDiagonal = HalfDiagonal(g.width, g.height);
    // 64 bits: entities parked far away would overflow the squares.
    const int64_t dx = int64_t{g.x} - view_.cameraX, dy = int64_t{g.y} - view_.cameraY;
    // View and entity are treated as circles around their centres: with radii of 400 and 50, a
    // distance of 450 is out. A rotated entity near a corner can pass without touching the view.
    const int64_t reach = int64_t{viewHalfDiagonal_} + g.halfDiagonal;
    if (dx * dx + dy * dy >= reach * reach) return false;
  }
  if (g.drawFlags & DRAW_CLIP) return MeetsRect(g, g.clip);
  return true;
}

// The geometry passed in may be a copy, so the live one gets the same screen position and flag.
// inView is overwritten at once, so a caller that needs the earlier state must read it first.
void RenderLayer::Cull(LayerEntry& e, EntityGeometry& g) {
  e.inView = IsInView(g);
  if (e.geometry) {
    e.geometry->screenX = g.screenX, e.geometry->screenY = g.screenY;
    if (e.inView)
      e.geometry->drawFlags |= DRAW_IN_VIEW;
    else
      e.geometry->drawFlags &= ~DRAW_IN_VIEW;
  }
  if (e.inView)
    g.drawFlags |= DRAW_IN_VIEW;
  else
    g.drawFlags &= ~DRAW_IN_VIEW;
}

// The list is sorted by (z, entity id), equal keys in insertion order; the
// keys are kept beside it, as committed, so a change to a crowded layer does
// not walk the entries' map.
void RenderLayer::InsertVisible(const LayerEntry& e) {
  // An entry left out here is not drawn, yet HitTest can still return it, since that reads shown
  // and inView but not alpha.
  if (!e.kindData || e.alpha <= 0) return;
  const VisibleKey key{e.copy.z, e.entityId};
  const auto at = std::upper_bound(visibleKeys_.begin(), visibleKeys_.end(), key);
  visible_.insert(visible_.begin() + (at - visibleKeys_.begin()), e.handle);
  visibleKeys_.insert(at, key);
}

void RenderLayer::EraseVisible(UINT handle) {
  auto drop = [this](size_t i) {
    visible_.erase(visible_.begin() + static_cast<std::ptrdiff_t>(i));
    visibleKeys_.erase(visibleKeys_.begin() + static_cast<std::ptrdiff_t>(i));
  };
  // Listed under the key it was committed with, which its copy still holds.
  if (const LayerEntry* e = FindEntry(handle)) {
    const VisibleKey key{e->copy.z, e->entityId};
    for (auto it = std::lower_bound(visibleKeys_.begin(), visibleKeys_.end(), key);
         it != visibleKeys_.end() && *it == key; ++it) {
      const size_t i = static_cast<size_t>(it - visibleKeys_.begin());
      if (visible_[i] == handle) {
        drop(i);
        return;
      }
    }
  }
  const auto it = std::find(visible_.begin(), visible_.end(), handle);
  if (it != visible_.end()) drop(static_cast<size_t>(it - visible_.begin()));
}

// Handles count up from 1, which leaves 0 free to mean none. The geometry must not be null and
// must stay valid while the entry points to it, because later culling writes through that pointer.
UINT RenderLayer::AddEntity(UINT entityId, EntityGeometry* geometry, double alpha, BOOL shown, void* kindData) {
  const UINT handle = nextHandle_++;
  LayerEntry& e = entries_[handle];
  e.handle = handle;
  e.entityId = entityId;
  e.geometry = geometry;
  e.copy = *geometry;
  e.alpha = alpha;
  e.shown = shown ? TRUE : FALSE;
  e.kindData = kindData;
  Cull(e, e.copy);
  if (e.inView && e.shown) {
    InsertVisible(e);
    AddDirty(e.copy);
  }
  return handle;
}

// HitTest skips z values at or below the threshold, so a focusZ of 50 gives 49 and lets 50
// through. Hiding comes second, as RemoveModal then replaces the threshold with that of the next
// entry.
void RenderLayer::Refocus(INT focusZ, LayerEntry& e, BOOL shown) {
  if (e.handle != focusTop_) return;
  focusThreshold_ = focusZ - 1;
  if (!shown) RemoveModal(e.handle);
}

void RenderLayer::UpdateEntity(UINT handle, INT focusZ, BOOL shown, double alpha, EntityGeometry* geometry) {
  LayerEntry* e = FindEntry(handle);
  if (!e || !geometry) return;
  EntityGeometry fresh = *geometry;
  const bool wasIn = e->inView && e->shown;
  const BOOL old = e->shown;
  e->geometry = geometry;
  Cull(*e, fresh);
  // Only 1 and 0 change the state; another value, such as 2, keeps the old one.
  const BOOL newShown = shown == 1 ? TRUE : shown == 0 ? FALSE : old;
  if (wasIn) AddDirty(e->copy);
  if (e->inView && newShown) AddDirty(fresh);
  // Erasing looks under the z still held in e->copy, so it comes before the copy is replaced; the
  // later insertion files the entry under its new z.
  if (wasIn) EraseVisible(handle);
  e->shown = newShown;
  e->copy = fresh;
  e->alpha = alpha;
  if (e->inView && e->shown) InsertVisible(*e);
  Refocus(focusZ, *e, e->shown);
}

void RenderLayer::SetEntityState(UINT handle, INT focusZ, BOOL shown, double alpha) {
  LayerEntry* e = FindEntry(handle);
  if (!e) return;
  const BOOL newShown = shown == 1 ? TRUE : shown == 0 ? FALSE : e->shown;
  if (e->inView && (shown == 1 || e->shown)) AddDirty(e->copy);
  // Taken out and put back even when shown stays the same, because alpha decides on the listing
  // too: going from 0.5 to 0 drops the entry from the list.
  if (e->shown && e->inView) EraseVisible(handle);
  e->shown = newShown;
  e->alpha = alpha;
  if (e->inView && e->shown) InsertVisible(*e);
  Refocus(focusZ, *e, e->shown);
}

void RenderLayer::RemoveEntity(UINT handle) {
  LayerEntry* e = FindEntry(handle);
  if (!e) return;
  if (e->shown && e->inView) {
    AddDirty(e->geometry ? *e->geometry : e->copy);
    // Must precede the erase from entries_, where EraseVisible finds the key and DrawDirty expects
    // each listed handle.
    EraseVisible(handle);
  }
  entries_.erase(handle);
  interactive_.erase(handle);
  RemoveModal(handle);
}

// The flag waits until DrawAll or DrawDirty meets the handle in visible_, so an entry out of view
// keeps it until it is listed again.
void RenderLayer::InvalidateEntity(UINT handle) {
  if (LayerEntry* e = FindEntry(handle)) e->redraw = TRUE;
}

INT RenderLayer::SetEntityInteractive(UINT handle, BOOL on) {
  LayerEntry* e = FindEntry(handle);
  if (!e) return 0;
  if (on) {
    interactive_[handle] = e->entityId;
  } else {
    interactive_.erase(handle);
    if (focusTop_ == handle) focusTop_ = 0, focusThreshold_ = -1;
  }
  return 1;
}

LayerEntry* RenderLayer::FindEntry(UINT handle) {
  auto it = entries_.find(handle);
  return it == entries_.end() ? nullptr : &it->second;
}

const LayerEntry* RenderLayer::FindEntry(UINT handle) const {
  auto it = entries_.find(handle);
  return it == entries_.end() ? nullptr : &it->second;
}

UINT RenderLayer::GetEntityId(UINT handle) const {
  const LayerEntry* e = FindEntry(handle);
  return e ? e->entityId : 0;
}

POINT RenderLayer::ScreenToWorld(INT x, INT y) const {
  return POINT{x + view_.cameraX - view_.halfWidth, y + view_.cameraY - view_.halfHeight};
}

POINT RenderLayer::WorldToScreen(INT x, INT y) const {
  return POINT{x - view_.cameraX + view_.halfWidth, y - view_.cameraY + view_.halfHeight};
}

BOOL RenderLayer::WorldRectToScreen(RECT& r) const {
  const POINT lt = WorldToScreen(r.left, r.top), rb = WorldToScreen(r.right, r.bottom);
  if (rb.x < 0 || rb.y < 0 || lt.x >= view_.screenWidth || lt.y >= view_.screenHeight) return FALSE;
  r = RECT{std::max<LONG>(lt.x, 0), std::max<LONG>(lt.y, 0), std::min<LONG>(rb.x, view_.screenWidth),
           std::min<LONG>(rb.y, view_.screenHeight)};
  return TRUE;
}

// Pending areas carry screen positions of the former view, so they are dropped along with the
// lists. Positions come from the live geometry, but the listing uses the copy's z.
void RenderLayer::UpdateVisibility() {
  visible_.clear();
  visibleKeys_.clear();
  dirty_.clear();
  for (auto& [handle, e] : entries_) {
    EntityGeometry& g = e.geometry ? *e.geometry : e.copy;
    Cull(e, g);
    e.copy.screenX = g.screenX, e.copy.screenY = g.screenY;
    if (e.inView) {
      if (e.shown) InsertVisible(e);
      AddDirty(g);
    }
  }
}

RECT RenderLayer::DirtyToScreen(EntityGeometry& g) const {
  RECT r;
  if (g.angle == 0.0) {
    LONG left = g.screenX - (g.width + 1) / 2, top = g.screenY - (g.height + 1) / 2;
    r = RECT{left, top, left + g.width, top + g.height};
  } else {
    if (g.halfDiagonal < 1) g.halfDiagonal = HalfDiagonal(g.width, g.height);
    r = RECT{g.screenX - g.halfDiagonal, g.screenY - g.halfDiagonal, g.screenX + g.halfDiagonal,
             g.screenY + g.halfDiagonal};
  }
  if (g.drawFlags & DRAW_CLIP) {
    r.left = std::max<LONG>(r.left, g.clip.left + bounds_.left);
    r.top = std::max<LONG>(r.top, g.clip.top + bounds_.top);
    r.right = std::min<LONG>(r.right, g.clip.right + bounds_.left);
    r.bottom = std::min<LONG>(r.bottom, g.clip.bottom + bounds_.top);
  }
  return r;
}

// Adds to whatever frame already holds. Each area joins the first rectangle it fits with, in a
// single pass, so the resulting rectangles may still overlap.
void RenderLayer::UnionDirtyRects(std::vector<RECT>& frame) {
  for (EntityGeometry& g : dirty_) {
    const RECT r = DirtyToScreen(g);
    bool taken = false;
    for (RECT& e : frame) {
      if (Contains(r, e)) {
        e = r;
      } else if (Contains(e, r)) {
      } else if ((r.left == e.left && r.right == e.right) || (r.top == e.top && r.bottom == e.bottom)) {
        // Areas with the same columns or rows are joined, gap included: 0 to 10 and 50 to 60 in
        // the same columns become 0 to 60.
        e = RECT{std::min(e.left, r.left), std::min(e.top, r.top), std::max(e.right, r.right),
                 std::max(e.bottom, r.bottom)};
      } else {
        continue;
      }
      taken = true;
      break;
    }
    if (!taken) frame.push_back(r);
  }
  dirty_.clear();
}

void RenderLayer::DrawAll() {
  drawList_.clear();
  for (UINT h : visible_) {
    LayerEntry& e = entries_.at(h);
    e.redraw = FALSE;
    drawList_.push_back(&e);
  }
}

void RenderLayer::DrawDirty(const std::vector<RECT>& frame) {
  drawList_.clear();
  for (UINT h : visible_) {
    LayerEntry& e = entries_.at(h);
    bool take = e.redraw;
    e.redraw = FALSE;
    for (size_t i = 0; !take && i < frame.size(); ++i) take = MeetsRect(e.copy, frame[i]);
    if (take) drawList_.push_back(&e);
  }
}

// Takes a point in world coordinates and turns it back itself. For a width of 5 at x 100, world x
// 98 becomes column 1.
bool RenderLayer::PixelSolid(const LayerEntry& e, double px, double py) const {
  const EntityGeometry& g = e.copy;
  auto [rx, ry] = g.angle != 0.0 ? RotatePointInverse(px, py, g.x, g.y, g.angle) : std::pair<double, double>{px, py};
  const INT lx = RoundAway(rx) - g.x + (g.width + 1) / 2, ly = RoundAway(ry) - g.y + (g.height + 1) / 2;
  const auto* kind = static_cast<const EntityKindData*>(e.kindData);
  if (!kind || !kind->descriptor || lx < 0 || ly < 0) return false;
  if (kind->kind == BIT_SINGLE) {
    const auto* pd = static_cast<const PictureData*>(kind->descriptor);
    const ImageInfo* image = lookup_ && pd->pictureId ? lookup_(pd->pictureId) : nullptr;
    if (!image || !image->pixels) return false;
    const INT frames = std::max<INT>(image->frameCount, 1);
    const INT row = pd->frame * image->height + ly;
    // Outside the picture (an entity drawn larger than it) is not solid.
    if (lx >= image->width || ly >= image->height || row >= image->height * frames) return false;
    const UINT bpp = ImageBytesPerPixel(image->flags);
    const size_t at = (static_cast<size_t>(row) * image->width + lx) * bpp;
    if (at + bpp > image->dataSize) return false;
    const BYTE* p = image->pixels + at;
    if (!ImageIsPalettised(image->flags)) return p[3] != 0;
    if (image->flags & IMAGE_ALPHA) return p[0] != image->colorKey && p[1] != 0;
    return p[0] != image->colorKey;
  }
  if (kind->kind == BIT_CANVAS) {
    const auto* cd = static_cast<const CanvasData*>(kind->descriptor);
    if (!cd->pixels || lx >= cd->width || ly >= cd->height) return false;
    return cd->pixels[(static_cast<size_t>(ly) * cd->width + lx) * 4 + 3] != 0;
  }
  return false;
}

UINT RenderLayer::HitTest(INT x, INT y) const {
  const POINT w = ScreenToWorld(x, y);
  // Without focus the start is -1, so z 0 can be hit and negative values cannot. Later entries
  // must exceed best, so on equal z the lowest handle wins.
  INT best = focusTop_ ? focusThreshold_ : -1;
  UINT result = 0;
  for (const auto& [handle, id] : interactive_) {
    const LayerEntry* e = FindEntry(handle);
    if (!e || !e->shown || !e->inView) continue;
    const EntityGeometry& g = e->copy;
    double px = w.x, py = w.y;
    if (g.angle != 0.0) std::tie(px, py) = RotatePointInverse(px, py, g.x, g.y, g.angle);
    const double hw = (g.width + 1) / 2, hh = (g.height + 1) / 2;
    if (!(g.x - hw <= px && px < g.x + hw && g.y - hh <= py && py < g.y + hh)) continue;
    if (g.z <= best) continue;
    // Left to the end as the costliest test. It gets the unturned point, because PixelSolid does
    // its own rotation and px, py would be turned twice.
    if ((g.drawFlags & DRAW_HIT_PIXEL) && !PixelSolid(*e, w.x, w.y)) continue;
    result = id;
    best = g.z;
  }
  return result;
}

void RenderLayer::PushModal(UINT handle) {
  if (handle == 0) {
    focusStack_.clear();
    focusTop_ = 0;
    focusThreshold_ = -1;
    return;
  }
  const LayerEntry* e = FindEntry(handle);
  if (!e || handle == focusTop_) return;
  // Removed first so that a handle stands in the stack once: pushing 3 onto 3, 5, 8 gives 5, 8, 3.
  std::erase(focusStack_, handle);
  focusStack_.push_back(handle);
  focusTop_ = handle;
  focusThreshold_ = e->copy.z - 1;
}

void RenderLayer::RemoveModal(UINT handle) {
  auto it = std::find(focusStack_.begin(), focusStack_.end(), handle);
  if (it == focusStack_.end()) return;
  // Read before the erase, which invalidates the iterator. Removing a handle below the last one
  // leaves the focus as it is.
  const bool wasLast = it + 1 == focusStack_.end();
  focusStack_.erase(it);
  if (!wasLast) return;
  focusTop_ = 0;
  focusThreshold_ = -1;
  if (focusStack_.empty()) return;
  focusTop_ = focusStack_.back();
  if (const LayerEntry* top = FindEntry(focusTop_)) focusThreshold_ = top->copy.z - 1;
}

UINT RenderLayer::GetTopModal() const { return focusTop_ ? GetEntityId(focusTop_) : 0; }
