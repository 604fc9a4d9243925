/*
 * Encrypts and decrypts lobby payloads with one shared 128-bit AES key, and measures text in
 * fixed-size fields.
 */
#include "client/app/lobby_records.h"

#include <cstring>

#include "net/aes.h"
#include "net/vek_codec.h"

const BYTE LOBBY_LINK_KEY[16] = {0xa9, 0x1f, 0x03, 0xc7, 0xd2, 0xe8, 0x5b, 0x46,
                                 0xf0, 0x13, 0x7e, 0xc9, 0xb5, 0x8d, 0x2a, 0x64};

std::vector<BYTE> EncryptLobbyPayload(const void* record, size_t length) {
  // Room for the padding: a 16-byte exit record takes 32 bytes.
  std::vector<BYTE> out(CAesCipher::EncryptedLength(static_cast<DWORD>(length)));
  DWORD outLen = 0;
  CVekCipher cipher;
  if (!cipher.Apply(LOBBY_LINK_KEY, 128, record, static_cast<DWORD>(length), out.data(), &outLen,
                    VEK_CODEC_ENCRYPT | VEK_CODEC_ENCODE))
    return {};
  out.resize(outLen);
  return out;
}

BOOL DecryptLobbyData(int length, void* dst, const void* src) {
  if (dst == nullptr) return FALSE;
  // Clearing before the checks means a refused payload leaves zeros too.
  if (length > 0) std::memset(dst, 0, static_cast<size_t>(length));
  if (src == nullptr || length <= 0 || length % 16 != 0) return FALSE;
  DWORD outLen = 0;
  CVekCipher cipher;
  if (!cipher.Apply(LOBBY_LINK_KEY, 128, src, static_cast<DWORD>(length), dst, &outLen,
                    VEK_CODEC_ENCRYPT | VEK_CODEC_DECODE) ||
      outLen != static_cast<DWORD>(length)) {
    // The cipher may have written part of its output before failing, so dst is cleared again.
    std::memset(dst, 0, static_cast<size_t>(length));
    return FALSE;
  }
  return TRUE;
}

// A completely filled field has no NUL; the size bound stops the scan there.
size_t FieldLength(const char* field, size_t size) { return field ? strnlen(field, size) : 0; }
