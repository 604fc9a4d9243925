/*
 * Formats log text, stamps it with local time and appends it to a file named for the day.
 * VekLogPrintf passes its text to VekLogWrite, which builds the line and hands it to
 * VekLogAppendLine. These nested calls each take the same lock, so it has to be recursive.
 */
#include "net/vek_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "net/vek_util.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/gbk.h"
#include "platform/kernel/path_map.h"

namespace {

// Created on first use and never destroyed, so a line logged before
// VekLogInit or after VekLogTerm (a worker still ending) finds a live lock.
std::recursive_mutex& LogLock() {
  static auto* lock = new std::recursive_mutex();
  return *lock;
}

struct LogState {
  std::string name = "VEKLog";
  DWORD options = VEK_LOG_DEFAULT_OPTIONS;
};

// Read and changed only with LogLock held; the reference itself gives no protection.
LogState& State() {
  static auto* state = new LogState();
  return *state;
}

}  // namespace

void VekLogInit(const char* name, DWORD options) {
  std::lock_guard<std::recursive_mutex> guard(LogLock());
  if (name) State().name = name;
  if (options) State().options = options;
}

void VekLogTerm() {
  // The lock lives on: callers on other threads may still be logging.
}

size_t VekGbkCut(const char* text, size_t length, size_t maxBytes) {
  if (length <= maxBytes) return length;
  size_t i = 0;
  while (i < maxBytes) {
    // A lead byte counts as two only if another byte follows. With maxBytes 2, one ASCII byte and
    // then a two-byte character stops at 1, since 1 + 2 exceeds 2.
    size_t step = platform::IsGbkLead(static_cast<unsigned char>(text[i])) && i + 1 < length ? 2 : 1;
    if (i + step > maxBytes) break;
    i += step;
  }
  return i;
}

void VekLogPrintf(const char* format, ...) {
  std::lock_guard<std::recursive_mutex> guard(LogLock());
  char text[4096];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (n < 0) return;
  // vsnprintf returns the untruncated length, so n can exceed the buffer; the cut stays within the
  // 4095 bytes really stored.
  if (static_cast<size_t>(n) >= sizeof text) text[VekGbkCut(text, static_cast<size_t>(n), sizeof text - 1)] = '\0';
  VekLogWrite(text);
}

std::string VekLogFilePath(const char* name, const SYSTEMTIME& day) {
  std::string path;
  VekGetModuleDir(path);
  char date[16];
  // The remainders bound each field's width, so the date is always eight digits and fits the
  // array.
  std::snprintf(date, sizeof date, "%04d%02d%02d", day.wYear % 10000, day.wMonth % 100, day.wDay % 100);
  path += '\\';
  path += name ? name : "";
  path += date;
  path += ".log";
  return path;
}

BOOL VekLogAppendLine(const char* gbkPath, const char* line, size_t length) {
  std::lock_guard<std::recursive_mutex> guard(LogLock());
  int fd = platform::OpenFd(gbkPath, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC);
  if (fd < 0) return FALSE;
  ssize_t written;
  do {
    written = ::write(fd, line, length);
  } while (written < 0 && errno == EINTR);
  ::close(fd);
  // A short write also yields FALSE; the rest is not retried.
  return written == static_cast<ssize_t>(length);
}

void VekLogWrite(const char* text) {
  std::lock_guard<std::recursive_mutex> guard(LogLock());
  const LogState& s = State();
  if (!(s.options & VEK_LOG_TO_FILE)) return;
  SYSTEMTIME now;
  GetLocalTime(&now);
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d/%02d/%02d  %02d:%02d:%02d  ", now.wYear % 10000, now.wMonth % 100,
                now.wDay % 100, now.wHour % 100, now.wMinute % 100, now.wSecond % 100);
  std::string line = stamp;
  line += text ? text : "";
  if (s.options & VEK_LOG_CRLF) line += "\r\n";
  // The same time gives stamp and file name, so a line written around midnight lands in the file
  // of its own date.
  VekLogAppendLine(VekLogFilePath(s.name.c_str(), now).c_str(), line.data(), line.size());
}
