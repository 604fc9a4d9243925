// The seam between windows (user) and device contexts (gdi): the user layer
// says where a window's DC draws, the gdi layer makes the DC. gdi never calls
// into the window layer.
#pragma once

#include <memory>

#include "platform/gdi/region.h"
#include "platform/gdi/surface.h"
#include "platform/types.h"

namespace platform {

struct DrawTarget {
  std::shared_ptr<Surface> surface;  // the top-level window's surface (or the desktop's)
  POINT origin{0, 0};                // the DC's (0, 0) in surface coordinates
  Region clip;                       // surface coordinates; drawing lands only here
};

// A DC over a target, as GetDC, GetWindowDC and BeginPaint hand out; freed by
// ReleaseTargetDc. Drawing through it marks the surface dirty.
HDC CreateDcForTarget(const DrawTarget& target);
BOOL ReleaseTargetDc(HDC dc);

}  // namespace platform
