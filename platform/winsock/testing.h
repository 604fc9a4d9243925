// What tests need from the socket layer: a short connect time-out.
#pragma once

#include "platform/types.h"

namespace platform::testing {

// How long a connect may take before it fails with WSAETIMEDOUT (21000 ms
// unless set); returns the previous value.
DWORD SetConnectTimeout(DWORD ms);

}  // namespace platform::testing
