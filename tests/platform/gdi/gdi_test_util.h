// Small fixtures for the gdi tests: a memory DC over a 32-bit DIB, a window
// surface with a target DC, and pictures of pixels as text.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "platform/gdi/draw_target.h"
#include "platform/gdi/gdi.h"

namespace gditest {

// A top-down 32-bit DIB section of w x h; its pixels through bits when asked.
inline HBITMAP TopDown32(HDC dc, int w, int h, uint32_t** bits = nullptr) {
  const BITMAPINFO bi = platform::Dib32Info(w, h);
  void* p = nullptr;
  HBITMAP b = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &p, nullptr, 0);
  if (bits) *bits = static_cast<uint32_t*>(p);
  return b;
}

// A memory DC with a top-down 32-bit DIB section selected.
struct MemDc {
  HDC dc = nullptr;
  HBITMAP bm = nullptr;
  HGDIOBJ old = nullptr;
  uint32_t* bits = nullptr;
  int w = 0, h = 0;

  MemDc(int width, int height, COLORREF fill = 0) : w(width), h(height) {
    dc = CreateCompatibleDC(nullptr);
    bm = TopDown32(dc, width, height, &bits);
    old = SelectObject(dc, bm);
    Fill(fill);
  }
  ~MemDc() {
    SelectObject(dc, old);
    DeleteObject(bm);
    DeleteDC(dc);
  }
  MemDc(const MemDc&) = delete;
  MemDc& operator=(const MemDc&) = delete;

  void Fill(COLORREF c) {
    HBRUSH b = CreateSolidBrush(c);
    RECT r{0, 0, w, h};
    FillRect(dc, &r, b);
    DeleteObject(b);
  }
  COLORREF At(int x, int y) const { return GetPixel(dc, x, y); }
};

// A memory DC with a monochrome bitmap selected.
struct MonoDc {
  HDC dc = nullptr;
  HBITMAP bm = nullptr;
  HGDIOBJ old = nullptr;
  int w = 0, h = 0;
  MonoDc(int width, int height) : w(width), h(height) {
    dc = CreateCompatibleDC(nullptr);
    bm = CreateBitmap(width, height, 1, 1, nullptr);
    old = SelectObject(dc, bm);
  }
  ~MonoDc() {
    SelectObject(dc, old);
    DeleteObject(bm);
    DeleteDC(dc);
  }
  MonoDc(const MonoDc&) = delete;
  MonoDc& operator=(const MonoDc&) = delete;
};

// A window surface and a DC over part of it, as the window layer hands out.
struct TargetDc {
  std::shared_ptr<platform::Surface> surface = std::make_shared<platform::Surface>();
  HDC dc = nullptr;
  TargetDc(int sw, int sh, POINT origin, RECT clip, COLORREF fill = 0) {
    surface->Resize(sw, sh, ((fill & 0xFF) << 16) | (fill & 0xFF00) | ((fill >> 16) & 0xFF));
    surface->dirty = RECT{0, 0, 0, 0};
    platform::DrawTarget t;
    t.surface = surface;
    t.origin = origin;
    t.clip = platform::Region(clip);
    dc = platform::CreateDcForTarget(t);
  }
  ~TargetDc() { platform::ReleaseTargetDc(dc); }
  TargetDc(const TargetDc&) = delete;
  TargetDc& operator=(const TargetDc&) = delete;
  // Surface pixel as COLORREF.
  COLORREF At(int x, int y) const {
    uint32_t p = surface->pixels[static_cast<size_t>(y) * static_cast<size_t>(surface->width) + x];
    return ((p & 0xFF) << 16) | (p & 0xFF00) | ((p >> 16) & 0xFF);
  }
};

// Rows of characters, one per pixel of (x0, y0, x1, y1) read with GetPixel;
// colours missing from the legend show as '?', CLR_INVALID as ' '.
inline std::string Art(HDC dc, RECT r, const std::map<COLORREF, char>& legend) {
  std::string s;
  for (int y = r.top; y < r.bottom; ++y) {
    for (int x = r.left; x < r.right; ++x) {
      COLORREF c = GetPixel(dc, x, y);
      auto it = legend.find(c);
      s += c == CLR_INVALID ? ' ' : it == legend.end() ? '?' : it->second;
    }
    s += '\n';
  }
  return s;
}

}  // namespace gditest
