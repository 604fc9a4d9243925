// Where the effect channel finds the WAVs built into the program. The
// program's resource table plugs in with SetResourceFinder; until one is set,
// a small table that tests and tools fill with RegisterResource answers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace platform::sound {

struct ResourceBytes {
  const uint8_t* data = nullptr;
  size_t size = 0;
  explicit operator bool() const { return data != nullptr; }
};

struct ResourceFinder {
  // The bytes of resource `id` of type `type` (type names compared ignoring
  // ASCII case), or empty. The bytes stay valid for the process's life.
  std::function<ResourceBytes(std::string_view type, uintptr_t id)> find;
  // The resource whose bytes begin at `p`, or empty: it bounds a WAV handed
  // over with SND_MEMORY (LockResource's pointer). May be left unset.
  std::function<ResourceBytes(const void* p)> blockAt;
};

// Replaces the finder; an empty `find` goes back to the registered table.
void SetResourceFinder(ResourceFinder finder);

// The registered table: (type, id) → a copy of `bytes`, replacing an earlier
// entry. Cleared entries are freed, so only tests should clear.
void RegisterResource(std::string_view type, uintptr_t id, std::vector<uint8_t> bytes);
void ClearRegisteredResources();

// Lookups through the current finder.
ResourceBytes FindResourceBytes(std::string_view type, uintptr_t id);
ResourceBytes ResourceBlockAt(const void* p);

}  // namespace platform::sound
