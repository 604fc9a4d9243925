// The default window procedure.
#include <algorithm>
#include <cstring>

#include "platform/display/display.h"
#include "platform/gdi/gdi.h"
#include "platform/user/dialog.h"
#include "platform/user/input.h"
#include "platform/user/internal.h"

namespace platform::user {
namespace {

// Copies the brush and the client size under the lock and paints after releasing it. The answer 0
// tells the sender that nothing was erased, as when the class has no brush.
LRESULT EraseBackground(HWND hwnd, HDC dc) {
  HBRUSH brush;
  RECT client;
  {
    Lock lk(S().mu);
    Window* w = Find(hwnd);
    if (!w || !w->cls) return 0;
    brush = w->cls->brush;
    SIZE c = ClientSize(w);
    client = RECT{0, 0, c.cx, c.cy};
  }
  if (!brush) return 0;
  FillRect(dc, &client, brush);  // also takes a system colour index + 1
  return 1;
}

// The handles are copied out first because SendMessageA runs window procedures, which may need the
// lock themselves. Where a parent also ends up here it asks its own parent first, so the outermost
// window decides before the inner ones.
LRESULT SetClassCursor(HWND hwnd, WPARAM wParam, LPARAM lParam) {
  HWND parent = nullptr;
  HCURSOR cursor = nullptr;
  {
    Lock lk(S().mu);
    Window* w = Find(hwnd);
    if (!w) return FALSE;
    if (w->parent) parent = w->parent->hwnd;
    if (w->cls) cursor = w->cls->cursor;
  }
  // A parent may take over its children's cursor.
  if (parent && SendMessageA(parent, WM_SETCURSOR, wParam, lParam)) return TRUE;
  // Hit codes are signed 16-bit numbers and some are negative, hence the cast through SHORT.
  SHORT hit = static_cast<SHORT>(LOWORD(static_cast<uintptr_t>(lParam)));
  if (hit == HTVSCROLL || hit == HTHSCROLL) {
    SetCursor(LoadCursorA(nullptr, IDC_ARROW));
    return TRUE;
  }
  // Outside the client area the class cursor is not used, and FALSE leaves the choice to the
  // sender.
  if (hit == HTCLIENT && cursor) {
    SetCursor(cursor);
    return TRUE;
  }
  return FALSE;
}

}  // namespace
}  // namespace platform::user

using namespace platform::user;
namespace display = platform::display;
using platform::Region;

// Answers what window procedures leave over; messages not listed give 0. The lock is taken only
// around reads and writes of the window's record, and messages are sent outside it. Several cases
// pass a child's message up to its parent, which may pass it on in turn.
LRESULT DefWindowProcA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_NCCREATE: return TRUE;
    case WM_CLOSE: DestroyWindow(hwnd); return 0;
    case WM_SYSCOMMAND: {
      // The low four bits of a system command are used by the system, so they are masked off:
      // 0xF063 still counts as SC_CLOSE, 0xF060.
      if ((wParam & 0xFFF0) != SC_CLOSE) return 0;
      bool grayed;
      {
        Lock lk(S().mu);
        Window* w = Find(hwnd);
        // A window that no longer exists counts as greyed, so no WM_CLOSE goes out for it.
        grayed = !w || w->closeGrayed;
      }
      if (!grayed) SendMessageA(hwnd, WM_CLOSE, 0, 0);
      return 0;
    }
    case WM_SETTEXT: {
      Lock lk(S().mu);
      Window* w = Find(hwnd);
      if (!w) return FALSE;
      w->text = lParam ? reinterpret_cast<const char*>(lParam) : "";
      if (IsTop(w)) display::Current().Retitle(hwnd);  // a captioned window's title bar shows it
      return TRUE;
    }
    case WM_GETTEXT: {
      char* buf = reinterpret_cast<char*>(lParam);
      if (!buf || wParam == 0) return 0;
      Lock lk(S().mu);
      Window* w = Find(hwnd);
      if (!w) return 0;
      // One byte is kept for the terminator: with a buffer of 5, "Hello!" is cut to "Hell" and 4
      // is returned. A size of 0 was turned away above, so the subtraction cannot wrap.
      size_t n = std::min(w->text.size(), static_cast<size_t>(wParam - 1));
      std::memcpy(buf, w->text.data(), n);
      buf[n] = '\0';
      return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH: {
      Lock lk(S().mu);
      Window* w = Find(hwnd);
      // Counts without the terminator; a buffer for WM_GETTEXT needs one byte more.
      return w ? static_cast<LRESULT>(w->text.size()) : 0;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // The empty pair marks the window as painted; otherwise WM_PAINT would keep coming.
      BeginPaint(hwnd, &ps);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND: return EraseBackground(hwnd, reinterpret_cast<HDC>(wParam));
    case WM_SETCURSOR: return SetClassCursor(hwnd, wParam, lParam);
    case WM_MOUSEACTIVATE: {
      HWND parent = GetWindowLongPtrA(hwnd, GWL_STYLE) & WS_CHILD ? GetParent(hwnd) : nullptr;
      if (parent) {
        LRESULT r = SendMessageA(parent, WM_MOUSEACTIVATE, wParam, lParam);
        if (r) return r;
      }
      return MA_ACTIVATE;
    }
    case WM_ACTIVATE:
      // An activated window takes the focus back where it left it, else
      // itself (frames and dialogs move it on to a child).
      if (LOWORD(wParam) != WA_INACTIVE && !IsIconic(hwnd)) SetFocus(FocusOnActivation(hwnd));
      return 0;
    case WM_MOUSEWHEEL: {
      HWND parent = (GetWindowLongPtrA(hwnd, GWL_STYLE) & WS_CHILD) ? GetParent(hwnd) : nullptr;
      // The wheel message carries screen coordinates, so it goes up unchanged.
      return parent ? SendMessageA(parent, WM_MOUSEWHEEL, wParam, lParam) : 0;
    }
    case WM_RBUTTONUP: {
      POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      // WM_CONTEXTMENU carries screen coordinates, unlike the button message. The casts to WORD
      // keep the bits of a negative position, so -5 travels as 0xFFFB and reads back as -5 through
      // a signed 16-bit value.
      ClientToScreen(hwnd, &pt);
      SendMessageA(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(static_cast<WORD>(pt.x), static_cast<WORD>(pt.y)));
      return 0;
    }
    case WM_KEYUP:
    case WM_SYSKEYUP:
      // The menu key and Shift+F10 ask for a context menu from the keyboard: no point.
      if (wParam == VK_APPS || (wParam == VK_F10 && platform::input::IsKeyDownAsSeen(VK_SHIFT)))
        SendMessageA(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), -1);
      return 0;
    case WM_CANCELMODE:
      if (GetCapture() == hwnd) ReleaseCapture();
      return 0;
    case WM_CONTEXTMENU: {
      // Unhandled: the parent may want it.
      HWND parent = (GetWindowLongPtrA(hwnd, GWL_STYLE) & WS_CHILD) ? GetParent(hwnd) : nullptr;
      return parent ? SendMessageA(parent, WM_CONTEXTMENU, wParam, lParam) : 0;
    }
    default: return 0;
  }
}
