// The one nested message loop behind modal dialogs, message boxes and popup
// menus: the owner is disabled, posted and sent messages, paints and timers
// keep running, input reaches only the modal window and what belongs to it.
#pragma once

#include <functional>

#include "platform/user/user.h"

namespace platform {

enum class ModalEnd {
  Done,        // `done` said so
  WindowGone,  // the modal window was destroyed
  Quit,        // a WM_QUIT arrived; it was posted again for the outer loop
};

struct ModalLoop {
  HWND modal = nullptr;                          // null: no window takes input
  HWND owner = nullptr;                          // disabled while the loop runs
  std::function<bool()> done;                    // asked after every message
  std::function<bool(MSG&)> preTranslate;        // true: handled, not dispatched
  // Sees every input message first, for any window (a popup menu takes all
  // input while it shows); true: consumed.
  std::function<bool(MSG&)> input;
};

ModalEnd RunModalLoop(const ModalLoop& loop);

}  // namespace platform
