/*
 * Checks the server's script language without a connection. ParseScript turns text into steps, or
 * into an error that names the line, and BuildBody turns the body tokens of one step into the
 * bytes to send. The Body helper runs both on a single "send 1" line, and IntAt reads 32-bit words
 * back out of the result. Built records are also read with the protocol's own readers, so a change
 * to a record's layout has to be made in the builder and the reader together.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "client/protocol/game_protocol.h"
#include "platform/kernel/gbk.h"
#include "rules/records.h"
#include "tools/game_server/script.h"

namespace game_server {
namespace {

// Parses the tokens as the body of one send step and builds it; echo stands for the request body
// that the echo token copies. A parse or build error is recorded as a test failure, and the caller
// still gets a vector back, empty if parsing failed.
std::vector<uint8_t> Body(const std::string& line, const std::vector<uint8_t>& echo = {}) {
  Script s;
  std::string error;
  EXPECT_TRUE(ParseScript("send 1 " + line, &s, &error)) << error;
  std::vector<uint8_t> out;
  if (s.steps.size() == 1) {
    EXPECT_TRUE(BuildBody(s.steps[0].body, echo, &out, &error)) << error;
  }
  return out;
}

// The index counts 4-byte words, so i = 2 reads bytes 8 to 11. A word past the end reads as 0, so
// where 0 would pass, the size has to be checked as well.
int32_t IntAt(const std::vector<uint8_t>& b, size_t i) {
  int32_t v = 0;
  if (4 * i + 4 <= b.size()) std::memcpy(&v, b.data() + 4 * i, 4);
  return v;
}

TEST(GameServerScript, StepsAndNamesParse) {
  Script s;
  std::string error;
  ASSERT_TRUE(ParseScript("# a comment\n\n"
                          "expect GAME_ENTER len=208 i0=1001 reply=1 !timeout=500  # trailing comment\n"
                          "reply GAME_ENTER_OK record=enter\n"
                          "send 229160 i0=3 i1=-1 !split=9\n"
                          "wait 20\nclose\naccept\nexpect close\nraw hex=0102 !close\n",
                          &s, &error))
      << error;
  ASSERT_EQ(s.steps.size(), 8u);
  EXPECT_EQ(s.steps[0].kind, StepKind::Expect);
  EXPECT_EQ(s.steps[0].id, GAME_ENTER);
  EXPECT_EQ(s.steps[0].line, 3);
  // The matchers are len, i0 and reply; !timeout is kept apart in timeoutMs.
  EXPECT_EQ(s.steps[0].matchers.size(), 3u);
  EXPECT_EQ(s.steps[0].timeoutMs, 500);
  EXPECT_EQ(s.steps[1].kind, StepKind::Reply);
  EXPECT_EQ(s.steps[1].id, GAME_ENTER_OK);
  EXPECT_EQ(s.steps[2].faults.split, 9);
  // A wait step keeps its milliseconds in id.
  EXPECT_EQ(s.steps[3].id, 20);
  EXPECT_EQ(s.steps[6].kind, StepKind::ExpectClose);
  EXPECT_TRUE(s.steps[7].faults.closeAfter);
}

TEST(GameServerScript, BadLinesNameTheirLine) {
  const std::pair<const char*, const char*> bad[] = {
      {"jump 3", "line 1: unknown step jump"},
      {"expect", "line 1: expect needs an id"},
      {"expect NO_SUCH_ID", "line 1: expect needs an id"},
      {"\nexpect 1 len=x", "line 2: bad matcher len=x"},
      {"send 1 hex=abc", "line 1: bad hex abc"},
      {"send 1 hex=zz", "line 1: bad hex zz"},
      {"send 1 banker=0", "line 1: unknown field banker"},
      {"send 1 record=start nosuch=1", "line 1: unknown field nosuch of record start"},
      {"send 1 record=table", "line 1: unknown record table"},
      {"send 1 i99999=1", "line 1: bad ints in i99999=1"},
      {"send 1 size=-4", "line 1: bad size -4"},
      {"send 1 !explode", "line 1: unknown fault !explode"},
      {"send 1 !dup=0", "line 1: unknown fault !dup=0"},
      {"reply 10 i0=1,,2", "line 1: bad ints in i0=1,,2"},
      {"wait forever", "line 1: wait needs milliseconds"},
      {"close now", "line 1: unknown step close"},
      {"send 1 text@0=\xB4\xF3", "line 1: text without a GBK form in text@0=\xB4\xF3"},  // GBK, not UTF-8
      {"send 1 text@0=\xF0\x9F\x98\x80", "line 1: text without a GBK form in text@0=\xF0\x9F\x98\x80"},
  };
  for (const auto& [text, why] : bad) {
    Script s;
    std::string error;
    EXPECT_FALSE(ParseScript(text, &s, &error)) << text;
    EXPECT_EQ(error, why) << text;
  }
}

TEST(GameServerScript, BodyTokensApplyInOrder) {
  EXPECT_TRUE(Body("").empty());
  // i2 places its list from word 2 on, so three values fill words 2 to 4 and the body grows to 5 *
  // 4 = 20 bytes, with zeros in the gap. 0xFFFFFFFE is accepted as the bits of -2.
  std::vector<uint8_t> b = Body("i2=7,-1,0xFFFFFFFE");
  ASSERT_EQ(b.size(), 20u);
  EXPECT_EQ(IntAt(b, 0), 0);
  EXPECT_EQ(IntAt(b, 2), 7);
  EXPECT_EQ(IntAt(b, 3), -1);
  EXPECT_EQ(IntAt(b, 4), -2);
  EXPECT_EQ(Body("i0=1 size=2").size(), 2u);  // size cuts
  // Given first, size makes room, and i0 then writes inside it without changing the length.
  EXPECT_EQ(Body("size=64 i0=1").size(), 64u);
  b = Body("text@48=hello size=128");
  ASSERT_EQ(b.size(), 128u);
  // Six bytes take in the zero that ends the text.
  EXPECT_EQ(std::memcmp(b.data() + 48, "hello", 6), 0);
  // Script text is UTF-8 and reaches the wire as GBK (literals here are GBK at run time).
  b = Body(platform::FromU8(u8"size=128 text@48=大家好<c=255><z=1>"));
  ASSERT_EQ(b.size(), 128u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data()) + 48), "大家好<c=255><z=1>");
  EXPECT_EQ(Body("hex=0aff hex=01"), (std::vector<uint8_t>{0x0a, 0xff, 0x01}));
  // The echoed four bytes come first, then i1 writes the second word and grows the body to eight.
  EXPECT_EQ(Body("echo i1=9", {1, 0, 0, 0}), (std::vector<uint8_t>{1, 0, 0, 0, 9, 0, 0, 0}));
}

TEST(GameServerScript, RecordBuildersGiveWholeRecords) {
  std::vector<uint8_t> b = Body("record=version");
  ASSERT_EQ(b.size(), sizeof(GameVersionReply));
  EXPECT_EQ(IntAt(b, 0), kProtocolMajor);
  EXPECT_EQ(IntAt(b, 1), kProtocolMinor);

  b = Body("record=enter banker=2");
  ASSERT_EQ(b.size(), kEnterGameReplySize);
  EnterGameReply image;
  // The reader returns the bytes it used, so this shows that it takes up the whole built record.
  ASSERT_EQ(ReadEnterGameReply(b.data(), b.size(), image), kEnterGameReplySize);
  EXPECT_EQ(image.head.nBanker, 2);
  EXPECT_EQ(image.head.nState & 1, 1);

  b = Body("record=start hand=5,6 handcounts=13,14");
  GameStartRecord start;
  ASSERT_TRUE(ReadGameStartRecord(b.data(), b.size(), start));
  EXPECT_EQ(b.size(), kGameStartRecordSize);
  EXPECT_EQ(start.nOwnHand[0], 5);
  EXPECT_EQ(start.nOwnHand[1], 6);
  // Places the hand= list does not fill hold -1, the mark for no tile.
  EXPECT_EQ(start.nOwnHand[2], -1);
  EXPECT_EQ(start.nHandCounts[1], 14);

  b = Body("record=result firstwinner=2 tile=105");
  EXPECT_TRUE(IsNotificationLongEnough(GAME_RESULT, b.data(), b.size()));
  GameResult result;
  ASSERT_TRUE(ReadGameResult(b.data(), b.size(), result));
  EXPECT_EQ(result.nSeatsRead, 4);
  EXPECT_EQ(result.record.nFirstWinner, 2);
  EXPECT_EQ(result.record.nWinningTile, 105);
  EXPECT_EQ(LevelTitleText(result.record, 0), "新手");

  b = Body("record=draw tile=7 wallplace=20");
  ASSERT_EQ(b.size(), sizeof(MJDrawAnswer));
  EXPECT_EQ(IntAt(b, 1), 7);
  EXPECT_EQ(IntAt(b, 2), 20);
}

}  // namespace
}  // namespace game_server
