// The engine table's own meld records: the added kong, the drawn tile sorted
// in and the hands laid open at the end. The shared placement and hand
// updates are the base's (meld_records.cpp).
#include <algorithm>

#include "client/seats/game_info.h"
#include "table/mahjong_table_game.h"

namespace {

constexpr int kStackEdge = 11;
constexpr int kClaimedTile = 5;  // the added tile in a kong's body

bool ValidSeat(int seat) { return seat >= 0 && seat < kTableSeats; }
const int* Ints(const void* message) { return static_cast<const int*>(message); }
int NormalDir(int seat) { return (seat + 2) % 4; }

}  // namespace

// The fourth tile on the seat's pung of the same face.
void MahjongTableGame::PlaceAddedKongAt(int seat, const void* message) {
  if (!ValidSeat(seat) || !message) return;
  const int added = Ints(message)[kClaimedTile];
  TakeAddedKongTile(seat, message);
  const int key = TileSortKey(added);
  const int n = std::clamp(GetHandRecordCount(), 0, kHandPlaces);
  TileRecord* hand = m_places.hands[seat];
  int k = n - 1;
  for (; k - 3 >= 1; k -= 4)
    if (hand[k].bUsed && hand[k].nMeld != TileMeld::MELD_KONG && TileSortKey(hand[k].nFace) == key) break;
  if (k - 3 < 1) return;
  for (int i = 0; i < 4; ++i) hand[k - i].nMeld = TileMeld::MELD_KONG;
  TileRecord& stacked = hand[k - 3];
  stacked.bUsed = 1;
  stacked.nShow = SHOW_FACE;
  stacked.bStand = 0;
  stacked.bRaised = stacked.bDimmed = 0;
  stacked.nSeat = seat;
  stacked.nDir = NormalDir(seat);
  stacked.nFace = added;
  stacked.nX = seat == 0 ? 0 : hand[k - 1].nX;
  stacked.nY = hand[k - 1].nY - kStackEdge;
  // Lower records draw first on these positions; the stacked tile must lie on top.
  if (seat == 1 || seat == 2) stacked.nZ = hand[k].nZ + 1;
}

// Standing records hold falling sort keys as the index grows; the drawn tile
// goes in after the last tile whose key is not below its own.
void MahjongTableGame::SortDrawnTileIn(int seat) {
  if (!ValidSeat(seat)) return;
  TileRecord* hand = m_places.hands[seat];
  if (!hand[0].bUsed) return;
  const int face = hand[0].nFace;
  const int last = GetLastStandingIndex(seat);
  const int limit = std::clamp(GetHandRecordCount(), 1, kHandPlaces);
  if (last < 0 || last + 1 >= limit) return;  // no place behind the run
  hand[0].bUsed = hand[0].bStand = 0;
  hand[last + 1].bUsed = hand[last + 1].bStand = 1;
  CGameInfo* info = GetGameInfo();
  if (IsJoker(face) && !(info && info->GetWord30())) {
    hand[last + 1].nFace = face;
    hand[last + 1].bNewTile = 1;
    return;
  }
  const int key = TileSortKey(face);
  hand[0].nFace = kMaxTileId;  // its key stops the scan at record 0
  int r = last;
  while (r > 0 && (IsJoker(hand[r].nFace) || key > TileSortKey(hand[r].nFace))) --r;
  for (int i = last; i > r; --i) hand[i + 1].nFace = hand[i].nFace;
  hand[r + 1].nFace = face;
  hand[0].nFace = FACE_HIDDEN;
}

// ---- laid hands ----

void MahjongTableGame::LayHandRecord(int seat, int i) {
  TileRecord& r = m_places.hands[seat][i];
  r.bUsed = 1;
  r.bStand = 0;
  r.nDir = NormalDir(seat);
  switch (seat) {
    case 0: r.nX = 0, r.nY = GetSeatAreaWidth(0) - 30 - 21 * (i + 1); break;
    case 1: r.nX = 26 * i + 10, r.nY = GetMeldRowY(1); break;
    case 2: r.nX = GetSeatAreaHeight(2) - 33, r.nY = 21 * i + 19; break;
    default: r.nX = GetSeatAreaWidth(3) - 12 - 26 * (i + 5), r.nY = GetMeldRowY(3); break;
  }
}

void MahjongTableGame::LayDownHandAt(int seat, const int* list) {
  const int m = SetHandFacesFrom1(seat, list);
  if (m == 0) return;
  TileRecord* hand = m_places.hands[seat];
  SortHand(hand, 1, m);
  const int n = std::clamp(GetHandRecordCount(), 0, kHandPlaces);
  for (int i = 1; i < n; ++i) hand[i].nShow = SHOW_FACE;
  for (int i = 1; i <= m && i < kHandPlaces; ++i) {
    LayHandRecord(seat, i);
  }
}

void MahjongTableGame::LayDownHandWithDrawnAt(int seat, const int* list) {
  const int m = SetHandFacesFrom0(seat, list);
  if (m == 0) return;
  TileRecord* hand = m_places.hands[seat];
  SortHand(hand, 0, m - 1);
  const int n = std::clamp(GetHandRecordCount(), 0, kHandPlaces);
  for (int i = 0; i < n; ++i) hand[i].nShow = SHOW_FACE;
  for (int i = 1; i < m; ++i) {
    LayHandRecord(seat, i);
  }
  LayWinningTile(seat, hand[0].nFace);
}

void MahjongTableGame::LayWinningTile(int seat, int tile) {
  if (!ValidSeat(seat)) return;
  TileRecord& r = m_places.hands[seat][0];
  r.nShow = SHOW_FACE;
  r.bUsed = 1;
  r.nFace = tile;
  r.nDir = (seat + 2) % 4;
  r.bStand = 0;
  switch (seat) {
    case 0: r.nX = 0, r.nY = GetSeatAreaWidth(0) - 32; break;
    case 1: r.nX = 0, r.nY = GetMeldRowY(1); break;
    case 2: r.nX = GetMeldColumnX(2), r.nY = 0; break;
    default: r.nX = GetSeatAreaWidth(3) - 130, r.nY = GetMeldRowY(3); break;
  }
}
