/*
 * Exercises the in-memory picture class through its public calls, from creation and pixel access
 * to ownership and the choice of a decoder. Most tests build a tiny picture, change it, and read
 * the result back through accessors and often through the raw bitmap bytes, so the memory layout
 * is pinned along with the values. Rows are stored bottom-up: y = 0 is the bottom row, and
 * GetBits(0) points at its first byte. The decoding tests feed short files from memory and compare
 * exact error texts. The tests share no state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "image/picture.h"
#include "tests/image/fixtures.h"

namespace {

// Requested depths are rounded up to 1, 4, 8 or 24 bits, except that 0 gives 1 and 32 gives 24.
// Rows are padded to a multiple of 4 bytes: 33 one-bit pixels need 5 bytes and take 8, and three
// 24-bit pixels need 9 and take 12.
TEST(Picture, CreateMapsBitDepthsAndPadsRows) {
  struct Case {
    DWORD width, bits;
    WORD bpp;
    DWORD colours, rowBytes;
  } cases[] = {
      {1, 1, 1, 2, 4},     {1, 24, 24, 0, 4},   {33, 1, 1, 2, 8},   {7, 2, 4, 16, 4},  {9, 4, 4, 16, 8},
      {5, 5, 8, 256, 8},   {3, 16, 24, 0, 12},  {3, 32, 24, 0, 12}, {0x401, 8, 8, 256, 0x404},
      {5, 0, 1, 2, 4},
  };
  for (const Case& c : cases) {
    CPicture pic;
    ASSERT_NE(pic.Create(c.width, 3, c.bits, CPICTURE_FORMAT_BMP), nullptr) << c.width << "x" << c.bits;
    EXPECT_EQ(pic.GetBpp(), c.bpp);
    EXPECT_EQ(pic.GetNumColors(), c.colours);
    EXPECT_EQ(pic.GetEffWidth(), c.rowBytes);
    // Header, four bytes per palette entry, then three rows. For 33 pixels at 1 bit that is 40 + 8
    // + 24 = 72.
    EXPECT_EQ(pic.GetSize(), 40 + c.colours * 4 + c.rowBytes * 3);
    EXPECT_EQ(pic.GetBits(1), pic.GetBits(0) + c.rowBytes);
    // Rows 0 to 2 exist, so row 3 is the first one out of range and gives null.
    EXPECT_EQ(pic.GetBits(3), nullptr);
    // New pixels are black, not whatever the allocator left.
    for (DWORD i = 0; i < c.rowBytes * 3; i++) ASSERT_EQ(pic.GetBits(0)[i], 0);
    const BITMAPINFOHEADER* h = reinterpret_cast<const BITMAPINFOHEADER*>(pic.GetDIB());
    EXPECT_EQ(h->biSize, 40u);
    EXPECT_EQ(h->biBitCount, c.bpp);
    EXPECT_EQ(h->biSizeImage, c.rowBytes * 3);
  }
}

TEST(Picture, CreateRefusesEmptyAndOversizedImages) {
  struct Case {
    DWORD w, h, bits;
    const char* error;
  } cases[] = {
      {0, 10, 8, "CPicture::Create : width and height must be greater than zero"},
      {10, 0, 8, "CPicture::Create : width and height must be greater than zero"},
      {16384, 16384, 24, "CPICTURE_MAX_MEMORY exceeded"},
      // Few bits, but padded rows of 4 bytes each: 4 GiB.
      {1, 1u << 30, 1, "CPICTURE_MAX_MEMORY exceeded"},
      {1u << 31, 1, 1, "CPICTURE_MAX_MEMORY exceeded"},
      {0xFFFFFFFF, 0xFFFFFFFF, 24, "CPICTURE_MAX_MEMORY exceeded"},
      {65536, 4097, 8, "CPICTURE_MAX_MEMORY exceeded"},
  };
  // Several of these sizes would look harmless after an overflow: 2^30 rows of 4 bytes come to 0
  // in 32 bits, and 0xFFFFFFFF squared times 3 bytes does not fit 64 bits. The size check has to
  // hold without wrapping.
  for (const Case& c : cases) {
    CPicture pic;
    EXPECT_EQ(pic.Create(c.w, c.h, c.bits), nullptr) << c.w << "x" << c.h;
    EXPECT_STREQ(pic.GetLastError(), c.error);
    EXPECT_FALSE(pic.IsValid());
  }
  // 65536 x 4096 one-byte pixels are 2^28 bytes. One row more is refused in the table above, so
  // the bound itself is allowed.
  CPicture atLimit;
  EXPECT_NE(atLimit.Create(65536, 4096, 8), nullptr);  // exactly 256 MiB
}

TEST(Picture, PixelIndexLayoutsAndOutsideReads) {
  for (WORD bpp : {1, 4, 8}) {
    CPicture pic(11, 3, bpp, CPICTURE_FORMAT_BMP);
    // The largest index of the depth: 1, 15 or 255. Masking with it keeps the test pattern in
    // range, while the shift of 3 per row makes a mixed-up row show.
    const BYTE top = static_cast<BYTE>((1 << bpp) - 1);
    for (long y = 0; y < 3; y++)
      for (long x = 0; x < 11; x++) pic.SetPixelIndex(x, y, static_cast<BYTE>((x + 3 * y) & top));
    for (long y = 0; y < 3; y++)
      for (long x = 0; x < 11; x++) ASSERT_EQ(pic.GetPixelIndex(x, y), (x + 3 * y) & top) << bpp;
    // Column 0 sits in the high bits of the first byte of the bottom row.
    BYTE first = pic.GetBits(0)[0];
    EXPECT_EQ(bpp == 8 ? first : first >> (8 - bpp), 0);
    // The second pixel is bit 6 of the first byte at 1 bit, the low half of that byte at 4 bits,
    // and a byte of its own at 8 bits.
    EXPECT_EQ(bpp == 1 ? (first >> 6) & 1 : bpp == 4 ? first & 15 : pic.GetBits(0)[1], 1);
    // Outside: the transparent index once there is one.
    pic.SetTransIndex(1);
    EXPECT_EQ(pic.GetPixelIndex(-1, 0), 1);
    // Column 11 is the first past the right edge, where the row's padding still provides memory;
    // the answer must come from the bounds check and not from those bytes.
    EXPECT_EQ(pic.GetPixelIndex(11, 0), 1);
    // Writes outside change no byte, not even the padding at a row's end.
    const std::vector<BYTE> before(pic.GetBits(0), pic.GetBits(0) + pic.GetHeader().biSizeImage);
    // Column 11 falls into the padding at all three depths. Column 31 is the last padding bit of a
    // row at 1 bit, but at 8 bits it would be a pixel of the third row.
    for (auto [x, y] : {std::pair{11L, 0L}, {0L, -1L}, {-1L, 1L}, {0L, 3L}, {31L, 0L}}) pic.SetPixelIndex(x, y, top);
    EXPECT_EQ(std::vector<BYTE>(pic.GetBits(0), pic.GetBits(0) + pic.GetHeader().biSizeImage), before) << bpp;
  }
}

TEST(Picture, PixelColoursAndAlpha) {
  CPicture pic(2, 2, 24, CPICTURE_FORMAT_BMP);
  // Without the alpha argument the 99 in the reserved byte is ignored. RGBQUAD lists blue first,
  // so this colour has red 30.
  pic.SetPixelColor(1, 0, RGBQUAD{10, 20, 30, 99});
  RGBQUAD c = pic.GetPixelColor(1, 0);
  EXPECT_EQ(c.rgbBlue, 10);
  EXPECT_EQ(c.rgbGreen, 20);
  EXPECT_EQ(c.rgbRed, 30);
  EXPECT_EQ(pic.GetBits(0)[3], 10);  // blue first
  // A new alpha plane starts fully opaque, so adding one does not change how the picture looks.
  ASSERT_TRUE(pic.AlphaCreate());
  EXPECT_EQ(pic.AlphaGet(0, 0), 255);
  pic.SetPixelColor(0, 1, RGBQUAD{1, 2, 3, 77}, true);
  EXPECT_EQ(pic.AlphaGet(0, 1), 77);
  EXPECT_EQ(pic.GetPixelColor(0, 1, true).rgbReserved, 77);
  EXPECT_EQ(pic.AlphaGet(5, 5), 0);
  pic.AlphaInvert();
  // Inverting replaces a by 255 - a, and 255 - 77 = 178.
  EXPECT_EQ(pic.AlphaGet(0, 1), 178);
  // Outside a true-colour image without transparency: the colour of pixel (0, 0).
  EXPECT_EQ(pic.GetPixelColor(-1, -1, false).rgbRed, pic.GetPixelColor(0, 0, false).rgbRed);
  EXPECT_EQ(pic.BlindGetPixelPointer(1, 0), pic.GetBits(0) + 3);

  CPicture pal(2, 1, 8);
  // Pixels below 24 bits have no three-byte colour to point at, so the result is null.
  EXPECT_EQ(pal.BlindGetPixelPointer(0, 0), nullptr);
  pal.SetPaletteColor(5, 200, 100, 50, 7);
  pal.SetPixelIndex(1, 0, 5);
  RGBQUAD p = pal.GetPixelColor(1, 0);
  EXPECT_EQ(p.rgbRed, 200);
  EXPECT_EQ(p.rgbReserved, 7);
  // A colour set on a palette image becomes the nearest entry.
  pal.SetPixelColor(0, 0, RGBQUAD{52, 99, 201, 0});
  // The colour set was red 201, green 99, blue 52, as RGBQUAD starts with blue. Entry 5 holds 200,
  // 100, 50 and is off by 1, 1 and 2.
  EXPECT_EQ(pal.GetPixelIndex(0, 0), 5);
}

TEST(Picture, NearestIndexTakesTheFirstOfEqualsAndCaches) {
  // The reds rise in steps of 16 from 0 to 0xF0, then entries 7 and 9 are made equal so that the
  // tie rule can be seen: the lower index wins.
  CPicture pic(1, 1, 4);
  for (BYTE i = 0; i < 16; i++) pic.SetPaletteColor(i, static_cast<BYTE>(i * 16), 0, 0);
  pic.SetPaletteColor(7, 1, 2, 3);
  pic.SetPaletteColor(9, 1, 2, 3);
  EXPECT_EQ(pic.GetNearestIndex(RGBQUAD{3, 2, 1, 0}), 7);
  EXPECT_EQ(pic.GetNearestIndex(RGBQUAD{0, 0, 0x41, 0}), 4);  // nearest of 0x40 and 0x50
  // The same colour again is answered from the cache: a palette change drops it.
  EXPECT_EQ(pic.GetNearestIndex(RGBQUAD{0, 0, 0x41, 0}), 4);
  pic.SetPaletteColor(12, 0x41, 0, 0);
  // Entry 4 was the answer a moment ago. Entry 12 now matches exactly, so a stale cache would show
  // up here as 4.
  EXPECT_EQ(pic.GetNearestIndex(RGBQUAD{0, 0, 0x41, 0}), 12);
  // The search stops at the important colours.
  pic.SetClrImportant(3);
  EXPECT_EQ(pic.GetHeader().biClrImportant, 3u);
  pic.SetPaletteColor(0, 0, 0, 0);
  // Entry 15 holds 0xF0 exactly, but with three important colours just entries 0 to 2 are
  // searched. Their reds are 0, 0x10 and 0x20, so index 2 is nearest.
  EXPECT_EQ(pic.GetNearestIndex(RGBQUAD{0, 0, 0xF0, 0}), 2);
  CPicture none(1, 1, 24);
  EXPECT_EQ(none.GetNearestIndex(RGBQUAD{1, 1, 1, 0}), 0);
}

TEST(Picture, PaletteSetters) {
  CPicture pic(1, 1, 4);
  const BYTE reds[3] = {10, 20, 30};
  pic.SetPalette(3, reds);  // greens and blues from the reds
  EXPECT_EQ(pic.GetPaletteColor(2).rgbBlue, 30);
  EXPECT_EQ(pic.GetPaletteColor(2).rgbGreen, 30);
  const PicRGB rgb[2] = {{1, 2, 3}, {4, 5, 6}};
  pic.SetPalette(rgb, 2);
  EXPECT_EQ(pic.GetPaletteColor(1).rgbRed, 4);
  EXPECT_EQ(pic.GetPaletteColor(1).rgbBlue, 6);
  RGBQUAD big[300] = {};
  big[15] = RGBQUAD{9, 9, 9, 0};
  pic.SetPalette(big, 300);  // at most the palette's 16 entries
  EXPECT_EQ(pic.GetPaletteColor(15).rgbRed, 9);
  // Reading a palette entry past either end gives a zero colour instead of failing.
  EXPECT_EQ(pic.GetPaletteColor(16).rgbRed, 0);
  EXPECT_EQ(pic.GetPaletteColor(-1).rgbRed, 0);
  EXPECT_EQ(pic.GetPaletteSize(), 64u);
  pic.SetGrayPalette();
  EXPECT_EQ(pic.GetPaletteColor(15).rgbGreen, 255);
  // The ramp spreads 0 to 255 over 16 entries, a step of 255 / 15 = 17. With 256 entries the step
  // is 1, which is why the 8-bit ramp below does count as grey scale.
  EXPECT_EQ(pic.GetPaletteColor(1).rgbGreen, 17);
  EXPECT_FALSE(pic.IsGrayScale());  // grey, but entry i is not (i, i, i)
  CPicture grey(1, 1, 8);
  grey.SetGrayPalette();
  EXPECT_TRUE(grey.IsGrayScale());
}

// Below 8 bits a count that is too large is cut to the palette size, so 20 becomes 16. At 8 bits
// 300 becomes 0, which in a bitmap header means that all colours matter.
TEST(Picture, ClrImportantIsBoundedByTheDepth) {
  struct Case {
    DWORD bpp, n, want;
  } cases[] = {{1, 5, 2}, {4, 20, 16}, {8, 200, 200}, {8, 300, 0}, {4, 0, 0}};
  for (const Case& c : cases) {
    CPicture pic(1, 1, c.bpp);
    pic.SetClrImportant(c.n);
    EXPECT_EQ(pic.GetHeader().biClrImportant, c.want) << c.bpp << " " << c.n;
  }
}

TEST(Picture, Transparency) {
  CPicture pic(1, 1, 8);
  EXPECT_FALSE(pic.IsTransparent());
  // An index past the 256 entries falls back to 0. Negative 1 is the one that means no
  // transparency, and it is kept as it is.
  pic.SetTransIndex(300);
  EXPECT_EQ(pic.GetTransIndex(), 0);
  pic.SetTransIndex(-1);
  EXPECT_EQ(pic.GetTransIndex(), -1);
  pic.SetPaletteColor(4, 1, 2, 3);
  pic.SetTransIndex(4);
  EXPECT_TRUE(pic.IsTransparent());
  EXPECT_EQ(pic.GetTransColor().rgbRed, 1);
  CPicture rgb(1, 1, 24);
  rgb.SetTransColor(RGBQUAD{7, 8, 9, 200});
  EXPECT_EQ(rgb.GetTransColor().rgbBlue, 7);
  // The reserved byte given with a transparent colour is dropped: 200 goes in and 0 comes out.
  EXPECT_EQ(rgb.GetTransColor().rgbReserved, 0);
}

TEST(Picture, SettingsAndTypes) {
  CPicture pic;
  EXPECT_EQ(pic.GetXDPI(), 96);
  // The header stores pixels per metre: 96 / 0.0254 is 3779.5, rounded to 3780, and 300 / 0.0254
  // rounds to 11811.
  EXPECT_EQ(pic.GetHeader().biXPelsPerMeter, 3780);
  pic.SetXDPI(0);
  EXPECT_EQ(pic.GetXDPI(), 96);
  pic.SetYDPI(300);
  EXPECT_EQ(pic.GetHeader().biYPelsPerMeter, 11811);
  EXPECT_EQ(pic.GetJpegQuality(), 90);
  EXPECT_EQ(pic.GetTransIndex(), -1);
  for (DWORD t : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 9u, 11u, 12u}) EXPECT_TRUE(pic.SetType(t)) << t;
  // The loop above left a valid type behind, so the 0 read here shows that a refused type also
  // clears the one set before.
  for (DWORD t : {0u, 8u, 10u, 13u, 17u}) {
    EXPECT_FALSE(pic.SetType(t)) << t;
    EXPECT_EQ(pic.GetType(), 0u);
  }
  pic.SetCodecOption(5, CPICTURE_FORMAT_WBMP);
  pic.SetCodecOption(6, CPICTURE_FORMAT_JPC);
  EXPECT_EQ(pic.GetCodecOption(CPICTURE_FORMAT_WBMP), 5u);
  EXPECT_EQ(pic.GetCodecOption(CPICTURE_FORMAT_JPC), 6u);
  pic.SetType(CPICTURE_FORMAT_WBMP);
  // Options are kept per format. Without an argument the getter uses the current type, so it finds
  // the 5 stored for WBMP before that type was chosen.
  EXPECT_EQ(pic.GetCodecOption(), 5u);
  EXPECT_EQ(pic.mj_ntohl(0x01020304), 0x01020304u);
}

// The value is cut to the depth and repeated through the byte: 0x35 at 4 bits keeps its low half,
// 5, and fills with 0x55. The padding is filled as well, as the loop runs over whole padded rows.
TEST(Picture, ClearFillsEveryDepth) {
  struct Case {
    DWORD bpp;
    BYTE value, byte;
  } cases[] = {{1, 3, 0xFF}, {1, 0, 0}, {4, 0x35, 0x55}, {8, 0x35, 0x35}, {24, 7, 7}};
  for (const Case& c : cases) {
    CPicture pic(3, 2, c.bpp);
    pic.Clear(c.value);
    for (DWORD i = 0; i < pic.GetEffWidth() * 2; i++) ASSERT_EQ(pic.GetBits(0)[i], c.byte) << c.bpp;
  }
}

// Frames are images of their own, owned through the array; copies, transfers
// and ghosts keep that ownership straight (ASan reports any double free).
TEST(Picture, CopyTransferAndGhostOwnership) {
  CPicture src(4, 3, 8, CPICTURE_FORMAT_GIF);
  src.SetPixelIndex(2, 1, 9);
  src.SetPaletteColor(9, 1, 2, 3);
  src.AlphaCreate();
  src.AlphaSet(2, 1, 33);
  src.SelectionCreate();

  CPicture full(src);
  EXPECT_EQ(full.GetPixelIndex(2, 1), 9);
  EXPECT_EQ(full.AlphaGet(2, 1), 33);
  EXPECT_TRUE(full.SelectionIsValid());
  EXPECT_NE(full.GetDIB(), src.GetDIB());

  // With all three flags off, the size and palette are still copied, but the pixels start at 0 and
  // neither alpha nor selection comes along.
  CPicture bare(src, false, false, false);
  EXPECT_EQ(bare.GetPixelIndex(2, 1), 0);
  EXPECT_EQ(bare.GetPaletteColor(9).rgbBlue, 3);
  EXPECT_FALSE(bare.AlphaIsValid());
  EXPECT_FALSE(bare.SelectionIsValid());

  CPicture taker;
  BYTE* dib = full.GetDIB();
  // A transfer hands over the bitmap itself: the address stays the same, and the source is left
  // empty with width 0.
  ASSERT_TRUE(taker.Transfer(full));
  EXPECT_EQ(taker.GetDIB(), dib);
  EXPECT_FALSE(full.IsValid());
  EXPECT_EQ(full.GetWidth(), 0u);

  {
    // A ghost looks at another picture's bitmap without owning it, so it refuses to destroy or
    // recreate it. The inner scope ends both ghosts before the owner is read again.
    CPicture ghost;
    ghost.Ghost(&taker);
    EXPECT_EQ(ghost.GetDIB(), dib);
    EXPECT_FALSE(ghost.Destroy());
    EXPECT_FALSE(ghost.DestroyFrames());
    EXPECT_EQ(ghost.Create(2, 2, 8), nullptr);
    CPicture copyOfGhost(ghost);
    EXPECT_EQ(copyOfGhost.GetDIB(), dib);  // a ghost's copy is a ghost
  }
  EXPECT_EQ(taker.GetPixelIndex(2, 1), 9);  // the ghosts freed nothing
  EXPECT_EQ(taker.GetFrame(0), nullptr);
}

TEST(Picture, DecodeTypeCodes) {
  const BYTE junk[16] = {1, 2, 3};
  struct Case {
    DWORD type;
    const char* error;
  } cases[] = {
      // No decoder in this build, or no decoder at all.
      {CPICTURE_FORMAT_PCX, "Decode: Unknown or wrong format"},
      {CPICTURE_FORMAT_WMF, "Decode: Unknown or wrong format"},
      {CPICTURE_FORMAT_MNG, "Decode: Unknown or wrong format"},
      {99, "Decode: Unknown or wrong format"},
      {CPICTURE_FORMAT_UNKNOWN, "Decode: Unknown or wrong format"},
      // Built decoders keep their own texts.
      {CPICTURE_FORMAT_BMP, "Error reading BMP info"},
      {CPICTURE_FORMAT_WBMP, "Unsupported WBMP type"},
      {CPICTURE_FORMAT_GIF, ""},
      {CPICTURE_FORMAT_JPG, "Not a JPEG file: starts with 0x01 0x02"},
      {CPICTURE_FORMAT_TIF, "Error encountered while opening TIFF file"},
      {CPICTURE_FORMAT_JP2, "error: unknowm format"},
      {CPICTURE_FORMAT_JPC, "error: unknowm format"},
      {CPICTURE_FORMAT_PNG, "Not a PNG file"},
      {CPICTURE_FORMAT_ICO, ""},
      {CPICTURE_FORMAT_TGA, "Not a TGA"},
  };
  for (const Case& c : cases) {
    CPicture pic(junk, sizeof(junk), c.type);
    EXPECT_FALSE(pic.IsValid()) << c.type;
    EXPECT_EQ(pic.GetWidth(), 0u) << c.type;
    // The exact text shows which path refused the data. An unknown type ends with the general
    // message, while GIF and ICO fail without a text.
    EXPECT_STREQ(pic.GetLastError(), c.error) << c.type;
  }
  CPicture pic;
  // The cast picks the overload that takes a file object, as a bare nullptr would not say which
  // pointer is meant.
  EXPECT_FALSE(pic.Decode(static_cast<CPicFile*>(nullptr), CPICTURE_FORMAT_BMP));
  EXPECT_STREQ(pic.GetLastError(), "null file handler");
}

TEST(Picture, UnknownTypeTriesEachDecoderAndNamesTheOneFound) {
  fx::Gif gif;
  gif.width = gif.height = 2;
  gif.global = {{0, 0, 0}, {255, 255, 255}};
  gif.frames.push_back(fx::Frame(0, 0, 2, 2, {0, 1, 1, 0}));
  fx::Bytes file = fx::Encode(gif);
  CPicture pic(file.data(), static_cast<DWORD>(file.size()), CPICTURE_FORMAT_UNKNOWN);
  ASSERT_TRUE(pic.IsValid()) << pic.GetLastError();
  // On success the picture takes the type of the decoder that accepted the file, not the unknown
  // type it was asked with.
  EXPECT_EQ(pic.GetType(), CPICTURE_FORMAT_GIF);

  fx::Bytes wbmp = fx::Wbmp(3, 1, {1, 0, 1});
  CPicture w(wbmp.data(), static_cast<DWORD>(wbmp.size()), CPICTURE_FORMAT_UNKNOWN);
  ASSERT_TRUE(w.IsValid());
  EXPECT_EQ(w.GetType(), CPICTURE_FORMAT_WBMP);

  // A failed decode leaves the image as it was.
  const BYTE junk[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_FALSE(pic.Decode(junk, sizeof(junk), CPICTURE_FORMAT_UNKNOWN));
  EXPECT_TRUE(pic.IsValid());
  EXPECT_EQ(pic.GetType(), CPICTURE_FORMAT_GIF);
}

TEST(Picture, DimensionsOnly) {
  fx::Bytes wbmp = fx::Wbmp(300, 2, std::vector<uint8_t>(600, 1));
  CPicture pic;
  // An escape value of -1, set before decoding, asks for the sizes alone. Decode then returns true
  // although the picture has no pixels, so IsValid must not be used to judge success in this mode.
  pic.SetEscape(-1);
  ASSERT_TRUE(pic.Decode(wbmp.data(), static_cast<DWORD>(wbmp.size()), CPICTURE_FORMAT_WBMP));
  EXPECT_EQ(pic.GetWidth(), 300u);
  EXPECT_EQ(pic.GetHeight(), 2u);
  EXPECT_FALSE(pic.IsValid());
  // A failing file is a failure, even though the decoder was given the type.
  const BYTE bad[] = {1, 0, 3, 3};
  CPicture other;
  other.SetType(CPICTURE_FORMAT_WBMP);
  other.SetEscape(-1);
  EXPECT_FALSE(other.Decode(bad, sizeof(bad), CPICTURE_FORMAT_WBMP));
}

}  // namespace
