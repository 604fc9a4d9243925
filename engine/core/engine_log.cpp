/*
 * Writes dated lines to a daily log file, shows system errors in a message box and keeps the
 * engine's clock value. WriteLog formats and cuts the text, adds the time stamp, and hands the
 * finished line to AppendLine, which opens and closes the file for that line under one lock.
 */
#include "engine/core/engine_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "engine/core/engine_util.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/error.h"
#include "platform/kernel/gbk.h"
#include "platform/kernel/path_map.h"
#include "platform/user/msgbox.h"

namespace {

constexpr size_t kMaxLogText = 1035;

// Never destroyed: lines may still be written while statics go away.
std::mutex& LogLock() {
  static auto* lock = new std::mutex();
  return *lock;
}

DWORD g_cachedTime = 0;

void AppendLine(const std::string& path, const std::string& line) {
  std::lock_guard<std::mutex> guard(LogLock());
  int fd = platform::OpenFd(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC);
  if (fd < 0) return;
  ssize_t written;
  do {
    // Retried only when a signal interrupted the call before anything was written.
    written = ::write(fd, line.data(), line.size());
  } while (written < 0 && errno == EINTR);
  ::close(fd);
}

}  // namespace

std::string EngineLogPath(const SYSTEMTIME& day) {
  char name[32];
  std::snprintf(name, sizeof name, "Game%d%02d%02d.log", day.wYear, day.wMonth % 100, day.wDay % 100);
  return ExePath(name);
}

void WriteLog(const char* format, ...) {
  // One byte more than is kept, so a cut knows whether a lead byte's pair follows.
  char text[kMaxLogText + 2];
  va_list args;
  va_start(args, format);
  // Returns the full length even when the buffer was too small, which is how the cut below is
  // detected.
  int n = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (n < 0) return;
  if (static_cast<size_t>(n) > kMaxLogText)
    text[platform::GbkPrefixLength(std::string_view(text, kMaxLogText + 1), kMaxLogText)] = '\0';

  SYSTEMTIME now;
  // One time reading serves both the stamp and the file name, so a line written around midnight
  // lands in the file of its own stamp.
  GetLocalTime(&now);
  char stamp[48];
  std::snprintf(stamp, sizeof stamp, "%04d/%02d/%02d     %02d:%02d:%02d      ", now.wYear % 10000,
                now.wMonth % 100, now.wDay % 100, now.wHour % 100, now.wMinute % 100, now.wSecond % 100);
  std::string line = stamp;
  line += text;
  line += "\r\n";
  AppendLine(EngineLogPath(now), line);
}

void ShowLastError(const char* functionName) {
  // Read first, because later calls may replace the thread's last error.
  DWORD code = GetLastError();
  char reason[512] = "";
  FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reason,
                 sizeof reason, nullptr);
  std::string text = functionName ? functionName : "";
  text += " 由于以下错误而失败: ";
  text += reason;
  MessageBoxA(nullptr, text.c_str(), "错误", MB_OK | MB_ICONERROR);
}

DWORD GetEngineTime() {
  g_cachedTime = GetTickCount();
  return g_cachedTime;
}

// Does not read the clock: the value stays the same until GetEngineTime is called again.
DWORD GetCachedEngineTime() { return g_cachedTime; }

int GetClockMode() { return 1; }
