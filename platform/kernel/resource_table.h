// The built-in resource table, defined by the resources/ library linked into
// every program and test. Built on first use and never torn down.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace platform::res {

struct Blob {
  uintptr_t type;        // RT_ number, or 0 for a named type
  const char* typeName;  // named types ("sound"), else null
  uintptr_t id;
  const uint8_t* data;
  size_t size;
};

struct StringEntry {
  unsigned id;
  const char* text;  // GBK
};

std::span<const Blob> Blobs();
std::span<const StringEntry> Strings();

}  // namespace platform::res
