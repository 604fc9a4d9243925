// Caches of what a file or folder holds are checked with one stat: the same
// inode, size and times mean unchanged. A change within the clock's tick may
// leave the times alike, so a reading is kept only when the last change was
// `settle` older than the reading's start: any later change then gives later
// times, which a stat sees.
#pragma once

#include <sys/stat.h>
#include <time.h>

#include <chrono>
#include <cstdint>

namespace platform {

// The margin every cache of the layer uses.
constexpr std::chrono::nanoseconds kDefaultSettle = std::chrono::milliseconds(100);

inline int64_t Nanoseconds(const struct timespec& t) { return int64_t{t.tv_sec} * 1000000000 + t.tv_nsec; }

// The time now, for the start of a reading.
inline struct timespec ReadingStart() {
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return now;
}

// Whether `st`, the stat that identifies what was read, shows a last change old enough to keep the
// reading.
// Whole-second times come from a file system that keeps no finer ones (FAT keeps two seconds): a
// change must then be older by that much more.
inline bool ChangeSettled(const struct stat& st, const struct timespec& readingStart, std::chrono::nanoseconds settle) {
  if (st.st_mtim.tv_nsec == 0 && st.st_ctim.tv_nsec == 0) settle += std::chrono::seconds(2);
  const int64_t settledBy = Nanoseconds(readingStart) - settle.count();
  return Nanoseconds(st.st_mtim) < settledBy && Nanoseconds(st.st_ctim) < settledBy;
}

}  // namespace platform
