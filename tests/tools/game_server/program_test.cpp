// The server as the program other tests and people start.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "tests/tools/game_server/fixture.h"

extern char** environ;

namespace game_server_test {
namespace {

// Starts the program with its stdout on a pipe.
struct Program {
  pid_t pid = -1;
  FILE* out = nullptr;

  bool Start(std::vector<std::string> args) {
    int fds[2];
    if (::pipe(fds) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    args.insert(args.begin(), GAME_SERVER_PROGRAM);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int r = posix_spawn(&pid, GAME_SERVER_PROGRAM, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    out = ::fdopen(fds[0], "r");
    return r == 0 && out;
  }
  std::string ReadLine() {
    char buf[4096];
    return out && std::fgets(buf, sizeof buf, out) ? std::string(buf) : std::string();
  }
  int Wait() {
    int status = 0;
    ::waitpid(pid, &status, 0);
    pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  ~Program() {
    if (pid > 0) {
      ::kill(pid, SIGTERM);
      Wait();
    }
    if (out) std::fclose(out);
  }
};

TEST(GameServerProgram, HelpDescribesTheUse) {
  Program p;
  ASSERT_TRUE(p.Start({"--help"}));
  EXPECT_NE(p.ReadLine().find("usage: game_server --script FILE"), std::string::npos);
  EXPECT_EQ(p.Wait(), 0);
}

TEST(GameServerProgram, ServesAScriptAndEndsWhenTheClientCloses) {
  Program p;
  ASSERT_TRUE(p.Start({"--script", std::string(GAME_SERVER_SCRIPTS) + "/version_ok.txt"}));
  const std::string first = p.ReadLine();
  int port = 0;
  ASSERT_EQ(std::sscanf(first.c_str(), "listen 127.0.0.1:%d", &port), 1) << first;
  WireClient c;
  ASSERT_TRUE(c.Connect(port));
  ASSERT_TRUE(c.SendGreeting());
  const WireEvent e = c.Request(GAME_CHECK_VERSION, {});
  ASSERT_EQ(e.kind, WireEvent::Reply);
  EXPECT_EQ(IntOf(e.body, 0), kProtocolMajor);
  c.Close();
  std::string all;
  for (std::string line = p.ReadLine(); !line.empty(); line = p.ReadLine()) all += line;
  EXPECT_NE(all.find("recv id=201001 GAME_CHECK_VERSION msg=1 reply=1 len=0"), std::string::npos) << all;
  EXPECT_NE(all.find("script done"), std::string::npos) << all;
  EXPECT_EQ(p.Wait(), 0);
}

TEST(GameServerProgram, RefusesABadScript) {
  Program p;
  ASSERT_TRUE(p.Start({"--script", "/nonexistent/script.txt"}));
  EXPECT_EQ(p.Wait(), 2);
}

}  // namespace
}  // namespace game_server_test
