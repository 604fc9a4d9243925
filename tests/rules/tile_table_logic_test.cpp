/*
 * Exercises CTileTableLogic and checks dealing, tile lookups and moves, discards, turn passing,
 * banker bids, points, the state record and the deal read from test.ini. SmallSet puts four tiles
 * on a rank, so owners and counts can be worked out by hand. Tests that need dealt tiles either
 * call Wall, set m_nDealSeat and then call Deal, or seat four players with SeatAll and let
 * StartGame do the whole path. The TileTable fixture holds the clock still, so ticks compare
 * exactly, and TestDeal adds a temporary directory for test.ini.
 */
#include "rules/tile_table_logic.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/kernel/clock.h"
#include "platform/kernel/fakes.h"
#include "platform/kernel/profile.h"
#include "rules/tiles.h"

namespace {

// The client's construction values: 136 tiles, neutral coding.
std::unique_ptr<CTileTableLogic> ClientLevel1(DWORD flags = 0) {
  // Keeps the base class's RankOf, under which id n has rank n + 1, so no two tiles share a face.
  // Tests use it for ranks SmallSet does not reach, such as 13, or for ranks that outgrow the
  // count tables.
  return std::make_unique<CTileTableLogic>(1, 20, 1, 4, flags, 0, 3, 136, 4, 32, 0, 49, 10, 49, nullptr, 20,
                                           0x7fffffff, 2, 400, 0, 100);
}

// Sixteen tiles of four faces (rank 1-4, four copies each), optionally
// with tiles dealt aside.
class SmallSet : public CTileTableLogic {
 public:
  // The hand size follows from these two values: (16 - 0) / 4 and (18 - 2) / 4 both give four
  // tiles a seat.
  explicit SmallSet(int total = 16, int aside = 0, DWORD flags = 0)
      : CTileTableLogic(1, 20, 1, 4, flags, 0, 3, total, 4, 32, aside, 5, 10, 5, nullptr, 20, 0x7fffffff, 2, 400,
                        50, 100) {}
  // Integer division puts four consecutive ids on one rank: 0-3 give 1 and 12-15 give 4. In an
  // 18-tile set, ids 16 and 17 give rank 5, which then has only two copies.
  int RankOf(int tile) const override { return tile / 4 + 1; }
};

// The position in ids becomes the wall index, so with Iota a tile's id equals its index and the
// expectations can use either. Duplicate ids are passed on as they are, which TileSetCheck needs.
void Wall(CTileTableLogic& t, std::vector<int> ids) {
  CDWordArray permutation;
  for (int id : ids) permutation.Add(static_cast<DWORD>(id));
  t.BuildWall(permutation);
}

std::vector<int> Iota(int n) {
  std::vector<int> v(n);
  for (int i = 0; i < n; ++i) v[i] = i;
  return v;
}

struct TileTable : ::testing::Test {
  // Time moves only when a test calls Advance, which lets the expiry and discard checks compare
  // ticks exactly. TearDown has to bring the real clock back, or later tests in the same process
  // would run on a stopped one.
  void SetUp() override { platform::clock::SetManual(70000); }
  void TearDown() override { platform::clock::SetReal(); }

  // A failed ASSERT leaves only this helper, and the calling test carries on. The callers
  // therefore also assert the result of StartGame.
  static void SeatAll(CTableLogic& t) {
    for (int seat = 0; seat < 4; ++seat) {
      auto* p = new TablePlayer;
      p->nUserId = 200 + seat;
      p->nDeposit = 1000;
      ASSERT_TRUE(t.AddPlayer(p, seat));
      ASSERT_TRUE(t.SeatPlayer(seat, p->nUserId));
    }
  }
};

TEST_F(TileTable, DealsOneTilePerSeatAndPass) {
  SmallSet t(18, 2);
  Wall(t, Iota(18));
  // Starting at 16 in an 18-tile wall makes the deal wrap after two tiles, in the middle of the
  // first pass.
  t.m_nWallStart = 16;
  t.m_nDealSeat = 1;
  ASSERT_EQ(t.GetHandSize(), 4);
  t.Deal();
  // From wall index 16 on, wrapping: seats 1, 0, 3, 2 in each pass.
  const int owners[4] = {1, 0, 3, 2};
  for (int k = 0; k < 16; ++k) {
    const int index = (16 + k) % 18;
    EXPECT_EQ(t.m_wall[index].nOwner, owners[k % 4]) << index;
    EXPECT_EQ(t.m_wall[index].nState, WALL_IN_HAND) << index;
  }
  // The last of the 16 dealt tiles lies at (16 + 15) % 18 = 13, so the tiles listed aside are
  // those at 14 and 15.
  EXPECT_EQ(t.m_nSetAside[0], 14);  // the next two stay in the wall, listed aside
  EXPECT_EQ(t.m_nSetAside[1], 15);
  EXPECT_EQ(t.StateOf(14), WALL_IN_WALL);
  for (int seat = 0; seat < 4; ++seat) EXPECT_EQ(t.TilesInHand(seat), 4) << seat;
  // Seat 1 got wall indices 16, 2, 6, 10: tiles of ranks 5, 1, 2, 3.
  EXPECT_EQ(t.m_nHandCounts[1][1], 1);
  EXPECT_EQ(t.m_nHandCounts[1][5], 1);
  int hand[6];
  EXPECT_EQ(t.GetOwnHand(1, hand, 6), 4);
  EXPECT_EQ(std::vector<int>(hand, hand + 6), (std::vector<int>{2, 6, 10, 16, -1, -1}));  // in wall order
  int three[3] = {9, 9, 9};
  EXPECT_EQ(t.GetOwnHand(1, three, 2), 2);  // no more than the caller's room
  EXPECT_EQ(three[2], 9);
  // The search runs from wall index 0, not from m_nWallStart: seat 1 was dealt tile 16 first, yet
  // 2 is reported.
  EXPECT_EQ(t.FirstTileOf(1), 2);
}

TEST_F(TileTable, TileSetCheck) {
  SmallSet t;
  Wall(t, Iota(16));
  EXPECT_TRUE(t.CheckTileSet());
  t.Reset(FALSE);
  // The wall keeps its 16 entries, so a check of its size alone would pass; only counting the
  // copies of each rank shows the difference.
  std::vector<int> missing = Iota(16);
  missing[15] = 0;  // a second tile 0 in place of 15: rank 1 five times, rank 4 three
  Wall(t, missing);
  EXPECT_FALSE(t.CheckTileSet());

  // No wall, or an empty set: nothing to deal from.
  t.Reset(FALSE);
  t.m_nDealSeat = 0;
  t.Deal();
  EXPECT_EQ(t.TilesInHand(0), 0);
  SmallSet empty(0);
  empty.m_nDealSeat = 0;
  empty.Deal();
  EXPECT_EQ(empty.m_wall.GetSize(), 0);

  auto client = ClientLevel1();
  EXPECT_EQ(client->GetHandSize(), 34);
  Wall(*client, Iota(136));
  EXPECT_FALSE(client->CheckTileSet());  // the neutral coding runs past the count tables
}

TEST_F(TileTable, NeutralCodingDealsOnlyWhatTheCountTablesHold) {
  auto t = ClientLevel1();
  SeatAll(*t);
  int seat = -1;
  ASSERT_EQ(t->StartGame(&seat, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0), 1);
  EXPECT_EQ(t->m_wall.GetSize(), 136);
  // All 136 tiles are dealt, 34 to a seat, but TilesInHand adds up counts indexed by rank, so the
  // four sums stay below 136.
  int counted = 0;
  for (int s = 0; s < 4; ++s) counted += t->TilesInHand(s);
  EXPECT_EQ(counted, 63);  // ids 0-62 have ranks 1-63; the others are not counted anywhere
  // The indicator is the wall index at half the set, 136 / 2 = 68, and the joker is whichever tile
  // lies there.
  EXPECT_EQ(t->m_nJokerIndicator, 68);
  EXPECT_EQ(t->m_nJokerTile, t->WallTileAt(68));
  EXPECT_EQ(t->m_nFirstActor, t->m_nBanker);
}

TEST_F(TileTable, EveryResetFreesTheWall) {
  SmallSet t;
  SeatAll(t);
  int seat = -1;
  ASSERT_EQ(t.StartGame(&seat, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0), 1);
  ASSERT_EQ(t.m_wall.GetSize(), 16);
  for (int s = 0; s < 4; ++s) EXPECT_EQ(t.TilesInHand(s), 4);
  const int result[2] = {0, 0};
  t.EndHand(result, 0);
  EXPECT_EQ(t.m_wall.GetSize(), 0);
  EXPECT_EQ(t.TilesInHand(0), 0);
  EXPECT_GE(t.m_nDealSeat, 0);  // chosen for the next hand
  // The players stay seated over EndHand, so the next hand starts without another SeatAll.
  ASSERT_EQ(t.StartGame(&seat, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0), 1);
  EXPECT_EQ(t.m_wall.GetSize(), 16);
  for (int tile = 0; tile < 16; ++tile) EXPECT_EQ(t.StateOf(tile), WALL_IN_HAND) << tile;
}

TEST_F(TileTable, LookupsAndMoves) {
  SmallSet t;
  Wall(t, Iota(16));
  t.m_nDealSeat = 0;
  t.Deal();  // seat 0 holds 0, 4, 8, 12; seat 3 holds 1, 5, 9, 13
  EXPECT_EQ(t.WallIndexOfTile(99), -1);
  EXPECT_EQ(t.OwnerOf(99), -1);
  EXPECT_EQ(t.StateOf(99), WALL_NOT_FOUND);
  EXPECT_EQ(t.WallTileAt(16), -1);
  EXPECT_TRUE(t.IsInHandOf(0, 4));
  EXPECT_FALSE(t.IsInHandOf(0, -1));
  // Tile lists are 64 entries long, with -1 marking an empty place. HoldsAllOf skips those places
  // but wants a separate tile for each id listed.
  int both[64];
  FillMinusOne(both, 64);
  both[0] = 0;
  both[1] = 8;
  EXPECT_TRUE(t.HoldsAllOf(0, both));
  both[1] = 0;
  EXPECT_FALSE(t.HoldsAllOf(0, both));  // the same tile twice

  EXPECT_FALSE(t.GiveTileTo(0, 0));   // already the seat's
  EXPECT_FALSE(t.GiveTileTo(99, 1));  // not in the wall
  // The move has to change the wall entry and both seats' counts together. Seat 0 gives up its
  // only tile of rank 1; seat 1 already holds tile 3 of that rank and so reaches two.
  EXPECT_TRUE(t.GiveTileTo(0, 1));
  EXPECT_EQ(t.OwnerOf(0), 1);
  EXPECT_EQ(t.m_nHandCounts[0][1], 0);
  EXPECT_EQ(t.m_nHandCounts[1][1], 2);

  EXPECT_EQ(t.SetStateOf(99, 5), 0);
  // The return value is the previous owner: 0 at first, then 2 when the tile is handed back.
  EXPECT_EQ(t.SetOwnerOf(4, 2), 0);
  EXPECT_EQ(t.SetOwnerOf(4, 0), 2);

  // Picking by counts leaves the wall alone and never takes a tile twice.
  int counts[64] = {};
  counts[2] = 2;  // rank 2: seat 3 holds only tile 5
  counts[4] = 1;
  int out[64];
  // Three tiles are asked for and two found. A shortfall is no error: the result is the number
  // found, and the place after the last one is set to -1.
  EXPECT_EQ(t.TakeTilesByCounts(counts, 3, out), 2);
  EXPECT_EQ(out[0], 5);
  EXPECT_EQ(out[1], 13);
  EXPECT_EQ(out[2], -1);
  EXPECT_EQ(t.StateOf(5), WALL_IN_HAND);

  int tiles[4] = {3, -1, 12, 7};
  // The flags are indexed by rank. Tiles 3 and 7 have ranks 1 and 2, which are flagged; tile 12
  // has rank 4, which is not; the -1 is passed over.
  int flags[5] = {0, 1, 1, 0, 0};
  EXPECT_EQ(t.SelectTilesByCode(flags, tiles, 4, out), 2);
  EXPECT_EQ(out[0], 3);
  EXPECT_EQ(out[1], 7);
  EXPECT_EQ(out[2], -1);
  int into[64] = {};
  EXPECT_EQ(t.CountTilesInto(tiles, 4, into), 3);
  EXPECT_EQ(into[4], 1);
  // Ids 8-11 share rank 3, and the lowest of them is returned.
  EXPECT_EQ(t.TileIdOfCode(3), 8);
  EXPECT_EQ(t.TileIdOfCode(9), -1);
  EXPECT_EQ(t.FirstNonZero(into), 1);
  EXPECT_EQ(t.CountNonZero(into), 3);
  // What is added up are the entries, 1 + 1 + 1 = 3, not the code numbers 1, 2 and 4.
  EXPECT_EQ(t.SumCodes(into), 3);
}

TEST_F(TileTable, DiscardTakesExactlyOneHeldTile) {
  SmallSet t;
  Wall(t, Iota(16));
  t.m_nDealSeat = 0;
  t.Deal();
  // Moves the clock on from the time of the deal, so the last check can tell a tick stamped by the
  // discard from an earlier one.
  platform::clock::Advance(5);
  int list[64];
  struct Case {
    std::vector<int> tiles;
    BOOL ok;
  };
  // The rows run in order against one table: the last is refused only because the row before it
  // has discarded tile 8. The refused rows must leave the hand as it was, hence three tiles at the
  // end.
  const Case cases[] = {
      {{}, FALSE},       // nothing listed
      {{0, 4}, FALSE},   // two tiles
      {{1}, FALSE},      // another seat's tile
      {{99}, FALSE},     // not in the wall
      {{8}, TRUE},
      {{8}, FALSE},      // already discarded
  };
  for (const Case& c : cases) {
    FillMinusOne(list, 64);
    // The tiles start at place 5, behind five empty ones, so DiscardTiles must search on past a -1
    // instead of taking it for the end of the list.
    std::copy(c.tiles.begin(), c.tiles.end(), list + 5);
    EXPECT_EQ(t.DiscardTiles(0, list), c.ok) << (c.tiles.empty() ? -1 : c.tiles[0]);
  }
  EXPECT_EQ(t.StateOf(8), WALL_DISCARDED);
  EXPECT_EQ(t.StateOf(0), WALL_IN_HAND);
  EXPECT_EQ(t.TilesInHand(0), 3);
  EXPECT_EQ(t.m_dwDiscardTick, GetTickCount());
}

TEST_F(TileTable, PassTurnStopsAfterOneRound) {
  SmallSet t;
  t.SetTurnSeat(2);
  EXPECT_EQ(t.PassTurn(), 2);  // nobody holds a tile
  EXPECT_EQ(t.NextSeatWithTiles(2), -1);
  Wall(t, Iota(16));
  t.m_nDealSeat = 0;
  t.Deal();
  // Only the counts are cleared; the wall still names seat 1 as owner of its four tiles. PassTurn
  // goes by the counts, and since the turn moves downwards from seat 2, it passes over 1 and stops
  // at 0.
  t.m_nHandCounts[1][1] = 0;
  t.m_nHandCounts[1][2] = 0;
  t.m_nHandCounts[1][3] = 0;
  t.m_nHandCounts[1][4] = 0;
  EXPECT_EQ(t.PassTurn(), 0);  // seat 1 has nothing
  EXPECT_EQ(t.NextSeatWithTiles(2), 0);
}

TEST_F(TileTable, BankerBidding) {
  // BankerBid reads the seat from place 3, the pass flag from 4 and the value from 5. The seat
  // comes from this message, not from the turn: the second case opens with seat 1 while the turn
  // is at 0.
  auto bid = [](int seat, int passes, int value) { return std::vector<int>{0, 0, 0, seat, passes, value}; };
  struct Case {
    DWORD flags;
    std::vector<std::vector<int>> bids;
    int decidedAfter;  // bids until decided, 0: never
    int banker, best;
  };
  // Without RULE_BANKER_BID_ALL, a bid that reaches the limit ends the bidding at once: 400 or
  // more, or with RULE_BANKER_BID_LOW, 50. With it, four bids are awaited. Where two seats bid
  // 300, the later one, seat 1, becomes banker. If everyone passes, the bidding still counts as
  // decided, but the banker stays -1 and the best bid 100.
  const Case cases[] = {
      {0, {bid(0, 0, 100), bid(3, 0, 450)}, 2, 3, 450},  // 450 reaches 400: decided at once
      {RULE_BANKER_BID_LOW, {bid(1, 0, 80), bid(0, 0, 50)}, 2, 0, 50},
      {RULE_BANKER_BID_ALL, {bid(0, 0, 150), bid(3, 0, 300), bid(2, 1, 0), bid(1, 0, 300)}, 4, 1, 300},
      {RULE_BANKER_BID_ALL | RULE_BANKER_BID_LOW, {bid(0, 0, 90), bid(3, 0, 60), bid(2, 0, 70), bid(1, 1, 0)}, 4, 3,
       60},
      {RULE_BANKER_BID_ALL, {bid(0, 1, 0), bid(3, 1, 0), bid(2, 1, 0), bid(1, 1, 0)}, 4, -1, 100},
      {0, {bid(0, 0, 100), bid(3, 0, 200), bid(2, 0, 300)}, 0, -1, 100},
  };
  for (const Case& c : cases) {
    SmallSet t(16, 0, c.flags);
    t.m_nBanker = -1;
    t.SetTurnSeat(0);
    // Starting at -1, decided would read as true if BankerBid failed to write it, so the undecided
    // cases also check that a zero is stored.
    int decided = -1, when = 0;
    for (size_t i = 0; i < c.bids.size(); ++i) {
      EXPECT_EQ(t.BankerBid(c.bids[i].data(), &decided), 1);
      if (decided && !when) when = static_cast<int>(i) + 1;
    }
    EXPECT_EQ(when, c.decidedAfter) << c.flags;
    EXPECT_EQ(t.m_nBanker, c.banker) << c.flags;
    EXPECT_EQ(t.m_nBestBid, c.best) << c.flags;
    if (!c.decidedAfter) {
      // The turn runs 0, 3, 2, 1.
      EXPECT_EQ(t.GetTurnSeat(), 1);  // three bids passed the turn on three times
    }
  }

  SmallSet full;
  const std::vector<int> low = bid(0, 0, 1);
  // A value of 1 stays far below 400, so nothing is decided and the list can fill up. The null
  // pointer shows that a caller may leave out the decision.
  for (int i = 0; i < kBidListSize; ++i) EXPECT_EQ(full.BankerBid(low.data(), nullptr), 1);
  EXPECT_EQ(full.BankerBid(low.data(), nullptr), 0);  // the list is full
  EXPECT_EQ(full.m_nBidCount, kBidListSize);

  // BankerDecided gives the turn to the banker and puts him alone on team 0, with the others on
  // team 1. State 3 is set first so that the change to 1 can be seen.
  full.m_nBanker = 2;
  full.SetState(3);
  EXPECT_EQ(full.BankerDecided(), 1);
  EXPECT_EQ(full.m_dwState, 1u);
  EXPECT_EQ(full.GetTurnSeat(), 2);
  EXPECT_EQ(full.m_nTeam[2], 0);
  EXPECT_EQ(full.m_nTeam[0], 1);
}

TEST_F(TileTable, TurnExpiresTwoSecondsAfterItsTime) {
  SmallSet t;
  t.SetTurnSeat(1);
  // The comparison is strict: at exactly 22000 ms the turn is still running, and one millisecond
  // more ends it.
  platform::clock::Advance(22000);
  EXPECT_FALSE(t.TurnExpired());
  platform::clock::Advance(1);
  EXPECT_TRUE(t.TurnExpired());
  t.RestartTurnClock();
  EXPECT_FALSE(t.TurnExpired());
}

TEST_F(TileTable, TileValuesAndPoints) {
  auto owner = ClientLevel1();
  CTileTableLogic& t = *owner;
  int tiles[64];
  FillMinusOne(tiles, 64);
  tiles[0] = 3;   // rank 4: 5
  tiles[1] = 8;   // rank 9: 10
  tiles[2] = 11;  // rank 12: 10
  tiles[3] = 12;  // rank 13: 0
  // 5 + 10 + 10 + 0 = 25. AddTakenPoints adds that sum to m_nPointsTaken on each call, and its own
  // return value of 0 is not the points.
  EXPECT_EQ(t.PointsOfTiles(0, tiles, 0), 25);
  EXPECT_EQ(t.AddTakenPoints(0, tiles, 0), 0);
  EXPECT_EQ(t.AddTakenPoints(0, tiles, 0), 0);
  EXPECT_EQ(t.m_nPointsTaken, 50);
}

TEST_F(TileTable, StateRecordSections) {
  SmallSet t(18, 2);
  SeatAll(t);
  int seat = -1;
  ASSERT_EQ(t.StartGame(&seat, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0), 1);
  const int banker = t.m_nBanker;
  const int other = (banker + 1) % 4;

  // The filler is neither 0 nor -1, so places expected to hold those values must really have been
  // written.
  std::vector<int32_t> w(kTableStateLevel1Size / 4, 0x33);
  // One 4-byte word less than the 5764 bytes needed is refused with 0.
  EXPECT_EQ(t.BuildStateRecord(w.data(), 5760, banker, FALSE), 0);
  ASSERT_EQ(t.BuildStateRecord(w.data(), static_cast<int>(kTableStateLevel1Size), banker, FALSE), 5764);
  EXPECT_EQ(w[2], 4);      // level 0 first
  EXPECT_EQ(w[111], 18);   // total tiles
  EXPECT_EQ(w[114], 2);    // set aside
  EXPECT_EQ(w[116], 10);   // stride
  EXPECT_EQ(w[135], 0x7fffffff);
  EXPECT_EQ(w[137], 400);
  EXPECT_EQ(w[139], 100);
  EXPECT_EQ(w[140], t.m_nDealSeat);
  EXPECT_EQ(w[142], t.m_nSetAside[0]);
  EXPECT_EQ(w[911], 100);
  EXPECT_EQ(w[913], 9);  // joker indicator: half the set
  int own[64];
  t.GetOwnHand(banker, own, 64);
  // Hands lie in blocks of 64 words, one block a seat, from word 174 on. Only the seat the record
  // is built for sees its tiles; another seat's block starts with -1.
  for (int i = 0; i < 64; ++i) EXPECT_EQ(w[174 + 64 * banker + i], own[i]) << i;
  EXPECT_EQ(w[174 + 64 * other], -1);
  EXPECT_EQ(w[1437], 0);

  // The buffer still holds the banker's record, so the set-aside list and the hand must be
  // overwritten, not just left out.
  ASSERT_EQ(t.BuildStateRecord(w.data(), static_cast<int>(w.size() * 4), other, TRUE), 5764);
  EXPECT_EQ(w[142], 0);  // the set-aside list only for the banker
  EXPECT_EQ(w[174 + 64 * other], -1);  // no hand asked for
}

// ---- test deal -----------------------------------------------------------------------------------

struct TestDeal : TileTable {
  // mkdtemp fills in the name in place, hence the writable array. The module path decides where
  // test.ini is looked for, so it must be set before the test makes its first call.
  void SetUp() override {
    TileTable::SetUp();
    char tmpl[] = "/tmp/testdealXXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir = tmpl;
    platform::fakes::SetModulePath(dir + "/mjclient");
    ini = dir + "/test.ini";
  }
  void TearDown() override {
    platform::fakes::SetModulePath("");
    std::filesystem::remove_all(dir);
    TileTable::TearDown();
  }
  // Opening the stream truncates the file, so nothing of an earlier case is left in it.
  void Write(const std::string& text) { std::ofstream(ini) << text; }
  std::string Read() const {
    std::ifstream in(ini);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static std::vector<int> Values(const CDWordArray& a) {
    std::vector<int> v;
    for (INT_PTR i = 0; i < a.GetSize(); ++i) v.push_back(static_cast<int>(a[i]));
    return v;
  }
  std::string dir, ini;
};

TEST_F(TestDeal, WritesTheWallThenDealsItBack) {
  SmallSet t;
  CDWordArray perm;
  const std::vector<int> start = {5, 3, 0, 1, 2, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  for (int v : start) perm.Add(static_cast<DWORD>(v));
  EXPECT_FALSE(t.LoadTestDeal(perm));  // no test.ini: the wall is written out
  EXPECT_NE(Read().find("Total=5|3|0|1|2|4|6|7|8|9|10|11|12|13|14|15|"), std::string::npos) << Read();
  EXPECT_EQ(Values(perm), start);

  struct Case {
    std::string total;
    bool applied;
    std::vector<int> head;  // the first four entries afterwards
  };
  // Item n replaces wall entry n, and the result is taken over only if it is still a permutation.
  // "0|" would give 0, 3, 0, 1, so the whole list is dropped and the wall stays unchanged. Blanks
  // around a number are ignored.
  const Case cases[] = {
      {"3|5|", true, {3, 5, 0, 1}},           // two items swap two entries
      {"1||0| 5 |", true, {1, 3, 0, 5}},      // an empty field leaves its entry
      {"0|", false, {5, 3, 0, 1}},            // tile 0 twice: no permutation
      {"5|3|16|", false, {5, 3, 0, 1}},       // outside the set
      {"5|3|-1|", false, {5, 3, 0, 1}},
      {"x|", true, {5, 3, 0, 1}},             // not a number: skipped
  };
  for (const Case& c : cases) {
    Write("[Card]\r\nMade=1\r\nTotal=" + c.total + "\r\n");
    CDWordArray p;
    for (int v : start) p.Add(static_cast<DWORD>(v));
    EXPECT_EQ(t.LoadTestDeal(p), c.applied) << c.total;
    const std::vector<int> got = Values(p);
    EXPECT_EQ(std::vector<int>(got.begin(), got.begin() + 4), c.head) << c.total;
    EXPECT_EQ(std::vector<int>(got.begin() + 4, got.end()), std::vector<int>(start.begin() + 4, start.end()));
  }
}

TEST_F(TestDeal, FurtherValues) {
  SmallSet t;
  int value = 7;
  // While Made is 0 the caller's value is stored in the file and returned. Once Made is 1 the
  // direction turns round, and the file's 4 replaces the caller's 9.
  EXPECT_EQ(t.TestDealValue("Dice", &value), 7);  // Made is 0: written
  EXPECT_EQ(GetPrivateProfileIntA("Card", "Dice", 0, ini.c_str()), 7u);
  WritePrivateProfileStringA("Card", "Made", "1", ini.c_str());
  WritePrivateProfileStringA("Card", "Dice", "4", ini.c_str());
  value = 9;
  EXPECT_EQ(t.TestDealValue("Dice", &value), 4);
  EXPECT_EQ(value, 4);
  EXPECT_EQ(t.TestDealValue("Missing", &value), 0);
}

}  // namespace
