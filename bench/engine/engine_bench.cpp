// The engine's queue beside std::deque doing the same work, one idle frame
// tick, a mouse move over a table of interactive entities, and the CPU an
// idle engine takes on the test host over 10 s of real time (the 1 ms frame
// timer running, nothing changing).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <deque>

#include "bench/net/ratios.h"
#include "engine/core/engine_system.h"
#include "engine/core/input_tracker.h"
#include "engine/core/seams.h"
#include "engine/render/drawing_renderer.h"
#include "engine/render/recording_renderer.h"
#include "platform/kernel/clock.h"
#include "tools/engine_host/engine_host.h"

namespace {

constexpr int kMessages = 100000;

void BM_Queue_World(benchmark::State& state) {
  World world;
  for (auto _ : state) {
    UINT_PTR sum = 0;
    for (int i = 0; i < kMessages; ++i) world.PostToQueue(100 + (i & 7), static_cast<UINT_PTR>(i));
    for (EngineMessage m = world.PopMessage(); m.id; m = world.PopMessage()) sum += m.parameter + m.id;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kMessages);
}
BENCHMARK(BM_Queue_World)->Unit(benchmark::kMicrosecond);

void BM_Queue_Deque(benchmark::State& state) {
  std::deque<EngineMessage> queue;
  for (auto _ : state) {
    UINT_PTR sum = 0;
    for (int i = 0; i < kMessages; ++i)
      queue.push_back(EngineMessage{static_cast<UINT>(100 + (i & 7)), static_cast<UINT_PTR>(i), 0});
    while (!queue.empty()) {
      EngineMessage m = queue.front();
      queue.pop_front();
      sum += m.parameter + m.id;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kMessages);
}
BENCHMARK(BM_Queue_Deque)->Unit(benchmark::kMicrosecond);

// What the host does on a 1 ms tick when nothing is queued and no frame is due.
void BM_IdleFrameTick(benchmark::State& state) {
  platform::clock::SetManual(100000);
  EngineSystem engine;
  engine.Init();
  engine.IsFrameDue();  // the gate just opened: it stays shut while the clock stands
  for (auto _ : state) {
    if (!engine.BeginFrameStep()) continue;
    engine.PumpMessages();
    benchmark::DoNotOptimize(engine.IsFrameDue());
    engine.EndFrameStep();
  }
  engine.Shutdown();
  platform::clock::SetReal();
}
BENCHMARK(BM_IdleFrameTick);

// Counts the messages the controls send it.
struct Counter : EngineObject {
  long messages = 0;
  INT OnMessage(EngineMessage*) override {
    ++messages;
    return 1;
  }
};

long g_moveMessages = 0, g_moves = 0;

// OnMouseMove end to end over 400 interactive entities (a 20 × 20 grid of
// 30 × 40 tiles, as many as a table shows): the hit test, the events to the
// root and the tiles' controls (a message to an owner on every move, the
// default enter and leave behaviours through the queue) and the drain of the
// queue. The mouse sweeps across the grid one pixel per move.
void BM_MouseMove_400Entities(benchmark::State& state) {
  platform::clock::SetManual(100000);
  engine::GetSeams().renderer = [] { return std::make_unique<DrawingRenderer>(); };
  {
    EngineSystem engine;
    engine.Init();
    World& w = engine.GetSceneWorld();
    HDC dc = CreateCompatibleDC(nullptr);
    w.GetRenderer()->Create(dc, 800, 600);
    Counter* counter = RegisterEngineObject(w, std::make_unique<Counter>());
    engine.SetMouseMessage(IE_MOVE, 1000, counter->GetControlId());
    for (int row = 0; row < 20; ++row)
      for (int col = 0; col < 20; ++col) {
        Entity* e = w.CreateEntity(BIT_NONE, 0, 100 + col * 30, 40 + row * 27, 30, 40, 0.0, row, TRUE, 1.0);
        e->AddToLayer(w.GetRenderer(), 2);
        Control* c = w.ApplyControl(e->GetId(), 0);
        c->SetSlot(IE_MOVE, 1001, counter->GetControlId(), 0);
        c->SetSlotOffset(IE_ENTER, kDefaultBehaviourBase, 0, 0);
        c->SetSlotOffset(IE_LEAVE, kDefaultBehaviourBase, 0, 0);
        e->Commit();
      }
    InputTracker* tracker = engine.GetInputTracker();
    int x = 0;
    for (auto _ : state) {
      x = x >= 699 ? 0 : x + 1;
      engine.OnMouseMove(0, 90 + x, 60 + x * 3 / 4);
      engine.PumpMessages();
    }
    g_moveMessages = counter->messages;
    g_moves = static_cast<long>(state.iterations());
    benchmark::DoNotOptimize(tracker->GetState().hoveredEntity);
    engine.Shutdown();
    engine.Teardown();
    DeleteDC(dc);
  }
  engine::ResetSeams();
  platform::clock::SetReal();
}
BENCHMARK(BM_MouseMove_400Entities);

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The test host on the real clock for `seconds`: its share of one core.
double IdleShare(int seconds) {
  engine::GetSeams().renderer = [] {
    auto r = std::make_unique<RecordingRenderer>();
    r->renderResult = -1;  // nothing changes, so nothing is drawn
    return std::unique_ptr<Renderer>(std::move(r));
  };
  EngineSystem engine;
  engine_host::HostPane pane(0, 0, 640, 480);
  pane.AttachEngine(&engine);
  pane.Start();
  const UINT_PTR stop = 1;
  SetTimer(pane.Window(), stop, static_cast<UINT>(seconds) * 1000, nullptr);
  auto wall0 = std::chrono::steady_clock::now();
  double cpu0 = CpuSeconds();
  MSG m;
  while (GetMessageA(&m, nullptr, 0, 0) > 0) {
    if (m.message == WM_TIMER && m.hwnd == pane.Window() && m.wParam == stop) break;
    DispatchMessageA(&m);
  }
  double cpu = CpuSeconds() - cpu0;
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
  engine::ResetSeams();
  return wall > 0 ? cpu / wall : 0.0;
}

}  // namespace

int main(int argc, char** argv) {
  benchratio::Initialize(argc, argv);
  return benchratio::RunAndPrint([](const benchratio::Figures& t) {
    benchratio::PrintRatiosHeading();
    benchratio::PrintRatio("10^5 post+pop, World queue / std::deque", t("BM_Queue_World"), t("BM_Queue_Deque"),
                           "<= 1.5");
    if (t("BM_IdleFrameTick") > 0) std::printf("%-58s %6.1f ns\n", "one idle frame tick", t("BM_IdleFrameTick"));
    if (t("BM_MouseMove_400Entities") > 0)
      std::printf("%-58s %6.2f us  (target <= 50; %.2f messages per move)\n",
                  "OnMouseMove over 400 interactive entities, end to end", t("BM_MouseMove_400Entities") / 1000.0,
                  g_moves ? static_cast<double>(g_moveMessages) / static_cast<double>(g_moves) : 0.0);
    std::printf("%-58s %6.2f%%  (target < 3%%)\n", "idle engine on the test host, 10 s, share of one core",
                100.0 * IdleShare(10));
  });
}
