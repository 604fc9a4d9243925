// Engine drawing beside its peers: the keyed 32-bit copy beside SDL's
// colour-keyed blit, per-pixel alpha beside pixman OVER, scaling beside
// SDL_BlitScaled and pixman's scaled composite, rotation beside a pixman transform, and a 1024 x 768 table
// scene of 350 sprites through the renderer beside one memcpy of the frame.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <vector>

#include "bench/common/dib.h"
#include "bench/net/ratios.h"
#include "engine/core/entity.h"
#include "engine/render/blitters.h"
#include "engine/render/drawing_renderer.h"
#include "engine/render/kind_data.h"
#include "platform/gdi/gdi.h"

namespace {

// The frame is 1024 x 768 for the blit targets and the table scene alike; sprites are square with
// side kSide, which SpritePixels' disc constants assume to be 64.
constexpr int kW = 1024, kH = 768, kSide = 64;
constexpr int kCopies = 48;  // sprites per iteration, spread over the target

// A 64 x 64 sprite: a disc with a soft edge (alpha) and a clear corner region.
std::vector<uint32_t> SpritePixels(bool soft) {
  // Rows run top to bottom with no padding, and colours are not premultiplied. Pixels with alpha 0
  // still carry colour, so the peers that key or composite them have to rewrite them first.
  std::vector<uint32_t> px(kSide * kSide);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      const double d = std::hypot(x - 31.5, y - 31.5);
      // Alpha falls from full inside radius 28 to 0 at radius 32. In the soft sprite a distance of
      // 30 gives (32 - 30) * 60 = 120; the hard one stays at 255 up to the rim, which suits an
      // on/off colour key.
      uint32_t a = d < 28 ? 255 : d < 32 ? (soft ? static_cast<uint32_t>((32 - d) * 60) : 255) : 0;
      px[y * kSide + x] = a << 24 | static_cast<uint32_t>(x * 4) << 16 | static_cast<uint32_t>(y * 4) << 8 | 0x80;
    }
  return px;
}

ImageInfo& Sprite(UINT flags) {
  // One picture is kept per flag combination and built on first use. Ours fetches it before its
  // timed loop, so building it is not measured, and the reference stays valid because the map
  // holds pointers.
  static std::map<UINT, std::unique_ptr<ImageInfo>> made;
  auto& p = made[flags];
  if (!p) {
    p = std::make_unique<ImageInfo>();
    std::vector<uint32_t> px = SpritePixels(flags & IMAGE_ALPHA);
    p->width = p->height = kSide;
    p->frameCount = 1;
    p->flags = flags;
    p->dataSize = kSide * kSide * 4;
    p->pixels = new BYTE[p->dataSize];
    std::memcpy(p->pixels, px.data(), p->dataSize);
  }
  return *p;
}

// Scatters the sprite centres by strides of 149 and 97, wrapped to x 40..943 and y 40..687: i = 7
// gives 40 + 1043 % 904 = 179 and 40 + 679 % 648 = 71. An unrotated 64-pixel sprite fits whole; a
// 96-pixel one at i = 0 starts at -8 and is clipped.
POINT Spot(int i) { return POINT{40 + (i * 149) % (kW - 120), 40 + (i * 97) % (kH - 120)}; }

struct Target {
  // Must stay declared before pb, which takes its pointer from this vector during construction. A
  // copied Target would still draw into the first one's pixels.
  std::vector<uint32_t> px = std::vector<uint32_t>(kW * kH, 0xFF102030);
  PixelBuffer pb{reinterpret_cast<BYTE*>(px.data()), kW, kH, 4};
};

// Times kCopies calls of BlitImage per iteration, including filling in the geometry. The source is
// the whole 64 x 64 sprite, so any other size asks for scaling: 96 enlarges it 1.5 times.
void Ours(benchmark::State& state, UINT flags, double angle, UINT drawFlags, UINT tint, int size) {
  Target t;
  ImageInfo& s = Sprite(flags);
  for (auto _ : state) {
    for (int i = 0; i < kCopies; ++i) {
      EntityGeometry g;
      const POINT p = Spot(i);
      g.screenX = g.x = p.x, g.screenY = g.y = p.y;
      g.width = g.height = size;
      g.angle = angle;
      g.drawFlags = drawFlags;
      BlitImage(t.pb, g, s, 0, 0, kSide, kSide, 1.0, tint);
    }
    benchmark::DoNotOptimize(t.px.data());
  }
}

// Each variant changes few arguments so that it lines up with a peer: 96 with the scaled SDL and
// pixman runs, 30 with pixman's 30 degree turn, and DRAW_SMOOTH with the bilinear filter.
void BM_Blit_Keyed32(benchmark::State& s) { Ours(s, IMAGE_KEYED, 0, 0, kNoTint, kSide); }
void BM_Blit_Alpha32(benchmark::State& s) { Ours(s, IMAGE_ALPHA, 0, 0, kNoTint, kSide); }
void BM_Blit_Tinted(benchmark::State& s) { Ours(s, IMAGE_KEYED, 0, 0, 0x0000FF, kSide); }
void BM_Blit_Scaled(benchmark::State& s) { Ours(s, IMAGE_KEYED, 0, 0, kNoTint, 96); }
void BM_Blit_RotatedNearest(benchmark::State& s) { Ours(s, IMAGE_ALPHA, 30, 0, kNoTint, kSide); }
void BM_Blit_RotatedBilinear(benchmark::State& s) { Ours(s, IMAGE_ALPHA, 30, DRAW_SMOOTH, kNoTint, kSide); }

// ---- SDL peers ----------------------------------------------------------------------

SDL_Surface* SdlSurface(uint32_t* px, int w, int h) {
  // SDL borrows the caller's pixels here and does not copy them, so the buffer must outlive the
  // surface, and SDL_FreeSurface leaves it alone. The pitch is in bytes, hence w * 4.
  return SDL_CreateRGBSurfaceWithFormatFrom(px, w, h, 32, w * 4, SDL_PIXELFORMAT_ARGB8888);
}

void Sdl(benchmark::State& state, int size) {
  Target t;
  std::vector<uint32_t> px = SpritePixels(false);
  // The key cannot swallow a visible pixel: SpritePixels gives them all a blue of 0x80, while the
  // key's blue is 0xFF.
  for (uint32_t& p : px)
    if (!(p >> 24)) p = 0xFFFF00FF;  // the key colour where our alpha is 0
  SDL_Surface* src = SdlSurface(px.data(), kSide, kSide);
  SDL_Surface* dst = SdlSurface(t.px.data(), kW, kH);
  // A surface with an alpha channel starts out in blend mode; without this line SDL would time
  // alpha blending instead of a keyed copy.
  SDL_SetSurfaceBlendMode(src, SDL_BLENDMODE_NONE);
  SDL_SetColorKey(src, SDL_TRUE, 0xFFFF00FF);
  for (auto _ : state) {
    for (int i = 0; i < kCopies; ++i) {
      const POINT p = Spot(i);
      // Built anew for each copy because SDL writes the clipped rectangle back into it. Half the
      // size, rounded up, is subtracted to centre the sprite on the spot: 32 for 64, 48 for 96.
      SDL_Rect r{p.x - (size + 1) / 2, p.y - (size + 1) / 2, size, size};
      if (size == kSide)
        SDL_BlitSurface(src, nullptr, dst, &r);
      else
        SDL_BlitScaled(src, nullptr, dst, &r);
    }
    benchmark::DoNotOptimize(t.px.data());
  }
  SDL_FreeSurface(src);
  SDL_FreeSurface(dst);
}

void BM_Sdl_ColorKey(benchmark::State& s) { Sdl(s, kSide); }
void BM_Sdl_Scaled(benchmark::State& s) { Sdl(s, 96); }

// ---- pixman peers -------------------------------------------------------------------

void Pixman(benchmark::State& state, double angle, pixman_filter_t filter) {
  Target t;
  std::vector<uint32_t> px = SpritePixels(true);
  for (uint32_t& p : px) {  // pixman wants premultiplied colour
    const uint32_t a = p >> 24;
    // Scales one channel by alpha and puts it back in its place: a blue of 128 at alpha 120
    // becomes 128 * 120 / 255 = 60.
    auto m = [&](int shift) { return (((p >> shift) & 0xFF) * a / 255) << shift; };
    p = a << 24 | m(16) | m(8) | m(0);
  }
  pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSide, kSide, px.data(), kSide * 4);
  pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, t.px.data(), kW * 4);
  // Half the sprite's diagonal, 45.25 rounded up to 46, so a square of 92 x 92 holds the sprite at
  // any angle.
  const int r = static_cast<int>(std::ceil(std::hypot(kSide / 2.0, kSide / 2.0)));
  if (angle != 0) {
    // Destination square of side 2r back to the sprite: turn about its centre.
    const double a = angle * 3.14159 / 180, c = std::cos(a), s = std::sin(a);
    // Pixman's matrix leads from destination to source, so the sine is negated to undo the turn.
    // The steps apply in the order written: the square's centre (46, 46) moves to (0, 0), stays
    // there under the rotation and lands on the sprite's centre (32, 32).
    pixman_transform_t tr;
    pixman_transform_init_identity(&tr);
    pixman_transform_translate(&tr, nullptr, pixman_double_to_fixed(-r), pixman_double_to_fixed(-r));
    pixman_transform_rotate(&tr, nullptr, pixman_double_to_fixed(c), pixman_double_to_fixed(-s));
    pixman_transform_translate(&tr, nullptr, pixman_double_to_fixed(kSide / 2.0), pixman_double_to_fixed(kSide / 2.0));
    pixman_image_set_transform(src, &tr);
    pixman_image_set_filter(src, filter, nullptr, 0);
  }
  for (auto _ : state) {
    for (int i = 0; i < kCopies; ++i) {
      const POINT p = Spot(i);
      // Without an angle neither transform nor filter was set, so this is a plain 64 x 64
      // composite. The turned case covers the whole square; samples outside the sprite are
      // transparent and leave the target unchanged.
      if (angle == 0)
        pixman_image_composite32(PIXMAN_OP_OVER, src, nullptr, dst, 0, 0, 0, 0, p.x - kSide / 2, p.y - kSide / 2,
                                 kSide, kSide);
      else
        pixman_image_composite32(PIXMAN_OP_OVER, src, nullptr, dst, 0, 0, 0, 0, p.x - r, p.y - r, 2 * r, 2 * r);
    }
    benchmark::DoNotOptimize(t.px.data());
  }
  pixman_image_unref(src);
  pixman_image_unref(dst);
}

// The keyed sprite scaled 64 -> 96 as pixman composites it: its key is alpha 0,
// every other pixel opaque, the nearest source pixel (as ours) OVER the target.
void BM_Pixman_Scaled(benchmark::State& state) {
  Target t;
  std::vector<uint32_t> px = SpritePixels(false);
  // OVER adds the source colour to what remains of the target, so colour left under alpha 0 would
  // show. The other pixels are opaque and need no premultiplying.
  for (uint32_t& p : px)
    if (!(p >> 24)) p = 0;
  pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSide, kSide, px.data(), kSide * 4);
  pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, t.px.data(), kW * 4);
  constexpr int size = 96;
  pixman_transform_t tr;
  // The scale is also destination to source, 64 / 96, so destination column 90 reads source column
  // 60.
  pixman_transform_init_scale(&tr, pixman_double_to_fixed(double{kSide} / size), pixman_double_to_fixed(double{kSide} / size));
  pixman_image_set_transform(src, &tr);
  pixman_image_set_filter(src, PIXMAN_FILTER_NEAREST, nullptr, 0);
  for (auto _ : state) {
    for (int i = 0; i < kCopies; ++i) {
      const POINT p = Spot(i);
      pixman_image_composite32(PIXMAN_OP_OVER, src, nullptr, dst, 0, 0, 0, 0, p.x - (size + 1) / 2, p.y - (size + 1) / 2,
                               size, size);
    }
    benchmark::DoNotOptimize(t.px.data());
  }
  pixman_image_unref(src);
  pixman_image_unref(dst);
}

void BM_Pixman_Over(benchmark::State& s) { Pixman(s, 0, PIXMAN_FILTER_NEAREST); }
void BM_Pixman_RotatedNearest(benchmark::State& s) { Pixman(s, 30, PIXMAN_FILTER_NEAREST); }
void BM_Pixman_RotatedBilinear(benchmark::State& s) { Pixman(s, 30, PIXMAN_FILTER_BILINEAR); }

// ---- the table scene ----------------------------------------------------------------

struct Scene {
  // Declared before the renderer, whose lookup reads this map through the captured this; the map
  // therefore outlives the renderer, and a Scene must not be copied or moved.
  std::map<UINT, std::unique_ptr<ImageInfo>> pictures;
  DrawingRenderer renderer{[this](UINT id) -> const ImageInfo* {
    auto it = pictures.find(id);
    return it == pictures.end() ? nullptr : it->second.get();
  }};
  struct Tile {
    EntityGeometry g;
    PictureData picture;
    EntityKindData kind;
    UINT handle = 0;
    INT layer = 1;
  };
  // A deque keeps its elements in place as it grows. Each tile's kind points at the picture in the
  // same tile, and a vector's reallocation would leave that pointer dangling.
  std::deque<Tile> tiles;
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ old = nullptr;

  Scene() {
    auto picture = [&](UINT id, int w, int h, UINT flags, uint32_t base) {
      auto p = std::make_unique<ImageInfo>();
      p->width = static_cast<WORD>(w), p->height = static_cast<WORD>(h), p->frameCount = 1, p->flags = flags;
      p->dataSize = static_cast<UINT>(w * h * 4);
      p->pixels = new BYTE[p->dataSize];
      uint32_t* px = reinterpret_cast<uint32_t*>(p->pixels);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const bool edge = (x == 0 || y == 0 || x == w - 1 || y == h - 1);
          // The 2 x 2 blocks in the corners are cleared only for a picture with flags, so the
          // keyed tile has see-through parts and the background has none.
          const bool corner = (x < 2 || x >= w - 2) && (y < 2 || y >= h - 2);
          px[y * w + x] = corner && flags ? 0 : base + static_cast<uint32_t>((x ^ y) & 15) + (edge ? 0x202020u : 0);
        }
      p->resourceId = id;
      pictures[id] = std::move(p);
    };
    picture(1, kW, kH, 0, 0xFF104020);
    picture(2, 40, 56, IMAGE_KEYED, 0xFFE0E0D0);
    dc = CreateCompatibleDC(nullptr);
    bitmap = benchdib::TopDown32(dc, kW, kH);
    old = SelectObject(dc, bitmap);
    renderer.Create(dc, kW, kH);
    renderer.SetBackgroundImage(1, 0, 0, kW, kH, 1);
    // Rows of 22 at a pitch of 41 x 40, so the 56-high tiles overlap the next row by 16 pixels.
    // Tile 175 is column 21 of row 7: x = 921, y = 340, layer 4.
    for (int i = 0; i < 350; ++i) {  // four walls and hands of tiles
      Tile& t = tiles.emplace_back();
      t.layer = 1 + i % 4;
      t.g.x = 60 + (i % 22) * 41;
      t.g.y = 60 + (i / 22) * 40;
      t.g.width = 40, t.g.height = 56, t.g.z = i;
      t.picture.pictureId = 2, t.picture.width = 40, t.picture.height = 56;
      t.kind.kind = BIT_SINGLE, t.kind.pictureId = 2, t.kind.descriptor = &t.picture;
      t.handle = renderer.AddEntity(t.layer, 100 + i, &t.g, 1.0, TRUE, &t.kind);
    }
    // Draws the scene once during construction, so the timed frames start from one already on the
    // surface.
    renderer.RenderFrame(0, dc);
  }
  ~Scene() {
    // The renderer goes first because it was created on this dc. The bitmap must be deselected
    // before it is deleted, since GDI does not delete one still selected.
    renderer.Release();
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
};

void BM_Scene_FullRedraw(benchmark::State& state) {
  Scene s;
  DWORD now = 0;
  for (auto _ : state) {
    // Marks everything changed again before each frame; otherwise only the first iteration would
    // have a full redraw to do.
    s.renderer.InvalidateAll();
    benchmark::DoNotOptimize(s.renderer.RenderFrame(++now, s.dc));
  }
}

void BM_Scene_OneSprite(benchmark::State& state) {
  Scene s;
  DWORD now = 0;
  Scene::Tile& t = s.tiles[175];
  for (auto _ : state) {
    // The tile swings between x = 921 and 924, as now is even on one frame and odd on the next, so
    // every frame has a real move to draw and the tile does not drift away.
    t.g.x += (now & 1) ? -3 : 3;
    s.renderer.UpdateEntity(t.layer, t.handle, 0, TRUE, 1.0, &t.g);
    benchmark::DoNotOptimize(s.renderer.RenderFrame(++now, s.dc));
  }
}

void BM_Memcpy_Frame(benchmark::State& state) {
  // Both buffers are filled beforehand, so their memory is already in place when timing starts.
  // One copy moves 1024 * 768 * 4 = 3,145,728 bytes.
  std::vector<uint32_t> a(kW * kH, 1), b(kW * kH);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), a.size() * 4);
    benchmark::DoNotOptimize(b.data());
  }
}

// main looks the results up by these function names, so renaming one means changing its string
// there too.
BENCHMARK(BM_Blit_Keyed32)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Sdl_ColorKey)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Blit_Alpha32)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Pixman_Over)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Blit_Tinted)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Blit_Scaled)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Sdl_Scaled)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Pixman_Scaled)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Blit_RotatedNearest)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Pixman_RotatedNearest)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Blit_RotatedBilinear)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Pixman_RotatedBilinear)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Scene_FullRedraw)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Scene_OneSprite)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Memcpy_Frame)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchratio::Initialize(argc, argv);
  return benchratio::RunAndPrint([](const benchratio::Figures& t) {
    using benchratio::PrintRatio;
    benchratio::PrintRatiosHeading();
    PrintRatio("keyed 32-bit copy / SDL colour-keyed blit", t("BM_Blit_Keyed32"), t("BM_Sdl_ColorKey"), "<= 1.5");
    PrintRatio("per-pixel alpha / pixman OVER", t("BM_Blit_Alpha32"), t("BM_Pixman_Over"), "<= 1.5");
    // SDL's side does no tinting, so this ratio includes the whole extra cost of the tint.
    PrintRatio("tinted / SDL colour-keyed blit", t("BM_Blit_Tinted"), t("BM_Sdl_ColorKey"), "report");
    PrintRatio("scaled 64->96 / SDL_BlitScaled", t("BM_Blit_Scaled"), t("BM_Sdl_Scaled"), "report, aim <= 2");
    PrintRatio("scaled 64->96 / pixman scaled OVER (nearest)", t("BM_Blit_Scaled"), t("BM_Pixman_Scaled"),
               "report, aim <= 2");
    PrintRatio("rotated nearest / pixman nearest transform", t("BM_Blit_RotatedNearest"),
               t("BM_Pixman_RotatedNearest"), "report, aim <= 2");
    PrintRatio("rotated bilinear / pixman bilinear transform", t("BM_Blit_RotatedBilinear"),
               t("BM_Pixman_RotatedBilinear"), "report, aim <= 2");
    PrintRatio("table scene full redraw / memcpy of the frame", t("BM_Scene_FullRedraw"), t("BM_Memcpy_Frame"),
               "report");
    PrintRatio("table scene one-sprite frame / memcpy of the frame", t("BM_Scene_OneSprite"), t("BM_Memcpy_Frame"),
               "<= 0.5");
    // Dividing by 1e3 turns microseconds into milliseconds, which holds only while both scene
    // benchmarks are registered with kMicrosecond.
    std::printf("table scene full redraw: %.2f ms (target <= 5), one-sprite frame: %.2f ms\n",
                t("BM_Scene_FullRedraw") / 1e3, t("BM_Scene_OneSprite") / 1e3);
  });
}
