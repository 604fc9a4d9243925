/*
 * Puts a Win32 window around an engine driver. Proc finds the pane behind a window handle and
 * gives the message to Handle, which sends timers, painting, size, cursor and lifetime events to
 * driver_ and leaves the rest to Input or the default procedure. Pane and window are tied through
 * GWLP_USERDATA from WM_NCCREATE to WM_NCDESTROY, and the size remembered by OnSize is what
 * WM_VIEW_INIT later starts the engine with.
 */
#include "tools/engine_host/engine_host.h"

#include "platform/user/messages.h"

namespace engine_host {

namespace {
const char* ClassName() {
  // The local static registers the class on the first call only, so further panes reuse it. Its
  // result is not checked here: without the class, window creation fails and hwnd_ stays null.
  static bool registered = [] {
    WNDCLASSA wc{};
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = HostPane::Proc;
    wc.lpszClassName = "EngineHostPane";
    return RegisterClassA(&wc) != 0;
  }();
  (void)registered;
  return "EngineHostPane";
}
}  // namespace

HostPane::HostPane(int x, int y, int width, int height, HWND parent) {
  DWORD style = parent ? WS_CHILD | WS_VISIBLE : WS_POPUP | WS_VISIBLE;
  // Passing this as the creation parameter lets Proc set hwnd_ before the call returns, so
  // messages sent during creation already reach Handle.
  hwnd_ = CreateWindowExA(0, ClassName(), "", style, x, y, width, height, parent, nullptr, nullptr, this);
}

HostPane::~HostPane() {
  // Destroying the window here sends WM_DESTROY and WM_NCDESTROY through Handle while driver_
  // still exists. If the window went first, hwnd_ is already null.
  if (hwnd_ && IsWindow(hwnd_)) DestroyWindow(hwnd_);
}

BOOL HostPane::AttachEngine(EngineSystem* engine) { return driver_.Attach(engine, this); }

void HostPane::Start() { SendMessageA(hwnd_, WM_VIEW_INIT, 0, 0); }

void HostPane::StopTimers() { driver_.StopTimers(hwnd_); }

void HostPane::HaltForFatalExit() { driver_.Halt(hwnd_); }

LRESULT CALLBACK HostPane::Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTA*>(lParam);
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    static_cast<HostPane*>(cs->lpCreateParams)->hwnd_ = hwnd;
  }
  auto* pane = reinterpret_cast<HostPane*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  // There is no pane before WM_NCCREATE has stored one, nor after WM_NCDESTROY has cleared it.
  if (!pane) return DefWindowProcA(hwnd, msg, wParam, lParam);
  return pane->Handle(msg, wParam, lParam);
}

void HostPane::OnSize(int cx, int cy) {
  // The driver keeps an empty size from the engine; the start takes the last real one.
  if (cx > 0 && cy > 0) {
    viewWidth_ = cx;
    viewHeight_ = cy;
  }
  driver_.Resize(hwnd_, cx, cy);
}

void HostPane::Paint() {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd_, &ps);
  driver_.Paint(dc);
  EndPaint(hwnd_, &ps);
}

// Every input kind reaches the engine, each message once.
bool HostPane::Input(UINT msg, WPARAM wParam, LPARAM lParam) {
  using B = EngineHostDriver::Button;
  const UINT flags = static_cast<UINT>(wParam);
  const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
  switch (msg) {
    case WM_MOUSEMOVE: driver_.MouseMove(flags, x, y); return true;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: driver_.ButtonEvent(B::LeftDown, flags, x, y); return true;
    case WM_LBUTTONUP: driver_.ButtonEvent(B::LeftUp, flags, x, y); return true;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:  // the class asks for double clicks: a fast second press comes so
      driver_.ButtonEvent(B::RightDown, flags, x, y);
      return true;
    case WM_RBUTTONUP: driver_.ButtonEvent(B::RightUp, flags, x, y); return true;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK: driver_.ButtonEvent(B::MiddleDown, flags, x, y); return true;
    case WM_MBUTTONUP: driver_.ButtonEvent(B::MiddleUp, flags, x, y); return true;
    case WM_MOUSEWHEEL: {
      POINT p{x, y};  // the wheel's point is on the screen
      ScreenToClient(hwnd_, &p);
      driver_.Wheel(LOWORD(flags), GET_WHEEL_DELTA_WPARAM(wParam), p.x, p.y);
      return true;
    }
    case WM_KEYDOWN:
    case WM_KEYUP:
      // For keys, the low word of lParam is the repeat count and the high word holds the scan code
      // and the key flags.
      driver_.Key(msg == WM_KEYDOWN, flags, LOWORD(static_cast<UINT>(lParam)), HIWORD(static_cast<UINT>(lParam)));
      return false;  // the default procedure sees keys too
    default: return false;
  }
}

LRESULT HostPane::Handle(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_VIEW_INIT:
      driver_.Start(hwnd_, viewWidth_, viewHeight_);
      return 1;
    case WM_TIMER:
      driver_.OnTimer(hwnd_, wParam);
      return 0;
    case WM_SETCURSOR:
      driver_.ApplyCursor();
      return FALSE;
    case WM_ERASEBKGND:
      // Claims the erase as done, so nothing is cleared before Paint draws the frame.
      return TRUE;
    case WM_PAINT:
      Paint();
      return 0;
    case WM_SIZE:
      OnSize(LOWORD(static_cast<UINT>(lParam)), HIWORD(static_cast<UINT>(lParam)));
      return 0;
    case WM_DESTROY:
      driver_.Shutdown();
      return 0;
    case WM_NCDESTROY:
      // WM_NCDESTROY is the window's last message, so the links between pane, driver and window
      // are cut here and not in WM_DESTROY.
      driver_.Detach();
      SetWindowLongPtrA(hwnd_, GWLP_USERDATA, 0);
      hwnd_ = nullptr;
      return 0;
    default:
      break;
  }
  if (Input(msg, wParam, lParam)) return 0;
  return DefWindowProcA(hwnd_, msg, wParam, lParam);
}

}  // namespace engine_host
