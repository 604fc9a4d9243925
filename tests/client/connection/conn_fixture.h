// The connection under test against the scripted game server: an application
// with the own records of user 1001 at chair 0 of table 3 in room 7, a table
// image with a guard zone behind it, a move log that keeps the bodies it is
// handed, and time-outs a test shortens per request id.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "client/connection/mj_game_connection.h"
#include "client/protocol/game_protocol.h"
#include "rules/records.h"
#include "tests/client/app/app_doubles.h"
#include "tests/client/app/app_fixture.h"
#include "tools/game_server/game_server.h"
#include "tools/game_server/script.h"
#include "client/app/client_utils.h"

namespace conn_test {

constexpr int kUser = 1001;
constexpr int kOtherUser = 1003;  // seated at chair 2
constexpr BYTE kImageGuard = 0xEE;
constexpr size_t kGuardBytes = 64;

class TestConnection : public CMJAppConnection {
 public:
  // Seconds per request id; 5 for the others, which the server answers at once.
  std::map<int, int> seconds;
  int connectSeconds = 10;

  int GetRequestTimeout(int id) override {
    auto it = seconds.find(id);
    return it != seconds.end() ? it->second : 5;
  }
  int GetConnectTimeout() override { return connectSeconds; }

  int NeedProxy() const { return m_nNeedProxy; }
  int ProxyPort() const { return m_nProxyPort; }
  int ProxyType() const { return m_nProxyType; }
  std::string ProxyUser() const { return m_szProxyUser; }
  std::string ProxyPwd() const { return m_szProxyPwd; }
  SOCKET ProxyHandle() const { return m_proxy.m_hSocket; }
};

class MoveLog : public client_test::RecordingTableGame {
 public:
  struct Move {
    int id;
    const void* body;
    size_t length;
  };
  std::vector<Move> moves;
  void QueueServerMessage(int id, const void* body, size_t length) override { moves.push_back({id, body, length}); }
};

class ConnApp : public client_test::TestApp {
 public:
  BYTE image[kEnterGameReplySize + kGuardBytes];
  int networkErrors = 0;
  BOOL quickCatch = TRUE;

  ConnApp() { std::memset(image, kImageGuard, sizeof image); }
  void* GetGameOptions() override { return image; }
  BOOL IsQuickCatch() override { return quickCatch; }
  void OnNetworkError() override {
    ++networkErrors;
    client_test::TestApp::OnNetworkError();
  }
  int32_t ImageInt(size_t index) const {
    int32_t v;
    std::memcpy(&v, image + 4 * index, 4);
    return v;
  }
  bool ImageUntouched() const {
    for (BYTE b : image)
      if (b != kImageGuard) return false;
    return true;
  }
  bool GuardIntact() const {
    for (size_t i = kEnterGameReplySize; i < sizeof image; ++i)
      if (image[i] != kImageGuard) return false;
    return true;
  }
};

inline std::string ReadScript(const std::string& name) {
  std::ifstream in(std::string(GAME_SERVER_SCRIPTS) + "/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

template <class T>
std::vector<uint8_t> BytesOf(const T& v, size_t n = sizeof(T)) {
  const auto* p = reinterpret_cast<const uint8_t*>(&v);
  return std::vector<uint8_t>(p, p + n);
}

class ConnectionTest : public client_test::AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    CVekSocket::RegisterWindowClass();
    Identity(FALSE);
    app.conn = &conn;
    app.game = &game;
    conn.SetupCipher();
  }
  void TearDown() override {
    conn.Disconnect();
    if (server_) server_->Stop();
    CVekSocket::UnregisterWindowClass();
    AppFixture::TearDown();
  }

  // The command line and the lobby's records: seated at chair 0, or looking on at it.
  void Identity(BOOL lookOn) {
    CommandLine(std::string("12|127.0.0.1|7|0|0|1001|3|0|") + (lookOn ? "1" : "0"));
    ASSERT_TRUE(app.ParseLobbyCommandLine());
    std::memset(app.Seated(), 0, sizeof(GamePlayerRecord) * MAX_SEATED_RECORDS);
    std::memset(app.Lookers(), 0, sizeof(GamePlayerRecord) * MAX_LOOKON_RECORDS);
    GamePlayerRecord& own = lookOn ? app.Lookers()[0] : app.Seated()[0];
    own.nUserID = kUser;
    own.nFlags = 0x1000;
    own.nScore = 1500;
    own.nSilver = 880;
    own.nLevel = 9;
    own.nChairNo = 0;
    own.nLookOn = lookOn;
    app.Seated()[2].nUserID = kOtherUser;
    app.Seated()[2].nChairNo = 2;
    GameRoomRecord& room = app.Room();
    room.nOptions = 0x4004;
    room.nInt73 = 73;
    room.nInt74 = 74;
    room.nInt76 = 76;
    room.nInt77 = 77;
    room.nInt78 = 78;
    room.nInt79 = 79;
  }

  // Starts the script and connects to it directly.
  ::testing::AssertionResult Serve(const std::string& scriptName) {
    std::string error;
    // A finished run cannot start again: every script gets a server of its own.
    if (server_) server_->Stop();
    server_ = std::make_unique<game_server::GameServer>();
    if (!server().Load(ReadScript(scriptName), &error)) return ::testing::AssertionFailure() << error;
    if (!server().Start()) return ::testing::AssertionFailure() << "the server did not start";
    int proxyFailed = 0;
    if (!conn.Connect("", "127.0.0.1", server().Port(), &proxyFailed))
      return ::testing::AssertionFailure() << "no connection";
    if (!server().WaitForLine("greeting ok", 5000)) return ::testing::AssertionFailure() << Dump();
    return ::testing::AssertionSuccess();
  }

  std::string Dump() {
    std::string all;
    for (const std::string& l : server().Log()) all += l.substr(0, 240) + "\n";
    return all;
  }

  void ExpectScriptPassed() {
    ASSERT_TRUE(server().WaitFinished(5000)) << Dump();
    EXPECT_FALSE(server().Failed()) << Dump();
  }

  // The "recv" log lines in order.
  std::vector<std::string> Received() {
    std::vector<std::string> out;
    for (const std::string& l : server().Log())
      if (l.rfind("recv ", 0) == 0) out.push_back(l);
    return out;
  }

  // The body of the n-th message the server received, as it logged it.
  std::vector<uint8_t> LoggedBody(size_t n) {
    std::vector<std::string> lines = Received();
    if (n >= lines.size()) return {};
    const std::string& l = lines[n];
    size_t at = l.find(" body=");
    std::string bytes;
    if (at == std::string::npos || !game_server::ParseHex(l.substr(at + 6), &bytes)) return {};
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
  }

  static std::string MachineId() {
    char id[32] = {};
    GetMachineID(id);
    return id;
  }

  game_server::GameServer& server() {
    if (!server_) server_ = std::make_unique<game_server::GameServer>();
    return *server_;
  }

  std::unique_ptr<game_server::GameServer> server_;
  TestConnection conn;
  MoveLog game;
  ConnApp app;
};

}  // namespace conn_test
