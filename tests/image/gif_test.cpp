#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/picture.h"
#include "image/picture_gif.h"
#include "tests/image/fixtures.h"

namespace {

using fx::Bytes;

uint32_t Next(uint32_t& s) {
  s = s * 1103515245u + 12345u;
  return s >> 8;
}

std::vector<PicRGB> Palette(int n, uint32_t seed) {
  std::vector<PicRGB> p;
  for (int i = 0; i < n; i++)
    p.push_back(PicRGB{static_cast<BYTE>(Next(seed)), static_cast<BYTE>(Next(seed)), static_cast<BYTE>(Next(seed))});
  return p;
}

std::vector<uint8_t> Indices(int w, int h, int colours, uint32_t seed, int runs = 1) {
  std::vector<uint8_t> v;
  uint8_t cur = 0;
  for (int i = 0; i < w * h; i++) {
    if (i % runs == 0) cur = static_cast<uint8_t>(Next(seed) % colours);
    v.push_back(cur);
  }
  return v;
}

CPicture DecodeGif(const Bytes& b, int frame = 0, bool all = false) {
  CPicture pic;
  pic.SetFrame(frame);
  pic.SetRetrieveAllFrames(all);
  pic.Decode(b.data(), static_cast<DWORD>(b.size()), CPICTURE_FORMAT_GIF);
  return pic;
}

// Indices of a decoded picture, top-down.
std::vector<uint8_t> IndicesOf(const CPicture& pic) {
  std::vector<uint8_t> v;
  for (long y = pic.GetHeight() - 1; y >= 0; y--)
    for (long x = 0; x < static_cast<long>(pic.GetWidth()); x++) v.push_back(pic.GetPixelIndex(x, y));
  return v;
}

TEST(Gif, SingleFramesMatchStbAndGiflib) {
  struct Case {
    const char* name;
    int w, h, colours;
    bool interlaced, local;
    int trans;
    int runs;
  } cases[] = {
      {"1x1", 1, 1, 2, false, false, -1, 1},
      {"2 colours", 13, 7, 2, false, false, -1, 1},
      {"4 colours", 9, 9, 4, false, false, -1, 3},
      {"16 colours", 31, 5, 16, false, true, -1, 1},
      {"256 colours", 64, 48, 256, false, false, -1, 1},
      {"long runs", 200, 30, 256, false, false, -1, 37},
      {"interlaced", 23, 17, 16, true, false, -1, 1},
      {"interlaced local", 40, 33, 256, true, true, -1, 5},
      {"transparent", 12, 12, 16, false, false, 3, 2},
      {"transparent 256", 50, 20, 256, false, true, 200, 4},
  };
  uint32_t seed = 1;
  for (const Case& c : cases) {
    fx::Gif g;
    g.width = c.w;
    g.height = c.h;
    fx::GifFrame f = fx::Frame(0, 0, c.w, c.h, Indices(c.w, c.h, c.colours, seed++, c.runs));
    (c.local ? f.local : g.global) = Palette(c.colours, seed++);
    if (c.local) g.global = Palette(2, seed++);
    f.interlaced = c.interlaced;
    if (c.trans >= 0) {
      f.gce = true;
      f.trans = c.trans;
    }
    g.frames.push_back(f);
    Bytes file = fx::GiflibEncode(g);
    ASSERT_FALSE(file.empty()) << c.name;
    CPicture pic = DecodeGif(file);
    ASSERT_TRUE(pic.IsValid()) << c.name;
    EXPECT_EQ(pic.GetType(), CPICTURE_FORMAT_GIF);
    EXPECT_EQ(pic.GetNumFrames(), 1) << c.name;
    EXPECT_EQ(pic.GetTransIndex(), c.trans) << c.name;
    auto lib = fx::GiflibDecode(file);
    ASSERT_TRUE(lib.has_value()) << c.name;
    EXPECT_EQ(IndicesOf(pic), lib->frames[0].indices) << c.name;
    EXPECT_EQ(lib->frames[0].indices, f.indices) << c.name;  // the fixture is what it claims
    auto ref = fx::Stb(file);
    ASSERT_TRUE(ref.has_value()) << c.name;
    EXPECT_EQ(fx::Diff(fx::FromPicture(pic), *ref), "") << c.name;
  }
}

TEST(Gif, InterlacedHeightsOneToNine) {
  for (int h = 1; h <= 9; h++) {
    fx::Gif g;
    g.width = 3;
    g.height = h;
    g.global = Palette(16, 3);
    std::vector<uint8_t> idx;
    for (int y = 0; y < h; y++)
      for (int x = 0; x < 3; x++) idx.push_back(static_cast<uint8_t>(y));  // row y holds y
    fx::GifFrame f = fx::Frame(0, 0, 3, h, idx);
    f.interlaced = true;
    g.frames.push_back(f);
    for (const Bytes& file : {fx::Encode(g), fx::GiflibEncode(g)}) {
      CPicture pic = DecodeGif(file);
      ASSERT_TRUE(pic.IsValid()) << h;
      EXPECT_EQ(IndicesOf(pic), idx) << "height " << h;
    }
  }
  // Height 4: rows of data land on rows 0, 2, 1, 3 from the top.
  fx::Gif g;
  g.width = 1;
  g.height = 4;
  g.global = Palette(4, 9);
  fx::GifFrame f = fx::Frame(0, 0, 1, 4, {});
  f.data = fx::LzwBlocks(2, {0, 1, 2, 3});
  f.interlaced = true;
  g.frames.push_back(f);
  EXPECT_EQ(IndicesOf(DecodeGif(fx::Encode(g))), (std::vector<uint8_t>{0, 2, 1, 3}));
}

// The composition the decoder promises, in palette indices, from giflib's raw
// frames: frame 0's transparent index (or its control block's byte) fills the
// first canvas; disposal 2 clears the whole canvas to it; 3 goes back to the
// last frame kept by disposal 0 or 1; transparent pixels leave the canvas alone.
std::vector<std::vector<uint8_t>> Compose(const fx::GiflibFile& gif) {
  std::vector<std::vector<uint8_t>> out;
  const int first = gif.frames[0].trans;
  std::vector<uint8_t> canvas(static_cast<size_t>(gif.width) * gif.height, static_cast<uint8_t>(first < 0 ? 0 : first));
  std::vector<uint8_t> prev = canvas;
  for (size_t i = 0; i < gif.frames.size(); i++) {
    const fx::GiflibFrame& f = gif.frames[i];
    if (i > 0) {
      int disposal = gif.frames[i - 1].disposal;
      if (disposal == 2) canvas.assign(canvas.size(), static_cast<uint8_t>(first >= 0 ? first : gif.background));
      if (disposal == 3) canvas = prev;
    }
    for (int y = 0; y < f.height; y++)
      for (int x = 0; x < f.width; x++) {
        uint8_t v = f.indices[static_cast<size_t>(y) * f.width + x];
        if (v != f.trans) canvas[static_cast<size_t>(f.top + y) * gif.width + f.left + x] = v;
      }
    out.push_back(canvas);
    if (f.disposal == 0 || f.disposal == 1) prev = canvas;
  }
  return out;
}

fx::Gif Animation(int disposals[4], bool local, uint32_t seed) {
  fx::Gif g;
  g.width = 24;
  g.height = 18;
  g.global = Palette(256, seed);
  // Frame 0 covers the screen and declares transparency; later frames are
  // smaller, placed inside, with transparent holes.
  struct Rect {
    int l, t, w, h;
  } rects[4] = {{0, 0, 24, 18}, {3, 2, 10, 7}, {12, 9, 12, 9}, {0, 11, 5, 7}};
  for (int i = 0; i < 4; i++) {
    fx::GifFrame f = fx::Frame(rects[i].l, rects[i].t, rects[i].w, rects[i].h,
                               Indices(rects[i].w, rects[i].h, 256, seed + i, 3));
    f.gce = true;
    f.trans = 7;
    f.disposal = disposals[i];
    f.delay = 10 * (i + 1);
    if (local && i % 2 == 1) f.local = Palette(256, seed + 50 + i);
    f.interlaced = i == 2;
    for (size_t k = 0; k < f.indices.size(); k += 5) f.indices[k] = 7;
    g.frames.push_back(f);
  }
  return g;
}

TEST(Gif, AnimationsComposeEveryDisposal) {
  int sets[][4] = {{0, 0, 0, 0}, {1, 1, 1, 1}, {2, 2, 2, 2}, {3, 3, 3, 3}, {1, 2, 3, 0}, {3, 1, 2, 3}};
  uint32_t seed = 100;
  for (auto& d : sets) {
    for (bool local : {false, true}) {
      std::string name = std::to_string(d[0]) + std::to_string(d[1]) + std::to_string(d[2]) + std::to_string(d[3]) +
                         (local ? " local" : "");
      Bytes file = fx::GiflibEncode(Animation(d, local, seed++));
      auto lib = fx::GiflibDecode(file);
      ASSERT_TRUE(lib.has_value());
      const auto want = Compose(*lib);

      CPicture first = DecodeGif(file);
      ASSERT_TRUE(first.IsValid()) << name;
      EXPECT_EQ(first.GetNumFrames(), 4) << name;
      EXPECT_EQ(IndicesOf(first), want[0]) << name;

      CPicture pic = DecodeGif(file, 3, true);
      ASSERT_TRUE(pic.IsValid()) << name;
      ASSERT_EQ(pic.GetNumFrames(), 4) << name;
      EXPECT_EQ(IndicesOf(pic), want[3]) << name;  // the image holds the last frame asked for
      for (int i = 0; i < 4; i++) {
        const CPicture* f = pic.GetFrame(i);
        ASSERT_NE(f, nullptr) << name << " frame " << i;
        EXPECT_EQ(f->GetWidth(), 24u);
        EXPECT_EQ(f->GetHeight(), 18u);
        EXPECT_EQ(IndicesOf(*f), want[i]) << name << " frame " << i;
        EXPECT_EQ(f->GetFrameDelay(), static_cast<DWORD>(10 * (i + 1))) << name;
        EXPECT_EQ(f->GetTransIndex(), 7) << name;
        // Each frame carries its own palette.
        for (int k = 0; k < 256; k++) {
          RGBQUAD c = f->GetPaletteColor(k);
          const PicRGB& p = lib->frames[i].palette[k];
          ASSERT_TRUE(c.rgbRed == p.r && c.rgbGreen == p.g && c.rgbBlue == p.b) << name << " frame " << i;
        }
      }
      EXPECT_EQ(pic.GetFrame(4), nullptr);
      EXPECT_EQ(pic.GetFrame(-1), pic.GetFrame(3));
    }
  }
}

TEST(Gif, AnimationMatchesStbImage) {
  // Kept frames over a full first frame: both decoders agree in colour. (This
  // stb_image reads freed memory on some restore-to-previous files, so disposal
  // 3 is checked against giflib above instead.)
  int d[4] = {1, 0, 1, 0};
  Bytes file = fx::GiflibEncode(Animation(d, false, 7));
  std::vector<int> delays;
  std::vector<fx::Rgba> ref = fx::StbGif(file, &delays);
  ASSERT_EQ(ref.size(), 4u);
  CPicture pic = DecodeGif(file, 3, true);
  ASSERT_EQ(pic.GetNumFrames(), 4);
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(fx::Diff(fx::FromPicture(*pic.GetFrame(i)), ref[i]), "") << "frame " << i;
    EXPECT_EQ(static_cast<int>(pic.GetFrame(i)->GetFrameDelay()) * 10, delays[i]);
  }
}

TEST(Gif, DisposalTwoClearsTheWholeCanvasToTheBackground) {
  // Frame 1 (disposal 2) is cleared away before frame 2: to frame 0's
  // transparent index when it has one, else to the screen's background colour.
  struct Case {
    const char* name;
    int trans, background;
    std::vector<uint8_t> cleared;
  } cases[] = {
      {"transparent", 0, 3, {0, 0, 0, 3}},
      {"opaque, background 2", -1, 2, {2, 2, 2, 3}},
      {"opaque, background 0", -1, 0, {0, 0, 0, 3}},
  };
  for (const Case& c : cases) {
    fx::Gif g;
    g.width = 4;
    g.height = 1;
    g.background = c.background;
    g.global = Palette(4, 3);
    fx::GifFrame a = fx::Frame(0, 0, 4, 1, {1, 1, 1, 1});
    fx::GifFrame b = fx::Frame(0, 0, 2, 1, {2, 2});
    fx::GifFrame d = fx::Frame(3, 0, 1, 1, {3});
    for (fx::GifFrame* f : {&a, &b, &d}) {
      f->gce = true;
      f->trans = c.trans;
    }
    b.disposal = 2;
    g.frames = {a, b, d};
    CPicture pic = DecodeGif(fx::Encode(g), 2, true);
    ASSERT_EQ(pic.GetNumFrames(), 3) << c.name;
    EXPECT_EQ(IndicesOf(*pic.GetFrame(1)), (std::vector<uint8_t>{2, 2, 1, 1})) << c.name;
    EXPECT_EQ(IndicesOf(*pic.GetFrame(2)), c.cleared) << c.name;
    EXPECT_EQ(pic.GetFrame(2)->GetTransIndex(), c.trans) << c.name;
  }
  // The same against giflib's frames, in a longer animation without transparency.
  int d[4] = {2, 2, 1, 2};
  fx::Gif g = Animation(d, false, 41);
  g.background = 9;
  for (fx::GifFrame& f : g.frames) f.trans = -1;
  Bytes file = fx::GiflibEncode(g);
  auto lib = fx::GiflibDecode(file);
  ASSERT_TRUE(lib.has_value());
  EXPECT_EQ(lib->background, 9);
  const auto want = Compose(*lib);
  CPicture pic = DecodeGif(file, 3, true);
  ASSERT_EQ(pic.GetNumFrames(), 4);
  for (int i = 0; i < 4; i++) EXPECT_EQ(IndicesOf(*pic.GetFrame(i)), want[i]) << "frame " << i;
}

// Code streams as other encoders write them: without a leading clear code,
// with a clear code only once the table is full at 4096 entries, with the
// clear deferred while 12-bit codes go on, or with no clear at all.
TEST(Gif, LzwTablesFullClearedLateOrNeverStartedByAClear) {
  struct Case {
    const char* name;
    int colours;
    fx::LzwOptions options;
  } cases[] = {
      {"clear when full", 256, {true, 0}},
      {"no leading clear", 256, {false, 0}},
      {"no leading clear, 4 colours", 4, {false, 0}},
      {"clear deferred by 700 codes", 256, {true, 700}},
      {"full table to the end", 256, {true, -1}},
      {"full table, no clear at all", 16, {false, -1}},
  };
  uint32_t seed = 500;
  for (const Case& c : cases) {
    fx::Gif g;
    g.width = 120;
    g.height = 90;
    g.global = Palette(c.colours, seed++);
    // Short runs: the table fills after some 4000 codes and more than twice over.
    const std::vector<uint8_t> idx = Indices(120, 90, c.colours, seed++, 2);
    fx::GifFrame f = fx::Frame(0, 0, 120, 90, {});
    f.data = fx::LzwBlocks(std::max(2, c.colours == 4 ? 2 : c.colours == 16 ? 4 : 8), idx, c.options);
    g.frames.push_back(f);
    Bytes file = fx::Encode(g);
    CPicture pic = DecodeGif(file);
    ASSERT_TRUE(pic.IsValid()) << c.name;
    EXPECT_EQ(IndicesOf(pic), idx) << c.name;
    // giflib reads the same stream to the same pixels: the fixture writes valid GIF.
    auto lib = fx::GiflibDecode(file);
    ASSERT_TRUE(lib.has_value()) << c.name;
    EXPECT_EQ(lib->frames[0].indices, idx) << c.name;
  }
}

TEST(Gif, BothPassesAgreeWhereRefusedRowsEnd) {
  // Frame 0 is 1 x 1 but its data goes on past the pixel, over two
  // sub-blocks: codes (3 bits) clear, 1, 1, clear, clear, 7, 6, 1, then at 4
  // bits the end code. The second sub-block begins with 0x3B, the trailer's
  // byte: a decode that stopped reading at the refused row would end there.
  fx::Gif g;
  g.width = 1;
  g.height = 1;
  g.global = Palette(4, 2);
  fx::GifFrame a = fx::Frame(0, 0, 1, 1, {});
  a.data = {2, 2, 76, 200, 2, 0x3B, 0x05, 0};
  g.frames = {a, fx::Frame(0, 0, 1, 1, {2})};
  Bytes file = fx::Encode(g);
  CPicture pic = DecodeGif(file, 1, true);
  ASSERT_TRUE(pic.IsValid());
  ASSERT_EQ(pic.GetNumFrames(), 2);
  EXPECT_EQ(IndicesOf(*pic.GetFrame(0)), (std::vector<uint8_t>{1}));
  EXPECT_EQ(IndicesOf(pic), (std::vector<uint8_t>{2}));
}

// A small file whose logical screen is just inside the picture limit, with
// tiny frames: every kept frame would be a whole screen.
Bytes ScreenBomb(int frames) {
  fx::Gif g;
  g.width = 16384;
  g.height = 16383;
  g.global = Palette(256, 5);
  for (int i = 0; i < frames; i++) g.frames.push_back(fx::Frame(i, 0, 1, 1, {static_cast<uint8_t>(i)}));
  return fx::Encode(g);
}

class LimitGuard {
 public:
  explicit LimitGuard(uint64_t bytes) { SetCPictureMemoryLimit(bytes); }
  ~LimitGuard() { SetCPictureMemoryLimit(CPICTURE_MAX_MEMORY); }
};

TEST(Gif, AWholeDecodeFitsTheMemoryLimitOrFailsBeforeTakingIt) {
  for (int frames : {2, 8}) {
    Bytes file = ScreenBomb(frames);
    EXPECT_LT(file.size(), 1000u);
    CPicture pic = DecodeGif(file, frames - 1, true);
    EXPECT_FALSE(pic.IsValid()) << frames;
    EXPECT_STREQ(pic.GetLastError(), "CPICTURE_MAX_MEMORY exceeded") << frames;
    EXPECT_EQ(pic.GetNumFrames(), frames);  // the caller still learns how many there are
    EXPECT_EQ(pic.GetFrame(0), nullptr);
  }
  {
    // Below the limit in force, one screen is already too much.
    LimitGuard guard(64u << 20);
    CPicture first = DecodeGif(ScreenBomb(2));
    EXPECT_FALSE(first.IsValid());
    EXPECT_STREQ(first.GetLastError(), "CPICTURE_MAX_MEMORY exceeded");
  }

  // 300 x 300 at 8 bits is some 91 KB a screen. Under a 400 KB limit one
  // frame decodes, but all eight kept are refused whole, never cut short.
  fx::Gif g;
  g.width = 300;
  g.height = 300;
  g.global = Palette(256, 6);
  for (int i = 0; i < 8; i++) g.frames.push_back(fx::Frame(10 * i, 5, 20, 20, Indices(20, 20, 256, 70 + i)));
  Bytes file = fx::Encode(g);
  {
    LimitGuard guard(400u << 10);
    CPicture one = DecodeGif(file, 7);
    ASSERT_TRUE(one.IsValid());
    EXPECT_EQ(one.GetNumFrames(), 8);
    CPicture all = DecodeGif(file, 7, true);
    EXPECT_FALSE(all.IsValid());
    EXPECT_STREQ(all.GetLastError(), "CPICTURE_MAX_MEMORY exceeded");
    EXPECT_EQ(all.GetNumFrames(), 8);
  }
  LimitGuard guard(1u << 20);
  CPicture all = DecodeGif(file, 7, true);
  ASSERT_TRUE(all.IsValid());
  ASSERT_EQ(all.GetNumFrames(), 8);
  for (int i = 0; i < 8; i++) EXPECT_NE(all.GetFrame(i), nullptr) << i;
  EXPECT_EQ(IndicesOf(all), IndicesOf(*all.GetFrame(7)));
}

TEST(Gif, PaletteSizesAndTransparentPadding) {
  struct Case {
    int colours, trans;
    WORD bpp;
    DWORD entries;
  } cases[] = {{2, -1, 1, 2}, {4, -1, 4, 16}, {4, 1, 4, 16}, {16, -1, 4, 16}, {32, -1, 8, 256}, {32, 5, 8, 256}};
  for (const Case& c : cases) {
    fx::Gif g;
    g.width = 5;
    g.height = 2;
    g.global = Palette(c.colours, 8);
    fx::GifFrame f = fx::Frame(0, 0, 5, 2, Indices(5, 2, c.colours, 9));
    if (c.trans >= 0) {
      f.gce = true;
      f.trans = c.trans;
    }
    g.frames.push_back(f);
    CPicture pic = DecodeGif(fx::Encode(g));
    ASSERT_TRUE(pic.IsValid());
    EXPECT_EQ(pic.GetBpp(), c.bpp) << c.colours;
    EXPECT_EQ(pic.GetNumColors(), c.entries);
    // With transparency the entries past the file's table are white.
    RGBQUAD past = pic.GetPaletteColor(c.colours);
    if (static_cast<DWORD>(c.colours) < c.entries) {
      EXPECT_EQ(past.rgbRed, c.trans >= 0 ? 255 : 0) << c.colours << " " << c.trans;
    }
  }
}

TEST(Gif, TransparencyOnlyWhenTheFileDeclaresIt) {
  fx::Gif g;
  g.width = 2;
  g.height = 1;
  g.global = Palette(4, 3);
  g.frames.push_back(fx::Frame(0, 0, 2, 1, {0, 1}));
  Bytes file = fx::Encode(g);
  // A picture that had a transparent index and colour before decoding.
  CPicture pic(2, 2, 8);
  pic.SetTransIndex(1);
  pic.SetTransColor(RGBQUAD{0, 0, 0, 0});
  ASSERT_TRUE(pic.Decode(file.data(), static_cast<DWORD>(file.size()), CPICTURE_FORMAT_GIF));
  EXPECT_FALSE(pic.IsTransparent());
  EXPECT_EQ(pic.GetTransIndex(), -1);
  g.frames[0].gce = true;
  g.frames[0].trans = 1;
  file = fx::Encode(g);
  ASSERT_TRUE(pic.Decode(file.data(), static_cast<DWORD>(file.size()), CPICTURE_FORMAT_GIF));
  EXPECT_EQ(pic.GetTransIndex(), 1);
}

TEST(Gif, ScreenAndFrameGeometry) {
  // A 0 × 0 screen takes its first frame's size.
  fx::Gif zero;
  zero.global = Palette(4, 1);
  zero.frames.push_back(fx::Frame(0, 0, 6, 3, Indices(6, 3, 4, 2)));
  CPicture z = DecodeGif(fx::Encode(zero));
  ASSERT_TRUE(z.IsValid());
  EXPECT_EQ(z.GetWidth(), 6u);
  EXPECT_EQ(z.GetHeight(), 3u);
  // Asked for the dimensions only, it says the same.
  Bytes zeroFile = fx::Encode(zero);
  CPicture zeroDims;
  zeroDims.SetEscape(-1);
  ASSERT_TRUE(zeroDims.Decode(zeroFile.data(), static_cast<DWORD>(zeroFile.size()), CPICTURE_FORMAT_GIF));
  EXPECT_EQ(zeroDims.GetWidth(), 6u);
  EXPECT_EQ(zeroDims.GetHeight(), 3u);

  // A frame reaching past the screen is neither counted nor decoded; frames
  // of width or height 0 are skipped whole.
  fx::Gif g;
  g.width = 4;
  g.height = 4;
  g.global = Palette(4, 3);
  g.frames.push_back(fx::Frame(0, 0, 4, 4, Indices(4, 4, 4, 4)));
  g.frames.push_back(fx::Frame(2, 2, 3, 1, {1, 1, 1}));
  fx::GifFrame empty = fx::Frame(0, 0, 0, 5, {});
  empty.local = Palette(4, 5);
  g.frames.push_back(empty);
  g.frames.push_back(fx::Frame(1, 0, 3, 0, {}));
  g.frames.push_back(fx::Frame(1, 1, 2, 2, {2, 3, 3, 2}));
  Bytes file = fx::Encode(g);
  CPicture pic = DecodeGif(file, 1, true);
  ASSERT_TRUE(pic.IsValid());
  EXPECT_EQ(pic.GetNumFrames(), 2);
  std::vector<uint8_t> want = Indices(4, 4, 4, 4);
  want[5] = 2;
  want[6] = 3;
  want[9] = 3;
  want[10] = 2;
  EXPECT_EQ(IndicesOf(pic), want);

  // Dimensions only: the screen and the frame count.
  CPicture dims;
  dims.SetEscape(-1);
  ASSERT_TRUE(dims.Decode(file.data(), static_cast<DWORD>(file.size()), CPICTURE_FORMAT_GIF));
  EXPECT_EQ(dims.GetWidth(), 4u);
  EXPECT_EQ(dims.GetNumFrames(), 2);
  EXPECT_FALSE(dims.IsValid());
  // A frame number outside the file fails and reports the count.
  CPicture beyond = DecodeGif(file, 2);
  EXPECT_FALSE(beyond.IsValid());
  EXPECT_EQ(beyond.GetNumFrames(), 2);
}

TEST(Gif, BytesBetweenBlocksAreSkippedToTheNextZero) {
  fx::Gif g;
  g.width = 2;
  g.height = 1;
  g.global = Palette(4, 3);
  g.frames.push_back(fx::Frame(0, 0, 2, 1, {1, 2}));
  Bytes one = fx::Encode(g);
  // Junk, with ',' inside it that must not start a frame, then a 0 and the next frame.
  Bytes junk = {'x', ',', 'y', ';', 0};
  fx::Gif g2 = g;
  g2.frames.push_back(fx::Frame(0, 0, 2, 1, {3, 3}));
  Bytes two = fx::Encode(g2);
  Bytes file(two.begin(), two.begin() + (one.size() - 1));
  file.insert(file.end(), junk.begin(), junk.end());
  file.insert(file.end(), two.begin() + (one.size() - 1), two.end());
  CPicture pic = DecodeGif(file, 1, true);
  ASSERT_TRUE(pic.IsValid());
  ASSERT_EQ(pic.GetNumFrames(), 2);
  EXPECT_EQ(IndicesOf(pic), (std::vector<uint8_t>{3, 3}));
}

TEST(Gif, DamagedData) {
  fx::Gif g;
  g.width = 4;
  g.height = 2;
  g.global = Palette(4, 3);
  // Frame 0: clear, pixel 1, then code 7 while the next free code is 6, then end.
  fx::GifFrame bad = fx::Frame(0, 0, 4, 2, {});
  bad.data = {2, 2, 0xCC, 0x0B, 0};
  g.frames.push_back(bad);
  g.frames.push_back(fx::Frame(0, 0, 4, 2, {1, 2, 3, 1, 2, 3, 1, 2}));
  Bytes file = fx::Encode(g);
  CPicture pic = DecodeGif(file, 1, true);
  ASSERT_TRUE(pic.IsValid());
  ASSERT_EQ(pic.GetNumFrames(), 2);  // the search for the next image finds frame 1
  EXPECT_EQ(IndicesOf(pic), (std::vector<uint8_t>{1, 2, 3, 1, 2, 3, 1, 2}));

  // A minimum code size outside 2..9 ends that frame, not the file.
  for (BYTE size : {0, 1, 10, 12}) {
    fx::Gif h = g;
    h.frames[0].data = {size, 1, 0xFF, 0};
    CPicture p = DecodeGif(fx::Encode(h), 1);
    ASSERT_TRUE(p.IsValid()) << int(size);
    EXPECT_EQ(IndicesOf(p), (std::vector<uint8_t>{1, 2, 3, 1, 2, 3, 1, 2})) << int(size);
  }

  // More pixel data than the frame holds is refused row by row, interlaced or not.
  for (bool interlaced : {false, true}) {
    fx::Gif big;
    big.width = 3;
    big.height = 2;
    big.global = Palette(4, 4);
    fx::GifFrame f = fx::Frame(0, 0, 3, 2, {});
    f.interlaced = interlaced;
    f.data = fx::LzwBlocks(2, {1, 1, 1, 2, 2, 2, 3, 3, 3, 3, 3, 3});
    big.frames.push_back(f);
    CPicture p = DecodeGif(fx::Encode(big));
    ASSERT_TRUE(p.IsValid());
    EXPECT_EQ(IndicesOf(p), (std::vector<uint8_t>{1, 1, 1, 2, 2, 2})) << interlaced;
  }

  // A control extension of the wrong size before the first frame: nothing decoded, a failure.
  fx::Gif ext = g;
  ext.frames.erase(ext.frames.begin());
  Bytes e = fx::Encode(ext);
  const Bytes gce = {0x21, 0xF9, 0x03, 0, 0, 0, 0};
  e.insert(e.begin() + 13 + 12, gce.begin(), gce.end());
  CPicture failed = DecodeGif(e);
  EXPECT_FALSE(failed.IsValid());
}

TEST(Gif, LoopEndingEarlyReportsTheFramesHeld) {
  fx::Gif g;
  g.width = 2;
  g.height = 1;
  g.global = Palette(4, 3);
  g.frames = {fx::Frame(0, 0, 2, 1, {1, 1}), fx::Frame(0, 0, 2, 1, {2, 2}), fx::Frame(0, 0, 2, 1, {3, 3})};
  Bytes file = fx::Encode(g);
  // A broken control extension after frame 1 ends decoding; counting passes it.
  fx::Gif head = g;
  head.frames.pop_back();
  head.trailer = false;
  const size_t at = fx::Encode(head).size();
  const Bytes broken = {0x21, 0xF9, 0x05, 0, 0, 0, 0, 0, 0};
  file.insert(file.begin() + at, broken.begin(), broken.end());
  CPicture probe = DecodeGif(file);
  ASSERT_EQ(probe.GetNumFrames(), 3);
  CPicture pic = DecodeGif(file, 2, true);
  ASSERT_TRUE(pic.IsValid());
  ASSERT_EQ(pic.GetNumFrames(), 2);
  for (int i = 0; i < pic.GetNumFrames(); i++) EXPECT_NE(pic.GetFrame(i), nullptr) << i;
  EXPECT_EQ(pic.GetFrame(2), nullptr);
}

TEST(Gif, FramesAreReplacedNotLeakedOrLost) {
  int d[4] = {1, 1, 1, 1};
  Bytes file = fx::GiflibEncode(Animation(d, false, 3));
  CPicture pic;
  pic.SetRetrieveAllFrames(true);
  pic.SetFrame(3);
  for (int round = 0; round < 3; round++) {
    ASSERT_TRUE(pic.Decode(file.data(), static_cast<DWORD>(file.size()), CPICTURE_FORMAT_GIF));
    ASSERT_EQ(pic.GetNumFrames(), 4);
    for (int i = 0; i < 4; i++) ASSERT_NE(pic.GetFrame(i), nullptr);
  }
  // What a picture loader does: copy each frame out, then free them.
  CPicture copy;
  copy.Copy(*pic.GetFrame(2));
  EXPECT_EQ(IndicesOf(copy), IndicesOf(*pic.GetFrame(2)));
  EXPECT_TRUE(pic.DestroyFrames());
  EXPECT_EQ(pic.GetNumFrames(), 0);
  EXPECT_EQ(pic.GetFrame(0), nullptr);
  EXPECT_TRUE(copy.IsValid());
  // A transform that replaces the picture drops the frames it had.
  ASSERT_TRUE(pic.Decode(file.data(), static_cast<DWORD>(file.size()), CPICTURE_FORMAT_GIF));
  ASSERT_TRUE(pic.Mirror());
  EXPECT_EQ(pic.GetFrame(0), nullptr);
}

TEST(Gif, TrueColourFromTiles) {
  // No global table, a first frame smaller than the screen both ways, more
  // than one frame: the frames are tiles of one 24-bit picture.
  fx::Gif g;
  g.width = 4;
  g.height = 2;
  fx::GifFrame a = fx::Frame(0, 0, 2, 1, {0, 1});
  a.local = {{255, 0, 0}, {0, 255, 0}};
  fx::GifFrame b = fx::Frame(2, 1, 2, 1, {1, 0});
  b.local = {{0, 0, 255}, {9, 9, 9}};
  fx::GifFrame c = fx::Frame(0, 1, 1, 1, {0});
  c.local = {{1, 2, 3}, {4, 5, 6}};
  c.gce = true;
  c.trans = 0;
  g.frames = {a, b, c};
  CPicture pic = DecodeGif(fx::Encode(g), 0, true);
  ASSERT_TRUE(pic.IsValid());
  EXPECT_EQ(pic.GetBpp(), 24);
  EXPECT_EQ(pic.GetNumFrames(), 1);
  EXPECT_EQ(pic.GetFrame(0), nullptr);
  fx::Rgba r = fx::FromPicture(pic);
  auto px = [&](int x, int y) {
    const uint8_t* p = r.at(x, y);
    return (p[0] << 16) | (p[1] << 8) | p[2];
  };
  EXPECT_EQ(px(0, 0), 0xFF0000);
  EXPECT_EQ(px(1, 0), 0x00FF00);
  EXPECT_EQ(px(2, 1), 0x090909);
  EXPECT_EQ(px(3, 1), 0x0000FF);
  EXPECT_EQ(px(0, 1), 0x010203);
  EXPECT_TRUE(pic.IsTransparent());
  EXPECT_EQ(pic.GetTransColor().rgbRed, 1);

  // One frame alone is never true colour.
  g.frames = {a};
  CPicture single = DecodeGif(fx::Encode(g));
  ASSERT_TRUE(single.IsValid());
  EXPECT_EQ(single.GetBpp(), 1);
}

TEST(Gif, CommentAndLoopCount) {
  fx::Gif g;
  g.width = 1;
  g.height = 1;
  g.global = Palette(2, 1);
  g.frames.push_back(fx::Frame(0, 0, 1, 1, {1}));
  Bytes file = fx::Encode(g);
  const Bytes ext = {0x21, 0xFE, 3, 'a', 'b', 'c', 0,
                     0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 5, 0, 0};
  file.insert(file.begin() + 13 + 6, ext.begin(), ext.end());
  CPictureGIF gif;
  CPicMemFile f(file.data(), static_cast<DWORD>(file.size()));
  ASSERT_TRUE(gif.Decode(&f));
  EXPECT_STREQ(gif.GetComment(), "abc");
  EXPECT_EQ(gif.GetLoops(), 5);
  EXPECT_EQ(gif.GetPixelIndex(0, 0), 1);
}

}  // namespace
