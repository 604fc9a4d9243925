#include "platform/display/headless/headless.h"
#include "tests/platform/user/fake_gdi.h"
#include "tests/platform/user/recorder.h"

namespace {

using Paint = rec::Fixture;
using platform::testing::PixelAt;
using platform::testing::RunUntilIdle;

std::vector<RECT> Rects(const platform::Region& r) { return r.Rects(); }

RECT Box(const platform::Region& r) { return r.Empty() ? RECT{0, 0, 0, 0} : r.Box(); }

bool Same(const RECT& a, const RECT& b) { return EqualRect(&a, &b) != 0; }

// Records BeginPaint's results for one window, answering WM_ERASEBKGND with `erased`.
struct PaintProbe {
  explicit PaintProbe(HWND h) : hwnd(h) {}
  HWND hwnd;
  LRESULT erased = 1;
  PAINTSTRUCT ps{};
  platform::DrawTarget target;
  int paints = 0;
  void Install() {
    rec::SetHook([this](HWND h, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
      if (h != hwnd) return std::nullopt;
      if (m == WM_ERASEBKGND) return erased;
      if (m != WM_PAINT) return std::nullopt;
      ++paints;
      BeginPaint(h, &ps);
      target = fake_gdi::LastTarget();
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
    BOOL fEraseWhenUnhandled;
  } cases[] = {
      {"no erase asked", {{{0, 0, 10, 10}, FALSE}, {{20, 20, 30, 30}, FALSE}}, 0, FALSE},
      {"erase asked once sticks", {{{0, 0, 10, 10}, TRUE}, {{20, 20, 30, 30}, FALSE}}, 1, TRUE},
      {"erase asked twice, sent once", {{{0, 0, 10, 10}, TRUE}, {{20, 20, 30, 30}, TRUE}}, 1, TRUE},
  };
  HWND h = Top(100, 100, 200, 200);
  PaintProbe probe(h);
  probe.Install();
  RunUntilIdle();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rec::Clear();
    probe.paints = 0;
    probe.erased = 0;  // the window does not erase: BeginPaint says so
    for (auto& [r, e] : c.invalidations) InvalidateRect(h, &r, e);
    RunUntilIdle();
    EXPECT_EQ(probe.paints, 1);  // one paint for all of it
    EXPECT_EQ(rec::Count(h, WM_ERASEBKGND), c.erases);
    EXPECT_EQ(probe.ps.fErase, c.fEraseWhenUnhandled);
    EXPECT_TRUE(Same(probe.ps.rcPaint, RECT{0, 0, 30, 30}));
    auto clip = Rects(probe.target.clip);
    ASSERT_EQ(clip.size(), 2u);
    EXPECT_TRUE(Same(clip[0], RECT{0, 0, 10, 10}));
    EXPECT_TRUE(Same(clip[1], RECT{20, 20, 30, 30}));
    EXPECT_EQ(RunUntilIdle(), 0);  // validated
  }
  EXPECT_EQ(fake_gdi::LiveDcs(), 0);
}

TEST_F(Paint, ValidateAndUpdateWindow) {
  HWND h = Top(0, 0, 100, 100);
  PaintProbe probe(h);
  probe.Install();
  RunUntilIdle();
  InvalidateRect(h, nullptr, FALSE);
  RECT part{0, 0, 100, 50};
  ValidateRect(h, &part);
  RECT r;
  EXPECT_TRUE(GetUpdateRect(h, &r, FALSE));
  EXPECT_TRUE(Same(r, RECT{0, 50, 100, 100}));
  ValidateRect(h, nullptr);
  EXPECT_FALSE(GetUpdateRect(h, &r, FALSE));
  EXPECT_EQ(RunUntilIdle(), 0);
  probe.paints = 0;

  RECT dirty{5, 5, 15, 15};
  InvalidateRect(h, &dirty, TRUE);
  EXPECT_TRUE(UpdateWindow(h));  // painted at once, not queued
  EXPECT_EQ(probe.paints, 1);
  EXPECT_TRUE(Same(probe.ps.rcPaint, dirty));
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
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_PAINT));
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_PAINT));  // a paint stays until validated
  DispatchMessageA(&m);
  EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(Paint, ParentsDoNotPaintOverChildren) {
  HWND top = Top(300, 200, 200, 100);
  HWND child = rec::Create(WS_CHILD | WS_VISIBLE, 10, 10, 50, 50, top);
  HWND hidden = rec::Create(WS_CHILD, 100, 10, 50, 50, top);
  (void)hidden;
  RunUntilIdle();
  // The child keeps its own colour; the parent's erase must not reach it.
  HDC dc = GetDC(child);
  RECT all{0, 0, 50, 50};
  FillRect(dc, &all, fake_gdi::Brush(RGB(255, 0, 0)));
  ReleaseDC(child, dc);
  EXPECT_EQ(PixelAt(top, 20, 20), 0xFF0000u);

  PaintProbe probe(top);
  probe.Install();
  InvalidateRect(top, nullptr, TRUE);
  RunUntilIdle();
  platform::Region expected(RECT{0, 0, 200, 100});
  expected.Subtract(RECT{10, 10, 60, 60});
  EXPECT_TRUE(probe.target.clip == expected);
  EXPECT_EQ(probe.target.origin.x, 0);

  // The default erase fills the class brush (COLOR_WINDOW + 1) around the child only.
  rec::SetHook(nullptr);
  InvalidateRect(top, nullptr, TRUE);
  RunUntilIdle();
  EXPECT_EQ(PixelAt(top, 5, 5), 0xFFFFFFu);
  EXPECT_EQ(PixelAt(top, 120, 20), 0xFFFFFFu);  // where the hidden child would be
  EXPECT_EQ(PixelAt(top, 20, 20), 0xFF0000u);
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
  EXPECT_EQ(PixelAt(top, 21, 31), 0xFFFFFFu);  // the erased client area
  PaintProbe probe(child);
  probe.Install();
  InvalidateRect(child, nullptr, FALSE);
  RunUntilIdle();
  EXPECT_EQ(probe.target.origin.x, 21);
  EXPECT_EQ(probe.target.origin.y, 31);
  EXPECT_TRUE(Same(Box(probe.target.clip), RECT{21, 31, 59, 59}));

  MoveWindow(top, 0, 0, 300, 150, TRUE);  // the surface follows the window
  EXPECT_EQ(platform::testing::WindowSurface(top)->width, 300);
  EXPECT_EQ(platform::testing::WindowSurface(top)->height, 150);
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
  HWND a = Top(10, 10, 20, 20);
  RunUntilIdle();
  HDC dc = GetDC(nullptr);
  ASSERT_TRUE(dc);
  auto t = fake_gdi::LastTarget();
  EXPECT_EQ(t.surface->width, 1024);
  EXPECT_EQ(t.surface->Row(15)[15], 0xFFFFFFu);  // the erased window
  EXPECT_EQ(t.surface->Row(5)[5], 0u);           // the background
  ReleaseDC(nullptr, dc);
  (void)a;
}

}  // namespace
