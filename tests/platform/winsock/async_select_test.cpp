// WSAAsyncSelect's notices on loopback, as the windows of a receiver thread get them:
// the re-enabling rules as scripted event sequences, connect outcomes,
// registrations replaced, stopped and outlived, many sockets at once, no
// descriptor left behind, and the owning thread making them in all its waits.
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/user/modal.h"
#include "ws_util.h"

using namespace wstest;

namespace {

// An expected notice is a pair of event and error code; 0 means success.
const std::pair<int, int> kConnect{FD_CONNECT, 0}, kWrite{FD_WRITE, 0}, kRead{FD_READ, 0}, kClose{FD_CLOSE, 0},
    kAccept{FD_ACCEPT, 0};
// These two are for outcomes that carry an error, such as a reset or a refused connect.
std::pair<int, int> Closed(int error) { return {FD_CLOSE, error}; }
std::pair<int, int> Connected(int error) { return {FD_CONNECT, error}; }

constexpr LONG kAll = FD_READ | FD_WRITE | FD_OOB | FD_ACCEPT | FD_CONNECT | FD_CLOSE;
// Has no FD_CONNECT, so it suits sockets that are already connected when they are registered.
constexpr LONG kVek = FD_READ | FD_WRITE | FD_CLOSE;

// Sets the connect timeout for one scope. The setter returns the previous value, and the
// destructor puts it back even when an ASSERT leaves the test early.
class ConnectTimeout {
 public:
  explicit ConnectTimeout(DWORD ms) : old_(platform::testing::SetConnectTimeout(ms)) {}
  ~ConnectTimeout() { platform::testing::SetConnectTimeout(old_); }

 private:
  DWORD old_;
};

// ---- scripted sequences ------------------------------------------------------------

enum class Op {
  Expect,          // exactly these notices next (and nothing more for a moment)
  PeerSend,        // n bytes from the far end
  PeerShutWrite,   // the far end stops sending
  PeerClose,       // graceful close of the far end
  PeerReset,       // abortive close of the far end
  PeerDrain,       // the far end reads everything that came
  AppRecv,         // one recv of up to n bytes; `result` is what it must return
  AppReadLikeVek,  // FIONREAD, then recv that many, until FIONREAD says 0
  AppFill,         // sends until WSAEWOULDBLOCK
  AppSend,         // one send of n bytes that must succeed
  AppClaim,        // platform::BeginReadingSocket
  AppRelease,      // platform::EndReadingSocket
};

// Which fields matter depends on the operation: `expect` belongs to Expect, `result` to AppRecv,
// and `n` is a byte count where one is needed. The helpers below fill in the rest with defaults.
struct Step {
  Op op;
  int n = 0;
  Events expect = {};
  int result = 0;
};

enum class Start {
  Connected,            // a blocking connect, then the registration
  RegisterThenConnect,  // the registration, then a non-blocking connect
};

// `events` is the mask given to WSAAsyncSelect. The steps run in order on one connection, so an
// Expect step also shows what the steps before it did not cause.
struct SequenceCase {
  const char* name;
  Start start;
  LONG events;
  std::vector<Step> steps;
};

Step Expect(Events e) { return Step{Op::Expect, 0, std::move(e)}; }
// Builds the same thing as App; the two names show in the table which end of the connection acts.
Step Peer(Op op, int n = 0) { return Step{op, n}; }
// `n` is the buffer size, `result` what recv must return. Recv(100, 15) takes all 15 waiting
// bytes, and Recv(100, 0) meets the end of the stream.
Step Recv(int n, int result) { return Step{Op::AppRecv, n, {}, result}; }
Step App(Op op, int n = 0) { return Step{op, n}; }

// A notice is not repeated until the matching call enables it again. In "read once per recv", 10
// bytes give a read notice and 10 more give none. A recv of 5 leaves 15 and so brings a second
// notice. The recv that takes those 15 brings none, and the next byte to arrive is reported again.
const SequenceCase kSequences[] = {
    {"connect then write once, not again while sends succeed",
     Start::RegisterThenConnect,
     kAll,
     {Expect({kConnect, kWrite}), App(Op::AppSend, 100), App(Op::AppSend, 100), Expect({})}},
    {"registration of a connected socket gives one write",
     Start::Connected,
     kVek,
     {Expect({kWrite}), App(Op::AppSend, 10), Expect({})}},
    {"write again only after a blocked send and room",
     Start::Connected,
     kVek,
     {Expect({kWrite}), App(Op::AppFill), Expect({}), Peer(Op::PeerDrain), Expect({kWrite}), App(Op::AppSend, 10),
      Expect({})}},
    {"other evaluations do not repeat a pending read",
     Start::Connected,
     kVek,
     {Expect({kWrite}), Peer(Op::PeerSend, 10), Expect({kRead}), App(Op::AppFill), Expect({}), Peer(Op::PeerDrain),
      Expect({kWrite}), Recv(100, 10), Expect({})}},
    {"read once per recv, again when a recv leaves data",
     Start::Connected,
     kVek,
     {Expect({kWrite}), Peer(Op::PeerSend, 10), Expect({kRead}), Peer(Op::PeerSend, 10), Expect({}),
      Recv(5, 5), Expect({kRead}), Recv(100, 15), Expect({}), Peer(Op::PeerSend, 1), Expect({kRead})}},
    {"a recv with nothing to read re-enables read",
     Start::Connected,
     kVek,
     {Expect({kWrite}), Peer(Op::PeerSend, 3), Expect({kRead}), Recv(3, 3), Expect({}), Peer(Op::PeerSend, 2),
      Expect({kRead})}},
    {"close waits behind the remaining data",
     Start::Connected,
     kVek,
     {Expect({kWrite}), Peer(Op::PeerSend, 10), Peer(Op::PeerClose), Expect({kRead}), Recv(4, 4), Expect({kRead}),
      Recv(100, 6), Expect({kClose}), Recv(100, 0), Expect({})}},
    {"close for a receiver that stops at FIONREAD 0",
     Start::Connected,
     kVek,
     {Expect({kWrite}), Peer(Op::PeerSend, 10), Peer(Op::PeerClose), Expect({kRead}), App(Op::AppReadLikeVek),
      Expect({kClose})}},
    {"close arriving after everything was read",
     Start::Connected,
     kVek,
     {Expect({kWrite}), Peer(Op::PeerSend, 10), Expect({kRead}), App(Op::AppReadLikeVek), Expect({}),
      Peer(Op::PeerShutWrite), Expect({kClose}), Recv(10, 0), Expect({})}},
    {"close once without data",
     Start::Connected,
     kVek,
     {Expect({kWrite}), Peer(Op::PeerClose), Expect({kClose}), Recv(10, 0), Expect({})}},
    {"a reset carries its error and comes once",
     Start::Connected,
     kVek,
     {Expect({kWrite}), Peer(Op::PeerSend, 5), Expect({kRead}), Peer(Op::PeerReset), Expect({Closed(WSAECONNRESET)}),
      Expect({})}},
    {"events not asked for are not posted",
     Start::Connected,
     FD_CLOSE,
     {Peer(Op::PeerSend, 10), Expect({}), Recv(100, 10), Peer(Op::PeerClose), Expect({kClose})}},
    {"read and close without write",
     Start::RegisterThenConnect,
     FD_READ | FD_CLOSE | FD_CONNECT,
     {Expect({kConnect}), Peer(Op::PeerSend, 1), Expect({kRead}), Recv(1, 1), Peer(Op::PeerClose),
      Expect({kClose})}},
    // A reader of the socket's own (a caller waiting for its reply) claims it.
    {"a claim holds reads back; its end reports what is left",
     Start::Connected,
     kVek,
     {Expect({kWrite}), App(Op::AppClaim), Peer(Op::PeerSend, 10), Expect({}), Recv(4, 4), Expect({}),
      App(Op::AppRelease), Expect({kRead}), Recv(100, 6), Expect({}), Peer(Op::PeerSend, 1), Expect({kRead})}},
    {"a claimant that reads everything leaves nothing to report",
     Start::Connected,
     kVek,
     {Expect({kWrite}), App(Op::AppClaim), Peer(Op::PeerSend, 10), Recv(100, 10), Expect({}), App(Op::AppRelease),
      Expect({}), Peer(Op::PeerSend, 1), Expect({kRead})}},
    {"a read reported before the claim is enabled again by its end",
     Start::Connected,
     kVek,
     {Expect({kWrite}), Peer(Op::PeerSend, 3), Expect({kRead}), App(Op::AppClaim), Peer(Op::PeerSend, 3),
      Expect({}), App(Op::AppRelease), Expect({kRead}), Recv(100, 6), Expect({})}},
    {"claims nest",
     Start::Connected,
     kVek,
     {Expect({kWrite}), App(Op::AppClaim), App(Op::AppClaim), Peer(Op::PeerSend, 3), App(Op::AppRelease),
      Expect({}), App(Op::AppRelease), Expect({kRead})}},
    {"a close during a claim is reported at its end, after the claimant's data",
     Start::Connected,
     kVek,
     {Expect({kWrite}), App(Op::AppClaim), Peer(Op::PeerSend, 10), Peer(Op::PeerClose), Expect({}),
      Recv(100, 10), Recv(100, 0), Expect({}), App(Op::AppRelease), Expect({kClose}), Expect({})}},
    {"a close behind unread data waits for it after the claim",
     Start::Connected,
     kVek,
     {Expect({kWrite}), App(Op::AppClaim), Peer(Op::PeerSend, 10), Peer(Op::PeerClose), Expect({}),
      App(Op::AppRelease), Expect({kRead}), Recv(100, 10), Expect({kClose})}},
    {"a reset during a claim is reported at its end",
     Start::Connected,
     kVek,
     {Expect({kWrite}), App(Op::AppClaim), Peer(Op::PeerSend, 5), Peer(Op::PeerReset), Expect({}),
      App(Op::AppRelease), Expect({Closed(WSAECONNRESET)}), Expect({})}},
    {"writes are reported during a claim",
     Start::Connected,
     kVek,
     {Expect({kWrite}), App(Op::AppClaim), App(Op::AppFill), Expect({}), Peer(Op::PeerDrain), Expect({kWrite}),
      App(Op::AppRelease), Expect({})}},
};

// Runs one step on the connection. An ASSERT in here leaves only this function, so the caller has
// to check for a fatal failure before it goes on with the next step.
void RunStep(const Step& step, Pair& p, NoticeLog& log) {
  switch (step.op) {
    case Op::Expect:
      // Asks for as many notices as the step lists and compares events, errors and order. An empty
      // list checks that nothing came.
      EXPECT_EQ(step.expect, EventsOf(log.Take(p.app, step.expect.size())));
      break;
    case Op::PeerSend:
      ASSERT_TRUE(peer::SendText(p.far, std::string(static_cast<size_t>(step.n), 'd')));
      break;
    case Op::PeerShutWrite: peer::ShutWrite(p.far); break;
    case Op::PeerClose:
      peer::Close(p.far);
      // The descriptor is gone and its number may soon belong to another one, so it must not be
      // used again through the pair.
      p.far = -1;
      break;
    case Op::PeerReset:
      peer::Reset(p.far);
      p.far = -1;
      break;
    // An empty drain would mean that there was nothing to make room for, and the write notice
    // expected next would prove nothing.
    case Op::PeerDrain: EXPECT_GT(peer::Drain(p.far, 200), 0u); break;
    case Op::AppRecv: {
      std::vector<char> buf(static_cast<size_t>(step.n));
      EXPECT_EQ(step.result, recv(p.app, buf.data(), step.n, 0));
      break;
    }
    // Asks for the waiting byte count and reads just that, and stops at 0 without another recv.
    // With 10 bytes waiting it calls recv once. The close therefore has to be reported without a
    // recv that sees the end of the stream.
    case Op::AppReadLikeVek:
      for (;;) {
        u_long n = 0;
        ASSERT_EQ(0, ioctlsocket(p.app, FIONREAD, &n));
        if (n == 0) break;
        std::vector<char> buf(n);
        ASSERT_EQ(static_cast<int>(n), recv(p.app, buf.data(), static_cast<int>(n), 0));
      }
      break;
    case Op::AppFill: {
      std::vector<char> block(65536, 'f');
      int rc = 0;
      // Fills the buffers of both ends, since the far end is not reading. A send may take only
      // part of the block; the loop goes on until one fails. The limit, about 6.5 GB in all, keeps
      // a socket that never blocks from hanging the test.
      for (int i = 0; i < 100000 && rc != SOCKET_ERROR; ++i) rc = send(p.app, block.data(), static_cast<int>(block.size()), 0);
      ASSERT_EQ(SOCKET_ERROR, rc);
      // Another error would also end the loop, but only a blocked send enables the next write
      // notice.
      ASSERT_EQ(WSAEWOULDBLOCK, WSAGetLastError());
      break;
    }
    case Op::AppSend:
      // The temporary string lives until the whole expression is done, so its bytes are valid
      // during the send.
      EXPECT_EQ(step.n, send(p.app, std::string(static_cast<size_t>(step.n), 's').data(), step.n, 0));
      break;
    case Op::AppClaim: EXPECT_TRUE(platform::BeginReadingSocket(p.app)); break;
    case Op::AppRelease: EXPECT_TRUE(platform::EndReadingSocket(p.app)); break;
  }
}

// Runs the scripted sequences one after another, each with a log and a connection of its own so
// that no notices carry over.
TEST(Notices, ReEnablingRules) {
  for (const SequenceCase& c : kSequences) {
    SCOPED_TRACE(c.name);
    NoticeLog log;
    Pair p;
    if (c.start == Start::Connected) {
      ASSERT_TRUE(MakeConnected(&p));
      // The socket is already writable here, so a mask with FD_WRITE brings a write notice at
      // once. That is why most sequences for connected sockets begin by expecting one.
      ASSERT_EQ(0, WSAAsyncSelect(p.app, log.Window(1), kNoticeMsg, c.events));
    } else {
      uint16_t port = 0;
      p.listener = peer::Listen(&port);
      p.app = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
      ASSERT_EQ(0, WSAAsyncSelect(p.app, log.Window(1), kNoticeMsg, c.events));
      // WSAAsyncSelect has made the socket non-blocking, so the connect returns at once with
      // WSAEWOULDBLOCK and its outcome arrives as a notice.
      ASSERT_EQ(SOCKET_ERROR, ConnectTo(p.app, port));
      ASSERT_EQ(WSAEWOULDBLOCK, WSAGetLastError());
      p.far = peer::Accept(p.listener);
      ASSERT_GE(p.far, 0);
    }
    for (const Step& step : c.steps) {
      RunStep(step, p, log);
      // After a fatal failure the connection is not in the state the remaining steps assume.
      if (::testing::Test::HasFatalFailure()) break;
    }
    // Whatever the sequence, the notices must have gone to the registered window with the
    // registered message.
    for (const Notice& n : log.All()) {
      EXPECT_EQ(log.Window(1), n.hwnd);
      EXPECT_EQ(kNoticeMsg, n.msg);
    }
  }
}

// ---- connect outcomes ---------------------------------------------------------------

TEST(Notices, ConnectRefusedAndTimedOut) {
  // Keeps the timed-out case to a fraction of a second instead of the normal connect timeout.
  ConnectTimeout shortly(300);
  uint16_t refusing = 0;
  // The holder keeps the refusing port occupied for the whole test, so no other socket can start
  // to listen there.
  int holder = peer::BindRefusing(&refusing);
  uint16_t full = 0;
  int filler = -1;
  // With the listener's queue already filled, a further connect gets no answer and runs into the
  // timeout.
  int listener = peer::ListenFull(&full, &filler);
  struct Case {
    const char* name;
    uint16_t port;
    int error;
  } cases[] = {{"refused", refusing, WSAECONNREFUSED}, {"timed out", full, WSAETIMEDOUT}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NoticeLog log;
    SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
    // The full mask is needed so that a stray write or close notice after the failed connect would
    // be seen.
    ASSERT_EQ(0, WSAAsyncSelect(s, log.Window(2), kNoticeMsg, kAll));
    EXPECT_EQ(SOCKET_ERROR, ConnectTo(s, c.port));
    EXPECT_EQ(WSAEWOULDBLOCK, WSAGetLastError());
    // Only the connect's outcome: no write, no close.
    EXPECT_EQ(Events{Connected(c.error)}, EventsOf(log.Take(s, 1, 300)));
    char b;
    // After the failure the socket still exists but has no connection, which is a different error
    // from a send that would block.
    EXPECT_EQ(SOCKET_ERROR, send(s, &b, 1, 0));
    EXPECT_EQ(WSAENOTCONN, WSAGetLastError());
    closesocket(s);
  }
  peer::Close(filler);
  peer::Close(listener);
  peer::Close(holder);
}

TEST(Notices, AcceptReEnabledByAccept) {
  NoticeLog log;
  SOCKET l = socket(AF_INET, SOCK_STREAM, 0);
  // Port 0 lets the system choose a free one; getsockname fetches the number before the peers
  // connect.
  sockaddr_in a = Loopback(0);
  ASSERT_EQ(0, bind(l, reinterpret_cast<sockaddr*>(&a), sizeof a));
  ASSERT_EQ(0, WSAAsyncSelect(l, log.Window(3), kNoticeMsg, kAll));
  ASSERT_EQ(0, listen(l, 5));
  int len = sizeof a;
  getsockname(l, reinterpret_cast<sockaddr*>(&a), &len);
  int first = peer::Connect(ntohs(a.sin_port));
  EXPECT_EQ(Events{kAccept}, EventsOf(log.Take(l, 1)));
  int second = peer::Connect(ntohs(a.sin_port));
  // The second connection waits in the queue, but the first notice has not been answered by an
  // accept yet, so there is no new one.
  EXPECT_EQ(Events{}, EventsOf(log.Take(l, 0)));

  // Takes the first connection and enables the notice again. As another one is waiting, it is
  // posted at once.
  SOCKET c = accept(l, nullptr, nullptr);
  ASSERT_NE(INVALID_SOCKET, c);
  EXPECT_EQ(Events{kAccept}, EventsOf(log.Take(l, 1)));  // the second is waiting
  // The accepted socket inherits the listener's registration.
  EXPECT_EQ(Events{kWrite}, EventsOf(log.Take(c, 1)));
  // Connections are accepted in the order they came, so `c` is the near end of `first`.
  peer::SendText(first, "a");
  EXPECT_EQ(Events{kRead}, EventsOf(log.Take(c, 1)));
  // The accepted socket was never registered by the test, yet its notices must go to the
  // listener's window as well.
  for (const Notice& n : log.All()) EXPECT_EQ(log.Window(3), n.hwnd);

  SOCKET d = accept(l, nullptr, nullptr);
  ASSERT_NE(INVALID_SOCKET, d);
  // The queue is empty after the second accept, so enabling the notice again posts nothing.
  EXPECT_EQ(Events{}, EventsOf(log.Take(l, 0)));
  // The listener became non-blocking with its registration, so accept on an empty queue fails
  // instead of waiting.
  EXPECT_EQ(INVALID_SOCKET, accept(l, nullptr, nullptr));
  EXPECT_EQ(WSAEWOULDBLOCK, WSAGetLastError());
  closesocket(c);
  closesocket(d);
  closesocket(l);
  peer::Close(first);
  peer::Close(second);
}

// ---- registrations ------------------------------------------------------------------

TEST(Registration, ANewOneReplacesTheOldAtOnce) {
  NoticeLog log;
  Pair p;
  ASSERT_TRUE(MakeConnected(&p));
  ASSERT_EQ(0, WSAAsyncSelect(p.app, log.Window(10), kNoticeMsg, kVek));
  peer::SendText(p.far, "abc");
  // Two notices, the write from the registration itself and the read for the data. Their lParam
  // values are kept to test them again after the replacement.
  auto first = log.Take(p.app, 2);
  ASSERT_EQ((Events{kWrite, kRead}), EventsOf(first));
  EXPECT_TRUE(platform::IsSocketNoticeCurrent(p.app, first[1].lParam));

  // The data still waiting and the writable socket are reported to the new
  // window; the old notices are no longer current.
  ASSERT_EQ(0, WSAAsyncSelect(p.app, log.Window(11), kNoticeMsg + 1, kVek));
  // Nothing was read in between, so the read notice comes from the new registration looking at the
  // socket's present state.
  auto second = log.Take(p.app, 2);
  ASSERT_EQ((Events{kWrite, kRead}), EventsOf(second));
  for (const Notice& n : second) {
    EXPECT_EQ(log.Window(11), n.hwnd);
    EXPECT_EQ(kNoticeMsg + 1, n.msg);
    EXPECT_TRUE(platform::IsSocketNoticeCurrent(p.app, n.lParam));
  }
  // Notices already posted cannot be told from new ones by socket and event; the lParam has to
  // show that they belong to the replaced registration.
  for (const Notice& n : first) EXPECT_FALSE(platform::IsSocketNoticeCurrent(p.app, n.lParam));

  char buf[8];
  // The close notice waits behind unread data, so the data has to go first.
  recv(p.app, buf, sizeof buf, 0);
  peer::Close(p.far);
  p.far = -1;
  auto last = log.Take(p.app, 1);
  ASSERT_EQ(Events{kClose}, EventsOf(last));
  EXPECT_EQ(log.Window(11), last[0].hwnd);
}

TEST(Registration, ZeroEventsStopTheNotices) {
  NoticeLog log;
  Pair p;
  ASSERT_TRUE(MakeConnected(&p));
  ASSERT_EQ(0, WSAAsyncSelect(p.app, log.Window(20), kNoticeMsg, kVek));
  auto before = log.Take(p.app, 1);
  ASSERT_EQ(Events{kWrite}, EventsOf(before));
  // An event mask of 0 ends the registration.
  ASSERT_EQ(0, WSAAsyncSelect(p.app, log.Window(20), 0, 0));
  // The notice was posted while the registration was in force, but from now on its receiver must
  // treat it as outdated.
  EXPECT_FALSE(platform::IsSocketNoticeCurrent(p.app, before[0].lParam));
  peer::SendText(p.far, "data");
  peer::Close(p.far);
  p.far = -1;
  // Data and a close have both arrived, so either would be reported within the wait if the
  // registration were still there.
  EXPECT_EQ(Events{}, EventsOf(log.Take(p.app, 0, 300)));
  char buf[8];
  EXPECT_EQ(4, recv(p.app, buf, sizeof buf, 0));  // the socket itself works on
}

TEST(Registration, ClosedWhileRegistered) {
  NoticeLog log;
  Pair p;
  ASSERT_TRUE(MakeConnected(&p));
  // Kept apart from the pair, whose handle is set to invalid after the close, because the old
  // number is needed for the checks below.
  const SOCKET s = p.app;
  ASSERT_EQ(0, WSAAsyncSelect(s, log.Window(30), kNoticeMsg, kVek));
  peer::SendText(p.far, "queued");
  auto queued = log.Take(s, 2);
  ASSERT_EQ((Events{kWrite, kRead}), EventsOf(queued));
  ASSERT_EQ(0, closesocket(s));
  p.app = INVALID_SOCKET;
  // Closing the socket ends its registration, which makes notices still in the queue stale.
  EXPECT_FALSE(platform::IsSocketNoticeCurrent(s, queued[1].lParam));
  peer::SendText(p.far, "more");
  peer::Close(p.far);
  p.far = -1;
  EXPECT_EQ(Events{}, EventsOf(log.Take(s, 0, 300)));

  // A new socket that gets the same number does not make the old notices current.
  SOCKET again = socket(AF_INET, SOCK_STREAM, 0);
  // The following check means something only if the number really was reused.
  ASSERT_EQ(s, again);
  // Same number, same window and same message as before, so nothing but the lParam can tell the
  // old notice from a new one.
  ASSERT_EQ(0, WSAAsyncSelect(again, log.Window(30), kNoticeMsg, kVek));
  EXPECT_FALSE(platform::IsSocketNoticeCurrent(again, queued[1].lParam));
  closesocket(again);
}

// ---- many sockets, no leaks ---------------------------------------------------------

TEST(Watching, ManySocketsOfOneThread) {
  constexpr int kCount = 64;
  NoticeLog log;
  uint16_t port = 0;
  // The backlog has room for all the connections of the test.
  int listener = peer::Listen(&port, kCount);
  std::vector<SOCKET> apps;
  std::vector<int> fars;
  for (int i = 0; i < kCount; ++i) {
    SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
    // A window per socket, so a notice sent to the wrong one is noticed.
    ASSERT_EQ(0, WSAAsyncSelect(s, log.Window(100 + static_cast<uintptr_t>(i)), kNoticeMsg, kAll));
    ConnectTo(s, port);
    apps.push_back(s);
    // Accepted right after its connect, so that fars[i] is the far end of apps[i].
    fars.push_back(peer::Accept(listener));
    ASSERT_GE(fars.back(), 0);
  }
  // The lengths differ, 1 byte for the first socket up to 64 for the last. The recv below
  // therefore also shows that no data was mixed up between sockets.
  for (int i = 0; i < kCount; ++i) peer::SendText(fars[static_cast<size_t>(i)], std::string(static_cast<size_t>(i + 1), 'x'));
  for (int i = 0; i < kCount; ++i) {
    SOCKET s = apps[static_cast<size_t>(i)];
    // Connect, write and read, in this order even though the data may have arrived before the
    // owner looked at the socket.
    auto got = log.Take(s, 3, 0);
    EXPECT_EQ((Events{kConnect, kWrite, kRead}), EventsOf(got)) << i;
    for (const Notice& n : got) EXPECT_EQ(log.Window(100 + static_cast<uintptr_t>(i)), n.hwnd);
    char buf[128];
    EXPECT_EQ(i + 1, recv(s, buf, sizeof buf, 0));
  }
  for (int fd : fars) peer::Close(fd);
  // Everything was read above, so nothing holds the close back.
  for (SOCKET s : apps) EXPECT_EQ(Events{kClose}, EventsOf(log.Take(s, 1, 0)));
  EXPECT_EQ(Events{}, EventsOf(log.Take(apps[0], 0)));
  for (SOCKET s : apps) closesocket(s);
  peer::Close(listener);
}

TEST(Watching, NoDescriptorLeft) {
  ConnectTimeout shortly(200);
  {
    // The receiver thread and its set exist from the first registration on.
    NoticeLog log;
    // Whatever is created once and then kept must exist before the descriptors are counted, or it
    // would look like a leak. The name lookup is made here for the same reason.
    SOCKET warm = socket(AF_INET, SOCK_STREAM, 0);
    WSAAsyncSelect(warm, log.Window(1), kNoticeMsg, kAll);
    closesocket(warm);
    gethostbyname("localhost");
  }
  // Taken after the scope above has ended, so the log used for warming up is not in the count.
  const int before = peer::CountOpenFds();
  {
    // Declared in an inner scope so that the log and the ports are gone again before the second
    // count.
    NoticeLog log;
    uint16_t port = 0, refusing = 0, full = 0;
    int listener = peer::Listen(&port);
    int holder = peer::BindRefusing(&refusing);
    int filler = -1;
    int fullListener = peer::ListenFull(&full, &filler);
    for (int round = 0; round < 10; ++round) {
      Pair p;
      ASSERT_TRUE(MakeConnected(&p));
      WSAAsyncSelect(p.app, log.Window(1), kNoticeMsg, kAll);
      peer::SendText(p.far, "x");
      SOCKET refused = socket(AF_INET, SOCK_STREAM, 0);
      WSAAsyncSelect(refused, log.Window(1), kNoticeMsg, kAll);
      ConnectTo(refused, refusing);
      SOCKET pending = socket(AF_INET, SOCK_STREAM, 0);
      WSAAsyncSelect(pending, log.Window(1), kNoticeMsg, kAll);
      // Odd rounds aim at the full listener, where the connect stays open; even ones at the port
      // that accepts. The close below thus meets a socket that is still connecting as well as one
      // that may be connected.
      ConnectTo(pending, round % 2 ? full : port);
      // Gives the refusal time to be reported, so that the close comes after a finished connect
      // attempt.
      log.Take(refused, 1, 0);
      closesocket(refused);
      closesocket(pending);
      SOCKET l = socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in a = Loopback(0);
      bind(l, reinterpret_cast<sockaddr*>(&a), sizeof a);
      listen(l, 5);
      closesocket(l);
      // The top-level name "invalid" is reserved and never resolves, so this is the path of a
      // failed lookup.
      EXPECT_EQ(nullptr, gethostbyname("leak.invalid"));
    }
    // Accepted connections of the pending sockets above.
    while (int fd = peer::Accept(listener, 50)) {
      // The loop condition ends only at 0, and a failed accept gives a negative value that counts
      // as true. This break is what ends the loop.
      if (fd < 0) break;
      peer::Close(fd);
    }
    peer::Close(listener);
    peer::Close(holder);
    peer::Close(filler);
    peer::Close(fullListener);
  }
  // Equality, not an upper bound: fewer descriptors would mean that one was closed which did not
  // belong to this scope.
  EXPECT_EQ(before, peer::CountOpenFds());
}

// ---- the owning thread ----------------------------------------------------------------
// The notices are made by the thread that owns the window, inside its own
// waits: whatever it waits in, and whatever other threads do to the socket.

TEST(OwnerThread, MakesNoticesInAModalLoopAndKeepsThemThroughASendWait) {
  NoticeLog log, other;
  Pair p;
  ASSERT_TRUE(MakeConnected(&p));
  ASSERT_EQ(0, WSAAsyncSelect(p.app, log.Window(1), kNoticeMsg, kVek));
  // Taking the write first leaves the read as the next notice to come.
  ASSERT_EQ(Events{kWrite}, EventsOf(log.Take(p.app, 1, 0)));

  // A nested loop on the owner thread (as a dialog's) gets the notice.
  bool modalGot = false;
  // Runs on the thread that owns the window, so the loop below is nested in that thread's own
  // message handling.
  log.OnThread([&] {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The loop looks at its end condition when something happens on the thread. The tick every 50
    // ms makes sure it also notices the deadline.
    UINT_PTR tick = SetTimer(nullptr, 0, 50, nullptr);  // bounds the loop if nothing comes
    peer::SendText(p.far, "a");
    platform::ModalLoop loop;
    // Two notices in all: the write taken above still counts, and the read is the second.
    loop.done = [&] { return log.Count(p.app) == 2 || std::chrono::steady_clock::now() > until; };
    platform::RunModalLoop(loop);
    KillTimer(nullptr, tick);
    modalGot = log.Count(p.app) == 2;
  });
  EXPECT_TRUE(modalGot);
  EXPECT_EQ(Events{kRead}, EventsOf(log.Take(p.app, 1, 0)));
  char buf[8];
  ASSERT_EQ(1, recv(p.app, buf, sizeof buf, 0));

  // While the owner waits for another thread's answer, data and the close
  // arrive; the notices are there, in order, once it reads its queue again.
  log.OnThread([&] {
    // The owner stays inside this call until the other thread is done. Everything sent in there
    // arrives while the owner is not reading its message queue.
    other.OnThread([&] {
      peer::SendText(p.far, "bc");
      peer::Close(p.far);
      p.far = -1;
      fd_set readable;
      FD_ZERO(&readable);
      FD_SET(p.app, &readable);
      TIMEVAL fiveSeconds{5, 0};
      // Returns once the data has reached the near end, so the arrival falls within the owner's
      // wait. The first argument is ignored by Winsock.
      select(0, &readable, nullptr, nullptr, &fiveSeconds);  // arrived while the owner waits on us
    });
  });
  EXPECT_EQ(Events{kRead}, EventsOf(log.Take(p.app, 1)));
  ASSERT_EQ(2, recv(p.app, buf, sizeof buf, 0));
  // The close was there all along, but it is reported only after the two bytes have been read.
  EXPECT_EQ(Events{kClose}, EventsOf(log.Take(p.app, 1)));
  // The other thread only lent a hand; the notices belong to the thread whose window is
  // registered.
  EXPECT_EQ(0u, other.All().size());
}

TEST(OwnerThread, ClosedByAnotherThreadWhileTheOwnerWaits) {
  NoticeLog log;
  uint16_t port = 0;
  const int listener = peer::Listen(&port);
  // Repeated because the close has to meet the owner at different moments of its wait, and a
  // single round could miss the bad one.
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(0, WSAAsyncSelect(s, log.Window(1), kNoticeMsg, kAll));
    ConnectTo(s, port);
    const int far = peer::Accept(listener);
    ASSERT_GE(far, 0);
    // Data streams in while the socket is closed under the owner's wait.
    peer::SendText(far, std::string(1000, 'x'));
    // Called from the test's thread while the window belongs to the log's thread, which may be
    // about to make a notice for this very socket.
    ASSERT_EQ(0, closesocket(s));
    peer::SendText(far, "more");
    peer::Close(far);
    // Whatever came after the close is stale to its receiver.
    for (const Notice& n : log.Take(s, 0, round == 0 ? 150 : 0))
      EXPECT_FALSE(platform::IsSocketNoticeCurrent(n.s, n.lParam));
  }
  // The numbers reused by the next sockets report to the owner as before.
  Pair p;
  // A number closed above may come back here, and the new registration must not suffer from what
  // was left of the old one.
  ASSERT_TRUE(MakeConnected(&p));
  ASSERT_EQ(0, WSAAsyncSelect(p.app, log.Window(2), kNoticeMsg, kVek));
  peer::SendText(p.far, "fresh");
  auto got = log.Take(p.app, 2);
  EXPECT_EQ((Events{kWrite, kRead}), EventsOf(got));
  for (const Notice& n : got) EXPECT_TRUE(platform::IsSocketNoticeCurrent(n.s, n.lParam));
  peer::Close(listener);
}

TEST(OwnerThread, ARegistrationMovesToAnotherThreadAndOutlivesOne) {
  NoticeLog first;
  Pair p;
  ASSERT_TRUE(MakeConnected(&p));
  ASSERT_EQ(0, WSAAsyncSelect(p.app, first.Window(1), kNoticeMsg, kVek));
  ASSERT_EQ(Events{kWrite}, EventsOf(first.Take(p.app, 1, 0)));
  {
    NoticeLog second;
    // Registers for a window of another thread, which moves the watching there. The socket is
    // still writable, so the new owner gets a write notice of its own.
    ASSERT_EQ(0, WSAAsyncSelect(p.app, second.Window(1), kNoticeMsg, kVek));
    EXPECT_EQ(Events{kWrite}, EventsOf(second.Take(p.app, 1, 0)));
    peer::SendText(p.far, "to the second");
    EXPECT_EQ(Events{kRead}, EventsOf(second.Take(p.app, 1)));
    // The former owner must stay silent although it watched the same socket a moment ago.
    EXPECT_EQ(Events{}, EventsOf(first.Take(p.app, 0, 0)));
  }  // the second thread ends with the registration on its window
  char buf[32];
  // The 13 bytes sent to the second thread were reported but not read, and they must outlast the
  // thread that was told about them.
  ASSERT_EQ(13, recv(p.app, buf, sizeof buf, 0));
  // Arrives while the registered window no longer exists.
  peer::SendText(p.far, "x");
  // Registering again finds the socket writable and the byte waiting, so both are reported to the
  // first thread.
  ASSERT_EQ(0, WSAAsyncSelect(p.app, first.Window(2), kNoticeMsg, kVek));
  EXPECT_EQ((Events{kWrite, kRead}), EventsOf(first.Take(p.app, 2)));
}

TEST(OwnerThread, AThreadThatOnlyPeeksStillGetsNotices) {
  NoticeLog log;  // registers the window class
  // Created here, so the test's own thread owns the window and nobody else handles its messages.
  HWND w = CreateWindowExA(0, "NoticeLogWindow", "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(nullptr, w);
  Pair p;
  ASSERT_TRUE(MakeConnected(&p));
  // FD_READ alone, so the first message found has to be the read; no write notice comes before it.
  ASSERT_EQ(0, WSAAsyncSelect(p.app, w, kNoticeMsg, FD_READ));
  peer::SendText(p.far, "peeked");
  MSG m{};
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  bool got = false;
  while (!got && std::chrono::steady_clock::now() < until) got = PeekMessageA(&m, w, kNoticeMsg, kNoticeMsg, PM_REMOVE);
  ASSERT_TRUE(got);
  // The event is in the low half of lParam; the high half would hold an error.
  EXPECT_EQ(FD_READ, WSAGETSELECTEVENT(m.lParam));
  DestroyWindow(w);
}

// A thread whose waits watch sockets blocks in the system rather than on its
// condition variable: an event, a post and a send from other threads still wake it.
TEST(OwnerThread, ItsWaitWakesForAnEventAPostAndASend) {
  NoticeLog log;  // registers the window class
  Pair p;
  ASSERT_TRUE(MakeConnected(&p));
  // Auto-reset: the wait that it ends also clears it, so it cannot end the next wait as well.
  HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  std::atomic<HWND> window{nullptr};
  std::atomic<pid_t> tid{0};
  std::atomic<int> woken{0};
  // Filled by the owner and read after the join.
  DWORD results[3] = {};
  std::thread owner([&] {
    HWND h = CreateWindowExA(0, "NoticeLogWindow", "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    WSAAsyncSelect(p.app, h, kNoticeMsg, FD_READ);  // nothing to report: the thread just watches
    tid = static_cast<pid_t>(::syscall(SYS_gettid));
    // Stored last, because the test waits for the window and then uses the thread id without a
    // further check.
    window = h;
    // One wait each for the event, the post and the send, in the order the test makes them.
    for (DWORD& r : results) {
      r = MsgWaitForMultipleObjects(1, &event, FALSE, INFINITE, QS_ALLINPUT);
      MSG m;
      while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
      // Counted after the result is stored and the queue emptied, so the next wait starts with
      // nothing pending.
      ++woken;
    }
    DestroyWindow(h);
  });
  while (!window) std::this_thread::yield();
  // Waits until the owner really sits in its epoll call. A wake sent earlier would be found on
  // entry and would not show that a blocked thread is woken. After 10 s it gives up and the test
  // goes on.
  auto untilBlocked = [&] {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (long call = -1; call != SYS_epoll_wait && call != SYS_epoll_pwait;) {
      if (std::chrono::steady_clock::now() > until) break;
      std::this_thread::yield();
      call = WaitingSyscall(tid);
    }
  };
  // A wake that is lost leaves the thread blocked: data on its socket ends the wait instead.
  auto wokenBy = [&](const char* what, int count) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (woken < count && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    if (woken >= count) return;
    ADD_FAILURE() << what << " did not wake the owner";
    char drop[64];
    // Frees the owner so that the test can end with a failure instead of hanging in the join. The
    // byte is read again afterwards, since a socket left readable could end the next wait too.
    peer::SendText(p.far, "x");
    while (woken < count) std::this_thread::yield();
    recv(p.app, drop, sizeof drop, 0);
  };
  untilBlocked();
  SetEvent(event);
  wokenBy("an event", 1);
  untilBlocked();
  PostMessageA(window, WM_USER, 0, 0);
  wokenBy("a post", 2);
  untilBlocked();
  // SendMessageA returns only after the owner has handled the message, so it needs a thread of its
  // own while the test watches for the wake.
  std::thread sender([&] { SendMessageA(window, WM_USER, 0, 0); });  // handled inside the wait
  wokenBy("a send", 3);
  sender.join();
  owner.join();
  // Index 0 is the event; one past the last handle, here 1, stands for message input.
  EXPECT_EQ(WAIT_OBJECT_0, results[0]);
  EXPECT_EQ(WAIT_OBJECT_0 + 1, results[1]);
  CloseHandle(event);
}

// ---- a reader of the socket's own ---------------------------------------------------------
// A thread that reads a registered socket itself (a caller waiting for its
// reply) claims it and waits for it beside its kernel objects.

TEST(OwnReader, WaitsForTheSocketOrItsObjects) {
  Pair p;
  ASSERT_TRUE(MakeConnected(&p));
  // Manual-reset: it stays signalled through the wait that sees it, until the ResetEvent below.
  HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  EXPECT_EQ(WAIT_TIMEOUT, platform::WaitForSocketOrObjects(p.app, 1, &event, 0));
  peer::SendText(p.far, "abc");
  // The socket's result comes after those of the objects: with one handle it is WAIT_OBJECT_0 + 1,
  // with none, as below, WAIT_OBJECT_0 itself.
  EXPECT_EQ(WAIT_OBJECT_0 + 1, platform::WaitForSocketOrObjects(p.app, 1, &event, 5000));
  SetEvent(event);  // a signalled object wins over the data
  EXPECT_EQ(WAIT_OBJECT_0, platform::WaitForSocketOrObjects(p.app, 1, &event, 5000));
  ResetEvent(event);
  char buf[8];
  ASSERT_EQ(3, recv(p.app, buf, sizeof buf, 0));
  // Data read and event reset, so neither is left to end the wait; the timeout of 0 just looks.
  EXPECT_EQ(WAIT_TIMEOUT, platform::WaitForSocketOrObjects(p.app, 1, &event, 0));
  peer::ShutWrite(p.far);  // the end of the stream is readable
  EXPECT_EQ(WAIT_OBJECT_0, platform::WaitForSocketOrObjects(p.app, 0, nullptr, 5000));

  // Closed by another thread during the wait.
  Pair q;
  ASSERT_TRUE(MakeConnected(&q));
  std::atomic<pid_t> tid{0};
  DWORD result = 0, error = 0;
  std::thread waiter([&] {
    tid = static_cast<pid_t>(::syscall(SYS_gettid));
    result = platform::WaitForSocketOrObjects(q.app, 1, &event, 10000);
    // The error code belongs to the calling thread, so it has to be fetched here and not after the
    // join.
    error = WSAGetLastError();
  });
  while (!tid) std::this_thread::yield();
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // The close should hit a thread already blocked in poll; closed earlier, the socket would be
  // refused on entry with a different error.
  for (long call = -1; call != SYS_poll && call != SYS_ppoll && std::chrono::steady_clock::now() < until;) {
    std::this_thread::yield();
    call = WaitingSyscall(tid);
  }
  ASSERT_EQ(0, closesocket(q.app));
  // The number is kept to try the calls on a closed socket, while the pair must no longer hold it.
  const SOCKET closed = q.app;
  q.app = INVALID_SOCKET;
  waiter.join();
  EXPECT_EQ(WAIT_FAILED, result);
  // A socket closed during the wait gives WSAEINTR, one closed before it WSAENOTSOCK, as the next
  // call shows.
  EXPECT_EQ(WSAEINTR, static_cast<int>(error));

  EXPECT_EQ(WAIT_FAILED, platform::WaitForSocketOrObjects(closed, 1, &event, 0));
  EXPECT_EQ(WSAENOTSOCK, WSAGetLastError());
  EXPECT_FALSE(platform::BeginReadingSocket(closed));
  EXPECT_EQ(WSAENOTSOCK, WSAGetLastError());
  EXPECT_FALSE(platform::EndReadingSocket(p.app));  // no claim to end
  EXPECT_EQ(WSAEINVAL, WSAGetLastError());
  CloseHandle(event);
}

// The voluntary context switches of a thread of this process.
long Sleeps(pid_t tid) {
  // The kernel raises this counter when a thread gives up the processor to wait. An owner that is
  // woken and goes back to sleep raises it by at least one; if it stays the same, the thread slept
  // on.
  std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/status");
  // The name has to match at the start of the line, as the "nonvoluntary" counter contains it too.
  // It is 24 characters long, and the number follows. Without such a line the result is -1.
  for (std::string line; std::getline(in, line);)
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::stol(line.substr(24));
  return -1;
}

TEST(OwnReader, ArrivalsDuringAClaimLeaveTheOwnerAsleep) {
  NoticeLog log;
  Pair p;
  ASSERT_TRUE(MakeConnected(&p));
  ASSERT_EQ(0, WSAAsyncSelect(p.app, log.Window(1), kNoticeMsg, kVek));
  ASSERT_EQ(Events{kWrite}, EventsOf(log.Take(p.app, 1, 0)));
  pid_t owner = 0;
  // Asks on the owner thread itself, since the id is that of the calling thread.
  log.OnThread([&] { owner = static_cast<pid_t>(::syscall(SYS_gettid)); });
  // Each arrival, once in the socket, is what would wake the owner.
  auto arrive = [&](const char* text) {
    peer::SendText(p.far, text);
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(p.app, &readable);
    TIMEVAL fiveSeconds{5, 0};
    // Waits until the bytes are in the near socket; sending alone does not show that they could
    // have woken anybody yet.
    ASSERT_EQ(1, select(0, &readable, nullptr, nullptr, &fiveSeconds));
  };
  // Unclaimed, an arrival wakes the owner even while its read notice is pending.
  arrive("a");
  ASSERT_EQ(Events{kRead}, EventsOf(log.Take(p.app, 1, 0)));
  // The base value is taken after the notice for "a" has been received, so a later rise comes from
  // "b".
  const long unclaimed = Sleeps(owner);
  arrive("b");
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (Sleeps(owner) == unclaimed && std::chrono::steady_clock::now() < until) std::this_thread::yield();
  // Shows that the counter does react to an arrival. Without this the unchanged count below would
  // prove nothing.
  EXPECT_GT(Sleeps(owner), unclaimed);

  ASSERT_TRUE(platform::BeginReadingSocket(p.app));
  char buf[64];
  // Both "a" and "b", so the claim goes on with an empty socket.
  ASSERT_EQ(2, recv(p.app, buf, sizeof buf, 0));
  const long claimed = Sleeps(owner);
  for (const char* text : {"c", "d", "e"}) {
    arrive(text);
    // Read at once, so that the next select waits for a new byte and not for one left over.
    ASSERT_EQ(1, recv(p.app, buf, sizeof buf, 0));
  }
  // Three arrivals without a single wake of the owner: a claimed socket is not watched for
  // reading.
  EXPECT_EQ(claimed, Sleeps(owner));
  EXPECT_EQ(Events{}, EventsOf(log.Take(p.app, 0, 0)));
  ASSERT_TRUE(platform::EndReadingSocket(p.app));
  arrive("f");
  // Nothing was left unread when the claim ended, so the only notice is the one for this new byte.
  EXPECT_EQ(Events{kRead}, EventsOf(log.Take(p.app, 1)));
}

}  // namespace
