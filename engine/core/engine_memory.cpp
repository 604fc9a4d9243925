/*
 * Hands out zeroed blocks and records their addresses in a locked set, so a release can be given
 * any value and frees just what is still recorded.
 */
#include "engine/core/engine_memory.h"

#include <cstdlib>
#include <mutex>
#include <unordered_set>

namespace {

engine::testing::BlockObserver* g_observer = nullptr;

// Parameters are often plain values: only what this allocator made is freed.
struct Blocks {
  std::mutex lock;
  std::unordered_set<void*> live;
};
Blocks& Live() {
  static auto* blocks = new Blocks();
  return *blocks;
}

}  // namespace

void* NewMessageBlock(size_t size) {
  // A size of 0 still gets one byte, so null means failure alone.
  void* block = std::calloc(1, size ? size : 1);
  if (!block) return nullptr;
  {
    std::lock_guard<std::mutex> guard(Live().lock);
    Live().live.insert(block);
  }
  if (g_observer) g_observer->Made(block);
  return block;
}

void ReleaseMessageBlock(void* block) {
  if (!block) return;
  {
    std::lock_guard<std::mutex> guard(Live().lock);
    if (!Live().live.erase(block)) return;
  }
  // Told before the free, while the block can still be read.
  if (g_observer) g_observer->Released(block);
  std::free(block);
}

namespace engine::testing {
void SetBlockObserver(BlockObserver* observer) { g_observer = observer; }
}  // namespace engine::testing
