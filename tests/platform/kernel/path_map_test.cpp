/*
 * Checks how Windows path bytes become paths on a case-sensitive file system. The fixture builds a
 * small tree with mixed-case names in a temporary folder, and the tests ask for it with
 * backslashes, other letter case and GBK bytes. MapPath is compared with what is on disk,
 * SpeltPath with text alone, and OpenFile and OpenFd with the files they find or make. Two tests
 * cover folder listings kept between calls, one of them through the settle time and read counter
 * in platform::testing. The conversions between GBK and Unicode are checked at the end.
 */
#include "platform/kernel/path_map.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

#include "platform/kernel/gbk.h"

namespace {

// Text outside ASCII starts as char8_t, because plain literals hold GBK bytes at run time and
// would name other files on disk.
std::string U8(const char8_t* s) { return platform::FromU8(s); }

class PathMap : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the unique name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/mj_path_XXXXXX";
    root_ = mkdtemp(tmpl);
    mkdir((root_ + "/Sound").c_str(), 0755);
    mkdir((root_ + "/skins").c_str(), 0755);
    mkdir((root_ + "/skins/Common").c_str(), 0755);
    std::ofstream(root_ + "/skins/Common/Table.BMP") << "x";
    std::ofstream(root_ + U8(u8"/skins/Common/结算.pps")) << "y";
  }
  void TearDown() override { std::system(("rm -rf " + root_).c_str()); }
  std::string Win(const std::string& rel) {  // the root as a Windows path
    // Swaps separators byte by byte, which is right for UTF-8. Callers convert to GBK afterwards,
    // as a GBK trail byte may itself be a backslash.
    std::string p = root_ + rel;
    for (char& c : p)
      if (c == '/') c = '\\';
    return p;
  }
  std::string root_;
};

TEST_F(PathMap, MapsSeparatorsCaseAndGbk) {
  // A component without a match keeps the spelling asked for: in "\sound\x.wav" the folder becomes
  // "Sound", while x.wav, which is not on disk, stays as given. After ".." matching goes on, so
  // "common" still turns into "Common".
  struct Case {
    std::string in, out;
  } cases[] = {
      {Win("\\sound\\x.wav"), root_ + "/Sound/x.wav"},
      {Win("\\SKINS\\common\\table.bmp"), root_ + "/skins/Common/Table.BMP"},
      {Win("\\skins\\\\Common\\Table.BMP"), root_ + "/skins/Common/Table.BMP"},
      {platform::Utf8ToGbk(Win(U8(u8"\\skins\\common\\结算.PPS"))), root_ + U8(u8"/skins/Common/结算.pps")},
      {Win("\\missing\\Sub\\file"), root_ + "/missing/Sub/file"},
      // Existing as spelt: still one separator each, "." kept, a trailing one too.
      {Win("\\skins\\.\\\\Common\\"), root_ + "/skins/./Common/"},
      {Win("\\Sound"), root_ + "/Sound"},
      // In a folder that exists as spelt only the last component is matched.
      {Win("\\skins\\Common\\TABLE.bmp"), root_ + "/skins/Common/Table.BMP"},
      {Win("\\skins\\Common\\none.bmp"), root_ + "/skins/Common/none.bmp"},
      {Win("\\skins\\Common\\..\\common\\"), root_ + "/skins/Common/../Common/"},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::MapPath(c.in), c.out) << c.in;
}

TEST(SpeltPath, MendsSeparatorsAndDropsTheDrive) {
  // What follows the drive decides whether the result is absolute: "C:\Game" gives "/Game",
  // "c:sound" gives the relative "sound", and "C:" alone leaves an empty path. A run of separators
  // shrinks to one, also at the start.
  struct Case {
    std::string in, out;
  } cases[] = {
      {"C:\\Game\\\\Sound\\", "/Game/Sound/"}, {"c:sound\\a.wav", "sound/a.wav"}, {"a//b", "a/b"},
      {"\\", "/"}, {"C:", ""}, {"", ""}, {"\\\\x", "/x"}, {"x\\", "x/"},
      {platform::Utf8ToGbk(U8(u8"\\皮肤\\结算.pps")), U8(u8"/皮肤/结算.pps")},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::SpeltPath(c.in), c.out) << c.in;
}

TEST_F(PathMap, ExactSpellingWinsOverOtherCase) {
  // Now two folders differ by case alone. "\SOUND" equals neither, and 'S' (0x53) sorts before 's'
  // (0x73), so "Sound" is the answer whatever order the directory is read in.
  mkdir((root_ + "/sound").c_str(), 0755);
  EXPECT_EQ(platform::MapPath(Win("\\sound")), root_ + "/sound");
  EXPECT_EQ(platform::MapPath(Win("\\SOUND")), root_ + "/Sound");  // first in sorted order
}

TEST_F(PathMap, OpeningForReadingFindsAnyCaseAndCreatesNothing) {
  const std::string spellings[] = {Win("\\skins\\Common\\Table.BMP"), Win("\\SKINS\\common\\table.bmp"),
                                   Win("\\skins\\\\Common\\Table.BMP")};
  for (const std::string& p : spellings) {
    SCOPED_TRACE(p);
    FILE* f = platform::OpenFile(p.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    // The byte written by SetUp shows that the right file was opened, not merely some file.
    EXPECT_EQ(std::fgetc(f), 'x');
    std::fclose(f);
    int fd = platform::OpenFd(p.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    close(fd);
  }
  EXPECT_EQ(platform::OpenFile(Win("\\skins\\none.txt").c_str(), "rb"), nullptr);
  EXPECT_EQ(platform::OpenFd(Win("\\skins\\none.txt").c_str(), O_RDONLY), -1);
  // A failed open for reading must leave no file behind under the name asked for.
  struct stat st;
  EXPECT_NE(stat((root_ + "/skins/none.txt").c_str(), &st), 0);
  // Creating still takes the existing folder's spelling.
  int fd = platform::OpenFd(Win("\\SKINS\\made.txt").c_str(), O_WRONLY | O_CREAT);
  ASSERT_GE(fd, 0);
  close(fd);
  EXPECT_EQ(stat((root_ + "/skins/made.txt").c_str(), &st), 0);
}

TEST_F(PathMap, OpenFileCreatesAsSpelt) {
  FILE* f = platform::OpenFile(Win("\\SKINS\\New.txt").c_str(), "wt");
  ASSERT_NE(f, nullptr);
  // Two bytes go in; a size of 3 below would mean that a CR was added before the newline.
  std::fputs("a\n", f);
  std::fclose(f);
  struct stat st;
  EXPECT_EQ(stat((root_ + "/skins/New.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 2);  // text mode writes bytes unchanged
}

// Every folder counts as settled, so a listing answers again at once; after
// each change the folder is given a time of its own, as a change in a later
// tick of the clock would.
TEST_F(PathMap, AKeptListingAnswersUntilItsFolderChanges) {
  // The destructor puts 100 ms back even when a failed ASSERT leaves the test early, so later
  // tests don't inherit the negative settle time.
  struct Settled {
    Settled() { platform::testing::SetPathListingSettleTime(-std::chrono::hours(1)); }
    ~Settled() { platform::testing::SetPathListingSettleTime(std::chrono::milliseconds(100)); }
  } settled;
  int tick = 0;
  // Gives the folder a modification time one second past the previous one and leaves the access
  // time alone. An ASSERT in here returns from the lambda, not from the test.
  auto changed = [&](const std::string& folder) {
    struct timespec times[2] = {{0, UTIME_OMIT}, {1000000000 + ++tick, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, folder.c_str(), times, 0), 0);
  };
  const std::string sound = root_ + "/Sound";
  struct Step {
    const char* change;
    std::function<void()> apply;
    std::string asked, mapped;
  };
  // The steps build on each other and can't be reordered. After "renamed", for example, Sound
  // holds B.wav alone, so "a.wav" has no match and comes back as asked, while the next step finds
  // "b.WAV" as B.wav.
  const Step steps[] = {
      {"nothing yet", [] {}, "\\sound\\a.wav", sound + "/a.wav"},
      {"created", [&] { std::ofstream(sound + "/A.wav") << "a"; }, "\\sound\\a.wav", sound + "/A.wav"},
      {"renamed", [&] { ASSERT_EQ(rename((sound + "/A.wav").c_str(), (sound + "/B.wav").c_str()), 0); },
       "\\sound\\a.wav", sound + "/a.wav"},
      {"found under its new name", [] {}, "\\SOUND\\b.WAV", sound + "/B.wav"},
      {"removed", [&] { ASSERT_EQ(unlink((sound + "/B.wav").c_str()), 0); }, "\\sound\\b.wav", sound + "/b.wav"},
      {"a folder in its place",
       [&] {
         // The root's listing is the one that goes stale here: it still names "Sound", which is
         // now "old". That is why the root gets the new time.
         ASSERT_EQ(rename(sound.c_str(), (root_ + "/old").c_str()), 0);
         ASSERT_EQ(mkdir((root_ + "/SOUND").c_str(), 0755), 0);
         std::ofstream(root_ + "/SOUND/b.Wav") << "b";
         changed(root_);
       },
       "\\sound\\b.wav", root_ + "/SOUND/b.Wav"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.change);
    s.apply();
    // In the last step root_/Sound no longer exists, so stamping it would fail; that step stamps
    // the root itself.
    if (std::string(s.change) != "a folder in its place") changed(sound);
    EXPECT_EQ(platform::MapPath(Win(s.asked)), s.mapped);
    // Counted after the first lookup, which may have to list the changed folder. The repeated
    // lookup must give the same answer without another listing.
    size_t listings = platform::testing::PathListingsRead();
    EXPECT_EQ(platform::MapPath(Win(s.asked)), s.mapped);
    EXPECT_EQ(platform::testing::PathListingsRead(), listings);
  }
}

// A change within the clock's tick may leave a folder's times alike: its
// listing is read again until the change is old.
TEST_F(PathMap, AFolderJustChangedIsListedAgain) {
  const std::string sound = root_ + "/Sound";
  std::ofstream(sound + "/A.wav") << "a";
  EXPECT_EQ(platform::MapPath(Win("\\sound\\a.wav")), sound + "/A.wav");
  // The lookup above has just listed the folder. Were that listing kept, "a.wav" would still map
  // to the vanished A.wav and "b.wav" would not be found.
  ASSERT_EQ(rename((sound + "/A.wav").c_str(), (sound + "/B.wav").c_str()), 0);
  EXPECT_EQ(platform::MapPath(Win("\\sound\\a.wav")), sound + "/a.wav");
  EXPECT_EQ(platform::MapPath(Win("\\sound\\b.wav")), sound + "/B.wav");
}

TEST(Gbk, RoundTripAndBadBytes) {
  std::string gbk = platform::Utf8ToGbk(U8(u8"确定"));
  EXPECT_EQ(gbk, std::string("\xC8\xB7\xB6\xA8"));
  EXPECT_EQ(platform::GbkToUtf8(gbk), U8(u8"确定"));
  EXPECT_EQ(platform::GbkToUtf8(std::string("a\xC8", 2)), "a\xEF\xBF\xBD");  // lone lead byte at the end
  EXPECT_EQ(platform::GbkToUtf16("\xC8\xB7"), u"确");
  // Starts as true so that the conversion itself has to clear it: U+1F600 has no two-byte GBK
  // code.
  bool ok = true;
  platform::Utf8ToGbk(U8(u8"\U0001F600"), &ok);
  EXPECT_FALSE(ok);
}

TEST(Gbk, LiteralsAreGbkAtRunTime) {
  // The build compiles every literal to GBK.
  EXPECT_EQ(std::string("确定"), std::string("\xC8\xB7\xB6\xA8"));
}

}  // namespace
