// The GDI table's own meld and end-of-hand record writers. The engine table
// replaces them; the records they write are the ones the GDI painter draws.
#include <algorithm>

#include "client/seats/game_info.h"
#include "table/mahjong_table_base.h"

namespace {

constexpr int kEdge = 11;  // a stacked tile lies this much above the pung

int NormalDir(int view) { return (view + 2) % 4; }

int AddedTile(const void* message) { return static_cast<const int*>(message)[5]; }

}  // namespace

int MahjongTableBase::V1HandRecordLimit() { return std::clamp(GetHandRecordCount(), 0, kHandPlaces); }

// The top block of the seat holding the pung of the added tile; -1 when none.
// Only blocks whose lowest record is 1 or above count, so nothing below record 0
// is ever touched.
int MahjongTableBase::V1FindPungBlock(int view, int tile) {
  const int key = TileSortKey(tile);
  for (int k = V1HandRecordLimit() - 1; k - 3 >= 1; k -= 4) {
    const TileRecord& r = m_places.hands[view][k];
    if (r.bUsed && TileSortKey(r.nFace) == key) return k;
  }
  return -1;
}

// The added tile leaves the hand; returns the block of its pung, -1 when none.
int MahjongTableBase::V1TakeAddedKong(int view, const void* message, int* tile) {
  if (!IsGdiTable()) return -1;
  if (view < 0 || view >= kTableSeats || !message) return -1;
  TakeAddedKongTile(view, message);
  *tile = AddedTile(message);
  return V1FindPungBlock(view, *tile);
}

// Left and bottom: the stacked tile takes record k - 3 over the middle record.
void MahjongTableBase::V1StackOnPung(int view, const void* message) {
  int tile = -1;
  const int k = V1TakeAddedKong(view, message, &tile);
  if (k < 0) return;
  TileRecord* hand = m_places.hands[view];
  for (int i = k - 3; i <= k; ++i) hand[i].nMeld = TileMeld::MELD_KONG;
  TileRecord& s = hand[k - 3];
  s.bUsed = 1;
  s.nShow = SHOW_FACE;
  s.bStand = 0;
  s.nDir = NormalDir(view);
  s.nFace = tile;
  s.nX = view == 0 ? 0 : hand[k - 1].nX;
  s.nY = hand[k - 1].nY - kEdge;
}

// Top and right: the pung moves one record down and record k becomes the
// stacked tile, so the rising paint order draws it last.
void MahjongTableBase::V1ShiftPungDown(int view, const void* message) {
  int tile = -1;
  const int k = V1TakeAddedKong(view, message, &tile);
  if (k < 0) return;
  TileRecord* hand = m_places.hands[view];
  const TileRecord middle = hand[k - 1];
  for (int i = k - 3; i < k; ++i) {
    hand[i] = hand[i + 1];
    hand[i].nMeld = TileMeld::MELD_KONG;
  }
  hand[k] = middle;
  hand[k].nY -= kEdge;
  hand[k].nMeld = TileMeld::MELD_KONG;
  hand[k].nFace = tile;
}

void MahjongTableBase::PlaceAddedKong0(const void* message) { V1StackOnPung(0, message); }
void MahjongTableBase::PlaceAddedKong1(const void* message) { V1ShiftPungDown(1, message); }
void MahjongTableBase::PlaceAddedKong2(const void* message) { V1ShiftPungDown(2, message); }
void MahjongTableBase::PlaceAddedKong3(const void* message) { V1StackOnPung(3, message); }

// Where laid record i (1-based in the hand) of the seat goes at the end of a hand.
void MahjongTableBase::V1LaidPlace(int view, int i, int* x, int* y) {
  switch (view) {
    case 0: *x = 0; *y = GetSeatAreaWidth(0) - 30 - 21 * (i + 1); break;
    case 1: *x = 26 * i + 10; *y = GetMeldRowY(1); break;
    case 2: *x = GetSeatAreaHeight(2) - 33; *y = 21 * i + 19; break;
    default: *x = GetSeatAreaWidth(3) - 36 - 26 * i; *y = GetMeldRowY(3); break;
  }
}

void MahjongTableBase::V1LayRecords(int view, int first, int last) {
  TileRecord* hand = m_places.hands[view];
  last = std::min(last, V1HandRecordLimit() - 1);
  for (int i = first; i <= last; ++i) {
    hand[i].bUsed = 1;
    hand[i].bStand = 0;
    hand[i].nDir = NormalDir(view);
    V1LaidPlace(view, i, &hand[i].nX, &hand[i].nY);
  }
}

void MahjongTableBase::V1LayDownHand(int view, const int* list) {
  if (!IsGdiTable()) return;
  if (!list) return;
  const int m = SetHandFacesFrom1(view, list);
  if (m <= 0) return;
  TileRecord* hand = m_places.hands[view];
  SortHand(hand, 1, m);
  for (int i = 1; i < V1HandRecordLimit(); ++i) hand[i].nShow = SHOW_FACE;
  V1LayRecords(view, 1, m);
}

void MahjongTableBase::V1LayDownHandWithDrawn(int view, const int* list) {
  if (!IsGdiTable()) return;
  if (!list) return;
  const int m = SetHandFacesFrom0(view, list);
  if (m <= 0) return;
  TileRecord* hand = m_places.hands[view];
  SortHand(hand, 0, m - 1);
  for (int i = 0; i < V1HandRecordLimit(); ++i) hand[i].nShow = SHOW_FACE;
  V1LayRecords(view, 1, m - 1);
  LayWinningTile(view, hand[0].nFace);
}

void MahjongTableBase::LayDownHand0(const int* list) { V1LayDownHand(0, list); }
void MahjongTableBase::LayDownHand1(const int* list) { V1LayDownHand(1, list); }
void MahjongTableBase::LayDownHand2(const int* list) { V1LayDownHand(2, list); }
void MahjongTableBase::LayDownHand3(const int* list) { V1LayDownHand(3, list); }
void MahjongTableBase::LayDownHandWithDrawn0(const int* list) { V1LayDownHandWithDrawn(0, list); }
void MahjongTableBase::LayDownHandWithDrawn1(const int* list) { V1LayDownHandWithDrawn(1, list); }
void MahjongTableBase::LayDownHandWithDrawn2(const int* list) { V1LayDownHandWithDrawn(2, list); }
void MahjongTableBase::LayDownHandWithDrawn3(const int* list) { V1LayDownHandWithDrawn(3, list); }

void MahjongTableBase::LayWinningTile(int seat, int tile) {
  if (!IsGdiTable()) return;
  if (seat < 0 || seat >= kTableSeats) return;
  TileRecord& r = m_places.hands[seat][0];
  r.nShow = SHOW_FACE;
  r.bUsed = 1;
  r.nFace = tile;
  r.nDir = NormalDir(seat);
  r.bStand = 0;
  switch (seat) {
    case 0: r.nX = 0; r.nY = GetSeatAreaWidth(0) - 32; break;
    case 1: r.nX = 0; r.nY = GetMeldRowY(1); break;
    case 2: r.nX = GetMeldColumnX(2); r.nY = 0; break;
    default: r.nX = GetSeatAreaWidth(3) - 26; r.nY = GetMeldRowY(3); break;
  }
}

void MahjongTableBase::SortDrawnTileIn(int seat) {
  if (!IsGdiTable()) return;
  if (seat < 0 || seat >= kTableSeats) return;
  TileRecord* hand = m_places.hands[seat];
  if (!hand[0].bUsed) return;
  const int face = hand[0].nFace;
  const int last = GetLastStandingIndex(seat);
  if (last + 1 >= V1HandRecordLimit() || last < 0) return;
  hand[0].bUsed = 0;
  hand[0].bStand = 0;
  hand[last + 1].bUsed = 1;
  hand[last + 1].bStand = 1;
  CMJAppGameInfo* info = GetGameInfo();
  if (IsJoker(face) && (!info || info->GetWord30() == 0)) {
    hand[last + 1].nFace = face;  // a drawn joker stays at the end, unmarked here
    return;
  }
  const int key = TileSortKey(face);
  hand[0].nFace = kMaxTileId;  // stop mark
  int r = last;
  while (r > 0 && (IsJoker(hand[r].nFace) || key > TileSortKey(hand[r].nFace))) --r;
  for (int i = last; i >= r + 1; --i) hand[i + 1].nFace = hand[i].nFace;
  hand[r + 1].nFace = face;
  hand[0].nFace = FACE_HIDDEN;
}

// Only the tiles the kong claim names stay selectable; the answer is how many.
int MahjongTableBase::DimAllButKongCandidates() {
  if (!IsGdiTable()) return 0;
  const ClaimOption& kong = m_claimOptions[CLAIM_REC_KONG];
  const int count = std::clamp(kong.nCount, 0, kClaimCandidates);
  TileRecord* hand = m_places.hands[3];
  int selectable = 0;
  for (int i = 0; i < std::clamp(GetHandSize(), 0, kHandPlaces); ++i) {
    TileRecord& r = hand[i];
    if (!r.bUsed || !r.bStand) continue;
    r.bDimmed = 1;
    for (int c = 0; c < count; ++c)
      if (r.nFace == kong.candidates[c]) {
        r.bDimmed = 0;
        ++selectable;
        break;
      }
  }
  return selectable;
}
