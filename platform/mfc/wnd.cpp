// CWnd: binding wrappers to windows, creation, subclassing, destruction and
// the window procedure that feeds the message maps.
#include <cstdio>
#include <exception>
#include <mutex>
#include <set>
#include <string>

#include "platform/mfc/afx_state.h"

using platform::mfc::Core;
using platform::mfc::PermanentWnds;

// Binds CWnd objects to window handles and carries each window's messages to its object. CreateEx
// binds a window of our own classes during creation, through the pendingCreate slot that
// AfxWndProc empties, and other windows afterwards through SubclassWindow. From then on AfxWndProc
// looks the object up by handle, AfxCallWndProc records the message in Core(), and WindowProc
// tries the message map before the replaced or default procedure. WM_NCDESTROY ends the binding:
// the object is detached first and PostNcDestroy runs last, since an override may delete the
// object.
IMPLEMENT_DYNCREATE(CWnd, CCmdTarget)

const CWnd CWnd::wndTop(reinterpret_cast<HWND>(static_cast<intptr_t>(0)));
const CWnd CWnd::wndBottom(reinterpret_cast<HWND>(static_cast<intptr_t>(1)));
const CWnd CWnd::wndTopMost(reinterpret_cast<HWND>(static_cast<intptr_t>(-1)));
const CWnd CWnd::wndNoTopMost(reinterpret_cast<HWND>(static_cast<intptr_t>(-2)));

namespace {

bool OwnedByThisThread(HWND hWnd) { return ::GetWindowThreadProcessId(hWnd, nullptr) == ::GetCurrentThreadId(); }

// The class used when PreCreateWindow is given none.
LPCTSTR DefaultClass() {
  static LPCTSTR name = [] {
    WNDCLASSA wc{};
    wc.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = AfxWndProc;
    wc.hInstance = AfxGetInstanceHandle();
    wc.hCursor = ::LoadCursorA(nullptr, IDC_ARROW);
    wc.lpszClassName = "AfxWnd";
    WNDCLASSA existing;
    // A class already registered under this name is used as it is.
    if (!::GetClassInfoA(wc.hInstance, wc.lpszClassName, &existing)) ::RegisterClassA(&wc);
    return wc.lpszClassName;
  }();
  return name;
}

// What counts is the procedure, not the name: only AfxWndProc picks up pendingCreate, so only such
// a class can bind during creation.
bool IsOurClass(LPCTSTR className) {
  WNDCLASSA wc;
  return className && ::GetClassInfoA(nullptr, className, &wc) && wc.lpfnWndProc == AfxWndProc;
}

}  // namespace

// ---- handle map ------------------------------------------------------------

CWnd::~CWnd() {
  // An unbound or temporary wrapper does not own its window, so the window is left alone.
  if (!m_hWnd || PermanentWnds().FindAny(m_hWnd) != this) {
    platform::mfc::ForgetTempWnd(m_hWnd, this);
    return;
  }
  // A wrapper that dies before its window takes the window with it when it
  // may (this thread's window); otherwise the window goes on without it.
  if (::IsWindow(m_hWnd) && OwnedByThisThread(m_hWnd)) {
    CWnd::DestroyWindow();
    // OnNcDestroy normally runs inside the call above and clears m_hWnd; if the window is still
    // bound, the steps below release it.
    if (!m_hWnd) return;
  }
  if (m_pfnSuper) UnsubclassWindow();
  Detach();
}

// A handle without a permanent wrapper gets a temporary one, which FreeTemps discards, for
// instance from OnIdle. Don't keep the pointer beyond the current message.
CWnd* CWnd::FromHandle(HWND hWnd) {
  if (!hWnd) return nullptr;
  if (CWnd* p = FromHandlePermanent(hWnd)) return p;
  return platform::mfc::TempWnd(hWnd);
}

CWnd* CWnd::FromHandlePermanent(HWND hWnd) { return hWnd ? PermanentWnds().Find(hWnd) : nullptr; }

BOOL CWnd::Attach(HWND hWndNew) {
  // One object holds one window at a time; m_hWnd is set only after the map accepts the pair, so a
  // failed call changes nothing.
  if (!hWndNew || m_hWnd) return FALSE;
  if (!PermanentWnds().Add(hWndNew, this, ::GetWindowThreadProcessId(hWndNew, nullptr))) return FALSE;
  m_hWnd = hWndNew;
  return TRUE;
}

// Only the binding goes: the window lives on, and its procedure is not put back. UnsubclassWindow
// does both.
HWND CWnd::Detach() {
  HWND h = m_hWnd;
  if (h) PermanentWnds().Remove(h, this);
  m_hWnd = nullptr;
  return h;
}

BOOL CWnd::SubclassWindow(HWND hWnd) {
  if (!::IsWindow(hWnd) || !Attach(hWnd)) return FALSE;
  // The handle is already bound here, but the old procedure is still installed, so messages sent
  // from this hook bypass the message map.
  PreSubclassWindow();
  auto old = reinterpret_cast<WNDPROC>(
      ::SetWindowLongPtrA(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&AfxWndProc)));
  if (!old) {
    Detach();
    return FALSE;
  }
  // A window that already used AfxWndProc keeps m_pfnSuper null; storing it would make
  // DefWindowProc call back into this same object without end.
  if (old != &AfxWndProc) m_pfnSuper = old;
  return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT nID, CWnd* pParent) {
  if (!pParent) return FALSE;
  HWND hWndControl = ::GetDlgItem(pParent->m_hWnd, static_cast<int>(nID));
  return hWndControl ? SubclassWindow(hWndControl) : FALSE;
}

HWND CWnd::UnsubclassWindow() {
  // If someone else has since replaced the procedure, theirs stays; writing the old one back would
  // cut it out of the chain.
  if (m_pfnSuper && reinterpret_cast<WNDPROC>(::GetWindowLongPtrA(m_hWnd, GWLP_WNDPROC)) == &AfxWndProc)
    ::SetWindowLongPtrA(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
  m_pfnSuper = nullptr;
  return Detach();
}

// ---- creation --------------------------------------------------------------

void AfxHookWindowCreate(CWnd* pWnd) { Core().pendingCreate = pWnd; }

// TRUE means a window has already taken the hooked object; FALSE means it was still waiting and
// has now been withdrawn.
BOOL AfxUnhookWindowCreate() {
  auto& core = Core();
  if (core.pendingCreate) {
    core.pendingCreate = nullptr;
    return FALSE;
  }
  return TRUE;
}

LPCTSTR AfxRegisterWndClass(UINT nClassStyle, HCURSOR hCursor, HBRUSH hbrBackground, HICON hIcon) {
  HINSTANCE instance = AfxGetInstanceHandle();
  char name[128];
  std::snprintf(name, sizeof name, "Afx:%p:%x:%p:%p:%p", static_cast<void*>(instance), nClassStyle,
                static_cast<void*>(hCursor), static_cast<void*>(hbrBackground), static_cast<void*>(hIcon));
  // Names handed out stay valid for the process.
  static std::mutex* mu = new std::mutex;
  // Set nodes don't move when others are added, so each c_str() handed out stays good. The name is
  // built from all the arguments, so equal arguments share one class.
  static auto* names = new std::set<std::string>;
  std::lock_guard<std::mutex> lock(*mu);
  auto it = names->find(name);
  if (it != names->end()) return it->c_str();
  WNDCLASSA wc{};
  wc.style = nClassStyle;
  wc.lpfnWndProc = AfxWndProc;
  wc.hInstance = instance;
  wc.hCursor = hCursor;
  wc.hbrBackground = hbrBackground;
  wc.hIcon = hIcon;
  wc.lpszClassName = name;
  WNDCLASSA existing;
  // On failure the name is not recorded, so a later call tries to register it again.
  if (!::GetClassInfoA(instance, name, &existing) && !::RegisterClassA(&wc)) return nullptr;
  return names->insert(name).first->c_str();
}

BOOL CWnd::PreCreateWindow(CREATESTRUCT& cs) {
  if (!cs.lpszClass) cs.lpszClass = DefaultClass();
  return TRUE;
}

void CWnd::PreSubclassWindow() {}

BOOL CWnd::Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd,
                  UINT nID, CCreateContext* pContext) {
  // The rectangle becomes a position and a size: left 10 and right 110 give x 10 and width 100.
  // For a child window, Win32 reads the menu argument as the control id.
  return CreateEx(0, lpszClassName, lpszWindowName, dwStyle | WS_CHILD, rect.left, rect.top, rect.right - rect.left,
                  rect.bottom - rect.top, pParentWnd ? pParentWnd->m_hWnd : nullptr,
                  reinterpret_cast<HMENU>(static_cast<uintptr_t>(nID)), pContext);
}

BOOL CWnd::CreateEx(DWORD dwExStyle, LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle,
                    const RECT& rect, CWnd* pParentWnd, UINT nID, LPVOID lpParam) {
  return CreateEx(dwExStyle, lpszClassName, lpszWindowName, dwStyle, rect.left, rect.top, rect.right - rect.left,
                  rect.bottom - rect.top, pParentWnd ? pParentWnd->m_hWnd : nullptr,
                  reinterpret_cast<HMENU>(static_cast<uintptr_t>(nID)), lpParam);
}

BOOL CWnd::CreateEx(DWORD dwExStyle, LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, int x, int y,
                    int nWidth, int nHeight, HWND hWndParent, HMENU nIDorHMenu, LPVOID lpParam) {
  if (m_hWnd) return FALSE;  // already bound to a window
  CREATESTRUCT cs{};
  cs.dwExStyle = dwExStyle;
  cs.lpszClass = lpszClassName;
  cs.lpszName = lpszWindowName;
  cs.style = static_cast<LONG>(dwStyle);
  cs.x = x;
  cs.y = y;
  cs.cx = nWidth;
  cs.cy = nHeight;
  cs.hwndParent = hWndParent;
  cs.hMenu = nIDorHMenu;
  cs.hInstance = AfxGetInstanceHandle();
  cs.lpCreateParams = lpParam;
  if (!PreCreateWindow(cs)) {
    // PostNcDestroy runs on failed creation too, so an object that deletes itself there is not
    // leaked; after such a FALSE the caller must not touch it.
    PostNcDestroy();
    return FALSE;
  }
  // Our classes bind the window at its first message (WM_NCCREATE), so the
  // map sees its whole life; any other class is subclassed once it exists.
  const bool ours = IsOurClass(cs.lpszClass);
  auto& core = Core();
  // This creation may run inside another whose object is still waiting; that one is put back if no
  // message claims ours.
  CWnd* outer = core.pendingCreate;
  if (ours) core.pendingCreate = this;
  HWND hWnd = ::CreateWindowExA(cs.dwExStyle, cs.lpszClass, cs.lpszName, static_cast<DWORD>(cs.style), cs.x, cs.y,
                                cs.cx, cs.cy, cs.hwndParent, cs.hMenu, cs.hInstance, cs.lpCreateParams);
  // AfxWndProc empties the slot at the first message, so finding `this` still there means the
  // window never reached us. The test uses no members, as the object may already be deleted.
  bool bound = ours && core.pendingCreate != this;
  if (ours && !bound) core.pendingCreate = outer;
  if (!hWnd) {
    // A window that was bound is gone through OnNcDestroy, which ran PostNcDestroy.
    if (!bound) PostNcDestroy();
    return FALSE;
  }
  // Windows of our classes are bound by now; others are subclassed here, so messages sent during
  // their creation went only to their own procedure.
  if (m_hWnd == hWnd || SubclassWindow(hWnd)) return TRUE;
  ::DestroyWindow(hWnd);  // no wrapper could take it
  PostNcDestroy();
  return FALSE;
}

// ---- destruction -----------------------------------------------------------

BOOL CWnd::DestroyWindow() {
  HWND h = m_hWnd;
  if (!h) return FALSE;
  // Looked up before the call, because afterwards the object may no longer exist.
  const bool permanent = PermanentWnds().FindAny(h) == this;
  BOOL ok = ::DestroyWindow(h);
  // A permanent wrapper was detached by OnNcDestroy and may be deleted by now.
  if (!permanent && !::IsWindow(h)) {
    platform::mfc::ForgetTempWnd(h, this);
    m_hWnd = nullptr;
  }
  return ok;
}

void CWnd::PostNcDestroy() {}

void CWnd::OnNcDestroy() {
  CWinThread* thread = AfxGetThread();
  if (thread) {
    if (thread->m_pMainWnd == this) {
      thread->m_pMainWnd = nullptr;
      ::PostQuitMessage(0);  // the thread's loop ends with its main window
    }
    if (thread->m_pActiveWnd == this) thread->m_pActiveWnd = nullptr;
  }
  // Remembered because the old procedure may change the window's procedure during Default(); it is
  // put back below only if nothing changed.
  auto mine = reinterpret_cast<WNDPROC>(::GetWindowLongPtrA(m_hWnd, GWLP_WNDPROC));
  // Must come before Detach, since it needs both m_hWnd and m_pfnSuper.
  Default();
  if (m_pfnSuper && reinterpret_cast<WNDPROC>(::GetWindowLongPtrA(m_hWnd, GWLP_WNDPROC)) == mine)
    ::SetWindowLongPtrA(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
  m_pfnSuper = nullptr;
  Detach();
  PostNcDestroy();
}

// ---- the window procedure ------------------------------------------------------

LRESULT CALLBACK AfxWndProc(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam) {
  CWnd* pWnd = CWnd::FromHandlePermanent(hWnd);
  if (!pWnd) {
    auto& core = Core();
    if (core.pendingCreate) {
      pWnd = core.pendingCreate;
      // Emptied before Attach and the handlers run, so a window they create cannot claim the same
      // object.
      core.pendingCreate = nullptr;
      if (pWnd->Attach(hWnd))
        pWnd->PreSubclassWindow();
      else
        pWnd = nullptr;
    }
  }
  if (!pWnd) return ::DefWindowProcA(hWnd, nMsg, wParam, lParam);
  return AfxCallWndProc(pWnd, hWnd, nMsg, wParam, lParam);
}

LRESULT AfxCallWndProc(CWnd* pWnd, HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam) {
  auto& core = Core();
  // Messages nest: if a WM_CREATE handler causes a WM_SIZE, the inner call restores WM_CREATE on
  // its way out, so Default() in the outer handler still forwards the right message.
  MSG outer = core.current;
  core.current = MSG{hWnd, nMsg, wParam, lParam, 0, POINT{0, 0}};
  LRESULT result = 0;
  try {
    result = pWnd->WindowProc(nMsg, wParam, lParam);
  } catch (const std::exception& e) {
    // Nothing may unwind into the window layer: the message fails instead.
    std::fprintf(stderr, "mfc: message 0x%04X to window %p failed: %s\n", nMsg, static_cast<void*>(hWnd), e.what());
    // A -1 from WM_CREATE makes CreateWindowEx destroy the window and return null, so CreateEx
    // reports the failure.
    result = nMsg == WM_CREATE ? -1 : 0;
  } catch (...) {
    std::fprintf(stderr, "mfc: message 0x%04X to window %p failed\n", nMsg, static_cast<void*>(hWnd));
    result = nMsg == WM_CREATE ? -1 : 0;
  }
  // A WM_NCDESTROY handler that never reached CWnd::OnNcDestroy still leaves
  // the window unbound, and PostNcDestroy runs once.
  if (nMsg == WM_NCDESTROY && PermanentWnds().FindAny(hWnd) == pWnd) {
    pWnd->Detach();
    pWnd->PostNcDestroy();
  }
  core.current = outer;
  return result;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (!OnWndMsg(message, wParam, lParam, &result)) result = DefWindowProc(message, wParam, lParam);
  return result;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (m_pfnSuper) return ::CallWindowProcA(m_pfnSuper, m_hWnd, message, wParam, lParam);
  return ::DefWindowProcA(m_hWnd, message, wParam, lParam);
}

// Passes on the message as it arrived, not values a handler has changed, and makes sense only
// while a message is being handled.
LRESULT CWnd::Default() {
  const MSG& m = Core().current;
  return DefWindowProc(m.message, m.wParam, m.lParam);
}

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

// Asks from the target window upward, skipping windows without a permanent wrapper. hWndStop is
// itself asked before the walk ends; when it is null, the walk goes on until no parent is left.
BOOL CWnd::WalkPreTranslateTree(HWND hWndStop, MSG* pMsg) {
  for (HWND h = pMsg->hwnd; h; h = ::GetParent(h)) {
    CWnd* pWnd = FromHandlePermanent(h);
    if (pWnd && pWnd->PreTranslateMessage(pMsg)) return TRUE;
    if (h == hWndStop) break;
  }
  return FALSE;
}

// ---- data exchange ---------------------------------------------------------

void CWnd::DoDataExchange(CDataExchange*) {}

BOOL CWnd::UpdateData(BOOL bSaveAndValidate) {
  CDataExchange dx(this, bSaveAndValidate);
  DoDataExchange(&dx);
  return TRUE;
}

void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl) {
  // Data exchange can run many times, so a control that is already bound is skipped and only the
  // first pass subclasses it.
  if (rControl.m_hWnd || !pDX || !pDX->m_pDlgWnd) return;
  if (!rControl.SubclassDlgItem(static_cast<UINT>(nIDC), pDX->m_pDlgWnd))
    std::fprintf(stderr, "mfc: control %d cannot be bound\n", nIDC);
}
