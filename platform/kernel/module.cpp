/*
 * Answers the module calls from a small fixed table, without loading any code. LoadLibraryA finds
 * an entry by file name, raises its load count and returns its constant handle; later calls find
 * the entry again by comparing that number. Outside LoadLibraryA an entry whose count is zero is
 * treated as absent. The program's own handle is kept apart from the table and has no count.
 */
#include "platform/kernel/module.h"

#include <mutex>

#include "platform/kernel/error.h"
#include "platform/kernel/file_internal.h"

namespace {

struct PseudoModule {
  const char* fileName;
  platform::ModuleKind kind;
  uintptr_t handle;
  int loads;  // under the mutex
};

// The program's module and the built-ins; handle values are never addresses.
constexpr uintptr_t kProgramHandle = 0x00400000;

struct Modules {
  std::mutex mu;
  PseudoModule table[2] = {
      {"riched20.dll", platform::ModuleKind::RichEdit, 0x00500000, 0},
      {"winhlp32.exe", platform::ModuleKind::WinHelp, 0x00600000, 0},
  };
};

// Never deleted, so calls made from static destructors still find a live mutex and table.
Modules& State() {
  static Modules* m = new Modules();
  return *m;
}

// Only the path side is lowered, so `lowerName` must already be lower case. "C:\X\RICHED20.DLL"
// matches "riched20.dll"; "riched20" fails on length.
bool SameFileName(const char* path, const char* lowerName) {
  std::string_view p(path);
  size_t sep = platform::LastSeparator(p);
  std::string_view base = sep == std::string_view::npos ? p : p.substr(sep + 1);
  std::string_view want(lowerName);
  if (base.size() != want.size()) return false;
  for (size_t i = 0; i < base.size(); ++i) {
    char c = base[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (c != want[i]) return false;
  }
  return true;
}

// Call with `m.mu` held, and keep it while using the entry's count.
PseudoModule* ByName(Modules& m, const char* name) {
  for (auto& mod : m.table)
    if (SameFileName(name, mod.fileName)) return &mod;
  return nullptr;
}

PseudoModule* ByHandle(Modules& m, HMODULE h) {
  for (auto& mod : m.table)
    if (reinterpret_cast<uintptr_t>(h) == mod.handle) return &mod;
  return nullptr;
}

}  // namespace

HMODULE LoadLibraryA(LPCSTR name) {
  Modules& m = State();
  std::lock_guard<std::mutex> lock(m.mu);
  PseudoModule* mod = name ? ByName(m, name) : nullptr;
  if (!mod) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  ++mod->loads;
  return reinterpret_cast<HMODULE>(mod->handle);
}

BOOL FreeLibrary(HMODULE module) {
  Modules& m = State();
  std::lock_guard<std::mutex> lock(m.mu);
  PseudoModule* mod = ByHandle(m, module);
  // Refusing a free at zero keeps the count from going negative.
  if (!mod || mod->loads == 0) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return FALSE;
  }
  --mod->loads;
  return TRUE;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR) {
  // KindOfModule locks the mutex itself, so it must not be held here.
  SetLastError(platform::KindOfModule(module) == platform::ModuleKind::None ? ERROR_MOD_NOT_FOUND
                                                                            : ERROR_PROC_NOT_FOUND);
  return nullptr;
}

HMODULE GetModuleHandleA(LPCSTR name) {
  if (!name) return platform::ProgramModule();
  Modules& m = State();
  std::lock_guard<std::mutex> lock(m.mu);
  PseudoModule* mod = ByName(m, name);
  if (!mod || mod->loads == 0) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<HMODULE>(mod->handle);
}

namespace platform {

HMODULE ProgramModule() { return reinterpret_cast<HMODULE>(kProgramHandle); }

ModuleKind KindOfModule(HMODULE module) {
  if (reinterpret_cast<uintptr_t>(module) == kProgramHandle) return ModuleKind::Program;
  Modules& m = State();
  std::lock_guard<std::mutex> lock(m.mu);
  PseudoModule* mod = ByHandle(m, module);
  // After two loads and one free the count is 1 and the kind still shows; the second free turns it
  // to None.
  return mod && mod->loads > 0 ? mod->kind : ModuleKind::None;
}

bool ModuleHoldsCursor(HMODULE module, uintptr_t id) {
  return KindOfModule(module) == ModuleKind::WinHelp && id == 106;
}

}  // namespace platform
