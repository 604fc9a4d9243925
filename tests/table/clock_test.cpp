// The turn clock on the real table in its pane, on the manual clock: the
// hand's frames as it turns, turns queued one after another, the digits, the
// countdown through the pane's one-second timer and its sounds, the path
// buffer released once.
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "client/protocol/game_protocol.h"
#include "engine/core/engine_memory.h"
#include "engine/core/entity.h"
#include "engine/core/kinds.h"
#include "engine/render/kind_data.h"
#include "rules/tiles.h"
#include "tests/common/block_ledger.h"
#include "tests/table/table_harness.h"

namespace table_harness {
namespace {

class ClockTable : public MahjongVariantTable {
 public:
  int refreshes = 0;
  int expiries = 0;
  std::vector<UINT> waves;
  void RefreshTileControls() override { ++refreshes; }
  void OnClockExpired() override { ++expiries; }
  void PlayWaveResource(UINT id, UINT flags) override {
    waves.push_back(id);
    MahjongVariantTable::PlayWaveResource(id, flags);
  }
};

const PictureData* PictureOf(Entity* e) {
  return e ? PictureEntity(*e).Data() : nullptr;
}

class ClockTest : public TableHarness {
 protected:
  void SetUp() override {
    TableHarness::SetUp();
    ASSERT_TRUE(HaveAssets());
    UseAssets();
    ASSERT_TRUE(StartIdle(&table));
  }

  int HandCell() {
    const PictureData* p = PictureOf(table.GetClockHand());
    return p ? p->sourceX / 56 : -1;
  }
  // The hand at rest on `direction`, drawn.
  void RestAt(int direction) {
    table.SetClockDirection(direction);
    table.Clock().bEnabled = 1;
    table.DrawTurnClock();
    Frames(1);
  }
  // Every cell the hand shows within `ms`, with the manual clock's time of each change.
  std::vector<int> Watch(DWORD ms, std::vector<DWORD>* times = nullptr) {
    std::vector<int> cells;
    int last = HandCell();
    for (DWORD t = 0; t < ms; t += 10) {
      Time(10);
      const int cell = HandCell();
      if (cell == last) continue;
      cells.push_back(cell);
      if (times) times->push_back(::GetTickCount());
      last = cell;
    }
    return cells;
  }
  std::string EngineLog() {
    std::string all;
    for (const auto& f : std::filesystem::directory_iterator(Path("bin")))
      if (f.path().filename().string().rfind("Game", 0) == 0) {
        std::ifstream in(f.path(), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        all += ss.str();
      }
    return all;
  }

  ClockTable table;
};

TEST_F(ClockTest, TheHandTurnsThroughItsFramesEveryHundredMilliseconds) {
  struct Case {
    int from, to;
    std::vector<int> frames;
  };
  const Case cases[] = {
      {6, 2, {5, 4, 3, 2}}, {2, 6, {1, 0, 7, 6}}, {0, 4, {7, 6, 5, 4}}, {4, 0, {3, 2, 1, 0}},
      {0, 6, {7, 6}},       {6, 0, {7, 0}},       {2, 4, {3, 4}},       {4, 2, {3, 2}},
      {0, 2, {1, 2}},       {2, 0, {1, 0}},       {4, 6, {5, 6}},       {6, 4, {5, 4}},
      {0, 0, {}},           {2, 2, {}},           {4, 4, {}},           {6, 6, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
    RestAt(c.from);
    ASSERT_EQ(HandCell(), c.from);
    table.refreshes = 0;
    table.QX_MoveClockHand(c.from, c.to);
    EXPECT_EQ(table.QX_GetPointTo(), c.to) << "the target is known at once";
    EXPECT_EQ(table.refreshes, c.from == 6 || c.to == 6 ? 1 : 0) << "the local tiles follow a turn to or from us";
    std::vector<DWORD> times;
    EXPECT_EQ(Watch(800, &times), c.frames);
    for (size_t i = 1; i < times.size(); ++i) EXPECT_GE(times[i] - times[i - 1], 90u) << "step " << i;
    EXPECT_FALSE(table.IsChainBusy(table.GetClockEvent()));
  }
}

TEST_F(ClockTest, TurnsAskedForTogetherPlayOneAfterTheOther) {
  RestAt(0);
  table.QX_MoveClockHand(0, 2);
  table.QX_MoveClockHand(2, 4);
  table.QX_MoveClockHand(4, 0);
  EXPECT_EQ(Watch(1500), (std::vector<int>{1, 2, 3, 4, 3, 2, 1, 0}));
}

TEST_F(ClockTest, AnOddTargetIsLoggedAndTheClockGoesOn) {
  table.SetLogOn(TRUE);
  RestAt(2);
  table.QX_MoveClockHand(2, 3);
  EXPECT_TRUE(Watch(500).empty()) << "an odd target moves nothing";
  EXPECT_EQ(table.QX_GetPointTo(), 3);
  table.QX_MoveClockHand(3, 6);
  EXPECT_TRUE(Watch(500).empty()) << "a distance of 3 has no path either";
  table.QX_MoveClockHand(2, 4);
  EXPECT_EQ(Watch(500), (std::vector<int>{3, 4})) << "the next even turn plays";
  table.OnTileControl(210038, 0);
  const std::string log = EngineLog();
  EXPECT_NE(log.find("QX_MoveClockHand()ERROR,nEnd%2==1"), std::string::npos) << log;
  EXPECT_NE(log.find("Error:QX_GetPointTo():nPointTo%2==1"), std::string::npos) << log;
  EXPECT_NE(log.find("一个错误的数据QX_Moveing"), std::string::npos) << log;
}

TEST_F(ClockTest, DigitsStayInsideTheStripForAnySeconds) {
  struct Case {
    int seconds, tens, ones;
  };
  const Case cases[] = {{15, 1, 5}, {0, 0, 0}, {99, 9, 9}, {-3, 0, 0}, {100, 9, 9}, {250, 9, 9}, {-2147483647, 0, 0}};
  RestAt(6);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    table.SetClockSeconds(c.seconds);
    table.DrawTurnClock();
    const PictureData* tens = PictureOf(table.GetClockDigit(0));
    const PictureData* ones = PictureOf(table.GetClockDigit(1));
    ASSERT_TRUE(tens && ones);
    EXPECT_EQ(tens->sourceX, c.tens * 8);
    EXPECT_EQ(ones->sourceX, c.ones * 8);
    EXPECT_EQ(tens->width, 8);
    EXPECT_EQ(tens->height, 17);
  }
}

// The clock's sprites: the root 33 px right of and below the clock box's
// corner, the hand on it and the digits 4 px to either side; disabled, all hidden.
TEST_F(ClockTest, TheSpritesFollowTheRootAndHideWithIt) {
  RestAt(2);
  RECT box{};
  table.GetClockRect(&box);
  EXPECT_EQ(box.right - box.left, 65);
  EXPECT_EQ(box.bottom - box.top, 65);
  Entity* root = table.GetClockRoot();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->GetX(), box.left + 33);
  EXPECT_EQ(root->GetY(), box.top + 33);
  EXPECT_EQ(table.GetClockHand()->GetX(), root->GetX());
  EXPECT_EQ(table.GetClockDigit(0)->GetX(), root->GetX() - 4);
  EXPECT_EQ(table.GetClockDigit(1)->GetX(), root->GetX() + 4);
  EXPECT_EQ(table.GetClockHand()->GetZ(), 5001);
  EXPECT_EQ(table.GetClockDigit(0)->GetZ(), 5002);
  for (Entity* e : {root, table.GetClockHand(), table.GetClockDigit(0), table.GetClockDigit(1)})
    EXPECT_TRUE(e->IsVisible());
  table.InitTurnClock();
  table.DrawTurnClock();
  for (Entity* e : {root, table.GetClockHand(), table.GetClockDigit(0), table.GetClockDigit(1)})
    EXPECT_FALSE(e->IsVisible());
  EXPECT_EQ(table.Clock().nHandX, 4);
  EXPECT_EQ(table.Clock().nDigitsY, 25);
}

// The pane's one-second timer drives the countdown: 29005 at 5 s left down
// to 29000 at 0, then the expiry; nothing below 0 and nothing with the sound off.
TEST_F(ClockTest, TheCountdownSoundsTheLastFiveSecondsAndExpiresOnce) {
  for (int sound : {1, 0}) {
    SCOPED_TRACE(sound ? "sound on" : "sound off");
    table.StartTurnClock();
    ASSERT_GE(app.GetTableTimerID(), 10000u) << "the pane's clock runs";
    table.SetClockSeconds(7);
    table.SetCountdownSound(sound);
    table.waves.clear();
    table.expiries = 0;
    platform::sound::testing::Reset();
    Time(1000);
    EXPECT_EQ(table.GetClockSeconds(), 6);
    EXPECT_TRUE(table.waves.empty()) << "at 6 s left nothing plays";
    Time(6000);
    EXPECT_EQ(table.GetClockSeconds(), 0);
    EXPECT_EQ(table.expiries, 1);
    Time(3000);
    EXPECT_EQ(table.GetClockSeconds(), 0) << "the clock stands at 0";
    EXPECT_EQ(table.expiries, 1);
    if (sound) {
      EXPECT_EQ(table.waves, (std::vector<UINT>{29005, 29004, 29003, 29002, 29001, 29000}));
      EXPECT_EQ(Sounds().size(), 6u) << "each reached the sound sink";
    } else {
      EXPECT_TRUE(table.waves.empty());
      EXPECT_TRUE(Sounds().empty());
    }
    const PictureData* ones = PictureOf(table.GetClockDigit(1));
    ASSERT_NE(ones, nullptr);
    EXPECT_EQ(ones->sourceX, 0) << "two zero digits";
  }
}

TEST_F(ClockTest, ZeroSecondsAtTheStartNeitherCountNorExpire) {
  table.StartTurnClock();
  table.SetClockSeconds(0);
  table.DrawTurnClock();
  Time(3000);
  EXPECT_EQ(table.GetClockSeconds(), 0);
  EXPECT_EQ(table.expiries, 0);
  EXPECT_EQ(PictureOf(table.GetClockDigit(0))->sourceX, 0);
  EXPECT_EQ(PictureOf(table.GetClockDigit(1))->sourceX, 0);
}

// Started for the chair on turn: its seat's direction, the discard time while
// a discard is awaited (state bit 0x100), else the claim time, and the
// countdown sound on; only the local seat refreshes the tile controls.
TEST_F(ClockTest, StartingPointsAtTheChairOnTurn) {
  const int local = app.GetChairNo();
  int* option = app.info.GetOptionRecord();
  option[18] = 25;  // discard time
  option[39] = 9;   // claim time
  struct Case {
    int after;  // turn chair after the local one
    int state, direction, seconds, refreshes;
  } cases[] = {
      {1, 0x100, 0, 25, 0}, {2, 0x100, 2, 25, 0}, {3, 0x101, 4, 25, 0}, {0, 0x100, 6, 25, 1},
      {1, 0, 0, 9, 0},      {0, 1, 6, 9, 1},      {2, 0x1, 2, 9, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("chair +" + std::to_string(c.after) + " state " + std::to_string(c.state));
    option[13] = (local + c.after) % 4;
    option[14] = c.state;
    table.refreshes = 0;
    table.Clock().bCountdownSound = 0;
    table.Clock().bDigitsShown = 0;
    table.StartTurnClock();
    EXPECT_EQ(table.QX_GetPointTo(), c.direction);
    EXPECT_EQ(table.Clock().nFrame, c.direction);
    EXPECT_EQ(table.Clock().bEnabled, 1);
    EXPECT_EQ(table.IsCountdownSoundOn(), 1);
    EXPECT_EQ(table.Clock().bDigitsShown, 1);
    EXPECT_EQ(table.GetClockSeconds(), c.seconds);
    EXPECT_EQ(table.refreshes, c.refreshes);
  }
}

// A turn chair the seat map does not know: a log line, and the hand stays
// where it pointed while the clock still counts.
TEST_F(ClockTest, ATurnChairOfNoSeatIsLoggedAndTheHandStays) {
  RestAt(4);
  app.info.GetOptionRecord()[13] = 7;
  ASSERT_LT(table.ChairToSeat(app.info.GetTurnChair()), 0);
  table.StartTurnClock();
  EXPECT_EQ(table.QX_GetPointTo(), 4);
  EXPECT_EQ(table.Clock().nFrame, 4);
  EXPECT_EQ(table.Clock().bEnabled, 1);
  const std::string log = EngineLog();
  EXPECT_NE(log.find("计时钟错误:座位7无效"), std::string::npos) << log;
}

TEST_F(ClockTest, APendingOperationRefreshesTheTilesOnlyWhenItChanges) {
  table.refreshes = 0;
  table.SetPendingOperation(PendingOp::OP_CHI);
  table.SetPendingOperation(PendingOp::OP_CHI);
  EXPECT_EQ(table.refreshes, 1);
  EXPECT_EQ(table.GetPendingOperation(), PendingOp::OP_CHI);
  table.StorePendingOperation(PendingOp::OP_NONE);
  EXPECT_EQ(table.refreshes, 1) << "the expiry's direct store refreshes nothing";
  EXPECT_EQ(table.GetPendingOperation(), PendingOp::OP_NONE);
}

// The path is both the countdown's owned block and its messages' parameter:
// released once when the turn ends, also when the turn is cancelled midway.
TEST_F(ClockTest, ThePathIsReleasedOnceWhetherTheTurnEndsOrIsCancelled) {
  blockledger::Ledger blocks;
  RestAt(6);
  table.QX_MoveClockHand(6, 2);
  Watch(800);
  table.QX_MoveClockHand(2, 6);
  Time(150);
  table.CancelActions(table.GetClockHand()->GetId(), 3, 1);
  Watch(500);
  blocks.Stop();
  EXPECT_EQ(blocks.made, 2) << "one path per turn";
  EXPECT_TRUE(blocks.live.empty()) << blocks.live.size() << " never released";
  for (const auto& [block, times] : blocks.released) EXPECT_EQ(times, 1) << block;
}

// The notifications' side of the clock with the real hand: a draw turns it to
// the drawer with the discard time and the countdown sound; a discard turns it
// on to the next seat with the claim time, silent, the claim window open.
TEST_F(ClockTest, NotificationsTurnTheHandWithTheirSeconds) {
  int* options = app.info.GetOptionRecord();
  options[18] = 15;
  options[39] = 8;
  options[27] = 0;
  for (int s = 0; s < 3; ++s) table.Places().hands[s][0].nFace = FACE_HIDDEN;
  for (int w = 30; w < 40; ++w) table.Places().wall[w].bUsed = 1;
  RestAt(4);
  const int drawer = table.SeatToChair(1);
  const int32_t draw[3] = {drawer, 55, 30};
  table.OnTileDrawn(draw, sizeof draw);
  EXPECT_EQ(table.QX_GetPointTo(), 2);
  EXPECT_EQ(table.GetClockSeconds(), 15);
  EXPECT_EQ(table.IsCountdownSoundOn(), 1);
  EXPECT_EQ(Watch(500), (std::vector<int>{3, 2}));

  int32_t discard[22] = {};
  discard[1] = table.SeatToChair(0);
  discard[21] = 90;
  RestAt(0);
  table.OnTileDiscarded(discard, sizeof discard);
  EXPECT_EQ(table.GetClockSeconds(), 8);
  EXPECT_EQ(table.IsCountdownSoundOn(), 0);
  EXPECT_EQ(table.IsClaimWindowOpen(), 1);
  EXPECT_EQ(Watch(500), (std::vector<int>{7, 6})) << "on to the local player, the short way";

  // Nobody may claim and the table closes the window at once: one second.
  options[27] = 1;
  RestAt(0);
  table.OnTileDiscarded(discard, sizeof discard);
  EXPECT_EQ(table.GetClockSeconds(), 1);
  EXPECT_EQ(table.IsClaimWindowOpen(), 0);
  // The same when the local player is not next: the window closes, the
  // claim time stays.
  discard[1] = table.SeatToChair(1);
  RestAt(2);
  table.OnTileDiscarded(discard, sizeof discard);
  EXPECT_EQ(table.QX_GetPointTo(), 0);
  EXPECT_EQ(table.GetClockSeconds(), 8);
  EXPECT_EQ(table.IsClaimWindowOpen(), 0);
}

// A flower and a concealed kong of the seat on turn, with 9 s running and the
// countdown sound on: a flower without a replacement passes the turn on with
// the claim time, one with a replacement keeps it with the discard time; a
// concealed kong adds 3 s and leaves the sound as it was.
TEST_F(ClockTest, FlowersAndConcealedKongsSetTheClock) {
  int* options = app.info.GetOptionRecord();
  options[18] = 15;
  options[39] = 8;
  std::vector<int> kong;
  for (int id = 0; id <= kMaxTileId && kong.size() < 4; ++id)
    if (TileCode(id, 0) == MakeTileCode(1, 5)) kong.push_back(id);
  ASSERT_EQ(kong.size(), 4u);
  const int flower = 137;
  const int place = 30;
  enum Move { kFlower, kConcealedKong };
  struct Case {
    const char* what;
    Move move;
    int seat, replacement;
    int pointTo, seconds, sound;
    std::vector<int> frames;
    bool wallTaken;
    int before = 9;  // seconds running
  };
  const Case cases[] = {
      {"flower, none, view 1", kFlower, 1, -1, 0, 8, 0, {1, 0}, false},
      {"flower, none, view 0", kFlower, 0, -1, 6, 8, 0, {7, 6}, false},
      {"flower, replaced", kFlower, 1, 20, 2, 15, 0, {}, true},
      {"concealed kong, view 2", kConcealedKong, 2, 0, 4, 12, 1, {}, true},
      {"concealed kong, view 0", kConcealedKong, 0, 0, 0, 12, 1, {}, true},
      {"concealed kong at the int limit", kConcealedKong, 2, 0, 4, INT_MAX, 1, {}, true, INT_MAX - 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TileAreas& p = table.Places();
    p.wall[place].bUsed = 1;
    for (int i = 1; i <= 13; ++i) {
      p.hands[c.seat][i] = TileRecord{};
      p.hands[c.seat][i].bUsed = p.hands[c.seat][i].bStand = 1;
      p.hands[c.seat][i].nFace = FACE_HIDDEN;
    }
    RestAt(2 * c.seat);
    table.SetClockSeconds(c.before);
    table.SetCountdownSound(1);
    const int chair = table.SeatToChair(c.seat);
    if (c.move == kFlower) {
      const int32_t body[7] = {0, 0, 0, chair, flower, c.replacement, place};
      table.OnFlowerReplaced(body, sizeof body);
    } else {
      int32_t body[16] = {0, 0, 0, chair, chair, kong[0], kong[1], kong[2], kong[3], 0, 0, place};
      table.OnKongMade(MJ_CONCEALED_KONG_MADE, body, sizeof body);
    }
    EXPECT_EQ(table.QX_GetPointTo(), c.pointTo);
    EXPECT_EQ(table.GetClockSeconds(), c.seconds);
    EXPECT_EQ(table.IsCountdownSoundOn(), c.sound);
    EXPECT_EQ(Watch(500), c.frames);
    EXPECT_EQ(p.wall[place].bUsed, c.wallTaken ? 0 : 1);
  }
}

// The server's time-out is the local expiry: the clock stops at 0 and stays
// there, and expires once.
TEST_F(ClockTest, TheServersTimeOutStopsTheClockAtZero) {
  app.info.GetOptionRecord()[39] = 8;
  table.StartTurnClock();
  table.SetClockSeconds(5);
  table.OnTurnTimeout(nullptr, 0);
  EXPECT_EQ(table.expiries, 1);
  EXPECT_EQ(table.GetClockSeconds(), 0);
  Time(10000);
  EXPECT_EQ(table.GetClockSeconds(), 0);
  EXPECT_EQ(table.expiries, 1);
}

}  // namespace
}  // namespace table_harness
