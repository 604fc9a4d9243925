// What the cross-process tests ask of their peer process, and the checksum
// both sides compute over WM_COPYDATA payloads.
#pragma once

#include <cstdint>

#include "platform/user/messages.h"
#include "platform/user/user.h"

namespace peer {

enum : UINT {
  kHang = WM_APP + 1,        // wParam: ms to block (real time); prints "hang" first; returns 1
  kSendBack = WM_APP + 2,    // wParam: a window, lParam: a kind; sends it WM_COPYDATA, keeps the result
  kLastResult = WM_APP + 3,  // the result kept by kSendBack
  kDropped = WM_APP + 4,     // the peer's count of dropped frames
  kPosted = WM_APP + 5,      // posted with a value in lParam, which is kept
  kLastPosted = WM_APP + 6,  // the value kept by kPosted
  kMakeWindow = WM_APP + 7,  // makes a second window and returns it (WM_CLOSE destroys it)
  kNested = WM_HALL_GAMEWND,  // wParam: a window; during the handler sends it WM_COPYDATA (kind 1)
                              // and returns that send's result + 1000
};

// Every payload byte weighs in with its position; 0 bytes give dwData alone.
inline int64_t Checksum(ULONG_PTR dwData, const void* data, DWORD size) {
  uint64_t sum = dwData * 1000003u;
  const auto* p = static_cast<const uint8_t*>(data);
  for (DWORD i = 0; i < size; ++i) sum = sum * 31 + p[i] + i;
  return static_cast<int64_t>(sum & 0x7FFFFFFF);
}

inline std::vector<uint8_t> Pattern(size_t size, int seed) {
  std::vector<uint8_t> v(size);
  uint32_t x = static_cast<uint32_t>(seed) * 2654435761u + 1;
  for (auto& b : v) {
    x = x * 1103515245u + 12345u;
    b = static_cast<uint8_t>(x >> 16);
  }
  return v;
}

}  // namespace peer
