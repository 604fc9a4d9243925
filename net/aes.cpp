/*
 * AES on independent 16-byte blocks, with a choice between lookup tables and the processor's AES
 * instructions. SetKey expands the key into encryption round keys; the decryption keys are derived
 * from them at the first decryption. Both engines take the same schedules, so the engine may be
 * changed after the key is set. The multi-block methods do not check for a key themselves: the
 * single-block and buffer methods do that before calling them. The tables are shared by all
 * ciphers and stay unchanged once built.
 */
#include "net/aes.h"

#include <cpuid.h>

#include <cstring>

namespace {

// GF(2^8) with the AES polynomial x^8 + x^4 + x^3 + x + 1.
uint8_t Mul(uint8_t a, uint8_t b) {
  // Shift-and-add multiplication, where addition is XOR. A bit shifted out of the byte is folded
  // back with 0x1B: Mul(0x80, 2) is 0x1B.
  uint8_t r = 0;
  while (b) {
    if (b & 1) r ^= a;
    a = static_cast<uint8_t>((a << 1) ^ ((a & 0x80) ? 0x1B : 0));
    b >>= 1;
  }
  return r;
}

// n must lie between 1 and 31, since a shift by 32 is undefined; the callers use 8, 16 and 24.
uint32_t Rotl(uint32_t v, int n) { return (v << n) | (v >> (32 - n)); }

// Row 0 sits in the lowest byte, the order Load32 yields on a little-endian machine; the tables
// and the byte picks in the rounds depend on it.
uint32_t Column(uint8_t r0, uint8_t r1, uint8_t r2, uint8_t r3) {
  return uint32_t(r0) | uint32_t(r1) << 8 | uint32_t(r2) << 16 | uint32_t(r3) << 24;
}

// The process-wide tables, derived from the field arithmetic on first use.
// A function-local static is built exactly once even when the UI thread and a
// socket thread key their first ciphers at the same moment.
struct Tables {
  uint8_t sbox[256];
  uint8_t inv[256];
  // The key schedule reads at most the first ten, for a 128-bit key; longer keys need fewer.
  uint8_t rcon[15];
  uint32_t te[4][256];  // SubBytes + ShiftRows + MixColumns per input row
  uint32_t td[4][256];  // the inverse rounds
  uint32_t imc[4][256]; // InvMixColumns alone, for the decryption key schedule

  Tables() {
    // Powers of the generator 3 give the inverses: inv(3^i) = 3^(255-i).
    uint8_t exp[256], log[256] = {};
    uint8_t x = 1;
    for (int i = 0; i < 255; ++i) {
      exp[i] = x;
      log[x] = static_cast<uint8_t>(i);
      x = Mul(x, 3);
    }
    for (int i = 0; i < 256; ++i) {
      // Zero has no inverse and stands for itself. The remainder is needed for i = 1: log is 0,
      // and 255 would lie past the last power filled in.
      uint8_t b = i == 0 ? 0 : exp[(255 - log[i]) % 255];
      // The inverse is XORed with itself rotated by 1 to 4 bits and with 0x63; the cast drops what
      // was shifted above the byte. For i = 1 this is 0x1F ^ 0x63 = 0x7C.
      uint8_t s = static_cast<uint8_t>(b ^ (b << 1 | b >> 7) ^ (b << 2 | b >> 6) ^ (b << 3 | b >> 5) ^
                                       (b << 4 | b >> 4) ^ 0x63);
      sbox[i] = s;
      inv[s] = static_cast<uint8_t>(i);
    }
    uint8_t rc = 1;
    for (auto& r : rcon) {
      r = rc;
      rc = Mul(rc, 2);
    }
    for (int i = 0; i < 256; ++i) {
      uint8_t s = sbox[i], t = inv[i];
      uint8_t b = static_cast<uint8_t>(i);
      // One input byte's share of a mixed column, with factors 2, 1, 1, 3 for row 0. The other
      // rows use the same factors moved down, hence the rotations below.
      te[0][i] = Column(Mul(s, 2), s, s, Mul(s, 3));
      td[0][i] = Column(Mul(t, 14), Mul(t, 9), Mul(t, 13), Mul(t, 11));
      imc[0][i] = Column(Mul(b, 14), Mul(b, 9), Mul(b, 13), Mul(b, 11));
      for (int k = 1; k < 4; ++k) {
        te[k][i] = Rotl(te[0][i], 8 * k);
        td[k][i] = Rotl(td[0][i], 8 * k);
        imc[k][i] = Rotl(imc[0][i], 8 * k);
      }
    }
  }
};

const Tables& T() {
  static const Tables tables;
  return tables;
}

uint32_t Load32(const BYTE* p) {
  // Copying instead of casting the pointer allows buffers of any alignment.
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

void Store32(BYTE* p, uint32_t v) { std::memcpy(p, &v, 4); }

uint32_t SubWord(const Tables& t, uint32_t w) {
  return Column(t.sbox[w & 0xFF], t.sbox[(w >> 8) & 0xFF], t.sbox[(w >> 16) & 0xFF], t.sbox[w >> 24]);
}

uint32_t InvMixColumn(const Tables& t, uint32_t w) {
  return t.imc[0][w & 0xFF] ^ t.imc[1][(w >> 8) & 0xFF] ^ t.imc[2][(w >> 16) & 0xFF] ^ t.imc[3][w >> 24];
}

bool DetectHardware() {
#if defined(__x86_64__)
  unsigned a, b, c, d;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
  // Both features are required before the hardware engine is offered.
  return (c & bit_AES) && (c & bit_SSE4_1);
#else
  return false;
#endif
}

}  // namespace

CAesCipher::CAesCipher() { m_bHardware = HardwareAvailable(); }

bool CAesCipher::HardwareAvailable() {
  static const bool available = DetectHardware();
  return available;
}

BOOL CAesCipher::SelectEngine(AesEngine engine) {
  switch (engine) {
    case AesEngine::Auto: m_bHardware = HardwareAvailable(); return TRUE;
    case AesEngine::Table: m_bHardware = false; return TRUE;
    case AesEngine::Hardware:
      // A refused request leaves the engine selected before in place.
      if (!HardwareAvailable()) return FALSE;
      m_bHardware = true;
      return TRUE;
  }
  return FALSE;
}

BOOL CAesCipher::SetKey(const BYTE* key, int keyBits) {
  // The old key is dropped before the new one is checked, so after a refused key the cipher counts
  // as having none.
  m_nKeyWords = 0;
  m_bDecryptReady = false;
  if (!IsUsableKey(key, keyBits)) return FALSE;
  const Tables& t = T();
  // A 128-bit key gives 4 words, 10 rounds and 44 round key words; a 256-bit key gives 8, 14 and
  // 60.
  const int nk = keyBits / 32;
  const int nr = nk + 6;
  const int total = 4 * (nr + 1);
  for (int i = 0; i < nk; ++i) m_encKey[i] = Load32(key + 4 * i);
  for (int i = nk; i < total; ++i) {
    uint32_t w = m_encKey[i - 1];
    if (i % nk == 0)
      w = SubWord(t, Rotl(w, 24)) ^ t.rcon[i / nk - 1];  // RotWord moves byte 1 to byte 0
    else if (nk > 6 && i % nk == 4)
      w = SubWord(t, w);
    m_encKey[i] = m_encKey[i - nk] ^ w;
  }
  // Set last, because a nonzero count is what marks the cipher as keyed.
  m_nKeyWords = nk;
  m_nRounds = nr;
  return TRUE;
}

// Decryption takes the round keys in reverse order. The inner ones pass through InvMixColumns
// because the td tables mix the state before the key is added; the first and last are used outside
// the mixed rounds and stay plain.
void CAesCipher::PrepareDecryption() {
  const Tables& t = T();
  const int nr = m_nRounds;
  for (int r = 0; r <= nr; ++r) {
    for (int j = 0; j < 4; ++j) {
      uint32_t w = m_encKey[4 * (nr - r) + j];
      m_decKey[4 * r + j] = (r == 0 || r == nr) ? w : InvMixColumn(t, w);
    }
  }
  m_bDecryptReady = true;
}

void CAesCipher::EncryptBlock(const BYTE* in, BYTE* out) {
  // Without a key the output is zeroed rather than left with its old content.
  if (!m_nKeyWords) {
    std::memset(out, 0, 16);
    return;
  }
  EncryptBlocks(in, out, 1);
}

void CAesCipher::DecryptBlock(const BYTE* in, BYTE* out) {
  if (!m_nKeyWords) {
    std::memset(out, 0, 16);
    return;
  }
  DecryptBlocks(in, out, 1);
}

void CAesCipher::EncryptBlocks(const BYTE* in, BYTE* out, size_t blocks) {
  if (m_bHardware) {
    vek_aes::NiEncryptBlocks(m_encKey, m_nRounds, in, out, blocks);
    return;
  }
  const Tables& t = T();
  const auto& te = t.te;
  const uint8_t* sb = t.sbox;
  for (size_t b = 0; b < blocks; ++b, in += 16, out += 16) {
    const uint32_t* rk = m_encKey;
    uint32_t s0 = Load32(in) ^ rk[0], s1 = Load32(in + 4) ^ rk[1];
    uint32_t s2 = Load32(in + 8) ^ rk[2], s3 = Load32(in + 12) ^ rk[3];
    for (int r = 1; r < m_nRounds; ++r) {
      rk += 4;
      // Each new column draws its four bytes from four different old columns, which is ShiftRows.
      // All four results are needed in temporaries, as every old column is read by each of them.
      uint32_t t0 = te[0][s0 & 0xFF] ^ te[1][(s1 >> 8) & 0xFF] ^ te[2][(s2 >> 16) & 0xFF] ^ te[3][s3 >> 24] ^ rk[0];
      uint32_t t1 = te[0][s1 & 0xFF] ^ te[1][(s2 >> 8) & 0xFF] ^ te[2][(s3 >> 16) & 0xFF] ^ te[3][s0 >> 24] ^ rk[1];
      uint32_t t2 = te[0][s2 & 0xFF] ^ te[1][(s3 >> 8) & 0xFF] ^ te[2][(s0 >> 16) & 0xFF] ^ te[3][s1 >> 24] ^ rk[2];
      uint32_t t3 = te[0][s3 & 0xFF] ^ te[1][(s0 >> 8) & 0xFF] ^ te[2][(s1 >> 16) & 0xFF] ^ te[3][s2 >> 24] ^ rk[3];
      s0 = t0; s1 = t1; s2 = t2; s3 = t3;
    }
    rk += 4;
    // The last round has no MixColumns, so it uses the plain S-box instead of te.
    Store32(out, Column(sb[s0 & 0xFF], sb[(s1 >> 8) & 0xFF], sb[(s2 >> 16) & 0xFF], sb[s3 >> 24]) ^ rk[0]);
    Store32(out + 4, Column(sb[s1 & 0xFF], sb[(s2 >> 8) & 0xFF], sb[(s3 >> 16) & 0xFF], sb[s0 >> 24]) ^ rk[1]);
    Store32(out + 8, Column(sb[s2 & 0xFF], sb[(s3 >> 8) & 0xFF], sb[(s0 >> 16) & 0xFF], sb[s1 >> 24]) ^ rk[2]);
    Store32(out + 12, Column(sb[s3 & 0xFF], sb[(s0 >> 8) & 0xFF], sb[(s1 >> 16) & 0xFF], sb[s2 >> 24]) ^ rk[3]);
  }
}

void CAesCipher::DecryptBlocks(const BYTE* in, BYTE* out, size_t blocks) {
  if (!m_bDecryptReady) PrepareDecryption();
  if (m_bHardware) {
    vek_aes::NiDecryptBlocks(m_decKey, m_nRounds, in, out, blocks);
    return;
  }
  const Tables& t = T();
  const auto& td = t.td;
  const uint8_t* is = t.inv;
  for (size_t b = 0; b < blocks; ++b, in += 16, out += 16) {
    const uint32_t* rk = m_decKey;
    uint32_t s0 = Load32(in) ^ rk[0], s1 = Load32(in + 4) ^ rk[1];
    uint32_t s2 = Load32(in + 8) ^ rk[2], s3 = Load32(in + 12) ^ rk[3];
    for (int r = 1; r < m_nRounds; ++r) {
      rk += 4;
      // The byte picks step through the columns the other way than in encryption, which undoes
      // ShiftRows.
      uint32_t t0 = td[0][s0 & 0xFF] ^ td[1][(s3 >> 8) & 0xFF] ^ td[2][(s2 >> 16) & 0xFF] ^ td[3][s1 >> 24] ^ rk[0];
      uint32_t t1 = td[0][s1 & 0xFF] ^ td[1][(s0 >> 8) & 0xFF] ^ td[2][(s3 >> 16) & 0xFF] ^ td[3][s2 >> 24] ^ rk[1];
      uint32_t t2 = td[0][s2 & 0xFF] ^ td[1][(s1 >> 8) & 0xFF] ^ td[2][(s0 >> 16) & 0xFF] ^ td[3][s3 >> 24] ^ rk[2];
      uint32_t t3 = td[0][s3 & 0xFF] ^ td[1][(s2 >> 8) & 0xFF] ^ td[2][(s1 >> 16) & 0xFF] ^ td[3][s0 >> 24] ^ rk[3];
      s0 = t0; s1 = t1; s2 = t2; s3 = t3;
    }
    rk += 4;
    Store32(out, Column(is[s0 & 0xFF], is[(s3 >> 8) & 0xFF], is[(s2 >> 16) & 0xFF], is[s1 >> 24]) ^ rk[0]);
    Store32(out + 4, Column(is[s1 & 0xFF], is[(s0 >> 8) & 0xFF], is[(s3 >> 16) & 0xFF], is[s2 >> 24]) ^ rk[1]);
    Store32(out + 8, Column(is[s2 & 0xFF], is[(s1 >> 8) & 0xFF], is[(s0 >> 16) & 0xFF], is[s3 >> 24]) ^ rk[2]);
    Store32(out + 12, Column(is[s3 & 0xFF], is[(s2 >> 8) & 0xFF], is[(s1 >> 16) & 0xFF], is[s0 >> 24]) ^ rk[3]);
  }
}

// A null dst only asks for the length and works without a key. Otherwise a final zero-padded block
// is always added, so dst needs (len / 16 + 1) * 16 bytes: 16 for an empty input, 32 for 16 or 20
// bytes. The limit on len keeps that sum within a DWORD.
BOOL CAesCipher::Encrypt(const void* src, DWORD len, void* dst, DWORD* outLen) {
  if (len > 0xFFFFFFFFu - 16) return FALSE;
  if (outLen) *outLen = EncryptedLength(len);
  if (!dst) return TRUE;
  if (!m_nKeyWords || (!src && len)) return FALSE;
  const auto* in = static_cast<const BYTE*>(src);
  auto* out = static_cast<BYTE*>(dst);
  const size_t whole = len / 16;
  if (whole) EncryptBlocks(in, out, whole);
  BYTE last[16] = {};
  if (len % 16) std::memcpy(last, in + whole * 16, len % 16);
  EncryptBlocks(last, out + whole * 16, 1);
  return TRUE;
}

BOOL CAesCipher::Decrypt(const void* src, DWORD len, void* dst, DWORD* outLen) {
  if (len > 0xFFFFFFFFu - 16) return FALSE;
  if (outLen) *outLen = DecryptedLength(len);
  if (!dst) return TRUE;
  if (!m_nKeyWords || (!src && len)) return FALSE;
  const auto* in = static_cast<const BYTE*>(src);
  auto* out = static_cast<BYTE*>(dst);
  const size_t whole = len / 16;
  if (whole) DecryptBlocks(in, out, whole);
  // A trailing partial block is filled with zeros and decrypted as a whole one, so 20 bytes of
  // input write 32 bytes to dst. Unlike in Encrypt, nothing is added when len is a multiple of 16.
  if (len % 16) {
    BYTE last[16] = {};
    std::memcpy(last, in + whole * 16, len % 16);
    DecryptBlocks(last, out + whole * 16, 1);
  }
  return TRUE;
}
