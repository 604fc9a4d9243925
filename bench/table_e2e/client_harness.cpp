/*
 * Sets up a client inside the benchmark process: a temporary program folder linked to the asset
 * tree, fake system paths pointing at it, four seated players and a frame holding the table.
 * Messages then enter through the notification dispatch, and frames pass as simulated time is run
 * forward. The fakes, hooks and clock belong to the whole process, so the destructor resets them.
 */
#include "bench/table_e2e/client_harness.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <system_error>

#include "platform/kernel/clock.h"
#include "platform/kernel/fakes.h"
#include "platform/user/msgbox.h"
#include "platform/user/testing.h"

namespace benche2e {

namespace fs = std::filesystem;

namespace {

fs::path AssetsDir() {
  const char* env = std::getenv("MJ_ASSETS_DIR");
  return fs::path(env && *env ? env : MJ_ASSETS_DIR) / "game";
}

}  // namespace

Client::Client() {
  m_root = fs::temp_directory_path() / ("mj_table_e2e_bench_" + std::to_string(::getpid()));
  fs::create_directories(m_root / "bin");
  fs::create_directories(m_root / "system");
  std::error_code ec;
  for (const char* folder : {"skins", "sound"}) fs::create_directory_symlink(AssetsDir() / folder, m_root / "bin" / folder, ec);
  // Link errors went into ec unread, so this check is what catches a missing asset tree.
  if (!fs::is_directory(m_root / "bin" / "skins" / "Common")) return;
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // client starts.
  std::ofstream(m_root / "bin" / "Kelo.ini") << "[SKIN]\nStyle0=Classic\nDefault=0\n";
  platform::fakes::SetModulePath((m_root / "bin" / "mjclient").string());
  platform::fakes::SetSystemDirectory((m_root / "system").string());
  if (!table_client::ReadLobbyCommandLine(app)) return;
  for (int chair = 0; chair < 4; ++chair) {
    app.Seated()[chair].nUserID = 1001 + chair;
    app.Seated()[chair].nChairNo = chair;
  }
  m_frame = new table_client::Frame;
  m_ready = table_client::OpenTable(app, m_lobby, m_frame, &table);
}

Client::~Client() {
  if (m_frame) {
    m_frame->DestroyWindow();  // the pane shuts the engine down first
    platform::testing::RunUntilIdle();
  }
  app.m_pMainWnd = nullptr;
  if (m_lobby.m_hWnd) m_lobby.DestroyWindow();
  app.connection.Disconnect();
  app.table = nullptr;
  platform::clock::SetReal();
  platform::testing::SetMessageBoxHook(nullptr);
  platform::fakes::RecordSpawns(false);
  platform::fakes::TakeSpawns();
  platform::fakes::SetModulePath("");
  platform::fakes::SetSystemDirectory("");
  std::error_code ec;
  // Removes the symlinks themselves without following them, so the asset tree stays whole.
  fs::remove_all(m_root, ec);
}

void Client::Take(int id, const void* body, size_t length) { app.notify.Dispatch(id, length ? body : nullptr, length); }

DWORD Client::FrameInterval() {
  const DWORD interval = table.GetFrameInterval();
  // With an interval of 0, Frames would advance no time at all.
  return interval ? interval : 30;
}

void Client::RenderAndPresent() {
  table.RenderWhole();
  if (!m_frame || !m_frame->pane) return;
  // UpdateWindow paints at once instead of through the queue, so the present falls within the
  // caller's timing.
  const RECT screen = table.GetScreenRect();
  ::InvalidateRect(m_frame->pane->GetSafeHwnd(), &screen, FALSE);
  ::UpdateWindow(m_frame->pane->GetSafeHwnd());
}

void Client::Frames(int count) { platform::testing::RunFor(FrameInterval() * static_cast<DWORD>(count)); }

}  // namespace benche2e
