/*
 * Answers Windows-style calls for the program's paths and command line, and starts other programs,
 * by Linux means. Paths come from a fake or from the system and leave as GBK with backslashes. A
 * program is started with posix_spawn, after which a detached thread waits for it and signals the
 * object behind the caller's handles. While recording is on, starts are only noted for TakeSpawns.
 * Fakes, records and command lines share one state under its own mutex; the end of a process is
 * guarded by SyncMutex() instead.
 */
#include "platform/kernel/process.h"

#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/kernel/error.h"
#include "platform/kernel/fakes.h"
#include "platform/kernel/gbk.h"
#include "platform/kernel/module.h"
#include "platform/kernel/object.h"
#include "platform/kernel/path_map.h"
#include "platform/kernel/thread.h"

extern char** environ;

namespace {

constexpr size_t kKeptCommandLines = 64;

// Helpers such as ExePath, SystemDir, Record and Recording lock `mu` themselves, and it is not
// recursive, so they must not be called with it held.
struct ProcessState {
  std::mutex mu;
  std::string modulePath;  // fake, Linux path
  std::string systemDir;   // fake, Linux path
  bool recording = false;
  std::vector<platform::fakes::Spawn> spawns;
  // The command-line texts handed out stay a while: callers may hold (and cut
  // up) the buffer. Only the latest kKeptCommandLines, so a harness that sets
  // one per run stays within its memory.
  std::deque<std::unique_ptr<char[]>> commandLines;
  char* commandLine = nullptr;
};

ProcessState& State() {
  // Created on first use and never destroyed, so calls made before main or during exit still find
  // it.
  static ProcessState* s = new ProcessState();
  return *s;
}

// A started program; signalled once it has ended and was reaped.
class ProcessObject : public platform::Waitable {
 public:
  bool IsSignalled() const override { return ended_; }
  bool ended_ = false;  // under SyncMutex()
  int exitCode_ = 0;
};

// The caller holds SyncMutex(), so nobody who takes it sees the process ended with its exit code
// not yet set.
void EndProcessLocked(ProcessObject& p, int code) {
  p.ended_ = true;
  p.exitCode_ = code;
  p.NotifyLocked();
}

// Reaps the child so it leaves no zombie, and signals its object.
void Reap(pid_t pid, std::shared_ptr<ProcessObject> process) {
  // The thread holds its own reference, so the object outlives handles closed before the child
  // ends.
  std::thread([pid, process] {
    int status = 0;
    pid_t r;
    do {
      r = ::waitpid(pid, &status, 0);
    } while (r < 0 && errno == EINTR);
    // A child that exits with 3 gives 3; one ended by a signal, or a failed waitpid, gives 1.
    int code = r == pid && WIFEXITED(status) ? WEXITSTATUS(status) : 1;
    if (process) {
      std::lock_guard<std::mutex> lock(platform::SyncMutex());
      EndProcessLocked(*process, code);
    }
  }).detach();
}

std::string RealExePath() {
  std::vector<char> buf(4096);
  for (;;) {
    ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) return std::string();
    // readlink cuts a long path without an error and adds no NUL, so a completely filled buffer
    // counts as cut and is doubled, from 4096 to 8192 and so on.
    if (static_cast<size_t>(n) < buf.size()) return std::string(buf.data(), static_cast<size_t>(n));
    buf.resize(buf.size() * 2);
  }
}

std::string ExePath() {
  {
    std::lock_guard<std::mutex> lock(State().mu);
    if (!State().modulePath.empty()) return State().modulePath;
  }
  return RealExePath();
}

// A Linux path as the program sees it: GBK, backslashes.
std::string ToWindows(const std::string& linuxPath) {
  std::string s = platform::Utf8ToGbk(linuxPath);
  for (char& c : s)
    if (c == '/') c = '\\';  // GBK trail bytes are never 0x2F
  return s;
}

// Copies `s` when it fits with its NUL; returns its length, else the size needed.
DWORD CopyIfFits(const std::string& s, LPSTR out, DWORD size) {
  // For "abc" a buffer of 4 is filled and 3 returned; with a buffer of 3 nothing is written and 4
  // is returned.
  if (!out || size <= s.size()) return static_cast<DWORD>(s.size() + 1);
  std::memcpy(out, s.c_str(), s.size() + 1);
  return static_cast<DWORD>(s.size());
}

// Makes each leading part in turn: "/a/b" gives "" (skipped), "/a", then "/a/b". EEXIST is also
// what a plain file in the way reports, so the closing stat decides whether the path really is a
// folder.
bool MakeDirs(const std::string& path) {
  std::string cur;
  size_t i = 0;
  while (i <= path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    cur = path.substr(0, j);
    if (!cur.empty() && ::mkdir(cur.c_str(), 0777) != 0 && errno != EEXIST) return false;
    i = j + 1;
  }
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string SystemDir() {
  std::string dir;
  {
    // The lock ends with this block because ExePath below takes the same mutex.
    std::lock_guard<std::mutex> lock(State().mu);
    dir = State().systemDir;
  }
  if (dir.empty()) {
    const char* env = std::getenv("MJ_SYSTEM_DIR");
    if (env && *env) {
      dir = env;
    } else {
      std::string exe = ExePath();
      size_t slash = exe.rfind('/');
      // "/opt/mj/client" gives "/opt/mj/system". With no slash, as when the executable's path
      // can't be read, it is "./system", made absolute below.
      dir = (slash == std::string::npos ? std::string(".") : exe.substr(0, slash)) + "/system";
    }
  }
  if (dir[0] != '/') {
    char cwd[4096];
    if (::getcwd(cwd, sizeof cwd)) dir = std::string(cwd) + "/" + dir;
  }
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  MakeDirs(dir);
  return dir;
}

// The arguments after the program name, joined by one blank.
std::string ReadCommandLine() {
  // The kernel lists the arguments here with a NUL after each, so main's argv isn't needed.
  // "prog\0a\0b\0" becomes "a b"; an empty argument still adds its blank.
  int fd = ::open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::string();
  std::string raw;
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    raw.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  std::vector<std::string> args;
  size_t i = 0;
  while (i < raw.size()) {
    size_t z = raw.find('\0', i);
    if (z == std::string::npos) z = raw.size();
    args.push_back(raw.substr(i, z - i));
    i = z + 1;
  }
  std::string joined;
  for (size_t k = 1; k < args.size(); ++k) {
    if (k > 1) joined += ' ';
    joined += args[k];
  }
  return joined;
}

// Makes `s` the current command line; under the state's mutex.
char* SetCommandLineLocked(const std::string& s) {
  ProcessState& st = State();
  // The deque owns each text in a heap block of its own, so adding or dropping others leaves a
  // kept pointer valid. The 65th text frees the first.
  st.commandLines.push_back(std::make_unique<char[]>(s.size() + 1));
  if (st.commandLines.size() > kKeptCommandLines) st.commandLines.pop_front();
  st.commandLine = st.commandLines.back().get();
  std::memcpy(st.commandLine, s.c_str(), s.size() + 1);
  return st.commandLine;
}

void Record(platform::fakes::Spawn spawn) {
  std::lock_guard<std::mutex> lock(State().mu);
  State().spawns.push_back(std::move(spawn));
}

bool Recording() {
  std::lock_guard<std::mutex> lock(State().mu);
  return State().recording;
}

void FillInfo(LPPROCESS_INFORMATION info, const std::shared_ptr<ProcessObject>& p, pid_t pid) {
  // Without `info` no handles are made. Otherwise both refer to the same object, so a wait on
  // either ends when the program does.
  if (!info) return;
  info->hProcess = platform::AddObject(p);
  info->hThread = platform::AddObject(p);
  info->dwProcessId = static_cast<DWORD>(pid);
  info->dwThreadId = static_cast<DWORD>(pid);
}

// Only `s` is folded, so `prefix` must be in lower case. If `s` is shorter, its NUL differs from
// the prefix and ends the loop before reading further.
bool StartsWithNoCase(const char* s, const char* prefix) {
  for (; *prefix; ++s, ++prefix) {
    char c = *s;
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (c != *prefix) return false;
  }
  return true;
}

// True for "iexplore" or "iexplore.exe" in any folder and any case.
bool NamesBrowser(const char* file) {
  const char* base = file;
  for (const char* p = file; *p; ++p)
    if (*p == '\\' || *p == '/') base = p + 1;
  if (!StartsWithNoCase(base, "iexplore")) return false;
  // The 8 letters matched, so base[8] can be read, and after ".exe" so can base[12]. "iexplorer"
  // is refused.
  return base[8] == '\0' || (StartsWithNoCase(base + 8, ".exe") && base[12] == '\0');
}

}  // namespace

DWORD GetModuleFileNameA(HMODULE module, LPSTR out, DWORD size) {
  if (module && module != platform::ProgramModule()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  if (!out || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::string path = ToWindows(ExePath());
  // The comparison is strict to leave room for the NUL: a path of 10 bytes needs a size of 11.
  // With 10, the caller gets 9 bytes and a NUL, and 10 is returned.
  if (path.size() < size) {
    std::memcpy(out, path.c_str(), path.size() + 1);
    return static_cast<DWORD>(path.size());
  }
  std::memcpy(out, path.data(), size - 1);
  out[size - 1] = '\0';
  SetLastError(ERROR_INSUFFICIENT_BUFFER);
  return size;
}

DWORD GetCurrentDirectoryA(DWORD size, LPSTR out) {
  std::vector<char> buf(4096);
  while (!::getcwd(buf.data(), buf.size())) {
    // ERANGE only means that the buffer is too small, so it grows; other errors end the call.
    if (errno != ERANGE) {
      SetLastError(platform::ErrorFromErrno(errno));
      return 0;
    }
    buf.resize(buf.size() * 2);
  }
  return CopyIfFits(ToWindows(buf.data()), out, size);
}

UINT GetSystemDirectoryA(LPSTR out, UINT size) { return CopyIfFits(ToWindows(SystemDir()), out, size); }

UINT GetWindowsDirectoryA(LPSTR out, UINT size) { return GetSystemDirectoryA(out, size); }

LPSTR GetCommandLineA() {
  // Held across the first read so that two threads can't each install a text. Later calls return
  // the same buffer, including changes the caller made in it.
  std::lock_guard<std::mutex> lock(State().mu);
  return State().commandLine ? State().commandLine : SetCommandLineLocked(ReadCommandLine());
}

BOOL CreateProcessA(LPCSTR app, LPSTR commandLine, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES, BOOL, DWORD,
                    LPVOID, LPCSTR currentDir, LPSTARTUPINFOA startup, LPPROCESS_INFORMATION info) {
  if (!app || !*app) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string arg = commandLine ? commandLine : "";
  // -1 records that the caller gave no show command.
  int show = startup && (startup->dwFlags & STARTF_USESHOWWINDOW) ? startup->wShowWindow : -1;
  if (Recording()) {
    Record({platform::fakes::Spawn::Process, app, arg, currentDir ? currentDir : "", show});
    auto p = std::make_shared<ProcessObject>();
    // Nothing will run, so the object starts out ended with exit code 0: waits return at once, and
    // the ids are 0.
    p->ended_ = true;
    FillInfo(info, p, 0);
    return TRUE;
  }
  std::string program = platform::MapPath(app);
  // argv points into `program` and `arg`, which must stay unchanged until the spawn. The command
  // line isn't split: "a b" arrives as one argument.
  std::vector<char*> argv{program.data()};
  if (!arg.empty()) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  std::string dir;
  if (currentDir && *currentDir) {
    dir = platform::MapPath(currentDir);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  }
  pid_t pid = 0;
  int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns its error number instead of setting errno.
  if (rc != 0) {
    SetLastError(platform::ErrorFromErrno(rc));
    return FALSE;
  }
  auto p = std::make_shared<ProcessObject>();
  // The child may end before the handles exist; `ended_` stays set, so a later wait still sees it.
  Reap(pid, p);
  FillInfo(info, p, pid);
  return TRUE;
}

BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode) {
  auto p = platform::FindObjectAs<ProcessObject>(process);
  if (!p || !exitCode) {
    SetLastError(p ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::lock_guard<std::mutex> lock(platform::SyncMutex());
  *exitCode = p->ended_ ? static_cast<DWORD>(p->exitCode_) : STILL_ACTIVE;
  return TRUE;
}

HINSTANCE ShellExecuteA(HWND, LPCSTR, LPCSTR file, LPCSTR parameters, LPCSTR, INT showCmd) {
  // For "C:\IE\IEXPLORE.EXE" the address is in `parameters`; a null one is refused below like any
  // address that isn't http or https.
  const char* address = file && NamesBrowser(file) ? parameters : file;
  bool web = address && (StartsWithNoCase(address, "http://") || StartsWithNoCase(address, "https://"));
  for (const char* c = address; web && *c; ++c)
    if (static_cast<unsigned char>(*c) < 0x20 || *c == 0x7F) web = false;
  if (!web) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return reinterpret_cast<HINSTANCE>(SE_ERR_NOASSOC);
  }
  if (Recording()) {
    Record({platform::fakes::Spawn::Browser, "xdg-open", address, "", showCmd});
    // Any value above 32 means success to callers; the error codes 2 and 31 lie below it.
    return reinterpret_cast<HINSTANCE>(42);
  }
  std::string url = platform::GbkToUtf8(address);
  char opener[] = "xdg-open";
  // Having passed the scheme check, the address can't begin with '-' and be taken for an option.
  char* argv[] = {opener, url.data(), nullptr};
  pid_t pid = 0;
  int rc = ::posix_spawnp(&pid, opener, nullptr, nullptr, argv, environ);
  if (rc != 0) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return reinterpret_cast<HINSTANCE>(SE_ERR_FNF);
  }
  // No handle is given out, so there is no object to signal; the child is only reaped. Success
  // means that xdg-open started, not that a page opened.
  Reap(pid, nullptr);
  return reinterpret_cast<HINSTANCE>(42);
}

namespace platform::fakes {

// An empty path ends the fake, since ExePath then reads the real one.
void SetModulePath(const std::string& linuxPath) {
  std::lock_guard<std::mutex> lock(State().mu);
  State().modulePath = linuxPath;
}

// With an empty path, SystemDir goes back to MJ_SYSTEM_DIR or the folder beside the executable.
void SetSystemDirectory(const std::string& linuxPath) {
  std::lock_guard<std::mutex> lock(State().mu);
  State().systemDir = linuxPath;
}

void SetCommandLine(const std::string& gbkText) {
  std::lock_guard<std::mutex> lock(State().mu);
  SetCommandLineLocked(gbkText);
}

void RestoreCommandLine() {
  std::lock_guard<std::mutex> lock(State().mu);
  // Reads the arguments afresh into a new buffer, which also undoes edits a caller made in the old
  // one.
  SetCommandLineLocked(ReadCommandLine());
}

void RecordSpawns(bool on) {
  std::lock_guard<std::mutex> lock(State().mu);
  // Turning recording off keeps the starts noted so far, until TakeSpawns fetches them.
  State().recording = on;
}

std::vector<Spawn> TakeSpawns() {
  std::lock_guard<std::mutex> lock(State().mu);
  std::vector<Spawn> out;
  // The swap leaves the shared list empty, so each start is handed out once.
  out.swap(State().spawns);
  return out;
}

}  // namespace platform::fakes
