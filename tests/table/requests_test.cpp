// The table's requests through the real connection against the scripted game
// server: every request's bytes as the server logged them, the result each
// reply gives, the reply records and body copies, the move log, and the
// requests left unanswered.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "client/protocol/game_protocol.h"
#include "tests/table/table_doubles.h"
#include "tests/table/table_harness.h"

namespace table_harness {
namespace {

// Sends the table's requests over a real connection to a scripted game server and checks results,
// filled buffers and the move log. The table double supplies predictable tile copies and collects
// the ids that reach OnServerMessage, while the fixture loads one claim option per claim kind
// before each test. A connected test serves its script first, then sets app.table, sends, and
// closes the connection so that the script can end. The closed-connection test serves no script,
// and the move-log test feeds a bare table directly.
class RequestTable : public table_test::RecordingTable {
 public:
  std::vector<int> otherMessages;
  void GetOtherCopies(int tile, int* out) override {
    for (int i = 0; i < 3; ++i) out[i] = tile + 1 + i;
  }
  void OnServerMessage(int id, const void*) override { otherMessages.push_back(id); }
  // Resets the whole record first, so nothing from an earlier call stays. Candidate places not
  // given hold -1, and nCount counts tiles, not melds: a chi with two possible pairs has nCount 4.
  // The list must fit the record's candidates array.
  void SetOption(int record, int chair, int tile, std::vector<int> candidates, int robKind = 0) {
    ClaimOption& o = *GetClaimOption(record);
    o = ClaimOption{};
    o.nChair = chair;
    o.nTile = tile;
    std::fill(std::begin(o.candidates), std::end(o.candidates), -1);
    for (size_t i = 0; i < candidates.size(); ++i) o.candidates[i] = candidates[i];
    o.nCount = static_cast<int>(candidates.size());
    o.nRobKind = robKind;
  }
};

class TableRequests : public TableHarness {
 protected:
  void SetUp() override {
    TableHarness::SetUp();
    app.Seated()[1].nUserID = 2002;  // chair 1: view position 0 of chair 0
    // The five records use separate tile numbers (36-38, 40-43, 44-47, 48, 52), so a tile found in
    // a sent body tells which record it was taken from.
    table.SetOption(CLAIM_REC_PENG, 2, 36, {37, 38});
    table.SetOption(CLAIM_REC_KONG, 2, 40, {41, 42, 43});
    // Chi candidates come in twos: here the pairs 45, 46 and 45, 47 for the claimed tile 44.
    table.SetOption(CLAIM_REC_CHI, 1, 44, {45, 46, 45, 47});
    table.SetOption(CLAIM_REC_HU, 3, 48, {});
    table.SetOption(CLAIM_REC_PASS, 2, 52, {});
  }
  // Disconnects before waiting, because a script that ends in "expect close" finishes only then.
  // The ASSERT leaves just this helper, so a caller's later checks still run after a timeout.
  void ExpectScriptPassed() {
    app.connection.Disconnect();
    ASSERT_TRUE(Server().WaitFinished(5000)) << ServerDump();
    EXPECT_FALSE(Server().Failed()) << ServerDump();
  }
  RequestTable table;
};

TEST_F(TableRequests, EveryRequestSendsItsBodyAndGivesItsResult) {
  // The server works through the script in order, so the rows below must stay in the script's
  // order.
  ASSERT_TRUE(Serve(Script("enter_empty.txt") + Script("table_requests.txt")));
  app.table = &table;
  // The second pair of the chi option, so a request that always took the first candidates would
  // send 45, 46 and fail the body check.
  const int pair[2] = {45, 47}, otherPair[2] = {46, 47};
  const int tiles[3] = {60, 61, 62}, otherTiles[3] = {63, 64, 65};
  // Buffers filled with 5 show whether a reply was written at all: an untouched int is still 5,
  // which zeros could not prove.
  int flowerReply[8] = {5, 5, 5, 5, 5, 5, 5, 5}, kongCallReply[12] = {}, refusedReply[12] = {5, 5, 5};
  int chiBody[16] = {}, pengBody[16] = {}, kongBody[16] = {}, kongReply[8] = {}, concealedBody[16] = {};
  int scratch[16] = {}, scratchReply[8] = {}, drawReply[8] = {5, 5, 5, 5, 5, 5, 5, 5};
  // The call is kept as a function so that nothing is sent while the rows are built; the buffers
  // it captures by reference are checked only after the loop.
  struct Row {
    const char* request;
    std::function<int()> send;
    int result;
  };
  const Row rows[] = {
      {"RequestFlowerReplace", [&] { return table.RequestFlowerReplace(120, flowerReply); }, 1},
      {"RequestDiscard", [&] { return table.RequestDiscard(33); }, 1},
      {"RequestChi", [&] { return table.RequestChi(pair, chiBody); }, 1},
      {"RequestChiCall", [&] { return table.RequestChiCall(); }, 1},
      {"RequestKongCall", [&] { return table.RequestKongCall(kongCallReply); }, 1},
      {"RequestAddedKongCall", [&] { return table.RequestAddedKongCall(tiles, refusedReply); }, 0},
      {"RequestSelfDrawnHu", [&] { return table.RequestSelfDrawnHu(); }, MJ_RESULT_OK},
      {"RequestHu", [&] { return table.RequestHu(); }, MJ_RESULT_WAIT},
      {"RequestHu robbing a kong",
       [&] {
         // Set just before sending, because the RequestHu row above must still go out with the
         // kind 0 from SetUp.
         table.GetClaimOption(CLAIM_REC_HU)->nRobKind = 2;
         return table.RequestHu();
       },
       MJ_RESULT_OK},
      {"RequestPass", [&] { return table.RequestPass(); }, 1},
      {"RequestPeng", [&] { return table.RequestPeng(pengBody); }, MJ_RESULT_REFUSED},
      {"RequestExposedKong", [&] { return table.RequestExposedKong(kongBody, kongReply); }, 1},
      {"RequestConcealedKong", [&] { return table.RequestConcealedKong(100, concealedBody, scratchReply); }, 0},
      {"RequestAddedKong", [&] { return table.RequestAddedKong(tiles, scratch, scratchReply); }, 0},
      {"RequestPengCall", [&] { return table.RequestPengCall(); }, 1},
      {"RequestDraw", [&] { return table.RequestDraw(drawReply); }, 0},
      {"RequestAutoDraw", [&] { return table.RequestAutoDraw(); }, 1},
      {"RequestAutoDiscard", [&] { return table.RequestAutoDiscard(); }, 1},
      {"RequestDiscardEx", [&] { return table.RequestDiscardEx(34); }, MJ_RESULT_DISCARD_REFUSED},
      {"RequestExposedKongEx", [&] { return table.RequestExposedKongEx(scratch, scratchReply); }, MJ_RESULT_WAIT},
      {"RequestAddedKongEx", [&] { return table.RequestAddedKongEx(otherTiles, scratch, scratchReply); },
       MJ_RESULT_OK},
      {"RequestChiEx", [&] { return table.RequestChiEx(otherPair, scratch); }, MJ_RESULT_DRAW_REFUSED},
  };
  // EXPECT keeps the loop going after a wrong result, so the remaining requests are still sent and
  // the script does not stall on a missing one.
  for (const Row& row : rows) EXPECT_EQ(row.send(), row.result) << row.request;
  ExpectScriptPassed();

  // Reply records take the reply only on MJ_RESULT_OK; a refused draw marks int 1.
  EXPECT_EQ(flowerReply[1], 7);
  EXPECT_EQ(flowerReply[2], 20);
  EXPECT_EQ(kongCallReply[11], 12);
  EXPECT_EQ(refusedReply[0], 5);
  EXPECT_EQ(kongReply[1], 70);
  EXPECT_EQ(drawReply[1], -1);
  EXPECT_EQ(drawReply[0], 5);
  // Body copies: what was sent, for the caller to place the meld from.
  const int wantChi[16] = {1001, 7, 3, 0, 1, 44, 45, 47, -1};
  // Only nine ints are listed; the language zeroes the other seven, so the comparison also
  // requires a zero tail. Ints 5 to 8 are the claimed tile 44, the chosen pair 45, 47, and -1
  // where a kong has its fourth tile.
  EXPECT_EQ(0, std::memcmp(chiBody, wantChi, sizeof wantChi));
  const int wantPeng[16] = {1001, 7, 3, 0, 2, 36, 37, 38, -1};
  EXPECT_EQ(0, std::memcmp(pengBody, wantPeng, sizeof wantPeng));
  // The body copy is filled although this request's result is 0: int 8 is the last of the copies
  // 101, 102, 103.
  EXPECT_EQ(concealedBody[8], 103);

  // The move log: answered discards, chis, hus and pengs, in order, the
  // sequence from 1; draws and flowers go to OnServerMessage.
  struct Entry {
    int sequence, id;
  };
  // An answer is enough for an entry, it need not be MJ_RESULT_OK: the hu that got MJ_RESULT_WAIT
  // is entry 4, and the peng that got MJ_RESULT_REFUSED is entry 6.
  const Entry want[] = {{1, MJ_TILE_DISCARDED}, {2, MJ_CHI_MADE}, {3, MJ_HU},      {4, MJ_HU},
                        {5, MJ_HU},             {6, MJ_PENG_MADE}, {7, MJ_CHI_MADE}};
  const auto& log = table.GetMoveLog();
  ASSERT_EQ(log.size(), std::size(want));
  for (size_t i = 0; i < log.size(); ++i) {
    EXPECT_EQ(log[i].nSequence, want[i].sequence) << i;
    EXPECT_EQ(log[i].nId, want[i].id) << i;
  }
  EXPECT_EQ(log[0].body[3], 0);
  EXPECT_EQ(log[3].body[6], 1) << "the hu on a discard";
  // The hu body has 48 bytes: the entry's last four ints stay zero.
  for (int i = 12; i < 16; ++i) EXPECT_EQ(log[2].body[i], 0) << i;
  EXPECT_EQ(log[4].body[7], 2) << "the robbed kong's kind";
  EXPECT_EQ(table.otherMessages, (std::vector<int>{MJ_FLOWER_REPLACED, MJ_TILE_DRAWN}));
}

// The chosen discard carries its one tile after 63 ints of -1; only the
// first 27 ints travel.
TEST_F(TableRequests, TheChosenDiscardSendsExactlyOneTile) {
  // The lengths are in bytes: 108 is 27 ints, so i26 is the last one sent, and 104 is 26 ints,
  // ending at i25. The second request expects no reply, so its result of 1 does not come from the
  // server.
  ASSERT_TRUE(Serve(Script("enter_empty.txt") +
                    "expect MJ_DISCARD len=108 reply=1 i26=151\nreply MJ_RESULT_OK\n"
                    "expect MJ_DISCARD len=104 reply=0 i25=0\nexpect close\n"));
  app.table = &table;
  EXPECT_EQ(table.RequestDiscardEx(151), MJ_RESULT_OK);
  EXPECT_EQ(table.RequestAutoDiscard(), 1);
  ExpectScriptPassed();
  EXPECT_TRUE(table.GetMoveLog().empty()) << "the engine table's discard is not logged by the connection";
}

// No reply: the waited requests give their failure results at once and the
// connection starts the network-error handling, which refreshes the table.
TEST_F(TableRequests, AnUnansweredRequestGivesItsFailureAndStartsTheRecovery) {
  // The failure value depends on the request: 0 for hu, peng and draw, MJ_RESULT_REFUSED for the
  // chosen discard and RESULT_TIMEOUT for chi.
  struct Case {
    const char* name;
    int id;
    std::function<int(RequestTable&)> send;
    int result;
  };
  const Case cases[] = {
      {"hu", MJ_HU, [](RequestTable& t) { return t.RequestHu(); }, 0},
      {"peng", MJ_PENG, [](RequestTable& t) { return t.RequestPeng(nullptr); }, 0},
      {"draw", MJ_DRAW, [](RequestTable& t) { return static_cast<int>(t.RequestDraw(nullptr)); }, 0},
      {"chosen discard", MJ_DISCARD, [](RequestTable& t) { return t.RequestDiscardEx(5); }, MJ_RESULT_REFUSED},
      {"chi", MJ_CHI, [](RequestTable& t) { return t.RequestChiEx(nullptr, nullptr); }, RESULT_TIMEOUT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = FindGameMessage(c.id)->name;
    // The request is expected with reply=1 but no reply line follows it, and that is the silence
    // under test. The refresh is answered. Each case serves a new script because the previous one
    // ended with the connection closed.
    ASSERT_TRUE(Serve(Script("enter_empty.txt") + "expect " + name +
                      " reply=1\nexpect GAME_REFRESH_DATA len=32 reply=1\nreply MJ_RESULT_OK record=enter\n"
                      "expect MJ_GAME_NOTICE i4=1 reply=0\nexpect close\n"));
    app.table = &table;
    app.connection.quickTimeoutId = c.id;
    // One table serves all cases, so a "RestoreTable" left from the case before would satisfy the
    // search below.
    table.calls.clear();
    EXPECT_EQ(c.send(table), c.result);
    // Looked up as soon as the request returns and before disconnecting: the recovery has to run
    // inside the request call.
    EXPECT_NE(std::find(table.calls.begin(), table.calls.end(), "RestoreTable"), table.calls.end())
        << "the table was restored after the refresh";
    ExpectScriptPassed();
  }
  EXPECT_TRUE(table.GetMoveLog().empty()) << "nothing unanswered is logged";
}

// Requests that do not wait report success even when nothing was sent.
TEST_F(TableRequests, UnwaitedRequestsSucceedOnAClosedConnection) {
  // No script is served, so there is no connection to send on.
  app.table = &table;
  EXPECT_EQ(table.RequestPass(), 1);
  EXPECT_EQ(table.RequestChiCall(), 1);
  EXPECT_EQ(table.RequestPengCall(), 1);
  EXPECT_EQ(table.RequestAutoDraw(), 1);
  EXPECT_EQ(table.RequestAutoDiscard(), 1);
  // The two waited requests report the closed connection differently: this one gives
  // RESULT_NOT_CONNECTED, the chosen discard the same MJ_RESULT_REFUSED as when its reply never
  // comes.
  EXPECT_EQ(table.RequestExposedKongEx(nullptr, nullptr), RESULT_NOT_CONNECTED);
  EXPECT_EQ(table.RequestDiscardEx(3), MJ_RESULT_REFUSED);
}

// The log keeps the hu, peng, chi, discard and made-kong ids with at most 64
// bytes of their body; other ids go to OnServerMessage.
TEST(TableMoveLog, KeepsItsIdsWithTheirBytesAndNoMore) {
  RequestTable table;
  // Values from 100 up cannot be mistaken for the zeros that fill an entry. These 80 bytes are
  // fewer than the lengths 108 and 96 used below, which relies on the log copying at most 64 and
  // on the OnServerMessage override ignoring the body.
  std::vector<int32_t> body(20);
  for (int i = 0; i < 20; ++i) body[i] = 100 + i;
  struct Case {
    int id;
    size_t length;
    bool logged;
  };
  const Case cases[] = {
      {MJ_TILE_DISCARDED, 108, true},      {MJ_HU, 48, true},
      {MJ_PENG_MADE, 64, true},            {MJ_CHI_MADE, 64, true},
      {MJ_EXPOSED_KONG_MADE, 64, true},    {MJ_CONCEALED_KONG_MADE, 8, true},
      {MJ_ADDED_KONG_MADE, 0, true},       {MJ_TILE_DRAWN, 96, false},
      {MJ_FLOWER_REPLACED, 44, false},     {MJ_DISCARD, 108, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const size_t before = table.GetMoveLog().size();
    table.QueueServerMessage(c.id, body.data(), c.length);
    // Fatal on a mismatch, since the code below takes the log's last entry and needs it to be this
    // case's.
    ASSERT_EQ(table.GetMoveLog().size(), before + (c.logged ? 1 : 0));
    if (!c.logged) {
      EXPECT_EQ(table.otherMessages.back(), c.id);
      continue;
    }
    const QueuedServerMessage& e = table.GetMoveLog().back();
    EXPECT_EQ(e.nSequence, static_cast<int>(before) + 1);
    // Whole ints copied, capped at the entry's 16: 108 bytes would be 27 and give 16, 48 give 12,
    // 8 give 2 and 0 give none. The places after them must be zero.
    const size_t ints = std::min<size_t>(c.length / 4, 16);
    for (size_t i = 0; i < 16; ++i) EXPECT_EQ(e.body[i], i < ints ? 100 + static_cast<int>(i) : 0) << i;
  }
  // The length stays at 48, so the null pointer alone must prevent the copy.
  table.QueueServerMessage(MJ_HU, nullptr, 48);
  EXPECT_EQ(table.GetMoveLog().back().body[0], 0) << "no body: an entry of zeros";
}

}  // namespace
}  // namespace table_harness
