// The records and constants of the game server wire format. Everything here
// crosses the wire as little-endian int32 except VekMessage, whose body
// pointer never leaves the process.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/types.h"

constexpr int VEK_MAX_PIECE = 4000;          // data bytes per packet
constexpr int VEK_PACKET_HEADER_SIZE = 52;
constexpr int VEK_PACKET_MIN_L = 57;         // header, data length and one byte
constexpr int VEK_PACKET_MAX_L = 56 + VEK_MAX_PIECE;
// Bound of a joined message and of any decoded layer; far above the largest
// record of the protocol.
constexpr DWORD VEK_MAX_MESSAGE_BYTES = 4u * 1024 * 1024;

enum : int {
  VEK_PACKET_MESSAGE = 1,   // a piece of a message
  VEK_PACKET_RESPONSE = 2,  // a piece of the reply to the pending request
};

// Message ids of the connection events.
enum : int {
  VEK_EVENT_CLOSED = 1,
  VEK_EVENT_ERROR = 2,
};

enum : int {
  VEK_CODEC_ENCODE = 1,
  VEK_CODEC_DECODE = 2,
  VEK_CODEC_ENCRYPT = 0x100,
  VEK_CODEC_COMPRESS = 0x400,
};

constexpr UINT WM_VEK_MESSAGE = 2025;  // WM_USER + 1001

struct VekPacketHeader {
  int32_t nType;
  int32_t nSerial;
  int32_t nCrcFlag;
  uint32_t dwCrc;
  int32_t nReserved1[2];
  int32_t nMessageId;
  int32_t nPieceIndex;
  int32_t nLastPiece;
  int32_t nReserved2;
  int32_t nReplyExpected;
  int32_t nReserved3[2];
};
static_assert(sizeof(VekPacketHeader) == VEK_PACKET_HEADER_SIZE);
static_assert(offsetof(VekPacketHeader, nSerial) == 4);
static_assert(offsetof(VekPacketHeader, nCrcFlag) == 8);
static_assert(offsetof(VekPacketHeader, dwCrc) == 12);
static_assert(offsetof(VekPacketHeader, nMessageId) == 24);
static_assert(offsetof(VekPacketHeader, nPieceIndex) == 28);
static_assert(offsetof(VekPacketHeader, nLastPiece) == 32);
static_assert(offsetof(VekPacketHeader, nReplyExpected) == 40);

// Head of each codec layer; the layer's stored length (int32) follows it.
struct VekTransformHeader {
  int32_t nFlags;
  int32_t nInputLength;
  int32_t nReserved[2];
};
static_assert(sizeof(VekTransformHeader) == 16);
static_assert(offsetof(VekTransformHeader, nInputLength) == 4);
constexpr DWORD VEK_LAYER_HEAD = sizeof(VekTransformHeader) + 4;

struct VekMessageHeader {
  int32_t nZero;
  int32_t nId;  // request id, reply code, notification id or connection event
  int32_t nReserved[4];
};
static_assert(sizeof(VekMessageHeader) == 24);
static_assert(offsetof(VekMessageHeader, nId) == 4);
constexpr DWORD VEK_MESSAGE_HEAD = sizeof(VekMessageHeader) + 4;  // with the body length

// A message as it crosses between the library and its users. A received one
// and its body are heap blocks of the receiver: VekFreeMessageBody, then delete.
struct VekMessage {
  VekMessageHeader header;
  int32_t nBodyLength;
  BYTE* pBody;  // new[]'d, or null when the length is 0
};

// Travels with every delivered message and starts every request; stored in
// front of the first joined piece, so it keeps its six int32.
struct VekEnvelope {
  int32_t nSocket;
  int32_t nMessageId;
  int32_t nReplyExpected;
  int32_t nConnectionId;
  int32_t nReserved[2];
};
static_assert(sizeof(VekEnvelope) == 24);
static_assert(offsetof(VekEnvelope, nConnectionId) == 12);
