/*
 * Exercises the two stream classes of pic_file.h through the same calls: read, write, seek, line
 * and character access. The MemFile tests run CPicMemFile over arrays on the stack and over blocks
 * it allocates for itself, which differ in whether they can grow. The IOFile tests run CPicIOFile
 * on a small real file that the fixture creates in a temporary directory before each test and
 * removes afterwards. Positions carry over from call to call, so the order of the statements
 * inside a test matters.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "image/pic_file.h"

namespace {

TEST(MemFile, ReadsWholeItemsAndStopsAtTheEnd) {
  BYTE data[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  CPicMemFile f(data, sizeof(data));
  BYTE out[12] = {};
  // Three items of four bytes: ten bytes are copied, two whole items reported.
  EXPECT_EQ(f.Read(out, 4, 3), 2u);
  EXPECT_EQ(memcmp(out, data, 10), 0);
  EXPECT_EQ(f.Tell(), 10);
  EXPECT_TRUE(f.Eof());
  EXPECT_EQ(f.Read(out, 1, 1), 0u);
  EXPECT_EQ(f.GetC(), EOF);
  // Item counts whose product overflows copy what is there, never more.
  f.Seek(8, PICFILE_SEEK_SET);
  // Two bytes are left from offset 8, less than one item, so the count is 0 although the position
  // still moves to 10.
  EXPECT_EQ(f.Read(out, SIZE_MAX / 2, 4), 0u);
  EXPECT_EQ(f.Tell(), 10);
}

TEST(MemFile, SeekOrigins) {
  BYTE data[10] = {};
  CPicMemFile f(data, sizeof(data));
  struct Case {
    int64_t offset;
    int origin;
    bool ok;
    int64_t pos;
  } cases[] = {
      {4, PICFILE_SEEK_SET, true, 4},   {-5, PICFILE_SEEK_SET, true, 0},  {3, PICFILE_SEEK_CUR, true, 3},
      {-2, PICFILE_SEEK_END, true, 8},  {5, PICFILE_SEEK_END, true, 15},  {0, 3, false, 15},
      {INT64_MAX, PICFILE_SEEK_CUR, true, INT32_MAX}, {INT64_MIN, PICFILE_SEEK_CUR, true, 0},
  };
  // One stream serves all rows, so each starts where the last one stopped: -5 is held at 0, from
  // which 3 leads to 3. The unknown origin 3 is refused and leaves 15 in place.
  for (const Case& c : cases) {
    EXPECT_EQ(f.Seek(c.offset, c.origin), c.ok) << c.offset << " " << c.origin;
    EXPECT_EQ(f.Tell(), c.pos) << c.offset << " " << c.origin;
  }
  // Past the end: reads nothing, reports both the end and the error state.
  f.Seek(12, PICFILE_SEEK_SET);
  BYTE b;
  EXPECT_EQ(f.Read(&b, 1, 1), 0u);
  EXPECT_TRUE(f.Eof());
  EXPECT_EQ(f.Error(), 1);
}

TEST(MemFile, GetSNeedsALineFeedOrRoom) {
  {
    BYTE data[] = {'a', 'b', '\n', 'c'};
    CPicMemFile f(data, sizeof(data));
    char line[8];
    ASSERT_NE(f.GetS(line, sizeof(line)), nullptr);
    EXPECT_STREQ(line, "ab\n");
    EXPECT_EQ(f.GetS(line, sizeof(line)), nullptr);  // "c" then the end
  }
  {
    BYTE data[] = {'a', 'b'};
    CPicMemFile f(data, sizeof(data));
    char line[8];
    EXPECT_EQ(f.GetS(line, sizeof(line)), nullptr);
  }
  {
    BYTE data[] = {'a', 'b', 'c', 'd'};
    CPicMemFile f(data, sizeof(data));
    // Room for two characters and the terminator: a full buffer ends the call successfully without
    // a line feed.
    char line[3];
    ASSERT_NE(f.GetS(line, sizeof(line)), nullptr);
    EXPECT_STREQ(line, "ab");
  }
}

TEST(MemFile, WritingNeedsABufferAndGrowsOnlyItsOwn) {
  CPicMemFile empty;
  BYTE b = 1;
  EXPECT_EQ(empty.Write(&b, 1, 1), 0u);
  EXPECT_FALSE(empty.PutC('x'));
  EXPECT_EQ(empty.Tell(), -1);
  EXPECT_EQ(empty.Size(), -1);

  // Growth in steps of 64 KiB, owned from then on.
  CPicMemFile grown;
  ASSERT_TRUE(grown.Alloc(1));
  EXPECT_EQ(grown.Capacity(), 65536);
  CPicMemFile larger;
  // A request of exactly one step gets a second one: 1 byte gives 65536, 65536 bytes give 131072.
  ASSERT_TRUE(larger.Alloc(65536));
  EXPECT_EQ(larger.Capacity(), 131072);
  // More than the 65536 bytes allocated, so Write itself has to enlarge the block.
  std::string text(70000, 'z');
  EXPECT_EQ(grown.Write(text.data(), 1, text.size()), text.size());
  EXPECT_TRUE(grown.PutC('!'));
  EXPECT_EQ(grown.Size(), 70001);
  grown.Seek(69999, PICFILE_SEEK_SET);
  EXPECT_EQ(grown.GetC(), 'z');
  EXPECT_EQ(grown.GetC(), '!');

  // A caller's block is written in place but never reallocated.
  BYTE caller[4] = {0, 0, 0, 0};
  CPicMemFile borrowed(caller, sizeof(caller));
  EXPECT_EQ(borrowed.Write("ab", 1, 2), 2u);
  EXPECT_EQ(caller[1], 'b');
  EXPECT_FALSE(borrowed.Alloc(100));
  // Two of the four bytes are still free, but the count is 0, not a partial 2.
  EXPECT_EQ(borrowed.Write("cdef", 1, 4), 0u);
  borrowed.Seek(0, PICFILE_SEEK_END);
  EXPECT_FALSE(borrowed.PutC('x'));
  EXPECT_EQ(borrowed.GetBuffer(), caller);
  EXPECT_TRUE(borrowed.Close());
  EXPECT_EQ(caller[0], 'a');  // still the caller's, not freed
}

class IOFile : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/mj_picfile_XXXXXX";
    // mkdtemp replaces the X characters in place, so the template has to be a writable array.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    ASSERT_EQ(mkdir((dir + "/Pics").c_str(), 0755), 0);
    FILE* f = fopen((dir + "/Pics/face.dat").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fputs("line one\nline two", f);
    fclose(f);
  }
  // rmdir only removes empty directories, hence file first, then Pics, then the parent.
  void TearDown() override {
    unlink((dir + "/Pics/face.dat").c_str());
    rmdir((dir + "/Pics").c_str());
    rmdir(dir.c_str());
  }
  std::string dir;
};

TEST_F(IOFile, OpensWindowsPathsThroughTheMapper) {
  CPicIOFile f;
  std::string windowsPath = dir;
  for (char& c : windowsPath)
    if (c == '/') c = '\\';
  // Both the separators and the letter case differ from Pics/face.dat on disk.
  windowsPath += "\\PICS\\FACE.DAT";
  ASSERT_TRUE(f.Open(windowsPath.c_str(), "rb"));
  EXPECT_FALSE(f.Open(windowsPath.c_str(), "rb"));  // already open
  // Nine bytes of "line one" with its line feed, then eight without one.
  EXPECT_EQ(f.Size(), 17);
  char line[32];
  ASSERT_NE(f.GetS(line, sizeof(line)), nullptr);
  EXPECT_STREQ(line, "line one\n");
  EXPECT_EQ(f.Tell(), 9);
  EXPECT_EQ(f.GetC(), 'l');
  EXPECT_TRUE(f.Seek(-3, PICFILE_SEEK_END));
  BYTE tail[8] = {};
  EXPECT_EQ(f.Read(tail, 1, 8), 3u);
  EXPECT_EQ(memcmp(tail, "two", 3), 0);
  EXPECT_TRUE(f.Eof());
  EXPECT_TRUE(f.Close());
  // A closed stream still answers calls, with end-of-file values and a size of -1.
  EXPECT_EQ(f.GetC(), EOF);
  EXPECT_TRUE(f.Eof());
  EXPECT_EQ(f.Size(), -1);
}

TEST_F(IOFile, ACallersStreamIsNotClosed) {
  FILE* fp = fopen((dir + "/Pics/face.dat").c_str(), "rb");
  ASSERT_NE(fp, nullptr);
  {
    CPicIOFile f(fp);
    EXPECT_EQ(f.GetC(), 'l');
    EXPECT_TRUE(f.Close());
  }
  // The wrapper read 'l' through this same FILE, so the next character is 'i'. Neither Close nor
  // the destructor has closed it.
  EXPECT_EQ(fgetc(fp), 'i');  // still open
  fclose(fp);
}

}  // namespace
