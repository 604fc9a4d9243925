// Tooltips: tools (a window and a rectangle of it, or a whole window) with
// texts; mouse messages relayed from the tools' windows show the tip after
// the pointer rested 500 ms on a tool. The tip hides when the pointer leaves
// the tool or a button is pressed; it is a topmost popup that never takes
// the activation.
#include <algorithm>
#include <vector>

#include "platform/user/controls/common.h"

namespace platform::controls {
namespace {

constexpr UINT_PTR kShowTimer = 1;
constexpr UINT_PTR kCheckTimer = 2;
constexpr UINT kCheckMs = 100;
constexpr UINT kDefaultInitial = 500;
// Space between text and frame. Show adds it to the text size and Paint takes it off again, so
// both must use the same value.
constexpr int kPad = 3;

struct Tool {
  HWND hwnd{};
  UINT_PTR id = 0;
  UINT flags = 0;
  RECT rect{};
  std::string text;
  LPARAM lParam = 0;
};

// Relay turns mouse messages of the tools' windows into a current tool and starts two timers:
// kShowTimer leads once to Show, kCheckTimer keeps calling Check until Cancel stops it. Hide takes
// the tip down but keeps the current tool, while Cancel forgets it too. current and suppressed are
// indexes into tools, so whoever removes a tool has to correct them.
struct Tooltip : ControlState {
  std::vector<Tool> tools;
  bool active = true;
  // Above 0 the text wraps at this width; otherwise it stays on one line.
  int maxWidth = -1;
  UINT initial = kDefaultInitial;
  int current = -1;     // the tool under the pointer, waiting or shown
  int suppressed = -1;  // the tool pressed on: no tip until the pointer leaves it
  bool shown = false;

  // A tool is known by its window and id together. Adding does not look for duplicates, and the
  // first match wins here.
  int Find(HWND hwnd, UINT_PTR id) const {
    for (size_t i = 0; i < tools.size(); ++i)
      if (tools[i].hwnd == hwnd && tools[i].id == id) return static_cast<int>(i);
    return -1;
  }
  // The tool's rectangle on the screen.
  RECT ScreenRect(const Tool& t) const {
    HWND w = (t.flags & TTF_IDISHWND) ? reinterpret_cast<HWND>(t.id) : t.hwnd;
    RECT r = t.rect;
    // With TTF_IDISHWND the id is itself a window handle, and its whole client area replaces the
    // stored rectangle.
    if (t.flags & TTF_IDISHWND) GetClientRect(w, &r);
    POINT a{r.left, r.top}, b{r.right, r.bottom};
    ClientToScreen(w, &a);
    ClientToScreen(w, &b);
    return RECT{a.x, a.y, b.x, b.y};
  }
  HWND ToolWindow(const Tool& t) const { return (t.flags & TTF_IDISHWND) ? reinterpret_cast<HWND>(t.id) : t.hwnd; }

  int ToolAt(HWND from, POINT client) const {
    POINT s = client;
    ClientToScreen(from, &s);
    for (size_t i = 0; i < tools.size(); ++i) {
      const Tool& t = tools[i];
      // Only tools of the window that got the message count, so a tool of another window at the
      // same place is passed over. Where rectangles overlap, the tool added first wins.
      if (ToolWindow(t) != from) continue;
      RECT r = ScreenRect(t);
      if (PtInRect(&r, s)) return static_cast<int>(i);
    }
    return -1;
  }

  void Hide(HWND h) {
    // Also stops a tip that is still waiting, for which no TTN_POP is sent because it never
    // showed.
    KillTimer(h, kShowTimer);
    if (shown) {
      // Cleared before any message goes out, so a Hide reached again from a handler does not send
      // a second TTN_POP.
      shown = false;
      ShowWindow(h, SW_HIDE);
      NMHDR hdr{};
      if (current >= 0 && static_cast<size_t>(current) < tools.size()) {
        hdr.hwndFrom = h;
        hdr.idFrom = tools[static_cast<size_t>(current)].id;
        hdr.code = TTN_POP;
        SendMessageA(tools[static_cast<size_t>(current)].hwnd, WM_NOTIFY, hdr.idFrom, reinterpret_cast<LPARAM>(&hdr));
      }
    }
  }
  void Cancel(HWND h) {
    // Hide must run while current still names the tool, since TTN_POP takes its id and window from
    // there.
    Hide(h);
    KillTimer(h, kCheckTimer);
    current = -1;
  }

  SIZE TextSize(HWND h, const std::string& text) {
    SIZE s{0, 0};
    HDC dc = GetDC(h);
    if (!dc) return s;
    HFONT f = font ? font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    FontScope fs(dc, f);
    // Without a width limit the rectangle only needs a start value; DT_CALCRECT with DT_SINGLELINE
    // sets the right edge to the end of the text.
    RECT r{0, 0, maxWidth > 0 ? maxWidth : 10000, 0};
    // Paint has to draw with the same wrapping choice and the same fallback font, or the text will
    // not fit the size measured here.
    UINT fmt = DT_CALCRECT | DT_NOPREFIX | (maxWidth > 0 ? DT_WORDBREAK : DT_SINGLELINE);
    DrawTextA(dc, text.c_str(), -1, &r, fmt);
    ReleaseDC(h, dc);
    return SIZE{r.right - r.left, r.bottom - r.top};
  }

  void Show(HWND h) {
    if (!active || current < 0 || static_cast<size_t>(current) >= tools.size()) return;
    const Tool& t = tools[static_cast<size_t>(current)];
    // Tools whose text was a resource id or the callback marker were stored with an empty string
    // and end here.
    if (t.text.empty()) return;
    SIZE s = TextSize(h, t.text);
    // The last 2 is the frame, one pixel on each side. Text of 60 by 12 gives a window of 68 by
    // 20, and Paint's inset of 4 on every side brings back 60 by 12.
    int cx = s.cx + 2 * kPad + 2, cy = s.cy + 2 * kPad + 2;
    POINT p;
    GetCursorPos(&p);
    int x = p.x, y = p.y + 20;  // below the pointer
    SIZE screen{GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    // On a screen 800 wide, a tip 68 wide with the pointer at 790 moves left to 732. One wider
    // than the screen starts at 0.
    if (x + cx > screen.cx) x = std::max(0, static_cast<int>(screen.cx) - cx);
    // Too low, the tip goes above the pointer instead of being pushed up over it: on a screen 600
    // high, with the pointer at 590 and a tip 20 high, y becomes 568.
    if (y + cy > screen.cy) y = std::max(0, static_cast<int>(p.y) - cy - 2);
    shown = true;
    SetWindowPos(h, HWND_TOPMOST, x, y, cx, cy, SWP_NOACTIVATE | SWP_SHOWWINDOW);
    InvalidateRect(h, nullptr, TRUE);
    NMHDR hdr{h, t.id, TTN_SHOW};
    SendMessageA(t.hwnd, WM_NOTIFY, t.id, reinterpret_cast<LPARAM>(&hdr));
  }

  void Relay(HWND h, const MSG* m) {
    if (!m || !m->hwnd) return;
    switch (m->message) {
      case WM_MOUSEMOVE: {
        int at = ToolAt(m->hwnd, POINT{GET_X_LPARAM(m->lParam), GET_Y_LPARAM(m->lParam)});
        // Once the pointer is off the pressed tool, that tool may show its tip again at the next
        // visit.
        if (at != suppressed) suppressed = -1;
        if (at < 0 || at == suppressed) {
          if (at < 0) Cancel(h);
          return;
        }
        // Moves inside the same tool do not restart the timer, so the delay runs from the moment
        // the pointer entered it.
        if (at == current) return;
        // Takes down the tip of the former tool while current still names it, so its TTN_POP goes
        // to the right window.
        Hide(h);
        current = at;
        if (active) SetTimer(h, kShowTimer, initial, nullptr);
        SetTimer(h, kCheckTimer, kCheckMs, nullptr);
        return;
      }
      case WM_LBUTTONDOWN:
      case WM_RBUTTONDOWN:
      case WM_MBUTTONDOWN:
      case WM_LBUTTONDBLCLK:
      case WM_RBUTTONDBLCLK:
        // Set before Cancel, which leaves it alone; the moves that follow on the same tool then
        // find it suppressed and start no timer.
        suppressed = ToolAt(m->hwnd, POINT{GET_X_LPARAM(m->lParam), GET_Y_LPARAM(m->lParam)});
        Cancel(h);
        return;
      default: return;
    }
  }

  // The pointer may have left without the tool's window telling us.
  void Check(HWND h) {
    // The tool's window may have been destroyed in the meantime, so it is tested before its
    // rectangle is asked for.
    if (current < 0 || static_cast<size_t>(current) >= tools.size() || !IsWindow(ToolWindow(tools[static_cast<size_t>(current)]))) {
      Cancel(h);
      return;
    }
    const Tool& t = tools[static_cast<size_t>(current)];
    POINT p;
    GetCursorPos(&p);
    RECT r = ScreenRect(t);
    HWND under = WindowFromPoint(p);
    // The rectangle alone is not enough, as another window may cover the tool. The tip itself may
    // lie under the pointer without ending the visit.
    if (!PtInRect(&r, p) || (under != ToolWindow(t) && under != h)) {
      suppressed = -1;
      Cancel(h);
    }
  }

  void Paint(HWND h, HDC dc) override {
    RECT c;
    GetClientRect(h, &c);
    FillColor(dc, c, GetSysColor(COLOR_INFOBK));
    FrameRect(dc, &c, GetSysColorBrush(COLOR_INFOTEXT));
    if (current < 0 || static_cast<size_t>(current) >= tools.size()) return;
    HFONT f = font ? font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    FontScope fs(dc, f);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_INFOTEXT));
    RECT t = c;
    InflateRect(&t, -(kPad + 1), -(kPad + 1));
    DrawTextA(dc, tools[static_cast<size_t>(current)].text.c_str(), -1, &t,
              DT_NOPREFIX | (maxWidth > 0 ? DT_WORDBREAK : DT_SINGLELINE));
  }

  static std::string TextOfInfo(const TOOLINFOA* ti) {
    // Resource ids and the callback marker carry no text of their own.
    if (!ti->lpszText || IS_INTRESOURCE(ti->lpszText) || ti->lpszText == reinterpret_cast<LPSTR>(-1)) return "";
    return ti->lpszText;
  }
  // The shortest accepted layout ends before lParam, so that field needs a size test of its own.
  static bool Usable(const TOOLINFOA* ti) { return ti && ti->cbSize >= TTTOOLINFOA_V1_SIZE; }

  LRESULT Handle(HWND h, UINT m, WPARAM w, LPARAM l) override {
    switch (m) {
      case WM_MOUSEACTIVATE: return MA_NOACTIVATE;
      case WM_MOUSEMOVE:
      case WM_LBUTTONDOWN:
      case WM_RBUTTONDOWN:
        // The pointer on the tip itself: it steps aside.
        Cancel(h);
        return 0;
      case WM_SETFONT: font = reinterpret_cast<HFONT>(w); return 0;
      case WM_TIMER:
        if (w == kShowTimer) {
          // A timer set with SetTimer keeps firing, so it is killed at its first tick to show the
          // tip once.
          KillTimer(h, kShowTimer);
          Show(h);
        } else if (w == kCheckTimer) {
          Check(h);
        }
        return 0;
      case TTM_ACTIVATE:
        active = w != 0;
        if (!active) Cancel(h);
        return 0;
      case TTM_ADDTOOLA: {
        auto* ti = reinterpret_cast<const TOOLINFOA*>(l);
        if (!Usable(ti)) return FALSE;
        // The lParam field lies just before lpReserved, so it is read only if the caller's
        // structure reaches that far; otherwise 0 is stored.
        tools.push_back(Tool{ti->hwnd, ti->uId, ti->uFlags, ti->rect, TextOfInfo(ti),
                             ti->cbSize >= offsetof(TOOLINFOA, lpReserved) ? ti->lParam : 0});
        return TRUE;
      }
      case TTM_DELTOOLA: {
        auto* ti = reinterpret_cast<const TOOLINFOA*>(l);
        if (!Usable(ti)) return 0;
        int i = Find(ti->hwnd, ti->uId);
        if (i < 0) return 0;
        // Before the erase, because TTN_POP still needs the tool's entry.
        if (i == current) Cancel(h);
        tools.erase(tools.begin() + i);
        // Tools behind the removed one move down by one: with tool 2 current, deleting tool 0
        // makes it tool 1.
        if (current > i) --current;
        suppressed = -1;
        return 0;
      }
      case TTM_NEWTOOLRECTA: {
        auto* ti = reinterpret_cast<const TOOLINFOA*>(l);
        if (!Usable(ti)) return 0;
        int i = Find(ti->hwnd, ti->uId);
        if (i >= 0) tools[static_cast<size_t>(i)].rect = ti->rect;
        return 0;
      }
      case TTM_UPDATETIPTEXTA: {
        auto* ti = reinterpret_cast<const TOOLINFOA*>(l);
        if (!Usable(ti)) return 0;
        int i = Find(ti->hwnd, ti->uId);
        if (i < 0) return 0;
        tools[static_cast<size_t>(i)].text = TextOfInfo(ti);
        // Show measures and places the tip again for the new text, at the present pointer
        // position, and sends TTN_SHOW once more. An empty text takes the tip down but leaves the
        // tool current.
        if (shown && i == current) {
          if (tools[static_cast<size_t>(i)].text.empty()) Hide(h);
          else Show(h);
        }
        return 0;
      }
      case TTM_GETTOOLINFOA:
      case TTM_GETTEXTA: {
        auto* ti = reinterpret_cast<TOOLINFOA*>(l);
        if (!Usable(ti)) return FALSE;
        int i = Find(ti->hwnd, ti->uId);
        if (i < 0) return FALSE;
        const Tool& t = tools[static_cast<size_t>(i)];
        // TTM_GETTEXTA shares the rest of this case but leaves the caller's flags and rectangle
        // untouched.
        if (m == TTM_GETTOOLINFOA) {
          ti->uFlags = t.flags;
          ti->rect = t.rect;
        }
        // As on Windows, the text buffer is taken to be large enough (80 bytes for tooltips).
        if (ti->lpszText && !IS_INTRESOURCE(ti->lpszText) && ti->lpszText != reinterpret_cast<LPSTR>(-1))
          CopyOut(t.text, ti->lpszText, 80);
        return TRUE;
      }
      case TTM_GETTOOLCOUNT: return static_cast<LRESULT>(tools.size());
      case TTM_SETMAXTIPWIDTH: {
        int old = maxWidth;
        maxWidth = static_cast<int>(l);
        return old;
      }
      case TTM_GETMAXTIPWIDTH: return maxWidth;
      case TTM_SETDELAYTIME:
        if (w == TTDT_INITIAL || w == TTDT_AUTOMATIC) {
          // The time is the low word read as signed: -1 arrives as 0xFFFF and restores 500 ms. For
          // the same reason 40000 counts as negative and gives the default too.
          int ms = static_cast<SHORT>(LOWORD(static_cast<uintptr_t>(l)));
          initial = ms < 0 ? kDefaultInitial : static_cast<UINT>(ms);
        }
        return 0;
      case TTM_GETDELAYTIME: return w == TTDT_INITIAL || w == TTDT_AUTOMATIC ? static_cast<LRESULT>(initial) : 0;
      case TTM_RELAYEVENT: Relay(h, reinterpret_cast<const MSG*>(l)); return 0;
      case TTM_POP: Cancel(h); return 0;
      default: return Default(h, m, w, l);
    }
  }
};

}  // namespace

LRESULT CALLBACK TooltipWndProc(HWND h, UINT m, WPARAM w, LPARAM l) { return ControlProc<Tooltip>(h, m, w, l); }

}  // namespace platform::controls
