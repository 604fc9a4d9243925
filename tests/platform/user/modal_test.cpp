/*
 * Checks what a nested modal loop lets through and what ends it. The tests queue messages or start
 * a timer, fill in a ModalLoop and call RunModalLoop, which blocks until it can return a ModalEnd.
 * Hooks watch messages on their way to the windows and return nullopt so that normal handling goes
 * on.
 */
#include <atomic>
#include <thread>

#include "platform/user/modal.h"
#include "tests/platform/user/recorder.h"

namespace {

using Modal = rec::Fixture;

TEST_F(Modal, TimersRunAndTheOwnerIsDisabled) {
  HWND owner = Top(0, 0, 100, 100);
  HWND box = Top(10, 10, 50, 50);
  SetTimer(owner, 1, 100, nullptr);
  std::atomic<int> ticks{0};
  // Starts true, so the check at the end fails if the timer hook never ran.
  std::atomic<bool> ownerEnabledDuring{true};
  rec::SetHook([&](HWND h, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (h == owner && m == WM_TIMER) {
      ++ticks;
      ownerEnabledDuring = IsWindowEnabled(owner) != FALSE;
    }
    return std::nullopt;
  });
  std::atomic<bool> stop{false};
  // RunModalLoop blocks this thread, so another one moves the clock. At 50 ms a step the 100 ms
  // timer comes due every second step, and three ticks take about six.
  std::thread clockMover([&] {
    while (!stop) {
      platform::clock::Advance(50);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  platform::ModalLoop loop;
  loop.modal = box;
  loop.owner = owner;
  loop.done = [&] { return ticks >= 3; };
  EXPECT_EQ(platform::RunModalLoop(loop), platform::ModalEnd::Done);
  // The clock thread loops until this is set, so it must come before the join.
  stop = true;
  clockMover.join();
  EXPECT_GE(ticks, 3);
  EXPECT_FALSE(ownerEnabledDuring);
  EXPECT_TRUE(IsWindowEnabled(owner));
}

TEST_F(Modal, QuitEndsTheNestedLoopAndIsPostedAgain) {
  HWND owner = Top();
  HWND box = Top();
  rec::SetHook([&](HWND h, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (h == box && m == WM_USER) PostQuitMessage(3);
    return std::nullopt;
  });
  // Queued before the loop starts. No done condition is set, so the quit this triggers has to end
  // the loop.
  PostMessageA(box, WM_USER, 0, 0);
  platform::ModalLoop loop;
  loop.modal = box;
  loop.owner = owner;
  EXPECT_EQ(platform::RunModalLoop(loop), platform::ModalEnd::Quit);
  EXPECT_TRUE(IsWindowEnabled(owner));
  MSG m;
  EXPECT_EQ(GetMessageA(&m, nullptr, 0, 0), FALSE);
  EXPECT_EQ(m.wParam, 3u);
}

TEST_F(Modal, InputReachesOnlyTheModalWindow) {
  HWND owner = Top();
  HWND box = Top();
  HWND button = rec::Create(WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, box);
  platform::testing::InjectInput(owner, WM_LBUTTONDOWN, 0, 0);
  platform::testing::InjectInput(button, WM_LBUTTONDOWN, 0, 0);
  PostMessageA(owner, WM_USER, 0, 0);  // posted messages still reach every window
  bool end = false;
  rec::SetHook([&](HWND h, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (h == button && m == WM_LBUTTONDOWN) end = true;  // input comes after the posts
    return std::nullopt;
  });
  platform::ModalLoop loop;
  loop.modal = box;
  loop.owner = owner;
  loop.done = [&] { return end; };
  platform::RunModalLoop(loop);
  // Drains what the loop left behind, so that a press reaching the owner late would be counted
  // too.
  platform::testing::RunUntilIdle();
  EXPECT_EQ(rec::Count(owner, WM_LBUTTONDOWN), 0);
  EXPECT_EQ(rec::Count(button, WM_LBUTTONDOWN), 1);
  EXPECT_EQ(rec::Count(owner, WM_USER), 1);
}

TEST_F(Modal, EndsWhenTheModalWindowGoes) {
  HWND box = Top();
  // Default handling of WM_CLOSE destroys the window.
  PostMessageA(box, WM_CLOSE, 0, 0);
  platform::ModalLoop loop;
  loop.modal = box;
  EXPECT_EQ(platform::RunModalLoop(loop), platform::ModalEnd::WindowGone);
}

}  // namespace
