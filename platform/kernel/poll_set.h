// Descriptors a thread's queue wait watches besides its kernel objects and
// wake-ups: the socket layer puts here the sockets whose notices go to the
// thread's windows, and the thread makes their notices itself when it waits,
// so nothing stands between a socket and the thread that reads it.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>

namespace platform {

class PollSet {
 public:
  using Clock = std::chrono::steady_clock;
  // Runs on the waiting thread, with no lock of the layer held, for a
  // descriptor that became ready or whose deadline passed.
  using Handler = void (*)(int fd);
  // One handler for every set of the process (the socket layer's).
  static void SetHandler(Handler handler);

  // `owner`: the thread that waits in the set (woken when a deadline is set).
  explicit PollSet(uint32_t owner);
  ~PollSet();
  PollSet(const PollSet&) = delete;
  PollSet& operator=(const PollSet&) = delete;

  // Changes the epoll mask of fd from `was` to `mask` (0: not watched). Any thread.
  void Watch(int fd, uint32_t was, uint32_t mask);
  // A time at which the handler runs for fd even if nothing happened; the
  // owner's wait is woken to take it into account.
  void SetDeadline(int fd, Clock::time_point when);
  void ClearDeadline(int fd);

  // Whether any descriptor is watched or has a deadline.
  bool Busy() const { return watched_.load(std::memory_order_relaxed) > 0 || timed_.load() > 0; }
  std::optional<Clock::time_point> NextDeadline();

  // Blocks up to timeoutMs (-1: without end, 0: only looks) until a
  // descriptor is ready, the deadline of one passes or `wakeFd` (an eventfd
  // the calling thread is woken through, or -1) is readable; runs the
  // handler for each descriptor. Must be called by one thread at a time.
  // True when a handler ran.
  bool Wait(int wakeFd, int timeoutMs);

 private:
  const uint32_t owner_;
  int ep_ = -1;
  int wakeFd_ = -1;  // the eventfd already in the set; the owner's alone
  std::atomic<int> watched_{0};
  std::atomic<int> timed_{0};
  std::mutex mu_;
  std::map<int, Clock::time_point> deadlines_;
};

}  // namespace platform
