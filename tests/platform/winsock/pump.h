// Waiting on the calling thread's message queue in tests: dispatching until a
// condition holds, or taking the next message of a given range.
#pragma once

#include <chrono>
#include <functional>

#include "platform/user/user.h"

namespace testpump {

// Dispatches the calling thread's messages until `done` holds or ms pass.
inline bool PumpUntil(const std::function<bool()>& done, int ms = 5000) {
  using Clock = std::chrono::steady_clock;
  const auto end = Clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    if (done()) return true;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    if (left <= 0) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(left), QS_ALLINPUT);
  }
}

// Removes the next message numbered first..last from the calling thread's
// queue, waiting at most ms for it; nothing is dispatched.
inline bool TakeMessage(MSG* m, UINT first, UINT last, int ms) {
  using Clock = std::chrono::steady_clock;
  const auto end = Clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    if (PeekMessageA(m, nullptr, first, last, PM_REMOVE)) return true;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    if (left <= 0) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(left), QS_ALLINPUT);
  }
}

}  // namespace testpump
