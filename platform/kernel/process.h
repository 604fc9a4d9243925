// The program's own paths and command line, the system folder, and starting
// other programs (never through a shell).
#pragma once

#include "platform/kernel/sync.h"  // SECURITY_ATTRIBUTES
#include "platform/types.h"

constexpr DWORD STARTF_USESHOWWINDOW = 1;

struct STARTUPINFOA {
  DWORD cb;
  LPSTR lpReserved;
  LPSTR lpDesktop;
  LPSTR lpTitle;
  DWORD dwX, dwY, dwXSize, dwYSize;
  DWORD dwXCountChars, dwYCountChars;
  DWORD dwFillAttribute;
  DWORD dwFlags;
  WORD wShowWindow;
  WORD cbReserved2;
  LPBYTE lpReserved2;
  HANDLE hStdInput, hStdOutput, hStdError;
};
typedef STARTUPINFOA STARTUPINFO;
typedef STARTUPINFOA* LPSTARTUPINFOA;

struct PROCESS_INFORMATION {
  HANDLE hProcess;  // signalled when the program has ended
  HANDLE hThread;   // the same
  DWORD dwProcessId;
  DWORD dwThreadId;
};
typedef PROCESS_INFORMATION* LPPROCESS_INFORMATION;

// The executable's path with '/' turned into '\' ("\opt\mj\mjclient"), GBK.
// Only the program itself (NULL or GetModuleHandleA(NULL)); a longer path is cut
// to size - 1, terminated, and gives `size` with ERROR_INSUFFICIENT_BUFFER.
DWORD GetModuleFileNameA(HMODULE module, LPSTR out, DWORD size);
inline constexpr auto& GetModuleFileName = GetModuleFileNameA;
// Both: the length without the NUL, or the size needed with it when `out` is too small.
DWORD GetCurrentDirectoryA(DWORD size, LPSTR out);
inline constexpr auto& GetCurrentDirectory = GetCurrentDirectoryA;
// The folder named by MJ_SYSTEM_DIR, else "system" beside the executable; made when missing.
UINT GetSystemDirectoryA(LPSTR out, UINT size);
inline constexpr auto& GetSystemDirectory = GetSystemDirectoryA;
UINT GetWindowsDirectoryA(LPSTR out, UINT size);
inline constexpr auto& GetWindowsDirectory = GetWindowsDirectoryA;

// The arguments after the program name joined by one blank, as given (GBK
// bytes); readable before main. The buffer stays valid for the process.
LPSTR GetCommandLineA();
inline constexpr auto& GetCommandLine = GetCommandLineA;

// Starts `app` (a mapped path) with `commandLine` as its only argument (none
// when empty), in `currentDir` when given; the environment is inherited.
BOOL CreateProcessA(LPCSTR app, LPSTR commandLine, LPSECURITY_ATTRIBUTES processAttributes,
                    LPSECURITY_ATTRIBUTES threadAttributes, BOOL inheritHandles, DWORD flags, LPVOID environment,
                    LPCSTR currentDir, LPSTARTUPINFOA startup, LPPROCESS_INFORMATION info);
inline constexpr auto& CreateProcess = CreateProcessA;

// STILL_ACTIVE while the started program runs, then its exit status (1 when a
// signal ended it).
BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode);

constexpr INT_PTR SE_ERR_FNF = 2;
constexpr INT_PTR SE_ERR_NOASSOC = 31;

// Opens a web address (http or https only) with xdg-open, the address as its
// one argument. The address is `parameters` when `file` names the browser
// ("iexplore"), else `file`. Returns a value above 32 on success.
HINSTANCE ShellExecuteA(HWND hwnd, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR dir, INT showCmd);
inline constexpr auto& ShellExecute = ShellExecuteA;
