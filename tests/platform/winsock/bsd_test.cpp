// The WinSock calls on loopback: addresses and names, error codes, blocking
// and non-blocking connects, select, options and the absence of SIGPIPE.
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "tests/common/thread_state.h"
#include "ws_util.h"

using namespace wstest;

namespace {

using Clock = std::chrono::steady_clock;

// Truncates to whole milliseconds, so a wait of 299.9 ms reads as 299. The steady clock keeps the
// figure right when wall time is changed during a test.
long ElapsedMs(Clock::time_point since) {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

// Sets the layer's connect time-out for one scope. The setter hands back the previous value, and
// the destructor restores it even when an ASSERT leaves the test early; otherwise later tests
// would run with the shortened limit.
class ConnectTimeout {
 public:
  explicit ConnectTimeout(DWORD ms) : old_(platform::testing::SetConnectTimeout(ms)) {}
  ~ConnectTimeout() { platform::testing::SetConnectTimeout(old_); }

 private:
  DWORD old_;
};

TEST(Addresses, InetAddrForms) {
  struct Case {
    const char* text;
    ULONG hostOrder;  // INADDR_NONE: refused
  };
  // With fewer than four parts, the last part fills all the remaining bytes: "1.2.3" gives 01 02
  // 0003, and "1.65535" gives 01 00FFFF. A leading 0 means octal, so "010" is 8 while "08" is
  // refused for its digit. 4294967296 is one more than 32 bits can hold.
  const Case cases[] = {
      {"127.0.0.1", 0x7F000001},     {"10.1.2.3", 0x0A010203},     {"255.255.255.254", 0xFFFFFFFE},
      {"1.2.3", 0x01020003},         {"1.65535", 0x0100FFFF},      {"16909060", 0x01020304},
      {"0x7f.0.0.1", 0x7F000001},    {"010.0.0.1", 0x08000001},    {"0", 0},
      {"", INADDR_NONE},             {"1.2.3.4.5", INADDR_NONE},   {"256.1.1.1", INADDR_NONE},
      {"1.2.3.4 ", INADDR_NONE},     {" 1.2.3.4", INADDR_NONE},    {"1..2.3", INADDR_NONE},
      {"1.2.3.", INADDR_NONE},       {"08.1.1.1", INADDR_NONE},    {"0x", INADDR_NONE},
      {"example.com", INADDR_NONE},  {"-1.2.3.4", INADDR_NONE},    {"4294967296", INADDR_NONE},
  };
  for (const Case& c : cases) {
    ULONG got = inet_addr(c.text);
    EXPECT_EQ(c.hostOrder == INADDR_NONE ? INADDR_NONE : htonl(c.hostOrder), got) << '"' << c.text << '"';
  }
  EXPECT_EQ(INADDR_NONE, inet_addr(nullptr));
}

TEST(Addresses, NtoaAndByteOrder) {
  in_addr a;
  a.s_addr = inet_addr("192.168.1.20");
  EXPECT_STREQ("192.168.1.20", inet_ntoa(a));
  // These literal results hold on a little-endian host, where network order reverses the bytes.
  EXPECT_EQ(0x3412, htons(0x1234));
  EXPECT_EQ(0x1234, ntohs(htons(0x1234)));
  EXPECT_EQ(0x78563412u, htonl(0x12345678));
  EXPECT_EQ(0x12345678u, ntohl(htonl(0x12345678)));
  const unsigned char* b = reinterpret_cast<const unsigned char*>(&a.s_addr);
  EXPECT_EQ(192, b[0]);  // network order in memory
}

TEST(Names, ResolvesLoopbackAndDottedNames) {
  hostent* h = gethostbyname("localhost");
  ASSERT_NE(nullptr, h);
  EXPECT_EQ(AF_INET, h->h_addrtype);
  EXPECT_EQ(4, h->h_length);
  ASSERT_NE(nullptr, h->h_addr_list[0]);
  in_addr first;
  // Copied out because the list holds untyped bytes, and because the hostent belongs to the
  // library and may be overwritten by the next lookup.
  std::memcpy(&first, h->h_addr_list[0], 4);
  EXPECT_EQ(0x7F, reinterpret_cast<unsigned char*>(&first.s_addr)[0]);
  EXPECT_STREQ("localhost", h->h_name);

  h = gethostbyname("10.20.30.40");
  ASSERT_NE(nullptr, h);
  std::memcpy(&first, h->h_addr_list[0], 4);
  EXPECT_EQ(inet_addr("10.20.30.40"), first.s_addr);
  // The list ends with a null pointer, so a dotted name must give exactly one address.
  EXPECT_EQ(nullptr, h->h_addr_list[1]);
}

TEST(Names, UnresolvableHostFailsAtOnce) {
  auto start = Clock::now();
  // Cleared first so that a code left by an earlier call cannot satisfy the check below. The
  // .invalid domain is reserved and never resolves.
  WSASetLastError(0);
  EXPECT_EQ(nullptr, gethostbyname("no-such-host.invalid"));
  EXPECT_EQ(WSAHOST_NOT_FOUND, WSAGetLastError());
  // One second is enough for a prompt refusal but not for a lookup that waits out name server
  // time-outs.
  EXPECT_LT(ElapsedMs(start), 1000);
}

TEST(Handles, UnknownAndClosedHandlesAreNotSockets) {
  SOCKET closed = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_NE(INVALID_SOCKET, closed);
  ASSERT_EQ(0, closesocket(closed));
  char buf[4] = {};
  u_long n = 0;
  int v = 0, len = sizeof v;
  sockaddr_in a = Loopback(1);
  int alen = sizeof a;
  // Covers a number that was valid once, one that was never handed out here, and the all-ones
  // value. Do not open a socket inside this loop: it could be given the number in closed and make
  // that handle valid again.
  for (SOCKET s : {closed, static_cast<SOCKET>(100000), INVALID_SOCKET}) {
    // The call is made while the arguments are evaluated, so the error read here is the one that
    // call left.
    auto check = [&](const char* what, int rc) {
      EXPECT_EQ(SOCKET_ERROR, rc) << what;
      EXPECT_EQ(WSAENOTSOCK, WSAGetLastError()) << what;
    };
    check("closesocket", closesocket(s));
    check("send", send(s, buf, 1, 0));
    check("recv", recv(s, buf, 1, 0));
    check("connect", connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a));
    check("ioctlsocket", ioctlsocket(s, FIONREAD, &n));
    check("getsockopt", getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&v), &len));
    check("getpeername", getpeername(s, reinterpret_cast<sockaddr*>(&a), &alen));
    check("shutdown", shutdown(s, SD_BOTH));
    check("WSAAsyncSelect", WSAAsyncSelect(s, FakeWindow(1), kNoticeMsg, FD_READ));
    fd_set set;
    FD_ZERO(&set);
    FD_SET(s, &set);
    TIMEVAL tv{0, 0};
    // FD_SET ignores numbers from FD_SETSIZE up. For those the set would stay empty, and select
    // would fail with WSAEINVAL for want of sockets instead of WSAENOTSOCK.
    if (s < FD_SETSIZE) check("select", select(0, &set, nullptr, nullptr, &tv));
  }
}

// A socket closed while another thread waits in recv on it: the wait ends
// with an error at once, and never reads from the socket that takes the freed
// number next.
TEST(Handles, CloseRacingAReceiveNeverReachesTheNextSocket) {
  // The outcome depends on thread timing, so one good round proves little.
  for (int round = 0; round < 50; ++round) {
    SCOPED_TRACE(round);
    Pair old;
    ASSERT_TRUE(MakeConnected(&old));
    uint16_t port = 0;
    int listener = peer::Listen(&port);  // before the close, so it cannot take the number
    ASSERT_GE(listener, 0);
    // A copy for the receiver thread, because old.app is overwritten below while that thread may
    // still be running.
    const SOCKET target = old.app;
    std::atomic<pid_t> tid{0};
    int got = 0, error = 0;
    char buf[16] = {};
    // The receiver reads its own error code before it ends, since WSAGetLastError is kept per
    // thread and the main thread would see another value. The results are read only after the
    // join.
    std::thread receiver([&] {
      tid = static_cast<pid_t>(::syscall(SYS_gettid));
      got = recv(target, buf, sizeof buf, 0);
      error = got == SOCKET_ERROR ? WSAGetLastError() : 0;
    });
    while (!tid) std::this_thread::yield();
    // The close has to come after the receiver has entered the kernel. Earlier, recv could simply
    // meet a closed handle and fail with WSAENOTSOCK, which is not the case under test. The
    // deadline keeps a receiver that never gets there from hanging the loop.
    auto until = Clock::now() + std::chrono::seconds(10);
    while (WaitingSyscall(tid) != SYS_recvfrom && Clock::now() < until) std::this_thread::yield();
    ASSERT_EQ(closesocket(target), 0);
    // Forgotten at once, because the next socket may get the same number and a later close through
    // old would then hit it.
    old.app = INVALID_SOCKET;

    // The system gives out the lowest free descriptor, so this is likely to reuse the number just
    // closed while the receiver is still waking up.
    SOCKET next = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    ASSERT_NE(next, INVALID_SOCKET);
    ASSERT_EQ(ConnectTo(next, port), 0);
    int far = peer::Accept(listener);
    ASSERT_GE(far, 0);
    // These bytes are bait: a receive that strayed to the new socket would return 3 and show "NEW"
    // in the failure message.
    ASSERT_TRUE(peer::SendText(far, "NEW"));
    peer::Close(old.far);  // would end a receive left waiting on the old connection
    old.far = -1;
    receiver.join();
    EXPECT_EQ(got, SOCKET_ERROR) << "read " << std::string(buf, got > 0 ? static_cast<size_t>(got) : 0);
    // WSAEINTR tells a wait cut short by the close from a handle that was already invalid when
    // recv was called.
    EXPECT_EQ(error, WSAEINTR);
    closesocket(next);
    peer::Close(far);
    peer::Close(listener);
  }
}

TEST(Handles, CreationRefusesOtherFamiliesAndTypes) {
  // Each row spoils one argument and keeps the others acceptable, so the error shows which check
  // refused it: first the family, then the type, then the protocol.
  struct Case {
    int af, type, protocol, error;
  } cases[] = {{23, SOCK_STREAM, 0, WSAEAFNOSUPPORT}, {AF_INET, SOCK_DGRAM, 0, WSAESOCKTNOSUPPORT},
               {AF_INET, SOCK_STREAM, 17, WSAEPROTONOSUPPORT}};
  for (const Case& c : cases) {
    EXPECT_EQ(INVALID_SOCKET, socket(c.af, c.type, c.protocol));
    EXPECT_EQ(c.error, WSAGetLastError());
  }
  SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_NE(INVALID_SOCKET, s);
  EXPECT_LT(s, static_cast<SOCKET>(0x7FFFFFFF));  // fits an int32 field
  closesocket(s);
}

TEST(Startup, VersionsAndCleanup) {
  WSADATA data;
  EXPECT_EQ(0, WSAStartup(MAKEWORD(1, 1), &data));
  EXPECT_EQ(0x0101, data.wVersion);
  EXPECT_EQ(0, WSAStartup(MAKEWORD(2, 2), &data));
  // A refused start does not count. The two successful ones above are each matched by a WSACleanup
  // below.
  EXPECT_EQ(WSAVERNOTSUPPORTED, WSAStartup(MAKEWORD(0, 9), &data));
  EXPECT_EQ(0, WSACleanup());
  EXPECT_EQ(0, WSACleanup());
}

TEST(Blocking, ConnectSendReceiveShutdown) {
  Pair p;
  ASSERT_TRUE(MakeConnected(&p));
  EXPECT_EQ(5, send(p.app, "hello", 5, 0));
  EXPECT_EQ("hello", peer::Read(p.far, 5));

  ASSERT_TRUE(peer::SendText(p.far, "world!"));
  u_long avail = 0;
  // Waits up to about a second for all six bytes. TCP may deliver in pieces, and the single recv
  // below expects the whole text in one call.
  for (int i = 0; i < 100 && avail < 6; ++i) {
    ASSERT_EQ(0, ioctlsocket(p.app, FIONREAD, &avail));
    if (avail < 6) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(6u, avail);
  char buf[16] = {};
  // Peeking leaves the bytes queued, so the next recv still returns all 6 and not the last 3.
  EXPECT_EQ(3, recv(p.app, buf, 3, MSG_PEEK));
  EXPECT_EQ(6, recv(p.app, buf, sizeof buf, 0));
  EXPECT_EQ("world!", std::string(buf, 6));

  sockaddr_in peerAddr{};
  int len = sizeof peerAddr;
  ASSERT_EQ(0, getpeername(p.app, reinterpret_cast<sockaddr*>(&peerAddr), &len));
  EXPECT_EQ(inet_addr("127.0.0.1"), peerAddr.sin_addr.s_addr);
  EXPECT_EQ(AF_INET, peerAddr.sin_family);

  // Closes only the sending direction; the receiving one stays open and is used again at the end
  // of the test.
  ASSERT_EQ(0, shutdown(p.app, SD_SEND));
  EXPECT_EQ("", peer::Read(p.far, 1));  // end of stream
  EXPECT_EQ(SOCKET_ERROR, send(p.app, "x", 1, 0));
  EXPECT_EQ(WSAESHUTDOWN, WSAGetLastError());

  peer::Close(p.far);
  p.far = -1;
  EXPECT_EQ(0, recv(p.app, buf, sizeof buf, 0));  // the peer's close
}

TEST(Blocking, ConnectOutcomes) {
  uint16_t refusing = 0;
  // Holding the port bound without listening keeps any other process from taking it and accepting
  // the connection.
  int holder = peer::BindRefusing(&refusing);
  SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
  EXPECT_EQ(SOCKET_ERROR, ConnectTo(s, refusing));
  EXPECT_EQ(WSAECONNREFUSED, WSAGetLastError());
  closesocket(s);
  peer::Close(holder);

  // A full queue never answers: the layer's time-out ends the wait.
  ConnectTimeout shortly(300);
  uint16_t full = 0;
  int filler = -1;
  int listener = peer::ListenFull(&full, &filler);
  s = socket(AF_INET, SOCK_STREAM, 0);
  auto start = Clock::now();
  EXPECT_EQ(SOCKET_ERROR, ConnectTo(s, full));
  EXPECT_EQ(WSAETIMEDOUT, WSAGetLastError());
  // The lower bound sits under the 300 ms limit to allow for timer rounding. The upper one is far
  // below the time the kernel would spend repeating the request by itself, so passing shows that
  // the layer's limit ended the wait.
  EXPECT_GE(ElapsedMs(start), 250);
  EXPECT_LT(ElapsedMs(start), 3000);
  closesocket(s);
  peer::Close(filler);
  peer::Close(listener);

  // Address 0 is no destination (Linux would take it for this machine).
  s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in any = Loopback(80);
  any.sin_addr.s_addr = INADDR_ANY;
  EXPECT_EQ(SOCKET_ERROR, connect(s, reinterpret_cast<sockaddr*>(&any), sizeof any));
  EXPECT_EQ(WSAEADDRNOTAVAIL, WSAGetLastError());
  // The address is still 0 here, yet the error changes: a length of 8 is too short for a
  // sockaddr_in and is refused before the address is looked at. The same socket serves both calls,
  // as neither attempt starts a connection.
  EXPECT_EQ(SOCKET_ERROR, connect(s, reinterpret_cast<sockaddr*>(&any), 8));
  EXPECT_EQ(WSAEFAULT, WSAGetLastError());
  closesocket(s);
}

TEST(Blocking, ListenAcceptThroughTheLayer) {
  SOCKET l = socket(AF_INET, SOCK_STREAM, 0);
  EXPECT_EQ(SOCKET_ERROR, listen(l, 5));  // not bound
  EXPECT_EQ(WSAEINVAL, WSAGetLastError());
  // Port 0 lets the system choose a free port; getsockname below writes the chosen one back into
  // the same structure for the peer to use.
  sockaddr_in a = Loopback(0);
  ASSERT_EQ(0, bind(l, reinterpret_cast<sockaddr*>(&a), sizeof a));
  ASSERT_EQ(0, listen(l, SOMAXCONN));
  int len = sizeof a;
  ASSERT_EQ(0, getsockname(l, reinterpret_cast<sockaddr*>(&a), &len));
  // The kernel completes the connection into the listen queue, so this returns before accept is
  // called and one thread can play both ends.
  int far = peer::Connect(ntohs(a.sin_port));
  ASSERT_GE(far, 0);
  sockaddr_in from{};
  int fromLen = sizeof from;
  SOCKET c = accept(l, reinterpret_cast<sockaddr*>(&from), &fromLen);
  ASSERT_NE(INVALID_SOCKET, c);
  EXPECT_EQ(inet_addr("127.0.0.1"), from.sin_addr.s_addr);
  ASSERT_TRUE(peer::SendText(far, "ping"));
  char buf[8];
  EXPECT_EQ(4, recv(c, buf, sizeof buf, 0));
  int v = 0, vlen = sizeof v;
  ASSERT_EQ(0, getsockopt(l, SOL_SOCKET, SO_ACCEPTCONN, reinterpret_cast<char*>(&v), &vlen));
  EXPECT_EQ(1, v);
  closesocket(c);
  closesocket(l);
  peer::Close(far);
}

TEST(NonBlocking, WouldBlockAndModeSwitch) {
  Pair p;
  ASSERT_TRUE(MakeConnected(&p));
  u_long on = 1;
  ASSERT_EQ(0, ioctlsocket(p.app, FIONBIO, &on));
  char buf[8];
  EXPECT_EQ(SOCKET_ERROR, recv(p.app, buf, sizeof buf, 0));
  EXPECT_EQ(WSAEWOULDBLOCK, WSAGetLastError());
  // Once notices are asked for, the socket cannot go back to blocking.
  NoticeLog log;
  ASSERT_EQ(0, WSAAsyncSelect(p.app, log.Window(7), kNoticeMsg, FD_READ));
  u_long off = 0;
  EXPECT_EQ(SOCKET_ERROR, ioctlsocket(p.app, FIONBIO, &off));
  EXPECT_EQ(WSAEINVAL, WSAGetLastError());
  // An event mask of 0 cancels the request for notices, which is what allows the switch back to
  // blocking on the next line.
  ASSERT_EQ(0, WSAAsyncSelect(p.app, log.Window(7), 0, 0));
  EXPECT_EQ(0, ioctlsocket(p.app, FIONBIO, &off));
  EXPECT_EQ(SOCKET_ERROR, ioctlsocket(p.app, 0x12345, &off));
  EXPECT_EQ(WSAEINVAL, WSAGetLastError());
}

// Non-blocking connect settled by select: success is writable, failure an
// exception with its error in SO_ERROR.
TEST(Select, ReportsConnectOutcomes) {
  uint16_t port = 0;
  int listener = peer::Listen(&port);
  uint16_t refusing = 0;
  int holder = peer::BindRefusing(&refusing);
  struct Case {
    uint16_t port;
    bool writable;
    int error;
  } cases[] = {{port, true, 0}, {refusing, false, WSAECONNREFUSED}};
  for (const Case& c : cases) {
    SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
    u_long on = 1;
    ioctlsocket(s, FIONBIO, &on);
    // Both rows begin alike, even for the refusing port: the call only starts the connection, and
    // its outcome is learned through select.
    EXPECT_EQ(SOCKET_ERROR, ConnectTo(s, c.port));
    EXPECT_EQ(WSAEWOULDBLOCK, WSAGetLastError());
    fd_set w, x;
    FD_ZERO(&w);
    FD_ZERO(&x);
    FD_SET(s, &w);
    FD_SET(s, &x);
    TIMEVAL tv{5, 0};
    // The result counts set memberships, so 1 means that the socket was left in just one of the
    // two sets. The first argument is ignored by WinSock, hence 0.
    EXPECT_EQ(1, select(0, nullptr, &w, &x, &tv));
    EXPECT_EQ(c.writable, FD_ISSET(s, &w) != 0);
    // POSIX select marks a failed connect as writable, whereas WinSock reports it in the exception
    // set alone. The layer has to translate between the two.
    EXPECT_EQ(!c.writable, FD_ISSET(s, &x) != 0);
    int err = -1, len = sizeof err;
    ASSERT_EQ(0, getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&err), &len));
    EXPECT_EQ(c.error, err);
    // Reading SO_ERROR also clears it, so the second read must give 0 even in the refused case.
    ASSERT_EQ(0, getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&err), &len));
    EXPECT_EQ(0, err);  // read once
    closesocket(s);
  }
  peer::Close(holder);
  peer::Close(listener);
}

TEST(Select, PendingConnectTimesOut) {
  ConnectTimeout shortly(400);
  uint16_t full = 0;
  int filler = -1;
  int listener = peer::ListenFull(&full, &filler);
  SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
  u_long on = 1;
  ioctlsocket(s, FIONBIO, &on);
  EXPECT_EQ(SOCKET_ERROR, ConnectTo(s, full));
  fd_set w, x;
  FD_ZERO(&w);
  FD_SET(s, &w);
  x = w;
  TIMEVAL now{0, 0};
  // A zero time-out polls without waiting, and must find the attempt neither settled nor failed.
  EXPECT_EQ(0, select(0, nullptr, &w, &x, &now));  // still under way
  EXPECT_FALSE(FD_ISSET(s, &w));
  // select has removed the socket from both sets because nothing was ready, so both must be filled
  // again before the next call.
  FD_SET(s, &w);
  FD_SET(s, &x);
  TIMEVAL tv{10, 0};
  auto start = Clock::now();
  // Nothing arrives from the network here. The layer's own 400 ms limit has to fail the connect
  // and wake this select, long before its 10 seconds are over.
  EXPECT_EQ(1, select(0, nullptr, &w, &x, &tv));
  EXPECT_LT(ElapsedMs(start), 5000);
  EXPECT_TRUE(FD_ISSET(s, &x));
  int err = 0, len = sizeof err;
  getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&err), &len);
  EXPECT_EQ(WSAETIMEDOUT, err);
  closesocket(s);
  peer::Close(filler);
  peer::Close(listener);
}

TEST(Select, ReadabilityAndTimeout) {
  Pair p;
  ASSERT_TRUE(MakeConnected(&p));
  fd_set r;
  FD_ZERO(&r);
  FD_SET(p.app, &r);
  TIMEVAL tv{0, 100000};
  auto start = Clock::now();
  EXPECT_EQ(0, select(0, &r, nullptr, nullptr, &tv));
  // The time-out is 100000 microseconds, that is 100 ms; 10 ms are allowed for rounding.
  EXPECT_GE(ElapsedMs(start), 90);
  EXPECT_FALSE(FD_ISSET(p.app, &r));

  // Data arriving while select waits wake it.
  const pid_t self = threadstate::ThisThread();
  std::atomic<bool> waiting{false};
  std::thread sender([&] {
    // Sends only once the main thread is seen asleep in one of these calls, so the byte has to
    // wake a running wait and is not found ready at entry. The byte is sent whatever the result,
    // since the select below has no time-out and would otherwise never return.
    waiting = threadstate::AwaitBlockedIn(self, {SYS_poll, SYS_ppoll, SYS_select, SYS_pselect6});
    peer::SendText(p.far, "x");
  });
  FD_SET(p.app, &r);
  EXPECT_EQ(1, select(0, &r, nullptr, nullptr, nullptr));
  EXPECT_TRUE(FD_ISSET(p.app, &r));
  sender.join();
  EXPECT_TRUE(waiting) << "select never slept";

  // A close is readable too; a socket in two sets counts twice.
  char buf[4];
  // Takes the "x" out of the queue, so that what makes the socket readable next is the close
  // alone.
  recv(p.app, buf, sizeof buf, 0);
  peer::Close(p.far);
  p.far = -1;
  fd_set w;
  FD_ZERO(&w);
  FD_SET(p.app, &w);
  FD_SET(p.app, &r);
  TIMEVAL wait{5, 0};
  // The peer's close ends only the incoming direction, so the socket still counts as writable: 1
  // in r and 1 in w make 2.
  EXPECT_EQ(2, select(0, &r, &w, nullptr, &wait));

  FD_ZERO(&r);
  // With no socket in any set WinSock fails at once, where POSIX would sleep for the 5 seconds.
  EXPECT_EQ(SOCKET_ERROR, select(0, &r, nullptr, nullptr, &wait));
  EXPECT_EQ(WSAEINVAL, WSAGetLastError());
}

// Membership here is limited by the socket's number, 0 to FD_SETSIZE - 1, not by how many sockets
// are in the set. Larger numbers must leave the set untouched, because marking them would write
// outside it.
TEST(FdSet, OutOfRangeSocketsAreIgnored) {
  fd_set s;
  FD_ZERO(&s);
  FD_SET(3, &s);
  FD_SET(FD_SETSIZE - 1, &s);
  FD_SET(INVALID_SOCKET, &s);
  FD_SET(FD_SETSIZE, &s);
  EXPECT_TRUE(FD_ISSET(3, &s));
  EXPECT_TRUE(FD_ISSET(FD_SETSIZE - 1, &s));
  EXPECT_FALSE(FD_ISSET(INVALID_SOCKET, &s));
  EXPECT_FALSE(FD_ISSET(4, &s));
  FD_CLR(3, &s);
  EXPECT_FALSE(FD_ISSET(3, &s));
}

TEST(Options, ConnectTimeAndErrors) {
  SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
  int secs = 0, len = sizeof secs;
  ASSERT_EQ(0, getsockopt(s, SOL_SOCKET, SO_CONNECT_TIME, reinterpret_cast<char*>(&secs), &len));
  EXPECT_EQ(-1, secs);  // not connected
  closesocket(s);

  // Whole seconds since the connection, within what the test saw pass around it.
  Pair p;
  // The connection is made somewhere between these two clock readings, which gives a lower and an
  // upper bound for its age without knowing the exact moment.
  const auto beforeConnect = Clock::now();
  ASSERT_TRUE(MakeConnected(&p));
  const auto connected = Clock::now();
  // An ASSERT inside the lambda leaves only the lambda, so after a failure the test goes on with
  // the old value of secs.
  const auto expectConnectTime = [&] {
    const auto asked = Clock::now();
    ASSERT_EQ(0, getsockopt(p.app, SOL_SOCKET, SO_CONNECT_TIME, reinterpret_cast<char*>(&secs), &len));
    const auto answered = Clock::now();
    using std::chrono::duration_cast;
    using std::chrono::seconds;
    EXPECT_GE(secs, duration_cast<seconds>(asked - connected).count());
    EXPECT_LE(secs, duration_cast<seconds>(answered - beforeConnect).count());
  };
  expectConnectTime();
  // Past the first full second, so that the truncated answer must have moved from 0 to at least 1.
  // Asked 1100 ms after the connection, the lower bound inside the lambda is also 1.
  std::this_thread::sleep_until(connected + std::chrono::milliseconds(1100));
  expectConnectTime();
  EXPECT_GE(secs, 1);

  int v = 0;
  EXPECT_EQ(SOCKET_ERROR, getsockopt(p.app, SOL_SOCKET, 0x4444, reinterpret_cast<char*>(&v), &len));
  EXPECT_EQ(WSAENOPROTOOPT, WSAGetLastError());
  short tooSmall = 0;
  int smallLen = sizeof tooSmall;
  // Two bytes cannot hold the int result; the call has to fail and not store a cut-off value.
  EXPECT_EQ(SOCKET_ERROR, getsockopt(p.app, SOL_SOCKET, SO_TYPE, reinterpret_cast<char*>(&tooSmall), &smallLen));
  EXPECT_EQ(WSAEFAULT, WSAGetLastError());
  ASSERT_EQ(0, getsockopt(p.app, SOL_SOCKET, SO_TYPE, reinterpret_cast<char*>(&v), &len));
  EXPECT_EQ(SOCK_STREAM, v);

  BOOL on = TRUE;
  ASSERT_EQ(0, setsockopt(p.app, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<char*>(&on), sizeof on));
  ASSERT_EQ(0, getsockopt(p.app, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<char*>(&v), &len));
  EXPECT_NE(0, v);
  // Two different values, so that a swap of the on flag and the seconds would show when they are
  // read back.
  linger l{1, 7};
  ASSERT_EQ(0, setsockopt(p.app, SOL_SOCKET, SO_LINGER, reinterpret_cast<char*>(&l), sizeof l));
  linger back{};
  int llen = sizeof back;
  ASSERT_EQ(0, getsockopt(p.app, SOL_SOCKET, SO_LINGER, reinterpret_cast<char*>(&back), &llen));
  EXPECT_EQ(1, back.l_onoff);
  EXPECT_EQ(7, back.l_linger);
}

// A send into a reset connection fails with WSAECONNRESET; the process lives on
// (SIGPIPE would end it).
TEST(Signals, SendAfterResetRaisesNoSigpipe) {
  Pair p;
  ASSERT_TRUE(MakeConnected(&p));
  peer::Reset(p.far);
  // Reset has closed the descriptor, so its number must not be closed a second time.
  p.far = -1;
  // The reset has arrived once the socket reads as ready.
  fd_set arrived;
  FD_ZERO(&arrived);
  FD_SET(p.app, &arrived);
  TIMEVAL bound{30, 0};
  ASSERT_EQ(1, select(0, &arrived, nullptr, nullptr, &bound)) << "no reset within 30 s";
  char block[4096] = {};
  int rc = 0;
  // Repeats so that a send which is merely buffered does not end the test; the loop stops at the
  // first failure, leaving its error code for the check below.
  for (int i = 0; i < 50 && rc != SOCKET_ERROR; ++i) rc = send(p.app, block, sizeof block, 0);
  EXPECT_EQ(SOCKET_ERROR, rc);
  EXPECT_EQ(WSAECONNRESET, WSAGetLastError());
  char buf[4];
  // Linux hands out a pending socket error once, and the failed send has already taken it. The
  // receive must still report the reset and not 0, which would read as an orderly close.
  EXPECT_EQ(SOCKET_ERROR, recv(p.app, buf, sizeof buf, 0));
  EXPECT_EQ(WSAECONNRESET, WSAGetLastError());
}

TEST(Errors, CodesHaveTexts) {
  // Only the presence of a text is checked, not its wording. A code missing from this list is not
  // covered.
  for (int code : {WSAEWOULDBLOCK, WSAENOTSOCK, WSAECONNREFUSED, WSAETIMEDOUT, WSAECONNRESET, WSAESHUTDOWN,
                   WSAENOPROTOOPT, WSAEAFNOSUPPORT, WSAESOCKTNOSUPPORT, WSAEPROTONOSUPPORT, WSAEOPNOTSUPP,
                   WSAEADDRNOTAVAIL, WSAEFAULT, WSAEINVAL, WSAHOST_NOT_FOUND, WSATRY_AGAIN, WSANO_RECOVERY,
                   WSANO_DATA, WSAVERNOTSUPPORTED, WSANOTINITIALISED}) {
    EXPECT_NE(nullptr, platform::ErrorText(static_cast<DWORD>(code))) << code;
  }
}

}  // namespace
