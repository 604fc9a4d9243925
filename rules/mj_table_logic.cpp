/*
 * Keeps the state of one mahjong table through a hand: dice and deal, draws from either end of the
 * wall, claims on a discard, meld lists, records and the result. The wall start must be set before
 * the joker indicator, and the indicator before the joker tile. A discard fills a claim mask per
 * seat, which the sole-claimant and claim-window tests read until the next front draw clears it.
 * At the end the win values and details give the result flags, from which the next banker and the
 * records follow. Move checks and win tests are called here but defined elsewhere.
 */
#include "rules/mj_table_logic.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "platform/kernel/clock.h"
#include "rules/claims.h"
#include "rules/logic_utils.h"

CMJTableLogic::CMJTableLogic(int tableId, int baseStake, int scoreUnit, int seatCount, DWORD ruleFlags,
                             int tableOption, int counterLimit, int totalTiles, int copiesPerCode, int maxHandTiles,
                             int setAsideTiles, int codeLimit, int countStride, int codeLimit2,
                             const int* optionTable, int turnSeconds, int tableOption3, int tableOption2,
                             int bidHigh, int bidLow, int defaultBid, int claimTimeout, int param23,
                             int winPatternMask, int specialPatternMask, TileFaceFn suitFn, TileFaceFn rankFn,
                             TileCodeTestFn isFlowerFn, TileCodeTestFn isHonourFn, TileCodeTestFn isJokerFn,
                             SubstituteCodeFn substituteFn)
    : CTileTableLogic(tableId, baseStake, scoreUnit, seatCount, ruleFlags, tableOption, counterLimit, totalTiles,
                      copiesPerCode, maxHandTiles, setAsideTiles, codeLimit, countStride, codeLimit2, optionTable,
                      turnSeconds, tableOption3, tableOption2, bidHigh, bidLow, defaultBid),
      m_nClaimTimeout(claimTimeout),
      m_nParam23(param23),
      m_nWinPatternMask(winPatternMask),
      m_nSpecialPatternMask(specialPatternMask) {
  // Virtual dispatch in a constructor stops at this class, so a derived class must reset its own
  // fields itself. The base constructor has already run, so the rule flags and sizes passed to it
  // are in place.
  CMJTableLogic::Reset(TRUE);
  // Process-wide, and not put back by the destructor: the last logic built decides.
  TileCodingHooks hooks{};
  hooks.pfnTileRank = rankFn;
  hooks.pfnTileSuit = suitFn;
  hooks.pfnIsFlowerCode = isFlowerFn;
  hooks.pfnIsJokerCode = isJokerFn;
  hooks.pfnIsHonourCode = isHonourFn;
  hooks.pfnSubstituteCode = substituteFn;
  InstallTileCodingHooks(hooks);
}

CMJTableLogic::~CMJTableLogic() { CMJTableLogic::Reset(TRUE); }

// Clears what belongs to one hand. The start flag and the banker streak outlive a hand and go back
// to their first values only on a full reset.
void CMJTableLogic::Reset(BOOL full) {
  CTileTableLogic::Reset(full);
  if (full) {
    m_nStartFlag = 0;
    m_nBankerStreak = 1;
  }
  m_nJokerTile2 = -1;
  m_nFrontDrawn = m_nTailDrawn = m_nNextFrontIndex = 0;
  std::fill(std::begin(m_nClaimMask), std::end(m_nClaimMask), 0);
  std::fill(std::begin(m_nClaimState), std::end(m_nClaimState), 0);
  // -1 stands for "none" in tile and seat fields, because 0 is a real tile id and a real seat.
  m_nPendingKongTile = m_nPendingKongSeat = m_nPendingKongSource = -1;
  m_dwPendingKongTick = 0;
  std::fill(std::begin(m_nJokersDiscarded), std::end(m_nJokersDiscarded), 0);
  m_nLockedSeat = -1;
  m_nLockCount = 0;
  m_nReplacementDraws = 0;
  for (int seat = 0; seat < kMJSeats; ++seat) {
    for (MeldArray& list : m_melds[seat]) list.RemoveAll();
    m_discards[seat].RemoveAll();
    m_flowers[seat].RemoveAll();
  }
  std::memset(m_nPungCounts, 0, sizeof(m_nPungCounts));
  std::memset(m_nChowCounts, 0, sizeof(m_nChowCounts));
  std::memset(m_nExposedKongCounts, 0, sizeof(m_nExposedKongCounts));
  std::fill(std::begin(m_nDrawCount), std::end(m_nDrawCount), 0);
  std::fill(std::begin(m_nWinValue), std::end(m_nWinValue), 0);
  std::memset(m_winDetail, 0, sizeof(m_winDetail));
  m_nPayingSeat = m_nFirstWinner = m_nWinningTile = -1;
  m_nWinnerCount = 0;
}

// The subtraction is unsigned, so it stays right when the tick counter wraps past zero. The int
// result turns negative beyond 2^31 ms, which is why TurnTimedOut casts it back to DWORD before
// comparing.
int CMJTableLogic::Elapsed(DWORD since) const { return static_cast<int>(static_cast<DWORD>(GetTickCount() - since)); }

// ---- a hand ------------------------------------------------------------------------------------

int CMJTableLogic::PrepareDraws() {
  // Counts the tiles Deal hands out, including the extra one of the deal seat: four seats with 13
  // tiles give 53, with 16 tiles 65. The next front draw is that many places past the wall start,
  // wrapped round the wall. Any change to Deal's totals must be matched here.
  m_nFrontDrawn = m_nSeatCount * GetHandSize() + 1;
  m_nNextFrontIndex = m_nTotalTiles > 0 ? (m_nFrontDrawn + m_nWallStart) % m_nTotalTiles : 0;
  return 1;
}

void CMJTableLogic::ThrowDice() {
  RollDicePair(&m_nDice[0], &m_nDice[1], 0);
  if (m_dwRuleFlags & RULE_FOUR_DICE) {
    RollDicePair(&m_nDice[2], &m_nDice[3], 1);
  } else {
    // Without the four-dice rule the second pair is zeroed, so no throw of an earlier hand is
    // reported in the table header.
    m_nDice[2] = m_nDice[3] = 0;
  }
}

int CMJTableLogic::StartGame(int* outSeat, int startParam, int baseDeposit, int feePerHundred, int maxLoss,
                             int lossPercent, int scoreLimit, int feeMode, int fixedFee, int stakeCap,
                             int maxTurnSeconds) {
  const int result = CTileTableLogic::StartGame(outSeat, startParam, baseDeposit, feePerHundred, maxLoss,
                                                lossPercent, scoreLimit, feeMode, fixedFee, stakeCap, maxTurnSeconds);
  // Set after the base call, because Reset(TRUE) zeroes the flag and the seat values are read as
  // they stand once the start has gone through.
  m_nStartFlag = AnyHasBits(m_nSeatValue, m_nSeatCount, 0x1);
  return result;
}

int CMJTableLogic::ChooseBanker() { return m_nRound == 1 ? RandomBelow(m_nSeatCount) : m_nBanker; }

// Without a result the bank stays put. Otherwise the streak is updated by comparing the record's
// next banker with m_nBanker, so this must run while m_nBanker still names the old banker, and
// once per hand, since each call can add to the streak.
int CMJTableLogic::NextHandBanker(const int* result, int) {
  if (!result) return m_nBanker;
  GameResultRecord r{};
  std::memcpy(&r, result, offsetof(GameResultRecord, nReserved2));  // up to int 175
  UpdateBankerStreak(r);
  return r.nNextBanker;
}

DWORD CMJTableLogic::BeginPlay() { return SetStateBits(TABLE_STATE_PLAYING | MJ_STATE_TURN); }

// Picks a side of the wall by banker and dice, then goes two tiles further per dice point. With 4
// seats, 136 tiles, banker 1 and dice 3 and 4: 1 - 7 % 4 + 4 = 2 sides of 34 tiles, so 68, plus 14
// gives 82. Adding the seat count keeps the side from going negative when the dice remainder
// exceeds the banker's seat.
int CMJTableLogic::GetWallStart() {
  if (m_nSeatCount < 1 || m_nTotalTiles < 1) return 0;
  const int dice = m_nDice[0] + m_nDice[1];
  const int64_t start =
      static_cast<int64_t>(m_nBanker - dice % m_nSeatCount + m_nSeatCount) * (m_nTotalTiles / m_nSeatCount) +
      2 * dice;
  const int64_t r = start % m_nTotalTiles;
  return static_cast<int>(r < 0 ? r + m_nTotalTiles : r);
}

int CMJTableLogic::GetJokerIndicator() {
  if (!(m_dwRuleFlags & RULE_JOKERS) || m_nTotalTiles < 1) return -1;
  // Takes the dice offset off the wall start again, which leads back to the first tile of the
  // chosen side: a start of 82 with dice 7 gives 82 - 14 = 68. The total is added before the
  // modulo so that a start smaller than the offset wraps to the back of the wall.
  const int64_t r = (static_cast<int64_t>(m_nWallStart) - 2 * (m_nDice[0] + m_nDice[1]) + m_nTotalTiles) %
                    m_nTotalTiles;
  return static_cast<int>(r < 0 ? r + m_nTotalTiles : r);
}

// Needs the joker indicator and the shuffled wall in place. Depending on the rules the joker is
// the indicator tile itself or the face that follows it.
int CMJTableLogic::GetJokerTile() {
  if (!(m_dwRuleFlags & RULE_JOKERS) || m_nJokerIndicator < 0) return -1;
  const int tile = WallTileAt(m_nJokerIndicator);
  if (tile < 0) return -1;
  return (m_dwRuleFlags & RULE_JOKER_AFTER_INDICATOR) ? NextTileId(tile) : tile;
}

void CMJTableLogic::Deal() {
  const int total = m_nTotalTiles;
  if (total < 1 || m_wall.GetSize() < total || !IsValidSeat(m_nDealSeat)) return;
  // A wall start of -1, not yet set, is treated as 0, since a negative index would reach outside
  // the wall.
  int p = std::max(m_nWallStart, 0) % total;
  auto take = [&](int seat, int n) {
    for (int i = 0; i < n; ++i) {
      // Ownership lives in the wall record and the per-seat counts are kept beside it, so state,
      // owner and count have to change together.
      WallTileRecord& record = m_wall[p];
      record.nState = WALL_IN_HAND;
      record.nOwner = seat;
      IncCount(seat, p);
      p = (p + 1) % total;
    }
  };
  auto round = [&](int n) {
    int seat = m_nDealSeat;
    for (int k = 0; k < m_nSeatCount; ++k, seat = NextSeat(seat)) take(seat, n);
  };
  const int size = GetHandSize();
  // Three rounds of four make 12 tiles each. The deal seat then takes two and the others one, so
  // it starts with 14 against 13 and can discard without drawing.
  if (size == 13) {
    for (int r = 0; r < 3; ++r) round(4);
    take(m_nDealSeat, 2);
    for (int seat = NextSeat(m_nDealSeat); seat != m_nDealSeat; seat = NextSeat(seat)) take(seat, 1);
  } else if (size == 16) {
    // Four rounds of four make 16 each, and the deal seat's extra tile brings it to 17.
    for (int r = 0; r < 4; ++r) round(4);
    take(m_nDealSeat, 1);
  }
}

BOOL CMJTableLogic::IsJokerFace(int tile) const { return IsJokerTile(tile, m_nJokerTile, m_nJokerTile2, m_dwRuleFlags); }

BOOL CMJTableLogic::IsFlowerTile(int tile) const {
  return ::IsFlowerTile(tile, m_nJokerTile, m_nJokerTile2, m_dwRuleFlags);
}

DWORD CMJTableLogic::EnterClaimPhase() {
  // The turn bit goes before the claim bit is set, so the state does not show both phases at once.
  // ToTurnPhase is the reverse step.
  ClearStateBits(MJ_STATE_TURN);
  return SetStateBits(MJ_STATE_CLAIM);
}

int CMJTableLogic::PassTurn() {
  SetTurnSeat(NextSeat(m_nTurnSeat));
  return GetTurnSeat();
}

int CMJTableLogic::CopyTileList(int a, const int* source, int b, int c, int* target) const {
  // Once the hand is over nothing is copied and the target keeps its old contents.
  if (m_dwState & MJ_STATE_OVER) return 0;
  return CTileTableLogic::CopyTileList(a, source, b, c, target);
}

int CMJTableLogic::AutoMoveRequest(void* request) {
  if (!request) return 0;
  int* r = static_cast<int*>(request);
  // The caller must have filled REQ_SEAT, and the buffer must reach kCountTableSize ints past
  // REQ_DISCARD_TILES. All tile places are set to -1 first, so the seat's first tile is the one
  // discard that DiscardTiles finds.
  r[REQ_DISCARD_FLAG] = 1;
  r[REQ_DISCARD_COUNT] = 1;
  FillMinusOne(r + REQ_DISCARD_TILES, kCountTableSize);
  r[REQ_DISCARD_TILES] = FirstTileOf(r[REQ_SEAT]);
  return 1;
}

// Gives a tile of the next face, wrapping inside its group: 35 goes back to 0, 71 to 36 and 107 to
// 72. From 108 on the faces repeat every seven ids, as a ring of four (111 or 118 goes to 108) and
// a ring of three (114 or 121 goes to 112). The result tells the face, not a particular copy.
// Negative ids must be kept out, as -1 would become tile 0.
int CMJTableLogic::NextTileId(int tile) const {
  switch (tile) {
    case 35: return 0;
    case 71: return 36;
    case 107: return 72;
    case 111: case 118: case 125: case 132: return 108;
    case 114: case 121: case 128: case 135: return 112;
    default: return tile + 1;
  }
}

int CMJTableLogic::CountJokersInHand(int seat) const {
  if (!ValidMJSeat(seat)) return 0;
  int extra = 0;
  // CountJokers reports in two parts, its return value and the extra count, and the hand's total
  // is their sum.
  const int first = CountJokers(m_nHandCounts[seat], m_nJokerTile, m_nJokerTile2, m_dwRuleFlags, &extra);
  return first + extra;
}

// ---- turn and claim clock -----------------------------------------------------------------------

DWORD CMJTableLogic::ToTurnPhase() {
  ClearStateBits(MJ_STATE_CLAIM);
  return SetStateBits(MJ_STATE_TURN);
}

void CMJTableLogic::RestartTurn() { RestartTurnClock(); }

DWORD CMJTableLogic::ToTurnPhaseAfterPung() { return ToTurnPhase(); }

void CMJTableLogic::SetTurnAfterPung(int seat) { SetTurnSeat(seat); }

DWORD CMJTableLogic::ToTurnPhaseAfterChow() { return ToTurnPhase(); }

void CMJTableLogic::SetTurnAfterChow(int seat) { SetTurnSeat(seat); }

// Just the phase changes; the turn seat stays with whoever drew the replacement.
void CMJTableLogic::AfterReplacement(int) { ToTurnPhase(); }

// Hands the turn to the claiming seat but leaves the phase bits alone, so the move to the turn
// phase is a separate step.
void CMJTableLogic::AfterClaim(int seat) { SetTurnSeat(seat); }

BOOL CMJTableLogic::TurnTimedOut(int, int* elapsed) const {
  const int passed = Elapsed(m_dwTurnTick);
  if (elapsed) *elapsed = passed;
  // The limit is the claim time-out plus two seconds of grace: with a time-out of 10 it is passed
  // from 12001 ms on. The 64-bit sum keeps a large time-out from overflowing.
  return static_cast<int64_t>(static_cast<DWORD>(passed)) > (static_cast<int64_t>(m_nClaimTimeout) + 2) * 1000;
}

BOOL CMJTableLogic::ClaimWindowOver(int seat) const {
  if (m_dwState & MJ_STATE_OVER) return FALSE;
  const int64_t passed = static_cast<DWORD>(GetTickCount() - m_dwDiscardTick);
  // The window closes half a second early, so a time-out of 10 ends at 9500 ms.
  if (passed >= static_cast<int64_t>(m_nClaimTimeout) * 1000 - 500) return TRUE;
  // Before the time is up the window counts as over for this seat unless a third seat still has a
  // claim. The seat before it is left out because, for the next player to draw, that is the
  // discarder.
  const int before = PrevSeat(seat);
  for (int s = 0; s < Seats(); ++s) {
    if (s != seat && s != before && m_nClaimMask[s] != 0) return FALSE;
  }
  return TRUE;
}

BOOL CMJTableLogic::IsSoleClaimant(int seat, int discarder) const {
  if (!ValidMJSeat(seat) || seat == discarder || m_nClaimMask[seat] == 0) return FALSE;
  for (int s = 0; s < Seats(); ++s) {
    if (s != seat && s != discarder && m_nClaimMask[s] != 0) return FALSE;
  }
  // A mask holding a chow claim counts only for the seat right after the discarder.
  return !(m_nClaimMask[seat] & CLAIM_CHOW) || seat == NextSeat(discarder);
}

// ---- draws ----------------------------------------------------------------------------------------

int CMJTableLogic::DrawTile(int seat) {
  if (!ValidMJSeat(seat)) return -1;  // a bad request changes nothing
  // A front draw ends the run of replacement draws, any kong robbing and all open claims. This
  // comes before the wall tests, so a draw that finds the wall exhausted closes them too.
  m_nReplacementDraws = 0;
  ClearKongRobbing();
  ClearClaims();
  if (WallExhausted() || m_nTotalTiles < 1 || m_wall.GetSize() < m_nTotalTiles) return -1;
  // The indicator tile is never dealt from the front. Its index is returned with the wall
  // unchanged, and the caller compares it with the indicator, calls SkipFrontTile and draws again.
  // An indicator of -1 cannot match, since the front index is not negative.
  if (m_nNextFrontIndex == m_nJokerIndicator) {
    ++m_nDrawCount[seat];
    return m_nJokerIndicator;
  }
  int index = m_nNextFrontIndex;
  // Steps over at most one tile that has already left the wall; if the one after it is gone too,
  // the next test ends the draw with -1.
  if (m_wall[index].nState != WALL_IN_WALL) index = (index + 1) % m_nTotalTiles;
  WallTileRecord& record = m_wall[index];
  if (record.nTile < 0 || record.nState != WALL_IN_WALL) return -1;
  record.nState = WALL_IN_HAND;
  record.nOwner = seat;
  IncCount(seat, index);
  ++m_nFrontDrawn;
  // Goes on from the tile really taken, which may lie one past the old front.
  m_nNextFrontIndex = (index + 1) % m_nTotalTiles;
  ++m_nDrawCount[seat];
  return index;
}

void CMJTableLogic::SkipFrontTile() {
  if (m_nTotalTiles < 1 || m_nNextFrontIndex < 0 || m_nNextFrontIndex >= m_wall.GetSize()) return;
  // Passing over a tile uses it up: it is marked as gone and counted as drawn, so that
  // WallExhausted, which adds up front and tail draws, still comes out right.
  m_wall[m_nNextFrontIndex].nState = WALL_DISCARDED;
  ++m_nFrontDrawn;
  m_nNextFrontIndex = (m_nNextFrontIndex + 1) % m_nTotalTiles;
}

int CMJTableLogic::DrawReplacement(int seat) {
  // Unlike DrawTile this leaves claims, kong robbing and the replacement count untouched, and it
  // returns a tile id rather than a wall index.
  if (!ValidMJSeat(seat) || WallExhausted() || m_nTotalTiles < 1 || m_wall.GetSize() < m_nTotalTiles) return -1;
  int skipped = 0;
  // The tail counter is passed by address and takes part in WallExhausted; skipped tells whether
  // the indicator was passed over on the way.
  int index = NextTailDrawIndex(m_nWallStart, m_nJokerIndicator, m_nTotalTiles, &m_nTailDrawn, &skipped);
  if (index < 0) return -1;
  if (m_wall[index].nState != WALL_IN_WALL) {
    index = (index + 1) % m_nTotalTiles;
    // Never hand out a tile somebody already holds.
    if (m_wall[index].nState != WALL_IN_WALL) return -1;
  } else if (skipped && m_nJokerIndicator >= 0 && m_nJokerIndicator < m_wall.GetSize()) {
    // When the tail passes the indicator, that tile is taken out of play. It records the seat as
    // its owner but is not added to the seat's counts.
    m_wall[m_nJokerIndicator].nState = WALL_DISCARDED;
    m_wall[m_nJokerIndicator].nOwner = seat;
  }
  IncCount(seat, index);
  m_wall[index].nState = WALL_IN_HAND;
  m_wall[index].nOwner = seat;
  ++m_nDrawCount[seat];
  return m_wall[index].nTile;
}

int CMJTableLogic::FindFlowerInHand(int seat) const {
  for (INT_PTR i = 0; i < m_wall.GetSize(); ++i) {
    const WallTileRecord& r = m_wall[i];
    // Both tests are needed: a tile can carry an owner without being in the hand, as the skipped
    // indicator does. With several flowers the one lowest in the wall order is returned.
    if (r.nOwner == seat && r.nState == WALL_IN_HAND && IsFlowerTile(r.nTile)) return r.nTile;
  }
  return -1;
}

int CMJTableLogic::ReplaceFlower(int seat, int tile) {
  // The replacement is drawn before the flower is laid down. A result of -1 means no tile was
  // drawn, but the flower is still applied.
  const int drawn = DrawReplacement(seat);
  int request[kRequestInts];
  FillMinusOne(request, kRequestInts);
  request[REQ_SEAT] = seat;
  request[REQ_FLOWER] = tile;
  ApplyFlower(request);
  return drawn;
}

// ---- discard and claims ------------------------------------------------------------------------

BOOL CMJTableLogic::DiscardTiles(int seat, const int* tiles) {
  // The level below takes exactly one tile the seat holds, or nothing.
  if (!ValidMJSeat(seat) || !CTileTableLogic::DiscardTiles(seat, tiles)) return FALSE;
  // The base has accepted the move, so the list holds exactly one tile; the loop stops at the
  // first place that is not negative.
  int discard = -1;
  for (int i = 0; i < kCountTableSize && discard < 0; ++i) discard = tiles[i];
  m_nReplacementDraws = 0;
  ClearKongRobbing();
  m_discards[seat].Add(static_cast<DWORD>(discard));
  // A joker discard starts or extends the discard lock, while another tile from the locked seat
  // ends it.
  if (IsJokerFace(discard)) {
    NoteDiscardForLock(seat);
  } else {
    ReleaseLock(seat);
  }
  HandDecomposition scratch{};
  const int next = NextSeat(seat);
  for (int s = 0; s < Seats(); ++s) {
    // The option bits are 1 pung, 2 kong, 4 chow and 8 win. The next seat is tested with 15, the
    // others with 11, because a chow may be claimed by the next seat alone.
    m_nClaimMask[s] = AnalyzeClaims(s, discard, scratch, (s == next ? 7 : 3) | 8);
  }
  // This needs a loop of its own: whether a seat is the sole claimant is known only when the masks
  // of all seats are filled.
  for (int s = 0; s < Seats(); ++s) {
    if (IsSoleClaimant(s, seat)) m_nClaimState[s] |= 0x20;
  }
  return TRUE;
}

// Runs the tests asked for by options and returns their claim bits combined, 0 for no claim. The
// rule flags can switch off chows and wins on a discard whatever the options say. The detail is
// passed on to the win test alone.
int CMJTableLogic::AnalyzeClaims(int seat, int tile, HandDecomposition& detail, int options) {
  if (!ValidMJSeat(seat)) return 0;
  int flags = 0;
  if (options & 1) flags |= CanPung(seat, tile);
  if (options & 2) flags |= CanKong(seat, tile, KONG_EXPOSED);
  if ((options & 4) && !(m_dwRuleFlags & RULE_NO_CHOW)) flags |= CanChow(seat, tile);
  if ((options & 8) && !(m_dwRuleFlags & RULE_NO_DISCARD_WIN) && TestWin(seat, tile, detail, WIN_ON_DISCARD) > 0) {
    flags |= CLAIM_WIN;
  }
  return flags;
}

int CMJTableLogic::CanPung(int seat, int tile) const {
  if (!ValidMJSeat(seat)) return 0;
  return ::CanPung(m_nHandCounts[seat], tile, m_nJokerTile, m_nJokerTile2, m_dwRuleFlags);
}

int CMJTableLogic::CanKong(int seat, int tile, int kind) const {
  if (!ValidMJSeat(seat)) return 0;
  switch (kind) {
    case KONG_EXPOSED: return ::CanKong(m_nHandCounts[seat], tile, m_nJokerTile, m_nJokerTile2, m_dwRuleFlags);
    // An added kong extends a pung already laid down, so the meld list is searched instead of the
    // hand.
    case KONG_ADDED: return HasPungFor(seat, tile);
    case KONG_CONCEALED: {
      // The tile is in the hand already: three more of its face make the kong.
      TileCountArray counts;
      // The kong test expects a tile from outside the hand. Taking this one out of a copy makes it
      // fit: four held leave three, plus the tile itself.
      HandCopy(seat, tile, WIN_SELF_DRAWN, counts);
      return ::CanKong(counts, tile, m_nJokerTile, m_nJokerTile2, m_dwRuleFlags);
    }
    default: return 0;
  }
}

int CMJTableLogic::HasPungFor(int seat, int tile) const {
  if (!ValidMJSeat(seat) || tile < 0) return 0;
  const MeldArray& pungs = m_melds[seat][MELD_LIST_PUNG];
  for (INT_PTR i = 0; i < pungs.GetSize(); ++i) {
    // Compared by code, so any copy of the face matches, but only with the pung's first tile.
    if (IsSameCode(pungs[i].nTiles[0], tile)) return CLAIM_KONG;
  }
  return 0;
}

int CMJTableLogic::CanChow(int seat, int tile) const {
  if (!ValidMJSeat(seat)) return 0;
  return ::CanChow(m_nHandCounts[seat], tile, m_nJokerTile, m_nJokerTile2, m_dwRuleFlags);
}

int CMJTableLogic::CanTakeFlower(int seat, int tile) const {
  if (!ValidMJSeat(seat)) return 0;
  return ::CanTakeFlower(m_nHandCounts[seat], tile, m_nJokerTile, m_nJokerTile2, m_dwRuleFlags);
}

void CMJTableLogic::ClearKongRobbing() {
  // Only the bits that are set are handed to ClearStateBits, so nothing is called when no robbing
  // is open. The pending kong fields are reset either way.
  const DWORD bits = m_dwState & (MJ_STATE_ROB_CLAIMED | MJ_STATE_ROB_OWN | MJ_STATE_ROB_MORE);
  if (bits) ClearStateBits(bits);
  m_nPendingKongTile = m_nPendingKongSeat = m_nPendingKongSource = -1;
  m_dwPendingKongTick = 0;
}

void CMJTableLogic::ClearClaims() {
  std::fill(std::begin(m_nClaimMask), std::end(m_nClaimMask), 0);
  std::fill(std::begin(m_nClaimState), std::end(m_nClaimState), 0);
}

void CMJTableLogic::NoteDiscardForLock(int seat) {
  if (!ValidMJSeat(seat)) return;
  // Jokers are counted under all rules, the lock only under its own. If seat 2 throws two jokers
  // running, it holds the lock with a count of 2. A joker from seat 3 meanwhile changes neither
  // the holder nor the count.
  ++m_nJokersDiscarded[seat];
  if (!(m_dwRuleFlags & RULE_JOKER_DISCARD_LOCK)) return;
  if (m_nLockedSeat == -1) {
    m_nLockedSeat = seat;
    m_nLockCount = 1;
  } else if (m_nLockedSeat == seat) {
    ++m_nLockCount;
  }
}

void CMJTableLogic::ReleaseLock(int seat) {
  if ((m_dwRuleFlags & RULE_JOKER_DISCARD_LOCK) && seat == m_nLockedSeat) {
    m_nLockedSeat = -1;
    m_nLockCount = 0;
  }
}

// ---- meld lists and counting ----------------------------------------------------------------------

int CMJTableLogic::CountMelds(int seat, int kind) const {
  // The seat is checked but the kind is not: it must be a valid MeldListKind.
  return ValidMJSeat(seat) ? static_cast<int>(m_melds[seat][kind].GetSize()) : 0;
}

BOOL CMJTableLogic::HasPungOf(int seat, const int* tiles, int n) const {
  if (!ValidMJSeat(seat) || !tiles || n < 1 || n > 4) return FALSE;
  for (int i = 0; i < n; ++i) {
    // Empty places in a meld record are negative, so a -1 in the request could match one and must
    // be refused.
    if (tiles[i] < 0) return FALSE;
  }
  const MeldArray& pungs = m_melds[seat][MELD_LIST_PUNG];
  for (INT_PTR i = 0; i < pungs.GetSize(); ++i) {
    if (ContainsAll(pungs[i].nTiles, 4, tiles, n)) return TRUE;
  }
  return FALSE;
}

BOOL CMJTableLogic::RemovePungOf(int seat, const int* tiles, int n) {
  if (!HasPungOf(seat, tiles, n)) return FALSE;
  MeldArray& pungs = m_melds[seat][MELD_LIST_PUNG];
  for (INT_PTR i = 0; i < pungs.GetSize(); ++i) {
    if (ContainsAll(pungs[i].nTiles, 4, tiles, n)) {
      // Removing an entry shifts the ones behind it, so the loop must not carry on with its index;
      // returning at once also limits the removal to one pung.
      pungs.RemoveAt(i);
      return TRUE;
    }
  }
  return FALSE;
}

BOOL CMJTableLogic::HasAddedKongOf(int seat, const int* tiles, int n) const {
  if (!ValidMJSeat(seat) || !tiles || n < 1 || n > 4) return FALSE;
  const MeldArray& kongs = m_melds[seat][MELD_LIST_ADDED_KONG];
  for (INT_PTR i = 0; i < kongs.GetSize(); ++i) {
    if (ContainsAll(kongs[i].nTiles, 4, tiles, n)) return TRUE;
  }
  return FALSE;
}

int CMJTableLogic::IndexOfTile(const CDWordArray& array, int tile) const {
  for (INT_PTR i = 0; i < array.GetSize(); ++i) {
    if (static_cast<int>(array[i]) == tile) return static_cast<int>(i);
  }
  return -1;
}

int CMJTableLogic::CountKinds(const int* counts) const {
  // Expects five entries, one per class of SuitClass, and counts the classes that occur, not the
  // tiles.
  return static_cast<int>(std::count_if(counts, counts + 5, [](int c) { return c != 0; }));
}

int CMJTableLogic::SuitClass(int code, BOOL jokerOption) const {
  // With the substitute-tile rule one face stands in for the joker's own face. If asked for, it is
  // therefore classed by the joker tile's code instead of its own.
  if (jokerOption && (m_dwRuleFlags & RULE_SUBSTITUTE_TILE) &&
      code == SubstituteCodeFor(m_nJokerTile, m_nJokerTile2, m_dwRuleFlags) && m_nJokerTile >= 0) {
    code = CodeOf(m_nJokerTile);
  }
  if (m_nCountStride < 1) return 0;
  // The class is the code divided by the stride, held to 0-4 so that it fits the five-entry count
  // arrays. With a stride of 10, code 25 falls in class 2 and code 57 is held at 4.
  return std::clamp(code / m_nCountStride, 0, 4);
}

void CMJTableLogic::CountSuitsInDetail(int, int, const HandDecomposition& detail, int, BOOL jokerOption,
                                       int* counts) const {
  // Adds to counts without clearing them, so a caller can combine this with CountSuitsInMelds.
  // Codes are counted tile by tile, and 0 marks an empty place.
  for (int k = 0; k < MeldCount(detail); ++k) {
    const int* entry = &detail.n[HD_MELDS + k * kMeldEntryInts];
    for (int p = 1; p <= 4; ++p) {
      if (entry[p] > 0) ++counts[SuitClass(entry[p], jokerOption)];
    }
  }
}

void CMJTableLogic::CountSuitsInMelds(int seat, BOOL jokerOption, int* counts) const {
  if (!ValidMJSeat(seat)) return;
  for (const MeldArray& list : m_melds[seat]) {
    for (INT_PTR i = 0; i < list.GetSize(); ++i) {
      // One count per meld, classed by its first tile. That is enough for CountKinds, which asks
      // only whether a class is zero.
      if (list[i].nTiles[0] >= 0) ++counts[SuitClass(CodeOf(list[i].nTiles[0]), jokerOption)];
    }
  }
}

BOOL CMJTableLogic::HasExposedMelds(int seat) const {
  if (!ValidMJSeat(seat)) return FALSE;
  // All meld kinds are searched, so a concealed kong makes this true as well.
  for (const MeldArray& list : m_melds[seat]) {
    if (list.GetSize() > 0) return TRUE;
  }
  return FALSE;
}

BOOL CMJTableLogic::ExposedMeldsAll258(int seat) const {
  // A seat with no melds gets FALSE here, so callers cannot read that as a breach of the 2-5-8
  // rule.
  if (!HasExposedMelds(seat)) return FALSE;
  for (const MeldArray& list : m_melds[seat]) {
    for (INT_PTR i = 0; i < list.GetSize(); ++i) {
      for (int tile : list[i].nTiles) {
        if (tile >= 0 && !Is258Code(CodeOf(tile))) return FALSE;
      }
    }
  }
  return TRUE;
}

DWORD CMJTableLogic::ExposedMeldClass(int seat) const {
  if (!HasExposedMelds(seat)) return 0;
  int counts[5] = {};
  CountSuitsInMelds(seat, FALSE, counts);
  DWORD mask = 0;
  // Only honours laid down still allow the all-honours hand.
  if (CountKinds(counts) == 1 && counts[3] != 0) mask |= EXPOSED_ALLOW_ALL_HONOURS;
  if (ExposedMeldsAll258(seat)) mask |= EXPOSED_ALLOW_ALL_258;
  // Three outcomes are kept apart: 0 when nothing is laid down, allowance bits for the special
  // hands still possible, and 0x10000000 when there are melds but they allow neither.
  return mask ? mask : 0x10000000;
}

// ---- table records ---------------------------------------------------------------------------------

void CMJTableLogic::FillTableHeader(GameOptionRecord& h) {
  std::memset(&h, 0, sizeof(h));
  // The length is bounded by the array, because an id that fills it has no terminating zero.
  SetGameIdText(h, std::string_view(m_szGameId, strnlen(m_szGameId, sizeof(m_szGameId))));
  h.nRound = m_nRound;
  h.nStake = m_nStake;
  h.nBaseRate = m_nBaseRate;
  h.nBanker = m_nBanker;
  h.nBankerStreak = m_nBankerStreak;
  h.nTurnSeat = m_nTurnSeat;
  h.nState = static_cast<int32_t>(m_dwState);
  // The win test runs only while the table is playing; otherwise the flag is 0.
  h.nBankerWinFlag = (m_dwState & TABLE_STATE_PLAYING) && CanWinWith(m_nBanker, FirstTileOf(m_nBanker)) > 0
                         ? CLAIM_WIN : 0;
  h.nDealSeat = m_nDealSeat;
  h.nFirstSeat = m_nFirstActor;
  h.nTurnSeconds = m_nTurnSeconds;
  h.nTableOption3 = m_nTableOption3;
  h.nTableOption2 = m_nTableOption2;
  h.nDepositGame = m_bDepositGame;
  h.nAllOption4000 = m_bAllOption4000;
  std::copy_n(m_nDice, 4, h.nDice);
  h.nStartFlag = m_nStartFlag;
  SetRuleWords(h, m_dwRuleFlags);
  h.nWallStart = m_nWallStart;
  h.nJokerIndicator = m_nJokerIndicator;
  h.nJokerTile1 = m_nJokerTile;
  h.nJokerTile2 = m_nJokerTile2;
  h.nIndicatorTile = m_nJokerIndicator >= 0 ? WallTileAt(m_nJokerIndicator) : -1;
  h.nTailDrawn = m_nTailDrawn;
  h.nNextFrontIndex = m_nNextFrontIndex;
  h.nClaimTimeout = m_nClaimTimeout;
  h.nWord40 = 2;
}

int CMJTableLogic::FillTableBody(MJTableBody* body, int size) {
  // A missing or short buffer is left untouched and 0 is returned.
  if (!body || size < static_cast<int>(sizeof(MJTableBody))) return 0;
  ClearTableBody(*body);
  for (int seat = 0; seat < Seats(); ++seat) {
    for (int kind = 0; kind < MELD_LIST_KINDS; ++kind) {
      const MeldArray& list = m_melds[seat][kind];
      // The melds of all seats go into one list per kind, each with its seat, in seat order and
      // then in the order they were laid down.
      for (INT_PTR i = 0; i < list.GetSize(); ++i) AppendMeld(body->meldLists[kind], seat, list[i]);
    }
    for (INT_PTR i = 0; i < m_discards[seat].GetSize(); ++i) {
      AppendListTile(body->discards, seat, static_cast<int>(m_discards[seat][i]));
    }
    for (INT_PTR i = 0; i < m_flowers[seat].GetSize(); ++i) {
      AppendListTile(body->flowers, seat, static_cast<int>(m_flowers[seat][i]));
    }
  }
  return static_cast<int>(sizeof(MJTableBody));
}

int CMJTableLogic::BuildStateRecord(void* buffer, int size, int seat, BOOL noHand) {
  const int written = CTileTableLogic::BuildStateRecord(buffer, size, seat, noHand);
  if (written == 0) return 0;
  // Starts zeroed, so a field not set below is sent as 0 and not as stack contents.
  TableStateLevel2 s{};
  s.nClaimTimeout = m_nClaimTimeout;
  s.nRuleParam23 = m_nParam23;
  s.nWinPatternMask = m_nWinPatternMask;
  s.nSpecialPatternMask = m_nSpecialPatternMask;
  s.nStartFlag = m_nStartFlag;
  s.nBankerStreak = m_nBankerStreak;
  s.nJokerTile2 = m_nJokerTile2;
  s.nFrontDrawn = m_nFrontDrawn;
  s.nTailDrawn = m_nTailDrawn;
  s.nNextFrontIndex = m_nNextFrontIndex;
  std::copy_n(m_nClaimMask, kMJSeats, s.nClaimMask);
  std::copy_n(m_nClaimState, kMJSeats, s.nClaimState);
  s.nPendingKongTile = m_nPendingKongTile;
  s.nPendingKongSeat = m_nPendingKongSeat;
  s.nPendingKongSource = m_nPendingKongSource;
  std::copy_n(m_nJokersDiscarded, kMJSeats, s.nJokersDiscarded);
  s.nLockedSeat = m_nLockedSeat;
  s.nLockCount = m_nLockCount;
  s.nReplacementDraws = m_nReplacementDraws;
  std::memcpy(s.nPungCounts, m_nPungCounts, sizeof(s.nPungCounts));
  std::memcpy(s.nChowCounts, m_nChowCounts, sizeof(s.nChowCounts));
  std::memcpy(s.nExposedKongCounts, m_nExposedKongCounts, sizeof(s.nExposedKongCounts));
  FillTableBody(&s.body, sizeof(s.body));
  // This level's block follows directly after the level-1 part, so the buffer must have room for
  // both. Copying it as bytes asks nothing of the buffer's alignment.
  std::memcpy(static_cast<char*>(buffer) + kTableStateLevel1Size, &s, sizeof(s));
  return written;
}

int CMJTableLogic::BuildResultRecord(GameResultRecord& r) {
  r.nResultFlags = m_nSettleMode;  // read by GetNextBanker; level 0 writes the same
  for (int seat = 0; seat < Seats(); ++seat) {
    r.nExposedKongs[seat] = CountMelds(seat, MELD_LIST_EXPOSED_KONG);
    r.nConcealedKongs[seat] = CountMelds(seat, MELD_LIST_CONCEALED_KONG);
    r.nAddedKongs[seat] = CountMelds(seat, MELD_LIST_ADDED_KONG);
    r.nFlowers[seat] = static_cast<int32_t>(m_flowers[seat].GetSize());
    r.nWinValue[seat] = m_nWinValue[seat];
    // Only values above 0 count as a win, so a negative mark in the win value does not make a
    // winner.
    r.nWinner[seat] = m_nWinValue[seat] > 0 ? 1 : 0;
  }
  r.nPayingSeat = m_nPayingSeat;
  r.nFirstWinner = m_nFirstWinner;
  r.nWinningTile = m_nWinningTile;
  r.nBankerStreak = m_nBankerStreak;
  r.nWinnerCount = m_nWinnerCount;
  // GetNextBanker reads the result flags and the winner count from the record, so both must be
  // filled in before this call.
  r.nNextBanker = GetNextBanker(r);
  r.nSeatRecordCount = m_nSeatCount;
  return CTileTableLogic::BuildResultRecord(r);
}

int CMJTableLogic::GetNextBanker(const GameResultRecord& result) {
  // A drawn hand passes the bank on. Otherwise the banker keeps it by winning, even as one of
  // several winners, and loses it to the next seat if another seat wins. With neither a draw nor a
  // winner the result is seat 0.
  if (result.nResultFlags & RESULT_FLAG_DRAWN) return NextSeat(m_nBanker);
  if (result.nWinnerCount == 0) return 0;
  if (!ValidMJSeat(m_nBanker) || m_nWinValue[m_nBanker] < 1) return NextSeat(m_nBanker);
  return m_nBanker;
}

void CMJTableLogic::UpdateBankerStreak(const GameResultRecord& result) {
  // A banker on a streak of 2 who stays goes to 3; a change of banker starts again at 1.
  m_nBankerStreak = result.nNextBanker != m_nBanker ? 1 : m_nBankerStreak + 1;
}

// ---- scoring at this level -------------------------------------------------------------------------

int CMJTableLogic::ScoreHand(GameResultRecord& r) {
  // Liability is settled before the kongs are paid, because it zeroes the scores of the seats not
  // involved and would wipe out kong payments already added.
  if (!(r.nResultFlags & RESULT_FLAG_DRAWN) && r.nWinnerCount > 0 && (m_dwRuleFlags & RULE_LIABILITY)) {
    SettleLiability(r, r.nHandScore);
  }
  PayKongs(r);
  return 1;
}

int CMJTableLogic::BankerKeepsBank(const GameResultRecord& r, int) const {
  if ((r.nResultFlags & RESULT_FLAG_DRAWN) || r.nWinnerCount == 0 || !ValidMJSeat(m_nBanker)) return 0;
  return m_nWinValue[m_nBanker] > 0 ? 1 : 0;
}

int CMJTableLogic::ApplyPointValues(GameResultRecord& r) {
  for (int seat = 0; seat < m_nSeatCount; ++seat) {
    r.nPointChange[seat] = static_cast<int32_t>(
        std::clamp<int64_t>(static_cast<int64_t>(r.nHandScore[seat]) * m_nBaseRate, INT_MIN, INT_MAX));
    // With no stake the money column is left as the caller set it.
    if (m_nStake != 0) {
      r.nMoneyChange[seat] = static_cast<int32_t>(
          std::clamp<int64_t>(static_cast<int64_t>(r.nHandScore[seat]) * m_nStake, INT_MIN, INT_MAX));
    }
  }
  return 1;
}

// Makes one seat pay for all losers when it and the first winner have claimed three or more
// discards from each other, counted both ways. With scores 24, -8, -8, -8, winner 0 and seat 2
// liable, the result is 24, 0, -24, 0. Returns 0 with the scores unchanged if no seat is liable.
int CMJTableLogic::SettleLiability(GameResultRecord& r, int32_t* scores) {
  const int w = r.nFirstWinner;
  if (!ValidMJSeat(w) || !scores) return 0;
  int liable = -1;
  // Searched in turn order from the winner, so if two seats reach three claims the one sooner
  // after the winner is liable.
  for (int s = NextSeat(w); s != w && liable < 0; s = NextSeat(s)) {
    if (!ValidMJSeat(s)) break;
    const int claimed = m_nPungCounts[s][w] + m_nChowCounts[s][w] + m_nExposedKongCounts[s][w] +
                        m_nPungCounts[w][s] + m_nChowCounts[w][s] + m_nExposedKongCounts[w][s];
    if (claimed >= 3) liable = s;
  }
  if (liable < 0) return 0;
  // The losses are summed before any score is zeroed, in 64 bits so the sum cannot overflow.
  int64_t losses = 0;
  for (int s = 0; s < m_nSeatCount; ++s) {
    if (scores[s] < 0) losses += scores[s];
  }
  for (int s = 0; s < m_nSeatCount; ++s) {
    if (s != w && s != liable) scores[s] = 0;
  }
  scores[liable] = static_cast<int32_t>(std::max<int64_t>(losses, INT_MIN));
  r.nLiableUserId = m_pSeatPlayer[liable] ? m_pSeatPlayer[liable]->nUserId : 0;
  return 1;
}

void CMJTableLogic::SetResultFlags() {
  // Builds the flags anew from the win values, so these and the win details must be final. With no
  // winner the mode stays 0.
  m_nSettleMode = 0;
  int last = -1, winners = 0;
  for (int seat = 0; seat < Seats(); ++seat) {
    if (m_nWinValue[seat] > 0) {
      last = seat;
      ++winners;
    }
  }
  if (last < 0) return;
  // The way of winning is taken from the winner with the highest seat number; further winners add
  // only the multi-winner flag.
  const int kind = m_winDetail[last].n[HD_PATTERNS];
  if (kind & WIN_ON_DISCARD) m_nSettleMode |= RESULT_FLAG_WIN_ON_DISCARD;
  if (kind & WIN_SELF_DRAWN) m_nSettleMode |= RESULT_FLAG_SELF_DRAWN;
  if (kind & WIN_ROB_KONG) m_nSettleMode |= RESULT_FLAG_ROB_KONG;
  if (winners > 1) m_nSettleMode |= RESULT_FLAG_MULTI_WINNERS;
}

int CMJTableLogic::SeatResultCode(int seat) const {
  // A win value of -1000 is a mark, not a score, and gives the seat a result code of its own. An
  // invalid seat gets the ordinary code.
  return ValidMJSeat(seat) && m_nWinValue[seat] == -1000 ? 229100 : 10100;
}
