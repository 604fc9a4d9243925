// Loadable modules: only built-in pseudo-modules exist. "RICHED20.DLL" loads;
// "winhlp32.exe" loads and holds cursor 106 (a hand); everything else (the
// sound library "bass.dll" among them) fails. Names match by file name in any folder.
#pragma once

#include "platform/types.h"

typedef INT_PTR (*FARPROC)();

HMODULE LoadLibraryA(LPCSTR name);
inline constexpr auto& LoadLibrary = LoadLibraryA;
BOOL FreeLibrary(HMODULE module);
// No pseudo-module exports anything: NULL with ERROR_PROC_NOT_FOUND.
FARPROC GetProcAddress(HMODULE module, LPCSTR name);
// NULL: the program itself, whose module holds the built-in resources. A name:
// that pseudo-module while it is loaded.
HMODULE GetModuleHandleA(LPCSTR name);
inline constexpr auto& GetModuleHandle = GetModuleHandleA;

namespace platform {

enum class ModuleKind { None, Program, RichEdit, WinHelp };

// The program's module handle (what GetModuleHandleA(NULL) returns).
HMODULE ProgramModule();
ModuleKind KindOfModule(HMODULE module);
// True when `module` holds cursor resource `id` (winhlp32.exe: 106).
bool ModuleHoldsCursor(HMODULE module, uintptr_t id);

}  // namespace platform
