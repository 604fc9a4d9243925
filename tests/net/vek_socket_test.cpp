// The connection socket against a scripted server on loopback: the greeting,
// requests and their replies (whole, in pieces, late, out of order), the
// notifications and connection events posted to the owner, framing errors,
// connects that fail, Close during a wait and many callers at once.
#include "net/vek_socket.h"

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "net/vek_wire.h"
#include "platform/kernel/thread.h"
#include "tests/common/thread_state.h"
#include "vek_peer.h"
#include "vek_socket_testing.h"

namespace {

using Clock = std::chrono::steady_clock;
using vekpeer::Packet;

const char kGreeting[] = "Jkatd! Cufdbkcupikp.";  // 21 bytes with its NUL

long long MsSince(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

std::string Filler(size_t n, char seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(seed + i * 7 % 251);
  return s;
}

// The protected steps the tests look into.
class TestSocket : public CVekSocket {
 public:
  TestSocket() : CVekSocket(vekpeer::kKey, vekpeer::kKeyBits, vekpeer::kCipher, 0, 1) {}
  using CVekSocket::GetPendingRequest;
  using CVekSocket::WaitThreadReady;
  // Runs just before the pieces of a message go out.
  std::function<void()> beforeSend;
  // Runs after every OnRead, on the thread that read.
  std::function<void()> afterRead;
  // The thread that completed the latest reply.
  std::atomic<DWORD> replyCompletedOn{0};
  // Reads finished, whoever made them; closed events made.
  std::atomic<int> reads{0};
  std::atomic<int> closes{0};

  // True once `count` reads have finished in all; false after 30 s.
  bool AwaitReads(int count) const {
    const auto until = Clock::now() + std::chrono::seconds(30);
    while (reads.load() < count) {
      if (Clock::now() >= until) return false;
      std::this_thread::yield();
    }
    return true;
  }

 protected:
  BOOL OnRead() override {
    const BOOL ok = CVekSocket::OnRead();
    if (afterRead) afterRead();
    ++reads;
    return ok;
  }
  BOOL NotifyClosed() override {
    const BOOL ok = CVekSocket::NotifyClosed();
    ++closes;
    return ok;
  }
  BOOL CompleteResponse(const BYTE* joined, DWORD n) override {
    replyCompletedOn = GetCurrentThreadId();
    return CVekSocket::CompleteResponse(joined, n);
  }
  BOOL SendMessagePieces(const CVekBuffer& pieces, BOOL replyExpected, int crcFlag, int* messageId) override {
    if (beforeSend) beforeSend();
    return CVekSocket::SendMessagePieces(pieces, replyExpected, crcFlag, messageId);
  }
};

using Delivered = vektest::Delivery<std::string>;
using Outcome = vektest::Exchange<std::string>;
using vektest::NextDelivered;

Outcome Request(CVekSocket& s, int id, const std::string& body, bool wait, DWORD timeoutMs) {
  return vektest::Request(s, id, body, wait, timeoutMs);
}

std::future<Outcome> RequestAsync(CVekSocket& s, int id, std::string body, DWORD timeoutMs) {
  return std::async(std::launch::async, [&s, id, body, timeoutMs] { return Request(s, id, body, true, timeoutMs); });
}

// A waited request on a thread of its own, whose ids the tests watch.
struct Caller {
  std::atomic<DWORD> id{0};
  std::atomic<pid_t> tid{0};
  std::future<Outcome> result;

  void Start(CVekSocket& s, int requestId, std::string body, DWORD timeoutMs) {
    result = std::async(std::launch::async, [this, &s, requestId, body, timeoutMs] {
      id = GetCurrentThreadId();
      tid = threadstate::ThisThread();
      return Request(s, requestId, body, true, timeoutMs);
    });
  }
  bool Done() { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }
};

// Returns once the caller sleeps on the socket itself with nothing left
// unread in it (or after 5 s): whatever came before is read and handled.
void AwaitCallerReading(Caller& c, SOCKET s) {
  const auto until = Clock::now() + std::chrono::seconds(5);
  while (Clock::now() < until && !c.Done()) {
    u_long unread = 1;
    ioctlsocket(s, FIONREAD, &unread);
    const long call = c.tid ? threadstate::BlockedIn(c.tid) : -1;
    if (unread == 0 && (call == SYS_poll || call == SYS_ppoll)) return;
    std::this_thread::yield();
  }
}

class VekSocketTest : public vektest::OwnerTest<> {
 protected:
  void SetUp() override {
    OwnerTest::SetUp();
    ASSERT_NE(server_.Port(), 0);
  }
  void TearDown() override {
    sock_.Close();
    vektest::DropDeliveries();
  }

  // Opens to the server, accepts and takes the greeting.
  void Connect() {
    ASSERT_TRUE(sock_.Open("127.0.0.1", server_.Port(), 5, nullptr, owner_, 0, kGreeting, 21, 1000));
    ASSERT_TRUE(server_.Accept());
    ASSERT_EQ(server_.Read(25).size(), 25u);
  }

  // Expects the next delivery to be the connection event `id`.
  void ExpectEvent(int id, int timeoutMs = 3000) {
    Delivered d;
    ASSERT_TRUE(NextDelivered(&d, timeoutMs)) << "no event " << id;
    EXPECT_EQ(d.id, id);
    EXPECT_EQ(d.bodyLength, 0);
    EXPECT_TRUE(d.nullBody);
    EXPECT_EQ(d.envelope.nSocket, static_cast<int32_t>(sock_.GetSocket()));
    EXPECT_EQ(d.envelope.nConnectionId, sock_.GetConnectionId());
    EXPECT_EQ(d.envelope.nMessageId, 0);
  }

  void ExpectNothingDelivered(int ms = 200) {
    Delivered d;
    EXPECT_FALSE(NextDelivered(&d, ms)) << "unexpected delivery, id " << d.id;
  }

  vekpeer::Server server_;
  TestSocket sock_;
};

TEST_F(VekSocketTest, GreetingComesFirstAndIdsRestartAfterClose) {
  int lastConnection = 0;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(sock_.Open("127.0.0.1", server_.Port(), 5, nullptr, owner_, 0, kGreeting, 21, 1000));
    ASSERT_TRUE(server_.Accept());
    const std::string greeting = server_.Read(25);
    const std::string expected = std::string("\x15\0\0\0", 4) + std::string(kGreeting, 21);
    EXPECT_EQ(greeting, expected);
    EXPECT_GT(sock_.GetConnectionId(), lastConnection);
    lastConnection = sock_.GetConnectionId();

    for (int n = 1; n <= 2; ++n) {
      const Outcome o = Request(sock_, 0x1234 + n, "abc", false, 1000);
      EXPECT_TRUE(o.ok);
      EXPECT_EQ(o.timedOut, 0);
      vekpeer::Received r;
      ASSERT_TRUE(server_.ReadMessage(&r));
      ASSERT_EQ(r.headers.size(), 1u);
      const VekPacketHeader& h = r.headers[0];
      EXPECT_EQ(h.nType, VEK_PACKET_MESSAGE);
      EXPECT_EQ(h.nSerial, n);
      EXPECT_EQ(h.nMessageId, n);
      EXPECT_EQ(h.nPieceIndex, 1);
      EXPECT_EQ(h.nLastPiece, 1);
      EXPECT_EQ(h.nReplyExpected, 0);
      EXPECT_EQ(h.nCrcFlag, 1);  // and VekCheckPacket found it right
      EXPECT_EQ(r.id, 0x1234 + n);
      EXPECT_EQ(r.body, "abc");
    }
    sock_.Close();
    EXPECT_EQ(sock_.GetSocket(), INVALID_SOCKET);
    EXPECT_EQ(sock_.GetConnectionId(), 0);
    server_.CloseConnection();
  }
}

TEST_F(VekSocketTest, RequestWithoutReplyLeavesThePendingRequest) {
  Connect();
  auto waited = RequestAsync(sock_, 10, "wait", 3000);
  vekpeer::Received first;
  ASSERT_TRUE(server_.ReadMessage(&first));
  EXPECT_EQ(first.headers[0].nReplyExpected, 1);
  int pending = 0;
  sock_.GetPendingRequest(&pending, nullptr);
  EXPECT_EQ(pending, first.messageId);

  const Outcome plain = Request(sock_, 11, "no wait", false, 3000);
  EXPECT_TRUE(plain.ok);
  EXPECT_LT(plain.ms, 1000);
  sock_.GetPendingRequest(&pending, nullptr);
  EXPECT_EQ(pending, first.messageId);
  vekpeer::Received second;
  ASSERT_TRUE(server_.ReadMessage(&second));
  EXPECT_EQ(second.headers[0].nReplyExpected, 0);

  ASSERT_TRUE(server_.Reply(first.messageId, 99, "done"));
  const Outcome o = waited.get();
  EXPECT_TRUE(o.ok);
  EXPECT_EQ(o.body, "done");
  sock_.GetPendingRequest(&pending, nullptr);
  EXPECT_EQ(pending, 0);
}

TEST_F(VekSocketTest, ReplyInOneOrManyPiecesAndSplitReads) {
  Connect();
  struct Case {
    const char* name;
    size_t bodySize;
    size_t pieces;
    bool trickle;  // each packet in two writes with pauses between
  };
  const Case cases[] = {
      {"empty body", 0, 1, false},
      {"one piece", 100, 1, false},
      {"three pieces at once", 9000, 3, false},
      {"three pieces trickled", 9000, 3, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string body = Filler(c.bodySize, 'a');
    auto future = RequestAsync(sock_, 42, body, 5000);
    vekpeer::Received r;
    ASSERT_TRUE(server_.ReadMessage(&r));
    EXPECT_EQ(r.body, body);
    EXPECT_EQ(r.headers[0].nReplyExpected, 1);
    const std::vector<std::string> pieces = vekpeer::EncodePieces(43, body);
    ASSERT_EQ(pieces.size(), c.pieces);
    for (size_t i = 0; i < pieces.size(); ++i) {
      const std::string p =
          Packet(VEK_PACKET_RESPONSE, r.messageId, static_cast<int>(i + 1), i + 1 == pieces.size(), pieces[i]);
      if (c.trickle) {
        // Each write is read before the next comes: a read of its own.
        const int read = sock_.reads;
        ASSERT_TRUE(server_.Send(p.substr(0, 30)));
        ASSERT_TRUE(sock_.AwaitReads(read + 1)) << "the first part was not read";
        ASSERT_TRUE(server_.Send(p.substr(30)));
        ASSERT_TRUE(sock_.AwaitReads(read + 2)) << "the rest was not read";
      } else {
        ASSERT_TRUE(server_.Send(p));
      }
    }
    const Outcome o = future.get();
    EXPECT_TRUE(o.ok);
    EXPECT_EQ(o.timedOut, 0);
    EXPECT_EQ(o.id, 43);
    EXPECT_EQ(o.body, body);
    EXPECT_EQ(o.nullBody, body.empty());
  }
  ExpectNothingDelivered();
}

TEST_F(VekSocketTest, TimedOutRequestsNeverLendTheirLateReplies) {
  Connect();
  // A times out; its reply comes late and is kept, but B must get its own.
  auto a = RequestAsync(sock_, 1, "A", 300);
  vekpeer::Received ra;
  ASSERT_TRUE(server_.ReadMessage(&ra));
  const Outcome oa = a.get();
  EXPECT_FALSE(oa.ok);
  EXPECT_EQ(oa.timedOut, 1);
  EXPECT_GE(oa.ms, 290);
  const int readBeforeLateA = sock_.reads;
  ASSERT_TRUE(server_.Reply(ra.messageId, 11, "late A"));
  ASSERT_TRUE(sock_.AwaitReads(readBeforeLateA + 1)) << "the late reply was not read";

  // B's reply comes while B waits on the socket.
  Caller b;
  b.Start(sock_, 2, "B", 30000);
  vekpeer::Received rb;
  ASSERT_TRUE(server_.ReadMessage(&rb));
  AwaitCallerReading(b, sock_.GetSocket());
  ASSERT_TRUE(server_.Reply(rb.messageId, 22, "B"));
  Outcome ob = b.result.get();
  EXPECT_TRUE(ob.ok);
  EXPECT_EQ(ob.id, 22);
  EXPECT_EQ(ob.body, "B");

  // C times out; its late reply completes while D is on its way out (after D
  // cleared the response event, before D's id was recorded).
  auto c = RequestAsync(sock_, 3, "C", 300);
  vekpeer::Received rc;
  ASSERT_TRUE(server_.ReadMessage(&rc));
  EXPECT_EQ(c.get().timedOut, 1);
  sock_.beforeSend = [&] {
    const int read = sock_.reads;
    server_.Reply(rc.messageId, 33, "late C");
    EXPECT_TRUE(sock_.AwaitReads(read + 1)) << "the late reply was not read while D was on its way";
  };
  auto d = RequestAsync(sock_, 4, "D", 30000);
  vekpeer::Received rd;
  ASSERT_TRUE(server_.ReadMessage(&rd));
  sock_.beforeSend = nullptr;
  // A reply for an older id while D waits is ignored, too.
  const int readBeforeOlder = sock_.reads;
  ASSERT_TRUE(server_.Reply(rc.messageId, 34, "older"));
  ASSERT_TRUE(sock_.AwaitReads(readBeforeOlder + 1)) << "the older reply was not read";
  ASSERT_TRUE(server_.Reply(rd.messageId, 44, "D"));
  const Outcome od = d.get();
  EXPECT_TRUE(od.ok);
  EXPECT_EQ(od.id, 44);
  EXPECT_EQ(od.body, "D");
  ExpectNothingDelivered();
}

TEST_F(VekSocketTest, CloseEndsEveryWaitAtOnce) {
  Connect();
  Caller first, second;
  first.Start(sock_, 1, "one", 10000);
  vekpeer::Received r;
  ASSERT_TRUE(server_.ReadMessage(&r));
  // The second waits its turn behind the first before the close.
  second.Start(sock_, 2, "two", 10000);
  while (second.tid.load() == 0) std::this_thread::yield();
  ASSERT_TRUE(threadstate::AwaitBlockedIn(second.tid, {SYS_futex}, [&] { return second.Done(); }));
  const auto start = Clock::now();
  sock_.Close();
  EXPECT_LT(MsSince(start), 2000);
  for (Caller* c : {&first, &second}) {
    ASSERT_EQ(c->result.wait_for(std::chrono::seconds(2)), std::future_status::ready);
    const Outcome o = c->result.get();
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.timedOut, 1);
    EXPECT_LT(o.ms, 3000);
  }
  // A closed connection sends nothing and waits for nothing.
  const Outcome after = Request(sock_, 3, "three", true, 1000);
  EXPECT_FALSE(after.ok);
  EXPECT_EQ(after.timedOut, 0);
  EXPECT_LT(after.ms, 500);
}

// ---- the waiting caller reads the socket itself -------------------------------------

TEST_F(VekSocketTest, TheWaitingCallerReadsItsReplyAndPostsEverythingElseInOrder) {
  Connect();
  const std::string body = Filler(9000, 'c');
  const std::vector<std::string> pieces = vekpeer::EncodePieces(77, body);
  ASSERT_EQ(pieces.size(), 3u);
  auto note = [](int n) { return vekpeer::Message(VEK_PACKET_MESSAGE, n, 1000 + n, "note " + std::to_string(n)); };
  auto piece = [&](int messageId, int i) {
    return Packet(VEK_PACKET_RESPONSE, messageId, i + 1, i == 2, pieces[static_cast<size_t>(i)]);
  };
  struct Case {
    const char* name;
    // The server's writes; the caller has read and handled each before the next.
    std::function<std::vector<std::string>(int messageId)> writes;
    int notes;
  };
  const Case cases[] = {
      {"one burst with the reply amid notifications",
       [&](int id) {
         return std::vector<std::string>{note(1) + note(2) + piece(id, 0) + piece(id, 1) + piece(id, 2) + note(3) +
                                         note(4)};
       },
       4},
      {"notifications between the reply's pieces",
       [&](int id) { return std::vector<std::string>{piece(id, 0) + note(1), note(2) + piece(id, 1) + note(3) + piece(id, 2)}; },
       3},
      {"packets split across reads",
       [&](int id) {
         const std::string all = note(1) + piece(id, 0) + piece(id, 1) + note(2) + piece(id, 2) + note(3);
         return std::vector<std::string>{all.substr(0, 30), all.substr(30, 4100), all.substr(4130, 2),
                                         all.substr(4132)};
       },
       3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sock_.replyCompletedOn = 0;
    Caller caller;
    caller.Start(sock_, 76, "question", 5000);
    vekpeer::Received r;
    ASSERT_TRUE(server_.ReadMessage(&r));
    for (const std::string& w : c.writes(r.messageId)) {
      AwaitCallerReading(caller, sock_.GetSocket());
      ASSERT_TRUE(server_.Send(w));
    }
    const Outcome o = caller.result.get();
    EXPECT_TRUE(o.ok);
    EXPECT_EQ(o.id, 77);
    EXPECT_EQ(o.body, body);
    EXPECT_EQ(sock_.replyCompletedOn.load(), caller.id.load());
    // Every notification once, in order, and nothing else.
    for (int n = 1; n <= c.notes; ++n) {
      Delivered d;
      ASSERT_TRUE(NextDelivered(&d)) << n;
      EXPECT_EQ(d.id, 1000 + n);
      EXPECT_EQ(d.body, "note " + std::to_string(n));
      EXPECT_EQ(d.envelope.nMessageId, n);
    }
    ExpectNothingDelivered(100);
  }
  // The worker reads again once the caller has its reply.
  ASSERT_TRUE(server_.Send(note(9)));
  Delivered d;
  ASSERT_TRUE(NextDelivered(&d));
  EXPECT_EQ(d.id, 1009);
}

TEST_F(VekSocketTest, DataThatCameWhileTheCallerReadReachesTheWorker) {
  Connect();
  // Once the caller has its reply, a notification arrives before it lets go
  // of the socket: nobody reads it then, so the worker must be told.
  Caller caller;
  std::atomic<bool> sent{false};
  struct Unhook {
    TestSocket& s;
    ~Unhook() {
      s.Close();  // the worker is gone: the hook may go
      s.afterRead = nullptr;
    }
  } unhook{sock_};
  sock_.afterRead = [&] {
    if (sent || sock_.replyCompletedOn != GetCurrentThreadId() || GetCurrentThreadId() != caller.id) return;
    sent = true;
    server_.Notify(5, 500, "meanwhile");
    const auto until = Clock::now() + std::chrono::seconds(5);
    for (u_long unread = 0; unread == 0 && Clock::now() < until;) ioctlsocket(sock_.GetSocket(), FIONREAD, &unread);
  };
  caller.Start(sock_, 1, "q", 5000);
  vekpeer::Received r;
  ASSERT_TRUE(server_.ReadMessage(&r));
  AwaitCallerReading(caller, sock_.GetSocket());
  ASSERT_TRUE(server_.Reply(r.messageId, 2, "a"));
  const Outcome o = caller.result.get();
  EXPECT_TRUE(o.ok);
  EXPECT_TRUE(sent);
  Delivered d;
  ASSERT_TRUE(NextDelivered(&d));
  EXPECT_EQ(d.id, 500);
  EXPECT_EQ(d.body, "meanwhile");

  // A caller that times out lets go as well; later data goes to the worker.
  Caller late;
  late.Start(sock_, 3, "unanswered", 300);
  ASSERT_TRUE(server_.ReadMessage(&r));
  const Outcome t = late.result.get();
  EXPECT_FALSE(t.ok);
  EXPECT_EQ(t.timedOut, 1);
  EXPECT_GE(t.ms, 290);
  ASSERT_TRUE(server_.Notify(6, 600, "after the time-out"));
  ASSERT_TRUE(NextDelivered(&d));
  EXPECT_EQ(d.id, 600);
  ExpectNothingDelivered(100);
}

TEST_F(VekSocketTest, TheConnectionEndingDuringTheWaitIsReportedAtOnce) {
  struct Case {
    const char* name;
    bool reset;
    int event;
  };
  const Case cases[] = {{"closed", false, VEK_EVENT_CLOSED}, {"reset", true, VEK_EVENT_ERROR}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Connect();
    Caller caller;
    caller.Start(sock_, 1, "q", 3000);
    vekpeer::Received r;
    ASSERT_TRUE(server_.ReadMessage(&r));
    AwaitCallerReading(caller, sock_.GetSocket());
    ASSERT_TRUE(server_.Notify(4, 400, "before the end"));
    Delivered d;
    ASSERT_TRUE(NextDelivered(&d));
    EXPECT_EQ(d.id, 400);
    if (c.reset)
      server_.ResetConnection();
    else
      server_.CloseConnection();
    // Not held back until the caller's time-out, and the caller no longer waits for a reply that cannot come.
    ExpectEvent(c.event, 2000);
    const Outcome o = caller.result.get();
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.timedOut, 1);
    EXPECT_LT(o.ms, 2000);
    // The peer is gone: a later request fails before it is sent, waited or not.
    EXPECT_FALSE(sock_.IsAlive());
    for (bool wait : {true, false}) {
      const Outcome after = Request(sock_, 2, "after", wait, 3000);
      EXPECT_FALSE(after.ok);
      EXPECT_EQ(after.timedOut, 0);
      EXPECT_LT(after.ms, 500);
    }
    ExpectNothingDelivered(100);
    sock_.Close();
  }
}

// An error the connection reports ends the wait under way at once; the
// connection itself stays for the next request. A reply read before the
// peer's close still answers its request.
TEST_F(VekSocketTest, AReportedErrorEndsTheWaitAndAReplyBeforeTheCloseStillCounts) {
  Connect();
  Caller caller;
  caller.Start(sock_, 1, "q", 5000);
  vekpeer::Received r;
  ASSERT_TRUE(server_.ReadMessage(&r));
  std::string badCrc = Packet(VEK_PACKET_MESSAGE, 1, 1, true, vekpeer::EncodePieces(1, "x")[0]);
  badCrc.back() ^= 1;
  ASSERT_TRUE(server_.Send(badCrc));
  ExpectEvent(VEK_EVENT_ERROR, 2000);
  const Outcome o = caller.result.get();
  EXPECT_FALSE(o.ok);
  EXPECT_EQ(o.timedOut, 1);
  EXPECT_LT(o.ms, 2000);
  EXPECT_TRUE(sock_.IsAlive());

  auto next = RequestAsync(sock_, 2, "again", 5000);
  ASSERT_TRUE(server_.ReadMessage(&r));
  ASSERT_TRUE(server_.Reply(r.messageId, 22, "answer"));
  server_.CloseConnection();
  const Outcome answered = next.get();
  EXPECT_TRUE(answered.ok);
  EXPECT_EQ(answered.body, "answer");
  ExpectEvent(VEK_EVENT_CLOSED);
}

// The worker may read a fault before the caller takes over the reading: the
// caller must not then sleep on a quiet socket until its deadline.
TEST_F(VekSocketTest, AFaultTheWorkerReadBeforeTheCallerReadsEndsTheWait) {
  Connect();
  std::string badCrc = Packet(VEK_PACKET_MESSAGE, 1, 1, true, vekpeer::EncodePieces(1, "x")[0]);
  badCrc.back() ^= 1;
  std::promise<void> read;
  std::atomic<bool> once{false};
  sock_.afterRead = [&] {
    if (!once.exchange(true)) read.set_value();
  };
  bool sent = false, workerRead = false;
  sock_.beforeSend = [&] {
    if (std::exchange(sent, true)) return;
    ASSERT_TRUE(server_.Send(badCrc));
    workerRead = read.get_future().wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  };
  const Outcome o = Request(sock_, 1, "q", true, 5000);
  ASSERT_TRUE(workerRead) << "the worker never read the bad packet";
  EXPECT_FALSE(o.ok);
  EXPECT_EQ(o.timedOut, 1);
  EXPECT_LT(o.ms, 2000);
  ExpectEvent(VEK_EVENT_ERROR, 2000);
  EXPECT_TRUE(sock_.IsAlive());
}

TEST_F(VekSocketTest, ReplyPiecesOutOfOrder) {
  Connect();
  struct Case {
    const char* name;
    // (message id offset from the request's, piece index) per packet; the
    // index of the last piece carries the last flag.
    std::vector<std::pair<int, int>> packets;
    bool completes;
    bool error;
  };
  const Case cases[] = {
      {"in order", {{0, 1}, {0, 2}, {0, 3}}, true, false},
      {"an earlier request's piece is ignored", {{-1, 1}, {0, 1}, {0, 2}, {0, 3}}, true, false},
      {"a duplicate piece is ignored", {{0, 1}, {0, 1}, {0, 2}, {0, 2}, {0, 3}}, true, false},
      {"a later request's piece cancels", {{1, 1}, {0, 1}, {0, 2}, {0, 3}}, false, true},
      {"a gap cancels", {{0, 1}, {0, 3}}, false, true},
  };
  const std::string body = Filler(9000, 'r');
  const std::vector<std::string> pieces = vekpeer::EncodePieces(7, body);
  ASSERT_EQ(pieces.size(), 3u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto future = RequestAsync(sock_, 1, "q", c.completes ? 3000 : 700);
    vekpeer::Received r;
    ASSERT_TRUE(server_.ReadMessage(&r));
    for (auto [offset, index] : c.packets)
      ASSERT_TRUE(server_.Send(Packet(VEK_PACKET_RESPONSE, r.messageId + offset, index, index == 3,
                                      pieces[static_cast<size_t>(index - 1)])));
    const Outcome o = future.get();
    EXPECT_EQ(o.ok, c.completes ? TRUE : FALSE);
    if (c.completes) {
      EXPECT_EQ(o.body, body);
    } else {
      EXPECT_EQ(o.timedOut, 1);
    }
    if (c.error)
      ExpectEvent(VEK_EVENT_ERROR);
    else
      ExpectNothingDelivered(100);
    int pending = -1;
    sock_.GetPendingRequest(&pending, nullptr);
    EXPECT_EQ(pending, 0);
  }
  // A reply piece when no request waits is an error as well.
  ASSERT_TRUE(server_.Reply(50, 1, "nobody asked"));
  ExpectEvent(VEK_EVENT_ERROR);
}

TEST_F(VekSocketTest, NotificationsReachTheOwnerThread) {
  Connect();
  ASSERT_TRUE(server_.Notify(5, 300, "hello"));
  Delivered d;
  ASSERT_TRUE(NextDelivered(&d));
  EXPECT_EQ(d.hwnd, nullptr);
  EXPECT_EQ(d.id, 300);
  EXPECT_EQ(d.body, "hello");
  EXPECT_EQ(d.envelope.nSocket, static_cast<int32_t>(sock_.GetSocket()));
  EXPECT_EQ(d.envelope.nMessageId, 5);
  EXPECT_EQ(d.envelope.nReplyExpected, 0);
  EXPECT_EQ(d.envelope.nConnectionId, sock_.GetConnectionId());

  // Three pieces, the reply flag of the first carried in the envelope, no CRC.
  const std::string big = Filler(9000, 'n');
  const std::vector<std::string> pieces = vekpeer::EncodePieces(301, big);
  for (size_t i = 0; i < pieces.size(); ++i)
    ASSERT_TRUE(server_.Send(Packet(VEK_PACKET_MESSAGE, 6, static_cast<int>(i + 1), i + 1 == pieces.size(),
                                    pieces[i], false, 1, i == 0 ? 1 : 0)));
  ASSERT_TRUE(NextDelivered(&d));
  EXPECT_EQ(d.id, 301);
  EXPECT_EQ(d.body, big);
  EXPECT_EQ(d.envelope.nMessageId, 6);
  EXPECT_EQ(d.envelope.nReplyExpected, 1);

  ASSERT_TRUE(server_.Notify(7, 302, ""));
  ASSERT_TRUE(NextDelivered(&d));
  EXPECT_EQ(d.id, 302);
  EXPECT_EQ(d.bodyLength, 0);
  EXPECT_TRUE(d.nullBody);

  // Two messages whose pieces cross are both lost, silently; the next is whole.
  const std::vector<std::string> x = vekpeer::EncodePieces(310, big);
  const std::vector<std::string> y = vekpeer::EncodePieces(311, big);
  std::string crossed;
  for (int i = 0; i < 3; ++i) {
    crossed += Packet(VEK_PACKET_MESSAGE, 8, i + 1, i == 2, x[static_cast<size_t>(i)]);
    crossed += Packet(VEK_PACKET_MESSAGE, 9, i + 1, i == 2, y[static_cast<size_t>(i)]);
  }
  ASSERT_TRUE(server_.Send(crossed));
  ASSERT_TRUE(server_.Notify(10, 312, "after"));
  ASSERT_TRUE(NextDelivered(&d));
  EXPECT_EQ(d.id, 312);
  EXPECT_EQ(d.body, "after");
  ExpectNothingDelivered();
}

LRESULT CALLBACK OwnerProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcA(h, m, w, l); }

TEST_F(VekSocketTest, AnOwnerWindowGetsTheMessagesInstead) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = OwnerProc;
  wc.lpszClassName = "VekSocketTestOwner";
  ASSERT_TRUE(RegisterClassA(&wc));
  const HWND window = CreateWindowExA(0, "VekSocketTestOwner", "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                      nullptr, nullptr);
  ASSERT_TRUE(window);
  ASSERT_TRUE(sock_.Open("127.0.0.1", server_.Port(), 5, window, 0, 0, kGreeting, 21, 1000));
  ASSERT_TRUE(server_.Accept());
  ASSERT_TRUE(server_.Notify(1, 400, "to the window"));
  Delivered d;
  ASSERT_TRUE(NextDelivered(&d));
  EXPECT_EQ(d.hwnd, window);
  EXPECT_EQ(d.id, 400);
  sock_.Close();
  DestroyWindow(window);
  UnregisterClassA("VekSocketTestOwner", nullptr);
}

TEST_F(VekSocketTest, UnreceivedMessagesAreFreed) {
  // No owner at all, and an owner thread that has ended: LeakSanitizer
  // checks that the library freed what it could not post.
  DWORD ended = 0;
  std::thread([&] {
    MSG m;
    PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE);
    ended = GetCurrentThreadId();
  }).join();
  for (DWORD ownerThread : {DWORD{0}, ended}) {
    SCOPED_TRACE(ownerThread);
    ASSERT_TRUE(sock_.Open("127.0.0.1", server_.Port(), 5, nullptr, ownerThread, 0, kGreeting, 21, 1000));
    ASSERT_TRUE(server_.Accept());
    // The greeting read, the server's close is an end of stream, not a reset that drops what came.
    ASSERT_EQ(server_.Read(25).size(), 25u);
    const int closesBefore = sock_.closes;
    ASSERT_TRUE(server_.Notify(1, 500, "nobody"));
    ASSERT_TRUE(server_.Send("\x01\x00\x00\x00"));  // a framing error: an event nobody takes
    server_.CloseConnection();
    // The closed event comes after all that came before it was read and handed on (or freed).
    const auto until = Clock::now() + std::chrono::seconds(30);
    while (sock_.closes == closesBefore && Clock::now() < until) std::this_thread::yield();
    EXPECT_GT(sock_.closes, closesBefore) << "the end of the stream was not seen";
    sock_.Close();
  }
  ExpectNothingDelivered(50);
}

TEST_F(VekSocketTest, PeerCloseAndResetAreReported) {
  Connect();
  ASSERT_TRUE(server_.Notify(3, 600, "last words"));
  server_.CloseConnection();
  Delivered d;
  ASSERT_TRUE(NextDelivered(&d));
  EXPECT_EQ(d.id, 600);
  ExpectEvent(VEK_EVENT_CLOSED);
  EXPECT_NE(sock_.GetSocket(), INVALID_SOCKET);  // the owner decides when to close
  sock_.Close();

  Connect();
  server_.ResetConnection();
  ExpectEvent(VEK_EVENT_ERROR);
}

TEST_F(VekSocketTest, FramingErrorsDropTheBytesAndKeepTheConnection) {
  Connect();
  auto withLength = [](int32_t L, size_t junk) {
    std::string s(reinterpret_cast<const char*>(&L), 4);
    return s + std::string(junk, 'x');
  };
  const std::string good = vekpeer::EncodePieces(1, "x")[0];
  std::string badCrc = Packet(VEK_PACKET_MESSAGE, 1, 1, true, good);
  badCrc.back() ^= 1;
  std::string shortData = Packet(VEK_PACKET_MESSAGE, 1, 1, true, good, false);
  const int32_t wrongN = 3;
  std::memcpy(&shortData[56], &wrongN, 4);
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"hostile length", withLength(0x7FFFFFF0, 16)},
      {"length 0", withLength(0, 60)},
      {"negative length", withLength(-8, 60)},
      {"length 24 cannot hold a header", withLength(24, 24)},
      {"length 56 holds no data", withLength(56, 56)},
      {"length 4057", withLength(4057, 16)},
      {"checksum", badCrc},
      {"data length not L - 56", shortData},
      {"type 3", Packet(3, 1, 1, true, good)},
      {"message id 0", Packet(VEK_PACKET_MESSAGE, 0, 1, true, good)},
      {"piece index 0", Packet(VEK_PACKET_MESSAGE, 1, 0, true, good)},
  };
  int next = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(server_.Send(c.bytes));
    // At once: a length that breaks the rule is never waited for.
    ExpectEvent(VEK_EVENT_ERROR, 2000);
    ASSERT_TRUE(server_.Notify(next, next, "still here"));
    Delivered d;
    ASSERT_TRUE(NextDelivered(&d));
    EXPECT_EQ(d.id, next);
    ++next;
  }
  // Replies still work after all that.
  auto future = RequestAsync(sock_, 1, "ping", 3000);
  vekpeer::Received r;
  ASSERT_TRUE(server_.ReadMessage(&r));
  ASSERT_TRUE(server_.Reply(r.messageId, 2, "pong"));
  EXPECT_EQ(future.get().body, "pong");
}

TEST_F(VekSocketTest, AMessageTooLargeToJoinIsAnError) {
  Connect();
  // Pieces beyond the bound of a joined message: refused before they pile up.
  const std::string piece(VEK_MAX_PIECE, 'p');
  const int count = static_cast<int>(VEK_MAX_MESSAGE_BYTES / VEK_MAX_PIECE) + 2;
  std::string all;
  for (int i = 1; i <= count; ++i) all += Packet(VEK_PACKET_MESSAGE, 1, i, false, piece, false);
  std::thread sender([&] { server_.Send(all); });
  ExpectEvent(VEK_EVENT_ERROR, 10000);
  sender.join();
  ASSERT_TRUE(server_.Notify(2, 700, "fine"));
  Delivered d;
  ASSERT_TRUE(NextDelivered(&d, 5000));
  EXPECT_EQ(d.id, 700);
}

TEST_F(VekSocketTest, ManyRequestsFromTwoThreadsAndNotificationsBeside) {
  Connect();
  std::atomic<int> messages{0};
  std::atomic<bool> framingOk{true};
  std::thread server([&] {
    for (;;) {
      vekpeer::Received r;
      if (!server_.ReadMessage(&r, 3000)) break;
      ++messages;
      for (size_t i = 0; i < r.headers.size(); ++i)
        if (r.headers[i].nPieceIndex != static_cast<int>(i + 1) || r.headers[i].nMessageId != r.messageId)
          framingOk = false;
      if (r.headers[0].nReplyExpected) server_.Reply(r.messageId, r.id + 1, r.body);
    }
  });
  constexpr int kEach = 60;
  std::atomic<int> good{0};
  auto caller = [&](int thread) {
    for (int i = 0; i < kEach; ++i) {
      std::string body = "t" + std::to_string(thread) + "-" + std::to_string(i);
      if (i % 10 == 0) body += Filler(5000, 'w');
      const Outcome o = Request(sock_, 1000 * thread + i, body, true, 5000);
      if (o.ok && o.id == 1000 * thread + i + 1 && o.body == body) ++good;
    }
  };
  auto notifier = [&] {
    for (int i = 0; i < kEach; ++i) Request(sock_, 9000 + i, Filler(4500, 'z'), false, 1000);
  };
  std::thread t1(caller, 1), t2(caller, 2), t3(notifier);
  t1.join();
  t2.join();
  t3.join();
  server.join();
  EXPECT_EQ(good.load(), 2 * kEach);
  EXPECT_EQ(messages.load(), 3 * kEach);
  EXPECT_TRUE(framingOk.load());
}

TEST_F(VekSocketTest, HandshakeModeWaitsForTheServerAndDiscardsOnlyItsFirstBytes) {
  auto open = std::async(std::launch::async, [&] {
    return sock_.Open("127.0.0.1", server_.Port(), 5, nullptr, owner_, 1, kGreeting, 21, 3000);
  });
  ASSERT_TRUE(server_.Accept());
  EXPECT_TRUE(server_.Quiet(200));  // no greeting in this mode
  ASSERT_TRUE(server_.Send("hello, client"));
  EXPECT_TRUE(open.get());
  // Sent after Open took the handshake: a read of its own.
  ASSERT_TRUE(server_.Notify(1, 800, "after the handshake"));
  Delivered d;
  ASSERT_TRUE(NextDelivered(&d));
  EXPECT_EQ(d.id, 800);
  sock_.Close();
  server_.CloseConnection();

  // A silent server fails the call but leaves the connection open.
  const auto start = Clock::now();
  EXPECT_FALSE(sock_.Open("127.0.0.1", server_.Port(), 5, nullptr, owner_, 1, kGreeting, 21, 300));
  EXPECT_GE(MsSince(start), 290);
  EXPECT_NE(sock_.GetSocket(), INVALID_SOCKET);
  EXPECT_NE(sock_.GetConnectionId(), 0);
}

TEST_F(VekSocketTest, ConnectsThatFail) {
  uint16_t refusing = 0;
  const int refuser = vekpeer::RefusingPort(&refusing);
  uint16_t full = 0;
  int filler = -1;
  const int fullListener = vekpeer::FullListener(&full, &filler);
  ASSERT_GE(refuser, 0);
  ASSERT_GE(fullListener, 0);
  struct Case {
    const char* name;
    const char* host;
    uint16_t port;
    long long minMs, maxMs;
  };
  const Case cases[] = {
      {"refused", "127.0.0.1", refusing, 0, 2000},
      {"unresolvable host", "no-such-host.invalid", server_.Port(), 0, 8000},  // lookups may take 5 s
      {"no answer within the time-out", "127.0.0.1", full, 900, 4000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto start = Clock::now();
    EXPECT_FALSE(sock_.Open(c.host, c.port, 1, nullptr, owner_, 0, kGreeting, 21, 1000));
    const long long ms = MsSince(start);
    EXPECT_GE(ms, c.minMs);
    EXPECT_LE(ms, c.maxMs);
    EXPECT_EQ(sock_.GetSocket(), INVALID_SOCKET);
    EXPECT_EQ(sock_.GetConnectionId(), 0);
  }
  vekpeer::CloseFd(filler);
  vekpeer::CloseFd(fullListener);
  vekpeer::CloseFd(refuser);
}

TEST_F(VekSocketTest, CodecSettingsOfTheConnectionAndOfOneRequest) {
  Connect();
  auto layerFlags = [](const vekpeer::Received& r) {
    int32_t flags = -1;
    if (r.firstPiece.size() >= 4) std::memcpy(&flags, r.firstPiece.data(), 4);
    return flags;
  };
  struct Case {
    const char* name;
    int connectionCipher;
    int callCipher;
    int expected;  // the flags of the outer (cipher) layer on the wire
  };
  const Case cases[] = {
      {"the connection's cipher", VEK_CODEC_ENCRYPT, 0, VEK_CODEC_ENCRYPT},
      {"a connection in the clear", 0, 0, 0},
      {"the call's own flags win", 0, VEK_CODEC_ENCRYPT, VEK_CODEC_ENCRYPT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(sock_.SetCodec(vekpeer::kKey, vekpeer::kKeyBits, c.connectionCipher, 0));
    VekEnvelope envelope{static_cast<int32_t>(sock_.GetSocket()), 0, 0, 0, {0, 0}};
    VekMessage request{};
    request.header.nId = 5;
    int timedOut = -1;
    EXPECT_TRUE(sock_.SendRequest(&envelope, &request, nullptr, &timedOut, 1000, c.callCipher, 0, 1));
    vekpeer::Received r;
    ASSERT_TRUE(server_.ReadMessage(&r));
    EXPECT_EQ(layerFlags(r), c.expected);
    EXPECT_EQ(r.id, 5);
  }
  // Received messages are read by their own layer headers: a clear reply
  // reaches a connection that encrypts.
  sock_.SetCodec(vekpeer::kKey, vekpeer::kKeyBits, VEK_CODEC_ENCRYPT, 0);
  VekMessage clear{};
  clear.header.nId = 900;
  CVekBuffer encoded;
  ASSERT_TRUE(VekEncodeMessage(&clear, nullptr, 0, 0, 0, encoded));
  ASSERT_TRUE(server_.Send(Packet(VEK_PACKET_MESSAGE, 1, 1, true,
                                  std::string(reinterpret_cast<const char*>(encoded.GetData()), encoded.GetSize()))));
  Delivered d;
  ASSERT_TRUE(NextDelivered(&d));
  EXPECT_EQ(d.id, 900);
}

TEST_F(VekSocketTest, AWorkerThatCannotListenFailsTheOpenAtOnce) {
  ASSERT_TRUE(CVekSocket::UnregisterWindowClass());  // no hidden window can be made
  const auto start = Clock::now();
  const BOOL opened = sock_.Open("127.0.0.1", server_.Port(), 5, nullptr, owner_, 0, kGreeting, 21, 1000);
  const long long ms = MsSince(start);
  ASSERT_TRUE(CVekSocket::RegisterWindowClass());
  EXPECT_FALSE(opened);
  EXPECT_LT(ms, 2000);
  EXPECT_EQ(sock_.GetSocket(), INVALID_SOCKET);
}

TEST_F(VekSocketTest, AttachTakesAConnectedSocket) {
  const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(server_.Port());
  addr.sin_addr.s_addr = inet_addr("127.0.0.1");
  ASSERT_EQ(connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_TRUE(server_.Accept());
  ASSERT_TRUE(sock_.Attach(s, nullptr, owner_, 0, kGreeting, 21, 1000));
  EXPECT_EQ(sock_.GetSocket(), s);
  EXPECT_GT(sock_.GetConnectionId(), 0);
  EXPECT_EQ(server_.Read(25).size(), 25u);
  auto future = RequestAsync(sock_, 1, "over the tunnel", 3000);
  vekpeer::Received r;
  ASSERT_TRUE(server_.ReadMessage(&r));
  EXPECT_EQ(r.headers[0].nSerial, 1);
  ASSERT_TRUE(server_.Reply(r.messageId, 2, "ok"));
  EXPECT_EQ(future.get().body, "ok");
  sock_.Close();
  // Closed by the connection: the far end sees the stream end.
  EXPECT_EQ(server_.Read(1, 2000), "");
}

TEST_F(VekSocketTest, WaitThreadReadyGivesUpAfterFiftyOneFailedPosts) {
  Connect();
  const auto start = Clock::now();
  EXPECT_FALSE(sock_.WaitThreadReady(0x7FFFFFF0u));  // no such thread
  const long long ms = MsSince(start);
  EXPECT_GE(ms, 4800);
  EXPECT_LE(ms, 8000);
}

TEST_F(VekSocketTest, DestroyingAnOpenConnectionStopsTheWorkerFirst) {
  auto* s = new CVekSocket(vekpeer::kKey, vekpeer::kKeyBits, vekpeer::kCipher, 0, 1);
  ASSERT_TRUE(s->Open("127.0.0.1", server_.Port(), 5, nullptr, owner_, 0, kGreeting, 21, 1000));
  ASSERT_TRUE(server_.Accept());
  std::atomic<bool> stop{false};
  std::thread flood([&] {
    for (int i = 1; !stop && server_.Notify(i, i, "flood"); ++i) {
    }
  });
  // Deleted while its worker is busy with the flood.
  Delivered first;
  EXPECT_TRUE(NextDelivered(&first, 30000)) << "the worker delivered nothing";
  delete s;  // no Close: the worker must be gone before the members
  stop = true;
  flood.join();
}

}  // namespace
