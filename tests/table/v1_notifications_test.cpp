// The GDI table's answers to scripted notifications, where they differ from
// the engine table's: the shown tile, the clock, the robbing offer, the own
// hand's sort; the same body checks; and the game start's blocking steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "client/protocol/game_protocol.h"
#include "client/seats/game_info.h"
#include "platform/kernel/clock.h"
#include "platform/skin/testing.h"
#include "platform/user/user.h"
#include "rules/claims.h"
#include "tests/client/app/app_doubles.h"
#include "tests/client/app/app_fixture.h"
#include "tests/table/v1_doubles.h"

namespace {

using table_v1_test::Stand;
using table_v1_test::V1Table;

// The two times differ so that a check of nSecondsLeft tells which option a handler took: 15 after
// a draw or a peng, 8 after a discard.
constexpr int kDiscardTime = 15, kClaimTime = 8;

// Chair 0 is the local player: chairs 1, 2, 3 sit at views 0, 1, 2.
class NoticeTable : public V1Table {
 public:
  CMJAppGameInfo info;
  HWND startButton = nullptr;

  // Options 18 and 39 supply the two time limits. Every wall place starts in use, so a handler
  // that takes a tile from the wall shows as a bUsed that turned 0.
  NoticeTable() {
    info.GetOptionRecord()[18] = kDiscardTime;
    info.GetOptionRecord()[39] = kClaimTime;
    SetSeatCount(4);
    for (auto& place : Places().wall) place.bUsed = 1;
  }
  CMJAppGameInfo* GetGameInfo() override { return &info; }
  int IsHandKnown(int seat) override { return seat == 3; }
  // The double also stores the new direction, so a handler that turns the hand twice starts its
  // second turn where the first ended: "Clock 4>0", then "Clock 0>6".
  void QX_MoveClockHand(int from, int to) override {
    Rec("Clock " + std::to_string(from) + ">" + std::to_string(to));
    Clock().nPointTo = to;
  }
  void KillTurnTimers() override { Rec("KillTimers"); }
  void SetPendingOperation(int op) override { Rec("SetPending", op); }
  void EndLocalOperation() override { Rec("EndLocal"); }
  void PlayNamedSound(int seat, const char* name) override { Rec("Voice " + std::to_string(seat) + " " + name); }
  void PlayTileSound(int seat, int tile) override { Rec("TileSound " + std::to_string(seat), tile); }
  void RemoveHandTile(int seat, int tile) override { Rec("Remove " + std::to_string(seat), tile); }
  void SortDrawnTileIn(int seat) override { Rec("SortDrawnIn", seat); }
  void DrawShownTile(int seat) override { Rec("DrawShown", seat); }
  void DrawDiscards(int seat) override { Rec("DrawDiscards", seat); }
  void DrawWall() override { Rec("DrawWall"); }
  void ShowOperateButton(int button, int show) override {
    Rec("Button " + std::to_string(button) + "/" + std::to_string(show));
  }
  void PlacePeng(int seat, const void*) override { Rec("PlacePeng", seat); }
  void PlaceAddedKong(int seat, const void*) override { Rec("PlaceAddedKong", seat); }
  void PlaceConcealedKong(int seat, const void*) override { Rec("PlaceConcealedKong", seat); }
  void PlaceExposedKong(int seat, const void*) override { Rec("PlaceExposedKong", seat); }
  // The list ends at -1 or after 32 entries, whichever comes first. Tiles are only written into
  // the record, so the hand's places stay as the test set them.
  void SetHandTiles(int seat, const int* list) override {
    std::string s = "SetHandTiles " + std::to_string(seat) + ":";
    for (int i = 0; i < 32 && list[i] != -1; ++i) s += " " + std::to_string(list[i]);
    Rec(s);
  }
  // The game start's steps.
  HWND V1StartButton() override { return startButton; }
  void ResetTable() override { Rec("ResetTable"); }
  void RestoreFlowers() override { Rec("RestoreFlowers"); }
  void RestoreOwnHand() override { Rec("RestoreOwnHand"); }
  void RollDice() override { Rec("RollDice"); }
  void DealHands() override { Rec("DealHands"); }
  void PrepareTurnControls() override { Rec("PrepareTurnControls"); }
  void StartTurnClock() override { Rec("StartTurnClock"); }
};

class V1Notifications : public client_test::AppFixture {
 protected:
  // Lines of the table's daily log, all days.
  int LogLines() const {
    // Counting over every file whose name starts with "Game" keeps a before-and-after difference
    // right even when a new day's file begins between the two counts.
    int lines = 0;
    for (const auto& entry : std::filesystem::directory_iterator(Path("bin"))) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("Game", 0) != 0) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      std::string line;
      while (std::getline(in, line)) ++lines;
    }
    return lines;
  }
  // Makes chair 0 the local one, on which the mapping of chairs to views rests. app_ is declared
  // before t_, so it is built before the table and destroyed after it.
  struct LocalApp : client_test::TestApp {
    LocalApp() { m_nChairNo = 0; }
  } app_;
  NoticeTable t_;
};

// Builds the shortest discard body the handler accepts: 22 integers, the chair at 1 and the tile
// at 21. The claim flags start at 6 with chair 0 and stay 0 unless a test sets them.
std::vector<int32_t> Discard(int chair, int tile) {
  std::vector<int32_t> b(22, 0);
  b[1] = chair;
  b[21] = tile;
  return b;
}

// Chair 2 (view 1) discards tile 57; the local hand holds two of its copies
// and the server lets the local chair peng, win or pass.
TEST_F(V1Notifications, ADiscardKeepsTheShownFaceStateAndOffersTheClaimsTheServerAllows) {
  // These values are planted for the handler either to leave alone (nShow) or to clear: the
  // discarder's drawn-tile place 0, the countdown flag and a pending operation.
  t_.Places().shown[1].nShow = 0;
  t_.Places().hands[1][0].bUsed = 1;
  t_.Clock().bCountdownSound = 1;
  t_.Clock().nPending = OP_KONG;
  Stand(t_.Hand(3)[1], 39, 0);
  Stand(t_.Hand(3)[2], 20, 42);
  Stand(t_.Hand(3)[3], 48, 84);
  auto body = Discard(2, 57);
  body[6] = CLAIM_PUNG | CLAIM_WIN | 0x20;  // the local chair's claim flags
  body[7] = CLAIM_PUNG;                     // chair 1, view 0, may only peng: not contested
  t_.OnTileDiscarded(body.data(), body.size() * 4);
  // The whole sequence is compared, order included. The clock turns to 0, the position of view 0,
  // which follows the discarder's view 1. Buttons 1, 4 and 5 answer the local chair's three flags;
  // 2 and 3 are hidden explicitly.
  const std::vector<std::string> want = {"KillTimers", "Wave 29103/0", "TileSound 1 57", "LayoutSeat 1",
                                         "DrawShown 1", "Clock 2>0",   "Button 1/1",     "Button 2/0",
                                         "Button 3/0",  "Button 4/1",  "Button 5/1"};
  EXPECT_EQ(t_.calls, want);
  const TileRecord& shown = t_.Places().shown[1];
  EXPECT_EQ(shown.bUsed, 1);
  EXPECT_EQ(shown.nFace, 57);
  EXPECT_EQ(shown.nShow, 0);
  EXPECT_EQ(t_.Clock().nPending, OP_NONE);
  EXPECT_EQ(t_.Clock().nSecondsLeft, kClaimTime);
  EXPECT_EQ(t_.Clock().bCountdownSound, 0);
  EXPECT_EQ(t_.Places().hands[1][0].bUsed, 0);
  // Both standing copies, 39 and 48, become candidates in hand order and 20 is passed over. The
  // option keeps the discarder's chair, 2, not its view.
  const ClaimOption* peng = t_.GetClaimOption(CLAIM_REC_PENG);
  EXPECT_EQ(peng->nChair, 2);
  EXPECT_EQ(peng->nTile, 57);
  EXPECT_EQ(peng->nCount, 2);
  EXPECT_EQ(peng->candidates[0], 39);
  EXPECT_EQ(peng->candidates[1], 48);
  EXPECT_EQ(peng->nContested, 0);
  EXPECT_EQ(t_.GetClaimOption(CLAIM_REC_KONG)->nCount, 0) << "two copies make no kong";

  // Another seat that may win on the tile (chair 3, view 2) contests the peng.
  t_.calls.clear();
  body[9] = CLAIM_WIN;
  t_.OnTileDiscarded(body.data(), body.size() * 4);
  EXPECT_EQ(t_.GetClaimOption(CLAIM_REC_PENG)->nContested, 1);
}

// The place's old face goes to the discards even after a claim took it.
TEST_F(V1Notifications, ADrawMovesThePreviousSeatsShownPlaceEvenWhenItIsNotInUse) {
  TileRecord& shown = t_.Places().shown[1];
  // The place is marked unused yet still holds face 77. A handler that tested bUsed before moving
  // the tile would leave the discards without it.
  shown.bUsed = 0;
  shown.nFace = 77;
  const int32_t body[3] = {1, 55, 30};  // chair 1: view 0, whose previous seat is view 1
  // The draw takes its starting direction from the clock query, which answers this value, hence
  // "Clock 2>0"; a peng or a flower uses the stored nPointTo instead.
  t_.pointTo = 2;
  t_.OnTileDrawn(body, sizeof body);
  const std::vector<std::string> want = {"KillTimers", "DrawShown 1", "Wave 29104/17", "DrawDiscards 1",
                                         "LayoutSeat 0", "Clock 2>0",  "DrawWall",      "EndLocal"};
  EXPECT_EQ(t_.calls, want);
  EXPECT_EQ(t_.Places().discards[1][0].bUsed, 1);
  EXPECT_EQ(t_.Places().discards[1][0].nFace, 77);
  EXPECT_EQ(t_.Places().hands[0][0].bUsed, 1);
  EXPECT_EQ(t_.Places().wall[30].bUsed, 0);
  EXPECT_EQ(t_.Clock().nSecondsLeft, kDiscardTime);
}

TEST_F(V1Notifications, KongsLeaveTheClockOrAddThreeSeconds) {
  // A declared added kong the local player may rob: the hu button only, the clock as it was.
  t_.Clock().nSecondsLeft = 5;
  // Place 2 is the tile, place 3 the kind that ends up in nRobKind, and 0x08 at place 4 is the
  // flag that lets the local chair win.
  int32_t called[8] = {1, 1, 40, 2, 0x08, 0, 0, 0};
  t_.OnKongCalled(called, sizeof called);
  EXPECT_EQ(t_.calls, (std::vector<std::string>{"Voice 0 gang2", "Button 4/1"}));
  const ClaimOption* hu = t_.GetClaimOption(CLAIM_REC_HU);
  EXPECT_EQ(hu->bAllowed, 1);
  EXPECT_EQ(hu->nRobKind, 2);
  EXPECT_EQ(hu->nTile, 40);
  EXPECT_EQ(t_.Clock().nSecondsLeft, 5);
  t_.calls.clear();
  called[3] = 1;
  called[4] = 0;
  t_.OnKongCalled(called, sizeof called);
  EXPECT_EQ(t_.calls, std::vector<std::string>{"Voice 0 gang2"});
  EXPECT_EQ(t_.Clock().nSecondsLeft, 5);

  // Each kong starts from 5 seconds. An added or a concealed one ends at 8, three more, while an
  // exposed one starts the discard time of 15 afresh.
  struct Case {
    int id;
    std::string place;
    int secondsAfter;
  } made[] = {
      {MJ_ADDED_KONG_MADE, "PlaceAddedKong 0", 8},
      {MJ_CONCEALED_KONG_MADE, "PlaceConcealedKong 0", 8},
      {MJ_EXPOSED_KONG_MADE, "PlaceExposedKong 0", kDiscardTime},
  };
  for (const auto& c : made) {
    SCOPED_TRACE(c.place);
    t_.calls.clear();
    // State is set again for each kind because the previous pass changed it: the seconds and the
    // direction moved and wall place 31 was freed.
    t_.Clock().nSecondsLeft = 5;
    t_.Clock().nPointTo = 4;
    t_.Places().wall[31].bUsed = 1;
    int32_t body[16] = {0, 0, 0, 1, 2, 40, 41, 42, 43, 0, 0, 31};
    t_.OnKongMade(c.id, body, sizeof body);
    // An assertion, not an expectation, because back() below needs a non-empty list.
    ASSERT_FALSE(t_.calls.empty());
    EXPECT_NE(std::find(t_.calls.begin(), t_.calls.end(), c.place), t_.calls.end());
    EXPECT_EQ(t_.calls.back(), "EndLocal");
    EXPECT_EQ(t_.Clock().nSecondsLeft, c.secondsAfter);
    EXPECT_EQ(t_.Places().wall[31].bUsed, 0);
  }
}

TEST_F(V1Notifications, AMadePengTurnsTheClockFromItsStoredDirection) {
  // Stored direction and query answer are set apart on purpose: taking the query's 0 would record
  // "Clock 0>0" instead of "Clock 4>0".
  t_.Clock().nPointTo = 4;
  t_.pointTo = 0;  // what the clock query would answer; never asked
  t_.Places().shown[1].bUsed = 1;
  const int32_t body[8] = {0, 0, 0, 1, 2, 40, 41, 42};  // view 0 takes view 1's discard
  t_.OnPengMade(body, sizeof body);
  const std::vector<std::string> want = {"KillTimers", "PlacePeng 0", "LayoutSeat 0", "DrawShown 1", "Clock 4>0",
                                         "EndLocal"};
  EXPECT_EQ(t_.calls, want);
  EXPECT_EQ(t_.Places().shown[1].bUsed, 0);
  EXPECT_EQ(t_.Clock().nSecondsLeft, kDiscardTime);
}

TEST_F(V1Notifications, AFlowerTurnsTheClockFromItsStoredDirectionToo) {
  t_.Clock().nPointTo = 4;
  t_.pointTo = 0;
  const int32_t body[7] = {0, 0, 0, 1, 140, -1, 0};  // view 0, no replacement: the turn passes on
  t_.OnFlowerReplaced(body, sizeof body);
  // Two turns in one handler: to 0 for view 0, which laid the flower, then from there to 6 for
  // view 3, next in order.
  const std::vector<std::string> want = {"KillTimers", "Voice 0 hua1", "Clock 4>0", "Clock 0>6"};
  EXPECT_EQ(t_.calls, want);
  EXPECT_EQ(t_.Clock().nSecondsLeft, kClaimTime);
}

TEST_F(V1Notifications, TheOwnHandIsSortedWithoutAnimation) {
  // This record gives the sort its end: the body deals three tiles, yet the sort runs over 1..5,
  // because the SetHandTiles double fills nothing in.
  Stand(t_.Hand(3)[5], 9, 0);
  int32_t body[35] = {0, 0, 3, 9, 50, 12};
  t_.OnOwnHand(body, sizeof body);
  EXPECT_EQ(t_.calls, (std::vector<std::string>{"SetHandTiles 3: 9 50 12", "SortHand 1..5", "LayoutSeat 3",
                                               "Wave 29102/0"}));
  t_.calls.clear();
  body[1] = 2;  // another chair's hand
  t_.OnOwnHand(body, sizeof body);
  EXPECT_TRUE(t_.calls.empty());
}

// Each body has one defect: the last integer missing, or a chair, tile or wall place out of range.
// The handler must then change nothing in the tile areas or the clock and write exactly one log
// line.
TEST_F(V1Notifications, HostileBodiesLeaveTheTableAloneWithALogLine) {
  struct Case {
    const char* name;
    int id;
    std::vector<int32_t> body;
  } cases[] = {
      {"short discard", MJ_TILE_DISCARDED, std::vector<int32_t>(21, 0)},
      {"discard chair 9", MJ_TILE_DISCARDED, Discard(9, 55)},
      {"discard tile 500", MJ_TILE_DISCARDED, Discard(2, 500)},
      {"draw wall place 300", MJ_TILE_DRAWN, {2, 55, 300}},
      {"short peng", MJ_PENG_MADE, {0, 0, 0, 1, 2, 40, 41}},
      {"peng chair 9", MJ_PENG_MADE, {0, 0, 0, 9, 2, 40, 41, 42}},
      {"short kong call", MJ_KONG_CALLED, {1, 1, 40, 2, 8, 0, 0}},
      {"kong call tile 500", MJ_KONG_CALLED, {1, 1, 500, 2, 8, 0, 0, 0}},
      {"kong wall place 300", MJ_ADDED_KONG_MADE, {0, 0, 0, 1, 2, 40, 41, 42, 43, 0, 0, 300}},
      {"own hand tile 500", MJ_OWN_HAND, {0, 0, 2, 9, 500}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TileAreas before;
    std::memcpy(&before, &t_.Places(), sizeof before);
    const TurnClock clock = t_.Clock();
    const int lines = LogLines();
    t_.calls.clear();
    std::vector<int32_t> body = c.body;  // exactly the body's bytes on the heap
    const size_t length = body.size() * sizeof(int32_t);
    // An id added to the table above needs a case here; without one nothing is called and the
    // log-line check fails.
    switch (c.id) {
      case MJ_TILE_DISCARDED: t_.OnTileDiscarded(body.data(), length); break;
      case MJ_TILE_DRAWN: t_.OnTileDrawn(body.data(), length); break;
      case MJ_PENG_MADE: t_.OnPengMade(body.data(), length); break;
      case MJ_KONG_CALLED: t_.OnKongCalled(body.data(), length); break;
      case MJ_ADDED_KONG_MADE: t_.OnKongMade(c.id, body.data(), length); break;
      case MJ_OWN_HAND: t_.OnOwnHand(body.data(), length); break;
    }
    EXPECT_EQ(0, std::memcmp(&before, &t_.Places(), sizeof before));
    EXPECT_EQ(0, std::memcmp(&clock, &t_.Clock(), sizeof clock));
    EXPECT_EQ(LogLines(), lines + 1);
    // Stopping the timers before the body is checked is tolerated; another recorded call means the
    // handler acted on a bad body.
    for (const auto& call : t_.calls) EXPECT_EQ(call, "KillTimers");
  }
}

// ---- the game start ----

class V1GameStart : public V1Notifications {
 protected:
  // A real visible window serves as the start button, so its hiding can be seen through the window
  // functions. Earlier skin calls are dropped, which leaves the list to the test itself.
  void SetUp() override {
    V1Notifications::SetUp();
    platform::testing::ClearSkinCalls();
    t_.startButton =
        ::CreateWindowExA(0, "Button", "开始", WS_POPUP | WS_VISIBLE, 0, 0, 40, 20, nullptr, nullptr, nullptr, nullptr);
  }
  void TearDown() override {
    ::DestroyWindow(t_.startButton);
    V1Notifications::TearDown();
  }
};

TEST_F(V1GameStart, TheOpeningRunsAtOnceAfterTheStartButtonIsLetGo) {
  const int32_t move[16] = {1, 2, 3};
  // One queued message gives the move log something to lose: the start must empty it and raise the
  // hand generation by exactly one.
  t_.QueueServerMessage(MJ_PENG_MADE, move, sizeof move);
  ASSERT_EQ(t_.GetMoveLog().size(), 1u);
  const int generation = t_.GetHandGeneration();
  t_.info.GetOptionRecord()[36] = -1;  // no joker indicator
  t_.OnGameStart();
  // The seven names are there as soon as OnGameStart returns, with no message loop or clock
  // advance in between, so the opening ran inside that call.
  const std::vector<std::string> want = {"ResetTable", "RestoreFlowers",      "RestoreOwnHand", "RollDice",
                                         "DealHands",  "PrepareTurnControls", "StartTurnClock"};
  EXPECT_EQ(t_.calls, want);
  EXPECT_TRUE(t_.GetMoveLog().empty());
  EXPECT_EQ(t_.GetHandGeneration(), generation + 1);
  EXPECT_FALSE(::IsWindowVisible(t_.startButton));
  std::vector<HWND> unhooked;
  for (const auto& call : platform::testing::SkinCalls())
    if (call.name == "39") unhooked.push_back(call.hwnd);
  EXPECT_EQ(unhooked, std::vector<HWND>{t_.startButton});
  for (const auto& place : t_.Places().wall) ASSERT_EQ(place.bFlash, 0);
}

TEST_F(V1GameStart, AJokerIndicatorFlashesOnlyInsideTheWall) {
  // Option 36 at -1 means no indicator; with 5 here, option 33 is the wall place to flash, 40.
  t_.info.GetOptionRecord()[36] = 5;
  t_.info.GetOptionRecord()[33] = 40;
  t_.OnGameStart();
  EXPECT_EQ(t_.Places().wall[40].bFlash, 1);

  // A fresh table keeps the first one's flash out of the check. Place 400 is past the end of the
  // wall, so nothing may flash.
  NoticeTable outside;
  outside.info.GetOptionRecord()[36] = 5;
  outside.info.GetOptionRecord()[33] = 400;
  outside.OnGameStart();
  for (const auto& place : outside.Places().wall) ASSERT_EQ(place.bFlash, 0);
}

}  // namespace
