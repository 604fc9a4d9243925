/*
 * Echoes length-prefixed frames over loopback TCP with blocking calls. StartServer is already
 * listening when it returns its port, so Connect can follow at once while a detached thread
 * accepts the single client. RoundTrip sends a frame and waits for its whole echo before
 * returning. The length travels in host byte order, which works because both ends run on one
 * machine.
 */
#include "raw_echo.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace rawecho {
namespace {

// send may take only part of the buffer, so the loop advances until nothing is left. MSG_NOSIGNAL
// turns a closed peer into a false return instead of a SIGPIPE.
bool WriteAll(int fd, const void* p, size_t n) {
  const char* c = static_cast<const char*>(p);
  while (n > 0) {
    const ssize_t r = send(fd, c, n, MSG_NOSIGNAL);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    c += r;
    n -= static_cast<size_t>(r);
  }
  return true;
}

bool ReadAll(int fd, void* p, size_t n) {
  char* c = static_cast<char*>(p);
  while (n > 0) {
    const ssize_t r = recv(fd, c, n, 0);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    c += r;
    n -= static_cast<size_t>(r);
  }
  return true;
}

void NoDelay(int fd) {
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

}  // namespace

uint16_t StartServer() {
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  // The port stays 0, so the system picks a free one and getsockname reads it back.
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof sa;
  if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&sa), &len) != 0 || listen(listener, 4) != 0)
    return 0;
  std::thread([listener] {
    const int fd = accept(listener, nullptr, nullptr);
    close(listener);
    if (fd < 0) return;
    NoDelay(fd);
    std::vector<char> buf;
    for (;;) {
      uint32_t n = 0;
      if (!ReadAll(fd, &n, 4) || n > (1u << 24)) break;
      buf.resize(size_t{n} + 4);
      // The length is put back in front of the body so the echo leaves in one write: 256 bytes go
      // out as 260.
      std::memcpy(buf.data(), &n, 4);
      if (!ReadAll(fd, buf.data() + 4, n) || !WriteAll(fd, buf.data(), buf.size())) break;
    }
    close(fd);
  }).detach();
  return ntohs(sa.sin_port);
}

int Connect(uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) return -1;
  NoDelay(fd);
  return fd;
}

bool RoundTrip(int fd, const void* data, size_t n, void* echo) {
  const uint32_t len = static_cast<uint32_t>(n);
  std::string frame(reinterpret_cast<const char*>(&len), 4);
  frame.append(static_cast<const char*>(data), n);
  uint32_t back = 0;
  // The returned length is checked before the body is read, so echo needs room for just n bytes.
  return WriteAll(fd, frame.data(), frame.size()) && ReadAll(fd, &back, 4) && back == len && ReadAll(fd, echo, n);
}

void Close(int fd) {
  if (fd >= 0) close(fd);
}

}  // namespace rawecho
