// The message codec: a compression layer over zlib and a cipher layer over
// AES, each always writing its VekTransformHeader and stored length (flags 0
// when the layer is off), so the receiver learns from the data which layers ran.
#pragma once

#include "net/vek_buffer.h"
#include "net/vek_types.h"
#include "platform/types.h"

// Whole-buffer zlib compression (sync-flushed, never finished, as the server
// reads it) and decompression into a new[]'d block. Empty output: FALSE.
// Decompression stops at the end of a finished stream and refuses output
// beyond VEK_MAX_MESSAGE_BYTES or a corrupt stream.
BOOL VekCompress(const BYTE* src, DWORD len, BYTE** out, DWORD* outLen);
BOOL VekUncompress(const BYTE* src, DWORD len, BYTE** out, DWORD* outLen);

struct z_stream_s;

// Keeps one deflate and one inflate stream, made on first use and reset
// between messages; not to be shared between threads.
class CVekCompressor {
 public:
  CVekCompressor() = default;
  CVekCompressor(const CVekCompressor&) = delete;
  CVekCompressor& operator=(const CVekCompressor&) = delete;
  virtual ~CVekCompressor();
  // Needs VEK_CODEC_COMPRESS; bit 1 compresses, else bit 2 decompresses.
  BOOL Apply(const BYTE* src, DWORD len, BYTE** out, DWORD* outLen, int flags);
  // The same, appending the output to a buffer.
  BOOL Apply(const BYTE* src, DWORD len, CVekBuffer& out, int flags);

 private:
  z_stream_s* DeflateStream();
  z_stream_s* InflateStream();

  z_stream_s* m_pDeflate = nullptr;
  z_stream_s* m_pInflate = nullptr;
};

class CVekCipher {
 public:
  virtual ~CVekCipher() = default;
  // Needs VEK_CODEC_ENCRYPT and a usable key; bit 1 encrypts, else bit 2
  // decrypts (AES ECB). A null destination only computes the output length.
  BOOL Apply(const BYTE* key, int keyBits, const void* src, DWORD len, void* dst, DWORD* outLen, int flags);
};

class CVekPacketCodec {
 public:
  // `streams`, when given, outlives the codec and lends it its zlib streams.
  CVekPacketCodec(const BYTE* key, int keyBits, int cipherFlags, int compressFlags,
                  CVekCompressor* streams = nullptr);
  virtual ~CVekPacketCodec() = default;

  // VEK_CODEC_ENCODE: compression layer then cipher layer; VEK_CODEC_DECODE
  // the reverse, as the layer headers say. The buffer is replaced by the result.
  virtual BOOL Process(CVekBuffer& data, int direction);
  virtual BOOL SetParams(const BYTE* key, int keyBits, int cipherFlags, int compressFlags);
  virtual BOOL CompressStep(CVekBuffer& data, int direction);
  virtual BOOL CipherStep(CVekBuffer& data, int direction);

 private:
  // A layer's result is built in the spare buffer and swapped with the data,
  // so the next layer reuses the block the previous one let go.
  CVekBuffer& Spare() {
    m_spare.Reset();
    return m_spare;
  }

  const BYTE* m_pKey;
  int m_nKeyBits;
  int m_nCipherFlags;
  int m_nCompressFlags;
  CVekCompressor m_compressor;
  CVekCompressor* m_pCompressor;
  CVekCipher m_cipher;
  CVekBuffer m_spare;
};
