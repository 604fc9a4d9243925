/*
 * Pumps the calling thread's messages until one of three endings. Input passes the caller's hook,
 * then the ownership filter, then preTranslate, before dispatch; other messages skip the first
 * two.
 */
#include "platform/user/modal.h"

#include "platform/user/internal.h"

namespace platform {
namespace {

// Input for the modal window, its children, or a window it owns (a drop-down list, a tooltip).
bool BelongsToModal(HWND modal, HWND target) {
  if (!modal || !target) return false;
  user::Lock lk(user::S().mu);
  user::Window* m = user::Find(modal);
  user::Window* t = user::Find(target);
  if (!m || !t) return false;
  // Owners are checked at every ancestor, so a child inside a window the modal owns still counts.
  for (user::Window* w = t; w; w = w->parent) {
    if (w == m || user::IsDescendant(m, w)) return true;
    for (user::Window* o = w->owner; o; o = o->owner)
      if (o == m) return true;
  }
  return false;
}

}  // namespace

ModalEnd RunModalLoop(const ModalLoop& loop) {
  // An owner that was already disabled is left so at the end, which keeps nested loops from
  // enabling it early.
  bool disabled = loop.owner && IsWindowEnabled(loop.owner);
  if (disabled) EnableWindow(loop.owner, FALSE);
  ModalEnd end = ModalEnd::Done;
  for (;;) {
    // Tested before the window check, so a finished loop whose window is gone still reports Done.
    if (loop.done && loop.done()) break;
    if (loop.modal && !IsWindow(loop.modal)) {
      end = ModalEnd::WindowGone;
      break;
    }
    MSG msg;
    BOOL r = GetMessageA(&msg, nullptr, 0, 0);
    if (r == 0) {
      PostQuitMessage(static_cast<int>(msg.wParam));  // the outer loop must end too
      end = ModalEnd::Quit;
      break;
    }
    if (r < 0) continue;
    if (loop.input && user::IsInputMessage(msg.message) && loop.input(msg)) continue;
    // With no modal window this drops all input the hook left.
    if (user::IsInputMessage(msg.message) && !BelongsToModal(loop.modal, msg.hwnd)) continue;
    if (loop.preTranslate && loop.preTranslate(msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  if (disabled && IsWindow(loop.owner)) EnableWindow(loop.owner, TRUE);
  return end;
}

}  // namespace platform
