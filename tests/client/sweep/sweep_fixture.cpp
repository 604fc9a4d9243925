/*
 * Builds a program folder from links to the asset tree and freshly written ini files, then brings
 * the client to a running table. OpenClient keeps a fixed order: script, server, command line with
 * the server's port, start-up, clock, table snapshot, and last a wait for the advert page.
 * TablePlayer supplies the records of the snapshot, so its seat list and the counts written there
 * must agree. TearDown ends the client before it stops the server.
 */
#include "tests/client/sweep/sweep_fixture.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "client/app/lobby_records.h"
#include "net/vek_socket.h"
#include "platform/kernel/clock.h"
#include "platform/mfc/frame_testing.h"
#include "platform/mfc/htmlview_testing.h"
#include "platform/user/testing.h"
#include "client/panes/advert_view.h"
#include "client/panes/engine_table_view.h"
#include "engine/core/engine_system.h"
#include "tests/client/app/real_frame.h"

namespace sweep {

namespace fs = std::filesystem;

namespace {

std::string FileText(const fs::path& path) {
  // Binary mode keeps line ends as they are; a file that cannot be opened gives an empty string.
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

fs::path Assets() { return fs::path(MJ_ASSETS_DIR); }

}  // namespace

GamePlayerRecord TablePlayer(int user) {
  struct Seat {
    int user;
    const char* name;
    int chair, lookOn, face, silver, score;
  } const seats[] = {{kUser, "玩家", 0, 0, 3, 99999996, 120},
                     {1002, "东风机器人", 1, 0, 5, 20480, 86},
                     {1003, "南风机器人", 2, 0, 7, 1200, -14},
                     {1004, "旁观者", 0, 1, 9, 560, 3}};
  for (const Seat& s : seats)
    if (s.user == user) {
      GamePlayerRecord r = client_test::PlayerRecord(s.user, s.name, s.chair, s.lookOn);
      r.nFaceID = s.face;
      r.nSilver = s.silver;
      r.nScore = s.score;
      r.nExperience = 340;
      r.nWins = 3;
      r.nLosses = 1;
      r.nBroken = 1;
      r.nNetSpeed = 2;
      r.nFriend = s.user == 1002;
      return r;
    }
  // A user outside the list still gets a record, as a looker-on at chair 0, so no caller has to
  // handle a missing player.
  return client_test::PlayerRecord(user, "路人", 0, 1);
}

::testing::AssertionResult ClientFixture::HaveAssets() {
  for (const fs::path& dir : {Assets() / "game" / "skins" / "skin1", Assets() / "lobby" / "Share"})
    if (!fs::is_directory(dir))
      return ::testing::AssertionFailure() << "the asset tree is missing (" << dir.string()
                                           << "): build the assets target";
  return ::testing::AssertionSuccess();
}

void ClientFixture::SetUp() {
  AppFixture::SetUp();
  ASSERT_TRUE(HaveAssets());
  boxAnswer_ = 0;  // message boxes show
  std::error_code ec;
  for (const char* folder : {"skins", "sound"})
    fs::create_directory_symlink(Assets() / "game" / folder, Path(std::string("bin/") + folder), ec);
  // Creates lobby as well, which must exist before the Share link can be placed in it.
  fs::create_directories(Path("lobby/temp"));
  fs::create_directory_symlink(Assets() / "lobby" / "Share", Path("lobby/Share"), ec);
  Write("system/zemu.ini", "[SYSTEM]\r\nExePath=" + Path("lobby/lobby") + "\r\n");
  // The advert page ./dev run shows.
  web.Put("zr.htm", FileText(fs::path(MJ_SOURCE_DIR) / "tools/advert/advert/window/12/zr.htm"));
  Write("bin/Kelo.ini", "[SKIN]\r\nStyle0=Classic\r\nDefault=0\r\n[ADVERT]\r\nWWW3=" + web.Url("/zr.htm") + "\r\n");
  app = MakeApp();
}

void ClientFixture::TearDown() {
  if (started_) {
    app->ExitInstance();
    platform::testing::RunUntilIdle();
  }
  platform::mfc::testing::DeleteDocTemplates();  // the next test's application adds its own
  // A quit message left over from the exit would end the next test's first message loop.
  client_test::DropQuitMessages();
  server.Stop();
  app.reset();
  platform::clock::SetReal();
  AppFixture::TearDown();
}

bool ClientFixture::LoadScript(std::string* error) {
  return server.LoadFile(std::string(GAME_SERVER_SCRIPTS) + "/enter_idle_image.txt", error);
}

::testing::AssertionResult ClientFixture::OpenClient() {
  std::string error;
  if (!LoadScript(&error)) return ::testing::AssertionFailure() << "script: " << error;
  if (!server.Start()) return ::testing::AssertionFailure() << "no game server";
  const int port = ClientPort();
  if (port <= 0) return ::testing::AssertionFailure() << "no way to the game server";
  // The fields are joined by bars: game 12, the host, room 7, the lobby's window handle in
  // decimal, 0, user 1001, table 3, three more numbers, the game's name and the port.
  CommandLine(std::to_string(kGame) + "|127.0.0.1|" + std::to_string(kRoom) + "|" +
              std::to_string(reinterpret_cast<uintptr_t>(lobby.m_hWnd)) + "|0|" + std::to_string(kUser) + "|" +
              std::to_string(kTableNo) + "|0|0|1|麻将|" + std::to_string(port));
  // Set before InitInstance, so that TearDown runs ExitInstance after a failed start too.
  started_ = true;
  if (!app->InitInstance()) return ::testing::AssertionFailure() << "start-up failed";
  // Start-up runs on the real clock; from here platform time moves when the test advances it.
  platform::clock::SetManual(2000000);

  // The lobby's snapshot: the room, the table and who sits and watches.
  std::vector<BYTE> snapshot(sizeof(LobbyTableSnapshot) + 4 * sizeof(GamePlayerRecord), 0);
  auto* head = reinterpret_cast<LobbyTableSnapshot*>(snapshot.data());
  client_test::NameField(head->room.szAreaName, sizeof head->room.szAreaName, "麻将区");
  client_test::NameField(head->room.szRoomName, sizeof head->room.szRoomName, "休闲一室");
  head->room.nNoticeID = 3;
  head->room.nNoticePeriod = 3600;
  head->table.nPlayerCount = 3;
  head->table.nLookOnCount = 1;
  auto* players = reinterpret_cast<GamePlayerRecord*>(snapshot.data() + sizeof(LobbyTableSnapshot));
  const int users[] = {kUser, 1002, 1003, 1004};
  for (int i = 0; i < 4; ++i) players[i] = TablePlayer(users[i]);
  std::vector<BYTE> payload = EncryptLobbyPayload(snapshot.data(), snapshot.size());
  // SendMessage returns after the frame has handled the data, so pointing at the local payload is
  // enough.
  COPYDATASTRUCT cds{COPYDATA_TABLE_SNAPSHOT, static_cast<DWORD>(payload.size()), payload.data()};
  ::SendMessageA(app->m_pMainWnd->m_hWnd, WM_COPYDATA, reinterpret_cast<WPARAM>(lobby.m_hWnd),
                 reinterpret_cast<LPARAM>(&cds));
  platform::testing::RunUntilIdle();  // the view-init the entered table posts
  // Null when the pane is of another class, as in the version-1 test; readiness of the engine is
  // then not asked.
  auto* live = Frame() ? dynamic_cast<CMJGameTableView2*>(Frame()->GetTableView()) : nullptr;
  if (Frame() == nullptr || Frame()->GetTableView() == nullptr || (live && !live->GetEngine()->IsReady()))
    return ::testing::AssertionFailure() << "the table did not start: frame " << (Frame() != nullptr) << " pane "
                                         << (Frame() && Frame()->GetTableView()) << "\n" << [this] {
      std::string all;
      for (const std::string& l : server.Log()) all += l + "\n";
      return all;
    }();

  // The advert page arrives from its own thread.
  auto* advert = dynamic_cast<CAdvertView*>(Frame()->GetAdvertView());
  if (advert == nullptr) return ::testing::AssertionFailure() << "no advert pane";
  // Measured on the steady clock, since the platform clock now stands still by itself and would
  // not reach a deadline.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (;;) {
    platform::testing::RunUntilIdle();
    const auto s = platform::testing::HtmlViewState(&advert->GetHtmlCtrl());
    // Both are needed: nothing may be pending before the page has started to load, when no page
    // has been shown.
    if (s.pendingDone() && s.pagesShown >= 1) break;
    if (std::chrono::steady_clock::now() > deadline) return ::testing::AssertionFailure() << "no advert page";
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
  }
  Time(500);
  return ::testing::AssertionSuccess();
}

void ClientFixture::Time(DWORD ms) { platform::testing::RunFor(ms); }

}  // namespace sweep
