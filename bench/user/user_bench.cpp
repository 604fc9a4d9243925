// Message queue speed: posting and retrieving, and a cross-thread SendMessage
// round trip beside a bare condition-variable ping-pong between two threads;
// what a thread idling on a timer pays a tick, beside a bare timed sleep.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <time.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/kernel/clock.h"
#include "platform/kernel/thread.h"
#include "platform/user/user.h"

namespace {

LRESULT CALLBACK Echo(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_USER) return static_cast<LRESULT>(w + 1);
  return DefWindowProcA(h, m, w, l);
}

const char* EchoClass() {
  static bool done = [] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = Echo;
    wc.lpszClassName = "BenchEcho";
    return RegisterClassA(&wc) != 0;
  }();
  (void)done;
  return "BenchEcho";
}

void BM_PostThenGet100k(benchmark::State& state) {
  HWND h = CreateWindowExA(0, EchoClass(), "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  constexpr int kCount = 100000;
  MSG m;
  for (auto _ : state) {
    for (int i = 0; i < kCount; ++i) PostMessageA(h, WM_USER, static_cast<WPARAM>(i), 0);
    for (int i = 0; i < kCount; ++i) {
      PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE);
      benchmark::DoNotOptimize(m.wParam);
    }
  }
  state.SetItemsProcessed(state.iterations() * kCount);
  DestroyWindow(h);
}
BENCHMARK(BM_PostThenGet100k)->Unit(benchmark::kMillisecond);

void BM_CrossThreadSendRoundTrip(benchmark::State& state) {
  std::atomic<HWND> target{nullptr};
  std::atomic<DWORD> tid{0};
  std::thread worker([&] {
    target = CreateWindowExA(0, EchoClass(), "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    tid = GetCurrentThreadId();
    MSG m;
    while (GetMessageA(&m, nullptr, 0, 0) > 0) DispatchMessageA(&m);
  });
  while (!tid) std::this_thread::yield();
  WPARAM v = 0;
  for (auto _ : state) v = static_cast<WPARAM>(SendMessageA(target, WM_USER, v, 0));
  benchmark::DoNotOptimize(v);
  PostThreadMessageA(tid, WM_QUIT, 0, 0);
  worker.join();
}
BENCHMARK(BM_CrossThreadSendRoundTrip)->UseRealTime();

// The yardstick: one request and one answer through a mutex and two condition variables.
void BM_CondVarPingPong(benchmark::State& state) {
  std::mutex mu;
  std::condition_variable toWorker, toMain;
  bool request = false, answer = false, stop = false;
  uint64_t value = 0;
  std::thread worker([&] {
    std::unique_lock<std::mutex> lk(mu);
    for (;;) {
      toWorker.wait(lk, [&] { return request || stop; });
      if (stop) return;
      request = false;
      ++value;
      answer = true;
      toMain.notify_one();
    }
  });
  for (auto _ : state) {
    std::unique_lock<std::mutex> lk(mu);
    request = true;
    toWorker.notify_one();
    toMain.wait(lk, [&] { return answer; });
    answer = false;
  }
  {
    std::lock_guard<std::mutex> lk(mu);
    stop = true;
  }
  toWorker.notify_one();
  worker.join();
  benchmark::DoNotOptimize(value);
}
BENCHMARK(BM_CondVarPingPong)->UseRealTime();

// ---- an idle thread's timer tick ----

struct ThreadCost {
  double cpuNs = 0;
  long switches = 0;  // voluntary: the thread's sleeps
  static ThreadCost Now() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return {static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec), u.ru_nvcsw};
  }
};

constexpr int kTicks = 50;

void TickCounters(benchmark::State& state, const ThreadCost& before) {
  const ThreadCost after = ThreadCost::Now();
  const double ticks = static_cast<double>(state.iterations()) * kTicks;
  state.counters["cpu_us_per_tick"] = (after.cpuNs - before.cpuNs) / 1e3 / ticks;
  state.counters["sleeps_per_tick"] = static_cast<double>(after.switches - before.switches) / ticks;
}

// A thread with nothing to do but a 10 ms window timer, in GetMessage as a
// message loop waits: its CPU per tick (the wake-up, the retrieval, the
// dispatch of an empty WM_TIMER), how often it slept, and the share of ticks
// whose time (GetTickCount) was not 10 ms after the one before: a frame gate
// of 30 ms that reads such a time waits a tick more.
void BM_IdleTimerTick(benchmark::State& state) {
  HWND h = CreateWindowExA(0, EchoClass(), "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  SetTimer(h, 1, 10, nullptr);
  MSG m;
  DWORD last = 0;
  int offGrid = 0;
  const ThreadCost before = ThreadCost::Now();
  for (auto _ : state) {
    for (int ticks = 0; ticks < kTicks;) {
      if (GetMessageA(&m, nullptr, 0, 0) <= 0) break;
      if (m.message == WM_TIMER) {
        const DWORD now = GetTickCount();
        offGrid += last != 0 && now - last != 10;
        last = now;
        ++ticks;
      }
      DispatchMessageA(&m);
    }
  }
  TickCounters(state, before);
  state.counters["off_grid_share"] = offGrid / (static_cast<double>(state.iterations()) * kTicks);
  KillTimer(h, 1);
  DestroyWindow(h);
}
BENCHMARK(BM_IdleTimerTick)->Iterations(4)->Unit(benchmark::kMillisecond);

// The yardstick: the same ticks as bare absolute sleeps, one system call each.
void BM_BareTimedSleepTick(benchmark::State& state) {
  timespec next{};
  clock_gettime(CLOCK_MONOTONIC, &next);
  const ThreadCost before = ThreadCost::Now();
  for (auto _ : state) {
    for (int i = 0; i < kTicks; ++i) {
      next.tv_nsec += 10'000'000;
      if (next.tv_nsec >= 1'000'000'000) {
        next.tv_nsec -= 1'000'000'000;
        ++next.tv_sec;
      }
      while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr) != 0) {
      }
    }
  }
  TickCounters(state, before);
}
BENCHMARK(BM_BareTimedSleepTick)->Iterations(4)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
