#include "platform/gdi/gdi.h"
#include "tests/platform/user/recorder.h"

namespace {

using Paint = rec::Fixture;
using platform::testing::PixelAt;
using platform::testing::RunUntilIdle;

constexpr uint32_t kWhite = 0xFFFFFF;  // COLOR_WINDOW, the test class's brush
constexpr uint32_t kRed = 0xFF0000;    // surface pixels are 0x00RRGGBB

bool Same(const RECT& a, const RECT& b) { return EqualRect(&a, &b) != 0; }

void Fill(HDC dc, RECT r, COLORREF c) {
  HBRUSH b = CreateSolidBrush(c);
  FillRect(dc, &r, b);
  DeleteObject(b);
}

// Paints a window's whole client area red through BeginPaint, remembering what it was given.
struct PaintProbe {
  explicit PaintProbe(HWND h) : hwnd(h) {}
  HWND hwnd;
  LRESULT erased = 1;  // the answer to WM_ERASEBKGND
  PAINTSTRUCT ps{};
  RECT clipBox{};
  int paints = 0;
  void Install() {
    rec::SetHook([this](HWND h, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
      if (h != hwnd) return std::nullopt;
      if (m == WM_ERASEBKGND) return erased;
      if (m != WM_PAINT) return std::nullopt;
      ++paints;
      BeginPaint(h, &ps);
      GetClipBox(ps.hdc, &clipBox);
      Fill(ps.hdc, RECT{0, 0, 10000, 10000}, RGB(255, 0, 0));
      EndPaint(h, &ps);
      return 0;
    });
  }
};

TEST_F(Paint, UpdateRegionsMergeAndEraseSticks) {
  struct Case {
    const char* what;
    std::vector<std::pair<RECT, BOOL>> invalidations;
    int erases;
  } cases[] = {
      {"no erase asked", {{{0, 0, 10, 10}, FALSE}, {{20, 20, 30, 30}, FALSE}}, 0},
      {"erase asked once sticks", {{{0, 0, 10, 10}, TRUE}, {{20, 20, 30, 30}, FALSE}}, 1},
      {"erase asked twice, sent once", {{{0, 0, 10, 10}, TRUE}, {{20, 20, 30, 30}, TRUE}}, 1},
  };
  HWND h = Top(100, 100, 200, 200);
  RunUntilIdle();
  PaintProbe probe(h);
  probe.Install();
  probe.erased = 0;  // the window does not erase: BeginPaint says so
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HDC dc = GetDC(h);
    Fill(dc, RECT{0, 0, 200, 200}, RGB(255, 255, 255));
    ReleaseDC(h, dc);
    rec::Clear();
    probe.paints = 0;
    for (auto& [r, e] : c.invalidations) InvalidateRect(h, &r, e);
    RunUntilIdle();
    EXPECT_EQ(probe.paints, 1);  // one paint for all of it
    EXPECT_EQ(rec::Count(h, WM_ERASEBKGND), c.erases);
    EXPECT_EQ(probe.ps.fErase, c.erases ? TRUE : FALSE);
    EXPECT_TRUE(Same(probe.ps.rcPaint, RECT{0, 0, 30, 30}));
    EXPECT_TRUE(Same(probe.clipBox, RECT{0, 0, 30, 30}));
    // The DC reaches the update region only, not its whole box.
    EXPECT_EQ(PixelAt(h, 5, 5), kRed);
    EXPECT_EQ(PixelAt(h, 25, 25), kRed);
    EXPECT_EQ(PixelAt(h, 15, 15), kWhite);
    EXPECT_EQ(PixelAt(h, 35, 35), kWhite);
    EXPECT_EQ(RunUntilIdle(), 0);  // validated
  }
}

TEST_F(Paint, EraseAskedInsideAPendingRectangleSticks) {
  HWND h = Top(100, 100, 200, 200);
  RunUntilIdle();
  PaintProbe probe(h);
  probe.Install();
  probe.erased = 0;
  rec::Clear();
  InvalidateRect(h, nullptr, FALSE);
  RECT inside{5, 5, 10, 10};
  InvalidateRect(h, &inside, TRUE);
  InvalidateRect(h, &inside, FALSE);
  RunUntilIdle();
  EXPECT_EQ(probe.paints, 1);
  EXPECT_EQ(rec::Count(h, WM_ERASEBKGND), 1);
  EXPECT_EQ(probe.ps.fErase, TRUE);
  RECT client;
  GetClientRect(h, &client);
  EXPECT_TRUE(Same(probe.ps.rcPaint, client));
}

TEST_F(Paint, ValidateAndUpdateWindow) {
  HWND h = Top(0, 0, 100, 100);
  RunUntilIdle();
  PaintProbe probe(h);
  probe.Install();
  InvalidateRect(h, nullptr, FALSE);
  RECT part{0, 0, 100, 50};
  ValidateRect(h, &part);
  RECT r;
  EXPECT_TRUE(GetUpdateRect(h, &r, FALSE));
  EXPECT_TRUE(Same(r, RECT{0, 50, 100, 100}));
  ValidateRect(h, nullptr);
  EXPECT_FALSE(GetUpdateRect(h, &r, FALSE));
  EXPECT_EQ(RunUntilIdle(), 0);

  RECT dirty{5, 5, 15, 15};
  InvalidateRect(h, &dirty, TRUE);
  EXPECT_TRUE(UpdateWindow(h));  // painted at once, not queued
  EXPECT_EQ(probe.paints, 1);
  EXPECT_TRUE(Same(probe.ps.rcPaint, dirty));
  EXPECT_EQ(PixelAt(h, 10, 10), kRed);
  EXPECT_EQ(RunUntilIdle(), 0);
}

TEST_F(Paint, PaintComesOnlyWhenNothingElseWaits) {
  HWND h = Top(0, 0, 50, 50);
  RunUntilIdle();
  InvalidateRect(h, nullptr, TRUE);
  PostMessageA(h, WM_USER, 0, 0);
  MSG m;
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_USER));
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_PAINT));
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_PAINT));  // a paint stays until validated
  DispatchMessageA(&m);
  EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(Paint, ParentsDoNotPaintOverChildren) {
  HWND top = Top(300, 200, 200, 100);
  HWND child = rec::Create(WS_CHILD | WS_VISIBLE, 10, 10, 50, 50, top);
  rec::Create(WS_CHILD, 100, 10, 50, 50, top);  // hidden: no hole for it
  RunUntilIdle();
  HDC dc = GetDC(child);
  Fill(dc, RECT{0, 0, 50, 50}, RGB(0, 0, 255));
  ReleaseDC(child, dc);
  EXPECT_EQ(PixelAt(top, 20, 20), 0x0000FFu);

  // The default erase fills the class brush (COLOR_WINDOW + 1) around the child only,
  // and the parent's own painting cannot reach it either.
  InvalidateRect(top, nullptr, TRUE);
  RunUntilIdle();
  EXPECT_EQ(PixelAt(top, 5, 5), kWhite);
  EXPECT_EQ(PixelAt(top, 120, 20), kWhite);
  EXPECT_EQ(PixelAt(top, 20, 20), 0x0000FFu);
  PaintProbe probe(top);
  probe.Install();
  InvalidateRect(top, nullptr, FALSE);
  RunUntilIdle();
  EXPECT_EQ(PixelAt(top, 5, 5), kRed);
  EXPECT_EQ(PixelAt(top, 20, 20), 0x0000FFu);
  EXPECT_EQ(PixelAt(top, 59, 59), 0x0000FFu);
  EXPECT_EQ(PixelAt(top, 60, 60), kRed);
}

TEST_F(Paint, ChildDrawsIntoItsTopLevelSurfaceAtItsOffset) {
  HWND top = Top(0, 0, 200, 100);
  HWND child = rec::Create(WS_CHILD | WS_VISIBLE | WS_BORDER, 20, 30, 40, 30, top);
  EXPECT_EQ(platform::testing::WindowSurface(child), nullptr);
  auto s = platform::testing::WindowSurface(top);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->width, 200);
  EXPECT_EQ(s->height, 100);
  RunUntilIdle();
  EXPECT_EQ(PixelAt(top, 20, 30), 0x000000u);  // the 1-pixel frame
  EXPECT_EQ(PixelAt(top, 59, 59), 0x000000u);
  EXPECT_EQ(PixelAt(top, 21, 31), kWhite);     // the erased client area
  PaintProbe probe(child);
  probe.Install();
  InvalidateRect(child, nullptr, FALSE);
  RunUntilIdle();
  EXPECT_EQ(PixelAt(top, 21, 31), kRed);  // client (0, 0)
  EXPECT_EQ(PixelAt(top, 58, 58), kRed);
  EXPECT_EQ(PixelAt(top, 59, 59), 0x000000u);  // the frame is not the client's
  EXPECT_EQ(PixelAt(top, 19, 29), kWhite);

  MoveWindow(top, 0, 0, 300, 150, TRUE);  // the surface follows the window
  EXPECT_EQ(platform::testing::WindowSurface(top)->width, 300);
  EXPECT_EQ(platform::testing::WindowSurface(top)->height, 150);
  rec::Clear();
  RunUntilIdle();
  EXPECT_EQ(rec::Count(child, WM_PAINT), 1);  // and everything on it is painted again
  EXPECT_EQ(rec::Count(top, WM_PAINT), 1);
}

TEST_F(Paint, HiddenAndMinimisedWindowsGetNoPaint) {
  HWND h = Top(0, 0, 50, 50, WS_POPUP);
  RunUntilIdle();
  InvalidateRect(h, nullptr, TRUE);
  EXPECT_EQ(RunUntilIdle(), 0);
  ShowWindow(h, SW_SHOWNOACTIVATE);
  rec::Clear();
  RunUntilIdle();
  EXPECT_EQ(rec::Count(h, WM_PAINT), 1);  // showing repaints everything
  EXPECT_EQ(rec::Count(h, WM_ERASEBKGND), 1);
  ShowWindow(h, SW_MINIMIZE);
  InvalidateRect(h, nullptr, TRUE);
  rec::Clear();
  RunUntilIdle();
  EXPECT_EQ(rec::Count(h, WM_PAINT), 0);
  ShowWindow(h, SW_RESTORE);
  RunUntilIdle();
  EXPECT_EQ(rec::Count(h, WM_PAINT), 1);
}

TEST_F(Paint, DesktopComposesVisibleWindows) {
  Top(10, 10, 20, 20);
  HWND hidden = Top(100, 100, 20, 20, WS_POPUP);
  RunUntilIdle();
  HDC dc = GetDC(nullptr);
  ASSERT_TRUE(dc);
  EXPECT_EQ(GetPixel(dc, 15, 15), RGB(255, 255, 255));  // the erased window
  EXPECT_EQ(GetPixel(dc, 5, 5), RGB(0, 0, 0));          // the background
  EXPECT_EQ(GetPixel(dc, 105, 105), RGB(0, 0, 0));
  EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 1024);
  ReleaseDC(nullptr, dc);
  (void)hidden;
}

}  // namespace
