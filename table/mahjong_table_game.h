// The engine-drawn table: the engine's hooks, the skin and its folders, the
// routing of the table's engine messages and the table-wide redraw.
#pragma once

#include <string>
#include <vector>

#include "engine/core/picture_ops.h"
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
  virtual void HideAllTileEntities();
  virtual void SetHandRunning() { m_bHandRunning = 1; }
  virtual void ClearHandRunning() { m_bHandRunning = 0; }
  virtual void SetHandRunningTo(int value) { m_bHandRunning = value; }

  // ---- skin ----
  virtual void LoadSkin(const char* style);
  virtual void SetSkinFolder(const char* style);
  virtual void SetSoundFolder(const char* style);
  virtual void LoadAIWeights() {}
  virtual void OnCmdMusic() {}
  virtual void OnCmdSkin() {}

  // ---- message routing ----
  virtual INT OnSystemControl(UINT id, UINT_PTR parameter, UINT target);
  virtual INT OnBarCommand(UINT id, UINT_PTR parameter, UINT target);
  virtual INT OnTileControl(UINT /*id*/, UINT_PTR /*parameter*/) { return 1; }
  virtual INT OnOtherControl(UINT /*id*/, UINT_PTR /*parameter*/, UINT /*target*/) { return 1; }
  virtual void OnDiceDone() {}
  virtual void ShowOpeningFlowers() {}
  virtual void OnOpeningFlowers(UINT_PTR /*parameter*/) {}
  virtual void OnOpeningDone() {}
  virtual void OnCmdKanPai() {}
  virtual void OnCmdSort() {}
  virtual void OnCmdTrustee() {}
  virtual void OnCmdScreenshot() {}

  // ---- scene parts (built by the pieces that use them) ----
  virtual void CreateOperateBar() {}
  virtual void CreateClockParts() {}
  virtual void CreateDice() {}
  virtual void SetupTableInput() {}
  virtual void CreateOverlays() {}
  virtual void FreeDiceFrames() {}

  // ---- operations of the table's other pieces: empty here until those
  // pieces fill them ----
  virtual void ReleaseTablePictures() {}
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
  virtual void ShowSystemBar() {}
  virtual void HideSystemBar() {}
  virtual void SetDiscardParameterWord(int value) { m_nDiscardParameter = value; }
  virtual void EnableOperateButton(UINT /*controlId*/, BOOL /*enable*/) {}
  virtual void ShowTip(UINT_PTR /*parameter*/) {}
  virtual void OnTileDragStart(TileRecord* /*record*/, TileEntity* /*sprite*/) {}
  virtual void OnTileDragDrop(TileRecord* /*record*/, TileEntity* /*sprite*/) {}
  virtual void OnTileDragMove(TileRecord* /*record*/, TileEntity* /*sprite*/) {}
  virtual void OnChiTileClick(TileRecord* /*record*/, TileEntity* /*sprite*/) {}
  virtual void OnKongTileClick(TileRecord* /*record*/, TileEntity* /*sprite*/) {}
  virtual void OnTileClick(TileRecord* /*record*/, TileEntity* /*sprite*/) {}
  virtual void ShowWinEffect(int /*seat*/) {}
  virtual void SnapLocalHand() {}
  virtual void QX_Moveing(UINT_PTR /*parameter*/) {}
  virtual void AutoPlayStep() {}
  virtual int RequestDiscardEx(int /*tile*/) { return 0; }
  virtual BOOL RequestExposedKongEx(int* /*body*/, int* /*reply*/) { return FALSE; }
  virtual BOOL RequestAddedKongEx(const int* /*tiles*/, int* /*body*/, int* /*reply*/) { return FALSE; }
  virtual BOOL RequestChiEx(const int* /*pair*/, int* /*body*/) { return FALSE; }

  // ---- state the tests and the other pieces read ----
  const char* GetStyleName(int index) const { return m_szStyles[index < 0 || index >= kStyleCount ? 0 : index]; }
  const char* GetCurrentStyle() const { return m_szStyle; }
  int GetSkinIndex() const { return m_nSkinIndex; }
  int GetMusicFlag() const { return m_bMusic; }
  int GetRobotFlag() const { return m_bRobot; }
  int GetTrusteeState() const { return m_nTrustee; }
  int GetRobotStepDelay() const { return m_nRobotStepDelay; }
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
  UINT GetSpareTileEvent() const { return m_spareTileEvent; }
  UINT GetTileControlId(int slot) const { return slot >= 1 && slot <= kTileControls ? m_tileControls[slot - 1] : 0; }
  // The entry a pooled control serves (its user data), null when free or not a pool control.
  TileEntity* GetTileControlEntry(UINT controlId);
  const TileMetrics& Metrics() const { return m_metrics; }

  // Seat areas, centre and information panel.
  int GetSeatAreaWidth(int seat) override;
  int GetSeatAreaHeight(int seat) override;
  void GetSeatAreaRect(int seat, RECT* out) override;
  int GetCentreLift() override;
  int GetCentrePanelWidth() override { return 212; }
  int GetCentrePanelHeight() override { return 120; }
  void GetCentrePanelRect(RECT* out) override;
  void GetDiceRect(RECT* out) override;
  void GetInfoPanelRect(RECT* out) override;
  int GetMeldRowY(int seat) override;
  int GetMeldColumnX(int seat) override;
  void InitFlowerArea() override;
  int CountFlowers(int seat) override;
  void GetFlowerAreaOrigin(int seat, RECT* out) override;
  void GetFlowerAreaRect(int seat, RECT* out) override;
  void DrawInfoPanel() override;
  virtual void PlaceLabelMark(int slot, int x, int y, Entity* sprite);
  virtual void SetLabelMark(int seat, int mark);
  virtual int RedrawLabelMarks(int seat);
  virtual void GetDirectionMarkPos(int seat, POINT* out);
  virtual void PlaceDirectionMarks();
  virtual void CreateInfoPanel();
  virtual void CreateDirectionMarks();
  virtual void CreateSeatLabels();
  void DrawInfoText(int seat) override;
  void ClearHandMarks() override;
  // The system bar's height, which sets the margin of the seat areas on a
  // large screen; 0 until the bar exists.
  virtual int GetSystemBarHeight() { return 0; }
  UINT GetInfoPanelId() const { return m_infoPanel; }
  UINT GetWindMarkId(int k) const { return k >= 0 && k < 4 ? m_windMarks[k] : 0; }
  UINT GetSeatLabelId(int seat) const { return seat >= 0 && seat < 4 ? m_labels[seat].plane : 0; }
  const int* GetLabelMarks(int seat) const { return m_labels[seat & 3].marks; }

  // Hand display.
  void InitHandArea() override;
  void LayoutSeat(int seat) override;
  virtual void ShowSeatHand(UINT_PTR parameter);
  void DealHands() override;
  int GetTileFrame(int tile) override;
  int IsJoker(int tile) override;

  // Hand upkeep and restore.
  void SortHand(TileRecord* first, int from, int to) override;
  int TileSortKey(int tile) override;
  virtual int CompareSortKeys(int a, int b);
  void SetHandTiles(int seat, const int* list) override;
  void RemoveHandTile(int seat, int tile) override;
  int FindHandTile(int seat, int tile) override;
  int IsHandKnown(int seat) override;
  int GetStandingFaces(int seat, int* out) override;
  int GetSelectedLocalFaces(int* out) override;
  virtual int HasDimmedLocalTile();
  void ClearTileList(int* list) override;
  int CountTileList(const int* list) override;
  void RemoveFromTileList(int* list, int tile) override;
  void GetTileCopies(int tile, int* out) override;
  void GetOtherCopies(int tile, int* out) override;
  void RestoreOwnHand() override;
  void RestoreMelds() override;
  void RestoreFlowers() override;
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
  int m_robotWeights[10] = {};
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
};
