/*
 * Draws small scenes through DrawingRenderer into a memory device context and checks the pixels
 * that arrive there. The tests register pictures by id, add entities that refer to them, call
 * RenderFrame with a rising time, then read the screen back. RenderFrame's result counts as much
 * as the pixels: 0 means a frame was drawn, -1 that nothing had changed and the screen was left
 * alone. Dirty-rectangle and full-redraw modes are checked against the same expectations, and one
 * test runs them side by side. The last test compares a whole scene with a stored PNG.
 */
#include "engine/render/drawing_renderer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <map>
#include <random>
#include <string>

#include "engine/core/entity.h"
#include "engine/render/kind_data.h"
#include "platform/gdi/testing.h"
#include "platform/kernel/path_map.h"
#include "tests/engine/pictures.h"
#include "tests/platform/gdi/gdi_test_util.h"

namespace {

using enginetest::Picture32;
using gditest::MemDc;

// A picture entity as the kinds build one: its geometry, kind data and descriptor.
struct Sprite {
  EntityGeometry geometry;
  PictureData picture;
  // The descriptor in here points at the picture member of the same Sprite, so a copied or moved
  // Sprite would still refer to the old one. Fill it in only once the Sprite is in its final
  // place.
  EntityKindData kind;
};

struct EngineRenderer : testing::Test {
  // Declared before the renderer, so it is destroyed after it and the lookup below stays valid for
  // the renderer's whole life.
  std::map<UINT, std::unique_ptr<ImageInfo>> pictures;
  // The lookup reads the map afresh at each call, so a test can add or erase a picture after
  // entities refer to it. An unknown id gives null.
  DrawingRenderer renderer{[this](UINT id) -> const ImageInfo* {
    auto it = pictures.find(id);
    return it == pictures.end() ? nullptr : it->second.get();
  }};
  // A deque, because growing it at the end leaves existing elements where they are. A vector could
  // move them and break the geometry and descriptor pointers handed to AddEntity.
  std::deque<Sprite> sprites;
  MemDc screen{40, 30, RGB(1, 2, 3)};

  EngineRenderer() { renderer.Create(screen.dc, 40, 30); }

  void AddPicture(UINT id, std::unique_ptr<ImageInfo> image) {
    image->resourceId = id;
    // Takes ownership; a picture already stored under this id is freed, along with any pointer to
    // it.
    pictures[id] = std::move(image);
  }
  // A picture entity centred at (x, y) showing the whole picture.
  UINT Show(INT layer, UINT entityId, UINT pictureId, INT x, INT y, INT z = 1, double angle = 0) {
    Sprite& s = sprites.emplace_back();
    // Throws if the id was never registered, so AddPicture has to come before Show.
    const ImageInfo& image = *pictures.at(pictureId);
    s.picture.pictureId = pictureId;
    s.picture.width = s.geometry.width = image.width;
    s.picture.height = s.geometry.height = image.height;
    s.geometry.x = x, s.geometry.y = y, s.geometry.z = z, s.geometry.angle = angle;
    s.kind.kind = BIT_SINGLE;
    s.kind.pictureId = pictureId;
    s.kind.descriptor = &s.picture;
    // The result is the render handle, which later calls take together with the layer. It is not
    // the entityId, which is what HitTest returns.
    return renderer.AddEntity(layer, entityId, &s.geometry, 1.0, TRUE, &s.kind);
  }
  std::unique_ptr<ImageInfo> Solid(WORD w, WORD h, uint32_t argb, UINT flags = IMAGE_KEYED) {
    return Picture32(w, h, std::vector<uint32_t>(static_cast<size_t>(w) * h, argb), flags);
  }
};

TEST(EnginePresentBits, SixteenAndTwentyFourBits) {
  uint32_t work[2] = {0xFF4080FF, 0x00FFFFFF};  // alpha is dropped
  PixelBuffer pb{reinterpret_cast<BYTE*>(work), 2, 1, 4};
  WORD out16[2];
  PresentBits16(pb, out16);
  // 0x40 >> 3 is 8, 0x80 >> 2 is 32 and 0xFF >> 3 is 31, so the word is 8 << 11 | 32 << 5 | 31 =
  // 0x441F.
  EXPECT_EQ(out16[0], 0x441F);
  EXPECT_EQ(out16[1], 0xFFFF);
  BYTE out24[6];
  PresentBits24(pb, out24);
  EXPECT_EQ(std::vector<BYTE>(out24, out24 + 6), (std::vector<BYTE>{0xFF, 0x80, 0x40, 0xFF, 0xFF, 0xFF}));
}

TEST_F(EngineRenderer, ALayerZeroEntityIsNeverDrawn) {
  AddPicture(5, Solid(4, 4, 0xFFFF0000));
  Show(0, 1, 5, 10, 10);  // layer 0 holds dirty areas only
  Show(1, 2, 5, 30, 20);
  for (BOOL full : {FALSE, TRUE}) {
    renderer.SetInvalidateFullscreen(full);
    screen.Fill(RGB(9, 9, 9));
    // Needed for the second pass: without a change since the first frame RenderFrame could return
    // -1 and leave the grey fill in place.
    renderer.InvalidateAll();
    ASSERT_EQ(renderer.RenderFrame(100, screen.dc), 0);
    EXPECT_EQ(screen.At(10, 10), RGB(0, 0, 0)) << full;
    EXPECT_EQ(screen.At(30, 20), RGB(255, 0, 0)) << full;
  }
}

// The window layer's screens are 32-bit; this one says it is 16- or 24-bit
// and keeps what a frame writes into its bitmap.
struct DepthRenderer : DrawingRenderer {
  INT bits;
  std::vector<BYTE> written;
  DepthRenderer(PictureLookup lookup, INT b) : DrawingRenderer(std::move(lookup)), bits(b) {}
  INT ScreenBitsPerPixel(HDC) const override { return bits; }
  void WriteBitmapBits(HBITMAP, DWORD bytes, const void* p) override {
    // Copies the bits, so they can be read after the frame is over. Each write replaces the last,
    // so the size checks hold only if the final write carries the whole frame.
    written.assign(static_cast<const BYTE*>(p), static_cast<const BYTE*>(p) + bytes);
  }
};

TEST(EngineRendererDepth, SixteenAndTwentyFourBitScreensThroughAWholeFrame) {
  auto red = Picture32(4, 4, std::vector<uint32_t>(16, 0xFFFF0000), IMAGE_KEYED);
  auto blue = Picture32(4, 4, std::vector<uint32_t>(16, 0xFF0000FF), IMAGE_KEYED);
  auto lookup = [&](UINT id) -> const ImageInfo* { return id == 5 ? red.get() : id == 6 ? blue.get() : nullptr; };
  for (INT bits : {16, 24}) {
    for (BOOL full : {FALSE, TRUE}) {
      SCOPED_TRACE(testing::Message() << bits << " bits, full " << full);
      DepthRenderer r(lookup, bits);
      MemDc screen{40, 30};
      r.Create(screen.dc, 40, 30);
      r.SetInvalidateFullscreen(full);
      Sprite sprites[2];
      UINT handles[2];
      for (int i = 0; i < 2; ++i) {
        Sprite& s = sprites[i];
        // Ids 5 and 6 are the red and blue pictures of the lookup above.
        s.picture.pictureId = 5 + i;
        s.picture.width = s.geometry.width = 4;
        s.picture.height = s.geometry.height = 4;
        s.geometry.x = 10 + 20 * i, s.geometry.y = 10 + 10 * i, s.geometry.z = 1;
        s.kind.kind = BIT_SINGLE;
        s.kind.pictureId = 5 + i;
        s.kind.descriptor = &s.picture;
        handles[i] = r.AddEntity(3, 1 + i, &s.geometry, 1.0, TRUE, &s.kind);
      }
      r.InvalidateAll();
      ASSERT_EQ(r.RenderFrame(100, screen.dc), 0);
      const size_t bytes = static_cast<size_t>(bits / 8);
      ASSERT_EQ(r.written.size(), 40u * 30u * bytes);
      auto at = [&](int x, int y) {
        // Rows are taken to follow each other without padding. That fits both depths, since 40
        // pixels make 80 or 120 bytes, already multiples of four.
        const BYTE* p = r.written.data() + (static_cast<size_t>(y) * 40 + x) * bytes;
        return bits == 16 ? static_cast<uint32_t>(p[0] | p[1] << 8) : static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16);
      };
      EXPECT_EQ(at(10, 10), bits == 16 ? 0xF800u : 0xFF0000u);  // red: 5-6-5, or blue, green, red bytes
      EXPECT_EQ(at(30, 20), bits == 16 ? 0x001Fu : 0x0000FFu);
      EXPECT_EQ(at(0, 0), 0u);
      EXPECT_EQ(at(39, 29), 0u);
      // A second frame after a move writes the whole frame again.
      sprites[0].geometry.x = 20;
      r.UpdateEntity(3, handles[0], 0, TRUE, 1.0, &sprites[0].geometry);
      // Emptied so that the size check below can't pass on the bytes of the first frame.
      r.written.clear();
      ASSERT_EQ(r.RenderFrame(130, screen.dc), 0);
      ASSERT_EQ(r.written.size(), 40u * 30u * bytes);
      EXPECT_EQ(at(10, 10), 0u);
      EXPECT_EQ(at(20, 10), bits == 16 ? 0xF800u : 0xFF0000u);
    }
  }
}

TEST_F(EngineRenderer, MovingOneSpriteChangesOnlyItsRectangles) {
  AddPicture(5, Solid(4, 4, 0xFFFF0000));
  UINT h = Show(3, 1, 5, 10, 10);
  renderer.InvalidateAll();
  ASSERT_EQ(renderer.RenderFrame(100, screen.dc), 0);
  EXPECT_EQ(screen.At(10, 10), RGB(255, 0, 0));
  EXPECT_EQ(screen.At(30, 20), RGB(0, 0, 0));  // the black fill
  EXPECT_TRUE(renderer.IsFrameDrawn());

  EXPECT_EQ(renderer.RenderFrame(110, screen.dc), -1);  // nothing changed: the DC is left alone
  // A colour the renderer never draws here marks every pixel that later frames leave alone.
  screen.Fill(RGB(9, 9, 9));
  EXPECT_EQ(renderer.RenderFrame(120, screen.dc), -1);
  EXPECT_EQ(screen.At(10, 10), RGB(9, 9, 9));

  sprites[0].geometry.x = 20;
  sprites[0].geometry.y = 20;
  renderer.UpdateEntity(3, h, 0, TRUE, 1.0, &sprites[0].geometry);
  ASSERT_EQ(renderer.RenderFrame(130, screen.dc), 0);
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 40; ++x) {
      // x and y are the sprite's centre: 4 pixels around 10 start at 10 - 4 / 2 = 8 and end before
      // 12.
      const bool inOld = x >= 8 && x < 12 && y >= 8 && y < 12;
      const bool inNew = x >= 18 && x < 22 && y >= 18 && y < 22;
      // Three outcomes: the new place is red, the old one is back to the black fill, and all else
      // still holds the marker colour, which shows that only the two rectangles reached the
      // screen.
      const COLORREF want = inNew ? RGB(255, 0, 0) : inOld ? RGB(0, 0, 0) : RGB(9, 9, 9);
      ASSERT_EQ(screen.At(x, y), want) << x << "," << y;
    }
  }
}

// The same scene through a dirty-rectangle renderer and a full-redraw one:
// after every frame of moves, hides and fades both targets hold the same
// pixels, whatever the background.
struct Stage {
  DrawingRenderer renderer;
  MemDc screen{64, 48, RGB(7, 8, 9)};
  std::deque<Sprite> sprites;
  std::vector<std::pair<INT, UINT>> handles;  // layer, render handle
  explicit Stage(DrawingRenderer::PictureLookup lookup) : renderer(std::move(lookup)) {
    // The screen's own initializer has run before this body, so its device context is ready.
    renderer.Create(screen.dc, 64, 48);
  }
};

TEST(EngineRendererFrames, DirtyRectanglesDrawWhatAFullRedrawDraws) {
  std::map<UINT, std::unique_ptr<ImageInfo>> pictures;
  std::vector<uint32_t> ramp, glass, box;
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) ramp.push_back(0xFF000000u | (x * 4) << 16 | (y * 5) << 8 | 0x30);
  for (int i = 0; i < 9 * 7; ++i) glass.push_back(i % 5 == 0 ? 0u : 0x9000C0F0u + static_cast<uint32_t>(i));
  for (int i = 0; i < 12 * 8; ++i) box.push_back(i % 7 == 0 ? 0u : 0xFFC03020u + static_cast<uint32_t>(i << 8));
  pictures[1] = Picture32(64, 48, ramp, 0);
  pictures[2] = Picture32(9, 7, glass, IMAGE_ALPHA);   // half see-through: a stale pixel under it shows
  pictures[3] = Picture32(12, 8, box, IMAGE_KEYED);
  auto lookup = [&](UINT id) -> const ImageInfo* {
    auto it = pictures.find(id);
    return it == pictures.end() ? nullptr : it->second.get();
  };
  struct Case {
    const char* name;
    UINT backgroundFlags;  // ~0u: no picture, the black fill
  };
  for (const Case c : {Case{"cached picture", 1}, Case{"picture drawn each frame", 0}, Case{"black fill", ~0u}}) {
    SCOPED_TRACE(c.name);
    Stage partial(lookup), full(lookup);
    full.renderer.SetInvalidateFullscreen(TRUE);
    // Fixed seeds make a failure repeatable. This generator drives the changes and is shared by
    // both stages.
    std::mt19937 random(86);
    for (Stage* s : {&partial, &full}) {
      if (c.backgroundFlags != ~0u) {
        ASSERT_EQ(s->renderer.SetBackgroundImage(1, 0, 0, 64, 48, c.backgroundFlags), 999999);
      }
      // Seeded again for each stage, so that both put their sprites in the same places.
      std::mt19937 place(5);
      for (int i = 0; i < 12; ++i) {
        Sprite& sp = s->sprites.emplace_back();
        const UINT id = 2 + i % 2;
        sp.picture.pictureId = id;
        sp.picture.width = sp.geometry.width = pictures[id]->width;
        sp.picture.height = sp.geometry.height = pictures[id]->height;
        sp.geometry.x = static_cast<INT>(place() % 64), sp.geometry.y = static_cast<INT>(place() % 48);
        sp.geometry.z = i % 3;
        // One turned sprite, so that dirty areas must also cover the corners of a rotated picture.
        sp.geometry.angle = i == 5 ? 30 : 0;
        sp.kind.kind = BIT_SINGLE;
        sp.kind.pictureId = id;
        sp.kind.descriptor = &sp.picture;
        const INT layer = 1 + i % 4;
        s->handles.emplace_back(layer, s->renderer.AddEntity(layer, 10 + i, &sp.geometry, 1.0, TRUE, &sp.kind));
      }
      s->renderer.InvalidateAll();
    }
    // Kept once for both stages and flipped before the inner loop; flipping it per stage would
    // make the two scenes differ.
    std::vector<bool> shown(12, true);
    for (DWORD frame = 0; frame < 80; ++frame) {
      // One to three changes a frame, the same on both stages.
      for (int changes = 1 + static_cast<int>(random() % 3); changes > 0; --changes) {
        // All random values are drawn before the stages are visited, and also when this change
        // doesn't use them, so both stages see the same numbers.
        const size_t i = random() % 12;
        const int what = static_cast<int>(random() % 4);
        const INT dx = static_cast<INT>(random() % 31) - 15, dy = static_cast<INT>(random() % 31) - 15;
        const double alpha = 0.25 + 0.25 * static_cast<double>(random() % 4);
        if (what == 3) shown[i] = !shown[i];
        for (Stage* s : {&partial, &full}) {
          auto [layer, handle] = s->handles[i];
          EntityGeometry& g = s->sprites[i].geometry;
          if (what == 0 || what == 1) {  // moves, now and then over the edge
            // The limits let a sprite leave the screen wholly: 12 pixels wide and centred at -6,
            // it covers -12 to -1.
            g.x = std::clamp(g.x + dx, -6, 70), g.y = std::clamp(g.y + dy, -6, 54);
            // A move also sets the opacity back to 1.0, ending an earlier fade.
            s->renderer.UpdateEntity(layer, handle, 0, shown[i], 1.0, &g);
          } else if (what == 2) {
            s->renderer.SetEntityState(layer, handle, 0, shown[i], alpha);
          } else {
            s->renderer.SetEntityState(layer, handle, 0, shown[i], 1.0);
          }
        }
      }
      // Either result is accepted, as long as both stages agree whether there was anything to
      // draw.
      const INT drawn = partial.renderer.RenderFrame(100 + frame * 30, partial.screen.dc);
      ASSERT_EQ(full.renderer.RenderFrame(100 + frame * 30, full.screen.dc), drawn) << frame;
      for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
          ASSERT_EQ(partial.screen.bits[y * 64 + x], full.screen.bits[y * 64 + x])
              << "frame " << frame << " at " << x << "," << y;
    }
  }
}

TEST_F(EngineRenderer, FullRedrawForgetsItsDirtyRecords) {
  AddPicture(5, Solid(4, 4, 0xFF00FF00));
  Show(3, 1, 5, 10, 10);
  renderer.SetInvalidateFullscreen(TRUE);
  screen.Fill(RGB(9, 9, 9));
  ASSERT_EQ(renderer.RenderFrame(100, screen.dc), 0);
  EXPECT_EQ(screen.At(10, 10), RGB(0, 255, 0));
  EXPECT_EQ(screen.At(39, 29), RGB(0, 0, 0));  // the whole screen
  for (INT i = 0; i < kLayerCount; ++i) EXPECT_FALSE(renderer.GetLayer(i).HasDirtyRects()) << i;
  EXPECT_EQ(renderer.RenderFrame(110, screen.dc), -1);
}

TEST_F(EngineRenderer, RemovedPictureDrawsNothing) {
  AddPicture(5, Solid(4, 4, 0xFF0000FF));
  Show(3, 1, 5, 10, 10);
  pictures.erase(5);  // unregistered after the entity was made
  // The entity refers to its picture by id alone, so the frame still succeeds and only the sprite
  // is left out.
  ASSERT_EQ(renderer.RenderFrame(100, screen.dc), 0);
  EXPECT_EQ(screen.At(10, 10), RGB(0, 0, 0));
  EXPECT_EQ(renderer.SetBackgroundImage(5, 0, 0, 40, 30, 0), 0);
}

TEST_F(EngineRenderer, CameraBackgroundAndHitTest) {
  renderer.SetWorldSize(100, 100);
  renderer.SetCamera(1000, 1000, TRUE);
  // The camera is the centre of the view and is held half a screen from the world's edge: 100 - 40
  // / 2 = 80 across and 100 - 30 / 2 = 85 down.
  EXPECT_EQ(renderer.GetView().cameraX, 100 - 20);
  EXPECT_EQ(renderer.GetView().cameraY, 100 - 15);

  AddPicture(6, Solid(40, 30, 0xFF204060));
  EXPECT_EQ(renderer.SetBackgroundImage(6, 50, 0, 40, 30, 0), 0);  // origin outside the picture
  EXPECT_EQ(renderer.SetBackgroundImage(6, 0, 0, 40, 30, 1), 999999);
  EXPECT_EQ(renderer.GetView().worldWidth, 40);
  // The background has made the world 40 wide, just as wide as the screen, so 20 is the one
  // position left.
  EXPECT_EQ(renderer.GetView().cameraX, 20);
  ASSERT_EQ(renderer.RenderFrame(100, screen.dc), 0);
  EXPECT_EQ(screen.At(5, 5), RGB(0x20, 0x40, 0x60));

  AddPicture(7, Solid(10, 10, 0xFFFFFFFF));
  UINT low = Show(3, 31, 7, 20, 15, 1);
  UINT high = Show(2, 21, 7, 20, 15, 50);
  UINT hidden = Show(0, 11, 7, 20, 15, 99);
  // Layer 0's entity is made interactive too, so that its being passed over is due to the layer
  // and not to a missing flag.
  for (auto [layer, h] : {std::pair{3, low}, {2, high}, {0, hidden}}) renderer.SetEntityInteractive(layer, h, TRUE);
  EXPECT_EQ(renderer.HitTest(20, 15), 31u);  // layer 3 first, whatever the z
  renderer.RemoveEntity(3, low);
  EXPECT_EQ(renderer.HitTest(20, 15), 21u);  // layer 0 is never hit
}

// A small scene against a committed picture. MJ_UPDATE_GOLDEN=1 writes it anew.
TEST_F(EngineRenderer, SceneSnapshot) {
  std::vector<uint32_t> ramp;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) ramp.push_back(0xFF000000u | (x * 6) << 16 | (y * 8) << 8 | 0x40);
  AddPicture(1, Picture32(40, 30, ramp, 0));
  std::vector<uint32_t> disc;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      const int d = (x - 4) * (x - 4) + (y - 4) * (y - 4);
      // By squared distance from (4, 4): (7, 4) gives 9 and is opaque, (0, 4) gives 16 and is half
      // clear, (0, 0) gives 32 and is empty.
      disc.push_back(d < 12 ? 0xFFFFFF00u : d < 18 ? 0x80FFFF00u : 0);
    }
  AddPicture(2, Picture32(8, 8, disc, IMAGE_ALPHA));
  AddPicture(3, Solid(10, 4, 0xFF3030C0));
  ASSERT_EQ(renderer.SetBackgroundImage(1, 0, 0, 40, 30, 0), 999999);
  Show(1, 1, 2, 10, 10);
  Show(2, 2, 3, 25, 20, 1, 30);
  Show(3, 3, 2, 30, 8);
  // Set after AddEntity, yet in time for the frame, because the descriptor points at this very
  // struct.
  sprites[2].picture.tint = 0x0000FF;  // red tint
  ASSERT_EQ(renderer.RenderFrame(100, screen.dc), 0);

  platform::testing::PixelImage actual;
  ASSERT_TRUE(platform::testing::ReadDcPixels(screen.dc, &actual));
  const std::string golden = std::string(ENGINE_GOLDEN_DIR) + "/scene.png";
  const char* update = std::getenv("MJ_UPDATE_GOLDEN");
  if (update && *update && std::string(update) != "0") {
    ASSERT_TRUE(platform::testing::WritePng(actual, golden));
    // Skipping ends the test here, so a picture just written isn't compared with itself and
    // reported as a pass.
    GTEST_SKIP() << "wrote " << golden;
  }
  platform::testing::PixelImage expected;
  ASSERT_TRUE(platform::testing::ReadPng(golden, &expected)) << golden << " is missing";
  // The sizes must match first, since the loop below indexes both pictures by the actual one's
  // length.
  ASSERT_EQ(expected.width, actual.width);
  ASSERT_EQ(expected.height, actual.height);
  int differ = 0;
  for (size_t i = 0; i < actual.pixels.size(); ++i) differ += actual.pixels[i] != expected.pixels[i];
  if (differ) {
    // The process id keeps test runs going on at the same time from overwriting each other's
    // picture.
    const std::string saved = ::testing::TempDir() + "scene_actual_" + std::to_string(getpid()) + ".png";
    platform::testing::WritePng(actual, saved);
    FAIL() << differ << " pixels differ; this run's picture: " << saved;
  }
}

}  // namespace
