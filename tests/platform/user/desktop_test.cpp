// Top-level geometry under a window manager, as the headless display simulates
// one: a captioned window's rectangle holds the decorations, a maximised one
// fits them into the work area, and moves and resizes made by the window
// system reach the window as WM_MOVE / WM_SIZE, so mapping, the pointer and
// popups agree with where the window really is.
#include <optional>

#include "platform/user/menu.h"
#include "platform/user/menu_testing.h"
#include "tests/platform/user/recorder.h"

namespace {

struct Desktop : rec::Fixture {
  void TearDown() override {
    platform::testing::SetWindowDecorations(RECT{0, 0, 0, 0});
    platform::testing::SetScreenSize(1024, 768);
    platform::testing::SetPopupMenuHook(nullptr);
    rec::Fixture::TearDown();
  }
};

RECT Rect(HWND h) {
  RECT r;
  GetWindowRect(h, &r);
  return r;
}

bool Same(const RECT& a, const RECT& b) { return EqualRect(&a, &b) != FALSE; }

// The client area on the screen.
RECT Inside(HWND h) {
  RECT c;
  GetClientRect(h, &c);
  POINT o{0, 0};
  ClientToScreen(h, &o);
  OffsetRect(&c, o.x, o.y);
  return c;
}

TEST_F(Desktop, AMaximisedCaptionedWindowFitsTheWorkAreaWithItsDecorations) {
  struct Case {
    const char* what;
    int cx, cy;
    RECT work, insets;
    DWORD style;
    RECT want;
  } cases[] = {
      {"title bar", 1280, 1024, {0, 0, 1280, 1024}, {0, 20, 0, 0}, WS_OVERLAPPEDWINDOW, {0, 20, 1280, 1024}},
      {"small screen, framed", 800, 600, {0, 0, 800, 600}, {4, 24, 4, 4}, WS_OVERLAPPEDWINDOW, {4, 24, 796, 596}},
      {"panel below", 1280, 1024, {0, 0, 1280, 994}, {1, 20, 1, 1}, WS_OVERLAPPEDWINDOW, {1, 20, 1279, 993}},
      {"no caption: nothing to leave room for", 800, 600, {0, 0, 800, 600}, {0, 20, 0, 0}, WS_POPUP,
       {0, 0, 800, 600}},
      {"no decorations", 1280, 1024, {0, 30, 1280, 1024}, {0, 0, 0, 0}, WS_OVERLAPPEDWINDOW, {0, 30, 1280, 1024}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::testing::SetScreenSize(c.cx, c.cy);
    platform::testing::SetWorkArea(c.work);
    platform::testing::SetWindowDecorations(c.insets);
    HWND h = Top(10, 10, 300, 200, c.style);
    rec::Clear();
    ShowWindow(h, SW_SHOWMAXIMIZED);
    EXPECT_TRUE(Same(Inside(h), c.want));
    auto size = rec::Last(h, WM_SIZE);
    ASSERT_TRUE(size);
    EXPECT_EQ(size->wParam, static_cast<WPARAM>(SIZE_MAXIMIZED));
    EXPECT_EQ(size->lParam, MAKELPARAM(c.want.right - c.want.left, c.want.bottom - c.want.top));
    // With what the window system adds, the window fills the usable area.
    EXPECT_TRUE(Same(Rect(h), (c.style & WS_CAPTION) ? c.work : c.want));
    DestroyWindow(h);
  }
}

TEST_F(Desktop, MovesAndResizesByTheWindowSystemArriveAsMoveAndSize) {
  HWND top = Top(0, 0, 400, 300, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  HWND child = rec::Create(WS_CHILD | WS_VISIBLE, 10, 10, 50, 50, top);
  rec::Clear();
  platform::testing::PlaceBySystem(top, RECT{30, 20, 430, 320});
  EXPECT_TRUE(Same(Rect(top), RECT{0, 0, 400, 300})) << "taken on the window's thread, when it looks";
  platform::testing::RunUntilIdle();
  EXPECT_EQ(rec::Msgs(top, {WM_MOVE, WM_SIZE}), (std::vector<UINT>{WM_MOVE}));
  EXPECT_EQ(rec::Last(top, WM_MOVE)->lParam, MAKELPARAM(30, 20));
  EXPECT_TRUE(Same(Rect(top), RECT{30, 20, 430, 320}));
  POINT p{0, 0};
  ClientToScreen(child, &p);
  EXPECT_EQ(p.x, 40);
  EXPECT_EQ(p.y, 30);
  EXPECT_EQ(WindowFromPoint(POINT{45, 35}), child);

  rec::Clear();
  platform::testing::PlaceBySystem(top, RECT{30, 20, 530, 420});
  platform::testing::RunUntilIdle();
  EXPECT_EQ(rec::Msgs(top, {WM_MOVE, WM_SIZE}), (std::vector<UINT>{WM_SIZE}));
  EXPECT_EQ(rec::Last(top, WM_SIZE)->wParam, static_cast<WPARAM>(SIZE_RESTORED));
  EXPECT_EQ(rec::Last(top, WM_SIZE)->lParam, MAKELPARAM(500, 400));
  auto surface = platform::testing::WindowSurface(top);
  ASSERT_TRUE(surface);
  EXPECT_EQ(surface->width, 500) << "the window draws at its new size";
  EXPECT_EQ(surface->height, 400);

  rec::Clear();  // what the window already has changes nothing
  platform::testing::PlaceBySystem(top, RECT{30, 20, 530, 420});
  platform::testing::RunUntilIdle();
  EXPECT_TRUE(rec::Msgs(top, {WM_MOVE, WM_SIZE, WM_WINDOWPOSCHANGED}).empty());
}

// A captioned window placed by the program: its rectangle holds the window
// system's frame, so another window put at its top-left has its title bar
// there, not above; the frame learnt later grows the rectangle around the
// inside, which stays where the window system has it.
TEST_F(Desktop, ACaptionedWindowsRectangleHoldsTheWindowSystemsFrame) {
  platform::testing::SetWindowDecorations(RECT{4, 24, 4, 4});
  RECT adjusted{0, 0, 100, 50};
  AdjustWindowRectEx(&adjusted, WS_OVERLAPPEDWINDOW, FALSE, 0);
  EXPECT_TRUE(Same(adjusted, RECT{-4, -24, 104, 54}));
  RECT plain{0, 0, 100, 50};
  AdjustWindowRectEx(&plain, WS_POPUP | WS_BORDER, FALSE, 0);
  EXPECT_TRUE(Same(plain, RECT{-1, -1, 101, 51})) << "a window without a caption draws its own frame";

  HWND h = Top(100, 50, 300, 200, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  EXPECT_TRUE(Same(Rect(h), RECT{100, 50, 400, 250}));
  EXPECT_TRUE(Same(Inside(h), RECT{104, 74, 396, 246}));
  auto surface = platform::testing::WindowSurface(h);
  ASSERT_TRUE(surface);
  EXPECT_EQ(surface->width, 292) << "the surface is what the layer draws: the frame is the window system's";
  EXPECT_EQ(surface->height, 172);
  rec::Clear();
  SetWindowPos(h, nullptr, 20, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  EXPECT_TRUE(Same(Rect(h), RECT{20, 30, 320, 230}));
  EXPECT_EQ(rec::Last(h, WM_MOVE)->lParam, MAKELPARAM(24, 54)) << "WM_MOVE gives the inside's place";
  EXPECT_EQ(WindowFromPoint(POINT{30, 40}), h) << "the title bar belongs to the window";

  // The window manager's frame turns out thicker: the inside stays.
  platform::testing::SetWindowDecorations(RECT{2, 30, 2, 2});
  rec::Clear();
  platform::testing::PlaceBySystem(h, RECT{24, 54, 316, 226});
  platform::testing::RunUntilIdle();
  EXPECT_TRUE(Same(Inside(h), RECT{24, 54, 316, 226}));
  EXPECT_TRUE(Same(Rect(h), RECT{22, 24, 318, 228}));
  EXPECT_EQ(rec::Count(h, WM_SIZE), 0);
}

// A report the window system made before the program asked for another place
// is stale: taking it would undo the request.
TEST_F(Desktop, AReportOlderThanTheProgramsRequestIsDropped) {
  HWND top = Top(0, 0, 400, 300, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  platform::testing::PlaceBySystem(top, RECT{0, 20, 400, 320});
  MoveWindow(top, 50, 60, 300, 200, TRUE);
  platform::testing::RunUntilIdle();
  EXPECT_TRUE(Same(Rect(top), RECT{50, 60, 350, 260}));
  // Raising or showing asks for no other place: a report stays current.
  platform::testing::PlaceBySystem(top, RECT{51, 80, 351, 280});
  SetWindowPos(top, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  platform::testing::RunUntilIdle();
  EXPECT_TRUE(Same(Rect(top), RECT{51, 80, 351, 280}));
}

// A maximised window follows the window system, but fits itself again when
// the decorations turn out other than it left room for (a frame learnt late).
TEST_F(Desktop, AMaximisedWindowRefitsWhenTheDecorationsBecomeKnown) {
  HWND h = Top(10, 10, 300, 200, WS_OVERLAPPEDWINDOW);
  ShowWindow(h, SW_SHOWMAXIMIZED);
  EXPECT_TRUE(Same(Rect(h), RECT{0, 0, 1024, 768}));
  // The window manager framed it at the top: its inside went down by the title bar.
  platform::testing::SetWindowDecorations(RECT{0, 20, 0, 0});
  platform::testing::PlaceBySystem(h, RECT{0, 20, 1024, 788});
  platform::testing::RunUntilIdle();
  EXPECT_TRUE(Same(Rect(h), RECT{0, 0, 1024, 768}));
  EXPECT_TRUE(Same(Inside(h), RECT{0, 20, 1024, 768}));
  EXPECT_TRUE(IsZoomed(h));
  EXPECT_EQ(rec::Last(h, WM_SIZE)->wParam, static_cast<WPARAM>(SIZE_MAXIMIZED));
  EXPECT_EQ(rec::Last(h, WM_SIZE)->lParam, MAKELPARAM(1024, 748));
  // With the decorations as assumed, the window system has the last word.
  platform::testing::PlaceBySystem(h, RECT{0, 40, 1024, 768});
  platform::testing::RunUntilIdle();
  EXPECT_TRUE(Same(Inside(h), RECT{0, 40, 1024, 768}));
  EXPECT_TRUE(Same(Rect(h), RECT{0, 20, 1024, 768}));
}

// The right click a player makes after the window manager moved the window:
// the window gets it at the client point under the pointer, and a menu
// tracked at GetCursorPos opens there.
TEST_F(Desktop, APopupMenuAfterAMoveOpensAtThePointer) {
  HWND top = Top(0, 0, 400, 300, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  HMENU menu = CreatePopupMenu();
  AppendMenuA(menu, MF_STRING, 7, "详细信息");
  std::optional<POINT> clickedAt;
  rec::SetHook([&](HWND h, UINT m, WPARAM, LPARAM l) -> std::optional<LRESULT> {
    if (h != top) return std::nullopt;
    if (m == WM_RBUTTONUP) clickedAt = POINT{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
    if (m != WM_CONTEXTMENU) return std::nullopt;
    POINT at;
    GetCursorPos(&at);
    TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_RIGHTBUTTON | TPM_RETURNCMD, at.x, at.y, 0, top, nullptr);
    return 0;
  });
  RECT popup{};
  platform::testing::SetPopupMenuHook([&](HWND w, HMENU) {
    GetWindowRect(w, &popup);
    return 0;
  });
  platform::testing::PlaceBySystem(top, RECT{30, 20, 430, 320});
  platform::testing::RunUntilIdle();
  platform::testing::Click(130, 120, platform::input::Button::Right);
  platform::testing::RunUntilIdle();
  ASSERT_TRUE(clickedAt);
  EXPECT_EQ(clickedAt->x, 100);
  EXPECT_EQ(clickedAt->y, 100);
  EXPECT_EQ(popup.left, 130);
  EXPECT_EQ(popup.top, 120);
  DestroyMenu(menu);
}

}  // namespace
