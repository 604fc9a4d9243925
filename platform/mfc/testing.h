// What tests need from the MFC window layer.
#pragma once

#include <cstddef>

namespace platform::mfc::testing {

// The temporary wrappers (windows, DCs, GDI objects) the calling thread holds.
size_t TemporaryWrapperCount();

}  // namespace platform::mfc::testing
