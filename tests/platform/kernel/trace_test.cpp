/*
 * Checks that spans recorded while a scratch trace file exists can be read back with their names
 * and times, and that tracing is off once it is gone.
 */
#include "platform/kernel/trace.h"

#include <gtest/gtest.h>

#include "tests/common/trace_file.h"

namespace {

TEST(Trace, SpansGoToTheNamedFileOnlyWhileOneIsNamed) {
  {
    // Lives in its own block, so it is destroyed before the final check.
    tracefile::Scratch file("kernel_trace");
    ASSERT_TRUE(platform::trace::On());
    const uint64_t t0 = platform::trace::NowUs();
    platform::trace::Span("frame", t0, t0 + 1500);
    platform::trace::Span("sync-sound", 7, 8);
    const auto spans = file.Spans();
    ASSERT_EQ(spans.size(), 2u);
    EXPECT_EQ(spans[0].what, "frame");
    EXPECT_EQ(spans[0].start, t0);
    EXPECT_EQ(spans[0].end, t0 + 1500);
    EXPECT_EQ(file.Spans("sync-sound").size(), 1u);
  }
  EXPECT_FALSE(platform::trace::On());
}

}  // namespace
