// Device input through the wrappers: clicks and keys reaching handlers in
// client coordinates after the pre-translation chain, focus and capture as
// wrappers, and the wait cursor.
#include "tests/platform/mfc/mfc_test_util.h"

using mfctest::Log;
using mfctest::Note;

namespace {

using Input = mfctest::Fixture;

// Writes what reaches it to the shared log, prefixed with its name, so that one log shows the
// order in which several windows were involved.
class CInputWnd : public CWnd {
 public:
  explicit CInputWnd(std::string n) : name(std::move(n)) {}
  std::string name;
  // FALSE means the message was not consumed, so the walk goes on to the parent and the message is
  // still dispatched. Only the two tested messages are noted, which keeps others out of the
  // compared logs.
  BOOL PreTranslateMessage(MSG* msg) override {
    if (msg->message == WM_KEYDOWN || msg->message == WM_LBUTTONDOWN) Note(name + " pretranslate");
    return FALSE;
  }

 protected:
  // Tells three cases apart: a CInputWnd gives its name, another kind of wrapper gives "other",
  // and a null pointer gives "none". dynamic_cast accepts null, so no check is needed before it.
  static std::string NameOf(CWnd* w) {
    auto* mine = dynamic_cast<CInputWnd*>(w);
    return mine ? mine->name : w ? "other" : "none";
  }
  afx_msg void OnLButtonDown(UINT flags, CPoint p) {
    Note(name + " down " + std::to_string(flags) + " " + std::to_string(p.x) + "," + std::to_string(p.y));
  }
  // Noted for button presses only, because the cursor is also asked for on mouse moves. The call
  // to the base must stay: it passes the question from the pane to its parent, and it sets the
  // arrow that the click test looks for.
  afx_msg BOOL OnSetCursor(CWnd* w, UINT hit, UINT msg) {
    if (msg == WM_LBUTTONDOWN) Note(name + " cursor over " + NameOf(w));
    return CWnd::OnSetCursor(w, hit, msg);  // the class cursor
  }
  // Bit 14 of the flags tells whether the key was already down, so a first press logs 0 and an
  // auto-repeat logs 16384.
  afx_msg void OnKeyDown(UINT ch, UINT rep, UINT flags) {
    Note(name + " key " + std::to_string(ch) + " " + std::to_string(rep) + " " + std::to_string(flags & 0x4000));
  }
  afx_msg void OnSetFocus(CWnd* old) { Note(name + " gets focus from " + NameOf(old)); }
  afx_msg void OnKillFocus(CWnd* next) { Note(name + " loses focus to " + NameOf(next)); }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CInputWnd, CWnd)
  ON_WM_LBUTTONDOWN()
  ON_WM_SETCURSOR()
  ON_WM_KEYDOWN()
  ON_WM_SETFOCUS()
  ON_WM_KILLFOCUS()
END_MESSAGE_MAP()

// Pumps this thread's messages through a CWinThread's PumpMessage, as Run does.
void Pump(CWinThread& loop) {
  // Peeks without removing, since PumpMessage fetches the message itself and would wait if the
  // queue were empty.
  MSG peek;
  while (PeekMessageA(&peek, nullptr, 0, 0, PM_NOREMOVE)) loop.PumpMessage();
}

TEST_F(Input, ClicksAndKeysPassThePreTranslationChainThenTheirHandlers) {
  CInputWnd top("top"), pane("pane");
  ASSERT_TRUE(top.CreateEx(0, nullptr, "", WS_POPUP | WS_VISIBLE, 100, 100, 200, 200, nullptr, nullptr));
  // The parent's client area starts at screen (100, 100) because a bare popup has no frame. The
  // pane therefore starts at (120, 130), and a click at (150, 160) is (30, 30) within it.
  ASSERT_TRUE(pane.Create(nullptr, "", WS_VISIBLE, CRect(20, 30, 120, 130), &top, 1));
  CWinThread loop;
  loop.m_pMainWnd = &top;
  Pump(loop);
  Log().clear();

  platform::testing::MouseDown(150, 160);  // the pane at client (30, 30)
  Pump(loop);
  // The pane's base handler lets its parent decide the cursor first, as the default procedure does.
  EXPECT_EQ(Log(), (std::vector<std::string>{"pane cursor over pane", "top cursor over pane", "pane pretranslate",
                                             "top pretranslate", "pane down 1 30,30"}));
  EXPECT_EQ(platform::testing::ShownCursor(), LoadCursorA(nullptr, IDC_ARROW)) << "the default class's cursor";
  platform::testing::MouseUp(150, 160);

  Log().clear();
  // Taking the focus writes entries of its own, so the log is cleared again before the keys are
  // sent.
  pane.SetFocus();
  Pump(loop);
  Log().clear();
  platform::testing::KeyDown('A');
  platform::testing::KeyRepeat('A', 1);
  Pump(loop);
  EXPECT_EQ(Log(), (std::vector<std::string>{"pane pretranslate", "top pretranslate", "pane key 65 1 0",
                                             "pane pretranslate", "top pretranslate", "pane key 65 1 16384"}));
  platform::testing::KeyUp('A');
  Pump(loop);
  loop.m_pMainWnd = nullptr;
}

TEST_F(Input, FocusAndCaptureComeBackAsWrappers) {
  CInputWnd top("top"), a("a"), b("b");
  ASSERT_TRUE(top.CreateEx(0, nullptr, "", WS_POPUP | WS_VISIBLE, 0, 0, 200, 200, nullptr, nullptr));
  ASSERT_TRUE(a.Create(nullptr, "", WS_VISIBLE, CRect(0, 0, 50, 50), &top, 1));
  ASSERT_TRUE(b.Create(nullptr, "", WS_VISIBLE, CRect(60, 0, 110, 50), &top, 2));
  // A raw window with no wrapper of its own, used to see what the wrappers report for a window
  // they do not know.
  HWND plain = mfctest::ForeignWindow(top.m_hWnd, 3);

  a.SetFocus();
  EXPECT_EQ(CWnd::GetFocus(), &a);
  Log().clear();
  // SetFocus returns the wrapper of the previous holder, and the loser is told before the winner.
  EXPECT_EQ(b.SetFocus(), &a);
  EXPECT_EQ(Log(), (std::vector<std::string>{"a loses focus to b", "b gets focus from a"}));
  Log().clear();
  // Outside a CWnd member this is the plain API call on a handle, so the focus moves without the
  // wrapper layer being asked.
  SetFocus(plain);
  EXPECT_EQ(Log(), std::vector<std::string>{"b loses focus to other"});
  CWnd* focus = CWnd::GetFocus();
  ASSERT_NE(focus, nullptr);
  EXPECT_EQ(focus->m_hWnd, plain) << "a temporary for a window without a wrapper";

  // SetCapture returns the previous holder: null at first, then a once b takes the capture over.
  EXPECT_EQ(a.SetCapture(), nullptr);
  EXPECT_EQ(CWnd::GetCapture(), &a);
  EXPECT_EQ(b.SetCapture(), &a);
  ReleaseCapture();
  EXPECT_EQ(CWnd::GetCapture(), nullptr);
}

TEST_F(Input, TheWaitCursorIsHeldAcrossObjects) {
  // Compared as an offset from the starting count, so the test does not depend on that count being
  // zero.
  const int before = platform::WaitCursorCount();
  CWnd target;
  {
    CWaitCursor wait;
    EXPECT_EQ(platform::WaitCursorCount(), before + 1);
    // A second hold on top of the CWaitCursor raises the same count. EndWaitCursor gives back this
    // one, and the end of the scope gives back the other.
    target.BeginWaitCursor();
    EXPECT_EQ(platform::WaitCursorCount(), before + 2);
    EXPECT_EQ(platform::testing::ShownCursor(), LoadCursorA(nullptr, IDC_WAIT));
    target.EndWaitCursor();
  }
  EXPECT_EQ(platform::WaitCursorCount(), before);
}

}  // namespace
