// Timed actions and particles: one due frame of RunActions over 1,000 active
// records with trivial callbacks beside a plain loop calling the same
// callbacks on the same headers, a particle update per particle, and
// destroying 337 entities that carry two actions each.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "bench/net/ratios.h"
#include "engine/core/engine_log.h"
#include "engine/core/kinds.h"
#include "engine/core/world.h"
#include "engine/render/drawing_renderer.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/clock.h"

namespace {

constexpr int kRecords = 1000;
constexpr int kParticles = 1000;
constexpr int kEntities = 337;

// Counts its calls in word 6 and goes on.
INT Trivial(Entity*, ActionHeader* h, World*, DWORD) {
  ++h->w[AW_CALLS];
  return 0;
}

void BM_RunActions(benchmark::State& state) {
  platform::clock::SetManual(100000);
  World world;
  for (int i = 0; i < kRecords; ++i) world.Apply(0, MakeActionHeader(0, 0, 0, 0), Trivial, 0, 0, 0, 2);
  world.RunActions();  // activates them
  for (auto _ : state) world.RunActions();
  state.SetItemsProcessed(state.iterations() * kRecords);
  world.Clear();
  platform::clock::SetReal();
}
BENCHMARK(BM_RunActions);

// The same callbacks on the same headers, called from a bare vector.
void BM_PlainLoop(benchmark::State& state) {
  platform::clock::SetManual(100000);
  World world;
  struct Item {
    Entity* target;
    ActionCallback callback;
    ActionHeader header;
  };
  std::vector<Item> items(kRecords, Item{nullptr, Trivial, MakeActionHeader(0, 0, 0, 0)});
  for (auto _ : state) {
    const DWORD now = GetEngineTime();
    for (Item& it : items) benchmark::DoNotOptimize(it.callback(it.target, &it.header, &world, now));
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
  platform::clock::SetReal();
}
BENCHMARK(BM_PlainLoop);

// Particles that live for ever: every update walks them all.
void Immortal(Particle* p, void*) { p->life = 1 << 30; }

void BM_ParticleUpdate(benchmark::State& state) {
  platform::clock::SetManual(100000);
  World world;
  Entity* e = world.CreateEntity(BIT_PARTICLE, 0, 320, 240, 640, 480, 0, 1, TRUE, 1.0);
  ParticleEntity p(*e);
  p.Create(0, 0, 0, 8, 8);
  p.SetEmitter(Immortal, DefaultParticleUpdate);
  p.SetEmission(kParticles, 1, nullptr);
  p.Data()->lastEmission = 1000;
  // A real screen, so each update converts and invalidates the particles' area.
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateCompatibleBitmap(dc, 640, 480);
  HGDIOBJ old = SelectObject(dc, bitmap);
  auto* renderer = dynamic_cast<DrawingRenderer*>(world.GetRenderer());
  if (renderer) renderer->Create(dc, 640, 480);
  e->AddToLayer(world.GetRenderer(), 2);
  p.Update(1000 + kParticles + 1);  // all of them at once
  DWORD now = 5000;
  for (auto _ : state) {
    p.Update(now++);
    if (renderer) renderer->GetLayer(0).ForgetDirtyRects();  // no frame is drawn here
  }
  state.SetItemsProcessed(state.iterations() * p.Data()->liveCount);
  world.Clear();
  if (renderer) renderer->Release();
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  platform::clock::SetReal();
}
BENCHMARK(BM_ParticleUpdate);

void BM_Destroy337WithTwoActions(benchmark::State& state) {
  platform::clock::SetManual(100000);
  World world;
  std::vector<UINT> ids(kEntities);
  for (auto _ : state) {
    state.PauseTiming();
    for (UINT& id : ids) {
      Entity* e = world.CreateEntity(BIT_NONE, 0, 10, 10, 8, 8, 0, 1, TRUE, 1.0);
      e->AddToLayer(world.GetRenderer(), 2);
      id = e->GetId();
      ActionHeader h = MakeActionHeader(1000, 0, 0, 0);
      h.Set(AW_TARGET_X, 500), h.Set(AW_TARGET_Y, 10), h.Set(7, 100);
      world.Apply(id, h, ActMove, 0, 0, 0, 2);
      world.Apply(id, h, ActFade, 0, 0, 0, 2);
    }
    world.RunActions();
    state.ResumeTiming();
    for (UINT id : ids) world.DestroyEntity(id);
    state.PauseTiming();
    world.RunActions();  // completes the cancelled records
    state.ResumeTiming();
  }
  world.Clear();
  platform::clock::SetReal();
}
BENCHMARK(BM_Destroy337WithTwoActions);

}  // namespace

int main(int argc, char** argv) {
  benchratio::Initialize(argc, argv);
  return benchratio::RunAndPrint([](const benchratio::Figures& t) {
    std::printf("\nFigures:\n");
    if (t("BM_RunActions") > 0) {
      std::printf("%-58s %8.1f ns  (%.3f ms per due frame, target <= 0.2)\n", "RunActions, per record of 1,000",
                  t("BM_RunActions") / kRecords, t("BM_RunActions") / 1e6);
      if (t("BM_PlainLoop") > 0)
        std::printf("%-58s %8.2fx  (target <= 3)\n", "RunActions / plain loop of the same callbacks",
                    t("BM_RunActions") / t("BM_PlainLoop"));
    }
    if (t("BM_ParticleUpdate") > 0)
      std::printf("%-58s %8.1f ns  (target <= 1000)\n", "particle update, per particle of 1,000",
                  t("BM_ParticleUpdate") / kParticles);
    if (t("BM_Destroy337WithTwoActions") > 0)
      std::printf("%-58s %8.1f us\n", "destroying 337 entities with two actions each",
                  t("BM_Destroy337WithTwoActions") / 1e3);
  });
}
