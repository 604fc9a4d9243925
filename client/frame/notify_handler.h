// The notification dispatch: every server notification of the current
// connection to its handler. A body shorter than what its handler reads is
// refused and logged before any handler runs.
#pragma once

#include <cstddef>

#include "platform/types.h"

class CGameNotifyHandler {
 public:
  virtual ~CGameNotifyHandler() = default;
  // FALSE when the body was refused; an id without a handler is ignored (TRUE).
  virtual BOOL Dispatch(int id, const void* body, size_t length);
  virtual void OnScoresChanged(const void* body, size_t length);
  virtual void OnGameAborted(const void* body, size_t length);
  virtual void OnChat(const void* body, size_t length);
  virtual void OnCallPlayer(const void* body, size_t length);
  virtual void OnHallForward(const void* body, size_t length);
  virtual void OnLookOnLeft(const void* body, size_t length);
  virtual void OnSilverShort(const void* body, size_t length);

 protected:
  // The body check shared by every level; logs the refusal.
  static BOOL Accept(int id, const void* body, size_t length);
};

class CMJGameNotifyHandler : public CGameNotifyHandler {
 public:
  BOOL Dispatch(int id, const void* body, size_t length) override;
  void OnScoresChanged(const void* body, size_t length) override;
  void OnGameAborted(const void* body, size_t length) override;

  virtual void OnGameStarted(const void* body, size_t length);
  virtual void OnGameResult(const void* body, size_t length);
  virtual void OnPlayerReady(const void* body, size_t length);
  virtual void OnTileDiscarded(const void* body, size_t length);
  virtual void OnTileDrawn(const void* body, size_t length);
  virtual void OnKanPaiAsk(const void* body, size_t length);
  virtual void OnKanPaiReply(const void* body, size_t length);
  virtual void OnOwnHand(const void* body, size_t length);
  virtual void OnTurnTimeout(const void* body, size_t length);
  virtual void OnPengCalled(const void* body, size_t length);
  virtual void OnPengMade(const void* body, size_t length);
  virtual void OnChiCalled(const void* body, size_t length);
  virtual void OnChiMade(const void* body, size_t length);
  virtual void OnKongCalled(const void* body, size_t length);
  virtual void OnKongMade(int id, const void* body, size_t length);
  virtual void OnFlowerReplaced(const void* body, size_t length);
  virtual void OnIdleKick(const void* body, size_t length);
  virtual void OnGameNotice(const void* body, size_t length);
};

class CMJAppNotifyHandler : public CMJGameNotifyHandler {
 public:
  BOOL Dispatch(int id, const void* body, size_t length) override;
  void OnPlayerReady(const void* body, size_t length) override;
};
