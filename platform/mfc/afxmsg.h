// The entries of a message map, between BEGIN_MESSAGE_MAP and
// END_MESSAGE_MAP. Each handler is first converted to its exact expected
// shape (a wrong signature does not compile), then stored in the entry's
// generic member-pointer slot and converted back to that shape when called.
// Included by afxwin.h.
#pragma once

// Turns a handler's name into one brace initializer of a message map: message, notification code,
// id range, signature tag and member pointer. Window messages come here through MJ_ON_WM, while
// commands and notifications fill the code and ids themselves. The tag and the cast type are
// separate arguments that nothing checks against each other, so a new macro must pair them exactly
// as an existing one does, or the handler would be called with the wrong shape. The trailing comma
// belongs to the entry, so map lines follow one another without separators. ThisClass must name
// the class that owns the map.
#define MJ_MSG_ENTRY(msg, code, id, lastId, sig, type, fn)                                          \
  {static_cast<UINT>(msg), static_cast<UINT>(code), static_cast<UINT>(id), static_cast<UINT>(lastId), \
   (sig), AfxToPmsg(static_cast<type>(fn))},

// Code and both ids are 0 because a window message is told apart by its number alone.
#define MJ_ON_WM(msg, sig, type, fn) MJ_MSG_ENTRY(msg, 0, 0, 0, sig, type, fn)

// ---- window messages with their MFC handler names and shapes ----
#define ON_WM_CREATE() MJ_ON_WM(WM_CREATE, AfxSig_create, int (CWnd::*)(LPCREATESTRUCT), &ThisClass::OnCreate)
#define ON_WM_DESTROY() MJ_ON_WM(WM_DESTROY, AfxSig_vv, void (CWnd::*)(), &ThisClass::OnDestroy)
// The last message a window receives, after its children are destroyed; WM_DESTROY arrives while
// they still exist.
#define ON_WM_NCDESTROY() MJ_ON_WM(WM_NCDESTROY, AfxSig_vv, void (CWnd::*)(), &ThisClass::OnNcDestroy)
// Only a request: the window stays open if the handler neither destroys it nor passes the message
// on to the default handling.
#define ON_WM_CLOSE() MJ_ON_WM(WM_CLOSE, AfxSig_vv, void (CWnd::*)(), &ThisClass::OnClose)
// The handler gets no CDC, so it has to validate the update region itself, as a CPaintDC does;
// otherwise WM_PAINT keeps coming.
#define ON_WM_PAINT() MJ_ON_WM(WM_PAINT, AfxSig_vv, void (CWnd::*)(), &ThisClass::OnPaint)
#define ON_WM_TIMER() MJ_ON_WM(WM_TIMER, AfxSig_timer, void (CWnd::*)(UINT_PTR), &ThisClass::OnTimer)
// The two ints are the new client width and height, after the SIZE_ kind of change.
#define ON_WM_SIZE() MJ_ON_WM(WM_SIZE, AfxSig_size, void (CWnd::*)(UINT, int, int), &ThisClass::OnSize)
#define ON_WM_MOVE() MJ_ON_WM(WM_MOVE, AfxSig_move, void (CWnd::*)(int, int), &ThisClass::OnMove)
// A nonzero result says the background is done; zero leaves it marked for erasing at the next
// paint.
#define ON_WM_ERASEBKGND() MJ_ON_WM(WM_ERASEBKGND, AfxSig_erase, BOOL (CWnd::*)(CDC*), &ThisClass::OnEraseBkgnd)
// Sent before the change takes effect, so the handler may still edit the WINDOWPOS it is given.
#define ON_WM_WINDOWPOSCHANGING() \
  MJ_ON_WM(WM_WINDOWPOSCHANGING, AfxSig_winpos, void (CWnd::*)(WINDOWPOS*), &ThisClass::OnWindowPosChanging)
// The default handling of this message is what sends WM_SIZE and WM_MOVE; a handler that skips it
// silences both.
#define ON_WM_WINDOWPOSCHANGED() \
  MJ_ON_WM(WM_WINDOWPOSCHANGED, AfxSig_winpos, void (CWnd::*)(WINDOWPOS*), &ThisClass::OnWindowPosChanged)
// TRUE ends the processing, so the cursor just set stays; the UINTs are the hit-test code and the
// mouse message.
#define ON_WM_SETCURSOR() \
  MJ_ON_WM(WM_SETCURSOR, AfxSig_setcursor, BOOL (CWnd::*)(CWnd*, UINT, UINT), &ThisClass::OnSetCursor)
#define ON_WM_MOUSEMOVE() MJ_ON_WM(WM_MOUSEMOVE, AfxSig_mouse, void (CWnd::*)(UINT, CPoint), &ThisClass::OnMouseMove)
#define ON_WM_LBUTTONDOWN() \
  MJ_ON_WM(WM_LBUTTONDOWN, AfxSig_mouse, void (CWnd::*)(UINT, CPoint), &ThisClass::OnLButtonDown)
#define ON_WM_LBUTTONUP() MJ_ON_WM(WM_LBUTTONUP, AfxSig_mouse, void (CWnd::*)(UINT, CPoint), &ThisClass::OnLButtonUp)
// Needs the CS_DBLCLKS class style. The second press then arrives as this message instead of
// another WM_LBUTTONDOWN: down, up, double click, up.
#define ON_WM_LBUTTONDBLCLK() \
  MJ_ON_WM(WM_LBUTTONDBLCLK, AfxSig_mouse, void (CWnd::*)(UINT, CPoint), &ThisClass::OnLButtonDblClk)
#define ON_WM_RBUTTONDOWN() \
  MJ_ON_WM(WM_RBUTTONDOWN, AfxSig_mouse, void (CWnd::*)(UINT, CPoint), &ThisClass::OnRButtonDown)
// Default handling of this message generates WM_CONTEXTMENU, so a handler that swallows it also
// suppresses that one.
#define ON_WM_RBUTTONUP() MJ_ON_WM(WM_RBUTTONUP, AfxSig_mouse, void (CWnd::*)(UINT, CPoint), &ThisClass::OnRButtonUp)
#define ON_WM_RBUTTONDBLCLK() \
  MJ_ON_WM(WM_RBUTTONDBLCLK, AfxSig_mouse, void (CWnd::*)(UINT, CPoint), &ThisClass::OnRButtonDblClk)
#define ON_WM_MBUTTONDOWN() \
  MJ_ON_WM(WM_MBUTTONDOWN, AfxSig_mouse, void (CWnd::*)(UINT, CPoint), &ThisClass::OnMButtonDown)
#define ON_WM_MBUTTONUP() MJ_ON_WM(WM_MBUTTONUP, AfxSig_mouse, void (CWnd::*)(UINT, CPoint), &ThisClass::OnMButtonUp)
// The delta is a signed short, in multiples or fractions of 120, negative towards the user. Unlike
// the button messages, the point is in screen coordinates.
#define ON_WM_MOUSEWHEEL() \
  MJ_ON_WM(WM_MOUSEWHEEL, AfxSig_wheel, BOOL (CWnd::*)(UINT, short, CPoint), &ThisClass::OnMouseWheel)
// Comes only after a TrackMouseEvent request, and each request yields one message at most.
#define ON_WM_MOUSELEAVE() MJ_ON_WM(WM_MOUSELEAVE, AfxSig_vv, void (CWnd::*)(), &ThisClass::OnMouseLeave)
#define ON_WM_KEYDOWN() MJ_ON_WM(WM_KEYDOWN, AfxSig_key, void (CWnd::*)(UINT, UINT, UINT), &ThisClass::OnKeyDown)
#define ON_WM_KEYUP() MJ_ON_WM(WM_KEYUP, AfxSig_key, void (CWnd::*)(UINT, UINT, UINT), &ThisClass::OnKeyUp)
// Shares the key shape with ON_WM_KEYDOWN, but the first UINT is a character code here and a
// virtual key there.
#define ON_WM_CHAR() MJ_ON_WM(WM_CHAR, AfxSig_key, void (CWnd::*)(UINT, UINT, UINT), &ThisClass::OnChar)
#define ON_WM_SETFOCUS() MJ_ON_WM(WM_SETFOCUS, AfxSig_focus, void (CWnd::*)(CWnd*), &ThisClass::OnSetFocus)
#define ON_WM_KILLFOCUS() MJ_ON_WM(WM_KILLFOCUS, AfxSig_focus, void (CWnd::*)(CWnd*), &ThisClass::OnKillFocus)
#define ON_WM_ACTIVATE() \
  MJ_ON_WM(WM_ACTIVATE, AfxSig_activate, void (CWnd::*)(UINT, CWnd*, BOOL), &ThisClass::OnActivate)
#define ON_WM_ENABLE() MJ_ON_WM(WM_ENABLE, AfxSig_enable, void (CWnd::*)(BOOL), &ThisClass::OnEnable)
#define ON_WM_CANCELMODE() MJ_ON_WM(WM_CANCELMODE, AfxSig_vv, void (CWnd::*)(), &ThisClass::OnCancelMode)
// The result is a set of DLGC_ flags telling the dialog which keys the control wants for itself.
#define ON_WM_GETDLGCODE() MJ_ON_WM(WM_GETDLGCODE, AfxSig_dlgcode, UINT (CWnd::*)(), &ThisClass::OnGetDlgCode)
#define ON_WM_SYSCOLORCHANGE() \
  MJ_ON_WM(WM_SYSCOLORCHANGE, AfxSig_vv, void (CWnd::*)(), &ThisClass::OnSysColorChange)
#define ON_WM_SHOWWINDOW() \
  MJ_ON_WM(WM_SHOWWINDOW, AfxSig_showwindow, void (CWnd::*)(BOOL, UINT), &ThisClass::OnShowWindow)
// The int result is an MA_ value deciding whether the click activates the window and whether the
// click itself is then discarded.
#define ON_WM_MOUSEACTIVATE() \
  MJ_ON_WM(WM_MOUSEACTIVATE, AfxSig_mouseactivate, int (CWnd::*)(CWnd*, UINT, UINT), &ThisClass::OnMouseActivate)
// Every WM_CTLCOLOR... message; the handler's third argument is the CTLCOLOR_ kind.
#define ON_WM_CTLCOLOR() \
  MJ_ON_WM(WM_CTLCOLOR, AfxSig_ctlcolor, HBRUSH (CWnd::*)(CDC*, CWnd*, UINT), &ThisClass::OnCtlColor)
// The sender's data is valid only during the call, so a handler must copy what it wants to keep.
#define ON_WM_COPYDATA() \
  MJ_ON_WM(WM_COPYDATA, AfxSig_copydata, BOOL (CWnd::*)(CWnd*, COPYDATASTRUCT*), &ThisClass::OnCopyData)
// The point is in screen coordinates, and (-1, -1) when the menu was asked for from the keyboard.
#define ON_WM_CONTEXTMENU() \
  MJ_ON_WM(WM_CONTEXTMENU, AfxSig_contextmenu, void (CWnd::*)(CWnd*, CPoint), &ThisClass::OnContextMenu)

// Any message, private ones included: LRESULT handler(WPARAM, LPARAM).
#define ON_MESSAGE(message, memberFxn) \
  MJ_ON_WM(message, AfxSig_lwl, LRESULT (CWnd::*)(WPARAM, LPARAM), &ThisClass::memberFxn)
// A message posted to a CWinThread's thread (no window): void handler(WPARAM, LPARAM).
#define ON_THREAD_MESSAGE(message, memberFxn) \
  MJ_ON_WM(message, AfxSig_thread, void (CWinThread::*)(WPARAM, LPARAM), &ThisClass::memberFxn)

// ---- commands: menu items, accelerators and control notifications ----
#define ON_COMMAND(id, memberFxn) \
  MJ_MSG_ENTRY(WM_COMMAND, CN_COMMAND, (id), (id), AfxSig_cmd, void (CCmdTarget::*)(), &ThisClass::memberFxn)
// The handler receives the command id.
#define ON_COMMAND_RANGE(id, idLast, memberFxn)                                                 \
  MJ_MSG_ENTRY(WM_COMMAND, CN_COMMAND, (id), (idLast), AfxSig_cmd_range, void (CCmdTarget::*)(UINT), \
               &ThisClass::memberFxn)
// The code is cut to 16 bits because WM_COMMAND carries it in the high word of wParam. EN_CHANGE
// (0x0300) from control 1001 gives code 0x0300 and the range 1001 to 1001.
#define ON_CONTROL(wNotifyCode, id, memberFxn)                                                      \
  MJ_MSG_ENTRY(WM_COMMAND, static_cast<WORD>(wNotifyCode), (id), (id), AfxSig_cmd, void (CCmdTarget::*)(), \
               &ThisClass::memberFxn)
#define ON_BN_CLICKED(id, memberFxn) ON_CONTROL(BN_CLICKED, id, memberFxn)
// A static control sends this only if it has the SS_NOTIFY style.
#define ON_STN_CLICKED(id, memberFxn) ON_CONTROL(STN_CLICKED, id, memberFxn)
// WM_NOTIFY from control id: void handler(NMHDR*, LRESULT*).
#define ON_NOTIFY(wNotifyCode, id, memberFxn)                                                      \
  MJ_MSG_ENTRY(WM_NOTIFY, static_cast<WORD>(wNotifyCode), (id), (id), AfxSig_notify,              \
               void (CCmdTarget::*)(NMHDR*, LRESULT*), &ThisClass::memberFxn)

// ---- reflected notifications, handled by the control itself ----
// The parent does not see the notification.
#define ON_CONTROL_REFLECT(wNotifyCode, memberFxn)                                            \
  MJ_MSG_ENTRY(WM_REFLECT_BASE + WM_COMMAND, static_cast<WORD>(wNotifyCode), 0, 0, AfxSig_cmd, \
               void (CCmdTarget::*)(), &ThisClass::memberFxn)
// BOOL handler(): FALSE passes the notification on to the parent as well.
#define ON_CONTROL_REFLECT_EX(wNotifyCode, memberFxn)                                            \
  MJ_MSG_ENTRY(WM_REFLECT_BASE + WM_COMMAND, static_cast<WORD>(wNotifyCode), 0, 0, AfxSig_cmd_ex, \
               BOOL (CCmdTarget::*)(), &ThisClass::memberFxn)
// The WORD cast matters for negative codes: NM_CLICK is -2, stored as 0xFFFE rather than
// 0xFFFFFFFE. Adding WM_REFLECT_BASE keeps the entry apart from notifications that the control
// receives from its own children.
#define ON_NOTIFY_REFLECT(wNotifyCode, memberFxn)                                               \
  MJ_MSG_ENTRY(WM_REFLECT_BASE + WM_NOTIFY, static_cast<WORD>(wNotifyCode), 0, 0, AfxSig_notify, \
               void (CCmdTarget::*)(NMHDR*, LRESULT*), &ThisClass::memberFxn)
// As with ON_CONTROL_REFLECT_EX, the BOOL decides whether the parent is notified too; the LRESULT
// carries the answer to the sender.
#define ON_NOTIFY_REFLECT_EX(wNotifyCode, memberFxn)                                               \
  MJ_MSG_ENTRY(WM_REFLECT_BASE + WM_NOTIFY, static_cast<WORD>(wNotifyCode), 0, 0, AfxSig_notify_ex, \
               BOOL (CCmdTarget::*)(NMHDR*, LRESULT*), &ThisClass::memberFxn)
// HBRUSH CtlColor(CDC*, UINT nCtlColor): a non-null brush colours the control.
#define ON_WM_CTLCOLOR_REFLECT()                                                                    \
  MJ_ON_WM(WM_REFLECT_BASE + WM_CTLCOLOR, AfxSig_ctlcolor_reflect, HBRUSH (CWnd::*)(CDC*, UINT), \
           &ThisClass::CtlColor)

// Owner-drawn items of menus and controls.
#define ON_WM_DRAWITEM() \
  MJ_ON_WM(WM_DRAWITEM, AfxSig_drawitem, void (CWnd::*)(int, LPDRAWITEMSTRUCT), &ThisClass::OnDrawItem)
// The handler fills in the item's size in the structure. The int is the control id, or 0 when a
// menu asks.
#define ON_WM_MEASUREITEM() \
  MJ_ON_WM(WM_MEASUREITEM, AfxSig_measureitem, void (CWnd::*)(int, LPMEASUREITEMSTRUCT), &ThisClass::OnMeasureItem)
