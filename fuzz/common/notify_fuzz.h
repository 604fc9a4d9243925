// Shared input of the notification fuzz targets: a run of records, each a
// 32-bit id (one outside the protocol picks a notification of the catalogue
// by its value), a 16-bit length, then the body (cut short by the input's
// end). Each body is handed over in a heap block of its own length, so a read
// past it is seen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "client/protocol/game_protocol.h"

namespace fuzz_notify {

// The ids of the catalogue that the server may send.
inline std::vector<int> NotificationIds() {
  std::vector<int> ids;
  size_t count = 0;
  const GameMessageInfo* all = GameMessages(&count);
  for (size_t i = 0; i < count; ++i)
    if (all[i].kind != MessageKind::Request) ids.push_back(all[i].id);
  return ids;
}

inline uint32_t Read(const uint8_t* p, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= static_cast<uint32_t>(p[i]) << (8 * i);
  return v;
}

// Calls handle(id, body, length) for each record of the input.
template <class Handle>
void ForEachRecord(const uint8_t* data, size_t size, const std::vector<int>& ids, Handle handle) {
  size_t at = 0;
  while (size - at >= 6) {
    int id = static_cast<int>(Read(data + at, 4));
    size_t length = Read(data + at + 4, 2);
    at += 6;
    if (length > size - at) length = size - at;
    if (!FindGameMessage(id)) id = ids[static_cast<uint32_t>(id) % ids.size()];
    std::vector<uint8_t> body(data + at, data + at + length);
    handle(id, body.empty() ? nullptr : body.data(), body.size());
    at += length;
  }
}

}  // namespace fuzz_notify
