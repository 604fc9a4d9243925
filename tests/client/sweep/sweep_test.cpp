// Every window a player can open, opened the way the program opens it, at
// the screen size of the run: drawn and written as a picture, each control
// checked for showing something and for taking the click at its centre.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "client/chat/chat_view.h"
#include "client/dialogs/settlement_dlg.h"
#include "client/panes/gdi_table_view.h"
#include "client/players/player_view.h"
#include "client/protocol/game_protocol.h"
#include "client/ui/comm_thread.h"
#include "client/ui/fallback_chat.h"
#include "client/ui/game_msg_box.h"
#include "client/ui/ask_look_dlg.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/fakes.h"
#include "platform/user/menu_testing.h"
#include "platform/user/testing.h"
#include "rules/claims.h"
#include "table/mahjong_table_base.h"
#include "tests/client/app/real_frame.h"
#include "tests/client/sweep/sweep_check.h"
#include "tests/client/sweep/sweep_fixture.h"
#include "tests/client/ui/ui_test_util.h"

namespace sweep {
namespace {

using platform::testing::RunUntilIdle;

// The frame's panes that show a picture of their own: the table (its cell's
// id, which its splitter shares) and the advert page.
constexpr int kTableCell = AFX_IDW_PANE_FIRST;
constexpr int kAdvertPage = 135;

class Sweep : public ClientFixture {
 protected:
  void SetUp() override {
    ClientFixture::SetUp();
    if (IsSkipped()) return;
    ASSERT_TRUE(OpenClient());
  }
  CMJGamePlayerView* List() { return dynamic_cast<CMJGamePlayerView*>(Frame()->GetPlayerView()); }
  CMJGameChatView* Chat() { return dynamic_cast<CMJGameChatView*>(Frame()->GetChatView()); }
  // A point in the middle of a player's row, a little right of its face.
  POINT RowPoint(int user) {
    const CRect item = client_test::UserRowOnScreen(List()->GetList(), user, LVIR_LABEL);
    EXPECT_FALSE(item.IsRectEmpty()) << user;
    return POINT{item.left + 8, item.CenterPoint().y};
  }
  // Runs `open`, which tracks a popup menu; the menu is checked once it shows
  // and then the item of `command` is clicked.
  void WithMenu(const std::string& name, const std::function<void()>& open, UINT command) {
    bool shown = false;
    platform::testing::SetPopupMenuHook([&](HWND popup, HMENU menu) {
      shown = true;
      CheckMenu(name, popup, menu);
      for (int pos = 0; pos < GetMenuItemCount(menu); ++pos) {
        if (GetMenuItemID(menu, pos) != command) continue;
        RECT r;
        platform::testing::PopupMenuItemRect(0, pos, &r);
        const POINT at{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        platform::testing::MouseMove(at.x, at.y);
        platform::testing::Click(at.x, at.y);
        return -1;
      }
      ADD_FAILURE() << name << " has no command " << command;
      return 0;
    });
    open();
    platform::testing::SetPopupMenuHook(nullptr);
    RunUntilIdle();
    EXPECT_TRUE(shown) << name << " did not show";
  }
};

// The main frame as the player sees it after entering the table: the table,
// the operate bar, the advert page, the player list and the chat.
TEST_F(Sweep, TheFrameWithItsPanes) {
  Window w{"frame", Frame()->m_hWnd};
  w.pictures = {kTableCell, kAdvertPage};
  Check(w);
}

// A double click on a player's row asks the lobby, whose answer shows the
// details beside the list; its links close it again.
TEST_F(Sweep, DetailsFromTheListsDoubleClick) {
  const POINT row = RowPoint(1002);
  platform::testing::Click(row.x, row.y);
  platform::testing::Click(row.x, row.y);
  RunUntilIdle();
  CPlayerInfoDlg* dlg = app->GetPlayerInfoDlg();
  ASSERT_NE(dlg, nullptr) << "the lobby was asked " << lobby.asked << " times";
  Window w{"details", dlg->m_hWnd};
  w.pictures = {1033};  // the face
  Check(w);
  ClickAt(Centre(::GetDlgItem(dlg->m_hWnd, 1034)));  // 关闭
  EXPECT_FALSE(dlg->IsWindowVisible()) << "关闭 hides the dialog";
}

// The player list's menu from a right click on a row; 详细信息 asks the lobby.
TEST_F(Sweep, PlayerListMenu) {
  const POINT row = RowPoint(1004);
  WithMenu(
      "playerlist_menu",
      [&] {
        platform::testing::Click(row.x, row.y, platform::input::Button::Right);
        RunUntilIdle();
      },
      CGamePlayerView::kCmdDetails);
  EXPECT_EQ(lobby.asked, 1);
  ASSERT_NE(app->GetPlayerInfoDlg(), nullptr);
  EXPECT_TRUE(app->GetPlayerInfoDlg()->IsWindowVisible());
}

// The skin menu under the frame's top right corner; 更多皮肤... opens the skin page.
TEST_F(Sweep, SkinMenu) {
  platform::fakes::TakeSpawns();
  RECT button{0, 0, 0, 24};
  WithMenu(
      "skin_menu", [&] { Frame()->SendMessage(WM_SKIN_MENU, reinterpret_cast<WPARAM>(&button)); }, 20000);
  // The page opens on a thread of its own: its recorded spawn stays, whenever
  // the frame takes the job the thread hands back.
  std::vector<platform::fakes::Spawn> spawns;
  const auto take = [&spawns] {
    for (platform::fakes::Spawn& s : platform::fakes::TakeSpawns()) spawns.push_back(std::move(s));
    return !spawns.empty();
  };
  EXPECT_TRUE(client_test::WaitUntil(take)) << "the skin page was not opened";
  RunUntilIdle();
  take();
  ASSERT_EQ(spawns.size(), 1u);
  EXPECT_EQ(spawns[0].kind, platform::fakes::Spawn::Browser);
}

// The operate bar's 设置 opens the settings dialog; a click on a check box
// changes it, 确定 keeps it.
TEST_F(Sweep, SettingsFromTheOperateBar) {
  const int silence = app->m_nSilence;
  const POINT button = Centre(Frame()->GetOperateView()->GetDlgItem(1002)->m_hWnd);
  platform::testing::MouseMove(button.x, button.y);
  Pump();
  WithModal(
      [&] {
        platform::testing::Click(button.x, button.y);
        Pump();
      },
            [&](HWND dlg) {
              Check(Window{"settings", dlg});
              ClickAt(Centre(::GetDlgItem(dlg, 1032)));
              EXPECT_EQ(IsDlgButtonChecked(dlg, 1032), silence ? 0u : 1u) << "the click reached the check box";
              ClickAt(Centre(::GetDlgItem(dlg, IDOK)));
            });
  EXPECT_EQ(app->m_nSilence, silence ? 0 : 1);
}

// The game's own message box in each of its styles; 确定 answers it.
TEST_F(Sweep, GameMessageBoxInEachStyle) {
  const struct {
    const char* name;
    UINT style;
    bool icon;
  } rows[] = {{"gamebox_information", 0, true},
              {"gamebox_stop", MB_ICONHAND, true},
              {"gamebox_warning", MB_ICONEXCLAMATION, true},
              {"gamebox_okcancel_information", MB_OKCANCEL | MB_ICONASTERISK, true},
              {"gamebox_question", MB_OKCANCEL | MB_ICONQUESTION, true},
              {"gamebox_plain", MB_OKCANCEL, false}};
  for (const auto& r : rows) {
    int answer = 0;
    WithModal(
        [&] { answer = CGameAppBase::ShowConfirmBox("游戏还没有结束，现在退出要扣你分，还要扣你银子。确定退出吗？", 5, r.style); },
        [&](HWND box) {
          Window w{r.name, box};
          if (r.icon) w.pictures = {CGameMsgBox::kIconId};
          Check(w);
          ClickAt(Centre(::GetDlgItem(box, IDOK)));
        });
    EXPECT_EQ(answer, IDOK) << r.name;
  }
}

// A looker-on's request rises at the bottom right; 拒绝 sinks it and answers.
TEST_F(Sweep, LookRequestPopup) {
  const int asker = 1004;
  ASSERT_TRUE(app->GetNotifyHandler()->Dispatch(MJ_KANPAI_ASK, &asker, sizeof asker));
  Time(600);
  HWND popup = nullptr;
  for (HWND t = GetWindow(Frame()->m_hWnd, GW_HWNDFIRST); t && !popup; t = GetWindow(t, GW_HWNDNEXT))
    if (IsWindowVisible(t) && ::GetDlgItem(t, CAskLookDlg::kRefuseId)) popup = t;
  ASSERT_NE(popup, nullptr) << "no look request shows";
  Window w{"look_request", popup};
  w.pictures = {1016};  // the asker's portrait
  Check(w);
  ClickAt(Centre(::GetDlgItem(popup, CAskLookDlg::kRefuseId)));
  Time(600);
  EXPECT_FALSE(IsWindow(popup)) << "拒绝 sinks the popup";
}

// The chat's emoticon button opens the face picker above it; a face is sent.
TEST_F(Sweep, FacePicker) {
  ClickAt(Centre(Chat()->GetFaceButton().m_hWnd));
  HWND picker = Chat()->GetFacePicker().GetSafeHwnd();
  ASSERT_NE(picker, nullptr);
  Check(Window{"face_picker", picker});
  HWND face = GetWindow(picker, GW_CHILD);
  ASSERT_NE(face, nullptr);
  ClickAt(Centre(face));
  EXPECT_FALSE(IsWindowVisible(picker)) << "a chosen face hides the picker";
}

// Lines typed into the chat are kept in its drop-down list, which opens from
// the arrow and gives a line back.
TEST_F(Sweep, ChatDropDown) {
  HWND combo = Chat()->GetInput().m_hWnd;
  ClickAt(Centre(combo));
  const char* const lines[] = {"大家好", "再来一局", "快点吧", "谢谢", "好牌"};
  for (const char* line : lines) {
    platform::testing::Type(line);
    platform::testing::KeyDown(VK_RETURN);
    platform::testing::KeyUp(VK_RETURN);
    Pump();
    Time(2100);
  }
  ASSERT_EQ(SendMessageA(combo, CB_GETCOUNT, 0, 0), 5) << "the sent lines are kept";
  RECT r;
  GetWindowRect(combo, &r);
  ClickAt(POINT{r.right - 8, (r.top + r.bottom) / 2});
  HWND list = GetCapture();
  ASSERT_TRUE(SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0)) << "the arrow opens the list";
  ASSERT_NE(list, nullptr);
  Window w{"chat_dropdown", list};
  w.content = true;
  w.clicks = false;
  Check(w);
  RECT l;
  GetWindowRect(list, &l);
  const POINT first{(l.left + l.right) / 2, l.top + 8};
  if (first.y < GetSystemMetrics(SM_CYSCREEN)) {
    ClickAt(first);
    EXPECT_EQ(Text(combo), "大家好") << "the first row goes into the input";
  }
}

// The communication thread's please-wait window with its text and bar.
TEST_F(Sweep, WaitDialog) {
  auto* thread = dynamic_cast<CGameCommThread*>(CGameAppBase::GetCommThread());
  ASSERT_NE(thread, nullptr);
  HWND dlg = thread->GetWaitDlg().m_hWnd;
  CGameAppBase::ShowWaitText("正在连接游戏服务器......", TRUE);
  ASSERT_TRUE(client_test::WaitUntil([&] { return IsWindowVisible(dlg) != FALSE; }));
  Window w{"wait", dlg};
  w.pictures = {CCommWaitDlg::kBarId};
  w.clicks = false;  // made disabled: it takes no input
  Check(w);
  // A click on the table while the notice shows: the notice stays in view.
  RECT table;
  GetWindowRect(Frame()->GetTableView()->m_hWnd, &table);
  ClickAt(POINT{table.left + 20, table.top + 20});
  Settle(dlg);
  const HWND over = WindowFromPoint(Centre(dlg));
  EXPECT_TRUE(over == dlg || IsChild(dlg, over)) << "the wait dialog went behind the main window";
  CGameAppBase::ShowWaitText(nullptr, FALSE);
}

// The settlement detail dialog over the frame; a click on a seat lists its items.
TEST_F(Sweep, SettlementDialog) {
  GameResultRecord result = {};
  std::strcpy(result.szFanNames, "平和|自摸|门清|杠上花");
  SeatResultRecord seats[kRecordSeats] = {};
  for (int i = 0; i < kRecordSeats; ++i) seats[i].nSeat = i;
  seats[0].nFans[0] = 8;
  seats[0].nFans[1] = -3;
  seats[0].nFanTotal = 24;
  seats[0].nExposedKongPoints = 3;
  CSettlementDlg dlg(Frame());
  ASSERT_TRUE(dlg.Create(CSettlementDlg::IDD, Frame()));
  dlg.SetResult(result, seats);
  dlg.ShowWindow(SW_SHOW);
  CRect row;
  dlg.GetSeatList().GetItemRect(0, &row, LVIR_LABEL);
  dlg.GetSeatList().ClientToScreen(&row);
  ClickAt(row.CenterPoint());
  EXPECT_GT(dlg.GetItemList().GetItemCount(), 0) << "the seat's items";
  Check(Window{"settlement", dlg.m_hWnd});
  dlg.DestroyWindow();
}

// The server's idle report: the system's box, then the frame goes.
TEST_F(Sweep, IdleReportBox) {
  WithModal([&] { app->GetNotifyHandler()->Dispatch(MJ_IDLE_REPORT, nullptr, 0); },
            [&](HWND box) {
              Window w{"box_idle_report", box};
              Check(w);
              ClickAt(Centre(::GetDlgItem(box, IDOK)));
            });
  EXPECT_EQ(app->m_pMainWnd, nullptr) << "the frame went";
}

// Boxes of the system before and beside the frame, in each style the client uses.
class SystemBoxes : public ClientFixture {
 protected:
  void SetUp() override {
    ClientFixture::SetUp();
    platform::clock::SetManual(2000000);
  }
};

TEST_F(SystemBoxes, StartUpAndEachStyle) {
  // Started without the lobby: the question whether to start it.
  CommandLine("7|h|3|1234|0|55|2|1");
  started_ = true;
  BOOL started = TRUE;
  WithModal([&] { started = app->InitInstance(); },
            [&](HWND box) {
              Window w{"box_start_lobby", box};
              w.areas = {RECT{15, 15, 47, 47}};
              Check(w);
              ClickAt(Centre(::GetDlgItem(box, IDNO)));
            });
  EXPECT_FALSE(started);
  const struct {
    const char* name;
    const char* text;
    UINT style;
    bool icon;
  } rows[] = {{"box_stop", "通讯线程创建失败。", MB_ICONHAND, true},
              {"box_information", "资源:table未能正确的载入,请重新下载游戏!", MB_OK | MB_ICONINFORMATION, true},
              {"box_error", "系统内存不足!请重新启动您的电脑。", MB_OK | MB_ICONERROR, true},
              {"box_plain", "网络连接中断，请重新登录大厅", MB_OK, false}};
  for (const auto& r : rows) {
    WithModal([&] { AfxMessageBox(r.text, r.style); },
              [&](HWND box) {
                Window w{r.name, box};
                if (r.icon) w.areas = {RECT{15, 15, 47, 47}};
                Check(w);
                ClickAt(Centre(::GetDlgItem(box, IDOK)));
              });
  }
}

// The version-1 table pane in the frame, as a version-1 table game has it:
// another seat's discard offers the claim buttons.
class Version1App : public SweepApp {
 protected:
  TableGame* GetTableGame() override { return &m_v1; }
  MahjongTableBase m_v1;

 public:
  MahjongTableBase& V1() { return m_v1; }
};

class Version1 : public ClientFixture {
 protected:
  std::unique_ptr<SweepApp> MakeApp() override { return std::make_unique<Version1App>(); }
};

TEST_F(Version1, TablePaneWithClaimButtons) {
  ASSERT_TRUE(OpenClient());
  auto* pane = dynamic_cast<CMJGameTableView*>(Frame()->GetTableView());
  ASSERT_NE(pane, nullptr) << "the version-1 pane";
  MahjongTableBase& table = static_cast<Version1App*>(app.get())->V1();
  TileRecord* hand = table.Places().hands[3];
  const int faces[] = {39, 20, 48};
  for (int i = 0; i < 3; ++i) {
    hand[i + 1].nFace = faces[i];
    hand[i + 1].bUsed = hand[i + 1].bStand = 1;
  }
  table.LayoutSeat(3);
  std::vector<int32_t> discard(22, 0);
  discard[1] = 2;
  discard[6] = CLAIM_PUNG | CLAIM_WIN | 0x20;
  discard[21] = 57;
  ASSERT_TRUE(app->GetNotifyHandler()->Dispatch(MJ_TILE_DISCARDED, discard.data(), discard.size() * sizeof(int32_t)));
  RunUntilIdle();
  EXPECT_TRUE(IsWindowVisible(pane->GetDlgItem(1813)->m_hWnd)) << "碰 is offered";
  Window w{"v1_table", Frame()->m_hWnd, pane->m_hWnd};
  w.mustEnable = {1810, 1811, 1813};
  Check(w);
}

// The plain chat pane in the chat's place when the chat pane cannot be made.
class RefusingChat : public CView {
  DECLARE_DYNCREATE(RefusingChat)

 public:
  void OnDraw(CDC*) override {}

 protected:
  afx_msg int OnCreate(LPCREATESTRUCT) { return -1; }
  DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(RefusingChat, CView)
BEGIN_MESSAGE_MAP(RefusingChat, CView)
  ON_WM_CREATE()
END_MESSAGE_MAP()

class FallbackFrame : public CMJGameFrameWnd {
  DECLARE_DYNCREATE(FallbackFrame)

 protected:
  CRuntimeClass* GetPaneClass(int pane) override {
    return pane == 4 ? RUNTIME_CLASS(RefusingChat) : CMJGameFrameWnd::GetPaneClass(pane);
  }
};
IMPLEMENT_DYNCREATE(FallbackFrame, CMJGameFrameWnd)

class FallbackApp : public SweepApp {
 protected:
  BOOL GetFrameClasses(CRuntimeClass** doc, CRuntimeClass** frame, CRuntimeClass** view) override {
    *doc = RUNTIME_CLASS(CGameDoc);
    *frame = RUNTIME_CLASS(FallbackFrame);
    *view = RUNTIME_CLASS(CGameView);
    return TRUE;
  }
};

class Fallback : public ClientFixture {
 protected:
  std::unique_ptr<SweepApp> MakeApp() override { return std::make_unique<FallbackApp>(); }
};

TEST_F(Fallback, ThePlainChatPane) {
  ASSERT_TRUE(OpenClient());
  EXPECT_TRUE(app->IsFallbackChat());
  EXPECT_EQ(Frame()->GetChatView(), nullptr);
  Window w{"frame_fallback_chat", Frame()->m_hWnd};
  w.pictures = {kTableCell, kAdvertPage};
  Check(w);
}

}  // namespace
}  // namespace sweep
