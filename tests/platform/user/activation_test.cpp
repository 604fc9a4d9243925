// Activation between the layer and a window system, as the headless display
// simulates one: the window system's activation reaches the windows and the
// keys, a disabled owner passes it to its dialog, owned windows stay above
// their owner, the activation returns to the owner when the active window
// hides or goes, and the window system's maximise and restore arrive as the
// program's own would.
#include "tests/platform/user/recorder.h"

namespace {

namespace t = platform::testing;

struct SystemActivation : rec::Fixture {
  // A captioned top-level window with one child that takes keys.
  HWND Frame(int x, int y, HWND* child = nullptr, HWND owner = nullptr) {
    HWND h = rec::Create(WS_OVERLAPPEDWINDOW | WS_VISIBLE, x, y, 300, 200, owner);
    made.push_back(h);
    if (child) *child = rec::Create(WS_CHILD | WS_VISIBLE, 10, 10, 100, 20, h, 1);
    return h;
  }
  // A captioned window owned by `owner` (a dialog), shown as the program shows one.
  HWND Owned(HWND owner, int x, int y, DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU) {
    HWND h = rec::Create(style, x, y, 120, 80, owner);
    made.push_back(h);
    ShowWindow(h, SW_SHOW);
    return h;
  }
  static int Keys(HWND h, UINT msg, WPARAM key) {
    int n = 0;
    std::lock_guard<std::mutex> lock(rec::Mu());
    for (const rec::Entry& e : rec::Log()) n += e.hwnd == h && e.msg == msg && e.wParam == key;
    return n;
  }
};

// Alt-tab or a click on a title bar: the window system activates a window
// while the layer still has another one active. The keys typed at once go to
// the control that had the focus in the window now active, as plain keys.
TEST_F(SystemActivation, TheWindowSystemsActivationTakesTheKeysAlong) {
  HWND input = nullptr;
  HWND a = Frame(0, 0, &input);
  SetFocus(input);
  HWND b = Frame(320, 0);
  SetForegroundWindow(b);
  t::RunUntilIdle();
  ASSERT_EQ(GetFocus(), b);
  ASSERT_EQ(t::SystemFocus(), b) << "the program's activation is told to the window system";
  rec::Clear();

  EXPECT_EQ(t::ActivateBySystem(a), a);
  t::KeyDown('K');
  t::KeyUp('K');
  t::Type("x");
  t::RunUntilIdle();
  EXPECT_EQ(GetForegroundWindow(), a);
  EXPECT_EQ(GetFocus(), input) << "back where it was when the window lost the activation";
  EXPECT_EQ(Keys(input, WM_KEYDOWN, 'K'), 1);
  EXPECT_EQ(Keys(input, WM_CHAR, 'k'), 1);
  EXPECT_EQ(Keys(input, WM_KEYUP, 'K'), 1);
  EXPECT_EQ(Keys(input, WM_CHAR, 'x'), 1);
  EXPECT_EQ(rec::Count(b, WM_KEYDOWN) + rec::Count(b, WM_SYSKEYDOWN) + rec::Count(b, WM_CHAR), 0);
  EXPECT_EQ(rec::Count(input, WM_SYSKEYDOWN), 0);
  auto act = rec::Last(a, WM_ACTIVATE);
  ASSERT_TRUE(act);
  EXPECT_EQ(LOWORD(act->wParam), WA_ACTIVE);
  ASSERT_TRUE(rec::Last(b, WM_ACTIVATE));
  EXPECT_EQ(LOWORD(rec::Last(b, WM_ACTIVATE)->wParam), WA_INACTIVE);
  EXPECT_EQ(t::SystemFocus(), b) << "the window system's own activation is not echoed to it";

  // Activating the active window again changes nothing.
  rec::Clear();
  EXPECT_EQ(t::ActivateBySystem(a), a);
  t::RunUntilIdle();
  EXPECT_EQ(rec::Count(a, WM_ACTIVATE), 0);
  EXPECT_EQ(GetFocus(), input);
}

TEST_F(SystemActivation, ADisabledOwnerPassesItToItsDialogAndPopupsTakeNone) {
  HWND owner = Frame(0, 0);
  HWND dialog = Owned(owner, 40, 40);
  EnableWindow(owner, FALSE);  // as a modal loop does
  HWND popup = rec::Create(WS_POPUP, 200, 100, 50, 50, owner);
  made.push_back(popup);
  ShowWindow(popup, SW_SHOWNOACTIVATE);
  t::RunUntilIdle();
  ASSERT_EQ(GetForegroundWindow(), dialog);
  SetForegroundWindow(owner);  // not even the program can keep it there for long
  t::RunUntilIdle();

  EXPECT_EQ(t::ActivateBySystem(owner), dialog) << "the player clicked the frame behind its modal dialog";
  EXPECT_EQ(GetForegroundWindow(), dialog);
  EXPECT_EQ(t::ActivateBySystem(popup), dialog) << "a popup shown without activation takes none";
  EXPECT_EQ(GetForegroundWindow(), dialog);

  // Once enabled, the owner is activated itself.
  EnableWindow(owner, TRUE);
  EXPECT_EQ(t::ActivateBySystem(owner), owner);
  EXPECT_EQ(GetForegroundWindow(), owner);
}

TEST_F(SystemActivation, OwnedWindowsStayAboveTheirOwner) {
  HWND owner = Frame(0, 0);
  HWND dialog = Owned(owner, 100, 100);
  HWND other = Frame(50, 50);
  SetForegroundWindow(other);
  ASSERT_EQ(WindowFromPoint(POINT{120, 120}), other);

  for (int way = 0; way < 3; ++way) {
    SCOPED_TRACE(way);
    SetWindowPos(other, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    if (way == 0) SetForegroundWindow(owner);
    if (way == 1) SetWindowPos(owner, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    if (way == 2) t::ActivateBySystem(owner);
    t::RunUntilIdle();
    EXPECT_EQ(WindowFromPoint(POINT{120, 120}), dialog) << "the owner came up with what it owns above it";
    EXPECT_EQ(WindowFromPoint(POINT{60, 60}), owner);
  }
}

// The active window hides or goes (a dialog closed, a popup gone): the
// activation returns to its owner, with the focus where the owner had it, and
// the window system is told, so that typing goes on (on a bare X display
// nothing else would focus a window).
TEST_F(SystemActivation, ItReturnsToTheOwnerWhenTheActiveWindowHidesOrGoes) {
  HWND input = nullptr;
  HWND owner = Frame(0, 0, &input);
  HWND other = Frame(400, 0);
  SetForegroundWindow(owner);
  SetFocus(input);
  for (bool destroy : {false, true}) {
    SCOPED_TRACE(destroy ? "destroyed" : "hidden");
    HWND dialog = Owned(owner, 40, 40);
    t::RunUntilIdle();
    ASSERT_EQ(GetForegroundWindow(), dialog);
    ASSERT_EQ(t::SystemFocus(), dialog);
    if (destroy)
      DestroyWindow(dialog);
    else
      ShowWindow(dialog, SW_HIDE);
    t::RunUntilIdle();
    EXPECT_EQ(GetForegroundWindow(), owner);
    EXPECT_EQ(GetFocus(), input);
    EXPECT_EQ(t::SystemFocus(), owner);
    rec::Clear();
    t::KeyDown('A');
    t::RunUntilIdle();
    EXPECT_EQ(Keys(input, WM_KEYDOWN, 'A'), 1);
    t::KeyUp('A');
  }

  // Without an owner: the topmost captioned window that is left.
  SetForegroundWindow(other);
  ShowWindow(other, SW_HIDE);
  t::RunUntilIdle();
  EXPECT_EQ(GetForegroundWindow(), owner);
  // Nothing left that a player could activate: nothing is active.
  HWND popup = rec::Create(WS_POPUP, 0, 300, 50, 50);
  made.push_back(popup);
  ShowWindow(popup, SW_SHOWNOACTIVATE);
  ShowWindow(owner, SW_HIDE);
  t::RunUntilIdle();
  EXPECT_EQ(GetForegroundWindow(), nullptr);
}

TEST_F(SystemActivation, TheWindowSystemsMaximiseMinimiseAndRestoreArriveAsTheProgramsWould) {
  HWND h = Frame(10, 20);
  const RECT normal{10, 20, 310, 220};
  RECT r;
  struct Step {
    UINT kind;
    bool zoomed, iconic;
    WPARAM sizeKind;
    RECT rect;
  } steps[] = {
      {SIZE_MAXIMIZED, true, false, SIZE_MAXIMIZED, {0, 0, 1024, 768}},
      {SIZE_RESTORED, false, false, SIZE_RESTORED, normal},
      {SIZE_MINIMIZED, false, true, SIZE_MINIMIZED, {}},
      {SIZE_RESTORED, false, false, SIZE_RESTORED, normal},
      {SIZE_MAXIMIZED, true, false, SIZE_MAXIMIZED, {0, 0, 1024, 768}},
      {SIZE_MINIMIZED, false, true, SIZE_MINIMIZED, {}},
      {SIZE_RESTORED, false, false, SIZE_RESTORED, normal},  // from the task bar straight to normal
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << "kind " << s.kind << " zoomed " << s.zoomed << " iconic " << s.iconic);
    rec::Clear();
    t::ShowBySystem(h, s.kind);
    EXPECT_EQ(rec::Count(h, WM_SIZE), 0) << "taken on the window's thread, when it looks";
    t::RunUntilIdle();
    EXPECT_EQ(IsZoomed(h) != FALSE, s.zoomed);
    EXPECT_EQ(IsIconic(h) != FALSE, s.iconic);
    auto size = rec::Last(h, WM_SIZE);
    ASSERT_TRUE(size);
    EXPECT_EQ(size->wParam, s.sizeKind);
    if (s.iconic) continue;  // a minimised window has no size
    GetWindowRect(h, &r);
    EXPECT_TRUE(EqualRect(&r, &s.rect)) << r.left << "," << r.top << "," << r.right << "," << r.bottom;
  }

  // A report the program overtook (it placed the window since) is dropped.
  t::ShowBySystem(h, SIZE_MAXIMIZED);
  MoveWindow(h, 30, 40, 200, 100, TRUE);
  t::RunUntilIdle();
  EXPECT_FALSE(IsZoomed(h));
  GetWindowRect(h, &r);
  EXPECT_EQ(r.left, 30);
}

}  // namespace
