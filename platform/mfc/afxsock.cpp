#include "platform/mfc/afxsock.h"

#include <cstring>
#include <mutex>
#include <unordered_map>

#include "platform/kernel/module.h"
#include "platform/user/user.h"
#include "platform/winsock/socket_core.h"

namespace {

// The layer's own message on its own window class.
constexpr UINT kSocketNotice = 0xC0A1;
constexpr char kWindowClass[] = "MJ Async Socket Window";

// Which object a handle's notices belong to, for every thread.
std::mutex& MapMutex() {
  static std::mutex* m = new std::mutex;
  return *m;
}
std::unordered_map<SOCKET, CAsyncSocket*>& Owners() {
  static auto* map = new std::unordered_map<SOCKET, CAsyncSocket*>;
  return *map;
}

CAsyncSocket* OwnerOf(SOCKET s) {
  std::lock_guard<std::mutex> lock(MapMutex());
  auto it = Owners().find(s);
  return it == Owners().end() ? nullptr : it->second;
}

LRESULT CALLBACK NoticeProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg != kSocketNotice) return DefWindowProcA(hwnd, msg, wParam, lParam);
  // Notices queued before a close, a detach or another registration are stale.
  if (!platform::IsSocketNoticeCurrent(wParam, lParam)) return 0;
  CAsyncSocket* socket = OwnerOf(static_cast<SOCKET>(wParam));
  if (!socket) return 0;
  const int error = WSAGETSELECTERROR(lParam);
  switch (WSAGETSELECTEVENT(lParam)) {
    case FD_READ: socket->OnReceive(error); break;
    case FD_WRITE: socket->OnSend(error); break;
    case FD_OOB: socket->OnOutOfBandData(error); break;
    case FD_ACCEPT: socket->OnAccept(error); break;
    case FD_CONNECT: socket->OnConnect(error); break;
    case FD_CLOSE: socket->OnClose(error); break;
    default: break;
  }
  return 0;
}

// The calling thread's hidden window, made on first use.
HWND ThreadNoticeWindow() {
  static const bool registered = [] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = NoticeProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = kWindowClass;
    return RegisterClassA(&wc) != 0;
  }();
  static thread_local HWND window = nullptr;
  if (!registered) return nullptr;
  if (!window || !IsWindow(window)) {
    window = CreateWindowExA(0, kWindowClass, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                             GetModuleHandleA(nullptr), nullptr);
  }
  return window;
}

}  // namespace

BOOL AfxSocketInit(WSADATA* data) {
  WSADATA local;
  return WSAStartup(MAKEWORD(1, 1), data ? data : &local) == 0;
}

CAsyncSocket::CAsyncSocket() : m_hSocket(INVALID_SOCKET) {}

CAsyncSocket::~CAsyncSocket() {
  if (m_hSocket != INVALID_SOCKET) CAsyncSocket::Close();
}

void CAsyncSocket::Register(SOCKET s, HWND window) {
  m_hSocket = s;
  m_hNotifyWnd = window;
  std::lock_guard<std::mutex> lock(MapMutex());
  Owners()[s] = this;
}

void CAsyncSocket::Unregister() {
  {
    std::lock_guard<std::mutex> lock(MapMutex());
    auto it = Owners().find(m_hSocket);
    if (it != Owners().end() && it->second == this) Owners().erase(it);
  }
  m_hSocket = INVALID_SOCKET;
  m_hNotifyWnd = nullptr;
}

BOOL CAsyncSocket::Create(UINT nSocketPort, int nSocketType, long lEvent, LPCTSTR lpszSocketAddress) {
  if (m_hSocket != INVALID_SOCKET) {
    SetLastError(WSAEINVAL);
    return FALSE;
  }
  SOCKET s = socket(AF_INET, nSocketType, 0);
  if (s == INVALID_SOCKET) return FALSE;
  if (!Attach(s, lEvent)) {
    int err = GetLastError();
    closesocket(s);
    SetLastError(err);
    return FALSE;
  }
  if (!Bind(nSocketPort, lpszSocketAddress)) {
    int err = GetLastError();
    Close();
    SetLastError(err);
    return FALSE;
  }
  return TRUE;
}

BOOL CAsyncSocket::Bind(UINT nSocketPort, LPCTSTR lpszSocketAddress) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<u_short>(nSocketPort));
  a.sin_addr.s_addr = INADDR_ANY;
  if (lpszSocketAddress) {
    a.sin_addr.s_addr = inet_addr(lpszSocketAddress);
    if (a.sin_addr.s_addr == INADDR_NONE) {
      SetLastError(WSAEINVAL);
      return FALSE;
    }
  }
  return bind(m_hSocket, reinterpret_cast<sockaddr*>(&a), sizeof a) != SOCKET_ERROR;
}

BOOL CAsyncSocket::Attach(SOCKET hSocket, long lEvent) {
  if (hSocket == INVALID_SOCKET) {
    SetLastError(WSAENOTSOCK);
    return FALSE;
  }
  Register(hSocket, ThreadNoticeWindow());
  if (lEvent != 0 && !AsyncSelect(lEvent)) {
    int err = GetLastError();
    Unregister();
    SetLastError(err);
    return FALSE;
  }
  return TRUE;
}

SOCKET CAsyncSocket::Detach() {
  SOCKET s = m_hSocket;
  if (s != INVALID_SOCKET) {
    // Stops only the notices this object asked for: another owner's stay.
    if (OwnerOf(s) == this) platform::wsock::CancelNoticesTo(s, m_hNotifyWnd);
    Unregister();
  }
  return s;
}

BOOL CAsyncSocket::AsyncSelect(long lEvent) {
  if (!m_hNotifyWnd) m_hNotifyWnd = ThreadNoticeWindow();
  if (!m_hNotifyWnd) {
    SetLastError(WSAENOBUFS);
    return FALSE;
  }
  return WSAAsyncSelect(m_hSocket, m_hNotifyWnd, kSocketNotice, lEvent) != SOCKET_ERROR;
}

void CAsyncSocket::Close() {
  if (m_hSocket == INVALID_SOCKET) return;
  SOCKET s = m_hSocket;
  Unregister();
  closesocket(s);
}

BOOL CAsyncSocket::Connect(LPCTSTR lpszHostAddress, UINT nHostPort) {
  if (!lpszHostAddress) {
    SetLastError(WSAEINVAL);
    return FALSE;
  }
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<u_short>(nHostPort));
  a.sin_addr.s_addr = inet_addr(lpszHostAddress);
  if (a.sin_addr.s_addr == INADDR_NONE) {
    hostent* h = gethostbyname(lpszHostAddress);
    if (!h || !h->h_addr_list[0]) {
      SetLastError(WSAEINVAL);
      return FALSE;
    }
    std::memcpy(&a.sin_addr.s_addr, h->h_addr_list[0], sizeof a.sin_addr.s_addr);
  }
  return Connect(reinterpret_cast<SOCKADDR*>(&a), sizeof a);
}

BOOL CAsyncSocket::Connect(const SOCKADDR* lpSockAddr, int nSockAddrLen) {
  return connect(m_hSocket, lpSockAddr, nSockAddrLen) != SOCKET_ERROR;
}

BOOL CAsyncSocket::Listen(int nConnectionBacklog) { return listen(m_hSocket, nConnectionBacklog) != SOCKET_ERROR; }

BOOL CAsyncSocket::Accept(CAsyncSocket& rConnectedSocket, SOCKADDR* lpSockAddr, int* lpSockAddrLen) {
  if (rConnectedSocket.m_hSocket != INVALID_SOCKET) {
    SetLastError(WSAEINVAL);
    return FALSE;
  }
  SOCKET s = accept(m_hSocket, lpSockAddr, lpSockAddrLen);
  if (s == INVALID_SOCKET) return FALSE;
  // The new handle inherits this socket's registration, hence its window.
  rConnectedSocket.Register(s, m_hNotifyWnd);
  return TRUE;
}

int CAsyncSocket::Send(const void* lpBuf, int nBufLen, int nFlags) {
  return send(m_hSocket, static_cast<const char*>(lpBuf), nBufLen, nFlags);
}

int CAsyncSocket::Receive(void* lpBuf, int nBufLen, int nFlags) {
  return recv(m_hSocket, static_cast<char*>(lpBuf), nBufLen, nFlags);
}

int CAsyncSocket::GetLastError() { return WSAGetLastError(); }
void CAsyncSocket::SetLastError(int nErrorCode) { WSASetLastError(nErrorCode); }

void CAsyncSocket::OnReceive(int) {}
void CAsyncSocket::OnSend(int) {}
void CAsyncSocket::OnOutOfBandData(int) {}
void CAsyncSocket::OnAccept(int) {}
void CAsyncSocket::OnConnect(int) {}
void CAsyncSocket::OnClose(int) {}
