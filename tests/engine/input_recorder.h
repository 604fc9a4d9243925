// The input tracker with a written record of every call the engine makes on
// it, for tests of what the host forwards. Each call still goes on to the
// tracker itself.
#pragma once

#include <string>
#include <vector>

#include "engine/core/call_log.h"
#include "engine/core/input_tracker.h"

// Each override writes a line of text to one shared list and then runs the base implementation
// with the same arguments. Because the note comes first, a call that the base makes on itself
// through a virtual method is listed after the call that led to it. Nothing in the class clears
// the list, so a test that wants the calls of one step has to clear it before that step.
class RecordingInputTracker : public InputTracker {
 public:
  void OnMouseMove(INT x, INT y, UINT flags) override {
    Note("MouseMove", x, y, flags);
    InputTracker::OnMouseMove(x, y, flags);
  }
  void OnLButtonDown(INT x, INT y, UINT flags) override {
    Note("LButtonDown", x, y, flags);
    InputTracker::OnLButtonDown(x, y, flags);
  }
  void OnLButtonUp(INT x, INT y, UINT flags) override {
    Note("LButtonUp", x, y, flags);
    InputTracker::OnLButtonUp(x, y, flags);
  }
  void OnRButtonDown(INT x, INT y, UINT flags) override {
    Note("RButtonDown", x, y, flags);
    InputTracker::OnRButtonDown(x, y, flags);
  }
  void OnRButtonUp(INT x, INT y, UINT flags) override {
    Note("RButtonUp", x, y, flags);
    InputTracker::OnRButtonUp(x, y, flags);
  }
  void OnMButtonDown(INT x, INT y, UINT flags) override {
    Note("MButtonDown", x, y, flags);
    InputTracker::OnMButtonDown(x, y, flags);
  }
  void OnMButtonUp(INT x, INT y, UINT flags) override {
    Note("MButtonUp", x, y, flags);
    InputTracker::OnMButtonUp(x, y, flags);
  }
  // Written out here because Note has no place for the delta: a step down at 10,20 reads "Wheel
  // 10,20 delta -120 flags 0".
  void OnWheel(INT x, INT y, SHORT delta, UINT flags) override {
    AppendCall(calls, "Wheel " + std::to_string(x) + "," + std::to_string(y) + " delta " + std::to_string(delta) +
                          " flags " + std::to_string(flags));
    InputTracker::OnWheel(x, y, delta, flags);
  }
  // The flags go on to the base but not into the text: key 65 with a repeat count of 1 reads
  // "KeyDown 65 x1".
  void OnKeyDown(UINT key, UINT repeat, UINT flags) override {
    AppendCall(calls, "KeyDown " + std::to_string(key) + " x" + std::to_string(repeat));
    InputTracker::OnKeyDown(key, repeat, flags);
  }
  void OnKeyUp(UINT key, UINT repeat, UINT flags) override {
    AppendCall(calls, "KeyUp " + std::to_string(key) + " x" + std::to_string(repeat));
    InputTracker::OnKeyUp(key, repeat, flags);
  }
  void OnTick(UINT timerId) override {
    AppendCall(calls, "Tick " + std::to_string(timerId));
    InputTracker::OnTick(timerId);
  }
  void OnLeave() override {
    AppendCall(calls, "Leave");
    InputTracker::OnLeave();
  }
  void RefreshHover() override {
    AppendCall(calls, "RefreshHover");
    InputTracker::RefreshHover();
  }
  void SetSystemCursor(UINT cursorId) override {
    AppendCall(calls, "SystemCursor " + std::to_string(cursorId));
    InputTracker::SetSystemCursor(cursorId);
  }
  // The name is joined to a std::string before the base sees it, so it must be a valid string and
  // not null.
  void SetCursorResource(const char* name) override {
    AppendCall(calls, std::string("CursorResource ") + name);
    InputTracker::SetCursorResource(name);
  }
  void ApplyCursor() override {
    AppendCall(calls, "ApplyCursor");
    InputTracker::ApplyCursor();
  }
  void SetHoverDelay(INT ms) override {
    AppendCall(calls, "HoverDelay " + std::to_string(ms));
    InputTracker::SetHoverDelay(ms);
  }

  std::vector<std::string> calls;  // "MouseMove 10,20 flags 0", ...

 private:
  // The common format of moves and buttons, with the numbers in decimal: ("LButtonUp", 10, 20, 1)
  // becomes "LButtonUp 10,20 flags 1".
  void Note(const char* what, INT x, INT y, UINT flags) {
    AppendCall(calls, std::string(what) + " " + std::to_string(x) + "," + std::to_string(y) + " flags " +
                          std::to_string(flags));
  }
};
