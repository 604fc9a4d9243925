#include <pthread.h>
#include <sys/syscall.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "platform/kernel/thread.h"
#include "platform/user/testing.h"
#include "tests/common/thread_state.h"
#include "tests/platform/user/recorder.h"

namespace {

using rec::Fixture;
using Queue = Fixture;
using Send = Fixture;
using Wait = Fixture;
using SteadyClock = std::chrono::steady_clock;

// True once `done` holds; false when it still does not after 30 s.
template <class Done>
bool WaitFor(Done done) {
  const auto until = SteadyClock::now() + std::chrono::seconds(30);
  while (!done()) {
    if (SteadyClock::now() >= until) return false;
    std::this_thread::yield();
  }
  return true;
}

// Runs a window on its own thread: Start makes it and pumps GetMessage until WM_QUIT.
struct UiThread {
  std::thread thread;
  std::atomic<HWND> hwnd{nullptr};
  std::atomic<DWORD> tid{0};
  void Start() {
    thread = std::thread([this] {
      hwnd = rec::Create(WS_POPUP, 0, 0, 10, 10);
      tid = GetCurrentThreadId();
      MSG m;
      while (GetMessageA(&m, nullptr, 0, 0) > 0) DispatchMessageA(&m);
    });
    while (!tid) std::this_thread::yield();
  }
  void Stop() {
    PostThreadMessageA(tid, WM_QUIT, 0, 0);
    thread.join();
  }
};

TEST_F(Queue, RetrievalOrder) {
  HWND h = Top(0, 0, 50, 50);
  platform::testing::RunUntilIdle();
  SetTimer(h, 1, 100, nullptr);
  platform::clock::Advance(150);
  InvalidateRect(h, nullptr, FALSE);
  platform::testing::InjectInput(h, WM_KEYDOWN, 'A', 1);
  PostMessageA(h, WM_USER + 1, 0, 0);
  PostMessageA(h, WM_USER + 2, 0, 0);

  // A send from another thread is handled by any look at the queue, whatever its filter.
  std::atomic<bool> sending{false}, sent{false};
  std::thread t([&] {
    sending = true;
    EXPECT_EQ(SendMessageA(h, WM_USER + 9, 0, 0), 0);
    sent = true;
  });
  while (!sending) std::this_thread::yield();
  MSG m;
  auto until = SteadyClock::now() + std::chrono::seconds(10);
  while (!sent && SteadyClock::now() < until) PeekMessageA(&m, nullptr, WM_APP + 5, WM_APP + 5, PM_NOREMOVE);
  t.join();
  EXPECT_EQ(rec::Count(h, WM_USER + 9), 1);

  std::vector<UINT> got;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    got.push_back(m.message);
    DispatchMessageA(&m);  // the paint is validated by DefWindowProcA
  }
  EXPECT_EQ(got, (std::vector<UINT>{WM_USER + 1, WM_USER + 2, WM_KEYDOWN, WM_PAINT, WM_TIMER}));
}

TEST_F(Queue, PeekWithoutRemovingAndFilters) {
  HWND a = Top();
  HWND b = Top();
  HWND child = rec::Create(WS_CHILD, 0, 0, 5, 5, a);
  platform::testing::RunUntilIdle();
  PostMessageA(b, WM_USER + 1, 0, 0);
  PostMessageA(child, WM_USER + 2, 0, 0);
  PostMessageA(a, WM_USER + 3, 0, 0);
  MSG m;
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 1));
  ASSERT_TRUE(PeekMessageA(&m, a, 0, 0, PM_REMOVE));  // a window filter takes its children too
  EXPECT_EQ(m.hwnd, child);
  ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_USER + 3, WM_USER + 3, PM_REMOVE));
  EXPECT_EQ(m.hwnd, a);
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.hwnd, b);
  EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(GetMessageA(&m, reinterpret_cast<HWND>(uintptr_t{77}), 0, 0), -1);  // not a window
}

// A filter by number finds each message in its turn, also behind many of
// other numbers, and knows when none is left: taken, or gone with its window.
TEST_F(Queue, FilterByNumberAmongManyOthers) {
  HWND a = Top();
  HWND gone = Top();
  platform::testing::RunUntilIdle();
  for (WPARAM i = 0; i < 1000; ++i) PostMessageA(a, WM_USER + 1, i, 0);
  PostMessageA(gone, WM_USER + 2, 0, 0);
  PostMessageA(a, WM_USER + 3, 1, 0);
  PostMessageA(gone, WM_USER + 3, 0, 0);
  PostMessageA(a, WM_USER + 2, 1, 0);
  PostMessageA(a, WM_USER + 3, 2, 0);
  MSG m;
  ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_USER + 2, WM_USER + 3, PM_NOREMOVE));
  EXPECT_EQ(m.hwnd, gone);
  DestroyWindow(gone);
  struct Take {
    UINT lo, hi;
    WPARAM wParam;  // ~0: nothing
  } takes[] = {{WM_USER + 2, WM_USER + 2, 1},   {WM_USER + 2, WM_USER + 2, ~WPARAM{0}},
               {WM_USER + 3, WM_USER + 3, 1},   {WM_USER + 3, WM_USER + 3, 2},
               {WM_USER + 3, WM_USER + 3, ~WPARAM{0}}, {WM_USER + 4, WM_APP, ~WPARAM{0}}};
  for (const Take& t : takes) {
    SCOPED_TRACE(t.lo);
    const bool found = PeekMessageA(&m, nullptr, t.lo, t.hi, PM_REMOVE);
    EXPECT_EQ(found, t.wParam != ~WPARAM{0});
    if (found) {
      EXPECT_EQ(m.wParam, t.wParam);
    }
  }
  for (WPARAM i = 0; i < 1000; ++i) {
    ASSERT_TRUE(PeekMessageA(&m, a, WM_USER, WM_USER + 10, PM_REMOVE));
    ASSERT_EQ(m.wParam, i);
  }
  EXPECT_FALSE(PeekMessageA(&m, nullptr, WM_USER, WM_USER + 10, PM_REMOVE));
  PostMessageA(a, WM_USER + 2, 5, 0);  // the count starts again from none
  ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_USER + 2, WM_USER + 2, PM_REMOVE));
  EXPECT_EQ(m.wParam, 5u);
}

// Posts, filtered and unfiltered takes and a window's purge, in a long
// pseudo-random run, leave exactly what a plain list of the posts leaves, in
// its order, also as the queue grows and wraps around.
TEST_F(Queue, AgreesWithAPlainListThroughGrowthTakesAndPurges) {
  std::vector<HWND> windows;
  for (int i = 0; i < 4; ++i) windows.push_back(Top());
  platform::testing::RunUntilIdle();
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
  std::vector<MSG> model;
  uint32_t seed = 12345;
  auto next = [&](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  WPARAM serial = 0;
  for (int step = 0; step < 20000; ++step) {
    // Spells where posts outweigh takes alternate with spells where takes do.
    const bool filling = step / 500 % 2 == 0;
    const uint32_t op = next(100);
    if (op < (filling ? 50u : 35u)) {  // a burst of posts
      for (uint32_t k = next(20); k > 0; --k) {
        HWND h = windows[next(static_cast<uint32_t>(windows.size()))];
        const UINT msg = WM_USER + next(8);
        ASSERT_TRUE(PostMessageA(h, msg, ++serial, 0));
        model.push_back(MSG{h, msg, serial, 0, 0, {}});
      }
    } else if (op < 73) {  // a take filtered by number, found anywhere in the queue
      const UINT lo = WM_USER + next(8);
      const UINT hi = lo + next(3);
      auto it = std::find_if(model.begin(), model.end(), [&](const MSG& x) { return x.message >= lo && x.message <= hi; });
      const bool found = PeekMessageA(&m, nullptr, lo, hi, PM_REMOVE);
      ASSERT_EQ(found, it != model.end()) << "step " << step;
      if (found) {
        ASSERT_EQ(m.wParam, it->wParam) << "step " << step;
        model.erase(it);
      }
    } else if (op < 98) {  // unfiltered takes from the front
      for (uint32_t k = next(30); k > 0 && !model.empty(); --k) {
        ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
        ASSERT_EQ(m.wParam, model.front().wParam) << "step " << step;
        model.erase(model.begin());
      }
    } else {  // a window goes, and its messages with it
      const size_t i = next(static_cast<uint32_t>(windows.size()));
      HWND gone = windows[i];
      DestroyWindow(gone);
      model.erase(std::remove_if(model.begin(), model.end(), [&](const MSG& x) { return x.hwnd == gone; }),
                  model.end());
      windows[i] = Top();
      // Creation and destruction queue nothing posted; anything else would show below.
    }
  }
  std::vector<WPARAM> left, expected;
  while (PeekMessageA(&m, nullptr, WM_USER, WM_USER + 10, PM_REMOVE)) left.push_back(m.wParam);
  for (const MSG& x : model) expected.push_back(x.wParam);
  EXPECT_EQ(left, expected);
}

// A thread message carries the pointer's place at posting, also when the
// poster posts to the same thread again.
TEST_F(Queue, ThreadMessagesCarryThePointer) {
  const DWORD self = GetCurrentThreadId();
  MSG m;
  PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE);
  const POINT places[] = {{30, 40}, {31, 40}, {200, 7}};
  std::thread poster([&] {
    for (const POINT& p : places) {
      platform::testing::MouseMove(p.x, p.y);
      PostThreadMessageA(self, WM_USER + 7, static_cast<WPARAM>(p.x), static_cast<LPARAM>(p.y));
    }
  });
  poster.join();
  for (const POINT& p : places) {
    ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_USER + 7, WM_USER + 7, PM_REMOVE));
    EXPECT_EQ(m.pt.x, p.x);
    EXPECT_EQ(m.pt.y, p.y);
  }
}

TEST_F(Queue, QuitEndsGetMessage) {
  HWND h = Top();
  platform::testing::RunUntilIdle();
  PostMessageA(h, WM_USER, 0, 0);
  PostQuitMessage(7);
  MSG m;
  EXPECT_EQ(GetMessageA(&m, nullptr, 0, 0), TRUE);  // what was posted before comes first
  EXPECT_EQ(m.message, static_cast<UINT>(WM_USER));
  EXPECT_EQ(GetMessageA(&m, nullptr, 0, 0), FALSE);
  EXPECT_EQ(m.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(m.wParam, 7u);
  PostMessageA(h, WM_QUIT, 3, 0);  // also when posted to a window
  EXPECT_EQ(GetMessageA(&m, nullptr, 0, 0), FALSE);
  EXPECT_EQ(m.hwnd, h);
}

TEST_F(Queue, ThreadMessagesNeedALiveQueue) {
  std::atomic<DWORD> tid{0};
  std::atomic<int> stage{0};
  std::atomic<UINT> received{0};
  std::thread t([&] {
    tid = GetCurrentThreadId();
    while (stage < 1) std::this_thread::yield();
    MSG m;
    PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE);  // the first queue call makes the queue
    stage = 2;
    GetMessageA(&m, nullptr, 0, 0);
    received = m.message;
  });
  while (!tid) std::this_thread::yield();
  EXPECT_FALSE(PostThreadMessageA(tid, WM_USER, 0, 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_THREAD_ID);
  stage = 1;
  while (stage < 2) std::this_thread::yield();
  EXPECT_TRUE(PostThreadMessageA(tid, WM_USER + 4, 0, 0));
  t.join();
  EXPECT_EQ(received, static_cast<UINT>(WM_USER + 4));
  SetLastError(0);
  EXPECT_FALSE(PostThreadMessageA(tid, WM_USER, 0, 0));  // the thread ended
  EXPECT_EQ(GetLastError(), ERROR_INVALID_THREAD_ID);
  EXPECT_FALSE(PostThreadMessageA(0, WM_USER, 0, 0));

  ASSERT_TRUE(PostMessageA(nullptr, WM_USER + 5, 0, 0));  // no window: the calling thread
  MSG m;
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 5));
  EXPECT_EQ(m.hwnd, nullptr);
}

TEST_F(Send, WithinAThreadIsADirectCall) {
  HWND h = Top();
  int local = 0;
  rec::SetHook([&](HWND, UINT m, WPARAM, LPARAM l) -> std::optional<LRESULT> {
    if (m != WM_USER) return std::nullopt;
    *reinterpret_cast<int*>(l) = 42;  // the caller's pointer is valid here
    return 9;
  });
  EXPECT_EQ(SendMessageA(h, WM_USER, 0, reinterpret_cast<LPARAM>(&local)), 9);
  EXPECT_EQ(local, 42);
}

TEST_F(Send, AcrossThreadsWithANestedSendBack) {
  HWND mine = Top();
  UiThread other;
  DWORD mainTid = GetCurrentThreadId();
  std::atomic<DWORD> ranOn{0};
  rec::SetHook([&](HWND h, UINT m, WPARAM w, LPARAM) -> std::optional<LRESULT> {
    if (h == mine && m == WM_USER + 1) {
      ranOn = GetCurrentThreadId();
      return 5;
    }
    if (h != mine && m == WM_USER) return 10 + SendMessageA(mine, WM_USER + 1, w, 0);
    return std::nullopt;
  });
  other.Start();
  EXPECT_EQ(SendMessageA(other.hwnd, WM_USER, 0, 0), 15);
  EXPECT_EQ(ranOn, mainTid);  // the waiting thread handled the send back
  other.Stop();
}

TEST_F(Send, DestroyedWindowOrEndedThreadAnswersAtOnce) {
  HWND h = Top();
  DestroyWindow(h);
  EXPECT_EQ(SendMessageA(h, WM_USER, 0, 0), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);

  // A send waiting for a thread that ends without looking at its queue.
  HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  std::atomic<HWND> target{nullptr};
  std::atomic<DWORD> targetThread{0};
  std::thread t([&] {
    targetThread = GetCurrentThreadId();
    target = rec::Create(WS_POPUP, 0, 0, 5, 5);
    WaitForSingleObject(release, INFINITE);  // a kernel wait handles no sends
  });
  ASSERT_TRUE(WaitFor([&] { return target.load() != nullptr; })) << "the window was not made";
  // The thread ends once the send waits in its queue.
  std::atomic<bool> queued{false};
  std::thread releaser([&] {
    queued = WaitFor([&] { return platform::testing::SendWaiting(targetThread); });
    SetEvent(release);
  });
  auto start = SteadyClock::now();
  EXPECT_EQ(SendMessageA(target, WM_USER + 3, 0, 0), 0);
  EXPECT_LT(SteadyClock::now() - start, std::chrono::seconds(10));
  t.join();
  releaser.join();
  EXPECT_TRUE(queued) << "the send never waited in the thread's queue";
  EXPECT_EQ(rec::Count(target, WM_USER + 3), 0);
  CloseHandle(release);
}

TEST_F(Send, TimeoutHandlesIncomingSendsAndDropsTheMessage) {
  HWND mine = Top();
  HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE arrived = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  std::atomic<HWND> hung{nullptr};
  std::thread t([&] {
    hung = rec::Create(WS_POPUP, 0, 0, 5, 5);
    // Notices the send queued to it without handling it, then hangs.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, INFINITE, QS_POSTMESSAGE);
    SetEvent(arrived);
    WaitForSingleObject(release, INFINITE);
    platform::testing::RunUntilIdle();  // would show the timed-out message if it were kept
  });
  while (!hung) std::this_thread::yield();
  // Sends to this thread once it waits for the hung one.
  std::atomic<LRESULT> third{0};
  std::thread sender([&] {
    WaitForSingleObject(arrived, INFINITE);
    third = SendMessageA(mine, WM_USER + 2, 0, 0);
  });
  std::atomic<bool> waiting{true}, handledWhileWaiting{false};
  rec::SetHook([&](HWND h, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (h == mine && m == WM_USER + 2) {
      handledWhileWaiting = waiting.load();
      return 8;
    }
    return std::nullopt;
  });
  DWORD_PTR result = 1;
  auto start = SteadyClock::now();
  EXPECT_EQ(SendMessageTimeoutA(hung, WM_USER + 1, 0, 0, SMTO_NORMAL, 1000, &result), 0);
  waiting = false;
  EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
  EXPECT_GE(SteadyClock::now() - start, std::chrono::milliseconds(1000));
  EXPECT_EQ(result, 0u);
  // A sender later than the whole time-out still gets its answer (and fails the check below).
  auto until = SteadyClock::now() + std::chrono::seconds(30);
  while (third == 0 && SteadyClock::now() < until) MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
  sender.join();
  EXPECT_EQ(third, 8);
  EXPECT_TRUE(handledWhileWaiting);
  SetEvent(release);
  t.join();
  EXPECT_EQ(rec::Count(hung, WM_USER + 1), 0);
  CloseHandle(release);
  CloseHandle(arrived);

  UiThread ok;
  ok.Start();
  rec::SetHook([](HWND, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (m == WM_USER + 6) return 6;
    return std::nullopt;
  });
  EXPECT_EQ(SendMessageTimeoutA(ok.hwnd, WM_USER + 6, 0, 0, SMTO_NORMAL, 5000, &result), 1);
  EXPECT_EQ(result, 6u);
  ok.Stop();
}

// A filtered wait sleeps while only another window's timer is due: it takes
// no CPU time until its own message comes.
TEST_F(Wait, FilteredGetMessageSleepsPastOthersDueTimers) {
  platform::clock::SetReal();  // the manual clock never wakes a waiter by itself
  std::atomic<HWND> wanted{nullptr};
  MSG got{};
  std::thread waiter([&] {
    HWND other = rec::Create(WS_POPUP, 0, 0, 5, 5);
    SetTimer(other, 1, 10, nullptr);  // soon due, and stays due: nobody takes it
    wanted = rec::Create(WS_POPUP, 0, 0, 5, 5);
    GetMessageA(&got, wanted, 0, 0);
  });
  while (!wanted) std::this_thread::yield();
  clockid_t cpu;
  ASSERT_EQ(pthread_getcpuclockid(waiter.native_handle(), &cpu), 0);
  auto cpuMs = [&] {
    timespec ts{};
    clock_gettime(cpu, &ts);
    return ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
  };
  // A spinning waiter passes 100 ms of CPU time well within the 500 ms watched.
  auto until = SteadyClock::now() + std::chrono::milliseconds(500);
  while (SteadyClock::now() < until && cpuMs() < 100) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_LT(cpuMs(), 100);
  PostMessageA(wanted, WM_USER + 4, 0, 0);
  waiter.join();
  EXPECT_EQ(got.message, static_cast<UINT>(WM_USER + 4));
}

TEST_F(Wait, MsgWaitForMultipleObjects) {
  HWND h = Top();
  platform::testing::RunUntilIdle();
  HANDLE ev = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &ev, FALSE, 30, QS_ALLINPUT), WAIT_TIMEOUT);
  SetEvent(ev);
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &ev, FALSE, 1000, QS_ALLINPUT), WAIT_OBJECT_0);

  // A post to a thread asleep in the wait ends it.
  const pid_t self = threadstate::ThisThread();
  std::atomic<bool> asleep{false};
  std::thread poster([&] {
    asleep = threadstate::AwaitBlockedIn(self, {SYS_futex});
    PostMessageA(h, WM_USER, 0, 0);
  });
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &ev, FALSE, 60000, QS_ALLINPUT), WAIT_OBJECT_0 + 1);
  poster.join();
  EXPECT_TRUE(asleep) << "the wait never slept";
  MSG m;
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT), WAIT_TIMEOUT);

  // A manual clock moved by another thread makes a timer due: the wait ends.
  SetTimer(h, 3, 500, nullptr);
  std::thread mover([&] {
    asleep = threadstate::AwaitBlockedIn(self, {SYS_futex});
    platform::clock::Advance(600);
  });
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &ev, FALSE, 60000, QS_ALLINPUT), WAIT_OBJECT_0 + 1);
  mover.join();
  EXPECT_TRUE(asleep) << "the wait never slept";
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_TIMER));
  CloseHandle(ev);
}

}  // namespace
