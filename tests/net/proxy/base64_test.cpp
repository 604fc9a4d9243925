// The Base64 coder: standard padding, the text form's one line break, the
// decoders' skipping, stopping and failing.
#include <gtest/gtest.h>

#include <string>

#include "net/base64.h"

namespace {

// Sizing the array first keeps every indexed write in range and drops old content; an empty string
// leaves an empty array.
void Fill(CByteArray& a, const std::string& s) {
  a.SetSize(static_cast<INT_PTR>(s.size()));
  for (size_t i = 0; i < s.size(); ++i) a[static_cast<INT_PTR>(i)] = static_cast<BYTE>(s[i]);
}

std::string Str(const CByteArray& a) { return std::string(reinterpret_cast<const char*>(a.GetData()), a.GetSize()); }

std::string EncodeText(const std::string& s) {
  CBase64Coder coder;
  CByteArray in;
  Fill(in, s);
  CString out;
  EXPECT_TRUE(coder.Encode(in, out));
  return std::string(out.GetString(), out.GetLength());
}

std::string EncodeBytes(const std::string& s) {
  CBase64Coder coder;
  CByteArray in, out;
  Fill(in, s);
  EXPECT_TRUE(coder.Encode(in, out));
  return Str(out);
}

struct Pair {
  std::string plain;
  std::string encoded;
};

// The pad follows from the length modulo 3: "user:secret" is 11 bytes, three whole groups and two
// bytes over, so 16 characters with one pad. The entry built with an explicit length of 4 starts
// with a zero byte; from the bare literal it would be an empty string.
const Pair kPairs[] = {
    {"", ""},
    {"f", "Zg=="},
    {"fo", "Zm8="},
    {"foo", "Zm9v"},  // a whole last group carries no pad
    {"abc", "YWJj"},
    {"foobar", "Zm9vYmFy"},
    {"user:secret", "dXNlcjpzZWNyZXQ="},
    {std::string("\x00\xff\xfe\x80", 4), "AP/+gA=="},
    {"\xe7\x94\xa8\xe6\x88\xb7", "55So5oi3"},
};

TEST(Base64, EncodesWithStandardPadding) {
  for (const auto& p : kPairs) {
    EXPECT_EQ(EncodeText(p.plain), p.encoded) << p.plain;
    EXPECT_EQ(EncodeBytes(p.plain), p.encoded) << p.plain;
  }
}

TEST(Base64, TextFormBreaksOnceAfter72Characters) {
  // Three bytes make four characters, so 54 bytes give 54 / 3 * 4 = 72. The break is expected even
  // though nothing follows it.
  const std::string plain(54, 'x');  // exactly 72 characters
  const std::string bare = EncodeBytes(plain);
  ASSERT_EQ(bare.size(), 72u);
  EXPECT_EQ(EncodeText(plain), bare + "\r\n");

  // 150 bytes give 200 characters. The text form then holds 202: 72, the two break characters, and
  // the other 128 in one run.
  const std::string longer(150, 'y');  // 200 characters, one break only
  const std::string text = EncodeText(longer);
  const std::string flat = EncodeBytes(longer);
  ASSERT_EQ(flat.size(), 200u);
  EXPECT_EQ(text, flat.substr(0, 72) + "\r\n" + flat.substr(72));
  EXPECT_EQ(flat.find('\r'), std::string::npos);
  EXPECT_EQ(flat.find('\n'), std::string::npos);
}

TEST(Base64, DecodesWhatItEncodes) {
  CBase64Coder coder;
  for (const auto& p : kPairs) {
    CByteArray out;
    EXPECT_TRUE(coder.Decode(p.encoded.c_str(), out)) << p.encoded;
    EXPECT_EQ(Str(out), p.plain);
    CByteArray in, out2;
    Fill(in, p.encoded);
    EXPECT_TRUE(coder.Decode(in, out2)) << p.encoded;
    EXPECT_EQ(Str(out2), p.plain);
  }
  // At 150 bytes the text form contains a break, which none of the short pairs has, so this round
  // trip also needs the decoder to skip it.
  const std::string big(150, 'q');
  CByteArray out;
  EXPECT_TRUE(coder.Decode(EncodeText(big).c_str(), out));
  EXPECT_EQ(Str(out), big);
}

TEST(Base64, DecoderCases) {
  struct Case {
    const char* text;
    bool ok;
    // What the array must hold afterwards, on failure too: a bad character empties it, while a cut
    // group keeps the whole groups before it.
    std::string bytes;
  } cases[] = {
      {"Zm9v\r\nYm\tFy =", true, "foobar"},   // white space skipped
      {"Zg==garbage!", true, "f"},            // stops at the first pad
      {"YWJj=", true, "abc"},                 // the old trailing pad still reads
      {"Zm9vYmFy", true, "foobar"},
      {"Zm9v*mFy", false, ""},                // outside the alphabet: emptied
      {"Zm9vYm", false, "foo"},               // stops inside a group: what was decoded stays
      {"=", true, ""},
      {"", true, ""},
  };
  CBase64Coder coder;
  for (const auto& c : cases) {
    CByteArray out;
    // Even the empty text has to clear this byte, so a decoder that returns early on no input
    // would fail here.
    out.Add(0x55);  // stale content must not survive
    EXPECT_EQ(coder.Decode(c.text, out), c.ok ? TRUE : FALSE) << c.text;
    EXPECT_EQ(Str(out), c.bytes) << c.text;
  }
}

TEST(Base64, DecodesAnArrayIntoItself) {
  CBase64Coder coder;
  CByteArray a;
  Fill(a, "dXNlcjpzZWNyZXQ=");
  // Input and output are one array, so the decoder must not clear or shrink the output before it
  // has read the input: 16 characters have to become 11 bytes in place.
  EXPECT_TRUE(coder.Decode(a, a));
  EXPECT_EQ(Str(a), "user:secret");
}

}  // namespace
