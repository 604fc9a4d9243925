// The mahjong level of the game connection: the table game's requests. A
// waited one (id 220001 and above) that fails starts the application's
// network-error recovery once; an unwaited one reports success even unsent.
// Answered move requests hand their request body, relabelled with the move's
// notification id, to the table game's move log.
#pragma once

#include "client/connection/game_connection.h"

constexpr int kFirstMahjongRequest = 220001;

class CMJGameConnection : public CGameConnection {
 public:
  BOOL DoRequest(CString* err, int id, int* length, const void* body, int* replyId, void** replyBody,
                 BOOL wait) override;
  int GetRequestTimeout(int id) override;

  // ---- in slot order
  virtual BOOL AskKanPai();
  virtual BOOL AnswerKanPai(int askerUserId, BOOL allow);
  virtual BOOL SendPass(CString* err, const void* body);
  // The reply's code, 0 when the exchange failed.
  virtual int SendHu(CString* err, const void* body);
  // out receives 32 reply bytes (zero beyond a shorter reply) on MJ_RESULT_OK.
  virtual BOOL SendKong(CString* err, int id, const void* body, void* out, int* replyId);
  virtual BOOL SendPeng(CString* err, int* replyId, const void* body);
  virtual BOOL SendChi(CString* err, const void* body, int* replyId);
  virtual BOOL SendChiCall(CString* err, const void* body);
  virtual BOOL SendPengCall(CString* err, const void* body);
  // out receives 48 reply bytes on MJ_RESULT_OK.
  virtual BOOL SendKongCall(CString* err, const void* body, void* out);
  virtual BOOL SendDiscard(CString* err, const void* body);
  // The reply's code, MJ_RESULT_REFUSED when the exchange failed.
  virtual int SendDiscardEx(CString* err, const void* body);
  virtual BOOL SendAutoDiscard(CString* err, const void* body);
  // out receives 32 reply bytes on MJ_RESULT_OK; int 1 of out is -1 when refused.
  virtual BOOL SendDraw(CString* err, const void* body, void* out);
  virtual BOOL SendAutoDraw(CString* err, const void* body);
  virtual BOOL SendFlowerReplace(CString* err, const void* body, void* out);
  virtual BOOL ReportIdle();
  virtual BOOL SendGameNotice(int kind);
  virtual BOOL SendSignal();

 protected:
  // A table game's body sent as it stands; *replyBody only when asked for.
  BOOL Exchange(CString* err, int id, int length, const void* body, BOOL wait, int* replyId, int* replyLength,
                void** replyBody);
  // A body of the header and up to two ints, built here.
  BOOL SendHeaderOnly(int id, BOOL wait, int int4 = 0, int int5 = 0, int length = 32);
  // Hands the move log the bytes that were sent.
  void QueueMove(int id, const void* body, int length);
  // The draw and the flower replacement: the same reply use.
  BOOL SendDrawLike(CString* err, int id, int length, int queueId, const void* body, void* out);
};

// The application's connection.
class CMJAppConnection : public CMJGameConnection {
 public:
  int GetRequestTimeout(int id) override;
  void ResultText(CString* err, int code) override;
  void CopyEnterData(const void* reply, int length) override;
};

// The running application's mahjong connection, null without one.
CMJGameConnection* GetMJConnection();
