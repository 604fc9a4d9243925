// The wire format: raw greeting frames, serialised messages, piece lists,
// packets with their CRC, and the receiving side's framing and joining. The
// connection socket drives these; they touch no socket themselves.
#pragma once

#include <cstring>

#include "net/vek_buffer.h"
#include "net/vek_types.h"
#include "platform/types.h"

class CVekCompressor;

// [n][n bytes]: the frame of the greeting, outside any packet.
BOOL VekBuildRaw(const void* data, DWORD n, CVekBuffer& out);

// The 24 header bytes, the body length and the body, appended to out.
BOOL VekSerializeMessage(const VekMessage* message, CVekBuffer& out);
// Serialises into out (emptied first) and runs the codec in the encode direction.
BOOL VekEncodeMessage(const VekMessage* message, const BYTE* key, int keyBits, int cipherFlags, int compressFlags,
                      CVekBuffer& out, CVekCompressor* streams = nullptr);

// Cuts data into pieces of VEK_MAX_PIECE bytes and a shorter last one, each
// written as [int32 length][bytes] to pieces (emptied first).
BOOL VekChunkBuffer(const BYTE* data, DWORD n, CVekBuffer& pieces);
// Joins such a list back into one run (out emptied first); a piece length
// outside 0..VEK_MAX_PIECE or beyond the list fails and is logged.
BOOL VekUnchunkBuffer(const BYTE* pieces, DWORD n, CVekBuffer& out);

// Walks a piece list: f(data, n, index from 1, last) for each piece while it
// returns TRUE. A length beyond the list fails.
template <class F>
BOOL VekForEachPiece(const CVekBuffer& pieces, F f) {
  const BYTE* p = pieces.GetData();
  DWORD left = pieces.GetSize();
  int index = 0;
  while (left >= 5) {
    int32_t n;
    std::memcpy(&n, p, 4);
    if (n < 0 || static_cast<DWORD>(n) > left - 4) return FALSE;
    p += 4;
    left -= 4;
    if (!f(p, static_cast<DWORD>(n), ++index, left - static_cast<DWORD>(n) < 5)) return FALSE;
    p += n;
    left -= static_cast<DWORD>(n);
  }
  return TRUE;
}

// Appends one packet: [56 + n][header][n][data]. With withCrc the CRC-32 of
// the whole packet (flag and field 0) is stored and the flag set to 1.
BOOL VekBuildPacket(const VekPacketHeader& header, const BYTE* data, DWORD n, BOOL withCrc, CVekBuffer& out);
// Appends the packets of a piece list as the client sends them: type 1, the
// message id, serials from firstSerial on, indexes from 1, the last flag on the
// last piece. *count receives the number of packets.
BOOL VekBuildPackets(const CVekBuffer& pieces, int messageId, int firstSerial, BOOL replyExpected, BOOL withCrc,
                     CVekBuffer& out, int* count);

// Checks the L bytes after a packet's length field: L within 57..4056, the data
// length equal to L - 56, type 1 or 2, message id and piece index above 0, and
// the CRC when its flag is set. Fills *header on success.
BOOL VekCheckPacket(const BYTE* packet, int32_t L, VekPacketHeader* header);

// On piece index 1 empties joined and writes the envelope {socket, message id,
// reply flag, connection id, 0, 0}; then appends [n][data]. FALSE (nothing
// appended) when the joined message would pass VEK_MAX_MESSAGE_BYTES.
BOOL VekAppendPiece(CVekBuffer& joined, const VekPacketHeader& header, const BYTE* data, DWORD n,
                    int32_t socket, int32_t connectionId);

// Splits off the envelope, joins the pieces, reverses the codec layers as their
// headers say and reads the message. Both results are new heap records of the
// caller; FALSE leaves them null.
BOOL VekDecodeMessage(const BYTE* joined, DWORD n, const BYTE* key, int keyBits, int cipherFlags, int compressFlags,
                      VekEnvelope** envelope, VekMessage** message, CVekCompressor* streams = nullptr);

// Frees the body and clears the length; the record itself stays.
void VekFreeMessageBody(VekMessage* message);
// Copies the record and gives the copy a new copy of the body.
BOOL VekCopyMessage(VekMessage* dst, const VekMessage* src);

// A packet found by the reader; pData points into the reader's buffer and is
// valid until its next Append, Next or Reset.
struct VekPacketView {
  VekPacketHeader header;
  int32_t nLength;  // L
  const BYTE* pData;
  DWORD nData;  // n
};

enum class VekReadStatus { NeedMore, Packet, Error };

// Frames received bytes into packets. A framing error (length outside the size
// rule, a bad header or CRC) drops everything held, so one bad packet cannot
// poison the reads after it.
class CVekPacketReader {
 public:
  DWORD Append(const void* bytes, DWORD n) { return m_buffer.Append(bytes, n); }
  VekReadStatus Next(VekPacketView* packet);
  void Reset();
  DWORD Pending() const { return m_buffer.GetSize() - m_nOffset; }

 private:
  void Compact();

  CVekBuffer m_buffer;
  DWORD m_nOffset = 0;  // start of the first packet not yet handed out
};

enum class VekJoinStatus { Ignored, Joined, Complete, Overflow };

// Joins the type-1 pieces of one message at a time: piece 1 starts a message,
// each further piece must carry its id and the next index, anything else drops
// the partial message together with that piece. Complete leaves the joined
// envelope and piece list in Joined() until Reset.
class CVekMessageJoiner {
 public:
  VekJoinStatus Add(const VekPacketView& piece, int32_t socket, int32_t connectionId);
  const CVekBuffer& Joined() const { return m_joined; }
  int MessageId() const { return m_nMessageId; }
  int LastIndex() const { return m_nLastIndex; }
  void Reset();

 private:
  CVekBuffer m_joined;
  int m_nMessageId = 0;
  int m_nLastIndex = 0;
};
