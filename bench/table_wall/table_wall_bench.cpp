// A full redraw of a mid-hand table (wall, hands, melds, discards, shown
// tile, flowers) with every tile sprite bound anew, plus the next frame's
// render at 1024 x 768, against the 30 ms frame (target: a fifth of it),
// beside the render of the bare cloth in the same run. The pictures are the
// asset tree's (MJ_ASSETS_DIR in the environment or the build's own).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "bench/net/ratios.h"
#include "client/panes/engine_table_view.h"
#include "platform/kernel/fakes.h"
#include "table/mahjong_variant_table.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 1024, kHeight = 768;
constexpr double kFrameNs = 30e6;

fs::path AssetsDir() {
  const char* env = std::getenv("MJ_ASSETS_DIR");
  return fs::path(env && *env ? env : MJ_ASSETS_DIR) / "game";
}

class BenchTable : public MahjongVariantTable {
 public:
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

struct Scene {
  fs::path root;
  BenchTable table;  // outlives the pane, which shuts it down
  CWnd top;
  CMJGameTableView2* pane = nullptr;
  bool ready = false;

  Scene() {
    root = fs::temp_directory_path() / ("mj_table_wall_bench_" + std::to_string(::getpid()));
    fs::create_directories(root / "bin");
    std::error_code ec;
    fs::create_directory_symlink(AssetsDir() / "skins", root / "bin" / "skins", ec);
    if (ec || !fs::is_directory(root / "bin" / "skins" / "Common")) return;
    platform::fakes::SetModulePath((root / "bin" / "mjclient").string());
    top.CreateEx(0, AfxRegisterWndClass(0), "", WS_POPUP | WS_VISIBLE, 0, 0, kWidth, kHeight, nullptr, nullptr);
    pane = new CMJGameTableView2;
    pane->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, kWidth, kHeight), &top, AFX_IDW_PANE_FIRST,
                 nullptr);
    pane->AttachEngine(&table);
    pane->SendMessage(0x8164);  // WM_VIEW_INIT
    MSG msg;
    for (int i = 0; i < 1000 && !table.IsReady(); ++i)
      while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageA(&msg);
    ready = table.IsReady();
    if (!ready) return;
    table.FillTable();
    table.FullRedraw();
  }
  ~Scene() {
    if (top.m_hWnd) top.DestroyWindow();
    platform::fakes::SetModulePath("");
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

Scene* g_scene = nullptr;

bool Ready(benchmark::State& state) {
  if (g_scene && g_scene->ready) return true;
  state.SkipWithError("no table: the asset tree is not built");
  return false;
}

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
  Scene scene;
  g_scene = &scene;
  benchratio::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double full = benchratio::Median(reporter.ns, "BM_FullRedrawAndRender");
  const double cloth = benchratio::Median(reporter.ns, "BM_RenderBareCloth");
  if (full > 0 && cloth > 0)
    std::printf("\nfull redraw + render %.2f ms = %.1f%% of the 30 ms frame (target < 20%%); bare cloth %.2f ms; "
                "ratio %.2f; %d tile sprites\n",
                full / 1e6, 100 * full / kFrameNs, cloth / 1e6, full / cloth, scene.table.BoundSprites());
  g_scene = nullptr;
  benchmark::Shutdown();
  return 0;
}
