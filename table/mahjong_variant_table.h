// The table of this mahjong variant: its constants, the tile coding it
// installs once, and the settlement sprite of its skin.
#pragma once

#include "rules/records.h"
#include "table/mahjong_table_game.h"

class MahjongVariantTable : public MahjongTableGame {
 public:
  MahjongVariantTable();

  void OnInitGameData() override { MahjongTableGame::OnInitGameData(); }
  void LoadSkin(const char* style) override;
  // The engine pane's end-of-hand call finds nothing to do here: the table's
  // own reset after a hand runs through ResetForNextHand.
  void ResetAfterHandFinished() override {}
  // ---- robot move choice ----
  void LoadAIWeights() override;
  void AutoPlayStep() override;
  // The local hand place to discard, never a joker; -1 when no place holds a candidate.
  virtual int ChooseDiscard();
  // The worth of the hand left when the candidate at `index` goes.
  virtual int ScoreDiscard(const int* hand, const int* remaining, const int* meldSuits, int index);

  DWORD GetRuleFlags() override { return 0x80003300; }
  int ShowsDrawnJoker() override { return 1; }
  int GetWallSize() override { return 136; }
  int GetFlowerCount() override { return 8; }
  int GetHandRecordCount() override { return 18; }
  int GetHandSize() override { return 14; }

  UINT GetSettlementPicture() const { return m_skinPictures[PIC_SETTLEMENT]; }

  // ---- result of a hand, the settlement panel and the ready icons
  // (table/settlement_panel.cpp) ----
  void CreateSceneParts() override;
  void ShowReadyIcon(int chair) override;
  virtual void HideReadyIcons();
  void OnGameResult(const void* body, size_t length) override;
  // Claims and notices (table/claim_notifications.cpp).
  void OnKongCalled(const void* body, size_t length) override;
  void OnGameNotice(const void* body, size_t length) override;
  // Fills the panel from the stored result and shows it centred.
  virtual void DrawSettlement(const GameResultRecord& record);
  // Back to waiting for the next hand; nothing while a hand runs or the
  // pane's clock still ticks.
  virtual void ResetForNextHand();
  INT OnOtherControl(UINT id, UINT_PTR parameter, UINT target) override;
  // A picture button posting `message` on a click, with the table's press
  // and hover sounds; null when the picture gives no entity.
  virtual Button* CreateButton(const char* picture, UINT message, const char* tooltip, UINT drawFlags);
  Entity* GetReadyIcon(int chair);
  // A ready icon stands where its seat's wind mark would.
  virtual POINT ReadyIconPos(int chair);
  void PlaceCentreParts() override;
  Entity* GetSettlementPanel() { return GetEntity(m_nSettlementPanel); }
  Control* GetSettlementButton() { return m_nSettlementButton ? GetSceneWorld().GetControl(m_nSettlementButton) : nullptr; }
  // A game start also hides the four ready icons.
  void OnGameStart() override {
    HideReadyIcons();
    BeginHand(nullptr);
  }

 protected:
  // The robot's own pick in an open kong or chow choice; FALSE when it cannot form one.
  virtual BOOL RobotKong();
  virtual BOOL RobotChow();
  UINT m_nReadyPicture = 0;
  UINT m_readyIcons[4] = {};      // entity ids, 0 for none
  UINT m_nSettlementPanel = 0;    // canvas entity id
  UINT m_nSettlementButton = 0;   // the 确定 button's control id
};
