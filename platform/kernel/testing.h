// Test hooks of the kernel part: what tests set and count to see the layer's
// caches at work.
#pragma once

#include <chrono>
#include <cstddef>

namespace platform::testing {

// An ini file read is kept, parsed, while it is unchanged, once its last
// change is `settle` older than the reading (100 ms; a test that may count
// every file as settled must change files only in ways a stat sees). The
// count is of files read and parsed.
void SetProfileSettleTime(std::chrono::nanoseconds settle);
size_t ProfileFilesRead();

}  // namespace platform::testing
