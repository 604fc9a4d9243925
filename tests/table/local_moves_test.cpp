// The local moves against the scripted game server: each reply decides what
// the table shows; the server's echo of a meld already shown changes nothing;
// and the claim notifications of other seats on the records.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "client/protocol/game_protocol.h"
#include "tests/table/claims_doubles.h"
#include "tests/table/table_harness.h"

namespace table_harness {
namespace {

using claims_test::ClaimTable;
using claims_test::Id;

class LocalMoves : public TableHarness {
 protected:
  void SetUp() override {
    TableHarness::SetUp();
    int* options = app.info.GetOptionRecord();
    options[18] = 15;  // discard time
    options[39] = 8;   // claim time
    options[34] = options[35] = -1;
    for (int w = 30; w < 50; ++w) table.Places().wall[w].bUsed = 1;
  }
  bool SameHand(const TileAreas& before) {
    return std::memcmp(before.hands[3], table.Places().hands[3], sizeof before.hands[3]) == 0 &&
           std::memcmp(&before.shown, &table.Places().shown, sizeof before.shown) == 0;
  }
  void ExpectScriptPassed() {
    app.connection.Disconnect();
    ASSERT_TRUE(Server().WaitFinished(5000)) << ServerDump();
    EXPECT_FALSE(Server().Failed()) << ServerDump();
  }
  ClaimTable table;
};

TEST_F(LocalMoves, EachReplyDecidesWhatTheTableShows) {
  ASSERT_TRUE(Serve(Script("enter_empty.txt") + Script("table_moves.txt")));
  app.table = &table;
  // Tiles: 2, 11, 20 one face; 4, 13, 22, 31 another; 6 and 7 single.
  ASSERT_EQ(TileCode(2, 0), TileCode(20, 0));
  ASSERT_EQ(TileCode(4, 0), TileCode(31, 0));
  table.Hand(3, -1, {4, 13, 22, 31, 2, 11, 6, 7});
  TileAreas& p = table.Places();
  p.shown[0].bUsed = 1;
  p.shown[0].nFace = 20;
  ClaimOption& peng = *table.GetClaimOption(CLAIM_REC_PENG);
  peng.nChair = 1, peng.nTile = 20, peng.candidates[0] = 2, peng.candidates[1] = 11;
  for (int i = 2; i < kClaimCandidates; ++i) peng.candidates[i] = -1;

  // Held: nothing shown, the claim kept for the clock's expiry.
  TileAreas before = p;
  EXPECT_EQ(table.DoPeng(), 0);
  EXPECT_TRUE(SameHand(before));
  EXPECT_EQ(table.Clock().nPending, OP_PENG);
  // Made: the pung from view 0 lies in 17-15, the discard leaves the centre.
  EXPECT_EQ(table.DoPeng(), 1);
  EXPECT_EQ(table.Clock().nPending, OP_NONE);
  EXPECT_EQ(table.Clock().nSecondsLeft, 15);
  EXPECT_EQ(p.hands[3][17].nFace, 20);
  EXPECT_EQ(p.hands[3][17].nDir, 0);
  EXPECT_EQ(p.hands[3][16].nFace, 2);
  EXPECT_EQ(p.hands[3][15].nFace, 11);
  EXPECT_EQ(p.shown[0].bUsed, 0);
  int standing = 0;
  for (int i = 0; i < 14; ++i) standing += p.hands[3][i].bUsed && p.hands[3][i].bStand;
  EXPECT_EQ(standing, 6);

  // The server's echo of that pung leaves the records alone; the clock runs.
  before = p;
  int echo[16] = {1001, 7, 3, 0, 1, 20, 2, 11, -1};
  table.Clock().nSecondsLeft = 2;
  table.OnPengMade(echo, sizeof echo);
  EXPECT_TRUE(SameHand(before));
  EXPECT_EQ(table.Clock().nSecondsLeft, 15);
  // A second echo is a meld of its own again (nothing marks it shown).
  table.OnPengMade(echo, sizeof echo);
  EXPECT_EQ(p.hands[3][13].nFace, 20);
  p = before;

  // A discard refused or held changes nothing; only the yes shows it.
  int six = -1;
  for (int i = 0; i < 14; ++i)
    if (p.hands[3][i].bStand && p.hands[3][i].nFace == 6) six = i;
  ASSERT_GE(six, 0);
  before = p;
  EXPECT_EQ(table.DoDiscard(six), 0);
  EXPECT_TRUE(SameHand(before));
  EXPECT_EQ(table.DoDiscard(six), 0);
  EXPECT_TRUE(SameHand(before));
  EXPECT_EQ(table.DoDiscard(six), 1);
  EXPECT_EQ(p.shown[3].bUsed, 1);
  EXPECT_EQ(p.shown[3].nFace, 6);
  for (int i = 0; i < 14; ++i) EXPECT_FALSE(p.hands[3][i].bStand && p.hands[3][i].nFace == 6) << i;

  // A concealed kong: backs in the second block, the drawn place takes the
  // answer's replacement and the wall place goes; a win is offered.
  table.calls.clear();
  EXPECT_EQ(table.DoConcealedKong(4), 1);
  EXPECT_EQ(p.hands[3][10].nFace, 4);  // the stacked tile, face up for the local seat
  EXPECT_EQ(p.hands[3][10].nShow, SHOW_FACE);
  EXPECT_EQ(p.hands[3][13].nFace, 13);
  EXPECT_EQ(p.hands[3][13].nShow, SHOW_BACK);
  EXPECT_EQ(p.hands[3][0].bUsed, 1);
  EXPECT_EQ(p.hands[3][0].nFace, 30);
  EXPECT_EQ(p.wall[40].bUsed, 0);
  EXPECT_EQ(table.GetClaimOption(CLAIM_REC_HU)->nTile, 30);
  EXPECT_NE(std::find(table.calls.begin(), table.calls.end(), "Button 4=1"), table.calls.end());
  for (int i = 1; i < 14; ++i)
    if (p.hands[3][i].bStand && p.hands[3][i].bUsed) {
      EXPECT_NE(TileCode(p.hands[3][i].nFace, 0), TileCode(4, 0)) << i;
    }
  ExpectScriptPassed();
}

TEST_F(LocalMoves, DrawFlowerAndKongsAsTheRepliesSay) {
  ASSERT_TRUE(Serve(Script("enter_empty.txt") + Script("table_moves_kongs.txt")));
  app.table = &table;
  ASSERT_EQ(TileCode(3, 0), TileCode(30, 0));
  ASSERT_EQ(TileCode(6, 0), TileCode(33, 0));
  table.Hand(3, -1, {3, 12, 21, 140, 33, 7, 8});
  TileAreas& p = table.Places();
  p.shown[0].bUsed = 1;
  p.shown[0].nFace = 50;

  // A refused draw changes nothing; the drawn tile comes with its wall place
  // and the last discard goes to its pool. With a flower in the hand only the
  // flower may be picked and no win is offered yet.
  TileAreas before = p;
  EXPECT_EQ(table.DoDraw(), 0);
  EXPECT_TRUE(SameHand(before));
  EXPECT_EQ(table.DoDraw(), 1);
  EXPECT_EQ(p.hands[3][0].nFace, 5);
  EXPECT_EQ(p.hands[3][0].bStand, 1);
  EXPECT_EQ(p.wall[41].bUsed, 0);
  EXPECT_EQ(p.shown[0].bUsed, 0);
  EXPECT_EQ(p.discards[0][0].nFace, 50);
  EXPECT_EQ(table.GetClaimOption(CLAIM_REC_HU)->bAllowed, 0);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(p.hands[3][i].bDimmed, p.hands[3][i].nFace == 140 ? 0 : 1) << i;

  // A flower without a replacement ends the turn with the claim time.
  int flower = -1;
  for (int i = 0; i < 14; ++i)
    if (p.hands[3][i].bStand && p.hands[3][i].nFace == 140) flower = i;
  table.calls.clear();
  EXPECT_EQ(table.DoReplaceFlower(flower), 0);
  EXPECT_EQ(table.Clock().nSecondsLeft, 8);
  EXPECT_NE(std::find(table.calls.begin(), table.calls.end(), "Clock 6>4"), table.calls.end());
  for (int i = 0; i < 14; ++i) EXPECT_FALSE(p.hands[3][i].bStand && p.hands[3][i].nFace == 140) << i;
  EXPECT_EQ(p.hands[3][0].bUsed, 0);  // the drawn tile joined the run

  // An exposed kong on view 0's 30: held, then made; the replacement is the answer's.
  p.shown[0].bUsed = 1;
  p.shown[0].nFace = 30;
  ClaimOption& kong = *table.GetClaimOption(CLAIM_REC_KONG);
  kong.nChair = 1, kong.nTile = 30;
  std::fill(std::begin(kong.candidates), std::end(kong.candidates), -1);
  kong.candidates[0] = 3, kong.candidates[1] = 12, kong.candidates[2] = 21;
  before = p;
  EXPECT_EQ(table.DoExposedKong(), 0);
  EXPECT_TRUE(SameHand(before));
  EXPECT_EQ(table.Clock().nPending, OP_KONG);
  EXPECT_EQ(table.DoExposedKong(), 1);
  EXPECT_EQ(table.Clock().nPending, OP_NONE);
  EXPECT_EQ(p.hands[3][17].nFace, 3);  // from the left: the first base tile turned
  EXPECT_EQ(p.hands[3][17].nDir, 0);
  EXPECT_EQ(p.hands[3][14].nFace, 30);
  EXPECT_EQ(p.hands[3][0].nFace, 9);
  EXPECT_EQ(p.hands[3][0].bUsed, 1);
  EXPECT_EQ(p.wall[42].bUsed, 0);
  EXPECT_EQ(p.shown[0].bUsed, 0);

  // A chow with three lifted tiles does nothing (the script has no chi).
  for (int i = 1; i <= 3; ++i) p.hands[3][i].bRaised = 1;
  EXPECT_EQ(table.DoChi(), 0);
  table.ClearSelectionMarks();

  // The added kong: announced, held; sent again without a second announcement.
  const int pung[16] = {0, 0, 0, 0, 2, 6, 15, 24};
  table.PlacePeng(3, pung);
  EXPECT_EQ(table.DoAddedKong(33), 0);
  EXPECT_EQ(table.Clock().nPending, OP_KONG);
  EXPECT_EQ(table.DoAddedKong(33), 1);
  EXPECT_EQ(p.hands[3][10].nFace, 33);
  EXPECT_EQ(p.hands[3][13].nMeld, TileMeld::MELD_KONG);
  EXPECT_EQ(p.hands[3][0].nFace, 10);
  EXPECT_EQ(p.wall[43].bUsed, 0);
  ExpectScriptPassed();
}

// Other seats' claim notifications on the records and the clock.
class ClaimNotifications : public LocalMoves {};

TEST_F(ClaimNotifications, PengOfViewOneOnViewZerosDiscard) {
  app.table = &table;
  table.Hand(1, -1, {});
  for (int i = 1; i <= 13; ++i) table.Stand(1, i, FACE_HIDDEN);
  TileAreas& p = table.Places();
  p.shown[0].bUsed = 1;
  p.shown[0].nFace = 22;
  table.Clock().bCountdownSound = 1;
  int body[16] = {0, 0, 0, 2, 1, 22, 20, 21};
  table.OnPengMade(body, sizeof body);
  EXPECT_EQ(p.hands[1][15].nFace, 22);  // from its right: the last, turned
  EXPECT_EQ(p.hands[1][15].nDir, 0);
  EXPECT_EQ(p.hands[1][17].nFace, 20);
  EXPECT_EQ(p.shown[0].bUsed, 0);
  EXPECT_EQ(table.Clock().nSecondsLeft, 15);
  EXPECT_EQ(table.Clock().bCountdownSound, 0);
  EXPECT_NE(std::find(table.calls.begin(), table.calls.end(), "Clock 0>2"), table.calls.end());

  // A short body or a chair the table does not have changes nothing.
  const TileAreas before = p;
  table.OnPengMade(body, 20);
  int bad[16] = {0, 0, 0, 9, 1, 22, 20, 21};
  table.OnPengMade(bad, sizeof bad);
  int badTile[16] = {0, 0, 0, 2, 1, 500, 20, 21};
  table.OnPengMade(badTile, sizeof badTile);
  EXPECT_EQ(std::memcmp(&before, &p, sizeof before), 0);
}

TEST_F(ClaimNotifications, KongDeclarationsAndMadeKongs) {
  app.table = &table;
  // A robbable added kong by chair 1 on which we may win: hu and pass, rob kind 2.
  int called[8] = {1, 1, 40, 2, 8, 0, 0, 0};
  table.OnKongCalled(called, sizeof called);
  EXPECT_EQ(table.GetClaimOption(CLAIM_REC_HU)->nRobKind, 2);
  EXPECT_EQ(table.GetClaimOption(CLAIM_REC_HU)->nTile, 40);
  EXPECT_EQ(table.Clock().nSecondsLeft, 8);
  // Without our bit only the voice and the clock change.
  table.calls.clear();
  table.Clock().nSecondsLeft = 0;
  table.GetClaimOption(CLAIM_REC_HU)->nRobKind = 0;
  called[4] = 0;
  table.OnKongCalled(called, sizeof called);
  EXPECT_EQ(table.GetClaimOption(CLAIM_REC_HU)->nRobKind, 0);
  EXPECT_EQ(table.Clock().nSecondsLeft, 8);
  EXPECT_EQ(std::count_if(table.calls.begin(), table.calls.end(),
                          [](const std::string& c) { return c.rfind("Button", 0) == 0; }),
            0);

  // A concealed kong of view 2 adds three seconds and takes its wall place.
  table.Hand(2, -1, {});
  for (int i = 1; i <= 13; ++i) table.Stand(2, i, FACE_HIDDEN);
  table.Places().hands[2][0].nFace = FACE_HIDDEN;
  int kong[16] = {0, 0, 0, 3, 3, 48, 57, 66, 75, 0, 0, 33};
  table.OnKongMade(MJ_CONCEALED_KONG_MADE, kong, sizeof kong);
  EXPECT_EQ(table.Clock().nSecondsLeft, 11);
  EXPECT_EQ(table.Places().wall[33].bUsed, 0);
  EXPECT_EQ(table.Places().hands[2][17].nShow, SHOW_BACK);  // word 29 is 0
  EXPECT_EQ(table.Places().hands[2][0].nFace, FACE_HIDDEN);  // another seat's replacement stays hidden
  // A wall place outside the wall drops the notification.
  const TileAreas before = table.Places();
  kong[11] = 300;
  table.OnKongMade(MJ_CONCEALED_KONG_MADE, kong, sizeof kong);
  EXPECT_EQ(std::memcmp(&before, &table.Places(), sizeof before), 0);
  // A kong made as the wall runs out has no replacement (-1): the meld still
  // stands and no wall place goes.
  table.Hand(1, -1, {});
  for (int i = 1; i <= 13; ++i) table.Stand(1, i, FACE_HIDDEN);
  for (int w = 0; w < kWallPlaces; ++w) table.Places().wall[w].bUsed = 1;
  const TileAreas walled = table.Places();
  int last[16] = {0, 0, 0, 2, 2, 49, 58, 67, 76, 0, 0, -1};
  table.OnKongMade(MJ_CONCEALED_KONG_MADE, last, sizeof last);
  EXPECT_EQ(table.Places().hands[1][17].bUsed, 1) << "the kong is laid";
  EXPECT_EQ(std::memcmp(walled.wall, table.Places().wall, sizeof walled.wall), 0);
}

TEST_F(ClaimNotifications, OwnHandSeeHandAndNotices) {
  app.table = &table;
  std::vector<int> hand(3 + 40, 0);
  hand[1] = 2, hand[2] = 40;
  for (int i = 0; i < 40; ++i) hand[3 + i] = i;
  table.calls.clear();
  table.OnOwnHand(hand.data(), hand.size() * 4);  // another chair
  EXPECT_TRUE(table.calls.empty());
  hand[1] = 0;
  table.OnOwnHand(hand.data(), hand.size() * 4);
  // Forty tiles announced: the list takes the first 32.
  EXPECT_EQ(table.calls, (std::vector<std::string>{"SetHandTiles 3 32 last 31", "OnCmdSort", "LayoutSeat 3",
                                                   "Wave 29102/0"}));

  // Notices: 1 came back, 2 left; 3 writes nothing; 6 plays and writes the follow line.
  int notice[8] = {0, 0, 0, 1, 1};
  table.calls.clear();
  for (int kind : {1, 2, 3, 6}) {
    notice[4] = kind;
    table.OnGameNotice(notice, 20);
  }
  EXPECT_EQ(table.calls, (std::vector<std::string>{"Wave 29012/17"}));
}

// A looker-on refused a look at the hand he watches: the face-up hand turns
// face down; a hand still face down, another user or a yes change nothing.
TEST_F(ClaimNotifications, SeeHandRefusal) {
  Identity(2, true);  // watching chair 2
  app.table = &table;
  table.Hand(3, 9, {1, 2, 3});
  int reply[6] = {0, 0, 0, 2, kUser, 0};
  struct Case {
    int known, chair, user, answer;
    bool hides;
  };
  const Case cases[] = {
      {1, 2, kUser, 0, true}, {0, 2, kUser, 0, false}, {1, 1, kUser, 0, false},
      {1, 2, kUser + 1, 0, false}, {1, 2, kUser, 1, false},
  };
  for (const Case& c : cases) {
    if (c.known)
      table.Hand(3, 9, {1, 2, 3});
    else
      table.Hand(3, FACE_HIDDEN, {FACE_HIDDEN, FACE_HIDDEN, FACE_HIDDEN});
    reply[3] = c.chair, reply[4] = c.user, reply[5] = c.answer;
    table.calls.clear();
    table.OnKanPaiReply(reply, sizeof reply);
    const bool faceDown = c.hides || !c.known;
    EXPECT_EQ(table.At(3, 2).nFace, faceDown ? FACE_HIDDEN : 2) << c.known << c.chair << c.user << c.answer;
    EXPECT_EQ(table.At(3, 0).nFace, faceDown ? FACE_HIDDEN : 9);
    EXPECT_EQ(!table.calls.empty() && table.calls.back() == "Wave 29102/5", c.hides);
  }
}

// Hostile claim bodies: each handler given a bad value in a field it reads
// (or a short body) changes nothing.
TEST_F(ClaimNotifications, HostileBodiesChangeNothing) {
  app.table = &table;
  for (int seat = 0; seat < 3; ++seat) {
    table.Hand(seat, -1, {});
    for (int i = 1; i <= 13; ++i) table.Stand(seat, i, FACE_HIDDEN);
  }
  table.Places().shown[0].bUsed = 1;
  for (int w = 0; w < kWallPlaces; ++w) table.Places().wall[w].bUsed = 1;
  const TileAreas before = table.Places();
  const ClaimOption hu = *table.GetClaimOption(CLAIM_REC_HU);
  using Handler = std::function<void(const int*, size_t)>;
  struct Row {
    const char* what;
    Handler handle;
    std::vector<int> fields;  // ints the handler checks
  };
  const Row rows[] = {
      {"peng", [&](const int* b, size_t n) { table.OnPengMade(b, n); }, {3, 4, 5, 6, 7}},
      {"chi", [&](const int* b, size_t n) { table.OnChiMade(b, n); }, {3, 4, 5, 6, 7}},
      {"exposed kong", [&](const int* b, size_t n) { table.OnKongMade(MJ_EXPOSED_KONG_MADE, b, n); },
       {3, 4, 5, 6, 7, 8, 11}},
      {"concealed kong", [&](const int* b, size_t n) { table.OnKongMade(MJ_CONCEALED_KONG_MADE, b, n); },
       {3, 5, 6, 7, 8, 11}},
      {"added kong", [&](const int* b, size_t n) { table.OnKongMade(MJ_ADDED_KONG_MADE, b, n); }, {3, 5, 11}},
      {"kong declared", [&](const int* b, size_t n) { table.OnKongCalled(b, n); }, {0, 1, 2}},
  };
  const int made[16] = {0, 0, 0, 2, 1, 20, 2, 11, 29, 0, 0, 33};
  const int declared[16] = {1, 1, 40, 2, 8, 0, 0, 0};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const bool declaration = std::string(row.what) == "kong declared";
    const int* good = declaration ? declared : made;
    row.handle(good, 12);  // short
    for (int field : row.fields) {
      const bool wall = field == 11;
      const bool chair = declaration ? field < 2 : field == 3 || field == 4;
      // Wall place -1 is no replacement at all (the wall ran out), not a bad place.
      const std::vector<int> values = wall ? std::vector<int>{300, -2} : chair ? std::vector<int>{-1, 9}
                                                                               : std::vector<int>{-7, 152, 500};
      for (int value : values) {
        int body[16];
        std::memcpy(body, good, sizeof body);
        body[field] = value;
        row.handle(body, sizeof body);
        EXPECT_EQ(std::memcmp(&before, &table.Places(), sizeof before), 0) << field << "=" << value;
        EXPECT_EQ(std::memcmp(&hu, table.GetClaimOption(CLAIM_REC_HU), sizeof hu), 0) << field << "=" << value;
      }
    }
  }
  // The same bodies unspoilt do act.
  for (const Row& row : rows) row.handle(std::string(row.what) == "kong declared" ? declared : made, 64);
  EXPECT_NE(std::memcmp(&before, &table.Places(), sizeof before), 0);
  EXPECT_EQ(table.GetClaimOption(CLAIM_REC_HU)->nRobKind, 2);

  // An own hand whose tile is out of range is not taken.
  int own[6] = {0, 0, 2, 5, 700, 0};
  table.calls.clear();
  table.OnOwnHand(own, sizeof own);
  EXPECT_TRUE(table.calls.empty());
}

// The players' notices reach the chat: 1 came back, 2 left, 6 the follow
// line with its sound on the running class; 3 writes nothing.
class NoticesInThePane : public TableHarness {
 protected:
  MahjongVariantTable real;  // outlives the pane's tear-down
};

TEST_F(NoticesInThePane, NoticesWriteTheirChatLines) {
  ASSERT_TRUE(HaveAssets());
  UseAssets();
  ASSERT_TRUE(StartIdle(&real));
  std::strcpy(app.Seated()[1].szUserName, "阿明");
  int notice[5] = {0, 0, 0, 1, 0};
  for (int kind : {1, 2, 3, 6}) {
    notice[4] = kind;
    real.OnGameNotice(notice, sizeof notice);
  }
  EXPECT_EQ(ChatLines(), (std::vector<std::string>{"<c=255>[系统]<c=4953725>阿明重新回到了游戏!\r\n",
                                                   "<c=255>[系统]<c=4953725>阿明离开了游戏!\r\n",
                                                   "<c=255>闲家跟庄成功!\r\n"}));
  // The engine-drawn class writes no follow line.
  notice[4] = 6;
  real.MahjongTableGame::OnGameNotice(notice, sizeof notice);
  EXPECT_EQ(ChatLines().size(), 3u);
}

// ---- the running table's own moves in its pane ----------------------------------------

// The running class in its pane at an idle table, chair 0 local, no jokers;
// the moves' requests answered by the script given.
class OwnMovesInThePane : public ClassicTableHarness {
 protected:
  ::testing::AssertionResult Start(const std::string& moves) {
    ::testing::AssertionResult served = Serve(Script("enter_idle_image.txt") + moves);
    if (!served) return served;
    int* options = app.info.GetOptionRecord();
    options[18] = 15;  // discard time
    options[39] = 8;   // claim time
    options[34] = options[35] = -1;
    return StartTable(&table);
  }
  // The local hand laid out: a drawn tile (-1: none) and the standing tiles
  // from record 1, every sprite bound; the wall in use.
  void Hand(int drawn, std::initializer_list<int> standing) {
    table.ResetTable();
    TileRecord* h = table.Places().hands[3];
    const auto put = [](TileRecord& r, int tile) {
      r.nFace = tile;
      r.bUsed = r.bStand = 1;
    };
    if (drawn >= 0) put(h[0], drawn);
    int i = 1;
    for (int tile : standing) put(h[i++], tile);
    table.LayoutSeat(3);
    Frames(1);
  }
  bool Offered(int button) {
    Control* c = table.GetOperateButton(button);
    return table.IsOperateButtonClickable(button) && c && c->entity && c->entity->IsVisible();
  }
  MahjongVariantTable table;
};

// Filler tiles that make no meld with anything else in these hands.
#define FILLERS 45, 57, 69, 81, 93, 110, 121

// A move of the local player whose new tile offers the next step, and the
// server's echo of that move: with an echoing server the offer and the clock
// stay as with one that does not (the echo of a flower sets the discard time
// again, that of a concealed kong adds no second three seconds).
struct EchoCase {
  const char* name;
  bool echo;
};

class EchoedOwnMoves : public OwnMovesInThePane, public ::testing::WithParamInterface<EchoCase> {};

TEST_P(EchoedOwnMoves, AConcealedKongsReplacementStillOffersTheWin) {
  const bool echo = GetParam().echo;
  ASSERT_TRUE(Start("expect MJ_CONCEALED_KONG len=64 reply=1 i4=0 i5=4 i6=13 i7=22 i8=31\n"
                    "reply MJ_RESULT_OK i0=0,30,40,8\n" +
                    std::string(echo ? "send MJ_CONCEALED_KONG_MADE i0=1001,7,3,0,0,4,13,22,31 i11=40 size=64\n"
                                     : "") +
                    "wait 50\n"));
  Hand(31, {4, 13, 22, FILLERS, 46, 58, 70});
  table.SetClockDirection(6);
  ASSERT_EQ(table.DoConcealedKong(4), 1);
  ASSERT_TRUE(Offered(OperateButton::HU)) << "the replacement 30 completes the hand";
  EXPECT_EQ(table.Clock().nSecondsLeft, 3) << "the move's three seconds";
  table.Clock().nSecondsLeft = 2;
  if (echo) {
    ASSERT_TRUE(PumpUntil(1)) << ServerDump();
  }
  EXPECT_TRUE(Offered(OperateButton::HU));
  EXPECT_EQ(table.Places().hands[3][0].nFace, 30);
  int kongs = 0;
  for (const TileRecord& r : table.Places().hands[3]) kongs += r.bUsed && r.nMeld == TileMeld::MELD_KONG;
  EXPECT_EQ(kongs, 4) << "placed once";
  EXPECT_EQ(table.Clock().nSecondsLeft, 2) << "the move has added the kong's three seconds; its echo adds none";
}

TEST_P(EchoedOwnMoves, AFlowersReplacementStillOffersTheWin) {
  const bool echo = GetParam().echo;
  ASSERT_TRUE(Start("expect MJ_FLOWER_REPLACE len=44 reply=1 i4=140\nreply MJ_RESULT_OK i0=0,30,40,8\n" +
                    std::string(echo ? "send MJ_FLOWER_REPLACED i3=0 i4=140 i5=30 i6=40\n" : "") + "wait 50\n"));
  Hand(140, {4, 13, 22, FILLERS, 46, 58, 70});
  table.SetClockDirection(6);
  ASSERT_EQ(table.DoReplaceFlower(0), 1);
  ASSERT_TRUE(Offered(OperateButton::HU));
  table.Clock().nSecondsLeft = 2;
  if (echo) {
    ASSERT_TRUE(PumpUntil(1)) << ServerDump();
  }
  EXPECT_TRUE(Offered(OperateButton::HU));
  EXPECT_EQ(table.CountFlowers(3), 1) << "laid out once";
  EXPECT_EQ(table.Places().hands[3][0].nFace, 30);
  EXPECT_EQ(table.Clock().nSecondsLeft, echo ? 15 : 2) << "the echo sets the discard time";
  EXPECT_EQ(table.QX_GetPointTo(), 6);
}

// A peng on view 0's discard from the claim the bar offered; four copies of
// another tile then offer a kong, and the echo leaves that offer.
TEST_P(EchoedOwnMoves, APengsKongOfferStays) {
  const bool echo = GetParam().echo;
  ASSERT_TRUE(Start("expect MJ_PENG_CALL len=64 reply=0\n"
                    "expect MJ_PENG len=64 reply=1 i4=1 i5=23 i6=5 i7=14\nreply MJ_RESULT_OK\n" +
                    std::string(echo ? "send MJ_PENG_MADE i0=1001,7,3,0,1,23,5,14,-1 size=64\n" : "") +
                    "wait 50\n"));
  Hand(-1, {4, 13, 22, 31, 5, 14, FILLERS});
  const int discard[32] = {0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 23};
  table.OnTileDiscarded(discard, sizeof discard);
  ASSERT_TRUE(Offered(OperateButton::PENG));
  table.OnCmdPeng();
  ASSERT_TRUE(Offered(OperateButton::KONG)) << "4, 13, 22 and 31 still stand";
  if (echo) {
    ASSERT_TRUE(PumpUntil(1)) << ServerDump();
  }
  EXPECT_TRUE(Offered(OperateButton::KONG));
  int pung = 0;
  for (const TileRecord& r : table.Places().hands[3]) pung += r.bUsed && r.nMeld == TileMeld::MELD_PENG;
  EXPECT_EQ(pung, 3) << "placed once";
}

INSTANTIATE_TEST_SUITE_P(Servers, EchoedOwnMoves,
                         ::testing::Values(EchoCase{"Quiet", false}, EchoCase{"Echoing", true}),
                         [](const ::testing::TestParamInfo<EchoCase>& info) { return std::string(info.param.name); });

// The wall ran out: the kong stands, but no tile comes into the drawn place
// and nothing is offered on one.
TEST_F(OwnMovesInThePane, AKongWithoutAReplacementLeavesTheDrawnPlaceEmpty) {
  ASSERT_TRUE(Start("expect MJ_CONCEALED_KONG len=64 reply=1 i4=0 i5=4\nreply MJ_RESULT_OK i0=0,-1,-1,8\n"));
  Hand(31, {4, 13, 22, FILLERS, 46, 58, 70});
  table.SetClockDirection(6);
  ASSERT_EQ(table.DoConcealedKong(4), 1);
  Frames(2);
  const TileRecord& drawn = table.Places().hands[3][0];
  EXPECT_EQ(drawn.bUsed, 0);
  EXPECT_EQ(drawn.nObject, 0) << "no sprite for the place";
  EXPECT_FALSE(Offered(OperateButton::HU));
  EXPECT_FALSE(Offered(OperateButton::KONG));
  int standing = 0;
  for (const TileRecord& r : table.Places().hands[3]) standing += r.bUsed && r.bStand;
  EXPECT_EQ(standing, 10);
}

// The discarded tile's own sprite goes at once; the spare sprite shows it
// large on its place until the shown place takes it.
TEST_F(OwnMovesInThePane, ADiscardHidesTheDiscardedPlacesSprite) {
  ASSERT_TRUE(Start("expect MJ_DISCARD len=108 reply=1 i26=45\nreply MJ_RESULT_OK\n"));
  Hand(31, {4, 13, 22, FILLERS, 46, 58, 70});
  table.SetClockDirection(6);
  const TileRecord& place = table.Places().hands[3][4];
  ASSERT_EQ(place.nFace, 45);
  Entity* own = table.RecordSprite(place);
  ASSERT_NE(own, nullptr);
  ASSERT_TRUE(own->IsVisible());
  const POINT at{own->GetX(), own->GetY()};
  ASSERT_EQ(table.DoDiscard(4), 1);
  EXPECT_FALSE(own->IsVisible());
  Entity* spare = table.GetSpareTile();
  ASSERT_NE(spare, nullptr);
  EXPECT_TRUE(spare->IsVisible());
  EXPECT_EQ(spare->GetX(), at.x);
  EXPECT_EQ(spare->GetY(), at.y);
  Frames(2);  // 210055: the shown place takes the tile
  EXPECT_FALSE(spare->IsVisible());
  EXPECT_EQ(table.Places().shown[3].nFace, 45);
}

#undef FILLERS

}  // namespace
}  // namespace table_harness
