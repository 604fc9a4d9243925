// The proxy socket against a scripted proxy: the exact bytes of every request,
// every reply form, the refusals and broken replies, the bind path, and the
// blocking connect's waiting rules.
#include <gtest/gtest.h>

#include <chrono>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include "client.h"
#include "servers.h"
#include "tests/platform/winsock/peer.h"

using namespace proxytest;

namespace {

using Clock = std::chrono::steady_clock;

// Takes ints because values such as 0xE1 do not fit a signed char inside braces. Appending byte by
// byte keeps zero bytes, which a C string literal would end at.
std::string B(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s += static_cast<char>(b);
  return s;
}

// Every tunnel leads to this (never connected) destination; 4321 is 0x10E1.
constexpr UINT kPort = 4321;
// High byte first, as both SOCKS versions send a port: 0x10 * 256 + 0xE1 = 4096 + 225 = 4321.
const std::string kPortBytes = B({0x10, 0xE1});
const std::string kHttpPlain = "CONNECT 127.0.0.1:4321 HTTP/1.1\r\nHost: 127.0.0.1:4321\r\n\r\n";
// Eight bytes: a zero version byte, then 90 for granted. The port and address behind them are zero
// here and do not matter to a connect.
const std::string kSocks4Ok = B({0, 90, 0, 0, 0, 0, 0, 0});
// Ten bytes: version 5, result 0, a reserved byte, address type 1 for IPv4, four address bytes and
// two port bytes. The length of a SOCKS5 reply depends on the type byte, which is why other types
// get cases of their own.
const std::string kSocks5Ok = B({5, 0, 0, 1, 127, 0, 0, 1, 0x10, 0xE1});
const std::string kSocks5Request = B({5, 1, 0, 1, 127, 0, 0, 1}) + kPortBytes;
const std::string kHttpOk = "HTTP/1.0 200 Connection established\r\nProxy-agent: fake\r\n\r\n";

// One scripted negotiation, shared by the tunnels that stand and those that fail. Tunnel compares
// the request and ignores the error field; Refusal compares the error and ignores the request, so
// failing cases leave it empty. The host, user and password are bare pointers, so their text must
// outlive the test parameters.
struct Case {
  const char* name;
  int type;
  const char* host;
  const char* user;
  const char* pass;
  std::vector<Step> script;
  std::string request;  // everything the client must send during the script
  int error = PROXYERROR_NOERROR;
};

// Without this GoogleTest would print a parameter as a dump of its raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// GoogleTest builds the test name from this, so each case name must be unique in its list and hold
// only letters, digits or underscores.
std::string CaseName(const testing::TestParamInfo<Case>& info) { return info.param.name; }

// ---- tunnels that stand ---------------------------------------------------------------

std::vector<Case> TunnelCases() {
  // Static because the cases keep only the c_str() pointers, which are read after this function
  // has returned.
  static const std::string kLongUser(40, 'u'), kLongPass(40, 'p');
  const std::string head = "CONNECT 127.0.0.1:4321 HTTP/1.1\r\nHost: 127.0.0.1:4321\r\n";
  const std::string byName = "CONNECT peer.invalid:4321 HTTP/1.1\r\nHost: peer.invalid:4321\r\n\r\n";
  // The same credentials go out under both header names, and the request must match byte for byte,
  // header order included.
  const std::string logon =
      head + "Authorization: Basic dXNlcjpzZWNyZXQ=\r\nProxy-Authorization: Basic dXNlcjpzZWNyZXQ=\r\n\r\n";
  const std::string wholeGroups =
      head + "Authorization: Basic YWJjOmRl\r\nProxy-Authorization: Basic YWJjOmRl\r\n\r\n";
  // Longer than the 72 characters after which the coder's text form puts a line break. Such a
  // break inside the header would end it early, so the request has to carry the unbroken form.
  const std::string longB64 =
      "dXV1dXV1dXV1dXV1dXV1dXV1dXV1dXV1dXV1dXV1dXV1dXV1dXV1dTpwcHBwcHBwcHBwcHBwcHBwcHBwcHBwcHBwcHBwcHBwcHBwcHBwcHBw";
  const std::string longLogon =
      head + "Authorization: Basic " + longB64 + "\r\nProxy-Authorization: Basic " + longB64 + "\r\n\r\n";
  // Each step gives the number of bytes to take from the client, the pieces to answer with, and
  // optionally true to hang up afterwards. The counts follow from the request: a SOCKS4 connect is
  // 1 + 1 + 2 + 4 + 1 = 9 bytes; the 4A form adds the 12 characters of "peer.invalid" and a
  // closing zero, 22. The SOCKS5 request by name is 5 + 12 + 2 = 19, and the logon for "user" and
  // "pass" is 1 + 1 + 4 + 1 + 4 = 11. A wrong count would make the proxy answer early or wait for
  // bytes that never come.
  return {
      {"Socks4Address", PROXYTYPE_SOCKS4, "127.0.0.1", "", "", {{9, {kSocks4Ok}}},
       B({4, 1, 0x10, 0xE1, 127, 0, 0, 1, 0})},
      // A name that does not resolve here travels to the proxy behind 0.0.0.1.
      {"Socks4aName", PROXYTYPE_SOCKS4A, "peer.invalid", "", "", {{22, {kSocks4Ok}}},
       B({4, 1, 0x10, 0xE1, 0, 0, 0, 1, 0}) + "peer.invalid" + B({0})},
      {"Socks4aAddress", PROXYTYPE_SOCKS4A, "127.0.0.1", "", "", {{9, {kSocks4Ok}}},
       B({4, 1, 0x10, 0xE1, 127, 0, 0, 1, 0})},
      {"Socks5Address", PROXYTYPE_SOCKS5, "127.0.0.1", "", "", {{3, {B({5, 0})}}, {10, {kSocks5Ok}}},
       B({5, 1, 0}) + kSocks5Request},
      {"Socks5Name", PROXYTYPE_SOCKS5, "peer.invalid", "", "", {{3, {B({5, 0})}}, {19, {kSocks5Ok}}},
       B({5, 1, 0}) + B({5, 1, 0, 3, 12}) + "peer.invalid" + kPortBytes},
      {"Socks5Logon", PROXYTYPE_SOCKS5, "127.0.0.1", "user", "pass",
       {{4, {B({5, 2})}}, {11, {B({1, 0})}}, {10, {kSocks5Ok}}},
       B({5, 2, 0, 2}) + B({1, 4}) + "user" + B({4}) + "pass" + kSocks5Request},
      // Offered logon, but the proxy needs none.
      {"Socks5LogonNotNeeded", PROXYTYPE_SOCKS5, "127.0.0.1", "user", "pass", {{4, {B({5, 0})}}, {10, {kSocks5Ok}}},
       B({5, 2, 0, 2}) + kSocks5Request},
      {"Socks5MethodByteAlone", PROXYTYPE_SOCKS5, "127.0.0.1", "", "", {{3, {B({5}), B({0})}}, {10, {kSocks5Ok}}},
       B({5, 1, 0}) + kSocks5Request},
      {"Socks5ReplyInPieces", PROXYTYPE_SOCKS5, "127.0.0.1", "", "",
       {{3, {B({5, 0})}}, {10, {B({5, 0}), B({0, 1, 10, 0}), B({0, 1, 0x10}), B({0xE1})}}},
       B({5, 1, 0}) + kSocks5Request},
      {"Socks5DomainReply", PROXYTYPE_SOCKS5, "127.0.0.1", "", "",
       {{3, {B({5, 0})}}, {10, {B({5, 0, 0, 3, 9}) + "proxy.lan", B({0, 80})}}},
       B({5, 1, 0}) + kSocks5Request},
      // 22 bytes; a reader that took byte 4 (0x20) for a length would wait for 39.
      {"Socks5Ipv6Reply", PROXYTYPE_SOCKS5, "127.0.0.1", "", "",
       {{3, {B({5, 0})}},
        {10, {B({5, 0, 0, 4, 0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0x10, 0xE1})}}},
       B({5, 1, 0}) + kSocks5Request},
      {"Http", PROXYTYPE_HTTP11, "127.0.0.1", "", "", {{kHttpPlain.size(), {kHttpOk}}}, kHttpPlain},
      {"HttpName", PROXYTYPE_HTTP11, "peer.invalid", "", "", {{byName.size(), {"HTTP/1.1 200 OK\r\n\r\n"}}},
       byName},
      {"HttpReplyInPieces", PROXYTYPE_HTTP11, "127.0.0.1", "", "",
       {{kHttpPlain.size(), {"HTTP/1.1 2", "00 OK\r", "\nVia: x\r\n", "\r\n"}}}, kHttpPlain},
      {"HttpLogon", PROXYTYPE_HTTP11, "127.0.0.1", "user", "secret", {{logon.size(), {kHttpOk}}}, logon},
      // user:password of 6 bytes: no pad at all.
      {"HttpLogonWholeGroups", PROXYTYPE_HTTP11, "127.0.0.1", "abc", "de", {{wholeGroups.size(), {kHttpOk}}},
       wholeGroups},
      // 81 bytes of credentials: 108 characters, never broken across lines.
      {"HttpLongLogon", PROXYTYPE_HTTP11, "127.0.0.1", kLongUser.c_str(), kLongPass.c_str(),
       {{longLogon.size(), {kHttpOk}}}, longLogon},
  };
}

class Tunnel : public testing::TestWithParam<Case> {};

// Runs each script to its end, then sends data through the same connection. The echo matters as
// much as the request: a client that read one reply byte too few would hand it to the user, and
// one that read too many would swallow user data.
TEST_P(Tunnel, StandsAndCarriesData) {
  const Case& c = GetParam();
  FakeProxy proxy(c.script);
  Recorder sock;
  ASSERT_TRUE(sock.ConnectWithTimeout(c.host, kPort, c.type, "127.0.0.1", proxy.port(), c.user, c.pass, 5))
      << "error " << sock.GetProxyError();
  EXPECT_EQ(sock.GetProxyError(), PROXYERROR_NOERROR);
  // OnSend comes once when the connection to the proxy stands and once more when the tunnel does,
  // so a third call would be a false report.
  EXPECT_EQ(sock.sends, 2);
  EXPECT_EQ(sock.failedOp, -1);
  EXPECT_EQ(proxy.Received(), c.request);
  // Nothing of the proxy's reply may be left for the user, nothing of the data taken.
  EXPECT_TRUE(EchoesBack(sock, "through the tunnel"));
  sock.Close();
}

INSTANTIATE_TEST_SUITE_P(Proxy, Tunnel, testing::ValuesIn(TunnelCases()), CaseName);

// ---- negotiations that fail ---------------------------------------------------------------

std::vector<Case> FailureCases() {
  // The proxy answers only after the whole CONNECT request is in, so these failures come from the
  // reply and not from a half-sent request.
  const size_t plain = kHttpPlain.size();
  // The reason depends on the stage. A wrong version in the method reply is PROXYERROR_BADVERSION,
  // but the same byte in the later connect reply is PROXYERROR_REQUESTFAILED. Likewise a hang-up
  // during the logon counts as PROXYERROR_AUTHFAILED, while one during the method choice or the
  // connect reply is PROXYERROR_REQUESTFAILED. Steps without the closing true leave the line open,
  // so the client has to fail on the bytes alone.
  return {
      {"Socks4Refused", PROXYTYPE_SOCKS4, "127.0.0.1", "", "", {{9, {B({0, 91, 0, 0, 0, 0, 0, 0})}}}, "",
       PROXYERROR_REQUESTFAILED},
      {"Socks4WrongVersion", PROXYTYPE_SOCKS4, "127.0.0.1", "", "", {{9, {B({4, 90, 0, 0, 0, 0, 0, 0})}}}, "",
       PROXYERROR_REQUESTFAILED},
      {"Socks4Truncated", PROXYTYPE_SOCKS4, "127.0.0.1", "", "", {{9, {B({0, 90, 0})}, true}}, "",
       PROXYERROR_REQUESTFAILED},
      {"Socks4aTruncated", PROXYTYPE_SOCKS4A, "peer.invalid", "", "", {{22, {}, true}}, "",
       PROXYERROR_REQUESTFAILED},
      {"Socks5WrongVersion", PROXYTYPE_SOCKS5, "127.0.0.1", "", "", {{3, {B({4, 0})}}}, "", PROXYERROR_BADVERSION},
      {"Socks5NoAcceptableMethod", PROXYTYPE_SOCKS5, "127.0.0.1", "", "", {{3, {B({5, 0xFF})}}}, "",
       PROXYERROR_AUTHTYPEUNKNOWN},
      {"Socks5OtherMethod", PROXYTYPE_SOCKS5, "127.0.0.1", "user", "pass", {{4, {B({5, 1})}}}, "",
       PROXYERROR_AUTHTYPEUNKNOWN},
      {"Socks5WantsLogonNoneSet", PROXYTYPE_SOCKS5, "127.0.0.1", "", "", {{3, {B({5, 2})}}}, "",
       PROXYERROR_AUTHNOLOGON},
      {"Socks5LogonRefused", PROXYTYPE_SOCKS5, "127.0.0.1", "user", "pass", {{4, {B({5, 2})}}, {11, {B({1, 1})}}},
       "", PROXYERROR_AUTHFAILED},
      {"Socks5HangsUpInLogon", PROXYTYPE_SOCKS5, "127.0.0.1", "user", "pass",
       {{4, {B({5, 2})}}, {11, {B({1})}, true}}, "", PROXYERROR_AUTHFAILED},
      {"Socks5ConnectRefused", PROXYTYPE_SOCKS5, "127.0.0.1", "", "",
       {{3, {B({5, 0})}}, {10, {B({5, 5, 0, 1, 0, 0, 0, 0, 0, 0})}}}, "", PROXYERROR_REQUESTFAILED},
      {"Socks5ReplyWrongVersion", PROXYTYPE_SOCKS5, "127.0.0.1", "", "",
       {{3, {B({5, 0})}}, {10, {B({4, 0, 0, 1, 0, 0, 0, 0, 0, 0})}}}, "", PROXYERROR_REQUESTFAILED},
      {"Socks5UnknownAddressType", PROXYTYPE_SOCKS5, "127.0.0.1", "", "",
       {{3, {B({5, 0})}}, {10, {B({5, 0, 0, 7, 0, 0, 0, 0, 0, 0})}}}, "", PROXYERROR_REQUESTFAILED},
      {"Socks5ReplyTruncated", PROXYTYPE_SOCKS5, "127.0.0.1", "", "",
       {{3, {B({5, 0})}}, {10, {B({5, 0, 0, 1, 127})}, true}}, "", PROXYERROR_REQUESTFAILED},
      {"Socks5MethodTruncated", PROXYTYPE_SOCKS5, "127.0.0.1", "", "", {{3, {B({5})}, true}}, "",
       PROXYERROR_REQUESTFAILED},
      // The refusal is judged when the status line ends; the proxy keeps the line open.
      {"HttpRefused", PROXYTYPE_HTTP11, "127.0.0.1", "", "",
       {{plain, {"HTTP/1.1 407 Proxy Authentication Required\r\n"}}}, "", PROXYERROR_REQUESTFAILED},
      {"HttpNotHttp", PROXYTYPE_HTTP11, "127.0.0.1", "", "", {{plain, {"SSH-2.0-x"}}}, "", PROXYERROR_REQUESTFAILED},
      {"HttpNoStatus", PROXYTYPE_HTTP11, "127.0.0.1", "", "", {{plain, {"HTTP/1.1\r\n\r\n"}}}, "",
       PROXYERROR_REQUESTFAILED},
      {"HttpSpaceAfterLineEnd", PROXYTYPE_HTTP11, "127.0.0.1", "", "", {{plain, {"HTTP/1.1\r\nX: 2\r\n\r\n"}}}, "",
       PROXYERROR_REQUESTFAILED},
      {"HttpHangsUp", PROXYTYPE_HTTP11, "127.0.0.1", "", "", {{plain, {"HTTP/1.1 200 OK\r\n"}, true}}, "",
       PROXYERROR_REQUESTFAILED},
      // A head that never ends is cut off instead of filling memory.
      {"HttpEndlessHead", PROXYTYPE_HTTP11, "127.0.0.1", "", "",
       {{plain, {"HTTP/1.1 200 OK\r\nX-Pad: " + std::string(9000, 'a')}}}, "", PROXYERROR_REQUESTFAILED},
  };
}

class Refusal : public testing::TestWithParam<Case> {};

// The failure callback posts a quit message, which ends the blocking connect. With a time-out of
// 20 seconds and a limit of 10, a client that merely waited out its time would not pass.
TEST_P(Refusal, FailsClosedWithTheReason) {
  const Case& c = GetParam();
  FakeProxy proxy(c.script);
  Recorder sock;  // a failure ends the wait at once
  const auto start = Clock::now();
  EXPECT_FALSE(sock.ConnectWithTimeout(c.host, kPort, c.type, "127.0.0.1", proxy.port(), c.user, c.pass, 20));
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
  // Read after the socket has been closed, so the reason must survive the closing.
  EXPECT_EQ(sock.GetProxyError(), c.error);
  EXPECT_EQ(sock.failedOp, PROXYOP_CONNECT);
  // A socket left open would let the caller send on a connection that never reached its
  // destination.
  EXPECT_EQ(sock.m_hSocket, INVALID_SOCKET);
  EXPECT_EQ(sock.GetProxyOperation(), PROXYOP_NONE);
}

INSTANTIATE_TEST_SUITE_P(Proxy, Refusal, testing::ValuesIn(FailureCases()), CaseName);

// A name or user longer than a SOCKS5 length byte can say is refused before
// anything of it leaves; sent, its length would wrap and the proxy would read
// the rest as other fields.
TEST(ProxySocks5, OverlongFieldsAreRefusedUnsent) {
  // 308 characters in all. In one byte that would wrap to 308 - 256 = 52, and the proxy would take
  // the remaining 256 for other fields.
  const std::string hugeName = std::string(300, 'h') + ".invalid";
  // The first length that no longer fits: 256 wraps to 0, an empty user name. 255 would still fit.
  const std::string hugeUser(256, 'u');
  const struct {
    const char* what;
    const char* host;
    const char* user;
    std::string methods;  // what the client sends first
    std::string answer;   // the method the proxy picks
  } cases[] = {
      {"name", hugeName.c_str(), "", B({5, 1, 0}), B({5, 0})},
      {"user", "127.0.0.1", hugeUser.c_str(), B({5, 2, 0, 2}), B({5, 2})},
  };
  // Each case has to get past the method choice first, since the long field belongs to the message
  // after it: the name to the connect request, the user to the logon. That is why the proxy picks
  // method 0 in one and 2 in the other.
  for (const auto& c : cases) {
    // The second step takes one byte of whatever comes next, then hangs up.
    FakeProxy proxy({{c.methods.size(), {c.answer}}, {1, {}, true}});
    Recorder sock;
    EXPECT_FALSE(
        sock.ConnectWithTimeout(c.host, kPort, PROXYTYPE_SOCKS5, "127.0.0.1", proxy.port(), c.user, "pass", 20))
        << c.what;
    EXPECT_EQ(sock.GetProxyError(), PROXYERROR_REQUESTFAILED) << c.what;
    // Any byte of the overlong message would be taken by the second step and show up here behind
    // the greeting.
    EXPECT_EQ(proxy.Received(), c.methods) << c.what;
  }
}

// An HTTP head just under the limit still opens the tunnel.
TEST(ProxyHttp, LongHeadWithinTheLimitStands) {
  // 24 bytes up to the padding, 8000 of padding and 4 to end the head make 8028. The endless head
  // among the failures sends 9024 bytes, so the two cases enclose the limit.
  std::string head = "HTTP/1.1 200 OK\r\nX-Pad: " + std::string(8000, 'a') + "\r\n\r\n";
  FakeProxy proxy({{kHttpPlain.size(), {head}}});
  Recorder sock;
  EXPECT_TRUE(sock.ConnectWithTimeout("127.0.0.1", kPort, PROXYTYPE_HTTP11, "127.0.0.1", proxy.port(), "", "", 5));
  EXPECT_TRUE(EchoesBack(sock, "after a long head"));
}

// Connecting by address leaves no host text; the request names the address.
TEST(ProxyHttp, ConnectByAddressNamesTheAddress) {
  FakeProxy proxy({{kHttpPlain.size(), {kHttpOk}}});
  Recorder sock;
  // The quit message is meant for ConnectWithTimeout, which consumes it. This test pumps messages
  // itself, so a posted quit would have no such taker.
  sock.quitOnFailure = false;
  sock.SetProxy(PROXYTYPE_HTTP11, "127.0.0.1", proxy.port());
  ASSERT_TRUE(sock.Create());
  sockaddr_in a{};
  a.sin_family = AF_INET;
  // A socket address carries its port in network order, unlike the plain kPort passed to
  // ConnectWithTimeout elsewhere.
  a.sin_port = htons(kPort);
  a.sin_addr.s_addr = inet_addr("127.0.0.1");
  sock.Connect(reinterpret_cast<SOCKADDR*>(&a), sizeof a);
  // failedOp starts at -1, so any value from 0 up means a reported failure. Watching for it ends
  // the wait early instead of running out the pump's time.
  EXPECT_TRUE(PumpUntil([&] { return sock.sends == 2 || sock.failedOp >= 0; }));
  EXPECT_EQ(proxy.Received(), kHttpPlain);
}

// ---- waiting and refusing while the negotiation runs -------------------------------------------------

TEST(ProxySocket, SendAndReceiveWaitForTheTunnel) {
  FakeProxy proxy({{3, {B({5, 0})}}, {10, {kSocks5Ok}}});
  Recorder sock;
  sock.quitOnFailure = false;
  sock.SetProxy(PROXYTYPE_SOCKS5, "127.0.0.1", proxy.port());
  ASSERT_TRUE(sock.Create());
  // Connect only starts the work; the negotiation moves on as messages are pumped. Up to the
  // PumpUntil below the socket therefore stays in its connect operation, and the calls in between
  // meet an unfinished tunnel.
  sock.Connect("127.0.0.1", kPort);
  EXPECT_EQ(sock.GetProxyOperation(), PROXYOP_CONNECT);
  char buf[4] = {};
  // WSAEWOULDBLOCK tells the caller to try again later, as with any non-blocking socket. A hard
  // error would make it give up on a tunnel that is still being built.
  EXPECT_EQ(sock.Send("data", 4), SOCKET_ERROR);
  EXPECT_EQ(CAsyncSocket::GetLastError(), WSAEWOULDBLOCK);
  EXPECT_EQ(sock.Receive(buf, sizeof buf), SOCKET_ERROR);
  EXPECT_EQ(CAsyncSocket::GetLastError(), WSAEWOULDBLOCK);
  ASSERT_TRUE(PumpUntil([&] { return sock.sends == 2; }));
  // Had the refused "data" been sent or queued all the same, it would have turned up among these
  // 13 bytes.
  EXPECT_EQ(proxy.Received(), B({5, 1, 0}) + kSocks5Request);
  EXPECT_TRUE(EchoesBack(sock, "now"));
}

// Data from the proxy before anything was asked breaks the protocol.
TEST(ProxySocket, ProxySpeakingFirstFails) {
  // A step that waits for 0 bytes answers as soon as the client is connected.
  FakeProxy proxy(std::vector<Step>{Step{0, {B({5, 0})}, false}});
  Recorder sock;
  sock.quitOnFailure = false;
  sock.SetProxy(PROXYTYPE_SOCKS5, "127.0.0.1", proxy.port());
  ASSERT_TRUE(sock.Create());
  sock.Connect("127.0.0.1", kPort);
  // Called directly, since no messages have been pumped yet. The handler has to fail on the state
  // of the negotiation alone, whether or not the proxy's bytes have come in.
  sock.OnReceive(0);  // before the connection is reported, so before the request
  EXPECT_EQ(sock.failedOp, PROXYOP_CONNECT);
  EXPECT_EQ(sock.GetProxyError(), PROXYERROR_REQUESTFAILED);
  EXPECT_EQ(sock.m_hSocket, INVALID_SOCKET);
}

// A name that cannot be resolved fails at once, whatever the time-out; a
// proxy that refuses the connection is given the whole time-out.
TEST(ProxyConnect, NamesThatDoNotResolveFailAtOnceARefusingProxyAtItsTimeOut) {
  uint16_t refused = 0;
  // The returned handle keeps the port taken but refusing until peer::Close at the end. Released
  // earlier, the port could go to another program that accepts.
  int refusing = peer::BindRefusing(&refused);
  struct Case {
    const char* what;
    const char* host;
    int type;
    const char* proxy;
    int proxyPort;
    int seconds;
    int error;
    bool atOnce;
  } cases[] = {
      {"a SOCKS4 peer name", "peer.invalid", PROXYTYPE_SOCKS4, "127.0.0.1", FreePort(), 20, PROXYERROR_CANTRESOLVEHOST,
       true},
      {"the proxy's name", "127.0.0.1", PROXYTYPE_SOCKS5, "proxy.invalid", 1080, 20, PROXYERROR_NOCONN, true},
      {"a refusing proxy", "127.0.0.1", PROXYTYPE_SOCKS5, "127.0.0.1", refused, 1, PROXYERROR_NOCONN, false},
  };
  // The limits separate the two behaviours. The names get 20 seconds and must fail in under 10;
  // the refusing proxy gets 1 second and must use at least 900 ms of it, the 100 ms of slack
  // allowing for timer and clock differences.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Recorder sock;
    const auto start = Clock::now();
    EXPECT_FALSE(sock.ConnectWithTimeout(c.host, kPort, c.type, c.proxy, c.proxyPort, "", "", c.seconds));
    if (c.atOnce)
      EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
    else
      EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(900));
    // Only the destination's name has an error of its own. A proxy whose name does not resolve is
    // reported as PROXYERROR_NOCONN, the same as one that refuses.
    EXPECT_EQ(sock.GetProxyError(), c.error);
    EXPECT_EQ(sock.GetProxyOperation(), PROXYOP_NONE);
    EXPECT_EQ(sock.m_hSocket, INVALID_SOCKET);
  }
  peer::Close(refusing);
}

// Without a proxy the connection is made but no tunnel is ever reported.
TEST(ProxyConnect, NoProxyTypeRunsIntoTheTimeOut) {
  EchoServer echo;
  Recorder sock;
  const auto start = Clock::now();
  EXPECT_FALSE(sock.ConnectWithTimeout("127.0.0.1", echo.port(), PROXYTYPE_NONE, "", 0, "", "", 1));
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(900));
  // The one call is the plain connection becoming ready. Success needs the second call, which only
  // a finished tunnel brings, so the connect gives up and closes a connection that did stand.
  EXPECT_EQ(sock.sends, 1);
  EXPECT_EQ(sock.m_hSocket, INVALID_SOCKET);
}

TEST(ProxyConnect, UnknownProxyTypeIsRefused) {
  Recorder sock;
  EXPECT_FALSE(sock.ConnectWithTimeout("127.0.0.1", kPort, 5, "127.0.0.1", 1080, "", "", 1));
  EXPECT_EQ(sock.m_hSocket, INVALID_SOCKET);
}

TEST(ProxyConnect, QuitMessageEndsTheWaitAndIsConsumed) {
  FakeProxy proxy(std::vector<Step>{Step{3, {}, false}});  // takes the greeting and never answers
  Recorder sock;
  // Posted before the wait begins, so it is already in the queue when the connect starts to pump.
  // The silent proxy makes sure that nothing else can end the wait early.
  PostQuitMessage(0);
  const auto start = Clock::now();
  EXPECT_FALSE(sock.ConnectWithTimeout("127.0.0.1", kPort, PROXYTYPE_SOCKS5, "127.0.0.1", proxy.port(), "", "", 20));
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(sock.m_hSocket, INVALID_SOCKET);
  MSG m;
  // Gathered over the whole queue, so that a later message cannot hide a quit found before it. A
  // quit left behind would end the caller's own message loop.
  bool quit = false;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) quit |= m.message == WM_QUIT;
  EXPECT_FALSE(quit);
}

// Messages keep arriving while the proxy stays silent: the time-out still holds.
TEST(ProxyConnect, TimeOutHoldsWhileMessagesArrive) {
  FakeProxy proxy(std::vector<Step>{Step{3, {}, false}});
  // With no window the timer posts WM_TIMER to this thread's queue, about 20 times in the
  // one-second wait. A wait that began its time-out anew with each message would never end.
  UINT_PTR timer = SetTimer(nullptr, 0, 50, nullptr);
  Recorder sock;
  const auto start = Clock::now();
  EXPECT_FALSE(sock.ConnectWithTimeout("127.0.0.1", kPort, PROXYTYPE_SOCKS5, "127.0.0.1", proxy.port(), "", "", 1));
  const auto took = Clock::now() - start;
  // Needs the id that SetTimer returned, because without a window the id passed in is ignored.
  // Stopped before the checks, so the ticks do not run on into later tests.
  KillTimer(nullptr, timer);
  EXPECT_GE(took, std::chrono::milliseconds(900));
  EXPECT_LT(took, std::chrono::seconds(5));
}

// ---- the bind path ---------------------------------------------------------------------------

struct BindCase {
  const char* name;
  int type;
  // A bind is answered twice: first with the address the proxy listens on, then when the peer has
  // connected. The client sends nothing in between, so the second reply is a step that waits for 0
  // bytes. Both may arrive in one read, and the client must take exactly one reply at a time.
  std::vector<Step> script;
  std::string request;
  ULONG address;  // network order
  int port;       // network order
};

// Prints the case name in place of raw bytes, as for Case.
void PrintTo(const BindCase& c, std::ostream* os) { *os << c.name; }

std::string BindName(const testing::TestParamInfo<BindCase>& info) { return info.param.name; }

// inet_addr already gives network order, the order in which ListenViaProxy takes an address and
// OnListenFinished reports one.
ULONG Addr(const char* dotted) { return inet_addr(dotted); }

std::vector<BindCase> BindCases() {
  const std::string s4bind = B({4, 2, 0, 0, 10, 1, 2, 3, 0});
  const std::string s5bind = B({5, 1, 0}) + B({5, 2, 0, 1, 10, 1, 2, 3, 0, 0});
  // The reported port keeps the byte order of the reply: bytes 0x12 0x34 are htons(0x1234), which
  // a little-endian machine holds as 0x3412. The second reply must not replace the address already
  // reported: in the IPv6 case it carries port 0x3039, yet 0x2345 is expected. Its 22 bytes also
  // have to be read in full, or the rest would reach the accepted connection as data.
  return {
      {"Socks4", PROXYTYPE_SOCKS4,
       {{9, {B({0, 90, 0x12, 0x34, 10, 0, 0, 5})}}, {0, {B({0, 90, 0, 0, 0, 0, 0, 0})}}}, s4bind, Addr("10.0.0.5"),
       htons(0x1234)},
      // An address of 0 means the proxy's own, as we reached it.
      {"Socks4ProxyAddress", PROXYTYPE_SOCKS4, {{9, {B({0, 90, 0x12, 0x34, 0, 0, 0, 0})}}, {0, {kSocks4Ok}}}, s4bind,
       Addr("127.0.0.1"), htons(0x1234)},
      {"Socks5", PROXYTYPE_SOCKS5,
       {{3, {B({5, 0})}}, {10, {B({5, 0, 0, 1, 10, 0, 0, 6, 0x23, 0x45})}}, {0, {kSocks5Ok}}}, s5bind,
       Addr("10.0.0.6"), htons(0x2345)},
      {"Socks5Ipv6SecondReply", PROXYTYPE_SOCKS5,
       {{3, {B({5, 0})}},
        {10, {B({5, 0, 0, 1, 10, 0, 0, 6, 0x23, 0x45})}},
        {0, {B({5, 0, 0, 4, 0x20, 1, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9, 0x30, 0x39})}}},
       s5bind, Addr("10.0.0.6"), htons(0x2345)},
  };
}

class Bind : public testing::TestWithParam<BindCase> {};

// Follows the bind from the request to the handover: the proxy's first reply must give
// OnListenFinished, the second OnAccept, and Accept then passes the connection on.
TEST_P(Bind, ReportsTheAddressThenTheAcceptedPeer) {
  const BindCase& c = GetParam();
  FakeProxy proxy(c.script);
  Recorder sock;
  sock.quitOnFailure = false;
  sock.SetProxy(c.type, "127.0.0.1", proxy.port());
  ASSERT_TRUE(sock.Create());
  ASSERT_TRUE(sock.ListenViaProxy(Addr("10.1.2.3")));
  EXPECT_EQ(sock.GetProxyOperation(), PROXYOP_LISTEN);
  // Ends on either outcome, so the next line has to tell a failure from an accepted peer.
  ASSERT_TRUE(PumpUntil([&] { return sock.accepted || sock.failedOp >= 0; })) << "error " << sock.GetProxyError();
  ASSERT_TRUE(sock.accepted) << "error " << sock.GetProxyError();
  EXPECT_TRUE(sock.listenFinished);
  EXPECT_EQ(sock.listenAddress, c.address);
  EXPECT_EQ(sock.listenPort, c.port);
  EXPECT_EQ(proxy.Received(), c.request);

  // The accepted connection is the proxy connection itself, handed over.
  Collector conn;
  // Kept before Accept, which leaves INVALID_SOCKET in the listening object.
  const SOCKET handle = sock.m_hSocket;
  ASSERT_TRUE(sock.Accept(conn));
  EXPECT_EQ(conn.m_hSocket, handle);
  EXPECT_EQ(sock.m_hSocket, INVALID_SOCKET);
  // The receiver is a plain socket that knows nothing of proxies, so any reply byte not yet read
  // would appear in front of the echo and fail the comparison.
  EXPECT_TRUE(EchoesBack(conn, "accepted"));
}

INSTANTIATE_TEST_SUITE_P(Proxy, Bind, testing::ValuesIn(BindCases()), BindName);

TEST(ProxyListen, RefusedBindFailsTheListenOperation) {
  FakeProxy proxy({{9, {B({0, 91, 0, 0, 0, 0, 0, 0})}}});
  Recorder sock;
  sock.quitOnFailure = false;
  sock.SetProxy(PROXYTYPE_SOCKS4, "127.0.0.1", proxy.port());
  ASSERT_TRUE(sock.Create());
  ASSERT_TRUE(sock.ListenViaProxy(Addr("10.1.2.3")));
  ASSERT_TRUE(PumpUntil([&] { return sock.failedOp >= 0; }));
  // The failure names the operation that was asked for, not the connection to the proxy made on
  // its behalf.
  EXPECT_EQ(sock.failedOp, PROXYOP_LISTEN);
  EXPECT_EQ(sock.GetProxyError(), PROXYERROR_REQUESTFAILED);
  // A refused bind has no address to report, so the listener must hear of the failure alone.
  EXPECT_FALSE(sock.listenFinished);
}

// Without a proxy, listening and accepting are the plain socket's.
TEST(ProxyListen, WithoutProxyListensAndAcceptsDirectly) {
  Recorder listener;
  listener.quitOnFailure = false;
  // Port 0 lets the system choose a free port, which getsockname reads back below.
  ASSERT_TRUE(listener.Create(0, SOCK_STREAM, CAsyncSocket::kAllEvents, "127.0.0.1"));
  ASSERT_TRUE(listener.Listen());
  sockaddr_in a{};
  int len = sizeof a;
  ASSERT_EQ(getsockname(listener.m_hSocket, reinterpret_cast<sockaddr*>(&a), &len), 0);
  // The port comes back in network order; peer::Connect gets it in host order.
  int far = peer::Connect(ntohs(a.sin_port));
  ASSERT_GE(far, 0);
  ASSERT_TRUE(PumpUntil([&] { return listener.accepted; }));
  Collector conn;
  ASSERT_TRUE(listener.Accept(conn));
  EXPECT_NE(conn.m_hSocket, INVALID_SOCKET);
  // Unlike the proxied bind, where the single connection is handed over, a direct accept yields a
  // second socket and the listener keeps its own.
  EXPECT_NE(listener.m_hSocket, INVALID_SOCKET);
  // Sent only after Accept, so the text has to reach the new socket's OnReceive.
  ASSERT_TRUE(peer::SendText(far, "hi"));
  EXPECT_TRUE(PumpUntil([&] { return conn.received == "hi"; }));
  peer::Close(far);
}

}  // namespace
