// CWinThread: starting a thread with its queue ready, its loop, and its end.
#include <cstdio>

#include "platform/mfc/afx_state.h"

using platform::mfc::Core;

// Runs a thread with its own message queue, from its start to the disposal of its object.
// CreateThread starts ThreadEntry and waits until the new thread's queue exists, then releases it
// or holds it for ResumeThread. The released thread enters its object in the Core() state and runs
// either the plain procedure or InitInstance and the message loop. AfxEndThread stops nothing by
// itself: it leaves its request in Core() and posts a quit message, and Run and ThreadEntry act on
// both.
IMPLEMENT_DYNAMIC(CWinThread, CCmdTarget)

BEGIN_MESSAGE_MAP(CWinThread, CCmdTarget)
END_MESSAGE_MAP()

// Shared by CreateThread and the new thread until the new thread may run.
struct AfxThreadStart {
  CWinThread* thread;  // null: the object went away before the thread was released
  HANDLE started;      // the new thread has its queue
  HANDLE go;           // the new thread may run InitInstance (closed by the new thread)
};

namespace {

// A thread procedure's return value is the exit code. Without one, a FALSE from InitInstance skips
// the loop, and ExitInstance is called here because Run, which otherwise calls it, never starts.
int RunThread(CWinThread* t) {
  int code;
  if (t->m_pfnThreadProc)
    code = static_cast<int>(t->m_pfnThreadProc(t->m_pThreadParams));
  else if (!t->InitInstance())
    code = t->ExitInstance();
  else
    code = t->Run();
  return code;
}

unsigned ThreadEntry(void* p) {
  auto* start = static_cast<AfxThreadStart*>(p);
  MSG msg;
  ::PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);  // the queue exists before the creator goes on
  ::SetEvent(start->started);
  ::WaitForSingleObject(start->go, INFINITE);
  ::CloseHandle(start->go);
  // Read only after the wait on `go`, because the destructor of a held object clears this field
  // just before signalling.
  CWinThread* t = start->thread;
  delete start;
  if (!t) return 0;

  auto& core = Core();
  core.thread = t;
  int code = RunThread(t);
  bool remove = true;
  // The code and the delete choice given to AfxEndThread replace what RunThread returned; with
  // bDelete FALSE the object outlives its thread.
  if (core.endRequested) {
    code = static_cast<int>(core.endCode);
    remove = core.endDelete;
  }
  platform::mfc::FreeTemps();
  // Resetting the state before Delete means nothing on this thread can reach the object through
  // AfxGetThread while it is destroyed.
  core = platform::mfc::ThreadCore{};
  if (remove) t->Delete();
  return static_cast<unsigned>(code);
}

}  // namespace

CWinThread::CWinThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam)
    : m_pThreadParams(pParam), m_pfnThreadProc(pfnThreadProc) {}

CWinThread::~CWinThread() {
  if (m_pHeldStart) {
    // Never released: the thread ends without touching this object.
    m_pHeldStart->thread = nullptr;
    ::SetEvent(m_pHeldStart->go);
    m_pHeldStart = nullptr;
  }
  // This gives up the handle only; a thread that is still running goes on.
  if (m_hThread) ::CloseHandle(m_hThread);
  auto& core = Core();
  if (core.thread == this) core.thread = nullptr;
}

BOOL CWinThread::CreateThread(DWORD dwCreateFlags, UINT, LPSECURITY_ATTRIBUTES) {
  if (m_hThread) return FALSE;
  // Both events are manual-reset and start unsignalled, so a signal set before the other side
  // waits is not lost.
  auto* start = new AfxThreadStart{this, ::CreateEventA(nullptr, TRUE, FALSE, nullptr),
                                   ::CreateEventA(nullptr, TRUE, FALSE, nullptr)};
  if (!start->started || !start->go) {
    if (start->started) ::CloseHandle(start->started);
    if (start->go) ::CloseHandle(start->go);
    delete start;
    return FALSE;
  }
  HANDLE started = start->started;
  HANDLE go = start->go;
  unsigned id = 0;
  uintptr_t h = ::_beginthreadex(nullptr, 0, ThreadEntry, start, 0, &id);
  // The thread never ran, so the events and `start` still belong to this function.
  if (!h) {
    ::CloseHandle(started);
    ::CloseHandle(go);
    delete start;
    return FALSE;
  }
  ::WaitForSingleObject(started, INFINITE);
  ::CloseHandle(started);
  // Stored before `go` is signalled, so the thread's own code already finds its handle and id
  // here.
  m_hThread = reinterpret_cast<HANDLE>(h);
  m_nThreadID = id;
  if (dwCreateFlags & CREATE_SUSPENDED)
    m_pHeldStart = start;
  else
    ::SetEvent(go);  // `start` belongs to the new thread from here on
  return TRUE;
}

DWORD CWinThread::ResumeThread() {
  if (!m_pHeldStart) return 0;
  // Once signalled, the new thread deletes the start block and may finish and delete this object,
  // so the handle is copied and the member cleared first.
  HANDLE go = m_pHeldStart->go;
  m_pHeldStart = nullptr;
  ::SetEvent(go);
  return 1;
}

BOOL CWinThread::SetThreadPriority(int nPriority) {
  m_nPriority = nPriority;
  return TRUE;
}

CWnd* CWinThread::GetMainWnd() { return m_pActiveWnd ? m_pActiveWnd : m_pMainWnd; }

BOOL CWinThread::InitInstance() { return FALSE; }

// After a WM_QUIT, wParam holds the value given to PostQuitMessage: PostQuitMessage(3) makes this
// return 3.
int CWinThread::ExitInstance() { return static_cast<int>(m_msgCur.wParam); }

void CWinThread::Delete() {
  if (m_bAutoDelete) delete this;
}

BOOL CWinThread::PumpMessage() {
  // GetMessage gives 0 for WM_QUIT and -1 on an error, and both end the loop.
  if (::GetMessageA(&m_msgCur, nullptr, 0, 0) <= 0) return FALSE;
  if (!PreTranslateMessage(&m_msgCur)) {
    ::TranslateMessage(&m_msgCur);
    ::DispatchMessageA(&m_msgCur);
  }
  return TRUE;
}

int CWinThread::Run() {
  auto& core = Core();
  bool idle = true;
  LONG idleCount = 0;
  for (;;) {
    // With an empty queue, the base OnIdle(0) asks for more, OnIdle(1) frees the temporaries and
    // returns FALSE, and PumpMessage then blocks until a message arrives.
    while (idle && !::PeekMessageA(&m_msgCur, nullptr, 0, 0, PM_NOREMOVE))
      if (!OnIdle(idleCount++)) idle = false;
    do {
      if (!PumpMessage()) return core.endRequested ? static_cast<int>(core.endCode) : ExitInstance();
      // A modal loop inside the handler may have consumed the quit message, so the flag is tested
      // after each message as well.
      if (core.endRequested) return static_cast<int>(core.endCode);
      if (IsIdleMessage(&m_msgCur)) {
        idle = true;
        idleCount = 0;
      }
    } while (::PeekMessageA(&m_msgCur, nullptr, 0, 0, PM_NOREMOVE));
  }
}

BOOL CWinThread::OnIdle(LONG lCount) {
  if (lCount <= 0) return TRUE;
  platform::mfc::FreeTemps();
  return FALSE;
}

BOOL CWinThread::IsIdleMessage(MSG* pMsg) {
  // A paint, or the mouse resting where it was, brings nothing new to idle over.
  if (pMsg->message == WM_PAINT) return FALSE;
  if (pMsg->message == WM_MOUSEMOVE) {
    POINT pt{GET_X_LPARAM(pMsg->lParam), GET_Y_LPARAM(pMsg->lParam)};
    // Two moves in a row to (10, 20) give TRUE, then FALSE, so a resting mouse does not restart
    // the idle work.
    bool same = m_nLastMouseMsg == pMsg->message && pt.x == m_ptLastMouse.x && pt.y == m_ptLastMouse.y;
    m_ptLastMouse = pt;
    m_nLastMouseMsg = pMsg->message;
    return same ? FALSE : TRUE;
  }
  return TRUE;
}

BOOL CWinThread::PreTranslateMessage(MSG* pMsg) {
  if (!pMsg->hwnd) {
    const AFX_MSGMAP_ENTRY* e = FindMessageEntry(GetMessageMap(), pMsg->message, 0, 0);
    // Thread messages have no window to go to; one without a matching thread handler is left to
    // the normal dispatch.
    if (!e || e->nSig != AfxSig_thread) return FALSE;
    (this->*AfxFromPmsg<void (CWinThread::*)(WPARAM, LPARAM)>(e->pfn))(pMsg->wParam, pMsg->lParam);
    return TRUE;
  }
  CWnd* main = GetMainWnd();
  HWND stop = main ? main->m_hWnd : nullptr;
  if (CWnd::WalkPreTranslateTree(stop, pMsg)) return TRUE;
  // A window outside the main window's tree (a modeless dialog) still lets
  // the main window see the message.
  if (main && main->m_hWnd) {
    CWnd* target = CWnd::FromHandle(pMsg->hwnd);
    CWnd* top = target ? target->GetTopLevelParent() : nullptr;
    // Within the main window's own tree the walk above has already asked it, so it is not asked
    // twice.
    if (!top || top->m_hWnd != main->m_hWnd) return main->PreTranslateMessage(pMsg);
  }
  return FALSE;
}

// ---- free functions ----------------------------------------------------------

CWinThread* AfxBeginThread(CRuntimeClass* pThreadClass, int nPriority, UINT nStackSize, DWORD dwCreateFlags,
                           LPSECURITY_ATTRIBUTES lpSecurityAttrs) {
  if (!pThreadClass || !pThreadClass->IsDerivedFrom(RUNTIME_CLASS(CWinThread))) return nullptr;
  auto* thread = static_cast<CWinThread*>(pThreadClass->CreateObject());
  if (!thread) return nullptr;
  thread->SetThreadPriority(nPriority);
  if (!thread->CreateThread(dwCreateFlags, nStackSize, lpSecurityAttrs)) {
    // Delete, not a plain delete, so an object with m_bAutoDelete off stays with its owner.
    thread->Delete();
    return nullptr;
  }
  return thread;
}

CWinThread* AfxBeginThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam, int nPriority, UINT nStackSize,
                           DWORD dwCreateFlags, LPSECURITY_ATTRIBUTES lpSecurityAttrs) {
  if (!pfnThreadProc) return nullptr;
  auto* thread = new CWinThread(pfnThreadProc, pParam);
  thread->SetThreadPriority(nPriority);
  if (!thread->CreateThread(dwCreateFlags, nStackSize, lpSecurityAttrs)) {
    thread->Delete();
    return nullptr;
  }
  return thread;
}

// Returns to its caller: the handler or thread procedure must still return before the thread can
// end.
void AfxEndThread(UINT nExitCode, BOOL bDelete) {
  auto& core = Core();
  core.endRequested = true;
  core.endCode = nExitCode;
  core.endDelete = bDelete != FALSE;
  ::PostQuitMessage(static_cast<int>(nExitCode));  // also ends a modal loop the handler runs in
}

CWinThread* AfxGetThread() { return Core().thread; }

CWnd* AfxGetMainWnd() {
  CWinThread* thread = AfxGetThread();
  return thread ? thread->GetMainWnd() : nullptr;
}
