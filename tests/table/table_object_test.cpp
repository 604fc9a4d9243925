// The table game object: construction, seat positions, tile places, the
// restore of the discards, start-up, message routing, redraw and the skin
// settings.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "client/frame/game_frame.h"
#include "rules/mj_variant_logic.h"
#include "rules/tiles.h"
#include "tests/table/table_doubles.h"

namespace table_test {
namespace {

using Calls = std::vector<std::string>;

// ---- construction ---------------------------------------------------------------

// Hooks that read every tile as one face: only hooks the table installs give
// the default tile set back.
int FaceOne(TileId, DWORD) { return 1; }
// Stands in for the three yes/no hooks at once. Under it every code would count as flower, honour
// and joker, so the EXPECT_FALSE checks in the next test fail if the table leaves it in place.
int Always(int, TileId, TileId, DWORD) { return 1; }
// Answers 1, which cannot be confused with the 37 the next test expects from HookSubstituteCode.
int SubstituteOne(int, int, DWORD) { return 1; }

// The fake hooks go in before the table is constructed, so the answers below can only come from
// hooks the constructor installed. TileCode and the Hook functions are free functions that take no
// table, which makes the installed set shared state: constructing a table changes it for other
// code too.
TEST(TableConstruction, TheVariantsTileCodingStaysInstalled) {
  InstallTileCodingHooks({&FaceOne, &FaceOne, &Always, &Always, &Always, &SubstituteOne});
  MahjongVariantTable table;
  const DWORD flags = table.GetRuleFlags();
  struct Case {
    // A code is not built from suit and rank throughout. Id 44 has code 19, but id 151 has code 56
    // although GetTileRankOfId gives it rank 8 in suit 5.
    TileId id;
    int code;
  } faces[] = {{0, 1},    {27, 1},    {44, 19},  {72, 21},  {108, 31}, {111, 34},
               {114, 37}, {136, 41},  {137, 42}, {151, 56}, {152, -10}, {-1, -10}};
  // Ids 0 and 27 share code 1, because copies of a suited face lie nine ids apart. From id 108 the
  // step is seven: 111 is 31 + 3 = 34 and 114 is 31 + 6 = 37. The ids just outside 0 to 151 give
  // -10. Cases with code 1 would also pass under FaceOne; the others tell the two hook sets apart.
  for (const Case& c : faces) EXPECT_EQ(TileCode(c.id, flags), c.code) << "tile " << c.id;
  // The yes/no hooks take a tile code, not a tile id: 42 here is the code of tile 137.
  EXPECT_TRUE(HookIsFlowerCode(42, -1, -1, flags));
  EXPECT_FALSE(HookIsFlowerCode(37, -1, -1, flags));
  EXPECT_TRUE(HookIsHonourCode(31, -1, -1, flags));
  EXPECT_FALSE(HookIsHonourCode(21, -1, -1, flags));
  EXPECT_FALSE(HookIsJokerCode(1, 0, -1, flags)) << "the variant plays without jokers";
  EXPECT_EQ(HookSubstituteCode(0, 0, flags), 37);
}

// Pins the constants other code sizes its loops by. They differ from the array sizes: the wall
// counts 136 tiles while its area has 168 places, and a hand counts 18 records while its area has
// 32.
TEST(TableConstruction, VersionCountsAndVariantConstants) {
  MahjongVariantTable table;
  EXPECT_EQ(table.GetVersion(), 2);
  EXPECT_EQ(table.GetSeatMap()->m_nSeatCount, 4);
  EXPECT_EQ(table.GetSeatMap()->m_nChairCount, 4);
  EXPECT_EQ(table.GetSeatMap()->m_nSeatMode, 1);
  EXPECT_EQ(table.GetRuleFlags(), 0x80003300u);
  EXPECT_EQ(table.GetWallSize(), 136);
  EXPECT_EQ(table.GetFlowerCount(), 8);
  EXPECT_EQ(table.GetHandRecordCount(), 18);
  EXPECT_EQ(table.GetHandSize(), 14);
  EXPECT_EQ(table.IsHandRunning(), 0);
  // The seat count and the chair count are written apart.
  table.GetSeatMap()->m_nSeatCount = 3;
  EXPECT_EQ(table.GetSeatCount(), 3);
  EXPECT_EQ(table.GetChairCount(), 4);
}

// ---- seat positions ---------------------------------------------------------------

class SeatPositions : public TableFixture {};

// Position 3 is the local player's own place. With four seats the position is (chair - local + 3)
// modulo 4, so for local chair 1, chair 2 lands at (2 - 1 + 3) % 4 = 0. With three seats position
// 1 stays empty, and the chair that follows by two sits at position 2 instead.
TEST_F(SeatPositions, ChairsAndPositionsBothWaysForEveryLocalChair) {
  struct Case {
    int seats, local;
    std::vector<int> seatOfChair;  // ChairToSeat of chairs 0..seats-1
    int chairAtTop;                // SeatToChair(1)
  };
  // In the three-seat rows the last column still follows (local + 2) modulo 4. Local chair 1
  // therefore gives 3, which is not a chair of a three-seat table.
  const Case cases[] = {
      {4, 0, {3, 0, 1, 2}, 2}, {4, 1, {2, 3, 0, 1}, 3}, {4, 2, {1, 2, 3, 0}, 0}, {4, 3, {0, 1, 2, 3}, 1},
      {3, 0, {3, 0, 2}, 2},    {3, 1, {2, 3, 0}, 3},    {3, 2, {0, 2, 3}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("seats " + std::to_string(c.seats) + " local " + std::to_string(c.local));
    table.GetSeatMap()->m_nSeatCount = c.seats;
    app.SetChair(c.local);
    for (int chair = 0; chair < c.seats; ++chair) {
      EXPECT_EQ(table.ChairToSeat(chair), c.seatOfChair[chair]) << "chair " << chair;
      // The inverse is checked on the same pair, so both mappings must be changed together.
      EXPECT_EQ(table.SeatToChair(c.seatOfChair[chair]), chair) << "chair " << chair;
    }
    // Position 1 is asked separately because the loop above never reaches it with three seats: no
    // chair maps there.
    EXPECT_EQ(table.SeatToChair(1), c.chairAtTop);
    // Chairs and positions out of range give -1 both ways, and callers have to test for it before
    // indexing an array.
    EXPECT_EQ(table.ChairToSeat(-1), -1);
    EXPECT_EQ(table.ChairToSeat(5), -1);
    EXPECT_EQ(table.SeatToChair(-1), -1);
    EXPECT_EQ(table.SeatToChair(4), -1);
  }
}

// Looking on does not shift the mapping. The watched chair is stored as the local chair, so chair
// 2 gets position 3 just as a player's own chair would.
TEST_F(SeatPositions, ALookerOnSeesTheWatchedChairAtTheBottom) {
  app.SetLookOn(TRUE);
  app.SetChair(2);
  EXPECT_EQ(table.ChairToSeat(2), 3);
  EXPECT_EQ(table.SeatToChair(3), 2);
}

// Turn order and chair order run in opposite directions. The next turn seat goes 3, 2, 1, 0, while
// the next chair number sits at position 0 as seen from position 3. Mixing up GetNextChair and
// GetNextTurnSeat would reverse play.
TEST_F(SeatPositions, TurnWalks) {
  auto walk = [&](int (MahjongTableBase::*step)(int)) {
    std::vector<int> seen{3};
    // The walk stops once it is back at 3, or after four steps, so a step function that never
    // returns to 3 gives a wrong list instead of an endless loop.
    for (int i = 0; i < 4 && (seen.size() == 1 || seen.back() != 3); ++i) seen.push_back((table.*step)(seen.back()));
    return seen;
  };
  EXPECT_EQ(walk(&MahjongTableBase::GetNextTurnSeat), (std::vector<int>{3, 2, 1, 0, 3}));
  EXPECT_EQ(walk(&MahjongTableBase::GetPrevTurnSeat), (std::vector<int>{3, 0, 1, 2, 3}));
  table.GetSeatMap()->m_nSeatCount = 3;
  // With three seats both walks must skip the empty position 1.
  EXPECT_EQ(walk(&MahjongTableBase::GetNextTurnSeat), (std::vector<int>{3, 2, 0, 3}));
  EXPECT_EQ(walk(&MahjongTableBase::GetPrevTurnSeat), (std::vector<int>{3, 0, 2, 3}));
  // Chairs: the next chair plays before the local player (position 0).
  app.SetChair(1);
  // Wraps by the seat count, here 3: (2 + 1) % 3 = 0. The opposite chair below does not use the
  // seat count.
  EXPECT_EQ(table.GetNextChair(2), 0);
  EXPECT_EQ(table.GetPrevChair(0), 2);
  EXPECT_EQ(table.GetOppositeChair(3), 1);  // always modulo 4
  EXPECT_EQ(table.GetOppositeSeat(3), 1);
}

// GetSideSeats gives the two neighbours, the lower position first. With three seats the empty
// position 1 is passed over, so position 0 has 2 and 3 beside it.
TEST_F(SeatPositions, SideAndOtherSeats) {
  struct Case {
    int seats, position, first, second;
  };
  const Case sides[] = {{4, 0, 1, 3}, {4, 1, 0, 2}, {4, 2, 1, 3}, {4, 3, 0, 2},
                        {3, 0, 2, 3}, {3, 1, 0, 2}, {3, 2, 0, 3}, {3, 3, 0, 2}};
  for (const Case& c : sides) {
    table.GetSeatMap()->m_nSeatCount = c.seats;
    // 9 is no position, so a result that was never written shows up as 9.
    int a = 9, b = 9;
    table.GetSideSeats(c.position, &a, &b);
    EXPECT_EQ(a, c.first) << c.seats << " seats, position " << c.position;
    EXPECT_EQ(b, c.second) << c.seats << " seats, position " << c.position;
  }
  int a = 9, b = 9;
  table.GetSideSeats(5, &a, &b);
  // Both outputs still hold 9. No two positions, and no -1, could add up to 18.
  EXPECT_EQ(a + b, 18) << "an unknown position leaves both";
  // An unsupported seat count is handled differently from an unknown position: both outputs are
  // overwritten with -1.
  table.GetSeatMap()->m_nSeatCount = 2;
  table.GetSideSeats(0, &a, &b);
  EXPECT_EQ(a, -1);
  EXPECT_EQ(b, -1);

  // GetOtherSeats names the two positions that are neither the given one nor the local player's 3.
  // The order counts: position 0 gives 2 and then 1. For position 3 or -1 the outputs stay
  // untouched, so a caller must set them beforehand.
  const Case others[] = {{4, 0, 2, 1}, {4, 1, 0, 2}, {4, 2, 0, 1}, {4, 3, 9, 9}, {4, -1, 9, 9}};
  for (const Case& c : others) {
    a = b = 9;
    table.GetOtherSeats(c.position, &a, &b);
    EXPECT_EQ(a, c.first) << "position " << c.position;
    EXPECT_EQ(b, c.second) << "position " << c.position;
  }
}

// A frame whose table view is a plain window, so the test can compare the pointer without building
// an engine pane.
class ViewFrame : public CGameFrameWnd {
 public:
  CWnd view;
  CWnd* GetTableView() override { return &view; }
};

// The global GetTableView looks up the application's main window on each call and must check its
// type: an ordinary CWnd gives null instead of being cast to the frame.
TEST_F(SeatPositions, TheTableViewComesFromTheMainFrame) {
  EXPECT_EQ(GetTableView(), nullptr) << "no main window";
  CWnd plain;
  app.m_pMainWnd = &plain;
  EXPECT_EQ(GetTableView(), nullptr) << "a main window that is not the frame";
  ViewFrame frame;
  app.m_pMainWnd = &frame;
  EXPECT_EQ(GetTableView(), &frame.view);
  // The application object outlives the local windows, so its pointer has to be cleared before
  // they are destroyed.
  app.m_pMainWnd = nullptr;
}

// A seat count of 0 would make the wrap-around a modulo by zero, which is undefined behaviour. The
// count has to be checked before the arithmetic, and the answer is -1.
TEST_F(SeatPositions, OtherSeatCountsAreRefusedWithoutDividing) {
  table.GetSeatMap()->m_nSeatCount = 0;
  EXPECT_EQ(table.GetNextChair(1), -1);
  EXPECT_EQ(table.GetPrevChair(1), -1);
  EXPECT_EQ(table.ChairToSeat(0), -1);
}

// ---- tile places -------------------------------------------------------------------

class TilePlaces : public TableFixture {};

// The last valid index of each area is tested here and the first invalid one below. Hand and laid
// tiles share one array of 32 places per seat, so the two kinds return the same record.
TEST_F(TilePlaces, RecordLookupStaysInsideItsArea) {
  TileAreas& p = table.Places();
  EXPECT_EQ(table.GetTileRecord(AREA_WALL, 3, 167), &p.wall[167]);
  EXPECT_EQ(table.GetTileRecord(AREA_WALL, -1, 0), &p.wall[0]) << "the wall ignores the seat";
  EXPECT_EQ(table.GetTileRecord(AREA_HAND, 2, 31), &p.hands[2][31]);
  EXPECT_EQ(table.GetTileRecord(AREA_LAID, 2, 31), &p.hands[2][31]);
  EXPECT_EQ(table.GetTileRecord(AREA_FLOWERS, 1, 35), &p.flowers[1][35]);
  EXPECT_EQ(table.GetTileRecord(AREA_DISCARDS, 0, 35), &p.discards[0][35]);
  EXPECT_EQ(table.GetTileRecord(AREA_SHOWN, 1, 99), &p.shown[1]) << "the shown place ignores the index";
  struct Out {
    int kind, seat, index;
  };
  // Kinds 0 and 7 name no area. The remaining entries go one past an end or below zero, and each
  // must give null rather than a pointer into a neighbouring array.
  const Out outside[] = {{0, 0, 0},          {7, 0, 0},           {AREA_WALL, 0, 168}, {AREA_WALL, 0, -1},
                         {AREA_HAND, -1, 0}, {AREA_HAND, 4, 0},   {AREA_LAID, 0, 32},  {AREA_FLOWERS, 0, 36},
                         {AREA_DISCARDS, 3, 36}, {AREA_DISCARDS, 0, -1}, {AREA_SHOWN, -1, 0}, {AREA_SHOWN, 4, 0}};
  for (const Out& o : outside)
    EXPECT_EQ(table.GetTileRecord(o.kind, o.seat, o.index), nullptr) << o.kind << "/" << o.seat << "/" << o.index;
}

// The cases sit on the edges of the id ranges: suits 0 to 2 take 36 ids each, suit 3 takes 108 to
// 135 with seven ranks, and suits 4 and 5 take eight ids each. Any other id gives suit -1 and rank
// 0. -200 is there because dividing it would produce some other negative suit.
TEST_F(TilePlaces, SuitAndRankOfIds) {
  struct Case {
    int tile, suit, rank;
  };
  const Case cases[] = {{0, 0, 1},   {35, 0, 9},   {36, 1, 1},   {107, 2, 9},  {108, 3, 1}, {135, 3, 7},
                        {137, 4, 2}, {143, 4, 8},  {145, 5, 2},  {151, 5, 8},  {152, -1, 0}, {-1, -1, 0},
                        {-200, -1, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(table.GetTileSuitOfId(c.tile), c.suit) << c.tile;
    EXPECT_EQ(table.GetTileRankOfId(c.tile), c.rank) << c.tile;
  }
}

// A discard takes its face state from the seat's shown place, so InitShownArea has to run before
// the pools are filled.
TEST_F(TilePlaces, ShownAreaAndDiscardPool) {
  table.InitShownArea();
  for (int s = 0; s < 4; ++s) {
    const TileRecord& r = table.Places().shown[s];
    EXPECT_EQ(r.nZ, 3000);
    EXPECT_EQ(r.nSeat, s);
    EXPECT_EQ(r.nShow, SHOW_FACE);
    EXPECT_EQ(r.bUsed, 0);
  }
  table.InitDiscardArea();
  EXPECT_EQ(table.LastDiscardIndex(1), -1);
  table.Places().shown[1].nShow = SHOW_BACK;
  table.AddToDiscards(1, 17);
  EXPECT_EQ(table.Places().discards[1][0].nFace, 17);
  EXPECT_EQ(table.Places().discards[1][0].nShow, SHOW_BACK) << "the shown place's face state";
  // One tile is already in the pool, so these 35 fill its 36 places exactly.
  for (int i = 1; i < 36; ++i) table.AddToDiscards(1, i);
  const TileAreas before = table.Places();
  table.AddToDiscards(1, 99);
  // Comparing the whole structure also shows that the refused tile did not spill into a
  // neighbouring seat's pool or another area.
  EXPECT_EQ(std::memcmp(&before, &table.Places(), sizeof before), 0) << "a full pool drops the tile";
  EXPECT_EQ(table.LastDiscardIndex(1), 35);
  // Holes below the highest used place do not hide it.
  table.SetDiscardsInUse(0);
  table.Places().discards[2][7].bUsed = 1;
  table.Places().discards[2][3].bUsed = 1;
  // The last index is the highest used place, not a count: two used places at 3 and 7 give 7.
  EXPECT_EQ(table.LastDiscardIndex(2), 7);
  table.AddToDiscards(-1, 5);  // no seat: nothing
  table.AddToDiscards(4, 5);
  EXPECT_EQ(table.LastDiscardIndex(-1), -1);
}

// RestoreShownTile moves a tile rather than copying it: the newest discard of the seat that played
// before the turn player goes to that seat's shown place, and its pool place is freed. Here 41 is
// lifted and 40 stays as the last discard at index 0.
TEST_F(TilePlaces, TheShownTileComesBackFromThePreviousSeatsLastDiscard) {
  table.InitShownArea();
  table.InitDiscardArea();
  // Byte 13 of the option record holds the chair on turn, not a position. It passes through
  // ChairToSeat, and the seat before it comes from the turn order.
  info.GetOptionRecord()[13] = 1;  // chair 1 (position 0) on turn; position 1 played before it
  table.AddToDiscards(1, 40);
  table.AddToDiscards(1, 41);
  table.RestoreShownTile();
  EXPECT_EQ(table.Places().shown[1].bUsed, 1);
  EXPECT_EQ(table.Places().shown[1].nFace, 41);
  EXPECT_EQ(table.Places().discards[1][1].bUsed, 0);
  EXPECT_EQ(table.LastDiscardIndex(1), 0);

  // The turn player holding a drawn tile, or no discard: nothing moves.
  table.InitShownArea();
  // With this state bit set the restore must leave the discard of position 1 in its pool, although
  // byte 13 still names the same chair.
  info.SetState(0x100);
  table.RestoreShownTile();
  EXPECT_EQ(table.Places().shown[1].bUsed, 0);
  info.SetState(0);
  info.GetOptionRecord()[13] = 0;  // position 3 on turn, position 0 before it, without discards
  table.RestoreShownTile();
  for (const TileRecord& r : table.Places().shown) EXPECT_EQ(r.bUsed, 0);
  // A turn chair the table does not have moves nobody's discard.
  table.AddToDiscards(0, 50);
  // ChairToSeat turns these chairs into -1. Stepping on from -1 without a check would reach
  // position 0, which is why that pool was given a tile to lose.
  for (int chair : {-1, 4, 9}) {
    info.GetOptionRecord()[13] = chair;
    table.RestoreShownTile();
    EXPECT_EQ(table.LastDiscardIndex(0), 0) << chair;
    for (const TileRecord& r : table.Places().shown) EXPECT_EQ(r.bUsed, 0) << chair;
  }
}

TEST_F(TilePlaces, DrawnTileAndLastStandingPlace) {
  TileRecord* hand = table.Places().hands[3];
  EXPECT_EQ(table.HasDrawnTile(3), 0);
  EXPECT_EQ(table.GetLastStandingIndex(3), -1);
  for (int i : {0, 1, 2, 5}) hand[i].bUsed = hand[i].bStand = 1;
  hand[17].bUsed = 1;  // a laid meld tile does not stand
  hand[20].bUsed = hand[20].bStand = 1;  // past the record count
  EXPECT_EQ(table.HasDrawnTile(3), 1);
  // Place 17 is used but not standing, and place 20 lies beyond the 18 records the hand counts, so
  // 5 is the last one. The gap at 3 and 4 does not end the search.
  EXPECT_EQ(table.GetLastStandingIndex(3), 5);
}

// ---- the discards of the enter reply --------------------------------------------------

class RestoreDiscards : public TableFixture {
 protected:
  // Returns the list inside the game information itself, so what a test writes here is what
  // RestoreDiscards reads. The list is indexed by chair, while the pools are indexed by position.
  MJTileList& Discards() { return info.GetTableImage().body.discards; }
};

// Reading a chair's list ends at its count or at the first invalid tile, whichever comes first.
// Chair 0 stops at its count of 2 and leaves out 77; chair 2 stops at the -1 and leaves out the 3
// after it.
TEST_F(RestoreDiscards, ListsGoToTheViewPositionsOfTheirChairs) {
  app.SetChair(1);
  Discards().nTiles[0][0] = 5;
  Discards().nTiles[0][1] = 9;
  Discards().nTiles[0][2] = 77;
  Discards().nCounts[0] = 2;
  Discards().nTiles[2][0] = 151;
  Discards().nTiles[2][1] = -1;  // ends the chair before its count
  Discards().nTiles[2][2] = 3;
  Discards().nCounts[2] = 3;
  table.RestoreDiscards();
  const auto& d = table.Places().discards;
  EXPECT_EQ(d[2][0].nFace, 5);  // chair 0 sits at position 2 for local chair 1
  EXPECT_EQ(d[2][1].nFace, 9);
  EXPECT_EQ(d[2][1].bUsed, 1);
  EXPECT_EQ(d[2][2].bUsed, 0) << "only the count is taken";
  EXPECT_EQ(d[0][0].nFace, 151);  // chair 2 at position 0
  EXPECT_EQ(d[0][1].bUsed, 0);
  EXPECT_EQ(d[0][2].bUsed, 0);
}

// The lists come from the server's reply, so neither count nor ids may be relied on. The count of
// 200 must stop at the 36 places of the pool, and an id outside 0 to 151 ends that chair's list
// without affecting the other chairs.
TEST_F(RestoreDiscards, ACountAboveThePoolAndBadTilesAreNotTaken) {
  for (int j = 0; j < 36; ++j) Discards().nTiles[0][j] = j;
  Discards().nCounts[0] = 200;  // no -1 anywhere in the list
  for (int j = 0; j < 36; ++j) Discards().nTiles[1][j] = 50;
  Discards().nCounts[1] = 0;
  Discards().nTiles[2][0] = 7;
  Discards().nTiles[2][1] = 152;
  Discards().nCounts[2] = 5;
  Discards().nTiles[3][0] = -7;
  Discards().nCounts[3] = 1;
  table.RestoreDiscards();
  const auto& d = table.Places().discards;
  EXPECT_EQ(table.LastDiscardIndex(3), 35);  // chair 0 at position 3
  EXPECT_EQ(d[3][35].nFace, 35);
  // Chair 1's list is full of valid tiles, so only the count of 0 keeps them out.
  EXPECT_EQ(table.LastDiscardIndex(0), -1) << "chair 1 has no discards";
  EXPECT_EQ(table.LastDiscardIndex(1), 0) << "a tile id above 151 ends chair 2";
  EXPECT_EQ(table.LastDiscardIndex(2), -1) << "a negative id is not taken";
}

// ---- reset, restore and redraw --------------------------------------------------------

class TableSteps : public TableFixture {};

// A record and its sprite point at each other: the record holds the sprite's index in nObject, and
// the sprite holds kind, seat and index of the record. Hiding must clear both ends, or a sprite
// reused later would still be tied to an old record. An nObject of 0 means no sprite.
TEST_F(TableSteps, HidingTheTileSpritesUnbindsTheirRecords) {
  table.Places().discards[2][4].nObject = 9;
  TileEntity& e = table.TileEntities()[9];
  e.kind = AREA_DISCARDS;
  e.seat = 2;
  e.index = 4;
  e.face = 33;
  e.controlId = 3;
  table.HideAllTileEntities();
  EXPECT_EQ(table.Places().discards[2][4].nObject, 0);
  EXPECT_EQ(e.kind, 0);
  EXPECT_EQ(e.controlId, 0);
  EXPECT_EQ(e.face, FACE_HIDDEN);
}

// The passes go by chair number, not by position, so the local chair 0 puts position 3 first. With
// three seats position 1 is not drawn. Kind 3 draws nothing by itself, and kind 100 runs every
// pass plus the turn clock and the info texts.
TEST_F(TableSteps, RedrawKindsReachTheirPassesForEveryChair) {
  struct Case {
    int seats, kind;
    Calls calls;
  };
  const Case cases[] = {
      {4, 1, {"DrawWall"}},
      {4, 2, {"LayoutSeat 3", "LayoutSeat 0", "LayoutSeat 1", "LayoutSeat 2"}},
      {4, 5, {"DrawDiscards 3", "DrawDiscards 0", "DrawDiscards 1", "DrawDiscards 2"}},
      {4, 4, {"DrawFlowers 3", "DrawFlowers 0", "DrawFlowers 1", "DrawFlowers 2"}},
      {4, 6, {"DrawShownTile 3", "DrawShownTile 0", "DrawShownTile 1", "DrawShownTile 2"}},
      {3, 2, {"LayoutSeat 3", "LayoutSeat 0", "LayoutSeat 2"}},
      {4, 3, {}},
      {3, 100, {"DrawWall", "LayoutSeat 3", "LayoutSeat 0", "LayoutSeat 2", "DrawDiscards 3", "DrawDiscards 0",
                "DrawDiscards 2", "DrawFlowers 3", "DrawFlowers 0", "DrawFlowers 2", "DrawShownTile 3",
                "DrawShownTile 0", "DrawShownTile 2", "DrawTurnClock", "DrawInfoText 3", "DrawInfoText 0",
                "DrawInfoText 2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("seats " + std::to_string(c.seats) + " kind " + std::to_string(c.kind));
    table.GetSeatMap()->m_nSeatCount = c.seats;
    table.calls.clear();
    table.RedrawTable(c.kind);
    // The recording table logs the RedrawTable call itself before the passes it makes.
    Calls expected{"RedrawTable " + std::to_string(c.kind)};
    expected.insert(expected.end(), c.calls.begin(), c.calls.end());
    EXPECT_EQ(table.calls, expected);
  }
}

// ---- start-up ------------------------------------------------------------------------

class TableStart : public TableFixture {};

// Start-up depends on the role first. A player or looker-on gets the table restored if a hand is
// running; someone who is neither gets the start button and no restore, even then. The robot flag
// matters only for that last role on an idle table, where it presses start and then trustee.
TEST_F(TableStart, PlayerLookerOnAndNeither) {
  enum Role { Player, LookerOn, Neither };
  struct Case {
    Role role;
    bool running, robot;
    Calls calls;  // before the final redraw
  };
  const Calls restore{"RestoreTable"};
  const Case cases[] = {
      {Player, true, false, {"RestoreTable"}},
      {Player, true, true, {"RestoreTable"}},
      {Player, false, false, {}},
      {LookerOn, true, false, {"RestoreTable", "ShowKanPaiButton"}},
      {LookerOn, true, true, {"RestoreTable", "ShowKanPaiButton"}},
      {LookerOn, false, true, {"ShowKanPaiButton"}},
      {Neither, true, false, {"ShowStartButton"}},
      {Neither, false, false, {"ShowStartButton"}},
      {Neither, false, true, {"ShowStartButton", "OnCmdStart", "OnCmdTrustee"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("role " + std::to_string(c.role) + (c.running ? " running" : " idle") + (c.robot ? " robot" : ""));
    // Both flags are set in each round because the same application object is reused and would
    // keep the previous role.
    app.SetLookOn(c.role == LookerOn);
    app.SetPlaying(c.role == Player);
    info.SetState(c.running ? 1 : 0);
    table.SetRobot(c.robot);
    table.calls.clear();
    players.refreshed = 0;
    table.OnStart();
    // Keep only the start-up's own decisions; the restore's steps are tested above.
    Calls decisions;
    for (const std::string& call : table.calls)
      if (call == "RestoreTable" || call.rfind("Show", 0) == 0 || call.rfind("OnCmd", 0) == 0 ||
          call.rfind("RedrawTable", 0) == 0)
        decisions.push_back(call);
    Calls expected = c.calls;
    // Every role ends its start-up with one full redraw, which has to follow the restore so that
    // it shows the restored records.
    expected.push_back("RedrawTable 100");
    EXPECT_EQ(decisions, expected);
    EXPECT_EQ(players.refreshed, c.running && c.role != Neither ? 1 : 0) << "plates redrawn after a restore";
  }
}

TEST_F(TableStart, MusicStartsLastWhenItsFlagIsSet) {
  app.SetPlaying(TRUE);
  table.SetMusic(1);
  table.OnStart();
  // Calling back() on an empty vector is undefined behaviour, so the test must stop here if
  // nothing was recorded.
  ASSERT_FALSE(table.calls.empty());
  EXPECT_EQ(table.calls.back(), "OnCmdMusic");
}

// ---- engine messages ------------------------------------------------------------------

class TableMessages : public TableFixture {};

// The message id alone picks the handler: 210001 to 210007 for the opening steps, 210008 to 210020
// for choices, 210021 to 210036 for the bars, 210037 to 210059 for tiles, and anything else for
// the other controls. A bar command also switches trustee mode off; hovering and the unlisted
// 210036 do not.
TEST_F(TableMessages, RangesReachTheirHandlers) {
  struct Case {
    UINT id;
    UINT_PTR parameter;
    Calls calls;
    int trusteeAfter;  // from 3
  };
  const Case cases[] = {
      {210001, 0, {}, 3},
      {210002, 0, {"OnDiceDone"}, 3},
      {210003, 2, {"ShowSeatHand 2"}, 3},
      {210004, 0, {"ShowOpeningFlowers"}, 3},
      {210005, 1, {"OnOpeningFlowers 1"}, 3},
      {210006, 0, {"OnOpeningDone"}, 3},
      {210007, 0, {}, 3},
      {210008, 0, {"OnChoiceControl 210008"}, 3},
      {210020, 0, {"OnChoiceControl 210020"}, 3},
      {210021, 0, {"OnCmdStart"}, 0},
      {210022, 0, {"OnCmdKanPai"}, 0},
      {210023, 0, {"OnCmdChi"}, 0},
      {210024, 0, {"OnCmdPeng"}, 0},
      {210025, 0, {"OnCmdKong"}, 0},
      {210026, 0, {"OnCmdHu"}, 0},
      {210027, 0, {"OnCmdPass"}, 0},
      {210028, 0, {"OnCmdMusic"}, 0},
      {210029, 0, {"OnCmdSkin"}, 0},
      {210030, 0, {"OnCmdSort"}, 0},
      {210031, 0, {"OnCmdTrustee"}, 0},
      {210032, 0, {"OnCmdTrustee"}, 0},
      {210033, 0, {"OnCmdTrustee"}, 0},
      {210034, 0, {"Wave 29011/1"}, 3},  // hovering keeps trustee mode
      {210035, 0, {"OnCmdScreenshot"}, 0},
      {210036, 0, {}, 3},  // a bar id no command is listed for: nothing at all
      {210037, 0, {"OnTileControl 210037"}, 3},
      {210059, 0, {"OnTileControl 210059"}, 3},
      {210060, 0, {"OnOtherControl 210060"}, 3},
      {210000, 0, {"OnOtherControl 210000"}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    table.calls.clear();
    // Set again for every case, since a bar command leaves 0 behind and the next case could not
    // show whether it was reset.
    table.SetTrustee(3);
    EXPECT_EQ(table.OnGameMessage(EngineMessage{c.id, c.parameter, 0}), 1);
    EXPECT_EQ(table.calls, c.calls);
    EXPECT_EQ(table.GetTrusteeState(), c.trusteeAfter);
  }
}

// ---- skin settings and pictures ------------------------------------------------------

class TableSkin : public TableFixture {
 protected:
  std::vector<std::string> Files() const {
    std::vector<std::string> files;
    for (const LoadedPicture& p : table.pictures) files.push_back(p.file);
    return files;
  }
  // Returns the first picture of that name, or null if none was loaded. The pointer leads into the
  // table's own list, so it must not be kept across another load. Only the fixture's table is
  // searched, not further tables a test creates.
  const LoadedPicture* Find(const std::string& name) const {
    for (const LoadedPicture& p : table.pictures)
      if (p.name == name) return &p;
    return nullptr;
  }
};

// An empty Style2 stays an empty name, unlike a missing key, which falls back to Classic. The
// total of 49 pictures is twelve dice, eleven more common ones, 25 of the style and the
// settlement.
TEST_F(TableSkin, SettingsAreReadAndTheChosenStyleLoaded) {
  WriteIni("[SKIN]\nStyle0=Classic\nStyle1=Jade\nStyle2=\nDefault=1\n[GAMESET]\nMusic=1\n[AI]\nbn_Robot=1\n");
  table.OnLoadResources();
  EXPECT_STREQ(table.GetStyleName(0), "Classic");
  EXPECT_STREQ(table.GetStyleName(1), "Jade");
  EXPECT_STREQ(table.GetStyleName(2), "");
  EXPECT_EQ(table.GetSkinIndex(), 1);
  EXPECT_STREQ(table.GetCurrentStyle(), "Jade");
  EXPECT_EQ(table.GetMusicFlag(), 1);
  EXPECT_EQ(table.GetRobotFlag(), 1);
  EXPECT_EQ(table.GetRobotStepDelay(), 2);
  EXPECT_EQ(table.GetSkinFolder(), Win("bin/skins/Jade/"));
  EXPECT_EQ(table.GetSoundFolder(), Win("bin/sound/Jade/"));

  // Common pictures first, from the common folder, with their keys.
  ASSERT_EQ(table.pictures.size(), 12u + 11u + 25u + 1u);
  // The load order is checked by index because the dice must come before the rest of the common
  // pictures.
  EXPECT_EQ(table.pictures[0].file, "dice1.bmp");
  EXPECT_EQ(table.pictures[0].name, "骰子1");
  EXPECT_EQ(table.pictures[0].key, 0xFF0000u);
  EXPECT_EQ(table.pictures[0].folder, Win("bin/skins/Common/"));
  EXPECT_EQ(table.pictures[11].name, "骰子12");
  // Stops the test on a missing picture before the next line dereferences the result.
  ASSERT_NE(Find("数字"), nullptr);
  EXPECT_EQ(Find("数字")->key, 0x00FF00u);
  EXPECT_EQ(Find("东南西北")->file, "dnxb.png");
  EXPECT_EQ(Find("粒子")->folder, Win("bin/skins/Common/"));
  // Then the style's pictures, the large faces by the screen class, the settlement last.
  EXPECT_EQ(Find("桌面")->folder, Win("bin/skins/Jade/"));
  EXPECT_EQ(Find("正面大图")->file, "mj_large1024.bmp");
  EXPECT_EQ(table.pictures.back().file, "结算.pps");
  EXPECT_EQ(table.pictures.back().name, "结算");
  EXPECT_EQ(table.GetCommonPicture(PIC_START), 13u);
  EXPECT_EQ(table.GetOperateBarFrames().size(), 3u);
  EXPECT_EQ(table.GetSystemBarFrames().size(), 3u);
}

// No ini is written, so the default style loads and the screen class is the only thing that
// changes the file name.
TEST_F(TableSkin, ASmallScreenTakesTheSmallLargeFaces) {
  app.SetSmallScreen(TRUE);
  table.OnLoadResources();
  EXPECT_EQ(Find("正面大图")->file, "mj_large800.bmp");
}

TEST_F(TableSkin, DefaultsWithoutTheIni) {
  table.OnLoadResources();
  for (int i = 0; i < 3; ++i) EXPECT_STREQ(table.GetStyleName(i), "Classic");
  EXPECT_EQ(table.GetSkinIndex(), 0);
  EXPECT_EQ(table.GetMusicFlag(), 0);
  EXPECT_EQ(table.GetRobotFlag(), 0);
  EXPECT_EQ(table.GetSkinFolder(), Win("bin/skins/Classic/"));
}

// Three styles allow the indexes 0 to 2, so 3 is the first one too high. Alpha as the result shows
// that the index was reset and not the style list replaced by the default names.
TEST_F(TableSkin, AnIndexOutsideTheStylesBecomesTheFirst) {
  for (const char* value : {"7", "-1", "3"}) {
    WriteIni(std::string("[SKIN]\nStyle0=Alpha\nStyle1=Beta\nStyle2=Gamma\nDefault=") + value + "\n");
    // A new table for each value, so no index or style name carries over from the round before.
    RecordingTable fresh;
    fresh.OnLoadResources();
    EXPECT_EQ(fresh.GetSkinIndex(), 0) << value;
    EXPECT_STREQ(fresh.GetCurrentStyle(), "Alpha") << value;
  }
}

// 255 characters is the longest name taken. A longer one is dropped whole in favour of Classic,
// since a shortened name would point to a folder that does not exist.
TEST_F(TableSkin, AnOverlongStyleNameIsRefused) {
  const std::string longName(300, 'x');
  const std::string fits(255, 'y');
  WriteIni("[SKIN]\nStyle0=" + longName + "\nStyle1=" + fits + "\nDefault=0\n");
  table.OnLoadResources();
  EXPECT_STREQ(table.GetStyleName(0), "Classic");
  EXPECT_EQ(std::string(table.GetStyleName(1)), fits);
  EXPECT_STREQ(table.GetCurrentStyle(), "Classic");
  // A name that fits makes folders longer than Windows' 260 bytes, kept whole.
  WriteIni("[SKIN]\nStyle0=" + longName + "\nStyle1=" + fits + "\nDefault=1\n");
  RecordingTable deep;
  deep.OnLoadResources();
  EXPECT_EQ(deep.GetSkinFolder(), Win("bin/skins/" + fits + "/"));
  EXPECT_EQ(deep.GetSoundFolder(), Win("bin/sound/" + fits + "/"));
  EXPECT_EQ(deep.pictures.back().folder, deep.GetSkinFolder());
}

// Both values are changed away from what the ini says, so the second table can read 2 and 0 only
// if shutdown wrote them.
TEST_F(TableSkin, ShutdownSavesSkinIndexAndMusicForTheNextStart) {
  WriteIni("[SKIN]\nStyle0=Alpha\nStyle1=Beta\nStyle2=Gamma\nDefault=0\n[GAMESET]\nMusic=1\nSilence=1\n");
  table.OnLoadResources();
  table.SetSkinIndex(2);
  table.SetMusic(0);
  table.OnShutdown();
  RecordingTable next;
  next.OnLoadResources();
  EXPECT_EQ(next.GetSkinIndex(), 2);
  EXPECT_STREQ(next.GetCurrentStyle(), "Gamma");
  EXPECT_EQ(next.GetMusicFlag(), 0);
  // Silence shares its section with Music, so its survival shows that single keys are written and
  // not the whole section.
  EXPECT_EQ(::GetPrivateProfileIntA("GAMESET", "Silence", 0, app.GetIniPath()), 1u) << "other keys stay";
}

}  // namespace
}  // namespace table_test

namespace table_test {
namespace {

// ---- a missing picture ---------------------------------------------------------------

class TablePicturesDeathTest : public TableFixture {
 protected:
  // A process of its own: a forked child keeps the blocks of threads earlier
  // tests started but not the threads, and the leak check reports them.
  void SetUp() override {
    // The threadsafe style starts the test program anew for the child process, so it has to be set
    // before EXPECT_EXIT runs.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TableFixture::SetUp();
  }
};

// The Common folder exists but holds no pictures, so loading fails at the first one, dice1.bmp.
// The client must then show its message and exit with code 0.
TEST_F(TablePicturesDeathTest, AMissingPictureEndsTheClientWithTheResourceMessage) {
  Write("bin/skins/Common/readme.txt", "no pictures here");
  // The pattern is anchored at the end of the child's error output. If loading went on after the
  // box, "still running" would follow and the match would fail.
  EXPECT_EXIT(
      {
        platform::testing::SetMessageBoxHook([](const platform::testing::MessageBoxCall& call) {
          const std::string text = call.text;
          const bool named = text.find("dice1.bmp未能正确的载入,请重新下载游戏!") != std::string::npos;
          // Prints the box's real text when it is not the expected one, so a failed match shows
          // what the client said.
          std::fprintf(stderr, "box %s\n", named ? "names dice1.bmp" : text.c_str());
          // Answers the box as if OK had been pressed, so the child does not wait for a person.
          return IDOK;
        });
        MahjongVariantTable real;
        real.OnLoadResources();
        std::fprintf(stderr, "still running\n");
      },
      ::testing::ExitedWithCode(0), "box names dice1.bmp\n$");
}

}  // namespace
}  // namespace table_test
