/*
 * Checks when windows are painted, in what order, and which pixels their painting may reach. Hooks
 * stand in for the windows' own painting: PaintProbe records what BeginPaint hands to one window,
 * and Scene gives several windows a colour each and logs their paint order. The tests invalidate
 * or show windows, run the loop until it is idle, then read pixels from the top-level window's
 * surface, which its children draw into as well. A paint stays due until the area is validated, so
 * several tests end by checking that nothing is left to do.
 */
#include <map>

#include "platform/gdi/gdi.h"
#include "tests/platform/user/recorder.h"

namespace {

using Paint = rec::Fixture;
using platform::testing::PixelAt;
using platform::testing::RunUntilIdle;

constexpr uint32_t kWhite = 0xFFFFFF;  // COLOR_WINDOW, the test class's brush
constexpr uint32_t kRed = 0xFF0000;    // surface pixels are 0x00RRGGBB

bool Same(const RECT& a, const RECT& b) { return EqualRect(&a, &b) != 0; }

// Fills one rectangle with a brush made for this call; FillRect does not take ownership, so the
// brush is deleted here.
void Fill(HDC dc, RECT r, COLORREF c) {
  HBRUSH b = CreateSolidBrush(c);
  FillRect(dc, &r, b);
  DeleteObject(b);
}

// Paints a window's whole client area red through BeginPaint, remembering what it was given.
struct PaintProbe {
  explicit PaintProbe(HWND h) : hwnd(h) {}
  HWND hwnd;
  // Nonzero means the background is done, and BeginPaint then reports fErase as FALSE. Zero leaves
  // the erasing to the painter, and fErase comes back TRUE.
  LRESULT erased = 1;  // the answer to WM_ERASEBKGND
  PAINTSTRUCT ps{};
  RECT clipBox{};
  int paints = 0;
  // The hook holds a pointer to this probe, so the probe must stay alive and in place for as long
  // as the hook can run.
  void Install() {
    rec::SetHook([this](HWND h, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
      if (h != hwnd) return std::nullopt;
      if (m == WM_ERASEBKGND) return erased;
      if (m != WM_PAINT) return std::nullopt;
      ++paints;
      BeginPaint(h, &ps);
      // Read between BeginPaint and EndPaint, the span in which the DC is valid.
      GetClipBox(ps.hdc, &clipBox);
      // Far larger than any test window, so the clipping alone decides which pixels turn red.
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
    // Wipes out the red of the previous case, so the pixel checks below see this case's paint
    // alone. Drawing through GetDC leaves the update region untouched.
    Fill(dc, RECT{0, 0, 200, 200}, RGB(255, 255, 255));
    ReleaseDC(h, dc);
    rec::Clear();
    probe.paints = 0;
    for (auto& [r, e] : c.invalidations) InvalidateRect(h, &r, e);
    RunUntilIdle();
    EXPECT_EQ(probe.paints, 1);  // one paint for all of it
    EXPECT_EQ(rec::Count(h, WM_ERASEBKGND), c.erases);
    EXPECT_EQ(probe.ps.fErase, c.erases ? TRUE : FALSE);
    // The paint rectangle is the box around both invalid parts. The point (15, 15) lies inside
    // that box but in neither part, so it must stay white.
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
  // This adds no new area, since the whole client area is already pending. The erase request must
  // still be recorded, and the later FALSE must not take it back.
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
  // Takes the upper half out of the pending area, which leaves (0, 50) to (100, 100).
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
  // Invalidated before the post, yet the posted message is retrieved first: a paint is made up
  // when the queue has nothing else.
  InvalidateRect(h, nullptr, TRUE);
  PostMessageA(h, WM_USER, 0, 0);
  MSG m;
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_USER));
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_PAINT));
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_PAINT));  // a paint stays until validated
  // Dispatching lets the window procedure validate the area, and after that no further paint is
  // offered.
  DispatchMessageA(&m);
  EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
}

// Each window of a scene fills one rectangle of its client area with its
// colour when it paints, and erases nothing: what shows is what was painted last.
struct Scene {
  struct Ink {
    RECT rect;
    COLORREF colour;
  };
  std::map<HWND, Ink> inks;
  std::vector<HWND> painted;
  // Windows without an entry in inks are left to normal handling. Colours are looked up at paint
  // time, so a test can change one and invalidate the window to see which paint came last.
  void Install() {
    rec::SetHook([this](HWND h, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
      auto it = inks.find(h);
      if (it == inks.end()) return std::nullopt;
      // Claims the background is erased, so pixels outside a window's ink keep what lay there
      // before.
      if (m == WM_ERASEBKGND) return 1;
      if (m != WM_PAINT) return std::nullopt;
      painted.push_back(h);
      PAINTSTRUCT ps;
      BeginPaint(h, &ps);
      Fill(ps.hdc, it->second.rect, it->second.colour);
      EndPaint(h, &ps);
      return 0;
    });
  }
};

// A parent, child A (made first: on top) and child B below it, overlapping A:
//   A (10,10)-(70,50), which inks only (45,25)-(55,35) of it: a hollow label
//   B (40,20)-(100,60), inked whole
// The overlap is (40,20)-(70,50).
TEST_F(Paint, WhatAPaintCoversIsPaintedAgainUnlessStylesClip) {
  constexpr uint32_t kYellow = 0xFFFF00, kGreen = 0x00FF00, kBlue = 0x0000FF, kCyan = 0x00FFFF;
  constexpr uint32_t kBlack = 0x000000, kMagenta = 0xFF00FF;  // a new surface is black
  constexpr COLORREF kRefRed = RGB(255, 0, 0), kRefYellow = RGB(255, 255, 0), kRefGreen = RGB(0, 255, 0);
  enum What { kShow, kInvalidateB, kInvalidateParent, kParentDc };
  // With WS_CLIPCHILDREN the parent skips the area under A, and A inks just part of it, so the
  // rest keeps the new surface's black. With WS_CLIPSIBLINGS B skips all of A's rectangle, hollow
  // part included, so the overlap shows the parent's red. When B turns blue, A's yellow ink
  // survives only because A is painted again after it.
  struct Case {
    const char* what;
    DWORD parentStyle, bStyle;
    What step;
    // Pixels after the step: under A alone (beside its ink), A's ink, the
    // overlap beside A's ink, B alone, the parent alone.
    uint32_t underA, inkA, overlap, underB, parent;
  } cases[] = {
      {"first paint: the parent under both, B under A", 0, 0, kShow, kRed, kYellow, kGreen, kGreen, kRed},
      {"WS_CLIPCHILDREN: the parent leaves its children out", WS_CLIPCHILDREN, 0, kShow, kBlack, kYellow, kGreen, kGreen,
       kRed},
      {"WS_CLIPSIBLINGS: B leaves A out", 0, WS_CLIPSIBLINGS, kShow, kRed, kYellow, kRed, kGreen, kRed},
      {"B painted again: A again after it", 0, 0, kInvalidateB, kRed, kYellow, kBlue, kBlue, kRed},
      {"the parent painted again: its children after it", 0, 0, kInvalidateParent, kCyan, kYellow, kGreen, kGreen,
       kCyan},
      {"WS_CLIPCHILDREN: the parent's painting spares them", WS_CLIPCHILDREN, 0, kInvalidateParent, kBlack, kYellow,
       kGreen, kGreen, kCyan},
      {"WS_CLIPCHILDREN: so does its DC", WS_CLIPCHILDREN, 0, kParentDc, kBlack, kYellow, kGreen, kGreen, kMagenta},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Made hidden, so that the first paint happens after the scene is installed.
    HWND top = Top(0, 0, 200, 100, WS_POPUP | c.parentStyle);
    HWND a = rec::Create(WS_CHILD | WS_VISIBLE, 10, 10, 60, 40, top);
    HWND b = rec::Create(WS_CHILD | WS_VISIBLE | c.bStyle, 40, 20, 60, 40, top);
    Scene scene;
    scene.inks[top] = {RECT{0, 0, 200, 100}, kRefRed};
    // In A's client coordinates; adding A's origin (10, 10) gives (45, 25) to (55, 35) in the
    // parent.
    scene.inks[a] = {RECT{35, 15, 45, 25}, kRefYellow};
    scene.inks[b] = {RECT{0, 0, 60, 40}, kRefGreen};
    scene.Install();
    ShowWindow(top, SW_SHOWNOACTIVATE);
    RunUntilIdle();
    switch (c.step) {
      case kShow: break;
      case kInvalidateB:
        scene.inks[b].colour = RGB(0, 0, 255);
        InvalidateRect(b, nullptr, FALSE);
        break;
      case kInvalidateParent:
        scene.inks[top].colour = RGB(0, 255, 255);
        InvalidateRect(top, nullptr, FALSE);
        break;
      // Draws outside any paint and invalidates nothing, so no child repaints afterwards. The
      // children keep their pixels only if the DC itself leaves them out.
      case kParentDc: {
        HDC dc = GetDC(top);
        Fill(dc, RECT{0, 0, 200, 100}, RGB(255, 0, 255));
        ReleaseDC(top, dc);
        break;
      }
    }
    RunUntilIdle();
    EXPECT_EQ(PixelAt(top, 15, 15), c.underA);
    EXPECT_EQ(PixelAt(top, 50, 30), c.inkA);
    EXPECT_EQ(PixelAt(top, 65, 45), c.overlap);
    EXPECT_EQ(PixelAt(top, 90, 55), c.underB);
    EXPECT_EQ(PixelAt(top, 150, 80), c.parent);
    // The hook points into this case's scene, so it goes before the scene does.
    rec::SetHook(nullptr);
    DestroyWindow(top);
  }
}

TEST_F(Paint, ParentsPaintFirstAndLowerSiblingsBeforeHigherOnes) {
  HWND top = Top(0, 0, 200, 100, WS_POPUP);
  HWND a = rec::Create(WS_CHILD | WS_VISIBLE, 10, 10, 50, 50, top);
  HWND b = rec::Create(WS_CHILD | WS_VISIBLE, 30, 30, 50, 50, top);
  HWND inB = rec::Create(WS_CHILD | WS_VISIBLE, 5, 5, 10, 10, b);
  HWND apart = rec::Create(WS_CHILD | WS_VISIBLE, 150, 10, 20, 20, top);
  Scene scene;
  for (HWND h : {top, a, b, inB, apart}) scene.inks[h] = {RECT{0, 0, 1, 1}, RGB(1, 2, 3)};
  scene.Install();
  ShowWindow(top, SW_SHOWNOACTIVATE);
  RunUntilIdle();
  // A parent comes before its children, and siblings go from the last made to the first, each
  // followed by its own children. The topmost sibling is therefore painted last.
  EXPECT_EQ(scene.painted, (std::vector<HWND>{top, apart, b, inB, a}));

  // UpdateWindow keeps the same order, and a paint it sends brings the windows it covered along.
  scene.painted.clear();
  InvalidateRect(top, nullptr, FALSE);
  UpdateWindow(top);
  EXPECT_EQ(scene.painted, (std::vector<HWND>{top, apart, b, inB, a}));
  scene.painted.clear();
  // In the parent this is (30, 30) to (35, 35), inside A and just short of B's child, which starts
  // at (35, 35). UpdateWindow paints B alone at once, and A's repaint waits for the loop.
  RECT corner{0, 0, 5, 5};  // B's, under A
  InvalidateRect(b, &corner, FALSE);
  UpdateWindow(b);
  EXPECT_EQ(scene.painted, std::vector<HWND>{b});
  RunUntilIdle();
  EXPECT_EQ(scene.painted, (std::vector<HWND>{b, a}));
  EXPECT_EQ(RunUntilIdle(), 0);
}

TEST_F(Paint, ParentsDoNotPaintOverChildrenTheyClip) {
  HWND top = Top(300, 200, 200, 100, WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN);
  HWND child = rec::Create(WS_CHILD | WS_VISIBLE, 10, 10, 50, 50, top);
  rec::Create(WS_CHILD, 100, 10, 50, 50, top);  // hidden: no hole for it
  RunUntilIdle();
  HDC dc = GetDC(child);
  // Drawn once through the child's own DC and not repeated by its paint handling, so the blue
  // lasts only if the parent does not draw over it.
  Fill(dc, RECT{0, 0, 50, 50}, RGB(0, 0, 255));
  ReleaseDC(child, dc);
  EXPECT_EQ(PixelAt(top, 20, 20), 0x0000FFu);

  // The default erase fills the class brush (COLOR_WINDOW + 1) around the child only,
  // and the parent's own painting cannot reach it either.
  InvalidateRect(top, nullptr, TRUE);
  RunUntilIdle();
  EXPECT_EQ(PixelAt(top, 5, 5), kWhite);
  // Lies where the hidden child is, so the parent's erase has to reach it.
  EXPECT_EQ(PixelAt(top, 120, 20), kWhite);
  EXPECT_EQ(PixelAt(top, 20, 20), 0x0000FFu);
  PaintProbe probe(top);
  probe.Install();
  InvalidateRect(top, nullptr, FALSE);
  RunUntilIdle();
  EXPECT_EQ(PixelAt(top, 5, 5), kRed);
  EXPECT_EQ(PixelAt(top, 20, 20), 0x0000FFu);
  // The last pixel of the child, which spans 10 to 59; the next one, at (60, 60), is the parent's
  // again.
  EXPECT_EQ(PixelAt(top, 59, 59), 0x0000FFu);
  EXPECT_EQ(PixelAt(top, 60, 60), kRed);
}

TEST_F(Paint, ChildDrawsIntoItsTopLevelSurfaceAtItsOffset) {
  HWND top = Top(0, 0, 200, 100);
  HWND child = rec::Create(WS_CHILD | WS_VISIBLE | WS_BORDER, 20, 30, 40, 30, top);
  // A child has no surface of its own; it draws into that of its top-level window.
  EXPECT_EQ(platform::testing::WindowSurface(child), nullptr);
  auto s = platform::testing::WindowSurface(top);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->width, 200);
  EXPECT_EQ(s->height, 100);
  RunUntilIdle();
  // The child covers (20, 30) to (59, 59) including its frame, so its client area runs from (21,
  // 31) to (58, 58).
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
  // The window is still hidden, so invalidating it must not produce a paint.
  InvalidateRect(h, nullptr, TRUE);
  EXPECT_EQ(RunUntilIdle(), 0);
  ShowWindow(h, SW_SHOWNOACTIVATE);
  rec::Clear();
  RunUntilIdle();
  EXPECT_EQ(rec::Count(h, WM_PAINT), 1);  // showing repaints everything
  EXPECT_EQ(rec::Count(h, WM_ERASEBKGND), 1);
  ShowWindow(h, SW_MINIMIZE);
  InvalidateRect(h, nullptr, TRUE);
  // Clears the record after minimising, so the single paint counted at the end is the one that
  // restoring brings.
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
  // A null window gives the DC of the whole screen, so the points below are screen coordinates.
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
