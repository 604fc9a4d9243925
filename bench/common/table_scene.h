// A table attached to a 1024 x 768 table pane over the built asset tree's
// skins, for the table benchmarks. MJ_ASSETS_DIR in the environment names
// another tree than the build's own.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <unistd.h>

#include "client/panes/engine_table_view.h"
#include "platform/kernel/fakes.h"

namespace benchtable {

namespace fs = std::filesystem;

constexpr int kWidth = 1024, kHeight = 768;

inline fs::path AssetsDir() {
  const char* env = std::getenv("MJ_ASSETS_DIR");
  return fs::path(env && *env ? env : MJ_ASSETS_DIR) / "game";
}

// Once the pane has readied the table, Table::Prepare() lays out the scene
// to measure. Not ready when the asset tree is not built.
template <class Table>
struct Scene {
  fs::path root;
  Table table;  // outlives the pane, which shuts it down
  CWnd top;
  CMJGameTableView2* pane = nullptr;
  bool ready = false;

  // `name` names the scratch folder the module path points into.
  explicit Scene(const std::string& name) {
    root = fs::temp_directory_path() / (name + "_" + std::to_string(::getpid()));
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
    table.Prepare();
  }
  ~Scene() {
    if (top.m_hWnd) top.DestroyWindow();
    platform::fakes::SetModulePath("");
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

// False, and the benchmark skipped, when there is no table to measure.
template <class Table>
bool Ready(const Scene<Table>* scene, benchmark::State& state) {
  if (scene && scene->ready) return true;
  state.SkipWithError("no table: the asset tree is not built");
  return false;
}

}  // namespace benchtable
