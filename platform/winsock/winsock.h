// WinSock 1.1 on the POSIX sockets of Linux: a SOCKET holds the descriptor,
// errors come back through WSAGetLastError (the thread's last error, as on
// Windows), no call raises SIGPIPE, and WSAAsyncSelect posts notices to a
// window, made by the window's own thread while it waits on its queue.
//
// The calls are C++ functions taking SOCKET, so they never meet the C
// library's int-based ones; the C library's socket headers must not be
// included beside this one. Its <sys/select.h> cannot be avoided (<cstdlib>
// brings it everywhere), so fd_set is the C library's type, whose bits are
// named by the descriptor, and the FD_ functions below work on it. Windows
// select is the overload taking a TIMEVAL; the C library's select, which
// would ignore every set for the nfds of 0 that Windows code passes, is marked
// deprecated here so that calling it by mistake fails the build.
#pragma once

#include <sys/select.h>
#include <sys/types.h>  // u_short, u_long

#include "platform/kernel/error.h"
#include "platform/types.h"
#include "platform/winsock/socket_types.h"

// ---- constants (Windows values) ----------------------------------------------
constexpr int AF_UNSPEC = 0;
constexpr int AF_INET = 2;
constexpr int PF_INET = AF_INET;
constexpr int SOCK_STREAM = 1;
constexpr int SOCK_DGRAM = 2;
constexpr int IPPROTO_IP = 0;
constexpr int IPPROTO_TCP = 6;

constexpr ULONG INADDR_ANY = 0x00000000;
constexpr ULONG INADDR_LOOPBACK = 0x7F000001;  // host order, as on Windows
constexpr ULONG INADDR_NONE = 0xFFFFFFFF;

constexpr int SOMAXCONN = 5;

constexpr int MSG_OOB = 0x1;
constexpr int MSG_PEEK = 0x2;
constexpr int MSG_DONTROUTE = 0x4;

constexpr int SD_RECEIVE = 0;
constexpr int SD_SEND = 1;
constexpr int SD_BOTH = 2;

constexpr int SOL_SOCKET = 0xFFFF;
constexpr int SO_ACCEPTCONN = 0x0002;
constexpr int SO_REUSEADDR = 0x0004;
constexpr int SO_KEEPALIVE = 0x0008;
constexpr int SO_LINGER = 0x0080;
constexpr int SO_SNDBUF = 0x1001;
constexpr int SO_RCVBUF = 0x1002;
constexpr int SO_ERROR = 0x1007;
constexpr int SO_TYPE = 0x1008;
// Seconds since the connection completed, −1 (0xFFFFFFFF) while not connected.
constexpr int SO_CONNECT_TIME = 0x700C;
constexpr int TCP_NODELAY = 0x0001;

constexpr LONG FIONREAD = static_cast<LONG>(0x4004667Fu);
constexpr LONG FIONBIO = static_cast<LONG>(0x8004667Eu);

// ---- records ------------------------------------------------------------------
struct in_addr {
  ULONG s_addr;  // network order
};

struct sockaddr {
  u_short sa_family;
  char sa_data[14];
};

struct sockaddr_in {
  short sin_family;
  u_short sin_port;  // network order
  in_addr sin_addr;
  char sin_zero[8];
};
static_assert(sizeof(sockaddr) == 16 && sizeof(sockaddr_in) == 16);

// The first address is h_addr_list[0] (the h_addr macro does not exist).
struct hostent {
  char* h_name;
  char** h_aliases;
  short h_addrtype;
  short h_length;
  char** h_addr_list;
};

struct linger {
  u_short l_onoff;
  u_short l_linger;
};

// Windows select's time-out; the C library's timeval selects the C library's select.
struct TIMEVAL {
  LONG tv_sec;
  LONG tv_usec;
};

constexpr int WSADESCRIPTION_LEN = 256;
constexpr int WSASYS_STATUS_LEN = 128;
struct WSADATA {
  WORD wVersion;
  WORD wHighVersion;
  char szDescription[WSADESCRIPTION_LEN + 1];
  char szSystemStatus[WSASYS_STATUS_LEN + 1];
  unsigned short iMaxSockets;
  unsigned short iMaxUdpDg;
  char* lpVendorInfo;
};

typedef sockaddr SOCKADDR;
typedef sockaddr* PSOCKADDR;
typedef sockaddr* LPSOCKADDR;
typedef sockaddr_in SOCKADDR_IN;
typedef sockaddr_in* PSOCKADDR_IN;
typedef sockaddr_in* LPSOCKADDR_IN;
typedef in_addr IN_ADDR;
typedef hostent HOSTENT;
typedef hostent* LPHOSTENT;
typedef linger LINGER;
typedef WSADATA* LPWSADATA;

// ---- start-up and errors ---------------------------------------------------------
// Sockets work without them; they are kept for the callers' sake.
int WSAStartup(WORD versionRequested, LPWSADATA data);  // 0, or WSAVERNOTSUPPORTED below 1.1
int WSACleanup();                                       // SOCKET_ERROR, WSANOTINITIALISED without a start-up
int WSAGetLastError();
void WSASetLastError(int error);

// ---- calls ------------------------------------------------------------------------
SOCKET socket(int af, int type, int protocol);  // AF_INET, SOCK_STREAM, 0 or IPPROTO_TCP
int closesocket(SOCKET s);
int bind(SOCKET s, const sockaddr* name, int namelen);
int listen(SOCKET s, int backlog);  // the socket must be bound
SOCKET accept(SOCKET s, sockaddr* addr, int* addrlen);
// A blocking connect gives up after 21 s (WSAETIMEDOUT); a non-blocking one
// returns WSAEWOULDBLOCK and reports its outcome by FD_CONNECT and select.
int connect(SOCKET s, const sockaddr* name, int namelen);
int send(SOCKET s, const char* buf, int len, int flags);
int recv(SOCKET s, char* buf, int len, int flags);
int shutdown(SOCKET s, int how);
int ioctlsocket(SOCKET s, LONG cmd, u_long* argp);  // FIONREAD, FIONBIO
int ioctlsocket(SOCKET s, LONG cmd, ULONG* argp);
int getsockopt(SOCKET s, int level, int optname, char* optval, int* optlen);
int setsockopt(SOCKET s, int level, int optname, const char* optval, int optlen);
int getpeername(SOCKET s, sockaddr* name, int* namelen);
int getsockname(SOCKET s, sockaddr* name, int* namelen);

// nfds is ignored. Readable: data, a close or reset, a pending connection;
// writable: connected (also a connect that succeeded); exception: a connect that
// failed. A null time-out waits without end. Returns the number of sockets set.
int select(int nfds, fd_set* readfds, fd_set* writefds, fd_set* exceptfds, const TIMEVAL* timeout);
// Waiting without end is asked with nullptr (a bare NULL or 0 is ambiguous).
inline int select(int nfds, fd_set* readfds, fd_set* writefds, fd_set* exceptfds, decltype(nullptr)) {
  return select(nfds, readfds, writefds, exceptfds, static_cast<const TIMEVAL*>(nullptr));
}
extern "C" [[deprecated("Windows select takes a const TIMEVAL*")]] int select(int, fd_set* __restrict,
                                                                            fd_set* __restrict,
                                                                            fd_set* __restrict,
                                                                            struct timeval* __restrict);

// The sets hold descriptors below FD_SETSIZE; others are ignored.
#undef FD_ZERO
#undef FD_SET
#undef FD_CLR
#undef FD_ISSET
void FD_ZERO(fd_set* set);
void FD_SET(SOCKET s, fd_set* set);
void FD_CLR(SOCKET s, fd_set* set);
int FD_ISSET(SOCKET s, const fd_set* set);

// Per-thread storage, valid until the thread's next call. An unresolvable host
// fails at once (WSAHOST_NOT_FOUND), a lookup never takes more than a few seconds.
hostent* gethostbyname(const char* name);
ULONG inet_addr(const char* cp);  // INADDR_NONE when not an address
char* inet_ntoa(in_addr in);      // per-thread buffer

inline u_short htons(u_short v) { return static_cast<u_short>((v >> 8) | (v << 8)); }
inline u_short ntohs(u_short v) { return htons(v); }
inline ULONG htonl(ULONG v) { return __builtin_bswap32(v); }
inline ULONG ntohl(ULONG v) { return htonl(v); }

// Makes the socket non-blocking and posts `msg` to `hwnd` (wParam the socket,
// lParam the event and error, see WSAGETSELECTEVENT) by these rules:
// - FD_CONNECT once when a non-blocking connect completes, with its error;
//   FD_WRITE follows a success.
// - FD_WRITE once on registration of a connected socket or at connect
//   completion, then only after a send failed with WSAEWOULDBLOCK and room
//   freed up.
// - FD_READ when data arrive and none was reported since the last recv; again
//   after a recv that leaves data.
// - FD_ACCEPT likewise, re-enabled by accept.
// - FD_CLOSE once, after the remaining data were read; a reset carries its error.
// A new registration replaces the old one and reports what holds at once;
// events 0 stop the notices. Notices already queued for an earlier
// registration or a closed socket carry the old registration's number in
// lParam's bits above 31, which platform::IsSocketNoticeCurrent checks.
int WSAAsyncSelect(SOCKET s, HWND hwnd, UINT msg, LONG events);

namespace platform {

// Whether a posted notice belongs to the socket's current registration.
bool IsSocketNoticeCurrent(WPARAM wParam, LPARAM lParam);

// A thread that reads a registered socket itself for a while (a caller
// waiting for its reply) claims it, so the window's thread is not also told
// to read: while claimed, no FD_READ or FD_CLOSE notice is made and arrivals
// do not wake the window's thread (FD_WRITE goes on). The last End re-enables
// FD_READ as a recv does, and what the claimant left (data, the end of the
// stream, a reset) is then reported as usual. Claims nest. FALSE with
// WSAENOTSOCK for no socket, WSAEINVAL for an End without a Begin.
BOOL BeginReadingSocket(SOCKET s);
BOOL EndReadingSocket(SOCKET s);

// Waits until one of the n kernel objects is signalled (WAIT_OBJECT_0 + the
// lowest index), the socket is readable (WAIT_OBJECT_0 + n: data, the end of
// the stream or a reset, as select reads it), or timeoutMs pass
// (WAIT_TIMEOUT); signalled objects win over a readable socket. Dispatches
// nothing. WAIT_FAILED with WSAENOTSOCK for no socket, WSAEINTR when another
// thread closed it during the wait, ERROR_INVALID_HANDLE for a bad object.
DWORD WaitForSocketOrObjects(SOCKET s, DWORD n, const HANDLE* handles, DWORD timeoutMs);

}  // namespace platform
