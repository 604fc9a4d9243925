// The table mode's hands without a network: four robots, or three and a
// client played by the test, on the manual clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/protocol/game_protocol.h"
#include "platform/kernel/clock.h"
#include "rules/records.h"
#include "rules/tiles.h"
#include "tools/game_server/table_game.h"

namespace game_server_test {
namespace {

using game_server::TableConfig;
using game_server::TableGame;
using game_server::TableSettings;

TableConfig Robots(int deposit) {
  TableConfig c;
  c.clientChair = -1;
  for (int chair = 0; chair < 4; ++chair) {
    c.seats[chair].user = 2001 + chair;
    c.seats[chair].name = "robot" + std::to_string(chair);
    c.seats[chair].deposit = deposit;
  }
  return c;
}

std::string Tail(const std::vector<std::string>& log) {
  std::string out;
  for (size_t i = log.size() > 20 ? log.size() - 20 : 0; i < log.size(); ++i) out += "\n  " + log[i];
  return out;
}

struct ManualClock : ::testing::Test {
  void SetUp() override { platform::clock::SetManual(1000000); }
  void TearDown() override {
    platform::clock::SetReal();
    InstallTileCodingHooks(DefaultTileCodingHooks());
  }
  // Runs the table until it has played its hands, jumping the clock to each due step.
  static void RunUntilFinished(TableGame& game, int maxSteps, const std::vector<std::string>& log) {
    for (int step = 0; step < maxSteps && !game.Finished(); ++step) {
      const int wait = game.Tick();
      if (game.Finished()) break;
      ASSERT_GE(wait, 0) << "the table waits for nothing at step " << step << Tail(log);
      platform::clock::Advance(static_cast<uint64_t>(wait));
    }
    ASSERT_TRUE(game.Finished());
  }
};

TEST_F(ManualClock, FourRobotsPlayManyHandsThatAllEndAndBalance) {
  struct Case {
    unsigned seed;
    int discardSeconds, claimSeconds, thinkMs;
  } cases[] = {{1, 15, 8, 700}, {77, 2, 1, 0}, {4242, 5, 3, 250}};
  for (const Case& c : cases) {
    SCOPED_TRACE("seed " + std::to_string(c.seed));
    TableSettings s;
    s.seed = c.seed;
    s.hands = 60;
    s.discardSeconds = c.discardSeconds;
    s.claimSeconds = c.claimSeconds;
    s.thinkMs = c.thinkMs;
    s.openingPauseMs = 500;
    std::vector<std::string> refusals, log;
    int sends = 0;
    TableGame game(
        Robots(1000000000), s, [&](int, bool, int, const std::vector<uint8_t>&) { ++sends; },
        [&](const std::string& line) {
          log.push_back(line);
          if (line.rfind("refuse", 0) == 0) refusals.push_back(line);
        });
    RunUntilFinished(game, 200000, log);
    if (HasFatalFailure()) return;
    EXPECT_EQ(sends, 0) << "nothing goes out without a client";
    EXPECT_EQ(game.RobotRefusals(), 0);
    for (const std::string& r : refusals) ADD_FAILURE() << r;
    int wins = 0, drawn = 0, moneyMoved = 0;
    for (size_t h = 0; h < game.Results().size(); ++h) {
      const game_server::HandResult& r = game.Results()[h];
      SCOPED_TRACE("hand " + std::to_string(h + 1));
      int points = 0, silver = 0;
      for (int chair = 0; chair < 4; ++chair) {
        points += r.points[chair];
        silver += r.silver[chair] + r.fees[chair];
        moneyMoved += r.silver[chair] > 0 ? r.silver[chair] : 0;
        EXPECT_EQ(r.fees[chair], s.fixedFee);
      }
      EXPECT_EQ(points, 0);
      EXPECT_EQ(silver, 0);
      EXPECT_GT(r.moves, 4);
      if (r.resultFlags == RESULT_FLAG_DRAWN) {
        ++drawn;
        EXPECT_EQ(r.winner, -1);
      } else {
        ++wins;
        EXPECT_TRUE(r.resultFlags & (RESULT_FLAG_SELF_DRAWN | RESULT_FLAG_ROB_KONG)) << std::hex << r.resultFlags;
        EXPECT_FALSE(r.resultFlags & RESULT_FLAG_WIN_ON_DISCARD) << "the variant has no discard wins";
        EXPECT_GE(r.winner, 0);
      }
    }
    EXPECT_GT(wins, 0);
    EXPECT_GT(drawn, 0);
    EXPECT_GT(moneyMoved, 0);
  }
}

}  // namespace
}  // namespace game_server_test
