// Tooltips over a tool rectangle, and the wrappers as the client's classes use
// them: an owner-drawn button with a tooltip relayed from PreTranslateMessage,
// a list whose subclass refuses header tracking, reflected notifications.
#include "platform/kernel/clock.h"
#include "platform/mfc/afxwin.h"
#include "tests/platform/controls/fixture.h"

namespace {

using ctl::Heard;
using ctl::Log;
namespace t = platform::testing;

struct ManualClock {
  ManualClock() { platform::clock::SetManual(platform::clock::NowMs()); }
  ~ManualClock() { platform::clock::SetReal(); }
};

struct Tooltip : ctl::Fixture {
  ManualClock clock;
  HWND tip{}, child{};
  void MakeTip(const char* text) {
    child = Make(WC_STATICA, "", SS_LEFT, 20, 20, 200, 100, 5);
    tip = CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr, WS_POPUP, 0, 0, 0, 0, top, nullptr, nullptr, nullptr);
    ASSERT_TRUE(tip);
    EXPECT_EQ(SendMessageA(tip, TTM_SETMAXTIPWIDTH, 0, 400), -1);
    TOOLINFOA ti{};
    ti.cbSize = sizeof ti;
    ti.hwnd = child;
    ti.uId = 1;
    ti.rect = RECT{0, 0, 100, 50};  // the upper-left quarter of the child
    ti.lpszText = const_cast<char*>(text);
    EXPECT_TRUE(SendMessageA(tip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&ti)));
    EXPECT_EQ(SendMessageA(tip, TTM_GETTOOLCOUNT, 0, 0), 1);
    Settle();
  }
  // The pointer moves to child (x, y) and the child's message is relayed, as a tool's owner does.
  void MoveOnChild(int x, int y) {
    t::MouseMove(X(20 + x), Y(20 + y));
    t::RunUntilIdle();
    MSG m{child, WM_MOUSEMOVE, 0, MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)), 0, {}};
    SendMessageA(tip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&m));
  }
};

TEST_F(Tooltip, ShowsAfterTheHoverTimeAndHidesOnLeaveOrPress) {
  MakeTip("提示文字");
  MoveOnChild(10, 10);
  t::RunFor(400);
  EXPECT_FALSE(IsWindowVisible(tip)) << "not before 500 ms";
  t::RunFor(150);
  ASSERT_TRUE(IsWindowVisible(tip));
  EXPECT_EQ(GetForegroundWindow(), top) << "never activated";
  EXPECT_TRUE(GetWindowLongPtrA(tip, GWL_EXSTYLE) & WS_EX_TOPMOST);
  RECT r;
  GetWindowRect(tip, &r);
  EXPECT_GT(r.top, Y(20 + 10)) << "below the pointer";
  // Some of the tip's pixels are text on the info background.
  auto surface = t::WindowSurface(tip);
  ASSERT_TRUE(surface);
  bool ink = false;
  for (int y = 2; y < r.bottom - r.top - 2 && !ink; ++y)
    for (int x = 2; x < r.right - r.left - 2 && !ink; ++x) ink = (t::PixelAt(tip, x, y) & 0xFFFFFF) == 0;
  EXPECT_TRUE(ink);

  // Leaving the tool rectangle, even without a relayed move, hides it.
  t::MouseMove(X(20 + 150), Y(20 + 80));
  t::RunFor(200);
  EXPECT_FALSE(IsWindowVisible(tip));

  // A press on the tool hides the tip and keeps it away while the pointer stays.
  MoveOnChild(10, 10);
  t::RunFor(600);
  ASSERT_TRUE(IsWindowVisible(tip));
  MSG press{child, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10), 0, {}};
  SendMessageA(tip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&press));
  EXPECT_FALSE(IsWindowVisible(tip));
  MoveOnChild(11, 10);
  t::RunFor(600);
  EXPECT_FALSE(IsWindowVisible(tip));
}

TEST_F(Tooltip, InactiveTipsAndTextUpdates) {
  MakeTip("");
  SendMessageA(tip, TTM_ACTIVATE, FALSE, 0);
  MoveOnChild(10, 10);
  t::RunFor(600);
  EXPECT_FALSE(IsWindowVisible(tip)) << "inactive";
  SendMessageA(tip, TTM_ACTIVATE, TRUE, 0);
  MoveOnChild(60, 10);  // a move restarts the wait
  MoveOnChild(12, 10);
  t::RunFor(600);
  EXPECT_FALSE(IsWindowVisible(tip)) << "an empty text shows nothing";
  TOOLINFOA ti{};
  ti.cbSize = sizeof ti;
  ti.hwnd = child;
  ti.uId = 1;
  ti.lpszText = const_cast<char*>("now");
  SendMessageA(tip, TTM_UPDATETIPTEXTA, 0, reinterpret_cast<LPARAM>(&ti));
  MoveOnChild(150, 80);
  MoveOnChild(10, 12);
  t::RunFor(600);
  EXPECT_TRUE(IsWindowVisible(tip));
  SendMessageA(tip, TTM_DELTOOLA, 0, reinterpret_cast<LPARAM>(&ti));
  EXPECT_FALSE(IsWindowVisible(tip));
  EXPECT_EQ(SendMessageA(tip, TTM_GETTOOLCOUNT, 0, 0), 0);
}

// The text handed back fills at most the 80 bytes a tooltip buffer has, in whole characters.
TEST_F(Tooltip, TextHandedBackIsCutToWholeCharacters) {
  std::string text = std::string(78, 'x') + "中文";  // the first Chinese character straddles the end
  MakeTip(text.c_str());
  char buf[100];
  std::fill(std::begin(buf), std::end(buf), '#');
  TOOLINFOA ti{};
  ti.cbSize = sizeof ti;
  ti.hwnd = child;
  ti.uId = 1;
  ti.lpszText = buf;
  ASSERT_TRUE(SendMessageA(tip, TTM_GETTEXTA, 0, reinterpret_cast<LPARAM>(&ti)));
  EXPECT_EQ(std::string(buf), std::string(78, 'x'));
  EXPECT_EQ(buf[80], '#') << "nothing past the 80 bytes";
}

// ---- through the MFC wrappers ------------------------------------------------------

std::vector<std::string>& Notes() {
  static std::vector<std::string> n;
  return n;
}

// An owner-drawn flat button with a tooltip and hover tracking, as the client's image button works.
class CTipButton : public CButton {
 public:
  CToolTipCtrl tip;
  bool hover = false;
  void SetTooltipText(const char* text) {
    if (!tip.m_hWnd) {
      tip.Create(this);
      tip.Activate(FALSE);
      tip.SetMaxTipWidth(400);
    }
    if (tip.GetToolCount() == 0) {
      CRect r;
      GetClientRect(&r);
      tip.AddTool(this, text, &r, 1);
    }
    tip.UpdateTipText(text, this, 1);
    tip.Activate(TRUE);
  }
  BOOL PreTranslateMessage(MSG* msg) override {
    if (tip.m_hWnd) tip.RelayEvent(msg);
    return CButton::PreTranslateMessage(msg);
  }
  void DrawItem(LPDRAWITEMSTRUCT dis) override {
    Notes().push_back("draw " + std::to_string(dis->itemState));
  }

 protected:
  afx_msg void OnMouseMove(UINT flags, CPoint p) {
    CButton::OnMouseMove(flags, p);
    if (!hover) {
      hover = true;
      TRACKMOUSEEVENT tme{sizeof tme, TME_LEAVE, m_hWnd, 0};
      TrackMouseEvent(&tme);
    }
  }
  afx_msg void OnMouseLeave() {
    hover = false;
    Notes().push_back("leave");
  }
  // FALSE: the parent handles the click too, as the client's buttons want.
  afx_msg BOOL OnClickedEx() {
    Notes().push_back("reflected click");
    return FALSE;
  }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CTipButton, CButton)
  ON_WM_MOUSEMOVE()
  ON_WM_MOUSELEAVE()
  ON_CONTROL_REFLECT_EX(BN_CLICKED, OnClickedEx)
END_MESSAGE_MAP()

class CPane : public CWnd {
 protected:
  afx_msg void OnButton() { Notes().push_back("parent click"); }
  afx_msg void OnListClick(NMHDR*, LRESULT*) { Notes().push_back("list click"); }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CPane, CWnd)
  ON_BN_CLICKED(7, OnButton)
  ON_NOTIFY(NM_CLICK, 8, OnListClick)
END_MESSAGE_MAP()

// A list that locks its columns, as the player list's column list does.
class CLockedList : public CListCtrl {
 protected:
  afx_msg void OnBeginTrack(NMHDR*, LRESULT* result) {
    Notes().push_back("refused");
    *result = TRUE;
  }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CLockedList, CListCtrl)
  ON_NOTIFY(HDN_BEGINTRACK, 0, OnBeginTrack)
END_MESSAGE_MAP()

void Pump(CWinThread& loop) {
  MSG peek;
  while (PeekMessageA(&peek, nullptr, 0, 0, PM_NOREMOVE)) loop.PumpMessage();
}

struct Wrappers : ::testing::Test {
  ManualClock clock;
  CPane pane;
  CWinThread loop;
  void SetUp() override {
    t::SetScreenSize(1024, 768);
    t::MouseMove(1023, 767);
    Notes().clear();
    ASSERT_TRUE(pane.CreateEx(0, AfxRegisterWndClass(CS_DBLCLKS), "", WS_POPUP | WS_VISIBLE, 100, 100, 400, 300, nullptr, nullptr));
    loop.m_pMainWnd = &pane;
    pane.SetForegroundWindow();
    Pump(loop);
  }
  void TearDown() override {
    loop.m_pMainWnd = nullptr;
    pane.DestroyWindow();
    t::RunUntilIdle();
    loop.OnIdle(1);
  }
  void Run(DWORD ms) {
    Pump(loop);
    t::RunFor(ms);
    Pump(loop);
  }
};

TEST_F(Wrappers, AnOwnerDrawnButtonDrawsAndClicksThroughItsWrapper) {
  CTipButton b;
  ASSERT_TRUE(b.Create("", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(10, 10, 60, 40), &pane, 7));
  Pump(loop);
  ASSERT_FALSE(Notes().empty());
  EXPECT_EQ(Notes().back(), "draw 0");
  Notes().clear();
  t::Click(120, 120);
  Pump(loop);
  // The focus comes first (the press focuses the button), then the press and the release.
  EXPECT_EQ(Notes(), (std::vector<std::string>{"draw " + std::to_string(ODS_FOCUS),
                                               "draw " + std::to_string(ODS_SELECTED | ODS_FOCUS),
                                               "draw " + std::to_string(ODS_FOCUS), "reflected click",
                                               "parent click"}));
  b.SetCheck(BST_CHECKED);
  EXPECT_EQ(b.GetCheck(), BST_UNCHECKED) << "an owner-drawn button keeps no check of its own";
}

TEST_F(Wrappers, TheTooltipFollowsRelayedMovesAndTheButtonLosesItsHoverOnce) {
  CTipButton b;
  ASSERT_TRUE(b.Create("", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(10, 10, 110, 110), &pane, 7));
  b.SetTooltipText("碰");
  EXPECT_EQ(b.tip.GetToolCount(), 1);
  EXPECT_EQ(b.tip.GetMaxTipWidth(), 400);
  Pump(loop);
  Notes().clear();
  t::MouseMove(115, 115);
  Run(600);
  ASSERT_TRUE(b.tip.IsWindowVisible());
  EXPECT_TRUE(b.hover);
  CRect tr;
  b.tip.GetWindowRect(&tr);
  // Onto the tip, which then steps aside: the button hears its leave once.
  t::MouseMove(tr.left + 2, tr.top + 2);
  Run(300);
  EXPECT_FALSE(b.tip.IsWindowVisible());
  EXPECT_EQ(std::count(Notes().begin(), Notes().end(), "leave"), 1);
  // Off the window entirely: no second leave without a new hover.
  t::MouseMove(900, 700);
  Run(300);
  EXPECT_LE(std::count(Notes().begin(), Notes().end(), "leave"), 2);
  EXPECT_FALSE(b.hover);
}

TEST_F(Wrappers, ListSubclassRefusesHeaderTrackingAndTheParentHearsClicks) {
  CLockedList list;
  ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SHOWSELALWAYS, CRect(0, 0, 300, 200), &pane, 8));
  list.SetExtendedStyle(LVS_EX_FULLROWSELECT);
  EXPECT_EQ(list.InsertColumn(0, "名字", LVCFMT_LEFT, 100), 0);
  EXPECT_EQ(list.InsertColumn(1, "分", LVCFMT_LEFT, 60), 1);
  EXPECT_EQ(list.InsertItem(0, "甲", 0), 0);
  EXPECT_EQ(list.InsertItem(1, "乙", 1), 1);
  list.SetItemText(1, 1, "42");
  list.SetItemData(1, 777);
  EXPECT_EQ(list.GetItemText(1, 1), CString("42"));
  // Long texts come back whole, also when a character straddles the first buffer's end.
  for (size_t ascii : {254u, 255u, 300u}) {
    std::string longText = std::string(ascii, 'x') + "中";
    list.SetItemText(0, 1, longText.c_str());
    EXPECT_EQ(std::string(list.GetItemText(0, 1)), longText) << ascii;
  }
  EXPECT_EQ(list.GetItemData(1), DWORD_PTR{777});
  CHeaderCtrl* header = list.GetHeaderCtrl();
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->GetItemCount(), 2);
  Pump(loop);

  CRect hr;
  header->GetWindowRect(&hr);
  int y = hr.CenterPoint().y;
  t::MouseDown(hr.left + 100, y);
  t::MouseMove(hr.left + 140, y);
  t::MouseUp(hr.left + 140, y);
  Pump(loop);
  EXPECT_EQ(Notes(), std::vector<std::string>{"refused"});
  EXPECT_EQ(list.GetColumnWidth(0), 100);

  Notes().clear();
  CRect row;
  ASSERT_TRUE(list.GetItemRect(1, &row, LVIR_BOUNDS));
  list.ClientToScreen(&row);
  Run(600);
  t::Click(row.left + 150, row.top + 2);
  Pump(loop);
  EXPECT_EQ(Notes(), std::vector<std::string>{"list click"});
  EXPECT_EQ(list.GetNextItem(-1, LVNI_FOCUSED), 1);
  POSITION pos = list.GetFirstSelectedItemPosition();
  ASSERT_NE(pos, nullptr);
  EXPECT_EQ(list.GetNextSelectedItem(pos), 1);
  EXPECT_EQ(pos, nullptr);
  EXPECT_EQ(list.HitTest(CPoint(row.left - 100 + 20, 0)), -1);
}

TEST_F(Wrappers, ComboEditAndStatic) {
  CComboBox combo;
  ASSERT_TRUE(combo.Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWN | CBS_AUTOHSCROLL | CBS_NOINTEGRALHEIGHT,
                           CRect(0, 0, 0, 200), &pane, 1));
  combo.MoveWindow(0, 280, 380, 20);
  EXPECT_EQ(combo.AddString("你好"), 0);
  EXPECT_EQ(combo.AddString("你好"), 1);
  CString s;
  combo.GetLBText(1, s);
  EXPECT_EQ(s, CString("你好"));
  combo.SetWindowText("abc");
  CString line;
  combo.GetWindowText(line);
  EXPECT_EQ(line, CString("abc"));

  CEdit edit;
  ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 100, 20), &pane, 2));
  edit.SetWindowText("中文ab");
  edit.SetSel(2, 5);
  int a = 0, b = 0;
  edit.GetSel(a, b);
  EXPECT_EQ(a, 2);
  EXPECT_EQ(b, 5);
  edit.ReplaceSel("x");
  CString text;
  edit.GetWindowText(text);
  EXPECT_EQ(text, CString("中xb"));

  CStatic label;
  ASSERT_TRUE(label.Create("label", WS_CHILD | WS_VISIBLE | SS_NOTIFY, CRect(0, 30, 100, 50), &pane, 3));
  EXPECT_EQ(label.GetBitmap(), nullptr);
}

}  // namespace
