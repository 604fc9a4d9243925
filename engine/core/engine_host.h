// What the engine asks of the window that hosts it. The client's table pane
// implements it; the engine gets it when it is attached.
#pragma once

#include "platform/types.h"

class EngineHost {
 public:
  virtual ~EngineHost() = default;
  // Kill the host's frame and poll timers (the engine's shutdown).
  virtual void StopTimers() = 0;
  // One system line of chat markup for the chat pane (GBK).
  virtual void AppendChatText(const char* text) = 0;
  // The application's main window; frames are not drawn while it is hidden.
  virtual HWND GetMainWindow() = 0;
};
