// The GDI table's end of a hand, turn time-out and end of a local operation.
#include <gtest/gtest.h>

#include <algorithm>

#include "client/seats/game_info.h"
#include "rules/records.h"
#include "tests/table/v1_doubles.h"

namespace {

using table_v1_test::V1Table;

// Checks the order of steps in OnGameResult, OnTurnTimeout and EndLocalOperation. The overridden
// steps append a line to one shared call list instead of doing their work, so a single comparison
// covers order, arguments and the absence of further steps. Input reaches the table through the
// result record inside info, the clock seconds, pointTo and the hand and shown places, and has to
// be set before the handler runs.
class HandlerTable : public V1Table {
 public:
  CMJAppGameInfo info;
  int seconds = 5;
  int discardsLeft = 0;

  CMJAppGameInfo* GetGameInfo() override { return &info; }
  // Chairs 1, 2 and 3 land on views 0, 1 and 2: chair 2 gives (2 + 3) % 4 = 1. The result record
  // is indexed by chair, the expected calls by view.
  int ChairToSeat(int chair) override { return (chair + 3) % 4; }  // local chair 0 at the bottom
  void HideOperateBar(int show) override { Rec("HideBar", show); }
  void ShowOperateButton(int button, int show) override { Rec("Button " + std::to_string(button), show); }
  void ClearSelectionMarks() override { Rec("ClearMarks"); }
  void DrawShownTile(int seat) override { Rec("DrawShown", seat); }
  void RemoveFromTileList(int* /*list*/, int tile) override { Rec("RemoveFromList", tile); }
  void LayDownHand(int seat, const int* list) override { Rec("LayDownHand " + std::to_string(seat), list[0]); }
  void LayDownHandWithDrawn(int seat, const int*) override { Rec("LayDownHandWithDrawn", seat); }
  void LayWinningTile(int seat, int tile) override { Rec("LayWinning " + std::to_string(seat), tile); }
  void KillTurnTimers() override { Rec("KillTimers"); }
  void SetPendingOperation(int op) override { Rec("Pending", op); }
  int GetClockSeconds() override { return seconds; }
  void SetClockSeconds(int s) override { Rec("Seconds", s); }
  void OnClockExpired() override { Rec("Expired"); }
  GameResultRecord& Result() { return *reinterpret_cast<GameResultRecord*>(info.GetResultRecord()); }
};

TEST(V1Handlers, ResultPlaysItsSoundAlwaysAndMarksTheWinnersShownPlace) {
  HandlerTable t;
  GameResultRecord& r = t.Result();
  r.nResultFlags = 0x2000000;
  r.nWinner[2] = 1;  // chair 2: view 1
  r.nWinningTile = 40;
  // A face list ends at -1, so the hands are cleared first; chairs 2 and 3 then hold one tile each
  // and the others none.
  for (auto& hand : r.nHands) std::fill(std::begin(hand), std::end(hand), -1);
  r.nHands[2][0] = 12;
  r.nHands[3][0] = 33;
  t.Hand(0)[0].bUsed = 1;  // chair 1 holds a drawn tile
  t.OnGameResult(nullptr, 0);
  // Chairs are taken from 0 to 3, which gives views 3, 0, 1, 2. Only for the winner is the winning
  // tile taken out of the list before the hand is laid down, then laid separately.
  const std::vector<std::string> want = {
      "Wave 29106/0", "HideBar 0",   "ClearMarks",        "LayDownHand 3 -1",     "LayoutSeat 3",
      "LayDownHandWithDrawn 0",      "LayoutSeat 0",      "DrawShown 1",          "RemoveFromList 40",
      "LayDownHand 1 12",            "LayWinning 1 40",   "LayoutSeat 1",         "LayDownHand 2 33",
      "LayoutSeat 2"};
  EXPECT_EQ(t.calls, want);
  EXPECT_EQ(t.Places().shown[1].bUsed, 1);
  EXPECT_EQ(t.Places().shown[1].bWinMark, 1);
  EXPECT_EQ(t.Places().shown[2].bWinMark, 0);

  // A drawn hand plays the same sound.
  HandlerTable drawn;
  drawn.OnGameResult(nullptr, 0);
  ASSERT_FALSE(drawn.calls.empty());
  EXPECT_EQ(drawn.calls.front(), "Wave 29106/0");
}

TEST(V1Handlers, TurnTimeoutExpiresOnlyTheOwnRunningClockAfterALeftDiscard) {
  // Each later row breaks a single condition of the first, so a failing row names the check that
  // was lost.
  struct Case {
    const char* what;
    int pointTo, seconds, leftShown;
    bool expires;
  } cases[] = {
      {"own turn, seconds left, left seat's tile shown", 6, 5, 1, true},
      {"another seat's turn", 0, 5, 1, false},
      {"no seconds left", 6, 0, 1, false},
      {"nothing shown by the left seat", 6, 5, 0, false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    HandlerTable t;
    t.pointTo = c.pointTo;
    t.seconds = c.seconds;
    t.Places().shown[0].bUsed = c.leftShown;
    t.OnTurnTimeout(nullptr, 0);
    std::vector<std::string> want = {"KillTimers"};
    if (c.expires) want.insert(want.end(), {"Pending 0", "Seconds 0", "Expired"});
    EXPECT_EQ(t.calls, want);
  }
}

TEST(V1Handlers, EndOfALocalOperationKeepsTheHuButton) {
  HandlerTable t;
  t.EndLocalOperation();
  // Button 4 gets no call, which is how the list shows that it stays.
  EXPECT_EQ(t.calls, (std::vector<std::string>{"Button 1 0", "Button 2 0", "Button 3 0", "Button 5 0", "Pending 0",
                                               "ClearMarks", "LayoutSeat 3"}));
}

}  // namespace
