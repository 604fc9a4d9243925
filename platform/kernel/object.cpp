#include "platform/kernel/object.h"

#include <linux/futex.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <ctime>

#include <algorithm>
#include <atomic>
#include <unordered_map>

namespace platform {
namespace {

// Layer state is built on first use and never torn down, so it works during
// static construction and after exit.
struct HandleTable {
  std::mutex mu;
  uintptr_t next = 0x1000;
  std::unordered_map<uintptr_t, std::shared_ptr<KernelObject>> objects;
};

HandleTable& Table() {
  static HandleTable* t = new HandleTable();
  return *t;
}

struct WaiterRegistry {
  std::unordered_map<DWORD, Waiter*> byId;  // under SyncMutex()
};

WaiterRegistry& Registry() {
  static WaiterRegistry* r = new WaiterRegistry();
  return *r;
}

std::atomic<DWORD> g_nextThreadId{1};

// Trivially destructible, so both stay readable while the thread ends.
thread_local DWORD t_threadId = 0;
thread_local Waiter* t_waiter = nullptr;

// What the layer keeps per thread; freed by the key's destructor when the
// thread ends (the main thread's stays: nothing is torn down at exit).
struct ThreadState {
  Waiter waiter;
  std::shared_ptr<ThreadObject> self;  // set for threads the layer started
};

pthread_key_t g_stateKey;

void EndThread(void* p) {
  auto* state = static_cast<ThreadState*>(p);
  {
    std::lock_guard<std::mutex> lock(SyncMutex());
    Registry().byId.erase(state->waiter.threadId);
    if (state->self) {
      state->self->ended_ = true;
      state->self->NotifyLocked();
    }
  }
  if (t_waiter == &state->waiter) t_waiter = nullptr;
  delete state;
}

pthread_key_t StateKey() {
  static pthread_once_t once = PTHREAD_ONCE_INIT;
  pthread_once(&once, [] { pthread_key_create(&g_stateKey, EndThread); });
  return g_stateKey;
}

ThreadState* CurrentState() {
  auto* state = static_cast<ThreadState*>(pthread_getspecific(StateKey()));
  if (state) return state;
  state = new ThreadState();
  state->waiter.threadId = CurrentThreadId();
  {
    std::lock_guard<std::mutex> lock(SyncMutex());
    Registry().byId[state->waiter.threadId] = &state->waiter;
  }
  pthread_setspecific(StateKey(), state);
  t_waiter = &state->waiter;
  return state;
}

}  // namespace

std::mutex& SyncMutex() {
  static std::mutex* mu = new std::mutex();
  return *mu;
}

// Registers a waiter with a set of objects for the length of one wait.
class WaitRegistration {
 public:
  static void Add(Waitable* w, Waiter* waiter) { w->waiters_.push_back(waiter); }
  static void Remove(Waitable* w, Waiter* waiter) {
    auto& v = w->waiters_;
    auto it = std::find(v.begin(), v.end(), waiter);
    if (it != v.end()) v.erase(it);
  }
};

void Waitable::NotifyLocked() {
  for (Waiter* w : waiters_) NudgeLocked(w);
}

void NudgeLocked(Waiter* w) {
  w->nudged.store(true, std::memory_order_release);
  if (!w->polling) {
    if (w->sleeping) {
      w->sleeping = false;  // one wake-up is enough until it sleeps again
      w->sleepWord.fetch_add(1, std::memory_order_release);
      syscall(SYS_futex, &w->sleepWord, FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
    }
  } else if (!w->fdWoken) {
    w->fdWoken = true;
    uint64_t one = 1;
    [[maybe_unused]] ssize_t n = write(w->wakeFd, &one, sizeof one);
  }
}

void SleepLocked(Waiter& self, std::unique_lock<std::mutex>& lock,
                 const std::chrono::steady_clock::time_point* deadline) {
  // A nudge between the unlock and the futex call changes the word first, so
  // the call returns at once instead of missing it.
  const uint32_t seen = self.sleepWord.load(std::memory_order_acquire);
  self.sleeping = true;
  timespec at{};
  if (deadline) {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline->time_since_epoch()).count();
    at.tv_sec = static_cast<time_t>(ns / 1000000000);
    at.tv_nsec = static_cast<long>(ns % 1000000000);
  }
  lock.unlock();
  // FUTEX_WAIT_BITSET takes an absolute time on CLOCK_MONOTONIC, which is the steady clock's.
  syscall(SYS_futex, &self.sleepWord, FUTEX_WAIT_BITSET_PRIVATE, seen, deadline ? &at : nullptr, nullptr,
          FUTEX_BITSET_MATCH_ANY);
  lock.lock();
  self.sleeping = false;
}

Waiter::~Waiter() {
  if (wakeFd >= 0) close(wakeFd);
}

void RegisterWaiterLocked(Waitable* w, Waiter* waiter) { WaitRegistration::Add(w, waiter); }
void UnregisterWaiterLocked(Waitable* w, Waiter* waiter) { WaitRegistration::Remove(w, waiter); }

HANDLE AddObject(std::shared_ptr<KernelObject> object) {
  HandleTable& t = Table();
  std::lock_guard<std::mutex> lock(t.mu);
  uintptr_t h = t.next;
  t.next += 4;
  t.objects.emplace(h, std::move(object));
  return reinterpret_cast<HANDLE>(h);
}

std::shared_ptr<KernelObject> FindObject(HANDLE h) {
  HandleTable& t = Table();
  std::lock_guard<std::mutex> lock(t.mu);
  auto it = t.objects.find(reinterpret_cast<uintptr_t>(h));
  return it == t.objects.end() ? nullptr : it->second;
}

bool RemoveObject(HANDLE h) {
  std::shared_ptr<KernelObject> dropped;  // destroyed outside the table lock
  HandleTable& t = Table();
  std::lock_guard<std::mutex> lock(t.mu);
  auto it = t.objects.find(reinterpret_cast<uintptr_t>(h));
  if (it == t.objects.end()) return false;
  dropped = std::move(it->second);
  t.objects.erase(it);
  return true;
}

DWORD NextThreadId() { return g_nextThreadId.fetch_add(1); }

DWORD CurrentThreadId() {
  if (t_threadId == 0) t_threadId = NextThreadId();
  return t_threadId;
}

Waiter& CurrentWaiter() {
  if (t_waiter) return *t_waiter;
  return CurrentState()->waiter;
}

Waiter* FindWaiterLocked(DWORD threadId) {
  auto& byId = Registry().byId;
  auto it = byId.find(threadId);
  return it == byId.end() ? nullptr : it->second;
}

void BindStartedThread(const std::shared_ptr<ThreadObject>& self) {
  t_threadId = self->id();
  CurrentState()->self = self;
}

}  // namespace platform
