/*
 * Checks the calls that tie the program to its surroundings: its own path and folders, the command
 * line, starting other programs, modules, the system version, UUIDs, network adapters and random
 * numbers. Fakes replace what depends on the machine; they hold for the whole process, so they are
 * taken back in a fixture's TearDown or at the end of the test. Process tests either run a real
 * child in the temporary folder and read the files it leaves, or switch on the recorder and look
 * at what would have started.
 */
#include "platform/kernel/process.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "kernel_test_util.h"
#include "platform/kernel/crt.h"
#include "platform/kernel/error.h"
#include "platform/kernel/fakes.h"
#include "platform/kernel/gbk.h"
#include "platform/kernel/module.h"
#include "platform/kernel/sysinfo.h"

namespace {

using kernel_test::TempDir;
namespace fakes = platform::fakes;

// For paths that don't lie under the test's root, where Win can't be used. The copy is changed,
// not the caller's string.
std::string Backslashed(std::string p) {
  for (char& c : p)
    if (c == '/') c = '\\';
  return p;
}

// GBK bytes from UTF-8 source text.
std::string G(const char8_t* s) { return platform::Utf8ToGbk(platform::FromU8(s)); }

class Paths : public TempDir {
 protected:
  // The fakes and the variable may name folders under the root, so they are cleared before the
  // base class deletes it.
  void TearDown() override {
    fakes::SetModulePath("");
    fakes::SetSystemDirectory("");
    unsetenv("MJ_SYSTEM_DIR");
    TempDir::TearDown();
  }
};

TEST_F(Paths, ModuleFileNameIsTheExecutableWithBackslashes) {
  char buf[4096];
  DWORD n = GetModuleFileNameA(nullptr, buf, sizeof buf);
  char real[4096];
  // readlink adds no NUL and returns the length, hence the byte kept free for the terminator set
  // below.
  ssize_t r = readlink("/proc/self/exe", real, sizeof real - 1);
  ASSERT_GT(r, 0);
  real[r] = '\0';
  EXPECT_EQ(std::string(buf, n), Backslashed(real));
  EXPECT_EQ(GetModuleFileNameA(GetModuleHandleA(nullptr), buf, sizeof buf), n);

  // The name has 16 characters: 4 for "\opt", 3 for "\mj" and 9 for "\mjclient". The count
  // returned leaves out the NUL.
  fakes::SetModulePath("/opt/mj/mjclient");
  n = GetModuleFileNameA(nullptr, buf, sizeof buf);
  EXPECT_STREQ(buf, "\\opt\\mj\\mjclient");
  EXPECT_EQ(n, 16u);
  // With no zero byte left in the buffer, the terminator found after the cut must come from the
  // call. A size of 8 leaves room for the 7 characters of "\opt\mj" and the NUL.
  std::memset(buf, 'Z', sizeof buf);
  EXPECT_EQ(GetModuleFileNameA(nullptr, buf, 8), 8u);  // cut, terminated, the size returned
  EXPECT_STREQ(buf, "\\opt\\mj");
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  // A handle that belongs to no module yields 0 instead of the program's name.
  EXPECT_EQ(GetModuleFileNameA(reinterpret_cast<HMODULE>(0x1234), buf, sizeof buf), 0u);
}

TEST_F(Paths, SystemDirectoryIsMadeOnUse) {
  char buf[1024];
  // Default: "system" beside the executable.
  fakes::SetModulePath(Path("bin/mjclient"));
  // The parent is made here but not "system" itself, so its existence afterwards shows that the
  // call created it. The executable named by the fake need not exist.
  mkdir(Path("bin").c_str(), 0755);
  UINT n = GetSystemDirectoryA(buf, sizeof buf);
  EXPECT_EQ(std::string(buf, n), Win("bin/system"));
  EXPECT_TRUE(Exists("bin/system"));
  // MJ_SYSTEM_DIR wins, folders on the way are made.
  setenv("MJ_SYSTEM_DIR", Path("env/sys").c_str(), 1);
  // The sources are set from weakest to strongest and none is removed in between, so each new
  // answer shows precedence. The Windows folder and the system folder are the same place here.
  n = GetWindowsDirectoryA(buf, sizeof buf);
  EXPECT_EQ(std::string(buf, n), Win("env/sys"));
  EXPECT_TRUE(Exists("env/sys"));
  // The test fake wins over both.
  fakes::SetSystemDirectory(Path(platform::FromU8(u8"系统")));
  n = GetSystemDirectoryA(buf, sizeof buf);
  EXPECT_EQ(std::string(buf, n), WinGbk(platform::FromU8(u8"系统")));
  EXPECT_TRUE(Exists(platform::FromU8(u8"系统")));
  // Too small a buffer: the size needed with the NUL, nothing written.
  buf[0] = 'Q';
  // n still holds the length from the last full call, without the NUL.
  EXPECT_EQ(GetSystemDirectoryA(buf, 3), n + 1);
  EXPECT_EQ(buf[0], 'Q');
}

TEST_F(Paths, CurrentDirectory) {
  char saved[4096];
  ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
  ASSERT_EQ(chdir(root_.c_str()), 0);
  char buf[1024];
  DWORD n = GetCurrentDirectoryA(sizeof buf, buf);
  // Goes back before checking anything, so that a failure can't leave the process inside a folder
  // that TearDown removes.
  EXPECT_EQ(chdir(saved), 0);
  EXPECT_EQ(std::string(buf, n), Backslashed(root_));
  // With a buffer too small the result is the size needed including the NUL, now for the folder
  // the process has returned to.
  EXPECT_EQ(GetCurrentDirectoryA(2, buf), Backslashed(saved).size() + 1);
}

TEST(CommandLine, FakeReplacesAndOldBuffersStay) {
  LPSTR before = GetCommandLineA();
  // The text is copied while the old pointer is kept as well: callers may hold on to that pointer,
  // so its contents must survive a later change of the command line.
  std::string kept = before;
  fakes::SetCommandLine("\"1|host|2\"");
  EXPECT_STREQ(GetCommandLineA(), "\"1|host|2\"");
  EXPECT_STREQ(before, kept.c_str());  // still readable
  fakes::RestoreCommandLine();
  EXPECT_EQ(std::string(GetCommandLineA()), kept);
}

class Processes : public TempDir {
 protected:
  void TearDown() override {
    // Recording is switched off and the list emptied, so that a later test neither finds these
    // starts nor has its own child recorded instead of run.
    fakes::RecordSpawns(false);
    fakes::TakeSpawns();
    TempDir::TearDown();
  }
  // Starts the test child in the temporary folder and returns what it wrote.
  std::string RunChild(LPSTR commandLine) {
    std::string app = Backslashed(KERNEL_CHILD_PATH);
    // The root with a trailing backslash. It becomes the child's current folder, which is where
    // its relative file names end up.
    std::string dir = Win("");
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    EXPECT_TRUE(CreateProcessA(app.c_str(), commandLine, nullptr, nullptr, FALSE, 0, nullptr, dir.c_str(), &si, &pi));
    // The child's files are complete once it has ended, so the wait must come before Read. The
    // limit of 20 seconds keeps a hanging child from blocking the run for good.
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 20000), WAIT_OBJECT_0);
    // The main thread ends with the process, so its handle must be signalled without further
    // waiting.
    EXPECT_EQ(WaitForSingleObject(pi.hThread, 0), WAIT_OBJECT_0);
    EXPECT_NE(pi.dwProcessId, 0u);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    return Read("child.txt");
  }
};

TEST_F(Processes, ChildGetsTheCommandLineAsItsOnlyArgument) {
  // The lobby's one argument: quotes, bars, a blank and GBK bytes come back exactly,
  // already during the child's static construction.
  std::string line = "\"1|" + G(u8"主机 名") + "|3|  x\"";
  // The child writes the early command line, the one seen in main, argc and the layer's result on
  // separate lines. argc is 2, the program plus the whole line as one argument: the blanks and
  // quotes in it split nothing.
  EXPECT_EQ(RunChild(line.data()), line + "\n" + line + "\n2\nok");
  // Without this, a second child that wrote nothing would seem to pass on the first one's output.
  unlink(Path("child.txt").c_str());
  char empty[] = "";
  EXPECT_EQ(RunChild(empty), "\n\n1\nok");
  // The layer worked during the child's static construction ("ok" above) and after its exit.
  EXPECT_EQ(Read("child.ini"), "[exit]\r\nlayer=ok\r\n");
}

TEST_F(Processes, ExitCodeIsTheStatusOnceEnded) {
  std::string app = Backslashed(KERNEL_CHILD_PATH);
  std::string dir = Win("");
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  char arg[] = "x";
  ASSERT_TRUE(CreateProcessA(app.c_str(), arg, nullptr, nullptr, FALSE, 0, nullptr, dir.c_str(), &si, &pi));
  DWORD code = 0;
  // The child may or may not have ended yet, so the call has to succeed but the code is not looked
  // at.
  ASSERT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
  ASSERT_EQ(WaitForSingleObject(pi.hProcess, 20000), WAIT_OBJECT_0);
  ASSERT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
  // The child returns 40 + argc, and argc is 2 with the argument "x".
  EXPECT_EQ(code, 42u);  // two arguments
  CloseHandle(pi.hThread);
  // The process handle is still open here, so the null pointer is what gets refused. After
  // CloseHandle the same call with a good pointer fails on the handle instead.
  EXPECT_FALSE(GetExitCodeProcess(pi.hProcess, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  CloseHandle(pi.hProcess);
  EXPECT_FALSE(GetExitCodeProcess(pi.hProcess, &code));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(Processes, MissingProgramFails) {
  PROCESS_INFORMATION pi{};
  char arg[] = "x";
  EXPECT_FALSE(CreateProcessA(Win("no-such-program").c_str(), arg, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                              nullptr, &pi));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  // On Windows a null program name means that the command line starts with the program. Here the
  // command line is the argument alone, and such a call fails.
  EXPECT_FALSE(CreateProcessA(nullptr, arg, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi));
}

TEST_F(Processes, RecorderKeepsWhatWouldStart) {
  fakes::RecordSpawns(true);
  STARTUPINFOA si{};
  si.cb = sizeof si;
  // wShowWindow counts only when this flag is set; the 3 must reach the recorded showCmd.
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = 3;
  PROCESS_INFORMATION pi{};
  char line[] = "\"7|host\"";
  ASSERT_TRUE(CreateProcessA("\\opt\\mj\\GameHall", line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  // The recorded start still hands out handles that can be waited on and closed. The process
  // counts as ended at once, so a caller that waits for it doesn't hang.
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 0), WAIT_OBJECT_0);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  // ShellExecuteA reports success as a value above 32 dressed up as a handle, hence the cast.
  EXPECT_GT(reinterpret_cast<INT_PTR>(ShellExecuteA(nullptr, nullptr, "iexplore", "http://host//rules/Kelo.html",
                                                    nullptr, 1)),
            32);
  // Takes the list and empties it, as the second call at the end shows. Starts are kept in the
  // order they were made.
  auto spawns = fakes::TakeSpawns();
  ASSERT_EQ(spawns.size(), 2u);
  EXPECT_EQ(spawns[0].kind, fakes::Spawn::Process);
  EXPECT_EQ(spawns[0].program, "\\opt\\mj\\GameHall");
  EXPECT_EQ(spawns[0].argument, "\"7|host\"");
  EXPECT_EQ(spawns[0].showCmd, 3);
  // The browser asked for by its Windows name is recorded as xdg-open, with the address passed on
  // unchanged, double slash included.
  EXPECT_EQ(spawns[1].kind, fakes::Spawn::Browser);
  EXPECT_EQ(spawns[1].program, "xdg-open");
  EXPECT_EQ(spawns[1].argument, "http://host//rules/Kelo.html");
  EXPECT_TRUE(fakes::TakeSpawns().empty());
}

TEST_F(Processes, ShellExecuteOpensOnlyWebAddresses) {
  fakes::RecordSpawns(true);
  // The address is the parameter when the file names iexplore, in any case, with or without a
  // folder and ".exe", or the file itself when that is a web address. Other schemes, a leading
  // '-', a line break, a missing address and other programs are turned down.
  struct Case {
    const char *file, *params;
    bool opens;
  } cases[] = {
      {"iexplore", "http://a/b", true},
      {"IEXPLORE.EXE", "HTTPS://a/b?c=1&d", true},
      {"C:\\Program Files\\iexplore.exe", "https://x", true},
      {"http://direct/", nullptr, true},
      {"iexplore", "file:///etc/passwd", false},
      {"iexplore", "javascript:alert(1)", false},
      {"iexplore", "-http://a", false},
      {"iexplore", "http://a\nb", false},
      {"iexplore", nullptr, false},
      {"notepad", "http://a", false},
      {nullptr, nullptr, false},
  };
  for (const auto& c : cases) {
    INT_PTR r = reinterpret_cast<INT_PTR>(ShellExecuteA(nullptr, nullptr, c.file, c.params, nullptr, 1));
    EXPECT_EQ(r > 32, c.opens) << (c.file ? c.file : "-") << " " << (c.params ? c.params : "-");
    // A refusal must also start nothing; a result of 32 or less alone would not show that. Taking
    // the list in each round keeps the cases apart.
    EXPECT_EQ(fakes::TakeSpawns().size(), c.opens ? 1u : 0u);
  }
}

TEST(Modules, BuiltInPseudoModulesOnly) {
  // The last path component decides, compared in full and without regard to case, with both kinds
  // of separator accepted. "riched20.dll.bak" therefore matches nothing although it begins with a
  // known name.
  struct Case {
    const char* name;
    platform::ModuleKind kind;
  } cases[] = {
      {"RICHED20.DLL", platform::ModuleKind::RichEdit},
      {"C:\\Windows\\System32\\riched20.dll", platform::ModuleKind::RichEdit},
      {"\\winhlp32.exe", platform::ModuleKind::WinHelp},
      {"/opt/mj/system\\WinHlp32.EXE", platform::ModuleKind::WinHelp},
      {"bass.dll", platform::ModuleKind::None},
      {"\\opt\\mj\\bass.dll", platform::ModuleKind::None},
      {"riched20.dll.bak", platform::ModuleKind::None},
      {"kernel32.dll", platform::ModuleKind::None},
  };
  for (const auto& c : cases) {
    HMODULE m = LoadLibraryA(c.name);
    EXPECT_EQ(platform::KindOfModule(m), c.kind) << c.name;
    if (c.kind == platform::ModuleKind::None) {
      EXPECT_EQ(m, nullptr) << c.name;
      EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
      continue;
    }
    // A pseudo module is a handle to recognise, not code: asking it for this function gives null,
    // and callers must cope with that.
    EXPECT_EQ(GetProcAddress(m, "CreateTextServices"), nullptr);
    // Returns the same handle without counting as a load, so the single FreeLibrary below is
    // enough to unload the module.
    EXPECT_EQ(GetModuleHandleA(c.name), m);
    EXPECT_TRUE(FreeLibrary(m));
    EXPECT_EQ(platform::KindOfModule(m), platform::ModuleKind::None) << c.name;  // freed as often as loaded
    EXPECT_EQ(GetModuleHandleA(c.name), nullptr);
  }
  HMODULE help = LoadLibraryA("\\winhlp32.exe");
  // The cursor is tied to both the module and the number: neither 105 in this module nor 106 in
  // the program itself is reported.
  EXPECT_TRUE(platform::ModuleHoldsCursor(help, 106));
  EXPECT_FALSE(platform::ModuleHoldsCursor(help, 105));
  EXPECT_FALSE(platform::ModuleHoldsCursor(GetModuleHandleA(nullptr), 106));
  FreeLibrary(help);
  // One load allows one release; the second finds nothing left to free.
  EXPECT_FALSE(FreeLibrary(help));
  EXPECT_EQ(platform::KindOfModule(GetModuleHandleA(nullptr)), platform::ModuleKind::Program);
  EXPECT_NE(GetModuleHandleA(nullptr), nullptr);
}

TEST(Version, Nt51Workstation) {
  OSVERSIONINFOEXA ex{};
  // The size tells the call which of the two structures it is filling, so it must be set
  // beforehand. Both known sizes are accepted; the 100 further down matches neither and is
  // refused.
  ex.dwOSVersionInfoSize = sizeof ex;
  ASSERT_TRUE(GetVersionExA(reinterpret_cast<LPOSVERSIONINFOA>(&ex)));
  EXPECT_EQ(ex.dwMajorVersion, 5u);
  EXPECT_EQ(ex.dwMinorVersion, 1u);
  EXPECT_EQ(ex.dwBuildNumber, 2600u);
  EXPECT_EQ(ex.dwPlatformId, VER_PLATFORM_WIN32_NT);
  EXPECT_EQ(ex.wProductType, VER_NT_WORKSTATION);
  OSVERSIONINFOA plain{};
  plain.dwOSVersionInfoSize = sizeof plain;
  ASSERT_TRUE(GetVersionExA(&plain));
  EXPECT_EQ(plain.dwBuildNumber, 2600u);
  OSVERSIONINFOA wrong{};
  wrong.dwOSVersionInfoSize = 100;
  EXPECT_FALSE(GetVersionExA(&wrong));
  // Packed as Windows does it: low byte 5, next byte 1, and the build in the high word, 0x0A28 =
  // 2600.
  EXPECT_EQ(GetVersion(), 0x0A280105u);
  EXPECT_EQ(GetVersion() & 0x80000000u, 0u);  // the NT family
}

TEST(Uuid, RandomVersion4) {
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    UUID u;
    ASSERT_EQ(UuidCreate(&u), RPC_S_OK);
    // The top four bits of Data3 hold the version, and the top two bits of Data4[0] must be binary
    // 10, the standard variant.
    EXPECT_EQ(u.Data3 >> 12, 4);
    EXPECT_EQ(u.Data4[0] & 0xC0, 0x80);
    // Built with an explicit length, since a random UUID may contain zero bytes that would end a C
    // string early.
    seen.insert(std::string(reinterpret_cast<const char*>(&u), sizeof u));
  }
  EXPECT_EQ(seen.size(), 50u);
}

class Adapters : public ::testing::Test {
 protected:
  // Without a source the calls list the machine's real interfaces again, which the system test
  // below relies on.
  void TearDown() override { fakes::SetAdapterSource(nullptr); }
  // The two-call protocol every caller uses: ask for the size, then read.
  std::vector<IP_ADAPTER_INFO> Read(DWORD* result) {
    ULONG size = 0;
    *result = GetAdaptersInfo(nullptr, &size);
    // With a null buffer an overflow is the answer that announces a list. Anything else, such as
    // ERROR_NO_DATA, is left in *result for the test to judge.
    if (*result != ERROR_BUFFER_OVERFLOW) return {};
    EXPECT_EQ(size % sizeof(IP_ADAPTER_INFO), 0u);
    std::vector<IP_ADAPTER_INFO> list(size / sizeof(IP_ADAPTER_INFO));
    // One byte too few must be refused like no buffer at all. A separate variable is passed
    // because the call may change it, and size is still needed for the real read.
    ULONG small = size - 1;
    EXPECT_EQ(GetAdaptersInfo(list.data(), &small), static_cast<DWORD>(ERROR_BUFFER_OVERFLOW));
    *result = GetAdaptersInfo(list.data(), &size);
    return list;
  }
};

TEST_F(Adapters, NoneOneMany) {
  fakes::SetAdapterSource([] { return std::vector<fakes::Adapter>{}; });
  DWORD r = 0;
  EXPECT_TRUE(Read(&r).empty());
  EXPECT_EQ(r, ERROR_NO_DATA);

  fakes::SetAdapterSource([] { return std::vector<fakes::Adapter>{{"eth0", {0, 0x1B, 0x21, 0xAA, 0xBB, 0xCC}, 6, 2}}; });
  auto one = Read(&r);
  ASSERT_EQ(r, ERROR_SUCCESS);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].Next, nullptr);
  EXPECT_EQ(one[0].AddressLength, 6u);
  // The address begins with a zero byte, so it is compared as raw memory and not as a string.
  EXPECT_EQ(std::memcmp(one[0].Address, "\x00\x1B\x21\xAA\xBB\xCC", 6), 0);
  EXPECT_EQ(one[0].Type, MIB_IF_TYPE_ETHERNET);
  EXPECT_STREQ(one[0].AdapterName, "eth0");

  std::vector<fakes::Adapter> many;
  // The last address byte repeats the index, so the walk below can tell both order and
  // completeness.
  for (int i = 0; i < 30; ++i) many.push_back({"veth" + std::to_string(i), {2, 0, 0, 0, 0, static_cast<uint8_t>(i)}, 6, 0});
  many[3].type = 71;  // wireless: listed, the caller filters by type
  fakes::SetAdapterSource([many] { return many; });
  auto list = Read(&r);
  ASSERT_EQ(r, ERROR_SUCCESS);
  ASSERT_EQ(list.size(), 30u);
  int walked = 0;
  // Follows the Next pointers rather than the index. They point into the vector's own storage,
  // which stays in place when the vector is returned from Read.
  for (const IP_ADAPTER_INFO* a = list.data(); a; a = a->Next, ++walked) EXPECT_EQ(a->Address[5], walked);
  EXPECT_EQ(walked, 30);
  EXPECT_EQ(list[3].Type, 71u);
}

TEST_F(Adapters, SystemListIsEthernetSortedWithoutLoopback) {
  DWORD r = 0;
  auto list = Read(&r);
  if (r == ERROR_NO_DATA) GTEST_SKIP() << "no Ethernet interface on this machine";
  ASSERT_EQ(r, ERROR_SUCCESS);
  for (size_t i = 0; i < list.size(); ++i) {
    EXPECT_EQ(list[i].Type, MIB_IF_TYPE_ETHERNET);
    EXPECT_EQ(list[i].AddressLength, 6u);
    EXPECT_STRNE(list[i].AdapterName, "lo");
    if (i > 0) {
      // Strictly less, so the names are sorted and none appears twice.
      EXPECT_LT(std::string(list[i - 1].AdapterName), std::string(list[i].AdapterName));
    }
  }
}

TEST(Rand, MsvcSequencePerThread) {
  srand(1);
  std::vector<int> seed1;
  for (int i = 0; i < 5; ++i) seed1.push_back(rand());
  // The Microsoft generator computes seed * 214013 + 2531011 and returns bits 16 to 30. From seed
  // 1 that is 2745024, and 2745024 / 65536 gives 41.
  EXPECT_EQ(seed1, (std::vector<int>{41, 18467, 6334, 26500, 19169}));
  srand(20240101);
  std::vector<int> seeded;
  for (int i = 0; i < 5; ++i) seeded.push_back(rand());
  EXPECT_EQ(seeded, (std::vector<int>{2635, 22204, 25403, 11647, 28637}));
  // Another thread starts from seed 1, whatever this one did.
  int first = -1;
  // This thread is in the middle of another sequence by now, so a shared state would give
  // something other than 41. The -1 set before can't be mistaken for a result.
  std::thread([&] { first = rand(); }).join();
  EXPECT_EQ(first, 41);
  int max = 0;
  // The numbers follow from the srand above, so reaching the maximum within these draws is no
  // matter of luck.
  for (int i = 0; i < 100000; ++i) max = std::max(max, rand());
  EXPECT_EQ(max, MSVC_RAND_MAX);
}

}  // namespace
