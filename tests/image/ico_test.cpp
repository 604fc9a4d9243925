// Icon and cursor files written here: bitmaps with AND masks and PNG entries.
#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <string>
#include <vector>

#include "image/picture.h"
#include "tests/image/fixtures.h"

namespace {

using fx::Bytes;

struct IcoImage {
  int width = 1, height = 1, bpp = 8;
  std::vector<RGBQUAD> palette;
  std::vector<uint32_t> px;    // top-down: an index, 0xRRGGBB or 0xAARRGGBB
  std::vector<uint8_t> mask;   // top-down, 1 = transparent; empty: nothing masked
  bool withMask = true;        // false: the data ends before the mask
  int64_t clrUsed = -1;
  Bytes png;                   // not empty: the entry is this PNG
  bool zeroSize = false;       // the directory says 0 × 0
};

Bytes Data(const IcoImage& im) {
  if (!im.png.empty()) return im.png;
  fx::Bmp m;
  m.width = im.width;
  m.height = im.height;
  m.bpp = im.bpp;
  m.px = im.px;
  m.palette = im.palette;
  m.fileHeader = false;
  m.clrUsed = im.clrUsed;
  Bytes out = fx::Encode(m);
  if (im.clrUsed > static_cast<int64_t>(im.palette.size())) {
    // The declared entries beyond the palette come before the pixels.
    const size_t at = 40 + im.palette.size() * 4;
    out.insert(out.begin() + static_cast<long>(at), (im.clrUsed - im.palette.size()) * 4, 0xEE);
  }
  if (!im.withMask) return out;
  const size_t row = ((static_cast<size_t>(im.width) + 31) / 32) * 4;
  for (int fy = 0; fy < im.height; fy++) {
    Bytes r(row, 0);
    const int y = im.height - 1 - fy;
    for (int x = 0; x < im.width && !im.mask.empty(); x++)
      if (im.mask[static_cast<size_t>(y) * im.width + x]) r[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    out.insert(out.end(), r.begin(), r.end());
  }
  return out;
}

Bytes Ico(const std::vector<IcoImage>& images, int type = 1) {
  Bytes out;
  fx::Put16(out, 0);
  fx::Put16(out, type);
  fx::Put16(out, static_cast<uint32_t>(images.size()));
  uint32_t offset = 6 + 16 * static_cast<uint32_t>(images.size());
  Bytes body;
  for (const IcoImage& im : images) {
    const Bytes d = Data(im);
    out.push_back(im.zeroSize ? 0 : static_cast<uint8_t>(im.width));
    out.push_back(im.zeroSize ? 0 : static_cast<uint8_t>(im.height));
    out.push_back(0);
    out.push_back(0);
    fx::Put16(out, 1);
    fx::Put16(out, im.bpp);
    fx::Put32(out, static_cast<uint32_t>(d.size()));
    fx::Put32(out, offset + static_cast<uint32_t>(body.size()));
    body.insert(body.end(), d.begin(), d.end());
  }
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// An RGBA PNG through libpng's simplified writer.
Bytes Png(int w, int h, const std::vector<uint32_t>& argb) {
  png_image img;
  memset(&img, 0, sizeof(img));
  img.version = PNG_IMAGE_VERSION;
  img.width = w;
  img.height = h;
  img.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> px;
  for (uint32_t v : argb)
    px.insert(px.end(), {static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v),
                         static_cast<uint8_t>(v >> 24)});
  png_alloc_size_t size = 0;
  png_image_write_to_memory(&img, nullptr, &size, 0, px.data(), 0, nullptr);
  Bytes out(size);
  png_image_write_to_memory(&img, out.data(), &size, 0, px.data(), 0, nullptr);
  out.resize(size);
  return out;
}

CPicture Decode(const Bytes& b, int frame = 0, DWORD type = CPICTURE_FORMAT_ICO) {
  CPicture pic;
  pic.SetFrame(frame);
  pic.Decode(b.data(), static_cast<DWORD>(b.size()), type);
  return pic;
}

std::vector<RGBQUAD> Palette(int n) {
  std::vector<RGBQUAD> p;
  for (int i = 0; i < n; i++) p.push_back(RGBQUAD{static_cast<BYTE>(i * 7), static_cast<BYTE>(i * 3), static_cast<BYTE>(255 - i), 0});
  return p;
}

IcoImage Indexed(int w, int h, int bpp, std::vector<uint32_t> px) {
  IcoImage im;
  im.width = w;
  im.height = h;
  im.bpp = bpp;
  im.palette = Palette(1 << bpp);
  im.px = std::move(px);
  return im;
}

IcoImage TrueColour(int w, int h, int bpp, std::vector<uint32_t> px) {
  IcoImage im;
  im.width = w;
  im.height = h;
  im.bpp = bpp;
  im.px = std::move(px);
  return im;
}

// Colour at (x, y from the top) as 0xAARRGGBB, alpha from the plane or 255.
uint32_t Argb(const CPicture& pic, int x, int y) {
  const RGBQUAD c = pic.GetPixelColor(x, static_cast<long>(pic.GetHeight()) - 1 - y, false);
  const uint32_t a = pic.AlphaIsValid() ? pic.AlphaGet(x, static_cast<long>(pic.GetHeight()) - 1 - y) : 255;
  return a << 24 | c.rgbRed << 16 | c.rgbGreen << 8 | c.rgbBlue;
}

TEST(Ico, ThreeImagesChooseByFrame) {
  const Bytes file = Ico({Indexed(16, 16, 4, std::vector<uint32_t>(256, 3)), Indexed(8, 8, 8, std::vector<uint32_t>(64, 200)),
                          TrueColour(5, 3, 24, {0x102030, 0x405060, 0x708090, 0xA0B0C0, 0xD0E0F0, 1, 2, 3, 4, 5,
                                                6, 7, 8, 9, 0xFFFFFF})});
  const struct {
    int frame;
    DWORD w, h;
    WORD bpp;
  } cases[] = {{0, 16, 16, 4}, {1, 8, 8, 8}, {2, 5, 3, 24}};
  for (const auto& c : cases) {
    CPicture pic = Decode(file, c.frame);
    ASSERT_TRUE(pic.IsValid()) << c.frame;
    EXPECT_EQ(pic.GetType(), CPICTURE_FORMAT_ICO);
    EXPECT_EQ(pic.GetNumFrames(), 3);
    EXPECT_EQ(pic.GetWidth(), c.w);
    EXPECT_EQ(pic.GetHeight(), c.h);
    EXPECT_EQ(pic.GetBpp(), c.bpp);
    EXPECT_FALSE(pic.IsTransparent());
  }
  CPicture third = Decode(file, 2);
  EXPECT_EQ(Argb(third, 0, 0), 0xFF102030u);
  EXPECT_EQ(Argb(third, 4, 2), 0xFFFFFFFFu);

  // Dimensions only: the entry's, without pixels.
  CPicture dims;
  dims.SetEscape(-1);
  dims.SetFrame(1);
  ASSERT_TRUE(dims.Decode(file.data(), static_cast<DWORD>(file.size()), CPICTURE_FORMAT_ICO));
  EXPECT_EQ(dims.GetWidth(), 8u);
  EXPECT_FALSE(dims.IsValid());
  EXPECT_EQ(dims.GetType(), CPICTURE_FORMAT_ICO);

  // Outside the directory: a failure that still reports the count.
  CPicture beyond = Decode(file, 3);
  EXPECT_FALSE(beyond.IsValid());
  EXPECT_EQ(beyond.GetNumFrames(), 3);

  // All frames: each entry decoded, so the count is the count held.
  CPicture all;
  all.SetRetrieveAllFrames(true);
  all.SetFrame(2);
  ASSERT_TRUE(all.Decode(file.data(), static_cast<DWORD>(file.size()), CPICTURE_FORMAT_ICO));
  ASSERT_EQ(all.GetNumFrames(), 3);
  for (int i = 0; i < 3; i++) {
    ASSERT_NE(all.GetFrame(i), nullptr) << i;
    EXPECT_EQ(all.GetFrame(i)->GetWidth(), cases[i].w);
  }
}

TEST(Ico, AllFramesStayWithinTheMemoryLimit) {
  const Bytes file = Ico({Indexed(16, 16, 8, std::vector<uint32_t>(256, 1)), Indexed(16, 16, 8, std::vector<uint32_t>(256, 2)),
                          Indexed(16, 16, 8, std::vector<uint32_t>(256, 3))});
  CPicture one;
  one.SetFrame(0);
  ASSERT_TRUE(one.Decode(file.data(), static_cast<DWORD>(file.size()), CPICTURE_FORMAT_ICO));
  const uint64_t frameBytes = one.GetSize();
  const uint64_t saved = CPictureMemoryLimit();
  // Room for two frames held together, not three: the array ends after the second.
  SetCPictureMemoryLimit(2 * frameBytes + frameBytes / 2);
  CPicture all;
  all.SetRetrieveAllFrames(true);
  const bool ok = all.Decode(file.data(), static_cast<DWORD>(file.size()), CPICTURE_FORMAT_ICO);
  SetCPictureMemoryLimit(saved);
  ASSERT_TRUE(ok) << all.GetLastError();
  EXPECT_EQ(all.GetNumFrames(), 2);
  EXPECT_EQ(all.GetFrame(2), nullptr);
}

TEST(Ico, MaskOnPaletteIconsTakesTheHighestUnusedIndex) {
  // 4 bits: indices 0-5 and 15 in use, so 14 is the highest one free.
  IcoImage im = Indexed(6, 4, 4, {});
  for (int i = 0; i < 24; i++) im.px.push_back(i % 6 == 5 ? 15 : i % 6);
  im.mask.assign(24, 0);
  for (int i : {0, 7, 13, 23}) im.mask[i] = 1;
  CPicture pic = Decode(Ico({im}));
  ASSERT_TRUE(pic.IsValid());
  EXPECT_EQ(pic.GetTransIndex(), 14);
  EXPECT_FALSE(pic.AlphaIsValid());
  for (int i = 0; i < 24; i++) {
    const int want = im.mask[i] ? 14 : static_cast<int>(im.px[i]);
    EXPECT_EQ(pic.GetPixelIndex(i % 6, 3 - i / 6), want) << i;
  }

  // A 1-bit icon using both indices has none free: masked pixels of both
  // colours are left to the alpha plane.
  IcoImage mono = Indexed(3, 2, 1, {0, 1, 0, 1, 1, 0});
  mono.mask = {1, 1, 0, 0, 0, 0};
  CPicture m = Decode(Ico({mono}));
  ASSERT_TRUE(m.AlphaIsValid());
  EXPECT_EQ(Argb(m, 0, 0) >> 24, 0u);
  EXPECT_EQ(Argb(m, 1, 0) >> 24, 0u);
  EXPECT_EQ(Argb(m, 2, 0) >> 24, 255u);
  EXPECT_FALSE(m.IsTransparent());

  // A mask of only set bits: index 0 transparent and the palette negated.
  IcoImage all = Indexed(32, 2, 4, std::vector<uint32_t>(64, 2));
  all.mask.assign(64, 1);
  CPicture n = Decode(Ico({all}));
  EXPECT_EQ(n.GetTransIndex(), 0);
  EXPECT_EQ(n.GetPaletteColor(2).rgbRed, static_cast<BYTE>(~all.palette[2].rgbRed));
}

TEST(Ico, TrueColourMasks) {
  // 32 bits with alpha; the masked pixels differ, so the plane stays and they become clear.
  IcoImage a = TrueColour(4, 2, 32, {0x80112233, 0xFF445566, 0x10778899, 0xFFAABBCC,
                                     0x00000000, 0x40FFFFFF, 0xFF010203, 0xFF040506});
  a.mask = {0, 0, 0, 1, 0, 0, 1, 0};
  CPicture pic = Decode(Ico({a}));
  ASSERT_TRUE(pic.IsValid());
  ASSERT_TRUE(pic.AlphaIsValid());
  const uint32_t want[] = {0x80112233, 0xFF445566, 0x10778899, 0x00AABBCC, 0x00000000, 0x40FFFFFF, 0x00010203, 0xFF040506};
  for (int i = 0; i < 8; i++) EXPECT_EQ(Argb(pic, i % 4, i / 4), want[i]) << i;
  EXPECT_FALSE(pic.IsTransparent());

  // Masked pixels of one colour: that colour is the transparent one, no plane.
  for (int bpp : {24, 32}) {
    IcoImage b = TrueColour(3, 2, bpp, {0xFF00FF, 0x123456, 0xFF00FF, 0xFF00FF, 0x654321, 0xFF00FF});
    if (bpp == 32)
      for (uint32_t& v : b.px) v |= 0xFF000000;
    b.mask = {1, 0, 1, 1, 0, 1};
    CPicture p = Decode(Ico({b}));
    ASSERT_TRUE(p.IsValid()) << bpp;
    EXPECT_FALSE(p.AlphaIsValid()) << bpp;
    EXPECT_TRUE(p.IsTransparent()) << bpp;
    const RGBQUAD tc = p.GetTransColor();
    EXPECT_EQ(tc.rgbRed, 0xFF);
    EXPECT_EQ(tc.rgbGreen, 0x00);
    EXPECT_EQ(tc.rgbBlue, 0xFF);
  }

  // A soft edge: the masked pixels are all clear black, one column is half
  // clear. The plane stays as the file has it, and black stays a colour.
  std::vector<uint32_t> px(64, 0xFF3366CC);
  std::vector<uint8_t> mask(64, 0);
  for (int y = 0; y < 8; y++) {
    px[y * 8 + 5] = 0x80102030;
    for (int x : {0, 7}) {
      px[y * 8 + x] = 0x00000000;
      mask[y * 8 + x] = 1;
    }
  }
  px[2 * 8 + 3] = 0xFF000000;  // an opaque black pixel
  IcoImage soft = TrueColour(8, 8, 32, px);
  soft.mask = mask;
  CPicture pic2 = Decode(Ico({soft}));
  ASSERT_TRUE(pic2.IsValid());
  ASSERT_TRUE(pic2.AlphaIsValid());
  EXPECT_FALSE(pic2.IsTransparent());
  for (int i = 0; i < 64; i++) EXPECT_EQ(Argb(pic2, i % 8, i / 8), px[i]) << i;
}

// Older 32-bit icons leave every alpha byte 0: they have no alpha channel,
// and the mask alone says what is clear.
TEST(Ico, ThirtyTwoBitIconsWithoutAlphaTakeTheMask) {
  const std::vector<uint32_t> px = {0x112233, 0x445566, 0x778899, 0xAABBCC, 0x010203, 0x040506};
  struct Case {
    const char* what;
    std::vector<uint8_t> mask;  // empty: nothing masked
    bool withMask;
    bool plane;  // an alpha plane, clear where masked
  } cases[] = {
      {"masked pixels of two colours", {1, 0, 0, 0, 0, 1}, true, true},
      {"nothing masked", {}, true, false},
      {"no mask in the file", {}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    IcoImage im = TrueColour(3, 2, 32, px);
    im.mask = c.mask;
    im.withMask = c.withMask;
    CPicture pic = Decode(Ico({im}));
    ASSERT_TRUE(pic.IsValid());
    EXPECT_EQ(pic.AlphaIsValid(), c.plane);
    EXPECT_FALSE(pic.IsTransparent());
    for (size_t i = 0; i < px.size(); i++) {
      const bool clear = !c.mask.empty() && c.mask[i];
      EXPECT_EQ(Argb(pic, static_cast<int>(i % 3), static_cast<int>(i / 3)), (clear ? 0u : 0xFF000000u) | px[i]) << i;
    }
  }
}

TEST(Ico, PngEntriesAndCursors) {
  std::vector<uint32_t> argb;
  for (int i = 0; i < 6 * 4; i++) argb.push_back(static_cast<uint32_t>(i * 10) << 24 | 0x102030u * i);
  IcoImage png;
  png.png = Png(6, 4, argb);
  png.zeroSize = true;
  IcoImage sized = png;
  sized.zeroSize = false;
  sized.width = 6;
  sized.height = 4;
  for (const IcoImage& entry : {png, sized}) {
    const Bytes file = Ico({Indexed(2, 2, 1, {0, 1, 1, 0}), entry});
    CPicture pic = Decode(file, 1);
    ASSERT_TRUE(pic.IsValid()) << pic.GetLastError();
    EXPECT_EQ(pic.GetType(), CPICTURE_FORMAT_ICO);
    EXPECT_EQ(pic.GetNumFrames(), 2);
    ASSERT_EQ(pic.GetWidth(), 6u);
    for (int i = 0; i < 24; i++) EXPECT_EQ(Argb(pic, i % 6, i / 6), argb[i]) << i;

    CPicture dims;
    dims.SetEscape(-1);
    dims.SetFrame(1);
    ASSERT_TRUE(dims.Decode(file.data(), static_cast<DWORD>(file.size()), CPICTURE_FORMAT_ICO));
    EXPECT_EQ(dims.GetWidth(), 6u);
    EXPECT_EQ(dims.GetHeight(), 4u);
    EXPECT_EQ(dims.GetType(), CPICTURE_FORMAT_ICO);
  }
  // A PNG entry that does not decode is a failure, not an empty icon.
  IcoImage broken = png;
  broken.png.resize(broken.png.size() / 2);
  CPicture bad = Decode(Ico({broken}));
  EXPECT_FALSE(bad.IsValid());
  EXPECT_STREQ(bad.GetLastError(), "Read Error");

  // Cursors read as icons; other file types are refused.
  const IcoImage small = Indexed(3, 3, 8, std::vector<uint32_t>(9, 7));
  EXPECT_TRUE(Decode(Ico({small}, 2)).IsValid());
  EXPECT_FALSE(Decode(Ico({small}, 3)).IsValid());
  Bytes reserved = Ico({small});
  reserved[0] = 1;
  EXPECT_FALSE(Decode(reserved).IsValid());

  CPicture any = Decode(Ico({small}, 2), 0, CPICTURE_FORMAT_UNKNOWN);
  ASSERT_TRUE(any.IsValid());
  EXPECT_EQ(any.GetType(), CPICTURE_FORMAT_ICO);
}

TEST(Ico, ShortAndOddDirectoriesAndTables) {
  const IcoImage im = Indexed(4, 4, 8, std::vector<uint32_t>(16, 9));
  const Bytes file = Ico({im, im, im});
  // The file ends after the first directory entry: no entry's picture can be had.
  const Bytes shortDir(file.begin(), file.begin() + 6 + 16);
  for (int frame = 0; frame < 3; frame++) {
    CPicture pic = Decode(shortDir, frame);
    EXPECT_FALSE(pic.IsValid()) << frame;
    EXPECT_EQ(pic.GetNumFrames(), 3) << frame;
  }
  // All frames of a file whose second entry is cut off: only the first is held.
  const Bytes cut(file.begin(), file.begin() + 6 + 48 + static_cast<long>(Data(im).size()) + 10);
  CPicture all;
  all.SetRetrieveAllFrames(true);
  ASSERT_TRUE(all.Decode(cut.data(), static_cast<DWORD>(cut.size()), CPICTURE_FORMAT_ICO));
  EXPECT_EQ(all.GetNumFrames(), 1);
  EXPECT_NE(all.GetFrame(0), nullptr);
  EXPECT_EQ(all.GetFrame(1), nullptr);

  // A colour table declaring 300 entries: the palette keeps 256, the pixels follow the 300.
  IcoImage big = Indexed(2, 1, 8, {5, 255});
  big.clrUsed = 300;
  CPicture b = Decode(Ico({big}));
  ASSERT_TRUE(b.IsValid());
  EXPECT_EQ(b.GetPixelIndex(0, 0), 5);
  EXPECT_EQ(b.GetPixelIndex(1, 0), 255);
  EXPECT_EQ(b.GetPaletteColor(255).rgbRed, 0);

  // No mask at all: the picture as it is.
  IcoImage bare = Indexed(3, 1, 8, {1, 2, 3});
  bare.withMask = false;
  CPicture nm = Decode(Ico({bare}));
  ASSERT_TRUE(nm.IsValid());
  EXPECT_FALSE(nm.IsTransparent());
  EXPECT_EQ(nm.GetPixelIndex(2, 0), 3);

  // A 0 in the directory is 256 for a bitmap entry.
  IcoImage wide = TrueColour(256, 2, 24, std::vector<uint32_t>(512, 0x336699));
  Bytes w = Ico({wide});
  CPicture wp = Decode(w);
  ASSERT_TRUE(wp.IsValid());
  EXPECT_EQ(wp.GetWidth(), 256u);
  EXPECT_EQ(Argb(wp, 255, 1), 0xFF336699u);
}

TEST(Ico, CutOrChangedAnywhere) {
  IcoImage png;
  png.png = Png(3, 2, {0xFF000000, 0x80FFFFFF, 0, 1, 2, 3});
  png.zeroSize = true;
  IcoImage a = TrueColour(3, 2, 32, {1, 2, 3, 4, 5, 6});
  a.mask = {1, 0, 0, 0, 0, 1};
  const Bytes file = Ico({Indexed(5, 3, 4, std::vector<uint32_t>(15, 1)), a, png});
  for (int frame = 0; frame < 3; frame++)
    for (size_t n = 0; n <= file.size(); n++) {
      Bytes cut(file.begin(), file.begin() + n);
      cut.shrink_to_fit();
      CPicture pic;
      pic.SetFrame(frame);
      pic.SetRetrieveAllFrames(frame == 2);
      const bool ok = pic.Decode(cut.empty() ? nullptr : cut.data(), static_cast<DWORD>(cut.size()), CPICTURE_FORMAT_ICO);
      ASSERT_EQ(ok, pic.IsValid()) << frame << " cut at " << n;
      // With all frames asked for, a decoded icon holds every frame it counts.
      for (long i = 0; ok && frame == 2 && i < pic.GetNumFrames(); i++) ASSERT_NE(pic.GetFrame(i), nullptr);
    }
  for (size_t i = 0; i < file.size(); i++)
    for (uint8_t v : {uint8_t{0}, uint8_t{0xFF}, static_cast<uint8_t>(file[i] ^ 0x80)}) {
      Bytes changed = file;
      changed[i] = v;
      for (int frame = 0; frame < 3; frame++) {
        CPicture pic;
        pic.SetFrame(frame);
        pic.SetRetrieveAllFrames(true);
        const bool ok = pic.Decode(changed.data(), static_cast<DWORD>(changed.size()), CPICTURE_FORMAT_ICO);
        ASSERT_EQ(ok, pic.IsValid()) << "byte " << i << " = " << int{v};
      }
    }
}

}  // namespace
