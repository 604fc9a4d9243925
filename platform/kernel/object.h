// Kernel objects behind HANDLE values, for the layer's own use. A handle is a
// key into one process-wide table, never a pointer, so a stale or foreign
// handle fails cleanly instead of touching freed memory. Values are never reused.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/types.h"

namespace platform {

class KernelObject {
 public:
  virtual ~KernelObject() = default;
};

struct Waiter;

// An object a thread can wait for. Its state is read and changed only under SyncMutex().
class Waitable : public KernelObject {
 public:
  virtual bool IsSignalled() const = 0;
  // Called once a wait was satisfied by this object (an auto-reset event resets).
  virtual void Consume() {}
  // Wakes every thread waiting on this object; call with SyncMutex() held after a change.
  void NotifyLocked();

 private:
  friend class WaitRegistration;
  std::vector<Waiter*> waiters_;
};

// The one lock behind every waitable state change and every wait.
std::mutex& SyncMutex();

struct Waiter;
// A waiter joins the objects it waits for while it waits; under SyncMutex().
void RegisterWaiterLocked(Waitable* w, Waiter* waiter);
void UnregisterWaiterLocked(Waitable* w, Waiter* waiter);

HANDLE AddObject(std::shared_ptr<KernelObject> object);
std::shared_ptr<KernelObject> FindObject(HANDLE h);
template <typename T>
std::shared_ptr<T> FindObjectAs(HANDLE h) {
  return std::dynamic_pointer_cast<T>(FindObject(h));
}
// Drops the table's reference; false for an unknown handle.
bool RemoveObject(HANDLE h);

// A thread as seen through its handle: signalled once it has ended, after its
// thread_local objects were destroyed.
class ThreadObject : public Waitable {
 public:
  explicit ThreadObject(DWORD id) : id_(id) {}
  bool IsSignalled() const override { return ended_; }
  DWORD id() const { return id_; }
  // Under SyncMutex().
  bool ended_ = false;
  DWORD exitCode_ = 0;

 private:
  DWORD id_;
};

// One per thread that waits (or was started by the layer), keyed by thread id.
struct Waiter {
  ~Waiter();
  DWORD threadId = 0;
  // The thread sleeps on this word with a futex of its own rather than on a
  // condition variable: a condition variable takes SyncMutex() back as if
  // contended, so its every wake-up cost a second system call at unlock.
  std::atomic<uint32_t> sleepWord{0};
  bool sleeping = false;  // blocked on sleepWord: a nudge bumps and wakes it
  bool wake = false;  // a WakeThread not yet seen by the waiting thread
  std::atomic<bool> nudged{false};  // set by every nudge: ends a wait's spin
  // A wait that also watches descriptors sleeps in the system, not on `sleepWord`;
  // it is woken through this eventfd (made on first such wait).
  int wakeFd = -1;
  bool polling = false;  // blocked on wakeFd's set: notify by writing it
  bool fdWoken = false;  // written since the thread began polling
};

// Wakes a waiting thread whichever way it sleeps; under SyncMutex().
void NudgeLocked(Waiter* w);
// Sleeps the calling thread on its word until a nudge, `deadline` (steady
// clock; none: no limit) or a spurious wake-up. Called and returns with
// `lock` (SyncMutex()) held.
void SleepLocked(Waiter& self, std::unique_lock<std::mutex>& lock,
                 const std::chrono::steady_clock::time_point* deadline);

// The calling thread's waiter, made and registered on first use. Call without SyncMutex() held.
Waiter& CurrentWaiter();
// The waiter of a thread, or nullptr; call with SyncMutex() held.
Waiter* FindWaiterLocked(DWORD threadId);
// Called on the new thread first thing: its id and the object to signal when it ends.
void BindStartedThread(const std::shared_ptr<ThreadObject>& self);
// A fresh, never reused, non-zero thread id.
DWORD NextThreadId();
// The calling thread's id, assigned on first use for threads the layer did not start.
DWORD CurrentThreadId();

}  // namespace platform
