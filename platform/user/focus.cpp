// The keyboard focus: one per thread, the foreground thread's receives keys.
#include "platform/user/input.h"
#include "platform/user/internal.h"

namespace platform::user {
namespace {

// Moves the thread's focus to `hwnd` (may be null): WM_KILLFOCUS, then
// WM_SETFOCUS unless the first handler moved the focus elsewhere.
HWND ChangeFocus(const std::shared_ptr<ThreadQueue>& q, HWND hwnd) {
  HWND old;
  {
    Lock lk(S().mu);
    old = Find(q->focus) ? q->focus : nullptr;
    if (old == hwnd) return old;
    q->focus = hwnd;
  }
  if (old) NotifyWindow(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
  if (!hwnd) return old;
  {
    Lock lk(S().mu);
    if (q->focus != hwnd) return old;
  }
  NotifyWindow(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  return old;
}

}  // namespace

void MoveFocusOutOf(HWND hwnd) {
  std::shared_ptr<ThreadQueue> q;
  HWND to = nullptr;
  {
    Lock lk(S().mu);
    Window* w = Find(hwnd);
    if (!w) return;
    q = w->queue;
    Window* f = Find(q->focus);
    if (!f || (f != w && !IsDescendant(w, f))) return;
    Window* p = w->parent;
    if (p && !p->destroying && IsVisible(p)) to = p->hwnd;
  }
  ChangeFocus(q, to);
}

HWND FocusOnActivation(HWND top) {
  Lock lk(S().mu);
  Window* t = Find(top);
  if (!t) return top;
  Window* f = Find(t->lastFocus);
  t->lastFocus = nullptr;
  auto takes = [&](const Window* w) {
    for (const Window* p = w; p && p != t; p = p->parent)
      if (!(p->style & WS_VISIBLE) || (p->style & WS_DISABLED)) return false;
    return true;
  };
  return f && !f->destroying && f->queue == t->queue && IsDescendant(t, f) && takes(f) ? f->hwnd : top;
}

void ActivationMoved(HWND oldTop, HWND newTop) {
  std::shared_ptr<ThreadQueue> q;
  {
    Lock lk(S().mu);
    Window* o = Find(oldTop);
    Window* n = Find(newTop);
    if (!o || (n && n->queue == o->queue)) return;  // the new window's activation moves the focus
    q = o->queue;
  }
  ChangeFocus(q, nullptr);  // an inactive thread holds no focus
}

}  // namespace platform::user

using namespace platform::user;

HWND SetFocus(HWND hwnd) {
  std::shared_ptr<ThreadQueue> self;
  HWND top = nullptr, previous;
  {
    Lock lk(S().mu);
    self = EnsureQueue(lk);
    previous = Find(self->focus) ? self->focus : nullptr;
    if (hwnd) {
      Window* w = Find(hwnd);
      if (!w || w == S().desktop || w->destroying) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
      }
      if (w->queue != self) {
        SetLastError(ERROR_WINDOW_OF_OTHER_THREAD);  // focus belongs to the window's own thread
        return nullptr;
      }
      if (previous == hwnd) return previous;
      Window* t = TopOf(w);
      if (S().foreground != t->hwnd && (t->style & WS_VISIBLE)) top = t->hwnd;
    }
  }
  if (top) ActivateTop(top, WA_ACTIVE);  // focusing a window of an inactive top-level activates it
  if (hwnd && !IsWindow(hwnd)) return previous;
  ChangeFocus(self, hwnd);
  return previous;
}

HWND GetFocus() {
  Lock lk(S().mu);
  auto q = EnsureQueue(lk);
  return Find(q->focus) ? q->focus : nullptr;
}
