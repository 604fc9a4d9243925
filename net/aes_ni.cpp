// The AES rounds on the processor's AES instructions. Only these functions are
// compiled for them (target attributes); callers check for them at run time.
#include "net/aes.h"

#if defined(__x86_64__)
#include <immintrin.h>

namespace vek_aes {
namespace {

#define VEK_AESNI __attribute__((target("aes,sse4.1")))

VEK_AESNI inline __m128i Key(const uint32_t* rk, int r) {
  return _mm_load_si128(reinterpret_cast<const __m128i*>(rk + 4 * r));
}

VEK_AESNI inline __m128i Load(const BYTE* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
VEK_AESNI inline void Store(BYTE* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

}  // namespace

namespace {

// Eight blocks at a time keep the AES unit's pipeline full.
template <__m128i (*Round)(__m128i, __m128i), __m128i (*Last)(__m128i, __m128i)>
VEK_AESNI inline void NiBlocks(const uint32_t* rk, int rounds, const BYTE* in, BYTE* out, size_t blocks) {
  __m128i k[15];
  for (int r = 0; r <= rounds; ++r) k[r] = Key(rk, r);
  while (blocks >= 8) {
    __m128i b[8];
    for (int i = 0; i < 8; ++i) b[i] = _mm_xor_si128(Load(in + 16 * i), k[0]);
    for (int r = 1; r < rounds; ++r)
      for (int i = 0; i < 8; ++i) b[i] = Round(b[i], k[r]);
    for (int i = 0; i < 8; ++i) Store(out + 16 * i, Last(b[i], k[rounds]));
    in += 128;
    out += 128;
    blocks -= 8;
  }
  for (; blocks; --blocks, in += 16, out += 16) {
    __m128i b = _mm_xor_si128(Load(in), k[0]);
    for (int r = 1; r < rounds; ++r) b = Round(b, k[r]);
    Store(out, Last(b, k[rounds]));
  }
}

VEK_AESNI __m128i Enc(__m128i b, __m128i k) { return _mm_aesenc_si128(b, k); }
VEK_AESNI __m128i EncLast(__m128i b, __m128i k) { return _mm_aesenclast_si128(b, k); }
VEK_AESNI __m128i Dec(__m128i b, __m128i k) { return _mm_aesdec_si128(b, k); }
VEK_AESNI __m128i DecLast(__m128i b, __m128i k) { return _mm_aesdeclast_si128(b, k); }

}  // namespace

VEK_AESNI void NiEncryptBlocks(const uint32_t* rk, int rounds, const BYTE* in, BYTE* out, size_t blocks) {
  NiBlocks<Enc, EncLast>(rk, rounds, in, out, blocks);
}

// The decryption schedule is already the equivalent inverse cipher's, which is
// what AESDEC expects.
VEK_AESNI void NiDecryptBlocks(const uint32_t* rk, int rounds, const BYTE* in, BYTE* out, size_t blocks) {
  NiBlocks<Dec, DecLast>(rk, rounds, in, out, blocks);
}

}  // namespace vek_aes

#else

namespace vek_aes {
void NiEncryptBlocks(const uint32_t*, int, const BYTE*, BYTE*, size_t) {}
void NiDecryptBlocks(const uint32_t*, int, const BYTE*, BYTE*, size_t) {}
}  // namespace vek_aes

#endif
