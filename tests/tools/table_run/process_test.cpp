// The game server, the fake lobby and the client as processes, started as
// `./dev run --headless` starts them: one hand on the quick clocks, then all
// three end by themselves.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/table_run/table_run.h"

namespace {

using table_run::Clock;

std::string Joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& l : lines) all += l + "\n";
  return all;
}

bool Has(const std::vector<std::string>& lines, const std::string& prefix) {
  for (const std::string& l : lines)
    if (l.rfind(prefix, 0) == 0) return true;
  return false;
}

TEST(TableProcess, OneQuickHandEndsAllThreeCleanly) {
  ::setenv("MJ_SOUND", "sink", 1);  // inherited by the lobby and the client
  const std::filesystem::path folder =
      std::filesystem::path(::testing::TempDir()) / ("table_process_" + std::to_string(::getpid()));
  table_run::Options o;
  o.buildDir = MJ_BUILD_DIR;
  o.tableFile = TABLE_FILE;
  o.advertDir = ADVERT_DIR;
  o.programDir = folder.string();
  o.headless = true;
  o.hands = 1;
  o.seconds = 300;  // the lobby's own bound, far beyond the test's deadline
  o.serverArgs = {"--seed", "7"};
  const Clock::time_point until = Clock::now() + std::chrono::seconds(240);
  table_run::Outcome out;
  std::vector<std::string> served, said;
  {
    table_run::Run run;
    std::string error;
    ASSERT_TRUE(run.Start(o, &error)) << error;
    EXPECT_GT(run.ClientPid(until), 0);
    out = run.Finish(std::chrono::seconds(60), until);
    served = run.Server().Lines();
    said = run.Lobby().Lines();
  }
  SCOPED_TRACE("server:\n" + Joined(served) + "lobby:\n" + Joined(said) + "client log:\n" +
               table_run::ClientLog(folder.string()));
  EXPECT_EQ(out.server, 0);
  EXPECT_EQ(out.lobby, 0);
  EXPECT_EQ(out.client, 0);
  EXPECT_TRUE(Has(said, "client ended status=0"));
  EXPECT_FALSE(Has(said, "stopping the client"));
  // The client entered, the hand ran to its result and nobody was refused.
  EXPECT_TRUE(Has(served, "sent reply 200500 GAME_ENTER_OK"));
  EXPECT_TRUE(Has(served, "hand 1 end "));
  EXPECT_TRUE(Has(served, "sent notify 211080 GAME_RESULT"));
  EXPECT_TRUE(Has(served, "table done"));
  EXPECT_FALSE(Has(served, "refuse "));
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
}

}  // namespace
