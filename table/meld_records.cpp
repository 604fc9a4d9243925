// The records of a claimed pung, chow or kong and the hand updates that take
// its tiles out of the claimer's hand. They write records only, so both
// tables run them; one body serves every view position, which differ only by
// the layout row below.
#include <algorithm>

#include "client/app/game_app_base.h"
#include "client/seats/game_info.h"
#include "table/mahjong_table_base.h"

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

// Calls the view position's own variant (virtual, so a table may replace one);
// another position does nothing.
template <class Arg, class... Variants>
void ForSeat(MahjongTableBase* table, int seat, Arg arg, Variants... variants) {
  int position = 0;
  ((position++ == seat ? (table->*variants)(arg) : void()), ...);
}
using Table = MahjongTableBase;

}  // namespace

// ---- dispatchers ------------------------------------------------------------------------

void MahjongTableBase::PlacePeng(int seat, const void* message) {
  ForSeat(this, seat, message, &Table::PlacePeng0, &Table::PlacePeng1, &Table::PlacePeng2, &Table::PlacePeng3);
}

void MahjongTableBase::PlaceChi(int seat, const void* message) {
  ForSeat(this, seat, message, &Table::PlaceChi0, &Table::PlaceChi1, &Table::PlaceChi2, &Table::PlaceChi3);
}

void MahjongTableBase::PlaceExposedKong(int seat, const void* message) {
  ForSeat(this, seat, message, &Table::PlaceExposedKong0, &Table::PlaceExposedKong1, &Table::PlaceExposedKong2,
          &Table::PlaceExposedKong3);
}

void MahjongTableBase::PlaceConcealedKong(int seat, const void* message) {
  ForSeat(this, seat, message, &Table::PlaceConcealedKong0, &Table::PlaceConcealedKong1, &Table::PlaceConcealedKong2,
          &Table::PlaceConcealedKong3);
}

void MahjongTableBase::PlaceAddedKong(int seat, const void* message) {
  ForSeat(this, seat, message, &Table::PlaceAddedKong0, &Table::PlaceAddedKong1, &Table::PlaceAddedKong2,
          &Table::PlaceAddedKong3);
}

void MahjongTableBase::LayDownHand(int seat, const int* list) {
  ForSeat(this, seat, list, &Table::LayDownHand0, &Table::LayDownHand1, &Table::LayDownHand2, &Table::LayDownHand3);
}

void MahjongTableBase::LayDownHandWithDrawn(int seat, const int* list) {
  ForSeat(this, seat, list, &Table::LayDownHandWithDrawn0, &Table::LayDownHandWithDrawn1, &Table::LayDownHandWithDrawn2,
          &Table::LayDownHandWithDrawn3);
}

// ---- placing a meld -----------------------------------------------------------------------

void MahjongTableBase::PlacePeng0(const void* message) { PlaceMeld(0, message, MeldShape::PENG); }
void MahjongTableBase::PlacePeng1(const void* message) { PlaceMeld(1, message, MeldShape::PENG); }
void MahjongTableBase::PlacePeng2(const void* message) { PlaceMeld(2, message, MeldShape::PENG); }
void MahjongTableBase::PlacePeng3(const void* message) { PlaceMeld(3, message, MeldShape::PENG); }
void MahjongTableBase::PlaceChi0(const void* message) { PlaceMeld(0, message, MeldShape::CHI); }
void MahjongTableBase::PlaceChi1(const void* message) { PlaceMeld(1, message, MeldShape::CHI); }
void MahjongTableBase::PlaceChi2(const void* message) { PlaceMeld(2, message, MeldShape::CHI); }
void MahjongTableBase::PlaceChi3(const void* message) { PlaceMeld(3, message, MeldShape::CHI); }
void MahjongTableBase::PlaceExposedKong0(const void* message) { PlaceMeld(0, message, MeldShape::EXPOSED_KONG); }
void MahjongTableBase::PlaceExposedKong1(const void* message) { PlaceMeld(1, message, MeldShape::EXPOSED_KONG); }
void MahjongTableBase::PlaceExposedKong2(const void* message) { PlaceMeld(2, message, MeldShape::EXPOSED_KONG); }
void MahjongTableBase::PlaceExposedKong3(const void* message) { PlaceMeld(3, message, MeldShape::EXPOSED_KONG); }
void MahjongTableBase::PlaceConcealedKong0(const void* message) { PlaceMeld(0, message, MeldShape::CONCEALED_KONG); }
void MahjongTableBase::PlaceConcealedKong1(const void* message) { PlaceMeld(1, message, MeldShape::CONCEALED_KONG); }
void MahjongTableBase::PlaceConcealedKong2(const void* message) { PlaceMeld(2, message, MeldShape::CONCEALED_KONG); }
void MahjongTableBase::PlaceConcealedKong3(const void* message) { PlaceMeld(3, message, MeldShape::CONCEALED_KONG); }

// Only blocks that lie wholly above the drawn-tile place count.
int MahjongTableBase::FindFreeMeldBlock(int seat) {
  const int n = std::clamp(GetHandRecordCount(), 0, kHandPlaces);
  for (int k = n - 1; k - 3 >= 1; k -= 4)
    if (!m_places.hands[seat][k].bUsed) return k;
  return -1;
}

void MahjongTableBase::PlaceMeld(int seat, const void* message, int shape) {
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

void MahjongTableBase::TakeMeldTiles(int seat, const void* message) {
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

void MahjongTableBase::TakeExposedKongTiles(int seat, const void* message) {
  if (!ValidSeat(seat) || !message) return;
  const int* m = Ints(message);
  if (!IsHandKnown(seat)) {
    DropHiddenTiles(m_places.hands[seat], GetLastStandingIndex(seat));
    return;
  }
  for (int i = 0; i < 3; ++i) RemoveHandTile(seat, m[kOwnTile1 + i]);
  StandReplacement(m_places.hands[seat][0], seat);
}

void MahjongTableBase::TakeConcealedKongTiles(int seat, const void* message) {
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

void MahjongTableBase::TakeAddedKongTile(int seat, const void* message) {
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
void MahjongTableBase::CloseHandGap(int seat) {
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

// ---- faces -------------------------------------------------------------------------------------

namespace {

int WriteFaces(TileRecord* hand, int first, const int* list) {
  if (!list) return 0;
  int written = 0;
  for (int i = 0; i < kHandPlaces && first + written < kHandPlaces; ++i)
    if (list[i] != -1) hand[first + written++].nFace = list[i];
  return written;
}

}  // namespace

int MahjongTableBase::SetHandFacesFrom1(int seat, const int* list) {
  return ValidSeat(seat) ? WriteFaces(m_places.hands[seat], 1, list) : 0;
}

int MahjongTableBase::SetHandFacesFrom0(int seat, const int* list) {
  return ValidSeat(seat) ? WriteFaces(m_places.hands[seat], 0, list) : 0;
}
