/*
 * Passes a window's messages on to the engine and runs its frame clock. Attach comes first, then
 * Start, which sets up the screen and two timers; from then on OnTimer sorts timer ids into a
 * frame step, a mouse poll or a timer of the engine's own. Input and sizes pass only while
 * Forwarding holds, so they are dropped before the engine is ready and after Halt. The halted flag
 * also stops the frame steps and the engine's shutdown, and no code here clears it again.
 */
#include "engine/core/host_driver.h"

#include "engine/core/engine_log.h"
#include "engine/core/input_tracker.h"
#include "engine/script/resource_manager.h"
#include "platform/kernel/trace.h"

EngineHostDriver::~EngineHostDriver() { Detach(); }

BOOL EngineHostDriver::Attach(EngineSystem* engine, EngineHost* host) {
  engine_ = engine;
  host_ = host;
  if (!engine) return FALSE;
  engine->SetHost(host);
  if (!engine->OnAttach()) return FALSE;
  engine->OnConfigure();
  engine->OnAttached();
  engine->Init();
  return TRUE;
}

void EngineHostDriver::Detach() {
  // Clears the engine's host only if it is still this one, so a driver that goes late does not cut
  // off a host set since. host_ then becomes null, which makes the destructor's second call
  // harmless to the engine.
  if (engine_ && host_ && engine_->GetHost() == host_) engine_->SetHost(nullptr);
  host_ = nullptr;
}

void EngineHostDriver::StoreWindowPos(HWND window) {
  RECT r;
  GetWindowRect(window, &r);
  engine_->SetWindowPos(r.left, r.top);
}

bool EngineHostDriver::Start(HWND window, INT width, INT height, TIMERPROC timerProc) {
  if (!engine_ || started_) return false;
  // Set before any work, so a Start entered again from one of the engine calls below returns
  // false.
  started_ = true;
  if (width <= 0 || height <= 0) {
    RECT client;
    GetClientRect(window, &client);
    width = client.right;
    height = client.bottom;
  }
  HDC dc = GetDC(window);
  engine_->InitScreen(dc, width, height);
  StoreWindowPos(window);
  engine_->OnScreenReady();
  ResourceManager* rm = ResourceManager::GetInstance();
  const UINT frameId = rm->NewUniqueId();
  if (GetClockMode() == 1)
    frameTimer_ = SetTimer(window, frameId, 1, nullptr);  // frames arrive as WM_TIMER
  else
    frameTimer_ = SetTimer(window, frameId, 5, timerProc);
  // The tracker's Advance counts 100 for each poll, so this period and that step must change
  // together.
  pollTimer_ = SetTimer(window, rm->NewUniqueId(), 100, nullptr);
  engine_->OnLoadResources();
  engine_->OnInitGameData();
  engine_->OnStart();
  InvalidateRect(window, nullptr, TRUE);
  UpdateWindow(window);
  ReleaseDC(window, dc);
  return true;
}

void EngineHostDriver::StopTimers(HWND window) {
  if (frameTimer_) KillTimer(window, frameTimer_);
  if (pollTimer_) KillTimer(window, pollTimer_);
}

void EngineHostDriver::Halt(HWND window) {
  halted_ = true;
  StopTimers(window);
}

INT EngineHostDriver::AverageFrameTime(UINT ms) {
  // After a write ringPos_ is between 1 and 100, and the modulo turns 100 back into slot 0. The
  // sum is divided by 100 from the start: ten frames of 20 ms give 200 / 100 = 2.
  const UINT slot = ringPos_ % 100;
  ring_[slot] = ms;
  ringPos_ = slot + 1;
  unsigned long long sum = 0;
  for (UINT v : ring_) sum += v;
  return static_cast<INT>(sum / 100);
}

void EngineHostDriver::FrameStep(HWND window, bool actionsFirst) {
  // A modal loop opened inside the step keeps this timer running: skip it.
  if (!engine_->BeginFrameStep()) return;
  World& world = engine_->GetSceneWorld();
  // With actionsFirst the pending actions run at each step, even if no frame is due. Otherwise
  // they wait for a due frame and run between OnUpdate and the render.
  if (actionsFirst && world.HasPendingActions()) world.RunActions();
  engine_->PumpMessages();
  if (engine_->IsFrameDue()) {
    const uint64_t traced = platform::trace::On() ? platform::trace::NowUs() : 0;
    const DWORD t0 = GetEngineTime();
    engine_->OnUpdate();
    if (!actionsFirst && world.HasPendingActions()) world.RunActions();
    engine_->RenderFrame();
    engine_->EndFrame();
    const RECT screen = engine_->GetScreenRect();
    InvalidateRect(window, &screen, FALSE);
    engine_->SetFrameTime(AverageFrameTime(GetEngineTime() - t0));
    if (traced) platform::trace::Span("frame", traced, platform::trace::NowUs());
  }
  // Pairs with BeginFrameStep and runs also when no frame was due, so a return added between the
  // two would skip it.
  engine_->EndFrameStep();
}

void EngineHostDriver::Tick(HWND window) {
  if (engine_ && !halted_) FrameStep(window, true);
}

void EngineHostDriver::Poll(HWND window, UINT_PTR id) {
  POINT p;
  RECT r;
  GetCursorPos(&p);
  GetWindowRect(window, &r);
  // mouseInside_ turns the polled position into single enter and leave calls; the hover tick goes
  // out at each poll inside, the entering one included.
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

void EngineHostDriver::OnTimer(HWND window, UINT_PTR id) {
  if (halted_) {
    // The game's own timers are not known by id: each goes when it comes.
    KillTimer(window, id);
    return;
  }
  if (!engine_) return;
  if (frameTimer_ && id == frameTimer_)
    FrameStep(window, false);
  else if (pollTimer_ && id == pollTimer_)
    Poll(window, id);
  else
    engine_->OnTimer(id);
}

void EngineHostDriver::Resize(HWND window, INT cx, INT cy) {
  if (cx <= 0 || cy <= 0 || !Forwarding()) return;
  HDC dc = GetDC(window);
  engine_->OnResize(dc, cx, cy);
  StoreWindowPos(window);
  engine_->OnSize();
  ReleaseDC(window, dc);
}

void EngineHostDriver::MouseMove(UINT flags, INT x, INT y) {
  if (Forwarding()) engine_->OnMouseMove(flags, x, y);
}

void EngineHostDriver::ButtonEvent(Button button, UINT flags, INT x, INT y) {
  if (!Forwarding()) return;
  switch (button) {
    case Button::LeftDown: engine_->OnLButtonDown(flags, x, y); break;
    case Button::LeftUp: engine_->OnLButtonUp(flags, x, y); break;
    case Button::RightDown: engine_->OnRButtonDown(flags, x, y); break;
    case Button::RightUp: engine_->OnRButtonUp(flags, x, y); break;
    case Button::MiddleDown: engine_->OnMButtonDown(flags, x, y); break;
    case Button::MiddleUp: engine_->OnMButtonUp(flags, x, y); break;
  }
}

void EngineHostDriver::Wheel(UINT flags, SHORT delta, INT x, INT y) {
  if (Forwarding()) engine_->OnMouseWheel(flags, delta, x, y);
}

void EngineHostDriver::Key(bool down, UINT key, UINT repeat, UINT flags) {
  if (!Forwarding()) return;
  if (down)
    engine_->OnKeyDown(key, repeat, flags);
  else
    engine_->OnKeyUp(key, repeat, flags);
}

void EngineHostDriver::ApplyCursor() {
  if (!engine_) return;
  if (InputTracker* t = engine_->GetInputTracker()) t->ApplyCursor();
}

void EngineHostDriver::Paint(HDC dc) {
  if (engine_) engine_->PresentFrame(dc);
}

void EngineHostDriver::Shutdown() {
  // Behind the fatal box not even the game's OnShutdown runs: the process ends there.
  if (engine_ && !halted_) engine_->Shutdown();
}
