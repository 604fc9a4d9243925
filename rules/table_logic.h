// Level 0 of the rule model: seats, players and lookers-on, teams, banker,
// dice, the turn and its thinking-time account, the state word and the money
// side of a match (the settlement operations live in table_settlement.cpp).
// Every operation is virtual; higher levels override some of them.
#pragma once

#include <cstdint>

#include "platform/kernel/clock.h"
#include "platform/kernel/sync.h"
#include "platform/mfc/afxtempl.h"
#include "platform/types.h"
#include "rules/logic_utils.h"
#include "rules/records.h"

constexpr int LOGIC_ERR_DEPOSIT_LOW = -10001;
constexpr int LOGIC_ERR_SEAT_EMPTY = -10010;

constexpr int kLogicMaxSeats = 8;     // per-seat arrays of the logic
constexpr int kResultRowInts = 29;    // one seat's row of the result message
constexpr int kPlayerRowInts = 13;    // one seat's row of the player list
constexpr int kPlayerListHead = 5;    // words before the first player row

// State bits kept by this level.
constexpr DWORD TABLE_STATE_PLAYING = 0x1;
constexpr DWORD TABLE_STATE_BIT1000 = 0x1000;

// One user known to the table; the player map owns it.
class TablePlayer {
 public:
  virtual ~TablePlayer() = default;
  int32_t nUserId = 0;
  int32_t nUnused[2] = {0, 0};
  int32_t bLooker = 0;      // 0: seated player
  int32_t nScore = 0;
  int32_t nDeposit = 0;
  int32_t nTitleKey = 0;    // level-title key
  int32_t nSeedA = 0;       // A + 10 x B of the player on seat 0 seeds the shuffle
  int32_t nSeedB = 0;
};

// Level titles by key, as the owner of the logic supplies them.
using LevelTitleMap = CMap<int, int, NameRecord, const NameRecord&>;

class CTableLogic {
 public:
  CTableLogic(int tableId, int baseStake, int scoreUnit, int seatCount, DWORD ruleFlags, int tableOption,
              int counterLimit);
  virtual ~CTableLogic();
  CTableLogic(const CTableLogic&) = delete;
  CTableLogic& operator=(const CTableLogic&) = delete;

  // ---- owner's side: seating is not an operation of the model ----
  // Takes the player over (replacing one with the same id); lookers-on are
  // also entered in the given seat's looker map. FALSE for a null player or a
  // looker's seat outside the table.
  BOOL AddPlayer(TablePlayer* player, int seat);
  // Seats a known player; null empties the seat. FALSE for a bad seat or an unknown or looker id.
  BOOL SeatPlayer(int seat, int userId);

  virtual void OnCreate() {}
  virtual void Reset(BOOL full);
  virtual void ResetAll() { Reset(TRUE); }
  virtual void RemoveLooker(int userId, int seat);
  virtual void RemoveUser(int userId, BOOL deleteRecord);
  virtual BOOL IsPlayer(int userId) const;
  virtual BOOL IsLooker(int userId) const;
  virtual BOOL IsValidSeat(int seat) const { return seat >= 0 && seat < m_nSeatCount; }
  virtual TablePlayer* FindPlayer(int userId) const;
  virtual TablePlayer* FindLooker(int userId) const;
  virtual void BeginHand() { m_nBanker = ChooseBanker(); }
  virtual int PrepareDraws() { return 1; }
  virtual void ThrowDice();
  // 1, or a LOGIC_ERR_* code with the failing seat in *outSeat.
  virtual int StartGame(int* outSeat, int startParam, int baseDeposit, int feePerHundred, int maxLoss,
                        int lossPercent, int scoreLimit, int feeMode, int fixedFee, int stakeCap,
                        int maxTurnSeconds);
  // result: at least two ints, the second kept as the last result word.
  virtual int EndHand(const int* result, int x);
  virtual int GetStateRecordSize() const { return static_cast<int>(kTableStateLevel0Size); }
  // Zero-fills GetStateRecordSize() bytes and writes this level's section;
  // the bytes written, 0 (nothing written) for a null or short buffer.
  virtual int BuildStateRecord(void* buffer, int size, int seat, BOOL noHand);
  virtual int GetEnterReplySize() const { return 0; }
  virtual int BuildEnterReply(void* buffer, int size, int seat, BOOL hide);
  virtual int GetStartRecordSize() const { return 0; }
  virtual int BuildStartRecord(void* buffer, int size, int seat, BOOL hide);
  virtual int GetResultRecordSize() const { return 560; }
  // The level-0 words of the hand's result (and the scoring); see table_settlement.cpp.
  virtual int BuildResultRecord(GameResultRecord& record);
  virtual int ResultFlagsHook1() { return 0; }
  virtual int ResultFlagsHook2() { return 0; }
  virtual BOOL IsIdle() const { return (m_dwState & TABLE_STATE_PLAYING) == 0; }
  virtual int CountTeams() const;
  virtual int TeamSize(int team) const;
  virtual int SeatsOutsideTeam(int team) const;
  virtual int NextSeatInTeam(int seat, int team) const;
  virtual int NextSeatNotInTeam(int seat, int team) const;
  virtual void AssignOwnTeams();
  virtual int HandNoHook() { return 0; }
  virtual BOOL IsSame(int a, int b) const { return a == b; }
  virtual int GetHandNo();
  // record: a state record's words or null; level 1 adds its word 140.
  virtual int GetHandNoRaw(const int* record);
  virtual int GetTurnSeat() const { return m_nTurnSeat; }
  virtual void SetTurnSeat(int seat);
  virtual void RestartTurnClock() { m_dwTurnTick = GetTickCount(); }
  virtual int NextSeat(int seat) const;  // turn order: seat - 1
  virtual int PrevSeat(int seat) const;
  virtual int GiveTurnToBanker();
  virtual int ChooseBanker() { return RandomBelow(m_nSeatCount); }
  virtual int NextHandBanker(const int* result, int x);
  virtual int FirstOf(const int* pair) const { return pair ? pair[0] : 0; }
  virtual int SecondOf(const int* pair) const { return pair ? pair[1] : 0; }
  virtual DWORD SetStateBits(DWORD bits);
  virtual DWORD ClearStateBits(DWORD bits);
  virtual DWORD SetState(DWORD value);
  virtual DWORD BeginPlay() { return SetStateBits(TABLE_STATE_PLAYING); }
  virtual DWORD TouchState() { return SetStateBits(0); }
  virtual DWORD SetStateBit1000() { return SetStateBits(TABLE_STATE_BIT1000); }
  virtual DWORD ClearStateBit1000() { return ClearStateBits(TABLE_STATE_BIT1000); }
  virtual int ScoreHand(GameResultRecord& record);
  virtual int BankerKeepsBank(const GameResultRecord& record, int winner) const;
  virtual int PermissionHook1() { return 1; }
  virtual int PermissionHook2() { return 1; }
  virtual int BumpSeatCounter(int seat);
  virtual void SetTeamMode(int x, BOOL flag);
  virtual void SetSoloMode(int x);

  // ---- settlement (table_settlement.cpp) ----
  virtual int ComputeBaseRate();
  virtual int ComputeStake(int multiplier);
  virtual int ScoreLevel(int score, int unit) const { return LevelFromScore(score, unit); }
  virtual void LevelsAfter(const int* scores, const int* changes, int* out) const;
  virtual int RateOfScores(const int* scores, int x) const;
  virtual int StakeOfDeposits(const int* deposits, int value) const;
  virtual void FillLevelTitles(GameResultRecord& record, int x, const LevelTitleMap& titles) const;
  virtual void FillStartParamStake(GameResultRecord& record);
  virtual int SumOverSeats(const int* values) const;
  virtual int CapLosses(const int* deposits, int* changes);
  virtual int DeductFees(int* changes, int* fees);
  virtual int MaxFeePerHundred() const { return 5; }
  virtual int CheckZeroSum(int* changes, int* fees, int tolerance);
  virtual void ApplyResultToPlayers(const GameResultRecord& record);
  virtual void ClearResultColumns(GameResultRecord& record);
  // rows: seat count x 29 ints; word 4 and words 24-28 are the caller's and keep their values.
  virtual void FillSeatResultRows(const GameResultRecord& record, const LevelTitleMap* titles, int* rows);
  virtual int GetGameTime(int* seconds, int* minutes);
  virtual int ApplyPointValues(GameResultRecord& record);
  virtual void AddChanges(const int* points, const int* money, int* totalPoints, int* totalMoney) const;
  virtual BOOL IsPlaying() const { return (m_dwState & TABLE_STATE_PLAYING) != 0; }
  virtual int ResolveActor(int seat, int seconds) const;
  virtual int IsOpponent(int a, int b, int x) const;
  virtual int PenaltyAmount(int x) const { return -x; }
  virtual int LossForSeat(int seat, int points, int* fee) const;
  virtual int ShareOf(int receiver, int payer, int amount) const;
  // out: 5 + 8 x 13 ints; 0 (nothing written) unless every seat has the third option bit 1.
  virtual int BuildPlayerList(int* out, const LevelTitleMap& titles) const;
  virtual BOOL AllReadyToGoOn() const;
  virtual BOOL NotAllHaveOption4() const;
  virtual BOOL ScoreLimitReached(const GameResultRecord& record) const;
  virtual BOOL AnySeatOption400() const;
  virtual BOOL AnySeatOptions2Bit1() const;
  virtual int PermissionHook3() { return 1; }
  virtual int FinishResult(GameResultRecord& record, int x, BOOL keepPlayers, const LevelTitleMap& titles);
  // head: at least 5 ints; rows: seat count x 29 ints.
  virtual int BuildResultMessage(const GameResultRecord& record, const LevelTitleMap* titles, int value, int* head,
                                 int* rows);
  virtual int GetPlayerValue(int userId) const;
  virtual BOOL StartedWithin(int seconds) const;

  // ---- fields (the owner fills the seat table and options before StartGame) ----
  int m_nTableId;
  CRITICAL_SECTION m_csLock;  // never entered: callers serialise their use
  int m_nBaseStake;
  int m_nScoreUnit;
  int m_nSeatCount;
  DWORD m_dwRuleFlags;
  int m_nTableOption;
  int m_nCounterLimit;
  CMap<int, int, TablePlayer*, TablePlayer*> m_players;
  CMap<int, int, TablePlayer*, TablePlayer*> m_lookers[kLogicMaxSeats];  // by seat; not owning
  TablePlayer* m_pSeatPlayer[kLogicMaxSeats] = {};
  int m_nSeatValue[kLogicMaxSeats] = {};
  int m_dwSeatOptions[kLogicMaxSeats] = {};
  int m_dwSeatOptions2[kLogicMaxSeats] = {};
  BOOL m_bFreeStake = 0, m_bDepositGame = 0, m_bAnyOption400 = 0, m_bAllOption4000 = 0, m_bAnyOptions2Bit1 = 0;
  int m_nStartParam = 0, m_nBaseDeposit = 0, m_nFeePerHundred = 0, m_nMaxLoss = 0, m_nLossPercent = 0;
  int m_nScoreLimit = 0, m_nFeeMode = 0, m_nFixedFee = 0, m_nStakeCap = 0, m_nMaxTurnSeconds = 0;
  int m_nHandNo = 0;
  int m_nRound = 0;
  int m_nBanker = 0;
  int m_nTeam[kLogicMaxSeats] = {};
  int m_nLastResult = 0;
  char m_szGameId[32] = {};
  int m_nDice[4] = {};
  DWORD m_dwState = 0;
  DWORD m_dwStateTick = 0;
  int m_nTurnSeat = -1;
  DWORD m_dwTurnTick = 0;
  DWORD m_dwTurnAccountTick = 0;
  DWORD m_dwStartTick = 0;
  int m_nSeatArray1[kLogicMaxSeats] = {};
  int m_nTurnTime[kLogicMaxSeats] = {};  // thinking milliseconds per seat
  int m_nSeatArray3[kLogicMaxSeats] = {};
  int m_nSeatArray4[kLogicMaxSeats] = {};
  int m_nSeatArray5[kLogicMaxSeats] = {};
  int m_dwSeatOptions3[kLogicMaxSeats] = {};
  int m_nBaseRate = 0;
  int m_nStake = 0;
  int m_nSettleMode = 0;  // the mahjong levels keep the result flags here
  int m_nValueArray[kLogicMaxSeats] = {};
  int m_nSeatMultiplier[kLogicMaxSeats] = {};
  int m_nSeatCounter[kLogicMaxSeats] = {};

 protected:
  int SeatScore(int seat) const;
  int SeatDeposit(int seat) const;
  // Valid seats only: -1 outside 0..seat count - 1.
  int TeamOf(int seat) const;
};
