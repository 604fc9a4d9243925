/*
 * Computes the CRC-32 of a buffer by table lookups or, for longer buffers, by carry-less
 * multiplication. Compute sets the start value and inverts the result; in between, Update takes
 * UpdateClmul from 64 bytes on if the processor supports it, and UpdateSlices otherwise. Both
 * paths take and return the same raw register, so Update can be chained over pieces of data. The
 * lookup tables and the processor test are each set up once, in function-local statics.
 */
#include "net/crc32.h"

#include <cpuid.h>

#include <cstring>

#include "net/crc32_internal.h"

namespace vek_crc {
namespace {

constexpr uint32_t kPoly = 0x04C11DB7u;

struct Tables {
  uint32_t t[8][256];
  Tables() {
    for (uint32_t i = 0; i < 256; ++i) {
      // The reflected byte moves to the top, runs eight steps of the plain
      // polynomial, and the result is reflected back.
      uint32_t v = CCrc32::Reflect(i, 8) << 24;
      for (int b = 0; b < 8; ++b) v = (v & 0x80000000u) ? (v << 1) ^ kPoly : v << 1;
      t[0][i] = CCrc32::Reflect(v, 32);
    }
    // Each table runs the entries of the one before through one more zero byte, so the tables must
    // be filled in rising order of k.
    for (int k = 1; k < 8; ++k)
      for (int i = 0; i < 256; ++i) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
  }
};

const Tables& TheTables() {
  static const Tables tables;  // built once, thread-safe
  return tables;
}

uint32_t Load32(const unsigned char* p) {
  uint32_t v;
  // memcpy allows any alignment. The slicing needs the first byte in the lowest bits, which is the
  // little-endian order of x86.
  std::memcpy(&v, p, 4);
  return v;
}

bool DetectClmul() {
#if defined(__x86_64__)
  unsigned a, b, c, d;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
  return (c & bit_PCLMUL) != 0 && (d & bit_SSE2) != 0;
#else
  return false;
#endif
}

}  // namespace

const uint32_t (*SliceTables())[256] { return TheTables().t; }

uint64_t FoldConstant(unsigned n) {
  // x^n mod P in the plain representation, then mirrored into the top half of
  // 64 bits so a carry-less product lines up with the reflected data.
  uint64_t v = 1;
  // Each step multiplies by x and takes P off once bit 32 appears, so v stays below 2^32; n = 32
  // gives exactly kPoly.
  for (unsigned i = 0; i < n; ++i) {
    v <<= 1;
    if (v & 0x100000000ull) v ^= 0x100000000ull | kPoly;
  }
  return static_cast<uint64_t>(CCrc32::Reflect(static_cast<uint32_t>(v), 32)) << 32;
}

uint32_t UpdateSlices(uint32_t crc, const unsigned char* p, size_t n) {
  const auto& t = TheTables().t;
  while (n >= 8) {
    // The register overlaps only the first four bytes. The first byte has seven more behind it in
    // this step and goes through t[7]; the last has none and uses t[0].
    uint32_t lo = Load32(p) ^ crc;
    uint32_t hi = Load32(p + 4);
    crc = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^
          t[3][hi & 0xFF] ^ t[2][(hi >> 8) & 0xFF] ^ t[1][(hi >> 16) & 0xFF] ^ t[0][hi >> 24];
    p += 8;
    n -= 8;
  }
  while (n--) crc = t[0][(crc ^ *p++) & 0xFF] ^ (crc >> 8);
  return crc;
}

DWORD UpdateTable(DWORD value, const unsigned char* p, size_t n) { return UpdateSlices(value, p, n); }

bool ClmulAvailable() {
  static const bool available = DetectClmul();
  return available;
}

}  // namespace vek_crc

// A copy of the plain byte table for Table(); Update itself works on the shared tables.
CCrc32::CCrc32() { std::memcpy(m_table, vek_crc::SliceTables()[0], sizeof m_table); }

// Bit i moves to bits - 1 - i, so 0x01 over 8 bits gives 0x80; higher bits of the value are
// dropped.
DWORD CCrc32::Reflect(DWORD value, int bits) {
  DWORD r = 0;
  for (int i = 0; i < bits && i < 32; ++i)
    if (value & (1u << i)) r |= 1u << (bits - 1 - i);
  return r;
}

void CCrc32::Update(const void* data, size_t length, DWORD& value) const {
  const auto* p = static_cast<const unsigned char*>(data);
  if (length >= 64 && vek_crc::ClmulAvailable())
    value = vek_crc::UpdateClmul(value, p, length);
  else
    value = vek_crc::UpdateSlices(value, p, length);
}

DWORD CCrc32::Compute(const void* data, size_t length) const {
  if (!data || length == 0) return 0;
  DWORD value = 0xFFFFFFFFu;
  Update(data, length, value);
  return ~value;
}
