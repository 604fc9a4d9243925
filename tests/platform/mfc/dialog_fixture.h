// Helpers of the dialog tests: stand-ins for the standard control classes
// (registered only where the real class is missing) that answer what the
// dialog manager asks of controls, a record of the commands a dialog gets,
// and a fixture that leaves no window, hook or clock setting behind.
#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "platform/kernel/clock.h"
#include "platform/mfc/afxwin.h"
#include "platform/user/dialog.h"
#include "platform/user/msgbox.h"
#include "platform/user/testing.h"

namespace dlgtest {

// Button: checks kept in the user data, WM_GETDLGCODE as a push button or a
// check box says, a click or Space sends BN_CLICKED.
inline LRESULT CALLBACK ButtonProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  const DWORD kind = static_cast<DWORD>(GetWindowLongPtrA(h, GWL_STYLE)) & 0x0F;
  auto click = [h] {
    SendMessageA(GetParent(h), WM_COMMAND, MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(h)), BN_CLICKED),
                 reinterpret_cast<LPARAM>(h));
  };
  switch (m) {
    case WM_GETDLGCODE:
      if (kind == 0) return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
      if (kind == 1) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
      return DLGC_BUTTON;
    case BM_GETCHECK: return GetWindowLongPtrA(h, GWLP_USERDATA);
    case BM_SETCHECK: SetWindowLongPtrA(h, GWLP_USERDATA, static_cast<LONG_PTR>(w)); return 0;
    case WM_LBUTTONUP: click(); return 0;
    case WM_KEYUP:
      if (w == VK_SPACE) click();
      return 0;
    default: return DefWindowProcA(h, m, w, l);
  }
}

inline LRESULT CALLBACK EditProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_GETDLGCODE) {
    const bool multi = GetWindowLongPtrA(h, GWL_STYLE) & 0x0004;
    return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS | (multi ? UINT{DLGC_WANTALLKEYS} : 0u);
  }
  return DefWindowProcA(h, m, w, l);
}

inline LRESULT CALLBACK PlainProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcA(h, m, w, l); }

inline void UseControlStandIns() {
  static const bool done = [] {
    struct {
      const char* name;
      WNDPROC proc;
    } classes[] = {{"Button", ButtonProc},      {"Static", PlainProc},   {"Edit", EditProc},
                   {"SysListView32", PlainProc}, {"RICHEDIT", EditProc}, {"ComboBox", PlainProc}};
    for (auto& c : classes) {
      WNDCLASSA wc{};
      if (GetClassInfoA(nullptr, c.name, &wc)) continue;  // the real control
      wc.lpfnWndProc = c.proc;
      wc.lpszClassName = c.name;
      RegisterClassA(&wc);
    }
    return true;
  }();
  (void)done;
}

// The WM_COMMAND ids a dialog procedure saw, in order.
struct Commands {
  std::mutex mu;
  std::vector<int> ids;
  void Add(int id) {
    std::lock_guard<std::mutex> lk(mu);
    ids.push_back(id);
  }
  std::vector<int> Take() {
    std::lock_guard<std::mutex> lk(mu);
    return std::move(ids);
  }
};

// The pixel rectangle of a control in its dialog's client area.
inline RECT ClientRectIn(HWND dialog, HWND control) {
  RECT r;
  GetWindowRect(control, &r);
  MapWindowPoints(nullptr, dialog, reinterpret_cast<LPPOINT>(&r), 2);
  return r;
}

// Pumps the calling thread's messages through the dialog manager of `dialog`
// until nothing waits.
inline void PumpDialog(HWND dialog) {
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    if (m.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(m.wParam));
      return;
    }
    if (!IsWindow(dialog) || !IsDialogMessageA(dialog, &m)) {
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
  }
}

class Fixture : public ::testing::Test {
 protected:
  void SetUp() override { UseControlStandIns(); }
  void TearDown() override {
    platform::testing::SetMessageBoxHook({});
    platform::testing::RunUntilIdle();
    CWinThread idle;
    idle.OnIdle(1);
  }
};

}  // namespace dlgtest
