// Dialogs and the dialog manager: dialogs made from templates (the program's
// built-in ones by id, or a template in memory), their default procedure,
// modal and modeless runs, the keyboard interface (IsDialogMessageA) and the
// dialog item calls. Message boxes are in platform/user/msgbox.h.
#pragma once

#include <functional>
#include <span>

#include "platform/user/controls.h"
#include "platform/user/notify.h"
#include "platform/user/user.h"

// ---- messages, styles, answers -------------------------------------------
enum : UINT {
  WM_NEXTDLGCTL = 0x0028,
  WM_INITDIALOG = 0x0110,
  DM_GETDEFID = WM_USER + 0,
  DM_SETDEFID = WM_USER + 1,
};
constexpr WORD DC_HASDEFID = 0x534B;  // high word of a DM_GETDEFID answer

// Dialog styles (plain constants, so they combine with WS_ styles).
constexpr DWORD DS_ABSALIGN = 0x0001;
constexpr DWORD DS_SYSMODAL = 0x0002;  // accepted, no effect
constexpr DWORD DS_3DLOOK = 0x0004;
constexpr DWORD DS_FIXEDSYS = 0x0008;
constexpr DWORD DS_NOFAILCREATE = 0x0010;
constexpr DWORD DS_LOCALEDIT = 0x0020;
constexpr DWORD DS_SETFONT = 0x0040;
constexpr DWORD DS_MODALFRAME = 0x0080;
constexpr DWORD DS_NOIDLEMSG = 0x0100;
constexpr DWORD DS_SETFOREGROUND = 0x0200;
constexpr DWORD DS_CONTROL = 0x0400;
constexpr DWORD DS_CENTER = 0x0800;
constexpr DWORD DS_CENTERMOUSE = 0x1000;

// Dialog answers (also the message boxes').
enum : int { IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7 };
constexpr int IDC_STATIC = -1;

// Window extra of dialogs: the answer of a handled message, the dialog procedure.
enum : int { DWLP_MSGRESULT = 0, DWLP_DLGPROC = 8, DWLP_USER = 16 };

typedef INT_PTR(CALLBACK* DLGPROC)(HWND, UINT, WPARAM, LPARAM);

// ---- templates -------------------------------------------------------------
namespace platform {

// One control: its class by name ("Button", "Static", "Edit", "ComboBox",
// "SysListView32", "RICHEDIT" ...), id, text, styles and rectangle in dialog units.
struct DialogItemTemplate {
  const char* className;
  int id;
  const char* text;  // GBK
  DWORD style;       // WS_CHILD is implied
  DWORD exStyle;
  short x, y, cx, cy;
};

// A dialog: styles, rectangle in dialog units (x, y relative to the owner's
// client area, or the screen without one), title, font and controls in tab order.
struct DialogTemplate {
  uintptr_t id;  // the resource id, 0 for one made in memory
  DWORD style;
  DWORD exStyle;
  short x, y, cx, cy;
  const char* title;  // GBK
  const char* face;   // with DS_SETFONT
  WORD pointSize;
  std::span<const DialogItemTemplate> items;
};

// The program's dialog template `name` (a number), or null.
const DialogTemplate* FindDialogTemplate(HINSTANCE module, LPCSTR name);
// Every built-in dialog template (the resources/ library defines it).
namespace res {
std::span<const DialogTemplate> Dialogs();
}

// Dialog units to pixels: fixed base units 6 × 12 for the one dialog font, so a
// unit is 1.5 pixels each way (rounded half away from zero).
int DialogUnitsToPixelsX(int units);
int DialogUnitsToPixelsY(int units);

// Creates the dialog (hidden unless WS_VISIBLE), its controls, sends
// WM_SETFONT to each and WM_INITDIALOG with `param`. `bind`, when given, is
// called with the new window at its very first message, before anything
// reaches its procedure (the MFC layer subclasses it there). NULL when the
// window or a control cannot be made.
HWND CreateDialogFromTemplate(const DialogTemplate& t, HWND parent, DLGPROC proc, LPARAM param,
                              void (*bind)(HWND, void*) = nullptr, void* bindContext = nullptr);

// Runs `dialog` modally on the modal-loop mechanism: the owner is disabled,
// the dialog shown, and the loop runs until EndDialog (or until the window
// is gone, answer -1); a WM_QUIT ends it with IDCANCEL and is posted again.
// The dialog is destroyed afterwards. Returns the EndDialog result.
// `preTranslate` sees each message first (true: handled); without one the
// dialog manager's IsDialogMessageA does.
INT_PTR RunModalDialog(HWND dialog, HWND owner, const std::function<bool(MSG&)>& preTranslate = {});

// The font dialogs use ("宋体" 9 point); shared, never deleted.
HFONT DialogFont();

// The system menu's Close command of a window: grayed, a WM_SYSCOMMAND
// SC_CLOSE does nothing and a dialog's Escape still answers IDCANCEL.
void SetCloseCommandEnabled(HWND hwnd, bool enabled);
bool IsCloseCommandEnabled(HWND hwnd);

}  // namespace platform

// ---- calls -----------------------------------------------------------------
HWND CreateDialogParamA(HINSTANCE instance, LPCSTR templateName, HWND parent, DLGPROC proc, LPARAM param);
inline constexpr auto& CreateDialogParam = CreateDialogParamA;
inline HWND CreateDialogA(HINSTANCE instance, LPCSTR templateName, HWND parent, DLGPROC proc) {
  return CreateDialogParamA(instance, templateName, parent, proc, 0);
}
inline constexpr auto& CreateDialog = CreateDialogA;
INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR templateName, HWND parent, DLGPROC proc, LPARAM param);
inline constexpr auto& DialogBoxParam = DialogBoxParamA;
BOOL EndDialog(HWND dialog, INT_PTR result);
LRESULT CALLBACK DefDlgProcA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
inline constexpr auto& DefDlgProc = DefDlgProcA;
BOOL IsDialogMessageA(HWND dialog, LPMSG msg);
inline constexpr auto& IsDialogMessage = IsDialogMessageA;
BOOL MapDialogRect(HWND dialog, LPRECT rect);

BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text);
inline constexpr auto& SetDlgItemText = SetDlgItemTextA;
UINT GetDlgItemTextA(HWND dialog, int id, LPSTR buffer, int size);
inline constexpr auto& GetDlgItemText = GetDlgItemTextA;
BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned);
UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned);
LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT msg, WPARAM wParam, LPARAM lParam);
inline constexpr auto& SendDlgItemMessage = SendDlgItemMessageA;
BOOL CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);
// The next (or previous) enabled, visible WS_TABSTOP control after `control`,
// wrapping around; `control` itself when it is the only one.
HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous);

// System commands (WM_SYSCOMMAND wParam).
enum : UINT { SC_SIZE = 0xF000, SC_MOVE = 0xF010, SC_MINIMIZE = 0xF020, SC_MAXIMIZE = 0xF030, SC_CLOSE = 0xF060, SC_RESTORE = 0xF120 };
