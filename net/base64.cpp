/*
 * Converts between bytes and Base64 text. Both Encode overloads run one helper that turns three
 * bytes into four characters and pads a short rest; they differ in output type and in the line
 * break. Both Decode overloads end in DecodeBytes, which maps characters through the object's
 * m_decode table, collects four six-bit values in a group and flushes them as bytes. The table is
 * built on first use, so a first decode also writes to the object.
 */
#include "net/base64.h"

#include <cstring>
#include <string>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr BYTE kInvalid = 255;
// Both markers lie above 63, the largest value a character can have, so one lookup tells data,
// white space and bad input apart.
constexpr BYTE kSkip = 254;

// The characters of `in`; `breakAt72` puts one CR LF after the first 72.
std::string EncodeText(const BYTE* p, INT_PTR n, bool breakAt72) {
  std::string s;
  s.reserve(static_cast<size_t>((n + 2) / 3 * 4 + 2));
  INT_PTR i = 0;
  for (; i + 3 <= n; i += 3) {
    // 24 bits are cut into four indices of six: "Man" is 0x4D616E, which gives 19, 22, 5 and 46,
    // so TWFu.
    const unsigned v = (unsigned{p[i]} << 16) | (unsigned{p[i + 1]} << 8) | p[i + 2];
    s += kAlphabet[(v >> 18) & 63];
    s += kAlphabet[(v >> 12) & 63];
    s += kAlphabet[(v >> 6) & 63];
    s += kAlphabet[v & 63];
    // The count includes the line end itself, so this fires only once.
    if (breakAt72 && s.size() % 72 == 0) s += "\r\n";
  }
  const INT_PTR rest = n - i;
  if (rest == 1) {
    // The second character gets four zero bits below the byte's last two: 0x4D gives 19 and 16, so
    // TQ==.
    const unsigned v = unsigned{p[i]} << 16;
    s += kAlphabet[(v >> 18) & 63];
    s += kAlphabet[(v >> 12) & 63];
    s += "==";
  } else if (rest == 2) {
    const unsigned v = (unsigned{p[i]} << 16) | (unsigned{p[i + 1]} << 8);
    s += kAlphabet[(v >> 18) & 63];
    s += kAlphabet[(v >> 12) & 63];
    s += kAlphabet[(v >> 6) & 63];
    s += '=';
  }
  return s;
}

}  // namespace

void CBase64Coder::Init() {
  for (BYTE& b : m_decode) b = kInvalid;
  for (int i = 0; i < 64; ++i) m_decode[static_cast<BYTE>(kAlphabet[i])] = static_cast<BYTE>(i);
  m_decode[static_cast<BYTE>('\t')] = kSkip;
  m_decode[static_cast<BYTE>('\n')] = kSkip;
  m_decode[static_cast<BYTE>('\r')] = kSkip;
  m_decode[static_cast<BYTE>(' ')] = kSkip;
}

BOOL CBase64Coder::DecodeBytes(const BYTE* p, INT_PTR n, CByteArray& out) {
  // Entry 0 belongs to the NUL character, which Init marks invalid, so a zero here means the table
  // is not built yet.
  if (m_decode[0] == 0) Init();
  out.RemoveAll();
  unsigned group = 0;
  int have = 0;  // characters in the group so far
  // A short group is first moved up to 24 bits: TQ is 19 * 64 + 16 = 0x4D0, shifted by 12 it is
  // 0x4D0000, and the top byte is 0x4D.
  auto flush = [&out](unsigned g, int chars) {
    // chars characters carry chars * 6 bits: 4 give 3 bytes, 3 give 2, 2 give 1.
    g <<= 6 * (4 - chars);
    if (chars >= 2) out.Add(static_cast<BYTE>(g >> 16));
    if (chars >= 3) out.Add(static_cast<BYTE>(g >> 8));
    if (chars >= 4) out.Add(static_cast<BYTE>(g));
  };
  for (INT_PTR i = 0; i < n; ++i) {
    const BYTE c = p[i];
    // What follows the pad is not looked at. With an empty group flush adds nothing and the result
    // is still TRUE.
    if (c == '=') {
      flush(group, have);
      return TRUE;
    }
    const BYTE v = m_decode[c];
    if (v == kSkip) continue;
    if (v == kInvalid) {
      out.RemoveAll();
      return FALSE;
    }
    group = (group << 6) | v;
    if (++have == 4) {
      flush(group, 4);
      group = 0;
      have = 0;
    }
  }
  // Our own encoder leaves a whole last group unpadded.
  return have == 0;
}

BOOL CBase64Coder::Decode(const char* text, CByteArray& out) {
  // Null text counts as empty: the output is cleared and the result is TRUE.
  return DecodeBytes(reinterpret_cast<const BYTE*>(text), text ? static_cast<INT_PTR>(std::strlen(text)) : 0, out);
}

BOOL CBase64Coder::Decode(const CByteArray& in, CByteArray& out) {
  // A copy, so that `in` and `out` may be one array.
  CByteArray copy;
  copy.Copy(in);
  return DecodeBytes(copy.GetData(), copy.GetSize(), out);
}

BOOL CBase64Coder::Encode(const CByteArray& in, CString& out) {
  const std::string s = EncodeText(in.GetData(), in.GetSize(), true);
  out = CString(s.data(), static_cast<int>(s.size()));
  return TRUE;
}

BOOL CBase64Coder::Encode(const CByteArray& in, CByteArray& out) {
  const std::string s = EncodeText(in.GetData(), in.GetSize(), false);
  out.SetSize(static_cast<INT_PTR>(s.size()));
  if (!s.empty()) std::memcpy(out.GetData(), s.data(), s.size());
  return TRUE;
}
