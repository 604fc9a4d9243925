/*
 * Runs the Win32 file calls against a real temporary directory and checks results, error codes and
 * what is left on disk. Tests of the fixture set up files with host calls and UTF-8 names, then
 * reach them through Win32 paths with backslashes, GBK bytes and often another letter case, so the
 * path mapping is tested along with each call. The last error is read right after the call under
 * test, before another call can replace it. The path-string tests at the end need no files on
 * disk.
 */
#include "platform/kernel/file.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "kernel_test_util.h"
#include "platform/kernel/crt.h"
#include "platform/kernel/error.h"
#include "platform/kernel/gbk.h"

namespace {

using kernel_test::TempDir;

// A char8_t literal does not convert to std::string by itself, so UTF-8 names pass through here.
std::string U8(const char8_t* s) { return platform::FromU8(s); }
// Gives the GBK bytes a search returns in cFileName, so expected names can be compared byte for
// byte.
std::string G(const char8_t* s) { return platform::Utf8ToGbk(U8(s)); }

class Files : public TempDir {
 protected:
  // Every name a search returns, in order; empty when FindFirstFileA fails.
  std::vector<std::string> Search(const std::string& gbkPattern, DWORD* error = nullptr) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA(gbkPattern.c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) {
      // Only a failed start reports an error here; an empty result then always means the search
      // never opened.
      if (error) *error = GetLastError();
      return names;
    }
    // FindFirstFileA has already filled in the first entry, so it is stored before FindNextFileA
    // is asked for another.
    do names.emplace_back(fd.cFileName);
    while (FindNextFileA(h, &fd));
    // The loop also ends when FindNextFileA fails for some other reason; this tells the two apart,
    // and must come before FindClose, which may change the last error.
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
    EXPECT_TRUE(FindClose(h));
    return names;
  }
};

TEST_F(Files, SearchOrderAndPatterns) {
  for (const char* f : {"10", "2", "1", "b.txt", "A.TXT", "noext", "_x", "a_b"}) Write(f, "x");
  Write(U8(u8"结算.pps"), "pps");
  Write(U8(u8"\U0001F600.txt"), "not GBK");  // skipped: GBK cannot spell it
  Write("\xFF.bin", "bad UTF-8");            // skipped likewise
  mkdir(Path("Sound").c_str(), 0755);
  mkdir(Path("Sound/0male").c_str(), 0755);
  Write("Sound/1.wav", "w");

  // The order is by character with letters compared as capitals, not by number: "10" comes before
  // "2", and "_x" follows "Sound" because '_' (0x5F) lies after 'S' (0x53). "A.TXT" precedes "a_b"
  // since '.' is below '_'. The GBK name starts with a byte above 0x7F and comes last.
  const std::vector<std::string> all = {".",     "..",   "1",     "10",   "2",  "A.TXT",
                                        "a_b",   "b.txt", "noext", "Sound", "_x", G(u8"结算.pps")};
  // Patterns ignore case, and '?' stands for one character here: it finds ".", "1" and "2", but
  // neither ".." nor "10".
  struct Case {
    std::string pattern;
    std::vector<std::string> expected;
  } cases[] = {
      {Win("*.*"), all},
      {Win("*"), all},
      {Win("*.TXT"), {"A.TXT", "b.txt"}},
      {Win("?"), {".", "1", "2"}},
      {Win("1*"), {"1", "10"}},
      {Win("NOEXT.*"), {"noext"}},  // a final ".*" may match nothing
      {WinGbk(U8(u8"结*")), {G(u8"结算.pps")}},
      {WinGbk(U8(u8"*.PPS")), {G(u8"结算.pps")}},
      {Path("SOUND"), {"Sound"}},  // a plain path finds the entry, any case, '/' too
      {Win("a_b"), {"a_b"}},
      {Win("sound\\*.*"), {".", "..", "0male", "1.wav"}},  // the folder in another case
  };
  for (const auto& c : cases) EXPECT_EQ(Search(c.pattern), c.expected) << c.pattern;
}

TEST_F(Files, SearchFailures) {
  Write("f.txt", "x");
  // A missing last part gives ERROR_FILE_NOT_FOUND, while a missing folder before it gives
  // ERROR_PATH_NOT_FOUND, even when the last part is a wildcard. The empty pattern counts as a bad
  // path.
  struct Case {
    std::string pattern;
    DWORD error;
  } cases[] = {
      {Win("*.zzz"), ERROR_FILE_NOT_FOUND},
      {Win("missing.txt"), ERROR_FILE_NOT_FOUND},
      {Win("nodir\\*.*"), ERROR_PATH_NOT_FOUND},
      {Win("nodir\\f.txt"), ERROR_PATH_NOT_FOUND},
      {Win("f.txt\\"), ERROR_FILE_NOT_FOUND},
      {"", ERROR_PATH_NOT_FOUND},
  };
  for (const auto& c : cases) {
    DWORD error = 0;
    EXPECT_TRUE(Search(c.pattern, &error).empty()) << c.pattern;
    EXPECT_EQ(error, c.error) << c.pattern;
  }
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA(Win("f.txt").c_str(), &fd);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(FindClose(h));
  // The first close ends the handle's life, so a second close and a further search step must both
  // be refused rather than reach freed state.
  EXPECT_FALSE(FindClose(h));
  EXPECT_FALSE(FindNextFileA(h, &fd));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(Files, AttributesAndSizes) {
  Write("plain.txt", "12345");
  Write("ro.bmp", "x");
  // Mode 0444 has no write bit, which the Win32 side reports as the read-only attribute.
  chmod(Path("ro.bmp").c_str(), 0444);
  mkdir(Path("dir").c_str(), 0755);
  EXPECT_EQ(GetFileAttributesA(Win("plain.txt").c_str()), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(GetFileAttributesA(Win("RO.BMP").c_str()), FILE_ATTRIBUTE_READONLY);
  EXPECT_EQ(GetFileAttributesA(Win("Dir").c_str()), FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(GetFileAttributesA(Win("none").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA(Win("*.*").c_str(), &fd);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // Counts the entries checked, so the test cannot pass by never meeting them: two files, "dir",
  // "." and ".." make five.
  int seen = 0;
  do {
    std::string name = fd.cFileName;
    if (name == "plain.txt") {
      EXPECT_EQ(fd.dwFileAttributes, FILE_ATTRIBUTE_NORMAL);
      EXPECT_EQ(fd.nFileSizeLow, 5u);
      EXPECT_GT(fd.ftLastWriteTime.dwHighDateTime, 0x01D00000u);  // after 2014 in 100 ns ticks
      ++seen;
    } else if (name == "ro.bmp") {
      EXPECT_TRUE(fd.dwFileAttributes & FILE_ATTRIBUTE_READONLY);
      ++seen;
    } else if (name == "dir" || name == "." || name == "..") {
      EXPECT_TRUE(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) << name;
      ++seen;
    }
  } while (FindNextFileA(h, &fd));
  FindClose(h);
  EXPECT_EQ(seen, 5);
}

TEST_F(Files, CreateDispositions) {
  // An open can succeed and still set an error: CREATE_ALWAYS and OPEN_ALWAYS report
  // ERROR_ALREADY_EXISTS for an existing file. Success is therefore judged by the handle, and the
  // two differ in content: the first empties "old", the second keeps it.
  struct Case {
    DWORD disposition;
    bool exists;
    bool opens;
    DWORD error;
    std::string contentAfter;  // "-" when the file must not exist
  } cases[] = {
      {CREATE_NEW, false, true, ERROR_SUCCESS, ""},
      {CREATE_NEW, true, false, ERROR_FILE_EXISTS, "old"},
      {CREATE_ALWAYS, false, true, ERROR_SUCCESS, ""},
      {CREATE_ALWAYS, true, true, ERROR_ALREADY_EXISTS, ""},
      {OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND, "-"},
      {OPEN_EXISTING, true, true, ERROR_SUCCESS, "old"},
      {OPEN_ALWAYS, false, true, ERROR_SUCCESS, ""},
      {OPEN_ALWAYS, true, true, ERROR_ALREADY_EXISTS, "old"},
      {TRUNCATE_EXISTING, false, false, ERROR_FILE_NOT_FOUND, "-"},
      {TRUNCATE_EXISTING, true, true, ERROR_SUCCESS, ""},
  };
  for (const auto& c : cases) {
    // The previous case may have left the file behind; the result is ignored because it may
    // equally be absent.
    unlink(Path("c.dat").c_str());
    if (c.exists) Write("c.dat", "old");
    // A marker value, so the ERROR_SUCCESS rows prove that a successful open resets the last error
    // instead of leaving it alone.
    SetLastError(12345);
    HANDLE h = CreateFileA(Win("c.dat").c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, c.disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.opens) << c.disposition << " " << c.exists;
    EXPECT_EQ(GetLastError(), c.error) << c.disposition << " " << c.exists;
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    if (c.contentAfter == "-") {
      EXPECT_FALSE(Exists("c.dat"));
    } else {
      EXPECT_EQ(Read("c.dat"), c.contentAfter) << c.disposition << " " << c.exists;
    }
  }
}

TEST_F(Files, ReadWriteSeekTruncate) {
  mkdir(Path("Notice").c_str(), 0755);
  HANDLE h = CreateFileA(Win("notice\\N.txt").c_str(), GENERIC_READ | GENERIC_WRITE, 3, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD n = 0;
  EXPECT_TRUE(WriteFile(h, "hello world", 11, &n, nullptr));
  EXPECT_EQ(n, 11u);
  EXPECT_EQ(GetFileSize(h, nullptr), 11u);
  // SetEndOfFile cuts at the current position, so moving to 5 first turns "hello world" into
  // "hello".
  EXPECT_EQ(SetFilePointer(h, 5, nullptr, FILE_BEGIN), 5u);
  EXPECT_TRUE(SetEndOfFile(h));
  // Starts nonzero to show that GetFileSize writes the high half even when it is zero.
  DWORD high = 7;
  EXPECT_EQ(GetFileSize(h, &high), 5u);
  EXPECT_EQ(high, 0u);
  // Two back from the end of 5 bytes is position 3, so the 16-byte read below succeeds with just
  // "lo".
  EXPECT_EQ(SetFilePointer(h, -2, nullptr, FILE_END), 3u);
  char buf[16] = {};
  EXPECT_TRUE(ReadFile(h, buf, sizeof buf, &n, nullptr));
  EXPECT_EQ(std::string(buf, n), "lo");
  EXPECT_TRUE(ReadFile(h, buf, sizeof buf, &n, nullptr));  // at the end: success, nothing read
  EXPECT_EQ(n, 0u);
  // The position is 5 after the reads, so moving back 10 would give -5.
  EXPECT_EQ(SetFilePointer(h, -10, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);
  LONG hi = 0;
  EXPECT_EQ(SetFilePointer(h, 0, &hi, FILE_BEGIN), 0u);
  EXPECT_TRUE(ReadFile(h, buf, 5, &n, nullptr));
  EXPECT_EQ(std::string(buf, n), "hello");
  EXPECT_TRUE(CloseHandle(h));
  EXPECT_EQ(Read("Notice/N.txt"), "hello");  // the mapper found "Notice"

  EXPECT_FALSE(ReadFile(h, buf, 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  // An event is a valid handle of another kind; it must fail with the same error as the closed
  // handle above.
  HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  EXPECT_FALSE(WriteFile(event, "x", 1, &n, nullptr));  // not a file
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  CloseHandle(event);

  // Write access is decided by how the handle was opened, not by the file, which was writable
  // through the earlier handle.
  HANDLE ro = CreateFileA(Win("notice\\n.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(ro, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(WriteFile(ro, "x", 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  CloseHandle(ro);
  EXPECT_EQ(Read("Notice/N.txt"), "hello");
}

TEST_F(Files, CreateFailures) {
  mkdir(Path("folder").c_str(), 0755);
  // OPEN_ALWAYS may create a file but not the folder it belongs in. Dispositions run from 1 to 5,
  // so 0 and 6 are the values just outside.
  struct Case {
    std::string path;
    DWORD disposition;
    DWORD error;
  } cases[] = {
      {Win("missing\\x.txt"), OPEN_ALWAYS, ERROR_PATH_NOT_FOUND},
      {Win("folder"), OPEN_EXISTING, ERROR_ACCESS_DENIED},
      {Win("x.txt"), 0, ERROR_INVALID_PARAMETER},
      {Win("x.txt"), 6, ERROR_INVALID_PARAMETER},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CreateFileA(c.path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, c.disposition, 0, nullptr),
              INVALID_HANDLE_VALUE)
        << c.path;
    EXPECT_EQ(GetLastError(), c.error) << c.path;
  }
  // A refused call must leave nothing behind, neither the missing folder nor an empty file.
  EXPECT_FALSE(Exists("missing"));
  EXPECT_FALSE(Exists("x.txt"));
}

TEST_F(Files, DeleteAndCreateDirectory) {
  Write("Game.log", "x");
  mkdir(Path("sub").c_str(), 0755);
  EXPECT_TRUE(DeleteFileA(Win("game.LOG").c_str()));
  EXPECT_FALSE(Exists("Game.log"));
  EXPECT_FALSE(DeleteFileA(Win("game.log").c_str()));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  // DeleteFileA does not remove folders, and reports this as denied access rather than a missing
  // file.
  EXPECT_FALSE(DeleteFileA(Win("sub").c_str()));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);

  EXPECT_TRUE(CreateDirectoryA(Win("temp\\").c_str(), nullptr));
  EXPECT_FALSE(CreateDirectoryA(Win("TEMP\\").c_str(), nullptr));  // exists in another case
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  // Only the last part of a path is created; the missing parent "a" is an error.
  EXPECT_FALSE(CreateDirectoryA(Win("a\\b").c_str(), nullptr));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_TRUE(CreateDirectoryA(WinGbk(U8(u8"皮肤")).c_str(), nullptr));
  EXPECT_TRUE(Exists(U8(u8"皮肤")));  // GBK became UTF-8
}

TEST(ShortPath, ReturnsThePathUnchanged) {
  const char* p = "\\opt\\mj\\Program Files\\music.mp3";
  char buf[64];
  // On success the result leaves out the terminating zero, here 31; when the buffer is too small
  // it includes it, 32.
  EXPECT_EQ(GetShortPathNameA(p, buf, sizeof buf), std::strlen(p));
  EXPECT_STREQ(buf, p);
  EXPECT_EQ(GetShortPathNameA(p, buf, 5), std::strlen(p) + 1);  // too small: the size needed
}

TEST(SplitPath, PartsAtBothSeparatorsAndLastDot) {
  struct Case {
    std::string path, dir, fname, ext;
  } cases[] = {
      {"\\opt\\mj\\mjclient", "\\opt\\mj\\", "mjclient", ""},
      {"C:\\Game\\Kelo.exe", "C:\\Game\\", "Kelo", ".exe"},  // no drives
      {"a/b.c/d.tar.gz", "a/b.c/", "d.tar", ".gz"},
      {"name.ext", "", "name", ".ext"},
      {"folder\\", "folder\\", "", ""},
      {"", "", "", ""},
      {"dir\\\x95\x5C.txt", "dir\\", "\x95\x5C", ".txt"},  // a trail byte 0x5C is no separator
  };
  // The folder runs to the last separator and the extension starts at the last dot after it:
  // "a/b.c/d.tar.gz" gives "a/b.c/", "d.tar" and ".gz", the dot in "b.c" staying with the folder.
  for (const auto& c : cases) {
    // drive starts as "x" so that the empty string expected below must have been written by the
    // call.
    char drive[_MAX_DRIVE] = "x", dir[_MAX_DIR], fname[_MAX_FNAME], ext[_MAX_EXT];
    _splitpath(c.path.c_str(), drive, dir, fname, ext);
    EXPECT_STREQ(drive, "") << c.path;
    EXPECT_EQ(dir, c.dir) << c.path;
    EXPECT_EQ(fname, c.fname) << c.path;
    EXPECT_EQ(ext, c.ext) << c.path;
  }
  char dir[_MAX_DIR], fname[_MAX_FNAME];
  _splitpath("\\a\\b.c", nullptr, dir, nullptr, nullptr);  // any part may be skipped
  EXPECT_STREQ(dir, "\\a\\");
  // A 300-character name exceeds _MAX_FNAME. The folder "\x\" would fit, yet it is emptied too,
  // and dir still held "\a\" from the call before.
  std::string longName = "\\x\\" + std::string(300, 'n') + ".txt";
  // errno is not cleared by a successful call, so it is zeroed here to tie ERANGE to this one.
  errno = 0;
  _splitpath(longName.c_str(), nullptr, dir, fname, nullptr);
  EXPECT_STREQ(dir, "");  // refused whole: nothing half-cut
  EXPECT_STREQ(fname, "");
  EXPECT_EQ(errno, ERANGE);
}

}  // namespace
