// The table of one mahjong hand: the engine game the table pane runs and the
// holder of every tile place, seat count and table flag. This level carries
// the record model, the seat positions and the table-wide operations; the
// engine-drawn level (MahjongTableGame) and the variant build on it.
#pragma once

#include "client/app/seat_map.h"
#include "client/app/table_game.h"
#include "engine/core/engine_system.h"
#include "table/tile_places.h"

class CMJAppGameInfo;
class CWnd;

// The main frame's table pane, null without a current thread, a main window
// or a frame of the framework.
CWnd* GetTableView();

class MahjongTableBase : public EngineSystem, public TableGame {
 public:
  MahjongTableBase();
  ~MahjongTableBase() override = default;

  // ---- what the framework reads and calls (TableGame) ----
  int GetVersion() const override { return m_nTableVersion; }
  // Seat count, chair count and seat mode live in this map, written by the
  // application's setters; only the three counts of it are used here.
  CSeatMap* GetSeatMap() override { return &m_seats; }
  void QueueServerMessage(int /*id*/, const void* /*body*/) override {}
  void OnGameStart() override {}
  void OnGameResult(const void* /*body*/) override {}
  void OnFlowerReplaced(const void* /*body*/) override {}
  void OnTileDiscarded(const void* /*body*/) override {}
  void OnTileDrawn(const void* /*body*/) override {}
  void OnTurnTimeout(const void* /*body*/) override {}
  void OnPengMade(const void* /*body*/) override {}
  void OnPengCalled(const void* /*body*/) override {}
  void OnChiMade(const void* /*body*/) override {}
  void OnChiCalled(const void* /*body*/) override {}
  void OnKongCalled(const void* /*body*/) override {}
  void OnKongMade(int /*id*/, const void* /*body*/) override {}
  void OnOwnHand(const void* /*body*/) override {}
  void OnKanPaiReply(const void* /*body*/) override {}
  void OnGameNotice(const void* /*body*/) override {}
  void ShowReadyIcon(int /*chair*/) override {}
  void GetSeatAreaRect(int position, RECT* out) override;
  void DrawInfoText(int /*position*/) override {}
  void ResetTable() override;
  void RestoreTable() override;
  void RedrawTable(int /*kind*/) override {}
  void ResetAfterHandFinished() override {}
  void UpdatePlayerLabels() override {}
  void OnSkinChanged() override {}
  void OnViewDestroyed() override {}
  void OnCmdStart() override {}
  void OnCmdPeng() override {}
  void OnCmdKong() override {}
  void OnCmdChi() override {}
  void OnCmdHu() override {}
  void OnCmdPass() override {}
  void OnCmdExtra(int /*index*/) override {}
  BOOL HasExtraButton(int /*index*/) override { return FALSE; }
  void PaintTable(CDC* /*dc*/) override {}
  void CreateSceneParts() override {}
  void ShowStartControls(int /*show*/) override {}
  void OnViewMouseMove(UINT /*keys*/, int /*x*/, int /*y*/) override {}
  void OnViewLButtonDown(UINT /*keys*/, int /*x*/, int /*y*/) override {}
  void OnViewRButtonDown(UINT /*keys*/, int /*x*/, int /*y*/) override {}
  int OnViewRButtonUp(UINT /*keys*/, int /*x*/, int /*y*/) override { return 0; }
  int IsInputLocked() override { return m_bInputLocked; }
  BOOL CheckSeatState(int /*seat*/) override { return FALSE; }
  RECT* GetClipRect() override { return &m_rcClip; }

  // ---- the framework's services, as the table reaches them ----
  virtual CMJAppGameInfo* GetGameInfo();
  virtual void InitPaintObjects() {}
  virtual void LoadTableResources() {}
  virtual void ClearHandMarks();
  virtual void OnServerMessage(int /*id*/, const void* /*body*/) {}

  // ---- variant constants ----
  virtual DWORD GetRuleFlags() { return 0; }
  virtual int ShowsDrawnJoker() { return 1; }
  virtual int GetWallSize() { return 152; }
  virtual int GetFlowerCount() { return 0; }
  virtual int GetHandRecordCount() { return 18; }
  virtual int GetHandSize() { return 14; }

  // ---- tile places ----
  // Null for a kind outside 1..6 and for a seat or index outside its area.
  TileRecord* GetTileRecord(int kind, int seat, int index);
  virtual void SetShownInUse(int value);
  virtual int IsShownInUse(int seat);
  virtual void InitShownArea();
  virtual void RestoreShownTile();
  virtual void SetDiscardsInUse(int value);
  virtual void InitDiscardArea();
  virtual void AddToDiscards(int seat, int face);
  virtual void RestoreDiscards();
  virtual int LastDiscardIndex(int seat);
  virtual int GetTileSuitOfId(int tile);
  virtual int GetTileRankOfId(int tile);
  virtual int HasDrawnTile(int seat);
  virtual int GetLastStandingIndex(int seat);

  // ---- display steps of other parts of the table (empty at this level) ----
  virtual void InitWall() {}
  virtual void SetWallInUse(int /*value*/) {}
  virtual void RebuildWall() {}
  virtual void DrawWall() {}
  virtual void InitHandArea() {}
  virtual void LayoutSeat(int /*seat*/) {}
  virtual void SortHand(TileRecord* /*first*/, int /*from*/, int /*to*/) {}
  virtual void RestoreMelds() {}
  virtual void RestoreOwnHand() {}
  virtual void InitFlowerArea() {}
  virtual void RestoreFlowers() {}
  virtual void DrawFlowers(int /*seat*/) {}
  virtual void DrawDiscards(int /*seat*/) {}
  virtual void DrawShownTile(int /*seat*/) {}
  virtual void DrawInfoPanel() {}
  virtual void InitTurnClock() {}
  virtual void StartTurnClock() {}
  virtual void DrawTurnClock() {}
  virtual void KillTurnTimers() {}
  virtual void PrepareTurnControls() {}
  virtual void ShowBars() {}
  virtual void LayoutBars() {}

  // ---- seat positions ----
  virtual void GetSideSeats(int position, int* first, int* second);
  virtual void GetOtherSeats(int position, int* first, int* second);
  virtual int SeatToChair(int position);
  virtual int GetNextTurnSeat(int position);
  virtual int GetPrevTurnSeat(int position);
  virtual int GetOppositeSeat(int position);
  virtual int ChairToSeat(int chair);
  virtual int GetPrevChair(int chair);
  virtual int GetNextChair(int chair);
  virtual int GetOppositeChair(int chair);
  virtual int GetTableWidth();
  virtual int GetTableHeight();
  virtual void PlayWaveResource(UINT id, UINT flags);

  // ---- state the tests and the other levels read ----
  TileAreas& Places() { return m_places; }
  TileEntity* TileEntities() { return m_tileEntities; }
  int GetSeatCount() const { return m_seats.m_nSeatCount; }
  int GetChairCount() const { return m_seats.m_nChairCount; }
  int IsHandRunning() const { return m_bHandRunning; }

 protected:
  // The local chair, read anew on every conversion (the watched chair of a looker-on).
  int LocalChair();
  bool ValidSeatCount() const { return m_seats.m_nSeatCount == 3 || m_seats.m_nSeatCount == 4; }

  // Members in the table's order; parts of later pieces join between them.
  TileAreas m_places{};
  int m_dragState[9] = {};
  int m_nTableVersion = 1;
  int m_nIdleTicks = 0;
  int m_bDeferredClaim = 0;
  UINT_PTR m_nAutoDrawTimer = 0;
  UINT_PTR m_nAutoDiscardTimer = 0;
  CSeatMap m_seats;  // seat count 4, chair count 4, seat mode 1 (kept apart)
  int m_bHandRunning = 0;
  TileEntity m_tileEntities[kTileEntities]{};
  int m_bInputLocked = 0;
  RECT m_rcClip{};
};
