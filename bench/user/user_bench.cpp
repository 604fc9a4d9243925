// Message queue speed: posting and retrieving, and a cross-thread SendMessage
// round trip beside a bare condition-variable ping-pong between two threads.
#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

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

}  // namespace

BENCHMARK_MAIN();
