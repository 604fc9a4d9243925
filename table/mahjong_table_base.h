// The table of one mahjong hand: the engine game the table pane runs and the
// holder of every tile place, seat count and table flag. This level carries
// the record model, the seat positions and the table-wide operations; the
// engine-drawn level (MahjongTableGame) and the variant build on it.
#pragma once

#include "client/app/seat_map.h"
#include "client/app/table_game.h"
#include "engine/core/engine_system.h"
#include "platform/mfc/afx.h"
#include "platform/mfc/afxwin.h"
#include "table/play_records.h"
#include "table/tile_places.h"

#include <vector>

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
  // Keeps the answered hu, peng, chi and discard moves in the move log.
  void QueueServerMessage(int id, const void* body, size_t length) override;
  // The notifications' bodies are checked before use (table_notifications.cpp,
  // claim_notifications.cpp; the GDI table's own in v1_notifications.cpp).
  void OnGameStart() override;
  void OnGameResult(const void* body, size_t length) override;
  void OnFlowerReplaced(const void* body, size_t length) override;
  void OnTileDiscarded(const void* body, size_t length) override;
  void OnTileDrawn(const void* body, size_t length) override;
  void OnTurnTimeout(const void* body, size_t length) override;
  void OnPengMade(const void* body, size_t length) override;
  void OnPengCalled(const void* body, size_t length) override;
  void OnChiMade(const void* body, size_t length) override;
  void OnChiCalled(const void* body, size_t length) override;
  void OnKongCalled(const void* body, size_t length) override;
  void OnKongMade(int id, const void* body, size_t length) override;
  void OnOwnHand(const void* body, size_t length) override;
  void OnKanPaiReply(const void* body, size_t length) override;
  void OnGameNotice(const void* body, size_t length) override;
  void ShowReadyIcon(int /*chair*/) override {}
  void GetSeatAreaRect(int position, RECT* out) override;
  void DrawInfoText(int /*position*/) override {}
  void ResetTable() override;
  void RestoreTable() override;
  void RedrawTable(int /*kind*/) override {}
  void ResetAfterHandFinished() override {}
  void UpdatePlayerLabels() override {}
  // The GDI pane's skin change loads the GDI table's bitmaps again.
  void OnSkinChanged() override;
  void OnViewDestroyed() override {}
  void OnCmdStart() override;
  void OnCmdPeng() override;
  void OnCmdKong() override;
  void OnCmdChi() override;
  void OnCmdHu() override;
  void OnCmdPass() override;
  void OnCmdExtra(int /*index*/) override {}
  BOOL HasExtraButton(int /*index*/) override { return FALSE; }
  void PaintTable(CDC* dc) override;
  void CreateSceneParts() override {}
  void ShowStartControls(int /*show*/) override {}
  // The GDI pane's mouse reaches the table's own handlers.
  void OnViewMouseMove(UINT keys, int x, int y) override { OnTableMouseMove(keys, x, y); }
  void OnViewLButtonDown(UINT keys, int x, int y) override { OnTableLButtonDown(keys, x, y); }
  void OnViewRButtonDown(UINT keys, int x, int y) override { OnTableRButtonDown(keys, x, y); }
  int OnViewRButtonUp(UINT keys, int x, int y) override { return OnTableRButtonUp(keys, x, y); }
  int IsInputLocked() override { return m_bInputLocked; }
  // 1 while the seat's hand is known, so that a looker-on asks to see it only
  // while it is hidden (hand_upkeep.cpp).
  BOOL CheckSeatState(int seat) override;
  RECT* GetClipRect() override { return &m_rcClip; }

  // ---- the framework's services, as the table reaches them ----
  virtual CMJAppGameInfo* GetGameInfo();
  virtual void InitPaintObjects();
  virtual void LoadTableResources();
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

  // ---- display steps: the GDI table's bodies at this level; the engine
  // table replaces them ----
  virtual void InitWall();
  virtual void SetWallInUse(int value);
  virtual void RebuildWall();
  virtual void DrawWall();
  virtual void InitHandArea();
  virtual void LayoutSeat(int seat);
  virtual void InitFlowerArea();
  virtual void DrawFlowers(int seat);
  virtual void DrawDiscards(int seat);
  virtual void DrawShownTile(int seat);
  virtual void DrawInfoPanel();
  virtual void InitTurnClock();
  virtual void StartTurnClock();
  virtual void DrawTurnClock();
  virtual void KillTurnTimers();
  virtual void PrepareTurnControls();
  virtual void ShowBars(int show);
  // The GDI pane's claim buttons keep their places of the pane's template.
  virtual void LayoutBars() {}

  // ---- the table's pieces ----
  // Claims and tile tests, with the game information's jokers and the
  // variant's rules (claim_options.cpp).
  virtual int HasKong(const int* hand, int tile, int* out);
  virtual int HasChow(const int* hand, int tile, int* out);
  virtual int HasPung(const int* hand, int tile, int* out);
  // With the game information's jokers and the variant's rules (hand_marks.cpp).
  virtual int IsFlower(int tile);
  virtual int IsJoker(int tile);
  virtual int IsSubstitute(int tile);
  // Centre panel, information panel and dice.
  virtual int GetCentreLift();
  virtual int GetCentrePanelWidth() { return 212; }
  virtual int GetCentrePanelHeight() { return 120; }
  virtual void GetCentrePanelRect(RECT* out);
  virtual void PaintInfoPanel(CDC* dc);
  virtual void GetInfoPanelRect(RECT* out);
  virtual void DiceRollStep(int die1, int die2);
  virtual void GetDiceRect(RECT* out);
  virtual void PaintDice(CDC* dc);
  virtual void GetShownTileRect(int seat, RECT* out);
  virtual void PaintShownTile(CDC* dc, int seat);
  // Hands.
  virtual void DealHands();
  virtual void DropHandTile(int target);
  // Ends a running drag at the cursor's point in the table pane.
  virtual void EndDragAtCursor();
  // A point of the table pane's client in the table's own points.
  virtual POINT PanePointToTable(POINT p) { return p; }
  virtual int GetSelectedIndex(int seat);
  virtual int HitTestLocalHand(int x, int y);
  virtual int HitTestLocalRecord(int x, int y);
  // x, y relative to the local area; the columns are the large face's width.
  virtual int HitTestLocalColumn(int x, int y);
  // The local player's face: fixed in the GDI table, the skin's in the engine table.
  virtual SIZE GetLargeTileSize() { return SIZE{42, 60}; }
  virtual void SelectOnly(int seat, int index);
  // The local hand's marks; both tables keep them alike (hand_marks.cpp).
  virtual int DimAllButFlowers();
  virtual int DimAllButChowCandidates();
  virtual int DimAllButKongCandidates();
  virtual void ClearSelectionMarks();
  virtual void ClearNewMarks();
  virtual void HideSeatHand(int seat);
  virtual void SetHandTiles(int seat, const int* list);
  virtual int GetMeldColumnX(int seat);
  virtual int GetMeldRowY(int seat);
  virtual int GetSeatAreaWidth(int seat);
  virtual int GetSeatAreaHeight(int seat);
  virtual void PaintSeatTiles0(CDC* dc);
  virtual void PaintSeatTiles1(CDC* dc);
  virtual void PaintSeatTiles2(CDC* dc);
  virtual void PaintSeatTiles3(CDC* dc);
  virtual void PaintSeatTiles(CDC* /*dc*/) {}
  virtual void OnTableMouseMove(UINT keys, int x, int y);
  virtual void OnTableRButtonDown(UINT keys, int x, int y);
  // Drops a running drag at the column under the point; always lets the
  // mouse go (v1_mouse.cpp).
  virtual int OnTableRButtonUp(UINT keys, int x, int y);
  virtual void OnTableLButtonDown(UINT keys, int x, int y);
  // Wall.
  virtual void PaintWall(CDC* dc);
  virtual void GetWallSideRect(int side, RECT* out);
  virtual void GetWallTileRect(int index, RECT* out);
  virtual void GetIndicatorTileRect(RECT* out);
  virtual void GetIndicatorZoomRect(RECT* out);
  virtual void ShowIndicatorZoom(int show);
  virtual void GetWallPortionStacks(int* out);
  virtual int GetWallSideStacks(int side);
  virtual int GetWallSideFirstRecord(int side);
  // Discards and flowers.
  virtual void GetDiscardAreaRect(int seat, RECT* out);
  virtual void PaintDiscards0(CDC* dc);
  virtual void PaintDiscards1(CDC* dc);
  virtual void PaintDiscards2(CDC* dc);
  virtual void PaintDiscards3(CDC* dc);
  virtual void PaintDiscards(CDC* /*dc*/) {}
  virtual int CountFlowers(int seat);
  virtual void GetFlowerAreaOrigin(int seat, RECT* out);
  virtual void GetFlowerAreaRect(int seat, RECT* out);
  virtual void PaintFlowers(CDC* /*dc*/) {}
  virtual void PaintFlowers0(CDC* dc);
  virtual void PaintFlowers1(CDC* dc);
  virtual void PaintFlowers2(CDC* dc);
  virtual void PaintFlowers3(CDC* dc);
  virtual void AddFlower(int /*seat*/, int /*tile*/) {}
  // Tile lists, faces and sounds.
  virtual int GetTileFrame(int tile);
  // ---- hand upkeep and restore: one body for both tables (hand_upkeep.cpp) ----
  virtual void SortHand(TileRecord* first, int from, int to);
  virtual int TileSortKey(int tile);
  // 1 when a is smaller, -1 when larger: the sort puts larger keys first.
  virtual int CompareSortKeys(int a, int b);
  virtual void RemoveHandTile(int seat, int tile);
  virtual int FindHandTile(int seat, int tile);
  virtual int IsHandKnown(int seat);
  virtual int GetStandingFaces(int seat, int* out);
  virtual int GetSelectedLocalFaces(int* out);
  virtual int HasDimmedLocalTile();
  virtual void ClearTileList(int* list);
  virtual int CountTileList(const int* list);
  virtual void RemoveFromTileList(int* list, int tile);
  virtual void GetTileCopies(int tile, int* out);
  // The three other tiles of the tile's kind into out[0..2].
  static constexpr int kOtherCopies = 3;
  virtual void GetOtherCopies(int tile, int* out);
  // The GDI table's own hand is sorted once restored; the engine table sorts
  // it at the end of its restore instead.
  virtual void RestoreOwnHand();
  virtual void RestoreMelds();
  virtual void RestoreFlowers();
  // ---- voices (table/table_sounds.cpp) ----
  // Suit × 10 + rank; a substitute speaks as the joker; -10 past the tiles.
  virtual int GetTileSoundNumber(int tile);
  // Both stay silent while the application's quiet option is on.
  virtual void PlayTileSound(int seat, int tile);
  virtual void PlayNamedSound(int seat, const char* name);
  virtual CString GetVoiceFolder(int seat);
  // The base name of claim voice code 0-13; empty for any other code.
  virtual CString ClaimSoundName(int code);
  // The seat's voice folder + base + ".wav", played asynchronously.
  virtual void PlayVoiceFile(int seat, const char* base);
  CString VoicePath(int seat, const char* base);
  // Laying hands down and placing melds, each with its per-position variants.
  virtual void LayWinningTile(int seat, int tile);
  virtual void LayDownHand(int seat, const int* list);
  virtual void LayDownHand0(const int* list);
  virtual void LayDownHand1(const int* list);
  virtual void LayDownHand2(const int* list);
  virtual void LayDownHand3(const int* list);
  virtual void LayDownHandWithDrawn(int seat, const int* list);
  // A hand laid open at the result: a winner's winning tile lies apart.
  void LayResultHand(int seat, int* list, bool won, bool dropWinning, int winningTile);
  virtual void LayDownHandWithDrawn0(const int* list);
  virtual void LayDownHandWithDrawn1(const int* list);
  virtual void LayDownHandWithDrawn2(const int* list);
  virtual void LayDownHandWithDrawn3(const int* list);
  virtual void PlaceChi(int seat, const void* message);
  virtual void PlaceChi0(const void* message);
  virtual void PlaceChi1(const void* message);
  virtual void PlaceChi2(const void* message);
  virtual void PlaceChi3(const void* message);
  virtual void PlacePeng(int seat, const void* message);
  virtual void PlacePeng0(const void* message);
  virtual void PlacePeng1(const void* message);
  virtual void PlacePeng2(const void* message);
  virtual void PlacePeng3(const void* message);
  virtual void PlaceExposedKong(int seat, const void* message);
  virtual void PlaceExposedKong0(const void* message);
  virtual void PlaceExposedKong1(const void* message);
  virtual void PlaceExposedKong2(const void* message);
  virtual void PlaceExposedKong3(const void* message);
  virtual void PlaceConcealedKong(int seat, const void* message);
  virtual void PlaceConcealedKong0(const void* message);
  virtual void PlaceConcealedKong1(const void* message);
  virtual void PlaceConcealedKong2(const void* message);
  virtual void PlaceConcealedKong3(const void* message);
  virtual void PlaceAddedKong(int seat, const void* message);
  virtual void PlaceAddedKong0(const void* message);
  virtual void PlaceAddedKong1(const void* message);
  virtual void PlaceAddedKong2(const void* message);
  virtual void PlaceAddedKong3(const void* message);
  virtual int SetHandFacesFrom1(int seat, const int* list);
  virtual int SetHandFacesFrom0(int seat, const int* list);
  virtual void LoadTableBitmaps();
  virtual void CloseHandGap(int seat);
  virtual void SortDrawnTileIn(int seat);
  virtual void TakeMeldTiles(int seat, const void* message);
  virtual void TakeExposedKongTiles(int seat, const void* message);
  virtual void TakeConcealedKongTiles(int seat, const void* message);
  virtual void TakeAddedKongTile(int seat, const void* message);
  // The placement both tables run for pungs, chows and exposed and concealed
  // kongs, with the hand updates above (meld_records.cpp).
  struct MeldShape {
    enum : int { PENG, CHI, EXPOSED_KONG, CONCEALED_KONG };
  };
  void PlaceMeld(int seat, const void* message, int shape);
  // Highest record of the first free meld block, -1 when all are taken.
  int FindFreeMeldBlock(int seat);
  // Turn clock.
  // The clock's record and box (turn_clock.cpp), the GDI table's own steps
  // (v1_clock.cpp).
  virtual int IsCountdownSoundOn();
  virtual int IsClaimWindowOpen();
  virtual int GetClockSize();  // the dial's side
  static constexpr int kClockSize = 65;
  virtual int GetClockSeconds();
  virtual void SetClockSeconds(int seconds);
  virtual void DecClockSeconds();
  // The clock's seconds come from the server and may be extreme: held to the int range.
  void AddClockSeconds(int seconds);
  virtual int GetPendingOperation();
  virtual void SetPendingOperation(int operation);
  virtual void GetClockRect(RECT* out);
  virtual void PaintTurnClock(CDC* dc);
  virtual void QX_MoveClockHand(int from, int to);
  virtual int QX_GetPointTo();
  virtual void SetClockDirection(int direction);
  // Local moves, time-outs and the bars (v1_claims.cpp).
  virtual BOOL DoHu();
  virtual int DoConcealedKong(int tile);
  virtual int DoAddedKong(int tile);
  virtual int DoExposedKong();
  virtual int DoPeng();
  virtual int DoChi();
  virtual int DoReplaceFlower(int index);
  virtual int DoDiscard(int index);
  virtual void SendRequest229505() {}
  virtual void OnClockExpired();
  virtual void EndLocalOperation();
  virtual void ShowOperateButton(int button, int show);
  virtual void HideOperateBar(int show);
  virtual void RollDice();
  virtual int DoDraw();
  virtual void ShowJokerDrawn();
  virtual void OfferOwnKong();
  virtual void OfferSelfDrawnWin(int claimFlags);
  // Requests (table_requests.cpp). Waited ones block until the reply; the
  // BOOL ones answer 1 for MJ_RESULT_OK, the int ones the reply's code.
  // Reply records take 8 ints (the kong calls 12), body copies 16.
  virtual BOOL RequestFlowerReplace(int tile, int* reply);
  virtual BOOL RequestDiscard(int tile);
  virtual BOOL RequestChi(const int* pair, int* body);
  virtual BOOL RequestChiCall();
  virtual BOOL RequestKongCall(int* reply);
  virtual BOOL RequestAddedKongCall(const int* tiles, int* reply);
  virtual int RequestSelfDrawnHu();
  virtual int RequestHu();
  virtual BOOL RequestPass();
  virtual int RequestPeng(int* body);
  virtual BOOL RequestExposedKong(int* body, int* reply);
  virtual BOOL RequestConcealedKong(int tile, int* body, int* reply);
  virtual BOOL RequestAddedKong(const int* tiles, int* body, int* reply);
  virtual BOOL RequestPengCall();
  virtual BOOL RequestDraw(int* reply);
  virtual BOOL RequestAutoDraw();
  virtual BOOL RequestAutoDiscard();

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

  // ---- play state: the move log, the turn clock's record, the claim
  // options and the hand's generation (table_requests.cpp,
  // table_notifications.cpp) ----
  const std::vector<QueuedServerMessage>& GetMoveLog() const { return m_moveLog; }
  int GetMoveSequence() const { return m_nMoveSequence; }
  TurnClock& Clock() { return m_clock; }
  ClaimOption* GetClaimOption(int record) {
    return record >= 0 && record < kClaimRecords ? &m_claimOptions[record] : nullptr;
  }
  // Raised by every game start; steps queued for an earlier hand compare it.
  int GetHandGeneration() const { return m_nHandGeneration; }
  // Builds the claim-option table on another seat's discard and shows the
  // operation buttons from it; flags holds the claim flag word of chairs 0..3.
  virtual void BuildClaimOptions(int seat, int tile, const int* flags);

  // ---- state the tests and the other levels read ----
  TileAreas& Places() { return m_places; }
  TileEntity* TileEntities() { return m_tileEntities; }
  int GetSeatCount() const { return m_seats.m_nSeatCount; }
  int GetChairCount() const { return m_seats.m_nChairCount; }
  int IsHandRunning() const { return m_bHandRunning; }

 protected:
  // The local chair, read anew on every conversion (the watched chair of a looker-on).
  int LocalChair();
  // The drawn-tile places and the local hand's records from the enter reply.
  void RestoreOwnHandRecords();
  bool ValidSeatCount() const { return m_seats.m_nSeatCount == 3 || m_seats.m_nSeatCount == 4; }
  // The wall's geometry, shared by both tables, which differ only in their steps.
  void WallSideRectOf(int side, int sideStep, int sideLength, int topStep, RECT* out);
  // Clears the wall and lays its ring face down.
  void LayWallRing(int sideStep, int topStep, int depth);

  // Members in the table's order.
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

  // ---- play state ----
  // Empties the move log; a game start does.
  void ClearMoveLog();
  // The body checks of the notifications: false, with one log line per bad
  // value, when the body is short or a value cannot address a place.
  bool NotificationFits(const char* what, int id, const void* body, size_t length);
  bool SeatOfChair(const char* what, int chair, int* seat);
  bool TileFits(const char* what, int tile);
  bool WallPlaceFits(const char* what, int place);
  // The chosen or the automatic discard's body, 90 ints.
  void BuildDiscardBody(int32_t* body, int tile, bool chosen);
  // The chi and the two kongs that answer the reply's code: 0 when the
  // message was not sent, the connection's codes when no reply came.
  int SendChiRequest(const int* pair, int* copy);
  int SendExposedKongRequest(int* copy, int* reply);
  int SendAddedKongRequest(const int* tiles, int* copy, int* reply);

  TurnClock m_clock{};
  ClaimOption m_claimOptions[kClaimRecords]{};
  int m_nMoveSequence = 0;
  std::vector<QueuedServerMessage> m_moveLog;
  int m_nHandGeneration = 0;

  // ---- the GDI table (version 1): its own helpers and state ----
 protected:
  // Its bodies run only in a table of that version; an engine table that
  // reaches one of them finds nothing done.
  bool IsGdiTable() const { return m_nTableVersion == 1; }
  int V1HandRecordLimit();
  int V1FindPungBlock(int view, int tile);
  int V1TakeAddedKong(int view, const void* message, int* tile);
  void V1StackOnPung(int view, const void* message);
  void V1ShiftPungDown(int view, const void* message);
  void V1LaidPlace(int view, int i, int* x, int* y);
  void V1LayRecords(int view, int first, int last);
  void V1LayDownHand(int view, const int* list);
  void V1LayDownHandWithDrawn(int view, const int* list);
  int V1HandSizeLimit();
  // The drag state's fields, in the table's order.
  enum { kDragFace, kDragNewMark, kDragSource, kDragX, kDragY, kDragging, kDropDone, kGrabOffset, kDragZ };
  void V1EndDrop();
  void V1CopyTileMarks(TileRecord& to, const TileRecord& from);
  void V1LowerLifted();
  void V1DropOutside(int x, const RECT& area);
  int V1CountRaised();
  void V1KongChosen(int index);
  void V1ChiChosen();
 public:
  // The pane keeps these results as its mouse state (2: capture the mouse).
  int V1MouseMove(UINT keys, int x, int y);
  int V1RButtonDown(int x, int y);
  // The painting objects: four fonts and the skin's named bitmaps.
  enum { kV1Fonts = 4, kV1Bitmaps = 32 };
  enum V1Bitmap { V1_CLOCK, V1_CLOCK_HAND, V1_CLOCK_DIGIT, V1_SMALLBACK0, V1_SMALLBACK1, V1_BACK0, V1_BACK1,
                  V1_LARGE1, V1_LARGE2, V1_MIDDLE0, V1_MIDDLE1, V1_MIDDLE2, V1_MIDDLE3, V1_SIDE0, V1_SIDE1,
                  V1_SIDE2, V1_SMALL0, V1_SMALL1, V1_JOKER, V1_HU, V1_DICE1 };
  CFont* V1Font(int index) { return index >= 0 && index < kV1Fonts ? &m_v1Fonts[index] : nullptr; }
  HBITMAP V1BitmapHandle(int index) { return index >= 0 && index < kV1Bitmaps ? m_v1Bitmaps[index] : nullptr; }

 protected:
  void V1Blit(CDC* dc, int bitmap, int x, int y, int w, int h, int sx, int sy, COLORREF key = 0xFF0000);
 public:
  struct V1ClockFace {
    int pointTo = 0, seconds = 0, digitsShown = 0;
    int handX = 4, handY = 4, digitsX = 24, digitsY = 25;
  };
  void V1PaintClockFace(CDC* dc, const RECT& box, const V1ClockFace& face);

 protected:
  void V1PaintSeat(CDC* dc, int view);
  static int V1ClockPath(int from, int to, int* path);
  void V1MoveClockHand(int from, int to);
  void V1LoseClaimSecond();
  void V1ToggleKongChoice();
  // The pane's kong button, whose caption is the kong choice's state.
  virtual HWND V1KongButton();
  virtual HWND V1StartButton();
 public:
  void OnTimer(UINT_PTR id) override;
  // Timers 1984-2008 of the GDI table; nothing uses them.
  virtual void V1OnTimerHook(UINT_PTR /*id*/) {}

 protected:
  void V1PaintStanding(CDC* dc, const RECT& area, const TileRecord& r);
  CFont m_v1Fonts[kV1Fonts];
  HBITMAP m_v1Bitmaps[kV1Bitmaps] = {};

  // ---- the GDI table's other seats, wall, discards, flowers, dice and its
  // repaints into the pane ----
 public:
  // The picture a hand record is painted with; false when it shows nothing.
  struct V1Cell {
    int bitmap, w, h;
    bool face;  // a face strip: the frame follows the tile
  };
  static bool V1HandCell(int view, const TileRecord& r, V1Cell* out);
  // The dice a roll step shows and the frame it is at.
  int V1DieValue(int which) const { return which == 0 || which == 1 ? m_v1Dice[which] : 0; }

 protected:
  // The pane the GDI table repaints into.
  virtual CWnd* V1Pane() { return GetTableView(); }
  // Repaints r of the pane: its background, then what paint draws, through a
  // buffer of the pane's size.
  template <class Paint>
  void V1Repaint(const RECT& r, Paint paint);
  void V1RepaintWith(const RECT& r, void (*paint)(MahjongTableBase*, CDC*, void*), void* context);
  void V1PaintHand(CDC* dc, int view, bool rising);
  void V1PaintLaid(CDC* dc, int view, const RECT& area, const TileRecord& r);
  void V1PaintMiddleRow(CDC* dc, int view, const TileRecord* records, int count, const RECT& origin);
  void V1PaintSeatTiles(CDC* dc, int view);
  void V1PaintDiscards(CDC* dc, int view);
  void V1PaintFlowers(CDC* dc, int view);
  void V1PaintDiscardPool(CDC* dc, int view);
  void V1PaintFlowerRow(CDC* dc, int view);
  void V1PaintIndicatorZoom(CDC* dc);
  int V1IndicatorPlace();
  // The GDI table's fixed cells on the pane's size.
  void V1PlaceDiscards();
  int m_v1Dice[2] = {};
  int m_v1DiceFrame = 0;

  // ---- steps both tables' notifications and moves share, and the GDI
  // table's clock, claims and waits (v1_clock.cpp, v1_claims.cpp,
  // v1_notifications.cpp) ----
 public:
  // A declared kong the local player may rob: only the hu record changes.
  virtual void OfferKongRobbing(int chair, int tile, int kind, int localFlags);

 protected:
  // The shown tile of a seat goes to its discards, as the next draw does; the
  // GDI table moves it even when the place is not in use.
  void MoveShownToDiscards(int seat, bool evenUnused = false);
  void TakeWallPlace(int place);
  // The clock after a flower replacement of `seat`, with or without a new tile.
  void FlowerReplacedClock(int seat, bool replaced);
  // The kong declaration; clockKinds 0: the clock stays, 1: a kong on a
  // discard sets the claim time, 2: every kind does.
  void KongCalled(const void* body, size_t length, int clockKinds);
  // The player lines of the notice kinds 1 and 2; false for other kinds.
  bool AppendPlayerNotice(int chair, int kind);
  // Peng and chi notifications differ only in their id, name and placing.
  void OnPengOrChiMade(int id, const char* what, void (MahjongTableBase::*place)(int, const void*),
                       const void* body, size_t length);
  // The own hand's checked tiles into the local hand; false when the body is
  // not for the local chair or a value is bad.
  bool TakeOwnHand(const void* body, size_t length);
  // A meld the local move has placed: its notification id and claimed tile,
  // so that the server's echo leaves the records alone (0 = none).
  void MarkLocalMeld(int id, int tile) { m_localMeldId = id, m_localMeldTile = tile; }
  bool TakeLocalMeldMark(int id, int chair, int tile);
  // Sets an automatic timer on the host pane for 0 s to an hour; its id, or 0 without a pane.
  UINT_PTR SetTurnTimer(UINT_PTR id, long long seconds);
  // Arms the automatic draw or discard for the player before us (timers 10, 11).
  void ArmTurnTimers();
  // The table reset's record steps (tile_places.cpp): every place laid out
  // anew, the wall in use, the clock and the hand marks cleared.
  void ResetRecords();
  // CGameAppBase::IsSmallScreen, false without the application.
  bool SmallScreen();
  // The wall portion a screen side shows, -1 for none (wall_display.cpp).
  int WallSidePortion(int side);
  // RebuildWall's steps, which the GDI table takes only while it is the table.
  void RebuildWallRecords();
  // Sends the idle report when the idle count names this client's chair.
  void ReportIdleTurn();
  // One second of the pane's clock (host_timers.cpp): the countdown, or the
  // idle count while the clock stands.
  void ClockSecond();
  // One second of a running turn clock: countdown, its sounds and the expiry.
  void TickTurnClock();
  // The GDI pane's claim button 1-10; null without the pane or the button.
  virtual HWND V1OperateButton(int button);
  // Enables or disables a claim button as the GDI pane colours it; a button
  // that is not the pane's image button is only enabled or disabled.
  void V1EnableOperateButton(HWND button, BOOL enable);
  // Steps the local moves of both tables share (local_moves.cpp).
  int PickChowPair(int* pair);  // pair: kHandPlaces entries
  // A claim the server has made: the clock, the meld, the discarder's shown
  // place and the next offers.
  void ShowPengMade(const int* body);
  void ShowChiMade(const int* body);
  void ShowExposedKongMade(const int* body, const int* answer, DWORD pauseMs);
  // The flower at the local hand's index goes to the flower row and its
  // replacement stands in the drawn-tile place; 1 with a replacement.
  int ReplaceFlower(int index, bool storePending);
  // The local concealed kong of tile; 1 once it is made.
  int MakeConcealedKong(int tile, bool storePending);
  void TakeReplacement(const int* answer);
  void StandNewTile(const int* answer);
  void FinishOwnKong(int id, const int* body, const int* answer);
  void OfferNextStep(int claimFlags);
  void TurnClockToLocal();
  void ClearShownOf(int seat);
  // The automatic draw and discard timers' firing (host_timers.cpp).
  void OnAutoTurnTimer(UINT_PTR id);
  int m_localMeldId = 0;
  int m_localMeldTile = -1;
};

template <class Paint>
void MahjongTableBase::V1Repaint(const RECT& r, Paint paint) {
  V1RepaintWith(r, [](MahjongTableBase*, CDC* dc, void* p) { (*static_cast<Paint*>(p))(dc); }, &paint);
}
