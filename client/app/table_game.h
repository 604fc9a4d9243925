// What the framework asks of the table game: the one object the application
// holds, the engine pane hosts and the notification dispatch drives. The
// framework sees it only through this interface, so it never depends on the
// table game's own library.
#pragma once

#include <cstddef>

#include "client/app/seat_map.h"
#include "platform/types.h"

class CDC;

class TableGame {
 public:
  virtual ~TableGame() = default;

  // 2 selects the engine table pane, 1 the GDI one.
  virtual int GetVersion() const = 0;
  // The seat map the application's setters write directly.
  virtual CSeatMap* GetSeatMap() = 0;

  // A successful move's request body, relabelled with the move's notification id.
  virtual void QueueServerMessage(int id, const void* body, size_t length) = 0;

  // Notifications; the body belongs to the caller and lives during the call,
  // length is what the frame carried.
  virtual void OnGameStart() = 0;
  virtual void OnGameResult(const void* body, size_t length) = 0;
  virtual void OnFlowerReplaced(const void* body, size_t length) = 0;
  virtual void OnTileDiscarded(const void* body, size_t length) = 0;
  virtual void OnTileDrawn(const void* body, size_t length) = 0;
  virtual void OnTurnTimeout(const void* body, size_t length) = 0;
  virtual void OnPengMade(const void* body, size_t length) = 0;
  virtual void OnPengCalled(const void* body, size_t length) = 0;
  virtual void OnChiMade(const void* body, size_t length) = 0;
  virtual void OnChiCalled(const void* body, size_t length) = 0;
  virtual void OnKongCalled(const void* body, size_t length) = 0;
  virtual void OnKongMade(int id, const void* body, size_t length) = 0;
  virtual void OnOwnHand(const void* body, size_t length) = 0;
  virtual void OnKanPaiReply(const void* body, size_t length) = 0;
  virtual void OnGameNotice(const void* body, size_t length) = 0;
  virtual void ShowReadyIcon(int chair) = 0;

  // Seat plates and display.
  virtual void GetSeatAreaRect(int position, RECT* out) = 0;
  virtual void DrawInfoText(int position) = 0;
  virtual void ResetTable() = 0;
  virtual void RestoreTable() = 0;
  virtual void RedrawTable(int mode) = 0;
  // What the engine pane calls once a hand is finished (its own name: the
  // table game keeps ResetForNextHand for its real reset).
  virtual void ResetAfterHandFinished() = 0;
  virtual void UpdatePlayerLabels() = 0;
  virtual void OnSkinChanged() = 0;
  virtual void OnViewDestroyed() = 0;

  // The GDI table pane (version 1).
  virtual void OnCmdStart() = 0;
  virtual void OnCmdPeng() = 0;
  virtual void OnCmdKong() = 0;
  virtual void OnCmdChi() = 0;
  virtual void OnCmdHu() = 0;
  virtual void OnCmdPass() = 0;
  virtual void OnCmdExtra(int index) = 0;  // buttons 1815 + index, index 0..4
  virtual BOOL HasExtraButton(int index) = 0;
  virtual void PaintTable(CDC* dc) = 0;
  virtual void CreateSceneParts() = 0;
  virtual void ShowStartControls(int show) = 0;
  virtual void OnViewMouseMove(UINT keys, int x, int y) = 0;
  virtual void OnViewLButtonDown(UINT keys, int x, int y) = 0;
  virtual void OnViewRButtonDown(UINT keys, int x, int y) = 0;
  virtual int OnViewRButtonUp(UINT keys, int x, int y) = 0;  // cursor mode: 0 arrow, 1 hand, 2 size-all
  virtual int IsInputLocked() = 0;
  virtual BOOL CheckSeatState(int seat) = 0;
  // The GDI pane fills it with the paint DC's clip box before each paint.
  virtual RECT* GetClipRect() = 0;
};
