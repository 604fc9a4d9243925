// The claim-option table, one body for both tables: built on another seat's
// discard from the server's claim flags and the rules' finders, read by the
// claim requests and by the dimming that limits a chow or kong choice.
#include <algorithm>
#include <cstring>

#include "client/app/game_app_base.h"
#include "client/seats/game_info.h"
#include "rules/claims.h"
#include "table/mahjong_table_game.h"

namespace {

constexpr int kLocal = 3;

int CountListed(const int* list) {
  return static_cast<int>(std::count_if(list, list + kClaimCandidates, [](int t) { return t != -1; }));
}

int FlagsOf(const int* flags, int chair) { return chair >= 0 && chair < 4 ? flags[chair] : 0; }

}  // namespace

// ---- tile tests with the table's jokers and rules ---------------------------------

namespace {

struct Jokers {
  int first = -1, second = -1;
};

Jokers JokersOf(CGameInfo* info) {
  return info ? Jokers{info->GetJokerTile(), info->GetJokerTile2()} : Jokers{};
}

}  // namespace

int MahjongTableBase::HasPung(const int* hand, int tile, int* out) {
  const Jokers j = JokersOf(GetGameInfo());
  return (FindPungTiles(hand, kHandListSize, tile, j.first, j.second, GetRuleFlags(), out) & CLAIM_PUNG) ? 1 : 0;
}

int MahjongTableBase::HasKong(const int* hand, int tile, int* out) {
  const Jokers j = JokersOf(GetGameInfo());
  return (FindKongTiles(hand, kHandListSize, tile, j.first, j.second, GetRuleFlags(), out) & CLAIM_KONG) ? 1 : 0;
}

// Many copies of neighbouring tiles make more pairs than the list holds; the
// finder stops at the list's end.
int MahjongTableBase::HasChow(const int* hand, int tile, int* out) {
  const Jokers j = JokersOf(GetGameInfo());
  return (FindChowPairs(hand, kHandListSize, tile, j.first, j.second, GetRuleFlags(), out, kClaimCandidates) &
          CLAIM_CHOW)
             ? 1
             : 0;
}

// ---- building the table -------------------------------------------------------------

void MahjongTableBase::BuildClaimOptions(int p, int tile, const int* flags) {
  if (p < 0 || p > 2 || !flags) return;
  const int discarderChair = SeatToChair(p);
  int a = -1, b = -1;
  GetOtherSeats(p, &a, &b);
  int hand[kHandListSize];
  std::fill(std::begin(hand), std::end(hand), -1);
  GetStandingFaces(kLocal, hand);

  const bool three = GetSeatCount() == 3;
  int otherMayWin = FlagsOf(flags, SeatToChair(a)) & CLAIM_WIN;
  if (!three) otherMayWin |= FlagsOf(flags, SeatToChair(b)) & CLAIM_WIN;
  const int contested = otherMayWin ? 1 : 0;

  std::memset(m_claimOptions, 0, sizeof m_claimOptions);
  for (int r = 1; r <= 5; ++r) {
    ClaimOption& o = m_claimOptions[r];
    o.nChair = discarderChair;
    o.nTile = tile;
    o.nContested = contested;
    std::fill(std::begin(o.candidates), std::end(o.candidates), -1);
  }
  ClaimOption& peng = m_claimOptions[CLAIM_REC_PENG];
  HasPung(hand, tile, peng.candidates);
  peng.nCount = CountListed(peng.candidates);
  ClaimOption& kong = m_claimOptions[CLAIM_REC_KONG];
  HasKong(hand, tile, kong.candidates);
  kong.nCount = CountListed(kong.candidates);
  // Only the seat playing right after the discarder may chow.
  if (GetNextTurnSeat(p) == kLocal) {
    ClaimOption& chi = m_claimOptions[CLAIM_REC_CHI];
    HasChow(hand, tile, chi.candidates);
    chi.nCount = CountListed(chi.candidates);
    const int f1 = FlagsOf(flags, SeatToChair(1)), f2 = FlagsOf(flags, SeatToChair(2));
    chi.nContested = three ? f2 : ((f1 || f2) ? 1 : 0);
  }

  const int mine = FlagsOf(flags, LocalChair());
  m_claimOptions[CLAIM_REC_PENG].bAllowed = (mine & CLAIM_PUNG) ? 1 : 0;
  m_claimOptions[CLAIM_REC_KONG].bAllowed = (mine & CLAIM_KONG) ? 1 : 0;
  m_claimOptions[CLAIM_REC_CHI].bAllowed = (mine & CLAIM_CHOW) ? 1 : 0;
  m_claimOptions[CLAIM_REC_HU].bAllowed = (mine & CLAIM_WIN) ? 1 : 0;
  m_claimOptions[CLAIM_REC_PASS].bAllowed = (mine & 0x20) ? 1 : 0;
  for (int r = 1; r <= 5; ++r) ShowOperateButton(r, m_claimOptions[r].bAllowed);
}

void MahjongTableBase::OfferKongRobbing(int chair, int tile, int kind, int localFlags) {
  CGameAppBase* app = GetGameAppBase();
  if (!app || app->IsLookOn() || !(localFlags & CLAIM_WIN)) return;
  ClaimOption& hu = m_claimOptions[CLAIM_REC_HU];
  hu.nRobKind = kind;
  hu.nTile = tile;
  hu.nChair = chair;
  hu.bAllowed = 1;
  ShowOperateButton(CLAIM_REC_HU, 1);
  // The GDI table offers no pass here.
  if (!IsGdiTable()) ShowOperateButton(CLAIM_REC_PASS, 1);
}

int MahjongTableGame::GetChowOfferTile() {
  const ClaimOption& chi = m_claimOptions[CLAIM_REC_CHI];
  return chi.bAllowed ? chi.nTile : -1;
}

// ---- dimming for a choice ------------------------------------------------------------

namespace {

bool Standing(const TileRecord& r) { return r.bUsed && r.bStand; }

}  // namespace

// Tiles held four times, pung tiles included, stay selectable.
int MahjongTableGame::DimAllButKongCandidates() {
  TileRecord* hand = m_places.hands[kLocal];
  const int size = std::clamp(GetHandSize(), 0, kHandPlaces);
  const int records = std::clamp(GetHandRecordCount(), 0, kHandPlaces);
  int counts[kTileCodeSlots] = {};
  for (int i = 0; i < records; ++i) {
    const TileRecord& r = hand[i];
    if (!r.bUsed || r.nMeld == TileMeld::MELD_KONG || r.nMeld == TileMeld::MELD_CHI) continue;
    const int code = TileCode(r.nFace, 0);
    if (IsCountableCode(code)) ++counts[code];
  }
  int open = 0;
  for (int i = 0; i < size; ++i) {
    if (!Standing(hand[i])) continue;
    const int code = TileCode(hand[i].nFace, 0);
    hand[i].bDimmed = IsCountableCode(code) && counts[code] == 4 ? 0 : 1;
    if (!hand[i].bDimmed) ++open;
  }
  return open;
}
