// The claim-option table on another seat's discard and on a declared kong,
// the finders' bound, and the dimming of a chow or kong choice.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/table/claims_doubles.h"

namespace claims_test {
namespace {

using Calls = std::vector<std::string>;

class ClaimOptions : public ClaimFixture {
 protected:
  Calls Buttons() {
    Calls out;
    for (const std::string& c : table.calls)
      if (c.rfind("Button", 0) == 0) out.push_back(c);
    return out;
  }
};

// Server flags per chair against the five records: which are allowed, which
// are contested, and chi only when the discarder plays right before us.
TEST_F(ClaimOptions, FlagsDecideButtonsAndContestOnFourAndThreeSeats) {
  const int c3 = Id(0, 3), c4a = Id(0, 4, 0), c4b = Id(0, 4, 1), c5a = Id(0, 5, 0), c5b = Id(0, 5, 1);
  struct Case {
    int seats, discarder;
    int flags[4];
    int allowed[6];
    int contested[6];
    int chiCount;
  };
  const Case cases[] = {
      // Discard at view 0 (chair 1): every bit of ours shows its button, chi considered.
      {4, 1, {0x2F, 0, 0, 0}, {0, 1, 1, 1, 1, 1}, {0, 0, 0, 0, 0, 0}, 2},
      // Another seat may win: peng, kong, hu, pass contested; chi contested by any flag at view 1 or 2.
      {4, 1, {0x21, 0, 8, 0}, {0, 1, 0, 0, 0, 1}, {0, 1, 1, 1, 1, 1}, 2},
      {4, 1, {0x24, 0, 0, 1}, {0, 0, 0, 1, 0, 1}, {0, 0, 0, 1, 0, 0}, 2},
      // Discard at view 2 (chair 3): the chi bit is set but record 3 stays empty.
      {4, 3, {0x24, 0, 0, 0}, {0, 0, 0, 1, 0, 1}, {0, 0, 0, 0, 0, 0}, 0},
      // Discard at view 1 (chair 2) with a win bit of view 2's chair; without a
      // chow test record 3 keeps the common contest value.
      {4, 2, {0x20, 0, 0, 8}, {0, 0, 0, 0, 0, 1}, {0, 1, 1, 1, 1, 1}, 0},
      // Three seats: chair 2 sits at view 2; chair 3 does not play.
      {3, 1, {0x20, 0, 0, 8}, {0, 0, 0, 0, 0, 1}, {0, 0, 0, 0, 0, 0}, 2},
      {3, 1, {0x20, 0, 8, 0}, {0, 0, 0, 0, 0, 1}, {0, 1, 1, 8, 1, 1}, 2},
      {3, 2, {0x28, 8, 0, 0}, {0, 0, 0, 0, 1, 1}, {0, 1, 1, 1, 1, 1}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.seats) + " seats, discarder " + std::to_string(c.discarder) + ", flags " +
                 std::to_string(c.flags[0]) + "/" + std::to_string(c.flags[1]) + "/" + std::to_string(c.flags[2]) +
                 "/" + std::to_string(c.flags[3]));
    table.GetSeatMap()->m_nSeatCount = c.seats;
    table.Hand(3, -1, {c3, c4a, c4b, c5a, c5b});
    table.calls.clear();
    table.BuildClaimOptions(table.ChairToSeat(c.discarder), Id(0, 6), c.flags);
    Calls expected;
    for (int r = 1; r <= 5; ++r) {
      SCOPED_TRACE("record " + std::to_string(r));
      const ClaimOption& o = table.Option(r);
      EXPECT_EQ(o.nChair, c.discarder);
      EXPECT_EQ(o.nTile, Id(0, 6));
      EXPECT_EQ(o.bAllowed, c.allowed[r]);
      EXPECT_EQ(o.nContested, c.contested[r]);
      expected.push_back("Button " + std::to_string(r) + "=" + std::to_string(c.allowed[r]));
    }
    // 4+5 twice: the two copies of 4 each with each copy of 5.
    EXPECT_EQ(table.Option(3).nCount, c.chiCount == 0 ? 0 : 8);
    EXPECT_EQ(Buttons(), expected);
  }
}

// Pairs come in the order they occur in the standing list; both copies of a
// tile pair on their own.
TEST_F(ClaimOptions, ChowPairsInStandingOrder) {
  const int three = Id(0, 3), fourA = Id(0, 4, 0), fourB = Id(0, 4, 1), six = Id(0, 6);
  table.Hand(3, -1, {three, fourA, fourB, six});
  const int flags[4] = {0x24, 0, 0, 0};
  table.BuildClaimOptions(0, Id(0, 5), flags);
  const ClaimOption& chi = table.Option(3);
  EXPECT_EQ(chi.nCount, 8);
  const std::vector<int> got(chi.candidates, chi.candidates + 10);
  EXPECT_EQ(got, (std::vector<int>{three, fourA, three, fourB, fourA, six, fourB, six, -1, -1}));
  EXPECT_EQ(chi.bAllowed, 1);
}

// Peng and kong candidates; the kong button follows the server's bit even
// when the hand cannot make the kong.
TEST_F(ClaimOptions, PengAndKongCandidatesAndTheBitWithoutTheTiles) {
  const int a = Id(1, 7, 0), b = Id(1, 7, 1), c = Id(1, 7, 2), t = Id(1, 7, 3);
  const int flags[4] = {0x23, 0, 0, 0};
  table.Hand(3, -1, {Id(0, 1), a, b});
  table.BuildClaimOptions(1, t, flags);
  EXPECT_EQ(table.Option(1).nCount, 2);
  EXPECT_EQ(table.Option(1).candidates[0], a);
  EXPECT_EQ(table.Option(1).candidates[1], b);
  EXPECT_EQ(table.Option(2).nCount, 0);
  EXPECT_EQ(table.Option(2).bAllowed, 1);
  EXPECT_EQ(table.Option(2).candidates[0], -1);
  EXPECT_EQ(table.Option(3).nCount, 0);  // view 1 discarded
  EXPECT_EQ(Buttons()[1], "Button 2=1");

  table.Hand(3, -1, {a, Id(0, 1), b, c});
  table.BuildClaimOptions(1, t, flags);
  EXPECT_EQ(table.Option(2).nCount, 3);
  EXPECT_EQ((std::vector<int>(table.Option(2).candidates, table.Option(2).candidates + 4)),
            (std::vector<int>{a, b, c, -1}));
  // Records 0 and 6..8 stay zero.
  for (int r : {0, 6, 7, 8}) EXPECT_EQ(table.GetClaimOption(r)->nCount + table.GetClaimOption(r)->nTile, 0) << r;
}

// A hand with many copies of neighbouring tiles has more chow pairs than the
// list holds: the list is full and the fields behind it untouched.
TEST_F(ClaimOptions, ChowPairsStopAtTheListsEnd) {
  std::vector<int> hand;
  for (int copy = 0; copy < 4; ++copy) hand.push_back(Id(0, 4, copy));
  for (int copy = 0; copy < 4; ++copy) hand.push_back(Id(0, 6, copy));
  for (int copy = 0; copy < 3; ++copy) hand.push_back(Id(0, 3, copy));
  for (int copy = 0; copy < 3; ++copy) hand.push_back(Id(0, 7, copy));
  table.Hand(3, -1, {});
  for (size_t i = 0; i < hand.size(); ++i) table.Stand(3, static_cast<int>(i), hand[i]);
  const int flags[4] = {0x24, 0, 0, 8};
  table.BuildClaimOptions(0, Id(0, 5), flags);
  const ClaimOption& chi = table.Option(3);
  EXPECT_EQ(chi.nCount, 32);
  EXPECT_EQ(chi.bAllowed, 1);
  EXPECT_EQ(chi.nContested, 1);
  EXPECT_EQ(chi.nRobKind, 0);
  EXPECT_EQ(table.Option(4).nChair, 1);  // the next record is whole
}

// A declared kong: with our win bit only the hu record changes and hu and
// pass are shown; without it nothing changes.
TEST_F(ClaimOptions, KongRobbingOfferWithAndWithoutTheWinBit) {
  const int flags[4] = {0x21, 0, 0, 0};
  table.Hand(3, -1, {Id(2, 2, 0), Id(2, 2, 1)});
  table.BuildClaimOptions(0, Id(2, 2, 2), flags);
  const ClaimOption before5 = table.Option(5);
  const ClaimOption before1 = table.Option(1);
  table.calls.clear();
  table.OfferKongRobbing(2, Id(3, 1), 2, 0x20);
  EXPECT_TRUE(table.calls.empty());
  EXPECT_EQ(table.Option(4).bAllowed, 0);
  EXPECT_EQ(table.Option(4).nRobKind, 0);

  table.OfferKongRobbing(2, Id(3, 1), 2, 0x28);
  EXPECT_EQ(table.calls, (Calls{"Button 4=1", "Button 5=1"}));
  EXPECT_EQ(table.Option(4).bAllowed, 1);
  EXPECT_EQ(table.Option(4).nRobKind, 2);
  EXPECT_EQ(table.Option(4).nChair, 2);
  EXPECT_EQ(table.Option(4).nTile, Id(3, 1));
  EXPECT_EQ(std::memcmp(&table.Option(5), &before5, sizeof before5), 0);
  EXPECT_EQ(std::memcmp(&table.Option(1), &before1, sizeof before1), 0);

  // A looker-on is offered nothing.
  app.SetLookOn(TRUE);
  table.calls.clear();
  table.OfferKongRobbing(3, Id(3, 2), 1, 8);
  EXPECT_TRUE(table.calls.empty());
  EXPECT_EQ(table.Option(4).nChair, 2);
}

// The chow choice leaves only candidates selectable; the kong choice only
// tiles held four times, a pung's tiles counting, a kong's or chow's not.
TEST_F(ClaimOptions, DimmingForChowAndKongChoices) {
  const int three = Id(0, 3), fourA = Id(0, 4, 0), nine = Id(0, 9), east = Id(3, 1);
  table.Hand(3, -1, {three, fourA, nine, east});
  const int flags[4] = {0x24, 0, 0, 0};
  table.BuildClaimOptions(0, Id(0, 5), flags);  // 3+4 is the only pair
  table.At(3, 3).bRaised = 1;
  EXPECT_EQ(table.DimAllButChowCandidates(), 2);
  const int chowDim[] = {0, 0, 0, 1, 1};
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(table.At(3, i).bDimmed, chowDim[i]) << i;
  table.ClearSelectionMarks();
  for (int i = 0; i < 14; ++i) EXPECT_EQ(table.At(3, i).bDimmed + table.At(3, i).bRaised, 0) << i;

  // Four wests standing; three easts in a pung plus one standing; four norths
  // of which one lies in a kong meld; three souths.
  table.Hand(3, Id(3, 4, 3), {Id(3, 3, 0), Id(3, 3, 1), Id(3, 3, 2), Id(3, 3, 3), Id(3, 1, 3), Id(3, 4, 0),
                              Id(3, 4, 1), Id(3, 2, 0), Id(3, 2, 1), Id(3, 2, 2)});
  for (int i = 0; i < 3; ++i) {
    TileRecord& r = table.At(3, 17 - i);
    r = TileRecord{};
    r.bUsed = 1;
    r.nFace = Id(3, 1, i);
    r.nMeld = TileMeld::MELD_PENG;
  }
  TileRecord& kong = table.At(3, 13);
  kong = TileRecord{};
  kong.bUsed = 1;
  kong.nFace = Id(3, 4, 2);
  kong.nMeld = TileMeld::MELD_KONG;
  EXPECT_EQ(table.DimAllButKongCandidates(), 5);
  const int kongDim[] = {1, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1};
  for (int i = 0; i <= 10; ++i) EXPECT_EQ(table.At(3, i).bDimmed, kongDim[i]) << i;
}

}  // namespace
}  // namespace claims_test
