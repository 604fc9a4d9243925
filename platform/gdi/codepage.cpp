// The GBK code page: conversions for the client and a pair table for drawing.
#include <cstring>
#include <string>
#include <string_view>

#include "platform/gdi/gdi_internal.h"
#include "platform/kernel/error.h"
#include "platform/kernel/gbk.h"

namespace platform::gdi {
namespace {

// There are 126 lead values and 192 trail values, so the table holds 24192 entries and the input
// built for it is 48384 bytes.
constexpr int kLeads = 0xFE - 0x81 + 1;
constexpr int kTrails = 0xFF - 0x40 + 1;

// Every lead and trail pair decoded once, by the same converter the
// conversions use, so drawing and converting always agree.
struct PairTable {
  // Indexed by lead minus 0x81, then trail minus 0x40; GbkPair applies the same bases.
  char16_t cp[kLeads][kTrails];
  PairTable() {
    std::string all;
    all.reserve(kLeads * kTrails * 2);
    for (int l = 0; l < kLeads; ++l)
      for (int t = 0; t < kTrails; ++t) {
        all.push_back(static_cast<char>(0x81 + l));
        all.push_back(static_cast<char>(0x40 + t));
      }
    std::u16string u = platform::GbkToUtf16(all);
    // Indexing the bulk result by pair needs exactly one UTF-16 unit per pair, since one pair
    // yielding more or fewer would shift every entry after it.
    bool aligned = u.size() == static_cast<size_t>(kLeads * kTrails);
    for (int l = 0; l < kLeads; ++l)
      for (int t = 0; t < kTrails; ++t) {
        if (aligned) {
          cp[l][t] = u[static_cast<size_t>(l * kTrails + t)];
        } else {
          // Decoding the pair alone keeps an odd result from affecting its neighbours; anything
          // but a single unit is stored as U+FFFD.
          std::u16string one = platform::GbkToUtf16(all.substr(static_cast<size_t>(l * kTrails + t) * 2, 2));
          cp[l][t] = one.size() == 1 ? one[0] : u'\uFFFD';
        }
      }
  }
};

}  // namespace

static bool IsGbkPage(UINT page) {
  return page == CP_ACP || page == CP_OEMCP || page == CP_THREAD_ACP || page == CP_GBK;
}

// Bytes below 0x80 map to themselves; the rest read a 128-entry table built on the first call, so
// 0x85 reads entry 5. The table is never freed, so it stays usable during static destruction.
char16_t GbkSingle(unsigned char b) {
  static const auto* table = [] {
    auto* t = new char16_t[128];
    for (int i = 0; i < 128; ++i) {
      std::u16string one = platform::GbkToUtf16(std::string(1, static_cast<char>(0x80 + i)));
      t[i] = one.size() == 1 ? one[0] : u'\uFFFD';
    }
    return t;
  }();
  return b < 0x80 ? static_cast<char16_t>(b) : table[b - 0x80];
}

char16_t GbkPair(unsigned char lead, unsigned char trail) {
  static const PairTable* table = new PairTable;
  // This test keeps both indexes in range. Trail needs no upper check because an unsigned char
  // ends at 0xFF, the last column. Lead 0xB0 with trail 0xA1 reads row 47, column 97.
  if (lead < 0x81 || lead > 0xFE || trail < 0x40) return u'\uFFFD';
  return table->cp[lead - 0x81][trail - 0x40];
}

}  // namespace platform::gdi

using platform::gdi::IsGbkPage;

int MultiByteToWideChar(UINT codePage, DWORD, LPCSTR src, int srcCount, LPWSTR dst, int dstCount) {
  if (!IsGbkPage(codePage) || !src || srcCount == 0 || srcCount < -1 || dstCount < 0 || (dstCount > 0 && !dst)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // With -1 the terminator is counted as input too, so "A" gives n = 2.
  size_t n = srcCount == -1 ? std::strlen(src) + 1 : static_cast<size_t>(srcCount);
  std::u16string w = platform::GbkToUtf16(std::string_view(src, n));
  // The whole text is converted before this point, so a size query reports the same length that
  // the real call needs.
  if (dstCount == 0) return static_cast<int>(w.size());
  // A short buffer fails before the copy, so dst is left untouched rather than partly filled.
  if (w.size() > static_cast<size_t>(dstCount)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(dst, w.data(), w.size() * sizeof(char16_t));
  return static_cast<int>(w.size());
}

int WideCharToMultiByte(UINT codePage, DWORD, LPCWSTR src, int srcCount, LPSTR dst, int dstCount, LPCSTR,
                        LPBOOL usedDefault) {
  if (!IsGbkPage(codePage) || !src || srcCount == 0 || srcCount < -1 || dstCount < 0 || (dstCount > 0 && !dst)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  size_t n = 0;
  if (srcCount == -1) {
    while (src[n]) ++n;
    // Includes the terminator, matching the strlen + 1 of the other direction.
    ++n;
  } else {
    n = static_cast<size_t>(srcCount);
  }
  bool ok = true;
  std::string s = platform::Utf16ToGbk(std::u16string_view(src, n), &ok);
  // Set before the size checks, so a size query or a short buffer reports it as well; only
  // rejected parameters leave it unwritten.
  if (usedDefault) *usedDefault = ok ? FALSE : TRUE;
  if (dstCount == 0) return static_cast<int>(s.size());
  if (s.size() > static_cast<size_t>(dstCount)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(dst, s.data(), s.size());
  return static_cast<int>(s.size());
}
