// MFC's asynchronous socket: a SOCKET whose notices reach virtual handlers
// through a hidden window of the thread that created, attached or accepted it,
// when that thread dispatches its messages.
#pragma once

#include "platform/mfc/afx.h"
#include "platform/winsock/winsock.h"

// Starts the socket layer; TRUE.
BOOL AfxSocketInit(WSADATA* data = nullptr);

class CAsyncSocket : public CObject {
 public:
  static constexpr long kAllEvents = FD_READ | FD_WRITE | FD_OOB | FD_ACCEPT | FD_CONNECT | FD_CLOSE;

  CAsyncSocket();
  // Closes a socket still held. Deleted on another thread than the one its
  // notices go to, it first waits for a handler running there; a derived
  // class whose handlers use its own members closes in its destructor.
  ~CAsyncSocket() override;

  SOCKET m_hSocket;

  // A new socket bound to the port (0: any) and address (null: any), with
  // notices for `events`.
  BOOL Create(UINT nSocketPort = 0, int nSocketType = SOCK_STREAM, long lEvent = kAllEvents,
              LPCTSTR lpszSocketAddress = nullptr);
  // Takes over a socket handle; notices for `events` now come to this object,
  // through this thread's hidden window, and no longer to whoever had them.
  BOOL Attach(SOCKET hSocket, long lEvent = kAllEvents);
  // Gives the handle up without closing it; notices this object asked for stop.
  SOCKET Detach();
  BOOL AsyncSelect(long lEvent = kAllEvents);
  // Closes the handle once no handler of this object runs on another thread.
  virtual void Close();

  // FALSE with WSAEWOULDBLOCK while the connection is under way; OnConnect
  // tells the outcome. A host name that does not resolve fails with WSAEINVAL.
  BOOL Connect(LPCTSTR lpszHostAddress, UINT nHostPort);
  BOOL Connect(const SOCKADDR* lpSockAddr, int nSockAddrLen);
  BOOL Listen(int nConnectionBacklog = 5);
  // The connected socket gets the new handle with this socket's notices.
  virtual BOOL Accept(CAsyncSocket& rConnectedSocket, SOCKADDR* lpSockAddr = nullptr, int* lpSockAddrLen = nullptr);
  virtual int Send(const void* lpBuf, int nBufLen, int nFlags = 0);
  virtual int Receive(void* lpBuf, int nBufLen, int nFlags = 0);

  static int GetLastError();
  static void SetLastError(int nErrorCode);

  // The notices. OnSend comes once when a connection is made and then only
  // after a Send failed with WSAEWOULDBLOCK and room freed up.
  virtual void OnReceive(int nErrorCode);
  virtual void OnSend(int nErrorCode);
  virtual void OnOutOfBandData(int nErrorCode);
  virtual void OnAccept(int nErrorCode);
  virtual void OnConnect(int nErrorCode);
  virtual void OnClose(int nErrorCode);

 private:
  BOOL Bind(UINT nSocketPort, LPCTSTR lpszSocketAddress);
  void Register(SOCKET s, HWND window);
  void Unregister();

  HWND m_hNotifyWnd = nullptr;  // the hidden window this socket's notices go to
};
