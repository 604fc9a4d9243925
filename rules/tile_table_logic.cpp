/*
 * Runs one hand at a tile table around the wall, an array with one record per tile holding its id,
 * suit, rank, state and owner. BeginHand shuffles, picks the banker, deals, then derives the joker
 * and the first actor; play and bidding then work on what it left. Each seat also has a count
 * table indexed by suit * stride + rank, a second view of the same hands. Deal, DiscardTiles and
 * GiveTileTo change both views together, while SetStateOf and SetOwnerOf change the wall alone and
 * leave the counts to the caller. BuildStateRecord copies the result out for one viewing seat.
 */
#include "rules/tile_table_logic.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "net/vek_util.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/profile.h"
#include "rules/tiles.h"
#include "strings/string_helpers.h"

namespace {

constexpr int kTotalTextSize = 4096;
constexpr int kTotalFields = 514;

// An empty result means the module directory is unknown, and both callers then skip the test file.
// The name is appended as is, so the directory has to end in its separator.
std::string TestIniPath() {
  std::string dir;
  if (!VekGetModuleDir(dir)) return std::string();
  return dir + "test.ini";
}

// A field of [Card] Total as a tile id; false for an empty or non-numeric field.
bool ParseField(char* field, long* value) {
  TrimSpaces(field);
  if (!*field) return false;
  char* end = nullptr;
  const long v = std::strtol(field, &end, 10);
  // Trailing characters reject the field, so "12x" fails and leaves *value alone. "-3" passes here
  // and is caught by the range check in LoadTestDeal.
  if (*end != '\0') return false;
  *value = v;
  return true;
}

}  // namespace

CTileTableLogic::CTileTableLogic(int tableId, int baseStake, int scoreUnit, int seatCount, DWORD ruleFlags,
                                 int tableOption, int counterLimit, int totalTiles, int copiesPerCode,
                                 int maxHandTiles, int setAsideTiles, int codeLimit, int countStride, int codeLimit2,
                                 const int* optionTable, int turnSeconds, int tableOption3, int tableOption2,
                                 int bidHigh, int bidLow, int defaultBid)
    : CTableLogic(tableId, baseStake, scoreUnit, seatCount, ruleFlags, tableOption, counterLimit),
      m_nTotalTiles(totalTiles),
      m_nCopiesPerCode(copiesPerCode),
      m_nMaxHandTiles(maxHandTiles),
      m_nSetAsideTiles(setAsideTiles),
      m_nCodeLimit(codeLimit),
      m_nCountStride(countStride),
      m_nCodeLimit2(codeLimit2),
      m_nTurnSeconds(turnSeconds),
      m_nTableOption2(tableOption2),
      m_nTableOption3(tableOption3),
      m_nBidHigh(bidHigh),
      m_nBidLow(bidLow),
      m_nDefaultBid(defaultBid) {
  // Without a table the options keep the zeros of their member initialiser. A given table must
  // hold 16 ints.
  if (optionTable) std::copy_n(optionTable, 16, m_nOptionTable);
  // Has to follow the member initialisers, because Reset copies m_nDefaultBid into m_nBestBid.
  CTileTableLogic::Reset(TRUE);
}

CTileTableLogic::~CTileTableLogic() { CTileTableLogic::Reset(TRUE); }

// The deal seat and first actor survive a partial reset, since EndHand stores them for the
// following hand. The other fields here belong to one hand and are cleared either way; the
// constructor's settings are not touched.
void CTileTableLogic::Reset(BOOL full) {
  CTableLogic::Reset(full);
  if (full) m_nDealSeat = m_nFirstActor = -1;
  // Every reset frees the wall: the next hand's wall must not follow the old one.
  m_wall.RemoveAll();
  // The counts mirror the wall, so they are cleared with it; Deal increments them and would
  // otherwise add to the old hand.
  std::memset(m_nHandCounts, 0, sizeof(m_nHandCounts));
  std::fill(std::begin(m_nSetAside), std::end(m_nSetAside), 0);
  m_nBidCount = 0;
  std::memset(m_nBids, 0, sizeof(m_nBids));
  // BankerBid compares bids with this value, so the default is also the mark the first bid has to
  // meet.
  m_nBestBid = m_nDefaultBid;
  m_nWallStart = 0;
  m_nJokerIndicator = -1;
  m_nJokerTile = -1;
  m_nPointsTaken = 0;
  std::memset(m_nCounts2, 0, sizeof(m_nCounts2));
  std::fill(std::begin(m_nSeatValues1), std::end(m_nSeatValues1), 0);
  m_dwDiscardTick = 0;
  m_nLastInt = 0;
}

// Keeps loops over a 64-entry count table inside it: a limit of 100 acts as 64, one of -5 as 0.
int CTileTableLogic::CodeLimit() const { return std::clamp(m_nCodeLimit, 0, kCountTableSize); }

int CTileTableLogic::CodeLimit2() const { return std::clamp(m_nCodeLimit2, 0, kCountTableSize); }

int CTileTableLogic::CountIndexOf(const WallTileRecord& record) const {
  // The product is taken in 64 bits so that a large suit cannot overflow before the range check.
  // With stride 10, suit 2 rank 3 gives 23, while suit 7 rank 3 gives 73 and so -1.
  const int64_t index = static_cast<int64_t>(record.nSuit) * m_nCountStride + record.nRank;
  return index >= 0 && index < kCountTableSize ? static_cast<int>(index) : -1;
}

// ---- a hand --------------------------------------------------------------------------------

void CTileTableLogic::BeginHand() {
  // The order matters: Deal needs the wall, the start position and the deal seat; GetJokerTile
  // reads the indicator stored just before it; GetFirstActor returns the banker chosen above.
  Shuffle();
  m_nBanker = ChooseBanker();
  m_nWallStart = GetWallStart();
  m_nDealSeat = GetDealSeat();
  Deal();
  m_nJokerIndicator = GetJokerIndicator();
  m_nJokerTile = GetJokerTile();
  m_nFirstActor = GetFirstActor();
}

int CTileTableLogic::EndHand(const int* result, int x) {
  // Both hooks run before the base class ends the hand, so an override still sees the state that
  // play left behind.
  m_nDealSeat = NextDealSeat(result, x);
  m_nFirstActor = NextFirstActor(result, x);
  return CTableLogic::EndHand(result, x);
}

int CTileTableLogic::GetHandNoRaw(const int* record) {
  // Not a plain getter: the record's amount is added to the stored number, so a second call with
  // the same record adds it again. The record must reach at least index 140.
  if (record && record[140] != 0) m_nHandNo += record[140];
  return m_nHandNo;
}

int CTileTableLogic::BankerTeams() {
  // All seats start on team 1 and the banker alone moves to team 0. With no valid banker everyone
  // stays on team 1, yet the result is still 2.
  for (int seat = 0; seat < m_nSeatCount; ++seat) m_nTeam[seat] = 1;
  if (IsValidSeat(m_nBanker)) m_nTeam[m_nBanker] = 0;
  return 2;
}

void CTileTableLogic::Shuffle() {
  const TablePlayer* first = m_pSeatPlayer[0];
  // Seeds 3 and 4 give 3 + 10 * 4 = 43; an empty seat 0 gives 0.
  const int k = first ? static_cast<int>(first->nSeedA + 10LL * first->nSeedB) : 0;  // only seeds
  CDWordArray permutation;
  RandomPermutation(permutation, m_nTotalTiles, k);
  BuildWall(permutation);
}

void CTileTableLogic::BuildWall(const CDWordArray& permutation) {
  // Appends to the wall, which must be empty beforehand. Permutation order becomes wall order and
  // thus the order of dealing; each record starts in the wall with no owner.
  for (INT_PTR i = 0; i < permutation.GetSize(); ++i) {
    const int tile = static_cast<int>(permutation[i]);
    m_wall.Add(WallTileRecord{tile, SuitOf(tile), RankOf(tile), WALL_IN_WALL, -1, -1, 0});
  }
}

BOOL CTileTableLogic::LoadTestDeal(CDWordArray& permutation) {
  const std::string path = TestIniPath();
  if (path.empty()) return FALSE;
  const int made = static_cast<int>(GetPrivateProfileIntA("Card", "Made", 0, path.c_str()));
  // With Made at 0 the current order is written out, for example "5|0|3|", as a template to edit,
  // and the caller keeps its own shuffle.
  if (made == 0) {
    std::string text;
    for (INT_PTR i = 0; i < permutation.GetSize() && i < m_nTotalTiles; ++i) {
      text += std::to_string(static_cast<int>(permutation[i]));
      text += '|';
    }
    WritePrivateProfileStringA("Card", "Total", text.c_str(), path.c_str());
    return FALSE;
  }
  std::vector<char> text(kTotalTextSize + 1, '\0');
  GetPrivateProfileStringA("Card", "Total", "", text.data(), static_cast<DWORD>(text.size()), path.c_str());
  char* fields[kTotalFields] = {};
  const int count = SplitString(text.data(), fields, kTotalFields, nullptr);
  // Only a whole permutation of the set is dealt: anything else would duplicate
  // tiles or index outside the count tables.
  const int total = static_cast<int>(std::min<INT_PTR>(permutation.GetSize(), m_nTotalTiles));
  // Past this check total equals m_nTotalTiles, so the loops below cover the whole set.
  if (total < 1 || permutation.GetSize() < m_nTotalTiles) return FALSE;
  std::vector<DWORD> wanted(static_cast<size_t>(total));
  // Starting from the shuffled order lets a skipped or absent field keep its tile. Fields 1, x, 2
  // over a shuffled 2, 0, 1 give 1, 0, 2.
  for (int i = 0; i < total; ++i) wanted[static_cast<size_t>(i)] = permutation[i];
  for (int i = 0; i < total && i < count; ++i) {
    long value = 0;
    if (!ParseField(fields[i], &value)) continue;
    // A number outside the set rejects the whole deal, unlike a non-numeric field, which is passed
    // over.
    if (value < 0 || value >= m_nTotalTiles) return FALSE;
    wanted[static_cast<size_t>(i)] = static_cast<DWORD>(value);
  }
  std::vector<bool> seen(static_cast<size_t>(m_nTotalTiles), false);
  for (DWORD tile : wanted) {
    // As many distinct ids as there are tiles, all in range, can only be a full permutation.
    if (tile >= static_cast<DWORD>(m_nTotalTiles) || seen[tile]) return FALSE;
    seen[tile] = true;
  }
  // Written back after all checks, so a FALSE return leaves the caller's permutation as it was.
  for (int i = 0; i < total; ++i) permutation[i] = wanted[static_cast<size_t>(i)];
  return TRUE;
}

int CTileTableLogic::TestDealValue(const char* key, int* value) {
  if (!key || !value) return 0;
  const std::string path = TestIniPath();
  if (path.empty()) return *value;
  // With Made set, the file wins and a missing key turns *value into 0. Otherwise the current
  // value is saved under the key and returned unchanged.
  if (GetPrivateProfileIntA("Card", "Made", 0, path.c_str()) != 0) {
    *value = static_cast<int>(GetPrivateProfileIntA("Card", key, 0, path.c_str()));
  } else {
    char text[16];
    std::snprintf(text, sizeof(text), "%d", *value);
    WritePrivateProfileStringA("Card", key, text, path.c_str());
  }
  return *value;
}

int CTileTableLogic::GetHandSize() const {
  if (m_nSeatCount < 1) return 0;
  // The division rounds down: 54 tiles with 3 set aside and 3 seats give 17 each. Any remainder
  // stays undealt in the wall.
  return (m_nTotalTiles - m_nSetAsideTiles) / m_nSeatCount;
}

void CTileTableLogic::Deal() {
  const int total = m_nTotalTiles;
  if (total < 1 || m_wall.GetSize() < total || !IsValidSeat(m_nDealSeat)) return;  // no wall to deal from
  // The wall is treated as a ring: a start of 110 in a wall of 108 begins at 2, and a negative
  // start counts as 0.
  int p = std::max(m_nWallStart, 0) % total;
  const int passes = GetHandSize();
  // Each pass gives one tile to each seat in turn, beginning with the deal seat.
  for (int pass = 0; pass < passes; ++pass) {
    int seat = m_nDealSeat;
    for (int n = 0; n < m_nSeatCount; ++n, seat = NextSeat(seat)) {
      WallTileRecord& record = m_wall[p % total];
      p = (p + 1) % total;
      record.nState = WALL_IN_HAND;
      record.nOwner = seat;
      const int index = CountIndexOf(record);
      // A tile whose code lies outside the table still joins the hand in the wall; it is just not
      // counted.
      if (index >= 0) ++m_nHandCounts[seat][index];
    }
  }
  // The set-aside tiles are those right after the last one dealt. Only their ids are noted; their
  // records stay in the wall state without an owner.
  const int aside = std::clamp(m_nSetAsideTiles, 0, kSetAsideListSize);
  for (int i = 0; i < aside; ++i) {
    m_nSetAside[i] = m_wall[p % total].nTile;
    p = (p + 1) % total;
  }
}

BOOL CTileTableLogic::CheckTileSet() const {
  if (m_nCountStride < 1) return 0;
  int counts[kCountTableSize] = {};
  for (INT_PTR i = 0; i < m_wall.GetSize(); ++i) {
    const int index = CountIndexOf(m_wall[i]);
    if (index < 0) return 0;  // a tile outside the coding is no tile of the set
    ++counts[index];
  }
  for (int index = 0; index < CodeLimit(); ++index) {
    // Multiples of the stride are the rank 0 slots and hold no face to check. With stride 10 and
    // limit 34, the codes checked are 1-9, 11-19, 21-29 and 31-33.
    if (index % m_nCountStride != 0 && counts[index] != m_nCopiesPerCode) return 0;
  }
  return 1;
}

// ---- wall lookups --------------------------------------------------------------------------

int CTileTableLogic::WallIndexOfTile(int tile) const {
  for (INT_PTR i = 0; i < m_wall.GetSize(); ++i) {
    if (m_wall[i].nTile == tile) return static_cast<int>(i);
  }
  return -1;
}

int CTileTableLogic::WallTileAt(int index) const {
  return index >= 0 && index < m_wall.GetSize() ? m_wall[index].nTile : -1;
}

int CTileTableLogic::TilesInHand(int seat) const {
  if (!IsValidSeat(seat)) return 0;
  // Taken from the count table, not the wall, so a hand tile outside the coding is missing here
  // although GetOwnHand lists it.
  return SumInts(m_nHandCounts[seat], kCountTableSize);
}

BOOL CTileTableLogic::IsInHandOf(int seat, int tile) const {
  if (tile == -1) return 0;
  const int index = WallIndexOfTile(tile);
  return index >= 0 && m_wall[index].nOwner == seat && m_wall[index].nState == WALL_IN_HAND;
}

BOOL CTileTableLogic::HoldsAll(int seat, const int* tiles, int n) const {
  // Without this test a list naming one tile twice would pass, since each entry is looked up on
  // its own.
  if (!AllDistinct(tiles, n)) return 0;
  for (int i = 0; i < n; ++i) {
    if (tiles[i] != -1 && !IsInHandOf(seat, tiles[i])) return 0;
  }
  return 1;
}

int CTileTableLogic::GetOwnHand(int seat, int* out, int n) const {
  // Entries past the returned count stay -1. Tiles come out in wall order, not sorted.
  FillMinusOne(out, n);
  int count = 0;
  for (INT_PTR i = 0; i < m_wall.GetSize() && count < n; ++i) {
    if (m_wall[i].nOwner == seat && m_wall[i].nState == WALL_IN_HAND) out[count++] = m_wall[i].nTile;
  }
  return count;
}

int CTileTableLogic::FirstTileOf(int seat) const {
  int tile = -1;
  GetOwnHand(seat, &tile, 1);
  return tile;
}

int CTileTableLogic::OwnerOf(int tile) const {
  const int index = WallIndexOfTile(tile);
  // -1 stands both for a tile without an owner and for one not in the wall.
  return index >= 0 ? m_wall[index].nOwner : -1;
}

int CTileTableLogic::StateOf(int tile) const {
  const int index = WallIndexOfTile(tile);
  // Needs its own value because -1 already means discarded.
  return index >= 0 ? m_wall[index].nState : WALL_NOT_FOUND;
}

int CTileTableLogic::SetStateOf(int tile, int state) {
  // An unknown tile returns 0, the same as a previous state of WALL_IN_WALL. The counts are not
  // adjusted: a change into or out of a hand also needs CountTile or UncountTile.
  int previous = 0;
  for (INT_PTR i = 0; i < m_wall.GetSize(); ++i) {
    if (m_wall[i].nTile != tile) continue;
    previous = m_wall[i].nState;
    m_wall[i].nState = state;
  }
  return previous;
}

int CTileTableLogic::SetOwnerOf(int tile, int seat) {
  // 0 is returned for an unknown tile as well as for a previous owner at seat 0. The counts of
  // both seats are left alone; GiveTileTo moves them too.
  int previous = 0;
  for (INT_PTR i = 0; i < m_wall.GetSize(); ++i) {
    if (m_wall[i].nTile != tile) continue;
    previous = m_wall[i].nOwner;
    m_wall[i].nOwner = seat;
  }
  return previous;
}

BOOL CTileTableLogic::GiveTileTo(int tile, int seat) {
  const int index = WallIndexOfTile(tile);
  if (index < 0 || !IsValidSeat(seat)) return 0;
  WallTileRecord& record = m_wall[index];
  // Only a tile in another seat's hand can move; a discarded or undealt one, or one the seat
  // already holds, changes nothing.
  if (record.nState != WALL_IN_HAND || record.nOwner == seat || !IsValidSeat(record.nOwner)) return 0;
  const int code = CountIndexOf(record);
  const int from = record.nOwner;
  record.nOwner = seat;
  if (code >= 0) {
    if (m_nHandCounts[from][code] > 0) --m_nHandCounts[from][code];
    ++m_nHandCounts[seat][code];
  }
  return 1;
}

BOOL CTileTableLogic::DiscardTiles(int seat, const int* tiles) {
  if (!tiles || !IsValidSeat(seat)) return 0;
  int tile = -1;
  for (int i = 0; i < kCountTableSize; ++i) {
    if (tiles[i] == -1) continue;
    if (tile != -1) return 0;  // one tile a discard
    tile = tiles[i];
  }
  if (tile == -1 || !IsInHandOf(seat, tile)) return 0;
  const int index = WallIndexOfTile(tile);
  // The owner is kept, so OwnerOf still tells which seat discarded the tile.
  m_wall[index].nState = WALL_DISCARDED;
  DecCount(seat, index);
  m_dwDiscardTick = GetTickCount();
  return 1;
}

BOOL CTileTableLogic::DecCount(int seat, int wallIndex) {
  if (!IsValidSeat(seat) || wallIndex < 0 || wallIndex >= m_wall.GetSize()) return 0;
  const int index = CountIndexOf(m_wall[wallIndex]);
  // Refusing at zero keeps counts from going negative. UncountTile relies on the index check
  // above, as it passes -1 for an unknown tile.
  if (index < 0 || m_nHandCounts[seat][index] <= 0) return 0;
  --m_nHandCounts[seat][index];
  return 1;
}

BOOL CTileTableLogic::IncCount(int seat, int wallIndex) {
  if (!IsValidSeat(seat) || wallIndex < 0 || wallIndex >= m_wall.GetSize()) return 0;
  const int index = CountIndexOf(m_wall[wallIndex]);
  if (index < 0) return 0;
  ++m_nHandCounts[seat][index];
  return 1;
}

BOOL CTileTableLogic::IsJokerFace(int tile) const {
  if (m_nJokerTile < 0 || tile < 0) return 0;
  // Compares faces, not ids, so all copies of the joker's face match under a coding where copies
  // share suit and rank.
  return SuitOf(tile) == SuitOf(m_nJokerTile) && RankOf(tile) == RankOf(m_nJokerTile);
}

// ---- count tables ----------------------------------------------------------------------------

int CTileTableLogic::CountTilesInto(const int* tiles, int n, int* counts) const {
  int count = 0;
  for (int i = 0; i < n; ++i) {
    if (tiles[i] < 0) continue;
    const int64_t index = static_cast<int64_t>(SuitOf(tiles[i])) * m_nCountStride + RankOf(tiles[i]);
    if (index < 0 || index >= kCountTableSize) continue;
    // Adds to what counts already holds, so the caller clears it first or uses it to sum several
    // lists. Entries that are negative or outside the table are left out of the result too.
    ++counts[index];
    ++count;
  }
  return count;
}

int CTileTableLogic::SelectTilesByCode(const int* flags, const int* tiles, int n, int* out) const {
  FillMinusOne(out, n);
  int count = 0;
  // Output is grouped by ascending code: tiles with codes 5, 2, 5 and both flags set come out as
  // 2, 5, 5. As out is filled with -1 first, it must not be the same array as tiles.
  for (int k = 0; k < CodeLimit(); ++k) {
    if (!flags[k]) continue;
    for (int i = 0; i < n && count < n; ++i) {
      if (tiles[i] >= 0 && CodeOf(tiles[i]) == k) out[count++] = tiles[i];
    }
  }
  return count;
}

int CTileTableLogic::TakeTilesByCounts(const int* counts, int seat, int* out) const {
  FillMinusOne(out, kCountTableSize);
  WallArray scratch;
  // Picks are marked in a copy, which stops one tile from being taken twice while the real wall
  // stays unchanged.
  scratch.Copy(m_wall);
  int count = 0;
  for (int k = 0; k < CodeLimit(); ++k) {
    for (int taken = 0; taken < counts[k] && count < kCountTableSize; ++taken) {
      const int tile = TakeTileOfCode(scratch, seat, k);
      // A seat with too few tiles of a code yields what it has, so a result below the sum of
      // counts means the request was not fully met.
      if (tile < 0) break;
      out[count++] = tile;
    }
  }
  return count;
}

int CTileTableLogic::TakeTileOfCode(WallArray& wall, int seat, int index) const {
  for (INT_PTR i = 0; i < wall.GetSize(); ++i) {
    WallTileRecord& record = wall[i];
    if (record.nOwner != seat || record.nState != WALL_IN_HAND) continue;
    if (static_cast<int64_t>(record.nSuit) * m_nCountStride + record.nRank != index) continue;
    // Marks the array passed in, so handing over m_wall itself would take the tile out of the real
    // hand.
    record.nState = WALL_PICKED;
    return record.nTile;
  }
  return -1;
}

int CTileTableLogic::TileIdOfCode(int index) const {
  // Searches the ids, not the wall, and returns the lowest id among copies of the same face.
  for (int tile = 0; tile < m_nTotalTiles; ++tile) {
    if (CodeOf(tile) == index) return tile;
  }
  return -1;
}

int CTileTableLogic::CodeOf(int tile) const {
  const int64_t code = static_cast<int64_t>(SuitOf(tile)) * m_nCountStride + RankOf(tile);
  // Saturates instead of wrapping, but does not limit the code to the count table; check the range
  // before using it as an index.
  return static_cast<int>(std::clamp<int64_t>(code, INT_MIN, INT_MAX));
}

int CTileTableLogic::CountNonZero(const int* counts) const {
  return static_cast<int>(std::count_if(counts, counts + CodeLimit(), [](int c) { return c != 0; }));
}

int CTileTableLogic::CountNonZero2(const int* counts) const {
  // The methods ending in 2 do the same work as their namesakes, but stop at the second code
  // limit.
  return static_cast<int>(std::count_if(counts, counts + CodeLimit2(), [](int c) { return c != 0; }));
}

int CTileTableLogic::SumCodes(const int* counts) const { return SumInts(counts, CodeLimit()); }

int CTileTableLogic::SumCodes2(const int* counts) const { return SumInts(counts, CodeLimit2()); }

int CTileTableLogic::FirstNonZero(const int* counts) const {
  for (int k = 0; k < CodeLimit(); ++k) {
    if (counts[k] != 0) return k;
  }
  return -1;
}

int CTileTableLogic::FirstNonZero2(const int* counts) const {
  for (int k = 0; k < CodeLimit2(); ++k) {
    if (counts[k] != 0) return k;
  }
  return -1;
}

// ---- turns, points, bids ----------------------------------------------------------------------

int CTileTableLogic::NextSeatWithTiles(int seat) const {
  if (!IsValidSeat(seat)) return -1;
  // The starting seat is left out, so -1 means that no other seat holds a tile.
  for (int s = NextSeat(seat); s != seat; s = NextSeat(s)) {
    if (TilesInHand(s) > 0) return s;
  }
  return -1;
}

int CTileTableLogic::PassTurn() {
  int seat = m_nTurnSeat;
  // Unlike NextSeatWithTiles, the full round comes back to the current seat, which may therefore
  // get the turn again.
  for (int n = 0; n < m_nSeatCount; ++n) {
    seat = NextSeat(seat);
    if (TilesInHand(seat) > 0) {
      SetTurnSeat(seat);
      return GetTurnSeat();
    }
  }
  return GetTurnSeat();
}

int CTileTableLogic::PointsOfTiles(int, const int* tiles, int) const {
  int64_t sum = 0;
  // Reads all 64 entries whatever the unnamed last argument says, so shorter lists must be padded
  // with -1.
  for (int i = 0; i < kCountTableSize; ++i) {
    if (tiles[i] >= 0) sum += TileValue(tiles[i]);
  }
  return static_cast<int>(std::min<int64_t>(sum, INT_MAX));
}

int CTileTableLogic::AddTakenPoints(int a, const int* tiles, int b) {
  // The running total is the real outcome; the return value is 0 whatever was added.
  m_nPointsTaken += PointsOfTiles(a, tiles, b);
  return 0;
}

int CTileTableLogic::TileValue(int tile) const {
  // With this level's coding, where rank is id + 1, tiles 3, 8 and 20 are worth 5 + 10 + 0 = 15.
  switch (RankOf(tile)) {
    case 4: return 5;
    case 9:
    case 12: return 10;
    default: return 0;
  }
}

int CTileTableLogic::BankerBid(const int* bid, int* decided) {
  // bid must hold at least six ints. A return of 1 says the bid was recorded; whether the bidding
  // is over goes to decided.
  if (!bid || m_nBidCount >= kBidListSize) return 0;
  const int seat = bid[3];
  const int passes = bid[4];
  const int value = bid[5];
  int* entry = m_nBids[m_nBidCount++];
  std::fill(entry, entry + kBidInts, 0);
  entry[0] = seat;
  entry[1] = passes;
  entry[2] = value;
  const bool low = (m_dwRuleFlags & RULE_BANKER_BID_LOW) != 0;
  bool done = false;
  // A bid that reaches the limit ends the bidding at once, without waiting for other seats. Under
  // the low rule smaller values are better, so the test is reversed.
  if (!passes && (low ? value <= m_nBidLow : value >= m_nBidHigh)) {
    m_nBestBid = value;
    m_nBanker = seat;
    done = true;
  } else if ((m_dwRuleFlags & RULE_BANKER_BID_ALL) && m_nBidCount >= m_nSeatCount) {
    // Once there are as many entries as seats, the best one wins. Equal values go to the later
    // bidder: with a default of 0, bids of 1, 2, 2 make the third bidder banker.
    done = true;
    bool anyBid = false;
    for (int i = 0; i < m_nSeatCount; ++i) {
      const int* b = m_nBids[i];
      if (b[1]) continue;
      anyBid = true;
      if (low ? b[2] <= m_nBestBid : b[2] >= m_nBestBid) {
        m_nBestBid = b[2];
        m_nBanker = b[0];
      }
    }
    // When all have passed, the banker chosen at the start of the hand stays.
    if (!anyBid) m_nBestBid = m_nDefaultBid;
  }
  if (decided) *decided = done ? 1 : 0;
  // The turn moves on only while bidding is open; after a decision BankerDecided hands it to the
  // banker.
  if (!done) SetTurnSeat(NextSeat(m_nTurnSeat));
  return 1;
}

int CTileTableLogic::BankerDecided() {
  ClearStateBits(2);
  SetTurnSeat(m_nBanker);
  // Bidding may have changed the banker, so the teams are rebuilt from the final one.
  BankerTeams();
  return 1;
}

BOOL CTileTableLogic::TurnExpired() const {
  // Unsigned subtraction keeps the elapsed time right when the tick counter wraps to 0.
  const int64_t passed = static_cast<DWORD>(GetTickCount() - m_dwTurnTick);
  // Two seconds of grace are added: a 15-second turn is still valid at 17000 ms and expires at
  // 17001.
  return passed > (static_cast<int64_t>(m_nTurnSeconds) + 2) * 1000;
}

int CTileTableLogic::CopyTileList(int, const int* source, int, int, int* target) const {
  // Copies 64 ints regardless of the unnamed arguments, so both arrays must be that long.
  std::copy_n(source, kCountTableSize, target);
  return 1;
}

// ---- state record ------------------------------------------------------------------------------

int CTileTableLogic::BuildStateRecord(void* buffer, int size, int seat, BOOL noHand) {
  const int written = CTableLogic::BuildStateRecord(buffer, size, seat, noHand);
  // The base class writes its part first; if it reports 0, nothing is added here.
  if (written == 0) return 0;
  TableStateLevel1 s{};
  s.nTotalTiles = m_nTotalTiles;
  s.nCopiesPerCode = m_nCopiesPerCode;
  s.nMaxHandTiles = m_nMaxHandTiles;
  s.nSetAsideTiles = m_nSetAsideTiles;
  s.nCodeLimit = m_nCodeLimit;
  s.nCountStride = m_nCountStride;
  s.nCodeLimit2 = m_nCodeLimit2;
  std::copy_n(m_nOptionTable, 16, s.nOptionTable);
  s.nTurnSeconds = m_nTurnSeconds;
  s.nTableOption3 = m_nTableOption3;
  s.nTableOption2 = m_nTableOption2;
  s.nBidHigh = m_nBidHigh;
  s.nBidLow = m_nBidLow;
  s.nDefaultBid = m_nDefaultBid;
  s.nDealSeat = m_nDealSeat;
  s.nFirstActor = m_nFirstActor;
  // The set-aside tiles go to the banker alone; for other seats the list stays all zeros.
  if (seat == m_nBanker) std::copy_n(m_nSetAside, kSetAsideListSize, s.nSetAside);
  // Lists are filled with -1 because 0 is a valid tile id. Then just the viewing seat's own hand
  // is filled in, so no record shows another player's tiles.
  for (auto& hand : s.nHands) FillMinusOne(hand, kStateHandList);
  if (!noHand && seat >= 0 && seat < kStateSeats) GetOwnHand(seat, s.nHands[seat], kStateHandList);
  s.nBidCount = m_nBidCount;
  std::memcpy(s.nBids, m_nBids, sizeof(s.nBids));
  s.nBestBid = m_nBestBid;
  s.nWallStart = m_nWallStart;
  s.nJokerIndicator = m_nJokerIndicator;
  s.nJokerTile = m_nJokerTile;
  s.nPointsTaken = m_nPointsTaken;
  std::memcpy(s.nCounts2, m_nCounts2, sizeof(s.nCounts2));
  std::copy_n(m_nSeatValues1, kStateSeats, s.nSeatValues);
  s.nLastInt = m_nLastInt;
  // This level's block sits directly behind the level 0 block, so the buffer has to have room for
  // both.
  std::memcpy(static_cast<char*>(buffer) + kTableStateLevel0Size, &s, sizeof(s));
  return written;
}
