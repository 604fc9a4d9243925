// What the engine asks of the window that hosts it. The client's table pane
// implements it; the engine gets it when it is attached.
#pragma once

#include "platform/types.h"

class EngineHost {
 public:
  virtual ~EngineHost() = default;
  // Kill the host's frame and poll timers (the engine's shutdown).
  virtual void StopTimers() = 0;
  // The fatal resource box is about to open, and its loop dispatches timers:
  // every timer of the pane stops and nothing more reaches the engine or the
  // game. A host that cannot do more stops its two timers.
  virtual void HaltForFatalExit() { StopTimers(); }
  // One system line of chat markup for the chat pane (GBK).
  virtual void AppendChatText(const char* text) = 0;
  // The application's main window; frames are not drawn while it is hidden.
  virtual HWND GetMainWindow() = 0;
};
