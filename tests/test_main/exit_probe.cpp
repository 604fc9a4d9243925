// Tests the guard's own test runs one at a time in a child process: some end
// their process midway on purpose, so this program is never a test itself.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace {

TEST(Probe, EndsNormally) { SUCCEED(); }

TEST(Probe, ExitsMidTest) {
  std::exit(0);
  ADD_FAILURE() << "never reached";
}

TEST(Probe, ExpectExitPasses) { EXPECT_EXIT(std::exit(0), ::testing::ExitedWithCode(0), ""); }

TEST(Probe, ForkedChildExits) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) std::exit(0);
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

class ProbeSuiteSetUp : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { std::exit(0); }
};

TEST_F(ProbeSuiteSetUp, NeverRuns) { ADD_FAILURE() << "never reached"; }

}  // namespace
