// The client's one link to the game server: a connection socket with the
// packet cipher, reached directly or through the lobby's proxy, and one
// synchronous operation per generic request of the game protocol. Everything
// runs on the UI thread and blocks it for at most the request's time-out.
#pragma once

#include "client/app/app_links.h"
#include "net/proxy_socket.h"
#include "net/vek_socket.h"
#include "platform/mfc/afx.h"

class CGameApp;

// Releases a reply body that an exchange handed over.
void ReleaseReplyBody(void* body);

class CGameConnection : public CVekSocket, public GameServerLink {
 public:
  CGameConnection();
  ~CGameConnection() override;

  // ---- virtual operations behind the socket's, in slot order
  void SetupCipher() override;
  void Disconnect() override;
  // *proxyFailed becomes 1 only when the proxy tunnel failed; the caller zeroes it.
  BOOL Connect(const char* name, const char* host, int port, int* proxyFailed) override;
  CString GetProxyHost() override;
  void SetNotifyThread(DWORD threadId) override;
  void LoadProxySettings(const char* iniPath) override;
  // One exchange. A waited one hands over the reply's id, length and body
  // (the caller releases it with ReleaseReplyBody); an unwaited one succeeds
  // once sent, with id 0 and no body.
  virtual BOOL DoRequest(CString* err, int id, int* length, const void* body, int* replyId, void** replyBody,
                         BOOL wait);
  virtual int GetRequestTimeout(int id);
  // The code's text into *err; a code without one leaves it as it was.
  virtual void ResultText(CString* err, int code);
  virtual CGameApp* GetApp();
  BOOL AskLeave() override;
  int GetConnectionId() override { return CVekSocket::GetConnectionId(); }
  BOOL RefreshGameData() override;
  BOOL CheckVersion(CString* err, int* needMajor, int* needMinor) override;
  BOOL EnterGame(CString* err) override;
  virtual BOOL SendStart(CString* err);
  BOOL LeaveGame(int userId, int chair) override;
  virtual BOOL SendChat(const char* text);
  virtual BOOL CallPlayer(int userId);
  virtual BOOL SendValue(int value);
  // Fills a 208-byte enter body; FALSE, with nothing written, without an own record.
  virtual BOOL BuildEnterRequest(void* body);
  virtual void CopyEnterData(const void* reply, int length);

 protected:
  // Seconds for the TCP connection or the proxy tunnel.
  virtual int GetConnectTimeout() { return 10; }
  // The request header every body but the enter and leave bodies starts with.
  void FillHeader(void* body);
  // Copies at most the table image's size into the game information's image.
  void CopyTableImage(const void* data, int length);

  int m_nNeedProxy = 0;
  int m_nProxyPort = 0;
  int m_nProxyType = 0;
  char m_szProxyHost[32] = {};
  char m_szProxyUser[32] = {};
  char m_szProxyPwd[32] = {};
  DWORD m_dwNotifyThread = 0;
  CProxyConnectSocket m_proxy;

  char m_szName[32] = {};
  char m_szHost[64] = {};
  int m_nPort = 0;
};
