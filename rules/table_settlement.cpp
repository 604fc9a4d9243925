// The money side of the table: base rate and stake, the level-0 words of a
// hand's result, loss caps, fees, levels and their titles, result rows.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "rules/logic_utils.h"
#include "rules/table_logic.h"
#include "rules/tiles.h"

namespace {

// Casting a NaN or an out-of-range double to int is undefined, so both are dealt with first: NaN
// gives 0 and 3000000000 gives 2147483647. The 64-bit sums passed in convert to double on the way.
int ClampToInt(double v) {
  if (std::isnan(v)) return 0;
  return static_cast<int>(std::clamp(v, static_cast<double>(INT_MIN), static_cast<double>(INT_MAX)));
}

}  // namespace

int CTableLogic::ComputeBaseRate() {
  int scores[kLogicMaxSeats] = {};
  for (int seat = 0; seat < m_nSeatCount; ++seat) scores[seat] = SeatScore(seat);
  return LevelRateOfMinimum(scores, 0, m_nSeatCount, m_nScoreUnit);
}

int CTableLogic::ComputeStake(int multiplier) {
  int deposits[kLogicMaxSeats] = {};
  for (int seat = 0; seat < m_nSeatCount; ++seat) deposits[seat] = SeatDeposit(seat);
  // Multiplied in 64 bits so that a large stake reaches the cap and the clamp without overflowing.
  int64_t stake = static_cast<int64_t>(StakeOfDeposits(deposits, m_bFreeStake ? 0 : m_nBaseStake)) * multiplier;
  // The cap counts only in fee modes 0 and 1, and 0 means no cap: 200 times 3 is 600, which a cap
  // of 500 cuts to 500.
  if ((m_nFeeMode == 0 || m_nFeeMode == 1) && m_nStakeCap != 0) stake = std::min<int64_t>(stake, m_nStakeCap);
  return ClampToInt(stake);
}

void CTableLogic::LevelsAfter(const int* scores, const int* changes, int* out) const {
  for (int seat = 0; seat < m_nSeatCount; ++seat) {
    out[seat] = ScoreLevel(ClampToInt(static_cast<int64_t>(scores[seat]) + changes[seat]), m_nScoreUnit);
  }
}

int CTableLogic::RateOfScores(const int* scores, int x) const {
  return LevelRateOfMinimum(scores, x, m_nSeatCount, m_nScoreUnit);
}

int CTableLogic::StakeOfDeposits(const int* deposits, int value) const {
  return StakeOfMinimum(deposits, value, m_nSeatCount);
}

// Reads nLevelAfter, so the levels must already be in the record.
void CTableLogic::FillLevelTitles(GameResultRecord& record, int, const LevelTitleMap& titles) const {
  for (int seat = 0; seat < m_nSeatCount; ++seat) {
    LookupNameRecord(titles, record.nLevelAfter[seat], record.szLevelTitle[seat], sizeof(record.szLevelTitle[seat]));
  }
}

void CTableLogic::FillStartParamStake(GameResultRecord& record) {
  // Uses the players' deposits at the time of the call. In FinishResult that is after the result
  // has been applied, unless the players were to be kept as they are.
  record.nStartParamStake = ComputeStake(m_nStartParam);
}

int CTableLogic::SumOverSeats(const int* values) const {
  int64_t sum = 0;
  for (int seat = 0; seat < m_nSeatCount; ++seat) sum += values[seat];
  return ClampToInt(sum);
}

// Cuts each loss to what may be lost and takes the unpaid part back from the winners in proportion
// to their winnings. Changes of 300, 100, -400 and 0 with a cap of 200 leave 200 unpaid; the
// winners give back 150 and 50, so the result is 150, 50, -200 and 0.
int CTableLogic::CapLosses(const int* deposits, int* changes) {
  double entry[kLogicMaxSeats] = {};
  double winnings = 0;
  for (int seat = 0; seat < m_nSeatCount; ++seat) {
    // Shares are worked out from the changes as they came in, so an earlier loser's refund does
    // not alter the proportions for the next one.
    entry[seat] = changes[seat];
    if (changes[seat] > 0) winnings += changes[seat];
  }
  // The zero-seat test is needed because min_element on an empty range gives no element to read.
  const int lowest = m_nSeatCount > 0 ? *std::min_element(deposits, deposits + m_nSeatCount) : 0;
  for (int seat = 0; seat < m_nSeatCount; ++seat) {
    // With RULE_LOSS_CAP each seat is bound by its own deposit, otherwise all are bound by the
    // lowest deposit at the table.
    const int64_t cap = std::max(0, (m_dwRuleFlags & RULE_LOSS_CAP) ? deposits[seat] : lowest);  // a debt is no cap
    if (changes[seat] >= 0 || changes[seat] + cap >= 0) continue;
    const double unpaid = -static_cast<double>(changes[seat] + cap);
    changes[seat] = ClampToInt(-cap);
    // Without winners there is nobody to take from, and the division below would have a zero
    // divisor. The loss stays capped.
    if (winnings <= 0) continue;
    for (int winner = 0; winner < m_nSeatCount; ++winner) {
      if (entry[winner] <= 0) continue;
      // Rounding up means the winners never keep a fraction that nobody paid. With several losers
      // this could take slightly more than a winner has, hence the floor of 0 on the next line.
      const int back = ClampToInt(std::ceil(unpaid / winnings * entry[winner]));
      changes[winner] = std::max(0, ClampToInt(static_cast<int64_t>(changes[winner]) - back));
    }
  }
  return SumOverSeats(changes);
}

// Takes fees out of changes and adds them to whatever fees already holds, so the caller must
// supply starting values. Modes other than 1 and 6 take nothing and return 0.
int CTableLogic::DeductFees(int* changes, int* fees) {
  int64_t total = 0;
  if (m_nFeeMode == 1) {
    int64_t shortfall = 0;
    for (int seat = 0; seat < m_nSeatCount; ++seat) {
      // A seat that has nothing left pays nothing rather than receiving a negative fee.
      const int64_t available = std::max<int64_t>(0, static_cast<int64_t>(SeatDeposit(seat)) + changes[seat]);
      const int64_t fee = std::min<int64_t>(available, m_nFixedFee);
      // With a fixed fee of 10, a seat that has only 4 pays 4 and adds 6 to the shortfall.
      if (available < m_nFixedFee) shortfall += m_nFixedFee - available;
      changes[seat] = ClampToInt(changes[seat] - fee);
      fees[seat] = ClampToInt(fees[seat] + fee);
      total += fee;
    }
    // Seats still ahead make up the shortfall in seat order, each down to a change of 0 at most.
    // What they cannot cover is not collected, and total holds only what was taken.
    for (int seat = 0; seat < m_nSeatCount && shortfall > 0; ++seat) {
      if (changes[seat] <= 0) continue;
      const int64_t take = std::min<int64_t>(shortfall, changes[seat]);
      changes[seat] = ClampToInt(changes[seat] - take);
      fees[seat] = ClampToInt(fees[seat] + take);
      shortfall -= take;
      total += take;
    }
  } else if (m_nFeeMode == 6) {
    for (int seat = 0; seat < m_nSeatCount; ++seat) {
      const int64_t c = changes[seat];
      if (c <= 0) continue;
      // Only full hundreds count: at 2 per hundred, a win of 250 pays 4. A win of 100 or less pays
      // nothing.
      const int64_t hundreds = c / 100;
      const int64_t perHundred = static_cast<int64_t>(m_nFeePerHundred) * hundreds;
      int64_t fee = perHundred;
      if (c < 101) fee = 0;
      else if (c > 100000) fee = 5 * perHundred;
      else if (c > 10000) fee = static_cast<int64_t>(std::ceil(static_cast<double>(c) * 0.00005)) * perHundred;
      // Holds the raised rates to MaxFeePerHundred. At 2 per hundred, a win of 30000 doubles its
      // 600 to 1200, below the limit of 1500 that 5 per hundred gives; a win of 200000 would reach
      // 20000 and is held to 10000.
      fee = std::min<int64_t>(fee, MaxFeePerHundred() * hundreds);
      changes[seat] = ClampToInt(c - fee);
      fees[seat] = ClampToInt(fees[seat] + fee);
      total += fee;
    }
  }
  return ClampToInt(total);
}

int CTableLogic::CheckZeroSum(int* changes, int* fees, int tolerance) {
  // BuildResultRecord passes the total fee as tolerance. Changes of 95 and -100 with a fee of 5
  // add up to 0 and pass; 100 and -90 without a fee give 10, more paid out than taken in, so all
  // changes and fees are wiped. A negative sum passes.
  const int64_t sum = static_cast<int64_t>(SumOverSeats(changes)) + tolerance;
  if (sum < 1) return 1;
  std::fill(changes, changes + m_nSeatCount, 0);
  std::fill(fees, fees + m_nSeatCount, 0);
  return 0;
}

void CTableLogic::ApplyResultToPlayers(const GameResultRecord& record) {
  for (int seat = 0; seat < m_nSeatCount; ++seat) {
    TablePlayer* player = m_pSeatPlayer[seat];
    if (!player) continue;
    // The score is set from the record's starting score, but the deposit below is added to the
    // current one, so a record must be applied only once.
    player->nScore = ClampToInt(static_cast<int64_t>(record.nScoreBefore[seat]) + record.nPointChange[seat]);
    player->nTitleKey = record.nLevelAfter[seat];
    if (m_bDepositGame && m_nStake != 0) {
      player->nDeposit = std::max(0, ClampToInt(static_cast<int64_t>(player->nDeposit) + record.nMoneyChange[seat]));
    }
  }
}

void CTableLogic::ClearResultColumns(GameResultRecord& record) {
  for (int seat = 0; seat < m_nSeatCount; ++seat) {
    record.nPointChange[seat] = 0;
    record.nMoneyChange[seat] = 0;
    // Falls back to the player's present title key, so that the titles filled in afterwards match
    // an unchanged score.
    record.nLevelAfter[seat] = m_pSeatPlayer[seat] ? m_pSeatPlayer[seat]->nTitleKey : 0;
  }
}

void CTableLogic::FillSeatResultRows(const GameResultRecord& record, const LevelTitleMap* titles, int* rows) {
  int seconds = 0, minutes = 0;
  // Measures from the start tick, which Reset clears, so the rows must be built before EndHand.
  GetGameTime(&seconds, &minutes);
  for (int seat = 0; seat < m_nSeatCount; ++seat) {
    int* row = rows + kResultRowInts * seat;
    row[0] = m_pSeatPlayer[seat] ? m_pSeatPlayer[seat]->nUserId : 0;
    row[1] = m_nTableId;
    row[2] = m_nBaseStake;
    row[3] = seat;
    row[5] = record.nBaseRate;
    row[6] = record.nStake;
    row[7] = record.nScoreBefore[seat];
    row[8] = record.nDeposit[seat];
    row[9] = minutes;
    row[10] = seconds;
    row[11] = 1;
    row[12] = 0;
    const int change = record.nPointChange[seat];
    row[13] = change > 0;
    row[14] = change < 0;
    row[15] = change == 0;
    row[16] = change;
    row[17] = record.nMoneyChange[seat];
    row[18] = record.nLevelAfter[seat];
    char title[16] = {};
    if (titles) LookupNameRecord(*titles, record.nLevelAfter[seat], title, sizeof(title));
    // The 16 title bytes fill words 19 to 22, right up to the fee in word 23. Without a title map
    // they are all zero.
    std::memcpy(&row[19], title, sizeof(title));
    row[23] = record.nFee[seat];
  }
}

int CTableLogic::GetGameTime(int* seconds, int* minutes) {
  // The replacement value is stored in the member, so later calls use it too.
  if (m_nMaxTurnSeconds < 1) m_nMaxTurnSeconds = 60000;
  return TurnElapsed(m_dwStartTick, seconds, minutes, m_nMaxTurnSeconds);
}

int CTableLogic::ApplyPointValues(GameResultRecord&) { return 0; }

void CTableLogic::AddChanges(const int* points, const int* money, int* totalPoints, int* totalMoney) const {
  for (int seat = 0; seat < m_nSeatCount; ++seat) {
    totalPoints[seat] = ClampToInt(static_cast<int64_t>(totalPoints[seat]) + points[seat]);
    // Money moves only in a deposit game with a stake, the same condition under which
    // ApplyResultToPlayers touches deposits.
    if (m_bDepositGame && m_nStake != 0) {
      totalMoney[seat] = ClampToInt(static_cast<int64_t>(totalMoney[seat]) + money[seat]);
    }
  }
}

// Points are negative for a loss. With stake 10, -8 points make -80; a deposit of 50 limits that
// to -50 and a maximum loss of 30 to -30. The fee is taken from the limited amount: 5 percent of
// 30 gives 1 after truncation.
int CTableLogic::LossForSeat(int seat, int points, int* fee) const {
  int64_t amount = static_cast<int64_t>(m_nStake) * points;
  const int64_t deposit = SeatDeposit(seat);
  if (deposit < -amount) amount = -deposit;
  if (m_nMaxLoss != 0 && -amount > m_nMaxLoss) amount = -static_cast<int64_t>(m_nMaxLoss);
  if (fee) *fee = ClampToInt(-(amount * m_nLossPercent / 100));
  return ClampToInt(amount);
}

int CTableLogic::ShareOf(int receiver, int payer, int amount) const {
  if (receiver == payer) return 0;
  const int team = TeamOf(payer);
  const int outside = SeatsOutsideTeam(team);
  if (outside <= 0) return 0;  // the payer's team covers every seat: nobody to share with
  int share = amount / outside;
  // The next seat outside the payer's team takes the remainder, so the shares of the seats outside
  // add up to the amount. With four separate teams and payer 0, an amount of 100 gives seat 3 34
  // and seats 1 and 2 33 each.
  if (receiver == NextSeatNotInTeam(payer, team)) share += amount % outside;
  return share;
}

int CTableLogic::BuildPlayerList(int* out, const LevelTitleMap& titles) const {
  if (!AllHaveBits(m_dwSeatOptions3, m_nSeatCount, 1)) return 0;
  out[0] = m_nSeatCount;
  for (int seat = 0; seat < m_nSeatCount; ++seat) {
    // Rows start after the 5 head words, so seat 2 begins at word 31. Head words 1 to 4 are left
    // to the caller.
    int* row = out + kPlayerListHead + kPlayerRowInts * seat;
    const TablePlayer* player = m_pSeatPlayer[seat];
    row[0] = player ? player->nUserId : 0;
    row[1] = seat;
    row[2] = player ? player->nScore : 0;
    row[3] = player ? player->nDeposit : 0;
    row[4] = player ? player->nTitleKey : 0;
    char title[32] = {};
    LookupNameRecord(titles, row[4], title, sizeof(title));
    // The 32 title bytes are 8 words, which fill words 5 to 12 and end the row exactly.
    std::memcpy(&row[5], title, sizeof(title));
  }
  return 1;
}

BOOL CTableLogic::ScoreLimitReached(const GameResultRecord& record) const {
  // A limit of 0 switches the test off. What is compared is the money change of this one record,
  // not a running total.
  if (!(m_dwRuleFlags & RULE_JOKER_PUNG_WAIT_SELF_DRAWN) || m_nScoreLimit == 0) return 0;
  for (int seat = 0; seat < m_nSeatCount; ++seat) {
    if (record.nMoneyChange[seat] >= m_nScoreLimit) return 1;
  }
  return 0;
}

int CTableLogic::BuildResultRecord(GameResultRecord& r) {
  r.nResultFlags = m_nSettleMode;
  r.nSeatCount = m_nSeatCount;
  r.nRound = m_nRound;
  r.nBanker = m_nBanker;
  std::copy_n(m_nTeam, 8, r.nTeam);
  std::copy_n(m_nValueArray, 8, r.nSeatValue);
  std::copy_n(m_nSeatMultiplier, 8, r.nSeatMultiplier);
  r.nBaseRate = m_nBaseRate;
  r.nStake = m_nStake;
  for (int seat = 0; seat < m_nSeatCount; ++seat) {
    r.nScoreBefore[seat] = SeatScore(seat);
    r.nDeposit[seat] = SeatDeposit(seat);
    r.nRateByMultiplier[seat] = ClampToInt(static_cast<int64_t>(m_nBaseRate) * m_nSeatMultiplier[seat]);
    r.nStakeByMultiplier[seat] = ClampToInt(static_cast<int64_t>(m_nSeatMultiplier[seat]) * m_nStake);
  }
  // Adds to the changes already in the record, so points entered by a derived class are kept;
  // building twice into the same record would count them twice.
  AddChanges(r.nRateByMultiplier, r.nStakeByMultiplier, r.nPointChange, r.nMoneyChange);
  ScoreHand(r);
  // The levels above have written the first winner before this level runs.
  r.nBankerKeepsBank = BankerKeepsBank(r, r.nFirstWinner);
  // Last step that may alter points or money before the settlement. Losses are capped first, since
  // the fees depend on what is left, and the zero-sum check needs the fee total.
  ApplyPointValues(r);
  if (m_bDepositGame && m_nStake != 0) {
    CapLosses(r.nDeposit, r.nMoneyChange);
    const int totalFee = DeductFees(r.nMoneyChange, r.nFee);
    CheckZeroSum(r.nMoneyChange, r.nFee, totalFee);
  }
  // Has to follow all point changes, as the new level comes from the final score.
  LevelsAfter(r.nScoreBefore, r.nPointChange, r.nLevelAfter);
  r.nResultHooks |= ResultFlagsHook1() | ResultFlagsHook2();
  return 1;
}

int CTableLogic::FinishResult(GameResultRecord& record, int x, BOOL keepPlayers, const LevelTitleMap& titles) {
  BuildResultRecord(record);
  // With keepPlayers the changes are blanked and the players stay untouched; otherwise the result
  // is written to their records.
  if (keepPlayers) ClearResultColumns(record);
  else ApplyResultToPlayers(record);
  FillLevelTitles(record, x, titles);
  FillStartParamStake(record);
  return 1;
}

int CTableLogic::BuildResultMessage(const GameResultRecord& record, const LevelTitleMap* titles, int value, int* head,
                                    int* rows) {
  head[0] = m_nSeatCount;
  head[1] = m_nTableId;
  head[2] = value;
  // The flags are added with OR, so the caller must clear head[4] beforehand; both conditions
  // together give 3. head[3] is not written.
  if (NotAllHaveOption4()) head[4] |= 1;
  if (ScoreLimitReached(record)) head[4] |= 2;
  for (int seat = 0; seat < m_nSeatCount; ++seat) {
    rows[kResultRowInts * seat + 1] = m_nTableId;
    // FillSeatResultRows leaves word 4 alone, so the value set here survives the call below.
    rows[kResultRowInts * seat + 4] = value;
  }
  FillSeatResultRows(record, titles, rows);
  return 1;
}
