/*
 * Compares the CRC-32 code with known values and with zlib's crc32, on the table path, on the
 * UpdateClmul path and over a checksum continued across calls. The path functions and Update work
 * on the raw register, so the tests start it at 0xFFFFFFFF and invert the result; Compute needs
 * neither from its caller.
 */
#include "net/crc32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

DWORD ZlibCrc(const unsigned char* p, size_t n) {
  return static_cast<DWORD>(crc32(crc32(0L, Z_NULL, 0), p, static_cast<uInt>(n)));
}

TEST(Crc32, CheckValueAndEmpty) {
  CCrc32 crc;
  EXPECT_EQ(crc.Compute("123456789", 9), 0xCBF43926u);
  EXPECT_EQ(crc.Compute("123456789", 0), 0u);
  EXPECT_EQ(crc.Compute(nullptr, 9), 0u);
}

TEST(Crc32, TableFromReflectedPolynomial) {
  CCrc32 crc;
  EXPECT_EQ(crc.Table()[0], 0u);
  EXPECT_EQ(crc.Table()[1], 0x77073096u);
  // Byte 0x80 has only bit 7 set: seven right shifts bring it to bit 0, and the eighth drops it
  // and xors in the polynomial alone.
  EXPECT_EQ(crc.Table()[128], 0xEDB88320u);  // the reflected polynomial
  EXPECT_EQ(crc.Table()[255], 0x2D02EF8Du);
  EXPECT_EQ(CCrc32::Reflect(0x1, 8), 0x80u);
  EXPECT_EQ(CCrc32::Reflect(0x04C11DB7u, 32), 0xEDB88320u);
  EXPECT_EQ(CCrc32::Reflect(0xFFu, 0), 0u);
}

// Every length up to a few folds, at every alignment, on both ways of running
// the register, and a packet-sized piece, against zlib's own crc32.
TEST(Crc32, BothPathsMatchZlib) {
  std::mt19937 rng(7);
  std::vector<unsigned char> buf(4096 + 64);
  for (auto& b : buf) b = static_cast<unsigned char>(rng());
  std::vector<size_t> lengths;
  for (size_t n = 0; n <= 300; ++n) lengths.push_back(n);
  for (size_t n : {1023u, 1024u, 4000u, 4060u, 4096u}) lengths.push_back(n);
  for (size_t n : lengths) {
    // Offsets 0 to 15 cover each alignment within 16 bytes; above 300 bytes the step of 5 leaves
    // 0, 5, 10 and 15.
    for (size_t off = 0; off < 16; off += (n > 300 ? 5 : 1)) {
      const unsigned char* p = buf.data() + off;
      DWORD want = ZlibCrc(p, n);
      EXPECT_EQ(~vek_crc::UpdateTable(0xFFFFFFFFu, p, n), want) << n << "@" << off;
      if (vek_crc::ClmulAvailable()) {
        EXPECT_EQ(~vek_crc::UpdateClmul(0xFFFFFFFFu, p, n), want) << n << "@" << off;
      }
      if (n > 0) {
        EXPECT_EQ(CCrc32().Compute(p, n), want);
      }
    }
  }
}

TEST(Crc32, UpdateContinuesAcrossCalls) {
  std::vector<unsigned char> buf(5000);
  for (size_t i = 0; i < buf.size(); ++i) buf[i] = static_cast<unsigned char>(i * 31 + 7);
  CCrc32 crc;
  DWORD v = 0xFFFFFFFFu;
  crc.Update(buf.data(), 100, v);
  crc.Update(buf.data() + 100, 3000, v);
  // The pieces add up to 100 + 3000 + 1900 = 5000, the whole buffer.
  crc.Update(buf.data() + 3100, 1900, v);
  EXPECT_EQ(~v, ZlibCrc(buf.data(), buf.size()));
}

}  // namespace
