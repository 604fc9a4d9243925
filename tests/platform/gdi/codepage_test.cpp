// The GBK code page: MultiByteToWideChar and WideCharToMultiByte.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "platform/gdi/text.h"
#include "platform/kernel/error.h"

namespace {

std::u16string ToWide(const std::string& gbk, UINT page = CP_ACP) {
  // Exactly the bytes given, so a read past them is caught.
  auto src = std::make_unique<char[]>(gbk.size());
  std::memcpy(src.get(), gbk.data(), gbk.size());
  int n = MultiByteToWideChar(page, 0, src.get(), static_cast<int>(gbk.size()), nullptr, 0);
  std::u16string out(static_cast<size_t>(n), u'\0');
  EXPECT_EQ(MultiByteToWideChar(page, 0, src.get(), static_cast<int>(gbk.size()), out.data(), n), n);
  return out;
}

TEST(GdiCodePage, GbkToUnicode) {
  // 0xB0 followed by "1" (0x31) does not pair, so the lead byte is replaced and the digit
  // survives, while "A" (0x41) does pair. The literals are split because a hex escape would
  // otherwise swallow the digit or letter after it.
  struct Case {
    const char* name;
    std::string gbk;
    std::u16string wide;
  } cases[] = {
      {"ASCII", "Score: 12", u"Score: 12"},
      {"double-byte characters", "确定 取消", u"确定 取消"},
      {"a lone lead byte at the end", "ab\xB0", u"ab\uFFFD"},
      {"a lead byte before a byte that cannot trail", "\xB0" "1", u"\uFFFD1"},
      {"letters can trail", "\xB0" "A", u"\u7646"},
      {"an undefined pair is one character", std::string("\x81\x7F" "b"), u"\uFFFDb"},
      {"0x80 is the euro sign, 0xFF nothing", "\x80\xFF", u"\u20AC\uFFFD"},
      {"a zero inside the count", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ToWide(c.gbk), c.wide);
    EXPECT_EQ(ToWide(c.gbk, CP_GBK), c.wide);
  }
}

TEST(GdiCodePage, CountsBuffersAndErrors) {
  // -1 converts up to and including the terminating zero.
  WCHAR buf[8];
  // Two double-byte characters plus the terminator make 3 units.
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "确定", -1, nullptr, 0), 3);
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "确定", -1, buf, 8), 3);
  EXPECT_EQ(std::u16string(buf), u"确定");

  SetLastError(0);
  // Two units would hold the characters but not the terminator that -1 includes, so the call
  // fails.
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "确定", -1, buf, 2), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  SetLastError(0);
  EXPECT_EQ(MultiByteToWideChar(65001, 0, "a", 1, buf, 8), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, nullptr, 1, buf, 8), 0);
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "a", 0, buf, 8), 0);
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "a", 1, nullptr, 8), 0);

  char out[16];
  // Starts as TRUE so that the FALSE below proves the call wrote it.
  BOOL usedDefault = TRUE;
  // 2 + 2 + 1 bytes of text and 1 for the terminator.
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"确定a", -1, nullptr, 0, nullptr, nullptr), 6);
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"确定a", -1, out, 16, nullptr, &usedDefault), 6);
  EXPECT_STREQ(out, "确定a");
  EXPECT_FALSE(usedDefault);
  SetLastError(0);
  // Three characters need 2 + 2 + 1 = 5 bytes, one more than offered. With an explicit count no
  // terminator is added, so the two characters below fill 4 bytes exactly.
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"确定a", 3, out, 4, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"确定", 2, out, 4, nullptr, nullptr), 4);
  EXPECT_EQ(WideCharToMultiByte(12345, 0, u"a", 1, out, 4, nullptr, nullptr), 0);
}

TEST(GdiCodePage, UnicodeGbkLacksBecomesAQuestionMark) {
  char out[16] = {};
  BOOL usedDefault = FALSE;
  // An emoji (a surrogate pair) and a Hangul syllable are not in GBK.
  int n = WideCharToMultiByte(CP_ACP, 0, u"a\U0001F600\uD55Cb", 5, out, 16, nullptr, &usedDefault);
  // Five UTF-16 units give four bytes, because the surrogate pair counts as one character and
  // yields a single question mark.
  EXPECT_EQ(std::string(out, static_cast<size_t>(n)), "a??b");
  EXPECT_TRUE(usedDefault);

  // Every GBK character comes back as it went: the two directions agree.
  std::string gbk = "游戏截图已保存到【】《》";
  EXPECT_EQ(ToWide(gbk).size(), 12u);
  std::u16string w = ToWide(gbk);
  char back[64];
  n = WideCharToMultiByte(CP_ACP, 0, w.data(), static_cast<int>(w.size()), back, 64, nullptr, &usedDefault);
  EXPECT_EQ(std::string(back, static_cast<size_t>(n)), gbk);
  // The flag was TRUE after the first conversion, so this also shows that a clean conversion
  // resets it.
  EXPECT_FALSE(usedDefault);
}

}  // namespace
