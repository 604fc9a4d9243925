/*
 * Implements a byte string that shares its characters between copies and makes its own copy before
 * changing them. The characters follow a counted header; a count of -1 marks a buffer handed out
 * for direct writing, and empty strings can point at one static text that is neither counted nor
 * written. Reserve, SetLength, Assign and Append carry most changes, while edits that may read
 * from their own buffer build a new string and swap it in. Searches, trims and case changes walk
 * from the first byte, so that half of a two-byte character is not taken for a character.
 */
#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include "platform/mfc/afx.h"
#include "platform/user/resources.h"

namespace {

// The lead and trail ranges of GBK.
bool IsLead(unsigned char c) { return c >= 0x81 && c <= 0xFE; }
// Trail bytes overlap ASCII letters and signs such as the backslash (0x5C), so a byte's meaning
// depends on the one before it.
bool IsTrail(unsigned char c) { return c >= 0x40 && c <= 0xFE && c != 0x7F; }

// Bytes of the character at s[i]: a lead byte counts with a valid trail byte,
// a lone lead byte (bad or cut text) stands alone.
int CharLen(const char* s, int i, int len) {
  // The bytes 0x81 0x5C make one character of 2; 0x81 0x20 does not, as 0x20 is no trail byte. A
  // lead byte at the very end counts 1, so the walk never leaves the text.
  return (i + 1 < len && IsLead(static_cast<unsigned char>(s[i])) && IsTrail(static_cast<unsigned char>(s[i + 1])))
             ? 2
             : 1;
}

bool IsWhite(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Null counts as empty. The limit of INT_MAX - 1 leaves room for the terminator within an int.
int SafeLen(const char* psz) {
  if (!psz) return 0;
  size_t n = std::strlen(psz);
  if (n > static_cast<size_t>(INT_MAX - 1)) throw std::bad_alloc();
  return static_cast<int>(n);
}

// Compares as unsigned bytes and returns -1, 0 or 1. When one text begins the other, the shorter
// sorts first: "ab" before "abc".
int CompareBytes(const char* a, int na, const char* b, int nb) {
  int r = std::memcmp(a, b, static_cast<size_t>(std::min(na, nb)));
  if (r == 0) r = (na > nb) - (na < nb);
  return (r > 0) - (r < 0);
}

// Folds ASCII only, whatever the locale, so bytes above 0x7F stay as they are.
char FoldLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }

}  // namespace

// ---- storage ----------------------------------------------------------------

namespace {

// One allocation holds header, characters and terminator, so nAlloc does not include the
// terminator. The new block starts with one reference, owned by the caller.
CStringData* NewData(int nAlloc) {
  void* block = ::operator new(sizeof(CStringData) + static_cast<size_t>(nAlloc) + 1);
  auto* d = new (block) CStringData{{1}, 0, nAlloc};
  d->data()[0] = '\0';
  return d;
}

void FreeData(CStringData* d) noexcept {
  d->~CStringData();
  ::operator delete(static_cast<void*>(d));
}

}  // namespace

CString::CString(const CString& src) : CString() {
  CStringData* d = src.GetData();
  if (src.IsNil()) return;
  // Someone may still be writing through the pointer GetBuffer returned, and a shared block would
  // let those writes show in both strings.
  if (d->nRefs.load(std::memory_order_relaxed) < 0) {  // a buffer handed out is never shared
    Assign(src.m_pchData, d->nDataLength);
    return;
  }
  d->nRefs.fetch_add(1, std::memory_order_relaxed);
  m_pchData = src.m_pchData;
}

// Takes the characters and leaves src empty, with no count to change.
CString::CString(CString&& src) noexcept : CString() { Swap(src); }

CString::CString(const char* psz) : CString() {
  // A pointer value that fits in 16 bits is a resource number, not an address, and must not reach
  // strlen. If the resource is missing the string stays empty.
  if (psz && reinterpret_cast<uintptr_t>(psz) <= 0xFFFF) {  // MAKEINTRESOURCE
    LoadString(static_cast<UINT>(reinterpret_cast<uintptr_t>(psz)));
    return;
  }
  Assign(psz ? psz : "", SafeLen(psz));
}

CString::CString(const char* pch, int nLength) : CString() {
  if (pch && nLength > 0) Assign(pch, nLength);
}

CString::CString(char ch, int nRepeat) : CString() {
  if (nRepeat <= 0) return;
  // The string is still empty here, so this gives it a block of its own and the memset cannot
  // touch shared text.
  Reserve(nRepeat);
  std::memset(m_pchData, static_cast<unsigned char>(ch), static_cast<size_t>(nRepeat));
  SetLength(nRepeat);
}

CString::~CString() { Release(); }

// Gives up this string's share and leaves it empty. The one who takes the count from 1 to 0 frees
// the block; acquire-release order makes the other owners' earlier use of it finish first.
void CString::Release() noexcept {
  if (IsNil()) return;
  CStringData* d = GetData();
  // -1: a buffer handed out, which nobody shares.
  if (d->nRefs.load(std::memory_order_relaxed) < 0 || d->nRefs.fetch_sub(1, std::memory_order_acq_rel) == 1)
    FreeData(d);
  m_pchData = mfc_detail::g_stringNil.text;
}

void CString::Swap(CString& other) noexcept { std::swap(m_pchData, other.m_pchData); }

// Makes the block unshared and large enough for nLength characters while keeping the present text.
// Writers call it first. It may move the characters, so pointers taken before are no longer valid.
void CString::Reserve(int nLength) {
  if (nLength < 0 || nLength > INT_MAX - 1) throw std::bad_alloc();
  CStringData* d = GetData();
  // A count of -1 passes as well: a buffer handed out has one owner.
  const bool mine = !IsNil() && d->nRefs.load(std::memory_order_acquire) <= 1;
  if (mine && nLength <= d->nAllocLength) return;
  int alloc = nLength;
  if (mine) {  // growing: geometric steps keep repeated appends linear
    // Half as much again: a full block of 100 asked for 101 becomes 150. Above two thirds of
    // INT_MAX the sum would overflow, so the largest size is taken.
    int grown = d->nAllocLength > (INT_MAX - 1) / 3 * 2 ? INT_MAX - 1 : d->nAllocLength + d->nAllocLength / 2;
    alloc = std::max(alloc, grown);
  }
  // The present length is included because the whole old text is copied below, even when a smaller
  // nLength was asked for.
  alloc = std::max({alloc, d->nDataLength, 15});
  CStringData* fresh = NewData(alloc);
  std::memcpy(fresh->data(), m_pchData, static_cast<size_t>(d->nDataLength));
  fresh->nDataLength = d->nDataLength;
  fresh->data()[d->nDataLength] = '\0';
  // Only now may the old block go, since the copy above read from it.
  Release();
  m_pchData = fresh->data();
}

// Sets the length and the terminator without any check: the caller must own the block and have
// reserved nLength characters.
void CString::SetLength(int nLength) {
  // The static empty text is shared by all empty strings and must not be written.
  if (IsNil()) return;  // only ever 0 here
  GetData()->nDataLength = nLength;
  m_pchData[nLength] = '\0';
}

void CString::Assign(const char* pch, int nLength) {
  if (nLength <= 0) {
    Release();
    return;
  }
  CStringData* d = GetData();
  if (!IsNil() && d->nRefs.load(std::memory_order_acquire) <= 1 && nLength <= d->nAllocLength) {
    std::memmove(m_pchData, pch, static_cast<size_t>(nLength));  // pch may lie in this buffer
  } else {
    // The old block is released when fresh goes out of scope, after the copy, so pch may lie in it
    // here too.
    CString fresh;
    fresh.Reserve(nLength);
    std::memcpy(fresh.m_pchData, pch, static_cast<size_t>(nLength));
    Swap(fresh);
  }
  SetLength(nLength);
}

void CString::Append(const char* pch, int nLength) {
  if (nLength <= 0) return;
  const int length = GetLength();
  // Written as a subtraction because length + nLength could overflow before it was compared.
  if (nLength > INT_MAX - 1 - length) throw std::bad_alloc();
  const int total = length + nLength;
  CStringData* d = GetData();
  if (!IsNil() && d->nRefs.load(std::memory_order_acquire) <= 1 && total <= d->nAllocLength) {
    // The target begins at the old terminator, so appending a string to itself reads bytes that
    // are not overwritten.
    std::memmove(m_pchData + length, pch, static_cast<size_t>(nLength));
  } else {
    // The old characters stay alive until the copy is done: pch may lie in them.
    CString fresh;
    // Adds spare room for the next append: one character added to a full block of 15 reserves
    // max(16, 22) = 22.
    fresh.Reserve(std::max(total, IsNil() ? 0 : d->nAllocLength + d->nAllocLength / 2));
    std::memcpy(fresh.m_pchData, m_pchData, static_cast<size_t>(length));
    std::memcpy(fresh.m_pchData + length, pch, static_cast<size_t>(nLength));
    Swap(fresh);
  }
  SetLength(total);
}

CString& CString::operator=(const CString& src) {
  // Strings on the same block are already equal; this also covers self-assignment.
  if (m_pchData != src.m_pchData) {
    // The copy constructor decides between sharing and copying, and the old text is released with
    // the temporary.
    CString copy(src);
    Swap(copy);
  }
  return *this;
}

CString& CString::operator=(CString&& src) noexcept {
  if (this != &src) {
    // Empties src first; the old text of this string then dies with gone instead of passing to
    // src.
    CString gone(std::move(src));
    Swap(gone);
  }
  return *this;
}

CString& CString::operator=(const char* psz) {
  // psz may point into this string: Assign moves overlapping text correctly.
  Assign(psz ? psz : "", SafeLen(psz));
  return *this;
}

CString& CString::operator=(char ch) {
  Assign(&ch, 1);
  return *this;
}

CString& CString::operator+=(const CString& src) {
  Append(src.m_pchData, src.GetLength());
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

void CString::Empty() { Release(); }

char CString::GetAt(int nIndex) const { return (*this)[nIndex]; }

void CString::SetAt(int nIndex, char ch) {
  // An index outside the text is ignored, so the terminator cannot be overwritten.
  if (nIndex < 0 || nIndex >= GetLength()) return;
  // Must come before the write, or strings sharing the block would change too.
  MakeUnique();
  m_pchData[nIndex] = ch;
}

BOOL CString::LoadString(UINT nID) {
  // Resource strings are short; grow until the whole text fits.
  for (int size = 256;; size *= 4) {
    CString text;
    // size counts the terminator, the buffer length does not.
    char* p = text.GetBuffer(size - 1);
    const int n = ::LoadStringA(nullptr, nID, p, size);
    text.ReleaseBuffer(n);
    // In the first round up to 253 characters are surely whole; 254 or 255 may be a cut text, so
    // the next round tries 1024. The second test ends the loop at the first size above 1 MiB.
    if (n < size - 2 || size > (1 << 20)) {  // a GBK cut may stop one byte short of a full buffer
      // Also done when nothing was loaded: the old text is then replaced by an empty one and the
      // result is FALSE.
      Swap(text);
      return n > 0;
    }
  }
}

// ---- buffers ---------------------------------------------------------------

char* CString::GetBuffer() { return GetBuffer(GetLength()); }

// Hands out a writable buffer of at least nMinBufLength characters plus terminator, with the
// present text in it. The length is not updated by writes; ReleaseBuffer must follow to set it.
char* CString::GetBuffer(int nMinBufLength) {
  Reserve(std::max({nMinBufLength, GetLength(), 0}));
  if (IsNil()) Reserve(15);  // an empty string still gets characters of its own
  // From here on copies of this string duplicate the characters instead of sharing them, until
  // ReleaseBuffer restores the count.
  GetData()->nRefs.store(-1, std::memory_order_relaxed);
  return m_pchData;
}

char* CString::GetBufferSetLength(int nNewLength) {
  nNewLength = std::max(nNewLength, 0);
  int old = GetLength();
  char* p = GetBuffer(nNewLength);
  // Growing exposes bytes that were never written, so they are cleared.
  if (nNewLength > old) std::memset(p + old, 0, static_cast<size_t>(nNewLength - old));
  SetLength(nNewLength);
  return p;
}

void CString::ReleaseBuffer(int nNewLength) {
  if (IsNil()) return;
  CStringData* d = GetData();
  // A string that was not handed out may still be shared: write on its own copy.
  if (d->nRefs.load(std::memory_order_acquire) > 1) {
    MakeUnique();
    d = GetData();
  }
  // Makes the block shareable again. Pointers from GetBuffer must not be written through after
  // this.
  d->nRefs.store(1, std::memory_order_relaxed);
  // The caller may have filled the whole buffer without a terminator.
  if (nNewLength < 0) nNewLength = static_cast<int>(strnlen(m_pchData, static_cast<size_t>(d->nAllocLength)));
  // A length beyond the capacity is cut, so the terminator stays inside the block.
  SetLength(std::min(nNewLength, d->nAllocLength));
}

// ---- comparison --------------------------------------------------------------

int CString::Compare(const char* psz) const {
  // Null compares as an empty string.
  return CompareBytes(m_pchData, GetLength(), psz ? psz : "", SafeLen(psz));
}

int CString::CompareNoCase(const char* psz) const {
  const char* a = m_pchData;
  const char* b = psz ? psz : "";
  int na = GetLength(), nb = SafeLen(psz);
  for (int i = 0; i < na && i < nb;) {
    // While both texts agree their characters start at the same bytes, so
    // this text's boundaries decide which bytes are trail bytes.
    int n = CharLen(a, i, na);
    for (int k = 0; k < n; ++k, ++i) {
      if (i >= nb) break;
      // Two-byte characters are compared as they are: the trail bytes 0x41 and 0x61 belong to
      // different characters, though as letters they would match.
      char x = n == 1 ? FoldLower(a[i]) : a[i];
      char y = n == 1 ? FoldLower(b[i]) : b[i];
      if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y) ? -1 : 1;
    }
  }
  // Reached when one text begins the other, also when the other ends inside a two-byte character;
  // the longer one is greater.
  return (na > nb) - (na < nb);
}

bool operator==(const CString& a, const CString& b) {
  // Uses the stored lengths, so text behind an embedded NUL is compared too.
  return a.GetLength() == b.GetLength() &&
         std::memcmp(a.GetString(), b.GetString(), static_cast<size_t>(a.GetLength())) == 0;
}
// The right side ends at its first NUL, so a string with an embedded NUL is not equal to the text
// before it.
bool operator==(const CString& a, const char* b) { return a.Compare(b) == 0; }

namespace {
int Cmp(const CString& a, const CString& b) {
  return CompareBytes(a.GetString(), a.GetLength(), b.GetString(), b.GetLength());
}
}  // namespace

bool operator<(const CString& a, const CString& b) { return Cmp(a, b) < 0; }
bool operator<(const CString& a, const char* b) { return a.Compare(b) < 0; }
// Compare belongs to the string on the right, so the test is turned round: a < b holds when b > a.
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
// Allocates once for the joined length and leaves both sources alone. Passing the length to
// ReleaseBuffer keeps embedded NULs, where measuring would stop at the first.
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
  return Concat(a.m_pchData, a.GetLength(), b.m_pchData, b.GetLength());
}
CString operator+(const CString& a, const char* b) { return Concat(a.m_pchData, a.GetLength(), b ? b : "", SafeLen(b)); }
CString operator+(const char* a, const CString& b) { return Concat(a ? a : "", SafeLen(a), b.m_pchData, b.GetLength()); }
CString operator+(const CString& a, char b) { return Concat(a.m_pchData, a.GetLength(), &b, 1); }
CString operator+(char a, const CString& b) { return Concat(&a, 1, b.m_pchData, b.GetLength()); }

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
  // A first pass only measures. It runs on a copy because reading the arguments uses up the list,
  // which the second pass needs from its start.
  int n = std::vsnprintf(nullptr, 0, pszFormat, probe);
  va_end(probe);
  CString out;  // arguments may point into this string: build aside, then swap
  // An empty result or a formatting error leaves out empty, and the swap then empties this string.
  if (n > 0) {
    char* p = out.GetBuffer(n);
    std::vsnprintf(p, static_cast<size_t>(n) + 1, pszFormat, args);
    out.ReleaseBuffer(n);
  }
  Swap(out);
}

// ---- substrings ----------------------------------------------------------------

CString CString::Mid(int nFirst) const { return Mid(nFirst, GetLength()); }

CString CString::Mid(int nFirst, int nCount) const {
  // Positions are bytes and are forced into range: on "abcdef" a start of 4 with count 5 gives
  // "ef", and a negative start becomes 0. The start is clamped first, as the limit for the count
  // depends on it.
  nFirst = std::clamp(nFirst, 0, GetLength());
  nCount = std::clamp(nCount, 0, GetLength() - nFirst);
  return CString(m_pchData + nFirst, nCount);
}

CString CString::Left(int nCount) const { return CString(m_pchData, std::clamp(nCount, 0, GetLength())); }

CString CString::Right(int nCount) const {
  nCount = std::clamp(nCount, 0, GetLength());
  // The last 2 bytes of "abcdef" start at 6 - 2 = 4.
  return CString(m_pchData + GetLength() - nCount, nCount);
}

// ---- searching ------------------------------------------------------------------

int CString::Find(char ch, int nStart) const {
  if (nStart < 0 || nStart >= GetLength()) return -1;
  const char* s = m_pchData;
  // Walks from the beginning even when nStart is larger, since character boundaries are known only
  // from there. In 0x81 0x5C a search for the backslash finds nothing.
  for (int i = 0, n; i < GetLength(); i += n) {
    n = CharLen(s, i, GetLength());
    if (i >= nStart && n == 1 && s[i] == ch) return i;
  }
  return -1;
}

int CString::Find(const char* pszSub, int nStart) const {
  if (!pszSub || nStart < 0 || nStart > GetLength()) return -1;
  int sub = SafeLen(pszSub);
  // An empty text is found at nStart, which may equal the length.
  if (sub == 0) return nStart;
  const char* s = m_pchData;
  for (int i = 0, n; i + sub <= GetLength(); i += n) {
    n = CharLen(s, i, GetLength());
    // Matches are accepted only where a character begins, so a text cannot match from a trail byte
    // on.
    if (i >= nStart && std::memcmp(s + i, pszSub, static_cast<size_t>(sub)) == 0) return i;
  }
  return -1;
}

int CString::ReverseFind(char ch) const {
  const char* s = m_pchData;
  // Searched forwards, keeping the latest hit: from the end one cannot tell a trail byte from a
  // character of its own.
  int found = -1;
  for (int i = 0, n; i < GetLength(); i += n) {
    n = CharLen(s, i, GetLength());
    if (n == 1 && s[i] == ch) found = i;
  }
  return found;
}

// ---- editing ---------------------------------------------------------------------

int CString::Replace(char chOld, char chNew) {
  // Nothing to change means no private copy, so the block stays shared.
  if (chOld == chNew || Find(chOld) < 0) return 0;
  MakeUnique();
  int count = 0;
  for (int i = 0, n; i < GetLength(); i += n) {
    n = CharLen(m_pchData, i, GetLength());
    if (n == 1 && m_pchData[i] == chOld) {
      m_pchData[i] = chNew;
      ++count;
    }
  }
  return count;
}

int CString::Replace(const char* pszOld, const char* pszNew) {
  int nOld = SafeLen(pszOld);
  if (nOld == 0 || GetLength() == 0) return 0;
  if (!pszNew) pszNew = "";
  int nNew = SafeLen(pszNew);
  CString out;  // built aside: either text may lie in this buffer
  int count = 0, copied = 0;
  const char* s = m_pchData;
  for (int i = 0; i < GetLength();) {
    if (i + nOld <= GetLength() && std::memcmp(s + i, pszOld, static_cast<size_t>(nOld)) == 0) {
      // Adds the untouched stretch since the last match, then the new text. For "a,b,c" with ","
      // to "--", matches at 1 and 3 add "a--" and "b--", and the tail "c" completes "a--b--c". The
      // new text is not searched again.
      out.Append(s + copied, i - copied);
      out.Append(pszNew, nNew);
      i += nOld;
      copied = i;
      ++count;
    } else {
      i += CharLen(s, i, GetLength());
    }
  }
  // The string keeps its block, and any sharing, when nothing matched.
  if (count == 0) return 0;
  out.Append(s + copied, GetLength() - copied);
  Swap(out);
  return count;
}

int CString::Remove(char ch) {
  if (Find(ch) < 0) return 0;
  MakeUnique();
  int w = 0;
  for (int i = 0, n; i < GetLength(); i += n) {
    n = CharLen(m_pchData, i, GetLength());
    if (n == 1 && m_pchData[i] == ch) continue;
    // Closes the gaps in place: w never passes i, so bytes not yet read stay intact. "a-b-"
    // without '-' ends with w = 2 and returns 2.
    for (int k = 0; k < n; ++k) m_pchData[w++] = m_pchData[i + k];
  }
  int removed = GetLength() - w;
  SetLength(w);
  return removed;
}

int CString::Insert(int nIndex, char ch) { return InsertBytes(nIndex, &ch, 1); }

int CString::Insert(int nIndex, const char* psz) { return InsertBytes(nIndex, psz, SafeLen(psz)); }

int CString::InsertBytes(int nIndex, const char* pch, int n) {
  if (n <= 0) return GetLength();
  if (n > INT_MAX - 1 - GetLength()) throw std::bad_alloc();
  // An index below 0 inserts at the front, one past the end appends.
  nIndex = std::clamp(nIndex, 0, GetLength());
  CString out;  // pch may lie in this buffer
  // Reserving the final size lets the three appends below run without another allocation.
  out.Reserve(GetLength() + n);
  out.Append(m_pchData, nIndex);
  out.Append(pch, n);
  out.Append(m_pchData + nIndex, GetLength() - nIndex);
  Swap(out);
  return GetLength();
}

int CString::Delete(int nIndex, int nCount) {
  nIndex = std::max(nIndex, 0);
  // Returns before MakeUnique, so a trim that finds nothing to strip does not copy a shared text.
  if (nIndex >= GetLength() || nCount <= 0) return GetLength();
  nCount = std::min(nCount, GetLength() - nIndex);
  MakeUnique();
  // Only the tail moves: deleting 3 bytes at 2 from "abcdef" moves "f" to index 2, and SetLength
  // then ends the text as "abf".
  std::memmove(m_pchData + nIndex, m_pchData + nIndex + nCount, static_cast<size_t>(GetLength() - nIndex - nCount));
  SetLength(GetLength() - nCount);
  return GetLength();
}

// ---- trimming --------------------------------------------------------------------

namespace {

// Counts the leading characters to strip. A two-byte character ends the run whatever its bytes
// are.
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
    // Moves the mark to the end of each character that stays, so only the last run of stripped
    // ones lies beyond it: "ab c" with two spaces behind it keeps 4.
    if (n == 2 || !strip(s[i])) keep = i + n;
  }
  return keep;
}

auto InSet(const char* set) {
  // strchr also finds the terminator of the set, so NUL is excluded by hand. A null set strips
  // nothing. The set must outlive the returned function, which holds just the pointer.
  return [set](char c) { return set && c != '\0' && std::strchr(set, c) != nullptr; };
}

}  // namespace

CString& CString::TrimLeft() {
  Delete(0, LeadingRun(m_pchData, GetLength(), IsWhite));
  return *this;
}
CString& CString::TrimLeft(char chTarget) {
  Delete(0, LeadingRun(m_pchData, GetLength(), [chTarget](char c) { return c == chTarget; }));
  return *this;
}
CString& CString::TrimLeft(const char* pszTargets) {
  Delete(0, LeadingRun(m_pchData, GetLength(), InSet(pszTargets)));
  return *this;
}
CString& CString::TrimRight() {
  Truncate(KeptAfterTrailing(m_pchData, GetLength(), IsWhite));
  return *this;
}
CString& CString::TrimRight(char chTarget) {
  Truncate(KeptAfterTrailing(m_pchData, GetLength(), [chTarget](char c) { return c == chTarget; }));
  return *this;
}
CString& CString::TrimRight(const char* pszTargets) {
  Truncate(KeptAfterTrailing(m_pchData, GetLength(), InSet(pszTargets)));
  return *this;
}
// The end goes first, so that TrimLeft has fewer bytes to move.
CString& CString::Trim() { return TrimRight().TrimLeft(); }
CString& CString::Trim(char chTarget) { return TrimRight(chTarget).TrimLeft(chTarget); }
CString& CString::Trim(const char* pszTargets) { return TrimRight(pszTargets).TrimLeft(pszTargets); }

// ---- case ------------------------------------------------------------------------

CString& CString::MakeUpper() {
  MakeUnique();
  for (int i = 0, n; i < GetLength(); i += n) {
    n = CharLen(m_pchData, i, GetLength());
    // Only single ASCII letters change; a trail byte between 0x61 and 0x7A looks like one, and
    // altering it would give another character.
    if (n == 1 && m_pchData[i] >= 'a' && m_pchData[i] <= 'z') m_pchData[i] = static_cast<char>(m_pchData[i] - 32);
  }
  return *this;
}

CString& CString::MakeLower() {
  MakeUnique();
  for (int i = 0, n; i < GetLength(); i += n) {
    n = CharLen(m_pchData, i, GetLength());
    // Two-byte characters are skipped for the same reason: their trail bytes may look like
    // capitals.
    if (n == 1) m_pchData[i] = FoldLower(m_pchData[i]);
  }
  return *this;
}
