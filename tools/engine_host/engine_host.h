// A window that hosts the engine as the client's table pane does: it attaches
// an EngineSystem, starts it on WM_VIEW_INIT, drives its frames from a 1 ms
// timer and the mouse poll from a 100 ms one, forwards input (every key once)
// and size, paints the finished frame and shuts the engine down when the
// window goes. Tests run it headless on the manual clock.
#pragma once

#include <string>
#include <vector>

#include "engine/core/host_driver.h"
#include "platform/user/user.h"

namespace engine_host {

class HostPane : public EngineHost {
 public:
  // A top-level pane at screen (x, y) with the given outer size, or a child
  // of `parent` at client (x, y).
  HostPane(int x, int y, int width, int height, HWND parent = nullptr);
  ~HostPane() override;
  HostPane(const HostPane&) = delete;
  HostPane& operator=(const HostPane&) = delete;

  // OnAttach (0 stops here, the engine stays stored), OnConfigure, OnAttached, Init.
  BOOL AttachEngine(EngineSystem* engine);
  // What the frame does once the game was entered: sends WM_VIEW_INIT.
  void Start();
  HWND Window() const { return hwnd_; }
  EngineSystem* Engine() const { return driver_.Engine(); }

  // EngineHost.
  void StopTimers() override;
  void HaltForFatalExit() override;
  void AppendChatText(const char* text) override { chatLines.emplace_back(text ? text : ""); }
  HWND GetMainWindow() override { return mainWindow_ ? mainWindow_ : hwnd_; }
  void SetMainWindow(HWND main) { mainWindow_ = main; }

  // The mean of the last 100 frame durations, unwritten entries counting 0.
  INT AverageFrameTime(UINT ms) { return driver_.AverageFrameTime(ms); }

  UINT_PTR FrameTimerId() const { return driver_.FrameTimerId(); }
  UINT_PTR PollTimerId() const { return driver_.PollTimerId(); }
  bool Started() const { return driver_.Started(); }
  std::vector<std::string> chatLines;

  static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

 private:
  LRESULT Handle(UINT msg, WPARAM wParam, LPARAM lParam);
  void OnSize(int cx, int cy);
  void Paint();
  bool Input(UINT msg, WPARAM wParam, LPARAM lParam);

  HWND hwnd_ = nullptr;
  HWND mainWindow_ = nullptr;
  EngineHostDriver driver_;
  int viewWidth_ = 0, viewHeight_ = 0;
};

}  // namespace engine_host
