/*
 * Gathers stateless helpers: bounded string copy, path splitting, hex text, file and module
 * lookup, the system version as bit flags, random ids and Ethernet addresses. The std::string
 * overloads do the real work for paths, hex and the module directory; the other overloads call
 * them and copy the result out. VekMakeRandomId builds on VekRandomBytes and VekBytesToHex.
 */
#include "net/vek_util.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "platform/kernel/error.h"
#include "platform/kernel/file.h"
#include "platform/kernel/process.h"
#include "platform/kernel/sysinfo.h"

UINT VekPowerOfTwo(int n) {
  UINT v = 1;
  for (int i = 0; i < n; ++i) v *= 2;
  return v;
}

// The length counts the terminator: 4 with "abcdef" gives "abc". A length of 0xFFFFFFFF copies
// without a bound, so dest must then hold all of src.
void VekStrCopy(char* dest, const char* src, DWORD length) {
  if (!dest || !src) return;
  if (length == 0xFFFFFFFFu) {
    std::strcpy(dest, src);
    return;
  }
  if (length == 0) return;
  std::strncpy(dest, src, length);
  dest[length - 1] = '\0';
}

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

// Cuts after the last separator, then at the last dot of the name: "C:\game\a.tar.gz" gives "C:",
// "\game\", "a.tar" and ".gz". The chosen parts are joined in that order. The pieces are views
// into path, and out is cleared first, so path must not point into out.
BOOL VekSplitPath(const char* path, int parts, std::string& out) {
  out.clear();
  if (!path) return FALSE;
  std::string_view p(path);
  std::string_view drive;
  if (p.size() >= 2 && p[1] == ':' &&
      ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z'))) {
    drive = p.substr(0, 2);
    p.remove_prefix(2);
  }
  size_t cut = p.size();
  while (cut > 0 && !IsSeparator(p[cut - 1])) --cut;
  std::string_view dir = p.substr(0, cut);
  std::string_view name = p.substr(cut);
  size_t dot = name.rfind('.');
  std::string_view ext = dot == std::string_view::npos ? std::string_view() : name.substr(dot);
  std::string_view fname = name.substr(0, name.size() - ext.size());
  if (parts & VEK_PATH_DRIVE) out.append(drive);
  if (parts & VEK_PATH_DIR) out.append(dir);
  if (parts & VEK_PATH_FNAME) out.append(fname);
  if (parts & VEK_PATH_EXT) out.append(ext);
  return TRUE;
}

// The result is never cut short: when it and its terminator do not fit, out stays empty and FALSE
// is returned.
BOOL VekSplitPath(const char* path, int parts, char* out, size_t outSize) {
  if (!out || outSize == 0) return FALSE;
  out[0] = '\0';
  std::string s;
  if (!VekSplitPath(path, parts, s) || s.size() >= outSize) return FALSE;
  std::memcpy(out, s.c_str(), s.size() + 1);
  return TRUE;
}

// Appends to out, high half of each byte first: 0x3F adds "3f".
void VekBytesToHex(const void* bytes, size_t count, std::string& out) {
  static const char kDigits[] = "0123456789abcdef";
  const auto* b = static_cast<const unsigned char*>(bytes);
  out.reserve(out.size() + count * 2);
  for (size_t i = 0; i < count; ++i) {
    out.push_back(kDigits[b[i] >> 4]);
    out.push_back(kDigits[b[i] & 15]);
  }
}

BOOL VekGetModuleDir(char* out, size_t outSize) {
  if (!out || outSize == 0) return FALSE;
  out[0] = '\0';
  std::string dir;
  VekGetModuleDir(dir);
  if (dir.size() >= outSize) return FALSE;
  std::memcpy(out, dir.c_str(), dir.size() + 1);
  return TRUE;
}

BOOL VekSplitPath(const char* path, int parts, CString& out) {
  std::string s;
  BOOL ok = VekSplitPath(path, parts, s);
  out = CString(s.data(), static_cast<int>(s.size()));
  return ok;
}

BOOL VekGetModuleDir(CString& out) {
  std::string s;
  BOOL ok = VekGetModuleDir(s);
  out = CString(s.data(), static_cast<int>(s.size()));
  return ok;
}

void VekBytesToHex(const void* bytes, size_t count, CString& out) {
  std::string s;
  VekBytesToHex(bytes, count, s);
  out += CString(s.data(), static_cast<int>(s.size()));
}

// The kind must match as well: an existing directory gives FALSE when a file is asked for.
BOOL VekFileExists(const char* path, BOOL wantDirectory) {
  if (!path) return FALSE;
  WIN32_FIND_DATAA found;
  HANDLE find = FindFirstFileA(path, &found);
  if (find == INVALID_HANDLE_VALUE) return FALSE;
  FindClose(find);
  const bool isDirectory = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  return isDirectory == (wantDirectory != FALSE);
}

BOOL VekGetModuleDir(std::string& out) {
  // A Linux path may be longer than MAX_PATH: the buffer grows until it fits.
  std::string path(MAX_PATH, '\0');
  for (;;) {
    // A full buffer (n equal to its size) means the path was cut, so it is tried again at twice
    // the size. A failed call returns 0, passes the test below and leaves an empty path.
    DWORD n = GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    // Ends the doubling, so a call that keeps filling the buffer cannot loop forever.
    if (path.size() >= 65536) {
      path.clear();
      break;
    }
    path.resize(path.size() * 2);
  }
  return VekSplitPath(path.c_str(), VEK_PATH_DRIVE | VEK_PATH_DIR, out);
}

// Each known release sets its own bit and the product type adds another: a 6.1 workstation gives
// 0x100 | 0x20000 = 0x20100. When both queries fail, *flags stays 0 and the result is FALSE.
BOOL VekGetOSVersion(DWORD* flags) {
  if (!flags) return FALSE;
  *flags = 0;
  OSVERSIONINFOEXA info{};
  info.dwOSVersionInfoSize = sizeof(OSVERSIONINFOEXA);
  bool extended = GetVersionExA(reinterpret_cast<LPOSVERSIONINFOA>(&info)) != FALSE;
  if (!extended) {
    info = OSVERSIONINFOEXA{};
    // The size field tells the system which record it is given; the shorter one is asked for when
    // the extended one is refused.
    info.dwOSVersionInfoSize = sizeof(OSVERSIONINFOA);
    if (!GetVersionExA(reinterpret_cast<LPOSVERSIONINFOA>(&info))) return FALSE;
  }
  const DWORD major = info.dwMajorVersion, minor = info.dwMinorVersion;
  DWORD f = 0;
  switch (info.dwPlatformId) {
    case VER_PLATFORM_WIN32s:
      f |= 0x1;
      break;
    case VER_PLATFORM_WIN32_WINDOWS:
      // Within major version 4 only minor 0 sets 0x2; 4.10 and 4.90 get just their own bits below.
      if (major < 5 && !(major == 4 && minor != 0)) f |= 0x2;
      if (minor == 10) f |= 0x4;
      if (minor == 90) f |= 0x8;
      break;
    case VER_PLATFORM_WIN32_NT:
      if (major < 5) f |= 0x10;
      if (major == 5 && minor == 0) f |= 0x20;
      if (major == 5 && minor == 1) f |= 0x40;
      if (major == 6 && minor == 0) f |= 0x80;
      if (major == 6 && minor == 1) f |= 0x100;
      if (major >= 7) f |= 0x10000000;
      // The product type of the extended record; the plain record's registry
      // fallback has no registry to read here, so it adds nothing.
      if (extended) {
        if (info.wProductType == VER_NT_WORKSTATION) f |= 0x20000;
        if (info.wProductType == VER_NT_SERVER) f |= 0x40000;
        if (info.wProductType == VER_NT_DOMAIN_CONTROLLER) f |= 0x80000;
      }
      break;
  }
  *flags = f;
  return TRUE;
}

// Fills out from successive 16-byte UUIDs, the last one cut to fit: 20 bytes take one whole and 4
// bytes of a second. On FALSE, out may already be partly written.
BOOL VekRandomBytes(void* out, DWORD count) {
  auto* p = static_cast<BYTE*>(out);
  while (count) {
    UUID uuid;
    if (UuidCreate(&uuid) == RPC_S_UUID_LOCAL_ONLY) return FALSE;
    const DWORD n = std::min<DWORD>(count, sizeof uuid);
    std::memcpy(p, &uuid, n);
    p += n;
    count -= n;
  }
  return TRUE;
}

// The text must come in as an empty string with room for 31 characters; one that already holds an
// id is refused and left as it is.
BOOL VekMakeRandomId(char* text) {
  if (!text || text[0] != '\0') return FALSE;
  BYTE bytes[32];
  if (!VekRandomBytes(bytes, sizeof bytes)) return FALSE;
  std::string hex;
  VekBytesToHex(bytes, sizeof bytes, hex);
  // The 32 bytes give 64 digits, of which the first 30, from 15 bytes, are kept.
  std::memcpy(text, hex.data(), 30);
  text[30] = '\0';
  return TRUE;
}

// Packs the addresses into out without gaps and returns how many were written: two of six bytes
// fill 12. The result is -1 when the adapter query fails or has nothing to list, and 0 when memory
// runs out or no Ethernet adapter is found.
int ListMacAddresses(BYTE* out, size_t outSize) {
  ULONG size = 0;
  // This first call has no buffer and only learns the size needed, so the overflow error is the
  // expected answer.
  if (GetAdaptersInfo(nullptr, &size) != ERROR_BUFFER_OVERFLOW || size == 0) return -1;
  std::unique_ptr<BYTE[]> block(new (std::nothrow) BYTE[size]);
  if (!block) return 0;
  auto* list = reinterpret_cast<PIP_ADAPTER_INFO>(block.get());
  if (GetAdaptersInfo(list, &size) != ERROR_SUCCESS) return -1;
  int count = 0;
  size_t used = 0;
  for (PIP_ADAPTER_INFO a = list; a; a = a->Next) {
    if (a->Type != MIB_IF_TYPE_ETHERNET) continue;
    const size_t n = std::min<size_t>(a->AddressLength, sizeof a->Address);
    // An address is written whole or not at all, so used never passes outSize and the subtraction
    // cannot wrap.
    if (!out || n > outSize - used) break;  // the caller's buffer is full
    std::memcpy(out + used, a->Address, n);
    used += n;
    ++count;
  }
  return count;
}
