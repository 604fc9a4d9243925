// What the sanitizer's allocator sees: whether a heap block a test handed to
// the program has been freed (a block lost in a dropped message never is),
// and what the process holds or asks for, to show memory staying bounded.
// Frees are seen by the allocator's hook, so the answer holds also where a
// freed address is handed out again at once (ThreadSanitizer's allocator).
#pragma once

#include <atomic>
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizer runtimes export them; GCC ships no header declaring them.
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

namespace detail {

constexpr int kSlots = 64;

// The blocks watched for their free, and the largest block asked for.
struct State {
  std::atomic<const volatile void*> block[kSlots] = {};
  std::atomic<bool> freed[kSlots] = {};
  std::atomic<int> next{0};
  std::atomic<bool> measuring{false};
  std::atomic<size_t> largest{0};
};

inline State& Shared() {
  static State state;
  return state;
}

inline void OnMalloc(const volatile void*, size_t size) {
  State& s = Shared();
  if (!s.measuring.load(std::memory_order_relaxed)) return;
  size_t seen = s.largest.load(std::memory_order_relaxed);
  while (size > seen && !s.largest.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
  }
}

inline void OnFree(const volatile void* p) {
  if (p == nullptr) return;
  State& s = Shared();
  for (int i = 0; i < kSlots; ++i)
    if (s.block[i].load(std::memory_order_acquire) == p) s.freed[i].store(true, std::memory_order_release);
}

// The hooks stay installed once set: installed once, for both questions.
inline void InstallHooks() {
#if MJ_HEAP_PROBE
  Shared();  // made before a hook can ask for it
  static const bool installed = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree) != 0;
  (void)installed;
#endif
}

}  // namespace detail

// Watches the block that starts at `p` from now on: call it before the block
// can be freed. Up to 64 blocks are watched at once, the oldest given up first.
inline void Watch(const void* p) {
#if MJ_HEAP_PROBE
  detail::InstallHooks();
  detail::State& s = detail::Shared();
  int slot = -1;
  for (int i = 0; i < detail::kSlots && slot < 0; ++i)
    if (s.block[i].load() == p) slot = i;
  if (slot < 0) slot = s.next.fetch_add(1) % detail::kSlots;
  s.block[slot].store(nullptr);
  s.freed[slot].store(false);
  s.block[slot].store(p);
#else
  (void)p;
#endif
}

// True once the watched block at `p` was freed.
inline bool Freed(const void* p) {
  detail::State& s = detail::Shared();
  for (int i = 0; i < detail::kSlots; ++i)
    if (s.block[i].load() == p) return s.freed[i].load();
  return false;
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
// without a sanitizer.
class LargestBlock {
 public:
  LargestBlock() {
    detail::InstallHooks();
    detail::Shared().largest.store(0);
    detail::Shared().measuring.store(true);
  }
  ~LargestBlock() { detail::Shared().measuring.store(false); }
  LargestBlock(const LargestBlock&) = delete;
  LargestBlock& operator=(const LargestBlock&) = delete;
  size_t bytes() const { return detail::Shared().largest.load(); }
};

}  // namespace heapprobe
