#include "platform/mfc/afxsock.h"

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "platform/kernel/module.h"
#include "platform/user/user.h"
#include "platform/winsock/socket_core.h"

namespace {

// The layer's own message on its own window class.
constexpr UINT kSocketNotice = 0xC0A1;
constexpr char kWindowClass[] = "MJ Async Socket Window";

// Which object a handle's notices belong to, for every thread, and which
// objects run a handler now. A handler runs on one thread at a time, and an
// object that goes on another thread waits for it, so none is called after
// it was deleted.
struct Owners {
  std::mutex lock;
  std::condition_variable idle;  // a handler ended or an owner went
  std::unordered_map<SOCKET, CAsyncSocket*> byHandle;
  struct Running {
    std::thread::id thread;
    int depth = 0;  // handlers of the object nested on that thread
  };
  std::unordered_map<const CAsyncSocket*, Running> running;

  // Whether `socket` runs a handler on a thread other than this one; under `lock`.
  bool BusyElsewhere(const CAsyncSocket* socket) const {
    auto it = running.find(socket);
    return it != running.end() && it->second.thread != std::this_thread::get_id();
  }
};

Owners& TheOwners() {
  static auto* owners = new Owners;
  return *owners;
}

CAsyncSocket* OwnerOf(SOCKET s) {
  Owners& o = TheOwners();
  std::lock_guard<std::mutex> lock(o.lock);
  auto it = o.byHandle.find(s);
  return it == o.byHandle.end() ? nullptr : it->second;
}

// The owner of a handle, marked as running a handler on this thread; null when there is none.
CAsyncSocket* BeginHandler(SOCKET s) {
  Owners& o = TheOwners();
  std::unique_lock<std::mutex> lock(o.lock);
  CAsyncSocket* socket = nullptr;
  o.idle.wait(lock, [&] {
    auto it = o.byHandle.find(s);
    socket = it == o.byHandle.end() ? nullptr : it->second;
    return !socket || !o.BusyElsewhere(socket);
  });
  if (socket) {
    Owners::Running& r = o.running[socket];
    r.thread = std::this_thread::get_id();
    ++r.depth;
  }
  return socket;
}

// Ends what BeginHandler began; the object may be gone by now and is not touched.
void EndHandler(const CAsyncSocket* socket) {
  Owners& o = TheOwners();
  {
    std::lock_guard<std::mutex> lock(o.lock);
    auto it = o.running.find(socket);
    if (it == o.running.end() || --it->second.depth > 0) return;
    o.running.erase(it);
  }
  o.idle.notify_all();
}

LRESULT CALLBACK NoticeProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg != kSocketNotice) return DefWindowProcA(hwnd, msg, wParam, lParam);
  // Notices queued before a close, a detach or another registration are stale.
  if (!platform::IsSocketNoticeCurrent(wParam, lParam)) return 0;
  CAsyncSocket* socket = BeginHandler(static_cast<SOCKET>(wParam));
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
  EndHandler(socket);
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
  // Also a detached object may still be in a handler that another thread began.
  Owners& o = TheOwners();
  std::unique_lock<std::mutex> lock(o.lock);
  o.idle.wait(lock, [&] { return !o.BusyElsewhere(this); });
  o.running.erase(this);  // a handler of this thread that deletes its own object
}

void CAsyncSocket::Register(SOCKET s, HWND window) {
  m_hSocket = s;
  m_hNotifyWnd = window;
  Owners& o = TheOwners();
  std::lock_guard<std::mutex> lock(o.lock);
  o.byHandle[s] = this;
}

void CAsyncSocket::Unregister() {
  Owners& o = TheOwners();
  {
    std::unique_lock<std::mutex> lock(o.lock);
    o.idle.wait(lock, [&] { return !o.BusyElsewhere(this); });
    auto it = o.byHandle.find(m_hSocket);
    if (it != o.byHandle.end() && it->second == this) o.byHandle.erase(it);
  }
  o.idle.notify_all();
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
