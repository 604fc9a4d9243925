/*
 * Tests the JPEG decoder behind CPicture, its EXIF reading and its stream adapter for writers.
 * Files come from the jfx fixtures, DecodeInto applies a test's settings and decodes, and
 * ExpectMatches compares the result with what plain libjpeg makes of the same bytes. The settings
 * must be made before Decode, which is why they travel as a setup function. The LoggedJpeg fixture
 * gives its tests a log file of their own and a fixed clock, then restores the shared log and the
 * real clock.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "image/picture.h"
#include "image/picture_jpg.h"
#include "net/vek_log.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/path_map.h"
#include "tests/image/jpeg_fixtures.h"

namespace {

using jfx::Bytes;

// The byte our image holds for sample c (red, green, blue order) of a colour pixel.
BYTE Sample(const CPicture& pic, int x, int y, int c) {
  // Rows are stored bottom-up and pixels as blue, green, red, so c = 0 (red) reads byte 2 of the
  // pixel.
  return pic.GetBits(pic.GetHeight() - 1 - static_cast<DWORD>(y))[3 * x + (2 - c)];
}

// Compares the image with libjpeg's own decode, turned into what the image
// should hold: blue-green-red, palette indices, or CMYK mixed to colour.
void ExpectMatches(const CPicture& pic, const jfx::Decoded& ref) {
  // A failed ASSERT leaves only this helper; the calling test carries on.
  ASSERT_EQ(pic.GetWidth(), static_cast<DWORD>(ref.width));
  ASSERT_EQ(pic.GetHeight(), static_cast<DWORD>(ref.height));
  int mismatches = 0;
  for (int y = 0; y < ref.height; y++)
    for (int x = 0; x < ref.width; x++) {
      const uint8_t* s = &ref.samples[(static_cast<size_t>(y) * ref.width + x) * ref.components];
      BYTE want[3], got[3];
      int n = 3;
      if (ref.components == 1) {
        n = 1;
        want[0] = s[0];
        // The palette index is compared, not the colour, so index and grey level must be equal.
        got[0] = pic.GetPixelIndex(x, ref.height - 1 - y);
      } else {
        for (int c = 0; c < 3; c++) {
          // Each of the first three channels is scaled by the fourth: 128 with a fourth sample of
          // 100 gives 12800 / 255 = 50. A value of 255 everywhere is white.
          want[c] = ref.components == 4 ? static_cast<BYTE>(s[3] * s[c] / 255) : s[c];
          got[c] = Sample(pic, x, y, c);
        }
      }
      // For grey only the first byte is set, so n keeps the comparison off the other two.
      if (memcmp(want, got, n) != 0) mismatches++;
    }
  EXPECT_EQ(mismatches, 0);
}

// Filled through a reference, so a test can set up the picture before decoding and inspect it
// after a failure as well.
struct Decoded {
  CPicture pic;
  bool ok = false;
};

void DecodeInto(Decoded& d, const Bytes& file, DWORD type = CPICTURE_FORMAT_JPG,
                const std::function<void(CPicture&)>& setup = nullptr) {
  if (setup) setup(d.pic);
  d.ok = d.pic.Decode(file.empty() ? nullptr : file.data(), static_cast<DWORD>(file.size()), type);
}

// Sizes such as 33 x 17 do not fill whole blocks, so the edge blocks are cropped in these cases.
// Equality is exact, hence the decoder has to run libjpeg with the same choices as Reference does.
TEST(Jpeg, PixelsEqualLibjpeg) {
  struct Case {
    const char* name;
    jfx::Jpeg j;
  } cases[] = {
      {"baseline 4:2:0", jfx::Make(33, 17, 3, false, true)},
      {"baseline 4:4:4", jfx::Make(33, 17, 3, false, false)},
      {"progressive 4:2:0", jfx::Make(40, 23, 3, true, true)},
      {"progressive 4:4:4", jfx::Make(8, 64, 3, true, false)},
      {"grey", jfx::Make(31, 9, 1, false)},
      {"grey progressive", jfx::Make(31, 9, 1, true)},
      {"cmyk", jfx::Make(18, 11, 4, false)},
      {"one pixel", jfx::Make(1, 1, 3, false)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes file = jfx::Encode(c.j);
    Decoded d;
    DecodeInto(d, file);
    ASSERT_TRUE(d.ok) << d.pic.GetLastError();
    EXPECT_EQ(d.pic.GetType(), static_cast<DWORD>(CPICTURE_FORMAT_JPG));
    if (c.j.components == 1) {
      EXPECT_EQ(d.pic.GetBpp(), 8);
      EXPECT_EQ(d.pic.GetNumColors(), 256u);
      EXPECT_TRUE(d.pic.IsGrayScale());
    } else {
      EXPECT_EQ(d.pic.GetBpp(), 24);
      EXPECT_EQ(d.pic.GetNumColors(), 0u);
    }
    ExpectMatches(d.pic, jfx::Reference(file));
  }
}

TEST(Jpeg, ColourOrderAndCmykWhite) {
  // Full quality, unreduced chroma and one flat colour keep the coding loss within the tolerance
  // of 2.
  jfx::Jpeg red = jfx::Make(8, 8, 3, false, false, 100);
  for (int i = 0; i < 64; i++) red.pixels.insert(red.pixels.end(), {250, 10, 20});
  Decoded d;
  DecodeInto(d, jfx::Encode(red));
  ASSERT_TRUE(d.ok);
  // Row 7 is the top one of eight; as the image is flat, any row would serve.
  const BYTE* first = d.pic.GetBits(7);
  EXPECT_NEAR(first[0], 20, 2);  // blue first
  EXPECT_NEAR(first[2], 250, 2);

  jfx::Jpeg cmyk = jfx::Make(9, 5, 4, false, false, 90);
  cmyk.pixels.assign(9 * 5 * 4, 255);
  Decoded w;
  DecodeInto(w, jfx::Encode(cmyk));
  ASSERT_TRUE(w.ok);
  for (int y = 0; y < 5; y++)
    for (int x = 0; x < 9; x++) {
      RGBQUAD c = w.pic.GetPixelColor(x, y, false);
      // No channel can exceed 255, so the sum reaches 765 only if all three are at full value.
      EXPECT_EQ(c.rgbRed + c.rgbGreen + c.rgbBlue, 3 * 255) << x << "," << y;
    }
}

// Each case's log and stderr are watched: libjpeg's warnings go to the log.
struct LoggedJpeg : ::testing::Test {
  // The process id keeps test processes that run side by side out of each other's log file.
  std::string name = "JpegLogTest" + std::to_string(::getpid()) + "_";
  std::string path;
  void SetUp() override {
    SYSTEMTIME day{2026, 3, 0, 14, 10, 0, 0, 0};
    // The clock is set before the log is opened, and the same day goes into VekLogFilePath, so the
    // path read later does not depend on when the test runs.
    platform::clock::SetManual(0, day);
    VekLogInit(name.c_str(), VEK_LOG_DEFAULT_OPTIONS);
    path = VekLogFilePath(name.c_str(), day);
  }
  // The log and clock are shared by the whole process, so later tests would inherit them if they
  // were not put back.
  void TearDown() override {
    std::remove(platform::MapPath(path).c_str());
    VekLogInit("VEKLog", VEK_LOG_DEFAULT_OPTIONS);
    platform::clock::SetReal();
  }
  // Reads the file afresh on every call; if it cannot be opened the result is an empty string.
  std::string Log() {
    std::ifstream f(platform::MapPath(path), std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
  }
};

TEST_F(LoggedJpeg, CutFiles) {
  jfx::Jpeg j = jfx::Make(64, 48, 3, false, true);
  const Bytes file = jfx::Encode(j);
  // Cut inside the scan: libjpeg ends it as it would its own cut file.
  const Bytes cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(file.size() * 6 / 10));
  // Capturing spans the decode alone. Reference runs after it has ended, so the captured text
  // belongs to the decoder under test.
  testing::internal::CaptureStderr();
  Decoded d;
  DecodeInto(d, cut);
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(d.ok) << d.pic.GetLastError();
  // Both sides get the same cut bytes, so the area after the cut must match as well, filled as
  // libjpeg fills it.
  ExpectMatches(d.pic, jfx::Reference(cut));
  EXPECT_EQ(err, "");
  EXPECT_NE(Log().find("Premature end of JPEG file"), std::string::npos);

  struct Case {
    const char* name;
    size_t length;
    const char* error;  // null: any libjpeg text
  } fails[] = {
      {"empty", 0, "Empty input file"},
      {"SOI only", 2, nullptr},
      {"inside the headers", 100, nullptr},
  };
  for (const Case& c : fails) {
    SCOPED_TRACE(c.name);
    Decoded f;
    // Length 0 reaches Decode as a null pointer with size 0.
    DecodeInto(f, Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(c.length)));
    EXPECT_FALSE(f.ok);
    EXPECT_FALSE(f.pic.IsValid());
    if (c.error) EXPECT_STREQ(f.pic.GetLastError(), c.error);
    else EXPECT_STRNE(f.pic.GetLastError(), "");
  }
}

// The APP1 block of a file whose EXIF says only its resolution.
Bytes ResolutionExif(std::vector<double> xres, int unit, std::vector<double> yres = {}) {
  jfx::Exif e;
  e.dirs.resize(1);
  e.dirs[0].entries.push_back(jfx::Entry{0x011A, jfx::kRational, xres, {}, -1, -1, -1});
  if (!yres.empty()) e.dirs[0].entries.push_back(jfx::Entry{0x011B, jfx::kRational, yres, {}, -1, -1, -1});
  if (unit) e.dirs[0].entries.push_back(jfx::Entry{0x0128, jfx::kShort, {double(unit)}, {}, -1, -1, -1});
  return jfx::Build(e);
}

// The cases fix how the sources combine. An aspect ratio of 1:2 scales the default 96 to 96 and
// 192, while a zero falls back to 96. Per centimetre, JFIF rounds (38 * 2.54 = 96.52 gives 97) and
// EXIF truncates (40 * 2.54 = 101.6 gives 101). An EXIF block displaces the JFIF density
// altogether: with its unit or one axis missing, the result is 96 and not the 300 of the header.
TEST(Jpeg, Resolution) {
  struct Case {
    const char* name;
    int unit, xd, yd;  // JFIF
    Bytes exif;
    long xdpi, ydpi;
  } cases[] = {
      {"jfif aspect 1:2", 0, 1, 2, {}, 96, 192},
      {"jfif aspect 0:2", 0, 0, 2, {}, 96, 96},
      {"jfif per inch", 1, 300, 150, {}, 300, 150},
      {"jfif per inch zero", 1, 0, 72, {}, 96, 72},
      {"jfif per cm", 2, 38, 38, {}, 97, 97},
      {"exif per inch", 1, 300, 300, ResolutionExif({72, 1}, 2, {72, 1}), 72, 72},
      {"exif per cm", 1, 300, 300, ResolutionExif({40, 1}, 3), 101, 96},
      {"exif without unit", 1, 300, 300, ResolutionExif({72, 1}, 0), 96, 96},
      {"exif huge", 0, 1, 1, ResolutionExif({2147483647, 1}, 5), 2147483647, 96},
      {"exif negative", 0, 1, 1, ResolutionExif({-5, 1}, 2), 96, 96},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    jfx::Jpeg j = jfx::Make(8, 8, 3);
    j.densityUnit = c.unit;
    j.xDensity = c.xd;
    j.yDensity = c.yd;
    Bytes file = jfx::Encode(j);
    // The segment lands right after the SOI, so the decoder meets the EXIF block before the JFIF
    // header.
    if (!c.exif.empty()) file = jfx::WithSegment(file, 0xE1, c.exif);
    Decoded d;
    DecodeInto(d, file);
    ASSERT_TRUE(d.ok) << d.pic.GetLastError();
    EXPECT_EQ(d.pic.GetXDPI(), c.xdpi);
    EXPECT_EQ(d.pic.GetYDPI(), c.ydpi);
  }
}

TEST(Jpeg, DimensionsCancelAndCascade) {
  const Bytes file = jfx::Encode(jfx::Make(45, 21, 3));
  Decoded dims;
  // An escape of -1 stops after the header and counts as success: the size is known, but no pixels
  // exist.
  DecodeInto(dims, file, CPICTURE_FORMAT_JPG, [](CPicture& p) { p.SetEscape(-1); });
  EXPECT_TRUE(dims.ok);
  EXPECT_EQ(dims.pic.GetWidth(), 45u);
  EXPECT_EQ(dims.pic.GetHeight(), 21u);
  EXPECT_FALSE(dims.pic.IsValid());

  Decoded cancelled;
  // A positive escape cancels: decoding fails, and the empty error text tells this apart from a
  // bad file.
  DecodeInto(cancelled, file, CPICTURE_FORMAT_JPG, [](CPicture& p) { p.SetEscape(1); });
  EXPECT_FALSE(cancelled.ok);
  EXPECT_FALSE(cancelled.pic.IsValid());
  EXPECT_STREQ(cancelled.pic.GetLastError(), "");

  Decoded any;
  DecodeInto(any, file, CPICTURE_FORMAT_UNKNOWN);
  ASSERT_TRUE(any.ok);
  // Found by trying, the picture reports the format that matched and not the unknown type it was
  // asked for.
  EXPECT_EQ(any.pic.GetType(), static_cast<DWORD>(CPICTURE_FORMAT_JPG));
  ExpectMatches(any.pic, jfx::Reference(file));

  // Not a JPEG: the cascade goes on and ends with the common text.
  Decoded none;
  DecodeInto(none, Bytes(40, 0x11), CPICTURE_FORMAT_UNKNOWN);
  EXPECT_FALSE(none.ok);
  EXPECT_STREQ(none.pic.GetLastError(), "Decode: Unknown or wrong format");
}

TEST(Jpeg, Options) {
  const Bytes colour = jfx::Encode(jfx::Make(37, 29, 3));
  Decoded grey;
  DecodeInto(grey, colour, CPICTURE_FORMAT_JPG, [](CPicture& p) { p.SetCodecOption(JPG_OPTION_GRAYSCALE, 3); });
  ASSERT_TRUE(grey.ok) << grey.pic.GetLastError();
  EXPECT_EQ(grey.pic.GetBpp(), 8);
  EXPECT_TRUE(grey.pic.IsGrayScale());
  // The reference is decoded to grey by libjpeg as well, so the comparison can stay exact.
  ExpectMatches(grey.pic, jfx::Reference(colour, JCS_GRAYSCALE));

  Decoded scaled;
  // The size is divided by 2 and rounded up: 37 x 29 becomes 19 x 15.
  DecodeInto(scaled, colour, CPICTURE_FORMAT_JPG, [](CPicture& p) { p.SetJpegScale(2); });
  ASSERT_TRUE(scaled.ok);
  EXPECT_EQ(scaled.pic.GetWidth(), 19u);
  EXPECT_EQ(scaled.pic.GetHeight(), 15u);

  // 64 colours in one pass, dithered or not: a palette image near the colours.
  for (DWORD extra : {0u, static_cast<DWORD>(JPG_OPTION_DITHER)}) {
    Decoded q;
    DecodeInto(q, colour, CPICTURE_FORMAT_JPG, [&](CPicture& p) {
      p.SetCodecOption(JPG_OPTION_QUANTIZE | JPG_OPTION_ONEPASS | extra, 3);
      // The colour count goes in through SetJpegQuality.
      p.SetJpegQuality(64);
    });
    ASSERT_TRUE(q.ok) << q.pic.GetLastError();
    EXPECT_EQ(q.pic.GetBpp(), 8);
    const jfx::Decoded ref = jfx::Reference(colour);
    long error = 0;
    for (int y = 0; y < ref.height; y++)
      for (int x = 0; x < ref.width; x++) {
        RGBQUAD c = q.pic.GetPixelColor(x, ref.height - 1 - y, false);
        // Quantised colours cannot equal the reference, so the mean difference in red is bounded
        // instead. Reference rows run top-down, hence the mirrored y in the lookup above.
        error += std::abs(c.rgbRed - ref.samples[(y * ref.width + x) * 3]);
      }
    EXPECT_LT(error / (ref.width * ref.height), 40);
  }
}

TEST(Jpeg, HugeHeaderFailsBeforeDecoding) {
  Bytes file = jfx::Encode(jfx::Make(8, 8, 3));
  // The SOF0 segment's height and width become 65500.
  for (size_t i = 2; i + 8 < file.size(); i++) {
    // After the two marker bytes come two of length and one of precision, so height starts at i +
    // 5 and width at i + 7. FF DC is 65500, the largest side libjpeg accepts, so the refusal has
    // to come from the picture's own memory limit: 65500 * 65500 * 3 is over 12 billion bytes.
    if (file[i] == 0xFF && file[i + 1] == 0xC0) {
      file[i + 5] = file[i + 7] = 0xFF;
      file[i + 6] = file[i + 8] = 0xDC;
      break;
    }
  }
  Decoded d;
  DecodeInto(d, file);
  EXPECT_FALSE(d.ok);
  EXPECT_STREQ(d.pic.GetLastError(), "CPICTURE_MAX_MEMORY exceeded");
}

TEST(Jpeg, ScanCountIsBounded) {
  // The last scan of a progressive file repeated: libjpeg only warns about it.
  const Bytes file = jfx::Encode(jfx::Make(16, 16, 3, true));
  size_t lastScan = 0;
  // Within scan data a 0xFF byte is followed by a zero or a restart marker, so this pair does not
  // arise there. Overwriting lastScan at each hit leaves the last one.
  for (size_t i = 2; i + 1 < file.size(); i++)
    if (file[i] == 0xFF && file[i + 1] == 0xDA) lastScan = i;
  ASSERT_GT(lastScan, 0u);
  // The two final bytes are the EOI marker. They are left out of both pieces and added once after
  // the repeats, since a decoder stops at the first one.
  const Bytes scan(file.begin() + static_cast<std::ptrdiff_t>(lastScan), file.end() - 2);
  for (int repeats : {900, 1000}) {
    SCOPED_TRACE(repeats);
    Bytes many(file.begin(), file.end() - 2);
    for (int i = 0; i < repeats; i++) many.insert(many.end(), scan.begin(), scan.end());
    many.insert(many.end(), {0xFF, 0xD9});
    Decoded d;
    DecodeInto(d, many);
    // The file's own scans come on top of the repeats, so the two totals lie on either side of the
    // limit without pinning its exact value.
    EXPECT_EQ(d.ok, repeats < 1000);
    if (repeats >= 1000) {
      EXPECT_STREQ(d.pic.GetLastError(), "Too many scans in JPEG file");
    }
  }
}

TEST(Jpeg, ExifKeptWithTheDecoder) {
  jfx::Exif e;
  e.dirs.resize(1);
  // The text is stored without a closing zero, so the comparison below holds only if the decoder
  // ends the string itself.
  e.dirs[0].entries.push_back(jfx::Entry{0x010F, jfx::kAscii, {}, "Maker", -1, -1, -1});
  const Bytes file = jfx::WithSegment(jfx::Encode(jfx::Make(8, 8, 3)), 0xE1, jfx::Build(e));
  // The decoder class is used directly, because the test reads the EXIF data from it after
  // decoding.
  CPictureJPG jpg;
  CPicMemFile f(const_cast<BYTE*>(file.data()), static_cast<DWORD>(file.size()));
  ASSERT_TRUE(jpg.Decode(&f));
  EXPECT_TRUE(jpg.GetExifInfo().isExif);
  EXPECT_STREQ(jpg.GetExifInfo().cameraMake, "Maker");
  // The block has no entry for the size, so this width comes from the image.
  EXPECT_EQ(jpg.GetExifInfo().width, 8);
}

// The destination manager, for writers: libjpeg's encoder through a stream.
TEST(Jpeg, DestinationManager) {
  const Bytes px = jfx::Pattern(20, 10, 3);
  auto encode = [&](CPicFile* out, char* error) {
    JpegErrorManager jerr;
    jpeg_compress_struct c;
    JpegStreamAdapter adapter;
    // Zeroing comes before the error manager is attached, or it would wipe the pointer. It also
    // lets the destroy call in the error branch do nothing if creation never got far.
    memset(&c, 0, sizeof c);
    c.err = JpegErrorManagerInit(&jerr, error, 256);
    // A libjpeg error jumps back here with a nonzero value. This must precede the first libjpeg
    // call that can fail, and jerr must live as long as the encoder.
    if (setjmp(jerr.jump)) {
      jpeg_destroy_compress(&c);
      return false;
    }
    jpeg_create_compress(&c);
    JpegStreamAdapterInit(&adapter, out);
    // Creating the compressor clears the structure except for its error manager, so the
    // destination can be attached only afterwards.
    c.dest = &adapter.dest;
    c.image_width = 20;
    c.image_height = 10;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
      // A row is 20 pixels of 3 bytes, hence 60.
      JSAMPROW row = const_cast<JSAMPROW>(px.data() + c.next_scanline * 60);
      jpeg_write_scanlines(&c, &row, 1);
    }
    // Finishing writes out what is still buffered; before it, the stream may lack the end of the
    // file.
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    return true;
  };
  CPicMemFile grown;
  // One byte of initial space forces the memory file to grow while the encoder writes.
  ASSERT_TRUE(grown.Alloc(1));
  char error[256] = "";
  ASSERT_TRUE(encode(&grown, error)) << error;
  const Bytes file(grown.GetBuffer(), grown.GetBuffer() + grown.Size());
  Decoded d;
  DecodeInto(d, file);
  ASSERT_TRUE(d.ok);
  ExpectMatches(d.pic, jfx::Reference(file));

  // A caller's block too small to hold the file: the write fails.
  BYTE small[64];
  CPicMemFile full(small, sizeof small);
  EXPECT_FALSE(encode(&full, error));
  EXPECT_STREQ(error, "Output file write error --- out of disk space?");
}

}  // namespace
