// Update regions, paint messages and the device contexts of windows. Every
// window draws into its top-level window's surface. A window's drawing leaves
// out its children only with WS_CLIPCHILDREN and the siblings above it only
// with WS_CLIPSIBLINGS; what a paint covers of other windows is painted again
// after it, parents before children and lower siblings before higher ones.
#include <algorithm>

#include "platform/display/display.h"
#include "platform/gdi/draw_target.h"
#include "platform/user/internal.h"

namespace platform::user {
namespace {

constexpr uint32_t kBorderPixel = 0x000000;      // WS_BORDER: black
constexpr uint32_t kClientEdgePixel = 0xACA899;  // WS_EX_CLIENTEDGE: the button shadow colour

RECT Offset(RECT r, int dx, int dy) {
  OffsetRect(&r, dx, dy);
  return r;
}

Region OffsetRegion(Region r, int dx, int dy) {
  r.Offset(dx, dy);
  return r;
}

bool ClipsChildren(const Window* w) { return (w->style & WS_CLIPCHILDREN) != 0; }

// What w may draw of `screenRect` (a part of w) on its surface, in screen
// coordinates: within every ancestor's client area, without the siblings above
// a window of the chain that asks for WS_CLIPSIBLINGS, and without w's
// children when `clipChildren`.
Region VisibleScreenRegion(Window* w, const RECT& screenRect, bool clipChildren) {
  if (!IsVisible(w)) return {};
  Region r(screenRect);
  Window* cur = w;
  while (cur->parent) {
    Window* p = cur->parent;
    r.Intersect(ClientScreenRect(p));
    if (cur->style & WS_CLIPSIBLINGS)
      for (Window* sib : p->children) {
        if (sib == cur) break;
        if (sib->style & WS_VISIBLE) r.Subtract(ScreenRectOf(sib));
      }
    cur = p;
  }
  r.Intersect(ScreenRectOf(cur));  // a top-level window's frame is on its surface too
  if (clipChildren)
    for (Window* c : w->children)
      if (c->style & WS_VISIBLE) r.Subtract(ScreenRectOf(c));
  return r;
}

// Where a window's DC draws: its top-level surface, with (0, 0) at the client
// area (or the window rectangle) and clipped to `clipScreen`.
DrawTarget TargetFor(Window* w, bool wholeWindow, const Region& clipScreen) {
  Window* top = TopOf(w);
  POINT base = WindowOrigin(top);  // the surface holds the whole window
  POINT o = wholeWindow ? WindowOrigin(w) : ClientOrigin(w);
  DrawTarget t;
  t.surface = top->surface;
  t.origin = POINT{o.x - base.x, o.y - base.y};
  t.clip = OffsetRegion(clipScreen, -base.x, -base.y);
  return t;
}

void PresentTop(Window* top) {
  if (!top || !top->surface) return;
  RECT dirty;
  {
    std::lock_guard<std::recursive_mutex> sl(top->surface->lock);
    dirty = top->surface->dirty;
  }
  if (!IsRectEmpty(&dirty)) display::Current().Present(top->hwnd, dirty);
}

void DrawFrame(Window* w) {
  w->frameDirty = false;
  Window* top = TopOf(w);
  if (!HasNonClient(w) || !top->surface) return;
  Region frame = VisibleScreenRegion(w, ScreenRectOf(w), false);
  frame.Subtract(ClientScreenRect(w));
  if (frame.Empty()) return;
  POINT base = WindowOrigin(top);
  frame.Offset(-base.x, -base.y);
  Surface& s = *top->surface;
  std::lock_guard<std::recursive_mutex> sl(s.lock);
  if (Border(w)) s.Fill(frame, frame.Box(), (w->style & WS_BORDER) ? kBorderPixel : kClientEdgePixel);
  DrawScrollBars(w, s, frame);  // over the frame's pixels where the bars lie
}

void InvalidateArea(Window* w, const RECT& clientRect, bool erase);

// Child c and everything in it must be painted again where it meets
// `parentClientRect` (its parent's client coordinates).
void InvalidateChildIn(Window* c, const RECT& parentClientRect, bool erase) {
  RECT inter;
  if (!(c->style & WS_VISIBLE) || !IntersectRect(&inter, &parentClientRect, &c->rect)) return;
  if (HasNonClient(c)) {
    c->frameDirty = true;
    Wake(*c->queue);
  }
  RECT in = NonClientInsets(c);
  InvalidateArea(c, Offset(parentClientRect, -(c->rect.left + in.left), -(c->rect.top + in.top)), erase);
}

void InvalidateArea(Window* w, const RECT& clientRect, bool erase) {
  AddUpdate(w, Region(clientRect), erase);
  for (Window* c : w->children) InvalidateChildIn(c, clientRect, erase);
}

// w is about to paint `screen` (what it may draw of its update region). What
// that covers of windows drawn on top of it, its children unless it clips
// them and the siblings above each window of its chain that does not clip
// them, is painted again after it, whole: their pixels there are gone.
void RepaintCovered(Window* w, const Region& screen) {
  for (const RECT& sr : screen.Rects()) {
    if (!ClipsChildren(w)) {
      POINT o = ClientOrigin(w);
      for (Window* c : w->children) InvalidateChildIn(c, Offset(sr, -o.x, -o.y), true);
    }
    for (Window* cur = w; cur->parent; cur = cur->parent) {
      if (cur->style & WS_CLIPSIBLINGS) continue;
      POINT o = ClientOrigin(cur->parent);
      for (Window* sib : cur->parent->children) {
        if (sib == cur) break;
        InvalidateChildIn(sib, Offset(sr, -o.x, -o.y), true);
      }
    }
  }
}

// The desktop: our visible top-level windows composed bottom-up over a plain background.
std::shared_ptr<Surface> ComposeDesktop() {
  RECT screen = display::Current().ScreenRect();
  auto d = std::make_shared<Surface>();
  d->Resize(screen.right - screen.left, screen.bottom - screen.top, 0x000000);
  const auto& tl = S().topLevel;
  for (auto it = tl.rbegin(); it != tl.rend(); ++it) {
    Window* top = *it;
    if (!(top->style & WS_VISIBLE) || (top->style & WS_MINIMIZE) || !top->surface) continue;
    Surface& s = *top->surface;
    std::lock_guard<std::recursive_mutex> sl(s.lock);
    int ox = top->rect.left - screen.left, oy = top->rect.top - screen.top;
    for (int y = 0; y < s.height; ++y) {
      int dy = oy + y;
      if (dy < 0 || dy >= d->height) continue;
      for (int x = 0; x < s.width; ++x) {
        int dx = ox + x;
        if (dx >= 0 && dx < d->width) d->Row(dy)[dx] = s.Row(y)[x] & 0xFFFFFF;
      }
    }
  }
  d->dirty = RECT{0, 0, 0, 0};
  return d;
}

HDC DesktopDc() {
  DrawTarget t;
  // Read outside the layer's lock: the window system answers in its own time.
  display::Backend& backend = display::Current();
  auto shown = std::make_shared<Surface>();
  if (backend.ReadScreen(backend.ScreenRect(), shown.get())) {
    t.surface = shown;
  } else {
    Lock lk(S().mu);
    t.surface = ComposeDesktop();
  }
  t.clip = Region(RECT{0, 0, t.surface->width, t.surface->height});
  return CreateDcForTarget(t);
}

}  // namespace

RECT ClientScreenRect(const Window* w) {
  POINT o = ClientOrigin(w);
  SIZE s = ClientSize(w);
  return RECT{o.x, o.y, o.x + s.cx, o.y + s.cy};
}

RECT ScreenRectOf(const Window* w) {
  if (w == S().desktop) return display::Current().ScreenRect();
  POINT o = WindowOrigin(w);
  SIZE s = WindowSize(w);
  return RECT{o.x, o.y, o.x + s.cx, o.y + s.cy};
}

Region VisibleClientRegion(Window* w, bool clipChildren) {
  POINT o = ClientOrigin(w);
  return OffsetRegion(VisibleScreenRegion(w, ClientScreenRect(w), clipChildren), -o.x, -o.y);
}

namespace {
// Whether the one rectangle of `update` holds all of r.
bool Covers(const Region& update, const Region& r) {
  if (update.Rects().size() != 1) return false;
  const RECT& u = update.Rects()[0];
  for (const RECT& q : r.Rects())
    if (q.left < u.left || q.top < u.top || q.right > u.right || q.bottom > u.bottom) return false;
  return true;
}
}  // namespace

void AddUpdate(Window* w, const Region& r, bool erase) {
  if (w == S().desktop || w->destroying) return;
  // A control invalidating itself on every change mostly finds that done.
  if (Covers(w->update, r) && (w->erase || !erase)) {
    Wake(*w->queue);
    return;
  }
  Region v = VisibleClientRegion(w, ClipsChildren(w));
  v.Intersect(r);
  if (v.Empty()) return;
  w->update.Union(v);
  if (erase) w->erase = true;
  Wake(*w->queue);
}

void InvalidateTree(Window* w, bool erase) {
  SIZE c = ClientSize(w);
  AddUpdate(w, Region(RECT{0, 0, c.cx, c.cy}), erase);
  if (HasNonClient(w)) {
    w->frameDirty = true;
    Wake(*w->queue);
  }
  for (Window* child : w->children)
    if (child->style & WS_VISIBLE) InvalidateTree(child, erase);
}

void InvalidateExposed(Window* parent, const RECT& parentClientRect) { InvalidateArea(parent, parentClientRect, true); }

void ClearUpdates(Window* w) {
  w->update.Clear();
  w->erase = false;
  w->frameDirty = false;
  for (Window* c : w->children) ClearUpdates(c);
}

namespace {
// The shown windows of w's tree in the order they paint: a parent before its
// children, the lowest sibling first, so what lies on top is drawn last.
void PaintOrder(Window* w, std::vector<Window*>& out) {
  if (!(w->style & WS_VISIBLE)) return;
  out.push_back(w);
  for (auto it = w->children.rbegin(); it != w->children.rend(); ++it) PaintOrder(*it, out);
}

// The first window of `q` with something to paint in the tree of `w`, in paint order.
Window* FirstToPaint(Window* w, const ThreadQueue& q, const Window* filter) {
  if (!(w->style & WS_VISIBLE)) return nullptr;
  if (w->queue.get() == &q && !w->update.Empty() && (!filter || w == filter || IsDescendant(filter, w))) return w;
  for (auto it = w->children.rbegin(); it != w->children.rend(); ++it)
    if (Window* found = FirstToPaint(*it, q, filter)) return found;
  return nullptr;
}
}  // namespace

Window* FindPaintWindow(ThreadQueue& q, HWND filter) {
  Window* f = nullptr;
  if (filter) {
    if (filter == reinterpret_cast<HWND>(static_cast<intptr_t>(-1))) return nullptr;
    f = Find(filter);
    if (!f) return nullptr;
  }
  for (Window* w : q.windows) {
    if (!w->frameDirty) continue;
    Window* top = TopOf(w);
    DrawFrame(w);
    PresentTop(top);
  }
  bool any = false;
  for (Window* w : q.windows)
    if (!w->update.Empty() && IsVisible(w)) {
      any = true;
      break;
    }
  if (!any) return nullptr;
  for (Window* top : S().topLevel)
    if (Window* w = FirstToPaint(top, q, f)) return w;
  return nullptr;
}

}  // namespace platform::user

using namespace platform::user;
namespace display = platform::display;
using platform::DrawTarget;
using platform::Region;

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
  Lock lk(S().mu);
  if (!hwnd) {
    for (Window* top : S().topLevel) InvalidateTree(top, erase != FALSE);
    return TRUE;
  }
  Window* w = Find(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  SIZE c = ClientSize(w);
  AddUpdate(w, Region(rect ? *rect : RECT{0, 0, c.cx, c.cy}), erase != FALSE);
  return TRUE;
}

BOOL ValidateRect(HWND hwnd, const RECT* rect) {
  Lock lk(S().mu);
  Window* w = Find(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (rect)
    w->update.Subtract(*rect);
  else
    w->update.Clear();
  if (w->update.Empty()) w->erase = false;
  return TRUE;
}

BOOL GetUpdateRect(HWND hwnd, LPRECT rect, BOOL) {
  Lock lk(S().mu);
  Window* w = Find(hwnd);
  if (!w) return FALSE;
  RECT box = w->update.Empty() ? RECT{0, 0, 0, 0} : w->update.Box();
  if (rect) *rect = box;
  return w->update.Empty() ? FALSE : TRUE;
}

BOOL UpdateWindow(HWND hwnd) {
  // Every window of the tree in paint order: a paint only ever adds work
  // further on (children, siblings above), so one pass paints it all.
  std::vector<HWND> order;
  {
    Lock lk(S().mu);
    Window* w = Find(hwnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    if (!IsVisible(w)) return TRUE;
    std::vector<Window*> tree;
    PaintOrder(w, tree);
    for (Window* cur : tree) {
      if (cur->frameDirty) DrawFrame(cur);
      order.push_back(cur->hwnd);
    }
    PresentTop(TopOf(w));
  }
  for (HWND h : order) {
    bool pending;
    {
      Lock lk(S().mu);
      Window* w = Find(h);
      pending = w && !w->update.Empty() && IsVisible(w);
      if (w && w->frameDirty && IsVisible(w)) {
        DrawFrame(w);
        PresentTop(TopOf(w));
      }
    }
    if (pending) SendMessageA(h, WM_PAINT, 0, 0);
  }
  return TRUE;
}

HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT ps) {
  if (!ps) return nullptr;
  *ps = PAINTSTRUCT{};
  DrawTarget t;
  bool erase;
  RECT box{0, 0, 0, 0};
  {
    Lock lk(S().mu);
    Window* w = Find(hwnd);
    if (!w || w == S().desktop || !TopOf(w)->surface) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    Region upd = w->update;
    upd.Intersect(VisibleClientRegion(w, ClipsChildren(w)));
    erase = w->erase;
    w->update.Clear();
    w->erase = false;
    if (w->frameDirty) DrawFrame(w);
    if (!upd.Empty()) box = upd.Box();
    POINT o = ClientOrigin(w);
    Region screen = OffsetRegion(upd, o.x, o.y);
    RepaintCovered(w, screen);
    t = TargetFor(w, false, screen);
  }
  HDC dc = platform::CreateDcForTarget(t);
  ps->hdc = dc;
  ps->rcPaint = box;
  if (erase && dc) ps->fErase = SendMessageA(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) ? FALSE : TRUE;
  return dc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps) {
  if (!ps) return FALSE;
  if (ps->hdc) platform::ReleaseTargetDc(ps->hdc);
  Lock lk(S().mu);
  if (Window* w = Find(hwnd)) PresentTop(TopOf(w));
  return TRUE;
}

namespace {

// GetDC and GetWindowDC differ only in whether the frame belongs to the DC.
HDC WindowDc(HWND hwnd, bool whole) {
  DrawTarget t;
  {
    Lock lk(S().mu);
    Window* w = hwnd ? Find(hwnd) : nullptr;
    if (hwnd && !w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    if (!w || w == S().desktop) {
      lk.unlock();
      return DesktopDc();
    }
    if (!TopOf(w)->surface) return nullptr;
    t = TargetFor(w, whole, VisibleScreenRegion(w, whole ? ScreenRectOf(w) : ClientScreenRect(w), ClipsChildren(w)));
  }
  return platform::CreateDcForTarget(t);
}

}  // namespace

HDC GetDC(HWND hwnd) { return WindowDc(hwnd, false); }

HDC GetWindowDC(HWND hwnd) { return WindowDc(hwnd, true); }

int ReleaseDC(HWND hwnd, HDC dc) {
  if (!dc) return 0;
  BOOL ok = platform::ReleaseTargetDc(dc);
  Lock lk(S().mu);
  if (Window* w = Find(hwnd)) PresentTop(TopOf(w));
  return ok ? 1 : 0;
}
