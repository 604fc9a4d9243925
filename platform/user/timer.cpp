// Window and thread timers on the process clock. WM_TIMER is made at
// retrieval, so a killed timer can never be retrieved afterwards.
#include <algorithm>

#include "platform/kernel/clock.h"
#include "platform/user/internal.h"

namespace platform::user {

namespace {
constexpr UINT kMinPeriodMs = 10;
}

uint64_t ClockNow() { return platform::clock::NowMs(); }

std::optional<uint64_t> NextTimerDue(const ThreadQueue& q) {
  std::optional<uint64_t> best;
  for (const Timer& t : q.timers)
    if (!best || t.due < *best) best = t.due;
  return best;
}

void DropTimers(ThreadQueue& q, HWND hwnd) {
  q.timers.erase(std::remove_if(q.timers.begin(), q.timers.end(), [&](const Timer& t) { return t.hwnd == hwnd; }),
                 q.timers.end());
}

void EnsureClockListener() {
  static bool added = false;  // under the state lock
  if (added) return;
  added = true;
  // A manual clock that moves may make timers due: every waiting thread looks again.
  platform::clock::AddChangeListener([] {
    Lock lk(S().mu);
    for (auto& [tid, q] : S().queues)
      if (!q->timers.empty()) WakeQueueThread(*q);
  });
}

}  // namespace platform::user

using namespace platform::user;

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT ms, TIMERPROC proc) {
  Lock lk(S().mu);
  auto self = EnsureQueue(lk);
  std::shared_ptr<ThreadQueue> q = self;
  if (hwnd) {
    Window* w = Find(hwnd);
    if (!w || w->closed || w == S().desktop) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    q = w->queue;
  } else {
    // A thread timer: a new id unless the given one names an existing thread timer.
    bool exists = std::any_of(q->timers.begin(), q->timers.end(),
                              [&](const Timer& t) { return !t.hwnd && t.id == id && id != 0; });
    if (!exists) {
      do {
        id = q->nextThreadTimerId++;
        if (q->nextThreadTimerId == 0) q->nextThreadTimerId = 1;
      } while (std::any_of(q->timers.begin(), q->timers.end(),
                           [&](const Timer& t) { return !t.hwnd && t.id == id; }));
    }
  }
  UINT period = std::max(ms, kMinPeriodMs);
  uint64_t due = ClockNow() + period;
  auto it = std::find_if(q->timers.begin(), q->timers.end(),
                         [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
  if (it != q->timers.end()) {
    it->period = period;
    it->due = due;  // re-setting restarts the period from now
    it->proc = proc;
  } else {
    q->timers.push_back(Timer{hwnd, id, period, due, proc});
  }
  if (q != self) WakeQueueThread(*q);  // its sleep may now be too long
  return id;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
  Lock lk(S().mu);
  auto self = EnsureQueue(lk);
  std::shared_ptr<ThreadQueue> q = self;
  if (hwnd) {
    Window* w = Find(hwnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    q = w->queue;
  }
  auto it = std::find_if(q->timers.begin(), q->timers.end(),
                         [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
  if (it == q->timers.end()) return FALSE;
  q->timers.erase(it);
  return TRUE;
}
