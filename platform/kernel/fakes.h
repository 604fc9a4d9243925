// Test fakes of the kernel part: what tests replace so that nothing outside
// the test is touched (no browser opens, no lobby starts, no real adapters).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform::fakes {

// ---- adapters ------------------------------------------------------------
struct Adapter {
  std::string name;              // AdapterName and Description
  std::vector<uint8_t> address;  // at most 8 bytes are reported
  uint32_t type = 6;             // MIB_IF_TYPE_ETHERNET
  uint32_t index = 0;
};
// Replaces the adapter list GetAdaptersInfo reports; an empty function restores /sys/class/net.
void SetAdapterSource(std::function<std::vector<Adapter>()> source);

// ---- paths and command line ------------------------------------------------
// The executable path GetModuleFileNameA reports (a Linux UTF-8 path); "" restores the real one.
void SetModulePath(const std::string& linuxPath);
// The system folder (a Linux UTF-8 path), before MJ_SYSTEM_DIR; "" restores the usual rule.
void SetSystemDirectory(const std::string& linuxPath);
// The text GetCommandLineA returns (GBK bytes); the buffers of the latest 64 texts stay valid.
void SetCommandLine(const std::string& gbkText);
void RestoreCommandLine();

// ---- programs started --------------------------------------------------------
struct Spawn {
  enum Kind { Process, Browser } kind;
  std::string program;   // CreateProcessA's app, or "xdg-open"
  std::string argument;  // the one argument (GBK), empty when none
  std::string currentDir;
  int showCmd;  // STARTUPINFO's wShowWindow with STARTF_USESHOWWINDOW, ShellExecute's showCmd; else -1
};
// While recording, CreateProcessA and ShellExecuteA record what they would
// start and start nothing; a recorded process counts as ended with code 0.
void RecordSpawns(bool on);
std::vector<Spawn> TakeSpawns();

}  // namespace platform::fakes
