// The exit guard on a child program: a test that calls exit(0) midway fails
// with its name on stderr; death tests of either style, a fork's child and a
// test that ends normally stay silent and pass.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace {

struct ProbeRun {
  int status = -1;  // the exit status, -1 when it did not exit
  std::string output;
};

// Runs the probe with the arguments, its stdout and stderr both read to the end.
ProbeRun Probe(const std::vector<std::string>& args) {
  ProbeRun run;
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return run;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
  std::vector<std::string> all{EXIT_PROBE};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, EXIT_PROBE, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[1]);
  if (spawned == 0) {
    char buf[4096];
    ssize_t n;
    while ((n = read(pipeFds[0], buf, sizeof buf)) > 0) run.output.append(buf, static_cast<size_t>(n));
    int status = 0;
    if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.status = WEXITSTATUS(status);
  }
  close(pipeFds[0]);
  return run;
}

TEST(ExitGuard, OnlyAnExitBeforeTheEndFails) {
  struct Case {
    const char* filter;
    const char* style;
    int status;
    const char* names;  // what the guard's line must name, or nullptr for no line
  };
  const Case cases[] = {
      {"Probe.ExitsMidTest", "fast", 1, "test Probe.ExitsMidTest"},
      {"ProbeSuiteSetUp.*", "fast", 1, "the set-up or tear-down of suite ProbeSuiteSetUp"},
      {"Probe.ExpectExitPasses", "fast", 0, nullptr},
      {"Probe.ExpectExitPasses", "threadsafe", 0, nullptr},
      {"Probe.ForkedChildExits", "fast", 0, nullptr},
      {"Probe.EndsNormally", "fast", 0, nullptr},
  };
  const std::string line = "exit() was called before it finished";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.filter) + " " + c.style);
    const ProbeRun run = Probe({std::string("--gtest_filter=") + c.filter, std::string("--gtest_death_test_style=") + c.style});
    EXPECT_EQ(run.status, c.status) << run.output;
    if (c.names) {
      EXPECT_NE(run.output.find(std::string("[  FAILED  ] ") + c.names + ": " + line), std::string::npos)
          << run.output;
      EXPECT_EQ(run.output.find("never reached"), std::string::npos) << run.output;
    } else {
      EXPECT_EQ(run.output.find(line), std::string::npos) << run.output;
      EXPECT_NE(run.output.find("[  PASSED  ] 1 test."), std::string::npos) << run.output;
    }
  }
}

}  // namespace
