// The notifications of a hand's course on the engine table: draws, discards,
// flowers and the time-out through the real dispatch from the scripted game
// server, checked on the records; the game start and the opening's end;
// hostile bodies that must leave every record as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "client/protocol/game_protocol.h"
#include "tests/table/table_doubles.h"
#include "tests/table/table_harness.h"

namespace table_harness {
namespace {

class PlayTable : public table_test::RecordingTable {
 public:
  int pointTo = 0;
  int pending = OP_NONE;

  int IsHandKnown(int seat) override { return seat == 3; }
  int QX_GetPointTo() override { return pointTo; }
  void QX_MoveClockHand(int from, int to) override {
    Rec("Clock " + std::to_string(from) + ">" + std::to_string(to));
    pointTo = to;
  }
  int GetPendingOperation() override { return pending; }
  void SetPendingOperation(int op) override {
    Rec("SetPendingOperation", op);
    pending = op;
  }
  void ShowOperateButton(int button, int show) override {
    Rec("Button " + std::to_string(button) + "/" + std::to_string(show));
  }
  void RemoveHandTile(int seat, int tile) override { Rec("RemoveHandTile " + std::to_string(seat) + " " + std::to_string(tile)); }
  void SortDrawnTileIn(int seat) override { Rec("SortDrawnTileIn", seat); }
  void AddFlower(int seat, int tile) override { Rec("AddFlower " + std::to_string(seat) + " " + std::to_string(tile)); }
  void PlayTileSound(int seat, int tile) override { Rec("TileSound " + std::to_string(seat) + " " + std::to_string(tile)); }
  void PlayNamedSound(int seat, const char*) override { Rec("Voice", seat); }
  void BuildClaimOptions(int seat, int tile, const int* words) override {
    Rec("BuildClaimOptions " + std::to_string(seat) + " " + std::to_string(tile) + " " + std::to_string(words[3]));
  }
  void ClearSelectionMarks() override { Rec("ClearSelectionMarks"); }
  void SetClockSeconds(int s) override { Rec("SetClockSeconds", s); }
  void OnClockExpired() override { Rec("OnClockExpired"); }
  void RollDice() override { Rec("RollDice"); }
  bool Called(const std::string& call) const { return std::find(calls.begin(), calls.end(), call) != calls.end(); }
};

class TableNotifications : public TableHarness {
 protected:
  void SetUp() override {
    TableHarness::SetUp();
    for (int w = 30; w < 40; ++w) table.Places().wall[w].bUsed = 1;
    for (int s = 0; s < 3; ++s) table.Places().hands[s][0].nFace = FACE_HIDDEN;
  }
  // Option words of the enter reply the handlers read.
  void Options(int discardSeconds, int claimSeconds, int closeAtOnce) {
    int* options = app.info.GetOptionRecord();
    options[18] = discardSeconds;
    options[39] = claimSeconds;
    options[27] = closeAtOnce;
  }
  // Lines of the table's daily log, all days.
  int LogLines() const {
    int lines = 0;
    for (const auto& entry : std::filesystem::directory_iterator(Path("bin"))) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("Game", 0) != 0 || name.find(".log") == std::string::npos) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      std::string line;
      while (std::getline(in, line)) ++lines;
    }
    return lines;
  }
  PlayTable table;
};

TEST_F(TableNotifications, AHandsMovesReachTheRecords) {
  ASSERT_TRUE(Serve(Script("enter_running.txt") + Script("table_play.txt")));
  app.table = &table;
  Options(15, 8, 0);
  TileAreas& p = table.Places();
  p.shown[2] = TileRecord{};
  p.shown[2].bUsed = 1;
  p.shown[2].nFace = 77;
  p.hands[3][0].bUsed = 1;  // the local draw has shown tile 10
  p.hands[3][0].nFace = 10;
  p.flowers[3][0].bUsed = 1;  // the local replacement has laid flower 141
  p.flowers[3][0].nFace = 141;
  ASSERT_TRUE(PumpUntil(7)) << ServerDump();

  // Chair 2 (view position 1) drew face down from wall place 30; the last
  // discard, of view position 2, went to its pool with its sound.
  EXPECT_EQ(p.hands[1][0].bStand, 1);
  EXPECT_EQ(p.hands[1][0].nFace, FACE_HIDDEN);
  EXPECT_NE(p.hands[1][0].nShow, SHOW_FACE);
  EXPECT_EQ(p.wall[30].bUsed, 0);
  EXPECT_EQ(p.shown[2].bUsed, 0);
  EXPECT_EQ(p.discards[2][0].nFace, 77);
  EXPECT_TRUE(table.Called("Wave 29104/17"));
  // Its discard: drawn place emptied, the tile shown large, the claim window open.
  EXPECT_EQ(p.hands[1][0].bUsed, 0);
  EXPECT_TRUE(table.Called("TileSound 1 55"));
  EXPECT_TRUE(table.Called("BuildClaimOptions 1 55 0"));
  // Chair 1's draw moved that discard to view position 1's pool.
  EXPECT_EQ(p.discards[1][0].nFace, 55);
  EXPECT_EQ(p.shown[1].bUsed, 0);
  EXPECT_EQ(p.wall[31].bUsed, 0);
  // Chair 1's flower without a replacement: the turn passes with the claim time.
  EXPECT_TRUE(table.Called("AddFlower 0 137"));
  EXPECT_TRUE(table.Called("Clock 0>6"));
  // The local draw's echo changed nothing; the local flower that no move
  // showed took its replacement face up and its wall place; its echo did not.
  EXPECT_EQ(p.wall[32].bUsed, 1);
  EXPECT_TRUE(table.Called("RemoveHandTile 3 140"));
  EXPECT_EQ(p.hands[3][0].nFace, 12);
  EXPECT_EQ(p.wall[33].bUsed, 0);
  EXPECT_FALSE(table.Called("AddFlower 3 141"));
  EXPECT_EQ(p.wall[34].bUsed, 1);
  EXPECT_EQ(table.Clock().nSecondsLeft, 15);
  EXPECT_EQ(table.Clock().bCountdownSound, 0);
}

TEST_F(TableNotifications, DrawsShowTheFaceOnlyToWhomTheHandIsKnown) {
  ASSERT_TRUE(Serve(Script("enter_running.txt")));
  app.table = &table;
  Options(15, 8, 0);
  TileAreas& p = table.Places();
  const int32_t other[3] = {2, 55, 30}, own[3] = {0, 56, 31};
  table.OnTileDrawn(other, sizeof other);
  EXPECT_EQ(p.hands[1][0].nFace, FACE_HIDDEN);
  EXPECT_EQ(table.pointTo, 2);
  // The local player's draw that his move did not show (an automatic draw).
  table.OnTileDrawn(own, sizeof own);
  EXPECT_EQ(p.hands[3][0].nFace, 56);
  EXPECT_EQ(p.hands[3][0].nShow, SHOW_FACE);
  EXPECT_EQ(table.Clock().nSecondsLeft, 15);
  EXPECT_EQ(table.Clock().bCountdownSound, 1);
  EXPECT_EQ(table.pointTo, 6);
}

TEST_F(TableNotifications, DiscardsOpenTheClaimWindowOrHandTheTurnOnAtOnce) {
  ASSERT_TRUE(Serve(Script("enter_running.txt")));
  app.table = &table;
  int32_t body[22] = {};
  body[1] = 1;  // chair 1: view position 0, just before the local player
  body[21] = 90;
  struct Case {
    int closeAtOnce, localWord, pointBefore;
    int seconds, window;
    bool built;
  };
  const Case cases[] = {
      {0, 0, 0, 8, 1, true},  // nobody may claim, but the window stays
      {1, 0, 0, 1, 0, false},  // nobody may claim: one second for the local player
      {1, 1, 0, 8, 1, true},   // the local player may peng
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.closeAtOnce * 10 + c.localWord);
    Options(15, 8, c.closeAtOnce);
    body[6] = c.localWord;
    table.calls.clear();
    table.pointTo = c.pointBefore;
    table.OnTileDiscarded(body, sizeof body);
    EXPECT_EQ(table.Clock().nSecondsLeft, c.seconds);
    EXPECT_EQ(table.Clock().bClaimWindow, c.window);
    EXPECT_EQ(table.Called("BuildClaimOptions 0 90 0"), c.built);
    EXPECT_TRUE(table.Called("Clock 0>6"));
    EXPECT_EQ(table.Places().shown[0].nFace, 90);
    EXPECT_EQ(table.Places().shown[0].nShow, SHOW_FACE);
  }
  // The local discard's echo: his move emptied the drawn place and showed it.
  body[1] = 0;
  table.calls.clear();
  table.OnTileDiscarded(body, sizeof body);
  EXPECT_EQ(table.calls, (std::vector<std::string>{"KillTurnTimers"}));
}

// An echoing server's copy of a local move may come after the local player
// went on: a draw and a discard made in one clock tick, or a draw laid in a
// kong at once. The echo finds the tile where the local move put it and
// changes nothing.
TEST_F(TableNotifications, LateEchoesOfLocalMovesChangeNothing) {
  ASSERT_TRUE(Serve(Script("enter_running.txt")));
  app.table = &table;
  Options(15, 8, 0);
  TileAreas& p = table.Places();
  // Drawn 27, discarded 104: 27 stands sorted in, 104 lies shown; 11 lies in a kong.
  const int standing[] = {0, 27, 63};
  for (int i = 0; i < 3; ++i) {
    p.hands[3][i + 1].bUsed = p.hands[3][i + 1].bStand = 1;
    p.hands[3][i + 1].nFace = standing[i];
  }
  p.hands[3][17].bUsed = 1;
  p.hands[3][17].nFace = 11;
  p.shown[3].bUsed = 1;
  p.shown[3].nFace = 104;
  const TileAreas before = p;
  for (int drawn : {27, 11, 104}) {
    const int32_t echo[3] = {0, drawn, 31};
    table.OnTileDrawn(echo, sizeof echo);
    EXPECT_EQ(std::memcmp(&before, &p, sizeof before), 0) << "the echo of drawing " << drawn;
  }
  int32_t discard[22] = {};
  discard[21] = 104;
  p.hands[3][0].bUsed = p.hands[3][0].bStand = 1;  // already the next draw
  p.hands[3][0].nFace = 50;
  table.calls.clear();
  table.OnTileDiscarded(discard, sizeof discard);
  EXPECT_EQ(table.calls, (std::vector<std::string>{"KillTurnTimers"}));
  EXPECT_EQ(p.hands[3][0].bUsed, 1);
  // A draw the server made for the local player is still shown.
  const int32_t automatic[3] = {0, 56, 31};
  p.hands[3][0].bUsed = 0;
  table.OnTileDrawn(automatic, sizeof automatic);
  EXPECT_EQ(p.hands[3][0].nFace, 56);
  EXPECT_EQ(p.hands[3][0].bUsed, 1);
}

// Short bodies, chairs without a seat, tiles outside the tile ids and wall
// places outside the wall: every record stays as it was, one log line each.
TEST_F(TableNotifications, HostileBodiesLeaveTheRecordsAlone) {
  ASSERT_TRUE(Serve(Script("enter_running.txt")));
  app.table = &table;
  Options(15, 8, 0);
  struct Case {
    const char* name;
    int id;
    std::vector<int32_t> body;
  };
  std::vector<int32_t> discard(22, 0);
  auto discardWith = [&](int chair, int tile) {
    std::vector<int32_t> b = discard;
    b[1] = chair;
    b[21] = tile;
    return b;
  };
  const Case cases[] = {
      {"short draw", MJ_TILE_DRAWN, {2, 55}},
      {"draw chair -1", MJ_TILE_DRAWN, {-1, 55, 30}},
      {"draw chair 9", MJ_TILE_DRAWN, {9, 55, 30}},
      {"draw tile 500", MJ_TILE_DRAWN, {2, 500, 30}},
      {"draw tile -7", MJ_TILE_DRAWN, {2, -7, 30}},
      {"draw wall place 300", MJ_TILE_DRAWN, {2, 55, 300}},
      {"draw wall place 136", MJ_TILE_DRAWN, {2, 55, 136}},
      {"short discard", MJ_TILE_DISCARDED, {0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"discard chair -1", MJ_TILE_DISCARDED, discardWith(-1, 55)},
      {"discard chair 9", MJ_TILE_DISCARDED, discardWith(9, 55)},
      {"discard tile 500", MJ_TILE_DISCARDED, discardWith(2, 500)},
      {"discard tile -7", MJ_TILE_DISCARDED, discardWith(2, -7)},
      {"short flower", MJ_FLOWER_REPLACED, {0, 0, 0, 2, 137, 12}},
      {"flower chair 9", MJ_FLOWER_REPLACED, {0, 0, 0, 9, 137, 12, 30}},
      {"flower tile 500", MJ_FLOWER_REPLACED, {0, 0, 0, 2, 500, 12, 30}},
      {"replacement -7", MJ_FLOWER_REPLACED, {0, 0, 0, 2, 137, -7, 30}},
      {"flower wall place 300", MJ_FLOWER_REPLACED, {0, 0, 0, 2, 137, 12, 300}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TileAreas before;
    std::memcpy(&before, &table.Places(), sizeof before);
    const TurnClock clock = table.Clock();
    const int lines = LogLines();
    table.calls.clear();
    // A heap copy of exactly the body's bytes, so a read past it is reported.
    std::vector<int32_t> body = c.body;
    const size_t length = body.size() * sizeof(int32_t);
    if (c.id == MJ_TILE_DRAWN) table.OnTileDrawn(body.data(), length);
    if (c.id == MJ_TILE_DISCARDED) table.OnTileDiscarded(body.data(), length);
    if (c.id == MJ_FLOWER_REPLACED) table.OnFlowerReplaced(body.data(), length);
    EXPECT_EQ(0, std::memcmp(&before, &table.Places(), sizeof before));
    EXPECT_EQ(0, std::memcmp(&clock, &table.Clock(), sizeof clock));
    EXPECT_EQ(LogLines(), lines + 1);
    EXPECT_EQ(table.calls, (std::vector<std::string>{"KillTurnTimers"}));
  }
}

TEST_F(TableNotifications, TheGameStartRebuildsTheTableAndStartsTheOpening) {
  ASSERT_TRUE(Serve(Script("enter_running.txt") + "send GAME_STARTED record=start\nwait 50\n"));
  app.table = &table;
  table.QueueServerMessage(MJ_HU, std::vector<int32_t>(12).data(), 48);
  const int generation = table.GetHandGeneration();
  table.calls.clear();
  ASSERT_TRUE(PumpUntil(1)) << ServerDump();
  std::vector<std::string> steps;
  for (const std::string& call : table.calls)
    if (call == "ResetTable" || call == "RestoreFlowers" || call == "RestoreOwnHand" || call.rfind("RedrawTable", 0) == 0 ||
        call == "RollDice")
      steps.push_back(call);
  EXPECT_EQ(steps, (std::vector<std::string>{"ResetTable", "RestoreFlowers", "RestoreOwnHand", "RedrawTable 1", "RollDice"}));
  EXPECT_TRUE(table.GetMoveLog().empty());
  EXPECT_EQ(table.GetMoveSequence(), 0);
  EXPECT_EQ(table.GetHandGeneration(), generation + 1);
  EXPECT_EQ(table.IsHandRunning(), 1);

  table.calls.clear();
  table.MahjongVariantTable::OnOpeningDone();  // the recording double stands in for it elsewhere
  // The redraw's own passes follow.
  ASSERT_GE(table.calls.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(table.calls.begin(), table.calls.begin() + 5),
            (std::vector<std::string>{"OnCmdSort", "PrepareTurnControls", "StartTurnClock", "DrawInfoPanel", "RedrawTable 100"}));
}

TEST_F(TableNotifications, EndingALocalOperationAndTheServersTimeOut) {
  app.table = &table;
  table.pending = OP_CHI;
  table.EndLocalOperation();
  EXPECT_EQ(table.calls, (std::vector<std::string>{"Button 1/0", "Button 2/0", "Button 3/0", "Button 5/0", "Button 4/0",
                                                   "SetPendingOperation 0", "ClearSelectionMarks", "LayoutSeat 3"}));
  table.calls.clear();
  table.EndLocalOperation();
  EXPECT_EQ(table.calls.size(), 5u) << "nothing pending: only the buttons";
  table.calls.clear();
  table.OnTurnTimeout(nullptr, 0);
  EXPECT_EQ(table.calls, (std::vector<std::string>{"SetClockSeconds 0", "OnClockExpired"}));

  Identity(0, true);
  table.calls.clear();
  table.pending = OP_CHI;
  table.EndLocalOperation();
  EXPECT_TRUE(table.calls.empty()) << "a looker-on has no operation";
}

// Every notification the table takes, each int of its body at a limit of the
// int range (or -1, "none"), through the real dispatch into the running
// table: the sanitizer build stops at any sum that leaves the range, and the
// table is still there to draw afterwards.
class LimitsTable : public ClassicTableHarness {
 protected:
  MahjongVariantTable table;  // outlives the pane, which TearDown closes
};

TEST_F(LimitsTable, EveryNotificationWithItsIntsAtTheLimits) {
  ASSERT_TRUE(StartIdle(&table));
  app.table = &table;
  size_t count = 0;
  const GameMessageInfo* all = GameMessages(&count);
  const size_t bytes = GameResultMessageSize(kRecordSeats);  // the longest record read
  int dispatched = 0;
  auto sweep = [&] {
    for (int32_t fill : {INT_MAX, INT_MIN, -1}) {
      for (size_t i = 0; i < count; ++i) {
        const GameMessageInfo& m = all[i];
        // These end the table with a box and a close: the dispatch's own tests take them.
        if (m.kind == MessageKind::Request || m.id == GAME_ABORTED || m.id == GAME_SILVER_SHORT ||
            m.id == MJ_IDLE_REPORT)
          continue;
        SCOPED_TRACE(std::string(m.name) + " " + std::to_string(fill));
        std::vector<int32_t> body(bytes / 4, fill);
        if (m.id == GAME_RESULT) body[offsetof(GameResultRecord, nSeatRecordCount) / 4] = kRecordSeats;
        if (m.id == GAME_SCORES) body[0] = 2;
        app.notify.Dispatch(m.id, body.data(), body.size() * 4);
        Frames(2);
        ++dispatched;
      }
    }
  };
  sweep();
  // A looker-on whose lobby names a chair at the limit: every seat is counted from it.
  const auto lobby = static_cast<int>(reinterpret_cast<uintptr_t>(app.GetHallWnd()));
  CommandLine("12|127.0.0.1|7|" + std::to_string(lobby) + "|0|1001|3|2147483647|1");
  ASSERT_TRUE(app.ParseLobbyCommandLine());
  sweep();
  EXPECT_GT(dispatched, 120);
  EXPECT_TRUE(::IsWindow(Pane()->GetSafeHwnd()));
  SaveShot("table/notifications_at_limits");
}

}  // namespace
}  // namespace table_harness
