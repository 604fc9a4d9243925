// The engine-drawn table: the engine's hooks, the skin and its folders, the
// routing of the table's engine messages and the table-wide redraw.
#pragma once

#include <string>
#include <vector>

#include "engine/core/picture_ops.h"
#include "engine/core/widgets.h"
#include "table/mahjong_table_base.h"
#include "table/tile_metrics.h"

// Engine message ids of the table, by range.
constexpr UINT kSystemStepFirst = 210001, kSystemStepLast = 210007;
constexpr UINT kChoiceFirst = 210008, kChoiceLast = 210020;
constexpr UINT kBarFirst = 210021, kBarLast = 210036;
constexpr UINT kTileMessageFirst = 210037, kTileMessageLast = 210059;

// Display names of the pictures the table keeps by id.
enum CommonPicture : int {
  PIC_DICE_FIRST = 0,  // 骰子1 … 骰子12
  PIC_START = 12,
  PIC_ASK_KANPAI,
  PIC_CLOCK_DIGITS,
  PIC_WINDS,
  PIC_BUFF,
  PIC_BAR_ARROW,
  PIC_TRUSTEE,
  PIC_HU,
  PIC_NOTE,
  PIC_HAND,
  PIC_PARTICLE,
  PIC_COMMON_COUNT
};

enum SkinPicture : int {
  PIC_TABLE_CLOTH = 0,
  PIC_WALL_BACK0,
  PIC_WALL_BACK1,
  PIC_WALL_FACE0,
  PIC_WALL_FACE1,
  PIC_BACK0,
  PIC_BACK1,
  PIC_LARGE,
  PIC_MIDDLE0,
  PIC_MIDDLE1,
  PIC_MIDDLE2,
  PIC_MIDDLE3,
  PIC_SIDE0,
  PIC_SIDE1,
  PIC_SIDE2,
  PIC_CLOCK,
  PIC_CLOCK_HAND,
  PIC_JOKER,
  PIC_OPERATE_BUTTONS,
  PIC_OPBAR_LEFT,
  PIC_OPBAR_MAIN,
  PIC_OPBAR_RIGHT,
  PIC_SYSBAR_LEFT,
  PIC_SYSBAR_MAIN,
  PIC_SYSBAR_RIGHT,
  PIC_SETTLEMENT,
  PIC_SKIN_COUNT
};

// The robot's weights, in the order the table keeps them.
enum RobotWeight : int {
  W_SHAPE = 0,
  W_JIANG,
  W_PNPN,
  W_SHUN,
  W_258,
  W_258JIANG,
  W_FENG,
  W_GANG,
  W_7DUI,
  W_USE,
  kRobotWeights
};

// The local player's unfinished claim kept by the turn clock; scoped, as the
// rules use the same names.
struct PendingOp {
  enum : int { OP_NONE = 0, OP_PENG = 1, OP_KONG = 2, OP_CHI = 3, OP_HU = 4 };
};
// Operation-bar buttons by claim record number.
struct OperateButton {
  enum : int { PENG = 1, KONG = 2, CHI = 3, HU = 4, PASS = 5 };
};

class MahjongTableGame : public MahjongTableBase {
 public:
  static constexpr size_t kStyleNameSize = 256;
  static constexpr int kStyleCount = 3;

  MahjongTableGame();

  // ==== wall, dice and the opening, discards and the shown tile
  // (wall_display.cpp, dice_opening.cpp, discards.cpp) ====
  // Wall.
  void GetWallSideRect(int side, RECT* out) override;
  void InitWall() override;
  void RebuildWall() override;
  void DrawWall() override;
  // Dice and the opening.
  virtual void CreateDice();
  virtual void FreeDiceFrames();
  void RollDice() override;
  virtual void OnDiceDone();
  virtual void ShowOpeningFlowers();
  virtual void OnOpeningFlowers(UINT_PTR parameter);
  void AddFlower(int seat, int tile) override;
  void DrawFlowers(int seat) override;
  // Die 1..4, null before CreateDice.
  Entity* GetDie(int die);
  // Sequence A (0: dice 1 and 3) or B (1: dice 2 and 4).
  UINT GetDiceEvent(int which) const { return which == 0 || which == 1 ? m_diceEvents[which] : 0; }
  // Sequence 1..12 (faces 1-6 in the first colour, then in the second).
  const FrameSequence* GetDiceSequence(int index) const;
  // Discards and the shown tile.
  void InitDiscardArea() override;
  void GetDiscardAreaRect(int seat, RECT* out) override;
  void GetShownTileRect(int seat, RECT* out) override;
  void DrawDiscards(int seat) override;
  void DrawShownTile(int seat) override;
  // A step of the opening (210002, 210004, 210006) queued for an earlier hand.
  virtual bool IsStaleOpeningStep(UINT id, UINT_PTR parameter);
  // ==== end of the wall, dice, opening and discards ====

  // ---- engine hooks ----
  void OnLoadResources() override;
  void OnInitGameData() override;
  void OnStart() override;
  INT OnGameMessage(EngineMessage message) override;
  void OnShutdown() override;
  void OnSize() override;
  // After a size change: the parts placed once around the centre panel.
  virtual void PlaceCentreParts();

  // ---- table-wide operations ----
  void ResetTable() override;
  void RedrawTable(int kind) override;
  virtual void HideAllTileEntities();
  virtual void SetHandRunning() { m_bHandRunning = 1; }
  virtual void ClearHandRunning() { m_bHandRunning = 0; }
  virtual void SetHandRunningTo(int value) { m_bHandRunning = value; }

  // ---- skin ----
  virtual void LoadSkin(const char* style);
  virtual void SetSkinFolder(const char* style);
  virtual void SetSoundFolder(const char* style);
  virtual void LoadAIWeights() {}
  // ---- skin and music switches (skin_switch.cpp) ----
  // The next style after the current one whose name is set and differs;
  // at most two are tried; -1 when neither qualifies.
  int NextSkinIndex() const;
  virtual void OnCmdMusic();
  virtual void OnCmdSkin();
  // The music file is open and playing.
  bool IsMusicPlaying();
  // Both bars take the new style's frame pictures and are shown.
  virtual void RebuildBars();

  // ---- bar layout (bar_layout.cpp) ----
  // A looker-on's bars stay hidden.
  void ShowBars(int show) override;
  // The operation bar's board is shown while one of its buttons is.
  virtual void SyncOperateBoard();
  void LayoutBars() override;
  // The skin's bar-button sides: square operation buttons, system-bar height.
  virtual INT GetOperateButtonSide() { return 40; }
  virtual INT GetSystemButtonSide() { return 30; }
  BUTTONFRAME* GetOperateBar() const { return m_pOperateBar; }
  BUTTONFRAME* GetSystemBar() const { return m_pSystemBar; }
  int IsSystemBarHidden() const { return m_bSystemBarHidden; }

  // ---- effects (table_effects.cpp) ----
  // The table messages of the bar's slide, the tip and a moved tile's end;
  // -1 for the ids it leaves to others.
  virtual INT OnEffectMessage(UINT id, UINT_PTR parameter);
  virtual void ShowSystemBar();
  virtual void HideSystemBar();
  virtual void ShowTip(UINT_PTR parameter);
  virtual void ShowWinEffect(int seat);

  // ---- result of a hand (table/settlement_panel.cpp) ----
  // Lays every hand open from the stored result and marks the winner.
  void OnGameResult(const void* body, size_t length) override;

  // ---- message routing ----
  virtual INT OnSystemControl(UINT id, UINT_PTR parameter, UINT target);
  virtual INT OnBarCommand(UINT id, UINT_PTR parameter, UINT target);
  virtual INT OnTileControl(UINT id, UINT_PTR parameter);
  virtual INT OnOtherControl(UINT /*id*/, UINT_PTR /*parameter*/, UINT /*target*/) { return 1; }
  virtual void OnOpeningDone();
  virtual void OnCmdKanPai();
  virtual void OnCmdSort();
  virtual void OnCmdTrustee();
  virtual void OnCmdScreenshot();  // table/screenshot.cpp

  // ---- scene parts, made once by OnInitGameData ----
  virtual void CreateOperateBar();
  virtual void CreateClockParts();
  virtual void SetupTableInput();
  virtual void CreateOverlays();

  // ---- pictures, bar buttons, the local hand's clicks and drags, the clock's steps ----
  virtual void ReleaseTablePictures();
  virtual void GetBarButtonFrame(PictureRef* out, UINT controlId);
  virtual Control* CreatePictureButton(int x, int y, const PictureRef* frame, UINT command, COLORREF tint);
  virtual Control* CreateToolButton(int x, int y, const PictureRef* frame, UINT command, const char* userValue);
  virtual void SetDiscardParameterWord(int value) { m_nDiscardParameter = value; }
  virtual void EnableOperateButton(UINT controlId, BOOL enable);
  virtual void OnTileDragStart(TileRecord* record, TileEntity* sprite);
  virtual void OnTileDragDrop(TileRecord* record, TileEntity* sprite);
  virtual void OnTileDragMove(TileRecord* record, TileEntity* sprite);
  virtual void OnChiTileClick(TileRecord* record, TileEntity* sprite);
  virtual void OnKongTileClick(TileRecord* record, TileEntity* sprite);
  virtual void OnTileClick(TileRecord* record, TileEntity* sprite);
  virtual void SnapLocalHand();
  virtual void QX_Moveing(UINT_PTR parameter);
  // Requests answering the reply's code (table_requests.cpp).
  virtual int RequestDiscardEx(int tile);
  virtual int RequestExposedKongEx(int* body, int* reply);
  virtual int RequestAddedKongEx(const int* tiles, int* body, int* reply);
  virtual int RequestChiEx(const int* pair, int* body);

  // ---- voices through the engine's sound player (table_sounds.cpp) ----
  void PlayVoiceFile(int seat, const char* base) override;

  // ---- notifications of play (table_notifications.cpp) ----
  void OnGameStart() override;
  void OnTurnTimeout(const void* body, size_t length) override;
  void EndLocalOperation() override;

  // ---- local moves (table/local_moves.cpp) ----
  int DoConcealedKong(int tile) override;
  int DoAddedKong(int tile) override;
  int DoExposedKong() override;
  int DoPeng() override;
  int DoChi() override;
  int DoReplaceFlower(int index) override;
  int DoDiscard(int index) override;
  void SendRequest229505() override;
  void ShowOperateButton(int button, int show) override;
  void HideOperateBar(int show) override;
  int DoDraw() override;
  void ShowJokerDrawn() override;
  // The ends of the local draw, discard and drawn-joker displays (engine
  // messages 210054, 210055, 210058).
  virtual void FinishDrawDisplay();
  virtual void FinishDiscardDisplay();
  virtual void FinishJokerDisplay();
  // The table's one sprite that shows a tile large while it moves; null until
  // the sprite pools exist.
  virtual Entity* GetSpareTileSprite() { return GetSpareTile(); }

  // ---- claims, own hand and notices (table/claim_notifications.cpp) ----
  void OnOwnHand(const void* body, size_t length) override;

  // ---- claim options (table/claim_options.cpp; the table and its tile
  // tests are the base's) ----
  int DimAllButKongCandidates() override;

  // ---- the engine table's own meld records (table/meld_placement.cpp); the
  // shared placement and hand updates are the base's ----
  void PlaceAddedKong0(const void* message) override { PlaceAddedKongAt(0, message); }
  void PlaceAddedKong1(const void* message) override { PlaceAddedKongAt(1, message); }
  void PlaceAddedKong2(const void* message) override { PlaceAddedKongAt(2, message); }
  void PlaceAddedKong3(const void* message) override { PlaceAddedKongAt(3, message); }
  void SortDrawnTileIn(int seat) override;
  void LayDownHand0(const int* list) override { LayDownHandAt(0, list); }
  void LayDownHand1(const int* list) override { LayDownHandAt(1, list); }
  void LayDownHand2(const int* list) override { LayDownHandAt(2, list); }
  void LayDownHand3(const int* list) override { LayDownHandAt(3, list); }
  void LayDownHandWithDrawn0(const int* list) override { LayDownHandWithDrawnAt(0, list); }
  void LayDownHandWithDrawn1(const int* list) override { LayDownHandWithDrawnAt(1, list); }
  void LayDownHandWithDrawn2(const int* list) override { LayDownHandWithDrawnAt(2, list); }
  void LayDownHandWithDrawn3(const int* list) override { LayDownHandWithDrawnAt(3, list); }
  void LayWinningTile(int seat, int tile) override;
  void PlaceAddedKongAt(int seat, const void* message);
  void LayDownHandAt(int seat, const int* list);
  void LayDownHandWithDrawnAt(int seat, const int* list);
  void LayHandRecord(int seat, int index);

  // ---- time-outs, host timers and trustee play ----
  void OnTimer(UINT_PTR timerId) override;
  void OnClockExpired() override;
  // One robot move at most; called on every clock tick while trustee play is on.
  virtual void AutoPlayStep();
  // The operation bar's button of claim number 1 peng, 2 kong, 3 chi, 4 hu,
  // 5 pass; null until the bars exist.
  virtual Control* GetOperateButton(int button);
  virtual BOOL IsOperateButtonClickable(int button);
  // The kong or chi button shows its cancel cell, five cells from the left.
  virtual BOOL IsOperateButtonCancelled(int button);
  // Turn clock fields the expiry writes directly (no tile-control refresh);
  // the clock's record keeps them.
  virtual void SetCountdownSound(int on);
  virtual void StorePendingOperation(int operation);
  // The discarded tile a chow may take (claim record 3), -1 without an offer.
  virtual int GetChowOfferTile();  // table/claim_options.cpp
  // The trustee mark's colour cycling: a timed action's callback.
  static INT TrusteeMarkRecolourTick(Entity* target, ActionHeader* header, World* world, DWORD now);

  // ---- the turn clock (turn_clock.cpp; its record's plain accessors, its
  // reset and its box are the base's) ----
  void SetPendingOperation(int operation) override;
  void QX_MoveClockHand(int from, int to) override;
  int QX_GetPointTo() override;
  void SetClockDirection(int direction) override;
  void DrawTurnClock() override;
  void StartTurnClock() override;
  Entity* GetClockRoot() { return GetEntity(m_clockRoot); }
  Entity* GetClockHand() { return GetEntity(m_clockHand); }
  Entity* GetClockDigit(int which) { return GetEntity(which == 0 ? m_clockTens : m_clockOnes); }
  UINT GetClockEvent() const { return m_clockEvent; }

  // ---- overlays: the trustee mark, the tip plane, the sort's pointing hand
  // (table_overlays.cpp) ----
  // The large face's size in the skin and screen class in use.
  SIZE GetLargeTileSize() override { return SIZE{Metrics().largeW, Metrics().largeH}; }
  // The pointing hand reached the hand's right end: sort, lay out, fade it.
  virtual void OnSortHandArrived();
  // The system bar's plane z (a bar frame's plane starts at 1).
  virtual INT SystemBarZ();
  Entity* GetTrusteeMark() { return GetEntity(m_trusteeMark); }
  // Trustee play as the player sees it: the mark, not the expiry count that
  // leads up to it.
  virtual BOOL IsTrusteeMarkShown();
  // The centre's information panel and the turn clock's face, gone until the
  // next hand draws them.
  virtual void HideInfoPanel();
  virtual void HideClockFace();
  UINT GetTrusteeMarkAction() const { return m_trusteeMarkAction; }
  Entity* GetTipPlane() { return GetEntity(m_tipPlane); }
  Entity* GetPointingHand() { return GetEntity(m_pointingHand); }
  UINT GetPointingHandEvent() const { return m_pointingHandEvent; }
  Entity* GetHandParticles(int i) { return i >= 0 && i < kHandParticles ? GetEntity(m_handParticles[i]) : nullptr; }
  static constexpr int kHandParticles = 5;

  // ---- the commands of the bars (bar_commands.cpp) ----
  void OnCmdStart() override;
  void OnCmdPeng() override;
  void OnCmdKong() override;
  void OnCmdChi() override;
  void OnCmdHu() override;
  void OnCmdPass() override;
  BOOL DoHu() override;
  virtual void SetOperateButtonCancelled(int button, BOOL cancelled);
  // The local player's voice of a claim code.
  virtual void PlayClaimVoice(int code);
  Entity* GetBarArrow() { return GetEntity(m_barArrow); }
  // The bars (table_bars.cpp), looked up by control id; null until made.
  virtual Control* CreateScreenshotButton();
  // The system bar's buttons by slot: music, skin, sort, trustee, screenshot.
  UINT GetToolButtonId(int slot) const { return slot >= 0 && slot < 5 ? m_toolButtons[slot] : 0; }
  UINT GetStartButtonId() const { return m_nStartButton; }
  UINT GetKanPaiButtonId() const { return m_nKanPaiButton; }

  // ---- local hand interaction (hand_interaction.cpp) ----
  void DropHandTile(int target) override;
  int OnTableRButtonUp(UINT keys, int x, int y) override;
  POINT PanePointToTable(POINT p) override;
  // A right release anywhere on the table (the root control's message):
  // ends a drag the dragged tile's own release did not reach.
  virtual void OnTableRightRelease(UINT_PTR inputState);
  // The drag state's fields, in the table's order.
  enum DragField { DRAG_FACE, DRAG_NEW_TILE, DRAG_SOURCE, DRAG_X, DRAG_Y, DRAG_RUNNING, DRAG_DONE, DRAG_GRAB, DRAG_Z };
  int GetDragState(int field) const { return field >= 0 && field < 9 ? m_dragState[field] : 0; }

  // ---- state the tests and the rest of the table read ----
  const char* GetStyleName(int index) const { return m_szStyles[index < 0 || index >= kStyleCount ? 0 : index]; }
  const char* GetCurrentStyle() const { return m_szStyle; }
  int GetSkinIndex() const { return m_nSkinIndex; }
  int GetMusicFlag() const { return m_bMusic; }
  int GetRobotFlag() const { return m_bRobot; }
  int GetTrusteeState() const { return m_nTrustee; }
  int GetRobotStepDelay() const { return m_nRobotStepDelay; }
  int GetRobotWeight(int which) const { return which >= 0 && which < kRobotWeights ? m_robotWeights[which] : 0; }
  int GetIdleTicks() const { return m_nIdleTicks; }
  UINT_PTR GetAutoDrawTimer() const { return m_nAutoDrawTimer; }
  UINT_PTR GetAutoDiscardTimer() const { return m_nAutoDiscardTimer; }
  const std::string& GetSkinFolder() const { return m_skinFolder; }
  const std::string& GetSoundFolder() const { return m_soundFolder; }
  UINT GetCommonPicture(int which) const { return m_commonPictures[which]; }
  UINT GetSkinPicture(int which) const { return m_skinPictures[which]; }
  const std::vector<PictureRef>& GetOperateBarFrames() const { return m_operateBarFrames; }
  const std::vector<PictureRef>& GetSystemBarFrames() const { return m_systemBarFrames; }

  // ==== tile sprites and controls, seat areas, hands (tile_pools.cpp,
  // seat_areas.cpp, hand_display.cpp, hand_upkeep.cpp) ====
  // Pools, made once by OnInitGameData.
  virtual void CreateTileEntityPool();
  virtual void CreateTileControlPool();
  // The lowest free id, 0 (and a log line) when none is free.
  virtual int RequestTileEntity();
  virtual int RequestTileControl();
  virtual void SetTileControl(TileEntity* entry);
  virtual void RefreshTileControls();
  // The entry's control unbound and freed for another tile.
  void ReleaseTileControl(TileEntity& entry);
  // The scene goes with the engine: the pools, labels, panel and marks it
  // held are forgotten, so a notification after it draws nothing.
  virtual void ForgetTileSprites();
  virtual void UnbindTileEntity(TileRecord* record, TileEntity* entry);
  virtual void UnbindRecordEntity(TileRecord* record);
  virtual void UnbindAllTileEntities();
  // Releases every bound sprite whose record changed since it was bound.
  virtual void SyncTileEntities();
  // Steps 1-3 of binding a sprite to a record: 0 when the pool is empty.
  virtual int BindTileEntity(TileRecord* record, int kind, int index);
  virtual INT OnChoiceControl(UINT id, UINT_PTR parameter, UINT target);
  virtual int GetRaisedTileY();
  virtual int GetRestingTileY();
  Entity* GetSpareTile() { return GetEntity(m_spareTile); }
  // The sprite bound to a record, null when it has none.
  Entity* RecordSprite(const TileRecord& record);
  UINT GetSpareTileEvent() const { return m_spareTileEvent; }
  UINT GetTileControlId(int slot) const { return slot >= 1 && slot <= kTileControls ? m_tileControls[slot - 1] : 0; }
  // The entry a pooled control serves (its user data), null when free or not a pool control.
  TileEntity* GetTileControlEntry(UINT controlId);
  const TileMetrics& Metrics() const { return m_metrics; }

  // Seat areas, centre and information panel; the base computes the rest
  // from these (seat_areas.cpp).
  int GetSeatAreaWidth(int seat) override;
  int GetSeatAreaHeight(int seat) override;
  void GetSeatAreaRect(int seat, RECT* out) override;
  int GetCentrePanelWidth() override { return 212; }
  int GetCentrePanelHeight() override { return 120; }
  void GetCentrePanelRect(RECT* out) override;
  void DrawInfoPanel() override;
  virtual void PlaceLabelMark(int slot, int x, int y, Entity* sprite);
  // The label's marks on its name's line, just after the name.
  virtual void PlaceMarksAfterName(int seat, int nameHalfWidth);
  virtual void SetLabelMark(int seat, int mark);
  virtual int RedrawLabelMarks(int seat);
  virtual void GetDirectionMarkPos(int seat, POINT* out);
  virtual void PlaceDirectionMarks();
  // The information panel's centre on the panel's rectangle.
  virtual void MoveInfoPanel(Entity* panel);
  virtual void CreateInfoPanel();
  virtual void CreateDirectionMarks();
  virtual void CreateSeatLabels();
  void DrawInfoText(int seat) override;
  void ClearHandMarks() override;
  // The system bar's height, which sets the margin of the seat areas on a
  // large screen; 0 until the bar exists.
  virtual int GetSystemBarHeight() { return m_pSystemBar ? m_pSystemBar->GetHeight() : 0; }
  UINT GetInfoPanelId() const { return m_infoPanel; }
  UINT GetWindMarkId(int k) const { return k >= 0 && k < 4 ? m_windMarks[k] : 0; }
  UINT GetSeatLabelId(int seat) const { return seat >= 0 && seat < 4 ? m_labels[seat].plane : 0; }
  const int* GetLabelMarks(int seat) const { return m_labels[seat & 3].marks; }

  // Hand display.
  void InitHandArea() override;
  void LayoutSeat(int seat) override;
  virtual void ShowSeatHand(UINT_PTR parameter);
  void DealHands() override;

  // Hand upkeep and restore: the base's bodies, but for the hand writer, the
  // unsorted own hand and the two lookups only this table has.
  void SetHandTiles(int seat, const int* list) override;
  void RestoreOwnHand() override { RestoreOwnHandRecords(); }
  virtual int CountStandingLocalHand(int* counts);
  virtual int GetLocalFacesExcept(int* list, int count, int tile);
  // ==== end of the tile sprites, seat areas and hands ====

 protected:
  // Registers a picture of the current folder under its display name; a
  // missing or broken file ends the program through the resource manager.
  virtual UINT LoadTablePicture(const char* file, const char* name, COLORREF key);
  // The start button and the ask-to-see button; both come with the bars.
  virtual void ShowStartButton();
  virtual void ShowKanPaiButton();
  void ShowBarControl(UINT controlId);
  // Frame 0 of the left, right and main pictures, in this order.
  void FillBarFrames(std::vector<PictureRef>& set, int left, int right, int main);
  void CommitTileSprites(int kind);
  // A held added kong sent once more at expiry; FALSE when it cannot be made.
  BOOL RetryAddedKong();

  UINT m_commonPictures[PIC_COMMON_COUNT] = {};
  UINT m_skinPictures[PIC_SKIN_COUNT] = {};
  std::vector<PictureRef> m_operateBarFrames;
  std::vector<PictureRef> m_systemBarFrames;
  UINT m_nStartButton = 0;   // control ids, 0 until the bars exist
  UINT m_nKanPaiButton = 0;
  // ==== dice ====
  static constexpr int kDiceSequences = 12;
  // The dice's frame sequences; the dice only borrow them.
  struct DiceFrames {
    FrameSequence* sequences = nullptr;  // kDiceSequences of them once made
    DiceFrames() = default;
    DiceFrames(const DiceFrames&) = delete;
    DiceFrames& operator=(const DiceFrames&) = delete;
    ~DiceFrames() { Free(); }
    void Free();
  };
  DiceFrames m_diceFrames;
  UINT m_dice[4] = {};  // entity ids
  UINT m_diceEvents[2] = {};
  // ==== end of the dice ====
  // The laid face picture of a view position and its cell.
  void GetMiddleFaceCell(int seat, UINT* picture, int* width, int* height);
  // Shows pool sprite `id` with a part of a picture, centred at (x, y).
  void ShowTileSprite(int id, UINT picture, int sourceX, int width, int height, int x, int y);
  // Scales the cloth into the renderer's background cache, unless it is
  // there already at this pane size and no skin was loaded since.
  void RefreshCloth();
  SIZE m_clothScaledAt{0, 0};  // {0, 0}: to be scaled at the next full redraw
  char m_szStyle[kStyleNameSize] = {};
  int m_nSkinIndex = 0;
  int m_bMusic = 0;
  char m_szStyles[kStyleCount][kStyleNameSize] = {};
  int m_nDiscardParameter = 0;
  int m_bRobot = 0;
  int m_nTrustee = 0;  // 0 off, 3 on
  int m_nRobotStepDelay = 0;
  int m_nRobotSteps = 0;
  int m_robotWeights[kRobotWeights] = {};
  std::string m_skinFolder;
  std::string m_soundFolder;
  // ==== tile sprites and controls, seat areas, hands ====
  // A seat label: its plane, ten mark slots and their sprites (entity ids).
  struct SeatLabel {
    UINT plane = 0;
    int marks[10] = {};
    UINT markSprites[10] = {};
  };
  // One entry of the label-mark table: a picture frame by number.
  struct LabelMark {
    int flag = 0;
    const char* name = nullptr;
    UINT picture = 0;
    int x = 0, y = 0, width = 0, height = 0;
  };
  static constexpr int kLabelMarks = 50;
  TileMetrics m_metrics;
  UINT m_tileControls[kTileControls] = {};       // engine control ids
  TileEntity* m_tileControlUser[kTileControls] = {};  // the entry each serves
  UINT m_spareTile = 0;
  UINT m_spareTileEvent = 0;
  UINT m_infoPanel = 0;
  UINT m_windMarks[4] = {};
  SeatLabel m_labels[4];
  LabelMark m_labelMarks[kLabelMarks];
  // ==== end of the tile sprites, seat areas and hands ====

  // ---- the turn clock's sprites (entity ids) and the event its hand turns on ----
  UINT m_clockRoot = 0, m_clockHand = 0, m_clockTens = 0, m_clockOnes = 0;
  UINT m_clockEvent = 0;
  // ---- overlays (entity ids, the mark's paused action, the hand's event) ----
  UINT m_trusteeMark = 0, m_trusteeMarkAction = 0, m_tipPlane = 0;
  UINT m_pointingHand = 0, m_pointingHandEvent = 0;
  UINT m_handParticles[kHandParticles] = {};
  // ---- bars: operation buttons by claim number (control ids), the arrow
  // sprite and the system bar's trustee button ----
  UINT m_operateButtons[6] = {};
  UINT m_barArrow = 0;
  UINT m_trusteeButton = 0;
  UINT m_operateBar = 0, m_systemBar = 0;
  UINT m_toolButtons[5] = {};
  void CreateBarFrames();
  BUTTONFRAME* FrameOf(UINT controlId);
  // The dragged tile's sprite back at the z it had before the drag.
  void RestoreDraggedZ();
  // The trustee mark's recolouring, running or waiting paused.
  UINT ApplyTrusteeMarkAction(BOOL paused);
  // ---- the bars (made with the bar buttons; laid out by bar_layout.cpp) ----
  // The frame-picture set of bar 0 (operation) or 1 (system) for a bar to keep.
  const ButtonFramePictures* BarPictures(int bar, bool renew = false);
  void LayoutSystemBar(INT h);
  BUTTONFRAME* m_pOperateBar = nullptr;
  BUTTONFRAME* m_pSystemBar = nullptr;
  UINT m_nChiButton = 0;  // control id
  int m_bSystemBarHidden = 0;
  UINT m_nBarArrow = 0;  // entity id of the arrow beside the system bar
  ButtonFramePictures m_barPictures[2][2] = {};
  int m_barPictureSet[2] = {};

  // ---- notifications of play ----
  // The game start's steps; the variant adds its ready icons.
  void BeginHand(Entity* const* readyIcons);

  // ---- claims ----
  // Steps the kongs and the flower share (table/local_moves.cpp).
  int HoldClaim(int operation);
};
