// The local player's own moves: each asks the server and, on its yes, shows
// the move at once, before the server's notification of it arrives. Also the
// operation bar's buttons and the offers after a new tile.
#include <algorithm>

#include "client/app/game_app_base.h"
#include "client/connection/mj_game_connection.h"
#include "client/protocol/game_protocol.h"
#include "client/seats/game_info.h"
#include "engine/core/control.h"
#include "engine/core/entity.h"
#include "engine/core/kinds.h"
#include "engine/render/kind_data.h"
#include "platform/kernel/clock.h"
#include "platform/mfc/afxwin.h"
#include "rules/claims.h"
#include "table/mahjong_table_game.h"

namespace {

constexpr int kLocal = 3;
constexpr int kLocalDirection = 6, kAfterLocalDirection = 4;
constexpr int kAnswerInts = 8, kBodyInts = 16;
constexpr DWORD kReplacementPause = 200;
constexpr UINT kWaveToDiscards = 29104, kWaveDiscard = 29103;
constexpr int kVoiceFlower = 12;
constexpr UINT kMsgDrawShown = 210054, kMsgDiscardShown = 210055, kMsgJokerShown = 210058;

bool IsLookOn() {
  CGameAppBase* app = GetGameAppBase();
  return app && app->IsLookOn();
}

int DiscardTime(CGameInfo* info) { return info ? info->GetWord18() : 0; }
int ClaimTime(CGameInfo* info) { return info ? info->GetClaimTimeout() : 0; }

}  // namespace

// ---- the operation bar ----

void MahjongTableGame::ShowOperateButton(int button, int show) {
  if (button < CLAIM_REC_PENG || button > CLAIM_REC_PASS) return;
  Control* control = GetOperateButton(button);
  if (!control) return;
  ShowControl(control, show);
  // A hidden button takes no click either: the robot reads clickable as offered.
  EnableOperateButton(control->id, show);
  SyncOperateBoard();
  // A choice may have left the cancel picture on the kong or chi button.
  if ((button == CLAIM_REC_KONG || button == CLAIM_REC_CHI) && control->entity) {
    PictureEntity picture(*control->entity);
    const PictureData* d = picture.Data();
    if (d && d->width > 0) {
      const int cell = button == CLAIM_REC_KONG ? 1 : 2;
      picture.SetPicture(d->pictureId, cell * d->width, d->sourceY, d->width, d->height, d->tint);
    }
  }
}

void MahjongTableGame::HideOperateBar(int show) {
  for (int button = CLAIM_REC_PENG; button <= CLAIM_REC_PASS; ++button) ShowOperateButton(button, show);
}

void MahjongTableGame::SendRequest229505() {
  if (IsLookOn()) return;
  CGameAppBase* app = GetGameAppBase();
  if (auto* c = app ? dynamic_cast<CMJGameConnection*>(app->GetConnection()) : nullptr) c->SendSignal();
}

// ---- shared steps ----

void MahjongTableBase::TurnClockToLocal() { QX_MoveClockHand(m_clock.nPointTo, kLocalDirection); }

void MahjongTableBase::ClearShownOf(int seat) {
  if (seat < 0 || seat >= kTableSeats) return;
  m_places.shown[seat].bUsed = 0;
  DrawShownTile(seat);
}

// The server holds the claim until the claim window ends; the clock's expiry
// sends it again.
int MahjongTableGame::HoldClaim(int operation) {
  m_bDeferredClaim = 1;
  m_clock.nPending = operation;
  return 0;
}

void MahjongTableBase::TakeReplacement(const int* answer) {
  if (IsJoker(answer[1]) && ShowsDrawnJoker()) ShowJokerDrawn();
  if (WallPlaceFits("补牌", answer[2])) m_places.wall[answer[2]].bUsed = 0;
  DrawWall();
}

// The new tile after a kong or a flower stands in the drawn place and offers
// the next step; an empty wall (-1) gives none and leaves the place empty.
void MahjongTableBase::StandNewTile(const int* answer) {
  if (answer[1] == -1 || !TileFits("补牌", answer[1])) return;
  TileRecord& drawn = m_places.hands[kLocal][0];
  drawn.nFace = answer[1];
  drawn.bStand = drawn.bUsed = 1;
  TakeReplacement(answer);
  OfferNextStep(answer[3]);
}

void MahjongTableBase::OfferNextStep(int claimFlags) {
  if (DimAllButFlowers() != 0) return;
  OfferOwnKong();
  OfferSelfDrawnWin(claimFlags);
}

// ---- draw and discard ----

int MahjongTableGame::DoDraw() {
  int answer[kAnswerInts] = {0, -1, -1, 0, 0, 0, 0, 0};
  if (!RequestDraw(answer) || answer[1] == -1) return 0;
  if (!TileFits("摸牌", answer[1])) return 0;
  m_bDeferredClaim = 0;
  MoveShownToDiscards(0);
  if (WallPlaceFits("摸牌", answer[2])) m_places.wall[answer[2]].bUsed = 0;
  DrawWall();
  TileRecord& drawn = m_places.hands[kLocal][0];
  drawn.nFace = answer[1];
  drawn.bUsed = drawn.bStand = 1;
  // The new tile flies in on the spare sprite; its arrival ends the display.
  Entity* spare = GetSpareTileSprite();
  if (spare) {
    RECT area{};
    GetSeatAreaRect(kLocal, &area);
    const int w = Metrics().largeW, h = Metrics().largeH;
    const int cx = area.left + drawn.nX + w / 2, cy = area.top + drawn.nY + h / 2;
    if (IsJoker(answer[1]))
      PictureEntity(*spare).SetPicture(m_skinPictures[PIC_JOKER], 0, 0, w, h, 0xFF00FF);
    else
      PictureEntity(*spare).SetPicture(m_skinPictures[PIC_LARGE], GetTileFrame(answer[1]) * w, 0, w, h, 0xFF00FF);
    spare->SetZ(drawn.nZ);
    MoveEntityTo(spare, cx - 10, cy - 10);
    ShowEntity(spare, TRUE);
    MoveToSpeed(spare, GetSpareTileEvent(), cx, cy, 4, 0, kMsgDrawShown, 0, 0);
  } else {
    PostMessage(kMsgDrawShown, 0, 0, 0);
  }
  OfferNextStep(answer[3]);
  return 1;
}

// Only the server's yes makes a discard; any other answer leaves the hand as
// it is and says why.
int MahjongTableGame::DoDiscard(int index) {
  if (index < 0 || index >= std::min(GetHandSize(), kHandPlaces)) return 0;
  const TileRecord& place = m_places.hands[kLocal][index];
  if (!place.bUsed || !place.bStand) return 0;
  const int tile = place.nFace;
  const int reply = RequestDiscardEx(tile);
  if (reply != MJ_RESULT_OK) {
    if (const char* text = ResultText(reply)) {
      CString line;
      line.Format("<c=%d>%s\r\n", 255, text);
      AppendChatText(line);
    }
    return 0;
  }
  TileRecord& shown = m_places.shown[kLocal];
  shown.bUsed = 1;
  shown.nFace = tile;
  shown.nShow = SHOW_FACE;
  if (Entity* own = RecordSprite(place)) ShowEntity(own, FALSE);
  Entity* spare = GetSpareTileSprite();
  if (spare) ShowEntity(spare, FALSE);
  HideOperateBar(0);
  PlayWaveResource(kWaveDiscard, 1);
  if (spare) {
    // The discarded tile stays large on its place until the shown place is drawn.
    RECT area{};
    GetSeatAreaRect(kLocal, &area);
    const int w = Metrics().largeW, h = Metrics().largeH;
    PictureEntity(*spare).SetPicture(m_skinPictures[PIC_LARGE], GetTileFrame(tile) * w, 0, w, h, 0xFF00FF);
    spare->SetZ(1800);
    MoveEntityTo(spare, area.left + place.nX + w / 2, area.top + place.nY + h / 2);
    ShowEntity(spare, TRUE);
  }
  SetPendingOperation(OP_NONE);
  m_clock.bCountdownSound = 0;
  m_clock.nSecondsLeft = ClaimTime(GetGameInfo());
  QX_MoveClockHand(kLocalDirection, kAfterLocalDirection);
  RemoveHandTile(kLocal, tile);
  SortDrawnTileIn(kLocal);
  PostMessage(kMsgDiscardShown, 0, 0, 0);
  return 1;
}

void MahjongTableGame::FinishDrawDisplay() {
  if (Entity* spare = GetSpareTileSprite()) ShowEntity(spare, FALSE);
  LayoutSeat(kLocal);
  const TileRecord& drawn = m_places.hands[kLocal][0];
  if (drawn.bUsed && IsJoker(drawn.nFace) && ShowsDrawnJoker()) ShowJokerDrawn();
}

void MahjongTableGame::FinishDiscardDisplay() {
  if (Entity* spare = GetSpareTileSprite()) ShowEntity(spare, FALSE);
  DrawShownTile(kLocal);
  PlayTileSound(kLocal, m_places.shown[kLocal].nFace);
  LayoutSeat(kLocal);
}

// ---- flowers ----

int MahjongTableGame::DoReplaceFlower(int index) { return ReplaceFlower(index, false); }

// The GDI table stores the pending operation directly, without the engine
// table's refresh.
int MahjongTableBase::ReplaceFlower(int index, bool storePending) {
  if (index < 0 || index >= std::min(GetHandSize(), kHandPlaces)) return 0;
  const int tile = m_places.hands[kLocal][index].nFace;
  PlayNamedSound(kLocal, ClaimSoundName(kVoiceFlower));
  int answer[kAnswerInts] = {0, -1, -1, 0, 0, 0, 0, 0};
  if (!RequestFlowerReplace(tile, answer)) return 0;
  CGameInfo* info = GetGameInfo();
  HideOperateBar(0);
  if (storePending)
    m_clock.nPending = OP_NONE;
  else
    SetPendingOperation(OP_NONE);
  m_clock.bCountdownSound = 0;
  m_clock.nSecondsLeft = DiscardTime(info);
  TurnClockToLocal();
  PlayWaveResource(kWaveToDiscards, 0x11);
  AddFlower(kLocal, tile);
  DrawFlowers(kLocal);
  ClearSelectionMarks();
  RemoveHandTile(kLocal, tile);
  SortDrawnTileIn(kLocal);
  LayoutSeat(kLocal);
  if (answer[1] == -1 || !TileFits("补花", answer[1])) {
    // No replacement: the turn passes on.
    m_clock.nSecondsLeft = ClaimTime(info);
    QX_MoveClockHand(kLocalDirection, kAfterLocalDirection);
    return 0;
  }
  Sleep(kReplacementPause);
  StandNewTile(answer);
  LayoutSeat(kLocal);
  return 1;
}

// ---- kongs ----

namespace {

// The wait cursor spans the kong requests and the pause.
struct WaitCursor {
  WaitCursor() { platform::BeginWaitCursor(); }
  ~WaitCursor() { platform::EndWaitCursor(); }
};

}  // namespace

// The placed kong shows without the drawn tile for a moment before the
// replacement stands in its place.
void MahjongTableBase::FinishOwnKong(int id, const int* body, const int* answer) {
  MarkLocalMeld(id, body[5]);
  ClearSelectionMarks();
  TileRecord& drawn = m_places.hands[kLocal][0];
  drawn.bUsed = 0;
  LayoutSeat(kLocal);
  ShowOperateButton(CLAIM_REC_KONG, 0);
  Sleep(kReplacementPause);
  StandNewTile(answer);
  LayoutSeat(kLocal);
}

int MahjongTableGame::DoConcealedKong(int tile) { return MakeConcealedKong(tile, false); }

// The GDI table stores the pending operation directly, without the engine
// table's refresh.
int MahjongTableBase::MakeConcealedKong(int tile, bool storePending) {
  WaitCursor wait;
  int body[kBodyInts] = {}, answer[kAnswerInts] = {0, -1, -1, 0, 0, 0, 0, 0};
  if (!RequestConcealedKong(tile, body, answer)) {
    OnCmdKong();  // leaves the kong choice
    return 0;
  }
  if (storePending)
    m_clock.nPending = OP_NONE;
  else
    SetPendingOperation(OP_NONE);
  AddClockSeconds(3);
  m_clock.bCountdownSound = 0;
  PlaceConcealedKong(kLocal, body);
  FinishOwnKong(MJ_CONCEALED_KONG_MADE, body, answer);
  return 1;
}

int MahjongTableGame::DoAddedKong(int tile) {
  WaitCursor wait;
  int tiles[kOtherCopies];
  GetOtherCopies(tile, tiles);
  ClaimOption& kong = m_claimOptions[CLAIM_REC_KONG];
  kong.nChair = LocalChair();
  kong.nTile = tile;
  if (!m_bDeferredClaim) {
    int call[12] = {};
    if (!RequestAddedKongCall(tiles, call)) return 0;
  }
  int body[kBodyInts] = {}, answer[kAnswerInts] = {0, -1, -1, 0, 0, 0, 0, 0};
  const int reply = RequestAddedKongEx(tiles, body, answer);
  CGameInfo* info = GetGameInfo();
  if (reply == MJ_RESULT_WAIT) {
    m_clock.nSecondsLeft = ClaimTime(info);
    HoldClaim(OP_KONG);
    LayoutSeat(kLocal);
    return 0;
  }
  if (reply != MJ_RESULT_OK) return 0;
  m_bDeferredClaim = 0;
  m_clock.nPending = OP_NONE;
  m_clock.bCountdownSound = 0;
  m_clock.nSecondsLeft = DiscardTime(info);
  PlaceAddedKong(kLocal, body);
  FinishOwnKong(MJ_ADDED_KONG_MADE, body, answer);
  return 1;
}

int MahjongTableGame::DoExposedKong() {
  if (IsLookOn()) return 0;
  WaitCursor wait;
  int body[kBodyInts] = {}, answer[kAnswerInts] = {0, -1, -1, 0, 0, 0, 0, 0};
  const int reply = RequestExposedKongEx(body, answer);
  if (reply == MJ_RESULT_WAIT) {
    HoldClaim(OP_KONG);
    LayoutSeat(kLocal);
    return 0;
  }
  if (reply != MJ_RESULT_OK) return 0;
  m_bDeferredClaim = 0;
  SetPendingOperation(OP_NONE);
  ShowExposedKongMade(body, answer, 0);
  return 1;
}

// ---- peng and chi ----

int MahjongTableGame::DoPeng() {
  int body[kBodyInts] = {};
  const int reply = RequestPeng(body);
  if (reply == MJ_RESULT_WAIT) return HoldClaim(OP_PENG);
  if (reply != MJ_RESULT_OK) return 0;
  m_bDeferredClaim = 0;
  ShowPengMade(body);
  return 1;
}

int MahjongTableGame::DoChi() {
  int pair[kHandPlaces];
  const int chow = PickChowPair(pair);
  if (!chow) return 0;
  int body[kBodyInts] = {};
  const int reply = RequestChiEx(pair, body);
  if (reply == MJ_RESULT_WAIT) return HoldClaim(OP_CHI);
  if (reply != MJ_RESULT_OK) return 0;
  HideOperateBar(0);
  m_bDeferredClaim = 0;
  ShowChiMade(body);
  return chow;
}

// ---- what both tables show once the server says yes ----

// Two lifted tiles, or one lifted while the chi option has exactly two
// candidates; answers the chow test, 0 when there is no pair or no chow.
int MahjongTableBase::PickChowPair(int* pair) {
  const ClaimOption& chi = m_claimOptions[CLAIM_REC_CHI];
  int lifted[kHandPlaces];
  std::fill(std::begin(lifted), std::end(lifted), -1);
  const int n = GetSelectedLocalFaces(lifted);
  std::fill(pair, pair + kHandPlaces, -1);
  if (n == 2) {
    pair[0] = lifted[0], pair[1] = lifted[1];
  } else if (n == 1 && chi.nCount == 2) {
    pair[0] = chi.candidates[0], pair[1] = chi.candidates[1];
  } else {
    return 0;
  }
  int found[kHandPlaces];
  return HasChow(pair, chi.nTile, found);
}

void MahjongTableBase::ShowPengMade(const int* body) {
  m_clock.nPending = OP_NONE;
  m_clock.bCountdownSound = 0;
  m_clock.nSecondsLeft = DiscardTime(GetGameInfo());
  TurnClockToLocal();
  PlacePeng(kLocal, body);
  MarkLocalMeld(MJ_PENG_MADE, body[5]);
  LayoutSeat(kLocal);
  ClearShownOf(ChairToSeat(m_claimOptions[CLAIM_REC_PENG].nChair));
  OfferOwnKong();
}

// After the discard of view position 0 the clock hand already points here.
void MahjongTableBase::ShowChiMade(const int* body) {
  m_clock.nPending = OP_NONE;
  m_clock.bCountdownSound = 0;
  m_clock.nSecondsLeft = DiscardTime(GetGameInfo());
  ClearShownOf(0);
  PlaceChi(kLocal, body);
  MarkLocalMeld(MJ_CHI_MADE, body[5]);
  ClearSelectionMarks();
  LayoutSeat(kLocal);
  OfferOwnKong();
}

// The pending operation is the caller's; pauseMs > 0 holds the UI thread
// between the meld and its replacement tile.
void MahjongTableBase::ShowExposedKongMade(const int* body, const int* answer, DWORD pauseMs) {
  m_clock.bCountdownSound = 0;
  m_clock.nSecondsLeft = DiscardTime(GetGameInfo());
  TurnClockToLocal();
  PlaceExposedKong(kLocal, body);
  MarkLocalMeld(MJ_EXPOSED_KONG_MADE, body[5]);
  TileRecord& drawn = m_places.hands[kLocal][0];
  drawn.bUsed = 0;
  LayoutSeat(kLocal);
  ClearShownOf(ChairToSeat(m_claimOptions[CLAIM_REC_KONG].nChair));
  if (pauseMs > 0) ::Sleep(pauseMs);
  StandNewTile(answer);
  LayoutSeat(kLocal);
}

// ---- offers after a new tile ----

void MahjongTableBase::OfferOwnKong() {
  int list[kHandPlaces];
  std::fill(std::begin(list), std::end(list), -1);
  const int records = std::clamp(GetHandRecordCount(), 0, kHandPlaces);
  int n = 0;
  for (int i = 0; i < records; ++i) {
    const TileRecord& r = m_places.hands[kLocal][i];
    if (r.bUsed && r.nMeld != TileMeld::MELD_KONG && r.nMeld != TileMeld::MELD_CHI) list[n++] = r.nFace;
  }
  ClaimOption& kong = m_claimOptions[CLAIM_REC_KONG];
  CGameInfo* info = GetGameInfo();
  const int joker1 = info ? info->GetJokerTile() : -1, joker2 = info ? info->GetJokerTile2() : -1;
  const int found = FindConcealedKongTiles(list, kHandListSize, joker1, joker2, GetRuleFlags(), kong.candidates);
  int allowed = 0;
  if (found & CLAIM_KONG) {
    int count = 0;
    for (int c : kong.candidates) {
      if (c == -1) continue;
      const int at = FindHandTile(kLocal, c);
      // A tile laid in a meld is no kong of the hand.
      if (at >= 0 && at < kHandPlaces && !m_places.hands[kLocal][at].bStand) continue;
      ++count;
    }
    kong.nCount = count;
    allowed = count > 0 ? 1 : 0;
  }
  kong.bAllowed = allowed;
  ShowOperateButton(CLAIM_REC_KONG, allowed);
}

void MahjongTableBase::OfferSelfDrawnWin(int claimFlags) {
  ClaimOption& hu = m_claimOptions[CLAIM_REC_HU];
  hu.nTile = m_places.hands[kLocal][0].nFace;
  hu.bAllowed = (claimFlags & CLAIM_WIN) ? 1 : 0;
  ShowOperateButton(CLAIM_REC_HU, hu.bAllowed);
}

// ---- the drawn joker ----

void MahjongTableGame::ShowJokerDrawn() {
  if (!GetTableView()) return;
  TileRecord& drawn = m_places.hands[kLocal][0];
  drawn.bNewTile = 1;
  const int id = drawn.nObject;
  if (id <= 0 || id >= kTileEntities) return;
  TileEntity& entry = m_tileEntities[id];
  if (!entry.entity) return;
  PictureEntity picture(*entry.entity);
  const PictureData* d = picture.Data();
  picture.SetPicture(m_skinPictures[PIC_JOKER], 0, 0, d ? d->width : 0, d ? d->height : 0, 0xFF00FF);
  Delay(1000, kMsgJokerShown, reinterpret_cast<UINT_PTR>(&entry), 0, 0);
}

void MahjongTableGame::FinishJokerDisplay() {
  UnbindRecordEntity(&m_places.hands[kLocal][0]);
  LayoutSeat(kLocal);
}
