/*
 * Composes each frame of a layered scene in a 32-bit work buffer and brings it to a device
 * context. Create reads the screen's depth and builds the buffers, so it comes before any drawing.
 * Changes reach the layers as dirty rectangles; RenderFrame gathers them, restores the background
 * there, draws layers 1 and up in order and hands the result to Present. Layers 0 to 2 follow the
 * camera held in view_, while those from 3 up stay fixed to the screen. The work buffer may be the
 * back bitmap's own memory, so the two are replaced and released together.
 */
#include "engine/render/drawing_renderer.h"

#include <algorithm>
#include <cstring>

#include "engine/core/engine_util.h"
#include "engine/core/entity.h"
#include "engine/render/kind_data.h"
#include "engine/core/kinds.h"
#include "engine/core/seams.h"

namespace {

RECT WholeOf(const PixelBuffer& b) { return RECT{0, 0, b.width, b.height}; }

// Packs pixels as 5 bits red, 6 green, 5 blue. Red 255, green 128, blue 0 gives 31 << 11 | 32 << 5
// | 0 = 0xFC00. `out` has the work buffer's dimensions, and pixels outside `r` keep what an
// earlier frame left there, which Present relies on.
void PresentRect16(const PixelBuffer& work, WORD* out, const RECT& r) {
  for (LONG y = r.top; y < r.bottom; ++y) {
    const BYTE* p = PixelAt(work, r.left, y);
    WORD* o = out + static_cast<size_t>(y) * work.width + r.left;
    for (LONG x = r.left; x < r.right; ++x, p += 4)
      *o++ = static_cast<WORD>((p[2] >> 3) << 11 | (p[1] >> 2) << 5 | (p[0] >> 3));
  }
}

void PresentRect24(const PixelBuffer& work, BYTE* out, const RECT& r) {
  for (LONG y = r.top; y < r.bottom; ++y) {
    const BYTE* p = PixelAt(work, r.left, y);
    BYTE* o = out + (static_cast<size_t>(y) * work.width + r.left) * 3;
    for (LONG x = r.left; x < r.right; ++x, p += 4, o += 3) o[0] = p[0], o[1] = p[1], o[2] = p[2];
  }
}

// Both buffers must have the same layout and `r` must lie inside them, because nothing is clipped
// here. RenderFrame passes rectangles already cut to the screen.
void CopyRect(const PixelBuffer& from, const PixelBuffer& to, const RECT& r) {
  const size_t bytes = static_cast<size_t>(r.right - r.left) * 4;
  for (LONG y = r.top; y < r.bottom; ++y) std::memcpy(PixelAt(to, r.left, y), PixelAt(from, r.left, y), bytes);
}

void FillRect32(const PixelBuffer& into, const RECT& r, uint32_t value) {
  for (LONG y = r.top; y < r.bottom; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(PixelAt(into, r.left, y));
    std::fill(row, row + (r.right - r.left), value);
  }
}

}  // namespace

void PresentBits16(const PixelBuffer& work, WORD* out) { PresentRect16(work, out, WholeOf(work)); }

void PresentBits24(const PixelBuffer& work, BYTE* out) { PresentRect24(work, out, WholeOf(work)); }

// The fallback has to be in place before the loop, since the layers are given the same lookup as
// the renderer.
DrawingRenderer::DrawingRenderer(PictureLookup lookup) : lookup_(std::move(lookup)) {
  if (!lookup_) lookup_ = [](UINT id) { return engine::FindPicture(id); };
  for (RenderLayer& layer : layers_) layer.SetPictureLookup(lookup_);
}

DrawingRenderer::~DrawingRenderer() { Release(); }

// The old bitmap goes back into the device context first, because GDI does not delete a bitmap
// that is still selected. Clearing the handles lets a second call, such as the destructor's, do
// nothing more, and work_ is reset because it may point into the bitmap just deleted.
void DrawingRenderer::Release() {
  if (backDc_) {
    SelectObject(backDc_, backOld_);
    DeleteDC(backDc_);
  }
  if (backBitmap_) DeleteObject(backBitmap_);
  backDc_ = nullptr, backBitmap_ = nullptr, backOld_ = nullptr, backBits_ = nullptr;
  workPixels_ = {}, cachePixels_ = {}, bits16_ = {}, bits24_ = {};
  work_ = PixelBuffer{}, cache_ = PixelBuffer{};
}

// Id 0 stands for no picture and never reaches the lookup; callers must expect null for other ids
// too.
const ImageInfo* DrawingRenderer::Picture(UINT id) const { return id ? lookup_(id) : nullptr; }

// The depth is read first because EnsureBackBuffer chooses the buffer format from it. The camera
// starts one past the centre and is then clamped: at width 800 it asks for 401, and 401 + 400
// exceeds 800, so it ends at 400; at width 801 it stays at 401.
void DrawingRenderer::Create(HDC target, INT width, INT height) {
  bitsPerPixel_ = static_cast<BYTE>(ScreenBitsPerPixel(target));
  bytesPerPixel_ = static_cast<BYTE>(bitsPerPixel_ / 8);
  background_ = Background{};
  SetWorldSize(width, height);
  EnsureBackBuffer(target, width, height);
  SetCamera(width / 2 + 1, height / 2 + 1, TRUE);
}

void DrawingRenderer::EnsureBackBuffer(HDC target, INT width, INT height) {
  // RenderFrame calls this on every frame it draws, so an unchanged size must cost nothing. The
  // comparison uses the size that ResizeBuffers stored last.
  if (backDc_ && width == view_.screenWidth && height == view_.screenHeight) return;
  if (backDc_) {
    SelectObject(backDc_, backOld_);
    DeleteDC(backDc_);
  }
  if (backBitmap_) DeleteObject(backBitmap_);
  backDc_ = CreateCompatibleDC(target);
  SetGraphicsMode(backDc_, GM_ADVANCED);
  SetBkMode(backDc_, TRANSPARENT);
  // The old pointer died with the old bitmap. Left null, as when the DIB section cannot be
  // created, it tells ResizeBuffers to give the work buffer memory of its own and Present to copy
  // the pixels across.
  backBits_ = nullptr;
  if (bytesPerPixel_ == 4) {
    // On a 32-bit screen the work buffer already is the screen's format: the
    // back buffer's bits are the work buffer, and a frame needs no copy into it.
    const BITMAPINFO bi = platform::Dib32Info(width, height);
    void* bits = nullptr;
    backBitmap_ = width > 0 && height > 0 ? CreateDIBSection(target, &bi, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
    if (backBitmap_) backBits_ = static_cast<uint32_t*>(bits);
  }
  if (!backBitmap_) backBitmap_ = CreateCompatibleBitmap(target, width, height);
  backOld_ = SelectObject(backDc_, backBitmap_);
  ResizeBuffers(width, height);
}

// Runs after backBits_ is settled, since that decides where work_ points. The camera is clamped
// with the new half sizes before the layers receive the view.
void DrawingRenderer::ResizeBuffers(INT width, INT height) {
  view_.screenWidth = width, view_.screenHeight = height;
  view_.halfWidth = width / 2, view_.halfHeight = height / 2;
  ClampCamera();
  ResetLayerViews();
  const size_t pixels = static_cast<size_t>(std::max(width, 0)) * std::max(height, 0);
  if (backBits_) {
    workPixels_ = {};
    std::fill(backBits_, backBits_ + pixels, 0u);
  } else {
    workPixels_.assign(pixels, 0);
  }
  cachePixels_.assign(pixels, 0);
  // Both pointers are taken afresh because the assignments above may have moved the vectors'
  // memory. The background cache can be redrawn only once cache_ is set.
  work_ = PixelBuffer{reinterpret_cast<BYTE*>(backBits_ ? backBits_ : workPixels_.data()), width, height, 4};
  cache_ = PixelBuffer{reinterpret_cast<BYTE*>(cachePixels_.data()), width, height, 4};
  bits16_.assign(bytesPerPixel_ == 2 ? pixels : 0, 0);
  bits24_.assign(bytesPerPixel_ == 3 ? pixels * 3 : 0, 0);
  RefreshBackgroundCache();
}

// The right and bottom limits are applied first so that the left and top ones win when the world
// is smaller than the screen. With a world 600 wide and half width 400, a camera at 500 goes to
// 200 and then to 400, so the view starts at world 0.
void DrawingRenderer::ClampCamera() {
  if (view_.cameraX + view_.halfWidth > view_.worldWidth) view_.cameraX = view_.worldWidth - view_.halfWidth;
  if (view_.cameraX - view_.halfWidth < 0) view_.cameraX = view_.halfWidth;
  if (view_.cameraY + view_.halfHeight > view_.worldHeight) view_.cameraY = view_.worldHeight - view_.halfHeight;
  if (view_.cameraY - view_.halfHeight < 0) view_.cameraY = view_.halfHeight;
}

void DrawingRenderer::ResetLayerViews() {
  for (INT i = 0; i < kLayerCount; ++i) {
    ViewInfo v = view_;
    // These layers have the screen as their world and a camera fixed at its centre. SetCamera and
    // SetWorldSize leave them alone, so scrolling does not move them.
    if (i >= 3) {
      v.cameraX = view_.halfWidth, v.cameraY = view_.halfHeight;
      v.worldWidth = view_.screenWidth, v.worldHeight = view_.screenHeight;
      layers_[i].SetWorldBounds(0, 0, view_.screenWidth, view_.screenHeight);
    }
    layers_[i].SetView(v);
  }
}

// May move the camera through clamping but does not pass it on to the layers; Create and
// SetBackgroundImage do that afterwards.
void DrawingRenderer::SetWorldSize(INT width, INT height) {
  view_.worldWidth = width, view_.worldHeight = height;
  ClampCamera();
  for (INT i = 0; i < 3; ++i) layers_[i].SetWorldBounds(0, 0, width, height);
}

void DrawingRenderer::SetCamera(INT x, INT y, BOOL refresh) {
  view_.cameraX = x, view_.cameraY = y;
  ClampCamera();
  if (refresh) RefreshBackgroundCache();
  for (INT i = 0; i < 3; ++i) layers_[i].SetCamera(view_);
}

void DrawingRenderer::ScrollCamera(INT dx, INT dy) { SetCamera(view_.cameraX + dx, view_.cameraY + dy, TRUE); }

POINT DrawingRenderer::ScreenToWorld(INT layer, INT x, INT y) const { return layers_[Clamp(layer)].ScreenToWorld(x, y); }
POINT DrawingRenderer::WorldToScreen(INT layer, INT x, INT y) const { return layers_[Clamp(layer)].WorldToScreen(x, y); }
BOOL DrawingRenderer::WorldRectToScreen(INT layer, RECT& rect) const {
  return layers_[Clamp(layer)].WorldRectToScreen(rect);
}

// Bit 0 of the background flags means the background is kept ready in cache_. Without it the cache
// is not redrawn, and RenderFrame draws the background directly.
void DrawingRenderer::RefreshBackgroundCache() {
  if ((background_.flags & 1) && cache_.pixels) DrawBackground(cache_);
}

void DrawingRenderer::SetQuality(INT preset) {
  // Kept for the console; no drawing step reads them.
  static const INT kPresets[][4] = {{0, 0, 256, 2},    {1, 2, 512, 2}, {2, 2, 256, 2},
                                    {4, 2, 256, 4},    {8, 2, 256, 8}, {4096, 1, 256, 8}};
  // The first column is the key: preset 4 stores 2, 256 and 4. An unlisted preset leaves the
  // values as they were.
  for (const auto& p : kPresets)
    if (p[0] == preset) quality_[0] = p[1], quality_[1] = p[2], quality_[2] = p[3];
}

// Mode 2 draws the background picture, mode 4 fills with opaque black, and other modes clear to
// zero. Nothing is redrawn or marked dirty here.
INT DrawingRenderer::SetBackgroundMode(INT mode) {
  backgroundMode_ = mode;
  return 999999;
}

INT DrawingRenderer::SetBackgroundImage(UINT pictureId, INT x, INT y, INT width, INT height, UINT flags) {
  const ImageInfo* image = Picture(pictureId);
  if (!image) return 0;
  // Refuses an offset beyond the picture or a negative size before any state changes: x = 700 in a
  // picture 640 wide gives -60 and returns 0.
  if (std::min(image->height - y, height) < 0 || std::min(image->width - x, width) < 0) return 0;
  // A new background shrinks the world to the screen and centres the camera, so a caller that
  // wants a larger world must set it again afterwards.
  view_.cameraX = view_.halfWidth, view_.cameraY = view_.halfHeight;
  SetWorldSize(view_.screenWidth, view_.screenHeight);
  for (INT i = 0; i < 3; ++i) layers_[i].SetCamera(view_);
  background_ = Background{pictureId, x, y, image->width, image->height, image->width - x, image->height - y, flags,
                           TRUE};
  // Set before the cache is drawn, because DrawBackground skips the picture in any other mode.
  backgroundMode_ = 2;
  if (flags & 1) DrawBackground(cache_);
  InvalidateRect(0, 0, view_.screenWidth, view_.screenHeight);
  return 999999;
}

// `only` limits the clearing, not the picture, which is drawn across the whole buffer. What lands
// outside those rectangles is not presented, and it is cleared again before a later frame shows
// it.
void DrawingRenderer::DrawBackground(PixelBuffer& into, const std::vector<RECT>* only) {
  if (!into.pixels) return;
  const uint32_t fill = backgroundMode_ == 4 ? 0xFF000000u : 0u;
  if (only) {
    for (const RECT& r : *only) FillRect32(into, r, fill);
  } else {
    uint32_t* p = reinterpret_cast<uint32_t*>(into.pixels);
    std::fill(p, p + static_cast<size_t>(into.width) * into.height, fill);
  }
  if (backgroundMode_ != 2 || !background_.present) return;
  const ImageInfo* image = Picture(background_.pictureId);  // it may have gone since
  if (!image) return;
  // Geometry is given by its centre, so a screen-sized entity at the half sizes covers the screen.
  // The camera plays no part, and the background does not scroll.
  EntityGeometry g;
  g.screenX = g.x = view_.halfWidth, g.screenY = g.y = view_.halfHeight;
  g.width = view_.screenWidth, g.height = view_.screenHeight;
  BlitImage(into, g, *image, background_.x, background_.y, image->width, image->height, 1.0, kNoTint);
}

// Turns edges into the centre and size that a layer's dirty list takes: left 10 and right 31 give
// width 21 and centre 20. Layer 0 is used as the carrier; RenderFrame reads its dirty rectangles
// but does not draw it.
void DrawingRenderer::InvalidateRect(INT left, INT top, INT right, INT bottom) {
  EntityGeometry g;
  g.x = g.screenX = (right - left) / 2 + left;
  g.y = g.screenY = (bottom - top) / 2 + top;
  g.width = right - left, g.height = bottom - top;
  g.halfDiagonal = HalfDiagonal(g.width, g.height);
  layers_[0].AddDirty(g);
}

void DrawingRenderer::InvalidateAll() { InvalidateRect(0, 0, view_.screenWidth, view_.screenHeight); }

void DrawingRenderer::InvalidateEntity(INT layer, UINT handle) { layers_[Clamp(layer)].InvalidateEntity(handle); }

// Returns 0 after drawing a frame, or -1 when nothing is dirty or there is no work buffer. The
// time is stored first because sequences pick their frame from it while being drawn.
INT DrawingRenderer::RenderFrame(DWORD now, HDC target) {
  frameTime_ = now;
  bool dirty = false;
  for (const RenderLayer& layer : layers_) dirty = dirty || layer.HasDirtyRects();
  if (!dirty) return -1;
  dirtyList_.clear();
  if (fullRedraw_) {
    dirtyList_.push_back(RECT{0, 0, view_.screenWidth, view_.screenHeight});
    for (RenderLayer& layer : layers_) layer.ForgetDirtyRects();  // else they would pile up
  } else {
    for (RenderLayer& layer : layers_) layer.UnionDirtyRects(dirtyList_);
  }
  BITMAP bm{};
  // The frame takes its size from the bitmap selected into the target. This must precede
  // ClipDirtyToScreen, which clips against the work buffer's current size.
  if (HGDIOBJ bitmap = GetCurrentObject(target, OBJ_BITMAP); bitmap && GetObject(bitmap, sizeof bm, &bm))
    EnsureBackBuffer(target, bm.bmWidth, bm.bmHeight);
  if (!work_.pixels) return -1;
  // Only the dirty rectangles leave the work buffer, so only they need the
  // background back; a frame dirty all over takes it whole.
  const std::vector<RECT>* only = ClipDirtyToScreen() ? &spans_ : nullptr;
  // With a cached background, copying pixels replaces scaling the picture again.
  if (!(background_.flags & 1))
    DrawBackground(work_, only);
  else if (only)
    for (const RECT& r : spans_) CopyRect(cache_, work_, r);
  else
    std::memcpy(work_.pixels, cache_.pixels, static_cast<size_t>(work_.width) * work_.height * 4);
  // Ascending order puts higher layers on top, the reverse of the order HitTest searches in.
  for (INT i = 1; i < kLayerCount; ++i) {
    RenderLayer& layer = layers_[i];
    if (fullRedraw_)
      layer.DrawAll();
    else
      layer.DrawDirty(dirtyList_);
    for (LayerEntry* entry : layer.GetDrawList()) DrawEntity(*entry, entry->kindData, 0);
    layer.ClearDrawList();
  }
  Present(target, only);
  frameDrawn_ = TRUE;
  return 0;
}

// Returns true when spans_ holds the parts to redraw and false when the whole screen is due, in
// which case spans_ may be half filled and must be ignored. On an 800x600 screen, (-10, -10, 50,
// 50) becomes (0, 0, 50, 50). True with an empty list means no dirty area is on screen, so nothing
// is restored or presented.
bool DrawingRenderer::ClipDirtyToScreen() {
  spans_.clear();
  if (fullRedraw_) return false;
  const RECT screen = WholeOf(work_);
  for (const RECT& d : dirtyList_) {
    RECT r;
    if (!::IntersectRect(&r, &d, &screen)) continue;
    if (EqualRect(&r, &screen)) return false;
    spans_.push_back(r);
  }
  return true;
}

void DrawingRenderer::Present(HDC target, const std::vector<RECT>* only) {
  const size_t pixels = static_cast<size_t>(work_.width) * work_.height;
  // A full redraw writes straight into the target's own bitmap and needs no BitBlt; otherwise the
  // pixels go through the back bitmap.
  HBITMAP into = fullRedraw_ ? static_cast<HBITMAP>(GetCurrentObject(target, OBJ_BITMAP)) : backBitmap_;
  if (bytesPerPixel_ == 2) {
    if (only)
      for (const RECT& r : *only) PresentRect16(work_, bits16_.data(), r);
    else
      PresentBits16(work_, bits16_.data());
    // The whole converted buffer is written even when just some rectangles were converted, which
    // works because bits16_ keeps the rest from earlier frames.
    WriteBitmapBits(into, static_cast<DWORD>(pixels * 2), bits16_.data());
  } else if (bytesPerPixel_ == 3) {
    if (only)
      for (const RECT& r : *only) PresentRect24(work_, bits24_.data(), r);
    else
      PresentBits24(work_, bits24_.data());
    WriteBitmapBits(into, static_cast<DWORD>(pixels * 3), bits24_.data());
  } else if (fullRedraw_ || !backBits_) {
    WriteBitmapBits(into, static_cast<DWORD>(pixels * 4), work_.pixels);
  }
  if (fullRedraw_) return;
  const std::vector<RECT> whole{WholeOf(work_)};
  for (const RECT& r : only ? *only : whole)
    BitBlt(target, r.left, r.top, r.right - r.left, r.bottom - r.top, backDc_, r.left, r.top, SRCCOPY);
}

// `kindData` is passed apart from the entry so that a clone can draw another entity's content with
// its own geometry and alpha. An entry lacking kind data, a descriptor or geometry is skipped.
void DrawingRenderer::DrawEntity(const LayerEntry& entry, const void* kindData, INT depth) {
  const auto* kind = static_cast<const EntityKindData*>(kindData);
  if (!kind || !kind->descriptor || !entry.geometry) return;
  EntityGeometry& g = *entry.geometry;
  switch (kind->kind) {
    case BIT_SINGLE: {
      const auto* pd = static_cast<const PictureData*>(kind->descriptor);
      if (const ImageInfo* image = Picture(pd->pictureId))
        BlitImage(work_, g, *image, pd->sourceX, pd->sourceY, pd->width, pd->height, entry.alpha, pd->tint);
      break;
    }
    case BIT_SEQUENCE: {
      auto* sd = static_cast<SequenceData*>(kind->descriptor);
      if (sd->flags & SEQ_RENDERER_ADVANCES) SequencePick(*sd, frameTime_);
      if (!sd->shown) break;
      if (const ImageInfo* image = Picture(sd->pictureId))
        BlitImage(work_, g, *image, sd->sourceX, sd->sourceY, sd->frameWidth, sd->frameHeight, entry.alpha, kNoTint);
      break;
    }
    case BIT_CANVAS: {
      const auto* cd = static_cast<const CanvasData*>(kind->descriptor);
      // The picture record stores its sides as WORD, so a side of 65536 would wrap to 0.
      if (!cd->pixels || cd->width <= 0 || cd->height <= 0 || cd->width > 0xFFFF || cd->height > 0xFFFF) break;
      ImageInfo record;  // borrows the canvas's pixels
      record.width = static_cast<WORD>(cd->width);
      record.height = static_cast<WORD>(cd->height);
      record.pixels = cd->pixels;
      record.dataSize = static_cast<UINT>(static_cast<size_t>(cd->width) * cd->height * 4);
      record.frameCount = 1;
      record.flags = IMAGE_ALPHA;
      BlitImage(work_, g, record, 0, 0, cd->width, cd->height, entry.alpha, cd->tint);
      // The canvas still owns the pixels, so the record lets go of them before it is destroyed.
      record.pixels = nullptr;
      break;
    }
    case BIT_CLONE: {
      const auto* cl = static_cast<const CloneData*>(kind->descriptor);
      const LayerEntry* source = layers_[Clamp(cl->layer)].FindEntry(cl->handle);
      // The depth test allows one step: a clone of a clone draws nothing, and clones that refer to
      // each other cannot recurse without end.
      if (source && depth == 0) DrawEntity(entry, source->kindData, depth + 1);
      break;
    }
    case BIT_POINTS: {
      // The view's top left corner in world coordinates: a camera at (500, 400) on an 800x600
      // screen gives (100, 100).
      const POINT origin{view_.cameraX - view_.halfWidth, view_.cameraY - view_.halfHeight};
      const RECT clip = (g.drawFlags & DRAW_CLIP) ? g.clip : RECT{0, 0, work_.width, work_.height};
      PlotPoints(work_, origin, clip, *static_cast<const PointBlock*>(kind->descriptor), entry.alpha);
      break;
    }
    case BIT_PARTICLE:
      DrawParticles(entry, kind->descriptor);
      break;
    default:
      break;
  }
}

// Draws the particles in list order, so later ones cover earlier ones. Position, angle and alpha
// come from the particle; the entry itself is not used.
void DrawingRenderer::DrawParticles(const LayerEntry&, const void* descriptor) {
  const auto* pd = static_cast<const ParticleData*>(descriptor);
  if (!pd->sprite || pd->spriteWidth <= 0 || pd->spriteHeight <= 0 || pd->spriteWidth > 0xFFFF ||
      pd->spriteHeight > 0xFFFF)
    return;
  ImageInfo record;
  record.width = static_cast<WORD>(pd->spriteWidth);
  record.height = static_cast<WORD>(pd->spriteHeight);
  record.pixels = pd->sprite;
  record.dataSize = static_cast<UINT>(static_cast<size_t>(pd->spriteWidth) * pd->spriteHeight * 4);
  record.frameCount = 1;
  record.flags = (pd->pictureFlags & IMAGE_ALPHA) ? IMAGE_ALPHA : IMAGE_KEYED;
  for (const Particle* p = pd->first; p; p = p->next) {
    // The half size subtracted here is added back after the conversion with the same rounding, so
    // odd sizes do not shift: a sprite 5 wide goes 3 left and then 3 right.
    const POINT corner = WorldToScreen(pd->layer, p->originX + p->offsetX - (pd->spriteWidth + 1) / 2,
                                       p->originY + p->offsetY - (pd->spriteHeight + 1) / 2);
    EntityGeometry g;
    g.width = pd->spriteWidth, g.height = pd->spriteHeight;
    g.screenX = corner.x + (g.width + 1) / 2, g.screenY = corner.y + (g.height + 1) / 2;
    // Angles strictly between -1 and 1 degree count as 0, so 0.9 is drawn unrotated while 1.5 is
    // kept whole.
    g.angle = static_cast<INT>(p->angle) != 0 ? p->angle : 0.0;
    BlitImage(work_, g, record, 0, 0, g.width, g.height, p->alpha, kNoTint);
  }
  record.pixels = nullptr;
}

// `kindData` must point to an EntityKindData, because DrawEntity casts it to that without a check.
UINT DrawingRenderer::AddEntity(INT layer, UINT entityId, EntityGeometry* geometry, double alpha, BOOL visible,
                                void* kindData) {
  return layers_[Clamp(layer)].AddEntity(entityId, geometry, alpha, visible, kindData);
}

void DrawingRenderer::UpdateEntity(INT layer, UINT handle, INT focusZ, BOOL shown, double alpha,
                                   EntityGeometry* geometry) {
  layers_[Clamp(layer)].UpdateEntity(handle, focusZ, shown, alpha, geometry);
}

void DrawingRenderer::SetEntityState(INT layer, UINT handle, INT focusZ, BOOL shown, double alpha) {
  layers_[Clamp(layer)].SetEntityState(handle, focusZ, shown, alpha);
}

void DrawingRenderer::RemoveEntity(INT layer, UINT handle) { layers_[Clamp(layer)].RemoveEntity(handle); }

INT DrawingRenderer::SetEntityInteractive(INT layer, UINT handle, BOOL on) {
  return layers_[Clamp(layer)].SetEntityInteractive(handle, on);
}

UINT DrawingRenderer::GetEntityIdOfHandle(INT layer, UINT handle) const {
  return layers_[Clamp(layer)].GetEntityId(handle);
}

// Searches from the top layer down, so the entity drawn last wins. An id of 0 means no hit, and
// layer 0 is not searched.
UINT DrawingRenderer::HitTest(INT x, INT y) const {
  for (INT i = kTopLayer; i >= 1; --i)
    if (UINT id = layers_[i].HitTest(x, y)) return id;
  return 0;
}
