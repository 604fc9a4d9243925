// Frames made by a single-document template, static splitters (nested as
// the client nests them), views and documents.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "platform/mfc/afxwin.h"
#include "platform/mfc/frame_testing.h"
#include "tests/platform/mfc/mfc_test_util.h"
#include "tools/frame_demo/client_layout.h"

CWinApp theFrameTestApp("mjtest");

void PrintTo(const CRect& r, std::ostream* os) { *os << "(" << r.left << "," << r.top << "," << r.right << "," << r.bottom << ")"; }

namespace {

// ---- the client's shapes -------------------------------------------------------

// The layout values the client's splitters use; records what it is asked to draw.
class GameSplitter : public client_layout::LayoutSplitter {
 public:
  struct Drawn {
    ESplitType type;
    CRect rect;
    bool withDC;
  };
  std::vector<Drawn> drawn;
  bool paintBarsRed = false;
  int layouts = 0;

  void RecalcLayout() override {
    ++layouts;
    CSplitterWnd::RecalcLayout();
  }
  void OnDrawSplitter(CDC* pDC, ESplitType nType, const CRect& rect) override {
    drawn.push_back({nType, rect, pDC != nullptr});
    if (pDC && nType == splitBar && paintBarsRed) {
      pDC->FillSolidRect(&rect, RGB(255, 0, 0));
      return;
    }
    CSplitterWnd::OnDrawSplitter(pDC, nType, rect);
  }
  std::vector<CRect> Bars(bool withDC) const {
    std::vector<CRect> out;
    for (const Drawn& d : drawn)
      if (d.type == splitBar && d.withDC == withDC) out.push_back(d.rect);
    return out;
  }
};

int g_livePanes = 0;
int g_liveDocs = 0;

// A pane as the client's are: its window reaches 1 pixel beyond its cell on every side.
class Pane : public CView {
  DECLARE_DYNCREATE(Pane)

 public:
  Pane() { ++g_livePanes; }
  ~Pane() override { --g_livePanes; }
  void OnDraw(CDC* pDC) override { pDC->FillSolidRect(0, 0, 4000, 4000, RGB(0, 0, 255)); }
  void OnInitialUpdate() override {
    ++initialUpdates;
    CView::OnInitialUpdate();
  }
  int initialUpdates = 0;
  int sizeMessages = 0;

 protected:
  afx_msg void OnWindowPosChanging(WINDOWPOS* wp) {
    CView::OnWindowPosChanging(wp);
    client_layout::ReachBeyondCell(wp);
  }
  afx_msg void OnSize(UINT nType, int cx, int cy) {
    CView::OnSize(nType, cx, cy);
    ++sizeMessages;
  }
  DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(Pane, CView)
BEGIN_MESSAGE_MAP(Pane, CView)
  ON_WM_WINDOWPOSCHANGING()
  ON_WM_SIZE()
END_MESSAGE_MAP()

// A pane that cannot be made, as a chat pane whose library is missing.
class FailingPane : public Pane {
  DECLARE_DYNCREATE(FailingPane)

 protected:
  afx_msg int OnCreate(LPCREATESTRUCT) { return -1; }
  DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(FailingPane, Pane)
BEGIN_MESSAGE_MAP(FailingPane, Pane)
  ON_WM_CREATE()
END_MESSAGE_MAP()

class GameDoc : public CDocument {
  DECLARE_DYNCREATE(GameDoc)

 public:
  GameDoc() { ++g_liveDocs; }
  ~GameDoc() override { --g_liveDocs; }
  BOOL OnNewDocument() override {
    ++newDocuments;
    return CDocument::OnNewDocument();
  }
  int newDocuments = 0;
};
IMPLEMENT_DYNCREATE(GameDoc, CDocument)

// The template's own view, never made by the client's frame.
class EmptyView : public CView {
  DECLARE_DYNCREATE(EmptyView)

 public:
  void OnDraw(CDC*) override {}
};
IMPLEMENT_DYNCREATE(EmptyView, CView)

using Sizes = client_layout::PaneSizes;
Sizes g_sizes{796, 36, 128, 200};
bool g_chatFails = false;

// The client's frame: a 1 x 2 splitter whose right column is a 4 x 1 splitter.
// The chat pane falls back to a plain one when it cannot be made.
class GameFrame : public client_layout::LayoutFrame {
  DECLARE_DYNCREATE(GameFrame)

 public:
  GameSplitter main, right;
  Pane* Cell(CSplitterWnd& s, int row, int col) { return static_cast<Pane*>(s.GetPane(row, col)); }

 protected:
  BOOL OnCreateClient(LPCREATESTRUCT, CCreateContext* ctx) override {
    CRuntimeClass* pane = RUNTIME_CLASS(Pane);
    CRuntimeClass* chat = g_chatFails ? RUNTIME_CLASS(FailingPane) : pane;
    return CreatePanes(main, right, {pane, pane, pane, pane, chat, pane, g_sizes}, ctx);
  }
};
IMPLEMENT_DYNCREATE(GameFrame, client_layout::LayoutFrame)

// A pane whose own WM_DESTROY handler skips the view's.
class AbruptPane : public Pane {
  DECLARE_DYNCREATE(AbruptPane)

 protected:
  afx_msg void OnDestroy() {}
  DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(AbruptPane, Pane)
BEGIN_MESSAGE_MAP(AbruptPane, Pane)
  ON_WM_DESTROY()
END_MESSAGE_MAP()

// A pane whose answer to WM_MOUSEACTIVATE a test chooses: 0 the view's own,
// -1 the plain window's (as the HTML control answers), else that answer after
// the view's handling.
int g_mouseActivateAnswer = 0;
class ClickPane : public Pane {
  DECLARE_DYNCREATE(ClickPane)

 public:
  int presses = 0;

 protected:
  afx_msg int OnMouseActivate(CWnd* desktop, UINT hit, UINT message) {
    if (g_mouseActivateAnswer == -1) return CWnd::OnMouseActivate(desktop, hit, message);
    if (g_mouseActivateAnswer == MA_NOACTIVATE) return MA_NOACTIVATE;
    int r = CView::OnMouseActivate(desktop, hit, message);
    return g_mouseActivateAnswer ? g_mouseActivateAnswer : r;
  }
  afx_msg void OnLButtonDown(UINT, CPoint) { ++presses; }
  DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(ClickPane, Pane)
BEGIN_MESSAGE_MAP(ClickPane, Pane)
  ON_WM_MOUSEACTIVATE()
  ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

// A frame whose client area cannot be made after its first pane was.
class BrokenFrame : public CFrameWnd {
  DECLARE_DYNCREATE(BrokenFrame)

 public:
  GameSplitter main;

 protected:
  BOOL OnCreateClient(LPCREATESTRUCT, CCreateContext* ctx) override {
    return main.CreateStatic(this, 1, 2) && main.CreateView(0, 0, RUNTIME_CLASS(Pane), CSize(100, 0), ctx) &&
           main.CreateView(0, 1, RUNTIME_CLASS(FailingPane), CSize(0, 0), ctx);
  }
};
IMPLEMENT_DYNCREATE(BrokenFrame, CFrameWnd)

// A frame that keeps the document in its title, with the template's own view.
class TitledFrame : public CFrameWnd {
  DECLARE_DYNCREATE(TitledFrame)
};
IMPLEMENT_DYNCREATE(TitledFrame, CFrameWnd)

// A bar of fixed thickness docked at one edge.
class StripBar : public CControlBar {
 public:
  BOOL Make(CWnd* parent, DWORD align, int thickness, UINT id) {
    m_dwStyle = align;
    m_sizeDefault = CSize(thickness, thickness);
    return CreateEx(0, nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), parent, id);
  }
};

class BarFrame : public CFrameWnd {
  DECLARE_DYNCREATE(BarFrame)

 public:
  StripBar top, bottom;

 protected:
  afx_msg int OnCreate(LPCREATESTRUCT lpcs) {
    if (CFrameWnd::OnCreate(lpcs) == -1) return -1;
    if (!top.Make(this, CBRS_TOP, 30, AFX_IDW_DIALOGBAR)) return -1;
    if (!bottom.Make(this, CBRS_BOTTOM, 20, AFX_IDW_STATUS_BAR)) return -1;
    return 0;
  }
  DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(BarFrame, CFrameWnd)
BEGIN_MESSAGE_MAP(BarFrame, CFrameWnd)
  ON_WM_CREATE()
END_MESSAGE_MAP()

CRect WindowRectOf(CWnd* w) {
  CRect r;
  w->GetWindowRect(&r);
  return r;
}

class FrameTest : public mfctest::Fixture {
 protected:
  void SetUp() override {
    mfctest::Fixture::SetUp();
    g_chatFails = false;
    theFrameTestApp.m_nCmdShow = SW_SHOWMAXIMIZED;
  }
  void TearDown() override {
    if (CWnd* main = theFrameTestApp.m_pMainWnd) main->DestroyWindow();
    platform::mfc::testing::DeleteDocTemplates();
    theFrameTestApp.m_pMainWnd = nullptr;
    mfctest::Fixture::TearDown();
    MSG m;
    while (PeekMessageA(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
    platform::testing::SetScreenSize(1024, 768);
    EXPECT_EQ(g_livePanes, 0);
    EXPECT_EQ(g_liveDocs, 0);
  }

  // What the program's start does: a template, then FileNew.
  template <class Frame>
  Frame* StartFrame(CRuntimeClass* viewClass = RUNTIME_CLASS(EmptyView)) {
    theFrameTestApp.AddDocTemplate(
        new CSingleDocTemplate(128, RUNTIME_CLASS(GameDoc), RUNTIME_CLASS(Frame), viewClass));
    CCommandLineInfo cmd;
    cmd.m_nShellCommand = CCommandLineInfo::FileNew;
    if (!theFrameTestApp.ProcessShellCommand(cmd)) return nullptr;
    platform::testing::RunUntilIdle();
    return dynamic_cast<Frame*>(theFrameTestApp.m_pMainWnd);
  }
};

// ---- the client's layout ----------------------------------------------------------

struct LayoutCase {
  int width, height;
  Sizes sizes;
  CRect table, operate, advert, players, chat;
};

class FrameLayoutTest : public FrameTest, public ::testing::WithParamInterface<LayoutCase> {};

// Window rectangles on the screen of the maximised frame's five panes: each
// reaches 1 pixel beyond its cell, the cells lie inside 1-pixel client
// borders with 5-pixel gaps, and the chat row takes what is left.
TEST_P(FrameLayoutTest, PanesOfTheNestedSplittersFillTheScreen) {
  const LayoutCase& c = GetParam();
  platform::testing::SetScreenSize(c.width, c.height);
  g_sizes = c.sizes;
  GameFrame* frame = StartFrame<GameFrame>();
  ASSERT_NE(frame, nullptr);
  EXPECT_TRUE(frame->IsZoomed());
  EXPECT_EQ(WindowRectOf(frame), CRect(0, 0, c.width, c.height));
  EXPECT_EQ(WindowRectOf(&frame->main), CRect(0, 0, c.width, c.height));
  EXPECT_EQ(WindowRectOf(&frame->right), CRect(c.sizes.table + 5, 0, c.width, c.height));
  EXPECT_EQ(WindowRectOf(frame->Cell(frame->main, 0, 0)), c.table);
  EXPECT_EQ(WindowRectOf(frame->Cell(frame->right, 0, 0)), c.operate);
  EXPECT_EQ(WindowRectOf(frame->Cell(frame->right, 1, 0)), c.advert);
  EXPECT_EQ(WindowRectOf(frame->Cell(frame->right, 2, 0)), c.players);
  EXPECT_EQ(WindowRectOf(frame->Cell(frame->right, 3, 0)), c.chat);
  EXPECT_EQ(frame->main.GetPane(0, 1), &frame->right);

  // Views are borderless: a pane's client area is its whole window.
  CRect client;
  frame->Cell(frame->right, 2, 0)->GetClientRect(&client);
  EXPECT_EQ(client.Size(), c.players.Size());

  int cur = 0, min = 0;
  frame->right.GetRowInfo(3, cur, min);
  EXPECT_EQ(cur, c.chat.Height() - 2);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, FrameLayoutTest,
    ::testing::Values(
        // small screen: table 800 * 14 / 18 - 10, advert 600 / 6, players 4 * 16 + 56
        LayoutCase{800, 600, {612, 36, 100, 120}, {0, 0, 614, 600}, {617, 0, 800, 38}, {617, 41, 800, 143},
                   {617, 146, 800, 268}, {617, 271, 800, 600}},
        LayoutCase{1024, 768, {796, 36, 128, 200}, {0, 0, 798, 768}, {801, 0, 1024, 38}, {801, 41, 1024, 171},
                   {801, 174, 1024, 376}, {801, 379, 1024, 768}},
        LayoutCase{1280, 1024, {995, 36, 170, 200}, {0, 0, 997, 1024}, {1000, 0, 1280, 38}, {1000, 41, 1280, 213},
                   {1000, 216, 1280, 418}, {1000, 421, 1280, 1024}}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) {
      return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
    });

// Minimised, the frame lays nothing out, so the panes keep their sizes (a
// skin change minimises it); restored and resized they are placed as before.
TEST_F(FrameTest, MinimisedFrameKeepsItsPanes) {
  g_sizes = {796, 36, 128, 200};
  GameFrame* frame = StartFrame<GameFrame>();
  ASSERT_NE(frame, nullptr);
  Pane* chat = frame->Cell(frame->right, 3, 0);
  const CRect before = WindowRectOf(chat);
  const int sizesBefore = chat->sizeMessages;
  const int layoutsBefore = frame->main.layouts + frame->right.layouts;

  frame->ShowWindow(SW_MINIMIZE);
  platform::testing::RunUntilIdle();
  EXPECT_TRUE(frame->IsIconic());
  frame->RecalcLayout();  // asked for while minimised: still nothing
  CRect client;
  chat->GetClientRect(&client);
  EXPECT_EQ(client.Size(), before.Size());
  EXPECT_EQ(chat->sizeMessages, sizesBefore);
  EXPECT_EQ(frame->main.layouts + frame->right.layouts, layoutsBefore);

  frame->ShowWindow(SW_RESTORE);
  CRect r;
  frame->GetWindowRect(&r);
  frame->SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(r.Width(), r.Height()));
  platform::testing::RunUntilIdle();
  EXPECT_FALSE(frame->IsIconic());
  EXPECT_EQ(WindowRectOf(chat), before);
  EXPECT_GT(frame->main.layouts, 0);
}

// The splitter draws through its overridable hook: with no DC it only
// invalidates; a bar 5 pixels wide spans the frame's height between the
// table and the right column, three bars 5 high part the right column.
TEST_F(FrameTest, SplitterDrawsEveryElementThroughItsHook) {
  g_sizes = {796, 36, 128, 200};
  GameFrame* frame = StartFrame<GameFrame>();
  ASSERT_NE(frame, nullptr);
  frame->main.drawn.clear();
  frame->main.RecalcLayout();  // nested: the right column lays out again only when it moved
  EXPECT_EQ(frame->main.Bars(false), (std::vector<CRect>{CRect(797, 0, 802, 768)}));
  EXPECT_EQ(frame->main.Bars(true), std::vector<CRect>{});
  frame->main.drawn.clear();
  frame->main.Invalidate();
  frame->main.UpdateWindow();  // the right column too: a splitter does not clip its children
  frame->right.drawn.clear();
  frame->right.Invalidate();
  frame->right.UpdateWindow();
  EXPECT_EQ(frame->main.Bars(true), (std::vector<CRect>{CRect(797, 0, 802, 768)}));
  EXPECT_EQ(frame->right.Bars(true),
            (std::vector<CRect>{CRect(0, 37, 223, 42), CRect(0, 170, 223, 175), CRect(0, 375, 223, 380)}));
  int borders = 0, intersections = 0;
  for (const auto& d : frame->right.drawn)
    if (d.withDC) {
      borders += d.type == CSplitterWnd::splitBorder;
      intersections += d.type == CSplitterWnd::splitIntersection;
    }
  EXPECT_EQ(borders, 4);
  EXPECT_EQ(intersections, 0);  // one column: no bars cross

  // The framework fills bars with the button face; a derived hook paints its own.
  EXPECT_EQ(platform::testing::PixelAt(frame->m_hWnd, 799, 300), 0xECE9D8u);
  EXPECT_EQ(platform::testing::PixelAt(frame->m_hWnd, 900, 40), 0xECE9D8u);
  frame->main.paintBarsRed = true;
  frame->main.Invalidate();
  frame->main.UpdateWindow();
  EXPECT_EQ(platform::testing::PixelAt(frame->m_hWnd, 799, 300), 0xFF0000u);
  EXPECT_EQ(platform::testing::PixelAt(frame->m_hWnd, 900, 40), 0xECE9D8u);  // the nested splitter's own bar
  EXPECT_EQ(platform::testing::PixelAt(frame->m_hWnd, 400, 300), 0x0000FFu);  // the table pane
}

// In a 2 x 2 grid the crossing of the bars is drawn as an intersection.
TEST_F(FrameTest, CrossingBarsMakeAnIntersection) {
  CFrameWnd* frame = new CFrameWnd;
  ASSERT_TRUE(frame->Create(nullptr, "grid", WS_OVERLAPPEDWINDOW, CRect(0, 0, 300, 200)));
  GameSplitter grid;
  ASSERT_TRUE(grid.CreateStatic(frame, 2, 2));
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(grid.CreateView(i / 2, i % 2, RUNTIME_CLASS(Pane), CSize(100, 50), nullptr));
  frame->ShowWindow(SW_SHOW);
  grid.MoveWindow(0, 0, 300, 200);
  grid.UpdateWindow();
  grid.drawn.clear();
  grid.Invalidate();
  grid.UpdateWindow();
  std::vector<CRect> crossings;
  for (const auto& d : grid.drawn)
    if (d.withDC && d.type == CSplitterWnd::splitIntersection) crossings.push_back(d.rect);
  EXPECT_EQ(crossings, std::vector<CRect>{CRect(101, 51, 106, 56)});
  frame->DestroyWindow();
}

// ---- the row and column rule ------------------------------------------------------

struct RuleCase {
  const char* what;
  std::vector<std::pair<int, int>> idealMin;
  int size, gap;
  std::vector<int> expected;
};

TEST(SplitterRule, RowsAndColumns) {
  const RuleCase cases[] = {
      {"ideal sizes, the last takes the rest", {{100, 0}, {50, 0}, {0, 0}}, 300, 5, {100, 50, 140}},
      {"the only entry takes everything", {{10, 0}}, 300, 5, {300}},
      {"an ideal below the minimum hides the entry", {{10, 20}, {0, 0}}, 100, 5, {0, 95}},
      {"an entry larger than the room is shrunk", {{500, 0}, {40, 0}}, 300, 5, {300, 0}},
      {"no room for the gap hides the rest", {{298, 0}, {0, 0}}, 300, 5, {298, 0}},
      {"a last entry below its minimum goes to the previous plus 2", {{250, 0}, {0, 60}}, 300, 5, {297, 0}},
      {"a shrunk middle entry below its minimum", {{200, 0}, {150, 120}, {0, 0}}, 300, 5, {297, 0, 0}},
      {"nothing to share", {{100, 0}, {0, 0}}, 0, 5, {0, 0}},
  };
  for (const RuleCase& c : cases) {
    std::vector<AfxRowColLayoutEntry> e;
    for (auto [ideal, min] : c.idealMin) e.push_back({min, ideal, -1});
    AfxLayoutRowCol(e.data(), static_cast<int>(e.size()), c.size, c.gap);
    std::vector<int> got;
    for (auto& x : e) got.push_back(x.nCurSize);
    EXPECT_EQ(got, c.expected) << c.what;
  }
}

// ---- template, document, views --------------------------------------------------

// FileNew builds document, frame and views; every pane gets one initial
// update; the first pane is the active view with the focus; the frame shows
// with the application's show command, which only the first frame takes.
TEST_F(FrameTest, FileNewBuildsTheDocumentFrameAndViews) {
  CCommandLineInfo none;
  none.m_nShellCommand = CCommandLineInfo::FileNew;
  EXPECT_FALSE(theFrameTestApp.ProcessShellCommand(none));  // no template yet
  none.m_nShellCommand = CCommandLineInfo::FileNothing;
  EXPECT_TRUE(theFrameTestApp.ProcessShellCommand(none));
  EXPECT_EQ(theFrameTestApp.m_pMainWnd, nullptr);

  GameFrame* frame = StartFrame<GameFrame>();
  ASSERT_NE(frame, nullptr);
  EXPECT_TRUE(frame->IsWindowVisible());
  EXPECT_TRUE(frame->IsZoomed());
  EXPECT_EQ(theFrameTestApp.m_nCmdShow, -1);
  auto* doc = dynamic_cast<GameDoc*>(frame->GetActiveDocument());
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->newDocuments, 1);
  int views = 0;
  for (POSITION pos = doc->GetFirstViewPosition(); pos;) {
    auto* pane = dynamic_cast<Pane*>(doc->GetNextView(pos));
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->initialUpdates, 1);
    EXPECT_EQ(pane->GetParentFrame(), frame);
    ++views;
  }
  EXPECT_EQ(views, 5);
  EXPECT_EQ(g_livePanes, 5);
  Pane* table = frame->Cell(frame->main, 0, 0);
  EXPECT_EQ(frame->GetActiveView(), table);
  EXPECT_EQ(CWnd::GetFocus(), table);
  EXPECT_EQ(frame->GetMenu(), nullptr);  // taken off before the frame showed
  // The frame's style lost FWS_ADDTOTITLE: the title stays the one it was made with.
  CString title;
  frame->GetWindowText(title);
  EXPECT_STREQ(title, "mjtest");
  doc->SetTitle("other");
  frame->GetWindowText(title);
  EXPECT_STREQ(title, "mjtest");

  // A second FileNew reuses the one document and its frame.
  CCommandLineInfo again;
  EXPECT_TRUE(theFrameTestApp.ProcessShellCommand(again));
  EXPECT_EQ(theFrameTestApp.m_pMainWnd, frame);
  EXPECT_EQ(frame->GetActiveDocument(), doc);
  EXPECT_EQ(doc->newDocuments, 2);
  EXPECT_EQ(g_livePanes, 5);
}

TEST_F(FrameTest, TitleFollowsTheDocumentWithAddToTitle) {
  TitledFrame* frame = StartFrame<TitledFrame>();
  ASSERT_NE(frame, nullptr);
  EXPECT_TRUE(frame->GetStyle() & FWS_ADDTOTITLE);
  ASSERT_NE(dynamic_cast<EmptyView*>(frame->GetActiveView()), nullptr);  // the template's view
  CMenu* menu = frame->GetMenu();  // the template's menu
  ASSERT_NE(menu, nullptr);
  EXPECT_GT(menu->GetMenuItemCount(), 0u);
  CString title;
  frame->GetWindowText(title);
  EXPECT_STREQ(title, "Untitled - mjtest");
  frame->GetActiveDocument()->SetTitle("table 7");
  frame->GetWindowText(title);
  EXPECT_STREQ(title, "table 7 - mjtest");
}

// Closing the main frame closes its document: frame, views and document are
// deleted and the thread's loop is told to end.
TEST_F(FrameTest, ClosingTheFrameClosesTheDocument) {
  GameFrame* frame = StartFrame<GameFrame>();
  ASSERT_NE(frame, nullptr);
  HWND h = frame->m_hWnd;
  frame->SendMessage(WM_CLOSE);
  EXPECT_FALSE(IsWindow(h));
  EXPECT_EQ(g_livePanes, 0);
  EXPECT_EQ(g_liveDocs, 0);
  EXPECT_EQ(theFrameTestApp.m_pMainWnd, nullptr);
  MSG m;
  EXPECT_TRUE(PeekMessageA(&m, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE));

  // A frame destroyed directly takes its views, and the document follows its last view.
  frame = StartFrame<GameFrame>();
  ASSERT_NE(frame, nullptr);
  frame->DestroyWindow();
  EXPECT_EQ(g_livePanes, 0);
  EXPECT_EQ(g_liveDocs, 0);
}

// A frame whose client area fails is not made: FileNew fails and frame,
// panes and document are all gone.
TEST_F(FrameTest, FrameThatCannotBeMadeLeavesNothing) {
  theFrameTestApp.AddDocTemplate(
      new CSingleDocTemplate(128, RUNTIME_CLASS(GameDoc), RUNTIME_CLASS(BrokenFrame), RUNTIME_CLASS(EmptyView)));
  CCommandLineInfo cmd;
  EXPECT_FALSE(theFrameTestApp.ProcessShellCommand(cmd));
  EXPECT_EQ(theFrameTestApp.m_pMainWnd, nullptr);
  EXPECT_EQ(g_livePanes, 0);
  EXPECT_EQ(g_liveDocs, 0);
}

// A pane that cannot be made leaves its cell free for another, and is gone.
TEST_F(FrameTest, FailedPaneLeavesTheCellForTheFallback) {
  g_chatFails = true;
  GameFrame* frame = StartFrame<GameFrame>();
  ASSERT_NE(frame, nullptr);
  Pane* chat = frame->Cell(frame->right, 3, 0);
  ASSERT_NE(chat, nullptr);
  EXPECT_EQ(chat->GetRuntimeClass(), RUNTIME_CLASS(Pane));
  EXPECT_EQ(g_livePanes, 5);
  EXPECT_FALSE(frame->right.CreateView(3, 0, RUNTIME_CLASS(Pane), CSize(0, 0), nullptr));  // taken
  EXPECT_FALSE(frame->right.CreateView(4, 0, RUNTIME_CLASS(Pane), CSize(0, 0), nullptr));  // outside
  EXPECT_EQ(g_livePanes, 5);
}

// A view that goes is never left as the frame's active view, whatever its
// own WM_DESTROY handler does.
TEST_F(FrameTest, DestroyedViewIsNoLongerActive) {
  GameFrame* frame = StartFrame<GameFrame>();
  ASSERT_NE(frame, nullptr);
  CView* table = frame->GetActiveView();
  ASSERT_NE(table, nullptr);
  table->DestroyWindow();
  EXPECT_EQ(frame->GetActiveView(), nullptr);

  frame->right.GetPane(3, 0)->DestroyWindow();
  ASSERT_TRUE(frame->right.CreateView(3, 0, RUNTIME_CLASS(AbruptPane), CSize(0, 0), nullptr));
  auto* abrupt = static_cast<CView*>(frame->right.GetPane(3, 0));
  frame->SetActiveView(abrupt);
  EXPECT_EQ(CWnd::GetFocus(), abrupt);
  abrupt->DestroyWindow();
  EXPECT_EQ(frame->GetActiveView(), nullptr);
  frame->SetFocus();  // nothing to hand the focus to: the frame keeps it
  EXPECT_EQ(CWnd::GetFocus(), frame);
}

// A click activates the view under it and gives it the focus.
TEST_F(FrameTest, ClickMakesAViewActive) {
  g_sizes = {796, 36, 128, 200};
  GameFrame* frame = StartFrame<GameFrame>();
  ASSERT_NE(frame, nullptr);
  Pane* chat = frame->Cell(frame->right, 3, 0);
  platform::testing::Click(900, 500);
  platform::testing::RunUntilIdle();
  EXPECT_EQ(frame->GetActiveView(), chat);
  EXPECT_EQ(CWnd::GetFocus(), chat);
  // The frame hands the focus to its active view.
  frame->SetFocus();
  EXPECT_EQ(CWnd::GetFocus(), chat);
}

// Every press into a pane of the active frame asks it first: its answer
// decides whether it becomes the active view and whether the press arrives.
TEST_F(FrameTest, MouseActivateAnswersDecideTheActiveView) {
  g_sizes = {796, 36, 128, 200};
  GameFrame* frame = StartFrame<GameFrame>();
  ASSERT_NE(frame, nullptr);
  ASSERT_EQ(::GetForegroundWindow(), frame->m_hWnd);
  CView* table = frame->GetActiveView();
  ASSERT_NE(table, nullptr);
  struct Case {
    const char* what;
    int answer;
    bool activated;
    bool delivered;
  } cases[] = {{"the view's own", 0, true, true},
               {"the plain window's (HTML control)", -1, false, true},
               {"MA_NOACTIVATE", MA_NOACTIVATE, false, true},
               {"MA_ACTIVATEANDEAT", MA_ACTIVATEANDEAT, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    frame->right.GetPane(3, 0)->DestroyWindow();
    ASSERT_TRUE(frame->right.CreateView(3, 0, RUNTIME_CLASS(ClickPane), CSize(0, 0), nullptr));
    frame->right.RecalcLayout();
    auto* pane = static_cast<ClickPane*>(frame->right.GetPane(3, 0));
    frame->SetActiveView(table);
    platform::testing::RunUntilIdle();
    g_mouseActivateAnswer = c.answer;
    platform::testing::Click(900, 500);
    platform::testing::RunUntilIdle();
    g_mouseActivateAnswer = 0;
    EXPECT_EQ(frame->GetActiveView(), c.activated ? static_cast<CView*>(pane) : table);
    EXPECT_EQ(CWnd::GetFocus() == pane, c.activated);
    EXPECT_EQ(pane->presses, c.delivered ? 1 : 0);
  }
}

// Bars are laid out first, in creation order along their edges; the client pane takes the rest.
TEST_F(FrameTest, BarsFirstThenTheClientPane) {
  BarFrame* frame = StartFrame<BarFrame>();
  ASSERT_NE(frame, nullptr);
  CView* view = frame->GetActiveView();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(WindowRectOf(&frame->top), CRect(0, 0, 1024, 30));
  EXPECT_EQ(WindowRectOf(&frame->bottom), CRect(0, 748, 1024, 768));
  EXPECT_EQ(WindowRectOf(view), CRect(0, 30, 1024, 748));
  frame->bottom.ShowWindow(SW_HIDE);
  frame->RecalcLayout();
  EXPECT_EQ(WindowRectOf(view), CRect(0, 30, 1024, 768));
}

}  // namespace
