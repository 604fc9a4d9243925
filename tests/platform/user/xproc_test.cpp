/*
 * Checks window messages between two processes: the test owns one window, a spawned peer owns
 * another, and requests from the shared protocol header make the peer block, send back or report
 * what it kept. The fixture starts a fresh peer for each test and closes it afterwards. Most tests
 * go through the ordinary send and post calls, while the frame tests write raw bytes to the peer's
 * socket. Whatever the peer sends back is handled on the test's own thread, so a test has to pump
 * its loop or be inside a send that allows it. Results that arrive later are polled with a
 * deadline.
 */
#include <sys/socket.h>
#include <sys/un.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "platform/kernel/thread.h"
#include "platform/user/xproc.h"
#include "tests/platform/user/recorder.h"
#include "tests/platform/user/spawn.h"
#include "tests/platform/user/xproc_protocol.h"

namespace {

namespace t = platform::testing;
namespace xp = platform::xproc;
using SteadyClock = std::chrono::steady_clock;

// The upper half of a handle is its block: 0x00030064 belongs to block 3.
uint32_t BlockOf(HWND h) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(h) >> 16); }

// A raw connection to a block's socket, as a foreign or broken peer would make.
int Dial(uint32_t block) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::string name = xp::BlockSocketName(block);
  // The first byte of sun_path stays zero, which on Linux puts the name in the abstract namespace.
  // Such a name has no terminator and every counted byte belongs to it, so the length below has to
  // stop exactly at its end.
  std::memcpy(a.sun_path + 1, name.data(), name.size());
  auto len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), len) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Runs the calling thread's loop until `done` or 10 s of real time.
template <class F>
bool PumpUntil(F done) {
  // Measured on the steady clock, apart from the platform clock. The condition is tested before
  // the deadline, so one that already holds succeeds without pumping.
  auto until = SteadyClock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (SteadyClock::now() > until) return false;
    t::RunFor(2);
  }
  return true;
}

struct Peer {
  spawn::Child child;
  HWND hwnd = nullptr;
  void Start() {
    child = spawn::Start(XPROC_PEER_PATH, {});
    // Waits for the peer's first line, which comes only after its window was made. A line without
    // a number parses as 0 and leaves hwnd null, which SetUp reports.
    std::string line = child.Line();
    hwnd = reinterpret_cast<HWND>(static_cast<uintptr_t>(std::strtoul(line.c_str(), nullptr, 10)));
  }
  void Stop() {
    if (child.pid < 0) return;
    // The close destroys the peer's window, whose WM_DESTROY handler posts the quit that ends its
    // loop. The peer's thread must be free to handle it within the wait.
    PostMessageA(hwnd, WM_CLOSE, 0, 0);
    child.Wait(10000);
  }
};

// Each test has a peer process and a window of its own on the real clock.
struct Xproc : rec::Fixture {
  Peer peer;
  HWND own = nullptr;
  void SetUp() override {
    rec::Fixture::SetUp();
    platform::clock::SetReal();
    peer.Start();
    // A failure here skips the test body, but TearDown still runs, so Stop has to cope with a peer
    // that has no window.
    ASSERT_TRUE(peer.hwnd) << "the peer did not start";
    own = Top(0, 0, 100, 100);
  }
  void TearDown() override {
    peer.Stop();
    rec::Fixture::TearDown();
  }
};

using Blocks = Xproc;
using CopyData = Xproc;
using Posts = Xproc;
using Ended = Xproc;
using Hung = Xproc;
using Frames = Xproc;
using Nested = Xproc;

TEST_F(Blocks, HandlesNameTheirProcessAndABoundBlockIsSkipped) {
  uint32_t mine = BlockOf(own), theirs = BlockOf(peer.hwnd);
  EXPECT_NE(mine, theirs);
  for (uint32_t b : {mine, theirs}) {
    EXPECT_GE(b, 1u);
    EXPECT_LE(b, 32767u);
  }
  // Follows from the block range: the highest handle is 32767 * 65536 + 65535 = 0x7FFFFFFF.
  EXPECT_LT(reinterpret_cast<uintptr_t>(peer.hwnd), uintptr_t{1} << 31);
  EXPECT_TRUE(IsWindow(peer.hwnd));
  EXPECT_FALSE(IsWindow(reinterpret_cast<HWND>(reinterpret_cast<uintptr_t>(peer.hwnd) + 100)));
  int fd = Dial(theirs);  // the peer holds the socket named after its block
  EXPECT_GE(fd, 0);
  if (fd >= 0) close(fd);

  // Blocks held by live processes (the peer's, ours) are passed over.
  for (uint32_t held : {theirs, mine}) {
    int got = -1;
    // The search starts at a block in use and must move on. It hands back a bound socket that the
    // caller has to close.
    uint32_t b = xp::BindFreeBlock(held, &got);
    EXPECT_NE(b, held);
    EXPECT_NE(b, 0u);
    EXPECT_GE(got, 0);
    close(got);
  }
  // Past the last block the search wraps to the first.
  int last = -1, next = -1;
  // The first call takes 32767 unless another process holds it. Either way it is taken when the
  // second call starts there, so b2 has to come from the wrapped search. Closing `last` before
  // that call would free the block again.
  uint32_t b1 = xp::BindFreeBlock(32767, &last);
  uint32_t b2 = xp::BindFreeBlock(32767, &next);
  EXPECT_NE(b1, 0u);
  EXPECT_GE(b2, 1u);
  EXPECT_LT(b2, 32767u);
  close(last);
  close(next);
}

TEST_F(CopyData, PayloadsReachThePeerWhole) {
  struct Case {
    const char* what;
    ULONG_PTR kind;
    size_t size;
  } cases[] = {{"a status block", 2, 188}, {"a snapshot", 1, 620 + 320 * 72}, {"nothing", 5, 0},
               {"a megabyte", 9, 1u << 20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> data = peer::Pattern(c.size, static_cast<int>(c.kind));
    // An empty payload needs a null pointer too, since the peer answers -1 when only one of the
    // two is set. For kind 5 with no bytes the checksum is 5 * 1000003 = 5000015.
    COPYDATASTRUCT cds{c.kind, static_cast<DWORD>(c.size), c.size ? data.data() : nullptr};
    DWORD_PTR r = 0;
    ASSERT_TRUE(SendMessageTimeoutA(peer.hwnd, WM_COPYDATA, reinterpret_cast<WPARAM>(own),
                                    reinterpret_cast<LPARAM>(&cds), SMTO_NORMAL, 10000, &r));
    EXPECT_EQ(static_cast<int64_t>(r), peer::Checksum(c.kind, data.data(), static_cast<DWORD>(c.size)));
  }
  // One byte over the limit, so the send must fail here with an error instead of being cut.
  std::vector<uint8_t> big(xp::kMaxPayload + 1);
  COPYDATASTRUCT cds{1, static_cast<DWORD>(big.size()), big.data()};
  EXPECT_EQ(SendMessageA(peer.hwnd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(SendMessageA(peer.hwnd, WM_COPYDATA, 0, 0), 0);  // no block at all
}

TEST_F(CopyData, ThePeerSendsBackToOurWindowOnItsThread) {
  std::vector<uint8_t> seen;
  ULONG_PTR kind = 0;
  DWORD seenOn = 0;
  rec::SetHook([&](HWND h, UINT m, WPARAM w, LPARAM l) -> std::optional<LRESULT> {
    if (h != own || m != WM_COPYDATA) return std::nullopt;
    auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(l);
    // Copied inside the hook because the sender's data is valid only while the message is being
    // handled.
    seen.assign(static_cast<const uint8_t*>(cds->lpData), static_cast<const uint8_t*>(cds->lpData) + cds->cbData);
    // Also the signal that the wait below polls: it starts at 0 and the peer sends kind 4.
    kind = cds->dwData;
    seenOn = GetCurrentThreadId();
    EXPECT_EQ(w, reinterpret_cast<WPARAM>(peer.hwnd));  // the sender's window
    return 777;
  });
  // Posted rather than sent, so this thread is back in its loop when the peer's own send arrives.
  ASSERT_TRUE(PostMessageA(peer.hwnd, peer::kSendBack, reinterpret_cast<WPARAM>(own), 4));
  ASSERT_TRUE(PumpUntil([&] { return kind != 0; }));
  EXPECT_EQ(kind, 4u);
  EXPECT_EQ(seen, peer::Pattern(620 + 320 * 3, 4));
  EXPECT_EQ(seenOn, GetCurrentThreadId());
  // Our answer went back (the peer keeps it once its send has returned).
  EXPECT_TRUE(PumpUntil([&] { return SendMessageA(peer.hwnd, peer::kLastResult, 0, 0) == 777; }));
}

TEST_F(Posts, IntegersCrossAndPointersDoNot) {
  ASSERT_TRUE(PostMessageA(peer.hwnd, peer::kPosted, 0, -77));
  LRESULT last = 0;
  // 0 means that the post has not been handled yet, so the posted value must not be 0.
  ASSERT_TRUE(PumpUntil([&] { return (last = SendMessageA(peer.hwnd, peer::kLastPosted, 0, 0)) != 0; }));
  EXPECT_EQ(last, -77);  // a negative lParam keeps its sign

  struct Case {
    const char* what;
    bool post;
    UINT msg;
  } refused[] = {{"WM_COPYDATA posted", true, WM_COPYDATA},
                 {"WM_SETTEXT sent", false, WM_SETTEXT},
                 {"WM_TIMER posted", true, WM_TIMER},
                 {"a message of the layer's own range", true, 0xC001}};
  std::string text = "x";
  for (const Case& c : refused) {
    SCOPED_TRACE(c.what);
    // Clears the error of the previous case, so each refusal has to set its own.
    SetLastError(0);
    // A real address in this process, which would mean nothing in the peer's.
    LPARAM l = reinterpret_cast<LPARAM>(text.c_str());
    if (c.post)
      EXPECT_FALSE(PostMessageA(peer.hwnd, c.msg, 0, l));
    else
      EXPECT_EQ(SendMessageA(peer.hwnd, c.msg, 0, l), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  }
  COPYDATASTRUCT cds{1, 0, nullptr};
  EXPECT_FALSE(PostMessageA(own, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)));  // not within the process either
}

TEST_F(Ended, AWindowThatWentAwayAndAProcessThatEnded) {
  HWND second = reinterpret_cast<HWND>(SendMessageA(peer.hwnd, peer::kMakeWindow, 0, 0));
  ASSERT_TRUE(IsWindow(second));
  ASSERT_TRUE(PostMessageA(second, WM_CLOSE, 0, 0));  // its default procedure destroys it
  // The post returns before the peer has handled the close, hence the polling. The peer itself
  // lives on, so this half covers a dead window in a live process.
  ASSERT_TRUE(PumpUntil([&] { return !IsWindow(second); }));
  EXPECT_FALSE(PostMessageA(second, WM_USER, 0, 0));
  EXPECT_EQ(SendMessageA(second, WM_USER, 0, 0), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);

  // The checks below don't poll, so they count on the process being gone once Kill returns.
  peer.child.Kill();
  EXPECT_FALSE(IsWindow(peer.hwnd));
  EXPECT_FALSE(PostMessageA(peer.hwnd, WM_USER, 0, 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  EXPECT_EQ(SendMessageA(peer.hwnd, WM_USER, 0, 0), 0);
  // Starts at 1 so that the 0 expected below proves the failed call wrote it.
  DWORD_PTR r = 1;
  EXPECT_EQ(SendMessageTimeoutA(peer.hwnd, WM_USER, 0, 0, SMTO_NORMAL, 60000, &r), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);  // at once, not after the time-out
  EXPECT_EQ(r, 0u);
}

TEST_F(Ended, ASendInFlightEndsWhenThePeerDies) {
  // This thread is stuck in the send, so another one reads the peer's output. "hang" is printed
  // from inside the handler, so the kill lands while the send is in flight.
  std::thread killer([&] {
    if (peer.child.Line() == "hang") peer.child.Kill();
  });
  DWORD_PTR r = 1;
  EXPECT_EQ(SendMessageTimeoutA(peer.hwnd, peer::kHang, 60000, 0, SMTO_NORMAL, 60000, &r), 0);
  // The time-out would give ERROR_TIMEOUT, so this code shows that the peer's death ended the
  // wait.
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  killer.join();
}

TEST_F(Hung, ABusyPeerTimesOutButStaysAWindow) {
  DWORD_PTR r = 1;
  // The send gives up after 200 ms while the handler sleeps for 1500, leaving about 1300 ms in
  // which the checks below meet a peer whose window thread is still blocked.
  EXPECT_EQ(SendMessageTimeoutA(peer.hwnd, peer::kHang, 1500, 0, SMTO_NORMAL, 200, &r), 0);
  EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
  EXPECT_EQ(r, 0u);
  EXPECT_EQ(peer.child.Line(), "hang");
  EXPECT_TRUE(IsWindow(peer.hwnd));  // its listener still answers
  EXPECT_TRUE(PostMessageA(peer.hwnd, peer::kPosted, 0, 5));
  // Once it is back, it answers again.
  EXPECT_TRUE(SendMessageTimeoutA(peer.hwnd, peer::kLastPosted, 0, 0, SMTO_NORMAL, 20000, &r));
}

struct Bad {
  const char* what;
  std::vector<uint8_t> bytes;
  bool answered;  // refused with an answer rather than dropped silently
};

// The extra bytes are filler and need not match cbData, which lets a case promise more payload
// than it carries.
std::vector<uint8_t> Header(xp::RequestHeader h, size_t extra = 0) {
  std::vector<uint8_t> v(sizeof h + extra, 0xAB);
  std::memcpy(v.data(), &h, sizeof h);
  return v;
}

TEST_F(Frames, MalformedOnesAreDroppedAndThePeerGoesOn) {
  auto hwnd = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(peer.hwnd));
  // A valid post whose value 1 ends up in kLastPosted. Each header case changes a copy of it, so
  // what is refused comes down to the fields named there.
  xp::RequestHeader good{xp::kMagic, xp::kVersion, xp::kPost, hwnd, peer::kPosted, 0, 1, 0, 0, 0};
  auto with = [&](auto change) {
    xp::RequestHeader h = good;
    change(h);
    return h;
  };
  std::vector<Bad> cases = {
      {"bad magic", Header(with([](auto& h) { h.magic = 0x12345678; })), false},
      {"another version", Header(with([](auto& h) { h.version = 2; })), false},
      {"unknown kind", Header(with([](auto& h) { h.kind = 9; })), false},
      {"reserved field set", Header(with([](auto& h) { h.reserved = 1; })), false},
      {"window of another block",
       Header(with([&](auto& h) { h.hwnd = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(own)); })), false},
      {"payload above the limit",
       Header(with([](auto& h) {
         h.kind = xp::kSend;
         h.msg = WM_COPYDATA;
         h.lParam = 0;
         // Claims one byte too many, though no payload follows the header.
         h.cbData = xp::kMaxPayload + 1;
       })),
       false},
      {"payload on another message", Header(with([](auto& h) { h.cbData = 4; }), 4), false},
      {"truncated header", std::vector<uint8_t>(20, 0x4D), false},
      {"payload cut short",
       Header(with([](auto& h) {
                h.kind = xp::kSend;
                h.msg = WM_COPYDATA;
                h.lParam = 0;
                // Promises 100 bytes, but only the 10 extra ones are sent.
                h.cbData = 100;
              }),
              10),
       false},
      {"nothing at all", {}, false},
      {"WM_COPYDATA posted",
       Header(with([](auto& h) {
         h.msg = WM_COPYDATA;
         h.lParam = 0;
       })),
       true},
      {"a pointer message sent", Header(with([](auto& h) { h.kind = xp::kSend; h.msg = WM_SETTEXT; })), true},
  };
  for (const Bad& c : cases) {
    SCOPED_TRACE(c.what);
    // The peer's count adds up over the cases, so each one compares against its own starting
    // value. Frames refused with an answer count as dropped too.
    LRESULT before = SendMessageA(peer.hwnd, peer::kDropped, 0, 0);
    int fd = Dial(BlockOf(peer.hwnd));
    ASSERT_GE(fd, 0);
    if (!c.bytes.empty()) {
      // With MSG_NOSIGNAL a connection already closed by the peer makes the send fail instead of
      // raising SIGPIPE, which would end the test process.
      ASSERT_EQ(send(fd, c.bytes.data(), c.bytes.size(), MSG_NOSIGNAL), ssize_t(c.bytes.size()));
    }
    // Ends only our sending side: the peer sees the end of a short frame, yet can still answer on
    // the same connection.
    shutdown(fd, SHUT_WR);
    xp::Reply reply{};
    timeval tv{10, 0};
    // Keeps the receive from blocking forever if the peer neither answers nor closes.
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ssize_t n = recv(fd, &reply, sizeof reply, MSG_WAITALL);
    close(fd);
    if (c.answered) {
      ASSERT_EQ(n, ssize_t(sizeof reply));
      EXPECT_EQ(reply.status, xp::kRefused);
    } else {
      EXPECT_LE(n, 0);  // dropped: the connection ends (closed, or reset over unread bytes) without an answer
    }
    LRESULT after = before;
    // The count may rise only after the connection has ended, so it is polled; the exact step of
    // one is checked afterwards.
    ASSERT_TRUE(PumpUntil([&] { return (after = SendMessageA(peer.hwnd, peer::kDropped, 0, 0)) != before; }));
    EXPECT_EQ(after, before + 1);
  }
  // The altered posts that kept lParam 1 would have left 1 here had they been delivered.
  EXPECT_EQ(SendMessageA(peer.hwnd, peer::kLastPosted, 0, 0), 0);  // no bad frame reached the window
  // A sound frame on a raw connection still works.
  int fd = Dial(BlockOf(peer.hwnd));
  auto bytes = Header(good);
  ASSERT_EQ(send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
  xp::Reply reply{};
  EXPECT_EQ(recv(fd, &reply, sizeof reply, MSG_WAITALL), ssize_t(sizeof reply));
  close(fd);
  EXPECT_EQ(reply.status, xp::kDone);
  // kDone answers the frame, but the posted message is handled by the peer's loop in its own time,
  // so the value is polled.
  EXPECT_TRUE(PumpUntil([&] { return SendMessageA(peer.hwnd, peer::kLastPosted, 0, 0) == 1; }));
}

TEST_F(Nested, ThePeerSendsBackDuringOurSend) {
  int during = 0;
  LRESULT inner = -1;
  DWORD seenOn = 0;
  // Runs while this thread still waits in its kNested send: we send to the peer, its handler sends
  // WM_COPYDATA here, and the hook sends to the peer once more before answering.
  rec::SetHook([&](HWND h, UINT m, WPARAM, LPARAM l) -> std::optional<LRESULT> {
    if (h != own || m != WM_COPYDATA) return std::nullopt;
    ++during;
    seenOn = GetCurrentThreadId();
    auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(l);
    EXPECT_EQ(cds->dwData, 1u);
    // A third level: back to the peer, whose thread waits in its own send.
    inner = SendMessageA(peer.hwnd, peer::kDropped, 0, 0);
    return peer::Checksum(cds->dwData, cds->lpData, cds->cbData);
  });
  DWORD_PTR r = 0;
  ASSERT_TRUE(SendMessageTimeoutA(peer.hwnd, peer::kNested, reinterpret_cast<WPARAM>(own), 2, SMTO_NORMAL, 10000,
                                  &r));
  std::vector<uint8_t> data = peer::Pattern(620 + 320 * 3, 1);
  // The peer adds 1000 to the hook's answer, so a match shows that the inner result travelled back
  // through both sends. The kind is 1 because kNested ignores the 2 in lParam.
  EXPECT_EQ(static_cast<int64_t>(r), peer::Checksum(1, data.data(), static_cast<DWORD>(data.size())) + 1000);
  EXPECT_EQ(during, 1);
  EXPECT_EQ(seenOn, GetCurrentThreadId());
  // Starts at -1, so a count of 0 or more shows that the third send was answered.
  EXPECT_GE(inner, 0);

  // SMTO_BLOCK handles nothing while it waits: the nested send waits for our loop.
  during = 0;
  EXPECT_EQ(SendMessageTimeoutA(peer.hwnd, peer::kNested, reinterpret_cast<WPARAM>(own), 2, SMTO_BLOCK, 300, &r), 0);
  EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
  EXPECT_EQ(during, 0);
  // The outer send has given up, but the peer is still waiting in its own. Pumping runs the hook
  // and frees the peer's thread, which it needs to handle the WM_CLOSE from TearDown.
  EXPECT_TRUE(PumpUntil([&] { return during == 1; }));
}

}  // namespace
