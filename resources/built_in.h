// How the parts of the resource table are put together (internal to resources/).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/kernel/resource_table.h"

namespace platform::res {

// Collects entries; the bytes are owned by the table for the process's life.
class TableBuilder {
 public:
  void Add(uintptr_t type, uintptr_t id, std::vector<uint8_t> bytes) { Add(type, nullptr, id, std::move(bytes)); }
  void Add(const char* typeName, uintptr_t id, std::vector<uint8_t> bytes) { Add(0, typeName, id, std::move(bytes)); }
  std::vector<Blob> blobs;

 private:
  void Add(uintptr_t type, const char* typeName, uintptr_t id, std::vector<uint8_t> bytes) {
    storage_.push_back(std::make_unique<std::vector<uint8_t>>(std::move(bytes)));
    blobs.push_back(Blob{type, typeName, id, storage_.back()->data(), storage_.back()->size()});
  }
  std::vector<std::unique_ptr<std::vector<uint8_t>>> storage_;
};

// Appends the low `bytes` bytes of `v`, least significant first.
inline void Put(std::vector<uint8_t>& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void AddMenus(TableBuilder& t);
void AddImages(TableBuilder& t);
void AddSounds(TableBuilder& t);
void AddToolbars(TableBuilder& t);

}  // namespace platform::res
