// Shared between the table and the carry-less-multiply forms of the CRC.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vek_crc {

// tables[k][i]: register after byte i followed by k zero bytes (slicing by 8).
const uint32_t (*SliceTables())[256];

// x^n mod P in the reflected 64-bit form the fold multiplies by.
uint64_t FoldConstant(unsigned n);

uint32_t UpdateSlices(uint32_t value, const unsigned char* p, size_t n);

}  // namespace vek_crc
