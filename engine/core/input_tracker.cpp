#include "engine/core/input_tracker.h"

void RecordingInputTracker::Note(const char* what, INT x, INT y, UINT flags) {
  AppendCall(calls, std::string(what) + " " + std::to_string(x) + "," + std::to_string(y) + " flags " +
                  std::to_string(flags));
}

void RecordingInputTracker::OnMouseMove(INT x, INT y, UINT flags) {
  state.dx = x - state.mouseX;
  state.dy = y - state.mouseY;
  state.mouseX = x;
  state.mouseY = y;
  Note("MouseMove", x, y, flags);
}

void RecordingInputTracker::OnWheel(INT x, INT y, SHORT delta, UINT flags) {
  AppendCall(calls, "Wheel " + std::to_string(x) + "," + std::to_string(y) + " delta " + std::to_string(delta) +
                  " flags " + std::to_string(flags));
}

void RecordingInputTracker::OnKeyDown(UINT key, UINT repeat, UINT flags) {
  state.keyDown = key;
  state.repeat = repeat;
  state.keyFlags = flags;
  AppendCall(calls, "KeyDown " + std::to_string(key) + " x" + std::to_string(repeat));
}

void RecordingInputTracker::OnKeyUp(UINT key, UINT repeat, UINT flags) {
  state.keyUp = key;
  state.keyFlags = flags;
  AppendCall(calls, "KeyUp " + std::to_string(key) + " x" + std::to_string(repeat));
}
