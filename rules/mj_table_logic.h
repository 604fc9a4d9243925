// Level 2 of the rule model: a mahjong table. Exposed melds, discards and
// flowers of every seat, jokers, draws from both ends of the wall, the claims
// on a discard, the validation and application of every move, the win tests
// with their pattern bits, and the table records. Moves come as request
// records (layout below); the level-3 variant supplies scores and priorities.
#pragma once

#include "platform/mfc/afxtempl.h"
#include "rules/hand.h"
#include "rules/records.h"
#include "rules/tile_table_logic.h"

constexpr int kMJSeats = 4;  // per-seat arrays of this level

// State bits of this level (the lower levels keep 0x1 running).
constexpr DWORD MJ_STATE_TURN = 0x100;            // a seat must discard
constexpr DWORD MJ_STATE_CLAIM = 0x400;           // a discard is open to claims
constexpr DWORD MJ_STATE_OVER = 0x1000000;        // the hand is over
constexpr DWORD MJ_STATE_ROB_CLAIMED = 0x2000000; // a kong claimed from a discard may be robbed
constexpr DWORD MJ_STATE_ROB_OWN = 0x4000000;     // a kong of own tiles may be robbed
constexpr DWORD MJ_STATE_ROB_MORE = 0x8000000;

// Wall states this level adds to those of level 1.
constexpr int WALL_PUNG_HAND = 10;
constexpr int WALL_PUNG_CLAIMED = 30;
constexpr int WALL_CHOW_HAND = 14;
constexpr int WALL_CHOW_CLAIMED = 34;
constexpr int WALL_KONG = 12;
constexpr int WALL_KONG_CLAIMED = 32;
constexpr int WALL_FLOWER = 16;

// Request record: ints 0-3 the request header (int 3 the acting seat).
constexpr int kRequestInts = 90;
constexpr int REQ_SEAT = 3;
constexpr int REQ_SOURCE = 4;      // discarder, or the acting seat for its own tiles
constexpr int REQ_FLOWER = 4;      // a flower request's tile
constexpr int REQ_TILE = 5;
constexpr int REQ_HAND = 6;        // 6-8: hand tiles of a pung, chow or kong, -1 for none
constexpr int REQ_KONG_KIND = 9;   // 1 from a discard, 2 from the own tiles
constexpr int REQ_WIN_KIND = 6;    // WIN_ON_DISCARD, WIN_SELF_DRAWN or WIN_ROB_KONG
constexpr int REQ_ROB_KIND = 7;    // 1 a claimed kong, 2 a kong of own tiles
constexpr int REQ_DISCARD_FLAG = 20;
constexpr int REQ_DISCARD_COUNT = 25;
constexpr int REQ_DISCARD_TILES = 26;  // 64 tile places, the first the discard
constexpr int KONG_FROM_DISCARD = 1;
constexpr int KONG_FROM_HAND = 2;
constexpr int ROB_CLAIMED_KONG = 1;
constexpr int ROB_OWN_KONG = 2;

// Kong kinds of CanKong.
constexpr int KONG_EXPOSED = 1;
constexpr int KONG_ADDED = 2;
constexpr int KONG_CONCEALED = 4;

// Pattern bits of a win detail's int 0 set by the pattern checks.
constexpr int PAT_HEAVENLY = 0x100;
constexpr int PAT_EARTHLY = 0x200;
constexpr int PAT_BANKER = 0x800;
constexpr int PAT_ALL_PUNGS = 0x1000;
constexpr int PAT_ONE_SUIT = 0x2000;
constexpr int PAT_ONE_SUIT_HONOURS = 0x4000;
constexpr int PAT_ALL_HONOURS = 0x8000;
constexpr int PAT_NO_JOKER = 0x10000;
constexpr int PAT_JOKERS_OWN_PLACE = 0x20000;
constexpr int PAT_THREE_JOKERS = 0x40000;
constexpr int PAT_FOUR_JOKERS = 0x80000;
constexpr int PAT_REPLACEMENT = 0x100000;
constexpr int PAT_SINGLE_TILE = 0x200000;
constexpr int PAT_LAST_TILE = 0x400000;
constexpr int PAT_CONCEALED = 0x10000000;
constexpr int PAT_SINGLE_WAIT_DISCARD = 0x20000000;
constexpr int WAIT_LOCKED_WINNER = 0x2;  // int 1

using MeldArray = CArray<MJMeldRecord, const MJMeldRecord&>;

class CMJTableLogic : public CTileTableLogic {
 public:
  // The level-1 values, then the claim time-out, a kept parameter, the
  // win-pattern and special-pattern masks and the six tile-coding functions,
  // which are installed process-wide.
  CMJTableLogic(int tableId, int baseStake, int scoreUnit, int seatCount, DWORD ruleFlags, int tableOption,
                int counterLimit, int totalTiles, int copiesPerCode, int maxHandTiles, int setAsideTiles,
                int codeLimit, int countStride, int codeLimit2, const int* optionTable, int turnSeconds,
                int tableOption3, int tableOption2, int bidHigh, int bidLow, int defaultBid, int claimTimeout,
                int param23, int winPatternMask, int specialPatternMask, TileFaceFn suitFn, TileFaceFn rankFn,
                TileCodeTestFn isFlowerFn, TileCodeTestFn isHonourFn, TileCodeTestFn isJokerFn,
                SubstituteCodeFn substituteFn);
  ~CMJTableLogic() override;

  // ---- overrides of levels 0 and 1 ----
  void Reset(BOOL full) override;
  int PrepareDraws() override;
  void ThrowDice() override;
  int StartGame(int* outSeat, int startParam, int baseDeposit, int feePerHundred, int maxLoss, int lossPercent,
                int scoreLimit, int feeMode, int fixedFee, int stakeCap, int maxTurnSeconds) override;
  int GetStateRecordSize() const override { return static_cast<int>(kTableStateLevel2Size); }
  int BuildStateRecord(void* buffer, int size, int seat, BOOL noHand) override;
  int GetResultRecordSize() const override { return 832; }
  int BuildResultRecord(GameResultRecord& record) override;
  int ChooseBanker() override;
  // result: the ints of a result record (at least 176).
  int NextHandBanker(const int* result, int x) override;
  DWORD BeginPlay() override;
  int ScoreHand(GameResultRecord& record) override;
  int BankerKeepsBank(const GameResultRecord& record, int winner) const override;
  int ApplyPointValues(GameResultRecord& record) override;
  int PenaltyAmount(int) const override { return -8; }
  int AutoMoveRequest(void* request) override;
  int GetWallStart() override;
  int GetJokerIndicator() override;
  int GetJokerTile() override;
  int GetDealSeat() override { return m_nBanker; }
  int GetFirstActor() override { return m_nBanker; }
  int GetHandSize() const override { return (m_dwRuleFlags & RULE_SIXTEEN_TILES) ? 16 : 13; }
  void Deal() override;
  BOOL DiscardTiles(int seat, const int* tiles) override;
  BOOL IsJokerFace(int tile) const override;
  int SuitOf(int tile) const override { return HookTileSuit(tile, m_dwRuleFlags); }
  int RankOf(int tile) const override { return HookTileRank(tile, m_dwRuleFlags); }
  DWORD EnterClaimPhase() override;
  int PassTurn() override;
  int CopyTileList(int a, const int* source, int b, int c, int* target) const override;

  // ---- table records and bank ----
  virtual void FillTableHeader(GameOptionRecord& record);
  virtual int FillTableBody(MJTableBody* body, int size);
  virtual int GetNextBanker(const GameResultRecord& result);
  virtual void UpdateBankerStreak(const GameResultRecord& result);
  virtual int NextTileId(int tile) const;
  virtual int CountJokersInHand(int seat) const;
  virtual BOOL IsFlowerTile(int tile) const;

  // ---- turn and claim clock ----
  virtual DWORD ToTurnPhase();
  virtual void RestartTurn();
  virtual DWORD ToTurnPhaseAfterPung();  // the second ToTurnPhase entry
  virtual void SetTurnAfterPung(int seat);  // the first SetTurn entry
  virtual DWORD ToTurnPhaseAfterChow();  // the third ToTurnPhase entry
  virtual void SetTurnAfterChow(int seat);  // the second SetTurn entry
  virtual void AfterReplacement(int seat);
  virtual void AfterClaim(int seat);
  virtual BOOL TurnTimedOut(int seat, int* elapsed) const;
  virtual BOOL ClaimWindowOver(int seat) const;

  // ---- draws ----
  // Wall index drawn, the indicator's index when the front sits on it (nothing
  // drawn: the caller skips it with SkipFrontTile), -1 when none.
  virtual int DrawTile(int seat);
  virtual void SkipFrontTile();
  virtual BOOL IsSoleClaimant(int seat, int discarder) const;
  virtual BOOL IsRunning() const { return (m_dwState & MJ_STATE_OVER) == 0; }
  virtual BOOL IsRunning2() const { return IsRunning(); }  // the second IsRunning entry

  // ---- validators and wait tests (mj_moves.cpp) ----
  virtual BOOL ValidateKong(const int* request) const;
  virtual BOOL ValidatePung(const int* request) const;
  virtual BOOL ValidateChow(const int* request) const;
  virtual BOOL ValidateExposedKong(const int* request) const;
  virtual BOOL ValidateConcealedKong(const int* request) const;
  virtual BOOL ValidateAddedKong(const int* request) const;
  virtual BOOL ValidateFlower(const int* request) const;
  virtual int MustWaitPung(const int* request);
  virtual int MustWaitChow(const int* request);
  virtual int MustWaitKong(const int* request);
  virtual int MustWaitRobbing(const int* request);
  virtual BOOL ValidateWin(const int* request);
  virtual BOOL CanRobClaimedKong(int robber, int source, int tile);
  virtual BOOL CanRobOwnKong(int robber, int source, int tile);
  virtual BOOL CanWinOnDiscard(int robber, int source, int tile);
  virtual BOOL CanWinSelfDrawn(int seat, int source, int tile);
  virtual int NeutralEntry1() { return 0; }
  virtual int NeutralEntry2() { return 0; }

  // ---- appliers (mj_moves.cpp) ----
  virtual int DeclareKong(const int* request);
  virtual int ApplyPung(const int* request);
  virtual int ApplyChow(const int* request);
  virtual int ApplyExposedKong(const int* request);
  virtual int ApplyConcealedKong(const int* request);
  virtual int ApplyAddedKong(const int* request);
  virtual int ApplyFlower(const int* request);
  // Tile id drawn from the back of the wall, -1 when none.
  virtual int DrawReplacement(int seat);
  virtual int FindFlowerInHand(int seat) const;
  virtual int ReplaceFlower(int seat, int tile);
  // (claiming seat, source seat)
  virtual int AfterPungHook(int, int) { return 0; }
  virtual int AfterChowHook(int, int) { return 0; }
  virtual int AfterExposedKongHook(int, int) { return 0; }
  virtual int AfterConcealedKongHook(int) { return 0; }
  virtual int AfterAddedKongHook(int) { return 0; }
  virtual int AfterFlowerHook(int) { return 0; }
  virtual int ApplyWin(const int* request);
  virtual int WinnersOnKong(int seat, int source, int tile);
  virtual int WinnersOnKongEntry(int seat, int source, int tile) {  // the second WinnersOnKong entry
    return WinnersOnKong(seat, source, tile);
  }
  virtual int WinnersOnDiscard(int seat, int source, int tile);
  virtual int WinSelfDrawn(int seat, int source, int tile);
  virtual void NoteDiscardForLock(int seat);
  virtual void ReleaseLock(int seat);
  virtual BOOL WallExhausted() const { return m_nFrontDrawn + m_nTailDrawn >= m_nTotalTiles; }
  virtual BOOL WallExhausted2() const { return WallExhausted(); }  // the second WallExhausted entry
  virtual int NeutralEntry3() { return 0; }

  // ---- claims on a discard ----
  virtual int AnalyzeClaims(int seat, int tile, HandDecomposition& detail, int options);
  virtual int CanPung(int seat, int tile) const;
  virtual int CanKong(int seat, int tile, int kind) const;
  virtual int HasPungFor(int seat, int tile) const;
  virtual int CanChow(int seat, int tile) const;
  virtual int CanTakeFlower(int seat, int tile) const;

  // ---- win tests (mj_wins.cpp) ----
  virtual int CanWinWith(int seat, int tile);
  virtual int TestWin(int seat, int tile, HandDecomposition& detail, int options);
  virtual int TestWinPatterns(int seat, int tile, HandDecomposition& detail, int options);
  virtual int EnumerateWins(int seat, int tile, HandDecomposition& detail, int options);
  virtual int EnumerateWinsEntry(int seat, int tile, HandDecomposition& detail, int options) {
    return EnumerateWins(seat, tile, detail, options);
  }
  virtual int ScorePatterns(int seat, int tile, HandDecomposition& detail, int options);
  virtual void SetResultFlags();
  virtual int SeatResultCode(int seat) const;
  virtual int NeutralEntry4() { return 0; }
  virtual int SettleLiability(GameResultRecord& result, int32_t* scores);
  virtual int PayKongs(GameResultRecord&) { return 1; }
  virtual void ClearKongRobbing();
  virtual void ClearClaims();
  // out: 8 ints; how many seats may rob.
  virtual int ListRobbers(const int* request, int* out);

  // ---- meld lists and counting ----
  virtual BOOL HasPungOf(int seat, const int* tiles, int n) const;
  virtual BOOL RemovePungOf(int seat, const int* tiles, int n);
  virtual BOOL HasAddedKongOf(int seat, const int* tiles, int n) const;
  virtual BOOL IsSameCode(int a, int b) const { return IsSameTileCode(a, b, m_dwRuleFlags); }
  virtual int IndexOfTile(const CDWordArray& array, int tile) const;
  virtual int CountKinds(const int* counts) const;
  virtual int SuitClass(int code, BOOL jokerOption) const;
  virtual void CountSuitsInDetail(int seat, int tile, const HandDecomposition& detail, int options,
                                  BOOL jokerOption, int* counts) const;
  virtual void CountSuitsInMelds(int seat, BOOL jokerOption, int* counts) const;
  virtual BOOL HasExposedMelds(int seat) const;
  virtual BOOL ExposedMeldsAll258(int seat) const;
  virtual DWORD ExposedMeldClass(int seat) const;

  // ---- pattern checks: the bit they set, or 0 (mj_wins.cpp) ----
  virtual int CheckHeavenly(int seat, int tile, HandDecomposition& d, int options);
  virtual int CheckEarthly(int seat, int tile, HandDecomposition& d, int options);
  virtual int CheckBankerWin(int seat, int tile, HandDecomposition& d, int options);
  virtual int CheckAllPungs(int seat, int tile, HandDecomposition& d, int options);
  virtual int CheckOneSuit(int seat, int tile, HandDecomposition& d, int options);
  virtual int CheckOneSuitHonours(int seat, int tile, HandDecomposition& d, int options);
  virtual int CheckAllHonours(int seat, int tile, HandDecomposition& d, int options);
  virtual int CheckNoJoker(int seat, int tile, HandDecomposition& d, int options);
  virtual int CheckJokersOwnPlace(int seat, int tile, HandDecomposition& d, int options);
  virtual int CheckThreeJokers(int seat, int tile, HandDecomposition& d, int options);
  virtual int CheckFourJokers(int seat, int tile, HandDecomposition& d, int options);
  virtual int CheckReplacementWin(int seat, int tile, HandDecomposition& d, int options);
  virtual int CheckSingleTileLeft(int seat, int tile, HandDecomposition& d, int options);
  virtual int CheckLastTile(int seat, int tile, HandDecomposition& d, int options);
  virtual int CheckConcealedHand(int seat, int tile, HandDecomposition& d, int options);
  virtual int CheckSingleWaitOnDiscard(int seat, int tile, HandDecomposition& d, int options);
  virtual int CheckLockedWinner(int seat, int tile, HandDecomposition& d, int options);

  // ---- fields ----
  int m_nClaimTimeout;
  int m_nParam23;  // kept and reported only
  int m_nWinPatternMask;
  int m_nSpecialPatternMask;
  int m_nReserved[2] = {};
  int m_nStartFlag = 0;
  int m_nBankerStreak = 1;
  int m_nJokerTile2 = -1;
  int m_nFrontDrawn = 0;
  int m_nTailDrawn = 0;
  int m_nNextFrontIndex = 0;
  int m_nClaimMask[kMJSeats] = {};
  int m_nClaimState[kMJSeats] = {};
  int m_nPendingKongTile = -1;
  int m_nPendingKongSeat = -1;
  int m_nPendingKongSource = -1;
  DWORD m_dwPendingKongTick = 0;
  int m_nJokersDiscarded[kMJSeats] = {};
  int m_nLockedSeat = -1;
  int m_nLockCount = 0;
  int m_nReplacementDraws = 0;
  MeldArray m_melds[kMJSeats][MELD_LIST_KINDS];  // by MeldListKind
  CDWordArray m_discards[kMJSeats];
  CDWordArray m_flowers[kMJSeats];
  int m_nPungCounts[kMJSeats][kMJSeats] = {};  // [source][claiming seat]
  int m_nChowCounts[kMJSeats][kMJSeats] = {};
  int m_nExposedKongCounts[kMJSeats][kMJSeats] = {};
  int m_nDrawCount[kMJSeats] = {};
  int m_nWinValue[kMJSeats] = {};
  HandDecomposition m_winDetail[kMJSeats] = {};
  int m_nPayingSeat = -1;
  int m_nFirstWinner = -1;
  int m_nWinnerCount = 0;
  int m_nWinningTile = -1;

 protected:
  int Seats() const { return m_nSeatCount < kMJSeats ? m_nSeatCount : kMJSeats; }
  bool ValidMJSeat(int seat) const { return seat >= 0 && seat < Seats(); }
  int Elapsed(DWORD since) const;
  // The seat's count table copied, a self-drawn tile taken out.
  void HandCopy(int seat, int tile, int options, TileCountArray& out) const;
  bool OpenDiscard(int source, int tile) const;
  bool OwnTile(int seat, int source, int tile) const;
  bool Locked() const;
  bool InHandAll(int seat, const int* tiles, int n) const;
  int CountMelds(int seat, int kind) const;
  int RobbersCanWin(int seat, int source, int tile);
  void TakeFromDiscards(int source, int tile);
  void SetTileState(int tile, int state);
};
