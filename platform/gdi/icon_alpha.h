// The alpha rule of 32-bit icon images, shared by the layer's icon reader and
// the image library's icon decoder.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::gdi {

// Whether a 32-bit icon image carries an alpha channel: only when some alpha
// byte is not 0. Older icons leave every one 0 and take their transparency
// from the AND mask alone. `alpha` holds `count` bytes, `step` bytes apart.
bool IconHasAlpha(const uint8_t* alpha, size_t count, size_t step = 1);

}  // namespace platform::gdi
