// Real processes: the scripted game server, the fake lobby and the client it
// starts headless. The client checks its version, enters the table, follows
// the notifications, and leaves when the lobby reports another player's exit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/platform/user/spawn.h"

namespace {

// Lines of `child` up to and including the first that starts with `prefix`; false at the end of its output.
bool ReadUntil(spawn::Child& child, const std::string& prefix, std::vector<std::string>* lines) {
  for (std::string line = child.Line(30000); !line.empty(); line = child.Line(30000)) {
    lines->push_back(line);
    if (line.rfind(prefix, 0) == 0) return true;
  }
  return false;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const auto& l : lines) all += l + "\n";
  return all;
}

TEST(EndToEnd, TheClientEntersFollowsTheTableAndLeavesAtClose) {
  spawn::Child server = spawn::Start(GAME_SERVER_PATH, {"--script", RUN_TABLE_SCRIPT});
  ASSERT_GT(server.pid, 0);
  std::vector<std::string> served;
  ASSERT_TRUE(ReadUntil(server, "listen 127.0.0.1:", &served)) << Joined(served);
  const std::string port = served.back().substr(std::string("listen 127.0.0.1:").size());

  spawn::Child lobby =
      spawn::Start(LOBBY_PATH, {"--client", CLIENT_PATH, "--port", port, "--seconds", "60"}, {"MJ_DISPLAY=headless"},
                   /*withInput=*/true);
  ASSERT_GT(lobby.pid, 0);
  std::vector<std::string> said;
  ASSERT_TRUE(ReadUntil(lobby, "send snapshot kind=1 bytes=1904 delivered", &said)) << Joined(said);
  // Once the table's last notification went out, another player leaves through the lobby.
  ASSERT_TRUE(ReadUntil(server, "sent notify 201160 GAME_START", &served)) << Joined(served);
  ASSERT_TRUE(lobby.Say("exit 1000 0"));
  const bool ended = ReadUntil(lobby, "client ended", &said);
  const bool done = ReadUntil(server, "script done", &served);
  lobby.Wait(10000);
  server.Wait(10000);
  SCOPED_TRACE("lobby:\n" + Joined(said) + "server:\n" + Joined(served));
  ASSERT_TRUE(ended);
  ASSERT_TRUE(done);

  auto at = [](const std::vector<std::string>& lines, const std::string& prefix) {
    for (size_t i = 0; i < lines.size(); ++i)
      if (lines[i].rfind(prefix, 0) == 0) return static_cast<int>(i);
    return -1;
  };
  const int version = at(served, "recv id=201001 GAME_CHECK_VERSION");
  const int enter = at(served, "recv id=200110 GAME_ENTER");
  const int ask = at(served, "step 10: expect GAME_ASK_LEAVE");
  const int leave = at(served, "step 12: expect GAME_LEAVE");
  const int closed = at(served, "closed by peer");
  for (int i : {version, enter, ask, leave, closed}) ASSERT_GE(i, 0);
  EXPECT_LT(version, enter);
  EXPECT_LT(enter, ask);
  EXPECT_LT(ask, leave);
  EXPECT_LT(leave, closed);
  // The close reports to the lobby: an ended game, no lost clock.
  EXPECT_GE(at(said, "recv status kind=2 "), 0);
}

}  // namespace
