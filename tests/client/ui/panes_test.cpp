// The pane base: the one-pixel overhang, the size report, the table pane's
// clock, cursors and back buffer, the interface holder, the fallback chat pane.
#include <gtest/gtest.h>

#include <vector>

#include "client/ui/fallback_chat.h"
#include "platform/kernel/clock.h"
#include "platform/skin/testing.h"
#include "platform/user/testing.h"
#include "tests/client/ui/ui_test_util.h"

namespace client_test {
namespace {

// Keeps the id of each WM_TIMER and does not pass it on to the base, so a test can count the
// clock's ticks with no other effect of a tick in the way.
class TablePane : public CGameTableView {
 public:
  TablePane() : CGameTableView(138) {}
  std::vector<UINT_PTR> ticks;

 protected:
  afx_msg void OnTimer(UINT_PTR id) { ticks.push_back(id); }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(TablePane, CGameTableView)
  ON_WM_TIMER()
END_MESSAGE_MAP()

class Panes : public ::testing::Test {
 protected:
  void SetUp() override {
    // The clock goes manual before a window exists, so timers run only on the time that RunFor
    // lets pass.
    platform::clock::SetManual(200000);
    // A black top window, so a pane's own painting shows.
    LPCTSTR cls = AfxRegisterWndClass(0, nullptr, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
    ASSERT_TRUE(top_.CreateEx(0, cls, "", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr));
  }
  // The child panes go with the top window. The queue is emptied while the clock is still manual,
  // and only then does real time return.
  void TearDown() override {
    top_.DestroyWindow();
    platform::testing::RunUntilIdle();
    platform::clock::SetReal();
  }
  // The pane in the cell (10, 10)-(110, 60) of the top window.
  template <class Pane>
  Pane* Make() {
    auto* pane = new Pane;
    if (!pane->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(10, 10, 110, 60), &top_, AFX_IDW_PANE_FIRST,
                      nullptr))
      return nullptr;
    return pane;
  }
  // GetWindowRect answers in screen coordinates. They are turned into the top window's client
  // coordinates, where the cell was given.
  CRect InTop(CWnd* w) {
    RECT r;
    w->GetWindowRect(&r);
    top_.ScreenToClient(&r);
    return r;
  }
  // With a null rectangle and no erase this only asks whether an update region exists. It leaves
  // the region as it is, so asking does not change the answer.
  bool Invalid(CWnd* w) { return ::GetUpdateRect(w->m_hWnd, nullptr, FALSE) != FALSE; }

  CWnd top_;
};

TEST_F(Panes, PaneOverhangsItsCellByOnePixel) {
  TablePane* pane = Make<TablePane>();
  ASSERT_NE(pane, nullptr);
  // The cell is 100 x 50. One pixel more on each side makes the window 102 x 52, the size the
  // other tests start from.
  EXPECT_EQ(InTop(pane), CRect(9, 9, 111, 61));
  pane->MoveWindow(0, 0, 40, 30);
  // The overhang also holds at the parent's edge, where the left and top become -1. The view
  // counts both extra pixels: 40 + 2 wide, 30 + 2 high.
  EXPECT_EQ(InTop(pane), CRect(-1, -1, 41, 31));
  EXPECT_EQ(pane->GetViewWidth(), 42);
  EXPECT_EQ(pane->GetViewHeight(), 32);
}

TEST_F(Panes, SizeReportAndBackBuffer) {
  TablePane* pane = Make<TablePane>();
  ASSERT_NE(pane, nullptr);
  EXPECT_EQ(pane->GetBackBuffer(), nullptr) << "no background, no back buffer";
  // A 2 x 1 background: left red, right blue.
  HDC screen = ::GetDC(nullptr);
  // Made from the screen DC because a new memory DC holds a monochrome bitmap, and a bitmap
  // compatible with that would lose the colours.
  HBITMAP bg = ::CreateCompatibleBitmap(screen, 2, 1);
  HDC mem = ::CreateCompatibleDC(screen);
  HGDIOBJ old = ::SelectObject(mem, bg);
  ::SetPixel(mem, 0, 0, RGB(255, 0, 0));
  ::SetPixel(mem, 1, 0, RGB(0, 0, 255));
  ::SelectObject(mem, old);
  // The bitmap has left the memory DC by now. GDI selects a bitmap into one DC at a time, so the
  // pane could not draw from it otherwise.
  pane->SetBackgroundBitmap(bg);

  // The steps build on each other: each starts from the size the one before it left. That is why
  // 80 x 40 counts as a change the first time and not the second.
  struct Step {
    int cx, cy;
    bool changes;
    int width, height;  // the stored size afterwards
  } steps[] = {
      {0, 40, false, 102, 52},  // empty sizes are passed over
      {60, 0, false, 102, 52},
      {102, 52, false, 102, 52},  // unchanged
      {80, 40, true, 80, 40},
      {80, 40, false, 80, 40},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.cx * 1000 + s.cy);
    // Clears what earlier steps left to paint, so that Invalid tells of this step's WM_SIZE alone.
    pane->ValidateRect(nullptr);
    HBITMAP before = pane->GetBackBuffer();
    // Only the message is sent and the window keeps its real size. The stored size must therefore
    // come from the message and not from the client rectangle.
    pane->SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(s.cx, s.cy));
    EXPECT_EQ(Invalid(pane), s.changes);
    EXPECT_EQ(pane->GetBackBuffer() != before, s.changes);
    EXPECT_EQ(pane->GetViewWidth(), s.width);
    EXPECT_EQ(pane->GetViewHeight(), s.height);
  }
  BITMAP bm = {};
  ::GetObjectA(pane->GetBackBuffer(), sizeof bm, &bm);
  EXPECT_EQ(bm.bmWidth, 80);
  EXPECT_EQ(bm.bmHeight, 40);

  // The back buffer is the background stretched to the view, copied area by area.
  HBITMAP target = ::CreateCompatibleBitmap(screen, 80, 40);
  old = ::SelectObject(mem, target);
  CDC* dc = CDC::FromHandle(mem);
  // Stretched from 2 to 80 pixels, the background is red in columns 0 to 39 and blue in 40 to 79.
  // The area spans the seam at 40, so its first pixel is red and its last, (59, 19), is blue. This
  // also shows that the copy keeps its position and does not start again at the left of the
  // buffer.
  RECT area{30, 10, 60, 20};
  pane->BlitBackground(dc, &area);
  EXPECT_EQ(::GetPixel(mem, 30, 10), RGB(255, 0, 0));
  EXPECT_EQ(::GetPixel(mem, 59, 19), RGB(0, 0, 255));
  EXPECT_EQ(::GetPixel(mem, 10, 5), RGB(0, 0, 0)) << "outside the area";
  ::SelectObject(mem, old);
  ::DeleteObject(target);
  ::DeleteDC(mem);
  ::ReleaseDC(nullptr, screen);
}

TEST_F(Panes, WithoutBackBufferTheAreaTakesTheBackgroundColour) {
  TablePane* pane = Make<TablePane>();
  ASSERT_NE(pane, nullptr);
  pane->SetBackgroundColor(RGB(0, 64, 0));
  // Without a background bitmap there is nothing to stretch, so the rebuild reports failure and
  // BlitBackground has to fill with the colour.
  EXPECT_FALSE(pane->RebuildBackBuffer());
  CDC mem;
  mem.CreateCompatibleDC(nullptr);
  CBitmap bmp;
  CClientDC screen(nullptr);
  bmp.CreateCompatibleBitmap(&screen, 20, 20);
  CBitmap* old = mem.SelectObject(&bmp);
  RECT area{5, 5, 10, 10};
  pane->BlitBackground(&mem, &area);
  EXPECT_EQ(mem.GetPixel(5, 5), RGB(0, 64, 0));
  EXPECT_EQ(mem.GetPixel(9, 9), RGB(0, 64, 0));
  // Right and bottom are exclusive: (9, 9) is the last pixel filled and (10, 10) stays black.
  EXPECT_EQ(mem.GetPixel(10, 10), RGB(0, 0, 0));
  // The bitmap is declared after the DC and so is destroyed before it. It must be deselected by
  // then.
  mem.SelectObject(old);
}

TEST_F(Panes, ClockStartedTwiceRunsOnce) {
  TablePane* pane = Make<TablePane>();
  ASSERT_NE(pane, nullptr);
  EXPECT_EQ(pane->StopClock(), 0) << "no clock ran";
  pane->StartClock();
  platform::testing::RunFor(500);
  // Restarted halfway through the first second. Two clocks side by side would tick at 1000 and at
  // 1500 ms and leave two entries at the check below, where one is expected.
  pane->StartClock();
  EXPECT_EQ(pane->GetClockID(), CGameTableView::kClockTimer);
  platform::testing::RunFor(1000);
  EXPECT_EQ(pane->ticks, (std::vector<UINT_PTR>{CGameTableView::kClockTimer}));
  // Now 3500 ms after the first start: two more seconds bring two more ticks, three in all.
  platform::testing::RunFor(2000);
  EXPECT_EQ(pane->ticks.size(), 3u);
  EXPECT_NE(pane->StopClock(), 0);
  EXPECT_EQ(pane->GetClockID(), 0u);
  // Long enough for three further ticks, had the clock not stopped.
  platform::testing::RunFor(3000);
  EXPECT_EQ(pane->ticks.size(), 3u);
}

TEST_F(Panes, CursorOfTheMode) {
  TablePane* pane = Make<TablePane>();
  ASSERT_NE(pane, nullptr);
  struct Case {
    int mode;
    LPCSTR cursor;
  } cases[] = {{0, IDC_ARROW}, {1, IDC_HAND}, {2, IDC_SIZEALL}, {3, nullptr}, {-1, nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    ::SetCursor(::LoadCursorA(nullptr, IDC_WAIT));
    // The wait cursor set just before belongs to none of the modes, so finding it afterwards
    // proves that the pane set no cursor.
    pane->SetCursorMode(c.mode);
    // The answer is TRUE for an unknown mode too, which ends the handling of the message. The low
    // word of the last argument is the hit test, the high word the mouse message.
    EXPECT_EQ(pane->SendMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(pane->m_hWnd), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)),
              TRUE);
    EXPECT_EQ(::GetCursor(), ::LoadCursorA(nullptr, c.cursor ? c.cursor : IDC_WAIT)) << "outside 0..2: no cursor set";
  }
}

TEST_F(Panes, ShowViewHandsTheSkinTheWindowBeforeHiding) {
  TablePane* pane = Make<TablePane>();
  ASSERT_NE(pane, nullptr);
  // Drops the calls recorded so far, so that those below come from ShowView alone.
  platform::testing::ClearSkinCalls();
  pane->ShowView(TRUE);
  EXPECT_TRUE(platform::testing::SkinCalls().empty());
  EXPECT_TRUE(pane->ShowView(FALSE)) << "it was visible";
  auto calls = platform::testing::SkinCalls();
  // Showing added no call and hiding exactly one, made with the pane's own window.
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].name, "39");
  EXPECT_EQ(calls[0].hwnd, pane->m_hWnd);
  EXPECT_FALSE(pane->IsWindowVisible());
}

// Release returns the running number of releases, not the references left, and never deletes, so
// the object can live on the stack and be read afterwards.
struct CountingUnknown : IUnknown {
  int releases = 0;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(++releases); }
};

TEST(InterfaceHolder, ReleasesWhatItHoldsOnce) {
  CountingUnknown held;
  {
    CInterfaceHolder holder;
    // Set directly, without an AddRef: the holder's one Release at the end of the scope gives up
    // the reference it was handed.
    holder.m_pInterface = &held;
  }
  EXPECT_EQ(held.releases, 1);
  CInterfaceHolder empty;  // an empty holder calls nothing
  EXPECT_EQ(empty.m_pInterface, nullptr);
}

TEST_F(Panes, FallbackChatPaneStaysWhite) {
  CMJChatView2* chat = Make<CMJChatView2>();
  ASSERT_NE(chat, nullptr);
  chat->Invalidate(TRUE);
  platform::testing::RunUntilIdle();
  // A point outside the pane is still black, so the white below is the pane's own painting.
  EXPECT_EQ(platform::testing::PixelAt(top_.m_hWnd, 200, 150), 0u);
  // With the overhang the pane covers 9 to 110 across and 9 to 60 down, so the outer two points
  // are its extreme corners.
  for (POINT p : {POINT{9, 9}, POINT{60, 30}, POINT{110, 60}})
    EXPECT_EQ(platform::testing::PixelAt(top_.m_hWnd, p.x, p.y), 0xFFFFFFu) << p.x << "," << p.y;
  // The document stands alone here, with no frame or view: it starts unmodified and keeps the flag
  // once set.
  CGameDoc doc;
  EXPECT_FALSE(doc.IsModified());
  doc.SetModifiedFlag();
  EXPECT_TRUE(doc.IsModified());
}

}  // namespace
}  // namespace client_test
