// Dialogs from templates, the default dialog procedure, modal runs and the
// keyboard interface of the dialog manager.
#include "platform/user/dialog.h"

#include <cmath>
#include <cstdio>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/kernel/module.h"
#include "platform/user/input.h"
#include "platform/user/internal.h"
#include "platform/user/modal.h"

namespace platform {
namespace {

constexpr const char* kDialogClass = "#32770";

// What the window layer does not keep for a dialog.
struct DialogState {
  DLGPROC proc = nullptr;
  // Set by EndDialog, which does not destroy the window; RunModalDialog sees the flag, reads
  // result and destroys it.
  bool ended = false;
  INT_PTR result = 0;
  // The button Enter presses when no push button has the focus. The template's default button or
  // DM_SETDEFID replaces it.
  int defId = IDOK;
  HWND lastFocus = nullptr;  // the control that had the focus when the dialog went inactive
  HFONT font = nullptr;      // WM_SETFONT, for WM_GETFONT
};

struct Dialogs {
  std::mutex mu;
  std::unordered_map<HWND, DialogState> states;
};

Dialogs& D() {
  static Dialogs* d = new Dialogs();
  return *d;
}

// The dialog this thread is creating, until its first message arrives.
struct PendingCreate {
  DLGPROC proc = nullptr;
  // Called once with the new window, before its first message is handled; it may put another
  // window procedure in place.
  void (*bind)(HWND, void*) = nullptr;
  void* bindContext = nullptr;
  bool active = false;
};
// One per thread, so dialogs created at the same time on two threads do not get each other's
// procedure.
thread_local PendingCreate tPending;

bool HasState(HWND h) {
  std::lock_guard<std::mutex> lk(D().mu);
  return D().states.count(h) != 0;
}

// Runs f with the mutex held and a null pointer for a window without state. The mutex is not
// recursive, so f must not send messages or call anything that comes back here, and the pointer
// must not be kept after f returns.
template <class F>
auto WithState(HWND h, F f) -> decltype(f(std::declval<DialogState*>())) {
  std::lock_guard<std::mutex> lk(D().mu);
  auto it = D().states.find(h);
  return f(it == D().states.end() ? nullptr : &it->second);
}

void EnsureDialogClass() {
  // The static makes this run once even with several threads; a class of this name that already
  // exists is accepted.
  static const bool registered = [] {
    WNDCLASSA wc{};
    wc.style = CS_DBLCLKS | CS_SAVEBITS;
    wc.lpfnWndProc = DefDlgProcA;
    wc.cbWndExtra = 24;  // DWLP_MSGRESULT, DWLP_DLGPROC, DWLP_USER
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.lpszClassName = kDialogClass;
    WNDCLASSA existing;
    return GetClassInfoA(nullptr, kDialogClass, &existing) || RegisterClassA(&wc);
  }();
  (void)registered;
}

int RoundedMulDiv(int v, int num, int den) {
  long long p = static_cast<long long>(v) * num;
  // Rounds halves away from zero, for a positive den: 5 * 6 / 4 is 7.5, and (30 + 2) / 4 gives 8;
  // -5 gives -8. The 64-bit product keeps large values from overflowing.
  long long q = (p >= 0 ? p + den / 2 : p - den / 2) / den;
  return static_cast<int>(q);
}

bool IsTabCandidate(HWND h) {
  LONG_PTR style = GetWindowLongPtrA(h, GWL_STYLE);
  // Looks at the control's own WS_VISIBLE bit, not at IsWindowVisible, so controls already count
  // while their dialog is still hidden during creation.
  return (style & WS_TABSTOP) && (style & WS_VISIBLE) && !(style & WS_DISABLED);
}

HWND FirstTabItem(HWND dialog) {
  for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
    if (IsTabCandidate(c)) return c;
  return nullptr;
}

// The direct child of `dialog` that holds `h` (a combo's edit line belongs to its combo).
HWND ControlOf(HWND dialog, HWND h) {
  // From a combo's edit line the first step leads to the combo, whose parent is the dialog, and
  // the combo is returned. A window that is not a child ends the climb with null, because
  // GetParent would give its owner there.
  while (h && GetParent(h) != dialog) {
    if (!(GetWindowLongPtrA(h, GWL_STYLE) & WS_CHILD)) return nullptr;
    h = GetParent(h);
  }
  return h;
}

void FocusControl(HWND dialog) {
  // Only the handle is taken out under the lock; SetFocus sends messages, whose handlers use the
  // state again.
  HWND target = WithState(dialog, [](DialogState* s) { return s ? s->lastFocus : nullptr; });
  // The remembered control may have been destroyed or moved elsewhere since, so it is checked and
  // the first tab stop takes its place.
  if (!target || !IsWindow(target) || !IsChild(dialog, target)) target = FirstTabItem(dialog);
  if (target) SetFocus(target);
}

LRESULT DefaultColour(UINT msg, HDC dc) {
  const bool field = msg == WM_CTLCOLOREDIT || msg == WM_CTLCOLORLISTBOX;
  const int brush = field ? COLOR_WINDOW : COLOR_3DFACE;
  SetBkColor(dc, GetSysColor(brush));
  SetTextColor(dc, GetSysColor(field ? COLOR_WINDOWTEXT : COLOR_BTNTEXT));
  return reinterpret_cast<LRESULT>(GetSysColorBrush(brush));
}

bool IsColourMessage(UINT msg) { return msg >= WM_CTLCOLORMSGBOX && msg <= WM_CTLCOLORSTATIC; }

// The answer of a message a dialog procedure handled: some come back as the
// procedure's return value, the rest through DWLP_MSGRESULT.
bool AnswersDirectly(UINT msg) { return IsColourMessage(msg) || msg == WM_INITDIALOG; }

// WM_COMMAND for a button of the dialog, as its click would send it.
void PressButton(HWND dialog, int id) {
  // May be null: a dialog without such a button still gets the command, with 0 in place of the
  // handle.
  HWND button = GetDlgItem(dialog, id);
  SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED), reinterpret_cast<LPARAM>(button));
}

}  // namespace

// A base unit is 6 pixels wide and 12 high, divided in 4 across and 8 down: 50 units across give
// 75 pixels, 14 units down give 21.
int DialogUnitsToPixelsX(int units) { return RoundedMulDiv(units, 6, 4); }
int DialogUnitsToPixelsY(int units) { return RoundedMulDiv(units, 12, 8); }

HFONT DialogFont() {
  // Made once and shared by the dialogs that use it, so none of them may delete it.
  static HFONT font = [] {
    LOGFONTA lf{};
    lf.lfHeight = -12;  // 9 points at 96 dots per inch
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = GB2312_CHARSET;
    std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", "宋体");
    return CreateFontIndirectA(&lf);
  }();
  return font;
}

void SetCloseCommandEnabled(HWND hwnd, bool enabled) {
  user::Lock lk(user::S().mu);
  // DefWindowProcA reads this flag at SC_CLOSE; a WM_CLOSE sent directly does not pass through it.
  if (user::Window* w = user::Find(hwnd)) w->closeGrayed = !enabled;
}

bool IsCloseCommandEnabled(HWND hwnd) {
  user::Lock lk(user::S().mu);
  user::Window* w = user::Find(hwnd);
  return w && !w->closeGrayed;
}

// Builds the dialog hidden, in a fixed order: window, font, controls, WM_INITDIALOG, then showing
// and focus. The procedure thus finds all its controls at WM_INITDIALOG and can change them before
// anything is seen. Null comes back on failure and also when the dialog was destroyed during its
// own initialisation.
HWND CreateDialogFromTemplate(const DialogTemplate& t, HWND parent, DLGPROC proc, LPARAM param,
                              void (*bind)(HWND, void*), void* bindContext) {
  EnsureDialogClass();
  const bool child = (t.style & WS_CHILD) && !(t.style & WS_POPUP);
  if (parent == GetDesktopWindow()) parent = nullptr;
  if (child && !parent) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // A popup is owned by the top-level window above the given one.
  if (!child && parent)
    while (GetWindowLongPtrA(parent, GWL_STYLE) & WS_CHILD) parent = GetParent(parent);

  // The template's size is that of the client area, so the frame is added around it: 200 by 100
  // units give a client of 300 by 150 pixels, and the window is larger by its borders and caption.
  RECT r{0, 0, DialogUnitsToPixelsX(t.cx), DialogUnitsToPixelsY(t.cy)};
  AdjustWindowRectEx(&r, t.style, FALSE, t.exStyle);
  const int width = r.right - r.left, height = r.bottom - r.top;
  POINT at{DialogUnitsToPixelsX(t.x), DialogUnitsToPixelsY(t.y)};
  // Centring ignores the template's position. Otherwise a popup's position counts from its owner's
  // client area and becomes a screen position, while a child's stays relative to its parent.
  if (!child && (t.style & DS_CENTER)) {
    RECT work{};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    at = POINT{work.left + (work.right - work.left - width) / 2, work.top + (work.bottom - work.top - height) / 2};
  } else if (!child && parent) {
    ClientToScreen(parent, &at);
  }

  // Saved and put back, so that one creation started within another does not lose the outer data.
  // The restore also clears what is left when the window failed before its first message, which
  // the next dialog would otherwise pick up.
  PendingCreate outer = tPending;
  tPending = PendingCreate{proc, bind, bindContext, true};
  HWND dlg = CreateWindowExA(t.exStyle, kDialogClass, t.title ? t.title : "", t.style & ~WS_VISIBLE, at.x, at.y,
                             width, height, parent, nullptr, ProgramModule(), reinterpret_cast<LPVOID>(param));
  tPending = outer;
  if (!dlg) return nullptr;

  HFONT font = (t.style & DS_SETFONT) ? DialogFont() : nullptr;
  if (font) SendMessageA(dlg, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  for (const DialogItemTemplate& item : t.items) {
    // Cast to WORD before it becomes a menu handle: an id of -1 is passed as 65535 and not as a
    // sign-extended pointer.
    const int id = item.id;
    HWND c = CreateWindowExA(item.exStyle, item.className, item.text ? item.text : "", item.style | WS_CHILD,
                             DialogUnitsToPixelsX(item.x), DialogUnitsToPixelsY(item.y),
                             DialogUnitsToPixelsX(item.cx), DialogUnitsToPixelsY(item.cy), dlg,
                             reinterpret_cast<HMENU>(static_cast<uintptr_t>(static_cast<WORD>(id))), ProgramModule(),
                             nullptr);
    if (!c) {
      // With DS_NOFAILCREATE a failing control is left out and the rest is built; without it the
      // whole dialog is destroyed.
      if (t.style & DS_NOFAILCREATE) continue;
      std::fprintf(stderr, "dialog %zu: control %d of class \"%s\" cannot be made\n", static_cast<size_t>(t.id), id,
                   item.className);
      DestroyWindow(dlg);
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    if (font) SendMessageA(c, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    if ((item.style & 0x0F) == 0x01 && std::string_view(item.className) == "Button")  // the default push button
      WithState(dlg, [&](DialogState* s) {
        if (s) s->defId = id;
        return 0;
      });
  }

  HWND first = FirstTabItem(dlg);
  LRESULT focus = SendMessageA(dlg, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param);
  // Tests the window and not the ended flag: EndDialog called during WM_INITDIALOG only hides it,
  // so the handle is still returned and RunModalDialog delivers the result.
  if (!IsWindow(dlg)) return nullptr;  // the dialog ended itself
  // TRUE: the first tab stop takes the focus; FALSE: the procedure chose one itself.
  HWND chosen = focus ? first : GetFocus();
  if (chosen && IsChild(dlg, chosen))
    WithState(dlg, [&](DialogState* s) {
      // An entry already made, by a deactivation during initialisation, is kept.
      if (s && !s->lastFocus) s->lastFocus = chosen;
      return 0;
    });
  if (t.style & WS_VISIBLE) ShowWindow(dlg, SW_SHOWNORMAL);
  // Focus goes in only when the dialog shows; a hidden one takes it on activation.
  if (focus && first && IsWindowVisible(dlg) && !child) FocusControl(dlg);
  return dlg;
}

// Shows the dialog, runs messages until it ends, hands activation back to the owner and destroys
// the dialog. The result is what EndDialog was given, or -1 for a window that does not exist or
// was destroyed without EndDialog.
INT_PTR RunModalDialog(HWND dialog, HWND owner, const std::function<bool(MSG&)>& preTranslate) {
  if (!IsWindow(dialog)) return -1;
  // A dialog that ended during WM_INITDIALOG is neither shown nor run; its result is read just the
  // same.
  bool ended = WithState(dialog, [](DialogState* s) { return s && s->ended; });
  if (!ended && !IsWindowVisible(dialog)) ShowWindow(dialog, SW_SHOWNORMAL);
  HWND focus = GetFocus();
  // A focus already inside the dialog, perhaps set by its procedure, is left where it is.
  if (!ended && !(focus && IsChild(dialog, focus))) FocusControl(dialog);
  ModalLoop loop;
  loop.modal = dialog;
  loop.owner = owner;
  // Missing state means that the window was destroyed, which has to stop the loop as well.
  loop.done = [dialog] { return WithState(dialog, [](DialogState* s) { return !s || s->ended; }); };
  loop.preTranslate = preTranslate ? preTranslate : std::function<bool(MSG&)>([dialog](MSG& m) {
    return IsDialogMessageA(dialog, &m) != FALSE;
  });
  ModalEnd how = ended ? ModalEnd::Done : RunModalLoop(loop);
  // Read before DestroyWindow, since WM_NCDESTROY erases the state.
  INT_PTR result = WithState(dialog, [](DialogState* s) { return s && s->ended ? s->result : INT_PTR{-1}; });
  if (how == ModalEnd::Quit && result == -1) result = IDCANCEL;
  if (owner && IsWindow(owner)) {
    // The owner is enabled and brought forward while the dialog still exists. A disabled owner
    // could not be activated, and activation could go to another window when the dialog is
    // destroyed.
    if (!IsWindowEnabled(owner)) EnableWindow(owner, TRUE);
    if (GetForegroundWindow() == dialog) SetForegroundWindow(owner);
  }
  if (IsWindow(dialog)) DestroyWindow(dialog);
  return result;
}

}  // namespace platform

using namespace platform;

// The first message of a new dialog ties the pending data to its window. After that each message
// goes to the dialog procedure first, and the switch below handles what it leaves over.
LRESULT CALLBACK DefDlgProcA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // HasState keeps an existing dialog from taking the data when it gets a message on this thread
  // while another one is being created.
  if (tPending.active && !HasState(hwnd)) {
    // The first message of a dialog being made: it gets its state, and the
    // binder may take it over before anything else arrives.
    PendingCreate p = tPending;
    // Cleared before the binder runs, so that a window it creates does not take the same data.
    tPending.active = false;
    {
      std::lock_guard<std::mutex> lk(D().mu);
      D().states[hwnd].proc = p.proc;
    }
    SetWindowLongPtrA(hwnd, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(p.proc));
    if (p.bind) {
      p.bind(hwnd, p.bindContext);
      auto now = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(hwnd, GWLP_WNDPROC));
      // This message was already on its way here when the binder changed the window procedure, so
      // it is passed on by hand. If the new procedure hands it back, the state exists and it takes
      // the normal path.
      if (now && now != &DefDlgProcA) return CallWindowProcA(now, hwnd, msg, wParam, lParam);
    }
  }
  DLGPROC proc = reinterpret_cast<DLGPROC>(GetWindowLongPtrA(hwnd, DWLP_DLGPROC));
  if (proc) {
    // Cleared first, so that a handled message for which no result was set answers 0 and not the
    // value of an earlier one.
    SetWindowLongPtrA(hwnd, DWLP_MSGRESULT, 0);
    INT_PTR handled = proc(hwnd, msg, wParam, lParam);
    // WM_NCDESTROY goes on even when handled, because the state is erased below.
    if (handled && msg != WM_NCDESTROY) return AnswersDirectly(msg) ? handled : GetWindowLongPtrA(hwnd, DWLP_MSGRESULT);
  }
  switch (msg) {
    case WM_ERASEBKGND: {
      HDC dc = reinterpret_cast<HDC>(wParam);
      // Sent to the dialog itself, so its procedure can choose the background; if it does not,
      // DefaultColour answers further down.
      auto brush = reinterpret_cast<HBRUSH>(SendMessageA(hwnd, WM_CTLCOLORDLG, wParam, reinterpret_cast<LPARAM>(hwnd)));
      if (!brush) brush = GetSysColorBrush(COLOR_3DFACE);
      RECT rc;
      GetClientRect(hwnd, &rc);
      FillRect(dc, &rc, brush);
      return 1;
    }
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC: return DefaultColour(msg, reinterpret_cast<HDC>(wParam));
    case WM_CLOSE: {
      // Closing is the Cancel button's click, unless that button is disabled.
      HWND cancel = GetDlgItem(hwnd, IDCANCEL);
      if (cancel && !IsWindowEnabled(cancel)) return 0;
      PressButton(hwnd, IDCANCEL);
      return 0;
    }
    case WM_SETFOCUS: FocusControl(hwnd); return 0;
    case WM_ACTIVATE:
      if (LOWORD(wParam) == WA_INACTIVE) {
        HWND f = GetFocus();
        // The focus is recorded only when it is inside this dialog, so an outside window does not
        // replace the last good entry.
        if (f && IsChild(hwnd, f))
          WithState(hwnd, [&](DialogState* s) {
            if (s) s->lastFocus = f;
            return 0;
          });
      } else if (!IsIconic(hwnd)) {
        FocusControl(hwnd);
      }
      return 0;
    case WM_SETFONT:
      WithState(hwnd, [&](DialogState* s) {
        if (s) s->font = reinterpret_cast<HFONT>(wParam);
        return 0;
      });
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(WithState(hwnd, [](DialogState* s) { return s ? s->font : nullptr; }));
    case DM_GETDEFID: {
      int id = WithState(hwnd, [](DialogState* s) { return s ? s->defId : 0; });
      // An id of 0 means no default button; the answer then lacks DC_HASDEFID, which is what
      // IsDialogMessageA tests for.
      return id ? static_cast<LRESULT>(MAKELONG(static_cast<WORD>(id), DC_HASDEFID)) : 0;
    }
    case DM_SETDEFID:
      WithState(hwnd, [&](DialogState* s) {
        if (s) s->defId = static_cast<int>(wParam);
        return 0;
      });
      return TRUE;
    case WM_NEXTDLGCTL: {
      HWND target;
      // The low word of lParam decides how wParam is read: as the handle of the control to focus,
      // or as a direction, where nonzero means backwards.
      if (LOWORD(lParam))
        target = reinterpret_cast<HWND>(wParam);
      else
        target = GetNextDlgTabItem(hwnd, GetFocus(), wParam != 0);
      if (target) SetFocus(target);
      return 0;
    }
    case WM_NCDESTROY: {
      {
        std::lock_guard<std::mutex> lk(D().mu);
        // The inner block releases the mutex before DefWindowProcA runs.
        D().states.erase(hwnd);
      }
      return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
    default: return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
}

HWND CreateDialogParamA(HINSTANCE instance, LPCSTR templateName, HWND parent, DLGPROC proc, LPARAM param) {
  const DialogTemplate* t = FindDialogTemplate(instance, templateName);
  return t ? CreateDialogFromTemplate(*t, parent, proc, param) : nullptr;
}

INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR templateName, HWND parent, DLGPROC proc, LPARAM param) {
  const DialogTemplate* t = FindDialogTemplate(instance, templateName);
  if (!t) return -1;
  // Climbs to the top-level window here too, since RunModalDialog enables and activates this very
  // handle afterwards.
  HWND owner = parent == GetDesktopWindow() ? nullptr : parent;
  while (owner && (GetWindowLongPtrA(owner, GWL_STYLE) & WS_CHILD)) owner = GetParent(owner);
  HWND dlg = CreateDialogFromTemplate(*t, owner, proc, param);
  return dlg ? RunModalDialog(dlg, owner) : -1;
}

// Records the result and hides the dialog, but leaves its destruction to the modal run. A window
// without dialog state is refused.
BOOL EndDialog(HWND dialog, INT_PTR result) {
  bool known = WithState(dialog, [&](DialogState* s) {
    if (!s) return false;
    s->ended = true;
    s->result = result;
    return true;
  });
  if (!known) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  ShowWindow(dialog, SW_HIDE);
  PostMessageA(dialog, WM_NULL, 0, 0);  // wakes a modal loop waiting for messages
  return TRUE;
}

// TRUE means that the message belonged to the dialog and is done with, dispatched or used up as a
// key, so the caller must not dispatch it again.
BOOL IsDialogMessageA(HWND dialog, LPMSG msg) {
  if (!msg || !dialog || !IsWindow(dialog)) return FALSE;
  if (msg->hwnd != dialog && !IsChild(dialog, msg->hwnd)) return FALSE;
  if (msg->message == WM_KEYDOWN || msg->message == WM_CHAR) {
    const bool key = msg->message == WM_KEYDOWN;
    const WPARAM k = msg->wParam;
    const bool tab = key ? k == VK_TAB : k == '\t';
    const bool enter = key ? k == VK_RETURN : k == '\r';
    const bool escape = key ? k == VK_ESCAPE : k == 0x1B;
    if (tab || enter || escape) {
      // The control gets the message itself along with the question, so its answer can depend on
      // the key.
      UINT code = static_cast<UINT>(
          SendMessageA(msg->hwnd, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg)));
      // The control keeps the key, for example an edit field that takes Enter as a new line.
      if (code & DLGC_WANTALLKEYS) goto dispatch;
      if (tab && (code & DLGC_WANTTAB)) goto dispatch;
      if (!key) return TRUE;  // the character of a key the dialog took
      if (tab) {
        // ControlOf turns a combo's edit line into the combo; the edit line itself is not among
        // the dialog's children, and the search would start over from the first control.
        HWND next = GetNextDlgTabItem(dialog, ControlOf(dialog, GetFocus()),
                                      platform::input::IsKeyDownAsSeen(VK_SHIFT) ? TRUE : FALSE);
        if (next) SetFocus(next);
        return TRUE;
      }
      if (escape) {
        PressButton(dialog, IDCANCEL);
        return TRUE;
      }
      // Enter: the focused push button, else the default one.
      int id = 0;
      HWND focus = ControlOf(dialog, GetFocus());
      // Only push buttons answer with one of these two codes, so Enter in another control leaves
      // id at 0 and goes to the default button.
      if (focus && (SendMessageA(focus, WM_GETDLGCODE, 0, 0) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)))
        id = GetDlgCtrlID(focus);
      if (!id) {
        LRESULT def = SendMessageA(dialog, DM_GETDEFID, 0, 0);
        id = HIWORD(def) == DC_HASDEFID ? static_cast<int>(LOWORD(def)) : IDOK;
      }
      HWND button = GetDlgItem(dialog, id);
      // Enter for a disabled button is used up without any command.
      if (button && !IsWindowEnabled(button)) return TRUE;
      PressButton(dialog, id);
      return TRUE;
    }
  }
dispatch:
  TranslateMessage(msg);
  DispatchMessageA(msg);
  return TRUE;
}

BOOL MapDialogRect(HWND dialog, LPRECT rect) {
  if (!rect || !IsWindow(dialog)) return FALSE;
  rect->left = DialogUnitsToPixelsX(rect->left);
  rect->right = DialogUnitsToPixelsX(rect->right);
  rect->top = DialogUnitsToPixelsY(rect->top);
  rect->bottom = DialogUnitsToPixelsY(rect->bottom);
  return TRUE;
}

BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text) {
  HWND c = GetDlgItem(dialog, id);
  return c ? SetWindowTextA(c, text) : FALSE;
}

UINT GetDlgItemTextA(HWND dialog, int id, LPSTR buffer, int size) {
  // Emptied first, so that a missing control leaves an empty string and not old content.
  if (buffer && size > 0) buffer[0] = '\0';
  HWND c = GetDlgItem(dialog, id);
  return c ? static_cast<UINT>(GetWindowTextA(c, buffer, size)) : 0;
}

BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned) {
  // The longest number, -2147483648, takes 11 characters and the terminator.
  char text[16];
  if (isSigned)
    std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
  else
    std::snprintf(text, sizeof text, "%u", value);
  return SetDlgItemTextA(dialog, id, text);
}

UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned) {
  // Stays FALSE on every early return, which lets the caller tell a real 0 from text that is no
  // number.
  if (translated) *translated = FALSE;
  char text[32];
  HWND c = GetDlgItem(dialog, id);
  if (!c || GetWindowTextA(c, text, sizeof text) <= 0) return 0;
  const char* p = text;
  while (*p == ' ') ++p;
  bool negative = false;
  // Without isSigned a minus sign is left in place and fails the digit test below.
  if (isSigned && *p == '-') {
    negative = true;
    ++p;
  }
  if (*p < '0' || *p > '9') return 0;
  unsigned long long v = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    v = v * 10 + static_cast<unsigned>(*p - '0');
    // Tested after every digit, so v stays far from the 64-bit limit. Signed input may go down to
    // -2147483648 but only up to 2147483647.
    if (v > (isSigned ? (negative ? 0x80000000ull : 0x7FFFFFFFull) : 0xFFFFFFFFull)) return 0;
  }
  while (*p == ' ') ++p;
  // Anything but spaces after the digits, as in "12a", makes the whole text invalid.
  if (*p) return 0;
  if (translated) *translated = TRUE;
  // Negated in 64 bits, because 2147483648 has no negative counterpart to start from in a 32-bit
  // int.
  return negative ? static_cast<UINT>(-static_cast<long long>(v)) : static_cast<UINT>(v);
}

LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT msg, WPARAM wParam, LPARAM lParam) {
  HWND c = GetDlgItem(dialog, id);
  return c ? SendMessageA(c, msg, wParam, lParam) : 0;
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
  HWND c = GetDlgItem(dialog, id);
  if (!c) return FALSE;
  SendMessageA(c, BM_SETCHECK, check, 0);
  return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
  HWND c = GetDlgItem(dialog, id);
  return c ? static_cast<UINT>(SendMessageA(c, BM_GETCHECK, 0, 0)) : 0;
}

HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous) {
  std::vector<HWND> items;
  int at = -1;
  for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    if (c == control) at = static_cast<int>(items.size());
    // The starting control is listed even if it is no tab stop itself, so that the search knows
    // its place in the order.
    if (IsTabCandidate(c) || c == control) items.push_back(c);
  }
  if (items.empty()) return nullptr;
  const int n = static_cast<int>(items.size());
  // Also reached when control is not a direct child of the dialog.
  if (at < 0) {
    // No starting control: the first (or last) candidate.
    for (int i = 0; i < n; ++i) {
      HWND h = items[static_cast<size_t>(previous ? n - 1 - i : i)];
      if (IsTabCandidate(h)) return h;
    }
    return nullptr;
  }
  for (int step = 1; step <= n; ++step) {
    // The double remainder keeps the index in range going backwards: with 3 items at index 0, one
    // step back gives (-1 % 3 + 3) % 3 = 2. The last step, n, comes back to the control itself,
    // which is returned when it is the only tab stop.
    int i = ((at + (previous ? -step : step)) % n + n) % n;
    if (IsTabCandidate(items[static_cast<size_t>(i)])) return items[static_cast<size_t>(i)];
  }
  return control;
}
