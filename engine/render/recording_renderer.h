// A renderer that keeps the entries it is given and writes down its calls,
// for tests that follow the engine's calls rather than its pixels. A frame
// fills the target with one colour, so hosts can read pixels back.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/core/call_log.h"
#include "engine/render/renderer.h"

class RecordingRenderer : public Renderer {
 public:
  struct Entry {
    INT layer = 0;
    UINT entityId = 0;
    EntityGeometry geometry;  // a copy as of the last update
    double alpha = 1.0;
    BOOL visible = FALSE;
    BOOL interactive = FALSE;
    void* kindData = nullptr;
  };

  void Create(HDC target, INT width, INT height) override;
  INT RenderFrame(DWORD now, HDC target) override;
  void InvalidateRect(INT left, INT top, INT right, INT bottom) override;
  void SetInvalidateFullscreen(BOOL on) override;
  void RefreshBackgroundCache() override;
  void SetQuality(INT preset) override;
  INT SetBackgroundMode(INT mode) override;
  BOOL IsFrameDrawn() const override { return frameDrawn_; }
  void ClearFrameDrawn() override { frameDrawn_ = FALSE; }
  DWORD GetFrameTime() const override { return lastFrameTime; }

  ViewInfo GetView() const override { return view_; }
  void ScrollCamera(INT dx, INT dy) override;
  POINT ScreenToWorld(INT layer, INT x, INT y) const override;
  BOOL WorldRectToScreen(INT layer, RECT& rect) const override;

  UINT AddEntity(INT layer, UINT entityId, EntityGeometry* geometry, double alpha, BOOL visible,
                 void* kindData) override;
  void UpdateEntity(INT layer, UINT handle, INT focusZ, BOOL shown, double alpha, EntityGeometry* geometry) override;
  void SetEntityState(INT layer, UINT handle, INT focusZ, BOOL shown, double alpha) override;
  void RemoveEntity(INT layer, UINT handle) override;
  void InvalidateEntity(INT layer, UINT handle) override;
  INT SetEntityInteractive(INT layer, UINT handle, BOOL on) override;
  UINT GetEntityIdOfHandle(INT layer, UINT handle) const override;
  UINT HitTest(INT x, INT y) const override;

  void PushModal(UINT handle) override;
  void RemoveModal(UINT handle) override;
  UINT GetTopModal() const override;

  // What tests read and set.
  std::vector<std::string> calls;  // "Create 640x480", "RenderFrame 1234", ...
  std::map<UINT, Entry> entries;   // by render handle
  std::vector<UINT> focusStack;    // render handles, last = focused
  COLORREF fill = RGB(0x20, 0x80, 0xC0);  // what a frame paints
  INT renderResult = 0;                   // a negative value fails frames
  INT quality = 0, backgroundMode = 0;
  BOOL fullscreen = FALSE;
  INT frames = 0;
  DWORD lastFrameTime = 0;

 private:
  void Note(const std::string& call) { AppendCall(calls, call); }
  UINT nextHandle_ = 0;
  BOOL frameDrawn_ = FALSE;
  ViewInfo view_;
};
