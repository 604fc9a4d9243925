// The SDL display on a real X server (Xvfb started by the test), with the
// window manager openbox or, built as the "bare" program, without one: what
// a player does with the window system (alt-tab, a click on the frame behind
// a modal dialog, a dialog closed, a resize, a title double-click) reaches the
// layer, and keys go where the player sees the focus.
#include <dirent.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/display/sdl/sdl_backend.h"
#include "platform/user/msgbox.h"
#include "platform/user/testing.h"
#include "platform/user/user.h"
#include "tests/common/shots.h"
#include "tests/common/xvfb.h"

#ifndef WITH_WM
#error WITH_WM says whether the window manager runs
#endif

extern char** environ;

namespace {

namespace t = platform::testing;
constexpr bool kWindowManager = WITH_WM != 0;
const char* const kVariant = kWindowManager ? "openbox" : "bare";

xvfb::Server& X() {
  static xvfb::Server server;
  return server;
}

// The X server comes before the first use of the layer, which chooses SDL on it.
class XEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(X().Start(1024, 768, kWindowManager, &error)) << error;
    setenv("DISPLAY", X().Display().c_str(), 1);
    setenv("MJ_DISPLAY", "sdl", 1);
    unsetenv("SDL_VIDEODRIVER");
    unsetenv("MJ_SCREEN");
    unsetenv("WAYLAND_DISPLAY");
    ASSERT_STREQ(platform::display::Current().Name(), "sdl");
  }
};
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new XEnvironment);

LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT r;
    GetClientRect(hwnd, &r);
    HBRUSH b = CreateSolidBrush(static_cast<COLORREF>(GetWindowLongPtrA(hwnd, GWLP_USERDATA)));
    FillRect(dc, &r, b);
    DeleteObject(b);
    EndPaint(hwnd, &ps);
    return 0;
  }
  if (msg == WM_CLOSE) return 0;  // the tests end their windows themselves
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

const char* ClassName() {
  static bool done = [] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = Proc;
    wc.lpszClassName = "XDesk";
    return RegisterClassA(&wc) != 0;
  }();
  return done ? "XDesk" : nullptr;
}

// A window of the test's thread, painted in one colour; its X window found by its title.
struct Win {
  HWND hwnd = nullptr;
  xvfb::XWindow x = 0;
};

Win Make(const std::string& title, DWORD style, RECT r, COLORREF colour, HWND owner = nullptr, bool show = true) {
  Win w;
  w.hwnd = CreateWindowExA(0, ClassName(), title.c_str(), style, r.left, r.top, r.right - r.left, r.bottom - r.top,
                           owner, nullptr, nullptr, nullptr);
  SetWindowLongPtrA(w.hwnd, GWLP_USERDATA, static_cast<LONG_PTR>(colour));
  if (show) {
    ShowWindow(w.hwnd, SW_SHOW);
    UpdateWindow(w.hwnd);
    w.x = X().WaitFor([&](const xvfb::TopWindow& tw) { return tw.title == title; });
  }
  return w;
}

HWND Edit(HWND parent) {
  return CreateWindowExA(0, "Edit", "", WS_CHILD | WS_VISIBLE | WS_BORDER, 10, 10, 200, 24, parent,
                         reinterpret_cast<HMENU>(7), nullptr, nullptr);
}

// Runs this thread's loop (real time) until `done` holds; false after `seconds`.
bool PumpUntil(const std::function<bool()>& done, int seconds = 20) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    t::RunFor(20);
    if (done()) return true;
    if (std::chrono::steady_clock::now() > until) return false;
  }
}

std::string Text(HWND h) {
  char buf[256] = {};
  GetWindowTextA(h, buf, sizeof buf);
  return buf;
}

std::string Hex(xvfb::XWindow w) { return std::to_string(w); }

xvfb::TopWindow Top(xvfb::XWindow client) {
  for (const xvfb::TopWindow& tw : X().Windows())
    if (tw.client == client) return tw;
  return {};
}

// Bottom first: where a window lies in the stack, -1 when not shown.
int StackIndex(xvfb::XWindow client) {
  auto all = X().Windows();
  for (size_t i = 0; i < all.size(); ++i)
    if (all[i].client == client) return static_cast<int>(i);
  return -1;
}

std::string Show(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

// The layer's and the X server's idea of a window, for a failure's message.
std::string Describe(HWND h, xvfb::XWindow x) {
  RECT w, c;
  GetWindowRect(h, &w);
  GetClientRect(h, &c);
  const xvfb::TopWindow t = Top(x);
  return "window " + Show(w) + " client " + Show(c) + (IsZoomed(h) ? " zoomed" : "") + "; on the screen frame " +
         Show(t.outer) + " inside " + Show(t.inside);
}

void Shot(const std::string& name) {
  platform::testing::PixelImage screen;
  if (X().Grab(&screen)) shots::SaveImage(screen, std::string("desktop_") + kVariant + "/" + name);
}

struct Desktop : ::testing::Test {
  std::vector<HWND> made;
  void TearDown() override {
    for (auto it = made.rbegin(); it != made.rend(); ++it)
      if (IsWindow(*it)) DestroyWindow(*it);
    t::RunFor(50);
  }
  Win Keep(Win w) {
    made.push_back(w.hwnd);
    return w;
  }
  // Typed through the X server: xdotool's keys reach whatever holds the X focus.
  void TypeOnScreen(const std::string& text) { ASSERT_EQ(X().Xdotool({"type", "--delay", "30", text}), 0); }
};

// The player switches to another program and back (alt-tab with openbox, the
// window focused directly without one) and types: the text reaches the
// control focused before, not the window the program activated last.
TEST_F(Desktop, AfterSwitchingBackTypingReachesTheFocusedControl) {
  Win a = Keep(Make("mj-frame", WS_OVERLAPPEDWINDOW, RECT{40, 40, 440, 300}, RGB(200, 220, 255)));
  HWND input = Edit(a.hwnd);
  SetFocus(input);
  Win b = Keep(Make("mj-details", WS_OVERLAPPEDWINDOW, RECT{500, 60, 800, 300}, RGB(255, 230, 200)));
  ASSERT_NE(a.x, 0u);
  ASSERT_NE(b.x, 0u);
  ASSERT_TRUE(PumpUntil([&] { return X().Focus() == b.x && GetForegroundWindow() == b.hwnd; }))
      << "the program's last activation holds the keyboard: X focus " << X().Focus() << " (a " << a.x << ", b "
      << b.x << "), active " << (GetForegroundWindow() == a.hwnd ? "a" : GetForegroundWindow() == b.hwnd ? "b" : "?");

  const xvfb::XWindow other = X().OtherProgramWindow("another program");
  if (kWindowManager) {
    ASSERT_EQ(X().Xdotool({"windowactivate", "--sync", Hex(other)}), 0);
  } else {
    ASSERT_EQ(X().Xdotool({"windowfocus", "--sync", Hex(other)}), 0);
  }
  t::RunFor(200);
  // Back to the frame: with a window manager the way a player does it.
  if (kWindowManager) {
    ASSERT_EQ(X().Xdotool({"windowactivate", "--sync", Hex(a.x)}), 0);
  } else {
    ASSERT_EQ(X().Xdotool({"windowfocus", "--sync", Hex(a.x)}), 0);
  }
  ASSERT_TRUE(PumpUntil([&] { return GetForegroundWindow() == a.hwnd; })) << "the window system's activation";
  TypeOnScreen("hello");
  EXPECT_TRUE(PumpUntil([&] { return Text(input) == "hello"; })) << "typed: " << Text(input);
  EXPECT_EQ(GetFocus(), input);
  Shot("switched_back");

  if (kWindowManager) {
    // Alt-tab itself, from the frame to the details and back.
    SetWindowTextA(input, "");
    ASSERT_EQ(X().Xdotool({"windowactivate", "--sync", Hex(b.x)}), 0);
    ASSERT_TRUE(PumpUntil([&] { return GetForegroundWindow() == b.hwnd; }));
    ASSERT_EQ(X().Xdotool({"key", "--delay", "100", "alt+Tab"}), 0);
    ASSERT_TRUE(PumpUntil([&] { return GetForegroundWindow() == a.hwnd; })) << "alt-tab did not come back";
    TypeOnScreen("again");
    EXPECT_TRUE(PumpUntil([&] { return Text(input) == "again"; })) << "typed: " << Text(input);
  }
}

// With a modal dialog open the player clicks the frame behind it: the dialog
// stays above the frame, keeps the keyboard, and Enter answers it.
TEST_F(Desktop, AClickOnTheFrameLeavesItsModalDialogOnTop) {
  Win frame = Keep(Make("mj-owner", WS_OVERLAPPEDWINDOW, RECT{20, 20, 720, 520}, RGB(180, 200, 180)));
  ASSERT_NE(frame.x, 0u);
  std::atomic<bool> found{false}, clicked{false}, onTop{false}, focused{false}, framedAbove{false};
  std::string why;  // written by the player's thread, read after its join
  // The player's side runs beside the modal loop.
  std::thread player([&] {
    xvfb::XWindow box = X().WaitFor([](const xvfb::TopWindow& tw) { return tw.title == "mj-question"; });
    found = box != 0;
    if (!box) return;
    X().Until([&] { return X().Focus() == box; }, 10);
    const xvfb::TopWindow f = Top(frame.x);
    // A point of the frame well away from the centred box.
    POINT seen{};
    clicked = X().ClickRead(f.inside.left + 30, f.inside.top + 30, &seen);
    if (!clicked) {
      RECT w{};
      GetWindowRect(frame.hwnd, &w);
      why = "clicked at " + std::to_string(f.inside.left + 30) + "," + std::to_string(f.inside.top + 30) +
            " (the frame's inside on the screen " + Show(f.inside) + ", the layer's window " + Show(w) +
            "); the program's pointer " + std::to_string(seen.x) + "," + std::to_string(seen.y);
    }
    onTop = StackIndex(box) > StackIndex(frame.x);
    framedAbove = onTop.load();
    focused = X().Until([&] { return X().Focus() == box; }, 10);
    Shot("modal_after_click");
    X().Xdotool({"key", "Return"});
  });
  const int answer = MessageBoxA(frame.hwnd, "再来一局?", "mj-question", MB_OK);
  player.join();
  ASSERT_TRUE(found) << "the box never showed";
  EXPECT_TRUE(clicked) << "the click on the frame never reached the program: " << why;
  EXPECT_TRUE(onTop) << "the frame came over its modal dialog";
  EXPECT_TRUE(focused) << "the dialog lost the keyboard to its disabled owner";
  EXPECT_EQ(answer, IDOK) << "Enter reached the box";
  EXPECT_TRUE(PumpUntil([&] { return X().Focus() == frame.x; })) << "the keyboard went back to the frame";
}

// A dialog, then a popup that takes no activation, shown and gone: typing
// still reaches the frame's control (without a window manager nothing but
// the program gives the keyboard back).
TEST_F(Desktop, TypingGoesOnAfterADialogAndAPopupClosed) {
  Win frame = Keep(Make("mj-main", WS_OVERLAPPEDWINDOW, RECT{30, 30, 630, 430}, RGB(230, 230, 250)));
  HWND input = Edit(frame.hwnd);
  SetFocus(input);
  ASSERT_TRUE(PumpUntil([&] { return X().Focus() == frame.x; }));

  Win dialog = Make("mj-settings", WS_POPUP | WS_CAPTION | WS_SYSMENU, RECT{150, 120, 450, 300}, RGB(250, 250, 200),
                    frame.hwnd);
  ASSERT_NE(dialog.x, 0u);
  ASSERT_TRUE(PumpUntil([&] { return X().Focus() == dialog.x; }))
      << "a new dialog takes the keyboard; the focus is on " << X().Focus() << ", the dialog is " << dialog.x
      << ", the frame " << frame.x;
  DestroyWindow(dialog.hwnd);
  ASSERT_TRUE(PumpUntil([&] { return GetForegroundWindow() == frame.hwnd; }));
  TypeOnScreen("one");
  EXPECT_TRUE(PumpUntil([&] { return Text(input) == "one"; })) << "typed: " << Text(input);

  Win popup = Make("mj-popup", WS_POPUP | WS_BORDER, RECT{100, 100, 260, 200}, RGB(255, 255, 255), frame.hwnd, false);
  ShowWindow(popup.hwnd, SW_SHOWNOACTIVATE);
  popup.x = X().WaitFor([](const xvfb::TopWindow& tw) { return tw.title == "mj-popup"; });
  ASSERT_NE(popup.x, 0u);
  t::RunFor(300);
  EXPECT_EQ(GetForegroundWindow(), frame.hwnd) << "a popup shown without activation takes none";
  TypeOnScreen("two");
  EXPECT_TRUE(PumpUntil([&] { return Text(input) == "onetwo"; })) << "typed: " << Text(input);
  ShowWindow(popup.hwnd, SW_HIDE);
  DestroyWindow(popup.hwnd);
  t::RunFor(200);
  TypeOnScreen("three");
  EXPECT_TRUE(PumpUntil([&] { return Text(input) == "onetwothree"; })) << "typed: " << Text(input);
}

// The window manager resizes the frame, maximises it and restores it (a
// double click on its title bar): the window hears each as WM_SIZE and shows
// its new size.
TEST_F(Desktop, TheWindowManagersResizeMaximiseAndRestoreReachTheWindow) {
  if (!kWindowManager) GTEST_SKIP() << "nobody but the program resizes without a window manager";
  Win w = Keep(Make("mj-sizable", WS_OVERLAPPEDWINDOW, RECT{100, 100, 500, 400}, RGB(90, 140, 200)));
  ASSERT_NE(w.x, 0u);
  auto clientIs = [&](int cx, int cy) {
    RECT c;
    GetClientRect(w.hwnd, &c);
    return c.right == cx && c.bottom == cy;
  };
  ASSERT_EQ(X().Xdotool({"windowsize", "--sync", Hex(w.x), "520", "330"}), 0);
  EXPECT_TRUE(PumpUntil([&] { return clientIs(520, 330); }));
  EXPECT_FALSE(IsZoomed(w.hwnd));

  const xvfb::TopWindow before = Top(w.x);
  const int titleX = (before.outer.left + before.outer.right) / 2, titleY = (before.outer.top + before.inside.top) / 2;
  ASSERT_GT(before.inside.top, before.outer.top) << "openbox gives it a title bar";
  ASSERT_EQ(X().Xdotool({"mousemove", std::to_string(titleX), std::to_string(titleY), "click", "--repeat",
                         "2", "--delay", "60", "1"}),
            0);
  EXPECT_TRUE(PumpUntil([&] { return IsZoomed(w.hwnd) != FALSE; })) << "maximised by the title's double click";
  RECT c;
  GetClientRect(w.hwnd, &c);
  EXPECT_GT(c.right, 900);
  EXPECT_TRUE(PumpUntil([&] {
    const xvfb::TopWindow now = Top(w.x);
    RECT r;
    GetClientRect(w.hwnd, &r);
    return r.right == now.inside.right - now.inside.left && r.bottom == now.inside.bottom - now.inside.top;
  })) << "the layer's size is the window's on the screen";
  Shot("maximised");

  const xvfb::TopWindow big = Top(w.x);
  ASSERT_EQ(X().Xdotool({"mousemove", std::to_string((big.outer.left + big.outer.right) / 2),
                         std::to_string((big.outer.top + big.inside.top) / 2), "click", "--repeat", "2", "--delay",
                         "60", "1"}),
            0);
  EXPECT_TRUE(PumpUntil([&] { return !IsZoomed(w.hwnd) && clientIs(520, 330); }))
      << "restored to its size, not " << Describe(w.hwnd, w.x);
  // Its rectangle holds the frame the window manager gives it back.
  EXPECT_TRUE(PumpUntil([&] {
    const xvfb::TopWindow now = Top(w.x);
    RECT r;
    GetWindowRect(w.hwnd, &r);
    return EqualRect(&r, &now.outer) != FALSE;
  })) << "the window rectangle is the frame on the screen: " << Describe(w.hwnd, w.x);
}

// The display thread's context switches so far (-1: the thread was not found).
long DisplayThreadSwitches() {
  DIR* tasks = opendir("/proc/self/task");
  long total = -1;
  while (dirent* e = tasks ? readdir(tasks) : nullptr) {
    const std::string dir = std::string("/proc/self/task/") + e->d_name;
    std::ifstream comm(dir + "/comm");
    std::string name;
    if (!std::getline(comm, name) || name != "mj-display") continue;
    std::ifstream status(dir + "/status");
    total = 0;
    for (std::string line; std::getline(status, line);)
      if (line.find("ctxt_switches:") != std::string::npos) total += std::atol(line.c_str() + line.find(':') + 1);
  }
  if (tasks) closedir(tasks);
  return total;
}

// With the pointer over a still window the display thread sleeps until the
// window system or the program has something for it, instead of waking at a
// rate; a window shown or changed may keep it asking for its frame a while.
TEST_F(Desktop, TheDisplayThreadSleepsWhileNothingHappens) {
  Win w = Keep(Make("mj-still", WS_OVERLAPPEDWINDOW, RECT{100, 100, 500, 400}, RGB(200, 180, 90)));
  ASSERT_NE(w.x, 0u);
  const xvfb::TopWindow top = Top(w.x);
  ASSERT_EQ(X().Xdotool({"mousemove", std::to_string((top.inside.left + top.inside.right) / 2),
                         std::to_string((top.inside.top + top.inside.bottom) / 2)}),
            0);
  ASSERT_GE(DisplayThreadSwitches(), 0) << "no display thread";
  long quietest = -1;
  const bool quiet = PumpUntil(
      [&] {
        const long before = DisplayThreadSwitches();
        t::RunFor(1000);
        const long seen = DisplayThreadSwitches() - before;
        if (quietest < 0 || seen < quietest) quietest = seen;
        return seen <= 3;
      },
      20);
  EXPECT_TRUE(quiet) << "the display thread woke at least " << quietest << " times in every second";
}

// A request about a window that is gone (the window manager's frame, or one
// of ours destroyed a moment before) fails on the display's connection: the
// program goes on, and its windows still show what they paint.
TEST_F(Desktop, ARequestAboutAGoneWindowDoesNotEndTheProgram) {
  Win w = Keep(Make("mj-gone", WS_OVERLAPPEDWINDOW, RECT{100, 100, 500, 400}, RGB(30, 160, 60)));
  ASSERT_NE(w.x, 0u);
  auto& sdl = static_cast<platform::display::SdlBackend&>(platform::display::Current());
  bool asked = false;
  sdl.WithWindow(w.hwnd, [&](SDL_Window* win) { asked = xvfb::AskAboutAGoneWindow(win); });
  ASSERT_TRUE(asked) << "no X window behind the SDL window";
  SetWindowLongPtrA(w.hwnd, GWLP_USERDATA, static_cast<LONG_PTR>(RGB(200, 40, 40)));
  InvalidateRect(w.hwnd, nullptr, TRUE);
  const xvfb::TopWindow top = Top(w.x);
  const POINT mid{(top.inside.left + top.inside.right) / 2, (top.inside.top + top.inside.bottom) / 2};
  platform::testing::PixelImage screen;
  EXPECT_TRUE(PumpUntil([&] { return X().Grab(&screen) && screen.At(mid.x, mid.y) == RGB(200, 40, 40); }))
      << "the window no longer shows what it paints";
}

// A program that keeps running when its X server goes away: it is closed as
// its close button would close it and ends by itself, with no sanitizer report.
TEST(DesktopLoss, AProgramEndsCleanlyWhenTheXServerGoesAway) {
  xvfb::Server lost;
  std::string error;
  ASSERT_TRUE(lost.Start(800, 600, kWindowManager, &error)) << error;
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  posix_spawn_file_actions_adddup2(&fa, out[1], 2);
  posix_spawn_file_actions_addclose(&fa, out[0]);
  std::vector<std::string> vars = {"DISPLAY=" + lost.Display(), "MJ_DISPLAY=sdl"};
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "DISPLAY=", 8) && std::strncmp(*e, "MJ_DISPLAY=", 11)) vars.emplace_back(*e);
  std::vector<char*> envp;
  for (std::string& v : vars) envp.push_back(v.data());
  envp.push_back(nullptr);
  char* argv[] = {const_cast<char*>(DISPLAY_DEMO_PATH), const_cast<char*>("--seconds"), const_cast<char*>("120"),
                  nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, DISPLAY_DEMO_PATH, &fa, nullptr, argv, envp.data()), 0);
  posix_spawn_file_actions_destroy(&fa);
  close(out[1]);
  ASSERT_NE(lost.WaitFor([&](const xvfb::TopWindow& tw) { return tw.pid == pid; }, 60), 0u) << "no window";
  lost.Kill();

  std::string said;
  int status = 0;
  pid_t done = 0;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (done == 0) {
    pollfd p{out[0], POLLIN, 0};
    char buf[512];
    if (poll(&p, 1, 100) > 0) {
      ssize_t n = read(out[0], buf, sizeof buf);
      if (n > 0) said.append(buf, static_cast<size_t>(n));
    }
    done = waitpid(pid, &status, WNOHANG);
    if (done == 0 && std::chrono::steady_clock::now() > until) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      FAIL() << "the program went on without its display:\n" << said;
    }
  }
  for (;;) {  // the rest of what it said
    char buf[512];
    ssize_t n = read(out[0], buf, sizeof buf);
    if (n <= 0) break;
    said.append(buf, static_cast<size_t>(n));
  }
  close(out[0]);
  EXPECT_TRUE(WIFEXITED(status)) << said;
  EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0) << said;
  EXPECT_EQ(said.find("Sanitizer"), std::string::npos) << said;
  EXPECT_NE(said.find("the X display was lost"), std::string::npos) << said;
}

}  // namespace
