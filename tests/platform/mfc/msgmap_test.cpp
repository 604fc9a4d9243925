// Message maps: which entry of which class answers, how each handler shape
// receives its message, commands, notifications and their reflection to the
// control, and run-time classes.
#include <cstring>

#include "tests/platform/mfc/mfc_test_util.h"

using mfctest::Log;
using mfctest::Note;

namespace {

// Messages from WM_APP upward have no meaning to the system, so whatever is logged or returned for
// them comes from a map entry.
constexpr UINT WM_APP_ONE = WM_APP + 1;
constexpr UINT WM_APP_TWO = WM_APP + 2;

// ---- a three-level class chain and one class naming its grandparent's map ----

class CBaseWnd : public CWnd {
 protected:
  afx_msg void OnSize(UINT, int, int) { Note("base:size"); }
  afx_msg void OnTimer(UINT_PTR) { Note("base:timer"); }
  // The return values differ between the classes, 1 and 2 here against 11 and 12 in CMidWnd, so
  // the result of SendMessage identifies the handler as well as the log does.
  afx_msg LRESULT OnAppOne(WPARAM, LPARAM) {
    Note("base:app1");
    return 1;
  }
  afx_msg LRESULT OnAppTwo(WPARAM, LPARAM) {
    Note("base:app2");
    return 2;
  }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CBaseWnd, CWnd)
  ON_WM_SIZE()
  ON_WM_TIMER()
  ON_MESSAGE(WM_APP_ONE, OnAppOne)
  ON_MESSAGE(WM_APP_TWO, OnAppTwo)
END_MESSAGE_MAP()

class CMidWnd : public CBaseWnd {
 protected:
  // Which OnTimer runs is settled by the map lookup, not by C++ overriding: CSkipWnd derives from
  // this class and still gets the one from CBaseWnd.
  afx_msg void OnTimer(UINT_PTR) { Note("mid:timer"); }
  afx_msg LRESULT OnAppOne(WPARAM, LPARAM) {
    Note("mid:app1");
    return 11;
  }
  afx_msg LRESULT OnAppOneAgain(WPARAM, LPARAM) {
    Note("mid:app1-second-entry");
    return 12;
  }
  DECLARE_MESSAGE_MAP()
};
// The second name is the map searched when this one has no matching entry, so timers and
// WM_APP_ONE stop here while WM_APP_TWO goes on to CBaseWnd.
BEGIN_MESSAGE_MAP(CMidWnd, CBaseWnd)
  ON_WM_TIMER()
  ON_MESSAGE(WM_APP_ONE, OnAppOne)
  ON_MESSAGE(WM_APP_ONE, OnAppOneAgain)  // never reached: the first entry wins
END_MESSAGE_MAP()

class CLeafWnd : public CMidWnd {
 protected:
  afx_msg void OnKeyDown(UINT, UINT, UINT) { Note("leaf:key"); }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CLeafWnd, CMidWnd)
  ON_WM_KEYDOWN()
END_MESSAGE_MAP()

// Derives from the middle class but chains to the base class's map.
class CSkipWnd : public CMidWnd {
 protected:
  afx_msg void OnKeyDown(UINT, UINT, UINT) { Note("skip:key"); }
  DECLARE_MESSAGE_MAP()
};
// Naming CBaseWnd leaves CMidWnd's entries out of the search, although its members are still
// inherited. A WM_TIMER therefore logs "base:timer" here and "mid:timer" in CLeafWnd.
BEGIN_MESSAGE_MAP(CSkipWnd, CBaseWnd)
  ON_WM_KEYDOWN()
END_MESSAGE_MAP()

template <class T>
void CreateTop(T& w) {
  // ASSERT_TRUE returns from the function it stands in, which must therefore return void.
  ASSERT_TRUE(w.CreateEx(0, mfctest::OurClass(), "", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr));
}

using MessageMap = mfctest::Fixture;

TEST_F(MessageMap, TheMostDerivedEntryAlongTheNamedChainAnswers) {
  // A row fills in both names or neither: the loop tests only leaf before it makes strings of the
  // two.
  struct Case {
    UINT msg;
    const char* leaf;  // what CLeafWnd logs
    const char* skip;  // what CSkipWnd logs (its map names CBaseWnd's)
    LRESULT leafResult;
    LRESULT skipResult;
  } cases[] = {
      {WM_KEYDOWN, "leaf:key", "skip:key", 0, 0},
      {WM_TIMER, "mid:timer", "base:timer", 0, 0},      // parent's entry, or the grandparent's past it
      {WM_APP_ONE, "mid:app1", "base:app1", 11, 1},     // the first of two entries in one map
      {WM_APP_TWO, "base:app2", "base:app2", 2, 2},     // a grandparent's handler reached past the parent
      {WM_APP + 3, nullptr, nullptr, 0, 0},             // no entry: the default procedure, which answers 0
  };
  CLeafWnd leaf;
  CSkipWnd skip;
  CreateTop(leaf);
  CreateTop(skip);
  for (const Case& c : cases) {
    // Both windows write to the same log, so it is cleared once per row and the leaf's entry comes
    // before the skip's.
    Log().clear();
    EXPECT_EQ(leaf.SendMessage(c.msg, 1, 0), c.leafResult) << std::hex << c.msg;
    EXPECT_EQ(skip.SendMessage(c.msg, 1, 0), c.skipResult) << std::hex << c.msg;
    std::vector<std::string> expected;
    if (c.leaf) expected = {c.leaf, c.skip};
    EXPECT_EQ(Log(), expected) << std::hex << c.msg;
  }
  // A size change made by the window layer reaches the grandparent's handler too.
  Log().clear();
  // The window was created 100 by 100, so 80 by 60 is a real size change. The only WM_SIZE entry
  // is in CBaseWnd's map, two steps up the chain from CLeafWnd.
  leaf.MoveWindow(0, 0, 80, 60);
  EXPECT_EQ(Log(), std::vector<std::string>{"base:size"});
}

// ---- handler shapes ------------------------------------------------------------

class CShapesWnd : public CWnd {
 public:
  // Kept in the object rather than in the shared log, so only what this window received is
  // compared.
  std::vector<std::string> seen;
  HDC eraseDc = nullptr;
  LPVOID createParam = nullptr;
  CString textAtCreate;

 protected:
  // The format string is argument 2 and the values start at 3 because the implicit this counts as
  // argument 1. The attribute makes the compiler check the calls against their formats.
  void Add(const char* fmt, ...) __attribute__((format(printf, 2, 3))) {
    char buf[160];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, args);
    va_end(args);
    seen.push_back(buf);
  }
  // Reads the text through the wrapper while WM_CREATE is still being handled, which works only if
  // the object already holds the window's handle. Returning 0 lets the creation go on.
  afx_msg int OnCreate(LPCREATESTRUCT cs) {
    createParam = cs->lpCreateParams;
    GetWindowText(textAtCreate);
    return 0;
  }
  afx_msg void OnSize(UINT type, int cx, int cy) { Add("size %u %d %d", type, cx, cy); }
  // The casts match %ld whatever integer type the coordinates have on the platform.
  afx_msg void OnMouseMove(UINT flags, CPoint p) { Add("move %u %ld %ld", flags, static_cast<long>(p.x), static_cast<long>(p.y)); }
  afx_msg void OnRButtonUp(UINT flags, CPoint p) { Add("rup %u %ld %ld", flags, static_cast<long>(p.x), static_cast<long>(p.y)); }
  // The delta is signed: the high word of wParam holds -120 for one notch towards the user. The
  // returned TRUE becomes the message result 1.
  afx_msg BOOL OnMouseWheel(UINT flags, short delta, CPoint p) {
    Add("wheel %u %d %ld %ld", flags, delta, static_cast<long>(p.x), static_cast<long>(p.y));
    return TRUE;
  }
  afx_msg void OnKeyDown(UINT ch, UINT rep, UINT flags) { Add("key %u %u %#x", ch, rep, flags); }
  afx_msg void OnTimer(UINT_PTR id) { Add("timer %lu", static_cast<unsigned long>(id)); }
  // Comparing with this shows that the handle in wParam was turned back into the existing wrapper
  // and not into a temporary one.
  afx_msg BOOL OnSetCursor(CWnd* w, UINT hit, UINT msg) {
    Add("cursor %s %u %#x", w == this ? "self" : "other", hit, msg);
    return TRUE;
  }
  // Stores the handle and not the CDC pointer, so that nothing depends on how long the wrapper
  // lives. It adds nothing to seen, so an erase caused by moving the window cannot disturb the
  // compared lists.
  afx_msg BOOL OnEraseBkgnd(CDC* dc) {
    eraseDc = dc->GetSafeHdc();
    return TRUE;
  }
  // Returns 77 instead of TRUE to show that the value comes back unchanged, not reduced to 0 or 1.
  afx_msg BOOL OnCopyData(CWnd*, COPYDATASTRUCT* cds) {
    Add("copy %lu %u %s", static_cast<unsigned long>(cds->dwData), cds->cbData, static_cast<const char*>(cds->lpData));
    return 77;
  }
  afx_msg void OnContextMenu(CWnd* w, CPoint p) {
    Add("context %s %ld %ld", w == this ? "self" : "other", static_cast<long>(p.x), static_cast<long>(p.y));
  }
  afx_msg void OnActivate(UINT state, CWnd* other, BOOL minimized) {
    Add("activate %u %s %d", state, other ? "other" : "none", minimized);
  }
  afx_msg void OnShowWindow(BOOL show, UINT status) { Add("show %d %u", show, status); }
  // Adds nothing to seen, so its table row has a null text and is checked by the result 0x81
  // alone.
  afx_msg UINT OnGetDlgCode() { return 0x81; }
  afx_msg int OnMouseActivate(CWnd*, UINT hit, UINT msg) {
    Add("mouseactivate %u %#x", hit, msg);
    return MA_NOACTIVATE;
  }
  // The base call is what leads to WM_SIZE: the default handling of WM_WINDOWPOSCHANGED sends it.
  // Without the call, the "size 0 70 80" expected after the placement would not arrive.
  afx_msg void OnWindowPosChanged(WINDOWPOS* wp) {
    Add("poschanged %d %d %d %d", wp->x, wp->y, wp->cx, wp->cy);
    CWnd::OnWindowPosChanged(wp);
  }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CShapesWnd, CWnd)
  ON_WM_CREATE()
  ON_WM_SIZE()
  ON_WM_MOUSEMOVE()
  ON_WM_RBUTTONUP()
  ON_WM_MOUSEWHEEL()
  ON_WM_KEYDOWN()
  ON_WM_TIMER()
  ON_WM_SETCURSOR()
  ON_WM_ERASEBKGND()
  ON_WM_COPYDATA()
  ON_WM_CONTEXTMENU()
  ON_WM_ACTIVATE()
  ON_WM_SHOWWINDOW()
  ON_WM_GETDLGCODE()
  ON_WM_MOUSEACTIVATE()
  ON_WM_WINDOWPOSCHANGED()
END_MESSAGE_MAP()

TEST_F(MessageMap, HandlersReceiveTheirArgumentsUnpacked) {
  CShapesWnd w;
  int param = 0;
  ASSERT_TRUE(w.CreateEx(0, mfctest::OurClass(), "牌桌", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, &param));
  EXPECT_EQ(w.createParam, &param);
  EXPECT_STREQ(w.textAtCreate, "牌桌");  // bound before WM_CREATE
  // Creation has already sent messages that this map handles, so their entries are dropped first.
  w.seen.clear();

  char text[] = "hello";
  // sizeof counts the terminating zero, hence the 6 for "hello". The handler prints the data with
  // %s and needs that zero.
  COPYDATASTRUCT cds{42, sizeof text, text};
  HWND h = w.m_hWnd;
  // The rows check how the words are split and signed. A width of 40000 read as signed would come
  // out as -25536, while mouse positions are signed, so a stored 65531 is -5. For the key,
  // 0x401E0001 splits into the repeat count 1 and the flags 0x401e. For WM_ACTIVATE, the low word
  // of wParam is the state, the high word the minimized flag, and the zero lParam means no other
  // window.
  struct Case {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    const char* expected;
    LRESULT result;
  } cases[] = {
      {WM_SIZE, SIZE_MAXIMIZED, MAKELPARAM(40000, 300), "size 2 40000 300", 0},  // sizes are unsigned
      {WM_MOUSEMOVE, 0x0009, MAKELPARAM(static_cast<WORD>(-5), static_cast<WORD>(-7)), "move 9 -5 -7", 0},
      {WM_RBUTTONUP, 0x0002, MAKELPARAM(3, 4), "rup 2 3 4", 0},
      {WM_MOUSEWHEEL, MAKEWPARAM(0x0008, static_cast<WORD>(-120)), MAKELPARAM(500, 600), "wheel 8 -120 500 600", 1},
      {WM_KEYDOWN, 0x41, 0x401E0001, "key 65 1 0x401e", 0},
      {WM_TIMER, 19840323, 0, "timer 19840323", 0},
      {WM_SETCURSOR, reinterpret_cast<WPARAM>(h), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE), "cursor self 1 0x200", 1},
      {WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds), "copy 42 6 hello", 77},
      {WM_CONTEXTMENU, reinterpret_cast<WPARAM>(h), -1, "context self -1 -1", 0},
      {WM_ACTIVATE, MAKEWPARAM(WA_CLICKACTIVE, 1), 0, "activate 2 none 1", 0},
      {WM_SHOWWINDOW, TRUE, 3, "show 1 3", 0},
      {WM_GETDLGCODE, 0, 0, nullptr, 0x81},
      {WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(h), MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN), "mouseactivate 1 0x201",
       MA_NOACTIVATE},
  };
  for (const Case& c : cases) {
    w.seen.clear();
    EXPECT_EQ(w.SendMessage(c.msg, c.wParam, c.lParam), c.result) << std::hex << c.msg;
    std::vector<std::string> expected;
    if (c.expected) expected.push_back(c.expected);
    EXPECT_EQ(w.seen, expected) << std::hex << c.msg;
  }

  // A placement reaches the map's position handler before the size.
  w.seen.clear();
  // The popup has no frame, so its client size equals the window size, 70 by 80. The type 0 in the
  // size entry stands for an ordinary resize.
  w.SetWindowPos(nullptr, 5, 6, 70, 80, SWP_NOZORDER | SWP_NOACTIVATE);
  EXPECT_EQ(w.seen, (std::vector<std::string>{"poschanged 5 6 70 80", "size 0 70 80"}));

  // The erase handler gets a wrapper of the DC it was sent.
  HDC dc = GetDC(h);
  EXPECT_EQ(w.SendMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0), TRUE);
  EXPECT_EQ(w.eraseDc, dc);
  ReleaseDC(h, dc);
}

// A failed WM_CREATE fails the creation.
class CRefuseWnd : public CWnd {
 protected:
  // Returning -1 from WM_CREATE makes the system destroy the window and the creation call return
  // null.
  afx_msg int OnCreate(LPCREATESTRUCT) { return -1; }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CRefuseWnd, CWnd)
  ON_WM_CREATE()
END_MESSAGE_MAP()

TEST_F(MessageMap, MinusOneFromOnCreateFailsTheWindow) {
  CRefuseWnd w;
  EXPECT_FALSE(w.CreateEx(0, mfctest::OurClass(), "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
  // The wrapper must have let go of the handle too, or it would go on naming a destroyed window.
  EXPECT_EQ(w.m_hWnd, nullptr);
}

// ---- Default() reaches the window's own procedure -------------------------------

class CDefaultingWnd : public CWnd {
 public:
  WPARAM seenW = 0;

 protected:
  // Default takes no arguments: it passes on the message now being dispatched, with its original
  // parameters. The arithmetic shows that both steps took part, since 5 and 2 make 7 in the
  // foreign procedure and 7 * 10 + 2 = 72 here.
  afx_msg LRESULT OnAsk(WPARAM w, LPARAM l) {
    seenW = w;
    return Default() * 10 + l;  // the original procedure answers w + l
  }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CDefaultingWnd, CWnd)
  ON_MESSAGE(WM_USER + 99, OnAsk)
END_MESSAGE_MAP()

TEST_F(MessageMap, DefaultHandsTheCurrentMessageToTheSubclassedProcedure) {
  // Needed because the control is created with WS_CHILD, and a child window must have a parent.
  CWnd parent;
  ASSERT_TRUE(parent.CreateEx(0, mfctest::OurClass(), "", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr));
  CDefaultingWnd control;
  // A window of a class that is not ours is subclassed once made; PreSubclassWindow has run by then.
  ASSERT_TRUE(control.CreateEx(0, mfctest::ForeignClass(), "", WS_CHILD, 0, 0, 10, 10, parent.m_hWnd,
                               reinterpret_cast<HMENU>(3)));
  EXPECT_EQ(CWnd::FromHandlePermanent(control.m_hWnd), &control);
  EXPECT_EQ(control.SendMessage(WM_USER + 99, 5, 2), (5 + 2) * 10 + 2);
  EXPECT_EQ(control.seenW, 5u);
  // Messages without an entry go to the original procedure as they came.
  Log().clear();
  // 0x0400 + 5 is 0x0405, the number that the foreign procedure writes into the log.
  control.SendMessage(WM_USER + 5, 0, 0);
  EXPECT_EQ(Log(), std::vector<std::string>{"super:0405"});
}

// ---- commands and notifications -----------------------------------------------

class CCommandWnd : public CWnd {
 public:
  LRESULT notifyResult = 0;

 protected:
  afx_msg void OnMenu() { Note("menu 100"); }
  // One handler serves the whole range, so it is given the id to tell the commands apart.
  afx_msg void OnRange(UINT id) { Note("range " + std::to_string(id)); }
  afx_msg void OnButton() { Note("button 7"); }
  afx_msg void OnButtonEx() { Note("parent button 8"); }
  // What is written through result becomes the return value of SendMessage; the test looks for
  // this 33.
  afx_msg void OnClick(NMHDR* hdr, LRESULT* result) {
    Note("click from " + std::to_string(hdr->idFrom));
    *result = 33;
  }
  // Answers 1, where the control's reflected handler answers 0x20, so the result alone tells which
  // side handled the notification.
  afx_msg void OnCustomDraw(NMHDR*, LRESULT* result) {
    Note("parent customdraw");
    *result = 1;
  }
  DECLARE_MESSAGE_MAP()
};
// BN_CLICKED is 0, the same code a menu command carries in its high word. The control in lParam
// and the id separate a click from a menu choice in the table below.
BEGIN_MESSAGE_MAP(CCommandWnd, CWnd)
  ON_COMMAND(100, OnMenu)
  ON_COMMAND_RANGE(20001, 20064, OnRange)
  ON_BN_CLICKED(7, OnButton)
  ON_BN_CLICKED(8, OnButtonEx)
  ON_NOTIFY(NM_CLICK, 5, OnClick)
  ON_NOTIFY(NM_CUSTOMDRAW, 6, OnCustomDraw)
  ON_NOTIFY(NM_CUSTOMDRAW, 9, OnCustomDraw)
END_MESSAGE_MAP()

TEST_F(MessageMap, CommandsAndNotificationsFindTheirEntries) {
  CCommandWnd w;
  CreateTop(w);
  // These controls have no wrapper, so nothing can be reflected to them and the parent's own map
  // has to answer.
  HWND button = mfctest::ForeignWindow(w.m_hWnd, 7);
  HWND list = mfctest::ForeignWindow(w.m_hWnd, 5);
  // An accelerator carries 1 in the high word where a menu carries 0, and both must reach the same
  // ON_COMMAND entry. For the range, 20001 and 20064 are inside and 20065 is the first id past it.
  struct Case {
    WPARAM wParam;
    LPARAM lParam;
    const char* expected;  // null: not handled, the default procedure answers 0
  } cases[] = {
      {MAKEWPARAM(100, 0), 0, "menu 100"},                      // a menu command
      {MAKEWPARAM(100, 1), 0, "menu 100"},                      // an accelerator
      {MAKEWPARAM(20001, 0), 0, "range 20001"},                 // both ends of a range
      {MAKEWPARAM(20064, 0), 0, "range 20064"},
      {MAKEWPARAM(20065, 0), 0, nullptr},                       // just outside it
      {MAKEWPARAM(7, BN_CLICKED), reinterpret_cast<LPARAM>(button), "button 7"},
      {MAKEWPARAM(7, 0x0300), reinterpret_cast<LPARAM>(button), nullptr},  // another code from the same control
      {MAKEWPARAM(101, 0), 0, nullptr},
  };
  for (const Case& c : cases) {
    Log().clear();
    LRESULT r = w.SendMessage(WM_COMMAND, c.wParam, c.lParam);
    std::vector<std::string> expected;
    if (c.expected) expected.push_back(c.expected);
    EXPECT_EQ(Log(), expected) << LOWORD(c.wParam);
    // A handled command makes the window answer 1, and an unhandled one falls to the default
    // procedure, which gives 0.
    EXPECT_EQ(r, c.expected ? 1 : 0);
  }

  Log().clear();
  // The lookup needs both the id and the code: the same sender with NM_DBLCLK finds no entry
  // further down, and the result stays 0.
  NMHDR hdr{list, 5, NM_CLICK};
  EXPECT_EQ(w.SendMessage(WM_NOTIFY, 5, reinterpret_cast<LPARAM>(&hdr)), 33);
  EXPECT_EQ(Log(), std::vector<std::string>{"click from 5"});
  Log().clear();
  hdr.code = NM_DBLCLK;  // no entry for this code
  EXPECT_EQ(w.SendMessage(WM_NOTIFY, 5, reinterpret_cast<LPARAM>(&hdr)), 0);
  EXPECT_TRUE(Log().empty());
}

// ---- reflection ------------------------------------------------------------------

class CReflectingButton : public CWnd {
 public:
  BOOL passOn = FALSE;
  HBRUSH brush = nullptr;
  // Starts at a value that neither check below expects, so a match proves that the handler ran.
  UINT ctlKind = 99;

 protected:
  afx_msg void OnClicked() { Note("control clicked"); }
  afx_msg void OnCustomDraw(NMHDR* hdr, LRESULT* result) {
    Note("control customdraw " + std::to_string(hdr->idFrom));
    *result = 0x20;  // CDRF_NOTIFYITEMDRAW
  }
  // A null brush means that the control does not answer, and the search for a brush goes on. The
  // text colour is set only together with a brush, so a declined request leaves the DC as it was.
  afx_msg HBRUSH CtlColor(CDC* dc, UINT kind) {
    ctlKind = kind;
    if (brush) dc->SetTextColor(RGB(0, 255, 255));
    return brush;
  }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CReflectingButton, CWnd)
  ON_CONTROL_REFLECT(BN_CLICKED, OnClicked)
  ON_NOTIFY_REFLECT(NM_CUSTOMDRAW, OnCustomDraw)
  ON_WM_CTLCOLOR_REFLECT()
END_MESSAGE_MAP()

// Handles the click and lets the parent see it as well.
class CSharingButton : public CWnd {
 protected:
  // The _EX form of the entry uses the return value: FALSE passes the click on to the parent,
  // whereas the plain form used by CReflectingButton ends it at the control.
  afx_msg BOOL OnClicked() {
    Note("control clicked first");
    return FALSE;
  }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CSharingButton, CWnd)
  ON_CONTROL_REFLECT_EX(BN_CLICKED, OnClicked)
END_MESSAGE_MAP()

TEST_F(MessageMap, NotificationsAreReflectedToTheControlFirst) {
  // The parent has entries for all three ids used here. Button 7 is the telling case: its
  // ON_BN_CLICKED would log "button 7" if the reflected click were not stopped at the control.
  CCommandWnd parent;
  CreateTop(parent);
  CReflectingButton own;
  CSharingButton shared;
  // Attaches the object to a window that already exists. Reflection needs this link, because the
  // parent finds the control's map through the wrapper belonging to the handle in the message.
  ASSERT_TRUE(own.SubclassWindow(mfctest::ForeignWindow(parent.m_hWnd, 7)));
  ASSERT_TRUE(shared.SubclassWindow(mfctest::ForeignWindow(parent.m_hWnd, 8)));
  HWND plain = mfctest::ForeignWindow(parent.m_hWnd, 9);

  struct Case {
    const char* what;
    CWnd* control;
    std::vector<std::string> expected;
  } clicks[] = {
      {"reflected: the parent never sees it", &own, {"control clicked"}},
      {"reflected with FALSE: the parent too", &shared, {"control clicked first", "parent button 8"}},
  };
  for (const auto& c : clicks) {
    Log().clear();
    // Sent to the parent, as a real control does; the parent's side then offers the click back to
    // the control before searching its own map.
    parent.SendMessage(WM_COMMAND, MAKEWPARAM(c.control->GetDlgCtrlID(), BN_CLICKED),
                       reinterpret_cast<LPARAM>(c.control->m_hWnd));
    EXPECT_EQ(Log(), c.expected) << c.what;
  }

  // NM_CUSTOMDRAW: the control's reflected handler answers; a control without
  // one leaves it to the parent's ON_NOTIFY.
  Log().clear();
  NMHDR hdr{own.m_hWnd, 7, NM_CUSTOMDRAW};
  EXPECT_EQ(parent.SendMessage(WM_NOTIFY, 7, reinterpret_cast<LPARAM>(&hdr)), 0x20);
  NMHDR other{plain, 9, NM_CUSTOMDRAW};
  EXPECT_EQ(parent.SendMessage(WM_NOTIFY, 9, reinterpret_cast<LPARAM>(&other)), 1);
  EXPECT_EQ(Log(), (std::vector<std::string>{"control customdraw 7", "parent customdraw"}));

  // WM_CTLCOLORSTATIC: the control's brush and text colour win; a NULL brush
  // leaves the default answer (0 here).
  HDC dc = GetDC(parent.m_hWnd);
  // The stock NULL_BRUSH is a real, non-null handle to a brush that paints nothing, so it counts
  // as an answer, unlike the nullptr set further down.
  own.brush = static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
  EXPECT_EQ(parent.SendMessage(WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(own.m_hWnd)),
            reinterpret_cast<LRESULT>(own.brush));
  EXPECT_EQ(own.ctlKind, static_cast<UINT>(CTLCOLOR_STATIC));
  // SetTextColor returns the colour it replaces, so this call reads back what the control's
  // handler set on the parent's DC.
  EXPECT_EQ(SetTextColor(dc, 0), RGB(0, 255, 255));
  own.brush = nullptr;
  EXPECT_EQ(parent.SendMessage(WM_CTLCOLORBTN, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(own.m_hWnd)), 0);
  // The handler was still asked, with the kind for buttons, although its null brush was then not
  // used as the answer.
  EXPECT_EQ(own.ctlKind, static_cast<UINT>(CTLCOLOR_BTN));
  ReleaseDC(parent.m_hWnd, dc);
}

// A parent's own OnCtlColor decides; calling the base reflects to the control.
class CColouringParent : public CWnd {
 public:
  bool callBase = true;
  HBRUSH own = nullptr;

 protected:
  // Notes the call before deciding, so the log shows that the parent is asked first in both modes.
  // Without the base call the control is not asked at all.
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* control, UINT kind) {
    Note("parent ctlcolor " + std::to_string(kind));
    if (!callBase) return own;
    return CWnd::OnCtlColor(dc, control, kind);
  }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CColouringParent, CWnd)
  ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

TEST_F(MessageMap, AParentsCtlColorHandlerReachesTheControlThroughItsBase) {
  CColouringParent parent;
  CreateTop(parent);
  CReflectingButton control;
  ASSERT_TRUE(control.SubclassWindow(mfctest::ForeignWindow(parent.m_hWnd, 1)));
  // The two brushes differ, so the handle returned tells whose answer won.
  control.brush = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  parent.own = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  HDC dc = GetDC(parent.m_hWnd);
  // Runs the same request twice, with callBase as the only difference between the two answers.
  auto ask = [&] {
    return reinterpret_cast<HBRUSH>(
        parent.SendMessage(WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(control.m_hWnd)));
  };
  EXPECT_EQ(ask(), control.brush);
  parent.callBase = false;
  EXPECT_EQ(ask(), parent.own);
  // Two equal entries, one per request: the parent's handler ran both times, and 1 is
  // CTLCOLOR_EDIT.
  EXPECT_EQ(Log(), (std::vector<std::string>{"parent ctlcolor 1", "parent ctlcolor 1"}));
  ReleaseDC(parent.m_hWnd, dc);
}

// ---- run-time classes ---------------------------------------------------------------

class CMadeByName : public CBaseWnd {
  DECLARE_DYNCREATE(CMadeByName)

 public:
  static int made;
  // Counts constructions, which shows that CreateObject ran this constructor and ran it once.
  CMadeByName() { ++made; }
};
int CMadeByName::made = 0;
IMPLEMENT_DYNCREATE(CMadeByName, CBaseWnd)

class CNamedOnly : public CWnd {
  DECLARE_DYNAMIC(CNamedOnly)
};
// The DYNAMIC pair gives the class a name and a place in the hierarchy but no way to construct it,
// so CreateObject returns null for it. The DYNCREATE pair adds the construction and needs a
// constructor without arguments.
IMPLEMENT_DYNAMIC(CNamedOnly, CWnd)

TEST(RuntimeClass, KindsNamesAndCreationByClass) {
  CRuntimeClass* made = RUNTIME_CLASS(CMadeByName);
  EXPECT_STREQ(made->m_lpszClassName, "CMadeByName");
  // CBaseWnd declares no run-time class, so CMadeByName's base is CWnd's.
  EXPECT_TRUE(made->IsDerivedFrom(RUNTIME_CLASS(CWnd)));
  EXPECT_TRUE(made->IsDerivedFrom(RUNTIME_CLASS(CCmdTarget)));
  EXPECT_TRUE(made->IsDerivedFrom(RUNTIME_CLASS(CObject)));
  EXPECT_FALSE(made->IsDerivedFrom(RUNTIME_CLASS(CWinThread)));
  // Null is an accepted argument and simply matches no class.
  EXPECT_FALSE(made->IsDerivedFrom(nullptr));

  // The counter is static and keeps its value if the test is repeated in one process.
  CMadeByName::made = 0;
  // The object comes from the heap and belongs to the caller. It is deleted below through the
  // CObject pointer, which relies on the virtual destructor of CObject.
  CObject* obj = made->CreateObject();
  ASSERT_NE(obj, nullptr);
  EXPECT_EQ(CMadeByName::made, 1);
  EXPECT_TRUE(obj->IsKindOf(RUNTIME_CLASS(CMadeByName)));
  EXPECT_TRUE(obj->IsKindOf(RUNTIME_CLASS(CWnd)));
  EXPECT_FALSE(obj->IsKindOf(RUNTIME_CLASS(CNamedOnly)));
  // Compared as pointers: a class has a single descriptor, and the object returns the same one
  // that RUNTIME_CLASS names.
  EXPECT_EQ(obj->GetRuntimeClass(), made);
  delete obj;

  EXPECT_EQ(RUNTIME_CLASS(CNamedOnly)->CreateObject(), nullptr);  // not creatable by class
  CNamedOnly named;
  EXPECT_TRUE(named.IsKindOf(RUNTIME_CLASS(CWnd)));
  EXPECT_FALSE(named.IsKindOf(RUNTIME_CLASS(CMadeByName)));
  CWinThread thread;
  // CWinThread and CWnd both descend from CCmdTarget on separate branches, so the first check
  // fails and the second succeeds.
  EXPECT_FALSE(thread.IsKindOf(RUNTIME_CLASS(CWnd)));
  EXPECT_TRUE(thread.IsKindOf(RUNTIME_CLASS(CCmdTarget)));
}

}  // namespace
