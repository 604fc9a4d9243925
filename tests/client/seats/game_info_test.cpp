// The game information: the table image, start and result records read with
// their lengths, the chat lines of a hand and the layout sizes.
#include <gtest/gtest.h>

#include <vector>

#include "platform/user/testing.h"
#include "tests/client/seats/seats_fixture.h"

namespace client_test {
namespace {

// Checks what CMJAppGameInfo keeps from a table image, a start record and a result record, and
// what its getters, chat lines and layout sizes then report. Players are seated on chairs 0 to 3
// first, so a chat line that names a chair has a name to find. The result tests build their
// messages with ResultBytes, where the lines really present and the count announced can differ.
// Most state is loaded before it is read, but some tests write straight into the image behind
// GetTableImage().
struct GameInfo : SeatsFixture {
  void SetUp() override {
    SeatsFixture::SetUp();
    app.Seat(0, 10, "甲", 0);
    app.Seat(1, 11, "乙", 0);
    app.Seat(2, 12, "丙", 0);
    app.Seat(3, 13, "丁", 0);
  }
  // A result message with the seat lines given and int 181 set to `count`.
  static std::vector<uint8_t> ResultBytes(const GameResultRecord& record, int lines, int count) {
    std::vector<uint8_t> bytes(kGameResultFixedSize + kSeatResultSize * static_cast<size_t>(lines));
    SeatResultRecord seats[4] = {};
    // Seats 100 to 103 are distinct and not zero, so a kept line can be told from a cleared one,
    // which reads 0.
    for (int i = 0; i < 4; ++i) seats[i].nSeat = 100 + i;
    // At most four lines are asked of the writer because `seats` holds four; the loop below fills
    // in the rest.
    size_t n = WriteGameResult(bytes.data(), bytes.size(), record, seats, std::min(lines, 4));
    EXPECT_GT(n, 0u);
    for (int i = 4; i < lines; ++i)  // more lines than the records hold
      std::memcpy(bytes.data() + kGameResultFixedSize + kSeatResultSize * i, &seats[0], kSeatResultSize);
    // Written last so that it replaces whatever the writer put at byte 724.
    std::memcpy(bytes.data() + 4 * 181, &count, 4);
    return bytes;
  }
};

TEST_F(GameInfo, BeforeAnyRecordEverythingReadsZero) {
  // Nines show whether GetDice really writes: a die left alone would make the OR below differ from
  // 0.
  int dice[4] = {9, 9, 9, 9};
  EXPECT_EQ(info.GetRoundNo(), 0);
  EXPECT_EQ(info.GetBanker(), 0);
  EXPECT_EQ(info.GetClaimTimeout(), 0);
  EXPECT_EQ(info.GetResultWord170(), 0);
  EXPECT_FALSE(info.IsRoundRunning());
  EXPECT_FALSE(info.IsResultFlag2());
  EXPECT_TRUE(info.HasIndicatorTile()) << "int 36 reads 0, not -1";
  info.GetDice(dice);
  EXPECT_EQ(dice[0] | dice[1] | dice[2] | dice[3], 0);
  CGameInfo plain;  // the neutral level has no images at all
  EXPECT_EQ(plain.GetRoundNo(), 0);
  EXPECT_EQ(plain.GetOptionRecord(), nullptr);
  EXPECT_EQ(plain.GetKongUnit(), CString("杠"));
  EXPECT_EQ(plain.GetFanUnit(), CString(""));
}

// Loads a table image first and a start record over it, to show which parts the start replaces and
// which it leaves.
TEST_F(GameInfo, StartRecordIsReadIntoTheImageFieldByField) {
  EnterGameReply entered;
  InitEnterGameReply(entered);
  MJMeldRecord meld;
  ClearMeldRecord(meld);
  // This meld is the trace of the earlier image; the start record must not wipe it.
  meld.nTiles[0] = meld.nTiles[1] = meld.nTiles[2] = 5;
  ASSERT_TRUE(AppendMeld(entered.body.meldLists[MELD_LIST_PUNG], 1, meld));
  ASSERT_EQ(info.LoadTableImage(&entered, sizeof entered), sizeof entered);

  EnterGameReply next;
  InitEnterGameReply(next);
  GameOptionRecord& h = next.head;
  h.nRound = 7;
  h.nStake = 20;
  h.nBaseRate = 3;
  h.nBanker = 2;
  h.nBankerStreak = 1;
  h.nTurnSeat = 3;
  // One value serves two checks: with 0x101 both IsRoundRunning and IsStateBit100 answer true, and
  // SetState(0) at the end turns the first off.
  h.nState = 0x101;
  h.nBankerWinFlag = 4;
  h.nDepositGame = 1;
  for (int i = 0; i < 4; ++i) h.nDice[i] = i + 1;
  h.nWallStart = 40;
  h.nJokerIndicator = 50;
  h.nJokerTile1 = 51;
  h.nJokerTile2 = 52;
  // -1 stands for no indicator tile; 0 would count as a tile.
  h.nIndicatorTile = -1;
  h.nClaimTimeout = 8;
  // Gives 13, 13, 14, 13, so the 14 read for chair 2 proves that the chair picks its own entry.
  for (int s = 0; s < 4; ++s) next.nHandCounts[s] = 13 + (s == 2);
  TileId hand[14];
  // Tiles 0, 3, 6 up to 39, so the last entry read back must be 13 * 3 = 39.
  for (int i = 0; i < 14; ++i) hand[i] = static_cast<TileId>(i * 3);
  SetOwnHand(next.nOwnHand, hand, 14, FALSE);
  ASSERT_TRUE(AppendListTile(next.body.flowers, 2, 140));
  GameStartRecord start;
  MakeGameStartRecord(next, start);

  // kGameStartReadSize is the least length accepted; the next test passes one byte less and is
  // refused.
  ASSERT_TRUE(info.LoadStartRecord(&start, kGameStartReadSize));
  EXPECT_EQ(info.GetRoundNo(), 7);
  EXPECT_EQ(info.GetWord9(), 20);
  EXPECT_EQ(info.GetWord10(), 3);
  EXPECT_EQ(info.GetBanker(), 2);
  EXPECT_EQ(info.GetWord12(), 1);
  EXPECT_EQ(info.GetTurnChair(), 3);
  EXPECT_TRUE(info.IsRoundRunning());
  EXPECT_TRUE(info.IsStateBit100());
  EXPECT_EQ(info.GetBankerWinFlag(), 4);
  EXPECT_EQ(info.GetWord21(), 1);
  int dice[4];
  info.GetDice(dice);
  EXPECT_EQ(std::vector<int>(dice, dice + 4), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(info.GetWallStart(), 40);
  EXPECT_EQ(info.GetJokerIndicator(), 50);
  EXPECT_EQ(info.GetJokerTile(), 51);
  EXPECT_EQ(info.GetJokerTile2(), 52);
  EXPECT_FALSE(info.HasIndicatorTile());
  EXPECT_EQ(info.GetClaimTimeout(), 8);
  EXPECT_EQ(info.GetSeatValue(2), 14);
  // Chairs outside 0 to 3 read 0 instead of indexing past the four counts.
  EXPECT_EQ(info.GetSeatValue(4), 0);
  EXPECT_EQ(info.GetSeatValue(-1), 0);
  int list[32];
  // The return value is the number of tiles, and a -1 is written behind the last one, here at
  // index 14.
  EXPECT_EQ(info.GetSharedList(list), 14);
  EXPECT_EQ(list[13], 39);
  EXPECT_EQ(list[14], -1);
  EXPECT_EQ(ListTileCount(info.GetTableImage().body.flowers, 2), 1) << "the flowers come with the start";
  EXPECT_EQ(MeldCount(info.GetTableImage().body.meldLists[MELD_LIST_PUNG], 1), 1) << "the melds stay";
  // Both pointers lead into the same block, 196 bytes or 49 four-byte ints apart.
  EXPECT_EQ(reinterpret_cast<uint8_t*>(info.GetTableData()) - reinterpret_cast<uint8_t*>(info.GetOptionRecord()), 196);

  info.SetState(0);
  EXPECT_FALSE(info.IsRoundRunning());
}

TEST_F(GameInfo, ShortRecordsChangeNothing) {
  GameStartRecord start = {};
  // Round 5 would show up in GetRoundNo if a refused record were copied in part.
  start.head.nRound = 5;
  EXPECT_FALSE(info.LoadStartRecord(&start, kGameStartReadSize - 1));
  EXPECT_FALSE(info.LoadStartRecord(nullptr, 0));
  EXPECT_EQ(info.GetRoundNo(), 0);
  GameResultRecord r = {};
  r.nResultFlags = RESULT_FLAG_DRAWN;
  auto bytes = ResultBytes(r, 2, 2);
  // The message announces two lines and lacks the last byte of the second. The whole message is
  // refused, so the drawn flag in its fixed part is not taken over either.
  EXPECT_FALSE(info.LoadResultRecord(bytes.data(), bytes.size() - 1)) << "a seat line is cut";
  EXPECT_FALSE(info.IsResultFlag2());
}

TEST_F(GameInfo, ResultKeepsAtMostFourSeatLines) {
  // Six lines are accepted but only seats 100 to 103 are kept; a count of -5 is read as no lines
  // and does not make the record fail.
  struct Case {
    int lines, count, kept;
  } cases[] = {{3, 3, 3}, {6, 6, 4}, {0, 0, 0}, {0, -5, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    // A new object for each case, so no seat line of the case before can pass for a kept one.
    CMJAppGameInfo fresh;
    GameResultRecord r = {};
    r.nFirstWinner = 1;
    auto bytes = ResultBytes(r, c.lines, c.count);
    ASSERT_TRUE(fresh.LoadResultRecord(bytes.data(), bytes.size()));
    EXPECT_EQ(fresh.GetResultWord170(), 1);
    for (int s = 0; s < 4; ++s) EXPECT_EQ(fresh.GetSeatResult(s).nSeat, s < c.kept ? 100 + s : 0) << s;
  }
  GameResultRecord r = {};
  // The count asks for the fixed part plus three lines, and the buffer ends after one, so the
  // length check must refuse it.
  auto claimsMore = ResultBytes(r, 1, 3);  // announces three lines, holds one
  EXPECT_FALSE(info.LoadResultRecord(claimsMore.data(), claimsMore.size()));
}

TEST_F(GameInfo, AResultWithFewerSeatLinesClearsTheOthers) {
  GameResultRecord r = {};
  // The vector is a temporary that is gone once the call is over, so the seat lines checked next
  // must be the object's own copy.
  ASSERT_TRUE(info.LoadResultRecord(ResultBytes(r, 4, 4).data(), kGameResultFixedSize + 4 * kSeatResultSize));
  ASSERT_EQ(info.GetSeatResult(3).nSeat, 103);
  ASSERT_TRUE(info.LoadResultRecord(ResultBytes(r, 3, 3).data(), kGameResultFixedSize + 3 * kSeatResultSize));
  EXPECT_EQ(info.GetSeatResult(2).nSeat, 102);
  EXPECT_EQ(info.GetSeatResult(3).nSeat, 0) << "the earlier hand's fourth line is gone";
}

TEST_F(GameInfo, SeatRowsOfTheResult) {
  GameResultRecord r = {};
  // Rows filled to the last cell test the upper bound; row 1 gets -1 from cell 5 on and so counts
  // 5.
  for (auto& row : r.nHands) std::fill(std::begin(row), std::end(row), 7);  // no end mark
  for (int i = 5; i < 32; ++i) r.nHands[1][i] = -1;
  auto bytes = ResultBytes(r, 0, 0);
  ASSERT_TRUE(info.LoadResultRecord(bytes.data(), bytes.size()));
  int row[32];
  EXPECT_EQ(info.GetSeatRow(1, row), 5);
  EXPECT_EQ(info.GetSeatRow(0, row), 32);
  EXPECT_EQ(info.GetSeatRow(4, row), 0);
  EXPECT_EQ(info.GetSeatRow(-1, row), 0);
  // The same bound for the own hand: without a -1 the count must stop at 32, the size of the
  // caller's array.
  std::fill(std::begin(info.GetTableImage().nOwnHand), std::end(info.GetTableImage().nOwnHand), 3);
  EXPECT_EQ(info.GetSharedList(row), 32);
}

TEST_F(GameInfo, ChatLinesOfAHand) {
  info.GetTableImage().head.nRound = 7;
  info.GetTableImage().head.nBanker = 1;
  info.GetTableImage().head.nStake = 50;
  info.GetTableImage().head.nBaseRate = 2;
  // With nDepositGame 0 the line shows nBaseRate, 2, in 分; with 1 it shows nStake, 50, in 两. The
  // banker's name comes from the player seated on chair 1.
  EXPECT_EQ(info.GetRoundLine(), CString("【第7局】庄：<c=255>乙 <>\r\n         番：<c=255>2<> 分\r\n"));
  info.GetTableImage().head.nDepositGame = 1;
  EXPECT_EQ(info.GetRoundLine(), CString("【第7局】庄：<c=255>乙 <>\r\n         番：<c=255>50<> 两\r\n"));
  info.GetTableImage().head.nBanker = 9;  // no such chair: no name
  EXPECT_EQ(info.GetRoundLine(), CString("【第7局】庄：<c=255> <>\r\n         番：<c=255>50<> 两\r\n"));

  GameResultRecord r = {};
  // Values 1 and 2 both count as a win, so chairs 1 and 3 are named, joined by a comma. Round 7 is
  // still the one set in the head above.
  r.nWinner[1] = 1;
  r.nWinner[3] = 2;
  auto bytes = ResultBytes(r, 0, 0);
  ASSERT_TRUE(info.LoadResultRecord(bytes.data(), bytes.size()));
  EXPECT_EQ(info.GetResultLine(), CString("【第7局】胡：<c=255>乙,丁 <>\r\n"));
  // The winners stay in the record, which shows that the drawn flag goes before them.
  r.nResultFlags = RESULT_FLAG_DRAWN;
  bytes = ResultBytes(r, 0, 0);
  ASSERT_TRUE(info.LoadResultRecord(bytes.data(), bytes.size()));
  EXPECT_EQ(info.GetResultLine(), CString("【第7局】流局。<>\r\n"));
  EXPECT_EQ(info.GetBannerText(),
            CString("<e=b,c=10715996> 亲朋接踏至\r\n 好友四方来\r\n Lumora\r\n 玩我身边的游戏\r\n"));
}

TEST_F(GameInfo, LayoutSizesFollowTheScreen) {
  // The first two rows differ only in mode, which doubles the bar from 36 to 72; at 1280 x 1024
  // without the small flag, mode 2 keeps 36. The area sizes change with the screen row, while
  // panel width and gap stay 250 and 24.
  struct Case {
    int w, h;
    BOOL small;
    int seats, mode;
    int areaW, areaH, bar, list;
  } cases[] = {
      {1024, 768, TRUE, 4, 1, 786, 128, 36, 120},
      {1024, 768, TRUE, 4, 2, 786, 128, 72, 120},
      {1280, 1024, FALSE, 4, 2, 995, 170, 36, 200},
      {1280, 1024, FALSE, 3, 1, 995, 170, 36, 168},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.w);
    platform::testing::SetScreenSize(c.w, c.h);
    app.SetSmallScreen(c.small);
    info.m_nSeatCount = c.seats;
    info.m_nSeatMode = c.mode;
    EXPECT_EQ(info.GetTableAreaWidth(), c.areaW);
    EXPECT_EQ(info.GetTableAreaHeight(), c.areaH);
    EXPECT_EQ(info.GetOperateBarHeight(), c.bar);
    EXPECT_EQ(info.GetPlayerListHeight(), c.list);
    EXPECT_EQ(info.GetPanelWidth(), 250);
    EXPECT_EQ(info.GetPanelGap(), 24);
  }
  // The screen size is set through a free function and outlives the fixture, so it is put back for
  // the tests that follow.
  platform::testing::SetScreenSize(1024, 768);
}

}  // namespace
}  // namespace client_test
