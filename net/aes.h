// AES (FIPS-197) with 128, 192 or 256-bit keys, and the ECB framing of the
// codec: zero padding that always adds one block on encryption.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/types.h"

enum class AesEngine { Auto, Table, Hardware };

class CAesCipher {
 public:
  CAesCipher();

  // FALSE (and no usable key) unless keyBits is 128, 192 or 256 and key is given.
  virtual BOOL SetKey(const BYTE* key, int keyBits);
  virtual void EncryptBlock(const BYTE* in, BYTE* out);
  virtual void DecryptBlock(const BYTE* in, BYTE* out);

  // ECB over the whole blocks; the 0-15 byte rest goes into a zeroed block, so
  // the output is len - len % 16 + 16 bytes. A null destination only sets the
  // length. For both directions dst may equal src or lie before it.
  BOOL Encrypt(const void* src, DWORD len, void* dst, DWORD* outLen);
  // The whole blocks plus one for a partial tail, that is len rounded up to 16.
  BOOL Decrypt(const void* src, DWORD len, void* dst, DWORD* outLen);

  // Table is always there; Hardware needs AES-NI (FALSE when absent). Auto
  // takes the hardware when the processor has it.
  BOOL SelectEngine(AesEngine engine);
  bool UsesHardware() const { return m_bHardware; }
  static bool HardwareAvailable();

  static bool IsUsableKey(const BYTE* key, int keyBits) {
    return key && (keyBits == 128 || keyBits == 192 || keyBits == 256);
  }
  static DWORD EncryptedLength(DWORD len) { return len - len % 16 + 16; }
  static DWORD DecryptedLength(DWORD len) { return (len + 15) & ~15u; }

 private:
  void EncryptBlocks(const BYTE* in, BYTE* out, size_t blocks);
  void DecryptBlocks(const BYTE* in, BYTE* out, size_t blocks);
  void PrepareDecryption();

  int m_nKeyWords = 0;  // 4, 6 or 8; 0 while unkeyed
  int m_nRounds = 0;
  bool m_bHardware = false;
  bool m_bDecryptReady = false;  // the decryption schedule is made on first use
  // Round keys as column words (byte 0 lowest). The decryption schedule is the
  // equivalent inverse cipher's: reversed, inner rounds through InvMixColumns.
  alignas(16) uint32_t m_encKey[60];
  alignas(16) uint32_t m_decKey[60];
};

namespace vek_aes {

// The AES-NI rounds; the caller checks CAesCipher::HardwareAvailable first.
void NiEncryptBlocks(const uint32_t* roundKeys, int rounds, const BYTE* in, BYTE* out, size_t blocks);
void NiDecryptBlocks(const uint32_t* roundKeys, int rounds, const BYTE* in, BYTE* out, size_t blocks);

}  // namespace vek_aes
