// A window's own scroll bars: where WS_VSCROLL / WS_HSCROLL put them (the
// client area gives up their room), how they look, and what presses, drags
// and releases on them send to the window.
#include <gtest/gtest.h>

#include "platform/gdi/gdi.h"
#include "platform/user/scrollbar.h"
#include "tests/common/surface_colour.h"
#include "tests/platform/user/input_fixture.h"

namespace {

using inp::Entries;
namespace t = platform::testing;

struct Bars : inp::Fixture {
  static constexpr int kLeft = 100, kTop = 100;  // the parent's client origin on the screen
  HWND top{}, child{};
  void SetUp() override {
    inp::Fixture::SetUp();
    top = inp::CreateOf(rec::Class(), WS_POPUP | WS_VISIBLE, kLeft, kTop, 300, 200);
    ASSERT_TRUE(top);
  }
  void Make(DWORD style, int w = 120, int h = 100) {
    child = inp::CreateOf(rec::Class(), WS_CHILD | WS_VISIBLE | style, 10, 10, w, h, top);
    ASSERT_TRUE(child);
    Settle();
  }
  // The scroll messages the child got: (message, wParam).
  std::vector<std::pair<UINT, WPARAM>> Scrolls() {
    std::vector<std::pair<UINT, WPARAM>> out;
    for (const rec::Entry& e : Entries({WM_VSCROLL, WM_HSCROLL}))
      if (e.hwnd == child) out.emplace_back(e.msg, e.wParam);
    return out;
  }
  // A click at a point of the child's window rectangle.
  void ClickAt(int x, int y) {
    t::Click(kLeft + 10 + x, kTop + 10 + y);
    t::RunUntilIdle();
  }
  uint32_t WindowPixel(int x, int y) { return t::PixelAt(top, 10 + x, 10 + y) & 0xFFFFFF; }
};

TEST_F(Bars, ScrollStylesTakeTheirRoomFromTheClientArea) {
  EXPECT_EQ(GetSystemMetrics(SM_CXVSCROLL), 16);
  EXPECT_EQ(GetSystemMetrics(SM_CYHSCROLL), 16);
  struct Case {
    DWORD style;
    LONG cx, cy;
  } cases[] = {
      {0, 120, 100},
      {WS_VSCROLL, 104, 100},
      {WS_HSCROLL, 120, 84},
      {WS_VSCROLL | WS_HSCROLL, 104, 84},
      {WS_VSCROLL | WS_BORDER, 102, 98},
  };
  for (const Case& c : cases) {
    Make(c.style);
    RECT r;
    GetClientRect(child, &r);
    EXPECT_EQ(r.right, c.cx) << std::hex << c.style;
    EXPECT_EQ(r.bottom, c.cy) << std::hex << c.style;
    POINT o{0, 0};
    ClientToScreen(child, &o);
    LONG b = (c.style & WS_BORDER) ? 1 : 0;
    EXPECT_EQ(o.x, kLeft + 10 + b);
    EXPECT_EQ(o.y, kTop + 10 + b);
    DestroyWindow(child);
  }
}

// A new window's bars range over 0-100 with the thumb at the start, as the
// window system makes them; the arrows, track, thumb and corner take the
// fixed system colours.
TEST_F(Bars, BarsAreDrawnBesideTheClientArea) {
  Make(WS_VSCROLL | WS_HSCROLL);
  const struct {
    const char* what;
    int x, y;
    int color;
  } probes[] = {
      {"up arrow's face", 104 + 4, 4, COLOR_BTNFACE},
      {"up arrow's head", 104 + 8, 6, COLOR_BTNTEXT},
      {"down arrow's head", 104 + 8, 84 - 8, COLOR_BTNTEXT},
      {"up arrow's dark edge", 104 + 15, 8, COLOR_3DDKSHADOW},
      {"thumb below the up arrow", 104 + 4, 16 + 8, COLOR_BTNFACE},
      {"track below the thumb", 104 + 4, 50, COLOR_3DLIGHT},
      {"left arrow's head", 6, 84 + 8, COLOR_BTNTEXT},
      {"right arrow's head", 104 - 7, 84 + 8, COLOR_BTNTEXT},
      {"horizontal track", 60, 84 + 8, COLOR_3DLIGHT},
      {"corner", 104 + 8, 84 + 8, COLOR_BTNFACE},
  };
  for (const auto& p : probes) EXPECT_EQ(WindowPixel(p.x, p.y), surface::SysColour(p.color)) << p.what;

  // A bar with nothing to scroll greys its arrows and shows no thumb.
  platform::user::SetScrollBar(child, SB_VERT, 0, 9, 10, 0);
  t::RunUntilIdle();
  EXPECT_EQ(WindowPixel(104 + 8, 6), surface::SysColour(COLOR_GRAYTEXT));
  EXPECT_EQ(WindowPixel(104 + 4, 16 + 8), surface::SysColour(COLOR_3DLIGHT));
}

TEST_F(Bars, PressesOnArrowsAndTrackSendTheirStepThenTheEnd) {
  Make(WS_VSCROLL);
  // 100 pixels: two 16-pixel arrows, a 68-pixel track, a thumb of 8 (its least).
  ASSERT_TRUE(platform::user::SetScrollBar(child, SB_VERT, 0, 99, 10, 0));
  const int x = 104 + 8;
  struct Case {
    const char* what;
    int pos, y;
    WPARAM step;
  } cases[] = {
      {"down arrow", 0, 100 - 4, SB_LINEDOWN},
      {"up arrow", 0, 4, SB_LINEUP},
      {"track below the thumb", 0, 60, SB_PAGEDOWN},
      {"track above the thumb", 90, 40, SB_PAGEUP},
  };
  for (const Case& c : cases) {
    platform::user::SetScrollBar(child, SB_VERT, 0, 99, 10, c.pos);
    Settle();
    ClickAt(x, c.y);
    using P = std::pair<UINT, WPARAM>;
    EXPECT_EQ(Scrolls(), (std::vector<P>{{WM_VSCROLL, c.step}, {WM_VSCROLL, SB_ENDSCROLL}})) << c.what;
    EXPECT_TRUE(Entries({WM_LBUTTONDOWN, WM_LBUTTONUP}).empty()) << c.what << ": the window sees no click";
    EXPECT_EQ(GetCapture(), nullptr) << c.what;
    // The press asked for the arrow cursor of the bar.
    auto cursor = Entries({WM_SETCURSOR});
    ASSERT_FALSE(cursor.empty());
    EXPECT_EQ(LOWORD(static_cast<uintptr_t>(cursor.back().lParam)), HTVSCROLL);
  }
  // Nothing to scroll: the bar takes the press and sends nothing.
  platform::user::SetScrollBar(child, SB_VERT, 0, 9, 10, 0);
  Settle();
  ClickAt(x, 100 - 4);
  EXPECT_TRUE(Scrolls().empty());
  EXPECT_TRUE(Entries({WM_LBUTTONDOWN, WM_LBUTTONUP}).empty());
}

TEST_F(Bars, DraggingTheThumbTracksThenSetsThePosition) {
  Make(WS_HSCROLL, 100, 120);
  // 100 pixels across: 16-pixel arrows, a 68-pixel track, a 34-pixel thumb for half the range.
  platform::user::SetScrollBar(child, SB_HORZ, 0, 199, 100, 0);
  Settle();
  const int y = 104 + 8;
  t::MouseDown(kLeft + 10 + 20, kTop + 10 + y);  // 4 pixels into the thumb
  t::RunUntilIdle();
  EXPECT_EQ(GetCapture(), child);
  t::MouseMove(kLeft + 10 + 37, kTop + 10 + y);  // half the room of 34 pixels
  t::RunUntilIdle();
  int pos = -1;
  EXPECT_TRUE(platform::user::ScrollBarDragPos(child, SB_HORZ, &pos));
  EXPECT_EQ(pos, 50);
  t::MouseMove(kLeft + 10 + 400, kTop + 10 + y + 50);  // far past the end
  t::RunUntilIdle();
  t::MouseUp(kLeft + 10 + 400, kTop + 10 + y + 50);
  t::RunUntilIdle();
  using P = std::pair<UINT, WPARAM>;
  EXPECT_EQ(Scrolls(), (std::vector<P>{{WM_HSCROLL, MAKEWPARAM(SB_THUMBTRACK, 50)},
                                       {WM_HSCROLL, MAKEWPARAM(SB_THUMBTRACK, 100)},
                                       {WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 100)},
                                       {WM_HSCROLL, SB_ENDSCROLL}}));
  EXPECT_FALSE(platform::user::ScrollBarDragPos(child, SB_HORZ, &pos));
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_TRUE(Entries({WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_LBUTTONUP}).empty()) << "the bar took them all";

  // A quick drag: the move and the release arrive before the press is
  // handled, so they are routed to the parent; the bar takes them still.
  Settle();
  t::MouseDown(kLeft + 10 + 20, kTop + 10 + y);
  t::MouseMove(kLeft + 10 + 200, kTop + 10 + y + 50);
  t::MouseUp(kLeft + 10 + 200, kTop + 10 + y + 50);
  t::RunUntilIdle();
  EXPECT_EQ(Scrolls(), (std::vector<P>{{WM_HSCROLL, MAKEWPARAM(SB_THUMBTRACK, 100)},
                                       {WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 100)},
                                       {WM_HSCROLL, SB_ENDSCROLL}}));
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_TRUE(Entries({WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_LBUTTONUP}).empty()) << "nor did the parent get them";
}

TEST_F(Bars, ShowingABarResizesTheClientArea) {
  Make(0);
  platform::user::ShowScrollBarOf(child, SB_VERT, true);
  EXPECT_NE(GetWindowLongPtrA(child, GWL_STYLE) & WS_VSCROLL, 0);
  auto sizes = Entries({WM_SIZE});
  ASSERT_EQ(sizes.size(), 1u);
  EXPECT_EQ(sizes[0].lParam, MAKELPARAM(104, 100));
  Settle();
  platform::user::ShowScrollBarOf(child, SB_VERT, true);
  EXPECT_TRUE(Entries({WM_SIZE}).empty()) << "shown already";
  platform::user::ShowScrollBarOf(child, SB_VERT, false);
  sizes = Entries({WM_SIZE});
  ASSERT_EQ(sizes.size(), 1u);
  EXPECT_EQ(sizes[0].lParam, MAKELPARAM(120, 100));
  // Where the bar was, the window paints its client area again.
  t::RunUntilIdle();
  EXPECT_EQ(WindowPixel(104 + 8, 6), surface::SysColour(COLOR_WINDOW));
}

// A window that holds the capture (a dropped list does) still has its bar:
// a press there scrolls and leaves it the capture. Its moves and releases
// over the bar stay its own, so a drag it holds ends with it, and where
// another window covers the bar the press is the window's too.
TEST_F(Bars, AWindowHoldingTheCaptureKeepsItThroughAPressOnItsBar) {
  Make(WS_VSCROLL);
  ASSERT_TRUE(platform::user::SetScrollBar(child, SB_VERT, 0, 99, 10, 0));
  SetCapture(child);
  Settle();
  const int x = 104 + 8;
  using P = std::pair<UINT, WPARAM>;
  ClickAt(x, 100 - 4);  // the down arrow
  EXPECT_EQ(Scrolls(), (std::vector<P>{{WM_VSCROLL, SB_LINEDOWN}, {WM_VSCROLL, SB_ENDSCROLL}}));
  EXPECT_TRUE(Entries({WM_LBUTTONDOWN, WM_LBUTTONUP}).empty()) << "the window sees no click";
  EXPECT_EQ(GetCapture(), child);
  EXPECT_TRUE(Entries({WM_CAPTURECHANGED}).empty());

  // The window's own drag from its client area, released over its bar.
  Settle();
  t::MouseDown(kLeft + 10 + 50, kTop + 10 + 50);
  t::MouseMove(kLeft + 10 + x, kTop + 10 + 60);
  t::MouseUp(kLeft + 10 + x, kTop + 10 + 60);
  t::RunUntilIdle();
  EXPECT_TRUE(Scrolls().empty());
  EXPECT_EQ(Entries({WM_LBUTTONDOWN, WM_LBUTTONUP}).size(), 2u);
  EXPECT_FALSE(Entries({WM_MOUSEMOVE}).empty());

  // A window over the bar: the press there is the capture's plain click.
  HWND over = inp::CreateOf(rec::Class(), WS_POPUP | WS_VISIBLE, kLeft + 10 + 100, kTop + 10, 50, 50);
  ASSERT_TRUE(over);
  Settle();
  ClickAt(x, 30);
  EXPECT_TRUE(Scrolls().empty());
  auto presses = Entries({WM_LBUTTONDOWN});
  ASSERT_EQ(presses.size(), 1u);
  EXPECT_EQ(presses[0].hwnd, child);
  EXPECT_EQ(GetCapture(), child);
  DestroyWindow(over);
}

}  // namespace
