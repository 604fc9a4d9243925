/*
 * Opens, feeds, drains and ends loopback TCP connections through direct system calls. Listeners
 * start in BoundSocket, which lets the kernel pick a port; Listen then adds a queue, while
 * BindRefusing stops short of that. No state is kept between calls: the caller owns each
 * descriptor it receives and ends it once, through Close or Reset. Waits for incoming data or
 * connections go through poll with a limit, so a silent peer gives a short result instead of a
 * hang.
 */
#include "peer.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace peer {
namespace {

sockaddr_in Loopback(uint16_t port) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return sa;
}

// Binding to port 0 makes the kernel choose, and getsockname then reveals the choice. *port is
// written only on success.
int BoundSocket(uint16_t* port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in sa = Loopback(0);
  socklen_t len = sizeof sa;
  if (bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0) {
    close(fd);
    return -1;
  }
  *port = ntohs(sa.sin_port);
  return fd;
}

}  // namespace

int Listen(uint16_t* port, int backlog) {
  int fd = BoundSocket(port);
  if (fd >= 0 && listen(fd, backlog) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

int Accept(int listener, int timeoutMs) {
  pollfd p{listener, POLLIN, 0};
  // accept alone would block without limit, so it is called only once poll reports a connection.
  if (poll(&p, 1, timeoutMs) != 1) return -1;
  return accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
}

int Connect(uint16_t port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in sa = Loopback(port);
  if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

int BindRefusing(uint16_t* port) { return BoundSocket(port); }

// Connect returns when the handshake is done, so the queue is already full when the caller gets
// the port.
int ListenFull(uint16_t* port, int* filler) {
  // A backlog of 0 holds one finished connection; further connection requests
  // are dropped unanswered.
  int fd = Listen(port, 0);
  *filler = Connect(*port);
  return fd;
}

bool SendAll(int fd, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    // A send may take only part of the data: of 10 bytes it may take 4, and the loop goes on with
    // the other 6. MSG_NOSIGNAL turns a broken connection into an error return instead of SIGPIPE.
    ssize_t n = send(fd, p, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool SendText(int fd, const std::string& text) { return SendAll(fd, text.data(), text.size()); }

// The limit applies to each wait, not to the whole call, so a slow sender can stretch it. A
// time-out, an end of stream and an error all just end the text early.
std::string Read(int fd, size_t max, int timeoutMs) {
  std::string out;
  char buf[4096];
  while (out.size() < max) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) != 1) break;
    // Never asks for more than is still wanted, leaving later bytes in the socket: a max of 5000
    // is read as at most 4096, then the rest.
    size_t want = max - out.size() < sizeof buf ? max - out.size() : sizeof buf;
    ssize_t n = recv(fd, buf, want, 0);
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

size_t Drain(int fd, int ms) {
  size_t total = 0;
  char buf[65536];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    // Each arrival starts the wait anew, so draining ends after ms of silence.
    if (poll(&p, 1, ms) != 1) return total;
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return total;
    total += static_cast<size_t>(n);
  }
}

void ShutWrite(int fd) { shutdown(fd, SHUT_WR); }

void Close(int fd) {
  if (fd >= 0) close(fd);
}

void Reset(int fd) {
  // Lingering switched on with zero seconds makes close drop unsent data and send a reset instead
  // of the normal ending.
  linger l{1, 0};
  setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
  close(fd);
}

void SetSmallReceiveBuffer(int fd) {
  int size = 4096;
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
}

void SetNoDelay(int fd) {
  int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

int CountOpenFds() {
  DIR* d = opendir("/proc/self/fd");
  if (!d) return -1;
  int n = 0;
  while (dirent* e = readdir(d)) {
    // Skips the "." and ".." entries, which are not descriptors.
    if (e->d_name[0] != '.') ++n;
  }
  closedir(d);
  return n - 1;  // the directory's own descriptor
}

}  // namespace peer
