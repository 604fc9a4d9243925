// Hex text to bytes and back, for the vectors of the tests.
#pragma once

#include <string>
#include <vector>

// Reads digits in pairs, in either case, with spaces allowed between pairs; a lone last digit is
// dropped.
inline std::vector<unsigned char> FromHex(const std::string& hex) {
  std::vector<unsigned char> out;
  auto nib = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    if (hex[i] == ' ') {
      // The loop adds 2 after this, so stepping back one moves on by a single character, just past
      // the space.
      --i;
      continue;
    }
    out.push_back(static_cast<unsigned char>(nib(hex[i]) << 4 | nib(hex[i + 1])));
  }
  return out;
}

inline std::string ToHex(const unsigned char* p, size_t n) {
  static const char d[] = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s.push_back(d[p[i] >> 4]);
    s.push_back(d[p[i] & 15]);
  }
  return s;
}

inline std::string ToHex(const std::vector<unsigned char>& v) { return ToHex(v.data(), v.size()); }
