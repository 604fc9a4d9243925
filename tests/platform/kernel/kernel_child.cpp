// Started by the process tests. Writes to "child.txt" in its current folder the
// command line read during static construction, the one read in main, the
// number of arguments and what the layer did during static construction; at
// exit, after main, it uses the layer once more and records that in "child.ini".
#include <cstdio>
#include <string>

#include "platform/kernel/kernel.h"
#include "platform/kernel/path_map.h"

namespace {

const char* g_early = GetCommandLineA();

// Uses events, waits, a critical section and the last error: "ok" when all behaved.
std::string ExerciseLayer() {
  CRITICAL_SECTION cs;
  InitializeCriticalSection(&cs);
  EnterCriticalSection(&cs);
  EnterCriticalSection(&cs);
  LeaveCriticalSection(&cs);
  LeaveCriticalSection(&cs);
  DeleteCriticalSection(&cs);
  HANDLE ev = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  bool ok = ev && WaitForSingleObject(ev, 0) == WAIT_TIMEOUT && SetEvent(ev) &&
            WaitForSingleObject(ev, 0) == WAIT_OBJECT_0 && WaitForSingleObject(ev, 0) == WAIT_TIMEOUT &&
            CloseHandle(ev) && !CloseHandle(ev) && GetLastError() == ERROR_INVALID_HANDLE && GetCurrentThreadId() != 0;
  return ok ? "ok" : "bad";
}

const std::string g_staticUse = ExerciseLayer();

struct AtExit {
  ~AtExit() {
    std::string result = ExerciseLayer();
    WritePrivateProfileStringA("exit", "layer", result.c_str(), "child.ini");
  }
} g_atExit;

}  // namespace

int main(int argc, char**) {
  std::FILE* f = platform::OpenFile("child.txt", "wb");
  if (!f) return 1;
  std::fprintf(f, "%s\n%s\n%d\n%s", g_early, GetCommandLineA(), argc, g_staticUse.c_str());
  std::fclose(f);
  return 40 + argc;  // the parent reads it back as the exit status
}
