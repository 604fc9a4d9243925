// A window's own scroll bars: where they lie in the non-client area, how they
// look (arrows, track, a thumb sized by page and range), and how a press on
// them becomes WM_VSCROLL / WM_HSCROLL for the window until its release.
#include "platform/user/scrollbar.h"

#include <algorithm>

#include "platform/gdi/gdi.h"
#include "platform/user/internal.h"

namespace platform::user {
namespace {

constexpr int kMinThumb = 8;

// A bar laid out along its length, in screen coordinates.
struct Layout {
  RECT rect{};
  bool vertical = true;
  int start = 0, length = 0;  // the bar's first coordinate along its length, and the length
  int arrow = 0;              // each arrow button's length
  int thumbStart = 0;         // from `start`
  int thumbLength = 0;        // 0: no thumb (nothing to scroll, or no room)
};

int64_t Range(const ScrollBar& b) { return int64_t{b.max} - b.min + 1; }
int Page(const ScrollBar& b) { return static_cast<int>(std::clamp<int64_t>(b.page, 0, std::max<int64_t>(Range(b), 0))); }
bool Scrollable(const ScrollBar& b) { return b.max > b.min && Page(b) < Range(b); }
int MaxPos(const ScrollBar& b) { return static_cast<int>(int64_t{b.max} - std::max(Page(b) - 1, 0)); }

RECT BarRect(const Window* w, int bar) {
  RECT c = ClientScreenRect(w);
  if (bar == SB_VERT) return RECT{c.right, c.top, c.right + kScrollBarSize, c.bottom};
  return RECT{c.left, c.bottom, c.right, c.bottom + kScrollBarSize};
}

bool Shown(const Window* w, int bar) { return (w->style & (bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL)) != 0; }

// The bar's parts, with the thumb at `pos`.
Layout LayOut(const Window* w, int bar, int pos) {
  const ScrollBar& b = w->bars[bar];
  Layout l;
  l.rect = BarRect(w, bar);
  l.vertical = bar == SB_VERT;
  l.start = l.vertical ? l.rect.top : l.rect.left;
  l.length = std::max<int>(0, l.vertical ? l.rect.bottom - l.rect.top : l.rect.right - l.rect.left);
  l.arrow = std::min(kScrollBarSize, l.length / 2);
  int track = l.length - 2 * l.arrow;
  if (!Scrollable(b) || track <= 0) return l;
  int64_t range = Range(b);
  int page = Page(b);
  int thumb = page ? static_cast<int>(int64_t{track} * page / range) : kScrollBarSize;
  thumb = std::max(thumb, kMinThumb);
  if (thumb > track) return l;
  int64_t span = int64_t{MaxPos(b)} - b.min;
  int64_t at = std::clamp<int64_t>(int64_t{pos} - b.min, 0, span);
  l.thumbLength = thumb;
  l.thumbStart = l.arrow + static_cast<int>((track - thumb) * at / span);
  return l;
}

int PartAt(const Layout& l, POINT pt) {
  int along = (l.vertical ? pt.y : pt.x) - l.start;
  if (along < 0 || along >= l.length) return kPartNone;
  if (along < l.arrow) return kPartLineUp;
  if (along >= l.length - l.arrow) return kPartLineDown;
  if (!l.thumbLength) return kPartNone;
  if (along < l.thumbStart) return kPartPageUp;
  if (along >= l.thumbStart + l.thumbLength) return kPartPageDown;
  return kPartThumb;
}

// A rectangle along the bar, from `from` to `to` (offsets from its start).
RECT Along(const Layout& l, int from, int to) {
  if (l.vertical) return RECT{l.rect.left, l.start + from, l.rect.right, l.start + to};
  return RECT{l.start + from, l.rect.top, l.start + to, l.rect.bottom};
}

// Draws into a surface within a clip region; rectangles in screen coordinates.
struct Painter {
  Surface& s;
  const Region& clip;  // surface coordinates
  POINT base;          // the surface's screen origin

  void Sys(RECT r, int index) {
    OffsetRect(&r, -base.x, -base.y);
    const COLORREF c = GetSysColor(index);
    s.Fill(clip, r, (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c));
  }
  // A frame one pixel wide: `lit` at the top and left, `dark` at the bottom and right.
  void Edge(const RECT& r, int lit, int dark) {
    Sys(RECT{r.left, r.top, r.right - 1, r.top + 1}, lit);
    Sys(RECT{r.left, r.top, r.left + 1, r.bottom - 1}, lit);
    Sys(RECT{r.left, r.bottom - 1, r.right, r.bottom}, dark);
    Sys(RECT{r.right - 1, r.top, r.right, r.bottom}, dark);
  }
  // A raised button face, or a flat pushed one.
  void Button(RECT r, bool pushed) {
    Sys(r, COLOR_BTNFACE);
    if (r.right - r.left < 2 || r.bottom - r.top < 2) return;
    if (pushed) {
      Edge(r, COLOR_BTNSHADOW, COLOR_BTNSHADOW);
      return;
    }
    Edge(r, COLOR_3DLIGHT, COLOR_3DDKSHADOW);
    InflateRect(&r, -1, -1);
    if (r.right - r.left >= 2 && r.bottom - r.top >= 2) Edge(r, COLOR_BTNHIGHLIGHT, COLOR_BTNSHADOW);
  }
  // An arrow head of four lines pointing away from the bar's middle.
  void Arrow(const RECT& r, bool vertical, bool towardStart, bool enabled, bool pushed) {
    int shift = pushed ? 1 : 0;
    int cx = (r.left + r.right) / 2 + shift, cy = (r.top + r.bottom) / 2 + shift;
    int index = enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT;
    for (int i = 0; i < 4; ++i) {
      int step = towardStart ? i - 2 : 1 - i;  // the tip is the one-pixel line
      if (vertical)
        Sys(RECT{cx - i, cy + step, cx + i + 1, cy + step + 1}, index);
      else
        Sys(RECT{cx + step, cy - i, cx + step + 1, cy + i + 1}, index);
    }
  }
};

void DrawBar(Painter& p, const Window* w, int bar) {
  const ScrollBar& b = w->bars[bar];
  const ScrollTracking& t = S().scrolling;
  bool dragging = t.hwnd == w->hwnd && t.bar == bar && t.part == kPartThumb;
  Layout l = LayOut(w, bar, dragging ? t.trackPos : b.pos);
  bool enabled = Scrollable(b);
  p.Sys(l.rect, COLOR_3DLIGHT);
  if (l.thumbLength) {
    // The held part of the track shows dark while the press lasts.
    if (b.pressed == kPartPageUp) p.Sys(Along(l, l.arrow, l.thumbStart), COLOR_3DDKSHADOW);
    if (b.pressed == kPartPageDown) p.Sys(Along(l, l.thumbStart + l.thumbLength, l.length - l.arrow), COLOR_3DDKSHADOW);
    p.Button(Along(l, l.thumbStart, l.thumbStart + l.thumbLength), false);
  }
  RECT first = Along(l, 0, l.arrow), last = Along(l, l.length - l.arrow, l.length);
  p.Button(first, b.pressed == kPartLineUp);
  p.Button(last, b.pressed == kPartLineDown);
  p.Arrow(first, l.vertical, true, enabled, b.pressed == kPartLineUp);
  p.Arrow(last, l.vertical, false, enabled, b.pressed == kPartLineDown);
}

UINT ScrollMessage(int bar) { return bar == SB_VERT ? WM_VSCROLL : WM_HSCROLL; }

// Ends a held press: the part pops out, the capture goes unless the window
// held it before the press (a dropped list keeps its own).
void EndTracking(HWND hwnd) {
  bool keep;
  {
    Lock lk(S().mu);
    ScrollTracking& t = S().scrolling;
    if (t.hwnd != hwnd) return;
    if (Window* w = Find(hwnd)) {
      w->bars[t.bar].pressed = kPartNone;
      w->frameDirty = true;
      Wake(*w->queue);
    }
    keep = t.keepCapture;
    t = ScrollTracking{};
  }
  if (!keep && GetCapture() == hwnd) ReleaseCapture();
}

void Press(HWND hwnd, int bar, POINT pt) {
  int part;
  {
    Lock lk(S().mu);
    Window* w = Find(hwnd);
    if (!w) return;
    ScrollBar& b = w->bars[bar];
    Layout l = LayOut(w, bar, b.pos);
    part = Scrollable(b) ? PartAt(l, pt) : kPartNone;
    if (part == kPartNone) return;  // nothing to scroll: the press does nothing
    int along = (l.vertical ? pt.y : pt.x) - l.start;
    S().scrolling = ScrollTracking{hwnd, bar, part, along - l.thumbStart, b.pos, S().pointer.capture == hwnd};
    b.pressed = part;
    w->frameDirty = true;
    Wake(*w->queue);
  }
  SetCapture(hwnd);
  WPARAM code = part == kPartLineUp ? SB_LINEUP : part == kPartPageUp ? SB_PAGEUP
              : part == kPartPageDown ? SB_PAGEDOWN : part == kPartLineDown ? SB_LINEDOWN : SB_ENDSCROLL;
  if (code != SB_ENDSCROLL) SendMessageA(hwnd, ScrollMessage(bar), code, 0);
}

// The thumb follows the pointer along the track; true with the new position when it moved.
bool DragTo(HWND hwnd, POINT pt, int* pos) {
  Lock lk(S().mu);
  ScrollTracking& t = S().scrolling;
  Window* w = Find(hwnd);
  if (!w || t.hwnd != hwnd) return false;
  const ScrollBar& b = w->bars[t.bar];
  Layout l = LayOut(w, t.bar, t.trackPos);
  int room = l.length - 2 * l.arrow - l.thumbLength;
  if (!l.thumbLength || room <= 0) return false;
  int along = (l.vertical ? pt.y : pt.x) - l.start - l.arrow - t.grab;
  int64_t span = int64_t{MaxPos(b)} - b.min;
  int64_t at = (int64_t{std::clamp(along, 0, room)} * span * 2 + room) / (2 * room);  // rounded
  int now = static_cast<int>(b.min + at);
  if (now == t.trackPos) return false;
  t.trackPos = now;
  w->frameDirty = true;
  Wake(*w->queue);
  *pos = now;
  return true;
}

}  // namespace

void DrawScrollBars(Window* w, Surface& surface, const Region& clip) {
  bool v = Shown(w, SB_VERT), h = Shown(w, SB_HORZ);
  if (!v && !h) return;
  Painter p{surface, clip, SurfaceOrigin(TopOf(w))};
  if (v) DrawBar(p, w, SB_VERT);
  if (h) DrawBar(p, w, SB_HORZ);
  if (v && h) {
    RECT c = ClientScreenRect(w);
    p.Sys(RECT{c.right, c.bottom, c.right + kScrollBarSize, c.bottom + kScrollBarSize}, COLOR_BTNFACE);
  }
}

int ScrollBarHit(const Window* w, POINT screen) {
  for (int bar : {SB_VERT, SB_HORZ}) {
    if (!Shown(w, bar)) continue;
    RECT r = BarRect(w, bar);
    RECT whole = ScreenRectOf(w);
    if (IntersectRect(&r, &r, &whole) && PtInRect(&r, screen)) return bar == SB_VERT ? HTVSCROLL : HTHSCROLL;
  }
  return HTNOWHERE;
}

bool ScrollBarTakesMouse(const MSG& m, int hit) {
  ScrollTracking t;
  bool lost, mine = false;
  {
    Lock lk(S().mu);
    t = S().scrolling;
    lost = t.hwnd && S().pointer.capture != t.hwnd;
    Window* held = t.hwnd ? Find(t.hwnd) : nullptr;
    Window* to = Find(m.hwnd);
    // Input routed before the press took the capture went elsewhere; it is the bar's all the same.
    mine = held && to && held->queue == to->queue;
  }
  if (lost) {  // the capture went elsewhere meanwhile: the press is over
    EndTracking(t.hwnd);
    t = ScrollTracking{};
  }
  if (t.hwnd && mine) {
    UINT msg = ScrollMessage(t.bar);
    int pos;
    if (m.message == WM_MOUSEMOVE && DragTo(t.hwnd, m.pt, &pos))
      SendMessageA(t.hwnd, msg, MAKEWPARAM(SB_THUMBTRACK, static_cast<WORD>(pos)), 0);
    if (m.message == WM_LBUTTONUP) {
      int at = 0;
      if (ScrollBarDragPos(t.hwnd, t.bar, &at))
        SendMessageA(t.hwnd, msg, MAKEWPARAM(SB_THUMBPOSITION, static_cast<WORD>(at)), 0);
      EndTracking(t.hwnd);
      SendMessageA(t.hwnd, msg, SB_ENDSCROLL, 0);
    }
    return true;
  }
  if (hit != HTVSCROLL && hit != HTHSCROLL) return false;
  if (m.message == WM_LBUTTONDOWN || m.message == WM_LBUTTONDBLCLK) Press(m.hwnd, hit == HTVSCROLL ? SB_VERT : SB_HORZ, m.pt);
  return true;  // the bar's, not the window's
}

bool SetScrollBar(HWND hwnd, int bar, int min, int max, int page, int pos) {
  if (bar != SB_HORZ && bar != SB_VERT) return false;
  Lock lk(S().mu);
  Window* w = Find(hwnd);
  if (!w) return false;
  ScrollBar& b = w->bars[bar];
  ScrollBar now = b;
  now.min = min;
  now.max = std::max(min, max);
  now.page = Page(ScrollBar{now.min, now.max, page, 0});
  now.pos = std::clamp(pos, now.min, std::max(now.min, MaxPos(now)));
  if (now.min == b.min && now.max == b.max && now.page == b.page && now.pos == b.pos) return true;
  b = now;
  if (Shown(w, bar)) {
    w->frameDirty = true;
    Wake(*w->queue);
  }
  return true;
}

void ShowScrollBarOf(HWND hwnd, int bar, bool show) {
  LPARAM size;
  UINT kind;
  {
    Lock lk(S().mu);
    Window* w = Find(hwnd);
    if (!w || (bar != SB_HORZ && bar != SB_VERT) || Shown(w, bar) == show) return;
    SIZE before = ClientSize(w);
    w->style ^= bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL;
    SIZE after = ClientSize(w);
    InvalidateTree(w, true);
    if (before.cx == after.cx && before.cy == after.cy) return;
    size = MAKELPARAM(static_cast<WORD>(after.cx), static_cast<WORD>(after.cy));
    kind = (w->style & WS_MAXIMIZE) ? SIZE_MAXIMIZED : SIZE_RESTORED;
  }
  SendMessageA(hwnd, WM_SIZE, kind, size);
}

bool ScrollBarDragPos(HWND hwnd, int bar, int* pos) {
  Lock lk(S().mu);
  const ScrollTracking& t = S().scrolling;
  if (t.hwnd != hwnd || t.bar != bar || t.part != kPartThumb) return false;
  if (pos) *pos = t.trackPos;
  return true;
}

bool ScrollTarget(HWND hwnd, int bar, WPARAM code, int at, int line, int page, int end, int* target) {
  int pos = HIWORD(code);
  switch (LOWORD(code)) {
    case SB_LINEUP: *target = at - line; return true;
    case SB_LINEDOWN: *target = at + line; return true;
    case SB_PAGEUP: *target = at - page; return true;
    case SB_PAGEDOWN: *target = at + page; return true;
    case SB_TOP: *target = 0; return true;
    case SB_BOTTOM: *target = end; return true;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
      ScrollBarDragPos(hwnd, bar, &pos);
      *target = pos;
      return true;
    default: return false;
  }
}

}  // namespace platform::user
