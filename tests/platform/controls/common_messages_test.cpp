// The answers every control class gives alike: the font it keeps and hands on
// to its inner windows, and the redraw a change of text or state asks for.
#include "tests/platform/controls/fixture.h"

namespace {

namespace t = platform::testing;

struct Common : ctl::Fixture {
  HFONT font{};
  void SetUp() override {
    ctl::Fixture::SetUp();
    LOGFONTA lf{};
    lf.lfHeight = -20;
    font = CreateFontIndirectA(&lf);
    ASSERT_TRUE(font);
  }
  void TearDown() override {
    ctl::Fixture::TearDown();
    DeleteObject(font);
  }
  HWND MakeOf(const char* cls) {
    if (std::string_view(cls) == TOOLTIPS_CLASSA)
      return CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr, WS_POPUP, 0, 0, 0, 0, top, nullptr, nullptr,
                             nullptr);
    return Make(cls, "x", 0, 10, 10, 120, 60, 7);
  }
  // The control, or the inner window that shows its text (a combo's edit line), waits to be painted.
  static bool NeedsPaint(HWND h) {
    HWND inner = GetWindow(h, GW_CHILD);
    return GetUpdateRect(h, nullptr, FALSE) || (inner && GetUpdateRect(inner, nullptr, FALSE));
  }
};

TEST_F(Common, EveryClassKeepsTheFontItIsGivenAndPassesItInside) {
  for (const char* cls : {WC_BUTTONA, WC_STATICA, WC_EDITA, WC_COMBOBOXA, WC_LISTVIEWA, WC_HEADERA, TOOLTIPS_CLASSA}) {
    SCOPED_TRACE(cls);
    HWND h = MakeOf(cls);
    ASSERT_TRUE(h);
    EXPECT_EQ(SendMessageA(h, WM_GETFONT, 0, 0), 0) << "no font until one is set";
    SendMessageA(h, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    EXPECT_EQ(SendMessageA(h, WM_GETFONT, 0, 0), reinterpret_cast<LRESULT>(font));
    // The combo's edit line and the list view's header draw in the same font.
    if (HWND inner = GetWindow(h, GW_CHILD)) {
      EXPECT_EQ(SendMessageA(inner, WM_GETFONT, 0, 0), reinterpret_cast<LRESULT>(font));
    }
    DestroyWindow(h);
  }
}

TEST_F(Common, ANewFontRedrawsOnlyWhenAsked) {
  for (const char* cls : {WC_BUTTONA, WC_STATICA, WC_COMBOBOXA, WC_HEADERA}) {
    SCOPED_TRACE(cls);
    HWND h = MakeOf(cls);
    ASSERT_TRUE(h);
    t::RunUntilIdle();
    SendMessageA(h, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    EXPECT_FALSE(NeedsPaint(h));
    SendMessageA(h, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    EXPECT_TRUE(NeedsPaint(h));
    DestroyWindow(h);
  }
}

TEST_F(Common, NewTextOrAChangeOfEnabledStateIsRedrawn) {
  for (const char* cls : {WC_BUTTONA, WC_STATICA, WC_EDITA, WC_COMBOBOXA}) {
    SCOPED_TRACE(cls);
    HWND h = MakeOf(cls);
    ASSERT_TRUE(h);
    t::RunUntilIdle();
    EXPECT_TRUE(SetWindowTextA(h, "新的"));
    EXPECT_TRUE(NeedsPaint(h)) << "after new text";
    char buf[16]{};
    GetWindowTextA(h, buf, sizeof buf);
    EXPECT_STREQ(buf, "新的");
    t::RunUntilIdle();
    EnableWindow(h, FALSE);
    EXPECT_TRUE(NeedsPaint(h)) << "after being disabled";
    t::RunUntilIdle();
    EnableWindow(h, TRUE);
    EXPECT_TRUE(NeedsPaint(h)) << "after being enabled again";
    DestroyWindow(h);
  }
}

}  // namespace
