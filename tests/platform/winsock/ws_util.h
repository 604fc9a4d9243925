// Shared pieces of the socket tests: loopback addresses, connected pairs and a
// log of the notices WSAAsyncSelect sends.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "peer.h"
#include "platform/winsock/testing.h"
#include "platform/winsock/winsock.h"

namespace wstest {

// The message the connection socket registers with.
constexpr UINT kNoticeMsg = 11025;

inline sockaddr_in Loopback(uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = inet_addr("127.0.0.1");
  return a;
}

inline int ConnectTo(SOCKET s, uint16_t port) {
  sockaddr_in a = Loopback(port);
  return connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
}

// One of our sockets and the raw socket at its other end.
struct Pair {
  SOCKET app = INVALID_SOCKET;
  int far = -1;
  int listener = -1;
  ~Pair() {
    if (app != INVALID_SOCKET) closesocket(app);
    peer::Close(far);
    peer::Close(listener);
  }
};

// A blocking connection through the layer, accepted on the raw side.
inline bool MakeConnected(Pair* p) {
  uint16_t port = 0;
  p->listener = peer::Listen(&port);
  p->app = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (p->listener < 0 || p->app == INVALID_SOCKET || ConnectTo(p->app, port) != 0) return false;
  p->far = peer::Accept(p->listener);
  return p->far >= 0;
}

struct Notice {
  HWND hwnd;
  UINT msg;
  SOCKET s;
  LPARAM lParam;
  WORD event() const { return WSAGETSELECTEVENT(lParam); }
  WORD error() const { return WSAGETSELECTERROR(lParam); }
};

// Catches every notice while it lives.
class NoticeLog {
 public:
  NoticeLog() {
    platform::testing::SetSocketNoticeSink([this](HWND h, UINT m, WPARAM w, LPARAM l) {
      std::lock_guard<std::mutex> lock(mu_);
      all_.push_back(Notice{h, m, static_cast<SOCKET>(w), l});
      cv_.notify_all();
      return TRUE;
    });
  }
  ~NoticeLog() { platform::testing::SetSocketNoticeSink({}); }

  // Waits until `count` notices of socket s came after the ones taken before,
  // then `quietMs` longer for any extra, and takes them all.
  std::vector<Notice> Take(SOCKET s, size_t count, int quietMs = 150, int timeoutMs = 5000) {
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return Pending(s) >= count; });
    lock.unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(quietMs));
    lock.lock();
    std::vector<Notice> out;
    size_t& from = taken_[s];
    size_t seen = 0;
    for (const Notice& n : all_) {
      if (n.s != s) continue;
      if (seen++ >= from) out.push_back(n);
    }
    from = seen;
    return out;
  }

  // Every notice so far, taken or not.
  std::vector<Notice> All() {
    std::lock_guard<std::mutex> lock(mu_);
    return all_;
  }

 private:
  size_t Pending(SOCKET s) {
    size_t n = 0;
    for (const Notice& x : all_) n += x.s == s;
    auto it = taken_.find(s);
    return n - (it == taken_.end() ? 0 : it->second);
  }

  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<Notice> all_;
  std::map<SOCKET, size_t> taken_;
};

// (event, error) pairs, for comparing sequences.
using Events = std::vector<std::pair<int, int>>;
inline Events EventsOf(const std::vector<Notice>& list) {
  Events out;
  for (const Notice& n : list) out.emplace_back(n.event(), n.error());
  return out;
}

inline HWND FakeWindow(uintptr_t n) { return reinterpret_cast<HWND>(n); }

}  // namespace wstest
