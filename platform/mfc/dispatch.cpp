// Message-map dispatch of CWnd: window messages by handler shape, commands
// and notifications through OnCmdMsg, and reflection of a parent's
// notifications to the control they concern.
#include "platform/mfc/afx_state.h"

using platform::mfc::Core;

// A derived class's map is searched before this one, so its entry for one of these messages wins.
BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
  ON_WM_NCDESTROY()
  ON_WM_CTLCOLOR()
  ON_WM_DRAWITEM()
  ON_WM_MEASUREITEM()
END_MESSAGE_MAP()

namespace {

// Coordinates are read as signed words, since a point can lie left of or above the origin: a low
// word of 0xFFFF gives x = -1.
CPoint PointOf(LPARAM lParam) { return CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)); }

// Relies on the WM_CTLCOLOR* messages being consecutive, from 0x0132 for message boxes to 0x0138
// for static controls.
bool IsCtlColor(UINT message) { return message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC; }

}  // namespace

// Returns TRUE when the message was handled, and only then writes *pResult. Commands and
// notifications go through OnCommand and OnNotify; the rest are looked up by message number with
// code and ID 0.
BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  LRESULT result = 0;
  if (message == WM_COMMAND) {
    if (!OnCommand(wParam, lParam)) return FALSE;
    result = 1;
  } else if (message == WM_NOTIFY) {
    auto* hdr = reinterpret_cast<NMHDR*>(lParam);
    if (!hdr || !OnNotify(wParam, lParam, &result)) return FALSE;
  } else {
    // The separate colour messages share one map entry under WM_CTLCOLOR. The original number is
    // still passed on, because the dispatcher derives the kind of control from it.
    const UINT key = IsCtlColor(message) ? WM_CTLCOLOR : message;
    const AFX_MSGMAP_ENTRY* e = FindMessageEntry(GetMessageMap(), key, 0, 0);
    if (!e) return FALSE;
    result = DispatchWindowMessage(e, message, wParam, lParam);
  }
  if (pResult) *pResult = result;
  return TRUE;
}

// Each case casts the stored pointer back to the member type its tag stands for and unpacks wParam
// and lParam to fit. Tag and real signature must agree, because a call through the wrong member
// type is undefined behaviour. Void handlers yield 0, except the draw-item and measure-item
// shapes, which yield TRUE.
LRESULT CWnd::DispatchWindowMessage(const AFX_MSGMAP_ENTRY* e, UINT message, WPARAM wParam, LPARAM lParam) {
  const AFX_PMSG pfn = e->pfn;
  switch (e->nSig) {
    case AfxSig_vv:
      (this->*AfxFromPmsg<void (CWnd::*)()>(pfn))();
      return 0;
    case AfxSig_create:
      return (this->*AfxFromPmsg<int (CWnd::*)(LPCREATESTRUCT)>(pfn))(reinterpret_cast<LPCREATESTRUCT>(lParam));
    case AfxSig_timer:
      (this->*AfxFromPmsg<void (CWnd::*)(UINT_PTR)>(pfn))(wParam);
      return 0;
    // Width and height are unsigned words, unlike the signed position in the move case: lParam
    // 0x02580320 is 800 by 600.
    case AfxSig_size:
      (this->*AfxFromPmsg<void (CWnd::*)(UINT, int, int)>(pfn))(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam));
      return 0;
    case AfxSig_move:
      (this->*AfxFromPmsg<void (CWnd::*)(int, int)>(pfn))(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
      return 0;
    case AfxSig_erase:
      return (this->*AfxFromPmsg<BOOL (CWnd::*)(CDC*)>(pfn))(CDC::FromHandle(reinterpret_cast<HDC>(wParam)));
    case AfxSig_winpos:
      (this->*AfxFromPmsg<void (CWnd::*)(WINDOWPOS*)>(pfn))(reinterpret_cast<WINDOWPOS*>(lParam));
      return 0;
    case AfxSig_setcursor:
      return (this->*AfxFromPmsg<BOOL (CWnd::*)(CWnd*, UINT, UINT)>(pfn))(
          FromHandle(reinterpret_cast<HWND>(wParam)), LOWORD(lParam), HIWORD(lParam));
    case AfxSig_mouse:
      (this->*AfxFromPmsg<void (CWnd::*)(UINT, CPoint)>(pfn))(static_cast<UINT>(wParam), PointOf(lParam));
      return 0;
    // The high word of wParam is the wheel distance, and the cast to short keeps its sign: 0xFF88
    // arrives as -120.
    case AfxSig_wheel:
      return (this->*AfxFromPmsg<BOOL (CWnd::*)(UINT, short, CPoint)>(pfn))(
          LOWORD(wParam), static_cast<short>(HIWORD(wParam)), PointOf(lParam));
    // The low word of lParam is the repeat count, the high word the scan code and key flags.
    case AfxSig_key:
      (this->*AfxFromPmsg<void (CWnd::*)(UINT, UINT, UINT)>(pfn))(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam));
      return 0;
    case AfxSig_focus:
      (this->*AfxFromPmsg<void (CWnd::*)(CWnd*)>(pfn))(FromHandle(reinterpret_cast<HWND>(wParam)));
      return 0;
    // The other window comes in lParam here, not in wParam as for focus messages. A nonzero high
    // word of wParam means the window is minimised.
    case AfxSig_activate:
      (this->*AfxFromPmsg<void (CWnd::*)(UINT, CWnd*, BOOL)>(pfn))(LOWORD(wParam), FromHandle(reinterpret_cast<HWND>(lParam)),
                                                          HIWORD(wParam) != 0);
      return 0;
    case AfxSig_enable:
      (this->*AfxFromPmsg<void (CWnd::*)(BOOL)>(pfn))(wParam != 0);
      return 0;
    case AfxSig_dlgcode:
      return (this->*AfxFromPmsg<UINT (CWnd::*)()>(pfn))();
    case AfxSig_showwindow:
      (this->*AfxFromPmsg<void (CWnd::*)(BOOL, UINT)>(pfn))(wParam != 0, static_cast<UINT>(lParam));
      return 0;
    case AfxSig_mouseactivate:
      return (this->*AfxFromPmsg<int (CWnd::*)(CWnd*, UINT, UINT)>(pfn))(
          FromHandle(reinterpret_cast<HWND>(wParam)), LOWORD(lParam), HIWORD(lParam));
    case AfxSig_ctlcolor: {
      // The old single WM_CTLCOLOR carried the kind in lParam's high word.
      UINT kind = IsCtlColor(message) ? message - WM_CTLCOLORMSGBOX : HIWORD(lParam);
      // The kind is the distance from the first colour message: WM_CTLCOLOREDIT, 0x0133, minus
      // 0x0132 gives 1, CTLCOLOR_EDIT. Only the separate messages carry the control's handle in
      // lParam, so the single form passes a null handle.
      HWND control = IsCtlColor(message) ? reinterpret_cast<HWND>(lParam) : nullptr;
      HBRUSH brush = (this->*AfxFromPmsg<HBRUSH (CWnd::*)(CDC*, CWnd*, UINT)>(pfn))(
          CDC::FromHandle(reinterpret_cast<HDC>(wParam)), FromHandle(control), kind);
      return reinterpret_cast<LRESULT>(brush);
    }
    case AfxSig_copydata:
      return (this->*AfxFromPmsg<BOOL (CWnd::*)(CWnd*, COPYDATASTRUCT*)>(pfn))(FromHandle(reinterpret_cast<HWND>(wParam)),
                                                                      reinterpret_cast<COPYDATASTRUCT*>(lParam));
    case AfxSig_contextmenu:
      (this->*AfxFromPmsg<void (CWnd::*)(CWnd*, CPoint)>(pfn))(FromHandle(reinterpret_cast<HWND>(wParam)), PointOf(lParam));
      return 0;
    case AfxSig_lwl:
      return (this->*AfxFromPmsg<LRESULT (CWnd::*)(WPARAM, LPARAM)>(pfn))(wParam, lParam);
    case AfxSig_drawitem:
      (this->*AfxFromPmsg<void (CWnd::*)(int, LPDRAWITEMSTRUCT)>(pfn))(static_cast<int>(wParam),
                                                                   reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
      return TRUE;
    case AfxSig_measureitem:
      (this->*AfxFromPmsg<void (CWnd::*)(int, LPMEASUREITEMSTRUCT)>(pfn))(static_cast<int>(wParam),
                                                                      reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam));
      return TRUE;
    default:
      // A command, notification or thread-message shape under a window message: not ours to call.
      return Default();
  }
}

// ---- commands, notifications and reflection ----------------------------------

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT nID = LOWORD(wParam);
  HWND hWndCtrl = reinterpret_cast<HWND>(lParam);
  UINT nCode = HIWORD(wParam);
  // A nonzero lParam means a control sent this. Its permanent wrapper, if there is one, is asked
  // first, and this window's map is tried only when the control declines.
  if (hWndCtrl) {
    if (CWnd* control = FromHandlePermanent(hWndCtrl)) {
      LRESULT ignored = 0;
      if (control->OnChildNotify(WM_COMMAND, wParam, lParam, &ignored)) return TRUE;
    }
  } else {
    // One code replaces both values, so a single map entry serves a menu item and its accelerator.
    nCode = CN_COMMAND;  // menus (0) and accelerators (1)
  }
  return OnCmdMsg(nID, static_cast<int>(nCode), nullptr, nullptr);
}

BOOL CWnd::OnNotify(WPARAM, LPARAM lParam, LRESULT* pResult) {
  auto* hdr = reinterpret_cast<NMHDR*>(lParam);
  if (!hdr) return FALSE;
  // As with commands, the sending control may consume the notification before this window's map is
  // searched.
  if (CWnd* control = FromHandlePermanent(hdr->hwndFrom))
    if (control->OnChildNotify(WM_NOTIFY, hdr->idFrom, lParam, pResult)) return TRUE;
  // The sender's window ID is preferred; idFrom is the fallback when there is no window or its ID
  // is 0.
  UINT nID = hdr->hwndFrom ? static_cast<UINT>(::GetDlgCtrlID(hdr->hwndFrom)) : 0;
  if (nID == 0) nID = static_cast<UINT>(hdr->idFrom);
  AFX_NOTIFY notify{pResult, hdr};
  // Message and code travel in one int. NM_CLICK is -2, so its low word 0xFFFE under WM_NOTIFY,
  // 0x004E, makes 0x004EFFFE, which CCmdTarget::OnCmdMsg splits again. Entries are therefore
  // matched on the low 16 bits of the code.
  return OnCmdMsg(nID, static_cast<int>(MAKELONG(LOWORD(hdr->code), WM_NOTIFY)), &notify, nullptr);
}

// Runs on the control's wrapper, not the parent's. TRUE keeps the parent from handling the message
// itself.
BOOL CWnd::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  return ReflectChildNotify(message, wParam, lParam, pResult);
}

BOOL CWnd::ReflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  if (message == WM_COMMAND) return ReflectCommand(wParam, lParam, pResult);
  if (message == WM_NOTIFY) return ReflectNotify(lParam, pResult);
  if (IsCtlColor(message)) return ReflectCtlColor(message, wParam, pResult);
  return FALSE;
}

// The lookup uses ID 0 because the object is itself the sender. Adding WM_REFLECT_BASE keeps these
// entries apart from those for commands that this window receives from its own children.
BOOL CWnd::ReflectCommand(WPARAM wParam, LPARAM, LRESULT* pResult) {
  const AFX_MSGMAP_ENTRY* e = FindMessageEntry(GetMessageMap(), WM_REFLECT_BASE + WM_COMMAND, HIWORD(wParam), 0);
  if (!e) return FALSE;
  // A plain handler counts as having handled the command; an AfxSig_cmd_ex handler can return
  // FALSE to let the parent have it too.
  BOOL handled = TRUE;
  if (e->nSig == AfxSig_cmd)
    (this->*e->pfn)();
  else if (e->nSig == AfxSig_cmd_ex)
    handled = (this->*AfxFromPmsg<BOOL (CCmdTarget::*)()>(e->pfn))();
  else
    return FALSE;
  if (handled && pResult) *pResult = 0;
  return handled;
}

BOOL CWnd::ReflectNotify(LPARAM lParam, LRESULT* pResult) {
  auto* hdr = reinterpret_cast<NMHDR*>(lParam);
  if (!hdr) return FALSE;
  const AFX_MSGMAP_ENTRY* e = FindMessageEntry(GetMessageMap(), WM_REFLECT_BASE + WM_NOTIFY, LOWORD(hdr->code), 0);
  if (!e) return FALSE;
  // The handler writes to a local, which is copied out only when it accepts. A declined
  // notification leaves *pResult untouched for the parent's handler.
  LRESULT result = 0;
  BOOL handled = TRUE;
  if (e->nSig == AfxSig_notify)
    (this->*AfxFromPmsg<void (CCmdTarget::*)(NMHDR*, LRESULT*)>(e->pfn))(hdr, &result);
  else if (e->nSig == AfxSig_notify_ex)
    handled = (this->*AfxFromPmsg<BOOL (CCmdTarget::*)(NMHDR*, LRESULT*)>(e->pfn))(hdr, &result);
  else
    return FALSE;
  if (handled && pResult) *pResult = result;
  return handled;
}

BOOL CWnd::ReflectCtlColor(UINT message, WPARAM wParam, LRESULT* pResult) {
  const AFX_MSGMAP_ENTRY* e = FindMessageEntry(GetMessageMap(), WM_REFLECT_BASE + WM_CTLCOLOR, 0, 0);
  // The reflected shape takes no CWnd argument, since the control is the object itself; an entry
  // with another tag must not be called through this cast.
  if (!e || e->nSig != AfxSig_ctlcolor_reflect) return FALSE;
  HBRUSH brush = (this->*AfxFromPmsg<HBRUSH (CWnd::*)(CDC*, UINT)>(e->pfn))(CDC::FromHandle(reinterpret_cast<HDC>(wParam)),
                                                                  message - WM_CTLCOLORMSGBOX);
  // A null brush means the control declines, and CWnd::OnCtlColor then goes on to Default().
  if (!brush) return FALSE;
  if (pResult) *pResult = reinterpret_cast<LRESULT>(brush);
  return TRUE;
}

BOOL CWnd::ReflectLastMsg(HWND hWndChild, LRESULT* pResult) {
  // Only a permanent wrapper is asked; without one the result is FALSE and *pResult stays as it
  // was.
  CWnd* control = FromHandlePermanent(hWndChild);
  return control ? control->SendChildNotifyLastMsg(pResult) : FALSE;
}

BOOL CWnd::SendChildNotifyLastMsg(LRESULT* pResult) {
  // The message is not a parameter: the control gets whatever Core().current holds at the time of
  // the call.
  const MSG& m = Core().current;
  return OnChildNotify(m.message, m.wParam, m.lParam, pResult);
}

// ---- default handlers ----------------------------------------------------------

int CWnd::OnCreate(LPCREATESTRUCT) { return static_cast<int>(Default()); }
// These handlers drop their arguments and Default() takes none, so an override that passes
// different values to the base version does not change what Default() is given.
void CWnd::OnDestroy() { Default(); }
void CWnd::OnClose() { Default(); }
void CWnd::OnTimer(UINT_PTR) { Default(); }
void CWnd::OnSize(UINT, int, int) { Default(); }
void CWnd::OnMove(int, int) { Default(); }
void CWnd::OnPaint() { Default(); }
BOOL CWnd::OnEraseBkgnd(CDC*) { return static_cast<BOOL>(Default()); }
void CWnd::OnWindowPosChanging(WINDOWPOS*) { Default(); }
void CWnd::OnWindowPosChanged(WINDOWPOS*) { Default(); }
BOOL CWnd::OnSetCursor(CWnd*, UINT, UINT) { return static_cast<BOOL>(Default()); }
void CWnd::OnMouseMove(UINT, CPoint) { Default(); }
void CWnd::OnLButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnLButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnLButtonDblClk(UINT, CPoint) { Default(); }
void CWnd::OnRButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnRButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnRButtonDblClk(UINT, CPoint) { Default(); }
void CWnd::OnMButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnMButtonUp(UINT, CPoint) { Default(); }
BOOL CWnd::OnMouseWheel(UINT, short, CPoint) { return static_cast<BOOL>(Default()); }
void CWnd::OnMouseLeave() { Default(); }
void CWnd::OnKeyDown(UINT, UINT, UINT) { Default(); }
void CWnd::OnKeyUp(UINT, UINT, UINT) { Default(); }
void CWnd::OnChar(UINT, UINT, UINT) { Default(); }
void CWnd::OnSetFocus(CWnd*) { Default(); }
void CWnd::OnKillFocus(CWnd*) { Default(); }
void CWnd::OnActivate(UINT, CWnd*, BOOL) { Default(); }
void CWnd::OnEnable(BOOL) { Default(); }
void CWnd::OnCancelMode() { Default(); }
UINT CWnd::OnGetDlgCode() { return static_cast<UINT>(Default()); }
void CWnd::OnSysColorChange() { Default(); }
void CWnd::OnShowWindow(BOOL, UINT) { Default(); }
int CWnd::OnMouseActivate(CWnd*, UINT, UINT) { return static_cast<int>(Default()); }
BOOL CWnd::OnCopyData(CWnd*, COPYDATASTRUCT*) { return static_cast<BOOL>(Default()); }
void CWnd::OnContextMenu(CWnd*, CPoint) { Default(); }

// Lets the control choose its own brush before falling back to Default(). The separate message is
// rebuilt from the kind, so CTLCOLOR_EDIT, 1, becomes 0x0133 again, and ReflectCtlColor turns that
// back into 1.
HBRUSH CWnd::OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor) {
  // The upper bound keeps the rebuilt number inside the range that IsCtlColor accepts.
  if (pWnd && pDC && nCtlColor <= CTLCOLOR_STATIC) {
    if (CWnd* control = FromHandlePermanent(pWnd->m_hWnd)) {
      LRESULT result = 0;
      if (control->OnChildNotify(WM_CTLCOLORMSGBOX + nCtlColor, reinterpret_cast<WPARAM>(pDC->m_hDC),
                                 reinterpret_cast<LPARAM>(pWnd->m_hWnd), &result))
        return reinterpret_cast<HBRUSH>(result);
    }
  }
  return reinterpret_cast<HBRUSH>(Default());
}
