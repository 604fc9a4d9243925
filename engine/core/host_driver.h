// The host side of the engine's contract, kept once for every window that
// hosts the engine (the client's table pane, the engine's test host): the
// attach order, the start with its frame and poll timers, the frame step and
// its ring of frame times, the mouse poll, sizes and the input gate. The
// window owns one and hands it its messages; the driver owns no window.
#pragma once

#include <array>

#include "engine/core/engine_system.h"
#include "platform/user/user.h"

class EngineHostDriver {
 public:
  enum class Button { LeftDown, LeftUp, RightDown, RightUp, MiddleDown, MiddleUp };

  EngineHostDriver() = default;
  ~EngineHostDriver();
  EngineHostDriver(const EngineHostDriver&) = delete;
  EngineHostDriver& operator=(const EngineHostDriver&) = delete;

  // Stores the engine and calls OnAttach; 0 stops there (the engine stays
  // stored). Else OnConfigure, OnAttached and Init, and 1.
  BOOL Attach(EngineSystem* engine, EngineHost* host);
  // The window is going: the engine forgets it as its host.
  void Detach();
  EngineSystem* Engine() const { return engine_; }

  // The view-init: InitScreen at the stored size (the client size when none
  // was stored), OnScreenReady, both timers, then the game's load and start.
  // Once only: a second view-init would start second timers and load twice.
  // False when nothing started. `timerProc` serves clock modes other than 1.
  bool Start(HWND window, INT width, INT height, TIMERPROC timerProc = nullptr);
  bool Started() const { return started_; }

  // A window timer: the frame step, the mouse poll, or the engine's OnTimer.
  void OnTimer(HWND window, UINT_PTR id);
  // The timer-procedure path: due actions run before the queue is pumped.
  void Tick(HWND window);
  void StopTimers(HWND window);
  // The fatal resource box: both timers stop, any other timer of the window
  // is killed when it next comes, and input, sizes and timers no longer
  // reach the engine. For good: the process ends behind the box.
  void Halt(HWND window);
  UINT_PTR FrameTimerId() const { return frameTimer_; }
  UINT_PTR PollTimerId() const { return pollTimer_; }
  // The mean of the last 100 frame durations; unwritten entries count 0.
  INT AverageFrameTime(UINT ms);

  // A size change. An empty size (a minimised pane) keeps the last one: the
  // engine divides by it. A ready engine is resized.
  void Resize(HWND window, INT cx, INT cy);

  // Input reaches the engine only while it is ready.
  bool Forwarding() const { return engine_ && engine_->IsReady() && !halted_; }
  void MouseMove(UINT flags, INT x, INT y);
  void ButtonEvent(Button button, UINT flags, INT x, INT y);
  // The point in client coordinates.
  void Wheel(UINT flags, SHORT delta, INT x, INT y);
  void Key(bool down, UINT key, UINT repeat, UINT flags);
  // WM_SETCURSOR: the tracker's chosen cursor (needs only an attached engine).
  void ApplyCursor();
  // The finished frame into the paint DC.
  void Paint(HDC dc);
  // WM_DESTROY: the engine's shutdown, which stops the host's timers (none
  // once halted).
  void Shutdown();

 private:
  void FrameStep(HWND window, bool actionsFirst);
  void Poll(HWND window, UINT_PTR id);
  void StoreWindowPos(HWND window);

  EngineSystem* engine_ = nullptr;
  EngineHost* host_ = nullptr;
  std::array<UINT, 100> ring_{};
  UINT ringPos_ = 0;
  BOOL mouseInside_ = FALSE;
  UINT_PTR frameTimer_ = 0, pollTimer_ = 0;
  bool started_ = false;
  bool halted_ = false;
};
