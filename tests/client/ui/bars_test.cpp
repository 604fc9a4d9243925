// The gradient's runs and rectangles, and the styled splitter's layout and
// bar painting.
#include <gtest/gtest.h>

#include <vector>

#include "client/skin/skin_config.h"
#include "client/ui/gradient_fill.h"
#include "client/ui/operate_view.h"
#include "client/ui/styled_splitter.h"
#include "platform/user/testing.h"
#include "tests/client/app/app_doubles.h"

namespace client_test {
namespace {

// Tests compare this sum with the requested length, because a run list can have the right count
// and colours and still leave a gap or overshoot.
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
  // The last pixel stops one step short of the end colour: 255 * 99 / 100 is 252.45, which leaves
  // 2.55, expected here as 3. Black itself would sit at position 100, just outside the range.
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
  // Neighbouring pixels of equal colour merge, so a flat gradient costs one fill whatever its
  // length.
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].length, 77);
}

TEST(Gradient, ClippedAndShiftedRunsCoverTheirRange) {
  CGradientFill g;
  g.SetColors(2, RGB(255, 0, 0), RGB(0, 0, 0));
  GradientRuns part = g.BuildRuns(255, 100, 110, INT_MAX);
  EXPECT_EQ(Total(part), 10);
  // The range selects a part of the full 255-pixel gradient and doesn't rescale it. Red falls by
  // one per pixel, so position 100 gives 255 - 100 = 155.
  EXPECT_EQ(part.front().color, RGB(155, 0, 0));
  GradientRuns shifted = g.BuildRunsShifted(255, 0, 255, 5, INT_MAX);
  EXPECT_EQ(Total(shifted), 255);
  EXPECT_EQ(shifted[5].color, RGB(255, 0, 0)) << "the pattern moved forward by 5";
  EXPECT_TRUE(g.BuildRuns(50, 0, 50, INT_MAX).size() > 1);
  // Without a SetColors call there are no pegs, and the result is an empty list instead of a
  // default colour. Code that reads front() or back() has to check for that first.
  CGradientFill none;
  EXPECT_TRUE(none.BuildRuns(50, 0, 50, INT_MAX).empty());
}

// Upper, upper, lower bottom to top, as the slide popup paints: the bottom
// half solid, the top blending to the lower colour.
TEST(Gradient, ThreePegsBottomToTopOnAScreen) {
  CGradientFill g;
  // Three pegs over 120 pixels sit at offsets 0, 60 and 120 from the bottom. Row y has offset 119
  // - y, so y = 60 is offset 59 in the flat half, and y = 59 is offset 60, exactly on the second
  // peg and still unblended.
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
  // Row 0 is offset 119, 59 of 60 steps into the blend, so red is about 255 * 59 / 60 = 250. The
  // loose bound leaves room for rounding.
  EXPECT_GT(GetRValue(top), 240);
  // Offsets count from the edge where the gradient starts. Bottom to top, 0..60 becomes y = 120 -
  // 60 to 120 - 0; right to left, 2..4 below becomes x = 10 - 4 to 10 - 2.
  EXPECT_EQ(g.RunRect(CRect(0, 0, 10, 120), 0, 60), CRect(0, 60, 10, 120));
  g.m_nDirection = CGradientFill::kRightToLeft;
  EXPECT_EQ(g.RunRect(CRect(0, 0, 10, 120), 2, 4), CRect(6, 0, 8, 120));
  // A CDC that is still attached deletes its DC when it is destroyed. Detaching leaves mem to the
  // manual cleanup, which first selects the old bitmap back so that bmp can be deleted.
  dc.Detach();
  ::SelectObject(mem, old);
  ::DeleteObject(bmp);
  ::DeleteDC(mem);
  ::ReleaseDC(nullptr, screen);
}

// ---- the styled splitter ----------------------------------------------------------

class Pane : public CView {
  // CreateView receives a runtime class and constructs the pane itself, which needs dynamic
  // creation support.
  DECLARE_DYNCREATE(Pane)
 public:
  // OnDraw is pure virtual in CView, so even a pane that paints nothing must override it.
  void OnDraw(CDC*) override {}
};
IMPLEMENT_DYNCREATE(Pane, CView)

HBITMAP Solid(int w, int h, COLORREF c) {
  HDC screen = ::GetDC(nullptr);
  // The bitmap is made from the screen DC. A new memory DC holds a monochrome bitmap, and one
  // compatible with it would lose the colours.
  HBITMAP bmp = ::CreateCompatibleBitmap(screen, w, h);
  HDC mem = ::CreateCompatibleDC(screen);
  HGDIOBJ old = ::SelectObject(mem, bmp);
  RECT r{0, 0, w, h};
  platform::FillSolidRect(mem, &r, c);
  ::SelectObject(mem, old);
  ::DeleteDC(mem);
  ::ReleaseDC(nullptr, screen);
  // The caller owns the bitmap and must delete it.
  return bmp;
}

// GetWindowRect reports screen coordinates; mapping them through the parent makes the expected
// rectangles independent of where the top window lies.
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
  // The nested splitter takes the child id of cell (0, 1), which is how the outer splitter finds
  // it as that cell's pane.
  ASSERT_TRUE(right.CreateStatic(&main, 4, 1, WS_CHILD | WS_VISIBLE, main.IdFromRowCol(0, 1)));
  // The last row's height of 0 is only a placeholder, since the last row takes whatever space
  // remains.
  const int heights[] = {36, 128, 200, 0};
  for (int row = 0; row < 4; ++row)
    ASSERT_TRUE(right.CreateView(row, 0, RUNTIME_CLASS(Pane), CSize(0, heights[row]), nullptr));
  main.MoveWindow(0, 0, 1024, 768);
  // The sizes given to CreateView are only requests until the layout is recalculated, so the
  // rectangles are read after this call.
  main.RecalcLayout();
  // Cells inside a 1-pixel border with 5-pixel gaps; the nested splitter covers its border.
  EXPECT_EQ(InParent(main.GetPane(0, 0)), CRect(1, 1, 797, 767));
  // The second column's cell starts at 1 + 796 + 5 = 802 and ends at 1023. Growing it by the
  // 1-pixel border on each side gives 801..1024 by 0..768, a client width of 223.
  EXPECT_EQ(InParent(&right), CRect(801, 0, 1024, 768));
  EXPECT_EQ(InParent(right.GetPane(0, 0)), CRect(1, 1, 222, 37));
  // Each row starts 5 pixels below the previous one: 1 + 36 = 37, then 42 + 128 = 170, then 175 +
  // 200 = 375, and the last row fills 380 to 767.
  EXPECT_EQ(InParent(right.GetPane(1, 0)), CRect(1, 42, 222, 170));
  EXPECT_EQ(InParent(right.GetPane(2, 0)), CRect(1, 175, 222, 375));
  EXPECT_EQ(InParent(right.GetPane(3, 0)), CRect(1, 380, 222, 767));
  // The child windows go down with the top window while the splitter objects on the stack still
  // exist.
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
  // The horizontal bitmap needs a bar that is wider than it is tall; a square one falls to the
  // vertical bitmap.
  EXPECT_EQ(s.BarBitmap(CRect(0, 0, 20, 20)), ver);

  HDC screen = ::GetDC(nullptr);
  HDC mem = ::CreateCompatibleDC(screen);
  HBITMAP target = ::CreateCompatibleBitmap(screen, 40, 40);
  HGDIOBJ old = ::SelectObject(mem, target);
  RECT all{0, 0, 40, 40};
  // This near-black fill marks untouched pixels: wherever RGB(1, 1, 1) survives, nothing was
  // drawn.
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
  // Column 29 % 4 = 1 is blue. At x = 30 the tile would go on with green (30 % 4 = 2), so the
  // untouched pixel there proves that the right edge is exclusive.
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
  // The tiles are deleted only after the last drawing that uses them, and the target only once it
  // is no longer selected into mem.
  for (HGDIOBJ o : {static_cast<HGDIOBJ>(target), static_cast<HGDIOBJ>(ver), static_cast<HGDIOBJ>(hor)})
    ::DeleteObject(o);
  ::DeleteDC(mem);
  ::ReleaseDC(nullptr, screen);
}


// ---- the operate bar --------------------------------------------------------------

struct BarCase {
  // The bar's client size, then the size of one button.
  int cx, cy, w, h;
  bool column;
  // Expected rectangles by control id; element i of the ButtonRects output belongs to id 1001 + i.
  CRect r1001, r1002, r1003, r1004;
};

TEST(OperateBar, ButtonLayoutTable) {
  // In a row, button i starts at gap + i * (w + gap); in the first case that is 4, 58, 112 and
  // 166. In a column the buttons stack from y = 0 in steps of h with no gap, and their order
  // differs from the id order.
  const BarCase cases[] = {
      // gap (220 - 200) / 5 = 4, y (36 - 36) / 2 = 0
      {220, 36, 50, 36, false, {4, 0, 54, 36}, {58, 0, 108, 36}, {112, 0, 162, 36}, {166, 0, 216, 36}},
      // narrower than four buttons: gap (100 - 200) / 5 = -20, overlapping in order
      {100, 40, 50, 30, false, {-20, 5, 30, 35}, {10, 5, 60, 35}, {40, 5, 90, 35}, {70, 5, 120, 35}},
      // gap -3 / 5 truncates to 0, y -1 / 2 to 0
      {197, 35, 49, 36, false, {0, 0, 49, 36}, {49, 0, 98, 36}, {98, 0, 147, 36}, {147, 0, 196, 36}},
      // a small screen in layout mode 2: settings, leave, rules, spare downwards
      {60, 150, 40, 20, true, {0, 40, 40, 60}, {0, 0, 40, 20}, {0, 60, 40, 80}, {0, 20, 40, 40}},
  };
  for (const BarCase& c : cases) {
    CRect r[CMJOperateView::kButtons];
    CMJOperateView::ButtonRects(c.cx, c.cy, c.w, c.h, c.column, r);
    // Every case has a different cx, so printing it identifies the failing row.
    EXPECT_EQ(r[0], c.r1001) << c.cx;
    EXPECT_EQ(r[1], c.r1002) << c.cx;
    EXPECT_EQ(r[2], c.r1003) << c.cx;
    EXPECT_EQ(r[3], c.r1004) << c.cx;
  }
}

// Its sizes differ from the bar's initial 50 x 36, so a test can tell whether LoadSkin took
// effect.
class BarSkin : public CSkinConfig {
 public:
  int GetButtonWidth() override { return 40; }
  int GetButtonHeight() override { return 20; }
};

// Supplies what the bar asks of the application, and counts settings requests instead of opening a
// dialog.
class BarApp : public TestApp {
 public:
  BarSkin skin;
  CMJAppGameInfo gameInfo;
  int settings = 0;
  CSkinConfig* GetSkinConfig() override { return &skin; }
  void ShowSettingsDialog() override { ++settings; }
  void SetSmallScreen(BOOL on) { m_bSmallScreen = on; }
};

class TableStandIn : public CGameTableView {
 public:
  TableStandIn() : CGameTableView(138) {}
};

// The main window: answers for the table pane and counts WM_CLOSE.
class BarFrame : public TestMainFrame, public TablePaneLink {
 public:
  CWnd* table = nullptr;
  int closes = 0;
  // While table is null the frame reports no table pane, so a test can add one later just by
  // setting the pointer.
  TablePaneLink* GetTablePane() override { return table ? this : nullptr; }
  CWnd* GetPaneWindow() override { return table; }
  int GetViewWidth() override { return 0; }
  int GetViewHeight() override { return 0; }
  void DrawBackground(CDC*, const RECT*) override {}

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_CLOSE) {
      ++closes;
      // The message ends here; the default handling of WM_CLOSE would destroy the frame in the
      // middle of the test.
      return 0;
    }
    return TestMainFrame::WindowProc(message, wParam, lParam);
  }
};

class OperatePane : public ::testing::Test {
 protected:
  void SetUp() override {
    // The base application reaches the game info through this pointer, so later changes to
    // gameInfo are visible to the bar.
    app_.info = &app_.gameInfo;
    ASSERT_NE(frame_.m_hWnd, nullptr);
    frame_.MoveWindow(0, 0, 400, 300);
    frame_.ShowWindow(SW_SHOWNOACTIVATE);
    app_.m_pMainWnd = &frame_;
    // Never deleted by the fixture: a CView deletes itself when its window is destroyed, which
    // happens together with the parent frame.
    bar_ = new CMJOperateView;
    ASSERT_TRUE(bar_->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 220, 36), &frame_,
                             AFX_IDW_PANE_FIRST, nullptr));
    // Called by hand because no document template or frame start-up does it here.
    bar_->OnInitialUpdate();
  }
  void TearDown() override {
    // Cleared before frame_ is destroyed, so the application never points at a dead window.
    app_.m_pMainWnd = nullptr;
    platform::testing::RunUntilIdle();
  }
  CRect ButtonRect(int id) {
    CRect r;
    bar_->GetDlgItem(id)->GetWindowRect(&r);
    bar_->ScreenToClient(&r);
    return r;
  }
  // Declared before frame_ and therefore destroyed after it, so the application outlives the
  // windows.
  BarApp app_;
  BarFrame frame_;
  CMJOperateView* bar_ = nullptr;
};

TEST_F(OperatePane, SkinSizesAndLayoutMode) {
  EXPECT_EQ(bar_->GetButtonSize(), CSize(50, 36));
  bar_->LoadSkin();
  EXPECT_EQ(bar_->GetButtonSize(), CSize(40, 20));
  bar_->MoveWindow(0, 0, 260, 40);  // the pane overhangs: 262 x 42 inside
  // The gap is (262 - 4 * 40) / 5 = 20 and y is (42 - 20) / 2 = 11. Button 1004 then starts at 20
  // + 3 * 60 = 200.
  EXPECT_EQ(ButtonRect(1001), CRect(20, 11, 60, 31));
  EXPECT_EQ(ButtonRect(1004), CRect(200, 11, 240, 31));
  // A small screen alone keeps the row; with layout mode 2 it is a column.
  app_.SetSmallScreen(TRUE);
  bar_->MoveWindow(0, 0, 200, 40);
  EXPECT_EQ(ButtonRect(1002).top, 11);
  // Setting the mode moves nothing by itself; the resize that follows runs the layout again.
  app_.gameInfo.m_nSeatMode = 2;
  bar_->MoveWindow(0, 0, 60, 100);
  EXPECT_EQ(ButtonRect(1002), CRect(0, 0, 40, 20));
  EXPECT_EQ(ButtonRect(1003), CRect(0, 60, 40, 80));
}

TEST_F(OperatePane, CommandsAndFallbackBackground) {
  // Button 1003 must neither open the settings nor close the window.
  bar_->SendMessage(WM_COMMAND, MAKEWPARAM(1003, BN_CLICKED), 0);
  EXPECT_EQ(frame_.closes, 0);
  EXPECT_EQ(app_.settings, 0);
  bar_->SendMessage(WM_COMMAND, MAKEWPARAM(1002, BN_CLICKED), 0);
  EXPECT_EQ(app_.settings, 1);
  bar_->SendMessage(WM_COMMAND, MAKEWPARAM(1004, BN_CLICKED), 0);
  // No messages are pumped before this check, so the close has to reach the frame during the
  // SendMessage call.
  EXPECT_EQ(frame_.closes, 1);

  // Without an "OperateBK" picture the table pane's colour shows.
  auto* table = new TableStandIn;
  // Created without WS_VISIBLE, as the table is needed for its background colour and not for its
  // own painting.
  ASSERT_TRUE(table->Create(nullptr, nullptr, WS_CHILD, CRect(0, 100, 50, 150), &frame_, AFX_IDW_PANE_FIRST + 1,
                            nullptr));
  table->SetBackgroundColor(RGB(0, 90, 40));
  frame_.table = table;
  bar_->LoadSkin();
  ASSERT_EQ(bar_->GetBackground(), nullptr);
  bar_->MoveWindow(0, 0, 220, 60);
  bar_->Invalidate(TRUE);
  // Paints at once, so the pixel can be read without running the message loop.
  bar_->UpdateWindow();
  // PixelAt gives red in the high byte, unlike a COLORREF: 0, 90, 40 reads as 00 5A 28. Point (2,
  // 2) lies in the corner, clear of the centred buttons.
  EXPECT_EQ(platform::testing::PixelAt(frame_.m_hWnd, 2, 2), 0x005A28u);
}

}  // namespace
}  // namespace client_test
