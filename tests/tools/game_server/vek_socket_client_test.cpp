// The server against the client's own connection socket: every script and
// every injected fault as a bare CVekSocket sees them.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "net/vek_socket.h"
#include "rules/records.h"
#include "tests/net/vek_socket_testing.h"
#include "tests/tools/game_server/fixture.h"

namespace game_server_test {
namespace {

using Delivered = vektest::Delivery<std::vector<uint8_t>>;
using Exchange = vektest::Exchange<std::vector<uint8_t>>;
using vektest::NextDelivered;

// Fixture for a bare CVekSocket. Replies come back from Send as an Exchange, while notifications
// and socket events wait in the vektest delivery queue until Expect or ExpectNothing takes them,
// so a test has to consume that queue in arrival order.
class SocketClientTest : public vektest::OwnerTest<ServerTest> {
 protected:
  void TearDown() override {
    // The socket closes before the queue is emptied, so whatever it delivered up to its close is
    // dropped too and cannot reach the next test.
    sock_.Close();
    vektest::DropDeliveries();
    ServerTest::TearDown();
  }

  // Loads the script, starts the server and opens the socket with the greeting.
  void Open(const std::string& script) {
    // A failed ASSERT returns from this helper only, which is why it is void; the calling test
    // carries on with the failure recorded.
    ASSERT_TRUE(Started(server, script));
    ASSERT_TRUE(OpenSocket(server.Port()));
    ASSERT_TRUE(server.WaitForLine("greeting ok", 5000)) << Dump();
  }

  // Takes the port instead of using the fixture's server, so tests that start their own GameServer
  // in a loop can open the same sock_ again.
  bool OpenSocket(int port) {
    return sock_.Open("127.0.0.1", port, 5, nullptr, owner_, 0, kGreeting, kGreetingLength, 1000);
  }

  // With wait true the call blocks for the reply or until timeoutMs; with wait false the server
  // logs the message as reply=0 and no answer is awaited.
  Exchange Send(int id, const std::vector<uint8_t>& body, bool wait, DWORD timeoutMs = 3000) {
    return vektest::Request(sock_, id, body, wait, timeoutMs);
  }


 public:
  // The next delivery, which must be a message of that id.
  Delivered Expect(int id, int timeoutMs = 3000) {
    // Takes exactly one delivery and does not skip others to find the id, so an unexpected
    // notification in between fails the test. On a time-out the default-made Delivered is
    // returned.
    Delivered d;
    EXPECT_TRUE(NextDelivered(&d, timeoutMs)) << "nothing delivered, wanted " << id;
    EXPECT_EQ(d.id, id);
    return d;
  }
  // Public, like Expect, because the check functions of InjectedFaults call it through a
  // SocketClientTest&, and a TEST_F body, being a derived class, may not reach protected members
  // through a base reference. A delivery that does arrive is consumed.
  void ExpectNothing(int ms = 200) {
    Delivered d;
    EXPECT_FALSE(NextDelivered(&d, ms)) << "unexpected delivery, id " << d.id;
  }


 protected:
  // One socket object serves every connection of a test, so each loop round closes it before the
  // next OpenSocket.
  CVekSocket sock_{kPacketCipherKey, kPacketCipherBits, VEK_CODEC_ENCRYPT, 0, 1};
};

TEST_F(SocketClientTest, VersionCheckScripts) {
  Open(ReadScript("version_ok.txt"));
  // Send takes milliseconds, hence the factor of 1000 on the request's own time-out.
  const Exchange e = Send(GAME_CHECK_VERSION, {}, true, GetRequestTimeout(GAME_CHECK_VERSION) * 1000);
  ASSERT_TRUE(e.ok);
  EXPECT_EQ(e.id, MJ_RESULT_OK);
  ASSERT_EQ(e.body.size(), sizeof(GameVersionReply));
  EXPECT_EQ(IntOf(e.body, 0), kProtocolMajor);
  EXPECT_EQ(IntOf(e.body, 1), kProtocolMinor);
  ExpectScriptPassed();
  // msg=1 because this is the first request on the connection, reply=1 because Send waited, len=0
  // because the body is empty.
  EXPECT_TRUE(server.WaitForLine("recv id=201001 GAME_CHECK_VERSION msg=1 reply=1 len=0 body=", 3000));
}

TEST_F(SocketClientTest, EnterScripts) {
  for (const char* script : {"enter_empty.txt", "enter_running.txt"}) {
    SCOPED_TRACE(script);
    // A new server for each script keeps its log and verdict apart from the previous round; the
    // fixture's own server is not started here.
    game_server::GameServer s;
    ASSERT_TRUE(Started(s, ReadScript(script)));
    ASSERT_TRUE(OpenSocket(s.Port()));
    ASSERT_TRUE(Send(GAME_CHECK_VERSION, {}, true).ok);
    const Exchange e = Send(GAME_ENTER, EnterBody(), true);
    ASSERT_TRUE(e.ok);
    EXPECT_EQ(e.id, GAME_ENTER_OK);
    // Both scripts answer GAME_ENTER_OK; only the running one carries a body, the other must have
    // length 0.
    const bool running = std::string(script) == "enter_running.txt";
    EXPECT_EQ(e.body.size(), running ? kEnterGameReplySize : 0u);
    if (running) {
      EnterGameReply image;
      ASSERT_EQ(ReadEnterGameReply(e.body.data(), e.body.size(), image), kEnterGameReplySize);
      EXPECT_EQ(image.head.nState & 1, 1);
      // The version check was message 1, so this reply is to message 2. Its 5012 bytes go out in
      // two pieces, which makes this a test of reassembly as well.
      EXPECT_TRUE(s.WaitForLine("sent reply 200500 GAME_ENTER_OK msg=2 len=5012 pieces=2", 3000));
    }
    // The script has to end before Failed is read, otherwise a later failing step would be missed.
    ASSERT_TRUE(s.WaitFinished(5000));
    EXPECT_FALSE(s.Failed());
    sock_.Close();
  }
}

TEST_F(SocketClientTest, AskToLeaveScripts) {
  const struct {
    const char* script;
    BOOL ok;
    int timedOut;
    // The id the answer must carry; 0 stands for the silent script, where no reply arrives.
    int code;
  } cases[] = {
      {"ask_leave_not_over.txt", TRUE, 0, RESULT_GAME_NOT_OVER},
      {"ask_leave_free.txt", TRUE, 0, MJ_RESULT_OK},
      {"ask_leave_silent.txt", FALSE, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    game_server::GameServer s;
    ASSERT_TRUE(Started(s, ReadScript(c.script)));
    ASSERT_TRUE(OpenSocket(s.Port()));
    ASSERT_TRUE(Send(GAME_CHECK_VERSION, {}, true).ok);
    ASSERT_TRUE(Send(GAME_ENTER, EnterBody(), true).ok);
    // The short 800 ms limit bounds the silent case, which has to run into its time-out.
    const Exchange e = Send(GAME_ASK_LEAVE, HeaderBody(), true, 800);
    EXPECT_EQ(e.ok, c.ok);
    EXPECT_EQ(e.timedOut, c.timedOut);
    EXPECT_EQ(e.id, c.code);
    // Sent whatever the answer was, even after a time-out, to show that the connection still
    // carries messages.
    const Exchange leave = Send(GAME_LEAVE, LeaveBody(), false);
    EXPECT_TRUE(leave.ok);
    EXPECT_EQ(leave.timedOut, 0);
    sock_.Close();
    ASSERT_TRUE(s.WaitFinished(5000));
    EXPECT_FALSE(s.Failed());
    // Version check, enter and ask-to-leave used numbers 1 to 3, so leaving is msg=4 in all three
    // cases: a request that timed out has still used up its number. The line may already be in the
    // log, since the script has finished.
    EXPECT_TRUE(s.WaitForLine("recv id=201120 GAME_LEAVE msg=4 reply=0 len=96", 3000));
  }
}

TEST_F(SocketClientTest, OneHandSeenFromChairZero) {
  Open(ReadScript("hand_chair0.txt"));
  ASSERT_TRUE(Send(GAME_CHECK_VERSION, {}, true).ok);
  ASSERT_EQ(Send(GAME_ENTER, EnterBody(), true).id, GAME_ENTER_OK);
  ASSERT_TRUE(Send(GAME_START, HeaderBody(), false).ok);
  // The start request comes back as a notification, with the sender's user id as its first
  // integer.
  const Delivered start = Expect(GAME_START);
  EXPECT_EQ(IntOf(start.body, 0), kUser);
  const Delivered started = Expect(GAME_STARTED);
  EXPECT_EQ(started.envelope.nConnectionId, sock_.GetConnectionId());
  GameStartRecord record;
  ASSERT_TRUE(ReadGameStartRecord(started.body.data(), started.body.size(), record));
  EXPECT_EQ(record.nOwnHand[0], 0);

  Exchange e = Send(MJ_DRAW, DrawBody(), true);
  ASSERT_EQ(e.id, MJ_RESULT_OK);
  EXPECT_EQ(IntOf(e.body, 1), 7);
  EXPECT_EQ(Expect(MJ_TILE_DRAWN).body.size(), 12u);

  auto discard = [&](int tile) { return Send(MJ_DISCARD, DiscardBody(tile), true); };
  ASSERT_EQ(discard(36).id, MJ_RESULT_OK);
  Expect(MJ_TILE_DISCARDED);
  Expect(MJ_TILE_DRAWN);
  // Third notification after the discard of 36: first a discard, then a draw, then this discard
  // with tile 98, which the peng below answers.
  const Delivered offer = Expect(MJ_TILE_DISCARDED);
  EXPECT_EQ(IntOf(offer.body, 21), 98);

  // The call goes out without waiting, while the peng itself needs its reply before the next
  // discard.
  ASSERT_TRUE(Send(MJ_PENG_CALL, PengBody(), false).ok);
  ASSERT_EQ(Send(MJ_PENG, PengBody(), true).id, MJ_RESULT_OK);
  ASSERT_EQ(discard(7).id, MJ_RESULT_OK);
  // The order is strict. The list starts with a discard, so a notification of this player's own
  // peng ahead of it would fail the first Expect.
  const int order[] = {MJ_TILE_DISCARDED, MJ_TILE_DRAWN,  MJ_TILE_DISCARDED, MJ_TILE_DRAWN,
                       MJ_TILE_DISCARDED, MJ_PENG_CALLED, MJ_PENG_MADE,      MJ_TILE_DISCARDED};
  for (int id : order) {
    const Delivered d = Expect(id);
    EXPECT_TRUE(IsNotificationLongEnough(d.id, d.body.data(), d.body.size())) << id;
    if (id == MJ_PENG_MADE) {
      EXPECT_NE(IntOf(d.body, 3), kChair);  // never the mover's own meld
    }
  }

  // Value-initialised so that fields not set below are zero. The win is claimed on tile 105
  // discarded by chair 1.
  MJHuRequest hu{};
  hu.head = Header();
  hu.nFromChair = 1;
  hu.nTile = 105;
  hu.nKind = HU_ON_DISCARD;
  ASSERT_EQ(Send(MJ_HU, Bytes(hu), true).id, MJ_RESULT_OK);
  const Delivered result = Expect(GAME_RESULT);
  GameResult r;
  ASSERT_TRUE(ReadGameResult(result.body.data(), result.body.size(), r));
  EXPECT_EQ(r.record.nFirstWinner, 0);
  // Nothing may follow the result; this runs before the script's verdict is checked.
  ExpectNothing();
  ExpectScriptPassed();
}

TEST_F(SocketClientTest, ServerCloseAndClientCloseAreSeenOnBothSides) {
  // The notification is sent before the close, so it must be delivered ahead of VEK_EVENT_CLOSED.
  Open("expect GAME_CHECK_VERSION\nreply 10 record=version\nsend MJ_TURN_TIMEOUT\nclose\n");
  ASSERT_TRUE(Send(GAME_CHECK_VERSION, {}, true).ok);
  Expect(MJ_TURN_TIMEOUT);
  Expect(VEK_EVENT_CLOSED);
  ExpectScriptPassed();
  sock_.Close();

  game_server::GameServer other;
  ASSERT_TRUE(Started(other, "expect close\n"));
  ASSERT_TRUE(OpenSocket(other.Port()));
  // Waiting for the greeting makes sure the server has accepted the connection before the client's
  // close, the one event this script expects.
  ASSERT_TRUE(other.WaitForLine("greeting ok", 3000));
  sock_.Close();
  ASSERT_TRUE(other.WaitFinished(5000));
  EXPECT_FALSE(other.Failed());
}

struct SocketFault {
  const char* name;
  const char* script;  // after "expect <request>"
  int request;
  BOOL ok;
  int timedOut;
  // Runs after the common checks, with the socket still open. The fixture is passed in because the
  // table's lambdas capture nothing.
  std::function<void(SocketClientTest&, const Exchange&)> check;
};

TEST_F(SocketClientTest, InjectedFaults) {
  // Damaged input such as a bad checksum, a wrong length or a missing first piece raises
  // VEK_EVENT_ERROR, yet the request still ends by its time-out. A missing last piece raises no
  // event at all, because the message just stays incomplete.
  const SocketFault cases[] = {
      {"no reply", "", GAME_CHECK_VERSION, FALSE, 1, [](SocketClientTest& t, const Exchange&) { t.ExpectNothing(); }},
      {"late reply", "wait 400\nreply MJ_RESULT_OK record=version", GAME_CHECK_VERSION, TRUE, 0,
       [](SocketClientTest&, const Exchange& e) { EXPECT_GE(e.ms, 400); }},
      {"reply to a later id", "reply MJ_RESULT_OK record=version !msgid=77", GAME_CHECK_VERSION, FALSE, 1,
       [](SocketClientTest& t, const Exchange&) { t.Expect(VEK_EVENT_ERROR); }},
      {"reply as a notification", "reply MJ_RESULT_OK record=version !type=1", GAME_CHECK_VERSION, FALSE, 1,
       [](SocketClientTest& t, const Exchange&) {
         // Marked as type 1, the reply is delivered as a notification that keeps message id 1, and
         // the waiting request times out.
         const Delivered d = t.Expect(MJ_RESULT_OK);
         EXPECT_EQ(d.envelope.nMessageId, 1);
         EXPECT_EQ(d.body.size(), sizeof(GameVersionReply));
       }},
      {"duplicate piece", "reply GAME_ENTER_OK record=enter !dup=1", GAME_ENTER, TRUE, 0,
       [](SocketClientTest& t, const Exchange& e) {
         // The repeated piece neither lengthens the body nor produces a second delivery.
         EXPECT_EQ(e.body.size(), kEnterGameReplySize);
         t.ExpectNothing();
       }},
      {"missing first piece", "reply GAME_ENTER_OK record=enter !drop=1", GAME_ENTER, FALSE, 1,
       [](SocketClientTest& t, const Exchange&) { t.Expect(VEK_EVENT_ERROR); }},
      {"missing last piece", "reply GAME_ENTER_OK record=enter !drop=2", GAME_ENTER, FALSE, 1,
       [](SocketClientTest& t, const Exchange&) { t.ExpectNothing(); }},
      {"bad checksum", "reply MJ_RESULT_OK record=version !badcrc", GAME_CHECK_VERSION, FALSE, 1,
       [](SocketClientTest& t, const Exchange&) { t.Expect(VEK_EVENT_ERROR); }},
      {"length prefix too long", "reply MJ_RESULT_OK record=version !badlen=4057", GAME_CHECK_VERSION, FALSE, 1,
       [](SocketClientTest& t, const Exchange&) { t.Expect(VEK_EVENT_ERROR); }},
      {"length prefix 24", "reply MJ_RESULT_OK record=version !badlen=24", GAME_CHECK_VERSION, FALSE, 1,
       [](SocketClientTest& t, const Exchange&) { t.Expect(VEK_EVENT_ERROR); }},
      {"no checksum", "reply MJ_RESULT_OK record=version !nocrc", GAME_CHECK_VERSION, TRUE, 0,
       [](SocketClientTest&, const Exchange& e) { EXPECT_EQ(IntOf(e.body, 0), kProtocolMajor); }},
      {"clear-text layer", "reply MJ_RESULT_OK record=version !clear", GAME_CHECK_VERSION, TRUE, 0,
       [](SocketClientTest&, const Exchange& e) { EXPECT_EQ(IntOf(e.body, 1), kProtocolMinor); }},
      {"compressed", "reply GAME_ENTER_OK record=enter !compress", GAME_ENTER, TRUE, 0,
       [](SocketClientTest&, const Exchange& e) { EXPECT_EQ(e.body.size(), kEnterGameReplySize); }},
      {"short body", "reply MJ_RESULT_OK record=version size=6", GAME_CHECK_VERSION, TRUE, 0,
       [](SocketClientTest&, const Exchange& e) { EXPECT_EQ(e.body.size(), 6u); }},
      {"close mid-message", "reply MJ_RESULT_OK record=version !cut=30", GAME_CHECK_VERSION, FALSE, 1,
       [](SocketClientTest& t, const Exchange&) { t.Expect(VEK_EVENT_CLOSED); }},
      {"written in small parts", "reply GAME_ENTER_OK record=enter !split=97", GAME_ENTER, TRUE, 0,
       [](SocketClientTest&, const Exchange& e) { EXPECT_EQ(e.body.size(), kEnterGameReplySize); }},
      {"close after the reply", "reply MJ_RESULT_OK record=version !close", GAME_CHECK_VERSION, TRUE, 0,
       [](SocketClientTest& t, const Exchange&) { t.Expect(VEK_EVENT_CLOSED); }},
  };
  for (const SocketFault& c : cases) {
    SCOPED_TRACE(c.name);
    game_server::GameServer s;
    // The request is written as a number, so the version case gives "expect 201001" followed by
    // the fault's own lines.
    ASSERT_TRUE(Started(s, std::string("expect ") + std::to_string(c.request) + "\n" + c.script + "\n"));
    ASSERT_TRUE(OpenSocket(s.Port()));
    // A request whose reply never comes ends at its time-out; a reply may take long on a loaded machine.
    const Exchange e =
        Send(c.request, c.request == GAME_ENTER ? EnterBody() : std::vector<uint8_t>{}, true, c.timedOut ? 900 : 30000);
    EXPECT_EQ(e.ok, c.ok);
    EXPECT_EQ(e.timedOut, c.timedOut);
    // Without a reply there is no id to compare.
    if (c.ok) {
      EXPECT_EQ(e.id, c.request == GAME_ENTER ? GAME_ENTER_OK : MJ_RESULT_OK);
    }
    // Must come before Close, so that a VEK_EVENT_CLOSED seen by the check stems from the server's
    // side.
    c.check(*this, e);
    sock_.Close();
    // Events left over from this case would otherwise be taken by the next case's first Expect.
    vektest::DropDeliveries();
    ASSERT_TRUE(s.WaitFinished(5000));
    EXPECT_FALSE(s.Failed());
  }
}

}  // namespace
}  // namespace game_server_test
