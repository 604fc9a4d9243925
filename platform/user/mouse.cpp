// Mouse input: routing at screen points, double clicks, capture, leave
// tracking, the pointer position, and what a routed message brings along on
// its window's thread (activation by click, WM_SETCURSOR, click focus).
#include <algorithm>

#include "platform/display/display.h"
#include "platform/kernel/clock.h"
#include "platform/user/input.h"
#include "platform/user/internal.h"

namespace platform::user {
namespace {

constexpr uint64_t kDoubleClickMs = 500;
constexpr int kDoubleClickCx = 4;  // SM_CXDOUBLECLK
constexpr int kDoubleClickCy = 4;

constexpr UINT kDown[3] = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN};
constexpr UINT kUp[3] = {WM_LBUTTONUP, WM_RBUTTONUP, WM_MBUTTONUP};
constexpr UINT kDouble[3] = {WM_LBUTTONDBLCLK, WM_RBUTTONDBLCLK, WM_MBUTTONDBLCLK};

bool IsPress(UINT m) {
  for (int b = 0; b < 3; ++b)
    if (m == kDown[b] || m == kDouble[b]) return true;
  return false;
}

WPARAM MouseKeyFlags(const State& s) {
  WPARAM f = 0;
  if (s.pointer.buttons[0]) f |= MK_LBUTTON;
  if (s.pointer.buttons[1]) f |= MK_RBUTTON;
  if (s.pointer.buttons[2]) f |= MK_MBUTTON;
  if (s.keys.down[VK_SHIFT]) f |= MK_SHIFT;
  if (s.keys.down[VK_CONTROL]) f |= MK_CONTROL;
  return f;
}

POINT ClampToScreen(int x, int y) {
  RECT s = display::Current().ScreenRect();
  return POINT{std::clamp(x, static_cast<int>(s.left), std::max<int>(s.left, s.right - 1)),
               std::clamp(y, static_cast<int>(s.top), std::max<int>(s.top, s.bottom - 1))};
}

// The tracked window when the pointer has left it (its client area, or
// another window came under the pointer); tracking ends then.
HWND CheckLeave(State& s, Window* under) {
  PointerState& p = s.pointer;
  if (!p.tracking) return nullptr;
  Window* t = Find(p.tracking);
  if (t && t == under) {
    RECT client = ClientScreenRect(t);
    if (PtInRect(&client, p.pos)) return nullptr;
  }
  HWND left = t ? p.tracking : nullptr;
  p.tracking = nullptr;
  return left;
}

// A press, or the press that completes a double click on a CS_DBLCLKS class.
UINT PressKind(State& s, Window* target, int button) {
  auto& last = s.pointer.lastPress;
  uint64_t now = ClockNow();
  POINT pos = s.pointer.pos;
  bool dbl = last.button == button && last.hwnd == target->hwnd && now >= last.time &&
             now - last.time <= kDoubleClickMs && pos.x >= last.pos.x - kDoubleClickCx / 2 &&
             pos.x < last.pos.x + kDoubleClickCx / 2 && pos.y >= last.pos.y - kDoubleClickCy / 2 &&
             pos.y < last.pos.y + kDoubleClickCy / 2 && target->cls && (target->cls->style & CS_DBLCLKS);
  if (dbl) {
    last = {};  // a third press starts over
    return kDouble[button];
  }
  last.hwnd = target->hwnd;
  last.button = button;
  last.time = now;
  last.pos = pos;
  return kDown[button];
}

// Queues one mouse message for the capture window or the window under the pointer.
void Route(UINT msg, int button) {
  HWND leave;
  {
    Lock lk(S().mu);
    State& s = S();
    PointerState& p = s.pointer;
    Window* under = InputTargetAt(p.pos);
    leave = CheckLeave(s, under);
    Window* target = p.capture ? Find(p.capture) : under;
    if (target) {
      UINT m = button >= 0 && msg == kDown[button] ? PressKind(s, target, button) : msg;
      POINT o = ClientOrigin(target);
      LPARAM lp = MAKELPARAM(static_cast<WORD>(p.pos.x - o.x), static_cast<WORD>(p.pos.y - o.y));
      QueueInput(lk, target, MSG{target->hwnd, m, MouseKeyFlags(s), lp, GetTickCount(), p.pos}, true);
    }
  }
  if (leave) PostFromOutside(leave, WM_MOUSELEAVE, 0, 0);
}

// Moves the pointer; true when it moved.
bool SetPos(int x, int y) {
  Lock lk(S().mu);
  POINT p = ClampToScreen(x, y);
  PointerState& ps = S().pointer;
  if (p.x == ps.pos.x && p.y == ps.pos.y) return false;
  ps.pos = p;
  ps.posSeen.store(static_cast<uint64_t>(static_cast<uint32_t>(p.x)) << 32 | static_cast<uint32_t>(p.y),
                   std::memory_order_relaxed);
  return true;
}

void ButtonChanged(input::Button b, bool down, int x, int y) {
  int i = static_cast<int>(b);
  if (i < 0 || i > 2) return;
  if (SetPos(x, y)) Route(WM_MOUSEMOVE, -1);
  {
    Lock lk(S().mu);
    S().pointer.buttons[i] = down;
  }
  Route(down ? kDown[i] : kUp[i], i);
}

void NotifyCaptureChanged(HWND old, HWND now) {
  NotifyWindow(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(now));
}

}  // namespace

POINT CursorPos() { return S().pointer.pos; }

POINT CursorPosSeen() {
  const uint64_t v = S().pointer.posSeen.load(std::memory_order_relaxed);
  return POINT{static_cast<LONG>(static_cast<int32_t>(v >> 32)), static_cast<LONG>(static_cast<int32_t>(v))};
}

Window* ChildAt(Window* w, POINT pt, bool enabledOnly) {
  for (Window* c : w->children) {  // top first
    if (!(c->style & WS_VISIBLE) || (enabledOnly && (c->style & WS_DISABLED))) continue;
    if (c->cls && c->cls->passesMouse && c->cls->passesMouse(c->style)) continue;
    RECT cr = ScreenRectOf(c);
    if (PtInRect(&cr, pt)) return c;
  }
  return nullptr;
}

Window* InputTargetAt(POINT pt) {
  for (Window* top : S().topLevel) {
    if (!(top->style & WS_VISIBLE)) continue;
    RECT r = SurfaceScreenRect(top);  // the window system's frame is the window system's to answer
    if (!PtInRect(&r, pt)) continue;
    if (top->style & WS_DISABLED) return nullptr;  // a disabled window takes no input, nor do its children
    Window* w = top;
    for (;;) {
      RECT client = ClientScreenRect(w);
      if (!PtInRect(&client, pt)) break;
      Window* next = ChildAt(w, pt, true);
      if (!next) break;
      w = next;
    }
    return w;
  }
  return nullptr;
}

bool PrepareRoutedMouse(const MSG& m) {
  if (ScrollBarTakesMouse(m, HTNOWHERE)) return false;  // a held scroll bar press drives the bar
  HWND hwnd = m.hwnd;
  HWND top;
  int hit;
  bool ask, activate;
  {
    Lock lk(S().mu);
    Window* w = Find(hwnd);
    if (!w || w->destroying) return false;
    top = TopOf(w)->hwnd;
    activate = S().foreground != top;
    // Every press is a question, except one on the active top-level window itself.
    ask = IsPress(m.message) && (activate || hwnd != top);
    RECT client = ClientScreenRect(w);
    const HWND capture = S().pointer.capture;
    // The capture's holder still gets presses on its own bars where nothing
    // covers them (a dropped list scrolls so); its moves and releases stay
    // its own, so a drag it holds ends with it.
    const bool bars = !capture || (capture == hwnd && IsPress(m.message) && InputTargetAt(m.pt) == w);
    hit = PtInRect(&client, m.pt) ? HTCLIENT : bars ? ScrollBarHit(w, m.pt) : HTNOWHERE;
  }
  LPARAM hitAndMsg = MAKELPARAM(static_cast<WORD>(hit), static_cast<WORD>(m.message));
  if (ask) {
    LRESULT r = SendMessageA(hwnd, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(top), hitAndMsg);
    if (activate && r != MA_NOACTIVATE && r != MA_NOACTIVATEANDEAT) ActivateTop(top, WA_CLICKACTIVE);
    if (r == MA_ACTIVATEANDEAT || r == MA_NOACTIVATEANDEAT || !IsWindow(hwnd)) return false;
  }
  SendMessageA(hwnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(hwnd), hitAndMsg);
  if (ScrollBarTakesMouse(m, hit)) return false;  // on a scroll bar: the bar's
  if (m.message == WM_LBUTTONDOWN || m.message == WM_LBUTTONDBLCLK) {
    bool wants;
    {
      Lock lk(S().mu);
      Window* w = Find(hwnd);
      wants = w && w->cls && w->cls->focusOnClick;
    }
    if (wants && GetFocus() != hwnd) SetFocus(hwnd);
  }
  return IsWindow(hwnd) != FALSE;
}

void ForgetPointerWindow(HWND hwnd) {
  PointerState& p = S().pointer;
  if (p.capture == hwnd) {
    p.capture = nullptr;
    display::Current().CapturePointer(false);
  }
  if (p.tracking == hwnd) p.tracking = nullptr;
  if (p.lastPress.hwnd == hwnd) p.lastPress = {};
}

void PointerLayoutChanged() {
  HWND leave;
  {
    Lock lk(S().mu);
    if (!S().pointer.tracking) return;
    leave = CheckLeave(S(), InputTargetAt(S().pointer.pos));
  }
  if (leave) PostFromOutside(leave, WM_MOUSELEAVE, 0, 0);
}

}  // namespace platform::user

namespace platform::input {

using namespace platform::user;

void MovePointer(int x, int y) {
  if (SetPos(x, y)) Route(WM_MOUSEMOVE, -1);
}

void PressButton(input::Button button, int x, int y) { ButtonChanged(button, true, x, y); }
void ReleaseButton(input::Button button, int x, int y) { ButtonChanged(button, false, x, y); }

void TurnWheel(int delta, int x, int y) {
  if (SetPos(x, y)) Route(WM_MOUSEMOVE, -1);
  Lock lk(S().mu);
  State& s = S();
  Window* target = KeyboardTarget(nullptr);
  if (!target) return;
  WPARAM wp = MAKEWPARAM(static_cast<WORD>(MouseKeyFlags(s)), static_cast<WORD>(static_cast<SHORT>(delta)));
  LPARAM lp = MAKELPARAM(static_cast<WORD>(s.pointer.pos.x), static_cast<WORD>(s.pointer.pos.y));
  QueueInput(lk, target, MSG{target->hwnd, WM_MOUSEWHEEL, wp, lp, GetTickCount(), s.pointer.pos}, false);
}

}  // namespace platform::input

using namespace platform::user;

BOOL TrackMouseEvent(LPTRACKMOUSEEVENT tme) {
  if (!tme || tme->cbSize != sizeof(TRACKMOUSEEVENT)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!(tme->dwFlags & TME_LEAVE) || (tme->dwFlags & ~(TME_LEAVE | TME_CANCEL))) {
    SetLastError(ERROR_INVALID_FLAGS);  // hover tracking and queries are not offered
    return FALSE;
  }
  HWND leave[2] = {};
  {
    Lock lk(S().mu);
    State& s = S();
    Window* w = Find(tme->hwndTrack);
    if (!w || w == s.desktop) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    PointerState& p = s.pointer;
    if (tme->dwFlags & TME_CANCEL) {
      if (p.tracking == w->hwnd) p.tracking = nullptr;
      return TRUE;
    }
    Window* under = InputTargetAt(p.pos);
    leave[0] = CheckLeave(s, under);
    RECT client = ClientScreenRect(w);
    if (under == w && PtInRect(&client, p.pos))
      p.tracking = w->hwnd;
    else if (leave[0] != w->hwnd)
      leave[1] = w->hwnd;  // not over it now: left at once
  }
  for (HWND h : leave)
    if (h) PostFromOutside(h, WM_MOUSELEAVE, 0, 0);
  return TRUE;
}

HWND SetCapture(HWND hwnd) {
  HWND old;
  {
    Lock lk(S().mu);
    Window* w = Find(hwnd);
    if (!w || w == S().desktop || w->destroying) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    old = S().pointer.capture;
    if (old == hwnd) return old;
    S().pointer.capture = hwnd;
    platform::display::Current().CapturePointer(true);
  }
  if (old) NotifyCaptureChanged(old, hwnd);
  return old;
}

BOOL ReleaseCapture() {
  HWND old;
  {
    Lock lk(S().mu);
    old = S().pointer.capture;
    Window* w = Find(old);
    if (!old || (w && w->queue->tid != GetCurrentThreadId())) return TRUE;  // another thread's capture stays
    S().pointer.capture = nullptr;
    platform::display::Current().CapturePointer(false);
  }
  NotifyCaptureChanged(old, nullptr);
  return TRUE;
}

HWND GetCapture() {
  Lock lk(S().mu);
  Window* w = Find(S().pointer.capture);
  return w && w->queue->tid == GetCurrentThreadId() ? w->hwnd : nullptr;
}

BOOL GetCursorPos(LPPOINT pt) {
  if (!pt) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Lock lk(S().mu);
  *pt = S().pointer.pos;
  return TRUE;
}

BOOL SetCursorPos(int x, int y) {
  platform::input::MovePointer(x, y);
  POINT now;
  {
    Lock lk(S().mu);
    now = S().pointer.pos;
  }
  platform::display::Current().WarpPointer(now);
  return TRUE;
}
