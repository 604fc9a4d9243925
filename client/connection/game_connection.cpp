/*
 * Links the client to the game server: Connect opens the socket directly or through a proxy
 * tunnel, and DoRequest then runs each game request as one blocking exchange. The request methods
 * fill a fixed-size body, most of them starting with the header that FillHeader takes from the
 * application. A method that asks for the reply body owns it and has to hand it to
 * ReleaseReplyBody. LoadProxySettings and SetNotifyThread only store values that Connect reads, so
 * they must run before it. DoRequest, GetRequestTimeout and ResultText are virtual, so a derived
 * class can change how the requests here are sent, timed and worded.
 */
#include "client/connection/game_connection.h"

#include <algorithm>
#include <cstring>

#include "client/app/client_utils.h"
#include "client/app/game_app.h"
#include "client/protocol/game_protocol.h"
#include "net/vek_log.h"
#include "net/vek_wire.h"
#include "rules/records.h"

namespace {

// In milliseconds, and handed to both Attach and Open; GetConnectTimeout, passed beside it to
// Open, counts seconds.
constexpr DWORD kHandshakeMs = 10000;
constexpr const char kNotConnectedText[] = "与服务器连接已经断开。";
constexpr const char kTimeoutText[] = "请求处理超时。";
constexpr const char kBusyText[] = "服务器繁忙，请稍候再试。";
constexpr const char kTooOldText[] = "您的游戏程序太旧了,必须下载新的程序才能玩游戏。";
constexpr const char kUpdatingText[] = "服务正在更新中，请稍候再试。";
constexpr const char kNeedUpdateText[] = "您的游戏程序需要更新。";
constexpr const char kNoObjectText[] = "对象不存在。";

// A bounded copy that always ends with a NUL.
void CopyText(char* dst, size_t size, const char* src) {
  // Stopping at size - 1 leaves room for the NUL: a 40-character name in a 32-byte field keeps 31
  // characters. A null src copies nothing. size must not be 0, because size - 1 would wrap around.
  size_t n = src ? strnlen(src, size - 1) : 0;
  std::memcpy(dst, src ? src : "", n);
  // Clears the whole tail, not just one byte, so nothing of a longer earlier text stays behind the
  // new one.
  std::memset(dst + n, 0, size - n);
}

// The array reference ties the function to buffers of exactly 32 chars, which the three proxy text
// fields are; changing the length of one of them stops the build here.
void ReadProfileText(const char* key, char (&out)[32], const char* ini) {
  ::GetPrivateProfileStringA("PROXY", key, "", out, sizeof out, ini);
  out[sizeof out - 1] = '\0';
}

}  // namespace

// Wraps the pointer in an otherwise zeroed message, since VekFreeMessageBody takes a message and
// not a bare body.
void ReleaseReplyBody(void* body) {
  VekMessage m{};
  m.pBody = static_cast<BYTE*>(body);
  VekFreeMessageBody(&m);
}

CGameConnection::CGameConnection() : CVekSocket(nullptr, 0, 0, 0, 1) {}

CGameConnection::~CGameConnection() {
  m_proxy.Close();
  // The worker calls virtual steps of this object: it must be gone first.
  CVekSocket::Close();
}

void CGameConnection::SetupCipher() { SetCodec(kPacketCipherKey, kPacketCipherBits, VEK_CODEC_ENCRYPT, 0); }

void CGameConnection::Disconnect() {
  m_proxy.Close();
  CVekSocket::Close();
}

// Drops the earlier link first, then either tunnels through the proxy and adopts its socket or
// opens the host directly. Both ways hand over the same greeting, notify thread and handshake
// limit, so a change to one call belongs in the other too.
BOOL CGameConnection::Connect(const char* name, const char* host, int port, int* proxyFailed) {
  CVekSocket::Close();
  CWaitCursor wait;
  BOOL ok = FALSE;
  if (m_nNeedProxy != 0) {
    if (!m_proxy.ConnectWithTimeout(host, static_cast<UINT>(port), m_nProxyType, m_szProxyHost, m_nProxyPort,
                                    m_szProxyUser, m_szProxyPwd, GetConnectTimeout())) {
      VekLogPrintf("connect: no tunnel through proxy %s:%d (error %d)", m_szProxyHost, m_nProxyPort,
                   m_proxy.GetProxyError());
      // Set only for a failed tunnel. When the tunnel stands and Attach fails, the flag stays as
      // it was, which lets the caller tell proxy trouble from server trouble.
      if (proxyFailed) *proxyFailed = 1;
      return FALSE;
    }
    // The handle changes owner: only the connection may close it from now on.
    const SOCKET s = m_proxy.Detach();
    ok = Attach(s, nullptr, m_dwNotifyThread, 0, kGreeting, kGreetingLength, kHandshakeMs);
  } else {
    ok = Open(host, port, GetConnectTimeout(), nullptr, m_dwNotifyThread, 0, kGreeting, kGreetingLength,
              kHandshakeMs);
  }
  // Stored on success only, so after a failed attempt these fields still describe the last link
  // that worked.
  if (ok) {
    CopyText(m_szName, sizeof m_szName, name);
    CopyText(m_szHost, sizeof m_szHost, host);
    m_nPort = port;
  }
  return ok;
}

CString CGameConnection::GetProxyHost() { return CString(m_szProxyHost); }

// Connect passes the id on, so a change counts from the next Connect.
void CGameConnection::SetNotifyThread(DWORD threadId) { m_dwNotifyThread = threadId; }

// Missing numbers fall back to no proxy, port 1080 and SOCKS5. Connect reads the fields, so new
// settings do not touch a link that is already open.
void CGameConnection::LoadProxySettings(const char* iniPath) {
  m_nNeedProxy = static_cast<int>(::GetPrivateProfileIntA("PROXY", "Need", 0, iniPath));
  m_nProxyPort = static_cast<int>(::GetPrivateProfileIntA("PROXY", "Port", 1080, iniPath));
  m_nProxyType = static_cast<int>(::GetPrivateProfileIntA("PROXY", "Sock", PROXYTYPE_SOCKS5, iniPath));
  ReadProfileText("Host", m_szProxyHost, iniPath);
  ReadProfileText("User", m_szProxyUser, iniPath);
  ReadProfileText("pwd", m_szProxyPwd, iniPath);
}

// *length works both ways: the request's size going in, the reply's size coming out. A null length
// sends no body, whatever body points to. After a failure *length still holds the request's size,
// so the result must be checked before it is read as a reply length.
BOOL CGameConnection::DoRequest(CString* err, int id, int* length, const void* body, int* replyId,
                                void** replyBody, BOOL wait) {
  CWaitCursor cursor;
  // Cleared before anything can fail, so a caller may release the pointer on each of its paths.
  if (replyBody) *replyBody = nullptr;
  if (!IsAlive()) {
    if (replyId) *replyId = RESULT_NOT_CONNECTED;
    if (err) *err = kNotConnectedText;
    return FALSE;
  }
  const int bodyLength = length ? *length : 0;
  VekEnvelope envelope{static_cast<int32_t>(GetSocket()), 0, wait ? 1 : 0, 0, {0, 0}};
  VekMessage request{};
  request.header.nId = id;
  request.nBodyLength = bodyLength;
  request.pBody = bodyLength > 0 ? static_cast<BYTE*>(const_cast<void*>(body)) : nullptr;
  VekMessage reply{};
  int timedOut = 0;
  // A negative time-out would become a huge DWORD in the cast below, hence the lower bound of 0. A
  // time-out of 10 seconds is passed as 10000 ms.
  const int seconds = std::max(0, GetRequestTimeout(id));
  if (!SendRequest(&envelope, &request, &reply, &timedOut, static_cast<DWORD>(seconds) * 1000, 0, 0, 1)) {
    VekFreeMessageBody(&reply);
    // Only the time-out writes a code to *replyId; after a failed send it keeps the caller's
    // value, so callers preset it.
    if (timedOut) {
      if (replyId) *replyId = RESULT_TIMEOUT;
      if (err) *err = kTimeoutText;
    } else if (err) {
      *err = kSendFailedText;
    }
    VekLogPrintf("request %d failed: %s", id, timedOut ? "no reply in time" : "not sent");
    return FALSE;
  }
  if (length) *length = reply.nBodyLength;
  if (replyId) *replyId = reply.header.nId;
  // The body changes owner when the caller asked for it; otherwise it is freed here, or it would
  // leak.
  if (replyBody)
    *replyBody = reply.pBody;
  else
    VekFreeMessageBody(&reply);
  if (err) ResultText(err, reply.header.nId);
  // TRUE says that the exchange took place, not that the server agreed: a refusal also returns
  // TRUE, with its code in *replyId.
  return TRUE;
}

// The leading :: picks the free function here and in ResultText; without it the member would call
// itself without end.
int CGameConnection::GetRequestTimeout(int id) { return ::GetRequestTimeout(id); }

void CGameConnection::ResultText(CString* err, int code) {
  if (const char* text = ::ResultText(code); text != nullptr && err != nullptr) *err = text;
}

// The cast gives null when the running application is not a CGameApp, so callers test the result.
CGameApp* CGameConnection::GetApp() { return dynamic_cast<CGameApp*>(AfxGetApp()); }

// Copies through an untyped pointer, so body must start with the header and be at least that long.
// Without an application the header goes out as zeros.
void CGameConnection::FillHeader(void* body) {
  GameRequestHeader h{};
  // The values are assigned by position, so their order has to follow the fields of
  // GameRequestHeader.
  if (CGameApp* app = GetApp()) h = {app->GetUserID(), app->GetRoomID(), app->GetTableNo(), app->GetChairNo()};
  std::memcpy(body, &h, sizeof h);
}

// TRUE only when the server answers that the game is not over. FALSE covers any other answer and a
// failed exchange alike.
BOOL CGameConnection::AskLeave() {
  GameHeaderRequest body{};
  FillHeader(&body);
  CString err;
  int length = sizeof body;
  int replyId = 0;
  void* reply = nullptr;
  const BOOL ok = DoRequest(&err, GAME_ASK_LEAVE, &length, &body, &replyId, &reply, TRUE);
  ReleaseReplyBody(reply);
  return ok && replyId == RESULT_GAME_NOT_OVER;
}

void CGameConnection::CopyTableImage(const void* data, int length) {
  CGameApp* app = GetApp();
  void* image = app ? app->GetGameOptions() : nullptr;
  if (image == nullptr || data == nullptr || length <= 0) return;
  // kEnterGameReplySize is the only upper bound, so the application's image must hold at least
  // that many bytes. A shorter reply overwrites just the start and leaves the rest of the image as
  // it was.
  const size_t n = std::min(static_cast<size_t>(length), kEnterGameReplySize);
  if (n < static_cast<size_t>(length)) VekLogPrintf("table image of %d bytes cut to %zu", length, n);
  std::memcpy(image, data, n);
}

BOOL CGameConnection::RefreshGameData() {
  GameHeaderRequest body{};
  FillHeader(&body);
  CString err;
  int length = sizeof body;
  int replyId = 0;
  void* reply = nullptr;
  BOOL ok = DoRequest(&err, GAME_REFRESH_DATA, &length, &body, &replyId, &reply, TRUE);
  // An answered request may still be a refusal or carry no body; the image is touched only when
  // the code and the body are both there.
  ok = ok && reply != nullptr && replyId == MJ_RESULT_OK;
  if (ok) CopyTableImage(reply, length);
  ReleaseReplyBody(reply);
  return ok;
}

BOOL CGameConnection::CheckVersion(CString* err, int* needMajor, int* needMinor) {
  int length = 0;
  int replyId = 0;
  void* reply = nullptr;
  CString text;
  // An answer without a body counts as a failure too. The exchange's own text stays in the local
  // string, and the caller gets the busy text instead.
  if (!DoRequest(&text, GAME_CHECK_VERSION, &length, nullptr, &replyId, &reply, TRUE) || reply == nullptr) {
    ReleaseReplyBody(reply);
    if (err) *err = kBusyText;
    return FALSE;
  }
  // A shorter reply reads as zeros beyond its end.
  GameVersionReply v{};
  std::memcpy(&v, reply, std::min(static_cast<size_t>(std::max(length, 0)), sizeof v));
  ReleaseReplyBody(reply);
  CGameApp* app = GetApp();
  const int ownMajor = app ? app->GetVersionMajor() : kProtocolMajor;
  const int ownMinor = app ? app->GetVersionMinor() : kProtocolMinor;
  const char* text2 = nullptr;
  if (v.nMajor > ownMajor) {
    text2 = kTooOldText;
    if (needMajor) *needMajor = v.nMajor;
  } else if (v.nMajor < ownMajor) {
    text2 = kUpdatingText;
  } else if (v.nMinor > ownMinor) {
    text2 = kNeedUpdateText;
    if (needMinor) *needMinor = v.nMinor;
  } else if (v.nMinor < ownMinor) {
    text2 = kUpdatingText;
  }
  if (text2 == nullptr) return TRUE;
  VekLogPrintf("version check: the server speaks %d.%d", v.nMajor, v.nMinor);
  if (err) *err = text2;
  return FALSE;
}

BOOL CGameConnection::EnterGame(CString* err) {
  EnterGameRequest body{};
  BuildEnterRequest(&body);
  // BuildEnterRequest leaves the body zeroed when it finds no own record, so a user id of 0 shows
  // its failure and nothing is sent.
  if (body.nUserId == 0) {
    if (err) *err = kNoObjectText;
    return FALSE;
  }
  int length = sizeof body;
  int replyId = 0;
  void* reply = nullptr;
  if (!DoRequest(err, GAME_ENTER, &length, &body, &replyId, &reply, TRUE)) return FALSE;
  if (replyId != GAME_ENTER_OK) {
    ReleaseReplyBody(reply);
    return FALSE;
  }
  CGameApp* app = GetApp();
  BOOL playing = FALSE;
  // An accepted entry without a body still enters the game, but the player is not marked as
  // playing.
  if (length > 0 && reply != nullptr) {
    // Only a hand under way makes a seated player a playing one.
    GameOptionRecord head{};
    std::memcpy(&head, reply, std::min(static_cast<size_t>(length), sizeof head));
    playing = app != nullptr && !app->IsLookOn() && (head.nState & 0x1) != 0;
    CopyEnterData(reply, length);
  }
  if (app) app->SetPlaying(playing);
  ReleaseReplyBody(reply);
  return TRUE;
}

// Unwaited: TRUE means that the request went out, and the server's answer is not seen here.
// LeaveGame, SendChat, CallPlayer and SendValue work the same way.
BOOL CGameConnection::SendStart(CString* err) {
  if (err) err->Empty();
  GameHeaderRequest body{};
  FillHeader(&body);
  int length = sizeof body;
  int replyId = 0;
  return DoRequest(err, GAME_START, &length, &body, &replyId, nullptr, FALSE);
}

// userId may be someone else at the own table: nOtherUser is then 1, and the own seat and id
// travel alongside the leaving player's.
BOOL CGameConnection::LeaveGame(int userId, int chair) {
  LeaveGameRequest body{};
  body.nUserId = userId;
  body.nChairNo = chair;
  if (CGameApp* app = GetApp()) {
    body.nRoomId = app->GetRoomID();
    body.nTableNo = app->GetTableNo();
    body.nOtherUser = userId != app->GetUserID() ? 1 : 0;
    body.nOwnTableNo = app->GetTableNo();
    body.nOwnChairNo = app->GetChairNo();
    body.nOwnUserId = app->GetUserID();
  }
  GetMachineID(body.szMachineId);
  CString err;
  int length = sizeof body;
  int replyId = 0;
  return DoRequest(&err, GAME_LEAVE, &length, &body, &replyId, nullptr, FALSE);
}

BOOL CGameConnection::SendChat(const char* text) {
  GameChatRequest body{};
  FillHeader(&body);
  GetMachineID(body.szMachineId);
  // The full fixed-size body is sent however short the text is; a null text goes out as an empty
  // one.
  SetChatText(body, text ? text : "");
  CString err;
  int length = sizeof body;
  int replyId = 0;
  return DoRequest(&err, GAME_CHAT, &length, &body, &replyId, nullptr, FALSE);
}

BOOL CGameConnection::CallPlayer(int userId) {
  GameCallPlayerRequest body{};
  FillHeader(&body);
  body.nCalledUserId = userId;
  CGameApp* app = GetApp();
  // Without an application there is no seat to look up, and the chair goes out as -1.
  body.nCalledChair = app ? app->GetUserChairNo(userId) : -1;
  CString err;
  int length = sizeof body;
  int replyId = 0;
  return DoRequest(&err, GAME_CALL_PLAYER, &length, &body, &replyId, nullptr, FALSE);
}

BOOL CGameConnection::SendValue(int value) {
  GameSendValueRequest body{};
  FillHeader(&body);
  body.nValue = value;
  CString err;
  int length = sizeof body;
  int replyId = 0;
  return DoRequest(&err, GAME_SEND_VALUE, &length, &body, &replyId, nullptr, FALSE);
}

// Gathers the request from three sources: the own player record, the application's seat data and
// the room record. It is built in a local and copied once complete, so a failure leaves the
// caller's buffer untouched.
BOOL CGameConnection::BuildEnterRequest(void* body) {
  CGameApp* app = GetApp();
  const GamePlayerRecord* own = app ? app->FindUser(app->GetUserID()) : nullptr;
  if (own == nullptr || body == nullptr) return FALSE;
  // own can be non-null only when app is, so app needs no further test from here on.
  const GameRoomRecord& room = app->GetRoom();
  EnterGameRequest r{};
  r.nUserId = own->nUserID;
  r.nPlayerFlags = own->nFlags;
  r.nGameId = app->GetGameID();
  r.nRoomId = app->GetRoomID();
  r.nTableNo = app->GetTableNo();
  r.nChairNo = app->GetChairNo();
  GetMachineID(r.szMachineId);
  r.nLookOn = app->IsLookOn();
  r.nScore = own->nScore;
  r.nSilver = own->nSilver;
  r.nPlayerInt21 = own->nLevel;
  r.nQuickCatch = app->IsQuickCatch() ? 1 : 0;
  r.nRoomOptions = room.nOptions;
  r.nRoomInt74 = room.nInt74;
  r.nRoomInt73 = room.nInt73;
  r.nRoomInt76 = room.nInt76;
  r.nRoomInt77 = room.nInt77;
  r.nRoomInt78 = room.nInt78;
  r.nRoomInt79 = room.nInt79;
  std::memcpy(body, &r, sizeof r);
  return TRUE;
}

void CGameConnection::CopyEnterData(const void* reply, int length) {
  if (length > 0) CopyTableImage(reply, length);
}
