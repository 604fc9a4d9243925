// What tests need from the socket layer: a place to catch notices without a
// window, and a short connect time-out.
#pragma once

#include <functional>

#include "platform/types.h"

namespace platform::testing {

// Notices of WSAAsyncSelect go to `sink` (hwnd, msg, wParam, lParam) instead of
// the window's queue; an empty function restores posting. The sink runs on the
// poller's or the calling thread with the socket's lock held: it must only
// record, never call into the socket layer.
void SetSocketNoticeSink(std::function<BOOL(HWND, UINT, WPARAM, LPARAM)> sink);

// How long a connect may take before it fails with WSAETIMEDOUT (21000 ms
// unless set); returns the previous value.
DWORD SetConnectTimeout(DWORD ms);

}  // namespace platform::testing
