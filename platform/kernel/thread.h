// Threads: ids, creation through the C runtime or the system call, exit codes.
#pragma once

#include "platform/kernel/sync.h"
#include "platform/types.h"

constexpr DWORD STILL_ACTIVE = 259;
constexpr DWORD CREATE_SUSPENDED = 4;
constexpr int THREAD_PRIORITY_NORMAL = 0;

typedef DWORD (*LPTHREAD_START_ROUTINE)(LPVOID);

// Non-zero for every thread, also those not started by the layer; never reused.
DWORD GetCurrentThreadId();

// Both return a handle that is signalled when the thread has returned (and its
// thread_local objects are gone); 0/NULL on failure. The stack size is ignored;
// CREATE_SUSPENDED is refused (nothing resumes a thread).
uintptr_t _beginthreadex(void* security, unsigned stackSize, unsigned (*start)(void*), void* arg,
                         unsigned initFlags, unsigned* threadId);
HANDLE CreateThread(LPSECURITY_ATTRIBUTES sa, SIZE_T stackSize, LPTHREAD_START_ROUTINE start,
                    LPVOID arg, DWORD flags, LPDWORD threadId);

// Never stops a thread: returns FALSE. Callers make their threads end and join them.
BOOL TerminateThread(HANDLE thread, DWORD exitCode);
// STILL_ACTIVE while the thread runs, then what its start routine returned.
BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode);
