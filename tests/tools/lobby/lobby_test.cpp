// The fake lobby: its options, the command line it gives, the snapshot it
// sends, and the program's answers to --help and to unknown arguments.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/platform/user/spawn.h"
#include "tools/lobby/lobby.h"

namespace {

lobby::ParseResult Parse(std::vector<const char*> args, lobby::Options* o, std::string* err) {
  args.insert(args.begin(), "lobby");
  return lobby::ParseArgs(static_cast<int>(args.size()), args.data(), o, err);
}

TEST(LobbyArgs, OptionsTable) {
  struct Case {
    std::vector<const char*> args;
    lobby::ParseResult result;
    const char* error;
  } cases[] = {
      {{"--client", "c"}, lobby::ParseResult::Run, ""},
      {{"--help"}, lobby::ParseResult::Help, ""},
      {{"--client", "c", "--help"}, lobby::ParseResult::Help, ""},
      {{}, lobby::ParseResult::Error, "--client is required"},
      {{"--client", "c", "--bogus"}, lobby::ParseResult::Error, "unknown argument --bogus"},
      {{"--client", "c", "stray"}, lobby::ParseResult::Error, "unknown argument stray"},
      {{"--client", "c", "--port"}, lobby::ParseResult::Error, "missing value for --port"},
      {{"--client", "c", "--port", "80x"}, lobby::ParseResult::Error, "not a number for --port: 80x"},
      {{"--client", "c", "--players", "9"}, lobby::ParseResult::Error, "--players must lie in 0..8 and --lookers in 0..63"},
      {{"--client", "c", "--lookers", "64"}, lobby::ParseResult::Error, "--players must lie in 0..8 and --lookers in 0..63"},
      {{"--client", "c", "--seconds", "-1"}, lobby::ParseResult::Error, "--seconds must lie in 0..86400"},
      {{"--client", "c", "--seconds", "86401"}, lobby::ParseResult::Error, "--seconds must lie in 0..86400"},
  };
  for (const auto& c : cases) {
    lobby::Options o;
    std::string err;
    EXPECT_EQ(Parse(c.args, &o, &err), c.result) << (c.args.empty() ? "" : c.args.back());
    EXPECT_EQ(err, c.error);
  }
}

TEST(LobbyArgs, ValuesAreTaken) {
  lobby::Options o;
  std::string err;
  ASSERT_EQ(Parse({"--client", "/x/mjclient", "--host", "h.example", "--port", "9000", "--game", "8", "--room", "4",
                   "--user", "77", "--table", "5", "--chair", "3", "--lookon", "1", "--players", "3", "--lookers",
                   "2", "--notice", "60", "--seconds", "9", "--exit-on-status", "--advert", "127.0.0.1:8080"},
                  &o, &err),
            lobby::ParseResult::Run);
  EXPECT_EQ(lobby::MakeCommandLine(o, 4321), "\"8|h.example|4|4321|0|77|5|3|1|1|麻将|9000\"");
  EXPECT_EQ(o.players, 3);
  EXPECT_EQ(o.lookers, 2);
  EXPECT_EQ(o.noticeSeconds, 60);
  EXPECT_EQ(o.seconds, 9);
  EXPECT_TRUE(o.exitOnStatus);
  EXPECT_EQ(o.client, "/x/mjclient");
  GameRoomRecord room;
  std::vector<BYTE> s = lobby::MakeSnapshot(o);
  std::memcpy(&room, s.data(), sizeof room);
  EXPECT_STREQ(room.szAdvertHost, "127.0.0.1:8080");
}

TEST(LobbySnapshot, LayoutOfRoomTableAndRecords) {
  lobby::Options o;
  o.players = 3;
  o.lookers = 2;
  o.lookOn = 1;
  o.chair = 2;
  o.noticeSeconds = 30;
  std::vector<BYTE> s = lobby::MakeSnapshot(o);
  ASSERT_EQ(s.size(), 620u + 320u * 6);
  GameRoomRecord room;
  GameTableRecord table;
  std::memcpy(&room, s.data(), sizeof room);
  std::memcpy(&table, s.data() + 444, sizeof table);
  EXPECT_EQ(room.nNoticePeriod, 30);
  EXPECT_EQ(table.nPlayerCount, 3);
  EXPECT_EQ(table.nLookOnCount, 3) << "the own looker-on record and two more";
  auto rec = [&s](int i) {
    GamePlayerRecord r;
    std::memcpy(&r, s.data() + 620 + 320 * i, sizeof r);
    return r;
  };
  for (int chair = 0; chair < 3; ++chair) {
    EXPECT_EQ(rec(chair).nChairNo, chair);
    EXPECT_EQ(rec(chair).nUserID, 1000 + chair) << "the own user looks on";
    EXPECT_EQ(rec(chair).nLookOn, 0);
  }
  EXPECT_EQ(rec(3).nUserID, 55);
  EXPECT_EQ(rec(3).nChairNo, 2);
  EXPECT_EQ(rec(3).nLookOn, 1);
  EXPECT_STREQ(rec(3).szUserName, "player55");
  EXPECT_EQ(rec(5).nUserID, 2001);
}

TEST(LobbyProgram, HelpAndUnknownArguments) {
  spawn::Child help = spawn::Start(LOBBY_PATH, {"--help"}, {"MJ_DISPLAY=headless"});
  EXPECT_EQ(help.Line(), "usage: lobby --client PATH [options]");
  EXPECT_EQ(help.Wait(), 0);
  spawn::Child bad = spawn::Start(LOBBY_PATH, {"--client", "x", "--frobnicate"}, {"MJ_DISPLAY=headless"});
  EXPECT_EQ(bad.Line(2000), "") << "nothing on standard output";
  EXPECT_EQ(bad.Wait(), 2);
  spawn::Child missing = spawn::Start(LOBBY_PATH, {"--client", "/nonexistent/mjclient"}, {"MJ_DISPLAY=headless"});
  EXPECT_NE(missing.Line().find("lobby window "), std::string::npos);
  EXPECT_EQ(missing.Wait(), 1) << "a client that cannot start ends the lobby";
}

}  // namespace
