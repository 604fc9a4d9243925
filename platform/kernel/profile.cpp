#include "platform/kernel/profile.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/kernel/error.h"
#include "platform/kernel/file_internal.h"
#include "platform/kernel/gbk.h"
#include "platform/kernel/path_map.h"
#include "platform/kernel/settle.h"
#include "platform/kernel/testing.h"

namespace {

// Larger files are not profiles; they read as missing and are never rewritten.
constexpr off_t kMaxProfileBytes = 16 << 20;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Names compare with ASCII letters folded; a GBK character's trail byte is never folded.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (platform::IsGbkLead(x) && i + 1 < a.size()) {
      if (x != y || a[i + 1] != b[i + 1]) return false;
      ++i;
      continue;
    }
    if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

// The first ']' of a GBK text that is not a trail byte, or npos.
size_t FindCloseBracket(std::string_view s) {
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (platform::IsGbkLead(c) && i + 1 < s.size()) {
      ++i;
    } else if (c == ']') {
      return i;
    }
  }
  return std::string_view::npos;
}

struct Entry {
  std::string_view key;
  size_t valueBegin, lineEnd;  // offsets of the raw value (after '=' and its blanks) and of the line end
};

struct Section {
  std::string_view name;
  size_t headerNext;  // offset after the header line
  size_t lastContentNext;    // offset after the section's last entry (or the header) line
  bool lastContentHasBreak;  // whether that line ends in a line break
  std::vector<Entry> entries;
};

// A profile file cut into sections and entries; views point into `text`.
struct Parsed {
  std::string text;
  std::vector<Section> sections;
};

void Parse(Parsed& p) {
  std::string_view t(p.text);
  size_t pos = 0;
  Section* current = nullptr;
  while (pos < t.size()) {
    size_t nl = t.find('\n', pos);
    size_t next = nl == std::string_view::npos ? t.size() : nl + 1;
    size_t end = nl == std::string_view::npos ? t.size() : nl;
    if (end > pos && t[end - 1] == '\r') --end;
    std::string_view line = t.substr(pos, end - pos);
    std::string_view trimmed = Trim(line);
    if (!trimmed.empty() && trimmed.front() == '[') {
      std::string_view inner = trimmed.substr(1);
      size_t close = FindCloseBracket(inner);
      if (close != std::string_view::npos) inner = inner.substr(0, close);
      p.sections.push_back(Section{Trim(inner), next, next, nl != std::string_view::npos, {}});
      current = &p.sections.back();
    } else if (!trimmed.empty() && trimmed.front() != ';' && current) {
      size_t eq = line.find('=');
      if (eq != std::string_view::npos) {
        size_t v = pos + eq + 1;
        while (v < end && IsBlank(t[v])) ++v;
        current->entries.push_back(Entry{Trim(line.substr(0, eq)), v, end});
      }
      current->lastContentNext = next;
      current->lastContentHasBreak = nl != std::string_view::npos;
    }
    pos = next;
  }
}

const Section* FindSection(const Parsed& p, std::string_view name) {
  for (const Section& s : p.sections)
    if (SameName(s.name, name)) return &s;
  return nullptr;
}

const Entry* FindEntry(const Section& s, std::string_view key) {
  for (const Entry& e : s.entries)
    if (SameName(e.key, key)) return &e;
  return nullptr;
}

// The value as readers see it: up to a NUL byte (callers get a C string whose
// length is the count returned), without surrounding blanks and one pair of quotes.
std::string_view ValueOf(const Parsed& p, const Entry& e) {
  std::string_view v = std::string_view(p.text).substr(e.valueBegin, e.lineEnd - e.valueBegin);
  v = Trim(v.substr(0, v.find('\0')));
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) v = v.substr(1, v.size() - 2);
  return v;
}

// Reads a whole profile file; false when it is missing, unreadable or too large.
bool ReadAll(int fd, std::string* out) {
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxProfileBytes) return false;
  out->clear();
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    out->append(buf, static_cast<size_t>(n));
    if (out->size() > static_cast<size_t>(kMaxProfileBytes)) return false;
  }
}

// Parsed files by mapped path, valid while the file's identity and times
// stay and the layer wrote nothing since; a file is kept only once its change
// has settled (settle.h), else another program's rewrite within the clock's
// tick would go unseen.
struct CacheEntry {
  dev_t dev;
  ino_t ino;
  off_t size;
  struct timespec mtime, ctime;
  uint64_t writes;
  std::shared_ptr<const Parsed> parsed;
  bool Same(const struct stat& st, uint64_t layerWrites) const {
    return writes == layerWrites && dev == st.st_dev && ino == st.st_ino && size == st.st_size &&
           mtime.tv_sec == st.st_mtim.tv_sec && mtime.tv_nsec == st.st_mtim.tv_nsec &&
           ctime.tv_sec == st.st_ctim.tv_sec && ctime.tv_nsec == st.st_ctim.tv_nsec;
  }
};

struct Profiles {
  std::mutex mu;  // guards the cache and serialises writers
  std::map<std::string, CacheEntry> cache;
  std::chrono::nanoseconds settle = platform::kDefaultSettle;
  size_t reads = 0;  // files read and parsed
};

Profiles& State() {
  static Profiles* p = new Profiles();
  return *p;
}

std::shared_ptr<const Parsed> Load(const char* file) {
  std::string mapped = platform::MapPath(file);
  struct stat st;
  if (mapped.empty() || ::stat(mapped.c_str(), &st) != 0) return nullptr;
  Profiles& s = State();
  uint64_t writes = platform::LayerWriteCount();
  std::chrono::nanoseconds settle;
  {
    std::lock_guard<std::mutex> lock(s.mu);
    settle = s.settle;
    auto it = s.cache.find(mapped);
    if (it != s.cache.end()) {
      if (it->second.Same(st, writes)) return it->second.parsed;
      s.cache.erase(it);
    }
  }
  const struct timespec start = platform::ReadingStart();
  int fd = ::open(mapped.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  auto parsed = std::make_shared<Parsed>();
  bool ok = ReadAll(fd, &parsed->text) && ::fstat(fd, &st) == 0;
  ::close(fd);
  if (!ok) return nullptr;
  Parse(*parsed);
  std::lock_guard<std::mutex> lock(s.mu);
  ++s.reads;
  if (platform::LayerWriteCount() == writes && platform::ChangeSettled(st, start, settle))
    s.cache[mapped] = CacheEntry{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim, writes, parsed};
  return parsed;
}

// Copies at most size - 1 bytes of `text`, never half a GBK character, and terminates.
DWORD CopyOut(std::string_view text, LPSTR out, DWORD size) {
  if (!out || size == 0) return 0;
  size_t n = 0;
  while (n < text.size()) {
    size_t step = platform::IsGbkLead(static_cast<unsigned char>(text[n])) && n + 1 < text.size() ? 2 : 1;
    if (n + step > size - 1) break;
    n += step;
  }
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
  return static_cast<DWORD>(n);
}

// What ends an unterminated last line: a lone CR already there only needs its LF,
// else the next read would see the CR as part of the value.
const char* LineBreakAfter(const std::string& text, size_t at) {
  return at > 0 && text[at - 1] == '\r' ? "\n" : "\r\n";
}

bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

}  // namespace

DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR out, DWORD size,
                               LPCSTR file) {
  std::string_view fallback = defaultValue ? defaultValue : "";
  if (!section || !key || !file) return CopyOut(fallback, out, size);
  auto parsed = Load(file);
  if (!parsed) return CopyOut(fallback, out, size);
  const Section* s = FindSection(*parsed, Trim(section));
  const Entry* e = s ? FindEntry(*s, Trim(key)) : nullptr;
  return CopyOut(e ? ValueOf(*parsed, *e) : fallback, out, size);
}

UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR file) {
  if (!section || !key || !file) return static_cast<UINT>(defaultValue);
  auto parsed = Load(file);
  if (!parsed) return static_cast<UINT>(defaultValue);
  const Section* s = FindSection(*parsed, Trim(section));
  const Entry* e = s ? FindEntry(*s, Trim(key)) : nullptr;
  if (!e) return static_cast<UINT>(defaultValue);
  std::string_view v = ValueOf(*parsed, *e);
  size_t i = 0;
  while (i < v.size() && IsBlank(v[i])) ++i;
  bool negative = false;
  if (i < v.size() && (v[i] == '-' || v[i] == '+')) negative = v[i++] == '-';
  int64_t n = 0;
  for (; i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i) {
    n = n * 10 + (v[i] - '0');
    if (n > static_cast<int64_t>(INT_MAX) + 1) n = static_cast<int64_t>(INT_MAX) + 1;
  }
  if (negative) n = -n;
  if (n > INT_MAX) n = INT_MAX;
  return static_cast<UINT>(static_cast<INT>(n));
}

BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file) {
  if (!section || !key || !value || !file) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string_view sec = Trim(section), k = Trim(key), v(value);
  if (k.empty() || HasLineBreak(sec) || HasLineBreak(k) || HasLineBreak(v) || k.find('=') != std::string_view::npos ||
      k.front() == '[' || k.front() == ';' || FindCloseBracket(sec) != std::string_view::npos) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Profiles& s = State();
  std::lock_guard<std::mutex> writer(s.mu);
  std::string mapped = platform::MapPath(file);
  int fd = mapped.empty() ? -1 : ::open(mapped.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    SetLastError(mapped.empty() ? ERROR_PATH_NOT_FOUND
                                : errno == ENOENT ? ERROR_PATH_NOT_FOUND : platform::ErrorFromErrno(errno));
    return FALSE;
  }
  Parsed p;
  if (!ReadAll(fd, &p.text)) {
    ::close(fd);
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  Parse(p);

  // The new bytes replace [from, to) of the old text.
  size_t from, to;
  std::string insert;
  const Section* found = FindSection(p, sec);
  const Entry* e = found ? FindEntry(*found, k) : nullptr;
  if (e) {
    from = e->valueBegin;
    to = e->lineEnd;
    insert.assign(v);
  } else if (found) {
    from = to = found->lastContentNext;
    if (!found->lastContentHasBreak) insert = LineBreakAfter(p.text, from);
    insert.append(k).append("=").append(v).append("\r\n");
  } else {
    from = to = p.text.size();
    if (!p.text.empty() && p.text.back() != '\n') insert = LineBreakAfter(p.text, from);
    insert.append("[").append(sec).append("]\r\n").append(k).append("=").append(v).append("\r\n");
  }
  std::string tail = insert + p.text.substr(to);
  // Only the bytes from the first change on are rewritten.
  bool ok = true;
  size_t done = 0;
  while (ok && done < tail.size()) {
    ssize_t n = ::pwrite(fd, tail.data() + done, tail.size() - done, static_cast<off_t>(from + done));
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<size_t>(n);
  }
  if (ok) ok = ::ftruncate(fd, static_cast<off_t>(from + tail.size())) == 0;
  int err = errno;
  ::close(fd);
  platform::NoteLayerWrite();
  s.cache.clear();
  if (!ok) {
    SetLastError(platform::ErrorFromErrno(err ? err : ENOSPC));
    return FALSE;
  }
  return TRUE;
}

namespace platform::testing {

void SetProfileSettleTime(std::chrono::nanoseconds settle) {
  Profiles& s = State();
  std::lock_guard<std::mutex> lock(s.mu);
  s.settle = settle;
  s.cache.clear();
}

size_t ProfileFilesRead() {
  Profiles& s = State();
  std::lock_guard<std::mutex> lock(s.mu);
  return s.reads;
}

}  // namespace platform::testing
