// The input tracker as the engine system and the World use it: mouse, wheel
// and key calls in logical coordinates, the poll tick, the hover and the
// cursor. The event-raising tracker fills it in; RecordingInputTracker
// stands in and keeps the position and the calls.
#pragma once

#include <string>
#include <vector>

#include "engine/core/call_log.h"
#include "engine/core/engine_object.h"

class InputTracker : public EngineObject {
 public:
  virtual void OnMouseMove(INT x, INT y, UINT flags) = 0;
  virtual void OnLButtonDown(INT x, INT y, UINT flags) = 0;
  virtual void OnLButtonUp(INT x, INT y, UINT flags) = 0;
  virtual void OnRButtonDown(INT x, INT y, UINT flags) = 0;
  virtual void OnRButtonUp(INT x, INT y, UINT flags) = 0;
  virtual void OnMButtonDown(INT x, INT y, UINT flags) = 0;
  virtual void OnMButtonUp(INT x, INT y, UINT flags) = 0;
  virtual void OnWheel(INT x, INT y, SHORT delta, UINT flags) = 0;
  virtual void OnKeyDown(UINT key, UINT repeat, UINT flags) = 0;
  virtual void OnKeyUp(UINT key, UINT repeat, UINT flags) = 0;
  virtual void OnTick(UINT timerId) = 0;
  virtual void OnLeave() = 0;
  virtual void RefreshHover() = 0;
  virtual void SetSystemCursor(UINT cursorId) = 0;
  virtual void SetCursorResource(const char* name) = 0;
  virtual void ApplyCursor() = 0;
  virtual void SetHoverDelay(INT ms) = 0;
  virtual const InputState& GetState() const = 0;
};

class RecordingInputTracker : public InputTracker {
 public:
  void OnInit() override { state = InputState{}; }
  void OnMouseMove(INT x, INT y, UINT flags) override;
  void OnLButtonDown(INT x, INT y, UINT flags) override { Note("LButtonDown", x, y, flags); }
  void OnLButtonUp(INT x, INT y, UINT flags) override { Note("LButtonUp", x, y, flags); }
  void OnRButtonDown(INT x, INT y, UINT flags) override { Note("RButtonDown", x, y, flags); }
  void OnRButtonUp(INT x, INT y, UINT flags) override { Note("RButtonUp", x, y, flags); }
  void OnMButtonDown(INT x, INT y, UINT flags) override { Note("MButtonDown", x, y, flags); }
  void OnMButtonUp(INT x, INT y, UINT flags) override { Note("MButtonUp", x, y, flags); }
  void OnWheel(INT x, INT y, SHORT delta, UINT flags) override;
  void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
  void OnKeyUp(UINT key, UINT repeat, UINT flags) override;
  void OnTick(UINT timerId) override { AppendCall(calls, "Tick " + std::to_string(timerId)); }
  void OnLeave() override { AppendCall(calls, "Leave"); }
  void RefreshHover() override { AppendCall(calls, "RefreshHover"); }
  void SetSystemCursor(UINT cursorId) override { AppendCall(calls, "SystemCursor " + std::to_string(cursorId)); }
  void SetCursorResource(const char* name) override { AppendCall(calls, std::string("CursorResource ") + name); }
  void ApplyCursor() override { AppendCall(calls, "ApplyCursor"); }
  void SetHoverDelay(INT ms) override { AppendCall(calls, "HoverDelay " + std::to_string(ms)); }
  const InputState& GetState() const override { return state; }

  InputState state;
  std::vector<std::string> calls;  // "MouseMove 10,20 flags 0", ...

 private:
  void Note(const char* what, INT x, INT y, UINT flags);
};
