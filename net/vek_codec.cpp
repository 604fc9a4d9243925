#include "net/vek_codec.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "net/aes.h"
#include "net/vek_stream.h"

namespace {

constexpr DWORD kDeflateSlice = 32768;
constexpr DWORD kDeflateBlock = 4096;
constexpr DWORD kInflateSlice = 4096;
constexpr DWORD kInflateBlock = 32768;

// The zlib loops of the layer, from a reader stream to a writer stream. A
// deflate or inflate result other than Z_OK ends the slice without writing
// that call's output, except the end of a finished stream, whose last output
// is kept. FALSE when nothing came out or a write failed.
bool Deflate(z_stream& zs, ISequentialStream* in, ISequentialStream* out) {
  bool ok = true;
  uLong total = 0;
  BYTE slice[kDeflateSlice];
  BYTE block[kDeflateBlock];
  for (;;) {
    ULONG got = 0;
    if (FAILED(in->Read(slice, kDeflateSlice, &got)) || got == 0) break;
    zs.next_in = slice;
    zs.avail_in = got;
    do {
      zs.next_out = block;
      zs.avail_out = kDeflateBlock;
      if (deflate(&zs, Z_SYNC_FLUSH) != Z_OK) break;
      const ULONG n = kDeflateBlock - zs.avail_out;
      ULONG written = 0;
      ok = SUCCEEDED(out->Write(block, n, &written)) && written == n;
      total += n;
    } while (ok && zs.avail_out == 0);
    if (!ok) break;
  }
  return ok && total > 0;
}

bool Inflate(z_stream& zs, ISequentialStream* in, ISequentialStream* out, DWORD limit) {
  bool ok = true, finished = false;
  DWORD total = 0;
  BYTE slice[kInflateSlice];
  BYTE block[kInflateBlock];
  while (ok && !finished) {
    ULONG got = 0;
    if (FAILED(in->Read(slice, kInflateSlice, &got)) || got == 0) break;
    zs.next_in = slice;
    zs.avail_in = got;
    do {
      zs.next_out = block;
      zs.avail_out = kInflateBlock;
      int r = inflate(&zs, Z_SYNC_FLUSH);
      if (r != Z_OK && r != Z_STREAM_END) {
        ok = r == Z_BUF_ERROR;  // no progress possible: the slice is done; anything else is a corrupt stream
        break;
      }
      const DWORD n = kInflateBlock - zs.avail_out;
      if (n > limit - total) {
        ok = false;
        break;
      }
      ULONG written = 0;
      ok = SUCCEEDED(out->Write(block, n, &written)) && written == n;
      total += n;
      finished = r == Z_STREAM_END;  // nothing after the end of the stream is read
    } while (ok && !finished && zs.avail_out == 0);
  }
  return ok && total > 0;
}

BOOL HandOver(const CByteArray& bytes, BYTE** out, DWORD* outLen) {
  if (bytes.GetSize() == 0) return FALSE;
  BYTE* block = new (std::nothrow) BYTE[bytes.GetSize()];
  if (!block) return FALSE;
  std::memcpy(block, bytes.GetData(), static_cast<size_t>(bytes.GetSize()));
  *out = block;
  *outLen = static_cast<DWORD>(bytes.GetSize());
  return TRUE;
}

// The layer's 20 bytes: header and stored length.
void PutLayerHead(BYTE* dst, int flags, DWORD inputLength, DWORD storedLength) {
  VekTransformHeader h{};
  h.nFlags = flags;
  h.nInputLength = static_cast<int32_t>(inputLength);
  int32_t stored = static_cast<int32_t>(storedLength);
  std::memcpy(dst, &h, sizeof h);
  std::memcpy(dst + sizeof h, &stored, 4);
}

struct LayerHead {
  VekTransformHeader header;
  int32_t nStored;
};

// Takes the header and stored length from the front; FALSE when fewer than
// 20 bytes are held.
bool TakeLayerHead(CVekBuffer& data, LayerHead* head) {
  if (data.GetSize() < VEK_LAYER_HEAD) return false;
  std::memcpy(&head->header, data.GetData(), sizeof head->header);
  std::memcpy(&head->nStored, data.GetData(sizeof head->header), 4);
  data.Consume(VEK_LAYER_HEAD);
  return true;
}

// The buffer becomes the layer's 20 bytes followed by what it held.
bool WritePlainLayer(CVekBuffer& data) {
  const DWORD n = data.GetSize();
  if (n > 0x7FFFFFFFu - VEK_LAYER_HEAD) return false;
  BYTE head[VEK_LAYER_HEAD];
  PutLayerHead(head, 0, n, n);
  return data.Prepend(head, VEK_LAYER_HEAD) == VEK_LAYER_HEAD;
}

}  // namespace

// A fresh stream per call: these are the one-shot forms.
BOOL VekCompress(const BYTE* src, DWORD len, BYTE** out, DWORD* outLen) {
  if (!out || !outLen) return FALSE;
  *out = nullptr;
  *outLen = 0;
  if (!src && len) return FALSE;
  z_stream zs{};
  if (deflateInit(&zs, Z_DEFAULT_COMPRESSION) != Z_OK) return FALSE;
  CVekMemoryReader reader(src, len);
  CByteArray array;
  CVekByteArrayWriter writer(&array);
  const bool ok = Deflate(zs, &reader, &writer);
  deflateEnd(&zs);
  return ok && HandOver(array, out, outLen);
}

BOOL VekUncompress(const BYTE* src, DWORD len, BYTE** out, DWORD* outLen) {
  if (!out || !outLen) return FALSE;
  *out = nullptr;
  *outLen = 0;
  if (!src && len) return FALSE;
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) return FALSE;
  CVekMemoryReader reader(src, len);
  CByteArray array;
  CVekByteArrayWriter writer(&array);
  const bool ok = Inflate(zs, &reader, &writer, VEK_MAX_MESSAGE_BYTES);
  inflateEnd(&zs);
  return ok && HandOver(array, out, outLen);
}

CVekCompressor::~CVekCompressor() {
  if (m_pDeflate) deflateEnd(m_pDeflate);
  if (m_pInflate) inflateEnd(m_pInflate);
  delete m_pDeflate;
  delete m_pInflate;
}

// A reset stream writes the same bytes as a new one, without its set-up cost.
z_stream* CVekCompressor::DeflateStream() {
  if (m_pDeflate) return deflateReset(m_pDeflate) == Z_OK ? m_pDeflate : nullptr;
  auto zs = std::make_unique<z_stream>();
  if (deflateInit(zs.get(), Z_DEFAULT_COMPRESSION) != Z_OK) return nullptr;
  m_pDeflate = zs.release();
  return m_pDeflate;
}

z_stream* CVekCompressor::InflateStream() {
  if (m_pInflate) return inflateReset(m_pInflate) == Z_OK ? m_pInflate : nullptr;
  auto zs = std::make_unique<z_stream>();
  if (inflateInit(zs.get()) != Z_OK) return nullptr;
  m_pInflate = zs.release();
  return m_pInflate;
}

BOOL CVekCompressor::Apply(const BYTE* src, DWORD len, BYTE** out, DWORD* outLen, int flags) {
  if (!(flags & VEK_CODEC_COMPRESS)) return FALSE;
  if (flags & VEK_CODEC_ENCODE) return VekCompress(src, len, out, outLen);
  if (flags & VEK_CODEC_DECODE) return VekUncompress(src, len, out, outLen);
  return FALSE;
}

BOOL CVekCompressor::Apply(const BYTE* src, DWORD len, CVekBuffer& out, int flags) {
  if (!(flags & VEK_CODEC_COMPRESS) || (!src && len)) return FALSE;
  CVekMemoryReader reader(src, len);
  CVekBufferWriter writer(&out);
  if (flags & VEK_CODEC_ENCODE) {
    // Deflate output seldom passes this.
    z_stream* zs = DeflateStream();
    if (!zs) return FALSE;
    out.Reserve(out.GetSize() + std::min<DWORD>(len + len / 1000 + 64, 0x40000000u));
    return Deflate(*zs, &reader, &writer);
  }
  if (flags & VEK_CODEC_DECODE) {
    z_stream* zs = InflateStream();
    if (!zs) return FALSE;
    out.Reserve(out.GetSize() + std::min<DWORD>(len < 0x10000000u ? len * 4 : len, VEK_MAX_MESSAGE_BYTES));
    return Inflate(*zs, &reader, &writer, VEK_MAX_MESSAGE_BYTES);
  }
  return FALSE;
}

BOOL CVekCipher::Apply(const BYTE* key, int keyBits, const void* src, DWORD len, void* dst, DWORD* outLen,
                       int flags) {
  if (!(flags & VEK_CODEC_ENCRYPT) || !CAesCipher::IsUsableKey(key, keyBits)) return FALSE;
  if (!(flags & (VEK_CODEC_ENCODE | VEK_CODEC_DECODE))) return FALSE;
  if (!dst) {  // a length query needs no key schedule: the length depends on len alone
    CAesCipher query;
    return (flags & VEK_CODEC_ENCODE) ? query.Encrypt(src, len, nullptr, outLen)
                                      : query.Decrypt(src, len, nullptr, outLen);
  }
  // Each thread keeps the schedule of the key it used last: a connection keys
  // every message with the same key.
  struct Keyed {
    BYTE key[32];
    int bits = 0;
    CAesCipher aes;
  };
  thread_local Keyed last;
  const size_t keyBytes = static_cast<size_t>(keyBits) / 8;
  if (last.bits != keyBits || std::memcmp(last.key, key, keyBytes) != 0) {
    last.bits = 0;
    if (!last.aes.SetKey(key, keyBits)) return FALSE;
    std::memcpy(last.key, key, keyBytes);
    last.bits = keyBits;
  }
  if (flags & VEK_CODEC_ENCODE) return last.aes.Encrypt(src, len, dst, outLen);
  return last.aes.Decrypt(src, len, dst, outLen);
}

CVekPacketCodec::CVekPacketCodec(const BYTE* key, int keyBits, int cipherFlags, int compressFlags,
                                 CVekCompressor* streams)
    : m_pKey(key),
      m_nKeyBits(keyBits),
      m_nCipherFlags(cipherFlags),
      m_nCompressFlags(compressFlags),
      m_pCompressor(streams ? streams : &m_compressor) {}

BOOL CVekPacketCodec::SetParams(const BYTE* key, int keyBits, int cipherFlags, int compressFlags) {
  m_pKey = key;
  m_nKeyBits = keyBits;
  m_nCipherFlags = cipherFlags;
  m_nCompressFlags = compressFlags;
  return TRUE;
}

BOOL CVekPacketCodec::Process(CVekBuffer& data, int direction) {
  if (direction == VEK_CODEC_ENCODE) return CompressStep(data, direction) && CipherStep(data, direction);
  if (direction == VEK_CODEC_DECODE) return CipherStep(data, direction) && CompressStep(data, direction);
  return FALSE;
}

BOOL CVekPacketCodec::CompressStep(CVekBuffer& data, int direction) {
  if (direction == VEK_CODEC_ENCODE) {
    const DWORD n = data.GetSize();
    if (m_nCompressFlags == 0) return WritePlainLayer(data);
    // The output goes straight behind the layer head of a new buffer; a
    // compressor that yields nothing leaves the layer uncompressed.
    CVekBuffer& out = Spare();
    if (!out.Extend(VEK_LAYER_HEAD) ||
        !m_pCompressor->Apply(data.GetData(), n, out, m_nCompressFlags | VEK_CODEC_ENCODE))
      return WritePlainLayer(data);
    const DWORD stored = out.GetSize() - VEK_LAYER_HEAD;
    if (stored > 0x7FFFFFFFu - VEK_LAYER_HEAD) return FALSE;
    PutLayerHead(out.GetData(), m_nCompressFlags, n, stored);
    data.Swap(out);
    return TRUE;
  }
  if (direction != VEK_CODEC_DECODE) return FALSE;
  LayerHead head;
  if (!TakeLayerHead(data, &head)) return FALSE;
  if (head.header.nFlags == 0) return TRUE;
  if (head.nStored < 0 || static_cast<DWORD>(head.nStored) != data.GetSize()) return FALSE;
  // The buffer becomes the output, whatever the header's input length says.
  CVekBuffer& out = Spare();
  if (!m_pCompressor->Apply(data.GetData(), data.GetSize(), out, head.header.nFlags | VEK_CODEC_DECODE)) return FALSE;
  data.Swap(out);
  return TRUE;
}

BOOL CVekPacketCodec::CipherStep(CVekBuffer& data, int direction) {
  if (direction == VEK_CODEC_ENCODE) {
    const DWORD n = data.GetSize();
    if (m_nCipherFlags == 0) return WritePlainLayer(data);
    const int flags = m_nCipherFlags | VEK_CODEC_ENCODE;
    DWORD m = 0;
    if (!m_cipher.Apply(m_pKey, m_nKeyBits, data.GetData(), n, nullptr, &m, flags) || m == 0 ||
        m > 0x7FFFFFFFu - VEK_LAYER_HEAD)
      return FALSE;
    // The ciphertext goes straight behind the layer head of a new buffer.
    CVekBuffer& out = Spare();
    out.Reserve(VEK_LAYER_HEAD + m);
    BYTE* head = out.Extend(VEK_LAYER_HEAD);
    BYTE* cipher = out.Extend(m);
    if (!head || !cipher || !m_cipher.Apply(m_pKey, m_nKeyBits, data.GetData(), n, cipher, &m, flags)) return FALSE;
    PutLayerHead(head, m_nCipherFlags, n, m);
    data.Swap(out);
    return TRUE;
  }
  if (direction != VEK_CODEC_DECODE) return FALSE;
  if (data.GetSize() < VEK_LAYER_HEAD) return FALSE;
  LayerHead head;
  std::memcpy(&head.header, data.GetData(), sizeof head.header);
  std::memcpy(&head.nStored, data.GetData(sizeof head.header), 4);
  if (head.header.nFlags == 0) {
    data.Consume(VEK_LAYER_HEAD);
    return TRUE;
  }
  const DWORD left = data.GetSize() - VEK_LAYER_HEAD;
  // Negative lengths are refused before they can pass a signed comparison.
  if (head.nStored < 0 || head.header.nInputLength < 0 || static_cast<DWORD>(head.nStored) != left ||
      static_cast<DWORD>(head.header.nInputLength) > left)
    return FALSE;
  const int flags = head.header.nFlags | VEK_CODEC_DECODE;
  const BYTE* src = data.GetData(VEK_LAYER_HEAD);
  DWORD m = 0;
  if (!m_cipher.Apply(m_pKey, m_nKeyBits, src, left, nullptr, &m, flags) || m == 0) return FALSE;
  // The output (at most left + 16 bytes, also for a header whose bit 1 makes
  // this encrypt) fits over the layer head and the input; the cipher allows a
  // destination below its source.
  if (m > left + VEK_LAYER_HEAD || !m_cipher.Apply(m_pKey, m_nKeyBits, src, left, data.GetData(), &m, flags))
    return FALSE;
  // Only the recorded input length is kept.
  const DWORD keep = std::min<DWORD>(static_cast<DWORD>(head.header.nInputLength), m);
  data.Truncate(keep);
  return TRUE;
}
