// Received bytes through framing, joining of both packet types and decoding,
// fed in reads of varying sizes as the socket would see them.
#include <cstddef>
#include <cstdint>

#include "net/vek_log.h"
#include "net/vek_wire.h"

namespace {

const BYTE kKey[16] = {0x5e, 0x2c, 0x7a, 0x91, 0xd4, 0x0f, 0x38, 0xb6,
                       0xe1, 0xa9, 0x5c, 0x0d, 0x27, 0xf4, 0x83, 0x6b};

void Decode(const CVekBuffer& joined) {
  VekEnvelope* e = nullptr;
  VekMessage* m = nullptr;
  if (VekDecodeMessage(joined.GetData(), joined.GetSize(), kKey, 128, VEK_CODEC_ENCRYPT, 0, &e, &m)) {
    volatile BYTE sink = m->nBodyLength ? m->pBody[m->nBodyLength - 1] : 0;
    (void)sink;
    VekFreeMessageBody(m);
    delete m;
    delete e;
  }
}

}  // namespace

// Join errors are logged; the log keeps to memory during fuzzing.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  VekLogInit(nullptr, VEK_LOG_CRLF);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CVekPacketReader reader;
  CVekMessageJoiner messages;
  CVekBuffer reply;
  int replyPieces = 0;
  size_t pos = 0;
  unsigned step = 1;
  while (pos < size) {
    // Read sizes vary with the data so piece boundaries fall everywhere.
    step = (step * 131 + data[pos]) % 5000 + 1;
    size_t n = size - pos < step ? size - pos : step;
    reader.Append(data + pos, static_cast<DWORD>(n));
    pos += n;
    VekPacketView v;
    VekReadStatus st;
    while ((st = reader.Next(&v)) == VekReadStatus::Packet) {
      if (v.header.nType == VEK_PACKET_MESSAGE) {
        if (messages.Add(v, 3, 1) == VekJoinStatus::Complete) {
          Decode(messages.Joined());
          messages.Reset();
        }
      } else if (v.header.nPieceIndex == replyPieces + 1) {
        if (!VekAppendPiece(reply, v.header, v.pData, v.nData, 3, 1)) {
          replyPieces = 0;
          continue;
        }
        ++replyPieces;
        if (v.header.nLastPiece) {
          Decode(reply);
          replyPieces = 0;
        }
      }
    }
  }
  return 0;
}
