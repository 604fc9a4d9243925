/*
 * Gives callers the WinSock 1.1 names on top of the socket core. A call checks the caller's
 * pointers and sizes, turns Windows structures, option numbers and socket sets into the core's
 * plain types, calls the core, and converts the answer back. Failures found here go into the
 * thread's last error, the same slot WSAGetLastError reads, and the core reports its own there
 * too. Socket state stays in the core; what is kept here is the start-up count and the per-thread
 * buffers behind gethostbyname and inet_ntoa.
 */
#include "platform/winsock/winsock.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/winsock/socket_core.h"
#include "platform/winsock/testing.h"

namespace wsock = platform::wsock;

namespace {

// Returns SOCKET_ERROR so that a check can set the error and leave in one statement.
int Fail(int code) {
  SetLastError(static_cast<DWORD>(code));
  return SOCKET_ERROR;
}

// Successful WSAStartup calls not yet matched by a WSACleanup; it never goes below zero.
std::atomic<int> g_startups{0};

// Reads an IPv4 socket address; WSAEFAULT when it is too short, WSAEAFNOSUPPORT
// for another family.
int ReadAddress(const sockaddr* name, int namelen, wsock::Endpoint* out) {
  if (!name || namelen < static_cast<int>(sizeof(sockaddr_in))) return WSAEFAULT;
  sockaddr_in sin;
  // Copied rather than read through a cast, so the caller's buffer need not be aligned for
  // sockaddr_in.
  std::memcpy(&sin, name, sizeof sin);
  if (sin.sin_family != AF_INET) return WSAEAFNOSUPPORT;
  // Both sides hold network byte order, so address and port are passed on without swapping.
  out->ip = sin.sin_addr.s_addr;
  out->port = sin.sin_port;
  return 0;
}

// On entry namelen is the buffer's capacity, on success the size written. It returns a WinSock
// code without setting the last error, so callers check the buffer first.
int WriteAddress(const wsock::Endpoint& e, sockaddr* name, int* namelen) {
  if (!name || !namelen || *namelen < static_cast<int>(sizeof(sockaddr_in))) return WSAEFAULT;
  sockaddr_in sin{};
  sin.sin_family = AF_INET;
  sin.sin_port = e.port;
  sin.sin_addr.s_addr = e.ip;
  std::memcpy(name, &sin, sizeof sin);
  *namelen = sizeof sin;
  return 0;
}

// Unlike WriteAddress, this sets the last error itself, so its result can be returned to the
// caller as it is.
int WriteInt(int value, char* optval, int* optlen) {
  if (!optval || !optlen || *optlen < static_cast<int>(sizeof(int))) return Fail(WSAEFAULT);
  std::memcpy(optval, &value, sizeof value);
  *optlen = sizeof value;
  return 0;
}

// Level and name are matched together because option numbers are unique only within a level. False
// makes both callers fail with WSAENOPROTOOPT.
bool OptionOf(int level, int optname, wsock::Option* option) {
  using wsock::Option;
  if (level == IPPROTO_TCP && optname == TCP_NODELAY) {
    *option = Option::NoDelay;
    return true;
  }
  if (level != SOL_SOCKET) return false;
  switch (optname) {
    case SO_ERROR: *option = Option::Error; return true;
    case SO_CONNECT_TIME: *option = Option::ConnectTime; return true;
    case SO_TYPE: *option = Option::Type; return true;
    case SO_ACCEPTCONN: *option = Option::AcceptConn; return true;
    case SO_REUSEADDR: *option = Option::ReuseAddr; return true;
    case SO_KEEPALIVE: *option = Option::KeepAlive; return true;
    case SO_LINGER: *option = Option::Linger; return true;
    case SO_SNDBUF: *option = Option::SendBuffer; return true;
    case SO_RCVBUF: *option = Option::ReceiveBuffer; return true;
    default: return false;
  }
}

// Guards the byte index s / 8 in the set functions; INVALID_SOCKET, being all ones, is rejected
// too.
bool InSetRange(SOCKET s) { return s < static_cast<SOCKET>(FD_SETSIZE); }

// fd_set is an array of words whose bit n names descriptor n; on a
// little-endian machine that is bit n % 8 of byte n / 8.
static_assert(std::endian::native == std::endian::little);
unsigned char* Bytes(fd_set* set) { return reinterpret_cast<unsigned char*>(set); }
// Socket 13, for example, is byte 1, bit 5, so the mask is 0x20.
unsigned char Bit(SOCKET s) { return static_cast<unsigned char>(1u << (s % 8)); }

// The sockets named by a set, in ascending order.
void Collect(const fd_set* set, std::vector<SOCKET>* out) {
  if (!set) return;
  for (SOCKET s = 0; s < static_cast<SOCKET>(FD_SETSIZE); ++s) {
    if (FD_ISSET(s, set)) out->push_back(s);
  }
}

// Owns the memory a returned hostent points into: entry refers to name, aliases and list, and list
// refers to the elements of addresses. A copy's entry would still point into the original. The
// single null in aliases is an empty list.
struct HostStorage {
  std::string name;
  std::vector<ULONG> addresses;
  std::vector<char*> list;
  char* aliases[1] = {nullptr};
  hostent entry{};
};

}  // namespace

// ---- start-up and errors ---------------------------------------------------------

int WSAStartup(WORD versionRequested, LPWSADATA data) {
  if (!data) return WSAEFAULT;
  std::memset(data, 0, sizeof *data);
  data->wVersion = 0x0101;
  data->wHighVersion = 0x0101;
  std::snprintf(data->szDescription, sizeof data->szDescription, "WinSock 1.1 on POSIX sockets");
  std::snprintf(data->szSystemStatus, sizeof data->szSystemStatus, "Running");
  data->iMaxSockets = 0x7FFF;
  data->iMaxUdpDg = 0;
  // The major version is in the low byte. A request for 1.0 is refused, while 2.2 is accepted and
  // answered with 1.1. The data is already filled in, so a refused caller can still read the
  // supported version.
  if (LOBYTE(versionRequested) < 1 || (LOBYTE(versionRequested) == 1 && HIBYTE(versionRequested) < 1)) {
    return WSAVERNOTSUPPORTED;
  }
  // Counted only on success, so a refused start-up needs no WSACleanup.
  ++g_startups;
  return 0;
}

int WSACleanup() {
  int n = g_startups.load();
  // A failed exchange reloads n, so the loop ends either with this thread's decrement done and n
  // still the old count, or with n at 0. With a count of 1 and two threads, one returns 0 and the
  // other gets WSANOTINITIALISED.
  while (n > 0 && !g_startups.compare_exchange_weak(n, n - 1)) {
  }
  return n > 0 ? 0 : Fail(WSANOTINITIALISED);
}

int WSAGetLastError() { return static_cast<int>(GetLastError()); }
void WSASetLastError(int error) { SetLastError(static_cast<DWORD>(error)); }

// ---- calls ------------------------------------------------------------------------

SOCKET socket(int af, int type, int protocol) { return wsock::Open(af, type, protocol); }

int closesocket(SOCKET s) { return wsock::Close(s); }

int bind(SOCKET s, const sockaddr* name, int namelen) {
  wsock::Endpoint e;
  if (int err = ReadAddress(name, namelen, &e)) return Fail(err);
  return wsock::Bind(s, e);
}

int listen(SOCKET s, int backlog) { return wsock::Listen(s, backlog); }

SOCKET accept(SOCKET s, sockaddr* addr, int* addrlen) {
  // Checked before accepting: failing afterwards would lose the handle of a connection already
  // taken from the queue. With a null addr, addrlen is not looked at.
  if (addr && (!addrlen || *addrlen < static_cast<int>(sizeof(sockaddr_in)))) {
    Fail(WSAEFAULT);
    return INVALID_SOCKET;
  }
  wsock::Endpoint peer;
  SOCKET r = wsock::Accept(s, &peer);
  if (r != INVALID_SOCKET && addr) WriteAddress(peer, addr, addrlen);
  return r;
}

int connect(SOCKET s, const sockaddr* name, int namelen) {
  wsock::Endpoint e;
  if (int err = ReadAddress(name, namelen, &e)) return Fail(err);
  // Zero is the same in either byte order, so no conversion is needed for this test.
  if (e.ip == 0 || e.port == 0) return Fail(WSAEADDRNOTAVAIL);
  return wsock::Connect(s, e);
}

int send(SOCKET s, const char* buf, int len, int flags) { return wsock::Send(s, buf, len, flags); }

int recv(SOCKET s, char* buf, int len, int flags) { return wsock::Recv(s, buf, len, flags); }

int shutdown(SOCKET s, int how) { return wsock::Shutdown(s, how); }

int ioctlsocket(SOCKET s, LONG cmd, ULONG* argp) {
  if (!argp) return Fail(WSAEFAULT);
  if (cmd == FIONBIO) return wsock::SetNonBlocking(s, *argp != 0);
  if (cmd == FIONREAD) {
    uint32_t n = 0;
    // On failure the caller's value is left as it was.
    if (wsock::BytesReadable(s, &n) != 0) return SOCKET_ERROR;
    *argp = n;
    return 0;
  }
  return Fail(WSAEINVAL);
}

// Overload for callers whose variable is a u_long, a type distinct from ULONG here. The value goes
// through a local instead of a pointer cast, as the two may differ in width, and is written back
// only on success.
int ioctlsocket(SOCKET s, LONG cmd, u_long* argp) {
  if (!argp) return Fail(WSAEFAULT);
  ULONG v = static_cast<ULONG>(*argp);
  int rc = ioctlsocket(s, cmd, &v);
  if (rc == 0) *argp = v;
  return rc;
}

int getsockopt(SOCKET s, int level, int optname, char* optval, int* optlen) {
  wsock::Option option;
  if (!OptionOf(level, optname, &option)) return Fail(WSAENOPROTOOPT);
  if (option == wsock::Option::Linger) {
    if (!optval || !optlen || *optlen < static_cast<int>(sizeof(linger))) return Fail(WSAEFAULT);
    int on = 0, secs = 0;
    if (wsock::GetOption(s, option, &on, &secs) != 0) return SOCKET_ERROR;
    linger l{static_cast<u_short>(on), static_cast<u_short>(secs)};
    std::memcpy(optval, &l, sizeof l);
    *optlen = sizeof l;
    return 0;
  }
  if (!optval || !optlen || *optlen < static_cast<int>(sizeof(int))) return Fail(WSAEFAULT);
  int value = 0;
  // Only Linger has a second value, so none is asked for here.
  if (wsock::GetOption(s, option, &value, nullptr) != 0) return SOCKET_ERROR;
  return WriteInt(value, optval, optlen);
}

int setsockopt(SOCKET s, int level, int optname, const char* optval, int optlen) {
  wsock::Option option;
  if (!OptionOf(level, optname, &option)) return Fail(WSAENOPROTOOPT);
  if (option == wsock::Option::Linger) {
    if (!optval || optlen < static_cast<int>(sizeof(linger))) return Fail(WSAEFAULT);
    linger l;
    std::memcpy(&l, optval, sizeof l);
    return wsock::SetOption(s, option, l.l_onoff, l.l_linger);
  }
  if (!optval || optlen < 1) return Fail(WSAEFAULT);
  // Windows takes a BOOL in 1 to 4 bytes.
  int value = 0;
  // Bytes not supplied stay zero, and on a little-endian machine the supplied ones are the low
  // ones: the two bytes 00 20 give 0x2000, or 8192. Anything beyond four bytes is ignored.
  std::memcpy(&value, optval, optlen < static_cast<int>(sizeof value) ? optlen : sizeof value);
  return wsock::SetOption(s, option, value, 0);
}

int getpeername(SOCKET s, sockaddr* name, int* namelen) {
  // Checked before the core is asked, which also means WriteAddress below cannot fail and return
  // its bare code.
  if (!name || !namelen || *namelen < static_cast<int>(sizeof(sockaddr_in))) return Fail(WSAEFAULT);
  wsock::Endpoint e;
  if (wsock::PeerName(s, &e) != 0) return SOCKET_ERROR;
  return WriteAddress(e, name, namelen);
}

int getsockname(SOCKET s, sockaddr* name, int* namelen) {
  if (!name || !namelen || *namelen < static_cast<int>(sizeof(sockaddr_in))) return Fail(WSAEFAULT);
  wsock::Endpoint e;
  if (wsock::SockName(s, &e) != 0) return SOCKET_ERROR;
  return WriteAddress(e, name, namelen);
}

// Merges the three sets into one entry per socket, lets the core wait, then rebuilds the sets from
// the results. The first parameter is unused because each set is scanned over its full range.
int select(int /*nfds*/, fd_set* readfds, fd_set* writefds, fd_set* exceptfds, const TIMEVAL* timeout) {
  std::vector<SOCKET> r, w, x;
  Collect(readfds, &r);
  Collect(writefds, &w);
  Collect(exceptfds, &x);
  std::vector<wsock::SelectEntry> entries;
  // The member pointer picks the flag to raise, so a socket in both the read and write sets ends
  // up as one entry with both flags.
  auto add = [&](const std::vector<SOCKET>& list, bool wsock::SelectEntry::*want) {
    for (SOCKET s : list) {
      auto it = std::find_if(entries.begin(), entries.end(), [s](const auto& e) { return e.s == s; });
      if (it == entries.end()) {
        entries.push_back(wsock::SelectEntry{s, false, false, false});
        // push_back may move the elements, so the iterator is taken again.
        it = entries.end() - 1;
      }
      (*it).*want = true;
    }
  };
  add(r, &wsock::SelectEntry::wantRead);
  add(w, &wsock::SelectEntry::wantWrite);
  add(x, &wsock::SelectEntry::wantExcept);
  long ms = -1;
  if (timeout) {
    if (timeout->tv_sec < 0 || timeout->tv_usec < 0) return Fail(WSAEINVAL);
    // Microseconds round up so that a tiny wait does not become a poll: 1 us gives 1 ms, 2 s and
    // 1500 us give 2002 ms, and zero stays 0.
    ms = static_cast<long>(timeout->tv_sec) * 1000 + (timeout->tv_usec + 999) / 1000;
  }
  int n = wsock::Select(entries, ms);
  if (n < 0) return SOCKET_ERROR;
  // Cleared only once the wait has succeeded, so an error leaves the caller's sets intact, while a
  // time-out leaves them all empty.
  if (readfds) FD_ZERO(readfds);
  if (writefds) FD_ZERO(writefds);
  if (exceptfds) FD_ZERO(exceptfds);
  for (const auto& e : entries) {
    // FD_SET ignores a null set, so sets the caller left out need no check.
    if (e.read) FD_SET(e.s, readfds);
    if (e.write) FD_SET(e.s, writefds);
    if (e.except) FD_SET(e.s, exceptfds);
  }
  // Counts results, not sockets: one that is both readable and writable counts twice.
  return n;
}

void FD_ZERO(fd_set* set) {
  if (set) std::memset(set, 0, sizeof *set);
}

// A socket outside the set's range is ignored, and FD_ISSET then reports 0 for it.
void FD_SET(SOCKET s, fd_set* set) {
  if (set && InSetRange(s)) Bytes(set)[s / 8] |= Bit(s);
}

void FD_CLR(SOCKET s, fd_set* set) {
  // The complement is computed as an int, so it is narrowed back: for mask 0x20 the byte becomes
  // 0xDF.
  if (set && InSetRange(s)) Bytes(set)[s / 8] &= static_cast<unsigned char>(~Bit(s));
}

int FD_ISSET(SOCKET s, const fd_set* set) {
  if (!set || !InSetRange(s)) return 0;
  return (reinterpret_cast<const unsigned char*>(set)[s / 8] & Bit(s)) != 0;
}

// ---- names and addresses ------------------------------------------------------------

hostent* gethostbyname(const char* name) {
  // One result per thread: the next successful lookup on the same thread overwrites it, while a
  // failed one leaves it untouched.
  static thread_local HostStorage storage;
  std::vector<uint32_t> found;
  int code = wsock::Resolve(name, &found);
  if (code != 0) {
    SetLastError(static_cast<DWORD>(code));
    return nullptr;
  }
  HostStorage& h = storage;
  h.name = name;
  h.addresses.assign(found.begin(), found.end());
  h.list.clear();
  // Pointers are taken only after addresses is complete, since growing the vector could move its
  // elements.
  for (ULONG& a : h.addresses) h.list.push_back(reinterpret_cast<char*>(&a));
  h.list.push_back(nullptr);
  h.entry.h_name = h.name.data();
  h.entry.h_aliases = h.aliases;
  h.entry.h_addrtype = AF_INET;
  h.entry.h_length = 4;
  h.entry.h_addr_list = h.list.data();
  return &h.entry;
}

ULONG inet_addr(const char* cp) {
  uint32_t v;
  return wsock::ParseDotted(cp, &v) ? v : INADDR_NONE;
}

char* inet_ntoa(in_addr in) {
  // Fits the longest text, 15 characters and the terminator. The next call on the same thread
  // overwrites it, so copy the text before converting a second address.
  static thread_local char text[16];
  // Network order puts the first part at the lowest address, so the bytes print in memory order.
  const auto* b = reinterpret_cast<const unsigned char*>(&in.s_addr);
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
  return text;
}

// ---- notices ------------------------------------------------------------------------

int WSAAsyncSelect(SOCKET s, HWND hwnd, UINT msg, LONG events) { return wsock::AsyncSelect(s, hwnd, msg, events); }

namespace platform {

// Pass lParam whole: the registration number sits above bit 31 and would be lost in a 32-bit
// variable.
bool IsSocketNoticeCurrent(WPARAM wParam, LPARAM lParam) {
  return wsock::IsNoticeCurrent(static_cast<SOCKET>(wParam), lParam);
}

// TRUE means the claim was made; claims nest, so each one needs its own EndReadingSocket before
// notices resume.
BOOL BeginReadingSocket(SOCKET s) { return wsock::BeginReading(s) == 0; }

BOOL EndReadingSocket(SOCKET s) { return wsock::EndReading(s) == 0; }

DWORD WaitForSocketOrObjects(SOCKET s, DWORD n, const HANDLE* handles, DWORD timeoutMs) {
  return wsock::WaitReadableOrObjects(s, n, handles, timeoutMs);
}

}  // namespace platform

namespace platform::testing {

DWORD SetConnectTimeout(DWORD ms) {
  // Read before it is replaced, so a test can restore the earlier time-out.
  DWORD old = wsock::ConnectTimeout();
  wsock::SetConnectTimeout(ms);
  return old;
}

}  // namespace platform::testing
