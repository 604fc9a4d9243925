// A CAsyncSocket that reaches its destination through a SOCKS4, SOCKS4A,
// SOCKS5 or HTTP/1.1 CONNECT proxy. The tunnel is negotiated in the socket's
// own OnConnect and OnReceive; once it stands the socket behaves like a plain
// connected one, and OnSend (0) (connect) or OnAccept (0) (bind) says so.
#pragma once

#include <string>
#include <vector>

#include "platform/kernel/sync.h"
#include "platform/mfc/afx.h"
#include "platform/mfc/afxsock.h"

enum ProxyType : int {
  PROXYTYPE_NONE = 0,
  PROXYTYPE_SOCKS4 = 1,
  PROXYTYPE_SOCKS4A = 2,
  PROXYTYPE_SOCKS5 = 3,
  PROXYTYPE_HTTP11 = 4,
};

enum ProxyOperation : int {
  PROXYOP_NONE = 0,
  PROXYOP_CONNECT = 1,
  PROXYOP_LISTEN = 2,
};

enum ProxyError : int {
  PROXYERROR_NOERROR = 0,
  PROXYERROR_NOCONN = 1,
  PROXYERROR_REQUESTFAILED = 2,
  PROXYERROR_BADVERSION = 3,
  PROXYERROR_AUTHTYPEUNKNOWN = 4,
  PROXYERROR_AUTHFAILED = 5,
  PROXYERROR_AUTHNOLOGON = 6,
  PROXYERROR_CANTRESOLVEHOST = 7,
};

class CProxySocket : public CAsyncSocket {
 public:
  // The longest HTTP response head taken before the proxy counts as broken.
  static constexpr int kMaxHttpResponse = 8192;

  CProxySocket() = default;
  ~CProxySocket() override;

  void SetProxy(int nProxyType);
  void SetProxy(int nProxyType, const CString& strProxyHost, int nProxyPort);
  void SetProxy(int nProxyType, const CString& strProxyHost, int nProxyPort, const CString& strUser,
                const CString& strPass);

  int GetProxyError() const { return m_nProxyError; }
  int GetProxyType() const { return m_nProxyType; }
  int GetProxyOperation() const { return m_nProxyOp; }

  // Refuse with WSAEWOULDBLOCK while a negotiation is pending.
  int Send(const void* lpBuf, int nBufLen, int nFlags = 0) override;
  int Receive(void* lpBuf, int nBufLen, int nFlags = 0) override;
  void Close() override;

  // Gives the handle to whoever takes it over (the connection socket after a
  // tunnel) so that only the new owner closes it.
  SOCKET Detach();

  virtual BOOL Connect(const SOCKADDR* lpSockAddr, int nSockAddrLen);
  virtual BOOL Connect(LPCTSTR lpszHostAddress, UINT nHostPort);
  BOOL Accept(CAsyncSocket& rConnectedSocket, SOCKADDR* lpSockAddr = nullptr,
              int* lpSockAddrLen = nullptr) override;
  // A SOCKS bind for a connection from `ulAddress` (network order).
  virtual BOOL ListenViaProxy(ULONG ulAddress);
  virtual BOOL Listen();

  // After a failure the socket is closed and GetProxyError tells why.
  virtual void OnProxyOperationFailed(int nOpID) = 0;
  // The address (network order) and port (network order) the proxy listens at
  // for a bind.
  virtual void OnListenFinished(ULONG ulRetProxyIp, int nRetProxyPort) = 0;

  // With no negotiation pending the data belong to the socket's user.
  void OnReceive(int nErrorCode) override;
  void OnConnect(int nErrorCode) override;
  // A proxy that hangs up in the middle of a negotiation fails it.
  void OnClose(int nErrorCode) override;

 protected:
  // The transport to the proxy; another one (a test's script) may stand in.
  // ConnectToProxy answers like CAsyncSocket::Connect.
  virtual BOOL ConnectToProxy();
  virtual int ReceiveFromProxy(void* lpBuf, int nBufLen);
  virtual int SendToProxy(const void* lpBuf, int nBufLen);

 private:
  void OnReceiveSocks4();
  void OnReceiveSocks5();
  void OnReceiveHttp();
  // Sends the whole request or fails the negotiation; TRUE when sent.
  BOOL SendRequest(const std::vector<BYTE>& request);
  BOOL SendSocks5Request();
  // Reads into the reply buffer until it holds `want` bytes; TRUE when it
  // does. A receive error fails with `error`; FALSE then or while waiting.
  BOOL FillReply(int want, int error);
  // Sets the error, closes, and tells the subclass which operation failed.
  void Fail(int nError);
  void ClearBuffers();
  void ListenAnswered(ULONG address, u_short port, int nextStep);
  void Finished();
  // SOCKS5 replies (address type 1, 3 or 4): the whole length once 5 bytes
  // are in, -1 for another type.
  static int Socks5ReplyLength(const std::vector<BYTE>& head);

  CString m_strTargetHost;
  std::vector<BYTE> m_reply;  // the reply being read, empty when idle
  int m_nReplyLength = 0;
  int m_nReplyBytes = 0;
  std::string m_response;  // the HTTP response head read so far
  int m_nStep = 0;
  int m_nProxyOp = PROXYOP_NONE;
  u_short m_nTargetPort = 0;  // network order
  ULONG m_ulTargetAddress = 0;  // network order, 0 when only the name is known
  int m_nProxyError = PROXYERROR_NOERROR;

  int m_nProxyType = PROXYTYPE_NONE;
  CString m_strProxyHost;
  int m_nProxyPort = 0;
  CString m_strProxyUser;
  CString m_strProxyPass;
  BOOL m_bUseLogon = FALSE;
};

// The blocking connect the game connection uses: it pumps the calling
// thread's messages until the tunnel stands or the time runs out.
class CProxyConnectSocket : public CProxySocket {
 public:
  CProxyConnectSocket();
  ~CProxyConnectSocket() override;

  void OnProxyOperationFailed(int) override {}
  void OnListenFinished(ULONG, int) override {}

  // TRUE when the tunnel stands within nSeconds; else the socket is closed.
  // A WM_QUIT that arrives meanwhile ends the wait and is consumed.
  virtual BOOL ConnectWithTimeout(LPCTSTR lpszHost, UINT nPort, int nProxyType, LPCTSTR lpszProxyHost,
                                  int nProxyPort, LPCTSTR lpszUser, LPCTSTR lpszPass, int nSeconds);

  // The first call is the TCP connection to the proxy, the second the tunnel.
  void OnSend(int nErrorCode) override;

 private:
  HANDLE m_hConnectEvent = nullptr;
  int m_nSendCount = 0;
};
