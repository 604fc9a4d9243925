// What the client does when the turn clock runs out: held claims sent again
// or dropped, open choices closed, the local player's draw or discard made
// for him (three times in a row switch trustee play on), and the automatic
// timers armed for the player before us. Also the trustee mark's colours.
#include <algorithm>

#include "client/app/game_app_base.h"
#include "client/seats/game_info.h"
#include "engine/core/entity.h"
#include "engine/core/kinds.h"
#include "platform/kernel/crt.h"
#include "table/mahjong_table_game.h"
#include "table/pane_timers.h"

namespace {

constexpr int kLocal = 3;
constexpr int kLocalDirection = 6;
// Server seconds beyond an hour are not a delay a player waits for.
constexpr int kLongestDelay = 3600;

using pane_timers::kAutoDiscardTimer;
using pane_timers::kAutoDrawTimer;
using pane_timers::PaneWindow;

}  // namespace

UINT_PTR MahjongTableBase::SetTurnTimer(UINT_PTR id, long long seconds) {
  HWND pane = PaneWindow();
  if (!pane) return 0;
  const UINT ms = static_cast<UINT>(std::clamp<long long>(seconds, 0, kLongestDelay)) * 1000u;
  return ::SetTimer(pane, id, ms, nullptr);
}

void MahjongTableBase::KillTurnTimers() {
  HWND pane = PaneWindow();
  if (m_nAutoDrawTimer != 0) {
    if (pane) ::KillTimer(pane, m_nAutoDrawTimer);
    m_nAutoDrawTimer = 0;
  }
  if (m_nAutoDiscardTimer != 0) {
    if (pane) ::KillTimer(pane, m_nAutoDiscardTimer);
    m_nAutoDiscardTimer = 0;
  }
}

// Watching the player before us: ask the server to move for him a little later.
void MahjongTableBase::ArmTurnTimers() {
  CGameInfo* info = GetGameInfo();
  const long long delay = (info ? static_cast<long long>(info->GetWord40()) : 0) + 2;
  if (QX_GetPointTo() == 0 && !HasDrawnTile(0)) {
    const long long claim = IsClaimWindowOpen() ? 0 : (info ? info->GetClaimTimeout() : 0);
    m_nAutoDrawTimer = SetTurnTimer(kAutoDrawTimer, delay + claim);
  }
  if (QX_GetPointTo() == 0 && HasDrawnTile(0)) m_nAutoDiscardTimer = SetTurnTimer(kAutoDiscardTimer, delay);
}

void MahjongTableGame::OnClockExpired() {
  CGameAppBase* app = GetGameAppBase();
  if (!app || app->IsLookOn()) return;
  HideOperateBar(0);
  if (app->GetTableTimerID() == 0) return;
  CGameInfo* info = GetGameInfo();
  const int discardTime = info ? info->GetWord18() : 0;
  ArmTurnTimers();

  const int pending = GetPendingOperation();
  if (!m_bDeferredClaim && pending == PendingOp::OP_CHI) ClearSelectionMarks();
  if (m_bDeferredClaim) {
    switch (pending) {
      case PendingOp::OP_PENG:
        SetPendingOperation(PendingOp::OP_NONE);
        DoPeng();
        return;
      case PendingOp::OP_KONG:
        SetPendingOperation(PendingOp::OP_NONE);
        if (!HasDrawnTile(kLocal)) {
          DoExposedKong();
        } else if (RetryAddedKong()) {
          return;
        }
        m_bDeferredClaim = 0;
        return;
      case PendingOp::OP_HU:
        SetPendingOperation(PendingOp::OP_NONE);
        DoHu();
        m_bDeferredClaim = 0;
        return;
      default:
        break;
    }
  }
  if (QX_GetPointTo() == kLocalDirection && GetPendingOperation() == PendingOp::OP_KONG) {
    SetPendingOperation(PendingOp::OP_NONE);
    ClearSelectionMarks();
    LayoutSeat(kLocal);
  }
  if (m_bDeferredClaim && GetPendingOperation() == PendingOp::OP_CHI) {
    if (DoChi()) return;
    // The chow is given up and the local player draws at once.
    m_bDeferredClaim = 0;
    ClearSelectionMarks();
    LayoutSeat(kLocal);
    StorePendingOperation(PendingOp::OP_NONE);
    SetCountdownSound(1);
    SetClockSeconds(discardTime);
    DoDraw();
    return;
  }
  if (QX_GetPointTo() == kLocalDirection && HasDrawnTile(kLocal)) {
    EndDragAtCursor();
    ClearSelectionMarks();
    m_bDeferredClaim = 0;
    if (IsFlower(m_places.hands[kLocal][0].nFace))
      DoReplaceFlower(0);
    else
      DoDiscard(0);
    // Trustee play already on stays on: the robot simply was slower than the clock.
    if (m_nTrustee < 3 && ++m_nTrustee >= 3) OnCmdTrustee();
    return;
  }
  if (QX_GetPointTo() == kLocalDirection && IsShownInUse(0)) {
    StorePendingOperation(PendingOp::OP_NONE);
    SetCountdownSound(1);
    SetClockSeconds(discardTime);
    DoDraw();
  }
}

// A held added kong: exactly one lifted tile whose other copy lies in a pung.
BOOL MahjongTableGame::RetryAddedKong() {
  int lifted[kHandPlaces];
  std::fill(std::begin(lifted), std::end(lifted), -1);
  if (GetSelectedLocalFaces(lifted) != 1) return FALSE;
  int copies[kOtherCopies];
  GetOtherCopies(lifted[0], copies);
  const int place = copies[0] >= 0 ? FindHandTile(kLocal, copies[0]) : -1;
  if (place < 0 || place >= kHandPlaces) return FALSE;
  if (m_places.hands[kLocal][place].nMeld != TileMeld::MELD_PENG) return FALSE;
  return DoAddedKong(lifted[0]) != 0;
}

INT MahjongTableGame::TrusteeMarkRecolourTick(Entity* target, ActionHeader* header, World* /*world*/,
                                              DWORD /*now*/) {
  if (!header) return 0;
  const COLORREF current = RGB(header->Int(7) & 0xFF, header->Int(8) & 0xFF, header->Int(9) & 0xFF);
  const int r = ::rand() & 0xFF;
  const int g = ::rand() & 0xFF;
  const int b = ::rand() & 0xFF;
  const COLORREF next = RGB(r, g, b);
  // The colour key would make the mark vanish, white would wash it out.
  if (next == 0xFF00FF || next == 0xFFFFFF) return 0;
  if (target && target->GetKind() == BIT_CANVAS) {
    CanvasEntity(*target).ReplaceColor(current, next);
    target->Commit();
  }
  header->Set(7, r);
  header->Set(8, g);
  header->Set(9, b);
  return 0;
}
