// The engine's message blocks as they are made and released, checked in
// order: each is released once, and only while it lives. An address may stand
// for a new block once the old one went (an allocator may hand it out again
// at once), so blocks are told apart by their lives, not by their addresses.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "engine/core/engine_memory.h"

namespace blockledger {

struct Ledger : engine::testing::BlockObserver {
  Ledger() { engine::testing::SetBlockObserver(this); }
  ~Ledger() override { Stop(); }
  void Stop() { engine::testing::SetBlockObserver(nullptr); }

  void Made(void* b) override {
    ++made;
    if (!live.insert(b).second) faults.push_back("a block made again while it lives");
  }
  void Released(void* b) override {
    if (live.erase(b) == 0) faults.push_back("a block released that was not alive (twice, or never made)");
    else ++released;
  }

  int made = 0;
  int released = 0;
  std::set<void*> live;  // made and not yet released
  std::vector<std::string> faults;
};

}  // namespace blockledger
