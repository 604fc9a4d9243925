/*
 * Turns an exit() in the middle of a test run into a failure. A GoogleTest listener records at
 * each stage what is running and in which process, and clears the running flag at the program's
 * end. The handler given to atexit() reads that state: if a run is still open in the same process
 * it prints the recorded text and ends with status 1, otherwise the exit goes on as asked.
 */
#include "tests/test_main/exit_guard.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace test_main {
namespace {

// What is running, for the message; written only by the listener.
char g_what[1024];
std::atomic<bool> g_running{false};
std::atomic<pid_t> g_pid{0};

// The text is written before the flag is set, so a set flag means there is a message; one too long
// for g_what is cut.
void Enter(const char* kind, const char* suite, const char* name) {
  std::snprintf(g_what, sizeof g_what, "%s%s%s%s", kind, suite, name[0] ? "." : "", name);
  g_pid.store(getpid());
  g_running.store(true);
}

class ExitGuardListener : public ::testing::EmptyTestEventListener {
  void OnTestProgramStart(const ::testing::UnitTest&) override {
    Enter("the environment's set-up or tear-down", "", "");
  }
  void OnTestSuiteStart(const ::testing::TestSuite& suite) override {
    Enter("the set-up or tear-down of suite ", suite.name(), "");
  }
  void OnTestStart(const ::testing::TestInfo& test) override { Enter("test ", test.test_suite_name(), test.name()); }
  void OnTestEnd(const ::testing::TestInfo& test) override {
    Enter("the set-up or tear-down of suite ", test.test_suite_name(), "");
  }
  void OnTestSuiteEnd(const ::testing::TestSuite&) override {
    Enter("the environment's set-up or tear-down", "", "");
  }
  void OnTestProgramEnd(const ::testing::UnitTest&) override { g_running.store(false); }
};

void OnExit() {
  if (!g_running.load() || g_pid.load() != getpid()) return;  // a fork's child, a death test's fast child
  // The re-executed child of a "threadsafe" death test is meant to exit.
  if (!GTEST_FLAG_GET(internal_run_death_test).empty()) return;
  // _exit() flushes no stdio buffers, so pending output is written first.
  std::fflush(nullptr);
  std::fprintf(stderr,
               "\n[  FAILED  ] %s: exit() was called before it finished, so the rest of it never ran;"
               " the exit status is made 1.\n",
               g_what);
  std::fflush(stderr);
  // Calling exit() again inside an exit handler is undefined behaviour.
  _exit(1);
}

}  // namespace

void InstallExitGuard() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  ::testing::UnitTest::GetInstance()->listeners().Append(new ExitGuardListener);
  std::atexit(OnExit);
}

}  // namespace test_main
