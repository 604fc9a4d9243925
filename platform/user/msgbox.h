// Message boxes: a small modal dialog of the layer's own, usable before any
// window exists and from any thread (the calling thread runs the modal loop).
// Tests answer them through a hook instead of showing them.
#pragma once

#include <functional>
#include <string>

#include "platform/user/dialog.h"

enum : UINT {
  MB_OK = 0x00000000,
  MB_OKCANCEL = 0x00000001,
  MB_ABORTRETRYIGNORE = 0x00000002,
  MB_YESNOCANCEL = 0x00000003,
  MB_YESNO = 0x00000004,
  MB_RETRYCANCEL = 0x00000005,
  MB_TYPEMASK = 0x0000000F,
  MB_ICONHAND = 0x00000010,
  MB_ICONERROR = 0x00000010,
  MB_ICONSTOP = 0x00000010,
  MB_ICONQUESTION = 0x00000020,
  MB_ICONEXCLAMATION = 0x00000030,
  MB_ICONWARNING = 0x00000030,
  MB_ICONASTERISK = 0x00000040,
  MB_ICONINFORMATION = 0x00000040,
  MB_ICONMASK = 0x000000F0,
  MB_DEFBUTTON1 = 0x00000000,
  MB_DEFBUTTON2 = 0x00000100,
  MB_DEFBUTTON3 = 0x00000200,
  MB_DEFMASK = 0x00000F00,
  MB_APPLMODAL = 0x00000000,
  MB_SYSTEMMODAL = 0x00001000,
  MB_TASKMODAL = 0x00002000,
  MB_SETFOREGROUND = 0x00010000,
  MB_TOPMOST = 0x00040000,
};

// The button pressed (IDOK, IDCANCEL, IDYES, IDNO, IDABORT, IDRETRY, IDIGNORE),
// or 0 when the box cannot be shown. A NULL caption is "错误". Escape and the
// Close command answer IDCANCEL when the box has a Cancel button, IDOK when
// OK is its only button, and do nothing otherwise.
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
inline constexpr auto& MessageBox = MessageBoxA;

namespace platform {

// The id of the box's button that Escape and the Close command stand for
// (IDCANCEL, IDOK or 0), by the box's MB_TYPEMASK part.
int MessageBoxEscapeAnswer(UINT type);

namespace testing {

struct MessageBoxCall {
  HWND owner;
  std::string text;     // GBK
  std::string caption;  // GBK, after the default
  UINT type;
  DWORD threadId;
};

// While set, every message box asks the hook first, on the calling thread:
// a non-zero answer is returned at once, 0 shows the box. Process-wide.
void SetMessageBoxHook(std::function<int(const MessageBoxCall&)> hook);

}  // namespace testing
}  // namespace platform
