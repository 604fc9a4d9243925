#include "net/vek_util.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/kernel/gbk.h"

UINT VekPowerOfTwo(int n) {
  UINT v = 1;
  for (int i = 0; i < n; ++i) v *= 2;
  return v;
}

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

BOOL VekSplitPath(const char* path, int parts, char* out, size_t outSize) {
  if (!out || outSize == 0) return FALSE;
  out[0] = '\0';
  std::string s;
  if (!VekSplitPath(path, parts, s) || s.size() >= outSize) return FALSE;
  std::memcpy(out, s.c_str(), s.size() + 1);
  return TRUE;
}

void VekBytesToHex(const void* bytes, size_t count, std::string& out) {
  static const char kDigits[] = "0123456789abcdef";
  const auto* b = static_cast<const unsigned char*>(bytes);
  out.reserve(out.size() + count * 2);
  for (size_t i = 0; i < count; ++i) {
    out.push_back(kDigits[b[i] >> 4]);
    out.push_back(kDigits[b[i] & 15]);
  }
}

BOOL VekGetModuleDir(std::string& out) {
  std::string exe(4096, '\0');
  ssize_t n = ::readlink("/proc/self/exe", exe.data(), exe.size());
  if (n <= 0 || static_cast<size_t>(n) >= exe.size()) {
    out = "\\";
    return TRUE;
  }
  exe.resize(static_cast<size_t>(n));
  std::string path = platform::Utf8ToGbk(exe);
  std::replace(path.begin(), path.end(), '/', '\\');
  return VekSplitPath(path.c_str(), VEK_PATH_DRIVE | VEK_PATH_DIR, out);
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
