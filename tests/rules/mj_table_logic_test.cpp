#include "rules/mj_table_logic.h"

#include <gtest/gtest.h>

#include "mj_fixture.h"

namespace {

using namespace mjtest;

int RankPlusNothing(TileId tile, DWORD flags) { return TileRank(tile, flags); }
int SuitAlwaysZero(TileId, DWORD) { return 0; }

TEST_F(MJTable, ConstructorInstallsTheTileCodingHooks) {
  InstallTileCodingHooks(TileCodingHooks{SuitAlwaysZero, nullptr, nullptr, nullptr, nullptr, nullptr});
  {
    CMJTableLogic t(-1, -1, 1, 4, 0x80003300, 0, 3, 136, 4, 32, 0, 49, 10, 49, nullptr, 20, 0x7fffffff, 2, 400, 0,
                    100, 10, 100, 0x1017, 0, TileSuit, RankPlusNothing, IsFlowerCode, IsHonourCode, IsJokerCode,
                    DefaultSubstituteCode);
    const TileCodingHooks h = CurrentTileCodingHooks();
    EXPECT_EQ(h.pfnTileSuit, &TileSuit);
    EXPECT_EQ(h.pfnTileRank, &RankPlusNothing);
    EXPECT_EQ(h.pfnIsFlowerCode, &IsFlowerCode);
    EXPECT_EQ(h.pfnIsHonourCode, &IsHonourCode);
    EXPECT_EQ(h.pfnIsJokerCode, &IsJokerCode);
    EXPECT_EQ(h.pfnSubstituteCode, &DefaultSubstituteCode);
    EXPECT_EQ(TileCode(114, 0), 37);  // the white dragon
    EXPECT_EQ(t.m_nBankerStreak, 1);
    EXPECT_EQ(t.m_nJokerTile2, -1);
    EXPECT_EQ(t.m_nLockedSeat, -1);
    EXPECT_EQ(t.m_nPayingSeat, -1);
    // A second logic replaces them for the whole process.
    CMJTableLogic other(-1, -1, 1, 4, 0, 0, 3, 136, 4, 32, 0, 49, 10, 49, nullptr, 20, 0x7fffffff, 2, 400, 0, 100,
                        10, 100, 0x1017, 0, SuitAlwaysZero, TileRank, IsFlowerCode, IsHonourCode, IsJokerCode,
                        DefaultSubstituteCode);
    EXPECT_EQ(CurrentTileCodingHooks().pfnTileSuit, &SuitAlwaysZero);
    EXPECT_EQ(TileCode(114, 0), 7);
  }
  // Destroying the logic keeps them.
  EXPECT_EQ(CurrentTileCodingHooks().pfnTileSuit, &SuitAlwaysZero);
}

TEST_F(MJTable, NextTileIdCyclesEachCopy) {
  TestTable t;
  const int cases[][2] = {{8, 9},     {35, 0},    {71, 36},   {107, 72},  {110, 111}, {111, 108},
                          {118, 108}, {114, 112}, {121, 112}, {135, 112}, {136, 137}};
  for (const auto& c : cases) EXPECT_EQ(t.NextTileId(c[0]), c[1]) << c[0];
}

TEST_F(MJTable, WallStartJokersAndTheDeal) {
  TestTable t;
  IdWall(t);
  t.m_nDice[0] = 3;
  t.m_nDice[1] = 4;
  EXPECT_EQ(t.GetWallStart(), 48);
  t.m_nBanker = 2;
  EXPECT_EQ(t.GetWallStart(), (3 * 34 + 14) % 136);
  t.m_nBanker = 0;
  t.m_nWallStart = 48;
  // Jokers off: no indicator and no joker whatever the dice.
  EXPECT_EQ(t.GetJokerIndicator(), -1);
  t.m_nJokerIndicator = 34;
  EXPECT_EQ(t.GetJokerTile(), -1);

  t.m_nDealSeat = 0;
  t.Deal();
  t.PrepareDraws();
  EXPECT_EQ(t.TilesInHand(0), 14);
  for (int seat = 1; seat < 4; ++seat) EXPECT_EQ(t.TilesInHand(seat), 13) << seat;
  EXPECT_EQ(t.m_nFrontDrawn, 53);
  EXPECT_EQ(t.m_nNextFrontIndex, (53 + 48) % 136);
  // The first four from the start go to the deal seat, the next four to the seat after it.
  EXPECT_EQ(t.m_wall[48].nOwner, 0);
  EXPECT_EQ(t.m_wall[52].nOwner, 3);
  EXPECT_EQ(t.m_wall[97].nOwner, 0);   // the banker's two extra tiles
  EXPECT_EQ(t.m_wall[100].nOwner, 1);  // the last single tile
  EXPECT_EQ(t.m_wall[101].nState, WALL_IN_WALL);
}

TEST_F(MJTable, SixteenTileDeal) {
  TestTable t(RULE_SIXTEEN_TILES);
  IdWall(t);
  t.m_nDealSeat = 1;
  t.Deal();
  t.PrepareDraws();
  EXPECT_EQ(t.TilesInHand(1), 17);
  for (int seat : {0, 2, 3}) EXPECT_EQ(t.TilesInHand(seat), 16);
  EXPECT_EQ(t.m_nNextFrontIndex, 65);
}

TEST_F(MJTable, JokersFromTheIndicator) {
  TestTable t(RULE_JOKERS | RULE_JOKER_AFTER_INDICATOR);
  IdWall(t);
  t.m_nDice[0] = 3;
  t.m_nDice[1] = 4;
  t.m_nWallStart = t.GetWallStart();
  t.m_nJokerIndicator = t.GetJokerIndicator();
  EXPECT_EQ(t.m_nJokerIndicator, 34);  // 48 - 14
  EXPECT_EQ(t.GetJokerTile(), 35);  // the wall holds ids in order: the tile after 34
  t.m_nJokerIndicator = 35;  // the tile 35 is rank 9: the joker is rank 1 of the copy
  EXPECT_EQ(t.GetJokerTile(), 0);
}

TEST_F(MJTable, FrontDrawsStopAtTheIndicatorUntilItIsSkipped) {
  TestTable t(RULE_JOKERS);
  IdWall(t);
  t.m_nJokerIndicator = 10;
  t.m_nNextFrontIndex = 9;
  EXPECT_EQ(t.DrawTile(2), 9);
  EXPECT_EQ(t.m_wall[9].nOwner, 2);
  const auto before = Snapshot(t);
  const int drawnBefore = t.m_nDrawCount[2];
  EXPECT_EQ(t.DrawTile(2), 10);  // the indicator's index, nothing drawn
  EXPECT_EQ(t.m_wall[10].nState, WALL_IN_WALL);
  EXPECT_EQ(t.m_nNextFrontIndex, 10);
  EXPECT_EQ(t.TilesInHand(2), 1);
  EXPECT_EQ(t.m_nDrawCount[2], drawnBefore + 1);
  EXPECT_EQ(Snapshot(t), before);
  t.SkipFrontTile();
  EXPECT_EQ(t.m_wall[10].nState, WALL_DISCARDED);
  EXPECT_EQ(t.m_nNextFrontIndex, 11);
  EXPECT_EQ(t.DrawTile(2), 11);
  EXPECT_EQ(t.TilesInHand(2), 2);
  // A taken place is stepped over once.
  t.m_wall[12].nState = WALL_DISCARDED;
  EXPECT_EQ(t.DrawTile(3), 13);
  // Bad seats draw nothing and change nothing.
  const auto after = Snapshot(t);
  EXPECT_EQ(t.DrawTile(4), -1);
  EXPECT_EQ(t.DrawTile(-1), -1);
  EXPECT_EQ(Snapshot(t), after);
}

TEST_F(MJTable, BackDrawsStepOverTheIndicatorAndEndWithTheWall) {
  TestTable t(RULE_JOKERS);
  IdWall(t);
  t.m_nWallStart = 48;
  t.m_nJokerIndicator = 47;
  // Tail order 46, 47, 44, 45, ...; the indicator at 47 gives its turn to the place after it.
  EXPECT_EQ(t.DrawReplacement(1), 46);
  EXPECT_EQ(t.DrawReplacement(1), 48);
  EXPECT_EQ(t.m_wall[47].nOwner, 1);
  EXPECT_EQ(t.m_nTailDrawn, 3);
  EXPECT_EQ(t.m_wall[47].nState, WALL_DISCARDED);  // the indicator is gone with the step
  EXPECT_EQ(t.TilesInHand(1), 2);
  EXPECT_EQ(t.m_nDrawCount[1], 2);
  t.m_nFrontDrawn = 136 - t.m_nTailDrawn;
  EXPECT_TRUE(t.WallExhausted());
  EXPECT_EQ(t.DrawReplacement(1), -1);
  EXPECT_EQ(t.DrawTile(1), -1);
}

TEST_F(MJTable, DiscardOpensClaimsForTheRightSeats) {
  TestTable t;
  IdWall(t);
  Give(t, 0, {Tile(5, 0)});
  // Two lone honours each, so that no hand wins on the 5.
  Give(t, 3, {Tile(3, 0), Tile(4, 0), Tile(33, 0), Tile(35, 0)});  // the next seat: a chow
  Give(t, 2, {Tile(5, 1), Tile(5, 2), Tile(5, 3), Tile(33, 1), Tile(35, 1)});  // pung and kong
  Give(t, 1, {Tile(4, 1), Tile(6, 1), Tile(33, 2), Tile(35, 2)});  // would chow, but is not next
  Discard(t, 0, Tile(5, 0));
  EXPECT_EQ(t.m_nClaimMask[3], CLAIM_CHOW);
  EXPECT_EQ(t.m_nClaimMask[2], CLAIM_PUNG | CLAIM_KONG);
  EXPECT_EQ(t.m_nClaimMask[1], 0);
  EXPECT_EQ(t.m_nClaimState[2], 0);  // two seats claim: nobody is alone
  EXPECT_EQ(t.m_discards[0].GetSize(), 1);
  EXPECT_EQ(t.m_dwState & (MJ_STATE_CLAIM | MJ_STATE_TURN), MJ_STATE_CLAIM);
  EXPECT_FALSE(t.ClaimWindowOver(1));
  platform::clock::Advance(9500);
  EXPECT_TRUE(t.ClaimWindowOver(1));
}

TEST_F(MJTable, DiscardRefusesTilesTheSeatDoesNotHold) {
  TestTable t;
  IdWall(t);
  Give(t, 0, {Tile(5, 0), Tile(6, 0)});
  Give(t, 1, {Tile(7, 0)});
  const auto before = Snapshot(t);
  struct Case {
    int seat;
    std::vector<int> tiles;
  } cases[] = {
      {0, {Tile(7, 0)}},              // another seat's tile
      {0, {Tile(8, 0)}},              // still in the wall
      {0, {Tile(5, 0), Tile(6, 0)}},  // two tiles
      {0, {}},                        // none
      {0, {999}},                     // no such id
      {4, {Tile(5, 0)}},              // no such seat
      {-1, {Tile(5, 0)}},
  };
  for (const Case& c : cases) {
    std::vector<int> list(64, -1);
    for (size_t i = 0; i < c.tiles.size(); ++i) list[i] = c.tiles[i];
    EXPECT_FALSE(t.DiscardTiles(c.seat, list.data())) << c.seat;
  }
  EXPECT_EQ(Snapshot(t), before);
}

TEST_F(MJTable, JokerDiscardLocksAndAnotherDiscardReleases) {
  TestTable t(RULE_JOKERS | RULE_JOKER_DISCARD_LOCK);
  IdWall(t);
  t.m_nJokerTile = Tile(9, 0);
  Give(t, 1, {Tile(9, 1), Tile(9, 2), Tile(2, 0)});
  Discard(t, 1, Tile(9, 1));
  EXPECT_EQ(t.m_nLockedSeat, 1);
  EXPECT_EQ(t.m_nLockCount, 1);
  Discard(t, 1, Tile(9, 2));
  EXPECT_EQ(t.m_nLockCount, 2);
  EXPECT_EQ(t.m_nJokersDiscarded[1], 2);
  Discard(t, 1, Tile(2, 0));
  EXPECT_EQ(t.m_nLockedSeat, -1);
  EXPECT_EQ(t.m_nLockCount, 0);
}

TEST_F(MJTable, AutoMoveDiscardsTheFirstTile) {
  TestTable t;
  IdWall(t);
  Give(t, 2, {Tile(21, 1), Tile(3, 0)});
  std::vector<int> r(kRequestInts, 7);
  r[REQ_SEAT] = 2;
  EXPECT_EQ(t.AutoMoveRequest(r.data()), 1);
  EXPECT_EQ(r[REQ_DISCARD_FLAG], 1);
  EXPECT_EQ(r[REQ_DISCARD_COUNT], 1);
  EXPECT_EQ(r[REQ_DISCARD_TILES], Tile(3, 0));  // wall order
  for (int i = REQ_DISCARD_TILES + 1; i < kRequestInts; ++i) EXPECT_EQ(r[i], -1);
}

// The turn runs out only after the claim time-out and two seconds more; the
// tick count may wrap in between.
TEST_F(MJTable, TurnTimedOutAfterTheClaimTimeOutAndTwoSeconds) {
  for (uint64_t start : {uint64_t{100000}, uint64_t{0xFFFFF000}}) {
    SCOPED_TRACE(start);
    platform::clock::SetNow(start);
    TestTable t;  // claim time-out 10 s
    t.SetTurnSeat(2);
    int elapsed = -1;
    EXPECT_FALSE(t.TurnTimedOut(2, &elapsed));
    EXPECT_EQ(elapsed, 0);
    platform::clock::Advance(12000);
    EXPECT_FALSE(t.TurnTimedOut(2, &elapsed));
    EXPECT_EQ(elapsed, 12000);
    platform::clock::Advance(1);
    EXPECT_TRUE(t.TurnTimedOut(2, nullptr));
    EXPECT_TRUE(t.TurnTimedOut(2, &elapsed));
    EXPECT_EQ(elapsed, 12001);
    // A new turn starts the clock again; any seat asks about the running turn.
    t.SetTurnSeat(1);
    EXPECT_FALSE(t.TurnTimedOut(3, &elapsed));
    EXPECT_EQ(elapsed, 0);
    platform::clock::Advance(5000);
    t.RestartTurn();
    platform::clock::Advance(12000);
    EXPECT_FALSE(t.TurnTimedOut(1, &elapsed));
    EXPECT_EQ(elapsed, 12000);
  }
}

// The banker of the next hand is the one the result names; the streak grows
// while it stays.
TEST_F(MJTable, NextHandBankerReadsTheResult) {
  TestTable t;
  t.m_nBanker = 2;
  EXPECT_EQ(t.NextHandBanker(nullptr, 0), 2);
  EXPECT_EQ(t.m_nBankerStreak, 1);
  GameResultRecord r{};
  r.nNextBanker = 2;
  EXPECT_EQ(t.NextHandBanker(reinterpret_cast<const int*>(&r), 0), 2);
  EXPECT_EQ(t.NextHandBanker(reinterpret_cast<const int*>(&r), 0), 2);
  EXPECT_EQ(t.m_nBankerStreak, 3);
  r.nNextBanker = 3;
  EXPECT_EQ(t.NextHandBanker(reinterpret_cast<const int*>(&r), 0), 3);
  EXPECT_EQ(t.m_nBankerStreak, 1);
}

TEST_F(MJTable, NextBankerAndStreak) {
  TestTable t;
  t.m_nBanker = 1;
  GameResultRecord r{};
  r.nResultFlags = RESULT_FLAG_DRAWN;
  EXPECT_EQ(t.GetNextBanker(r), 0);
  r.nResultFlags = 0;
  r.nWinnerCount = 0;
  EXPECT_EQ(t.GetNextBanker(r), 0);
  r.nWinnerCount = 1;
  t.m_nWinValue[1] = 0;
  EXPECT_EQ(t.GetNextBanker(r), 0);
  t.m_nWinValue[1] = 3;
  EXPECT_EQ(t.GetNextBanker(r), 1);
  r.nNextBanker = 1;
  t.UpdateBankerStreak(r);
  t.UpdateBankerStreak(r);
  EXPECT_EQ(t.m_nBankerStreak, 3);
  r.nNextBanker = 0;
  t.UpdateBankerStreak(r);
  EXPECT_EQ(t.m_nBankerStreak, 1);
}

}  // namespace

namespace {

TEST_F(MJTable, SecondPairOfDiceOnlyWithFourDice) {
  for (DWORD flags : {DWORD{0}, RULE_FOUR_DICE}) {
    TestTable t(flags);
    SeedRandom(5);
    t.m_nDice[2] = t.m_nDice[3] = 9;
    t.ThrowDice();
    EXPECT_GE(t.m_nDice[0], 1);
    EXPECT_LE(t.m_nDice[1], 6);
    if (flags) {
      EXPECT_GE(t.m_nDice[2], 1);
      EXPECT_LE(t.m_nDice[3], 6);
    } else {
      EXPECT_EQ(t.m_nDice[2], 0);
      EXPECT_EQ(t.m_nDice[3], 0);
    }
  }
}

TEST_F(MJTable, StartFlagFollowsTheSeatValues) {
  for (int value : {0, 2, 3}) {
    TestTable t;
    for (int seat = 0; seat < 4; ++seat) {
      auto* p = new TablePlayer;
      p->nUserId = 40 + seat;
      ASSERT_TRUE(t.AddPlayer(p, seat));
      ASSERT_TRUE(t.SeatPlayer(seat, p->nUserId));
    }
    t.m_nSeatValue[2] = value;
    int failed = -1;
    ASSERT_EQ(t.StartGame(&failed, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0), 1);
    EXPECT_EQ(t.m_nStartFlag, value & 1) << value;
    EXPECT_EQ(t.m_dwState & (TABLE_STATE_PLAYING | MJ_STATE_TURN), TABLE_STATE_PLAYING | MJ_STATE_TURN);
    EXPECT_EQ(t.m_nTurnSeat, t.m_nBanker);
    EXPECT_EQ(t.TilesInHand(t.m_nBanker), 14);
    EXPECT_EQ(t.m_nNextFrontIndex, (53 + t.m_nWallStart) % 136);
  }
}

}  // namespace
