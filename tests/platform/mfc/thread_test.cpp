// CWinThread and AfxBeginThread: the queue is there on return, thread
// messages reach their handlers, a relay to a window of the UI thread, the
// thread's end with and without deleting its object, and its loop's idle time.
#include <atomic>
#include <chrono>
#include <mutex>
#include <vector>

#include "platform/user/messages.h"
#include "tests/platform/mfc/mfc_test_util.h"

using platform::mfc::testing::TemporaryWrapperCount;

namespace {

// Thread messages are matched by number alone, so the numbers mapped in one class must differ.
// CValueThread maps the first two, CRelayThread maps WM_RELAY, and WM_RELAYED goes to the target
// window.
constexpr UINT WM_TEST_VALUE = WM_APP + 1;
constexpr UINT WM_TEST_STOP = WM_APP + 2;
constexpr UINT WM_RELAY = WM_VEK_MESSAGE;
constexpr UINT WM_RELAYED = WM_APP + 7;

// What the thread classes below report, guarded by one lock.
struct Report {
  std::mutex mu;
  std::vector<WPARAM> values;
  int destroyed = 0;
  int exitInstance = 0;
  int dropped = 0;
  CWinThread* seenThread = nullptr;
  CWnd* seenMainWnd = nullptr;
  bool mainIsHidden = false;
  std::vector<LONG> idleCounts;
  // 99 stands for "not measured yet". The expected result is 0, so a start value of 0 would pass
  // without any idle run, and the test waits for this to change.
  size_t temporariesAfterIdle = 99;
  HANDLE gone = nullptr;  // set by the destructor
  void Reset() {
    std::lock_guard<std::mutex> lock(mu);
    values.clear();
    destroyed = exitInstance = dropped = 0;
    seenThread = nullptr;
    seenMainWnd = nullptr;
    mainIsHidden = false;
    idleCounts.clear();
    temporariesAfterIdle = 99;
    // The event is made once and kept for later tests. It is a manual-reset event, so it stays
    // signalled until the next Reset. Reset must therefore run before a thread starts, or a wait
    // would return at once on the previous thread's signal.
    if (!gone) gone = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ResetEvent(gone);
  }
};
// Built on first use and shared by the tests and the threads they start, so values left by one
// test are still there until the next Reset.
Report& R() {
  static Report r;
  return r;
}

// Takes values and ends itself on request.
class CValueThread : public CWinThread {
  DECLARE_DYNCREATE(CValueThread)

 public:
  ~CValueThread() override {
    // The lock is held until after SetEvent, so a waiter that wakes and then takes the lock finds
    // the count already raised. The CWinThread destructor still has to run after this body.
    std::lock_guard<std::mutex> lock(R().mu);
    ++R().destroyed;
    SetEvent(R().gone);
  }
  BOOL InitInstance() override {
    std::lock_guard<std::mutex> lock(R().mu);
    // Asked on the new thread itself, so the test can compare the answer with the pointer
    // AfxBeginThread gave its caller.
    R().seenThread = AfxGetThread();
    return TRUE;
  }
  int ExitInstance() override {
    std::lock_guard<std::mutex> lock(R().mu);
    ++R().exitInstance;
    return CWinThread::ExitInstance();
  }

 protected:
  afx_msg void OnValue(WPARAM w, LPARAM) {
    std::lock_guard<std::mutex> lock(R().mu);
    R().values.push_back(w);
  }
  // The posted WPARAM becomes the exit code: posting 3 ends the thread with code 3. The call does
  // not return to the loop, so ExitInstance is not run. TRUE asks for the object to be deleted,
  // which happens only while m_bAutoDelete is set.
  afx_msg void OnStop(WPARAM code, LPARAM) { AfxEndThread(static_cast<UINT>(code), TRUE); }
  DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(CValueThread, CWinThread)
BEGIN_MESSAGE_MAP(CValueThread, CWinThread)
  ON_THREAD_MESSAGE(WM_TEST_VALUE, OnValue)
  ON_THREAD_MESSAGE(WM_TEST_STOP, OnStop)
END_MESSAGE_MAP()

using Threads = mfctest::Fixture;

TEST_F(Threads, BeginThreadReturnsWithTheQueueReady) {
  // Twenty rounds give a race between the thread's start and the first post more chances to show.
  for (int round = 0; round < 20; ++round) {
    R().Reset();
    CWinThread* t = AfxBeginThread(RUNTIME_CLASS(CValueThread));
    ASSERT_NE(t, nullptr);
    ASSERT_NE(t->m_hThread, nullptr);
    // Copy the id now. Once the stop message is posted the thread may delete its object at any
    // time, so after that t is only compared as a pointer and not dereferenced.
    DWORD id = t->m_nThreadID;
    ASSERT_NE(id, 0u);
    // No waiting: the very first post must be accepted.
    ASSERT_TRUE(PostThreadMessageA(id, WM_TEST_VALUE, 1, 0)) << "round " << round;
    ASSERT_TRUE(PostThreadMessageA(id, WM_TEST_VALUE, 2, 0));
    ASSERT_TRUE(PostThreadMessageA(id, WM_TEST_STOP, 9, 0));
    // Wait before taking the lock. The destructor needs the same lock to signal the event, so
    // waiting with it held would block both threads until the timeout.
    ASSERT_EQ(WaitForSingleObject(R().gone, 5000), WAIT_OBJECT_0);
    std::lock_guard<std::mutex> lock(R().mu);
    // Posted messages are handled in order, so both values are stored before the stop message ends
    // the thread.
    EXPECT_EQ(R().values, (std::vector<WPARAM>{1, 2}));
    EXPECT_EQ(R().seenThread, t);
    EXPECT_EQ(R().destroyed, 1);
    EXPECT_EQ(R().exitInstance, 0) << "AfxEndThread skips ExitInstance";
  }
  EXPECT_EQ(AfxBeginThread(RUNTIME_CLASS(CWnd)), nullptr) << "not a thread class";
}

// The owner waits for the thread and deletes the object itself, once.
TEST_F(Threads, AnOwnerCanJoinTheThreadAndDeleteItOnce) {
  R().Reset();
  auto* held = static_cast<CValueThread*>(
      AfxBeginThread(RUNTIME_CLASS(CValueThread), THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED));
  ASSERT_NE(held, nullptr);
  // This has to happen while the thread is still held. If it were running, the stop message could
  // delete the object, and m_hThread with it, before the wait below.
  held->m_bAutoDelete = FALSE;
  // Held before InitInstance, but the queue already takes messages.
  ASSERT_TRUE(held->PostThreadMessage(WM_TEST_VALUE, 5, 0));
  ASSERT_TRUE(held->PostThreadMessage(WM_TEST_STOP, 3, 0));
  // ResumeThread returns the suspend count from before the call: 1 for the held thread, then 0
  // because it already runs.
  EXPECT_EQ(held->ResumeThread(), 1u);
  EXPECT_EQ(held->ResumeThread(), 0u);
  ASSERT_EQ(WaitForSingleObject(held->m_hThread, 5000), WAIT_OBJECT_0);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(held->m_hThread, &code));
  EXPECT_EQ(code, 3u);
  EXPECT_EQ(R().destroyed, 0) << "AfxEndThread(.., TRUE) leaves an object that is not auto-deleted";
  EXPECT_EQ(R().values, std::vector<WPARAM>{5});
  delete held;
  EXPECT_EQ(R().destroyed, 1);

  // The same through CreateObject and CreateThread.
  R().Reset();
  // The object is made first and the thread started later, so m_bAutoDelete can be cleared in
  // between without a suspended start.
  auto* made = static_cast<CValueThread*>(RUNTIME_CLASS(CValueThread)->CreateObject());
  made->m_bAutoDelete = FALSE;
  ASSERT_TRUE(made->CreateThread());
  EXPECT_FALSE(made->CreateThread()) << "one thread per object";
  ASSERT_TRUE(made->PostThreadMessage(WM_TEST_STOP, 4, 0));
  ASSERT_EQ(WaitForSingleObject(made->m_hThread, 5000), WAIT_OBJECT_0);
  EXPECT_EQ(R().destroyed, 0);
  delete made;
  EXPECT_EQ(R().destroyed, 1);

  // An object deleted while its thread is still held: the thread ends on its own.
  R().Reset();
  CWinThread* never = AfxBeginThread(RUNTIME_CLASS(CValueThread), THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
  ASSERT_NE(never, nullptr);
  // The thread was not resumed, so this delete on the test's thread accounts for the one
  // destructor call.
  delete never;
  EXPECT_EQ(R().destroyed, 1);
  EXPECT_EQ(R().seenThread, nullptr) << "InitInstance never ran";
}

// ---- a communication-thread shape: a hidden main window and a relay ----------

class CRelayThread : public CWinThread {
  DECLARE_DYNCREATE(CRelayThread)

 public:
  ~CRelayThread() override {
    std::lock_guard<std::mutex> lock(R().mu);
    ++R().destroyed;
    SetEvent(R().gone);
  }
  BOOL InitInstance() override {
    // The style is 0, without WS_VISIBLE, so the window stays hidden. Creating it in InitInstance
    // makes it belong to this thread, whose loop then serves it. If creation fails, FALSE keeps
    // the loop from starting.
    if (!m_hidden.CreateEx(0, AfxRegisterWndClass(0), "", 0, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                           CW_USEDEFAULT, nullptr, nullptr))
      return FALSE;
    m_pMainWnd = &m_hidden;
    std::lock_guard<std::mutex> lock(R().mu);
    R().seenMainWnd = AfxGetMainWnd();
    R().seenThread = AfxGetThread();
    // The comparison is made here because m_hidden is protected and gone with the object by the
    // time the test looks. The test reads just the result.
    R().mainIsHidden = R().seenMainWnd == &m_hidden && AfxGetThread()->GetMainWnd() == &m_hidden;
    return TRUE;
  }

 protected:
  afx_msg void OnSetTarget(WPARAM w, LPARAM) { m_target = reinterpret_cast<HWND>(w); }
  afx_msg void OnRelay(WPARAM w, LPARAM l) {
    // A null or destroyed target fails IsWindow, and a refused post falls through as well, so both
    // count as dropped. Posting rather than sending means this thread does not wait for the UI
    // thread.
    if (IsWindow(m_target) && PostMessageA(m_target, WM_RELAYED, w, l)) return;
    std::lock_guard<std::mutex> lock(R().mu);
    ++R().dropped;
  }
  afx_msg void OnQuit(WPARAM, LPARAM) {
    // The window must be destroyed on the thread that made it, and before AfxEndThread, which does
    // not come back.
    m_hidden.DestroyWindow();
    AfxEndThread(0, TRUE);
  }
  CWnd m_hidden;
  // Set and read by handlers on this thread only, so it needs no lock.
  HWND m_target = nullptr;
  DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(CRelayThread, CWinThread)
BEGIN_MESSAGE_MAP(CRelayThread, CWinThread)
  ON_THREAD_MESSAGE(WM_COMM_SETWND, OnSetTarget)
  ON_THREAD_MESSAGE(WM_RELAY, OnRelay)
  ON_THREAD_MESSAGE(WM_COMM_QUIT, OnQuit)
END_MESSAGE_MAP()

class CTargetWnd : public CWnd {
 public:
  std::vector<std::pair<WPARAM, LPARAM>> got;
  std::vector<DWORD> threads;

 protected:
  afx_msg LRESULT OnRelayed(WPARAM w, LPARAM l) {
    got.emplace_back(w, l);
    threads.push_back(GetCurrentThreadId());
    return 0;
  }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CTargetWnd, CWnd)
  ON_MESSAGE(WM_RELAYED, OnRelayed)
END_MESSAGE_MAP()

// Runs this thread's messages until `done` or five seconds have passed.
template <class Pred>
bool PumpUntil(Pred done) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    // The 50 ms limit lets `done` be asked again even when no message arrives. The dropped
    // counter, for one, changes on the other thread without waking this one.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    platform::testing::RunUntilIdle();
  }
  return true;
}

TEST_F(Threads, AThreadRelaysPostedMessagesToAWindowOfTheUiThread) {
  R().Reset();
  CTargetWnd target;
  ASSERT_TRUE(target.CreateEx(0, mfctest::OurClass(), "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
  CWinThread* t = AfxBeginThread(RUNTIME_CLASS(CRelayThread));
  ASSERT_NE(t, nullptr);
  const DWORD id = t->m_nThreadID;
  EXPECT_EQ(AfxGetMainWnd(), nullptr) << "this thread has no CWinThread";

  ASSERT_TRUE(PostThreadMessageA(id, WM_RELAY, 100, 0));  // no target yet: dropped
  ASSERT_TRUE(PostThreadMessageA(id, WM_COMM_SETWND, reinterpret_cast<WPARAM>(target.m_hWnd), 0));
  for (int i = 1; i <= 3; ++i) ASSERT_TRUE(PostThreadMessageA(id, WM_RELAY, static_cast<WPARAM>(i), -i));
  ASSERT_TRUE(PumpUntil([&] { return target.got.size() == 3; }));
  EXPECT_EQ(target.got, (std::vector<std::pair<WPARAM, LPARAM>>{{1, -1}, {2, -2}, {3, -3}}));
  // Three entries with this thread's id: the handler ran on the thread that owns the window, not
  // on the one that posted.
  EXPECT_EQ(target.threads, std::vector<DWORD>(3, GetCurrentThreadId()));

  // Once the target is gone, relayed messages are dropped there.
  HWND gone = target.m_hWnd;
  target.DestroyWindow();
  ASSERT_TRUE(PostThreadMessageA(id, WM_RELAY, 4, 0));
  ASSERT_TRUE(PumpUntil([&] {
    std::lock_guard<std::mutex> lock(R().mu);
    // The two drops are value 100, sent before a target was set, and value 4, sent after the
    // target was destroyed.
    return R().dropped == 2;
  }));
  EXPECT_FALSE(IsWindow(gone));

  ASSERT_TRUE(PostThreadMessageA(id, WM_COMM_QUIT, 0, 0));
  ASSERT_EQ(WaitForSingleObject(R().gone, 5000), WAIT_OBJECT_0);
  std::lock_guard<std::mutex> lock(R().mu);
  EXPECT_TRUE(R().mainIsHidden) << "AfxGetMainWnd on the thread gives its main window";
  EXPECT_EQ(R().seenThread, t);
  EXPECT_EQ(R().destroyed, 1);
}

// ---- the loop: idle time, the main window's end, a failed start ------------------

class CLoopThread : public CWinThread {
  DECLARE_DYNCREATE(CLoopThread)

 public:
  // CreateObject passes no constructor arguments, so the choice is made through a static. Set it
  // before CreateThread, as InitInstance reads it on the new thread.
  static inline bool failInit = false;
  static inline std::atomic<HWND> mainWindow{nullptr};

  BOOL InitInstance() override {
    if (failInit) return FALSE;
    if (!m_main.CreateEx(0, mfctest::OurClass(), "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr)) return FALSE;
    m_pMainWnd = &m_main;
    CWnd::FromHandle(GetDesktopWindow());  // a temporary for the idle time to free
    mainWindow = m_main.m_hWnd;
    return TRUE;
  }
  BOOL OnIdle(LONG count) override {
    // The base runs first because its OnIdle(1) frees the temporaries. Counting before it would
    // still find the desktop wrapper made in InitInstance.
    BOOL more = CWinThread::OnIdle(count);
    std::lock_guard<std::mutex> lock(R().mu);
    R().idleCounts.push_back(count);
    if (count == 1) R().temporariesAfterIdle = TemporaryWrapperCount();
    return more;
  }
  int ExitInstance() override {
    {
      std::lock_guard<std::mutex> lock(R().mu);
      ++R().exitInstance;
    }
    // The 40 marks a code that passed through this override: 0 from the base gives 40, while a
    // thread that skipped ExitInstance would not show it.
    return CWinThread::ExitInstance() + 40;
  }

 protected:
  CWnd m_main;
};
IMPLEMENT_DYNCREATE(CLoopThread, CWinThread)

TEST_F(Threads, TheLoopIdlesAndEndsWithItsMainWindow) {
  R().Reset();
  CLoopThread::failInit = false;
  CLoopThread::mainWindow = nullptr;
  auto* t = static_cast<CLoopThread*>(RUNTIME_CLASS(CLoopThread)->CreateObject());
  t->m_bAutoDelete = FALSE;
  ASSERT_TRUE(t->CreateThread());
  ASSERT_TRUE(PumpUntil([&] {
    std::lock_guard<std::mutex> lock(R().mu);
    return CLoopThread::mainWindow != nullptr && R().temporariesAfterIdle != 99;
  }));
  {
    std::lock_guard<std::mutex> lock(R().mu);
    // More idle rounds may have followed by now, so just the first two entries are fixed.
    ASSERT_GE(R().idleCounts.size(), 2u);
    EXPECT_EQ(R().idleCounts[0], 0);
    EXPECT_EQ(R().idleCounts[1], 1);
    EXPECT_EQ(R().temporariesAfterIdle, 0u);
  }
  // Closing the main window (the default procedure destroys it) ends the loop.
  ASSERT_TRUE(PostMessageA(CLoopThread::mainWindow, WM_CLOSE, 0, 0));
  ASSERT_EQ(WaitForSingleObject(t->m_hThread, 5000), WAIT_OBJECT_0);
  DWORD code = 0;
  GetExitCodeThread(t->m_hThread, &code);
  EXPECT_EQ(code, 40u) << "ExitInstance with WM_QUIT's 0";
  EXPECT_EQ(R().exitInstance, 1);
  EXPECT_EQ(t->m_pMainWnd, nullptr);
  delete t;
}

TEST_F(Threads, AFailedInitInstanceStillRunsExitInstance) {
  R().Reset();
  CLoopThread::failInit = true;
  auto* t = static_cast<CLoopThread*>(RUNTIME_CLASS(CLoopThread)->CreateObject());
  t->m_bAutoDelete = FALSE;
  ASSERT_TRUE(t->CreateThread());
  ASSERT_EQ(WaitForSingleObject(t->m_hThread, 5000), WAIT_OBJECT_0);
  DWORD code = 0;
  GetExitCodeThread(t->m_hThread, &code);
  EXPECT_EQ(code, 40u);
  EXPECT_EQ(R().exitInstance, 1);
  EXPECT_TRUE(R().idleCounts.empty()) << "no loop ran";
  delete t;
  // The static outlives the test, so it is put back for whichever test uses the class next.
  CLoopThread::failInit = false;
}

// ---- a worker thread ------------------------------------------------------------------

UINT Worker(LPVOID param) {
  auto* seen = static_cast<std::atomic<int>*>(param);
  *seen = AfxGetThread() == nullptr ? 1 : 2;  // a worker has its object, but no loop
  // Signal after storing the result, so the test reads the finished value once its wait returns.
  SetEvent(R().gone);
  return 0;
}

TEST_F(Threads, AWorkerRunsItsFunctionWithItsParameter) {
  R().Reset();
  std::atomic<int> seen{0};
  CWinThread* t = AfxBeginThread(Worker, &seen);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(WaitForSingleObject(R().gone, 5000), WAIT_OBJECT_0);
  EXPECT_EQ(seen, 2);
  // The typed null selects the overload for worker functions. Without a function no thread is
  // started and null comes back.
  EXPECT_EQ(AfxBeginThread(static_cast<AFX_THREADPROC>(nullptr), nullptr), nullptr);
}

}  // namespace
