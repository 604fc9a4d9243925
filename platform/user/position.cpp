// Geometry, z-order, showing, enabling and activation of windows.
#include <algorithm>
#include <cstring>
#include <set>

#include "platform/display/display.h"
#include "platform/user/internal.h"
#include "platform/user/window_system.h"

namespace platform::user {
namespace {

struct DeferInfo {
  std::vector<WINDOWPOS> items;
};
std::set<DeferInfo*>& LiveDefers() {
  static auto* s = new std::set<DeferInfo*>();
  return *s;
}

// A restore reported by the window system (SIZE_RESTORED is 0, "no kind").
constexpr UINT kRestoredBySystem = 0x100;

UINT SizeKind(const Window* w) {
  if (w->style & WS_MINIMIZE) return SIZE_MINIMIZED;
  if (w->style & WS_MAXIMIZE) return SIZE_MAXIMIZED;
  return SIZE_RESTORED;
}

bool Unframed(const RECT& f) { return !f.left && !f.top && !f.right && !f.bottom; }

std::vector<Window*>& Siblings(Window* w) { return w->parent ? w->parent->children : S().topLevel; }

// An owned window always lies above its owner: one found below it is moved
// to just above it (an owner raised takes what it owns along).
void KeepOwnedAbove(std::vector<Window*>& tl) {
  for (size_t pass = 0; pass <= tl.size(); ++pass) {
    bool moved = false;
    for (size_t i = 0; i < tl.size(); ++i) {
      Window* w = tl[i];
      if (!w->owner) continue;
      auto end = tl.begin() + static_cast<std::ptrdiff_t>(i);
      auto o = std::find(tl.begin(), end, w->owner);
      if (o == end) continue;
      const auto at = o - tl.begin();
      tl.erase(end);
      tl.insert(tl.begin() + at, w);
      moved = true;
    }
    if (!moved) break;
  }
}

// Moves a window within its siblings as `after` asks; true when the order
// or the topmost state changed.
bool Reorder(Window* w, HWND after) {
  auto& sib = Siblings(w);
  std::vector<Window*> before = sib;
  DWORD exBefore = w->exStyle;
  bool top = IsTop(w);
  sib.erase(std::remove(sib.begin(), sib.end(), w), sib.end());
  auto bandStart = [&](bool topmost) {
    auto it = sib.begin();
    if (top && !topmost)
      while (it != sib.end() && ((*it)->exStyle & WS_EX_TOPMOST)) ++it;
    return it;
  };
  if (after == HWND_TOPMOST) {
    if (top) w->exStyle |= WS_EX_TOPMOST;
    sib.insert(sib.begin(), w);
  } else if (after == HWND_NOTOPMOST) {
    if (top && (w->exStyle & WS_EX_TOPMOST)) {
      w->exStyle &= ~WS_EX_TOPMOST;
      sib.insert(bandStart(false), w);
    } else {
      sib = before;  // a window that is not topmost stays where it is
    }
  } else if (after == HWND_BOTTOM) {
    w->exStyle &= ~WS_EX_TOPMOST;
    sib.push_back(w);
  } else if (after == HWND_TOP) {
    sib.insert(bandStart((w->exStyle & WS_EX_TOPMOST) != 0), w);
  } else {
    Window* a = Find(after);
    auto it = a ? std::find(sib.begin(), sib.end(), a) : sib.end();
    if (it == sib.end()) {
      sib = before;
    } else {
      sib.insert(it + 1, w);
    }
  }
  if (top) KeepOwnedAbove(sib);
  return sib != before || w->exStyle != exBefore;
}

// Shows or hides after WM_SHOWWINDOW, repainting what changes. Returns the
// window to activate when the active one hid (ActivateNext).
HWND SetShown(HWND hwnd, bool show) {
  Lock lk(S().mu);
  Window* w = Find(hwnd);
  if (!w) return nullptr;
  HWND next = nullptr;
  if (show) {
    w->style |= WS_VISIBLE;
  } else {
    w->style &= ~WS_VISIBLE;
    ClearUpdates(w);
    if (S().foreground && (S().foreground == hwnd || IsDescendant(w, Find(S().foreground)))) {
      S().foreground = nullptr;
      if (Window* n = IsTop(w) ? NextActive(w) : nullptr) next = n->hwnd;
    }
  }
  if (IsTop(w)) {
    if (show) InvalidateTree(w, true);
    display::Current().PlaceWindow(hwnd, SurfaceScreenRect(w), show);
  } else {
    InvalidateExposed(w->parent, w->rect);
  }
  return next;
}

// Applies a position change: WM_WINDOWPOSCHANGING (whose WINDOWPOS the
// handler may change), then WM_MOVE and WM_SIZE for what changed. Nothing is
// sent when nothing would change, unless a new size kind must be announced.
BOOL Reposition(WINDOWPOS wp, bool announceSize) {
  HWND hwnd = wp.hwnd;
  auto complete = [](Window* w, WINDOWPOS& p) {
    if (p.flags & SWP_NOMOVE) {
      p.x = w->rect.left;
      p.y = w->rect.top;
    }
    if (p.flags & SWP_NOSIZE) {
      p.cx = w->rect.right - w->rect.left;
      p.cy = w->rect.bottom - w->rect.top;
    }
  };
  {
    Lock lk(S().mu);
    Window* w = Find(hwnd);
    if (!w || w == S().desktop) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    complete(w, wp);
    bool moved = wp.x != w->rect.left || wp.y != w->rect.top;
    bool sized = std::max(0, wp.cx) != w->rect.right - w->rect.left ||
                 std::max(0, wp.cy) != w->rect.bottom - w->rect.top;
    bool visible = (w->style & WS_VISIBLE) != 0;
    bool showHide = ((wp.flags & SWP_SHOWWINDOW) && !visible) || ((wp.flags & SWP_HIDEWINDOW) && visible);
    bool z = false;
    if (!(wp.flags & SWP_NOZORDER)) {
      auto& sib = Siblings(w);
      std::vector<Window*> saved = sib;
      DWORD ex = w->exStyle;
      z = Reorder(w, wp.hwndInsertAfter);
      sib = saved;
      w->exStyle = ex;
    }
    if (!moved && !sized && !showHide && !z && !announceSize) return TRUE;
  }
  if (!(wp.flags & SWP_NOSENDCHANGING)) SendMessageA(hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&wp));

  bool moved, sized, activate = false, hidden;
  HWND next = nullptr;
  LPARAM movePos, newSize;
  WINDOWPOS changed = wp;  // what WM_WINDOWPOSCHANGED reports: the place taken
  UINT kind;
  {
    Lock lk(S().mu);
    Window* w = Find(hwnd);
    if (!w) return FALSE;
    complete(w, wp);
    RECT oldRect = w->rect;
    SIZE oldClient = ClientSize(w);
    bool wasVisible = (w->style & WS_VISIBLE) != 0;
    bool z = !(wp.flags & SWP_NOZORDER) && Reorder(w, wp.hwndInsertAfter);
    if ((wp.flags & SWP_SHOWWINDOW)) w->style |= WS_VISIBLE;
    if ((wp.flags & SWP_HIDEWINDOW)) w->style &= ~WS_VISIBLE;
    bool nowVisible = (w->style & WS_VISIBLE) != 0;
    hidden = wasVisible && !nowVisible;
    w->rect = RECT{wp.x, wp.y, wp.x + std::max(0, wp.cx), wp.y + std::max(0, wp.cy)};
    SIZE newClient = ClientSize(w);
    moved = oldRect.left != w->rect.left || oldRect.top != w->rect.top;
    sized = oldClient.cx != newClient.cx || oldClient.cy != newClient.cy;
    bool resized = (oldRect.right - oldRect.left) != (w->rect.right - w->rect.left) ||
                   (oldRect.bottom - oldRect.top) != (w->rect.bottom - w->rect.top);
    changed.flags &= ~static_cast<UINT>(SWP_NOMOVE | SWP_NOSIZE);
    if (!moved) changed.flags |= SWP_NOMOVE;
    if (!resized) changed.flags |= SWP_NOSIZE;
    if (!nowVisible && wasVisible) ClearUpdates(w);
    bool redraw = !(wp.flags & SWP_NOREDRAW);
    if (IsTop(w)) {
      const RECT shown = SurfaceScreenRect(w);
      if (w->surface) {
        std::lock_guard<std::recursive_mutex> sl(w->surface->lock);
        if (w->surface->width != shown.right - shown.left || w->surface->height != shown.bottom - shown.top) {
          w->surface->Resize(shown.right - shown.left, shown.bottom - shown.top);
          resized = true;
        }
      }
      if (nowVisible && (resized || sized || !wasVisible)) InvalidateTree(w, true);
      display::Current().PlaceWindow(hwnd, shown, nowVisible);
      activate = !(wp.flags & SWP_NOACTIVATE) && nowVisible && (z || (nowVisible && !wasVisible));
      if (!nowVisible && S().foreground == hwnd) {
        S().foreground = nullptr;
        if (Window* n = NextActive(w)) next = n->hwnd;
      }
    } else if (redraw && (moved || resized || z || nowVisible != wasVisible)) {
      if (wasVisible) InvalidateExposed(w->parent, oldRect);
      if (nowVisible) InvalidateExposed(w->parent, w->rect);
    }
    RECT in = NonClientInsets(w);
    movePos = MAKELPARAM(static_cast<WORD>(w->rect.left + in.left), static_cast<WORD>(w->rect.top + in.top));
    newSize = MAKELPARAM(static_cast<WORD>(newClient.cx), static_cast<WORD>(newClient.cy));
    kind = SizeKind(w);
  }
  if (hidden) MoveFocusOutOf(hwnd);
  SendMessageA(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&changed));
  if (moved) SendMessageA(hwnd, WM_MOVE, 0, movePos);
  if (sized || announceSize) SendMessageA(hwnd, WM_SIZE, kind, newSize);
  if (activate) SetForegroundWindow(hwnd);
  if (next) ActivateNext(next);
  PointerLayoutChanged();
  return TRUE;
}

void Minimize(HWND hwnd) {
  WINDOWPOS changed;
  {
    Lock lk(S().mu);
    Window* w = Find(hwnd);
    if (!w || (w->style & WS_MINIMIZE)) return;
    w->style |= WS_MINIMIZE;
    ClearUpdates(w);
    if (IsTop(w))
      display::Current().PlaceWindow(hwnd, SurfaceScreenRect(w), (w->style & WS_VISIBLE) != 0);
    else
      InvalidateExposed(w->parent, w->rect);
    changed = WINDOWPOS{hwnd, nullptr, w->rect.left, w->rect.top, 0, 0, SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE};
  }
  SendMessageA(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&changed));
  SendMessageA(hwnd, WM_SIZE, SIZE_MINIMIZED, 0);
}

bool Captioned(const Window* w) { return (w->style & WS_CAPTION) == WS_CAPTION; }

// The window system's frame of a captioned top-level window, as it tells it now.
RECT FrameNow(Window* w) {
  RECT d = Captioned(w) && IsTop(w) ? display::Current().Decorations(w->hwnd) : RECT{0, 0, 0, 0};
  return RECT{std::max(0, static_cast<int>(d.left)), std::max(0, static_cast<int>(d.top)),
              std::max(0, static_cast<int>(d.right)), std::max(0, static_cast<int>(d.bottom))};
}

// A new frame for a top-level window (lock held): the window rectangle grows
// or shrinks around its surface, which stays where the window system has it.
void TakeFrame(Window* w, const RECT& frame) {
  if (EqualRect(&frame, &w->frame)) return;
  RECT shown = SurfaceScreenRect(w);
  w->frame = frame;
  if (w->style & WS_MINIMIZE) return;
  RECT f = SystemFrame(w);
  w->rect = RECT{shown.left - f.left, shown.top - f.top, shown.right + f.right, shown.bottom + f.bottom};
}

// What a maximised window fills (lock held): its parent's client area, or for
// a top-level window the work area, its frame included (whatever the window
// system adds around a captioned one must fit the usable area too).
RECT MaximizedRect(Window* w) {
  if (!IsTop(w)) {
    SIZE c = ClientSize(w->parent);
    return RECT{0, 0, c.cx, c.cy};
  }
  w->fitInsets = FrameNow(w);
  TakeFrame(w, w->fitInsets);
  return display::Current().WorkArea();
}

void Maximize(HWND hwnd) {
  WINDOWPOS wp{hwnd, nullptr, 0, 0, 0, 0, SWP_NOZORDER | SWP_NOACTIVATE};
  {
    Lock lk(S().mu);
    Window* w = Find(hwnd);
    if (!w || ((w->style & WS_MAXIMIZE) && !(w->style & WS_MINIMIZE))) return;
    bool wasMin = (w->style & WS_MINIMIZE) != 0;
    if (!(w->style & WS_MAXIMIZE)) {
      w->restoreRect = w->rect;
      w->restoreFrame = SystemFrame(w);
    }
    w->style = (w->style | WS_MAXIMIZE) & ~WS_MINIMIZE;
    RECT area = MaximizedRect(w);
    wp.x = area.left;
    wp.y = area.top;
    wp.cx = area.right - area.left;
    wp.cy = area.bottom - area.top;
    if (wasMin) {
      if (IsTop(w))
        InvalidateTree(w, true);
      else
        InvalidateExposed(w->parent, w->rect);
    }
  }
  Reposition(wp, true);
}

void Restore(HWND hwnd) {
  WINDOWPOS wp{hwnd, nullptr, 0, 0, 0, 0, SWP_NOZORDER | SWP_NOACTIVATE};
  {
    Lock lk(S().mu);
    Window* w = Find(hwnd);
    if (!w || !(w->style & (WS_MINIMIZE | WS_MAXIMIZE))) return;
    RECT target = w->rect;
    if (w->style & WS_MINIMIZE) {
      w->style &= ~WS_MINIMIZE;  // back to what it was: maximised or normal
      if (IsTop(w))
        InvalidateTree(w, true);
      else
        InvalidateExposed(w->parent, w->rect);
    } else {
      w->style &= ~WS_MAXIMIZE;
      // The inside comes back as it was, in whatever frame the window system
      // gives the window now; a rectangle taken before any frame was known
      // keeps its place, frame included.
      const RECT now = SystemFrame(w);
      const RECT was = Unframed(w->restoreFrame) ? now : w->restoreFrame;
      const RECT& r = w->restoreRect;
      target = RECT{r.left + was.left - now.left, r.top + was.top - now.top, r.right - was.right + now.right,
                    r.bottom - was.bottom + now.bottom};
    }
    wp.x = target.left;
    wp.y = target.top;
    wp.cx = target.right - target.left;
    wp.cy = target.bottom - target.top;
  }
  Reposition(wp, true);
}

}  // namespace

namespace {

// Only the latest report matters: one message takes it.
void NoteSystemReport(HWND top, const RECT* rect, UINT kind, uint32_t serial) {
  Lock lk(S().mu);
  Window* w = Find(top);
  if (!w || !IsTop(w) || w->closed) return;
  auto& r = w->systemPlaced;
  const bool queued = r.pending;
  if (r.serial != serial) r = {};  // an older report is answered by this one
  r.pending = true;
  r.serial = serial;
  if (rect) {
    r.placed = true;
    r.rect = *rect;
  }
  if (kind) r.kind = kind;
  if (!queued) SendNotify(lk, w, kMsgSystemPlaced, 0, 0);
}

}  // namespace

void PlacedBySystem(HWND top, const RECT& rect, uint32_t serial) { NoteSystemReport(top, &rect, 0, serial); }

void ShownBySystem(HWND top, UINT sizeKind, uint32_t serial) {
  if (sizeKind == SIZE_RESTORED || sizeKind == SIZE_MINIMIZED || sizeKind == SIZE_MAXIMIZED)
    NoteSystemReport(top, nullptr, sizeKind == SIZE_RESTORED ? kRestoredBySystem : sizeKind, serial);
}

void TakeSystemPlacement(HWND hwnd) {
  RECT target;
  {
    Lock lk(S().mu);
    Window* w = Find(hwnd);
    if (!w || !w->systemPlaced.pending) return;
    auto report = w->systemPlaced;
    w->systemPlaced = {};
    if (!IsTop(w)) return;
    // The frame as the window system tells it now (perhaps learnt only now)
    // lies around the window's inside, whatever the program asked since.
    const RECT frame = FrameNow(w);
    TakeFrame(w, frame);
    const bool zoomed = (w->style & WS_MAXIMIZE) != 0, iconic = (w->style & WS_MINIMIZE) != 0;
    // A maximised window is fitted again when the frame turned out other than
    // it left room for; otherwise the window system has the last word, so one
    // that insists on a place of its own is never fought.
    const bool refit = zoomed && !iconic && Captioned(w) && !EqualRect(&frame, &w->fitInsets);
    // A place asked for since the report was seen outranks it: the window
    // system answers that request with a report of its own.
    const bool current = display::Current().RequestSerial(hwnd) == report.serial;
    if (current) {
      // A maximise, minimise or restore comes first; what the window system
      // placed with it is answered by the layer's own placement of that kind.
      if (report.kind == SIZE_MAXIMIZED && (!zoomed || iconic)) {
        lk.unlock();
        Maximize(hwnd);
        return;
      }
      if (report.kind == SIZE_MINIMIZED && !iconic) {
        lk.unlock();
        Minimize(hwnd);
        return;
      }
      if (report.kind == kRestoredBySystem && (zoomed || iconic)) {
        lk.unlock();
        Restore(hwnd);
        if (IsZoomed(hwnd)) Restore(hwnd);  // out of the minimised state straight to normal
        return;
      }
    }
    if (iconic || !(refit || (current && report.placed))) return;
    if (refit) {
      target = MaximizedRect(w);
    } else {
      const RECT f = SystemFrame(w);
      target = RECT{report.rect.left - f.left, report.rect.top - f.top, report.rect.right + f.right,
                    report.rect.bottom + f.bottom};
    }
  }
  Reposition(WINDOWPOS{hwnd, nullptr, target.left, target.top, target.right - target.left,
                       target.bottom - target.top, SWP_NOZORDER | SWP_NOACTIVATE},
             false);
}

void NotifyWindow(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  {
    Lock lk(S().mu);
    Window* w = Find(hwnd);
    if (!w) return;
    if (w->queue->tid != GetCurrentThreadId()) {
      SendNotify(lk, w, msg, wParam, lParam);
      return;
    }
  }
  CallProc(hwnd, msg, wParam, lParam);
}

BOOL ActivateTop(HWND hwnd, UINT state, bool bySystem) {
  HWND old, now;
  {
    Lock lk(S().mu);
    Window* w = Find(hwnd);
    if (!w || w == S().desktop || w->destroying) return FALSE;
    Window* top = TopOf(w);
    now = top->hwnd;
    bool raised = Reorder(top, HWND_TOP);
    display::Current().PlaceWindow(now, SurfaceScreenRect(top), (top->style & WS_VISIBLE) != 0);
    old = S().foreground;
    if (old == now) {
      lk.unlock();
      if (raised) PointerLayoutChanged();
      return TRUE;
    }
    // The control focused in the window losing the activation gets the focus
    // back when it returns (its default WM_ACTIVATE).
    if (Window* o = Find(old)) {
      Window* f = Find(o->queue->focus);
      if (f && (f == o || IsDescendant(o, f))) o->lastFocus = f->hwnd;
    }
    S().foreground = now;
    if (!bySystem) display::Current().Activate(now);
  }
  if (old) NotifyWindow(old, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(now));
  ActivationMoved(old, now);
  NotifyWindow(now, WM_ACTIVATE, state, reinterpret_cast<LPARAM>(old));
  PointerLayoutChanged();
  return TRUE;
}

namespace {

bool Shown(const Window* w) { return !w->destroying && !w->closed && (w->style & WS_VISIBLE); }

bool OwnedBy(const Window* w, const Window* owner) {
  for (const Window* o = w->owner; o; o = o->owner)
    if (o == owner) return true;
  return false;
}

// The topmost shown, enabled captioned window `w` owns (the modal dialog of a
// disabled owner; its popups and lists are no place for the activation).
Window* EnabledOwned(Window* w) {
  for (Window* t : S().topLevel)
    if (t->owner == w && Shown(t) && !(t->style & WS_DISABLED) && Captioned(t)) return t;
  return nullptr;
}

}  // namespace

Window* NextActive(Window* gone) {
  // The owner even while disabled: a modal loop ending with its dialog's hiding
  // enables it again at once.
  for (Window* o = gone->owner; o; o = o->owner)
    if (Shown(o) && !(o->style & WS_MINIMIZE)) return o;
  for (Window* t : S().topLevel)
    if (t != gone && Shown(t) && !(t->style & (WS_DISABLED | WS_MINIMIZE)) && Captioned(t) && !OwnedBy(t, gone))
      return t;
  return nullptr;
}

void ActivateNext(HWND next) {
  {
    Lock lk(S().mu);
    if (S().foreground || !Find(next)) return;
  }
  ActivateTop(next, WA_ACTIVE);
}

HWND ActivatedBySystem(HWND top) {
  HWND target;
  {
    Lock lk(S().mu);
    Window* fg = Find(S().foreground);
    HWND active = fg && Shown(fg) ? fg->hwnd : nullptr;
    Window* w = Find(top);
    if (!w || !IsTop(w) || !Shown(w)) return active;
    Window* t = w;
    for (int depth = 0; (t->style & WS_DISABLED) && depth < 32; ++depth) {
      Window* d = EnabledOwned(t);
      if (!d) break;
      t = d;
    }
    if (t == fg) return t->hwnd;
    // A popup takes no activation from the window system: the program shows
    // those without one (menus, lists, tips), and activates those it wants.
    if (t == w && !Captioned(t)) return active;
    target = t->hwnd;
  }
  ActivateTop(target, WA_ACTIVE, true);
  return target;
}

}  // namespace platform::user

using namespace platform::user;
namespace display = platform::display;
using platform::Region;

BOOL GetWindowRect(HWND hwnd, LPRECT rect) {
  Lock lk(S().mu);
  Window* w = Find(hwnd);
  if (!w || !rect) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  *rect = ScreenRectOf(w);
  return TRUE;
}

BOOL GetClientRect(HWND hwnd, LPRECT rect) {
  Lock lk(S().mu);
  Window* w = Find(hwnd);
  if (!w || !rect) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (w == S().desktop) {
    RECT s = display::Current().ScreenRect();
    *rect = RECT{0, 0, s.right - s.left, s.bottom - s.top};
    return TRUE;
  }
  SIZE c = ClientSize(w);
  *rect = RECT{0, 0, c.cx, c.cy};
  return TRUE;
}

BOOL ClientToScreen(HWND hwnd, LPPOINT pt) {
  Lock lk(S().mu);
  Window* w = Find(hwnd);
  if (!w || !pt) return FALSE;
  if (w == S().desktop) return TRUE;
  POINT o = ClientOrigin(w);
  pt->x += o.x;
  pt->y += o.y;
  return TRUE;
}

BOOL ScreenToClient(HWND hwnd, LPPOINT pt) {
  Lock lk(S().mu);
  Window* w = Find(hwnd);
  if (!w || !pt) return FALSE;
  if (w == S().desktop) return TRUE;
  POINT o = ClientOrigin(w);
  pt->x -= o.x;
  pt->y -= o.y;
  return TRUE;
}

int MapWindowPoints(HWND from, HWND to, LPPOINT pts, UINT count) {
  Lock lk(S().mu);
  POINT a{0, 0}, b{0, 0};
  if (from) {
    Window* w = Find(from);
    if (!w) return 0;
    if (w != S().desktop) a = ClientOrigin(w);
  }
  if (to) {
    Window* w = Find(to);
    if (!w) return 0;
    if (w != S().desktop) b = ClientOrigin(w);
  }
  int dx = a.x - b.x, dy = a.y - b.y;
  for (UINT i = 0; pts && i < count; ++i) {
    pts[i].x += dx;
    pts[i].y += dy;
  }
  return static_cast<int>(MAKELONG(static_cast<WORD>(dx), static_cast<WORD>(dy)));
}

HWND WindowFromPoint(POINT pt) {
  Lock lk(S().mu);
  for (Window* top : S().topLevel) {
    if (!(top->style & WS_VISIBLE)) continue;
    RECT r = ScreenRectOf(top);
    if (!PtInRect(&r, pt)) continue;
    Window* w = top;
    while (Window* c = ChildAt(w, pt, false)) w = c;
    return w->hwnd;
  }
  if (!S().desktop) return nullptr;
  RECT s = display::Current().ScreenRect();
  return PtInRect(&s, pt) ? S().desktop->hwnd : nullptr;
}

BOOL AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL, DWORD exStyle) {
  if (!rect) return FALSE;
  const bool top = !(style & WS_CHILD) || (style & WS_POPUP);
  const int b = FrameWidth(style, exStyle, top);
  InflateRect(rect, b, b);
  if (top && (style & WS_CAPTION) == WS_CAPTION) {
    // The window system's frame as far as it is known yet (platform/user/window.cpp).
    RECT f = display::Current().Decorations(nullptr);
    rect->left -= std::max(0, static_cast<int>(f.left));
    rect->top -= std::max(0, static_cast<int>(f.top));
    rect->right += std::max(0, static_cast<int>(f.right));
    rect->bottom += std::max(0, static_cast<int>(f.bottom));
  }
  return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
  UINT flags = SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0u : static_cast<UINT>(SWP_NOREDRAW));
  return SetWindowPos(hwnd, nullptr, x, y, width, height, flags);
}

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  return Reposition(WINDOWPOS{hwnd, insertAfter, x, y, cx, cy, flags}, false);
}

HDWP BeginDeferWindowPos(int count) {
  if (count < 0) return nullptr;
  auto* d = new DeferInfo();
  d->items.reserve(static_cast<size_t>(count));
  Lock lk(S().mu);
  LiveDefers().insert(d);
  return reinterpret_cast<HDWP>(d);
}

HDWP DeferWindowPos(HDWP info, HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  auto* d = reinterpret_cast<DeferInfo*>(info);
  Lock lk(S().mu);
  if (!LiveDefers().count(d)) return nullptr;
  if (!Find(hwnd)) {
    // A bad window spoils the batch, which is freed.
    LiveDefers().erase(d);
    delete d;
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  d->items.push_back(WINDOWPOS{hwnd, insertAfter, x, y, cx, cy, flags});
  return info;
}

BOOL EndDeferWindowPos(HDWP info) {
  auto* d = reinterpret_cast<DeferInfo*>(info);
  {
    Lock lk(S().mu);
    if (!LiveDefers().count(d)) return FALSE;
    LiveDefers().erase(d);
  }
  BOOL ok = TRUE;
  for (const WINDOWPOS& wp : d->items)
    if (!Reposition(wp, false)) ok = FALSE;
  delete d;
  return ok;
}

BOOL ShowWindow(HWND hwnd, int cmd) {
  bool wasVisible, top;
  {
    Lock lk(S().mu);
    Window* w = Find(hwnd);
    if (!w || w == S().desktop) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    wasVisible = (w->style & WS_VISIBLE) != 0;
    top = IsTop(w);
  }
  if (cmd == SW_HIDE) {
    if (!wasVisible) return FALSE;
    SendMessageA(hwnd, WM_SHOWWINDOW, FALSE, 0);
    HWND next = SetShown(hwnd, false);
    MoveFocusOutOf(hwnd);
    if (next) ActivateNext(next);
    PointerLayoutChanged();
    return TRUE;
  }
  if (!wasVisible) {
    SendMessageA(hwnd, WM_SHOWWINDOW, TRUE, 0);
    SetShown(hwnd, true);
  }
  switch (cmd) {
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE: Minimize(hwnd); break;
    case SW_SHOWMAXIMIZED: Maximize(hwnd); break;
    case SW_SHOWNORMAL:
    case SW_RESTORE:
    case SW_SHOWDEFAULT:
    case SW_SHOWNOACTIVATE: Restore(hwnd); break;
    default: break;
  }
  bool activate = cmd == SW_SHOWNORMAL || cmd == SW_SHOWMAXIMIZED || cmd == SW_SHOW || cmd == SW_RESTORE ||
                  cmd == SW_SHOWDEFAULT || cmd == SW_SHOWMINIMIZED;
  if (top && activate && IsWindow(hwnd)) SetForegroundWindow(hwnd);
  PointerLayoutChanged();
  return wasVisible ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND hwnd) {
  Lock lk(S().mu);
  Window* w = Find(hwnd);
  return w && IsVisible(w) ? TRUE : FALSE;
}

BOOL IsIconic(HWND hwnd) {
  Lock lk(S().mu);
  Window* w = Find(hwnd);
  return w && (w->style & WS_MINIMIZE) ? TRUE : FALSE;
}

BOOL IsZoomed(HWND hwnd) {
  Lock lk(S().mu);
  Window* w = Find(hwnd);
  return w && (w->style & WS_MAXIMIZE) && !(w->style & WS_MINIMIZE) ? TRUE : FALSE;
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
  bool wasDisabled, changed;
  {
    Lock lk(S().mu);
    Window* w = Find(hwnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    wasDisabled = (w->style & WS_DISABLED) != 0;
    changed = wasDisabled == (enable != 0);
    if (enable)
      w->style &= ~WS_DISABLED;
    else
      w->style |= WS_DISABLED;
  }
  // A window being disabled ends what it was doing with the mouse first (its capture).
  if (changed && !enable) SendMessageA(hwnd, WM_CANCELMODE, 0, 0);
  if (changed) SendMessageA(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
  return wasDisabled ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND hwnd) {
  Lock lk(S().mu);
  Window* w = Find(hwnd);
  return w && !(w->style & WS_DISABLED) ? TRUE : FALSE;
}

BOOL SetForegroundWindow(HWND hwnd) { return ActivateTop(hwnd, WA_ACTIVE); }

HWND GetForegroundWindow() {
  Lock lk(S().mu);
  return S().foreground;
}

HWND GetActiveWindow() {
  Lock lk(S().mu);
  Window* w = Find(S().foreground);
  return w && w->queue->tid == GetCurrentThreadId() ? w->hwnd : nullptr;
}

int GetSystemMetrics(int index) {
  RECT s = display::Current().ScreenRect();
  switch (index) {
    case SM_CXSCREEN: return s.right - s.left;
    case SM_CYSCREEN: return s.bottom - s.top;
    case SM_CYMENU: return 19;
    case SM_CXICON:
    case SM_CYICON: return 32;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL: return kScrollBarSize;
    case SM_CXSMICON:
    case SM_CYSMICON: return 16;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK: return 4;
    default: return 0;
  }
}

namespace {

LOGFONTA SystemFont() {
  LOGFONTA f{};
  f.lfHeight = -12;
  f.lfWeight = FW_NORMAL;
  f.lfCharSet = GB2312_CHARSET;
  std::strncpy(f.lfFaceName, "宋体", LF_FACESIZE - 1);
  return f;
}

}  // namespace

BOOL SystemParametersInfoA(UINT action, UINT param, PVOID value, UINT) {
  if (action == SPI_GETWORKAREA && value) {
    *static_cast<RECT*>(value) = display::Current().WorkArea();
    return TRUE;
  }
  if (action == SPI_GETNONCLIENTMETRICS && value) {
    auto* m = static_cast<NONCLIENTMETRICSA*>(value);
    constexpr UINT kPadded = sizeof(NONCLIENTMETRICSA) + sizeof(int);
    if ((m->cbSize != sizeof(NONCLIENTMETRICSA) && m->cbSize != kPadded) || param != m->cbSize) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    UINT size = m->cbSize;
    std::memset(value, 0, size);  // a padded border width stays 0
    m->cbSize = size;
    m->iBorderWidth = 1;
    m->iScrollWidth = m->iScrollHeight = kScrollBarSize;
    m->iCaptionWidth = m->iCaptionHeight = 18;
    m->iSmCaptionWidth = 12;
    m->iSmCaptionHeight = 15;
    m->iMenuWidth = 18;
    m->iMenuHeight = GetSystemMetrics(SM_CYMENU);
    m->lfCaptionFont = m->lfSmCaptionFont = m->lfMenuFont = m->lfStatusFont = m->lfMessageFont = SystemFont();
    return TRUE;
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}
