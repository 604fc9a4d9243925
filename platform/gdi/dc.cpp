// Device contexts: creation, attributes, saved states, coordinates and clipping.
#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/gdi/gdi_internal.h"

namespace platform::gdi {

// Rgb24 pixels are assembled with the first byte lowest, so bytes 10 20 30 (hex) give 0x302010;
// other formats return the stored 32-bit word. Coordinates are not checked, so callers must stay
// inside the view.
uint32_t PixelView::Get(int x, int y) const {
  if (fmt == Fmt::Rgb24) {
    const uint8_t* p = Row(y) + x * 3;
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16);
  }
  return Row32(y)[x];
}

// The inverse of Get, with the same need for coordinates inside the view. In Rgb24 the top byte of
// v is dropped.
void PixelView::Set(int x, int y, uint32_t v) const {
  if (fmt == Fmt::Rgb24) {
    uint8_t* p = Row(y) + x * 3;
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    return;
  }
  Row32(y)[x] = v;
}

uint32_t Realize(COLORREF c, Fmt fmt) {
  if (fmt != Fmt::Mono) return ToPixel(c & 0x00FFFFFF);
  // The weights add up to 1000, so luma stays within 0 to 255. Pure red gives 76 and becomes 0,
  // while pure green gives 149 and becomes kMonoWhite.
  unsigned luma = (GetRValue(c) * 299u + GetGValue(c) * 587u + GetBValue(c) * 114u) / 1000u;
  return luma >= 128 ? kMonoWhite : 0;
}

// Callers in this file hold Lock() around the lookup and treat a null result as a bad handle.
std::shared_ptr<DcObj> FindDc(HDC dc) { return FindAs<DcObj>(dc, OBJ_DC); }

namespace {

std::shared_ptr<DcObj> NewDc(bool memory) {
  auto dc = std::make_shared<DcObj>();
  dc->memory = memory;
  dc->st.brush = std::static_pointer_cast<BrushObj>(Stock(WHITE_BRUSH));
  dc->st.pen = std::static_pointer_cast<PenObj>(Stock(BLACK_PEN));
  dc->st.font = Stock(SYSTEM_FONT);
  // A memory DC starts with a bitmap because TakeCanvas reads its view without a null test. A
  // target DC draws through its surface instead.
  if (memory) dc->st.bitmap = DefaultBitmap();
  return dc;
}

// The amount to add to a logical point to get a device point. With viewport x 10 and window x 3
// the offset is 7, so logical 5 lands on device 12.
POINT DeviceOffset(const DcState& s) {
  return POINT{s.viewportOrg.x - s.windowOrg.x, s.viewportOrg.y - s.windowOrg.y};
}

// Atomic because the size is set and read without taking Lock().
std::atomic<int> g_screenWidth{1024};
std::atomic<int> g_screenHeight{768};

}  // namespace

// Gathers what drawing needs into the canvas, so the caller can release Lock() before it draws. A
// bitmap canvas is complete on return, but a surface canvas has no view until a CanvasGuard fills
// it in under the surface lock.
bool TakeCanvas(const DcObj& dc, Canvas* out) {
  Canvas& c = *out;
  c.attrs = dc.st;
  POINT d = DeviceOffset(dc.st);
  if (dc.memory) {
    c.bitmap = dc.st.bitmap;
    c.view = c.bitmap->view;
    c.offset = d;
    c.clip = Region(RECT{0, 0, c.view.width, c.view.height});
    if (dc.st.hasClip) c.clip.Intersect(dc.st.clip);
    return true;
  }
  if (!dc.target.surface) return false;
  c.surface = dc.target.surface;
  const POINT o = dc.target.origin;
  c.offset = POINT{o.x + d.x, o.y + d.y};
  c.clip = dc.target.clip;
  if (dc.st.hasClip) {
    // The DC's own clip is relative to its origin, while the target clip is in surface
    // coordinates, so a copy is shifted first. With origin x 100, a clip edge at 10 becomes 110.
    Region own = dc.st.clip;
    own.Offset(o.x, o.y);
    c.clip.Intersect(own);
  }
  return true;
}

// Must be constructed before a surface canvas is drawn on, because it takes the locks and fills in
// the view. The source canvas may be null, or may share the destination's surface.
CanvasGuard::CanvasGuard(Canvas& c, Canvas* src) : c_(c) {
  // Whatever draws here may store into the bitmap.
  if (c.bitmap) c.bitmap->generation.store(NextPixelGeneration(), std::memory_order_relaxed);
  Surface* a = c.surface.get();
  Surface* b = src ? src->surface.get() : nullptr;
  // Two different surfaces are locked together by std::lock, so two threads copying in opposite
  // directions cannot deadlock. When both canvases share one surface, the next branch locks it
  // once.
  if (a && b && a != b) {
    lock_ = std::unique_lock<std::recursive_mutex>(a->lock, std::defer_lock);
    srcLock_ = std::unique_lock<std::recursive_mutex>(b->lock, std::defer_lock);
    std::lock(lock_, srcLock_);
  } else if (a) {
    lock_ = std::unique_lock<std::recursive_mutex>(a->lock);
  } else if (b) {
    lock_ = std::unique_lock<std::recursive_mutex>(b->lock);
  }
  // A surface's size and memory are read only under its lock.
  for (Canvas* k : {&c, src}) {
    // Bitmap canvases are skipped, since TakeCanvas already set their view and bounded their clip.
    if (!k || !k->surface) continue;
    Surface& s = *k->surface;
    k->view = PixelView{reinterpret_cast<uint8_t*>(s.pixels.data()), static_cast<ptrdiff_t>(s.width) * 4, s.width,
                        s.height, Fmt::X32};
    // The fill routines write wherever the clip allows without checking the view, so the clip is
    // cut to the size the surface has now.
    k->clip.Intersect(RECT{0, 0, s.width, s.height});
  }
}

// Grows one bounding box and ignores empty rectangles. Touching (0,0,2,1) and then (5,3,6,4)
// leaves (0,0,6,4), which also covers pixels that were not written.
void CanvasGuard::Touch(const RECT& r) {
  if (r.right <= r.left || r.bottom <= r.top) return;
  if (dirty_.right <= dirty_.left) {
    dirty_ = r;
    return;
  }
  dirty_.left = std::min(dirty_.left, r.left);
  dirty_.top = std::min(dirty_.top, r.top);
  dirty_.right = std::max(dirty_.right, r.right);
  dirty_.bottom = std::max(dirty_.bottom, r.bottom);
}

// Publishes the result of the drawing. Members are destroyed after this body, so the surface locks
// are still held while the dirty area and generation change.
CanvasGuard::~CanvasGuard() {
  // A guard that reports nothing may still have stored: count it as anywhere.
  if (c_.bitmap) c_.bitmap->NoteStore(dirty_.right > dirty_.left ? &dirty_ : nullptr);
  if (!c_.surface) return;
  Surface& s = *c_.surface;
  s.MarkDirty(dirty_);
  // Even a store that touched nothing it reported counts as a change.
  if (!storedNothing_) s.generation = NextPixelGeneration();
  if (copy_) {
    s.lastCopy = std::move(*copy_);
    // Stamped after the generation has moved on, so the copy record matches the surface until the
    // next change; stamping it earlier would leave it already out of date.
    s.lastCopy.generation = s.generation;
  }
}

// Adds to the change box only while a baseline is set. A null rectangle stands for the whole
// bitmap, and UnionRect ignores an empty operand, so the first store replaces the empty starting
// box.
void BitmapObj::NoteStore(const RECT* r) {
  std::lock_guard<std::mutex> lock(changesMu_);
  if (!changesFrom_) return;
  const RECT all{0, 0, view.width, view.height};
  UnionRect(&changes_, &changes_, r ? r : &all);
}

// Starts a new baseline with an empty change box. Passing 0 turns tracking off, because NoteStore
// and ChangesSince both read 0 as no baseline.
void BitmapObj::TrackChangesFrom(uint64_t g) {
  std::lock_guard<std::mutex> lock(changesMu_);
  changesFrom_ = g;
  changes_ = RECT{0, 0, 0, 0};
}

// Answers only for the exact baseline being tracked. On false the box is not written; true with an
// empty box means no store has been noted since the baseline.
bool BitmapObj::ChangesSince(uint64_t g, RECT* box) {
  std::lock_guard<std::mutex> lock(changesMu_);
  if (!changesFrom_ || changesFrom_ != g) return false;
  *box = changes_;
  return true;
}

// Fills x0 up to but not including x1 on one row, in the view's coordinates. A span of 0 to 10
// against a clip rectangle of 4 to 8 writes pixels 4 to 7 and reports just those.
void FillSpan(const Canvas& c, int y, int x0, int x1, uint32_t v, CanvasGuard& g) {
  for (const RECT& r : c.clip.Rects()) {
    if (y < r.top || y >= r.bottom) continue;
    int a = std::max(x0, static_cast<int>(r.left)), b = std::min(x1, static_cast<int>(r.right));
    if (a >= b) continue;
    // Three-byte pixels cannot be filled as 32-bit words, so they go through Set one at a time.
    if (c.view.fmt == Fmt::Rgb24) {
      for (int x = a; x < b; ++x) c.view.Set(x, y, v);
    } else {
      std::fill(c.view.Row32(y) + a, c.view.Row32(y) + b, v);
    }
    g.Touch(RECT{a, y, b, y + 1});
  }
}

void FillBox(const Canvas& c, const RECT& box, uint32_t v, CanvasGuard& g) {
  for (const RECT& r : c.clip.Rects()) {
    RECT i{std::max(r.left, box.left), std::max(r.top, box.top), std::min(r.right, box.right),
           std::min(r.bottom, box.bottom)};
    // A clip rectangle that misses the box gives an inverted or empty intersection, which must not
    // reach the row arithmetic below.
    if (i.left >= i.right || i.top >= i.bottom) continue;
    for (int y = i.top; y < i.bottom; ++y) {
      if (c.view.fmt == Fmt::Rgb24) {
        for (int x = i.left; x < i.right; ++x) c.view.Set(x, y, v);
      } else {
        std::fill(c.view.Row32(y) + i.left, c.view.Row32(y) + i.right, v);
      }
    }
    g.Touch(i);
  }
}

}  // namespace platform::gdi

using namespace platform::gdi;
using platform::Region;

namespace platform {

// Refusing a target without a surface here means TakeCanvas finds one later. The handle is given
// back through ReleaseTargetDc, as DeleteDC accepts memory DCs only.
HDC CreateDcForTarget(const DrawTarget& target) {
  if (!target.surface) return nullptr;
  auto lock = Lock();
  auto dc = NewDc(false);
  dc->target = target;
  return reinterpret_cast<HDC>(Add(dc));
}

BOOL ReleaseTargetDc(HDC hdc) {
  auto lock = Lock();
  std::shared_ptr<DcObj> dc = FindDc(hdc);
  // The mirror of the test in DeleteDC, so each kind of DC has one way to be removed.
  if (!dc || dc->memory) return FALSE;
  Remove(dc.get());
  return TRUE;
}

void SetVirtualScreenSize(int width, int height) {
  // Negative sizes are stored as 0.
  g_screenWidth = std::max(width, 0);
  g_screenHeight = std::max(height, 0);
}

SIZE GetVirtualScreenSize() { return SIZE{g_screenWidth.load(), g_screenHeight.load()}; }

}  // namespace platform

HDC CreateCompatibleDC(HDC hdc) {
  auto lock = Lock();
  // The given DC is only checked for being valid; the new one starts from the defaults in NewDc
  // and takes nothing from it. A null handle is accepted.
  if (hdc && !FindDc(hdc)) return nullptr;
  return reinterpret_cast<HDC>(Add(NewDc(true)));
}

BOOL DeleteDC(HDC hdc) {
  auto lock = Lock();
  std::shared_ptr<DcObj> dc = FindDc(hdc);
  if (!dc || !dc->memory) return FALSE;
  // The selected objects stay alive: their owners delete them.
  Remove(dc.get());
  return TRUE;
}

int SaveDC(HDC hdc) {
  auto lock = Lock();
  std::shared_ptr<DcObj> dc = FindDc(hdc);
  if (!dc) return 0;
  dc->saved.push_back(dc->st);
  // The new depth doubles as the level to pass to RestoreDC: the first save returns 1.
  return static_cast<int>(dc->saved.size());
}

BOOL RestoreDC(HDC hdc, int saved) {
  auto lock = Lock();
  std::shared_ptr<DcObj> dc = FindDc(hdc);
  if (!dc || saved == 0) return FALSE;
  int n = static_cast<int>(dc->saved.size());
  // Positive values name a level counted from 1, negative ones count back from the latest. With
  // three saved states, 1 gives index 0 and -1 gives index 2; -4 gives -1 and is refused below.
  int index = saved > 0 ? saved - 1 : n + saved;
  if (index < 0 || index >= n) return FALSE;
  dc->st = dc->saved[static_cast<size_t>(index)];
  // Drops the restored level and everything above it, so restoring level 2 of 3 leaves one. This
  // must follow the copy, which reads the entry being dropped.
  dc->saved.resize(static_cast<size_t>(index));
  return TRUE;
}

int GetDeviceCaps(HDC hdc, int index) {
  {
    // The lock covers only the handle check, because the answers below do not depend on the DC.
    auto lock = Lock();
    if (!FindDc(hdc)) return 0;
  }
  switch (index) {
    case HORZRES: return platform::GetVirtualScreenSize().cx;
    case VERTRES: return platform::GetVirtualScreenSize().cy;
    case BITSPIXEL: return 32;
    case PLANES: return 1;
    case RASTERCAPS: return 0x0001 | 0x0080 | 0x0800;  // bit blits, DIBs, stretching; no palette
    case LOGPIXELSX:
    case LOGPIXELSY: return 96;
    default: return 0;
  }
}

int SetMapMode(HDC hdc, int mode) {
  auto lock = Lock();
  // MM_TEXT is the one mode supported, so it is also always the previous mode to return.
  if (!FindDc(hdc) || mode != MM_TEXT) return 0;
  return MM_TEXT;
}

namespace {

// Runs f on the state under Lock(). With a bad handle f is not called, so the setters below return
// the initial value of their prev variable as the failure result.
template <class F>
BOOL WithState(HDC hdc, F f) {
  auto lock = Lock();
  std::shared_ptr<DcObj> dc = FindDc(hdc);
  if (!dc) return FALSE;
  f(dc->st);
  return TRUE;
}

void SetPoint(POINT& p, int x, int y, LPPOINT old) {
  // The old point is handed out before it is overwritten.
  if (old) *old = p;
  p = POINT{x, y};
}

}  // namespace

BOOL SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT old) {
  return WithState(hdc, [&](DcState& s) { SetPoint(s.viewportOrg, x, y, old); });
}

BOOL OffsetViewportOrgEx(HDC hdc, int dx, int dy, LPPOINT old) {
  // The sums are passed by value, so they are worked out from the old origin before SetPoint
  // changes it.
  return WithState(hdc, [&](DcState& s) { SetPoint(s.viewportOrg, s.viewportOrg.x + dx, s.viewportOrg.y + dy, old); });
}

BOOL SetWindowOrgEx(HDC hdc, int x, int y, LPPOINT old) {
  return WithState(hdc, [&](DcState& s) { SetPoint(s.windowOrg, x, y, old); });
}

BOOL SetBrushOrgEx(HDC hdc, int x, int y, LPPOINT old) {
  return WithState(hdc, [&](DcState& s) { SetPoint(s.brushOrg, x, y, old); });
}

int SetGraphicsMode(HDC hdc, int mode) {
  // A bad mode and a bad handle both return 0, which is not a valid mode.
  if (mode != GM_COMPATIBLE && mode != GM_ADVANCED) return 0;
  int prev = 0;
  WithState(hdc, [&](DcState& s) { prev = s.graphicsMode; s.graphicsMode = mode; });
  return prev;
}

int SetStretchBltMode(HDC hdc, int mode) {
  if (mode < BLACKONWHITE || mode > HALFTONE) return 0;
  int prev = 0;
  WithState(hdc, [&](DcState& s) { prev = s.stretchMode; s.stretchMode = mode; });
  return prev;
}

COLORREF SetBkColor(HDC hdc, COLORREF color) {
  COLORREF prev = CLR_INVALID;
  // Clearing the top byte means a color stored here can never equal CLR_INVALID, which is left to
  // mean failure.
  WithState(hdc, [&](DcState& s) { prev = s.bkColor; s.bkColor = color & 0x00FFFFFF; });
  return prev;
}

COLORREF SetTextColor(HDC hdc, COLORREF color) {
  COLORREF prev = CLR_INVALID;
  WithState(hdc, [&](DcState& s) { prev = s.textColor; s.textColor = color & 0x00FFFFFF; });
  return prev;
}

int SetBkMode(HDC hdc, int mode) {
  if (mode != TRANSPARENT && mode != OPAQUE) return 0;
  int prev = 0;
  WithState(hdc, [&](DcState& s) { prev = s.bkMode; s.bkMode = mode; });
  return prev;
}

int SelectClipRgn(HDC hdc, HRGN region) {
  auto lock = Lock();
  std::shared_ptr<DcObj> dc = FindDc(hdc);
  if (!dc) return ERROR;
  if (!region) {
    // The flag separates having no clip from having an empty one: without it drawing is bounded
    // only by the target, while an empty region with the flag set hides everything.
    dc->st.hasClip = false;
    dc->st.clip.Clear();
    return SIMPLEREGION;
  }
  auto r = FindAs<RegionObj>(region, OBJ_REGION);
  if (!r) return ERROR;
  dc->st.hasClip = true;
  // The region is taken as device coordinates and is not shifted by the origins, unlike the
  // rectangle given to IntersectClipRect.
  dc->st.clip = r->rgn;
  return ClipKind(dc->st.clip);
}

int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom) {
  auto lock = Lock();
  std::shared_ptr<DcObj> dc = FindDc(hdc);
  if (!dc) return ERROR;
  DcState& s = dc->st;
  POINT d = DeviceOffset(s);
  // The clip is kept in device coordinates, so later changes to the origins do not move it. With
  // an x offset of 7, a left edge of 5 is stored as 12.
  RECT r{left + d.x, top + d.y, right + d.x, bottom + d.y};
  if (s.hasClip) {
    s.clip.Intersect(r);
  } else {
    // With no clip set there is nothing to intersect, so the rectangle itself becomes the clip.
    s.clip = Region(r);
    s.hasClip = true;
  }
  return ClipKind(s.clip);
}

// Reports the bounds of the effective clip, which is the DC's own clip cut by the bitmap or by the
// target clip and surface size, in logical coordinates.
int GetClipBox(HDC hdc, LPRECT rect) {
  Canvas c;
  {
    auto lock = Lock();
    std::shared_ptr<DcObj> dc = FindDc(hdc);
    if (!dc || !rect || !TakeCanvas(*dc, &c)) return ERROR;
  }
  // A surface canvas has its clip cut to the surface size only here, so the clip must not be read
  // earlier. Lock() has already been released by this point.
  CanvasGuard g(c);
  if (c.clip.Empty()) {
    *rect = RECT{0, 0, 0, 0};
    return NULLREGION;
  }
  // Subtracting the canvas offset undoes the logical to device shift, including the target origin
  // for a surface.
  RECT b = c.clip.Box();
  *rect = RECT{b.left - c.offset.x, b.top - c.offset.y, b.right - c.offset.x, b.bottom - c.offset.y};
  return ClipKind(c.clip);
}
