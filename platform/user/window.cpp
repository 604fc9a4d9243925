// Window classes, window handles, creation and destruction, relations,
// window longs and texts.
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/display/display.h"
#include "platform/user/input.h"
#include "platform/user/internal.h"

namespace platform::user {

namespace {

// Handles name their process's block (xproc.cpp reserves one per process);
// index 0 is never used.
constexpr uint32_t kHandlesPerBlock = 65536;

// Folds only ASCII letters, so the result does not depend on the locale; other bytes pass through
// unchanged.
std::string Lower(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return r;
}

// Takes either a string or an atom packed into the pointer value, as the IS_INTRESOURCE test
// tells. Names match without regard to case, so "Edit" finds a class registered as "EDIT". The
// callers here hold the state lock while the list is walked.
std::shared_ptr<WindowClass> FindClass(LPCSTR name) {
  if (!name) return nullptr;
  for (auto& c : S().classes) {
    if (IS_INTRESOURCE(name)) {
      if (c->atom == static_cast<ATOM>(reinterpret_cast<uintptr_t>(name))) return c;
    } else if (Lower(c->name) == Lower(name)) {
      return c;
    }
  }
  return nullptr;
}

Window* MakeDesktop() {
  auto d = std::make_shared<Window>();
  d->style = WS_VISIBLE;
  d->rect = display::Current().ScreenRect();
  // The slot table takes shared ownership here, which keeps the window alive after d goes out of
  // scope and makes the raw pointer returned below usable.
  d->hwnd = AllocWindowHandle(d);
  return d.get();
}

// Unlinks a window from the tree and its thread, and frees its handle.
void Unlink(Window* w) {
  // The caller holds the lock and has already dealt with the children, since w->children is not
  // touched here.
  State& s = S();
  if (w->parent) {
    auto& sib = w->parent->children;
    sib.erase(std::remove(sib.begin(), sib.end(), w), sib.end());
  } else {
    s.topLevel.erase(std::remove(s.topLevel.begin(), s.topLevel.end(), w), s.topLevel.end());
  }
  // Windows owned by w stay alive, so their owner pointers must be cleared before w is freed.
  for (auto& slot : s.slots)
    if (slot && slot->owner == w) slot->owner = nullptr;
  auto& mine = w->queue->windows;
  mine.erase(std::remove(mine.begin(), mine.end(), w), mine.end());
  if (s.foreground == w->hwnd) s.foreground = nullptr;
  if (w->queue->focus == w->hwnd) w->queue->focus = nullptr;
  ForgetPointerWindow(w->hwnd);
  // UnregisterClassA refuses a class while this count is above zero.
  if (w->cls) --w->cls->windows;
  // Must come last: dropping the slot's reference may delete w.
  FreeWindowHandle(w->hwnd);
}

// Lists a parent before its children and siblings in their stored order: A with children B and C,
// where B holds D, gives A, B, D, C. DestroyWindow sends WM_DESTROY in this order.
void CollectPreOrder(Window* w, std::vector<HWND>& out) {
  out.push_back(w->hwnd);
  for (Window* c : w->children) CollectPreOrder(c, out);
}

// Sends WM_NCDESTROY bottom-up and frees each window afterwards.
void FinishDestroy(HWND hwnd) {
  // Handles are kept rather than pointers, because the lock is released between steps and a
  // procedure may destroy any of these windows meanwhile. Each step therefore looks its window up
  // again and stops if it has gone.
  std::vector<HWND> kids;
  {
    Lock lk(S().mu);
    Window* w = Find(hwnd);
    if (!w) return;
    for (Window* c : w->children) kids.push_back(c->hwnd);
  }
  for (HWND k : kids) FinishDestroy(k);
  {
    Lock lk(S().mu);
    Window* w = Find(hwnd);
    if (!w) return;
    w->closed = true;
    PurgeWindow(*w->queue, hwnd);
    DropTimers(*w->queue, hwnd);
  }
  CallProc(hwnd, WM_NCDESTROY, 0, 0);
  bool top = false;
  {
    Lock lk(S().mu);
    Window* w = Find(hwnd);
    if (!w) return;
    // Purged a second time because the WM_NCDESTROY handler ran without the lock and may have
    // posted messages or started timers.
    PurgeWindow(*w->queue, hwnd);
    DropTimers(*w->queue, hwnd);
    // Read before Unlink, after which w may no longer exist.
    top = IsTop(w);
    Unlink(w);
  }
  if (top) display::Current().DestroySurface(hwnd);
  ReleaseWindowMenus(hwnd);
}

}  // namespace

State& S() {
  // Built once, on the first call, with the standard classes already in place. It is never
  // deleted, so it stays valid even while static destructors run at exit.
  static State* s = [] {
    auto* st = new State();
    AddStandardClasses(*st);
    return st;
  }();
  return *s;
}

// Stores the window in a slot and returns the handle for it, or null when the block is full. The
// handle is block times 65536 plus index: block 3 and index 5 give 196613. The caller must write
// the result to w->hwnd, because Find compares against it.
HWND AllocWindowHandle(const std::shared_ptr<Window>& w) {
  State& s = S();
  uint32_t index;
  // Fresh indexes are used up first; freed ones are reused only once the table has reached its
  // full 65536 slots.
  if (s.slots.size() < kHandlesPerBlock) {
    if (s.slots.empty()) s.slots.emplace_back();  // index 0 stays unused
    index = static_cast<uint32_t>(s.slots.size());
    s.slots.push_back(w);
  } else if (!s.freeSlots.empty()) {
    // Oldest freed index first, so a stale handle names nothing for as long as possible.
    index = s.freeSlots.front();
    s.freeSlots.pop_front();
    s.slots[index] = w;
  } else {
    return nullptr;
  }
  return reinterpret_cast<HWND>(static_cast<uintptr_t>(HandleBlock() * kHandlesPerBlock + index));
}

void FreeWindowHandle(HWND hwnd) {
  uintptr_t v = reinterpret_cast<uintptr_t>(hwnd);
  uint32_t index = static_cast<uint32_t>(v % kHandlesPerBlock);
  State& s = S();
  // An already empty slot is skipped, so freeing a handle twice cannot queue its index twice and
  // hand it to two windows.
  if (index < s.slots.size() && s.slots[index]) {
    s.slots[index].reset();
    s.freeSlots.push_back(index);
  }
}

// Resolves a handle to its window, or null for a handle of another block, the unused index 0, an
// index beyond the table or a freed slot. The pointer is borrowed from the slot, so use it only
// while holding the lock and look it up again after releasing it.
Window* Find(HWND hwnd) {
  uintptr_t v = reinterpret_cast<uintptr_t>(hwnd);
  if (v / kHandlesPerBlock != HandleBlock()) return nullptr;
  uint32_t index = static_cast<uint32_t>(v % kHandlesPerBlock);
  State& s = S();
  if (index == 0 || index >= s.slots.size()) return nullptr;
  Window* w = s.slots[index].get();
  return w && w->hwnd == hwnd ? w : nullptr;
}

bool IsTop(const Window* w) { return w->parent == nullptr; }

Window* TopOf(Window* w) {
  while (w && w->parent) w = w->parent;
  return w;
}

// A window counts as visible only if it and every ancestor have WS_VISIBLE. Owners are not
// consulted, and a null window gives true.
bool IsVisible(const Window* w) {
  for (; w; w = w->parent)
    if (!(w->style & WS_VISIBLE)) return false;
  return true;
}

// The walk starts at w's parent, so a window is not its own descendant. A null w gives false,
// which lets DestroyWindow pass the result of Find directly.
bool IsDescendant(const Window* ancestor, const Window* w) {
  for (w = w ? w->parent : nullptr; w; w = w->parent)
    if (w == ancestor) return true;
  return false;
}

int Border(const Window* w) { return FrameWidth(w->style, w->exStyle, IsTop(w)); }

int FrameWidth(DWORD style, DWORD exStyle, bool top) {
  // A top-level caption and its frame belong to the real window system.
  if (top && (style & WS_CAPTION) == WS_CAPTION) return 0;
  return ((style & WS_BORDER) || (exStyle & WS_EX_CLIENTEDGE)) ? 1 : 0;
}

// Gives the window's corner in screen coordinates. A child's rect is relative to its parent's
// client area, so this and ClientOrigin call each other up the chain. With a parent client origin
// of (100, 50) and a rect starting at (10, 20), the result is (110, 70).
POINT WindowOrigin(const Window* w) {
  if (IsTop(w)) return POINT{w->rect.left, w->rect.top};
  POINT p = ClientOrigin(w->parent);
  return POINT{p.x + w->rect.left, p.y + w->rect.top};
}

// Only captioned top-level windows have a system frame, the same test for which FrameWidth returns
// 0, so border and frame are never both counted.
RECT SystemFrame(const Window* w) {
  if (!IsTop(w) || (w->style & WS_CAPTION) != WS_CAPTION) return RECT{0, 0, 0, 0};
  return w->frame;
}

// The four fields are thicknesses, not coordinates: the distance from each window edge to the
// client area. Scroll bars take room only on the right and at the bottom.
RECT NonClientInsets(const Window* w) {
  int b = Border(w);
  RECT f = SystemFrame(w);
  RECT r{b + f.left, b + f.top, b + f.right, b + f.bottom};
  if (w->style & WS_VSCROLL) r.right += kScrollBarSize;
  if (w->style & WS_HSCROLL) r.bottom += kScrollBarSize;
  return r;
}

// Covers only the parts counted by Border and the scroll bars. A captioned top-level window
// without scroll bars gives false even when its system frame makes the insets non-zero.
bool HasNonClient(const Window* w) { return Border(w) || (w->style & (WS_VSCROLL | WS_HSCROLL)); }

// The surface is the window rectangle without the system's frame. A 400 by 300 window at (100,
// 100) with frame 4, 24, 4, 4 gives (104, 124) to (496, 396). The std::max calls keep the size
// from going negative when the frame is larger than the window, as when it is minimized and its
// size is zero.
RECT SurfaceScreenRect(const Window* top) {
  POINT o = WindowOrigin(top);
  SIZE s = WindowSize(top);
  RECT f = SystemFrame(top);
  return RECT{o.x + f.left, o.y + f.top, o.x + std::max(f.left, s.cx - f.right),
              o.y + std::max(f.top, s.cy - f.bottom)};
}

POINT SurfaceOrigin(const Window* top) {
  RECT r = SurfaceScreenRect(top);
  return POINT{r.left, r.top};
}

POINT ClientOrigin(const Window* w) {
  POINT p = WindowOrigin(w);
  RECT in = NonClientInsets(w);
  return POINT{p.x + in.left, p.y + in.top};
}

SIZE WindowSize(const Window* w) {
  if (w->style & WS_MINIMIZE) return SIZE{0, 0};
  return SIZE{std::max(0, w->rect.right - w->rect.left), std::max(0, w->rect.bottom - w->rect.top)};
}

// Clamped at zero, because borders and scroll bars can need more room than a small or minimized
// window has.
SIZE ClientSize(const Window* w) {
  SIZE s = WindowSize(w);
  RECT in = NonClientInsets(w);
  return SIZE{std::max<LONG>(0, s.cx - in.left - in.right), std::max<LONG>(0, s.cy - in.top - in.bottom)};
}

// Copies the procedure under the lock but calls it after release, since a procedure may run for
// long and call back into this API. A handle that no longer resolves gives 0, so callers may pass
// handles of windows destroyed meanwhile.
LRESULT CallProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  WNDPROC proc;
  {
    Lock lk(S().mu);
    Window* w = Find(hwnd);
    if (!w) return 0;
    proc = w->proc;
  }
  return CallFoundProc(proc, hwnd, msg, wParam, lParam);
}

LRESULT CallFoundProc(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The internal messages are answered here and never reach the window's own procedure. This one
  // arrives from DestroyWindow on another thread, so that the destruction runs on the thread that
  // owns the window.
  if (msg == kMsgDestroyRequest) {
    DestroyWindow(hwnd);
    return 0;
  }
  if (msg == kMsgSystemPlaced) {
    TakeSystemPlacement(hwnd);
    return 0;
  }
  return proc ? proc(hwnd, msg, wParam, lParam) : DefWindowProcA(hwnd, msg, wParam, lParam);
}

}  // namespace platform::user

using namespace platform::user;
namespace display = platform::display;
using platform::Region;

// ---- classes -------------------------------------------------------------

ATOM RegisterClassA(const WNDCLASSA* wc) {
  // The name must be a real, non-empty string: an atom is refused because atoms are handed out
  // here. The extra sizes must not be negative, as wndExtra later becomes the length of each
  // window's extra bytes.
  if (!wc || !wc->lpszClassName || IS_INTRESOURCE(wc->lpszClassName) || !*wc->lpszClassName ||
      wc->cbClsExtra < 0 || wc->cbWndExtra < 0 || wc->cbWndExtra > 4096) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  Lock lk(S().mu);
  if (FindClass(wc->lpszClassName)) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  auto c = std::make_shared<WindowClass>();
  c->name = wc->lpszClassName;
  c->atom = S().nextAtom++;
  c->style = wc->style;
  c->proc = wc->lpfnWndProc;
  c->clsExtra = wc->cbClsExtra;
  c->wndExtra = wc->cbWndExtra;
  c->instance = wc->hInstance;
  c->icon = wc->hIcon;
  c->cursor = wc->hCursor;
  c->brush = wc->hbrBackground;
  // Only a string name can be copied; an integer resource id is no readable pointer and is left
  // out.
  if (wc->lpszMenuName && !IS_INTRESOURCE(wc->lpszMenuName)) c->menuName = wc->lpszMenuName;
  S().classes.push_back(c);
  return c->atom;
}

BOOL UnregisterClassA(LPCSTR className, HINSTANCE) {
  Lock lk(S().mu);
  auto c = FindClass(className);
  if (!c) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  // The count rises in CreateWindowExA and falls in Unlink, so a window still being destroyed also
  // keeps its class registered.
  if (c->windows > 0) {
    SetLastError(ERROR_CLASS_HAS_WINDOWS);
    return FALSE;
  }
  auto& v = S().classes;
  v.erase(std::remove(v.begin(), v.end(), c), v.end());
  return TRUE;
}

BOOL platform::user::SetClassFocusOnClick(LPCSTR className, BOOL on) {
  Lock lk(S().mu);
  auto c = FindClass(className);
  if (!c) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  c->focusOnClick = on != FALSE;
  return TRUE;
}

BOOL GetClassInfoA(HINSTANCE, LPCSTR className, LPWNDCLASSA out) {
  Lock lk(S().mu);
  auto c = FindClass(className);
  if (!c || !out) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  out->style = c->style;
  out->lpfnWndProc = c->proc;
  out->cbClsExtra = c->clsExtra;
  out->cbWndExtra = c->wndExtra;
  out->hInstance = c->instance;
  out->hIcon = c->icon;
  out->hCursor = c->cursor;
  out->hbrBackground = c->brush;
  out->lpszMenuName = nullptr;
  // This is the caller's own pointer, not a copy, so it is valid only as long as the string passed
  // in; a lookup by atom gets the atom back.
  out->lpszClassName = className;
  return TRUE;
}

// Zero can also be a true value, as for a class without an icon; only the failure paths set the
// last error.
ULONG_PTR GetClassLongPtrA(HWND hwnd, int index) {
  Lock lk(S().mu);
  Window* w = Find(hwnd);
  if (!w || !w->cls) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  const WindowClass& c = *w->cls;
  switch (index) {
    case GCLP_HBRBACKGROUND: return reinterpret_cast<ULONG_PTR>(c.brush);
    case GCLP_HCURSOR: return reinterpret_cast<ULONG_PTR>(c.cursor);
    case GCLP_HICON: return reinterpret_cast<ULONG_PTR>(c.icon);
    case GCLP_HMODULE: return reinterpret_cast<ULONG_PTR>(c.instance);
    case GCL_CBWNDEXTRA: return static_cast<ULONG_PTR>(c.wndExtra);
    case GCL_CBCLSEXTRA: return static_cast<ULONG_PTR>(c.clsExtra);
    case GCLP_WNDPROC: return reinterpret_cast<ULONG_PTR>(c.proc);
    case GCL_STYLE: return c.style;
    default: SetLastError(ERROR_INVALID_INDEX); return 0;
  }
}

// ---- creation and destruction --------------------------------------------

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  HWND hwnd;
  // Visibility is held back: the window is created without WS_VISIBLE and shown at the end, once
  // its creation messages have been handled.
  bool wantVisible = (style & WS_VISIBLE) != 0;
  bool top;
  CREATESTRUCTA cs{};
  {
    Lock lk(S().mu);
    auto q = EnsureQueue(lk);
    auto cls = FindClass(className);
    if (!cls) {
      SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
      return nullptr;
    }
    Window* p = nullptr;
    if (parent) {
      p = Find(parent);
      if (!p) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
      }
    }
    if (!S().desktop) S().desktop = MakeDesktop();
    // Naming the desktop as parent means having no parent, so such a window goes into the topLevel
    // list.
    if (p == S().desktop) p = nullptr;
    // Without a parent, with WS_POPUP or without WS_CHILD the window is top-level, and a given
    // parent then serves only to find its owner.
    top = !p || (style & WS_POPUP) || !(style & WS_CHILD);
    auto w = std::make_shared<Window>();
    w->cls = cls;
    w->queue = q;
    w->style = style & ~WS_VISIBLE;
    w->exStyle = exStyle;
    w->proc = cls->proc;
    w->instance = instance;
    w->extra.assign(static_cast<size_t>(cls->wndExtra), 0);
    if (windowName) w->text = windowName;
    if (top) {
      // Ownership goes to the top-level window above the given parent, so naming a button inside a
      // dialog makes the dialog the owner.
      w->owner = p ? TopOf(p) : nullptr;
      if (exStyle & WS_EX_TOPMOST) w->exStyle |= WS_EX_TOPMOST;
      RECT screen = display::Current().ScreenRect();
      int sw = screen.right - screen.left, sh = screen.bottom - screen.top;
      // CW_USEDEFAULT in x also overrides y, and in width also overrides height. On a 1920 by 1080
      // screen a default top-level size is 1440 by 810, while a child gets an empty size.
      if (x == CW_USEDEFAULT) x = y = 0;
      if (width == CW_USEDEFAULT) {
        width = sw * 3 / 4;
        height = sh * 3 / 4;
      }
    } else {
      w->parent = p;
      // For a child the menu argument carries its control id, which GetDlgItem searches for.
      w->id = reinterpret_cast<LONG_PTR>(menu);
      if (x == CW_USEDEFAULT) x = y = 0;
      if (width == CW_USEDEFAULT) width = height = 0;
    }
    width = std::max(0, width);
    height = std::max(0, height);
    w->rect = RECT{x, y, x + width, y + height};
    w->restoreRect = w->rect;
    // Whatever frame the window system will give it is inside the rectangle
    // asked for: what is known of it now (it may be learnt better once shown).
    if (top && (style & WS_CAPTION) == WS_CAPTION) w->frame = display::Current().Decorations(nullptr);
    w->restoreFrame = w->frame;
    hwnd = AllocWindowHandle(w);
    if (!hwnd) {
      SetLastError(ERROR_NOT_ENOUGH_QUOTA);
      return nullptr;
    }
    w->hwnd = hwnd;
    // Counted only after the handle was obtained, so the failure return above leaves the class
    // unchanged.
    ++cls->windows;
    if (top) {
      auto& tl = S().topLevel;
      auto at = tl.begin();
      // Lists run from the top of the stacking order down. A topmost window goes to the very
      // front, any other goes just behind the leading topmost ones: with T1, T2, A the new window
      // lands before A.
      if (!(w->exStyle & WS_EX_TOPMOST))
        while (at != tl.end() && ((*at)->exStyle & WS_EX_TOPMOST)) ++at;
      tl.insert(at, w.get());
    } else {
      p->children.push_back(w.get());  // new children join at the bottom
    }
    q->windows.push_back(w.get());
    // Holds the resolved position and size, not CW_USEDEFAULT, but the style as asked for,
    // including WS_VISIBLE. The structure lists height before width and y before x.
    cs = CREATESTRUCTA{param, instance, menu, parent, height, width, y, x, static_cast<LONG>(style),
                       windowName, className, exStyle};
  }
  if (top) {
    SIZE size{cs.cx, cs.cy};
    {
      Lock lk(S().mu);
      if (Window* w = Find(hwnd)) {
        RECT r = SurfaceScreenRect(w);
        // The surface excludes the system frame, so its size can be smaller than the window's.
        size = SIZE{r.right - r.left, r.bottom - r.top};
      }
    }
    auto surface = display::Current().CreateSurface(hwnd, size.cx, size.cy);
    Lock lk(S().mu);
    if (Window* w = Find(hwnd)) w->surface = surface;
  }
  // A refusal here ends in FinishDestroy alone, so the window gets WM_NCDESTROY but no WM_DESTROY.
  // A -1 from WM_CREATE below goes through the full DestroyWindow instead.
  if (!CallProc(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
    FinishDestroy(hwnd);
    return nullptr;
  }
  if (CallProc(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    DestroyWindow(hwnd);
    return nullptr;
  }
  LPARAM size, pos;
  {
    Lock lk(S().mu);
    Window* w = Find(hwnd);
    // The WM_CREATE handler may have destroyed the window itself, or begun to.
    if (!w || w->destroying) return nullptr;
    SIZE c = ClientSize(w);
    RECT in = NonClientInsets(w);
    size = MAKELPARAM(static_cast<WORD>(c.cx), static_cast<WORD>(c.cy));
    // WM_MOVE carries the client area's corner, not the window's: a child at left 10 with a
    // one-pixel border reports 11.
    pos = MAKELPARAM(static_cast<WORD>(w->rect.left + in.left), static_cast<WORD>(w->rect.top + in.top));
  }
  CallProc(hwnd, WM_SIZE, SIZE_RESTORED, size);
  CallProc(hwnd, WM_MOVE, 0, pos);
  if (wantVisible && IsWindow(hwnd)) ShowWindow(hwnd, SW_SHOW);
  // The size, move and show handlers can destroy the window too, so the handle is checked once
  // more before it is returned.
  return IsWindow(hwnd) ? hwnd : nullptr;
}

BOOL DestroyWindow(HWND hwnd) {
  std::vector<HWND> order;
  std::vector<HWND> ownedHere;
  HWND next = nullptr;
  {
    Lock lk(S().mu);
    auto self = EnsureQueue(lk);
    Window* w = Find(hwnd);
    if (!w || w == S().desktop) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    if (w->queue != self) {
      SetLastError(ERROR_ACCESS_DENIED);  // only the owning thread destroys
      return FALSE;
    }
    // A WM_DESTROY handler that destroys its window again ends here, reported as success, instead
    // of starting a second round.
    if (w->destroying) return TRUE;
    CollectPreOrder(w, order);
    // The whole subtree is marked under one lock, before any message goes out, so handlers find
    // every window in it already flagged.
    for (HWND h : order) Find(h)->destroying = true;
    // Must be read before WS_VISIBLE is cleared, as it decides whether the parent has an exposed
    // area to repaint.
    bool wasVisible = IsVisible(w);
    w->style &= ~WS_VISIBLE;
    ClearUpdates(w);
    if (wasVisible && w->parent) {
      RECT r = w->rect;
      InvalidateExposed(w->parent, r);
    }
    if (IsTop(w)) display::Current().PlaceWindow(hwnd, SurfaceScreenRect(w), false);
    // The foreground window may be this one or lie inside it. A successor is chosen only for a
    // top-level window, and kept as a handle because it is activated after many handlers have run.
    if (S().foreground == hwnd || (S().foreground && IsDescendant(w, Find(S().foreground)))) {
      S().foreground = nullptr;
      if (Window* n = IsTop(w) ? NextActive(w) : nullptr) next = n->hwnd;
    }
  }
  MoveFocusOutOf(hwnd);
  for (HWND h : order) CallProc(h, WM_DESTROY, 0, 0);
  // Windows owned by this one or its children go too: on their own threads.
  {
    Lock lk(S().mu);
    Window* w = Find(hwnd);
    if (w) {
      std::vector<Window*> owned;
      for (auto& slot : S().slots)
        if (slot && slot->owner == w && !slot->destroying)
          owned.push_back(slot.get());
      for (Window* o : owned) {
        if (o->queue == w->queue) {
          ownedHere.push_back(o->hwnd);
        } else {
          // The link is cut first, since the request is carried out by the other thread and this
          // window may be gone by then. DestroyWindow accepts only the owning thread, hence a
          // message instead of a direct call.
          o->owner = nullptr;
          SendNotify(lk, o, kMsgDestroyRequest, 0, 0);
        }
      }
    }
  }
  // Done after the lock is released, because each call runs window procedures. It also takes along
  // whatever those windows own in turn.
  for (HWND h : ownedHere) DestroyWindow(h);
  FinishDestroy(hwnd);
  if (next) ActivateNext(next);
  PointerLayoutChanged();
  return TRUE;
}

// Accepts handles of other processes as well. A local window still counts while it is being
// destroyed, until Unlink frees its handle.
BOOL IsWindow(HWND hwnd) {
  if (IsRemoteHandle(hwnd)) return RemoteIsWindow(hwnd);
  Lock lk(S().mu);
  if (!S().desktop) S().desktop = MakeDesktop();
  return Find(hwnd) ? TRUE : FALSE;
}

HWND GetDesktopWindow() {
  Lock lk(S().mu);
  if (!S().desktop) S().desktop = MakeDesktop();
  return S().desktop->hwnd;
}

// On failure the result is 0 and *processId is left untouched.
DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD processId) {
  Lock lk(S().mu);
  Window* w = Find(hwnd);
  if (!w || !w->queue) return 0;
  if (processId) *processId = static_cast<DWORD>(getpid());
  return w->queue->tid;
}

// ---- relations -------------------------------------------------------------

HWND GetParent(HWND hwnd) {
  Lock lk(S().mu);
  Window* w = Find(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  if (w->parent) return w->parent->hwnd;
  // A top-level window reports its owner here, so the result need not be a parent in the window
  // tree; IsChild follows real parents only.
  return w->owner ? w->owner->hwnd : nullptr;
}

HWND GetWindow(HWND hwnd, UINT cmd) {
  Lock lk(S().mu);
  Window* w = Find(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  if (cmd == GW_CHILD) {
    // The desktop keeps no top-level windows in its own children; they live in the separate
    // topLevel list.
    const auto& kids = w == S().desktop ? S().topLevel : w->children;
    return kids.empty() ? nullptr : kids.front()->hwnd;
  }
  if (cmd == GW_OWNER) return w->owner ? w->owner->hwnd : nullptr;
  const auto& sib = w->parent ? w->parent->children : S().topLevel;
  auto it = std::find(sib.begin(), sib.end(), w);
  // Reached for the desktop, which is in no sibling list; the result is null without an error
  // being set.
  if (it == sib.end()) return nullptr;
  switch (cmd) {
    case GW_HWNDFIRST: return sib.front()->hwnd;
    case GW_HWNDLAST: return sib.back()->hwnd;
    case GW_HWNDNEXT: return it + 1 == sib.end() ? nullptr : (*(it + 1))->hwnd;
    case GW_HWNDPREV: return it == sib.begin() ? nullptr : (*(it - 1))->hwnd;
    default: return nullptr;
  }
}

BOOL IsChild(HWND parent, HWND hwnd) {
  Lock lk(S().mu);
  Window* p = Find(parent);
  Window* w = Find(hwnd);
  return p && w && IsDescendant(p, w) ? TRUE : FALSE;
}

HWND GetDlgItem(HWND parent, int id) {
  Lock lk(S().mu);
  Window* p = Find(parent);
  if (!p) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  // Searches direct children only. With duplicate ids the one highest in the stacking order wins,
  // and no match gives null without setting an error.
  for (Window* c : p->children)
    if (static_cast<int>(c->id) == id) return c->hwnd;
  return nullptr;
}

int GetDlgCtrlID(HWND hwnd) {
  Lock lk(S().mu);
  Window* w = Find(hwnd);
  return w && w->parent ? static_cast<int>(w->id) : 0;
}

// ---- window longs ----------------------------------------------------------

LONG_PTR GetWindowLongPtrA(HWND hwnd, int index) {
  Lock lk(S().mu);
  Window* w = Find(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  switch (index) {
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_HINSTANCE: return reinterpret_cast<LONG_PTR>(w->instance);
    case GWLP_HWNDPARENT:
      return reinterpret_cast<LONG_PTR>(w->parent ? w->parent->hwnd : w->owner ? w->owner->hwnd : nullptr);
    case GWLP_ID: return w->id;
    // Passing through LONG extends the sign, so a style with the top bit set, such as WS_POPUP,
    // comes back negative.
    case GWL_STYLE: return static_cast<LONG>(w->style);
    case GWL_EXSTYLE: return static_cast<LONG>(w->exStyle);
    case GWLP_USERDATA: return w->userData;
    default: break;
  }
  // The named indexes above are negative; from 0 upwards an index is a byte offset into the extra
  // bytes. With 12 bytes, an 8-byte LONG_PTR and a 4-byte LONG, offsets 0 to 4 read the full
  // width, 8 reads a LONG and 9 fails.
  if (index < 0 || static_cast<size_t>(index) + sizeof(LONG_PTR) > w->extra.size()) {
    // A 4-byte slot at the end of the extra bytes is still readable as LONG.
    if (index >= 0 && static_cast<size_t>(index) + sizeof(LONG) <= w->extra.size()) {
      LONG v;
      std::memcpy(&v, w->extra.data() + index, sizeof v);
      return v;
    }
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
  LONG_PTR v;
  // Offsets need not be aligned, so the value is copied bytewise rather than read through a cast
  // pointer.
  std::memcpy(&v, w->extra.data() + index, sizeof v);
  return v;
}

LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value) {
  Lock lk(S().mu);
  Window* w = Find(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  LONG_PTR old = 0;
  switch (index) {
    case GWLP_WNDPROC:
      old = reinterpret_cast<LONG_PTR>(w->proc);
      // Takes effect with the next message, since CallProc reads the procedure anew for each one.
      // The old value returned lets the new procedure pass messages on through CallWindowProcA.
      w->proc = reinterpret_cast<WNDPROC>(value);
      return old;
    case GWLP_HINSTANCE:
      old = reinterpret_cast<LONG_PTR>(w->instance);
      w->instance = reinterpret_cast<HINSTANCE>(value);
      return old;
    case GWLP_ID:
      old = w->id;
      w->id = value;
      return old;
    case GWL_STYLE:
      old = static_cast<LONG>(w->style);
      // Only the stored bits change here; NonClientInsets and the other geometry functions use
      // them on their next call.
      w->style = static_cast<DWORD>(value);
      return old;
    case GWL_EXSTYLE:
      old = static_cast<LONG>(w->exStyle);
      w->exStyle = static_cast<DWORD>(value);
      return old;
    case GWLP_USERDATA:
      old = w->userData;
      w->userData = value;
      return old;
    default: break;
  }
  if (index >= 0 && static_cast<size_t>(index) + sizeof(LONG_PTR) <= w->extra.size()) {
    std::memcpy(&old, w->extra.data() + index, sizeof old);
    std::memcpy(w->extra.data() + index, &value, sizeof value);
    return old;
  }
  // Near the end of the extra bytes only a LONG fits, so the value is cut to that width and the
  // bytes beyond stay untouched.
  if (index >= 0 && static_cast<size_t>(index) + sizeof(LONG) <= w->extra.size()) {
    LONG o, v = static_cast<LONG>(value);
    std::memcpy(&o, w->extra.data() + index, sizeof o);
    std::memcpy(w->extra.data() + index, &v, sizeof v);
    return o;
  }
  SetLastError(ERROR_INVALID_INDEX);
  return 0;
}

LRESULT CallWindowProcA(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // A null procedure gives 0 here, unlike in CallFoundProc, which falls back to DefWindowProcA.
  return proc ? proc(hwnd, msg, wParam, lParam) : 0;
}

// ---- texts -----------------------------------------------------------------

BOOL SetWindowTextA(HWND hwnd, LPCSTR text) {
  if (!IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // Sent as a message instead of writing w->text directly, so a window procedure can handle or
  // refuse the new text.
  return SendMessageA(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) ? TRUE : FALSE;
}

// Another thread's window answers too (its thread handles the message), so a
// window whose procedure keeps its own text reports it.
namespace {
bool IsLocalWindow(HWND hwnd) {
  Lock lk(S().mu);
  // Find knows only this process's handles, so a remote handle that IsWindow accepts counts as not
  // local.
  return Find(hwnd) != nullptr;
}
}  // namespace

int GetWindowTextA(HWND hwnd, LPSTR buffer, int size) {
  if (!buffer || size <= 0) return 0;
  // Emptied before any check of the handle, so the caller has a valid string even when the call
  // fails.
  buffer[0] = '\0';
  if (!IsLocalWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  return static_cast<int>(SendMessageA(hwnd, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLengthA(HWND hwnd) {
  if (!IsLocalWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  return static_cast<int>(SendMessageA(hwnd, WM_GETTEXTLENGTH, 0, 0));
}
