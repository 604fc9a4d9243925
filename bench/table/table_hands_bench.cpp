// The table's record and binding passes on a full table against the 30 ms
// frame: the hand passes of a whole redraw with every sprite bound (under
// 1 ms), the same with every sprite bound anew, one local layout after a
// discard (under 20 us), beside the engine's render of the whole scene. Each
// pass is followed by the frame that shows it, as the client draws one after
// every change, so the renderer's lists stay those of a real frame; the
// figures time the passes alone.
// The pictures are the asset tree's (MJ_ASSETS_DIR in the environment or
// the build's own).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

#include "bench/common/table_scene.h"
#include "bench/net/ratios.h"
#include "table/mahjong_variant_table.h"

namespace {

constexpr double kFrameNs = 30e6;

class BenchTable : public MahjongVariantTable {
 public:
  // The scene the benchmarks measure.
  void Prepare() {
    FillTable();
    RedrawTable(100);
  }
  // Every seat's hand standing and one pung laid beside it.
  void FillTable() {
    TileAreas& places = Places();
    int tile = 0;
    for (int seat = 0; seat < 4; ++seat) {
      for (int i = seat == 3 ? 0 : 1; i < 14; ++i) {
        TileRecord& r = places.hands[seat][i];
        r.nFace = seat == 3 ? tile++ % 136 : FACE_HIDDEN;
        r.bUsed = 1;
      }
      for (int i = 14; i < 17; ++i) {
        TileRecord& r = places.hands[seat][i];
        r.nFace = 40;
        r.bUsed = 1;
        r.bStand = 0;
        r.nShow = SHOW_FACE;
        r.nDir = (seat + 2) % 4;
        r.nMeld = seat == 3 ? TileMeld::MELD_PENG : 0;
        r.nX = 26 * (i - 14);
      }
    }
  }
  void HandPasses() {
    for (int seat = 0; seat < 4; ++seat) LayoutSeat(seat);
  }
  // The frame after a change: what changed is drawn and the list of it emptied.
  void DrawFrame() {
    RenderFrame();
    EndFrame();
  }
};

using Scene = benchtable::Scene<BenchTable>;

Scene* g_scene = nullptr;

bool Ready(benchmark::State& state) { return benchtable::Ready(g_scene, state); }

using Clock = std::chrono::steady_clock;

// The time `pass` takes; the frame that follows it is drawn untimed.
template <class Pass>
double TimedPassThenFrame(Pass pass) {
  const auto start = Clock::now();
  pass();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  g_scene->table.DrawFrame();
  return seconds;
}

// Every sprite already bound: the comparison of 336 entries per seat.
void BM_HandPassesBound(benchmark::State& state) {
  if (!Ready(state)) return;
  for (auto _ : state) state.SetIterationTime(TimedPassThenFrame([] { g_scene->table.HandPasses(); }));
}

// Every sprite released and bound again, as after a size change.
void BM_HandPassesRebound(benchmark::State& state) {
  if (!Ready(state)) return;
  for (auto _ : state) {
    state.SetIterationTime(TimedPassThenFrame([] {
      g_scene->table.UnbindAllTileEntities();
      g_scene->table.HandPasses();
    }));
  }
}

// The whole redraw: background, every pass, the four labels and the commits.
void BM_RedrawTable(benchmark::State& state) {
  if (!Ready(state)) return;
  for (auto _ : state) state.SetIterationTime(TimedPassThenFrame([] { g_scene->table.RedrawTable(100); }));
}

// A discard from the middle of the local hand shifts the tiles after it;
// the tile then comes back. Two layouts, each followed by its frame, per iteration.
void BM_LayoutAfterDiscard(benchmark::State& state) {
  if (!Ready(state)) return;
  BenchTable& t = g_scene->table;
  TileRecord* local = t.Places().hands[3];
  for (auto _ : state) {
    const int tile = local[5].nFace;
    TileRecord saved[14];
    std::copy(local, local + 14, saved);
    double seconds = TimedPassThenFrame([&] {
      t.RemoveHandTile(3, tile);
      t.LayoutSeat(3);
    });
    for (int i = 0; i < 14; ++i) {
      local[i].nFace = saved[i].nFace;
      local[i].bUsed = saved[i].bUsed;
      local[i].bStand = saved[i].bStand;
    }
    seconds += TimedPassThenFrame([&] { t.LayoutSeat(3); });
    state.SetIterationTime(seconds);
  }
}

// The engine drawing the same scene over the whole screen.
void BM_RenderScene(benchmark::State& state) {
  if (!Ready(state)) return;
  BenchTable& t = g_scene->table;
  for (auto _ : state) {
    t.InvalidateScreen();
    t.DrawFrame();
  }
}

BENCHMARK(BM_HandPassesBound)->UseManualTime();
BENCHMARK(BM_HandPassesRebound)->UseManualTime();
BENCHMARK(BM_RedrawTable)->UseManualTime();
BENCHMARK(BM_LayoutAfterDiscard)->UseManualTime();
BENCHMARK(BM_RenderScene);

void Share(const char* what, double ns, double target) {
  if (ns <= 0) return;
  std::printf("%-44s %9.2f us  %6.3f%% of the 30 ms frame  (target < %.0f us)\n", what, ns / 1000, 100 * ns / kFrameNs,
              target / 1000);
}

}  // namespace

int main(int argc, char** argv) {
  benchratio::Initialize(argc, argv);
  Scene scene("mj_table_hands_bench");
  g_scene = &scene;
  const int result = benchratio::RunAndPrint([](const benchratio::Figures& t) {
    std::printf("\n");
    Share("hand passes of a redraw, all bound", t("BM_HandPassesBound/manual_time"), 1e6);
    Share("hand passes of a redraw, all bound anew", t("BM_HandPassesRebound/manual_time"), 1e6);
    Share("whole RedrawTable(100) with the labels", t("BM_RedrawTable/manual_time"), 30e6);
    Share("one LayoutSeat(3) after a discard", t("BM_LayoutAfterDiscard/manual_time") / 2, 20e3);
    Share("engine render of the whole scene", t("BM_RenderScene"), 30e6);
  });
  g_scene = nullptr;
  return result;
}
