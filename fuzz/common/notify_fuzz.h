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

// The idle report ends the program: its handler destroys the main window at
// once, and the table's engine with it (the dispatch's tests show that). The
// targets keep one frame and table for the whole run, so it is left out.
inline bool Kept(int id) { return id != MJ_IDLE_REPORT; }

// The ids of the catalogue that the server may send.
inline std::vector<int> NotificationIds() {
  std::vector<int> ids;
  size_t count = 0;
  const GameMessageInfo* all = GameMessages(&count);
  for (size_t i = 0; i < count; ++i)
    if (all[i].kind != MessageKind::Request && Kept(all[i].id)) ids.push_back(all[i].id);
  return ids;
}

inline uint32_t Read(const uint8_t* p, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= static_cast<uint32_t>(p[i]) << (8 * i);
  return v;
}

// A notification of the catalogue for the record's id: the id itself, or
// one picked by its value.
inline int CatalogueId(int id, const std::vector<int>& ids) {
  return FindGameMessage(id) && Kept(id) ? id : ids[static_cast<uint32_t>(id) % ids.size()];
}

// Calls handle(id, body, length) for each record as the input holds it: the
// id unchanged, the body pointing into the input.
template <class Handle>
void ForEachRawRecord(const uint8_t* data, size_t size, Handle handle) {
  size_t at = 0;
  while (size - at >= 6) {
    const int id = static_cast<int>(Read(data + at, 4));
    size_t length = Read(data + at + 4, 2);
    at += 6;
    if (length > size - at) length = size - at;
    handle(id, data + at, length);
    at += length;
  }
}

// Calls handle(id, body, length) with the body in a block of its own.
template <class Handle>
void HandOver(int id, const uint8_t* body, size_t length, Handle handle) {
  std::vector<uint8_t> copy(body, body + length);
  handle(id, copy.empty() ? nullptr : copy.data(), copy.size());
}

// Calls handle(id, body, length) for each record of the input, as a
// notification of the catalogue.
template <class Handle>
void ForEachRecord(const uint8_t* data, size_t size, const std::vector<int>& ids, Handle handle) {
  ForEachRawRecord(data, size, [&](int id, const uint8_t* body, size_t length) {
    HandOver(CatalogueId(id, ids), body, length, handle);
  });
}

}  // namespace fuzz_notify
