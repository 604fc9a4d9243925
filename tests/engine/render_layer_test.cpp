#include "engine/render/render_layer.h"

#include <gtest/gtest.h>

#include <deque>

#include "engine/core/entity.h"
#include "engine/render/kind_data.h"
#include "tests/engine/pictures.h"

namespace {

// A 100 x 100 screen looking at the middle of a 100 x 100 world.
struct EngineLayer : testing::Test {
  RenderLayer layer;
  std::deque<EntityGeometry> geometries;
  EntityKindData kind;  // anything drawable
  EngineLayer() {
    layer.SetView(ViewInfo{50, 50, 100, 100, 50, 50, 100, 100});
    layer.SetWorldBounds(0, 0, 100, 100);
  }
  EntityGeometry& Geometry(INT x, INT y, INT w, INT h, INT z = 0, double angle = 0) {
    EntityGeometry g;
    g.x = x, g.y = y, g.width = w, g.height = h, g.z = z, g.angle = angle;
    geometries.push_back(g);
    return geometries.back();
  }
  UINT Add(UINT id, EntityGeometry& g, double alpha = 1.0) { return layer.AddEntity(id, &g, alpha, TRUE, &kind); }
  std::vector<UINT> Ids() {
    std::vector<UINT> ids;
    for (UINT h : layer.GetVisibleList()) ids.push_back(layer.GetEntityId(h));
    return ids;
  }
};

TEST_F(EngineLayer, DrawingOrderAndHandles) {
  UINT a = Add(9, Geometry(10, 10, 4, 4, 5));
  UINT b = Add(3, Geometry(20, 10, 4, 4, 5));
  UINT c = Add(7, Geometry(30, 10, 4, 4, 2));
  EXPECT_EQ(a, 1u);
  EXPECT_EQ(c, 3u);
  EXPECT_EQ(Ids(), (std::vector<UINT>{7, 3, 9}));
  // Alpha 0: the entry stays but is never listed for drawing.
  UINT d = Add(5, Geometry(40, 10, 4, 4, 0), 0.0);
  EXPECT_NE(layer.FindEntry(d), nullptr);
  EXPECT_EQ(Ids(), (std::vector<UINT>{7, 3, 9}));
  layer.RemoveEntity(b);
  EXPECT_EQ(Add(4, Geometry(50, 10, 4, 4)), 5u);  // handles are never reused
  EXPECT_EQ(layer.FindEntry(b), nullptr);
  EXPECT_EQ(layer.SetEntityInteractive(b, TRUE), 0);
}

// The order survives every kind of commit: a z change moves the entry, a
// hide and show puts it back by its key, entries of one key keep the order
// they came in, a removal takes the entry named and a new view rebuilds it.
TEST_F(EngineLayer, DrawingOrderFollowsCommits) {
  using Order = std::vector<UINT>;
  auto order = [&] { return layer.GetVisibleList(); };
  EntityGeometry& moved = Geometry(10, 10, 4, 4, 5);
  UINT a = Add(1, moved);
  UINT b = Add(2, Geometry(20, 10, 4, 4, 5));
  UINT c = Add(3, Geometry(30, 10, 4, 4, 5));
  UINT twin = Add(2, Geometry(40, 10, 4, 4, 5));  // b's key again
  EXPECT_EQ(order(), (Order{a, b, twin, c}));
  moved.z = 6;
  layer.UpdateEntity(a, 0, TRUE, 1.0, &moved);
  EXPECT_EQ(order(), (Order{b, twin, c, a}));
  layer.SetEntityState(b, 0, FALSE, 1.0);
  EXPECT_EQ(order(), (Order{twin, c, a}));
  layer.SetEntityState(b, 0, TRUE, 1.0);
  EXPECT_EQ(order(), (Order{twin, b, c, a}));
  layer.RemoveEntity(twin);
  EXPECT_EQ(order(), (Order{b, c, a}));
  moved.z = 0;
  layer.UpdateEntity(a, 0, TRUE, 1.0, &moved);
  EXPECT_EQ(order(), (Order{a, b, c}));
  layer.SetCamera(ViewInfo{50, 50, 100, 100, 50, 50, 100, 100});
  EXPECT_EQ(order(), (Order{a, b, c}));
  moved.z = 9;
  layer.UpdateEntity(a, 0, TRUE, 1.0, &moved);
  EXPECT_EQ(order(), (Order{b, c, a}));
}

TEST_F(EngineLayer, DirtyRectangles) {
  std::vector<RECT> frame;
  Add(1, Geometry(5, 5, 10, 10));
  Add(2, Geometry(5, 25, 10, 10));
  layer.UnionDirtyRects(frame);
  ASSERT_EQ(frame.size(), 1u);
  EXPECT_EQ(frame[0].top, 0);
  EXPECT_EQ(frame[0].bottom, 30);
  EXPECT_FALSE(layer.HasDirtyRects());
  // A moved entity dirties its old and its new place.
  EntityGeometry& g = Geometry(60, 60, 4, 4);
  UINT h = Add(3, g);
  layer.ForgetDirtyRects();
  g.x = 80;
  layer.UpdateEntity(h, 0, TRUE, 1.0, &g);
  frame.clear();
  layer.UnionDirtyRects(frame);
  ASSERT_EQ(frame.size(), 1u);  // same top and bottom: merged
  EXPECT_EQ(frame[0].left, 58);
  EXPECT_EQ(frame[0].right, 82);
  layer.DrawDirty(frame);
  ASSERT_EQ(layer.GetDrawList().size(), 1u);
  EXPECT_EQ(layer.GetDrawList()[0]->entityId, 3u);

  RECT past{90, 10, 130, 20};
  EXPECT_TRUE(layer.WorldRectToScreen(past));
  EXPECT_EQ(past.right, 100);
  RECT outside{120, 10, 130, 20};
  EXPECT_FALSE(layer.WorldRectToScreen(outside));
}

TEST_F(EngineLayer, CullingRotatedAndClipped) {
  struct Case {
    const char* name;
    INT x, y;
    double angle;
    bool clip;
    bool inView;
  } cases[] = {
      {"straight inside", 50, 50, 0, false, true},
      {"straight outside", 150, 50, 0, false, false},
      {"rotated inside", 50, 50, 30, false, true},
      // 32-bit squares of these differences would wrap and look near.
      {"rotated parked far away", -100000, -100000, 30, false, false},
      {"rotated parked on one axis", -100000, 50, 45, false, false},
      {"rotated meets clip", 50, 50, 30, true, true},
      {"rotated misses clip", 80, 80, 30, true, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EntityGeometry& g = Geometry(k.x, k.y, 10, 10, 0, k.angle);
    if (k.clip) g.drawFlags |= DRAW_CLIP, g.clip = RECT{40, 40, 60, 60};
    UINT h = Add(1, g);
    EXPECT_EQ(layer.FindEntry(h)->inView, k.inView ? TRUE : FALSE);
    EXPECT_EQ((g.drawFlags & DRAW_IN_VIEW) != 0, k.inView);
  }
}

TEST_F(EngineLayer, HitTestAndFocus) {
  UINT low = Add(1, Geometry(50, 50, 20, 20, 9));
  UINT focused = Add(2, Geometry(10, 10, 4, 4, 10));
  UINT other = Add(3, Geometry(90, 90, 4, 4, 4));
  for (UINT h : {low, focused, other}) layer.SetEntityInteractive(h, TRUE);
  EXPECT_EQ(layer.HitTest(50, 50), 1u);
  layer.PushModal(other);
  layer.PushModal(focused);
  EXPECT_EQ(layer.GetTopModal(), 2u);
  EXPECT_EQ(layer.HitTest(50, 50), 0u);  // z 9 is below the focus threshold
  UINT high = Add(4, Geometry(50, 50, 20, 20, 11));
  layer.SetEntityInteractive(high, TRUE);
  EXPECT_EQ(layer.HitTest(50, 50), 4u);
  layer.RemoveEntity(high);
  // A commit of the focused entity passes focus z 0: the threshold drops to -1 and z 9 is hit again.
  layer.UpdateEntity(focused, 0, TRUE, 1.0, &geometries[1]);
  EXPECT_EQ(layer.HitTest(50, 50), 1u);
  // Hiding the focused entity hands the focus back to the one before it.
  layer.UpdateEntity(focused, 0, FALSE, 1.0, &geometries[1]);
  EXPECT_EQ(layer.GetTopModal(), 3u);
  layer.PushModal(0);
  EXPECT_EQ(layer.GetTopModal(), 0u);
}

TEST_F(EngineLayer, PixelHitTestLooksPictureUp) {
  // 2 x 2 picture, only the top-left pixel solid, on an entity of 4 x 4.
  auto pic = enginetest::Picture32(2, 2, {0xFF112233, 0, 0, 0}, IMAGE_ALPHA);
  pic->resourceId = 77;
  const ImageInfo* current = pic.get();
  layer.SetPictureLookup([&](UINT id) { return id == 77 ? current : nullptr; });
  PictureData pd;
  pd.pictureId = 77;
  pd.width = pd.height = 2;
  EntityKindData single;
  single.kind = BIT_SINGLE;
  single.descriptor = &pd;
  EntityGeometry& g = Geometry(52, 52, 4, 4, 1);
  g.drawFlags = DRAW_HIT_PIXEL;
  UINT h = layer.AddEntity(8, &g, 1.0, TRUE, &single);
  layer.SetEntityInteractive(h, TRUE);
  EXPECT_EQ(layer.HitTest(50, 50), 8u);  // local (0, 0): solid
  EXPECT_EQ(layer.HitTest(51, 50), 0u);  // transparent
  EXPECT_EQ(layer.HitTest(53, 53), 0u);  // inside the entity, outside the picture: never read
  current = nullptr;                     // the picture was unregistered
  EXPECT_EQ(layer.HitTest(50, 50), 0u);
}

}  // namespace
