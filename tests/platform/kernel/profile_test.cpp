/*
 * Checks reading and writing of INI files through the Windows profile calls. Write and Read from
 * the base class handle the raw bytes, while Get, GetInt and Put go through the calls with a
 * Windows path, so each side can be compared with the other. The first tests fix how lines,
 * quotes, numbers and GBK names are understood and how results are cut. The later ones check that
 * a write leaves the rest of the file as it was, that refused writes change nothing, and that a
 * parsed file kept in memory never hides a change.
 */
#include "platform/kernel/profile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>
#include <cstring>
#include <string>

#include "kernel_test_util.h"
#include "platform/kernel/error.h"
#include "platform/kernel/gbk.h"
#include "platform/kernel/testing.h"

namespace {

using kernel_test::TempDir;

// Gives the GBK bytes that files and callers use, from UTF-8 source text.
std::string G(const char8_t* s) { return platform::Utf8ToGbk(platform::FromU8(s)); }

// Drops each CR, wherever it stands, to turn the sample into its LF form.
std::string CrLfToLf(std::string s) {
  std::string out;
  for (char c : s)
    if (c != '\r') out.push_back(c);
  return out;
}

class Profile : public TempDir {
 protected:
  // size must not exceed the 256 bytes of buf. The filling makes a missing terminator visible, and
  // the count returned must equal the string's length even when the value was cut. A size of 0
  // can't be tested through here, as nothing would then end the string.
  std::string Get(const std::string& file, const char* section, const char* key, const char* def = "<def>",
                  DWORD size = 256) {
    char buf[256];
    std::memset(buf, 'Z', sizeof buf);
    DWORD n = GetPrivateProfileStringA(section, key, def, buf, size, Win(file).c_str());
    EXPECT_EQ(n, std::strlen(buf)) << section << "/" << key;
    return std::string(buf);
  }
  // The call returns an unsigned number; the cast brings a negative one back, so 4294967293 reads
  // as -3.
  int GetInt(const std::string& file, const char* section, const char* key, int def) {
    return static_cast<int>(GetPrivateProfileIntA(section, key, def, Win(file).c_str()));
  }
  BOOL Put(const std::string& file, const char* section, const char* key, const char* value) {
    return WritePrivateProfileStringA(section, key, value, Win(file).c_str());
  }
};

// Each line stands for one rule in the table below: an entry before any section, blanks around
// names and values, paired and unpaired quotes, a line without '=', a commented entry, blanks
// inside the brackets and a section that comes twice in different case.
const std::string kSample =
    "; leading comment\r\n"
    "orphan=before any section\r\n"
    "[Game]\r\n"
    "Name = Mahjong \r\n"
    "Quoted=\"  spaced  \"\r\n"
    "Single='x'\r\n"
    "Empty=\r\n"
    "Half=\"open\r\n"
    "Eq=a=b\r\n"
    "  Indented\t=\t v \r\n"
    "malformed line\r\n"
    ";Commented=1\r\n"
    "\r\n"
    "[ Other ]\r\n"
    "Name=second\r\n"
    "[GAME]\r\n"
    "Name=duplicate section\r\n"
    "Extra=only here\r\n";

TEST_F(Profile, ReadsValuesWithCrLfAndLf) {
  // Blanks around a value are dropped first, then one pair of matching quotes, so blanks inside
  // the quotes survive. A quote without its partner is part of the value.
  struct Case {
    const char *section, *key, *expected;
  } cases[] = {
      {"Game", "Name", "Mahjong"},
      {"game", "NAME", "Mahjong"},  // names ignore case
      {"Game", "Quoted", "  spaced  "},
      {"Game", "Single", "x"},
      {"Game", "Empty", ""},  // present and empty: not the default
      {"Game", "Half", "\"open"},
      {"Game", "Eq", "a=b"},  // the first '=' splits
      {"Game", "Indented", "v"},
      {"Game", "malformed line", "<def>"},
      {"Game", ";Commented", "<def>"},
      {"Game", "Missing", "<def>"},
      {"Nope", "Name", "<def>"},
      {"Other", "Name", "second"},
      {"GAME", "Extra", "<def>"},  // only the first of two equal sections counts
      {"Game", "orphan", "<def>"},
  };
  // The same answers are expected for both line endings, so no CR may end up in a value.
  for (bool lf : {false, true}) {
    Write("s.ini", lf ? CrLfToLf(kSample) : kSample);
    for (const auto& c : cases)
      EXPECT_EQ(Get("s.ini", c.section, c.key), c.expected) << c.section << "/" << c.key << (lf ? " LF" : " CRLF");
  }
}

TEST_F(Profile, GbkNamesFoldOnlyAsciiLetters) {
  // The second section is one two-byte character whose trail byte 0x41 equals 'A'. Folding byte by
  // byte would make 81 41 and 81 61 the same name, though they are different characters.
  Write("g.ini", G(u8"[游戏]\r\n名字=麻将\r\n") + "[\x81\x41]\r\nk=upper trail\r\n");
  EXPECT_EQ(Get("g.ini", G(u8"游戏").c_str(), G(u8"名字").c_str()), G(u8"麻将"));
  EXPECT_EQ(Get("g.ini", "\x81\x41", "K"), "upper trail");
  // A trail byte that looks like 'A' is part of a character, not a letter.
  EXPECT_EQ(Get("g.ini", "\x81\x61", "k"), "<def>");
}

TEST_F(Profile, MissingFileAndNullsGiveTheDefault) {
  EXPECT_EQ(Get("none.ini", "A", "B", "fallback"), "fallback");
  // A null default counts as an empty one.
  EXPECT_EQ(Get("none.ini", "A", "B", nullptr), "");
  EXPECT_EQ(Get("nodir/none.ini", "A", "B", "fallback"), "fallback");
  EXPECT_EQ(GetInt("none.ini", "A", "B", -3), -3);
  Write("s.ini", kSample);
  // On Windows a null section or key asks for a list of names. Here it gives the default, even
  // though the file and the section exist.
  EXPECT_EQ(Get("s.ini", nullptr, "Name", "d"), "d");  // no section listing
  EXPECT_EQ(Get("s.ini", "Game", nullptr, "d"), "d");  // no key listing
}

TEST_F(Profile, AValueEndsAtANulByte) {
  const char bytes[] = "[S]\nK=ab\0cd \nI= 4\0 2\n";
  // The length is given because the bytes contain NULs, at which a C string would stop; the 1
  // taken off is the literal's own terminator.
  Write("n.ini", std::string(bytes, sizeof bytes - 1));
  EXPECT_EQ(Get("n.ini", "S", "K"), "ab");  // the count returned matches the C string
  EXPECT_EQ(GetInt("n.ini", "S", "I", 0), 4);
}

TEST_F(Profile, CutsToSizeMinusOneNeverInsideACharacter) {
  Write("t.ini", "[T]\r\nv=abcdef\r\n" + G(u8"w=麻将\r\n"));
  // A size of 4 leaves three bytes for text and one for the NUL. In the GBK value each character
  // takes two bytes, so three bytes hold just the first one. A default is cut in the same way.
  EXPECT_EQ(Get("t.ini", "T", "v", "", 4), "abc");
  EXPECT_EQ(Get("t.ini", "T", "v", "", 1), "");
  EXPECT_EQ(Get("t.ini", "T", "w", "", 4), G(u8"麻"));  // 3 bytes would split 将
  EXPECT_EQ(Get("t.ini", "T", "w", "", 5), G(u8"麻将"));
  EXPECT_EQ(Get("t.ini", "T", "none", "default", 4), "def");
  char untouched[2] = {'Q', 'Q'};
  // With a size of 0 there is no room even for the terminator, so the buffer must stay untouched.
  EXPECT_EQ(GetPrivateProfileStringA("T", "v", "", untouched, 0, Win("t.ini").c_str()), 0u);
  EXPECT_EQ(untouched[0], 'Q');
}

TEST_F(Profile, IntegersAreDecimalWithASign) {
  // Reading stops at the first character that is no digit: "12abc" gives 12 and "0x1F" gives 0.
  // The sign must stand right before the digits, quotes are removed beforehand, and numbers too
  // large for an int end at its limits.
  struct Case {
    const char* value;
    int expected;
  } cases[] = {
      {"42", 42},       {" -17", -17},         {"+5", 5},        {"12abc", 12},
      {"0x1F", 0},      {"abc", 0},            {"", 0},          {"\"7\"", 7},
      {"- 5", 0},       {"3 4", 3},            {"007", 7},       {"99999999999", INT_MAX},
      {"-99999999999", INT_MIN},
  };
  for (const auto& c : cases) {
    Write("i.ini", std::string("[W]\nv=") + c.value + "\n");
    // The default 1234 appears in no case, so a value that is present but no number is shown to
    // give 0 and not the default.
    EXPECT_EQ(GetInt("i.ini", "W", "v", 1234), c.expected) << c.value;
  }
  EXPECT_EQ(GetInt("i.ini", "W", "missing", -8), -8);
  EXPECT_EQ(GetInt("i.ini", "X", "v", 9), 9);
}

TEST_F(Profile, WritesKeepEveryOtherByte) {
  // Must outlive the table, which keeps a pointer to its bytes.
  const std::string east = G(u8"东风");
  // A replacement changes the value alone: blanks around '=' and the file's line endings stay, but
  // "; x" after a value belongs to it and goes too. A new key follows the section's last entry,
  // before blank lines and comments that lead to the next section. Added lines end in CR LF even
  // in an LF file, and a last line ending in a lone CR just gets its LF.
  struct Case {
    const char* what;
    std::string before;
    const char *section, *key, *value;
    std::string after;
  } cases[] = {
      {"replace in place, LF file", "a\n[S]\nK = old ; x\nL=1\n", "S", "k", "new", "a\n[S]\nK = new\nL=1\n"},
      {"replace a quoted value", "[S]\r\nK=\"old\"\r\n", "S", "K", "7", "[S]\r\nK=7\r\n"},
      {"replace an empty value", "[S]\r\nK=\r\nL=1\r\n", "s", "K", "v", "[S]\r\nK=v\r\nL=1\r\n"},
      {"new key after the section's last entry", "[A]\r\nx=1\r\n\r\n; about B\r\n[B]\r\ny=2\r\n", "A", "z", "3",
       "[A]\r\nx=1\r\nz=3\r\n\r\n; about B\r\n[B]\r\ny=2\r\n"},
      {"new key in an empty section", "[A]\r\n[B]\r\n", "a", "z", "3", "[A]\r\nz=3\r\n[B]\r\n"},
      {"new key, last line unterminated", "[A]\r\nx=1", "A", "y", "2", "[A]\r\nx=1\r\ny=2\r\n"},
      {"new section at the end", "[A]\r\nx=1\r\n", "N", "k", "v", "[A]\r\nx=1\r\n[N]\r\nk=v\r\n"},
      {"new section, last line unterminated", "[A]\nx=1", "N", "k", "v", "[A]\nx=1\r\n[N]\r\nk=v\r\n"},
      {"new section after a lone CR", "[A]\r\nx=1\r", "N", "k", "v", "[A]\r\nx=1\r\n[N]\r\nk=v\r\n"},
      {"new key after a lone CR", "[A]\r\nx=1\r", "A", "y", "2", "[A]\r\nx=1\r\ny=2\r\n"},
      {"malformed lines stay", "junk\n[S]\n= no key\nnoise\nK=1\n", "S", "K", "2", "junk\n[S]\n= no key\nnoise\nK=2\n"},
      {"GBK value", "[S]\r\nK=1\r\n", "S", "K", east.c_str(), "[S]\r\nK=" + east + "\r\n"},
  };
  for (const auto& c : cases) {
    Write("w.ini", c.before);
    EXPECT_TRUE(Put("w.ini", c.section, c.key, c.value)) << c.what;
    EXPECT_EQ(Read("w.ini"), c.after) << c.what;
  }
}

TEST_F(Profile, WriteCreatesTheFileAndIsSeenByTheNextRead) {
  ASSERT_TRUE(Put("new.ini", "GAMESET", "QuickCatch", "1"));
  EXPECT_EQ(Read("new.ini"), "[GAMESET]\r\nQuickCatch=1\r\n");
  EXPECT_EQ(GetInt("new.ini", "GAMESET", "QuickCatch", 0), 1);
  // Size and time may both equal those of the file just read, so a write has to make the next read
  // see the new value by itself.
  ASSERT_TRUE(Put("new.ini", "GAMESET", "QuickCatch", "0"));  // same size, same second
  EXPECT_EQ(GetInt("new.ini", "GAMESET", "QuickCatch", 5), 0);
  ASSERT_TRUE(Put("new.ini", "GAMESET", "Silence", "-4"));
  EXPECT_EQ(GetInt("new.ini", "gameset", "silence", 0), -4);
  // The path goes through the mapper: another case finds the same file.
  EXPECT_EQ(GetPrivateProfileIntA("GAMESET", "Silence", 0, Win("NEW.INI").c_str()), static_cast<UINT>(-4));
}

TEST_F(Profile, OutsideChangesAreSeen) {
  Write("o.ini", "[S]\nK=1\n");
  EXPECT_EQ(GetInt("o.ini", "S", "K", 0), 1);
  Write("o.ini", "[S]\nK=2\n");  // same size
  // The size is the same, so the time is what gives this change away; the third write below
  // differs in size.
  struct timespec times[2] = {{0, UTIME_OMIT}, {1, 0}};  // an mtime surely unlike the first
  ASSERT_EQ(utimensat(AT_FDCWD, Path("o.ini").c_str(), times, 0), 0);
  EXPECT_EQ(GetInt("o.ini", "S", "K", 0), 2);
  Write("o.ini", "[S]\nK=345\n");
  EXPECT_EQ(GetInt("o.ini", "S", "K", 0), 345);
}

// Another program's rewrite within the clock's tick may keep size and times;
// a file is kept parsed only once its change is old, so each one is seen.
TEST_F(Profile, ARewriteKeepingSizeAndMtimeIsSeen) {
  // All three files get the same size and the same modification time, so those two can't tell them
  // apart. The default settle time applies here.
  const struct timespec sameMtime[2] = {{0, UTIME_OMIT}, {1000000000, 5}};
  for (int value : {1, 2, 3}) {
    Write("r.ini", "[S]\nK=" + std::to_string(value) + "\n");
    ASSERT_EQ(utimensat(AT_FDCWD, Path("r.ini").c_str(), sameMtime, 0), 0);
    EXPECT_EQ(GetInt("r.ini", "S", "K", 0), value);
  }
}

TEST_F(Profile, ASettledFileIsParsedOnceWhileUnchanged) {
  // A negative settle time makes a file count as old right after it was written, so its parsed
  // form may be kept. The destructor restores 100 ms for the tests that follow.
  struct Settled {
    Settled() { platform::testing::SetProfileSettleTime(-std::chrono::hours(1)); }
    ~Settled() { platform::testing::SetProfileSettleTime(std::chrono::milliseconds(100)); }
  } settled;
  Write("k.ini", "[S]\nK=7\n");
  // Taken before the first lookup, since the counter runs on across tests. Two lookups, one for a
  // number and one for a string, may add 1 together; the changed file adds the second.
  const size_t reads = platform::testing::ProfileFilesRead();
  EXPECT_EQ(GetInt("k.ini", "S", "K", 0), 7);
  EXPECT_EQ(Get("k.ini", "S", "K"), "7");
  EXPECT_EQ(platform::testing::ProfileFilesRead(), reads + 1);
  Write("k.ini", "[S]\nK=80\n");  // another size: a change a stat sees at once
  EXPECT_EQ(GetInt("k.ini", "S", "K", 0), 80);
  EXPECT_EQ(platform::testing::ProfileFilesRead(), reads + 2);
}

TEST_F(Profile, RefusedWritesChangeNothing) {
  const std::string before = "[S]\r\nK=1\r\n";
  // These names and values would not read back as written: key "K=2" would turn into key K with
  // the value "2=v", and "S]x" would end at the bracket. Null for a key or value, which on Windows
  // deletes entries, is refused as well.
  struct Case {
    const char *section, *key, *value;
  } cases[] = {
      {"S", "K", "1\r\n[X]\r\nY=2"},  // would add a section
      {"S", "K=2", "v"},
      {"S", "", "v"},
      {"S]x", "K", "v"},
      {"S\n", "K", "v"},
      {"S", "K", nullptr},
      {"S", nullptr, "v"},
      {nullptr, "K", "v"},
  };
  for (const auto& c : cases) {
    Write("r.ini", before);
    // Cleared so that an error code left by the previous case can't pass for this one.
    SetLastError(0);
    EXPECT_FALSE(Put("r.ini", c.section, c.key, c.value)) << (c.key ? c.key : "(null)");
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(Read("r.ini"), before);
  }
  // Writing creates a missing file but not a missing folder.
  EXPECT_FALSE(Put("missing/dir.ini", "S", "K", "v"));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_FALSE(Exists("missing"));
}

}  // namespace
