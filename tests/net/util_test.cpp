/*
 * Exercises the utility functions through tables of inputs and through buffers that are too small,
 * empty or already filled. The tests in the first namespace need only the values they pass in.
 * Those in the second work against the platform layer: they replace the module path and the
 * adapter list through platform::fakes, or use a real temporary folder. A test that installs a
 * fake takes it out again as its last step, so a new check belongs before that step.
 */
#include "net/vek_util.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>

namespace {

TEST(Util, PowerOfTwo) {
  struct {
    int n;
    UINT want;
  } cases[] = {{-5, 1}, {0, 1}, {1, 2}, {2, 4}, {10, 1024}, {31, 0x80000000u}, {32, 0}};
  // Exponents 0 to 31 have a bit in a 32-bit UINT, 31 being the top one. Below 0 the result stays
  // 1, and from 32 on it is 0, cases in which a bare shift would be undefined.
  for (auto& c : cases) EXPECT_EQ(VekPowerOfTwo(c.n), c.want) << c.n;
}

TEST(Util, StrCopyAlwaysTerminates) {
  char buf[8];
  std::memset(buf, 'x', sizeof buf);
  // Eleven characters go into 8 bytes: seven are kept and the eighth byte is the terminator. The
  // fill of 'x' makes a missing terminator show.
  VekStrCopy(buf, "abcdefghijk", sizeof buf);
  EXPECT_STREQ(buf, "abcdefg");

  std::memset(buf, 'x', sizeof buf);
  VekStrCopy(buf, "ab", sizeof buf);
  EXPECT_STREQ(buf, "ab");
  EXPECT_EQ(buf[7], '\0');  // padded like strncpy

  // Padding to this size would run far past the 8 bytes, so a huge size must not be padded in
  // full.
  VekStrCopy(buf, "whole", 0xFFFFFFFFu);
  EXPECT_STREQ(buf, "whole");

  std::memset(buf, 'x', sizeof buf);
  // With size 0 there is no room even for a terminator, so nothing may be written. A null source
  // likewise leaves the old contents instead of emptying them.
  VekStrCopy(buf, "abc", 0);
  EXPECT_EQ(buf[0], 'x');
  VekStrCopy(nullptr, "abc", 4);
  VekStrCopy(buf, nullptr, 4);
  EXPECT_EQ(buf[0], 'x');
}

TEST(Util, SplitPathParts) {
  struct {
    const char* path;
    int parts;
    const char* want;
  } cases[] = {
      {"\\opt\\mj\\mjclient.exe", 3, "\\opt\\mj\\"},
      {"\\opt\\mj\\mjclient.exe", 12, "mjclient.exe"},
      {"\\opt\\mj\\mjclient.exe", 4, "mjclient"},
      {"\\opt\\mj\\mjclient.exe", 8, ".exe"},
      {"C:\\Game\\skins\\skin.ini", 3, "C:\\Game\\skins\\"},
      {"C:\\Game\\skins\\skin.ini", 1, "C:"},
      {"/opt/mj/a.b.c", 14, "/opt/mj/a.b.c"},
      {"/opt/mj/a.b.c", 8, ".c"},
      {"noext", 15, "noext"},
      {"noext", 8, ""},
      {"dir.d\\file", 8, ""},  // a dot in the folder is no extension
      {"", 15, ""},
  };
  // The parts add up as bits: 1 drive, 2 folder, 4 name, 8 extension. So 3 gives drive and folder
  // with the closing separator, and 12 gives name and extension.
  for (auto& c : cases) {
    // The old text must be replaced even when the part asked for is missing and the result is
    // empty.
    std::string out = "old";
    EXPECT_TRUE(VekSplitPath(c.path, c.parts, out));
    EXPECT_EQ(out, c.want) << c.path << " parts " << c.parts;
  }
}

TEST(Util, SplitPathLongAndBounded) {
  std::string dir(600, 'd');
  std::string path = "\\" + dir + "\\game.exe";
  std::string out;
  ASSERT_TRUE(VekSplitPath(path.c_str(), 3, out));
  EXPECT_EQ(out, "\\" + dir + "\\");

  char small[16];
  // Only the part asked for has to fit. The folder has 602 characters and fails with an empty
  // string, not a cut one, while "game.exe" needs 9 of the 16 bytes.
  EXPECT_FALSE(VekSplitPath(path.c_str(), 3, small, sizeof small));
  EXPECT_STREQ(small, "");
  ASSERT_TRUE(VekSplitPath(path.c_str(), 12, small, sizeof small));
  EXPECT_STREQ(small, "game.exe");
}

TEST(Util, BytesToHexAppends) {
  const unsigned char b[] = {0x00, 0x0f, 0xa0, 0xff};
  std::string s = "id:";
  VekBytesToHex(b, sizeof b, s);
  EXPECT_EQ(s, "id:000fa0ff");
  CString c = "m";
  VekBytesToHex(b, sizeof b, c);
  // Appends to what the call before left: "m", then "000fa0ff", then "00". Each byte gives two
  // digits, so leading zeros stay.
  VekBytesToHex(b, 1, c);
  EXPECT_STREQ(static_cast<const char*>(c), "m000fa0ff00");
}

}  // namespace

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <set>

#include "platform/kernel/fakes.h"
#include "platform/kernel/path_map.h"

namespace {

TEST(Util, ModuleDirFromTheExecutablePath) {
  std::string dir(300, 'p');  // longer than the old 260-byte buffers
  platform::fakes::SetModulePath("/opt/" + dir + "/mjclient");
  std::string out;
  EXPECT_TRUE(VekGetModuleDir(out));
  // The slashes come back as backslashes, the file name is dropped and the last separator stays.
  EXPECT_EQ(out, "\\opt\\" + dir + "\\");
  char small[64];
  EXPECT_FALSE(VekGetModuleDir(small, sizeof small));
  EXPECT_STREQ(small, "");
  platform::fakes::SetModulePath("/opt/mj/mjclient");
  CString c;
  EXPECT_TRUE(VekGetModuleDir(c));
  EXPECT_STREQ(static_cast<const char*>(c), "\\opt\\mj\\");
  platform::fakes::SetModulePath("");
}

TEST(Util, FileExistsMatchesTheKind) {
  char tmpl[] = "/tmp/netutilXXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  std::string dir = tmpl;
  std::ofstream(dir + "/Face.bmp") << "x";
  ::mkdir((dir + "/Share").c_str(), 0755);
  std::string win = dir;
  // The function is asked with Windows separators about a folder made with POSIX ones, so the
  // lookup has to translate them.
  for (auto& ch : win) ch = ch == '/' ? '\\' : ch;
  struct {
    std::string path;
    BOOL wantDirectory;
    BOOL want;
  } cases[] = {
      {win + "\\Face.bmp", FALSE, TRUE},
      {win + "\\face.BMP", FALSE, TRUE},  // found whatever its case
      {win + "\\Face.bmp", TRUE, FALSE},
      {win + "\\share", TRUE, TRUE},
      {win + "\\Share", FALSE, FALSE},
      {win + "\\missing.bmp", FALSE, FALSE},
  };
  for (auto& c : cases) EXPECT_EQ(VekFileExists(c.path.c_str(), c.wantDirectory), c.want) << c.path;
  EXPECT_FALSE(VekFileExists(nullptr, FALSE));
  // The file goes first because rmdir removes only empty folders.
  std::remove((dir + "/Face.bmp").c_str());
  ::rmdir((dir + "/Share").c_str());
  ::rmdir(dir.c_str());
}

// The layer reports NT 5.1, a workstation: the NT family.
TEST(Util, OSVersionFlags) {
  DWORD flags = 0;
  ASSERT_TRUE(VekGetOSVersion(&flags));
  EXPECT_EQ(flags, static_cast<DWORD>(VEK_OS_WINXP | VEK_OS_WORKSTATION));
  EXPECT_GE(flags, 16u);
  EXPECT_FALSE(VekGetOSVersion(nullptr));
}

TEST(Util, RandomBytesAndIds) {
  BYTE a[40] = {}, b[40] = {};
  EXPECT_TRUE(VekRandomBytes(a, sizeof a));
  EXPECT_TRUE(VekRandomBytes(b, sizeof b));
  EXPECT_NE(std::memcmp(a, b, sizeof a), 0);
  // Asking for no bytes succeeds, even with a null pointer.
  EXPECT_TRUE(VekRandomBytes(nullptr, 0));

  char id[32] = "";
  ASSERT_TRUE(VekMakeRandomId(id));
  EXPECT_EQ(std::strlen(id), 30u);
  for (int i = 0; i < 30; ++i) EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(id[i])) && !std::isupper(id[i]));
  char other[32] = "";
  ASSERT_TRUE(VekMakeRandomId(other));
  EXPECT_STRNE(id, other);
  char kept[32] = "game-7";
  // A buffer that already holds an id makes the call fail and keeps its text.
  EXPECT_FALSE(VekMakeRandomId(kept));
  EXPECT_STREQ(kept, "game-7");
}

TEST(Util, MacAddressesBoundedByTheBuffer) {
  using platform::fakes::Adapter;
  auto adapters = [](int ethernet, int other) {
    std::vector<Adapter> list;
    // Taken before the loop because other counts down inside it. For 3 and 2 the total is 5:
    // adapters 1 and 3 become type 71, and 0, 2 and 4 count as ethernet.
    const int total = ethernet + other;
    for (int i = 0; i < total; ++i) {
      Adapter a;
      a.name = "eth" + std::to_string(i);
      a.address = {0x02, 0, 0, 0, 0, static_cast<uint8_t>(i)};
      if (i % 2 && other > 0) {  // some wireless ones in between
        a.type = 71;
        --other;
      }
      list.push_back(a);
    }
    return list;
  };
  struct {
    int ethernet, other;
    // An address takes 6 bytes, so 128 / 6 = 21 fit and 2 bytes stay over. Finding no adapter
    // gives -1, not 0.
    int want;
  } cases[] = {{0, 0, -1}, {1, 0, 1}, {3, 2, 3}, {30, 0, 21}};  // 128 bytes hold 21 addresses
  for (auto& c : cases) {
    auto list = adapters(c.ethernet, c.other);
    platform::fakes::SetAdapterSource([list] { return list; });
    // The 8 bytes behind the stated size are guards: any write past 128 changes their 0xEE.
    BYTE out[128 + 8];
    std::memset(out, 0xEE, sizeof out);
    int n = ListMacAddresses(out, 128);
    EXPECT_EQ(n, c.want) << c.ethernet << "+" << c.other;
    for (size_t i = 128; i < sizeof out; ++i) EXPECT_EQ(out[i], 0xEE);
    if (n > 0) {
      EXPECT_EQ(out[0], 0x02);
      std::set<int> last;
      // The last byte of each address is the adapter's index, so n different values mean no
      // adapter was listed twice.
      for (int k = 0; k < n; ++k) last.insert(out[6 * k + 5]);
      EXPECT_EQ(static_cast<int>(last.size()), n);  // each adapter once
    }
  }
  platform::fakes::SetAdapterSource(nullptr);
}

}  // namespace
