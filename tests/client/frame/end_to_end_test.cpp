// Real processes: the scripted game server, the fake lobby and the client it
// starts headless. The client checks its version, enters the table, follows
// the notifications, and leaves when the lobby reports another player's exit.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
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

// The game server running a script, and the fake lobby that starts the
// headless client against it (commands on its input); their lines so far.
struct EndToEnd : ::testing::Test {
  void Open(const char* script) {
    server = spawn::Start(GAME_SERVER_PATH, {"--script", script});
    ASSERT_GT(server.pid, 0);
    ASSERT_TRUE(ReadUntil(server, "listen 127.0.0.1:", &served)) << Joined(served);
    const std::string port = served.back().substr(std::string("listen 127.0.0.1:").size());
    lobby = spawn::Start(LOBBY_PATH, {"--client", CLIENT_PATH, "--port", port, "--seconds", "60"},
                         {"MJ_DISPLAY=headless"}, /*withInput=*/true);
    ASSERT_GT(lobby.pid, 0);
    ASSERT_TRUE(ReadUntil(lobby, "send snapshot kind=1 bytes=1904 delivered", &said)) << Joined(said);
  }
  void TearDown() override {
    lobby.Kill();
    server.Kill();
  }
  // Reads to the client's end and the script's, then waits for both programs.
  void Close(bool* ended, bool* done) {
    *ended = ReadUntil(lobby, "client ended", &said);
    *done = ReadUntil(server, "script done", &served);
    lobby.Wait(10000);
    server.Wait(10000);
  }
  spawn::Child server, lobby;
  std::vector<std::string> served, said;
};

TEST_F(EndToEnd, TheClientEntersFollowsTheTableAndLeavesAtClose) {
  ASSERT_NO_FATAL_FAILURE(Open(RUN_TABLE_SCRIPT));
  // Once the table's last notification went out, another player leaves through the lobby.
  ASSERT_TRUE(ReadUntil(server, "sent notify 201160 GAME_START", &served)) << Joined(served);
  ASSERT_TRUE(lobby.Say("exit 1000 0"));
  bool ended = false, done = false;
  Close(&ended, &done);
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

// What the client's daily logs (beside the program) gained since this was made.
class LogTail {
 public:
  LogTail() {
    for (const auto& [path, size] : Sizes()) start_[path] = size;
  }
  std::string Added() const {
    std::string out;
    for (const auto& [path, size] : Sizes()) {
      const auto at = start_.find(path);
      std::ifstream in(path, std::ios::binary);
      in.seekg(static_cast<std::streamoff>(at == start_.end() ? 0 : at->second));
      out.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return out;
  }

 private:
  static std::map<std::string, uintmax_t> Sizes() {
    std::map<std::string, uintmax_t> out;
    const std::filesystem::path dir = std::filesystem::path(CLIENT_PATH).parent_path();
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("Game", 0) == 0 && name.find(".log") != std::string::npos)
        out[entry.path().string()] = entry.file_size();
    }
    return out;
  }
  std::map<std::string, uintmax_t> start_;
};

// The lobby shows a player, then its window goes (as when the lobby is
// closed or dies): the client has shown the details dialog, and then ends by
// itself with status 0, without a leave request or a status block.
TEST_F(EndToEnd, TheClientShowsDetailsAndEndsCleanlyWhenTheLobbyGoes) {
  const LogTail log;
  ASSERT_NO_FATAL_FAILURE(Open(LOBBY_GONE_SCRIPT));
  ASSERT_TRUE(ReadUntil(server, "sent reply 200500 GAME_ENTER_OK", &served)) << Joined(served);
  ASSERT_TRUE(lobby.Say("show 1000"));
  ASSERT_TRUE(ReadUntil(lobby, "send show kind=7 bytes=336 delivered", &said)) << Joined(said);
  ASSERT_TRUE(lobby.Say("vanish"));
  bool ended = false, done = false;
  Close(&ended, &done);
  SCOPED_TRACE("lobby:\n" + Joined(said) + "server:\n" + Joined(served));
  ASSERT_TRUE(ended);
  EXPECT_TRUE(done);
  EXPECT_EQ(said.back(), "client ended status=0");
  EXPECT_NE(log.Added().find("details: user 1000 shown"), std::string::npos) << log.Added();
  for (const std::string& line : said) EXPECT_EQ(line.rfind("recv status", 0), std::string::npos) << line;
  for (const std::string& line : served)
    EXPECT_TRUE(line.find("GAME_LEAVE") == std::string::npos && line.find("GAME_ASK_LEAVE") == std::string::npos)
        << line;
}

}  // namespace
