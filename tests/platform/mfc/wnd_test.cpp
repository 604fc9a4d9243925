// CWnd: binding to windows, temporaries, subclassing, self-deleting windows,
// the pre-translation chain and the wrappers that do more than one call.
#include <atomic>
#include <functional>
#include <thread>

#include "tests/platform/mfc/mfc_test_util.h"

using mfctest::Log;
using mfctest::Note;
using platform::mfc::testing::TemporaryWrapperCount;

namespace {

using Binding = mfctest::Fixture;
using Temporaries = mfctest::Fixture;
using SelfDelete = mfctest::Fixture;
using PreTranslate = mfctest::Fixture;
using Wrappers = mfctest::Fixture;

// Records the order in which it is bound and sees its first messages.
class CBindWnd : public CWnd {
 public:
  DWORD styleSeen = 0;

 protected:
  BOOL PreCreateWindow(CREATESTRUCT& cs) override {
    Note("precreate");
    // Added before the window exists, so WS_VISIBLE is already in the style OnCreate receives. It
    // is also what makes creation send the WM_SHOWWINDOW that appears as "show" in the log.
    cs.style |= WS_VISIBLE;
    cs.dwExStyle |= WS_EX_TOOLWINDOW;
    return CWnd::PreCreateWindow(cs);  // gives a class when none was named
  }
  // The log text shows whether m_hWnd was already set when this hook ran. The tests expect the
  // bound form.
  void PreSubclassWindow() override { Note(m_hWnd ? "presubclass bound" : "presubclass unbound"); }
  afx_msg int OnCreate(LPCREATESTRUCT cs) {
    Note("create");
    styleSeen = static_cast<DWORD>(cs->style);
    return CWnd::OnCreate(cs);
  }
  afx_msg void OnShowWindow(BOOL, UINT) { Note("show"); }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CBindWnd, CWnd)
  ON_WM_CREATE()
  ON_WM_SHOWWINDOW()
END_MESSAGE_MAP()

TEST_F(Binding, OurClassesAreBoundFromTheFirstMessage) {
  for (LPCTSTR cls : {mfctest::OurClass(), static_cast<LPCTSTR>(nullptr)}) {  // null: the default class
    // The log is shared, so entries from the first class would otherwise be compared again in the
    // second pass.
    Log().clear();
    CBindWnd w;
    ASSERT_TRUE(w.CreateEx(0, cls, "", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr));
    EXPECT_EQ(Log(), (std::vector<std::string>{"precreate", "presubclass bound", "create", "show"}));
    EXPECT_TRUE(w.styleSeen & WS_VISIBLE);
    EXPECT_TRUE(w.GetExStyle() & WS_EX_TOOLWINDOW);
    EXPECT_TRUE(w.IsWindowVisible());
    // Both lookups give the object itself: FromHandle makes a temporary only when no wrapper of
    // this thread is attached.
    EXPECT_EQ(CWnd::FromHandlePermanent(w.m_hWnd), &w);
    EXPECT_EQ(CWnd::FromHandle(w.m_hWnd), &w);
  }
}

TEST_F(Binding, AnotherClassIsSubclassedOnceMade) {
  CBindWnd w;
  ASSERT_TRUE(w.CreateEx(0, mfctest::ForeignClass(), "", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr));
  // Its creation messages went to its own procedure; the wrapper takes over after.
  EXPECT_EQ(Log(), (std::vector<std::string>{"precreate", "presubclass bound"}));
  Log().clear();
  w.SendMessage(WM_USER + 1);
  // WM_USER is 0x0400, so WM_USER + 1 is logged as 0401. CBindWnd has no handler for it, so the
  // message passes through the wrapper to the window's former procedure.
  EXPECT_EQ(Log(), std::vector<std::string>{"super:0401"});
  EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongPtrA(w.m_hWnd, GWLP_WNDPROC)), &AfxWndProc);
  // Unsubclassing puts the former procedure back and unbinds the wrapper but leaves the window
  // alive. The wrapper's destructor will not destroy it, so the test does.
  HWND h = w.UnsubclassWindow();
  EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongPtrA(h, GWLP_WNDPROC)), &mfctest::ForeignProc);
  EXPECT_EQ(CWnd::FromHandlePermanent(h), nullptr);
  DestroyWindow(h);
}

TEST_F(Binding, AttachDetachAndSubclassRefuseWhatIsTaken) {
  HWND a = mfctest::ForeignWindow(nullptr, 0, WS_POPUP);
  HWND b = mfctest::ForeignWindow(nullptr, 0, WS_POPUP);
  CWnd first, second;
  // The binding is one to one: a wrapper holds one window at most, and on this thread a window has
  // one attached wrapper at most. Null is refused, and a refused call leaves the existing binding
  // as it was.
  EXPECT_FALSE(first.Attach(nullptr));
  EXPECT_TRUE(first.Attach(a));
  EXPECT_FALSE(first.Attach(b)) << "already holds a window";
  EXPECT_FALSE(second.Attach(a)) << "a is taken";
  EXPECT_FALSE(second.SubclassWindow(a));
  EXPECT_EQ(CWnd::FromHandlePermanent(a), &first);
  EXPECT_EQ(first.Detach(), a);
  EXPECT_EQ(CWnd::FromHandlePermanent(a), nullptr);
  EXPECT_TRUE(second.Attach(a));
  EXPECT_EQ(second.Detach(), a);

  CWnd parent;
  ASSERT_TRUE(parent.Attach(a));
  HWND child = mfctest::ForeignWindow(a, 7);
  CBindWnd control;
  // No child has the id 8, so nothing is bound and PreSubclassWindow is not called. That is why
  // the log below holds a single entry, from the call with 7.
  EXPECT_FALSE(control.SubclassDlgItem(8, &parent));
  EXPECT_TRUE(control.SubclassDlgItem(7, &parent));
  EXPECT_EQ(control.m_hWnd, child);
  EXPECT_EQ(parent.GetDlgItem(7), &control);
  EXPECT_EQ(Log(), std::vector<std::string>{"presubclass bound"});
  // Let go first, so the parent wrapper no longer owns the window. Destroying it by handle also
  // destroys the child, and the child's last message clears the handle in `control`.
  parent.Detach();
  DestroyWindow(a);
  EXPECT_EQ(control.m_hWnd, nullptr) << "destroyed with its parent";
  DestroyWindow(b);
}

// A pane that binds its template's control the MFC way.
class CExchangeWnd : public CWnd {
 public:
  CBindWnd control;
  int exchanges = 0;

 protected:
  void DoDataExchange(CDataExchange* pDX) override {
    ++exchanges;
    // This runs on each exchange in both directions. DDX_Control subclasses the control with this
    // id only while `control` has no window, so a second exchange leaves the binding alone.
    DDX_Control(pDX, 1008, control);
  }
};

TEST_F(Binding, DataExchangeBindsAControlOnce) {
  CExchangeWnd pane;
  ASSERT_TRUE(pane.CreateEx(0, mfctest::OurClass(), "", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr));
  HWND bar = mfctest::ForeignWindow(pane.m_hWnd, 1008);
  // FALSE fills the controls and TRUE reads them back. Either one calls DoDataExchange, so two
  // calls give two exchanges but one binding.
  EXPECT_TRUE(pane.UpdateData(FALSE));
  EXPECT_EQ(pane.control.m_hWnd, bar);
  EXPECT_TRUE(pane.UpdateData(TRUE));
  EXPECT_EQ(pane.exchanges, 2);
  EXPECT_EQ(Log(), std::vector<std::string>{"presubclass bound"}) << "bound once";
}

TEST_F(Binding, AWrapperGoingAwayTakesItsWindowAlong) {
  HWND h;
  {
    CWnd w;
    ASSERT_TRUE(w.CreateEx(0, mfctest::OurClass(), "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
    // Copied out of the block because the wrapper is gone when the handle is checked.
    h = w.m_hWnd;
  }
  EXPECT_FALSE(IsWindow(h));

  // Another thread's window cannot be destroyed from here: the wrapper lets go of it.
  HWND theirs = nullptr;
  HANDLE made = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  // The second thread must outlive the wrapper, since a window goes away with the thread that made
  // it. `made` tells this thread that the handle is ready, and `done` tells the owner that the
  // wrapper has gone.
  std::thread owner([&] {
    theirs = mfctest::ForeignWindow(nullptr, 0, WS_POPUP);
    SetEvent(made);
    WaitForSingleObject(done, INFINITE);
    EXPECT_TRUE(IsWindow(theirs));
    EXPECT_EQ(CWnd::FromHandlePermanent(theirs), nullptr);
    // Clears what creating and subclassing the window may have logged, so that just the reply to
    // the next message is compared.
    Log().clear();
    SendMessageA(theirs, WM_USER + 2, 0, 0);
    EXPECT_EQ(Log(), std::vector<std::string>{"super:0402"}) << "the original procedure is back";
    DestroyWindow(theirs);
  });
  WaitForSingleObject(made, INFINITE);
  {
    CWnd w;
    // The wrapper replaces the procedure of a window that another thread owns. At the end of the
    // block its destructor cannot destroy the window and has to restore the procedure instead.
    ASSERT_TRUE(w.SubclassWindow(theirs));
  }
  SetEvent(done);
  owner.join();
  CloseHandle(made);
  CloseHandle(done);
}

// ---- temporaries -----------------------------------------------------------------

TEST_F(Temporaries, FromHandleGivesOneTemporaryPerHandleUntilIdle) {
  HWND a = mfctest::ForeignWindow(nullptr, 0, WS_POPUP);
  HWND b = mfctest::ForeignWindow(nullptr, 0, WS_POPUP);
  CWnd attached;
  ASSERT_TRUE(attached.Attach(b));
  ASSERT_EQ(TemporaryWrapperCount(), 0u);

  EXPECT_EQ(CWnd::FromHandle(nullptr), nullptr);
  CWnd* t = CWnd::FromHandle(a);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->m_hWnd, a);
  EXPECT_EQ(CWnd::FromHandle(a), t);
  EXPECT_EQ(CWnd::FromHandlePermanent(a), nullptr);
  EXPECT_EQ(CWnd::FromHandle(b), &attached);  // an attached wrapper, never a temporary
  EXPECT_EQ(TemporaryWrapperCount(), 1u);

  // Idle time frees them: OnIdle(0) asks for more idle work, OnIdle(1) frees.
  CWinThread thread;
  // The thread object is not started. OnIdle is called directly and works on the temporaries of
  // the calling thread.
  EXPECT_TRUE(thread.OnIdle(0));
  EXPECT_EQ(TemporaryWrapperCount(), 1u);
  EXPECT_FALSE(thread.OnIdle(1));
  EXPECT_EQ(TemporaryWrapperCount(), 0u);
  EXPECT_TRUE(IsWindow(a)) << "a temporary never destroys its window";

  // A temporary used to destroy its window forgets the handle.
  t = CWnd::FromHandle(a);
  // Destroying the window through the temporary also takes it out of the thread's set, so the
  // count drops to 0 without idle time and a later idle would not free it.
  EXPECT_TRUE(t->DestroyWindow());
  EXPECT_EQ(t->m_hWnd, nullptr);
  EXPECT_EQ(TemporaryWrapperCount(), 0u);
  delete t;  // no longer in the thread's set, so owned here
  // Detach before destroying b by handle, so that `attached` has no window left to destroy in its
  // destructor.
  attached.Detach();
  DestroyWindow(b);
}

TEST_F(Temporaries, EachThreadHasItsOwn) {
  HWND a = mfctest::ForeignWindow(nullptr, 0, WS_POPUP);
  CWnd* mine = CWnd::FromHandle(a);
  CWnd* theirs = nullptr;
  std::thread other([&] {
    // The main thread already holds one temporary for this window, yet the count starts at 0 here
    // because the set is kept per thread.
    EXPECT_EQ(TemporaryWrapperCount(), 0u);
    theirs = CWnd::FromHandle(a);
    EXPECT_EQ(theirs->m_hWnd, a);
  });
  other.join();  // that thread's temporary went with it (the leak checker would say otherwise)
  // `theirs` was freed when its thread ended, so only its address is compared. `mine` stayed alive
  // all along, so the two could not have had the same address.
  EXPECT_NE(theirs, mine);
  EXPECT_EQ(CWnd::FromHandle(a), mine);
  EXPECT_EQ(TemporaryWrapperCount(), 1u);
  DestroyWindow(a);
}

// ---- windows on the heap delete themselves exactly once -------------------------------

struct Counts {
  // Kept outside the window object, so the counts can still be read after the object has deleted
  // itself.
  int postNcDestroy = 0;
  int destructor = 0;
};

class CHeapWnd : public CWnd {
 public:
  // The two flags choose where creation fails: refusePreCreate stops it before a window exists,
  // failCreate while WM_CREATE is handled. The counters must outlive the object, whose destructor
  // writes to them.
  explicit CHeapWnd(Counts* c, bool failCreate = false, bool refusePreCreate = false)
      : counts(c), fail(failCreate), refuse(refusePreCreate) {}
  ~CHeapWnd() override { ++counts->destructor; }
  Counts* counts;
  bool fail;
  bool refuse;

 protected:
  BOOL PreCreateWindow(CREATESTRUCT& cs) override { return refuse ? FALSE : CWnd::PreCreateWindow(cs); }
  void PostNcDestroy() override {
    ++counts->postNcDestroy;
    // This has to be the last statement, as no member may be touched afterwards. Objects of this
    // class must come from new.
    delete this;
  }
  // Returning -1 makes the system destroy the half-made window and the create call fail. The
  // cleanup still reaches PostNcDestroy.
  afx_msg int OnCreate(LPCREATESTRUCT) { return fail ? -1 : 0; }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CHeapWnd, CWnd)
  ON_WM_CREATE()
END_MESSAGE_MAP()

// Maps WM_NCDESTROY to a handler that never calls the base.
class CForgetfulWnd : public CHeapWnd {
 public:
  using CHeapWnd::CHeapWnd;

 protected:
  // The base OnNcDestroy is what normally leads to PostNcDestroy. With it skipped, the wrapper
  // must still be unbound and deleted once.
  afx_msg void OnNcDestroy() { Note("own ncdestroy"); }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CForgetfulWnd, CHeapWnd)
  ON_WM_NCDESTROY()
END_MESSAGE_MAP()

TEST_F(SelfDelete, PostNcDestroyRunsOnceOnEveryRoad) {
  struct Case {
    const char* road;
    std::function<void(Counts*)> run;
    bool created;
  } cases[] = {
      {"DestroyWindow", [](Counts* c) {
         auto* w = new CHeapWnd(c);
         ASSERT_TRUE(w->CreateEx(0, mfctest::OurClass(), "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
         w->DestroyWindow();
       }, true},
      {"WM_CLOSE to the default procedure", [](Counts* c) {
         auto* w = new CHeapWnd(c);
         ASSERT_TRUE(w->CreateEx(0, mfctest::OurClass(), "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
         // Take the handle before closing: WM_CLOSE destroys the window and with it the wrapper,
         // so w may not be read after the send.
         HWND h = w->m_hWnd;
         SendMessageA(h, WM_CLOSE, 0, 0);
         EXPECT_FALSE(IsWindow(h));
       }, true},
      {"its parent destroyed", [](Counts* c) {
         CWnd parent;
         ASSERT_TRUE(parent.CreateEx(0, mfctest::OurClass(), "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
         auto* w = new CHeapWnd(c);
         ASSERT_TRUE(w->Create(nullptr, "", WS_VISIBLE, CRect(0, 0, 5, 5), &parent, 3));
         parent.DestroyWindow();
       }, true},
      {"OnCreate failing", [](Counts* c) {
         auto* w = new CHeapWnd(c, true);
         // By the time CreateEx returns FALSE the object has deleted itself, so the caller must
         // neither use w nor delete it.
         EXPECT_FALSE(w->CreateEx(0, mfctest::OurClass(), "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
       }, false},
      {"PreCreateWindow refusing", [](Counts* c) {
         auto* w = new CHeapWnd(c, false, true);
         // No window was ever made here, so no WM_NCDESTROY can arrive. The failing CreateEx
         // itself has to call PostNcDestroy, or the object would leak.
         EXPECT_FALSE(w->CreateEx(0, mfctest::OurClass(), "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
       }, false},
      {"a class that does not exist", [](Counts* c) {
         auto* w = new CHeapWnd(c);
         EXPECT_FALSE(w->CreateEx(0, "NoSuchClass", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
       }, false},
      {"a WM_NCDESTROY handler that skips the base", [](Counts* c) {
         auto* w = new CForgetfulWnd(c);
         ASSERT_TRUE(w->CreateEx(0, mfctest::OurClass(), "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
         HWND h = w->m_hWnd;
         DestroyWindow(h);
         EXPECT_EQ(CWnd::FromHandlePermanent(h), nullptr);
       }, true},
  };
  for (const Case& c : cases) {
    Counts counts;
    c.run(&counts);
    // A count of 0 would mean a leaked wrapper and 2 a second deletion, so exactly one is expected
    // on each road, whether or not the window came into being.
    EXPECT_EQ(counts.postNcDestroy, 1) << c.road;
    EXPECT_EQ(counts.destructor, 1) << c.road;
  }
}

// Asks for a temporary while it is being destroyed.
class CLateWnd : public CHeapWnd {
 public:
  using CHeapWnd::CHeapWnd;

 protected:
  afx_msg void OnDestroy() {
    // In the ending thread this runs after its temporaries were freed. FromHandle must still give
    // a wrapper then, and that late one must be freed too.
    if (CWnd::FromHandle(::GetDesktopWindow())) Note("late temporary");
    CWnd::OnDestroy();
  }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CLateWnd, CHeapWnd)
  ON_WM_DESTROY()
END_MESSAGE_MAP()

TEST_F(SelfDelete, AnEndingThreadsWindowsStillEndTheirWrappers) {
  Counts counts;
  HWND made = nullptr;
  std::thread worker([&] {
    auto* w = new CLateWnd(&counts);
    ASSERT_TRUE(w->CreateEx(0, mfctest::OurClass(), "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
    made = w->m_hWnd;
    CWnd::FromHandle(::GetDesktopWindow());  // the thread's temporaries go before its windows do
  });  // ends without destroying its window: the window layer does it
  // Join first: the window and its wrapper go during the thread's end, after the lambda has
  // returned, and the counts are settled only then.
  worker.join();
  EXPECT_FALSE(IsWindow(made));
  EXPECT_EQ(counts.postNcDestroy, 1);
  EXPECT_EQ(counts.destructor, 1);
  EXPECT_EQ(Log(), std::vector<std::string>{"late temporary"});
}

// A window's wrapper belongs to the thread that runs the window: another
// thread gets a temporary of its own, never the object the window's thread
// deletes in PostNcDestroy, so looking a window up races with nothing.
TEST_F(SelfDelete, OtherThreadsNeverHoldTheWrapperItsThreadDeletes) {
  for (int round = 0; round < 200; ++round) {
    Counts counts;
    std::atomic<HWND> made{nullptr};
    std::atomic<CWnd*> wrapper{nullptr};
    HANDLE destroy = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::thread owner([&] {
      auto* w = new CHeapWnd(&counts);
      ASSERT_TRUE(w->CreateEx(0, mfctest::OurClass(), "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
      EXPECT_EQ(CWnd::FromHandlePermanent(w->m_hWnd), w);
      // Stored before `made`. The test spins on `made`, so once it sees a handle, the wrapper
      // pointer is certain to be set as well.
      wrapper = w;
      made = w->m_hWnd;
      WaitForSingleObject(destroy, INFINITE);
      w->DestroyWindow();  // deletes w
    });
    while (!made) std::this_thread::yield();
    EXPECT_EQ(CWnd::FromHandlePermanent(made), nullptr);
    // This thread gets a temporary of its own, so nothing here refers to the object that the owner
    // is about to delete.
    CWnd* seen = CWnd::FromHandle(made);
    EXPECT_NE(seen, wrapper.load());
    // From here the owner destroys the window while this thread goes on looking it up. The lookups
    // must keep giving a usable temporary until IsWindow turns false.
    SetEvent(destroy);
    while (IsWindow(made)) (void)CWnd::FromHandle(made)->GetStyle();  // meanwhile the wrapper goes
    owner.join();
    EXPECT_EQ(counts.destructor, 1);
    CloseHandle(destroy);
  }
}

// ---- the pre-translation chain ---------------------------------------------------

class CTranslatingWnd : public CWnd {
 public:
  explicit CTranslatingWnd(std::string n, bool eat = false) : name(std::move(n)), eats(eat) {}
  std::string name;
  bool eats;
  BOOL PreTranslateMessage(MSG*) override {
    Note(name);
    // TRUE means the message is handled and ends the walk. The name is noted first, so the window
    // that stops it is still in the log.
    return eats ? TRUE : FALSE;
  }
};

class CRelayThread : public CWinThread {
 public:
  // Thread messages have no window, so PreTranslateMessage hands them to the thread's own map. The
  // WPARAM in the note shows that the argument came through.
  afx_msg void OnPing(WPARAM w, LPARAM) { Note("thread ping " + std::to_string(w)); }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CRelayThread, CWinThread)
  ON_THREAD_MESSAGE(WM_APP + 10, OnPing)
END_MESSAGE_MAP()

TEST_F(PreTranslate, TargetThenParentsUpToTheMainWindow) {
  CTranslatingWnd main("main"), child("child"), grandchild("grandchild"), popup("popup"), desk("desk");
  ASSERT_TRUE(desk.CreateEx(0, mfctest::OurClass(), "", WS_POPUP, 0, 0, 300, 300, nullptr, nullptr));
  ASSERT_TRUE(main.CreateEx(0, mfctest::OurClass(), "", WS_POPUP, 0, 0, 200, 200, nullptr, nullptr));
  ASSERT_TRUE(child.Create(nullptr, "", WS_VISIBLE, CRect(0, 0, 100, 100), &main, 1));
  ASSERT_TRUE(grandchild.Create(nullptr, "", WS_VISIBLE, CRect(0, 0, 50, 50), &child, 2));
  // A popup of the desk window: outside the main window's tree.
  ASSERT_TRUE(popup.CreateEx(0, mfctest::OurClass(), "", WS_POPUP, 0, 0, 20, 20, desk.m_hWnd, nullptr));
  HWND plain = mfctest::ForeignWindow(grandchild.m_hWnd, 3);  // no wrapper: skipped

  CRelayThread thread;
  thread.m_pMainWnd = &main;
  struct Case {
    HWND target;
    CTranslatingWnd* eater;
    std::vector<std::string> expected;
    BOOL handled;
  } cases[] = {
      {plain, nullptr, {"grandchild", "child", "main"}, FALSE},
      {grandchild.m_hWnd, &child, {"grandchild", "child"}, TRUE},  // handled: the walk stops
      {child.m_hWnd, &main, {"child", "main"}, TRUE},
      {popup.m_hWnd, nullptr, {"popup", "desk", "main"}, FALSE},  // the main window still gets its turn
      {nullptr, nullptr, {"thread ping 4"}, TRUE},                 // a thread message: the thread's map
  };
  for (const Case& c : cases) {
    Log().clear();
    // Sets the flag afresh for each case, so a window that stopped the previous message does not
    // stop this one. A null eater matches no window and the walk runs to its end.
    for (CTranslatingWnd* w : {&main, &child, &grandchild, &popup, &desk}) w->eats = w == c.eater;
    // A case with a window gets a key message; the one without gets the mapped thread message. The
    // WPARAM of 4 is what appears in "thread ping 4".
    MSG msg{c.target, c.target ? WM_KEYDOWN : WM_APP + 10, 4, 0, 0, {0, 0}};
    EXPECT_EQ(thread.PreTranslateMessage(&msg), c.handled);
    EXPECT_EQ(Log(), c.expected);
  }
  // An unmapped thread message is left to the loop.
  MSG other{nullptr, WM_APP + 11, 0, 0, 0, {0, 0}};
  EXPECT_FALSE(thread.PreTranslateMessage(&other));
  thread.m_pMainWnd = nullptr;
}

// ---- wrappers ------------------------------------------------------------------------

TEST_F(Wrappers, TextStylesAndGeometry) {
  // The centring figures at the end are worked out for this screen size.
  platform::testing::SetScreenSize(1024, 768);
  CWnd top;
  ASSERT_TRUE(top.CreateEx(0, mfctest::OurClass(), "", WS_POPUP, 100, 50, 400, 300, nullptr, nullptr));
  top.SetWindowText("欢迎来到麻将");
  CString text;
  top.GetWindowText(text);
  EXPECT_STREQ(text, "欢迎来到麻将");
  // Compared with the length of the fetched string rather than a fixed number, as these characters
  // take more than one byte each in a multibyte encoding.
  EXPECT_EQ(top.GetWindowTextLength(), text.GetLength());

  // The result says whether the style changed, not whether the bit is set, so asking for the same
  // bit twice gives TRUE and then FALSE.
  EXPECT_TRUE(top.ModifyStyle(0, WS_BORDER));
  EXPECT_FALSE(top.ModifyStyle(0, WS_BORDER)) << "unchanged";
  EXPECT_TRUE(top.ModifyStyleEx(0, WS_EX_TOOLWINDOW));
  EXPECT_TRUE(top.GetExStyle() & WS_EX_TOOLWINDOW);
  // With the border gone again, the client area is the full 400 by 300 with its corner at (100,
  // 50), which the coordinates below build on.
  EXPECT_TRUE(top.ModifyStyle(WS_BORDER, 0));

  CWnd child;
  ASSERT_TRUE(child.Create(nullptr, "", WS_VISIBLE, CRect(10, 20, 60, 40), &top, 5));
  EXPECT_EQ(child.GetDlgCtrlID(), 5);
  EXPECT_EQ(child.GetParent(), &top);
  EXPECT_EQ(child.GetTopLevelParent(), &top);
  EXPECT_EQ(CWnd::GetSafeOwner(&child), &top);
  HWND topHandle = nullptr;
  EXPECT_EQ(CWnd::GetSafeOwner(&child, &topHandle), &top);
  EXPECT_EQ(topHandle, top.m_hWnd);

  CRect r(0, 0, 50, 20);
  child.ClientToScreen(&r);
  // The child's corner is the parent's plus its own offset: 100 + 10 = 110 and 50 + 20 = 70.
  // Adding the size of 50 by 20 gives 160 and 90.
  EXPECT_EQ(r, CRect(110, 70, 160, 90));
  child.ScreenToClient(&r);
  EXPECT_EQ(r, CRect(0, 0, 50, 20));

  // A child centres in its parent's client area; a top-level window over the work area.
  child.CenterWindow();
  CRect placed;
  child.GetWindowRect(&placed);
  // Left is 100 + (400 - 50) / 2 = 275 and top is 50 + (300 - 20) / 2 = 190. The size stays 50 by
  // 20.
  EXPECT_EQ(placed, CRect(275, 190, 325, 210));
  top.CenterWindow();
  top.GetWindowRect(&placed);
  // The work area is the full screen here: (1024 - 400) / 2 = 312 and (768 - 300) / 2 = 234, and
  // adding 400 and 300 gives 712 and 534.
  EXPECT_EQ(placed, CRect(312, 234, 712, 534));
}

}  // namespace
