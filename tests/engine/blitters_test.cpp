#include "engine/render/blitters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "engine/core/engine_util.h"
#include "engine/render/kind_data.h"
#include "tests/engine/pictures.h"
#include "tests/engine/row_roads.h"

namespace {

using enginetest::At;
using enginetest::Picture32;
using enginetest::PicturePal8;
using enginetest::Target;

constexpr uint32_t R = 0xFFFF0000, G = 0xFF00FF00, B = 0xFF0000FF, W = 0xFFFFFFFF, T = 0x00123456;

TEST(EngineBlitters, UnrotatedPixelRules) {
  struct Case {
    const char* name;
    uint32_t pixel;
    UINT flags;
    uint32_t under;
    double alpha;
    UINT tint;
    UINT drawFlags;
    uint32_t expected;
  } cases[] = {
      // Without the key flag a full-alpha colour picture is copied, transparent pixels included.
      {"opaque copy", T, 0, R, 1.0, kNoTint, 0, T},
      {"keyed skips alpha 0", T, IMAGE_KEYED, R, 1.0, kNoTint, 0, R},
      {"keyed copies", G, IMAGE_KEYED, R, 1.0, kNoTint, 0, G},
      {"keyed half alpha tinted blue", W, IMAGE_KEYED, 0, 0.5, 0xFF0000, 0, 0xFF7E7EFE},
      {"keyed half alpha blends", W, IMAGE_KEYED, 0xFF000000, 0.5, kNoTint, 0, 0xFF7E7E7E},
      {"keyed alpha 0 draws nothing", W, IMAGE_KEYED, R, 0.0, kNoTint, 0, R},
      // The blend keeps its 255 -> 254 rounding.
      {"alpha over drawn pixel", W, IMAGE_ALPHA, 0xFF000000, 1.0, kNoTint, 0, 0xFFFEFEFE},
      {"alpha over empty pixel copies", 0x80FFFFFF, IMAGE_ALPHA, 0, 1.0, kNoTint, 0, 0x80FFFFFF},
      {"alpha half over drawn", 0x80FFFFFF, IMAGE_ALPHA, 0xFF000000, 1.0, kNoTint, 0, 0xFF7F7F7F},
      {"alpha scaled by global", W, IMAGE_ALPHA, 0x40000000, 0.5, kNoTint, 0, 0x7E7D7D7D},
      {"alpha tinted ignores destination", 0x80FFFFFF, IMAGE_ALPHA, 0x10203040, 1.0, 0x0000FF, 0, 0xFFFE7F7F},
      {"alpha 0 skipped", 0x00FFFFFF, IMAGE_ALPHA, R, 1.0, kNoTint, 0, R},
      {"overlay over opaque", W, IMAGE_ALPHA, 0xFF000000, 1.0, kNoTint, DRAW_OVERLAY, 0xFFFEFEFE},
      {"overlay over nothing", W, IMAGE_ALPHA, 0, 1.0, kNoTint, DRAW_OVERLAY, 0},
      {"overlay keeps alpha below 255", W, IMAGE_ALPHA, 0xFE000000, 1.0, kNoTint, DRAW_OVERLAY, 0xFE000000},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    auto pic = Picture32(1, 1, {k.pixel}, k.flags);
    Target t(3, 1, k.under);
    EntityGeometry g = At(1, 0, 1, 1, 0, k.drawFlags);
    BlitImage(t.buffer, g, *pic, 0, 0, 1, 1, k.alpha, k.tint);
    EXPECT_EQ(t.At(1, 0), k.expected) << std::hex << t.At(1, 0);
    EXPECT_EQ(t.At(0, 0), k.under);
    EXPECT_EQ(t.At(2, 0), k.under);
  }
}

// The blend's rows, on each processor road (AVX-512 adds nothing to it).
class EngineBlitterRows : public enginetest::RowRoads {};
INSTANTIATE_TEST_SUITE_P(Roads, EngineBlitterRows,
                         ::testing::Values(engine::RowRoad::Plain, engine::RowRoad::Sse2, engine::RowRoad::Avx2),
                         enginetest::RowRoadName);

// Wide rows take a four-pixel path; it must agree with pixels drawn one at a time.
TEST_P(EngineBlitterRows, WideAlphaRowsMatchSinglePixels) {
  std::vector<uint32_t> source, under;
  const uint32_t alphas[] = {0, 255, 128, 255, 255, 255, 255, 0, 77, 255, 255, 255, 255, 1, 254, 255};
  const uint32_t below[] = {0xFF000000, 0, 0x80102030, 0xFFFFFFFF, 0xFF405060, 0xFF000000, 0x01000000, 0xFF123456};
  for (int i = 0; i < 16; ++i) {
    source.push_back(alphas[i] << 24 | static_cast<uint32_t>(i * 0x0F1E2D));
    under.push_back(i < 8 ? 0xFF204060 : below[i - 8]);
  }
  auto wide = Picture32(16, 1, source, IMAGE_ALPHA);
  Target t(16, 1), single(16, 1);
  t.pixels = single.pixels = under;
  EntityGeometry g = At(0, 0, 16, 1);
  BlitImage(t.buffer, g, *wide, 0, 0, 16, 1, 1.0, kNoTint);
  for (int i = 0; i < 16; ++i) {
    auto one = Picture32(1, 1, {source[i]}, IMAGE_ALPHA);
    EntityGeometry p = At(i, 0, 1, 1);
    BlitImage(single.buffer, p, *one, 0, 0, 1, 1, 1.0, kNoTint);
  }
  EXPECT_EQ(t.pixels, single.pixels);
  EXPECT_EQ(t.At(3, 0), (source[3] & 0xFF000000) | ((source[3] & 0xFFFFFF) - 0x010101));  // 255 -> 254 kept
}

// Rows long enough for the eight-, four- and one-pixel paths. Each group of
// eight pixels is clear, opaque, soft or mixed throughout, over pixels all
// drawn or some undrawn, so that the groups' shortcuts are taken too.
TEST_P(EngineBlitterRows, LongAlphaRowsMatchSinglePixels) {
  uint32_t seed = 7;
  auto next = [&] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  for (int width : {8, 12, 37, 67}) {
    std::vector<uint32_t> source, under;
    for (int i = 0; i < width; ++i) {
      const int group = i / 8;
      const uint32_t kind = group % 4 == 3 ? next() % 3 : group % 4;  // clear, opaque, soft; mixed
      const bool drawn = (group + group / 4) % 2 == 1;
      const uint32_t a = kind == 0 ? 0 : kind == 1 ? 255 : next() % 256;
      source.push_back(a << 24 | (next() & 0xFFFFFF));
      const uint32_t below = drawn ? 1 + next() % 255 : next() % 5 == 0 ? 0 : next() % 256;
      under.push_back(below << 24 | (next() & 0xFFFFFF));
    }
    auto wide = Picture32(width, 1, source, IMAGE_ALPHA);
    Target t(width, 1), single(width, 1);
    t.pixels = single.pixels = under;
    EntityGeometry g = At(0, 0, width, 1);
    BlitImage(t.buffer, g, *wide, 0, 0, width, 1, 1.0, kNoTint);
    for (int i = 0; i < width; ++i) {
      auto one = Picture32(1, 1, {source[i]}, IMAGE_ALPHA);
      EntityGeometry p = At(i, 0, 1, 1);
      BlitImage(single.buffer, p, *one, 0, 0, 1, 1, 1.0, kNoTint);
    }
    EXPECT_EQ(t.pixels, single.pixels) << width;
  }
}

TEST(EngineBlitters, PalettisedPictures) {
  const std::vector<BYTE> rgb = {255, 0, 0, 0, 0, 255, 9, 9, 9};  // red, blue, grey (key)
  Target t(3, 1, 0xFF000000);
  auto keyed = PicturePal8(3, 1, {0, 1, 2}, 0, rgb, 2);
  EntityGeometry g = At(0, 0, 3, 1);
  BlitImage(t.buffer, g, *keyed, 0, 0, 3, 1, 1.0, kNoTint);
  EXPECT_EQ(t.At(0, 0), R);
  EXPECT_EQ(t.At(1, 0), B);
  EXPECT_EQ(t.At(2, 0), 0xFF000000u);

  Target u(3, 1, 0xFF000000);
  auto alpha = PicturePal8(3, 1, {0, 255, 1, 0, 2, 255}, IMAGE_ALPHA, rgb, 2);
  BlitImage(u.buffer, g, *alpha, 0, 0, 3, 1, 1.0, kNoTint);
  EXPECT_EQ(u.At(0, 0), 0xFFFE0000u);
  EXPECT_EQ(u.At(1, 0), 0xFF000000u);  // alpha 0
  EXPECT_EQ(u.At(2, 0), 0xFF000000u);  // key

  // With a tint only keyed pixels are skipped, not those of alpha 0.
  Target v(3, 1, 0xFF000000);
  BlitImage(v.buffer, g, *alpha, 0, 0, 3, 1, 1.0, 0x00FF00);
  EXPECT_EQ(v.At(1, 0), 0xFF00FE00u);
  EXPECT_EQ(v.At(2, 0), 0xFF000000u);

  // A part the picture's edge cuts short: a palette picture with alpha draws
  // only a part of the entity's size; without alpha, or in colour, the cut part shows.
  struct Cut {
    const char* name;
    std::unique_ptr<ImageInfo> pic;
    bool drawn;
  } cuts[] = {
      {"palette with alpha", PicturePal8(3, 1, {0, 255, 1, 255, 0, 255}, IMAGE_ALPHA, rgb, 2), false},
      {"palette keyed", PicturePal8(3, 1, {0, 1, 0}, 0, rgb, 2), true},
      {"colour with alpha", Picture32(3, 1, {R, B, R}, IMAGE_ALPHA), true},
  };
  for (const Cut& c : cuts) {
    Target k(3, 1, 0xFF000000);
    EntityGeometry kg = At(0, 0, 3, 1);
    BlitImage(k.buffer, kg, *c.pic, 1, 0, 3, 1, 1.0, kNoTint);  // only 2 columns are left
    EXPECT_EQ(k.At(0, 0) != 0xFF000000u, c.drawn) << c.name;
    EXPECT_EQ(k.At(2, 0), 0xFF000000u) << c.name;
    // Scaled to the entity's size the part always has it.
    Target m(4, 1, 0xFF000000);
    EntityGeometry mg = At(0, 0, 4, 1);
    BlitImage(m.buffer, mg, *c.pic, 1, 0, 2, 1, 1.0, kNoTint);
    EXPECT_NE(m.At(3, 0), 0xFF000000u) << c.name;
  }

  Target w(3, 1, 0xFF000000);
  auto noPalette = PicturePal8(3, 1, {0, 1, 2}, 0, {}, 2);
  noPalette->flags |= IMAGE_OWN_PALETTE;
  BlitImage(w.buffer, g, *noPalette, 0, 0, 3, 1, 1.0, kNoTint);
  EXPECT_EQ(w.At(0, 0), 0xFF000000u);
}

TEST(EngineBlitters, ScalingFramesAndClipping) {
  auto pic = Picture32(2, 2, {R, G, B, W}, IMAGE_ALPHA);
  Target t(4, 4);
  EntityGeometry g = At(0, 0, 4, 4);
  BlitImage(t.buffer, g, *pic, 0, 0, 2, 2, 1.0, kNoTint);
  const uint32_t expected[4][4] = {{R, R, G, G}, {R, R, G, G}, {B, B, W, W}, {B, B, W, W}};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(t.At(x, y), expected[y][x]) << x << "," << y;

  // Three frames of 2 rows: source (0, 4, 1, 2) is the third frame.
  auto frames = Picture32(1, 6, {R, R, G, G, B, B}, IMAGE_KEYED, 3);
  Target f(1, 2);
  EntityGeometry fg = At(0, 0, 1, 2);
  BlitImage(f.buffer, fg, *frames, 0, 4, 1, 2, 1.0, kNoTint);
  EXPECT_EQ(f.At(0, 0), B);
  EXPECT_EQ(f.At(0, 1), B);

  // Part of the picture cut at its edge, and a part beyond it draws nothing.
  Target c(2, 1);
  EntityGeometry cg = At(0, 0, 2, 1);
  // Scaling compares with the part as asked for, so the cut part is drawn at its own width.
  BlitImage(c.buffer, cg, *pic, 1, 0, 2, 1, 1.0, kNoTint);
  EXPECT_EQ(c.At(0, 0), G);
  EXPECT_EQ(c.At(1, 0), 0u);
  Target n(2, 1);
  BlitImage(n.buffer, cg, *pic, 3, 0, 2, 1, 1.0, kNoTint);
  EXPECT_EQ(n.At(0, 0), 0u);

  // A clip rectangle keeps the picture inside it; an entity of size 0 draws nothing.
  Target k(4, 4);
  EntityGeometry kg = At(0, 0, 4, 4, 0, DRAW_CLIP);
  kg.clip = RECT{1, 1, 3, 2};
  BlitImage(k.buffer, kg, *pic, 0, 0, 2, 2, 1.0, kNoTint);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(k.At(x, y), (y == 1 && (x == 1 || x == 2)) ? expected[y][x] : 0u);
  EntityGeometry zero = At(0, 0, 0, 4);
  Target z(4, 4);
  BlitImage(z.buffer, zero, *pic, 0, 0, 2, 2, 1.0, kNoTint);
  for (uint32_t p : z.pixels) EXPECT_EQ(p, 0u);
}

// Only the visible part of a scaled picture is made; it draws exactly what
// scaling the whole picture to the entity's size first would draw.
TEST(EngineBlitters, ScaledPartsDrawAsTheWholePictureScaledFirst) {
  std::vector<uint32_t> px;
  for (uint32_t i = 0; i < 15; ++i) px.push_back(i % 4 == 3 ? 0x00102030 : (0xFF000000 | (i * 0x110D07)));
  const std::vector<BYTE> rgb = {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9, 200, 100, 50};
  std::vector<BYTE> indexes, indexAlpha;
  for (BYTE i = 0; i < 15; ++i) {
    indexes.push_back(i % 5);
    indexAlpha.insert(indexAlpha.end(), {static_cast<BYTE>(i % 5), static_cast<BYTE>(i % 3 ? 255 : 0)});
  }
  struct Case {
    const char* name;
    INT left, top, w, h;
    double angle;
    UINT drawFlags;
    double alpha;
  } cases[] = {
      {"inside", 3, 2, 23, 17, 0, 0, 1.0},
      {"cut left and top", -9, -5, 31, 19, 0, 0, 1.0},
      {"cut right and bottom", 20, 14, 37, 23, 0, 0, 0.6},
      {"shrunk", 5, 5, 3, 2, 0, 0, 1.0},
      {"clip rectangle", 0, 0, 40, 30, 0, DRAW_CLIP, 1.0},
      {"far larger than the target", -300, -200, 640, 480, 0, 0, 1.0},
      {"turned", -4, -6, 33, 29, 30, 0, 1.0},
      {"turned the other way", 10, -10, 25, 41, -200, 0, 1.0},
      {"turned smooth", -7, 3, 35, 27, 45, DRAW_SMOOTH, 1.0},
      {"turned smooth and clipped", 0, 0, 50, 40, -60, DRAW_SMOOTH | DRAW_CLIP, 0.7},
      {"turned and far larger", -250, -300, 500, 700, 75, 0, 1.0},
  };
  struct Kind {
    const char* name;
    std::function<std::unique_ptr<ImageInfo>(WORD, WORD, const std::vector<BYTE>*)> make;
  };
  auto argbOf = [](const std::vector<BYTE>& b) {
    std::vector<uint32_t> v(b.size() / 4);
    std::memcpy(v.data(), b.data(), b.size());
    return v;
  };
  const Kind kinds[] = {
      {"32-bit alpha",
       [&](WORD w, WORD h, const std::vector<BYTE>* p) { return Picture32(w, h, p ? argbOf(*p) : px, IMAGE_ALPHA); }},
      {"32-bit keyed",
       [&](WORD w, WORD h, const std::vector<BYTE>* p) { return Picture32(w, h, p ? argbOf(*p) : px, IMAGE_KEYED); }},
      {"palette keyed",
       [&](WORD w, WORD h, const std::vector<BYTE>* p) { return PicturePal8(w, h, p ? *p : indexes, 0, rgb, 3); }},
      {"palette with alpha", [&](WORD w, WORD h, const std::vector<BYTE>* p) {
         return PicturePal8(w, h, p ? *p : indexAlpha, IMAGE_ALPHA, rgb, 3);
       }},
  };
  for (const Kind& kind : kinds) {
    auto pic = kind.make(5, 3, nullptr);
    const INT bpp = static_cast<INT>(ImageBytesPerPixel(pic->flags));
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << kind.name << ": " << c.name);
      Target drawn(40, 30, 0xFF102030), expected(40, 30, 0xFF102030);
      EntityGeometry g = At(c.left, c.top, c.w, c.h, c.angle, c.drawFlags);
      g.clip = RECT{4, 3, 29, 21};
      EntityGeometry h = g;
      BlitImage(drawn.buffer, g, *pic, 0, 0, 5, 3, c.alpha, kNoTint);
      const std::vector<BYTE> whole =
          bpp == 4 ? ScaleImage32(pic->pixels, 5, 3, 0, 0, 5, 3, c.w, c.h)
                   : ScalePal8Part(pic->pixels, 5, 3, 0, 0, 5, 3, c.w, c.h, pic->flags);
      auto big = kind.make(static_cast<WORD>(c.w), static_cast<WORD>(c.h), &whole);
      BlitImage(expected.buffer, h, *big, 0, 0, c.w, c.h, c.alpha, kNoTint);
      EXPECT_TRUE(drawn.pixels == expected.pixels);
    }
  }
}

TEST(EngineBlitters, AHugeEntityMakesOnlyWhatShows) {
  // A 4 x 4 plane resized to 60000 x 60000 by a script: scaling it whole would
  // take 14.4 GB a frame. Steps of 4/60000 in 10 bits are 0: every pixel is
  // the picture's first.
  std::vector<uint32_t> px(16, B);
  px[0] = R;
  for (UINT flags : {IMAGE_ALPHA, IMAGE_KEYED}) {
    for (double angle : {0.0, 30.0}) {
      for (UINT draw : {0u, DRAW_SMOOTH}) {
        SCOPED_TRACE(testing::Message() << flags << " " << angle << " " << draw);
        auto pic = Picture32(4, 4, px, flags);
        Target t(40, 30);
        EntityGeometry g;
        g.screenX = g.x = 20, g.screenY = g.y = 15;
        g.width = g.height = 60000;
        g.angle = angle;
        g.drawFlags = draw;
        BlitImage(t.buffer, g, *pic, 0, 0, 4, 4, 1.0, kNoTint);
        for (uint32_t p : t.pixels) {
          ASSERT_EQ(p & 0xFFFFFF, R & 0xFFFFFF);
          ASSERT_GE(p >> 24, 254u);  // the smooth blend's 255 -> 254
        }
      }
    }
  }
  // As wide as an int allows: nothing overflows, the visible part is drawn.
  auto pic = Picture32(4, 4, px, IMAGE_ALPHA);
  for (double angle : {0.0, 10.0}) {
    Target t(40, 30);
    EntityGeometry g;
    g.screenX = g.x = 20, g.screenY = g.y = 15;
    g.width = g.height = 0x7FFFFFFF;
    g.angle = angle;
    BlitImage(t.buffer, g, *pic, 0, 0, 4, 4, 1.0, kNoTint);
    EXPECT_EQ(t.At(0, 0), R) << angle;
  }
}

TEST(EngineBlitters, Rotation) {
  // 8 x 8, left half red, right half blue. A quarter turn counter-clockwise
  // puts the blue half on top.
  std::vector<uint32_t> px;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) px.push_back(x < 4 ? R : B);
  for (UINT flags : {IMAGE_ALPHA, IMAGE_KEYED}) {
    for (UINT draw : {0u, DRAW_SMOOTH}) {
      SCOPED_TRACE(testing::Message() << flags << "/" << draw);
      auto pic = Picture32(8, 8, px, flags);
      Target t(20, 20);
      EntityGeometry g = At(6, 6, 8, 8, 90, draw);
      BlitImage(t.buffer, g, *pic, 0, 0, 8, 8, 1.0, kNoTint);
      EXPECT_EQ(g.halfDiagonal, HalfDiagonal(8, 8));
      EXPECT_EQ(t.At(10, 8) & 0xFFFFFF, B & 0xFFFFFF);
      EXPECT_EQ(t.At(10, 12) & 0xFFFFFF, R & 0xFFFFFF);
      EXPECT_EQ(t.At(1, 1), 0u);  // corners of the square stay untouched
    }
  }
  // The overlay flag is for unturned pictures: turned, a per-pixel-alpha
  // picture draws over nothing as it would without the flag.
  for (double angle : {90.0, 0.0}) {
    auto pic = Picture32(5, 5, std::vector<uint32_t>(25, W), IMAGE_ALPHA);
    Target flagged(12, 12), plain(12, 12);
    EntityGeometry g = At(3, 3, 5, 5, angle, DRAW_OVERLAY), h = At(3, 3, 5, 5, angle);
    BlitImage(flagged.buffer, g, *pic, 0, 0, 5, 5, 1.0, kNoTint);
    BlitImage(plain.buffer, h, *pic, 0, 0, 5, 5, 1.0, kNoTint);
    const auto drawn = std::count_if(flagged.pixels.begin(), flagged.pixels.end(), [](uint32_t p) { return p != 0; });
    EXPECT_EQ(drawn, angle == 0 ? 0 : 36) << angle;  // sin 90° is 1023/1024 here: a 6 x 6 square
    if (angle != 0) {
      EXPECT_TRUE(flagged.pixels == plain.pixels);
    }
  }
  // Half a degree: the keyed picture is drawn as if unrotated, the
  // per-pixel-alpha one rotated.
  std::vector<uint32_t> ramp;
  for (uint32_t i = 0; i < 36; ++i) ramp.push_back(0xFF000000 | i * 7);
  for (UINT flags : {IMAGE_KEYED, IMAGE_ALPHA}) {
    auto pic = Picture32(6, 6, ramp, flags);
    Target a(12, 12), b(12, 12);
    EntityGeometry ga = At(3, 3, 6, 6, 0.5), gb = At(3, 3, 6, 6);
    BlitImage(a.buffer, ga, *pic, 0, 0, 6, 6, 1.0, kNoTint);
    BlitImage(b.buffer, gb, *pic, 0, 0, 6, 6, 1.0, kNoTint);
    EXPECT_EQ(a.pixels == b.pixels, flags == IMAGE_KEYED) << flags;
  }
}

TEST(EngineBlitters, PlotPoints) {
  PlotPoint points[] = {{12, 11, 0xFF0000FF}, {13, 11, 0x80FFFFFF}, {10, 10, 0xFFFFFFFF}, {15, 11, 0xFF00FF00}};
  PointBlock block{4, points};
  Target t(4, 2, 0xFF000000);
  PlotPoints(t.buffer, POINT{10, 10}, RECT{1, 0, 4, 2}, block, 1.0);
  EXPECT_EQ(t.At(2, 1), 0xFF0000FFu);  // own alpha 255: copied
  EXPECT_EQ(t.At(3, 1), 0xFF7F7F7Fu);  // blended by its own alpha
  EXPECT_EQ(t.At(0, 0), 0xFF000000u);  // left of the clip rectangle
  Target h(4, 2, 0xFF000000);
  PlotPoints(h.buffer, POINT{10, 10}, RECT{0, 0, 4, 2}, block, 0.5);
  EXPECT_EQ(h.At(2, 1), 0xFF00007Du);  // alpha 255 scaled by 127 is 126
}

TEST(EngineBlitters, HelpersAndBlendPixel) {
  EXPECT_EQ(HalfDiagonal(0, 5), 0);
  EXPECT_EQ(HalfDiagonal(3, 4), 3);  // sqrt(2^2 + 2^2) + 0.5
  const BYTE block[6] = {1, 2, 3, 4, 5, 6};  // 3 x 2, one byte each
  EXPECT_EQ(ScalePal8Part(block, 3, 2, 1, 0, 2, 2, 4, 2, 0), (std::vector<BYTE>{2, 2, 3, 3, 5, 5, 6, 6}));
  EXPECT_TRUE(ScalePal8Part(block, 3, 2, 0, 0, 3, 2, 0, 2, 0).empty());
  BYTE d[4] = {0, 0, 0, 255};
  const BYTE s[4] = {200, 100, 50, 255};
  BlendPixel(d, s, 64);
  EXPECT_EQ(d[0], (200 * 64) >> 8);
  EXPECT_EQ(d[3], 191);
  BYTE e[4] = {9, 9, 9, 0};
  BlendPixel(e, s, 64);
  EXPECT_EQ(e[0], 200);
  EXPECT_EQ(e[3], 64);
  PixelBuffer pb{nullptr, 10, 10, 4};
  EntityGeometry g = At(5, 5, 4, 4, 0, DRAW_CLIP);
  g.clip = RECT{-5, 2, 20, 8};
  const RECT r = ClipBlitRect(pb, g);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.right, 10);
  EXPECT_EQ(r.top, 2);
}

}  // namespace
