// The CRC register folded 64 bytes at a time with carry-less multiplication.
// Only the functions below use PCLMULQDQ (target attributes); the caller checks
// the processor first.
#include "net/crc32.h"
#include "net/crc32_internal.h"

#if defined(__x86_64__)
#include <immintrin.h>

#include <cstring>

namespace vek_crc {
namespace {

struct FoldKeys {
  __m128i by512;  // lower half: x^575, upper half: x^511 (both mod P)
  __m128i by128;  // x^191, x^127
};

const FoldKeys& Keys() {
  // A 128-bit block A moved D bits on is A_hi·x^(D+64) + A_lo·x^D; the product
  // of two mirrored operands carries one extra x, hence the exponents minus one.
  static const FoldKeys keys = [] {
    FoldKeys k;
    k.by512 = _mm_set_epi64x(static_cast<long long>(FoldConstant(511)),
                             static_cast<long long>(FoldConstant(575)));
    k.by128 = _mm_set_epi64x(static_cast<long long>(FoldConstant(127)),
                             static_cast<long long>(FoldConstant(191)));
    return k;
  }();
  return keys;
}

__attribute__((target("pclmul,sse2"))) inline __m128i Fold(__m128i x, __m128i k, __m128i next) {
  __m128i a = _mm_clmulepi64_si128(x, k, 0x00);
  __m128i b = _mm_clmulepi64_si128(x, k, 0x11);
  return _mm_xor_si128(_mm_xor_si128(a, b), next);
}

__attribute__((target("pclmul,sse2"))) inline __m128i Load(const unsigned char* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

}  // namespace

__attribute__((target("pclmul,sse2"))) DWORD UpdateClmul(DWORD value, const unsigned char* p, size_t n) {
  if (n < 64) return UpdateSlices(value, p, n);
  const FoldKeys& keys = Keys();
  __m128i x0 = _mm_xor_si128(Load(p), _mm_cvtsi32_si128(static_cast<int>(value)));
  __m128i x1 = Load(p + 16), x2 = Load(p + 32), x3 = Load(p + 48);
  p += 64;
  n -= 64;
  while (n >= 64) {
    x0 = Fold(x0, keys.by512, Load(p));
    x1 = Fold(x1, keys.by512, Load(p + 16));
    x2 = Fold(x2, keys.by512, Load(p + 32));
    x3 = Fold(x3, keys.by512, Load(p + 48));
    p += 64;
    n -= 64;
  }
  __m128i x = Fold(x0, keys.by128, x1);
  x = Fold(x, keys.by128, x2);
  x = Fold(x, keys.by128, x3);
  while (n >= 16) {
    x = Fold(x, keys.by128, Load(p));
    p += 16;
    n -= 16;
  }
  // The folded block is congruent to everything read so far, so running the
  // register from zero over its 16 bytes gives the same state.
  unsigned char rest[16];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(rest), x);
  DWORD crc = UpdateSlices(0, rest, 16);
  return UpdateSlices(crc, p, n);
}

}  // namespace vek_crc

#else

namespace vek_crc {
DWORD UpdateClmul(DWORD value, const unsigned char* p, size_t n) { return UpdateSlices(value, p, n); }
}  // namespace vek_crc

#endif
