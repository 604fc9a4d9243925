// The timers the table sets on its host pane: the ask-to-see button's pause,
// the automatic draw and discard for the player before us, and the pane's
// one-second clock, which drives the countdown, the idle report and the robot.
#include "client/app/game_app_base.h"
#include "client/connection/mj_game_connection.h"
#include "client/seats/game_info.h"
#include "engine/core/control.h"
#include "table/mahjong_table_game.h"
#include "table/pane_timers.h"

namespace {

constexpr UINT_PTR kKanPaiTimer = 7;
constexpr UINT_PTR kFirstClockId = 10000;
constexpr int kIdleBeforeReport = 30;
constexpr int kIdleReportEvery = 10;

using pane_timers::kAutoDiscardTimer;
using pane_timers::kAutoDrawTimer;
using pane_timers::PaneWindow;

}  // namespace

void MahjongTableGame::OnTimer(UINT_PTR id) {
  CGameAppBase* app = GetGameAppBase();
  if (id == kKanPaiTimer) {
    if (HWND pane = PaneWindow()) ::KillTimer(pane, kKanPaiTimer);
    if (Control* button = m_nKanPaiButton ? GetSceneWorld().GetControl(m_nKanPaiButton) : nullptr)
      EnableControlClick(button, TRUE);
    return;
  }
  if (id == kAutoDrawTimer || id == kAutoDiscardTimer) {
    OnAutoTurnTimer(id);
    return;
  }
  if (id < kFirstClockId || !app || id != app->GetTableTimerID()) return;

  ClockSecond();
  if (m_nTrustee >= 3) AutoPlayStep();
}

void MahjongTableBase::OnAutoTurnTimer(UINT_PTR id) {
  CGameAppBase* app = GetGameAppBase();
  UINT_PTR& running = id == kAutoDrawTimer ? m_nAutoDrawTimer : m_nAutoDiscardTimer;
  if (HWND pane = PaneWindow()) ::KillTimer(pane, id);
  running = 0;
  // A message that outlived its turn finds the state moved on and does nothing.
  if (!app || app->GetTableTimerID() == 0 || app->IsLookOn()) return;
  if (QX_GetPointTo() != 0 || GetClockSeconds() != 0) return;
  const int drawn = HasDrawnTile(0);
  if (id == kAutoDrawTimer && !drawn) RequestAutoDraw();
  if (id == kAutoDiscardTimer && drawn) RequestAutoDiscard();
}

// After 30 idle seconds the banker's client reports, then every 10 seconds the
// next chair's; a looker-on's client is not one of them.
void MahjongTableBase::ReportIdleTurn() {
  if (m_nIdleTicks < kIdleBeforeReport || m_nIdleTicks % kIdleReportEvery != 0) return;
  CGameAppBase* app = GetGameAppBase();
  CGameInfo* info = GetGameInfo();
  const int seats = GetSeatCount();
  if (!app || !info || app->IsLookOn() || seats <= 0) return;
  const long long step = (m_nIdleTicks - kIdleBeforeReport) / kIdleReportEvery;
  const int chair = static_cast<int>(((step + info->GetBanker()) % seats + seats) % seats);
  if (chair != app->GetChairNo()) return;
  if (auto* connection = dynamic_cast<CMJGameConnection*>(app->GetConnection())) connection->ReportIdle();
}

// Both tables' clock second: the countdown while it runs, else the idle count
// and its report.
void MahjongTableBase::ClockSecond() {
  const int seconds = GetClockSeconds();
  if (seconds > 0) {
    m_nIdleTicks = 0;
    TickTurnClock();
  } else if (seconds == 0) {
    ++m_nIdleTicks;
    ReportIdleTurn();
  }
}

void MahjongTableBase::TickTurnClock() {
  if (GetClockSeconds() <= 0) return;
  DecClockSeconds();
  DrawTurnClock();
  const int left = GetClockSeconds();
  if (IsCountdownSoundOn() == 1 && left >= 0 && left < 6) PlayWaveResource(29000 + left, 1);
  if (left == 0) OnClockExpired();
}
