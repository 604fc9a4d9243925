// The version-1 GDI table pane: its buttons and their commands, the mouse to
// the table game, the cursor from a right-button release, the layout, the
// view-init, painting through the back buffer, the hand's end, the claim
// buttons' colours and the borrowed table cloth. The look request, which asks
// the table game about the watched hand, is tested with the GDI table itself
// (tests/table/v1_pane_test.cpp).
#include <gtest/gtest.h>

#include <set>

#include "client/panes/gdi_table_view.h"
#include "client/seats/game_info.h"
#include "platform/skin/testing.h"
#include "tests/client/panes/table_pane_fixture.h"

namespace client_test {
namespace {

using platform::testing::RunUntilIdle;

// The table game as the GDI pane asks it; it paints a red block at (10, 10)-(20, 20).
class GdiGame : public RecordingTableGame {
 public:
  std::set<int> extras;
  int locked = 0;
  int cursorAnswer = 1;
  BOOL HasExtraButton(int index) override { return extras.count(index) != 0; }
  int IsInputLocked() override { return locked; }
  int OnViewRButtonUp(UINT keys, int x, int y) override {
    calls.push_back("OnViewRButtonUp " + std::to_string(keys) + " " + std::to_string(x) + "," + std::to_string(y));
    return cursorAnswer;
  }
  void OnViewMouseMove(UINT, int x, int y) override {
    calls.push_back("OnViewMouseMove " + std::to_string(x) + "," + std::to_string(y));
  }
  void PaintTable(CDC* dc) override {
    calls.push_back("PaintTable");
    CRect block(10, 10, 20, 20);
    dc->FillSolidRect(&block, RGB(255, 0, 0));
  }
};

class GdiPane : public TablePaneTest {
 protected:
  void SetUp() override {
    TablePaneTest::SetUp();
    app.game = &gdi;
    app.info = &info;
    app.m_pMainWnd = &main;
    platform::testing::ClearSkinCalls();
  }
  void TearDown() override {
    app.m_pMainWnd = nullptr;
    TablePaneTest::TearDown();
  }
  // The pane after its initial update, as the frame makes it.
  CMJGameTableView* Ready() {
    auto* pane = Make<CMJGameTableView>();
    if (pane) pane->OnInitialUpdate();
    RunUntilIdle();  // its first paint
    gdi.calls.clear();
    players.calls.clear();
    return pane;
  }
  // The calls without the painting ones.
  static std::vector<std::string> Unpainted(std::vector<std::string> calls) {
    std::erase_if(calls, [](const std::string& c) { return c == "PaintTable" || c == "DrawAllPlates"; });
    return calls;
  }
  HWND Button(CMJGameTableView* pane, int id) { return ::GetDlgItem(pane->m_hWnd, id); }
  bool Visible(CMJGameTableView* pane, int id) { return ::IsWindowVisible(Button(pane, id)) != FALSE; }

  GdiGame gdi;
  CMJAppGameInfo info;
  TestMainFrame main;
};

TEST_F(GdiPane, EveryButtonsCommandReachesItsTableGameCall) {
  CMJGameTableView* pane = Ready();
  ASSERT_NE(pane, nullptr);
  const struct {
    int id;
    const char* call;
  } cases[] = {
      {1800, "OnCmdStart"},   {1813, "OnCmdPeng"},    {1812, "OnCmdKong"},    {1814, "OnCmdChi"},
      {1811, "OnCmdHu"},      {1810, "OnCmdPass"},    {1815, "OnCmdExtra 0"}, {1816, "OnCmdExtra 1"},
      {1817, "OnCmdExtra 2"}, {1818, "OnCmdExtra 3"}, {1819, "OnCmdExtra 4"},
  };
  for (const auto& c : cases) {
    gdi.calls.clear();
    pane->SendMessage(WM_COMMAND, MAKEWPARAM(c.id, BN_CLICKED), reinterpret_cast<LPARAM>(Button(pane, c.id)));
    EXPECT_EQ(gdi.calls, std::vector<std::string>{c.call}) << c.id;
  }
}

TEST_F(GdiPane, TheInitialUpdateBindsTheButtonsAndBuildsTheScene) {
  gdi.extras = {1, 4};
  auto* pane = Make<CMJGameTableView>();
  ASSERT_NE(pane, nullptr);
  pane->OnInitialUpdate();
  EXPECT_EQ(gdi.calls, (std::vector<std::string>{"CreateSceneParts", "ResetTable"}));
  for (int id : {1810, 1811, 1812, 1813, 1814, 1816, 1819})
    EXPECT_NE(dynamic_cast<CImageButton*>(CWnd::FromHandlePermanent(Button(pane, id))), nullptr) << id;
  for (int id : {1815, 1817, 1818})
    EXPECT_EQ(CWnd::FromHandlePermanent(Button(pane, id)), nullptr) << "not the table game's: " << id;
  EXPECT_NE(dynamic_cast<CButton*>(CWnd::FromHandlePermanent(Button(pane, 1800))), nullptr);
  EXPECT_NE(dynamic_cast<CButton*>(CWnd::FromHandlePermanent(Button(pane, 1801))), nullptr);
  // The label font on the buttons; the skin's button call on the claims and bound extras.
  EXPECT_EQ(reinterpret_cast<HFONT>(::SendMessageA(Button(pane, 1800), WM_GETFONT, 0, 0)),
            static_cast<HFONT>(pane->GetLabelFont().GetSafeHandle()));
  std::set<HWND> skinned;
  for (const auto& call : platform::testing::SkinCalls())
    if (call.name == "37") skinned.insert(call.hwnd);
  std::set<HWND> expected;
  for (int id : {1810, 1811, 1812, 1813, 1814, 1816, 1819}) expected.insert(Button(pane, id));
  EXPECT_EQ(skinned, expected);
}

TEST_F(GdiPane, MouseGoesToTheTableGameAndARightReleaseSetsTheCursor) {
  CMJGameTableView* pane = Ready();
  ASSERT_NE(pane, nullptr);
  Input(pane->m_hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(30, 40));
  Input(pane->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(30, 40));
  Input(pane->m_hWnd, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(30, 40));
  EXPECT_EQ(gdi.calls, (std::vector<std::string>{"OnViewMouseMove 30,40", "OnViewLButtonDown",
                                                 "OnViewRButtonDown"}));
  const struct {
    BOOL lookOn;
    int locked;
    int answer;
    int mode;  // the cursor mode afterwards
    bool asked;
  } cases[] = {
      {FALSE, 0, 1, 1, true},   // a player: the table game's answer
      {FALSE, 0, 2, 2, true},
      {TRUE, 0, 0, 2, false},   // a looker-on leaves the cursor as it is
      {FALSE, 1, 0, 2, false},  // so does a locked table
      {FALSE, 0, 0, 0, true},
  };
  for (const auto& c : cases) {
    gdi.calls.clear();
    app.Seat(2, c.lookOn, !c.lookOn);
    gdi.locked = c.locked;
    gdi.cursorAnswer = c.answer;
    Input(pane->m_hWnd, WM_RBUTTONUP, 0, MAKELPARAM(7, 9));
    EXPECT_EQ(pane->GetCursorMode(), c.mode);
    EXPECT_EQ(gdi.calls, c.asked ? std::vector<std::string>{"OnViewRButtonUp 0 7,9"} : std::vector<std::string>{});
  }
}

TEST_F(GdiPane, TheLayoutPlacesTheLookAndStartButtons) {
  CMJGameTableView* pane = Ready();
  ASSERT_NE(pane, nullptr);
  pane->MoveWindow(10, 10, 598, 398);  // a 600 × 400 client
  EXPECT_EQ(gdi.calls, std::vector<std::string>{"UpdatePlayerLabels"});
  auto rectIn = [&](int id) {
    CRect r;
    ::GetWindowRect(Button(pane, id), &r);
    pane->ScreenToClient(&r);
    return r;
  };
  EXPECT_EQ(rectIn(1801), CRect(0, 400 - 24, 70, 400));
  EXPECT_EQ(rectIn(1800), CRect(300 - 40, 400 - 160, 300 + 40, 400 - 130));
  EXPECT_TRUE(pane->NeedsRebuild());
  gdi.calls.clear();
  pane->SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(600, 400));  // unchanged: no layout
  EXPECT_TRUE(gdi.calls.empty());
}

TEST_F(GdiPane, TheViewInitShowsTheStartOrTheLookButton) {
  const struct {
    BOOL lookOn, playing, running;
    bool start, look, restored;
  } cases[] = {
      {FALSE, FALSE, FALSE, true, false, false},  // seated, not playing yet
      {FALSE, TRUE, TRUE, false, false, true},    // back into a running round
      {FALSE, TRUE, FALSE, false, false, false},
      {TRUE, FALSE, TRUE, false, true, true},  // a looker-on of a running round
      {TRUE, FALSE, FALSE, false, true, false},
  };
  for (const auto& c : cases) {
    CMJGameTableView* pane = Ready();
    ASSERT_NE(pane, nullptr);
    players.calls.clear();
    app.Seat(1, c.lookOn, c.playing);
    info.SetState(c.running ? 1 : 0);
    pane->SendMessage(WM_VIEW_INIT);
    EXPECT_EQ(Visible(pane, 1800), c.start);
    EXPECT_EQ(Visible(pane, 1801), c.look);
    EXPECT_EQ(Unpainted(gdi.calls), c.restored ? std::vector<std::string>{"RestoreTable"} : std::vector<std::string>{});
    EXPECT_EQ(Unpainted(players.calls), c.restored ? (std::vector<std::string>{"LoadPlayers", "RefreshPlates"})
                                        : std::vector<std::string>{"LoadPlayers"});
    pane->DestroyWindow();
  }
}

TEST_F(GdiPane, PaintingGoesThroughTheBackBuffer) {
  CMJGameTableView* pane = Ready();
  ASSERT_NE(pane, nullptr);
  pane->SetBackgroundColor(RGB(0, 64, 0));
  pane->MoveWindow(10, 10, 200, 150);
  gdi.calls.clear();
  players.calls.clear();
  platform::testing::ClearSkinCalls();
  pane->Invalidate(FALSE);
  RunUntilIdle();
  EXPECT_EQ(gdi.calls, std::vector<std::string>{"PaintTable"});
  EXPECT_EQ(players.calls, std::vector<std::string>{"DrawAllPlates"});
  EXPECT_EQ(CRect(gdi.clip), CRect(0, 0, 202, 152)) << "the paint DC's clip box";
  EXPECT_FALSE(pane->NeedsRebuild());
  // The client starts at (9, 9) of the top window.
  EXPECT_EQ(Pixel(9 + 15, 9 + 15), 0xFF0000u);
  EXPECT_EQ(Pixel(9 + 100, 9 + 100), 0x004000u);
  bool handed = false;
  for (const auto& call : platform::testing::SkinCalls())
    handed |= call.name == "SetBackgroundDC" && call.hwnd == pane->m_hWnd && call.value != 0;
  EXPECT_TRUE(handed);
  pane->RedrawToBuffer();
  EXPECT_TRUE(pane->IsBufferReady());
}

// The table draws straight through a DC of the pane too (its partial
// repaints): a shown button keeps its pixels, as the pane leaves its
// buttons out of its drawing.
TEST_F(GdiPane, DrawingOnThePaneLeavesItsButtons) {
  CMJGameTableView* pane = Ready();
  ASSERT_NE(pane, nullptr);
  app.Seat(1, FALSE, FALSE);
  pane->SendMessage(WM_VIEW_INIT);  // a seated player: the start button shows
  RunUntilIdle();
  ASSERT_TRUE(Visible(pane, 1800));
  CRect button, client;
  ::GetWindowRect(Button(pane, 1800), &button);
  pane->ScreenToClient(&button);
  pane->GetClientRect(&client);
  CClientDC dc(pane);
  dc.FillSolidRect(&client, RGB(255, 0, 0));
  // The client starts at (9, 9) of the top window.
  EXPECT_EQ(Pixel(9 + button.left - 5, 9 + button.top - 5), 0xFF0000u);
  EXPECT_NE(Pixel(9 + button.CenterPoint().x, 9 + button.CenterPoint().y), 0xFF0000u) << "the button";
}

TEST_F(GdiPane, AHandsEndResetsTheTableOnlyWithTheClockStopped) {
  CMJGameTableView* pane = Ready();
  ASSERT_NE(pane, nullptr);
  app.Seat(1, FALSE, TRUE);
  info.SetState(1);
  main.clockId = 12;  // the turn clock still runs: nothing happens
  pane->OnHandFinished();
  EXPECT_TRUE(gdi.calls.empty());
  main.clockId = 0;
  pane->OnHandFinished();
  EXPECT_EQ(info.GetState(), 0);
  // Refreshed (painted at once) before the start controls show.
  EXPECT_EQ(gdi.calls, (std::vector<std::string>{"ResetTable", "PaintTable", "ShowStartControls"}));
  EXPECT_EQ(players.calls, (std::vector<std::string>{"SetAllBanker 0", "SetAllReady 0", "DrawAllPlates"}));
  EXPECT_TRUE(Visible(pane, 1800));
  gdi.calls.clear();
  app.Seat(1, TRUE, FALSE);  // a looker-on gets no start controls
  pane->OnHandFinished();
  EXPECT_EQ(gdi.calls, (std::vector<std::string>{"ResetTable", "PaintTable"}));
}

TEST_F(GdiPane, ClockClaimButtonsAndTheEnd) {
  CMJGameTableView* pane = Ready();
  ASSERT_NE(pane, nullptr);
  pane->StartClock();
  EXPECT_EQ(pane->GetClockID(), 10000u);
  auto* peng = dynamic_cast<CImageButton*>(CWnd::FromHandlePermanent(Button(pane, 1813)));
  ASSERT_NE(peng, nullptr);
  pane->EnableClaimButton(peng, TRUE);
  EXPECT_TRUE(peng->IsWindowEnabled());
  for (BYTE i : {0, 2, 4}) EXPECT_EQ(peng->GetColor(i), RGB(214, 0, 0)) << int(i);
  pane->EnableClaimButton(peng, FALSE);
  EXPECT_FALSE(peng->IsWindowEnabled());
  EXPECT_EQ(peng->GetColor(0), ::GetSysColor(COLOR_BTNFACE));
  pane->DestroyWindow();
  EXPECT_EQ(gdi.calls, std::vector<std::string>{"OnViewDestroyed"});
}

TEST_F(GdiPane, TheSkinsTableClothIsBorrowedNotDeleted) {
  CMJGameTableView* pane = Ready();
  ASSERT_NE(pane, nullptr);
  HBITMAP cloth = ::CreateBitmap(4, 4, 1, 32, nullptr);
  pane->SetBackgroundBitmap(cloth, FALSE);
  pane->LoadSkinBitmaps();  // no skin loaded: no cloth, the default colour
  EXPECT_EQ(pane->GetBackgroundColor(), 0x004000u);
  EXPECT_EQ(gdi.calls, std::vector<std::string>{"OnSkinChanged"});
  EXPECT_EQ(players.calls, std::vector<std::string>{"LoadBankerMark"});
  pane->SetBackgroundBitmap(cloth, FALSE);
  pane->DestroyWindow();
  RunUntilIdle();
  BITMAP bm{};
  EXPECT_EQ(::GetObjectA(cloth, sizeof bm, &bm), static_cast<int>(sizeof bm)) << "still the owner's";
  ::DeleteObject(cloth);
}

}  // namespace
}  // namespace client_test
