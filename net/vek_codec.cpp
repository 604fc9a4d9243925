#include "net/vek_codec.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "net/aes.h"

namespace {

constexpr DWORD kDeflateSlice = 32768;
constexpr DWORD kDeflateBlock = 4096;
constexpr DWORD kInflateSlice = 4096;
constexpr DWORD kInflateBlock = 32768;

BOOL HandOver(const std::vector<BYTE>& bytes, BYTE** out, DWORD* outLen) {
  if (bytes.empty()) return FALSE;
  BYTE* block = new (std::nothrow) BYTE[bytes.size()];
  if (!block) return FALSE;
  std::memcpy(block, bytes.data(), bytes.size());
  *out = block;
  *outLen = static_cast<DWORD>(bytes.size());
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

bool Replace(CVekBuffer& data, const BYTE* bytes, DWORD n) {
  data.Reset();
  return n == 0 || data.Append(bytes, n) == n;
}

}  // namespace

BOOL VekCompress(const BYTE* src, DWORD len, BYTE** out, DWORD* outLen) {
  if (!out || !outLen) return FALSE;
  *out = nullptr;
  *outLen = 0;
  if (!src && len) return FALSE;
  z_stream zs{};
  if (deflateInit(&zs, Z_DEFAULT_COMPRESSION) != Z_OK) return FALSE;
  std::vector<BYTE> result;
  BYTE block[kDeflateBlock];
  for (DWORD pos = 0; pos < len;) {
    const DWORD slice = std::min(kDeflateSlice, len - pos);
    zs.next_in = const_cast<Bytef*>(src + pos);
    zs.avail_in = slice;
    pos += slice;
    do {
      zs.next_out = block;
      zs.avail_out = kDeflateBlock;
      if (deflate(&zs, Z_SYNC_FLUSH) != Z_OK) break;
      result.insert(result.end(), block, block + (kDeflateBlock - zs.avail_out));
    } while (zs.avail_out == 0);
  }
  deflateEnd(&zs);
  return HandOver(result, out, outLen);
}

BOOL VekUncompress(const BYTE* src, DWORD len, BYTE** out, DWORD* outLen) {
  if (!out || !outLen) return FALSE;
  *out = nullptr;
  *outLen = 0;
  if (!src && len) return FALSE;
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) return FALSE;
  std::vector<BYTE> result;
  std::unique_ptr<BYTE[]> block(new (std::nothrow) BYTE[kInflateBlock]);
  bool ok = block != nullptr, finished = false;
  for (DWORD pos = 0; ok && !finished && pos < len;) {
    const DWORD slice = std::min(kInflateSlice, len - pos);
    zs.next_in = const_cast<Bytef*>(src + pos);
    zs.avail_in = slice;
    pos += slice;
    do {
      zs.next_out = block.get();
      zs.avail_out = kInflateBlock;
      int r = inflate(&zs, Z_SYNC_FLUSH);
      if (r != Z_OK && r != Z_STREAM_END) {
        ok = r == Z_BUF_ERROR;  // no progress possible: the slice is done
        break;
      }
      const DWORD got = kInflateBlock - zs.avail_out;
      if (result.size() + got > VEK_MAX_MESSAGE_BYTES) {
        ok = false;
        break;
      }
      result.insert(result.end(), block.get(), block.get() + got);
      if (r == Z_STREAM_END) {
        finished = true;  // the tail of a finished stream is kept
        break;
      }
    } while (zs.avail_out == 0);
  }
  inflateEnd(&zs);
  return ok && HandOver(result, out, outLen);
}

BOOL CVekCompressor::Apply(const BYTE* src, DWORD len, BYTE** out, DWORD* outLen, int flags) {
  if (!(flags & VEK_CODEC_COMPRESS)) return FALSE;
  if (flags & VEK_CODEC_ENCODE) return VekCompress(src, len, out, outLen);
  if (flags & VEK_CODEC_DECODE) return VekUncompress(src, len, out, outLen);
  return FALSE;
}

BOOL CVekCipher::Apply(const BYTE* key, int keyBits, const void* src, DWORD len, void* dst, DWORD* outLen,
                       int flags) {
  if (!(flags & VEK_CODEC_ENCRYPT)) return FALSE;
  CAesCipher aes;
  if (!aes.SetKey(key, keyBits)) return FALSE;
  if (flags & VEK_CODEC_ENCODE) return aes.Encrypt(src, len, dst, outLen);
  if (flags & VEK_CODEC_DECODE) return aes.Decrypt(src, len, dst, outLen);
  return FALSE;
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
    BYTE* out = nullptr;
    DWORD outLen = 0;
    // A compressor that yields nothing leaves the layer uncompressed.
    if (!m_compressor.Apply(data.GetData(), n, &out, &outLen, m_nCompressFlags | VEK_CODEC_ENCODE))
      return WritePlainLayer(data);
    std::unique_ptr<BYTE[]> owned(out);
    if (outLen > 0x7FFFFFFFu - VEK_LAYER_HEAD) return FALSE;
    BYTE head[VEK_LAYER_HEAD];
    PutLayerHead(head, m_nCompressFlags, n, outLen);
    data.Reset();
    return data.Append(head, VEK_LAYER_HEAD) == VEK_LAYER_HEAD && data.Append(out, outLen) == outLen;
  }
  if (direction != VEK_CODEC_DECODE) return FALSE;
  LayerHead head;
  if (!TakeLayerHead(data, &head)) return FALSE;
  if (head.header.nFlags == 0) return TRUE;
  if (head.nStored < 0 || static_cast<DWORD>(head.nStored) != data.GetSize()) return FALSE;
  BYTE* out = nullptr;
  DWORD outLen = 0;
  if (!m_compressor.Apply(data.GetData(), data.GetSize(), &out, &outLen, head.header.nFlags | VEK_CODEC_DECODE))
    return FALSE;
  std::unique_ptr<BYTE[]> owned(out);
  return Replace(data, out, outLen);
}

BOOL CVekPacketCodec::CipherStep(CVekBuffer& data, int direction) {
  if (direction == VEK_CODEC_ENCODE) {
    const DWORD n = data.GetSize();
    if (m_nCipherFlags == 0) return WritePlainLayer(data);
    DWORD m = 0;
    if (!m_cipher.Apply(m_pKey, m_nKeyBits, data.GetData(), n, nullptr, &m, m_nCipherFlags | VEK_CODEC_ENCODE) ||
        m == 0 || m > 0x7FFFFFFFu - VEK_LAYER_HEAD)
      return FALSE;
    std::unique_ptr<BYTE[]> cipher(new (std::nothrow) BYTE[m]);
    if (!cipher ||
        !m_cipher.Apply(m_pKey, m_nKeyBits, data.GetData(), n, cipher.get(), &m, m_nCipherFlags | VEK_CODEC_ENCODE))
      return FALSE;
    BYTE head[VEK_LAYER_HEAD];
    PutLayerHead(head, m_nCipherFlags, n, m);
    data.Reset();
    return data.Append(head, VEK_LAYER_HEAD) == VEK_LAYER_HEAD && data.Append(cipher.get(), m) == m;
  }
  if (direction != VEK_CODEC_DECODE) return FALSE;
  LayerHead head;
  if (!TakeLayerHead(data, &head)) return FALSE;
  if (head.header.nFlags == 0) return TRUE;
  const DWORD left = data.GetSize();
  // Negative lengths are refused before they can pass a signed comparison.
  if (head.nStored < 0 || head.header.nInputLength < 0 || static_cast<DWORD>(head.nStored) != left ||
      static_cast<DWORD>(head.header.nInputLength) > left)
    return FALSE;
  const int flags = head.header.nFlags | VEK_CODEC_DECODE;
  DWORD m = 0;
  if (!m_cipher.Apply(m_pKey, m_nKeyBits, data.GetData(), left, nullptr, &m, flags) || m == 0) return FALSE;
  std::unique_ptr<BYTE[]> plain(new (std::nothrow) BYTE[m]);
  if (!plain || !m_cipher.Apply(m_pKey, m_nKeyBits, data.GetData(), left, plain.get(), &m, flags)) return FALSE;
  // Encrypting "decoders" (a header with bit 1) can give more than was held;
  // either way only the recorded input length is kept.
  const DWORD keep = std::min<DWORD>(static_cast<DWORD>(head.header.nInputLength), m);
  return Replace(data, plain.get(), keep);
}
