// The version check and entering through real proxies (dante for SOCKS5,
// tinyproxy for HTTP CONNECT with Basic authentication, both on free loopback
// ports), and the application's start-up running the real connection.
#include <gtest/gtest.h>

#include "tests/client/connection/conn_fixture.h"
#include "tests/net/proxy/servers.h"

namespace conn_test {
namespace {

class ThroughProxies : public ConnectionTest {
 protected:
  static void SetUpTestSuite() {
    dante_ = new proxytest::ServerProcess;
    danteOk_ = proxytest::StartDante(*dante_, false);
    tiny_ = new proxytest::ServerProcess;
    tinyOk_ = proxytest::StartTinyproxy(*tiny_, {"user secret"});
  }
  static void TearDownTestSuite() {
    delete tiny_;
    delete dante_;
    tiny_ = dante_ = nullptr;
  }

  // The lobby's [PROXY] settings, then the version check and the enter of a running hand.
  void EnterThrough(int type, int port, const std::string& logon) {
    Write("hall/GameHall.ini", "[PROXY]\r\nNeed=1\r\nHost=127.0.0.1\r\nSock=" + std::to_string(type) +
                                   "\r\nPort=" + std::to_string(port) + "\r\n" + logon);
    conn.LoadProxySettings(Win("hall/GameHall.ini").c_str());
    std::string error;
    ASSERT_TRUE(server().Load(ReadScript("enter_running.txt"), &error)) << error;
    ASSERT_TRUE(server().Start());
    int proxyFailed = 0;
    ASSERT_TRUE(conn.Connect("", "127.0.0.1", server().Port(), &proxyFailed));
    EXPECT_EQ(proxyFailed, 0);
    // The tunnel's handle belongs to the connection alone, so closing the proxy
    // socket can never close a descriptor that was reused meanwhile.
    EXPECT_EQ(conn.ProxyHandle(), INVALID_SOCKET);
    EXPECT_NE(conn.GetSocket(), INVALID_SOCKET);
    ASSERT_TRUE(server().WaitForLine("greeting ok", 5000)) << Dump();
    CString err;
    int major = 0, minor = 0;
    EXPECT_TRUE(conn.CheckVersion(&err, &major, &minor)) << err.GetString();
    EXPECT_TRUE(conn.EnterGame(&err)) << err.GetString();
    EXPECT_TRUE(app.IsPlaying());
    EXPECT_EQ(app.ImageInt(8), 2);
    EXPECT_TRUE(app.GuardIntact());
    ExpectScriptPassed();
    EXPECT_EQ(Received().at(0), "recv id=201001 GAME_CHECK_VERSION msg=1 reply=1 len=0 body=");
  }

  static proxytest::ServerProcess* dante_;
  static proxytest::ServerProcess* tiny_;
  static bool danteOk_, tinyOk_;
};

proxytest::ServerProcess* ThroughProxies::dante_ = nullptr;
proxytest::ServerProcess* ThroughProxies::tiny_ = nullptr;
bool ThroughProxies::danteOk_ = false;
bool ThroughProxies::tinyOk_ = false;

TEST_F(ThroughProxies, Socks5ThroughDante) {
  ASSERT_TRUE(danteOk_) << dante_->error();
  EnterThrough(PROXYTYPE_SOCKS5, dante_->port(), "");
}

TEST_F(ThroughProxies, HttpConnectThroughTinyproxy) {
  ASSERT_TRUE(tinyOk_) << tiny_->error();
  EnterThrough(PROXYTYPE_HTTP11, tiny_->port(), "User=user\r\npwd=secret\r\n");
}

TEST_F(ThroughProxies, RefusedLogonIsAProxyFailure) {
  ASSERT_TRUE(tinyOk_) << tiny_->error();
  Write("hall/GameHall.ini", "[PROXY]\r\nNeed=1\r\nHost=127.0.0.1\r\nSock=4\r\nUser=user\r\npwd=wrong\r\nPort=" +
                                 std::to_string(tiny_->port()) + "\r\n");
  conn.LoadProxySettings(Win("hall/GameHall.ini").c_str());
  conn.connectSeconds = 0;  // the refusal itself never ends the wait
  int proxyFailed = 0;
  EXPECT_FALSE(conn.Connect("", "127.0.0.1", 9, &proxyFailed));
  EXPECT_EQ(proxyFailed, 1);
  EXPECT_FALSE(conn.IsAlive());
}

// ---- the application's start-up --------------------------------------------------------------

class StartupWithConnection : public ConnectionTest {
 protected:
  void SetUp() override {
    ConnectionTest::SetUp();
    client_test::ClearCommRecords();
    app.commClass = RUNTIME_CLASS(client_test::CRecordingCommThread);
  }
  void TearDown() override {
    app.StopCommThread();
    ConnectionTest::TearDown();
  }
};

TEST_F(StartupWithConnection, StartUpGoesPastTheConnectStep) {
  std::string error;
  ASSERT_TRUE(server().Load(ReadScript("version_ok.txt"), &error)) << error;
  ASSERT_TRUE(server().Start());
  CommandLine("12|127.0.0.1|7|0|0|1001|3|0|0|1|t|" + std::to_string(server().Port()));
  EXPECT_TRUE(app.InitInstance());
  ExpectScriptPassed();
  EXPECT_TRUE(conn.IsAlive());
  EXPECT_EQ(app.GetNeedMajor(), 0);
  EXPECT_EQ(GetMJConnection(), &conn);
}

TEST_F(StartupWithConnection, AnOldClientStopsWithTheVersionText) {
  std::string error;
  ASSERT_TRUE(server().Load(ReadScript("version_old.txt"), &error)) << error;
  ASSERT_TRUE(server().Start());
  CommandLine("12|127.0.0.1|7|0|0|1001|3|0|0|1|t|" + std::to_string(server().Port()));
  EXPECT_FALSE(app.InitInstance());
  EXPECT_EQ(app.GetNeedMajor(), 2);
  app.StopCommThread();  // the thread has taken every text it was posted
  bool shown = false;
  for (const auto& r : client_test::CommRecords())
    shown = shown || r.text == "您的游戏程序太旧了,必须下载新的程序才能玩游戏。";
  EXPECT_TRUE(shown);
  EXPECT_EQ(app.waits, (std::vector<DWORD>{3000}));
}

}  // namespace
}  // namespace conn_test
