// The client as a player meets it, in this process: the mahjong application
// started from the lobby's command line against the scripted game server on
// loopback, the asset tree's skins, sounds, faces and portraits, the advert
// page from a loopback web server, the lobby's table snapshot entering the
// table, and every pane started by the view-init, on the headless display
// and the manual clock.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "client/frame/game_frame.h"
#include "mjclient/mj_game_app.h"
#include "tests/client/app/app_fixture.h"
#include "tests/client/app/details_lobby.h"
#include "tests/platform/web/http_peer.h"
#include "tools/game_server/game_server.h"

namespace sweep {

constexpr int kUser = 1001;
constexpr int kRoom = 7;
constexpr int kGame = 12;
constexpr int kTableNo = 3;

class SweepApp : public CMJGameApp {
 public:
  GamePlayerRecord* Seated() { return m_players; }
  GamePlayerRecord* Lookers() { return m_lookers; }
};

// The players at the table: the local user at chair 0, two robots and a
// looker-on who watches the local user; the lobby knows them all.
GamePlayerRecord TablePlayer(int user);

class ClientFixture : public client_test::AppFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  static ::testing::AssertionResult HaveAssets();
  // Start-up, the snapshot and the view-init; false with a reason.
  ::testing::AssertionResult OpenClient();
  // Engine frames and timers on the manual clock.
  void Time(DWORD ms);

  // The application a test runs; made once the program folder is in place.
  virtual std::unique_ptr<SweepApp> MakeApp() { return std::make_unique<SweepApp>(); }
  // The game server's script (an idle table's entry) and the port the lobby
  // names to the client (the server's own).
  virtual bool LoadScript(std::string* error);
  virtual int ClientPort() { return server.Port(); }

  CMJGameFrameWnd* Frame() { return app ? dynamic_cast<CMJGameFrameWnd*>(app->m_pMainWnd) : nullptr; }

  webtest::HttpPeer web;
  game_server::GameServer server;
  client_test::DetailsLobby lobby{TablePlayer};
  std::unique_ptr<SweepApp> app;
  bool started_ = false;
};

}  // namespace sweep
