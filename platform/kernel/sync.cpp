/*
 * Implements events, waits, critical sections and interlocked operations on pthreads, eventfd and
 * atomics. A wait resolves its handles to shared objects, registers the thread's waiter with them
 * under SyncMutex(), then loops: look at the objects, sleep with the mutex released, look again.
 * SetEvent and WakeThread change state under that same mutex before waking anyone, so a change
 * cannot slip in between a waiter's check and its sleep. Critical sections and interlocked
 * operations stand apart from this and do not use SyncMutex().
 */
#include "platform/kernel/sync.h"

#include <errno.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <optional>

#include "platform/kernel/error.h"
#include "platform/kernel/object.h"
#include "platform/kernel/poll_set.h"

namespace {

// An event whose state is read and changed under SyncMutex() once it is shared. Consume, called by
// the wait that takes the event, clears an auto-reset event, so one SetEvent satisfies one wait; a
// manual-reset event stays signalled until ResetEvent.
class EventObject : public platform::Waitable {
 public:
  EventObject(bool manual, bool signalled) : manual_(manual), signalled_(signalled) {}
  bool IsSignalled() const override { return signalled_; }
  void Consume() override {
    if (!manual_) signalled_ = false;
  }
  void SetLocked(bool on) {
    signalled_ = on;
    // Only setting notifies: a reset can never satisfy a wait.
    if (on) NotifyLocked();
  }

 private:
  bool manual_;
  bool signalled_;
};

BOOL SetEventState(HANDLE h, bool on) {
  // The shared reference keeps the event alive if another thread closes the handle before the lock
  // is taken.
  auto ev = platform::FindObjectAs<EventObject>(h);
  if (!ev) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::lock_guard<std::mutex> lock(platform::SyncMutex());
  ev->SetLocked(on);
  return TRUE;
}

}  // namespace

BOOL CloseHandle(HANDLE h) {
  if (!platform::RemoveObject(h)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

HANDLE CreateEventA(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCSTR) {
  return platform::AddObject(std::make_shared<EventObject>(manualReset != FALSE, initialState != FALSE));
}

BOOL SetEvent(HANDLE event) { return SetEventState(event, true); }
BOOL ResetEvent(HANDLE event) { return SetEventState(event, false); }

DWORD WaitForSingleObject(HANDLE h, DWORD timeoutMs) {
  return platform::WaitForObjectsOr(1, &h, timeoutMs, nullptr);
}

DWORD WaitForMultipleObjects(DWORD n, const HANDLE* handles, BOOL waitAll, DWORD timeoutMs) {
  if (n == 0 || waitAll) {
    SetLastError(waitAll ? ERROR_NOT_SUPPORTED : ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  return platform::WaitForObjectsOr(n, handles, timeoutMs, nullptr);
}

namespace platform {

namespace {

// Fills `objects`, which needs room for MAXIMUM_WAIT_OBJECTS, with references that hold the
// objects for the whole wait, even if their handles are closed meanwhile. Zero handles are
// accepted, even with a null array: such a wait ends by its other condition or by time.
bool FindWaitables(DWORD n, const HANDLE* handles, std::shared_ptr<Waitable>* objects) {
  if (n > MAXIMUM_WAIT_OBJECTS || (n > 0 && !handles)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  for (DWORD i = 0; i < n; ++i) {
    objects[i] = FindObjectAs<Waitable>(handles[i]);
    if (!objects[i]) {
      SetLastError(ERROR_INVALID_HANDLE);
      return false;
    }
  }
  return true;
}

// Registers the waiter with each object while it lives; made and ended under SyncMutex().
struct Registered {
  Registered(std::shared_ptr<Waitable>* o, DWORD count, Waiter* w) : objects(o), n(count), self(w) {
    for (DWORD i = 0; i < n; ++i) RegisterWaiterLocked(objects[i].get(), self);
  }
  ~Registered() {
    for (DWORD i = 0; i < n; ++i) UnregisterWaiterLocked(objects[i].get(), self);
  }
  // A copy would unregister the same waiter a second time.
  Registered(const Registered&) = delete;
  Registered& operator=(const Registered&) = delete;
  std::shared_ptr<Waitable>* objects;
  DWORD n;
  Waiter* self;
};

using Clock = std::chrono::steady_clock;

// A wait's time limit, fixed when the wait begins.
struct TimeLimit {
  explicit TimeLimit(DWORD timeoutMs)
      : forever(timeoutMs == INFINITE), deadline(Clock::now() + std::chrono::milliseconds(forever ? 0 : timeoutMs)) {}
  explicit TimeLimit(const Clock::time_point* at) : forever(at == nullptr), deadline(at ? *at : Clock::time_point{}) {}
  bool Passed() const { return !forever && Clock::now() >= deadline; }
  // Whole milliseconds left, rounded up, for poll: -1 without a limit, 0 once it passed.
  int LeftMs() const {
    if (forever) return -1;
    const auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) return 0;
    // Rounding up matters: with 0.4 ms left, rounding down would give 0, which callers take as
    // time passed. Limits beyond INT_MAX milliseconds are slept in parts, as the wait loops ask
    // again after each poll.
    return static_cast<int>(std::min<int64_t>(std::chrono::ceil<std::chrono::milliseconds>(left).count(), INT_MAX));
  }
  // Must stay declared before `deadline`: members are initialised in declaration order, and the
  // deadline's initialiser reads this one.
  const bool forever;
  const Clock::time_point deadline;
};

// The wait's result for the first signalled object (consumed), if any; under SyncMutex().
std::optional<DWORD> TakeSignalled(std::shared_ptr<Waitable>* objects, DWORD n) {
  // Index order makes the lowest signalled object win. Only that one is consumed; the others keep
  // their state for later waits.
  for (DWORD i = 0; i < n; ++i) {
    if (objects[i]->IsSignalled()) {
      objects[i]->Consume();
      return WAIT_OBJECT_0 + i;
    }
  }
  return std::nullopt;
}

// Spins while nothing would wake the waiter, until `until`.
void SpinUntilNudged(const Waiter& self, Clock::time_point until) {
  for (unsigned i = 1; !self.nudged.load(std::memory_order_acquire); ++i) {
    // The clock is read once in 64 turns, so the spin may overrun `until` slightly but mostly
    // watches the flag.
    if (i % 64 == 0 && Clock::now() >= until) return;
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
  }
}

}  // namespace

// Fixes the deadline once, so that wake-ups along the way do not restart the time limit.
DWORD WaitForObjectsOr(DWORD n, const HANDLE* handles, DWORD timeoutMs,
                       const std::function<bool()>& extra, PollSet* polls, unsigned spinUs) {
  if (timeoutMs == INFINITE) return WaitForObjectsUntil(n, handles, nullptr, extra, polls, spinUs);
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  return WaitForObjectsUntil(n, handles, &deadline, extra, polls, spinUs);
}

// Each turn checks the objects, then `extra`, then a pending wake, and only then spins or sleeps;
// whatever ends the spin or sleep leads back to the top. The time limit is tested last, so even a
// timeout of 0 looks at the objects and `extra` once before WAIT_TIMEOUT.
DWORD WaitForObjectsUntil(DWORD n, const HANDLE* handles, const Clock::time_point* deadline,
                          const std::function<bool()>& extra, PollSet* polls, unsigned spinUs) {
  std::shared_ptr<Waitable> objects[MAXIMUM_WAIT_OBJECTS];
  if (!FindWaitables(n, handles, objects)) return WAIT_FAILED;
  const TimeLimit limit(deadline);

  Waiter& self = CurrentWaiter();
  // Created on the first wait that needs it and kept in the waiter for later ones.
  if (polls && self.wakeFd < 0) self.wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (self.wakeFd < 0) polls = nullptr;  // no descriptor to spare: sleep as any wait does
  std::unique_lock<std::mutex> lock(SyncMutex());
  const Registered registered(objects, n, &self);  // ends before `lock` releases the mutex

  // A wake from before this call is covered by the first look at `extra`.
  self.wake = false;
  bool lookAtExtra = static_cast<bool>(extra);
  for (;;) {
    if (auto r = TakeSignalled(objects, n)) return *r;
    if (lookAtExtra) {
      // Cleared before the call: a WakeThread arriving while `extra` runs sets `self.wake`, which
      // brings another look.
      lookAtExtra = false;
      lock.unlock();
      bool met = extra();
      lock.lock();
      if (met) return WAIT_OBJECT_0 + n;
      continue;  // objects may have changed while unlocked
    }
    if (self.wake) {
      self.wake = false;
      lookAtExtra = static_cast<bool>(extra);
      continue;
    }
    if (spinUs > 0 && !limit.Passed()) {
      const auto until = Clock::now() + std::chrono::microseconds(spinUs);
      // Zeroed so that a call spins at most once; later turns go straight to sleep.
      spinUs = 0;
      // Reset before the mutex is released, so a nudge given after the unlock ends the spin
      // instead of being erased here.
      self.nudged.store(false, std::memory_order_relaxed);
      lock.unlock();
      SpinUntilNudged(self, limit.forever ? until : std::min(until, limit.deadline));
      lock.lock();
      continue;
    }
    if (polls) {
      const int ms = limit.LeftMs();
      if (ms == 0) return WAIT_TIMEOUT;
      // From here a notifier writes the eventfd; a wake from before is in `self.wake`.
      self.polling = true;
      self.fdWoken = false;
      lock.unlock();
      const bool ran = polls->Wait(self.wakeFd, ms);
      lock.lock();
      self.polling = false;
      // A handler may have changed what `extra` tests. Without one, only the objects and
      // `self.wake` need another look.
      if (ran) lookAtExtra = static_cast<bool>(extra);
      continue;
    }
    if (limit.forever) {
      SleepLocked(self, lock, nullptr);
    } else {
      if (limit.Passed()) return WAIT_TIMEOUT;
      SleepLocked(self, lock, &limit.deadline);
    }
  }
}

// Sleeps in poll on `fd` and the thread's eventfd together, so either can end the wait.
// `self.wake` is not examined here: a WakeThread costs at most an extra turn of the loop.
DWORD WaitForObjectsOrReadable(DWORD n, const HANDLE* handles, int fd, DWORD timeoutMs) {
  if (fd < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  std::shared_ptr<Waitable> objects[MAXIMUM_WAIT_OBJECTS];
  if (!FindWaitables(n, handles, objects)) return WAIT_FAILED;
  const TimeLimit limit(timeoutMs);

  Waiter& self = CurrentWaiter();
  if (self.wakeFd < 0) self.wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (self.wakeFd < 0) {
    SetLastError(ERROR_TOO_MANY_OPEN_FILES);
    return WAIT_FAILED;
  }
  std::unique_lock<std::mutex> lock(SyncMutex());
  const Registered registered(objects, n, &self);  // ends before `lock` releases the mutex

  bool readable = false;
  for (;;) {
    if (auto r = TakeSignalled(objects, n)) return *r;
    // Reached one turn after poll reported `fd`, so an object signalled during the poll is taken
    // first.
    if (readable) return WAIT_OBJECT_0 + n;
    const int ms = limit.LeftMs();  // 0: one look at the descriptor even when no time is left
    // From here a notifier writes the eventfd.
    self.polling = true;
    self.fdWoken = false;
    lock.unlock();
    pollfd p[2] = {{fd, POLLIN | POLLRDHUP, 0}, {self.wakeFd, POLLIN, 0}};
    int r;
    do {
      r = poll(p, 2, ms);
    } while (r < 0 && errno == EINTR);
    // Reading empties the eventfd's counter; left as it is, it would make the next poll return at
    // once.
    if (r > 0 && (p[1].revents & POLLIN)) {
      uint64_t v;
      [[maybe_unused]] ssize_t got = read(self.wakeFd, &v, sizeof v);
    }
    lock.lock();
    self.polling = false;
    if (r < 0) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return WAIT_FAILED;
    }
    readable = r > 0 && (p[0].revents & (POLLIN | POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0;
    // A poll that used up its time goes round again and gets 0 ms, so the time-out is reported
    // only after this last look at `fd`.
    if (!readable && ms == 0) {
      // The objects still win over a time-out that passed while polling.
      return TakeSignalled(objects, n).value_or(WAIT_TIMEOUT);
    }
  }
}

void WakeThread(DWORD threadId) {
  std::lock_guard<std::mutex> lock(SyncMutex());
  if (Waiter* w = FindWaiterLocked(threadId)) {
    // The flag stays set until the waiter looks, so a thread that is not asleep yet finds it
    // before sleeping.
    w->wake = true;
    NudgeLocked(w);
  }
}

}  // namespace platform

// ---- critical sections ------------------------------------------------------

void InitializeCriticalSection(LPCRITICAL_SECTION cs) {
  if (!cs) return;
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  // A default mutex may deadlock when its owner locks it again.
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(&cs->mutex, &attr);
  pthread_mutexattr_destroy(&attr);
}

void EnterCriticalSection(LPCRITICAL_SECTION cs) {
  if (cs) pthread_mutex_lock(&cs->mutex);
}

void LeaveCriticalSection(LPCRITICAL_SECTION cs) {
  if (cs) pthread_mutex_unlock(&cs->mutex);
}

BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs) {
  // Succeeds for the thread that already owns the section, and then needs a LeaveCriticalSection
  // of its own. A null section gives FALSE.
  return cs && pthread_mutex_trylock(&cs->mutex) == 0 ? TRUE : FALSE;
}

void DeleteCriticalSection(LPCRITICAL_SECTION cs) {
  if (cs) pthread_mutex_destroy(&cs->mutex);
}

// ---- interlocked ------------------------------------------------------------

LONG InterlockedIncrement(volatile LONG* p) { return __atomic_add_fetch(p, 1, __ATOMIC_SEQ_CST); }

LONG InterlockedDecrement(volatile LONG* p) { return __atomic_sub_fetch(p, 1, __ATOMIC_SEQ_CST); }

LONG InterlockedExchange(volatile LONG* p, LONG value) {
  return __atomic_exchange_n(p, value, __ATOMIC_SEQ_CST);
}

// On a mismatch the builtin stores the current value in `comparand`; on a match the two were equal
// already. With *p at 5 and exchange 9, comparand 3 leaves 5 and returns 5, while comparand 5
// stores 9 and also returns 5.
LONG InterlockedCompareExchange(volatile LONG* p, LONG exchange, LONG comparand) {
  __atomic_compare_exchange_n(p, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return comparand;  // holds the old value either way
}
