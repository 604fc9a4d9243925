// Whether a heap block a test handed to the program has been freed, asked of
// the sanitizer's allocator: a block lost in a dropped message stays owned.
#pragma once

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The allocator's own question (GCC ships no header for it): 1 while `p` is
// the start of a live block.
extern "C" int __sanitizer_get_ownership(const volatile void* p);
#define MJ_HEAP_PROBE 1
#else
#define MJ_HEAP_PROBE 0
#endif

namespace heapprobe {

// False without a sanitizer: the caller skips its test.
constexpr bool kAvailable = MJ_HEAP_PROBE != 0;

// True once the block that started at `p` is no longer allocated. The
// sanitizer keeps freed blocks out of use for a while, so no new block
// stands at `p` this soon.
inline bool Freed(const void* p) {
#if MJ_HEAP_PROBE
  return __sanitizer_get_ownership(p) == 0;
#else
  (void)p;
  return false;
#endif
}

}  // namespace heapprobe
