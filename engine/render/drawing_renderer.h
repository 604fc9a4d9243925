// The renderer that turns the World's entities into pixels: five layers, a
// 32-bit work buffer composed by the blitters, a back buffer in the screen's
// format, the camera and the background. A frame redraws only the areas that
// changed unless full redraw is on.
#pragma once

#include <array>
#include <vector>

#include "engine/render/blitters.h"
#include "engine/render/render_layer.h"
#include "engine/render/renderer.h"

// Work pixels to a 16-bit (5-6-5) or 24-bit screen; `out` holds width x height pixels.
void PresentBits16(const PixelBuffer& work, WORD* out);
void PresentBits24(const PixelBuffer& work, BYTE* out);

class DrawingRenderer : public Renderer {
 public:
  using PictureLookup = RenderLayer::PictureLookup;
  // Pictures come from the resource manager unless a lookup is given.
  explicit DrawingRenderer(PictureLookup lookup = {});
  ~DrawingRenderer() override;
  DrawingRenderer(const DrawingRenderer&) = delete;
  DrawingRenderer& operator=(const DrawingRenderer&) = delete;

  void Create(HDC target, INT width, INT height) override;
  INT RenderFrame(DWORD now, HDC target) override;
  void InvalidateRect(INT left, INT top, INT right, INT bottom) override;
  void InvalidateAll();
  void InvalidateEntity(INT layer, UINT handle) override;
  void SetInvalidateFullscreen(BOOL on) override { fullRedraw_ = on ? TRUE : FALSE; }
  void RefreshBackgroundCache() override;
  void SetQuality(INT preset) override;
  INT SetBackgroundMode(INT mode) override;
  INT SetBackgroundImage(UINT pictureId, INT x, INT y, INT width, INT height, UINT flags);
  BOOL IsFrameDrawn() const override { return frameDrawn_; }
  void ClearFrameDrawn() override { frameDrawn_ = FALSE; }

  ViewInfo GetView() const override { return view_; }
  void SetWorldSize(INT width, INT height);
  void SetCamera(INT x, INT y, BOOL refresh);
  void ScrollCamera(INT dx, INT dy) override;
  POINT ScreenToWorld(INT layer, INT x, INT y) const override;
  POINT WorldToScreen(INT layer, INT x, INT y) const;
  BOOL WorldRectToScreen(INT layer, RECT& rect) const override;

  UINT AddEntity(INT layer, UINT entityId, EntityGeometry* geometry, double alpha, BOOL visible,
                 void* kindData) override;
  void UpdateEntity(INT layer, UINT handle, INT focusZ, BOOL shown, double alpha, EntityGeometry* geometry) override;
  void SetEntityState(INT layer, UINT handle, INT focusZ, BOOL shown, double alpha) override;
  void RemoveEntity(INT layer, UINT handle) override;
  INT SetEntityInteractive(INT layer, UINT handle, BOOL on) override;
  UINT GetEntityIdOfHandle(INT layer, UINT handle) const override;
  UINT HitTest(INT x, INT y) const override;

  void PushModal(UINT handle) override { layers_[kTopLayer].PushModal(handle); }
  void RemoveModal(UINT handle) override { layers_[kTopLayer].RemoveModal(handle); }
  UINT GetTopModal() const override { return layers_[kTopLayer].GetTopModal(); }

  // Frees the back buffer and the pixel buffers.
  void Release();

  RenderLayer& GetLayer(INT layer) { return layers_[Clamp(layer)]; }
  const PixelBuffer& GetWorkBuffer() const { return work_; }
  DWORD GetFrameTime() const override { return frameTime_; }
  std::vector<RECT> GetDirtyRects() const override { return dirtyList_; }

 protected:
  // The screen's depth and the write of a finished frame into a bitmap: the
  // window layer's screens are all 32-bit, so tests stand in for these two
  // to take 16- and 24-bit frames through.
  virtual INT ScreenBitsPerPixel(HDC target) const { return GetDeviceCaps(target, BITSPIXEL); }
  virtual void WriteBitmapBits(HBITMAP bitmap, DWORD bytes, const void* bits) { SetBitmapBits(bitmap, bytes, bits); }

 private:
  static INT Clamp(INT layer) { return layer < 0 ? 0 : layer >= kLayerCount ? kLayerCount - 1 : layer; }
  void ClampCamera();
  void ResetLayerViews();
  void ResizeBuffers(INT width, INT height);
  void EnsureBackBuffer(HDC target, INT width, INT height);
  // Everywhere, or only in `only`'s rectangles (a picture is drawn whole).
  void DrawBackground(PixelBuffer& into, const std::vector<RECT>* only = nullptr);
  // The frame's dirty rectangles cut to the screen into spans_; false when
  // the whole screen is to be drawn.
  bool ClipDirtyToScreen();
  void DrawEntity(const LayerEntry& entry, const void* kindData, INT depth);
  void DrawParticles(const LayerEntry& entry, const void* descriptor);
  // `only`: the screen rectangles that changed; null: all of it.
  void Present(HDC target, const std::vector<RECT>* only);
  const ImageInfo* Picture(UINT id) const;

  PictureLookup lookup_;
  BYTE bitsPerPixel_ = 32, bytesPerPixel_ = 4;
  BOOL fullRedraw_ = FALSE;
  BOOL frameDrawn_ = FALSE;
  HDC backDc_ = nullptr;
  HBITMAP backBitmap_ = nullptr;
  HGDIOBJ backOld_ = nullptr;
  uint32_t* backBits_ = nullptr;  // the back buffer's own pixels on a 32-bit screen: the work buffer
  std::vector<uint32_t> workPixels_, cachePixels_;
  PixelBuffer work_, cache_;
  std::vector<WORD> bits16_;
  std::vector<BYTE> bits24_;
  INT backgroundMode_ = 4;
  struct Background {
    UINT pictureId = 0;
    INT x = 0, y = 0, pictureWidth = 0, pictureHeight = 0, width = 0, height = 0;
    UINT flags = 0;
    BOOL present = FALSE;
  } background_;
  ViewInfo view_;
  std::array<RenderLayer, kLayerCount> layers_;
  std::vector<RECT> dirtyList_;
  std::vector<RECT> spans_;
  DWORD frameTime_ = 0;
  INT quality_[3] = {2, 512, 2};
};
