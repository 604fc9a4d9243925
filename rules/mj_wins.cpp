// Win tests of a seat on a tile, the enumeration of wait shapes and whole-hand
// forms, and the pattern bits a win carries. Values come from the variant:
// at this level every win scores 0.
#include <cstring>

#include "rules/claims.h"
#include "rules/hand_detail.h"
#include "rules/logic_utils.h"
#include "rules/mj_table_logic.h"

// Builds the concealed tile counts that the win tests work on. An invalid seat yields all zeros.
// For a self-drawn win the tile already lies in the seat's counts, so one copy is taken off: three
// held copies become two, and the test then puts the winning tile back. A claimed tile was never
// in the hand, so nothing is removed.
void CMJTableLogic::HandCopy(int seat, int tile, int options, TileCountArray& out) const {
  std::memset(out, 0, sizeof(TileCountArray));
  if (!ValidMJSeat(seat)) return;
  std::memcpy(out, m_nHandCounts[seat], sizeof(TileCountArray));
  if (!(options & WIN_SELF_DRAWN) || tile < 0) return;
  const int code = CodeOf(tile);
  // The count check keeps the entry from going below zero when the named tile is not actually
  // held.
  if (code >= 0 && code < kTileCodeSlots && out[code] > 0) --out[code];  // the tests add it again
}

// Asks only whether the hand wins under the patterns enabled in m_nWinPatternMask. Exposed melds
// are not passed on here, while TestWinPatterns hands their class to its test.
int CMJTableLogic::TestWin(int seat, int tile, HandDecomposition& detail, int options) {
  if (!ValidMJSeat(seat)) return 0;
  TileCountArray counts;
  HandCopy(seat, tile, options, counts);
  return CheckWin(counts, tile, m_nJokerTile, m_nJokerTile2, m_dwRuleFlags, static_cast<DWORD>(m_nWinPatternMask),
                  detail, static_cast<DWORD>(options));
}

int CMJTableLogic::TestWinPatterns(int seat, int tile, HandDecomposition& detail, int options) {
  if (!ValidMJSeat(seat)) return 0;
  TileCountArray counts;
  HandCopy(seat, tile, options, counts);
  return CheckAllWinShapes(counts, tile, m_nJokerTile, m_nJokerTile2, m_dwRuleFlags,
                           static_cast<DWORD>(m_nWinPatternMask), detail, static_cast<DWORD>(options),
                           ExposedMeldClass(seat));
}

// Treats the tile as if the seat had drawn it, so HandCopy first takes off a held copy if there is
// one. The decomposition goes into a scratch and is lost; only the answer comes back.
int CMJTableLogic::CanWinWith(int seat, int tile) {
  if (tile == -1) return 0;
  HandDecomposition scratch{};
  return TestWin(seat, tile, scratch, WIN_SELF_DRAWN);
}

// Tries each wait shape and whole-hand form on the same counts and keeps the reading that
// ScorePatterns values highest. ScorePatterns returns 0 at this level, so no candidate is kept and
// the result is 0; a derived class must override it with real values for this search to choose
// one.
int CMJTableLogic::EnumerateWins(int seat, int tile, HandDecomposition& detail, int options) {
  if (!ValidMJSeat(seat)) return 0;
  const DWORD meldClass = ExposedMeldClass(seat);
  TileCountArray counts;
  HandCopy(seat, tile, options, counts);
  // The way the win came about is recorded in the detail before any test runs, because
  // CheckSingleWaitOnDiscard reads it from there and not from options.
  detail.n[HD_PATTERNS] |= options & (WIN_ON_DISCARD | WIN_SELF_DRAWN | WIN_ROB_KONG);
  const TileId j1 = m_nJokerTile, j2 = m_nJokerTile2;
  const DWORD flags = m_dwRuleFlags, mask = static_cast<DWORD>(m_nWinPatternMask);
  const DWORD opt = static_cast<DWORD>(options);
  using Test = int (*)(const TileCountArray&, TileId, TileId, TileId, DWORD, DWORD, HandDecomposition&, DWORD);
  static constexpr Test kTests[] = {CheckJokerPairWait, CheckSingleWait,    CheckPungWait,
                                    CheckMiddleWait,    CheckEdgeWait,      CheckTwoSidedWait,
                                    CheckSevenPairsWin, CheckKnittedWin,    CheckSevenHonoursWin};
  int best = 0;
  HandDecomposition bestCandidate{};
  auto consider = [&](HandDecomposition& candidate) {
    // Merging comes before scoring so that the checks see what the caller's detail already held
    // along with the candidate's own melds.
    MergeHandDecomposition(candidate, detail);
    const int value = ScorePatterns(seat, tile, candidate, options);
    // The strict comparison means a tie keeps the earlier test's reading, so the order of kTests
    // matters. A value of 0 never replaces anything.
    if (value > best) {
      best = value;
      bestCandidate = candidate;
    }
  };
  for (Test test : kTests) {
    // Each test starts from a zeroed candidate, so melds left behind by one test cannot mix with
    // the next.
    HandDecomposition candidate{};
    if (test(counts, tile, j1, j2, flags, mask, candidate, opt)) consider(candidate);
  }
  HandDecomposition honours{};
  // This form and the all-258 form also need the class of the exposed melds. That extra argument
  // does not fit the Test signature, so both are called outside the table.
  if (CheckAllHonoursWin(counts, tile, j1, j2, flags, mask, honours, opt, meldClass)) consider(honours);
  HandDecomposition all258{};
  if (CheckAll258Win(counts, tile, j1, j2, flags, mask, all258, opt, meldClass)) consider(all258);
  // Without a positive value the caller's detail keeps its contents, with only the win source bits
  // added.
  if (best > 0) detail = bestCandidate;
  return best;
}

// Runs the checks enabled in m_nWinPatternMask and collects their bits in HD_PATTERNS. Calls
// through these member pointers still dispatch virtually, so an override such as the variant's
// CheckConcealedHand takes effect.
int CMJTableLogic::ScorePatterns(int seat, int tile, HandDecomposition& detail, int options) {
  using Check = int (CMJTableLogic::*)(int, int, HandDecomposition&, int);
  struct Entry {
    int bit;
    Check check;
  };
  static constexpr Entry kChecks[] = {
      {PAT_HEAVENLY, &CMJTableLogic::CheckHeavenly},
      {PAT_EARTHLY, &CMJTableLogic::CheckEarthly},
      {PAT_BANKER, &CMJTableLogic::CheckBankerWin},
      {PAT_ALL_PUNGS, &CMJTableLogic::CheckAllPungs},
      {PAT_ONE_SUIT, &CMJTableLogic::CheckOneSuit},
      {PAT_ONE_SUIT_HONOURS, &CMJTableLogic::CheckOneSuitHonours},
      {PAT_ALL_HONOURS, &CMJTableLogic::CheckAllHonours},
      {PAT_NO_JOKER, &CMJTableLogic::CheckNoJoker},
      {PAT_JOKERS_OWN_PLACE, &CMJTableLogic::CheckJokersOwnPlace},
      {PAT_THREE_JOKERS, &CMJTableLogic::CheckThreeJokers},
      {PAT_FOUR_JOKERS, &CMJTableLogic::CheckFourJokers},
      {PAT_REPLACEMENT, &CMJTableLogic::CheckReplacementWin},
      {PAT_SINGLE_TILE, &CMJTableLogic::CheckSingleTileLeft},
      {PAT_LAST_TILE, &CMJTableLogic::CheckLastTile},
      {PAT_CONCEALED, &CMJTableLogic::CheckConcealedHand},
      {PAT_SINGLE_WAIT_DISCARD, &CMJTableLogic::CheckSingleWaitOnDiscard},
  };
  for (const Entry& e : kChecks) {
    if (m_nWinPatternMask & e.bit) detail.n[HD_PATTERNS] |= (this->*e.check)(seat, tile, detail, options);
  }
  // Both low bits of the special mask must be set, along with the lowest wait bit. The return
  // value is dropped because CheckLockedWinner writes its bit into HD_WAITS itself.
  if ((m_nSpecialPatternMask & 0x3) == 0x3 && (detail.n[HD_WAITS] & 0x1)) {
    CheckLockedWinner(seat, tile, detail, options);
  }
  return 0;
}

// ---- pattern checks -------------------------------------------------------------------------------

namespace {

// Meld entries lie one after another from HD_MELDS, kMeldEntryInts ints apart, with the type as
// the first int of each.
int MeldType(const HandDecomposition& d, int k) { return d.n[HD_MELDS + k * kMeldEntryInts]; }

bool WholeHandForm(int type) {
  return type == MELD_KNITTED || type == MELD_SEVEN_HONOURS || type == MELD_ALL_HONOURS || type == MELD_ALL_258;
}

}  // namespace

// Any exposed meld or discard at any seat rules this out, and so does a flower of the banker's
// own.
int CMJTableLogic::CheckHeavenly(int seat, int, HandDecomposition&, int) {
  for (int s = 0; s < Seats(); ++s) {
    if (HasExposedMelds(s) || m_discards[s].GetSize() > 0) return 0;
  }
  return seat == m_nBanker && m_flowers[seat].GetSize() == 0 ? PAT_HEAVENLY : 0;
}

// Looks only at the seat's own melds, discards and flowers, so claims between other seats do not
// spoil it. The win must be on a discard before the seat's first draw or on that first draw
// itself.
int CMJTableLogic::CheckEarthly(int seat, int, HandDecomposition&, int options) {
  if (seat == m_nBanker) return 0;
  for (int kind : {MELD_LIST_PUNG, MELD_LIST_CHOW, MELD_LIST_EXPOSED_KONG, MELD_LIST_CONCEALED_KONG}) {
    if (CountMelds(seat, kind) > 0) return 0;
  }
  if (m_discards[seat].GetSize() > 0 || m_flowers[seat].GetSize() > 0) return 0;
  const bool onDiscard = m_nDrawCount[seat] == 0 && (options & WIN_ON_DISCARD);
  const bool selfDrawn = m_nDrawCount[seat] == 1 && (options & WIN_SELF_DRAWN);
  return onDiscard || selfDrawn ? PAT_EARTHLY : 0;
}

int CMJTableLogic::CheckBankerWin(int seat, int, HandDecomposition&, int) {
  return seat == m_nBanker ? PAT_BANKER : 0;
}

// Exposed chows are looked up in the seat's lists, the other melds in the detail, which must
// therefore be filled first. A second pair fails the hand, so a reading made of seven pairs does
// not count.
int CMJTableLogic::CheckAllPungs(int seat, int, HandDecomposition& d, int) {
  if (CountMelds(seat, MELD_LIST_CHOW) > 0) return 0;
  int pairs = 0;
  for (int k = 0; k < MeldCount(d); ++k) {
    const int type = MeldType(d, k);
    if (type != MELD_PUNG && type != MELD_PAIR && type != MELD_KONG) return 0;
    if (type == MELD_PAIR && ++pairs > 1) return 0;
  }
  return PAT_ALL_PUNGS;
}

int CMJTableLogic::CheckOneSuit(int seat, int tile, HandDecomposition& d, int options) {
  if (MeldCount(d) > 0 && WholeHandForm(MeldType(d, 0))) return 0;
  int counts[5] = {};
  CountSuitsInDetail(seat, tile, d, options, TRUE, counts);
  CountSuitsInMelds(seat, TRUE, counts);
  return CountKinds(counts) == 1 && (counts[0] || counts[1] || counts[2]) ? PAT_ONE_SUIT : 0;
}

// Slots 0 to 2 hold the suits and slot 3 the honours. Counts of 9, 0, 0, 5, 0 make two kinds
// including honours and pass; 9, 5, 0, 0, 0 also make two kinds but fail for lack of honours.
int CMJTableLogic::CheckOneSuitHonours(int seat, int tile, HandDecomposition& d, int options) {
  int counts[5] = {};
  CountSuitsInDetail(seat, tile, d, options, FALSE, counts);
  CountSuitsInMelds(seat, FALSE, counts);
  return CountKinds(counts) == 2 && counts[3] && (counts[0] || counts[1] || counts[2]) ? PAT_ONE_SUIT_HONOURS : 0;
}

int CMJTableLogic::CheckAllHonours(int seat, int tile, HandDecomposition& d, int options) {
  int counts[5] = {};
  CountSuitsInDetail(seat, tile, d, options, FALSE, counts);
  CountSuitsInMelds(seat, FALSE, counts);
  return CountKinds(counts) == 1 && counts[3] ? PAT_ALL_HONOURS : 0;
}

int CMJTableLogic::CheckNoJoker(int seat, int tile, HandDecomposition&, int options) {
  if (!(m_dwRuleFlags & RULE_JOKERS)) return 0;
  TileCountArray counts;
  HandCopy(seat, tile, options, counts);
  int extra = 0;
  if (CountJokers(counts, m_nJokerTile, m_nJokerTile2, m_dwRuleFlags, &extra) + extra > 0) return 0;
  // The winning tile is tested on its own because the copied counts leave it out.
  return IsJokerFace(tile) ? 0 : PAT_NO_JOKER;
}

// Applies only when a joker is present, so it never appears together with PAT_NO_JOKER. Ordinary
// hands are judged from the melds in the detail, while whole-hand forms are tested again.
int CMJTableLogic::CheckJokersOwnPlace(int seat, int tile, HandDecomposition& d, int options) {
  if (!(m_dwRuleFlags & RULE_JOKERS)) return 0;
  HandDecomposition scratch{};
  if (CheckNoJoker(seat, tile, scratch, options)) return 0;
  const int first = MeldCount(d) > 0 ? MeldType(d, 0) : 0;
  if (!WholeHandForm(first)) {
    if (CountJokerPlaces(d) == 0) return PAT_JOKERS_OWN_PLACE;
    return CountJokerMelds(d, m_nJokerTile, m_nJokerTile2, m_dwRuleFlags) ? PAT_JOKERS_OWN_PLACE : 0;
  }
  DWORD form = 0;
  switch (first) {
    case MELD_KNITTED: form = PATTERN_KNITTED; break;
    case MELD_SEVEN_HONOURS: form = PATTERN_SEVEN_HONOURS; break;
    case MELD_ALL_HONOURS: form = PATTERN_ALL_HONOURS; break;
    // WholeHandForm has let only four types through, so the default can only be MELD_ALL_258.
    default: form = PATTERN_ALL_258; break;
  }
  TileCountArray counts;
  HandCopy(seat, tile, options, counts);
  HandDecomposition natural{};
  // Jokers kept on their own faces: the form must hold without any stand-in.
  return hand_detail::TestNatural(counts, tile, m_nJokerTile, m_nJokerTile2, m_dwRuleFlags | RULE_JOKER_AS_TILE,
                                  form, natural, form, 1)
             ? PAT_JOKERS_OWN_PLACE
             : 0;
}

// Needs exactly three, so it and the four-joker pattern exclude each other.
int CMJTableLogic::CheckThreeJokers(int seat, int, HandDecomposition&, int) {
  return (m_dwRuleFlags & RULE_JOKERS) && CountJokersInHand(seat) == 3 ? PAT_THREE_JOKERS : 0;
}

int CMJTableLogic::CheckFourJokers(int seat, int, HandDecomposition&, int) {
  return (m_dwRuleFlags & RULE_JOKERS) && CountJokersInHand(seat) == 4 ? PAT_FOUR_JOKERS : 0;
}

int CMJTableLogic::CheckReplacementWin(int seat, int, HandDecomposition&, int) {
  if (!ValidMJSeat(seat) || m_nReplacementDraws == 0) return 0;
  // The draw counter is not kept per seat, so the winner must also own a flower or a kong.
  const bool replaced = m_flowers[seat].GetSize() > 0 || CountMelds(seat, MELD_LIST_ADDED_KONG) > 0 ||
                        CountMelds(seat, MELD_LIST_CONCEALED_KONG) > 0 || CountMelds(seat, MELD_LIST_EXPOSED_KONG) > 0;
  return replaced ? PAT_REPLACEMENT : 0;
}

// The winning tile is not counted: a seat holding two tiles after its draw has one left here and
// passes.
int CMJTableLogic::CheckSingleTileLeft(int seat, int tile, HandDecomposition&, int options) {
  TileCountArray counts;
  HandCopy(seat, tile, options, counts);
  return SumInts(counts, kTileCodeSlots) == 1 ? PAT_SINGLE_TILE : 0;
}

int CMJTableLogic::CheckLastTile(int, int, HandDecomposition&, int options) {
  return (options & WIN_SELF_DRAWN) && WallExhausted() ? PAT_LAST_TILE : 0;
}

// Concealed kongs are deliberately absent from the test, so they leave the hand concealed.
int CMJTableLogic::CheckConcealedHand(int seat, int, HandDecomposition&, int) {
  if (CountMelds(seat, MELD_LIST_PUNG) || CountMelds(seat, MELD_LIST_CHOW) ||
      CountMelds(seat, MELD_LIST_EXPOSED_KONG)) {
    return 0;
  }
  return PAT_CONCEALED;
}

// Relies on WIN_ON_DISCARD having been put into the detail beforehand, as EnumerateWins does.
// Unlike in CheckConcealedHand, a concealed kong rules this pattern out.
int CMJTableLogic::CheckSingleWaitOnDiscard(int seat, int, HandDecomposition& d, int) {
  if (!(d.n[HD_PATTERNS] & WIN_ON_DISCARD) || TilesInHand(seat) != 1) return 0;
  return CountMelds(seat, MELD_LIST_CONCEALED_KONG) == 0 ? PAT_SINGLE_WAIT_DISCARD : 0;
}

// The bit belongs to HD_WAITS, not HD_PATTERNS, so it must not be merged with the pattern bits.
int CMJTableLogic::CheckLockedWinner(int seat, int, HandDecomposition& d, int) {
  if (!(m_dwRuleFlags & RULE_JOKER_DISCARD_LOCK) || seat != m_nLockedSeat || m_nLockCount == 0) return 0;
  d.n[HD_WAITS] |= WAIT_LOCKED_WINNER;
  return WAIT_LOCKED_WINNER;
}
