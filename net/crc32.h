// CRC-32 of the packets (the common reflected CRC-32: polynomial 0x04C11DB7,
// initial value and final XOR 0xFFFFFFFF; "123456789" gives 0xCBF43926).
#pragma once

#include <cstddef>

#include "platform/types.h"

class CCrc32 {
 public:
  CCrc32();

  // The checksum of the data; 0 for null data or length 0.
  DWORD Compute(const void* data, size_t length) const;
  // Runs the register over more bytes: value is the running value (start with
  // 0xFFFFFFFF, invert at the end).
  void Update(const void* data, size_t length, DWORD& value) const;

  // Mirrors the lowest `bits` bits of value; 0 bits give 0.
  static DWORD Reflect(DWORD value, int bits);

  const DWORD* Table() const { return m_table; }

 private:
  DWORD m_table[256];
};

namespace vek_crc {

// The two ways the register is run; Update picks the fastest the processor has.
DWORD UpdateTable(DWORD value, const unsigned char* p, size_t n);
DWORD UpdateClmul(DWORD value, const unsigned char* p, size_t n);  // needs ClmulAvailable()
bool ClmulAvailable();

}  // namespace vek_crc
