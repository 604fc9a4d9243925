// A window of the test's own thread standing in for the lobby: it keeps what
// the client sends or posts it.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "client/app/lobby_records.h"
#include "platform/user/user.h"

namespace client_test {

struct LobbyMessage {
  // WM_COPYDATA entries keep lParam 0 and carry their content in kind and data; for the other
  // messages lParam is kept, kind is 0 and data is empty.
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
  ULONG_PTR kind;          // WM_COPYDATA
  std::vector<BYTE> data;  // WM_COPYDATA
};

class FakeLobbyWindow {
 public:
  FakeLobbyWindow() {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = Proc;
    wc.lpszClassName = "client test lobby";
    // The class stays registered after the window is gone; a later registration in the same
    // process fails and the first one serves.
    RegisterClassA(&wc);
    hwnd = CreateWindowExA(0, wc.lpszClassName, "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    Got().clear();
  }
  ~FakeLobbyWindow() { DestroyWindow(hwnd); }
  unsigned Number() const { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(hwnd)); }
  // Proc is static and has no object to write to, so all windows share this one log; each new
  // window empties it.
  static std::vector<LobbyMessage>& Got() {
    static std::vector<LobbyMessage> got;
    return got;
  }
  HWND hwnd = nullptr;

 private:
  static LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_COPYDATA) {
      auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(l);
      const auto* p = static_cast<const BYTE*>(cds->lpData);
      // The bytes are copied because the sender's buffer is only good while the message is being
      // handled.
      Got().push_back({m, w, 0, cds->dwData, std::vector<BYTE>(p, p + cds->cbData)});
      return 1;
    }
    if (m == WM_HALL_GAMEWND || m == WM_HALL_USERNOTIFY || m == WM_PLAYER_DETAILS) {
      Got().push_back({m, w, l, 0, {}});
      return 1;
    }
    return DefWindowProcA(h, m, w, l);
  }
};

}  // namespace client_test
