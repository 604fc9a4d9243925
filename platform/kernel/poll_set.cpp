/*
 * Lets one thread sleep in epoll until a watched descriptor is ready, a descriptor's deadline
 * passes or its wake-up eventfd is written, then calls the process-wide handler on that thread.
 * Masks go straight to the kernel, while deadlines sit in a map under mu_. Atomic counters follow
 * both, so Busy() needs no lock.
 */
#include "platform/kernel/poll_set.h"

#include <sys/epoll.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <vector>

#include "platform/kernel/sync.h"

namespace platform {
namespace {

std::atomic<PollSet::Handler> g_handler{nullptr};

}  // namespace

void PollSet::SetHandler(Handler handler) { g_handler.store(handler); }

PollSet::PollSet(uint32_t owner) : owner_(owner), ep_(epoll_create1(EPOLL_CLOEXEC)) {}

PollSet::~PollSet() {
  if (ep_ >= 0) close(ep_);
}

void PollSet::Watch(int fd, uint32_t was, uint32_t mask) {
  if (mask == was || ep_ < 0) return;
  epoll_event ev{};
  ev.events = mask;
  ev.data.fd = fd;
  // `was` picks the operation, so it must match what the set holds: 0 to 4 adds, 4 to 5 modifies,
  // 5 to 0 removes.
  if (mask == 0) {
    epoll_ctl(ep_, EPOLL_CTL_DEL, fd, nullptr);
    watched_.fetch_sub(1);
  } else if (was == 0) {
    epoll_ctl(ep_, EPOLL_CTL_ADD, fd, &ev);
    watched_.fetch_add(1);
  } else {
    epoll_ctl(ep_, EPOLL_CTL_MOD, fd, &ev);
  }
}

void PollSet::SetDeadline(int fd, Clock::time_point when) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    deadlines_[fd] = when;
    timed_.store(static_cast<int>(deadlines_.size()));
  }
  // A sleeping owner chose its timeout without this deadline, so it has to wake and work it out
  // again.
  WakeThread(owner_);
}

void PollSet::ClearDeadline(int fd) {
  std::lock_guard<std::mutex> lock(mu_);
  deadlines_.erase(fd);
  timed_.store(static_cast<int>(deadlines_.size()));
}

std::optional<PollSet::Clock::time_point> PollSet::NextDeadline() {
  std::lock_guard<std::mutex> lock(mu_);
  if (deadlines_.empty()) return std::nullopt;
  auto first = Clock::time_point::max();
  for (const auto& [fd, when] : deadlines_) first = std::min(first, when);
  return first;
}

bool PollSet::Wait(int wakeFd, int timeoutMs) {
  if (ep_ < 0) return false;
  if (wakeFd >= 0 && wakeFd != wakeFd_) {
    if (wakeFd_ >= 0) epoll_ctl(ep_, EPOLL_CTL_DEL, wakeFd_, nullptr);
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = wakeFd;
    epoll_ctl(ep_, EPOLL_CTL_ADD, wakeFd, &ev);
    wakeFd_ = wakeFd;
  }
  if (auto next = NextDeadline()) {
    // The cast drops fractions: 2.7 ms would become 2 and end the wait before the deadline, so 1
    // is added to give 3.
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(*next - Clock::now()).count() + 1;
    int bound = static_cast<int>(std::clamp<long long>(ms, 0, INT_MAX));
    timeoutMs = timeoutMs < 0 ? bound : std::min(timeoutMs, bound);
  }
  const Handler handler = g_handler.load();
  epoll_event events[64];
  int n = epoll_wait(ep_, events, 64, timeoutMs);
  bool ran = false;
  for (int i = 0; i < n; ++i) {
    const int fd = events[i].data.fd;
    if (fd == wakeFd_) {
      // Reading resets the eventfd, which would otherwise stay readable and end the next wait at
      // once.
      uint64_t v;
      [[maybe_unused]] ssize_t r = read(fd, &v, sizeof v);
      continue;
    }
    if (handler) handler(fd);
    ran = true;
  }
  if (timed_.load() == 0) return ran;
  // Collected first so that the handler runs without mu_ and may itself call SetDeadline or
  // ClearDeadline.
  std::vector<int> expired;
  {
    std::lock_guard<std::mutex> lock(mu_);
    const auto now = Clock::now();
    for (const auto& [fd, when] : deadlines_)
      if (when <= now) expired.push_back(fd);
  }
  for (int fd : expired) {
    if (handler) handler(fd);
    ran = true;
    // Handled: a pending connect has failed by now.
    std::lock_guard<std::mutex> lock(mu_);
    // The handler may have set a later deadline for fd, which has to survive.
    auto it = deadlines_.find(fd);
    if (it != deadlines_.end() && it->second <= Clock::now()) deadlines_.erase(it);
    timed_.store(static_cast<int>(deadlines_.size()));
  }
  return ran;
}

}  // namespace platform
