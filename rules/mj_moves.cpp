// Validators, wait tests and appliers of the moves a seat requests, and the
// winners of a discard, a self-draw or a robbed kong.
#include <algorithm>
#include <cstring>

#include "platform/kernel/clock.h"
#include "rules/claims.h"
#include "rules/logic_utils.h"
#include "rules/mj_table_logic.h"

namespace {

int Seat(const int* r) { return r[REQ_SEAT]; }
int Source(const int* r) { return r[REQ_SOURCE]; }
int Tile(const int* r) { return r[REQ_TILE]; }

}  // namespace

// ---- common conditions ----------------------------------------------------------------------------

bool CMJTableLogic::OpenDiscard(int source, int tile) const {
  if (!ValidMJSeat(source) || tile < 0) return false;
  // A discard can be claimed only in the claim phase, and the over bit rules it out even if the
  // claim bit is still set.
  if ((m_dwState & MJ_STATE_OVER) || !(m_dwState & MJ_STATE_CLAIM)) return false;
  // The appliers give a claimed tile another state, so a second request for the same tile fails
  // here.
  if (OwnerOf(tile) != source || StateOf(tile) != WALL_DISCARDED) return false;
  // Only the discard just made is open; older ones lying on the table are not.
  const CDWordArray& list = m_discards[source];
  return list.GetSize() > 0 && static_cast<int>(list[list.GetSize() - 1]) == tile;
}

// Shared precondition for moves a seat makes with its own tile: concealed kong, added kong and
// self-drawn win. Seat, source and turn seat must be the same, the table must be in the turn
// phase, and the tile must be in that hand.
bool CMJTableLogic::OwnTile(int seat, int source, int tile) const {
  if (!ValidMJSeat(seat) || seat != m_nTurnSeat || seat != source) return false;
  if ((m_dwState & MJ_STATE_OVER) || !(m_dwState & MJ_STATE_TURN)) return false;
  return IsInHandOf(seat, tile);
}

// The lock needs the rule flag, a locked seat and a positive count together. The pung, chow and
// exposed kong validators ask for it, and it then stops every seat's claim, not just that of the
// locked seat.
bool CMJTableLogic::Locked() const {
  return (m_dwRuleFlags & RULE_JOKER_DISCARD_LOCK) && m_nLockedSeat != -1 && m_nLockCount > 0;
}

bool CMJTableLogic::InHandAll(int seat, const int* tiles, int n) const {
  for (int i = 0; i < n; ++i) {
    // Negative entries have to go first, because AllDistinct skips -1 and would let {-1, -1}
    // through. AllDistinct then stops a request that names one tile twice to pass for two.
    if (tiles[i] < 0) return false;
  }
  return AllDistinct(tiles, n) && HoldsAll(seat, tiles, n);
}

// ---- validators -----------------------------------------------------------------------------------

BOOL CMJTableLogic::ValidatePung(const int* r) const {
  if (!r || !OpenDiscard(Source(r), Tile(r)) || !ValidMJSeat(Seat(r)) || Seat(r) == Source(r)) return FALSE;
  const int* hand = r + REQ_HAND;
  if (!InHandAll(Seat(r), hand, 2) || Locked() || !CanPung(Seat(r), Tile(r))) return FALSE;
  TileId out[2];
  // Only the two tiles named in the request are searched, not the whole hand, so the request
  // cannot pass on the strength of other tiles the seat holds.
  return FindPungTiles(hand, 2, Tile(r), m_nJokerTile, m_nJokerTile2, m_dwRuleFlags, out) != 0;
}

BOOL CMJTableLogic::ValidateChow(const int* r) const {
  // Unlike a pung or an exposed kong, which any other seat may claim, a chow is open only to the
  // seat that follows the source and already has the turn.
  if (!r || !ValidMJSeat(Seat(r)) || Seat(r) != m_nTurnSeat || Seat(r) != NextSeat(Source(r))) return FALSE;
  if (!OpenDiscard(Source(r), Tile(r)) || Seat(r) == Source(r)) return FALSE;
  const int* hand = r + REQ_HAND;
  if (!InHandAll(Seat(r), hand, 2) || Locked() || !CanChow(Seat(r), Tile(r))) return FALSE;
  TileId out[2];
  FindChowPairs(hand, 2, Tile(r), m_nJokerTile, m_nJokerTile2, m_dwRuleFlags, out, 2);
  // The verdict is read from the first output place, not from a return value; a negative tile
  // there means the two tiles make no chow with the discard.
  return out[0] >= 0;
}

BOOL CMJTableLogic::ValidateExposedKong(const int* r) const {
  if (!r || !OpenDiscard(Source(r), Tile(r)) || !ValidMJSeat(Seat(r)) || Seat(r) == Source(r)) return FALSE;
  const int* hand = r + REQ_HAND;
  if (!InHandAll(Seat(r), hand, 3) || Locked() || !CanKong(Seat(r), Tile(r), KONG_EXPOSED)) return FALSE;
  TileId out[3];
  return FindKongTiles(hand, 3, Tile(r), m_nJokerTile, m_nJokerTile2, m_dwRuleFlags, out) != 0;
}

BOOL CMJTableLogic::ValidateConcealedKong(const int* r) const {
  if (!r || !OwnTile(Seat(r), Source(r), Tile(r))) return FALSE;
  // The requested tile joins the three hand tiles, so InHandAll proves four different tiles in the
  // hand. A request that repeats the tile among the three fails there. Locked is not asked, as no
  // discard is claimed.
  const int four[4] = {r[REQ_HAND], r[REQ_HAND + 1], r[REQ_HAND + 2], Tile(r)};
  if (!InHandAll(Seat(r), four, 4) || !CanKong(Seat(r), Tile(r), KONG_CONCEALED)) return FALSE;
  TileId out[4];
  return CollectConcealedKong(four, 4, -1, m_nJokerTile, m_nJokerTile2, m_dwRuleFlags, out) != 0;
}

BOOL CMJTableLogic::ValidateAddedKong(const int* r) const {
  if (!r || !OwnTile(Seat(r), Source(r), Tile(r))) return FALSE;
  // The fourth tile must be of the pung it joins, not of another pung the seat holds.
  return HasPungOf(Seat(r), r + REQ_HAND, 3) && IsSameCode(Tile(r), r[REQ_HAND]) &&
         CanKong(Seat(r), Tile(r), KONG_ADDED) > 0;
}

BOOL CMJTableLogic::ValidateFlower(const int* r) const {
  if (!r || !ValidMJSeat(Seat(r)) || Seat(r) != m_nTurnSeat) return FALSE;
  if ((m_dwState & MJ_STATE_OVER) || !(m_dwState & MJ_STATE_TURN)) return FALSE;
  // The tile comes from its own request field and the source is not looked at, so the turn checks
  // are written out here instead of going through OwnTile.
  const int flower = r[REQ_FLOWER];
  return IsInHandOf(Seat(r), flower) && CanTakeFlower(Seat(r), flower);
}

// Checks a kong by the same two kinds that DeclareKong records. A kong from a discard needs the
// open tile and three tiles in hand; a kong from the hand needs a pung already laid down and the
// fourth tile still in the source's hand.
BOOL CMJTableLogic::ValidateKong(const int* r) const {
  if (!r || (m_dwState & MJ_STATE_OVER) || !ValidMJSeat(Seat(r)) || !ValidMJSeat(Source(r))) return FALSE;
  const int* hand = r + REQ_HAND;
  switch (r[REQ_KONG_KIND]) {
    case KONG_FROM_DISCARD:
      return OpenDiscard(Source(r), Tile(r)) && InHandAll(Seat(r), hand, 3);
    case KONG_FROM_HAND:
      return (m_dwState & MJ_STATE_TURN) && HasPungOf(Seat(r), hand, 3) && OwnerOf(Tile(r)) == Source(r) &&
             StateOf(Tile(r)) == WALL_IN_HAND;
    default:
      return FALSE;
  }
}

BOOL CMJTableLogic::CanWinOnDiscard(int robber, int source, int tile) {
  if (!ValidMJSeat(robber) || robber == source || !OpenDiscard(source, tile)) return FALSE;
  // TestWin is given a local decomposition, so this question does not hand it m_winDetail, where
  // ApplyWin's helpers store the details of real winners.
  HandDecomposition scratch{};
  return TestWin(robber, tile, scratch, WIN_ON_DISCARD) > 0;
}

BOOL CMJTableLogic::CanWinSelfDrawn(int seat, int source, int tile) {
  if (!OwnTile(seat, source, tile)) return FALSE;
  HandDecomposition scratch{};
  return TestWin(seat, tile, scratch, WIN_SELF_DRAWN) > 0;
}

// Can succeed only after DeclareKong has set the state bit and the pending tile, source and seat.
// DeclareKong moves no tile, so the tile must still be the open discard, and the table is still in
// the claim phase.
BOOL CMJTableLogic::CanRobClaimedKong(int robber, int source, int tile) {
  if (!(m_dwRuleFlags & RULE_ROB_CLAIMED_KONG) || !ValidMJSeat(robber) || !OpenDiscard(source, tile)) return FALSE;
  if (!(m_dwState & MJ_STATE_ROB_CLAIMED) || m_nPendingKongTile != tile || m_nPendingKongSource != source) {
    return FALSE;
  }
  // The seat that declared the kong cannot rob it from itself.
  if (robber == m_nPendingKongSeat) return FALSE;
  HandDecomposition scratch{};
  return TestWin(robber, tile, scratch, WIN_ROB_KONG) > 0;
}

// The counterpart for a kong made from the hand: the table is in the turn phase and the tile is
// still in the declarer's hand. DeclareKong stores the declarer as pending source for this kind,
// so source has to be that seat.
BOOL CMJTableLogic::CanRobOwnKong(int robber, int source, int tile) {
  if (!(m_dwRuleFlags & RULE_ROB_OWN_KONG) || !ValidMJSeat(robber) || !ValidMJSeat(source)) return FALSE;
  if ((m_dwState & MJ_STATE_OVER) || !(m_dwState & MJ_STATE_TURN) || !IsInHandOf(source, tile)) return FALSE;
  if (!(m_dwState & MJ_STATE_ROB_OWN) || m_nPendingKongTile != tile || m_nPendingKongSource != source) {
    return FALSE;
  }
  if (robber == m_nPendingKongSeat) return FALSE;
  HandDecomposition scratch{};
  return TestWin(robber, tile, scratch, WIN_ROB_KONG) > 0;
}

// The win kind chooses the test, and robbing a kong needs a second field to tell a claimed kong
// from one made from the hand. ApplyWin does not read that second field or repeat the phase and
// pending-kong checks made here.
BOOL CMJTableLogic::ValidateWin(const int* r) {
  if (!r || (m_dwState & MJ_STATE_OVER)) return FALSE;
  switch (r[REQ_WIN_KIND]) {
    case WIN_ON_DISCARD: return CanWinOnDiscard(Seat(r), Source(r), Tile(r));
    case WIN_SELF_DRAWN: return CanWinSelfDrawn(Seat(r), Source(r), Tile(r));
    case WIN_ROB_KONG:
      if (r[REQ_ROB_KIND] == ROB_CLAIMED_KONG) return CanRobClaimedKong(Seat(r), Source(r), Tile(r));
      if (r[REQ_ROB_KIND] == ROB_OWN_KONG) return CanRobOwnKong(Seat(r), Source(r), Tile(r));
      return FALSE;
    default: return FALSE;
  }
}

// ---- wait tests -----------------------------------------------------------------------------------

int CMJTableLogic::MustWaitPung(const int* r) {
  // Waiting stops one second before the claim timeout: a timeout of 10 gives 10 * 1000 - 1000, so
  // from 9000 ms on the pung no longer waits.
  if (!r || Elapsed(m_dwDiscardTick) >= m_nClaimTimeout * 1000 - 1000) return 0;
  for (int s = 0; s < Seats(); ++s) {
    // A pung gives way only to a possible win. The requester's own mask is skipped, or the seat
    // would wait for itself.
    if (s != Seat(r) && (m_nClaimMask[s] & CLAIM_WIN)) return 1;
  }
  return 0;
}

int CMJTableLogic::MustWaitChow(const int* r) {
  if (!r || Elapsed(m_dwDiscardTick) >= m_nClaimTimeout * 1000 - 1000) return 0;
  for (int s = 0; s < Seats(); ++s) {
    // A chow ranks lowest: a pung, kong or win open to any other seat is enough to hold it back.
    if (s != Seat(r) && (m_nClaimMask[s] & (CLAIM_PUNG | CLAIM_KONG | CLAIM_WIN))) return 1;
  }
  return 0;
}

// Tests the hands of the remaining seats directly rather than reading m_nClaimMask. For a kong
// from a discard, seat and source are two different seats and both are left out.
int CMJTableLogic::RobbersCanWin(int seat, int source, int tile) {
  for (int s = 0; s < Seats(); ++s) {
    if (s == seat || s == source) continue;
    HandDecomposition scratch{};
    if (TestWinPatterns(s, tile, scratch, WIN_ROB_KONG) == CLAIM_WIN) return 1;
  }
  return 0;
}

// Asks the same question as MustWaitRobbing but measures from the discard; MustWaitRobbing
// measures from the tick that DeclareKong stamps.
int CMJTableLogic::MustWaitKong(const int* r) {
  if (!r || Elapsed(m_dwDiscardTick) >= m_nClaimTimeout * 1000 - 1000) return 0;
  return RobbersCanWin(Seat(r), Source(r), Tile(r));
}

int CMJTableLogic::MustWaitRobbing(const int* r) {
  if (!r || Elapsed(m_dwPendingKongTick) >= m_nClaimTimeout * 1000 - 1000) return 0;
  return RobbersCanWin(Seat(r), Source(r), Tile(r));
}

// ---- appliers -------------------------------------------------------------------------------------

int CMJTableLogic::DeclareKong(const int* r) {
  // Only records the kong so that other seats can rob it; no tile, meld or count changes until a
  // kong applier runs. The result is 0 on every path, so it does not tell whether anything was
  // recorded.
  if (!r || !ValidMJSeat(Seat(r))) return 0;
  if (r[REQ_KONG_KIND] == KONG_FROM_DISCARD) {
    SetStateBits(MJ_STATE_ROB_CLAIMED);
    m_nPendingKongSource = Source(r);
  } else if (r[REQ_KONG_KIND] == KONG_FROM_HAND) {
    SetStateBits(MJ_STATE_ROB_OWN);
    // For a kong from the hand the declarer is its own source, whatever the request says.
    // CanRobOwnKong compares against this value.
    m_nPendingKongSource = Seat(r);
  } else {
    return 0;
  }
  m_nPendingKongTile = Tile(r);
  m_nPendingKongSeat = Seat(r);
  m_dwPendingKongTick = GetTickCount();
  return 0;
}

void CMJTableLogic::TakeFromDiscards(int source, int tile) {
  if (!ValidMJSeat(source)) return;
  const int index = IndexOfTile(m_discards[source], tile);
  if (index >= 0) m_discards[source].RemoveAt(index);
}

void CMJTableLogic::SetTileState(int tile, int state) {
  // An empty place is -1 and has no wall state to set.
  if (tile >= 0) SetStateOf(tile, state);
}

namespace {

// Three-tile melds pass -1 as d, which the array tests treat as an empty place.
MJMeldRecord Meld(int a, int b, int c, int d, int source) {
  MJMeldRecord m{};
  m.nTiles[0] = a;
  m.nTiles[1] = b;
  m.nTiles[2] = c;
  m.nTiles[3] = d;
  m.nFromSeat = source;
  return m;
}

}  // namespace

int CMJTableLogic::ApplyPung(const int* r) {
  // Apart from null and the two seat numbers nothing is checked again, so ValidatePung has to
  // accept the request first. The same holds for the other meld appliers and their validators.
  if (!r || !ValidMJSeat(Seat(r)) || !ValidMJSeat(Source(r))) return 0;
  const int seat = Seat(r), source = Source(r), tile = Tile(r);
  // A pung or chow ends a run of replacement draws; the kong and flower appliers add one to it
  // instead.
  m_nReplacementDraws = 0;
  ClearKongRobbing();
  ClearClaims();
  // The claimed tile takes the third place, after the two from the hand.
  m_melds[seat][MELD_LIST_PUNG].Add(Meld(r[REQ_HAND], r[REQ_HAND + 1], tile, -1, source));
  TakeFromDiscards(source, tile);
  for (int i = 0; i < 2; ++i) {
    // Only the two hand tiles are uncounted; the claimed tile comes from the discards, not from
    // this seat's hand.
    UncountTile(seat, r[REQ_HAND + i]);
    SetTileState(r[REQ_HAND + i], WALL_PUNG_HAND);
  }
  // The claimed tile gets a state of its own, which ApplyAddedKong later reads to tell it from the
  // two hand tiles.
  SetTileState(tile, WALL_PUNG_CLAIMED);
  // The first index is the seat that gave the tile, the second the seat that took it.
  ++m_nPungCounts[source][seat];
  ToTurnPhaseAfterPung();
  SetTurnAfterPung(seat);
  // The hook comes last, once melds, tile states, phase and turn have been updated.
  AfterPungHook(seat, source);
  return 0;
}

int CMJTableLogic::ApplyChow(const int* r) {
  if (!r || !ValidMJSeat(Seat(r)) || !ValidMJSeat(Source(r))) return 0;
  const int seat = Seat(r), source = Source(r), tile = Tile(r);
  m_nReplacementDraws = 0;
  ClearKongRobbing();
  ClearClaims();
  // Same course as ApplyPung, with the chow list, states and counters and its own phase and turn
  // steps.
  m_melds[seat][MELD_LIST_CHOW].Add(Meld(r[REQ_HAND], r[REQ_HAND + 1], tile, -1, source));
  TakeFromDiscards(source, tile);
  for (int i = 0; i < 2; ++i) {
    UncountTile(seat, r[REQ_HAND + i]);
    SetTileState(r[REQ_HAND + i], WALL_CHOW_HAND);
  }
  SetTileState(tile, WALL_CHOW_CLAIMED);
  ++m_nChowCounts[source][seat];
  ToTurnPhaseAfterChow();
  SetTurnAfterChow(seat);
  AfterChowHook(seat, source);
  return 0;
}

int CMJTableLogic::ApplyExposedKong(const int* r) {
  if (!r || !ValidMJSeat(Seat(r)) || !ValidMJSeat(Source(r))) return 0;
  const int seat = Seat(r), source = Source(r), tile = Tile(r);
  ++m_nReplacementDraws;
  ClearKongRobbing();
  ClearClaims();
  // Here the claimed tile takes the fourth place, after three from the hand.
  m_melds[seat][MELD_LIST_EXPOSED_KONG].Add(Meld(r[REQ_HAND], r[REQ_HAND + 1], r[REQ_HAND + 2], tile, source));
  TakeFromDiscards(source, tile);
  for (int i = 0; i < 3; ++i) {
    UncountTile(seat, r[REQ_HAND + i]);
    SetTileState(r[REQ_HAND + i], WALL_KONG);
  }
  SetTileState(tile, WALL_KONG_CLAIMED);
  ++m_nExposedKongCounts[source][seat];
  // All kongs and the flower end with these two calls and a hook, in this order, in place of the
  // phase and turn steps of a pung or chow.
  AfterReplacement(seat);
  AfterClaim(seat);
  AfterExposedKongHook(seat, source);
  return 0;
}

int CMJTableLogic::ApplyConcealedKong(const int* r) {
  if (!r || !ValidMJSeat(Seat(r))) return 0;
  const int seat = Seat(r), tile = Tile(r);
  ++m_nReplacementDraws;
  ClearKongRobbing();
  m_melds[seat][MELD_LIST_CONCEALED_KONG].Add(Meld(r[REQ_HAND], r[REQ_HAND + 1], r[REQ_HAND + 2], tile, Source(r)));
  // All four tiles leave the hand, so each is uncounted and gets the same state. No discard is
  // involved, so neither the discards nor the claims are touched.
  const int four[4] = {r[REQ_HAND], r[REQ_HAND + 1], r[REQ_HAND + 2], tile};
  for (int t : four) {
    UncountTile(seat, t);
    SetTileState(t, WALL_KONG);
  }
  AfterReplacement(seat);
  AfterClaim(seat);
  AfterConcealedKongHook(seat);
  return 0;
}

int CMJTableLogic::ApplyAddedKong(const int* r) {
  if (!r || !ValidMJSeat(Seat(r))) return 0;
  const int seat = Seat(r), tile = Tile(r);
  ++m_nReplacementDraws;
  ClearKongRobbing();
  const MeldArray& pungs = m_melds[seat][MELD_LIST_PUNG];
  // Stands in when no stored pung matches the request, so the kong is still built from the three
  // tiles named.
  MJMeldRecord pung = Meld(r[REQ_HAND], r[REQ_HAND + 1], r[REQ_HAND + 2], -1, Source(r));
  for (INT_PTR i = 0; i < pungs.GetSize(); ++i) {
    // The order of the three tiles does not matter, and a later match would replace an earlier
    // one.
    if (ContainsAll(pungs[i].nTiles, 4, r + REQ_HAND, 3)) pung = pungs[i];
  }
  for (int i = 0; i < 3; ++i) {
    const int t = pung.nTiles[i];
    if (t < 0) continue;
    // Read once before any change, so the two tests below see the state the pung left. Hand tiles
    // become WALL_KONG and the claimed one WALL_KONG_CLAIMED, which keeps its origin visible.
    const int state = StateOf(t);
    if (state == WALL_PUNG_HAND) SetTileState(t, WALL_KONG);
    if (state == WALL_PUNG_CLAIMED) SetTileState(t, WALL_KONG_CLAIMED);
  }
  SetTileState(tile, WALL_KONG);
  m_melds[seat][MELD_LIST_ADDED_KONG].Add(Meld(pung.nTiles[0], pung.nTiles[1], pung.nTiles[2], tile, Source(r)));
  // Only the joining tile is uncounted; ApplyPung already did so for the pung's hand tiles, and a
  // second time would make the count wrong.
  UncountTile(seat, tile);
  AfterReplacement(seat);
  AfterClaim(seat);
  AfterAddedKongHook(seat);
  return 0;
}

int CMJTableLogic::ApplyFlower(const int* r) {
  if (!r || !ValidMJSeat(Seat(r))) return 0;
  const int seat = Seat(r), flower = r[REQ_FLOWER];
  ++m_nReplacementDraws;
  ClearKongRobbing();
  SetTileState(flower, WALL_FLOWER);
  // A flower forms no meld: it goes to the seat's own flower list, but otherwise takes the
  // replacement path of a kong.
  m_flowers[seat].Add(static_cast<DWORD>(flower));
  UncountTile(seat, flower);
  AfterReplacement(seat);
  AfterClaim(seat);
  AfterFlowerHook(seat);
  return 0;
}

// ---- wins -----------------------------------------------------------------------------------------

int CMJTableLogic::ApplyWin(const int* r) {
  if (!r) return 0;
  // A request that finds nobody leaves the table as it was.
  int values[kMJSeats];
  HandDecomposition details[kMJSeats];
  // The helpers below write values and details while they test each seat, so the old contents are
  // saved first and put back if nobody wins.
  std::copy_n(m_nWinValue, kMJSeats, values);
  std::copy_n(m_winDetail, kMJSeats, details);
  // The order of these four must match the restore at the end.
  const int result[4] = {m_nPayingSeat, m_nFirstWinner, m_nWinnerCount, m_nWinningTile};
  // The helpers skip some seats, such as the source; without this a skipped seat could keep a
  // value from an earlier win and be counted as a winner.
  std::fill(std::begin(m_nWinValue), std::end(m_nWinValue), 0);
  int winners = 0;
  if (ValidMJSeat(Seat(r)) && ValidMJSeat(Source(r))) {
    switch (r[REQ_WIN_KIND]) {
      case WIN_ROB_KONG: winners = WinnersOnKong(Seat(r), Source(r), Tile(r)); break;
      case WIN_ON_DISCARD: winners = WinnersOnDiscard(Seat(r), Source(r), Tile(r)); break;
      case WIN_SELF_DRAWN: winners = WinSelfDrawn(Seat(r), Source(r), Tile(r)); break;
      default: break;
    }
  }
  if (winners > 0) {
    // Claims and the pending kong are cleared only once a winner stands, so a request that fails
    // leaves them open for others.
    ClearKongRobbing();
    ClearClaims();
    return winners;
  }
  std::copy_n(values, kMJSeats, m_nWinValue);
  std::copy_n(details, kMJSeats, m_winDetail);
  m_nPayingSeat = result[0];
  m_nFirstWinner = result[1];
  m_nWinnerCount = result[2];
  m_nWinningTile = result[3];
  return 0;
}

namespace {

// Keeps the first winner in turn order after the source alone.
template <class Logic>
void KeepFirstWinner(const Logic& t, int* values, int source, int seats) {
  int keep = -1;
  // If NextSeat counts upward with four seats, source 2 gives the order 3, 0, 1, 2; with winners 1
  // and 3, seat 3 is kept. The counter n ends the walk after one round if no seat has won.
  for (int s = t.NextSeat(source), n = 0; n < seats && keep < 0; s = t.NextSeat(s), ++n) {
    if (s >= 0 && s < seats && values[s] > 0) keep = s;
  }
  for (int s = 0; s < seats; ++s) {
    if (s != keep) values[s] = 0;
  }
}

}  // namespace

// The requesting seat is ignored: every seat but the source is tested, so one request settles all
// winners of the discard.
int CMJTableLogic::WinnersOnDiscard(int, int source, int tile) {
  for (int s = 0; s < Seats(); ++s) {
    if (s != source) m_nWinValue[s] = EnumerateWinsEntry(s, tile, m_winDetail[s], WIN_ON_DISCARD);
  }
  int winners = static_cast<int>(std::count_if(m_nWinValue, m_nWinValue + Seats(), [](int v) { return v > 0; }));
  if (winners > 1 && !(m_dwRuleFlags & RULE_MULTI_WINNERS)) {
    // Only the values of the dropped seats are zeroed, not their details, so a positive
    // m_nWinValue is what marks a winner.
    KeepFirstWinner(*this, m_nWinValue, source, Seats());
    winners = 1;
  }
  if (winners > 0) {
    m_nPayingSeat = source;
    m_nWinningTile = tile;
    m_nWinnerCount = winners;
    // Takes the lowest seat number among the winners, which with several winners need not be the
    // next in turn order.
    m_nFirstWinner = static_cast<int>(std::find_if(m_nWinValue, m_nWinValue + Seats(), [](int v) { return v > 0; }) -
                                      m_nWinValue);
  }
  return winners;
}

int CMJTableLogic::WinnersOnKong(int, int source, int tile) {
  // ApplyWin clears the robbing state only after this returns, so the declarer recorded by
  // DeclareKong can still be read here.
  const int declarer = m_nPendingKongSeat;
  for (int s = 0; s < Seats(); ++s) {
    if (s != source && s != declarer) m_nWinValue[s] = EnumerateWinsEntry(s, tile, m_winDetail[s], WIN_ROB_KONG);
  }
  int winners = static_cast<int>(std::count_if(m_nWinValue, m_nWinValue + Seats(), [](int v) { return v > 0; }));
  if (winners > 1 && !(m_dwRuleFlags & RULE_MULTI_WINNERS)) {
    KeepFirstWinner(*this, m_nWinValue, source, Seats());
    winners = 1;
  }
  if (winners > 0) {
    // The seat whose kong was robbed pays, not the seat that discarded the tile.
    m_nPayingSeat = declarer;
    m_nWinningTile = tile;
    m_nWinnerCount = winners;
    m_nFirstWinner = static_cast<int>(std::find_if(m_nWinValue, m_nWinValue + Seats(), [](int v) { return v > 0; }) -
                                      m_nWinValue);
  }
  return winners;
}

int CMJTableLogic::WinSelfDrawn(int seat, int, int tile) {
  if (!ValidMJSeat(seat)) return 0;
  m_nWinValue[seat] = EnumerateWinsEntry(seat, tile, m_winDetail[seat], WIN_SELF_DRAWN);
  // Returning 0 makes ApplyWin put back the saved values, including the one just written for this
  // seat.
  if (m_nWinValue[seat] <= 0) return 0;
  m_nFirstWinner = seat;
  m_nWinnerCount = 1;
  m_nWinningTile = tile;
  return 1;
}

int CMJTableLogic::ListRobbers(const int* r, int* out) {
  if (!r || !out) return 0;
  // The caller's array must hold 4 + kMJSeats ints: four request fields, then one entry per seat.
  // The flags of seat 2 land in out[6], and seats that cannot rob stay 0.
  std::fill(out, out + 4 + kMJSeats, 0);
  out[0] = r[REQ_SEAT];
  out[1] = r[REQ_SOURCE];
  out[2] = r[REQ_TILE];
  out[3] = r[REQ_KONG_KIND];
  int count = 0;
  for (int s = 0; s < Seats(); ++s) {
    if (s == Seat(r) || s == Source(r)) continue;
    HandDecomposition scratch{};
    const int flags = TestWin(s, Tile(r), scratch, WIN_ROB_KONG);
    // Tests the win bit alone but stores the whole flag word, so other bits from TestWin reach the
    // caller.
    if (flags & CLAIM_WIN) {
      out[4 + s] = flags;
      ++count;
    }
  }
  return count;
}
