#include <sys/resource.h>
#include <sys/syscall.h>

#include <atomic>
#include <thread>
#include <vector>

#include "tests/common/thread_state.h"
#include "tests/platform/user/recorder.h"

namespace {

using Timers = rec::Fixture;
using platform::testing::RunFor;
using platform::testing::RunUntilIdle;

int Ticks(HWND h, UINT_PTR id) {
  std::lock_guard<std::mutex> lock(rec::Mu());
  int n = 0;
  for (const auto& e : rec::Log()) n += e.hwnd == h && e.msg == WM_TIMER && e.wParam == id;
  return n;
}

TEST_F(Timers, ReturnTheIdGivenAndKeepAMinimumPeriod) {
  HWND h = Top();
  for (UINT_PTR id : {UINT_PTR{1}, UINT_PTR{7}, UINT_PTR{1000}, UINT_PTR{19840323}, UINT_PTR{0xFFFFFFFF}})
    EXPECT_EQ(SetTimer(h, id, 1000, nullptr), id);
  for (UINT_PTR id : {UINT_PTR{1}, UINT_PTR{7}, UINT_PTR{1000}, UINT_PTR{19840323}, UINT_PTR{0xFFFFFFFF}})
    EXPECT_TRUE(KillTimer(h, id));
  EXPECT_FALSE(KillTimer(h, 1));

  SetTimer(h, 1, 1, nullptr);  // the engine's 1 ms frame timer
  RunFor(9);
  EXPECT_EQ(Ticks(h, 1), 0);
  RunFor(1);
  EXPECT_EQ(Ticks(h, 1), 1);
  RunFor(100);
  EXPECT_EQ(Ticks(h, 1), 11);
}

TEST_F(Timers, APendingQuitEndsARunWithADueTimer) {
  HWND h = Top();
  SetTimer(h, 1, 10, nullptr);
  RunFor(10);
  ASSERT_EQ(Ticks(h, 1), 1);
  PostQuitMessage(4);
  platform::clock::Advance(10);  // due, but the quit comes first
  RunFor(1000);
  EXPECT_EQ(Ticks(h, 1), 1);
  MSG quit;
  ASSERT_TRUE(PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(quit.wParam, 4u);
  RunFor(5);  // the tick due now, not the next one
  EXPECT_EQ(Ticks(h, 1), 2);
}

TEST_F(Timers, OneTickAfterABlockedThreadNotABurst) {
  HWND h = Top();
  SetTimer(h, 1, 100, nullptr);
  SetTimer(h, 2, 1000, nullptr);
  platform::clock::Advance(5000);  // the thread was busy for five seconds
  RunUntilIdle();
  EXPECT_EQ(Ticks(h, 1), 1);
  EXPECT_EQ(Ticks(h, 2), 1);
  RunFor(99);
  EXPECT_EQ(Ticks(h, 1), 1);  // the next one is a full period after the late one
  RunFor(1);
  EXPECT_EQ(Ticks(h, 1), 2);
}

TEST_F(Timers, AKilledTimerIsNeverRetrieved) {
  HWND h = Top();
  SetTimer(h, 10, 100, nullptr);
  SetTimer(h, 11, 100, nullptr);
  // Both fall due together; whichever runs first kills the other.
  rec::SetHook([&](HWND hw, UINT m, WPARAM w, LPARAM) -> std::optional<LRESULT> {
    if (hw == h && m == WM_TIMER) KillTimer(h, w == 10 ? 11 : 10);
    return std::nullopt;
  });
  platform::clock::Advance(100);
  RunUntilIdle();
  EXPECT_EQ(Ticks(h, 10) + Ticks(h, 11), 1);

  rec::SetHook(nullptr);
  SetTimer(h, 3, 50, nullptr);
  platform::clock::Advance(60);
  MSG m;
  ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_TIMER, WM_TIMER, PM_NOREMOVE));  // due and seen
  std::thread t([&] { EXPECT_TRUE(KillTimer(h, 3)); });  // killed from another thread
  t.join();
  RunUntilIdle();
  EXPECT_EQ(Ticks(h, 3), 0);
}

TEST_F(Timers, SettingAgainRestartsThePeriod) {
  HWND h = Top();
  SetTimer(h, 1000, 1000, nullptr);
  RunFor(900);
  EXPECT_EQ(SetTimer(h, 1000, 1000, nullptr), 1000u);
  RunFor(999);
  EXPECT_EQ(Ticks(h, 1000), 0);
  RunFor(1);
  EXPECT_EQ(Ticks(h, 1000), 1);
}

TEST_F(Timers, ThreadTimersAndCallbacks) {
  static std::atomic<int> calls{0};
  calls = 0;
  UINT_PTR id = SetTimer(nullptr, 0, 50, [](HWND, UINT, UINT_PTR, DWORD) { ++calls; });
  EXPECT_NE(id, 0u);
  RunFor(120);
  EXPECT_EQ(calls, 2);
  EXPECT_TRUE(KillTimer(nullptr, id));
}

TEST_F(Timers, AMovedClockWakesAThreadWaitingInGetMessage) {
  std::atomic<HWND> h{nullptr};
  std::atomic<int> ticks{0};
  std::thread t([&] {
    HWND w = rec::Create(WS_POPUP, 0, 0, 5, 5);
    SetTimer(w, 1, 1000, nullptr);
    h = w;
    MSG m;
    while (GetMessageA(&m, nullptr, 0, 0) > 0)
      if (m.message == WM_TIMER && ++ticks == 2) break;
  });
  while (!h) std::this_thread::yield();
  for (int i = 0; i < 2000 && ticks < 2; ++i) {
    platform::clock::Advance(1000);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  t.join();
  EXPECT_EQ(ticks, 2);
}

TEST_F(Timers, RealClockTimersWakeGetMessage) {
  platform::clock::SetReal();
  HWND h = Top();
  SetTimer(h, 4, 20, nullptr);
  MSG m;
  do {
    ASSERT_GT(GetMessageA(&m, nullptr, 0, 0), 0);
    DispatchMessageA(&m);
  } while (m.message != WM_TIMER);
  EXPECT_EQ(m.wParam, 4u);
}

long SleepsSoFar() {
  rusage u{};
  getrusage(RUSAGE_THREAD, &u);
  return u.ru_nvcsw;
}

// On the real clock a waiting thread sleeps until its timer is due and no
// less: each tick costs one sleep and is never retrieved before its time.
// A timer far off does not keep a post waiting.
TEST_F(Timers, RealClockTicksCostOneSleepEachAndPostsDoNotWaitForThem) {
  platform::clock::SetReal();
  HWND h = Top();
  platform::testing::RunUntilIdle();
  constexpr int kTicks = 20;
  const DWORD t0 = GetTickCount();
  SetTimer(h, 1, 10, nullptr);
  std::vector<DWORD> times;
  const long sleeps0 = SleepsSoFar();
  MSG m;
  while (times.size() < kTicks) {
    ASSERT_GT(GetMessageA(&m, nullptr, 0, 0), 0);
    if (m.message == WM_TIMER) times.push_back(m.time);
  }
  const long sleeps = SleepsSoFar() - sleeps0;
  for (int k = 0; k < kTicks; ++k) EXPECT_GE(times[k] - t0, 10u * (k + 1)) << "tick " << k;
  // A wake before the due time finds nothing and sleeps again: twice the sleeps.
  EXPECT_LE(sleeps, kTicks + kTicks / 4);

  KillTimer(h, 1);
  SetTimer(h, 2, 60000, nullptr);
  const pid_t self = threadstate::ThisThread();
  std::atomic<bool> asleep{false};
  std::thread poster([&] {
    asleep = threadstate::AwaitBlockedIn(self, {SYS_futex});
    PostMessageA(h, WM_USER + 5, 0, 0);
  });
  ASSERT_GT(GetMessageA(&m, nullptr, 0, 0), 0);
  poster.join();
  EXPECT_TRUE(asleep) << "the wait never slept";
  EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 5));
  KillTimer(h, 2);
}

}  // namespace
