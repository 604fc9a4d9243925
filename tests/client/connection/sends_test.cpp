// Every request's body as the server logs it, what each send makes of its
// reply, and replies that are short, long or carry codes outside the table.
#include <gtest/gtest.h>

#include <functional>

#include "client/app/client_utils.h"
#include "tests/client/connection/conn_fixture.h"

namespace conn_test {
namespace {

using Sends = ConnectionTest;

// A table game's body: the own header, then recognisable bytes.
std::vector<uint8_t> GameBody(size_t n, uint8_t seed) {
  std::vector<uint8_t> b(n);
  // The cast keeps the low byte: with seed 1, byte 40 is 1 + 280 = 281, stored as 25. The step of
  // 7 makes shifted or mixed-up bodies visible.
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 7);
  const GameRequestHeader h{kUser, 7, 3, 0};
  // Overwrites the start of the pattern, so n must be at least the size of the header.
  std::memcpy(b.data(), &h, sizeof h);
  return b;
}

// The body has the full struct size whatever the count is. The connection works out from
// nTileCount how much of it to send.
std::vector<uint8_t> DiscardBody(int count, uint8_t seed) {
  std::vector<uint8_t> b = GameBody(sizeof(MJDiscardRequest), seed);
  std::memcpy(b.data() + offsetof(MJDiscardRequest, nTileCount), &count, 4);
  return b;
}

// Copies 4 * n bytes, so p must point to at least that many. The copy also allows byte buffers
// without int alignment.
std::vector<int32_t> Ints(const void* p, size_t n) {
  std::vector<int32_t> v(n);
  std::memcpy(v.data(), p, 4 * n);
  return v;
}

TEST_F(Sends, GenericRequestsAsTheServerLogsThem) {
  ASSERT_TRUE(Serve("generic_sends.txt"));
  // The old text proves that a successful request empties it.
  CString err = "stale";
  EXPECT_TRUE(conn.SendStart(&err));
  EXPECT_TRUE(err.IsEmpty());
  const std::string text = "你好" + std::string(70, 'x');  // 74 bytes: cut to 61
  EXPECT_TRUE(conn.SendChat(text.c_str()));
  EXPECT_TRUE(conn.CallPlayer(kOtherUser));
  // 4242 is in none of the fixture's records, yet the call is still sent: the leave request below
  // is found at index 5 only if both calls were logged.
  EXPECT_TRUE(conn.CallPlayer(4242));
  EXPECT_TRUE(conn.SendValue(77));
  EXPECT_TRUE(conn.LeaveGame(kOtherUser, 2));
  ExpectScriptPassed();

  GameChatRequest chat{};
  chat.head = {kUser, 7, 3, 0};
  GetMachineID(chat.szMachineId);
  EXPECT_NE(chat.szMachineId[0], '\0');
  // Only 61 bytes are copied. The rest of the field stays zero from the initializer and ends the
  // text.
  std::memcpy(chat.szText, text.data(), 61);
  EXPECT_EQ(LoggedBody(1), BytesOf(chat));

  LeaveGameRequest leave{};
  leave = {kOtherUser, 7, 3, 2, 1, 3, 0, kUser, {}, {}};
  // Filled in after the assignment above, which would otherwise clear the id again.
  GetMachineID(leave.szMachineId);
  EXPECT_EQ(LoggedBody(5), BytesOf(leave));
}

TEST_F(Sends, MahjongRequestsAsTheServerLogsThem) {
  ASSERT_TRUE(Serve("mj_sends.txt"));
  CString err;
  // The bodies must live until the end of the test, because the move log keeps bare pointers and
  // the last loop compares addresses.
  std::vector<std::vector<uint8_t>> bodies;  // what each send was given, in order
  auto body = [&](size_t n, uint8_t seed) -> const void* {
    bodies.push_back(GameBody(n, seed));
    return bodies.back().data();
  };
  bodies.reserve(32);
  BYTE out[64];
  int replyId = -5;

  EXPECT_TRUE(conn.AskKanPai());
  EXPECT_TRUE(conn.AnswerKanPai(2002, TRUE));
  EXPECT_TRUE(conn.SendPass(&err, body(40, 1)));
  EXPECT_EQ(conn.SendHu(&err, body(48, 2)), MJ_RESULT_OK);
  const void* hu = bodies.back().data();

  // The 0xAB fill shows how much a send writes. An exposed kong fills 32 bytes and leaves out[32]
  // alone, and the refused kong after it writes nothing.
  std::memset(out, 0xAB, sizeof out);
  EXPECT_TRUE(conn.SendKong(&err, MJ_EXPOSED_KONG, body(64, 3), out, &replyId));
  EXPECT_EQ(replyId, MJ_RESULT_OK);
  EXPECT_EQ(Ints(out, 8), (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(out[32], 0xAB);
  std::memset(out, 0xAB, sizeof out);
  EXPECT_FALSE(conn.SendKong(&err, MJ_CONCEALED_KONG, body(64, 4), out, &replyId));
  EXPECT_EQ(replyId, RESULT_OPERATE_FAILED);
  EXPECT_EQ(std::string(err.GetString()), "请求处理失败。");
  EXPECT_EQ(out[0], 0xAB);
  EXPECT_TRUE(conn.SendKong(&err, MJ_ADDED_KONG, body(64, 5), out, &replyId));
  EXPECT_TRUE(err.IsEmpty());

  // The wait code gives FALSE, yet the server did answer, so this body is still expected in the
  // move log.
  EXPECT_FALSE(conn.SendPeng(&err, &replyId, body(64, 6)));
  EXPECT_EQ(replyId, MJ_RESULT_WAIT);
  const void* peng = bodies.back().data();
  EXPECT_TRUE(conn.SendChi(&err, body(64, 7), &replyId));
  EXPECT_EQ(replyId, MJ_RESULT_OK);
  const void* chi = bodies.back().data();
  EXPECT_TRUE(conn.SendChiCall(&err, body(64, 8)));
  EXPECT_TRUE(conn.SendPengCall(&err, body(64, 9)));
  std::memset(out, 0xAB, sizeof out);
  EXPECT_TRUE(conn.SendKongCall(&err, body(64, 10), out));
  EXPECT_EQ(Ints(out, 12), (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
  EXPECT_EQ(out[48], 0xAB);

  bodies.push_back(DiscardBody(3, 11));
  const void* discard3 = bodies.back().data();
  EXPECT_TRUE(conn.SendDiscard(&err, discard3));
  bodies.push_back(DiscardBody(0, 12));
  const void* discard0 = bodies.back().data();
  EXPECT_FALSE(conn.SendDiscard(&err, discard0)) << "a refused discard is no success";
  bodies.push_back(DiscardBody(1000, 13));  // sent with 64 tiles at most
  // SendDiscardEx returns the server's code itself, where SendDiscard only tells success from
  // failure.
  EXPECT_EQ(conn.SendDiscardEx(&err, bodies.back().data()), MJ_RESULT_WAIT);
  bodies.push_back(DiscardBody(1, 14));
  EXPECT_TRUE(conn.SendAutoDiscard(&err, bodies.back().data()));

  std::memset(out, 0xAB, sizeof out);
  EXPECT_TRUE(conn.SendDraw(&err, body(96, 15), out));
  const void* draw = bodies.back().data();
  EXPECT_EQ(Ints(out, 4), (std::vector<int32_t>{0, 7, 20, 1}));
  EXPECT_TRUE(conn.SendAutoDraw(&err, body(96, 16)));
  EXPECT_TRUE(conn.SendFlowerReplace(&err, body(44, 17), out));
  const void* flower = bodies.back().data();
  EXPECT_EQ(Ints(out, 3), (std::vector<int32_t>{0, 44, 135}));
  EXPECT_TRUE(conn.ReportIdle());
  EXPECT_TRUE(conn.SendGameNotice(1));
  EXPECT_TRUE(conn.SendSignal());
  ExpectScriptPassed();
  EXPECT_EQ(app.networkErrors, 0);

  // The bodies the table game built, byte for byte and cut to their lengths.
  const std::vector<size_t> bodyMessages = {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
  // A discard is sent as 104 bytes plus 4 for each tile: 3 tiles give 116, none 104, one 108, and
  // a count of 1000 is limited to 64 tiles, 104 + 256 = 360.
  const std::vector<size_t> lengths = {40, 48, 64, 64, 64, 64, 64, 64, 64, 64, 116, 104, 360, 108, 96, 96, 44};
  ASSERT_EQ(bodies.size(), bodyMessages.size());
  for (size_t i = 0; i < bodies.size(); ++i) {
    SCOPED_TRACE(i);
    std::vector<uint8_t> want(bodies[i].begin(), bodies[i].begin() + static_cast<long>(lengths[i]));
    EXPECT_EQ(LoggedBody(bodyMessages[i]), want);
  }
  // The bodies this level builds itself: the header and the arguments.
  GameHeaderRequest head{};
  head.head = {kUser, 7, 3, 0};
  EXPECT_EQ(LoggedBody(0), BytesOf(head));
  MJKanPaiAnswer answer{};
  answer.head = head.head;
  answer.nAskingUserId = 2002;
  answer.nAllow = 1;
  EXPECT_EQ(LoggedBody(1), BytesOf(answer));
  head.nValue[0] = 1;
  // Message 19 is the idle report, so the notice with value 1 is number 20.
  EXPECT_EQ(LoggedBody(20), BytesOf(head));

  // Answered moves reach the move log with the body the caller gave and the
  // bytes that were sent, whatever the code.
  struct Move {
    int id;
    const void* body;
    size_t length;
  };
  // Seven sends are expected here, in sending order. The pass, the kongs, the call variants, the
  // automatic moves and SendDiscardEx add no entry.
  const std::vector<Move> want = {
      {MJ_HU, hu, 48},
      {MJ_PENG_MADE, peng, 64},
      {MJ_CHI_MADE, chi, 64},
      {MJ_TILE_DISCARDED, discard3, 116},
      {MJ_TILE_DISCARDED, discard0, 104},
      {MJ_TILE_DRAWN, draw, 96},
      {MJ_FLOWER_REPLACED, flower, 44},
  };
  ASSERT_EQ(game.moves.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(game.moves[i].id, want[i].id) << i;
    // Compares addresses, not contents: the log must receive the caller's own buffer.
    EXPECT_EQ(game.moves[i].body, want[i].body) << i;
    EXPECT_EQ(game.moves[i].length, want[i].length) << i;
  }
}

TEST_F(Sends, DrawAnsweredRefused) {
  ASSERT_TRUE(Serve("draw_refused.txt"));
  CString err;
  const std::vector<uint8_t> draw = GameBody(96, 1), flower = GameBody(44, 2);
  int32_t out[8] = {5, 5, 5, 5, 5, 5, 5, 5};
  EXPECT_FALSE(conn.SendDraw(&err, draw.data(), out));
  // A refused draw marks only out[1] with -1. The neighbouring 5 shows that no reply body was
  // copied over the buffer.
  EXPECT_EQ(out[1], -1);
  EXPECT_EQ(out[0], 5);
  // Set back to 5 so that the next -1 can only come from the flower replacement.
  out[1] = 5;
  EXPECT_FALSE(conn.SendFlowerReplace(&err, flower.data(), out));
  EXPECT_EQ(out[1], -1);
  EXPECT_TRUE(err.IsEmpty());
  ExpectScriptPassed();
  ASSERT_EQ(game.moves.size(), 2u);
  EXPECT_EQ(game.moves[0].id, MJ_TILE_DRAWN);
  EXPECT_EQ(game.moves[0].body, draw.data());
  EXPECT_EQ(game.moves[1].id, MJ_FLOWER_REPLACED);
  EXPECT_EQ(app.networkErrors, 0);
}

TEST_F(Sends, RepliesShorterOrLongerThanTheirLayout) {
  ASSERT_TRUE(Serve("short_replies.txt"));
  CString err;
  const std::vector<uint8_t> claim = GameBody(64, 1), draw = GameBody(96, 2);
  // Larger than the longest reply layout of 48 bytes, so the byte just behind each copy can be
  // checked.
  BYTE out[64];
  int replyId = 0;

  std::memset(out, 0xAB, sizeof out);  // 10 bytes came: the rest of the 32 is zero
  EXPECT_TRUE(conn.SendKong(&err, MJ_EXPOSED_KONG, claim.data(), out, &replyId));
  // The 10 bytes hold 5 and 6 in the first eight. The last two fall into the third int, which
  // still reads 0.
  EXPECT_EQ(Ints(out, 8), (std::vector<int32_t>{5, 6, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(out[32], 0xAB);

  std::memset(out, 0xAB, sizeof out);  // 20 bytes of 48
  EXPECT_TRUE(conn.SendKongCall(&err, claim.data(), out));
  EXPECT_EQ(Ints(out, 12), (std::vector<int32_t>{1, 2, 3, 4, 5, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(out[48], 0xAB);

  std::memset(out, 0xAB, sizeof out);  // no body at all
  // A reply without a body still counts as success, and the caller gets 32 zero bytes instead of
  // its old buffer contents.
  EXPECT_TRUE(conn.SendDraw(&err, draw.data(), out));
  EXPECT_EQ(Ints(out, 8), std::vector<int32_t>(8, 0));
  EXPECT_EQ(out[32], 0xAB);

  std::memset(out, 0xAB, sizeof out);  // 65536 bytes: 32 taken
  EXPECT_TRUE(conn.SendDraw(&err, draw.data(), out));
  EXPECT_EQ(Ints(out, 8), (std::vector<int32_t>{3, 17, 21, 0, 0, 0, 0, 0}));
  EXPECT_EQ(out[32], 0xAB);

  // 6000 bytes of table image: the 5012 of the image are taken, nothing past it.
  EXPECT_TRUE(conn.RefreshGameData());
  EXPECT_EQ(app.ImageInt(8), 9);
  // Index 5012 / 4 - 1 = 1252 is the last int of the image. Reading 0 there instead of guard bytes
  // shows that the copy reached the end.
  EXPECT_EQ(app.ImageInt(kEnterGameReplySize / 4 - 1), 0);
  EXPECT_TRUE(app.GuardIntact());
  ExpectScriptPassed();
  EXPECT_EQ(app.networkErrors, 0);
}

TEST_F(Sends, CodesOutsideTheTableLeaveTheTextAlone) {
  ASSERT_TRUE(Serve("hostile_replies.txt"));
  CString err = "stale";
  const std::vector<uint8_t> draw = GameBody(96, 1), hu = GameBody(48, 2);
  int32_t out[8] = {5, 5, 5, 5, 5, 5, 5, 5};
  // An unknown code differs from a refusal: out keeps all its values, without the -1 in out[1],
  // and the old text is emptied without a new one.
  EXPECT_FALSE(conn.SendDraw(&err, draw.data(), out));
  EXPECT_TRUE(err.IsEmpty());
  EXPECT_EQ(Ints(out, 8), std::vector<int32_t>(8, 5));
  EXPECT_FALSE(conn.AskLeave());
  err = "stale";
  // The code 777 is handed to the caller unchanged.
  EXPECT_EQ(conn.SendHu(&err, hu.data()), 777);
  EXPECT_TRUE(err.IsEmpty());
  int32_t kong[12] = {};
  EXPECT_TRUE(conn.SendKongCall(&err, GameBody(64, 3).data(), kong));
  EXPECT_EQ(kong[0], 1) << "the answer to an earlier message was taken";
  ExpectScriptPassed();
  // The draw and the hu are both logged although their codes are unknown, since being answered is
  // what counts.
  ASSERT_EQ(game.moves.size(), 2u);  // both were answered
  EXPECT_EQ(app.networkErrors, 0);

  // A generic request keeps the caller's text for a code without one.
  CString text = "kept";
  // No text belongs to 4242, so the caller's own stays. The known code after it replaces it.
  conn.ResultText(&text, 4242);
  EXPECT_STREQ(text, "kept");
  conn.ResultText(&text, RESULT_NO_LOOKON_SEAT);
  EXPECT_EQ(std::string(text.GetString()), "没有空余的旁观位置。");
}

}  // namespace
}  // namespace conn_test
