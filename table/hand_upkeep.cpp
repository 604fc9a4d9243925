// Keeping the hand records: sorting the local hand, writing and taking out
// tiles, the 32-entry tile lists, and rebuilding the hands, melds and
// flowers of a running hand from the enter reply. Nothing is drawn here, so
// both tables run these bodies; the engine table adds its own hand writer
// and two lookups.
#include <algorithm>
#include <vector>

#include "client/app/game_app.h"
#include "client/seats/game_info.h"
#include "engine/core/engine_log.h"
#include "rules/tiles.h"
#include "table/mahjong_table_game.h"

namespace {

// Every tile list passed to the list helpers must have room for this many entries; -1 marks an
// empty one.
constexpr int kListSize = 32;
constexpr int kMeldsPerChair = 6;
// Six melds of seven ints take 168 bytes per chair, so four chairs fill 0x2A0 bytes, which is
// where the peng counts begin.
constexpr int kMeldInts = 7;

bool ValidSeat(int seat) { return seat >= 0 && seat < kTableSeats; }
// A face the table can show: a tile id or the hidden face.
bool ValidFace(int tile) { return (tile >= 0 && tile <= kMaxTileId) || tile == FACE_HIDDEN; }

// Where the table data keeps each meld kind: lists and counts, in bytes.
struct MeldBlock {
  // The table data is read as an int array, so these offsets are divided by 4 before use.
  int lists, counts;
  bool kong;
};
constexpr MeldBlock kPeng{0x000, 0x2A0, false};
constexpr MeldBlock kChi{0x2B0, 0x550, false};
constexpr MeldBlock kExposedKong{0x560, 0x800, true};
constexpr MeldBlock kConcealedKong{0x810, 0xAB0, true};
constexpr MeldBlock kAddedKong{0xAC0, 0xD60, true};
constexpr int kFlowerLists = 0xFC0;
constexpr int kFlowerCounts = 0x1200;

}  // namespace

// ---- sorting ----

int MahjongTableBase::TileSortKey(int tile) {
  // Suit 2 rank 5 gives 25. Ranks stay below 10, so suits do not overlap.
  int key = GetTileSuitOfId(tile) * 10 + GetTileRankOfId(tile);
  CGameInfo* info = GetGameInfo();
  // While GetWord31 is 0, a substitute takes the key of the first joker's face and so sorts to
  // where that face would stand.
  if (info && info->GetWord31() == 0 &&
      IsSubstituteTile(tile, info->GetJokerTile(), info->GetJokerTile2(), GetRuleFlags())) {
    const int joker = info->GetJokerTile();
    key = GetTileSuitOfId(joker) * 10 + GetTileRankOfId(joker);
  }
  return key;
}

// Reversed on purpose: a negative result means that a comes first, so 25 against 13 gives -1 and
// the larger key leads.
int MahjongTableBase::CompareSortKeys(int a, int b) { return a < b ? 1 : a > b ? -1 : 0; }

// A stable sort of the faces by key, larger keys first: equal keys keep their
// order and no face is lost however many share a key.
void MahjongTableBase::SortHand(TileRecord* first, int from, int to) {
  if (!first) return;
  // Both ends are inclusive and are cut to the array; a range that ends up empty changes nothing.
  from = std::max(from, 0);
  to = std::min(to, kHandPlaces - 1);
  if (from > to) return;
  CGameInfo* info = GetGameInfo();
  const bool jokersByFace = info && info->GetWord30() != 0;
  struct Keyed {
    int key, face;
  };
  Keyed keyed[kHandPlaces];
  // Jokers take -1, -2 and so on in the order they are met. With larger keys first they end up
  // behind the suited tiles, at the high indexes, and keep their order among themselves.
  int n = 0, nextJokerKey = -1;
  for (int i = from; i <= to; ++i) {
    const int face = first[i].nFace;
    const int key = !jokersByFace && IsJoker(face) ? nextJokerKey-- : TileSortKey(face);
    keyed[n++] = Keyed{key, face};
  }
  std::stable_sort(keyed, keyed + n,
                   [this](const Keyed& a, const Keyed& b) { return CompareSortKeys(a.key, b.key) < 0; });
  // Only faces are written back; the marks stay with their places.
  for (int i = 0; i < n; ++i) first[from + i].nFace = keyed[i].face;
}

// ---- hand records ----

void MahjongTableGame::SetHandTiles(int seat, const int* list) {
  if (!ValidSeat(seat) || !list) return;
  TileRecord* hand = m_places.hands[seat];
  // Place 0 is filled only when the seat has a drawn tile; otherwise the list begins at place 1.
  int index = HasDrawnTile(seat) ? 0 : 1;
  for (int k = 0; k < kListSize && index < kHandPlaces; ++k) {
    if (list[k] == -1) {
      // An empty entry clears the place without moving on, so the next tile fills it. From place
      // 1, the list 5, -1, 8 puts 5 in place 1 and 8 in place 2.
      hand[index].bUsed = 0;
      continue;
    }
    if (!ValidFace(list[k])) {
      // A bad entry is logged and takes up no place.
      WriteLog("手牌设置错误:第%d项牌%d无效", k, list[k]);
      continue;
    }
    hand[index].nFace = list[k];
    hand[index].bUsed = 1;
    ++index;
  }
}

int MahjongTableBase::FindHandTile(int seat, int tile) {
  if (!ValidSeat(seat)) return -1;
  // Searches from the highest place down and takes any used record, melded ones included, so the
  // result need not be a standing tile.
  for (int i = std::min(GetHandRecordCount(), kHandPlaces) - 1; i >= 0; --i) {
    const TileRecord& r = m_places.hands[seat][i];
    if (r.bUsed && r.nFace == tile) return i;
  }
  return -1;
}

void MahjongTableBase::RemoveHandTile(int seat, int tile) {
  const int k = FindHandTile(seat, tile);
  if (k < 0) return;
  TileRecord* hand = m_places.hands[seat];
  hand[k].bRaised = 0;
  // The tile to take out must stand in the hand, so this search is separate from FindHandTile,
  // which may have found a melded one.
  int j = std::min(GetHandSize(), kHandPlaces) - 1;
  while (j >= 0 && !(hand[j].bStand && hand[j].nFace == tile)) --j;
  if (j < 0) return;
  // The drawn tile stands apart from the row, so nothing moves up to fill its place.
  if (j == 0) {
    hand[0].bStand = 0;
    hand[0].bUsed = 0;
    return;
  }
  // Only places that hold a standing tile move down: an empty place keeps
  // its face out of the hand.
  int last = j;
  // Each tile above moves down one place with its dim mark. With places 1 to 13 standing and 5
  // removed, 6 to 13 move to 5 to 12 and place 13 is emptied. The bound is tested first, so the
  // read stays inside the array.
  while (last + 1 < kHandPlaces && hand[last + 1].bStand && hand[last + 1].bUsed) {
    hand[last].nFace = hand[last + 1].nFace;
    hand[last].bDimmed = hand[last + 1].bDimmed;
    ++last;
  }
  hand[last].bStand = 0;
  hand[last].bUsed = 0;
}

int MahjongTableBase::IsHandKnown(int seat) {
  // Place 1 speaks for the whole hand, since place 0 may be empty between draws.
  return ValidSeat(seat) && m_places.hands[seat][1].nFace != FACE_HIDDEN ? 1 : 0;
}

// An invalid seat passes here, although IsHandKnown answers 0 for it.
BOOL MahjongTableBase::CheckSeatState(int seat) { return !ValidSeat(seat) || IsHandKnown(seat) ? TRUE : FALSE; }

int MahjongTableBase::GetStandingFaces(int seat, int* out) {
  if (!out) return 0;
  // Clears all 32 entries, also for an invalid seat, so the caller never reads old faces.
  ClearTileList(out);
  if (!ValidSeat(seat)) return 0;
  int n = 0;
  const int size = std::min(GetHandSize(), kHandPlaces);
  for (int i = 0; i < size; ++i) {
    const TileRecord& r = m_places.hands[seat][i];
    if (r.bStand == 1 && r.bUsed == 1) out[n++] = r.nFace;
  }
  return n;
}

// Unlike GetStandingFaces this does not clear out: entries past the returned count keep what the
// caller put there.
int MahjongTableBase::GetSelectedLocalFaces(int* out) {
  if (!out) return 0;
  int n = 0;
  const int size = std::min(GetHandSize(), kHandPlaces);
  for (int i = 0; i < size; ++i) {
    const TileRecord& r = m_places.hands[3][i];
    if (r.bUsed == 1 && r.bStand == 1 && r.bRaised == 1) out[n++] = r.nFace;
  }
  return n;
}

int MahjongTableBase::HasDimmedLocalTile() {
  const int size = std::min(GetHandSize(), kHandPlaces);
  for (int i = 0; i < size; ++i) {
    const TileRecord& r = m_places.hands[3][i];
    if (r.bStand == 1 && r.bUsed == 1 && r.bDimmed == 1) return 1;
  }
  return 0;
}

int MahjongTableGame::CountStandingLocalHand(int* counts) {
  if (!counts) return 0;
  int n = 0;
  const int size = std::min(GetHandSize(), kHandPlaces);
  for (int i = 0; i < size; ++i) {
    const TileRecord& r = m_places.hands[3][i];
    if (r.bStand != 1 || r.bUsed != 1) continue;
    const int code = TileCode(r.nFace, 0);
    if (code == 0 || !IsCountableCode(code)) continue;
    // Adds to what is already in counts, so the caller must clear the array or mean to accumulate.
    ++counts[code];
    ++n;
  }
  return n;
}

// Appends to a list that already holds count entries. A hand of 5, 5, 8 with count 2 and tile 5
// writes 5 and 8 to entries 2 and 3 and returns 4: only the first match is left out.
int MahjongTableGame::GetLocalFacesExcept(int* list, int count, int tile) {
  if (!list) return count;
  bool skipped = false;
  const int size = std::min(GetHandSize(), kHandPlaces);
  for (int i = 0; i < size && count < kListSize; ++i) {
    const TileRecord& r = m_places.hands[3][i];
    if (r.bStand != 1 || r.bUsed != 1) continue;
    if (!skipped && r.nFace == tile) {
      skipped = true;
      continue;
    }
    if (count >= 0) list[count] = r.nFace;
    ++count;
  }
  return count;
}

// ---- tile lists ----

void MahjongTableBase::ClearTileList(int* list) {
  if (list) std::fill(list, list + kListSize, -1);
}

int MahjongTableBase::CountTileList(const int* list) {
  // Gaps are allowed, so the entire list is examined instead of stopping at the first -1.
  return list ? static_cast<int>(std::count_if(list, list + kListSize, [](int t) { return t != -1; })) : 0;
}

void MahjongTableBase::RemoveFromTileList(int* list, int tile) {
  // Clears every entry equal to the tile and leaves gaps; the others keep their index.
  if (list) std::replace(list, list + kListSize, tile, -1);
}

void MahjongTableBase::GetTileCopies(int tile, int* out) {
  if (!out) return;
  const int suit = GetTileSuitOfId(tile), rank = GetTileRankOfId(tile);
  if (suit < 0 || suit > 3 || rank < 1) {
    std::fill(out, out + 4, -1);
    return;
  }
  // Copies lie 9 ids apart in the suits and 7 apart in the honours. Suit 1 rank 3 gives 38, 47,
  // 56, 65; suit 3 rank 2 gives 109, 116, 123, 130.
  const int first = suit * 36 + rank - 1;
  const int step = suit == 3 ? 7 : 9;
  for (int k = 0; k < 4; ++k) out[k] = first + step * k;
}

// Exactly three entries, -1 where there is none: a flower, the hidden face
// or an id outside the tiles has no copies.
void MahjongTableBase::GetOtherCopies(int tile, int* out) {
  if (!out) return;
  std::fill(out, out + kOtherCopies, -1);
  int copies[4];
  GetTileCopies(tile, copies);
  int n = 0;
  for (int c : copies)
    if (c != -1 && c != tile && n < kOtherCopies) out[n++] = c;
}

// ---- restore from the enter reply ----

void MahjongTableBase::RestoreOwnHand() {
  RestoreOwnHandRecords();
  CGameAppBase* app = GetGameAppBase();
  // A watcher's hand holds only hidden faces, so there is nothing to sort.
  if (app && app->IsLookOn()) return;
  // Starts at 1 so that the drawn tile stays in place 0.
  SortHand(m_places.hands[3], 1, GetLastStandingIndex(3));
}

void MahjongTableBase::RestoreOwnHandRecords() {
  // Place 0 is emptied for all seats and then given back only to the seat whose turn it is. This
  // has to be settled before the start place is chosen below.
  for (auto& hand : m_places.hands) hand[0].bStand = hand[0].bUsed = 0;
  CGameInfo* info = GetGameInfo();
  if (!info) return;
  if (info->IsStateBit100()) {
    const int turn = ChairToSeat(info->GetTurnChair());
    if (ValidSeat(turn))
      m_places.hands[turn][0].bStand = m_places.hands[turn][0].bUsed = 1;
    else
      WriteLog("手牌恢复错误:出牌座位%d无效", info->GetTurnChair());
  }
  const int start = HasDrawnTile(3) ? 0 : 1;
  const int told = info->GetSeatValue(LocalChair());
  // The limit shrinks by the start place, so start + k stays inside the hand.
  const int n = std::clamp(told, 0, kHandPlaces - start);
  if (n != told) WriteLog("手牌恢复错误:张数%d超出范围", told);
  CGameAppBase* app = GetGameAppBase();
  const bool lookOn = app && app->IsLookOn();
  int list[kListSize];
  ClearTileList(list);
  if (!lookOn) info->GetSharedList(list);
  TileRecord* hand = m_places.hands[3];
  for (int k = 0; k < n; ++k) {
    const int face = lookOn ? FACE_HIDDEN : list[k];
    if (!ValidFace(face)) {
      WriteLog("手牌恢复错误:第%d张牌%d无效", k, face);
      // Stops at the first bad face; the tiles restored before it remain.
      break;
    }
    TileRecord& r = hand[start + k];
    r.bUsed = r.bStand = 1;
    r.nFace = face;
  }
}

// First marks places 1 and up of every hand as standing and used, then replays each stored meld
// through the Place method of its kind, as if it had just been announced.
void MahjongTableBase::RestoreMelds() {
  const int size = std::clamp(GetHandSize(), 0, kHandPlaces);
  for (auto& hand : m_places.hands)
    for (int i = 1; i < size; ++i) hand[i].bStand = hand[i].bUsed = 1;
  CGameAppBase* app = GetGameAppBase();
  if (app && app->IsLookOn())
    for (int i = 0; i < size; ++i) m_places.hands[3][i].nFace = FACE_HIDDEN;
  CGameInfo* info = GetGameInfo();
  const int* data = info ? info->GetTableData() : nullptr;
  if (!data) return;
  struct Kind {
    MeldBlock block;
    void (MahjongTableBase::*place)(int, const void*);
  };
  const Kind kinds[] = {{kPeng, &MahjongTableBase::PlacePeng},
                        {kChi, &MahjongTableBase::PlaceChi},
                        {kExposedKong, &MahjongTableBase::PlaceExposedKong},
                        {kAddedKong, &MahjongTableBase::PlaceAddedKong},
                        {kConcealedKong, &MahjongTableBase::PlaceConcealedKong}};
  const int chairs = std::clamp(GetSeatCount(), 0, kTableSeats);
  for (const Kind& kind : kinds)
    for (int chair = 0; chair < chairs; ++chair) {
      const int seat = ChairToSeat(chair);
      // Peng counts start at byte 0x2A0, int 168, so chair 2 reads data[170].
      const int told = data[kind.block.counts / 4 + chair];
      const int count = std::clamp(told, 0, kMeldsPerChair);
      if (count != told) WriteLog("牌组恢复错误:座位%d牌组数%d超出范围", chair, told);
      if (!ValidSeat(seat)) continue;
      for (int m = 0; m < count; ++m) {
        // Meld 2 of chair 1 starts (6 + 2) * 7 = 56 ints after the start of the lists.
        const int* meld = data + kind.block.lists / 4 + (chair * kMeldsPerChair + m) * kMeldInts;
        const int used = kind.block.kong ? 4 : 3;
        // Only the tiles the meld kind uses are tested. One bad group is skipped and the rest are
        // still restored.
        if (!std::all_of(meld, meld + used, ValidFace)) {
          WriteLog("牌组恢复错误:座位%d第%d组牌无效", chair, m);
          continue;
        }
        int message[16] = {};
        message[3] = chair;
        message[4] = meld[4];
        // The last tile goes into entry 5 and the others into 6 onwards. A group of three leaves
        // entry 8 at -1, while a kong puts its third tile there.
        message[5] = kind.block.kong ? meld[3] : meld[2];
        message[6] = meld[0];
        message[7] = meld[1];
        message[8] = kind.block.kong ? meld[2] : -1;
        (this->*kind.place)(seat, message);
      }
    }
}

void MahjongTableBase::RestoreFlowers() {
  CGameInfo* info = GetGameInfo();
  const int* data = info ? info->GetTableData() : nullptr;
  if (!data) return;
  const int chairs = std::clamp(GetSeatCount(), 0, kTableSeats);
  for (int chair = 0; chair < chairs; ++chair) {
    const int seat = ChairToSeat(chair);
    if (!ValidSeat(seat)) continue;
    const int told = data[kFlowerCounts / 4 + chair];
    const int count = std::clamp(told, 0, kFlowerPlaces);
    if (count != told) WriteLog("花牌恢复错误:座位%d花牌数%d超出范围", chair, told);
    const int* list = data + kFlowerLists / 4 + chair * kFlowerPlaces;
    for (int j = 0; j < count; ++j) {
      // An empty entry ends the list even when the count promises more.
      if (list[j] == -1) break;
      if (list[j] < 0 || list[j] > kMaxTileId) {
        WriteLog("花牌恢复错误:座位%d第%d张牌%d无效", chair, j, list[j]);
        break;
      }
      m_places.flowers[seat][j].nFace = list[j];
      m_places.flowers[seat][j].bUsed = 1;
    }
  }
}
