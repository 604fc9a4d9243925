// The engine-drawn table: the engine's hooks, the skin and its folders, the
// routing of the table's engine messages and the table-wide redraw.
#pragma once

#include <string>
#include <vector>

#include "engine/core/picture_ops.h"
#include "engine/core/widgets.h"
#include "table/mahjong_table_base.h"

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

  // ---- engine hooks ----
  void OnLoadResources() override;
  void OnInitGameData() override;
  void OnStart() override;
  INT OnGameMessage(EngineMessage message) override;
  void OnShutdown() override;
  void OnSize() override;

  // ---- table-wide operations ----
  void ResetTable() override;
  void RedrawTable(int kind) override;
  void ClearHandMarks() override {}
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
  // Pieces other parts of the table make: the tip plane, the sprite a moved
  // tile flies as, and the unbinding of a record's sprite.
  virtual Entity* TipPlane() { return nullptr; }
  virtual Entity* SpareTileSprite() { return nullptr; }
  virtual void UnbindRecordEntity(TileRecord* /*record*/) {}
  void HideSpareTile();

  // ---- result of a hand (table/settlement_panel.cpp) ----
  // Lays every hand open from the stored result and marks the winner.
  void OnGameResult(const void* body, size_t length) override;

  // ---- message routing ----
  virtual INT OnSystemControl(UINT id, UINT_PTR parameter, UINT target);
  virtual INT OnBarCommand(UINT id, UINT_PTR parameter, UINT target);
  virtual INT OnChoiceControl(UINT /*id*/, UINT_PTR /*parameter*/, UINT /*target*/) { return 1; }
  virtual INT OnTileControl(UINT id, UINT_PTR parameter) {
    const INT result = OnEffectMessage(id, parameter);
    return result < 0 ? 1 : result;
  }
  virtual INT OnOtherControl(UINT /*id*/, UINT_PTR /*parameter*/, UINT /*target*/) { return 1; }
  virtual void OnDiceDone() {}
  virtual void ShowSeatHand(UINT_PTR /*parameter*/) {}
  virtual void ShowOpeningFlowers() {}
  virtual void OnOpeningFlowers(UINT_PTR /*parameter*/) {}
  virtual void OnOpeningDone();
  virtual void OnCmdKanPai() {}
  virtual void OnCmdSort() {}
  virtual void OnCmdTrustee() {}
  virtual void OnCmdScreenshot();  // table/screenshot.cpp

  // ---- scene parts (built by the pieces that use them) ----
  virtual void CreateOperateBar() {}
  virtual void CreateTileEntityPool() {}
  virtual void CreateTileControlPool() {}
  virtual void CreateClockParts() {}
  virtual void CreateInfoPanel() {}
  virtual void CreateDirectionMarks() {}
  virtual void CreateSeatLabels() {}
  virtual void CreateDice() {}
  virtual void SetupTableInput() {}
  virtual void CreateOverlays() {}
  virtual void UnbindAllTileEntities() {}
  virtual void FreeDiceFrames() {}

  // ---- operations of the table's other pieces: empty here until those
  // pieces fill them ----
  virtual void ReleaseTablePictures();
  virtual void GetBarButtonFrame(PictureRef* out, UINT /*controlId*/) {
    if (out) *out = PictureRef{};
  }
  virtual Control* CreatePictureButton(int /*x*/, int /*y*/, const PictureRef* /*frame*/, UINT /*command*/,
                                       COLORREF /*tint*/) {
    return nullptr;
  }
  virtual Control* CreateToolButton(int /*x*/, int /*y*/, const PictureRef* /*frame*/, UINT /*command*/,
                                    const char* /*userValue*/) {
    return nullptr;
  }
  virtual void PlaceDirectionMarks() {}
  virtual void GetDirectionMarkPos(int /*seat*/, POINT* /*out*/) {}
  virtual void SetDiscardParameterWord(int value) { m_nDiscardParameter = value; }
  virtual void SetTileControl(TileEntity* /*entry*/) {}
  virtual void EnableOperateButton(UINT /*controlId*/, BOOL /*enable*/) {}
  virtual void OnTileDragStart(TileRecord* /*record*/, TileEntity* /*sprite*/) {}
  virtual void OnTileDragDrop(TileRecord* /*record*/, TileEntity* /*sprite*/) {}
  virtual void OnTileDragMove(TileRecord* /*record*/, TileEntity* /*sprite*/) {}
  virtual void OnChiTileClick(TileRecord* /*record*/, TileEntity* /*sprite*/) {}
  virtual void OnKongTileClick(TileRecord* /*record*/, TileEntity* /*sprite*/) {}
  virtual void OnTileClick(TileRecord* /*record*/, TileEntity* /*sprite*/) {}
  virtual void SetLabelMark(int /*seat*/, int /*mark*/) {}
  virtual void PlaceLabelMark(int /*slot*/, int /*x*/, int /*y*/, Entity* /*sprite*/) {}
  virtual int RedrawLabelMarks(int /*seat*/) { return 0; }
  virtual int HasDimmedLocalTile() { return 0; }
  virtual void SnapLocalHand() {}
  virtual int CountStandingLocalHand(int* /*counts*/) { return 0; }
  virtual int GetLocalFacesExcept(int* /*list*/, int count, int /*tile*/) { return count; }
  virtual int GetRaisedTileY() { return 0; }
  virtual int GetRestingTileY() { return 0; }
  virtual void QX_Moveing(UINT_PTR /*parameter*/) {}
  // Requests answering the reply's code (table_requests.cpp).
  virtual int RequestDiscardEx(int tile);
  virtual int RequestExposedKongEx(int* body, int* reply);
  virtual int RequestAddedKongEx(const int* tiles, int* body, int* reply);
  virtual int RequestChiEx(const int* pair, int* body);

  // ---- voices through the engine's sound player (table_sounds.cpp) ----
  void PlayVoiceFile(int seat, const char* base) override;

  // ---- notifications of play (table_notifications.cpp) ----
  void OnGameStart() override;
  void OnTileDrawn(const void* body, size_t length) override;
  void OnTileDiscarded(const void* body, size_t length) override;
  void OnFlowerReplaced(const void* body, size_t length) override;
  void OnTurnTimeout(const void* body, size_t length) override;
  void EndLocalOperation() override;

  // ---- time-outs, host timers and trustee play ----
  void OnTimer(UINT_PTR timerId) override;
  void OnClockExpired() override;
  void KillTurnTimers() override;
  // One second of a running turn clock: countdown, its sounds and the expiry.
  virtual void TickTurnClock();
  // One robot move at most; called on every clock tick while trustee play is on.
  virtual void AutoPlayStep();
  // The operation bar's button of claim number 1 peng, 2 kong, 3 chi, 4 hu,
  // 5 pass; null until the bars exist (the bar piece supplies them).
  virtual Control* GetOperateButton(int /*button*/) { return nullptr; }
  virtual BOOL IsOperateButtonClickable(int button);
  // The kong or chi button shows its cancel cell, five cells from the left.
  virtual BOOL IsOperateButtonCancelled(int button);
  // Turn clock fields the expiry writes directly (no tile-control refresh);
  // the clock's record keeps them.
  virtual void SetCountdownSound(int /*on*/) {}
  virtual void StorePendingOperation(int /*operation*/) {}
  // The discarded tile a chow may take (claim record 3), -1 without an offer.
  virtual int GetChowOfferTile() { return -1; }
  // The trustee mark's colour cycling: a timed action's callback.
  static INT TrusteeMarkRecolourTick(Entity* target, ActionHeader* header, World* world, DWORD now);

  // ---- state the tests and the other pieces read ----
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
  // Sends the idle report when the idle count names this client's chair.
  void ReportIdleTurn();
  // Sets an automatic timer on the host pane for 0 s to an hour; its id, or 0 without a pane.
  UINT_PTR SetTurnTimer(UINT_PTR id, long long seconds);
  // A held added kong sent once more at expiry; FALSE when it cannot be made.
  BOOL RetryAddedKong();

  UINT m_commonPictures[PIC_COMMON_COUNT] = {};
  UINT m_skinPictures[PIC_SKIN_COUNT] = {};
  std::vector<PictureRef> m_operateBarFrames;
  std::vector<PictureRef> m_systemBarFrames;
  UINT m_nStartButton = 0;   // control ids, 0 until the bars exist
  UINT m_nKanPaiButton = 0;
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
  // The shown tile of a seat goes to its discards, as the next draw does.
  void MoveShownToDiscards(int seat);
  void TakeWallPlace(int place);
  // Sprites the scene parts make and a game start hides (null until made).
  Entity* m_pInfoPlane = nullptr;
  Entity* m_pClockRoot = nullptr;
};
