// Helpers of the MFC window tests: a call log, a class of our own, a foreign
// window class whose procedure records what reaches it, and a fixture that
// leaves no window or temporary behind.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/mfc/afxwin.h"
#include "platform/mfc/testing.h"
#include "platform/user/testing.h"

namespace mfctest {

inline std::vector<std::string>& Log() {
  static std::vector<std::string> log;
  return log;
}
inline void Note(const std::string& s) { Log().push_back(s); }

// A class registered through the MFC layer, as panes and popups get theirs.
inline LPCTSTR OurClass() { return AfxRegisterWndClass(CS_DBLCLKS); }

// A class that is not ours: its procedure records each message as "super:<hex>".
inline LRESULT CALLBACK ForeignProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "super:%04X", m);
  if (m >= WM_USER) Note(buf);
  if (m == WM_USER + 99) return static_cast<LRESULT>(w + l);  // answers with the sum of its parameters
  return DefWindowProcA(h, m, w, l);
}
inline LPCTSTR ForeignClass() {
  static LPCTSTR name = [] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = ForeignProc;
    wc.lpszClassName = "MfcTestForeign";
    RegisterClassA(&wc);
    return "MfcTestForeign";
  }();
  return name;
}
inline HWND ForeignWindow(HWND parent, int id, DWORD style = WS_CHILD | WS_VISIBLE) {
  return CreateWindowExA(0, ForeignClass(), "", style, 0, 0, 50, 20, parent, reinterpret_cast<HMENU>(static_cast<intptr_t>(id)),
                         nullptr, nullptr);
}

class Fixture : public ::testing::Test {
 protected:
  void SetUp() override { Log().clear(); }
  void TearDown() override {
    platform::testing::RunUntilIdle();
    CWinThread idle;  // its OnIdle frees the calling thread's temporaries
    idle.OnIdle(1);
  }
};

}  // namespace mfctest
