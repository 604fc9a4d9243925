/*
 * Starts detached POSIX threads behind Windows-style handles and reports their exit codes. Both
 * creation calls wrap their routine in a closure and go through Spawn, which shares one
 * ThreadObject between the returned handle and the new thread. Trampoline runs the closure and
 * stores its result in that object under SyncMutex, the same lock GetExitCodeThread takes to read
 * it.
 */
#include "platform/kernel/thread.h"

#include <errno.h>
#include <pthread.h>

#include <functional>

#include "platform/kernel/error.h"
#include "platform/kernel/object.h"

namespace {

// On the heap because it must outlive Spawn: Trampoline deletes it, or Spawn does when no thread
// was created.
struct Start {
  std::function<DWORD()> body;
  std::shared_ptr<platform::ThreadObject> self;
};

void* Trampoline(void* p) {
  Start* start = static_cast<Start*>(p);
  platform::BindStartedThread(start->self);
  DWORD code = start->body();
  {
    std::lock_guard<std::mutex> lock(platform::SyncMutex());
    start->self->exitCode_ = code;
  }
  delete start;
  return nullptr;  // the handle is signalled when the thread's state is freed
}

// The new thread's handle, or NULL with the error set.
HANDLE Spawn(std::function<DWORD()> body, DWORD flags, DWORD* idOut) {
  if (flags & CREATE_SUSPENDED) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  auto self = std::make_shared<platform::ThreadObject>(platform::NextThreadId());
  auto* start = new Start{std::move(body), self};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // No pthread_join is made here, so detaching is what lets the system reclaim the thread; waiting
  // goes through the handle.
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_t tid;
  int rc = pthread_create(&tid, &attr, Trampoline, start);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    delete start;
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    errno = EAGAIN;
    return nullptr;
  }
  // The thread may already have finished by now; self still keeps its object alive.
  if (idOut) *idOut = self->id();
  return platform::AddObject(self);
}

}  // namespace

DWORD GetCurrentThreadId() { return platform::CurrentThreadId(); }

uintptr_t _beginthreadex(void*, unsigned, unsigned (*start)(void*), void* arg, unsigned initFlags,
                         unsigned* threadId) {
  if (!start) {
    errno = EINVAL;
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  DWORD id = 0;
  HANDLE h = Spawn([start, arg] { return static_cast<DWORD>(start(arg)); }, initFlags, &id);
  // On failure the caller's variable stays untouched; on success the routine may be running before
  // the id is written.
  if (h && threadId) *threadId = id;
  return reinterpret_cast<uintptr_t>(h);
}

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE start, LPVOID arg,
                    DWORD flags, LPDWORD threadId) {
  if (!start) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return Spawn([start, arg] { return start(arg); }, flags, threadId);
}

BOOL TerminateThread(HANDLE thread, DWORD) {
  SetLastError(platform::FindObjectAs<platform::ThreadObject>(thread) ? ERROR_NOT_SUPPORTED
                                                                     : ERROR_INVALID_HANDLE);
  return FALSE;
}

BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode) {
  auto t = platform::FindObjectAs<platform::ThreadObject>(thread);
  if (!t || !exitCode) {
    SetLastError(t ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // A routine that itself returned 259 cannot be told from one still running.
  std::lock_guard<std::mutex> lock(platform::SyncMutex());
  *exitCode = t->ended_ ? t->exitCode_ : STILL_ACTIVE;
  return TRUE;
}
