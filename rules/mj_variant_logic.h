// Level 3 of the rule model: the one mahjong variant this system plays. Wall
// start by side, claim priorities and waits, passed codes, its own win test
// (standard hand or seven pairs, best reading by fan value), the fan
// evaluation, the hand's payment and the variant's table records.
#pragma once

#include "rules/mj_table_logic.h"

// The variant's suit and rank functions: the default coding, installed as hooks.
int MJVariantTileSuit(TileId tile, DWORD ruleFlags);
int MJVariantTileRank(TileId tile, DWORD ruleFlags);

constexpr int kPassedCodes = 49;
constexpr const char* kScoreSumError = "错误的记分错误，记分总和不为0!";

class CMJVariantLogic : public CMJTableLogic {
 public:
  CMJVariantLogic(int tableId, int baseStake, int scoreUnit, int seatCount, DWORD ruleFlags, int tableOption,
                  int counterLimit, int totalTiles, int copiesPerCode, int maxHandTiles, int setAsideTiles,
                  int codeLimit, int countStride, int codeLimit2, const int* optionTable, int turnSeconds,
                  int tableOption3, int tableOption2, int bidHigh, int bidLow, int defaultBid, int claimTimeout,
                  int param23, int winPatternMask, int specialPatternMask, TileFaceFn suitFn, TileFaceFn rankFn,
                  TileCodeTestFn isFlowerFn, TileCodeTestFn isHonourFn, TileCodeTestFn isJokerFn,
                  SubstituteCodeFn substituteFn);
  ~CMJVariantLogic() override;

  // ---- overrides ----
  void Reset(BOOL full) override;
  int PrepareDraws() override;
  int GetEnterReplySize() const override { return static_cast<int>(kEnterGameReplySize); }
  int BuildEnterReply(void* buffer, int size, int seat, BOOL hide) override {
    return BuildEnterGameReply(buffer, size, seat, hide);
  }
  int GetStartRecordSize() const override { return static_cast<int>(kGameStartRecordSize); }
  int BuildStartRecord(void* buffer, int size, int seat, BOOL hide) override {
    return BuildGameStartRecord(buffer, size, seat, hide);
  }
  int GetResultRecordSize() const override { return static_cast<int>(GameResultMessageSize(m_nSeatCount)); }
  // Expects SetResultFlags to have run; the seat lines come from FillSeatResult.
  int BuildResultRecord(GameResultRecord& record) override;
  int ScoreHand(GameResultRecord& record) override;
  int BankerKeepsBank(const GameResultRecord& record, int winner) const override;
  BOOL IsPlaying() const override { return (m_dwState & TABLE_STATE_PLAYING) != 0; }
  int PenaltyAmount(int base) const override;
  int GetWallStart() override;
  int NextDealSeat(const int* result, int x) override;
  BOOL CheckTileSet() const override;
  BOOL DiscardTiles(int seat, const int* tiles) override;
  int SuitOf(int tile) const override { return MJVariantTileSuit(tile, m_dwRuleFlags); }
  int RankOf(int tile) const override { return MJVariantTileRank(tile, m_dwRuleFlags); }
  int GetNextBanker(const GameResultRecord& result) override;
  BOOL ClaimWindowOver(int seat) const override;
  int DrawTile(int seat) override;
  BOOL IsSoleClaimant(int seat, int discarder) const override;
  BOOL ValidatePung(const int* request) const override;
  BOOL ValidateChow(const int* request) const override;
  BOOL ValidateExposedKong(const int* request) const override;
  BOOL ValidateAddedKong(const int* request) const override;
  int MustWaitPung(const int* request) override;
  int MustWaitChow(const int* request) override;
  int MustWaitKong(const int* request) override;
  int MustWaitRobbing(const int* request) override;
  int ApplyFlower(const int* request) override;
  int DrawReplacement(int seat) override;
  int AfterPungHook(int seat, int source) override { return CountClaim(seat, source); }
  int AfterChowHook(int seat, int source) override { return CountClaim(seat, source); }
  int AfterExposedKongHook(int seat, int source) override { return CountClaim(seat, source); }
  int AnalyzeClaims(int seat, int tile, HandDecomposition& detail, int options) override;
  int TestWin(int seat, int tile, HandDecomposition& detail, int options) override;
  int TestWinPatterns(int seat, int tile, HandDecomposition& detail, int options) override;
  int EnumerateWins(int seat, int tile, HandDecomposition& detail, int options) override;
  int ScorePatterns(int seat, int tile, HandDecomposition& detail, int options) override;
  int SettleLiability(GameResultRecord& result, int32_t* scores) override;
  int PayKongs(GameResultRecord& result) override;
  int ListRobbers(const int* request, int* out) override;
  int CheckConcealedHand(int seat, int tile, HandDecomposition& d, int options) override;

  // ---- records ----
  int BuildEnterGameReply(void* buffer, int size, int seat, BOOL hide);
  int BuildGameStartRecord(void* buffer, int size, int seat, BOOL hide);
  virtual int ResultBonus() { return 0; }
  virtual void FillSeatResult(int seat, SeatResultRecord& out, const HandDecomposition& detail);
  // The result record and one seat line per seat into buffer; the bytes written.
  using CTableLogic::BuildResultMessage;
  size_t BuildResultMessage(void* buffer, size_t size);

  // ---- the variant's own operations ----
  virtual int CountKongEntries(const HandDecomposition& detail) const;
  virtual int KongValue(int seat) const;
  virtual void SortAscending(int* values, int n) const;
  virtual int NeutralEntry5() { return 0; }
  virtual int FanTotal(const HandDecomposition& detail, int n) const;
  virtual void FullCounts(int seat, TileCountArray& out, int options) const;
  virtual int AddExposedMelds(int seat, HandDecomposition& detail, int options) const;
  virtual int NeutralEntry6() { return 0; }
  virtual int SameMeld(const int* a, const int* b) const;
  virtual int ClaimPriority(int seat, int source, int flags) const;
  virtual int BestPossibleWin(int seat, HandDecomposition& out);
  virtual int StandardHandTest(const TileCountArray& counts, TileId tile, TileId jokerTile1, TileId jokerTile2,
                               DWORD ruleFlags, DWORD patternMask, HandDecomposition& detail, int options, int seat);
  // depth counts every call of one search: 10000 bounds the whole search,
  // not only how deep it goes.
  virtual int AnalyzeForBestScore(TileCountArray& counts, int pool1, int pool2, int code1, int code2, int tileCode,
                                  DWORD ruleFlags, DWORD patternMask, HandDecomposition& best, int* bestValue,
                                  int pairDone, int seat, TileId tile, HandDecomposition& scratch, int options,
                                  int threshold, int* depth);
  virtual int MustWaitOtherWinners(const int* request);
  virtual int AdvanceSeatCounter(int seat);
  // 1 when every seat has now answered the discard.
  virtual int PassClaim(int seat);

  // ---- fields ----
  int m_nPassedCodes[kMJSeats][kPassedCodes] = {};
  int m_nActivity[kMJSeats] = {100, 100, 100, 100};
  int m_nHeldClaim[kMJSeats] = {};
  int m_bAnswered[kMJSeats] = {};
  int m_nClaimCounts[kMJSeats][kMJSeats] = {};  // [claiming seat][source seat]
  int m_nLastDrawer = -1;
  int m_nAnalysisThreshold = 100;
  int m_nSearchCalls = 0;  // calls of the running search, against the same bound as its depth

 protected:
  int CountClaim(int seat, int source);
  bool HeldAbove(int priority) const;
  // The shared end of every wait test: hold the claim, or let it go once the window closed.
  int Wait(int seat, int priority, bool waitNeeded, DWORD since);
  bool UnansweredRobber(int seat, int source, int tile);
};
