// The mahjong application's main frame on a real X server (Xvfb, started by
// the test at the screen size of MJ_SCREEN), with openbox or, built as the
// "bare" program, without a window manager, as a player uses it: he switches
// away and back and types in the chat input, clicks the frame while 设置 is
// open, types after the dialog closed, resizes and restores the frame, and
// opens a player's details beside the list. Pictures of the screen go to
// shots/xdesktop_<variant>_<size>/.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "client/chat/chat_view.h"
#include "client/frame/game_frame.h"
#include "client/players/player_view.h"
#include "mjclient/mj_game_app.h"
#include "platform/display/display.h"
#include "platform/kernel/gbk.h"
#include "platform/mfc/frame_testing.h"
#include "platform/user/testing.h"
#include "tests/client/app/app_fixture.h"
#include "tests/client/app/details_lobby.h"
#include "tests/client/app/lobby_window.h"
#include "tests/client/app/real_frame.h"
#include "tests/common/shots.h"
#include "tests/common/xvfb.h"

#ifndef WITH_WM
#error WITH_WM says whether the window manager runs
#endif

namespace client_test {
namespace {

namespace t = platform::testing;
constexpr bool kWindowManager = WITH_WM != 0;

int ScreenWidth() {
  int w = 1024, h = 768;
  if (const char* s = std::getenv("MJ_SCREEN")) std::sscanf(s, "%dx%d", &w, &h);
  return w;
}
int ScreenHeight() {
  int w = 1024, h = 768;
  if (const char* s = std::getenv("MJ_SCREEN")) std::sscanf(s, "%dx%d", &w, &h);
  return h;
}
std::string Variant() {
  return std::string(kWindowManager ? "openbox_" : "bare_") + std::to_string(ScreenWidth()) + "x" +
         std::to_string(ScreenHeight());
}

xvfb::Server& X() {
  static xvfb::Server server;
  return server;
}

class XEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(X().Start(ScreenWidth(), ScreenHeight(), kWindowManager, &error)) << error;
    setenv("DISPLAY", X().Display().c_str(), 1);
    setenv("MJ_DISPLAY", "sdl", 1);
    unsetenv("SDL_VIDEODRIVER");
    unsetenv("WAYLAND_DISPLAY");
    ASSERT_STREQ(platform::display::Current().Name(), "sdl");
  }
};
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new XEnvironment);

class XApp : public CMJGameApp {
 public:
  GamePlayerRecord* Seated() { return m_players; }
  GamePlayerRecord* Lookers() { return m_lookers; }
};

std::string Utf8(const char* gbk) { return platform::GbkToUtf8(gbk); }

// Runs this thread's loop in real time until `done` holds; false after `seconds`.
bool PumpUntil(const std::function<bool()>& done, int seconds = 20) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    t::RunFor(20);
    if (done()) return true;
    if (std::chrono::steady_clock::now() > until) return false;
  }
}

std::string Click(int x, int y, int times = 1) {
  std::string out;
  X().Xdotool({"mousemove", std::to_string(x), std::to_string(y), "click", "--repeat",
               std::to_string(times), "--delay", "60", "1"},
              &out);
  return out;
}

void Shot(const std::string& name) {
  t::PixelImage screen;
  if (X().Grab(&screen)) shots::SaveImage(screen, "xdesktop_" + Variant() + "/" + name);
}

int StackIndex(xvfb::XWindow client) {
  auto all = X().Windows();
  for (size_t i = 0; i < all.size(); ++i)
    if (all[i].client == client) return static_cast<int>(i);
  return -1;
}

xvfb::TopWindow Top(xvfb::XWindow client) {
  for (const xvfb::TopWindow& tw : X().Windows())
    if (tw.client == client) return tw;
  return {};
}

class XDesktop : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    app_ = std::make_unique<XApp>();
    const SeatedFrame opened = OpenSeatedFrame(*app_, lobby_.hwnd);
    frame_ = opened.frame;
    ASSERT_NE(frame_, nullptr);
    frameWnd_ = frame_->m_hWnd;
    list_ = opened.list;
    chat_ = opened.chat;
    ASSERT_NE(list_, nullptr);
    ASSERT_NE(chat_, nullptr);
    const pid_t self = getpid();
    frameX_ = X().WaitFor([&](const xvfb::TopWindow& tw) {
      return tw.pid == self && tw.inside.right - tw.inside.left > ScreenWidth() / 2;
    });
    ASSERT_NE(frameX_, 0u) << "the frame never showed";
    ASSERT_TRUE(PumpUntil([&] { return X().Focus() == frameX_ && GetForegroundWindow() == frameWnd_; }));
    ASSERT_TRUE(PumpUntil([&] { return Settled(); })) << "the frame never took its place: " << Describe();
  }
  void TearDown() override {
    if (app_) CloseRealFrame(*app_, frameWnd_);
    platform::mfc::testing::DeleteDocTemplates();
    app_.reset();
    t::RunFor(100);
    // The next test looks for its frame among the screen's windows: this one must be gone from there.
    if (frameX_) {
      EXPECT_TRUE(X().Until([&] { return Top(frameX_).client == 0; })) << "the closed frame stayed on the screen";
    }
    AppFixture::TearDown();
  }

  // The layer and the X server agree on where the frame's inside is.
  bool Settled() {
    const xvfb::TopWindow x = Top(frameX_);
    CRect client;
    frame_->GetClientRect(&client);
    frame_->ClientToScreen(&client);
    return EqualRect(&client, &x.inside) != FALSE;
  }
  std::string Describe() {
    const xvfb::TopWindow x = Top(frameX_);
    CRect client, window;
    frame_->GetClientRect(&client);
    frame_->ClientToScreen(&client);
    frame_->GetWindowRect(&window);
    auto show = [](const RECT& r) {
      return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
             std::to_string(r.bottom);
    };
    return "the layer's window " + show(window) + " client " + show(client) + (frame_->IsZoomed() ? " zoomed" : "") +
           "; the X frame " + show(x.outer) + " inside " + show(x.inside);
  }
  // Where the keys went instead of the chat input.
  std::string FocusIs() {
    const HWND f = ::GetFocus();
    std::string who = !f                                  ? "nowhere"
                      : f == chat_->GetInput().m_hWnd     ? "the chat input"
                      : f == frameWnd_                    ? "the frame"
                      : f == frame_->GetTableView()->m_hWnd ? "the table"
                      : ::IsChild(frameWnd_, f)           ? "another window of the frame"
                                                          : "a window outside the frame";
    return "; the focus is on " + who + (GetForegroundWindow() == frameWnd_ ? ", the frame in front" : ", another window in front");
  }
  CRect Screen(CWnd& w) {
    CRect r;
    w.GetWindowRect(&r);
    return r;
  }
  std::string InputText() {
    CString text;
    chat_->GetInput().GetWindowText(text);
    return Utf8(text.GetString());
  }
  // A click into the chat input's line, where the player types.
  // On a busy machine a click right after the frame took its place has been
  // seen to go nowhere (cause not found): the player clicks again, up to three times.
  void ClickIntoTheInput() {
    std::string tried;
    for (int attempt = 0; attempt < 3; ++attempt) {
      t::RunUntilIdle();
      const CRect in = Screen(chat_->GetInput());
      Click(in.left + 20, in.CenterPoint().y);
      tried += " " + std::to_string(in.left + 20) + "," + std::to_string(in.CenterPoint().y);
      if (PumpUntil(
              [&] {
                HWND f = ::GetFocus();
                return f && (f == chat_->GetInput().m_hWnd || ::IsChild(chat_->GetInput().m_hWnd, f));
              },
              5))
        return;
    }
    FAIL() << "clicks at" << tried << " did not focus the chat input; X focus " << X().Focus() << " (frame "
           << frameX_ << "), " << Describe();
  }
  void Type(const std::string& text) { ASSERT_EQ(X().Xdotool({"type", "--delay", "40", text}), 0); }
  // Switches to another program's window and back, as the player does.
  void SwitchAwayAndBack() {
    const xvfb::XWindow other = X().OtherProgramWindow("another program");
    if (kWindowManager) {
      ASSERT_EQ(X().Xdotool({"windowactivate", "--sync", std::to_string(other)}), 0);
      t::RunFor(200);
      ASSERT_EQ(X().Xdotool({"key", "--delay", "100", "alt+Tab"}), 0);  // back to the frame
    } else {
      ASSERT_EQ(X().Xdotool({"windowfocus", "--sync", std::to_string(other)}), 0);
      t::RunFor(200);
      ASSERT_EQ(X().Xdotool({"windowfocus", "--sync", std::to_string(frameX_)}), 0);
    }
    ASSERT_TRUE(PumpUntil([&] { return X().Focus() == frameX_; })) << "not back at the frame";
  }

  void DetailsBesideTheList();

  FakeLobbyWindow lobby_;
  std::unique_ptr<XApp> app_;
  CMJGameFrameWnd* frame_ = nullptr;
  HWND frameWnd_ = nullptr;
  xvfb::XWindow frameX_ = 0;
  CMJGamePlayerView* list_ = nullptr;
  CMJGameChatView* chat_ = nullptr;
};

TEST_F(XDesktop, AfterSwitchingAwayAndBackTypingReachesTheChatInput) {
  ClickIntoTheInput();
  Type("ni");
  ASSERT_TRUE(PumpUntil([&] { return InputText() == "ni"; })) << InputText();
  SwitchAwayAndBack();
  Type("hao");
  EXPECT_TRUE(PumpUntil([&] { return InputText() == "nihao"; })) << "typed: " << InputText() << FocusIs();
  Shot("chat_typed");
}

// 设置 is open; the player clicks the frame behind it. 设置 stays above the
// frame with the keyboard; Escape closes it and typing goes on in the chat input.
TEST_F(XDesktop, AClickOnTheFrameLeavesTheSettingsOnTopAndTypingGoesOnAfterwards) {
  ClickIntoTheInput();
  const CRect table = Screen(*frame_->GetTableView());
  std::atomic<bool> shown{false}, read{false}, above{false}, keyboard{false};
  std::thread player([&] {
    const xvfb::XWindow dialog = X().WaitFor([](const xvfb::TopWindow& tw) { return tw.title == Utf8("设置"); });
    shown = dialog != 0;
    if (!dialog) {
      X().Xdotool({"key", "Escape"});
      return;
    }
    X().Until([&] { return X().Focus() == dialog; }, 10);
    Shot("settings");
    const bool clicked = X().ClickRead(table.left + 40, table.top + 40);  // the table, beside the dialog
    read = clicked;
    above = StackIndex(dialog) > StackIndex(frameX_);
    keyboard = X().Until([&] { return X().Focus() == dialog; }, 10);
    Shot("settings_after_click");
    X().Xdotool({"key", "Escape"});
  });
  app_->ShowSettingsDialog();
  player.join();
  ASSERT_TRUE(shown) << "设置 never showed";
  EXPECT_TRUE(read) << "the click on the frame never reached the program";
  EXPECT_TRUE(above) << "the frame came over 设置";
  EXPECT_TRUE(keyboard) << "设置 lost the keyboard to the disabled frame";
  ASSERT_TRUE(PumpUntil([&] { return X().Focus() == frameX_ && GetForegroundWindow() == frameWnd_; }))
      << "the keyboard did not come back to the frame";
  Type("ok");
  EXPECT_TRUE(PumpUntil([&] { return InputText() == "ok"; })) << "typed: " << InputText() << FocusIs();
}

// The game's own message box: its countdown runs, Enter answers it.
TEST_F(XDesktop, TheGameMessageBoxTakesEnter) {
  std::atomic<bool> shown{false};
  std::thread player([&] {
    // Titled with the window title of the start parameters.
    const xvfb::XWindow box = X().WaitFor(
        [&](const xvfb::TopWindow& tw) { return tw.client != frameX_ && tw.title == Utf8("麻将桌"); });
    shown = box != 0;
    if (box) X().Until([&] { return X().Focus() == box; }, 10);
    Shot("message_box");
    X().Xdotool({"key", "Return"});
  });
  int seconds = 15;
  const int answer = CGameAppBase::ShowGameMessageBox("与服务器连接断开。", "确定", "取消", &seconds, MB_ICONHAND);
  player.join();
  EXPECT_TRUE(shown);
  EXPECT_EQ(answer, IDOK);
  EXPECT_GT(seconds, 5) << "answered by the key, not the countdown";
}

// The details dialog goes beside the player list, its frame's top at the
// table's top: its title bar lies inside the frame, not over the frame's own.
TEST_F(XDesktop, ThePlayersDetailsShowBesideTheListBelowTheFramesTitleBar) { DetailsBesideTheList(); }

// A frame the window manager maximised (a title double-click) is thinner than
// a normal one: the details, framed only once shown, still land in their place.
TEST_F(XDesktop, TheDetailsLandInPlaceAfterTheWindowManagerMaximisedTheFrame) {
  if (!kWindowManager) GTEST_SKIP() << "without a window manager only the program maximises";
  ASSERT_TRUE(frame_->IsZoomed());
  // The title bar answers a double click once the frame has its title.
  ASSERT_TRUE(PumpUntil([&] { return !Top(frameX_).title.empty() && Settled(); })) << "no title: " << Describe();
  for (const bool zoomed : {false, true}) {
    // A busy machine may split a double click in two: the player clicks again.
    for (int attempt = 0; attempt < 3 && !(frame_->IsZoomed() == zoomed && Settled()); ++attempt) {
      const xvfb::TopWindow now = Top(frameX_);
      Click((now.outer.left + now.outer.right) / 2, (now.outer.top + now.inside.top) / 2, 2);
      PumpUntil([&] { return frame_->IsZoomed() == zoomed && Settled(); }, 5);
    }
    ASSERT_TRUE(frame_->IsZoomed() == zoomed && Settled())
        << (zoomed ? "not maximised again: " : "not restored: ") << Describe();
  }
  DetailsBesideTheList();
}

void XDesktop::DetailsBesideTheList() {
  GamePlayerRecord r = app_->Seated()[1];
  app_->ShowPlayerDetails(&r);
  const xvfb::XWindow details = X().WaitFor([](const xvfb::TopWindow& tw) { return tw.title == Utf8("详细信息"); });
  ASSERT_NE(details, 0u);
  const CRect table = Screen(*frame_->GetTableView());
  const CRect list = Screen(*list_);
  const xvfb::TopWindow frameOnScreen = Top(frameX_);
  xvfb::TopWindow d;
  ASSERT_TRUE(PumpUntil([&] {
    d = Top(details);
    return d.outer.top == table.top && d.outer.right == list.left - 5;
  })) << "the details' frame " << d.outer.left << "," << d.outer.top << "," << d.outer.right << "," << d.outer.bottom
      << " (inside at " << d.inside.left << "," << d.inside.top << "); the table's top " << table.top
      << ", the list's left " << list.left;
  EXPECT_GE(d.outer.top, frameOnScreen.inside.top) << "its title bar over the frame's";
  Shot("details");
}

TEST_F(XDesktop, AResizeByTheWindowManagerReLaysThePanes) {
  if (!kWindowManager) GTEST_SKIP() << "without a window manager only the program sizes the frame";
  ASSERT_TRUE(frame_->IsZoomed());
  auto panes = [&] {
    CRect client;
    frame_->GetClientRect(&client);
    frame_->ClientToScreen(&client);
    const CRect table = Screen(*frame_->GetTableView()), chat = Screen(*chat_), list = Screen(*list_);
    CRect tableClient;
    frame_->GetTableView()->GetClientRect(&tableClient);
    auto show = [](const CRect& r) {
      return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
             std::to_string(r.bottom);
    };
    return Describe() + "; client " + show(client) + " table " + show(table) + " chat " + show(chat) + " list " +
           show(list) + " table size " + std::to_string(frame_->GetTableWidth()) + "x" +
           std::to_string(frame_->GetTableHeight()) + " table client " + show(tableClient);
  };
  // The panes reach the frame's bottom and right edges (within the panes'
  // one-pixel overhang), and the table's own size follows its pane. A frame
  // narrower than the table's column leaves the right column no room.
  auto laidOut = [&] {
    CRect client;
    frame_->GetClientRect(&client);
    frame_->ClientToScreen(&client);
    const CRect table = Screen(*frame_->GetTableView()), chat = Screen(*chat_), list = Screen(*list_);
    CRect tableClient;
    frame_->GetTableView()->GetClientRect(&tableClient);
    const bool column = list.Width() > 20;
    return std::abs(table.bottom - client.bottom) <= 2 &&
           (column ? std::abs(chat.bottom - client.bottom) <= 2 && std::abs(list.right - client.right) <= 2
                   : std::abs(table.right - client.right) <= 2) &&
           frame_->GetTableWidth() == tableClient.Width() && frame_->GetTableHeight() == tableClient.Height();
  };
  ASSERT_TRUE(PumpUntil(laidOut)) << "maximised: " << panes();
  // The frame takes its title at its first idle time, which may come after
  // the maximise: the picture waits for the title bar to show it.
  EXPECT_TRUE(PumpUntil([&] { return !Top(frameX_).title.empty() && Settled(); })) << "no title: " << Describe();
  Shot("maximised");
  // A double click on the title bar restores it; the window manager then sizes it.
  const xvfb::TopWindow big = Top(frameX_);
  Click((big.outer.left + big.outer.right) / 2, (big.outer.top + big.inside.top) / 2, 2);
  ASSERT_TRUE(PumpUntil([&] { return !frame_->IsZoomed(); })) << "not restored";
  EXPECT_TRUE(PumpUntil([&] { return Settled() && laidOut(); })) << "restored: " << panes();
  Shot("restored");
  // Wide enough for both columns: the right one takes what the table leaves.
  const int wide = ScreenWidth() - 40, high = ScreenHeight() - 80;
  ASSERT_EQ(X().Xdotool({"windowsize", "--sync", std::to_string(frameX_), std::to_string(wide), std::to_string(high)}),
            0);
  EXPECT_TRUE(PumpUntil([&] {
    CRect c;
    frame_->GetClientRect(&c);
    return c.Width() == wide && c.Height() == high && Settled() && laidOut() && Screen(*list_).Width() > 20;
  })) << "resized: " << panes();
  Shot("resized");
  const xvfb::TopWindow small = Top(frameX_);
  Click((small.outer.left + small.outer.right) / 2, (small.outer.top + small.inside.top) / 2, 2);
  EXPECT_TRUE(PumpUntil([&] { return frame_->IsZoomed() && Settled() && laidOut(); }))
      << "maximised again: " << panes();
}

}  // namespace
}  // namespace client_test
