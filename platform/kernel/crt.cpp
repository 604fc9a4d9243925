#include "platform/kernel/crt.h"

#include <errno.h>

#include <cstring>
#include <string_view>

#include "platform/kernel/file_internal.h"

namespace {

thread_local unsigned int t_randState = 1;  // trivially destructible: usable after exit

}  // namespace

// These definitions take the C library's place for every object linked with
// the layer: the linker resolves rand and srand here before it reaches libc.
extern "C" int rand() noexcept {
  t_randState = t_randState * 214013u + 2531011u;
  return static_cast<int>((t_randState >> 16) & 0x7FFF);
}

extern "C" void srand(unsigned int seed) noexcept { t_randState = seed; }

void _splitpath(const char* path, char* drive, char* dir, char* fname, char* ext) {
  if (drive) *drive = '\0';
  std::string_view p = path ? path : "";
  size_t sep = platform::LastSeparator(p);
  std::string_view d = sep == std::string_view::npos ? std::string_view() : p.substr(0, sep + 1);
  std::string_view name = sep == std::string_view::npos ? p : p.substr(sep + 1);
  size_t dot = name.rfind('.');  // never a GBK trail byte (those are 0x40 and above)
  std::string_view f = dot == std::string_view::npos ? name : name.substr(0, dot);
  std::string_view e = dot == std::string_view::npos ? std::string_view() : name.substr(dot);
  bool fits = (!dir || d.size() < static_cast<size_t>(_MAX_DIR)) && (!fname || f.size() < static_cast<size_t>(_MAX_FNAME)) &&
              (!ext || e.size() < static_cast<size_t>(_MAX_EXT));
  auto put = [fits](char* out, std::string_view s) {
    if (!out) return;
    size_t n = fits ? s.size() : 0;
    if (n) std::memcpy(out, s.data(), n);
    out[n] = '\0';
  };
  put(dir, d);
  put(fname, f);
  put(ext, e);
  if (!fits) errno = ERANGE;
}
