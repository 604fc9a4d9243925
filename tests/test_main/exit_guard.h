// Fails a test that ends its process with exit() before it finished: a
// fatal path that exits with status 0 would otherwise look like a pass.
#pragma once

namespace test_main {

// Registers the listener and the exit handler; call once, after
// testing::InitGoogleTest and before RUN_ALL_TESTS.
void InstallExitGuard();

}  // namespace test_main
