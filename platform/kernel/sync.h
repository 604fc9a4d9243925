// Events, waits, critical sections and interlocked operations. Waits use real
// time (never the manual test clock) and dispatch nothing.
#pragma once

#include <pthread.h>

#include <chrono>
#include <functional>

#include "platform/types.h"

constexpr DWORD INFINITE = 0xFFFFFFFF;
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_ABANDONED = 0x80;
constexpr DWORD WAIT_TIMEOUT = 258;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;
constexpr DWORD MAXIMUM_WAIT_OBJECTS = 64;

struct SECURITY_ATTRIBUTES {
  DWORD nLength;
  LPVOID lpSecurityDescriptor;
  BOOL bInheritHandle;
};
typedef SECURITY_ATTRIBUTES* LPSECURITY_ATTRIBUTES;

BOOL CloseHandle(HANDLE h);  // any kernel handle; a thread keeps running

// Names are accepted and ignored: events are never shared between processes.
HANDLE CreateEventA(LPSECURITY_ATTRIBUTES sa, BOOL manualReset, BOOL initialState, LPCSTR name);
inline constexpr auto& CreateEvent = CreateEventA;
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);

DWORD WaitForSingleObject(HANDLE h, DWORD timeoutMs);
// Only waitAll FALSE: WAIT_OBJECT_0 + the lowest signalled index.
DWORD WaitForMultipleObjects(DWORD n, const HANDLE* handles, BOOL waitAll, DWORD timeoutMs);

// Recursive: the owning thread may enter again and leaves as often as it entered.
struct CRITICAL_SECTION {
  pthread_mutex_t mutex;
};
typedef CRITICAL_SECTION* LPCRITICAL_SECTION;
void InitializeCriticalSection(LPCRITICAL_SECTION cs);
void EnterCriticalSection(LPCRITICAL_SECTION cs);
void LeaveCriticalSection(LPCRITICAL_SECTION cs);
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs);
void DeleteCriticalSection(LPCRITICAL_SECTION cs);

LONG InterlockedIncrement(volatile LONG* p);
LONG InterlockedDecrement(volatile LONG* p);
LONG InterlockedExchange(volatile LONG* p, LONG value);           // returns the old value
LONG InterlockedCompareExchange(volatile LONG* p, LONG exchange,  // returns the old value
                                LONG comparand);

namespace platform {

class PollSet;

// Blocks until one of the n kernel objects is signalled (lowest index wins; an auto-reset event is
// reset by the wait), until `extra` returns true (checked before blocking and after every
// WakeThread of this thread), or until timeoutMs of real time pass (INFINITE: never).
// Returns WAIT_OBJECT_0 + i, WAIT_OBJECT_0 + n when `extra` was true, WAIT_TIMEOUT or WAIT_FAILED.
// `extra` runs without any lock of the layer held. With `polls` the thread
// sleeps in that set instead, running its handlers as their descriptors
// become ready, and looks at `extra` again after any handler ran. With `spinUs`
// the thread first spins up to that long, until anything that would wake it
// happens, before it sleeps the first time (descriptors are not watched then).
DWORD WaitForObjectsOr(DWORD n, const HANDLE* handles, DWORD timeoutMs,
                       const std::function<bool()>& extra, PollSet* polls = nullptr, unsigned spinUs = 0);
// The same until an instant of the steady clock (null: no limit); without
// `polls` the sleep ends at that instant, not at the millisecond after it.
DWORD WaitForObjectsUntil(DWORD n, const HANDLE* handles, const std::chrono::steady_clock::time_point* deadline,
                          const std::function<bool()>& extra, PollSet* polls = nullptr, unsigned spinUs = 0);
// Blocks until one of the n kernel objects is signalled (lowest index wins, as above), until the
// descriptor fd is readable (data, end of stream, an error or hang-up: WAIT_OBJECT_0 + n), or until
// timeoutMs of real time pass. The objects are looked at first, so a signalled one wins over a
// readable fd. The thread sleeps in the system on fd and its wake-up descriptor, so a reader is
// woken by the data itself. WAIT_FAILED with ERROR_TOO_MANY_OPEN_FILES when the thread can get no
// wake-up descriptor.
DWORD WaitForObjectsOrReadable(DWORD n, const HANDLE* handles, int fd, DWORD timeoutMs);
// Makes a thread blocked in WaitForObjectsOr re-check `extra`; a wake that arrives just before the
// thread blocks is not lost. No effect on a thread that never waits.
void WakeThread(DWORD threadId);

}  // namespace platform
