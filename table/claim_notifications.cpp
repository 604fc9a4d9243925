// The server's notifications about claims: announced and made melds, the own
// hand, a refused look at a hand, and the players' notices. Bodies are
// checked first; a bad value drops the notification with a log line.
#include <algorithm>
#include <cstring>

#include "client/app/game_app_base.h"
#include "client/protocol/game_protocol.h"
#include "client/seats/game_info.h"
#include "table/mahjong_variant_table.h"

namespace {

constexpr int kBodyInts = 16;
constexpr UINT kWaveOwnHand = 29102, kWaveFollowBanker = 29012;
constexpr int kVoicePeng = 1, kVoiceChi = 9, kVoiceKongOnDiscard = 5, kVoiceKongAdded = 7, kVoiceConcealed = 3;
constexpr COLORREF kNoticeRed = 255, kNoticeGreen = 4953725;

// A zero-filled copy of the body's first 16 ints, so that fixed offsets never
// read past a short body.
struct Body {
  int32_t v[kBodyInts] = {};
  Body(const void* body, size_t length) {
    if (body) std::memcpy(v, body, std::min(length, sizeof v));
  }
  int operator[](int i) const { return v[i]; }
};

bool IsLookOn() {
  CGameAppBase* app = GetGameAppBase();
  return app && app->IsLookOn();
}

}  // namespace

bool MahjongTableBase::TakeLocalMeldMark(int id, int chair, int tile) {
  const bool shown = !IsLookOn() && chair == LocalChair() && m_localMeldId == id && m_localMeldTile == tile;
  if (shown) MarkLocalMeld(0, -1);
  return shown;
}

// ---- announced claims ----

void MahjongTableBase::OnPengCalled(const void* body, size_t length) {
  static const char kWhat[] = "碰牌宣告";
  KillTurnTimers();
  if (!NotificationFits(kWhat, MJ_PENG_CALLED, body, length)) return;
  int s = -1;
  if (!SeatOfChair(kWhat, Body(body, length)[3], &s)) return;
  PlayNamedSound(s, ClaimSoundName(kVoicePeng));
}

void MahjongTableBase::OnChiCalled(const void* body, size_t length) {
  static const char kWhat[] = "吃牌宣告";
  KillTurnTimers();
  if (!NotificationFits(kWhat, MJ_CHI_CALLED, body, length)) return;
  int s = -1;
  if (!SeatOfChair(kWhat, Body(body, length)[3], &s)) return;
  PlayNamedSound(s, ClaimSoundName(kVoiceChi));
  CMJAppGameInfo* info = GetGameInfo();
  m_clock.nSecondsLeft = info ? info->GetClaimTimeout() : 0;
}

// The GDI table leaves the clock alone; the engine table sets the claim time
// on an added kong, the variant on every kind.
void MahjongTableBase::OnKongCalled(const void* body, size_t length) { KongCalled(body, length, IsGdiTable() ? 0 : 1); }
void MahjongVariantTable::OnKongCalled(const void* body, size_t length) { KongCalled(body, length, 2); }

void MahjongTableBase::KongCalled(const void* body, size_t length, int clockKinds) {
  static const char kWhat[] = "杠牌宣告";
  if (!NotificationFits(kWhat, MJ_KONG_CALLED, body, length)) return;
  const Body b(body, length);
  int s = -1, from = -1;
  const bool seatOk = SeatOfChair(kWhat, b[0], &s);
  const bool fromOk = SeatOfChair(kWhat, b[1], &from);
  const bool tileOk = TileFits(kWhat, b[2]);
  if (!seatOk || !fromOk || !tileOk) return;
  PlayNamedSound(s, ClaimSoundName(b[3] == 1 ? kVoiceKongOnDiscard : kVoiceKongAdded));
  CMJAppGameInfo* info = GetGameInfo();
  if (clockKinds == 2 || (clockKinds == 1 && b[3] == 2)) m_clock.nSecondsLeft = info ? info->GetClaimTimeout() : 0;
  const int m = LocalChair();
  if (m >= 0 && m < 4) OfferKongRobbing(b[1], b[2], b[3], b[4 + m]);
}

// ---- made melds ----

namespace {

// Checks the claimer, the discarder (when the meld has one) and the tiles.
bool ClaimFits(MahjongTableBase& t, bool (MahjongTableBase::*seatOf)(const char*, int, int*),
               bool (MahjongTableBase::*tileFits)(const char*, int), const char* what, const Body& b, int tiles,
               bool withSource, int* s, int* d) {
  bool ok = (t.*seatOf)(what, b[3], s);
  if (withSource) ok = (t.*seatOf)(what, b[4], d) && ok;
  for (int i = 0; i < tiles; ++i) ok = (t.*tileFits)(what, b[5 + i]) && ok;
  return ok;
}

}  // namespace

void MahjongTableBase::OnPengOrChiMade(int id, const char* what,
                                       void (MahjongTableBase::*place)(int, const void*), const void* body,
                                       size_t length) {
  KillTurnTimers();
  if (!NotificationFits(what, id, body, length)) return;
  const Body b(body, length);
  int s = -1, d = -1;
  if (!ClaimFits(*this, &MahjongTableBase::SeatOfChair, &MahjongTableBase::TileFits, what, b, 3, true, &s, &d)) return;
  // The echo of the local meld changes no record and keeps what the move
  // offered next (a kong after a peng).
  const bool echo = TakeLocalMeldMark(id, b[3], b[5]);
  if (!echo) {
    (this->*place)(s, b.v);
    LayoutSeat(s);
    m_places.shown[d].bUsed = 0;
    DrawShownTile(d);
  }
  CMJAppGameInfo* info = GetGameInfo();
  m_clock.bCountdownSound = 0;
  m_clock.nSecondsLeft = info ? info->GetWord18() : 0;
  // The GDI table turns from the stored direction (the same value).
  QX_MoveClockHand(IsGdiTable() ? m_clock.nPointTo : QX_GetPointTo(), 2 * s);
  if (!echo) EndLocalOperation();
}

void MahjongTableBase::OnPengMade(const void* body, size_t length) {
  OnPengOrChiMade(MJ_PENG_MADE, "碰牌通知", &MahjongTableBase::PlacePeng, body, length);
}

void MahjongTableBase::OnChiMade(const void* body, size_t length) {
  OnPengOrChiMade(MJ_CHI_MADE, "吃牌通知", &MahjongTableBase::PlaceChi, body, length);
}

void MahjongTableBase::OnKongMade(int id, const void* body, size_t length) {
  static const char kWhat[] = "杠牌通知";
  if (id != MJ_EXPOSED_KONG_MADE && id != MJ_CONCEALED_KONG_MADE && id != MJ_ADDED_KONG_MADE) return;
  if (!NotificationFits(kWhat, id, body, length)) return;
  const Body b(body, length);
  int s = -1, d = -1;
  const bool exposed = id == MJ_EXPOSED_KONG_MADE;
  const int tiles = id == MJ_ADDED_KONG_MADE ? 1 : 4;
  bool ok = ClaimFits(*this, &MahjongTableBase::SeatOfChair, &MahjongTableBase::TileFits, kWhat, b, tiles, exposed,
                      &s, &d);
  // -1: the wall ran out and no replacement came; the meld still stands.
  const bool replaced = b[11] != -1;
  ok = (!replaced || WallPlaceFits(kWhat, b[11])) && ok;
  if (!ok) return;
  // The echo of the local kong changes no record and keeps what its
  // replacement tile offered (a self-drawn win, another kong).
  const bool shown = TakeLocalMeldMark(id, b[3], b[5]);
  CMJAppGameInfo* info = GetGameInfo();
  const int discardTime = info ? info->GetWord18() : 0;
  if (exposed) {
    if (!shown) {
      PlaceExposedKong(s, b.v);
      LayoutSeat(s);
      m_places.shown[d].bUsed = 0;
      DrawShownTile(d);
    }
    m_clock.bCountdownSound = 0;
    m_clock.nSecondsLeft = discardTime;
  } else if (id == MJ_ADDED_KONG_MADE) {
    if (!shown) {
      PlaceAddedKong(s, b.v);
      LayoutSeat(s);
    }
    // The GDI table gives an added kong three seconds, like a concealed one.
    if (IsGdiTable())
      AddClockSeconds(3);
    else
      m_clock.nSecondsLeft = discardTime;
  } else {
    PlayNamedSound(s, ClaimSoundName(kVoiceConcealed));
    // The local kong has added its three seconds already.
    if (!shown) {
      PlaceConcealedKong(s, b.v);
      LayoutSeat(s);
      AddClockSeconds(3);
    }
  }
  QX_MoveClockHand(m_clock.nPointTo, 2 * s);
  if (shown) return;
  if (replaced) TakeWallPlace(b[11]);
  EndLocalOperation();
}

// ---- the own hand and a look at it ----

bool MahjongTableBase::TakeOwnHand(const void* body, size_t length) {
  static const char kWhat[] = "手牌通知";
  if (!NotificationFits(kWhat, MJ_OWN_HAND, body, length)) return false;
  int32_t chair = 0;
  std::memcpy(&chair, static_cast<const char*>(body) + 4, 4);
  if (chair != LocalChair()) return false;
  // The count is the body's own: held to the list and to the ints sent.
  const int n = OwnHandCount(body, length);
  int list[kHandPlaces];
  ClearTileList(list);
  std::fill(std::begin(list), std::end(list), -1);
  for (int i = 0; i < n; ++i) {
    int32_t tile = -1;
    std::memcpy(&tile, static_cast<const char*>(body) + 12 + 4 * i, 4);
    if (!TileFits(kWhat, tile)) return false;
    list[i] = tile;
  }
  SetHandTiles(3, list);
  return true;
}

void MahjongTableGame::OnOwnHand(const void* body, size_t length) {
  if (!TakeOwnHand(body, length)) return;
  OnCmdSort();
  LayoutSeat(3);
  PlayWaveResource(kWaveOwnHand, 0);
}

void MahjongTableBase::OnKanPaiReply(const void* body, size_t length) {
  static const char kWhat[] = "看牌回复";
  if (!NotificationFits(kWhat, MJ_KANPAI_RESULT, body, length)) return;
  const Body b(body, length);
  CGameAppBase* app = GetGameAppBase();
  if (!app || !app->IsLookOn() || b[3] != LocalChair() || b[4] != app->GetUserID() || b[5] != 0) return;
  if (!IsHandKnown(3)) return;
  HideSeatHand(3);
  LayoutSeat(3);
  PlayWaveResource(kWaveOwnHand, 5);
}

void MahjongTableBase::HideSeatHand(int seat) {
  if (seat < 0 || seat >= kTableSeats) return;
  TileRecord* hand = m_places.hands[seat];
  const int size = std::clamp(GetHandSize(), 0, kHandPlaces);
  for (int i = 0; i < size; ++i)
    if (hand[i].bUsed && hand[i].bStand) hand[i].nFace = FACE_HIDDEN;
  hand[0].nFace = FACE_HIDDEN;
}

// ---- notices ----

bool MahjongTableBase::AppendPlayerNotice(int chair, int kind) {
  if (kind != GAME_NOTICE_CAME_BACK && kind != GAME_NOTICE_LEFT) return false;
  CGameAppBase* app = GetGameAppBase();
  if (!app || chair < 0 || chair >= 4) return true;
  CString line;
  line.Format(kind == GAME_NOTICE_CAME_BACK ? "<c=%d>[系统]<c=%d>%s重新回到了游戏!\r\n"
                                            : "<c=%d>[系统]<c=%d>%s离开了游戏!\r\n",
              static_cast<int>(kNoticeRed), static_cast<int>(kNoticeGreen), (LPCSTR)app->GetPlayerName(chair));
  AppendChatText(line);
  return true;
}

void MahjongTableBase::OnGameNotice(const void* body, size_t length) {
  if (!NotificationFits("玩家通知", MJ_GAME_NOTICE, body, length)) return;
  const Body b(body, length);
  AppendPlayerNotice(b[3], b[4]);
}

void MahjongVariantTable::OnGameNotice(const void* body, size_t length) {
  if (!NotificationFits("玩家通知", MJ_GAME_NOTICE, body, length)) return;
  const Body b(body, length);
  if (AppendPlayerNotice(b[3], b[4]) || b[4] != GAME_NOTICE_FOLLOW_BANKER) return;
  PlayWaveResource(kWaveFollowBanker, 0x11);
  CString line;
  line.Format("<c=%d>闲家跟庄成功!\r\n", static_cast<int>(kNoticeRed));
  AppendChatText(line);
}
