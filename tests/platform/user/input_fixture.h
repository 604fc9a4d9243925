// Shared set-up of the input tests: the recorder's fixture with the pointer
// parked in a corner, no key held, and helpers to read what the router sent.
#pragma once

#include "platform/user/input.h"
#include "tests/platform/user/recorder.h"

namespace inp {

using platform::input::Button;
namespace t = platform::testing;

// A recorder class whose windows take double clicks.
inline const char* DblClass() {
  static bool done = [] {
    WNDCLASSA wc{};
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = rec::Proc;
    wc.lpszClassName = "RecDbl";
    return RegisterClassA(&wc) != 0;
  }();
  (void)done;
  return "RecDbl";
}

inline HWND CreateOf(const char* cls, DWORD style, int x, int y, int w, int h, HWND parent = nullptr) {
  return CreateWindowExA(0, cls, "", style, x, y, w, h, parent, nullptr, nullptr, nullptr);
}

// The log entries of the given messages, in order, across windows.
inline std::vector<rec::Entry> Entries(std::vector<UINT> keep) {
  std::lock_guard<std::mutex> lock(rec::Mu());
  std::vector<rec::Entry> out;
  for (const rec::Entry& e : rec::Log())
    if (std::find(keep.begin(), keep.end(), e.msg) != keep.end()) out.push_back(e);
  return out;
}

struct Fixture : rec::Fixture {
  void SetUp() override {
    rec::Fixture::SetUp();
    t::SetScreenSize(1024, 768);
    t::MouseMove(1023, 767);
    for (BYTE vk : {VK_SHIFT, VK_CONTROL, VK_MENU})
      if (platform::input::IsKeyDown(vk)) t::KeyUp(vk);
    t::RunUntilIdle();
    rec::Clear();
  }
  void TearDown() override {
    ReleaseCapture();
    rec::Fixture::TearDown();
  }
  // Runs the loop and clears the log, so a test looks only at what follows.
  void Settle() {
    t::RunUntilIdle();
    rec::Clear();
  }
};

}  // namespace inp
