/*
 * Sends the table game's moves and calls over the generic connection. The public methods pass a
 * ready-made body, or one built by SendHeaderOnly, through Exchange to DoRequest, which holds
 * requests back while the application is not online and reports failed waited ones to it. Methods
 * that wait take the reply's code, copy what the caller needs into out and release the reply.
 * Several then pass the request body on to the table game through QueueMove.
 */
#include "client/connection/mj_game_connection.h"

#include <algorithm>
#include <cstring>

#include "client/app/game_app.h"
#include "client/protocol/game_protocol.h"
#include "net/vek_log.h"

namespace {

// One size serves the Kong, Peng and Chi requests and their calls, so each body handed to those
// methods must hold a full MJClaimRequest.
constexpr int kClaimBytes = sizeof(MJClaimRequest);

// The first `want` reply bytes into out; a shorter reply leaves zeros after its end.
void CopyReply(void* out, size_t want, const void* reply, int length) {
  if (out == nullptr) return;
  // A negative length becomes 0 before the cast, which would otherwise turn it into a huge size.
  // With want at 32 and a reply of 20 bytes, 20 are copied and the last 12 zeroed.
  const size_t have = reply ? std::min(want, static_cast<size_t>(std::max(length, 0))) : 0;
  if (have > 0) std::memcpy(out, reply, have);
  std::memset(static_cast<BYTE*>(out) + have, 0, want - have);
}

// A discard request is as long as its tile count makes it, so the size comes from the count inside
// the body. memcpy reads it without asking for an aligned buffer; a null body counts as 0 tiles.
int DiscardBytes(const void* body) {
  int32_t count = 0;
  if (body) std::memcpy(&count, static_cast<const BYTE*>(body) + offsetof(MJDiscardRequest, nTileCount), 4);
  return DiscardRequestBytes(count);
}

}  // namespace

BOOL CMJGameConnection::DoRequest(CString* err, int id, int* length, const void* body, int* replyId,
                                  void** replyBody, BOOL wait) {
  // Generic requests skip both the online test and the recovery call below.
  if (id < kFirstMahjongRequest) return CGameConnection::DoRequest(err, id, length, body, replyId, replyBody, wait);
  CGameApp* app = GetApp();
  if (app && app->GetNetworkState() != CGameApp::NetworkState::Online) {
    // The table's timers still tick in the recovery's box and while the game
    // ends: their moves stay here, so no failed one stacks a second recovery.
    if (replyBody) *replyBody = nullptr;
    if (err) *err = kSendFailedText;
    VekLogPrintf("request %d not sent: the connection is being recovered or was given up", id);
    // *replyId is not written on this path, so callers that read the code, such as SendPeng, set
    // it to 0 beforehand.
    return wait ? FALSE : TRUE;
  }
  const BOOL ok = CGameConnection::DoRequest(err, id, length, body, replyId, replyBody, wait);
  if (!wait) return TRUE;
  if (ok) return TRUE;
  // A time-out leads here just as a failed send does, since the base returns FALSE for both. A
  // refusal by the server does not: that exchange succeeded.
  if (app) app->OnNetworkError();
  return FALSE;
}

// The wait blocks the UI thread, so this value is also the longest freeze a discard or draw can
// cause.
int CMJGameConnection::GetRequestTimeout(int id) {
  if (id == MJ_DISCARD || id == MJ_DRAW) return 10;
  return CGameConnection::GetRequestTimeout(id);
}

// Works on a copy of length, because DoRequest overwrites it with the reply's size, and supplies a
// code slot when the caller has none.
BOOL CMJGameConnection::Exchange(CString* err, int id, int length, const void* body, BOOL wait, int* replyId,
                                 int* replyLength, void** replyBody) {
  int n = length;
  int code = 0;
  const BOOL ok = DoRequest(err, id, &n, body, replyId ? replyId : &code, replyBody, wait);
  // After a failure n still holds the request's size, which must not pass for a reply length.
  if (replyLength) *replyLength = ok && wait ? n : 0;
  return ok;
}

// One struct serves all these requests: int4 and int5 land in its two ints, whatever the id makes
// of them, and length says how many leading bytes are sent. length must therefore not exceed
// sizeof(MJKanPaiAnswer).
BOOL CMJGameConnection::SendHeaderOnly(int id, BOOL wait, int int4, int int5, int length) {
  MJKanPaiAnswer body{};
  FillHeader(&body);
  body.nAskingUserId = int4;
  body.nAllow = int5;
  CString err;
  void* reply = nullptr;
  // The reply is asked for only when waited for, and then released unread: the result tells
  // whether the exchange worked, not what the server answered.
  const BOOL ok = Exchange(&err, id, length, &body, wait, nullptr, nullptr, wait ? &reply : nullptr);
  ReleaseReplyBody(reply);
  return ok;
}

// Without an application or a table game the move is silently dropped. A null body is queued with
// size 0.
void CMJGameConnection::QueueMove(int id, const void* body, int length) {
  CGameApp* app = GetApp();
  if (TableGame* game = app ? app->GetGame() : nullptr)
    game->QueueServerMessage(id, body, body ? static_cast<size_t>(std::max(length, 0)) : 0);
}

BOOL CMJGameConnection::AskKanPai() { return SendHeaderOnly(MJ_KANPAI_ASK, FALSE); }

BOOL CMJGameConnection::AnswerKanPai(int askerUserId, BOOL allow) {
  return SendHeaderOnly(MJ_KANPAI_ANSWER, FALSE, askerUserId, allow ? 1 : 0, sizeof(MJKanPaiAnswer));
}

BOOL CMJGameConnection::SendPass(CString* err, const void* body) {
  if (err) err->Empty();
  return Exchange(err, MJ_PASS, sizeof(MJPassRequest), body, FALSE, nullptr, nullptr, nullptr);
}

int CMJGameConnection::SendHu(CString* err, const void* body) {
  if (err) err->Empty();
  int replyId = 0;
  void* reply = nullptr;
  if (!Exchange(err, MJ_HU, sizeof(MJHuRequest), body, TRUE, &replyId, nullptr, &reply)) return 0;
  ReleaseReplyBody(reply);
  // Queued after any answer, before anyone looks at the code; the caller learns from the return
  // value whether the move was accepted.
  QueueMove(MJ_HU, body, sizeof(MJHuRequest));
  return replyId;
}

// id selects the request to send, while the handling of the answer stays the same. out is written
// only on MJ_RESULT_OK and otherwise keeps its contents; no move is queued here.
BOOL CMJGameConnection::SendKong(CString* err, int id, const void* body, void* out, int* replyId) {
  if (err) err->Empty();
  int local = 0;
  // The local takes over when the caller passes no replyId, so the code can still be tested below.
  int* code = replyId ? replyId : &local;
  *code = 0;
  int length = 0;
  void* reply = nullptr;
  BOOL ok = Exchange(err, id, kClaimBytes, body, TRUE, code, &length, &reply);
  ok = ok && *code == MJ_RESULT_OK;
  if (ok) CopyReply(out, sizeof(MJDrawAnswer), reply, length);
  ReleaseReplyBody(reply);
  return ok;
}

BOOL CMJGameConnection::SendPeng(CString* err, int* replyId, const void* body) {
  if (err) err->Empty();
  int local = 0;
  int* code = replyId ? replyId : &local;
  *code = 0;
  void* reply = nullptr;
  if (!Exchange(err, MJ_PENG, kClaimBytes, body, TRUE, code, nullptr, &reply)) return FALSE;
  ReleaseReplyBody(reply);
  // As with the other queued moves, the log is told once the server has answered, even with a
  // refusal; only the return value reflects the code.
  QueueMove(MJ_PENG_MADE, body, kClaimBytes);
  return *code == MJ_RESULT_OK;
}

BOOL CMJGameConnection::SendChi(CString* err, const void* body, int* replyId) {
  if (err) err->Empty();
  int local = 0;
  int* code = replyId ? replyId : &local;
  *code = 0;
  void* reply = nullptr;
  if (!Exchange(err, MJ_CHI, kClaimBytes, body, TRUE, code, nullptr, &reply)) return FALSE;
  ReleaseReplyBody(reply);
  QueueMove(MJ_CHI_MADE, body, kClaimBytes);
  return *code == MJ_RESULT_OK;
}

BOOL CMJGameConnection::SendChiCall(CString* err, const void* body) {
  if (err) err->Empty();
  return Exchange(err, MJ_CHI_CALL, kClaimBytes, body, FALSE, nullptr, nullptr, nullptr);
}

BOOL CMJGameConnection::SendPengCall(CString* err, const void* body) {
  if (err) err->Empty();
  return Exchange(err, MJ_PENG_CALL, kClaimBytes, body, FALSE, nullptr, nullptr, nullptr);
}

// Waits for its answer, unlike SendChiCall and SendPengCall, because the reply fills out.
BOOL CMJGameConnection::SendKongCall(CString* err, const void* body, void* out) {
  if (err) err->Empty();
  int replyId = 0;
  int length = 0;
  void* reply = nullptr;
  BOOL ok = Exchange(err, MJ_KONG_CALL, kClaimBytes, body, TRUE, &replyId, &length, &reply);
  ok = ok && replyId == MJ_RESULT_OK;
  if (ok) CopyReply(out, kKongCallAnswerBytes, reply, length);
  ReleaseReplyBody(reply);
  return ok;
}

BOOL CMJGameConnection::SendDiscard(CString* err, const void* body) {
  if (err) err->Empty();
  int replyId = 0;
  void* reply = nullptr;
  if (!Exchange(err, MJ_DISCARD, DiscardBytes(body), body, TRUE, &replyId, nullptr, &reply)) return FALSE;
  ReleaseReplyBody(reply);
  QueueMove(MJ_TILE_DISCARDED, body, DiscardBytes(body));
  // A refused discard is no success, whatever the move log was told.
  return replyId == MJ_RESULT_OK;
}

// Sends the same request as SendDiscard, but queues nothing and returns the raw code, so the
// caller can tell one refusal from another.
int CMJGameConnection::SendDiscardEx(CString* err, const void* body) {
  if (err) err->Empty();
  int replyId = 0;
  void* reply = nullptr;
  if (!Exchange(err, MJ_DISCARD, DiscardBytes(body), body, TRUE, &replyId, nullptr, &reply))
    return MJ_RESULT_REFUSED;
  ReleaseReplyBody(reply);
  return replyId;
}

BOOL CMJGameConnection::SendAutoDiscard(CString* err, const void* body) {
  if (err) err->Empty();
  return Exchange(err, MJ_DISCARD, DiscardBytes(body), body, FALSE, nullptr, nullptr, nullptr);
}

// id goes to the server and queueId to the move log, both with the same body. On MJ_RESULT_OK out
// is filled and the result is TRUE. On MJ_RESULT_DRAW_REFUSED only nTile in out changes, to -1.
// Any other code leaves out as it was, so a caller should preset it.
BOOL CMJGameConnection::SendDrawLike(CString* err, int id, int length, int queueId, const void* body, void* out) {
  if (err) err->Empty();
  int replyId = 0;
  int replyLength = 0;
  void* reply = nullptr;
  if (!Exchange(err, id, length, body, TRUE, &replyId, &replyLength, &reply)) return FALSE;
  QueueMove(queueId, body, length);
  BOOL ok = FALSE;
  if (replyId == MJ_RESULT_OK) {
    CopyReply(out, sizeof(MJDrawAnswer), reply, replyLength);
    ok = TRUE;
  } else if (replyId == MJ_RESULT_DRAW_REFUSED && out != nullptr) {
    const int32_t none = -1;
    std::memcpy(static_cast<BYTE*>(out) + offsetof(MJDrawAnswer, nTile), &none, 4);
  }
  ReleaseReplyBody(reply);
  return ok;
}

BOOL CMJGameConnection::SendDraw(CString* err, const void* body, void* out) {
  return SendDrawLike(err, MJ_DRAW, sizeof(MJDrawRequest), MJ_TILE_DRAWN, body, out);
}

BOOL CMJGameConnection::SendAutoDraw(CString* err, const void* body) {
  if (err) err->Empty();
  return Exchange(err, MJ_DRAW, sizeof(MJDrawRequest), body, FALSE, nullptr, nullptr, nullptr);
}

BOOL CMJGameConnection::SendFlowerReplace(CString* err, const void* body, void* out) {
  return SendDrawLike(err, MJ_FLOWER_REPLACE, sizeof(MJFlowerReplaceRequest), MJ_FLOWER_REPLACED, body, out);
}

// Blocks until the answer is in, though its code is not looked at.
BOOL CMJGameConnection::ReportIdle() { return SendHeaderOnly(MJ_IDLE_REPORT, TRUE); }

BOOL CMJGameConnection::SendGameNotice(int kind) { return SendHeaderOnly(MJ_GAME_NOTICE, FALSE, kind); }

BOOL CMJGameConnection::SendSignal() { return SendHeaderOnly(MJ_SIGNAL, FALSE); }

int CMJAppConnection::GetRequestTimeout(int id) { return CMJGameConnection::GetRequestTimeout(id); }

void CMJAppConnection::ResultText(CString* err, int code) { CMJGameConnection::ResultText(err, code); }

void CMJAppConnection::CopyEnterData(const void* reply, int length) { CMJGameConnection::CopyEnterData(reply, length); }

// Both casts give null on a mismatch, so an application of another kind or a connection of another
// class ends in null as well, and callers must test the result.
CMJGameConnection* GetMJConnection() {
  CWinApp* app = AfxGetApp();
  auto* base = dynamic_cast<CGameAppBase*>(app);
  return base ? dynamic_cast<CMJGameConnection*>(base->GetConnection()) : nullptr;
}
