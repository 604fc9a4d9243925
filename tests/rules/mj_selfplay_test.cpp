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

namespace {

using namespace mjtest;

std::unique_ptr<CMJVariantLogic> NewVariant(DWORD flags) {
  auto t = std::make_unique<CMJVariantLogic>(-1, -1, 1, 4, flags, 0, 3, 136, 4, 32, 0, 49, 10, 49, nullptr, 20,
                                             0x7fffffff, 2, 400, 0, 100, 10, 100, 0x1017, 0, MJVariantTileSuit,
                                             MJVariantTileRank, IsFlowerCode, IsHonourCode, IsJokerCode,
                                             DefaultSubstituteCode);
  for (int seat = 0; seat < 4; ++seat) {
    auto* p = new TablePlayer;
    p->nUserId = 900 + seat;
    t->AddPlayer(p, seat);
    t->SeatPlayer(seat, p->nUserId);
  }
  return t;
}

// Every tile is in exactly one place, in the state that place gives it.
void CheckTiles(const CMJVariantLogic& t, const std::string& where) {
  std::vector<int> seen(136, 0), state(136, WALL_NOT_FOUND);
  for (INT_PTR i = 0; i < t.m_wall.GetSize(); ++i) state[static_cast<size_t>(t.m_wall[i].nTile)] = t.m_wall[i].nState;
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
    EXPECT_EQ(n, t.TilesInHand(seat)) << where << " seat " << seat;
    for (int i = 0; i < n; ++i) see(hand[i], {WALL_IN_HAND}, "hand");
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
    if (r.nState == WALL_IN_WALL) see(r.nTile, {WALL_IN_WALL}, "wall");
    if (r.nState == WALL_DISCARDED && !discarded.count(r.nTile)) ++seen[r.nTile];  // skipped or the indicator
  }
  for (int tile = 0; tile < 136; ++tile) EXPECT_EQ(seen[tile], 1) << where << " tile " << tile;
}

struct Player {
  CMJVariantLogic& t;
  std::mt19937 rng;
  bool randomDiscard;
  int moves = 0;
  int winners = 0;
  bool over = false;

  std::vector<int> Hand(int seat) const {
    std::vector<int> hand(64, -1);
    hand.resize(static_cast<size_t>(t.GetOwnHand(seat, hand.data(), 64)));
    return hand;
  }

  void Win(const std::vector<int>& request) {
    ASSERT_TRUE(t.ValidateWin(request.data()));
    winners = t.ApplyWin(request.data());
    ASSERT_GT(winners, 0);
    over = true;
  }

  // Others may rob the kong just declared; true when one did.
  bool Robbed(const std::vector<int>& kong, int robKind) {
    int out[8];
    if (t.ListRobbers(kong.data(), out) == 0) return false;
    for (int s = 0; s < 4; ++s) {
      if (!(out[4 + s] & CLAIM_WIN)) continue;
      const auto rob = WinReq(s, kong[REQ_SOURCE], kong[REQ_TILE], WIN_ROB_KONG, robKind);
      if (!t.ValidateWin(rob.data())) continue;
      Win(rob);
      return true;
    }
    return false;
  }

  // A kong of the seat's own tiles, when it has one; the replacement tile, or -1.
  int OwnKong(int seat, int drawn, bool* made) {
    *made = false;
    std::vector<int> kong;
    for (INT_PTR i = 0; i < t.m_melds[seat][MELD_LIST_PUNG].GetSize() && kong.empty(); ++i) {
      const MJMeldRecord& p = t.m_melds[seat][MELD_LIST_PUNG][i];
      if (t.IsSameCode(p.nTiles[0], drawn) && t.StateOf(p.nTiles[0]) != WALL_KONG &&
          t.StateOf(p.nTiles[0]) != WALL_KONG_CLAIMED) {
        kong = Req(seat, seat, drawn, p.nTiles[0], p.nTiles[1], p.nTiles[2], KONG_FROM_HAND);
        if (!t.ValidateKong(kong.data()) || !t.ValidateAddedKong(kong.data())) kong.clear();
      }
    }
    bool added = !kong.empty();
    if (kong.empty()) {
      std::vector<int> hand = Hand(seat);
      int four[64];
      if (FindConcealedKongTiles(hand.data(), static_cast<int>(hand.size()), t.m_nJokerTile, t.m_nJokerTile2,
                                 t.m_dwRuleFlags, four) &&
          four[3] >= 0) {
        kong = Req(seat, seat, four[3], four[0], four[1], four[2], KONG_FROM_HAND);
        if (!t.ValidateConcealedKong(kong.data())) kong.clear();
      }
    }
    if (kong.empty()) return -1;
    t.DeclareKong(kong.data());
    if (Robbed(kong, ROB_OWN_KONG)) return -1;
    if (t.MustWaitRobbing(kong.data())) {
      platform::clock::Advance(10000);
      EXPECT_EQ(t.MustWaitRobbing(kong.data()), 0);
    }
    if (added) t.ApplyAddedKong(kong.data());
    else t.ApplyConcealedKong(kong.data());
    *made = true;
    return t.DrawReplacement(seat);
  }

  int Discard(int seat) {
    std::vector<int> request(kRequestInts, -1);
    request[REQ_SEAT] = seat;
    t.AutoMoveRequest(request.data());
    if (randomDiscard) {
      const std::vector<int> hand = Hand(seat);
      request[REQ_DISCARD_TILES] = hand[std::uniform_int_distribution<size_t>(0, hand.size() - 1)(rng)];
    }
    EXPECT_TRUE(t.DiscardTiles(seat, request.data() + REQ_DISCARD_TILES));
    t.EnterClaimPhase();
    return request[REQ_DISCARD_TILES];
  }

  // The best claim on the discard by priority; the claimer's seat, or -1.
  int Claim(int source, int tile, int* drawn) {
    int best = -1, bestPriority = 0;
    for (int s = 0; s < 4; ++s) {
      if (s == source || t.m_nClaimMask[s] == 0) continue;
      const int priority = t.ClaimPriority(s, source, t.m_nClaimMask[s]);
      if (priority > bestPriority) {
        best = s;
        bestPriority = priority;
      }
    }
    if (best < 0) return -1;
    const int mask = t.m_nClaimMask[best];
    std::vector<int> hand = Hand(best);
    const int n = static_cast<int>(hand.size());
    int out[64];
    *drawn = -1;
    if (mask & CLAIM_WIN) {
      Win(WinReq(best, source, tile, WIN_ON_DISCARD));
      return best;
    }
    if (mask & CLAIM_KONG) {
      FindKongTiles(hand.data(), n, tile, t.m_nJokerTile, t.m_nJokerTile2, t.m_dwRuleFlags, out);
      const auto kong = Req(best, source, tile, out[0], out[1], out[2], KONG_FROM_DISCARD);
      EXPECT_TRUE(t.ValidateKong(kong.data()));
      t.DeclareKong(kong.data());
      if (Robbed(kong, ROB_CLAIMED_KONG)) return best;
      if (t.MustWaitKong(kong.data())) {
        platform::clock::Advance(10000);
        EXPECT_EQ(t.MustWaitKong(kong.data()), 0);
      }
      EXPECT_TRUE(t.ValidateExposedKong(kong.data()));
      t.ApplyExposedKong(kong.data());
      *drawn = t.DrawReplacement(best);
      if (*drawn < 0) over = true;
      return best;
    }
    if (mask & CLAIM_PUNG) {
      FindPungTiles(hand.data(), n, tile, t.m_nJokerTile, t.m_nJokerTile2, t.m_dwRuleFlags, out);
      const auto pung = Req(best, source, tile, out[0], out[1]);
      EXPECT_TRUE(t.ValidatePung(pung.data()));
      if (t.MustWaitPung(pung.data())) {
        platform::clock::Advance(10000);
        EXPECT_EQ(t.MustWaitPung(pung.data()), 0);
      }
      t.ApplyPung(pung.data());
      return best;
    }
    t.PassTurn();  // a chow: the next seat's turn
    FindChowPairs(hand.data(), n, tile, t.m_nJokerTile, t.m_nJokerTile2, t.m_dwRuleFlags, out, 64);
    const auto chow = Req(best, source, tile, out[0], out[1]);
    EXPECT_TRUE(t.ValidateChow(chow.data()));
    t.ApplyChow(chow.data());
    return best;
  }

  int DrawFront(int seat) {
    for (;;) {
      const int index = t.DrawTile(seat);
      if (index < 0) return -1;
      // At the face-up indicator nothing is drawn: the caller skips it.
      if (index != t.m_nJokerIndicator || t.m_wall[index].nState == WALL_IN_HAND) return t.WallTileAt(index);
      t.SkipFrontTile();
    }
  }

  void Play() {
    int seat = t.m_nTurnSeat;
    int drawn = -1;
    for (moves = 0; moves < 400 && !over; ++moves) {
      const std::string where = "move " + std::to_string(moves);
      if (drawn >= 0) {
        const auto selfDrawn = WinReq(seat, seat, drawn, WIN_SELF_DRAWN);
        if (t.ValidateWin(selfDrawn.data())) {
          Win(selfDrawn);
          break;
        }
        bool kong = false;
        drawn = OwnKong(seat, drawn, &kong);
        if (over) break;
        if (kong) {
          CheckTiles(t, where + " kong");
          if (drawn < 0) break;  // no wall left: a drawn hand
          continue;
        }
      }
      const int tile = Discard(seat);
      CheckTiles(t, where + " discard");
      const int claimer = Claim(seat, tile, &drawn);
      if (over) break;
      if (claimer >= 0) {
        seat = claimer;
        CheckTiles(t, where + " claim");
        continue;
      }
      for (int s = 0; s < 4; ++s) t.PassClaim(s);
      t.ToTurnPhase();
      seat = t.PassTurn();
      drawn = DrawFront(seat);
      if (drawn < 0) break;
      CheckTiles(t, where + " draw");
    }
  }
};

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
      EXPECT_EQ(MeldCount(image.body.meldLists[kind], s), std::min<int>(6, t.m_melds[s][kind].GetSize()));
    }
    EXPECT_EQ(ListTileCount(image.body.discards, s), std::min<int>(36, t.m_discards[s].GetSize()));
  }
  int hand[32];
  const int n = t.GetOwnHand(1, hand, 32);
  for (int i = 0; i < n; ++i) EXPECT_EQ(image.nOwnHand[i], hand[i]);

  GameStartRecord start;
  ASSERT_EQ(t.BuildGameStartRecord(&start, sizeof(start), 1, TRUE), static_cast<int>(sizeof(start)));
  GameStartRecord read;
  ASSERT_TRUE(ReadGameStartRecord(&start, sizeof(start), read));
  EXPECT_EQ(std::memcmp(&read.head, &head, sizeof(head)), 0);
  for (int id : read.nOwnHand) EXPECT_EQ(id, -1);

  std::vector<char> message(GameResultMessageSize(4));
  ASSERT_EQ(t.BuildResultMessage(message.data(), message.size()), message.size());
  GameResult result{};
  ASSERT_TRUE(ReadGameResult(message.data(), message.size(), result));
  const GameResultRecord& r = result.record;
  int sum = 0, points = 0;
  for (int s = 0; s < 4; ++s) {
    sum += r.nHandScore[s];
    points += r.nPointChange[s] + r.nFee[s];
    EXPECT_EQ(r.nWinner[s], t.m_nWinValue[s] > 0 ? 1 : 0);
    EXPECT_EQ(r.nHandCounts[s], t.TilesInHand(s));
    EXPECT_EQ(result.seats[s].nSeat, s);
  }
  EXPECT_EQ(sum, 0);
  EXPECT_EQ(points, 0);
  int kongs = 0;
  for (int s = 0; s < 4; ++s) kongs += t.KongValue(s);
  if (t.m_nWinnerCount > 0 && kongs == 0) {
    EXPECT_GT(r.nHandScore[t.m_nFirstWinner], 0);  // paid, not the zeroed fallback
  }
  EXPECT_EQ(r.nFirstWinner, t.m_nFirstWinner);
  EXPECT_EQ(r.nResultFlags, t.m_nSettleMode);
  EXPECT_EQ(result.nSeatsRead, 4);
}

struct SelfPlay : MJTable, ::testing::WithParamInterface<int> {};

TEST_P(SelfPlay, SeededHandsEndWithEveryTileAccountedFor) {
  const DWORD flags[] = {0x80003300, 0x80003300 | RULE_JOKERS | RULE_JOKER_AFTER_INDICATOR, 0};
  const DWORD rule = flags[GetParam()];
  int wins = 0, drawn = 0, kongs = 0, claims = 0;
  for (unsigned seed = 1; seed <= 340; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    SeedRandom(seed);
    auto t = NewVariant(rule);
    int failed = -1;
    ASSERT_EQ(t->StartGame(&failed, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0), 1);
    ASSERT_TRUE(t->CheckTileSet());
    CheckTiles(*t, "start");
    Player p{*t, std::mt19937(seed), seed % 2 == 0};
    p.Play();
    ASSERT_LT(p.moves, 400) << "the hand did not end";
    if (::testing::Test::HasFailure()) return;
    if (p.winners > 0) {
      ++wins;
      t->SetResultFlags();
    } else {
      ++drawn;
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
  }
  // The policy reaches every kind of ending and move over these seeds; under
  // the variant's own rules (self-drawn wins only, no chows) it rarely wins.
  if (GetParam() != 0) {
    EXPECT_GT(wins, 0);
  }
  EXPECT_GT(drawn, 0);
  EXPECT_GT(kongs, 0);
  EXPECT_GT(claims, 0);
}

INSTANTIATE_TEST_SUITE_P(RuleWords, SelfPlay, ::testing::Values(0, 1, 2));

}  // namespace
