// The local hand's selection, dim and new-tile marks and the table's tile
// tests. They touch records only, so the GDI table and the engine table run
// the same bodies; the engine table shows a changed mark at its next layout.
#include <algorithm>

#include "client/seats/game_info.h"
#include "rules/tiles.h"
#include "table/mahjong_table_base.h"

namespace {

constexpr int kLocal = 3;

bool Standing(const TileRecord& r) { return r.bUsed && r.bStand; }

// The first or second joker tile; none without the game information.
int JokerOf(CGameInfo* info, int which) {
  if (!info) return -1;
  return which == 0 ? info->GetJokerTile() : info->GetJokerTile2();
}

}  // namespace

// ---- tile tests with the table's jokers and rules ----

int MahjongTableBase::IsJoker(int tile) {
  CGameInfo* info = GetGameInfo();
  if (!info) return 0;
  return IsJokerTile(tile, info->GetJokerTile(), info->GetJokerTile2(), GetRuleFlags()) ? 1 : 0;
}

int MahjongTableBase::IsFlower(int tile) {
  CGameInfo* info = GetGameInfo();
  return IsFlowerTile(tile, JokerOf(info, 0), JokerOf(info, 1), GetRuleFlags());
}

int MahjongTableBase::IsSubstitute(int tile) {
  CGameInfo* info = GetGameInfo();
  return IsSubstituteTile(tile, JokerOf(info, 0), JokerOf(info, 1), GetRuleFlags());
}

// ---- marks of the local hand ----

// With a flower in the hand only flowers may be picked (to be put aside).
int MahjongTableBase::DimAllButFlowers() {
  TileRecord* hand = m_places.hands[kLocal];
  const int size = std::clamp(GetHandSize(), 0, kHandPlaces);
  int flowers = 0;
  for (int i = 0; i < size; ++i) {
    if (!Standing(hand[i])) continue;
    hand[i].bDimmed = 0;
    if (IsFlower(hand[i].nFace)) ++flowers;
  }
  if (flowers == 0) return 0;
  for (int i = 0; i < size; ++i) {
    if (!Standing(hand[i])) continue;
    hand[i].bDimmed = IsFlower(hand[i].nFace) ? 0 : 1;
    hand[i].bRaised = 0;
  }
  HideOperateBar(0);
  return flowers;
}

int MahjongTableBase::DimAllButChowCandidates() {
  TileRecord* hand = m_places.hands[kLocal];
  const int size = std::clamp(GetHandSize(), 0, kHandPlaces);
  const ClaimOption& chi = m_claimOptions[CLAIM_REC_CHI];
  const int count = std::clamp(chi.nCount, 0, kClaimCandidates);
  int open = 0;
  for (int i = 0; i < size; ++i) {
    if (!Standing(hand[i])) continue;
    hand[i].bDimmed = 1;
    if (std::find(chi.candidates, chi.candidates + count, hand[i].nFace) == chi.candidates + count) continue;
    hand[i].bDimmed = 0;
    ++open;
  }
  return open;
}

void MahjongTableBase::ClearSelectionMarks() {
  TileRecord* hand = m_places.hands[kLocal];
  const int size = std::clamp(GetHandSize(), 0, kHandPlaces);
  for (int i = 0; i < size; ++i) hand[i].bRaised = hand[i].bDimmed = 0;
}

void MahjongTableBase::ClearNewMarks() {
  TileRecord* hand = m_places.hands[kLocal];
  const int size = std::clamp(GetHandSize(), 0, kHandPlaces);
  for (int i = 0; i < size; ++i) hand[i].bNewTile = 0;
}
