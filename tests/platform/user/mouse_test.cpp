/*
 * Checks how injected mouse input turns into window messages: which window gets them, in what
 * order and with what parameters. The tests place windows at known screen positions, call Settle
 * before the part they measure, inject input through platform::testing and run the message loop
 * before reading the recorder. The recorder's log, the pointer position, the capture and the
 * layer's clock carry over from step to step, so the order of steps within a test matters.
 */
#include <atomic>
#include <thread>

#include "platform/kernel/thread.h"
#include "tests/platform/user/input_fixture.h"

namespace {

using inp::Button;
using inp::Entries;
namespace t = platform::testing;

using Routing = inp::Fixture;
using Capture = inp::Fixture;
using DoubleClick = inp::Fixture;
using Activation = inp::Fixture;
using Wheel = inp::Fixture;
using Leave = inp::Fixture;
using Pointer = inp::Fixture;

// Where one routed move went, with what it was sent first.
struct Delivery {
  HWND target = nullptr;
  POINT client{};
  HWND cursorAsked = nullptr;  // the first WM_SETCURSOR's window
  LPARAM cursorParam = 0;
  int moves = 0;
};

// Clears the record, moves the pointer and runs the loop dry, then condenses the logged messages
// into one Delivery. With no message logged the result keeps its defaults: a null target and zero
// moves. If several moves were logged, the target and point are those of the last one.
Delivery MoveAndSee(int x, int y) {
  rec::Clear();
  t::MouseMove(x, y);
  t::RunUntilIdle();
  Delivery d;
  for (const rec::Entry& e : Entries({WM_SETCURSOR, WM_MOUSEMOVE})) {
    // Takes a cursor question only if it came before any move, so a WM_SETCURSOR sent too late
    // leaves cursorAsked null and fails the caller's check.
    if (e.msg == WM_SETCURSOR && !d.cursorAsked && !d.moves) {
      d.cursorAsked = e.hwnd;
      d.cursorParam = e.lParam;
    }
    if (e.msg == WM_MOUSEMOVE) {
      ++d.moves;
      d.target = e.hwnd;
      // These macros sign-extend each half; LOWORD and HIWORD would turn the negative coordinates
      // of a captured move into large positive ones.
      d.client = POINT{GET_X_LPARAM(e.lParam), GET_Y_LPARAM(e.lParam)};
    }
  }
  return d;
}

TEST_F(Routing, DeepestVisibleEnabledWindowUnderThePoint) {
  HWND top = Top(100, 100, 300, 200);
  HWND a = rec::Create(WS_CHILD | WS_VISIBLE, 10, 10, 100, 100, top);
  HWND g = rec::Create(WS_CHILD | WS_VISIBLE, 20, 20, 30, 30, a);
  HWND hidden = rec::Create(WS_CHILD, 150, 10, 50, 50, top);
  HWND disabled = rec::Create(WS_CHILD | WS_VISIBLE | WS_DISABLED, 150, 100, 50, 50, top);
  HWND bordered = rec::Create(WS_CHILD | WS_VISIBLE | WS_BORDER, 220, 10, 40, 40, top);
  HWND off = Top(600, 100, 100, 100, WS_POPUP | WS_VISIBLE | WS_DISABLED);
  // Siblings made first lie on top: the upper one takes the point, unless it is disabled.
  HWND upper = rec::Create(WS_CHILD | WS_VISIBLE, 10, 150, 40, 40, top);
  HWND lower = rec::Create(WS_CHILD | WS_VISIBLE, 30, 160, 40, 30, top);
  HWND upperOff = rec::Create(WS_CHILD | WS_VISIBLE | WS_DISABLED, 80, 150, 40, 40, top);
  HWND lowerOn = rec::Create(WS_CHILD | WS_VISIBLE, 100, 160, 40, 30, top);
  (void)upperOff;
  (void)hidden;
  (void)disabled;
  Settle();
  // Client points are the screen point less the origins of the window and its ancestors. For the
  // grandchild, 135 - 100 - 10 - 20 = 5. For the bordered child the frame takes one pixel more:
  // 325 - 100 - 220 - 1 = 4.
  struct Case {
    const char* what;
    POINT screen;
    HWND target;
    POINT client;
  } cases[] = {
      {"grandchild", {135, 135}, g, {5, 5}},
      {"child beside the grandchild", {112, 112}, a, {2, 2}},
      {"hidden child: its parent", {260, 120}, top, {160, 20}},
      {"disabled child: its parent", {260, 210}, top, {160, 110}},
      {"inside a 1-pixel frame", {325, 115}, bordered, {4, 4}},
      {"overlapping siblings: the upper one", {135, 265}, upper, {25, 15}},
      {"overlapping siblings, the upper one disabled: the lower", {205, 265}, lowerOn, {5, 5}},
      {"the lower sibling beside the upper", {165, 265}, lower, {35, 5}},
      {"disabled top-level window", {650, 150}, nullptr, {}},
      {"no window at all", {900, 700}, nullptr, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Delivery d = MoveAndSee(c.screen.x, c.screen.y);
    // A null target means that no window may hear of the move, not even through a cursor question.
    if (!c.target) {
      EXPECT_EQ(d.moves, 0);
      EXPECT_EQ(d.cursorAsked, nullptr);
      continue;
    }
    EXPECT_EQ(d.moves, 1);
    EXPECT_EQ(d.target, c.target);
    EXPECT_EQ(d.client.x, c.client.x);
    EXPECT_EQ(d.client.y, c.client.y);
    EXPECT_EQ(d.cursorAsked, c.target);  // WM_SETCURSOR comes first, to the same window
    // The low word is the hit-test result, the high word the mouse message that raised the
    // question.
    EXPECT_EQ(d.cursorParam, MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
  }
  (void)off;
}

// The wParam of a button message shows the state after the event: a press includes its own button
// and a release leaves it out. The messages run only after all input is in, so each must carry the
// state of its own moment and not the final one.
TEST_F(Routing, KeyFlagsAndPacking) {
  HWND top = Top(100, 100, 200, 200);
  t::MouseMove(150, 150);
  Settle();
  t::KeyDown(VK_SHIFT);
  t::MouseDown(150, 150);
  t::MouseMove(160, 170);
  t::MouseDown(160, 170, Button::Right);
  t::MouseUp(160, 170);
  t::MouseUp(160, 170, Button::Right);
  t::KeyUp(VK_SHIFT);
  t::MouseMove(161, 170);
  t::RunUntilIdle();
  std::vector<std::pair<UINT, WPARAM>> got;
  // The whole sequence is compared, so the order is checked along with the flags. Settle must have
  // used up the first move, since the expected list starts with the press.
  for (const rec::Entry& e : Entries({WM_LBUTTONDOWN, WM_LBUTTONUP, WM_RBUTTONDOWN, WM_RBUTTONUP, WM_MOUSEMOVE}))
    if (e.hwnd == top) got.emplace_back(e.msg, e.wParam);
  std::vector<std::pair<UINT, WPARAM>> want = {
      {WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT},
      {WM_MOUSEMOVE, MK_LBUTTON | MK_SHIFT},
      {WM_RBUTTONDOWN, MK_LBUTTON | MK_RBUTTON | MK_SHIFT},
      {WM_LBUTTONUP, MK_RBUTTON | MK_SHIFT},  // the released button is no longer held
      {WM_RBUTTONUP, MK_SHIFT},
      {WM_MOUSEMOVE, 0},
  };
  EXPECT_EQ(got, want);
  auto up = rec::Last(top, WM_RBUTTONUP);
  // The release at (160, 170) less the window's origin (100, 100).
  EXPECT_EQ(up->lParam, MAKELPARAM(60, 70));
}

// The first three moves wait in the queue together and become one at (30, 40). The press ends that
// run: the move to (50, 50) stays separate, because merging it across the press would change the
// order of events.
TEST_F(Routing, MovesNotYetRetrievedCollapseIntoTheLatest) {
  HWND top = Top(0, 0, 200, 200);
  Settle();
  t::MouseMove(10, 10);
  t::MouseMove(20, 20);
  t::MouseMove(30, 40);
  t::MouseDown(30, 40);
  t::MouseMove(50, 50);
  t::RunUntilIdle();
  std::vector<std::pair<UINT, LPARAM>> got;
  for (const rec::Entry& e : Entries({WM_MOUSEMOVE, WM_LBUTTONDOWN}))
    if (e.hwnd == top) got.emplace_back(e.msg, e.lParam);
  std::vector<std::pair<UINT, LPARAM>> want = {
      {WM_MOUSEMOVE, MAKELPARAM(30, 40)}, {WM_LBUTTONDOWN, MAKELPARAM(30, 40)}, {WM_MOUSEMOVE, MAKELPARAM(50, 50)}};
  EXPECT_EQ(got, want);
  // Leaves no button held down at the end of the test.
  t::MouseUp(50, 50);
}

TEST_F(Routing, RightReleaseBecomesAContextMenuThatReachesTheParent) {
  HWND top = Top(100, 100, 200, 200);
  HWND child = rec::Create(WS_CHILD | WS_VISIBLE, 10, 10, 50, 50, top);
  Settle();
  t::Click(120, 130, Button::Right);
  t::RunUntilIdle();
  auto own = rec::Last(child, WM_CONTEXTMENU);
  ASSERT_TRUE(own);
  // The wParam names the window that was clicked. It stays the child when default handling passes
  // the message up, which is how the parent can tell where the click fell.
  EXPECT_EQ(own->wParam, reinterpret_cast<WPARAM>(child));
  EXPECT_EQ(GET_X_LPARAM(own->lParam), 120);  // screen coordinates
  EXPECT_EQ(GET_Y_LPARAM(own->lParam), 130);
  auto passed = rec::Last(top, WM_CONTEXTMENU);
  ASSERT_TRUE(passed);
  EXPECT_EQ(passed->wParam, reinterpret_cast<WPARAM>(child));
}

TEST_F(Routing, ReachesAWindowOfAnotherThreadThroughItsOwnLoop) {
  // Written by the worker and read by the hook and the test thread, hence atomic. The test thread
  // waits for it before clicking, so the window exists by then.
  std::atomic<HWND> hwnd{nullptr};
  std::atomic<bool> stop{false};
  std::atomic<DWORD> seenOn{0};
  // Needs no atomic: the worker stores it before publishing hwnd, and it is read here after the
  // join.
  DWORD worker = 0;
  rec::SetHook([&](HWND h, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (h == hwnd && m == WM_LBUTTONDOWN) seenOn = GetCurrentThreadId();
    return std::nullopt;
  });
  std::thread th([&] {
    worker = GetCurrentThreadId();
    // A window's messages go to the thread that created it, so creation, the loop and
    // DestroyWindow all have to happen on this thread.
    hwnd = rec::Create(WS_POPUP | WS_VISIBLE, 300, 300, 50, 50);
    while (!stop) t::RunFor(5);
    DestroyWindow(hwnd);
  });
  while (!hwnd) std::this_thread::yield();
  t::Click(310, 310);
  // A real-time limit, so that a click that never arrives ends in a failed check instead of a
  // hang.
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!seenOn && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  stop = true;
  th.join();
  EXPECT_EQ(seenOn.load(), worker);
}

// The child's client origin is at 200 + 50 = 250 on both axes, so a captured move to (210, 205)
// arrives as (-40, -45) and one to (5, 5) as (-245, -245). Neither the window under the pointer
// nor the lack of one changes the target.
TEST_F(Capture, TakesEverythingWithSignedClientCoordinates) {
  HWND top = Top(200, 200, 300, 300);
  HWND child = rec::Create(WS_CHILD | WS_VISIBLE, 50, 50, 100, 100, top);
  HWND other = Top(700, 100, 100, 100);
  Settle();
  EXPECT_EQ(SetCapture(child), nullptr);
  EXPECT_EQ(GetCapture(), child);
  EXPECT_TRUE(t::PointerCaptured());
  struct Case {
    const char* what;
    POINT screen;
  } cases[] = {{"inside", {260, 270}}, {"over the parent, above-left", {210, 205}},
               {"over another window", {750, 150}}, {"over no window", {5, 5}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Delivery d = MoveAndSee(c.screen.x, c.screen.y);
    EXPECT_EQ(d.target, child);
    EXPECT_EQ(d.client.x, c.screen.x - 250);
    EXPECT_EQ(d.client.y, c.screen.y - 250);
  }
  EXPECT_EQ(rec::Count(other, WM_MOUSEMOVE), 0);

  // Moving the capture tells the old window; releasing it ends the outside input.
  EXPECT_EQ(SetCapture(top), child);
  auto changed = rec::Last(child, WM_CAPTURECHANGED);
  ASSERT_TRUE(changed);
  EXPECT_EQ(changed->lParam, reinterpret_cast<LPARAM>(top));
  EXPECT_TRUE(ReleaseCapture());
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_FALSE(t::PointerCaptured());
  // The point (6, 6) is over no window, so without the capture the move goes nowhere.
  EXPECT_EQ(MoveAndSee(6, 6).moves, 0);
  EXPECT_EQ(MoveAndSee(750, 160).target, other);
}

TEST_F(Capture, EndsWithItsWindowAndBelongsToItsThread) {
  HWND top = Top(0, 0, 100, 100);
  HWND child = rec::Create(WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, top);
  SetCapture(child);
  DestroyWindow(child);
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_FALSE(t::PointerCaptured());
  EXPECT_EQ(SetCapture(reinterpret_cast<HWND>(uintptr_t{77})), nullptr);  // not a window

  SetCapture(top);
  // A non-null start value, so that the null seen later must have come from GetCapture on the
  // other thread.
  HWND seen = reinterpret_cast<HWND>(uintptr_t{1});
  std::thread([&] {
    seen = GetCapture();
    ReleaseCapture();  // not this thread's capture: it stays
  }).join();
  EXPECT_EQ(seen, nullptr);
  EXPECT_EQ(GetCapture(), top);
}

TEST_F(Capture, DisablingAWindowCancelsItsCapture) {
  HWND top = Top(0, 0, 100, 100);
  HWND child = rec::Create(WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, top);
  SetCapture(child);
  Settle();
  EnableWindow(child, FALSE);
  // The order matters: default handling of WM_CANCELMODE releases the capture, which sends
  // WM_CAPTURECHANGED, and WM_ENABLE follows once the capture is gone.
  EXPECT_EQ(rec::Msgs(child, {WM_CANCELMODE, WM_CAPTURECHANGED, WM_ENABLE}),
            (std::vector<UINT>{WM_CANCELMODE, WM_CAPTURECHANGED, WM_ENABLE}));
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(MoveAndSee(500, 500).moves, 0);
}

// One pair of clicks: the second comes ms later and is moved by (dx, dy) from the first. dblClass
// picks the window whose class has CS_DBLCLKS, and dbl says whether the second press should arrive
// as a double click.
struct DblCase {
  const char* what;
  int ms, dx, dy;
  bool dblClass;
  bool dbl;
};

TEST_F(DoubleClick, TimeAndDistanceOnTheLayerClock) {
  HWND dbl = inp::CreateOf(inp::DblClass(), WS_POPUP | WS_VISIBLE, 100, 100, 200, 200);
  made.push_back(dbl);
  HWND plain = Top(400, 100, 200, 200);
  // The limits sit on the edge: 500 ms still counts and 501 does not. The allowed area is
  // lopsided, from 2 pixels left or above to 1 pixel right or below, so an offset of -2 passes
  // while +2 and -3 fail.
  DblCase cases[] = {
      {"at once", 0, 0, 0, true, true},
      {"500 ms later", 500, 0, 0, true, true},
      {"501 ms later", 501, 0, 0, true, false},
      {"1 pixel right and down", 300, 1, 1, true, true},
      {"2 pixels left and up", 300, -2, -2, true, true},
      {"2 pixels right", 300, 2, 0, true, false},
      {"3 pixels up", 300, 0, -3, true, false},
      {"a class without CS_DBLCLKS", 100, 0, 0, false, false},
  };
  int n = 0;
  for (const DblCase& c : cases) {
    SCOPED_TRACE(c.what);
    HWND w = c.dblClass ? dbl : plain;
    RECT r;
    GetWindowRect(w, &r);
    // Spots lie 20 pixels apart, five to a row. Case 6 lands at (70, 70) inside the window, too
    // far from the other spots to pair with them.
    int x = r.left + 50 + (n % 5) * 20, y = r.top + 50 + (n / 5) * 20;  // a fresh spot each case
    ++n;
    Settle();
    t::Click(x, y);
    // The clock moves between the two clicks, and the messages run only after both. The gap
    // therefore has to be measured from when the input came in, not from when it was retrieved.
    platform::clock::Advance(static_cast<uint64_t>(c.ms));
    t::Click(x + c.dx, y + c.dy);
    t::RunUntilIdle();
    std::vector<UINT> presses = rec::Msgs(w, {WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, WM_LBUTTONUP});
    // A double click replaces the second press; both releases stay ordinary.
    std::vector<UINT> want = {WM_LBUTTONDOWN, WM_LBUTTONUP, c.dbl ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN,
                              static_cast<UINT>(WM_LBUTTONUP)};
    EXPECT_EQ(presses, want);
    platform::clock::Advance(1000);  // the next case starts afresh
  }
}

TEST_F(DoubleClick, AThirdPressStartsOverAndOtherWindowsOrButtonsBreakTheChain) {
  HWND a = inp::CreateOf(inp::DblClass(), WS_POPUP | WS_VISIBLE, 100, 100, 100, 100);
  HWND b = inp::CreateOf(inp::DblClass(), WS_POPUP | WS_VISIBLE, 200, 100, 100, 100);
  made.push_back(a);
  made.push_back(b);
  Settle();
  t::Click(150, 150);
  t::Click(150, 150);
  t::Click(150, 150);
  t::RunUntilIdle();
  // The double click uses up the chain, so the third press is a plain one although it is close
  // enough in time and place.
  EXPECT_EQ(rec::Msgs(a, {WM_LBUTTONDOWN, WM_LBUTTONDBLCLK}),
            (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, WM_LBUTTONDOWN}));
  platform::clock::Advance(1000);
  // Settle has to empty the record as well, or the double click above would still be counted at
  // the end.
  Settle();
  // Left on a, a right press between, left on a again: no double click.
  t::Click(160, 160);
  t::Click(160, 160, Button::Right);
  t::Click(160, 160);
  // Across the edge of two adjacent windows: each window's first press.
  platform::clock::Advance(1000);
  // The points are one pixel apart, near enough for a double click, but window a ends at x = 200.
  // The change of window alone must break the chain.
  t::Click(199, 120);
  t::Click(200, 120);
  t::RunUntilIdle();
  EXPECT_EQ(rec::Count(a, WM_LBUTTONDBLCLK), 0);
  EXPECT_EQ(rec::Count(b, WM_LBUTTONDBLCLK), 0);
  EXPECT_EQ(rec::Count(a, WM_RBUTTONDOWN), 1);
}

TEST_F(Activation, AClickActivatesUnlessTheWindowSaysNo) {
  struct Case {
    const char* what;
    LRESULT answer;
    bool activated;
    bool delivered;
  } cases[] = {
      {"MA_ACTIVATE", MA_ACTIVATE, true, true},
      {"MA_NOACTIVATE", MA_NOACTIVATE, false, true},
      {"MA_ACTIVATEANDEAT", MA_ACTIVATEANDEAT, true, false},
      {"MA_NOACTIVATEANDEAT", MA_NOACTIVATEANDEAT, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HWND front = Top(0, 0, 100, 100);
    // Made hidden and then shown without activation, so front is still the foreground window when
    // the press comes.
    HWND back = Top(300, 300, 100, 100, WS_POPUP);
    HWND child = rec::Create(WS_CHILD | WS_VISIBLE, 10, 10, 20, 20, back);
    ShowWindow(back, SW_SHOWNOACTIVATE);
    ASSERT_EQ(GetForegroundWindow(), front);
    Settle();
    // The child does not answer: the default procedure asks its parent.
    rec::SetHook([&](HWND h, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
      if (h == back && m == WM_MOUSEACTIVATE) return c.answer;
      return std::nullopt;
    });
    // Screen 315 is 300 + 10 + 5, inside the child. The child is the window asked, while back is
    // the one that answers.
    t::MouseDown(315, 315);
    t::RunUntilIdle();
    // The hook refers to this case's locals, so it is removed before they go out of scope.
    rec::SetHook(nullptr);
    auto ask = rec::Last(child, WM_MOUSEACTIVATE);
    ASSERT_TRUE(ask);
    // The wParam is the top-level window that would be activated, not the window under the
    // pointer.
    EXPECT_EQ(ask->wParam, reinterpret_cast<WPARAM>(back));
    EXPECT_EQ(ask->lParam, MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN));
    EXPECT_EQ(GetForegroundWindow(), c.activated ? back : front);
    if (c.activated) {
      EXPECT_EQ(rec::Last(back, WM_ACTIVATE)->wParam, static_cast<WPARAM>(WA_CLICKACTIVE));
    }
    EXPECT_EQ(rec::Count(child, WM_LBUTTONDOWN), c.delivered ? 1 : 0);
    t::MouseUp(315, 315);
    t::RunUntilIdle();
    EXPECT_EQ(rec::Count(child, WM_LBUTTONUP), 1);  // only the press is eaten
    DestroyWindow(back);
    DestroyWindow(front);
  }
}

TEST_F(Activation, QuestionForEveryPressIntoAChildAndClickFocusFirst) {
  HWND top = Top(0, 0, 200, 200);
  HWND edit = inp::CreateOf(inp::DblClass(), WS_CHILD | WS_VISIBLE, 10, 10, 50, 20, top);
  HWND label = rec::Create(WS_CHILD | WS_VISIBLE, 10, 50, 50, 20, top);
  // The setting belongs to the class, not to one window, so it is switched off again at the end.
  // The lower-case spelling here and the mixed case there show that class names ignore case.
  ASSERT_TRUE(platform::user::SetClassFocusOnClick("recdbl", TRUE));
  EXPECT_FALSE(platform::user::SetClassFocusOnClick("no such class", TRUE));
  Settle();
  ASSERT_EQ(GetFocus(), top);
  t::Click(20, 60);  // a class that does not take the focus
  t::RunUntilIdle();
  EXPECT_EQ(GetFocus(), top);
  t::Click(20, 15);
  t::RunUntilIdle();
  EXPECT_EQ(GetFocus(), edit);
  // A child of the active window is asked on its press, its top-level window is not.
  EXPECT_EQ(rec::Count(edit, WM_MOUSEACTIVATE), 1);
  EXPECT_EQ(rec::Count(label, WM_MOUSEACTIVATE), 1);
  EXPECT_EQ(rec::Last(edit, WM_MOUSEACTIVATE)->wParam, reinterpret_cast<WPARAM>(top));
  // The focus arrives after the press's activation and cursor questions, before the press.
  EXPECT_EQ(rec::Msgs(edit, {WM_SETCURSOR, WM_SETFOCUS, WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP,
                             WM_MOUSEACTIVATE}),
            (std::vector<UINT>{WM_SETCURSOR, WM_MOUSEMOVE, WM_MOUSEACTIVATE, WM_SETCURSOR, WM_SETFOCUS,
                               WM_LBUTTONDOWN, WM_SETCURSOR, WM_LBUTTONUP}));
  rec::Clear();
  // This point hits the top-level window itself, which is already active, so no question is due.
  t::Click(150, 150);
  t::RunUntilIdle();
  EXPECT_EQ(rec::Count(top, WM_MOUSEACTIVATE), 0);
  EXPECT_EQ(rec::Count(top, WM_LBUTTONDOWN), 1);
  platform::user::SetClassFocusOnClick("RecDbl", FALSE);
}

TEST_F(Wheel, GoesToTheFocusWindowWithTheScreenPoint) {
  HWND top = Top(0, 0, 400, 200);
  HWND focused = rec::Create(WS_CHILD | WS_VISIBLE, 10, 10, 50, 50, top);
  HWND under = rec::Create(WS_CHILD | WS_VISIBLE, 200, 10, 50, 50, top);
  SetFocus(focused);
  Settle();
  // The pointer is over the other child, which must get nothing: the focus decides the target, the
  // pointer only supplies the point.
  t::Wheel(120, 210, 20);
  t::Wheel(-240, 210, 20);
  t::RunUntilIdle();
  auto all = Entries({WM_MOUSEWHEEL});
  ASSERT_GE(all.size(), 2u);
  EXPECT_EQ(all.front().hwnd, focused);
  EXPECT_EQ(rec::Count(under, WM_MOUSEWHEEL), 0);
  std::vector<int> deltas;
  // An unhandled wheel message is passed on to the parent and logged there too, so the parent's
  // copies are filtered out here.
  for (const rec::Entry& e : all)
    if (e.hwnd == focused) deltas.push_back(GET_WHEEL_DELTA_WPARAM(e.wParam));
  EXPECT_EQ(deltas, (std::vector<int>{120, -240}));
  EXPECT_EQ(rec::Last(focused, WM_MOUSEWHEEL)->lParam, MAKELPARAM(210, 20));
  EXPECT_EQ(rec::Count(top, WM_MOUSEWHEEL), 2);  // unhandled: the parent's turn
}

TEST_F(Leave, OneLeaveWhenThePointerLeavesOrAnotherWindowComesUnder) {
  HWND top = Top(100, 100, 200, 200);
  HWND child = rec::Create(WS_CHILD | WS_VISIBLE, 100, 100, 50, 50, top);
  // Tracking is a one-shot request: one WM_MOUSELEAVE ends it, and another leave needs a new call.
  auto track = [&](HWND h, DWORD flags = TME_LEAVE) {
    TRACKMOUSEEVENT tme{sizeof tme, flags, h, HOVER_DEFAULT};
    return TrackMouseEvent(&tme);
  };
  struct Step {
    const char* what;
    POINT move;
    int leaves;  // WM_MOUSELEAVEs of the top window so far
  };
  // The pointer must be over the window before tracking starts, since a request from outside is
  // answered with a leave at once.
  t::MouseMove(110, 110);
  Settle();
  ASSERT_TRUE(track(top));
  // The leave counts add up over the steps. Moving onto the child at (205, 205) uses up the
  // request, so the later steps stay at 1 although the pointer leaves again.
  Step steps[] = {
      {"moving inside", {150, 150}, 0},
      {"onto a child", {205, 205}, 1},
      {"back and away again without new tracking", {150, 150}, 1},
      {"off the window", {50, 50}, 1},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    t::MouseMove(s.move.x, s.move.y);
    t::RunUntilIdle();
    EXPECT_EQ(rec::Count(top, WM_MOUSELEAVE), s.leaves);
  }

  // Off the window after new tracking; a request while not over it leaves at once.
  t::MouseMove(120, 120);
  ASSERT_TRUE(track(top));
  t::MouseMove(20, 20);
  t::RunUntilIdle();
  EXPECT_EQ(rec::Count(top, WM_MOUSELEAVE), 2);
  ASSERT_TRUE(track(top));
  t::RunUntilIdle();
  EXPECT_EQ(rec::Count(top, WM_MOUSELEAVE), 3);

  // A popup showing up under a resting pointer, and a cancelled request.
  t::MouseMove(130, 130);
  ASSERT_TRUE(track(top));
  // Covers (120, 120) to (160, 140) and thus the pointer at (130, 130). No move is injected after
  // it shows, so the change of windows alone must raise the leave.
  HWND tip = rec::Create(WS_POPUP, 120, 120, 40, 20, nullptr, 0, WS_EX_TOPMOST);
  made.push_back(tip);
  ShowWindow(tip, SW_SHOWNOACTIVATE);
  t::RunUntilIdle();
  EXPECT_EQ(rec::Count(top, WM_MOUSELEAVE), 4);
  DestroyWindow(tip);
  t::MouseMove(131, 131);
  ASSERT_TRUE(track(top));
  // The cancel takes back the request just made, so moving off the window leaves the count at 4.
  ASSERT_TRUE(track(top, TME_LEAVE | TME_CANCEL));
  t::MouseMove(20, 20);
  t::RunUntilIdle();
  EXPECT_EQ(rec::Count(top, WM_MOUSELEAVE), 4);
  EXPECT_EQ(rec::Count(child, WM_MOUSELEAVE), 0);

  // Requests that must be refused: hovering, a wrong structure size and a handle that is no
  // window.
  TRACKMOUSEEVENT bad{sizeof bad, TME_HOVER, top, HOVER_DEFAULT};
  EXPECT_FALSE(TrackMouseEvent(&bad));
  bad = TRACKMOUSEEVENT{3, TME_LEAVE, top, 0};
  EXPECT_FALSE(TrackMouseEvent(&bad));
  EXPECT_FALSE(track(reinterpret_cast<HWND>(uintptr_t{77})));
}

// The position is clamped to the 1024 by 768 screen, each axis on its own: (5000, -20) becomes
// (1023, 0) and (-1, 900) becomes (0, 767). The final point lies in the window, so the move
// arrives there as (50, 60).
TEST_F(Pointer, PositionOnTheWholeScreenAndSetCursorPosMoves) {
  HWND top = Top(100, 100, 100, 100);
  Settle();
  struct Case {
    POINT set, want;
  } cases[] = {{{5, 6}, {5, 6}}, {{5000, -20}, {1023, 0}}, {{-1, 900}, {0, 767}}, {{150, 160}, {150, 160}}};
  for (const Case& c : cases) {
    EXPECT_TRUE(SetCursorPos(c.set.x, c.set.y));
    POINT p{};
    ASSERT_TRUE(GetCursorPos(&p));
    EXPECT_EQ(p.x, c.want.x);
    EXPECT_EQ(p.y, c.want.y);
  }
  t::RunUntilIdle();
  auto move = rec::Last(top, WM_MOUSEMOVE);  // the last place was over the window
  ASSERT_TRUE(move);
  EXPECT_EQ(move->lParam, MAKELPARAM(50, 60));
  EXPECT_FALSE(GetCursorPos(nullptr));
}

}  // namespace
