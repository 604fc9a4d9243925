// Meld placement: the hand records a claimed pung, chow or kong changes, and
// the hands laid open at the end. One body serves every view position; the
// positions differ only by the layout row below.
#include <algorithm>

#include "client/app/game_app_base.h"
#include "client/seats/game_info.h"
#include "table/mahjong_table_game.h"

namespace {

constexpr int kLocal = 3;
constexpr int kStackEdge = 11;
// Body ints of a claim: the source chair, the claimed (or added) tile, then
// the claimer's own tiles.
constexpr int kSourceChair = 4, kClaimedTile = 5, kOwnTile1 = 6;

// How a view position lays its melds.
struct MeldLayout {
  int normalDir;
  bool alongY;  // the run goes down or up the screen
  bool grows;   // coordinates grow along the run
  int step, cell, turnedStep, turnedCell;
  int pitch;  // two tiles and one turned tile
  int shiftX, shiftY;  // the turned tile's offset across the run
};

constexpr MeldLayout kLayouts[4] = {
    {2, true, true, 21, 32, 25, 36, 67, 0, 0},
    {3, false, false, 26, 26, 33, 33, 85, 0, 0},
    {0, true, false, 21, 32, 25, 36, 67, 7, 0},
    {1, false, true, 26, 26, 33, 33, 85, 0, 4},
};

bool ValidSeat(int seat) { return seat >= 0 && seat < kTableSeats; }
const int* Ints(const void* message) { return static_cast<const int*>(message); }

}  // namespace

// ---- dispatchers ------------------------------------------------------------------------

void MahjongTableGame::PlacePeng(int seat, const void* message) {
  switch (seat) {
    case 0: PlacePeng0(message); break;
    case 1: PlacePeng1(message); break;
    case 2: PlacePeng2(message); break;
    case 3: PlacePeng3(message); break;
    default: break;
  }
}

void MahjongTableGame::PlaceChi(int seat, const void* message) {
  switch (seat) {
    case 0: PlaceChi0(message); break;
    case 1: PlaceChi1(message); break;
    case 2: PlaceChi2(message); break;
    case 3: PlaceChi3(message); break;
    default: break;
  }
}

void MahjongTableGame::PlaceExposedKong(int seat, const void* message) {
  switch (seat) {
    case 0: PlaceExposedKong0(message); break;
    case 1: PlaceExposedKong1(message); break;
    case 2: PlaceExposedKong2(message); break;
    case 3: PlaceExposedKong3(message); break;
    default: break;
  }
}

void MahjongTableGame::PlaceConcealedKong(int seat, const void* message) {
  switch (seat) {
    case 0: PlaceConcealedKong0(message); break;
    case 1: PlaceConcealedKong1(message); break;
    case 2: PlaceConcealedKong2(message); break;
    case 3: PlaceConcealedKong3(message); break;
    default: break;
  }
}

void MahjongTableGame::PlaceAddedKong(int seat, const void* message) {
  switch (seat) {
    case 0: PlaceAddedKong0(message); break;
    case 1: PlaceAddedKong1(message); break;
    case 2: PlaceAddedKong2(message); break;
    case 3: PlaceAddedKong3(message); break;
    default: break;
  }
}

void MahjongTableGame::LayDownHand(int seat, const int* list) {
  switch (seat) {
    case 0: LayDownHand0(list); break;
    case 1: LayDownHand1(list); break;
    case 2: LayDownHand2(list); break;
    case 3: LayDownHand3(list); break;
    default: break;
  }
}

void MahjongTableGame::LayDownHandWithDrawn(int seat, const int* list) {
  switch (seat) {
    case 0: LayDownHandWithDrawn0(list); break;
    case 1: LayDownHandWithDrawn1(list); break;
    case 2: LayDownHandWithDrawn2(list); break;
    case 3: LayDownHandWithDrawn3(list); break;
    default: break;
  }
}

// ---- placing a meld -----------------------------------------------------------------------

// Only blocks that lie wholly above the drawn-tile place count.
int MahjongTableGame::FindFreeMeldBlock(int seat) {
  const int n = std::clamp(GetHandRecordCount(), 0, kHandPlaces);
  for (int k = n - 1; k - 3 >= 1; k -= 4)
    if (!m_places.hands[seat][k].bUsed) return k;
  return -1;
}

void MahjongTableGame::PlaceMeld(int seat, const void* message, int shape) {
  if (!ValidSeat(seat) || !message) return;
  const int* m = Ints(message);
  const bool kong = shape == MeldShape::EXPOSED_KONG || shape == MeldShape::CONCEALED_KONG;
  const int n = std::clamp(GetHandRecordCount(), 0, kHandPlaces);
  switch (shape) {
    case MeldShape::EXPOSED_KONG: TakeExposedKongTiles(seat, message); break;
    case MeldShape::CONCEALED_KONG: TakeConcealedKongTiles(seat, message); break;
    default: TakeMeldTiles(seat, message); break;
  }
  const int source = shape == MeldShape::CONCEALED_KONG ? -1 : ChairToSeat(m[kSourceChair]);
  const int k = FindFreeMeldBlock(seat);
  if (k < 0) return;
  const int group = (n - 1 - k) / 4;
  const MeldLayout& L = kLayouts[seat];

  // Which run place is turned toward the source: first for the left seat,
  // last for the right one; from across (or a concealed kong) none.
  int turned = -1, claimedAt = 1;
  if (source == (seat + 1) % 4) turned = claimedAt = 0;
  if (source == (seat + 3) % 4) turned = claimedAt = 2;

  // Run records: a kong of the top and right positions keeps its stacked tile in k.
  const int base = kong && (seat == 1 || seat == 2) ? k - 1 : k;
  TileRecord* hand = m_places.hands[seat];
  int faces[3];
  if (kong) {
    for (int i = 0; i < 3; ++i) faces[i] = m[kOwnTile1 + i];
  } else {
    int own = kOwnTile1;
    for (int i = 0; i < 3; ++i) faces[i] = i == claimedAt ? m[kClaimedTile] : m[own++];
  }
  const int meld = shape == MeldShape::CHI ? TileMeld::MELD_CHI : kong ? TileMeld::MELD_KONG : TileMeld::MELD_PENG;

  int fixed = 0, start = 0;
  switch (seat) {
    case 0: start = L.pitch * group; break;
    case 1: fixed = GetMeldRowY(1), start = GetSeatAreaWidth(1) - L.pitch * group; break;
    case 2: fixed = GetMeldColumnX(2), start = GetSeatAreaWidth(2) - L.pitch * group; break;
    default: fixed = GetMeldRowY(3), start = L.pitch * group; break;
  }
  // Growing runs start at the group start and advance by the previous tile's
  // step; shrinking runs end at it and retreat by the next tile's step.
  auto stepOf = [&](int i) { return i == turned ? L.turnedStep : L.step; };
  int pos = 0;
  for (int i = 0; i < 3; ++i) {
    const bool isTurned = i == turned;
    if (L.grows)
      pos = i == 0 ? start : pos + stepOf(i - 1);
    else
      pos = i == 0 ? start - (isTurned ? L.turnedCell : L.cell) : pos - stepOf(i);
    TileRecord& r = hand[base - i];
    r.bUsed = 1;
    r.bStand = 0;
    r.bRaised = r.bDimmed = 0;
    r.nShow = shape == MeldShape::CONCEALED_KONG ? SHOW_BACK : SHOW_FACE;
    r.nMeld = meld;
    r.nSeat = seat;
    r.nFace = faces[i];
    r.nDir = isTurned ? source : L.normalDir;
    const int cross = fixed + (isTurned ? (L.alongY ? L.shiftX : L.shiftY) : 0);
    r.nX = L.alongY ? cross : pos;
    r.nY = L.alongY ? pos : cross;
  }
  if (!kong) return;

  // The fourth tile lies on the middle one, raised by the tile's edge.
  TileRecord& middle = hand[base - 1];
  TileRecord& stacked = hand[seat == 1 || seat == 2 ? k : k - 3];
  stacked.bUsed = 1;
  stacked.bStand = 0;
  stacked.bRaised = stacked.bDimmed = 0;
  stacked.nMeld = TileMeld::MELD_KONG;
  stacked.nSeat = seat;
  stacked.nFace = m[kClaimedTile];
  stacked.nDir = L.normalDir;
  stacked.nX = middle.nX;
  stacked.nY = middle.nY - kStackEdge;
  stacked.nShow = SHOW_FACE;
  if (shape == MeldShape::CONCEALED_KONG) {
    CGameAppBase* app = GetGameAppBase();
    const bool looker = app && app->IsLookOn();
    CGameInfo* info = GetGameInfo();
    if (seat != kLocal || looker) stacked.nShow = info && info->GetWord29() ? SHOW_FACE : SHOW_BACK;
  }
}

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
  stacked.nDir = kLayouts[seat].normalDir;
  stacked.nFace = added;
  stacked.nX = seat == 0 ? 0 : hand[k - 1].nX;
  stacked.nY = hand[k - 1].nY - kStackEdge;
  // Lower records draw first on these positions; the stacked tile must lie on top.
  if (seat == 1 || seat == 2) stacked.nZ = hand[k].nZ + 1;
}

// ---- hand updates ---------------------------------------------------------------------------

namespace {

// A hidden hand loses its three last standing tiles; nothing below record 0.
void DropHiddenTiles(TileRecord* hand, int last) {
  for (int i = last; i > last - 3 && i >= 0; --i) hand[i].bUsed = hand[i].bStand = 0;
  hand[0].bUsed = hand[0].bStand = 1;
}

// The kong's replacement: its face is the server's answer to the local move,
// which writes it; another seat's stays hidden.
void StandReplacement(TileRecord& drawn, int seat) {
  drawn.bUsed = drawn.bStand = 1;
  drawn.nShow = SHOW_FACE;
  drawn.nFace = FACE_HIDDEN;
  drawn.nDir = (seat + 2) % 4;
}

}  // namespace

void MahjongTableGame::TakeMeldTiles(int seat, const void* message) {
  if (!ValidSeat(seat) || !message) return;
  const int* m = Ints(message);
  if (IsHandKnown(seat)) {
    RemoveHandTile(seat, m[kOwnTile1]);
    RemoveHandTile(seat, m[kOwnTile1 + 1]);
    CloseHandGap(seat);
  } else {
    DropHiddenTiles(m_places.hands[seat], GetLastStandingIndex(seat));
  }
}

void MahjongTableGame::TakeExposedKongTiles(int seat, const void* message) {
  if (!ValidSeat(seat) || !message) return;
  const int* m = Ints(message);
  if (!IsHandKnown(seat)) {
    DropHiddenTiles(m_places.hands[seat], GetLastStandingIndex(seat));
    return;
  }
  for (int i = 0; i < 3; ++i) RemoveHandTile(seat, m[kOwnTile1 + i]);
  StandReplacement(m_places.hands[seat][0], seat);
}

void MahjongTableGame::TakeConcealedKongTiles(int seat, const void* message) {
  if (!ValidSeat(seat) || !message) return;
  const int* m = Ints(message);
  if (!IsHandKnown(seat)) {
    DropHiddenTiles(m_places.hands[seat], GetLastStandingIndex(seat));
    return;
  }
  for (int i = 0; i < 3; ++i) RemoveHandTile(seat, m[kOwnTile1 + i]);
  RemoveHandTile(seat, m[kClaimedTile]);
  SortDrawnTileIn(seat);
  StandReplacement(m_places.hands[seat][0], seat);
}

void MahjongTableGame::TakeAddedKongTile(int seat, const void* message) {
  if (!ValidSeat(seat) || !message) return;
  TileRecord& drawn = m_places.hands[seat][0];
  if (IsHandKnown(seat)) {
    RemoveHandTile(seat, Ints(message)[kClaimedTile]);
    SortDrawnTileIn(seat);
    drawn.nFace = FACE_HIDDEN;
  }
  drawn.bUsed = drawn.bStand = 1;
}

// After a claim the hand has a tile too few standing: the first standing tile
// moves into the drawn-tile place and the run closes up behind it.
void MahjongTableGame::CloseHandGap(int seat) {
  if (!ValidSeat(seat)) return;
  TileRecord* hand = m_places.hands[seat];
  if (hand[0].bUsed) return;
  hand[0].bUsed = hand[0].bStand = 1;
  hand[0].nShow = hand[1].nShow;
  hand[0].nDir = hand[1].nDir;
  const int size = std::clamp(GetHandSize(), 0, kHandPlaces - 1);
  for (int r = 0; r < size; ++r) {
    const TileRecord& next = hand[r + 1];
    if (!next.bUsed || !next.bStand) {
      hand[r].bUsed = hand[r].bStand = 0;
      break;
    }
    hand[r].nFace = next.nFace;
    hand[r].bDimmed = next.bDimmed;
  }
  if (seat == kLocal) DimAllButFlowers();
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

// ---- faces and laid hands ------------------------------------------------------------------

namespace {

int WriteFaces(TileRecord* hand, int first, const int* list) {
  if (!list) return 0;
  int written = 0;
  for (int i = 0; i < kHandPlaces && first + written < kHandPlaces; ++i)
    if (list[i] != -1) hand[first + written++].nFace = list[i];
  return written;
}

}  // namespace

int MahjongTableGame::SetHandFacesFrom1(int seat, const int* list) {
  return ValidSeat(seat) ? WriteFaces(m_places.hands[seat], 1, list) : 0;
}

int MahjongTableGame::SetHandFacesFrom0(int seat, const int* list) {
  return ValidSeat(seat) ? WriteFaces(m_places.hands[seat], 0, list) : 0;
}

void MahjongTableGame::LayHandRecord(int seat, int i) {
  TileRecord& r = m_places.hands[seat][i];
  r.bUsed = 1;
  r.bStand = 0;
  r.nDir = kLayouts[seat].normalDir;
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
