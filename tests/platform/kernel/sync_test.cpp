/*
 * Exercises the platform layer's events, waits, threads, critical sections, interlocked operations
 * and last-error texts, plus its own waits that also end on a caller's predicate or a readable
 * descriptor. Where a test needs a wait to be asleep first, a helper thread is given the waiting
 * thread's id, watches for it to block in a futex or poll call, and then signals, closes or wakes.
 * Helpers capture the test's locals by reference, so they must be joined before those locals go.
 * Results are mostly read as an index: an object gives its place in the array, while the predicate
 * or descriptor gives the number of objects.
 */
#include "platform/kernel/sync.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/kernel/clock.h"
#include "platform/kernel/error.h"
#include "platform/kernel/gbk.h"
#include "platform/kernel/thread.h"
#include "tests/common/thread_state.h"

namespace {

using Ms = std::chrono::milliseconds;
using SteadyClock = std::chrono::steady_clock;

// Truncates to whole milliseconds, so 79.9 ms reads as 79. That is one reason callers set their
// lower bounds a little under the time-out, such as 75 for a wait of 80.
long ElapsedMs(SteadyClock::time_point since) {
  return static_cast<long>(std::chrono::duration_cast<Ms>(SteadyClock::now() - since).count());
}


TEST(Events, AutoResetReleasesOneWaitManualStays) {
  // The second argument chooses manual reset and the third the starting state. Both events start
  // signalled, so waits with a zero time-out show the reset behaviour without a second thread.
  HANDLE autoEv = CreateEventA(nullptr, FALSE, TRUE, nullptr);
  HANDLE manualEv = CreateEventA(nullptr, TRUE, TRUE, nullptr);
  EXPECT_EQ(WaitForSingleObject(autoEv, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(autoEv, 0), WAIT_TIMEOUT);  // the first wait reset it
  EXPECT_EQ(WaitForSingleObject(manualEv, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(manualEv, 0), WAIT_OBJECT_0);
  ResetEvent(manualEv);
  EXPECT_EQ(WaitForSingleObject(manualEv, 0), WAIT_TIMEOUT);
  CloseHandle(autoEv);
  CloseHandle(manualEv);
}

TEST(Events, AutoResetWakesExactlyOneOfSeveralWaiters) {
  HANDLE ev = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  // Manual reset, so a single SetEvent frees all the waiters that `ev` did not release.
  HANDLE stop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  std::atomic<int> released{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i)
    waiters.emplace_back([&] {
      // `ev` comes first, so WAIT_OBJECT_0 counts only waiters released by it; those let out by
      // `stop` get index 1 and are not counted.
      HANDLE both[2] = {ev, stop};
      if (WaitForMultipleObjects(2, both, FALSE, INFINITE) == WAIT_OBJECT_0) ++released;
    });
  SetEvent(ev);
  auto until = SteadyClock::now() + std::chrono::seconds(10);
  while (released == 0 && SteadyClock::now() < until) std::this_thread::yield();
  EXPECT_EQ(WaitForSingleObject(ev, 0), WAIT_TIMEOUT);  // the release took the signal
  SetEvent(stop);
  // The count is final only after the joins: a second waiter wrongly released by `ev` might not
  // have added itself before then.
  for (auto& t : waiters) t.join();
  EXPECT_EQ(released.load(), 1);
  CloseHandle(ev);
  CloseHandle(stop);
}

TEST(Waits, LowestSignalledIndexWinsAndOnlyItIsReset) {
  HANDLE ev[3];
  for (auto& h : ev) h = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  // Set in descending order, so that index 1 coming out first must be due to its place in the
  // array and not to which event was signalled first.
  SetEvent(ev[2]);
  SetEvent(ev[1]);
  EXPECT_EQ(WaitForMultipleObjects(3, ev, FALSE, 0), WAIT_OBJECT_0 + 1);
  // Index 2 is still signalled, which shows that the previous wait reset only the event it
  // reported.
  EXPECT_EQ(WaitForMultipleObjects(3, ev, FALSE, 0), WAIT_OBJECT_0 + 2);
  EXPECT_EQ(WaitForMultipleObjects(3, ev, FALSE, 0), WAIT_TIMEOUT);
  for (auto& h : ev) CloseHandle(h);
}

TEST(Waits, BlockUntilAnotherThreadSignals) {
  HANDLE ev[2] = {CreateEventA(nullptr, TRUE, FALSE, nullptr), CreateEventA(nullptr, FALSE, FALSE, nullptr)};
  // Set only once the wait sleeps: the wake, not a first look, finds it.
  const pid_t self = threadstate::ThisThread();
  std::atomic<bool> asleep{false};
  std::thread setter([&] {
    // Keeps whether this thread was really seen asleep. Without it the test could pass on an event
    // found set at the first look, which is not the path meant here.
    asleep = threadstate::AwaitBlockedIn(self, {SYS_futex});
    SetEvent(ev[1]);
  });
  EXPECT_EQ(WaitForMultipleObjects(2, ev, FALSE, 60000), WAIT_OBJECT_0 + 1);
  setter.join();
  EXPECT_TRUE(asleep) << "the wait never slept";
  for (auto& h : ev) CloseHandle(h);
}

TEST(Waits, TimeOutInRealTime) {
  HANDLE ev = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  auto start = SteadyClock::now();
  EXPECT_EQ(WaitForSingleObject(ev, 80), WAIT_TIMEOUT);
  EXPECT_GE(ElapsedMs(start), 75);
  CloseHandle(ev);
}

TEST(Waits, IgnoreTheManualClock) {
  platform::clock::SetManual(1000);
  HANDLE ev = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  auto start = SteadyClock::now();
  std::thread mover([] {
    for (int i = 0; i < 20; ++i) platform::clock::Advance(100000);  // far past any time-out
  });
  EXPECT_EQ(WaitForSingleObject(ev, 60), WAIT_TIMEOUT);
  // Had the wait measured its time-out on the manual clock, the mover's jumps would have ended it
  // early and the elapsed real time would fall short of 55 ms.
  EXPECT_GE(ElapsedMs(start), 55);
  mover.join();
  platform::clock::SetReal();
  CloseHandle(ev);
}

TEST(Waits, BadArgumentsFail) {
  // Signalled, so a case that slipped past the argument checks would return an index and not
  // WAIT_FAILED. In the "null handle" row the good handle even comes first, so the bad one after
  // it must still fail the call.
  HANDLE ev = CreateEventA(nullptr, TRUE, TRUE, nullptr);
  HANDLE closed = CreateEventA(nullptr, TRUE, TRUE, nullptr);
  CloseHandle(closed);
  // Each row has one thing wrong with it. 65 handles is one more than the Win32 limit of 64.
  struct Case {
    const char* what;
    DWORD n;
    std::vector<HANDLE> handles;
    BOOL all;
    DWORD error;
  } cases[] = {
      {"closed handle", 1, {closed}, FALSE, ERROR_INVALID_HANDLE},
      {"null handle", 2, {ev, nullptr}, FALSE, ERROR_INVALID_HANDLE},
      {"invalid value", 1, {INVALID_HANDLE_VALUE}, FALSE, ERROR_INVALID_HANDLE},
      {"no handles", 0, {}, FALSE, ERROR_INVALID_PARAMETER},
      {"too many", 65, std::vector<HANDLE>(65, ev), FALSE, ERROR_INVALID_PARAMETER},
      {"wait all", 1, {ev}, TRUE, ERROR_NOT_SUPPORTED},
  };
  for (const auto& c : cases) {
    // Several rows in succession expect the same code, so a value left by the row before could
    // otherwise pass for this one's.
    SetLastError(0);
    EXPECT_EQ(WaitForMultipleObjects(c.n, c.handles.data(), c.all, 0), WAIT_FAILED) << c.what;
    EXPECT_EQ(GetLastError(), c.error) << c.what;
  }
  EXPECT_FALSE(SetEvent(closed));
  EXPECT_FALSE(CloseHandle(closed));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  CloseHandle(ev);
}

// The handle goes while the wait sleeps on its object: the wait goes on until
// another wake ends it.
TEST(Waits, ClosingAHandleDuringAWaitKeepsTheObject) {
  HANDLE ev = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  const pid_t self = threadstate::ThisThread();
  const DWORD selfId = GetCurrentThreadId();
  // `asked` is set by the wait's first look, so the closer starts watching for a futex sleep only
  // once the wait is under way. `closed` tells the second look that the handle is gone.
  std::atomic<bool> asked{false}, closed{false};
  std::thread closer([&] {
    while (!asked) std::this_thread::yield();
    threadstate::AwaitBlockedIn(self, {SYS_futex});
    EXPECT_TRUE(CloseHandle(ev));
    // Must be set before the wake: a look that still found it false would send the wait back to
    // sleep, with no further wake to come.
    closed = true;
    platform::WakeThread(selfId);
  });
  int looks = 0;
  EXPECT_EQ(platform::WaitForObjectsOr(1, &ev, 30000,
                                       [&] {
                                         asked = true;
                                         // The first look always says no, which forces the wait to
                                         // sleep; the second says yes only if the close has
                                         // happened.
                                         return ++looks > 1 && closed.load();
                                       }),
            WAIT_OBJECT_0 + 1);
  // One look before sleeping and one after the wake. A third would mean that something else, such
  // as the close, had woken the wait too.
  EXPECT_EQ(looks, 2);
  closer.join();
  EXPECT_FALSE(SetEvent(ev));
}

TEST(WaitOr, ExtraIsCheckedFirstAndAfterEachWakeOnly) {
  std::atomic<int> calls{0};
  auto start = SteadyClock::now();
  // No wake: `extra` is asked once, then the wait times out.
  EXPECT_EQ(platform::WaitForObjectsOr(0, nullptr, 60, [&] { return ++calls > 1; }), WAIT_TIMEOUT);
  // A count of 1 shows that the predicate is not asked again when the time runs out; a second call
  // would have returned true.
  EXPECT_EQ(calls.load(), 1);
  EXPECT_GE(ElapsedMs(start), 55);

  // A wake once the wait sleeps after its first look: it looks once more.
  calls = 0;
  const pid_t self = threadstate::ThisThread();
  const DWORD selfId = GetCurrentThreadId();
  // Waits for the first look before watching for the sleep, so that the wake cannot arrive ahead
  // of the wait it is meant for.
  std::thread waker([&] {
    while (calls.load() == 0) std::this_thread::yield();
    threadstate::AwaitBlockedIn(self, {SYS_futex});
    platform::WakeThread(selfId);
  });
  // With no objects the predicate's index is 0, hence WAIT_OBJECT_0. The first look gives 1 > 1,
  // false; the one after the wake gives 2 > 1, true.
  EXPECT_EQ(platform::WaitForObjectsOr(0, nullptr, 30000, [&] { return ++calls > 1; }), WAIT_OBJECT_0);
  EXPECT_EQ(calls.load(), 2);
  waker.join();
}

TEST(WaitOr, ObjectsWinOverExtraAndExtraGivesN) {
  HANDLE ev[2] = {CreateEventA(nullptr, TRUE, FALSE, nullptr), CreateEventA(nullptr, TRUE, TRUE, nullptr)};
  // Both are ready here: the event at index 1 and the predicate, which would give 2. The object's
  // index is returned. Once the event is reset, the same call gives 2.
  EXPECT_EQ(platform::WaitForObjectsOr(2, ev, 0, [] { return true; }), WAIT_OBJECT_0 + 1);
  ResetEvent(ev[1]);
  EXPECT_EQ(platform::WaitForObjectsOr(2, ev, 0, [] { return true; }), WAIT_OBJECT_0 + 2);
  EXPECT_EQ(platform::WaitForObjectsOr(2, ev, 0, [] { return false; }), WAIT_TIMEOUT);
  for (auto& h : ev) CloseHandle(h);
}

// Ping-pong: the producer posts one item, wakes the consumer and waits for its
// acknowledgement. The consumer's look lingers a little after finding nothing,
// so many posts land between its look and its block; a wake lost there stalls
// it until the time-out, which nothing else reaches: a time-out with an item
// waiting is a lost wake, however slow the machine. Every other wait first spins, so a wake is also sent
// while the consumer spins, as it stops spinning and as it goes to sleep.
TEST(WaitOr, NoWakeIsLost) {
  constexpr int kRounds = 5000;
  // Raised only by the producer, as `consumed` is only by the consumer. An item is waiting exactly
  // when `consumed` is below `posted`.
  std::atomic<int> posted{0};
  std::atomic<DWORD> consumerId{0};
  // Auto-reset, so each acknowledgement lets the producer through once and cannot serve for the
  // next round as well.
  HANDLE ack = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  int consumed = 0;  // the consumer's own
  int stalls = 0;
  std::thread consumer([&] {
    consumerId = GetCurrentThreadId();
    while (consumed < kRounds) {
      // Even rounds do not spin; odd ones spin for 1 to 29 microseconds. Round 8 gives 0, round 37
      // gives 7.
      const unsigned spinUs = consumed % 2 ? static_cast<unsigned>(consumed % 30) : 0;
      DWORD r = platform::WaitForObjectsOr(
          0, nullptr, 30000,
          [&] {
            if (consumed < posted.load()) return true;
            // The pause runs from 0 to 39 microseconds and changes with the round, so that posts
            // hit different points between the look and the block.
            auto until = SteadyClock::now() + std::chrono::microseconds(consumed % 40);
            while (SteadyClock::now() < until) {
            }
            return false;
          },
          nullptr, spinUs);
      if (r == WAIT_TIMEOUT) {
        // A time-out with nothing posted only means that the producer was slow, so the consumer
        // waits again without counting a stall.
        if (consumed < posted.load()) ++stalls;
        continue;
      }
      ++consumed;
      SetEvent(ack);
    }
  });
  while (consumerId.load() == 0) std::this_thread::yield();
  for (int i = 0; i < kRounds; ++i) {
    // The item must be posted before the wake. In the other order the consumer could look, find
    // nothing and sleep with no wake left to come.
    ++posted;
    platform::WakeThread(consumerId);
    // Twice the consumer's 30 s time-out, so after a lost wake the consumer has time to count the
    // stall, find the item and acknowledge it. The failure then shows up in `stalls`.
    ASSERT_EQ(WaitForSingleObject(ack, 60000), WAIT_OBJECT_0);
  }
  consumer.join();
  EXPECT_EQ(stalls, 0);
  CloseHandle(ack);
}

// A wait's spin ends at whatever would have woken it, and at its time-out: a
// spin asked for a minute never runs its course here.
TEST(WaitOr, SpinEndsAtAnyWakeAndAtTheTimeOut) {
  constexpr unsigned kMinute = 60'000'000;
  // Auto-reset, so the wait in the first row uses up the signal and leaves none to end the later
  // rows.
  HANDLE ev = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  const DWORD self = GetCurrentThreadId();
  std::atomic<bool> met{false};
  struct Case {
    const char* name;
    std::function<void()> wake;  // run on another thread while the wait spins
    DWORD timeoutMs;
    DWORD expected;
  } cases[] = {
      {"object signalled", [&] { SetEvent(ev); }, INFINITE, WAIT_OBJECT_0},
      {"thread woken", [&] { met = true; platform::WakeThread(self); }, INFINITE, WAIT_OBJECT_0 + 1},
      {"nothing", [] {}, 50, WAIT_TIMEOUT},
  };
  // The three rows take three ways out: the object gives index 0, the predicate gives 1 as there
  // is one object, and the last has only its 50 ms time-out, far shorter than the spin.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    met = false;
    // `extra` is first asked just before the spin begins.
    std::atomic<bool> asked{false};
    std::thread waker([&] {
      while (!asked) std::this_thread::yield();
      c.wake();
    });
    const auto start = SteadyClock::now();
    EXPECT_EQ(platform::WaitForObjectsOr(
                  1, &ev, c.timeoutMs,
                  [&] {
                    asked = true;
                    return met.load();
                  },
                  nullptr, kMinute),
              c.expected);
    // A spin that ran its full course would take 60,000 ms, so staying under 20,000 proves it was
    // cut short, with ample room for a slow machine.
    EXPECT_LT(ElapsedMs(start), 20'000);
    waker.join();
  }
  CloseHandle(ev);
}

TEST(WaitOr, WakingAThreadThatNeverWaitsDoesNothing) {
  std::atomic<DWORD> id{0};
  std::atomic<bool> done{false};
  // Publishes its id and then only sleeps through the standard library, so the wake sent to it
  // finds no platform wait to end.
  std::thread idle([&] {
    id = GetCurrentThreadId();
    while (!done) std::this_thread::sleep_for(Ms(1));
  });
  while (id.load() == 0) std::this_thread::yield();
  platform::WakeThread(id);
  platform::WakeThread(0xFFFFFFF0u);  // no such thread
  done = true;
  idle.join();
  // This thread's own stale wake does not end a later wait early.
  platform::WakeThread(GetCurrentThreadId());
  int calls = 0;
  EXPECT_EQ(platform::WaitForObjectsOr(0, nullptr, 30, [&] { return ++calls > 1; }), WAIT_TIMEOUT);
  // The predicate would say yes at a second look, so one call and a time-out together show that
  // the earlier wake caused no extra look.
  EXPECT_EQ(calls, 1);
}

// ---- waiting for a descriptor or objects -------------------------------------------

// Returns once thread `tid` sleeps in poll (or 5 s passed).
void AwaitPolling(pid_t tid) { threadstate::AwaitBlockedIn(tid, {SYS_poll, SYS_ppoll}); }

// A connected pair of stream sockets: tests wait on and read from `fd[0]`, and Write sends through
// `fd[1]`. An end set to -1 counts as closed already, so a test that closes one itself must mark
// it so or the destructor closes it again.
struct SocketPair {
  int fd[2] = {-1, -1};
  SocketPair() { EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fd), 0); }
  ~SocketPair() {
    for (int f : fd)
      if (f >= 0) close(f);
  }
  // Sends the text without its terminating null, so "data" arrives as 4 bytes. A partial write
  // fails the check too.
  void Write(const char* text) { ASSERT_EQ(write(fd[1], text, std::strlen(text)), static_cast<ssize_t>(std::strlen(text))); }
};

TEST(WaitOrReadable, ObjectsWinThenTheDescriptorThenTheTimeOut) {
  // `ev[0]` is manual-reset and `ev[1]` auto-reset. Only the first needs a ResetEvent after it has
  // ended a wait.
  HANDLE ev[2] = {CreateEventA(nullptr, TRUE, FALSE, nullptr), CreateEventA(nullptr, FALSE, FALSE, nullptr)};
  SocketPair pair;
  const int fd = pair.fd[0];
  EXPECT_EQ(platform::WaitForObjectsOrReadable(2, ev, fd, 0), WAIT_TIMEOUT);
  auto start = SteadyClock::now();
  EXPECT_EQ(platform::WaitForObjectsOrReadable(2, ev, fd, 40), WAIT_TIMEOUT);
  EXPECT_GE(ElapsedMs(start), 38);

  // The byte stays unread through the waits that follow. Waiting takes nothing from the
  // descriptor, so it remains readable whenever no object is signalled.
  pair.Write("x");
  EXPECT_EQ(platform::WaitForObjectsOrReadable(2, ev, fd, 1000), WAIT_OBJECT_0 + 2);
  EXPECT_EQ(platform::WaitForObjectsOrReadable(0, nullptr, fd, 0), WAIT_OBJECT_0);
  // A signalled object wins over the readable descriptor; the auto-reset one is reset by the wait.
  SetEvent(ev[1]);
  EXPECT_EQ(platform::WaitForObjectsOrReadable(2, ev, fd, 1000), WAIT_OBJECT_0 + 1);
  EXPECT_EQ(platform::WaitForObjectsOrReadable(2, ev, fd, 1000), WAIT_OBJECT_0 + 2);
  SetEvent(ev[0]);
  EXPECT_EQ(platform::WaitForObjectsOrReadable(2, ev, fd, 1000), WAIT_OBJECT_0);
  ResetEvent(ev[0]);

  // The end of the stream is readable too: a reader learns of it by reading.
  char c;
  // Drains the byte, so the time-out on the next wait proves that a later readable result comes
  // from the closed end and not from leftover data.
  ASSERT_EQ(read(fd, &c, 1), 1);
  EXPECT_EQ(platform::WaitForObjectsOrReadable(2, ev, fd, 0), WAIT_TIMEOUT);
  close(pair.fd[1]);
  pair.fd[1] = -1;
  EXPECT_EQ(platform::WaitForObjectsOrReadable(2, ev, fd, 1000), WAIT_OBJECT_0 + 2);

  HANDLE closed = CreateEventA(nullptr, TRUE, TRUE, nullptr);
  CloseHandle(closed);
  EXPECT_EQ(platform::WaitForObjectsOrReadable(1, &closed, fd, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(platform::WaitForObjectsOrReadable(2, ev, -1, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  for (HANDLE h : ev) CloseHandle(h);
}

// The waiting thread sleeps in the system: data, an event set by another
// thread and nothing else end its wait (a WakeThread meant for other waits
// does not end it).
TEST(WaitOrReadable, WokenByDataAndByObjectsWhileAsleep) {
  HANDLE ev = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  SocketPair pair;
  const pid_t self = threadstate::ThisThread();
  const DWORD selfId = GetCurrentThreadId();
  // Holds the helper back until the first wait has returned and its data has been read. Otherwise
  // it could see the thread still polling in the first wait and set the event too soon.
  std::atomic<int> step{0};
  std::thread other([&] {
    AwaitPolling(self);
    platform::WakeThread(selfId);
    AwaitPolling(self);
    pair.Write("data");
    while (step.load() < 1) std::this_thread::yield();
    AwaitPolling(self);
    SetEvent(ev);
  });
  // The wake comes before the data, so index 1, the descriptor, shows that the wait slept on
  // through it.
  EXPECT_EQ(platform::WaitForObjectsOrReadable(1, &ev, pair.fd[0], 10000), WAIT_OBJECT_0 + 1);
  char buf[8];
  // Taking all 4 bytes leaves the descriptor unreadable, so only the event can end the second wait
  // before its time-out.
  EXPECT_EQ(read(pair.fd[0], buf, sizeof buf), 4);
  step = 1;
  auto start = SteadyClock::now();
  EXPECT_EQ(platform::WaitForObjectsOrReadable(1, &ev, pair.fd[0], 10000), WAIT_OBJECT_0);
  EXPECT_LT(ElapsedMs(start), 5000);
  other.join();
  CloseHandle(ev);
}

// Hands the argument's own value back as the exit code, with no memory behind the pointer: passing
// 5 gives exit code 5.
unsigned ReturnArg(void* arg) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(arg)); }

TEST(Threads, HandleSignalledOnReturnWithExitCode) {
  // Keeps the new thread from returning, so that the test can see it as STILL_ACTIVE and its
  // handle as unsignalled before letting it go.
  HANDLE gate = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  struct Ctx {
    HANDLE gate;
    DWORD seenId;
  } ctx{gate, 0};
  DWORD id = 0;
  // A lambda without captures converts to the plain function pointer needed here, so its data
  // travels through `ctx`. That lives on this stack, and the thread must be done with it before
  // the test returns.
  HANDLE t = CreateThread(
      nullptr, 0,
      [](LPVOID p) -> DWORD {
        auto* c = static_cast<Ctx*>(p);
        c->seenId = GetCurrentThreadId();
        WaitForSingleObject(c->gate, INFINITE);
        return 77;
      },
      &ctx, 0, &id);
  ASSERT_NE(t, nullptr);
  EXPECT_NE(id, 0u);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  EXPECT_EQ(WaitForSingleObject(t, 30), WAIT_TIMEOUT);
  EXPECT_FALSE(TerminateThread(t, 1));  // does nothing: the thread still runs
  EXPECT_EQ(WaitForSingleObject(t, 30), WAIT_TIMEOUT);
  SetEvent(gate);
  EXPECT_EQ(WaitForSingleObject(t, 5000), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(t, 0), WAIT_OBJECT_0);  // stays signalled
  EXPECT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(code, 77u);
  EXPECT_EQ(ctx.seenId, id);
  CloseHandle(t);
  CloseHandle(gate);
}

TEST(Threads, BeginThreadExAndCloseDoesNotStop) {
  // Static, so the capture-free thread function can reach it. It outlives a single run of the test
  // and is therefore cleared at the start.
  static std::atomic<int> ran{0};
  ran = 0;
  HANDLE gate = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  unsigned id = 0;
  uintptr_t t = _beginthreadex(
      nullptr, 0,
      [](void* g) -> unsigned {
        WaitForSingleObject(static_cast<HANDLE>(g), INFINITE);
        ++ran;
        return 0;
      },
      gate, 0, &id);
  ASSERT_NE(t, 0u);
  EXPECT_NE(id, 0u);
  // The thread is still held at the gate here, so its later increment of `ran` proves that closing
  // the handle left it running.
  EXPECT_TRUE(CloseHandle(reinterpret_cast<HANDLE>(t)));
  SetEvent(gate);
  // With the handle closed there is nothing to wait on, so the counter is polled: 500 sleeps of at
  // least 2 ms, about a second at the least.
  for (int i = 0; i < 500 && ran == 0; ++i) std::this_thread::sleep_for(Ms(2));
  EXPECT_EQ(ran.load(), 1);

  HANDLE h = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, ReturnArg, reinterpret_cast<void*>(5), 0, nullptr));
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(WaitForSingleObject(h, 5000), WAIT_OBJECT_0);
  DWORD code = 0;
  GetExitCodeThread(h, &code);
  EXPECT_EQ(code, 5u);
  CloseHandle(h);
  CloseHandle(gate);
  // A suspended start is refused: 0 is the failure result of _beginthreadex.
  EXPECT_EQ(_beginthreadex(nullptr, 0, ReturnArg, nullptr, CREATE_SUSPENDED, nullptr), 0u);
}

TEST(Threads, ThreadLocalsAreGoneWhenTheHandleSignals) {
  static std::atomic<bool> destroyed{false};
  destroyed = false;
  struct Local {
    // The sleep widens the gap between the function's return and the end of the destructor. A
    // handle signalled too early would let the test read `destroyed` while it is still false.
    ~Local() {
      std::this_thread::sleep_for(Ms(20));
      destroyed = true;
    }
  };
  HANDLE t = CreateThread(
      nullptr, 0,
      [](LPVOID) -> DWORD {
        // Its destructor runs as the thread exits, after the function has returned 0.
        thread_local Local local;
        (void)&local;
        return 0;
      },
      nullptr, 0, nullptr);
  ASSERT_EQ(WaitForSingleObject(t, 5000), WAIT_OBJECT_0);
  EXPECT_TRUE(destroyed.load());
  CloseHandle(t);
}

TEST(Threads, IdsAreNonZeroAndDistinctAlsoForStdThreads) {
  std::set<DWORD> ids{GetCurrentThreadId()};
  EXPECT_EQ(GetCurrentThreadId(), *ids.begin());  // stable
  std::vector<std::thread> threads;
  std::mutex mu;
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&] {
      DWORD id = GetCurrentThreadId();
      std::lock_guard<std::mutex> lock(mu);
      ids.insert(id);
    });
  for (auto& t : threads) t.join();
  // The set drops duplicates, so 9 entries mean that this thread and the 8 others all had
  // different ids. A thread may end before another starts, so an id reused straight away would
  // fail here.
  EXPECT_EQ(ids.size(), 9u);
  EXPECT_EQ(ids.count(0), 0u);
}

TEST(CriticalSections, RecursiveAndExclusive) {
  CRITICAL_SECTION cs;
  InitializeCriticalSection(&cs);
  EnterCriticalSection(&cs);
  EnterCriticalSection(&cs);  // the same thread re-enters
  EXPECT_TRUE(TryEnterCriticalSection(&cs));
  // Starts as true, so the first EXPECT_FALSE holds only if the other thread's attempt really
  // stored a refusal.
  bool otherGot = true;
  // The attempt has to come from another thread, as the owner would simply enter once more.
  // Joining at once makes the result ready to read.
  std::thread([&] { otherGot = TryEnterCriticalSection(&cs); }).join();
  EXPECT_FALSE(otherGot);
  // Three entries were made, two by Enter and one by Try. These two leaves bring the count down to
  // one, which still keeps others out.
  LeaveCriticalSection(&cs);
  LeaveCriticalSection(&cs);
  std::thread([&] { otherGot = TryEnterCriticalSection(&cs); }).join();
  EXPECT_FALSE(otherGot);  // still held once
  LeaveCriticalSection(&cs);
  std::thread([&] {
    otherGot = TryEnterCriticalSection(&cs);
    // Ownership belongs to the thread that entered, so it must leave by itself before it ends and
    // the section is deleted.
    if (otherGot) LeaveCriticalSection(&cs);
  }).join();
  EXPECT_TRUE(otherGot);
  DeleteCriticalSection(&cs);
}

TEST(Interlocked, CountsUnderContentionAndReturnOldValues) {
  volatile LONG counter = 0;
  CRITICAL_SECTION cs;
  InitializeCriticalSection(&cs);
  // A plain long, protected by the critical section alone. If two threads were ever inside
  // together, updates could be lost and the total fall below 80000.
  long guarded = 0;
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&] {
      for (int k = 0; k < 20000; ++k) {
        InterlockedIncrement(&counter);
        EnterCriticalSection(&cs);
        ++guarded;
        LeaveCriticalSection(&cs);
      }
      for (int k = 0; k < 5000; ++k) InterlockedDecrement(&counter);
    });
  for (auto& t : threads) t.join();
  // Each of the 4 threads adds 20000 and takes away 5000: 4 × 15000 = 60000. `guarded` is never
  // lowered, so it ends at 4 × 20000 = 80000.
  EXPECT_EQ(counter, 60000);
  EXPECT_EQ(guarded, 80000);
  DeleteCriticalSection(&cs);

  volatile LONG v = 5;
  // Increment and decrement return the new value; the two exchanges return the old one. In the
  // compare form the value to store comes before the one to compare with.
  EXPECT_EQ(InterlockedIncrement(&v), 6);
  EXPECT_EQ(InterlockedDecrement(&v), 5);
  EXPECT_EQ(InterlockedExchange(&v, 9), 5);
  EXPECT_EQ(InterlockedCompareExchange(&v, 1, 8), 9);  // no match: unchanged
  EXPECT_EQ(v, 9);
  EXPECT_EQ(InterlockedCompareExchange(&v, 1, 9), 9);
  EXPECT_EQ(v, 1);
}

TEST(LastError, PerThread) {
  SetLastError(42);
  // Starts as 1, so reading 0 afterwards shows that the new thread has its own cleared error and
  // not this thread's 42.
  DWORD other = 1;
  std::thread([&] {
    other = GetLastError();
    SetLastError(7);
  }).join();
  EXPECT_EQ(other, 0u);
  EXPECT_EQ(GetLastError(), 42u);
}

TEST(LastError, FormatMessageGivesGbkTextForEveryCodeSet) {
  const DWORD codes[] = {ERROR_SUCCESS,         ERROR_FILE_NOT_FOUND,    ERROR_PATH_NOT_FOUND,
                         ERROR_ACCESS_DENIED,   ERROR_INVALID_HANDLE,    ERROR_NO_MORE_FILES,
                         ERROR_FILE_EXISTS,     ERROR_INVALID_PARAMETER, ERROR_BUFFER_OVERFLOW,
                         ERROR_INSUFFICIENT_BUFFER, ERROR_MOD_NOT_FOUND, ERROR_PROC_NOT_FOUND,
                         ERROR_ALREADY_EXISTS,  ERROR_NO_DATA,           ERROR_NOT_SUPPORTED,
                         ERROR_NEGATIVE_SEEK,   ERROR_DISK_FULL,         ERROR_TIMEOUT,
                         ERROR_INVALID_WINDOW_HANDLE, 10035,             10061};
  for (DWORD code : codes) {
    char buf[256];
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, buf,
                             sizeof buf, nullptr);
    // Stops the test before `buf + n - 2` could point ahead of the buffer, and asks for some text
    // besides the line ending.
    ASSERT_GT(n, 2u) << code;
    EXPECT_EQ(std::string(buf + n - 2), "\r\n") << code;
    // EF BF BD is U+FFFD, the replacement character used for bytes that cannot be decoded. A
    // two-byte Chinese character in GBK takes three bytes in UTF-8, so one with "\r\n" grows from
    // 4 bytes to 5, while pure ASCII would keep its length.
    std::string utf8 = platform::GbkToUtf8(std::string(buf, n));
    EXPECT_EQ(utf8.find("\xEF\xBF\xBD"), std::string::npos) << code;  // valid GBK throughout
    EXPECT_GT(utf8.size(), n) << code;                                 // Chinese text, not ASCII
  }
  // ErrorText gives the bare sentence, without the "\r\n" that FormatMessageA puts at the end.
  EXPECT_EQ(std::string(platform::GbkToUtf8(platform::ErrorText(ERROR_FILE_NOT_FOUND))),
            platform::FromU8(u8"系统找不到指定的文件。"));

  LPSTR allocated = nullptr;
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the buffer argument is really the address of a pointer to
  // fill in, hence the cast. The caller owns the text and frees it with LocalFree, which returns
  // null on success.
  DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM, nullptr,
                           ERROR_ACCESS_DENIED, 0, reinterpret_cast<LPSTR>(&allocated), 0, nullptr);
  ASSERT_NE(allocated, nullptr);
  EXPECT_EQ(std::strlen(allocated), n);
  EXPECT_EQ(LocalFree(allocated), nullptr);

  char small[4];
  // A text that does not fit gives 0 and an error, not a shortened message.
  EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_ACCESS_DENIED, 0, small, sizeof small, nullptr), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  char buf[64];
  // A code without a text also gives 0, but with a different error, so callers can tell it from a
  // buffer that is too small.
  EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 123456, 0, buf, sizeof buf, nullptr), 0u);
  EXPECT_EQ(GetLastError(), ERROR_MR_MID_NOT_FOUND);
}

}  // namespace
