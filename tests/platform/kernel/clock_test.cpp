#include "platform/kernel/clock.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

struct ManualClock : ::testing::Test {
  void TearDown() override { platform::clock::SetReal(); }
};

TEST_F(ManualClock, TickCountWrapsAt32Bits) {
  platform::clock::SetManual(0xFFFFFFF0ull);
  DWORD before = GetTickCount();
  platform::clock::Advance(0x20);
  DWORD after = GetTickCount();
  EXPECT_EQ(after, 0x10u);
  EXPECT_EQ(static_cast<DWORD>(after - before), 0x20u);  // callers subtract as uint32
}

TEST_F(ManualClock, SleepAdvancesAndListenersHear) {
  platform::clock::SetManual(1000);
  int heard = 0;
  int id = platform::clock::AddChangeListener([&] { ++heard; });
  Sleep(250);
  EXPECT_EQ(GetTickCount(), 1250u);
  EXPECT_EQ(heard, 1);
  platform::clock::RemoveChangeListener(id);
  Sleep(1);
  EXPECT_EQ(heard, 1);
}

TEST_F(ManualClock, LocalTimeCrossesMidnight) {
  SYSTEMTIME base{2026, 12, 4, 10, 23, 59, 59, 0};
  platform::clock::SetManual(0, base);
  SYSTEMTIME st;
  GetLocalTime(&st);
  EXPECT_EQ(st.wDay, 10);
  EXPECT_EQ(st.wSecond, 59);
  platform::clock::Advance(1000);
  GetLocalTime(&st);
  EXPECT_EQ(st.wYear, 2026);
  EXPECT_EQ(st.wMonth, 12);
  EXPECT_EQ(st.wDay, 11);
  EXPECT_EQ(st.wHour, 0);
  EXPECT_EQ(st.wMinute, 0);
  EXPECT_EQ(st.wSecond, 0);
  EXPECT_EQ(st.wDayOfWeek, 5);  // 2026-12-11 is a Friday
}

TEST(RealClock, Advances) {
  DWORD a = GetTickCount();
  Sleep(20);
  EXPECT_GE(static_cast<DWORD>(GetTickCount() - a), 15u);
}

// A wait for a due time ends at RealTimeOf(due): the instant the clock begins
// to read it, neither before (the waiter finds nothing due) nor a part of a
// millisecond after. Sampled many times, so an instant off by a fraction of a
// millisecond shows: the samples span several readings.
TEST(RealClock, TheInstantOfAReadingIsWhenTheClockBeginsToReadIt) {
  using Steady = std::chrono::steady_clock;
  platform::clock::SetReal();
  const Steady::time_point end = Steady::now() + std::chrono::milliseconds(5);
  for (int i = 0; i < 2000 || Steady::now() < end; ++i) {
    const Steady::time_point before = Steady::now();
    const uint64_t ms = platform::clock::NowMs();
    const Steady::time_point after = Steady::now();
    ASSERT_LE(platform::clock::RealTimeOf(ms), after) << "sample " << i;
    ASSERT_GT(platform::clock::RealTimeOf(ms + 1), before) << "sample " << i;
  }
}

}  // namespace
