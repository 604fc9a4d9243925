/*
 * Runs the game server inside the test and drives it with a bare wire client, checking both the
 * packets that arrive and the lines the server logs. A script tells the server which request to
 * expect and what to send, so a test must send its requests in the script's order; one that does
 * not fit ends the script as failed. The fixture's server and client serve tests built on one
 * script, while loops over several scripts make a fresh pair for each. Later tests turn to broken
 * replies, broken client input and a second connection.
 */
#include <chrono>
#include <cstring>
#include <functional>
#include <string>

#include "net/vek_wire.h"
#include "rules/records.h"
#include "tests/tools/game_server/fixture.h"

namespace game_server_test {
namespace {

using Kind = WireEvent::Kind;

TEST_F(ServerTest, VersionCheckAcceptedAndTooOld) {
  // Both scripts answer the same request with MJ_RESULT_OK's kind of reply; what differs is the
  // version in the body, 1.2 or 2.0. Judging it is left to the receiver.
  const struct {
    const char* script;
    int major, minor;
  } cases[] = {{"version_ok.txt", 1, 2}, {"version_old.txt", 2, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    game_server::GameServer s;
    ASSERT_TRUE(Started(s, ReadScript(c.script)));
    WireClient cl;
    ASSERT_TRUE(Greeted(cl, s.Port()));
    const WireEvent e = cl.Request(GAME_CHECK_VERSION, {});
    ASSERT_EQ(e.kind, Kind::Reply);
    EXPECT_EQ(e.messageId, 1);
    ASSERT_EQ(e.body.size(), sizeof(GameVersionReply));
    EXPECT_EQ(IntOf(e.body, 0), c.major);
    EXPECT_EQ(IntOf(e.body, 1), c.minor);
    // Failed is asked only after the script has finished, since a later step could still fail it.
    ASSERT_TRUE(s.WaitFinished(5000));
    EXPECT_FALSE(s.Failed());
    // The request travelled with no body at all and asked for the reply.
    EXPECT_TRUE(s.WaitForLine("recv id=201001 GAME_CHECK_VERSION msg=1 reply=1 len=0 body=", 3000));
  }
}

TEST_F(ServerTest, EnteringAnIdleTableGivesAnEmptyReply) {
  Begin(ReadScript("enter_empty.txt"));
  // The script wants the version check before the enter request. It also uses up message id 1,
  // which is why the enter reply carries 2.
  ASSERT_EQ(client.Request(GAME_CHECK_VERSION, {}).kind, Kind::Reply);
  const WireEvent e = client.Request(GAME_ENTER, EnterBody());
  ASSERT_EQ(e.kind, Kind::Reply);
  EXPECT_EQ(e.id, GAME_ENTER_OK);
  EXPECT_EQ(e.messageId, 2);
  EXPECT_TRUE(e.body.empty());
  ExpectScriptPassed();
}

TEST_F(ServerTest, EnteringARunningHandGivesTheImageInTwoPieces) {
  Begin(ReadScript("enter_running.txt"));
  ASSERT_EQ(client.Request(GAME_CHECK_VERSION, {}).kind, Kind::Reply);
  // The version reply has already left its header in the list, so the pieces of the enter reply
  // are counted from here.
  const size_t before = client.Headers().size();
  const WireEvent e = client.Request(GAME_ENTER, EnterBody());
  ASSERT_EQ(e.kind, Kind::Reply);
  EXPECT_EQ(e.id, GAME_ENTER_OK);
  ASSERT_EQ(e.body.size(), kEnterGameReplySize);
  const std::vector<VekPacketHeader>& h = client.Headers();
  // The enter record does not fit in one packet. Its pieces are numbered from 1, only the second
  // is marked as last, and the packet serial goes up by one between them.
  ASSERT_EQ(h.size() - before, 2u);
  EXPECT_EQ(h[before].nType, VEK_PACKET_RESPONSE);
  EXPECT_EQ(h[before].nMessageId, 2);
  EXPECT_EQ(h[before].nLastPiece, 0);
  EXPECT_EQ(h[before + 1].nPieceIndex, 2);
  EXPECT_EQ(h[before + 1].nLastPiece, 1);
  EXPECT_EQ(h[before + 1].nSerial, h[before].nSerial + 1);

  EnterGameReply image;
  InitEnterGameReply(image);
  ASSERT_EQ(ReadEnterGameReply(e.body.data(), e.body.size(), image), kEnterGameReplySize);
  EXPECT_EQ(image.head.nState & 1, 1);  // a hand is running
  EXPECT_EQ(image.nOwnHand[0], 0);
  // A hand of 13 tiles fills places 0 to 12, and place 13 holds -1 for no tile.
  EXPECT_EQ(image.nOwnHand[12], 36);
  EXPECT_EQ(image.nOwnHand[13], -1);
  // The script gives chair 2 one pung and chair 1 one flower, which shows that the lists are
  // filled for the right chairs.
  EXPECT_EQ(MeldCount(image.body.meldLists[MELD_LIST_PUNG], 2), 1);
  EXPECT_EQ(ListTileCount(image.body.flowers, 1), 1);
  ExpectScriptPassed();
}

TEST_F(ServerTest, AskToLeaveAnsweredNotOverOtherwiseOrNotAtAll) {
  const struct {
    const char* script;
    Kind kind;
    int code;
  } cases[] = {
      {"ask_leave_not_over.txt", Kind::Reply, RESULT_GAME_NOT_OVER},
      {"ask_leave_free.txt", Kind::Reply, MJ_RESULT_OK},
      {"ask_leave_silent.txt", Kind::Timeout, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    game_server::GameServer s;
    ASSERT_TRUE(Started(s, ReadScript(c.script)));
    WireClient cl;
    ASSERT_TRUE(Greeted(cl, s.Port()));
    ASSERT_EQ(cl.Request(GAME_CHECK_VERSION, {}).kind, Kind::Reply);
    ASSERT_EQ(cl.Request(GAME_ENTER, EnterBody()).kind, Kind::Reply);
    // The silent script sends nothing back, so the 700 ms limit decides how long that case takes;
    // the other two must answer within it.
    const WireEvent e = cl.Request(GAME_ASK_LEAVE, HeaderBody(), 700);
    EXPECT_EQ(e.kind, c.kind);
    // For the silent case the event is a timeout and its id is 0, so one comparison serves the
    // three cases.
    EXPECT_EQ(e.id, c.code);
    // The client leaves whatever the answer was, even after none, and asks for no reply to it.
    ASSERT_TRUE(cl.Send(GAME_LEAVE, LeaveBody(), false));
    cl.Close();
    ASSERT_TRUE(s.WaitFinished(5000));
    EXPECT_FALSE(s.Failed());
  }
}

// Chair 0 plays the hand of the script; the notifications come in the order
// of a hand and never echo the mover's own meld.
TEST_F(ServerTest, OneHandSeenFromChairZero) {
  Begin(ReadScript("hand_chair0.txt"));
  ASSERT_EQ(client.Request(GAME_CHECK_VERSION, {}).kind, Kind::Reply);
  ASSERT_EQ(client.Request(GAME_ENTER, EnterBody()).id, GAME_ENTER_OK);
  ASSERT_TRUE(client.Send(GAME_START, HeaderBody(), false));

  std::vector<WireEvent> notes;
  // Takes the next n notifications and appends them to notes, so the fixed indexes below follow
  // the order of the hand: 0-1 the start, 2 our draw, 3-5 the next turn, 6-13 after our peng, 14
  // the result. The length is checked before a body is read as a record.
  auto collect = [&](size_t n) {
    while (n--) {
      WireEvent e = client.Next(3000);
      ASSERT_EQ(e.kind, Kind::Message) << Dump();
      ASSERT_TRUE(IsNotificationLongEnough(e.id, e.body.data(), e.body.size())) << e.id;
      notes.push_back(std::move(e));
    }
  };
  collect(2);
  ASSERT_EQ(notes[0].id, GAME_START);
  EXPECT_EQ(IntOf(notes[0].body, 0), kUser);
  ASSERT_EQ(notes[1].id, GAME_STARTED);
  GameStartRecord start;
  ASSERT_TRUE(ReadGameStartRecord(notes[1].body.data(), notes[1].body.size(), start));
  EXPECT_EQ(start.head.nBanker, 0);
  // The last of our 13 tiles is 36, the one discarded first below.
  EXPECT_EQ(start.nOwnHand[12], 36);
  EXPECT_EQ(start.nHandCounts[3], 13);

  WireEvent r = client.Request(MJ_DRAW, DrawBody());
  ASSERT_EQ(r.id, MJ_RESULT_OK);
  // In the draw answer word 1 is the tile and word 2 its place in the wall. The 7 drawn here is
  // kept until the discard after the peng.
  EXPECT_EQ(IntOf(r.body, 1), 7);
  EXPECT_EQ(IntOf(r.body, 2), 20);

  auto discard = [&](int tile) { return client.Request(MJ_DISCARD, DiscardBody(tile)); };
  collect(1);  // the mover's own draw comes back
  ASSERT_EQ(notes.back().id, MJ_TILE_DRAWN);
  ASSERT_EQ(discard(36).id, MJ_RESULT_OK);
  // Our own discard comes back first, then chair 3 draws and discards.
  collect(3);
  EXPECT_EQ(notes[3].id, MJ_TILE_DISCARDED);
  EXPECT_EQ(notes[4].id, MJ_TILE_DRAWN);
  EXPECT_EQ(IntOf(notes[4].body, 0), 3);
  EXPECT_EQ(IntOf(notes[4].body, 1), -1);  // another player's tile stays hidden
  ASSERT_EQ(notes[5].id, MJ_TILE_DISCARDED);
  // Word 21 of a discard holds the tile, here the 98 that PengBody claims.
  EXPECT_EQ(IntOf(notes[5].body, 21), 98);
  // Word 6 holds claim bits; masking looks at the peng bit alone, so other offers do not matter.
  EXPECT_EQ(IntOf(notes[5].body, 6) & CLAIM_WORD_PENG, CLAIM_WORD_PENG);

  // A peng takes two messages with the same body: the call, which asks for no reply, and then the
  // request that is answered.
  ASSERT_TRUE(client.Send(MJ_PENG_CALL, PengBody(), false));
  r = client.Request(MJ_PENG, PengBody());
  ASSERT_EQ(r.id, MJ_RESULT_OK);
  EXPECT_EQ(r.body.size(), 64u);
  // After a peng there is no draw, so the next move is a discard at once.
  ASSERT_EQ(discard(7).id, MJ_RESULT_OK);
  // These are our discard of 7, two turns of draw and discard by others, then a peng by another
  // chair and the discard that follows it. Nothing about our own peng is among them.
  collect(8);
  const int order[] = {MJ_TILE_DISCARDED, MJ_TILE_DRAWN,  MJ_TILE_DISCARDED, MJ_TILE_DRAWN,
                       MJ_TILE_DISCARDED, MJ_PENG_CALLED, MJ_PENG_MADE,      MJ_TILE_DISCARDED};
  // Entry i of the order belongs to notes[6 + i], so the last one, i = 7, is notes[13].
  for (size_t i = 0; i < std::size(order); ++i) EXPECT_EQ(notes[6 + i].id, order[i]) << i;
  EXPECT_EQ(IntOf(notes[12].body, 3), 1);  // the meld is chair 1's
  // The discard after chair 1's peng offers us the win that the hu request below takes.
  EXPECT_EQ(IntOf(notes[13].body, 6) & CLAIM_WORD_HU, CLAIM_WORD_HU);
  for (const WireEvent& n : notes) {
    // The range runs over the ids of finished melds, in which word 3 is the chair that made the
    // meld.
    if (n.id >= MJ_PENG_MADE && n.id <= MJ_ADDED_KONG_MADE) {
      EXPECT_NE(IntOf(n.body, 3), kChair);
    }
  }

  MJHuRequest hu{};
  hu.head = Header();
  // The win names chair 1 as the discarder and 105 as its tile; the result must repeat that tile.
  hu.nFromChair = 1;
  hu.nTile = 105;
  hu.nKind = HU_ON_DISCARD;
  ASSERT_EQ(client.Request(MJ_HU, Bytes(hu)).id, MJ_RESULT_OK);
  collect(1);
  ASSERT_EQ(notes.back().id, GAME_RESULT);
  GameResult result;
  ASSERT_TRUE(ReadGameResult(notes.back().body.data(), notes.back().body.size(), result));
  EXPECT_EQ(result.nSeatsRead, 4);
  EXPECT_EQ(result.record.nFirstWinner, 0);
  EXPECT_EQ(result.record.nWinningTile, 105);
  // What chair 0 wins is what the discarder, chair 1, loses, so the two scores cancel out.
  EXPECT_EQ(result.record.nHandScore[0] + result.record.nHandScore[1], 0);
  EXPECT_EQ(FanNameField(result.record, 0).empty(), false);
  ExpectScriptPassed();
}

TEST_F(ServerTest, AStepThatDoesNotMatchFailsTheScript) {
  Begin("expect GAME_ENTER len=208\nreply GAME_ENTER_OK\n");
  // Send does not wait for the reply it asks for, so the test can go on to look at the server's
  // failure.
  client.Send(GAME_CHECK_VERSION, {}, true);
  ASSERT_TRUE(server.WaitFinished(5000));
  EXPECT_TRUE(server.Failed());
  EXPECT_TRUE(server.WaitForLine("expected 200110, got 201001", 3000)) << Dump();
  EXPECT_EQ(client.Next(200).kind, Kind::Timeout);  // no reply after a failure

  game_server::GameServer other;
  // Here the id is right and a field is wrong: the script wants 1001 in word 7 and the request
  // comes from user 1002. A second server is needed because the first one's script is already
  // over.
  ASSERT_TRUE(Started(other, "expect MJ_DRAW i7=1001\n"));
  WireClient c2;
  ASSERT_TRUE(Greeted(c2, other.Port()));
  MJDrawRequest draw{};
  draw.nSenderUserId = 1002;
  c2.Send(MJ_DRAW, Bytes(draw), true);
  ASSERT_TRUE(other.WaitFinished(5000));
  EXPECT_TRUE(other.Failed());
  EXPECT_TRUE(other.WaitForLine("does not match", 3000));
}

// ---- faults the server injects ---------------------------------------------------------------

struct FaultCase {
  // The name does more than label the case: the loop below picks the short wait by comparing it,
  // so renaming one of those cases changes its time limit.
  const char* name;
  const char* script;  // after "expect <request>"
  int request;
  // Gets the client for a look at raw headers or further events, the first event after the
  // request, and the milliseconds it took to come.
  std::function<void(WireClient&, const WireEvent&, int elapsedMs)> check;
};

TEST_F(ServerTest, InjectedFaultsReachTheClientAsWritten) {
  const FaultCase cases[] = {
      {"no reply", "", GAME_CHECK_VERSION,
       [](WireClient&, const WireEvent& e, int) { EXPECT_EQ(e.kind, Kind::Timeout); }},
      {"late reply", "wait 400\nreply MJ_RESULT_OK record=version", GAME_CHECK_VERSION,
       [](WireClient&, const WireEvent& e, int ms) {
         EXPECT_EQ(e.kind, Kind::Reply);
         // Only a lower bound is tested, because a busy machine may add any delay to the scripted
         // 400 ms.
         EXPECT_GE(ms, 400);
       }},
      {"reply to an unknown id", "reply MJ_RESULT_OK record=version !msgid=77", GAME_CHECK_VERSION,
       [](WireClient&, const WireEvent& e, int) {
         EXPECT_EQ(e.kind, Kind::Reply);
         // The script replaces the id, and the bare client hands the reply on without matching it
         // to its request.
         EXPECT_EQ(e.messageId, 77);
       }},
      {"reply as a notification", "reply MJ_RESULT_OK !type=1", GAME_CHECK_VERSION,
       [](WireClient& c, const WireEvent& e, int) {
         EXPECT_EQ(e.kind, Kind::Timeout);  // a waiting sender never sees it
         ASSERT_EQ(c.Headers().size(), 1u);
         EXPECT_EQ(c.Headers()[0].nType, VEK_PACKET_MESSAGE);
         EXPECT_EQ(c.Headers()[0].nMessageId, 1);
       }},
      {"duplicate piece", "reply GAME_ENTER_OK record=enter !dup=1", GAME_ENTER,
       [](WireClient& c, const WireEvent& e, int) {
         // The repeated piece 1 makes the client drop the message. The extra Next reads on, so
         // that piece 2 is also received and the header list reaches three.
         EXPECT_EQ(e.kind, Kind::Dropped);
         c.Next(300);
         ASSERT_EQ(c.Headers().size(), 3u);
         EXPECT_EQ(c.Headers()[0].nPieceIndex, 1);
         EXPECT_EQ(c.Headers()[1].nPieceIndex, 1);
         EXPECT_EQ(c.Headers()[1].nSerial, c.Headers()[0].nSerial);
         EXPECT_EQ(c.Headers()[2].nPieceIndex, 2);
       }},
      {"missing piece", "reply GAME_ENTER_OK record=enter !drop=1", GAME_ENTER,
       [](WireClient& c, const WireEvent& e, int) {
         // Pieces count from 1, so !drop=1 removes the first one; piece 2 then arrives without a
         // beginning and is dropped at once.
         EXPECT_EQ(e.kind, Kind::Dropped);
         ASSERT_EQ(c.Headers().size(), 1u);
         EXPECT_EQ(c.Headers()[0].nPieceIndex, 2);
         EXPECT_EQ(c.Headers()[0].nLastPiece, 1);
       }},
      {"missing last piece", "reply GAME_ENTER_OK record=enter !drop=2", GAME_ENTER,
       [](WireClient& c, const WireEvent& e, int) {
         // With the last piece held back nothing is wrong yet from the client's view, so it goes
         // on waiting until the time runs out.
         EXPECT_EQ(e.kind, Kind::Timeout);
         ASSERT_EQ(c.Headers().size(), 1u);
         EXPECT_EQ(c.Headers()[0].nLastPiece, 0);
       }},
      {"bad checksum", "reply MJ_RESULT_OK record=version !badcrc", GAME_CHECK_VERSION,
       [](WireClient&, const WireEvent& e, int) { EXPECT_EQ(e.kind, Kind::FramingError); }},
      {"length prefix too long", "reply MJ_RESULT_OK record=version !badlen=4057", GAME_CHECK_VERSION,
       [](WireClient&, const WireEvent& e, int) { EXPECT_EQ(e.kind, Kind::FramingError); }},
      {"length prefix 24", "reply MJ_RESULT_OK record=version !badlen=24", GAME_CHECK_VERSION,
       [](WireClient&, const WireEvent& e, int) { EXPECT_EQ(e.kind, Kind::FramingError); }},
      {"no checksum", "reply MJ_RESULT_OK record=version !nocrc", GAME_CHECK_VERSION,
       [](WireClient& c, const WireEvent& e, int) {
         EXPECT_EQ(e.kind, Kind::Reply);
         // The header itself says that no checksum is present, which is why the packet is
         // accepted.
         EXPECT_EQ(c.Headers().at(0).nCrcFlag, 0);
       }},
      {"clear-text layer", "reply MJ_RESULT_OK record=version !clear", GAME_CHECK_VERSION,
       [](WireClient&, const WireEvent& e, int) {
         EXPECT_EQ(e.kind, Kind::Reply);
         // Flags of 0 mean the body came without encryption, yet it must read the same as in the
         // normal case.
         EXPECT_EQ(e.cipherFlags, 0);
         EXPECT_EQ(IntOf(e.body, 1), kProtocolMinor);
       }},
      {"compressed", "reply MJ_RESULT_OK record=version !compress", GAME_CHECK_VERSION,
       [](WireClient&, const WireEvent& e, int) {
         EXPECT_EQ(e.kind, Kind::Reply);
         // Compression does not show in cipherFlags, which holds the encryption flag alone; the
         // proof is that the body still reads back correctly.
         EXPECT_EQ(e.cipherFlags, VEK_CODEC_ENCRYPT);
         EXPECT_EQ(IntOf(e.body, 0), kProtocolMajor);
       }},
      {"short body", "reply MJ_RESULT_OK record=version size=6", GAME_CHECK_VERSION,
       [](WireClient&, const WireEvent& e, int) {
         EXPECT_EQ(e.kind, Kind::Reply);
         // Only the record is cut, to 6 bytes, and the packet around it is sound. It therefore
         // arrives as a normal reply, and its length is the receiver's to check.
         EXPECT_EQ(e.body.size(), 6u);
       }},
      {"close mid-message", "reply MJ_RESULT_OK record=version !cut=30", GAME_CHECK_VERSION,
       [](WireClient& c, const WireEvent& e, int) {
         EXPECT_EQ(e.kind, Kind::Closed);
         // The connection ends after exactly 30 bytes, too few for a whole message, so the client
         // reports the close and no reply.
         EXPECT_EQ(c.BytesReceived(), 30u);
       }},
      {"written in small parts", "reply GAME_ENTER_OK record=enter !split=97", GAME_ENTER,
       [](WireClient&, const WireEvent& e, int) {
         EXPECT_EQ(e.kind, Kind::Reply);
         // The bytes arrive in writes of 97, which cut across packet borders; the client has to
         // join them before it reads a packet.
         EXPECT_EQ(e.body.size(), kEnterGameReplySize);
       }},
      {"close after the reply", "reply MJ_RESULT_OK record=version !close", GAME_CHECK_VERSION,
       [](WireClient& c, const WireEvent& e, int) {
         EXPECT_EQ(e.kind, Kind::Reply);
         // The reply must be delivered whole before the close is seen.
         EXPECT_EQ(c.Next(1000).kind, Kind::Closed);
       }},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    game_server::GameServer s;
    // The request goes into the script as a number. A case with an empty script has no step but
    // the expect, so nothing is sent back.
    ASSERT_TRUE(Started(s, std::string("expect ") + std::to_string(c.request) + "\n" + c.script + "\n"));
    WireClient cl;
    ASSERT_TRUE(Greeted(cl, s.Port()));
    // Where no reply completes, a short wait shows it; a reply may take long on a loaded machine.
    const std::string name = c.name;
    const bool incomplete = name == "no reply" || name == "reply as a notification" || name == "missing last piece";
    // A steady clock cannot jump when the system time is set, which keeps the 400 ms check
    // reliable.
    const auto t0 = std::chrono::steady_clock::now();
    const WireEvent e = cl.Request(c.request, c.request == GAME_ENTER ? EnterBody() : std::vector<uint8_t>{},
                                   incomplete ? 800 : 30000);
    const int ms = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count());
    // The check runs before Close, since some cases read more events from the connection.
    c.check(cl, e, ms);
    cl.Close();
    ASSERT_TRUE(s.WaitFinished(5000));
    // A fault the script asks for is not a failure of the script.
    EXPECT_FALSE(s.Failed());
  }
}

TEST_F(ServerTest, NotificationsCountTheirOwnMessageIds) {
  // The two notifications go out without waiting for a request. MJ_TURN_TIMEOUT has no body tokens
  // and so travels with an empty body.
  Begin("send GAME_HALL_FORWARD i0=5\nsend MJ_TURN_TIMEOUT\nexpect GAME_CHAT len=128\n");
  const WireEvent a = client.Next(2000);
  const WireEvent b = client.Next(2000);
  ASSERT_EQ(a.kind, Kind::Message);
  ASSERT_EQ(b.kind, Kind::Message);
  EXPECT_EQ(a.id, GAME_HALL_FORWARD);
  // The server numbers its own notifications from 1, whatever the client has sent.
  EXPECT_EQ(a.messageId, 1);
  EXPECT_EQ(IntOf(a.body, 0), 5);
  EXPECT_EQ(b.id, MJ_TURN_TIMEOUT);
  EXPECT_EQ(b.messageId, 2);
  EXPECT_TRUE(b.body.empty());
  EXPECT_EQ(client.Headers()[0].nType, VEK_PACKET_MESSAGE);
  GameChatRequest chat{};
  chat.head = Header();
  std::memcpy(chat.szText, "hello", 6);
  client.Send(GAME_CHAT, Bytes(chat), false);
  ExpectScriptPassed();
  // The chat is the client's first message, so it is number 1 in its own count. The logged body
  // starts with user 1001, which is 0x3E9 and so e9 03 00 00 in little-endian order.
  EXPECT_TRUE(server.WaitForLine("recv id=201210 GAME_CHAT msg=1 reply=0 len=128 body=e9030000", 3000));
}

// ---- bad input from the client ---------------------------------------------------------------

// Each bad input is refused with a log line; the version request after it is
// still answered, so the server neither crashed nor lost its footing.
TEST_F(ServerTest, MalformedClientInputIsRefusedAndLogged) {
  WireClient& c = client;
  // Builds one packet with header values of the caller's choice, going around the client's own
  // message building. The data is framed but not encoded, so the junk can reach the decoder as it
  // is.
  auto packet = [](int type, int messageId, int index, int last, const std::vector<uint8_t>& data, bool crc) {
    VekPacketHeader h{};
    h.nType = type;
    h.nSerial = 1;
    h.nMessageId = messageId;
    h.nPieceIndex = index;
    h.nLastPiece = last;
    CVekBuffer out;
    VekBuildPacket(h, data.data(), static_cast<DWORD>(data.size()), crc ? TRUE : FALSE, out);
    // The bytes are copied out because the buffer ends with the lambda.
    return std::vector<uint8_t>(out.GetData(), out.GetData() + out.GetSize());
  };
  const std::vector<uint8_t> junk(40, 0xab);
  struct BadInput {
    const char* name;
    // A function rather than ready bytes, so each packet is built when its turn comes, after Begin
    // has connected the client.
    std::function<std::vector<uint8_t>()> bytes;
    const char* logged;
  };
  const BadInput inputs[] = {
      {"length below the size rule", [] { return std::vector<uint8_t>{5, 0, 0, 0, 1, 2, 3, 4, 5}; },
       "reject packet: bad length"},
      {"hostile length", [] { return std::vector<uint8_t>{0xff, 0xff, 0xff, 0x7f, 1, 2, 3, 4}; },
       "reject packet: bad length"},
      {"bad checksum",
       [&] {
         std::vector<uint8_t> p = c.Packets(GAME_CHECK_VERSION, {}, true, 50);
         // Flips one bit 12 bytes past the 4-byte length prefix, so the checksum no longer fits.
         // The log uses the same words for this as for a bad length.
         p[4 + 12] ^= 1;
         return p;
       },
       "reject packet: bad length"},
      {"data length not matching", [&] {
         std::vector<uint8_t> p = packet(1, 51, 1, 1, junk, false);
         // The packet carries 40 bytes of data, and this makes the header claim 39. It is built
         // without a checksum so that the length comparison is what refuses it.
         p[56] = 39;
         return p;
       },
       "reject packet: bad length"},
      {"reply packet from a client", [&] { return packet(2, 52, 1, 1, junk, true); }, "type 2 from a client"},
      {"piece out of order", [&] { return packet(1, 53, 2, 1, junk, true); }, "drop piece msg=53 index=2"},
      {"undecodable message", [&] { return packet(1, 54, 1, 1, junk, true); }, "msg=54: cannot decode"},
      {"short draw body",
       [&] { return c.Packets(MJ_DRAW, std::vector<uint8_t>(90, 0), true, 55); }, "reject body id=229000 len=90 want=96"},
      {"discard longer than its count", [&] {
         MJDiscardRequest d{};
         // A discard should be 104 bytes plus 4 for each tile counted: one tile gives 108, so 112
         // is too long. The empty and the all-zero bodies below count no tiles and are held to
         // 104.
         d.nTileCount = 1;
         std::vector<uint8_t> body = Bytes(d);
         body.resize(112);
         return c.Packets(MJ_DISCARD, body, true, 56);
       },
       "reject body id=221080 len=112 want=108"},
      {"empty discard", [&] { return c.Packets(MJ_DISCARD, {}, true, 57); }, "reject body id=221080 len=0 want=104"},
      {"discard short of its count",
       [&] { return c.Packets(MJ_DISCARD, std::vector<uint8_t>(60, 0), true, 58); },
       "reject body id=221080 len=60 want=104"},
  };
  std::string script;
  // One expect and reply pair for each input, because refused input uses up no script step and
  // only the version request after it does.
  for (size_t i = 0; i < std::size(inputs); ++i) script += "expect GAME_CHECK_VERSION\nreply 10 record=version\n";
  Begin(script);
  for (const BadInput& in : inputs) {
    SCOPED_TRACE(in.name);
    // Several inputs log the same words, so the search starts at the present end of the log;
    // otherwise an earlier line would satisfy it.
    const size_t from = server.Log().size();
    const std::vector<uint8_t> bytes = in.bytes();
    ASSERT_TRUE(c.SendRaw(bytes.data(), bytes.size()));
    ASSERT_TRUE(server.WaitForLine(in.logged, 3000, from)) << Dump();
    // Sent on the same connection, so the refusal must also have left the stream at a packet
    // border.
    const WireEvent e = c.Request(GAME_CHECK_VERSION, {}, 3000);
    EXPECT_EQ(e.kind, Kind::Reply);
  }
  ExpectScriptPassed();
}

TEST_F(ServerTest, ABadGreetingIsRefusedAndTheNextClientServed) {
  ASSERT_TRUE(Started(server, ReadScript("version_ok.txt")));
  // The first two have a wrong length, 20 and one that reads as -1 when signed. The third has the
  // right length, 21, and as many bytes, so only its text can be refused.
  const struct {
    std::vector<uint8_t> bytes;
    const char* logged;
  } bad[] = {
      {{20, 0, 0, 0}, "reject greeting len=20"},
      {{0xff, 0xff, 0xff, 0xff}, "reject greeting len=-1"},
      {{21, 0, 0, 0, 'j', 'k', 'a', 't', 'd', '!', ' ', 'C', 'u', 'f', 'd', 'b', 'k', 'c', 'u', 'p', 'i', 'k', 'p',
        '.', 0},
       "reject greeting text="},
  };
  for (const auto& b : bad) {
    WireClient wrong;
    ASSERT_TRUE(wrong.Connect(server.Port()));
    ASSERT_TRUE(wrong.SendRaw(b.bytes.data(), b.bytes.size()));
    // A refused client is disconnected, but the script has not moved: its version check is still
    // waiting for the client that greets properly.
    EXPECT_EQ(wrong.Next(3000).kind, Kind::Closed);
    EXPECT_TRUE(server.WaitForLine(b.logged, 3000)) << Dump();
  }
  ASSERT_TRUE(Greeted(client, server.Port()));
  EXPECT_EQ(client.Request(GAME_CHECK_VERSION, {}).kind, Kind::Reply);
  ExpectScriptPassed();
}

TEST_F(ServerTest, CloseAndAcceptServeASecondConnectionWithFreshCounters) {
  Begin("expect GAME_CHECK_VERSION\nreply 10 record=version\nclose\naccept\n"
        "expect GAME_CHECK_VERSION\nreply 10 record=version\nsend MJ_TURN_TIMEOUT\n");
  ASSERT_EQ(client.Request(GAME_CHECK_VERSION, {}).kind, Kind::Reply);
  // The close has to be seen before the same client object connects again for the accept step.
  EXPECT_EQ(client.Next(3000).kind, Kind::Closed);
  ASSERT_TRUE(Greeted(client, server.Port()));
  const WireEvent r = client.Request(GAME_CHECK_VERSION, {});
  ASSERT_EQ(r.kind, Kind::Reply);
  // The reply and the notification after it both carry message id 1, since replies repeat the
  // request's id and notifications have a count of their own; both counts start again with the
  // connection.
  EXPECT_EQ(r.messageId, 1);
  const WireEvent n = client.Next(3000);
  ASSERT_EQ(n.kind, Kind::Message);
  EXPECT_EQ(n.messageId, 1);
  // Packet serials run across both kinds: the reply was packet 1 and the notification is packet 2.
  EXPECT_EQ(client.Headers().back().nSerial, 2);
  ExpectScriptPassed();
}

}  // namespace
}  // namespace game_server_test
