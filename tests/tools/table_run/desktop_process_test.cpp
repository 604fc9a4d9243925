// The client as a process on a real X server (Xvfb with openbox, started by
// the test): against a port where no server listens it ends with status 0
// and no sanitizer report, run after run; at the robot table it ends cleanly
// when the X server goes away, telling the lobby first.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/common/xvfb.h"
#include "tools/table_run/table_run.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using table_run::Clock;

// A loopback port nobody listens on.
int ClosedPort() {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t n = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
  close(s);
  return ntohs(a.sin_port);
}

// Sanitizer reports go to files in `folder` (none means none was made).
std::vector<std::string> ReportEnvironment(const fs::path& folder) {
  auto with = [](const char* name, const std::string& add) {
    const char* now = std::getenv(name);
    return std::string(name) + "=" + (now && *now ? std::string(now) + ":" : std::string()) + add;
  };
  return {with("ASAN_OPTIONS", "log_path=" + (folder / "asan").string()),
          with("UBSAN_OPTIONS", "log_path=" + (folder / "ubsan").string())};
}

// The reports among those files (the leak checker also writes which of its
// suppressions it used, which is no report).
std::string Reports(const fs::path& folder) {
  std::string all;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) {
    const std::string name = e.path().filename().string();
    if (name.rfind("asan", 0) != 0 && name.rfind("ubsan", 0) != 0) continue;
    std::FILE* f = std::fopen(e.path().c_str(), "r");
    std::string text;
    char buf[4096];
    size_t n;
    while (f && (n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    if (f) std::fclose(f);
    if (text.find("ERROR:") != std::string::npos || text.find("runtime error") != std::string::npos)
      all += name + ":\n" + text + "\n";
  }
  return all;
}

struct Child {
  pid_t pid = -1;
  int out = -1;
  std::string said;
};

Child StartClient(const std::string& program, const std::string& commandLine, const std::vector<std::string>& more) {
  Child c;
  int fds[2];
  if (pipe(fds) != 0) return c;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 2);
  posix_spawn_file_actions_addclose(&fa, fds[0]);
  std::vector<std::string> vars = more;
  for (char** e = environ; *e; ++e) {
    bool replaced = false;
    for (const std::string& m : more) replaced = replaced || std::strncmp(*e, m.c_str(), m.find('=') + 1) == 0;
    if (!replaced) vars.emplace_back(*e);
  }
  std::vector<char*> envp;
  for (std::string& v : vars) envp.push_back(v.data());
  envp.push_back(nullptr);
  std::string p = program, arg = commandLine;
  char* argv[] = {p.data(), arg.data(), nullptr};
  if (posix_spawn(&c.pid, p.c_str(), &fa, nullptr, argv, envp.data()) != 0) c.pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  close(fds[1]);
  c.out = fds[0];
  fcntl(c.out, F_SETFL, O_NONBLOCK);
  return c;
}

// Reads what the child says until it ends; its exit status, -1 when it was
// killed (a signal, or still running at `until`).
int Finish(Child& c, Clock::time_point until) {
  int status = 0;
  for (;;) {
    char buf[1024];
    ssize_t n;
    while ((n = read(c.out, buf, sizeof buf)) > 0) c.said.append(buf, static_cast<size_t>(n));
    pid_t r = waitpid(c.pid, &status, WNOHANG);
    if (r == c.pid) break;
    if (Clock::now() > until) {
      kill(c.pid, SIGKILL);
      waitpid(c.pid, &status, 0);
      close(c.out);
      return -1;
    }
    pollfd p{c.out, POLLIN, 0};
    poll(&p, 1, 50);
  }
  char buf[1024];
  ssize_t n;
  while ((n = read(c.out, buf, sizeof buf)) > 0) c.said.append(buf, static_cast<size_t>(n));
  close(c.out);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class DesktopProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::path(::testing::TempDir()) / ("desktop_process_" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_ / "reports");
    std::string error;
    ASSERT_TRUE(x_.Start(1024, 768, true, &error)) << error;
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }
  std::vector<std::string> Environment() {
    std::vector<std::string> env = ReportEnvironment(folder_ / "reports");
    env.push_back("DISPLAY=" + x_.Display());
    env.push_back("MJ_DISPLAY=sdl");
    env.push_back("MJ_SOUND=sink");
    return env;
  }
  table_run::Options Options() {
    table_run::Options o;
    o.buildDir = MJ_BUILD_DIR;
    o.tableFile = TABLE_FILE;
    o.programDir = (folder_ / "game").string();
    o.lobbyDir = (folder_ / "lobby").string();
    return o;
  }

  fs::path folder_;
  xvfb::Server x_;
};

// The connection fails, the wait dialog shows its text on the screen for two
// seconds, the lobby would be told and the program ends: 20 times, four at a
// time on one screen, each with status 0 and no report.
TEST_F(DesktopProcess, AgainstAClosedPortTheClientEndsCleanlyEveryTime) {
  table_run::Options o = Options();
  std::string error;
  ASSERT_TRUE(table_run::PlaceClient(o, &error)) << error;
  const std::string program = o.programDir + "/mjclient";
  const std::string line = "12|127.0.0.1|7|0|0|1001|3|0|0|1|table|" + std::to_string(ClosedPort());
  int ended = 0;
  for (int round = 0; round < 5; ++round) {
    std::vector<Child> runs;
    for (int i = 0; i < 4; ++i) runs.push_back(StartClient(program, line, Environment()));
    for (Child& c : runs) {
      ASSERT_GT(c.pid, 0);
      const int status = Finish(c, Clock::now() + std::chrono::seconds(120));
      EXPECT_EQ(status, 0) << "run " << ended << " said:\n" << c.said;
      EXPECT_EQ(c.said.find("Sanitizer"), std::string::npos) << c.said;
      EXPECT_EQ(c.said.find("runtime error"), std::string::npos) << c.said;
      ++ended;
    }
  }
  EXPECT_EQ(ended, 20);
  EXPECT_EQ(Reports(folder_ / "reports"), "");
}

// At the robot table (no hand running), the X server goes away: the client
// closes as its close button would close it, tells the lobby, and ends with
// status 0 and no report.
TEST_F(DesktopProcess, WhenTheXServerGoesAwayTheClientEndsAndTellsTheLobby) {
  table_run::Options o = Options();
  o.autoStart = false;  // an idle table: leaving asks nothing
  o.seconds = 300;
  o.env = Environment();
  const Clock::time_point until = Clock::now() + std::chrono::seconds(240);
  table_run::Run run;
  std::string error;
  ASSERT_TRUE(run.Start(o, &error)) << error;
  const pid_t client = run.ClientPid(until);
  ASSERT_GT(client, 0);
  ASSERT_NE(x_.WaitFor([&](const xvfb::TopWindow& tw) { return tw.pid == client && tw.inside.right > 600; }, 120), 0u)
      << "the frame never showed";
  ASSERT_TRUE(run.Lobby().WaitForLine("send snapshot", until)) << "the lobby never sent the table";
  std::string enter;
  size_t from = 0;
  for (; enter.find("GAME_ENTER") == std::string::npos; ++from)
    ASSERT_TRUE(run.Server().WaitForLine("recv id=", until, &from, &enter)) << "the client never entered";
  // The entered table on the screen: its view-init has come by the time the
  // lobby has the frame's window and the server has answered the enter.
  x_.Until([&] { return false; }, 2);
  x_.Kill();

  std::string ended;
  ASSERT_TRUE(run.Lobby().WaitForLine("client ended status=", Clock::now() + std::chrono::seconds(90), nullptr, &ended))
      << "the client went on without its display";
  EXPECT_EQ(ended, "client ended status=0");
  // The client's own output comes through the lobby's.
  EXPECT_TRUE(run.Lobby().WaitForLine("display: the X display was lost", Clock::now())) << "not by its display";
  EXPECT_TRUE(run.Lobby().WaitForLine("recv status kind=2", Clock::now())) << "the lobby was not told";
  run.Finish(std::chrono::seconds(10), Clock::now() + std::chrono::seconds(30));
  // Its end ran as usual: the settings went to its ini file.
  std::string ini;
  for (const auto& e : fs::directory_iterator(o.programDir))
    if (e.path().filename().string() == "Kelo.ini") {
      std::FILE* f = std::fopen(e.path().c_str(), "r");
      char buf[4096];
      size_t n = f ? std::fread(buf, 1, sizeof buf, f) : 0;
      if (f) std::fclose(f);
      ini.assign(buf, n);
    }
  EXPECT_NE(ini.find("QuickCatch="), std::string::npos) << "the settings were not saved: " << ini;
  const std::string log = table_run::ClientLog(o.programDir);
  EXPECT_EQ(Reports(folder_ / "reports"), "") << log;
}

}  // namespace
