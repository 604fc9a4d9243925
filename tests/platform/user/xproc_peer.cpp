// The other process of the cross-process tests: one top-level window that
// answers the requests of xproc_protocol.h. Prints its window handle, runs its
// loop and ends when the window is closed.
#include <cstdio>
#include <vector>

#include "platform/kernel/clock.h"
#include "platform/user/xproc.h"
#include "tests/platform/user/xproc_protocol.h"

namespace {

// Stays 0 until a kSendBack send has returned, so a caller polling kLastResult reads 0 while the
// first one is still under way.
LRESULT lastResult = 0;
LPARAM lastPosted = 0;

// Posts no quit message, so closing this second window leaves the process and its loop running;
// only Proc ends the loop.
LRESULT CALLBACK Second(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcA(h, m, w, l); }

LRESULT SendCopy(HWND self, HWND to, ULONG_PTR kind) {
  // 620 + 320 * 3 = 1580 bytes seeded by the kind, so the test can rebuild the same bytes from the
  // kind alone.
  std::vector<uint8_t> data = peer::Pattern(620 + 320 * 3, static_cast<int>(kind));
  COPYDATASTRUCT cds{kind, static_cast<DWORD>(data.size()), data.data()};
  return SendMessageA(to, WM_COPYDATA, reinterpret_cast<WPARAM>(self), reinterpret_cast<LPARAM>(&cds));
}

LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM w, LPARAM l) {
  switch (m) {
    case WM_COPYDATA: {
      auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(l);
      // Checksum is masked to 31 bits and can't be negative, so -1 always means a missing block or
      // a pointer and size that disagree.
      if (!cds || (cds->cbData && !cds->lpData) || (!cds->cbData && cds->lpData)) return -1;
      return static_cast<LRESULT>(peer::Checksum(cds->dwData, cds->lpData, cds->cbData));
    }
    case peer::kHang:
      std::printf("hang\n");
      // Must reach the parent before the sleep: the tests read this line to know that the handler
      // is running.
      std::fflush(stdout);
      Sleep(static_cast<DWORD>(w));
      return 1;
    case peer::kSendBack: lastResult = SendCopy(h, reinterpret_cast<HWND>(w), static_cast<ULONG_PTR>(l)); return 1;
    case peer::kLastResult: return lastResult;
    case peer::kDropped: return platform::xproc::DroppedFrames();
    case peer::kPosted: lastPosted = l; return 0;
    case peer::kLastPosted: return lastPosted;
    case peer::kMakeWindow: {
      WNDCLASSA wc{};
      wc.lpfnWndProc = Second;
      wc.lpszClassName = "PeerSecond";
      RegisterClassA(&wc);
      return reinterpret_cast<LRESULT>(
          CreateWindowExA(0, "PeerSecond", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr));
    }
    case peer::kNested: return SendCopy(h, reinterpret_cast<HWND>(w), 1) + 1000;
    case WM_DESTROY: PostQuitMessage(0); return 0;
    default: return DefWindowProcA(h, m, w, l);
  }
}

}  // namespace

int main() {
  WNDCLASSA wc{};
  wc.lpfnWndProc = Proc;
  wc.lpszClassName = "Peer";
  if (!RegisterClassA(&wc)) return 1;
  HWND h = CreateWindowExA(0, "Peer", "peer", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr, nullptr,
                           nullptr);
  if (!h) return 1;
  // Printed once the window exists, in decimal as the test parses it. Without the flush the line
  // could sit in the buffer while the loop waits.
  std::printf("%lu\n", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(h)));
  std::fflush(stdout);
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  return 0;
}
