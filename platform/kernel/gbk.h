// GBK (code page 936) conversions at the points where the layer meets Linux.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Bad or truncated GBK sequences become U+FFFD; never reads past `gbk`.
std::string GbkToUtf8(std::string_view gbk);
std::u16string GbkToUtf16(std::string_view gbk);
// Characters GBK cannot express become '?' and clear *ok when given.
std::string Utf8ToGbk(std::string_view utf8, bool* ok = nullptr);
std::string Utf16ToGbk(std::u16string_view utf16, bool* ok = nullptr);

// UTF-8 text of a u8"" literal (C++20 makes those char8_t).
inline std::string FromU8(std::u8string_view s) { return std::string(s.begin(), s.end()); }

// True for a GBK lead byte (0x81-0xFE).
inline bool IsGbkLead(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

// The longest prefix of `s` no longer than `room` bytes that does not end on
// half of a double-byte character.
inline size_t GbkPrefixLength(std::string_view s, size_t room) {
  size_t i = 0;
  while (i < s.size()) {
    size_t step = IsGbkLead(static_cast<unsigned char>(s[i])) && i + 1 < s.size() ? 2 : 1;
    if (i + step > room) break;
    i += step;
  }
  return i;
}

}  // namespace platform
