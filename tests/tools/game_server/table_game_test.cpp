// The table mode's hands without a network: four robots, or three and a
// client played by the test, on the manual clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include <string>
#include <vector>

#include "client/protocol/game_protocol.h"
#include "platform/kernel/clock.h"
#include "rules/mj_variant_logic.h"
#include "rules/records.h"
#include "rules/tiles.h"
#include "tests/common/fuzz_seeds.h"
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

template <typename T>
std::vector<uint8_t> Raw(const T& t) {
  const auto* p = reinterpret_cast<const uint8_t*>(&t);
  return std::vector<uint8_t>(p, p + sizeof t);
}

// The client at chair 0 enters the table, as its start-up does.
void Enter(TableGame& game, const TableConfig& config, int messageId) {
  EnterGameRequest enter{};
  enter.nUserId = config.seats[0].user;
  game.OnClientMessage(GAME_ENTER, messageId, true, Raw(enter));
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
  // Runs the table until `done`, jumping the clock to each due step (at
  // least `minStep` ms).
  template <class Done>
  static void RunUntil(TableGame& game, Done done, int maxSteps, const std::vector<std::string>& log,
                       int minStep = 0) {
    for (int step = 0; step < maxSteps && !done(); ++step) {
      const int wait = game.Tick();
      if (done()) break;
      ASSERT_GE(wait, 0) << "the table waits for nothing at step " << step << Tail(log);
      platform::clock::Advance(static_cast<uint64_t>(std::max(wait, minStep)));
    }
    ASSERT_TRUE(done()) << Tail(log);
  }
  // Until it has played its hands.
  static void RunUntilFinished(TableGame& game, int maxSteps, const std::vector<std::string>& log) {
    RunUntil(game, [&] { return game.Finished(); }, maxSteps, log);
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

// A client shows its opening (dice, deal, flowers) before it can move: the
// first move of the hand, a robot's or the client's time-out, waits for the
// deal time; a table of robots alone does not wait.
TEST_F(ManualClock, TheFirstMoveWaitsForTheClientsOpening) {
  struct Case {
    int clientChair, dealMs;
    uint64_t earliest, latest;  // of the first move after the start, ms
  } cases[] = {{0, 5000, 5000, 7100}, {0, 0, 0, 2100}, {-1, 5000, 0, 2100}};
  for (const Case& c : cases) {
    SCOPED_TRACE("client chair " + std::to_string(c.clientChair) + ", deal " + std::to_string(c.dealMs));
    TableConfig config = Robots(1000000);
    config.clientChair = c.clientChair;
    TableSettings s;
    s.seed = 3;
    s.hands = 1;
    s.discardSeconds = 2;
    s.thinkMs = 100;
    s.openingPauseMs = 0;
    s.autoStart = true;
    s.dealMs = c.dealMs;
    uint64_t started = 0, firstMove = 0;
    std::vector<std::string> log;
    TableGame game(config, s, [](int, bool, int, const std::vector<uint8_t>&) {}, [&](const std::string& line) {
      log.push_back(line);
      if (line.rfind("hand 1 start", 0) == 0) started = platform::clock::NowMs();
      const bool move = line.rfind("move ", 0) == 0 || line.rfind("timeout ", 0) == 0;
      if (move && firstMove == 0) firstMove = platform::clock::NowMs();
    });
    if (c.clientChair >= 0) {
      game.ClientConnected();
      Enter(game, config, 1);
    }
    for (int step = 0; step < 1000 && firstMove == 0; ++step) {
      const int wait = game.Tick();
      if (firstMove != 0) break;  // a client's time-out leaves the table waiting for it
      ASSERT_GE(wait, 0) << Tail(log);
      platform::clock::Advance(static_cast<uint64_t>(std::max(wait, 1)));
    }
    ASSERT_NE(started, 0u) << Tail(log);
    ASSERT_NE(firstMove, 0u) << Tail(log);
    EXPECT_GE(firstMove - started, c.earliest) << Tail(log);
    EXPECT_LE(firstMove - started, c.latest) << Tail(log);
  }
}

// A client entering between a discard and the next draw finds the seat that
// draws next on turn in the image, with the claim window's state.
TEST_F(ManualClock, TheImageInTheClaimWindowNamesTheSeatThatDrawsNext) {
  TableConfig config = Robots(1000000);
  config.clientChair = 0;
  TableSettings s;
  s.seed = 9;
  s.hands = 1;
  s.thinkMs = 100;
  s.dealMs = 0;
  s.openingPauseMs = 0;
  s.autoStart = true;
  std::vector<std::string> log;
  std::vector<uint8_t> image;
  TableGame game(
      config, s,
      [&](int id, bool reply, int, const std::vector<uint8_t>& body) {
        if (reply && id == GAME_ENTER_OK) image = body;
      },
      [&](const std::string& line) { log.push_back(line); });
  // The client enters and goes at once: the server plays its chair meanwhile.
  game.ClientConnected();
  Enter(game, config, 1);
  game.Tick();
  ASSERT_TRUE(game.HandRunning()) << Tail(log);
  game.ClientGone();
  // Until chair 1, who plays just before the client, has discarded.
  const CMJVariantLogic& t = game.Logic();
  for (int step = 0; step < 5000; ++step) {
    game.Tick();
    if (game.HandRunning() && (t.m_dwState & MJ_STATE_CLAIM) && t.m_nTurnSeat == 1) break;
    platform::clock::Advance(50);
  }
  ASSERT_TRUE(game.HandRunning() && (t.m_dwState & MJ_STATE_CLAIM) && t.m_nTurnSeat == 1) << Tail(log);
  game.ClientConnected();
  image.clear();
  Enter(game, config, 2);
  ASSERT_EQ(image.size(), kEnterGameReplySize);
  EnterGameReply reply;
  InitEnterGameReply(reply);
  ASSERT_EQ(ReadEnterGameReply(image.data(), image.size(), reply), kEnterGameReplySize);
  EXPECT_EQ(reply.head.nTurnSeat, 0);
  EXPECT_EQ(reply.head.nState & 0x100, 0) << "no seat is to discard";
  EXPECT_EQ(reply.head.nState & 1, 1);
}

// A seated client is at the table once it has entered on its connection: only
// then does a hand start, even with auto-start. There its time-out is sent to
// it and it moves itself, however late (no move of the server's refuses it),
// unless it reports the table idle; a client away is played for after the
// grace, and one coming back gets a whole clock from its entry.
TEST_F(ManualClock, AClientAtTheTableMovesItselfAndIsPlayedForOnlyWhenAway) {
  TableConfig config = Robots(1000000);
  config.clientChair = 0;
  TableSettings s;
  s.seed = 21;
  s.hands = 1;
  s.discardSeconds = 2;
  s.claimSeconds = 1;
  s.thinkMs = 100;
  s.dealMs = 0;
  s.openingPauseMs = 0;
  s.autoStart = true;
  std::vector<std::string> log;
  std::vector<uint64_t> timeouts;  // when each time-out notice went out
  TableGame game(
      config, s,
      [&](int id, bool reply, int, const std::vector<uint8_t>&) {
        if (!reply && id == MJ_TURN_TIMEOUT) timeouts.push_back(platform::clock::NowMs());
      },
      [&](const std::string& line) { log.push_back(line); });
  const auto has = [&](const std::string& prefix) {
    return std::any_of(log.begin(), log.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
  };
  const auto run = [&](uint64_t ms) {
    for (uint64_t t = 0; t < ms; t += 50) {
      game.Tick();
      platform::clock::Advance(50);
    }
  };
  const CMJVariantLogic& t = game.Logic();
  const auto clientsMove = [&] {
    const bool draw = (t.m_dwState & MJ_STATE_CLAIM) && t.NextSeat(t.m_nTurnSeat) == 0;
    return draw || ((t.m_dwState & MJ_STATE_TURN) && t.m_nTurnSeat == 0);
  };

  game.ClientConnected();
  run(10000);
  EXPECT_FALSE(has("hand 1 start")) << "a hand started before the client entered" << Tail(log);
  Enter(game, config, 1);
  run(50);
  ASSERT_TRUE(has("hand 1 start")) << Tail(log);

  // The client's time runs out; a minute later the server still has not moved for it.
  RunUntil(game, [&] { return !timeouts.empty(); }, 20000, log);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(clientsMove());
  const size_t lines = log.size();
  run(60000);
  EXPECT_EQ(log.size(), lines) << "the table moved on without the client" << Tail(log);
  // Its own move, late as it is, is taken: a draw when it has to, then a discard.
  const GameRequestHeader head{config.seats[0].user, 0, 0, 0};
  if (t.m_dwState & MJ_STATE_CLAIM) {
    MJDrawRequest draw{};
    draw.head = head;
    draw.nSenderChairNo = 0;
    draw.nSenderUserId = head.nUserId;
    game.OnClientMessage(MJ_DRAW, 2, true, Raw(draw));
  }
  int hand[64];
  const int held = t.GetOwnHand(0, hand, 64);
  ASSERT_GT(held, 0);
  MJDiscardRequest discard{};
  discard.head = head;
  discard.nSenderChairNo = 0;
  discard.nSenderUserId = head.nUserId;
  discard.nChosen = 1;
  discard.nTileCount = 1;
  std::fill(std::begin(discard.nTiles), std::end(discard.nTiles), -1);
  discard.nTiles[0] = hand[held - 1];
  std::vector<uint8_t> body = Raw(discard);
  body.resize(static_cast<size_t>(DiscardRequestBytes(1)));
  game.OnClientMessage(MJ_DISCARD, 3, true, body);
  EXPECT_TRUE(has("move chair=0 discard tile=" + std::to_string(hand[held - 1]))) << Tail(log);
  EXPECT_FALSE(has("refuse")) << Tail(log);
  EXPECT_FALSE(has("auto chair=0")) << Tail(log);

  // Away, its chair is played for once its time and the grace are over.
  game.ClientGone();
  RunUntil(game, [&] { return has("auto chair=0"); }, 20000, log);
  if (HasFatalFailure()) return;
  // Back once its time is up again, inside the grace: its clock starts over at the entry.
  const auto warnings = [&] { return std::count(log.begin(), log.end(), std::string("timeout chair=0")); };
  const auto warned = warnings();
  RunUntil(game, [&] { return warnings() > warned; }, 20000, log);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(game.HandRunning() && clientsMove()) << Tail(log);
  game.ClientConnected();
  timeouts.clear();
  Enter(game, config, 4);
  const uint64_t entered = platform::clock::NowMs();
  RunUntil(game, [&] { return !timeouts.empty(); }, 20000, log);
  if (HasFatalFailure()) return;
  EXPECT_GE(timeouts[0] - entered, 1000u * s.discardSeconds) << Tail(log);
}

TEST_F(ManualClock, AHandStartsAtTheClocksFirstMillisecond) {
  platform::clock::SetManual(0);
  TableSettings s;
  s.seed = 5;
  s.hands = 1;
  s.openingPauseMs = 0;
  std::vector<std::string> log;
  TableGame game(Robots(1000000), s, nullptr, [&](const std::string& line) { log.push_back(line); });
  RunUntilFinished(game, 20000, log);
}

// Without auto-start each hand waits for the client's start, also the second:
// entering starts nothing, a passive client's first hand runs out on its idle
// reports, and the next hand begins only once the client asks again.
TEST_F(ManualClock, WithoutAutoStartEachHandWaitsForTheClientsStart) {
  TableConfig config = Robots(1000000);
  config.clientChair = 0;
  TableSettings s;
  s.seed = 11;
  s.hands = 2;
  s.discardSeconds = 2;
  s.claimSeconds = 1;
  s.thinkMs = 100;
  s.dealMs = 0;
  s.openingPauseMs = 500;
  std::vector<std::string> log;
  std::vector<int> sent;
  TableGame game(
      config, s,
      [&](int id, bool reply, int, const std::vector<uint8_t>&) {
        if (!reply) sent.push_back(id);
      },
      [&](const std::string& line) { log.push_back(line); });
  game.ClientConnected();
  Enter(game, config, 1);
  const auto starts = [&] {
    return std::count_if(log.begin(), log.end(), [](const std::string& line) {
      return line.rfind("hand ", 0) == 0 && line.find(" start ") != std::string::npos;
    });
  };
  const auto run = [&](uint64_t ms) {
    for (uint64_t t = 0; t < ms; t += 50) {
      game.Tick();
      platform::clock::Advance(50);
    }
  };
  const int32_t start[8] = {config.seats[0].user, 0, 0, 0, 0, 0, 0, 0};
  const std::vector<uint8_t> startBody(reinterpret_cast<const uint8_t*>(start),
                                       reinterpret_cast<const uint8_t*>(start + 8));
  run(5000);
  EXPECT_EQ(starts(), 0) << "nothing starts before the client asks" << Tail(log);
  game.OnClientMessage(GAME_START, 2, false, startBody);
  // The client takes no move: each time-out it is sent, it reports the table idle.
  int messageId = 10;
  for (int step = 0; step < 20000 && game.Results().empty(); ++step) {
    const size_t before = sent.size();
    const int wait = game.Tick();
    if (std::find(sent.begin() + static_cast<long>(before), sent.end(), MJ_TURN_TIMEOUT) != sent.end())
      game.OnClientMessage(MJ_IDLE_REPORT, ++messageId, true, startBody);
    platform::clock::Advance(static_cast<uint64_t>(std::max(wait, 1)));
  }
  ASSERT_FALSE(game.Results().empty()) << Tail(log);
  ASSERT_EQ(game.Results().size(), 1u) << Tail(log);
  ASSERT_EQ(starts(), 1);
  ASSERT_FALSE(game.HandRunning());
  // Well past the opening pause: the table waits with its result shown.
  run(10 * s.openingPauseMs + 5000);
  EXPECT_EQ(starts(), 1) << "the second hand began without the client's start" << Tail(log);
  EXPECT_EQ(std::count(sent.begin(), sent.end(), GAME_STARTED), 1);
  game.OnClientMessage(GAME_START, 3, false, startBody);
  run(100);
  EXPECT_EQ(starts(), 2) << Tail(log);
  EXPECT_TRUE(game.HandRunning());
  EXPECT_EQ(std::count(sent.begin(), sent.end(), GAME_STARTED), 2);
}

}  // namespace
}  // namespace game_server_test

namespace game_server_test {
namespace {

// One record of the table fuzz target's input (fuzz/game_server_table).
void Record(std::vector<uint8_t>& out, int32_t id, uint8_t flags, uint8_t steps, const std::vector<uint8_t>& body) {
  const uint16_t length = static_cast<uint16_t>(body.size());
  const size_t at = out.size();
  out.resize(at + 8);
  std::memcpy(out.data() + at, &id, 4);
  out[at + 4] = flags;
  out[at + 5] = steps;
  std::memcpy(out.data() + at + 6, &length, 2);
  out.insert(out.end(), body.begin(), body.end());
}

using TableFuzzSeeds = ManualClock;

TEST_F(TableFuzzSeeds, CommittedSeedsAreWhatTheBuildersMake) {
  constexpr uint8_t kReply = 1, kHead = 2;
  GameHeaderRequest head{};
  MJDrawRequest draw{};
  draw.nSenderChairNo = 0;
  draw.nSenderUserId = 1001;
  MJDiscardRequest discard{};
  discard.nChosen = 1;
  discard.nTileCount = 1;
  std::fill(std::begin(discard.nTiles), std::end(discard.nTiles), -1);
  discard.nTiles[0] = 5;
  std::vector<uint8_t> discardBody = Raw(discard);
  discardBody.resize(static_cast<size_t>(DiscardRequestBytes(1)));
  MJClaimRequest claim{};
  claim.nChair = 1;
  claim.nTile = 40;
  claim.nTiles[0] = 41;
  claim.nTiles[1] = 42;
  claim.nTiles[2] = -1;
  claim.nKind = 1;
  MJHuRequest hu{};
  hu.nFromChair = 0;
  hu.nTile = 7;
  hu.nKind = HU_SELF_DRAWN;
  EnterGameRequest enter{};
  enter.nUserId = 1001;
  enter.nRoomId = 7;
  enter.nTableNo = 3;

  std::vector<uint8_t> turn, claims, generic;
  Record(turn, GAME_START, kHead, 0, Raw(head));
  Record(turn, MJ_DRAW, kHead | kReply, 5, Raw(draw));
  Record(turn, MJ_DISCARD, kHead | kReply, 1, discardBody);
  Record(turn, MJ_DRAW, kHead, 30, Raw(draw));
  Record(turn, MJ_DISCARD, kHead, 30, discardBody);
  Record(claims, GAME_START, kHead, 0, Raw(head));
  Record(claims, MJ_PENG_CALL, kHead, 10, Raw(claim));
  Record(claims, MJ_PENG, kHead | kReply, 0, Raw(claim));
  Record(claims, MJ_KONG_CALL, kHead | kReply, 3, Raw(claim));
  Record(claims, MJ_EXPOSED_KONG, kHead | kReply, 0, Raw(claim));
  Record(claims, MJ_ADDED_KONG, kHead | kReply, 0, Raw(claim));
  Record(claims, MJ_CONCEALED_KONG, kHead | kReply, 0, Raw(claim));
  std::vector<uint8_t> pass = Raw(claim);
  pass.resize(sizeof(MJPassRequest));
  Record(claims, MJ_PASS, kHead, 2, pass);
  Record(claims, MJ_HU, kHead | kReply, 20, Raw(hu));
  Record(generic, GAME_ENTER, kReply, 0, Raw(enter));
  Record(generic, GAME_CHECK_VERSION, kReply, 0, {});
  Record(generic, GAME_ASK_LEAVE, kHead | kReply, 0, Raw(head));
  Record(generic, GAME_START, kHead, 0, Raw(head));
  Record(generic, GAME_ENTER, kReply, 50, Raw(enter));
  Record(generic, GAME_REFRESH_DATA, kHead | kReply, 0, Raw(head));
  Record(generic, MJ_IDLE_REPORT, kHead | kReply, 100, Raw(head));
  Record(generic, MJ_GAME_NOTICE, kHead, 0, Raw(head));
  Record(generic, GAME_LEAVE, 0, 0, std::vector<uint8_t>(96, 0));
  test_seeds::CheckSeeds(std::string(TABLE_FUZZ_SEED_DIR) + "/game_server_table",
                         {{"turn", turn}, {"claims", claims}, {"generic", generic}});
}

// The client's side of a hand under way, as the client's fuzz targets read
// it: the notifications the server sent the client's chair (records of id,
// 16-bit length and body), and the table image its enter and refresh replies
// carry at that moment.
TEST_F(TableFuzzSeeds, TheClientsSideOfAHandIsWhatTheServerSends) {
  TableConfig config = Robots(1000000);
  config.clientChair = 0;
  config.seats[0].user = 1001;
  TableSettings s;
  s.seed = 21;
  s.hands = 1;
  s.thinkMs = 100;
  s.dealMs = 0;
  s.openingPauseMs = 0;
  s.autoStart = true;
  std::vector<std::string> log;
  std::vector<uint8_t> notifications, image;
  const auto put = [](std::vector<uint8_t>& out, int32_t id, const std::vector<uint8_t>& body) {
    const uint16_t n = static_cast<uint16_t>(std::min<size_t>(body.size(), 0xFFFF));
    const uint8_t* idBytes = reinterpret_cast<const uint8_t*>(&id);
    out.insert(out.end(), idBytes, idBytes + 4);
    out.push_back(static_cast<uint8_t>(n));
    out.push_back(static_cast<uint8_t>(n >> 8));
    out.insert(out.end(), body.begin(), body.begin() + n);
  };
  TableGame game(
      config, s,
      [&](int id, bool reply, int, const std::vector<uint8_t>& body) {
        if (reply)
          image = body;
        else
          put(notifications, id, body);
      },
      [&](const std::string& line) { log.push_back(line); });
  game.ClientConnected();
  // A hand starts only with the client at the table; back on a connection of
  // its own without entering, it is played for by its time-outs.
  Enter(game, config, 1);
  for (int step = 0; step < 1000 && !game.HandRunning(); ++step) {
    game.Tick();
    platform::clock::Advance(50);
  }
  ASSERT_TRUE(game.HandRunning()) << Tail(log);
  game.ClientGone();
  game.ClientConnected();
  // Until a dozen moves are on the table, the client's time-outs among them.
  int moves = 0;
  for (int step = 0; step < 20000 && moves < 12; ++step) {
    game.Tick();
    moves = static_cast<int>(std::count_if(log.begin(), log.end(), [](const std::string& l) {
      return l.rfind("move ", 0) == 0 || l.rfind("auto ", 0) == 0;
    }));
    platform::clock::Advance(50);
  }
  ASSERT_TRUE(game.HandRunning()) << Tail(log);
  ASSERT_GE(moves, 12) << Tail(log);
  EnterGameRequest enter{};
  enter.nUserId = 1001;
  game.OnClientMessage(GAME_ENTER, 1, true, Raw(enter));
  ASSERT_EQ(image.size(), kEnterGameReplySize);
  std::vector<uint8_t> entered = image;
  GameHeaderRequest head{};
  head.head.nUserId = 1001;
  game.OnClientMessage(GAME_REFRESH_DATA, 2, true, Raw(head));
  ASSERT_EQ(image.size(), kEnterGameReplySize);

  // The hand's id is random: a fixed one in its place keeps the seeds the same from run to run.
  const std::string id(reinterpret_cast<const char*>(image.data()), strnlen(reinterpret_cast<const char*>(image.data()), 32));
  ASSERT_FALSE(id.empty());
  for (std::vector<uint8_t>* bytes : {&notifications, &image, &entered})
    for (auto at = bytes->begin(); (at = std::search(at, bytes->end(), id.begin(), id.end())) != bytes->end();)
      at = std::fill_n(at, id.size(), static_cast<uint8_t>('7'));

  // The restore target: a flags byte (1 enter, 2 looking on), a code byte, the image.
  const auto restore = [](uint8_t flags, const std::vector<uint8_t>& img) {
    std::vector<uint8_t> out{flags, 0};
    out.insert(out.end(), img.begin(), img.end());
    return out;
  };
  // The replies target: the notifications, then a lost request's recovery
  // answered with the refresh image (record 1 queues a reply, record 2 moves).
  std::vector<uint8_t> session = notifications;
  std::vector<uint8_t> reply(4);
  const int32_t ok = MJ_RESULT_OK;
  std::memcpy(reply.data(), &ok, 4);
  reply.insert(reply.end(), image.begin(), image.end());
  put(session, 1, reply);
  put(session, 2, {12});
  test_seeds::CheckSeeds(TABLE_FUZZ_SEED_DIR, {{"table_restore/enter_mid_hand", restore(1, entered)},
                                              {"table_restore/refresh_mid_hand", restore(0, image)},
                                              {"table_restore/look_on_mid_hand", restore(3, entered)},
                                              {"table_notify/server_hand", notifications},
                                              {"table_replies/server_hand_refresh", session}});
}

}  // namespace
}  // namespace game_server_test
