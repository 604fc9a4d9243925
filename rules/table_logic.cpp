/*
 * Carries a game table through its hands. The owner adds users, seats them and fills the seat
 * options, then calls StartGame, which checks the seats, stores the money settings and leaves the
 * table in play with the turn at the banker. During the hand the turn, the state word and the seat
 * counters change through small setters. The result must be built before EndHand, which finishes
 * with a partial Reset: that wipes the per-hand fields but keeps players, seats, options and
 * round. StartGame and EndHand call their steps as virtual methods, so a derived class can replace
 * one step and keep the sequence.
 */
#include "rules/table_logic.h"

#include <algorithm>
#include <cstring>

#include "net/vek_util.h"
#include "platform/kernel/clock.h"
#include "rules/tiles.h"

namespace {

constexpr int kMapBuckets = 17;

// Bounds the seat loops, which run to m_nSeatCount over arrays of 8: 12 becomes 8 and -1 becomes
// 0, a table with no valid seat.
int ClampSeatCount(int n) { return std::clamp(n, 0, kLogicMaxSeats); }

}  // namespace

CTableLogic::CTableLogic(int tableId, int baseStake, int scoreUnit, int seatCount, DWORD ruleFlags,
                         int tableOption, int counterLimit)
    : m_nTableId(tableId),
      m_nBaseStake(baseStake),
      m_nScoreUnit(scoreUnit),
      m_nSeatCount(ClampSeatCount(seatCount)),  // the per-seat arrays hold 8
      m_dwRuleFlags(ruleFlags),
      m_nTableOption(tableOption),
      m_nCounterLimit(counterLimit) {
  InitializeCriticalSection(&m_csLock);
  // The bucket count has to be set while the maps are still empty, so this comes before anything
  // can be inserted.
  m_players.InitHashTable(kMapBuckets);
  for (auto& map : m_lookers) map.InitHashTable(kMapBuckets);
  // The qualified call makes plain that this level's Reset runs: during construction and
  // destruction an override in a derived class would not be reached anyway.
  CTableLogic::Reset(TRUE);
}

CTableLogic::~CTableLogic() {
  CTableLogic::Reset(TRUE);
  DeleteCriticalSection(&m_csLock);
}

// ---- owner's side --------------------------------------------------------------------------

BOOL CTableLogic::AddPlayer(TablePlayer* player, int seat) {
  if (!player) return FALSE;
  TablePlayer* known = nullptr;
  // The same pointer must be refused before RemoveUser below, which would delete the very record
  // that is being added. The caller's record stays untouched here.
  if (m_players.Lookup(player->nUserId, known) && known == player) return FALSE;  // already owned
  // Ownership has already passed at this point, so a looker with a bad seat is deleted and the
  // caller must not use the pointer after this FALSE. For a seated player the seat argument is
  // ignored; SeatPlayer does the seating.
  if (player->bLooker && (seat < 0 || seat >= m_nSeatCount)) {
    delete player;
    return FALSE;
  }
  // Frees an older record with the same id and clears the seats and looker entries that point to
  // it. A replaced player therefore has to be seated again.
  RemoveUser(player->nUserId, TRUE);
  m_players.SetAt(player->nUserId, player);
  if (player->bLooker) m_lookers[seat].SetAt(player->nUserId, player);
  return TRUE;
}

BOOL CTableLogic::SeatPlayer(int seat, int userId) {
  if (seat < 0 || seat >= m_nSeatCount) return FALSE;
  if (userId == 0) {
    m_pSeatPlayer[seat] = nullptr;
    return TRUE;
  }
  // FindPlayer skips lookers-on, so a looker's id fails here although the player map holds it.
  TablePlayer* player = FindPlayer(userId);
  if (!player) return FALSE;
  m_pSeatPlayer[seat] = player;
  return TRUE;
}

// ---- players and lookers-on ------------------------------------------------------------------

void CTableLogic::Reset(BOOL full) {
  // A full reset also drops the users, seats, options, money settings, round and banker. A partial
  // one, as EndHand uses it, leaves all of these for the next hand.
  if (full) {
    POSITION pos = m_players.GetStartPosition();
    while (pos) {
      int id = 0;
      TablePlayer* player = nullptr;
      // GetNextAssoc moves pos on before the record is deleted, and the map itself is emptied only
      // after the walk.
      m_players.GetNextAssoc(pos, id, player);
      delete player;
    }
    m_players.RemoveAll();
    for (auto& map : m_lookers) map.RemoveAll();
    std::fill(std::begin(m_pSeatPlayer), std::end(m_pSeatPlayer), nullptr);
    std::fill(std::begin(m_nSeatValue), std::end(m_nSeatValue), 0);
    std::fill(std::begin(m_dwSeatOptions), std::end(m_dwSeatOptions), 0);
    std::fill(std::begin(m_dwSeatOptions2), std::end(m_dwSeatOptions2), 0);
    m_bFreeStake = m_bDepositGame = m_bAnyOption400 = m_bAllOption4000 = m_bAnyOptions2Bit1 = 0;
    m_nStartParam = m_nBaseDeposit = m_nFeePerHundred = m_nMaxLoss = m_nLossPercent = 0;
    m_nScoreLimit = m_nFeeMode = m_nFixedFee = m_nStakeCap = m_nMaxTurnSeconds = 0;
    m_nHandNo = m_nRound = m_nBanker = m_nBaseRate = m_nStake = 0;
    std::fill(std::begin(m_nTeam), std::end(m_nTeam), -1);
    m_nLastResult = 0;
  }
  std::memset(m_szGameId, 0, sizeof(m_szGameId));
  std::fill(std::begin(m_nDice), std::end(m_nDice), 0);
  m_dwState = 0;
  m_dwStateTick = GetTickCount();
  m_nTurnSeat = -1;
  m_dwTurnTick = m_dwTurnAccountTick = m_dwStartTick = 0;
  // m_dwSeatOptions3 is cleared by a partial reset too, unlike the first two option arrays, so it
  // must be filled again for each hand that needs it.
  for (int* array : {m_nSeatArray1, m_nTurnTime, m_nSeatArray3, m_nSeatArray4, m_nSeatArray5, m_dwSeatOptions3}) {
    std::fill(array, array + kLogicMaxSeats, 0);
  }
  m_nSettleMode = 0;
  std::fill(std::begin(m_nValueArray), std::end(m_nValueArray), 0);
  std::fill(std::begin(m_nSeatMultiplier), std::end(m_nSeatMultiplier), 0);
  std::fill(std::begin(m_nSeatCounter), std::end(m_nSeatCounter), 0);
}

// Deletes the record whatever its bLooker says, but takes the id out of one looker map only. The
// seat must be the one given to AddPlayer, or another map would keep a pointer to the deleted
// record.
void CTableLogic::RemoveLooker(int userId, int seat) {
  TablePlayer* player = nullptr;
  if (m_players.Lookup(userId, player)) {
    m_players.RemoveKey(userId);
    for (TablePlayer*& seated : m_pSeatPlayer) {
      if (seated == player) seated = nullptr;  // no dangling seat
    }
    delete player;
  }
  if (seat >= 0 && seat < kLogicMaxSeats) m_lookers[seat].RemoveKey(userId);
}

// With deleteRecord FALSE the user only leaves the looker maps; the record and any seat stay. With
// TRUE the seat pointers are cleared before the delete, since they do not own the record.
void CTableLogic::RemoveUser(int userId, BOOL deleteRecord) {
  if (deleteRecord) {
    TablePlayer* player = nullptr;
    if (m_players.Lookup(userId, player)) {
      m_players.RemoveKey(userId);
      for (TablePlayer*& seated : m_pSeatPlayer) {
        if (seated == player) seated = nullptr;
      }
      delete player;
    }
  }
  for (auto& map : m_lookers) map.RemoveKey(userId);
}

BOOL CTableLogic::IsPlayer(int userId) const { return FindPlayer(userId) != nullptr; }

BOOL CTableLogic::IsLooker(int userId) const { return FindLooker(userId) != nullptr; }

// Returns null for a looker-on as well as for an unknown id. The map keeps ownership, so the
// pointer is good only until the user is removed or replaced.
TablePlayer* CTableLogic::FindPlayer(int userId) const {
  TablePlayer* player = nullptr;
  return m_players.Lookup(userId, player) && player && !player->bLooker ? player : nullptr;
}

TablePlayer* CTableLogic::FindLooker(int userId) const {
  TablePlayer* player = nullptr;
  return m_players.Lookup(userId, player) && player && player->bLooker ? player : nullptr;
}

// ---- a hand --------------------------------------------------------------------------------

void CTableLogic::ThrowDice() {
  RollDicePair(&m_nDice[0], &m_nDice[1], 0);
  RollDicePair(&m_nDice[2], &m_nDice[3], 1);
}

int CTableLogic::StartGame(int* outSeat, int startParam, int baseDeposit, int feePerHundred, int maxLoss,
                           int lossPercent, int scoreLimit, int feeMode, int fixedFee, int stakeCap,
                           int maxTurnSeconds) {
  // Runs before any field changes, so a refusal for an empty seat leaves the round and settings as
  // they were. The code below also relies on it when it reads m_pSeatPlayer without a null test.
  for (int seat = 0; seat < m_nSeatCount; ++seat) {
    if (!m_pSeatPlayer[seat]) {
      if (outSeat) *outSeat = seat;
      return LOGIC_ERR_SEAT_EMPTY;
    }
  }
  ++m_nRound;
  m_dwStartTick = GetTickCount();
  m_nBaseRate = ComputeBaseRate();
  m_bAllOption4000 = AllHaveBits(m_dwSeatOptions, m_nSeatCount, 0x4000);
  m_bDepositGame = AllHaveBits(m_dwSeatOptions, m_nSeatCount, 4);
  m_bAnyOption400 = AnyHasBits(m_dwSeatOptions, m_nSeatCount, 0x400);
  m_bAnyOptions2Bit1 = AnyHasBits(m_dwSeatOptions2, m_nSeatCount, 1);
  m_nStartParam = startParam;
  m_nBaseDeposit = baseDeposit;
  m_nFeePerHundred = feePerHundred;
  m_nMaxLoss = maxLoss;
  m_nLossPercent = lossPercent;
  m_nScoreLimit = scoreLimit;
  m_nFeeMode = feeMode;
  m_nFixedFee = fixedFee;
  m_nStakeCap = stakeCap;
  m_nMaxTurnSeconds = maxTurnSeconds;
  if (m_bDepositGame) {
    m_bFreeStake = AllHaveBits(m_dwSeatOptions, m_nSeatCount, 2);
    if (!(m_dwRuleFlags & RULE_NO_DEPOSIT_CHECK)) {
      // ComputeStake reads m_bFreeStake, m_nFeeMode and m_nStakeCap, so these must be stored
      // first. With RULE_NO_DEPOSIT_CHECK set, both the stake computation and the deposit test are
      // skipped.
      m_nStake = ComputeStake(startParam);
      for (int seat = 0; seat < m_nSeatCount; ++seat) {
        if (m_pSeatPlayer[seat]->nDeposit < m_nBaseDeposit) {
          if (outSeat) *outSeat = seat;
          return LOGIC_ERR_DEPOSIT_LOW;
        }
      }
    }
  }
  ThrowDice();
  // BeginHand picks the banker and so must come before GiveTurnToBanker.
  BeginHand();
  PrepareDraws();
  BeginPlay();
  GiveTurnToBanker();
  AssignOwnTeams();
  GetHandNo();
  VekMakeRandomId(m_szGameId);
  return 1;
}

int CTableLogic::EndHand(const int* result, int x) {
  // The banker and the hooks come before Reset(FALSE), which clears the settle mode, multipliers
  // and dice that an override may want to read. The banker and last result survive that reset. A
  // null result counts as a last result of 0.
  m_nBanker = NextHandBanker(result, x);
  ResultFlagsHook1();
  ResultFlagsHook2();
  m_nLastResult = SecondOf(result);
  Reset(FALSE);
  return 1;
}

int CTableLogic::NextHandBanker(const int*, int) { return RandomBelow(m_nSeatCount); }

// Not a plain getter: in round 1 it sets the hand number to 1. In later rounds this level leaves
// the number alone.
int CTableLogic::GetHandNo() {
  if (m_nRound == 1) m_nHandNo = 1;
  return m_nHandNo;
}

int CTableLogic::GetHandNoRaw(const int*) { return m_nHandNo; }

// ---- records ------------------------------------------------------------------------------

int CTableLogic::BuildStateRecord(void* buffer, int size, int, BOOL) {
  // The size comes from a virtual method, so a derived class can ask for a longer record. The
  // whole length is zeroed, but only the level-0 struct is copied in; the rest stays zero for the
  // derived class to fill.
  const int need = GetStateRecordSize();
  if (!buffer || size < need) return 0;
  std::memset(buffer, 0, static_cast<size_t>(need));
  TableStateLevel0 s{};
  s.nBaseStake = m_nBaseStake;
  s.nScoreUnit = m_nScoreUnit;
  s.nSeatCount = m_nSeatCount;
  s.nRuleFlags = static_cast<int32_t>(m_dwRuleFlags);
  s.nCounterLimit = m_nCounterLimit;
  std::copy_n(m_nSeatValue, 8, s.nSeatValue);
  std::copy_n(m_dwSeatOptions, 8, s.nSeatOptions);
  s.nFreeStake = m_bFreeStake;
  s.nDepositGame = m_bDepositGame;
  s.nAllOption4000 = m_bAllOption4000;
  s.nStartParam = m_nStartParam;
  s.nBaseDeposit = m_nBaseDeposit;
  s.nFeePerHundred = m_nFeePerHundred;
  s.nMaxLoss = m_nMaxLoss;
  s.nLossPercent = m_nLossPercent;
  s.nHandNo = m_nHandNo;
  s.nRound = m_nRound;
  s.nBanker = m_nBanker;
  std::copy_n(m_nTeam, 8, s.nTeam);
  std::copy_n(m_nDice, 4, s.nDice);
  s.nState = static_cast<int32_t>(m_dwState);
  s.nTurnSeat = m_nTurnSeat;
  std::copy_n(m_nTurnTime, 8, s.nTurnTime);
  std::copy_n(m_nSeatArray3, 8, s.nSeatArray3);
  std::copy_n(m_nSeatArray4, 8, s.nSeatArray4);
  std::copy_n(m_dwSeatOptions3, 8, s.nSeatOptions3);
  s.nBaseRate = m_nBaseRate;
  s.nStake = m_nStake;
  s.nSettleMode = m_nSettleMode;
  std::copy_n(m_nValueArray, 8, s.nValueArray);
  std::copy_n(m_nSeatMultiplier, 8, s.nSeatMultiplier);
  std::copy_n(m_nSeatCounter, 8, s.nSeatCounter);
  // Time since the turn clock last started, or 0 while nobody has the turn. The unsigned
  // subtraction stays right when the tick counter wraps.
  s.nCurrentTurnMs = (m_nTurnSeat >= 0 && m_dwTurnTick != 0) ? static_cast<int32_t>(GetTickCount() - m_dwTurnTick) : 0;
  s.nLastResult = m_nLastResult;
  s.nAnyOptions2Bit1 = m_bAnyOptions2Bit1;
  std::memcpy(buffer, &s, sizeof(s));
  return need;
}

// This level has no data for the reply, so it blanks the buffer and reports 0 bytes.
int CTableLogic::BuildEnterReply(void* buffer, int size, int, BOOL) {
  if (buffer && size > 0) std::memset(buffer, 0, static_cast<size_t>(size));
  return 0;
}

int CTableLogic::BuildStartRecord(void* buffer, int size, int, BOOL) {
  if (buffer && size > 0) std::memset(buffer, 0, static_cast<size_t>(size));
  return 0;
}

// ---- teams and seats ------------------------------------------------------------------------

int CTableLogic::TeamOf(int seat) const { return seat >= 0 && seat < m_nSeatCount ? m_nTeam[seat] : -1; }

// Counts a seat only if no earlier seat has the same team: teams 0, 1, 0, 1 give 2.
int CTableLogic::CountTeams() const {
  int count = 0;
  for (int seat = 0; seat < m_nSeatCount; ++seat) {
    bool seen = false;
    for (int earlier = 0; earlier < seat; ++earlier) seen = seen || m_nTeam[earlier] == m_nTeam[seat];
    if (!seen) ++count;
  }
  return count;
}

int CTableLogic::TeamSize(int team) const {
  return static_cast<int>(std::count(m_nTeam, m_nTeam + m_nSeatCount, team));
}

int CTableLogic::SeatsOutsideTeam(int team) const { return m_nSeatCount - TeamSize(team); }

// Walks in turn order and stops on coming back to the start, so the starting seat itself is never
// returned. With four seats in teams 0, 1, 0, 1, seat 0 and team 0, it passes seat 3 and returns
// 2.
int CTableLogic::NextSeatInTeam(int seat, int team) const {
  // Without this check a seat outside the table would never be met again by the walk, and the loop
  // could run for ever.
  if (!IsValidSeat(seat)) return -1;
  for (int s = NextSeat(seat); s != seat; s = NextSeat(s)) {
    if (m_nTeam[s] == team) return s;
  }
  return -1;
}

int CTableLogic::NextSeatNotInTeam(int seat, int team) const {
  if (!IsValidSeat(seat)) return -1;
  for (int s = NextSeat(seat); s != seat; s = NextSeat(s)) {
    if (m_nTeam[s] != team) return s;
  }
  return -1;
}

void CTableLogic::AssignOwnTeams() {
  for (int seat = 0; seat < m_nSeatCount; ++seat) m_nTeam[seat] = seat;
}

int CTableLogic::NextSeat(int seat) const {
  if (m_nSeatCount < 1) return -1;
  // Adding the seat count before subtracting 1 keeps the sum from going negative: with four seats,
  // seat 0 gives 3, and -1 gives 2.
  const int r = (seat % m_nSeatCount + m_nSeatCount - 1) % m_nSeatCount;
  return r < 0 ? r + m_nSeatCount : r;
}

int CTableLogic::PrevSeat(int seat) const {
  if (m_nSeatCount < 1) return -1;
  const int r = (seat % m_nSeatCount + 1) % m_nSeatCount;
  // The remainder of a negative number is negative in C++, so it is lifted back into range: with
  // four seats, -3 gives -2 and then 2.
  return r < 0 ? r + m_nSeatCount : r;
}

// ---- turn and state -----------------------------------------------------------------------------

void CTableLogic::SetTurnSeat(int seat) {
  // Giving the turn to the seat that already has it must not restart its clock.
  if (seat == m_nTurnSeat) return;
  const DWORD now = GetTickCount();
  if (m_nTurnSeat >= 0 && m_nTurnSeat < kLogicMaxSeats && m_dwTurnAccountTick != 0) {
    // Charges the outgoing seat from the account tick, not from m_dwTurnTick: RestartTurnClock
    // moves only the latter, so a restarted clock loses no thinking time. A turn from tick 5000 to
    // 8500 adds 3500 ms.
    const DWORD spent = now - m_dwTurnAccountTick;
    const int64_t total = static_cast<int64_t>(m_nTurnTime[m_nTurnSeat]) + spent;
    m_nTurnTime[m_nTurnSeat] = static_cast<int>(std::min<int64_t>(total, INT32_MAX));
  }
  m_nTurnSeat = seat;
  m_dwTurnTick = m_dwTurnAccountTick = now;
}

int CTableLogic::GiveTurnToBanker() {
  SetTurnSeat(m_nBanker);
  return GetTurnSeat();
}

// The state tick is renewed even if no bit changes; TouchState passes 0 for just that effect.
DWORD CTableLogic::SetStateBits(DWORD bits) {
  m_dwState |= bits;
  m_dwStateTick = GetTickCount();
  return m_dwState;
}

DWORD CTableLogic::ClearStateBits(DWORD bits) {
  m_dwState &= ~bits;
  m_dwStateTick = GetTickCount();
  return m_dwState;
}

DWORD CTableLogic::SetState(DWORD value) {
  m_dwState = value;
  m_dwStateTick = GetTickCount();
  return m_dwState;
}

int CTableLogic::ScoreHand(GameResultRecord&) { return 0; }

int CTableLogic::BankerKeepsBank(const GameResultRecord&, int winner) const {
  if (!IsValidSeat(winner)) return 0;
  const int bankerTeam = TeamOf(m_nBanker);
  const int winnerTeam = TeamOf(winner);
  // Mode 1 keeps the bank when the winner is in the banker's team, modes 4 and 8 when he is
  // outside it. Other modes, such as the 2 set by SetSoloMode, never keep it.
  switch (m_nSettleMode) {
    case 1: return winnerTeam == bankerTeam;
    case 4:
    case 8: return winnerTeam != bankerTeam;
    default: return 0;
  }
}

// With a limit of 3, three calls for a seat return 1 and the fourth returns 0. Reset clears the
// counters, so the limit applies per hand.
int CTableLogic::BumpSeatCounter(int seat) {
  if (!IsValidSeat(seat) || m_nSeatCounter[seat] >= m_nCounterLimit) return 0;
  ++m_nSeatCounter[seat];
  return 1;
}

void CTableLogic::SetTeamMode(int, BOOL flag) { m_nSettleMode = flag ? 8 : 4; }

void CTableLogic::SetSoloMode(int) { m_nSettleMode = 2; }

// Decides whom an action counts for when a seat off turn asks: that seat while the window is open,
// afterwards the seat on turn. With 10 seconds, 10000 ms still gives the asking seat and 10001 ms
// does not.
int CTableLogic::ResolveActor(int seat, int seconds) const {
  if (seat == m_nTurnSeat) return seat;
  const int64_t window = static_cast<int64_t>(seconds) * 1000;
  if (static_cast<int64_t>(static_cast<DWORD>(GetTickCount() - m_dwTurnTick)) <= window) return seat;
  return m_nTurnSeat;
}

// For the same seat the answer is -x, not a truth value, so callers must allow for more than 0 and
// 1.
int CTableLogic::IsOpponent(int a, int b, int x) const {
  if (a != b) return TeamOf(a) != TeamOf(b);
  return -x;
}

BOOL CTableLogic::AllReadyToGoOn() const {
  if (m_dwRuleFlags & RULE_JOKER_SINGLE_WAIT_SELF_DRAWN) return 1;
  // One seat with the bit is enough, and the rule flag above answers 1 without looking at the
  // seats.
  return AnyHasBits(m_dwSeatOptions, m_nSeatCount, 0x100000);
}

// Reads the options as they are now, whereas m_bDepositGame keeps the answer found at StartGame.
BOOL CTableLogic::NotAllHaveOption4() const { return !AllHaveBits(m_dwSeatOptions, m_nSeatCount, 4); }

BOOL CTableLogic::AnySeatOption400() const { return AnyHasBits(m_dwSeatOptions, m_nSeatCount, 0x400) ? 1 : 0; }

BOOL CTableLogic::AnySeatOptions2Bit1() const { return AnyHasBits(m_dwSeatOptions2, m_nSeatCount, 1) ? 1 : 0; }

// Looks in the player map directly, so lookers-on get their value too; an unknown id gives 0.
int CTableLogic::GetPlayerValue(int userId) const {
  TablePlayer* player = nullptr;
  if (!m_players.Lookup(userId, player) || !player || player->nUserId != userId) return 0;
  return player->nSeedB;
}

BOOL CTableLogic::StartedWithin(int seconds) const {
  if (seconds == 0) return 0;
  const int64_t passed = static_cast<DWORD>(GetTickCount() - m_dwStartTick);
  // The limit itself is outside: for 30 seconds, 29999 ms passes and 30000 ms does not.
  return passed < static_cast<int64_t>(seconds) * 1000;
}

int CTableLogic::SeatScore(int seat) const {
  return IsValidSeat(seat) && m_pSeatPlayer[seat] ? m_pSeatPlayer[seat]->nScore : 0;
}

int CTableLogic::SeatDeposit(int seat) const {
  return IsValidSeat(seat) && m_pSeatPlayer[seat] ? m_pSeatPlayer[seat]->nDeposit : 0;
}
