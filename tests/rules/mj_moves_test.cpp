/*
 * Plays claims, kongs, flowers and wins on a mahjong table and checks the wall states, melds and
 * counters they leave. The claim fixtures deal a few tiles and make one discard, which opens a
 * claim window. Moves go in as int vectors from Req and WinReq: a validator judges the request, a
 * kong that can be robbed is declared, and an applier changes the table. Turns run 0, 3, 2, 1,
 * which decides who may chow, whose win comes first and who is liable. The scripted hand joins
 * these steps and reads the outcome back through the client records.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "mj_fixture.h"
#include "rules/records.h"

namespace {

using namespace mjtest;

// Seat 0 has discarded a 5 (code 5); seats hold what claims on it need.
struct Claims : MJTable {
  // Turn order after seat 0 is 3, 2, 1, so seat 3 is the one that may chow. Seat 1's 4 and 6 would
  // also make a run with the 5, which leaves its place in the order as the reason for refusing it.
  void Prepare(TestTable& t) {
    IdWall(t);
    // Two lone honours each, so that no hand wins on the 5.
    Give(t, 0, {Tile(5, 0), Tile(1, 0), Tile(33, 3), Tile(35, 3)});
    Give(t, 3, {Tile(3, 0), Tile(4, 0), Tile(33, 0), Tile(35, 0)});               // next seat: chow 3-4-5
    Give(t, 2, {Tile(5, 1), Tile(5, 2), Tile(5, 3), Tile(33, 1), Tile(35, 1)});   // pung or kong
    Give(t, 1, {Tile(4, 1), Tile(6, 1), Tile(33, 2), Tile(35, 2)});               // chow tiles, not next
    // The hands are dealt before this discard because the claims on it depend on what the other
    // seats hold at that moment.
    Discard(t, 0, Tile(5, 0));
    t.PassTurn();  // the next seat's turn: it may chow or draw
  }
};

// The refused rows mostly change one thing in a request that would otherwise pass, so a failing
// row points at one check. Both seat numbers are tried outside 0 to 3 as well, since they would
// index the per-seat arrays.
TEST_F(Claims, ValidatorTable) {
  TestTable t;
  Prepare(t);
  const int five = Tile(5, 0);
  struct Case {
    const char* what;
    std::vector<int> request;
    // A pointer to a const member: checking a row is not meant to change the table, so all rows
    // can share one deal and their order does not matter.
    BOOL (CMJTableLogic::*validate)(const int*) const;
    bool expected;
  } cases[] = {
      {"pung", Req(2, 0, five, Tile(5, 1), Tile(5, 2)), &CMJTableLogic::ValidatePung, true},
      {"pung, a tile not held", Req(2, 0, five, Tile(5, 1), Tile(1, 0)), &CMJTableLogic::ValidatePung, false},
      {"pung, one tile twice", Req(2, 0, five, Tile(5, 1), Tile(5, 1)), &CMJTableLogic::ValidatePung, false},
      {"pung, wrong face", Req(3, 0, five, Tile(3, 0), Tile(4, 0)), &CMJTableLogic::ValidatePung, false},
      {"pung by the discarder", Req(0, 0, five, Tile(5, 1), Tile(5, 2)), &CMJTableLogic::ValidatePung, false},
      {"pung, wrong source", Req(2, 1, five, Tile(5, 1), Tile(5, 2)), &CMJTableLogic::ValidatePung, false},
      {"pung, seat 4", Req(4, 0, five, Tile(5, 1), Tile(5, 2)), &CMJTableLogic::ValidatePung, false},
      {"pung, seat -1", Req(-1, 0, five, Tile(5, 1), Tile(5, 2)), &CMJTableLogic::ValidatePung, false},
      {"pung, source 9", Req(2, 9, five, Tile(5, 1), Tile(5, 2)), &CMJTableLogic::ValidatePung, false},
      {"pung, tile 999", Req(2, 0, 999, Tile(5, 1), Tile(5, 2)), &CMJTableLogic::ValidatePung, false},
      {"chow by the next seat", Req(3, 0, five, Tile(3, 0), Tile(4, 0)), &CMJTableLogic::ValidateChow, true},
      {"chow by a later seat", Req(1, 0, five, Tile(4, 1), Tile(6, 1)), &CMJTableLogic::ValidateChow, false},
      {"chow, no run", Req(2, 0, five, Tile(5, 1), Tile(5, 2)), &CMJTableLogic::ValidateChow, false},
      {"exposed kong", Req(2, 0, five, Tile(5, 1), Tile(5, 2), Tile(5, 3)), &CMJTableLogic::ValidateExposedKong,
       true},
      {"exposed kong, two tiles", Req(2, 0, five, Tile(5, 1), Tile(5, 2)), &CMJTableLogic::ValidateExposedKong,
       false},
      {"kong declared from a discard", Req(2, 0, five, Tile(5, 1), Tile(5, 2), Tile(5, 3), KONG_FROM_DISCARD),
       &CMJTableLogic::ValidateKong, true},
      {"kong of an unknown kind", Req(2, 0, five, Tile(5, 1), Tile(5, 2), Tile(5, 3), 3),
       &CMJTableLogic::ValidateKong, false},
      {"concealed kong in the claim phase", Req(2, 2, Tile(5, 1), Tile(5, 2), Tile(5, 3), five),
       &CMJTableLogic::ValidateConcealedKong, false},
      {"flower out of turn", Req(1, Tile(1, 0), -1), &CMJTableLogic::ValidateFlower, false},
  };
  // The parentheses around t.*c.validate are needed because a call binds tighter than .*, and
  // comparing with 0 lets any non-zero BOOL count as true.
  for (const Case& c : cases) EXPECT_EQ((t.*c.validate)(c.request.data()) != 0, c.expected) << c.what;
}

// Uses requests that pass in ValidatorTable, so the refusals here come from the table's state and
// not from the tiles.
TEST_F(Claims, ClaimsOutOfPhaseAreRefused) {
  TestTable t;
  Prepare(t);
  t.ToTurnPhase();
  EXPECT_FALSE(t.ValidatePung(Req(2, 0, Tile(5, 0), Tile(5, 1), Tile(5, 2)).data()));
  EXPECT_FALSE(t.ValidateExposedKong(Req(2, 0, Tile(5, 0), Tile(5, 1), Tile(5, 2), Tile(5, 3)).data()));
  // Back in the claim phase the pung would be legal again, which leaves the over bit set next as
  // the reason for the refusals below.
  t.EnterClaimPhase();
  t.SetStateBits(MJ_STATE_OVER);
  EXPECT_FALSE(t.ValidatePung(Req(2, 0, Tile(5, 0), Tile(5, 1), Tile(5, 2)).data()));
  EXPECT_FALSE(t.ValidateChow(Req(3, 0, Tile(5, 0), Tile(3, 0), Tile(4, 0)).data()));
}

TEST_F(Claims, OnlyTheLastDiscardIsOpen) {
  TestTable t;
  Prepare(t);
  t.ToTurnPhase();
  // The second discard comes from seat 0 too. The old request therefore still names the seat that
  // discarded last, and it is the tile that has gone stale.
  Discard(t, 0, Tile(1, 0));
  // Seat 0's 5 still lies on the table, but seat 0 discarded since.
  EXPECT_FALSE(t.ValidatePung(Req(2, 0, Tile(5, 0), Tile(5, 1), Tile(5, 2)).data()));
  EXPECT_FALSE(t.CanWinOnDiscard(2, 0, Tile(5, 0)));
}

// The lock works across turns: a joker thrown by seat 1 closes claims on a later, ordinary discard
// by seat 0, and for seats that had nothing to do with the joker.
TEST_F(Claims, JokerLockRefusesPungChowAndExposedKongForEveryone) {
  // The pass with lock 0 is the control. The same deal must then allow all three claims, which
  // shows that the hands are good and the rule bit alone closes them.
  for (DWORD lock : {DWORD{0}, RULE_JOKER_DISCARD_LOCK}) {
    TestTable t(RULE_JOKERS | lock);
    IdWall(t);
    // The joker is given as copy 0 of face 37 while seat 1 throws copy 1, so the lock has to go by
    // face and not by exact tile id.
    t.m_nJokerTile = Tile(37, 0);
    Give(t, 1, {Tile(37, 1)});
    Discard(t, 1, Tile(37, 1));  // seat 1 throws a joker away
    // Closes the claim window on the joker so that seat 0's discard can open a window of its own.
    t.ToTurnPhase();
    Give(t, 0, {Tile(5, 0)});
    Give(t, 3, {Tile(3, 0), Tile(4, 0)});
    Give(t, 2, {Tile(5, 1), Tile(5, 2), Tile(5, 3)});
    Discard(t, 0, Tile(5, 0));
    t.PassTurn();
    const bool open = lock == 0;
    EXPECT_EQ(t.ValidatePung(Req(2, 0, Tile(5, 0), Tile(5, 1), Tile(5, 2)).data()) != 0, open);
    EXPECT_EQ(t.ValidateChow(Req(3, 0, Tile(5, 0), Tile(3, 0), Tile(4, 0)).data()) != 0, open);
    EXPECT_EQ(t.ValidateExposedKong(Req(2, 0, Tile(5, 0), Tile(5, 1), Tile(5, 2), Tile(5, 3)).data()) != 0, open);
  }
}

// Follows one set of 5s from discard to pung to added kong. The tile from seat 0 keeps a claimed
// state throughout, first WALL_PUNG_CLAIMED and then WALL_KONG_CLAIMED, while the tiles from seat
// 2's hand get the unclaimed ones.
TEST_F(Claims, PungThenAddedKongKeepsThePungRecord) {
  TestTable t;
  Prepare(t);
  const auto pung = Req(2, 0, Tile(5, 0), Tile(5, 1), Tile(5, 2));
  ASSERT_TRUE(t.ValidatePung(pung.data()));
  // Zero means the pung may go ahead at once: the lone honours keep every hand from winning on the
  // 5, so no stronger claim is pending.
  EXPECT_EQ(t.MustWaitPung(pung.data()), 0);
  t.ApplyPung(pung.data());
  EXPECT_EQ(t.m_nTurnSeat, 2);
  // Masking with both phase bits and comparing with one checks two things, that the turn bit is
  // set and that the claim bit is gone.
  EXPECT_EQ(t.m_dwState & (MJ_STATE_CLAIM | MJ_STATE_TURN), MJ_STATE_TURN);
  EXPECT_EQ(t.m_discards[0].GetSize(), 0);
  // The first index is the seat that gave the tile, the second the seat that took it. The
  // liability rule reads the same table.
  EXPECT_EQ(t.m_nPungCounts[0][2], 1);
  EXPECT_EQ(t.StateOf(Tile(5, 0)), WALL_PUNG_CLAIMED);
  EXPECT_EQ(t.StateOf(Tile(5, 1)), WALL_PUNG_HAND);
  // Seat 2 held five tiles and laid down two. The claimed 5 was never counted in its hand, so 5 -
  // 2 = 3.
  EXPECT_EQ(t.TilesInHand(2), 3);
  for (int mask : t.m_nClaimMask) EXPECT_EQ(mask, 0);

  // The fourth 5 is still in seat 2's hand: an added kong.
  const auto added = Req(2, 2, Tile(5, 3), Tile(5, 1), Tile(5, 2), Tile(5, 0), KONG_FROM_HAND);
  // The tile to add is a 5 but the three others are 1s, a set seat 2 has no pung of.
  const auto wrongFace = Req(2, 2, Tile(5, 3), Tile(1, 1), Tile(1, 2), Tile(1, 3));
  EXPECT_FALSE(t.ValidateAddedKong(wrongFace.data()));
  ASSERT_TRUE(t.ValidateKong(added.data()));
  ASSERT_TRUE(t.ValidateAddedKong(added.data()));
  // Declaring comes before applying: it records the pending kong and sets the rob bit, which gives
  // other seats their chance to win on the tile. Applying the kong clears both again.
  t.DeclareKong(added.data());
  EXPECT_EQ(t.m_nPendingKongSource, 2);
  EXPECT_TRUE(t.m_dwState & MJ_STATE_ROB_OWN);
  t.ApplyAddedKong(added.data());
  // The pung record stays next to the new added kong record, so the first three tiles are listed
  // twice. Code that counts tiles must take only nTiles[3] from the added kong.
  EXPECT_EQ(t.m_melds[2][MELD_LIST_PUNG].GetSize(), 1);
  ASSERT_EQ(t.m_melds[2][MELD_LIST_ADDED_KONG].GetSize(), 1);
  EXPECT_EQ(t.m_melds[2][MELD_LIST_ADDED_KONG][0].nTiles[3], Tile(5, 3));
  EXPECT_EQ(t.TilesInHand(2), 2);
  EXPECT_EQ(t.StateOf(Tile(5, 0)), WALL_KONG_CLAIMED);
  EXPECT_EQ(t.StateOf(Tile(5, 1)), WALL_KONG);
  EXPECT_EQ(t.StateOf(Tile(5, 3)), WALL_KONG);
  // Goes up when the kong is applied, although this test never draws the replacement tile.
  EXPECT_EQ(t.m_nReplacementDraws, 1);
  EXPECT_EQ(t.m_nPendingKongTile, -1);
  EXPECT_FALSE(t.m_dwState & MJ_STATE_ROB_OWN);
}

TEST_F(MJTable, ConcealedKongAndFlower) {
  // The 34 faces in four copies take the ids 0 to 135, so the flowers start at 136 and the wall
  // grows to 144 tiles.
  TestTable t(0, 0x1017, 0, 144);  // with the eight flowers
  IdWall(t);
  Give(t, 0, {Tile(21, 0), Tile(21, 1), Tile(21, 2), Tile(21, 3), 136});
  const auto kong = Req(0, 0, Tile(21, 3), Tile(21, 0), Tile(21, 1), Tile(21, 2));
  ASSERT_TRUE(t.ValidateConcealedKong(kong.data()));
  // The same four tiles asked for by seat 1, which neither holds them nor has the turn.
  EXPECT_FALSE(t.ValidateConcealedKong(Req(1, 1, Tile(21, 3), Tile(21, 0), Tile(21, 1), Tile(21, 2)).data()));
  t.ApplyConcealedKong(kong.data());
  // A concealed kong has no giver, so the record names the owner's own seat as its source.
  EXPECT_EQ(t.m_melds[0][MELD_LIST_CONCEALED_KONG][0].nFromSeat, 0);
  EXPECT_EQ(t.TilesInHand(0), 1);
  // Req has no parameter for the flower slot, so this request is filled in by index, with -1 in
  // the slots it leaves unused.
  std::vector<int> flower(kRequestInts, -1);
  flower[REQ_SEAT] = 0;
  flower[REQ_FLOWER] = 136;
  ASSERT_TRUE(t.ValidateFlower(flower.data()));
  EXPECT_EQ(t.FindFlowerInHand(0), 136);
  // Replacements are taken from the back of the wall, which lies just before its start. With the
  // start at 48 the first one is at 46, the same place Script reserves for its tail draw.
  t.m_nWallStart = 48;
  EXPECT_EQ(t.ReplaceFlower(0, 136), 46);
  EXPECT_EQ(t.m_flowers[0].GetSize(), 1);
  EXPECT_EQ(t.StateOf(136), WALL_FLOWER);
  EXPECT_EQ(t.TilesInHand(0), 1);  // the flower out, the replacement in
  // One for the kong and one for the flower: both add to the same counter.
  EXPECT_EQ(t.m_nReplacementDraws, 2);
}

// Seats 1 and 2 both wait on a 3 (1-2 and 4-5 with a pair); seat 0 discards it.
struct TwoWinners : MJTable {
  // Four tiles and the discard are enough for a win here, one run and a pair: 1-2-3 with two 31s
  // for seat 1, and 3-4-5 with two 32s for seat 2.
  void Prepare(TestTable& t) {
    IdWall(t);
    t.scored = true;
    Give(t, 0, {Tile(3, 0)});
    Give(t, 1, {Tile(1, 0), Tile(2, 0), Tile(31, 0), Tile(31, 1)});
    Give(t, 2, {Tile(4, 0), Tile(5, 0), Tile(32, 0), Tile(32, 1)});
    Discard(t, 0, Tile(3, 0));
  }
};

TEST_F(TwoWinners, OnlyTheFirstInTurnOrderWinsWithoutMultiWinners) {
  TestTable t;
  Prepare(t);
  EXPECT_TRUE(t.m_nClaimMask[1] & CLAIM_WIN);
  EXPECT_TRUE(t.m_nClaimMask[2] & CLAIM_WIN);
  // Seat 1's request is valid by itself. Who keeps the win is settled later, when ApplyWin looks
  // at all the seats that can win on the tile.
  const auto win = WinReq(1, 0, Tile(3, 0), WIN_ON_DISCARD);
  ASSERT_TRUE(t.ValidateWin(win.data()));
  // The return value is the number of winners, not a sign that the asking seat is one of them:
  // here it is 1 although seat 1 gets nothing.
  EXPECT_EQ(t.ApplyWin(win.data()), 1);
  // After seat 0 come 3, 2, 1: seat 2 keeps its win even though seat 1 asked.
  EXPECT_EQ(t.m_nWinValue[2], 1);
  EXPECT_EQ(t.m_nWinValue[1], 0);
  EXPECT_EQ(t.m_nFirstWinner, 2);
  EXPECT_EQ(t.m_nPayingSeat, 0);
  EXPECT_EQ(t.m_nWinningTile, Tile(3, 0));
  // Has to follow ApplyWin, since the settle mode is derived from the win that was just recorded.
  t.SetResultFlags();
  EXPECT_EQ(t.m_nSettleMode, RESULT_FLAG_WIN_ON_DISCARD);
}

TEST_F(TwoWinners, MultiWinnersKeepsBoth) {
  TestTable t(RULE_MULTI_WINNERS);
  Prepare(t);
  EXPECT_EQ(t.ApplyWin(WinReq(2, 0, Tile(3, 0), WIN_ON_DISCARD).data()), 2);
  // With two winners this field holds 1, although seat 2 made the request and comes earlier in
  // turn order. It should not be read as turn priority in that case.
  EXPECT_EQ(t.m_nFirstWinner, 1);
  t.SetResultFlags();
  EXPECT_EQ(t.m_nSettleMode, RESULT_FLAG_WIN_ON_DISCARD | RESULT_FLAG_MULTI_WINNERS);
}

// ApplyWin may try a win before it finds out that it fails, so a refused request has to leave the
// winner fields and the stored hand details as they were.
TEST_F(TwoWinners, AFailedWinRestoresEveryDetail) {
  TestTable t;
  Prepare(t);
  for (int seat = 0; seat < 4; ++seat) {
    // A filler that differs by seat exposes both an overwritten detail and one restored to the
    // wrong seat.
    for (int& v : t.m_winDetail[seat].n) v = 0x5a00 + seat;
  }
  HandDecomposition saved[4];
  std::memcpy(saved, t.m_winDetail, sizeof(saved));
  const auto before = Snapshot(t);
  const std::vector<int> requests[] = {
      WinReq(3, 3, Tile(31, 0), WIN_SELF_DRAWN),  // no self-drawn win in seat 3's empty hand
      WinReq(1, 0, Tile(3, 0), 3),                // unknown kind
      WinReq(7, 0, Tile(3, 0), WIN_ON_DISCARD),   // no such seat
      WinReq(1, -2, Tile(3, 0), WIN_ON_DISCARD),
  };
  for (const auto& r : requests) EXPECT_EQ(t.ApplyWin(r.data()), 0);
  EXPECT_EQ(std::memcmp(saved, t.m_winDetail, sizeof(saved)), 0);
  EXPECT_EQ(Snapshot(t), before);
  EXPECT_EQ(t.m_nFirstWinner, -1);
  // The validator refuses what is not a win: seat 3 holds nothing.
  EXPECT_FALSE(t.ValidateWin(WinReq(3, 0, Tile(3, 0), WIN_ON_DISCARD).data()));
  // Seat 1 does not hold the 3, which lies among seat 0's discards, so it cannot claim to have
  // drawn it.
  EXPECT_FALSE(t.ValidateWin(WinReq(1, 1, Tile(3, 0), WIN_SELF_DRAWN).data()));
}

TEST_F(MJTable, SelfDrawnWinLeavesThePayingSeatEmpty) {
  TestTable t;
  IdWall(t);
  t.scored = true;
  // For a self-drawn win the winning 3 is already in the hand, so seat 0 holds five tiles where a
  // winner on a discard holds four.
  Give(t, 0, {Tile(1, 0), Tile(2, 0), Tile(3, 0), Tile(31, 0), Tile(31, 1)});
  const auto win = WinReq(0, 0, Tile(3, 0), WIN_SELF_DRAWN);
  ASSERT_TRUE(t.ValidateWin(win.data()));
  EXPECT_EQ(t.ApplyWin(win.data()), 1);
  // No single seat gave the tile, so the paying seat stays at -1 and the settle mode tells that
  // the win was self-drawn.
  EXPECT_EQ(t.m_nPayingSeat, -1);
  EXPECT_EQ(t.m_nFirstWinner, 0);
  t.SetResultFlags();
  EXPECT_EQ(t.m_nSettleMode, RESULT_FLAG_SELF_DRAWN);
}

TEST_F(MJTable, RobbingAnAddedKong) {
  TestTable t(RULE_ROB_OWN_KONG);
  IdWall(t);
  t.scored = true;
  // Seat 0 has a pung of 3s and draws the fourth; seat 1 waits on a 3.
  Give(t, 0, {Tile(3, 0), Tile(3, 1), Tile(3, 2), Tile(3, 3)});
  // The pung is written straight into the meld list instead of being claimed. Its fourth slot is
  // -1 because a pung has three tiles.
  t.m_melds[0][MELD_LIST_PUNG].Add(MJMeldRecord{{Tile(3, 0), Tile(3, 1), Tile(3, 2), -1}, 2, {0, 0}});
  // Give put all four 3s into the hand. The hand count and the wall state are kept separately, so
  // both must be changed for each of the three melded tiles, which leaves one 3 in hand.
  for (int k = 0; k < 3; ++k) {
    t.UncountTile(0, Tile(3, k));
    t.SetStateOf(Tile(3, k), WALL_PUNG_HAND);
  }
  Give(t, 1, {Tile(1, 0), Tile(2, 0), Tile(31, 0), Tile(31, 1)});
  const auto added = Req(0, 0, Tile(3, 3), Tile(3, 0), Tile(3, 1), Tile(3, 2), KONG_FROM_HAND);
  ASSERT_TRUE(t.ValidateKong(added.data()));
  t.DeclareKong(added.data());
  EXPECT_EQ(t.MustWaitRobbing(added.data()), 1);
  // The tile is at index 2, the kong kind at 3, and from index 4 on there is a claim mask for each
  // seat, so out[5] belongs to seat 1.
  int out[8];
  EXPECT_EQ(t.ListRobbers(added.data(), out), 1);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[2], Tile(3, 3));
  EXPECT_EQ(out[5], CLAIM_WIN);
  const auto rob = WinReq(1, 0, Tile(3, 3), WIN_ROB_KONG, ROB_OWN_KONG);
  EXPECT_FALSE(t.ValidateWin(WinReq(0, 0, Tile(3, 3), WIN_ROB_KONG, ROB_OWN_KONG).data()));  // the declarer
  // The kind of robbery must match the kong that was declared, and this one was made from the
  // declarer's own hand.
  EXPECT_FALSE(t.ValidateWin(WinReq(1, 0, Tile(3, 3), WIN_ROB_KONG, ROB_CLAIMED_KONG).data()));
  ASSERT_TRUE(t.ValidateWin(rob.data()));
  EXPECT_EQ(t.ApplyWin(rob.data()), 1);
  EXPECT_EQ(t.m_nPayingSeat, 0);
  EXPECT_EQ(t.m_nWinValue[1], 1);
  platform::clock::Advance(9000);
  EXPECT_EQ(t.MustWaitRobbing(added.data()), 0);
}

// Seat 2 holds three 3s and claims seat 0's discarded 3 for a kong; seat 1 waits on a 3.
struct ClaimedKong : MJTable {
  // The lone 33 keeps seat 2 from winning on the 3 itself, so seat 1 is the one seat with a win to
  // wait for.
  static void Prepare(TestTable& t) {
    IdWall(t);
    t.scored = true;
    Give(t, 0, {Tile(3, 0)});
    Give(t, 2, {Tile(3, 1), Tile(3, 2), Tile(3, 3), Tile(33, 0)});
    Give(t, 1, {Tile(1, 0), Tile(2, 0), Tile(31, 0), Tile(31, 1)});
    Discard(t, 0, Tile(3, 0));
  }
};

TEST_F(ClaimedKong, IsRobbedFromTheDiscard) {
  TestTable t(RULE_ROB_CLAIMED_KONG);
  Prepare(t);
  const auto kong = Req(2, 0, Tile(3, 0), Tile(3, 1), Tile(3, 2), Tile(3, 3), KONG_FROM_DISCARD);
  ASSERT_TRUE(t.ValidateKong(kong.data()));
  EXPECT_EQ(t.MustWaitKong(kong.data()), 1);  // seat 1 could rob it
  t.DeclareKong(kong.data());
  EXPECT_TRUE(t.m_dwState & MJ_STATE_ROB_CLAIMED);
  int out[8];
  EXPECT_EQ(t.ListRobbers(kong.data(), out), 1);
  EXPECT_EQ(out[4 + 1], CLAIM_WIN);
  EXPECT_EQ(out[3], KONG_FROM_DISCARD);
  EXPECT_FALSE(t.ValidateWin(WinReq(2, 0, Tile(3, 0), WIN_ROB_KONG, ROB_CLAIMED_KONG).data()));  // the declarer
  EXPECT_FALSE(t.ValidateWin(WinReq(1, 0, Tile(3, 0), WIN_ROB_KONG, ROB_OWN_KONG).data()));      // the other kind
  EXPECT_FALSE(t.ValidateWin(WinReq(1, 3, Tile(3, 0), WIN_ROB_KONG, ROB_CLAIMED_KONG).data()));  // not its source
  // The source stays seat 0, whose discard the 3 was, even though the payment will fall on seat 2.
  const auto rob = WinReq(1, 0, Tile(3, 0), WIN_ROB_KONG, ROB_CLAIMED_KONG);
  ASSERT_TRUE(t.ValidateWin(rob.data()));
  EXPECT_EQ(t.ApplyWin(rob.data()), 1);
  EXPECT_EQ(t.m_nWinValue[1], 1);
  EXPECT_EQ(t.m_nFirstWinner, 1);
  EXPECT_EQ(t.m_nPayingSeat, 2);  // the seat that declared the kong pays
  EXPECT_EQ(t.m_nWinningTile, Tile(3, 0));
  // WIN_ROB_KONG serves as the win kind in the request and as a bit in the pattern word of the
  // winner's detail.
  EXPECT_TRUE(t.m_winDetail[1].n[HD_PATTERNS] & WIN_ROB_KONG);
  // The robbing is over and the kong was never made.
  EXPECT_FALSE(t.m_dwState & MJ_STATE_ROB_CLAIMED);
  EXPECT_EQ(t.m_nPendingKongTile, -1);
  EXPECT_EQ(t.m_melds[2][MELD_LIST_EXPOSED_KONG].GetSize(), 0);
  for (int seat = 0; seat < 4; ++seat) EXPECT_EQ(t.m_nClaimMask[seat], 0) << seat;
  t.SetResultFlags();
  EXPECT_EQ(t.m_nSettleMode, RESULT_FLAG_ROB_KONG);
  // Without the rule word nobody may rob it.
  TestTable plain;
  // A request is a plain vector of ints with no tie to a table, so the two built above can be used
  // again on this one, dealt the same way.
  Prepare(plain);
  plain.DeclareKong(kong.data());
  EXPECT_FALSE(plain.ValidateWin(rob.data()));
}

TEST_F(MJTable, LiabilityFallsOnTheSeatThatFedThreeMelds) {
  TestTable t(RULE_LIABILITY);
  for (int seat = 0; seat < 4; ++seat) {
    auto* p = new TablePlayer;
    // The liable player is reported by user id, so the seats need players. Ids of 700 plus the
    // seat make 701 stand for seat 1.
    p->nUserId = 700 + seat;
    ASSERT_TRUE(t.AddPlayer(p, seat));
    ASSERT_TRUE(t.SeatPlayer(seat, p->nUserId));
  }
  // The pair of seats 1 and 2 reaches the three melds as 2 + 1, with pungs and chows counted
  // together and in both directions. From winner 2 the turn order goes 1, 0, 3, so seat 1 is met
  // before seat 0.
  t.m_nPungCounts[1][2] = 2;   // seat 2 punged twice from seat 1
  t.m_nChowCounts[2][1] = 1;   // and seat 1 chowed once from seat 2
  t.m_nPungCounts[0][2] = 3;   // seat 0 fed as much, but comes after seat 1 in turn order
  GameResultRecord r{};
  r.nFirstWinner = 2;
  r.nWinnerCount = 1;
  // The liable seat takes over what all the losers owe: 10 + 20 + 30 = 60. Seat 1 ends at -60,
  // seats 0 and 3 at 0, and the sum stays zero.
  int32_t scores[8] = {-10, -20, 60, -30};
  EXPECT_EQ(t.SettleLiability(r, scores), 1);
  EXPECT_EQ(scores[1], -60);
  EXPECT_EQ(scores[0], 0);
  EXPECT_EQ(scores[3], 0);
  EXPECT_EQ(scores[2], 60);
  EXPECT_EQ(r.nLiableUserId, 701);
}

// ---- a whole hand ------------------------------------------------------------------------------

// Scripted: banker 0, dice 3 + 4 (wall start 48). Seat 0 throws an East,
// seat 2 pungs it and throws a North; seat 1 draws a 5 and throws it; seat 3
// kongs it, draws its replacement and throws a 23, on which seat 2 wins.
class ScriptedTable : public TestTable {
 public:
  ScriptedTable() { scored = true; }
  // Dice, banker and shuffle are overridden so that no chance is left in the deal. MakePermutation
  // counts from wall start 48, which belongs to these dice, so changing them moves every place it
  // fills.
  void ThrowDice() override {
    m_nDice[0] = 3;
    m_nDice[1] = 4;
  }
  int ChooseBanker() override { return 0; }
  // Reads the permutation during StartGame, so MakePermutation must have filled it by then.
  void Shuffle() override { BuildWall(permutation); }
  CDWordArray permutation;
};

struct Script : MJTable {
  // Puts the wanted ids at the places the deal and the draws take them from.
  static void MakePermutation(ScriptedTable& t, const std::vector<int> (&hands)[4], int frontDraw, int tailDraw) {
    // -1 marks a place not yet filled, and used keeps an id from being put into the wall twice.
    std::vector<int> wall(136, -1);
    std::vector<bool> used(136, false);
    auto place = [&](int index, int tile) {
      wall[index] = tile;
      used[tile] = true;
    };
    size_t next[4] = {};
    int p = 48;
    auto take = [&](int seat, int n) {
      for (int i = 0; i < n; ++i) place(p++ % 136, hands[seat][next[seat]++]);
    };
    // Follows the deal: three rounds of four tiles to each seat, then two for the banker and one
    // for each other seat. That gives hands of 14, 13, 13 and 13.
    for (int r = 0; r < 3; ++r) {
      for (int seat : {0, 3, 2, 1}) take(seat, 4);
    }
    take(0, 2);
    for (int seat : {3, 2, 1}) take(seat, 1);
    // The deal takes 53 tiles, so the first front draw is at 48 + 53 = 101.
    place(101, frontDraw);
    place(46, tailDraw);
    int id = 0;
    // The remaining places get the unused ids in rising order. There are as many of them as open
    // places as long as the wanted tiles are all different, so the search for the next id cannot
    // run off the end.
    for (int& w : wall) {
      if (w >= 0) continue;
      while (used[id]) ++id;
      w = id;
      used[id] = true;
    }
    for (int w : wall) t.permutation.Add(static_cast<DWORD>(w));
  }

  static std::vector<int> Discard1(int tile) {
    // The slots after the tile stay at -1, which stands for no tile.
    std::vector<int> list(64, -1);
    list[0] = tile;
    return list;
  }
};

TEST_F(Script, AWholeHandReadsBackThroughTheTableRecords) {
  ScriptedTable t;
  // Seat 2 is built to finish on a 23: after the pung of 31s and the throw of the 34 it holds
  // 1-2-3, 11-12-13, 21-22 and a pair of 29s. Seat 3 holds three 5s for the kong and the 23 it
  // throws.
  const std::vector<int> hands[4] = {
      {Tile(31, 0), Tile(1, 1), Tile(1, 2), Tile(9, 0), Tile(9, 1), Tile(11, 1), Tile(15, 1), Tile(17, 1),
       Tile(19, 1), Tile(25, 1), Tile(27, 1), Tile(32, 1), Tile(33, 1), Tile(35, 1)},
      {Tile(2, 2), Tile(7, 3), Tile(12, 3), Tile(14, 3), Tile(16, 3), Tile(18, 3), Tile(21, 3), Tile(24, 3),
       Tile(26, 3), Tile(28, 3), Tile(32, 3), Tile(35, 3), Tile(37, 3)},
      {Tile(31, 1), Tile(31, 2), Tile(34, 0), Tile(1, 0), Tile(2, 0), Tile(3, 0), Tile(11, 0), Tile(12, 0),
       Tile(13, 0), Tile(21, 0), Tile(22, 0), Tile(29, 0), Tile(29, 1)},
      {Tile(5, 0), Tile(5, 1), Tile(5, 2), Tile(23, 0), Tile(14, 2), Tile(16, 2), Tile(18, 2), Tile(24, 2),
       Tile(26, 2), Tile(28, 2), Tile(32, 2), Tile(33, 2), Tile(36, 2)},
  };
  MakePermutation(t, hands, Tile(5, 3), Tile(37, 0));
  for (int seat = 0; seat < 4; ++seat) {
    auto* p = new TablePlayer;
    p->nUserId = 300 + seat;
    ASSERT_TRUE(t.AddPlayer(p, seat));
    ASSERT_TRUE(t.SeatPlayer(seat, p->nUserId));
  }
  int failed = -1;
  ASSERT_EQ(t.StartGame(&failed, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0), 1);
  ASSERT_EQ(t.m_nWallStart, 48);
  ASSERT_EQ(t.m_nTurnSeat, 0);
  // Checks the deal first, so a wrong place in the permutation shows up here and not as a puzzling
  // refusal later on.
  for (int seat = 0; seat < 4; ++seat) {
    for (int tile : hands[seat]) ASSERT_TRUE(t.IsInHandOf(seat, tile)) << seat << " " << tile;
  }

  // Seat 0 throws the East; seat 2 alone claims it.
  ASSERT_TRUE(t.DiscardTiles(0, Discard1(Tile(31, 0)).data()));
  // In this script each throw is followed by EnterClaimPhase before masks are read or a claim is
  // validated.
  t.EnterClaimPhase();
  EXPECT_EQ(t.m_nClaimMask[2], CLAIM_PUNG);
  EXPECT_EQ(t.m_nClaimState[2], 0x20);
  const auto pung = Req(2, 0, Tile(31, 0), Tile(31, 1), Tile(31, 2));
  ASSERT_TRUE(t.ValidatePung(pung.data()));
  t.ApplyPung(pung.data());
  // Seat 2 throws the North; nobody wants it; the turn passes to seat 1, which draws.
  ASSERT_TRUE(t.DiscardTiles(2, Discard1(Tile(34, 0)).data()));
  t.EnterClaimPhase();
  for (int mask : t.m_nClaimMask) EXPECT_EQ(mask, 0);
  EXPECT_TRUE(t.ClaimWindowOver(1));
  t.ToTurnPhase();
  EXPECT_EQ(t.PassTurn(), 1);
  // DrawTile gives a place in the wall, not a tile, and WallTileAt turns it into the tile that the
  // script put at 101.
  EXPECT_EQ(t.WallTileAt(t.DrawTile(1)), Tile(5, 3));
  // Seat 1 throws the 5; seat 3 declares a kong on it and draws from the back.
  ASSERT_TRUE(t.DiscardTiles(1, Discard1(Tile(5, 3)).data()));
  t.EnterClaimPhase();
  const auto kong = Req(3, 1, Tile(5, 3), Tile(5, 0), Tile(5, 1), Tile(5, 2), KONG_FROM_DISCARD);
  ASSERT_TRUE(t.ValidateKong(kong.data()));
  t.DeclareKong(kong.data());
  // Nobody can win on the 5, so the kong need not wait, and it must still validate after having
  // been declared.
  EXPECT_EQ(t.MustWaitKong(kong.data()), 0);
  ASSERT_TRUE(t.ValidateExposedKong(kong.data()));
  t.ApplyExposedKong(kong.data());
  EXPECT_EQ(t.DrawReplacement(3), Tile(37, 0));
  EXPECT_EQ(t.m_nTurnSeat, 3);
  // Seat 3 throws the 23 and seat 2 wins on it.
  ASSERT_TRUE(t.DiscardTiles(3, Discard1(Tile(23, 0)).data()));
  t.EnterClaimPhase();
  EXPECT_TRUE(t.m_nClaimMask[2] & CLAIM_WIN);
  const auto win = WinReq(2, 3, Tile(23, 0), WIN_ON_DISCARD);
  ASSERT_TRUE(t.ValidateWin(win.data()));
  ASSERT_EQ(t.ApplyWin(win.data()), 1);
  t.SetResultFlags();
  t.SetStateBits(MJ_STATE_OVER);

  // The table image as a client receives it.
  EnterGameReply sent;
  InitEnterGameReply(sent);
  t.FillTableHeader(sent.head);
  ASSERT_EQ(t.FillTableBody(&sent.body, sizeof(sent.body)), static_cast<int>(sizeof(MJTableBody)));
  EnterGameReply image;
  InitEnterGameReply(image);
  ASSERT_EQ(ReadEnterGameReply(&sent, sizeof(sent), image), sizeof(sent));
  const GameOptionRecord& h = image.head;
  EXPECT_EQ(h.nBanker, 0);
  EXPECT_EQ(h.nRound, 1);
  EXPECT_EQ(h.nDice[0], 3);
  EXPECT_EQ(h.nDice[1], 4);
  EXPECT_EQ(h.nDice[2], 0);
  EXPECT_EQ(h.nWallStart, 48);
  EXPECT_EQ(h.nJokerIndicator, -1);
  EXPECT_EQ(h.nJokerTile1, -1);
  EXPECT_EQ(h.nJokerTile2, -1);
  EXPECT_EQ(h.nIndicatorTile, -1);
  EXPECT_EQ(h.nTailDrawn, 1);
  // 48 + 53 dealt + 1 drawn = 102. The replacement came from the back and does not move the front.
  EXPECT_EQ(h.nNextFrontIndex, 102);
  EXPECT_EQ(h.nTurnSeat, 3);
  EXPECT_EQ(h.nClaimTimeout, 10);
  EXPECT_EQ(h.nWord40, 2);
  EXPECT_EQ(h.nChowAllowed, 1);
  EXPECT_TRUE(h.nState & MJ_STATE_OVER);
  EXPECT_FALSE(GameIdText(h).empty());

  const MJTableBody& b = image.body;
  ASSERT_EQ(MeldCount(b.meldLists[MELD_LIST_PUNG], 2), 1);
  const MJMeldRecord* p = MeldAt(b.meldLists[MELD_LIST_PUNG], 2, 0);
  // The tiles from the hand come first and the claimed one last, so the East from seat 0 is in
  // slot 2 here, and the claimed 5 in slot 3 of the kong below.
  EXPECT_EQ(p->nTiles[0], Tile(31, 1));
  EXPECT_EQ(p->nTiles[2], Tile(31, 0));
  EXPECT_EQ(p->nTiles[3], -1);
  EXPECT_EQ(p->nFromSeat, 0);
  ASSERT_EQ(MeldCount(b.meldLists[MELD_LIST_EXPOSED_KONG], 3), 1);
  const MJMeldRecord* k = MeldAt(b.meldLists[MELD_LIST_EXPOSED_KONG], 3, 0);
  EXPECT_EQ(k->nTiles[3], Tile(5, 3));
  EXPECT_EQ(k->nFromSeat, 1);
  for (int seat = 0; seat < 4; ++seat) {
    EXPECT_EQ(MeldCount(b.meldLists[MELD_LIST_CHOW], seat), 0);
    EXPECT_EQ(ListTileCount(b.flowers, seat), 0);
  }
  EXPECT_EQ(ListTileCount(b.discards, 0), 0);  // claimed
  EXPECT_EQ(ListTileCount(b.discards, 1), 0);
  ASSERT_EQ(ListTileCount(b.discards, 2), 1);
  EXPECT_EQ(b.discards.nTiles[2][0], Tile(34, 0));
  ASSERT_EQ(ListTileCount(b.discards, 3), 1);
  // Unlike a pung or a kong, a win leaves the discard it was made on in the thrower's list.
  EXPECT_EQ(b.discards.nTiles[3][0], Tile(23, 0));

  // The same body inside the state record.
  std::vector<char> state(kTableStateLevel2Size);
  ASSERT_EQ(t.BuildStateRecord(state.data(), static_cast<int>(state.size()), 2, FALSE),
            static_cast<int>(kTableStateLevel2Size));
  TableStateRecord s;
  std::memcpy(&s, state.data(), sizeof(s));
  EXPECT_EQ(std::memcmp(&s.level2.body, &sent.body, sizeof(MJTableBody)), 0);
  EXPECT_EQ(s.level2.nPungCounts[0][2], 1);
  EXPECT_EQ(s.level2.nExposedKongCounts[1][3], 1);
  // The 53 dealt tiles and the one front draw by seat 1. The kong's replacement is not part of
  // this count.
  EXPECT_EQ(s.level2.nFrontDrawn, 54);
  EXPECT_EQ(s.level2.nReplacementDraws, 0);  // the discard after the kong cleared it
  EXPECT_EQ(s.level2.nWinPatternMask, 0x1017);
  EXPECT_EQ(s.level1.nWallStart, 48);
  EXPECT_EQ(s.level1.nHands[2][0], Tile(1, 0));  // the own hand, in wall order

  // The result as a client reads it.
  GameResultRecord result{};
  t.BuildResultRecord(result);
  std::vector<char> message(GameResultMessageSize(4));
  SeatResultRecord seats[4] = {};
  ASSERT_EQ(WriteGameResult(message.data(), message.size(), result, seats, 4), message.size());
  GameResult read{};
  ASSERT_TRUE(ReadGameResult(message.data(), message.size(), read));
  const GameResultRecord& r = read.record;
  EXPECT_EQ(r.nResultFlags, RESULT_FLAG_WIN_ON_DISCARD);
  EXPECT_EQ(r.nExposedKongs[3], 1);
  EXPECT_EQ(r.nWinValue[2], 1);
  EXPECT_EQ(r.nWinner[2], 1);
  EXPECT_EQ(r.nWinner[0] + r.nWinner[1] + r.nWinner[3], 0);
  EXPECT_EQ(r.nPayingSeat, 3);
  EXPECT_EQ(r.nFirstWinner, 2);
  EXPECT_EQ(r.nWinningTile, Tile(23, 0));
  EXPECT_EQ(r.nWinnerCount, 1);
  EXPECT_EQ(r.nBankerStreak, 1);
  EXPECT_EQ(r.nNextBanker, 3);  // the banker did not win: the seat after it
  EXPECT_EQ(r.nSeatRecordCount, 4);
  EXPECT_EQ(r.nBankerKeepsBank, 0);
}

}  // namespace

namespace {

// The appliers do not rely on a validator having run: a seat outside 0 to 3 must leave the table
// untouched. The snapshot is compared once after the loop, so it covers all the calls together.
TEST_F(Claims, AppliersIgnoreRequestsForNoSeat) {
  TestTable t;
  Prepare(t);
  const auto before = Snapshot(t);
  const int five = Tile(5, 0);
  for (int seat : {-1, 4, 99}) {
    t.ApplyPung(Req(seat, 0, five, Tile(5, 1), Tile(5, 2)).data());
    t.ApplyPung(Req(2, seat, five, Tile(5, 1), Tile(5, 2)).data());
    t.ApplyChow(Req(seat, 0, five, Tile(3, 0), Tile(4, 0)).data());
    t.ApplyExposedKong(Req(seat, 0, five, Tile(5, 1), Tile(5, 2), Tile(5, 3)).data());
    t.ApplyConcealedKong(Req(seat, seat, five, Tile(5, 1), Tile(5, 2), Tile(5, 3)).data());
    t.ApplyAddedKong(Req(seat, seat, five, Tile(5, 1), Tile(5, 2), Tile(5, 3)).data());
    t.ApplyFlower(Req(seat, five, -1).data());
    t.DeclareKong(Req(seat, 0, five, Tile(5, 1), Tile(5, 2), Tile(5, 3), KONG_FROM_DISCARD).data());
    EXPECT_EQ(t.ReplaceFlower(seat, 136), -1);
  }
  EXPECT_EQ(Snapshot(t), before);
}

}  // namespace
