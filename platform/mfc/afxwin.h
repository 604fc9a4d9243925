// The window part of the MFC substitute: command targets and their message
// maps, windows, user-interface threads, the application object and its
// start, and the GDI wrappers. Written over the platform layer's window and
// GDI calls; inside member functions the globals are called with `::`.
//
// Handle maps: a window, DC or GDI object attached to a wrapper (Attach,
// creation, subclassing) is found again by FromHandle/FromHandlePermanent: a
// window's on the thread that runs it, a DC's on the thread that attached it,
// a GDI object's from any thread. FromHandle of any other handle (or on
// another thread) makes a temporary wrapper that belongs to the calling
// thread and is deleted when that thread's loop goes idle
// (CWinThread::OnIdle), so it must not be kept across messages.
#pragma once

#include "platform/gdi/gdi.h"
#include "platform/kernel/kernel.h"
#include "platform/mfc/afx.h"
#include "platform/user/cursor.h"
#include "platform/user/dialog.h"
#include "platform/user/msgbox.h"
#include "platform/user/notify.h"
#include "platform/user/user.h"

class CCmdTarget;
class CWnd;
class CDC;
class CWinThread;
class CWinApp;
class CGdiObject;
class CPen;
class CBrush;
class CBitmap;
class CRgn;
class CFont;
class CDataExchange;
class CMenu;
struct CCreateContext;  // the document/view layer's creation context
class CDocTemplate;

// Marks message handlers in class declarations; expands to nothing.
#define afx_msg

// ===========================================================================
// Message maps

// The one old message number under which every WM_CTLCOLOR... message is
// mapped (ON_WM_CTLCOLOR); the handler gets the control kind.
constexpr UINT WM_CTLCOLOR = 0x0019;
// Reflected notifications are mapped under WM_REFLECT_BASE + the message.
constexpr UINT WM_REFLECT_BASE = 0xBC00;
// The notification code of a menu or accelerator command.
constexpr UINT CN_COMMAND = 0;

typedef void (CCmdTarget::*AFX_PMSG)();

// A handler is stored in the entry's generic slot and converted back to its
// own shape, and only that shape, when it is called.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpragmas"
#pragma GCC diagnostic ignored "-Wcast-function-type"
template <class Fn>
inline AFX_PMSG AfxToPmsg(Fn fn) {
  return reinterpret_cast<AFX_PMSG>(fn);
}
template <class Fn>
inline Fn AfxFromPmsg(AFX_PMSG pfn) {
  return reinterpret_cast<Fn>(pfn);
}
#pragma GCC diagnostic pop

// How a map entry's handler is called: one value per handler shape.
enum AfxSig : UINT_PTR {
  AfxSig_end = 0,
  // window messages (OnWndMsg)
  AfxSig_vv,             // void ()
  AfxSig_create,         // int (LPCREATESTRUCT)
  AfxSig_timer,          // void (UINT_PTR)
  AfxSig_size,           // void (UINT, int, int)
  AfxSig_move,           // void (int, int)
  AfxSig_erase,          // BOOL (CDC*)
  AfxSig_winpos,         // void (WINDOWPOS*)
  AfxSig_setcursor,      // BOOL (CWnd*, UINT, UINT)
  AfxSig_mouse,          // void (UINT, CPoint)
  AfxSig_wheel,          // BOOL (UINT, short, CPoint)
  AfxSig_key,            // void (UINT, UINT, UINT)
  AfxSig_focus,          // void (CWnd*)
  AfxSig_activate,       // void (UINT, CWnd*, BOOL)
  AfxSig_enable,         // void (BOOL)
  AfxSig_dlgcode,        // UINT ()
  AfxSig_showwindow,     // void (BOOL, UINT)
  AfxSig_mouseactivate,  // int (CWnd*, UINT, UINT)
  AfxSig_ctlcolor,       // HBRUSH (CDC*, CWnd*, UINT)
  AfxSig_copydata,       // BOOL (CWnd*, COPYDATASTRUCT*)
  AfxSig_contextmenu,    // void (CWnd*, CPoint)
  AfxSig_lwl,            // LRESULT (WPARAM, LPARAM): ON_MESSAGE
  AfxSig_thread,         // void (WPARAM, LPARAM) of a CWinThread: ON_THREAD_MESSAGE
  // commands and notifications (OnCmdMsg, reflection)
  AfxSig_cmd,            // void ()
  AfxSig_cmd_ex,         // BOOL (): FALSE lets the parent handle it too
  AfxSig_cmd_range,      // void (UINT id)
  AfxSig_notify,         // void (NMHDR*, LRESULT*)
  AfxSig_notify_ex,      // BOOL (NMHDR*, LRESULT*): FALSE lets the parent handle it too
  AfxSig_ctlcolor_reflect,  // HBRUSH (CDC*, UINT): NULL lets the parent colour the control
  AfxSig_drawitem,          // void (int, LPDRAWITEMSTRUCT)
  AfxSig_measureitem,       // void (int, LPMEASUREITEMSTRUCT)
};

struct AFX_MSGMAP_ENTRY {
  UINT nMessage;  // the message, WM_COMMAND/WM_NOTIFY for commands, + WM_REFLECT_BASE when reflected
  UINT nCode;     // notification code (16 bits) of commands and notifications, else 0
  UINT nID;       // first and last control or command id, else 0
  UINT nLastID;
  UINT_PTR nSig;  // an AfxSig
  AFX_PMSG pfn;
};

// A class's own table and the map of the ancestor it names as its base.
struct AFX_MSGMAP {
  const AFX_MSGMAP* (*pfnGetBaseMap)();
  const AFX_MSGMAP_ENTRY* lpEntries;
};

// Filled instead of calling the handler when OnCmdMsg is asked who would handle a command.
struct AFX_CMDHANDLERINFO {
  CCmdTarget* pTarget;
  AFX_PMSG pmf;
};

// pExtra of OnCmdMsg for WM_NOTIFY entries.
struct AFX_NOTIFY {
  LRESULT* pResult;
  NMHDR* pNMHDR;
};

// In the class body (it leaves the access at protected, as MFC does).
#define DECLARE_MESSAGE_MAP()                   \
 protected:                                     \
  static const AFX_MSGMAP* GetThisMessageMap(); \
  const AFX_MSGMAP* GetMessageMap() const override;

// The table of theClass; lookups continue in the map of baseClass, which may
// be any ancestor (naming a grandparent skips the parent's entries).
#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                         \
  const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); }    \
  const AFX_MSGMAP* theClass::GetThisMessageMap() {                                    \
    using ThisClass [[maybe_unused]] = theClass;                                       \
    using TheBaseClass [[maybe_unused]] = baseClass;                                   \
    static const AFX_MSGMAP_ENTRY mjMessageEntries[] = {
#define END_MESSAGE_MAP()                                                              \
  {0, 0, 0, 0, AfxSig_end, nullptr}                                                    \
  }                                                                                    \
  ;                                                                                    \
  static const AFX_MSGMAP mjMessageMap = {&TheBaseClass::GetThisMessageMap, &mjMessageEntries[0]}; \
  return &mjMessageMap;                                                                \
  }

#include "platform/mfc/afxmsg.h"

// ===========================================================================
// Command targets

class CCmdTarget : public CObject {
  DECLARE_DYNAMIC(CCmdTarget)

 public:
  CCmdTarget() = default;

  // Commands (nCode = notification code, CN_COMMAND for menus) and, with
  // MAKELONG(code, WM_NOTIFY), notifications: TRUE when an entry of this
  // object's map handled it (or, with pHandlerInfo, would handle it).
  virtual BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo);

  // The process-wide wait cursor: shown over every window while any caller holds it.
  void BeginWaitCursor() { platform::BeginWaitCursor(); }
  void EndWaitCursor() { platform::EndWaitCursor(); }
  // The wait cursor shows whenever it is held, so there is nothing to bring back.
  void RestoreWaitCursor() {}

  // The first entry of the map chain for the message, code and id, or null.
  static const AFX_MSGMAP_ENTRY* FindMessageEntry(const AFX_MSGMAP* pMap, UINT nMsg, UINT nCode, UINT nID);

 protected:
  static const AFX_MSGMAP* GetThisMessageMap();
  virtual const AFX_MSGMAP* GetMessageMap() const;
};

// Holds the wait cursor for its lifetime.
class CWaitCursor {
 public:
  CWaitCursor() { platform::BeginWaitCursor(); }
  ~CWaitCursor() { platform::EndWaitCursor(); }
  CWaitCursor(const CWaitCursor&) = delete;
  CWaitCursor& operator=(const CWaitCursor&) = delete;
  void Restore() {}
};

// ===========================================================================
// Windows

class CWnd : public CCmdTarget {
  DECLARE_DYNCREATE(CWnd)

 public:
  CWnd() = default;
  ~CWnd() override;

  HWND m_hWnd = nullptr;
  operator HWND() const { return m_hWnd; }
  HWND GetSafeHwnd() const { return m_hWnd; }

  // Stand-ins for HWND_TOP, HWND_BOTTOM, HWND_TOPMOST and HWND_NOTOPMOST in SetWindowPos.
  static const CWnd wndTop;
  static const CWnd wndBottom;
  static const CWnd wndTopMost;
  static const CWnd wndNoTopMost;

  // ---- handle map ----
  static CWnd* FromHandle(HWND hWnd);           // null for null; else permanent or temporary
  static CWnd* FromHandlePermanent(HWND hWnd);  // null unless attached
  BOOL Attach(HWND hWndNew);                    // FALSE for null or an attached handle
  HWND Detach();

  // Takes over the window's messages (its procedure becomes the MFC one and
  // the old one answers Default); PreSubclassWindow runs first.
  BOOL SubclassWindow(HWND hWnd);
  BOOL SubclassDlgItem(UINT nID, CWnd* pParent);
  HWND UnsubclassWindow();

  // ---- creation and destruction ----
  // A child window (WS_CHILD added) with the id, in the parent's client coordinates.
  virtual BOOL Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                      CWnd* pParentWnd, UINT nID, CCreateContext* pContext = nullptr);
  // The window is bound to this object from its first message when the class
  // is one of ours (AfxRegisterWndClass, or no class: "AfxWnd"); a window of
  // any other class is subclassed right after it was made. On failure a heap
  // object may already have deleted itself (PostNcDestroy).
  virtual BOOL CreateEx(DWORD dwExStyle, LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, int x,
                        int y, int nWidth, int nHeight, HWND hWndParent, HMENU nIDorHMenu, LPVOID lpParam = nullptr);
  BOOL CreateEx(DWORD dwExStyle, LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                CWnd* pParentWnd, UINT nID, LPVOID lpParam = nullptr);
  // After it returns, a heap object that deletes itself in PostNcDestroy is gone.
  virtual BOOL DestroyWindow();

  // ---- overridables ----
  virtual BOOL PreCreateWindow(CREATESTRUCT& cs);
  virtual void PreSubclassWindow();
  // TRUE: the message was handled and is neither translated nor dispatched.
  virtual BOOL PreTranslateMessage(MSG* pMsg);
  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  // The window's procedure before subclassing, else the default procedure.
  virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  // Dispatches through the message map; FALSE when no entry handled it.
  virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
  // WM_COMMAND: reflection to the control first, then this window's map.
  virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
  // WM_NOTIFY: reflection to the control first, then this window's map.
  virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult);
  // A control's share of its parent's WM_COMMAND, WM_NOTIFY and WM_CTLCOLOR...
  // messages; TRUE when the control handled it and the parent must not.
  virtual BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
  // Runs after WM_NCDESTROY, once the window is detached; heap-allocated windows delete themselves here.
  virtual void PostNcDestroy();
  virtual void DoDataExchange(CDataExchange* pDX);

  BOOL UpdateData(BOOL bSaveAndValidate = TRUE);
  // The current message of this thread, answered by DefWindowProc.
  LRESULT Default();
  // Reflection through the control's reflected map entries (ON_..._REFLECT).
  BOOL ReflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
  static BOOL ReflectLastMsg(HWND hWndChild, LRESULT* pResult = nullptr);
  BOOL SendChildNotifyLastMsg(LRESULT* pResult = nullptr);
  // PreTranslateMessage of the target window, then of its parents (and
  // owners) up to and including hWndStop; TRUE once one handled it.
  static BOOL WalkPreTranslateTree(HWND hWndStop, MSG* pMsg);

  // ---- wrappers of the window layer ----
  DWORD GetStyle() const { return static_cast<DWORD>(::GetWindowLongPtrA(m_hWnd, GWL_STYLE)); }
  DWORD GetExStyle() const { return static_cast<DWORD>(::GetWindowLongPtrA(m_hWnd, GWL_EXSTYLE)); }
  // TRUE when the style changed; nFlags (SWP_...) then also repositions with them.
  BOOL ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT nFlags = 0);
  BOOL ModifyStyleEx(DWORD dwRemove, DWORD dwAdd, UINT nFlags = 0);
  int GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
  int SetDlgCtrlID(int nID) {
    return static_cast<int>(::SetWindowLongPtrA(m_hWnd, GWLP_ID, static_cast<LONG_PTR>(nID)));
  }

  void SetWindowText(LPCTSTR lpszString) { ::SetWindowTextA(m_hWnd, lpszString); }
  int GetWindowText(LPTSTR lpszStringBuf, int nMaxCount) const {
    return ::GetWindowTextA(m_hWnd, lpszStringBuf, nMaxCount);
  }
  void GetWindowText(CString& rString) const;
  int GetWindowTextLength() const { return ::GetWindowTextLengthA(m_hWnd); }

  CWnd* GetParent() const { return FromHandle(::GetParent(m_hWnd)); }
  CWnd* GetTopLevelParent() const;
  CWnd* GetWindow(UINT nCmd) const { return FromHandle(::GetWindow(m_hWnd, nCmd)); }
  CWnd* GetDlgItem(int nID) const { return FromHandle(::GetDlgItem(m_hWnd, nID)); }
  void GetDlgItem(int nID, HWND* phWnd) const { *phWnd = ::GetDlgItem(m_hWnd, nID); }
  BOOL IsChild(const CWnd* pWnd) const { return pWnd && ::IsChild(m_hWnd, pWnd->m_hWnd); }
  static CWnd* GetDesktopWindow() { return FromHandle(::GetDesktopWindow()); }
  static CWnd* GetForegroundWindow() { return FromHandle(::GetForegroundWindow()); }
  static CWnd* GetActiveWindow() { return FromHandle(::GetActiveWindow()); }
  static CWnd* WindowFromPoint(POINT point) { return FromHandle(::WindowFromPoint(point)); }
  // The top-level window above pParent (or the main window) that a dialog should be owned by.
  static CWnd* GetSafeOwner(CWnd* pParent = nullptr, HWND* pWndTop = nullptr);

  void GetWindowRect(LPRECT lpRect) const { ::GetWindowRect(m_hWnd, lpRect); }
  void GetClientRect(LPRECT lpRect) const { ::GetClientRect(m_hWnd, lpRect); }
  void ClientToScreen(LPPOINT lpPoint) const { ::ClientToScreen(m_hWnd, lpPoint); }
  void ClientToScreen(LPRECT lpRect) const;
  void ScreenToClient(LPPOINT lpPoint) const { ::ScreenToClient(m_hWnd, lpPoint); }
  void ScreenToClient(LPRECT lpRect) const;
  void MapWindowPoints(CWnd* pwndTo, LPPOINT lpPoint, UINT nCount) const {
    ::MapWindowPoints(m_hWnd, pwndTo ? pwndTo->m_hWnd : nullptr, lpPoint, nCount);
  }
  void MapWindowPoints(CWnd* pwndTo, LPRECT lpRect) const {
    ::MapWindowPoints(m_hWnd, pwndTo ? pwndTo->m_hWnd : nullptr, reinterpret_cast<LPPOINT>(lpRect), 2);
  }

  void MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint = TRUE) {
    ::MoveWindow(m_hWnd, x, y, nWidth, nHeight, bRepaint);
  }
  void MoveWindow(LPCRECT lpRect, BOOL bRepaint = TRUE) {
    MoveWindow(lpRect->left, lpRect->top, lpRect->right - lpRect->left, lpRect->bottom - lpRect->top, bRepaint);
  }
  BOOL SetWindowPos(const CWnd* pWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags) {
    return ::SetWindowPos(m_hWnd, pWndInsertAfter ? pWndInsertAfter->m_hWnd : nullptr, x, y, cx, cy, nFlags);
  }
  // Centres over the owner (a child: over the parent's client area), else
  // over the work area, and keeps the window inside the work area.
  void CenterWindow(CWnd* pAlternateOwner = nullptr);
  void BringWindowToTop() { ::SetWindowPos(m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }

  BOOL ShowWindow(int nCmdShow) { return ::ShowWindow(m_hWnd, nCmdShow); }
  BOOL IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
  BOOL IsIconic() const { return ::IsIconic(m_hWnd); }
  BOOL IsZoomed() const { return ::IsZoomed(m_hWnd); }
  BOOL EnableWindow(BOOL bEnable = TRUE) { return ::EnableWindow(m_hWnd, bEnable); }
  BOOL IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
  BOOL SetForegroundWindow() { return ::SetForegroundWindow(m_hWnd); }
  // Focus and capture; each gives the window that had it (a temporary when not attached).
  CWnd* SetFocus() { return FromHandle(::SetFocus(m_hWnd)); }
  static CWnd* GetFocus() { return FromHandle(::GetFocus()); }
  CWnd* SetCapture() { return FromHandle(::SetCapture(m_hWnd)); }
  static CWnd* GetCapture() { return FromHandle(::GetCapture()); }

  void Invalidate(BOOL bErase = TRUE) { ::InvalidateRect(m_hWnd, nullptr, bErase); }
  void InvalidateRect(LPCRECT lpRect, BOOL bErase = TRUE) { ::InvalidateRect(m_hWnd, lpRect, bErase); }
  void ValidateRect(LPCRECT lpRect) { ::ValidateRect(m_hWnd, lpRect); }
  BOOL GetUpdateRect(LPRECT lpRect, BOOL bErase = FALSE) { return ::GetUpdateRect(m_hWnd, lpRect, bErase); }
  void UpdateWindow() { ::UpdateWindow(m_hWnd); }
  // Temporary DC wrappers; give them back with ReleaseDC.
  CDC* GetDC();
  CDC* GetWindowDC();
  int ReleaseDC(CDC* pDC);

  // WM_SETFONT/WM_GETFONT: the window (a control) keeps the handle, not the wrapper.
  void SetFont(CFont* pFont, BOOL bRedraw = TRUE);
  CFont* GetFont() const;

  UINT_PTR SetTimer(UINT_PTR nIDEvent, UINT nElapse, TIMERPROC lpfnTimer = nullptr) {
    return ::SetTimer(m_hWnd, nIDEvent, nElapse, lpfnTimer);
  }
  BOOL KillTimer(UINT_PTR nIDEvent) { return ::KillTimer(m_hWnd, nIDEvent); }

  // Menus (platform/mfc/afx_menu.h): wrappers are temporaries unless attached.
  CMenu* GetMenu() const;
  BOOL SetMenu(CMenu* pMenu);
  CMenu* GetSystemMenu(BOOL bRevert) const;
  void DrawMenuBar();

  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const {
    return ::SendMessageA(m_hWnd, message, wParam, lParam);
  }
  BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const {
    return ::PostMessageA(m_hWnd, message, wParam, lParam);
  }

  // ---- dialog items and the dialog manager (platform/mfc/afx_dialog.cpp) ----
  void SetDlgItemText(int nID, LPCTSTR lpszString) { ::SetDlgItemTextA(m_hWnd, nID, lpszString); }
  int GetDlgItemText(int nID, LPTSTR lpStr, int nMaxCount) const {
    return static_cast<int>(::GetDlgItemTextA(m_hWnd, nID, lpStr, nMaxCount));
  }
  int GetDlgItemText(int nID, CString& rString) const;
  void SetDlgItemInt(int nID, UINT nValue, BOOL bSigned = TRUE) { ::SetDlgItemInt(m_hWnd, nID, nValue, bSigned); }
  UINT GetDlgItemInt(int nID, BOOL* lpTrans = nullptr, BOOL bSigned = TRUE) const {
    return ::GetDlgItemInt(m_hWnd, nID, lpTrans, bSigned);
  }
  void CheckDlgButton(int nIDButton, UINT nCheck) { ::CheckDlgButton(m_hWnd, nIDButton, nCheck); }
  UINT IsDlgButtonChecked(int nIDButton) const { return ::IsDlgButtonChecked(m_hWnd, nIDButton); }
  LRESULT SendDlgItemMessage(int nID, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const {
    return ::SendDlgItemMessageA(m_hWnd, nID, message, wParam, lParam);
  }
  CWnd* GetNextDlgTabItem(CWnd* pWndCtl, BOOL bPrevious = FALSE) const {
    return FromHandle(::GetNextDlgTabItem(m_hWnd, pWndCtl ? pWndCtl->m_hWnd : nullptr, bPrevious));
  }
  BOOL IsDialogMessage(LPMSG lpMsg) { return ::IsDialogMessageA(m_hWnd, lpMsg); }
  // This window made from a dialog template (form views, dialogs): bound to
  // this object from its first message, the template's controls created.
  // A missing template gives FALSE; a failed creation may already have
  // deleted a heap object (PostNcDestroy), as with CreateEx.
  BOOL CreateDlg(LPCTSTR lpszTemplateName, CWnd* pParentWnd);
  BOOL CreateDlgIndirect(const platform::DialogTemplate* lpDialogTemplate, CWnd* pParentWnd);

 protected:
  // Keyboard and mouse messages go to the dialog manager (IsDialogMessage).
  BOOL PreTranslateInput(LPMSG lpMsg);

 public:

 protected:
  // The default handlers: each answers through Default() unless noted.
  afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
  afx_msg void OnDestroy();
  // Ends the thread's loop when this is its main window, detaches, then PostNcDestroy.
  afx_msg void OnNcDestroy();
  afx_msg void OnClose();
  afx_msg void OnTimer(UINT_PTR nIDEvent);
  afx_msg void OnSize(UINT nType, int cx, int cy);
  afx_msg void OnMove(int x, int y);
  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC* pDC);
  afx_msg void OnWindowPosChanging(WINDOWPOS* lpwndpos);
  afx_msg void OnWindowPosChanged(WINDOWPOS* lpwndpos);
  afx_msg BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message);
  afx_msg void OnMouseMove(UINT nFlags, CPoint point);
  afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
  afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
  afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point);
  afx_msg void OnRButtonDown(UINT nFlags, CPoint point);
  afx_msg void OnRButtonUp(UINT nFlags, CPoint point);
  afx_msg void OnRButtonDblClk(UINT nFlags, CPoint point);
  afx_msg void OnMButtonDown(UINT nFlags, CPoint point);
  afx_msg void OnMButtonUp(UINT nFlags, CPoint point);
  afx_msg BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt);
  afx_msg void OnMouseLeave();
  afx_msg void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
  afx_msg void OnKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags);
  afx_msg void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags);
  afx_msg void OnSetFocus(CWnd* pOldWnd);
  afx_msg void OnKillFocus(CWnd* pNewWnd);
  afx_msg void OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized);
  afx_msg void OnEnable(BOOL bEnable);
  afx_msg void OnCancelMode();
  afx_msg UINT OnGetDlgCode();
  afx_msg void OnSysColorChange();
  afx_msg void OnShowWindow(BOOL bShow, UINT nStatus);
  afx_msg int OnMouseActivate(CWnd* pDesktopWnd, UINT nHitTest, UINT message);
  // Reflects to the control first (ON_WM_CTLCOLOR_REFLECT), else Default.
  afx_msg HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor);
  afx_msg BOOL OnCopyData(CWnd* pWnd, COPYDATASTRUCT* pCopyDataStruct);
  afx_msg void OnContextMenu(CWnd* pWnd, CPoint pos);
  // Menu items go to the attached CMenu's DrawItem/MeasureItem, control items to the control.
  afx_msg void OnDrawItem(int nIDCtl, LPDRAWITEMSTRUCT lpDrawItemStruct);
  afx_msg void OnMeasureItem(int nIDCtl, LPMEASUREITEMSTRUCT lpMeasureItemStruct);

  explicit CWnd(HWND hWnd) : m_hWnd(hWnd) {}

  WNDPROC m_pfnSuper = nullptr;  // the procedure a subclassed window had

 private:
  friend LRESULT AfxCallWndProc(CWnd* pWnd, HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam);
  LRESULT DispatchWindowMessage(const AFX_MSGMAP_ENTRY* pEntry, UINT message, WPARAM wParam, LPARAM lParam);
  BOOL ReflectCommand(WPARAM wParam, LPARAM lParam, LRESULT* pResult);
  BOOL ReflectNotify(LPARAM lParam, LRESULT* pResult);
  BOOL ReflectCtlColor(UINT message, WPARAM wParam, LRESULT* pResult);

  DECLARE_MESSAGE_MAP()
};

// The window procedure of every class registered by this layer; windows it
// does not know go to DefWindowProcA.
LRESULT CALLBACK AfxWndProc(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam);
// Runs one message through pWnd->WindowProc as the thread's current message.
LRESULT AfxCallWndProc(CWnd* pWnd, HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam);
// The next window of one of our classes created on this thread is bound to pWnd
// from its first message. Unhook returns FALSE when the window never came.
void AfxHookWindowCreate(CWnd* pWnd);
BOOL AfxUnhookWindowCreate();
// A window class of ours with these attributes (registered once); its name
// stays valid for the process. Null when the class cannot be registered.
LPCTSTR AfxRegisterWndClass(UINT nClassStyle, HCURSOR hCursor = nullptr, HBRUSH hbrBackground = nullptr,
                            HICON hIcon = nullptr);

// DoDataExchange's context: which window, and which way the data goes.
class CDataExchange {
 public:
  CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate) : m_bSaveAndValidate(bSaveAndValidate), m_pDlgWnd(pDlgWnd) {}
  BOOL m_bSaveAndValidate;
  CWnd* m_pDlgWnd;
};
// Binds rControl to the dialog item nIDC (subclassing it) the first time.
void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl);

// ===========================================================================
// Threads

typedef UINT (*AFX_THREADPROC)(LPVOID);
struct AfxThreadStart;

// A thread with a message loop (made by run-time class) or a worker running
// one function. The new thread has its message queue when CreateThread and
// AfxBeginThread return. With m_bAutoDelete (the default) the object deletes
// itself when the thread ends; an owner that wants to wait for the thread
// and delete the object itself clears it before the thread can end (create
// suspended, or make the object and call CreateThread).
class CWinThread : public CCmdTarget {
  DECLARE_DYNAMIC(CWinThread)

 public:
  CWinThread() = default;
  CWinThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam);
  ~CWinThread() override;

  // CREATE_SUSPENDED holds the new thread before InitInstance until ResumeThread.
  BOOL CreateThread(DWORD dwCreateFlags = 0, UINT nStackSize = 0, LPSECURITY_ATTRIBUTES lpSecurityAttrs = nullptr);
  DWORD ResumeThread();  // 1 when the thread was held, else 0
  BOOL SetThreadPriority(int nPriority);  // accepted; priorities are not used
  int GetThreadPriority() const { return m_nPriority; }
  BOOL PostThreadMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return ::PostThreadMessageA(m_nThreadID, message, wParam, lParam);
  }
  operator HANDLE() const { return m_hThread; }

  // The thread's main window, or null.
  virtual CWnd* GetMainWnd();
  // FALSE (the base): the thread runs ExitInstance and ends without a loop.
  virtual BOOL InitInstance();
  // The loop: OnIdle while nothing waits, PreTranslateMessage before each
  // dispatch; WM_QUIT ends it through ExitInstance.
  virtual int Run();
  // Thread messages (ON_THREAD_MESSAGE), then the target window and its parents up to the main window.
  virtual BOOL PreTranslateMessage(MSG* pMsg);
  virtual BOOL PumpMessage();  // FALSE on WM_QUIT
  // lCount 0: nothing yet, TRUE; from 1: frees this thread's temporary wrappers, FALSE.
  virtual BOOL OnIdle(LONG lCount);
  virtual BOOL IsIdleMessage(MSG* pMsg);
  virtual int ExitInstance();  // the WM_QUIT code
  virtual void Delete();       // deletes the object when m_bAutoDelete

  CWnd* m_pMainWnd = nullptr;
  CWnd* m_pActiveWnd = nullptr;
  BOOL m_bAutoDelete = TRUE;
  HANDLE m_hThread = nullptr;  // signalled when the thread has ended; closed by the destructor
  DWORD m_nThreadID = 0;
  MSG m_msgCur{};
  LPVOID m_pThreadParams = nullptr;
  AFX_THREADPROC m_pfnThreadProc = nullptr;

 private:
  int m_nPriority = THREAD_PRIORITY_NORMAL;
  POINT m_ptLastMouse{-1, -1};
  UINT m_nLastMouseMsg = 0;
  AfxThreadStart* m_pHeldStart = nullptr;  // set while created suspended

  DECLARE_MESSAGE_MAP()
};

CWinThread* AfxBeginThread(CRuntimeClass* pThreadClass, int nPriority = THREAD_PRIORITY_NORMAL, UINT nStackSize = 0,
                           DWORD dwCreateFlags = 0, LPSECURITY_ATTRIBUTES lpSecurityAttrs = nullptr);
CWinThread* AfxBeginThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam, int nPriority = THREAD_PRIORITY_NORMAL,
                           UINT nStackSize = 0, DWORD dwCreateFlags = 0,
                           LPSECURITY_ATTRIBUTES lpSecurityAttrs = nullptr);
// Ends the calling thread's loop with nExitCode: the loop stops as soon as the
// current message handler returns (ExitInstance does not run), and with
// bDelete the thread object is then deleted if m_bAutoDelete. The caller
// returns from its handler right after this call.
void AfxEndThread(UINT nExitCode, BOOL bDelete = TRUE);
// The CWinThread of the calling thread (the application on the main thread), or null.
CWinThread* AfxGetThread();
// The calling thread's main window, or null.
CWnd* AfxGetMainWnd();

// ===========================================================================
// The application

constexpr UINT ID_FILE_NEW = 0xE100;

// What the command line asks the application to do at start.
class CCommandLineInfo : public CObject {
 public:
  enum { FileNew, FileOpen, FilePrint, FilePrintTo, FileDDE, AppRegister, AppUnregister, FileNothing = -1 };

  CCommandLineInfo() = default;
  // One parameter: flags ("/x" or "-x") without their sign; the first plain
  // parameter is the file name; after the last, a file name means FileOpen.
  virtual void ParseParam(const char* pszParam, BOOL bFlag, BOOL bLast);

  BOOL m_bShowSplash = TRUE;
  BOOL m_bRunEmbedded = FALSE;
  BOOL m_bRunAutomated = FALSE;
  int m_nShellCommand = FileNew;
  CString m_strFileName;
};

// The process's one application object: a global of a class derived from
// CWinApp. The program's entry (AfxWinMain, called by the main in
// platform/mfc/winmain.cpp) runs InitInstance, then Run, or ExitInstance when
// InitInstance failed.
class CWinApp : public CWinThread {
  DECLARE_DYNAMIC(CWinApp)

 public:
  explicit CWinApp(LPCTSTR lpszAppName = nullptr);
  ~CWinApp() override;

  virtual BOOL InitApplication();
  BOOL InitInstance() override;  // TRUE
  // Quits at once when InitInstance made no main window.
  int Run() override;
  int ExitInstance() override;

  // Splits the command line (blanks separate, double quotes group) into ParseParam calls.
  void ParseCommandLine(CCommandLineInfo& rCmdInfo);
  // FileNew: the application's ID_FILE_NEW command or OnFileNew, and FALSE
  // unless that made a main window. FileNothing: TRUE. Others: FALSE.
  BOOL ProcessShellCommand(CCommandLineInfo& rCmdInfo);
  BOOL Enable3dControls() { return TRUE; }
  // Keeps the template (deleted at exit); FileNew opens a document of the first one added.
  void AddDocTemplate(CDocTemplate* pTemplate);
  // A shared system cursor (IDC_ARROW, IDC_HAND, ...).
  HCURSOR LoadStandardCursor(LPCTSTR lpszCursorName) const { return ::LoadCursorA(nullptr, lpszCursorName); }

  HINSTANCE m_hInstance = nullptr;
  HINSTANCE m_hPrevInstance = nullptr;
  LPTSTR m_lpCmdLine = nullptr;
  int m_nCmdShow = SW_SHOWNORMAL;
  LPCTSTR m_pszAppName = nullptr;  // AfxWinInit names an application given none
  LPCTSTR m_pszExeName = nullptr;  // the program's file name without its extension, from AfxWinInit
  // What AfxWinInit does for the application: m_pszExeName, and an
  // m_pszAppName left null becomes string AFX_IDS_APP_TITLE, else m_pszExeName.
  void SetCurrentHandles();

 protected:
  // Creates a new document through the handler the document layer installs
  // (AfxSetFileNewHandler); nothing without one.
  afx_msg void OnFileNew();

  DECLARE_MESSAGE_MAP()

 private:
  CString m_strExeName, m_strAppName;  // what the two names point at once made here
};

// The string resource naming an application constructed without a name.
constexpr UINT AFX_IDS_APP_TITLE = 0xE000;

CWinApp* AfxGetApp();
// The program's module: it holds the built-in resources.
HINSTANCE AfxGetInstanceHandle();
HINSTANCE AfxGetResourceHandle();
// Accepted: no control containers exist.
void AfxEnableControlContainer();
// The start of the program as WinMain would do it; returns the exit code.
int AfxWinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPTSTR lpCmdLine, int nCmdShow);
BOOL AfxWinInit(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPTSTR lpCmdLine, int nCmdShow);
// The document layer's part of CWinApp::OnFileNew.
typedef void (*AFX_FILENEW_HANDLER)(CWinApp* pApp);
void AfxSetFileNewHandler(AFX_FILENEW_HANDLER pfn);

// ===========================================================================
// GDI wrappers. Objects made through a wrapper (Create..., Attach) are
// deleted with it; temporary wrappers from FromHandle never delete anything.

class CGdiObject : public CObject {
  DECLARE_DYNAMIC(CGdiObject)

 public:
  CGdiObject() = default;
  ~CGdiObject() override;

  HGDIOBJ m_hObject = nullptr;
  operator HGDIOBJ() const { return m_hObject; }
  HGDIOBJ GetSafeHandle() const { return m_hObject; }

  static CGdiObject* FromHandle(HGDIOBJ hObject);
  BOOL Attach(HGDIOBJ hObject);
  HGDIOBJ Detach();
  BOOL DeleteObject();  // FALSE while the object is selected into a DC
  BOOL CreateStockObject(int nIndex);
  int GetObject(int nCount, LPVOID lpObject) const { return ::GetObjectA(m_hObject, nCount, lpObject); }
};

class CPen : public CGdiObject {
  DECLARE_DYNAMIC(CPen)

 public:
  CPen() = default;
  CPen(int nPenStyle, int nWidth, COLORREF crColor) { CreatePen(nPenStyle, nWidth, crColor); }
  static CPen* FromHandle(HPEN hPen);
  BOOL CreatePen(int nPenStyle, int nWidth, COLORREF crColor) {
    return Attach(::CreatePen(nPenStyle, nWidth, crColor));
  }
  operator HPEN() const { return static_cast<HPEN>(m_hObject); }
};

class CBrush : public CGdiObject {
  DECLARE_DYNAMIC(CBrush)

 public:
  CBrush() = default;
  explicit CBrush(COLORREF crColor) { CreateSolidBrush(crColor); }
  static CBrush* FromHandle(HBRUSH hBrush);
  BOOL CreateSolidBrush(COLORREF crColor) { return Attach(::CreateSolidBrush(crColor)); }
  operator HBRUSH() const { return static_cast<HBRUSH>(m_hObject); }
};

class CBitmap : public CGdiObject {
  DECLARE_DYNAMIC(CBitmap)

 public:
  CBitmap() = default;
  static CBitmap* FromHandle(HBITMAP hBitmap);
  BOOL CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitcount, const void* lpBits) {
    return Attach(::CreateBitmap(nWidth, nHeight, nPlanes, nBitcount, lpBits));
  }
  BOOL CreateCompatibleBitmap(CDC* pDC, int nWidth, int nHeight);
  int GetBitmap(BITMAP* pBitMap) const { return GetObject(sizeof(BITMAP), pBitMap); }
  DWORD SetBitmapBits(DWORD dwCount, const void* lpBits) {
    return static_cast<DWORD>(::SetBitmapBits(static_cast<HBITMAP>(m_hObject), dwCount, lpBits));
  }
  operator HBITMAP() const { return static_cast<HBITMAP>(m_hObject); }
};

class CRgn : public CGdiObject {
  DECLARE_DYNAMIC(CRgn)

 public:
  CRgn() = default;
  static CRgn* FromHandle(HRGN hRgn);
  BOOL CreateRectRgn(int x1, int y1, int x2, int y2) { return Attach(::CreateRectRgn(x1, y1, x2, y2)); }
  BOOL CreateRectRgnIndirect(LPCRECT lpRect) {
    return CreateRectRgn(lpRect->left, lpRect->top, lpRect->right, lpRect->bottom);
  }
  operator HRGN() const { return static_cast<HRGN>(m_hObject); }
};

class CFont : public CGdiObject {
  DECLARE_DYNAMIC(CFont)

 public:
  CFont() = default;
  static CFont* FromHandle(HFONT hFont);
  BOOL CreateFontIndirect(const LOGFONT* lpLogFont) { return Attach(::CreateFontIndirectA(lpLogFont)); }
  BOOL CreateFont(int nHeight, int nWidth, int nEscapement, int nOrientation, int nWeight, BYTE bItalic,
                  BYTE bUnderline, BYTE cStrikeOut, BYTE nCharSet, BYTE nOutPrecision, BYTE nClipPrecision,
                  BYTE nQuality, BYTE nPitchAndFamily, LPCTSTR lpszFacename) {
    return Attach(::CreateFontA(nHeight, nWidth, nEscapement, nOrientation, nWeight, bItalic, bUnderline, cStrikeOut,
                                nCharSet, nOutPrecision, nClipPrecision, nQuality, nPitchAndFamily, lpszFacename));
  }
  // The LOGFONT the font was made from.
  int GetLogFont(LOGFONT* pLogFont) const { return GetObject(sizeof(LOGFONT), pLogFont); }
  operator HFONT() const { return static_cast<HFONT>(m_hObject); }
};

// A device context. SelectObject returns the wrapper of the object it
// replaced: a temporary unless that object is attached to a wrapper.
class CDC : public CObject {
  DECLARE_DYNCREATE(CDC)

 public:
  CDC() = default;
  ~CDC() override;  // deletes a DC it holds (CreateCompatibleDC, Attach)

  HDC m_hDC = nullptr;
  HDC m_hAttribDC = nullptr;
  operator HDC() const { return m_hDC; }
  HDC GetSafeHdc() const { return m_hDC; }

  static CDC* FromHandle(HDC hDC);
  BOOL Attach(HDC hDC);
  HDC Detach();
  BOOL DeleteDC();
  BOOL CreateCompatibleDC(CDC* pDC);  // null: compatible with the screen

  BOOL IsPrinting() const { return FALSE; }  // there are no printer DCs
  int SaveDC() { return ::SaveDC(m_hDC); }
  BOOL RestoreDC(int nSavedDC) { return ::RestoreDC(m_hDC, nSavedDC); }
  int GetDeviceCaps(int nIndex) const { return ::GetDeviceCaps(m_hDC, nIndex); }

  CPen* SelectObject(CPen* pPen);
  CBrush* SelectObject(CBrush* pBrush);
  CBitmap* SelectObject(CBitmap* pBitmap);
  CFont* SelectObject(CFont* pFont);
  CGdiObject* SelectObject(CGdiObject* pObject);
  int SelectObject(CRgn* pRgn);  // the clip region's kind
  HGDIOBJ SelectObject(HGDIOBJ hObject) { return ::SelectObject(m_hDC, hObject); }
  CGdiObject* SelectStockObject(int nIndex);
  CBitmap* GetCurrentBitmap() const;

  COLORREF SetTextColor(COLORREF crColor) { return ::SetTextColor(m_hDC, crColor); }
  COLORREF SetBkColor(COLORREF crColor) { return ::SetBkColor(m_hDC, crColor); }
  int SetBkMode(int nBkMode) { return ::SetBkMode(m_hDC, nBkMode); }
  int SetMapMode(int nMapMode) { return ::SetMapMode(m_hDC, nMapMode); }
  int SetStretchBltMode(int nStretchMode) { return ::SetStretchBltMode(m_hDC, nStretchMode); }
  CPoint SetViewportOrg(int x, int y);
  CPoint SetViewportOrg(POINT point) { return SetViewportOrg(point.x, point.y); }
  CPoint OffsetViewportOrg(int nWidth, int nHeight);
  CPoint SetWindowOrg(int x, int y);
  CPoint SetWindowOrg(POINT point) { return SetWindowOrg(point.x, point.y); }
  CPoint SetBrushOrg(int x, int y);

  void FillRect(LPCRECT lpRect, CBrush* pBrush) { ::FillRect(m_hDC, lpRect, pBrush ? static_cast<HBRUSH>(*pBrush) : nullptr); }
  void FrameRect(LPCRECT lpRect, CBrush* pBrush) { ::FrameRect(m_hDC, lpRect, pBrush ? static_cast<HBRUSH>(*pBrush) : nullptr); }
  // Also makes crColor the background colour.
  void FillSolidRect(LPCRECT lpRect, COLORREF crColor) { platform::FillSolidRect(m_hDC, lpRect, crColor); }
  void FillSolidRect(int x, int y, int cx, int cy, COLORREF crColor);
  // A one-pixel frame: top and left in clrTopLeft, bottom and right in clrBottomRight.
  void Draw3dRect(LPCRECT lpRect, COLORREF clrTopLeft, COLORREF clrBottomRight);
  void Draw3dRect(int x, int y, int cx, int cy, COLORREF clrTopLeft, COLORREF clrBottomRight);
  BOOL Rectangle(int x1, int y1, int x2, int y2) { return ::Rectangle(m_hDC, x1, y1, x2, y2); }
  BOOL Rectangle(LPCRECT lpRect) { return Rectangle(lpRect->left, lpRect->top, lpRect->right, lpRect->bottom); }
  BOOL Ellipse(int x1, int y1, int x2, int y2) { return ::Ellipse(m_hDC, x1, y1, x2, y2); }
  BOOL Ellipse(LPCRECT lpRect) { return Ellipse(lpRect->left, lpRect->top, lpRect->right, lpRect->bottom); }
  CPoint MoveTo(int x, int y);
  CPoint MoveTo(POINT point) { return MoveTo(point.x, point.y); }
  BOOL LineTo(int x, int y) { return ::LineTo(m_hDC, x, y); }
  BOOL LineTo(POINT point) { return LineTo(point.x, point.y); }
  COLORREF SetPixel(int x, int y, COLORREF crColor) { return ::SetPixel(m_hDC, x, y, crColor); }
  COLORREF SetPixel(POINT point, COLORREF crColor) { return SetPixel(point.x, point.y, crColor); }
  COLORREF GetPixel(int x, int y) const { return ::GetPixel(m_hDC, x, y); }
  COLORREF GetPixel(POINT point) const { return GetPixel(point.x, point.y); }
  BOOL DrawEdge(LPRECT lpRect, UINT nEdge, UINT nFlags) { return ::DrawEdge(m_hDC, lpRect, nEdge, nFlags); }
  BOOL DrawIcon(int x, int y, HICON hIcon) { return ::DrawIcon(m_hDC, x, y, hIcon); }
  BOOL DrawIcon(POINT point, HICON hIcon) { return DrawIcon(point.x, point.y, hIcon); }
  BOOL DrawState(CPoint pt, CSize size, HICON hIcon, UINT nFlags, HBRUSH hBrush = nullptr) {
    return ::DrawStateA(m_hDC, hBrush, nullptr, reinterpret_cast<LPARAM>(hIcon), 0, pt.x, pt.y, size.cx, size.cy,
                        nFlags | DST_ICON);
  }
  BOOL DrawState(CPoint pt, CSize size, HICON hIcon, UINT nFlags, CBrush* pBrush) {
    return DrawState(pt, size, hIcon, nFlags, pBrush ? static_cast<HBRUSH>(*pBrush) : nullptr);
  }

  BOOL BitBlt(int x, int y, int nWidth, int nHeight, CDC* pSrcDC, int xSrc, int ySrc, DWORD dwRop) {
    return ::BitBlt(m_hDC, x, y, nWidth, nHeight, pSrcDC ? pSrcDC->m_hDC : nullptr, xSrc, ySrc, dwRop);
  }
  BOOL StretchBlt(int x, int y, int nWidth, int nHeight, CDC* pSrcDC, int xSrc, int ySrc, int nSrcWidth,
                  int nSrcHeight, DWORD dwRop) {
    return ::StretchBlt(m_hDC, x, y, nWidth, nHeight, pSrcDC ? pSrcDC->m_hDC : nullptr, xSrc, ySrc, nSrcWidth,
                        nSrcHeight, dwRop);
  }

  // Virtual, so a DC standing in for another (an off-screen copy) can redirect its text.
  virtual BOOL TextOut(int x, int y, LPCTSTR lpszString, int nCount) {
    return ::TextOutA(m_hDC, x, y, lpszString, nCount);
  }
  BOOL TextOut(int x, int y, const CString& str) { return TextOut(x, y, str, str.GetLength()); }
  virtual int DrawText(LPCTSTR lpszString, int nCount, LPRECT lpRect, UINT nFormat) {
    return ::DrawTextA(m_hDC, lpszString, nCount, lpRect, nFormat);
  }
  int DrawText(const CString& str, LPRECT lpRect, UINT nFormat) {
    return DrawText(str, str.GetLength(), lpRect, nFormat);
  }
  CSize GetTextExtent(LPCTSTR lpszString, int nCount) const;
  CSize GetTextExtent(const CString& str) const { return GetTextExtent(str, str.GetLength()); }
  BOOL GetTextMetrics(LPTEXTMETRIC lpMetrics) const { return ::GetTextMetricsA(m_hDC, lpMetrics); }

  int GetClipBox(LPRECT lpRect) const { return ::GetClipBox(m_hDC, lpRect); }
  int SelectClipRgn(CRgn* pRgn) { return ::SelectClipRgn(m_hDC, pRgn ? static_cast<HRGN>(*pRgn) : nullptr); }
  int IntersectClipRect(int x1, int y1, int x2, int y2) { return ::IntersectClipRect(m_hDC, x1, y1, x2, y2); }
  int IntersectClipRect(LPCRECT lpRect) {
    return IntersectClipRect(lpRect->left, lpRect->top, lpRect->right, lpRect->bottom);
  }
};

// BeginPaint in the constructor, EndPaint in the destructor.
class CPaintDC : public CDC {
  DECLARE_DYNAMIC(CPaintDC)

 public:
  explicit CPaintDC(CWnd* pWnd);
  ~CPaintDC() override;
  PAINTSTRUCT m_ps{};

 protected:
  HWND m_hWnd = nullptr;
};

// The window's client-area DC (null window: the screen), released by the destructor.
class CClientDC : public CDC {
  DECLARE_DYNAMIC(CClientDC)

 public:
  explicit CClientDC(CWnd* pWnd);
  ~CClientDC() override;

 protected:
  HWND m_hWnd = nullptr;
};

// The whole window's DC, released by the destructor.
class CWindowDC : public CDC {
  DECLARE_DYNAMIC(CWindowDC)

 public:
  explicit CWindowDC(CWnd* pWnd);
  ~CWindowDC() override;

 protected:
  HWND m_hWnd = nullptr;
};

// The standard controls' wrappers (CButton ... CToolTipCtrl).
#include "platform/mfc/afx_controls.h"
// The rich edit wrapper and its OLE shapes.
#include "platform/mfc/afx_richedit.h"

// Dialogs and message boxes of the MFC layer.
#include "platform/mfc/afx_dialog.h"

// Menus and popup menus.
#include "platform/mfc/afx_menu.h"

// Image lists.
#include "platform/mfc/afx_imagelist.h"
// Frames, control bars, views, documents, templates and splitters.
#include "platform/mfc/afx_frame.h"
