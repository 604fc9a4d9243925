/*
 * Pins the byte layout of the fixed-size game records and how their readers treat bad lengths and
 * counts. Sample builders fill a record, Bytes turns it into a message, and a reader copies it
 * into a destination that is often pre-filled with a marker byte, so that untouched and
 * overwritten parts can be told apart. Start records are also applied to a table image, which must
 * keep its own melds and discards. The remaining tests cover text fields cut at character
 * boundaries, the fan total and the word positions in the table state. The Chinese literals must
 * compile to two-byte GBK text, or the expected lengths do not hold.
 */
#include "rules/records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <vector>

#include "rules/field_text.h"

namespace {

// Copies the object's raw bytes, padding included, so it suits only plain records whose memory is
// fully set.
std::vector<unsigned char> Bytes(const void* p, size_t n) {
  const auto* b = static_cast<const unsigned char*>(p);
  return std::vector<unsigned char>(b, b + n);
}

// Overwrites four bytes in native byte order. There is no bounds check: offset + 4 must lie within
// the vector. memcpy avoids any alignment demand on the offset.
void PutInt(std::vector<unsigned char>& bytes, size_t offset, int32_t v) { std::memcpy(&bytes[offset], &v, 4); }

// Clears the record before filling it, because m starts uninitialised and whole images are later
// compared byte by byte. A three-tile meld passes -1 as its fourth tile.
MJMeldRecord Meld(TileId a, TileId b, TileId c, TileId d, int from) {
  MJMeldRecord m;
  ClearMeldRecord(m);
  m.nTiles[0] = a;
  m.nTiles[1] = b;
  m.nTiles[2] = c;
  m.nTiles[3] = d;
  m.nFromSeat = from;
  return m;
}

// A table image in mid-hand: a pung of seat 1 later kong-added, discards and flowers.
EnterGameReply SampleImage() {
  EnterGameReply r;
  InitEnterGameReply(r);
  // Thirty characters, which leaves two bytes of the 32-byte field for zeros.
  SetGameIdText(r.head, "0123456789abcdef0123456789abcd");
  r.head.nRound = 7;
  r.head.nBanker = 2;
  r.head.nTurnSeat = 3;
  r.head.nState = 0x101;
  r.head.nDice[0] = 3;
  r.head.nDice[1] = 6;
  r.head.nWallStart = 40;
  r.head.nJokerIndicator = r.head.nJokerTile1 = r.head.nJokerTile2 = r.head.nIndicatorTile = -1;
  r.head.nClaimTimeout = 10;
  r.head.nWord40 = 2;
  SetRuleWords(r.head, 0x80003300);
  EXPECT_TRUE(AppendMeld(r.body.meldLists[MELD_LIST_PUNG], 1, Meld(0, 9, 18, -1, 3)));
  // The pung stays in its own list and the kong is a second entry, which repeats its three tiles
  // and adds 27.
  EXPECT_TRUE(AppendMeld(r.body.meldLists[MELD_LIST_ADDED_KONG], 1, Meld(0, 9, 18, 27, 1)));
  EXPECT_TRUE(AppendListTile(r.body.discards, 0, 100));
  EXPECT_TRUE(AppendListTile(r.body.discards, 0, 101));
  EXPECT_TRUE(AppendListTile(r.body.flowers, 2, 140));
  // Seat 1 has three tiles fewer because of its pung; seat 3, whose turn it is, holds 14.
  const int counts[4] = {13, 10, 13, 14};
  std::copy(counts, counts + 4, r.nHandCounts);
  const TileId hand[14] = {1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15};
  // FALSE stores the tiles as they are; TRUE would store -1 in every slot.
  SetOwnHand(r.nOwnHand, hand, 14, FALSE);
  return r;
}

TEST(TableBody, EmptyBodyAndRuleWords) {
  EnterGameReply r;
  InitEnterGameReply(r);
  for (const MJMeldList& list : r.body.meldLists) {
    for (int seat = 0; seat < 4; ++seat) {
      EXPECT_EQ(list.nCounts[seat], 0);
      for (const MJMeldRecord& m : list.melds[seat]) {
        for (int i = 0; i < 4; ++i) EXPECT_EQ(m.nTiles[i], -1);
        EXPECT_EQ(m.nFromSeat, -1);
        EXPECT_EQ(m.nReserved[0], 0);
      }
    }
  }
  // The last slot of the last seat shows that the fill with -1 reaches the end of the array.
  EXPECT_EQ(r.body.discards.nTiles[3][35], -1);
  EXPECT_EQ(r.body.flowers.nCounts[3], 0);
  EXPECT_EQ(r.nOwnHand[31], -1);
  EXPECT_EQ(r.nHandCounts[0], 0);

  // The bytes at the named offsets: head int 28-31, the first chow record at
  // body int 172, the flower counts at byte 4804.
  SetRuleWords(r.head, 0x80003300);
  r.body.flowers.nCounts[1] = 5;
  const auto bytes = Bytes(&r, sizeof(r));
  int32_t v;
  std::memcpy(&v, &bytes[4 * 28], 4);
  EXPECT_EQ(v, 0);  // chows are forbidden by the variant
  std::memcpy(&v, &bytes[4 * 31], 4);
  EXPECT_EQ(v, 1);
  // The body starts at byte 196, and 196 + 4 * 172 = 884. An empty record starts with tile -1.
  std::memcpy(&v, &bytes[884], 4);
  EXPECT_EQ(v, -1);
  // Seat 1's count is one int after the start of the counts: 4804 + 4 = 4808.
  std::memcpy(&v, &bytes[4808], 4);
  EXPECT_EQ(v, 5);
  // A second call on the same head must replace the earlier words: chows, forbidden a moment ago,
  // are allowed again.
  SetRuleWords(r.head, RULE_CLIENT_OPTION_1 | RULE_CLIENT_OPTION_2);
  EXPECT_EQ(r.head.nChowAllowed, 1);
  EXPECT_EQ(r.head.nClientOption[0], 1);
  EXPECT_EQ(r.head.nClientOption[1], 1);
  EXPECT_EQ(r.head.nClientOption[2], 0);
}

TEST(TableBody, ListsAreBoundedAndReadClamped) {
  // Zero-filled, not set to -1 like an initialised body; appending depends on the counts alone.
  MJMeldList list{};
  MJMeldRecord m = Meld(1, 2, 3, -1, 0);
  for (int k = 0; k < kMeldsPerSeat; ++k) EXPECT_TRUE(AppendMeld(list, 2, m));
  EXPECT_FALSE(AppendMeld(list, 2, m));
  EXPECT_FALSE(AppendMeld(list, 4, m));
  EXPECT_FALSE(AppendMeld(list, -1, m));
  // The refused seventh append left the count at six.
  EXPECT_EQ(list.nCounts[2], kMeldsPerSeat);
  EXPECT_EQ(MeldCount(list, 2), 6);
  EXPECT_NE(MeldAt(list, 2, 5), nullptr);
  EXPECT_EQ(MeldAt(list, 2, 6), nullptr);
  EXPECT_EQ(MeldAt(list, 4, 0), nullptr);

  // Counts from the server are clamped to what the lists hold.
  list.nCounts[0] = 1000;
  list.nCounts[1] = -3;
  EXPECT_EQ(MeldCount(list, 0), 6);
  EXPECT_EQ(MeldCount(list, 1), 0);
  // A negative count reads as an empty seat, so not even index 0 yields a record.
  EXPECT_EQ(MeldAt(list, 1, 0), nullptr);
  EXPECT_EQ(MeldCount(list, 9), 0);
  EXPECT_FALSE(AppendMeld(list, 1, m));  // a corrupt count refuses appends

  MJTileList tiles{};
  for (int i = 0; i < kListTilesPerSeat; ++i) EXPECT_TRUE(AppendListTile(tiles, 0, i));
  EXPECT_FALSE(AppendListTile(tiles, 0, 99));
  // One more than the 36 tiles a seat can hold, the smallest count that has to be clamped.
  tiles.nCounts[3] = 37;
  EXPECT_EQ(ListTileCount(tiles, 3), 36);
  EXPECT_EQ(ListTileCount(tiles, -1), 0);
}

TEST(EnterReply, RoundTripAndHiddenHand) {
  const EnterGameReply sent = SampleImage();
  const auto wire = Bytes(&sent, sizeof(sent));
  // The size is part of the message format, so a field added to the record fails here first.
  ASSERT_EQ(wire.size(), 5012u);

  EnterGameReply image;
  // Clearing the image first makes sure that the equality below comes from the reader and not from
  // old memory.
  std::memset(&image, 0, sizeof(image));
  EXPECT_EQ(ReadEnterGameReply(wire.data(), wire.size(), image), 5012u);
  EXPECT_EQ(std::memcmp(&image, &sent, sizeof(image)), 0);
  EXPECT_EQ(GameIdText(image.head), "0123456789abcdef0123456789abcd");
  EXPECT_EQ(MeldCount(image.body.meldLists[MELD_LIST_PUNG], 1), 1);
  EXPECT_EQ(MeldCount(image.body.meldLists[MELD_LIST_ADDED_KONG], 1), 1);
  EXPECT_EQ(MeldAt(image.body.meldLists[MELD_LIST_ADDED_KONG], 1, 0)->nTiles[3], 27);
  EXPECT_EQ(ListTileCount(image.body.discards, 0), 2);
  EXPECT_EQ(image.nOwnHand[13], 15);
  EXPECT_EQ(image.nOwnHand[14], -1);

  EnterGameReply hidden = sent;
  const TileId hand[3] = {1, 2, 3};
  SetOwnHand(hidden.nOwnHand, hand, 3, TRUE);
  for (int v : hidden.nOwnHand) EXPECT_EQ(v, -1);
  // Hiding the tiles leaves the counts alone: a viewer still learns that seat 3 holds 14.
  EXPECT_EQ(hidden.nHandCounts[3], 14);
}

TEST(EnterReply, LengthsFromTheServerAreBounded) {
  const EnterGameReply sent = SampleImage();
  // The guard bytes sit directly behind the image, so a read that runs past the record's end would
  // change them.
  struct Guarded {
    EnterGameReply image;
    unsigned char after[64];
  } g;
  std::memset(&g, 0x33, sizeof(g));

  EXPECT_EQ(ReadEnterGameReply(&sent, 0, g.image), 0u);  // empty reply: nothing changes
  EXPECT_EQ(g.image.head.nRound, 0x33333333);
  EXPECT_EQ(ReadEnterGameReply(nullptr, 100, g.image), 0u);

  EXPECT_EQ(ReadEnterGameReply(&sent, 40, g.image), 40u);  // a short reply updates its leading part
  EXPECT_EQ(g.image.head.nRound, 7);
  EXPECT_EQ(g.image.head.nBaseRate, 0x33333333);  // int 10 starts at byte 40

  // The surplus is 0x44 and the guard 0x33, so a copy of more than 5012 bytes would be visible in
  // the guard.
  std::vector<unsigned char> oversized(9000, 0x44);
  std::memcpy(oversized.data(), &sent, sizeof(sent));
  EXPECT_EQ(ReadEnterGameReply(oversized.data(), oversized.size(), g.image), 5012u);
  EXPECT_EQ(std::memcmp(&g.image, &sent, sizeof(sent)), 0);
  for (unsigned char b : g.after) EXPECT_EQ(b, 0x33);
}

TEST(StartRecord, RoundTripThroughTheTableImage) {
  EnterGameReply server = SampleImage();
  server.head.nRound = 8;
  server.nOwnHand[0] = 120;
  // Gives seat 0 a flower that the plain sample lacks, so the list checked below must have come
  // through the start record.
  AppendListTile(server.body.flowers, 0, 141);
  GameStartRecord start;
  MakeGameStartRecord(server, start);
  const auto wire = Bytes(&start, sizeof(start));
  ASSERT_EQ(wire.size(), 948u);

  GameStartRecord read;
  ASSERT_TRUE(ReadGameStartRecord(wire.data(), wire.size(), read));
  EXPECT_EQ(std::memcmp(&read, &start, sizeof(read)), 0);

  // The client's image keeps its melds and discards and takes the rest.
  EnterGameReply image;
  InitEnterGameReply(image);
  // This discard exists only in the client's image; finding it later proves that applying the
  // record does not clear the discards.
  AppendListTile(image.body.discards, 3, 77);
  ApplyGameStartRecord(read, image);
  EXPECT_EQ(image.head.nRound, 8);
  EXPECT_EQ(image.nOwnHand[0], 120);
  EXPECT_EQ(image.nHandCounts[3], 14);
  EXPECT_EQ(ListTileCount(image.body.flowers, 0), 1);
  EXPECT_EQ(image.body.flowers.nTiles[2][0], 140);
  EXPECT_EQ(ListTileCount(image.body.discards, 3), 1);
  // The server's image has a pung for seat 1, but a start record carries no melds, so the client's
  // list stays empty.
  EXPECT_EQ(MeldCount(image.body.meldLists[MELD_LIST_PUNG], 1), 0);
  EXPECT_EQ(std::memcmp(&image.head, &server.head, sizeof(image.head)), 0);
}

TEST(StartRecord, ShortBodiesAreRefused) {
  GameStartRecord start;
  MakeGameStartRecord(SampleImage(), start);
  // Marks the tail of the record, to show below whether it was read or zeroed.
  start.nReserved[0] = 99;
  const auto wire = Bytes(&start, sizeof(start));

  GameStartRecord out;
  std::memset(&out, 0x55, sizeof(out));
  // One byte less than the 932 that must be present.
  EXPECT_FALSE(ReadGameStartRecord(wire.data(), 931, out));
  EXPECT_FALSE(ReadGameStartRecord(wire.data(), 0, out));
  EXPECT_FALSE(ReadGameStartRecord(nullptr, 948, out));
  EXPECT_EQ(out.head.nRound, 0x55555555);  // untouched

  ASSERT_TRUE(ReadGameStartRecord(wire.data(), 932, out));  // the read part alone
  EXPECT_EQ(out.flowers.nCounts[2], 1);
  // The destination held 0x55 bytes, so this zero was written by the reader for the part the
  // message did not contain.
  EXPECT_EQ(out.nReserved[0], 0);
  ASSERT_TRUE(ReadGameStartRecord(wire.data(), 948, out));
  EXPECT_EQ(out.nReserved[0], 99);
}

GameResultRecord SampleResult() {
  GameResultRecord r;
  // Clears every byte, so that fields not set below are zero and the record can be sent as raw
  // memory.
  std::memset(&r, 0, sizeof(r));
  r.nResultFlags = RESULT_FLAG_SELF_DRAWN;
  r.nSeatCount = 4;
  r.nRound = 7;
  r.nHandScore[0] = -30;
  r.nHandScore[2] = 30;
  r.nWinner[2] = 1;
  // No single seat pays for a self-drawn win, hence -1 rather than a seat number.
  r.nPayingSeat = -1;
  r.nFirstWinner = 2;
  r.nWinningTile = 57;
  SetLevelTitle(r, 0, "新手");
  SetLevelTitle(r, 2, "一二三四五六七八九十");  // 20 bytes: cut to 7 characters
  SetFanNameText(r);
  return r;
}

TEST(ResultRecord, FanNamesText) {
  const GameResultRecord r = SampleResult();
  // The eight names take 38 bytes and the separators between them 7; with 24 more separators that
  // is 69. Altogether 31 separators make 32 fields, of which the last 24 are empty.
  const std::string want = std::string("平胡|大胡|七对|豪华七对|天胡|地胡|抢杠胡|杠开") + std::string(24, '|');
  EXPECT_EQ(want.size(), 69u);
  EXPECT_EQ(FanNamesText(r), want);
  EXPECT_EQ(FanNameField(r, 0), "平胡");
  EXPECT_EQ(FanNameField(r, 3), "豪华七对");
  EXPECT_EQ(FanNameField(r, 7), "杠开");
  EXPECT_EQ(FanNameField(r, 8), "");
  EXPECT_EQ(FanNameField(r, 31), "");
  EXPECT_EQ(FanNameField(r, 32), "");  // past the last field
  EXPECT_EQ(FanNameField(r, -1), "");

  // Written over a record that was not zero-filled, the text stays inside its field.
  GameResultRecord dirty;
  std::memset(&dirty, 0x7A, sizeof(dirty));
  SetFanNameText(dirty);
  EXPECT_EQ(FanNamesText(dirty), want);
  // The rest of the field must be zeroed too, otherwise the 0x7A fill would be read as part of the
  // text.
  for (size_t i = want.size(); i < sizeof(dirty.szFanNames); ++i) EXPECT_EQ(dirty.szFanNames[i], 0) << i;
  EXPECT_EQ(dirty.nWord404, 0x7A7A7A7A);
}

TEST(ResultRecord, FanFieldsStepOverGbkSecondBytes) {
  GameResultRecord r{};
  // "丨" is 0xD8 0x7C in GBK: its second byte is the separator's value.
  CopyFieldText(r.szFanNames, sizeof(r.szFanNames), "\xD8\x7C|b");
  // A plain search for the separator byte would cut the character in half and return an empty
  // field 1; the reader has to move on two bytes after a lead byte.
  EXPECT_EQ(FanNameField(r, 0), "\xD8\x7C");
  EXPECT_EQ(FanNameField(r, 1), "b");
}

TEST(ResultRecord, LevelTitlesAreBounded) {
  GameResultRecord r = SampleResult();
  EXPECT_EQ(LevelTitleText(r, 0), "新手");
  // Seven characters take 14 of the 16 bytes. An eighth would fill the field and leave no room for
  // the terminating NUL.
  EXPECT_EQ(LevelTitleText(r, 2), "一二三四五六七");
  EXPECT_EQ(r.szLevelTitle[2][14], 0);
  EXPECT_EQ(r.szLevelTitle[2][15], 0);
  EXPECT_EQ(r.szLevelTitle[3][0], 0);
  EXPECT_FALSE(SetLevelTitle(r, 8, "x"));
  EXPECT_FALSE(SetLevelTitle(r, -1, "x"));
  EXPECT_EQ(LevelTitleText(r, 8), "");
  std::memset(r.szLevelTitle, 'L', sizeof(r.szLevelTitle));  // no NUL anywhere
  // Without a NUL the read ends at the field's 16 bytes, even for the last title.
  EXPECT_EQ(LevelTitleText(r, 7), std::string(16, 'L'));
}

TEST(ResultRecord, RoundTripWithSeatLines) {
  const GameResultRecord record = SampleResult();
  SeatResultRecord seats[4] = {};
  for (int s = 0; s < 4; ++s) {
    seats[s].nSeat = s;
    seats[s].nFans[0] = 2;
    seats[s].nFanTotal = 2 + s;
  }
  std::vector<unsigned char> wire(GameResultMessageSize(4));
  // 1652 bytes of result record plus four seat lines of 172 make 2340.
  ASSERT_EQ(wire.size(), 2340u);
  // The writer returns 0 for a buffer one byte short, for more than four seats, and for missing
  // seat lines when the count is above zero.
  EXPECT_EQ(WriteGameResult(wire.data(), wire.size() - 1, record, seats, 4), 0u);
  EXPECT_EQ(WriteGameResult(wire.data(), wire.size(), record, seats, 5), 0u);
  EXPECT_EQ(WriteGameResult(wire.data(), wire.size(), record, nullptr, 2), 0u);
  ASSERT_EQ(WriteGameResult(wire.data(), wire.size(), record, seats, 4), 2340u);

  GameResult out;
  ASSERT_TRUE(ReadGameResult(wire.data(), wire.size(), out));
  EXPECT_EQ(out.nSeatsRead, 4);
  // The sample leaves this count at zero; the writer fills it in from its own argument.
  EXPECT_EQ(out.record.nSeatRecordCount, 4);
  EXPECT_EQ(out.record.nFirstWinner, 2);
  EXPECT_EQ(out.record.nResultFlags, RESULT_FLAG_SELF_DRAWN);
  EXPECT_EQ(std::memcmp(out.seats, seats, sizeof(seats)), 0);
  EXPECT_EQ(FanNameField(out.record, 1), "大胡");
  EXPECT_EQ(ResultSeatCount(out.record), 4);
}

TEST(ResultRecord, HostileCountsAndLengths) {
  const GameResultRecord record = SampleResult();
  SeatResultRecord seats[4] = {};
  // Seat numbers from 10 upwards cannot be mistaken for the zeros expected in unused lines.
  for (int s = 0; s < 4; ++s) seats[s].nSeat = 10 + s;
  std::vector<unsigned char> full(GameResultMessageSize(4));
  WriteGameResult(full.data(), full.size(), record, seats, 4);
  // Byte offset of the seat line count, which the rows below overwrite with their own value.
  const size_t countAt = 4 * 181;

  struct Case {
    int32_t count;
    size_t length;
    bool ok;
    int kept;
  };
  // The count is limited to 0 to 4 before the length is checked. INT_MAX with 1652 bytes therefore
  // becomes 4, needs 2340 and fails, while the same clamped count passes when all four lines are
  // present. A negative count needs nothing beyond the 1652 bytes.
  const Case cases[] = {
      {4, 2340, true, 4},      {4, 2339, false, 0},     {4, 1651, false, 0},    {2, 1652 + 344, true, 2},
      {2, 1652 + 343, false, 0}, {0, 1652, true, 0},    {-5, 1652, true, 0},    {INT_MIN, 1652, true, 0},
      {1000000, 2340, true, 4},  // more seats announced than a table holds: the first 4
      {INT_MAX, 1652, false, 0},  {5, 1652 + 172 * 4, true, 4},
  };
  for (const Case& c : cases) {
    std::vector<unsigned char> body(full.begin(), full.begin() + std::min(full.size(), c.length));
    body.resize(c.length, 0);
    PutInt(body, countAt, c.count);
    GameResult out;
    std::memset(&out, 0x66, sizeof(out));
    // An exact-size heap copy lets the sanitizer see any read past the message.
    std::unique_ptr<unsigned char[]> exact(new unsigned char[c.length]);
    std::memcpy(exact.get(), body.data(), c.length);
    EXPECT_EQ(ReadGameResult(exact.get(), c.length, out) != FALSE, c.ok) << c.count << " / " << c.length;
    if (!c.ok) {
      // A refused message must leave the destination as it was, here still full of 0x66.
      EXPECT_EQ(out.nSeatsRead, 0x66666666);
      continue;
    }
    EXPECT_EQ(out.nSeatsRead, c.kept);
    // Lines beyond the kept ones must be zeroed, not left with the 0x66 fill.
    for (int s = 0; s < 4; ++s) EXPECT_EQ(out.seats[s].nSeat, s < c.kept ? 10 + s : 0) << s;
  }

  GameResult out;
  EXPECT_FALSE(ReadGameResult(nullptr, 2340, out));
  GameResultRecord odd = record;
  odd.nSeatCount = 99;
  // The table's seat count is clamped to 0 to 4 as well, whatever the record claims.
  EXPECT_EQ(ResultSeatCount(odd), 4);
  odd.nSeatCount = -3;
  EXPECT_EQ(ResultSeatCount(odd), 0);
}

TEST(FanValues, SlotTotalAddsPositivesAndMultipliesByNegatives) {
  EXPECT_EQ(kFanValueTable[FAN_PLAIN_WIN], 2);
  EXPECT_EQ(kFanValueTable[FAN_LUXURY_SEVEN_PAIRS], 16);
  EXPECT_EQ(kFanValueTable[FAN_ROBBING_KONG], -3);
  EXPECT_EQ(kFanValueTable[FAN_KONG_REPLACEMENT], -2);
  // Fan numbers from FAN_VARIANT_COUNT up have no value, so they would add nothing to a total.
  for (int fan = FAN_VARIANT_COUNT; fan < kFanCount; ++fan) EXPECT_EQ(kFanValueTable[fan], 0) << fan;

  struct Case {
    std::vector<int> fans;  // fan numbers scored, in slot order
    int total;
  };
  const Case cases[] = {
      {{}, 0},
      {{FAN_PLAIN_WIN}, 2},
      {{FAN_SEVEN_PAIRS, FAN_HEAVENLY_HAND}, 28},
      {{FAN_PLAIN_WIN, FAN_ROBBING_KONG}, 6},
      {{FAN_BIG_WIN, FAN_ROBBING_KONG, FAN_KONG_REPLACEMENT}, 24},
      {{FAN_ROBBING_KONG}, 0},  // a factor with nothing before it
  };
  for (const Case& c : cases) {
    int32_t slots[kFanCount] = {};
    // Each value goes into the slot of its fan number, so slot order decides the sum, not the
    // order in the row. Plain win and robbing a kong give 2 and then 2 * 3 = 6.
    for (int fan : c.fans) slots[fan] = kFanValueTable[fan];
    EXPECT_EQ(FanSlotTotal(slots), c.total) << c.fans.size();
  }
  // A factor before a value scales only what was added before it.
  int32_t slots[kFanCount] = {};
  slots[0] = -3;
  slots[1] = 4;
  // Going through the slots in order, 0 * 3 stays 0 and then 4 is added; scaling the finished sum
  // would give 12.
  EXPECT_EQ(FanSlotTotal(slots), 4);
  // Hostile slots stay within the int range.
  for (int32_t& v : slots) v = INT_MIN;
  // INT_MIN has no positive counterpart in an int, and multiplying INT_MAX would overflow, so the
  // total has to stop at INT_MAX.
  slots[0] = INT_MAX;
  EXPECT_EQ(FanSlotTotal(slots), INT_MAX);
}

TEST(TableState, SectionsFollowEachOther) {
  // The sections are plain int words: a word's index is its byte offset / 4.
  TableStateRecord r{};
  // Takes any field's address and returns its distance from the start of r in ints.
  auto word = [&r](const void* field) {
    return (static_cast<const char*>(field) - reinterpret_cast<const char*>(&r)) / 4;
  };
  EXPECT_EQ(word(&r.level0.nLastResult), 107);
  EXPECT_EQ(word(&r.level1.nTotalTiles), 111);
  // Checking the last element of an array catches a changed dimension as well as a shifted start.
  EXPECT_EQ(word(&r.level1.nHands[7][63]), 685);
  EXPECT_EQ(word(&r.level1.nBids[31][6]), 910);
  EXPECT_EQ(word(&r.level1.nCounts2[7][63]), 1427);
  EXPECT_EQ(word(&r.level1.nLastInt), 1436);
  EXPECT_EQ(word(&r.level2.nClaimTimeout), 5764 / 4);
  EXPECT_EQ(word(&r.level2.body.meldLists[MELD_LIST_PUNG].melds[0][0]), 6076 / 4);
  EXPECT_EQ(sizeof(r.level0), kTableStateLevel0Size);
}

TEST(FieldText, WritesAreCutAtCharacterBoundaries) {
  GameOptionRecord head;
  std::memset(&head, 0x7F, sizeof(head));
  // 29 ASCII bytes and then a two-byte character that would end on byte 31.
  SetGameIdText(head, std::string(29, 'a') + "中b");
  // 29 + 2 bytes and the NUL fill the 32-byte field exactly, so the b is dropped.
  EXPECT_EQ(GameIdText(head), std::string(29, 'a') + "中");
  SetGameIdText(head, std::string(30, 'a') + "中");
  EXPECT_EQ(GameIdText(head), std::string(30, 'a'));  // the character would leave no room for the NUL
  EXPECT_EQ(head.szGameId[30], 0);
  EXPECT_EQ(head.szGameId[31], 0);
  // The neighbouring data keeps its fill, so cutting the text did not write outside the field.
  EXPECT_EQ(head.nRound, 0x7F7F7F7F);
  SetGameIdText(head, "ab\xC4");  // a lead byte without its second byte is dropped
  EXPECT_EQ(GameIdText(head), "ab");
  std::memset(head.szGameId, 'g', sizeof(head.szGameId));
  // A field without a NUL is read up to its 32 bytes and no further.
  EXPECT_EQ(GameIdText(head), std::string(32, 'g'));
}

}  // namespace
