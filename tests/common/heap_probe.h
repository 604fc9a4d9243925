// Whether a heap block a test handed to the program has been freed, seen by
// the sanitizer's free hook: a block lost in a dropped message is never freed.
// The hook sees every free, so the answer holds also where the allocator
// reuses a freed address at once (ThreadSanitizer's does).
#pragma once

#include <atomic>
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizer runtimes export it; GCC ships no header declaring it.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, size_t),
                                                         void (*)(const volatile void*));
#define MJ_HEAP_PROBE 1
#else
#define MJ_HEAP_PROBE 0
#endif

namespace heapprobe {

// False without a sanitizer: the caller skips its test.
constexpr bool kAvailable = MJ_HEAP_PROBE != 0;

namespace detail {

constexpr int kSlots = 64;

struct Slots {
  std::atomic<const volatile void*> block[kSlots] = {};
  std::atomic<bool> freed[kSlots] = {};
  std::atomic<int> next{0};
};

inline Slots& State() {
  static Slots slots;
  return slots;
}

inline void OnMalloc(const volatile void*, size_t) {}

inline void OnFree(const volatile void* p) {
  if (p == nullptr) return;
  Slots& s = State();
  for (int i = 0; i < kSlots; ++i)
    if (s.block[i].load(std::memory_order_acquire) == p) s.freed[i].store(true, std::memory_order_release);
}

}  // namespace detail

// Watches the block that starts at `p` from now on: call it before the block
// can be freed. Up to 64 blocks are watched at once, the oldest given up first.
inline void Watch(const void* p) {
#if MJ_HEAP_PROBE
  detail::Slots& s = detail::State();  // made before the hook can ask for it
  static const bool installed =
      __sanitizer_install_malloc_and_free_hooks(detail::OnMalloc, detail::OnFree) != 0;
  (void)installed;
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
  detail::Slots& s = detail::State();
  for (int i = 0; i < detail::kSlots; ++i)
    if (s.block[i].load() == p) return s.freed[i].load();
  return false;
}

}  // namespace heapprobe
