// The one process clock behind GetTickCount, GetLocalTime, timer due times and
// Sleep. Tests switch it to manual and set or advance it; kernel waits,
// SendMessageTimeout and socket time-outs always use real time.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

#include "platform/types.h"

DWORD GetTickCount();  // ms since process start, wrapping at 2^32
void GetLocalTime(LPSYSTEMTIME st);
void GetSystemTime(LPSYSTEMTIME st);
void Sleep(DWORD ms);  // blocks without dispatching; advances a manual clock instead

namespace platform::clock {

// Milliseconds of the process clock (64-bit, never wraps).
uint64_t NowMs();
bool IsManual();
// The steady-clock instant at which the real clock reads `ms`: a wait for a
// due time ends there, not up to a millisecond later.
std::chrono::steady_clock::time_point RealTimeOf(uint64_t ms);
// Manual mode: the clock stands at `startMs` (and the local date at `localBase`
// plus the clock) until SetNow/Advance move it. Leaving manual mode resumes real time.
void SetManual(uint64_t startMs = 0);
void SetManual(uint64_t startMs, const SYSTEMTIME& localBase);
void SetReal();
void SetNow(uint64_t ms);
void Advance(uint64_t ms);

// Called after every change of a manual clock (on the changing thread), so that
// message queues waiting for a timer can look again. Returns an id for removal.
int AddChangeListener(std::function<void()> fn);
void RemoveChangeListener(int id);

}  // namespace platform::clock
