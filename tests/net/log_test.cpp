#include "net/vek_log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "net/vek_wire.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/fakes.h"
#include "platform/kernel/path_map.h"

namespace {

std::string ReadAll(const std::string& gbkPath) {
  std::ifstream f(platform::MapPath(gbkPath), std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// Each test logs under its own name so the daily files of parallel runs never meet.
struct LogFiles : ::testing::Test {
  std::string name = "NetLogTest" + std::to_string(::getpid()) + "_";
  std::vector<std::string> made;
  std::string PathFor(WORD y, WORD m, WORD d) {
    SYSTEMTIME day{y, m, 0, d, 0, 0, 0, 0};
    made.push_back(VekLogFilePath(name.c_str(), day));
    return made.back();
  }
  void SetUp() override { VekLogInit(name.c_str(), 0x000A001D); }
  void TearDown() override {
    for (auto& p : made) std::remove(platform::MapPath(p).c_str());
    VekLogInit("VEKLog", VEK_LOG_DEFAULT_OPTIONS);
    VekLogTerm();
    platform::clock::SetReal();
  }
};

TEST_F(LogFiles, LineFormatAndMidnight) {
  SYSTEMTIME base{2026, 12, 4, 10, 23, 59, 59, 0};
  platform::clock::SetManual(0, base);
  VekLogPrintf("packet length error! len = %ld", 4001L);
  platform::clock::Advance(1000);
  VekLogPrintf("%s", "next day");

  std::string first = PathFor(2026, 12, 10), second = PathFor(2026, 12, 11);
  EXPECT_NE(first.find(name + "20261210.log"), std::string::npos) << first;
  EXPECT_EQ(ReadAll(first), "2026/12/10  23:59:59  packet length error! len = 4001\r\n");
  EXPECT_EQ(ReadAll(second), "2026/12/11  00:00:00  next day\r\n");
}

TEST_F(LogFiles, OptionsGateFileAndLineEnd) {
  SYSTEMTIME base{2027, 1, 5, 2, 8, 5, 3, 0};
  platform::clock::SetManual(0, base);
  std::string path = PathFor(2027, 1, 2);
  VekLogInit(nullptr, VEK_LOG_TO_FILE);  // no CR LF
  VekLogWrite("a");
  VekLogWrite("b");
  VekLogInit(nullptr, VEK_LOG_CRLF);  // no file writing
  VekLogWrite("never");
  EXPECT_EQ(ReadAll(path), "2027/01/02  08:05:03  a2027/01/02  08:05:03  b");
}

// A text longer than the format buffer is cut, and never inside a two-byte
// character.
TEST_F(LogFiles, LongTextCutAtCharacterBoundary) {
  SYSTEMTIME base{2027, 2, 1, 3, 1, 2, 3, 0};
  platform::clock::SetManual(0, base);
  std::string text = "x" + std::string(3000, '\xb0');  // "x" then 1500 times the GBK 0xB0B0
  text += text;
  VekLogPrintf("%s", text.c_str());
  std::string got = ReadAll(PathFor(2027, 2, 3));
  const std::string prefix = "2027/02/03  01:02:03  ";
  ASSERT_GT(got.size(), prefix.size() + 2);
  std::string body = got.substr(prefix.size(), got.size() - prefix.size() - 2);
  EXPECT_EQ(body.size(), 4094u);  // 4095 would split the last character
  EXPECT_EQ(body.substr(0, 3001), text.substr(0, 3001));
  EXPECT_EQ(got.substr(got.size() - 2), "\r\n");

  EXPECT_EQ(VekGbkCut("ab\xb0\xb1", 4, 3), 2u);
  EXPECT_EQ(VekGbkCut("ab\xb0\xb1", 4, 4), 4u);
  EXPECT_EQ(VekGbkCut("\xb0\xb1\xb2\xb3", 4, 3), 2u);
  EXPECT_EQ(VekGbkCut("a\xb0", 2, 2), 2u);  // not cut: nothing was cut off
}

// The library log and the engine log's lines, written from many threads to
// one daily file, arrive whole.
TEST_F(LogFiles, SharedFileLinesNeverInterleave) {
  SYSTEMTIME base{2027, 3, 1, 4, 12, 0, 0, 0};
  platform::clock::SetManual(0, base);
  std::string path = PathFor(2027, 3, 4);
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&, t] {
      std::string engineLine = "2027/03/04     12:00:00      engine " + std::string(300, char('a' + t)) + "\r\n";
      for (int i = 0; i < 50; ++i) {
        if (t % 2)
          VekLogAppendLine(path.c_str(), engineLine.data(), engineLine.size());
        else
          VekLogPrintf("library %s", std::string(300, char('a' + t)).c_str());
      }
    });
  }
  for (auto& th : threads) th.join();
  std::istringstream in(ReadAll(path));
  std::string line;
  int lines = 0;
  while (std::getline(in, line)) {
    ++lines;
    ASSERT_FALSE(line.empty());
    EXPECT_EQ(line.back(), '\r');
    char c = line[line.size() - 2];
    EXPECT_EQ(line.substr(line.size() - 301, 300), std::string(300, c)) << line;
  }
  EXPECT_EQ(lines, 300);
}

// A piece list that cannot be joined leaves its line in the log.
TEST_F(LogFiles, JoinErrorsAreLogged) {
  SYSTEMTIME base{2027, 4, 1, 5, 9, 30, 0, 0};
  platform::clock::SetManual(0, base);
  BYTE joined[24 + 4 + 8] = {};
  int32_t len = 4001;
  std::memcpy(joined + 24, &len, 4);
  VekEnvelope* e = nullptr;
  VekMessage* m = nullptr;
  EXPECT_FALSE(VekDecodeMessage(joined, sizeof joined, nullptr, 0, 0, 0, &e, &m));
  EXPECT_EQ(ReadAll(PathFor(2027, 4, 5)), "2027/04/05  09:30:00  packet length error! len = 4001\r\n");
}

// The other tests give the log its first name and options back, so this one
// sees it as before any VekLogInit.
TEST(Log, DefaultsBeforeInit) {
  SYSTEMTIME base{2031, 7, 1, 9, 10, 11, 12, 0};
  platform::clock::SetManual(0, base);
  std::string path = VekLogFilePath("VEKLog", base);
  std::remove(platform::MapPath(path).c_str());
  VekLogPrintf("early %d", 1);
  std::string got = ReadAll(path);
  std::remove(platform::MapPath(path).c_str());
  platform::clock::SetReal();
  EXPECT_EQ(got, "2031/07/09  10:11:12  early 1\r\n");
}

// The daily file lies in the executable's folder, named after the log name
// and the date.
TEST(Log, FileBesideTheExecutable) {
  char tmpl[] = "/tmp/netlogXXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  platform::fakes::SetModulePath(std::string(tmpl) + "/mjclient");
  VekLogInit("Game", 0x000A001D);
  SYSTEMTIME base{2026, 12, 4, 10, 8, 0, 0, 0};
  platform::clock::SetManual(0, base);
  VekLogWrite("start");
  std::string linuxPath = std::string(tmpl) + "/Game20261210.log";
  std::ifstream f(linuxPath, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  EXPECT_EQ(ss.str(), "2026/12/10  08:00:00  start\r\n");
  std::string win = VekLogFilePath("Game", base);
  EXPECT_EQ(win.substr(win.size() - 18), "\\\\Game20261210.log");  // folder, a further separator, the name
  std::remove(linuxPath.c_str());
  ::rmdir(tmpl);
  VekLogInit("VEKLog", VEK_LOG_DEFAULT_OPTIONS);
  platform::fakes::SetModulePath("");
  platform::clock::SetReal();
}

TEST(Log, AppendFailsForMissingFolder) {
  const char line[] = "x\r\n";
  EXPECT_FALSE(VekLogAppendLine("\\no_such_folder_for_net_tests\\x.log", line, 3));
}

}  // namespace
