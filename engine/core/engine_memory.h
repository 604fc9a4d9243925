// The one allocator of blocks that travel as message parameters: whoever
// releases a parameter frees it here, so every sender allocates it here.
#pragma once

#include <cstddef>

#include "platform/types.h"

// A zeroed block of `size` bytes; null when memory is exhausted.
void* NewMessageBlock(size_t size);
// Frees a block of NewMessageBlock; anything else (null, a plain value passed
// as a parameter, a block already freed) is left alone.
void ReleaseMessageBlock(void* block);
// The same for a message's pointer-sized parameter.
inline void ReleaseMessageParameter(UINT_PTR parameter) {
  ReleaseMessageBlock(reinterpret_cast<void*>(parameter));
}
// A new block holding a copy of `value` (the input state copies of events).
template <class T>
UINT_PTR NewMessageCopy(const T& value) {
  void* block = NewMessageBlock(sizeof(T));
  if (block) *static_cast<T*>(block) = value;
  return reinterpret_cast<UINT_PTR>(block);
}

namespace engine::testing {
// Observers of every block made and released (null: none), so tests can
// count that each parameter is released exactly once.
struct BlockObserver {
  virtual ~BlockObserver() = default;
  virtual void Made(void* block) = 0;
  virtual void Released(void* block) = 0;
};
void SetBlockObserver(BlockObserver* observer);
}  // namespace engine::testing
