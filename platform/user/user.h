// Window classes, windows, message queues, sending, timers, painting, input,
// focus and cursors: the user-interface calls the client is written against,
// with their Windows values. Only the 8-bit forms exist, as real functions;
// each plain name is a reference to its `…A` function, so both name the same
// one (&SendMessage == &SendMessageA).
// Window handles name their process: IsWindow, PostMessageA, SendMessageA and
// SendMessageTimeoutA also reach windows of other processes (platform/user/xproc.h).
#pragma once

#include "platform/gdi/text.h"
#include "platform/kernel/error.h"
#include "platform/kernel/sync.h"
#include "platform/types.h"

// ---- records -------------------------------------------------------------
typedef LRESULT(CALLBACK* WNDPROC)(HWND, UINT, WPARAM, LPARAM);
// As in Windows, the arguments are the window, WM_TIMER, the timer's id and the tick count. The id
// is pointer-sized, like the one SetTimer takes and returns.
typedef void(CALLBACK* TIMERPROC)(HWND, UINT, UINT_PTR, DWORD);

// On Windows lpszClassName may hold an atom made with MAKEINTATOM instead of a text pointer, so
// test for that before reading it as a string.
struct WNDCLASSA {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;  // a brush, or a system colour index + 1
  LPCSTR lpszMenuName;
  LPCSTR lpszClassName;
};
typedef WNDCLASSA* LPWNDCLASSA;
typedef WNDCLASSA WNDCLASS;
typedef WNDCLASSA* LPWNDCLASS;

// The fields run in exactly the reverse order of CreateWindowExA's parameters, so cy comes before
// cx and y before x. Fill it by field name: a positional list in argument order would swap sizes
// and positions without a compile error.
struct CREATESTRUCTA {
  LPVOID lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  int cy;
  int cx;
  int y;
  int x;
  LONG style;
  LPCSTR lpszName;
  LPCSTR lpszClass;
  DWORD dwExStyle;
};
typedef CREATESTRUCTA* LPCREATESTRUCTA;
typedef CREATESTRUCTA CREATESTRUCT;
typedef CREATESTRUCTA* LPCREATESTRUCT;

// One retrieved message. On Windows hwnd is null for messages posted to a thread, time is in
// milliseconds and pt is the pointer in screen coordinates, not client ones.
struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
};
typedef MSG* LPMSG;

// On Windows, WM_WINDOWPOSCHANGING passes a pointer to this in lParam and the window may edit it
// to change the move; with WM_WINDOWPOSCHANGED it reports what was done. flags holds SWP_ bits,
// which say which of the other fields count.
struct WINDOWPOS {
  HWND hwnd;
  HWND hwndInsertAfter;
  int x;
  int y;
  int cx;
  int cy;
  UINT flags;
};
typedef WINDOWPOS* LPWINDOWPOS;

// Filled by BeginPaint and handed back unchanged to EndPaint, which needs its hdc. On Windows a
// nonzero fErase means the background still has to be erased by the painter.
struct PAINTSTRUCT {
  HDC hdc;
  BOOL fErase;
  RECT rcPaint;
  BOOL fRestore;
  BOOL fIncUpdate;
  BYTE rgbReserved[32];
};
typedef PAINTSTRUCT* LPPAINTSTRUCT;

// ---- window messages -----------------------------------------------------
enum : UINT {
  WM_NULL = 0x0000,
  WM_CREATE = 0x0001,
  WM_DESTROY = 0x0002,
  WM_MOVE = 0x0003,
  WM_SIZE = 0x0005,
  WM_ACTIVATE = 0x0006,
  WM_SETFOCUS = 0x0007,
  WM_KILLFOCUS = 0x0008,
  WM_ENABLE = 0x000A,
  WM_SETREDRAW = 0x000B,
  WM_SETTEXT = 0x000C,
  WM_GETTEXT = 0x000D,
  WM_GETTEXTLENGTH = 0x000E,
  WM_PAINT = 0x000F,
  WM_CLOSE = 0x0010,
  // Carries the exit code in wParam, which is how RunUntilIdle in testing.cpp can take a quit and
  // post the same one again.
  WM_QUIT = 0x0012,
  WM_ERASEBKGND = 0x0014,
  WM_SYSCOLORCHANGE = 0x0015,
  WM_SHOWWINDOW = 0x0018,
  WM_ACTIVATEAPP = 0x001C,
  WM_CANCELMODE = 0x001F,
  WM_SETCURSOR = 0x0020,
  WM_MOUSEACTIVATE = 0x0021,
  WM_WINDOWPOSCHANGING = 0x0046,
  WM_WINDOWPOSCHANGED = 0x0047,
  WM_COPYDATA = 0x004A,
  WM_NOTIFY = 0x004E,
  WM_CONTEXTMENU = 0x007B,
  WM_NCCREATE = 0x0081,
  WM_NCDESTROY = 0x0082,
  WM_NCHITTEST = 0x0084,
  // WM_KEYFIRST and WM_KEYLAST are inclusive bounds for the filters of GetMessageA and
  // PeekMessageA, not messages of their own. WM_KEYFIRST equals WM_KEYDOWN, so a switch cannot
  // list both.
  WM_KEYFIRST = 0x0100,
  WM_KEYDOWN = 0x0100,
  WM_KEYUP = 0x0101,
  WM_CHAR = 0x0102,
  WM_SYSKEYDOWN = 0x0104,
  WM_SYSKEYUP = 0x0105,
  WM_SYSCHAR = 0x0106,
  WM_KEYLAST = 0x0108,
  WM_COMMAND = 0x0111,
  WM_SYSCOMMAND = 0x0112,
  WM_TIMER = 0x0113,
  WM_HSCROLL = 0x0114,
  WM_VSCROLL = 0x0115,
  // The range up to WM_MOUSELAST (0x0200 to 0x020A) takes in moves, buttons and the wheel.
  // WM_CAPTURECHANGED, WM_MOUSEHOVER and WM_MOUSELEAVE lie above it, so a filter on this range
  // does not fetch them.
  WM_MOUSEFIRST = 0x0200,
  WM_MOUSEMOVE = 0x0200,
  WM_LBUTTONDOWN = 0x0201,
  WM_LBUTTONUP = 0x0202,
  WM_LBUTTONDBLCLK = 0x0203,
  WM_RBUTTONDOWN = 0x0204,
  WM_RBUTTONUP = 0x0205,
  WM_RBUTTONDBLCLK = 0x0206,
  WM_MBUTTONDOWN = 0x0207,
  WM_MBUTTONUP = 0x0208,
  WM_MBUTTONDBLCLK = 0x0209,
  WM_MOUSEWHEEL = 0x020A,
  WM_MOUSELAST = 0x020A,
  WM_CAPTURECHANGED = 0x0215,
  WM_MOUSEHOVER = 0x02A1,
  WM_MOUSELEAVE = 0x02A3,
  // By Windows convention, 0x0400 to 0x7FFF belongs to the window class, so the same number can
  // mean different things to different controls; numbers from WM_APP up to 0xBFFF are the
  // application's own.
  WM_USER = 0x0400,
  WM_APP = 0x8000,
};

// WM_SIZE kinds, WM_ACTIVATE states, WM_SETCURSOR hit test, WM_MOUSEACTIVATE answers.
enum : UINT { SIZE_RESTORED = 0, SIZE_MINIMIZED = 1, SIZE_MAXIMIZED = 2 };
// On Windows the state is the low word of WM_ACTIVATE's wParam; the high word tells whether the
// window is minimised, so compare LOWORD and not the whole value.
enum : UINT { WA_INACTIVE = 0, WA_ACTIVE = 1, WA_CLICKACTIVE = 2 };
enum : int { HTERROR = -2, HTTRANSPARENT = -1, HTNOWHERE = 0, HTCLIENT = 1, HTHSCROLL = 6, HTVSCROLL = 7, HTBORDER = 18 };

// Scroll bars: which one, and what a WM_VSCROLL / WM_HSCROLL asks (LOWORD of wParam).
enum : int { SB_HORZ = 0, SB_VERT = 1 };
// The vertical and horizontal names share values, so the code alone does not tell the direction;
// the message, WM_VSCROLL or WM_HSCROLL, does. For the two thumb codes the high word holds the
// position, cut to 16 bits: 70000 arrives as 4464.
enum : WPARAM {
  SB_LINEUP = 0,
  SB_LINELEFT = 0,
  SB_LINEDOWN = 1,
  SB_LINERIGHT = 1,
  SB_PAGEUP = 2,
  SB_PAGELEFT = 2,
  SB_PAGEDOWN = 3,
  SB_PAGERIGHT = 3,
  SB_THUMBPOSITION = 4,
  SB_THUMBTRACK = 5,
  SB_TOP = 6,
  SB_LEFT = 6,
  SB_BOTTOM = 7,
  SB_RIGHT = 7,
  SB_ENDSCROLL = 8,
};
// The ANDEAT answers also discard the mouse press, so the window under the pointer does not get
// the button message. Activation and delivery are thus chosen separately.
enum : int { MA_ACTIVATE = 1, MA_ACTIVATEANDEAT = 2, MA_NOACTIVATE = 3, MA_NOACTIVATEANDEAT = 4 };

// ---- styles --------------------------------------------------------------
enum : DWORD {
  // Zero, so a bit test for it cannot succeed. A window is overlapped when neither WS_CHILD nor
  // WS_POPUP is set.
  WS_OVERLAPPED = 0x00000000,
  WS_TABSTOP = 0x00010000,
  // Shares its bit with WS_TABSTOP, as WS_MINIMIZEBOX does with WS_GROUP. On Windows the dialog
  // meaning applies to child controls and the box meaning to captioned windows, so check the kind
  // of window before reading either bit.
  WS_MAXIMIZEBOX = 0x00010000,
  WS_GROUP = 0x00020000,
  WS_MINIMIZEBOX = 0x00020000,
  WS_THICKFRAME = 0x00040000,
  WS_SYSMENU = 0x00080000,
  WS_HSCROLL = 0x00100000,
  WS_VSCROLL = 0x00200000,
  WS_DLGFRAME = 0x00400000,
  WS_BORDER = 0x00800000,
  // Two bits, WS_BORDER and WS_DLGFRAME together. Test with (style & WS_CAPTION) == WS_CAPTION; a
  // plain nonzero test is also true for a window with just a border.
  WS_CAPTION = 0x00C00000,
  WS_MAXIMIZE = 0x01000000,
  WS_CLIPCHILDREN = 0x02000000,
  WS_CLIPSIBLINGS = 0x04000000,
  WS_DISABLED = 0x08000000,
  WS_VISIBLE = 0x10000000,
  WS_MINIMIZE = 0x20000000,
  WS_CHILD = 0x40000000,
  WS_POPUP = 0x80000000,
  // WS_CAPTION, WS_SYSMENU, WS_THICKFRAME, WS_MINIMIZEBOX and WS_MAXIMIZEBOX: 0x00C00000 +
  // 0x00080000 + 0x00040000 + 0x00020000 + 0x00010000.
  WS_OVERLAPPEDWINDOW = 0x00CF0000,
  // WS_POPUP, WS_BORDER and WS_SYSMENU. WS_CAPTION is not complete here, as WS_DLGFRAME is
  // missing.
  WS_POPUPWINDOW = 0x80880000,
};
enum : DWORD {
  WS_EX_DLGMODALFRAME = 0x00000001,
  WS_EX_NOPARENTNOTIFY = 0x00000004,
  WS_EX_TOPMOST = 0x00000008,
  WS_EX_TRANSPARENT = 0x00000020,
  WS_EX_TOOLWINDOW = 0x00000080,
  WS_EX_WINDOWEDGE = 0x00000100,
  WS_EX_CLIENTEDGE = 0x00000200,
  WS_EX_STATICEDGE = 0x00020000,
};
// Class styles.
enum : UINT {
  CS_VREDRAW = 0x0001,
  CS_HREDRAW = 0x0002,
  CS_DBLCLKS = 0x0008,
  CS_OWNDC = 0x0020,
  CS_PARENTDC = 0x0080,
  CS_NOCLOSE = 0x0200,
  CS_SAVEBITS = 0x0800,
  CS_GLOBALCLASS = 0x4000,
};

// The lowest int, -2147483648. It is a marker and not a coordinate, so it has to be recognised
// before any arithmetic: adding a negative offset to it would overflow.
constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000u);

// ---- window longs, class longs, relations --------------------------------
enum : int {
  // Named values are negative because, on Windows, indexes from 0 up are byte offsets into the
  // extra bytes a class asks for with cbWndExtra.
  GWLP_WNDPROC = -4,
  GWLP_HINSTANCE = -6,
  GWLP_HWNDPARENT = -8,
  GWLP_ID = -12,
  GWL_STYLE = -16,
  GWL_EXSTYLE = -20,
  GWLP_USERDATA = -21,
};
// These go with GetClassLongPtrA and are not interchangeable with the window indexes above, though
// numbers coincide: -12 is the class cursor here but GWLP_ID there, and -20 is GCL_CBCLSEXTRA here
// but GWL_EXSTYLE there.
enum : int {
  GCLP_MENUNAME = -8,
  GCLP_HBRBACKGROUND = -10,
  GCLP_HCURSOR = -12,
  GCLP_HICON = -14,
  GCLP_HMODULE = -16,
  GCL_CBWNDEXTRA = -18,
  GCL_CBCLSEXTRA = -20,
  GCLP_WNDPROC = -24,
  GCL_STYLE = -26,
};
enum : UINT { GW_HWNDFIRST = 0, GW_HWNDLAST = 1, GW_HWNDNEXT = 2, GW_HWNDPREV = 3, GW_OWNER = 4, GW_CHILD = 5 };

// ---- showing and placing -------------------------------------------------
enum : int {
  // Commands are plain numbers, not bits, so they cannot be combined. SW_SHOWNOACTIVATE,
  // SW_SHOWMINNOACTIVE and SW_SHOWNA are the ones that, on Windows, leave the active window as it
  // is.
  SW_HIDE = 0,
  SW_SHOWNORMAL = 1,
  SW_NORMAL = 1,
  SW_SHOWMINIMIZED = 2,
  SW_SHOWMAXIMIZED = 3,
  SW_MAXIMIZE = 3,
  SW_SHOWNOACTIVATE = 4,
  SW_SHOW = 5,
  SW_MINIMIZE = 6,
  SW_SHOWMINNOACTIVE = 7,
  SW_SHOWNA = 8,
  SW_RESTORE = 9,
  SW_SHOWDEFAULT = 10,
};
// Most of these switch off a part of SetWindowPos: with SWP_NOSIZE the cx and cy arguments are
// ignored, with SWP_NOMOVE x and y, with SWP_NOZORDER insertAfter. A call with flags 0 therefore
// changes size, place and order.
enum : UINT {
  SWP_NOSIZE = 0x0001,
  SWP_NOMOVE = 0x0002,
  SWP_NOZORDER = 0x0004,
  SWP_NOREDRAW = 0x0008,
  SWP_NOACTIVATE = 0x0010,
  SWP_FRAMECHANGED = 0x0020,
  SWP_SHOWWINDOW = 0x0040,
  SWP_HIDEWINDOW = 0x0080,
  SWP_NOCOPYBITS = 0x0100,
  SWP_NOOWNERZORDER = 0x0200,
  SWP_NOSENDCHANGING = 0x0400,
};
// Places for insertAfter, not windows. HWND_TOP is the null handle, so a null insertAfter means
// the top and not "leave the order alone"; SWP_NOZORDER says that.
inline const HWND HWND_TOP = reinterpret_cast<HWND>(static_cast<intptr_t>(0));
inline const HWND HWND_BOTTOM = reinterpret_cast<HWND>(static_cast<intptr_t>(1));
// The cast through intptr_t widens -1 with its sign, giving a pointer with all bits set on 64-bit
// builds too.
inline const HWND HWND_TOPMOST = reinterpret_cast<HWND>(static_cast<intptr_t>(-1));
inline const HWND HWND_NOTOPMOST = reinterpret_cast<HWND>(static_cast<intptr_t>(-2));

// ---- queues --------------------------------------------------------------
enum : UINT { PM_NOREMOVE = 0x0000, PM_REMOVE = 0x0001, PM_NOYIELD = 0x0002 };
// The last four are sums: QS_MOUSE is 2 + 4, QS_INPUT adds QS_KEY, QS_ALLINPUT is every bit, and
// QS_ALLEVENTS is QS_ALLINPUT without QS_SENDMESSAGE (0xFF - 0x40 = 0xBF). A wait with
// QS_ALLEVENTS thus does not ask to wake for sent messages.
enum : UINT {
  QS_KEY = 0x0001,
  QS_MOUSEMOVE = 0x0002,
  QS_MOUSEBUTTON = 0x0004,
  QS_POSTMESSAGE = 0x0008,
  QS_TIMER = 0x0010,
  QS_PAINT = 0x0020,
  QS_SENDMESSAGE = 0x0040,
  QS_HOTKEY = 0x0080,
  QS_MOUSE = 0x0006,
  QS_INPUT = 0x0007,
  QS_ALLEVENTS = 0x00BF,
  QS_ALLINPUT = 0x00FF,
};
enum : UINT { SMTO_NORMAL = 0x0000, SMTO_BLOCK = 0x0001, SMTO_ABORTIFHUNG = 0x0002, SMTO_NOTIMEOUTIFNOTHUNG = 0x0008 };

// Error codes only this part of the layer sets (the rest are the kernel's).
constexpr DWORD ERROR_CLASS_HAS_WINDOWS = 1412;
constexpr DWORD ERROR_NOT_ENOUGH_QUOTA = 1816;

// ---- system metrics ------------------------------------------------------
enum : int {
  SM_CXSCREEN = 0,
  SM_CYSCREEN = 1,
  SM_CXVSCROLL = 2,
  SM_CYHSCROLL = 3,
  SM_CYMENU = 15,
  SM_CXICON = 11,
  SM_CYICON = 12,
  // The size of the area around the first press in which, on Windows, a second press still counts
  // as a double click.
  SM_CXDOUBLECLK = 36,
  SM_CYDOUBLECLK = 37,
  SM_CXSMICON = 49,
  SM_CYSMICON = 50,
};
enum : UINT { SPI_GETNONCLIENTMETRICS = 0x0029, SPI_GETWORKAREA = 0x0030 };

// The size these shells know (no padded border width); a 4-byte longer block is accepted too.
struct NONCLIENTMETRICSA {
  // The caller sets this to the block's size before asking for the metrics; it tells which layout
  // the buffer has.
  UINT cbSize;
  int iBorderWidth;
  int iScrollWidth;
  int iScrollHeight;
  int iCaptionWidth;
  int iCaptionHeight;
  LOGFONTA lfCaptionFont;
  int iSmCaptionWidth;
  int iSmCaptionHeight;
  LOGFONTA lfSmCaptionFont;
  int iMenuWidth;
  int iMenuHeight;
  LOGFONTA lfMenuFont;
  LOGFONTA lfStatusFont;
  LOGFONTA lfMessageFont;
};
// Ten 4-byte fields and five 60-byte fonts: 40 + 300 = 340. A change in the size of LOGFONTA or in
// packing stops the build here instead of shifting fields for callers.
static_assert(sizeof(NONCLIENTMETRICSA) == 340);
// Eight 4-byte fields and two fonts lie ahead: 32 + 120 = 160.
static_assert(offsetof(NONCLIENTMETRICSA, lfMenuFont) == 160);
typedef NONCLIENTMETRICSA NONCLIENTMETRICS;

// ---- classes -------------------------------------------------------------
ATOM RegisterClassA(const WNDCLASSA* wc);
// auto& has to deduce one function, so giving an A function an overload would stop its plain name
// from compiling. The same holds for the other references of this kind below.
inline constexpr auto& RegisterClass = RegisterClassA;
BOOL UnregisterClassA(LPCSTR className, HINSTANCE instance);
inline constexpr auto& UnregisterClass = UnregisterClassA;
BOOL GetClassInfoA(HINSTANCE instance, LPCSTR className, LPWNDCLASSA out);
inline constexpr auto& GetClassInfo = GetClassInfoA;
ULONG_PTR GetClassLongPtrA(HWND hwnd, int index);
inline constexpr auto& GetClassLongPtr = GetClassLongPtrA;
// Widens the 16-bit atom with zeros, so the result is below 0x10000, where no string lies: 0xC001
// becomes the pointer value 0xC001. It must be told apart by that value and not read as text.
inline LPCSTR MAKEINTATOM(ATOM a) { return reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(a)); }

// ---- windows -------------------------------------------------------------
HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
inline constexpr auto& CreateWindowEx = CreateWindowExA;
// Passes an extended style of 0; the other arguments go through in the same order.
inline HWND CreateWindowA(LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width, int height,
                          HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  return CreateWindowExA(0, className, windowName, style, x, y, width, height, parent, menu, instance, param);
}
inline constexpr auto& CreateWindow = CreateWindowA;
BOOL DestroyWindow(HWND hwnd);
BOOL IsWindow(HWND hwnd);
HWND GetDesktopWindow();
// The thread id is the return value and the process id goes out through the pointer. That thread
// id is what PostThreadMessageA and testing::SendWaiting take.
DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD processId);

HWND GetParent(HWND hwnd);  // a child's parent, a popup's owner
HWND GetWindow(HWND hwnd, UINT cmd);
BOOL IsChild(HWND parent, HWND hwnd);
HWND GetDlgItem(HWND parent, int id);
int GetDlgCtrlID(HWND hwnd);

// On Windows 0 is both a possible value and the failure result; clear the last error first if the
// two must be told apart.
LONG_PTR GetWindowLongPtrA(HWND hwnd, int index);
inline constexpr auto& GetWindowLongPtr = GetWindowLongPtrA;
LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value);
inline constexpr auto& SetWindowLongPtr = SetWindowLongPtrA;
// Cuts the value to LONG, which suits styles and ids but loses the upper half of a 64-bit pointer.
// Read procedures, instances and user data with GetWindowLongPtrA.
inline LONG GetWindowLongA(HWND hwnd, int index) { return static_cast<LONG>(GetWindowLongPtrA(hwnd, index)); }
// The value is widened with its sign, so a style containing WS_POPUP reaches SetWindowLongPtrA
// with its upper 32 bits set. The previous value returned is cut to LONG as well.
inline LONG SetWindowLongA(HWND hwnd, int index, LONG value) {
  return static_cast<LONG>(SetWindowLongPtrA(hwnd, index, value));
}
inline constexpr auto& GetWindowLong = GetWindowLongA;
inline constexpr auto& SetWindowLong = SetWindowLongA;
// For a window whose procedure was replaced: the new one passes on what it does not handle, giving
// as proc the old value that SetWindowLongPtrA returned for GWLP_WNDPROC.
LRESULT CallWindowProcA(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
inline constexpr auto& CallWindowProc = CallWindowProcA;
LRESULT DefWindowProcA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
inline constexpr auto& DefWindowProc = DefWindowProcA;

BOOL SetWindowTextA(HWND hwnd, LPCSTR text);
inline constexpr auto& SetWindowText = SetWindowTextA;
// As on Windows, size counts the closing NUL, so a buffer for the whole text needs
// GetWindowTextLengthA + 1 bytes. Both count bytes, and a GBK Chinese character takes two.
int GetWindowTextA(HWND hwnd, LPSTR buffer, int size);
inline constexpr auto& GetWindowText = GetWindowTextA;
int GetWindowTextLengthA(HWND hwnd);
inline constexpr auto& GetWindowTextLength = GetWindowTextLengthA;

// ---- geometry ------------------------------------------------------------
BOOL GetWindowRect(HWND hwnd, LPRECT rect);  // screen coordinates
BOOL GetClientRect(HWND hwnd, LPRECT rect);  // (0, 0, width, height)
BOOL ClientToScreen(HWND hwnd, LPPOINT pt);
BOOL ScreenToClient(HWND hwnd, LPPOINT pt);
// On Windows a null window stands for the screen, and a RECT is converted by passing it as two
// points with count 2.
int MapWindowPoints(HWND from, HWND to, LPPOINT pts, UINT count);
HWND WindowFromPoint(POINT pt);  // the deepest visible window
// Works in place: rect comes in as the wanted client area and goes out as the window rectangle
// around it, so its left and top can become negative.
BOOL AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD exStyle);
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
HDWP BeginDeferWindowPos(int count);
// Use the handle returned here for the next call and for EndDeferWindowPos; on Windows it can
// differ from the one passed in, and null means the batch is lost.
HDWP DeferWindowPos(HDWP info, HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
BOOL EndDeferWindowPos(HDWP info);

BOOL ShowWindow(HWND hwnd, int cmd);  // the previous visibility
BOOL IsWindowVisible(HWND hwnd);
BOOL IsIconic(HWND hwnd);
BOOL IsZoomed(HWND hwnd);
BOOL EnableWindow(HWND hwnd, BOOL enable);  // TRUE when it was disabled
BOOL IsWindowEnabled(HWND hwnd);
BOOL SetForegroundWindow(HWND hwnd);
HWND GetForegroundWindow();
HWND GetActiveWindow();

int GetSystemMetrics(int index);
// SPI_GETWORKAREA (a RECT) and SPI_GETNONCLIENTMETRICS (`param` and cbSize: the
// block's size; every font {-12, 400, GB2312, "宋体"}, menu height 19).
BOOL SystemParametersInfoA(UINT action, UINT param, PVOID value, UINT winIni);
inline constexpr auto& SystemParametersInfo = SystemParametersInfoA;

// ---- queues and messages -------------------------------------------------
BOOL PostMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
inline constexpr auto& PostMessage = PostMessageA;
// The message has no window, so on Windows DispatchMessageA finds no procedure for it; the
// thread's loop has to handle it itself.
BOOL PostThreadMessageA(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam);
inline constexpr auto& PostThreadMessage = PostThreadMessageA;
void PostQuitMessage(int exitCode);
// Returns the receiver's answer, so a send to another thread blocks until that thread takes it.
// Two threads that wait on each other without taking sends would hang; SendMessageTimeoutA bounds
// the wait.
LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
inline constexpr auto& SendMessage = SendMessageA;
LRESULT SendMessageTimeoutA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT flags, UINT timeoutMs,
                            PDWORD_PTR result);
inline constexpr auto& SendMessageTimeout = SendMessageTimeoutA;
// 0 for WM_QUIT, -1 on a bad filter.
BOOL GetMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax);
inline constexpr auto& GetMessage = GetMessageA;
// Tells whether a message was found, so WM_QUIT gives TRUE here, unlike with GetMessageA; a loop
// has to check for it, as RunUntilIdle does. Filter bounds 0 and 0 mean no filter.
BOOL PeekMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags);
inline constexpr auto& PeekMessage = PeekMessageA;
// Call it before DispatchMessageA. It leaves msg as it is; on Windows the character made from a
// key press is posted as a separate WM_CHAR, which the loop retrieves later.
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessageA(const MSG* msg);
inline constexpr auto& DispatchMessage = DispatchMessageA;
// With count 0 it waits on the queue alone, as RunFor does. On Windows a return of count itself
// means a message arrived, and lower results name the handle.
DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD ms, DWORD wakeMask);
DWORD GetMessageTime();

// ---- timers --------------------------------------------------------------
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT ms, TIMERPROC proc);
// Matches window and id together. With a null hwnd it searches the calling thread's timers, and
// needs the id SetTimer returned, because SetTimer replaces an id that names no existing thread
// timer. An unknown id gives FALSE.
BOOL KillTimer(HWND hwnd, UINT_PTR id);

// ---- painting ------------------------------------------------------------
BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
BOOL ValidateRect(HWND hwnd, const RECT* rect);
BOOL GetUpdateRect(HWND hwnd, LPRECT rect, BOOL erase);
BOOL UpdateWindow(HWND hwnd);
// Pair it with EndPaint on every path. On Windows it validates the update region; a WM_PAINT
// handler that never validates keeps getting WM_PAINT.
HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT ps);
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps);
HDC GetDC(HWND hwnd);
HDC GetWindowDC(HWND hwnd);
int ReleaseDC(HWND hwnd, HDC dc);

// ---- mouse ----------------------------------------------------------------
// Key flags of mouse messages (wParam), wheel packing.
enum : WPARAM { MK_LBUTTON = 0x0001, MK_RBUTTON = 0x0002, MK_SHIFT = 0x0004, MK_CONTROL = 0x0008, MK_MBUTTON = 0x0010 };
constexpr int WHEEL_DELTA = 120;
// The cast to SHORT restores the sign that HIWORD drops: a turn of -120 is packed as 0xFF88, which
// would read as 65416 without it.
inline SHORT GET_WHEEL_DELTA_WPARAM(WPARAM w) { return static_cast<SHORT>(HIWORD(w)); }
inline WORD GET_KEYSTATE_WPARAM(WPARAM w) { return LOWORD(w); }

struct TRACKMOUSEEVENT {
  DWORD cbSize;
  DWORD dwFlags;
  HWND hwndTrack;
  DWORD dwHoverTime;
};
typedef TRACKMOUSEEVENT* LPTRACKMOUSEEVENT;
enum : DWORD { TME_HOVER = 0x00000001, TME_LEAVE = 0x00000002, TME_QUERY = 0x40000000, TME_CANCEL = 0x80000000 };
constexpr DWORD HOVER_DEFAULT = 0xFFFFFFFF;

// Only TME_LEAVE (with or without TME_CANCEL): one WM_MOUSELEAVE is posted when
// the pointer leaves the window's client area or another window comes under it.
BOOL TrackMouseEvent(LPTRACKMOUSEEVENT tme);
HWND SetCapture(HWND hwnd);  // the previous capture window
BOOL ReleaseCapture();
HWND GetCapture();  // the capture window when it belongs to the calling thread
BOOL GetCursorPos(LPPOINT pt);  // screen coordinates, also outside our windows
BOOL SetCursorPos(int x, int y);

// ---- keyboard and focus ----------------------------------------------------
// Virtual-key codes (Windows values); letters and digits are their ASCII capitals.
enum : BYTE {
  VK_LBUTTON = 0x01,
  VK_RBUTTON = 0x02,
  VK_MBUTTON = 0x04,
  VK_BACK = 0x08,
  VK_TAB = 0x09,
  VK_RETURN = 0x0D,
  VK_SHIFT = 0x10,
  VK_CONTROL = 0x11,
  VK_MENU = 0x12,
  VK_PAUSE = 0x13,
  VK_CAPITAL = 0x14,
  VK_ESCAPE = 0x1B,
  VK_SPACE = 0x20,
  VK_PRIOR = 0x21,
  VK_NEXT = 0x22,
  VK_END = 0x23,
  VK_HOME = 0x24,
  VK_LEFT = 0x25,
  VK_UP = 0x26,
  VK_RIGHT = 0x27,
  VK_DOWN = 0x28,
  VK_SNAPSHOT = 0x2C,
  VK_INSERT = 0x2D,
  VK_DELETE = 0x2E,
  VK_LWIN = 0x5B,
  VK_RWIN = 0x5C,
  VK_APPS = 0x5D,
  // The digits are consecutive, so VK_NUMPAD0 + n is digit n for 0 to 9.
  VK_NUMPAD0 = 0x60,
  VK_NUMPAD1 = 0x61,
  VK_NUMPAD2 = 0x62,
  VK_NUMPAD3 = 0x63,
  VK_NUMPAD4 = 0x64,
  VK_NUMPAD5 = 0x65,
  VK_NUMPAD6 = 0x66,
  VK_NUMPAD7 = 0x67,
  VK_NUMPAD8 = 0x68,
  VK_NUMPAD9 = 0x69,
  VK_MULTIPLY = 0x6A,
  VK_ADD = 0x6B,
  VK_SEPARATOR = 0x6C,
  VK_SUBTRACT = 0x6D,
  VK_DECIMAL = 0x6E,
  VK_DIVIDE = 0x6F,
  VK_F1 = 0x70,
  VK_F2 = 0x71,
  VK_F3 = 0x72,
  VK_F4 = 0x73,
  VK_F5 = 0x74,
  VK_F6 = 0x75,
  VK_F7 = 0x76,
  VK_F8 = 0x77,
  VK_F9 = 0x78,
  VK_F10 = 0x79,
  VK_F11 = 0x7A,
  VK_F12 = 0x7B,
  VK_NUMLOCK = 0x90,
  VK_SCROLL = 0x91,
  // On Windows key messages carry the plain VK_SHIFT, VK_CONTROL and VK_MENU in wParam; the left
  // and right codes serve for asking about one side.
  VK_LSHIFT = 0xA0,
  VK_RSHIFT = 0xA1,
  VK_LCONTROL = 0xA2,
  VK_RCONTROL = 0xA3,
  VK_LMENU = 0xA4,
  VK_RMENU = 0xA5,
  VK_OEM_1 = 0xBA,  // ;:
  VK_OEM_PLUS = 0xBB,
  VK_OEM_COMMA = 0xBC,
  VK_OEM_MINUS = 0xBD,
  VK_OEM_PERIOD = 0xBE,
  VK_OEM_2 = 0xBF,  // /?
  VK_OEM_3 = 0xC0,  // `~
  VK_OEM_4 = 0xDB,  // [{
  VK_OEM_5 = 0xDC,  // \|
  VK_OEM_6 = 0xDD,  // ]}
  VK_OEM_7 = 0xDE,  // '"
  // On Windows this replaces the real key code in WM_KEYDOWN when an input method has taken the
  // key, so it must not be treated as a key of its own.
  VK_PROCESSKEY = 0xE5,
};

// WM_KILLFOCUS to the old focus, then WM_SETFOCUS to the new one; a window of
// another thread is refused. Returns the previous focus of the calling thread.
HWND SetFocus(HWND hwnd);
HWND GetFocus();

// ---- cursors ---------------------------------------------------------------
inline const LPCSTR IDC_ARROW = MAKEINTRESOURCEA(32512);
// Like the other IDC_ values, a number held in a pointer and not text: compare it by value and do
// not pass it to string functions.
inline const LPCSTR IDC_IBEAM = MAKEINTRESOURCEA(32513);
inline const LPCSTR IDC_WAIT = MAKEINTRESOURCEA(32514);
inline const LPCSTR IDC_CROSS = MAKEINTRESOURCEA(32515);
inline const LPCSTR IDC_UPARROW = MAKEINTRESOURCEA(32516);
inline const LPCSTR IDC_SIZENWSE = MAKEINTRESOURCEA(32642);
inline const LPCSTR IDC_SIZENESW = MAKEINTRESOURCEA(32643);
inline const LPCSTR IDC_SIZEWE = MAKEINTRESOURCEA(32644);
inline const LPCSTR IDC_SIZENS = MAKEINTRESOURCEA(32645);
inline const LPCSTR IDC_SIZEALL = MAKEINTRESOURCEA(32646);
inline const LPCSTR IDC_NO = MAKEINTRESOURCEA(32648);
inline const LPCSTR IDC_HAND = MAKEINTRESOURCEA(32649);
inline const LPCSTR IDC_APPSTARTING = MAKEINTRESOURCEA(32650);

// Module NULL: the shared system cursors above. A module: the cursors it holds
// ("winhlp32.exe": 106, a hand), also shared.
HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name);
inline constexpr auto& LoadCursor = LoadCursorA;
// The cursor shows until the next call; NULL hides it. While the wait cursor
// is raised (platform/user/cursor.h) the wait cursor shows instead.
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();  // what SetCursor set last
// A cursor of its own with the same look; destroyed with DestroyCursor.
HICON CopyIcon(HICON icon);
BOOL DestroyCursor(HCURSOR cursor);  // shared cursors stay (TRUE, nothing done)

// ---- data between processes ------------------------------------------------
struct COPYDATASTRUCT {
  ULONG_PTR dwData;
  DWORD cbData;
  // On Windows the receiver may read this just while it handles WM_COPYDATA and must copy what it
  // wants to keep. The sender's memory has to stay valid until the send returns.
  PVOID lpData;
};
// 8 bytes for dwData, 4 for cbData, 4 of padding and 8 for the pointer. The check therefore holds
// for 64-bit builds and fails for 32-bit ones.
static_assert(sizeof(COPYDATASTRUCT) == 24);
typedef COPYDATASTRUCT* PCOPYDATASTRUCT;

#include "platform/user/menu.h"
