/*
 * Carries TCP connections between clients and an upstream port on the loopback address, and can
 * play a dead network, a close or a reset on demand. One worker thread runs the poll loop in Run,
 * which accepts clients, pairs each with its own upstream connection and moves bytes through two
 * buffers per pair. The control methods only set flags under m_lock and call Wake; the worker acts
 * on them. The pairs belong to the worker alone until Stop has joined it.
 */
#include "tools/relay/relay.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace tcp_relay {

namespace {

constexpr size_t kChunk = 64 * 1024;

// Adds the flag to those already set. Pump reads until nothing is left, which on a blocking socket
// would hang the whole loop.
void NonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL, 0) | O_NONBLOCK); }

sockaddr_in Loopback(uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

// Reads what is there; the bytes read, 0 at the end of the stream, -1 on an
// error (a reset among them) or when nothing was there.
ssize_t ReadSome(int fd, std::string* into, bool* ended) {
  char buf[kChunk];
  const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
  if (n > 0) into->append(buf, static_cast<size_t>(n));
  *ended = n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
  return n;
}

// Writes what it can of `from`; false when the socket failed.
bool WriteSome(int fd, std::string* from) {
  while (!from->empty()) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error return instead of a SIGPIPE
    // that could end the process.
    const ssize_t n = ::send(fd, from->data(), from->size(), MSG_NOSIGNAL);
    if (n > 0) {
      // If 60 of 100 bytes were taken, the other 40 stay in the buffer for the next try.
      from->erase(0, static_cast<size_t>(n));
      continue;
    }
    // A full socket buffer is no failure: the rest waits until poll reports room.
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR);
  }
  return true;
}

}  // namespace

Relay::~Relay() { Stop(); }

bool Relay::Start(uint16_t upstreamPort) {
  m_upstream = upstreamPort;
  m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (m_listener < 0) return false;
  const int on = 1;
  ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  // Port 0 lets the system pick a free one; getsockname then reads it back for m_port.
  sockaddr_in a = Loopback(0);
  socklen_t len = sizeof a;
  if (::bind(m_listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(m_listener, 8) != 0 ||
      ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    ::close(m_listener);
    m_listener = -1;
    return false;
  }
  // Accept loops until accept4 fails, so the listener must not block.
  NonBlocking(m_listener);
  m_port = ntohs(a.sin_port);
  m_wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  m_thread = std::thread([this] { Run(); });
  return true;
}

// Does nothing when no worker is running. The descriptors are closed only after the join, because
// the worker polls them until then.
void Relay::Stop() {
  if (!m_thread.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    m_stop = true;
  }
  Wake();
  m_thread.join();
  for (Pair& p : m_pairs) EndPair(p, false);
  m_pairs.clear();
  if (m_listener >= 0) ::close(m_listener);
  if (m_wake >= 0) ::close(m_wake);
  m_listener = m_wake = -1;
}

// The eventfd keeps its count until it is read, so a wake sent just before the worker enters poll
// is not lost.
void Relay::Wake() {
  if (m_wake >= 0) ::eventfd_write(m_wake, 1);
}

// Each call starts the held count again from 0; Resume leaves it readable.
void Relay::GoSilent() {
  {
    std::lock_guard<std::mutex> lock(m_lock);
    m_silent = true;
    m_heldFromClients = 0;
  }
  Wake();
}

void Relay::Resume() {
  {
    std::lock_guard<std::mutex> lock(m_lock);
    m_silent = false;
  }
  // While silent, poll does not watch for room to write, so this wake is what gets the held bytes
  // moving.
  Wake();
}

void Relay::CloseClients() {
  {
    std::lock_guard<std::mutex> lock(m_lock);
    // There is a single slot: a later cue replaces one the worker has not yet taken. It is carried
    // out during silence too, and bytes still buffered are dropped.
    m_cue = Cue::Close;
  }
  Wake();
}

void Relay::ResetClients() {
  {
    std::lock_guard<std::mutex> lock(m_lock);
    m_cue = Cue::Reset;
  }
  Wake();
}

size_t Relay::HeldFromClients() {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_heldFromClients;
}

void Relay::Accept() {
  for (;;) {
    const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (client < 0) return;
    // Left blocking until connect has returned, so its result is known at once. If upstream
    // refuses, only this client is closed and the loop goes on to the next.
    const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = Loopback(m_upstream);
    if (server < 0 || ::connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      if (server >= 0) ::close(server);
      ::close(client);
      continue;
    }
    NonBlocking(server);
    Pair p;
    p.client = client;
    p.server = server;
    m_pairs.push_back(std::move(p));
  }
}

void Relay::EndPair(Pair& p, bool reset) {
  if (p.client >= 0) {
    if (reset) {
      const linger now{1, 0};  // a close that sends RST
      ::setsockopt(p.client, SOL_SOCKET, SO_LINGER, &now, sizeof now);
    } else {
      ::shutdown(p.client, SHUT_RDWR);
    }
    ::close(p.client);
  }
  if (p.server >= 0) {
    ::shutdown(p.server, SHUT_RDWR);
    ::close(p.server);
  }
  // Marks both sides as closed, so a repeated call touches no descriptor.
  p.client = p.server = -1;
}

// Returns false when the pair is finished, and Run then closes it. The silent flag is sampled
// once, so one pass treats both directions alike. The first side whose end has been passed on
// takes the whole pair down.
bool Relay::Pump(Pair& p) {
  bool silent;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    silent = m_silent;
  }
  for (;;) {
    // Only newly read bytes count as held: growth from 100 to 150 adds 50.
    const size_t before = p.toServer.size();
    bool ended = false;
    if (p.clientEnded || ReadSome(p.client, &p.toServer, &ended) <= 0) {
      p.clientEnded = p.clientEnded || ended;
      break;
    }
    std::lock_guard<std::mutex> lock(m_lock);
    if (silent) m_heldFromClients += p.toServer.size() - before;
  }
  for (;;) {
    bool ended = false;
    if (p.serverEnded || ReadSome(p.server, &p.toClient, &ended) <= 0) {
      p.serverEnded = p.serverEnded || ended;
      break;
    }
  }
  // A silent network neither delivers nor closes anything.
  if (silent) return true;
  if (!WriteSome(p.server, &p.toServer) || !WriteSome(p.client, &p.toClient)) return false;
  // An end passes on once what came before it has.
  if ((p.clientEnded && p.toServer.empty()) || (p.serverEnded && p.toClient.empty())) return false;
  return true;
}

void Relay::Run() {
  for (;;) {
    bool silent;
    Cue cue;
    {
      std::lock_guard<std::mutex> lock(m_lock);
      if (m_stop) return;
      silent = m_silent;
      cue = m_cue;
      // Cleared under the same lock that read it, so a cue is carried out once.
      m_cue = Cue::None;
    }
    if (cue != Cue::None) {
      for (Pair& p : m_pairs) EndPair(p, cue == Cue::Reset);
      m_pairs.clear();
    }
    // The wake descriptor and the listener keep places 0 and 1, which are tested by index below.
    // The pairs' entries serve only to end the wait; afterwards every pair is pumped, including
    // those just accepted.
    std::vector<pollfd> fds = {{m_wake, POLLIN, 0}, {m_listener, POLLIN, 0}};
    for (const Pair& p : m_pairs) {
      short toClient = p.clientEnded ? 0 : POLLIN;
      short toServer = p.serverEnded ? 0 : POLLIN;
      // Room to write is asked for only when bytes are waiting; otherwise poll would return at
      // once on each idle connection.
      if (!silent && !p.toClient.empty()) toClient |= POLLOUT;
      if (!silent && !p.toServer.empty()) toServer |= POLLOUT;
      // A side that ended and has nothing to take is left out: its hang-up
      // would wake the loop for ever while the relay is silent.
      fds.push_back({toClient ? p.client : -1, toClient, 0});
      fds.push_back({toServer ? p.server : -1, toServer, 0});
    }
    if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) return;
    if (fds[0].revents & POLLIN) {
      eventfd_t ignored;
      ::eventfd_read(m_wake, &ignored);
    }
    if (fds[1].revents & POLLIN) Accept();
    for (size_t i = 0; i < m_pairs.size();) {
      if (Pump(m_pairs[i])) {
        ++i;
        continue;
      }
      EndPair(m_pairs[i], false);
      // The next pair slides into place i, so the index stays where it is.
      m_pairs.erase(m_pairs.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
}

}  // namespace tcp_relay
