/*
 * Adapts the table logic of CMJTableLogic to this variant; many methods run the base step and then
 * adjust its outcome. A discard opens a claim window: seats without a claim count as answered at
 * once, the others claim or pass. The MustWait methods hold a claim in m_nHeldClaim while a
 * stronger one may still come, and the Validate methods refuse a claim that ranks below a held
 * one. A finished hand is priced by ScorePatterns, turned into payments by ScoreHand and copied
 * into the result records.
 */
#include "rules/mj_variant_logic.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "net/vek_log.h"
#include "platform/kernel/clock.h"
#include "rules/logic_utils.h"

int MJVariantTileSuit(TileId tile, DWORD ruleFlags) { return TileSuit(tile, ruleFlags); }

int MJVariantTileRank(TileId tile, DWORD ruleFlags) { return TileRank(tile, ruleFlags); }

CMJVariantLogic::CMJVariantLogic(int tableId, int baseStake, int scoreUnit, int seatCount, DWORD ruleFlags,
                                 int tableOption, int counterLimit, int totalTiles, int copiesPerCode,
                                 int maxHandTiles, int setAsideTiles, int codeLimit, int countStride, int codeLimit2,
                                 const int* optionTable, int turnSeconds, int tableOption3, int tableOption2,
                                 int bidHigh, int bidLow, int defaultBid, int claimTimeout, int param23,
                                 int winPatternMask, int specialPatternMask, TileFaceFn suitFn, TileFaceFn rankFn,
                                 TileCodeTestFn isFlowerFn, TileCodeTestFn isHonourFn, TileCodeTestFn isJokerFn,
                                 SubstituteCodeFn substituteFn)
    : CMJTableLogic(tableId, baseStake, scoreUnit, seatCount, ruleFlags, tableOption, counterLimit, totalTiles,
                    copiesPerCode, maxHandTiles, setAsideTiles, codeLimit, countStride, codeLimit2, optionTable,
                    turnSeconds, tableOption3, tableOption2, bidHigh, bidLow, defaultBid, claimTimeout, param23,
                    winPatternMask, specialPatternMask, suitFn, rankFn, isFlowerFn, isHonourFn, isJokerFn,
                    substituteFn) {
  // The base constructor cannot dispatch to this class's Reset, so the variant's own arrays are
  // cleared here.
  CMJVariantLogic::Reset(TRUE);
}

CMJVariantLogic::~CMJVariantLogic() { CMJVariantLogic::Reset(TRUE); }

void CMJVariantLogic::Reset(BOOL full) {
  CMJTableLogic::Reset(full);
  std::memset(m_nPassedCodes, 0, sizeof(m_nPassedCodes));
  std::fill(std::begin(m_nHeldClaim), std::end(m_nHeldClaim), 0);
  std::fill(std::begin(m_bAnswered), std::end(m_bAnswered), 0);
  std::memset(m_nClaimCounts, 0, sizeof(m_nClaimCounts));
}

int CMJVariantLogic::PrepareDraws() {
  CMJTableLogic::PrepareDraws();
  for (int seat = 0; seat < Seats(); ++seat) {
    // Each replacement takes a wall tile, so the loop ends with the wall at the latest.
    for (int flower = FindFlowerInHand(seat); flower >= 0; flower = FindFlowerInHand(seat)) {
      // A replacement may itself be a flower, so the hand is searched again each time. If the
      // replacement fails and the same flower is still there, the break prevents an endless loop.
      if (ReplaceFlower(seat, flower) < 0 && FindFlowerInHand(seat) == flower) break;
    }
  }
  return 1;
}

// ---- wall, deal, bank ---------------------------------------------------------------------------

int CMJVariantLogic::GetWallStart() {
  // The first two dice pick a side relative to the banker, and twice the sum of all four moves on
  // from that side's offset. With four seats, banker 1 and dice 3, 4, 2, 5: 7 % 4 is 3, so start
  // is 1 + 2 = 3 with offset 68, and 2 * 14 + 68 gives 96 in a wall of 136.
  const int n = m_nSeatCount, total = m_nTotalTiles;
  if (n < 1 || total < 1) return 0;
  const int b = m_nBanker;
  int start = 0;
  switch ((m_nDice[0] + m_nDice[1]) % n) {
    case 0: start = b + 1; break;
    case 1: start = b; break;
    case 2: start = b + 3; break;
    default: start = b + 2; break;
  }
  // The double modulo keeps start in range even for a negative banker: -1 becomes 3 with four
  // seats.
  start = ((start % n) + n) % n;
  static constexpr int kOffset[4] = {102, 0, 34, 68};
  const int offset = start < 4 ? kOffset[start] : 0;
  const int dice = m_nDice[0] + m_nDice[1] + m_nDice[2] + m_nDice[3];
  return ((2 * dice + offset) % total + total) % total;
}

// Without a result the present banker is returned.
int CMJVariantLogic::NextDealSeat(const int* result, int) { return result ? result[173] : m_nBanker; }

// Checks the 34 suit and honour codes for the right number of copies. Other codes, such as
// flowers, are counted but not compared.
BOOL CMJVariantLogic::CheckTileSet() const {
  int counts[kCountTableSize] = {};
  for (INT_PTR i = 0; i < m_wall.GetSize(); ++i) {
    const int code = CodeOf(m_wall[i].nTile);
    if (code >= 0 && code < kCountTableSize) ++counts[code];
  }
  for (int code = 1; code <= 37; ++code) {
    if (code % 10 == 0) continue;  // 1-9, 11-19, 21-29, 31-37
    if (counts[code] != m_nCopiesPerCode) return FALSE;
  }
  return TRUE;
}

// After a drawn hand the bank goes by m_nLastDrawer, which DrawTile and DrawReplacement keep up to
// date. A result with neither a draw nor a winner gives -1.
int CMJVariantLogic::GetNextBanker(const GameResultRecord& result) {
  if (result.nResultFlags & RESULT_FLAG_DRAWN) return m_nLastDrawer;
  return result.nWinnerCount > 0 ? result.nFirstWinner : -1;
}

int CMJVariantLogic::BankerKeepsBank(const GameResultRecord& r, int) const {
  if (r.nResultFlags & RESULT_FLAG_DRAWN) return 1;
  if (r.nWinnerCount == 0 || !ValidMJSeat(m_nBanker)) return 0;
  // The banker's own win value is tested, not the first winner, so a banker who is one of several
  // winners counts too.
  return m_nWinValue[m_nBanker] > 0 ? 1 : 0;
}

// The factor comes from the seat with the most flowers. With base 2, three flowers give -(3 + 1) *
// 2 = -8, and seven give -20. The product is formed in 64 bits and clamped, so a large base cannot
// overflow.
int CMJVariantLogic::PenaltyAmount(int base) const {
  int most = 0;
  for (int seat = 0; seat < Seats(); ++seat) most = std::max(most, static_cast<int>(m_flowers[seat].GetSize()));
  int64_t factor = most + 1;
  if (most == 7) factor = 10;  // these two hold over the general rule
  if (most == 8) factor = 15;
  return static_cast<int>(std::clamp<int64_t>(-factor * base, INT_MIN, INT_MAX));
}

// Raises the seat to the highest counter, or one past it if it is already there, then resets the
// first seat two below the old maximum. From {3, 1, 2, 2}, seat 0 goes to 4, and seat 1, at 3 - 2
// = 1, drops to 0 and is returned. With no such seat the result is -1.
int CMJVariantLogic::AdvanceSeatCounter(int seat) {
  if (seat < 0 || seat >= kMJSeats) return -1;
  const int m = *std::max_element(std::begin(m_nActivity), std::end(m_nActivity));
  m_nActivity[seat] = m_nActivity[seat] == m ? m + 1 : m;
  for (int s = 0; s < kMJSeats; ++s) {
    if (m_nActivity[s] == m - 2) {
      m_nActivity[s] = 0;
      return s;
    }
  }
  return -1;
}

// ---- draws and discards -----------------------------------------------------------------------

int CMJVariantLogic::DrawTile(int seat) {
  const int index = CMJTableLogic::DrawTile(seat);
  // The joker indicator is not a tile drawn for play, so turning it up does not make the seat the
  // last drawer.
  if (index >= 0 && index != m_nJokerIndicator) m_nLastDrawer = seat;
  return index;
}

int CMJVariantLogic::DrawReplacement(int seat) {
  const int tile = CMJTableLogic::DrawReplacement(seat);
  if (tile >= 0) m_nLastDrawer = seat;
  return tile;
}

int CMJVariantLogic::ApplyFlower(const int* request) {
  const int before = m_nReplacementDraws;
  CMJTableLogic::ApplyFlower(request);
  m_nReplacementDraws = before;  // a flower is no kong: no replacement win from it
  return 0;
}

BOOL CMJVariantLogic::DiscardTiles(int seat, const int* tiles) {
  if (!ValidMJSeat(seat)) return FALSE;
  int answered[kMJSeats];
  // The flags are cleared before the base step and kept aside, so a refused discard can restore
  // the claim window as it was.
  std::copy_n(m_bAnswered, kMJSeats, answered);
  std::fill(std::begin(m_bAnswered), std::end(m_bAnswered), 0);
  if (!CMJTableLogic::DiscardTiles(seat, tiles)) {
    std::copy_n(answered, kMJSeats, m_bAnswered);
    return FALSE;
  }
  const int discard = m_discards[seat][m_discards[seat].GetSize() - 1];
  for (int s = 0; s < Seats(); ++s) {
    // A seat with nothing to claim is marked as answered, or PassClaim would never see all seats
    // done.
    if (m_nClaimMask[s] == 0) m_bAnswered[s] = 1;
  }
  m_bAnswered[seat] = 1;
  // A seat's passed codes last until its own next discard. The clearing comes before the counting
  // below, so the discarder's row holds just the tile it has now thrown.
  std::fill(std::begin(m_nPassedCodes[seat]), std::end(m_nPassedCodes[seat]), 0);
  const int code = TileCode(discard, 0);
  if (code >= 0 && code < kPassedCodes) {
    // Counted after the base step, so this discard does not yet weigh as passed while that step
    // runs.
    for (int s = 0; s < Seats(); ++s) ++m_nPassedCodes[s][code];
  }
  std::fill(std::begin(m_nHeldClaim), std::end(m_nHeldClaim), 0);
  return TRUE;
}

int CMJVariantLogic::AnalyzeClaims(int seat, int tile, HandDecomposition& detail, int options) {
  if (!ValidMJSeat(seat)) return 0;
  const int code = TileCode(tile, 0);
  const bool passed = code >= 0 && code < kPassedCodes && m_nPassedCodes[seat][code] != 0;
  // A code that went by since the seat's own last discard loses option bits 1 and 8 before the
  // base analysis.
  if (passed) options &= ~(1 | 8);
  return CMJTableLogic::AnalyzeClaims(seat, tile, detail, options);
}

BOOL CMJVariantLogic::IsSoleClaimant(int seat, int discarder) const {
  if (!ValidMJSeat(seat) || seat == discarder || m_nClaimMask[seat] == 0) return FALSE;
  // A mask that includes a chow passes only for the seat right after the discarder; other masks
  // pass from any seat.
  return !(m_nClaimMask[seat] & CLAIM_CHOW) || seat == NextSeat(discarder);
}

BOOL CMJVariantLogic::ClaimWindowOver(int seat) const {
  if (m_dwState & MJ_STATE_OVER) return FALSE;
  for (int s = 0; s < Seats(); ++s) {
    // A held claim keeps the window open whatever the clock says.
    if (m_nHeldClaim[s] != 0) return FALSE;
  }
  // Until half a second before the timeout, a claim open to a third seat also keeps the window
  // open. A timeout of 10 means 9500 ms.
  if (Elapsed(m_dwDiscardTick) < m_nClaimTimeout * 1000 - 500) {
    const int before = PrevSeat(seat);
    for (int s = 0; s < Seats(); ++s) {
      if (s != seat && s != before && m_nClaimMask[s] != 0) return FALSE;
    }
  }
  return TRUE;
}

// ---- claim arbitration ----------------------------------------------------------------------------

int CMJVariantLogic::ClaimPriority(int seat, int source, int flags) const {
  // Each kind of claim has its own band of hundreds, and d orders the seats within it, so the kind
  // outweighs the seat. With source 0, a pung ranks 199 from seat 3 and 197 from seat 1, while a
  // kong from seat 1 ranks 297.
  int d = 0;
  if (seat == (source + 3) % 4) d = -1;
  else if (seat == (source + 2) % 4) d = -2;
  else if (seat == (source + 1) % 4) d = -3;
  // The tests run from win down to chow, so a mask with several bits is ranked by its strongest.
  // With several winners allowed, all wins rank 400 and none holds back another.
  if (flags & CLAIM_WIN) return (m_dwRuleFlags & RULE_MULTI_WINNERS) ? 400 : 400 + d;
  if (flags & CLAIM_KONG) return 300 + d;
  if (flags & CLAIM_PUNG) return 200 + d;
  if (flags & CLAIM_CHOW) return 100 + d;
  return 0;
}

bool CMJVariantLogic::HeldAbove(int priority) const {
  for (int s = 0; s < Seats(); ++s) {
    // The comparison is strict, so a seat's own held claim does not block it when that same claim
    // is validated.
    if (m_nHeldClaim[s] > priority) return true;
  }
  return false;
}

BOOL CMJVariantLogic::ValidatePung(const int* r) const {
  if (!r || HeldAbove(ClaimPriority(r[REQ_SEAT], r[REQ_SOURCE], CLAIM_PUNG))) return FALSE;
  return CMJTableLogic::ValidatePung(r);
}

BOOL CMJVariantLogic::ValidateChow(const int* r) const {
  if (!r || HeldAbove(ClaimPriority(r[REQ_SEAT], r[REQ_SOURCE], CLAIM_CHOW))) return FALSE;
  return CMJTableLogic::ValidateChow(r);
}

BOOL CMJVariantLogic::ValidateExposedKong(const int* r) const {
  if (!r || HeldAbove(ClaimPriority(r[REQ_SEAT], r[REQ_SOURCE], CLAIM_KONG))) return FALSE;
  return CMJTableLogic::ValidateExposedKong(r);
}

BOOL CMJVariantLogic::ValidateAddedKong(const int* r) const {
  if (!r || HeldAbove(ClaimPriority(r[REQ_SEAT], r[REQ_SOURCE], CLAIM_KONG))) return FALSE;
  return CMJTableLogic::ValidateAddedKong(r);
}

// Returns 1 while the claim has to wait and 0 when it may go on. Waiting records the claim and
// marks the seat as answered, so claims that check m_bAnswered do not wait for it in turn. One
// second before the timeout the hold is dropped: 9000 ms for a timeout of 10.
int CMJVariantLogic::Wait(int seat, int priority, bool waitNeeded, DWORD since) {
  if (!waitNeeded || !ValidMJSeat(seat)) return 0;
  m_nHeldClaim[seat] = priority;
  m_bAnswered[seat] = 1;
  if (Elapsed(since) >= m_nClaimTimeout * 1000 - 1000) {
    m_nHeldClaim[seat] = 0;
    return 0;
  }
  return 1;
}

namespace {

template <class Logic>
bool BetterMask(const Logic& t, const int* masks, int seats, int seat, int source, int priority) {
  for (int s = 0; s < seats; ++s) {
    // The whole mask is ranked, so another seat counts with the strongest claim it could still
    // make.
    if (s != seat && s != source && masks[s] != 0 && t.ClaimPriority(s, source, masks[s]) > priority) return true;
  }
  return false;
}

}  // namespace

int CMJVariantLogic::MustWaitPung(const int* r) {
  if (!r) return 0;
  const int seat = r[REQ_SEAT], source = r[REQ_SOURCE];
  const int priority = ClaimPriority(seat, source, CLAIM_PUNG);
  return Wait(seat, priority, BetterMask(*this, m_nClaimMask, Seats(), seat, source, priority), m_dwDiscardTick);
}

int CMJVariantLogic::MustWaitChow(const int* r) {
  if (!r) return 0;
  const int seat = r[REQ_SEAT], source = r[REQ_SOURCE];
  const int priority = ClaimPriority(seat, source, CLAIM_CHOW);
  // Held as 1 rather than its real priority. That is below any rank from ClaimPriority, so a
  // waiting chow blocks no other claim, but being non-zero it still keeps ClaimWindowOver false.
  return Wait(seat, 1, BetterMask(*this, m_nClaimMask, Seats(), seat, source, priority), m_dwDiscardTick);
}

// Tests the hands themselves rather than m_nClaimMask, and skips seats that have already answered.
bool CMJVariantLogic::UnansweredRobber(int seat, int source, int tile) {
  for (int s = 0; s < Seats(); ++s) {
    if (s == seat || s == source || m_bAnswered[s]) continue;
    HandDecomposition scratch{};
    if (TestWin(s, tile, scratch, WIN_ROB_KONG) & CLAIM_WIN) return true;
  }
  return false;
}

int CMJVariantLogic::MustWaitKong(const int* r) {
  if (!r) return 0;
  const int seat = r[REQ_SEAT], source = r[REQ_SOURCE];
  const int priority = ClaimPriority(seat, source, CLAIM_KONG);
  const bool wait = BetterMask(*this, m_nClaimMask, Seats(), seat, source, priority) ||
                    UnansweredRobber(seat, source, r[REQ_TILE]);
  return Wait(seat, priority, wait, m_dwDiscardTick);
}

int CMJVariantLogic::MustWaitRobbing(const int* r) {
  if (!r) return 0;
  const int seat = r[REQ_SEAT], source = r[REQ_SOURCE];
  const bool wait = (m_dwRuleFlags & RULE_ROB_OWN_KONG) && UnansweredRobber(seat, source, r[REQ_TILE]);
  // The wait is timed from the pending kong, not from the last discard.
  return Wait(seat, ClaimPriority(seat, source, CLAIM_KONG), wait, m_dwPendingKongTick);
}

// Applies only when several winners are allowed and the win is not self-drawn. It waits until each
// other seat with a win claim has answered. Since Wait marks the caller as answered, two winners
// do not wait for each other.
int CMJVariantLogic::MustWaitOtherWinners(const int* r) {
  if (!r || r[REQ_WIN_KIND] == WIN_SELF_DRAWN || !(m_dwRuleFlags & RULE_MULTI_WINNERS)) return 0;
  const int seat = r[REQ_SEAT], source = r[REQ_SOURCE];
  bool wait = false;
  for (int s = 0; s < Seats(); ++s) {
    if (s != seat && s != source && (m_nClaimMask[s] & CLAIM_WIN) && !m_bAnswered[s]) wait = true;
  }
  return Wait(seat, ClaimPriority(seat, source, CLAIM_WIN), wait, m_dwDiscardTick);
}

// Returns 1 only for the pass that settles the last open seat. A repeated pass, or one from a seat
// that has already answered, returns 0.
int CMJVariantLogic::PassClaim(int seat) {
  if (!ValidMJSeat(seat) || m_bAnswered[seat]) return 0;
  m_nClaimMask[seat] = 0;
  m_bAnswered[seat] = 1;
  for (int s = 0; s < Seats(); ++s) {
    if (!m_bAnswered[s]) return 0;
  }
  return 1;
}

int CMJVariantLogic::CountClaim(int seat, int source) {
  // SettleLiability reads these counts and acts once one seat has claimed three times from
  // another.
  if (ValidMJSeat(seat) && ValidMJSeat(source)) ++m_nClaimCounts[seat][source];
  return 0;
}

int CMJVariantLogic::ListRobbers(const int* r, int* out) {
  if (!r || !out) return 0;
  // out needs room for 4 + kMJSeats ints: four that echo the request, then the claim flags of each
  // seat.
  std::fill(out, out + 4 + kMJSeats, 0);
  out[0] = r[REQ_SEAT];
  out[1] = r[REQ_SOURCE];
  out[2] = r[REQ_TILE];
  out[3] = r[REQ_KONG_KIND];
  const bool ownKong = r[REQ_SEAT] == r[REQ_SOURCE];
  if (!(m_dwRuleFlags & (ownKong ? RULE_ROB_OWN_KONG : RULE_ROB_CLAIMED_KONG))) return 0;
  int count = 0;
  for (int s = 0; s < Seats(); ++s) {
    if (s == r[REQ_SEAT] || s == r[REQ_SOURCE]) continue;
    HandDecomposition scratch{};
    const int flags = TestWin(s, r[REQ_TILE], scratch, WIN_ROB_KONG);
    if (flags & CLAIM_WIN) {
      out[4 + s] = flags;
      // Opens the seat's answer again, so that MustWaitRobbing waits for it.
      m_bAnswered[s] = 0;
      ++count;
    }
  }
  return count;
}

// ---- fans and payment -------------------------------------------------------------------------------

int CMJVariantLogic::CheckConcealedHand(int seat, int tile, HandDecomposition& d, int options) {
  // Only a self-drawn win can count as a concealed hand here.
  if (!(options & WIN_SELF_DRAWN)) return 0;
  return CMJTableLogic::CheckConcealedHand(seat, tile, d, options);
}

int CMJVariantLogic::CountKongEntries(const HandDecomposition& d) const {
  int kongs = 0;
  for (int k = 0; k < MeldCount(d); ++k) kongs += d.n[HD_MELDS + k * kMeldEntryInts] == MELD_KONG;
  return kongs;
}

int CMJVariantLogic::FanTotal(const HandDecomposition& d, int n) const {
  int32_t fans[kFanCount] = {};
  for (int i = 0; i < std::clamp(n, 0, kFanCount); ++i) fans[i] = d.n[HD_COUNTERS + i];
  return FanSlotTotal(fans);
}

// Sets the fan slots in d and returns the value used to compare readings. The first matching
// pattern alone fixes the base; robbing a kong triples it and a replacement win doubles it. Seven
// pairs gives 8, or 24 when robbing a kong, and with a kong entry 16, or 32 on a replacement tile.
int CMJVariantLogic::ScorePatterns(int seat, int tile, HandDecomposition& d, int options) {
  auto fan = [&](int number) { d.n[HD_COUNTERS + number] = kFanValueTable[number]; };
  int base = 2;
  if (CheckHeavenly(seat, tile, d, options)) {
    fan(FAN_HEAVENLY_HAND);
    base = 20;
  } else if (CheckEarthly(seat, tile, d, options)) {
    fan(FAN_EARTHLY_HAND);
    base = 20;
  } else if ((m_nWinPatternMask & PATTERN_SEVEN_PAIRS) && (d.n[HD_PATTERNS] & PATTERN_SEVEN_PAIRS)) {
    const bool luxury = CountKongEntries(d) > 0;
    fan(luxury ? FAN_LUXURY_SEVEN_PAIRS : FAN_SEVEN_PAIRS);
    base = luxury ? 16 : 8;
  } else if (CheckAllPungs(seat, tile, d, options)) {
    fan(FAN_BIG_WIN);
    base = 4;
  } else {
    fan(FAN_PLAIN_WIN);
  }
  if (m_dwState & (MJ_STATE_ROB_CLAIMED | MJ_STATE_ROB_OWN)) {
    fan(FAN_ROBBING_KONG);
    // Returns before the replacement check, so the two bonuses never combine.
    return 3 * base;
  }
  if (CheckReplacementWin(seat, tile, d, options)) {
    fan(FAN_KONG_REPLACEMENT);
    return 2 * base;
  }
  return base;
}

int CMJVariantLogic::ScoreHand(GameResultRecord& r) {
  int32_t* scores = r.nHandScore;
  const int w = r.nFirstWinner;
  if (!(r.nResultFlags & RESULT_FLAG_DRAWN) && r.nWinnerCount > 0 && ValidMJSeat(w)) {
    const int f = FanTotal(m_winDetail[w], kFanCount);
    if (r.nResultFlags & RESULT_FLAG_SELF_DRAWN) {
      // With four seats and f = 8, the winner gets 24 and the others pay 8 each.
      for (int s = 0; s < Seats(); ++s) scores[s] += s == w ? 3 * f : -f;
    } else if (ValidMJSeat(r.nPayingSeat)) {
      scores[w] += f;
      scores[r.nPayingSeat] -= f;
    }
    // Runs before PayKongs, so liability shifts and doubles the payment for the win but not that
    // for kongs.
    SettleLiability(r, scores);
  }
  PayKongs(r);
  // The hand must sum to zero. If it does not, the error is logged and all scores of the hand are
  // dropped.
  if (SumInts(scores, m_nSeatCount) != 0) {
    VekLogWrite(kScoreSumError);
    std::fill(scores, scores + m_nSeatCount, 0);
  }
  return 1;
}

// Makes one seat pay for all losers. Scores of 12, -4, -4, -4 with seat 2 liable become 12, 0,
// -12, 0, so the sum is unchanged. A seat that claimed three times from the winner takes
// precedence over one that fed the winner three times, and doubles every score first.
int CMJVariantLogic::SettleLiability(GameResultRecord& r, int32_t* scores) {
  const int w = r.nFirstWinner;
  if (!ValidMJSeat(w) || !scores) return 0;
  int liable = -1;
  for (int k = 0; k < Seats(); ++k) {
    if (m_nClaimCounts[w][k] >= 3) liable = k;
  }
  for (int k = 0; k < Seats(); ++k) {
    if (m_nClaimCounts[k][w] >= 3) {
      liable = k;
      for (int s = 0; s < Seats(); ++s) scores[s] *= 2;
    }
  }
  if (liable < 0) return 0;
  for (int s = 0; s < Seats(); ++s) {
    if (s != liable && scores[s] < 0) {
      scores[liable] += scores[s];
      scores[s] = 0;
    }
  }
  r.nLiableUserId = m_pSeatPlayer[liable] ? m_pSeatPlayer[liable]->nUserId : 0;
  return 1;
}

// The owner pays its own share and gets it back in the total. At four seats a concealed kong nets
// 8 - 2 = 6 and an added one 4 - 1 = 3. An exposed kong is paid by its source seat alone, and not
// at all if that seat is invalid.
int CMJVariantLogic::PayKongs(GameResultRecord& r) {
  int32_t* scores = r.nHandScore;
  const int n = Seats();
  for (int s = 0; s < n; ++s) {
    for (INT_PTR i = 0; i < m_melds[s][MELD_LIST_CONCEALED_KONG].GetSize(); ++i) {
      for (int p = 0; p < n; ++p) scores[p] -= 2;
      scores[s] += 8;
    }
    const MeldArray& exposed = m_melds[s][MELD_LIST_EXPOSED_KONG];
    for (INT_PTR i = 0; i < exposed.GetSize(); ++i) {
      const int from = exposed[i].nFromSeat;
      if (!ValidMJSeat(from)) continue;
      scores[from] -= 3;
      scores[s] += 3;
    }
    for (INT_PTR i = 0; i < m_melds[s][MELD_LIST_ADDED_KONG].GetSize(); ++i) {
      for (int p = 0; p < n; ++p) scores[p] -= 1;
      scores[s] += 4;
    }
  }
  return 1;
}

int CMJVariantLogic::KongValue(int seat) const {
  // A concealed kong weighs double: one exposed and one concealed give 3.
  return CountMelds(seat, MELD_LIST_EXPOSED_KONG) + 2 * CountMelds(seat, MELD_LIST_CONCEALED_KONG) +
         CountMelds(seat, MELD_LIST_ADDED_KONG);
}

void CMJVariantLogic::SortAscending(int* values, int n) const {
  if (values && n > 1) std::sort(values, values + n);
}

// ---- records ----------------------------------------------------------------------------------------

int CMJVariantLogic::BuildEnterGameReply(void* buffer, int size, int seat, BOOL hide) {
  if (!buffer || size < static_cast<int>(kEnterGameReplySize)) return 0;
  EnterGameReply reply;
  InitEnterGameReply(reply);
  FillTableHeader(reply.head);
  FillTableBody(&reply.body, sizeof(reply.body));
  for (int s = 0; s < Seats(); ++s) reply.nHandCounts[s] = TilesInHand(s);
  int hand[kOwnHandSize];
  const int n = GetOwnHand(seat, hand, kOwnHandSize);
  // An invalid seat passes a count of 0, so no tiles from the local array are taken as a hand.
  SetOwnHand(reply.nOwnHand, hand, ValidMJSeat(seat) ? n : 0, hide);
  std::memcpy(buffer, &reply, sizeof(reply));
  return static_cast<int>(sizeof(reply));
}

int CMJVariantLogic::BuildGameStartRecord(void* buffer, int size, int seat, BOOL hide) {
  if (!buffer || size < static_cast<int>(kGameStartRecordSize)) return 0;
  EnterGameReply image;
  // Built from the enter-game reply, so both records describe the table in the same way.
  BuildEnterGameReply(&image, sizeof(image), seat, hide);
  GameStartRecord start{};
  MakeGameStartRecord(image, start);
  std::memcpy(buffer, &start, sizeof(start));
  return static_cast<int>(sizeof(start));
}

int CMJVariantLogic::BuildResultRecord(GameResultRecord& r) {
  for (int s = 0; s < Seats(); ++s) {
    r.nHandCounts[s] = TilesInHand(s);
    GetOwnHand(s, r.nHands[s], kOwnHandSize);
  }
  // Seats the table does not use get -1 in each hand slot.
  for (int s = Seats(); s < kRecordSeats; ++s) FillMinusOne(r.nHands[s], kOwnHandSize);
  SetFanNameText(r);  // bounded: the record need not arrive zero-filled
  r.nWord404 = ResultBonus();
  return CMJTableLogic::BuildResultRecord(r);
}

void CMJVariantLogic::FillSeatResult(int seat, SeatResultRecord& out, const HandDecomposition& d) {
  std::memset(&out, 0, sizeof(out));
  out.nSeat = seat;
  out.nWinPattern = d.n[HD_PATTERNS];
  out.nWaitShape = d.n[HD_WAITS];
  for (int i = 0; i < kFanCount; ++i) out.nFans[i] = d.n[HD_COUNTERS + i];
  out.nFanTotal = FanSlotTotal(out.nFans);
  // Matches the 3 * f a self-drawn winner receives in ScoreHand.
  if (m_nSettleMode & RESULT_FLAG_SELF_DRAWN) out.nFanTotal *= 3;
  // These factors are the owner's net gain per kong in PayKongs at four seats: 3, 3 and 6.
  out.nExposedKongPoints = 3 * CountMelds(seat, MELD_LIST_EXPOSED_KONG);
  out.nAddedKongPoints = 3 * CountMelds(seat, MELD_LIST_ADDED_KONG);
  out.nConcealedKongPoints = 6 * CountMelds(seat, MELD_LIST_CONCEALED_KONG);
}

size_t CMJVariantLogic::BuildResultMessage(void* buffer, size_t size) {
  GameResultRecord record{};
  BuildResultRecord(record);
  SeatResultRecord seats[kRecordSeats] = {};
  // The seat count is capped at the size of the seats array.
  const int n = std::min(m_nSeatCount, kRecordSeats);
  for (int s = 0; s < n; ++s) FillSeatResult(s, seats[s], m_winDetail[s]);
  return WriteGameResult(buffer, size, record, seats, n);
}
