// The engine object's and the engine system's game-facing operations: the
// default control behaviours, clickable controls, the mouse-over test, the
// hover upkeep of showing and moving entities, and the colour key of loaded
// pictures.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/core/engine_system.h"
#include "engine/core/picture_ops.h"
#include "engine/render/image_info.h"
#include "engine/render/kind_data.h"
#include "engine/script/resource_manager.h"
#include "tests/engine/fixtures.h"

namespace {

// SeamCapture installs its factories when the fixture is constructed, before SetUp builds the
// engine, so the renderer and tracker the engine receives are the recording ones. R() and T() only
// borrow them through raw pointers: they are unusable before SetUp and dangle once TearDown has
// reset the engine.
struct SceneOps : ::testing::Test {
  enginetest::SeamCapture seams;
  std::unique_ptr<EngineSystem> engine;
  void SetUp() override {
    platform::clock::SetManual(100000);
    engine = std::make_unique<EngineSystem>();
    engine->Init();
  }
  void TearDown() override {
    // The engine goes away completely before the clock returns to real time, so anything that
    // reads the time while closing down still sees the manual value.
    engine->Shutdown();
    engine->Teardown();
    engine.reset();
    platform::clock::SetReal();
  }
  World& W() { return engine->GetSceneWorld(); }
  RecordingRenderer& R() { return *seams.renderer; }
  RecordingInputTracker& T() { return *seams.tracker; }
  // A shown entity on layer 2; interactive when it gets a control slot.
  Entity* Make(INT x, INT y, INT w, INT h, bool interactive, double angle = 0.0) {
    Entity* e = W().CreateEntity(BIT_NONE, 0, x, y, w, h, angle, 1, TRUE, 1.0);
    e->AddToLayer(W().GetRenderer(), 2);
    if (interactive) W().ApplyControl(e->GetId(), 0)->SetSlot(IE_CLICK, 600, 0, 0);
    // The tests read the renderer's entries rather than the entity, so a new entity is committed
    // here to give them a known starting state.
    e->Commit();
    return e;
  }
  // Reads the alpha the renderer was given, not the entity's own value, so a change that was never
  // sent on shows up as a failure.
  double AlphaShown(const Entity* e) { return R().entries[e->GetRenderHandle()].alpha; }
  // The call log is never cleared during a test, so this count is cumulative and each expected
  // value includes all earlier re-tests.
  long Refreshes() { return std::count(T().calls.begin(), T().calls.end(), "RefreshHover"); }
};

TEST_F(SceneOps, DefaultBehavioursReleaseTheirStateAndRefuseANullOne) {
  Entity* e = Make(50, 50, 20, 20, true);
  InputState s;
  s.hoveredControl = e->GetControlId();
  InputState gone;
  // No control with this id was made, so the input state can be read but the lookup of its control
  // has to fail.
  gone.hoveredControl = 9999;
  for (UINT id = kDefaultBehaviourBase; id <= 65; ++id) {
    EXPECT_EQ(engine->OnSystemCallback(EngineMessage{id, 0, 0}), 1) << id;  // no input state: nothing read
    // Made afresh for each id, so the count at the end of the round covers just the two copies
    // created below.
    enginetest::BlockCounter blocks;
    UINT_PTR good = NewMessageCopy(s), missing = NewMessageCopy(gone);
    // Done or not, the result lets the queue release the copy.
    EXPECT_EQ(engine->OnSystemCallback(EngineMessage{id, good, 0}), 1) << id;
    EXPECT_EQ(engine->OnSystemCallback(EngineMessage{id, missing, 0}), 1) << id;
    ReleaseMessageParameter(good);
    ReleaseMessageParameter(missing);
    // One release per copy gives 2. A behaviour that released its parameter itself, as well as the
    // explicit release above, would raise the sum.
    EXPECT_EQ(blocks.Count(good) + blocks.Count(missing), 2);
  }
  // A click whose command slot is empty posts nothing.
  EXPECT_EQ(W().GetQueueLength(), 0u);
}

TEST_F(SceneOps, EnableControlClickKeepsAlphaWithinRange) {
  Entity* e = Make(50, 50, 20, 20, false);
  Control* c = W().ApplyControl(e->GetId(), 0);
  engine->EnableControlClick(c, TRUE);
  // Enabling fills the click, button-down and button-up slots with the system's own commands. It
  // also makes the entity interactive, although it was made without a control slot.
  EXPECT_EQ(c->GetSlot(IE_CLICK)->message, static_cast<UINT>(SC_CLICK));
  EXPECT_EQ(c->GetSlot(IE_LDOWN)->message, static_cast<UINT>(SC_LDOWN));
  EXPECT_EQ(c->GetSlot(IE_LUP)->message, static_cast<UINT>(SC_LUP));
  EXPECT_TRUE(e->IsInteractive());
  EXPECT_DOUBLE_EQ(AlphaShown(e), 1.0);  // hovered buttons sit at 1.0 already
  engine->EnableControlClick(c, TRUE);
  EXPECT_DOUBLE_EQ(AlphaShown(e), 1.0);
  // Each disabling call takes 0.2 off the alpha, from 1.0 down to 0.0. The sixth call would reach
  // -0.2 and has to stay at 0.0.
  const double dimmed[] = {0.8, 0.6, 0.4, 0.2, 0.0, 0.0};
  for (double want : dimmed) {
    engine->EnableControlClick(c, FALSE);
    EXPECT_NEAR(AlphaShown(e), want, 1e-9);
  }
  EXPECT_EQ(c->GetSlot(IE_CLICK), nullptr);
  EXPECT_EQ(c->GetSlot(IE_LDOWN), nullptr);
  // Enabling adds one step back, 0.0 + 0.2, and does not jump to full alpha. The repeated steps
  // add up rounding errors, hence the tolerance in the comparison.
  engine->EnableControlClick(c, TRUE);
  EXPECT_NEAR(AlphaShown(e), 0.2, 1e-9);
  engine->EnableControlClick(nullptr, TRUE);  // nothing to do
}

TEST_F(SceneOps, MouseOverAnEntityIsStrictlyInsideItsTurnedRectangle) {
  // 40 wide, 20 high at (100, 100): x in (80, 120), y in (90, 110).
  Entity* flat = Make(100, 100, 40, 20, false);
  // A quarter turn swaps the sides about the same centre, so this one covers x in (90, 110) and y
  // in (80, 120). The point (81, 100) is therefore inside the flat entity only, (100, 81) inside
  // the turned one only, and a point exactly on an edge, such as (110, 100) for the turned one, is
  // outside.
  Entity* turned = Make(100, 100, 40, 20, false, 90.0);  // now 20 wide, 40 high
  struct Case {
    INT x, y;
    bool flat, turned;
  } cases[] = {
      {100, 100, true, true}, {81, 100, true, false},  {80, 100, false, false}, {119, 100, true, false},
      {120, 100, false, false}, {100, 91, true, true}, {100, 90, false, true},  {100, 110, false, true},
      {100, 81, false, true},  {100, 80, false, false}, {109, 100, true, true}, {110, 100, true, false},
  };
  for (const Case& k : cases) {
    // The qualified name picks InputTracker's own handler without virtual dispatch, so the mouse
    // position is set by the base code itself.
    T().InputTracker::OnMouseMove(k.x, k.y, 0);
    EXPECT_EQ(engine->IsMouseOverEntity(flat), k.flat) << k.x << "," << k.y;
    EXPECT_EQ(engine->IsMouseOverEntity(turned), k.turned) << k.x << "," << k.y;
  }
  EXPECT_FALSE(engine->IsMouseOverEntity(nullptr));
}

TEST_F(SceneOps, ShowingAndMovingKeepTheHoverRight) {
  Entity* a = Make(100, 100, 40, 40, true);
  Entity* plain = Make(300, 300, 40, 40, false);
  // The mouse now rests at (100, 100) while the entity is hidden, shown and moved, so every hover
  // change up to the next mouse move comes from the entity's side.
  T().OnMouseMove(100, 100, 0);
  EXPECT_EQ(engine->GetMouseState().hoveredEntity, a->GetId());

  engine->ShowEntity(a, FALSE);  // the hovered entity goes: re-tested at once
  EXPECT_EQ(Refreshes(), 1);
  EXPECT_EQ(engine->GetMouseState().hoveredEntity, 0u);
  EXPECT_FALSE(R().entries[a->GetRenderHandle()].visible);
  engine->ShowEntity(a, TRUE);  // back under the mouse
  EXPECT_EQ(Refreshes(), 2);
  EXPECT_EQ(engine->GetMouseState().hoveredEntity, a->GetId());

  // The entity is 40 wide, so with its centre at 105 it spans 85 to 125 and still holds the mouse
  // at 100. TRUE reports that, and the hover needs no refresh.
  EXPECT_EQ(engine->MoveEntityBy(a, 5, 0), TRUE);  // still under the mouse: no re-test
  EXPECT_EQ(Refreshes(), 2);
  EXPECT_EQ(engine->MoveEntityTo(a, 400, 100), FALSE);  // away from it
  EXPECT_EQ(Refreshes(), 3);
  // The test makes no Commit after the move, so the move itself must have sent the new geometry to
  // the renderer.
  EXPECT_EQ(R().entries[a->GetRenderHandle()].geometry.x, 400);
  // Nothing was hovered when this move began, so it gives FALSE and leaves the tracker alone, even
  // though the entity ends up under the mouse.
  EXPECT_EQ(engine->MoveControl(W().GetControl(a->GetControlId()), 100, 100), FALSE);  // moved under, not re-tested
  EXPECT_EQ(Refreshes(), 3);

  // A non-interactive entity never makes the tracker re-test.
  T().OnMouseMove(300, 300, 0);
  engine->ShowEntity(plain, FALSE);
  engine->ShowEntity(plain, TRUE);
  engine->MoveEntityTo(plain, 10, 10);
  EXPECT_EQ(Refreshes(), 3);

  // Missing entities and controls are refused.
  EXPECT_FALSE(engine->MoveEntityTo(nullptr, 1, 1));
  EXPECT_FALSE(engine->MoveControl(nullptr, 1, 1));
  engine->ShowEntity(nullptr, TRUE);
  engine->ShowControl(nullptr, TRUE);
  engine->ShowControl(W().NewControl(), FALSE);  // not bound
  // Hiding through a control acts on the entity it is bound to, as the renderer's visible flag
  // shows.
  engine->ShowControl(W().GetControl(a->GetControlId()), FALSE);
  EXPECT_FALSE(R().entries[a->GetRenderHandle()].visible);
}

TEST_F(SceneOps, BackColourOnlyForPictures) {
  PictureData picture;
  EntityKindData kind;
  kind.kind = BIT_SINGLE;
  kind.descriptor = &picture;
  Entity* e = W().CreateEntity(BIT_SINGLE, 0, 10, 10, 4, 4, 0.0, 1, TRUE, 1.0);
  // The colour is read back from these two local objects, so the entity has to work on this very
  // kind data and, through its descriptor, on this picture, not on copies.
  e->SetKindData(&kind, FALSE);
  e->AddToLayer(W().GetRenderer(), 2);
  Control* c = W().ApplyControl(e->GetId(), 0);
  engine->BT_SetBackColor(c, 0x123456);
  EXPECT_EQ(picture.tint, 0x123456u);
  EXPECT_EQ(kind.word, 0x123456u);

  Entity* none = Make(1, 1, 2, 2, true);
  // This entity was created with BIT_NONE, so there is no picture to colour. The check below also
  // shows that a refused call leaves the earlier picture untouched.
  engine->BT_SetBackColor(W().GetControl(none->GetControlId()), 0x1);  // not a picture: refused
  engine->BT_SetBackColor(nullptr, 0x1);
  EXPECT_EQ(picture.tint, 0x123456u);
}

TEST_F(SceneOps, EngineObjectsReadTheViewAndTheMouse) {
  R().Create(nullptr, 320, 200);
  EXPECT_EQ(engine->GetScreenWidth(), R().GetView().screenWidth);
  // SetCamera takes an absolute position but the renderer is told the difference from the present
  // one, so +7 and -3 come out as the scroll amounts whatever the starting position is.
  engine->SetCamera(R().GetView().cameraX + 7, R().GetView().cameraY - 3);
  EXPECT_EQ(R().calls.back(), "ScrollCamera 7,-3");
  T().OnMouseMove(12, 34, 0);
  EXPECT_EQ(engine->GetMouseState().mouseY, 34);
  EngineObject loose;  // no World: zeros
  EXPECT_EQ(loose.GetMouseState().mouseY, 0);
  EXPECT_EQ(loose.GetView().screenWidth, 0);
  UINT_PTR* block = engine->NewTaggedBlock(77);
  ASSERT_NE(block, nullptr);
  // The OR is zero only if all three leading words are zero. The tag sits in the fourth word.
  EXPECT_EQ(block[0] | block[1] | block[2], 0u);
  EXPECT_EQ(block[3], 77u);
  // The block belongs to the caller and goes back through the engine's resource manager.
  engine->GetResourceManager()->FreeMemRes(block);
}

// ---- colour keys on pictures in memory ------------------------------------------------

struct Pixels {
  UINT flags;
  std::vector<BYTE> bytes;
};

// Builds a single-row, single-frame image around a fresh copy of the bytes. The width is the byte
// count divided by the pixel size, so 20 bytes of four-byte pixels give 5. The byte count must be
// a whole multiple, or the last bytes fall outside the width.
void Fill(ImageInfo& image, const Pixels& p) {
  image.flags = p.flags;
  image.dataSize = static_cast<UINT>(p.bytes.size());
  image.pixels = new BYTE[image.dataSize];
  std::copy(p.bytes.begin(), p.bytes.end(), image.pixels);
  image.width = static_cast<WORD>(image.dataSize / ImageBytesPerPixel(p.flags));
  image.height = 1;
  image.frameCount = 1;
}

TEST(PictureColourKey, ColourPixels) {
  // blue, green, red, alpha: pure green is the key 0x00FF00.
  ImageInfo image;
  Fill(image, {0, {0, 255, 0, 255,   0, 255, 0, 0,   0, 0, 255, 0,   1, 255, 0, 128,   0, 0, 255, 128}});
  picture_ops::ApplyColorKey(image, 0x00FF00);
  // Both key pixels end with alpha 0, whatever they had. The red pixel with alpha 0 becomes opaque
  // at 255, since zero is kept for the key, while alpha 128 survives. The fourth pixel differs
  // from the key by 1 in blue, so here the match is exact.
  const std::vector<BYTE> want = {0, 255, 0, 0, 0, 255, 0, 0, 0, 0, 255, 255, 1, 255, 0, 128, 0, 0, 255, 128};
  EXPECT_EQ(std::vector<BYTE>(image.pixels, image.pixels + image.dataSize), want);
  EXPECT_EQ(image.flags, IMAGE_KEYED | IMAGE_ALPHA);
  EXPECT_EQ(image.colorKey, 0x00FF00u);
}

TEST(PictureColourKey, PalettisedPixelsUseTheNearestEntry) {
  // Red, green, blue entries; the key 0x00FF00 is nearest entry 2.
  struct Case {
    UINT flags;
    std::vector<BYTE> before, after;
  } cases[] = {
      {IMAGE_OWN_PALETTE | IMAGE_ALPHA, {2, 255, 1, 0, 3, 77, 2, 0}, {2, 0, 1, 255, 3, 77, 2, 0}},
      {IMAGE_OWN_PALETTE, {2, 1, 0, 3}, {2, 1, 0, 3}},  // index only: the key is the index
  };
  for (const Case& k : cases) {
    ImageInfo image;
    Fill(image, {k.flags, k.before});
    image.palette = new BYTE[256 * 3]();
    // Entry 2 is (0, 250, 5), off from the key by 5 in green and 5 in blue. Each other entry lacks
    // the green altogether and is off by 255 there.
    const BYTE entries[] = {0, 0, 0, 250, 0, 0, 0, 250, 5, 0, 0, 250};
    std::copy(std::begin(entries), std::end(entries), image.palette);
    image.paletteCount = 4;
    picture_ops::ApplyColorKey(image, 0x00FF00);
    // For palettised pictures colorKey holds the palette index, not the colour passed in.
    EXPECT_EQ(image.colorKey, 2u);
    EXPECT_TRUE(image.flags & IMAGE_KEYED);
    EXPECT_EQ(std::vector<BYTE>(image.pixels, image.pixels + image.dataSize), k.after);
  }
}

}  // namespace
