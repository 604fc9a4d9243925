// Shared set-up of the control tests: a top-level parent whose procedure
// records the notifications, owner-draw requests and colour questions its
// controls send, the pointer parked away and no key held.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/user/controls.h"
#include "platform/user/input.h"
#include "platform/user/testing.h"

namespace ctl {

namespace t = platform::testing;

// One thing the parent heard: WM_COMMAND (id, code), WM_NOTIFY (id, code), WM_DRAWITEM (id,
// state) or WM_CONTEXTMENU (0, point).
struct Heard {
  UINT msg;
  int id;
  UINT code;
  bool operator==(const Heard&) const = default;
};

inline std::vector<Heard>& Log() {
  static std::vector<Heard> log;
  return log;
}
// What the parent answers to WM_NOTIFY codes (others: 0) and WM_CTLCOLOR... (null: default).
inline LRESULT (*&NotifyAnswer())(NMHDR*) {
  static LRESULT (*fn)(NMHDR*) = nullptr;
  return fn;
}
inline HBRUSH& CtlColorBrush() {
  static HBRUSH b = nullptr;
  return b;
}

inline LRESULT CALLBACK ParentProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  switch (m) {
    case WM_COMMAND: Log().push_back({m, LOWORD(w), HIWORD(w)}); return 0;
    case WM_NOTIFY: {
      auto* hdr = reinterpret_cast<NMHDR*>(l);
      if (hdr->code != NM_CUSTOMDRAW) Log().push_back({m, static_cast<int>(hdr->idFrom), hdr->code});
      return NotifyAnswer() ? NotifyAnswer()(hdr) : 0;
    }
    case WM_DRAWITEM: {
      auto* d = reinterpret_cast<DRAWITEMSTRUCT*>(l);
      Log().push_back({m, static_cast<int>(d->CtlID), d->itemState});
      return TRUE;
    }
    case WM_CONTEXTMENU: Log().push_back({m, 0, static_cast<UINT>(l)}); return 0;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORBTN:
      if (CtlColorBrush()) return reinterpret_cast<LRESULT>(CtlColorBrush());
      break;
    default: break;
  }
  return DefWindowProcA(h, m, w, l);
}

inline const char* ParentClass() {
  static bool done = [] {
    WNDCLASSA wc{};
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = ParentProc;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<intptr_t>(COLOR_WINDOW + 1));
    wc.lpszClassName = "CtlTestParent";
    return RegisterClassA(&wc) != 0;
  }();
  (void)done;
  return "CtlTestParent";
}

// Commands and notifications only (owner draws filtered out), or owner draws only.
inline std::vector<Heard> Commands(UINT only = 0) {
  std::vector<Heard> out;
  for (const Heard& h : Log())
    if (only ? h.msg == only : h.msg != WM_DRAWITEM) out.push_back(h);
  return out;
}

struct Fixture : ::testing::Test {
  HWND top{};
  static constexpr int kLeft = 100, kTop = 100;  // the parent's client origin on the screen

  void SetUp() override {
    t::SetScreenSize(1024, 768);
    t::MouseMove(1023, 767);
    for (BYTE vk : {VK_SHIFT, VK_CONTROL, VK_MENU, VK_SPACE})
      if (platform::input::IsKeyDown(vk)) t::KeyUp(vk);
    top = CreateWindowExA(0, ParentClass(), "", WS_POPUP | WS_VISIBLE, kLeft, kTop, 400, 300, nullptr, nullptr,
                          nullptr, nullptr);
    ASSERT_TRUE(top);
    SetForegroundWindow(top);
    NotifyAnswer() = nullptr;
    CtlColorBrush() = nullptr;
    Settle();
  }
  void TearDown() override {
    ReleaseCapture();
    for (BYTE vk : {VK_SHIFT, VK_CONTROL, VK_SPACE})
      if (platform::input::IsKeyDown(vk)) t::KeyUp(vk);
    if (IsWindow(top)) DestroyWindow(top);
    t::RunUntilIdle();
    Log().clear();
  }
  HWND Make(const char* cls, const char* text, DWORD style, int x, int y, int w, int h, int id, HWND parent = nullptr) {
    return CreateWindowExA(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent ? parent : top,
                           reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
  }
  void Settle() {
    t::RunUntilIdle();
    Log().clear();
  }
  // Screen point of a point in the parent's client area.
  static int X(int x) { return kLeft + x; }
  static int Y(int y) { return kTop + y; }
  void Click(int x, int y) {
    t::Click(X(x), Y(y));
    t::RunUntilIdle();
  }
  void Press(BYTE vk) {
    t::KeyDown(vk);
    t::KeyUp(vk);
    t::RunUntilIdle();
  }
  void Type(std::string_view gbk) {
    t::Type(gbk);
    t::RunUntilIdle();
  }
  uint32_t Pixel(int x, int y) { return t::PixelAt(top, x, y); }
  // True when some pixel of the rectangle (parent client coordinates) has the colour 0x00RRGGBB.
  bool AnyPixel(RECT r, uint32_t rgb) {
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x)
        if ((Pixel(x, y) & 0xFFFFFF) == rgb) return true;
    return false;
  }
};

}  // namespace ctl
