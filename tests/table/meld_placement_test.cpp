// Meld placement snapshots per view position, source and kind, the added
// kong, the hand updates of open and hidden hands and the laid hands.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/table/claims_doubles.h"

namespace claims_test {
namespace {

class MeldPlacement : public ClaimFixture {
 protected:
  void SetUp() override {
    ClaimFixture::SetUp();
    for (int seat = 0; seat < 3; ++seat) Hidden(seat, 13);
  }
  // A hidden hand of n standing tiles in records 1..n.
  void Hidden(int seat, int n) {
    for (int i = 0; i < kHandPlaces; ++i) table.At(seat, i) = TileRecord{};
    for (int i = 1; i <= n; ++i) table.Stand(seat, i, FACE_HIDDEN);
  }
  // A claim body: claimer and source chair, claimed tile, own tiles.
  static std::vector<int> Body(int claimer, int source, int claimed, int a, int b, int c = -1) {
    std::vector<int> body(16, 0);
    body[3] = claimer, body[4] = source, body[5] = claimed, body[6] = a, body[7] = b, body[8] = c;
    return body;
  }
  static std::string Show(const TileRecord& r) {
    return std::to_string(r.nFace) + "@" + std::to_string(r.nX) + "," + std::to_string(r.nY) + " d" +
           std::to_string(r.nDir) + " s" + std::to_string(r.nShow) + " m" + std::to_string(r.nMeld) +
           (r.bStand ? " standing" : "") + (r.bUsed ? "" : " free");
  }
};

enum Kind { PENG, CHI, EXPOSED, CONCEALED };

// Records 17 down to 14 of the claimer after the first meld.
TEST_F(MeldPlacement, FirstMeldPerViewSourceAndKind) {
  const int t = Id(1, 5, 0), a = Id(1, 5, 1), b = Id(1, 5, 2), c = Id(1, 5, 3);
  struct Case {
    const char* name;
    int view, sourceChair, kind;
    std::vector<std::string> records;  // 17, 16, 15, 14
  };
  const std::string T = std::to_string(t), A = std::to_string(a), B = std::to_string(b), C = std::to_string(c);
  const Case cases[] = {
      // Bottom seat, pung from the left: the claimed tile first, turned toward it, shifted down 4.
      {"bottom pung from left", 3, 1, PENG,
       {T + "@0,16 d0 s1 m1", A + "@33,12 d1 s1 m1", B + "@59,12 d1 s1 m1", "0@0,0 d0 s0 m0 free"}},
      {"bottom chow from left", 3, 1, CHI,
       {T + "@0,16 d0 s1 m3", A + "@33,12 d1 s1 m3", B + "@59,12 d1 s1 m3", "0@0,0 d0 s0 m0 free"}},
      // Top seat, pung from across: three upright tiles leftward from the area's width, claimed in the middle.
      {"top pung from across", 1, 0, PENG,
       {A + "@574,5 d3 s1 m1", T + "@548,5 d3 s1 m1", B + "@522,5 d3 s1 m1", "0@0,0 d0 s0 m0 free"}},
      // Top seat from its right (view 0): the last tile turned.
      {"top pung from right", 1, 1, PENG,
       {A + "@574,5 d3 s1 m1", B + "@548,5 d3 s1 m1", T + "@515,5 d0 s1 m1", "0@0,0 d0 s0 m0 free"}},
      // Right seat from its left (view 3): first tile turned, shifted right 7, cells upward.
      {"right pung from left", 2, 0, PENG,
       {T + "@16,390 d3 s1 m1", A + "@9,369 d0 s1 m1", B + "@9,348 d0 s1 m1", "0@0,0 d0 s0 m0 free"}},
      // Left seat, kong from its right: third base tile turned; the stacked one 11 above the second.
      {"left kong from right", 0, 0, EXPOSED,
       {A + "@0,0 d2 s1 m2", B + "@0,21 d2 s1 m2", C + "@0,42 d3 s1 m2", T + "@0,10 d2 s1 m2"}},
      // Right seat, kong from across: base in 16-14, the stacked tile in 17.
      {"right kong from across", 2, 1, EXPOSED,
       {T + "@9,362 d0 s1 m2", A + "@9,394 d0 s1 m2", B + "@9,373 d0 s1 m2", C + "@9,352 d0 s1 m2"}},
      // Top seat, concealed: backs, the stacked tile by word 29 (0: face down).
      {"top concealed kong", 1, 2, CONCEALED,
       {T + "@548,-6 d3 s0 m2", A + "@574,5 d3 s0 m2", B + "@548,5 d3 s0 m2", C + "@522,5 d3 s0 m2"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    for (int seat = 0; seat < 3; ++seat) Hidden(seat, 13);
    table.Hand(3, -1, {});
    const std::vector<int> body = Body(table.SeatToChair(k.view), k.sourceChair, t, a, b, c);
    switch (k.kind) {
      case PENG: table.PlacePeng(k.view, body.data()); break;
      case CHI: table.PlaceChi(k.view, body.data()); break;
      case EXPOSED: table.PlaceExposedKong(k.view, body.data()); break;
      default: table.PlaceConcealedKong(k.view, body.data()); break;
    }
    std::vector<std::string> got;
    for (int r = 17; r >= 14; --r) got.push_back(Show(table.At(k.view, r)));
    EXPECT_EQ(got, k.records);
  }
}

// The fourth meld takes 2-5; a fifth finds no block and changes nothing, and
// a hand too short for a fourth block never writes below record 1.
TEST_F(MeldPlacement, FourthMeldAndNoFifth) {
  const std::vector<int> body = Body(2, 0, Id(0, 1, 0), Id(0, 1, 1), Id(0, 1, 2));
  for (int i = 0; i < 4; ++i) table.PlacePeng(1, body.data());
  EXPECT_EQ(Show(table.At(1, 5)), std::to_string(Id(0, 1, 1)) + "@319,5 d3 s1 m1");
  EXPECT_EQ(Show(table.At(1, 3)), std::to_string(Id(0, 1, 2)) + "@267,5 d3 s1 m1");
  EXPECT_FALSE(table.At(1, 2).bUsed);
  TileAreas before = table.Places();
  table.PlacePeng(1, body.data());
  // The hidden hand still loses its tiles; the meld rows stay.
  for (int r = 2; r < kHandPlaces; ++r) EXPECT_EQ(Show(table.At(1, r)), Show(before.hands[1][r])) << r;

  table.handRecords = 14;  // blocks 10-13, 6-9, 2-5 only
  Hidden(0, 13);
  const TileRecord wallEnd = table.Places().wall[kWallPlaces - 1];
  for (int i = 0; i < 4; ++i) table.PlacePeng(0, Body(1, 2, Id(0, 2, 0), Id(0, 2, 1), Id(0, 2, 2)).data());
  EXPECT_TRUE(table.At(0, 5).bUsed);
  EXPECT_EQ(table.At(0, 1).nMeld, 0);
  EXPECT_EQ(std::memcmp(&table.Places().wall[kWallPlaces - 1], &wallEnd, sizeof wallEnd), 0);
}

// A hidden hand with fewer than three standing tiles: nothing written below
// record 0 (the record before it is the wall's last place).
TEST_F(MeldPlacement, HiddenHandWithTooFewStandingTiles) {
  Hidden(0, 1);
  const TileRecord wallEnd = table.Places().wall[kWallPlaces - 1];
  table.PlacePeng(0, Body(1, 2, Id(0, 3, 0), Id(0, 3, 1), Id(0, 3, 2)).data());
  EXPECT_EQ(std::memcmp(&table.Places().wall[kWallPlaces - 1], &wallEnd, sizeof wallEnd), 0);
  EXPECT_FALSE(table.At(0, 1).bUsed);
  EXPECT_TRUE(table.At(0, 0).bUsed && table.At(0, 0).bStand);
  EXPECT_EQ(table.At(0, 17).nFace, Id(0, 3, 0));  // from the left: first, turned
}

// The added kong finds the pung by face and stacks on its middle tile; on the
// right seat it draws above the pung although its record is lower.
TEST_F(MeldPlacement, AddedKongOnTheRightSeatDrawsAbove) {
  const int t = Id(2, 8, 0), a = Id(2, 8, 1), b = Id(2, 8, 2), added = Id(2, 8, 3);
  table.PlacePeng(2, Body(3, 2, Id(0, 9, 0), Id(0, 9, 1), Id(0, 9, 2)).data());  // first block, other face
  table.PlacePeng(2, Body(3, 0, t, a, b).data());                                  // second block, 13-11
  for (int r = 10; r <= 13; ++r) table.At(2, r).nZ = 40;
  table.PlaceAddedKong(2, Body(3, 3, added, -1, -1).data());
  const TileRecord& stacked = table.At(2, 10);
  EXPECT_EQ(Show(stacked), std::to_string(added) + "@" + std::to_string(table.At(2, 12).nX) + "," +
                               std::to_string(table.At(2, 12).nY - 11) + " d0 s1 m2");
  EXPECT_EQ(stacked.nZ, 41);
  for (int r = 11; r <= 13; ++r) EXPECT_EQ(table.At(2, r).nMeld, TileMeld::MELD_KONG) << r;
  EXPECT_EQ(table.At(2, 17).nMeld, TileMeld::MELD_PENG);
  EXPECT_TRUE(table.At(2, 0).bUsed);  // the replacement place

  // No pung of that face: the meld rows stay as they were.
  TileAreas before = table.Places();
  table.PlaceAddedKong(2, Body(3, 3, Id(1, 1, 0), -1, -1).data());
  for (int r = 2; r < 18; ++r) EXPECT_EQ(Show(table.At(2, r)), Show(before.hands[2][r])) << r;
}

// The local seat's open hand: the own tiles leave, the first standing tile
// moves into the drawn place and the run closes.
TEST_F(MeldPlacement, LocalPengTakesOwnTilesAndClosesTheGap) {
  const int x = Id(0, 9), y = Id(0, 7), p1 = Id(0, 5, 0), p2 = Id(0, 5, 1), z = Id(0, 2);
  table.Hand(3, -1, {x, y, p1, p2, z});
  table.PlacePeng(3, Body(0, 2, Id(0, 5, 2), p1, p2).data());
  std::vector<int> faces;
  for (int i = 0; i < 5; ++i) faces.push_back(table.At(3, i).bUsed && table.At(3, i).bStand ? table.At(3, i).nFace : -1);
  EXPECT_EQ(faces, (std::vector<int>{x, y, z, -1, -1}));
  EXPECT_EQ(table.At(3, 16).nFace, Id(0, 5, 2));  // from across: in the middle
  EXPECT_EQ(table.At(3, 17).nMeld, TileMeld::MELD_PENG);

  // With the drawn place in use nothing moves.
  TileAreas before = table.Places();
  table.CloseHandGap(3);
  EXPECT_EQ(std::memcmp(&before.hands[3], &table.Places().hands[3], sizeof before.hands[3]), 0);
}

// The drawn tile joins the run by key (keys fall as the index grows); a
// drawn joker stays at the end, marked new, while word 30 is 0.
TEST_F(MeldPlacement, SortDrawnTileIn) {
  const int n9 = Id(0, 9), n7 = Id(0, 7), n5 = Id(0, 5), n2 = Id(0, 2), drawn = Id(0, 6);
  table.Hand(3, drawn, {n9, n7, n5, n2});
  table.SortDrawnTileIn(3);
  std::vector<int> faces;
  for (int i = 1; i <= 5; ++i) faces.push_back(table.At(3, i).nFace);
  EXPECT_EQ(faces, (std::vector<int>{n9, n7, drawn, n5, n2}));
  EXPECT_FALSE(table.At(3, 0).bUsed);
  EXPECT_EQ(table.At(3, 0).nFace, FACE_HIDDEN);
  EXPECT_TRUE(table.At(3, 5).bUsed && table.At(3, 5).bStand);

  const int joker = Id(1, 1);
  table.jokers = {joker};
  table.Hand(3, joker, {n9, n7, n5});
  table.SortDrawnTileIn(3);
  EXPECT_EQ(table.At(3, 4).nFace, joker);
  EXPECT_EQ(table.At(3, 4).bNewTile, 1);
  EXPECT_EQ(table.At(3, 1).nFace, n9);

  // With word 30 set it sorts like any tile; a joker already standing is skipped.
  info.GetOptionRecord()[30] = 1;
  table.Hand(3, Id(0, 8), {n9, joker, n5});
  table.SortDrawnTileIn(3);
  faces.clear();
  for (int i = 1; i <= 4; ++i) faces.push_back(table.At(3, i).nFace);
  EXPECT_EQ(faces, (std::vector<int>{n9, Id(0, 8), joker, n5}));
}

// End of hand: the laid hands' places per view, the winning tile's place.
TEST_F(MeldPlacement, LaidHandsAndWinningTile) {
  int list[32];
  std::fill(std::begin(list), std::end(list), -1);
  list[0] = Id(0, 1), list[3] = Id(0, 2);  // -1 entries are skipped
  for (int v = 0; v < 4; ++v) table.LayDownHand(v, list);
  EXPECT_EQ(Show(table.At(0, 2)), std::to_string(Id(0, 2)) + "@0,333 d2 s1 m0");
  EXPECT_EQ(Show(table.At(1, 1)), std::to_string(Id(0, 1)) + "@36,5 d3 s1 m0");
  EXPECT_EQ(Show(table.At(2, 1)), std::to_string(Id(0, 1)) + "@16,40 d0 s1 m0");
  EXPECT_EQ(Show(table.At(3, 1)), std::to_string(Id(0, 1)) + "@432,12 d1 s1 m0");
  EXPECT_EQ(table.calls.back(), "SortHand local 1..2");

  table.LayDownHandWithDrawn(1, list);
  EXPECT_EQ(Show(table.At(1, 0)), std::to_string(Id(0, 1)) + "@0,5 d3 s1 m0");
  EXPECT_EQ(Show(table.At(1, 1)), std::to_string(Id(0, 2)) + "@36,5 d3 s1 m0");
  table.LayWinningTile(3, Id(0, 3));
  EXPECT_EQ(Show(table.At(3, 0)), std::to_string(Id(0, 3)) + "@470,12 d1 s1 m0");
  table.LayWinningTile(2, Id(0, 3));
  EXPECT_EQ(Show(table.At(2, 0)), std::to_string(Id(0, 3)) + "@9,0 d0 s1 m0");

  // A list of 32 tiles writes no further than record 31.
  std::fill(std::begin(list), std::end(list), Id(0, 4));
  EXPECT_EQ(table.SetHandFacesFrom1(0, list), 31);
  EXPECT_EQ(table.SetHandFacesFrom0(0, list), 32);
}

}  // namespace
}  // namespace claims_test
