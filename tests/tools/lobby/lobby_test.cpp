// The fake lobby: its options, the command line it gives, the snapshot it
// sends, and the program's answers to --help and to unknown arguments.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/kernel/gbk.h"
#include "tests/platform/user/spawn.h"
#include "tools/lobby/lobby.h"

namespace {

// Puts the program name in front, since ParseArgs() takes an argc and argv pair as main() gets
// them.
lobby::ParseResult Parse(std::vector<const char*> args, lobby::Options* o, std::string* err) {
  args.insert(args.begin(), "lobby");
  return lobby::ParseArgs(static_cast<int>(args.size()), args.data(), o, err);
}

// Each numeric limit is probed just outside its range: 9 players, 64 lookers, and -1 and 86401
// seconds. `--help` wins even without `--client`, so the check for a missing client must not come
// before it.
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
    // Fresh for each row, so that no value or error text carries over from the row before.
    lobby::Options o;
    std::string err;
    // back() on an empty vector is undefined, and one row has no arguments at all.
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
  // The double quotes are part of the string. Game, host and room come first, then the 4321 passed
  // in here; user 77, table 5 and chair 3 follow further on, and the port is last.
  EXPECT_EQ(lobby::MakeCommandLine(o, 4321), "\"8|h.example|4|4321|0|77|5|3|1|1|麻将|9000\"");
  EXPECT_EQ(o.players, 3);
  EXPECT_EQ(o.lookers, 2);
  EXPECT_EQ(o.noticeSeconds, 60);
  EXPECT_EQ(o.seconds, 9);
  EXPECT_TRUE(o.exitOnStatus);
  EXPECT_EQ(o.client, "/x/mjclient");
  GameRoomRecord room;
  std::vector<BYTE> s = lobby::MakeSnapshot(o);
  // The room record lies at the very start of the snapshot. It is copied out rather than cast in
  // place, because the byte vector promises no alignment for it.
  std::memcpy(&room, s.data(), sizeof room);
  EXPECT_STREQ(room.szAdvertHost, "127.0.0.1:8080");
}

// Pins the byte layout: the room at 0, the table at 444, and from 620 on one record of 320 bytes
// per person, seated players before lookers-on.
TEST(LobbySnapshot, LayoutOfRoomTableAndRecords) {
  lobby::Options o;
  o.players = 3;
  o.lookers = 2;
  o.lookOn = 1;
  o.chair = 2;
  o.noticeSeconds = 30;
  std::vector<BYTE> s = lobby::MakeSnapshot(o);
  // Six records: three seated players, the own user looking on, and two more lookers-on, which
  // makes 620 + 1920 = 2540 bytes.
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
  // The own user comes right after the seated players, at 620 + 320 * 3 = 1580. No user was set
  // above, so 55 is the default, and chair 2 is the one being watched.
  EXPECT_EQ(rec(3).nUserID, 55);
  EXPECT_EQ(rec(3).nChairNo, 2);
  EXPECT_EQ(rec(3).nLookOn, 1);
  EXPECT_STREQ(rec(3).szUserName, "player55");
  EXPECT_EQ(rec(5).nUserID, 2001);
}

// The expected values come from loading the same file a second time, so the file may change
// without this test, as long as it names a client chair. `--user 9` is there to show that the file
// overrides it.
TEST(LobbyArgs, TheTableFileSeatsTheSnapshot) {
  lobby::Options o;
  std::string err;
  const std::string file = std::string(TABLE_FILES) + "/table.txt";
  ASSERT_EQ(Parse({"--client", "c", "--user", "9", "--table-file", file.c_str()}, &o, &err), lobby::ParseResult::Run) << err;
  game_server::TableConfig t;
  ASSERT_TRUE(game_server::LoadTableFile(file, &t, &err)) << err;
  EXPECT_EQ(o.user, t.seats[t.clientChair].user) << "the file names the own user";
  EXPECT_EQ(o.chair, t.clientChair);
  EXPECT_EQ(o.room, t.room);
  EXPECT_EQ(o.table, t.table);
  EXPECT_EQ(o.game, t.game);
  const std::vector<BYTE> s = lobby::MakeSnapshot(o);
  // With all four chairs taken, a record's index is also its chair number.
  for (int chair = 0; chair < 4; ++chair) {
    GamePlayerRecord r;
    std::memcpy(&r, s.data() + 620 + 320 * chair, sizeof r);
    EXPECT_EQ(r.nUserID, t.seats[chair].user);
    EXPECT_EQ(r.nChairNo, chair);
    EXPECT_EQ(r.nFaceID, t.seats[chair].face);
    EXPECT_EQ(r.nVoiceKind, t.seats[chair].voice);
    EXPECT_EQ(r.nSilver, t.seats[chair].deposit);
    // The table file is UTF-8, while the snapshot carries names in GBK.
    EXPECT_EQ(std::string(r.szUserName), platform::Utf8ToGbk(t.seats[chair].name));
  }
  const std::string robots = std::string(TABLE_FILES) + "/robots.txt";
  EXPECT_EQ(Parse({"--client", "c", "--table-file", robots.c_str()}, &o, &err), lobby::ParseResult::Error);
  EXPECT_NE(err.find("no client chair"), std::string::npos);
}

// An error in a single line names that line, while one about the whole table, such as a missing
// chair or a user seated twice, has no line number.
TEST(TableFile, BadFilesSayWhy) {
  const std::string seats = "seat 0 1 a 0 0 5\nseat 1 2 b 0 0 5\nseat 2 3 c 0 0 5\n";
  const struct {
    std::string text;
    const char* error;
  } cases[] = {
      {seats + "seat 3 4 d 0 0 5\n", ""},
      {seats, "no seat line for chair 3"},
      {seats + "seat 3 1 d 0 0 5\n", "user 1 sits twice"},
      {seats + "seat 2 4 d 0 0 5\n", "line 4: chair 2 twice"},
      {seats + "seat 4 4 d 0 0 5\n", "line 4: bad seat line"},
      {seats + "seat 3 4 d 0 0 -5\n", "line 4: bad number in seat line"},
      {seats + "seat 3 4 d 0 0 5x\n", "line 4: bad number in seat line"},
      {"client 4\n" + seats, "line 1: bad client"},
      {"colour red\n", "line 1: unknown key colour"},
      {seats + "seat 3 4 " + std::string(32, 'n') + " 0 0 5\n", "line 4: name longer than 31 bytes"},
      {seats + "seat 3 4 d 0 0 5\nsay 1 hi <z=3>\n", ""},
      {seats + "seat 3 4 d 0 0 5\nsay 1 " + std::string(61, 'x') + "\n", ""},
      {seats + "seat 3 4 d 0 0 5\nsay 1 " + std::string(62, 'x') + "\n", "line 5: chat text longer than 61 bytes"},
      {seats + "seat 3 4 d 0 0 5\nsay 1\n", "line 5: bad say line"},
      {seats + "seat 3 4 d 0 0 5\nsay 4 hi\n", "line 5: bad say line"},
      {seats + "seat 3 4 d 0 0 5\nsay 0 hi\n", "chair 0 is the client's: only robots say lines"},
  };
  for (const auto& c : cases) {
    game_server::TableConfig t;
    std::string err;
    // An empty error text marks a case that must parse. The length limits are tried at the edge:
    // 61 bytes of chat pass and 62 fail, and a name of 32 bytes is one too long.
    EXPECT_EQ(game_server::ParseTableFile(c.text, &t, &err), *c.error == 0) << c.text;
    EXPECT_EQ(err, c.error) << c.text;
  }
  // The text is the rest of the line, inner spaces kept, the line's end and trailing blanks not.
  game_server::TableConfig t;
  std::string err;
  ASSERT_TRUE(game_server::ParseTableFile(seats + "seat 3 4 d 0 0 5\nsay 2  大家 好<z=3>  \r\nsay 1 a\n", &t, &err))
      << err;
  // Lines keep the file's order, so chair 2 comes before chair 1 here. The two blanks before the
  // text are dropped as well.
  ASSERT_EQ(t.says.size(), 2u);
  EXPECT_EQ(t.says[0].chair, 2);
  EXPECT_EQ(t.says[0].text, "大家 好<z=3>");
  EXPECT_EQ(t.says[1].text, "a");
}

// The exit status tells the endings apart: 0 for help, 2 for bad arguments, 1 for a client that
// cannot be started. The path is not checked with the arguments, so the lobby still reports its
// window before that last failure.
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
