// The local hand under the mouse on the table in its pane: clicks on the own
// turn, the chow and kong picks, and the right-button drag with its drops,
// also ended by a release over a gap and by the clock at the cursor.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/entity.h"
#include "engine/core/input_tracker.h"
#include "engine/core/world.h"
#include "engine/render/renderer.h"
#include "platform/user/testing.h"
#include "tests/table/table_harness.h"

namespace table_harness {
namespace {

// Checks how the table turns clicks and drags on the local hand into record changes, sprite
// positions and moves. HandTable answers geometry questions with fixed numbers and writes each
// move, sound or layout request into one call log, and HandTest deals a known hand of records tied
// to pool sprites. A test then sends mouse input through the pane or calls a handler directly, and
// compares records, sprites and log. Deal must run first in every case, since it resets the
// records and empties the log.
constexpr int kW = 54, kH = 77;
constexpr int kGap = 20;
// Dealt faces run from 0 to 130, so no dealt tile counts as a flower until a test sets this face.
constexpr int kFlower = 140;

// The pieces around the interaction that other parts of the table supply,
// reduced to what the hand needs: a fixed local area, columns from right to
// left (record 0, the drawn tile, beyond a gap at the right), the moves and
// picks recorded.
class HandTable : public MahjongVariantTable {
 public:
  // In numbers: left 100, right 876, top 560, bottom 657. Thirteen columns of 54 fill 100 to 802,
  // the gap ends at 822 and the drawn tile takes the last 54.
  RECT area{100, 560, 100 + 13 * kW + kGap + kW, 560 + kH + 20};
  std::vector<std::string> calls;
  // The default -1 equals no dealt face, so FindHandTile finds no record for it.
  int otherCopy = -1;

  void Rec(const std::string& s) { calls.push_back(s); }
  void GetSeatAreaRect(int seat, RECT* out) override { *out = seat == 3 ? area : RECT{}; }
  SIZE GetLargeTileSize() override { return SIZE{kW, kH}; }
  // Higher records lie further left: record 13 is at x 0, record 1 at 12 * 54 = 648, and record 0
  // at 722 beyond the gap. Values are relative to the area's left edge.
  static int ColumnX(int index) { return index == 0 ? 13 * kW + kGap : (13 - index) * kW; }
  // Only logged, nothing is laid out, so a sprite that reaches its column was put there by the
  // code under test.
  void LayoutSeat(int seat) override { Rec("LayoutSeat " + std::to_string(seat)); }
  int GetRaisedTileY() override { return area.top + kH / 2; }
  // This is 608, the centre of a tile dealt at nY 10, so a lowered tile returns to the height of
  // the dealt row. A raised one stands 10 higher, at 598.
  int GetRestingTileY() override { return area.top + kH / 2 + 10; }
  int IsFlower(int tile) override { return tile == kFlower; }
  // Reports success but leaves the tile in the hand, as do the other logged moves, so the records
  // stay as dealt after a click.
  int DoDiscard(int index) override {
    Rec("DoDiscard " + std::to_string(index));
    return 1;
  }
  int DoReplaceFlower(int index) override {
    Rec("DoReplaceFlower " + std::to_string(index));
    return 1;
  }
  int DoChi() override {
    Rec("DoChi");
    return 1;
  }
  int DoConcealedKong(int tile) override {
    Rec("DoConcealedKong " + std::to_string(tile));
    return 1;
  }
  int DoAddedKong(int tile) override {
    Rec("DoAddedKong " + std::to_string(tile));
    return 1;
  }
  // Packs the faces of the raised records into out in record order and returns their count. The
  // caller's array must have room for all 18 places.
  int GetSelectedLocalFaces(int* out) override {
    int n = 0;
    for (int i = 0; i < 18; ++i)
      if (Places().hands[3][i].bRaised) out[n++] = Places().hands[3][i].nFace;
    return n;
  }
  void GetOtherCopies(int, int* out) override { out[0] = otherCopy; }
  // Searches the local hand whatever seat is asked for, and the lowest record wins: face 30, held
  // by records 3 and 4, gives 3.
  int FindHandTile(int, int tile) override {
    for (int i = 0; i < 18; ++i)
      if (Places().hands[3][i].bUsed && Places().hands[3][i].nFace == tile) return i;
    return -1;
  }
  void PlayWaveResource(UINT id, UINT flags) override {
    Rec("Wave " + std::to_string(id) + "/" + std::to_string(flags));
  }
  void SetTrusteeState(int state) { m_nTrustee = state; }
  // Logs which hand and range were asked for without reordering anything. The hand is recognised
  // by its address, so only a call starting at the local hand's first record reads as local.
  void SortHand(TileRecord* first, int from, int to) override {
    Rec(std::string("SortHand ") + (first == Places().hands[3] ? "local " : "other ") + std::to_string(from) + ".." +
        std::to_string(to));
  }
};

class HandTest : public TableHarness {
 protected:
  // The order matters: the pictures must be in place before the table starts, and Deal creates its
  // sprites in the started table.
  void SetUp() override {
    TableHarness::SetUp();
    ASSERT_TRUE(HaveAssets());
    UseAssets();
    ASSERT_TRUE(StartIdle(&table));
    Deal(true);
  }

  // Records 1..13 standing with faces 10, 20, ... (record 4 the same face as
  // record 3); record 0 the drawn tile when asked. Each record has a sprite of
  // its own on its column.
  void Deal(bool drawn) {
    for (int i = 0; i < 14; ++i) {
      TileRecord& r = table.Places().hands[3][i];
      // Starts from a blank record so that a raised, dimmed or meld mark from an earlier case does
      // not carry over.
      r = TileRecord{};
      r.bUsed = i > 0 || drawn;
      r.bStand = r.bUsed;
      r.nFace = i == 4 ? 30 : 10 * i;
      r.nX = HandTable::ColumnX(i);
      r.nY = 10;
      r.nZ = 100 + i;
      const int slot = 200 + i;
      TileEntity& e = table.TileEntities()[slot];
      // Sprites are made on the first deal only; later deals in a looping test reuse the one in
      // the slot and just reset its data and z.
      if (!e.entity) e.entity = table.CreatePictureEntity(2, 0, 0, 0, 0, 0, kW, kH, 0, 0xFF00FF);
      ASSERT_NE(e.entity, nullptr);
      e.kind = AREA_HAND;
      e.seat = 3;
      e.index = i;
      e.face = r.nFace;
      e.dimmed = 0;
      e.entity->SetZ(r.nZ);
      // Ties the record to its pool entry; Snapped follows this index to find the sprite.
      r.nObject = slot;
    }
    table.SnapLocalHand();
    // Whatever dealing and snapping logged is dropped, so tests can compare the whole log with
    // exact lists.
    table.calls.clear();
  }
  TileRecord* R(int i) { return &table.Places().hands[3][i]; }
  TileEntity* S(int i) { return &table.TileEntities()[200 + i]; }
  std::vector<int> Faces() {
    std::vector<int> f;
    for (int i = 0; i < 14; ++i) f.push_back(R(i)->nFace);
    return f;
  }
  // Every sprite centred on its record's column.
  ::testing::AssertionResult Snapped() {
    // Goes through nObject rather than slot 200 + i, so the check follows whichever sprite the
    // record names after a drop. Records not in use are skipped.
    for (int i = 0; i < 14; ++i) {
      if (!R(i)->bUsed) continue;
      const int x = table.area.left + R(i)->nX + kW / 2, y = table.area.top + R(i)->nY + kH / 2;
      Entity* e = table.TileEntities()[R(i)->nObject].entity;
      if (e->GetX() != x || e->GetY() != y)
        return ::testing::AssertionFailure() << "record " << i << " at " << e->GetX() << "," << e->GetY();
    }
    return ::testing::AssertionSuccess();
  }
  // Counts since the last Deal, as that is where the log is emptied.
  int Waves() {
    return static_cast<int>(std::count(table.calls.begin(), table.calls.end(), "Wave 29100/17"));
  }
  // A world point as the pane's client point the mouse message carries.
  POINT ToPane(int wx, int wy) {
    // The renderer converts rectangles, so the point travels as one of size 1 by 1 and its top
    // left corner is read back. That result is in logical units and is then scaled to device
    // pixels; a logical size of 0 leaves it unscaled.
    RECT r{wx, wy, wx + 1, wy + 1};
    table.GetRenderer()->WorldRectToScreen(2, r);
    const int lw = table.GetLogicalWidth(), dw = table.GetDeviceWidth();
    const int lh = table.GetLogicalHeight(), dh = table.GetDeviceHeight();
    return POINT{lw ? r.left * dw / lw : r.left, lh ? r.top * dh / lh : r.top};
  }
  void Mouse(UINT msg, int wx, int wy, WPARAM keys = 0) {
    const POINT p = ToPane(wx, wy);
    platform::testing::InjectInput(Pane()->GetSafeHwnd(), msg, keys, MAKELPARAM(p.x, p.y));
    // Runs frames so that the engine has taken in the message before the test looks at the
    // outcome.
    Frames(2);
  }
  int ColumnCentre(int index) { return table.area.left + HandTable::ColumnX(index) + kW / 2; }
  int RowCentre() { return table.area.top + 10 + kH / 2; }
  // A drag of record `source` begun with the mouse on its centre.
  void BeginDrag(int source) {
    // The mouse goes to the tile's centre first, so sprite centre and mouse coincide when the drag
    // starts and stay together as it moves.
    Mouse(WM_MOUSEMOVE, ColumnCentre(source), RowCentre());
    table.OnTileDragStart(R(source), S(source));
    ASSERT_EQ(table.GetDragState(MahjongTableGame::DRAG_RUNNING), 1);
  }

  HandTable table;
};

TEST_F(HandTest, DroppingAHandTile) {
  struct Case {
    const char* name;
    bool drawn;
    int source, target;
    // The moved tile is taken out and those between close up: from 2 to 6, records 3..6 slip down
    // to 2..5 and face 20 lands in 6. From 6 to 2, records 2..5 move up by one instead.
    std::vector<int> faces;  // records 0..13 afterwards
    int sounds;
  };
  const std::vector<int> dealt{0, 10, 20, 30, 30, 50, 60, 70, 80, 90, 100, 110, 120, 130};
  const Case cases[] = {
      {"right to left", true, 2, 6, {0, 10, 30, 30, 50, 60, 20, 70, 80, 90, 100, 110, 120, 130}, 1},
      {"left to right", true, 6, 2, {0, 10, 60, 20, 30, 30, 50, 70, 80, 90, 100, 110, 120, 130}, 1},
      {"no column: the left end", true, 2, -1, {0, 10, 30, 30, 50, 60, 70, 80, 90, 100, 110, 120, 130, 20}, 1},
      {"onto the drawn tile", true, 5, 0, {50, 0, 10, 20, 30, 30, 60, 70, 80, 90, 100, 110, 120, 130}, 1},
      {"the empty drawn place: record 1", false, 5, 0, {0, 50, 10, 20, 30, 30, 60, 70, 80, 90, 100, 110, 120, 130}, 1},
      {"its own column", true, 5, 5, dealt, 0},
      {"equal faces", true, 3, 4, dealt, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Deal(c.drawn);
    BeginDrag(c.source);
    // The sprite follows the mouse off its column before the drop.
    table.MoveEntityTo(S(c.source)->entity, ColumnCentre(c.source) + 17, RowCentre());
    table.DropHandTile(c.target);
    std::vector<int> faces = Faces();
    // Without a drawn tile record 0 is not in use, so whatever face it holds is left out of the
    // comparison.
    if (!c.drawn) faces[0] = 0;
    EXPECT_EQ(faces, c.faces);
    // Moving between equal faces still sounds although the faces read the same afterwards; only a
    // drop on the tile's own column is silent.
    EXPECT_EQ(Waves(), c.sounds);
    EXPECT_TRUE(Snapped()) << "every sprite back on its column";
    EXPECT_EQ(table.GetDragState(MahjongTableGame::DRAG_RUNNING), 0);
  }
}

TEST_F(HandTest, ADropFromARecordThatChangedSnapsBackSilently) {
  BeginDrag(5);
  // Only the record changes; the sprite still carries face 50, so the two no longer agree when the
  // drop comes.
  R(5)->nFace = 99;  // a notification rewrote the hand meanwhile
  table.MoveEntityTo(S(5)->entity, ColumnCentre(8), RowCentre());
  // The sprite lies over column 8, yet the tile must not move there: it returns to column 5.
  table.OnTileDragDrop(R(5), S(5));
  EXPECT_EQ(Waves(), 0);
  EXPECT_TRUE(Snapped());
  EXPECT_EQ(S(5)->entity->GetZ(), 105) << "z restored";
  EXPECT_EQ(table.GetDragState(MahjongTableGame::DRAG_DONE), 1);
}

TEST_F(HandTest, ADragFollowsTheMouseAndDropsWhereTheSpriteIs) {
  BeginDrag(2);
  EXPECT_EQ(S(2)->entity->GetZ(), 2900) << "above every tile while dragged";
  // The message only moves the mouse; the drag handlers are then called directly with the dragged
  // tile's own record and sprite.
  Mouse(WM_MOUSEMOVE, ColumnCentre(7), RowCentre(), MK_RBUTTON);
  table.OnTileDragMove(R(2), S(2));
  EXPECT_EQ(S(2)->entity->GetX(), ColumnCentre(7));
  EXPECT_EQ(S(2)->entity->GetY(), RowCentre());
  table.OnTileDragDrop(R(2), S(2));
  EXPECT_EQ(R(7)->nFace, 20);
  EXPECT_EQ(S(2)->entity->GetZ(), 102);
  EXPECT_TRUE(Snapped());
}

TEST_F(HandTest, AnotherTileUnderTheDragAbandonsItWithZRestored) {
  BeginDrag(2);
  table.MoveEntityTo(S(2)->entity, ColumnCentre(4), RowCentre());
  // The move arrives with record 4 while record 2 is being dragged, and that mismatch ends the
  // drag without a drop, even though the sprite lies over column 4.
  table.OnTileDragMove(R(4), S(4));
  EXPECT_EQ(table.GetDragState(MahjongTableGame::DRAG_RUNNING), 0);
  EXPECT_EQ(table.GetDragState(MahjongTableGame::DRAG_DONE), 1);
  EXPECT_EQ(S(2)->entity->GetZ(), 102);
  EXPECT_TRUE(Snapped());
  EXPECT_EQ(Waves(), 0);
}

TEST_F(HandTest, NoDragWhileATileIsDimmedOrAClaimIsPending) {
  // The record dimmed, the sprite dimmed, a chow being chosen, looking on.
  for (int c = 0; c < 4; ++c) {
    SCOPED_TRACE(c);
    Deal(true);
    // Sets or clears the claim on every pass, as the next two lines do for looking on and dimming,
    // so just one obstacle holds at a time.
    table.StorePendingOperation(c == 2 ? PendingOp::OP_CHI : PendingOp::OP_NONE);
    app.SetLookOn(c == 3);
    R(5)->bDimmed = c == 0;
    S(5)->dimmed = c == 1;
    table.OnTileDragStart(R(5), S(5));
    EXPECT_EQ(table.GetDragState(MahjongTableGame::DRAG_RUNNING), 0);
    // A started drag would have lifted the sprite to 2900.
    EXPECT_EQ(S(5)->entity->GetZ(), 105);
  }
  app.SetLookOn(FALSE);
}

// A right release over the gap by the drawn tile reaches no tile; the table's
// root control ends the drag there.
TEST_F(HandTest, ARightReleaseOverTheGapEndsTheDrag) {
  BeginDrag(6);
  // This is x 812, between column 1, which ends at 802, and the drawn tile at 822. The sprite
  // centred there has its left edge at 812 - 27 = 785, inside column 1 (748 to 802), hence the
  // drop on record 1.
  const int gapX = table.area.left + HandTable::ColumnX(1) + kW + kGap / 2;
  Mouse(WM_MOUSEMOVE, gapX, RowCentre(), MK_RBUTTON);
  Mouse(WM_RBUTTONUP, gapX, RowCentre());
  EXPECT_EQ(table.GetDragState(MahjongTableGame::DRAG_RUNNING), 0);
  EXPECT_EQ(table.GetDragState(MahjongTableGame::DRAG_DONE), 1);
  EXPECT_EQ(S(6)->entity->GetZ(), 106);
  EXPECT_EQ(R(1)->nFace, 60) << "dropped on the column its left edge reached";
  EXPECT_TRUE(Snapped());
}

// The clock's end of a drag: the cursor's pane point through the camera to the
// world column under it.
TEST_F(HandTest, TheClockEndsADragAtTheCursor) {
  BeginDrag(5);
  // The point is x 344 in the world, within column 9, which spans 316 to 370. It becomes a screen
  // point below because SetCursorPos expects screen coordinates.
  POINT p = ToPane(ColumnCentre(9) + 1, RowCentre());
  ::ClientToScreen(Pane()->GetSafeHwnd(), &p);
  ::SetCursorPos(p.x, p.y);
  table.EndDragAtCursor();
  EXPECT_EQ(R(9)->nFace, 50);
  EXPECT_EQ(table.GetDragState(MahjongTableGame::DRAG_RUNNING), 0);
  EXPECT_EQ(Waves(), 1);
  EXPECT_TRUE(Snapped());
}

TEST_F(HandTest, AClickOnTheOwnTurnDiscardsOrPutsAFlowerAside) {
  struct Case {
    const char* name;
    int direction, pending, face;
    bool dimmed, lookOn;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {"own turn", 6, PendingOp::OP_NONE, 50, false, false, {"DoDiscard 5"}},
      {"a flower", 6, PendingOp::OP_NONE, kFlower, false, false, {"DoReplaceFlower 5"}},
      {"another's turn", 4, PendingOp::OP_NONE, 50, false, false, {}},
      {"a claim pending", 6, PendingOp::OP_PENG, 50, false, false, {}},
      {"dimmed", 6, PendingOp::OP_NONE, 50, true, false, {}},
      {"looking on", 6, PendingOp::OP_NONE, 50, false, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Deal(true);
    table.SetClockDirection(c.direction);
    table.StorePendingOperation(c.pending);
    // Record and sprite each hold the face, so both are changed to keep them in agreement.
    S(5)->face = R(5)->nFace = c.face;
    R(5)->bDimmed = c.dimmed;
    app.SetLookOn(c.lookOn);
    // Starts from a non-zero state so that the reset to 0 shows, also in the cases where the click
    // makes no move.
    table.SetTrusteeState(3);
    table.OnTileClick(R(5), S(5));
    EXPECT_EQ(table.calls, c.calls);
    EXPECT_EQ(table.GetTrusteeState(), c.lookOn ? 3 : 0) << "any click of the player ends trustee play";
  }
  app.SetLookOn(FALSE);
}

TEST_F(HandTest, TheSecondRaisedTileOfAChowSendsIt) {
  table.StorePendingOperation(PendingOp::OP_CHI);
  table.OnChiTileClick(R(2), S(2));
  EXPECT_EQ(R(2)->bRaised, 1);
  EXPECT_EQ(S(2)->raised, 1);
  EXPECT_EQ(S(2)->entity->GetY(), table.GetRaisedTileY());
  // A click on a raised tile lowers it again, so after two clicks nothing is selected and no chow
  // may go out.
  table.OnChiTileClick(R(2), S(2));
  EXPECT_EQ(R(2)->bRaised, 0);
  EXPECT_EQ(S(2)->entity->GetY(), table.GetRestingTileY());
  EXPECT_TRUE(table.calls.empty());
  table.OnChiTileClick(R(2), S(2));
  // Record 2 is up again and record 6 makes two raised tiles. Tiles standing raised count, not
  // clicks.
  table.OnChiTileClick(R(6), S(6));
  EXPECT_EQ(table.calls, (std::vector<std::string>{"DoChi"}));
}

TEST_F(HandTest, AKongPickFollowsWhereTheOtherCopiesLie) {
  struct Case {
    int meld;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {0, {"DoConcealedKong 70"}},
      {TileMeld::MELD_PENG, {"DoAddedKong 70"}},
      {TileMeld::MELD_CHI, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.meld);
    Deal(true);
    table.StorePendingOperation(PendingOp::OP_KONG);
    // Copies of one tile have faces of their own, so 71 stands for the partner of the clicked 70.
    // Its meld decides the move: none gives a concealed kong, a peng an added one, a chi nothing.
    // The move names the clicked face, not the partner's.
    R(11)->nFace = 71;  // the other copy, standing or in a meld
    R(11)->nMeld = c.meld;
    table.otherCopy = 71;
    table.OnKongTileClick(R(7), S(7));
    EXPECT_EQ(table.calls, c.calls);
  }
}

// The overlays made at start-up: the trustee mark waits paused, the pointing
// hand carries its five emitters, and the sort's end fades the hand out.
TEST_F(HandTest, TheOverlaysAndTheSortsEnd) {
  // Gives an action that was not paused time to tick, which makes the unchanged value checked
  // below meaningful.
  Frames(5);
  Entity* mark = table.GetTrusteeMark();
  ASSERT_NE(mark, nullptr);
  EXPECT_EQ(mark->GetKind(), static_cast<UINT>(BIT_CANVAS));
  EXPECT_EQ(mark->GetZ(), 5010);
  EXPECT_FALSE(mark->IsVisible());
  const PictureRef picture = table.GetPictureFrameRect(table.GetCommonPicture(PIC_TRUSTEE), 0);
  EXPECT_EQ(mark->GetWidth(), picture.width);
  EXPECT_EQ(mark->GetHeight(), picture.height);
  const ApplyRecord* recolour = table.GetSceneWorld().FindAction(table.GetTrusteeMarkAction());
  ASSERT_NE(recolour, nullptr);
  EXPECT_TRUE(recolour->paused) << "the mark's colours wait for trustee play";
  EXPECT_EQ(recolour->header.Int(7), 255) << "and has not ticked";

  Entity* hand = table.GetPointingHand();
  ASSERT_NE(hand, nullptr);
  EXPECT_EQ(hand->GetZ(), 3000);
  EXPECT_EQ(hand->GetChildCount(), MahjongTableGame::kHandParticles);
  for (int i = 0; i < MahjongTableGame::kHandParticles; ++i) {
    Entity* p = table.GetHandParticles(i);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetKind(), static_cast<UINT>(BIT_PARTICLE));
    EXPECT_EQ(p->GetParent(), hand);
    // Just beneath the hand at 3000 but above a dragged tile at 2900.
    EXPECT_EQ(p->GetZ(), 2990);
  }
  EXPECT_EQ(table.GetTipPlane()->GetLayer(), 4);
  EXPECT_EQ(table.GetTipPlane()->GetZ(), table.GetSystemBar()->GetEntity()->GetZ() + 50) << "above the system bar";
  EXPECT_EQ(table.GetInputTracker()->GetHoverDelay(), 500);

  // Made fully opaque and visible first, so that a fade can be seen as a drop below 1.0.
  hand->SetAlpha(1.0);
  table.ShowEntity(hand, TRUE);
  // With no drawn tile the sort must start at record 1, which the logged range 1..13 shows.
  R(0)->bUsed = 0;
  EXPECT_EQ(table.OnTileControl(210056, 0), 1);
  EXPECT_EQ(table.calls, (std::vector<std::string>{"SortHand local 1..13", "LayoutSeat 3"}));
  // The fade runs over frames, so a few must pass; the check asks only that it has begun.
  Frames(5);
  EXPECT_LT(hand->GetAlpha(), 1.0) << "the hand fades out";
}

// The mouse leaving the table brings the arrow back.
TEST_F(HandTest, LeavingTheTableRestoresTheArrow) {
  InputTracker* tracker = table.GetInputTracker();
  ASSERT_NE(tracker, nullptr);
  table.SetCursor(32649);  // the hand
  Control* root = table.GetSceneWorld().GetControl(table.GetSceneWorld().GetRootInputControl());
  ASSERT_NE(root, nullptr);
  ASSERT_NE(root->GetSlot(IE_LEAVE), nullptr);
  // Two halves are checked: the root control's leave slot carries this message, and the handler
  // given the same message restores the arrow.
  EXPECT_EQ(root->GetSlot(IE_LEAVE)->message, 210050u);
  EXPECT_EQ(table.OnTileControl(210050, 0), 1);
  EXPECT_EQ(tracker->GetChosenCursor(), ::LoadCursor(nullptr, IDC_ARROW));
}

}  // namespace
}  // namespace table_harness
