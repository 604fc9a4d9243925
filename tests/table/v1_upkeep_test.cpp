// The hand upkeep, the restore from an enter reply and the local hand's marks
// in a table of version 1: the same record bodies the engine table runs,
// with the GDI table's own sort after restoring its hand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/seats/game_info.h"
#include "rules/tiles.h"
#include "tests/client/app/app_doubles.h"
#include "table/mahjong_table_base.h"

namespace {

class UpkeepApp : public client_test::TestApp {
 public:
  UpkeepApp() { m_nChairNo = 0; }
  void SetLookOn(BOOL on) { m_bLookOn = on; }
};

// Chair 0 is the local player: chairs 1, 2, 3 sit at views 0, 1, 2. The
// meld placements and the operation bar are other pieces': recorded.
class UpkeepTable : public MahjongTableBase {
 public:
  CMJAppGameInfo info;
  DWORD ruleFlags = 0;
  bool recordPlacements = true;  // false: the table's own placement runs
  std::vector<std::string> calls;

  UpkeepTable() {
    Options()[34] = Options()[35] = -1;
    m_seats.m_nSeatCount = 4;
  }
  int* Options() { return info.GetOptionRecord(); }
  TileRecord* Hand(int view) { return Places().hands[view]; }
  // Faces into records from..., standing and in use.
  void Put(int view, int from, const std::vector<int>& faces) {
    for (size_t k = 0; k < faces.size(); ++k) {
      TileRecord& r = Hand(view)[from + k];
      r.nFace = faces[k];
      r.bUsed = r.bStand = 1;
    }
  }
  // The local hand read left to right (records last down to first).
  std::vector<int> LeftToRight(int view, int first, int last) {
    std::vector<int> faces;
    for (int i = last; i >= first; --i) faces.push_back(Hand(view)[i].nFace);
    return faces;
  }

  CMJAppGameInfo* GetGameInfo() override { return &info; }
  DWORD GetRuleFlags() override { return ruleFlags; }
  void HideOperateBar(int show) override { calls.push_back("HideOperateBar " + std::to_string(show)); }
  // Recorded; false when the table's own placement is to run.
  bool Placed(const char* kind, int seat, const void* message) {
    if (!recordPlacements) return false;
    const int* m = static_cast<const int*>(message);
    std::string s = std::string(kind) + " " + std::to_string(seat) + ":";
    for (int i = 3; i <= 8; ++i) s += " " + std::to_string(m[i]);
    calls.push_back(s);
    return true;
  }
  void PlacePeng(int seat, const void* m) override {
    if (!Placed("Peng", seat, m)) MahjongTableBase::PlacePeng(seat, m);
  }
  void PlaceChi(int seat, const void* m) override {
    if (!Placed("Chi", seat, m)) MahjongTableBase::PlaceChi(seat, m);
  }
  void PlaceExposedKong(int seat, const void* m) override {
    if (!Placed("ExposedKong", seat, m)) MahjongTableBase::PlaceExposedKong(seat, m);
  }
  void PlaceAddedKong(int seat, const void* m) override {
    if (!Placed("AddedKong", seat, m)) MahjongTableBase::PlaceAddedKong(seat, m);
  }
  void PlaceConcealedKong(int seat, const void* m) override {
    if (!Placed("ConcealedKong", seat, m)) MahjongTableBase::PlaceConcealedKong(seat, m);
  }
};

class V1Upkeep : public ::testing::Test {
 protected:
  UpkeepApp app_;
  UpkeepTable t;
  int* Data() { return t.info.GetTableData(); }
};

// A stable sort, larger keys first, so the hand reads jokers, then suits by
// rank, honours and flowers from left to right; the joker test and the sort
// key are the table's own, with the game information's jokers.
TEST_F(V1Upkeep, SortingAHandOfVersionOneRecords) {
  struct Case {
    const char* name;
    int joker, word30, word31;
    std::vector<int> faces;  // records 1.. in order
    std::vector<int> leftToRight;
  };
  const Case cases[] = {
      {"suits, honours and flowers", -1, 0, 0, {137, 108, 72, 45, 0, 9, 36, 110, 80, 1},
       {9, 0, 1, 36, 45, 72, 80, 108, 110, 137}},
      {"two jokers, the one met last leftmost", 130, 0, 0, {130, 5, 56, 123, 3}, {123, 130, 3, 5, 56}},
      {"jokers by face with word 30", 130, 1, 0, {130, 5, 56, 123, 3}, {3, 5, 56, 123, 130}},
      {"a substitute sorts as the joker's face", 40, 0, 0, {114, 0, 80}, {0, 114, 80}},
      {"a substitute by its own face with word 31", 40, 0, 1, {114, 0, 80}, {0, 80, 114}},
      {"five of one key all kept", -1, 0, 0, {200, 3, 200, 200, 1, 200, 200}, {200, 200, 200, 200, 200, 1, 3}},
  };
  t.ruleFlags = RULE_JOKERS | RULE_SUBSTITUTE_TILE;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    t.Places() = TileAreas{};
    t.Options()[34] = c.joker;
    t.Options()[30] = c.word30;
    t.Options()[31] = c.word31;
    t.Put(3, 1, c.faces);
    t.Hand(3)[2].bDimmed = 1;
    const int last = static_cast<int>(c.faces.size());
    t.SortHand(t.Hand(3), 1, last);
    EXPECT_EQ(t.LeftToRight(3, 1, last), c.leftToRight);
    EXPECT_EQ(t.Hand(3)[2].bDimmed, 1) << "only faces move";
  }
  // Ranges outside the places are cut to them.
  t.SortHand(t.Hand(3), 3, -1);
  t.SortHand(t.Hand(3), -5, 40);
  t.SortHand(nullptr, 0, 13);
}

TEST_F(V1Upkeep, FindingAndRemovingTilesOfVersionOneRecords) {
  // Records 1-4 stand 11 12 13 12; record 0 holds the drawn 30; a laid pung
  // of 12 sits in the meld block 15-17.
  auto fresh = [&] {
    t.Places() = TileAreas{};
    t.Put(3, 1, {11, 12, 13, 12});
    t.Put(3, 0, {30});
    t.Put(3, 15, {12, 12, 12});
    for (int i = 15; i <= 17; ++i) t.Hand(3)[i].bStand = 0;
    t.Hand(3)[3].bRaised = 1;
    t.Hand(3)[4].bDimmed = 1;
  };
  struct Find {
    int seat, tile, index;
  };
  fresh();
  for (const Find& f : {Find{3, 13, 3}, Find{3, 12, 17}, Find{3, 30, 0}, Find{3, 99, -1}, Find{0, 13, -1},
                        Find{-1, 13, -1}, Find{4, 13, -1}}) {
    EXPECT_EQ(t.FindHandTile(f.seat, f.tile), f.index) << f.seat << "/" << f.tile;
  }
  struct Remove {
    const char* name;
    int tile;
    std::vector<int> records0to5;  // faces of the records left in use, -1 for unused
    std::vector<int> dimmed1to4;  // of the records in use, -1 for unused
  };
  const Remove removes[] = {
      {"the last standing copy closes up behind it", 12, {30, 11, 12, 13, -1, -1}, {0, 0, 0, -1}},
      {"a middle tile: the run and its dim marks move down", 13, {30, 11, 12, 12, -1, -1}, {0, 0, 1, -1}},
      {"the drawn tile leaves the others alone", 30, {-1, 11, 12, 13, 12, -1}, {0, 0, 0, 1}},
      {"a tile the hand lacks changes nothing", 77, {30, 11, 12, 13, 12, -1}, {0, 0, 0, 1}},
  };
  for (const Remove& r : removes) {
    SCOPED_TRACE(r.name);
    fresh();
    t.RemoveHandTile(3, r.tile);
    std::vector<int> faces, dimmed;
    for (int i = 0; i <= 5; ++i) faces.push_back(t.Hand(3)[i].bUsed ? t.Hand(3)[i].nFace : -1);
    for (int i = 1; i <= 4; ++i) dimmed.push_back(t.Hand(3)[i].bUsed ? t.Hand(3)[i].bDimmed : -1);
    EXPECT_EQ(faces, r.records0to5);
    EXPECT_EQ(dimmed, r.dimmed1to4);
    for (int i = 15; i <= 17; ++i) EXPECT_EQ(t.Hand(3)[i].bUsed, 1) << "the laid pung stays " << i;
  }
  // A tile found only among the laid melds loses nothing but its raise.
  fresh();
  t.Hand(3)[17].bRaised = 1;
  t.Hand(3)[2].nFace = t.Hand(3)[4].nFace = 14;
  t.RemoveHandTile(3, 12);
  EXPECT_EQ(t.Hand(3)[17].bRaised, 0);
  EXPECT_EQ(t.Hand(3)[17].bUsed, 1);
  EXPECT_EQ(t.Hand(3)[4].bUsed, 1);
  t.RemoveHandTile(7, 12);  // no such seat
}

// The own hand from the enter reply: the drawn place of the seat on turn, the
// local tiles, a player's hand sorted from record 1 (the drawn tile apart).
TEST_F(V1Upkeep, RestoringTheOwnHandSortsAPlayersHand) {
  EnterGameReply& image = t.info.GetTableImage();
  const int tiles[] = {80, 0, 40, 9, 137};
  image.nHandCounts[0] = 5;
  for (int k = 0; k < 5; ++k) image.nOwnHand[k] = tiles[k];
  struct Case {
    const char* name;
    int turnChair;
    std::vector<int> leftToRight;  // records last..first
    int first;
  };
  const Case cases[] = {
      {"another seat on turn", 1, {9, 0, 40, 80, 137}, 1},
      {"the local player on turn: the drawn place apart", 0, {9, 0, 40, 137, 80}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int v = 0; v < 4; ++v)
      for (int i = 0; i < kHandPlaces; ++i) t.Hand(v)[i].bUsed = t.Hand(v)[i].bStand = 0;
    t.Hand(2)[0].bUsed = t.Hand(2)[0].bStand = 1;  // a stale drawn place
    t.Options()[14] = 0x100;
    t.Options()[13] = c.turnChair;
    t.RestoreOwnHand();
    EXPECT_EQ(t.Hand(2)[0].bUsed, 0);
    EXPECT_EQ(t.Hand(c.turnChair == 0 ? 3 : 0)[0].bUsed, 1);
    EXPECT_EQ(t.LeftToRight(3, c.first, c.first + 4), c.leftToRight);
    EXPECT_EQ(t.Hand(3)[c.first + 5].bUsed, 0);
  }
}

// F6.02: counts past the places are cut and logged, bad ids end the list.
TEST_F(V1Upkeep, RestoresFromAnEnterReplyRefuseOversizedCounts) {
  EnterGameReply& image = t.info.GetTableImage();
  image.nHandCounts[0] = 50;
  for (int k = 0; k < 32; ++k) image.nOwnHand[k] = 4 * (k % 8);
  t.RestoreOwnHand();
  EXPECT_EQ(t.Hand(3)[31].bUsed, 1) << "31 places from record 1";
  EXPECT_EQ(t.Places().discards[0][0].bUsed, 0) << "nothing past the hand";
  // Sorted as far as the last standing record of the 18 the table uses.
  EXPECT_EQ(t.Hand(3)[17].nFace, 0);
  EXPECT_EQ(t.Hand(3)[31].nFace, 24);

  // Flowers: chair 1 (view 0) claims 200 with a full list; chair 0 one
  // flower, then a bad id; chair 2 a list ended by -1 before its count.
  int* data = Data();
  for (int j = 0; j < 36; ++j) data[0xFC0 / 4 + 36 + j] = 136 + j % 16;
  data[0x1200 / 4 + 1] = 200;
  data[0xFC0 / 4] = 140, data[0xFC0 / 4 + 1] = 400;
  data[0x1200 / 4] = 5;
  data[0xFC0 / 4 + 72] = 141, data[0xFC0 / 4 + 73] = -1, data[0xFC0 / 4 + 74] = 142;
  data[0x1200 / 4 + 2] = 3;
  data[0x1200 / 4 + 3] = -2;
  t.RestoreFlowers();
  EXPECT_EQ(t.Places().flowers[0][35].nFace, 136 + 35 % 16);
  EXPECT_EQ(t.Places().flowers[3][0].nFace, 140);
  EXPECT_EQ(t.Places().flowers[3][1].bUsed, 0) << "a bad id ends the list";
  EXPECT_EQ(t.Places().flowers[1][0].nFace, 141);
  EXPECT_EQ(t.Places().flowers[1][1].bUsed, 0) << "-1 ends the list";
  EXPECT_EQ(t.Places().flowers[1][2].bUsed, 0);
  EXPECT_EQ(t.Places().flowers[2][0].bUsed, 0) << "a negative count";

  // Melds: chair 3 (view 2) claims nine pungs, chair 0 one with a bad tile,
  // chair 2 a negative chi count; chair 1 one exposed and one added kong.
  for (int m = 0; m < 6; ++m) {
    int* meld = data + (3 * 6 + m) * 7;
    meld[0] = 4 * m, meld[1] = 4 * m + 9, meld[2] = 4 * m + 18, meld[3] = -1, meld[4] = 1;
  }
  data[0x2A0 / 4 + 3] = 9;
  data[0] = 3, data[1] = 12, data[2] = 999;
  data[0x2A0 / 4] = 1;
  data[0x550 / 4 + 2] = -4;
  int* exposed = data + 0x560 / 4 + 6 * 7;
  exposed[0] = 5, exposed[1] = 14, exposed[2] = 23, exposed[3] = 32, exposed[4] = 2;
  data[0x800 / 4 + 1] = 1;
  int* added = data + 0xAC0 / 4 + 6 * 7;
  added[0] = 6, added[1] = 15, added[2] = 24, added[3] = 33, added[4] = 1;
  data[0xD60 / 4 + 1] = 1;
  t.RestoreMelds();
  std::vector<std::string> want;
  for (int m = 0; m < 6; ++m)
    want.push_back("Peng 2: 3 1 " + std::to_string(4 * m + 18) + " " + std::to_string(4 * m) + " " +
                   std::to_string(4 * m + 9) + " -1");
  want.push_back("ExposedKong 0: 1 2 32 5 14 23");
  want.push_back("AddedKong 0: 1 1 33 6 15 24");
  EXPECT_EQ(t.calls, want);
  for (int v = 0; v < 3; ++v) {
    EXPECT_EQ(t.Hand(v)[13].bStand, 1) << v;
    EXPECT_EQ(t.Hand(v)[14].bStand, 0) << v;
  }
}

// The whole restore on version-1 places: the melds are laid from the hidden
// hands the reset left, then the own hand fills what stands.
TEST_F(V1Upkeep, ARestoredHandLaysItsMeldsAndFillsTheStandingPlaces) {
  t.recordPlacements = false;
  t.InitHandArea();
  int* data = Data();
  int* peng = data + (1 * 6) * 7;  // chair 1 (view 0) took 22 from chair 0
  peng[0] = 4, peng[1] = 13, peng[2] = 22, peng[3] = -1, peng[4] = 0;
  data[0x2A0 / 4 + 1] = 1;
  int* kong = data + 0x810 / 4;  // chair 0 (the local view 3) a concealed kong
  kong[0] = 5, kong[1] = 14, kong[2] = 23, kong[3] = 32, kong[4] = 0;
  data[0xAB0 / 4] = 1;
  EnterGameReply& image = t.info.GetTableImage();
  const int own[] = {80, 0, 40, 9, 137, 60, 61, 62, 100, 101};
  image.nHandCounts[0] = 10;
  for (int k = 0; k < 10; ++k) image.nOwnHand[k] = own[k];
  t.RestoreMelds();
  t.RestoreOwnHand();

  struct Place {
    int view, record, face, used, stand, show, meld;
  };
  const Place places[] = {
      // The left seat's pung, the taken tile turned toward its giver (view 3).
      {0, 17, 4, 1, 0, SHOW_FACE, TileMeld::MELD_PENG},
      {0, 16, 13, 1, 0, SHOW_FACE, TileMeld::MELD_PENG},
      {0, 15, 22, 1, 0, SHOW_FACE, TileMeld::MELD_PENG},
      {0, 14, 0, 0, 0, 0, 0},
      {0, 10, FACE_HIDDEN, 1, 1, SHOW_EDGE, 0},
      {0, 11, FACE_HIDDEN, 0, 0, SHOW_EDGE, 0},
      {0, 0, FACE_HIDDEN, 0, 0, SHOW_EDGE, 0},
      // The local concealed kong: three backs, its fourth tile face up on them.
      {3, 17, 5, 1, 0, SHOW_BACK, TileMeld::MELD_KONG},
      {3, 16, 14, 1, 0, SHOW_BACK, TileMeld::MELD_KONG},
      {3, 15, 23, 1, 0, SHOW_BACK, TileMeld::MELD_KONG},
      {3, 14, 32, 1, 0, SHOW_FACE, TileMeld::MELD_KONG},
      // The own hand, sorted: the flower rightmost (record 1), 0 and 9 leftmost.
      {3, 1, 137, 1, 1, SHOW_FACE, 0},
      {3, 9, 0, 1, 1, SHOW_FACE, 0},
      {3, 10, 9, 1, 1, SHOW_FACE, 0},
      {3, 11, FACE_HIDDEN, 0, 0, SHOW_FACE, 0},
      {3, 0, FACE_HIDDEN, 0, 0, SHOW_FACE, 0},
  };
  for (const Place& p : places) {
    const TileRecord& r = t.Hand(p.view)[p.record];
    SCOPED_TRACE(std::to_string(p.view) + "/" + std::to_string(p.record));
    EXPECT_EQ(r.bUsed, p.used);
    if (!p.used) continue;
    EXPECT_EQ(r.nFace, p.face);
    EXPECT_EQ(r.bStand, p.stand);
    EXPECT_EQ(r.nShow, p.show);
    EXPECT_EQ(r.nMeld, p.meld);
  }
  EXPECT_EQ(t.Hand(0)[15].nDir, 3) << "turned toward the giver";
  EXPECT_EQ(t.Hand(0)[16].nDir, 2);
}

TEST_F(V1Upkeep, ALookerOnsRestoredHandIsBlankAndUnsorted) {
  app_.SetLookOn(TRUE);
  t.info.GetTableImage().nHandCounts[0] = 13;
  for (int k = 0; k < 32; ++k) t.info.GetTableImage().nOwnHand[k] = k;
  t.RestoreOwnHand();
  for (int i = 1; i <= 13; ++i) {
    EXPECT_EQ(t.Hand(3)[i].nFace, FACE_HIDDEN) << i;
    EXPECT_EQ(t.Hand(3)[i].bUsed, 1) << i;
  }
  EXPECT_EQ(t.Hand(3)[14].bUsed, 0);
  t.RestoreMelds();
  EXPECT_EQ(t.Hand(3)[0].nFace, FACE_HIDDEN);
}

// The marks of the local hand's standing tiles 0..13; laid records and other
// seats keep theirs.
TEST_F(V1Upkeep, DimmingAndClearingTheLocalHandsMarks) {
  auto fresh = [&] {
    t.Places() = TileAreas{};
    t.calls.clear();
    t.Put(3, 1, {11, 140, 20, 141, 30});
    for (int i = 1; i <= 5; ++i) t.Hand(3)[i].bRaised = t.Hand(3)[i].bNewTile = 1;
    t.Hand(3)[1].bDimmed = 1;
    t.Hand(3)[14] = t.Hand(3)[1];  // laid: not a standing tile of the hand
    t.Hand(0)[1] = t.Hand(3)[1];
  };
  auto column = [&](int32_t TileRecord::*field) {
    std::vector<int> v;
    for (int i = 1; i <= 5; ++i) v.push_back(t.Hand(3)[i].*field);
    return v;
  };
  // Two flowers: only they stay selectable and the operation bar goes.
  fresh();
  EXPECT_EQ(t.DimAllButFlowers(), 2);
  EXPECT_EQ(column(&TileRecord::bDimmed), (std::vector<int>{1, 0, 1, 0, 1}));
  EXPECT_EQ(column(&TileRecord::bRaised), (std::vector<int>{0, 0, 0, 0, 0}));
  EXPECT_EQ(t.calls, std::vector<std::string>{"HideOperateBar 0"});
  // No flower: every dim mark goes, the raise stays, the bar is left alone.
  fresh();
  t.Hand(3)[2].nFace = 12, t.Hand(3)[4].nFace = 13;
  EXPECT_EQ(t.DimAllButFlowers(), 0);
  EXPECT_EQ(column(&TileRecord::bDimmed), (std::vector<int>{0, 0, 0, 0, 0}));
  EXPECT_EQ(column(&TileRecord::bRaised), (std::vector<int>{1, 1, 1, 1, 1}));
  EXPECT_TRUE(t.calls.empty());
  // The chow's candidates stay open; a count past the list reads no further.
  fresh();
  ClaimOption* chi = t.GetClaimOption(CLAIM_REC_CHI);
  chi->nCount = 2;
  chi->candidates[0] = 20, chi->candidates[1] = 30, chi->candidates[2] = 11;
  EXPECT_EQ(t.DimAllButChowCandidates(), 2);
  EXPECT_EQ(column(&TileRecord::bDimmed), (std::vector<int>{1, 1, 0, 1, 0}));
  chi->nCount = 1000;
  EXPECT_EQ(t.DimAllButChowCandidates(), 3);
  // Clearing: raise and dim, or the new-tile mark, of the hand's places only.
  fresh();
  t.ClearSelectionMarks();
  EXPECT_EQ(column(&TileRecord::bDimmed), (std::vector<int>{0, 0, 0, 0, 0}));
  EXPECT_EQ(column(&TileRecord::bRaised), (std::vector<int>{0, 0, 0, 0, 0}));
  EXPECT_EQ(column(&TileRecord::bNewTile), (std::vector<int>{1, 1, 1, 1, 1}));
  EXPECT_EQ(t.Hand(3)[14].bDimmed, 1);
  EXPECT_EQ(t.Hand(0)[1].bRaised, 1);
  t.ClearNewMarks();
  EXPECT_EQ(column(&TileRecord::bNewTile), (std::vector<int>{0, 0, 0, 0, 0}));
  EXPECT_EQ(t.Hand(3)[14].bNewTile, 1);
  EXPECT_EQ(t.HasDimmedLocalTile(), 0);
}

}  // namespace
