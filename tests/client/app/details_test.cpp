// The player details dialog as the program shows it: the mahjong application
// in its real main frame; a double click in the player list asks the lobby,
// whose answer (the record, encrypted) brings the dialog up beside the list.
// The settings dialog as the operate bar's button opens it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "client/frame/game_frame.h"
#include "client/players/player_view.h"
#include "mjclient/mj_game_app.h"
#include "platform/kernel/clock.h"
#include "platform/user/testing.h"
#include "tests/client/app/app_fixture.h"
#include "tests/client/app/details_lobby.h"
#include "tests/client/app/real_frame.h"
#include "tests/client/ui/ui_test_util.h"
#include "tests/common/shots.h"

namespace client_test {
namespace {

class DetailsApp : public CMJGameApp {
 public:
  void Seat(HWND hall, int user, int chair) {
    m_hHallWnd = hall;
    m_nUserID = user;
    m_nChairNo = chair;
    m_nTableNo = 2;
  }
  GamePlayerRecord* Seated() { return m_players; }
  GamePlayerRecord* Lookers() { return m_lookers; }
};

// The lobby knows the figures of the two players the test asks for.
GamePlayerRecord Known(int user) {
  GamePlayerRecord r = PlayerRecord(user, user == 12 ? "老王" : "观众", user == 12 ? 1 : 0, user == 12 ? 0 : 1);
  r.nSilver = 1200;
  r.nWins = 3;
  r.nLosses = 1;
  r.nBroken = 1;
  r.nFriend = 1;
  return r;
}

class Details : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    platform::clock::SetManual(900000);
    app.Seat(lobby.m_hWnd, 11, 0);
    app.Seated()[0] = PlayerRecord(11, "我", 0, 0);
    app.Seated()[1] = PlayerRecord(12, "老王", 1, 0);
    app.Lookers()[0] = PlayerRecord(21, "观众", 0, 1);
    frame = OpenRealFrame(app);
    ASSERT_NE(frame, nullptr);
    frameWnd = frame->m_hWnd;
    // Shown, the frame leaves the topmost band, as the program's start-up has it do.
    frame->SetWindowPos(&CWnd::wndNoTopMost, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    list = dynamic_cast<CMJGamePlayerView*>(frame->GetPlayerView());
    ASSERT_NE(list, nullptr);
    list->SendMessage(WM_VIEW_INIT);
    platform::testing::RunUntilIdle();
  }
  void TearDown() override {
    CloseRealFrame(app, frameWnd);
    platform::clock::SetReal();
    AppFixture::TearDown();
  }
  std::string Field(int id) {
    CString s;
    app.GetPlayerInfoDlg()->GetDlgItemText(id, s);
    return std::string(s);
  }
  void DoubleClickRow(int user) {
    const CRect item = UserRowOnScreen(list->GetList(), user);
    ASSERT_FALSE(item.IsRectEmpty()) << user;
    platform::testing::Click(item.left + 8, item.CenterPoint().y);
    platform::testing::Click(item.left + 8, item.CenterPoint().y);
    platform::testing::RunUntilIdle();
  }

  DetailsLobby lobby{Known};
  DetailsApp app;
  CMJGameFrameWnd* frame = nullptr;  // deletes itself with its window
  HWND frameWnd = nullptr;
  CMJGamePlayerView* list = nullptr;
};

TEST_F(Details, ADoubleClickShowsTheDialogBesideTheListOnceAndRefillsIt) {
  EXPECT_EQ(app.GetPlayerInfoDlg(), nullptr);
  DoubleClickRow(12);
  EXPECT_EQ(lobby.asked, 1);
  CPlayerInfoDlg* dlg = app.GetPlayerInfoDlg();
  ASSERT_NE(dlg, nullptr);
  EXPECT_TRUE(dlg->IsWindowVisible());
  EXPECT_EQ(::GetParent(dlg->m_hWnd), frame->m_hWnd) << "owned by the main window";
  const struct {
    int id;
    const char* text;
  } fields[] = {{1040, "老王"}, {1042, "阿"},   {1044, "1200两"}, {1047, "高手"}, {1048, "25.00%"},
                {1050, "3"},    {1053, "75.00%"}, {1054, "是"},   {1056, ""}};
  for (const auto& f : fields) EXPECT_EQ(Field(f.id), f.text) << f.id;
  CRect own, listRect, table;
  dlg->GetWindowRect(&own);
  list->GetWindowRect(&listRect);
  frame->GetTableView()->GetWindowRect(&table);
  EXPECT_EQ(own.right, listRect.left - 5);
  EXPECT_EQ(own.top, table.top);

  // The menu's 详细信息 for a looker-on: the same dialog, refilled, naming
  // the player he watches.
  const HWND first = dlg->m_hWnd;
  CIconMenu menu;
  ASSERT_NE(list->PrepareContextMenu(menu, list->GetList().FindItemByData(21)), nullptr);
  menu.DestroyMenu();
  list->SendMessage(WM_COMMAND, CGamePlayerView::kCmdDetails);
  platform::testing::RunUntilIdle();
  EXPECT_EQ(lobby.asked, 2);
  ASSERT_EQ(app.GetPlayerInfoDlg(), dlg);
  EXPECT_EQ(dlg->m_hWnd, first);
  EXPECT_EQ(Field(1040), "观众");
  EXPECT_EQ(Field(1056), "我") << "the seated player of the chair he watches";

  // Hidden by its close link, shown again by the next request.
  dlg->SendMessage(WM_COMMAND, MAKEWPARAM(1034, STN_CLICKED), 0);
  EXPECT_FALSE(dlg->IsWindowVisible());
  DoubleClickRow(12);
  EXPECT_TRUE(dlg->IsWindowVisible());
  EXPECT_EQ(Field(1040), "老王");

  // It goes with the main window.
  frame->DestroyWindow();
  EXPECT_FALSE(::IsWindow(first));
  EXPECT_EQ(app.GetPlayerInfoDlg(), nullptr);
}

// Every label, field, the face frame and both links show the white
// background around their text: none is a black box.
TEST_F(Details, EveryControlShowsTheWhiteBackgroundAndItsText) {
  DoubleClickRow(12);
  CPlayerInfoDlg* dlg = app.GetPlayerInfoDlg();
  ASSERT_NE(dlg, nullptr);
  const HWND h = dlg->m_hWnd;
  shots::Save(h, "details_dialog");
  constexpr uint32_t kWhite = 0xFFFFFF;
  int controls = 0;
  for (HWND c = ::GetWindow(h, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) {
    const int id = ::GetDlgCtrlID(c);
    char text[64] = {};
    ::GetWindowTextA(c, text, sizeof text);
    const shots::Label l = shots::Count(h, c, kWhite);
    ++controls;
    if (id == 1033) {
      // The face frame: the face drawn under it, no flat black.
      EXPECT_LT(l.black * 2, l.area) << l;
      continue;
    }
    EXPECT_TRUE(shots::Shows(l, text[0] != '\0')) << "control " << id << " \"" << text << "\" " << l;
  }
  EXPECT_EQ(controls, 34);
  // The two links in their own colour, blue.
  for (int link : {1034, 1035}) EXPECT_GT(shots::Pixels(h, ::GetDlgItem(h, link), 0x0000EE), 0) << link;
  // A click on 关闭 where a player clicks hides the dialog.
  CRect close;
  ::GetWindowRect(::GetDlgItem(h, 1034), &close);
  platform::testing::Click(close.left + 5, close.CenterPoint().y);
  platform::testing::RunUntilIdle();
  EXPECT_FALSE(dlg->IsWindowVisible());
}

// The settings dialog runs modally inside the operate bar's command; another
// thread plays the player: it clicks each check box at its centre, then OK.
TEST_F(Details, SettingsCheckBoxesShowTakeClicksAndOkKeepsThem) {
  app.LoadGameSet();  // no [GAMESET]: quick catch on, the others off
  ASSERT_EQ(app.m_nQuickCatch, 1);
  const int ids[] = {1088, 1067, 1032};
  LRESULT checks[3] = {-1, -1, -1};
  shots::Label boxes[3], group;
  bool shown = false;
  std::thread player([&] {
    HWND dlg = nullptr;
    shown = WaitUntil([&] {
      HWND fg = ::GetForegroundWindow();
      if (!fg || fg == frameWnd || !::GetDlgItem(fg, 1067)) return false;
      dlg = fg;
      for (int id : ids)
        if (!shots::Shows(shots::Count(dlg, ::GetDlgItem(dlg, id), SurfaceColor(::GetSysColor(COLOR_BTNFACE))),
                          true))
          return false;
      return true;
    });
    if (dlg) shots::Save(dlg, "settings_dialog");
    if (!shown) {
      if (dlg) ::PostMessageA(dlg, WM_COMMAND, IDCANCEL, 0);  // end the modal run all the same
      return;
    }
    for (HWND c = ::GetWindow(dlg, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT))
      if ((::GetWindowLongPtrA(c, GWL_STYLE) & BS_TYPEMASK) == BS_GROUPBOX)
        group = shots::Count(dlg, c, SurfaceColor(::GetSysColor(COLOR_BTNFACE)));
    for (int i = 0; i < 3; ++i) {
      HWND box = ::GetDlgItem(dlg, ids[i]);
      boxes[i] = shots::Count(dlg, box, SurfaceColor(::GetSysColor(COLOR_BTNFACE)));
      const LRESULT before = ::SendMessageA(box, BM_GETCHECK, 0, 0);
      CRect r;
      ::GetWindowRect(box, &r);
      platform::testing::Click(r.CenterPoint().x, r.CenterPoint().y);
      WaitUntil([&] { return ::SendMessageA(box, BM_GETCHECK, 0, 0) != before; });
      checks[i] = ::SendMessageA(box, BM_GETCHECK, 0, 0);
    }
    shots::Save(dlg, "settings_dialog_clicked");
    CRect ok;
    ::GetWindowRect(::GetDlgItem(dlg, IDOK), &ok);
    platform::testing::Click(ok.CenterPoint().x, ok.CenterPoint().y);
  });
  // The operate bar's 设置 button (its size comes from a skin this test has not).
  CWnd* bar = frame->GetOperateView();
  CWnd* settings = bar->GetDlgItem(1002);
  ASSERT_NE(settings, nullptr);
  bar->SendMessage(WM_COMMAND, MAKEWPARAM(1002, BN_CLICKED), reinterpret_cast<LPARAM>(settings->m_hWnd));
  player.join();
  ASSERT_TRUE(shown) << "the three check boxes never showed";
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(shots::Shows(boxes[i], true)) << ids[i] << " " << boxes[i];
  EXPECT_TRUE(shots::Shows(group, true)) << "the group box: frame and caption only " << group;
  EXPECT_EQ(checks[0], BST_UNCHECKED);
  EXPECT_EQ(checks[1], BST_CHECKED);
  EXPECT_EQ(checks[2], BST_CHECKED);
  EXPECT_EQ(app.m_nQuickCatch, 0);
  EXPECT_EQ(app.m_nRejectKanPaiAsk, 1);
  EXPECT_EQ(app.m_nSilence, 1);
  app.SaveGameSet();  // at shutdown
  EXPECT_EQ(Read("bin/Kelo.ini"), "[GAMESET]\r\nQuickCatch=0\r\nSilence=1\r\nRejectKanPaiAsk=1\r\n");
}

}  // namespace
}  // namespace client_test
