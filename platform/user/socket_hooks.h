// What the socket layer needs of the window queues: the set of descriptors a
// window's thread watches while it waits on its queue.
#pragma once

#include <memory>

#include "platform/kernel/poll_set.h"
#include "platform/types.h"

namespace platform::user {

// The poll set of the thread that owns hwnd, made on first use (the thread
// is woken to wait in it from then on); null when hwnd is no live window of
// this process or its thread has ended.
std::shared_ptr<PollSet> PollSetOfWindow(HWND hwnd);

}  // namespace platform::user
