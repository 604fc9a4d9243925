/*
 * Turns messages into wire bytes and back. Sending goes through VekEncodeMessage, VekChunkBuffer
 * and VekBuildPackets: the encoded run is cut into length-prefixed pieces and each piece is
 * wrapped in a packet. Receiving runs the other way: CVekPacketReader cuts the byte stream into
 * checked packets, CVekMessageJoiner collects their pieces behind an envelope, and
 * VekDecodeMessage undoes the layers. The build functions append, while encoding, chunking and
 * unchunking empty their output first. Failure is told by the return value, and an output buffer
 * may then hold a partial result.
 */
#include "net/vek_wire.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "net/crc32.h"
#include "net/vek_codec.h"
#include "net/vek_log.h"

namespace {

int32_t ReadInt(const BYTE* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

bool AppendInt(CVekBuffer& b, int32_t v) { return b.Append(&v, 4) == 4; }

bool AppendBytes(CVekBuffer& b, const void* p, DWORD n) { return n == 0 || b.Append(p, n) == n; }

// Grows ahead geometrically, so joining many pieces copies each byte only a
// few times instead of once per piece.
void ReserveFor(CVekBuffer& b, DWORD extra) {
  const DWORD need = b.GetSize() + extra;
  // With 900 bytes held, a capacity of 1000 and 200 more to come, need is 1100 and 2000 is
  // reserved. The doubled guess stops at 0x40000000; beyond that the exact need decides.
  if (need > b.GetCapacity()) b.Reserve(std::max(need, std::min<DWORD>(b.GetCapacity() * 2, 0x40000000u)));
}

}  // namespace

BOOL VekBuildRaw(const void* data, DWORD n, CVekBuffer& out) {
  if ((!data && n) || n > 0x7FFFFFFFu) return FALSE;
  return AppendInt(out, static_cast<int32_t>(n)) && AppendBytes(out, data, n);
}

BOOL VekSerializeMessage(const VekMessage* message, CVekBuffer& out) {
  if (!message || message->nBodyLength < 0 || (message->nBodyLength > 0 && !message->pBody)) return FALSE;
  const DWORD body = static_cast<DWORD>(message->nBodyLength);
  ReserveFor(out, VEK_MESSAGE_HEAD + body);
  return AppendBytes(out, &message->header, sizeof message->header) && AppendInt(out, message->nBodyLength) &&
         AppendBytes(out, message->pBody, body);
}

BOOL VekEncodeMessage(const VekMessage* message, const BYTE* key, int keyBits, int cipherFlags, int compressFlags,
                      CVekBuffer& out, CVekCompressor* streams) {
  out.Reset();
  CVekPacketCodec codec(key, keyBits, cipherFlags, compressFlags, streams);
  if (compressFlags != 0) return VekSerializeMessage(message, out) && codec.Process(out, VEK_CODEC_ENCODE);
  // The compression layer when off is only its head in front of the message:
  // written first, the message needs no move to make room for it.
  if (!message || message->nBodyLength < 0 ||
      static_cast<DWORD>(message->nBodyLength) > 0x7FFFFFFFu - VEK_MESSAGE_HEAD - VEK_LAYER_HEAD)
    return FALSE;
  // A 100-byte body gives 24 + 4 + 100 = 128. The test above subtracts from the limit instead of
  // adding to the length, so this sum cannot overflow.
  const int32_t n = static_cast<int32_t>(VEK_MESSAGE_HEAD) + message->nBodyLength;
  VekTransformHeader head{};
  // Everything else in the head stays 0: VekDecodeMessage reads a 0 in its first four bytes as a
  // layer to step over.
  head.nInputLength = n;
  ReserveFor(out, VEK_LAYER_HEAD + static_cast<DWORD>(n));
  return AppendBytes(out, &head, sizeof head) && AppendInt(out, n) && VekSerializeMessage(message, out) &&
         codec.CipherStep(out, VEK_CODEC_ENCODE);
}

BOOL VekChunkBuffer(const BYTE* data, DWORD n, CVekBuffer& pieces) {
  pieces.Reset();
  if (!data && n) return FALSE;
  ReserveFor(pieces, n + 4 * (n / VEK_MAX_PIECE + 1));
  for (DWORD pos = 0; pos < n;) {
    const DWORD piece = std::min<DWORD>(VEK_MAX_PIECE, n - pos);
    if (!AppendInt(pieces, static_cast<int32_t>(piece)) || !AppendBytes(pieces, data + pos, piece)) return FALSE;
    pos += piece;
  }
  return TRUE;
}

// Reads a length, then that many bytes, until the list is used up exactly. A zero length is
// allowed and adds nothing; what was joined before a bad length stays in out.
BOOL VekUnchunkBuffer(const BYTE* pieces, DWORD n, CVekBuffer& out) {
  out.Reset();
  if (!pieces && n) return FALSE;
  ReserveFor(out, n);
  DWORD pos = 0;
  while (pos < n) {
    if (n - pos < 4) {
      VekLogPrintf("packet length error! len = %ld", static_cast<long>(n - pos));
      return FALSE;
    }
    const int32_t len = ReadInt(pieces + pos);
    pos += 4;
    // The sign is tested before the cast, and the length is compared with what remains rather than
    // added to pos, so a huge value cannot wrap around.
    if (len < 0 || len > VEK_MAX_PIECE || static_cast<DWORD>(len) > n - pos) {
      VekLogPrintf("packet length error! len = %ld", static_cast<long>(len));
      return FALSE;
    }
    if (!AppendBytes(out, pieces + pos, static_cast<DWORD>(len))) {
      VekLogPrintf("packet decompose error! len = %ld", static_cast<long>(len));
      return FALSE;
    }
    pos += static_cast<DWORD>(len);
  }
  return TRUE;
}

BOOL VekBuildPacket(const VekPacketHeader& header, const BYTE* data, DWORD n, BOOL withCrc, CVekBuffer& out) {
  if (n > VEK_MAX_PIECE || (!data && n)) return FALSE;
  // out may already hold packets, and appending may move its memory, so this packet is found again
  // by offset, not by pointer.
  const DWORD start = out.GetSize();
  VekPacketHeader h = header;
  h.nCrcFlag = 0;
  h.dwCrc = 0;
  ReserveFor(out, 60 + n);
  if (!AppendInt(out, static_cast<int32_t>(56 + n)) || !AppendBytes(out, &h, sizeof h) ||
      !AppendInt(out, static_cast<int32_t>(n)) || !AppendBytes(out, data, n))
    return FALSE;
  if (withCrc) {
    // Summed while flag and field are still 0, length field included: 100 data bytes give L = 156
    // and a sum over 160 bytes. Only then is the finished header copied over the first one, 4
    // bytes in.
    h.dwCrc = CCrc32().Compute(out.GetData(start), 60 + n);
    h.nCrcFlag = 1;
    std::memcpy(out.GetData(start + 4), &h, sizeof h);
  }
  return TRUE;
}

BOOL VekBuildPackets(const CVekBuffer& pieces, int messageId, int firstSerial, BOOL replyExpected, BOOL withCrc,
                     CVekBuffer& out, int* count) {
  if (count) *count = 0;
  VekPacketHeader h{};
  h.nType = VEK_PACKET_MESSAGE;
  h.nMessageId = messageId;
  h.nReplyExpected = replyExpected ? 1 : 0;
  // A packet is 60 bytes larger than its data; the piece list already counts 4 of them as the
  // piece's prefix, so 56 more are needed for each.
  ReserveFor(out, pieces.GetSize() + 56 * (pieces.GetSize() / VEK_MAX_PIECE + 1));
  return VekForEachPiece(pieces, [&](const BYTE* data, DWORD n, int index, bool last) {
    // With firstSerial 10 the third piece gets serial 12 and index 3. The count follows each
    // finished packet, so after a failure it tells how many were built.
    h.nSerial = firstSerial + index - 1;
    h.nPieceIndex = index;
    h.nLastPiece = last ? 1 : 0;
    if (!VekBuildPacket(h, data, n, withCrc, out)) return FALSE;
    if (count) *count = index;
    return TRUE;
  });
}

BOOL VekCheckPacket(const BYTE* packet, int32_t L, VekPacketHeader* header) {
  if (!packet || L < VEK_PACKET_MIN_L || L > VEK_PACKET_MAX_L) return FALSE;
  VekPacketHeader h;
  std::memcpy(&h, packet, sizeof h);
  const int32_t n = ReadInt(packet + VEK_PACKET_HEADER_SIZE);
  if (n != L - 56) return FALSE;
  if ((h.nType != VEK_PACKET_MESSAGE && h.nType != VEK_PACKET_RESPONSE) || h.nMessageId <= 0 || h.nPieceIndex <= 0)
    return FALSE;
  if (h.nCrcFlag != 0) {
    // The sum runs over the length field and the packet with the CRC flag
    // and field as zeros; the rest after them is one run for the fast path.
    static const BYTE kZeros[8] = {};
    CCrc32 crc;
    DWORD v = 0xFFFFFFFFu;
    // L is fed in first because packet starts behind the length field, which VekBuildPacket
    // includes in its sum.
    crc.Update(&L, 4, v);
    crc.Update(packet, offsetof(VekPacketHeader, nCrcFlag), v);
    crc.Update(kZeros, sizeof kZeros, v);
    const size_t rest = offsetof(VekPacketHeader, nReserved1);
    crc.Update(packet + rest, static_cast<size_t>(L) - rest, v);
    if (~v != h.dwCrc) return FALSE;
  }
  if (header) *header = h;
  return TRUE;
}

BOOL VekAppendPiece(CVekBuffer& joined, const VekPacketHeader& header, const BYTE* data, DWORD n, int32_t socket,
                    int32_t connectionId) {
  if (n > VEK_MAX_PIECE || (!data && n)) return FALSE;
  if (header.nPieceIndex == 1) {
    joined.Reset();
    VekEnvelope e{};
    e.nSocket = socket;
    e.nMessageId = header.nMessageId;
    e.nReplyExpected = header.nReplyExpected;
    e.nConnectionId = connectionId;
    if (!AppendBytes(joined, &e, sizeof e)) return FALSE;
  }
  if (joined.GetSize() + 4 + n > VEK_MAX_MESSAGE_BYTES + sizeof(VekEnvelope)) return FALSE;
  ReserveFor(joined, 4 + n);
  if (joined.GetCapacity() < joined.GetSize() + 4 + n) return FALSE;  // no memory: nothing half-written
  return AppendInt(joined, static_cast<int32_t>(n)) && AppendBytes(joined, data, n);
}

BOOL VekDecodeMessage(const BYTE* joined, DWORD n, const BYTE* key, int keyBits, int cipherFlags, int compressFlags,
                      VekEnvelope** envelope, VekMessage** message, CVekCompressor* streams) {
  if (!envelope || !message) return FALSE;
  *envelope = nullptr;
  *message = nullptr;
  if (!joined || n < sizeof(VekEnvelope)) return FALSE;
  CVekBuffer data;
  if (!VekUnchunkBuffer(joined + sizeof(VekEnvelope), n - sizeof(VekEnvelope), data)) return FALSE;
  CVekPacketCodec codec(key, keyBits, cipherFlags, compressFlags, streams);
  if (!codec.CipherStep(data, VEK_CODEC_DECODE)) return FALSE;
  // A compression layer marked 0 holds the message right behind its head; it
  // is read there instead of being moved down.
  DWORD start = 0;
  if (data.GetSize() >= VEK_LAYER_HEAD && ReadInt(data.GetData()) == 0)
    start = VEK_LAYER_HEAD;
  else if (!codec.CompressStep(data, VEK_CODEC_DECODE))
    return FALSE;
  // The decoded run must hold the header, the body length and the whole body.
  const DWORD size = data.GetSize() - start;
  const BYTE* run = data.GetData(start);
  if (size < VEK_MESSAGE_HEAD) return FALSE;
  const int32_t bodyLength = ReadInt(run + sizeof(VekMessageHeader));
  // Bytes after the body are tolerated; only a body longer than the run fails. The subtraction
  // cannot wrap since size was checked above.
  if (bodyLength < 0 || static_cast<DWORD>(bodyLength) > size - VEK_MESSAGE_HEAD) return FALSE;

  auto* env = new (std::nothrow) VekEnvelope;
  auto* msg = new (std::nothrow) VekMessage;
  BYTE* body = bodyLength ? new (std::nothrow) BYTE[bodyLength] : nullptr;
  if (!env || !msg || (bodyLength && !body)) {
    delete env;
    delete msg;
    delete[] body;
    return FALSE;
  }
  std::memcpy(env, joined, sizeof *env);
  std::memcpy(&msg->header, run, sizeof msg->header);
  msg->nBodyLength = bodyLength;
  msg->pBody = body;
  if (bodyLength) std::memcpy(body, run + VEK_MESSAGE_HEAD, static_cast<size_t>(bodyLength));
  *envelope = env;
  *message = msg;
  return TRUE;
}

void VekFreeMessageBody(VekMessage* message) {
  if (!message) return;
  delete[] message->pBody;
  message->pBody = nullptr;
  message->nBodyLength = 0;
}

// The body is allocated before dst is touched, so a failure leaves dst unchanged. A body dst
// already points to is not freed here: release it first.
BOOL VekCopyMessage(VekMessage* dst, const VekMessage* src) {
  if (!dst || !src || src->nBodyLength < 0 || (src->nBodyLength > 0 && !src->pBody)) return FALSE;
  BYTE* body = nullptr;
  if (src->nBodyLength > 0) {
    body = new (std::nothrow) BYTE[src->nBodyLength];
    if (!body) return FALSE;
    std::memcpy(body, src->pBody, static_cast<size_t>(src->nBodyLength));
  }
  dst->header = src->header;
  dst->nBodyLength = src->nBodyLength;
  dst->pBody = body;
  return TRUE;
}

// Next calls this only when no whole packet is left, so a read holding several packets moves the
// remaining bytes once, not after each packet.
void CVekPacketReader::Compact() {
  if (m_nOffset) m_buffer.Consume(m_nOffset);
  m_nOffset = 0;
}

void CVekPacketReader::Reset() {
  m_buffer.Reset();
  m_nOffset = 0;
}

VekReadStatus CVekPacketReader::Next(VekPacketView* packet) {
  const DWORD left = m_buffer.GetSize() - m_nOffset;
  if (left < 4) {
    Compact();
    return VekReadStatus::NeedMore;
  }
  const BYTE* p = m_buffer.GetData(m_nOffset);
  const int32_t L = ReadInt(p);
  // The size rule applies as soon as the length is read, so a hostile length
  // never makes the buffer wait for (and grow to) bytes that cannot be a packet.
  if (L < VEK_PACKET_MIN_L || L > VEK_PACKET_MAX_L) {
    Reset();
    return VekReadStatus::Error;
  }
  if (left < static_cast<DWORD>(L) + 4) {
    Compact();
    return VekReadStatus::NeedMore;
  }
  VekPacketHeader h;
  if (!VekCheckPacket(p + 4, L, &h)) {
    Reset();
    return VekReadStatus::Error;
  }
  packet->header = h;
  packet->nLength = L;
  packet->pData = p + 4 + VEK_PACKET_HEADER_SIZE + 4;
  packet->nData = static_cast<DWORD>(L - 56);
  // Only the offset moves; the bytes stay put, which keeps pData usable after the return.
  m_nOffset += static_cast<DWORD>(L) + 4;
  return VekReadStatus::Packet;
}

void CVekMessageJoiner::Reset() {
  m_joined.Reset();
  m_nMessageId = 0;
  m_nLastIndex = 0;
}

VekJoinStatus CVekMessageJoiner::Add(const VekPacketView& piece, int32_t socket, int32_t connectionId) {
  const VekPacketHeader& h = piece.header;
  // Id 0 means no message is under way; it cannot clash with a real one because VekCheckPacket
  // accepts only ids above 0.
  if (m_nMessageId == 0) {
    if (h.nPieceIndex != 1) return VekJoinStatus::Ignored;
  } else if (h.nMessageId != m_nMessageId || h.nPieceIndex != m_nLastIndex + 1) {
    // With piece 2 of message 7 held, anything but piece 3 of message 7 lands here, even piece 1
    // of another message, which is not kept either.
    Reset();
    return VekJoinStatus::Ignored;
  }
  if (!VekAppendPiece(m_joined, h, piece.pData, piece.nData, socket, connectionId)) {
    Reset();
    return VekJoinStatus::Overflow;
  }
  m_nMessageId = h.nMessageId;
  m_nLastIndex = h.nPieceIndex;
  // After Complete the id and index stay set, so Reset must come before the next message's first
  // piece, or that piece is ignored.
  return h.nLastPiece ? VekJoinStatus::Complete : VekJoinStatus::Joined;
}
