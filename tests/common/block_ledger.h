// The engine's message blocks as they are made and released, counted per
// block from the moment it was made: an address may stand for a new block
// once the old one went (an allocator may hand it out again at once), so a
// block is told apart by its life, not by its address alone.
#pragma once

#include <map>
#include <set>

#include "engine/core/engine_memory.h"
#include "platform/types.h"

namespace blockledger {

struct Ledger : engine::testing::BlockObserver {
  Ledger() { engine::testing::SetBlockObserver(this); }
  ~Ledger() override { Stop(); }
  void Stop() { engine::testing::SetBlockObserver(nullptr); }

  void Made(void* b) override {
    ++made;
    released.erase(b);
    live.insert(b);
  }
  void Released(void* b) override {
    ++released[b];
    ++releases;
    live.erase(b);
  }
  // Releases of the block at `p` since it was made.
  int Count(UINT_PTR p) const {
    auto it = released.find(reinterpret_cast<void*>(p));
    return it == released.end() ? 0 : it->second;
  }

  int made = 0;
  int releases = 0;               // in all
  std::map<void*, int> released;  // per block, since it was made
  std::set<void*> live;           // made and not yet released
};

}  // namespace blockledger
