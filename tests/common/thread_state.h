// What another thread of the test is doing, read from /proc: lets a test act
// once that thread sleeps in a system call instead of after a fixed time.
#pragma once

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <set>
#include <string>
#include <thread>

namespace threadstate {

// The calling thread's id as /proc names it.
inline pid_t ThisThread() { return static_cast<pid_t>(::syscall(SYS_gettid)); }

// The threads of the process now.
inline std::set<pid_t> Threads() {
  std::set<pid_t> ids;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/task", ec))
    ids.insert(static_cast<pid_t>(std::stol(e.path().filename().string())));
  return ids;
}

// The system call thread `tid` is blocked in; -1 while it runs.
inline long BlockedIn(pid_t tid) {
  std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/syscall");
  long number = -1;
  return in >> number ? number : -1;
}

// Returns true once thread `tid` sleeps in one of `calls`; false once `gaveUp`
// holds or after 30 s (a loaded machine may keep a thread from its sleep for seconds).
inline bool AwaitBlockedIn(pid_t tid, std::initializer_list<long> calls,
                           const std::function<bool()>& gaveUp = nullptr) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < until && !(gaveUp && gaveUp())) {
    const long call = tid ? BlockedIn(tid) : -1;
    if (std::find(calls.begin(), calls.end(), call) != calls.end()) return true;
    std::this_thread::yield();
  }
  return false;
}

}  // namespace threadstate
