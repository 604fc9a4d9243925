/*
 * Checks the EXIF reader on blocks and JPEG files built in memory. Tables of directories are
 * turned into raw bytes by jfx::Build, then go either straight to ProcessExif through Process, or
 * inside a JPEG segment to DecodeExif through Decode. Each Walk keeps the reader, the summary it
 * fills and the returned result together, and the tests compare these with the last error text.
 * The result and the error text are separate: several damaged inputs return true and still leave a
 * message. Where a raw offset is needed, the block is built twice, first to learn the layout and
 * then to use it.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "image/pic_file.h"
#include "image/picture_exif.h"
#include "tests/image/jpeg_fixtures.h"
#include "tests/common/fuzz_seeds.h"

namespace {

using jfx::Bytes;
using jfx::Dir;
using jfx::Entry;
using jfx::Exif;

// Makes a numeric entry. A rational takes two numbers, numerator first, so {1, 250} stands for
// 1/250.
Entry Num(int tag, int format, std::vector<double> nums) { return Entry{tag, format, std::move(nums), {}, -1, -1, -1}; }
Entry Text(int tag, int format, const std::string& text) { return Entry{tag, format, {}, text, -1, -1, -1}; }
// Makes an entry that refers to another directory by its index in Exif::dirs; Build reports the
// byte offsets of the directories separately.
Entry Sub(int tag, int dir) { return Entry{tag, jfx::kLong, {}, {}, dir, -1, -1}; }

// The length is given because the text holds NUL bytes, and a plain literal would end at the first
// one: 5 letters, 3 NULs, 5 letters and 3 spaces make 16.
const std::string kComment("ASCII\0\0\0Night   ", 16);

// One table of tags: IFD0, its EXIF sub-directory, the interoperability
// directory and IFD1 with the thumbnail.
Exif CameraTable(bool motorola, uint32_t thumbnailOffset = 0) {
  Exif e;
  e.motorola = motorola;
  e.dirs.resize(4);
  e.dirs[0].entries = {
      Text(0x010F, jfx::kAscii, std::string("Maker Co\0", 9)),
      Text(0x0110, jfx::kAscii, std::string("Model Z100 with a long model name that is cut\0", 46)),
      Num(0x0112, jfx::kShort, {6}),
      Num(0x011A, jfx::kRational, {300, 1}),
      Num(0x011B, jfx::kRational, {600, 2}),
      Num(0x0128, jfx::kShort, {2}),
      Sub(0x8769, 1),
  };
  // IFD0 links onward to directory 3, while directories 1 and 2 are reached only through their Sub
  // entries.
  e.dirs[0].next = 3;
  // The order of these entries matters: exposure time and F-number stand before the shutter and
  // aperture values, which must not replace them.
  e.dirs[1].entries = {
      Num(0x829A, jfx::kRational, {1, 250}),
      Num(0x829D, jfx::kRational, {28, 10}),
      Num(0x8822, jfx::kShort, {2}),
      Num(0x8827, jfx::kShort, {100}),
      Text(0x9000, jfx::kUndefined, "0220"),
      Text(0x9003, jfx::kAscii, std::string("2024:05:06 07:08:09\0", 20)),
      Num(0x9102, jfx::kRational, {5, 1}),
      Num(0x9201, jfx::kSRational, {10, 1}),  // ignored: the exposure time came first
      Num(0x9202, jfx::kRational, {4, 1}),    // ignored: the F-number came first
      Num(0x9203, jfx::kSRational, {-3, 2}),
      Num(0x9204, jfx::kSRational, {-1, 3}),
      Num(0x9206, jfx::kRational, {35, 10}),
      Num(0x9207, jfx::kShort, {5}),
      Num(0x9208, jfx::kShort, {1}),
      Num(0x9209, jfx::kShort, {0x19}),
      Num(0x920A, jfx::kRational, {50, 1}),
      Text(0x9286, jfx::kUndefined, kComment),
      Num(0xA002, jfx::kLong, {3000}),
      Num(0xA003, jfx::kShort, {2000}),
      Sub(0xA005, 2),
      Num(0xA20E, jfx::kRational, {4000, 1}),
      Num(0xA20F, jfx::kRational, {4000, 1}),
      Num(0xA210, jfx::kShort, {2}),
  };
  e.dirs[2].entries = {Text(0x0001, jfx::kAscii, std::string("R98\0", 4))};
  // Tags 0x0201 and 0x0202 give the thumbnail's offset and its length, 12 bytes.
  e.dirs[3].entries = {Num(0x0201, jfx::kLong, {static_cast<double>(thumbnailOffset)}), Num(0x0202, jfx::kLong, {12})};
  return e;
}

// The block with its thumbnail pointing at directory 2.
Bytes CameraBlock(bool motorola) {
  std::vector<uint32_t> offsets;
  // The first build only finds the directory offsets. The second can rely on them because the
  // thumbnail offset is a 4-byte long whatever its value, so filling it in moves nothing.
  jfx::Build(CameraTable(motorola), &offsets);
  return jfx::Build(CameraTable(motorola, offsets[2]));
}

// The size of 24 × 8 differs from the 3000 × 2000 in the camera table, so a test can tell which
// source a width came from.
Bytes SmallJpeg() {
  jfx::Jpeg j;
  j.width = 24;
  j.height = 8;
  return jfx::Encode(j);
}

// The reader is given the address of its sibling info and fills it, so a Walk is passed by
// reference and has to outlive the checks on its results.
struct Walk {
  ExifSummary info{};
  CPicExifInfo reader{&info};
  bool result = false;
};

void Decode(Walk& r, Bytes file, int mode = EXIF_READ_EXIF) {
  // The file object and the byte copy end with this function. What a test looks at later, such as
  // the thumbnail pointer, therefore has to lie in memory the reader keeps.
  CPicMemFile f(file.data(), static_cast<DWORD>(file.size()));
  r.result = r.reader.DecodeExif(&f, mode);
}

// Feeds a bare block with no JPEG around it, so the result and error come from the block's parsing
// alone.
void Process(Walk& r, const Bytes& block) { r.result = r.reader.ProcessExif(block.data(), static_cast<uint32_t>(block.size())); }

TEST(Exif, CameraTableInBothByteOrders) {
  Walk intel, motorola;
  const Bytes blockI = CameraBlock(false), blockM = CameraBlock(true);
  Decode(intel, jfx::WithSegment(SmallJpeg(), 0xE1, blockI));
  Decode(motorola, jfx::WithSegment(SmallJpeg(), 0xE1, blockM));
  ASSERT_TRUE(intel.result) << intel.reader.GetLastError();
  ASSERT_TRUE(motorola.result) << motorola.reader.GetLastError();

  const ExifSummary& s = intel.info;
  EXPECT_TRUE(s.isExif);
  EXPECT_STREQ(s.cameraMake, "Maker Co");
  EXPECT_STREQ(s.cameraModel, "Model Z100 with a long model name that ");  // 39 characters
  EXPECT_STREQ(s.dateTime, "2024:05:06 07:08:09");
  EXPECT_STREQ(s.version, "0220");
  EXPECT_EQ(s.orientation, 6);
  EXPECT_FLOAT_EQ(s.xResolution, 300);
  // Stored as 600/2, so this shows that the division is done; the X value is stored as 300/1.
  EXPECT_FLOAT_EQ(s.yResolution, 300);
  // The stored unit code 2 means inches and is reported as 1.0.
  EXPECT_FLOAT_EQ(s.resolutionUnit, 1.0f);
  // 1/250 = 0.004. The later shutter value of 10 would have given 1/1024.
  EXPECT_FLOAT_EQ(s.exposureTime, 0.004f);
  // 28/10 = 2.8. The later aperture value of 4 would have given 2^(4/2) = 4.0.
  EXPECT_FLOAT_EQ(s.apertureFNumber, 2.8f);
  EXPECT_EQ(s.exposureProgram, 2);
  EXPECT_EQ(s.isoEquivalent, 100);
  EXPECT_EQ(s.compressionLevel, 5);
  EXPECT_FLOAT_EQ(s.brightness, -1.5f);
  EXPECT_FLOAT_EQ(s.exposureBias, -1.0f / 3);
  EXPECT_FLOAT_EQ(s.distance, 3.5f);
  EXPECT_EQ(s.meteringMode, 5);
  EXPECT_EQ(s.whitebalance, 1);
  // The stored flash value is 0x19, but only its low part is reported, which gives 1.
  EXPECT_EQ(s.flashUsed, 1);
  EXPECT_FLOAT_EQ(s.focalLength, 50);
  EXPECT_STREQ(s.comments, "Night");
  EXPECT_EQ(intel.reader.GetExifImageWidth(), 3000);
  EXPECT_FLOAT_EQ(s.focalplaneXRes, 4000);
  EXPECT_FLOAT_EQ(s.focalplaneUnits, 1.0f);
  // 3000 pixels at 4000 pixels per inch, with a unit of 1.0, make 3000 * 1.0 / 4000 = 0.75.
  EXPECT_FLOAT_EQ(s.ccdWidth, 0.75f);
  // The frame header of the picture itself.
  EXPECT_EQ(s.width, 24);
  EXPECT_EQ(s.height, 8);
  EXPECT_EQ(s.isColor, 1);
  // 0xC0 is the marker of a baseline frame header.
  EXPECT_EQ(s.process, 0xC0);
  // The thumbnail points at directory 2's bytes inside the kept section.
  ASSERT_NE(s.thumbnailPointer, nullptr);
  EXPECT_EQ(s.thumbnailSize, 12u);
  std::vector<uint32_t> offsets;
  jfx::Build(CameraTable(false), &offsets);
  // Offsets count from the byte order mark, which follows the 6-byte Exif header, hence the + 6.
  // The table built here has a zero thumbnail offset but the same layout as blockI.
  EXPECT_EQ(0, memcmp(s.thumbnailPointer, blockI.data() + 6 + offsets[2], 12));

  // The Motorola twin gives the same record.
  ExifSummary a = intel.info, b = motorola.info;
  // Each pointer refers to its own reader's memory, so the two differ even when the records agree.
  a.thumbnailPointer = b.thumbnailPointer = nullptr;
  // This compares whole records, including the bytes behind the ends of the strings, so leftovers
  // there would fail it too. Both records start zeroed by info{}.
  EXPECT_EQ(0, memcmp(&a, &b, sizeof a));
}

TEST(Exif, FirstDirectoryOffset) {
  // The directory at 8 is always read; a first offset beyond 8 adds the one there.
  for (bool second : {false, true}) {
    Exif e;
    // Neither directory links to the other, as both links are -1, so "Later" can be found only
    // through the first offset in the header.
    e.dirs = {Dir{{Text(0x010F, jfx::kAscii, "Eight")}, -1, -1}, Dir{{Text(0x0110, jfx::kAscii, "Later")}, -1, -1}};
    std::vector<uint32_t> offsets;
    jfx::Build(e, &offsets);
    // The raw value replaces the first offset in the header. With 8 only the first directory is
    // read and the model stays empty.
    e.rawFirstOffset = second ? offsets[1] : 8;
    Walk r;
    Process(r, jfx::Build(e));
    ASSERT_TRUE(r.result) << r.reader.GetLastError();
    EXPECT_STREQ(r.info.cameraMake, "Eight");
    EXPECT_STREQ(r.info.cameraModel, second ? "Later" : "");
  }
}

// Each row puts a few entries in a single directory and names the fields they should yield; fields
// the row doesn't set must stay zero or empty. An unusable value, such as a zero denominator or a
// rotation of 9, leaves its field at 0 and doesn't make the whole read fail.
TEST(Exif, DerivedValues) {
  struct Case {
    const char* name;
    std::vector<Entry> entries;
    // Shutter and aperture are stored as powers of two: a shutter value of 6 gives 2^-6 = 1/64, an
    // aperture of 4 gives 2^(4/2) = 4.0, and a maximum aperture of 6 gives 2^3 = 8.0.
    float exposure, fnumber;
    // An ISO below 50 is multiplied by 200, so 2 becomes 400. For -2147483647 the product doesn't
    // fit, and the lowest int is expected; wrapping in 32 bits would give 200 instead.
    int iso, orientation;
    // The ASCII prefix and the padding around the text are dropped. The prefix need not be padded
    // to 8 bytes: "ASCIIx" leaves "x".
    const char* comment;
    const char* error;
  } cases[] = {
      {"iso below 50", {Num(0x8827, jfx::kShort, {2})}, 0, 0, 400, 0, "", ""},
      {"shutter alone", {Num(0x9201, jfx::kSRational, {6, 1})}, 1.0f / 64, 0, 0, 0, "", ""},
      {"aperture alone", {Num(0x9202, jfx::kRational, {4, 1})}, 0, 4.0f, 0, 0, "", ""},
      {"max aperture", {Num(0x9205, jfx::kRational, {6, 1})}, 0, 8.0f, 0, 0, "", ""},
      {"exposure wins", {Num(0x829A, jfx::kRational, {1, 8}), Num(0x9201, jfx::kSRational, {6, 1})}, 0.125f, 0, 0, 0, "", ""},
      {"bad rotation", {Num(0x0112, jfx::kShort, {9})}, 0, 0, 0, 0, "", "Undefined rotation value"},
      {"plain comment", {Text(0x9286, jfx::kUndefined, "hello there  ")}, 0, 0, 0, 0, "hello there", ""},
      {"ascii, no text", {Text(0x9286, jfx::kUndefined, std::string("ASCII\0\0\0\0\0", 10))}, 0, 0, 0, 0, "", ""},
      {"short ascii", {Text(0x9286, jfx::kUndefined, "ASCIIx")}, 0, 0, 0, 0, "x", ""},
      {"zero denominator", {Num(0x829A, jfx::kRational, {1, 0})}, 0, 0, 0, 0, "", ""},
      {"no components", {Entry{0x829A, jfx::kRational, {1, 2}, {}, -1, 0, -1}}, 0, 0, 0, 0, "", ""},
      {"huge iso", {Num(0x8827, jfx::kSLong, {-2147483647.0})}, 0, 0, -2147483647 - 1, 0, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Exif e;
    e.dirs = {Dir{c.entries, -1, -1}};
    Walk r;
    Process(r, jfx::Build(e));
    // True even for the rotation row, which sets an error text: a bad single value doesn't stop
    // the read.
    EXPECT_TRUE(r.result);
    EXPECT_FLOAT_EQ(r.info.exposureTime, c.exposure);
    EXPECT_FLOAT_EQ(r.info.apertureFNumber, c.fnumber);
    EXPECT_EQ(r.info.isoEquivalent, c.iso);
    EXPECT_EQ(r.info.orientation, c.orientation);
    EXPECT_STREQ(r.info.comments, c.comment);
    EXPECT_STREQ(r.reader.GetLastError(), c.error);
  }
}

TEST(Exif, LongUserCommentIsCut) {
  std::string text("ASCII\0\0\0", 8);
  // 300 letters are more than the 199 that are kept, so the cut falls inside the letters and not
  // in the spaces after them.
  for (int i = 0; i < 300; i++) text += static_cast<char>('a' + i % 26);
  text += std::string(5000, ' ');
  Exif e;
  e.dirs = {Dir{{Text(0x9286, jfx::kUndefined, text)}, -1, -1}};
  Walk r;
  Process(r, jfx::Build(e));
  // The 8 skipped bytes are the prefix. This limit of 199 belongs to the EXIF tag; a JPEG comment
  // section keeps up to 999 characters.
  EXPECT_EQ(std::string(r.info.comments), text.substr(8, 199));
  // All spaces after the reachable start: trimmed like any other spaces.
  std::string spaced = "ASCII   ab" + std::string(3000, ' ');
  e.dirs = {Dir{{Text(0x9286, jfx::kUndefined, spaced)}, -1, -1}};
  Walk r2;
  Process(r2, jfx::Build(e));
  EXPECT_STREQ(r2.info.comments, "ab");
  // Later comments of the same block read the same way (the last one stays).
  for (bool textLast : {false, true}) {
    Entry a = Text(0x9286, jfx::kUndefined, spaced), b = Text(0x9286, jfx::kUndefined, text);
    // Two comments of one kind come before one of the other. With the short one last, nothing of
    // the longer text before it may remain behind "ab".
    e.dirs = {Dir{textLast ? std::vector<Entry>{a, a, b} : std::vector<Entry>{b, b, a}, -1, -1}};
    Walk r3;
    Process(r3, jfx::Build(e));
    EXPECT_EQ(std::string(r3.info.comments), textLast ? text.substr(8, 199) : "ab");
  }
}

TEST(Exif, NestingStopsAtLevelFive) {
  // A chain of six directories, each setting one field; the sixth is level 5.
  Exif e;
  const int tags[6] = {0x9207, 0x9208, 0x8822, 0x9102, 0x0112, 0x8827};
  // Directory i links to i + 1 and the last one has no link. Levels count from 0, so index 5 is
  // level 5.
  for (int i = 0; i < 6; i++) e.dirs.push_back(Dir{{Num(tags[i], jfx::kShort, {3})}, i < 5 ? i + 1 : -1, -1});
  Walk r;
  Process(r, jfx::Build(e));
  EXPECT_TRUE(r.result);
  EXPECT_EQ(r.info.meteringMode, 3);
  EXPECT_EQ(r.info.orientation, 3);  // level 4
  // Had it been read, the stored 3 would have shown up as 3 * 200 = 600.
  EXPECT_EQ(r.info.isoEquivalent, 0);  // level 5: not read
  EXPECT_STREQ(r.reader.GetLastError(), "Maximum directory nesting exceeded (corrupt exif header)");
}

// A bad link is refused with a message, but the read still returns true and keeps the fields
// found. The first directory starts at 8 and takes 2 + 2 * 12 + 4 = 30 bytes, so a link to 12
// lands inside it.
TEST(Exif, BadLinksEndAtOnce) {
  struct Case {
    const char* name;
    int64_t rawNext;   // the first directory's link
    // 64 bits wide, so that 0xFFFFFFFF can be given as an offset while -1 still means none.
    int64_t rawSub;    // the EXIF sub-directory offset
  } cases[] = {
      {"self link", 8, -1},
      {"link outside", 100000, -1},
      {"link into itself", 12, -1},
      {"sub-directory outside", -1, 0x7FFFFFF0},
      {"sub-directory is itself", -1, 8 + 0},
      {"sub-directory at 2^32-1", -1, 0xFFFFFFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Exif e;
    Entry sub = Num(0x8769, jfx::kLong, {0});
    // Rows that test only the next link put 0 here, which counts as no sub-directory, so their
    // error comes from the link alone.
    sub.rawOffset = c.rawSub >= 0 ? c.rawSub : 0;
    e.dirs = {Dir{{Num(0x9207, jfx::kShort, {2}), sub}, -1, c.rawNext}};
    Walk r;
    Process(r, jfx::Build(e));
    EXPECT_TRUE(r.result);
    EXPECT_EQ(r.info.meteringMode, 2);
    // Offsets of 8 or less are no sub-directory at all.
    if (c.rawSub == 8) EXPECT_STREQ(r.reader.GetLastError(), "");
    else EXPECT_STREQ(r.reader.GetLastError(), "Illegal subdirectory link");
  }
}

TEST(Exif, SelfLinkedSubDirectoryEndsAtOnce) {
  Exif e;
  e.dirs.resize(2);
  e.dirs[0].entries = {Sub(0x8769, 1)};
  // The self link stands before the ISO entry on purpose: 200 is found only if the walk refuses
  // the link and goes on with the remaining entries.
  e.dirs[1].entries = {Sub(0x8769, 1), Num(0x8827, jfx::kShort, {200})};
  // Leads back to the first directory, a second loop that must end as well.
  e.dirs[1].next = 0;
  Walk r;
  Process(r, jfx::Build(e));
  EXPECT_TRUE(r.result);
  EXPECT_EQ(r.info.isoEquivalent, 200);
  EXPECT_STREQ(r.reader.GetLastError(), "Illegal subdirectory link");
}

// A damaged block: each case changes the bytes of a good one.
TEST(Exif, DamagedBlocks) {
  // Layout of the bytes changed below: the Exif header at 0, the byte order mark at 6, the start
  // mark at 8, the first offset at 10, the entry count at 14 and the first entry at 16. Within an
  // entry the format is at + 2, the count at + 4 and the value or its offset at + 8.
  const Bytes good = jfx::Build(CameraTable(false));
  struct Case {
    const char* name;
    size_t at;
    // In "count wraps" the format is 5, a rational of 8 bytes, and the count 0x20000001. The
    // product 0x100000008 would shrink to 8 in 32 bits and pass for a single value.
    std::vector<uint8_t> bytes;
    // A cut at 15 leaves only one of the two bytes of the entry count.
    size_t cut;  // block length, 0 = whole
    const char* error;
  } cases[] = {
      {"header", 4, {1}, 0, "Incorrect Exif header"},
      {"alignment", 6, {'I', 'M'}, 0, "Invalid Exif alignment marker."},
      {"start", 8, {0x2B}, 0, "Invalid Exif start (1)"},
      {"header only", 0, {}, 12, "Invalid Exif alignment marker."},
      {"count beyond block", 14, {0xFF, 0x7F}, 0, "Illegally sized directory"},
      {"no count", 0, {}, 15, "Illegally sized directory"},
      {"format 0", 16 + 2, {0, 0}, 0, "Illegal format code in EXIF dir"},
      {"format 13", 16 + 2, {13, 0}, 0, "Illegal format code in EXIF dir"},
      // The make's count made huge: count × size wraps in 32 bits but not here.
      {"count wraps", 16 + 2, {5, 0, 0x01, 0x00, 0x00, 0x20}, 0, "Illegal pointer offset value in EXIF."},
      {"offset beyond", 16 + 8, {0xF0, 0xFF, 0xFF, 0xFF}, 0, "Illegal pointer offset value in EXIF."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes b = good;
    for (size_t i = 0; i < c.bytes.size(); i++) b[c.at + i] = c.bytes[i];
    if (c.cut) b.resize(c.cut);
    Walk r;
    Process(r, b);
    // Unlike a bad link or a bad rotation, this damage makes the read fail as a whole.
    EXPECT_FALSE(r.result);
    EXPECT_STREQ(r.reader.GetLastError(), c.error);
  }
  // Every cut of the good block is read within its length (the sanitizers watch).
  for (size_t n = 0; n <= good.size(); n++) {
    // Copies exactly n bytes instead of passing a shorter length for the full block, so that a
    // read past the end leaves the allocation and a sanitizer can see it. The result isn't
    // checked, as only the memory accesses matter here.
    Bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
    Walk r;
    r.reader.ProcessExif(cut.data(), static_cast<uint32_t>(cut.size()));
  }
}

TEST(Exif, MarkerWalk) {
  const Bytes jpeg = SmallJpeg();
  // Adds count small segments of the given marker to the JPEG, to bring its number of sections to
  // an exact value.
  auto segments = [&](int marker, int count) {
    Bytes f = jpeg;
    for (int i = 0; i < count; i++) f = jfx::WithSegment(f, marker, Bytes{'x', 'y'});
    return f;
  };
  // Sections the encoder wrote before its scan that the walk keeps (all but APP0).
  int kept = 0;
  // Starts behind the 2-byte SOI. A segment's length counts its own two bytes but not the marker's
  // two, so a step is 2 + length. The walk ends at 0xDA, the start of the scan.
  for (size_t i = 2; i + 3 < jpeg.size() && jpeg[i + 1] != 0xDA; i += 2 + ((jpeg[i + 2] << 8) | jpeg[i + 3])) {
    if (jpeg[i + 1] != 0xE0) kept++;
  }
  // The limit is 20 kept sections with the scan among them: 20 before it fail, 19 before it pass.
  // Up to six 0xFF bytes before a marker are accepted, seven are not. A length below 2 can't cover
  // its own field, and a length of 9 promises 7 bytes where only 2 follow.
  struct Case {
    const char* name;
    Bytes file;
    bool result;
    // A missing SOI fails without a message, so an empty text here doesn't imply success.
    const char* error;
  } cases[] = {
      {"no SOI", Bytes(jpeg.begin() + 1, jpeg.end()), false, ""},
      {"20 kept before the scan", segments(0xE2, 20 - kept), false, "Too many sections in jpg file"},
      {"the scan as 20th", segments(0xE2, 19 - kept), true, ""},
      {"dropped ones do not count", segments(0xE0, 40), true, ""},
      {"seven padding bytes", Bytes{0xFF, 0xD8, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xE2}, false,
       "too many padding bytes"},
      {"six padding bytes", Bytes{0xFF, 0xD8, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xD9, 0x00, 0x02}, false,
       "No image in jpeg!"},
      {"end before the scan", Bytes{0xFF, 0xD8, 0xFF, 0xD9, 0x00, 0x02}, false, "No image in jpeg!"},
      {"length below 2", Bytes{0xFF, 0xD8, 0xFF, 0xE2, 0x00, 0x01}, false, "invalid marker"},
      {"short section", Bytes{0xFF, 0xD8, 0xFF, 0xE2, 0x00, 0x09, 1, 2}, false, "Premature end of file?"},
      {"ends at a marker", Bytes{0xFF, 0xD8, 0xFF}, false, "Premature end of file?"},
      {"frame header too short", jfx::WithSegment(jpeg, 0xC1, Bytes{8}), true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Walk r;
    Decode(r, c.file);
    EXPECT_EQ(r.result, c.result);
    EXPECT_STREQ(r.reader.GetLastError(), c.error);
  }
  // With the scan as the 20th section the rest of the image still has its place.
  Walk full;
  Decode(full, segments(0xE2, 19 - kept), EXIF_READ_EXIF | EXIF_READ_IMAGE);
  EXPECT_TRUE(full.result);
  // The image data takes one place more than EXIF_MAX_SECTIONS, at that very index, so storage for
  // the sections needs an extra slot.
  EXPECT_EQ(full.reader.GetSectionCount(), EXIF_MAX_SECTIONS + 1);
  EXPECT_EQ(full.reader.GetSectionType(EXIF_MAX_SECTIONS), EXIF_SECTION_IMAGE);
}

TEST(Exif, CommentSection) {
  // The carriage return is dropped, while the newline and tab stay. The control byte and the two
  // bytes above 0x7F each become a question mark.
  std::string text = "line one\r\nline\ttwo\x01\xC4\xE3";
  Walk r;
  // The outer call adds its segment ahead of the one already there, so "second" comes later in the
  // file and must not replace or extend the text.
  Decode(r, jfx::WithSegment(jfx::WithSegment(SmallJpeg(), 0xFE, Bytes{'s', 'e', 'c', 'o', 'n', 'd'}), 0xFE,
                             Bytes(text.begin(), text.end())));
  EXPECT_TRUE(r.result);
  EXPECT_STREQ(r.info.comments, "line one\nline\ttwo???");  // the first comment only
  // A long comment keeps 999 characters.
  Walk big;
  Decode(big, jfx::WithSegment(SmallJpeg(), 0xFE, Bytes(5000, 'c')));
  // 5000 characters go in, so 999 shows the cut and that the text is still terminated.
  EXPECT_EQ(strlen(big.info.comments), 999u);
}

TEST(Exif, ReadModes) {
  const Bytes file = jfx::WithSegment(SmallJpeg(), 0xE1, CameraBlock(false));
  Walk none;
  Decode(none, file, 0);
  // With no mode bits set the walk still succeeds; only the EXIF data is left out.
  EXPECT_TRUE(none.result);
  EXPECT_FALSE(none.info.isExif);
  Walk rest;
  Decode(rest, file, EXIF_READ_EXIF | EXIF_READ_IMAGE);
  EXPECT_TRUE(rest.result);
  EXPECT_TRUE(rest.info.isExif);
  const int n = rest.reader.GetSectionCount();
  // Keeps the indexes n - 2 and n - 1 below within range, as a fatal check ends the test first.
  ASSERT_GT(n, 2);
  // The scan header comes next to last and the rest of the file follows it as a section of its
  // own.
  EXPECT_EQ(rest.reader.GetSectionType(n - 2), 0xDA);
  EXPECT_EQ(rest.reader.GetSectionType(n - 1), EXIF_SECTION_IMAGE);
}

// The seeds of the JPEG and EXIF fuzz targets come from the encoder and the
// block builder; MJ_WRITE_FUZZ_SEEDS=1 writes them anew.
TEST(ImageFuzzSeeds, MatchTheBuilders) {
  // Maps a path below the seed directory to the expected bytes. The seeds reuse CameraBlock and
  // SmallJpeg, so changing either for another test also changes the expected seeds, and the stored
  // ones then have to be written again.
  std::map<std::string, Bytes> seeds;
  const Bytes exifJpeg = jfx::WithSegment(SmallJpeg(), 0xE1, CameraBlock(true));
  seeds["image_exif/camera_ii.bin"] = CameraBlock(false);
  seeds["image_exif/camera_mm.bin"] = CameraBlock(true);
  seeds["image_exif/camera.jpg"] = exifJpeg;
  // The same file feeds both the EXIF and the JPEG target.
  seeds["image_jpeg/exif.jpg"] = exifJpeg;
  seeds["image_jpeg/baseline.jpg"] = jfx::Encode(jfx::Make(20, 12, 3));
  seeds["image_jpeg/full_chroma.jpg"] = jfx::Encode(jfx::Make(9, 7, 3, false, false));
  seeds["image_jpeg/progressive.jpg"] = jfx::Encode(jfx::Make(20, 12, 3, true));
  seeds["image_jpeg/grey.jpg"] = jfx::Encode(jfx::Make(12, 10, 1));
  seeds["image_jpeg/cmyk.jpg"] = jfx::Encode(jfx::Make(8, 8, 4));
  seeds["image_any/progressive.jpg"] = seeds["image_jpeg/progressive.jpg"];
  const std::filesystem::path root = IMAGE_FUZZ_SEED_DIR;
  test_seeds::CheckSeeds(root, seeds);
}

}  // namespace
