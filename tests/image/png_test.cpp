// PNG files written by libpng, decoded by us and by libpng's simplified API,
// both reduced to 8-bit RGBA.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "image/picture.h"
#include "image/picture_png.h"
#include "tests/common/heap_probe.h"
#include "tests/image/fixtures.h"

namespace {

using fx::Bytes;

// Describes one PNG file to write. The samples are plain unpacked numbers, one per channel, and
// there must be width * height * channels of them, as the writer reads that many without checking.
struct PngSpec {
  int width = 1, height = 1, colorType = PNG_COLOR_TYPE_RGB, bitDepth = 8;
  bool interlaced = false;
  std::vector<uint16_t> samples;  // top-down, channels per pixel
  std::vector<png_color> palette;
  std::vector<png_byte> trnsAlpha;  // palette images
  bool trnsColor = false;           // grey and RGB images
  png_color_16 trns = {};
  bool phys = false;
  png_uint_32 physX = 0, physY = 0;
  int physUnit = PNG_RESOLUTION_METER;
};

// Samples per pixel. Grey and palette images share the default of 1.
int Channels(int colorType) {
  switch (colorType) {
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
    default: return 1;
  }
}

// libpng hands over the file in pieces, and the pointer given to png_set_write_fn brings back the
// buffer they are appended to.
void WriteBytes(png_structp png, png_bytep data, size_t n) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}
// Has nothing to flush, but must exist: given a null pointer, libpng would use its default, which
// expects a FILE.
void Flush(png_structp) {}

// Writes the spec through libpng's own calls, packing the samples into rows first. The spec must
// be legal PNG, as no libpng error is caught here.
Bytes WritePng(const PngSpec& s) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &out, WriteBytes, Flush);
  png_set_IHDR(png, info, s.width, s.height, s.bitDepth, s.colorType,
               s.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (!s.palette.empty()) png_set_PLTE(png, info, s.palette.data(), static_cast<int>(s.palette.size()));
  if (!s.trnsAlpha.empty())
    png_set_tRNS(png, info, s.trnsAlpha.data(), static_cast<int>(s.trnsAlpha.size()), nullptr);
  if (s.trnsColor) png_set_tRNS(png, info, nullptr, 1, &s.trns);
  if (s.phys) png_set_pHYs(png, info, s.physX, s.physY, s.physUnit);
  png_write_info(png, info);

  const int ch = Channels(s.colorType);
  // Rounded up to whole bytes: 13 grey pixels of 2 bits are 26 bits and take 4 bytes.
  const size_t rowBytes = (static_cast<size_t>(s.width) * ch * s.bitDepth + 7) / 8;
  // Starts at zero because samples below 8 bits are ORed in. The outer vector has its full size
  // from the start, so the row pointers collected below stay good.
  std::vector<Bytes> rows(s.height, Bytes(rowBytes, 0));
  std::vector<png_bytep> ptrs;
  for (int y = 0; y < s.height; y++) {
    Bytes& r = rows[y];
    for (int i = 0; i < s.width * ch; i++) {
      const uint16_t v = s.samples[static_cast<size_t>(y) * s.width * ch + i];
      if (s.bitDepth == 16) {
        // PNG stores 16-bit samples with the high byte first.
        r[2 * i] = static_cast<uint8_t>(v >> 8);
        r[2 * i + 1] = static_cast<uint8_t>(v);
      } else if (s.bitDepth == 8) {
        r[i] = static_cast<uint8_t>(v);
      } else {
        const int perByte = 8 / s.bitDepth;
        // The leftmost pixel takes the highest bits. At 2 bits, sample 1 is shifted by 8 - 2 * 2 =
        // 4.
        r[i / perByte] |= static_cast<uint8_t>(v << (8 - s.bitDepth * (i % perByte + 1)));
      }
    }
    ptrs.push_back(r.data());
  }
  // All rows are passed at once, since an Adam7 file goes through them in seven passes.
  png_write_image(png, ptrs.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// libpng's own reading. 16-bit files are read linear (no gamma step), which
// keeps their values; their high bytes are what our 8-bit pictures hold.
std::optional<fx::Rgba> SimplifiedApi(const Bytes& file, bool sixteen) {
  png_image img;
  // The simplified API requires a zeroed structure with its version set before the first call.
  memset(&img, 0, sizeof(img));
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&img, file.data(), file.size())) return std::nullopt;
  // Must follow the begin call, which fills in the file's own format, and come before the buffer
  // size, which depends on the format chosen here.
  img.format = sixteen ? PNG_FORMAT_LINEAR_RGB_ALPHA : PNG_FORMAT_RGBA;
  std::vector<uint8_t> buf(PNG_IMAGE_SIZE(img));
  if (!png_image_finish_read(&img, nullptr, buf.data(), 0, nullptr)) return std::nullopt;
  fx::Rgba r{static_cast<int>(img.width), static_cast<int>(img.height), {}};
  if (!sixteen) {
    r.px = std::move(buf);
    return r;
  }
  const size_t n = static_cast<size_t>(r.w) * r.h * 4;
  r.px.resize(n);
  for (size_t i = 0; i < n; i++) {
    // Linear samples are 16-bit numbers in the machine's own byte order, so the value is loaded
    // whole and then shifted: 0xABCD gives 0xAB on any machine.
    uint16_t v;
    memcpy(&v, &buf[2 * i], 2);
    r.px[i] = static_cast<uint8_t>(v >> 8);
  }
  return r;
}

// Our picture as RGBA: alpha from the plane, the palette's alpha, or the transparent index or colour.
fx::Rgba OursRgba(const CPicture& pic) {
  fx::Rgba r = fx::FromPicture(pic);
  if (!pic.GetInfo().paletteAlpha) return r;
  // The picture counts rows from the bottom and the RGBA image from the top, hence the flipped y.
  // Just the fourth byte of a pixel is replaced; the colours are already right.
  for (int y = 0; y < r.h; y++)
    for (int x = 0; x < r.w; x++)
      r.px[(static_cast<size_t>(y) * r.w + x) * 4 + 3] =
          pic.GetPaletteColor(pic.GetPixelIndex(x, r.h - 1 - y)).rgbReserved;
  return r;
}

// A small generator that advances the caller's seed, so that a seed gives the same file on each
// run. The low 8 bits are dropped, as they repeat after short periods.
uint32_t Next(uint32_t& s) {
  s = s * 1103515245u + 12345u;
  return s >> 8;
}

CPicture Decode(const Bytes& b, DWORD type = CPICTURE_FORMAT_PNG) {
  return CPicture(b.data(), static_cast<DWORD>(b.size()), type);
}

// kOne makes a single palette entry or colour fully transparent; kMany gives several palette
// entries alphas of their own and is meant for palette images.
enum class Trns { kNone, kOne, kMany };

// Pixels drawn from a few colours so that a tRNS colour meets some of them
// exactly; 16-bit alpha is 0 or full, as the reference premultiplies it.
PngSpec Matrix(int colorType, int depth, bool interlaced, Trns trns, uint32_t seed) {
  PngSpec s;
  // 13 is no multiple of 8, so at depths below 8 bits a row ends inside a byte, and the interlace
  // passes have incomplete blocks at the edges.
  s.width = 13;
  s.height = 11;
  s.colorType = colorType;
  s.bitDepth = depth;
  s.interlaced = interlaced;
  const int ch = Channels(colorType);
  const uint32_t maxV = (1u << depth) - 1;
  const bool hasAlpha = colorType & PNG_COLOR_MASK_ALPHA;
  std::vector<std::vector<uint16_t>> colours(5, std::vector<uint16_t>(ch));
  for (auto& c : colours)
    for (int i = 0; i < ch; i++) c[i] = static_cast<uint16_t>(Next(seed) & maxV);
  if (colorType == PNG_COLOR_TYPE_PALETTE) {
    // Filling all 2^depth entries makes any sample a valid index. Braces evaluate their values
    // from left to right, so the colours drawn do not depend on the compiler.
    for (uint32_t i = 0; i <= maxV; i++)
      s.palette.push_back(png_color{static_cast<png_byte>(Next(seed)), static_cast<png_byte>(Next(seed)),
                                    static_cast<png_byte>(Next(seed))});
  }
  for (int p = 0; p < s.width * s.height; p++) {
    // With transparency all pixels come from the five colours in turn, so colour 2, the
    // transparent one for grey and RGB, is met by 29 of the 143. Otherwise about half the pixels
    // are random.
    const bool fromSet = trns != Trns::kNone || Next(seed) % 2;
    for (int i = 0; i < ch; i++) {
      uint16_t v = fromSet ? colours[p % 5][i] : static_cast<uint16_t>(Next(seed) & maxV);
      if (hasAlpha && i == ch - 1 && depth == 16) v = Next(seed) % 2 ? 0xFFFF : 0;
      s.samples.push_back(v);
    }
  }
  if (colorType == PNG_COLOR_TYPE_PALETTE) {
    if (trns == Trns::kOne) s.trnsAlpha = {0};
    if (trns == Trns::kMany) s.trnsAlpha = {0, 128, 200};
    // A 1-bit palette has two entries, so the three alphas of the line above would be too many.
    if (trns == Trns::kMany && depth == 1) s.trnsAlpha = {30, 220};
  } else if (trns != Trns::kNone) {
    s.trnsColor = true;
    const auto& c = colours[2];
    // Grey and RGB are what may get here: PNG allows no tRNS chunk beside an alpha channel, and a
    // two-channel colour has no c[2] to read.
    if (ch == 1) s.trns.gray = c[0];
    else s.trns = png_color_16{0, c[0], c[1], c[2], 0};
  }
  return s;
}

// Writes 60 files, decodes them both ways and compares the RGBA results. The depth, alpha plane
// and interlace flag are checked apart, as a pixel comparison would not notice a wrong storage
// form.
TEST(Png, MatrixMatchesLibpngSimplifiedApi) {
  struct Type {
    int colorType;
    std::vector<int> depths;
    bool trns;
  } types[] = {
      {PNG_COLOR_TYPE_GRAY, {1, 2, 4, 8, 16}, true},  {PNG_COLOR_TYPE_RGB, {8, 16}, true},
      {PNG_COLOR_TYPE_PALETTE, {1, 2, 4, 8}, true},   {PNG_COLOR_TYPE_GRAY_ALPHA, {8, 16}, false},
      {PNG_COLOR_TYPE_RGB_ALPHA, {8, 16}, false},
  };
  uint32_t seed = 99;
  for (const Type& t : types)
    for (int depth : t.depths)
      for (bool interlaced : {false, true})
        for (Trns trns : {Trns::kNone, Trns::kOne, Trns::kMany}) {
          if (trns != Trns::kNone && !t.trns) continue;
          // Grey and RGB files can name one transparent colour at most, so several alphas make
          // sense for palettes alone.
          if (trns == Trns::kMany && t.colorType != PNG_COLOR_TYPE_PALETTE) continue;
          const std::string name = "type " + std::to_string(t.colorType) + " depth " + std::to_string(depth) +
                                   (interlaced ? " interlaced" : "") + " tRNS " +
                                   std::to_string(static_cast<int>(trns));
          Bytes file = WritePng(Matrix(t.colorType, depth, interlaced, trns, seed++));
          auto ref = SimplifiedApi(file, depth == 16);
          ASSERT_TRUE(ref.has_value()) << name;
          CPicture pic = Decode(file);
          ASSERT_TRUE(pic.IsValid()) << name << ": " << pic.GetLastError();
          EXPECT_EQ(pic.GetType(), CPICTURE_FORMAT_PNG);
          const int ch = Channels(t.colorType);
          // Three or four channels give 24 bits, with alpha in its own plane. Grey with alpha and
          // anything of 8 or 16 bits give 8. The picture has no 2-bit form, so 2 becomes 4, while
          // 1 and 4 stay.
          const int wantBpp = ch >= 3 ? 24 : (ch == 2 || depth >= 8) ? 8 : depth == 2 ? 4 : depth;
          EXPECT_EQ(pic.GetBpp(), wantBpp) << name;
          // The plane exists for files with an alpha channel; a tRNS chunk is kept as an index, a
          // colour or palette alphas instead.
          EXPECT_EQ(pic.AlphaIsValid(), ch == 2 || ch == 4) << name;
          EXPECT_EQ(pic.GetCodecOption(CPICTURE_FORMAT_PNG), interlaced ? 1u : 0u) << name;
          EXPECT_EQ(fx::Diff(OursRgba(pic), *ref), "") << name;
        }
}

TEST(Png, TransparencyForms) {
  // One palette entry: that index is the transparent one.
  PngSpec one = Matrix(PNG_COLOR_TYPE_PALETTE, 8, false, Trns::kOne, 1);
  CPicture a = Decode(WritePng(one));
  // Matrix wrote a single alpha of 0, which belongs to palette entry 0.
  EXPECT_EQ(a.GetTransIndex(), 0);
  EXPECT_FALSE(a.GetInfo().paletteAlpha);

  // Several: each entry carries its alpha, later entries are opaque.
  PngSpec many = Matrix(PNG_COLOR_TYPE_PALETTE, 4, false, Trns::kMany, 2);
  CPicture b = Decode(WritePng(many));
  EXPECT_EQ(b.GetTransIndex(), -1);
  EXPECT_TRUE(b.GetInfo().paletteAlpha);
  // The file carries three alphas for 16 entries, and the rest must read as opaque instead of 0.
  const BYTE want[] = {0, 128, 200, 255, 255};
  for (int i = 0; i < 5; i++) EXPECT_EQ(b.GetPaletteColor(i).rgbReserved, want[i]) << i;
  EXPECT_EQ(b.GetPaletteColor(15).rgbReserved, 255);

  // RGB: a transparent colour (16-bit: its high bytes) and index 0.
  for (int depth : {8, 16}) {
    PngSpec rgb = Matrix(PNG_COLOR_TYPE_RGB, depth, false, Trns::kOne, 3);
    // Replaces the colour Matrix chose by one with distinct bytes, so that swapped channels or a
    // low byte taken for the high one would show.
    rgb.trns = png_color_16{0, static_cast<png_uint_16>(depth == 16 ? 0x1234 : 0x12),
                            static_cast<png_uint_16>(depth == 16 ? 0x5678 : 0x56),
                            static_cast<png_uint_16>(depth == 16 ? 0x9ABC : 0x9A), 0};
    CPicture c = Decode(WritePng(rgb));
    EXPECT_TRUE(c.IsTransparent()) << depth;
    EXPECT_EQ(c.GetTransIndex(), 0);
    const RGBQUAD tc = c.GetTransColor();
    EXPECT_EQ(tc.rgbRed, 0x12);
    EXPECT_EQ(tc.rgbGreen, 0x56);
    EXPECT_EQ(tc.rgbBlue, 0x9A);
  }

  // Grey: the level is the index, cut to 8 bits like the samples.
  for (auto [depth, level, index] : {std::tuple{4, 9, 9}, {16, 0xABCD, 0xAB}, {2, 3, 3}}) {
    PngSpec grey = Matrix(PNG_COLOR_TYPE_GRAY, depth, false, Trns::kOne, 4);
    grey.trns.gray = static_cast<png_uint_16>(level);
    CPicture g = Decode(WritePng(grey));
    // At 16 bits 0xABCD is cut to 0xAB, the same cut the samples get, so index and pixels still
    // agree. Levels of 2 and 4 bits are used as they are.
    EXPECT_EQ(g.GetTransIndex(), index) << depth;
  }
}

TEST(Png, TwoBitGreyWidensToFourBits) {
  PngSpec s;
  s.width = 7;
  s.height = 2;
  s.colorType = PNG_COLOR_TYPE_GRAY;
  s.bitDepth = 2;
  s.samples = {0, 1, 2, 3, 3, 2, 1, 1, 1, 0, 0, 2, 2, 3};
  for (bool interlaced : {false, true}) {
    s.interlaced = interlaced;
    CPicture pic = Decode(WritePng(s));
    ASSERT_TRUE(pic.IsValid());
    EXPECT_EQ(pic.GetBpp(), 4);
    // The palette carries the widening: levels 0 to 3 show as 0, 85, 170 and 255, while the stored
    // indices keep the file's own values.
    for (int i = 0; i < 4; i++) EXPECT_EQ(pic.GetPaletteColor(i).rgbGreen, i * 85);
    for (int y = 0; y < 2; y++)
      for (int x = 0; x < 7; x++) EXPECT_EQ(pic.GetPixelIndex(x, 1 - y), s.samples[y * 7 + x]) << x << "," << y;
  }
}

TEST(Png, InterlacedRgbaEqualsItsTwin) {
  PngSpec s;
  s.width = 37;
  // Neither 37 nor 19 divides by 8, so the interlace passes end in partial blocks.
  s.height = 19;
  s.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
  uint32_t seed = 5;
  // 37 * 19 * 4 = 2812 random bytes. Both files share them, so any difference comes from the
  // interlacing.
  for (int i = 0; i < 37 * 19 * 4; i++) s.samples.push_back(static_cast<uint16_t>(Next(seed) & 0xFF));
  CPicture flat = Decode(WritePng(s));
  s.interlaced = true;
  CPicture adam7 = Decode(WritePng(s));
  ASSERT_TRUE(flat.IsValid() && adam7.IsValid());
  EXPECT_EQ(adam7.GetCodecOption(CPICTURE_FORMAT_PNG), 1u);
  EXPECT_EQ(flat.GetCodecOption(CPICTURE_FORMAT_PNG), 0u);
  EXPECT_EQ(fx::Diff(fx::FromPicture(adam7), fx::FromPicture(flat)), "");
  // And the samples themselves, top-left pixel.
  const RGBQUAD c = adam7.GetPixelColor(0, 18, true);
  EXPECT_EQ(c.rgbRed, s.samples[0]);
  EXPECT_EQ(c.rgbGreen, s.samples[1]);
  EXPECT_EQ(c.rgbBlue, s.samples[2]);
  EXPECT_EQ(c.rgbReserved, s.samples[3]);
}

// Metre values are multiplied by 0.0254 and rounded: 11811 gives 300, and 0x7FFFFFFF gives
// 54546085 without overflowing. With an unknown unit the numbers are taken as dots per inch.
TEST(Png, Resolution) {
  struct Case {
    png_uint_32 x, y;
    int unit;
    long dpiX, dpiY;
  } cases[] = {
      {3780, 11811, PNG_RESOLUTION_METER, 96, 300},
      {72, 150, PNG_RESOLUTION_UNKNOWN, 72, 150},
      {0x7FFFFFFF, 1, PNG_RESOLUTION_METER, 54546085, 96},  // 1 per metre rounds to 0: the default
  };
  for (const Case& c : cases) {
    PngSpec s = Matrix(PNG_COLOR_TYPE_GRAY, 8, false, Trns::kNone, 6);
    s.phys = true;
    s.physX = c.x;
    s.physY = c.y;
    s.physUnit = c.unit;
    CPicture pic = Decode(WritePng(s));
    EXPECT_EQ(pic.GetXDPI(), c.dpiX) << c.x;
    EXPECT_EQ(pic.GetYDPI(), c.dpiY) << c.y;
  }
}

TEST(Png, BadAndShortFiles) {
  Bytes file = WritePng(Matrix(PNG_COLOR_TYPE_RGB_ALPHA, 8, true, Trns::kNone, 7));
  // Cut inside the pixel data: libpng asks for more than there is.
  Bytes cut(file.begin(), file.begin() + file.size() - 40);
  CPicture pic = Decode(cut);
  EXPECT_FALSE(pic.IsValid());
  EXPECT_STREQ(pic.GetLastError(), "Read Error");

  // Every cut and a corrupted header fail cleanly, never half a success.
  for (size_t n = 0; n < file.size(); n += 7) {
    Bytes c(file.begin(), file.begin() + n);
    c.shrink_to_fit();
    CPicture p(c.empty() ? nullptr : c.data(), static_cast<DWORD>(c.size()), CPICTURE_FORMAT_PNG);
    EXPECT_FALSE(p.IsValid()) << n;
  }
  Bytes bad = file;
  bad[20] ^= 0x40;  // width, under the header's CRC
  CPicture q = Decode(bad);
  EXPECT_FALSE(q.IsValid());
  EXPECT_STRNE(q.GetLastError(), "");
}

TEST(Png, DimensionsOnlyAndTheTrialOrder) {
  PngSpec s = Matrix(PNG_COLOR_TYPE_PALETTE, 8, false, Trns::kNone, 8);
  Bytes file = WritePng(s);
  CPicture dims;
  dims.SetEscape(-1);
  ASSERT_TRUE(dims.Decode(file.data(), static_cast<DWORD>(file.size()), CPICTURE_FORMAT_PNG));
  EXPECT_EQ(dims.GetWidth(), 13u);
  EXPECT_EQ(dims.GetHeight(), 11u);
  EXPECT_FALSE(dims.IsValid());
  EXPECT_EQ(dims.GetType(), CPICTURE_FORMAT_PNG);

  // Only the chunks before the image data are needed for that.
  const std::string idat = "IDAT";
  const size_t at = std::string(file.begin(), file.end()).find(idat);
  ASSERT_NE(at, std::string::npos);
  // The head ends right after the letters IDAT, so the chunk is announced but has no data. A
  // decoder that touched the pixels would run out of file here.
  Bytes head(file.begin(), file.begin() + at + 4);
  CPicture early;
  early.SetEscape(-1);
  EXPECT_TRUE(early.Decode(head.data(), static_cast<DWORD>(head.size()), CPICTURE_FORMAT_PNG));

  CPicture any = Decode(file, CPICTURE_FORMAT_UNKNOWN);
  ASSERT_TRUE(any.IsValid());
  EXPECT_EQ(any.GetType(), CPICTURE_FORMAT_PNG);
}

TEST(Png, HostileSizesAreRefusedBeforeAllocation) {
  struct Case {
    png_uint_32 w, h;
    int colorType;
    const char* error;
  } cases[] = {
      {60000, 60000, PNG_COLOR_TYPE_RGB_ALPHA, "CPICTURE_MAX_MEMORY exceeded"},
      {1, 0x7FFFFFFF, PNG_COLOR_TYPE_GRAY, "Invalid IHDR data"},  // beyond libpng's own limit
  };
  for (const Case& c : cases) {
    // The signature, the header chunk and the start of an image data chunk:
    // all a decoder reads before its pixels. Made by hand, as libpng writes no such header.
    Bytes file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13};
    // The chunk's type and its 13 data bytes, with the sizes high byte first. The length field
    // stays outside, as the checksum does not cover it.
    const Bytes ihdr = {'I', 'H', 'D', 'R', static_cast<uint8_t>(c.w >> 24), static_cast<uint8_t>(c.w >> 16),
                        static_cast<uint8_t>(c.w >> 8), static_cast<uint8_t>(c.w), static_cast<uint8_t>(c.h >> 24),
                        static_cast<uint8_t>(c.h >> 16), static_cast<uint8_t>(c.h >> 8), static_cast<uint8_t>(c.h),
                        8, static_cast<uint8_t>(c.colorType), 0, 0, 0};
    file.insert(file.end(), ihdr.begin(), ihdr.end());
    // The checksum has to be right, or the header would be refused for that and the size check
    // would not be reached.
    const uLong crc = crc32(0, ihdr.data(), static_cast<uInt>(ihdr.size()));
    for (int shift : {24, 16, 8, 0}) file.push_back(static_cast<uint8_t>(crc >> shift));
    file.insert(file.end(), {0, 0, 0, 10, 'I', 'D', 'A', 'T'});
    CPicture pic = Decode(file);
    EXPECT_FALSE(pic.IsValid()) << c.w;
    // The announced 10 bytes of image data are missing, so the text must name the size; a read
    // error would mean the decoder had gone on to the pixels.
    EXPECT_STREQ(pic.GetLastError(), c.error);
  }
}

// The sink is a plain function without a context argument, so the texts are collected in a global,
// copied into strings.
std::vector<std::string> g_warnings;
void Collect(const char* text) { g_warnings.push_back(text); }

// A short file whose text chunk claims about a gigabyte: refused, never
// allocated (the fuzz seed huge_chunk_length.png guards the same under the
// smoke's malloc limit).
TEST(Png, AnOversizedTextChunkIsNeverAllocated) {
  if (!heapprobe::kAvailable) GTEST_SKIP() << "needs the sanitizer's allocator hooks";
  Bytes file = WritePng(Matrix(PNG_COLOR_TYPE_GRAY, 8, false, Trns::kNone, 9));
  // The signature takes 8 bytes and the header chunk 25: length 4, type 4, data 13 and checksum 4.
  const size_t afterHeader = 8 + 25;
  // The length field claims 0x4B474425 bytes, about 1.26 billion, and four bytes of text follow
  // the type.
  const Bytes huge = {0x4B, 0x47, 0x44, 0x25, 't', 'E', 'X', 't', 'd', 'a', 't', 'e'};
  file.insert(file.begin() + afterHeader, huge.begin(), huge.end());
  file.resize(afterHeader + huge.size() + 16);
  size_t largest = 0;
  // Starts as true so that the check below fails unless the decode really ran and refused the
  // file.
  bool valid = true;
  {
    // libpng's buffers are reached only through the allocator.
    heapprobe::LargestBlock watch;
    valid = Decode(file).IsValid();
    // Must be read while the watch is alive. Its scope covers just the decode, so the test's own
    // buffers stay out of the figure.
    largest = watch.bytes();
  }
  EXPECT_FALSE(valid);
  // 64 MiB leaves ample room for decoding a 13 x 11 picture, yet stays far below the size the
  // chunk claims.
  EXPECT_LT(largest, size_t{64} << 20);
}

TEST(Png, WarningsGoToTheSink) {
  Bytes file = WritePng(Matrix(PNG_COLOR_TYPE_GRAY, 8, false, Trns::kNone, 9));
  // A text chunk with a wrong CRC, before the image data: libpng drops it with a warning.
  const Bytes text = {0, 0, 0, 3, 't', 'E', 'X', 't', 'a', 0, 'b', 1, 2, 3, 4};
  // 33 is the signature and header chunk, 8 + 25 bytes, so the text chunk lands directly behind
  // the header.
  file.insert(file.begin() + 33, text.begin(), text.end());
  CPicturePNG::SetWarningSink(Collect);
  CPicture pic = Decode(file);
  // The sink is removed before the checks, so a failed one cannot leave it set for later tests.
  CPicturePNG::SetWarningSink(nullptr);
  // Text is optional in PNG, so a damaged text chunk costs a warning and not the picture.
  EXPECT_TRUE(pic.IsValid()) << pic.GetLastError();
  // Has to be fatal, since the next line reads the first entry.
  ASSERT_FALSE(g_warnings.empty());
  EXPECT_NE(g_warnings[0].find("CRC"), std::string::npos) << g_warnings[0];
}

}  // namespace
