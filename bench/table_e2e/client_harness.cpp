#include "bench/table_e2e/client_harness.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <system_error>

#include "net/vek_socket.h"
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
  if (!fs::is_directory(m_root / "bin" / "skins" / "Common")) return;
  std::ofstream(m_root / "bin" / "Kelo.ini") << "[SKIN]\nStyle0=Classic\nDefault=0\n";
  platform::fakes::SetModulePath((m_root / "bin" / "mjclient").string());
  platform::fakes::SetSystemDirectory((m_root / "system").string());
  platform::fakes::RecordSpawns(true);
  platform::testing::SetMessageBoxHook([](const platform::testing::MessageBoxCall&) { return IDOK; });
  platform::fakes::SetCommandLine("12|127.0.0.1|7|0|0|1001|3|0|0");
  if (!app.ParseLobbyCommandLine()) return;
  for (int chair = 0; chair < 4; ++chair) {
    app.Seated()[chair].nUserID = 1001 + chair;
    app.Seated()[chair].nChairNo = chair;
  }
  CVekSocket::RegisterWindowClass();
  app.connection.SetupCipher();
  app.connection.SetNotifyThread(::GetCurrentThreadId());
  platform::clock::SetManual(1000000);
  app.SetSeatCount(4);
  m_lobby.CreateEx(0, AfxRegisterWndClass(0), "lobby", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr);
  app.SetHallWindow(m_lobby.GetSafeHwnd());
  app.table = &table;
  m_frame = new BenchFrame;
  if (!m_frame->Create(nullptr, "table", WS_POPUP | WS_VISIBLE, CRect(0, 0, 1024, 768))) return;
  app.m_pMainWnd = m_frame;
  auto* pane = new CMJGameTableView2;
  if (!pane->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 1024, 768), m_frame, AFX_IDW_PANE_FIRST,
                    nullptr))
    return;
  m_frame->pane = pane;
  if (!pane->AttachEngine(&table)) return;
  pane->SendMessage(WM_VIEW_INIT);
  platform::testing::RunUntilIdle();
  m_ready = table.IsReady();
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
  fs::remove_all(m_root, ec);
}

void Client::Take(int id, const void* body, size_t length) { app.notify.Dispatch(id, length ? body : nullptr, length); }

DWORD Client::FrameInterval() {
  const DWORD interval = table.GetFrameInterval();
  return interval ? interval : 30;
}

void Client::RenderAndPresent() {
  table.RenderWhole();
  if (!m_frame || !m_frame->pane) return;
  const RECT screen = table.GetScreenRect();
  ::InvalidateRect(m_frame->pane->GetSafeHwnd(), &screen, FALSE);
  ::UpdateWindow(m_frame->pane->GetSafeHwnd());
}

void Client::Frames(int count) { platform::testing::RunFor(FrameInterval() * static_cast<DWORD>(count)); }

}  // namespace benche2e
