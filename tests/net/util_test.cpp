#include "net/vek_util.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(Util, PowerOfTwo) {
  struct {
    int n;
    UINT want;
  } cases[] = {{-5, 1}, {0, 1}, {1, 2}, {2, 4}, {10, 1024}, {31, 0x80000000u}, {32, 0}};
  for (auto& c : cases) EXPECT_EQ(VekPowerOfTwo(c.n), c.want) << c.n;
}

TEST(Util, StrCopyAlwaysTerminates) {
  char buf[8];
  std::memset(buf, 'x', sizeof buf);
  VekStrCopy(buf, "abcdefghijk", sizeof buf);
  EXPECT_STREQ(buf, "abcdefg");

  std::memset(buf, 'x', sizeof buf);
  VekStrCopy(buf, "ab", sizeof buf);
  EXPECT_STREQ(buf, "ab");
  EXPECT_EQ(buf[7], '\0');  // padded like strncpy

  VekStrCopy(buf, "whole", 0xFFFFFFFFu);
  EXPECT_STREQ(buf, "whole");

  std::memset(buf, 'x', sizeof buf);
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
  for (auto& c : cases) {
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
  VekBytesToHex(b, 1, c);
  EXPECT_STREQ(static_cast<const char*>(c), "m000fa0ff00");
}

}  // namespace
