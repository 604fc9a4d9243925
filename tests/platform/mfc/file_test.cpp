#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/kernel/gbk.h"
#include "platform/mfc/afx.h"

namespace {

// A temp tree whose folders are spelt in mixed case; the tests open it
// through Windows-style paths spelt differently.
class MfcFile : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/mj_mfcfile_XXXXXX";
    root_ = mkdtemp(tmpl);
    mkdir((root_ + "/Data").c_str(), 0755);
    mkdir((root_ + "/Data/Sub").c_str(), 0755);
  }
  void TearDown() override { std::system(("rm -rf " + root_).c_str()); }

  // root + rel as a Windows path (rel uses '\').
  std::string Win(const std::string& rel) const {
    std::string p = root_;
    for (char& c : p)
      if (c == '/') c = '\\';
    return p + rel;
  }
  void Put(const std::string& rel, const std::string& bytes) const {
    std::ofstream(root_ + rel, std::ios::binary) << bytes;
  }
  std::string Get(const std::string& rel) const {
    std::ifstream in(root_ + rel, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  std::string root_;
};

TEST_F(MfcFile, ReadsWritesAndSeeksThroughMappedPaths) {
  Put("/Data/Notice.TXT", "<notify>hello");
  CFile in;
  ASSERT_TRUE(in.Open(Win("\\DATA\\notice.txt").c_str(), CFile::modeRead | CFile::shareDenyNone | CFile::typeBinary));
  EXPECT_EQ(in.GetLength(), 13u);
  char buf[32] = {};
  EXPECT_EQ(in.Read(buf, 8), 8u);
  EXPECT_EQ(std::string(buf, 8), "<notify>");
  EXPECT_EQ(in.GetPosition(), 8u);
  EXPECT_EQ(in.Read(buf, sizeof buf), 5u);
  EXPECT_EQ(in.Read(buf, sizeof buf), 0u);  // at the end
  EXPECT_EQ(in.Seek(-5, CFile::end), 8u);
  EXPECT_EQ(in.Seek(1, CFile::current), 9u);
  EXPECT_EQ(in.Read(buf, 4), 4u);
  EXPECT_EQ(std::string(buf, 4), "ello");
  in.SeekToBegin();
  EXPECT_EQ(in.GetPosition(), 0u);
  EXPECT_EQ(in.Seek(-1, CFile::begin), ~0ull);  // refused, position kept
  EXPECT_EQ(in.Seek(0, 7), ~0ull);
  EXPECT_EQ(in.GetPosition(), 0u);
  EXPECT_FALSE(in.Write("x", 1));  // opened for reading
  in.Close();
  EXPECT_FALSE(in.IsOpen());
  EXPECT_EQ(in.Read(buf, 1), 0u);

  // modeCreate makes a new file as spelt inside the existing folder.
  CFile out;
  ASSERT_TRUE(out.Open(Win("\\data\\sub\\New.bin").c_str(), CFile::modeCreate | CFile::modeWrite | CFile::typeBinary));
  EXPECT_TRUE(out.Write("abc", 3));
  EXPECT_EQ(out.SeekToEnd(), 3u);
  out.Flush();
  out.Close();
  EXPECT_EQ(Get("/Data/Sub/New.bin"), "abc");

  // Without modeNoTruncate an existing file starts empty; with it, it is kept.
  ASSERT_TRUE(out.Open(Win("\\Data\\Sub\\NEW.BIN").c_str(),
                       CFile::modeCreate | CFile::modeNoTruncate | CFile::modeReadWrite));
  EXPECT_EQ(out.GetLength(), 3u);
  out.SeekToEnd();
  EXPECT_TRUE(out.Write("de", 2));
  out.Close();
  EXPECT_EQ(Get("/Data/Sub/New.bin"), "abcde");
  ASSERT_TRUE(out.Open(Win("\\Data\\Sub\\new.bin").c_str(), CFile::modeCreate | CFile::modeWrite));
  EXPECT_EQ(out.GetLength(), 0u);
}

TEST_F(MfcFile, OpenRefusals) {
  CFile f;
  EXPECT_FALSE(f.Open(Win("\\Data\\missing.txt").c_str(), CFile::modeRead));
  EXPECT_FALSE(f.Open(Win("\\Data\\Sub").c_str(), CFile::modeRead));  // a folder is no file
  EXPECT_FALSE(f.Open(Win("\\nofolder\\x.txt").c_str(), CFile::modeCreate | CFile::modeWrite));
  EXPECT_FALSE(f.Open(nullptr, CFile::modeRead));
  Put("/Data/a.txt", "a");
  EXPECT_FALSE(f.Open(Win("\\Data\\a.txt").c_str(), 3));  // no such access mode
  EXPECT_FALSE(f.IsOpen());
  EXPECT_EQ(f.GetLength(), 0u);
  EXPECT_FALSE(f.Write("x", 1));
}

TEST_F(MfcFile, GbkFileNames) {
  std::string utf8 = platform::FromU8(u8"/Data/常用语.txt");
  Put(utf8, "x");
  CFile f;
  // The name arrives as GBK, as the client's texts do.
  ASSERT_TRUE(f.Open(Win("\\data\\常用语.TXT").c_str(), CFile::modeRead));
  EXPECT_EQ(f.GetLength(), 1u);
}

std::vector<std::string> Lines(CStdioFile& f) {
  std::vector<std::string> v;
  CString line;
  while (f.ReadString(line)) v.emplace_back(line.GetString(), static_cast<size_t>(line.GetLength()));
  EXPECT_TRUE(line.IsEmpty());  // the end leaves the string empty
  return v;
}

TEST_F(MfcFile, ReadStringSplitsCrLfAndLfLines) {
  Put("/Data/Phrases.txt", "你好\r\n\r\n  hi  \nlast\r\r\nno newline");
  for (UINT type : {UINT{CFile::typeText}, UINT{CFile::typeBinary}, 0u}) {
    CStdioFile f;
    ASSERT_TRUE(f.Open(Win("\\DATA\\PHRASES.TXT").c_str(), CFile::modeRead | type));
    // A CR before a CR LF is text, not an ending.
    EXPECT_EQ(Lines(f), (std::vector<std::string>{"你好", "", "  hi  ", "last\r", "no newline"})) << type;
  }
  Put("/Data/empty.txt", "");
  CStdioFile e;
  ASSERT_TRUE(e.Open(Win("\\data\\EMPTY.txt").c_str(), CFile::modeRead));
  EXPECT_TRUE(Lines(e).empty());
  Put("/Data/nl.txt", "\n");
  CStdioFile nl;
  ASSERT_TRUE(nl.Open(Win("\\data\\nl.txt").c_str(), CFile::modeRead));
  EXPECT_EQ(Lines(nl), (std::vector<std::string>{""}));
}

TEST_F(MfcFile, ReadStringIntoBufferLikeFgets) {
  Put("/Data/lines.txt", "abcdef\r\nxy\n");
  struct Case {
    UINT type;
    std::vector<std::string> chunks;
  } cases[] = {
      // Text mode folds CR LF to LF; binary keeps the bytes.
      {CFile::typeText, {"abcd", "ef\n", "xy\n"}},
      {CFile::typeBinary, {"abcd", "ef\r\n", "xy\n"}},
  };
  for (const auto& c : cases) {
    CStdioFile f;
    ASSERT_TRUE(f.Open(Win("\\Data\\lines.txt").c_str(), CFile::modeRead | c.type));
    std::vector<std::string> got;
    char buf[5];
    while (char* p = f.ReadString(buf, sizeof buf)) {
      EXPECT_EQ(p, buf);
      got.emplace_back(buf);
    }
    EXPECT_EQ(got, c.chunks) << c.type;
    EXPECT_EQ(f.ReadString(buf, 0), nullptr);
  }
}

TEST_F(MfcFile, StdioWritesAndRereads) {
  CStdioFile f;
  ASSERT_TRUE(f.Open(Win("\\data\\Out.txt").c_str(), CFile::modeCreate | CFile::modeReadWrite | CFile::typeText));
  EXPECT_TRUE(f.WriteString("第一行\n"));
  EXPECT_TRUE(f.WriteString("two\r\n"));
  EXPECT_TRUE(f.Write("3", 1));
  EXPECT_FALSE(f.WriteString(nullptr));
  EXPECT_EQ(f.GetLength(), 13u);  // counted with the bytes still buffered
  EXPECT_EQ(f.GetPosition(), 13u);
  EXPECT_EQ(f.Seek(0, CFile::begin), 0u);
  EXPECT_EQ(Lines(f), (std::vector<std::string>{"第一行", "two", "3"}));
  f.SeekToBegin();
  char buf[6] = {};
  EXPECT_EQ(f.Read(buf, 6), 6u);
  EXPECT_EQ(std::string(buf, 6), "第一行");
  f.Close();
  f.Close();  // twice is harmless
  // Text mode writes bytes unchanged: no CR is added.
  EXPECT_EQ(Get("/Data/Out.txt"), std::string("第一行\ntwo\r\n3"));
}

}  // namespace
