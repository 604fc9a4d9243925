// The bar commands on the table in its pane: the kong and chi choices and
// their cancel, hu and its replies, trustee on and off, the sort's pointing
// hand, a looker-on's commands and the ask-to-see button's pause, and start
// with a sent and an unsendable request.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/control.h"
#include "engine/core/engine_memory.h"
#include "engine/core/entity.h"
#include "engine/core/kinds.h"
#include "engine/core/widgets.h"
#include "engine/core/world.h"
#include "engine/render/kind_data.h"
#include "engine/render/renderer.h"
#include "platform/user/testing.h"
#include "tests/common/block_ledger.h"
#include "tests/table/table_harness.h"

namespace table_harness {
namespace {

// The requests and the hand's other pieces recorded, with the replies a test sets.
class CommandTable : public MahjongVariantTable {
 public:
  // One text per recorded call, in the order made. Tests compare the whole list, so a swapped,
  // extra or dropped call fails them; they clear it just before the command under test.
  std::vector<std::string> calls;
  // Reply handed back by both hu requests. DoHu returns TRUE on 10; on 10100 it returns FALSE, and
  // on 210050 it returns FALSE but leaves OP_HU pending.
  int huReply = 10;
  // Answer of RequestKongCall; DoExposedKong is expected to follow only when it is TRUE.
  BOOL kongReply = TRUE;

  void Rec(const std::string& s) { calls.push_back(s); }
  // Writes the state alone, without the mark, the root's click slots or the chat line that
  // OnCmdTrustee brings.
  void SetTrusteeState(int state) { m_nTrustee = state; }
  // A fixed area for the local seat 3 and an empty one for the rest. Its left edge of 100 is the
  // origin for the column the sort test computes: 100 + 13 * 54 = 802.
  void GetSeatAreaRect(int seat, RECT* out) override { *out = seat == 3 ? RECT{100, 560, 900, 657} : RECT{}; }
  // Recorded but not passed on to the base class, as with most overrides here, so the test sees
  // the request for a layout and not its effect.
  void LayoutSeat(int seat) override { Rec("LayoutSeat " + std::to_string(seat)); }
  // Answers 1 without looking at the tiles, so the kong choice does not depend on which hand a
  // test deals. The chow version below does the same.
  int DimAllButKongCandidates() override {
    Rec("DimAllButKongCandidates");
    return 1;
  }
  int DimAllButChowCandidates() override {
    Rec("DimAllButChowCandidates");
    return 1;
  }
  void ClearSelectionMarks() override { Rec("ClearSelectionMarks"); }
  void HideOperateBar(int show) override { Rec("HideOperateBar " + std::to_string(show)); }
  // Records button and flag as "button,show", so "ShowOperateButton 5,0" hides button 5 and "5,1"
  // shows it again.
  void ShowOperateButton(int button, int show) override {
    Rec("ShowOperateButton " + std::to_string(button) + "," + std::to_string(show));
  }
  // Puts the claim code itself into the name, which lets the voice line tell the cases apart: code
  // 2 for a kong on the own turn gives "Voice 3 claim2", code 4 on a discard gives "Voice 3
  // claim4".
  CString ClaimSoundName(int code) override {
    CString s;
    s.Format("claim%d", code);
    return s;
  }
  void PlayNamedSound(int seat, const char* name) override { Rec("Voice " + std::to_string(seat) + " " + name); }
  BOOL RequestPengCall() override {
    Rec("RequestPengCall");
    return TRUE;
  }
  BOOL RequestChiCall() override {
    Rec("RequestChiCall");
    return TRUE;
  }
  BOOL RequestKongCall(int*) override {
    Rec("RequestKongCall");
    return kongReply;
  }
  BOOL RequestPass() override {
    Rec("RequestPass");
    return TRUE;
  }
  // This and RequestSelfDrawnHu return the same reply but record different names, so the list
  // shows which of the two DoHu chose.
  int RequestHu() override {
    Rec("RequestHu");
    return huReply;
  }
  int RequestSelfDrawnHu() override {
    Rec("RequestSelfDrawnHu");
    return huReply;
  }
  int DoPeng() override {
    Rec("DoPeng");
    return 1;
  }
  int DoExposedKong() override {
    Rec("DoExposedKong");
    return 1;
  }
  // Tells the local hand by comparing the pointer with the start of seat 3's row; a pointer into
  // the middle of that row would be recorded as "other". No tile is moved.
  void SortHand(TileRecord* first, int from, int to) override {
    Rec(std::string("SortHand ") + (first == Places().hands[3] ? "local " : "other ") + std::to_string(from) + ".." +
        std::to_string(to));
  }
  // Unlike the other recorders this one also runs the base class, so the sound is still played
  // through the table's own code. The text is "id/flags".
  void PlayWaveResource(UINT id, UINT flags) override {
    Rec("Wave " + std::to_string(id) + "/" + std::to_string(flags));
    MahjongVariantTable::PlayWaveResource(id, flags);
  }
};

// SetUp prepares only the assets. Each test then starts the table itself, because the server
// script differs; one that needs a certain player calls Identity first, and OwnTurn comes after
// Start because it fills the running table's hand.
class CommandTest : public TableHarness {
 protected:
  void SetUp() override {
    TableHarness::SetUp();
    ASSERT_TRUE(HaveAssets());
    UseAssets();
  }
  ::testing::AssertionResult Start(const std::string& script) {
    ::testing::AssertionResult served = Serve(script);
    // Hands back the server's own failure, so the ASSERT_TRUE around Start prints that cause
    // instead of a later one from a table without a server.
    if (!served) return served;
    return StartTable(&table);
  }
  // The local hand: 13 standing tiles and a drawn one, on the own turn.
  void OwnTurn() {
    // Index 0 is the drawn tile and 1 to 13 the standing ones. Faces step by 4 (0, 4, ... 52), so
    // all differ; columns run from right to left, index 0 at 13 * 54 = 702 and index 13 at 0.
    for (int i = 0; i < 14; ++i) {
      TileRecord& r = table.Places().hands[3][i];
      r.bUsed = r.bStand = 1;
      r.nFace = 4 * i;
      r.nX = (13 - i) * 54;
      r.nY = 10;
    }
    // Direction is twice the seat number, so 6 is the local seat 3. The kong and chi commands
    // depend on it: with another direction kong becomes a claim and chi does nothing.
    table.SetClockDirection(6);
    table.calls.clear();
  }
  // Index of the picture cell a button shows, taken from the source offset: an offset of 150 at
  // width 30 is cell 5. It gives -1 when the control, its entity or its picture is missing, or
  // when the width is 0. Visibility plays no part, so hidden buttons can be read too.
  int CellOf(int button) {
    Control* c = table.GetOperateButton(button);
    const PictureData* p = c && c->entity ? PictureEntity(*c->entity).Data() : nullptr;
    return p && p->width ? p->sourceX / p->width : -1;
  }
  // A world point of the bars' layer as the pane's client point.
  LPARAM PanePoint(int wx, int wy) {
    // Two conversions: the renderer turns the one-pixel world rectangle into logical screen
    // coordinates in place, then these are scaled to device pixels.
    RECT r{wx, wy, wx + 1, wy + 1};
    table.GetRenderer()->WorldRectToScreen(4, r);
    const int lw = table.GetLogicalWidth(), dw = table.GetDeviceWidth();
    const int lh = table.GetLogicalHeight(), dh = table.GetDeviceHeight();
    // Multiplying before dividing keeps the integer result exact to the pixel: 400 at logical
    // width 1000 and device width 800 is 320, where dividing first would give 0. A logical size of
    // 0 skips the scaling and avoids a division by zero.
    return MAKELPARAM(lw ? r.left * dw / lw : r.left, lh ? r.top * dh / lh : r.top);
  }
  // The injected move is followed by a frame so that the table has handled it before the caller
  // looks.
  void Move(int wx, int wy) {
    platform::testing::InjectInput(Pane()->GetSafeHwnd(), WM_MOUSEMOVE, 0, PanePoint(wx, wy));
    Frames(1);
  }
  // A left click at a world point, through the pane.
  void Click(int wx, int wy) {
    const LPARAM at = PanePoint(wx, wy);
    HWND pane = Pane()->GetSafeHwnd();
    // The move goes first so that the control under the point is entered before the press, and
    // each message gets its own frame. Only the press carries MK_LBUTTON, since the button is
    // already up in a release.
    for (UINT msg : {WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP}) {
      platform::testing::InjectInput(pane, msg, msg == WM_LBUTTONDOWN ? static_cast<WPARAM>(MK_LBUTTON) : WPARAM{0}, at);
      Frames(1);
    }
    // Time for the messages set off by the release, such as a button's command, to run before the
    // caller checks.
    Frames(2);
  }
  // Counts lines that contain the text anywhere, so a test may pass only the start of a message.
  int LinesWith(const std::string& text) {
    int n = 0;
    for (const std::string& line : ChatLines()) n += line.find(text) != std::string::npos;
    return n;
  }

  CommandTable table;
};

TEST_F(CommandTest, KongAndChiPressedTwiceComeBackToNormal) {
  ASSERT_TRUE(Start(Script("enter_idle_image.txt")));
  OwnTurn();
  ASSERT_EQ(CellOf(OperateButton::KONG), 1);
  // The first press opens the choice: cancel cell, pending operation, voice, dimmed tiles, new
  // layout. The same command pressed again finds the choice open and undoes it, without a voice.
  table.OnCmdKong();
  EXPECT_EQ(CellOf(OperateButton::KONG), 5) << "the cancel cell";
  EXPECT_EQ(table.GetPendingOperation(), PendingOp::OP_KONG);
  EXPECT_TRUE(table.IsOperateButtonCancelled(OperateButton::KONG));
  EXPECT_EQ(table.calls, (std::vector<std::string>{"Voice 3 claim2", "DimAllButKongCandidates", "LayoutSeat 3"}));
  table.calls.clear();
  table.OnCmdKong();
  EXPECT_EQ(CellOf(OperateButton::KONG), 1);
  EXPECT_EQ(table.GetPendingOperation(), PendingOp::OP_NONE);
  EXPECT_EQ(table.calls, (std::vector<std::string>{"ClearSelectionMarks", "LayoutSeat 3"}));

  table.calls.clear();
  ASSERT_EQ(CellOf(OperateButton::CHI), 2);
  // Chi differs from kong in that it hides buttons 2 and 5 and sends its request before the
  // candidates are dimmed.
  table.OnCmdChi();
  EXPECT_EQ(CellOf(OperateButton::CHI), 5);
  EXPECT_EQ(table.GetPendingOperation(), PendingOp::OP_CHI);
  EXPECT_EQ(table.calls, (std::vector<std::string>{"Voice 3 claim8", "ShowOperateButton 2,0", "ShowOperateButton 5,0",
                                                   "RequestChiCall", "DimAllButChowCandidates", "LayoutSeat 3"}));
  table.calls.clear();
  table.OnCmdChi();
  EXPECT_EQ(CellOf(OperateButton::CHI), 2);
  EXPECT_EQ(table.GetPendingOperation(), PendingOp::OP_NONE);
  EXPECT_EQ(table.calls,
            (std::vector<std::string>{"ShowOperateButton 5,1", "ClearSelectionMarks", "LayoutSeat 3"}));
}

// Off the own turn the kong button claims another player's discard.
TEST_F(CommandTest, AKongOnADiscardIsClaimed) {
  ASSERT_TRUE(Start(Script("enter_idle_image.txt")));
  // Direction 2 belongs to seat 1, so the local player is not on turn.
  table.SetClockDirection(2);
  for (BOOL granted : {TRUE, FALSE}) {
    table.calls.clear();
    table.kongReply = granted;
    table.OnCmdKong();
    // The voice, the hidden bar and the request come in this order whether or not the kong is
    // granted; only the last step depends on the reply.
    std::vector<std::string> expected{"Voice 3 claim4", "HideOperateBar 0", "RequestKongCall"};
    if (granted) expected.push_back("DoExposedKong");
    EXPECT_EQ(table.calls, expected);
    // A claim is sent at once and opens no choice, so the button does not change to the cancel
    // cell.
    EXPECT_EQ(CellOf(OperateButton::KONG), 1);
  }
  table.calls.clear();
  table.OnCmdChi();
  EXPECT_TRUE(table.calls.empty()) << "chi only on the own turn";
}

TEST_F(CommandTest, HuFollowsTheOptionAndTheReply) {
  ASSERT_TRUE(Start(Script("enter_idle_image.txt")));
  struct Case {
    const char* name;
    // "allowed" goes into the hu claim option and "drawn" into the used flag of the local hand's
    // place 0, which decides between the two requests. "reply" is what the request returns.
    int allowed, drawn, reply;
    BOOL result;
    int pending;
    const char* request;
  };
  const Case cases[] = {
      {"granted", 1, 0, 10, TRUE, PendingOp::OP_NONE, "RequestHu"},
      {"self-drawn", 1, 1, 10, TRUE, PendingOp::OP_NONE, "RequestSelfDrawnHu"},
      {"refused", 1, 0, 10100, FALSE, PendingOp::OP_NONE, "RequestHu"},
      {"held for the claim window", 1, 0, 210050, FALSE, PendingOp::OP_HU, "RequestHu"},
      {"not offered", 0, 0, 10, FALSE, PendingOp::OP_NONE, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The held case leaves OP_HU behind; without this reset the "not offered" case after it would
    // start with, and report, a stale operation.
    table.StorePendingOperation(PendingOp::OP_NONE);
    table.GetClaimOption(CLAIM_REC_HU)->bAllowed = c.allowed;
    table.Places().hands[3][0].bUsed = c.drawn;
    table.huReply = c.reply;
    table.calls.clear();
    EXPECT_EQ(table.DoHu(), c.result);
    // These two come first even when hu is not offered; in that case nothing is requested and DoHu
    // returns FALSE.
    std::vector<std::string> expected{"Voice 3 claim10", "HideOperateBar 0"};
    if (c.request) expected.push_back(c.request);
    // Only a hu that is held lays the hand out again, as the pending operation has changed.
    if (c.reply == 210050) expected.push_back("LayoutSeat 3");
    EXPECT_EQ(table.calls, expected);
    EXPECT_EQ(table.GetPendingOperation(), c.pending);
  }
}

TEST_F(CommandTest, TrusteeOnAndOff) {
  ASSERT_TRUE(Start(Script("enter_idle_image.txt")));
  World& world = table.GetSceneWorld();
  // The root input control gets the clicks that end trustee play. Its slots are empty outside it,
  // which is checked again after the click below.
  Control* root = world.GetControl(world.GetRootInputControl());
  ASSERT_NE(root, nullptr);
  table.OnCmdTrustee();
  EXPECT_EQ(table.GetTrusteeState(), 3);
  EXPECT_TRUE(table.GetTrusteeMark()->IsVisible());
  ASSERT_NE(root->GetSlot(IE_CLICK), nullptr);
  EXPECT_EQ(root->GetSlot(IE_CLICK)->message, 210032u);
  EXPECT_EQ(root->GetSlot(IE_RDOWN)->message, 210033u);
  EXPECT_EQ(LinesWith("游戏已进入系统托管状态，点击鼠标左键解除!"), 1);
  Frames(10);
  // Int(7) of the mark's action no longer being 255 after ten frames shows that the colour
  // animation is running.
  EXPECT_NE(world.FindAction(table.GetTrusteeMarkAction())->header.Int(7), 255) << "the mark changes colour";

  // A click anywhere on the table ends it, through the bar command's routing.
  Click(400, 300);
  EXPECT_EQ(table.GetTrusteeState(), 0);
  EXPECT_FALSE(table.GetTrusteeMark()->IsVisible());
  EXPECT_EQ(root->GetSlot(IE_CLICK), nullptr);
  EXPECT_EQ(root->GetSlot(IE_RDOWN), nullptr);
  EXPECT_EQ(LinesWith("系统托管终止!"), 1);
  Frames(3);
  // The action is paused and kept, not removed, so it can still be found by its id after trustee
  // play has ended.
  EXPECT_TRUE(world.FindAction(table.GetTrusteeMarkAction())->paused);
}

TEST_F(CommandTest, TheSortSendsThePointingHandAcrossAndSortsOnArrival) {
  ASSERT_TRUE(Start(Script("enter_idle_image.txt")));
  OwnTurn();
  // Frees the drawn place, leaving the 13 tiles at 1 to 13 that the sort is expected to cover.
  table.Places().hands[3][0].bUsed = 0;
  table.OnCmdSort();
  Entity* hand = table.GetPointingHand();
  EXPECT_TRUE(hand->IsVisible());
  EXPECT_EQ(hand->GetWidth(), 3 * 54);
  EXPECT_EQ(table.calls, (std::vector<std::string>{"Wave 29108/17"}));
  EXPECT_TRUE(table.IsChainBusy(table.GetPointingHandEvent()));
  table.calls.clear();
  table.OnCmdSort();
  EXPECT_TRUE(table.calls.empty()) << "no second sort while the hand travels";
  // Stops at the first recorded call, which is the arrival; the limit of 200 frames makes a hand
  // that fails to arrive end in a failed check and not in an endless loop.
  for (int i = 0; i < 200 && table.calls.empty(); ++i) Frames(1);
  EXPECT_EQ(table.calls, (std::vector<std::string>{"SortHand local 1..13", "LayoutSeat 3"}));
  EXPECT_EQ(hand->GetX(), 100 + 13 * 54) << "at the drawn place's column";
  table.calls.clear();
  table.StorePendingOperation(PendingOp::OP_CHI);
  // Lets the hand's movement run out, so that the pending choice is the only thing left to refuse
  // the second sort.
  Frames(60);
  table.OnCmdSort();
  EXPECT_TRUE(table.calls.empty()) << "nor while a choice is pending";
}

// A looker-on's commands do nothing; the ask-to-see button asks once, then
// waits 15 seconds before it answers again.
TEST_F(CommandTest, ALookerOnOnlyAsksToSeeOncePerFifteenSeconds) {
  // The identity has to be set before Start, as entering the table uses it.
  Identity(1, true);
  // The script expects exactly two asks, one for each click that should be answered; the click
  // during the pause must not use one up.
  ASSERT_TRUE(Start(Script("enter_running.txt") +
                    "expect MJ_KANPAI_ASK len=32 reply=0 i0=1001\n"
                    "expect MJ_KANPAI_ASK len=32 reply=0 i0=1001\n"
                    "wait 100\n"));
  table.calls.clear();
  table.OnCmdPeng();
  table.OnCmdKong();
  table.OnCmdChi();
  table.OnCmdPass();
  table.OnCmdTrustee();
  EXPECT_FALSE(table.DoHu());
  EXPECT_TRUE(table.calls.empty());
  EXPECT_EQ(table.GetTrusteeState(), 0);

  Control* button = table.GetSceneWorld().GetControl(table.GetKanPaiButtonId());
  ASSERT_NE(button, nullptr);
  // Places and shows the button at a known point, so the clicks below go through the pane and real
  // hit testing.
  table.MoveEntityTo(button->entity, 400, 300);
  table.ShowEntity(button->entity, TRUE);
  auto asks = [&] {
    int n = 0;
    // Only lines beginning with "recv" count, so other log lines that mention the same message are
    // left out.
    for (const std::string& line : ServerLog()) n += line.rfind("recv", 0) == 0 && line.find("MJ_KANPAI_ASK") != std::string::npos;
    return n;
  };
  // The click sound 29010 with flags 5 stands for an answered click, as it is played once for
  // each.
  auto answers = [&] { return std::count(table.calls.begin(), table.calls.end(), "Wave 29010/5"); };
  Click(400, 300);
  EXPECT_EQ(answers(), 1);
  EXPECT_EQ(LinesWith("给我看牌"), 1);
  Click(400, 300);
  EXPECT_EQ(answers(), 1) << "the button is dead for 15 s";
  Time(15000);
  Click(400, 300);
  EXPECT_EQ(answers(), 2);
  // The server's log is complete only when its script has finished, so the asks are counted after
  // this wait.
  ASSERT_TRUE(Server().WaitFinished(5000)) << ServerDump();
  EXPECT_FALSE(Server().Failed()) << ServerDump();
  EXPECT_EQ(asks(), 2) << ServerDump();
}

TEST_F(CommandTest, StartSendsTheRequestAndShowsTheOwnReadyIcon) {
  Identity(0, false);
  ASSERT_TRUE(Start(Script("enter_idle_image.txt") + "expect GAME_START len=32 reply=0 i0=1001 i1=7 i2=3 i3=0\n"));
  // Starts from trustee play so that the 0 checked below is the work of OnCmdStart and not the
  // initial value.
  table.SetTrusteeState(3);
  table.calls.clear();
  table.OnCmdStart();
  EXPECT_EQ(table.calls, (std::vector<std::string>{"Wave 29010/5"}));
  EXPECT_EQ(table.GetTrusteeState(), 0) << "trustee mark hidden";
  Control* start = table.GetSceneWorld().GetControl(table.GetStartButtonId());
  ASSERT_NE(start, nullptr);
  EXPECT_FALSE(start->entity->IsVisible());
  ASSERT_TRUE(Server().WaitFinished(5000)) << ServerDump();
  EXPECT_FALSE(Server().Failed()) << ServerDump();
}

TEST_F(CommandTest, AStartOnAClosedConnectionEndsTheGameWindow) {
  ASSERT_TRUE(Start(Script("enter_idle_image.txt")));
  // Cutting the connection before the command makes the request impossible to send; the command
  // then shows one message box and posts a close to the frame.
  app.connection.Disconnect();
  table.calls.clear();
  table.OnCmdStart();
  EXPECT_EQ(boxes_.size(), 1u);
  EXPECT_TRUE(table.calls.empty()) << "no sound, nothing else";
  MSG msg;
  // PM_REMOVE takes the close message out of the queue, so it is checked here and not acted on
  // later.
  EXPECT_TRUE(::PeekMessageA(&msg, Frame()->GetSafeHwnd(), WM_CLOSE, WM_CLOSE, PM_REMOVE));
}

TEST_F(CommandTest, TheBarsHoldTheirButtonsInSlotOrder) {
  ASSERT_TRUE(Start(Script("enter_idle_image.txt")));
  BUTTONFRAME* operate = table.GetOperateBar();
  BUTTONFRAME* system = table.GetSystemBar();
  ASSERT_TRUE(operate && system);
  // The bars' layout keeps chi's fifth slot only under option word 28, which
  // this table leaves off.
  ASSERT_EQ(operate->GetSlotCount(), 4);
  // The operation bar's slots run in a different order from the picture cells: slot 0 is pass,
  // whose cell is 4, and the last slot is peng with cell 0.
  const int order[4] = {OperateButton::PASS, OperateButton::HU, OperateButton::KONG, OperateButton::PENG};
  for (int slot = 0; slot < 4; ++slot) EXPECT_EQ(operate->GetButton(slot), table.GetOperateButton(order[slot]));
  ASSERT_EQ(system->GetSlotCount(), 6);
  for (int slot = 0; slot < 5; ++slot) {
    ASSERT_NE(system->GetButton(slot), nullptr) << slot;
    EXPECT_EQ(system->GetButton(slot)->id, table.GetToolButtonId(slot));
  }
  EXPECT_EQ(system->GetButton(5), nullptr) << "the sixth slot stays empty";
  // Each operation button shows its own cell of the strip.
  const struct {
    int button, cell;
  } cells[] = {{OperateButton::PENG, 0}, {OperateButton::KONG, 1}, {OperateButton::CHI, 2},
               {OperateButton::HU, 3},   {OperateButton::PASS, 4}};
  for (const auto& c : cells) EXPECT_EQ(CellOf(c.button), c.cell) << c.button;
  PictureRef frame{};
  // Offset 150 at width 30 is cell 5 of the strip.
  table.GetBarButtonFrame(&frame, 210031);
  EXPECT_EQ(frame.pictureId, table.GetCommonPicture(PIC_BUFF));
  EXPECT_EQ(frame.sourceX, 150);
  EXPECT_EQ(frame.width, 30);
  table.GetBarButtonFrame(&frame, 210032);
  // The same frame is passed again and still holds the values of the previous call, so a 0 here
  // proves that an unknown id clears the picture.
  EXPECT_EQ(frame.pictureId, 0u) << "no frame for other ids";
}

// The system bar shown: resting on a tool button shows its tip; the trustee
// button switches trustee play on, after which a click anywhere ends it.
TEST_F(CommandTest, TheSystemBarsToolButtons) {
  ASSERT_TRUE(Start(Script("enter_idle_image.txt")));
  BUTTONFRAME* system = table.GetSystemBar();
  ASSERT_NE(system, nullptr);
  system->SetPos(400, 300);
  system->Show();
  Frames(2);
  // Slot 3 of the system bar is the trustee button.
  Entity* trustee = system->GetButton(3)->entity;
  ASSERT_NE(trustee, nullptr);
  EXPECT_TRUE(trustee->IsVisible());
  const int x = trustee->GetX(), y = trustee->GetY();
  Entity* tip = table.GetTipPlane();
  ASSERT_NE(tip, nullptr);
  table.calls.clear();
  Move(x, y);
  EXPECT_FALSE(tip->IsVisible()) << "not before the hover delay";
  // The manual clock passes the hover delay without a real wait; the mouse has not moved since.
  Time(800);
  EXPECT_TRUE(tip->IsVisible()) << "the tip shows where the mouse rests";
  EXPECT_EQ(tip->GetX(), x);
  Move(x + 200, y - 200);
  Time(300);
  EXPECT_FALSE(tip->IsVisible()) << "and goes when it leaves the button";
  Move(x, y);

  Click(x, y);
  EXPECT_EQ(table.GetTrusteeState(), 3);
  EXPECT_EQ(LinesWith("游戏已进入系统托管状态"), 1);
  // The same point as before, yet it must end trustee play and not start it again: the chat line
  // for entering is still counted once afterwards.
  Click(x, y);
  EXPECT_EQ(table.GetTrusteeState(), 0) << "the root's click ends it, the button's own slot is empty";
  EXPECT_EQ(LinesWith("游戏已进入系统托管状态"), 1);
  EXPECT_EQ(LinesWith("系统托管终止!"), 1);
  Click(x, y);
  EXPECT_EQ(table.GetTrusteeState(), 3) << "the button answers again";
}

TEST_F(CommandTest, ADisabledOperationButtonNeitherLightsNorClicks) {
  ASSERT_TRUE(Start(Script("enter_idle_image.txt")));
  Control* peng = table.GetOperateButton(OperateButton::PENG);
  ASSERT_NE(peng, nullptr);
  table.MoveEntityTo(peng->entity, 300, 300);
  table.ShowEntity(peng->entity, TRUE);
  table.GetClaimOption(CLAIM_REC_HU)->bAllowed = 0;
  table.EnableOperateButton(peng->id, FALSE);
  EXPECT_DOUBLE_EQ(peng->entity->GetAlpha(), 0.3);
  table.calls.clear();
  Click(300, 300);
  EXPECT_TRUE(table.calls.empty());
  table.EnableOperateButton(peng->id, TRUE);
  EXPECT_DOUBLE_EQ(peng->entity->GetAlpha(), 0.8);
  // Leaves the button first, so the next click enters it anew and the hover sound is heard exactly
  // once.
  Move(600, 100);
  Click(302, 302);
  EXPECT_EQ(std::count(table.calls.begin(), table.calls.end(), "Wave 29011/1"), 1) << "the hover's sound";
  EXPECT_EQ(std::count(table.calls.begin(), table.calls.end(), "DoPeng"), 1) << "the click's command";
}

// Every input state the table's messages carry is released once handled.
TEST_F(CommandTest, TheInputStatesOfTheTablesMessagesAreReleased) {
  ASSERT_TRUE(Start(Script("enter_idle_image.txt")));
  Control* peng = table.GetOperateButton(OperateButton::PENG);
  table.MoveEntityTo(peng->entity, 300, 300);
  table.ShowEntity(peng->entity, TRUE);
  // Recording starts after the table is set up, so only blocks made by the inputs below are
  // counted, and it stops before the checks so that their own allocations stay out.
  blockledger::Ledger blocks;
  table.OnCmdTrustee();
  Click(500, 200);  // the root's click ends trustee play (210032)
  Click(300, 300);  // hover (210034), press, release and the button's command
  platform::testing::InjectInput(Pane()->GetSafeHwnd(), WM_RBUTTONDOWN, MK_RBUTTON, PanePoint(500, 200));
  platform::testing::InjectInput(Pane()->GetSafeHwnd(), WM_RBUTTONUP, 0, PanePoint(500, 200));  // 210053
  Move(600, 100);  // leaving the button (210050 is the root's leave)
  Frames(5);
  blocks.Stop();
  // Guards the checks below, which would pass on empty lists if no block had been recorded.
  EXPECT_GT(blocks.made, 5);
  EXPECT_TRUE(blocks.live.empty()) << blocks.live.size() << " never released";
  for (const auto& [block, times] : blocks.released) EXPECT_EQ(times, 1) << block;
  EXPECT_EQ(std::count(table.calls.begin(), table.calls.end(), "DoPeng"), 1);
}

// The operation buttons the table hides take no click either, so trustee play
// reads them as not offered: on its own turn, with nothing offered, the robot
// discards instead of pressing a hidden button.
class OfferTable : public MahjongVariantTable {
 public:
  // Hu and pass are recorded too, so a robot pressing a hidden button would show up here next to
  // or instead of the discard.
  std::vector<std::string> calls;
  void OnCmdHu() override { calls.push_back("OnCmdHu"); }
  void OnCmdPass() override { calls.push_back("OnCmdPass"); }
  // Reports success without playing the tile, so the hand stays at 14 tiles.
  int DoDiscard(int index) override {
    calls.push_back("DoDiscard " + std::to_string(index));
    return 1;
  }
};

// Uses its own table because CommandTable replaces HideOperateBar and ShowOperateButton with
// recorders, while this test needs the real ones to change what can be clicked.
class OperationButtons : public TableHarness {
 protected:
  void SetUp() override {
    TableHarness::SetUp();
    ASSERT_TRUE(HaveAssets());
  }
  OfferTable table;
};

TEST_F(OperationButtons, HiddenOnesTakeNoClickAndTheRobotDiscards) {
  ASSERT_TRUE(StartClassic(&table));
  using B = OperateButton;
  // Hides all five buttons; showing one afterwards must not make any other clickable.
  table.HideOperateBar(0);
  for (int b : {B::PENG, B::KONG, B::CHI, B::HU, B::PASS}) EXPECT_FALSE(table.IsOperateButtonClickable(b)) << b;
  table.ShowOperateButton(B::PASS, 1);
  EXPECT_TRUE(table.IsOperateButtonClickable(B::PASS));
  EXPECT_FALSE(table.IsOperateButtonClickable(B::HU));
  table.ShowOperateButton(B::PASS, 0);
  EXPECT_FALSE(table.IsOperateButtonClickable(B::PASS));

  for (int i = 0; i < 14; ++i) {
    TileRecord& r = table.Places().hands[3][i];
    r.bUsed = r.bStand = 1;
    r.nFace = 4 * i;
  }
  // Puts the local seat on turn, with 14 tiles in hand and every button hidden, so discarding is
  // what remains for the robot.
  table.SetClockDirection(6);
  table.AutoPlayStep();  // the robot acts on every second call
  table.AutoPlayStep();
  // One action for two calls: the first step only counts. Which tile goes is left open, since only
  // the start of the text is compared.
  ASSERT_EQ(table.calls.size(), 1u);
  EXPECT_EQ(table.calls[0].rfind("DoDiscard", 0), 0u) << table.calls[0];
}

}  // namespace
}  // namespace table_harness
