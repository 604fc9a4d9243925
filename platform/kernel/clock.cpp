/*
 * Serves tick counts, calendar time and sleeping from one shared state, which either follows the
 * steady clock or holds a millisecond count set by callers. On the manual clock, calendar time is
 * a base date plus that count, converted through milliseconds since 1970. On the real one it comes
 * from the system clock, independently of the tick count. Changes of mode or manual time are made
 * under the mutex, and listeners run after its release.
 */
#include "platform/kernel/clock.h"

#include <atomic>
#include <chrono>
#include <ctime>
#include <map>
#include <mutex>
#include <thread>

namespace {

using SteadyClock = std::chrono::steady_clock;

// Constructed on first use so that static initialisers may read the clock.
struct ClockState {
  std::mutex mu;
  SteadyClock::time_point start = SteadyClock::now();
  std::atomic<bool> manual{false};  // written under `mu`; the real clock is read without it
  uint64_t manualMs = 0;
  // The weekday precedes the day in this struct: Thursday, 1 January 2026, midnight.
  SYSTEMTIME localBase{2026, 1, 4, 1, 0, 0, 0, 0};
  int nextListener = 1;
  std::map<int, std::function<void()>> listeners;
};

ClockState& State() {
  static ClockState* s = new ClockState();  // never torn down: used after exit
  return *s;
}

uint64_t RealMs(ClockState& s) {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - s.start).count());
}

// Calls a copy of the listeners with the mutex free, because a listener that reads the clock or
// adds or removes listeners locks it again. One removed after the copy is taken still gets this
// call.
void Notify() {
  std::map<int, std::function<void()>> copy;
  {
    std::lock_guard<std::mutex> lock(State().mu);
    copy = State().listeners;
  }
  for (auto& [id, fn] : copy) fn();
}

// Days from 1970-01-01 for a civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Years run from March, so a leap day falls at the end: January and February belong to the year
  // before.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Day of the March-based year, from 0: 1 April gives (153 * 1 + 2) / 5 + 1 - 1 = 31.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int& y, unsigned& m, unsigned& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes out the leap days before dividing. The last day of an era, 146096, gives 145999 / 365 =
  // 399; without the final term it would give 400, a year too many.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t yy = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y = static_cast<int>(yy + (m <= 2));
}

void FromEpochMs(int64_t ms, SYSTEMTIME* st) {
  // Rounds towards the earlier day, so the rest is never negative: -1 ms is day -1 with 86399999
  // ms left, 23:59:59.999.
  int64_t days = ms >= 0 ? ms / 86400000 : (ms - 86399999) / 86400000;
  int64_t rest = ms - days * 86400000;
  int y;
  unsigned m, d;
  CivilFromDays(days, y, m, d);
  st->wYear = static_cast<WORD>(y);
  st->wMonth = static_cast<WORD>(m);
  st->wDay = static_cast<WORD>(d);
  st->wDayOfWeek = static_cast<WORD>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
  st->wHour = static_cast<WORD>(rest / 3600000);
  st->wMinute = static_cast<WORD>(rest / 60000 % 60);
  st->wSecond = static_cast<WORD>(rest / 1000 % 60);
  st->wMilliseconds = static_cast<WORD>(rest % 1000);
}

// The weekday field is ignored; the date alone decides.
int64_t ToEpochMs(const SYSTEMTIME& st) {
  return DaysFromCivil(st.wYear, st.wMonth, st.wDay) * 86400000 + st.wHour * 3600000LL +
         st.wMinute * 60000LL + st.wSecond * 1000LL + st.wMilliseconds;
}

}  // namespace

namespace platform::clock {

uint64_t NowMs() {
  ClockState& s = State();
  if (!s.manual) return RealMs(s);
  // The mode may have changed since the unlocked test, so it is read again together with the
  // count.
  std::lock_guard<std::mutex> lock(s.mu);
  return s.manual ? s.manualMs : RealMs(s);
}

std::chrono::steady_clock::time_point RealTimeOf(uint64_t ms) {
  return State().start + std::chrono::milliseconds(ms);
}

bool IsManual() {
  std::lock_guard<std::mutex> lock(State().mu);
  return State().manual;
}

void SetManual(uint64_t startMs) {
  SYSTEMTIME base{2026, 1, 4, 1, 0, 0, 0, 0};
  SetManual(startMs, base);
}

// The base is the local time at count 0, not at `startMs`: a start of 5000 with a midnight base
// reads 00:00:05.
void SetManual(uint64_t startMs, const SYSTEMTIME& localBase) {
  {
    std::lock_guard<std::mutex> lock(State().mu);
    State().manual = true;
    State().manualMs = startMs;
    State().localBase = localBase;
  }
  Notify();
}

// Real time kept running meanwhile, so the reading jumps to the time elapsed since the state's
// start.
void SetReal() {
  {
    std::lock_guard<std::mutex> lock(State().mu);
    State().manual = false;
  }
  Notify();
}

void SetNow(uint64_t ms) {
  {
    std::lock_guard<std::mutex> lock(State().mu);
    State().manualMs = ms;
  }
  Notify();
}

void Advance(uint64_t ms) {
  {
    std::lock_guard<std::mutex> lock(State().mu);
    State().manualMs += ms;
  }
  Notify();
}

// Ids count up and are not reused, so a stale id cannot remove a later listener.
int AddChangeListener(std::function<void()> fn) {
  std::lock_guard<std::mutex> lock(State().mu);
  int id = State().nextListener++;
  State().listeners[id] = std::move(fn);
  return id;
}

void RemoveChangeListener(int id) {
  std::lock_guard<std::mutex> lock(State().mu);
  State().listeners.erase(id);
}

}  // namespace platform::clock

DWORD GetTickCount() { return static_cast<DWORD>(platform::clock::NowMs()); }

namespace {

// On the manual clock local and system time are one: its base plus the time advanced.
bool ManualTime(LPSYSTEMTIME st) {
  ClockState& s = State();
  std::lock_guard<std::mutex> lock(s.mu);
  if (!s.manual) return false;
  FromEpochMs(ToEpochMs(s.localBase) + static_cast<int64_t>(s.manualMs), st);
  return true;
}

}  // namespace

void GetLocalTime(LPSYSTEMTIME st) {
  if (!st) return;
  if (ManualTime(st)) return;
  auto now = std::chrono::system_clock::now();
  std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm tm{};
  localtime_r(&t, &tm);
  st->wYear = static_cast<WORD>(tm.tm_year + 1900);
  st->wMonth = static_cast<WORD>(tm.tm_mon + 1);
  st->wDay = static_cast<WORD>(tm.tm_mday);
  st->wDayOfWeek = static_cast<WORD>(tm.tm_wday);
  st->wHour = static_cast<WORD>(tm.tm_hour);
  st->wMinute = static_cast<WORD>(tm.tm_min);
  st->wSecond = static_cast<WORD>(tm.tm_sec);
  // Taken from the same instant as the seconds, so the two cannot straddle a second boundary.
  st->wMilliseconds = static_cast<WORD>(
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
}

void GetSystemTime(LPSYSTEMTIME st) {
  if (!st) return;
  if (ManualTime(st)) return;
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::system_clock::now().time_since_epoch())
                .count();
  FromEpochMs(ms, st);
}

// On the manual clock the listeners have run by the time this returns, even for 0 ms.
void Sleep(DWORD ms) {
  if (platform::clock::IsManual()) {
    platform::clock::Advance(ms);
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}
