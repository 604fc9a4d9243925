/*
 * Checks the game protocol's catalogue and its body helpers against numbers written out here,
 * without a connection or a window. The catalogue tests compare messages in both directions, from
 * the pinned table to the catalogue and back, so a new message also needs its line here; others
 * cover request lengths, result texts and timeouts. The body tests hand the helpers raw bytes at
 * the exact length and one byte short, and counts that are too large or negative. The tests share
 * constant tables alone, so their order does not matter.
 */
#include "client/protocol/game_protocol.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "net/vek_wire.h"
#include "rules/records.h"

namespace {

// Every id and code with the number the protocol fixes for it, typed here
// from the protocol's tables rather than taken from the enums: the enums,
// the catalogue's names (which the test server's scripts use) and these
// numbers must all agree, so a mistyped id fails here and nowhere else.
struct Pinned {
  int value;  // the enum
  int number;
  const char* name;
};

const Pinned kPinnedIds[] = {
    {GAME_ENTER, 200110, "GAME_ENTER"},
    {GAME_CHECK_VERSION, 201001, "GAME_CHECK_VERSION"},
    {GAME_LEAVE, 201120, "GAME_LEAVE"},
    {GAME_ASK_LEAVE, 201130, "GAME_ASK_LEAVE"},
    {GAME_REFRESH_DATA, 201140, "GAME_REFRESH_DATA"},
    {GAME_START, 201160, "GAME_START"},
    {GAME_SEND_VALUE, 201180, "GAME_SEND_VALUE"},
    {GAME_CALL_PLAYER, 201200, "GAME_CALL_PLAYER"},
    {GAME_CHAT, 201210, "GAME_CHAT"},
    {GAME_ABORTED, 211000, "GAME_ABORTED"},
    {GAME_LOOKON_LEFT, 211020, "GAME_LOOKON_LEFT"},
    {GAME_HALL_FORWARD, 211025, "GAME_HALL_FORWARD"},
    {GAME_SCORES, 211030, "GAME_SCORES"},
    {GAME_STARTED, 211040, "GAME_STARTED"},
    {GAME_RESULT, 211080, "GAME_RESULT"},
    {GAME_SILVER_SHORT, 211110, "GAME_SILVER_SHORT"},
    {MJ_KANPAI_ASK, 221050, "MJ_KANPAI_ASK"},
    {MJ_KANPAI_ANSWER, 221052, "MJ_KANPAI_ANSWER"},
    {MJ_DISCARD, 221080, "MJ_DISCARD"},
    {MJ_KANPAI_RESULT, 221160, "MJ_KANPAI_RESULT"},
    {MJ_TILE_DISCARDED, 221170, "MJ_TILE_DISCARDED"},
    {MJ_OWN_HAND, 221200, "MJ_OWN_HAND"},
    {MJ_DRAW, 229000, "MJ_DRAW"},
    {MJ_PASS, 229005, "MJ_PASS"},
    {MJ_PENG_CALL, 229010, "MJ_PENG_CALL"},
    {MJ_KONG_CALL, 229015, "MJ_KONG_CALL"},
    {MJ_CHI_CALL, 229020, "MJ_CHI_CALL"},
    {MJ_PENG, 229025, "MJ_PENG"},
    {MJ_CHI, 229030, "MJ_CHI"},
    {MJ_EXPOSED_KONG, 229045, "MJ_EXPOSED_KONG"},
    {MJ_CONCEALED_KONG, 229047, "MJ_CONCEALED_KONG"},
    {MJ_ADDED_KONG, 229049, "MJ_ADDED_KONG"},
    {MJ_FLOWER_REPLACE, 229060, "MJ_FLOWER_REPLACE"},
    {MJ_HU, 229080, "MJ_HU"},
    {MJ_TILE_DRAWN, 229160, "MJ_TILE_DRAWN"},
    {MJ_TURN_TIMEOUT, 229165, "MJ_TURN_TIMEOUT"},
    {MJ_PENG_CALLED, 229170, "MJ_PENG_CALLED"},
    {MJ_CHI_CALLED, 229175, "MJ_CHI_CALLED"},
    {MJ_KONG_CALLED, 229180, "MJ_KONG_CALLED"},
    {MJ_PENG_MADE, 229185, "MJ_PENG_MADE"},
    {MJ_CHI_MADE, 229190, "MJ_CHI_MADE"},
    {MJ_EXPOSED_KONG_MADE, 229195, "MJ_EXPOSED_KONG_MADE"},
    {MJ_CONCEALED_KONG_MADE, 229197, "MJ_CONCEALED_KONG_MADE"},
    {MJ_ADDED_KONG_MADE, 229199, "MJ_ADDED_KONG_MADE"},
    {MJ_FLOWER_REPLACED, 229210, "MJ_FLOWER_REPLACED"},
    {MJ_IDLE_REPORT, 229405, "MJ_IDLE_REPORT"},
    {MJ_GAME_NOTICE, 229500, "MJ_GAME_NOTICE"},
    {MJ_SIGNAL, 229505, "MJ_SIGNAL"},
};

// The codes are not walked from the catalogue's side as the messages are; each is looked up by
// number and by name instead.
const Pinned kPinnedCodes[] = {
    {MJ_RESULT_OK, 10, "MJ_RESULT_OK"},
    {RESULT_OBJECT_NOT_EXIST, 1000, "RESULT_OBJECT_NOT_EXIST"},
    {RESULT_OBJECT_EXIST, 1001, "RESULT_OBJECT_EXIST"},
    {RESULT_OPERATE_FAILED, 1010, "RESULT_OPERATE_FAILED"},
    {RESULT_TIMEOUT, 1030, "RESULT_TIMEOUT"},
    {RESULT_NOT_CONNECTED, 1031, "RESULT_NOT_CONNECTED"},
    {RESULT_UNSUPPORTED, 10000, "RESULT_UNSUPPORTED"},
    {MJ_RESULT_REFUSED, 10100, "MJ_RESULT_REFUSED"},
    {GAME_ENTER_OK, 200500, "GAME_ENTER_OK"},
    {RESULT_AUTH_FAILED, 210008, "RESULT_AUTH_FAILED"},
    {RESULT_GAME_NOT_READY, 210010, "RESULT_GAME_NOT_READY"},
    {RESULT_NO_LOOKON_SEAT, 210020, "RESULT_NO_LOOKON_SEAT"},
    {RESULT_GAME_NOT_OVER, 210030, "RESULT_GAME_NOT_OVER"},
    {MJ_RESULT_WAIT, 210050, "MJ_RESULT_WAIT"},
    {RESULT_ENTER_FAILED, 210060, "RESULT_ENTER_FAILED"},
    {RESULT_ENTER_FAILED_2, 210070, "RESULT_ENTER_FAILED_2"},
    {MJ_RESULT_DRAW_REFUSED, 229101, "MJ_RESULT_DRAW_REFUSED"},
    {MJ_RESULT_DISCARD_REFUSED, 229450, "MJ_RESULT_DISCARD_REFUSED"},
};

TEST(ProtocolCatalogue, EveryIdAndCodeHasItsNumber) {
  for (const Pinned& p : kPinnedIds) {
    EXPECT_EQ(p.value, p.number) << p.name;
    const GameMessageInfo* m = FindGameMessage(p.number);
    ASSERT_NE(m, nullptr) << p.name;
    EXPECT_STREQ(m->name, p.name) << p.number;
  }
  // Nothing in the catalogue goes unpinned.
  size_t n = 0;
  const GameMessageInfo* all = GameMessages(&n);
  for (size_t i = 0; i < n; ++i) {
    bool pinned = false;
    // Number and name must match in the same pinned line. With the loop above this makes both sets
    // equal: each pinned id is in the catalogue, and each entry of the catalogue is pinned.
    for (const Pinned& p : kPinnedIds) pinned = pinned || (p.number == all[i].id && std::strcmp(p.name, all[i].name) == 0);
    EXPECT_TRUE(pinned) << all[i].name << " " << all[i].id;
  }
  for (const Pinned& p : kPinnedCodes) {
    EXPECT_EQ(p.value, p.number) << p.name;
    ASSERT_NE(ResultCodeName(p.number), nullptr) << p.name;
    EXPECT_STREQ(ResultCodeName(p.number), p.name) << p.number;
    int code = 0;
    EXPECT_TRUE(FindResultCode(p.name, &code)) << p.name;
    EXPECT_EQ(code, p.number) << p.name;
  }
  // The connection's own events travel as ids 1 and 2.
  EXPECT_EQ(VEK_EVENT_CLOSED, 1);
  EXPECT_EQ(VEK_EVENT_ERROR, 2);
}

struct RequestCase {
  int id;
  // Body length in bytes; -1 stands for a length that depends on the content, as for MJ_DISCARD,
  // which DiscardRequestBytes works out from the tile count.
  int bytes;
  BOOL waits;
  // Zero for none. In the cases below a nonzero id goes with a request that waits, but not each
  // waiting request has one; MJ_HU names its own id.
  int queueId;
};

TEST(ProtocolCatalogue, RequestsCarryTheirLengthWaitAndQueueId) {
  const RequestCase cases[] = {
      {GAME_CHECK_VERSION, 0, TRUE, 0},
      {GAME_ENTER, 208, TRUE, 0},
      {GAME_LEAVE, 96, FALSE, 0},
      {GAME_ASK_LEAVE, 32, TRUE, 0},
      {GAME_REFRESH_DATA, 32, TRUE, 0},
      {GAME_START, 32, FALSE, 0},
      {GAME_SEND_VALUE, 36, FALSE, 0},
      {GAME_CALL_PLAYER, 40, FALSE, 0},
      {GAME_CHAT, 128, FALSE, 0},
      {MJ_KANPAI_ASK, 32, FALSE, 0},
      {MJ_KANPAI_ANSWER, 40, FALSE, 0},
      {MJ_DISCARD, -1, TRUE, MJ_TILE_DISCARDED},
      {MJ_DRAW, 96, TRUE, MJ_TILE_DRAWN},
      {MJ_PASS, 40, FALSE, 0},
      {MJ_PENG_CALL, 64, FALSE, 0},
      {MJ_KONG_CALL, 64, TRUE, 0},
      {MJ_CHI_CALL, 64, FALSE, 0},
      {MJ_PENG, 64, TRUE, MJ_PENG_MADE},
      {MJ_CHI, 64, TRUE, MJ_CHI_MADE},
      {MJ_EXPOSED_KONG, 64, TRUE, 0},
      {MJ_CONCEALED_KONG, 64, TRUE, 0},
      {MJ_ADDED_KONG, 64, TRUE, 0},
      {MJ_FLOWER_REPLACE, 44, TRUE, MJ_FLOWER_REPLACED},
      {MJ_HU, 48, TRUE, MJ_HU},
      {MJ_IDLE_REPORT, 32, TRUE, 0},
      {MJ_GAME_NOTICE, 32, FALSE, 0},
      {MJ_SIGNAL, 32, FALSE, 0},
  };
  for (const RequestCase& c : cases) {
    const GameMessageInfo* m = FindGameMessage(c.id);
    ASSERT_NE(m, nullptr) << c.id;
    // Rules out one kind instead of asking for one, because some ids go both ways: GAME_START,
    // GAME_CALL_PLAYER, GAME_CHAT and MJ_GAME_NOTICE also have a minimum length as notifications
    // further down.
    EXPECT_NE(m->kind, MessageKind::Notification) << m->name;
    EXPECT_EQ(m->requestBytes, c.bytes) << m->name;
    EXPECT_EQ(m->waits, c.waits) << m->name;
    EXPECT_EQ(m->queueId, c.queueId) << m->name;
  }
}

TEST(ProtocolCatalogue, NamesAndUnknownIds) {
  EXPECT_STREQ(GameMessageName(229505), "MJ_SIGNAL");
  EXPECT_STREQ(GameMessageName(211040), "GAME_STARTED");
  EXPECT_STREQ(GameMessageName(229199), "MJ_ADDED_KONG_MADE");
  // Numbers that must not be found as messages: the connection's events 1 and 2, result codes such
  // as 200500 and 229101, and 229506, one past MJ_SIGNAL.
  for (int id : {0, 1, 2, 10, 200500, 210030, 229101, 229506, -1}) EXPECT_EQ(FindGameMessage(id), nullptr) << id;
  size_t n = 0;
  const GameMessageInfo* all = GameMessages(&n);
  ASSERT_GT(n, 40u);
  // Compares addresses, not contents: the lookup must give the catalogue's own entry, and two
  // entries with the same id would fail here.
  for (size_t i = 0; i < n; ++i) EXPECT_EQ(FindGameMessage(all[i].id), &all[i]) << all[i].name;
}

TEST(ProtocolCatalogue, ResultTextsAndCodesWithout) {
  const std::pair<int, std::string> texts[] = {
      {1000, "对象不存在。"},
      {1001, "对象已存在。"},
      {1010, "请求处理失败。"},
      {1030, "请求处理超时。"},
      {1031, "与服务器连接已经断开。"},
      {10000, "不支持的请求。"},
      {210008, "用户认证失败。"},
      {210010, "游戏还没有准备好,请稍候再旁观。"},
      {210020, "没有空余的旁观位置。"},
      {210060, "进入游戏失败，请重新开始。"},
      {210070, "进入游戏失败，请重新开始。"},
  };
  for (const auto& [code, text] : texts) {
    ASSERT_NE(ResultText(code), nullptr) << code;
    EXPECT_EQ(std::string(ResultText(code)), text) << code;
  }
  // No text means nullptr, not an empty string, so a caller must test the result before showing
  // it.
  for (int code : std::initializer_list<int>{0, MJ_RESULT_OK, GAME_ENTER_OK, RESULT_GAME_NOT_OVER, MJ_RESULT_DRAW_REFUSED, MJ_RESULT_WAIT,
                   MJ_RESULT_REFUSED, MJ_RESULT_DISCARD_REFUSED, 1002})
    EXPECT_EQ(ResultText(code), nullptr) << code;
  EXPECT_EQ(std::string(kSendFailedText), "请求发送失败。");
}

TEST(ProtocolCatalogue, TimeoutsBySecond) {
  EXPECT_EQ(GetRequestTimeout(GAME_CHECK_VERSION), 15);
  EXPECT_EQ(GetRequestTimeout(GAME_ASK_LEAVE), 5);
  // 12345 is no message at all and gets the same ten seconds as the others in this list, so ten is
  // the default.
  for (int id : std::initializer_list<int>{GAME_ENTER, GAME_REFRESH_DATA, MJ_DRAW, MJ_HU, MJ_IDLE_REPORT, 12345})
    EXPECT_EQ(GetRequestTimeout(id), 10) << id;
}

TEST(ProtocolCatalogue, GreetingFramesAsTwentyFiveBytes) {
  CVekBuffer raw;
  ASSERT_TRUE(VekBuildRaw(kGreeting, kGreetingLength, raw));
  ASSERT_EQ(raw.GetSize(), 25u);
  // The length comes first, four bytes with the lowest first, and does not count itself: 4 bytes
  // of length and 21 of text with its terminator make 25.
  const BYTE head[4] = {21, 0, 0, 0};
  EXPECT_EQ(std::memcmp(raw.GetData(), head, 4), 0);
  EXPECT_EQ(std::memcmp(raw.GetData(4), "Jkatd! Cufdbkcupikp.", 21), 0);  // the NUL included
}

TEST(ProtocolBodies, DiscardLengthFollowsItsCountWithinTheBody) {
  // The length is 104 + 4 × count with the count held between 0 and 64: 3 tiles give 116, 64 give
  // 360.
  EXPECT_EQ(DiscardRequestBytes(0), 104);
  EXPECT_EQ(DiscardRequestBytes(1), 108);
  EXPECT_EQ(DiscardRequestBytes(3), 116);
  EXPECT_EQ(DiscardRequestBytes(64), 360);
  // A count the body cannot carry never makes the sender read past it.
  EXPECT_EQ(DiscardRequestBytes(65), 360);
  // Times four, 0x40000000 is 2 to the 32nd and would not fit 32 bits, so the count has to be
  // limited before it is multiplied.
  EXPECT_EQ(DiscardRequestBytes(0x40000000), 360);
  EXPECT_EQ(DiscardRequestBytes(-3), 104);

  MJDiscardRequest body{};
  body.nTileCount = 1;
  body.nTiles[0] = 42;
  // This form also takes the number of bytes at hand. Fewer than the fixed 104, or a null body,
  // give 0.
  EXPECT_EQ(DiscardRequestBytes(&body, sizeof body), 108);
  EXPECT_EQ(DiscardRequestBytes(&body, 103), 0);
  EXPECT_EQ(DiscardRequestBytes(nullptr, 360), 0);
}

TEST(ProtocolBodies, ChatAndMachineIdTextsStayInsideTheirFields) {
  GameChatRequest chat;
  // The struct starts full of 0x55, so the zeros found behind the text prove that SetChatText
  // clears the rest of the field and leaves no old bytes in it.
  std::memset(&chat, 0x55, sizeof chat);
  const std::string longLine(70, 'a');
  SetChatText(chat, longLine.c_str());
  EXPECT_EQ(std::string(chat.szText), std::string(61, 'a'));
  for (size_t i = 61; i < sizeof chat.szText; ++i) EXPECT_EQ(chat.szText[i], 0) << i;
  // A GBK character across the cut loses its second byte, as the server reads it.
  const std::string wide = std::string(60, 'b') + "中";
  SetChatText(chat, wide.c_str());
  // 60 letters and the two bytes of 中 make 62; the field takes 61 and a terminator, so the
  // character's first byte stays.
  EXPECT_EQ(std::strlen(chat.szText), 61u);
  EXPECT_EQ(chat.szText[60], wide[60]);
  SetChatText(chat, "hi");
  EXPECT_STREQ(chat.szText, "hi");
  EXPECT_EQ(chat.szText[2], 0);

  std::memset(chat.szMachineId, 0x55, sizeof chat.szMachineId);
  SetMachineIdText(chat.szMachineId, std::string(40, 'm').c_str());
  EXPECT_EQ(std::strlen(chat.szMachineId), 31u);
  SetMachineIdText(chat.szMachineId, nullptr);
  EXPECT_EQ(chat.szMachineId[0], 0);
}

TEST(ProtocolBodies, CountedNotificationsStayInsideTheirBody) {
  std::vector<BYTE> scores(20 + 52 * 2, 0);
  int32_t n = 2;
  std::memcpy(scores.data(), &n, 4);
  EXPECT_EQ(ScoreEntryCount(scores.data(), scores.size()), 2);
  EXPECT_TRUE(IsNotificationLongEnough(GAME_SCORES, scores.data(), scores.size()));
  // One byte short leaves (123 - 20) / 52 = 1 whole entry. The two helpers answer differently: the
  // count is cut to what fits, while the length check refuses the body because it announces two.
  EXPECT_EQ(ScoreEntryCount(scores.data(), scores.size() - 1), 1);
  EXPECT_FALSE(IsNotificationLongEnough(GAME_SCORES, scores.data(), scores.size() - 1));
  n = 0;
  std::memcpy(scores.data(), &n, 4);
  EXPECT_EQ(ScoreEntryCount(scores.data(), 20), 0);
  EXPECT_TRUE(IsNotificationLongEnough(GAME_SCORES, scores.data(), 20));
  n = -1;
  std::memcpy(scores.data(), &n, 4);
  EXPECT_EQ(ScoreEntryCount(scores.data(), scores.size()), 0);
  EXPECT_FALSE(IsNotificationLongEnough(GAME_SCORES, scores.data(), scores.size()));

  MJOwnHandNotice hand{};
  hand.nCount = 40;
  // The result is the smallest of three: the stated count, the limit of 32, and the whole tiles in
  // the bytes after the first 12. With 13 stated, 64 bytes give 13 and 32 bytes give 5.
  EXPECT_EQ(OwnHandCount(&hand, sizeof hand), 32);
  hand.nCount = 13;
  EXPECT_EQ(OwnHandCount(&hand, 12 + 4 * 13), 13);
  EXPECT_EQ(OwnHandCount(&hand, 12 + 4 * 5), 5);
  hand.nCount = -2;
  EXPECT_EQ(OwnHandCount(&hand, sizeof hand), 0);
  EXPECT_EQ(OwnHandCount(&hand, 8), 0);
}

TEST(ProtocolBodies, NotificationMinimumsAreTheFieldsTheHandlersRead) {
  const std::pair<int, size_t> minimums[] = {
      {GAME_START, 16},          {GAME_CALL_PLAYER, 20},     {GAME_CHAT, 48},
      {GAME_ABORTED, 28},        {GAME_LOOKON_LEFT, 4},      {GAME_SILVER_SHORT, 4},
      {GAME_STARTED, 932},       {MJ_KANPAI_RESULT, 24},     {MJ_TILE_DISCARDED, 88},
      {MJ_TILE_DRAWN, 12},       {MJ_PENG_CALLED, 16},       {MJ_KONG_CALLED, 32},
      {MJ_PENG_MADE, 32},        {MJ_CHI_MADE, 32},          {MJ_EXPOSED_KONG_MADE, 48},
      {MJ_CONCEALED_KONG_MADE, 48}, {MJ_ADDED_KONG_MADE, 48}, {MJ_FLOWER_REPLACED, 28},
      {MJ_OWN_HAND, 12},         {MJ_GAME_NOTICE, 20},
  };
  // Zeros keep a count inside the body at 0, so MJ_OWN_HAND needs just its first 12 bytes; 2000
  // bytes cover the longest minimum, 932.
  std::vector<BYTE> body(2000, 0);
  for (const auto& [id, min] : minimums) {
    EXPECT_TRUE(IsNotificationLongEnough(id, body.data(), min)) << GameMessageName(id);
    EXPECT_FALSE(IsNotificationLongEnough(id, body.data(), min - 1)) << GameMessageName(id);
  }
  // Bodies the handlers never read, and ids nobody handles, always pass.
  EXPECT_TRUE(IsNotificationLongEnough(MJ_TURN_TIMEOUT, nullptr, 0));
  EXPECT_TRUE(IsNotificationLongEnough(MJ_IDLE_REPORT, nullptr, 0));
  // An id the catalogue lacks passes even with a null body of size 0, so the check must not read
  // the body before it knows the id.
  EXPECT_TRUE(IsNotificationLongEnough(777, nullptr, 0));
}

TEST(ProtocolBodies, ResultMinimumCountsItsSeatLines) {
  // Sized for four seat lines, the number the record states. One byte less is refused, and so is a
  // body shorter than the fixed part.
  std::vector<BYTE> body(GameResultMessageSize(4), 0);
  GameResultRecord record{};
  record.nSeatRecordCount = 4;
  std::memcpy(body.data(), &record, sizeof record);
  EXPECT_TRUE(IsNotificationLongEnough(GAME_RESULT, body.data(), body.size()));
  EXPECT_FALSE(IsNotificationLongEnough(GAME_RESULT, body.data(), body.size() - 1));
  EXPECT_FALSE(IsNotificationLongEnough(GAME_RESULT, body.data(), kGameResultFixedSize - 1));
  record.nSeatRecordCount = 0;
  // The body holds a copy, so the changed count has to be written into it again; with no seat
  // lines the fixed part alone is long enough.
  std::memcpy(body.data(), &record, sizeof record);
  EXPECT_TRUE(IsNotificationLongEnough(GAME_RESULT, body.data(), kGameResultFixedSize));
}

}  // namespace
