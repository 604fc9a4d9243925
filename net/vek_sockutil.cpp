/*
 * Turns a host and port into an IPv4 socket address, and asks the system how long a socket has
 * been connected, which doubles as the liveness test.
 */
#include "net/vek_sockutil.h"

#include <cstring>

#include "net/vek_util.h"

BOOL VekResolveAddress(const char* host, int port, sockaddr_in* out) {
  if (!out) return FALSE;
  std::memset(out, 0, sizeof *out);
  out->sin_family = AF_INET;
  out->sin_port = htons(static_cast<u_short>(port));
  if (!host || host[0] == '\0') {
    out->sin_addr.s_addr = INADDR_ANY;  // no lookup at all
    return TRUE;
  }
  const ULONG dotted = inet_addr(host);
  if (dotted != INADDR_NONE) {
    out->sin_addr.s_addr = dotted;
    return TRUE;
  }
  const hostent* h = gethostbyname(host);
  if (h && h->h_addrtype == AF_INET && h->h_length == 4 && h->h_addr_list && h->h_addr_list[0]) {
    std::memcpy(&out->sin_addr.s_addr, h->h_addr_list[0], 4);
    return TRUE;
  }
  WSASetLastError(WSAEINVAL);
  return FALSE;
}

int VekGetConnectTime(SOCKET s) {
  if (s == INVALID_SOCKET || s == 0) return -1;
  DWORD flags = 0;
  // Systems before the NT family cannot tell: every socket counts as connected.
  if (!VekGetOSVersion(&flags) || flags < 16) return 1;
  int seconds = -1;
  int length = sizeof seconds;
  if (getsockopt(s, SOL_SOCKET, SO_CONNECT_TIME, reinterpret_cast<char*>(&seconds), &length) != 0) return -1;
  return seconds;
}

// A connection made just now reports 0 seconds and still counts as alive.
BOOL VekIsSocketAlive(SOCKET s) { return VekGetConnectTime(s) != -1; }
