/*
 * Checks how a change to a parent entity reaches its linked children, and when an entity's state
 * reaches the renderer. The link flags given to AddChild decide which changes are passed on, so
 * most tests link children with different flags, change the parent once and compare them. Each
 * test starts with its own World and recording renderer, and Make puts an entity on layer 2 unless
 * it is given a negative layer. The layer tests then read the renderer's entries to tell what
 * Commit sent from what it held back.
 */
#include "tests/engine/fixtures.h"

namespace {

using EntityTree = enginetest::WorldTest;
using EntityLayer = enginetest::WorldTest;

TEST_F(EntityTree, ChildrenFollowByTheirLinkFlags) {
  Entity* parent = Make(100, 100);
  Entity* pos = Make(110, 100);
  Entity* size = Make(120, 100);
  parent->AddChild(pos, LINK_POS);
  parent->AddChild(size, LINK_SIZE);
  // A move is passed on as an offset, so the child keeps its place relative to the parent: 110 + 5
  // = 115 and 100 - 3 = 97.
  parent->MoveBy(5, -3);
  EXPECT_EQ(pos->GetX(), 115);
  EXPECT_EQ(pos->GetY(), 97);
  EXPECT_EQ(size->GetX(), 120);
  EXPECT_EQ(size->GetY(), 100);
  parent->SetSize(30, 10);  // 20 × 20 before
  EXPECT_EQ(size->GetWidth(), 30);
  EXPECT_EQ(size->GetHeight(), 10);
  EXPECT_EQ(pos->GetWidth(), 20);
  // Z goes along with LINK_POS, so the child linked by size alone keeps the 1 it was made with.
  parent->SetZ(5);
  EXPECT_EQ(pos->GetZ(), 5);
  EXPECT_EQ(size->GetZ(), 1);
}

TEST_F(EntityTree, TurningAParentSwingsItsChildren) {
  Entity* parent = Make(100, 100);
  Entity* child = Make(110, 100);
  parent->AddChild(child, LINK_POS);
  // The child sits 10 to the right of the parent's centre. The quarter turn carries that offset
  // from (10, 0) to (0, -10), which gives (100, 90), and the child's own angle turns as well.
  parent->SetAngle(90);
  EXPECT_EQ(child->GetX(), 100);
  EXPECT_EQ(child->GetY(), 90);
  EXPECT_DOUBLE_EQ(child->GetAngle(), 90.0);
  EXPECT_TRUE(parent->IsDirty());
  // Setting the same angle must not turn the child again: a second quarter turn would put it at
  // (90, 100), and the last check on X would fail.
  parent->SetAngle(90);  // no change
  parent->Commit();
  EXPECT_FALSE(parent->IsDirty());
  child->RotateAboutPoint(0, 0, 0.0);  // angle 0 leaves the centre
  EXPECT_EQ(child->GetX(), 100);
}

TEST_F(EntityTree, RememberedChildrenComeBackOnShow) {
  Entity* parent = Make(0, 0);
  Entity* shown = Make(0, 0);
  Entity* hidden = Make(0, 0);
  Entity* follower = Make(0, 0);
  hidden->Hide();
  parent->AddChild(shown, LINK_REMEMBER);
  parent->AddChild(hidden, LINK_REMEMBER);
  parent->AddChild(follower, LINK_SHOW);
  // Hiding marks each remembering link whose child was visible at that moment. Show brings back
  // just the marked ones and clears the mark, so a child hidden beforehand stays hidden. LINK_SHOW
  // keeps no such record and simply follows the parent.
  parent->Hide();
  EXPECT_FALSE(shown->IsVisible());
  EXPECT_TRUE(parent->GetLink(0)->flags & LINK_WASSHOWN);
  EXPECT_FALSE(parent->GetLink(1)->flags & LINK_WASSHOWN);
  EXPECT_FALSE(follower->IsVisible());
  parent->Show();
  EXPECT_TRUE(shown->IsVisible());
  EXPECT_FALSE(parent->GetLink(0)->flags & LINK_WASSHOWN);
  EXPECT_FALSE(hidden->IsVisible());
  EXPECT_TRUE(follower->IsVisible());
}

TEST_F(EntityTree, ScalingAlphaInputAndClip) {
  Entity* parent = Make(0, 0, 21, 21);
  Entity* child = Make(0, 0, 21, 21);
  Entity* other = Make(0, 0, 21, 21);
  parent->AddChild(child, LINK_SIZE | LINK_ALPHA | LINK_INPUT | LINK_CLIP);
  // A link without flags still makes a child, but none of the changes below may reach it.
  parent->AddChild(other, 0);
  // The odd size shows the rounding: 21 * 0.5 = 10.5 ends up as 10.
  parent->ScaleBy(0.5, 0.5);
  EXPECT_EQ(parent->GetWidth(), 10);
  EXPECT_EQ(child->GetHeight(), 10);
  EXPECT_EQ(other->GetWidth(), 21);
  parent->SetAlpha(0.5);
  EXPECT_DOUBLE_EQ(child->GetAlpha(), 0.5);
  EXPECT_DOUBLE_EQ(other->GetAlpha(), 1.0);
  parent->SetInteractive(TRUE);
  EXPECT_TRUE(child->IsInteractive());
  // The test never commits the child, so the interactive state must go to the renderer straight
  // away.
  EXPECT_TRUE(R().entries[child->GetRenderHandle()].interactive);
  EXPECT_FALSE(other->IsInteractive());
  parent->SetClipRect(RECT{1, 2, 3, 4});
  EXPECT_TRUE(child->GetGeometry().drawFlags & DF_CLIP);
  EXPECT_EQ(child->GetGeometry().clip.bottom, 4);
  EXPECT_FALSE(other->GetGeometry().drawFlags & DF_CLIP);
}

TEST_F(EntityTree, LinksGrowByTenAndMoveBetweenParents) {
  Entity* parent = Make(0, 0);
  std::vector<Entity*> kids;
  for (int i = 0; i < 11; ++i) kids.push_back(Make(i, 0));
  // AddChild returns the number of children after adding, so the first ten calls give 1 to 10 and
  // fill the initial capacity exactly.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(parent->AddChild(kids[i], LINK_POS), i + 1);
  EXPECT_EQ(parent->GetLinkCapacity(), 10);
  EXPECT_EQ(parent->AddChild(kids[10], LINK_POS), 11);
  EXPECT_EQ(parent->GetLinkCapacity(), 20);
  EXPECT_EQ(parent->GetChild(10), kids[10]);
  EXPECT_EQ(parent->GetChild(11), nullptr);
  EXPECT_EQ(parent->GetChild(-1), nullptr);
  // The parent has 11 children here, so 0 marks a refusal, not a count.
  EXPECT_EQ(parent->AddChild(nullptr, 0), 0);

  Entity* other = Make(0, 0);
  EXPECT_EQ(other->AddChild(kids[0], 0), 1);  // taken from the first parent
  EXPECT_EQ(parent->GetChildCount(), 10);
  EXPECT_EQ(parent->GetChild(0), kids[1]);  // the gap closed
  EXPECT_EQ(kids[0]->GetParent(), other);
  EXPECT_EQ(parent->RemoveChild(kids[0]->GetId()), 0);  // not linked any more
  // Removing the only child gives 0, the same as the unknown id above, so the result alone does
  // not tell the two apart. GetParent does.
  EXPECT_EQ(other->RemoveChild(kids[0]->GetId()), 0);
  EXPECT_EQ(kids[0]->GetParent(), nullptr);
}

TEST_F(EntityTree, KeyedLinksHoldOnlyWhileTheHandleMatches) {
  Entity* parent = Make(0, 0);
  Entity* child = Make(0, 0);
  Entity* loose = Make(0, 0, 20, 20, -1);  // on no layer
  // A keyed link depends on the child's render handle, and an entity on no layer has none to
  // offer, so the link is refused.
  EXPECT_EQ(parent->AddChild(loose, LINK_KEYED | LINK_POS), 0);
  EXPECT_EQ(parent->AddChild(child, LINK_KEYED | LINK_POS), 1);
  parent->MoveBy(3, 0);
  EXPECT_EQ(child->GetX(), 3);
  R().entries[child->GetRenderHandle()].entityId = 999;  // the handle now names someone else
  parent->MoveBy(3, 0);
  // Had the link still held, the second move would have taken the child to 6.
  EXPECT_EQ(child->GetX(), 3);
}

TEST_F(EntityLayer, CommitSendsGeometryOnlyWhenDirty) {
  Entity* off = Make(0, 0, 20, 20, -1);
  off->MoveBy(1, 1);
  off->Commit();  // on no layer: nothing reaches the renderer
  EXPECT_TRUE(R().entries.empty());
  // The entity stays dirty, so its changes are still pending and not lost.
  EXPECT_TRUE(off->IsDirty());

  Entity* e = Make(10, 10);
  Entity* child = Make(30, 10);
  // LINK_COMMIT passes the commit on. With LINK_POS alone the child would have moved to 35 in the
  // World, without its parent's commit sending that to the renderer.
  e->AddChild(child, LINK_POS | LINK_COMMIT);
  e->SetSize(21, 21);
  e->MoveBy(5, 0);
  e->Commit();
  const auto& entry = R().entries[e->GetRenderHandle()];
  EXPECT_EQ(entry.geometry.x, 15);
  EXPECT_EQ(entry.geometry.halfDiagonal, 16);
  EXPECT_EQ(R().entries[child->GetRenderHandle()].geometry.x, 35);  // committed with its parent

  // Not dirty: only visibility and alpha go; the stored geometry stays.
  R().entries[e->GetRenderHandle()].geometry.x = -1;
  e->SetAlpha(0.25);
  e->Hide();
  e->Commit();
  EXPECT_EQ(R().entries[e->GetRenderHandle()].geometry.x, -1);
  EXPECT_DOUBLE_EQ(R().entries[e->GetRenderHandle()].alpha, 0.25);
  EXPECT_FALSE(R().entries[e->GetRenderHandle()].visible);
  e->RemoveFromLayer();
  EXPECT_FALSE(e->IsOnLayer());
  // Unlike the first entity, this one once had a layer, so Commit must not go on using the entry
  // it has left.
  e->Commit();
}

}  // namespace
