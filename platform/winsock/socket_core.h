// The socket layer's core on POSIX sockets, in plain types: the table of
// sockets, the calls with Windows semantics and WinSock error codes, and the
// notices of WSAAsyncSelect, made by the thread that owns the window. Only the layer's own files include this; the
// Windows names live in winsock.h, the C library's socket headers only in
// socket_core.cpp, so the two never meet in one file.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/types.h"
#include "platform/winsock/socket_types.h"

namespace platform::wsock {

// An IPv4 address and port, both in network byte order.
struct Endpoint {
  uint32_t ip = 0;
  uint16_t port = 0;
};

// Every call below returns 0 (or the value asked for) on success and
// SOCKET_ERROR / INVALID_SOCKET on failure, with the WinSock code in the
// calling thread's last error. Unknown or closed handles give WSAENOTSOCK.
SOCKET Open(int af, int type, int protocol);
int Close(SOCKET s);
int Bind(SOCKET s, Endpoint local);
int Listen(SOCKET s, int backlog);
SOCKET Accept(SOCKET s, Endpoint* peer);
int Connect(SOCKET s, Endpoint remote);
int Send(SOCKET s, const char* buf, int len, int flags);  // flags: Windows MSG_ values
int Recv(SOCKET s, char* buf, int len, int flags);
int Shutdown(SOCKET s, int how);  // SD_RECEIVE 0, SD_SEND 1, SD_BOTH 2
int PeerName(SOCKET s, Endpoint* peer);
int SockName(SOCKET s, Endpoint* local);
int SetNonBlocking(SOCKET s, bool on);
int BytesReadable(SOCKET s, uint32_t* count);

enum class Option { Error, ConnectTime, Type, AcceptConn, ReuseAddr, KeepAlive, Linger, SendBuffer, ReceiveBuffer, NoDelay };
// Linger uses both values (on, seconds); every other option the first.
int GetOption(SOCKET s, Option option, int* value, int* value2);
int SetOption(SOCKET s, Option option, int value, int value2);

struct SelectEntry {
  SOCKET s;
  bool wantRead, wantWrite, wantExcept;
  bool read = false, write = false, except = false;  // results
};
// Windows select over the entries: readable (data, a close, a pending
// connection), writable (connected, a connect that succeeded), exception (a
// connect that failed). timeoutMs < 0 waits without end. Returns the number of
// results set, 0 on time-out.
int Select(std::vector<SelectEntry>& entries, long timeoutMs);

// The IPv4 addresses of a host name or dotted address; 0 or a WinSock code
// (WSAHOST_NOT_FOUND, WSATRY_AGAIN, WSANO_RECOVERY). Never waits long.
int Resolve(const char* host, std::vector<uint32_t>* addresses);
// The dotted forms inet_addr accepts (a, a.b, a.b.c, a.b.c.d; decimal, octal,
// hexadecimal parts), with nothing after them.
bool ParseDotted(const char* text, uint32_t* address);

// WSAAsyncSelect: registers (or, with events 0, cancels) the socket's notices.
int AsyncSelect(SOCKET s, HWND hwnd, UINT msg, LONG events);
// Whether a notice (wParam s, lParam as posted) belongs to the socket's
// current registration: false once the socket was closed or registered anew,
// or its window was destroyed.
bool IsNoticeCurrent(SOCKET s, LPARAM lParam);
// Cancels the socket's registration when it still posts to hwnd; a
// registration another window took over is left alone.
void CancelNoticesTo(SOCKET s, HWND hwnd);

// A reader of the socket's own: while claimed, no FD_READ or FD_CLOSE is made
// and arrivals do not wake the owner thread; the last End re-enables FD_READ
// as a recv does and gives the read edges back to the owner's set, so what is
// left (data, the end, a reset) is reported by the owner thread. Claims nest.
int BeginReading(SOCKET s);
int EndReading(SOCKET s);
// WaitForObjectsOrReadable on the socket's descriptor; a close by another
// thread meanwhile wakes it (WAIT_FAILED, WSAEINTR).
DWORD WaitReadableOrObjects(SOCKET s, DWORD n, const HANDLE* handles, DWORD timeoutMs);

// ---- test seams ---------------------------------------------------------------
// The time a connect may take before it fails with WSAETIMEDOUT (21 s).
void SetConnectTimeout(DWORD ms);
DWORD ConnectTimeout();

}  // namespace platform::wsock
