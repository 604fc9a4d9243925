#include "platform/winsock/socket_core.h"

#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "platform/kernel/error.h"
#include "platform/kernel/poll_set.h"
#include "platform/kernel/sync.h"
#include "platform/user/socket_hooks.h"
#include "platform/user/user.h"

namespace platform::wsock {
namespace {

using Clock = std::chrono::steady_clock;

// Windows values of the send/recv flags and of the shutdown directions.
constexpr int kWinMsgOob = 0x1;
constexpr int kWinMsgPeek = 0x2;
constexpr int kWinMsgDontRoute = 0x4;
constexpr int kWinSdSend = 1;
constexpr int kWinSdBoth = 2;
constexpr int kWinSockStream = 1;
constexpr int kWinAfInet = 2;
constexpr int kWinIpprotoTcp = 6;

int Fail(int code) {
  SetLastError(static_cast<DWORD>(code));
  return SOCKET_ERROR;
}

int WsaFromErrno(int err) {
  switch (err) {
    case EAGAIN:
    case EINPROGRESS: return WSAEWOULDBLOCK;
    case EALREADY: return WSAEALREADY;
    case EBADF:
    case ENOTSOCK: return WSAENOTSOCK;
    case EINTR: return WSAEINTR;
    case EACCES:
    case EPERM: return WSAEACCES;
    case EFAULT: return WSAEFAULT;
    case EINVAL: return WSAEINVAL;
    case EMFILE:
    case ENFILE: return WSAEMFILE;
    case EDESTADDRREQ: return WSAEDESTADDRREQ;
    case EMSGSIZE: return WSAEMSGSIZE;
    case EPROTOTYPE: return WSAEPROTOTYPE;
    case ENOPROTOOPT: return WSAENOPROTOOPT;
    case EPROTONOSUPPORT: return WSAEPROTONOSUPPORT;
    case ESOCKTNOSUPPORT: return WSAESOCKTNOSUPPORT;
    case EOPNOTSUPP: return WSAEOPNOTSUPP;
    case EPFNOSUPPORT: return WSAEPFNOSUPPORT;
    case EAFNOSUPPORT: return WSAEAFNOSUPPORT;
    case EADDRINUSE: return WSAEADDRINUSE;
    case EADDRNOTAVAIL: return WSAEADDRNOTAVAIL;
    case ENETDOWN: return WSAENETDOWN;
    case ENETUNREACH: return WSAENETUNREACH;
    case ENETRESET: return WSAENETRESET;
    case ECONNABORTED: return WSAECONNABORTED;
    case ECONNRESET:
    case EPIPE: return WSAECONNRESET;
    case ENOBUFS:
    case ENOMEM: return WSAENOBUFS;
    case EISCONN: return WSAEISCONN;
    case ENOTCONN: return WSAENOTCONN;
    case ESHUTDOWN: return WSAESHUTDOWN;
    case ETIMEDOUT: return WSAETIMEDOUT;
    case ECONNREFUSED: return WSAECONNREFUSED;
    case ENAMETOOLONG: return WSAENAMETOOLONG;
    case EHOSTDOWN: return WSAEHOSTDOWN;
    case EHOSTUNREACH: return WSAEHOSTUNREACH;
    default: return WSAEINVAL;
  }
}

// Outcomes of a connect that Windows reports later (FD_CONNECT, select),
// never from a non-blocking connect call itself.
bool IsConnectOutcome(int err) {
  return err == ECONNREFUSED || err == ETIMEDOUT || err == ENETUNREACH || err == EHOSTUNREACH;
}

sockaddr_in ToSockaddr(Endpoint e) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = e.port;
  sa.sin_addr.s_addr = e.ip;
  return sa;
}

Endpoint FromSockaddr(const sockaddr_in& sa) { return Endpoint{sa.sin_addr.s_addr, sa.sin_port}; }

enum class Conn { Idle, Connecting, Connected, Failed, Listening };

struct Registration {
  HWND hwnd = nullptr;
  UINT msg = 0;
  LONG events = 0;
  uint32_t serial = 0;  // tells this registration's notices from earlier ones
};

// The descriptor is closed when the last user lets go of the socket, never
// while another thread's call still uses it: Linux hands a closed number to
// the next socket at once.
struct Sock {
  explicit Sock(int f) : fd(f) {}
  ~Sock() {
    if (ownsFd) close(fd);
  }
  Sock(const Sock&) = delete;
  Sock& operator=(const Sock&) = delete;
  std::mutex mu;
  const int fd;
  bool ownsFd = true;  // false once the number was found reused behind the layer's back
  bool closed = false;
  int inCalls = 0;  // calls waiting in the system without the lock
  bool nonBlocking = false;
  bool bound = false;
  bool sendShut = false;
  Conn conn = Conn::Idle;
  Clock::time_point deadline;             // of a pending connect
  int connectError = 0;                   // WinSock code of a failed connect
  bool connectUnreported = false;         // FD_CONNECT still to post
  int soError = 0;                        // WinSock code waiting for SO_ERROR
  int abortError = 0;                     // WinSock code of a reset seen on this socket
  std::optional<Clock::time_point> connectedAt;
  Registration reg;
  bool readEnabled = true;
  bool writeArmed = false;
  bool acceptEnabled = true;
  bool closeReported = false;
  int readClaims = 0;  // BeginReading calls not yet ended
  std::shared_ptr<PollSet> set;  // of the thread owning reg.hwnd
  uint32_t watched = 0;          // the epoll mask while in `set`, else 0
};

// ---- the table of sockets -------------------------------------------------------

struct Table {
  std::mutex mu;
  std::unordered_map<SOCKET, std::shared_ptr<Sock>> map;
};

Table& Sockets() {
  static Table* table = new Table;  // never torn down: sockets may be used after exit starts
  return *table;
}

std::shared_ptr<Sock> Lookup(SOCKET s) {
  Table& t = Sockets();
  std::lock_guard<std::mutex> lock(t.mu);
  auto it = t.map.find(s);
  return it == t.map.end() ? nullptr : it->second;
}

// The socket of a handle, or null with WSAENOTSOCK.
std::shared_ptr<Sock> Find(SOCKET s) {
  auto p = Lookup(s);
  if (!p) SetLastError(WSAENOTSOCK);
  return p;
}

std::shared_ptr<Sock> Adopt(int fd) {
  auto p = std::make_shared<Sock>(fd);
  Table& t = Sockets();
  std::lock_guard<std::mutex> lock(t.mu);
  auto& slot = t.map[static_cast<SOCKET>(fd)];
  if (slot) {  // a number closed behind the layer's back: the old entry must not close it again
    std::lock_guard<std::mutex> old(slot->mu);
    slot->ownsFd = false;
  }
  slot = p;
  return p;
}

// ---- settings -------------------------------------------------------------------

std::atomic<DWORD> g_connectTimeoutMs{21000};

std::atomic<uint32_t> g_serial{0};

uint32_t NextSerial() {
  uint32_t v = g_serial.fetch_add(1) + 1;
  return (v & 0x7FFFFFFF) ? (v & 0x7FFFFFFF) : 1;
}

// ---- watching ---------------------------------------------------------------------
// A registered socket is watched in the poll set of the thread that owns its
// window; that thread makes the socket's notices when it waits on its queue.

void Evaluate(Sock& s);

void EvaluateFd(int fd) {
  auto p = Lookup(static_cast<SOCKET>(fd));
  if (!p) return;
  std::lock_guard<std::mutex> lock(p->mu);
  Evaluate(*p);
}

// Leaves the socket in its set with `mask`, or takes it out for 0. The caller holds s.mu.
void Watch(Sock& s, uint32_t mask) {
  if (!s.set) return;
  s.set->Watch(s.fd, s.watched, mask);
  s.watched = mask;
}

void Unwatch(Sock& s) {
  if (!s.set) return;
  Watch(s, 0);
  s.set->ClearDeadline(s.fd);
}

// Moves the socket to the set of hwnd's thread (none for a window that is gone). The caller holds s.mu.
void WatchFor(Sock& s, HWND hwnd) {
  static std::once_flag once;
  std::call_once(once, [] { PollSet::SetHandler(&EvaluateFd); });
  auto set = hwnd ? user::PollSetOfWindow(hwnd) : nullptr;
  if (set == s.set) return;
  Unwatch(s);
  s.set = std::move(set);
}

// ---- socket state -----------------------------------------------------------------

short PollNow(int fd) {
  pollfd p{fd, POLLIN | POLLOUT | POLLRDHUP, 0};
  if (poll(&p, 1, 0) <= 0) return 0;
  return p.revents;
}

int PendingBytes(int fd) {
  int n = 0;
  if (ioctl(fd, FIONREAD, &n) != 0) return 0;
  return n;
}

int TakeSocketError(int fd) {
  int err = 0;
  socklen_t len = sizeof err;
  if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) return 0;
  return err;
}

bool HasPeer(int fd) {
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  return getpeername(fd, reinterpret_cast<sockaddr*>(&sa), &len) == 0;
}

void MarkConnected(Sock& s) {
  s.conn = Conn::Connected;
  if (!s.connectedAt) s.connectedAt = Clock::now();
}

void FailConnect(Sock& s, int code) {
  sockaddr unspec{};
  unspec.sa_family = AF_UNSPEC;
  connect(s.fd, &unspec, sizeof unspec);  // abandons a pending attempt
  s.conn = Conn::Failed;
  s.connectError = code;
  s.soError = code;
}

// Settles a pending connect that finished or ran out of time; `revents` is a
// fresh poll of the socket. The caller holds s.mu. True when nothing is pending
// any more.
bool SettleConnect(Sock& s, short revents) {
  if (s.conn != Conn::Connecting) return true;
  if (revents & (POLLOUT | POLLERR | POLLHUP)) {
    int err = TakeSocketError(s.fd);
    if (err == 0 && HasPeer(s.fd)) {
      MarkConnected(s);
      s.connectError = 0;
    } else {
      FailConnect(s, WsaFromErrno(err ? err : ECONNREFUSED));
    }
  } else if (Clock::now() >= s.deadline) {
    FailConnect(s, WSAETIMEDOUT);
  } else {
    return false;
  }
  s.connectUnreported = s.reg.events != 0;
  if (s.set) s.set->ClearDeadline(s.fd);
  return true;
}

void Post(Sock& s, LONG event, int error) {
  if (s.reg.events == 0) return;  // cancelled by an earlier post in the same evaluation
  const LPARAM lParam = static_cast<LPARAM>((static_cast<uint64_t>(s.reg.serial) << 32) |
                                            (static_cast<uint64_t>(error & 0xFFFF) << 16) |
                                            static_cast<uint64_t>(event & 0xFFFF));
  // A window that is gone reads no more notices: the registration ends with it.
  if (!PostMessageA(s.reg.hwnd, s.reg.msg, static_cast<WPARAM>(s.fd), lParam) && !IsWindow(s.reg.hwnd)) {
    s.reg = Registration{nullptr, 0, 0, NextSerial()};
  }
}

// FD_WRITE once the socket takes data again after a blocked send; until then
// the owner's set watches for that edge.
uint32_t ArmWrite(Sock& s, LONG ev, short rev) {
  if (!(ev & FD_WRITE) || !s.writeArmed) return 0;
  if (!(rev & POLLOUT)) return EPOLLOUT;
  Post(s, FD_WRITE, 0);
  s.writeArmed = false;
  return 0;
}

// Posts whatever the socket's registration asks for and its state allows, then
// leaves in the owner thread's set the conditions that could lead to the next
// notice. Every notice is posted at most once until a call re-enables it
// (recv for FD_READ, a blocked send for FD_WRITE, accept for FD_ACCEPT, a new
// registration for all); each such call evaluates again from the socket's
// state. So the set is edge-triggered: an arrival, a hang-up or a reset wakes
// the owner once, and the mask stays as it is from one packet to the next.
// The caller holds s.mu.
void Evaluate(Sock& s) {
  const LONG ev = s.reg.events;
  if (s.closed) return;
  if (ev == 0) {
    Unwatch(s);
    return;
  }
  short rev = PollNow(s.fd);
  if (s.conn == Conn::Connecting && !SettleConnect(s, rev)) {
    Watch(s, EPOLLOUT | EPOLLET);
    if (s.set) s.set->SetDeadline(s.fd, s.deadline);
    return;
  }
  if (s.connectUnreported) {
    s.connectUnreported = false;
    if (ev & FD_CONNECT) Post(s, FD_CONNECT, s.connectError);
    if (s.conn == Conn::Connected) s.writeArmed = true;
    rev = PollNow(s.fd);
  }
  if (s.conn == Conn::Listening) {
    if ((ev & FD_ACCEPT) && s.acceptEnabled && (rev & POLLIN)) {
      Post(s, FD_ACCEPT, 0);
      s.acceptEnabled = false;
    }
    Watch(s, (ev & FD_ACCEPT) ? EPOLLIN | EPOLLET : 0);
    return;
  }
  if (s.conn != Conn::Connected || s.closeReported) {
    Watch(s, 0);
    return;
  }

  int err = (rev & POLLERR) ? TakeSocketError(s.fd) : 0;
  if (err) s.abortError = WsaFromErrno(err);
  if (s.readClaims > 0) {
    // A reader of its own has the socket: what it leaves (data, the end of
    // the stream, a reset) is reported once it lets go. Arrivals wake nobody.
    uint32_t want = EPOLLET | ArmWrite(s, ev, rev);
    Watch(s, want);
    return;
  }
  if (s.abortError) {
    s.closeReported = true;
    if (ev & FD_CLOSE) Post(s, FD_CLOSE, s.abortError);
    Watch(s, 0);
    return;
  }
  uint32_t want = EPOLLET | ArmWrite(s, ev, rev);
  if ((rev & POLLIN) && PendingBytes(s.fd) > 0) {
    // Unread data: one FD_READ until the next recv; a close waits behind the data.
    if ((ev & FD_READ) && s.readEnabled) {
      Post(s, FD_READ, 0);
      s.readEnabled = false;
    }
  } else if (rev & (POLLRDHUP | POLLHUP)) {
    s.closeReported = true;
    if (ev & FD_CLOSE) Post(s, FD_CLOSE, 0);
    Watch(s, 0);
    return;
  }
  // Data, the peer's close and a reset (always reported) come as edges.
  if (ev & (FD_READ | FD_CLOSE)) want |= EPOLLIN | EPOLLRDHUP;
  Watch(s, want);
}

// Evaluates when the socket has a registration. The caller holds s.mu.
void Reevaluate(Sock& s) {
  if (s.reg.events != 0) Evaluate(s);
}

// Settles a pending connect from a call of the application. The caller holds s.mu.
void Settle(Sock& s) {
  if (s.conn == Conn::Connecting && SettleConnect(s, PollNow(s.fd))) Reevaluate(s);
}

bool IsAbortError(int err) {
  return err == ECONNRESET || err == ECONNABORTED || err == ETIMEDOUT || err == EPIPE || err == EHOSTUNREACH ||
         err == ENETUNREACH;
}

bool SetFdNonBlocking(int fd, bool on) {
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0) return false;
  int wanted = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
  return wanted == flags || fcntl(fd, F_SETFL, wanted) == 0;
}

}  // namespace

// ---- public calls -----------------------------------------------------------------

SOCKET Open(int af, int type, int protocol) {
  if (af != kWinAfInet) return Fail(WSAEAFNOSUPPORT), INVALID_SOCKET;
  if (type != kWinSockStream) return Fail(WSAESOCKTNOSUPPORT), INVALID_SOCKET;
  if (protocol != 0 && protocol != kWinIpprotoTcp) return Fail(WSAEPROTONOSUPPORT), INVALID_SOCKET;
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
  if (fd < 0) return Fail(WsaFromErrno(errno)), INVALID_SOCKET;
  Adopt(fd);
  return static_cast<SOCKET>(fd);
}

int Close(SOCKET s) {
  std::shared_ptr<Sock> p;
  {
    Table& t = Sockets();
    std::lock_guard<std::mutex> lock(t.mu);
    auto it = t.map.find(s);
    if (it == t.map.end()) return Fail(WSAENOTSOCK);
    p = it->second;
    t.map.erase(it);
  }
  std::lock_guard<std::mutex> lock(p->mu);
  Unwatch(*p);
  p->set = nullptr;
  p->closed = true;
  if (p->inCalls > 0) {
    // A call blocked in the system is woken; the descriptor closes when the last one lets go.
    shutdown(p->fd, SHUT_RDWR);
  } else {
    // Every other use of the descriptor happens under the lock and checks `closed` first.
    close(p->fd);
    p->ownsFd = false;
  }
  return 0;
}

int Bind(SOCKET s, Endpoint local) {
  auto p = Find(s);
  if (!p) return SOCKET_ERROR;
  std::lock_guard<std::mutex> lock(p->mu);
  if (p->closed) return Fail(WSAENOTSOCK);
  if (p->bound) return Fail(WSAEINVAL);
  sockaddr_in sa = ToSockaddr(local);
  if (bind(p->fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) return Fail(WsaFromErrno(errno));
  p->bound = true;
  return 0;
}

int Listen(SOCKET s, int backlog) {
  auto p = Find(s);
  if (!p) return SOCKET_ERROR;
  std::lock_guard<std::mutex> lock(p->mu);
  if (p->closed) return Fail(WSAENOTSOCK);
  if (!p->bound || (p->conn != Conn::Idle && p->conn != Conn::Listening)) return Fail(WSAEINVAL);
  if (listen(p->fd, backlog < 0 ? 0 : backlog) != 0) return Fail(WsaFromErrno(errno));
  p->conn = Conn::Listening;
  Reevaluate(*p);
  return 0;
}

SOCKET Accept(SOCKET s, Endpoint* peer) {
  auto p = Find(s);
  if (!p) return INVALID_SOCKET;
  bool nonBlocking;
  {
    std::lock_guard<std::mutex> lock(p->mu);
    if (p->closed) return Fail(WSAENOTSOCK), INVALID_SOCKET;
    if (p->conn != Conn::Listening) return Fail(WSAEINVAL), INVALID_SOCKET;
    nonBlocking = p->nonBlocking;
    ++p->inCalls;
  }
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  int fd = accept4(p->fd, reinterpret_cast<sockaddr*>(&sa), &len, SOCK_CLOEXEC | (nonBlocking ? SOCK_NONBLOCK : 0));
  int err = errno;
  std::lock_guard<std::mutex> lock(p->mu);
  --p->inCalls;
  if (p->closed && fd < 0) return Fail(WSAEINTR), INVALID_SOCKET;  // closed by another thread meanwhile
  p->acceptEnabled = true;
  Reevaluate(*p);
  if (fd < 0) return Fail(WsaFromErrno(err)), INVALID_SOCKET;
  if (peer) *peer = FromSockaddr(sa);
  auto q = Adopt(fd);
  std::lock_guard<std::mutex> qlock(q->mu);
  q->nonBlocking = nonBlocking;
  q->bound = true;
  MarkConnected(*q);
  if (p->reg.events != 0) {  // the new socket inherits the listener's registration
    q->reg = p->reg;
    q->reg.serial = NextSerial();
    WatchFor(*q, q->reg.hwnd);
    q->writeArmed = true;
    Evaluate(*q);
  }
  return static_cast<SOCKET>(fd);
}

int Connect(SOCKET s, Endpoint remote) {
  auto p = Find(s);
  if (!p) return SOCKET_ERROR;
  std::unique_lock<std::mutex> lock(p->mu);
  if (p->closed) return Fail(WSAENOTSOCK);
  switch (p->conn) {
    case Conn::Connected: return Fail(WSAEISCONN);
    case Conn::Connecting: return Fail(p->nonBlocking ? WSAEALREADY : WSAEINVAL);
    case Conn::Listening: return Fail(WSAEINVAL);
    default: break;
  }
  const int fd = p->fd;
  const bool blocking = !p->nonBlocking;
  if (blocking && !SetFdNonBlocking(fd, true)) return Fail(WsaFromErrno(errno));
  sockaddr_in sa = ToSockaddr(remote);
  int rc = connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
  int err = rc == 0 ? 0 : errno;
  if (rc != 0 && err != EINPROGRESS && !(p->nonBlocking && IsConnectOutcome(err))) {
    if (blocking) SetFdNonBlocking(fd, false);
    if (IsConnectOutcome(err)) p->conn = Conn::Failed;
    return Fail(WsaFromErrno(err));
  }
  p->conn = Conn::Connecting;
  p->bound = true;
  p->deadline = Clock::now() + std::chrono::milliseconds(g_connectTimeoutMs.load());
  if (!blocking) {
    // Windows reports every outcome of a non-blocking connect later, by
    // FD_CONNECT or select; so does this layer, even when it is known at once.
    if (err == 0) {
      SettleConnect(*p, POLLOUT);
    } else if (IsConnectOutcome(err)) {
      FailConnect(*p, WsaFromErrno(err));
      p->connectUnreported = p->reg.events != 0;
    }
    Reevaluate(*p);
    return Fail(WSAEWOULDBLOCK);
  }
  // Blocking: wait for the outcome without holding the socket, bounded by the
  // layer's connect time-out.
  const auto deadline = p->deadline;
  ++p->inCalls;
  lock.unlock();
  short rev = 0;
  int pollErr = 0;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd pf{fd, POLLOUT, 0};
    int n = poll(&pf, 1, static_cast<int>(std::clamp<long long>(left + 1, 0, INT_MAX)));
    if (n > 0) {
      rev = pf.revents;
      break;
    }
    if (n < 0 && errno != EINTR) {
      pollErr = errno;
      break;
    }
    if (Clock::now() >= deadline) break;
  }
  lock.lock();
  --p->inCalls;
  if (p->closed) return Fail(WSAEINTR);
  if (!SettleConnect(*p, rev)) FailConnect(*p, WsaFromErrno(pollErr));
  if (!p->nonBlocking) SetFdNonBlocking(fd, false);
  Reevaluate(*p);
  if (p->conn != Conn::Connected) {
    p->soError = 0;  // reported here, not through SO_ERROR
    return Fail(p->connectError);
  }
  return 0;
}

int Send(SOCKET s, const char* buf, int len, int flags) {
  auto p = Find(s);
  if (!p) return SOCKET_ERROR;
  if (len < 0 || (!buf && len > 0)) return Fail(WSAEFAULT);
  if (flags & ~(kWinMsgOob | kWinMsgDontRoute)) return Fail(WSAEOPNOTSUPP);
  bool blocking;
  {
    std::lock_guard<std::mutex> lock(p->mu);
    if (p->closed) return Fail(WSAENOTSOCK);
    Settle(*p);
    if (p->conn != Conn::Connected) return Fail(WSAENOTCONN);
    if (p->sendShut) return Fail(WSAESHUTDOWN);
    if (p->abortError) return Fail(p->abortError);
    blocking = !p->nonBlocking;
    ++p->inCalls;
  }
  const int sysFlags =
      MSG_NOSIGNAL | ((flags & kWinMsgOob) ? MSG_OOB : 0) | ((flags & kWinMsgDontRoute) ? MSG_DONTROUTE : 0);
  int sent = 0;
  int err = 0;
  // A blocking send returns once everything is handed to the system; a
  // non-blocking one takes what fits.
  for (;;) {
    ssize_t n = send(p->fd, buf + sent, static_cast<size_t>(len - sent), sysFlags);
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errno;
      break;
    }
    sent += static_cast<int>(n);
    if (!blocking || sent >= len) break;
  }
  std::lock_guard<std::mutex> lock(p->mu);
  --p->inCalls;
  if (p->closed && sent < len) return Fail(WSAEINTR);  // closed by another thread meanwhile
  if (err == 0) return sent;
  if (err == EAGAIN) {
    p->writeArmed = true;
  } else if (IsAbortError(err)) {
    if (p->sendShut) return Fail(WSAESHUTDOWN);
    p->abortError = WsaFromErrno(err);
  }
  Reevaluate(*p);
  return Fail(WsaFromErrno(err));
}

int Recv(SOCKET s, char* buf, int len, int flags) {
  auto p = Find(s);
  if (!p) return SOCKET_ERROR;
  if (len < 0 || (!buf && len > 0)) return Fail(WSAEFAULT);
  if (flags & ~(kWinMsgOob | kWinMsgPeek)) return Fail(WSAEOPNOTSUPP);
  {
    std::lock_guard<std::mutex> lock(p->mu);
    if (p->closed) return Fail(WSAENOTSOCK);
    Settle(*p);
    if (p->conn != Conn::Connected) return Fail(WSAENOTCONN);
    ++p->inCalls;
  }
  int sysFlags = ((flags & kWinMsgOob) ? MSG_OOB : 0) | ((flags & kWinMsgPeek) ? MSG_PEEK : 0);
  ssize_t n;
  do {
    n = recv(p->fd, buf, static_cast<size_t>(len), sysFlags);
  } while (n < 0 && errno == EINTR);
  int err = n < 0 ? errno : 0;
  std::lock_guard<std::mutex> lock(p->mu);
  --p->inCalls;
  if (p->closed && (n < 0 || (n == 0 && len > 0))) return Fail(WSAEINTR);  // closed by another thread meanwhile
  p->readEnabled = true;
  if (n < 0 && IsAbortError(err)) p->abortError = WsaFromErrno(err);
  // A claimant's reads are looked at when it lets go.
  if (p->readClaims == 0) Reevaluate(*p);
  // After a reset the system reports the end of the stream; Windows keeps the reset.
  if (n == 0 && len > 0 && p->abortError) return Fail(p->abortError);
  if (n < 0) return Fail(WsaFromErrno(err));
  return static_cast<int>(n);
}

int Shutdown(SOCKET s, int how) {
  auto p = Find(s);
  if (!p) return SOCKET_ERROR;
  std::lock_guard<std::mutex> lock(p->mu);
  if (p->closed) return Fail(WSAENOTSOCK);
  if (how < 0 || how > kWinSdBoth) return Fail(WSAEINVAL);
  if (p->conn != Conn::Connected) return Fail(WSAENOTCONN);
  if (shutdown(p->fd, how) != 0) return Fail(WsaFromErrno(errno));
  if (how == kWinSdSend || how == kWinSdBoth) p->sendShut = true;
  Reevaluate(*p);
  return 0;
}

int PeerName(SOCKET s, Endpoint* peer) {
  auto p = Find(s);
  if (!p) return SOCKET_ERROR;
  std::lock_guard<std::mutex> lock(p->mu);
  if (p->closed) return Fail(WSAENOTSOCK);
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  if (getpeername(p->fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0) return Fail(WsaFromErrno(errno));
  if (!p->connectedAt) p->connectedAt = Clock::now();
  if (peer) *peer = FromSockaddr(sa);
  return 0;
}

int SockName(SOCKET s, Endpoint* local) {
  auto p = Find(s);
  if (!p) return SOCKET_ERROR;
  std::lock_guard<std::mutex> lock(p->mu);
  if (p->closed) return Fail(WSAENOTSOCK);
  if (!p->bound) return Fail(WSAEINVAL);
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  if (getsockname(p->fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0) return Fail(WsaFromErrno(errno));
  if (local) *local = FromSockaddr(sa);
  return 0;
}

int SetNonBlocking(SOCKET s, bool on) {
  auto p = Find(s);
  if (!p) return SOCKET_ERROR;
  std::lock_guard<std::mutex> lock(p->mu);
  if (p->closed) return Fail(WSAENOTSOCK);
  // A socket with notices stays non-blocking, as on Windows.
  if (!on && p->reg.events != 0) return Fail(WSAEINVAL);
  if (!SetFdNonBlocking(p->fd, on)) return Fail(WsaFromErrno(errno));
  p->nonBlocking = on;
  return 0;
}

int BytesReadable(SOCKET s, uint32_t* count) {
  auto p = Find(s);
  if (!p) return SOCKET_ERROR;
  if (!count) return Fail(WSAEFAULT);
  std::lock_guard<std::mutex> lock(p->mu);
  if (p->closed) return Fail(WSAENOTSOCK);
  *count = 0;
  if (p->conn != Conn::Connected) return 0;
  int n = 0;
  if (ioctl(p->fd, FIONREAD, &n) != 0) return Fail(WsaFromErrno(errno));
  *count = static_cast<uint32_t>(n < 0 ? 0 : n);
  return 0;
}

int GetOption(SOCKET s, Option option, int* value, int* value2) {
  auto p = Find(s);
  if (!p) return SOCKET_ERROR;
  if (!value) return Fail(WSAEFAULT);
  std::lock_guard<std::mutex> lock(p->mu);
  if (p->closed) return Fail(WSAENOTSOCK);
  const int fd = p->fd;
  auto sysGet = [fd](int level, int name, int* out) {
    socklen_t len = sizeof *out;
    return getsockopt(fd, level, name, out, &len) == 0 ? 0 : Fail(WsaFromErrno(errno));
  };
  switch (option) {
    case Option::Error: {
      Settle(*p);
      int err = TakeSocketError(fd);
      *value = p->soError ? p->soError : (err ? WsaFromErrno(err) : 0);
      p->soError = 0;
      return 0;
    }
    case Option::ConnectTime: {
      Settle(*p);
      if (!HasPeer(fd)) {
        *value = -1;
        return 0;
      }
      if (!p->connectedAt) p->connectedAt = Clock::now();
      auto secs = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - *p->connectedAt).count();
      *value = static_cast<int>(std::min<long long>(secs, INT_MAX));
      return 0;
    }
    case Option::Type: *value = kWinSockStream; return 0;
    case Option::AcceptConn: *value = p->conn == Conn::Listening ? 1 : 0; return 0;
    case Option::ReuseAddr: return sysGet(SOL_SOCKET, SO_REUSEADDR, value);
    case Option::KeepAlive: return sysGet(SOL_SOCKET, SO_KEEPALIVE, value);
    case Option::SendBuffer: return sysGet(SOL_SOCKET, SO_SNDBUF, value);
    case Option::ReceiveBuffer: return sysGet(SOL_SOCKET, SO_RCVBUF, value);
    case Option::NoDelay: return sysGet(IPPROTO_TCP, TCP_NODELAY, value);
    case Option::Linger: {
      linger l{};
      socklen_t len = sizeof l;
      if (getsockopt(fd, SOL_SOCKET, SO_LINGER, &l, &len) != 0) return Fail(WsaFromErrno(errno));
      *value = l.l_onoff;
      if (value2) *value2 = l.l_linger;
      return 0;
    }
  }
  return Fail(WSAENOPROTOOPT);
}

int SetOption(SOCKET s, Option option, int value, int value2) {
  auto p = Find(s);
  if (!p) return SOCKET_ERROR;
  std::lock_guard<std::mutex> lock(p->mu);
  if (p->closed) return Fail(WSAENOTSOCK);
  const int fd = p->fd;
  auto sysSet = [fd](int level, int name, int v) {
    return setsockopt(fd, level, name, &v, sizeof v) == 0 ? 0 : Fail(WsaFromErrno(errno));
  };
  switch (option) {
    case Option::ReuseAddr: return sysSet(SOL_SOCKET, SO_REUSEADDR, value != 0);
    case Option::KeepAlive: return sysSet(SOL_SOCKET, SO_KEEPALIVE, value != 0);
    case Option::SendBuffer: return sysSet(SOL_SOCKET, SO_SNDBUF, value);
    case Option::ReceiveBuffer: return sysSet(SOL_SOCKET, SO_RCVBUF, value);
    case Option::NoDelay: return sysSet(IPPROTO_TCP, TCP_NODELAY, value != 0);
    case Option::Linger: {
      linger l{};
      l.l_onoff = value != 0;
      l.l_linger = value2;
      return setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l) == 0 ? 0 : Fail(WsaFromErrno(errno));
    }
    default: return Fail(WSAENOPROTOOPT);
  }
}

int Select(std::vector<SelectEntry>& entries, long timeoutMs) {
  std::vector<std::shared_ptr<Sock>> socks;
  socks.reserve(entries.size());
  for (auto& e : entries) {
    e.read = e.write = e.except = false;
    auto p = Find(e.s);
    if (!p) return SOCKET_ERROR;
    socks.push_back(std::move(p));
  }
  if (entries.empty()) return Fail(WSAEINVAL);
  const bool forever = timeoutMs < 0;
  const auto end = Clock::now() + std::chrono::milliseconds(forever ? 0 : timeoutMs);
  std::vector<pollfd> pfds(entries.size());
  std::vector<char> counted(entries.size());
  long waitMs = 0;  // the first round only looks
  for (;;) {
    // Which sockets can still change: only those are polled; a connect's own
    // deadline bounds the wait.
    auto wake = forever ? Clock::time_point::max() : end;
    for (size_t i = 0; i < entries.size(); ++i) {
      Sock& s = *socks[i];
      std::lock_guard<std::mutex> lock(s.mu);
      pfds[i] = pollfd{-1, 0, 0};
      if (s.closed) continue;
      ++s.inCalls;  // a close meanwhile wakes the wait
      counted[i] = 1;
      if (s.conn == Conn::Connecting) {
        pfds[i] = pollfd{s.fd, POLLOUT, 0};
        wake = std::min(wake, s.deadline);
      } else if (s.conn == Conn::Connected || s.conn == Conn::Listening) {
        short want = static_cast<short>((entries[i].wantRead ? POLLIN : 0) | (entries[i].wantWrite ? POLLOUT : 0));
        if (want) pfds[i] = pollfd{s.fd, want, 0};
      }
    }
    if (waitMs != 0) {
      auto left = wake == Clock::time_point::max()
                       ? -1LL
                       : std::chrono::duration_cast<std::chrono::milliseconds>(wake - Clock::now()).count() + 1;
      if (left >= 0) waitMs = static_cast<long>(std::clamp<long long>(left, 0, INT_MAX));
    }
    int n = poll(pfds.data(), pfds.size(), static_cast<int>(waitMs));
    const int pollErr = errno;
    for (size_t i = 0; i < entries.size(); ++i) {
      if (!counted[i]) continue;
      std::lock_guard<std::mutex> lock(socks[i]->mu);
      --socks[i]->inCalls;
      counted[i] = 0;
    }
    if (n < 0 && pollErr != EINTR) return Fail(WsaFromErrno(pollErr));
    int count = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
      Sock& s = *socks[i];
      SelectEntry& e = entries[i];
      std::lock_guard<std::mutex> lock(s.mu);
      if (s.closed) return Fail(WSAENOTSOCK);
      short rev = pfds[i].fd >= 0 && n > 0 ? pfds[i].revents : 0;
      if (s.conn == Conn::Connecting) {
        if (SettleConnect(s, rev)) Reevaluate(s);
        rev = s.conn == Conn::Connected ? PollNow(s.fd) : 0;
      }
      switch (s.conn) {
        case Conn::Listening: e.read = e.wantRead && (rev & POLLIN); break;
        case Conn::Connected:
          e.read = e.wantRead && (rev & (POLLIN | POLLHUP | POLLERR));
          e.write = e.wantWrite && (rev & POLLOUT) && !s.sendShut;
          break;
        case Conn::Failed: e.except = e.wantExcept; break;
        default: break;
      }
      count += e.read + e.write + e.except;
    }
    if (count > 0) return count;
    if (!forever && Clock::now() >= end) return 0;
    waitMs = -1;  // recomputed from the deadlines above
  }
}

int AsyncSelect(SOCKET s, HWND hwnd, UINT msg, LONG events) {
  auto p = Find(s);
  if (!p) return SOCKET_ERROR;
  if (events & ~FD_ALL_EVENTS) return Fail(WSAEINVAL);
  if (events != 0 && !hwnd) return Fail(WSAEINVAL);
  std::lock_guard<std::mutex> lock(p->mu);
  if (p->closed) return Fail(WSAENOTSOCK);
  if (!SetFdNonBlocking(p->fd, true)) return Fail(WsaFromErrno(errno));
  p->nonBlocking = true;
  p->reg = Registration{events ? hwnd : nullptr, events ? msg : 0, events, NextSerial()};
  WatchFor(*p, p->reg.hwnd);
  // A registration re-enables everything: what holds now is reported at once.
  p->readEnabled = true;
  p->acceptEnabled = true;
  p->writeArmed = true;
  p->closeReported = false;
  Evaluate(*p);
  return 0;
}

bool IsNoticeCurrent(SOCKET s, LPARAM lParam) {
  auto p = Lookup(s);
  if (!p) return false;
  std::lock_guard<std::mutex> lock(p->mu);
  const uint32_t serial = static_cast<uint32_t>(static_cast<uint64_t>(lParam) >> 32);
  if (p->closed || p->reg.events == 0 || p->reg.serial != serial) return false;
  // A registration ends with its window (one of this process: it has a set),
  // even before a notice finds it gone.
  if (p->set && !IsWindow(p->reg.hwnd)) {
    p->reg = Registration{nullptr, 0, 0, NextSerial()};
    Evaluate(*p);
    return false;
  }
  return true;
}

void CancelNoticesTo(SOCKET s, HWND hwnd) {
  auto p = Lookup(s);
  if (!p) return;
  std::lock_guard<std::mutex> lock(p->mu);
  if (p->reg.events == 0 || p->reg.hwnd != hwnd) return;
  p->reg = Registration{nullptr, 0, 0, NextSerial()};
  Evaluate(*p);
}

int BeginReading(SOCKET s) {
  auto p = Find(s);
  if (!p) return SOCKET_ERROR;
  std::lock_guard<std::mutex> lock(p->mu);
  if (p->closed) return Fail(WSAENOTSOCK);
  constexpr uint32_t kReadEdges = EPOLLIN | EPOLLRDHUP;
  if (p->readClaims++ == 0 && (p->watched & kReadEdges)) Watch(*p, p->watched & ~kReadEdges);
  return 0;
}

int EndReading(SOCKET s) {
  auto p = Find(s);
  if (!p) return SOCKET_ERROR;
  std::lock_guard<std::mutex> lock(p->mu);
  if (p->closed) return Fail(WSAENOTSOCK);
  if (p->readClaims == 0) return Fail(WSAEINVAL);
  if (--p->readClaims > 0) return 0;
  // As after a recv: what is left is reported to the registration's window.
  p->readEnabled = true;
  const bool readEdgesHeldBack = (p->reg.events & (FD_READ | FD_CLOSE)) && p->set &&
                                 (p->watched & ~static_cast<uint32_t>(EPOLLOUT)) == EPOLLET &&
                                 p->conn == Conn::Connected && !p->closeReported;
  if (readEdgesHeldBack) {
    // No look of our own: handing the read edges back makes the system report
    // at once whatever is there (data, the end, a reset) to the owner's set,
    // whose thread evaluates and posts it. Nothing there costs nobody a wake-up.
    Watch(*p, p->watched | EPOLLIN | EPOLLRDHUP);
  } else {
    Reevaluate(*p);
  }
  return 0;
}

DWORD WaitReadableOrObjects(SOCKET s, DWORD n, const HANDLE* handles, DWORD timeoutMs) {
  auto p = Find(s);
  if (!p) return WAIT_FAILED;
  int fd;
  {
    std::lock_guard<std::mutex> lock(p->mu);
    if (p->closed) return Fail(WSAENOTSOCK), WAIT_FAILED;
    fd = p->fd;
    ++p->inCalls;  // a close meanwhile wakes the wait
  }
  const DWORD r = WaitForObjectsOrReadable(n, handles, fd, timeoutMs);
  const DWORD error = GetLastError();
  std::lock_guard<std::mutex> lock(p->mu);
  --p->inCalls;
  if (p->closed && (r == WAIT_OBJECT_0 + n || r == WAIT_TIMEOUT)) return Fail(WSAEINTR), WAIT_FAILED;
  if (r == WAIT_FAILED) SetLastError(error);
  return r;
}

void SetConnectTimeout(DWORD ms) { g_connectTimeoutMs.store(ms); }
DWORD ConnectTimeout() { return g_connectTimeoutMs.load(); }

}  // namespace platform::wsock
