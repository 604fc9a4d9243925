/*
 * Checks the engine's small helpers against fixed results: name hashes, GBK lower-casing, path and
 * list splitting, whole-file reads, the day log, the cached clock, geometry, and the growing of
 * arrays and block pools. Many tests walk a local table of inputs and results, so a new case is
 * often one more row. The log and clock tests switch the platform clock to manual time, which
 * outlives a test, and so have to set it back to real time. The resource manager is shared as
 * well, so its test compares with counts taken at the start.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "engine/core/engine_log.h"
#include "engine/core/engine_system.h"
#include "engine/core/engine_util.h"
#include "engine/script/resource_manager.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/path_map.h"

namespace {

// Opens the file in binary, so the \r\n line ends reach the comparison as written. A file that
// can't be opened reads as an empty string.
std::string ReadAll(const std::string& gbkPath) {
  std::ifstream f(platform::MapPath(gbkPath), std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// Values worked out from the formulas by hand, one table per hash. A byte of
// 0x80 and above counts as negative in the first two: \xB0 alone gives
// HashName (0 - 80) & 0x7FFFFFFF = 0x7FFFFFB0, where the unsigned byte would give 0xB0.
struct HashCase {
  // A \x escape swallows every hex digit after it, so a byte followed by a letter from a to f
  // would need two adjacent literals. The names here go on with z, a dot or another escape.
  const char* name;
  UINT value;
};

// The first byte is added to a hash of 0, so one-byte names show only the byte's sign and the
// mask. It takes a second byte to show the multiplier: "ab" comes to 2162651057 modulo 2^32, and
// dropping the top bit leaves 15167409.
TEST(EngineHashes, HashName) {
  const HashCase cases[] = {
      {"", 0},
      {"a", 97},
      {"ab", 15167409},  // 97 * (63689 * 378551 mod 2^32) + 98, masked
      {"\xB0", 0x7FFFFFB0},
      {"\x80", 0x7FFFFF80},
      {"\xFF", 0x7FFFFFFF},
      {"a\xB0z", 2059007329},  // 1486622305 with unsigned bytes
      {"\xB0\xA1", 1825028337},
      {".imge", 1397249876},
      {"table.imge", 765554118},
      {"\xC5\xC6.imge", 296378477},
  };
  for (const HashCase& c : cases) EXPECT_EQ(HashName(c.name), c.value) << c.name;
}

// The empty name gives the seed, 0x4E67C6A7. \xFF counts as -1: 0xCCF8D4E0 + 0x1399F1A9 - 1 =
// 0xE092C688, XORed with the seed 0xAEF5002F, masked 0x2EF5002F.
TEST(EngineHashes, HashNameShiftXor) {
  const HashCase cases[] = {
      {"", 1315423911},
      {"a", 0x2EF5004D},  // 0x4E67C6A7 ^ (0xCCF8D4E0 + 0x1399F1A9 + 0x61), masked
      {"\xB0", 0x2EF5009E},  // the same with 0x61 replaced by -80
      {"\x80", 0x2EF500AE},
      {"\xFF", 0x2EF5002F},
      {"ab", 615008856},
      {"a\xB0z", 446394795},
      {"\xB0\xA1", 615011094},
      {".imge", 1032105973},
      {"table.imge", 1168468544},
      {"\xC5\xC6.imge", 181679916},
  };
  for (const HashCase& c : cases) EXPECT_EQ(HashNameShiftXor(c.name), c.value) << c.name;
}

// Each step multiplies by 31 and adds the byte. For "a\xB0z": 97 * 31 + 176 = 3183, then 3183 * 31
// + 122 = 98795.
TEST(EngineHashes, HashNameMul31) {
  const HashCase cases[] = {
      {"", 0},
      {"ab", 3105},
      {"\xB0", 0xB0},  // unsigned bytes, no mask
      {"\xB0\xA1", 176 * 31 + 161},
      {"a\xB0z", 98795},
      {".imge", 45718064},
      {"table.imge", 2744946466u},  // the top bit stays
      {"\xC5\xC6.imge", 163888687},
  };
  for (const HashCase& c : cases) EXPECT_EQ(HashNameMul31(c.name), c.value) << c.name;
}

// The lookup goes from a HashName value back to the listed name, and a hash that isn't listed
// gives an empty string. A dot changes the hash, so ".jpg" and "jpg" are different keys.
TEST(EngineHashes, PictureTypeNames) {
  EXPECT_STREQ(GetPictureTypeName(HashName(".png")), ".png");
  EXPECT_STREQ(GetPictureTypeName(HashName(".wbmp")), ".wbmp");
  EXPECT_STREQ(GetPictureTypeName(HashName("jpg")), "jpg");
  EXPECT_STREQ(GetPictureTypeName(HashName(".jpg")), "");  // the table lists "jpg" without its dot
  EXPECT_STREQ(GetPictureTypeName(HashName(".txt")), "");
}

// A GBK lead byte takes the next byte with it, so only bytes that stand alone are lower-cased. In
// \xB0\x41Z the 0x41 belongs to the first character and just the Z changes.
TEST(EngineText, ToLowerGbk) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"ABC.PNG", "abc.png"},
      {"\xB0\x41Z", "\xB0\x41z"},  // a trail byte 0x41 is not a letter
      {"A\xB0", "a\xB0"},          // a lone lead byte at the end
      {"", ""},
  };
  for (const Case& c : cases) {
    // Exactly as long as the text, so a step over the terminator is caught.
    size_t n = std::strlen(c.in) + 1;
    std::unique_ptr<char[]> buf(new char[n]);
    std::memcpy(buf.get(), c.in, n);
    ToLowerGbk(buf.get());
    EXPECT_STREQ(buf.get(), c.out) << c.in;
  }
}

// A dot counts as the start of an extension only after the last separator, of either kind, and the
// last such dot wins: "x.tar.gz" keeps "x.tar" as its name.
TEST(EngineText, PathPartsQuotesAndLists) {
  EXPECT_EQ(GetExtension("skins\\Red\\table.PNG"), ".PNG");
  EXPECT_EQ(GetExtension("dir.v2\\file"), "");
  EXPECT_EQ(GetExtension("a/b.c/d.pps"), ".pps");
  EXPECT_EQ(GetFileNamePart("skins\\Red\\table.png"), "table");
  EXPECT_EQ(GetFileNamePart("a/b.c/name"), "name");
  EXPECT_EQ(GetFileNamePart("x.tar.gz"), "x.tar");

  // With two quotes the result runs from the first one, which is kept, up to the second, which is
  // not. With fewer than two the whole text comes back.
  EXPECT_EQ(QuotedPart("say \"hi\" now"), "\"hi");
  EXPECT_EQ(QuotedPart("only \" one"), "only \" one");
  EXPECT_EQ(QuotedPart("none"), "none");

  struct Case {
    const char* text;
    std::vector<std::string> parts;
  } cases[] = {
      {"a,b,c", {"a", "b", "c"}}, {"a,,b", {"a", "", "b"}}, {"a,b,", {"a", "b"}}, {",", {""}}, {"", {}},
  };
  for (const Case& c : cases) {
    // The list starts with an entry because the split appends: the returned count covers just the
    // new parts. An empty part between commas is kept, but a comma at the end adds none, so ","
    // gives a single empty part.
    std::vector<std::string> list{"kept"};
    EXPECT_EQ(SplitCommaList(c.text, list), static_cast<int>(c.parts.size())) << c.text;
    list.erase(list.begin());
    EXPECT_EQ(list, c.parts) << c.text;
  }
  EXPECT_EQ(ToInt("42x"), 42);
  EXPECT_EQ(ToInt("-7"), -7);
}

TEST(EngineFiles, ReadWholeFileTakesAConstantPath) {
  // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
  // pointer to a literal.
  char dir[] = "/tmp/engine_readXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string file = std::string(dir) + "/data.bin";
  {
    // The inner scope closes the stream, so the three bytes are in the file before it is read
    // back.
    std::ofstream f(file, std::ios::binary);
    f << "abc";
  }
  DWORD size = 0;
  std::string path = std::string(dir) + "/data.bin";  // forward slashes
  auto data = ReadWholeFile(path.c_str(), &size);
  EXPECT_EQ(path, std::string(dir) + "/data.bin");  // the caller's text stays as it was
  ASSERT_TRUE(data);
  EXPECT_EQ(size, 3u);
  // The string comparison relies on a 0 after the data, which the reported size of 3 does not
  // count.
  EXPECT_STREQ(data.get(), "abc");
  const char* constant = "/tmp/engine_read_missing_file/none.bin";  // never written to
  EXPECT_FALSE(ReadWholeFile(constant, &size));
  EXPECT_FALSE(ReadWholeFile("", &size));
  std::remove(file.c_str());
  rmdir(dir);
}

// Gives each log test a day file that starts out missing and cleans up after it. A test calls Open
// for a day first, then sets the manual clock to that same day, since the written line goes to the
// file of the clock's date.
struct LogFile : ::testing::Test {
  std::vector<std::string> made;
  std::string Open(WORD y, WORD m, WORD d) {
    // The third field of SYSTEMTIME is the day of the week, so the day of the month comes fourth.
    // The same order holds for the manual clock times below.
    SYSTEMTIME day{y, m, 0, d, 0, 0, 0, 0};
    made.push_back(EngineLogPath(day));
    // Log lines are added to the end of the file, so one left by an earlier run would spoil the
    // comparison of the whole content.
    std::remove(platform::MapPath(made.back()).c_str());
    return made.back();
  }
  // Runs after a failed assertion too, so neither the files nor the manual clock reach the next
  // test.
  void TearDown() override {
    for (auto& p : made) std::remove(platform::MapPath(p).c_str());
    platform::clock::SetReal();
  }
};

TEST_F(LogFile, LineFormatDayFileAndOrder) {
  std::string path = Open(2007, 3, 5);
  EXPECT_NE(path.find("Game20070305.log"), std::string::npos) << path;
  platform::clock::SetManual(0, SYSTEMTIME{2007, 3, 1, 5, 9, 4, 3, 0});
  WriteLog("first %d", 1);
  WriteLog("%s", "second");
  EXPECT_EQ(ReadAll(path),
            "2007/03/05     09:04:03      first 1\r\n"
            "2007/03/05     09:04:03      second\r\n");
}

TEST_F(LogFile, EngineLogTakesTextNotAFormatAndCutsLongLines) {
  std::string path = Open(2008, 7, 9);
  platform::clock::SetManual(0, SYSTEMTIME{2008, 7, 3, 9, 1, 2, 3, 0});
  EngineSystem engine;
  // Logging is off in a new EngineSystem, so this line must not appear: the checks below expect
  // the next text at the very start of the file.
  engine.Log("off: not written");
  engine.SetLogOn(TRUE);
  engine.Log("nEnd%2==1 %s %n");
  // The text is 2 + 1200 bytes. A cut at 1035 would leave 1033 bytes after "xy", that is 516
  // characters and a half, so the cut steps back to 2 + 516 * 2 = 1034.
  std::string longText = "xy" + std::string(1200, '\xB0');  // 1035 falls inside a character
  WriteLog("%s", longText.c_str());
  std::string all = ReadAll(path);
  std::string head = "2008/07/09     01:02:03      ";
  EXPECT_EQ(all.substr(0, all.find("\r\n") + 2), head + "nEnd%2==1 %s %n\r\n");
  std::string second = all.substr(all.find("\r\n") + 2);
  EXPECT_EQ(second.size(), head.size() + 1034 + 2);  // "xy" and 516 whole characters
}

TEST(EngineClock, CachedTimeFollowsTheTickCount) {
  platform::clock::SetManual(5000);
  // This call also fills the cache with 5000. GetCachedEngineTime returns that value after the
  // clock has moved on, until GetEngineTime is called again.
  EXPECT_EQ(GetEngineTime(), GetTickCount());
  platform::clock::Advance(25);
  EXPECT_EQ(GetCachedEngineTime(), 5000u);
  EXPECT_EQ(GetEngineTime(), 5025u);
  EXPECT_EQ(GetCachedEngineTime(), 5025u);
  EXPECT_EQ(GetClockMode(), 1);
  platform::clock::SetReal();
}

// Halves are rounded up before the diagonal is taken: 21 x 21 gives 11 and 11, then 15.56, rounded
// to 16. A side of 0 gives 0 whatever the other side is.
TEST(EngineGeometry, HalfDiagonalAndBounds) {
  EXPECT_EQ(HalfDiagonal(21, 21), 16);
  EXPECT_EQ(HalfDiagonal(1, 1), 1);
  EXPECT_EQ(HalfDiagonal(0, 21), 0);
  EXPECT_EQ(HalfDiagonal(0x7FFFFFFF, 0x7FFFFFFF), 1518500250);  // (w + 1) / 2 without overflow
  EntityGeometry g;
  g.x = 100, g.y = 50, g.width = 21, g.height = 10;
  RECT r = GeometryBounds(g);
  // Without rotation the box keeps its exact size around the centre: left is 100 - (21 + 1) / 2 =
  // 89 and right is 89 + 21 = 110.
  EXPECT_EQ(r.left, 89);
  EXPECT_EQ(r.top, 45);
  EXPECT_EQ(r.right, 110);
  EXPECT_EQ(r.bottom, 55);
  // Any rotation has to fit now, so the half diagonal replaces the half width: 11 and 5 give
  // 12.08, rounded to 12, and left becomes 88.
  g.angle = 45.0;
  r = GeometryBounds(g);
  EXPECT_EQ(g.halfDiagonal, HalfDiagonal(21, 10));  // stored when it was missing
  EXPECT_EQ(r.left, 100 - g.halfDiagonal);
}

TEST(EngineGeometry, RotationsAndSegments) {
  // The screen's y grows downwards, so a quarter turn counter-clockwise takes the point right of
  // the centre to the one above it, y 90. A last argument of 1 turns the other way.
  POINT p = RotatePoint(110, 100, 100, 100, 90.0, 0);  // counter-clockwise on the screen
  EXPECT_EQ(p.x, 100);
  EXPECT_EQ(p.y, 90);
  p = RotatePoint(110, 100, 100, 100, 90.0, 1);
  EXPECT_EQ(p.y, 110);
  p = RotatePoint(7, 8, 0, 0, 0.0, 0);
  EXPECT_EQ(p.x, 7);
  // Undoes the first rotation above. The result is floating point, hence the tolerance.
  auto back = RotatePointInverse(100, 90, 100, 100, 90.0);
  EXPECT_NEAR(back.first, 110, 1e-3);
  EXPECT_NEAR(back.second, 100, 1e-3);

  struct Case {
    double a[8];
    int result;
  } cases[] = {
      {{0, 0, 10, 10, 0, 10, 10, 0}, 1},  // an X
      {{0, 0, 10, 0, 5, 0, 5, 5}, 2},     // a T touching
      {{0, 0, 10, 0, 5, 0, 20, 0}, 2},    // collinear overlap
      {{0, 0, 10, 0, 11, 0, 20, 0}, 0},   // collinear apart
      {{0, 0, 1, 1, 5, 0, 6, 0}, 0},
  };
  // The result is 0 for segments apart, 1 for a proper crossing and 2 for touching or overlapping.
  // The point is checked only for 1, and it starts at -1 so that an unwritten result fails.
  for (const Case& c : cases) {
    double x = -1, y = -1;
    const double* a = c.a;
    EXPECT_EQ(SegmentsIntersect(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], &x, &y), c.result);
    if (c.result == 1) {
      EXPECT_NEAR(x, 5, 1e-9);
      EXPECT_NEAR(y, 5, 1e-9);
    }
  }
}

// ---- memory --------------------------------------------------------------------------

TEST(EngineMemory, GrowArrayKeepsTheElementsAndZeroesTheRest) {
  // An extra of 0 doubles the count, or makes it 1 when it was 0; otherwise the extra is added.
  struct Case {
    UINT count, extra, grown;
  } cases[] = {{4, 0, 8}, {4, 3, 7}, {0, 0, 1}, {0, 5, 5}, {1, 0, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.count << "+" << c.extra);
    auto* old = static_cast<int*>(std::malloc(sizeof(int) * (c.count ? c.count : 1)));
    for (UINT i = 0; i < c.count; ++i) old[i] = static_cast<int>(i) + 1;
    UINT count = c.count;
    auto* grown = static_cast<int*>(GrowArray(c.count ? old : nullptr, sizeof(int), &count, c.extra));
    // A successful GrowArray takes over the old block. For a count of 0 it was handed null
    // instead, so the block is still the test's to free.
    if (!c.count) std::free(old);
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(count, c.grown);
    for (UINT i = 0; i < count; ++i) EXPECT_EQ(grown[i], i < c.count ? static_cast<int>(i) + 1 : 0) << i;
    std::free(grown);
  }
  // A size past what memory can be: null, and the old block and count stay.
  UINT count = 0x80000000u;
  // Doubling 0x80000000 gives 2^32, one more than a UINT holds. The second call asks for about
  // 2^71 bytes, past size_t. The block stays the caller's after both failures, so it is freed
  // here.
  void* kept = std::malloc(8);
  EXPECT_EQ(GrowArray(kept, 8, &count, 0), nullptr);
  EXPECT_EQ(count, 0x80000000u);
  EXPECT_EQ(GrowArray(kept, size_t{1} << 40, &count, 1), nullptr);
  std::free(kept);
  EXPECT_EQ(GrowArray(nullptr, 4, nullptr, 1), nullptr);
}

TEST(EngineMemory, GrowMemResTracksTheNewBlockAndFreesTheOld) {
  ResourceManager* rm = ResourceManager::GetInstance();
  const size_t blocks = rm->GetMemResCount(), bytes = rm->GetMemResTotal();
  UINT count = 3;
  auto* first = static_cast<short*>(rm->NewMemRes(sizeof(short) * count));
  for (short i = 0; i < 3; ++i) first[i] = static_cast<short>(10 + i);
  auto* grown = static_cast<short*>(GrowMemRes(first, sizeof(short), &count, 2));
  ASSERT_NE(grown, nullptr);
  EXPECT_EQ(count, 5u);
  EXPECT_EQ(std::vector<short>(grown, grown + 5), (std::vector<short>{10, 11, 12, 0, 0}));
  EXPECT_EQ(rm->GetMemResCount(), blocks + 1);  // the old block went
  EXPECT_EQ(rm->GetMemResTotal(), bytes + 10);
  // FreeMemRes returns the bytes it freed, 0 for an address it doesn't track. This needs the grown
  // block to lie at another address than the old one, or the call would free it.
  EXPECT_EQ(rm->FreeMemRes(first), 0u);  // no longer tracked
  EXPECT_EQ(rm->FreeMemRes(grown), 10u);
}

TEST(EngineMemory, BlockPoolChainsZeroedBlocksWithTheirFreeSize) {
  BlockPool pool;
  ASSERT_TRUE(pool.Init(24, 4));  // (24 + 8) x 4
  EXPECT_EQ(pool.GetInitialBlockSize(), 128u);
  EXPECT_EQ(pool.GetDefaultBlockSize(), 128u);
  EXPECT_EQ(pool.GetBlockCount(), 1u);
  // A block's size counts the data after the header. The data opens with two UINTs, the free size
  // and a 0, so 128 bytes leave 120 free and a block of 8 leaves none.
  auto check = [](const BlockPool::Block* b, UINT size) {
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->size, size);
    EXPECT_EQ(b->data, reinterpret_cast<const BYTE*>(b + 1));  // right after the header
    UINT head[2];
    std::memcpy(head, b->data, sizeof head);
    EXPECT_EQ(head[0], size - 8);
    EXPECT_EQ(head[1], 0u);
    for (UINT i = 8; i < size; ++i) ASSERT_EQ(b->data[i], 0) << i;
  };
  check(pool.GetFirstBlock(), 128);
  BlockPool::Block* other = pool.MakeBlock(40);
  check(other, 40);
  // New blocks join the end of the chain, so this one has no successor until the next MakeBlock.
  EXPECT_EQ(other->next, nullptr);
  BlockPool::Block* plain = pool.MakeBlock();
  check(plain, 128);
  check(pool.MakeBlock(3), 8);  // room for the free size and its 0 at least
  EXPECT_EQ(pool.GetBlockCount(), 4u);
  // Every block is reached from the first: freeing the first frees them all (ASan).
  EXPECT_EQ(pool.GetFirstBlock()->next, other);
  EXPECT_EQ(other->next, plain);
  pool.Free();
  EXPECT_EQ(pool.GetFirstBlock(), nullptr);
  EXPECT_EQ(pool.GetBlockCount(), 0u);
  // 0xFFFFFFF7 + 8 is 0xFFFFFFFF and still fits; multiplying by 2 is what overflows. The pool can
  // be initialised again after Free and after this failure.
  EXPECT_FALSE(pool.Init(0xFFFFFFF7u, 2));  // the default size would not fit
  EXPECT_TRUE(pool.Init(1, 1));
  EXPECT_EQ(pool.GetDefaultBlockSize(), 9u);
}

}  // namespace
