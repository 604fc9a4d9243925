// The table of this mahjong variant: its constants, the tile coding it
// installs once, and the settlement sprite of its skin.
#pragma once

#include "table/mahjong_table_game.h"

class MahjongVariantTable : public MahjongTableGame {
 public:
  MahjongVariantTable();

  void OnInitGameData() override { MahjongTableGame::OnInitGameData(); }
  void LoadSkin(const char* style) override;
  // The engine pane's end-of-hand call finds nothing to do here: the table's
  // own reset after a hand runs through ResetForNextHand.
  void ResetAfterHandFinished() override {}
  virtual void ResetForNextHand() {}
  virtual void DrawSettlement() {}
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

  // A game start also hides the four ready icons.
  void OnGameStart() override { BeginHand(m_readyIcons); }

 protected:
  // The robot's own pick in an open kong or chow choice; FALSE when it cannot form one.
  virtual BOOL RobotKong();
  virtual BOOL RobotChow();
  Entity* m_readyIcons[4] = {};  // made with the scene parts, null until then
};
