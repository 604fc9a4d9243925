// The GDI table's own answers to the game start and the own hand: the opening
// runs at once and blocks (dice, deal), the hand is sorted without animation.
#include "client/app/game_app_base.h"
#include "client/seats/game_info.h"
#include "client/ui/game_views.h"
#include "platform/skin/skin.h"
#include "table/mahjong_table_base.h"

namespace {

constexpr UINT_PTR kIndicatorFlashTimer = 3;
constexpr UINT kIndicatorFlashMs = 2000;
constexpr UINT kWaveOwnHand = 29102;

}  // namespace

// The skin lets go of the start button before it is hidden.
void MahjongTableBase::OnGameStart() {
  if (!IsGdiTable()) return;
  if (HWND start = V1StartButton()) {
    qxSkinOrdinal39(start);
    ::ShowWindow(start, SW_HIDE);
  }
  CWnd* pane = GetTableView();
  if (pane) pane->UpdateWindow();
  ClearMoveLog();
  ++m_nHandGeneration;
  ResetTable();
  RestoreFlowers();
  RestoreOwnHand();
  RollDice();
  DealHands();
  PrepareTurnControls();
  StartTurnClock();
  CMJAppGameInfo* info = GetGameInfo();
  if (info && info->HasIndicatorTile()) {
    const int place = info->GetJokerIndicator();
    if (WallPlaceFits("开局", place)) m_places.wall[place].bFlash = 1;
    if (pane) pane->SetTimer(kIndicatorFlashTimer, kIndicatorFlashMs, nullptr);
  }
  if (auto* form = dynamic_cast<CGameFormView*>(pane)) form->Refresh();
}

void MahjongTableBase::OnOwnHand(const void* body, size_t length) {
  if (!IsGdiTable() || !TakeOwnHand(body, length)) return;
  SortHand(m_places.hands[3], 1, GetLastStandingIndex(3));
  LayoutSeat(3);
  PlayWaveResource(kWaveOwnHand, 0);
}
