// A bound for a wait a test cannot give a time-out of its own: a modal loop
// that only input ends, or a step that may never return when the fault it
// guards against is back. `fire` runs on a thread of the watchdog's own once
// `limit` has passed, unless the watchdog was disarmed (or destroyed) first.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace testwatch {

class Watchdog {
 public:
  Watchdog(std::chrono::milliseconds limit, std::function<void()> fire) {
    thread_ = std::thread([this, limit, fire = std::move(fire)] {
      std::unique_lock<std::mutex> lock(mutex_);
      if (changed_.wait_for(lock, limit, [this] { return disarmed_; })) return;
      fired_ = true;
      lock.unlock();
      fire();
    });
  }
  ~Watchdog() { Disarm(); }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

  // After this, `fire` has either run to its end or will never run.
  void Disarm() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      disarmed_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
  }
  bool Fired() {
    std::lock_guard<std::mutex> lock(mutex_);
    return fired_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool disarmed_ = false;
  bool fired_ = false;
  std::thread thread_;
};

// For a step that cannot be interrupted: the whole test program fails with
// `what` once the scope has run for `limit`, instead of hanging until the
// runner kills it without a word.
class HangGuard {
 public:
  HangGuard(std::string what, std::chrono::milliseconds limit = std::chrono::seconds(60))
      : dog_(limit, [what = std::move(what), limit] {
          std::fprintf(stderr, "\n%s: still running after %lld ms; ending the test program\n", what.c_str(),
                       static_cast<long long>(limit.count()));
          std::fflush(stderr);
          std::abort();
        }) {}

 private:
  Watchdog dog_;
};

}  // namespace testwatch
