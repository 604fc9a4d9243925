// The GDI table's claims and local moves: no deferred claims and no flying
// tiles. A claim another seat contests, or a peng the server holds, waits on
// the clock; its waits block the UI thread through Sleep.
#include <algorithm>
#include <iterator>

#include "client/app/game_app.h"
#include "client/panes/gdi_table_view.h"
#include "client/protocol/game_protocol.h"
#include "client/seats/game_info.h"
#include "platform/kernel/clock.h"
#include "platform/mfc/afxwin.h"
#include "rules/claims.h"
#include "rules/logic_utils.h"
#include "table/mahjong_table_base.h"

namespace {

constexpr int kLocal = 3;
constexpr int kLocalDirection = 6;
constexpr int kAnswerInts = 8, kBodyInts = 16, kCallInts = 12;
constexpr int kMayWin = 8;  // claim flag bit: the chair may win on the tile
constexpr DWORD kRetryPause = 500, kReplacementPause = 200;
constexpr int kVoicePeng = 0, kVoiceChi = 8, kVoiceHu = 10;
// The GDI pane's claim buttons by number: 1 peng, 2 kong, 3 chi, 4 hu, 5 pass, 6-10 the further ones.
constexpr int kButtonIds[] = {0, 1813, 1812, 1814, 1811, 1810, 1815, 1816, 1817, 1818, 1819};

bool LooksOn() {
  CGameAppBase* app = GetGameAppBase();
  return app && app->IsLookOn();
}

int DiscardTime(CGameInfo* info) { return info ? info->GetWord18() : 0; }
int ClaimTime(CGameInfo* info) { return info ? info->GetClaimTimeout() : 0; }

bool AnyMayWin(const int* call) {
  for (int c = 0; c < 4; ++c)
    if (call[4 + c] & kMayWin) return true;
  return false;
}

struct WaitCursor {
  WaitCursor() { platform::BeginWaitCursor(); }
  ~WaitCursor() { platform::EndWaitCursor(); }
};

}  // namespace

// ---- the pane's buttons ----

HWND MahjongTableBase::V1OperateButton(int button) {
  if (button < 1 || button >= static_cast<int>(std::size(kButtonIds))) return nullptr;
  CWnd* pane = GetTableView();
  CWnd* item = pane ? pane->GetDlgItem(kButtonIds[button]) : nullptr;
  return item ? item->m_hWnd : nullptr;
}

void MahjongTableBase::V1EnableOperateButton(HWND button, BOOL enable) {
  auto* pane = dynamic_cast<CMJGameTableView*>(GetTableView());
  auto* image = dynamic_cast<CImageButton*>(CWnd::FromHandlePermanent(button));
  if (pane && image)
    pane->EnableClaimButton(image, enable);
  else
    ::EnableWindow(button, enable);
}

// The template makes the claim buttons disabled: an offered one must also take the click.
void MahjongTableBase::ShowOperateButton(int button, int show) {
  HWND h = V1OperateButton(button);
  if (!h) return;
  if (button == CLAIM_REC_KONG) ::SetWindowTextA(h, "杠");
  V1EnableOperateButton(h, show ? TRUE : FALSE);
  ::ShowWindow(h, show ? SW_SHOW : SW_HIDE);
}

void MahjongTableBase::HideOperateBar(int show) {
  for (int button = CLAIM_REC_PENG; button <= CLAIM_REC_PASS; ++button) ShowOperateButton(button, show);
  for (int i = 0; i <= 5; ++i)
    if (HasExtraButton(i)) ShowOperateButton(6 + i, show);
}

// The chi button belongs to the bar only where the game has chows.
void MahjongTableBase::ShowBars(int show) {
  CMJAppGameInfo* info = GetGameInfo();
  const bool chows = info && info->GetWord28() != 0;
  for (int button : {CLAIM_REC_PENG, CLAIM_REC_KONG, CLAIM_REC_CHI, CLAIM_REC_HU, CLAIM_REC_PASS}) {
    if (button == CLAIM_REC_CHI && !chows) continue;
    HWND h = V1OperateButton(button);
    if (!h) continue;
    // Showing the bar offers nothing; hiding it ends any offer.
    if (!show) V1EnableOperateButton(h, FALSE);
    ::ShowWindow(h, show ? SW_SHOW : SW_HIDE);
  }
}

// ---- commands ----

void MahjongTableBase::OnCmdPeng() {
  if (!IsGdiTable() || LooksOn()) return;
  PlayNamedSound(kLocal, ClaimSoundName(kVoicePeng));
  HideOperateBar(0);
  RequestPengCall();
  if (!m_claimOptions[CLAIM_REC_PENG].nContested) {
    DoPeng();
    return;
  }
  // Another seat may win on the tile: the peng waits for the clock.
  SetPendingOperation(OP_PENG);
  V1LoseClaimSecond();
}

// The choice starts the claim time anew and keeps the seconds already used,
// which the chow's tile clicks compare against.
void MahjongTableBase::OnCmdChi() {
  if (!IsGdiTable() || LooksOn() || QX_GetPointTo() != kLocalDirection) return;
  PlayNamedSound(kLocal, ClaimSoundName(kVoiceChi));
  ShowOperateButton(CLAIM_REC_CHI, 0);
  ShowOperateButton(CLAIM_REC_PASS, 0);
  RequestChiCall();
  DimAllButChowCandidates();
  LayoutSeat(kLocal);
  m_clock.nPending = OP_CHI;
  const int timeout = ClaimTime(GetGameInfo());
  m_claimOptions[CLAIM_REC_CHI].nChowTime = ClampToInt(int64_t{timeout} - GetClockSeconds());
  SetClockSeconds(timeout);
}

void MahjongTableBase::OnCmdHu() { DoHu(); }

BOOL MahjongTableBase::DoHu() {
  if (!IsGdiTable() || LooksOn()) return FALSE;
  PlayNamedSound(kLocal, ClaimSoundName(kVoiceHu));
  HideOperateBar(0);
  if (!m_claimOptions[CLAIM_REC_HU].bAllowed) return FALSE;
  return HasDrawnTile(kLocal) ? RequestSelfDrawnHu() : RequestHu();
}

// ---- peng and chi ----

int MahjongTableBase::DoPeng() {
  if (!IsGdiTable()) return 0;
  int body[kBodyInts] = {};
  const int reply = RequestPeng(body);
  if (reply == MJ_RESULT_WAIT) {
    // The next tick expires the clock, which asks again.
    SetClockSeconds(1);
    m_clock.nPending = OP_PENG;
    return 0;
  }
  if (reply != MJ_RESULT_OK) return 0;
  ShowPengMade(body);
  return 1;
}

int MahjongTableBase::DoChi() {
  if (!IsGdiTable()) return 0;
  int pair[kHandPlaces];
  const int chow = PickChowPair(pair);
  if (!chow) return 0;
  int body[kBodyInts] = {};
  if (!RequestChi(pair, body)) return 0;
  ShowChiMade(body);
  return chow;
}

// ---- kongs ----

int MahjongTableBase::DoExposedKong() {
  if (!IsGdiTable() || LooksOn()) return 0;
  WaitCursor wait;
  int body[kBodyInts] = {}, answer[kAnswerInts] = {0, -1, -1, 0, 0, 0, 0, 0};
  if (!RequestExposedKong(body, answer)) return 0;
  m_clock.nPending = OP_NONE;
  ShowExposedKongMade(body, answer, kReplacementPause);
  return 1;
}

int MahjongTableBase::DoConcealedKong(int tile) { return IsGdiTable() ? MakeConcealedKong(tile, true) : 0; }

// A kong another player may rob waits out the claim window before it is made;
// the robbers' time is then spent, so it earns no extra seconds.
int MahjongTableBase::DoAddedKong(int tile) {
  if (!IsGdiTable()) return 0;
  WaitCursor wait;
  int tiles[3] = {-1, -1, -1};
  GetOtherCopies(tile, tiles);
  ClaimOption& kong = m_claimOptions[CLAIM_REC_KONG];
  kong.nChair = LocalChair();
  kong.nTile = tile;
  int call[kCallInts] = {};
  if (!RequestAddedKongCall(tiles, call)) {
    OnCmdKong();
    return 0;
  }
  CGameInfo* info = GetGameInfo();
  const bool robbable = AnyMayWin(call);
  if (robbable) {
    const int claimTime = ClaimTime(info);
    const int64_t elapsed = int64_t{DiscardTime(info)} - GetClockSeconds();
    const int64_t wait = claimTime - elapsed;
    if (wait > 0 && wait < claimTime) ::Sleep(static_cast<DWORD>(wait) * 1000u);
  }
  int body[kBodyInts] = {}, answer[kAnswerInts] = {0, -1, -1, 0, 0, 0, 0, 0};
  if (!RequestAddedKong(tiles, body, answer)) return 0;
  m_clock.nPending = OP_NONE;
  m_clock.bCountdownSound = 0;
  if (!robbable) AddClockSeconds(3);
  PlaceAddedKong(kLocal, body);
  FinishOwnKong(MJ_ADDED_KONG_MADE, body, answer);
  return 1;
}

// ---- draw and flowers ----

int MahjongTableBase::DoDraw() {
  if (!IsGdiTable()) return 0;
  int answer[kAnswerInts] = {0, -1, -1, 0, 0, 0, 0, 0};
  if (!RequestDraw(answer)) {
    // The server named a tile yet refused: the table is out of step.
    if (answer[1] != -1)
      if (auto* app = dynamic_cast<CGameApp*>(GetGameAppBase())) app->OnNetworkError();
    return 0;
  }
  if (answer[1] == -1 || !TileFits("摸牌", answer[1])) return 0;
  MoveShownToDiscards(0);
  if (WallPlaceFits("摸牌", answer[2])) m_places.wall[answer[2]].bUsed = 0;
  DrawWall();
  TileRecord& drawn = m_places.hands[kLocal][0];
  drawn.nFace = answer[1];
  drawn.bUsed = drawn.bStand = 1;
  if (IsJoker(answer[1]) && ShowsDrawnJoker()) ShowJokerDrawn();
  OfferNextStep(answer[3]);
  LayoutSeat(kLocal);
  return 1;
}

int MahjongTableBase::DoReplaceFlower(int index) { return IsGdiTable() ? ReplaceFlower(index, true) : 0; }

// ---- the clock's expiry ----

// A waiting peng or kong is asked again after a short pause; on the own turn
// an open choice closes and the client draws or discards for the player,
// which never raises trustee play here.
void MahjongTableBase::OnClockExpired() {
  if (!IsGdiTable()) return;
  CGameAppBase* app = GetGameAppBase();
  if (!app || app->IsLookOn()) return;
  HideOperateBar(0);
  if (app->GetTableTimerID() == 0) return;
  ArmTurnTimers();
  const int discardTime = DiscardTime(GetGameInfo());
  const bool ownTurn = QX_GetPointTo() == kLocalDirection;
  const int pending = GetPendingOperation();
  if (pending == OP_PENG) {
    SetPendingOperation(OP_NONE);
    ::Sleep(kRetryPause);
    DoPeng();
    return;
  }
  if (pending == OP_KONG && !ownTurn) {
    ::Sleep(kRetryPause);
    DoExposedKong();
    return;
  }
  if (pending == OP_KONG) {
    SetPendingOperation(OP_NONE);
    ClearSelectionMarks();
    LayoutSeat(kLocal);
  }
  if (ownTurn && GetPendingOperation() == OP_CHI) {
    if (DoChi()) return;
    // The chow is given up and the local player draws at once.
    ClearSelectionMarks();
    LayoutSeat(kLocal);
    m_clock.nPending = OP_NONE;
    m_clock.bCountdownSound = 1;
    SetClockSeconds(discardTime);
    DoDraw();
    return;
  }
  if (ownTurn && HasDrawnTile(kLocal)) {
    EndDragAtCursor();
    ClearSelectionMarks();
    if (IsFlower(m_places.hands[kLocal][0].nFace))
      DoReplaceFlower(0);
    else
      DoDiscard(0);
    return;
  }
  if (ownTurn && IsShownInUse(0)) {
    m_clock.nPending = OP_NONE;
    m_clock.bCountdownSound = 1;
    SetClockSeconds(discardTime);
    DoDraw();
  }
}
