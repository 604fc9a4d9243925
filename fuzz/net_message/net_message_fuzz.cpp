// A joined message (envelope and piece list) through the decoder and its
// cipher and compression layers.
#include <cstddef>
#include <cstdint>

#include "net/vek_codec.h"
#include "net/vek_log.h"
#include "net/vek_wire.h"

namespace {

const BYTE kKey[16] = {0x5e, 0x2c, 0x7a, 0x91, 0xd4, 0x0f, 0x38, 0xb6,
                       0xe1, 0xa9, 0x5c, 0x0d, 0x27, 0xf4, 0x83, 0x6b};

}  // namespace

// Join errors are logged; the log keeps to memory during fuzzing.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  VekLogInit(nullptr, VEK_LOG_CRLF);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  VekEnvelope* e = nullptr;
  VekMessage* m = nullptr;
  if (VekDecodeMessage(data, static_cast<DWORD>(size), kKey, 128, VEK_CODEC_ENCRYPT, 0, &e, &m)) {
    volatile BYTE sink = m->nBodyLength ? m->pBody[m->nBodyLength - 1] : 0;
    (void)sink;
    VekFreeMessageBody(m);
    delete m;
    delete e;
  }
  // The layers alone, on the bytes behind the envelope and first piece length.
  if (size > 28) {
    CVekBuffer b;
    b.Append(data + 28, static_cast<DWORD>(size - 28));
    CVekPacketCodec codec(kKey, 128, 0, 0);
    codec.Process(b, VEK_CODEC_DECODE);
  }
  return 0;
}
