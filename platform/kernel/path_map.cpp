#include "platform/kernel/path_map.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/kernel/file_internal.h"
#include "platform/kernel/gbk.h"

namespace platform {
namespace {

bool Exists(const std::string& p) {
  struct stat st;
  return ::lstat(p.c_str(), &st) == 0;
}

bool EqualNoCaseAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

// The entry of `dir` that equals `name` ignoring ASCII case, first in sorted order.
bool FindNoCase(const std::string& dir, const std::string& name, std::string* found) {
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return false;
  std::vector<std::string> hits;
  while (dirent* e = ::readdir(d)) {
    if (EqualNoCaseAscii(e->d_name, name)) hits.emplace_back(e->d_name);
  }
  ::closedir(d);
  if (hits.empty()) return false;
  std::sort(hits.begin(), hits.end());
  *found = hits.front();
  return true;
}

}  // namespace

namespace {

// A path cut into its components, as spelt.
struct Spelt {
  bool absolute = false;
  bool trailingSlash = false;
  std::vector<std::string> parts;
  std::string Joined(bool withTrailingSlash) const {
    std::string out = absolute ? "/" : "";
    for (size_t k = 0; k < parts.size(); ++k) {
      if (k) out += '/';
      out += parts[k];
    }
    if (withTrailingSlash && trailingSlash) out += '/';
    return out;
  }
};

Spelt Cut(std::string_view gbkPath) {
  std::string p = GbkToUtf8(gbkPath);
  if (p.size() >= 2 && p[1] == ':' && ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z')))
    p.erase(0, 2);
  std::replace(p.begin(), p.end(), '\\', '/');
  Spelt s;
  s.absolute = !p.empty() && p[0] == '/';
  size_t i = 0;
  while (i < p.size()) {
    size_t j = p.find('/', i);
    if (j == std::string::npos) j = p.size();
    if (j > i) s.parts.emplace_back(p.substr(i, j - i));
    i = j + 1;
  }
  s.trailingSlash = !p.empty() && p.back() == '/' && !s.parts.empty();
  return s;
}

// Opens that create nothing may try the path as spelt first: where it
// exists, mapping gives that same path.
bool Missing(int err) { return err == ENOENT || err == ENOTDIR; }

}  // namespace

std::string SpeltPath(std::string_view gbkPath) { return Cut(gbkPath).Joined(true); }

std::string MapPath(std::string_view gbkPath) {
  const Spelt sp = Cut(gbkPath);
  const std::vector<std::string>& parts = sp.parts;
  // Most paths exist as spelt: one look-up then, instead of one per component.
  if (!parts.empty() && Exists(sp.Joined(false))) return sp.Joined(true);

  std::string out = sp.absolute ? "/" : "";
  bool resolving = true;  // once a component is missing, the rest is kept as spelt
  for (size_t k = 0; k < parts.size(); ++k) {
    const std::string& part = parts[k];
    std::string candidate = out + part;
    if (resolving && part != "." && part != ".." && !Exists(candidate)) {
      std::string found;
      if (FindNoCase(out.empty() ? "." : out, part, &found)) {
        candidate = out + found;
      } else {
        resolving = false;
      }
    }
    out = candidate;
    if (k + 1 < parts.size()) out += '/';
  }
  if (sp.trailingSlash) out += '/';
  if (out.empty() && sp.absolute) out.assign(1, '/');
  return out;
}

FILE* OpenFile(const char* gbkPath, const char* mode) {
  if (!gbkPath || !mode) return nullptr;
  std::string m;
  for (const char* c = mode; *c; ++c)
    if (*c != 't') m.push_back(*c);  // text mode writes bytes unchanged
  const bool creates = m.find_first_of("wa") != std::string::npos;
  FILE* f = creates ? nullptr : std::fopen(SpeltPath(gbkPath).c_str(), m.c_str());
  if (!f && (creates || Missing(errno))) f = std::fopen(MapPath(gbkPath).c_str(), m.c_str());
  if (f && m.find_first_of("wa+") != std::string::npos) NoteLayerWrite();
  return f;
}

int OpenFd(const char* gbkPath, int flags, int mode) {
  if (!gbkPath) {
    errno = EINVAL;
    return -1;
  }
  const bool creates = (flags & O_CREAT) != 0;
  int fd = creates ? -1 : ::open(SpeltPath(gbkPath).c_str(), flags | O_CLOEXEC, mode);
  if (fd < 0 && (creates || Missing(errno))) fd = ::open(MapPath(gbkPath).c_str(), flags | O_CLOEXEC, mode);
  if (fd >= 0 && (flags & (O_WRONLY | O_RDWR))) NoteLayerWrite();
  return fd;
}

}  // namespace platform
