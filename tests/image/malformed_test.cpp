// Damaged input of every kind: every decoder either refuses it or returns a
// picture, and never reads or writes outside its buffers (ASan checks that).
#include <gtest/gtest.h>

#include <vector>

#include "image/picture.h"
#include "tests/image/fixtures.h"
#include "tests/image/tiff_jp2_fixtures.h"

namespace {

using fx::Bytes;

struct Sample {
  const char* name;
  DWORD type;
  Bytes file;
};

// Builds the undamaged files that the tests below cut and alter. One Bmp is reused, so a sample
// inherits whatever the one before it set. The order matters too: EveryByteChanged picks its
// sample by index from a fresh call, so the list must come out the same on repeated calls.
std::vector<Sample> Samples() {
  std::vector<Sample> out;
  fx::Bmp m;
  m.width = 5;
  m.height = 3;
  for (int bpp : {1, 4, 8, 16, 24, 32}) {
    m.bpp = bpp;
    m.palette.assign(bpp <= 8 ? 1u << bpp : 0u, RGBQUAD{1, 2, 3, 0});
    m.px.assign(15, 1);
    out.push_back({"bmp", CPICTURE_FORMAT_BMP, fx::Encode(m)});
  }
  m.bpp = 8;
  m.palette.assign(256, RGBQUAD{4, 5, 6, 0});
  m.compression = BI_RLE8;
  m.pixelData = {3, 1, 0, 2, 1, 1, 0, 3, 1, 2, 3, 0, 0, 0, 0, 5, 9, 0, 1};
  out.push_back({"rle8", CPICTURE_FORMAT_BMP, fx::Encode(m)});
  m.bpp = 4;
  m.palette.resize(16);
  m.compression = BI_RLE4;
  // Traced: a run of three pixels (1, 2, 1), a jump of one column and one row, three literal
  // pixels 1, 2, 3 in two bytes, end of line, a run of five alternating 9 and 10, end of bitmap.
  // The literals start at column 4 of a 5-pixel row, so they cross its end.
  m.pixelData = {3, 0x12, 0, 2, 1, 1, 0, 3, 0x12, 0x30, 0, 0, 5, 0x9A, 0, 1};
  out.push_back({"rle4", CPICTURE_FORMAT_BMP, fx::Encode(m)});
  m.compression = BI_RGB;
  m.pixelData.clear();
  // 12 bytes is the old BITMAPCOREHEADER, with 16-bit sizes and three-byte palette entries.
  m.headerSize = 12;
  out.push_back({"core", CPICTURE_FORMAT_BMP, fx::Encode(m)});

  out.push_back({"wbmp", CPICTURE_FORMAT_WBMP, fx::Wbmp(9, 3, std::vector<uint8_t>(27, 1))});

  fx::Gif g;
  g.width = 6;
  g.height = 5;
  g.global.assign(16, PicRGB{1, 2, 3});
  fx::GifFrame a = fx::Frame(0, 0, 6, 5, std::vector<uint8_t>(30, 3));
  a.gce = true;
  a.trans = 2;
  a.disposal = 3;
  fx::GifFrame b = fx::Frame(1, 1, 3, 4, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
  b.interlaced = true;
  b.local.assign(16, PicRGB{9, 9, 9});
  b.gce = true;
  b.disposal = 2;
  g.frames = {a, b, fx::Frame(2, 0, 2, 2, {1, 1, 1, 1})};
  out.push_back({"gif", CPICTURE_FORMAT_GIF, fx::Encode(g)});

  tfx::TiffPage grey = tfx::Page(5, 3, 1, 8, 1);
  grey.rowsPerStrip = 2;
  tfx::TiffPage pal = tfx::Page(3, 2, 1, 4, 3);
  // A TIFF colour map holds all reds, then greens, then blues: 3 x 16 entries for 4 bits.
  pal.map.assign(48, 0x1234);
  tfx::TiffPage tiles = tfx::Page(16, 16, 1, 8, 1);
  tiles.tileWidth = tiles.tileLength = 16;
  tfx::TiffPage lab = tfx::Page(2, 2, 3, 8, 8);
  lab.orientation = 6;
  out.push_back({"tiff pages", CPICTURE_FORMAT_TIF, tfx::WriteTiff({grey, pal, lab})});
  out.push_back({"tiff rgba", CPICTURE_FORMAT_TIF, tfx::WriteTiff({tfx::Page(4, 3, 4, 8, 2)})});
  tfx::TiffPage rgb = tfx::Page(5, 3, 3, 8, 2);
  rgb.rowsPerStrip = 1;
  out.push_back({"tiff rgb", CPICTURE_FORMAT_TIF, tfx::WriteTiff({rgb})});
  out.push_back({"tiff tiles", CPICTURE_FORMAT_TIF, tfx::WriteTiff({tiles})});
  tfx::J2k j;
  j.width = 5;
  j.height = 4;
  j.comps.assign(3, tfx::J2kComponent{});
  // The largest value is 4 * 50 + 3 * 9 + 2 = 229, which still fits one byte.
  j.value = [](int c, uint32_t x, uint32_t y) { return static_cast<int32_t>(x * 50 + y * 9 + c); };
  out.push_back({"jp2", CPICTURE_FORMAT_JP2, tfx::EncodeJ2k(j)});
  j.jp2 = false;
  j.comps.resize(2);
  out.push_back({"j2k", CPICTURE_FORMAT_JPC, tfx::EncodeJ2k(j)});
  return out;
}

// As its own type, and through the trial of every decoder.
void DecodeAllWays(const Bytes& file, DWORD ownType) {
  // Makes four decodes per call. A failed ASSERT leaves just this function, so the callers' loops
  // go on with the next damaged file.
  for (DWORD type : {ownType, static_cast<DWORD>(CPICTURE_FORMAT_UNKNOWN)}) {
    for (bool all : {false, true}) {
      CPicture pic;
      pic.SetRetrieveAllFrames(all);
      // Frame 2 is the last of the three GIF frames and TIFF pages, and lies past the end of a
      // single-image file.
      pic.SetFrame(all ? 2 : 0);
      bool ok = pic.Decode(file.empty() ? nullptr : file.data(), static_cast<DWORD>(file.size()), type);
      // A success always has pixels; a failure leaves none.
      ASSERT_EQ(ok, pic.IsValid());
      for (long i = 0; i < pic.GetNumFrames(); i++) {
        const CPicture* f = pic.GetFrame(i);
        if (f != nullptr) {
          ASSERT_TRUE(f->IsValid());
        }
      }
    }
  }
}

TEST(Malformed, TruncatedEverywhere) {
  for (const Sample& s : Samples()) {
    // Runs from the empty file up to and including the whole one.
    for (size_t n = 0; n <= s.file.size(); n++) {
      SCOPED_TRACE(std::string(s.name) + " cut at " + std::to_string(n));
      Bytes cut(s.file.begin(), s.file.begin() + n);
      cut.shrink_to_fit();  // so that ASan sees a read past the cut
      DecodeAllWays(cut, s.type);
    }
  }
}

// One case per sample, so that a loaded machine gives each its own time.
class EveryByteChanged : public ::testing::TestWithParam<size_t> {};

TEST_P(EveryByteChanged, IsDecodedOrRefusedWhole) {
  // Sizes that a changed byte makes legal but huge meet a small memory limit,
  // as they would meet the full one, only sooner.
  SetCPictureMemoryLimit(4u << 20);
  // A destructor puts the limit back on whatever path the test ends, since later tests in the
  // process share it.
  struct Restore {
    ~Restore() { SetCPictureMemoryLimit(CPICTURE_MAX_MEMORY); }
  } restore;
  const Sample s = Samples()[GetParam()];
  for (size_t i = 0; i < s.file.size(); i++) {
    // A byte of 0x01 becomes 0x00, 0xFF, 0x81 and 0x02; for 0xFF the last step wraps to 0.
    for (uint8_t v : {uint8_t{0}, uint8_t{0xFF}, static_cast<uint8_t>(s.file[i] ^ 0x80), static_cast<uint8_t>(s.file[i] + 1)}) {
      SCOPED_TRACE(std::string(s.name) + " byte " + std::to_string(i) + " = " + std::to_string(v));
      Bytes changed = s.file;
      changed[i] = v;
      DecodeAllWays(changed, s.type);
    }
  }
}

// The 17 samples give cases 0 to 16, and a sample added to the list gets its case without a change
// here.
INSTANTIATE_TEST_SUITE_P(Malformed, EveryByteChanged, ::testing::Range(size_t{0}, Samples().size()));

TEST(Malformed, AbsurdSizesAreRefusedQuickly) {
  // Header fields that promise gigabytes from a few bytes.
  fx::Bmp m;
  m.bpp = 24;
  m.pixelData = {1, 2, 3, 4};
  // A negative BMP height is legal and means rows stored top-down, so in the last pair only the
  // magnitude is absurd.
  for (auto [w, h] : {std::pair{0x7FFFFFFF, 1}, {1, 0x7FFFFFFF}, {65535, 65535}, {-5, 3}, {3, -0x7FFFFFFF}}) {
    m.width = w;
    m.height = h;
    Bytes file = fx::Encode(m);
    CPicture pic(file.data(), static_cast<DWORD>(file.size()), CPICTURE_FORMAT_BMP);
    EXPECT_FALSE(pic.IsValid()) << w << "x" << h;
  }
  fx::Gif g;
  g.width = 65535;
  g.height = 65535;
  g.global.assign(256, PicRGB{0, 0, 0});
  g.frames.push_back(fx::Frame(0, 0, 65535, 65535, {}));
  // The code stream is set directly, as listing 65535 x 65535 pixels for the fixture would itself
  // take gigabytes.
  g.frames[0].data = fx::LzwBlocks(8, {1, 2, 3});
  Bytes gif = fx::Encode(g);
  CPicture pic(gif.data(), static_cast<DWORD>(gif.size()), CPICTURE_FORMAT_GIF);
  EXPECT_FALSE(pic.IsValid());
  EXPECT_STREQ(pic.GetLastError(), "CPICTURE_MAX_MEMORY exceeded");
}

}  // namespace
