// The game server, the fake lobby and the client as processes, started as
// `./dev run --headless` starts them: one hand on the quick clocks, then all
// three end by themselves. The client finds the lobby's files beside the lobby
// program: its GameHall.ini sends the game connection through a real HTTP
// proxy, and a robot's tagged chat line finds its emoticon.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/net/proxy/servers.h"
#include "tools/relay/relay.h"
#include "tools/table_run/table_run.h"

namespace {

using table_run::Clock;

std::string Joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& l : lines) all += l + "\n";
  return all;
}

// The index of the first line starting with `prefix`, -1 for none.
int Find(const std::vector<std::string>& lines, const std::string& prefix) {
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i].rfind(prefix, 0) == 0) return static_cast<int>(i);
  return -1;
}

bool Has(const std::vector<std::string>& lines, const std::string& prefix) { return Find(lines, prefix) >= 0; }

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(TableProcess, OneQuickHandEndsAllThreeCleanly) {
  ::unsetenv("MJ_SOUND");  // the sound layer chooses for itself, as in `./dev run`
  const std::filesystem::path folder =
      std::filesystem::path(::testing::TempDir()) / ("table_process_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder / "lobby");
  proxytest::ServerProcess proxy;
  ASSERT_TRUE(proxytest::StartTinyproxy(proxy, {"user secret"})) << proxy.error();
  std::ofstream(folder / "lobby" / "GameHall.ini", std::ios::binary)
      << "[PROXY]\r\nNeed=1\r\nHost=127.0.0.1\r\nPort=" << proxy.port()
      << "\r\nSock=4\r\nUser=user\r\npwd=secret\r\n";  // 4: HTTP CONNECT
  // The default table, where one robot greets with an emoticon the lobby has and another names one it lacks.
  std::ofstream(folder / "table.txt", std::ios::binary)
      << ReadFile(TABLE_FILE) << "say 1 hello all<><z=1>\nsay 2 <><z=99>\n";
  table_run::Options o;
  o.buildDir = MJ_BUILD_DIR;
  o.tableFile = (folder / "table.txt").string();
  o.advertDir = ADVERT_DIR;
  o.programDir = (folder / "game").string();
  o.lobbyDir = (folder / "lobby").string();
  o.headless = true;
  o.hands = 1;
  o.seconds = 300;  // the lobby's own bound, far beyond the test's deadline
  o.serverArgs = {"--seed", "7"};
  const Clock::time_point until = Clock::now() + std::chrono::seconds(240);
  table_run::Outcome out;
  std::vector<std::string> served, said;
  int port = 0;
  {
    table_run::Run run;
    std::string error;
    ASSERT_TRUE(run.Start(o, &error)) << error;
    EXPECT_GT(run.ClientPid(until), 0);
    port = run.Port();
    out = run.Finish(std::chrono::seconds(60), until);
    served = run.Server().Lines();
    said = run.Lobby().Lines();
  }
  const std::string log = table_run::ClientLog((folder / "game").string());
  SCOPED_TRACE("server:\n" + Joined(served) + "lobby:\n" + Joined(said) + "client log:\n" + log);
  EXPECT_EQ(out.server, 0);
  EXPECT_EQ(out.lobby, 0);
  EXPECT_EQ(out.client, 0);
  EXPECT_TRUE(Has(said, "client ended status=0"));
  EXPECT_FALSE(Has(said, "stopping the client"));
  // The client entered, the hand began only then (its dice and deal shown), ran to its result and nobody was refused.
  const int entered = Find(served, "sent reply 200500 GAME_ENTER_OK");
  EXPECT_GE(entered, 0);
  EXPECT_GT(Find(served, "hand 1 start "), entered) << "the hand began before the client was at the table";
  EXPECT_TRUE(Has(served, "hand 1 end "));
  EXPECT_TRUE(Has(served, "sent notify 211080 GAME_RESULT"));
  EXPECT_TRUE(Has(served, "table done"));
  EXPECT_FALSE(Has(served, "refuse "));
  // GameHall.ini was read from the lobby's folder: the game connection went through its proxy.
  EXPECT_NE(proxy.Log().find("CONNECT 127.0.0.1:" + std::to_string(port) + " HTTP"), std::string::npos)
      << proxy.Log();
  // Both chat lines reached the chat pane; only the emoticon the lobby lacks was missed.
  EXPECT_TRUE(Has(served, "sent notify 201210 GAME_CHAT"));
  EXPECT_NE(log.find("emoticon 99 has no picture"), std::string::npos);
  EXPECT_EQ(log.find("emoticon 1 has no picture"), std::string::npos);
  // No sound device was probed for: the headless client chose SDL's silent driver.
  for (const std::string& l : said) EXPECT_EQ(l.find("ALSA"), std::string::npos) << l;
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
}

// The network between the client and its server goes silent mid-hand, right
// after the client drew: the client's next request gets no answer, its
// recovery none either, and it ends by itself after its one box, with status
// 0 and the lobby told.
TEST(TableProcess, ASilentNetworkMidHandEndsTheClientByItself) {
  ::unsetenv("MJ_SOUND");
  const std::filesystem::path folder =
      std::filesystem::path(::testing::TempDir()) / ("table_silent_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder / "lobby");
  tcp_relay::Relay relay;
  table_run::Options o;
  o.buildDir = MJ_BUILD_DIR;
  o.tableFile = TABLE_FILE;
  o.programDir = (folder / "game").string();
  o.lobbyDir = (folder / "lobby").string();
  o.headless = true;
  o.seconds = 300;
  o.serverArgs = {"--seed", "7"};
  o.route = [&](int port) { return relay.Start(static_cast<uint16_t>(port)) ? relay.Port() : 0; };
  // A request's 10 s, three refreshes' 10 s and 3 s each, the box's 10 s, and the start.
  const Clock::time_point until = Clock::now() + std::chrono::seconds(200);
  table_run::Outcome out;
  std::vector<std::string> served, said;
  bool silent = false;
  size_t quiet = 0;
  {
    table_run::Run run;
    std::string error;
    ASSERT_TRUE(run.Start(o, &error)) << error;
    silent = run.Server().WaitForLine("move chair=0 draw", until);
    if (silent) {
      relay.GoSilent();
      quiet = run.Lobby().Lines().size();
    }
    // The lobby reports the client's end as it sees it; nobody stops the client here.
    run.Lobby().WaitForLine("client ended", until);
    out = run.Finish(std::chrono::seconds(10), until);
    served = run.Server().Lines();
    said = run.Lobby().Lines();
  }
  relay.Stop();
  const std::string log = table_run::ClientLog((folder / "game").string());
  SCOPED_TRACE("server:\n" + Joined(served) + "lobby:\n" + Joined(said) + "client log:\n" + log);
  ASSERT_TRUE(silent) << "the client never drew";
  EXPECT_EQ(out.client, 0);
  EXPECT_EQ(out.lobby, 0);
  EXPECT_FALSE(Has(said, "stopping the client"));
  const std::vector<std::string> after(said.begin() + static_cast<std::ptrdiff_t>(std::min(quiet, said.size())),
                                       said.end());
  EXPECT_TRUE(Has(after, "recv status kind=2")) << "the lobby was told";
  // One recovery: its three refreshes, and no other.
  size_t refreshes = 0;
  for (size_t at = log.find("request 201140 failed"); at != std::string::npos;
       at = log.find("request 201140 failed", at + 1))
    ++refreshes;
  EXPECT_EQ(refreshes, 3u);
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
}

// The player closes the client while the server still has hands to play:
// they wait for him, so the run ends with the lobby and stops the server
// instead of waiting for it.
TEST(TableProcess, AClientClosedBeforeItsHandsEndsTheRun) {
  const std::filesystem::path folder =
      std::filesystem::path(::testing::TempDir()) / ("table_process_quit_" + std::to_string(::getpid()));
  table_run::Options o;
  o.buildDir = MJ_BUILD_DIR;
  o.tableFile = TABLE_FILE;
  o.programDir = (folder / "game").string();
  o.headless = true;
  o.hands = 3;
  o.seconds = 300;
  o.serverArgs = {"--seed", "7"};
  const Clock::time_point until = Clock::now() + std::chrono::seconds(240);
  table_run::Run run;
  std::string error;
  ASSERT_TRUE(run.Start(o, &error)) << error;
  ASSERT_TRUE(run.Server().WaitForLine("hand 1 start", until)) << Joined(run.Server().Lines());
  run.Lobby().Say("quit");  // the lobby's window goes: the client ends by itself
  const table_run::Outcome out = run.Finish(std::chrono::seconds(60), until);
  EXPECT_LT(Clock::now(), until) << "the run waited for hands nobody would play";
  EXPECT_TRUE(run.Server().Ended());
  EXPECT_NE(out.server, 0) << "the server was stopped before its hands";
  EXPECT_FALSE(Has(run.Server().Lines(), "hand 2 start")) << Joined(run.Server().Lines());
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
}

}  // namespace
