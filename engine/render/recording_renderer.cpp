/*
 * Keeps a renderer's state without drawing a scene: some calls are noted as text, others only set
 * fields, and a rendered frame is one solid fill. Entities live in a map under the handle that
 * AddEntity returns, and later updates, hit tests and the modal stack all look them up there.
 * Create sets the view that frame filling and coordinate conversion work from, so it has to come
 * before them.
 */
#include "engine/render/recording_renderer.h"

#include <algorithm>

#include "engine/core/engine_util.h"

void RecordingRenderer::Create(HDC, INT width, INT height) {
  Note("Create " + std::to_string(width) + "x" + std::to_string(height));
  view_ = ViewInfo{width / 2, height / 2, width, height, width / 2, height / 2, width, height};
}

INT RecordingRenderer::RenderFrame(DWORD now, HDC target) {
  Note("RenderFrame " + std::to_string(now));
  lastFrameTime = now;
  // A negative preset result ends the call after the note and the time are stored, but before the
  // fill, so the frame count stays as it was.
  if (renderResult < 0) return renderResult;
  RECT all{0, 0, view_.screenWidth, view_.screenHeight};
  HBRUSH brush = CreateSolidBrush(fill);
  FillRect(target, &all, brush);
  DeleteObject(brush);
  ++frames;
  frameDrawn_ = TRUE;
  return 0;
}

void RecordingRenderer::InvalidateRect(INT left, INT top, INT right, INT bottom) {
  Note("InvalidateRect " + std::to_string(left) + "," + std::to_string(top) + "," + std::to_string(right) + "," +
       std::to_string(bottom));
}

void RecordingRenderer::SetInvalidateFullscreen(BOOL on) { fullscreen = on; }
void RecordingRenderer::RefreshBackgroundCache() { Note("RefreshBackgroundCache"); }
void RecordingRenderer::SetQuality(INT preset) { quality = preset; }
INT RecordingRenderer::SetBackgroundMode(INT mode) {
  backgroundMode = mode;
  return 999999;
}

void RecordingRenderer::ScrollCamera(INT dx, INT dy) {
  Note("ScrollCamera " + std::to_string(dx) + "," + std::to_string(dy));
  view_.cameraX += dx;
  view_.cameraY += dy;
}

POINT RecordingRenderer::ScreenToWorld(INT layer, INT x, INT y) const {
  // Layers from 3 up do not move with the camera. Below that, with the camera at 500 and a half
  // width of 400, screen x 10 is world x 110.
  if (layer >= 3) return POINT{x, y};
  return POINT{x + view_.cameraX - view_.halfWidth, y + view_.cameraY - view_.halfHeight};
}

BOOL RecordingRenderer::WorldRectToScreen(INT layer, RECT& rect) const {
  if (layer < 3) {
    const LONG dx = view_.halfWidth - view_.cameraX, dy = view_.halfHeight - view_.cameraY;
    rect = RECT{rect.left + dx, rect.top + dy, rect.right + dx, rect.bottom + dy};
  }
  // Tests the near edges only: a rectangle ending at 0 is off screen, one starting beyond the
  // right or bottom edge still counts.
  return rect.right > 0 && rect.bottom > 0;
}

UINT RecordingRenderer::AddEntity(INT layer, UINT entityId, EntityGeometry* geometry, double alpha, BOOL visible,
                                  void* kindData) {
  UINT handle = ++nextHandle_;
  // The geometry is copied, so it must not be null. The entity cannot be hit until
  // SetEntityInteractive turns it on.
  entries[handle] = Entry{layer, entityId, *geometry, alpha, visible, FALSE, kindData};
  return handle;
}

void RecordingRenderer::UpdateEntity(INT, UINT handle, INT, BOOL shown, double alpha, EntityGeometry* geometry) {
  auto it = entries.find(handle);
  if (it == entries.end()) return;
  it->second.geometry = *geometry;
  it->second.visible = shown;
  it->second.alpha = alpha;
  // A hidden entity must not stay modal; showing it again does not put it back on the stack.
  if (!shown) RemoveModal(handle);
}

void RecordingRenderer::SetEntityState(INT, UINT handle, INT, BOOL shown, double alpha) {
  auto it = entries.find(handle);
  if (it == entries.end()) return;
  it->second.visible = shown;
  it->second.alpha = alpha;
  if (!shown) RemoveModal(handle);
}

void RecordingRenderer::RemoveEntity(INT, UINT handle) {
  entries.erase(handle);
  RemoveModal(handle);
}

void RecordingRenderer::InvalidateEntity(INT, UINT handle) { Note("InvalidateEntity " + std::to_string(handle)); }

INT RecordingRenderer::SetEntityInteractive(INT, UINT handle, BOOL on) {
  auto it = entries.find(handle);
  if (it == entries.end()) return 0;
  it->second.interactive = on;
  return 1;
}

UINT RecordingRenderer::GetEntityIdOfHandle(INT layer, UINT handle) const {
  auto it = entries.find(handle);
  // A handle known under another layer gives 0, like an unknown one.
  return it != entries.end() && it->second.layer == layer ? it->second.entityId : 0;
}

UINT RecordingRenderer::HitTest(INT x, INT y) const {
  // Top layer first, then the highest z; edges are outside.
  const Entry* best = nullptr;
  for (const auto& [handle, e] : entries) {
    if (!e.interactive || !e.visible || e.layer == 0) continue;
    EntityGeometry g = e.geometry;
    RECT r = GeometryBounds(g);
    if (x <= r.left || x >= r.right || y <= r.top || y >= r.bottom) continue;
    // On equal layer and z the entry met first in the map stays.
    if (!best || e.layer > best->layer || (e.layer == best->layer && e.geometry.z > best->geometry.z)) best = &e;
  }
  return best ? best->entityId : 0;
}

void RecordingRenderer::PushModal(UINT handle) {
  if (handle == 0) {
    focusStack.clear();
    return;
  }
  if (!entries.count(handle)) return;
  // Keeps each handle on the stack once and moves a repeated one to the top: pushing 4 onto 4, 7
  // leaves 7, 4.
  RemoveModal(handle);
  focusStack.push_back(handle);
}

void RecordingRenderer::RemoveModal(UINT handle) {
  // Does nothing for a handle not on the stack, so callers need not check first.
  focusStack.erase(std::remove(focusStack.begin(), focusStack.end(), handle), focusStack.end());
}

UINT RecordingRenderer::GetTopModal() const {
  if (focusStack.empty()) return 0;
  auto it = entries.find(focusStack.back());
  return it == entries.end() ? 0 : it->second.entityId;
}
