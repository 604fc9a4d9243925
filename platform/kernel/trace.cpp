/*
 * Appends timing lines to a file named by the environment, whose descriptor is kept in one atomic.
 * The first On or Span call opens the file through Fd; later calls just load the atomic. Reopen
 * swaps the descriptor under the mutex that guards the first opening.
 */
#include "platform/kernel/trace.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace platform::trace {
namespace {

std::mutex g_mu;
std::atomic<int> g_fd{-2};  // -2: MJ_TRACE not read yet; -1: off

// A failed open also gives -1, so the message is printed once and tracing stays off until Reopen.
int OpenFromEnvironment() {
  const char* path = std::getenv("MJ_TRACE");
  if (!path || !*path) return -1;
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) std::fprintf(stderr, "trace: cannot open %s\n", path);
  return fd;
}

int Fd() {
  int fd = g_fd.load(std::memory_order_acquire);
  if (fd != -2) return fd;
  std::lock_guard<std::mutex> lock(g_mu);
  // Another thread may have opened the file while this one waited for the lock.
  fd = g_fd.load(std::memory_order_relaxed);
  if (fd == -2) {
    fd = OpenFromEnvironment();
    g_fd.store(fd, std::memory_order_release);
  }
  return fd;
}

}  // namespace

bool On() { return Fd() >= 0; }

uint64_t NowUs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<uint64_t>(t.tv_sec) * 1000000u + static_cast<uint64_t>(t.tv_nsec) / 1000u;
}

void Span(const char* what, uint64_t startUs, uint64_t endUs) {
  const int fd = Fd();
  if (fd < 0) return;
  // The longest line is 32 + 1 + 20 + 1 + 20 + 1 = 75 bytes plus the NUL, so it is never cut.
  char line[96];
  const int n = std::snprintf(line, sizeof line, "%.32s %llu %llu\n", what, static_cast<unsigned long long>(startUs),
                              static_cast<unsigned long long>(endUs));
  // One write a line: lines of several threads never interleave.
  if (n > 0 && ::write(fd, line, static_cast<size_t>(n)) < 0) return;
}

void Reopen() {
  std::lock_guard<std::mutex> lock(g_mu);
  const int old = g_fd.exchange(OpenFromEnvironment());
  if (old >= 0) ::close(old);
}

}  // namespace platform::trace
