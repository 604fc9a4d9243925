// The gradient's runs and rectangles, and the styled splitter's layout and
// bar painting.
#include <gtest/gtest.h>

#include <vector>

#include "client/ui/gradient_fill.h"
#include "client/ui/styled_splitter.h"
#include "platform/user/testing.h"

namespace client_test {
namespace {

int Total(const GradientRuns& runs) {
  int n = 0;
  for (const GradientRun& r : runs) n += r.length;
  return n;
}

TEST(Gradient, WhiteToBlackGivesOneRunPerPixel) {
  CGradientFill g;
  g.SetColors(2, RGB(255, 255, 255), RGB(0, 0, 0));
  GradientRuns runs = g.BuildRunsShifted(100, 0, 100, 0, INT_MAX);
  ASSERT_EQ(runs.size(), 100u);
  EXPECT_EQ(runs.front().color, RGB(255, 255, 255));
  EXPECT_EQ(runs.back().color, RGB(3, 3, 3));
  for (const GradientRun& r : runs) EXPECT_EQ(r.length, 1);
  // Palette screens cap the steps; the length is still covered.
  GradientRuns capped = g.BuildRuns(100, 0, 100, 10);
  EXPECT_EQ(capped.size(), 10u);
  EXPECT_EQ(Total(capped), 100);
}

TEST(Gradient, EqualPegsGiveOneRun) {
  CGradientFill g;
  g.SetColors(2, RGB(10, 20, 30), RGB(10, 20, 30));
  GradientRuns runs = g.BuildRuns(77, 0, 77, INT_MAX);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].length, 77);
}

TEST(Gradient, ClippedAndShiftedRunsCoverTheirRange) {
  CGradientFill g;
  g.SetColors(2, RGB(255, 0, 0), RGB(0, 0, 0));
  GradientRuns part = g.BuildRuns(255, 100, 110, INT_MAX);
  EXPECT_EQ(Total(part), 10);
  EXPECT_EQ(part.front().color, RGB(155, 0, 0));
  GradientRuns shifted = g.BuildRunsShifted(255, 0, 255, 5, INT_MAX);
  EXPECT_EQ(Total(shifted), 255);
  EXPECT_EQ(shifted[5].color, RGB(255, 0, 0)) << "the pattern moved forward by 5";
  EXPECT_TRUE(g.BuildRuns(50, 0, 50, INT_MAX).size() > 1);
  CGradientFill none;
  EXPECT_TRUE(none.BuildRuns(50, 0, 50, INT_MAX).empty());
}

// Upper, upper, lower bottom to top, as the slide popup paints: the bottom
// half solid, the top blending to the lower colour.
TEST(Gradient, ThreePegsBottomToTopOnAScreen) {
  CGradientFill g;
  g.SetColors(3, RGB(0, 128, 128), RGB(0, 128, 128), RGB(255, 255, 255));
  g.m_nDirection = CGradientFill::kBottomToTop;
  HDC screen = ::GetDC(nullptr);
  HDC mem = ::CreateCompatibleDC(screen);
  HBITMAP bmp = ::CreateCompatibleBitmap(screen, 10, 120);
  HGDIOBJ old = ::SelectObject(mem, bmp);
  CDC dc;
  dc.Attach(mem);
  g.Draw(&dc, CRect(0, 0, 10, 120));
  EXPECT_EQ(::GetPixel(mem, 5, 119), RGB(0, 128, 128));
  EXPECT_EQ(::GetPixel(mem, 5, 60), RGB(0, 128, 128));
  EXPECT_EQ(::GetPixel(mem, 5, 59), RGB(0, 128, 128)) << "the blend starts at the middle";
  COLORREF top = ::GetPixel(mem, 5, 0);
  EXPECT_GT(GetRValue(top), 240);
  EXPECT_EQ(g.RunRect(CRect(0, 0, 10, 120), 0, 60), CRect(0, 60, 10, 120));
  g.m_nDirection = CGradientFill::kRightToLeft;
  EXPECT_EQ(g.RunRect(CRect(0, 0, 10, 120), 2, 4), CRect(6, 0, 8, 120));
  dc.Detach();
  ::SelectObject(mem, old);
  ::DeleteObject(bmp);
  ::DeleteDC(mem);
  ::ReleaseDC(nullptr, screen);
}

// ---- the styled splitter ----------------------------------------------------------

class Pane : public CView {
  DECLARE_DYNCREATE(Pane)
 public:
  void OnDraw(CDC*) override {}
};
IMPLEMENT_DYNCREATE(Pane, CView)

HBITMAP Solid(int w, int h, COLORREF c) {
  HDC screen = ::GetDC(nullptr);
  HBITMAP bmp = ::CreateCompatibleBitmap(screen, w, h);
  HDC mem = ::CreateCompatibleDC(screen);
  HGDIOBJ old = ::SelectObject(mem, bmp);
  RECT r{0, 0, w, h};
  platform::FillSolidRect(mem, &r, c);
  ::SelectObject(mem, old);
  ::DeleteDC(mem);
  ::ReleaseDC(nullptr, screen);
  return bmp;
}

CRect InParent(CWnd* w) {
  CRect r;
  w->GetWindowRect(&r);
  w->GetParent()->ScreenToClient(&r);
  return r;
}

// The frame's two splitters: 1 x 2 with the table, 4 x 1 on the right.
TEST(StyledSplitter, FrameLayoutRectangles) {
  CWnd top;
  ASSERT_TRUE(top.CreateEx(0, AfxRegisterWndClass(0), "", WS_POPUP | WS_VISIBLE, 0, 0, 1024, 768, nullptr, nullptr));
  CStyledSplitterWnd main, right;
  ASSERT_TRUE(main.CreateStatic(&top, 1, 2));
  ASSERT_TRUE(main.CreateView(0, 0, RUNTIME_CLASS(Pane), CSize(796, 0), nullptr));
  ASSERT_TRUE(right.CreateStatic(&main, 4, 1, WS_CHILD | WS_VISIBLE, main.IdFromRowCol(0, 1)));
  const int heights[] = {36, 128, 200, 0};
  for (int row = 0; row < 4; ++row)
    ASSERT_TRUE(right.CreateView(row, 0, RUNTIME_CLASS(Pane), CSize(0, heights[row]), nullptr));
  main.MoveWindow(0, 0, 1024, 768);
  main.RecalcLayout();
  // Cells inside a 1-pixel border with 5-pixel gaps; the nested splitter covers its border.
  EXPECT_EQ(InParent(main.GetPane(0, 0)), CRect(1, 1, 797, 767));
  EXPECT_EQ(InParent(&right), CRect(801, 0, 1024, 768));
  EXPECT_EQ(InParent(right.GetPane(0, 0)), CRect(1, 1, 222, 37));
  EXPECT_EQ(InParent(right.GetPane(1, 0)), CRect(1, 42, 222, 170));
  EXPECT_EQ(InParent(right.GetPane(2, 0)), CRect(1, 175, 222, 375));
  EXPECT_EQ(InParent(right.GetPane(3, 0)), CRect(1, 380, 222, 767));
  top.DestroyWindow();
  platform::testing::RunUntilIdle();
}

// Which bitmap a bar takes, the tile grid anchored at the origin, no border
// in style 2, and style 1's colour fixed at construction.
TEST(StyledSplitter, BarPainting) {
  CStyledSplitterWnd s;
  HBITMAP ver = Solid(4, 4, RGB(255, 0, 0));
  // Two columns: (0..1) blue, (2..3) green, so the tile phase shows.
  HBITMAP hor = Solid(4, 4, RGB(0, 0, 255));
  {
    HDC screen = ::GetDC(nullptr);
    HDC mem = ::CreateCompatibleDC(screen);
    HGDIOBJ old = ::SelectObject(mem, hor);
    RECT r{2, 0, 4, 4};
    platform::FillSolidRect(mem, &r, RGB(0, 255, 0));
    ::SelectObject(mem, old);
    ::DeleteDC(mem);
    ::ReleaseDC(nullptr, screen);
  }
  s.SetBitmaps(ver, hor);
  EXPECT_EQ(s.BarBitmap(CRect(0, 0, 5, 300)), ver);
  EXPECT_EQ(s.BarBitmap(CRect(0, 0, 300, 5)), hor);
  EXPECT_EQ(s.BarBitmap(CRect(0, 0, 20, 20)), ver);

  HDC screen = ::GetDC(nullptr);
  HDC mem = ::CreateCompatibleDC(screen);
  HBITMAP target = ::CreateCompatibleBitmap(screen, 40, 40);
  HGDIOBJ old = ::SelectObject(mem, target);
  RECT all{0, 0, 40, 40};
  platform::FillSolidRect(mem, &all, RGB(1, 1, 1));
  CDC dc;
  dc.Attach(mem);
  s.SetStyle(CStyledSplitterWnd::kBitmap);
  s.OnDrawSplitter(&dc, CSplitterWnd::splitBorder, CRect(0, 0, 40, 40));
  EXPECT_EQ(::GetPixel(mem, 0, 0), RGB(1, 1, 1)) << "style 2 draws no border";
  s.OnDrawSplitter(&dc, CSplitterWnd::splitBar, CRect(3, 10, 30, 15));
  // Anchored at the origin: x = 3 is column 3 of the tile (green), x = 4 starts blue again.
  EXPECT_EQ(::GetPixel(mem, 3, 12), RGB(0, 255, 0));
  EXPECT_EQ(::GetPixel(mem, 4, 12), RGB(0, 0, 255));
  EXPECT_EQ(::GetPixel(mem, 29, 12), RGB(0, 0, 255));
  EXPECT_EQ(::GetPixel(mem, 30, 12), RGB(1, 1, 1)) << "clipped to the bar";
  s.OnDrawSplitter(&dc, CSplitterWnd::splitBar, CRect(35, 0, 38, 40));
  EXPECT_EQ(::GetPixel(mem, 36, 39), RGB(255, 0, 0));

  // Without bitmaps the framework's bar stays.
  CStyledSplitterWnd bare;
  bare.SetStyle(CStyledSplitterWnd::kBitmap);
  bare.OnDrawSplitter(&dc, CSplitterWnd::splitBar, CRect(0, 20, 40, 25));
  EXPECT_EQ(::GetPixel(mem, 10, 22), ::GetSysColor(COLOR_BTNFACE));

  COLORREF shadow = ::GetSysColor(COLOR_BTNSHADOW);
  CStyledSplitterWnd flat;
  flat.SetStyle(CStyledSplitterWnd::kFlat);
  flat.OnDrawSplitter(&dc, CSplitterWnd::splitBar, CRect(0, 30, 40, 35));
  EXPECT_EQ(::GetPixel(mem, 10, 32), shadow);

  dc.Detach();
  ::SelectObject(mem, old);
  for (HGDIOBJ o : {static_cast<HGDIOBJ>(target), static_cast<HGDIOBJ>(ver), static_cast<HGDIOBJ>(hor)})
    ::DeleteObject(o);
  ::DeleteDC(mem);
  ::ReleaseDC(nullptr, screen);
}

}  // namespace
}  // namespace client_test
