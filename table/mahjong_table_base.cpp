#include "table/mahjong_table_base.h"

#include "client/app/game_app.h"
#include "client/connection/mj_game_connection.h"
#include "client/seats/game_info.h"

MahjongTableBase::MahjongTableBase() {
  m_seats.m_nSeatCount = 4;
  m_seats.m_nChairCount = 4;
  m_seats.m_nSeatMode = 1;
  m_nTableVersion = 1;
  InitPaintObjects();
}

CMJAppGameInfo* MahjongTableBase::GetGameInfo() {
  auto* app = dynamic_cast<CGameApp*>(GetGameAppBase());
  return app ? app->GetGameInfo() : nullptr;
}

void MahjongTableBase::ClearHandMarks() {
  m_nIdleTicks = 0;
  m_bDeferredClaim = 0;
}

// The GDI table sends no notice, leaves the panel and the hand-running flag
// alone and sorts its own hand while restoring it.
void MahjongTableBase::RestoreTable() {
  // Opening steps still queued belong to the hand before the restore.
  ++m_nHandGeneration;
  const bool engine = !IsGdiTable();
  CGameAppBase* app = GetGameAppBase();
  if (engine && app && !app->IsLookOn())
    if (auto* connection = dynamic_cast<CMJGameConnection*>(app->GetConnection())) connection->SendGameNotice(1);
  ResetTable();
  KillTurnTimers();
  RebuildWall();
  RestoreDiscards();
  RestoreShownTile();
  RestoreFlowers();
  RestoreMelds();
  RestoreOwnHand();
  PrepareTurnControls();
  if (engine) {
    DrawInfoPanel();
    m_bHandRunning = 1;
  }
  StartTurnClock();
  if (!engine) return;
  SortHand(m_places.hands[3], HasDrawnTile(3) ? 0 : 1, GetLastStandingIndex(3));
  LayoutSeat(3);
}

void MahjongTableBase::LayResultHand(int seat, int* list, bool won, bool dropWinning, int winningTile) {
  if (won) {
    if (dropWinning) RemoveFromTileList(list, winningTile);
    LayDownHand(seat, list);
    LayWinningTile(seat, winningTile);
  } else if (HasDrawnTile(seat)) {
    LayDownHandWithDrawn(seat, list);
  } else {
    LayDownHand(seat, list);
  }
  LayoutSeat(seat);
}
