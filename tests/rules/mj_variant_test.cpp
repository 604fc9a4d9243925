/*
 * Drives CMJVariantLogic from outside, checking how it values hands, ranks competing claims,
 * settles scores and passes the bank on. Most tests lay out a wall with IdWall, put chosen tiles
 * in hands, and then either discard a tile to open claims or call one rule method directly. State
 * such as m_nClaimMask, m_bAnswered, m_nHeldClaim and m_nDrawCount is often written by hand, so a
 * rule can be reached without playing up to it. Settlement tests need seated players and set the
 * result flags before building a record. The last test runs whole hands through StartGame,
 * BuildResultMessage and EndHand.
 */
#include "rules/mj_variant_logic.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "mj_fixture.h"
#include "net/vek_log.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/path_map.h"

namespace {

using namespace mjtest;

// With this rule word a win on a discard is worth 0, while robbing a kong still counts, as the
// last two rows of HandValues show. Tests that need a discard win therefore pass 0 or another rule
// word.
constexpr DWORD kVariantFlags = 0x80003300;

// Forwards a fixed set of table parameters and leaves open just the rule word and the number of
// tiles, which is 136, or 144 when the eight flowers are in play. It also gives a test a way to
// spoil the kong payment.
class Variant : public CMJVariantLogic {
 public:
  explicit Variant(DWORD flags = kVariantFlags, int totalTiles = 136)
      : CMJVariantLogic(-1, -1, 1, 4, flags, 0, 3, totalTiles, 4, 32, 0, 49, 10, 49, nullptr, 20, 0x7fffffff, 2, 400, 0,
                        100, 10, 100, 0x1017, 0, MJVariantTileSuit, MJVariantTileRank, IsFlowerCode, IsHonourCode,
                        IsJokerCode, DefaultSubstituteCode) {}
  int extraPoint = 0;  // an unbalanced payment, to see the zero-sum check
  // Runs the real payment first and then adds extraPoint to seat 0 alone. With the default 0 the
  // scores stay as the base class left them; with 5 they sum to 5 instead of 0.
  int PayKongs(GameResultRecord& r) override {
    CMJVariantLogic::PayKongs(r);
    r.nHandScore[0] += extraPoint;
    return 1;
  }
};

struct VariantTable : MJTable {
  // Gives the seats the user ids 500 to 503. Tests count on that mapping, for example 502 as the
  // liable player in seat 2. A failed ASSERT here leaves just this helper, not the test that
  // called it.
  static void Seat(Variant& t) {
    for (int seat = 0; seat < 4; ++seat) {
      auto* p = new TablePlayer;
      p->nUserId = 500 + seat;
      ASSERT_TRUE(t.AddPlayer(p, seat));
      ASSERT_TRUE(t.SeatPlayer(seat, p->nUserId));
    }
  }
  // Turns codes into distinct tile ids by counting the copies used so far: {31, 31, 31} becomes
  // copies 0, 1 and 2 of code 31. The count starts afresh on each call, so a second call with the
  // same code names the same tiles again; tests that need a further copy write it out, as in
  // Tile(31, 3). Codes must stay below 64, the size of the counter array.
  static std::vector<int> Codes(std::initializer_list<int> codes) {
    int used[64] = {};
    std::vector<int> tiles;
    for (int code : codes) tiles.push_back(Tile(code, used[code]++));
    return tiles;
  }
  static void GiveCodes(Variant& t, int seat, std::initializer_list<int> codes) {
    for (int tile : Codes(codes)) Give(t, seat, {tile});
  }
  // The flags have to be set before the record is built, since the record reports them. A test
  // that must change the settle mode between the two steps makes both calls itself, as
  // ADrawnHandStillPaysKongs does.
  static GameResultRecord Result(Variant& t) {
    t.SetResultFlags();
    GameResultRecord r{};
    t.BuildResultRecord(r);
    return r;
  }
};

// The coding hooks belong to the process, not to one table, so constructing a Variant is what
// makes the variant's suit and rank functions current. The byte sizes pin the layout of the
// records that are sent out; a field added to one of them shows up here.
TEST_F(VariantTable, ConstructionInstallsTheVariantCoding) {
  Variant t;
  EXPECT_EQ(CurrentTileCodingHooks().pfnTileSuit, &MJVariantTileSuit);
  EXPECT_EQ(CurrentTileCodingHooks().pfnTileRank, &MJVariantTileRank);
  EXPECT_EQ(t.GetResultRecordSize(), 2340);
  EXPECT_EQ(t.GetEnterReplySize(), 5012);
  EXPECT_EQ(t.GetStartRecordSize(), 948);
}

// The expected starts fit four sides of 34 tiles: the side is (banker - dice sum) mod 4, and the
// offset into it is twice the sum. Banker 1 with 2+2 gives side 1 and 34 + 8 = 42; with 1+4 it
// gives side 0 and 10. Banker 3 with 1+1 gives side 1 and 34 + 4 = 38.
TEST_F(VariantTable, WallStartBySide) {
  Variant t;
  struct Case {
    int banker, d1, d2, start;
  } cases[] = {{0, 3, 4, 48}, {1, 2, 2, 42}, {1, 1, 4, 10}, {0, 6, 6, 24}, {3, 1, 1, 38}};
  for (const Case& c : cases) {
    t.m_nBanker = c.banker;
    t.m_nDice[0] = c.d1;
    t.m_nDice[1] = c.d2;
    EXPECT_EQ(t.GetWallStart(), c.start) << c.banker << " " << c.d1 << "+" << c.d2;
  }
}

// The strongest flag sets the base, 100 for a chow, 200 for a pung, 300 for a kong and 400 for a
// win, and the distance from the source in turn order is taken off. Turn order runs downwards, so
// from seat 0 seat 3 is 1 away and seat 1 is 3 away: a pung by seat 1 is 200 - 3 = 197. No flags
// give 0.
TEST_F(VariantTable, ClaimPriorities) {
  Variant t;
  struct Case {
    int seat, source, flags, priority;
  } cases[] = {
      {1, 0, CLAIM_PUNG, 197}, {2, 0, CLAIM_KONG, 298}, {3, 0, CLAIM_CHOW, 99},  {3, 0, CLAIM_WIN | CLAIM_PUNG, 399},
      {2, 1, CLAIM_WIN, 397},  {0, 0, CLAIM_PUNG, 200}, {0, 1, 0, 0},            {1, 2, CLAIM_KONG | CLAIM_PUNG, 299},
  };
  for (const Case& c : cases) EXPECT_EQ(t.ClaimPriority(c.seat, c.source, c.flags), c.priority);
  Variant multi(RULE_MULTI_WINNERS);
  // With several winners allowed the distance no longer counts, so 397 becomes 400 and winners on
  // the same discard rank equally.
  EXPECT_EQ(multi.ClaimPriority(2, 1, CLAIM_WIN), 400);
}

// Seat 2 could kong at 300 - 2 = 298, which beats seat 1's pung at 197, so the pung is held and
// its priority stored in m_nHeldClaim. The wait ends in one of two ways: the better claimant
// answers, as in the next test, or time runs out, as here after 9000 ms, which also clears the
// held value.
TEST_F(VariantTable, APungWaitsForABetterKongUntilTheWindowCloses) {
  Variant t;
  IdWall(t);
  GiveCodes(t, 0, {5});
  GiveCodes(t, 2, {31, 31, 31});
  Give(t, 0, {Tile(31, 3)});
  Discard(t, 0, Tile(31, 3));
  EXPECT_EQ(t.m_nClaimMask[2], CLAIM_PUNG | CLAIM_KONG);
  t.m_nClaimMask[1] = CLAIM_PUNG;  // as if seat 1 could pung it too
  t.m_bAnswered[1] = 0;
  const auto pung = Req(1, 0, Tile(31, 3), Tile(31, 0), Tile(31, 1));
  EXPECT_EQ(t.MustWaitPung(pung.data()), 1);
  EXPECT_EQ(t.m_nHeldClaim[1], 197);
  EXPECT_FALSE(t.ClaimWindowOver(1));
  const auto kong = Req(2, 0, Tile(31, 3), Tile(31, 0), Tile(31, 1), Tile(31, 2), KONG_FROM_DISCARD);
  EXPECT_TRUE(t.ValidateExposedKong(kong.data()));
  // A held kong blocks the lower pung of everyone.
  t.m_nHeldClaim[2] = 298;
  // Seat 2's own pung would rank 200 - 2 = 198, below the 298 it holds itself, so it is refused as
  // well.
  EXPECT_FALSE(t.ValidatePung(Req(2, 0, Tile(31, 3), Tile(31, 0), Tile(31, 1)).data()));
  t.m_nHeldClaim[2] = 0;
  platform::clock::Advance(9000);
  EXPECT_EQ(t.MustWaitPung(pung.data()), 0);
  EXPECT_EQ(t.m_nHeldClaim[1], 0);
}

// No time passes in this test, so the pung can go ahead just because seat 2 answered. PassClaim
// returns 1 when that pass was the last answer outstanding; seat 1 already counts as answered
// because MustWaitPung put its claim on hold.
TEST_F(VariantTable, APungGoesOnOnceTheBetterKongPassed) {
  Variant t;
  IdWall(t);
  Give(t, 0, {Tile(9, 0), Tile(5, 3)});
  Give(t, 1, {Tile(5, 0), Tile(5, 1)});
  Discard(t, 0, Tile(5, 3));
  ASSERT_EQ(t.m_nClaimMask[1], CLAIM_PUNG);
  t.m_nClaimMask[2] = CLAIM_PUNG | CLAIM_KONG;  // as if seat 2 could kong it
  t.m_bAnswered[1] = t.m_bAnswered[2] = 0;
  const auto pung = Req(1, 0, Tile(5, 3), Tile(5, 0), Tile(5, 1));
  EXPECT_EQ(t.MustWaitPung(pung.data()), 1);
  EXPECT_EQ(t.PassClaim(2), 1);  // now all have answered, seat 1 by waiting
  EXPECT_EQ(t.m_nClaimMask[2], 0);
  EXPECT_EQ(t.MustWaitPung(pung.data()), 0);
  EXPECT_TRUE(t.ValidatePung(pung.data()));
}

// m_nPassedCodes is kept per seat and code. Passing the 5 from seat 2 marks code 5 for seat 1,
// which suppresses the pung on seat 3's 5 although seat 1 still holds the pair. Seat 1's own
// discard clears the mark, and the same tile then offers a pung again.
TEST_F(VariantTable, APassedCodeCannotBePungedUntilTheSeatDiscards) {
  Variant t;
  IdWall(t);
  GiveCodes(t, 1, {5, 5, 9});
  Give(t, 2, {Tile(5, 2)});
  Give(t, 3, {Tile(5, 3)});
  Discard(t, 2, Tile(5, 2));
  EXPECT_EQ(t.m_nClaimMask[1], CLAIM_PUNG);
  EXPECT_EQ(t.PassClaim(1), 1);  // everyone else had nothing to answer
  EXPECT_EQ(t.PassClaim(1), 0);
  // A refused discard (a tile seat 3 does not hold) changes neither the answers nor the passed codes.
  std::vector<int> wrong(64, -1);
  // Copy 0 of code 9 is in seat 1's hand, so seat 3 cannot discard it. The list is filled with -1
  // beyond the first entry, which marks unused places.
  wrong[0] = Tile(9, 0);
  EXPECT_FALSE(t.DiscardTiles(3, wrong.data()));
  EXPECT_EQ(t.m_nPassedCodes[1][9], 0);
  EXPECT_EQ(t.m_nPassedCodes[1][5], 1);
  EXPECT_EQ(t.m_bAnswered[1], 1);
  Discard(t, 3, Tile(5, 3));
  EXPECT_EQ(t.m_nClaimMask[1], 0);  // passed since its own last discard
  Discard(t, 1, Tile(9, 0));
  EXPECT_EQ(t.m_nPassedCodes[1][5], 0);
  HandDecomposition scratch{};
  EXPECT_EQ(t.AnalyzeClaims(1, Tile(5, 3), scratch, 3 | 8), CLAIM_PUNG);
}

// Each row gives the best value among the readings of a hand. 112233445566 with a pair of 9 could
// be read as chows, but it is expected at 8 as seven pairs, not at the plain 2. Likewise 111222333
// with 555 and 99 counts as four pungs, 4. EnumerateWins returns the value, and TestWin reduces it
// to CLAIM_WIN or 0, so the two must agree on what wins.
TEST_F(VariantTable, HandValues) {
  struct Case {
    const char* what;
    DWORD flags;
    std::initializer_list<int> hand;  // codes; the last is the winning tile
    int options;
    int value;
  } cases[] = {
      {"plain", 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 11, 21, 22, 23}, WIN_SELF_DRAWN, 2},
      {"four concealed pungs and a pair", 0, {1, 1, 1, 5, 5, 5, 9, 9, 9, 15, 15, 15, 31, 31}, WIN_SELF_DRAWN, 4},
      {"seven pairs", 0, {1, 1, 4, 4, 7, 7, 11, 11, 15, 15, 19, 19, 31, 31}, WIN_SELF_DRAWN, 8},
      {"seven pairs with four equal", 0, {1, 1, 1, 1, 4, 4, 7, 7, 11, 11, 15, 15, 19, 19}, WIN_SELF_DRAWN, 16},
      {"pungs that are also chows", 0, {1, 1, 1, 2, 2, 2, 3, 3, 3, 5, 5, 5, 9, 9}, WIN_SELF_DRAWN, 4},
      {"pairs that are also chows", 0, {1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 9, 9}, WIN_SELF_DRAWN, 8},
      {"not a win", 0, {1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 9, 19}, WIN_SELF_DRAWN, 0},
      {"on a discard, allowed", 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 11, 21, 22, 23}, WIN_ON_DISCARD, 2},
      {"on a discard, refused", kVariantFlags, {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 11, 21, 22, 23}, WIN_ON_DISCARD, 0},
      {"robbing, the variant", kVariantFlags, {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 11, 21, 22, 23}, WIN_ROB_KONG, 2},
  };
  for (const Case& c : cases) {
    Variant t(c.flags);
    IdWall(t);
    t.m_nBanker = 3;  // nobody's heavenly hand
    // Draws already made keep the value for winning at the very start out of the figures;
    // BestPossibleWin shows that value as 20 for a seat that has drawn nothing.
    t.m_nDrawCount[1] = 5;
    std::vector<int> tiles = Codes(c.hand);
    const int tile = tiles.back();
    // A self-drawn tile is already among the 14 tiles in hand. On a discard or a robbed kong the
    // winning tile lies elsewhere, so the hand must hold just the other 13, or the tile would be
    // counted twice.
    if (c.options != WIN_SELF_DRAWN) tiles.pop_back();
    for (int id : tiles) Give(t, 1, {id});
    HandDecomposition d{};
    EXPECT_EQ(t.EnumerateWins(1, tile, d, c.options), c.value) << c.what;
    HandDecomposition w{};
    EXPECT_EQ(t.TestWin(1, tile, w, c.options), c.value ? CLAIM_WIN : 0) << c.what;
  }
}

// A negative fan counter is a multiplier, not points. The plain hand is worth 2; robbing stores -3
// and gives 2 * 3 = 6, and a kong replacement stores -2 and gives 2 * 2 = 4. FanTotal has to add
// the points first and multiply afterwards to reach the same figures.
TEST_F(VariantTable, RobbingAndReplacementMultiplyTheBase) {
  Variant t(0);
  IdWall(t);
  t.m_nBanker = 3;
  GiveCodes(t, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 11, 21, 22});
  HandDecomposition d{};
  t.SetStateBits(MJ_STATE_ROB_OWN);
  EXPECT_EQ(t.EnumerateWins(1, Tile(23, 0), d, WIN_ROB_KONG), 6);
  EXPECT_EQ(d.n[HD_COUNTERS + FAN_ROBBING_KONG], -3);
  EXPECT_EQ(t.FanTotal(d, kFanCount), 6);  // what the hand is paid: the base, then the multiplier
  // The robbing state must go before the second half, which values a self-drawn win on a
  // replacement tile at the same table.
  t.ClearKongRobbing();
  t.m_melds[1][MELD_LIST_EXPOSED_KONG].Add(MJMeldRecord{{Tile(33, 0), Tile(33, 1), Tile(33, 2), Tile(33, 3)}, 0, {}});
  t.m_nReplacementDraws = 1;
  Give(t, 1, {Tile(23, 0)});
  HandDecomposition k{};
  EXPECT_EQ(t.EnumerateWins(1, Tile(23, 0), k, WIN_SELF_DRAWN), 4);
  EXPECT_EQ(k.n[HD_COUNTERS + FAN_KONG_REPLACEMENT], -2);
  EXPECT_EQ(t.FanTotal(k, kFanCount), 4);
}

// The 13 counts leave out the winning tile, which is passed separately. The same hand wins without
// code 41 and is worth 0 as soon as one such flower is counted in it.
TEST_F(VariantTable, AFlowerHandNeverWins) {
  Variant t(0);
  TileCountArray counts = {};
  for (int code : {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 11, 21, 22}) ++counts[code];
  HandDecomposition d{};
  EXPECT_GT(t.StandardHandTest(counts, Tile(23, 0), -1, -1, 0, 0x1017, d, WIN_SELF_DRAWN, 1), 0);
  ++counts[41];
  EXPECT_EQ(t.StandardHandTest(counts, Tile(23, 0), -1, -1, 0, 0x1017, d, WIN_SELF_DRAWN, 1), 0);
}

// Seven pairs are worth 8, and on a self-drawn win each of the three losers pays that in full, so
// the winner gets 3 * 8 = 24 and the scores sum to zero. The seat's result line keeps both
// figures: 8 for the fan itself and 24 as the total.
TEST_F(VariantTable, SelfDrawnSevenPairsPaysThreeTimes) {
  Variant t;
  Seat(t);
  IdWall(t);
  t.m_nBanker = 3;
  t.m_nDrawCount[1] = 4;
  GiveCodes(t, 1, {1, 1, 4, 4, 7, 7, 11, 11, 15, 15, 19, 19, 31, 31});
  ASSERT_EQ(t.ApplyWin(WinReq(1, 1, Tile(31, 1), WIN_SELF_DRAWN).data()), 1);
  const GameResultRecord r = Result(t);
  EXPECT_EQ(r.nResultFlags, RESULT_FLAG_SELF_DRAWN);
  EXPECT_EQ(r.nHandScore[1], 24);
  for (int seat : {0, 2, 3}) EXPECT_EQ(r.nHandScore[seat], -8);
  EXPECT_EQ(r.nNextBanker, 1);
  SeatResultRecord line{};
  t.FillSeatResult(1, line, t.m_winDetail[1]);
  EXPECT_EQ(line.nFans[FAN_SEVEN_PAIRS], 8);
  EXPECT_EQ(line.nFanTotal, 24);
}

// Kong payments do not depend on anyone winning. The concealed kong brings seat 2 two points from
// each other seat, 6 in all, and its fan total stays 0 because that covers winning hands. The
// drawn mode is written after SetResultFlags and before the record is built.
TEST_F(VariantTable, ADrawnHandStillPaysKongs) {
  Variant t;
  Seat(t);
  IdWall(t);
  t.m_melds[2][MELD_LIST_CONCEALED_KONG].Add(MJMeldRecord{{Tile(9, 0), Tile(9, 1), Tile(9, 2), Tile(9, 3)}, 2, {}});
  t.m_nLastDrawer = 3;
  t.SetResultFlags();
  t.m_nSettleMode = RESULT_FLAG_DRAWN;
  GameResultRecord r{};
  t.BuildResultRecord(r);
  EXPECT_EQ(r.nHandScore[2], 6);
  for (int seat : {0, 1, 3}) EXPECT_EQ(r.nHandScore[seat], -2);
  EXPECT_EQ(r.nNextBanker, 3);  // the seat that drew last
  EXPECT_EQ(r.nBankerKeepsBank, 1);
  SeatResultRecord line{};
  t.FillSeatResult(2, line, t.m_winDetail[2]);
  EXPECT_EQ(line.nConcealedKongPoints, 6);
  EXPECT_EQ(line.nFanTotal, 0);
}

// The 5 extra points leave a sum other than 0. The whole score line is then zeroed, including the
// correct kong payment for seat 2, and one line goes to the log. The clock is set by hand so that
// the timestamp in that line can be compared exactly.
TEST_F(VariantTable, AnUnbalancedScoreIsZeroedAndLogged) {
  // The process id in the name gives each test process its own log file, so the comparison below
  // sees one line and not lines from another run.
  const std::string name = "MJVariantTest" + std::to_string(::getpid()) + "_";
  SYSTEMTIME base{2026, 12, 4, 10, 12, 0, 0, 0};
  platform::clock::SetManual(0, base);
  VekLogInit(name.c_str(), VEK_LOG_DEFAULT_OPTIONS);
  Variant t;
  Seat(t);
  IdWall(t);
  t.extraPoint = 5;
  t.m_melds[2][MELD_LIST_ADDED_KONG].Add(MJMeldRecord{{Tile(9, 0), Tile(9, 1), Tile(9, 2), Tile(9, 3)}, 2, {}});
  GameResultRecord r{};
  t.BuildResultRecord(r);
  for (int seat = 0; seat < 4; ++seat) EXPECT_EQ(r.nHandScore[seat], 0);
  // Differs from the clock's time in weekday and hour, and still names the same log file.
  SYSTEMTIME day{2026, 12, 0, 10, 0, 0, 0, 0};
  const std::string path = platform::MapPath(VekLogFilePath(name.c_str(), day));
  std::ifstream f(path, std::ios::binary);
  std::stringstream text;
  text << f.rdbuf();
  EXPECT_EQ(text.str(), std::string("2026/12/10  12:00:00  ") + kScoreSumError + "\r\n");
  std::remove(path.c_str());
  // Puts a general log name back before closing, so that later logging does not go to the file
  // just removed.
  VekLogInit("VEKLog", VEK_LOG_DEFAULT_OPTIONS);
  VekLogTerm();
}

// With a base of 10 the first rows fit 10 * (1 + flowers): no flowers cost 10, three cost 40. At
// seven and eight the penalty is higher than that line, 100 and 150 where it would give 80 and 90.
// The one seat with flowers sets the amount even though the other seats have none.
TEST_F(VariantTable, PenaltyFollowsTheMostFlowers) {
  Variant t;
  struct Case {
    int flowers, penalty;
  } cases[] = {{0, -10}, {3, -40}, {7, -100}, {8, -150}};
  for (const Case& c : cases) {
    t.m_flowers[2].RemoveAll();
    for (int i = 0; i < c.flowers; ++i) t.m_flowers[2].Add(static_cast<DWORD>(136 + i));
    EXPECT_EQ(t.PenaltyAmount(10), c.penalty) << c.flowers;
  }
}

// Tries the tiles that could complete a 13-tile hand and reports the best result. Rule word 0 is
// needed because the expected win is on a discard. The five melds are four sets and the pair.
TEST_F(VariantTable, BestPossibleWinOfAWaitingHand) {
  Variant t(0);
  IdWall(t);
  t.m_nBanker = 3;
  GiveCodes(t, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 11, 21, 22});
  HandDecomposition d{};
  EXPECT_EQ(t.BestPossibleWin(1, d), 20);  // nothing drawn, nothing discarded yet: an earthly hand
  t.m_nDrawCount[1] = 3;
  EXPECT_EQ(t.BestPossibleWin(1, d), 2);
  EXPECT_TRUE(d.n[HD_PATTERNS] & WIN_ON_DISCARD);
  EXPECT_EQ(MeldCount(d), 5);
  Variant idle(0);
  IdWall(idle);
  // Neighbours in a suit are three ranks apart and the honours are all different, so no single
  // tile completes this hand and the result is 0.
  GiveCodes(idle, 1, {1, 4, 7, 11, 14, 17, 21, 24, 27, 31, 32, 33, 34});
  HandDecomposition none{};
  EXPECT_EQ(idle.BestPossibleWin(1, none), 0);
}

// Each call raises the given seat's counter and looks for a seat that has fallen behind. The first
// two calls find nobody; on the third, seat 1 is reported and its own counter is set to 0. Seats
// 1, 2 and 3 are level at that point, and the lowest is the one returned. A seat number out of
// range gives -1.
TEST_F(VariantTable, AdvanceSeatCounter) {
  Variant t;
  EXPECT_EQ(t.AdvanceSeatCounter(0), -1);  // 101, 100, 100, 100
  EXPECT_EQ(t.AdvanceSeatCounter(0), -1);  // 102
  EXPECT_EQ(t.AdvanceSeatCounter(0), 1);   // 103; seat 1 was 2 below 102
  EXPECT_EQ(t.m_nActivity[1], 0);
  EXPECT_EQ(t.AdvanceSeatCounter(4), -1);
}

// The fourth argument hides the tile ids but not the number of tiles: the count stays 3 while
// nOwnHand is filled with -1. With FALSE the ids appear in front and the rest stays -1. A buffer
// one byte short, 5011 instead of 5012, gives 0.
TEST_F(VariantTable, EnterReplyAndStartRecordHideTheHand) {
  Variant t;
  IdWall(t);
  GiveCodes(t, 2, {1, 2, 3});
  EnterGameReply reply;
  ASSERT_EQ(t.BuildEnterGameReply(&reply, sizeof(reply), 2, TRUE), 5012);
  EXPECT_EQ(reply.nHandCounts[2], 3);
  for (int id : reply.nOwnHand) EXPECT_EQ(id, -1);
  ASSERT_EQ(t.BuildEnterGameReply(&reply, sizeof(reply), 2, FALSE), 5012);
  EXPECT_EQ(reply.nOwnHand[0], Tile(1, 0));
  EXPECT_EQ(reply.nOwnHand[3], -1);
  GameStartRecord start;
  ASSERT_EQ(t.BuildGameStartRecord(&start, sizeof(start), 2, FALSE), 948);
  GameStartRecord read;
  ASSERT_TRUE(ReadGameStartRecord(&start, sizeof(start), read));
  EXPECT_EQ(read.nHandCounts[2], 3);
  EXPECT_EQ(read.head.nClientOption[2], 1);
  EXPECT_EQ(t.BuildEnterGameReply(&reply, 5011, 2, FALSE), 0);
}

}  // namespace

namespace {

// The 3 completes 1-2-3 for seat 1 and 3-4-5 for seat 2, each beside a pair. Seat 1 must wait for
// seat 2's decision, and its held claim of 400 keeps the window open even after 9600 ms, beyond
// the usual 9500. A self-drawn win has no rival claims and does not wait.
TEST_F(VariantTable, OtherWinnersAndHeldClaimsKeepTheWindowOpen) {
  Variant t(RULE_MULTI_WINNERS);
  IdWall(t);
  t.m_nBanker = 3;
  GiveCodes(t, 0, {3});
  Give(t, 1, {Tile(1, 0), Tile(2, 0), Tile(31, 0), Tile(31, 1)});
  Give(t, 2, {Tile(4, 0), Tile(5, 0), Tile(32, 0), Tile(32, 1)});
  Discard(t, 0, Tile(3, 0));
  ASSERT_TRUE(t.m_nClaimMask[1] & CLAIM_WIN);
  ASSERT_TRUE(t.m_nClaimMask[2] & CLAIM_WIN);
  const auto win = WinReq(1, 0, Tile(3, 0), WIN_ON_DISCARD);
  EXPECT_EQ(t.MustWaitOtherWinners(win.data()), 1);
  EXPECT_EQ(t.m_nHeldClaim[1], 400);
  platform::clock::Advance(9600);
  EXPECT_FALSE(t.ClaimWindowOver(3));  // a held claim outlasts the window
  EXPECT_EQ(t.PassClaim(2), 1);
  EXPECT_EQ(t.MustWaitOtherWinners(win.data()), 0);
  EXPECT_EQ(t.MustWaitOtherWinners(WinReq(1, 1, Tile(1, 0), WIN_SELF_DRAWN).data()), 0);
  t.m_nHeldClaim[1] = 0;
  EXPECT_TRUE(t.ClaimWindowOver(3));
}

// Seat 1 waits on a 3 to complete 1-2-3. A kong from the hand and one made with a discard are
// governed by separate rule bits, so each bit must admit the robber for its own kind and not for
// the other. out[3] carries the kind of kong even when the count returned is 0.
TEST_F(VariantTable, RobbersOnlyWhereTheRuleWordAllowsThem) {
  for (DWORD flags : {DWORD{0}, RULE_ROB_OWN_KONG, RULE_ROB_CLAIMED_KONG}) {
    Variant t(flags);
    IdWall(t);
    Give(t, 1, {Tile(1, 0), Tile(2, 0), Tile(31, 0), Tile(31, 1)});
    int out[8];
    const int own = t.ListRobbers(Req(0, 0, Tile(3, 0), -1, -1, -1, KONG_FROM_HAND).data(), out);
    EXPECT_EQ(own, flags == RULE_ROB_OWN_KONG ? 1 : 0) << flags;
    const int claimed = t.ListRobbers(Req(0, 2, Tile(3, 0), -1, -1, -1, KONG_FROM_DISCARD).data(), out);
    EXPECT_EQ(claimed, flags == RULE_ROB_CLAIMED_KONG ? 1 : 0) << flags;
    EXPECT_EQ(out[3], KONG_FROM_DISCARD);
  }
}

}  // namespace

namespace {

// The third argument of FullCounts selects which exposed melds are added to the tiles in hand:
// with 1 the pung counts and the kong does not, with 1 | 2 | 4 the total is 2 + 3 + 3 + 4 = 12.
TEST_F(VariantTable, CountsAndEntriesWithTheExposedMelds) {
  Variant t;
  IdWall(t);
  GiveCodes(t, 1, {1, 2});
  t.m_melds[1][MELD_LIST_PUNG].Add(MJMeldRecord{{Tile(5, 0), Tile(5, 1), Tile(5, 2), -1}, 0, {}});
  t.SetStateOf(Tile(5, 0), WALL_PUNG_HAND);
  t.SetStateOf(Tile(5, 2), WALL_PUNG_CLAIMED);
  t.m_melds[1][MELD_LIST_CHOW].Add(MJMeldRecord{{Tile(13, 0), Tile(11, 0), Tile(12, 0), -1}, 0, {}});
  t.m_melds[1][MELD_LIST_EXPOSED_KONG].Add(MJMeldRecord{{Tile(9, 0), Tile(9, 1), Tile(9, 2), Tile(9, 3)}, 2, {}});
  TileCountArray counts;
  t.FullCounts(1, counts, 1);
  EXPECT_EQ(counts[5], 3);
  EXPECT_EQ(counts[9], 0);
  t.FullCounts(1, counts, 1 | 2 | 4);
  EXPECT_EQ(counts[1] + counts[2], 2);
  EXPECT_EQ(counts[9], 4);
  EXPECT_EQ(counts[11] + counts[12] + counts[13], 3);
  EXPECT_EQ(SumInts(counts, kTileCodeSlots), 2 + 3 + 3 + 4);
  EXPECT_EQ(t.KongValue(1), 1);

  HandDecomposition d{};
  // A kong is entered as a pung of three, so that four tiles still make one set of the hand. The
  // rows come out as kong, pung, chow whatever order the melds were added in, and the chow stored
  // as 13, 11, 12 is sorted.
  ASSERT_EQ(t.AddExposedMelds(1, d, 1 | 2 | 4), 3);
  const auto rows = handtest::Melds(d);
  EXPECT_EQ(rows[0], (handtest::Row{MELD_PUNG, 9, 9, 9, 0}));
  EXPECT_EQ(rows[1], (handtest::Row{MELD_PUNG, 5, 5, 5, 0}));
  EXPECT_EQ(rows[2], (handtest::Row{MELD_CHOW, 11, 12, 13, 0}));

  // SameMeld ignores the order of a chow's tiles and a negative code in the middle of a pung, but
  // a different kind of meld is never equal, even with the same code.
  const int chowA[5] = {MELD_CHOW, 13, 11, 12, 0}, chowB[5] = {MELD_CHOW, 11, 12, 13, 0};
  const int pungA[5] = {MELD_PUNG, 5, 5, 5, 0}, pungB[5] = {MELD_PUNG, 5, -37, 5, 0}, pair5[5] = {MELD_PAIR, 5, 5};
  EXPECT_EQ(t.SameMeld(chowA, chowB), 1);
  EXPECT_EQ(t.SameMeld(pungA, pungB), 1);
  EXPECT_EQ(t.SameMeld(pungA, pair5), 0);
  EXPECT_EQ(t.SameMeld(chowA, pungA), 0);
}

}  // namespace

namespace {

// The hooks count claims per claimer and source, and three between the same two seats make one
// player pay for everybody. A pung, a chow and an exposed kong all add to the same count. Fed by
// seat 2, the winner still gets 24, but seat 2 pays it alone; when seat 3 claimed from the winner,
// the 24 is doubled to 48 and seat 3 pays.
TEST_F(VariantTable, LiabilityFromClaimCounts) {
  struct Case {
    const char* what;
    int winnerFrom, fromWinner;  // the seat the winner claimed three times from; the seat that claimed from it
    std::array<int32_t, 4> after;
    int liableId;
  } cases[] = {
      {"nobody fed three", -1, -1, {-8, 24, -8, -8}, 0},
      {"the winner claimed three times from seat 2", 2, -1, {0, 24, -24, 0}, 502},
      {"seat 3 claimed three times from the winner: doubled", -1, 3, {0, 48, 0, -48}, 503},
      {"both: the later rule's seat, doubled", 2, 3, {0, 48, 0, -48}, 503},
  };
  for (const Case& c : cases) {
    Variant t;
    Seat(t);
    for (int k = 0; k < 2; ++k) t.AfterPungHook(1, 0);  // two claims are not enough
    if (c.winnerFrom >= 0) {
      t.AfterPungHook(1, c.winnerFrom);
      t.AfterChowHook(1, c.winnerFrom);
      t.AfterExposedKongHook(1, c.winnerFrom);
    }
    if (c.fromWinner >= 0) {
      for (int k = 0; k < 3; ++k) t.AfterPungHook(c.fromWinner, 1);
    }
    GameResultRecord r{};
    r.nFirstWinner = 1;
    r.nWinnerCount = 1;
    int32_t scores[8] = {-8, 24, -8, -8};
    EXPECT_EQ(t.SettleLiability(r, scores), c.liableId ? 1 : 0) << c.what;
    for (int s = 0; s < 4; ++s) EXPECT_EQ(scores[s], c.after[s]) << c.what << " seat " << s;
    EXPECT_EQ(r.nLiableUserId, c.liableId) << c.what;
  }
}

// A possible robber has an empty claim mask, so MustWaitKong cannot go by the masks alone: the
// cleared m_bAnswered entry is what makes the kong wait.
TEST_F(VariantTable, AKongWaitsForAnUnansweredRobberAndAChowHoldsOne) {
  Variant t;  // the variant: seat 3 may rob a claimed kong, but neither chow nor win on the discard
  IdWall(t);
  t.m_nBanker = 3;
  GiveCodes(t, 0, {5});
  Give(t, 2, {Tile(5, 1), Tile(5, 2), Tile(5, 3)});
  Give(t, 3, {Tile(3, 0), Tile(4, 0), Tile(31, 0), Tile(31, 1)});  // waits on a 2 or a 5
  Discard(t, 0, Tile(5, 0));
  ASSERT_TRUE(t.m_nClaimMask[2] & CLAIM_KONG);
  const auto kong = Req(2, 0, Tile(5, 0), Tile(5, 1), Tile(5, 2), Tile(5, 3), KONG_FROM_DISCARD);
  ASSERT_EQ(t.m_nClaimMask[3], 0);
  t.m_bAnswered[3] = 0;  // as listing the robbers leaves it
  EXPECT_EQ(t.MustWaitKong(kong.data()), 1);
  EXPECT_EQ(t.m_nHeldClaim[2], 298);
  t.m_bAnswered[3] = 1;  // the robber passed
  t.m_nHeldClaim[2] = 0;
  EXPECT_EQ(t.MustWaitKong(kong.data()), 0);

  // A chow waits for the better pung, holding priority 1.
  Variant c(0);
  IdWall(c);
  c.m_nBanker = 3;
  GiveCodes(c, 0, {7});
  Give(c, 3, {Tile(8, 0), Tile(9, 0)});  // seat 3 is next after seat 0: it may chow
  Give(c, 1, {Tile(7, 1), Tile(7, 2)});
  Discard(c, 0, Tile(7, 0));
  ASSERT_TRUE(c.m_nClaimMask[3] & CLAIM_CHOW);
  ASSERT_TRUE(c.m_nClaimMask[1] & CLAIM_PUNG);
  const auto chow = Req(3, 0, Tile(7, 0), Tile(8, 0), Tile(9, 0));
  EXPECT_EQ(c.MustWaitChow(chow.data()), 1);
  // The stored value is 1, not the 99 that ClaimPriority gives the next seat's chow. A waiting
  // chow thus keeps its claim on hold without standing in the way of a pung, which ranks 197 for
  // seat 1.
  EXPECT_EQ(c.m_nHeldClaim[3], 1);
  EXPECT_TRUE(c.ValidatePung(Req(1, 0, Tile(7, 0), Tile(7, 1), Tile(7, 2)).data()));  // nothing above it blocked
  c.m_nHeldClaim[1] = 197;
  EXPECT_FALSE(c.ValidateChow(chow.data()));  // a held pung blocks the chow
}

}  // namespace

namespace {

// The bound counts every call of one search, so a hand of many jokers that
// wins nowhere still ends after at most that many calls.
TEST_F(VariantTable, TheSearchStopsAtItsCallBudget) {
  // Eight jokers beside sixteen different single tiles give a huge number of ways to try and no
  // win. The count must end at exactly 10000, which shows that the bound was reached and that the
  // search did not go on past it.
  Variant t(RULE_JOKERS);
  TileCountArray counts = {};
  counts[5] = 4;  // the jokers: both joker codes, four each
  counts[15] = 4;
  for (int code : {1, 3, 7, 9, 11, 17, 19, 21, 23, 27, 29, 31, 32, 33, 34, 35}) counts[code] = 1;
  HandDecomposition d{};
  const int value = t.StandardHandTest(counts, Tile(37, 0), Tile(5, 0), Tile(15, 0), RULE_JOKERS, 0x1017, d,
                                       WIN_SELF_DRAWN, 1);
  EXPECT_EQ(value, 0);
  EXPECT_EQ(t.m_nSearchCalls, 10000);

  // The next search, even one called directly, has its own budget.
  TileCountArray plain = {};
  // These counts include the winning 23, 14 tiles in all, while StandardHandTest takes it
  // separately. The result 2 equals the plain row of HandValues, which a search starting with a
  // used-up budget could not reach.
  for (int code : {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 11, 21, 22, 23}) ++plain[code];
  HandDecomposition best{}, scratch{};
  int bestValue = 0, depth = 0;
  EXPECT_EQ(t.AnalyzeForBestScore(plain, 0, 0, 0, 0, 23, 0, 0x1017, best, &bestValue, 0, 1, Tile(23, 0), scratch,
                                  WIN_SELF_DRAWN, 100, &depth),
            2);
  EXPECT_EQ(MeldCount(best), 5);
}

}  // namespace

namespace {

// The answer depends on who asks, because some seats' open claims do not hold up the asker. For
// seat 3 the window closes at 9500 ms and not one millisecond sooner. Once the hand is over the
// answer is FALSE again, however much time has passed.
TEST_F(VariantTable, TheClaimWindowWaitsForOtherClaimMasks) {
  Variant t;
  IdWall(t);
  GiveCodes(t, 0, {5});
  GiveCodes(t, 2, {31, 31});
  Give(t, 0, {Tile(31, 2)});
  Discard(t, 0, Tile(31, 2));
  ASSERT_EQ(t.m_nClaimMask[2], CLAIM_PUNG);
  EXPECT_TRUE(t.ClaimWindowOver(2));   // its own mask does not count
  EXPECT_TRUE(t.ClaimWindowOver(1));   // nor the mask of the seat before it in turn order
  EXPECT_FALSE(t.ClaimWindowOver(3));  // seat 2's pung is still open
  platform::clock::Advance(9499);
  EXPECT_FALSE(t.ClaimWindowOver(3));
  platform::clock::Advance(1);
  EXPECT_TRUE(t.ClaimWindowOver(3));
  t.SetStateBits(MJ_STATE_OVER);
  EXPECT_FALSE(t.ClaimWindowOver(3));
}

}  // namespace

namespace {

// The wall starts at the eight flowers: the deal gives four each to seat 0
// and to seat 3 (the seat after it in turn order), and the start replaces
// them all from the back of the wall, seat 0 first.
TEST_F(VariantTable, FlowersAreReplacedInSeatOrderAtTheStart) {
  // 144 tiles bring in the flowers, ids 136 to 143, and a wall start of 136 puts them at the very
  // front of the deal.
  Variant t(kVariantFlags, 144);
  IdWall(t);
  t.m_nDealSeat = 0;
  t.m_nWallStart = 136;
  t.Deal();
  ASSERT_EQ(t.FindFlowerInHand(0), 136);
  ASSERT_EQ(t.FindFlowerInHand(3), 140);
  // Flowers move to m_flowers and are replaced, so the hands keep their normal sizes of 14 and 13.
  // Seat 3 is served last and therefore ends up as the last drawer. The replacement counter must
  // be 0 afterwards, or a win on the next draw could be multiplied like one after a kong.
  t.PrepareDraws();
  for (int seat = 0; seat < 4; ++seat) {
    EXPECT_EQ(t.FindFlowerInHand(seat), -1) << seat;
    EXPECT_EQ(t.m_flowers[seat].GetSize(), seat == 0 || seat == 3 ? 4 : 0) << seat;
    EXPECT_EQ(t.TilesInHand(seat), seat == 0 ? 14 : 13) << seat;
  }
  EXPECT_EQ(t.m_nLastDrawer, 3);
  EXPECT_EQ(t.m_nReplacementDraws, 0);  // a flower's replacement is no kong's
}

}  // namespace

namespace {

// A drawn hand counts as keeping the bank even though the bank moves from seat 2 to seat 3, the
// last drawer. Without a winner or a draw there is no next banker, -1. NextDealSeat takes the seat
// from the finished record, so nNextBanker has to be filled in before the call.
TEST_F(VariantTable, WhoIsBankerNext) {
  Variant t;
  t.m_nBanker = 2;
  t.m_nLastDrawer = 3;
  struct Case {
    const char* what;
    int flags, winners, firstWinner, bankerWinValue;
    int next, keeps;
  } cases[] = {
      {"drawn: the seat that drew last", RESULT_FLAG_DRAWN, 0, -1, 0, 3, 1},
      {"no winner", 0, 0, -1, 0, -1, 0},
      {"the banker won", RESULT_FLAG_SELF_DRAWN, 1, 2, 8, 2, 1},
      {"another seat won", RESULT_FLAG_SELF_DRAWN, 1, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    GameResultRecord r{};
    r.nResultFlags = c.flags;
    r.nWinnerCount = c.winners;
    r.nFirstWinner = c.firstWinner;
    t.m_nWinValue[2] = c.bankerWinValue;
    EXPECT_EQ(t.GetNextBanker(r), c.next) << c.what;
    EXPECT_EQ(t.BankerKeepsBank(r, c.firstWinner), c.keeps) << c.what;
    r.nNextBanker = c.next;
    EXPECT_EQ(t.NextDealSeat(reinterpret_cast<const int*>(&r), 0), c.next) << c.what;
  }
}

}  // namespace

namespace {

// The end of a hand through every level, as the table server runs it: the
// variant's result names the next banker, level 2 keeps the streak, level 1
// makes that seat the dealer and level 0 the banker; the hand's state goes,
// the players, the start flag and the streak stay, and the next hand deals
// from the new banker.
TEST_F(VariantTable, TheEndOfAHandReachesEveryLevel) {
  Variant t;
  Seat(t);
  t.m_nSeatValue[0] = 1;  // a start flag to keep
  SeedRandom(11);
  int failed = -1;
  ASSERT_EQ(t.StartGame(&failed, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0), 1);
  ASSERT_EQ(t.m_nStartFlag, 1);
  const int banker = t.m_nBanker;
  const int other = t.NextSeat(banker);
  // Ends the running hand without playing it. A win is written straight into the winner's fields,
  // so no winning hand has to be dealt, and SetResultFlags then derives the flags from them; a
  // draw just sets the settle mode. The over bit is set before the message is built, and EndHand
  // reads that same message.
  auto endHand = [&](bool drawn, int winner) {
    if (drawn) {
      t.m_nSettleMode = RESULT_FLAG_DRAWN;
    } else {
      t.m_nWinValue[winner] = 8;
      t.m_winDetail[winner].n[HD_PATTERNS] = WIN_SELF_DRAWN;
      t.m_nFirstWinner = winner;
      t.m_nWinnerCount = 1;
      t.SetResultFlags();
    }
    t.SetStateBits(MJ_STATE_OVER);
    std::vector<int32_t> message(GameResultMessageSize(4) / 4, 0);
    ASSERT_GT(t.BuildResultMessage(message.data(), message.size() * 4), 0u);
    ASSERT_EQ(t.EndHand(message.data(), 0), 1);
    EXPECT_EQ(t.m_nLastResult, message[1]);
  };
  // The seats banker and other are fixed from the first hand. The streak starts at 1, grows to 2
  // and 3 while the same seat wins, and falls back to 1 when the draw hands the bank to other. In
  // the last row the first banker wins as a non-banker, so it takes the bank back with a streak of
  // 1.
  struct Step {
    const char* what;
    bool drawn;
    int winner, lastDrawer;
    int banker, streak;
  } steps[] = {
      {"the banker wins and stays", false, banker, -1, banker, 2},
      {"it wins again", false, banker, -1, banker, 3},
      {"a drawn hand: the last drawer takes the bank", true, -1, other, other, 1},
      {"another seat wins and takes it", false, banker, -1, banker, 1},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    t.m_nLastDrawer = s.lastDrawer;
    endHand(s.drawn, s.winner);
    EXPECT_EQ(t.m_nBanker, s.banker);
    EXPECT_EQ(t.m_nDealSeat, s.banker);
    EXPECT_EQ(t.m_nBankerStreak, s.streak);
    EXPECT_FALSE(t.IsPlaying());
    EXPECT_EQ(t.m_wall.GetSize(), 0);
    EXPECT_EQ(t.m_nWinValue[s.winner < 0 ? 0 : s.winner], 0);
    EXPECT_EQ(t.m_nStartFlag, 1);
    for (int seat = 0; seat < 4; ++seat) EXPECT_TRUE(t.IsPlayer(500 + seat)) << seat;
    const int round = t.m_nRound;
    // EndHand has emptied the wall, so the next hand must be started before the following step can
    // end it. Starting must keep the banker and the streak and raise the round by one.
    ASSERT_EQ(t.StartGame(&failed, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0), 1);
    EXPECT_EQ(t.m_nRound, round + 1);
    EXPECT_EQ(t.m_nBanker, s.banker);
    EXPECT_EQ(t.m_nTurnSeat, s.banker);
    EXPECT_EQ(t.TilesInHand(s.banker), 14);
    EXPECT_EQ(t.m_nBankerStreak, s.streak);
  }
}

}  // namespace
