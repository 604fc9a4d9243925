// Shared pieces of the socket tests: loopback addresses, connected pairs and a
// log of the notices WSAAsyncSelect posts to a thread's windows.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "peer.h"
#include "platform/kernel/thread.h"
#include "platform/user/user.h"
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

// A thread with windows that record every notice they are sent; the
// notices are made by that thread while it waits on its queue.
class NoticeLog {
 public:
  NoticeLog() {
    thread_ = std::thread([this] { Run(); });
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait(lock, [&] { return control_ != nullptr; });
  }
  ~NoticeLog() {
    PostThreadMessageA(tid_, WM_QUIT, 0, 0);
    thread_.join();
  }

  // The receiver's window number n, made on first use.
  HWND Window(uintptr_t n) { return reinterpret_cast<HWND>(SendMessageA(control_, kMake, n, 0)); }
  void Destroy(uintptr_t n) { SendMessageA(control_, kDestroy, n, 0); }
  // Runs fn on the receiver thread, inside its message handling.
  void OnThread(const std::function<void()>& fn) {
    SendMessageA(control_, kRun, 0, reinterpret_cast<LPARAM>(&fn));
  }
  DWORD ThreadId() const { return tid_; }

  // Waits until `count` notices of socket s came after the ones taken before,
  // then `quietMs` longer for any extra, and takes them all.
  std::vector<Notice> Take(SOCKET s, size_t count, int quietMs = 150, int timeoutMs = 5000) {
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return Pending(s) >= count; });
    cv_.wait_for(lock, std::chrono::milliseconds(quietMs), [&] { return Pending(s) > count; });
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

  // How many notices of socket s came so far, taken or not.
  size_t Count(SOCKET s) {
    std::lock_guard<std::mutex> lock(mu_);
    size_t n = 0;
    for (const Notice& x : all_) n += x.s == s;
    return n;
  }

  // Every notice so far, taken or not.
  std::vector<Notice> All() {
    std::lock_guard<std::mutex> lock(mu_);
    return all_;
  }

 private:
  static constexpr UINT kMake = WM_APP + 1, kDestroy = WM_APP + 2, kRun = WM_APP + 3;
  static constexpr const char* kClass = "NoticeLogWindow";

  static LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    auto* self = reinterpret_cast<NoticeLog*>(GetWindowLongPtrA(h, GWLP_USERDATA));
    if (!self) return DefWindowProcA(h, m, w, l);
    if (m >= kNoticeMsg && m < kNoticeMsg + 16) {
      std::lock_guard<std::mutex> lock(self->mu_);
      self->all_.push_back(Notice{h, m, static_cast<SOCKET>(w), l});
      self->cv_.notify_all();
      return 0;
    }
    if (h != self->control_) return DefWindowProcA(h, m, w, l);
    switch (m) {
      case kMake: {
        HWND& made = self->windows_[w];
        if (!made) made = self->Make();
        return reinterpret_cast<LRESULT>(made);
      }
      case kDestroy:
        DestroyWindow(self->windows_[w]);
        self->windows_.erase(w);
        return 0;
      case kRun:
        (*reinterpret_cast<const std::function<void()>*>(l))();
        return 0;
      default: return DefWindowProcA(h, m, w, l);
    }
  }

  HWND Make() {
    HWND h = CreateWindowExA(0, kClass, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    SetWindowLongPtrA(h, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    return h;
  }

  void Run() {
    WNDCLASSA wc{};
    wc.lpfnWndProc = Proc;
    wc.lpszClassName = kClass;
    RegisterClassA(&wc);  // a second log finds it registered
    HWND control = Make();
    {
      std::lock_guard<std::mutex> lock(mu_);
      tid_ = GetCurrentThreadId();
      control_ = control;
    }
    cv_.notify_all();
    MSG m;
    while (GetMessageA(&m, nullptr, 0, 0) > 0) DispatchMessageA(&m);
  }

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
  std::map<WPARAM, HWND> windows_;  // the receiver thread's
  HWND control_ = nullptr;
  DWORD tid_ = 0;
  std::thread thread_;
};

// (event, error) pairs, for comparing sequences.
using Events = std::vector<std::pair<int, int>>;
inline Events EventsOf(const std::vector<Notice>& list) {
  Events out;
  for (const Notice& n : list) out.emplace_back(n.event(), n.error());
  return out;
}

// The system call a thread waits in, from /proc; -1 while it runs or cannot be read.
inline long WaitingSyscall(pid_t tid) {
  std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/syscall");
  long number = -1;
  return in >> number ? number : -1;
}

// A handle no window has.
inline HWND FakeWindow(uintptr_t n) { return reinterpret_cast<HWND>(n); }

}  // namespace wstest
