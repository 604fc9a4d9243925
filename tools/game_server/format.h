// printf-style formatting into a string, for the server's log lines.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>

namespace game_server {

// Lines longer than the buffer are cut.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
inline std::string Format(const char* format, ...) {
  char buf[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buf, sizeof buf, format, args);
  va_end(args);
  return buf;
}

}  // namespace game_server
