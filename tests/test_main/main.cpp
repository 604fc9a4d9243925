// The main of every test program of the tree: GoogleTest with the exit guard.
#include <gtest/gtest.h>

#include "tests/test_main/exit_guard.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  test_main::InstallExitGuard();
  return RUN_ALL_TESTS();
}
