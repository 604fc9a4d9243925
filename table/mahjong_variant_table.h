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
  virtual int ChooseDiscard() { return -1; }
  virtual int ScoreDiscard(int /*tile*/) { return 0; }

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
  Entity* m_readyIcons[4] = {};  // made with the scene parts, null until then
};
