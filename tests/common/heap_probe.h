// Whether a heap block a test handed to the program has been freed, asked of
// the sanitizer's allocator: a block lost in a dropped message stays owned;
// and what the process holds or asks for, to show memory staying bounded.
#pragma once

#include <atomic>
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The allocator's own question (GCC ships no header for it): 1 while `p` is
// the start of a live block.
extern "C" int __sanitizer_get_ownership(const volatile void* p);
extern "C" size_t __sanitizer_get_current_allocated_bytes();
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                         void (*free_hook)(const volatile void*));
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

// Bytes in live blocks of the whole process; 0 without a sanitizer.
inline size_t AllocatedBytes() {
#if MJ_HEAP_PROBE
  return __sanitizer_get_current_allocated_bytes();
#else
  return 0;
#endif
}

// The largest single block any thread asks for while an object lives; 0
// without a sanitizer. The allocator's hooks stay installed once set.
class LargestBlock {
 public:
  LargestBlock() {
#if MJ_HEAP_PROBE
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree) != 0;
    (void)installed;
#endif
    Largest().store(0);
    Watching().store(true);
  }
  ~LargestBlock() { Watching().store(false); }
  LargestBlock(const LargestBlock&) = delete;
  LargestBlock& operator=(const LargestBlock&) = delete;
  size_t bytes() const { return Largest().load(); }

 private:
  static std::atomic<size_t>& Largest() {
    static std::atomic<size_t> largest{0};
    return largest;
  }
  static std::atomic<bool>& Watching() {
    static std::atomic<bool> watching{false};
    return watching;
  }
  static void OnMalloc(const volatile void*, size_t size) {
    if (!Watching().load(std::memory_order_relaxed)) return;
    size_t seen = Largest().load(std::memory_order_relaxed);
    while (size > seen && !Largest().compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
    }
  }
  static void OnFree(const volatile void*) {}
};

}  // namespace heapprobe
