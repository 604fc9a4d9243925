/*
 * Exercises cursor handles, the cursor on display and the screen metrics through Win32 calls, and
 * reads the outcome back through the platform's own queries. Comparing handles tells a shared
 * cursor from a copy, while ShapeOf tells what either looks like. The cursor that is set and the
 * one that is shown are separate states: a counted wait cursor covers the set one until its count
 * is back at 0. Screen size and cursor are shared by the whole process, so the order of calls
 * within a test matters. Start-up settings are checked in a child process for each case.
 */
#include <cstring>
#include <future>
#include <thread>

#include "platform/kernel/module.h"
#include "platform/user/cursor.h"
#include "tests/platform/user/input_fixture.h"
#include "tests/platform/user/spawn.h"

namespace {

namespace t = platform::testing;
using platform::CursorShape;

using Cursors = inp::Fixture;
using WaitCursor = inp::Fixture;
using Screen = inp::Fixture;

// An unknown handle is reported as a test failure but does not stop the test; the zero-initialised
// shape is then returned and may cause a second mismatch at the caller.
CursorShape ShapeOf(HCURSOR c) {
  CursorShape s{};
  EXPECT_TRUE(platform::CursorShapeOf(c, &s));
  return s;
}

TEST_F(Cursors, SystemCursorsAreSharedPerLook) {
  struct Case {
    LPCSTR id;
    CursorShape shape;
  } cases[] = {{IDC_ARROW, CursorShape::Arrow},      {IDC_HAND, CursorShape::Hand},
               {IDC_SIZEALL, CursorShape::SizeAll},  {IDC_WAIT, CursorShape::Wait},
               {IDC_IBEAM, CursorShape::IBeam},      {MAKEINTRESOURCE(32512), CursorShape::Arrow}};
  for (const Case& c : cases) {
    HCURSOR a = LoadCursorA(nullptr, c.id);
    ASSERT_TRUE(a);
    EXPECT_EQ(LoadCursor(nullptr, c.id), a);  // the same shared handle every time
    EXPECT_EQ(ShapeOf(a), c.shape);
    EXPECT_TRUE(DestroyCursor(a));  // a no-op on a shared cursor
    // A null second argument asks only whether the handle is still known.
    EXPECT_TRUE(platform::CursorShapeOf(a, nullptr));
  }
  EXPECT_NE(LoadCursorA(nullptr, IDC_ARROW), LoadCursorA(nullptr, IDC_HAND));
  // Number 106 belongs to the help module used in the next test, so without a module it must not
  // be found.
  EXPECT_EQ(LoadCursorA(nullptr, MAKEINTRESOURCE(106)), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
  EXPECT_EQ(LoadCursorA(nullptr, "IDC_ARROW"), nullptr);  // cursors are not named by text
}

TEST_F(Cursors, CopiesAreOwnedAndTheHelpModulesHandOutlivesTheModule) {
  HMODULE help = LoadLibraryA("C:\\WINDOWS\\winhlp32.exe");
  ASSERT_TRUE(help);
  HCURSOR hand = LoadCursorA(help, MAKEINTRESOURCE(106));
  ASSERT_TRUE(hand);
  EXPECT_EQ(ShapeOf(hand), CursorShape::Hand);
  // The lookup goes by module and number together: 107 is not in this module, and 106 is not in
  // the program itself.
  EXPECT_EQ(LoadCursorA(help, MAKEINTRESOURCE(107)), nullptr);
  EXPECT_EQ(LoadCursorA(GetModuleHandleA(nullptr), MAKEINTRESOURCE(106)), nullptr);
  // The copy has to be made while the module is loaded. After FreeLibrary the original is only
  // compared as a value, never looked up.
  HCURSOR copy = CopyIcon(hand);
  FreeLibrary(help);
  ASSERT_TRUE(copy);
  EXPECT_NE(copy, hand);
  EXPECT_EQ(ShapeOf(copy), CursorShape::Hand);
  HCURSOR second = CopyIcon(copy);
  EXPECT_NE(second, copy);
  EXPECT_TRUE(DestroyCursor(copy));
  EXPECT_FALSE(platform::CursorShapeOf(copy, nullptr));
  EXPECT_FALSE(DestroyCursor(copy));  // gone once destroyed
  EXPECT_EQ(GetLastError(), ERROR_INVALID_CURSOR_HANDLE);
  EXPECT_EQ(ShapeOf(second), CursorShape::Hand);  // copies are independent
  EXPECT_TRUE(DestroyCursor(second));
  EXPECT_EQ(CopyIcon(reinterpret_cast<HICON>(uintptr_t{0x1234})), nullptr);
  EXPECT_EQ(CopyIcon(nullptr), nullptr);
}

TEST_F(Cursors, SetCursorHoldsUntilTheNextCallAndNullHides) {
  HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
  HCURSOR hand = LoadCursorA(nullptr, IDC_HAND);
  // The result is ignored because the cursor before it depends on what ran earlier; from here on
  // each call must return the one set just before.
  SetCursor(arrow);
  EXPECT_EQ(SetCursor(hand), arrow);
  EXPECT_EQ(GetCursor(), hand);
  EXPECT_EQ(t::ShownCursor(), hand);
  EXPECT_EQ(SetCursor(nullptr), hand);
  EXPECT_EQ(t::ShownCursor(), nullptr);
  SetCursor(arrow);
}

TEST_F(Cursors, TheClassCursorFollowsThePointer) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = rec::Proc;
  wc.hCursor = LoadCursorA(nullptr, IDC_HAND);
  wc.lpszClassName = "RecHand";
  ASSERT_TRUE(RegisterClassA(&wc));
  HWND top = Top(0, 0, 300, 300);
  HWND link = inp::CreateOf("RecHand", WS_CHILD | WS_VISIBLE, 10, 10, 50, 20, top);
  Settle();
  // Starting from the arrow means that a hand can only come from the pointer move.
  SetCursor(LoadCursorA(nullptr, IDC_ARROW));
  // The child spans 10 to 60 across and 10 to 30 down in its parent, so this point and the next,
  // at 21, lie over it.
  t::MouseMove(20, 20);
  t::RunUntilIdle();
  EXPECT_EQ(t::ShownCursor(), wc.hCursor);
  // A parent that answers WM_SETCURSOR decides for its children.
  HCURSOR sizeAll = LoadCursorA(nullptr, IDC_SIZEALL);
  // Default handling of WM_SETCURSOR in a child asks the parent first, and TRUE ends the matter
  // before the class cursor is applied. An empty result leaves the message to its usual handling.
  rec::SetHook([&](HWND h, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (h == top && m == WM_SETCURSOR) {
      SetCursor(sizeAll);
      return TRUE;
    }
    return std::nullopt;
  });
  t::MouseMove(21, 21);
  t::RunUntilIdle();
  EXPECT_EQ(t::ShownCursor(), sizeAll);
  // The hook refers to locals of this test, so it is removed before they go out of scope.
  rec::SetHook(nullptr);
  // A class cannot be unregistered while windows of it exist, so the windows go first.
  DestroyWindow(link);
  DestroyWindow(top);
  UnregisterClassA("RecHand", nullptr);
}

TEST_F(WaitCursor, ShowsAtOnceFromAnyThreadOverWhateverIsSet) {
  HCURSOR hand = LoadCursorA(nullptr, IDC_HAND);
  HCURSOR wait = LoadCursorA(nullptr, IDC_WAIT);
  SetCursor(hand);
  ASSERT_EQ(platform::WaitCursorCount(), 0);

  // A worker raises it while this thread blocks without looking at its queue.
  std::promise<void> raised, checked;
  // The two promises hold the worker between raising and lowering, so the checks below run while
  // the count is 1.
  std::thread worker([&] {
    platform::BeginWaitCursor();
    raised.set_value();
    checked.get_future().wait();
    platform::EndWaitCursor();
  });
  raised.get_future().wait();
  EXPECT_EQ(t::ShownCursor(), wait);
  EXPECT_EQ(platform::ShownCursor(), wait);
  SetCursor(LoadCursorA(nullptr, IDC_ARROW));  // set meanwhile: kept, not shown
  EXPECT_EQ(t::ShownCursor(), wait);
  checked.set_value();
  worker.join();
  EXPECT_EQ(t::ShownCursor(), LoadCursorA(nullptr, IDC_ARROW));

  // Nested raises need as many lowerings; an extra lowering stays at 0.
  platform::BeginWaitCursor();
  platform::BeginWaitCursor();
  platform::EndWaitCursor();
  EXPECT_EQ(t::ShownCursor(), wait);
  EXPECT_EQ(platform::WaitCursorCount(), 1);
  platform::EndWaitCursor();
  platform::EndWaitCursor();
  EXPECT_EQ(platform::WaitCursorCount(), 0);
  EXPECT_EQ(t::ShownCursor(), LoadCursorA(nullptr, IDC_ARROW));
  // If the extra lowering had taken the count to -1, this raise would only bring it to 0 and the
  // wait cursor would stay away.
  platform::BeginWaitCursor();
  EXPECT_EQ(t::ShownCursor(), wait);
  platform::EndWaitCursor();
}

TEST_F(Screen, SizesWorkAreaAndFixedMetrics) {
  for (SIZE s : {SIZE{800, 600}, SIZE{1024, 768}, SIZE{1280, 1024}}) {
    SCOPED_TRACE(s.cx);
    t::SetScreenSize(s.cx, s.cy);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), s.cx);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), s.cy);
    RECT work{};
    // A new screen size also resets the work area to the full screen: the first round leaves a
    // bottom of 570, and the second must read 768 before it sets its own.
    ASSERT_TRUE(SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0));
    EXPECT_EQ(work.right, s.cx);
    EXPECT_EQ(work.bottom, s.cy);
    t::SetWorkArea(RECT{0, 0, s.cx, s.cy - 30});
    ASSERT_TRUE(SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0));
    EXPECT_EQ(work.bottom, s.cy - 30);
    // The pointer stays on the screen.
    SetCursorPos(s.cx + 50, s.cy + 50);
    POINT p;
    GetCursorPos(&p);
    // On 800x600 the request for 850,650 ends at 799,599, the last pixel inside.
    EXPECT_EQ(p.x, s.cx - 1);
    EXPECT_EQ(p.y, s.cy - 1);
  }
  struct Fixed {
    int index, value;
  } fixed[] = {{SM_CYMENU, 19},  {SM_CXDOUBLECLK, 4}, {SM_CYDOUBLECLK, 4}, {SM_CXICON, 32},
               {SM_CYICON, 32},  {SM_CXSMICON, 16},   {SM_CYSMICON, 16}};
  for (const Fixed& f : fixed) EXPECT_EQ(GetSystemMetrics(f.index), f.value) << f.index;
  t::SetScreenSize(1024, 768);
}

TEST_F(Screen, NonClientMetricsGiveTheMenuFont) {
  // The structure exists in a shorter and a longer form, the longer with one more int at the end.
  // The caller's size says which one it has, and both must be accepted.
  struct Padded {
    NONCLIENTMETRICSA m;
    int paddedBorderWidth;
  };
  for (UINT size : {UINT{sizeof(NONCLIENTMETRICSA)}, UINT{sizeof(Padded)}}) {
    SCOPED_TRACE(size);
    Padded p;
    // The fill pattern makes untouched bytes visible: with the shorter size the extra int must
    // still read 0x5A5A5A5A, with the longer one it must be 0.
    std::memset(&p, 0x5A, sizeof p);
    p.m.cbSize = size;
    ASSERT_TRUE(SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, size, &p.m, 0));
    const LOGFONTA& f = p.m.lfMenuFont;
    EXPECT_EQ(f.lfHeight, -12);
    EXPECT_EQ(f.lfWeight, 400);
    EXPECT_EQ(f.lfCharSet, 134);
    EXPECT_STREQ(f.lfFaceName, "宋体");
    EXPECT_EQ(p.m.iMenuHeight, 19);
    EXPECT_EQ(p.m.cbSize, size);
    EXPECT_EQ(p.paddedBorderWidth, size == sizeof(Padded) ? 0 : 0x5A5A5A5A);  // nothing past the block
  }
  NONCLIENTMETRICSA m{};
  // 100 matches neither form, so the call must fail even though both sizes agree.
  m.cbSize = 100;
  EXPECT_FALSE(SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, 100, &m, 0));
  m.cbSize = sizeof m;
  EXPECT_FALSE(SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, 0, &m, 0));  // the sizes must agree
}

TEST(ScreenBeforeMain, SetByTheEnvironmentBeforeAnyObjectExists) {
  // The expected line holds the screen's width and height, then the work area's left, top, right
  // and bottom. Without MJ_WORKAREA the work area is the whole screen.
  struct Case {
    std::vector<std::string> env;
    const char* want;
  } cases[] = {
      {{"MJ_SCREEN=800x600"}, "800 600 0 0 800 600"},
      {{"MJ_SCREEN=1280x1024", "MJ_WORKAREA=0,0,1280,994"}, "1280 1024 0 0 1280 994"},
      {{}, "1024 768 0 0 1024 768"},
      {{"MJ_SCREEN=800 by 600"}, "1024 768 0 0 1024 768"},  // not understood: the default, and a log line
  };
  for (const Case& c : cases) {
    auto child = spawn::Start(SCREEN_PROBE_PATH, {}, c.env);
    EXPECT_EQ(child.Line(), c.want);
    EXPECT_EQ(child.Wait(), 0);
  }
}

}  // namespace
