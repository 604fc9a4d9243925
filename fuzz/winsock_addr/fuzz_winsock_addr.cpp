// Host texts come from the lobby's command line: inet_addr must take any bytes
// without harm, and an address it accepts must come back from inet_ntoa as
// text that parses to the same address.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/winsock/winsock.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);  // stops at an inner NUL
  const ULONG a = inet_addr(text.c_str());
  if (a == INADDR_NONE) return 0;
  in_addr in;
  in.s_addr = a;
  if (inet_addr(inet_ntoa(in)) != a) std::abort();
  return 0;
}
