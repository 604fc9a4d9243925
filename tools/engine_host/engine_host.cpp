#include "tools/engine_host/engine_host.h"

#include "engine/core/engine_log.h"
#include "engine/core/input_tracker.h"
#include "engine/script/resource_manager.h"
#include "platform/user/messages.h"

namespace engine_host {

namespace {
const char* ClassName() {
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
  hwnd_ = CreateWindowExA(0, ClassName(), "", style, x, y, width, height, parent, nullptr, nullptr, this);
}

HostPane::~HostPane() {
  if (hwnd_ && IsWindow(hwnd_)) DestroyWindow(hwnd_);
}

BOOL HostPane::AttachEngine(EngineSystem* engine) {
  engine_ = engine;
  engine->SetHost(this);
  if (!engine->OnAttach()) return FALSE;
  engine->OnConfigure();
  engine->OnAttached();
  engine->Init();
  return TRUE;
}

void HostPane::Start() { SendMessageA(hwnd_, WM_VIEW_INIT, 0, 0); }

void HostPane::StopTimers() {
  if (frameTimer_) KillTimer(hwnd_, frameTimer_);
  if (pollTimer_) KillTimer(hwnd_, pollTimer_);
}

INT HostPane::AverageFrameTime(UINT ms) {
  UINT slot = ringPos_ % 100;
  ring_[slot] = ms;
  ringPos_ = slot + 1;
  unsigned long long sum = 0;
  for (UINT v : ring_) sum += v;
  return static_cast<INT>(sum / 100);
}

LRESULT CALLBACK HostPane::Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTA*>(lParam);
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    static_cast<HostPane*>(cs->lpCreateParams)->hwnd_ = hwnd;
  }
  auto* pane = reinterpret_cast<HostPane*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  if (!pane) return DefWindowProcA(hwnd, msg, wParam, lParam);
  return pane->Handle(msg, wParam, lParam);
}

void HostPane::StoreWindowPos() {
  RECT r;
  GetWindowRect(hwnd_, &r);
  engine_->SetWindowPos(r.left, r.top);
}

void HostPane::OnViewInit() {
  // A second view-init (a later snapshot) must not start a second engine.
  if (!engine_ || started_) return;
  started_ = true;
  HDC dc = GetDC(hwnd_);
  engine_->InitScreen(dc, viewWidth_, viewHeight_);
  StoreWindowPos();
  engine_->OnScreenReady();
  ResourceManager* rm = ResourceManager::GetInstance();
  // Clock mode 1: frames arrive as WM_TIMER.
  frameTimer_ = SetTimer(hwnd_, rm->NewUniqueId(), 1, nullptr);
  pollTimer_ = SetTimer(hwnd_, rm->NewUniqueId(), 100, nullptr);
  engine_->OnLoadResources();
  engine_->OnInitGameData();
  engine_->OnStart();
  InvalidateRect(hwnd_, nullptr, TRUE);
  UpdateWindow(hwnd_);
  ReleaseDC(hwnd_, dc);
}

void HostPane::FrameStep() {
  // A modal loop opened inside the step keeps this timer running: skip it.
  if (!engine_->BeginFrameStep()) return;
  engine_->PumpMessages();
  if (engine_->IsFrameDue()) {
    DWORD t0 = GetEngineTime();
    engine_->OnUpdate();
    World& world = engine_->GetSceneWorld();
    if (world.HasPendingActions()) world.RunActions();
    engine_->RenderFrame();
    engine_->EndFrame();
    RECT screen = engine_->GetScreenRect();
    InvalidateRect(hwnd_, &screen, FALSE);
    engine_->SetFrameTime(AverageFrameTime(GetEngineTime() - t0));
  }
  engine_->EndFrameStep();
}

void HostPane::Poll(UINT_PTR id) {
  POINT p;
  RECT r;
  GetCursorPos(&p);
  GetWindowRect(hwnd_, &r);
  if (PtInRect(&r, p)) {
    if (!mouseInside_) {
      mouseInside_ = TRUE;
      engine_->OnMouseEnter();
    }
    engine_->OnHoverTick(id);
  } else if (mouseInside_) {
    mouseInside_ = FALSE;
    engine_->OnMouseLeave();
  }
}

void HostPane::OnTimer(UINT_PTR id) {
  if (!engine_) return;
  if (frameTimer_ && id == frameTimer_)
    FrameStep();
  else if (pollTimer_ && id == pollTimer_)
    Poll(id);
  else
    engine_->OnTimer(id);
}

void HostPane::OnSize(int cx, int cy) {
  // A minimised or empty pane keeps its last size: the engine divides by it.
  if (cx <= 0 || cy <= 0) return;
  viewWidth_ = cx;
  viewHeight_ = cy;
  if (!Forwarding()) return;
  HDC dc = GetDC(hwnd_);
  engine_->OnResize(dc, cx, cy);
  StoreWindowPos();
  engine_->OnSize();
  ReleaseDC(hwnd_, dc);
}

void HostPane::Paint() {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd_, &ps);
  if (engine_) engine_->PresentFrame(dc);
  EndPaint(hwnd_, &ps);
}

LRESULT HostPane::Handle(UINT msg, WPARAM wParam, LPARAM lParam) {
  const UINT flags = static_cast<UINT>(wParam);
  const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
  switch (msg) {
    case WM_VIEW_INIT:
      OnViewInit();
      return 1;
    case WM_TIMER:
      OnTimer(wParam);
      return 0;
    case WM_SETCURSOR:
      if (engine_)
        if (InputTracker* t = engine_->GetInputTracker()) t->ApplyCursor();
      return FALSE;
    case WM_ERASEBKGND:
      return TRUE;
    case WM_PAINT:
      Paint();
      return 0;
    case WM_SIZE:
      OnSize(LOWORD(static_cast<UINT>(lParam)), HIWORD(static_cast<UINT>(lParam)));
      return 0;
    case WM_DESTROY:
      if (engine_) engine_->Shutdown();
      return 0;
    case WM_NCDESTROY:
      if (engine_ && engine_->GetHost() == this) engine_->SetHost(nullptr);
      SetWindowLongPtrA(hwnd_, GWLP_USERDATA, 0);
      hwnd_ = nullptr;
      return 0;
    default:
      break;
  }
  if (!Forwarding()) return DefWindowProcA(hwnd_, msg, wParam, lParam);
  switch (msg) {
    case WM_MOUSEMOVE:
      engine_->OnMouseMove(flags, x, y);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      engine_->OnLButtonDown(flags, x, y);
      return 0;
    case WM_LBUTTONUP:
      engine_->OnLButtonUp(flags, x, y);
      return 0;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:  // the pane's class asks for double clicks: a fast second press comes so
      engine_->OnRButtonDown(flags, x, y);
      return 0;
    case WM_RBUTTONUP:
      engine_->OnRButtonUp(flags, x, y);
      return 0;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
      engine_->OnMButtonDown(flags, x, y);
      return 0;
    case WM_MBUTTONUP:
      engine_->OnMButtonUp(flags, x, y);
      return 0;
    case WM_MOUSEWHEEL: {
      POINT p{x, y};  // the wheel's point is on the screen
      ScreenToClient(hwnd_, &p);
      engine_->OnMouseWheel(LOWORD(flags), GET_WHEEL_DELTA_WPARAM(wParam), p.x, p.y);
      return 0;
    }
    case WM_KEYDOWN:
      engine_->OnKeyDown(flags, LOWORD(static_cast<UINT>(lParam)), HIWORD(static_cast<UINT>(lParam)));
      break;
    case WM_KEYUP:
      engine_->OnKeyUp(flags, LOWORD(static_cast<UINT>(lParam)), HIWORD(static_cast<UINT>(lParam)));
      break;
    default:
      break;
  }
  return DefWindowProcA(hwnd_, msg, wParam, lParam);
}

}  // namespace engine_host
