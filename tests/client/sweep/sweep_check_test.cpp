// The sweep's check itself: a label drawn as a black box and a button that
// another control covers are each reported, once.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "platform/gdi/gdi.h"
#include "platform/kernel/clock.h"
#include "platform/user/controls.h"
#include "platform/user/testing.h"
#include "tests/client/sweep/sweep_check.h"

namespace sweep {
namespace {

// A parent that paints its statics black on black, as a hollow brush over a
// black surface would.
LRESULT CALLBACK BlackStatics(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_CTLCOLORSTATIC) {
    SetTextColor(reinterpret_cast<HDC>(w), RGB(0, 0, 0));
    SetBkColor(reinterpret_cast<HDC>(w), RGB(0, 0, 0));
    return reinterpret_cast<LRESULT>(GetStockObject(BLACK_BRUSH));
  }
  return DefWindowProcA(h, m, w, l);
}

HWND Child(const char* cls, const char* text, DWORD style, RECT r, HWND parent, int id) {
  return CreateWindowExA(0, cls, text, WS_CHILD | WS_VISIBLE | style, r.left, r.top, r.right - r.left,
                         r.bottom - r.top, parent, reinterpret_cast<HMENU>(static_cast<uintptr_t>(id)), nullptr,
                         nullptr);
}

class SweepCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    // ClickAt moves the platform clock forward, so the clock is put under manual control before a
    // window exists.
    platform::clock::SetManual(100000);
    WNDCLASSA wc{};
    wc.lpfnWndProc = BlackStatics;
    wc.lpszClassName = "sweep check parent";
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    // Whichever test runs second registers the same name again, which fails; the result is ignored
    // because the earlier class still stands.
    RegisterClassA(&wc);
    top = CreateWindowExA(0, wc.lpszClassName, "", WS_POPUP | WS_VISIBLE, 20, 20, 300, 160, nullptr, nullptr,
                          nullptr, nullptr);
    ASSERT_NE(top, nullptr);
  }
  void TearDown() override {
    DestroyWindow(top);
    platform::testing::RunUntilIdle();
    platform::clock::SetReal();
  }
  static HWND top;
};
HWND SweepCheck::top = nullptr;

TEST_F(SweepCheck, ABlackLabelIsReported) {
  Child(WC_STATICA, "名字", 0, RECT{10, 10, 110, 30}, top, 7);
  Child(WC_BUTTONA, "确定", 0, RECT{10, 60, 110, 90}, top, 8);
  // The macro accepts exactly one failure, so this also proves that the button with its text
  // passes and that the label, a static without SS_NOTIFY, is not clicked.
  EXPECT_NONFATAL_FAILURE(Check(Window("check_black_label", top)), "static 7 \"名字\" shows one flat colour #000000");
}

TEST_F(SweepCheck, ACoveredButtonIsReported) {
  HWND button = Child(WC_BUTTONA, "确定", 0, RECT{10, 60, 110, 90}, top, 8);
  // The parent stands at (20, 20), so the button covers (30, 80) to (130, 110) and the edit (60,
  // 85) to (100, 105) on the screen; both centres are (80, 95). The edit is empty, so no content
  // is asked of it, and its own click arrives.
  HWND edit = Child(WC_EDITA, "", WS_BORDER, RECT{40, 65, 80, 85}, top, 9);  // over its middle
  // Raised above the button, so that it takes the click at the shared centre.
  SetWindowPos(edit, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  ASSERT_NE(button, nullptr);
  EXPECT_NONFATAL_FAILURE(Check(Window("check_covered_button", top)),
                          "a click at the centre of button 8 \"确定\" (80, 95) reached edit 9");
}

}  // namespace
}  // namespace sweep
