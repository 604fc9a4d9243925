// The GDI table's turn clock: its hand and pending operation without checks or
// refreshes, and a start without a current frame; its one-second tick is the
// engine table's without the robot.
#include "client/app/game_app_base.h"
#include "client/seats/game_info.h"
#include "client/ui/game_views.h"
#include "table/mahjong_table_base.h"

// The GDI table has no tile controls to refresh.
void MahjongTableBase::SetPendingOperation(int operation) { m_clock.nPending = operation; }
int MahjongTableBase::QX_GetPointTo() { return m_clock.nPointTo; }
void MahjongTableBase::SetClockDirection(int direction) { m_clock.nPointTo = direction; }

void MahjongTableBase::StartTurnClock() {
  CGameInfo* info = GetGameInfo();
  const int seat = info ? ChairToSeat(info->GetTurnChair()) : 0;
  m_clock.bEnabled = 1;
  m_clock.bCountdownSound = 1;
  m_clock.bDigitsShown = 1;
  m_clock.nPointTo = 2 * seat;
  m_clock.nSecondsLeft = !info ? 0 : info->IsStateBit100() ? info->GetWord18() : info->GetClaimTimeout();
  if (auto* view = dynamic_cast<CGameTableView*>(GetTableView())) view->StartClock();
}
