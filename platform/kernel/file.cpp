/*
 * Implements Windows-style file calls on top of POSIX descriptors. Calls that take a name map it
 * to a Linux path, run the system call and translate errno into the thread's last error. An open
 * file or a running search lives in a kernel object registered under a HANDLE, and later calls
 * look the object up again from that handle. A search collects its whole result in FindFirstFileA,
 * and FindNextFileA then walks the stored entries. Opening for writing, writing, truncating and
 * deleting also advance a shared write counter.
 */
#include "platform/kernel/file.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "platform/kernel/error.h"
#include "platform/kernel/file_internal.h"
#include "platform/kernel/gbk.h"
#include "platform/kernel/object.h"
#include "platform/kernel/path_map.h"

namespace platform {
namespace {

// Counts events, not bytes: one WriteFile call adds one however many system writes it takes.
// Atomic because threads may write at the same time.
std::atomic<uint64_t> g_layerWrites{0};

// Owns the descriptor and closes it when the last shared_ptr goes. A call that still holds the
// pointer from FindFile therefore keeps the descriptor open until it returns.
class FileObject : public KernelObject {
 public:
  explicit FileObject(int fd) : fd_(fd) {}
  ~FileObject() override { ::close(fd_); }
  int fd() const { return fd_; }

 private:
  int fd_;
};

// Sets the last error itself, so callers just return their own failure value when the result is
// null.
std::shared_ptr<FileObject> FindFile(HANDLE h) {
  auto f = FindObjectAs<FileObject>(h);
  if (!f) SetLastError(ERROR_INVALID_HANDLE);
  return f;
}

// The error for a failed open or stat of `mapped`: a missing folder on the way
// is ERROR_PATH_NOT_FOUND, a missing last component ERROR_FILE_NOT_FOUND.
DWORD PathError(int err, const std::string& mapped) {
  // ENOENT alone is ambiguous. The errno arrives as a parameter because the stat below may
  // overwrite the global one.
  if (err != ENOENT) return ErrorFromErrno(err);
  // Trailing slashes go first, so that "/a/b/" checks the folder "/a" and not "/a/b" itself.
  std::string dir = mapped;
  while (!dir.empty() && dir.back() == '/') dir.pop_back();
  size_t slash = dir.rfind('/');
  // Without a slash the name lies in the current folder, so the name itself is what is missing.
  if (slash == std::string::npos) return ERROR_FILE_NOT_FOUND;
  // For "/x" the slash is at 0 and one character is kept, giving "/" instead of an empty path.
  dir.resize(slash == 0 ? 1 : slash);
  struct stat st;
  return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
}

// Looks at the owner's write bit, not at whether this process may write. FILE_ATTRIBUTE_NORMAL
// stands alone, when no other bit applies: a folder of mode 0555 gives 0x11, a writable file 0x80.
DWORD AttributesOf(const struct stat& st) {
  DWORD a = 0;
  if (S_ISDIR(st.st_mode)) a |= FILE_ATTRIBUTE_DIRECTORY;
  if (!(st.st_mode & S_IWUSR)) a |= FILE_ATTRIBUTE_READONLY;
  return a ? a : FILE_ATTRIBUTE_NORMAL;
}

FILETIME FileTimeOf(const struct timespec& ts) {
  // 100 ns ticks since 1601-01-01.
  uint64_t ticks = (static_cast<uint64_t>(ts.tv_sec) + 11644473600ull) * 10000000ull +
                   static_cast<uint64_t>(ts.tv_nsec) / 100;
  // The low half comes first. The Unix epoch gives 116444736000000000 ticks, and a rest of 250 ns
  // adds 2. A second count before 1970 wraps in the unsigned cast, and the added offset brings it
  // back into range.
  return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

// ---- the file search --------------------------------------------------------

struct Found {
  std::string gbkName;
  // Filled for wildcard listings; a search for a plain name has one entry and leaves this empty.
  std::string sortKey;
  // Read when the search starts, so FindNextFileA reports sizes and times as they were then.
  struct stat st;
};

// A listing and a cursor: `next` is the index of the entry FindNextFileA hands out, and equals
// entries.size() once the search is used up.
class SearchObject : public KernelObject {
 public:
  std::vector<Found> entries;
  size_t next = 0;
};

void Fill(const Found& f, LPWIN32_FIND_DATAA data) {
  // Clearing the struct also provides the NUL after the name copied below, which is why a name
  // must be shorter than MAX_PATH.
  std::memset(data, 0, sizeof *data);
  data->dwFileAttributes = AttributesOf(f.st);
  // struct stat carries no creation time, so the inode's change time is reported in that field.
  data->ftCreationTime = FileTimeOf(f.st.st_ctim);
  data->ftLastAccessTime = FileTimeOf(f.st.st_atim);
  data->ftLastWriteTime = FileTimeOf(f.st.st_mtim);
  // Folders report size 0. A file of 5368709120 bytes splits into high 1 and low 1073741824.
  uint64_t size = S_ISDIR(f.st.st_mode) ? 0 : static_cast<uint64_t>(f.st.st_size);
  data->nFileSizeHigh = static_cast<DWORD>(size >> 32);
  data->nFileSizeLow = static_cast<DWORD>(size);
  std::memcpy(data->cFileName, f.gbkName.data(), f.gbkName.size());
}

// The characters of a GBK text, one unit per character, ASCII letters upper-cased.
std::vector<uint16_t> FoldedUnits(std::string_view s) {
  std::vector<uint16_t> out;
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // A lead byte at the very end has no partner and becomes a unit of its own.
    if (IsGbkLead(c) && i + 1 < s.size()) {
      // A trail byte can have the value of an ASCII letter. Joined with its lead it escapes the
      // folding: 0xB0 0x61 becomes 0xB061, not 0xB0 and 0x41.
      out.push_back(static_cast<uint16_t>(c << 8 | static_cast<unsigned char>(s[++i])));
    } else {
      out.push_back(c >= 'a' && c <= 'z' ? static_cast<uint16_t>(c - 32) : c);
    }
  }
  return out;
}

// Greedy match that remembers the latest star: starP is its place in the pattern, starN the name
// position where its share ends. With "A*BC" and "ABXBC" the star first takes nothing, C fails
// against X, the star grows to "B" and then "BX", and the final "BC" matches.
bool WildMatch(const std::vector<uint16_t>& p, const std::vector<uint16_t>& n) {
  size_t pi = 0, ni = 0, starP = SIZE_MAX, starN = 0;
  while (ni < n.size()) {
    if (pi < p.size() && (p[pi] == '?' || p[pi] == n[ni])) {
      ++pi;
      ++ni;
    } else if (pi < p.size() && p[pi] == '*') {
      // The star starts out matching nothing and grows by one unit at each later mismatch.
      starP = pi++;
      starN = ni;
    } else if (starP != SIZE_MAX) {
      // Going back to the latest star is enough, because earlier stars took the shortest match and
      // left it the most room.
      pi = starP + 1;
      ni = ++starN;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  // Pattern units left over after the trailing stars mean that the name is too short.
  return pi == p.size();
}

// Decides whether FindFirstFileA looks up one entry or lists a folder. The byte after a lead is
// skipped as part of that character.
bool HasWildcard(std::string_view s) {
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (IsGbkLead(c)) {
      ++i;
    } else if (c == '*' || c == '?') {
      return true;
    }
  }
  return false;
}

// The name with its ASCII letters upper-cased (GBK trail bytes untouched).
std::string SortKey(std::string_view name) {
  std::string key;
  for (uint16_t u : FoldedUnits(name)) {
    // Two-byte units go back high byte first, so the key is as long as the name.
    if (u > 0xFF) key.push_back(static_cast<char>(u >> 8));
    key.push_back(static_cast<char>(u & 0xFF));
  }
  return key;
}

// Keys compare as unsigned bytes (std::string's char_traits do); ties by the names themselves.
bool NameBefore(const Found& a, const Found& b) {
  // Linux may hold both "a.txt" and "A.TXT", whose keys are equal. Comparing the names then puts
  // "A.TXT" first, whatever order readdir gave.
  if (a.sortKey != b.sortKey) return a.sortKey < b.sortKey;
  return a.gbkName < b.gbkName;
}

}  // namespace

void NoteLayerWrite() { g_layerWrites.fetch_add(1); }

uint64_t LayerWriteCount() { return g_layerWrites.load(); }

// Scans from the front because a 0x5C byte seen from the end could be a separator or half of a
// character. For "a\b/c" the result is 3; without a separator it is npos.
size_t LastSeparator(std::string_view gbkPath) {
  size_t last = std::string_view::npos;
  for (size_t i = 0; i < gbkPath.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(gbkPath[i]);
    if (IsGbkLead(c) && i + 1 < gbkPath.size()) {
      ++i;  // a trail byte may be 0x5C and is no separator
    } else if (c == '\\' || c == '/') {
      last = i;
    }
  }
  return last;
}

bool MatchFindPattern(const char* pattern, const char* name) {
  if (!pattern || !name) return false;
  std::vector<uint16_t> p = FoldedUnits(pattern), n = FoldedUnits(name);
  if (WildMatch(p, n)) return true;
  // A final ".*" may match nothing, so "*.*" also finds names without a dot.
  size_t k = p.size();
  if (k >= 2 && p[k - 2] == '.' && p[k - 1] == '*') {
    // "README.*" becomes "README" and so finds a file of exactly that name, while "*.*" becomes
    // "*".
    p.resize(k - 2);
    return WildMatch(p, n);
  }
  return false;
}

}  // namespace platform

using platform::FindFile;

HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD, LPSECURITY_ATTRIBUTES, DWORD disposition, DWORD, HANDLE) {
  // The range check relies on the disposition constants running from 1 to 5 without a gap.
  // Truncation needs write access because POSIX leaves O_TRUNC on a read-only open undefined.
  if (!name || disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING ||
      (disposition == TRUNCATE_EXISTING && !(access & GENERIC_WRITE))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  std::string mapped = platform::MapPath(name);
  // Keeps the descriptor from leaking into programs started with exec.
  int flags = O_CLOEXEC;
  if ((access & GENERIC_READ) && (access & GENERIC_WRITE)) {
    flags |= O_RDWR;
  } else if (access & GENERIC_WRITE) {
    flags |= O_WRONLY;
  } else {
    // An access of neither read nor write also opens for reading.
    flags |= O_RDONLY;
  }
  bool existed = false;
  int fd = -1;
  switch (disposition) {
    case CREATE_NEW:
      fd = ::open(mapped.c_str(), flags | O_CREAT | O_EXCL, 0666);
      break;
    case CREATE_ALWAYS:
    case OPEN_ALWAYS:
      // Trying an exclusive create first lets the kernel say in one step whether the file was
      // there. A separate existence check could be outdated by the time of the open.
      fd = ::open(mapped.c_str(), flags | O_CREAT | O_EXCL, 0666);
      if (fd < 0 && errno == EEXIST) {
        existed = true;
        fd = ::open(mapped.c_str(), flags | (disposition == CREATE_ALWAYS ? O_TRUNC : 0));
      }
      break;
    case OPEN_EXISTING:
      fd = ::open(mapped.c_str(), flags);
      existed = true;
      break;
    case TRUNCATE_EXISTING:
      fd = ::open(mapped.c_str(), flags | O_TRUNC);
      existed = true;
      break;
  }
  if (fd < 0) {
    SetLastError(platform::PathError(errno, mapped));
    return INVALID_HANDLE_VALUE;
  }
  struct stat st;
  // A read-only open of a folder succeeds on Linux, so folders are turned away here. No FileObject
  // owns the descriptor yet, so it has to be closed by hand.
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  // Counts even if nothing is written later, since the open itself may have created or emptied the
  // file.
  if (access & GENERIC_WRITE) platform::NoteLayerWrite();
  // The last error is set on success too, as it is how a caller learns that the file was already
  // there. For OPEN_EXISTING and TRUNCATE_EXISTING it is 0.
  SetLastError(existed && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS) ? ERROR_ALREADY_EXISTS
                                                                                       : ERROR_SUCCESS);
  return platform::AddObject(std::make_shared<platform::FileObject>(fd));
}

// Joins short reads until the request is filled or the file ends. Reaching the end is a success:
// the call returns TRUE with a smaller count, 0 if nothing was left.
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, LPDWORD read, LPOVERLAPPED overlapped) {
  if (read) *read = 0;
  auto f = FindFile(file);
  if (!f) return FALSE;
  if (overlapped || (!buffer && toRead > 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  DWORD done = 0;
  while (done < toRead) {
    ssize_t n = ::read(f->fd(), static_cast<char*>(buffer) + done, toRead - done);
    // A signal arrived before any data; the same read is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      if (read) *read = done;
      // The object keeps its descriptor open, so EBADF here means that it was not opened for
      // reading.
      SetLastError(errno == EBADF ? ERROR_ACCESS_DENIED : platform::ErrorFromErrno(errno));
      return FALSE;
    }
    if (n == 0) break;
    done += static_cast<DWORD>(n);
  }
  if (read) *read = done;
  return TRUE;
}

BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD toWrite, LPDWORD written, LPOVERLAPPED overlapped) {
  if (written) *written = 0;
  auto f = FindFile(file);
  if (!f) return FALSE;
  if (overlapped || (!buffer && toWrite > 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  DWORD done = 0;
  BOOL ok = TRUE;
  while (done < toWrite) {
    ssize_t n = ::write(f->fd(), static_cast<const char*>(buffer) + done, toWrite - done);
    if (n < 0 && errno == EINTR) continue;
    // A write that accepts nothing is treated as a full disk; retrying it could loop forever.
    if (n <= 0) {
      SetLastError(n < 0 && errno == EBADF ? ERROR_ACCESS_DENIED
                                           : platform::ErrorFromErrno(n < 0 ? errno : ENOSPC));
      ok = FALSE;
      break;
    }
    done += static_cast<DWORD>(n);
  }
  // After a failure this still tells how many bytes were written before it.
  if (written) *written = done;
  // Runs on failure as well, because part of the data may already be in the file.
  platform::NoteLayerWrite();
  return ok;
}

BOOL SetEndOfFile(HANDLE file) {
  auto f = FindFile(file);
  if (!f) return FALSE;
  // The position is the one left by SetFilePointer, ReadFile or WriteFile. Cutting at a position
  // past the end lengthens the file with zero bytes.
  off_t pos = ::lseek(f->fd(), 0, SEEK_CUR);
  if (pos < 0 || ::ftruncate(f->fd(), pos) != 0) {
    // ftruncate reports EBADF or EINVAL for a descriptor not open for writing, hence the access
    // error.
    SetLastError(errno == EBADF || errno == EINVAL ? ERROR_ACCESS_DENIED : platform::ErrorFromErrno(errno));
    return FALSE;
  }
  platform::NoteLayerWrite();
  return TRUE;
}

DWORD SetFilePointer(HANDLE file, LONG distance, PLONG distanceHigh, DWORD method) {
  auto f = FindFile(file);
  if (!f) return INVALID_SET_FILE_POINTER;
  int whence = method == FILE_BEGIN ? SEEK_SET : method == FILE_CURRENT ? SEEK_CUR : method == FILE_END ? SEEK_END : -1;
  if (whence < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  // With a high part the two halves form one signed 64-bit distance: high -1 and low -16 mean -16,
  // while high 0 and low -1 mean 4294967295. Without it the low part alone is signed.
  int64_t move = distanceHigh ? static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(*distanceHigh)) << 32) |
                                                     static_cast<uint32_t>(distance))
                              : distance;
  // A seek by 0 yields the current position or the end as the base, so the target can be checked
  // before the absolute seek below.
  off_t base = whence == SEEK_SET ? 0 : ::lseek(f->fd(), 0, whence);
  // From position 10 a move of -10 is allowed and one of -11 is refused.
  if (base < 0 || (move < 0 && base < -move)) {
    SetLastError(base < 0 ? platform::ErrorFromErrno(errno) : ERROR_NEGATIVE_SEEK);
    return INVALID_SET_FILE_POINTER;
  }
  int64_t target = base + move;
  // The largest position allowed here is 0xFFFFFFFE, because 0xFFFFFFFF is the failure value.
  if (!distanceHigh && target > 0xFFFFFFFELL) {
    SetLastError(ERROR_INVALID_PARAMETER);  // not expressible without the high part
    return INVALID_SET_FILE_POINTER;
  }
  if (::lseek(f->fd(), static_cast<off_t>(target), SEEK_SET) < 0) {
    SetLastError(platform::ErrorFromErrno(errno));
    return INVALID_SET_FILE_POINTER;
  }
  if (distanceHigh) *distanceHigh = static_cast<LONG>(static_cast<uint64_t>(target) >> 32);
  SetLastError(ERROR_SUCCESS);  // tells a position of 0xFFFFFFFF from a failure
  return static_cast<DWORD>(target);
}

DWORD GetFileSize(HANDLE file, LPDWORD sizeHigh) {
  auto f = FindFile(file);
  if (!f) return INVALID_FILE_SIZE;
  struct stat st;
  if (::fstat(f->fd(), &st) != 0) {
    SetLastError(platform::ErrorFromErrno(errno));
    return INVALID_FILE_SIZE;
  }
  uint64_t size = static_cast<uint64_t>(st.st_size);
  if (sizeHigh) *sizeHigh = static_cast<DWORD>(size >> 32);
  // A low half of 0xFFFFFFFF equals INVALID_FILE_SIZE; the cleared code tells such a size from a
  // failure.
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(size);
}

BOOL DeleteFileA(LPCSTR name) {
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string mapped = platform::MapPath(name);
  // Removes the name; descriptors already open on the file keep working. On Linux a folder fails
  // with EISDIR, reported as ERROR_ACCESS_DENIED.
  if (::unlink(mapped.c_str()) != 0) {
    SetLastError(platform::PathError(errno, mapped));
    return FALSE;
  }
  platform::NoteLayerWrite();
  return TRUE;
}

BOOL CreateDirectoryA(LPCSTR name, LPSECURITY_ATTRIBUTES) {
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string mapped = platform::MapPath(name);
  if (::mkdir(mapped.c_str(), 0777) != 0) {
    // An existing name gives ERROR_ALREADY_EXISTS here, not the ERROR_FILE_EXISTS of
    // ErrorFromErrno. ENOENT can only concern a parent folder, since the last component is the one
    // being made.
    SetLastError(errno == EEXIST ? ERROR_ALREADY_EXISTS
                                 : errno == ENOENT ? ERROR_PATH_NOT_FOUND : platform::ErrorFromErrno(errno));
    return FALSE;
  }
  return TRUE;
}

DWORD GetFileAttributesA(LPCSTR name) {
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_FILE_ATTRIBUTES;
  }
  std::string mapped = platform::MapPath(name);
  struct stat st;
  // An empty mapped path never reaches stat, so errno is not consulted for it and the error is
  // chosen directly.
  if (mapped.empty() || ::stat(mapped.c_str(), &st) != 0) {
    SetLastError(mapped.empty() ? ERROR_PATH_NOT_FOUND : platform::PathError(errno, mapped));
    return INVALID_FILE_ATTRIBUTES;
  }
  return platform::AttributesOf(st);
}

HANDLE FindFirstFileA(LPCSTR pattern, LPWIN32_FIND_DATAA data) {
  if (!pattern || !data || !*pattern) {
    SetLastError(pattern && !*pattern ? ERROR_PATH_NOT_FOUND : ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  std::string_view whole(pattern);
  size_t sep = platform::LastSeparator(whole);
  // Wildcards count in the last component alone; those in the folder part are not expanded.
  std::string_view last = sep == std::string_view::npos ? whole : whole.substr(sep + 1);
  if (last.empty()) {  // "folder\": names no entry
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  auto find = std::make_shared<platform::SearchObject>();
  if (!platform::HasWildcard(last)) {
    // Where the path exists as spelt, mapping gives that same path.
    std::string mapped = platform::SpeltPath(whole);
    platform::Found f;
    bool there = ::stat(mapped.c_str(), &f.st) == 0;
    if (!there) {
      mapped = platform::MapPath(whole);
      there = ::stat(mapped.c_str(), &f.st) == 0;
    }
    if (!there) {
      SetLastError(platform::PathError(errno, mapped));
      return INVALID_HANDLE_VALUE;
    }
    bool ok = true;
    size_t slash = mapped.rfind('/');
    // The name reported comes from the mapped path, not from the caller's pattern.
    f.gbkName = platform::Utf8ToGbk(slash == std::string::npos ? mapped : mapped.substr(slash + 1), &ok);
    // At most 259 bytes, which leaves room for the NUL in cFileName.
    if (!ok || f.gbkName.size() >= MAX_PATH) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return INVALID_HANDLE_VALUE;
    }
    find->entries.push_back(std::move(f));
  } else {
    // The separator stays on the folder part, so a pattern such as "\*" still passes a non-empty
    // path to the mapper.
    std::string dir = sep == std::string_view::npos ? "." : platform::MapPath(whole.substr(0, sep + 1));
    if (dir.empty()) dir = "/";
    DIR* d = ::opendir(dir.c_str());
    if (!d) {
      SetLastError(ERROR_PATH_NOT_FOUND);
      return INVALID_HANDLE_VALUE;
    }
    std::string patternText(last);
    std::vector<platform::Found> dots, names;
    while (dirent* e = ::readdir(d)) {
      bool ok = true;
      platform::Found f;
      f.gbkName = platform::Utf8ToGbk(e->d_name, &ok);
      if (!ok || f.gbkName.size() >= MAX_PATH) continue;
      // Matching comes before the stat, so names that do not match cost no system call of their
      // own.
      if (!platform::MatchFindPattern(patternText.c_str(), f.gbkName.c_str())) continue;
      f.sortKey = platform::SortKey(f.gbkName);
      std::string full = dir;
      if (full.back() != '/') full += '/';
      full += e->d_name;
      if (::stat(full.c_str(), &f.st) != 0) continue;  // a dangling link
      bool dot = std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0;
      (dot ? dots : names).push_back(std::move(f));
    }
    ::closedir(d);
    // Sorting by length puts "." before "..".
    std::sort(dots.begin(), dots.end(), [](const auto& a, const auto& b) { return a.gbkName.size() < b.gbkName.size(); });
    std::sort(names.begin(), names.end(),
              platform::NameBefore);
    find->entries = std::move(dots);
    for (auto& n : names) find->entries.push_back(std::move(n));
    if (find->entries.empty()) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return INVALID_HANDLE_VALUE;
    }
  }
  // Both branches leave at least one entry by now. Entry 0 goes out with this call, so the cursor
  // starts at 1.
  platform::Fill(find->entries[0], data);
  find->next = 1;
  return platform::AddObject(find);
}

BOOL FindNextFileA(HANDLE find, LPWIN32_FIND_DATAA data) {
  auto f = platform::FindObjectAs<platform::SearchObject>(find);
  if (!f || !data) {
    SetLastError(f ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // One search is walked by one thread; the index needs no lock beyond that.
  if (f->next >= f->entries.size()) {
    // Further calls keep failing this way and leave `data` untouched; the handle stays registered
    // until FindClose.
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  platform::Fill(f->entries[f->next++], data);
  return TRUE;
}

BOOL FindClose(HANDLE find) {
  // Checked first so that a handle which is not a search is refused instead of removed.
  if (!platform::FindObjectAs<platform::SearchObject>(find)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return platform::RemoveObject(find) ? TRUE : FALSE;
}

DWORD GetShortPathNameA(LPCSTR longPath, LPSTR shortPath, DWORD size) {
  if (!longPath) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  size_t len = std::strlen(longPath);
  // A result of at least `size` means nothing was copied: "abc" with size 3 returns 4, with size 4
  // it is copied and returns 3.
  if (!shortPath || size <= len) return static_cast<DWORD>(len + 1);
  // memmove allows the caller to pass the same buffer for both paths.
  std::memmove(shortPath, longPath, len + 1);
  return static_cast<DWORD>(len);
}
