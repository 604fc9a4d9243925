// Windows of other processes. Every process reserves a block of window handles
// by binding the abstract Unix socket named after the block (handle = block x
// 65536 + index, block 1..32767), so a handle names its owner and never
// collides with another live process's. A listener thread per process accepts
// frames on that socket and turns them into posted or sent messages on the
// owning window's thread; the answer goes back on the same connection.
//
// What crosses: WM_NULL, WM_CLOSE, WM_COMMAND and the application range
// (WM_USER..0xBFFF) with their integers as they are; WM_COPYDATA by send only,
// its bytes copied and valid during the handler. Messages carrying pointers
// are refused at both ends. Only processes of the same user are heard.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/types.h"

namespace platform::xproc {

// One connection carries one request frame and one reply, little-endian.
struct RequestHeader {
  uint32_t magic;  // kMagic
  uint16_t version;  // kVersion
  uint16_t kind;     // Kind
  uint32_t hwnd;
  uint32_t msg;
  uint64_t wParam;
  int64_t lParam;  // 0 for WM_COPYDATA
  uint64_t dwData;   // WM_COPYDATA only
  uint32_t cbData;   // WM_COPYDATA only: the payload bytes that follow
  uint32_t reserved;  // 0
};
static_assert(sizeof(RequestHeader) == 48);
static_assert(offsetof(RequestHeader, hwnd) == 8);
static_assert(offsetof(RequestHeader, wParam) == 16);
static_assert(offsetof(RequestHeader, dwData) == 32);
static_assert(offsetof(RequestHeader, cbData) == 40);

struct Reply {
  uint32_t magic;
  uint32_t status;  // Status
  int64_t result;
};
static_assert(sizeof(Reply) == 16);

constexpr uint32_t kMagic = 0x57584A4D;  // "MJXW"
constexpr uint16_t kVersion = 1;
constexpr uint32_t kMaxPayload = 4u << 20;
enum Kind : uint16_t { kIsWindow = 1, kPost = 2, kSend = 3 };
enum Status : uint32_t { kDone = 0, kNoWindow = 1, kRefused = 2 };

// True for the messages that may reach a window of another process.
bool CrossesProcesses(UINT msg);

// The abstract socket name of a handle block (without the leading NUL).
std::string BlockSocketName(uint32_t block);
// Binds and listens on the first free block from `first` on (wrapping past
// 32767); returns the block and its socket, or 0 when none could be bound.
uint32_t BindFreeBlock(uint32_t first, int* fd);

// Frames dropped so far (malformed, refused, too slow, foreign user); each is logged.
int DroppedFrames();

}  // namespace platform::xproc
