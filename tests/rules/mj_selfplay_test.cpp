// Self-play: four seats played by a simple policy through the variant's own
// operations (draw; claim by priority; discard the first tile or a seeded
// random one), many seeded hands. After every move the tiles are all
// accounted for; every hand ends; its records decode to the same state.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "mj_fixture.h"
#include "rules/claims.h"
#include "rules/mj_variant_logic.h"
#include "selfplay.h"

namespace {

using namespace mjtest;

// Every tile is in exactly one place, in the state that place gives it.
void CheckTiles(const CMJVariantLogic& t, const std::string& where) {
  // seen counts the places a tile turns up in, and state holds what the wall says about it. A tile
  // missing from the wall keeps WALL_NOT_FOUND and so fits none of the expected states.
  std::vector<int> seen(136, 0), state(136, WALL_NOT_FOUND);
  for (INT_PTR i = 0; i < t.m_wall.GetSize(); ++i) state[static_cast<size_t>(t.m_wall[i].nTile)] = t.m_wall[i].nState;
  // The range check comes first because the tile is used as an index. Inside a lambda ASSERT_TRUE
  // leaves just the lambda, so the check goes on with the next tile.
  auto see = [&](int tile, std::initializer_list<int> states, const char* what) {
    ASSERT_TRUE(tile >= 0 && tile < 136) << where << " " << what << " " << tile;
    ++seen[tile];
    bool ok = false;
    for (int s : states) ok = ok || state[tile] == s;
    EXPECT_TRUE(ok) << where << " " << what << " " << tile << " state " << state[tile];
  };
  std::set<int> discarded;
  for (int seat = 0; seat < 4; ++seat) {
    int hand[64];
    const int n = t.GetOwnHand(seat, hand, 64);
    // The list is read from the hand and the count is kept on its own, so comparing them catches a
    // move that changed one without the other.
    EXPECT_EQ(n, t.TilesInHand(seat)) << where << " seat " << seat;
    for (int i = 0; i < n; ++i) see(hand[i], {WALL_IN_HAND}, "hand");
    // Added kongs are left out here because their first three tiles are still listed in the pung
    // record. Counting both would give those tiles two places.
    for (int kind : {MELD_LIST_PUNG, MELD_LIST_CHOW, MELD_LIST_EXPOSED_KONG, MELD_LIST_CONCEALED_KONG}) {
      const MeldArray& list = t.m_melds[seat][kind];
      for (INT_PTR i = 0; i < list.GetSize(); ++i) {
        for (int tile : list[i].nTiles) {
          if (tile >= 0) {
            see(tile, {WALL_PUNG_HAND, WALL_PUNG_CLAIMED, WALL_CHOW_HAND, WALL_CHOW_CLAIMED, WALL_KONG,
                       WALL_KONG_CLAIMED}, "meld");
          }
        }
      }
    }
    const MeldArray& added = t.m_melds[seat][MELD_LIST_ADDED_KONG];
    for (INT_PTR i = 0; i < added.GetSize(); ++i) see(added[i].nTiles[3], {WALL_KONG}, "added");
    for (INT_PTR i = 0; i < t.m_discards[seat].GetSize(); ++i) {
      const int tile = static_cast<int>(t.m_discards[seat][i]);
      discarded.insert(tile);
      see(tile, {WALL_DISCARDED}, "discard");
    }
  }
  for (INT_PTR i = 0; i < t.m_wall.GetSize(); ++i) {
    const WallTileRecord& r = t.m_wall[i];
    // Discards in a seat's list were counted above, so the next line adds just those that no list
    // holds.
    if (r.nState == WALL_IN_WALL) see(r.nTile, {WALL_IN_WALL}, "wall");
    if (r.nState == WALL_DISCARDED && !discarded.count(r.nTile)) ++seen[r.nTile];  // skipped or the indicator
  }
  // 0 means that a tile was lost, 2 that it lies in two places at once.
  for (int tile = 0; tile < 136; ++tile) EXPECT_EQ(seen[tile], 1) << where << " tile " << tile;
}

// Writes each record, reads it back with the client's reader and compares it with the live table.
// The settle mode must be final by then, as the result record carries it.
void CheckRecords(CMJVariantLogic& t) {
  GameOptionRecord head;
  t.FillTableHeader(head);
  EnterGameReply reply;
  ASSERT_EQ(t.BuildEnterGameReply(&reply, sizeof(reply), 1, FALSE), static_cast<int>(sizeof(reply)));
  EnterGameReply image;
  InitEnterGameReply(image);
  ASSERT_EQ(ReadEnterGameReply(&reply, sizeof(reply), image), sizeof(reply));
  EXPECT_EQ(std::memcmp(&image.head, &head, sizeof(head)), 0);
  for (int s = 0; s < 4; ++s) {
    EXPECT_EQ(image.nHandCounts[s], t.TilesInHand(s));
    for (int kind = 0; kind < MELD_LIST_KINDS; ++kind) {
      // The records have room for 6 melds of a kind and 36 discards per seat, so longer lists are
      // expected to be cut there.
      EXPECT_EQ(MeldCount(image.body.meldLists[kind], s), std::min<int>(6, t.m_melds[s][kind].GetSize()));
    }
    EXPECT_EQ(ListTileCount(image.body.discards, s), std::min<int>(36, t.m_discards[s].GetSize()));
  }
  int hand[32];
  const int n = t.GetOwnHand(1, hand, 32);
  for (int i = 0; i < n; ++i) EXPECT_EQ(image.nOwnHand[i], hand[i]);

  GameStartRecord start;
  GameStartRecord read;
  ASSERT_EQ(t.BuildGameStartRecord(&start, sizeof(start), 1, FALSE), static_cast<int>(sizeof(start)));
  ASSERT_TRUE(ReadGameStartRecord(&start, sizeof(start), read));
  EXPECT_EQ(std::memcmp(&read.head, &head, sizeof(head)), 0);
  for (int s = 0; s < 4; ++s) EXPECT_EQ(read.nHandCounts[s], t.TilesInHand(s));
  for (int i = 0; i < n; ++i) EXPECT_EQ(read.nOwnHand[i], hand[i]);
  // With the last argument TRUE the record gives no hand away: the ids in it are all -1.
  ASSERT_EQ(t.BuildGameStartRecord(&start, sizeof(start), 1, TRUE), static_cast<int>(sizeof(start)));
  ASSERT_TRUE(ReadGameStartRecord(&start, sizeof(start), read));
  for (int id : read.nOwnHand) EXPECT_EQ(id, -1);

  std::vector<char> message(GameResultMessageSize(4));
  ASSERT_EQ(t.BuildResultMessage(message.data(), message.size()), message.size());
  GameResult result{};
  ASSERT_TRUE(ReadGameResult(message.data(), message.size(), result));
  const GameResultRecord& r = result.record;
  int sum = 0, points = 0, money = 0;
  for (int s = 0; s < 4; ++s) {
    sum += r.nHandScore[s];
    points += r.nPointChange[s];
    money += r.nMoneyChange[s] + r.nFee[s];
    EXPECT_EQ(r.nPointChange[s], r.nHandScore[s] * t.m_nBaseRate);
    EXPECT_EQ(r.nWinner[s], t.m_nWinValue[s] > 0 ? 1 : 0);
    EXPECT_EQ(r.nHandCounts[s], t.TilesInHand(s));
    const SeatResultRecord& line = result.seats[s];
    EXPECT_EQ(line.nSeat, s);
    EXPECT_EQ(line.nWinPattern, t.m_winDetail[s].n[HD_PATTERNS]);
    for (int f = 0; f < kFanCount; ++f) EXPECT_EQ(line.nFans[f], t.m_winDetail[s].n[HD_COUNTERS + f]);
    EXPECT_EQ(line.nExposedKongPoints, 3 * t.m_melds[s][MELD_LIST_EXPOSED_KONG].GetSize());
    EXPECT_EQ(line.nAddedKongPoints, 3 * t.m_melds[s][MELD_LIST_ADDED_KONG].GetSize());
    EXPECT_EQ(line.nConcealedKongPoints, 6 * t.m_melds[s][MELD_LIST_CONCEALED_KONG].GetSize());
  }
  EXPECT_EQ(sum, 0);
  EXPECT_EQ(points, 0);
  EXPECT_EQ(money, 0);  // what the winners gain is what the others lose and the fees take
  int kongs = 0;
  for (int s = 0; s < 4; ++s) kongs += t.KongValue(s);
  // Payments for kongs can eat up what a winner gains, so a positive score is demanded just for
  // hands where no kong has a value.
  if (t.m_nWinnerCount > 0 && kongs == 0) {
    EXPECT_GT(r.nHandScore[t.m_nFirstWinner], 0);  // paid, not the zeroed fallback
  }
  EXPECT_EQ(r.nFirstWinner, t.m_nFirstWinner);
  EXPECT_EQ(r.nResultFlags, t.m_nSettleMode);
  EXPECT_EQ(result.nSeatsRead, 4);
}

struct SelfPlay : MJTable, ::testing::WithParamInterface<int> {};

TEST_P(SelfPlay, SeededHandsEndWithEveryTileAccountedFor) {
  // The parameter is an index into this list. The first entry is the variant's own rule word, the
  // second adds jokers to it, and the check on wins at the end skips index 0.
  const DWORD flags[] = {0x80003300, 0x80003300 | RULE_JOKERS | RULE_JOKER_AFTER_INDICATOR, 0};
  const DWORD rule = flags[GetParam()];
  int wins = 0, drawn = 0, kongs = 0, claims = 0, fees = 0, moneyMoved = 0;
  for (unsigned seed = 1; seed <= 1000; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    // Seeded before the table is made and dealt, so a failing seed named in the trace gives the
    // same hand again.
    SeedRandom(seed);
    auto t = NewVariant(rule);
    // A deposit game, its stake lowered so far that no loss reaches a deposit
    // (a capped loss may leave the sum short); the fixed fee and the fee on
    // winnings take turns.
    for (int s = 0; s < 4; ++s) {
      t->m_dwSeatOptions[s] = 4 | 2;
      t->m_pSeatPlayer[s]->nDeposit = 1000000 + 1000 * s;
    }
    const int feeMode = seed % 2 ? 1 : 6;
    int failed = -1;
    ASSERT_EQ(t->StartGame(&failed, 50, 0, 2, 0, 0, 0, feeMode, 3, 0, 0), 1);
    ASSERT_TRUE(t->m_bDepositGame);
    t->m_nStake = 13;
    ASSERT_TRUE(t->CheckTileSet());
    CheckTiles(*t, "start");
    // The seed's parity picks the play policy as well as the fee mode, so the two go together: odd
    // seeds pair false with mode 1, even seeds true with mode 6.
    Player p(*t, seed, seed % 2 == 0);
    // Must be set before Play, which runs the whole hand. Checking after each move names the move
    // that misplaced a tile, not just the hand.
    p.afterMove = [&](const std::string& where) { CheckTiles(*t, where); };
    p.Play();
    CheckTiles(*t, "end");
    for (const std::string& fault : p.faults) ADD_FAILURE() << fault;
    ASSERT_LT(p.moves, 400) << "the hand did not end";
    // The helpers' failures do not stop this loop by themselves. Leaving here keeps one broken
    // hand from being followed by the reports of hundreds more.
    if (::testing::Test::HasFailure()) return;
    if (p.winners > 0) {
      ++wins;
      t->SetResultFlags();
    } else {
      ++drawn;
      // A drawn hand has no winner to derive the mode from, so it is set by hand before the
      // records are checked.
      t->m_nSettleMode = RESULT_FLAG_DRAWN;
    }
    t->SetStateBits(MJ_STATE_OVER);
    for (int s = 0; s < 4; ++s) {
      kongs += static_cast<int>(t->m_melds[s][MELD_LIST_EXPOSED_KONG].GetSize() +
                                t->m_melds[s][MELD_LIST_CONCEALED_KONG].GetSize() +
                                t->m_melds[s][MELD_LIST_ADDED_KONG].GetSize());
      claims += static_cast<int>(t->m_melds[s][MELD_LIST_PUNG].GetSize() + t->m_melds[s][MELD_LIST_CHOW].GetSize());
    }
    CheckRecords(*t);
    GameResultRecord r{};
    t->BuildResultRecord(r);
    for (int s = 0; s < 4; ++s) {
      fees += r.nFee[s];
      // Counts gains alone, since gains and losses would largely cancel out in the sum.
      moneyMoved += r.nMoneyChange[s] > 0 ? r.nMoneyChange[s] : 0;
    }
  }
  // The policy reaches every kind of ending and move over these seeds; under
  // the variant's own rules (self-drawn wins only, no chows) it rarely wins.
  if (GetParam() != 0) {
    EXPECT_GT(wins, 0);
  }
  // These totals guard against a run that passes because nothing happened, for example if no kong
  // was ever made or no fee ever taken.
  EXPECT_GT(drawn, 0);
  EXPECT_GT(kongs, 0);
  EXPECT_GT(claims, 0);
  EXPECT_GT(fees, 0);
  EXPECT_GT(moneyMoved, 0);
}

// The values are indexes into the flags array in the test, so a new rule word needs an entry in
// both places.
INSTANTIATE_TEST_SUITE_P(RuleWords, SelfPlay, ::testing::Values(0, 1, 2));

}  // namespace
