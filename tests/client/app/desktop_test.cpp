// The mahjong application's main frame on a desktop with a window manager, as
// the headless display simulates one: maximised, the frame fits the screen
// with its title bar; moved by the window manager, the player list's menu
// still opens at the pointer; the chat input's list opens inside the screen
// and scrolls by its bar; a start-up failure's box carries the application's
// name.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "client/chat/chat_view.h"
#include "client/frame/game_frame.h"
#include "client/players/player_view.h"
#include "mjclient/mj_game_app.h"
#include "platform/gdi/testing.h"
#include "platform/kernel/clock.h"
#include "platform/mfc/frame_testing.h"
#include "platform/user/menu_testing.h"
#include "platform/user/testing.h"
#include "tests/client/app/app_fixture.h"
#include "tests/client/app/details_lobby.h"
#include "tests/client/app/lobby_window.h"
#include "tests/client/app/real_frame.h"
#include "tests/client/ui/ui_test_util.h"
#include "tests/common/shots.h"

namespace client_test {
namespace {

namespace t = platform::testing;

class DesktopApp : public CMJGameApp {
 public:
  GamePlayerRecord* Seated() { return m_players; }
  GamePlayerRecord* Lookers() { return m_lookers; }
};

bool Inside(const RECT& r, const RECT& area) {
  return r.left >= area.left && r.top >= area.top && r.right <= area.right && r.bottom <= area.bottom;
}

class Desktop : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    platform::clock::SetManual(900000);
    t::SetMessageBoxHook([this](const t::MessageBoxCall& call) {
      boxes_.push_back(call.text);
      captions_.push_back(call.caption);
      return boxAnswer_;
    });
  }
  void TearDown() override {
    t::SetPopupMenuHook(nullptr);
    if (app_) CloseRealFrame(*app_, frameWnd_);
    platform::mfc::testing::DeleteDocTemplates();
    app_.reset();
    t::SetWindowDecorations(RECT{0, 0, 0, 0});
    t::SetScreenSize(1024, 768);
    platform::clock::SetReal();
    AppFixture::TearDown();
  }

  // The screen first: the application decides its small layout when it is made.
  void Open(int cx, int cy, RECT decorations) {
    t::SetScreenSize(cx, cy);
    t::SetWindowDecorations(decorations);
    app_ = std::make_unique<DesktopApp>();
    const SeatedFrame opened = OpenSeatedFrame(*app_, lobby_.hwnd, true);
    frame_ = opened.frame;
    ASSERT_NE(frame_, nullptr);
    frameWnd_ = frame_->m_hWnd;
    list_ = opened.list;
    chat_ = opened.chat;
    ASSERT_NE(list_, nullptr);
    ASSERT_NE(chat_, nullptr);
    t::RunUntilIdle();
  }
  CRect Screen(CWnd& w) {
    CRect r;
    w.GetWindowRect(&r);
    return r;
  }
  // The chat input's list, dropped by a click on the input's arrow.
  HWND DropInputList(const CRect& in) {
    t::Click(in.right - 6, in.CenterPoint().y);
    t::RunUntilIdle();
    EXPECT_TRUE(chat_->GetInput().GetDroppedState());
    HWND list = WindowFromPoint(POINT{in.left + 10, in.top - 3});
    EXPECT_NE(list, frameWnd_);
    return list;
  }
  CPoint RowPoint(int user) {
    const CRect item = UserRowOnScreen(list_->GetList(), user);
    EXPECT_FALSE(item.IsRectEmpty()) << user;
    return CPoint(item.left + 30, item.top + item.Height() / 2);
  }

  FakeLobbyWindow lobby_;  // the frame's watchdog ends the program without it
  std::unique_ptr<DesktopApp> app_;
  CMJGameFrameWnd* frame_ = nullptr;  // deletes itself with its window
  HWND frameWnd_ = nullptr;
  CMJGamePlayerView* list_ = nullptr;
  CMJGameChatView* chat_ = nullptr;
  std::vector<std::string> captions_;
};

// A screen and the window manager's decorations around a frame on it.
struct ScreenCase {
  int cx, cy;
  RECT decorations;
  const char* name;  // of the test and its picture
};

std::string CaseName(const testing::TestParamInfo<ScreenCase>& info) { return info.param.name; }
void PrintTo(const ScreenCase& c, std::ostream* os) { *os << c.name; }

class Screens : public Desktop, public testing::WithParamInterface<ScreenCase> {};

TEST_P(Screens, TheMaximisedFrameFitsTheScreenWithItsTitleBar) {
  const ScreenCase& c = GetParam();
  Open(c.cx, c.cy, c.decorations);
  const CRect screen(0, 0, c.cx, c.cy);
  EXPECT_TRUE(frame_->IsZoomed());
  EXPECT_EQ(Screen(*frame_), screen) << "with its title bar, filling the screen";
  CRect frame;  // its inside
  frame_->GetClientRect(&frame);
  frame_->ClientToScreen(&frame);
  EXPECT_EQ(frame, CRect(c.decorations.left, c.decorations.top, c.cx - c.decorations.right,
                         c.cy - c.decorations.bottom));

  // What the player needs at the bottom: the chat input, the own tiles' pane, the list.
  CComboBox& input = chat_->GetInput();
  ASSERT_TRUE(input.IsWindowVisible());
  CRect in = Screen(input);
  EXPECT_TRUE(Inside(in, frame));
  EXPECT_LE(in.bottom, c.cy);
  EXPECT_TRUE(Inside(Screen(*frame_->GetTableView()), frame));
  EXPECT_TRUE(Inside(Screen(*list_), frame));
  // The input is drawn where it is: its white edit line, inside the frame's surface.
  CPoint mid = in.CenterPoint();
  frame_->ScreenToClient(&mid);
  EXPECT_EQ(t::PixelAt(frameWnd_, mid.x - 20, mid.y), 0xFFFFFFu);
  shots::SaveScreen(std::string("frame_") + c.name);
}

// The window manager pushed the maximised frame 20 pixels down (its title bar
// came above it): the frame hears of it, and a right click on a row opens the
// menu of that row at the pointer.
TEST_F(Desktop, AfterTheWindowManagerMovedTheFrameTheListMenuOpensAtThePointer) {
  Open(1280, 1024, RECT{0, 0, 0, 0});
  CRect before = Screen(*frame_);
  ASSERT_EQ(before.top, 0);
  CPoint row = RowPoint(12);
  t::PlaceBySystem(frameWnd_, RECT{0, 20, 1280, 1044});
  t::RunUntilIdle();
  EXPECT_EQ(Screen(*frame_).top, 20) << "the frame takes the place the window manager gave it";
  CPoint origin(0, 0);
  frame_->ClientToScreen(&origin);
  EXPECT_EQ(origin.y, 20);
  EXPECT_EQ(RowPoint(12), row + CPoint(0, 20));

  const CPoint click = row + CPoint(0, 20);  // where the row now shows on the screen
  CRect menuAt;
  t::SetPopupMenuHook([&](HWND popup, HMENU) {
    ::GetWindowRect(popup, &menuAt);
    shots::SaveScreen("player_menu_after_move");
    return 0;
  });
  t::Click(click.x, click.y, platform::input::Button::Right);
  t::RunUntilIdle();
  EXPECT_EQ(menuAt.TopLeft(), click) << "the menu opens at the pointer";
  EXPECT_EQ(list_->GetSelectedRow(), list_->GetList().FindItemByData(12)) << "for the row under the pointer";
  POINT cursor;
  GetCursorPos(&cursor);
  EXPECT_EQ(CPoint(cursor), click);
}

TEST_P(Screens, TheChatInputsListOpensAboveItInsideTheScreen) {
  const ScreenCase& c = GetParam();
  Open(c.cx, c.cy, c.decorations);
  CComboBox& input = chat_->GetInput();
  for (const char* line : {"你好", "再见", "快点出牌"}) input.AddString(line);
  CRect in = Screen(input);
  HWND list = DropInputList(in);
  ASSERT_TRUE(input.GetDroppedState());
  CRect dropped;
  ::GetWindowRect(list, &dropped);
  EXPECT_EQ(dropped.bottom, in.top);
  EXPECT_TRUE(Inside(dropped, CRect(0, 0, c.cx, c.cy)));
  shots::SaveScreen(std::string("chat_list_") + c.name);
  // A click on its second row, where the player sees it, picks that line.
  t::Click(dropped.left + 10, dropped.top + 1 + (dropped.Height() - 2) / 3 + (dropped.Height() - 2) / 6);
  t::RunUntilIdle();
  EXPECT_FALSE(input.GetDroppedState());
  CString text;
  input.GetWindowText(text);
  EXPECT_STREQ(text, "再见");
}

INSTANTIATE_TEST_SUITE_P(Desktop, Screens,
                         testing::Values(ScreenCase{1280, 1024, {0, 20, 0, 0}, "1280x1024"},
                                         ScreenCase{800, 600, {0, 20, 0, 0}, "800x600"},
                                         ScreenCase{800, 600, {4, 24, 4, 4}, "800x600_framed"}),
                         CaseName);

// Forty phrases from a file in the input's list at the screen's bottom: the
// list (above the input, cut to 178 pixels) shows its bar; clicks on the bar's
// track bring the thumb to its end and the last phrase into view, where a
// click on its text puts it in the input line.
TEST_F(Desktop, ManyPhrasesScrollInTheChatInputsListByItsBar) {
  Open(800, 600, RECT{0, 20, 0, 0});
  std::string phrases;
  for (int i = 1; i <= 40; ++i) phrases += "  常用语" + std::to_string(i) + "\r\n";
  Write("phrases.txt", phrases);
  chat_->LoadPhrases(Path("phrases.txt").c_str());
  CComboBox& input = chat_->GetInput();
  ASSERT_EQ(input.GetCount(), 40);
  CRect in = Screen(input);
  HWND list = DropInputList(in);
  ASSERT_TRUE(input.GetDroppedState());
  CRect dropped, client;
  ::GetWindowRect(list, &dropped);
  ::GetClientRect(list, &client);
  EXPECT_EQ(dropped.bottom, in.top);
  EXPECT_EQ(client.Width(), dropped.Width() - 2 - 16) << "the rows end at the bar";
  // The bar, in the list window's coordinates: its middle column, the arrows 16 high.
  const int barX = 1 + client.Width() + 8, trackTop = 1 + 16, trackEnd = 1 + client.Height() - 16;
  auto pixel = [&](int x, int y) { return t::PixelAt(list, x, y) & 0xFFFFFF; };
  EXPECT_EQ(pixel(barX - 4, 4), surface::SysColour(COLOR_BTNFACE)) << "the up arrow";
  // The thumb's lit top edge is the track's colour; its dark bottom edge is not.
  auto thumbTop = [&] {
    for (int y = trackTop; y < trackEnd; ++y)
      if (pixel(barX, y) != surface::SysColour(COLOR_3DLIGHT)) return y;
    return -1;
  };
  auto thumbBottom = [&] {
    for (int y = trackEnd - 1; y >= trackTop; --y)
      if (pixel(barX, y) != surface::SysColour(COLOR_3DLIGHT)) return y + 1;
    return -1;
  };
  EXPECT_EQ(thumbTop(), trackTop + 1);
  auto firstRow = [&] {
    std::vector<uint32_t> row;
    for (int x = 1; x <= client.Width(); ++x) row.push_back(pixel(x, 1 + 6));
    return row;
  };
  const auto before = firstRow();

  t::Click(dropped.left + barX, dropped.top + trackEnd + 8);  // the down arrow
  t::RunUntilIdle();
  ASSERT_TRUE(input.GetDroppedState()) << "a press on the bar leaves the list open";
  EXPECT_GT(thumbTop(), trackTop + 1);
  EXPECT_NE(firstRow(), before) << "the rows moved up";
  int clicks = 0;
  while (thumbBottom() < trackEnd && clicks < 10) {
    t::Click(dropped.left + barX, dropped.top + trackEnd - 2);  // the track below the thumb
    t::RunUntilIdle();
    ++clicks;
    ASSERT_TRUE(input.GetDroppedState());
  }
  EXPECT_EQ(thumbBottom(), trackEnd) << "the thumb at the end after " << clicks << " pages";
  EXPECT_GT(clicks, 1);
  CString text;
  input.GetWindowText(text);
  EXPECT_STREQ(text, "") << "no phrase picked by the bar";
  shots::SaveScreen("chat_phrases_800x600");

  // The last phrase is the lowest text in the list: a click on it picks it.
  int lowest = -1;
  for (int y = 1 + client.Height() - 1; y > 0 && lowest < 0; --y)
    for (int x = 1; x < 1 + client.Width() && lowest < 0; ++x)
      if (pixel(x, y) == surface::SysColour(COLOR_WINDOWTEXT)) lowest = y;
  ASSERT_GT(lowest, 0);
  t::Click(dropped.left + 20, dropped.top + lowest - 3);
  t::RunUntilIdle();
  EXPECT_FALSE(input.GetDroppedState());
  input.GetWindowText(text);
  EXPECT_STREQ(text, "常用语40");
}

// Started without the lobby's command line, the program asks to start the
// lobby in a box titled with its own name (the program's, as no title string
// names it), not the default "错误".
TEST_F(Desktop, AStartUpFailuresBoxCarriesTheApplicationsName) {
  CommandLine("7|h|3");
  app_ = std::make_unique<DesktopApp>();
  char line[] = "7|h|3";
  ASSERT_TRUE(AfxWinInit(GetModuleHandleA(nullptr), nullptr, line, SW_SHOWNORMAL));
  boxAnswer_ = IDNO;
  EXPECT_FALSE(app_->InitInstance());
  ASSERT_EQ(captions_.size(), 1u);
  EXPECT_EQ(boxes_[0], "该程序必须从游戏大厅中启动,是否启动游戏大厅？");
  EXPECT_EQ(captions_[0], "mjclient");
  EXPECT_STREQ(app_->m_pszAppName, "mjclient");
  app_->ExitInstance();
}

}  // namespace
}  // namespace client_test
