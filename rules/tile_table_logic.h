// Level 1 of the rule model: a table played with a set of tiles. The wall
// (one record per physical tile), the per-seat count tables, shuffle, deal,
// the test deal of test.ini and the banker bidding. Its own tile coding is
// neutral (suit 0, rank = tile id + 1); the mahjong level supplies the real one.
#pragma once

#include "platform/mfc/afxtempl.h"
#include "rules/table_logic.h"

constexpr int kCountTableSize = 64;  // entries of a seat's count table and of a tile list
constexpr int kBidListSize = 32;
constexpr int kSetAsideListSize = 32;
constexpr int kBidInts = 7;

// Wall states kept by this level; the higher levels add their own.
constexpr int WALL_IN_WALL = 0;
constexpr int WALL_IN_HAND = 1;
constexpr int WALL_DISCARDED = -1;
constexpr int WALL_PICKED = -2;  // only in the scratch copy of TakeTilesByCounts
constexpr int WALL_NOT_FOUND = -999999;

struct WallTileRecord {
  int32_t nTile;
  int32_t nSuit;
  int32_t nRank;
  int32_t nState;
  int32_t nOwner;  // -1 none
  int32_t nExtra1;
  int32_t nExtra2;
};
static_assert(sizeof(WallTileRecord) == 28);

using WallArray = CArray<WallTileRecord, const WallTileRecord&>;

class CTileTableLogic : public CTableLogic {
 public:
  CTileTableLogic(int tableId, int baseStake, int scoreUnit, int seatCount, DWORD ruleFlags, int tableOption,
                  int counterLimit, int totalTiles, int copiesPerCode, int maxHandTiles, int setAsideTiles,
                  int codeLimit, int countStride, int codeLimit2, const int* optionTable, int turnSeconds,
                  int tableOption3, int tableOption2, int bidHigh, int bidLow, int defaultBid);
  ~CTileTableLogic() override;

  // ---- overrides of level 0 ----
  void Reset(BOOL full) override;
  void BeginHand() override;
  int EndHand(const int* result, int x) override;
  int GetStateRecordSize() const override { return static_cast<int>(kTableStateLevel1Size); }
  int BuildStateRecord(void* buffer, int size, int seat, BOOL noHand) override;
  int GetResultRecordSize() const override { return 580; }
  int BuildResultRecord(GameResultRecord& record) override { return CTableLogic::BuildResultRecord(record); }
  int GetHandNoRaw(const int* record) override;

  // ---- new operations ----
  virtual int AutoMoveRequest(void*) { return 1; }
  virtual int BankerTeams();
  virtual int GetWallStart() { return 0; }
  virtual int GetJokerIndicator() { return m_nTotalTiles / 2; }
  virtual int GetJokerTile() { return WallTileAt(m_nJokerIndicator); }
  virtual int GetDealSeat() { return RandomBelow(m_nSeatCount); }
  virtual int GetFirstActor() { return m_nBanker; }
  virtual int NextDealSeat(const int*, int) { return RandomBelow(m_nSeatCount); }
  virtual int NextFirstActor(const int*, int) { return m_nBanker; }
  virtual BOOL IsNotLocked() const { return (m_dwState & 0x200) == 0; }
  virtual int NextSeatWithTiles(int seat) const;
  virtual void Shuffle();
  virtual void BuildWall(const CDWordArray& permutation);
  // Replaces the permutation by [Card] Total of test.ini when [Card] Made is set
  // and the fields make a permutation of the whole set; else writes it there.
  // TRUE when the permutation was replaced.
  virtual BOOL LoadTestDeal(CDWordArray& permutation);
  virtual int TestDealValue(const char* key, int* value);
  virtual int GetHandSize() const;
  virtual void Deal();
  virtual BOOL CheckTileSet() const;
  virtual int WallIndexOfTile(int tile) const;
  virtual int WallTileAt(int index) const;
  virtual int TilesInHand(int seat) const;
  virtual BOOL IsInHandOf(int seat, int tile) const;
  virtual BOOL HoldsAllOf(int seat, const int* tiles) const { return HoldsAll(seat, tiles, kCountTableSize); }
  virtual BOOL HoldsAll(int seat, const int* tiles, int n) const;
  // Writes at most n entries (all -1 first); how many the seat holds, at most n.
  virtual int GetOwnHand(int seat, int* out, int n) const;
  virtual int FirstTileOf(int seat) const;
  virtual int OwnerOf(int tile) const;
  virtual int StateOf(int tile) const;
  virtual int SetStateOf(int tile, int state);
  virtual int SetOwnerOf(int tile, int seat);
  virtual BOOL GiveTileTo(int tile, int seat);
  // tiles: 64 entries, exactly one of them not -1 and held by the seat; FALSE
  // (nothing changes) otherwise.
  virtual BOOL DiscardTiles(int seat, const int* tiles);
  virtual BOOL UncountTile(int seat, int tile) { return DecCount(seat, WallIndexOfTile(tile)); }
  virtual BOOL CountTile(int seat, int tile) { return IncCount(seat, WallIndexOfTile(tile)); }
  virtual BOOL DecCount(int seat, int wallIndex);
  virtual BOOL IncCount(int seat, int wallIndex);
  virtual BOOL IsJokerFace(int tile) const;
  virtual int CountTilesInto(const int* tiles, int n, int* counts) const;
  virtual int SelectTilesByCode(const int* flags, const int* tiles, int n, int* out) const;
  virtual int TakeTilesByCounts(const int* counts, int seat, int* out) const;
  virtual int TakeTileOfCode(WallArray& wall, int seat, int index) const;
  virtual int TileIdOfCode(int index) const;
  virtual int CodeOf(int tile) const;
  virtual int CountNonZero(const int* counts) const;
  virtual int CountNonZero2(const int* counts) const;
  virtual int SumCodes(const int* counts) const;
  virtual int SumCodes2(const int* counts) const;
  virtual int FirstNonZero(const int* counts) const;
  virtual int FirstNonZero2(const int* counts) const;
  virtual int SuitOf(int) const { return 0; }
  virtual int RankOf(int tile) const { return tile + 1; }
  virtual int CompareHook() { return -1; }
  virtual BOOL SameIgnoringBits(DWORD a, DWORD b, DWORD mask) const { return (a & ~mask) == (b & ~mask); }
  virtual int PermissionHook4() { return 1; }
  virtual int PermissionHook5() { return 1; }
  virtual DWORD EnterClaimPhase() { return SetStateBits(0x100); }
  // Next seat holding a tile; after one round without one the turn stays.
  virtual int PassTurn();
  virtual int PermissionHook6() { return 1; }
  virtual int PointsOfTiles(int x, const int* tiles, int y) const;
  virtual int AddTakenPoints(int a, const int* tiles, int b);
  virtual int TileValue(int tile) const;
  virtual int ClearSettleMode() {
    m_nSettleMode = 0;
    return 0;
  }
  // bid: words 3, 4, 5 are seat, pass flag and value. 0 (nothing changes)
  // once the bid list is full.
  virtual int BankerBid(const int* bid, int* decided);
  virtual int BankerDecided();
  virtual int PermissionHook7() { return 1; }
  virtual BOOL TurnExpired() const;
  virtual int CopyTileList(int a, const int* source, int b, int c, int* target) const;

  // ---- fields ----
  int m_nTotalTiles;
  int m_nCopiesPerCode;
  int m_nMaxHandTiles;
  int m_nSetAsideTiles;
  int m_nCodeLimit;
  int m_nCountStride;
  int m_nCodeLimit2;
  int m_nOptionTable[16] = {};
  int m_nTurnSeconds;
  int m_nTableOption2;
  int m_nTableOption3;
  int m_nBidHigh;
  int m_nBidLow;
  int m_nDefaultBid;
  int m_nDealSeat = -1;
  int m_nFirstActor = -1;
  WallArray m_wall;
  int m_nHandCounts[kLogicMaxSeats][kCountTableSize] = {};
  int m_nSetAside[kSetAsideListSize] = {};
  int m_nBidCount = 0;
  int m_nBids[kBidListSize][kBidInts] = {};
  int m_nBestBid = 0;
  int m_nWallStart = 0;
  int m_nJokerIndicator = -1;
  int m_nJokerTile = -1;
  int m_nPointsTaken = 0;
  int m_nCounts2[kLogicMaxSeats][kCountTableSize] = {};
  int m_nSeatValues1[kLogicMaxSeats] = {};
  DWORD m_dwDiscardTick = 0;
  int m_nLastInt = 0;

 protected:
  // Count-table index of a wall record, -1 when it falls outside the table.
  int CountIndexOf(const WallTileRecord& record) const;
  int CodeLimit() const;   // m_nCodeLimit within the table
  int CodeLimit2() const;
};
