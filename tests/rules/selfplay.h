// A self-play policy for four seats, played through the variant's own
// operations: draw; win or kong with the own tiles when possible; discard the
// first tile or a seeded random one; the best claim on a discard by priority.
#pragma once

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "mj_requests.h"
#include "platform/kernel/clock.h"
#include "rules/claims.h"
#include "rules/mj_variant_logic.h"

namespace mjtest {

// The variant with the table game's values but the given rule word, four seated players.
inline std::unique_ptr<CMJVariantLogic> NewVariant(DWORD flags) {
  // The caller's rule word goes in as the fifth argument; the other values are the same for each
  // table.
  auto t = std::make_unique<CMJVariantLogic>(-1, -1, 1, 4, flags, 0, 3, 136, 4, 32, 0, 49, 10, 49, nullptr, 20,
                                             0x7fffffff, 2, 400, 0, 100, 10, 100, 0x1017, 0, MJVariantTileSuit,
                                             MJVariantTileRank, IsFlowerCode, IsHonourCode, IsJokerCode,
                                             DefaultSubstituteCode);
  // Users 900 to 903 take seats 0 to 3. SeatPlayer gets only the user id, so AddPlayer has to hand
  // over the record first; nothing here deletes the raw pointer afterwards.
  for (int seat = 0; seat < 4; ++seat) {
    auto* p = new TablePlayer;
    p->nUserId = 900 + seat;
    t->AddPlayer(p, seat);
    t->SeatPlayer(seat, p->nUserId);
  }
  return t;
}

// Plays one hand through the logic it refers to, which must outlive it. Play runs the loop, the
// other methods each carry out one step, and they report back through over, winners and faults.
struct Player {
  Player(CMJVariantLogic& logic, unsigned seed, bool random) : t(logic), rng(seed), randomDiscard(random) {}
  CMJVariantLogic& t;
  std::mt19937 rng;
  bool randomDiscard;
  // Stays at the index of the move that ended the hand; 400 means that the loop ran out without an
  // end.
  int moves = 0;
  int winners = 0;
  // Set by Win, and by Claim when a claimed kong finds no replacement tile, so it can be true with
  // winners still 0. A wall that runs out in Play ends the loop without setting it.
  bool over = false;
  std::function<void(const std::string&)> afterMove;  // the test's checks after every move
  // Failed checks gather here instead of stopping at once; Play looks at them after each Claim.
  std::vector<std::string> faults;

  void Expect(bool ok, const char* what) {
    if (!ok) faults.push_back(what);
  }
  void AfterMove(const std::string& where) {
    if (afterMove) afterMove(where);
  }

  // The 64 slots are only room for GetOwnHand to write in; its return value, the number of tiles,
  // cuts the vector to length.
  std::vector<int> Hand(int seat) const {
    std::vector<int> hand(64, -1);
    hand.resize(static_cast<size_t>(t.GetOwnHand(seat, hand.data(), 64)));
    return hand;
  }

  // A request that fails validation is recorded as a fault but still applied, and the hand is over
  // either way.
  void Win(const std::vector<int>& request) {
    Expect(t.ValidateWin(request.data()), "a win that does not validate");
    winners = t.ApplyWin(request.data());
    Expect(winners > 0, "a validated win without a winner");
    over = true;
  }

  // Others may rob the kong just declared; true when one did.
  bool Robbed(const std::vector<int>& kong, int robKind) {
    // The second half, out[4] to out[7], holds one claim mask for each seat.
    int out[8];
    if (t.ListRobbers(kong.data(), out) == 0) return false;
    for (int s = 0; s < 4; ++s) {
      // Seats are tried from 0 upwards and the first request that validates wins, whatever seat
      // declared the kong.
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
    // A pung whose kong is refused clears the request again, so the search goes on to the next
    // pung and stops at the first one accepted.
    for (INT_PTR i = 0; i < t.m_melds[seat][MELD_LIST_PUNG].GetSize() && kong.empty(); ++i) {
      const MJMeldRecord& p = t.m_melds[seat][MELD_LIST_PUNG][i];
      if (t.IsSameCode(p.nTiles[0], drawn) && t.StateOf(p.nTiles[0]) != WALL_KONG &&
          t.StateOf(p.nTiles[0]) != WALL_KONG_CLAIMED) {
        kong = Req(seat, seat, drawn, p.nTiles[0], p.nTiles[1], p.nTiles[2], KONG_FROM_HAND);
        if (!t.ValidateKong(kong.data()) || !t.ValidateAddedKong(kong.data())) kong.clear();
      }
    }
    // Kept before the concealed search can fill the same request; it decides below which of the
    // two apply calls is right.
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
    // The kong is declared first and applied only after the others had their chance to rob it. A
    // robbed kong leaves made false and over true.
    t.DeclareKong(kong.data());
    if (Robbed(kong, ROB_OWN_KONG)) return -1;
    // The window is passed by moving the platform clock 10000 ms forward, not by sleeping; the
    // second call must then no longer ask for a wait.
    if (t.MustWaitRobbing(kong.data())) {
      platform::clock::Advance(10000);
      Expect(t.MustWaitRobbing(kong.data()) == 0, "a robbing wait after the window");
    }
    if (added) t.ApplyAddedKong(kong.data());
    else t.ApplyConcealedKong(kong.data());
    *made = true;
    // With made already true, -1 here tells Play that the wall has no tile left, not that there
    // was no kong.
    return t.DrawReplacement(seat);
  }

  int Discard(int seat) {
    std::vector<int> request(kRequestInts, -1);
    request[REQ_SEAT] = seat;
    // Fills in the default discard, which a random one then replaces.
    t.AutoMoveRequest(request.data());
    if (randomDiscard) {
      const std::vector<int> hand = Hand(seat);
      // The distribution includes both ends, hence size - 1; the hand must not be empty, or that
      // bound would wrap around.
      request[REQ_DISCARD_TILES] = hand[std::uniform_int_distribution<size_t>(0, hand.size() - 1)(rng)];
    }
    Expect(t.DiscardTiles(seat, request.data() + REQ_DISCARD_TILES), "a refused discard");
    t.EnterClaimPhase();
    return request[REQ_DISCARD_TILES];
  }

  // The best claim on the discard by priority; the claimer's seat, or -1.
  int Claim(int source, int tile, int* drawn) {
    // The comparison is strict, so equal priorities go to the lower seat and a priority of 0 is
    // not taken up.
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
    // A mask can hold several claims; they are tested in the order win, kong, pung, and a chow is
    // what remains.
    if (mask & CLAIM_WIN) {
      Win(WinReq(best, source, tile, WIN_ON_DISCARD));
      return best;
    }
    if (mask & CLAIM_KONG) {
      FindKongTiles(hand.data(), n, tile, t.m_nJokerTile, t.m_nJokerTile2, t.m_dwRuleFlags, out);
      const auto kong = Req(best, source, tile, out[0], out[1], out[2], KONG_FROM_DISCARD);
      Expect(t.ValidateKong(kong.data()), "a refused kong declaration");
      t.DeclareKong(kong.data());
      // The seat returned is then not the winner's, but Play stops on over before it uses it.
      if (Robbed(kong, ROB_CLAIMED_KONG)) return best;
      if (t.MustWaitKong(kong.data())) {
        platform::clock::Advance(10000);
        Expect(t.MustWaitKong(kong.data()) == 0, "a kong wait after the window");
      }
      Expect(t.ValidateExposedKong(kong.data()), "a refused exposed kong");
      t.ApplyExposedKong(kong.data());
      *drawn = t.DrawReplacement(best);
      if (*drawn < 0) over = true;
      return best;
    }
    if (mask & CLAIM_PUNG) {
      FindPungTiles(hand.data(), n, tile, t.m_nJokerTile, t.m_nJokerTile2, t.m_dwRuleFlags, out);
      const auto pung = Req(best, source, tile, out[0], out[1]);
      Expect(t.ValidatePung(pung.data()), "a refused pung");
      if (t.MustWaitPung(pung.data())) {
        platform::clock::Advance(10000);
        Expect(t.MustWaitPung(pung.data()) == 0, "a pung wait after the window");
      }
      // drawn stays -1 after a pung or chow, so Play goes straight to the discard without looking
      // for a win or kong.
      t.ApplyPung(pung.data());
      return best;
    }
    t.PassTurn();  // a chow: the next seat's turn
    // The list may hold several pairs; the first, out[0] and out[1], makes the chow.
    FindChowPairs(hand.data(), n, tile, t.m_nJokerTile, t.m_nJokerTile2, t.m_dwRuleFlags, out, 64);
    const auto chow = Req(best, source, tile, out[0], out[1]);
    Expect(t.ValidateChow(chow.data()), "a refused chow");
    t.ApplyChow(chow.data());
    return best;
  }

  // DrawTile answers with a wall index, which is turned into the tile here; -1 means that nothing
  // is left to draw.
  int DrawFront(int seat) {
    for (;;) {
      const int index = t.DrawTile(seat);
      if (index < 0) return -1;
      // At the face-up indicator nothing is drawn: the caller skips it.
      if (index != t.m_nJokerIndicator || t.m_wall[index].nState == WALL_IN_HAND) return t.WallTileAt(index);
      t.SkipFrontTile();
    }
  }

  // Expects a dealt hand with m_nTurnSeat set. The first seat starts with drawn at -1, so it
  // discards without a check for a win.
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
          AfterMove(where + " kong");
          if (drawn < 0) break;  // no wall left: a drawn hand
          // The same seat moves again with the replacement tile, which may win or make another
          // kong.
          continue;
        }
      }
      const int tile = Discard(seat);
      AfterMove(where + " discard");
      const int claimer = Claim(seat, tile, &drawn);
      if (over || !faults.empty()) break;
      if (claimer >= 0) {
        seat = claimer;
        AfterMove(where + " claim");
        continue;
      }
      // All four seats pass, the discarder too, before the phase changes and PassTurn names the
      // next seat.
      for (int s = 0; s < 4; ++s) t.PassClaim(s);
      t.ToTurnPhase();
      seat = t.PassTurn();
      drawn = DrawFront(seat);
      if (drawn < 0) break;
      AfterMove(where + " draw");
    }
  }
};

}  // namespace mjtest
