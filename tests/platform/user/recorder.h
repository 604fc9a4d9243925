// A window class for the tests whose procedure records every message and can
// answer chosen ones through a hook; everything else goes to DefWindowProcA.
#pragma once

#include <algorithm>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/kernel/clock.h"
#include "platform/user/testing.h"
#include "platform/user/user.h"

namespace rec {

struct Entry {
  HWND hwnd;
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
};

using Hook = std::function<std::optional<LRESULT>(HWND, UINT, WPARAM, LPARAM)>;

inline std::mutex& Mu() {
  static std::mutex m;
  return m;
}
inline std::vector<Entry>& Log() {
  static std::vector<Entry> v;
  return v;
}
inline Hook& CurrentHook() {
  static Hook h;
  return h;
}

inline LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Hook hook;
  {
    std::lock_guard<std::mutex> lock(Mu());
    Log().push_back(Entry{hwnd, msg, wParam, lParam});
    hook = CurrentHook();
  }
  if (hook)
    if (auto r = hook(hwnd, msg, wParam, lParam)) return *r;
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// The class "Rec" (registered once) with the arrow-free defaults the tests need.
inline const char* Class() {
  static bool done = [] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = Proc;
    wc.lpszClassName = "Rec";
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(5 + 1));  // COLOR_WINDOW + 1
    return RegisterClassA(&wc) != 0;
  }();
  (void)done;
  return "Rec";
}

inline void SetHook(Hook h) {
  std::lock_guard<std::mutex> lock(Mu());
  CurrentHook() = std::move(h);
}

inline void Clear() {
  std::lock_guard<std::mutex> lock(Mu());
  Log().clear();
}

// The messages a window received, in order, keeping only those in `keep` (all when empty).
inline std::vector<UINT> Msgs(HWND hwnd, std::vector<UINT> keep = {}) {
  std::lock_guard<std::mutex> lock(Mu());
  std::vector<UINT> out;
  for (const Entry& e : Log())
    if (e.hwnd == hwnd && (keep.empty() || std::find(keep.begin(), keep.end(), e.msg) != keep.end()))
      out.push_back(e.msg);
  return out;
}

// (window, message) pairs for the given messages, in order, across windows.
inline std::vector<std::pair<HWND, UINT>> Seq(std::vector<UINT> keep) {
  std::lock_guard<std::mutex> lock(Mu());
  std::vector<std::pair<HWND, UINT>> out;
  for (const Entry& e : Log())
    if (std::find(keep.begin(), keep.end(), e.msg) != keep.end()) out.emplace_back(e.hwnd, e.msg);
  return out;
}

inline int Count(HWND hwnd, UINT msg) {
  std::lock_guard<std::mutex> lock(Mu());
  int n = 0;
  for (const Entry& e : Log()) n += e.hwnd == hwnd && e.msg == msg;
  return n;
}

inline std::optional<Entry> Last(HWND hwnd, UINT msg) {
  std::lock_guard<std::mutex> lock(Mu());
  for (auto it = Log().rbegin(); it != Log().rend(); ++it)
    if (it->hwnd == hwnd && it->msg == msg) return *it;
  return std::nullopt;
}

inline HWND Create(DWORD style, int x, int y, int w, int h, HWND parent = nullptr, int id = 0, DWORD exStyle = 0) {
  return CreateWindowExA(exStyle, Class(), "", style, x, y, w, h, parent,
                         reinterpret_cast<HMENU>(static_cast<uintptr_t>(id)), nullptr, nullptr);
}

// Every test starts with an empty log, no hook and a manual clock, and leaves no window behind.
struct Fixture : ::testing::Test {
  std::vector<HWND> made;
  void SetUp() override {
    Class();
    Clear();
    SetHook(nullptr);
    platform::clock::SetManual(100000);
  }
  void TearDown() override {
    SetHook(nullptr);
    for (HWND h : made)
      if (IsWindow(h)) DestroyWindow(h);
    platform::testing::RunUntilIdle();
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    }
    platform::clock::SetReal();
    Clear();
  }
  HWND Top(int x = 0, int y = 0, int w = 200, int h = 100, DWORD style = WS_POPUP | WS_VISIBLE) {
    HWND hwnd = Create(style, x, y, w, h);
    made.push_back(hwnd);
    return hwnd;
  }
};

}  // namespace rec
