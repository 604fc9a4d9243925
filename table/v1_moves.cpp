// The GDI table's clock hand, commands and local moves. Its waits block the
// UI thread through Sleep, so a test's manual clock runs them.
#include <algorithm>
#include <cstring>

#include "client/app/game_app.h"
#include "client/connection/game_connection.h"
#include "client/frame/notify_handler.h"
#include "client/seats/game_info.h"
#include "platform/kernel/clock.h"
#include "platform/skin/skin.h"
#include "table/mahjong_table_base.h"

namespace {

constexpr int kOpNone = 0, kOpKong = 2;
constexpr int kStartButtonId = 1800, kLookButtonId = 1801, kKongButtonId = 1812;  // the GDI pane's buttons
constexpr int kMayWin = 8;           // claim flag bit: the chair may win on the tile
constexpr DWORD kHandStepMs = 100;
constexpr UINT_PTR kFirstClockId = 10000;

bool LooksOn() {
  CGameAppBase* app = GetGameAppBase();
  return app && app->IsLookOn();
}

}  // namespace

// The directions the hand passes through on its way, the last one included;
// an odd or equal target gives none.
int MahjongTableBase::V1ClockPath(int from, int to, int* path) {
  const int d = to > from ? to - from : from - to;
  switch (d) {
    case 4:
      for (int i = 1; i <= 4; ++i) path[i - 1] = ((from - i) % 8 + 8) % 8;
      return 4;
    case 6:
      path[0] = 7;
      path[1] = to;
      return 2;
    case 2:
      path[0] = to > from ? from + 1 : from - 1;
      path[1] = to;
      return 2;
    default:
      return 0;
  }
}

void MahjongTableBase::QX_MoveClockHand(int from, int to) { V1MoveClockHand(from, to); }

void MahjongTableBase::V1MoveClockHand(int from, int to) {
  if (!IsGdiTable()) return;
  int path[4];
  const int steps = V1ClockPath(from, to, path);
  for (int i = 0; i < steps; ++i) {
    SetClockDirection(path[i]);
    DrawTurnClock();
    ::Sleep(kHandStepMs);
  }
}

HWND MahjongTableBase::V1KongButton() {
  CWnd* pane = GetTableView();
  CWnd* button = pane ? pane->GetDlgItem(kKongButtonId) : nullptr;
  return button ? button->m_hWnd : nullptr;
}

void MahjongTableBase::V1LoseClaimSecond() {
  DecClockSeconds();
  if (GetClockSeconds() > 0) return;
  SetClockSeconds(0);
  OnClockExpired();
}

void MahjongTableBase::OnCmdKong() {
  if (!IsGdiTable()) return;
  if (LooksOn()) return;
  if (QX_GetPointTo() == 6 && HasDrawnTile(3)) return V1ToggleKongChoice();
  PlayNamedSound(3, ClaimSoundName(4));
  HideOperateBar(0);
  int reply[12] = {};
  if (!RequestKongCall(reply)) return;
  // The kong waits while the claim is contested or some chair may still win on the tile.
  bool wait = m_claimOptions[CLAIM_REC_KONG].nContested != 0;
  for (int c = 0; c < 4; ++c) wait = wait || (reply[4 + c] & kMayWin) != 0;
  if (!wait) {
    DoExposedKong();
    return;
  }
  SetPendingOperation(kOpKong);
  V1LoseClaimSecond();
}

// On the own turn the button's caption tells whether a kong choice is open.
void MahjongTableBase::V1ToggleKongChoice() {
  HWND button = V1KongButton();
  char caption[16] = {};
  if (button) ::GetWindowTextA(button, caption, sizeof caption);
  if (std::strcmp(caption, "杠") == 0) {
    PlayNamedSound(3, ClaimSoundName(2));
    DimAllButKongCandidates();
    LayoutSeat(3);
    SetPendingOperation(kOpKong);
    ::SetWindowTextA(button, "消");
  } else if (std::strcmp(caption, "消") == 0) {
    ClearSelectionMarks();
    LayoutSeat(3);
    SetPendingOperation(kOpNone);
    ::SetWindowTextA(button, "杠");
  }
}

void MahjongTableBase::OnCmdPass() {
  if (!IsGdiTable()) return;
  HideOperateBar(0);
  if (QX_GetPointTo() != 6) {
    RequestPass();
    return;
  }
  SetPendingOperation(kOpNone);
  SetClockSeconds(0);
  OnClockExpired();
}

// The discard is shown only once the server took it.
int MahjongTableBase::DoDiscard(int index) {
  if (!IsGdiTable()) return 0;
  if (index < 0 || index >= kHandPlaces) return 0;
  const int tile = m_places.hands[3][index].nFace;
  if (!RequestDiscard(tile)) return 0;
  TileRecord& shown = m_places.shown[3];
  shown.bUsed = 1;
  shown.nFace = tile;
  shown.nShow = SHOW_FACE;
  RemoveHandTile(3, tile);
  SortDrawnTileIn(3);
  PlayWaveResource(29103, 0);
  PlayTileSound(3, tile);
  DrawShownTile(3);
  LayoutSeat(3);
  HideOperateBar(0);
  SetPendingOperation(kOpNone);
  // The others' claim window counts down without the last seconds' beeps.
  m_clock.bCountdownSound = 0;
  CMJAppGameInfo* info = GetGameInfo();
  SetClockSeconds(info ? info->GetClaimTimeout() : 0);
  V1MoveClockHand(6, 4);
  return 1;
}

void MahjongTableBase::ShowJokerDrawn() {
  if (!IsGdiTable()) return;
  m_places.hands[3][0].bNewTile = 1;
  if (CWnd* pane = GetTableView()) pane->SetTimer(4, 1000, nullptr);
}

HWND MahjongTableBase::V1StartButton() {
  CWnd* pane = GetTableView();
  CWnd* button = pane ? pane->GetDlgItem(kStartButtonId) : nullptr;
  return button ? button->m_hWnd : nullptr;
}

// The skin lets go of the start button before it is hidden; the own ready
// mark comes from the same handler the server's ready notice reaches.
void MahjongTableBase::OnCmdStart() {
  if (!IsGdiTable()) return;
  HWND button = V1StartButton();
  if (!button || !::IsWindowEnabled(button)) return;
  CGameApp* app = dynamic_cast<CGameApp*>(GetGameAppBase());
  auto* connection = app ? dynamic_cast<CGameConnection*>(app->GetConnection()) : nullptr;
  if (!connection) return;
  CString err;
  if (!connection->SendStart(&err)) {
    CWnd* main = app->m_pMainWnd;
    ::MessageBoxA(main ? main->m_hWnd : nullptr, err, nullptr, MB_ICONINFORMATION);
    if (main) main->PostMessage(WM_CLOSE);
    return;
  }
  PlayWaveResource(29010, 5);
  qxSkinOrdinal39(button);
  ::ShowWindow(button, SW_HIDE);
  if (CWnd* pane = GetTableView()) pane->UpdateWindow();
  const int32_t ready[8] = {app->GetUserID(), app->GetRoomID(), app->GetTableNo(), app->GetChairNo(), 0, 0, 0, 0};
  if (auto* handler = dynamic_cast<CMJGameNotifyHandler*>(app->GetNotifyHandler()))
    handler->OnPlayerReady(ready, sizeof ready);
}

// The deal shown seat by seat, the banker's first and then against the turn
// order, each waiting for its sound or a half second; then the flowers.
void MahjongTableBase::DealHands() {
  if (!IsGdiTable()) return;
  RebuildWall();
  DrawWall();
  CMJAppGameInfo* info = GetGameInfo();
  CGameAppBase* app = GetGameAppBase();
  const bool silent = !app || app->IsSilence();
  const int banker = info ? ChairToSeat(info->GetBanker()) : -1;
  if (banker < 0 || banker >= kTableSeats) return;
  const int seats = std::clamp(GetSeatCount(), 0, kTableSeats);
  const int handSize = std::clamp(GetHandSize(), 0, kHandPlaces);
  int p = banker;
  for (int k = 0; k < seats && p >= 0 && p < kTableSeats; ++k, p = GetPrevTurnSeat(p)) {
    for (int i = p == banker ? 0 : 1; i < handSize; ++i) m_places.hands[p][i].bStand = m_places.hands[p][i].bUsed = 1;
    LayoutSeat(p);
    if (silent) ::Sleep(500);
    else PlayWaveResource(29102, 0);
  }
  p = banker;
  for (int k = 0; k < seats && p >= 0 && p < kTableSeats; ++k, p = GetPrevTurnSeat(p)) {
    DrawFlowers(p);
    if (CountFlowers(p) > 0) PlayWaveResource(29103, 0);
    ::Sleep(300);
  }
}

// Both throws block; the second only when the game information has one.
void MahjongTableBase::RollDice() {
  if (!IsGdiTable()) return;
  CMJAppGameInfo* info = GetGameInfo();
  if (!info) return;
  int dice[4] = {};
  info->GetDice(dice);
  DiceRollStep(dice[0], dice[1]);
  ::Sleep(600);
  if (dice[2] <= 0 || dice[3] <= 0) return;
  ::Sleep(400);
  DiceRollStep(dice[2], dice[3]);
  ::Sleep(600);
}

// The GDI pane's own timers, the automatic moves' and the clock's.
void MahjongTableBase::OnTimer(UINT_PTR id) {
  CWnd* pane = GetTableView();
  HWND window = pane ? pane->GetSafeHwnd() : nullptr;
  switch (id) {
    case 7:
      if (window) ::KillTimer(window, id);
      if (CWnd* look = pane ? pane->GetDlgItem(kLookButtonId) : nullptr) look->EnableWindow(TRUE);
      return;
    case 3: {
      if (window) ::KillTimer(window, id);
      CMJAppGameInfo* info = GetGameInfo();
      const int place = info ? info->GetJokerIndicator() : -1;
      if (place >= 0 && place < kWallPlaces) m_places.wall[place].bFlash = 0;
      RECT zoom{};
      GetIndicatorZoomRect(&zoom);
      if (window) {
        ::InvalidateRect(window, &zoom, FALSE);
        ::UpdateWindow(window);
      }
      return;
    }
    case 4:
      if (window) ::KillTimer(window, id);
      ClearNewMarks();
      LayoutSeat(3);
      return;
    case 10:
    case 11:
      OnAutoTurnTimer(id);
      return;
    default:
      break;
  }
  if (id >= 1984 && id <= 2008) {
    V1OnTimerHook(id);
    return;
  }
  // The pane's clock: the engine table's tick without the robot.
  CGameAppBase* app = GetGameAppBase();
  if (id < kFirstClockId || !app || id != app->GetTableTimerID()) return;
  ClockSecond();
}
