#include "platform/kernel/path_map.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/kernel/file_internal.h"
#include "platform/kernel/gbk.h"
#include "platform/kernel/settle.h"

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

// A name looked up in a folder whose listing was read. A folder's mtime and
// ctime change with every entry added, removed or renamed in it, so an answer
// stands while one stat finds the folder with the same inode and times, once
// its change has settled (settle.h).
constexpr size_t kMaxAnswers = 4096;

struct FolderId {
  dev_t dev;
  ino_t ino;
  struct timespec mtime, ctime;
  bool operator==(const FolderId& o) const {
    return dev == o.dev && ino == o.ino && mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec &&
           ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec;
  }
};

struct Answer {
  FolderId folder;
  bool found;
  std::string entry;
};

struct Answers {
  std::mutex mu;
  std::unordered_map<std::string, Answer> byKey;  // folder '\0' name
  std::chrono::nanoseconds settle = kDefaultSettle;
  std::atomic<size_t> listings{0};
};

Answers& Known() {
  static auto* a = new Answers();  // paths are mapped before main and after exit
  return *a;
}

// The entry of `dir` that equals `name` ignoring ASCII case, first in sorted order.
bool FindNoCase(const std::string& dir, const std::string& name, std::string* found) {
  const char* path = dir.empty() ? "." : dir.c_str();
  Answers& known = Known();
  std::string key = std::string(path) + '\0' + name;
  struct stat st;
  const bool folder = ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
  const FolderId id{st.st_dev, st.st_ino, st.st_mtim, st.st_ctim};
  std::chrono::nanoseconds settle;
  {
    std::lock_guard<std::mutex> lk(known.mu);
    settle = known.settle;
    auto it = folder ? known.byKey.find(key) : known.byKey.end();
    if (it != known.byKey.end() && it->second.folder == id) {
      if (it->second.found) *found = it->second.entry;
      return it->second.found;
    }
  }
  const struct timespec before = ReadingStart();
  DIR* d = ::opendir(path);
  if (!d) return false;
  known.listings.fetch_add(1, std::memory_order_relaxed);
  std::vector<std::string> hits;
  while (dirent* e = ::readdir(d)) {
    if (EqualNoCaseAscii(e->d_name, name)) hits.emplace_back(e->d_name);
  }
  ::closedir(d);
  std::sort(hits.begin(), hits.end());
  if (folder && ChangeSettled(st, before, settle)) {
    std::lock_guard<std::mutex> lk(known.mu);
    if (known.byKey.size() >= kMaxAnswers) known.byKey.clear();
    known.byKey[key] = Answer{id, !hits.empty(), hits.empty() ? std::string() : hits.front()};
  }
  if (hits.empty()) return false;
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

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// The path in UTF-8 without a drive letter.
std::string Undriven(std::string_view gbkPath) {
  std::string p = GbkToUtf8(gbkPath);
  if (p.size() >= 2 && p[1] == ':' && ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z')))
    p.erase(0, 2);
  return p;
}

// Each non-empty component between separators of either kind.
template <class F>
void ForEachPart(const std::string& p, F&& f) {
  size_t i = 0;
  while (i < p.size()) {
    while (i < p.size() && IsSeparator(p[i])) ++i;
    if (i == p.size()) break;
    size_t j = i;
    while (j < p.size() && !IsSeparator(p[j])) ++j;
    f(std::string_view(p).substr(i, j - i));
    i = j;
  }
}

Spelt Cut(std::string_view gbkPath) {
  const std::string p = Undriven(gbkPath);
  Spelt s;
  s.absolute = !p.empty() && IsSeparator(p[0]);
  ForEachPart(p, [&](std::string_view part) { s.parts.emplace_back(part); });
  s.trailingSlash = !p.empty() && IsSeparator(p.back()) && !s.parts.empty();
  return s;
}

// Opens that create nothing may try the path as spelt first: where it
// exists, mapping gives that same path.
bool Missing(int err) { return err == ENOENT || err == ENOTDIR; }

}  // namespace

std::string SpeltPath(std::string_view gbkPath) {
  // Cut(gbkPath).Joined(true) without the parts' vector: every open and stat spells its path first.
  const std::string p = Undriven(gbkPath);
  std::string out;
  out.reserve(p.size());
  if (!p.empty() && IsSeparator(p[0])) out += '/';
  bool any = false;
  ForEachPart(p, [&](std::string_view part) {
    if (any) out += '/';
    out += part;
    any = true;
  });
  if (any && IsSeparator(p.back())) out += '/';
  return out;
}

std::string MapPath(std::string_view gbkPath) {
  const Spelt sp = Cut(gbkPath);
  const std::vector<std::string>& parts = sp.parts;
  // Most paths exist as spelt: one look-up then, instead of one per component.
  if (!parts.empty() && Exists(sp.Joined(false))) return sp.Joined(true);
  // A missing file in a folder that exists as spelt (a face that is not
  // there, a file about to be made) needs its last component only: the walk
  // below would find every folder above as spelt, one look-up each.
  if (parts.size() >= 2) {
    Spelt parent = sp;
    parent.parts.pop_back();
    std::string dir = parent.Joined(false);
    if (Exists(dir)) {
      const std::string& last = parts.back();
      std::string found;
      std::string out = dir + '/' + (last != "." && last != ".." && FindNoCase(dir, last, &found) ? found : last);
      if (sp.trailingSlash) out += '/';
      return out;
    }
  }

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

namespace testing {

void SetPathListingSettleTime(std::chrono::nanoseconds settle) {
  Answers& known = Known();
  std::lock_guard<std::mutex> lk(known.mu);
  known.settle = settle;
}

size_t PathListingsRead() { return Known().listings.load(); }

}  // namespace testing
}  // namespace platform
