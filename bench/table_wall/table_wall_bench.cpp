// A full redraw of a mid-hand table (wall, hands, melds, discards, shown
// tile, flowers) with every tile sprite bound anew, plus the next frame's
// render at 1024 x 768, against the 30 ms frame (target: a fifth of it),
// beside the render of the bare cloth in the same run. The pictures are the
// asset tree's (MJ_ASSETS_DIR in the environment or the build's own).
#include <benchmark/benchmark.h>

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
    FullRedraw();
  }
  // Forty tiles gone from the wall, the indicator face up, every hand with a
  // pung laid, twelve discards, two flowers a seat and one shown tile.
  void FillTable() {
    TileAreas& places = Places();
    for (int i = 0; i < 40; ++i) places.wall[(100 + i) % 136].bUsed = 0;
    places.wall[60].nShow = SHOW_FACE;
    places.wall[60].nFace = 33;
    int tile = 0;
    for (int seat = 0; seat < 4; ++seat) {
      for (int i = seat == 3 ? 0 : 1; i < 11; ++i) {
        TileRecord& r = places.hands[seat][i];
        r.nFace = seat == 3 ? tile++ % 136 : FACE_HIDDEN;
        r.bUsed = 1;
        r.bStand = 1;
      }
      for (int i = 14; i < 17; ++i) {
        TileRecord& r = places.hands[seat][i];
        r.nFace = 40;
        r.bUsed = 1;
        r.nShow = SHOW_FACE;
        r.nDir = (seat + 2) % 4;
        r.nMeld = seat == 3 ? TileMeld::MELD_PENG : 0;
        r.nX = 26 * (i - 14);
      }
      for (int i = 0; i < 12; ++i) AddToDiscards(seat, (seat * 12 + i) % 136);
      AddFlower(seat, 136 + seat);
      AddFlower(seat, 140 + seat);
    }
    places.shown[1].bUsed = 1;
    places.shown[1].nFace = 77;
  }
  void FullRedraw() {
    UnbindAllTileEntities();
    RedrawTable(100);
  }
  int BoundSprites() {
    int n = 0;
    for (int i = 1; i < kTileEntities; ++i) n += TileEntities()[i].kind != 0 ? 1 : 0;
    return n;
  }
  void Render() {
    InvalidateScreen();
    RenderFrame();
    EndFrame();
  }
};

using Scene = benchtable::Scene<BenchTable>;

Scene* g_scene = nullptr;

bool Ready(benchmark::State& state) { return benchtable::Ready(g_scene, state); }

void BM_FullRedrawAndRender(benchmark::State& state) {
  if (!Ready(state)) return;
  for (auto _ : state) {
    g_scene->table.FullRedraw();
    g_scene->table.Render();
  }
}

// The same table with every tile sprite hidden: the cloth and the scene parts.
void BM_RenderBareCloth(benchmark::State& state) {
  if (!Ready(state)) return;
  g_scene->table.HideAllTileEntities();
  for (auto _ : state) g_scene->table.Render();
  g_scene->table.FullRedraw();
}

BENCHMARK(BM_FullRedrawAndRender);
BENCHMARK(BM_RenderBareCloth);

}  // namespace

int main(int argc, char** argv) {
  benchratio::Initialize(argc, argv);
  Scene scene("mj_table_wall_bench");
  g_scene = &scene;
  const int result = benchratio::RunAndPrint([&scene](const benchratio::Figures& t) {
    const double full = t("BM_FullRedrawAndRender");
    const double cloth = t("BM_RenderBareCloth");
    if (full > 0 && cloth > 0)
      std::printf("\nfull redraw + render %.2f ms = %.1f%% of the 30 ms frame (target < 20%%); bare cloth %.2f ms; "
                  "ratio %.2f; %d tile sprites\n",
                  full / 1e6, 100 * full / kFrameNs, cloth / 1e6, full / cloth, scene.table.BoundSprites());
  });
  g_scene = nullptr;
  return result;
}
