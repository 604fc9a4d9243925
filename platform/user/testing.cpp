/*
 * Drives a thread's message loop and a simulated display for tests. Messages are taken and
 * dispatched until none waits; on a manual clock, RunFor then steps the time to the next due timer
 * and drains the queue again. Calls that go through display::Headless() do nothing, or return null
 * or false, when it gives null. The window layer's shared state is read under user::S().mu, and
 * pixels under the surface's own lock.
 */
#include "platform/user/testing.h"

#include <chrono>

#include "platform/display/headless/headless.h"
#include "platform/kernel/clock.h"
#include "platform/user/internal.h"
#include "platform/user/window_system.h"

namespace platform::testing {

int RunUntilIdle(int limit) {
  int n = 0;
  MSG msg;
  while (n < limit && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      // PM_REMOVE has already taken the quit, so it is posted again with the same exit code to
      // stay pending for the caller. It is not counted in n.
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
    ++n;
  }
  return n;
}

bool SendWaiting(DWORD threadId) {
  std::shared_ptr<user::ThreadQueue> q;
  {
    user::Lock lk(user::S().mu);
    auto it = user::S().queues.find(threadId);
    if (it == user::S().queues.end()) return false;
    q = it->second;
  }
  // Runs after the state lock is released; the shared_ptr copy keeps the queue alive meanwhile.
  return user::SentWaiting(*q);
}

namespace {

// A pending quit outranks timers, so a due timer would never be taken and
// the clock never moved: the run ends there instead.
bool QuitPending() {
  MSG msg;
  return PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE) != FALSE;
}

}  // namespace

int RunFor(DWORD ms, int limit) {
  int n = 0;
  if (clock::IsManual()) {
    uint64_t end = clock::NowMs() + ms;
    for (;;) {
      n += RunUntilIdle(limit - n);
      if (n >= limit || QuitPending()) return n;
      std::optional<uint64_t> next;
      {
        // Held just for the lookup: the clock's change listener in timer.cpp takes this same lock.
        user::Lock lk(user::S().mu);
        next = user::NextTimerDue(*user::EnsureQueue(lk));
      }
      // With end at 1100, a timer due at 1030 moves the clock there; a next one due at 1150 leaves
      // the loop, and the clock is set to 1100 below.
      if (!next || *next > end) break;
      if (*next > clock::NowMs()) clock::SetNow(*next);
    }
    if (clock::NowMs() < end) clock::SetNow(end);
    return n + RunUntilIdle(limit - n);
  }
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    n += RunUntilIdle(limit - n);
    if (QuitPending()) return n;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
    if (left <= 0 || n >= limit) return n;
    // The wait can return early for new input, so the time left is worked out afresh each round.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(left), QS_ALLINPUT);
  }
}

void SetScreenSize(int width, int height) {
  if (auto* h = display::Headless()) h->SetScreenSize(width, height);
}

void SetWorkArea(const RECT& area) {
  if (auto* h = display::Headless()) h->SetWorkArea(area);
}

void SetWindowDecorations(const RECT& insets) {
  if (auto* h = display::Headless()) h->SetDecorations(insets);
}

void PlaceBySystem(HWND top, const RECT& rect) {
  if (auto* h = display::Headless()) h->PlaceBySystem(top, rect);
}

void ShowBySystem(HWND top, UINT sizeKind) {
  if (auto* h = display::Headless()) user::ShownBySystem(top, sizeKind, h->RequestSerial(top));
}

HWND ActivateBySystem(HWND top) { return user::ActivatedBySystem(top); }

HWND SystemFocus() {
  auto* h = display::Headless();
  return h ? h->Activated() : nullptr;
}

std::shared_ptr<Surface> WindowSurface(HWND top) {
  user::Lock lk(user::S().mu);
  user::Window* w = user::Find(top);
  return w && user::IsTop(w) ? w->surface : nullptr;
}

uint32_t PixelAt(HWND top, int x, int y) {
  auto s = WindowSurface(top);
  if (!s) return 0;
  std::lock_guard<std::recursive_mutex> sl(s->lock);
  if (x < 0 || y < 0 || x >= s->width || y >= s->height) return 0;
  return s->Row(y)[x] & 0xFFFFFF;
}

BOOL InjectInput(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return user::PostInput(hwnd, msg, wParam, lParam);
}

void Click(int x, int y, input::Button b) {
  input::PressButton(b, x, y);
  input::ReleaseButton(b, x, y);
}

void KeyRepeat(BYTE vk, int times) {
  for (int i = 0; i < times; ++i) input::PressKey(vk);
}

void Type(std::string_view gbk) { input::TypeText(gbk); }

HCURSOR ShownCursor() {
  auto* h = display::Headless();
  return h ? h->ShownCursor() : nullptr;
}

bool PointerCaptured() {
  auto* h = display::Headless();
  return h && h->PointerCaptured();
}

}  // namespace platform::testing
