/*
 * Shows a modal message box built on the fly from a dialog template, after first offering the call
 * to an optional process-wide hook. MessageBoxA measures the text in pixels, derives the box size
 * and button row from it, converts to dialog units and runs the modal loop. BoxProc receives the
 * type flags through WM_INITDIALOG and keeps them in DWLP_USER, from which later messages rebuild
 * the button list and icon. ButtonsOf and MessageBoxEscapeAnswer both switch on the MB_TYPEMASK
 * part, so a change to one button set concerns both.
 */
#include "platform/user/msgbox.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/kernel/thread.h"

namespace platform {
namespace {

struct Hook {
  std::mutex mu;
  std::function<int(const testing::MessageBoxCall&)> fn;
};

// The hook state is allocated once and never freed, so a box raised during static destruction
// still finds a live mutex.
Hook& H() {
  static Hook* h = new Hook();
  return *h;
}

struct ButtonChoice {
  int id;
  const char* text;
};

// Order matters: it is the left-to-right order on screen and the index that MB_DEFBUTTONn picks
// from. MB_OK and type values not listed get the single OK button, so the list is never empty.
std::vector<ButtonChoice> ButtonsOf(UINT type) {
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return {{IDOK, "确定"}, {IDCANCEL, "取消"}};
    case MB_ABORTRETRYIGNORE: return {{IDABORT, "中止(&A)"}, {IDRETRY, "重试(&R)"}, {IDIGNORE, "忽略(&I)"}};
    case MB_YESNOCANCEL: return {{IDYES, "是(&Y)"}, {IDNO, "否(&N)"}, {IDCANCEL, "取消"}};
    case MB_YESNO: return {{IDYES, "是(&Y)"}, {IDNO, "否(&N)"}};
    case MB_RETRYCANCEL: return {{IDRETRY, "重试(&R)"}, {IDCANCEL, "取消"}};
    default: return {{IDOK, "确定"}};
  }
}

// The box's icon, drawn by the box itself: a disc with a sign.
void DrawIcon(HDC dc, UINT icon, int x, int y) {
  COLORREF fill;
  const char* sign;
  switch (icon) {
    case MB_ICONHAND: fill = RGB(0xD0, 0x20, 0x20); sign = "X"; break;
    case MB_ICONQUESTION: fill = RGB(0x20, 0x50, 0xC0); sign = "?"; break;
    case MB_ICONEXCLAMATION: fill = RGB(0xE8, 0xC0, 0x10); sign = "!"; break;
    case MB_ICONASTERISK: fill = RGB(0x20, 0x50, 0xC0); sign = "i"; break;
    default: return;
  }
  HBRUSH brush = CreateSolidBrush(fill);
  HGDIOBJ oldBrush = SelectObject(dc, brush);
  // Without the null pen, Ellipse would outline the disc with the DC's current pen.
  HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
  Ellipse(dc, x, y, x + 32, y + 32);
  // The old pen and brush go back in before DeleteObject, since GDI objects must not be deleted
  // while selected into a DC.
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  DeleteObject(brush);
  HGDIOBJ oldFont = SelectObject(dc, DialogFont());
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, icon == MB_ICONEXCLAMATION ? RGB(0, 0, 0) : RGB(0xFF, 0xFF, 0xFF));
  RECT r{x, y, x + 32, y + 32};
  DrawTextA(dc, sign, 1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  SelectObject(dc, oldFont);
}

INT_PTR CALLBACK BoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG: {
      const UINT type = static_cast<UINT>(lParam);
      SetWindowLongPtrA(hwnd, DWLP_USER, static_cast<LONG_PTR>(type));
      // An escape answer of 0 means that Close has no button to stand for, as with Yes/No.
      if (!MessageBoxEscapeAnswer(type)) SetCloseCommandEnabled(hwnd, false);
      // The default button (MB_DEFBUTTONn) takes the focus.
      const int def = static_cast<int>((type & MB_DEFMASK) >> 8);
      auto buttons = ButtonsOf(type);
      // The index is clamped to the last button: MB_DEFBUTTON3 on a Yes/No box gives min(2, 1) =
      // 1, so No is the default.
      const int id = buttons[static_cast<size_t>(std::min<int>(def, static_cast<int>(buttons.size()) - 1))].id;
      SendMessageA(hwnd, DM_SETDEFID, static_cast<WPARAM>(id), 0);
      if (HWND b = GetDlgItem(hwnd, id)) SetFocus(b);
      if (type & (MB_SYSTEMMODAL | MB_TOPMOST))
        SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
      return FALSE;  // the focus is set
    }
    case WM_COMMAND: {
      const UINT type = static_cast<UINT>(GetWindowLongPtrA(hwnd, DWLP_USER));
      int id = LOWORD(wParam);
      bool mine = false;
      for (const auto& b : ButtonsOf(type)) mine = mine || b.id == id;
      // An IDCANCEL with no Cancel button becomes IDOK on an OK-only box, but 0 on a Yes/No box,
      // which then stays open. Other ids that are no button of the box are dropped too.
      if (!mine && id == IDCANCEL) id = MessageBoxEscapeAnswer(type);  // Escape or Close
      else if (!mine) id = 0;
      if (id) EndDialog(hwnd, id);
      return TRUE;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // Runs even for a box without an icon: BeginPaint empties the update region, and a region
      // left pending would bring WM_PAINT again.
      HDC dc = BeginPaint(hwnd, &ps);
      DrawIcon(dc, static_cast<UINT>(GetWindowLongPtrA(hwnd, DWLP_USER)) & MB_ICONMASK, 15, 15);
      EndPaint(hwnd, &ps);
      return TRUE;
    }
    default: return FALSE;
  }
}

// One dialog unit is taken as 1.5 pixels, rounded up so that nothing comes out smaller than
// measured: 75 px gives 152 / 3 = 50 units, 16 px gives 34 / 3 = 11.
int PixelsToUnitsX(int px) { return (px * 2 + 2) / 3; }
int PixelsToUnitsY(int px) { return (px * 2 + 2) / 3; }

}  // namespace

int MessageBoxEscapeAnswer(UINT type) {
  switch (type & MB_TYPEMASK) {
    case MB_OK: return IDOK;
    case MB_OKCANCEL:
    case MB_YESNOCANCEL:
    case MB_RETRYCANCEL: return IDCANCEL;
    default: return 0;
  }
}

namespace testing {

// An empty function removes the hook.
void SetMessageBoxHook(std::function<int(const MessageBoxCall&)> hook) {
  std::lock_guard<std::mutex> lk(H().mu);
  H().fn = std::move(hook);
}

}  // namespace testing
}  // namespace platform

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  using namespace platform;
  if (!text) text = "";
  if (!caption) caption = "错误";
  // A stale owner handle is dropped, and the box is shown without an owner.
  if (owner && !IsWindow(owner)) owner = nullptr;
  std::function<int(const testing::MessageBoxCall&)> hook;
  {
    // The hook is copied under the lock and called outside it, so it may itself call MessageBoxA
    // or SetMessageBoxHook without deadlocking on the non-recursive mutex.
    std::lock_guard<std::mutex> lk(H().mu);
    hook = H().fn;
  }
  if (hook) {
    int answer = hook(testing::MessageBoxCall{owner, text, caption, type, GetCurrentThreadId()});
    if (answer) return answer;
  }

  // Lay the box out in pixels, then in dialog units for the template.
  const UINT icon = type & MB_ICONMASK;
  // DT_CALCRECT wraps at 360 px and grows the rectangle downwards; a single word wider than that
  // can widen it.
  RECT textRect{0, 0, 360, 0};
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, DialogFont());
  DrawTextA(dc, text, -1, &textRect, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
  SelectObject(dc, old);
  DeleteDC(dc);
  // With an icon: 15 px margin, 32 px disc and 15 px gap make 62.
  const int left = icon ? 62 : 16;
  const auto buttons = ButtonsOf(type);
  const int bw = 75, bh = 23, gap = 8;
  const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_CENTER;
  const DWORD exStyle = (type & (MB_SYSTEMMODAL | MB_TOPMOST)) ? static_cast<DWORD>(WS_EX_TOPMOST) : 0u;
  // A text larger than the screen is cut, so the box and its buttons stay on
  // it (and its size in dialog units stays in range).
  RECT work{}, frame{};
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  // Starting from an empty rectangle, this leaves just the thickness of caption and borders in
  // frame.
  AdjustWindowRectEx(&frame, style, FALSE, exStyle);
  // The 4 here and the 2 below are the slack added to the static's width and height further down;
  // keep them in step.
  const int roomW = (work.right - work.left) - (frame.right - frame.left) - left - 16 - 4;
  const int roomH = (work.bottom - work.top) - (frame.bottom - frame.top) - (15 + 15 + bh + 12) - 2;
  // std::max keeps the upper bound from falling below the lower one, which std::clamp does not
  // allow.
  const int textW = std::clamp<int>(textRect.right, 60, std::max(roomW, 60));
  const int textH = std::clamp<int>(textRect.bottom, 16, std::max(roomH, 16));
  const int rowW = static_cast<int>(buttons.size()) * (bw + gap) - gap;
  const int bodyH = std::max(textH, icon ? 32 : 0);
  // Whichever is wider decides: three buttons need 3 * 83 - 8 = 241, plus 32 for margins is 273,
  // while a 60 px text beside an icon needs only 138.
  const int width = std::max(left + textW + 16, rowW + 32);
  const int height = 15 + bodyH + 15 + bh + 12;

  std::vector<DialogItemTemplate> items;
  int x = (width - rowW) / 2;
  for (const auto& b : buttons) {
    items.push_back({"Button", b.id, b.text, WS_VISIBLE | WS_TABSTOP, 0, static_cast<short>(PixelsToUnitsX(x)),
                     static_cast<short>(PixelsToUnitsY(15 + bodyH + 15)), static_cast<short>(PixelsToUnitsX(bw)),
                     static_cast<short>(PixelsToUnitsY(bh))});
    x += bw + gap;
  }
  constexpr DWORD kNoPrefix = 0x0080;  // static: '&' is shown as is
  // Centres short text beside the icon: 16 px high against 32 starts at 15 + 8 = 23.
  const int textTop = 15 + (bodyH - textH) / 2;
  items.push_back({"Static", 0xFFFF, text, WS_VISIBLE | kNoPrefix, 0, static_cast<short>(PixelsToUnitsX(left)),
                   static_cast<short>(PixelsToUnitsY(textTop)), static_cast<short>(PixelsToUnitsX(textW + 4)),
                   static_cast<short>(PixelsToUnitsY(textH + 2))});
  DialogTemplate t{0,
                   style,
                   exStyle,
                   0,
                   0,
                   static_cast<short>(PixelsToUnitsX(width)),
                   static_cast<short>(PixelsToUnitsY(height)),
                   caption,
                   "宋体",
                   9,
                   items};
  // Climbs from a child control to the window that holds it, since a child window cannot own a
  // popup; the modal loop gets the same window.
  HWND top = owner;
  while (top && (GetWindowLongPtrA(top, GWL_STYLE) & WS_CHILD)) top = GetParent(top);
  HWND box = CreateDialogFromTemplate(t, top, BoxProc, static_cast<LPARAM>(type));
  if (!box) return 0;
  INT_PTR r = RunModalDialog(box, top);
  return r == -1 ? 0 : static_cast<int>(r);
}
