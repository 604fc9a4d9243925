// The game server connection against the scripted game server: settings,
// version check, entering, leaving, every request's body as the server logs
// it, reply use, short and hostile replies, and the failure rules.
#include <gtest/gtest.h>

#include <functional>

#include "client/app/client_utils.h"
#include "net/vek_wire.h"
#include "platform/kernel/gbk.h"
#include "tests/client/app/app_doubles.h"
#include "tests/client/connection/conn_fixture.h"
#include "tests/platform/winsock/peer.h"

namespace conn_test {
namespace {

using Connection = ConnectionTest;

// Turns each pair of hex digits into one byte, so "8c" becomes 0x8c. The bound i + 1 < hex.size()
// drops an odd last digit.
std::string FromHex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// Uses a plain CMJAppConnection on purpose: TestConnection overrides GetRequestTimeout with its
// own map and a default of 5, which would hide the values checked here.
TEST(ConnectionSettings, RequestTimeoutsOfTheProtocol) {
  CMJAppConnection c;
  const struct {
    int id, seconds;
  } cases[] = {{GAME_CHECK_VERSION, 15}, {GAME_ASK_LEAVE, 5},  {GAME_ENTER, 10}, {GAME_REFRESH_DATA, 10},
               {MJ_DISCARD, 10},         {MJ_DRAW, 10},        {MJ_HU, 10},      {MJ_IDLE_REPORT, 10}};
  for (const auto& c2 : cases) EXPECT_EQ(c.GetRequestTimeout(c2.id), c2.seconds) << c2.id;
}

TEST_F(Connection, ProxySettingsAndTheirDefaults) {
  // No settings file was written at this path, so the four values below must all be defaults: no
  // proxy, port 1080, SOCKS5, empty host.
  conn.LoadProxySettings(Win("none/GameHall.ini").c_str());
  EXPECT_EQ(conn.NeedProxy(), 0);
  EXPECT_EQ(conn.ProxyPort(), 1080);
  EXPECT_EQ(conn.ProxyType(), PROXYTYPE_SOCKS5);
  EXPECT_STREQ(conn.GetProxyHost(), "");

  // A host of 40 characters must come back cut to its first 31, while the keys after it in the
  // file are still read whole.
  const std::string longHost(40, 'h');
  Write("hall/GameHall.ini", "[PROXY]\r\nNeed=1\r\nPort=8080\r\nSock=4\r\nHost=" + longHost +
                                 "\r\nUser=alice\r\npwd=secret\r\n");
  conn.LoadProxySettings(Win("hall/GameHall.ini").c_str());
  EXPECT_EQ(conn.NeedProxy(), 1);
  EXPECT_EQ(conn.ProxyPort(), 8080);
  // Sock=4 in the settings file selects the HTTP proxy type.
  EXPECT_EQ(conn.ProxyType(), PROXYTYPE_HTTP11);
  EXPECT_EQ(std::string(conn.GetProxyHost().GetString()), std::string(31, 'h'));
  EXPECT_EQ(conn.ProxyUser(), "alice");
  EXPECT_EQ(conn.ProxyPwd(), "secret");
}

// ---- connecting ----------------------------------------------------------------------------

TEST_F(Connection, DirectConnectNeverWritesTheProxyFlag) {
  uint16_t port = 0;
  const int refusing = peer::BindRefusing(&port);
  // 7 is neither the 0 that callers start with nor the 1 that a failed tunnel sets, so a write of
  // either value would show.
  int flag = 7;
  EXPECT_FALSE(conn.Connect("", "127.0.0.1", port, &flag));
  EXPECT_EQ(flag, 7);
  EXPECT_FALSE(conn.IsAlive());
  peer::Close(refusing);
}

TEST_F(Connection, AFailedTunnelSetsTheProxyFlag) {
  uint16_t port = 0;
  const int refusing = peer::BindRefusing(&port);
  Write("hall/GameHall.ini", "[PROXY]\r\nNeed=1\r\nHost=127.0.0.1\r\nPort=" + std::to_string(port) + "\r\n");
  conn.LoadProxySettings(Win("hall/GameHall.ini").c_str());
  // With a limit of 0 seconds the wait for the tunnel ends at once instead of lasting the
  // fixture's 10 seconds.
  conn.connectSeconds = 0;
  int flag = 0;
  // The address given here is the target behind the proxy. It is not reached, since the proxy's
  // own port refuses, and the flag lets the caller tell a proxy failure from a server failure.
  EXPECT_FALSE(conn.Connect("", "127.0.0.1", 9, &flag));
  EXPECT_EQ(flag, 1);
  EXPECT_STREQ(conn.GetProxyHost(), "127.0.0.1");
  peer::Close(refusing);
}

// ---- version check -------------------------------------------------------------------------

TEST_F(Connection, VersionMatrix) {
  // Each row is one server answer. needMajor is filled only when the client's major version is too
  // old, needMinor only when its minor version is. The rows that blame the server leave both at 0.
  const struct {
    const char* script;
    BOOL ok;
    const char* text;  // UTF-8 here, compared as GBK
    int needMajor, needMinor;
  } cases[] = {
      {"version_ok.txt", TRUE, "", 0, 0},
      {"version_old.txt", FALSE, "您的游戏程序太旧了,必须下载新的程序才能玩游戏。", 2, 0},
      {"version_newer_minor.txt", FALSE, "您的游戏程序需要更新。", 0, 3},
      {"version_older_major.txt", FALSE, "服务正在更新中，请稍候再试。", 0, 0},
      {"version_older_minor.txt", FALSE, "服务正在更新中，请稍候再试。", 0, 0},
      {"version_no_body.txt", FALSE, "服务器繁忙，请稍候再试。", 0, 0},
      // 1.0 once the missing minor reads as 0
      {"version_short.txt", FALSE, "服务正在更新中，请稍候再试。", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    ASSERT_TRUE(Serve(c.script));
    CString err;
    // Both start at 0, so a row expecting 0 accepts a value left alone as well as a written zero.
    int major = 0, minor = 0;
    EXPECT_EQ(conn.CheckVersion(&err, &major, &minor), c.ok);
    EXPECT_EQ(std::string(err.GetString()), c.text);
    EXPECT_EQ(major, c.needMajor);
    EXPECT_EQ(minor, c.needMinor);
    ExpectScriptPassed();
    // The first message after the greeting is the bare version check.
    std::vector<std::string> got = Received();
    // A refused check must not be followed by further messages, so exactly one is expected in
    // every row. The greeting is not counted, as Received() keeps only the "recv " lines.
    ASSERT_EQ(got.size(), 1u) << Dump();
    EXPECT_EQ(got[0], "recv id=201001 GAME_CHECK_VERSION msg=1 reply=1 len=0 body=");
    // The same conn serves all rows. It is closed here so that the next Serve can connect it to a
    // new server.
    conn.Disconnect();
  }
}

// The bytes on the wire: the greeting frame, then the version check as one
// encrypted packet with its CRC.
TEST_F(Connection, FirstBytesAreTheGreetingAndTheVersionCheck) {
  uint16_t port = 0;
  // A bare listener takes the place of the game server, because the test needs the raw bytes and
  // not the decoded log lines.
  const int listener = peer::Listen(&port);
  int flag = 0;
  ASSERT_TRUE(conn.Connect("", "127.0.0.1", port, &flag));
  const int far = peer::Accept(listener);
  ASSERT_GE(far, 0);
  // Nobody answers on this listener, so a limit of 0 ends the wait straight after the send. The
  // caller then gets the same busy text as for a reply without a body.
  conn.seconds[GAME_CHECK_VERSION] = 0;
  CString err;
  EXPECT_FALSE(conn.CheckVersion(&err, nullptr, nullptr));
  EXPECT_EQ(std::string(err.GetString()), "服务器繁忙，请稍候再试。");

  CVekBuffer want, encoded, pieces;
  // want collects the whole stream. The greeting frame goes in first, and VekBuildPackets then
  // adds its packet behind it, in the order in which the connection sends them.
  ASSERT_TRUE(VekBuildRaw(kGreeting, kGreetingLength, want));
  VekMessage check{};
  // Only the id is set. The other header fields stay zero from the initializer, and there is no
  // body.
  check.header.nId = GAME_CHECK_VERSION;
  ASSERT_TRUE(VekEncodeMessage(&check, kPacketCipherKey, kPacketCipherBits, VEK_CODEC_ENCRYPT, 0, encoded));
  ASSERT_TRUE(VekChunkBuffer(encoded.GetData(), encoded.GetSize(), pieces));
  int count = 0;
  ASSERT_TRUE(VekBuildPackets(pieces, 1, 1, TRUE, TRUE, want, &count));
  EXPECT_EQ(count, 1);
  const std::string got = peer::Read(far, want.GetSize());
  // This checks the connection against the Vek functions. A mistake made inside those functions
  // would be on both sides and pass, which is why the fixed bytes below are compared too.
  EXPECT_EQ(got, std::string(reinterpret_cast<const char*>(want.GetData()), want.GetSize()));
  // The same 169 bytes worked out by hand from the wire layout, apart from the
  // encoder: the greeting (21, the text and its NUL); the packet's length 140
  // (56 + 84); its header: type 1, piece serial 1, CRC flag 1, the CRC-32,
  // 8 zero bytes, message 1, piece 1, last piece 1, 0, reply expected 1,
  // 8 zero bytes; 84 data bytes: the cipher layer {0x100, 48, 0, 0}, 64 and
  // the AES-128 ciphertext of the plain layer {0, 28, 0, 0}, 28, the message
  // {0, 201001, 0, 0, 0, 0}, body length 0, then a block of zeros. The
  // ciphertext and the CRC were computed once with OpenSSL and zlib.
  const std::string byHand = FromHex(
      "150000004a6b617464212043756664626b637570696b702e00"                // greeting
      "8c000000"                                                          // L
      "010000000100000001000000" "1f54830a" "0000000000000000"            // type, serial, CRC flag, CRC
      "0100000001000000010000000000000001000000" "0000000000000000"       // message, piece, last, 0, reply
      "54000000"                                                          // n
      "00010000300000000000000000000000" "40000000"                       // cipher layer
      "057f9e4471cbdd438487580304d05981a6010078646fe7307971e018aa43f9df"  // ciphertext
      "4df27a0bcd7d0098ddd9ecbc2fb6833b4df27a0bcd7d0098ddd9ecbc2fb6833b");
  // The greeting frame takes 4 + 21 = 25 bytes and the packet 4 + 140 = 144, together 169. The 84
  // data bytes are 16 for the cipher layer, 4 for the length and 64 of ciphertext.
  ASSERT_EQ(byHand.size(), 169u);
  EXPECT_EQ(got, byHand);
  conn.Disconnect();
  peer::Close(far);
  peer::Close(listener);
}

// ---- entering ------------------------------------------------------------------------------

TEST_F(Connection, EnterBodyCarriesTheOwnRecords) {
  ASSERT_TRUE(Serve("enter_fields.txt"));
  CString err;
  ASSERT_TRUE(conn.CheckVersion(&err, nullptr, nullptr));
  EXPECT_TRUE(conn.EnterGame(&err));
  ExpectScriptPassed();
  // Body 0 belongs to the version check, so the enter request is number 1.
  const std::vector<uint8_t> body = LoggedBody(1);
  ASSERT_EQ(body.size(), sizeof(EnterGameRequest));
  EnterGameRequest expected{};
  // The expected body comes from the connection's own builder, so the comparison shows that the
  // request is sent unchanged. The field contents need a check of their own, as done for the
  // machine id below.
  ASSERT_TRUE(conn.BuildEnterRequest(&expected));
  EXPECT_EQ(body, BytesOf(expected));
  const std::string id = MachineId();
  EXPECT_FALSE(id.empty());
  // Reads the machine id as NUL-terminated text at byte 24 of the body, so a field added or
  // resized before it fails here.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(body.data()) + 24), id);
  EXPECT_TRUE(app.ImageUntouched());
}

TEST_F(Connection, EnterTable) {
  // The two rows with enter_running.txt get the same reply. The seated player ends up playing,
  // while the onlooker gets the image but does not play.
  const struct {
    const char* script;
    BOOL lookOn;
    BOOL ok;
    BOOL playing;
    int round;  // int 8 of the copied image, 0 when nothing is copied
    const char* text;
  } cases[] = {
      {"enter_empty.txt", FALSE, TRUE, FALSE, 0, ""},
      {"enter_running.txt", FALSE, TRUE, TRUE, 2, ""},
      {"enter_running.txt", TRUE, TRUE, FALSE, 2, ""},
      {"enter_idle_image.txt", FALSE, TRUE, FALSE, 2, ""},
      {"enter_refused.txt", FALSE, FALSE, TRUE, 0, "进入游戏失败，请重新开始。"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.script) + (c.lookOn ? " looking on" : " seated"));
    Identity(c.lookOn);
    // An earlier row may have copied an image, so the guard bytes are put back. Otherwise
    // ImageUntouched would fail for a row that copies nothing.
    std::memset(app.image, kImageGuard, sizeof app.image);
    // Playing starts as TRUE so that an expected FALSE proves that entering cleared it. The
    // refused row expects TRUE because a failed enter leaves the state alone.
    app.SetPlaying(TRUE);
    ASSERT_TRUE(Serve(c.script));
    CString err;
    ASSERT_TRUE(conn.CheckVersion(&err, nullptr, nullptr));
    EXPECT_EQ(conn.EnterGame(&err), c.ok);
    EXPECT_EQ(std::string(err.GetString()), c.text);
    EXPECT_EQ(app.IsPlaying(), c.playing);
    if (c.round == 0) {
      EXPECT_TRUE(app.ImageUntouched());
    } else {
      EXPECT_EQ(app.ImageInt(8), c.round);
      EXPECT_TRUE(app.GuardIntact());
      // The reply of 5012 bytes travels in two pieces, so these rows also cover putting a split
      // body together before it is copied.
      EXPECT_TRUE(server().WaitForLine("sent reply 200500 GAME_ENTER_OK msg=2 len=5012 pieces=2", 3000));
    }
    ExpectScriptPassed();
    conn.Disconnect();
  }
}

TEST_F(Connection, EnterWithoutTheOwnRecordSendsNothing) {
  // Clears only the first seated record. The other player's record at chair 2 stays, and must not
  // be used in place of the missing one.
  std::memset(app.Seated(), 0, sizeof(GamePlayerRecord));
  ASSERT_TRUE(Serve("enter_empty.txt"));
  CString err;
  EXPECT_FALSE(conn.EnterGame(&err));
  EXPECT_EQ(std::string(err.GetString()), "对象不存在。");
  // Closing first makes the empty log conclusive: once the server has seen the end of the stream,
  // no late message can still arrive.
  conn.Disconnect();
  EXPECT_TRUE(server().WaitForLine("closed by peer", 3000)) << Dump();
  EXPECT_TRUE(Received().empty()) << Dump();
}

// ---- leaving -------------------------------------------------------------------------------

TEST_F(Connection, AskToLeave) {
  // AskLeave returns TRUE only when the server says that the game is not over. A server that stays
  // silent counts as free to leave, and its row uses 0 seconds so the wait ends at once.
  const struct {
    const char* script;
    int seconds;  // of the ask-leave wait
    BOOL askFirst;
  } cases[] = {
      {"ask_leave_not_over.txt", 5, TRUE},
      {"ask_leave_free.txt", 5, FALSE},
      {"ask_leave_silent.txt", 0, FALSE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    conn.seconds[GAME_ASK_LEAVE] = c.seconds;
    ASSERT_TRUE(Serve(c.script));
    CString err;
    ASSERT_TRUE(conn.CheckVersion(&err, nullptr, nullptr));
    ASSERT_TRUE(conn.EnterGame(&err));
    EXPECT_EQ(conn.AskLeave(), c.askFirst);
    EXPECT_TRUE(conn.LeaveGame(kUser, 0));
    conn.Disconnect();
    ExpectScriptPassed();
    // Unlike a failed Mahjong request, an unanswered ask-leave starts no recovery.
    EXPECT_EQ(app.networkErrors, 0);
  }
}

// ---- failure rules -------------------------------------------------------------------------

TEST_F(Connection, ClosedConnectionFailsAtOnce) {
  ASSERT_TRUE(Serve("version_ok.txt"));
  conn.Disconnect();
  CString err = "kept";
  int length = 0, replyId = 0;
  // A non-null value that is never dereferenced. It proves that DoRequest resets the reply pointer
  // when it fails.
  void* reply = reinterpret_cast<void*>(1);
  EXPECT_FALSE(conn.DoRequest(&err, GAME_CHECK_VERSION, &length, nullptr, &replyId, &reply, TRUE));
  EXPECT_EQ(replyId, RESULT_NOT_CONNECTED);
  EXPECT_EQ(std::string(err.GetString()), "与服务器连接已经断开。");
  EXPECT_EQ(reply, nullptr);
  EXPECT_TRUE(server().WaitForLine("closed by peer", 3000)) << Dump();
  EXPECT_TRUE(Received().empty()) << "nothing was sent";

  // 360 bytes is the longest discard body, with 64 tiles, so every send below can read its full
  // length from this one buffer.
  BYTE body[360] = {};
  BYTE out[48] = {};
  // Three groups: the first three fail without a recovery, the next five report TRUE although
  // nothing could be sent, and the last four fail and start one recovery each.
  const struct {
    const char* name;
    std::function<int()> call;
    int result;
    int networkErrors;  // recoveries this call starts
  } cases[] = {
      {"SendStart", [&] { return conn.SendStart(&err); }, FALSE, 0},
      {"AskLeave", [&] { return conn.AskLeave(); }, FALSE, 0},
      {"RefreshGameData", [&] { return conn.RefreshGameData(); }, FALSE, 0},
      {"SendPass", [&] { return conn.SendPass(&err, body); }, TRUE, 0},
      {"SendAutoDraw", [&] { return conn.SendAutoDraw(&err, body); }, TRUE, 0},
      {"SendAutoDiscard", [&] { return conn.SendAutoDiscard(&err, body); }, TRUE, 0},
      {"AskKanPai", [&] { return conn.AskKanPai(); }, TRUE, 0},
      {"SendSignal", [&] { return conn.SendSignal(); }, TRUE, 0},
      {"SendDraw", [&] { return conn.SendDraw(&err, body, out); }, FALSE, 1},
      {"SendDiscardEx", [&] { return conn.SendDiscardEx(&err, body); }, MJ_RESULT_REFUSED, 1},
      {"SendHu", [&] { return conn.SendHu(&err, body); }, 0, 1},
      {"ReportIdle", [&] { return conn.ReportIdle(); }, FALSE, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The error counter keeps growing over the loop, so each row compares the difference. The
    // waits are cleared instead, so their number belongs to this call alone.
    const int before = app.networkErrors;
    app.waits.clear();
    EXPECT_EQ(c.call(), c.result);
    EXPECT_EQ(app.networkErrors - before, c.networkErrors);
    // Each recovery tried three refreshes, 3 s apart, on the injected clock.
    EXPECT_EQ(app.waits.size(), 3u * c.networkErrors);
  }
  EXPECT_TRUE(game.moves.empty());
}

TEST_F(Connection, KongAndChiReportWhyNoReplyCame) {
  BYTE body[64] = {};
  BYTE out[32] = {};
  CString err;
  // 12345 is a marker. It is set again before each call, so a code left over from the previous one
  // cannot pass the check.
  int replyId = 12345;
  EXPECT_FALSE(conn.SendKong(&err, MJ_EXPOSED_KONG, body, out, &replyId));
  EXPECT_EQ(replyId, RESULT_NOT_CONNECTED);
  replyId = 12345;
  EXPECT_FALSE(conn.SendChi(&err, body, &replyId));
  EXPECT_EQ(replyId, RESULT_NOT_CONNECTED);

  ASSERT_TRUE(Serve("chi_silent.txt"));
  conn.seconds[MJ_CHI] = 0;
  // The failed chi starts a recovery that asks for the table image. Without this second zero, each
  // refresh that stays unanswered would wait the default 5 seconds.
  conn.seconds[GAME_REFRESH_DATA] = 0;
  replyId = 12345;
  EXPECT_FALSE(conn.SendChi(&err, body, &replyId));
  // The caller can tell a request that ran out of time from one that had no connection, as above.
  EXPECT_EQ(replyId, RESULT_TIMEOUT);
  EXPECT_EQ(std::string(err.GetString()), "请求处理超时。");
  EXPECT_TRUE(game.moves.empty());
}

TEST_F(Connection, ServerHangsUpOnAWaitedRequest) {
  ASSERT_TRUE(Serve("closed_mid_request.txt"));
  conn.seconds[MJ_DISCARD] = 0;
  conn.seconds[GAME_REFRESH_DATA] = 0;
  MJDiscardRequest discard{};
  discard.nTileCount = 1;
  CString err;
  EXPECT_FALSE(conn.SendDiscard(&err, &discard));
  EXPECT_EQ(app.networkErrors, 1);
  // Waits until the script has ended before the next send, so the second discard meets a finished
  // server and not one still working through its steps.
  ExpectScriptPassed();
  EXPECT_EQ(conn.SendDiscardEx(&err, &discard), MJ_RESULT_REFUSED);
  EXPECT_EQ(app.networkErrors, 2);
  EXPECT_TRUE(game.moves.empty());
}

TEST_F(Connection, EveryFailedWaitedMahjongRequestStartsOneRecovery) {
  ASSERT_TRUE(Serve("silent_mahjong.txt"));
  conn.seconds[MJ_DRAW] = 0;
  conn.seconds[MJ_IDLE_REPORT] = 0;
  MJDrawRequest draw{};
  BYTE out[32] = {};
  CString err;
  EXPECT_FALSE(conn.SendDraw(&err, &draw, out));
  EXPECT_EQ(app.networkErrors, 1);
  // ImageInt(8) reads bytes 32 to 35 of the image. The two refreshes bring different values, 2 and
  // then 5, so each recovery is seen to fetch its own image.
  EXPECT_EQ(app.ImageInt(8), 2);  // the refresh brought the image
  EXPECT_FALSE(conn.ReportIdle());
  EXPECT_EQ(app.networkErrors, 2);
  EXPECT_EQ(app.ImageInt(8), 5);
  // The first refresh of each recovery succeeded, so the 3-second pause between attempts was never
  // needed.
  EXPECT_TRUE(app.waits.empty());
  EXPECT_TRUE(game.moves.empty());
  ExpectScriptPassed();
}

}  // namespace
}  // namespace conn_test
