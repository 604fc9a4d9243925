// Tunnels through real proxy servers started on free loopback ports: dante
// for SOCKS4 and SOCKS5 (connect and bind), microsocks for SOCKS5 with user
// and password, tinyproxy for HTTP CONNECT with Basic authentication. Each
// tunnel carries an exchange with a loopback echo server.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "client.h"
#include "net/vek_socket.h"
#include "platform/kernel/thread.h"
#include "servers.h"
#include "tests/platform/winsock/peer.h"

using namespace proxytest;

namespace {

const char kGreeting[] = "Jkatd! Cufdbkcupikp.";  // 21 bytes with its NUL
// Joined as user:password for Basic authentication, the two make 40 + 1 + 40 = 81 bytes, which
// Base64 turns into 108 characters.
const std::string kLongUser(40, 'u');
const std::string kLongPass(40, 'p');

// The servers are started once for the whole suite and shared by its tests, so a test must leave
// them usable for the next one. Whether each real server came up is kept in a flag that the tests
// needing it assert first; a missing program therefore fails only those tests, with the reason
// from error().
class RealProxies : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    echo_ = new EchoServer;
    dante_ = new ServerProcess;
    // The result is stored rather than asserted, so the other servers are still started when this
    // one fails. The second argument turns on BIND, which DanteBindsAndHandsOverTheAcceptedPeer
    // needs.
    danteOk_ = StartDante(*dante_, true);
    micro_ = new ServerProcess;
    // The empty configuration name means that no file is written: everything is passed as
    // arguments, where "{port}" is replaced by the chosen port.
    microOk_ = micro_->Start({"microsocks", "-i", "127.0.0.1", "-p", "{port}", "-u", "user", "-P", "secret"}, "", "");
    tiny_ = new ServerProcess;
    // Each entry is the user and the password with one space between them, as the BasicAuth line
    // of the configuration wants it.
    tinyOk_ = StartTinyproxy(*tiny_, {"user secret", kLongUser + " " + kLongPass});
  }
  // Deleting a ServerProcess ends its process and removes its folder; the echo server goes last,
  // after the proxies that connect to it.
  static void TearDownTestSuite() {
    delete tiny_;
    delete micro_;
    delete dante_;
    delete echo_;
  }

  static EchoServer* echo_;
  static ServerProcess* dante_;
  static ServerProcess* micro_;
  static ServerProcess* tiny_;
  static bool danteOk_, microOk_, tinyOk_;
};

EchoServer* RealProxies::echo_ = nullptr;
ServerProcess* RealProxies::dante_ = nullptr;
ServerProcess* RealProxies::micro_ = nullptr;
ServerProcess* RealProxies::tiny_ = nullptr;
bool RealProxies::danteOk_ = false;
bool RealProxies::microOk_ = false;
bool RealProxies::tinyOk_ = false;

TEST_F(RealProxies, DanteTunnelsSocks4AndSocks5) {
  ASSERT_TRUE(danteOk_) << dante_->error();
  for (int type : {PROXYTYPE_SOCKS4, PROXYTYPE_SOCKS4A, PROXYTYPE_SOCKS5}) {
    SCOPED_TRACE(type);
    Recorder sock;
    ASSERT_TRUE(sock.ConnectWithTimeout("127.0.0.1", echo_->port(), type, "127.0.0.1", dante_->port(), "", "", 10))
        << "error " << sock.GetProxyError() << "\n" << dante_->Log();
    EXPECT_TRUE(EchoesBack(sock, "hello through dante"));
    // A second round: nothing of the negotiation lingers in the stream.
    EXPECT_TRUE(EchoesBack(sock, std::string(3000, 'z')));
  }
}

TEST_F(RealProxies, DanteRefusesAClosedDestination) {
  ASSERT_TRUE(danteOk_) << dante_->error();
  uint16_t closed = 0;
  // The descriptor is kept until both protocol versions have been tried, so the port stays taken
  // and no other program can start listening on it meanwhile.
  int refusing = peer::BindRefusing(&closed);
  for (int type : {PROXYTYPE_SOCKS4, PROXYTYPE_SOCKS5}) {
    SCOPED_TRACE(type);
    Recorder sock;
    EXPECT_FALSE(sock.ConnectWithTimeout("127.0.0.1", closed, type, "127.0.0.1", dante_->port(), "", "", 10));
    // The proxy itself is reachable and wants no logon, so the failure has to be reported for the
    // request, under the connect operation.
    EXPECT_EQ(sock.GetProxyError(), PROXYERROR_REQUESTFAILED);
    EXPECT_EQ(sock.failedOp, PROXYOP_CONNECT);
  }
  peer::Close(refusing);
}

// The connection socket takes the tunnel's handle; the proxy socket must then
// leave it alone, however it ends.
TEST_F(RealProxies, HandedOverTunnelOutlivesTheProxySocket) {
  ASSERT_TRUE(danteOk_) << dante_->error();
  Collector owner;
  {
    Recorder sock;
    ASSERT_TRUE(sock.ConnectWithTimeout("127.0.0.1", echo_->port(), PROXYTYPE_SOCKS5, "127.0.0.1", dante_->port(), "",
                                        "", 10));
    // From here the handle belongs to this test until owner attaches it.
    const SOCKET s = sock.Detach();
    ASSERT_NE(s, INVALID_SOCKET);
    ASSERT_TRUE(owner.Attach(s));
    // Closing explicitly and then leaving the scope covers both ways the proxy socket can end;
    // neither may close the handle that owner now holds.
    sock.Close();
  }
  EXPECT_TRUE(EchoesBack(owner, "still open"));
}

// The game connection's road: the tunnel's handle goes to the connection
// socket, which sends its greeting through it; the proxy socket ends without
// touching the handle.
TEST_F(RealProxies, ConnectionSocketTakesOverTheTunnel) {
  ASSERT_TRUE(danteOk_) << dante_->error();
  uint16_t port = 0;
  const int listener = peer::Listen(&port);
  ASSERT_TRUE(CVekSocket::RegisterWindowClass());
  const BYTE key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  CVekSocket conn(key, 128, 0, 0, 1);
  int far = -1;
  {
    Recorder proxy;
    ASSERT_TRUE(proxy.ConnectWithTimeout("127.0.0.1", port, PROXYTYPE_SOCKS5, "127.0.0.1", dante_->port(), "", "", 10));
    // This is the far end of the connection that dante opened, so what conn sends into the tunnel
    // comes out here.
    far = peer::Accept(listener);
    ASSERT_GE(far, 0);
    const SOCKET s = proxy.Detach();
    // The length 21 counts the closing NUL, which is sent as part of the greeting.
    ASSERT_TRUE(conn.Attach(s, nullptr, GetCurrentThreadId(), 0, kGreeting, 21, 1000));
    EXPECT_EQ(conn.GetSocket(), s);
  }
  // Four bytes come before the greeting, so 4 + 21 = 25 are read; the comparison below starts at
  // offset 4.
  const std::string greeting = peer::Read(far, 25);
  ASSERT_EQ(greeting.size(), 25u);
  EXPECT_EQ(greeting.substr(4), std::string(kGreeting, 21));
  EXPECT_TRUE(conn.IsAlive());
  conn.Close();
  peer::Close(far);
  peer::Close(listener);
  CVekSocket::UnregisterWindowClass();
}

// BIND runs in two stages: the proxy first reports the address and port it listens on, then
// reports the peer that connected there. The test plays that peer itself, and only after the
// second report can the tunnel be accepted into another socket.
TEST_F(RealProxies, DanteBindsAndHandsOverTheAcceptedPeer) {
  ASSERT_TRUE(danteOk_) << dante_->error();
  for (int type : {PROXYTYPE_SOCKS4, PROXYTYPE_SOCKS5}) {
    SCOPED_TRACE(type);
    Recorder sock;
    sock.quitOnFailure = false;
    sock.SetProxy(type, "127.0.0.1", dante_->port());
    ASSERT_TRUE(sock.Create());
    ASSERT_TRUE(sock.ListenViaProxy(inet_addr("127.0.0.1")));
    // A reported failure ends the wait too, so the assertion below shows the proxy error at once
    // instead of after the full 10 seconds.
    ASSERT_TRUE(PumpUntil([&] { return sock.listenFinished || sock.failedOp >= 0; }, 10000));
    ASSERT_TRUE(sock.listenFinished) << "error " << sock.GetProxyError() << "\n" << dante_->Log();
    ASSERT_EQ(sock.listenAddress, inet_addr("127.0.0.1"));
    // listenPort is in network byte order, while peer::Connect takes the port in host order.
    int far = peer::Connect(ntohs(static_cast<u_short>(sock.listenPort)));
    ASSERT_GE(far, 0);
    ASSERT_TRUE(PumpUntil([&] { return sock.accepted || sock.failedOp >= 0; }, 10000));
    ASSERT_TRUE(sock.accepted) << "error " << sock.GetProxyError();
    Collector conn;
    // The tunnel passes to conn here, so the exchange below runs through conn and no longer
    // through sock.
    ASSERT_TRUE(sock.Accept(conn));
    ASSERT_TRUE(peer::SendText(far, "from the far side"));
    EXPECT_TRUE(PumpUntil([&] { return conn.received == "from the far side"; }));
    EXPECT_EQ(conn.Send("back", 4), 4);
    EXPECT_EQ(peer::Read(far, 4), "back");
    peer::Close(far);
  }
}

TEST_F(RealProxies, MicrosocksWithUserAndPassword) {
  ASSERT_TRUE(microOk_) << micro_->error();
  Recorder sock;
  ASSERT_TRUE(sock.ConnectWithTimeout("127.0.0.1", echo_->port(), PROXYTYPE_SOCKS5, "127.0.0.1", micro_->port(), "user",
                                      "secret", 10))
      << "error " << sock.GetProxyError();
  EXPECT_TRUE(EchoesBack(sock, "hello through microsocks"));
}

TEST_F(RealProxies, MicrosocksRefusals) {
  ASSERT_TRUE(microOk_) << micro_->error();
  // A wrong password and a missing logon fail at different stages of the SOCKS5 negotiation, and
  // each has its own error code.
  struct {
    const char* user;
    const char* pass;
    int error;
  } cases[] = {
      {"user", "wrong", PROXYERROR_AUTHFAILED},
      {"", "", PROXYERROR_AUTHTYPEUNKNOWN},  // offers no logon, the server takes nothing else
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.user);
    Recorder sock;
    EXPECT_FALSE(sock.ConnectWithTimeout("127.0.0.1", echo_->port(), PROXYTYPE_SOCKS5, "127.0.0.1", micro_->port(),
                                         c.user, c.pass, 10));
    EXPECT_EQ(sock.GetProxyError(), c.error);
  }
}

TEST_F(RealProxies, TinyproxyWithBasicAuthentication) {
  ASSERT_TRUE(tinyOk_) << tiny_->error();
  struct {
    std::string user, pass;
  } logons[] = {{"user", "secret"}, {kLongUser, kLongPass}};  // the long one is past 54 bytes
  for (const auto& l : logons) {
    SCOPED_TRACE(l.user);
    Recorder sock;
    ASSERT_TRUE(sock.ConnectWithTimeout("127.0.0.1", echo_->port(), PROXYTYPE_HTTP11, "127.0.0.1", tiny_->port(),
                                        l.user.c_str(), l.pass.c_str(), 10))
        << "error " << sock.GetProxyError() << "\n" << tiny_->Log();
    EXPECT_TRUE(EchoesBack(sock, "hello through tinyproxy"));
  }
}

TEST_F(RealProxies, TinyproxyRefusesBadOrMissingCredentials) {
  ASSERT_TRUE(tinyOk_) << tiny_->error();
  // An empty password stands for no credentials at all: the user name is then passed empty as
  // well.
  for (const char* pass : {"wrong", ""}) {
    SCOPED_TRACE(pass);
    Recorder sock;
    EXPECT_FALSE(sock.ConnectWithTimeout("127.0.0.1", echo_->port(), PROXYTYPE_HTTP11, "127.0.0.1", tiny_->port(),
                                         *pass ? "user" : "", pass, 10));
    // Over HTTP a refused logon counts as a failed request, unlike the SOCKS5 cases above with
    // their separate authentication codes.
    EXPECT_EQ(sock.GetProxyError(), PROXYERROR_REQUESTFAILED);
  }
}

}  // namespace
