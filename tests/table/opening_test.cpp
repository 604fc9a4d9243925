// The opening of a hand on the manual clock: the dice's actions and what they
// show, the steps from the dice to play with and without flowers, a new start
// during the opening, the flower places and their sprites, the turn controls.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/actions.h"
#include "engine/core/entity.h"
#include "engine/core/kinds.h"
#include "engine/core/world.h"
#include "engine/render/kind_data.h"
#include "platform/kernel/clock.h"
#include "table/dice_opening.h"
#include "tests/table/table_harness.h"
#include "tools/asset_builder/patch.h"

namespace table_harness {
namespace {

using Steps = std::vector<std::pair<std::string, DWORD>>;

class OpeningTable : public MahjongVariantTable {
 public:
  Steps steps;  // what ran, with the clock's time
  std::vector<std::pair<UINT, UINT>> waves;  // id, flags
  void Step(const std::string& what) { steps.emplace_back(what, GetTickCount()); }
  void NewHand() { ++m_nHandGeneration; }

  INT OnSystemControl(UINT id, UINT_PTR parameter, UINT target) override {
    Step("message " + std::to_string(id));
    return MahjongVariantTable::OnSystemControl(id, parameter, target);
  }
  void OnDiceDone() override {
    Step("dice done");
    MahjongVariantTable::OnDiceDone();
  }
  void ShowOpeningFlowers() override {
    Step("flowers");
    MahjongVariantTable::ShowOpeningFlowers();
  }
  void DrawFlowers(int seat) override {
    Step("draw flowers " + std::to_string(seat));
    MahjongVariantTable::DrawFlowers(seat);
  }
  void OnOpeningDone() override { Step("play"); }
  void PlayWaveResource(UINT id, UINT flags) override { waves.emplace_back(id, flags); }
  // The flower sound of the opening (the deal plays the same id with flags 1).
  long FlowerSounds() const { return std::count(waves.begin(), waves.end(), std::pair<UINT, UINT>(29103, 5)); }
};

class Opening : public TableHarness {
 protected:
  void SetUp() override {
    TableHarness::SetUp();
    ASSERT_TRUE(HaveAssets());
    ASSERT_TRUE(StartClassic(&table));
    Options()[11] = 0;  // the local player deals: view position 3
    table.steps.clear();  // the start's own redraw
  }
  int* Options() { return app.info.GetOptionRecord(); }
  void Dice(int d1, int d2, int d3, int d4) {
    Options()[23] = d1, Options()[24] = d2, Options()[25] = d3, Options()[26] = d4;
  }
  // The game start's table steps without the enter reply's flowers: the
  // reset, a new hand and the dice.
  void StartHand() {
    table.ResetTable();
    table.NewHand();
    table.RollDice();
  }
  // The times of the steps named `what`, from `from` on.
  std::vector<DWORD> TimesOf(const std::string& what, DWORD from = 0) const {
    std::vector<DWORD> times;
    for (const auto& [step, time] : table.steps)
      if (step == what && time >= from) times.push_back(time);
    return times;
  }
  // The actions made after the counter stood at `before`, in order.
  std::vector<const ApplyRecord*> ActionsSince(UINT before) {
    World& world = table.GetSceneWorld();
    std::vector<const ApplyRecord*> out;
    for (UINT id = before + 1; id < before + 40; ++id)
      if (const ApplyRecord* r = world.FindAction(id)) out.push_back(r);
    return out;
  }

  OpeningTable table;
};

TEST_F(Opening, TheDiceActionsOfOneAndTwoThrows) {
  struct Action {
    int die;
    ActionCallback callback;
    int sequence;  // 0 = A, 1 = B
    int interval;
    UINT message;
  };
  struct Case {
    int dice[4];
    std::vector<Action> actions;
    int sequences[4];  // shown by dice 1-4 afterwards; 0 = the one it had
  };
  const Case cases[] = {
      {{3, 5, 0, 0},
       {{1, DiceRollTick, 0, 60, 0},
        {2, DiceRollTick, 1, 60, 0},
        {1, DiceHoldTick, 0, 30, 0},
        {2, DiceHoldTick, 1, 30, 210002}},
       {3, 11, 0, 0}},
      {{2, 6, 4, 1},
       {{1, DiceRollTick, 0, 60, 0},
        {2, DiceRollTick, 1, 60, 0},
        {1, DiceHoldTick, 0, 30, 0},
        {2, DiceHoldTick, 1, 30, 0},
        {3, DiceRollTick, 0, 60, 0},
        {4, DiceRollTick, 1, 60, 0},
        {3, DiceHoldTick, 0, 30, 0},
        {4, DiceHoldTick, 1, 30, 210002}},
       {2, 12, 4, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("dice " + std::to_string(c.dice[0]) + std::to_string(c.dice[1]) + std::to_string(c.dice[2]) +
                 std::to_string(c.dice[3]));
    const FrameSequence* before[4];
    for (int d = 0; d < 4; ++d) before[d] = SequenceEntity(*table.GetDie(d + 1)).Data()->head;
    Dice(c.dice[0], c.dice[1], c.dice[2], c.dice[3]);
    table.NewHand();
    const UINT last = table.GetSceneWorld().NewApplyId();
    table.RollDice();
    const auto actions = ActionsSince(last);
    ASSERT_EQ(actions.size(), c.actions.size());
    for (size_t i = 0; i < actions.size(); ++i) {
      SCOPED_TRACE("action " + std::to_string(i));
      const Action& want = c.actions[i];
      EXPECT_EQ(actions[i]->targetId, table.GetDie(want.die)->GetId());
      EXPECT_EQ(actions[i]->callback, want.callback);
      EXPECT_EQ(actions[i]->sequence, table.GetDiceEvent(want.sequence));
      EXPECT_EQ(actions[i]->header.Int(AW_INTERVAL), want.interval);
      EXPECT_EQ(static_cast<UINT>(actions[i]->header.Int(AW_MESSAGE)), want.message);
      if (want.message) {
        EXPECT_EQ(actions[i]->header.Int(AW_PARAMETER), table.GetHandGeneration());
      }
    }
    for (int d = 0; d < 4; ++d) {
      Entity* die = table.GetDie(d + 1);
      const FrameSequence* expected = c.sequences[d] ? table.GetDiceSequence(c.sequences[d]) : before[d];
      EXPECT_EQ(SequenceEntity(*die).Data()->head, expected) << "die " << d + 1;
      const RECT pos{die->GetX(), die->GetY(), 0, 0};
      RECT r{};
      table.GetDiceRect(&r);
      EXPECT_EQ(pos.left, r.left + (d % 2 == 0 ? 53 : 159));
      EXPECT_EQ(pos.top, r.top + 49);
    }
    Time(8000);  // let the chain end before the next case
  }
}

TEST_F(Opening, DiceOutsideOneToSixKeepTheirSequence) {
  const FrameSequence* before = SequenceEntity(*table.GetDie(1)).Data()->head;
  Dice(9, 2, 0, 0);
  table.RollDice();
  EXPECT_EQ(SequenceEntity(*table.GetDie(1)).Data()->head, before);
  EXPECT_EQ(SequenceEntity(*table.GetDie(2)).Data()->head, table.GetDiceSequence(8));
  // Die 3's value of 7 does not make a second throw.
  Dice(1, 2, 7, 3);
  const UINT last = table.GetSceneWorld().NewApplyId();
  table.RollDice();
  EXPECT_EQ(ActionsSince(last).size(), 4u);
}

// What the screen shows: the first pair rolls and stays, disappears after a
// second, then the second pair rolls in the same places; the deal follows.
TEST_F(Opening, TwoThrowsShowOnePairAfterTheOther) {
  Dice(2, 6, 4, 1);
  const DWORD t0 = GetTickCount();
  StartHand();
  Entity* d1 = table.GetDie(1);
  Entity* d3 = table.GetDie(3);
  Time(300);
  EXPECT_TRUE(d1->IsVisible());
  EXPECT_FALSE(d3->IsVisible());
  Time(600);  // rolled out: the last frame stays
  EXPECT_TRUE(d1->IsVisible());
  const SequenceData* s1 = SequenceEntity(*d1).Data();
  EXPECT_TRUE(s1->shown);
  EXPECT_EQ(s1->sourceX, 106 * 8);
  EXPECT_TRUE(TimesOf("dice done").empty());
  Time(900);  // held for a second, then gone; the second pair rolls
  EXPECT_FALSE(d1->IsVisible());
  EXPECT_TRUE(d3->IsVisible());
  EXPECT_EQ(d3->GetX(), d1->GetX());
  Time(1800);
  EXPECT_FALSE(d3->IsVisible());
  const auto done = TimesOf("dice done");
  ASSERT_EQ(done.size(), 1u);
  EXPECT_GT(done[0] - t0, 3000u);
  EXPECT_LT(done[0] - t0, 3600u);
}

TEST_F(Opening, FlowersAtTheBankerAndOneMoreSeat) {
  Dice(3, 5, 0, 0);
  StartHand();
  table.AddFlower(3, 136);
  table.AddFlower(0, 137);
  table.AddFlower(0, 138);
  Time(6000);
  const auto flowers = TimesOf("flowers");
  ASSERT_EQ(flowers.size(), 1u);
  const auto drawn3 = TimesOf("draw flowers 3"), drawn0 = TimesOf("draw flowers 0");
  const auto play = TimesOf("play");
  ASSERT_EQ(drawn3.size(), 1u);
  ASSERT_EQ(drawn0.size(), 1u);
  ASSERT_EQ(play.size(), 1u);
  // 0, 300 and 900 ms after the step, each on the frame that ends its wait.
  const DWORD frame = table.GetFrameInterval();
  EXPECT_LE(drawn3[0] - flowers[0], frame);
  EXPECT_EQ(drawn0[0] - drawn3[0], 300u);
  EXPECT_EQ(play[0] - drawn3[0], 900u);
  EXPECT_TRUE(TimesOf("draw flowers 1").empty());
  EXPECT_TRUE(TimesOf("draw flowers 2").empty());
  EXPECT_EQ(table.FlowerSounds(), 2);
  // The flower at seat 0's first place shows its face.
  const TileRecord* flower = Record(AREA_FLOWERS, 0, 0);
  BoundSprite s;
  ASSERT_TRUE(SpriteOf(flower, &s));
  EXPECT_EQ(s.picture, table.GetSkinPicture(PIC_MIDDLE0));
  EXPECT_EQ(s.source.left, table.GetTileFrame(137) * 33);
  EXPECT_EQ(s.source.right - s.source.left, 33);
  EXPECT_EQ(s.source.bottom - s.source.top, 32);
  RECT origin{};
  table.GetFlowerAreaOrigin(0, &origin);
  EXPECT_EQ(s.centre.x, origin.left + flower->nX + 33 / 2 + 1);
  EXPECT_EQ(s.centre.y, origin.top + flower->nY + 32 / 2 + 1);
  Frames(2);
  const uint32_t pixel = PanePixel(s.centre.x - 1, s.centre.y - 1);
  EXPECT_EQ(assets::FrameOfPatch(RGB((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF)),
            table.GetTileFrame(137));
}

TEST_F(Opening, NoFlowersGoStraightToPlay) {
  Dice(3, 5, 0, 0);
  StartHand();
  Time(6000);
  const auto flowers = TimesOf("flowers"), play = TimesOf("play");
  ASSERT_EQ(flowers.size(), 1u);
  ASSERT_EQ(play.size(), 1u);
  const DWORD frame = table.GetFrameInterval();
  EXPECT_GE(play[0] - flowers[0], 300u);
  EXPECT_LE(play[0] - flowers[0], 300u + frame);
  EXPECT_EQ(table.FlowerSounds(), 0);
}

// A new game start during the opening (the table's own handler): the first
// hand's steps still come, and do nothing.
TEST_F(Opening, AnEarlierHandsStepsDoNothing) {
  struct Case {
    const char* when;
    DWORD after;  // ms after the first start
  };
  const Case cases[] = {{"during the dice", 800}, {"during the deal", 2400}, {"during the flowers", 3900}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.when);
    Dice(3, 5, 0, 0);
    table.OnGameStart();
    table.AddFlower(3, 136);
    table.AddFlower(2, 139);
    Time(c.after);
    const DWORD restart = GetTickCount();
    table.OnGameStart();
    table.AddFlower(1, 140);
    Time(9000);
    EXPECT_EQ(TimesOf("dice done", restart).size(), 1u);
    const auto flowers = TimesOf("flowers", restart);
    ASSERT_EQ(flowers.size(), 1u);
    EXPECT_EQ(TimesOf("play", restart).size(), 1u);
    // Only the second hand's flowers are drawn after the restart.
    for (int seat : {3, 2}) EXPECT_TRUE(TimesOf("draw flowers " + std::to_string(seat), restart).empty());
    EXPECT_EQ(TimesOf("draw flowers 1", restart).size(), 1u);
    table.steps.clear();
  }
}

TEST_F(Opening, DrawingFlowersTwiceBindsNoSecondSprite) {
  table.ResetTable();
  for (int i = 0; i < 10; ++i) table.AddFlower(2, 136 + i % 8);
  EXPECT_EQ(table.CountFlowers(2), 8) << "a full row stores nothing more";
  EXPECT_EQ(Record(AREA_FLOWERS, 2, 8)->bUsed, 0);
  table.DrawFlowers(2);
  int ids[8];
  for (int i = 0; i < 8; ++i) {
    ids[i] = Record(AREA_FLOWERS, 2, i)->nObject;
    EXPECT_NE(ids[i], 0);
  }
  table.DrawFlowers(2);
  int bound = 0;
  for (int i = 1; i < kTileEntities; ++i) bound += table.TileEntities()[i].kind == AREA_FLOWERS ? 1 : 0;
  EXPECT_EQ(bound, 8);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(Record(AREA_FLOWERS, 2, i)->nObject, ids[i]);
}

// The dice's sequences are the table's; ending the table after no hand, one
// throw or two throws (mid-roll) frees each once.
class DiceShutdown : public Opening, public ::testing::WithParamInterface<int> {};

TEST_P(DiceShutdown, EndsCleanly) {
  const int throws = GetParam();
  if (throws == 1) Dice(3, 5, 0, 0);
  if (throws == 2) Dice(2, 6, 4, 1);
  if (throws > 0) {
    StartHand();
    Time(throws == 1 ? 5000 : 2000);
  }
  EXPECT_NE(table.GetDiceSequence(12), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Throws, DiceShutdown, ::testing::Values(0, 1, 2));

}  // namespace
}  // namespace table_harness

namespace table_harness {
namespace {

class ScriptedStart : public ClassicTableHarness {
 protected:
  int FrameAt(const TileRecord* record) {
    BoundSprite s;
    if (!SpriteOf(record, &s)) return -2;
    const uint32_t pixel = PanePixel(s.centre.x - 1, s.centre.y - 1);
    return assets::FrameOfPatch(RGB((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF));
  }
  MahjongVariantTable table;
};

// Chair 0 deals (its fourteenth tile comes with its first draw) and has a
// flower, chair 1 (the left seat) has a
// flower; the joker indicator lies face up in the right-hand wall.
TEST_F(ScriptedStart, AfterTheOpeningTheTableShowsWallHandsAndFlowers) {
  ASSERT_TRUE(Serve(
      "expect GAME_CHECK_VERSION len=0\n"
      "reply MJ_RESULT_OK record=version\n"
      "expect GAME_ENTER len=208 reply=1\n"
      "reply GAME_ENTER_OK record=enter state=0\n"
      "send GAME_STARTED record=start banker=0 turn=0 dice=3,5,0,0 wallstart=20 i33=100 i36=33 i37=2 i38=74 "
      "handcounts=13,13,13,13 hand=0,4,8,12,16,20,24,28,32,40,50,60,70 i85=136 i121=137 flowercounts=1,1,0,0\n"
      "wait 50\n"));
  // The start record reaches the game information through the dispatch
  // before the pane exists; the table's game start follows once it runs.
  ASSERT_TRUE(PumpUntil(1)) << ServerDump();
  ASSERT_TRUE(StartTable(&table));
  table.OnGameStart();
  Time(8000);
  Frames(2);
  // The wall: the head's 54 tiles and the tail's two are gone, the rest stand.
  int standing = 0;
  for (int i = 0; i < 136; ++i) standing += Record(AREA_WALL, 0, i)->nObject != 0 ? 1 : 0;
  EXPECT_EQ(standing, 136 - 54 - 2);
  EXPECT_EQ(Record(AREA_WALL, 0, 20)->nObject, 0);
  EXPECT_EQ(Record(AREA_WALL, 0, 18)->nObject, 0);
  EXPECT_EQ(FrameAt(Record(AREA_WALL, 0, 100)), table.GetTileFrame(33));
  // The local hand face up, the others standing face down.
  const int hand[] = {0, 4, 8, 12, 16, 20, 24, 28, 32, 40, 50, 60, 70};
  std::vector<int> shown, want;
  for (int i = 0; i < kHandPlaces; ++i) {
    const TileRecord* r = Record(AREA_HAND, 3, i);
    if (r->bUsed) shown.push_back(FrameAt(r));
  }
  for (int tile : hand) want.push_back(table.GetTileFrame(tile));
  std::sort(shown.begin(), shown.end());
  std::sort(want.begin(), want.end());
  for (int frame : want) EXPECT_NE(std::find(shown.begin(), shown.end(), frame), shown.end()) << "frame " << frame;
  for (int seat = 0; seat < 3; ++seat) {
    int bound = 0;
    for (int i = 1; i < 14; ++i) bound += Record(AREA_HAND, seat, i)->nObject != 0 ? 1 : 0;
    EXPECT_EQ(bound, 13) << "seat " << seat;
  }
  // The flowers, each in its seat's first place.
  EXPECT_EQ(FrameAt(Record(AREA_FLOWERS, 3, 0)), table.GetTileFrame(136));
  EXPECT_EQ(FrameAt(Record(AREA_FLOWERS, 0, 0)), table.GetTileFrame(137));
}

}  // namespace
}  // namespace table_harness
