// The table mode against a bare protocol client at chair 0 that plays by
// simple rules (pass on every claim, draw, discard the drawn tile, move when
// told its time is up), on the quick clocks: replies and notifications as the client reads them, refusals
// with their codes, echoed own moves, and a client that comes back mid-hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "client/protocol/game_protocol.h"
#include "rules/records.h"
#include "tests/tools/game_server/wire_client.h"
#include "tools/game_server/game_server.h"

namespace game_server_test {
namespace {

using Kind = WireEvent::Kind;
using game_server::GameServer;
using game_server::TableConfig;
using game_server::TableSettings;

constexpr int kMe = 0;
constexpr int kMyUser = 1001;

TableConfig Table() {
  TableConfig c;
  c.clientChair = kMe;
  for (int chair = 0; chair < 4; ++chair) {
    c.seats[chair].user = 1001 + chair;
    c.seats[chair].name = "p" + std::to_string(chair);
    c.seats[chair].deposit = 1000000;
  }
  return c;
}

TableSettings Quick(bool echo, int hands) {
  TableSettings s;
  s.discardSeconds = 2;
  s.claimSeconds = 1;
  s.openingPauseMs = 0;
  s.thinkMs = 10;
  s.dealMs = 0;  // a bare client shows no opening
  s.seed = 31337;
  s.hands = hands;
  s.echo = echo;
  return s;
}

template <typename T>
T As(const std::vector<uint8_t>& body) {
  T t{};
  std::memcpy(&t, body.data(), std::min(sizeof t, body.size()));
  return t;
}

// The client's side of one connection: its hand, and the notifications seen.
struct Player {
  WireClient wire;
  std::deque<WireEvent> inbox;
  std::vector<int> hand;
  std::vector<std::string> faults;
  int ownNotices = 0;  // notifications of chair 0's own requested moves
  bool started = false;
  bool over = false;
  GameResult result{};

  void Fault(const std::string& f) { faults.push_back(f); }

  // A waited request; notifications that come meanwhile are kept.
  WireEvent Ask(int id, const std::vector<uint8_t>& body) {
    wire.Send(id, body, true);
    for (;;) {
      WireEvent e = wire.Next(5000);
      if (e.kind == Kind::Message) {
        inbox.push_back(std::move(e));
        continue;
      }
      return e;
    }
  }
  WireEvent Next(int timeoutMs) {
    if (!inbox.empty()) {
      WireEvent e = std::move(inbox.front());
      inbox.pop_front();
      return e;
    }
    return wire.Next(timeoutMs);
  }

  GameRequestHeader Head() const { return {kMyUser, 7, 3, kMe}; }
  std::vector<uint8_t> Draw() const {
    MJDrawRequest r{};
    r.head = Head();
    r.nSenderTableNo = 3;
    r.nSenderChairNo = kMe;
    r.nSenderUserId = kMyUser;
    return Bytes(r);
  }
  std::vector<uint8_t> Discard(int tile) const {
    MJDiscardRequest r{};
    r.head = Head();
    r.nSenderChairNo = kMe;
    r.nChosen = 1;
    r.nTileCount = 1;
    std::fill(std::begin(r.nTiles), std::end(r.nTiles), -1);
    r.nTiles[0] = tile;
    std::vector<uint8_t> body = Bytes(r);
    body.resize(static_cast<size_t>(DiscardRequestBytes(1)));
    return body;
  }

  void DiscardOne(int tile) {
    const WireEvent e = Ask(MJ_DISCARD, Discard(tile));
    if (e.kind != Kind::Reply || e.id != MJ_RESULT_OK) {
      Fault("discard of " + std::to_string(tile) + " answered " + std::to_string(e.id));
      return;
    }
    hand.erase(std::find(hand.begin(), hand.end(), tile));
  }

  // Draws until the server lets it (claims may still be open), then discards what came.
  void DrawAndDiscard() {
    for (int tries = 0; tries < 50 && !over; ++tries) {
      const WireEvent e = Ask(MJ_DRAW, Draw());
      if (e.kind != Kind::Reply) return Fault("no reply to a draw");
      if (e.id == MJ_RESULT_DRAW_REFUSED) {
        // Not yet: handle what comes meanwhile, then ask again.
        if (!Handle(wire.Next(300))) return;
        continue;
      }
      if (e.id != MJ_RESULT_OK || e.body.size() != sizeof(MJDrawAnswer)) return Fault("draw answered badly");
      const MJDrawAnswer a = As<MJDrawAnswer>(e.body);
      if (a.nChair != kMe) Fault("draw answer for another chair");
      if (a.nTile < 0) return;  // the wall is empty: the result follows
      hand.push_back(a.nTile);
      return DiscardOne(a.nTile);
    }
  }

  // One notification; false when the connection gave out.
  bool Handle(const WireEvent& e) {
    if (e.kind == Kind::Timeout) return true;
    if (e.kind != Kind::Message) {
      Fault("unexpected event kind " + std::to_string(e.kind));
      return false;
    }
    if (!IsNotificationLongEnough(e.id, e.body.data(), e.body.size())) Fault("short body of " + std::to_string(e.id));
    switch (e.id) {
      case GAME_STARTED: {
        GameStartRecord s;
        if (!ReadGameStartRecord(e.body.data(), e.body.size(), s)) return Fault("bad start record"), false;
        started = true;
        hand.clear();
        for (int t : s.nOwnHand)
          if (t >= 0) hand.push_back(t);
        if (static_cast<int>(hand.size()) != s.nHandCounts[kMe]) Fault("own hand and its count differ");
        if (s.head.nBanker == kMe) {
          if (hand.size() != 14) Fault("the banker holds 14");
          DiscardOne(hand.back());
        }
        return true;
      }
      case MJ_TILE_DISCARDED: {
        const MJTileDiscardedNotice n = As<MJTileDiscardedNotice>(e.body);
        if (n.nChair == kMe) {
          ++ownNotices;
          return true;
        }
        if (n.nClaimWords[kMe] != 0) {
          if (!(n.nClaimWords[kMe] & CLAIM_WORD_PASS)) Fault("a claim word without pass");
          MJPassRequest p{};
          p.head = Head();
          p.nChair = n.nChair;
          p.nTile = n.nTile;
          wire.Send(MJ_PASS, Bytes(p), false);
        }
        if ((n.nChair + 3) % 4 == kMe) DrawAndDiscard();
        return true;
      }
      case MJ_TILE_DRAWN: {
        const MJTileDrawnNotice n = As<MJTileDrawnNotice>(e.body);
        if (n.nChair == kMe) ++ownNotices;
        else if (n.nTile != -1) Fault("another chair's drawn tile is shown");
        return true;
      }
      case MJ_KONG_CALLED: {
        const MJKongCalledNotice n = As<MJKongCalledNotice>(e.body);
        if (n.nClaimWords[kMe] & CLAIM_WORD_HU) {
          MJPassRequest p{};
          p.head = Head();
          wire.Send(MJ_PASS, Bytes(p), false);
        }
        return true;
      }
      case MJ_TURN_TIMEOUT:
        // Its time is up: it moves now, as a client does.
        if (hand.size() % 3 == 2) DiscardOne(hand.back());
        else DrawAndDiscard();
        return true;
      case MJ_PENG_CALLED:
      case MJ_PENG_MADE:
      case MJ_EXPOSED_KONG_MADE:
      case MJ_CONCEALED_KONG_MADE:
      case MJ_ADDED_KONG_MADE:
      case GAME_START:
      case GAME_SCORES:
        return true;
      case GAME_RESULT:
        if (!ReadGameResult(e.body.data(), e.body.size(), result)) Fault("bad result");
        over = true;
        return true;
      default:
        Fault("unexpected notification " + std::to_string(e.id));
        return true;
    }
  }

  void PlayUntilResult(int seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!over && std::chrono::steady_clock::now() < end && faults.size() < 20) {
      if (!Handle(Next(1000))) return;
    }
    if (!over) Fault("no result in time");
  }
};

std::vector<uint8_t> EnterBody(int quickCatch = 0) {
  EnterGameRequest r{};
  r.nQuickCatch = quickCatch;
  r.nUserId = kMyUser;
  r.nGameId = 12;
  r.nRoomId = 7;
  r.nTableNo = 3;
  r.nChairNo = kMe;
  return Bytes(r);
}

std::vector<uint8_t> StartBody() {
  GameHeaderRequest r{};
  r.head = {kMyUser, 7, 3, kMe};
  return Bytes(r);
}

// Asks for a hand and reads the start record it brings, past other notifications.
::testing::AssertionResult StartHand(Player& p, GameStartRecord& start) {
  p.wire.Send(GAME_START, StartBody(), false);
  WireEvent e;
  do {
    e = p.Next(5000);
  } while (e.kind == Kind::Message && e.id != GAME_STARTED);
  if (e.id != GAME_STARTED) return ::testing::AssertionFailure() << "no start, but " << e.id;
  if (!ReadGameStartRecord(e.body.data(), e.body.size(), start))
    return ::testing::AssertionFailure() << "bad start record";
  return ::testing::AssertionSuccess();
}

std::string Refusals(const GameServer& s) {
  std::string all;
  for (const std::string& l : s.Log())
    if (l.rfind("refuse", 0) == 0) all += l + "\n";
  return all;
}

TEST(TableClient, APlainClientPlaysAHandWithAndWithoutEcho) {
  for (bool echo : {false, true}) {
    SCOPED_TRACE(echo ? "echo" : "no echo");
    GameServer server;
    server.LoadTable(Table(), Quick(echo, 1));
    ASSERT_TRUE(server.Start());
    Player p;
    ASSERT_TRUE(p.wire.Connect(server.Port()));
    ASSERT_TRUE(p.wire.SendGreeting());
    const WireEvent v = p.Ask(GAME_CHECK_VERSION, {});
    ASSERT_EQ(v.kind, Kind::Reply);
    ASSERT_EQ(v.body.size(), sizeof(GameVersionReply));
    EXPECT_EQ(IntOf(v.body, 0), kProtocolMajor);
    // An idle table answers the enter with nothing.
    const WireEvent enter = p.Ask(GAME_ENTER, EnterBody());
    ASSERT_EQ(enter.kind, Kind::Reply);
    EXPECT_EQ(enter.id, GAME_ENTER_OK);
    EXPECT_TRUE(enter.body.empty());
    EXPECT_EQ(p.Ask(GAME_ASK_LEAVE, StartBody()).id, MJ_RESULT_OK);
    p.wire.Send(GAME_START, StartBody(), false);
    p.PlayUntilResult(60);
    for (const std::string& f : p.faults) ADD_FAILURE() << f;
    ASSERT_TRUE(p.over);
    const GameResultRecord& r = p.result.record;
    EXPECT_EQ(p.result.nSeatsRead, 4);
    EXPECT_EQ(r.nPointChange[0] + r.nPointChange[1] + r.nPointChange[2] + r.nPointChange[3], 0);
    EXPECT_EQ(Refusals(server), "") << "a plain client's and the robots' requests all pass";
    if (echo) {
      EXPECT_GT(p.ownNotices, 0);
    } else {
      // Only moves the server made for the client come back to it, and the server made none.
      EXPECT_EQ(p.ownNotices, 0);
    }
    p.wire.Close();
    ASSERT_TRUE(server.WaitForLine("table done", 10000));
  }
}

TEST(TableClient, RefusedRequestsGetTheirCodesAndALogLine) {
  GameServer server;
  TableSettings s = Quick(false, 0);
  s.thinkMs = 60000;  // the robots keep still: the table stays where the start left it
  server.LoadTable(Table(), s);
  ASSERT_TRUE(server.Start());
  Player p;
  ASSERT_TRUE(p.wire.Connect(server.Port()));
  ASSERT_TRUE(p.wire.SendGreeting());
  ASSERT_EQ(p.Ask(GAME_ENTER, EnterBody()).id, GAME_ENTER_OK);
  // Before any hand: nothing to draw.
  EXPECT_EQ(p.Ask(MJ_DRAW, p.Draw()).id, MJ_RESULT_DRAW_REFUSED);
  GameStartRecord start;
  ASSERT_TRUE(StartHand(p, start));
  std::vector<int> mine;
  for (int t : start.nOwnHand)
    if (t >= 0) mine.push_back(t);
  int notMine = 0;
  while (std::find(mine.begin(), mine.end(), notMine) != mine.end()) ++notMine;
  // A running hand: leaving now counts, and a second enter gets the table's image.
  EXPECT_EQ(p.Ask(GAME_ASK_LEAVE, StartBody()).id, RESULT_GAME_NOT_OVER);
  const WireEvent again = p.Ask(GAME_ENTER, EnterBody());
  ASSERT_EQ(again.body.size(), kEnterGameReplySize);
  EnterGameReply image;
  InitEnterGameReply(image);
  ASSERT_EQ(ReadEnterGameReply(again.body.data(), again.body.size(), image), kEnterGameReplySize);
  EXPECT_EQ(image.head.nState & 1, 1);
  for (size_t i = 0; i < mine.size(); ++i) EXPECT_EQ(image.nOwnHand[i], mine[i]);

  MJClaimRequest chi{};
  chi.head = p.Head();
  MJHuRequest hu{};
  hu.head = p.Head();
  hu.nFromChair = 1;
  hu.nTile = mine[0];
  hu.nKind = HU_ON_DISCARD;
  MJClaimRequest peng{};
  peng.head = p.Head();
  peng.nChair = 2;
  peng.nTile = mine[0];
  peng.nTiles[0] = mine[1];
  peng.nTiles[1] = mine[2];
  peng.nTiles[2] = -1;
  GameRequestHeader other = p.Head();
  other.nChairNo = 2;  // a chair that is not the client's
  MJClaimRequest foreign = peng;
  foreign.head = other;
  const struct {
    const char* what;
    int id;
    std::vector<uint8_t> body;
    int code;
  } cases[] = {
      {"a discard of a tile not held", MJ_DISCARD, p.Discard(notMine), MJ_RESULT_DISCARD_REFUSED},
      {"a chow in a variant without chows", MJ_CHI, Bytes(chi), MJ_RESULT_REFUSED},
      {"a win on a discard", MJ_HU, Bytes(hu), MJ_RESULT_REFUSED},
      {"a pung of no discard", MJ_PENG, Bytes(peng), MJ_RESULT_REFUSED},
      {"another chair's request", MJ_PENG, Bytes(foreign), MJ_RESULT_REFUSED},
      {"a draw out of turn", MJ_DRAW, p.Draw(), MJ_RESULT_DRAW_REFUSED},
      {"a kong of nothing", MJ_CONCEALED_KONG, Bytes(peng), MJ_RESULT_REFUSED},
      {"an unknown request", 229999, StartBody(), RESULT_UNSUPPORTED},
  };
  size_t from = server.Log().size();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const WireEvent r = p.Ask(c.id, c.body);
    ASSERT_EQ(r.kind, Kind::Reply);
    EXPECT_EQ(r.id, c.code);
    EXPECT_TRUE(r.body.empty());
    EXPECT_TRUE(server.WaitForLine("refuse chair=0 id=" + std::to_string(c.id), 3000, from));
    from = server.Log().size();
  }
}

// The client's quick draw (its QuickCatch setting in the enter) reaches every
// client as the start record's word 27.
TEST(TableClient, TheQuickCatchOfTheEnterIsTheStartRecordsWord27) {
  for (int quick : {0, 1}) {
    SCOPED_TRACE(quick);
    GameServer server;
    TableSettings s = Quick(false, 1);
    s.thinkMs = 60000;  // the robots keep still
    server.LoadTable(Table(), s);
    ASSERT_TRUE(server.Start());
    Player p;
    ASSERT_TRUE(p.wire.Connect(server.Port()));
    ASSERT_TRUE(p.wire.SendGreeting());
    ASSERT_EQ(p.Ask(GAME_ENTER, EnterBody(quick)).id, GAME_ENTER_OK);
    GameStartRecord start;
    ASSERT_TRUE(StartHand(p, start));
    EXPECT_EQ(start.head.nStartFlag, quick);
  }
}

TEST(TableClient, AClientThatComesBackFindsTheRunningHand) {
  GameServer server;
  server.LoadTable(Table(), Quick(false, 1));
  ASSERT_TRUE(server.Start());
  {
    Player p;
    ASSERT_TRUE(p.wire.Connect(server.Port()));
    ASSERT_TRUE(p.wire.SendGreeting());
    ASSERT_EQ(p.Ask(GAME_ENTER, EnterBody()).id, GAME_ENTER_OK);
    p.wire.Send(GAME_START, StartBody(), false);
    ASSERT_TRUE(server.WaitForLine("hand 1 start", 5000));
  }  // gone mid-hand
  ASSERT_TRUE(server.WaitForLine("client gone", 5000));
  // The server plays for the absent client once its time is up.
  ASSERT_TRUE(server.WaitForLine("auto chair=0 code=10", 30000));
  Player p;
  ASSERT_TRUE(p.wire.Connect(server.Port()));
  ASSERT_TRUE(p.wire.SendGreeting());
  const WireEvent enter = p.Ask(GAME_ENTER, EnterBody());
  ASSERT_EQ(enter.id, GAME_ENTER_OK);
  if (enter.body.empty()) {
    // The hand ended while the client was away: nothing was left to restore.
    EXPECT_TRUE(server.WaitForLine("hand 1 end", 0));
    return;
  }
  EnterGameReply image;
  InitEnterGameReply(image);
  ASSERT_EQ(ReadEnterGameReply(enter.body.data(), enter.body.size(), image), kEnterGameReplySize);
  EXPECT_EQ(image.head.nState & 1, 1);
  for (int t : image.nOwnHand)
    if (t >= 0) p.hand.push_back(t);
  EXPECT_EQ(static_cast<int>(p.hand.size()), image.nHandCounts[kMe]);
  p.PlayUntilResult(60);
  for (const std::string& f : p.faults) ADD_FAILURE() << f;
  ASSERT_TRUE(p.over);
}

}  // namespace
}  // namespace game_server_test
