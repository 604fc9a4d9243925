#include "net/vek_codec.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "net/aes.h"

namespace {

constexpr DWORD kDeflateSlice = 32768;
constexpr DWORD kDeflateBlock = 4096;
constexpr DWORD kInflateSlice = 4096;
constexpr DWORD kInflateBlock = 32768;

// Appends n bytes, growing the buffer ahead so a long output is copied only
// a few times while it grows.
bool Put(CVekBuffer& out, const BYTE* p, DWORD n) {
  if (n == 0) return true;
  const DWORD need = out.GetSize() + n;
  if (need > out.GetCapacity()) out.Reserve(std::max(need, std::min<DWORD>(out.GetCapacity() * 2, 0x40000000u)));
  return out.Append(p, n) == n;
}

BOOL HandOver(const CVekBuffer& bytes, BYTE** out, DWORD* outLen) {
  if (bytes.GetSize() == 0) return FALSE;
  BYTE* block = new (std::nothrow) BYTE[bytes.GetSize()];
  if (!block) return FALSE;
  std::memcpy(block, bytes.GetData(), bytes.GetSize());
  *out = block;
  *outLen = bytes.GetSize();
  return TRUE;
}

// The zlib loops of the layer, appending to out.
bool Deflate(const BYTE* src, DWORD len, CVekBuffer& out) {
  if (!src && len) return false;
  z_stream zs{};
  if (deflateInit(&zs, Z_DEFAULT_COMPRESSION) != Z_OK) return false;
  const DWORD start = out.GetSize();
  out.Reserve(start + static_cast<DWORD>(std::min<uLong>(deflateBound(&zs, len) + 64, 0x40000000u)));
  bool ok = true;
  BYTE block[kDeflateBlock];
  for (DWORD pos = 0; ok && pos < len;) {
    const DWORD slice = std::min(kDeflateSlice, len - pos);
    zs.next_in = const_cast<Bytef*>(src + pos);
    zs.avail_in = slice;
    pos += slice;
    do {
      zs.next_out = block;
      zs.avail_out = kDeflateBlock;
      if (deflate(&zs, Z_SYNC_FLUSH) != Z_OK) break;
      ok = Put(out, block, kDeflateBlock - zs.avail_out);
    } while (ok && zs.avail_out == 0);
  }
  deflateEnd(&zs);
  return ok && out.GetSize() > start;
}

bool Inflate(const BYTE* src, DWORD len, CVekBuffer& out) {
  if (!src && len) return false;
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) return false;
  const DWORD start = out.GetSize();
  out.Reserve(start + std::min<DWORD>(len < 0x10000000u ? len * 4 : len, VEK_MAX_MESSAGE_BYTES));
  bool ok = true, finished = false;
  BYTE block[kInflateBlock];
  for (DWORD pos = 0; ok && !finished && pos < len;) {
    const DWORD slice = std::min(kInflateSlice, len - pos);
    zs.next_in = const_cast<Bytef*>(src + pos);
    zs.avail_in = slice;
    pos += slice;
    do {
      zs.next_out = block;
      zs.avail_out = kInflateBlock;
      int r = inflate(&zs, Z_SYNC_FLUSH);
      if (r != Z_OK && r != Z_STREAM_END) {
        ok = r == Z_BUF_ERROR;  // no progress possible: the slice is done
        break;
      }
      const DWORD got = kInflateBlock - zs.avail_out;
      ok = out.GetSize() - start + got <= VEK_MAX_MESSAGE_BYTES && Put(out, block, got);
      // The output of a finished stream's last call is kept; nothing after it is read.
      finished = r == Z_STREAM_END;
    } while (ok && !finished && zs.avail_out == 0);
  }
  inflateEnd(&zs);
  return ok && out.GetSize() > start;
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

BOOL VekCompress(const BYTE* src, DWORD len, BYTE** out, DWORD* outLen) {
  if (!out || !outLen) return FALSE;
  *out = nullptr;
  *outLen = 0;
  CVekBuffer result;
  return Deflate(src, len, result) && HandOver(result, out, outLen);
}

BOOL VekUncompress(const BYTE* src, DWORD len, BYTE** out, DWORD* outLen) {
  if (!out || !outLen) return FALSE;
  *out = nullptr;
  *outLen = 0;
  CVekBuffer result;
  return Inflate(src, len, result) && HandOver(result, out, outLen);
}

BOOL CVekCompressor::Apply(const BYTE* src, DWORD len, BYTE** out, DWORD* outLen, int flags) {
  if (!(flags & VEK_CODEC_COMPRESS)) return FALSE;
  if (flags & VEK_CODEC_ENCODE) return VekCompress(src, len, out, outLen);
  if (flags & VEK_CODEC_DECODE) return VekUncompress(src, len, out, outLen);
  return FALSE;
}

BOOL CVekCompressor::Apply(const BYTE* src, DWORD len, CVekBuffer& out, int flags) {
  if (!(flags & VEK_CODEC_COMPRESS)) return FALSE;
  if (flags & VEK_CODEC_ENCODE) return Deflate(src, len, out);
  if (flags & VEK_CODEC_DECODE) return Inflate(src, len, out);
  return FALSE;
}

BOOL CVekCipher::Apply(const BYTE* key, int keyBits, const void* src, DWORD len, void* dst, DWORD* outLen,
                       int flags) {
  if (!(flags & VEK_CODEC_ENCRYPT) || !CAesCipher::IsUsableKey(key, keyBits)) return FALSE;
  if (!(flags & (VEK_CODEC_ENCODE | VEK_CODEC_DECODE))) return FALSE;
  if (!dst) {  // a length query needs no key schedule: the length depends on len alone
    CAesCipher query;
    return (flags & VEK_CODEC_ENCODE) ? query.Encrypt(src, len, nullptr, outLen) : query.Decrypt(src, len, nullptr, outLen);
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

CVekPacketCodec::CVekPacketCodec(const BYTE* key, int keyBits, int cipherFlags, int compressFlags)
    : m_pKey(key), m_nKeyBits(keyBits), m_nCipherFlags(cipherFlags), m_nCompressFlags(compressFlags) {}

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
    CVekBuffer out;
    if (!out.Extend(VEK_LAYER_HEAD) ||
        !m_compressor.Apply(data.GetData(), n, out, m_nCompressFlags | VEK_CODEC_ENCODE))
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
  CVekBuffer out;
  if (!m_compressor.Apply(data.GetData(), data.GetSize(), out, head.header.nFlags | VEK_CODEC_DECODE)) return FALSE;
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
    CVekBuffer out;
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
