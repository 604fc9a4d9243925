// The server as the program other tests and people start.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/tools/game_server/fixture.h"
#include "tools/game_server/process.h"

namespace game_server_test {
namespace {

using game_server::GameServerProcess;

TEST(GameServerProgram, HelpDescribesTheUse) {
  GameServerProcess p;
  ASSERT_TRUE(p.Spawn(GAME_SERVER_PROGRAM, {"--help"}));
  EXPECT_NE(p.ReadLine().find("usage: game_server --script FILE"), std::string::npos);
  EXPECT_EQ(p.Wait(), 0);
}

TEST(GameServerProgram, ServesAScriptLogsAndEndsWhenTheClientCloses) {
  const std::string log = ::testing::TempDir() + "game_server_program.log";
  // A log left by an earlier run could satisfy the last check, so it is removed first.
  std::remove(log.c_str());
  GameServerProcess p;
  ASSERT_TRUE(p.Start(GAME_SERVER_PROGRAM, std::string(GAME_SERVER_SCRIPTS) + "/version_ok.txt", {"--log", log}));
  WireClient c;
  ASSERT_TRUE(c.Connect(p.Port()));
  ASSERT_TRUE(c.SendGreeting());
  const WireEvent e = c.Request(GAME_CHECK_VERSION, {});
  ASSERT_EQ(e.kind, WireEvent::Reply);
  EXPECT_EQ(IntOf(e.body, 0), kProtocolMajor);
  // The client closes before the output is read to its end, because the program runs on until
  // then. The loop stops when ReadLine gives an empty string, and Wait then collects the exit
  // status.
  c.Close();
  std::string printed;
  for (std::string line = p.ReadLine(); !line.empty(); line = p.ReadLine()) printed += line + "\n";
  EXPECT_EQ(p.Wait(), 0);
  EXPECT_NE(printed.find("recv id=201001 GAME_CHECK_VERSION msg=1 reply=1 len=0"), std::string::npos) << printed;
  EXPECT_NE(printed.find("script done"), std::string::npos) << printed;
  std::ifstream in(log);
  std::stringstream written;
  written << in.rdbuf();
  // The sent line is looked for in the file given with --log, the received one in the printed
  // text, so both outputs are covered.
  EXPECT_NE(written.str().find("sent reply 10 MJ_RESULT_OK msg=1 len=28"), std::string::npos) << written.str();
}

TEST(GameServerProgram, AFailedStepEndsWithStatusOne) {
  GameServerProcess p;
  ASSERT_TRUE(p.Start(GAME_SERVER_PROGRAM, std::string(GAME_SERVER_SCRIPTS) + "/enter_empty.txt"));
  WireClient c;
  ASSERT_TRUE(c.Connect(p.Port()));
  ASSERT_TRUE(c.SendGreeting());
  ASSERT_TRUE(c.Send(GAME_ENTER, EnterBody(), true));  // the version check was due first
  EXPECT_EQ(c.Next(500).kind, WireEvent::Timeout);
  c.Close();
  // Status 1 means a script that failed; a script played to its end gives 0 and refused arguments
  // give 2.
  EXPECT_EQ(p.Wait(), 1);
}

TEST(GameServerProgram, RefusesBadArguments) {
  // The port and log cases name a good script, so that only the port above 65535 or the missing
  // log folder can be the cause.
  const std::vector<std::vector<std::string>> bad = {
      {"--script", "/nonexistent/script.txt"},
      {},
      {"--script", std::string(GAME_SERVER_SCRIPTS) + "/version_ok.txt", "--port", "70000"},
      {"--script", std::string(GAME_SERVER_SCRIPTS) + "/version_ok.txt", "--log", "/nonexistent/dir/server.log"},
      {"--frobnicate"},
  };
  for (const auto& args : bad) {
    GameServerProcess p;
    ASSERT_TRUE(p.Spawn(GAME_SERVER_PROGRAM, args));
    // The empty argument list has no args[0] to print.
    EXPECT_EQ(p.Wait(), 2) << (args.empty() ? "(none)" : args[0]);
  }
}

}  // namespace
}  // namespace game_server_test
