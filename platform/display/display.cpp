#include "platform/display/display.h"

#include "platform/display/headless/headless.h"

namespace platform::display {

Backend& Current() {
  // Never torn down: windows may still be destroyed after main returns.
  static Backend* backend = new HeadlessBackend();
  return *backend;
}

}  // namespace platform::display
