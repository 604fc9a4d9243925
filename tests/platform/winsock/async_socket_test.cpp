// CAsyncSocket and WSAAsyncSelect through real windows and queues: handlers run
// when the owning thread dispatches, OnSend once per connection, Attach moving
// the notices to another owner, stale notices of closed sockets dropped.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/mfc/afxsock.h"
#include "platform/user/user.h"
#include "pump.h"
#include "tests/common/thread_state.h"
#include "ws_util.h"

using namespace wstest;

namespace {

using Clock = std::chrono::steady_clock;
using Calls = std::vector<std::pair<std::string, int>>;

using testpump::PumpUntil;

// The predicate never holds, so this dispatches for the whole time given. Tests use it to give an
// unwanted callback the chance to show up before they check that none came.
void PumpFor(int ms) {
  PumpUntil([] { return false; }, ms);
}

// Waits until a socket notice (the hidden window's message) waits in this
// thread's queue, without taking it.
bool NoticeQueued() {
  constexpr UINT kSocketNotice = 0xC0A1;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  MSG m;
  // PM_NOREMOVE leaves the notice queued, so the caller can change the socket's owner or delete it
  // before the notice is dispatched.
  while (!PeekMessageA(&m, nullptr, kSocketNotice, kSocketNotice, PM_NOREMOVE)) {
    if (std::chrono::steady_clock::now() >= until) return false;
    // The wait wakes only for messages that arrive after the last peek, so the 100 ms limit makes
    // sure the deadline is checked again.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_POSTMESSAGE);
  }
  return true;
}

// Logs callbacks in the order they run, each with its error code. Tests compare the whole list, so
// a wrong order, a duplicate or an extra call fails them.
class Recording : public CAsyncSocket {
 public:
  Calls calls;
  std::string received;

  int Count(const std::string& what) const {
    int n = 0;
    for (const auto& c : calls) n += c.first == what;
    return n;
  }

  void OnConnect(int e) override { calls.emplace_back("connect", e); }
  void OnSend(int e) override { calls.emplace_back("send", e); }
  void OnAccept(int e) override { calls.emplace_back("accept", e); }
  void OnClose(int e) override { calls.emplace_back("close", e); }
  // The call is logged before Receive, so a failed read still counts. One read per notice is
  // enough because Winsock posts another FD_READ after a recv that leaves data behind.
  void OnReceive(int e) override {
    calls.emplace_back("receive", e);
    char buf[4096];
    int n = Receive(buf, sizeof buf);
    if (n > 0) received.append(buf, static_cast<size_t>(n));
  }
};

struct Server {
  uint16_t port = 0;
  // Members are initialised in declaration order, and Listen writes the port. Declared after this
  // one, port would be reset to 0.
  int listener = peer::Listen(&port);
  ~Server() { peer::Close(listener); }
};

// A window of its own on a second thread, registered for a socket the way the
// connection socket's worker does, recording what its loop receives.
class Worker {
 public:
  explicit Worker(SOCKET s) {
    // Started in the constructor body rather than the initialiser list, because the thread uses
    // mu_, events_ and received_, which are declared after thread_.
    thread_ = std::thread([this, s] {
      // A second registration of the same class name would fail, so the static runs it once for
      // all workers; its initialisation is thread-safe.
      static const bool registered = [] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "Socket Test Worker";
        return RegisterClassA(&wc) != 0;
      }();
      (void)registered;
      // Must be created on this thread: a window's messages go to the queue of the thread that
      // created it.
      HWND w = CreateWindowExA(0, "Socket Test Worker", "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
      window_ = w;
      // Stored before ready_ is set, so attached() is settled once the constructor has seen
      // ready_.
      attached_ = WSAAsyncSelect(s, w, kNoticeMsg, FD_READ | FD_WRITE | FD_CLOSE) == 0;
      ready_ = true;
      MSG m;
      while (GetMessageA(&m, nullptr, 0, 0) > 0) {
        if (m.message == kNoticeMsg) {
          // Held across the recv and the append, so a test that sees the FD_READ entry also finds
          // its bytes in received(). WSAAsyncSelect made the socket non-blocking, so recv can't
          // stall under the lock.
          std::lock_guard<std::mutex> lock(mu_);
          events_.emplace_back(WSAGETSELECTEVENT(m.lParam), WSAGETSELECTERROR(m.lParam));
          if (WSAGETSELECTEVENT(m.lParam) == FD_READ) {
            char buf[4096];
            int n = recv(s, buf, sizeof buf, 0);
            if (n > 0) received_.append(buf, static_cast<size_t>(n));
          }
        }
      }
      DestroyWindow(w);
    });
    const auto until = Clock::now() + std::chrono::seconds(30);
    while (!ready_ && Clock::now() < until) std::this_thread::yield();
    if (!ready_) ADD_FAILURE() << "the worker thread made no window within 30 s";
  }
  ~Worker() {
    // WM_QUIT makes GetMessageA return 0 and ends the loop. It is posted to the window because
    // PostQuitMessage would reach only the calling thread, and join needs the loop to end.
    PostMessageA(window_, WM_QUIT, 0, 0);
    thread_.join();
  }
  bool attached() const { return attached_; }
  // Compares the full history since construction, not just new events. It returns at the first
  // match, so an event arriving later goes unnoticed, while one too many makes it run to the
  // deadline and return false.
  bool WaitFor(const Events& want, int ms = 5000) {
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < end) {
      if (events() == want) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return events() == want;
  }
  Events events() {
    std::lock_guard<std::mutex> lock(mu_);
    return events_;
  }
  std::string received() {
    std::lock_guard<std::mutex> lock(mu_);
    return received_;
  }

 private:
  std::thread thread_;
  std::atomic<HWND> window_{nullptr};
  std::atomic<bool> ready_{false};
  std::atomic<bool> attached_{false};
  std::mutex mu_;
  Events events_;
  std::string received_;
};

TEST(AsyncSocket, ConnectSendReceiveClose) {
  ASSERT_TRUE(AfxSocketInit());
  Server server;
  Recording s;
  ASSERT_TRUE(s.Create());
  // A non-blocking connect reports failure with WSAEWOULDBLOCK while it is under way; the real
  // result comes through OnConnect.
  EXPECT_FALSE(s.Connect("127.0.0.1", server.port));
  EXPECT_EQ(WSAEWOULDBLOCK, CAsyncSocket::GetLastError());
  int far = peer::Accept(server.listener);
  ASSERT_GE(far, 0);
  EXPECT_TRUE(s.calls.empty());  // nothing runs before the thread dispatches
  ASSERT_TRUE(PumpUntil([&] { return s.calls.size() >= 2; }));
  EXPECT_EQ((Calls{{"connect", 0}, {"send", 0}}), s.calls);

  // Successful sends bring no further OnSend.
  EXPECT_EQ(5, s.Send("hello", 5));
  EXPECT_EQ(5, s.Send("world", 5));
  // TCP keeps no message boundaries, so the two sends are read back as one run of 10 bytes.
  EXPECT_EQ("helloworld", peer::Read(far, 10));
  PumpFor(200);
  EXPECT_EQ(1, s.Count("send"));

  // A blocked send does: once room is free again.
  std::vector<char> block(65536, 'b');
  int rc = 0;
  // Sends 64 KiB blocks until the buffers are full, since the peer reads nothing. The bound of
  // 100000 rounds, about 6.5 GB, keeps the loop finite if a send never blocks.
  for (int i = 0; i < 100000 && rc != SOCKET_ERROR; ++i) rc = s.Send(block.data(), static_cast<int>(block.size()));
  ASSERT_EQ(WSAEWOULDBLOCK, CAsyncSocket::GetLastError());
  // The peer still hasn't read, so there is no free room and the count must stay at 1 until Drain.
  PumpFor(100);
  EXPECT_EQ(1, s.Count("send"));
  peer::Drain(far, 200);
  ASSERT_TRUE(PumpUntil([&] { return s.Count("send") == 2; }));

  ASSERT_TRUE(peer::SendText(far, "abc"));
  ASSERT_TRUE(PumpUntil([&] { return s.received == "abc"; }));
  EXPECT_EQ(1, s.Count("receive"));

  peer::Close(far);
  ASSERT_TRUE(PumpUntil([&] { return s.Count("close") == 1; }));
  EXPECT_EQ(std::make_pair(std::string("close"), 0), s.calls.back());
  s.Close();
  EXPECT_EQ(INVALID_SOCKET, s.m_hSocket);
  PumpFor(100);
  // Closing the socket from this side must not produce a second OnClose.
  EXPECT_EQ(1, s.Count("close"));
}

TEST(AsyncSocket, ConnectFailures) {
  uint16_t refusing = 0;
  int holder = peer::BindRefusing(&refusing);
  Recording s;
  ASSERT_TRUE(s.Create());
  EXPECT_FALSE(s.Connect("localhost", refusing));
  EXPECT_EQ(WSAEWOULDBLOCK, CAsyncSocket::GetLastError());
  ASSERT_TRUE(PumpUntil([&] { return !s.calls.empty(); }));
  // Pumps on after the first callback, so a stray OnSend after the refused connect would show in
  // the exact comparison.
  PumpFor(150);
  EXPECT_EQ((Calls{{"connect", WSAECONNREFUSED}}), s.calls);
  peer::Close(holder);

  Recording t;
  ASSERT_TRUE(t.Create());
  // The .invalid domain is reserved and never resolves, so Connect fails at once with WSAEINVAL
  // instead of WSAEWOULDBLOCK, and no dispatching is needed.
  EXPECT_FALSE(t.Connect("nowhere.invalid", 80));
  EXPECT_EQ(WSAEINVAL, CAsyncSocket::GetLastError());
  Recording u;
  EXPECT_FALSE(u.Create(0, SOCK_STREAM, CAsyncSocket::kAllEvents, "not an address"));
  EXPECT_EQ(INVALID_SOCKET, u.m_hSocket);
}

TEST(AsyncSocket, ListenAndAccept) {
  Recording server;
  ASSERT_TRUE(server.Create(0, SOCK_STREAM, CAsyncSocket::kAllEvents, "127.0.0.1"));
  ASSERT_TRUE(server.Listen());
  sockaddr_in a{};
  int len = sizeof a;
  // Port 0 in Create lets the system choose, so the real port has to be read back before the peer
  // can connect.
  ASSERT_EQ(0, getsockname(server.m_hSocket, reinterpret_cast<sockaddr*>(&a), &len));
  int far = peer::Connect(ntohs(a.sin_port));
  ASSERT_TRUE(PumpUntil([&] { return server.Count("accept") == 1; }));
  Recording conn;
  ASSERT_TRUE(server.Accept(conn));
  ASSERT_NE(INVALID_SOCKET, conn.m_hSocket);
  peer::SendText(far, "in");
  ASSERT_TRUE(PumpUntil([&] { return conn.received == "in"; }));
  // An accepted socket is already connected: it gets its one OnSend but no OnConnect.
  EXPECT_EQ((Calls{{"send", 0}, {"receive", 0}}), conn.calls);
  EXPECT_EQ(1, server.Count("accept"));
  peer::Close(far);
}

// The proxy's hand-over: another owner registers the connected handle with its
// own window; the first object hears nothing more, not even notices queued
// before, and its Detach leaves the new owner's notices alone.
TEST(AsyncSocket, AttachElsewhereMovesTheNotices) {
  Server server;
  Recording first;
  ASSERT_TRUE(first.Create());
  first.Connect("127.0.0.1", server.port);
  int far = peer::Accept(server.listener);
  ASSERT_TRUE(PumpUntil([&] { return first.calls.size() == 2; }));
  peer::SendText(far, "early");
  ASSERT_TRUE(NoticeQueued());  // the read notice waits in this queue

  {
    // Winsock keeps one registration per socket, so this one replaces that of first. The socket is
    // writable and "early" is still unread, so the new window gets its own FD_WRITE and FD_READ.
    Worker worker(first.m_hSocket);
    ASSERT_TRUE(worker.attached());
    EXPECT_TRUE(worker.WaitFor({{FD_WRITE, 0}, {FD_READ, 0}}));
    // Dispatches the notice left over in this thread's queue, which must not reach first.
    PumpFor(150);
    EXPECT_EQ((Calls{{"connect", 0}, {"send", 0}}), first.calls);
    EXPECT_EQ("early", worker.received());

    EXPECT_NE(INVALID_SOCKET, first.Detach());
    EXPECT_EQ(INVALID_SOCKET, first.m_hSocket);
    peer::SendText(far, "late");
    peer::Close(far);
    // The list is cumulative: the first two entries are from before the Detach, the last two come
    // from "late" and the peer's close.
    EXPECT_TRUE(worker.WaitFor({{FD_WRITE, 0}, {FD_READ, 0}, {FD_READ, 0}, {FD_CLOSE, 0}}));
    EXPECT_EQ("earlylate", worker.received());
    PumpFor(100);
    EXPECT_EQ(2u, first.calls.size());
  }
}

TEST(AsyncSocket, AttachBetweenObjectsOfOneThread) {
  Server server;
  Recording a;
  ASSERT_TRUE(a.Create());
  a.Connect("127.0.0.1", server.port);
  int far = peer::Accept(server.listener);
  ASSERT_TRUE(PumpUntil([&] { return a.calls.size() == 2; }));
  peer::SendText(far, "x");
  ASSERT_TRUE(NoticeQueued());

  Recording b;
  // Both objects now hold the same handle. The queued notice belongs to the registration of a, so
  // b has to receive "x" through a notice of its own.
  ASSERT_TRUE(b.Attach(a.m_hSocket));
  ASSERT_TRUE(PumpUntil([&] { return b.received == "x"; }));
  PumpFor(100);
  EXPECT_EQ((Calls{{"connect", 0}, {"send", 0}}), a.calls);
  EXPECT_EQ((Calls{{"send", 0}, {"receive", 0}}), b.calls);
  // Only one of them may close the handle.
  a.Detach();
  b.Close();
}

TEST(AsyncSocket, NoticesOfAClosedSocketAreDropped) {
  Server server;
  auto* first = new Recording;
  ASSERT_TRUE(first->Create());
  first->Connect("127.0.0.1", server.port);
  int far = peer::Accept(server.listener);
  ASSERT_TRUE(PumpUntil([&] { return first->calls.size() == 2; }));
  peer::SendText(far, "queued");
  ASSERT_TRUE(NoticeQueued());  // the notice is in the queue
  const SOCKET number = first->m_hSocket;
  delete first;  // closes the socket with its notice still queued

  // A new socket that gets the same number must not take the old notice.
  Recording second;
  ASSERT_TRUE(second.Create());
  // A precondition, not the result: with a different number the old notice could not be mistaken
  // for one of second's.
  ASSERT_EQ(number, second.m_hSocket);
  // The old notice is dispatched here. As second was never connected, any call it records would be
  // wrong.
  PumpFor(200);
  EXPECT_TRUE(second.calls.empty());
  peer::Close(far);
}

// A handler that holds its thread until told to go on, then uses its object.
class Lingering : public CAsyncSocket {
 public:
  // Both events are manual-reset and stay set, so a wait that begins after SetEvent still
  // succeeds.
  HANDLE entered = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE proceed = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  // Points outside the object, because the test reads the flag after the object is gone.
  std::atomic<bool>* finished = nullptr;
  std::string received;
  ~Lingering() override {
    Close();  // first: a handler running elsewhere still uses the members
    CloseHandle(entered);
    CloseHandle(proceed);
  }
  void OnReceive(int) override {
    SetEvent(entered);
    WaitForSingleObject(proceed, 10000);
    char buf[64];
    const int n = Receive(buf, sizeof buf);
    if (n > 0) received.append(buf, static_cast<size_t>(n));
    // Stored last, so true means the handler has finished using the object.
    finished->store(true);
  }
};

// The socket's own thread is inside a handler when another thread deletes the
// socket: the delete waits for the handler, which may still use its object.
TEST(AsyncSocket, DeletingOnAnotherThreadWaitsForTheRunningHandler) {
  Server server;
  std::atomic<bool> finished{false}, stop{false};
  std::atomic<Lingering*> socket{nullptr};
  std::thread owner([&] {
    // Created and connected on this thread, so its handlers run when this thread dispatches. The
    // finished pointer is set before Connect, so no handler can find it null.
    auto* s = new Lingering;
    s->finished = &finished;
    if (s->Create()) s->Connect("127.0.0.1", server.port);
    socket = s;
    while (!stop) PumpUntil([&] { return stop.load(); }, 50);
  });
  const int far = peer::Accept(server.listener);
  ASSERT_GE(far, 0);
  ASSERT_TRUE(peer::SendText(far, "x"));
  while (!socket.load()) std::this_thread::yield();
  ASSERT_EQ(WaitForSingleObject(socket.load()->entered, 10000), WAIT_OBJECT_0);

  std::atomic<pid_t> deleterTid{0};
  std::atomic<bool> deleted{false};
  bool handlerEndedFirst = false;
  // Copied before the deleter starts, since the object must not be touched from here afterwards.
  const HANDLE proceed = socket.load()->proceed;
  std::thread deleter([&] {
    deleterTid = threadstate::ThisThread();
    Lingering* s = socket.load();
    delete s;
    // True only if the handler ended before delete returned.
    handlerEndedFirst = finished.load();
    deleted = true;
  });
  while (deleterTid.load() == 0) std::this_thread::yield();
  // On Linux a thread waiting on a lock or condition sleeps in a futex call. The lambda covers a
  // delete that returned without waiting, which the next check would catch.
  EXPECT_TRUE(threadstate::AwaitBlockedIn(deleterTid, {SYS_futex}, [&] { return deleted.load(); }));
  EXPECT_FALSE(deleted.load());
  SetEvent(proceed);
  deleter.join();
  EXPECT_TRUE(handlerEndedFirst);
  stop = true;
  owner.join();
  peer::Close(far);
}

TEST(AsyncSelect, NoticesWakeAWaitingThread) {
  Pair p;
  ASSERT_TRUE(MakeConnected(&p));
  Worker worker(p.app);
  // Taking the initial FD_WRITE first means the text then has to wake a loop with nothing else to
  // do.
  ASSERT_TRUE(worker.WaitFor({{FD_WRITE, 0}}));
  peer::SendText(p.far, "wake");
  EXPECT_TRUE(worker.WaitFor({{FD_WRITE, 0}, {FD_READ, 0}}));
  EXPECT_EQ("wake", worker.received());
}

// A registration whose window is destroyed ends with it.
TEST(AsyncSelect, DestroyedWindowEndsTheRegistration) {
  static const bool registered = [] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "Socket Test Gone";
    return RegisterClassA(&wc) != 0;
  }();
  ASSERT_TRUE(registered);
  Pair p;
  ASSERT_TRUE(MakeConnected(&p));
  HWND w = CreateWindowExA(0, "Socket Test Gone", "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  ASSERT_EQ(0, WSAAsyncSelect(p.app, w, kNoticeMsg, FD_READ | FD_WRITE | FD_CLOSE));
  MSG m;
  const auto first = Clock::now() + std::chrono::seconds(5);
  while (!PeekMessageA(&m, w, kNoticeMsg, kNoticeMsg, PM_REMOVE) && Clock::now() < first) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
  }
  ASSERT_EQ(kNoticeMsg, m.message);
  ASSERT_EQ(FD_WRITE, WSAGETSELECTEVENT(m.lParam));
  const LPARAM writeNotice = m.lParam;
  // Shows that the notice counts as current while the window lives, so the later false can be put
  // down to the window's destruction.
  EXPECT_TRUE(platform::IsSocketNoticeCurrent(p.app, writeNotice));
  DestroyWindow(w);
  peer::SendText(p.far, "to nobody");
  const auto end = Clock::now() + std::chrono::seconds(5);
  while (platform::IsSocketNoticeCurrent(p.app, writeNotice) && Clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_FALSE(platform::IsSocketNoticeCurrent(p.app, writeNotice));
  char buf[16];
  // Only the registration ends: the socket stays open and its 9 bytes can still be read.
  EXPECT_EQ(9, recv(p.app, buf, sizeof buf, 0));
  // Empties this thread's queue so that no leftover message reaches a later test.
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
  }
}

}  // namespace
