/*
 * Checks CTableLogic from the seating of players to the settled result of a hand: seat order,
 * start and end of a hand, time accounts, teams, the state record, fees, loss caps, stakes and
 * result messages. The Table fixture holds the platform clock still, so durations come out exact,
 * and its helpers seat players and start a hand. Tests often write the logic's public fields
 * directly, and within a test later checks build on the state left by earlier ones. ScoringTable
 * supplies the scoring that FinishResult needs, and Titles the level titles.
 */
#include "rules/table_logic.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "net/vek_log.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/path_map.h"
#include "rules/tiles.h"

namespace {

// A four-seat table with a player on every seat, on the manual clock.
struct Table : ::testing::Test {
  // Time starts at 50000 and moves only when a test calls Advance. TearDown puts the real clock
  // back for the tests that follow.
  void SetUp() override { platform::clock::SetManual(50000); }
  void TearDown() override { platform::clock::SetReal(); }

  // The logic takes over the new player. A failed ASSERT_TRUE leaves only this helper, so the
  // calling test would go on with the seat not taken.
  static void Seat(CTableLogic& t, int seat, int userId, int score, int deposit) {
    auto* p = new TablePlayer;
    p->nUserId = userId;
    p->nScore = score;
    p->nDeposit = deposit;
    ASSERT_TRUE(t.AddPlayer(p, seat));
    ASSERT_TRUE(t.SeatPlayer(seat, userId));
  }
  // Gives seats 0 to 3 the users 100 to 103 and the scores 0, 10, 20 and 30, which later tests
  // expect in their results. The list needs four deposits, as it is read without a check of its
  // length.
  static void SeatAll(CTableLogic& t, std::vector<int> deposits = {500, 500, 500, 500}) {
    for (int seat = 0; seat < 4; ++seat) Seat(t, seat, 100 + seat, 10 * seat, deposits[seat]);
  }
  // Returns 1 when the hand starts, otherwise an error code with the seat at fault in outSeat.
  static int Start(CTableLogic& t, int* outSeat, int baseDeposit = 0, int maxTurnSeconds = 600) {
    return t.StartGame(outSeat, 1, baseDeposit, 2, 0, 0, 0, 0, 0, 0, maxTurnSeconds);
  }
};

TEST_F(Table, SeatOrderRunsBackwards) {
  CTableLogic t(1, 20, 1, 4, 0, 0, 3);
  struct Case {
    int seat, next, prev;
  };
  // The next seat is one lower and the previous one higher, modulo 4. Numbers off the table wrap
  // the same way: from 5 the next is (5 + 3) % 4 = 0 and the previous (5 + 1) % 4 = 2.
  for (const Case c : {Case{0, 3, 1}, Case{1, 0, 2}, Case{3, 2, 0}, Case{-1, 2, 0}, Case{5, 0, 2}}) {
    EXPECT_EQ(t.NextSeat(c.seat), c.next) << c.seat;
    EXPECT_EQ(t.PrevSeat(c.seat), c.prev) << c.seat;
  }
  CTableLogic wide(1, 20, 1, 99, 0, 0, 3);  // the seat arrays hold 8
  EXPECT_EQ(wide.m_nSeatCount, 8);
}

TEST_F(Table, PlayersAndLookersOn) {
  CTableLogic t(1, 20, 1, 4, 0, 0, 3);
  Seat(t, 0, 7, 0, 0);
  auto* looker = new TablePlayer;
  looker->nUserId = 8;
  looker->bLooker = 1;
  // GetPlayerValue reads this field for a looker-on as well, although FindPlayer does not know the
  // user; an unknown user gives 0.
  looker->nSeedB = 42;
  EXPECT_TRUE(t.AddPlayer(looker, 2));
  EXPECT_TRUE(t.IsPlayer(7));
  EXPECT_FALSE(t.IsLooker(7));
  EXPECT_TRUE(t.IsLooker(8));
  EXPECT_EQ(t.FindLooker(8), looker);
  EXPECT_EQ(t.FindPlayer(8), nullptr);
  EXPECT_EQ(t.GetPlayerValue(8), 42);
  EXPECT_EQ(t.GetPlayerValue(9), 0);
  EXPECT_FALSE(t.SeatPlayer(1, 8));  // a looker-on takes no seat
  // The lookers-on are kept in one map for each seat, keyed by user id; this one was added at seat
  // 2.
  TablePlayer* lookerLookup = nullptr;
  EXPECT_TRUE(t.m_lookers[2].Lookup(8, lookerLookup));

  t.RemoveLooker(8, 2);
  EXPECT_FALSE(t.IsLooker(8));
  EXPECT_EQ(t.m_lookers[2].GetCount(), 0);
  t.RemoveLooker(99, 2);  // unknown: nothing changes
  t.RemoveUser(7, TRUE);
  EXPECT_FALSE(t.IsPlayer(7));
  EXPECT_EQ(t.m_pSeatPlayer[0], nullptr);  // no seat keeps a deleted player

  auto* bad = new TablePlayer;
  bad->bLooker = 1;
  EXPECT_FALSE(t.AddPlayer(bad, 9));  // a looker-on of no seat is refused (and freed)
  Seat(t, 1, 5, 0, 0);
  t.Reset(TRUE);  // frees every player: the leak checker would see one left
  EXPECT_EQ(t.m_players.GetCount(), 0);
  EXPECT_EQ(t.m_pSeatPlayer[1], nullptr);
}

TEST_F(Table, StartGameRefusesAnEmptySeatBeforeChangingAnything) {
  CTableLogic t(1, 20, 1, 4, 0, 0, 3);
  Seat(t, 0, 100, 0, 500);
  Seat(t, 1, 101, 0, 500);
  Seat(t, 3, 103, 0, 500);
  int seat = -1;
  EXPECT_EQ(Start(t, &seat), LOGIC_ERR_SEAT_EMPTY);
  EXPECT_EQ(seat, 2);
  // The empty seat is found before the round is counted up, unlike a low deposit in the next test,
  // where the round is already 1.
  EXPECT_EQ(t.m_nRound, 0);
  EXPECT_EQ(t.m_dwStartTick, 0u);
  EXPECT_EQ(t.m_nStartParam, 0);
  EXPECT_FALSE(t.IsPlaying());
}

TEST_F(Table, StartGameRefusesALowDepositAfterSettingTheMatch) {
  CTableLogic t(1, 20, 1, 4, 0, 0, 3);
  SeatAll(t, {500, 450, 90, 30});
  for (int s = 0; s < 4; ++s) t.m_dwSeatOptions[s] = 4 | 2;  // a deposit game at a free stake
  int seat = -1;
  // Seats 2 and 3, with 90 and 30, are both below the base deposit of 100; the start stops at the
  // first of them.
  EXPECT_EQ(Start(t, &seat, 100), LOGIC_ERR_DEPOSIT_LOW);
  EXPECT_EQ(seat, 2);  // the first seat below the base deposit
  EXPECT_EQ(t.m_nRound, 1);
  EXPECT_EQ(t.m_dwStartTick, GetTickCount());
  EXPECT_TRUE(t.m_bDepositGame);
  EXPECT_TRUE(t.m_bFreeStake);
  EXPECT_EQ(t.m_nBaseDeposit, 100);
  EXPECT_EQ(t.m_nStake, 1);  // lowest deposit 30: the stake of 100
  // Nothing after the check ran.
  EXPECT_FALSE(t.IsPlaying());
  EXPECT_EQ(t.m_nDice[0], 0);
  EXPECT_EQ(t.m_nTurnSeat, -1);
  EXPECT_EQ(t.m_szGameId[0], 0);

  // With the check ruled out the same deposits start a hand, and the lowest of them, 30, then
  // gives a stake of 0.
  CTableLogic unchecked(1, 20, 1, 4, RULE_NO_DEPOSIT_CHECK, 0, 3);
  SeatAll(unchecked, {500, 450, 90, 30});
  for (int s = 0; s < 4; ++s) unchecked.m_dwSeatOptions[s] = 4;
  EXPECT_EQ(Start(unchecked, &seat, 100), 1);
  EXPECT_EQ(unchecked.m_nStake, 0);
}

TEST_F(Table, StartGameBeginsAHand) {
  CTableLogic t(1, 20, 1, 4, 0, 0, 3);
  SeatAll(t);
  // One seat's bit is enough for each of the two m_bAny flags, while a deposit game is not made
  // because no seat has option 4.
  t.m_dwSeatOptions[1] = 0x400;
  t.m_dwSeatOptions2[3] = 1;
  int seat = -1;
  ASSERT_EQ(Start(t, &seat), 1);
  EXPECT_TRUE(t.IsPlaying());
  EXPECT_FALSE(t.IsIdle());
  // The banker is not fixed in advance, so only the link to the turn seat and the valid range can
  // be checked.
  EXPECT_EQ(t.GetTurnSeat(), t.m_nBanker);
  EXPECT_TRUE(t.IsValidSeat(t.m_nBanker));
  for (int s = 0; s < 4; ++s) EXPECT_EQ(t.m_nTeam[s], s);
  EXPECT_EQ(t.CountTeams(), 4);
  for (int die : t.m_nDice) {
    EXPECT_GE(die, 1);
    EXPECT_LE(die, 6);
  }
  EXPECT_EQ(t.m_nHandNo, 1);
  EXPECT_TRUE(t.m_bAnyOption400);
  EXPECT_TRUE(t.m_bAnyOptions2Bit1);
  EXPECT_FALSE(t.m_bDepositGame);
  const std::string id = t.m_szGameId;
  ASSERT_EQ(id.size(), 30u);
  for (char c : id) EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(c))) << id;

  // The hand ends: the players stay, the hand's state goes.
  const int result[2] = {2, 77};
  // The second value of the result, 77, is what the table keeps as its last result.
  EXPECT_EQ(t.EndHand(result, 0), 1);
  EXPECT_EQ(t.m_nLastResult, 77);
  EXPECT_FALSE(t.IsPlaying());
  EXPECT_EQ(t.m_szGameId[0], 0);
  EXPECT_EQ(t.m_nRound, 1);
  EXPECT_TRUE(t.IsPlayer(100));
  ASSERT_EQ(Start(t, &seat), 1);
  EXPECT_EQ(t.m_nRound, 2);
  EXPECT_EQ(t.GetHandNo(), 1);  // only the first game sets the hand number
}

TEST_F(Table, TurnTimeIsAccountedOnTheManualClock) {
  CTableLogic t(1, 20, 1, 4, 0, 0, 3);
  t.SetTurnSeat(1);  // no seat before: nothing to account
  platform::clock::Advance(1500);
  t.SetTurnSeat(1);  // the same seat: the clock runs on
  platform::clock::Advance(500);
  t.SetTurnSeat(2);
  // 1500 + 500 ms: naming the same seat again neither closes the account nor restarts it.
  EXPECT_EQ(t.m_nTurnTime[1], 2000);
  platform::clock::Advance(300);
  t.RestartTurnClock();  // restarts the turn, not the account
  platform::clock::Advance(700);
  // The 700 ms reach a limit of 0 but not one of 1, so the first call answers with the turn seat 2
  // and the second with the seat asked for, 3.
  EXPECT_EQ(t.ResolveActor(3, 0), 2);  // the turn restarted 700 ms ago
  EXPECT_EQ(t.ResolveActor(3, 1), 3);
  t.SetTurnSeat(1);
  // 300 + 700 ms: the time before the restart still counts for the seat.
  EXPECT_EQ(t.m_nTurnTime[2], 1000);
  platform::clock::Advance(250);
  t.SetTurnSeat(2);
  EXPECT_EQ(t.m_nTurnTime[1], 2250);  // accumulated over turns
  EXPECT_EQ(t.m_nTurnTime[0], 0);
}

TEST_F(Table, GameTimeCeiling) {
  CTableLogic t(1, 20, 1, 4, 0, 0, 3);
  SeatAll(t);
  int seat = -1;
  ASSERT_EQ(Start(t, &seat, 0, 0), 1);
  // 90500 ms are reported as 90 full seconds and 1 full minute, both rounded down.
  platform::clock::Advance(90500);
  int seconds = -1, minutes = -1;
  EXPECT_EQ(t.GetGameTime(&seconds, &minutes), 1);
  EXPECT_EQ(t.m_nMaxTurnSeconds, 60000);  // 0 became the ceiling
  EXPECT_EQ(seconds, 90);
  EXPECT_EQ(minutes, 1);
  // With a ceiling of 60 the 90 seconds are too many: the call still returns 1 but gives 0
  // seconds.
  t.m_nMaxTurnSeconds = 60;
  EXPECT_EQ(t.GetGameTime(&seconds, &minutes), 1);
  EXPECT_EQ(seconds, 0);  // past the ceiling
  // The game began 90.5 seconds ago, which is within 91 seconds but not within 90.
  EXPECT_TRUE(t.StartedWithin(91));
  EXPECT_FALSE(t.StartedWithin(90));
  EXPECT_FALSE(t.StartedWithin(0));
}

TEST_F(Table, StateAndCounters) {
  // The last argument, 2 here and 3 in the other tests, is the limit that the seat counter meets
  // below.
  CTableLogic t(1, 20, 1, 4, 0, 0, 2);
  EXPECT_EQ(t.SetStateBits(0x1001), 0x1001u);
  // Time has to move, or the tick stamped by the clearing call could not be told from the one
  // before.
  platform::clock::Advance(10);
  EXPECT_EQ(t.ClearStateBit1000(), 0x1u);
  EXPECT_EQ(t.m_dwStateTick, GetTickCount());
  // Replaces the whole state, so the bit 0x1 left by the call before is gone.
  EXPECT_EQ(t.SetState(0x40), 0x40u);
  EXPECT_EQ(t.BumpSeatCounter(0), 1);
  EXPECT_EQ(t.BumpSeatCounter(0), 1);
  // A refused bump returns 0 and leaves the counter as it is, at 2.
  EXPECT_EQ(t.BumpSeatCounter(0), 0);  // at the limit
  EXPECT_EQ(t.BumpSeatCounter(7), 0);  // no such seat
  EXPECT_EQ(t.m_nSeatCounter[0], 2);
}

TEST_F(Table, TeamsAndTheBank) {
  CTableLogic t(1, 20, 1, 4, 0, 0, 3);
  // Seats 0 and 2 play against seats 1 and 3.
  const int teams[4] = {0, 1, 0, 1};
  std::copy(teams, teams + 4, t.m_nTeam);
  t.m_nBanker = 0;
  EXPECT_EQ(t.CountTeams(), 2);
  EXPECT_EQ(t.TeamSize(0), 2);
  EXPECT_EQ(t.SeatsOutsideTeam(1), 2);
  // The search runs downwards from seat 0, so it meets 3, 2, 1: seat 3 is the first of the other
  // team and seat 2 the first of its own. A team without seats gives -1.
  EXPECT_EQ(t.NextSeatInTeam(0, 0), 2);
  EXPECT_EQ(t.NextSeatNotInTeam(0, 0), 3);
  EXPECT_EQ(t.NextSeatInTeam(0, 5), -1);
  EXPECT_EQ(t.IsOpponent(0, 1, 7), 1);
  EXPECT_EQ(t.IsOpponent(0, 2, 7), 0);
  // A seat compared with itself gives the third argument negated.
  EXPECT_EQ(t.IsOpponent(2, 2, 7), -7);

  GameResultRecord r{};
  struct Case {
    int mode, winner, keeps;
  };
  // Seat 0 is the banker. In mode 1 the win of the partner, seat 2, keeps the bank and that of
  // seat 1 does not; in mode 4 even seat 1's win keeps it, but a hand without a winner does not.
  // Modes 8 and 2 lose it even when the partner wins.
  for (const Case c : {Case{1, 2, 1}, Case{1, 1, 0}, Case{4, 1, 1}, Case{8, 2, 0}, Case{2, 2, 0}, Case{4, -1, 0}}) {
    t.m_nSettleMode = c.mode;
    EXPECT_EQ(t.BankerKeepsBank(r, c.winner), c.keeps) << c.mode << " " << c.winner;
  }
  // The mode is replaced, not added to: the last case left 4, and the result is 8, not 12.
  t.SetTeamMode(0, TRUE);
  EXPECT_EQ(t.m_nSettleMode, 8);
  t.SetSoloMode(0);
  EXPECT_EQ(t.m_nSettleMode, 2);
}

TEST_F(Table, StateRecordWords) {
  CTableLogic t(9, 20, 3, 4, 0x80000100, 0, 3);
  SeatAll(t);
  t.m_nSeatValue[1] = 11;
  t.m_dwSeatOptions[2] = 0x4004;
  t.m_dwSeatOptions3[3] = 1;
  t.m_nSeatMultiplier[0] = 6;
  int seat = -1;
  // The ten arguments all differ, so a value written to the wrong word would show.
  ASSERT_EQ(t.StartGame(&seat, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10), 1);
  t.SetTurnSeat(2);
  platform::clock::Advance(1234);

  // The record is 111 words, or 444 bytes; three more words hold a pattern that must survive.
  std::vector<int32_t> w(111 + 3, 0x5A5A5A5A);
  // 443 bytes is one short of the record, and nothing may be written then.
  EXPECT_EQ(t.BuildStateRecord(w.data(), 443, 0, FALSE), 0);  // too short: untouched
  EXPECT_EQ(w[0], 0x5A5A5A5A);
  ASSERT_EQ(t.BuildStateRecord(w.data(), 444, 0, FALSE), 444);
  const struct {
    int word, value;
  } want[] = {
      {0, 20}, {1, 3}, {2, 4}, {3, static_cast<int>(0x80000100)}, {4, 3}, {6, 11}, {15, 0x4004},
      {24, 1}, {25, 2}, {26, 3}, {27, 4}, {28, 5}, {29, 0}, {30, 1}, {31, 1}, {32, t.m_nBanker},
      {33, 0}, {36, 3}, {41, t.m_nDice[0]}, {44, t.m_nDice[3]}, {45, 1}, {46, 2}, {74, 1}, {79, t.m_nBaseRate},
      {90, 6}, {106, 1234}, {107, 0}, {108, 0}, {109, 0}, {110, 0},
  };
  // The indexes count 32-bit words, not bytes. Word 106 holds the 1234 ms that have run since seat
  // 2 got the turn.
  for (const auto& c : want) EXPECT_EQ(w[c.word], c.value) << "word " << c.word;
  EXPECT_EQ(w[111], 0x5A5A5A5A);  // nothing past the level's size
  EXPECT_EQ(t.BuildStateRecord(nullptr, 444, 0, FALSE), 0);
}

// ---- settlement -------------------------------------------------------------------------------

TEST_F(Table, FeesOnWinnings) {
  CTableLogic t(1, 20, 1, 4, 0, 0, 3);
  t.m_nFeeMode = 6;
  struct Case {
    int perHundred, change, fee;
  };
  // Only full hundreds count: 250 at 2 per hundred costs 4. Winnings of 100 are free while 101
  // already costs 2. Larger wins pay a higher rate: 30000 costs 1200, which is 4 per hundred, and
  // 50000 costs 2500, where the limit of 5 per hundred holds.
  const Case cases[] = {
      {2, 100, 0},        {2, 250, 4},       {9, 5000, 250},       // never above 5 per hundred
      {2, 30000, 1200},   {2, 50000, 2500},  {2, 200000, 10000},  // 5 x fee, capped at 5 per hundred
      {1, 200000, 10000}, {2, -300, 0},      {2, 101, 2},
  };
  for (const Case& c : cases) {
    t.m_nFeePerHundred = c.perHundred;
    // The fee comes off the winner's own change; a loss, as in the case of -300, pays none.
    int changes[4] = {c.change, 0, 0, 0};
    int fees[4] = {};
    EXPECT_EQ(t.DeductFees(changes, fees), c.fee) << c.change << " at " << c.perHundred;
    EXPECT_EQ(fees[0], c.fee);
    EXPECT_EQ(changes[0], c.change - c.fee);
  }
}

TEST_F(Table, FixedFeeTakesTheShortfallFromTheWinners) {
  CTableLogic t(1, 20, 1, 4, 0, 0, 3);
  SeatAll(t, {100, 5, 100, 100});
  t.m_nFeeMode = 1;
  t.m_nFixedFee = 10;
  int changes[4] = {20, -5, -10, -5};
  int fees[4] = {};
  // Seat 1 loses its whole deposit of 5 and has nothing left for the fee of 10, so the winner,
  // seat 0, pays 20. With 10 each from seats 2 and 3 the sum is still 4 x 10.
  EXPECT_EQ(t.DeductFees(changes, fees), 40);
  EXPECT_EQ(std::vector<int>(changes, changes + 4), (std::vector<int>{0, -5, -20, -15}));
  EXPECT_EQ(std::vector<int>(fees, fees + 4), (std::vector<int>{20, 0, 10, 10}));
  t.m_nFeeMode = 3;
  EXPECT_EQ(t.DeductFees(changes, fees), 0);
}

TEST_F(Table, LossesAreCappedAtTheDeposits) {
  struct Case {
    DWORD flags;
    std::vector<int> deposits, changes, after;
  };
  // In the first case seat 0 can pay 30 of its 50. The missing 20 are split over winnings of 30
  // and 20: 20 x 30 / 50 = 12 and 20 x 20 / 50 = 8, which leaves 18 and 12.
  const Case cases[] = {
      // Own deposit as the cap: 20 unpaid go back in proportion to the winnings.
      {RULE_LOSS_CAP, {30, 100, 100, 100}, {-50, 30, 20, 0}, {-30, 18, 12, 0}},
      // Lowest deposit as everybody's cap.
      {0, {30, 100, 100, 100}, {-10, -40, 50, 0}, {-10, -30, 40, 0}},
      // Each share is taken with the ceiling, so the winners may give back more.
      {RULE_LOSS_CAP, {100, 2, 100, 100}, {1, -3, 1, 1}, {0, -2, 0, 0}},
      // A debt is no cap; nobody won: nothing to take back.
      {RULE_LOSS_CAP, {-5, 0, 10, 10}, {-10, -5, -1, 0}, {0, 0, -1, 0}},
  };
  for (const Case& c : cases) {
    CTableLogic t(1, 20, 1, 4, c.flags, 0, 3);
    std::vector<int> changes = c.changes;
    const int sum = t.CapLosses(c.deposits.data(), changes.data());
    EXPECT_EQ(changes, c.after);
    // The return value is the sum of the capped changes. It need not be 0: the third case ends at
    // -2, since each of three winners gives back a whole 1 for a shortfall of 1.
    int expected = 0;
    for (int v : c.after) expected += v;
    EXPECT_EQ(sum, expected);
  }
}

TEST_F(Table, StakeAndShares) {
  CTableLogic t(1, 20, 1, 4, 0, 0, 3);
  // The lowest deposit, 450, counts for the stake and gives the factor 4 below.
  SeatAll(t, {900, 450, 700, 1000});
  EXPECT_EQ(t.ComputeStake(1), 12);  // 4 x (20 / 10 + 1)
  EXPECT_EQ(t.ComputeStake(3), 36);
  t.m_nStakeCap = 10;
  EXPECT_EQ(t.ComputeStake(1), 10);
  t.m_nFeeMode = 6;  // no cap with a fee on winnings
  EXPECT_EQ(t.ComputeStake(1), 12);
  t.m_bFreeStake = 1;
  // A free stake drops the factor of 3 that 20 / 10 + 1 gives, leaving 4 from the deposit alone.
  EXPECT_EQ(t.ComputeStake(1), 4);

  // With every seat a team of its own, the 10 of seat 0 are shared by three: 3 + 3 + 4. Seat order
  // runs downwards, so seat 3 is the first after the payer.
  t.AssignOwnTeams();
  EXPECT_EQ(t.ShareOf(0, 0, 10), 0);
  EXPECT_EQ(t.ShareOf(1, 0, 10), 3);
  EXPECT_EQ(t.ShareOf(2, 0, 10), 3);
  EXPECT_EQ(t.ShareOf(3, 0, 10), 4);  // the first seat after the payer takes the remainder
  for (int& team : t.m_nTeam) team = 0;
  EXPECT_EQ(t.ShareOf(1, 0, 10), 0);  // one team covers the table: nothing to share
}

TEST_F(Table, LossForSeatAndZeroSum) {
  CTableLogic t(1, 20, 1, 4, 0, 0, 3);
  SeatAll(t, {100, 30, 100, 100});
  t.m_nStake = 10;
  t.m_nLossPercent = 10;
  int fee = 0;
  // -5 points at a stake of 10 make -50, and 10 per cent of that is the fee.
  EXPECT_EQ(t.LossForSeat(0, -5, &fee), -50);
  EXPECT_EQ(fee, 5);
  EXPECT_EQ(t.LossForSeat(1, -5, &fee), -30);  // no more than the deposit
  t.m_nMaxLoss = 20;
  EXPECT_EQ(t.LossForSeat(0, -5, &fee), -20);
  // The fee follows the capped loss: 10 per cent of 20, not of 50.
  EXPECT_EQ(fee, 2);

  // Cleared money is no error of its own: the library log gets nothing.
  const std::string name = "TableZeroSumTest" + std::to_string(::getpid()) + "_";
  VekLogInit(name.c_str(), VEK_LOG_DEFAULT_OPTIONS);
  int changes[4] = {10, -12, 0, 0};
  int fees[4] = {1, 1, 0, 0};
  EXPECT_EQ(t.CheckZeroSum(changes, fees, 2), 1);  // 10 - 12 + 2 is below 1
  EXPECT_EQ(changes[0], 10);
  // The third argument is added to the changes: 10 - 12 + 3 = 1 is too much, so both changes and
  // fees are wiped.
  EXPECT_EQ(t.CheckZeroSum(changes, fees, 3), 0);
  EXPECT_EQ(std::vector<int>(changes, changes + 4), (std::vector<int>{0, 0, 0, 0}));
  EXPECT_EQ(std::vector<int>(fees, fees + 4), (std::vector<int>{0, 0, 0, 0}));
  SYSTEMTIME today{};
  GetLocalTime(&today);
  const std::string path = platform::MapPath(VekLogFilePath(name.c_str(), today));
  // access returns 0 for a file that exists, so any other value means that no log was written.
  EXPECT_NE(access(path.c_str(), F_OK), 0) << path;
  // Clears up after a failed check; normally there is no file to remove.
  std::remove(path.c_str());
  VekLogInit("VEKLog", VEK_LOG_DEFAULT_OPTIONS);
  VekLogTerm();
}

// The scoring of a higher level: this hand's points times base rate and stake.
class ScoringTable : public CTableLogic {
 public:
  ScoringTable() : CTableLogic(5, 20, 1, 4, RULE_LOSS_CAP, 0, 3) {}
  int hand[4] = {60, -20, -20, -20};
  // FinishResult must call this before ApplyPointValues, which reads the scores written here.
  int ScoreHand(GameResultRecord& r) override {
    std::copy(hand, hand + 4, r.nHandScore);
    return 1;
  }
  // The base rate and the stake have to be in the record already; the method takes them from there
  // and not from the table.
  int ApplyPointValues(GameResultRecord& r) override {
    for (int s = 0; s < 4; ++s) {
      r.nPointChange[s] = r.nHandScore[s] * r.nBaseRate;
      r.nMoneyChange[s] = r.nHandScore[s] * r.nStake;
    }
    return 1;
  }
};

// The map is built at the first call, with titles for levels 0 to 19, and shared by all later
// ones.
LevelTitleMap& Titles() {
  static LevelTitleMap titles;
  if (titles.IsEmpty()) {
    for (int level = 0; level < 20; ++level) {
      NameRecord rec{};
      rec.nKey = level;
      // 31 bytes: a title that fills its record would overrun a 16-byte place.
      char digits[3] = {static_cast<char>('0' + level / 10), static_cast<char>('0' + level % 10), 0};
      const std::string name = std::string("level") + digits + "-abcdefghijklmnopqrstuvw";
      // 31 characters and the closing zero fill the 32 bytes exactly; with a smaller field the
      // memcpy would run over.
      static_assert(sizeof(rec.szName) == 32);
      std::memcpy(rec.szName, name.c_str(), name.size() + 1);
      titles.SetAt(level, rec);
    }
  }
  return titles;
}

TEST_F(Table, ResultRecordOfADepositGame) {
  ScoringTable t;
  SeatAll(t, {1000, 1000, 50, 1000});
  for (int s = 0; s < 4; ++s) t.m_dwSeatOptions[s] = 4 | 0x100000;
  int seat = -1;
  ASSERT_EQ(Start(t, &seat), 1);
  t.m_nFeeMode = 6;
  t.m_nFeePerHundred = 2;
  t.m_nStartParam = 2;
  ASSERT_EQ(t.m_nStake, 3);  // lowest deposit 50: 1 x (20 / 10 + 1)
  ASSERT_EQ(t.m_nBaseRate, 1);
  t.m_nSettleMode = 0x2000000;
  GameResultRecord r{};
  r.nFirstWinner = 0;
  ASSERT_EQ(t.FinishResult(r, 0, FALSE, Titles()), 1);

  EXPECT_EQ(r.nResultFlags, 0x2000000);  // the result flags the mahjong level keeps in the settle mode
  EXPECT_EQ(r.nSeatCount, 4);
  EXPECT_EQ(r.nRound, 1);
  EXPECT_EQ(r.nBanker, t.m_nBanker);
  EXPECT_EQ(r.nScoreBefore[3], 30);
  EXPECT_EQ(r.nDeposit[2], 50);
  EXPECT_EQ(std::vector<int>(r.nPointChange, r.nPointChange + 4), (std::vector<int>{60, -20, -20, -20}));
  // Money 180 / -60 each; seat 2 pays only its 50, the winner gives 10 back
  // and pays 2 on the 170 left.
  EXPECT_EQ(std::vector<int>(r.nMoneyChange, r.nMoneyChange + 4), (std::vector<int>{168, -60, -50, -60}));
  EXPECT_EQ(std::vector<int>(r.nFee, r.nFee + 4), (std::vector<int>{2, 0, 0, 0}));
  // The new scores are 0 + 60, 10 - 20, 20 - 20 and 30 - 20. Seats 1 and 2 end at or below zero
  // and get level 0.
  const std::vector<int> levels = {LevelFromScore(60, 1), 0, 0, LevelFromScore(10, 1)};
  EXPECT_EQ(std::vector<int>(r.nLevelAfter, r.nLevelAfter + 4), levels);
  // The start parameter 2 times the stake 3.
  EXPECT_EQ(r.nStartParamStake, 6);
  // Titles are cut within their 16 bytes and leave the next one whole.
  char want[32];
  // Seven letters after the dash make 15 characters, which leaves the last of the 16 bytes for the
  // closing zero.
  std::snprintf(want, sizeof(want), "level%02d-abcdefg", levels[0]);
  EXPECT_EQ(LevelTitleText(r, 0), want);
  EXPECT_EQ(LevelTitleText(r, 1), "level00-abcdefg");
  // The players took the result over; a deposit never goes below 0.
  EXPECT_EQ(t.m_pSeatPlayer[0]->nScore, 60);
  // 1000 + 168: the money after the cap and the fee is what reaches the deposit.
  EXPECT_EQ(t.m_pSeatPlayer[0]->nDeposit, 1168);
  EXPECT_EQ(t.m_pSeatPlayer[2]->nDeposit, 0);
  EXPECT_EQ(t.m_pSeatPlayer[3]->nTitleKey, levels[3]);

  // Kept players: the change columns are cleared and the title keys stay.
  GameResultRecord kept{};
  ASSERT_EQ(t.FinishResult(kept, 0, TRUE, Titles()), 1);
  EXPECT_EQ(kept.nPointChange[0], 0);
  EXPECT_EQ(kept.nMoneyChange[0], 0);
  EXPECT_EQ(kept.nLevelAfter[3], levels[3]);
  // The second call has not paid the winnings out again.
  EXPECT_EQ(t.m_pSeatPlayer[0]->nDeposit, 1168);
}

TEST_F(Table, ResultMessageRowsAndPlayerList) {
  ScoringTable t;
  SeatAll(t);
  int seat = -1;
  ASSERT_EQ(Start(t, &seat), 1);
  GameResultRecord r{};
  ASSERT_EQ(t.FinishResult(r, 0, FALSE, Titles()), 1);
  platform::clock::Advance(125000);

  int head[8] = {};
  // The filler -7 shows below which words of a row the call leaves alone.
  std::vector<int> rows(4 * kResultRowInts, -7);
  ASSERT_EQ(t.BuildResultMessage(r, &Titles(), 55, head, rows.data()), 1);
  EXPECT_EQ(head[0], 4);
  EXPECT_EQ(head[1], 5);
  EXPECT_EQ(head[2], 55);
  EXPECT_EQ(head[4], 1);  // not every seat has option 4
  // Rows follow the seats, so this is user 101 on seat 1.
  const int* row = &rows[kResultRowInts * 1];
  EXPECT_EQ(row[0], 101);
  EXPECT_EQ(row[1], 5);
  EXPECT_EQ(row[2], 20);
  EXPECT_EQ(row[3], 1);
  EXPECT_EQ(row[4], 55);
  // The score from before the hand, as SeatAll set it; the 20 points lost are not taken off here.
  EXPECT_EQ(row[7], 10);
  EXPECT_EQ(row[9], 2);    // minutes
  // All the seconds of the game, not those left over after the 2 minutes.
  EXPECT_EQ(row[10], 125);  // seconds
  EXPECT_EQ(row[11], 1);
  EXPECT_EQ(row[13], 0);
  EXPECT_EQ(row[14], 1);  // lost
  EXPECT_EQ(row[16], r.nPointChange[1]);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&row[19])).size(), 15u);
  EXPECT_EQ(row[24], -7);  // the caller's words

  std::vector<int> list(kPlayerListHead + 8 * kPlayerRowInts, -1);
  // Refused while the seats lack bit 1 in their third options, and the list stays as it was.
  EXPECT_EQ(t.BuildPlayerList(list.data(), Titles()), 0);
  EXPECT_EQ(list[0], -1);
  for (int s = 0; s < 4; ++s) t.m_dwSeatOptions3[s] = 1;
  ASSERT_EQ(t.BuildPlayerList(list.data(), Titles()), 1);
  EXPECT_EQ(list[0], 4);
  const int* p = &list[kPlayerListHead + kPlayerRowInts * 3];
  EXPECT_EQ(p[0], 103);
  EXPECT_EQ(p[1], 3);
  EXPECT_EQ(p[2], t.m_pSeatPlayer[3]->nScore);
  EXPECT_EQ(p[4], t.m_pSeatPlayer[3]->nTitleKey);
  // The player list carries the title in full, where the result row above cuts it to 15
  // characters.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&p[5])).size(), 31u);
}

TEST_F(Table, ScoreLimitAndReadiness) {
  CTableLogic t(1, 20, 1, 4, RULE_JOKER_PUNG_WAIT_SELF_DRAWN, 0, 3);
  GameResultRecord r{};
  // A change on a single seat is enough to reach the limit. Equal counts as reached, and a limit
  // of 0 turns the check off.
  r.nMoneyChange[2] = 500;
  t.m_nScoreLimit = 500;
  EXPECT_TRUE(t.ScoreLimitReached(r));
  t.m_nScoreLimit = 501;
  EXPECT_FALSE(t.ScoreLimitReached(r));
  t.m_nScoreLimit = 0;
  EXPECT_FALSE(t.ScoreLimitReached(r));
  EXPECT_FALSE(t.AllReadyToGoOn());
  // Under this rule word the bit on one seat is enough, though the other three have not set it.
  t.m_dwSeatOptions[3] = 0x100000;
  EXPECT_TRUE(t.AllReadyToGoOn());
  // With this rule the answer is yes without any seat option set.
  CTableLogic always(1, 20, 1, 4, RULE_JOKER_SINGLE_WAIT_SELF_DRAWN, 0, 3);
  EXPECT_TRUE(always.AllReadyToGoOn());
}

}  // namespace
