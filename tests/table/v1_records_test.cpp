// The GDI table's meld and end-of-hand record writers.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/kernel/clock.h"

#include "tests/table/v1_doubles.h"

namespace {

using table_v1_test::V1Table;

// A pung of tiles 8, 9, 10 (one key) laid in records k, k-1, k-2, each record
// telling its origin by nX and nZ.
void LayPung(V1Table& t, int view, int k) {
  for (int j = 0; j < 3; ++j) {
    TileRecord& r = t.Hand(view)[k - j];
    r = TileRecord{};
    r.nFace = 8 + j;
    r.nX = 100 + j;
    r.nY = 20;
    r.nZ = 50 + j;
    r.bUsed = 1;
    r.nShow = SHOW_FACE;
    r.nMeld = TileMeld::MELD_PENG;
  }
}

int AddedKongMessage(int tile, int* body) {
  std::memset(body, 0, 12 * sizeof(int));
  body[5] = tile;
  return tile;
}

TEST(V1Records, AddedKongOnTopAndRightMovesThePungDownAndStacksOnRecordK) {
  for (int view : {1, 2}) {
    SCOPED_TRACE(view);
    V1Table t;
    LayPung(t, view, 13);  // the second block, under a free first block
    int body[12];
    AddedKongMessage(11, body);
    view == 1 ? t.PlaceAddedKong1(body) : t.PlaceAddedKong2(body);
    const TileRecord* h = t.Hand(view);
    // The pung now lies in k-1 .. k-3, each record whole (nZ included).
    for (int j = 0; j < 3; ++j) {
      EXPECT_EQ(h[12 - j].nFace, 8 + j);
      EXPECT_EQ(h[12 - j].nX, 100 + j);
      EXPECT_EQ(h[12 - j].nZ, 50 + j);
      EXPECT_EQ(h[12 - j].nMeld, TileMeld::MELD_KONG);
    }
    // Record k: the old middle record, 11 higher, with the added tile.
    EXPECT_EQ(h[13].nFace, 11);
    EXPECT_EQ(h[13].nX, 101);
    EXPECT_EQ(h[13].nY, 9);
    EXPECT_EQ(h[13].nZ, 51);
    EXPECT_EQ(h[13].nMeld, TileMeld::MELD_KONG);
    EXPECT_EQ(t.calls.front(), "TakeAddedKongTile " + std::to_string(view));
  }
}

TEST(V1Records, AddedKongOnLeftAndBottomStacksOnRecordKMinus3) {
  for (int view : {0, 3}) {
    SCOPED_TRACE(view);
    V1Table t;
    LayPung(t, view, 17);
    int body[12];
    AddedKongMessage(11, body);
    view == 0 ? t.PlaceAddedKong0(body) : t.PlaceAddedKong3(body);
    const TileRecord& s = t.Hand(view)[14];
    EXPECT_EQ(s.nFace, 11);
    EXPECT_EQ(s.bUsed, 1);
    EXPECT_EQ(s.bStand, 0);
    EXPECT_EQ(s.nShow, SHOW_FACE);
    EXPECT_EQ(s.nDir, (view + 2) % 4);
    EXPECT_EQ(s.nX, view == 0 ? 0 : 101);
    EXPECT_EQ(s.nY, 9);
    for (int i = 14; i <= 17; ++i) EXPECT_EQ(t.Hand(view)[i].nMeld, TileMeld::MELD_KONG);
    EXPECT_EQ(t.Hand(view)[17].nFace, 8);
  }
}

// A matching tile in record 1 would make k = 1 a block reaching record -2;
// no block below record 1 is taken, so neither the seat nor the seat before
// it changes.
TEST(V1Records, AddedKongNeverTakesTheBlockBelowRecord1) {
  for (int view : {0, 1, 2, 3}) {
    SCOPED_TRACE(view);
    V1Table t;
    TileRecord& one = t.Hand(view)[1];
    one.nFace = 9;
    one.bUsed = 1;
    one.bStand = 1;
    const TileAreas before = t.Places();
    int body[12];
    AddedKongMessage(11, body);
    switch (view) {
      case 0: t.PlaceAddedKong0(body); break;
      case 1: t.PlaceAddedKong1(body); break;
      case 2: t.PlaceAddedKong2(body); break;
      default: t.PlaceAddedKong3(body); break;
    }
    EXPECT_EQ(std::memcmp(&before, &t.Places(), sizeof before), 0);
  }
}

TEST(V1Records, BottomSeatLaysItsHandFrom62LeftOfTheAreaEnd) {
  V1Table t;
  const int list[] = {20, 21, 22, -1};
  t.LayDownHand3(list);
  const TileRecord* h = t.Hand(3);
  struct Case { int i, x; } cases[] = {{1, 600 - 62}, {2, 600 - 88}, {3, 600 - 114}};
  for (auto c : cases) {
    SCOPED_TRACE(c.i);
    EXPECT_EQ(h[c.i].nX, c.x);
    EXPECT_EQ(h[c.i].nY, 10);
    EXPECT_EQ(h[c.i].bUsed, 1);
    EXPECT_EQ(h[c.i].bStand, 0);
    EXPECT_EQ(h[c.i].nDir, 1);
  }
  EXPECT_EQ(h[4].bUsed, 0);
  EXPECT_EQ(h[17].nShow, SHOW_FACE);  // every hand record is face up
  EXPECT_EQ(t.calls, std::vector<std::string>{"SortHand 1..3"});
}

TEST(V1Records, HandWithDrawnTileEndsWithTheWinningTile26FromTheEnd) {
  V1Table t;
  const int list[] = {40, 20, 21, -1};
  t.LayDownHandWithDrawn3(list);
  const TileRecord* h = t.Hand(3);
  EXPECT_EQ(h[0].nFace, 40);
  EXPECT_EQ(h[0].nX, 600 - 26);
  EXPECT_EQ(h[0].nY, 10);
  EXPECT_EQ(h[0].bStand, 0);
  EXPECT_EQ(h[1].nX, 600 - 62);
  EXPECT_EQ(h[2].nX, 600 - 88);
  EXPECT_EQ(h[3].bUsed, 0);
  EXPECT_EQ(t.calls, std::vector<std::string>{"SortHand 0..2"});
}

TEST(V1Records, OtherSeatsLayTheirHandsAsTheEngineTableDoes) {
  struct Case { int view, x1, y1, x2, y2; } cases[] = {
      {0, 0, 400 - 30 - 42, 0, 400 - 30 - 63},
      {1, 36, 4, 62, 4},
      {2, 49 - 33, 40, 49 - 33, 61},
  };
  for (auto c : cases) {
    SCOPED_TRACE(c.view);
    V1Table t;
    const int list[] = {20, 21, -1};
    switch (c.view) {
      case 0: t.LayDownHand0(list); break;
      case 1: t.LayDownHand1(list); break;
      default: t.LayDownHand2(list); break;
    }
    EXPECT_EQ(t.Hand(c.view)[1].nX, c.x1);
    EXPECT_EQ(t.Hand(c.view)[1].nY, c.y1);
    EXPECT_EQ(t.Hand(c.view)[2].nX, c.x2);
    EXPECT_EQ(t.Hand(c.view)[2].nY, c.y2);
  }
}

TEST(V1Records, EmptyListLaysNothing) {
  V1Table t;
  const int list[] = {-1};
  t.LayDownHand3(list);
  t.LayDownHandWithDrawn3(list);
  EXPECT_TRUE(t.calls.empty());
  EXPECT_EQ(t.Hand(3)[0].bUsed, 0);
  EXPECT_EQ(t.Hand(3)[1].nShow, 0);
}

// Standing keys fall as the index grows: records 1..3 hold keys 9, 5, 2.
void StandingHand(V1Table& t, int drawn) {
  const int faces[] = {36, 20, 8};
  for (int i = 0; i < 3; ++i) table_v1_test::Stand(t.Hand(3)[i + 1], faces[i], 42 * i);
  table_v1_test::Stand(t.Hand(3)[0], drawn, 600);
}

TEST(V1Records, DrawnTileSortsInAndAJokerStaysAtTheEndUnmarked) {
  struct Case { int drawn, joker; int faces[4]; } cases[] = {
      {24, -1, {36, 24, 20, 8}},  // key 6 between 9 and 5
      {40, -1, {40, 36, 20, 8}},  // highest key first
      {4, -1, {36, 20, 8, 4}},    // lowest key last
      {40, 40, {36, 20, 8, 40}},  // a joker stays at the end
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.drawn);
    V1Table t;
    t.jokerFace = c.joker;
    StandingHand(t, c.drawn);
    t.SortDrawnTileIn(3);
    const TileRecord* h = t.Hand(3);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(h[i + 1].nFace, c.faces[i]) << i;
    EXPECT_EQ(h[4].bUsed, 1);
    EXPECT_EQ(h[4].bStand, 1);
    EXPECT_EQ(h[4].bNewTile, 0);
    EXPECT_EQ(h[0].bUsed, 0);
  }
}

TEST(V1Records, KongChoiceLeavesOnlyTheClaimsCandidatesSelectable) {
  V1Table t;
  const int faces[] = {8, 9, 12, 13};
  for (int i = 0; i < 4; ++i) table_v1_test::Stand(t.Hand(3)[i + 1], faces[i], 42 * i);
  t.Hand(3)[5].nFace = 8;  // unused: untouched
  ClaimOption* kong = t.GetClaimOption(CLAIM_REC_KONG);
  kong->nCount = 2;
  kong->candidates[0] = 12;
  kong->candidates[1] = 8;
  kong->candidates[2] = 13;  // beyond the count
  EXPECT_EQ(t.DimAllButKongCandidates(), 2);
  const int dimmed[] = {0, 1, 0, 1, 0};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(t.Hand(3)[i + 1].bDimmed, dimmed[i]) << i + 1;
  kong->nCount = 1000;  // a count beyond the table reads no further than it
  t.DimAllButKongCandidates();
}

// An engine-drawn table reaches these bodies until its own replace them:
// they must do nothing there.
TEST(V1Records, AnEngineTableRunsNoneOfTheseBodies) {
  V1Table t;
  t.SetVersion(2);
  platform::clock::SetManual(0);
  StandingHand(t, 24);
  const TileAreas before = t.Places();
  t.pointTo = 6;
  t.QX_MoveClockHand(6, 2);
  t.SortDrawnTileIn(3);
  t.LayWinningTile(3, 40);
  t.SelectOnly(3, 2);
  EXPECT_EQ(t.MahjongTableBase::DoDiscard(1), 0);
  t.RollDice();
  t.DealHands();
  t.OnCmdPass();
  t.OnCmdPeng();
  t.OnCmdChi();
  t.OnClockExpired();
  t.OnGameStart();
  const int32_t hand[5] = {0, 0, 2, 9, 10};
  t.OnOwnHand(hand, sizeof hand);
  EXPECT_EQ(t.MahjongTableBase::DoPeng(), 0);
  EXPECT_EQ(t.MahjongTableBase::DoChi(), 0);
  EXPECT_EQ(t.MahjongTableBase::DoExposedKong(), 0);
  EXPECT_EQ(t.MahjongTableBase::DoAddedKong(24), 0);
  EXPECT_EQ(t.MahjongTableBase::DoConcealedKong(24), 0);
  EXPECT_EQ(t.MahjongTableBase::DoReplaceFlower(1), 0);
  EXPECT_EQ(t.MahjongTableBase::DoDraw(), 0);
  EXPECT_EQ(t.MahjongTableBase::DoHu(), FALSE);
  EXPECT_EQ(t.HitTestLocalHand(table_v1_test::kLocalArea.left + 1, table_v1_test::kLocalArea.top + 1), -1);
  EXPECT_EQ(std::memcmp(&before, &t.Places(), sizeof before), 0);
  EXPECT_EQ(t.GetHandGeneration(), 0);
  EXPECT_TRUE(t.calls.empty());
  EXPECT_EQ(platform::clock::NowMs(), 0u);
  platform::clock::SetReal();
}

}  // namespace
