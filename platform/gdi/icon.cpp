// Icon handles, the system's own icons and the drawing of masked pictures.
#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "platform/gdi/gdi_internal.h"
#include "platform/gdi/icon.h"
#include "platform/gdi/icon_internal.h"
#include "platform/kernel/error.h"
#include "platform/user/user.h"

namespace platform::gdi {
namespace {

// Icons have a handle range of their own, apart from GDI objects, windows and cursors.
constexpr uintptr_t kSystemBase = 0x7C000000;  // + index of kSystemIds
// The gap of 0x100 above kSystemBase keeps made handles clear of the system ones: SystemIndex
// accepts just the first kSystemCount values, so 0x7C000100 and up are looked up in the table
// instead.
constexpr uintptr_t kMadeBase = 0x7C000100;    // made or loaded, never reused
// The order ties three things together: the position here is the offset from kSystemBase, the slot
// in Icons::system and the case in SystemPicture. Id 32514 sits at index 2, so its handle is
// 0x7C000002 and its picture the question mark.
constexpr uintptr_t kSystemIds[] = {32512, 32513, 32514, 32515, 32516};
constexpr int kSystemCount = 5;
constexpr int kMaxSide = 32767;
// A second limit beside kMaxSide, since two sides that each pass could still ask for about a
// billion pixels. 8192 x 8192 is exactly 1 << 26 and still passes.
constexpr long long kMaxPixels = 1LL << 26;

// The one table of icon handles; mu guards every field. Pictures are const behind shared pointers,
// so a caller that got one from IconPicture can go on reading it without the lock, even after the
// handle is destroyed.
struct Icons {
  std::mutex mu;
  std::unordered_map<uintptr_t, std::shared_ptr<const Picture>> made;
  uintptr_t next = kMadeBase;
  // Null until IconPicture is first asked for that icon.
  std::shared_ptr<const Picture> system[kSystemCount];
  // LoadIconA's icons by module and resource name: one each, shared and
  // never destroyed, as the system keeps them.
  std::map<std::pair<HINSTANCE, std::string>, uintptr_t> loaded;
  // The handles that `loaded` gives out, kept by value so that DestroyIcon can recognise them
  // without searching the map by name.
  std::unordered_set<uintptr_t> shared;
};

Icons& I() {
  static Icons* i = new Icons();  // never torn down: icons are destroyed after exit too
  return *i;
}

// ---- the system icons: plain shapes on 32 x 32 ---------------------------------
void Disc(Picture& p, double cx, double cy, double r, uint32_t c) {
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      // Distance is measured from the pixel's centre, hence the 0.5. With centre 16 and radius 15,
      // column 1 on row 16 is 14.5 away and inside, column 0 is 15.5 away and outside, so the disc
      // spans columns 1 to 30.
      double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
      if (dx * dx + dy * dy <= r * r) {
        p.C(x, y) = c;
        p.M(x, y) = 0;
      }
    }
}

void Box(Picture& p, int l, int t, int r, int b, uint32_t c) {
  // Right and bottom are exclusive, and the clamping lets callers pass boxes that stick out of the
  // picture. Each painted pixel also becomes opaque.
  for (int y = std::max(t, 0); y < std::min(b, p.height); ++y)
    for (int x = std::max(l, 0); x < std::min(r, p.width); ++x) {
      p.C(x, y) = c;
      p.M(x, y) = 0;
    }
}

Picture SystemPicture(int index) {
  Picture p;
  MakePicture(32, 32, &p);
  // MakePicture leaves the mask opaque, so it is turned fully transparent here and the shapes then
  // clear it where they paint. The colour under the transparent pixels must stay black, or the XOR
  // step of drawing would alter the destination.
  std::fill(p.mask.begin(), p.mask.end(), 1);
  std::fill(p.color.begin(), p.color.end(), 0);
  constexpr uint32_t kWhite = 0xFFFFFF, kBlack = 0x000000;
  switch (index) {
    case 0:  // application: a window with a blue title bar
      Box(p, 2, 4, 30, 28, kBlack);
      Box(p, 3, 5, 29, 27, kWhite);
      Box(p, 3, 5, 29, 10, 0x0A246A);
      break;
    case 1:  // hand (error): a white cross on a red disc
      Disc(p, 16, 16, 15, 0xD01010);
      // Two diagonals, each three pixels wide and mirrored about the middle. At i = 9 the first
      // covers columns 8 to 10 and the second 21 to 23.
      for (int i = 9; i < 23; ++i) {
        Box(p, i - 1, i, i + 2, i + 1, kWhite);
        Box(p, 31 - i - 1, i, 31 - i + 2, i + 1, kWhite);
      }
      break;
    case 2:  // question: a white question mark on a blue disc
      Disc(p, 16, 16, 15, 0x2050D0);
      Box(p, 11, 7, 21, 10, kWhite);
      Box(p, 19, 9, 22, 15, kWhite);
      Box(p, 15, 14, 21, 17, kWhite);
      Box(p, 15, 16, 18, 20, kWhite);
      Box(p, 15, 22, 18, 25, kWhite);
      break;
    case 3:  // exclamation: a black mark on a yellow triangle
      for (int y = 2; y < 30; ++y) {
        // The half width grows by one every two rows: row 2 gives 1 (columns 15 and 16), row 29
        // gives 14 (columns 2 to 29).
        int half = (y - 2) / 2 + 1;
        Box(p, 16 - half, y, 16 + half, y + 1, 0xF0C000);
      }
      Box(p, 15, 10, 17, 22, kBlack);
      Box(p, 15, 24, 17, 27, kBlack);
      break;
    default:  // asterisk (information): a white "i" on a blue disc
      Disc(p, 16, 16, 15, 0x2050D0);
      Box(p, 14, 7, 18, 11, kWhite);
      Box(p, 14, 13, 18, 25, kWhite);
      break;
  }
  return p;
}

int SystemIndex(uintptr_t v) {
  return v >= kSystemBase && v < kSystemBase + kSystemCount ? static_cast<int>(v - kSystemBase) : -1;
}

uint32_t Luma(uint32_t px) {
  // The weights add up to 1000, so the result stays within 0 to 255 and white gives exactly 255.
  return (((px >> 16) & 0xFF) * 299u + ((px >> 8) & 0xFF) * 587u + (px & 0xFF) * 114u) / 1000u;
}

}  // namespace

bool MakePicture(int width, int height, Picture* out) {
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return false;
  // Multiplied as long long so the product cannot overflow int. On either refusal `out` is left as
  // it was, which is why ScalePicture can return its untouched, invalid result.
  if (static_cast<long long>(width) * height > kMaxPixels) return false;
  out->width = width;
  out->height = height;
  out->color.assign(static_cast<size_t>(width) * height, 0);
  out->mask.assign(static_cast<size_t>(width) * height, 0);
  return true;
}

Picture ScalePicture(const Picture& p, int width, int height) {
  if (width == p.width && height == p.height) return p;
  Picture r;
  if (!p.Valid() || !MakePicture(width, height, &r)) return r;
  for (int y = 0; y < height; ++y) {
    // Takes the source row under the centre of the destination row. Going from 32 rows to 16, y =
    // 0 reads row 1 and y = 15 reads row 31. As 2y + 1 is less than 2 * height, the index stays
    // below p.height.
    int sy = static_cast<int>((static_cast<long long>(y) * 2 + 1) * p.height / (2LL * height));
    for (int x = 0; x < width; ++x) {
      int sx = static_cast<int>((static_cast<long long>(x) * 2 + 1) * p.width / (2LL * width));
      r.C(x, y) = p.C(sx, sy);
      r.M(x, y) = p.M(sx, sy);
    }
  }
  return r;
}

bool ReadBitmapPixels(HBITMAP bitmap, int* width, int* height, std::vector<uint32_t>* pixels) {
  std::shared_ptr<BitmapObj> bm;
  {
    // The lock covers just the lookup; the shared pointer keeps the bitmap alive while its pixels
    // are read afterwards.
    auto lock = Lock();
    bm = FindAs<BitmapObj>(bitmap, OBJ_BITMAP);
  }
  if (!bm) return false;
  const PixelView& v = bm->view;
  *width = v.width;
  *height = v.height;
  pixels->resize(static_cast<size_t>(v.width) * v.height);
  for (int y = 0; y < v.height; ++y)
    for (int x = 0; x < v.width; ++x) (*pixels)[static_cast<size_t>(y) * v.width + x] = v.Get(x, y) & 0x00FFFFFF;
  return true;
}

HBITMAP NewColorBitmap(int width, int height, const std::vector<uint32_t>& pixels) {
  auto bm = NewBitmap(width, height, Fmt::X32, false);
  if (!bm) return nullptr;
  // Copied row by row because the bitmap has its own stride while `pixels` is tightly packed; it
  // must hold at least width * height entries. The handle is added only after the copy, so no one
  // can find a half-filled bitmap through it.
  for (int y = 0; y < height; ++y)
    std::memcpy(bm->view.Row32(y), pixels.data() + static_cast<size_t>(y) * width, static_cast<size_t>(width) * 4);
  auto lock = Lock();
  return reinterpret_cast<HBITMAP>(Add(std::move(bm)));
}

HBITMAP NewMaskBitmap(int width, int height, const std::vector<uint8_t>& mask) {
  auto bm = NewBitmap(width, height, Fmt::Mono, false);
  if (!bm) return nullptr;
  // Monochrome bitmaps also keep one word per pixel, so each mask byte becomes a whole word.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) bm->view.Row32(y)[x] = mask[static_cast<size_t>(y) * width + x] ? kMonoWhite : 0;
  auto lock = Lock();
  return reinterpret_cast<HBITMAP>(Add(std::move(bm)));
}

std::shared_ptr<const Picture> IconPicture(HICON icon) {
  uintptr_t v = reinterpret_cast<uintptr_t>(icon);
  Icons& t = I();
  std::lock_guard<std::mutex> lock(t.mu);
  int s = SystemIndex(v);
  if (s >= 0) {
    // Drawn under the lock, so threads asking at the same time share one picture.
    if (!t.system[s]) t.system[s] = std::make_shared<const Picture>(SystemPicture(s));
    return t.system[s];
  }
  auto it = t.made.find(v);
  return it == t.made.end() ? nullptr : it->second;
}

HICON NewIcon(Picture picture) {
  if (!picture.Valid()) return nullptr;
  Icons& t = I();
  std::lock_guard<std::mutex> lock(t.mu);
  // The counter only moves up, so a destroyed icon's handle does not come to name a later icon.
  uintptr_t v = t.next++;
  t.made[v] = std::make_shared<const Picture>(std::move(picture));
  return reinterpret_cast<HICON>(v);
}

bool DrawPicture(HDC hdc, const Picture& src, int x, int y, int cx, int cy, UINT diFlags, bool disabled) {
  if (!src.Valid() || cx <= 0 || cy <= 0) return false;
  // System colours are read before the object lock is taken.
  const uint32_t light = ToPixel(GetSysColor(COLOR_BTNHIGHLIGHT));
  const uint32_t dark = ToPixel(GetSysColor(COLOR_BTNSHADOW));
  Canvas c;
  {
    auto lock = Lock();
    std::shared_ptr<DcObj> dc = FindDc(hdc);
    if (!dc || !TakeCanvas(*dc, &c)) return false;
  }
  Picture scaled;
  const Picture* p = &src;
  if (cx != src.width || cy != src.height) {
    scaled = ScalePicture(src, cx, cy);
    if (!scaled.Valid()) return false;
    p = &scaled;
  }
  // The guard fills in the view and clip of a target DC, so it must be built before either is read
  // below, and it holds the surface until the function returns.
  CanvasGuard g(c);
  const bool mono = c.view.fmt == Fmt::Mono;
  auto put = [&](int vx, int vy, uint32_t v) {
    // Realize expects a COLORREF, so the 0x00RRGGBB value has its red and blue swapped first.
    c.view.Set(vx, vy, mono ? Realize(ToColorref(v), Fmt::Mono) : (v & 0x00FFFFFF));
  };
  const int ox = c.X(x), oy = c.Y(y);
  // The disabled look: the dark opaque pixels are "ink", drawn once in the
  // highlight colour one pixel right and down and then in the shadow colour.
  auto ink = [&](int px, int py) {
    // Positions outside the picture are not ink. The test is needed because the highlight pass
    // asks about px - 1 and py - 1, and the box is one pixel larger than the picture.
    if (px < 0 || py < 0 || px >= p->width || py >= p->height) return false;
    // White (255) is not ink, while a yellow such as 0xF0C000 has a luma of 184, below 0xC0 (192),
    // and is.
    return p->M(px, py) == 0 && Luma(p->C(px, py)) < 0xC0;
  };
  RECT box{ox, oy, ox + cx + (disabled ? 1 : 0), oy + cy + (disabled ? 1 : 0)};
  for (const RECT& r : c.clip.Rects()) {
    // Clip rectangles and box are both in view coordinates, so whatever is left lies inside the
    // view.
    RECT i{std::max(r.left, box.left), std::max(r.top, box.top), std::min(r.right, box.right),
           std::min(r.bottom, box.bottom)};
    if (i.left >= i.right || i.top >= i.bottom) continue;
    for (int vy = i.top; vy < i.bottom; ++vy) {
      for (int vx = i.left; vx < i.right; ++vx) {
        int px = vx - ox, py = vy - oy;
        if (disabled) {
          // Testing the shadow first gives the result of both passes in one. Ink at (5, 5) is
          // drawn dark there and light at (6, 6), unless (6, 6) is ink too; other pixels keep the
          // destination.
          if (ink(px, py)) put(vx, vy, dark);
          else if (ink(px - 1, py - 1)) put(vx, vy, light);
          continue;
        }
        uint32_t d = c.view.Get(vx, vy) & 0x00FFFFFF;
        uint32_t m = p->M(px, py) ? 0x00FFFFFFu : 0u;
        uint32_t col = p->C(px, py) & 0x00FFFFFF;
        switch (diFlags & DI_NORMAL) {
          // With mask 0 the colour replaces the destination; with mask 1 and black the destination
          // stays; with mask 1 and white it is inverted, so 0x123456 becomes 0xEDCBA9.
          case DI_NORMAL: put(vx, vy, (d & m) ^ col); break;
          case DI_MASK: put(vx, vy, m); break;
          case DI_IMAGE: put(vx, vy, col); break;
          default: break;
        }
      }
    }
    g.Touch(i);
  }
  return true;
}

}  // namespace platform::gdi

namespace platform {

// The copy gets its own handle and picture, so even a copy of a system or shared icon can be
// destroyed.
HICON CopyIconPicture(HICON icon) {
  std::shared_ptr<const gdi::Picture> pic = gdi::IconPicture(icon);
  return pic ? gdi::NewIcon(*pic) : nullptr;
}

bool IsIconPicture(HICON icon) { return gdi::IconPicture(icon) != nullptr; }

}  // namespace platform

using namespace platform::gdi;

HICON LoadIconA(HINSTANCE instance, LPCSTR name) {
  if (instance) {
    if (!name) return nullptr;
    Icons& t = I();
    // Integer names are spelled as text, 101 becoming "#101", so both kinds fit one map. The key
    // owns its string and does not depend on the caller's buffer afterwards.
    const auto key = std::make_pair(instance, IS_INTRESOURCE(name)
                                                  ? "#" + std::to_string(reinterpret_cast<uintptr_t>(name))
                                                  : std::string(name));
    {
      // Released again before loading, because NewIcon takes the same mutex, which is not
      // recursive.
      std::lock_guard<std::mutex> lock(t.mu);
      auto it = t.loaded.find(key);
      if (it != t.loaded.end()) return reinterpret_cast<HICON>(it->second);
    }
    Picture p;
    if (!LoadIconResource(instance, name, 32, 32, &p)) return nullptr;  // the finder said why
    HICON icon = NewIcon(ScalePicture(p, 32, 32));
    if (!icon) return nullptr;
    std::lock_guard<std::mutex> lock(t.mu);
    // Two threads may both have missed the lookup above. emplace keeps the first entry, and the
    // later thread drops its own icon and returns the first one's handle.
    const auto [it, first] = t.loaded.emplace(key, reinterpret_cast<uintptr_t>(icon));
    if (!first) {
      t.made.erase(reinterpret_cast<uintptr_t>(icon));  // another thread loaded it meanwhile
      return reinterpret_cast<HICON>(it->second);
    }
    t.shared.insert(it->second);
    return icon;
  }
  // A null name counts as integer 0, matches no system id and ends in the error below, as string
  // names do.
  if (IS_INTRESOURCE(name)) {
    uintptr_t id = reinterpret_cast<uintptr_t>(name);
    for (int i = 0; i < kSystemCount; ++i)
      if (kSystemIds[i] == id) return reinterpret_cast<HICON>(kSystemBase + static_cast<uintptr_t>(i));
  }
  SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
  return nullptr;
}

HICON CreateIconIndirect(PICONINFO info) {
  if (!info || !info->hbmMask) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  int mw = 0, mh = 0;
  std::vector<uint32_t> mask;
  if (!ReadBitmapPixels(info->hbmMask, &mw, &mh, &mask)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Picture p;
  if (info->hbmColor) {
    int w = 0, h = 0;
    std::vector<uint32_t> color;
    // The mask must cover the whole picture.
    if (!ReadBitmapPixels(info->hbmColor, &w, &h, &color) || mw < w || mh < h || !MakePicture(w, h, &p)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    // ReadBitmapPixels sized this to w * h, so it still matches the mask that MakePicture
    // allocated and the picture stays valid.
    p.color = std::move(color);
    // The mask is indexed by its own width mw, as it may be larger than the picture; what lies
    // beyond w and h is ignored.
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) p.M(x, y) = (mask[static_cast<size_t>(y) * mw + x] & 0xFF) ? 1 : 0;
  } else {
    // A monochrome icon: the AND half above the XOR half.
    if (mh < 2 || !MakePicture(mw, mh / 2, &p)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    // A 32 x 64 mask gives a 32 x 32 picture: row 0 supplies the mask of the first row and row 32
    // its colour.
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < mw; ++x) {
        p.M(x, y) = (mask[static_cast<size_t>(y) * mw + x] & 0xFF) ? 1 : 0;
        p.C(x, y) = mask[static_cast<size_t>(y + p.height) * mw + x] & 0x00FFFFFF;
      }
  }
  return NewIcon(std::move(p));
}

BOOL GetIconInfo(HICON icon, PICONINFO info) {
  std::shared_ptr<const Picture> p = IconPicture(icon);
  if (!p || !info) {
    SetLastError(ERROR_INVALID_CURSOR_HANDLE);
    return FALSE;
  }
  HBITMAP color = NewColorBitmap(p->width, p->height, p->color);
  HBITMAP mask = NewMaskBitmap(p->width, p->height, p->mask);
  // If just one bitmap could be made it is deleted again, and `info` is not written, so the caller
  // has nothing to release on failure.
  if (!color || !mask) {
    if (color) DeleteObject(color);
    if (mask) DeleteObject(mask);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  info->fIcon = TRUE;
  // Pictures store no hot spot, so it is worked out from the size: 32 x 32 gives (16, 16).
  info->xHotspot = static_cast<DWORD>(p->width / 2);
  info->yHotspot = static_cast<DWORD>(p->height / 2);
  info->hbmColor = color;
  info->hbmMask = mask;
  return TRUE;
}

BOOL DestroyIcon(HICON icon) {
  uintptr_t v = reinterpret_cast<uintptr_t>(icon);
  if (SystemIndex(v) >= 0) return TRUE;  // shared
  {
    Icons& t = I();
    std::lock_guard<std::mutex> lock(t.mu);
    if (t.shared.count(v)) return TRUE;  // LoadIconA's: it stays
    // This drops the table's reference; a drawing under way on another thread holds its own.
    if (t.made.erase(v)) return TRUE;
  }
  return DestroyCursor(reinterpret_cast<HCURSOR>(icon));  // a copy of a cursor
}

BOOL DrawIconEx(HDC dc, int x, int y, HICON icon, int cx, int cy, UINT step, HBRUSH flickerFree, UINT flags) {
  (void)step;  // no animated cursors
  std::shared_ptr<const Picture> p = IconPicture(icon);
  if (!p) {
    SetLastError(ERROR_INVALID_CURSOR_HANDLE);
    return FALSE;
  }
  // Zero sizes are settled before the brush fill, whose rectangle needs the final size.
  if (cx == 0) cx = (flags & DI_DEFAULTSIZE) ? 32 : p->width;
  if (cy == 0) cy = (flags & DI_DEFAULTSIZE) ? 32 : p->height;
  // With neither bit set DrawPicture would store nothing, so this is treated as a normal draw.
  if ((flags & DI_NORMAL) == 0) flags |= DI_NORMAL;
  if (flickerFree) {
    // Drawn as if off-screen over the brush: the brush shows through the transparent pixels.
    RECT r{x, y, x + cx, y + cy};
    FillRect(dc, &r, flickerFree);
  }
  return DrawPicture(dc, *p, x, y, cx, cy, flags, false) ? TRUE : FALSE;
}

// Size 0 without DI_DEFAULTSIZE means the picture's own size.
BOOL DrawIcon(HDC dc, int x, int y, HICON icon) { return DrawIconEx(dc, x, y, icon, 0, 0, 0, nullptr, DI_NORMAL); }

BOOL DrawStateA(HDC dc, HBRUSH brush, DRAWSTATEPROC proc, LPARAM data, WPARAM extra, int x, int y, int cx, int cy,
                UINT flags) {
  (void)brush;
  (void)proc;
  (void)extra;
  // The low four bits hold the kind and the higher ones the state: 0x0023 is DST_ICON with
  // DSS_DISABLED. For an icon, `data` carries the handle.
  if ((flags & 0x000F) != DST_ICON) {
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return FALSE;
  }
  std::shared_ptr<const Picture> p = IconPicture(reinterpret_cast<HICON>(data));
  if (!p) {
    SetLastError(ERROR_INVALID_CURSOR_HANDLE);
    return FALSE;
  }
  if (cx == 0) cx = p->width;
  if (cy == 0) cy = p->height;
  return DrawPicture(dc, *p, x, y, cx, cy, DI_NORMAL, (flags & DSS_DISABLED) != 0) ? TRUE : FALSE;
}
