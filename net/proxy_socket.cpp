/*
 * Carries a TCP connection through a SOCKS4, SOCKS4A, SOCKS5 or HTTP CONNECT proxy on top of an
 * asynchronous socket. Connect or ListenViaProxy opens the connection to the proxy and records the
 * target and the pending operation; OnConnect then sends the first request, and OnReceive reads
 * the answers, with m_nStep telling which one is due. While m_nProxyOp is set, Send and Receive
 * refuse with WSAEWOULDBLOCK. The outcome is reported through OnSend, OnListenFinished, OnAccept
 * or OnProxyOperationFailed. CProxyConnectSocket wraps this in one blocking call that dispatches
 * messages while it waits for an event.
 */
#include "net/proxy_socket.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "net/base64.h"
#include "net/vek_sockutil.h"
#include "platform/user/user.h"

namespace {

constexpr char kHttpPrefix[] = "HTTP/";

// The port is already in network order, so its two bytes go out as they lie in memory.
void PutPort(std::vector<BYTE>& v, u_short netPort) {
  const BYTE* b = reinterpret_cast<const BYTE*>(&netPort);
  v.insert(v.end(), b, b + 2);
}

void PutAddress(std::vector<BYTE>& v, ULONG netAddress) {
  const BYTE* b = reinterpret_cast<const BYTE*>(&netAddress);
  v.insert(v.end(), b, b + 4);
}

// Appends the characters without a terminating zero; a caller whose format needs one adds it.
void PutText(std::vector<BYTE>& v, const CString& s) {
  const BYTE* b = reinterpret_cast<const BYTE*>(s.GetString());
  v.insert(v.end(), b, b + s.GetLength());
}

ULONG GetAddress(const BYTE* p) {
  ULONG a;
  std::memcpy(&a, p, 4);
  return a;
}

u_short GetPort(const BYTE* p) {
  u_short v;
  std::memcpy(&v, p, 2);
  return v;
}

// The target's address (network order); 0 when the name does not resolve here.
ULONG Resolve(LPCTSTR host) {
  sockaddr_in a;
  return VekResolveAddress(host, 0, &a) ? a.sin_addr.s_addr : 0;
}

}  // namespace

// ---- CProxySocket ------------------------------------------------------------

// Closed before the members go: a handler may still run on another thread.
CProxySocket::~CProxySocket() { Close(); }

// Host and port of an earlier call stay stored; only the type and the logon switch change.
void CProxySocket::SetProxy(int nProxyType) {
  m_nProxyType = nProxyType;
  m_bUseLogon = FALSE;
}

void CProxySocket::SetProxy(int nProxyType, const CString& strProxyHost, int nProxyPort) {
  m_nProxyType = nProxyType;
  m_strProxyHost = strProxyHost;
  m_nProxyPort = nProxyPort;
  m_bUseLogon = FALSE;
}

void CProxySocket::SetProxy(int nProxyType, const CString& strProxyHost, int nProxyPort, const CString& strUser,
                            const CString& strPass) {
  m_nProxyType = nProxyType;
  m_strProxyHost = strProxyHost;
  m_nProxyPort = nProxyPort;
  m_strProxyUser = strUser;
  m_strProxyPass = strPass;
  // This flag, not the strings, decides whether SOCKS5 offers a password and HTTP sends
  // credentials.
  m_bUseLogon = TRUE;
}

// Runs at every change of step, because FillReply counts on from m_nReplyBytes and would take old
// bytes for the new answer. A zero m_nReplyLength also tells the SOCKS5 code that no reply head
// has been read yet.
void CProxySocket::ClearBuffers() {
  m_reply.clear();
  m_reply.shrink_to_fit();
  m_nReplyLength = 0;
  m_nReplyBytes = 0;
  m_response.clear();
  m_response.shrink_to_fit();
}

// Puts the state back to idle, which opens Send and Receive to the owner again. m_nProxyError is
// left alone so that the reason for a failure can still be read.
void CProxySocket::Finished() {
  ClearBuffers();
  m_nStep = 0;
  m_nProxyOp = PROXYOP_NONE;
}

// The handle goes first, once no handler runs elsewhere; then the buffers.
void CProxySocket::Close() {
  CAsyncSocket::Close();
  Finished();
}

// The connection stays open and passes to the caller; only the handshake state is dropped.
SOCKET CProxySocket::Detach() {
  const SOCKET s = CAsyncSocket::Detach();
  Finished();
  return s;
}

void CProxySocket::Fail(int nError) {
  // Close resets m_nProxyOp, so the operation is saved first for the handler. The handler comes
  // last and finds the socket closed and idle.
  const int op = m_nProxyOp;
  m_nProxyError = nError;
  Close();
  OnProxyOperationFailed(op);
}

int CProxySocket::Send(const void* lpBuf, int nBufLen, int nFlags) {
  m_nProxyError = PROXYERROR_NOERROR;
  // During the handshake the stream belongs to the proxy dialogue: bytes of the owner would
  // corrupt a request, and a read would take away part of an answer.
  if (m_nProxyOp != PROXYOP_NONE) {
    SetLastError(WSAEWOULDBLOCK);
    return SOCKET_ERROR;
  }
  return CAsyncSocket::Send(lpBuf, nBufLen, nFlags);
}

int CProxySocket::Receive(void* lpBuf, int nBufLen, int nFlags) {
  m_nProxyError = PROXYERROR_NOERROR;
  if (m_nProxyOp != PROXYOP_NONE) {
    SetLastError(WSAEWOULDBLOCK);
    return SOCKET_ERROR;
  }
  return CAsyncSocket::Receive(lpBuf, nBufLen, nFlags);
}

BOOL CProxySocket::Connect(const SOCKADDR* lpSockAddr, int nSockAddrLen) {
  m_nProxyError = PROXYERROR_NOERROR;
  if (m_nProxyType == PROXYTYPE_NONE) return CAsyncSocket::Connect(lpSockAddr, nSockAddrLen);
  if (!lpSockAddr || nSockAddrLen < static_cast<int>(sizeof(sockaddr_in))) {
    SetLastError(WSAEFAULT);
    return FALSE;
  }
  const BOOL ok = ConnectToProxy();
  // WSAEWOULDBLOCK means the connection is under way, so the target is still recorded below for
  // OnConnect to use.
  if (!ok && GetLastError() != WSAEWOULDBLOCK) {
    m_nProxyError = PROXYERROR_NOCONN;
    return FALSE;
  }
  const auto* in = reinterpret_cast<const sockaddr_in*>(lpSockAddr);
  m_ulTargetAddress = in->sin_addr.s_addr;
  m_nTargetPort = in->sin_port;
  // A name left from an earlier call would otherwise end up in the HTTP request instead of this
  // address.
  m_strTargetHost.Empty();
  m_nProxyOp = PROXYOP_CONNECT;
  return ok;
}

BOOL CProxySocket::Connect(LPCTSTR lpszHostAddress, UINT nHostPort) {
  m_nProxyError = PROXYERROR_NOERROR;
  if (m_nProxyType == PROXYTYPE_NONE) return CAsyncSocket::Connect(lpszHostAddress, nHostPort);
  if (!lpszHostAddress) {
    SetLastError(WSAEINVAL);
    return FALSE;
  }
  const ULONG address = Resolve(lpszHostAddress);
  if (address == 0) {
    // Plain SOCKS4 requests carry only an IPv4 address, so an unresolved name ends here, before a
    // connection is opened.
    if (m_nProxyType == PROXYTYPE_SOCKS4) {
      m_nProxyError = PROXYERROR_CANTRESOLVEHOST;
      SetLastError(WSAEINVAL);
      return FALSE;
    }
    // The proxy resolves the name.
    if (!ConnectToProxy() &&
        GetLastError() != WSAEWOULDBLOCK) {
      m_nProxyError = PROXYERROR_NOCONN;
      return FALSE;
    }
    // Address 0 together with a name is the mark by which the request builders send the name
    // instead.
    m_nTargetPort = htons(static_cast<u_short>(nHostPort));
    m_ulTargetAddress = 0;
    m_strTargetHost = lpszHostAddress;
    m_nProxyOp = PROXYOP_CONNECT;
    return TRUE;
  }
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<u_short>(nHostPort));
  a.sin_addr.s_addr = address;
  const BOOL ok = Connect(reinterpret_cast<const SOCKADDR*>(&a), sizeof a);
  if (!ok && GetLastError() != WSAEWOULDBLOCK) return FALSE;
  // Set only now because the address overload empties it. The SOCKS requests still use the
  // resolved address, while HTTP prefers the name.
  m_strTargetHost = lpszHostAddress;
  return ok;
}

BOOL CProxySocket::Accept(CAsyncSocket& rConnectedSocket, SOCKADDR* lpSockAddr, int* lpSockAddrLen) {
  if (m_nProxyType == PROXYTYPE_NONE) return CAsyncSocket::Accept(rConnectedSocket, lpSockAddr, lpSockAddrLen);
  // The target object must be empty, since it takes over this socket's handle.
  if (rConnectedSocket.m_hSocket != INVALID_SOCKET) {
    SetLastError(WSAEINVAL);
    return FALSE;
  }
  // After a bind the proxy connection itself carries the accepted peer.
  if (lpSockAddr && lpSockAddrLen) getpeername(m_hSocket, lpSockAddr, lpSockAddrLen);
  // Detach also ends the handshake state, so this object is idle afterwards and the connection
  // lives on in rConnectedSocket.
  return rConnectedSocket.Attach(Detach(), kAllEvents);
}

// TRUE only means that the connection to the proxy has begun. The bind request follows in
// OnConnect, the address to connect to arrives through OnListenFinished, and the peer's arrival
// through OnAccept.
BOOL CProxySocket::ListenViaProxy(ULONG ulAddress) {
  m_nProxyError = PROXYERROR_NOERROR;
  if (!ConnectToProxy() &&
      GetLastError() != WSAEWOULDBLOCK) {
    m_nProxyError = PROXYERROR_NOCONN;
    return FALSE;
  }
  m_nProxyOp = PROXYOP_LISTEN;
  m_nTargetPort = 0;
  m_ulTargetAddress = ulAddress;
  m_strTargetHost.Empty();
  return TRUE;
}

// Listens on the local socket itself, whatever proxy is set; ListenViaProxy is the way through the
// proxy.
BOOL CProxySocket::Listen() {
  m_nProxyError = PROXYERROR_NOERROR;
  return CAsyncSocket::Listen(5);
}

// The base class is named explicitly because this class's own Connect would treat the proxy as a
// target to be reached through the proxy.
BOOL CProxySocket::ConnectToProxy() {
  return CAsyncSocket::Connect(m_strProxyHost, static_cast<UINT>(m_nProxyPort));
}

// This and SendToProxy go around the overrides, which refuse all traffic while an operation is
// pending.
int CProxySocket::ReceiveFromProxy(void* lpBuf, int nBufLen) { return CAsyncSocket::Receive(lpBuf, nBufLen); }

int CProxySocket::SendToProxy(const void* lpBuf, int nBufLen) { return CAsyncSocket::Send(lpBuf, nBufLen); }

// A request sent only in part counts as failed, as no remainder is kept for later. On FALSE the
// socket is already closed and the state reset, so callers must return without touching m_nStep.
BOOL CProxySocket::SendRequest(const std::vector<BYTE>& request) {
  const int n = SendToProxy(request.data(), static_cast<int>(request.size()));
  if (n != static_cast<int>(request.size())) {
    Fail(PROXYERROR_REQUESTFAILED);
    return FALSE;
  }
  return TRUE;
}

void CProxySocket::OnConnect(int nErrorCode) {
  m_nProxyError = PROXYERROR_NOERROR;
  if (nErrorCode != 0) {
    // The caller's wait runs into its time-out; the reason stays readable.
    if (m_nProxyOp != PROXYOP_NONE) m_nProxyError = PROXYERROR_NOCONN;
    m_nStep = 0;
    m_nProxyOp = PROXYOP_NONE;
    return;
  }
  // Without a pending operation this is a direct connection and there is nothing to negotiate; a
  // step other than 0 means the first request is already out.
  if (m_nProxyOp == PROXYOP_NONE || m_nStep != 0) return;
  ClearBuffers();

  std::vector<BYTE> request;
  switch (m_nProxyType) {
    case PROXYTYPE_SOCKS4:
    case PROXYTYPE_SOCKS4A: {
      request = {4, static_cast<BYTE>(m_nProxyOp == PROXYOP_LISTEN ? 2 : 1)};
      PutPort(request, m_nTargetPort);
      if (m_ulTargetAddress == 0 && !m_strTargetHost.IsEmpty()) {
        // The 4A form: an address the proxy knows as invalid, then the name.
        request.insert(request.end(), {0, 0, 0, 1, 0});
        PutText(request, m_strTargetHost);
        request.push_back(0);
      } else {
        PutAddress(request, m_ulTargetAddress);
        request.push_back(0);  // the empty user id
      }
      break;
    }
    case PROXYTYPE_SOCKS5:
      // The greeting lists the login methods on offer: 0 is none, 2 is user name and password.
      // With a logon both are offered and the proxy picks one.
      if (m_bUseLogon)
        request = {5, 2, 0, 2};
      else
        request = {5, 1, 0};
      break;
    case PROXYTYPE_HTTP11: {
      CString host = m_strTargetHost;
      // Without a name the address is written in dotted form, which inet_ntoa makes from the
      // network-order value.
      if (host.IsEmpty()) {
        in_addr a{m_ulTargetAddress};
        host = inet_ntoa(a);
      }
      const int port = ntohs(m_nTargetPort);
      CString text;
      if (!m_bUseLogon) {
        text.Format("CONNECT %s:%d HTTP/1.1\r\nHost: %s:%d\r\n\r\n", host.GetString(), port, host.GetString(), port);
      } else {
        // Basic credentials are user and password joined by a colon, encoded as one string.
        CString credentials = m_strProxyUser + ":" + m_strProxyPass;
        CByteArray plain;
        plain.SetSize(credentials.GetLength());
        if (credentials.GetLength() > 0) std::memcpy(plain.GetData(), credentials.GetString(), plain.GetSize());
        CBase64Coder coder;
        CByteArray encoded;
        if (!coder.Encode(plain, encoded)) {
          Fail(PROXYERROR_REQUESTFAILED);
          return;
        }
        const CString b(reinterpret_cast<const char*>(encoded.GetData()), static_cast<int>(encoded.GetSize()));
        text.Format("CONNECT %s:%d HTTP/1.1\r\nHost: %s:%d\r\n", host.GetString(), port, host.GetString(), port);
        // Some proxies read one header, some the other.
        text += "Authorization: Basic " + b + "\r\n";
        text += "Proxy-Authorization: Basic " + b + "\r\n";
        text += "\r\n";
      }
      PutText(request, text);
      break;
    }
    default:
      Fail(PROXYERROR_REQUESTFAILED);
      return;
  }
  if (!SendRequest(request)) return;
  // Reached only after the whole request went out; from here on OnReceive accepts an answer.
  m_nStep = 1;
}

void CProxySocket::OnClose(int nErrorCode) {
  if (m_nProxyOp != PROXYOP_NONE) {
    // As a failed read of the reply this step waits for.
    Fail(m_nProxyType == PROXYTYPE_SOCKS5 && m_nStep == 2 ? PROXYERROR_AUTHFAILED : PROXYERROR_REQUESTFAILED);
    return;
  }
  CAsyncSocket::OnClose(nErrorCode);
}

// Collects an answer of `want` bytes that may arrive in pieces. FALSE means either that more bytes
// are to come, with those read so far kept for the next OnReceive, or that Fail has already run;
// the caller returns in both cases. It asks for no more than is missing, so bytes behind the
// answer stay in the socket for the next step or the owner.
BOOL CProxySocket::FillReply(int want, int error) {
  if (static_cast<int>(m_reply.size()) < want) m_reply.resize(static_cast<size_t>(want));
  while (m_nReplyBytes < want) {
    const int n = ReceiveFromProxy(m_reply.data() + m_nReplyBytes, want - m_nReplyBytes);
    if (n == SOCKET_ERROR) {
      if (GetLastError() != WSAEWOULDBLOCK) Fail(error);
      return FALSE;
    }
    if (n == 0) {  // the proxy hung up in the middle of its reply
      Fail(error);
      return FALSE;
    }
    m_nReplyBytes += n;
  }
  return TRUE;
}

void CProxySocket::OnReceive(int) {
  // Data outside an operation is left unread in the socket.
  if (m_nProxyOp == PROXYOP_NONE) return;
  // Data before any request was sent cannot be an answer to one.
  if (m_nStep == 0) {
    Fail(PROXYERROR_REQUESTFAILED);
    return;
  }
  switch (m_nProxyType) {
    case PROXYTYPE_SOCKS4:
    case PROXYTYPE_SOCKS4A: OnReceiveSocks4(); break;
    case PROXYTYPE_SOCKS5: OnReceiveSocks5(); break;
    case PROXYTYPE_HTTP11: OnReceiveHttp(); break;
    default: Fail(PROXYERROR_REQUESTFAILED); break;
  }
}

void CProxySocket::OnReceiveSocks4() {
  if (!FillReply(8, PROXYERROR_REQUESTFAILED)) return;
  // The answer starts with a zero byte, and 90 is the code for a granted request; any other code
  // is a refusal.
  if (m_reply[1] != 90 || m_reply[0] != 0) {
    Fail(PROXYERROR_REQUESTFAILED);
    return;
  }
  if (m_nStep == 1 && m_nProxyOp == PROXYOP_CONNECT) {
    Finished();
    OnSend(0);
    return;
  }
  // A bind gets two answers of the same form: the first with the address and port the proxy
  // listens on, the second, in step 2, when the peer has connected.
  if (m_nStep == 1) {
    ListenAnswered(GetAddress(&m_reply[4]), GetPort(&m_reply[2]), 2);
    return;
  }
  // The state must be idle before the handler runs, or a Send or Receive from within it would be
  // refused.
  Finished();
  OnAccept(0);
}

// The proxy's bind answer; a zero address means the one we reached the proxy at.
void CProxySocket::ListenAnswered(ULONG address, u_short port, int nextStep) {
  if (address == 0) {
    sockaddr_in peer{};
    int len = sizeof peer;
    if (getpeername(m_hSocket, reinterpret_cast<sockaddr*>(&peer), &len) == SOCKET_ERROR) {
      Fail(PROXYERROR_REQUESTFAILED);
      return;
    }
    address = peer.sin_addr.s_addr;
  }
  // The step is set before the handler is called, so the next answer is taken as the peer's
  // arrival. Address and port were passed by value and survive the clearing of m_reply.
  m_nStep = nextStep;
  ClearBuffers();
  OnListenFinished(address, port);
}

// Gives the whole reply length from its first five bytes: four of head, the address and two of
// port. IPv4 makes 4 + 4 + 2 = 10 and IPv6 4 + 16 + 2 = 22; a name has its length in head[4], so
// 11 characters make 18. An unknown type gives -1.
int CProxySocket::Socks5ReplyLength(const std::vector<BYTE>& head) {
  switch (head[3]) {
    case 1: return 10;
    case 3: return 7 + head[4];
    case 4: return 22;
    default: return -1;
  }
}

BOOL CProxySocket::SendSocks5Request() {
  std::vector<BYTE> request = {5, static_cast<BYTE>(m_nProxyOp == PROXYOP_LISTEN ? 2 : 1), 0};
  // A known address goes before the name. A bind to address 0 has no name either and sends
  // 0.0.0.0.
  if (m_ulTargetAddress != 0 || m_strTargetHost.IsEmpty()) {
    request.push_back(1);
    PutAddress(request, m_ulTargetAddress);
  } else {
    // The name's length must fit its one byte.
    if (m_strTargetHost.GetLength() > 255) {
      Fail(PROXYERROR_REQUESTFAILED);
      return FALSE;
    }
    request.push_back(3);
    request.push_back(static_cast<BYTE>(m_strTargetHost.GetLength()));
    PutText(request, m_strTargetHost);
  }
  PutPort(request, m_nTargetPort);
  return SendRequest(request);
}

void CProxySocket::OnReceiveSocks5() {
  // Step 1 waits for the proxy's choice of login method, step 2 for the verdict on the password,
  // step 3 for the answer to the request, and step 4 for the peer after a bind.
  if (m_nStep == 1) {
    if (!FillReply(2, PROXYERROR_REQUESTFAILED)) return;
    if (m_reply[0] != 5) {
      Fail(PROXYERROR_BADVERSION);
      return;
    }
    if (m_reply[1] == 0) {
      // No login is wanted, so step 2 is skipped and the request goes out at once.
      if (!SendSocks5Request()) return;
      ClearBuffers();
      m_nStep = 3;
    } else if (m_reply[1] == 2) {
      // The greeting offered a password only with a logon, so a proxy that asks for one regardless
      // cannot be served.
      if (!m_bUseLogon) {
        Fail(PROXYERROR_AUTHNOLOGON);
        return;
      }
      // Each length travels in one byte.
      if (m_strProxyUser.GetLength() > 255 || m_strProxyPass.GetLength() > 255) {
        Fail(PROXYERROR_REQUESTFAILED);
        return;
      }
      // The login message is version 1, then user and password, each behind its length: user "ab"
      // with password "c" gives 1 2 'a' 'b' 1 'c'.
      std::vector<BYTE> request = {1, static_cast<BYTE>(m_strProxyUser.GetLength())};
      PutText(request, m_strProxyUser);
      request.push_back(static_cast<BYTE>(m_strProxyPass.GetLength()));
      PutText(request, m_strProxyPass);
      if (!SendRequest(request)) return;
      ClearBuffers();
      m_nStep = 2;
    } else {
      Fail(PROXYERROR_AUTHTYPEUNKNOWN);
    }
    return;
  }
  if (m_nStep == 2) {
    if (!FillReply(2, PROXYERROR_AUTHFAILED)) return;
    if (m_reply[1] != 0) {
      Fail(PROXYERROR_AUTHFAILED);
      return;
    }
    if (!SendSocks5Request()) return;
    ClearBuffers();
    m_nStep = 3;
    return;
  }
  // Steps 3 and 4: a reply headed by version, status, reserved, address type.
  if (m_nReplyLength == 0) m_nReplyLength = 5;
  if (!FillReply(m_nReplyLength, PROXYERROR_REQUESTFAILED)) return;
  // Whole replies have at least 7 bytes, so 5 means the head is still to be judged. If the rest is
  // late, m_nReplyLength already holds the full length and the next call goes on reading without
  // judging the head again.
  if (m_nReplyLength == 5) {
    if (m_reply[1] != 0 || m_reply[0] != 5) {
      Fail(PROXYERROR_REQUESTFAILED);
      return;
    }
    const int whole = Socks5ReplyLength(m_reply);
    if (whole < 0) {
      Fail(PROXYERROR_REQUESTFAILED);
      return;
    }
    m_nReplyLength = whole;
    if (!FillReply(m_nReplyLength, PROXYERROR_REQUESTFAILED)) return;
  }
  if (m_nStep == 3 && m_nProxyOp == PROXYOP_CONNECT) {
    Finished();
    OnSend(0);
    return;
  }
  if (m_nStep == 3) {
    // A reply without an IPv4 address counts as the zero address.
    const ULONG address = m_reply[3] == 1 ? GetAddress(&m_reply[4]) : 0;
    // The port is the last two bytes whatever the address type, so it is found from the end.
    ListenAnswered(address, GetPort(&m_reply[static_cast<size_t>(m_nReplyLength) - 2]), 4);
    return;
  }
  Finished();
  OnAccept(0);
}

void CProxySocket::OnReceiveHttp() {
  for (;;) {
    char c;
    // Reading byte by byte stops exactly behind the blank line; a larger read could swallow the
    // first bytes of the tunnelled connection, which belong to the owner.
    const int n = ReceiveFromProxy(&c, 1);
    if (n == SOCKET_ERROR) {
      if (GetLastError() != WSAEWOULDBLOCK) Fail(PROXYERROR_REQUESTFAILED);
      return;
    }
    if (n == 0 || m_response.size() >= static_cast<size_t>(kMaxHttpResponse)) {
      Fail(PROXYERROR_REQUESTFAILED);
      return;
    }
    m_response += c;
    const size_t len = m_response.size();
    // Compares as much of the prefix as has arrived, so a server that does not speak HTTP is
    // refused at its first wrong character.
    if (m_response.compare(0, std::min<size_t>(len, 5), kHttpPrefix, std::min<size_t>(len, 5)) != 0) {
      Fail(PROXYERROR_REQUESTFAILED);
      return;
    }
    // The status line is judged once, when its line end arrives.
    if (c == '\n' && m_response.find("\r\n") == len - 2) {
      // The first digit behind the first space decides: in "HTTP/1.1 200 OK" the space is at 8 and
      // the '2' at 9, and any 2xx status passes.
      const size_t space = m_response.find(' ');
      if (space == std::string::npos || space > len - 2 || m_response[space + 1] != '2') {
        Fail(PROXYERROR_REQUESTFAILED);
        return;
      }
    }
    // The blank line ends the headers. Their contents are skipped, and what follows is the
    // tunnelled stream.
    if (len >= 4 && m_response.compare(len - 4, 4, "\r\n\r\n") == 0) {
      Finished();
      OnSend(0);
      return;
    }
  }
}

// ---- CProxyConnectSocket -------------------------------------------------------

CProxyConnectSocket::CProxyConnectSocket() : m_hConnectEvent(CreateEventA(nullptr, FALSE, FALSE, nullptr)) {}

CProxyConnectSocket::~CProxyConnectSocket() {
  Close();  // before the event that OnSend sets goes
  if (m_hConnectEvent) CloseHandle(m_hConnectEvent);
}

// The proxy handlers call OnSend(0) themselves when a connect is complete, so that call is counted
// here too. The event is set at exactly the second call; later ones leave it alone.
void CProxyConnectSocket::OnSend(int nErrorCode) {
  CProxySocket::OnSend(nErrorCode);
  if (++m_nSendCount == 2) SetEvent(m_hConnectEvent);
}

BOOL CProxyConnectSocket::ConnectWithTimeout(LPCTSTR lpszHost, UINT nPort, int nProxyType, LPCTSTR lpszProxyHost,
                                             int nProxyPort, LPCTSTR lpszUser, LPCTSTR lpszPass, int nSeconds) {
  const CString proxyHost(lpszProxyHost);
  switch (nProxyType) {
    case PROXYTYPE_NONE: SetProxy(PROXYTYPE_NONE); break;
    case PROXYTYPE_SOCKS4:
    case PROXYTYPE_SOCKS4A: SetProxy(nProxyType, proxyHost, nProxyPort); break;
    case PROXYTYPE_SOCKS5:
    case PROXYTYPE_HTTP11:
      // A null or empty user name means no logon, and the password is then ignored.
      if (lpszUser && *lpszUser)
        SetProxy(nProxyType, proxyHost, nProxyPort, CString(lpszUser), CString(lpszPass));
      else
        SetProxy(nProxyType, proxyHost, nProxyPort);
      break;
    default: return FALSE;
  }
  if (!Create(0, SOCK_STREAM, kAllEvents, nullptr)) return FALSE;
  // Event and counter are reset before Connect, so a signal from an earlier attempt cannot end
  // this wait and one from the new attempt is not lost.
  ResetEvent(m_hConnectEvent);
  m_nSendCount = 0;
  if (!Connect(lpszHost, nPort) && GetLastError() != WSAEWOULDBLOCK) {
    Close();
    return FALSE;
  }

  using Clock = std::chrono::steady_clock;
  // The product is formed in long long because a large number of seconds times 1000 would overflow
  // an int. A steady clock keeps the limit free from changes of the system time.
  const auto deadline = Clock::now() + std::chrono::milliseconds(static_cast<long long>(nSeconds) * 1000);
  for (;;) {
    MSG msg;
    // The queue is emptied before each wait, since MsgWaitForMultipleObjects does not wake up for
    // messages that an earlier peek has already seen.
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        Close();
        return FALSE;
      }
      DispatchMessageA(&msg);
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      // The event may have been set while messages were being dispatched, so a connection
      // completed just at the deadline still counts.
      if (WaitForSingleObject(m_hConnectEvent, 0) == WAIT_OBJECT_0) return TRUE;
      Close();
      return FALSE;
    }
    const DWORD r = MsgWaitForMultipleObjects(1, &m_hConnectEvent, FALSE, static_cast<DWORD>(left), QS_ALLINPUT);
    if (r == WAIT_OBJECT_0) return TRUE;
    // Input, the time-out and anything else: the loop judges again by the deadline.
  }
}
