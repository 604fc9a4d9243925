#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include "platform/mfc/afx.h"

namespace {

bool IsLead(unsigned char c) { return c >= 0x81 && c <= 0xFE; }
bool IsTrail(unsigned char c) { return c >= 0x40 && c <= 0xFE && c != 0x7F; }

// Bytes of the character at s[i]: a lead byte counts with a valid trail byte,
// a lone lead byte (bad or cut text) stands alone.
int CharLen(const char* s, int i, int len) {
  return (i + 1 < len && IsLead(static_cast<unsigned char>(s[i])) && IsTrail(static_cast<unsigned char>(s[i + 1])))
             ? 2
             : 1;
}

bool IsWhite(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

int SafeLen(const char* psz) {
  if (!psz) return 0;
  size_t n = std::strlen(psz);
  if (n > static_cast<size_t>(INT_MAX - 1)) throw std::bad_alloc();
  return static_cast<int>(n);
}

int CompareBytes(const char* a, int na, const char* b, int nb) {
  int r = std::memcmp(a, b, static_cast<size_t>(std::min(na, nb)));
  if (r == 0) r = (na > nb) - (na < nb);
  return (r > 0) - (r < 0);
}

char FoldLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }

}  // namespace

// ---- storage ----------------------------------------------------------------

CString::CString(const CString& src) { Assign(src.c_str(), src.m_nLength); }

CString::CString(CString&& src) noexcept { Swap(src); }

CString::CString(const char* psz) { Assign(psz ? psz : "", SafeLen(psz)); }

CString::CString(const char* pch, int nLength) {
  if (pch && nLength > 0) Assign(pch, nLength);
}

CString::CString(char ch, int nRepeat) {
  if (nRepeat <= 0) return;
  Reserve(nRepeat);
  std::memset(m_pszData, static_cast<unsigned char>(ch), static_cast<size_t>(nRepeat));
  SetLength(nRepeat);
}

CString::~CString() { delete[] m_pszData; }

void CString::Swap(CString& other) noexcept {
  std::swap(m_pszData, other.m_pszData);
  std::swap(m_nLength, other.m_nLength);
  std::swap(m_nAlloc, other.m_nAlloc);
}

void CString::Reserve(int nLength) {
  if (nLength < 0 || nLength > INT_MAX - 1) throw std::bad_alloc();
  if (m_pszData && nLength <= m_nAlloc) return;
  // Geometric growth keeps repeated appends linear.
  int grown = m_nAlloc > (INT_MAX - 1) / 3 * 2 ? INT_MAX - 1 : m_nAlloc + m_nAlloc / 2;
  int alloc = std::max({nLength, grown, 15});
  char* p = new char[static_cast<size_t>(alloc) + 1];
  if (m_pszData) std::memcpy(p, m_pszData, static_cast<size_t>(m_nLength));
  p[m_nLength] = '\0';
  delete[] m_pszData;
  m_pszData = p;
  m_nAlloc = alloc;
}

void CString::SetLength(int nLength) {
  m_nLength = nLength;
  if (m_pszData) m_pszData[nLength] = '\0';
}

void CString::Assign(const char* pch, int nLength) {
  if (nLength <= 0) {
    SetLength(0);
    return;
  }
  if (m_pszData && nLength <= m_nAlloc) {
    std::memmove(m_pszData, pch, static_cast<size_t>(nLength));  // pch may lie in this buffer
  } else {
    CString fresh;
    fresh.Reserve(nLength);
    std::memcpy(fresh.m_pszData, pch, static_cast<size_t>(nLength));
    Swap(fresh);
  }
  SetLength(nLength);
}

void CString::Append(const char* pch, int nLength) {
  if (nLength <= 0) return;
  if (nLength > INT_MAX - 1 - m_nLength) throw std::bad_alloc();
  int total = m_nLength + nLength;
  if (m_pszData && total <= m_nAlloc) {
    std::memmove(m_pszData + m_nLength, pch, static_cast<size_t>(nLength));
  } else {
    // The old buffer stays alive until the copy is done: pch may lie in it.
    CString fresh;
    fresh.Reserve(std::max(total, m_nAlloc));
    std::memcpy(fresh.m_pszData, c_str(), static_cast<size_t>(m_nLength));
    std::memcpy(fresh.m_pszData + m_nLength, pch, static_cast<size_t>(nLength));
    Swap(fresh);
  }
  SetLength(total);
}

CString& CString::operator=(const CString& src) {
  if (this != &src) Assign(src.c_str(), src.m_nLength);
  return *this;
}

CString& CString::operator=(CString&& src) noexcept {
  if (this != &src) {
    CString gone;
    gone.Swap(src);
    Swap(gone);
  }
  return *this;
}

CString& CString::operator=(const char* psz) {
  Assign(psz ? psz : "", SafeLen(psz));
  return *this;
}

CString& CString::operator=(char ch) {
  Assign(&ch, 1);
  return *this;
}

CString& CString::operator+=(const CString& src) {
  Append(src.c_str(), src.m_nLength);
  return *this;
}

CString& CString::operator+=(const char* psz) {
  if (psz) Append(psz, SafeLen(psz));
  return *this;
}

CString& CString::operator+=(char ch) {
  Append(&ch, 1);
  return *this;
}

void CString::Empty() {
  delete[] m_pszData;
  m_pszData = nullptr;
  m_nLength = m_nAlloc = 0;
}

char CString::GetAt(int nIndex) const { return (*this)[nIndex]; }

void CString::SetAt(int nIndex, char ch) {
  if (nIndex >= 0 && nIndex < m_nLength) m_pszData[nIndex] = ch;
}

// ---- buffers ---------------------------------------------------------------

char* CString::GetBuffer() { return GetBuffer(m_nLength); }

char* CString::GetBuffer(int nMinBufLength) {
  Reserve(std::max(nMinBufLength, m_nLength));
  return m_pszData;
}

char* CString::GetBufferSetLength(int nNewLength) {
  nNewLength = std::max(nNewLength, 0);
  int old = m_nLength;
  Reserve(nNewLength);
  if (nNewLength > old) std::memset(m_pszData + old, 0, static_cast<size_t>(nNewLength - old));
  SetLength(nNewLength);
  return m_pszData;
}

void CString::ReleaseBuffer(int nNewLength) {
  if (!m_pszData) return;
  // The caller may have filled the whole buffer without a terminator.
  if (nNewLength < 0) nNewLength = static_cast<int>(strnlen(m_pszData, static_cast<size_t>(m_nAlloc)));
  SetLength(std::min(nNewLength, m_nAlloc));
}

// ---- comparison --------------------------------------------------------------

int CString::Compare(const char* psz) const {
  return CompareBytes(c_str(), m_nLength, psz ? psz : "", SafeLen(psz));
}

int CString::CompareNoCase(const char* psz) const {
  const char* a = c_str();
  const char* b = psz ? psz : "";
  int na = m_nLength, nb = SafeLen(psz);
  for (int i = 0; i < na && i < nb;) {
    // While both texts agree their characters start at the same bytes, so
    // this text's boundaries decide which bytes are trail bytes.
    int n = CharLen(a, i, na);
    for (int k = 0; k < n; ++k, ++i) {
      if (i >= nb) break;
      char x = n == 1 ? FoldLower(a[i]) : a[i];
      char y = n == 1 ? FoldLower(b[i]) : b[i];
      if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y) ? -1 : 1;
    }
  }
  return (na > nb) - (na < nb);
}

bool operator==(const CString& a, const CString& b) {
  return a.GetLength() == b.GetLength() &&
         std::memcmp(a.GetString(), b.GetString(), static_cast<size_t>(a.GetLength())) == 0;
}
bool operator==(const CString& a, const char* b) { return a.Compare(b) == 0; }

namespace {
int Cmp(const CString& a, const CString& b) {
  return CompareBytes(a.GetString(), a.GetLength(), b.GetString(), b.GetLength());
}
}  // namespace

bool operator<(const CString& a, const CString& b) { return Cmp(a, b) < 0; }
bool operator<(const CString& a, const char* b) { return a.Compare(b) < 0; }
bool operator<(const char* a, const CString& b) { return b.Compare(a) > 0; }
bool operator>(const CString& a, const CString& b) { return Cmp(a, b) > 0; }
bool operator>(const CString& a, const char* b) { return a.Compare(b) > 0; }
bool operator>(const char* a, const CString& b) { return b.Compare(a) < 0; }
bool operator<=(const CString& a, const CString& b) { return Cmp(a, b) <= 0; }
bool operator<=(const CString& a, const char* b) { return a.Compare(b) <= 0; }
bool operator<=(const char* a, const CString& b) { return b.Compare(a) >= 0; }
bool operator>=(const CString& a, const CString& b) { return Cmp(a, b) >= 0; }
bool operator>=(const CString& a, const char* b) { return a.Compare(b) >= 0; }
bool operator>=(const char* a, const CString& b) { return b.Compare(a) <= 0; }

// ---- concatenation -------------------------------------------------------------

namespace {
CString Concat(const char* a, int na, const char* b, int nb) {
  CString r;
  char* p = r.GetBuffer(na + nb);
  std::memcpy(p, a, static_cast<size_t>(na));
  std::memcpy(p + na, b, static_cast<size_t>(nb));
  r.ReleaseBuffer(na + nb);
  return r;
}
}  // namespace

CString operator+(const CString& a, const CString& b) {
  return Concat(a.c_str(), a.m_nLength, b.c_str(), b.m_nLength);
}
CString operator+(const CString& a, const char* b) { return Concat(a.c_str(), a.m_nLength, b ? b : "", SafeLen(b)); }
CString operator+(const char* a, const CString& b) { return Concat(a ? a : "", SafeLen(a), b.c_str(), b.m_nLength); }
CString operator+(const CString& a, char b) { return Concat(a.c_str(), a.m_nLength, &b, 1); }
CString operator+(char a, const CString& b) { return Concat(&a, 1, b.c_str(), b.m_nLength); }

// ---- formatting ----------------------------------------------------------------

void CString::Format(const char* pszFormat, ...) {
  va_list args;
  va_start(args, pszFormat);
  FormatV(pszFormat, args);
  va_end(args);
}

void CString::FormatV(const char* pszFormat, va_list args) {
  if (!pszFormat) {
    Empty();
    return;
  }
  va_list probe;
  va_copy(probe, args);
  int n = std::vsnprintf(nullptr, 0, pszFormat, probe);
  va_end(probe);
  CString out;  // arguments may point into this string: build aside, then swap
  if (n > 0) {
    char* p = out.GetBuffer(n);
    std::vsnprintf(p, static_cast<size_t>(n) + 1, pszFormat, args);
    out.ReleaseBuffer(n);
  }
  Swap(out);
}

// ---- substrings ----------------------------------------------------------------

CString CString::Mid(int nFirst) const { return Mid(nFirst, m_nLength); }

CString CString::Mid(int nFirst, int nCount) const {
  nFirst = std::clamp(nFirst, 0, m_nLength);
  nCount = std::clamp(nCount, 0, m_nLength - nFirst);
  return CString(c_str() + nFirst, nCount);
}

CString CString::Left(int nCount) const { return CString(c_str(), std::clamp(nCount, 0, m_nLength)); }

CString CString::Right(int nCount) const {
  nCount = std::clamp(nCount, 0, m_nLength);
  return CString(c_str() + m_nLength - nCount, nCount);
}

// ---- searching ------------------------------------------------------------------

int CString::Find(char ch, int nStart) const {
  if (nStart < 0 || nStart >= m_nLength) return -1;
  const char* s = c_str();
  for (int i = 0, n; i < m_nLength; i += n) {
    n = CharLen(s, i, m_nLength);
    if (i >= nStart && n == 1 && s[i] == ch) return i;
  }
  return -1;
}

int CString::Find(const char* pszSub, int nStart) const {
  if (!pszSub || nStart < 0 || nStart > m_nLength) return -1;
  int sub = SafeLen(pszSub);
  if (sub == 0) return nStart;
  const char* s = c_str();
  for (int i = 0, n; i + sub <= m_nLength; i += n) {
    n = CharLen(s, i, m_nLength);
    if (i >= nStart && std::memcmp(s + i, pszSub, static_cast<size_t>(sub)) == 0) return i;
  }
  return -1;
}

int CString::ReverseFind(char ch) const {
  const char* s = c_str();
  int found = -1;
  for (int i = 0, n; i < m_nLength; i += n) {
    n = CharLen(s, i, m_nLength);
    if (n == 1 && s[i] == ch) found = i;
  }
  return found;
}

// ---- editing ---------------------------------------------------------------------

int CString::Replace(char chOld, char chNew) {
  if (chOld == chNew) return 0;
  int count = 0;
  for (int i = 0, n; i < m_nLength; i += n) {
    n = CharLen(m_pszData, i, m_nLength);
    if (n == 1 && m_pszData[i] == chOld) {
      m_pszData[i] = chNew;
      ++count;
    }
  }
  return count;
}

int CString::Replace(const char* pszOld, const char* pszNew) {
  int nOld = SafeLen(pszOld);
  if (nOld == 0 || m_nLength == 0) return 0;
  if (!pszNew) pszNew = "";
  int nNew = SafeLen(pszNew);
  CString out;  // built aside: either text may lie in this buffer
  int count = 0, copied = 0;
  const char* s = c_str();
  for (int i = 0; i < m_nLength;) {
    if (i + nOld <= m_nLength && std::memcmp(s + i, pszOld, static_cast<size_t>(nOld)) == 0) {
      out.Append(s + copied, i - copied);
      out.Append(pszNew, nNew);
      i += nOld;
      copied = i;
      ++count;
    } else {
      i += CharLen(s, i, m_nLength);
    }
  }
  if (count == 0) return 0;
  out.Append(s + copied, m_nLength - copied);
  Swap(out);
  return count;
}

int CString::Remove(char ch) {
  int w = 0;
  for (int i = 0, n; i < m_nLength; i += n) {
    n = CharLen(m_pszData, i, m_nLength);
    if (n == 1 && m_pszData[i] == ch) continue;
    for (int k = 0; k < n; ++k) m_pszData[w++] = m_pszData[i + k];
  }
  int removed = m_nLength - w;
  SetLength(w);
  return removed;
}

int CString::Insert(int nIndex, char ch) { return InsertBytes(nIndex, &ch, 1); }

int CString::Insert(int nIndex, const char* psz) { return InsertBytes(nIndex, psz, SafeLen(psz)); }

int CString::InsertBytes(int nIndex, const char* pch, int n) {
  if (n <= 0) return m_nLength;
  if (n > INT_MAX - 1 - m_nLength) throw std::bad_alloc();
  nIndex = std::clamp(nIndex, 0, m_nLength);
  CString out;  // pch may lie in this buffer
  out.Reserve(m_nLength + n);
  out.Append(c_str(), nIndex);
  out.Append(pch, n);
  out.Append(c_str() + nIndex, m_nLength - nIndex);
  Swap(out);
  return m_nLength;
}

int CString::Delete(int nIndex, int nCount) {
  nIndex = std::max(nIndex, 0);
  if (nIndex >= m_nLength || nCount <= 0) return m_nLength;
  nCount = std::min(nCount, m_nLength - nIndex);
  std::memmove(m_pszData + nIndex, m_pszData + nIndex + nCount, static_cast<size_t>(m_nLength - nIndex - nCount));
  SetLength(m_nLength - nCount);
  return m_nLength;
}

// ---- trimming --------------------------------------------------------------------

namespace {

template <class Pred>
int LeadingRun(const char* s, int len, Pred strip) {
  int i = 0;
  while (i < len && CharLen(s, i, len) == 1 && strip(s[i])) ++i;
  return i;
}

// Length kept after stripping trailing single-byte characters.
template <class Pred>
int KeptAfterTrailing(const char* s, int len, Pred strip) {
  int keep = 0;
  for (int i = 0, n; i < len; i += n) {
    n = CharLen(s, i, len);
    if (n == 2 || !strip(s[i])) keep = i + n;
  }
  return keep;
}

auto InSet(const char* set) {
  return [set](char c) { return set && c != '\0' && std::strchr(set, c) != nullptr; };
}

}  // namespace

CString& CString::TrimLeft() {
  Delete(0, LeadingRun(c_str(), m_nLength, IsWhite));
  return *this;
}
CString& CString::TrimLeft(char chTarget) {
  Delete(0, LeadingRun(c_str(), m_nLength, [chTarget](char c) { return c == chTarget; }));
  return *this;
}
CString& CString::TrimLeft(const char* pszTargets) {
  Delete(0, LeadingRun(c_str(), m_nLength, InSet(pszTargets)));
  return *this;
}
CString& CString::TrimRight() {
  if (m_pszData) SetLength(KeptAfterTrailing(m_pszData, m_nLength, IsWhite));
  return *this;
}
CString& CString::TrimRight(char chTarget) {
  if (m_pszData) SetLength(KeptAfterTrailing(m_pszData, m_nLength, [chTarget](char c) { return c == chTarget; }));
  return *this;
}
CString& CString::TrimRight(const char* pszTargets) {
  if (m_pszData) SetLength(KeptAfterTrailing(m_pszData, m_nLength, InSet(pszTargets)));
  return *this;
}
CString& CString::Trim() { return TrimRight().TrimLeft(); }
CString& CString::Trim(char chTarget) { return TrimRight(chTarget).TrimLeft(chTarget); }
CString& CString::Trim(const char* pszTargets) { return TrimRight(pszTargets).TrimLeft(pszTargets); }

// ---- case ------------------------------------------------------------------------

CString& CString::MakeUpper() {
  for (int i = 0, n; i < m_nLength; i += n) {
    n = CharLen(m_pszData, i, m_nLength);
    if (n == 1 && m_pszData[i] >= 'a' && m_pszData[i] <= 'z') m_pszData[i] = static_cast<char>(m_pszData[i] - 32);
  }
  return *this;
}

CString& CString::MakeLower() {
  for (int i = 0, n; i < m_nLength; i += n) {
    n = CharLen(m_pszData, i, m_nLength);
    if (n == 1) m_pszData[i] = FoldLower(m_pszData[i]);
  }
  return *this;
}
