/*
 * Answers the Win32 resource calls from the table compiled into the program. FindResourceA turns
 * type and name into keys, scans the table and returns the matching entry's address as the HRSRC.
 * LoadResource and SizeofResource cast that handle back to the entry for its data pointer and
 * size, and LockResource passes the pointer through. Nothing is copied or allocated on this path.
 * The sound channel's finder uses the same lookup once UseBuiltInResourcesForSound has run.
 */
#include "platform/kernel/resource.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/kernel/error.h"
#include "platform/kernel/module.h"
#include "platform/kernel/resource_table.h"
#include "platform/winmm/resources.h"

namespace platform {
namespace {

bool SameAsciiNoCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    char x = *a, y = *b;
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
    if (x != y) return false;
    if (!x) return true;
  }
}

bool TypeMatches(const res::Blob& b, const ResourceKey& type) {
  if (type.number) return b.type == type.number;
  return b.typeName && type.name && SameAsciiNoCase(b.typeName, type.name);
}

// Scans in table order and returns the first match. Entries carry numeric ids only, so a textual
// name ends in null; `typeSeen` then tells the caller whether the type or just the name was
// missing.
const res::Blob* LookupBlob(const ResourceKey& type, const ResourceKey& name, bool* typeSeen) {
  *typeSeen = false;
  for (const res::Blob& b : res::Blobs()) {
    if (!TypeMatches(b, type)) continue;
    *typeSeen = true;
    if (name.number && b.id == name.number) return &b;
  }
  return nullptr;
}

}  // namespace

void UseBuiltInResourcesForSound() {
  sound::ResourceFinder f;
  f.find = [](std::string_view type, uintptr_t id) -> sound::ResourceBytes {
    // A string_view need not end in a null byte, which the comparison relies on; `t` outlives the
    // lookup.
    std::string t(type);
    ResourceKey k{0, t.c_str()};
    bool seen;
    const res::Blob* b = LookupBlob(k, ResourceKey{id, nullptr}, &seen);
    return b ? sound::ResourceBytes{b->data, b->size} : sound::ResourceBytes{};
  };
  // Matches only a block's first byte; a pointer into its middle gives the empty result.
  f.blockAt = [](const void* p) -> sound::ResourceBytes {
    for (const res::Blob& b : res::Blobs())
      if (b.data == p) return sound::ResourceBytes{b.data, b.size};
    return {};
  };
  sound::SetResourceFinder(std::move(f));
}

ResourceKey ResourceKeyOf(LPCSTR nameOrId) {
  if (!nameOrId) return {};
  // Must come before any look at the characters: such a value is a small number, not an address.
  if (IS_INTRESOURCE(nameOrId)) return ResourceKey{reinterpret_cast<uintptr_t>(nameOrId), nullptr};
  // "#101" becomes number 101, while "#0", "#70000" and "#12x" stay names. Asking for a digit
  // first keeps out the blanks and signs strtoul would accept.
  if (nameOrId[0] == '#' && nameOrId[1] >= '0' && nameOrId[1] <= '9') {
    char* end = nullptr;
    unsigned long v = std::strtoul(nameOrId + 1, &end, 10);
    if (*end == '\0' && v > 0 && v <= 0xFFFF) return ResourceKey{v, nullptr};
  }
  return ResourceKey{0, nameOrId};
}

bool ModuleHoldsResources(HMODULE module) { return !module || module == ProgramModule(); }

}  // namespace platform

using platform::ResourceKey;

HRSRC FindResourceA(HMODULE module, LPCSTR name, LPCSTR type) {
  if (!platform::ModuleHoldsResources(module)) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  ResourceKey t = platform::ResourceKeyOf(type);
  ResourceKey n = platform::ResourceKeyOf(name);
  if (!t.number && !t.name) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return nullptr;
  }
  bool typeSeen = false;
  const platform::res::Blob* b = platform::LookupBlob(t, n, &typeSeen);
  if (!b) {
    SetLastError(typeSeen ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<HRSRC>(const_cast<platform::res::Blob*>(b));
}

HGLOBAL LoadResource(HMODULE module, HRSRC resource) {
  if (!resource || !platform::ModuleHoldsResources(module)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  auto* b = reinterpret_cast<const platform::res::Blob*>(resource);
  return reinterpret_cast<HGLOBAL>(const_cast<uint8_t*>(b->data));
}

LPVOID LockResource(HGLOBAL data) { return data; }

DWORD SizeofResource(HMODULE module, HRSRC resource) {
  if (!resource || !platform::ModuleHoldsResources(module)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return static_cast<DWORD>(reinterpret_cast<const platform::res::Blob*>(resource)->size);
}

// In Win32 a FALSE from this call means success.
BOOL FreeResource(HGLOBAL) { return FALSE; }
