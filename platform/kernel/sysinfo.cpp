/*
 * Answers Win32 system queries on Linux: a fixed Windows version, random UUIDs and the list of
 * network adapters. GetAdaptersInfo takes its list from the function set through SetAdapterSource
 * or, without one, from /sys/class/net, and lays it out as a linked list in the caller's buffer.
 * The source is the only state shared between calls and is guarded by its mutex. UuidCreate draws
 * its bytes from the kernel's random generator.
 */
#include "platform/kernel/sysinfo.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/kernel/error.h"
#include "platform/kernel/fakes.h"

namespace {

using platform::fakes::Adapter;

struct AdapterState {
  std::mutex mu;
  std::function<std::vector<Adapter>()> source;
};

AdapterState& State() {
  // Never deleted, so it stays usable while static objects are being destroyed at exit.
  static AdapterState* s = new AdapterState();
  return *s;
}

// The first line of a small /sys file, or "".
std::string ReadLine(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::string();
  char buf[128];
  // One read of at most 127 bytes; a longer line is cut there.
  ssize_t n = ::read(fd, buf, sizeof buf - 1);
  ::close(fd);
  if (n <= 0) return std::string();
  std::string s(buf, static_cast<size_t>(n));
  size_t nl = s.find('\n');
  return nl == std::string::npos ? s : s.substr(0, nl);
}

// Interfaces of ARP hardware type 1 (Ethernet) with a non-zero address, by name.
std::vector<Adapter> SystemAdapters() {
  std::vector<Adapter> out;
  DIR* d = ::opendir("/sys/class/net");
  if (!d) return out;
  while (dirent* e = ::readdir(d)) {
    if (e->d_name[0] == '.') continue;
    std::string base = std::string("/sys/class/net/") + e->d_name + "/";
    if (ReadLine(base + "type") != "1") continue;
    unsigned b[6];
    char tail;
    // The trailing %c catches addresses that are too long: "02:00:00:00:00:01" converts 6 fields,
    // but a further ":02" makes it 7 and the interface is skipped. This relies on ReadLine having
    // removed the newline, which would count as the seventh.
    if (std::sscanf(ReadLine(base + "address").c_str(), "%2x:%2x:%2x:%2x:%2x:%2x%c", &b[0], &b[1], &b[2], &b[3],
                    &b[4], &b[5], &tail) != 6)
      continue;
    Adapter a;
    a.name = e->d_name;
    for (unsigned v : b) a.address.push_back(static_cast<uint8_t>(v));
    if (std::all_of(a.address.begin(), a.address.end(), [](uint8_t v) { return v == 0; })) continue;
    a.index = static_cast<uint32_t>(std::strtoul(ReadLine(base + "ifindex").c_str(), nullptr, 10));
    out.push_back(std::move(a));
  }
  ::closedir(d);
  // readdir gives no particular order; sorting keeps the first adapter the same from call to call.
  std::sort(out.begin(), out.end(), [](const Adapter& x, const Adapter& y) { return x.name < y.name; });
  return out;
}

// getrandom may deliver fewer bytes than asked or be interrupted by a signal, hence the loop.
// After false the buffer may be partly filled.
bool RandomBytes(void* buf, size_t n) {
  size_t done = 0;
  while (done < n) {
    ssize_t r = ::getrandom(static_cast<char*>(buf) + done, n - done, 0);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    done += static_cast<size_t>(r);
  }
  return true;
}

// Cuts the text to fit and always terminates it; `cap` must be at least 1, or cap - 1 wraps
// around.
void CopyName(char* dst, size_t cap, const std::string& s) {
  size_t n = std::min(s.size(), cap - 1);
  std::memcpy(dst, s.data(), n);
  dst[n] = '\0';
}

}  // namespace

BOOL GetVersionExA(LPOSVERSIONINFOA info) {
  if (!info || (info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA) &&
                info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOEXA))) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  DWORD size = info->dwOSVersionInfoSize;
  // Clears all but the leading size field, and only as far as the structure the caller announced;
  // the shorter form has no room for wProductType.
  std::memset(reinterpret_cast<char*>(info) + sizeof(DWORD), 0, size - sizeof(DWORD));
  info->dwMajorVersion = 5;
  info->dwMinorVersion = 1;
  info->dwBuildNumber = 2600;
  info->dwPlatformId = VER_PLATFORM_WIN32_NT;
  if (size == sizeof(OSVERSIONINFOEXA)) reinterpret_cast<OSVERSIONINFOEXA*>(info)->wProductType = VER_NT_WORKSTATION;
  return TRUE;
}

// Agrees with GetVersionExA: low byte 5 is the major version, the next byte 1 the minor, and the
// high word 0x0A28 is build 2600.
DWORD GetVersion() { return 0x0A280105; }

RPC_STATUS UuidCreate(UUID* uuid) {
  if (!uuid) return ERROR_INVALID_PARAMETER;
  BYTE raw[16];
  if (!RandomBytes(raw, sizeof raw)) return RPC_S_UUID_LOCAL_ONLY;  // no randomness: callers must not use it
  std::memcpy(uuid, raw, sizeof raw);
  // Marks the UUID as version 4 (random) with the standard variant: Data3 0xABCD becomes 0x4BCD,
  // and a Data4[0] of 0xFF becomes 0xBF.
  uuid->Data3 = static_cast<WORD>((uuid->Data3 & 0x0FFF) | 0x4000);
  uuid->Data4[0] = static_cast<BYTE>((uuid->Data4[0] & 0x3F) | 0x80);
  return RPC_S_OK;
}

// Returns its error code directly. Callers usually call twice, first to learn the size, then with
// a buffer; the list is gathered anew each time, so a new adapter in between can bring
// ERROR_BUFFER_OVERFLOW again.
DWORD GetAdaptersInfo(PIP_ADAPTER_INFO info, PULONG size) {
  if (!size) return ERROR_INVALID_PARAMETER;
  std::function<std::vector<Adapter>()> source;
  {
    std::lock_guard<std::mutex> lock(State().mu);
    // Copied so that the source runs without the mutex and may itself call SetAdapterSource.
    source = State().source;
  }
  std::vector<Adapter> list = source ? source() : SystemAdapters();
  if (list.empty()) return ERROR_NO_DATA;
  const size_t need = list.size() * sizeof(IP_ADAPTER_INFO);
  if (!info || *size < need) {
    *size = static_cast<ULONG>(need);
    return ERROR_BUFFER_OVERFLOW;
  }
  std::memset(info, 0, need);
  for (size_t i = 0; i < list.size(); ++i) {
    IP_ADAPTER_INFO& a = info[i];
    // The links point into the caller's buffer, so a copy of the buffer still links to the
    // original.
    a.Next = i + 1 < list.size() ? &info[i + 1] : nullptr;
    a.ComboIndex = list[i].index;
    a.Index = list[i].index;
    CopyName(a.AdapterName, sizeof a.AdapterName, list[i].name);
    CopyName(a.Description, sizeof a.Description, list[i].name);
    a.AddressLength = static_cast<UINT>(std::min(list[i].address.size(), sizeof a.Address));
    std::memcpy(a.Address, list[i].address.data(), a.AddressLength);
    a.Type = list[i].type;
  }
  return ERROR_SUCCESS;
}

namespace platform::fakes {

// An empty function brings back the system's own adapters.
void SetAdapterSource(std::function<std::vector<Adapter>()> source) {
  std::lock_guard<std::mutex> lock(State().mu);
  State().source = std::move(source);
}

}  // namespace platform::fakes
