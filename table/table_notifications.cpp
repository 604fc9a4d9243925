// The server's notifications of a hand's course on the engine-drawn table:
// the game start, draws, discards, flower replacements and the turn time-out,
// the end of the opening and the common step that closes a local operation.
// Each body is checked before anything of it is used: a short body or a value
// that cannot address a place drops the notification with one log line each.
#include <algorithm>
#include <cstring>

#include "client/app/game_app_base.h"
#include "client/protocol/game_protocol.h"
#include "client/seats/game_info.h"
#include "engine/core/control.h"
#include "engine/core/engine_log.h"
#include "engine/core/world.h"
#include "table/mahjong_table_game.h"

namespace {

int32_t IntAt(const void* body, int index) {
  int32_t v;
  std::memcpy(&v, static_cast<const char*>(body) + 4 * index, 4);
  return v;
}

bool IsLookOn() {
  CGameAppBase* app = GetGameAppBase();
  return app && app->IsLookOn();
}

constexpr UINT kWaveDiscard = 29103, kWaveToDiscards = 29104;
constexpr int kVoiceFlower = 13;

// The tile lies where a local move put it: out on the shown place or in the
// pool. An echo of the local discard may come after the next draw.
bool LocalDiscardShown(const TileAreas& p, int tile) {
  if (p.shown[3].bUsed && p.shown[3].nFace == tile) return true;
  return std::any_of(std::begin(p.discards[3]), std::end(p.discards[3]),
                     [tile](const TileRecord& r) { return r.bUsed && r.nFace == tile; });
}

}  // namespace

// ---- body checks ----

bool MahjongTableBase::NotificationFits(const char* what, int id, const void* body, size_t length) {
  if (IsNotificationLongEnough(id, body, length)) return true;
  WriteLog("%s错误:长度%u不足", what, static_cast<unsigned>(length));
  return false;
}

bool MahjongTableBase::SeatOfChair(const char* what, int chair, int* seat) {
  *seat = ChairToSeat(chair);
  if (*seat >= 0 && *seat < kTableSeats) return true;
  WriteLog("%s错误:座位%d无效", what, chair);
  return false;
}

bool MahjongTableBase::TileFits(const char* what, int tile) {
  if (tile == -1 || (tile >= 0 && tile <= kMaxTileId) || tile == FACE_HIDDEN) return true;
  WriteLog("%s错误:牌%d无效", what, tile);
  return false;
}

bool MahjongTableBase::WallPlaceFits(const char* what, int place) {
  if (place >= 0 && place < std::min(GetWallSize(), kWallPlaces)) return true;
  WriteLog("%s错误:牌墙位置%d无效", what, place);
  return false;
}

// ---- common steps ----

void MahjongTableBase::MoveShownToDiscards(int seat, bool evenUnused) {
  TileRecord& shown = m_places.shown[seat];
  if (!shown.bUsed && !evenUnused) return;
  shown.bUsed = 0;
  DrawShownTile(seat);
  PlayWaveResource(kWaveToDiscards, 0x11);
  AddToDiscards(seat, shown.nFace);
  DrawDiscards(seat);
}

void MahjongTableBase::TakeWallPlace(int place) {
  m_places.wall[place].bUsed = 0;
  DrawWall();
}

void MahjongTableGame::EndLocalOperation() {
  if (IsLookOn()) return;
  for (int button : {CLAIM_REC_PENG, CLAIM_REC_KONG, CLAIM_REC_CHI, CLAIM_REC_PASS, CLAIM_REC_HU})
    ShowOperateButton(button, 0);
  if (GetPendingOperation() != OP_NONE) {
    SetPendingOperation(OP_NONE);
    ClearSelectionMarks();
    LayoutSeat(3);
  }
}

// ---- the game start and the opening's end ----

void MahjongTableGame::OnGameStart() { BeginHand(nullptr); }

void MahjongTableGame::BeginHand(Entity* const* readyIcons) {
  if (Control* start = m_nStartButton ? GetSceneWorld().GetControl(m_nStartButton) : nullptr)
    ShowControl(start, FALSE);
  if (readyIcons)
    for (int i = 0; i < 4; ++i)
      if (readyIcons[i]) ShowEntity(readyIcons[i], FALSE);
  ClearMoveLog();
  ResetTable();
  RestoreFlowers();
  RestoreOwnHand();
  HideInfoPanel();
  HideClockFace();
  RedrawTable(1);
  SetHandRunning();
  // The opening's steps still queued for the last hand see a new generation.
  ++m_nHandGeneration;
  RollDice();
}

void MahjongTableGame::OnOpeningDone() {
  OnCmdSort();
  PrepareTurnControls();
  StartTurnClock();
  DrawInfoPanel();
  RedrawTable(100);
}

// ---- a drawn tile ----

void MahjongTableBase::OnTileDrawn(const void* body, size_t length) {
  static const char kWhat[] = "摸牌通知";
  KillTurnTimers();
  if (!NotificationFits(kWhat, MJ_TILE_DRAWN, body, length)) return;
  const int chair = IntAt(body, 0), tile = IntAt(body, 1), place = IntAt(body, 2);
  int s = -1;
  // Every value is checked, so each bad one has its line.
  const bool seatOk = SeatOfChair(kWhat, chair, &s);
  const bool tileOk = TileFits(kWhat, tile);
  const bool placeOk = WallPlaceFits(kWhat, place);
  if (!seatOk || !tileOk || !placeOk) return;
  // The local draw has shown it already; an echo may also come after the
  // local player went on with the tile (sorted in, discarded or laid in a kong).
  if (!IsLookOn() && chair == LocalChair() &&
      (HasDrawnTile(s) || FindHandTile(s, tile) >= 0 || LocalDiscardShown(m_places, tile)))
    return;
  const int q = GetPrevTurnSeat(s);
  if (q >= 0 && q < kTableSeats) MoveShownToDiscards(q, IsGdiTable());
  TileRecord& drawn = m_places.hands[s][0];
  drawn.bUsed = 1;
  drawn.bStand = 1;
  if (IsHandKnown(s)) {
    drawn.nShow = SHOW_FACE;
    drawn.nFace = tile;
  }
  LayoutSeat(s);
  m_clock.bCountdownSound = 1;
  CMJAppGameInfo* info = GetGameInfo();
  m_clock.nSecondsLeft = info ? info->GetWord18() : 0;
  QX_MoveClockHand(QX_GetPointTo(), 2 * s);
  TakeWallPlace(place);
  EndLocalOperation();
}

// ---- a discarded tile ----

void MahjongTableBase::OnTileDiscarded(const void* body, size_t length) {
  static const char kWhat[] = "出牌通知";
  KillTurnTimers();
  if (!NotificationFits(kWhat, MJ_TILE_DISCARDED, body, length)) return;
  const int chair = IntAt(body, 1), t = IntAt(body, 21);
  int s = -1;
  const bool seatOk = SeatOfChair(kWhat, chair, &s);
  const bool tileOk = TileFits(kWhat, t);
  if (!seatOk || !tileOk) return;
  const int m = SeatToChair(3);
  // The local discard has shown it already, also when its echo comes after the next draw.
  if (!IsLookOn() && chair == m && (!HasDrawnTile(s) || (FindHandTile(s, t) < 0 && LocalDiscardShown(m_places, t))))
    return;
  PlayWaveResource(kWaveDiscard, 0);
  PlayTileSound(s, t);
  if (IsHandKnown(s)) {
    RemoveHandTile(s, t);
    SortDrawnTileIn(s);
  }
  m_places.hands[s][0].bUsed = 0;
  LayoutSeat(s);
  TileRecord& shown = m_places.shown[s];
  shown.bUsed = 1;
  shown.nFace = t;
  // The GDI table keeps the place's face state and stores the operation plainly.
  if (IsGdiTable()) {
    DrawShownTile(s);
    m_clock.nPending = OP_NONE;
  } else {
    shown.nShow = SHOW_FACE;
    DrawShownTile(s);
    SetPendingOperation(OP_NONE);
  }
  CMJAppGameInfo* info = GetGameInfo();
  m_clock.bCountdownSound = 0;
  m_clock.nSecondsLeft = info ? info->GetClaimTimeout() : 0;
  m_clock.bClaimWindow = 1;
  const int x = GetNextTurnSeat(s);
  QX_MoveClockHand(2 * s, 2 * x);
  if (IsLookOn() || s == 3) return;

  int words[4];
  for (int c = 0; c < 4; ++c) words[c] = IntAt(body, 6 + c);
  auto word = [&](int seat) {
    const int c = SeatToChair(seat);
    return c >= 0 && c < 4 ? words[c] : 0;
  };
  int a = -1, b = -1;
  GetOtherSeats(s, &a, &b);
  const bool nobody = m >= 0 && m < 4 && words[m] == 0 && word(a) == 0 && (GetSeatCount() != 4 || word(b) == 0);
  if (info && info->GetWord27() != 0 && nobody) {
    m_clock.bClaimWindow = 0;
    if (QX_GetPointTo() == 6) {
      // The local player is next: his turn comes at once.
      m_clock.nSecondsLeft = 1;
      return;
    }
  }
  BuildClaimOptions(s, t, words);
}

// ---- a flower put aside ----

void MahjongTableBase::OnFlowerReplaced(const void* body, size_t length) {
  static const char kWhat[] = "补花通知";
  KillTurnTimers();
  if (!NotificationFits(kWhat, MJ_FLOWER_REPLACED, body, length)) return;
  const int chair = IntAt(body, 3), flower = IntAt(body, 4), replacement = IntAt(body, 5), place = IntAt(body, 6);
  int s = -1;
  const bool seatOk = SeatOfChair(kWhat, chair, &s);
  const bool flowerOk = TileFits(kWhat, flower);
  const bool replacementOk = TileFits(kWhat, replacement);
  const bool placeOk = replacement == -1 || WallPlaceFits(kWhat, place);
  if (!seatOk || !flowerOk || !replacementOk || !placeOk) return;
  // The echo of the local replacement, which has laid the flower out
  // already: the voice and the clock only, and what it offered stays.
  bool echo = false;
  if (!IsLookOn() && chair == LocalChair())
    for (const TileRecord& r : m_places.flowers[3]) echo = echo || (r.bUsed && r.nFace == flower);
  PlayNamedSound(s, ClaimSoundName(kVoiceFlower));
  if (echo) {
    FlowerReplacedClock(s, replacement != -1);
    return;
  }
  if (IsHandKnown(s)) {
    RemoveHandTile(s, flower);
    SortDrawnTileIn(s);
    if (replacement != -1) {
      TileRecord& drawn = m_places.hands[s][0];
      drawn.nFace = replacement;
      drawn.bStand = 1;
      drawn.bUsed = 1;
    }
    LayoutSeat(s);
  }
  AddFlower(s, flower);
  DrawFlowers(s);
  FlowerReplacedClock(s, replacement != -1);
  if (replacement != -1) {
    TakeWallPlace(place);
    EndLocalOperation();
  }
}

// The seat replacing a flower has its discard time; without a replacement
// the turn passes on with the claim time.
void MahjongTableBase::FlowerReplacedClock(int seat, bool replaced) {
  CMJAppGameInfo* info = GetGameInfo();
  m_clock.bCountdownSound = 0;
  m_clock.nSecondsLeft = info ? info->GetWord18() : 0;
  QX_MoveClockHand(IsGdiTable() ? m_clock.nPointTo : QX_GetPointTo(), 2 * seat);
  if (replaced) return;
  m_clock.nSecondsLeft = info ? info->GetClaimTimeout() : 0;
  QX_MoveClockHand(2 * seat, 2 * GetNextTurnSeat(seat));
}

// ---- the server's time-out ----

void MahjongTableGame::OnTurnTimeout(const void* /*body*/, size_t /*length*/) {
  SetClockSeconds(0);
  OnClockExpired();
}
