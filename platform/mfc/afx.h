// The window-free core of the MFC substitute: CObject, CString, the geometry
// classes and CFile/CStdioFile. Nothing here needs a window, a thread or any
// global state, so all of it works during static construction.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <type_traits>

#include "platform/types.h"

class CObject;

// What a class of the tree knows about itself at run time: its name, its base
// and, for classes made by name (panes, documents, frames), how to make one.
// Instances are constant-initialised, so they work during static construction.
struct CRuntimeClass {
  LPCSTR m_lpszClassName;
  int m_nObjectSize;
  UINT m_wSchema;                            // 0xFFFF: not serialisable
  CObject* (*m_pfnCreateObject)();           // null: not creatable by class
  CRuntimeClass* (*m_pfnGetBaseClass)();  // null only for CObject

  // A new object of the class, or null when the class is not creatable.
  CObject* CreateObject() const;
  BOOL IsDerivedFrom(const CRuntimeClass* pBaseClass) const;
};

// Base of the MFC class tree: a virtual destructor, run-time class
// information and no copying.
class CObject {
 public:
  virtual ~CObject() = default;
  CObject(const CObject&) = delete;
  CObject& operator=(const CObject&) = delete;

  virtual CRuntimeClass* GetRuntimeClass() const;
  BOOL IsKindOf(const CRuntimeClass* pClass) const;

  static CRuntimeClass classCObject;
  static CRuntimeClass* GetThisClass() { return &classCObject; }

 protected:
  CObject() = default;
};

// Base of the exceptions thrown by pointer; Delete frees one that was caught.
class CException : public CObject {
 public:
  void Delete() { delete this; }

 protected:
  CException() = default;
};

// The run-time class of a class that declares one.
#define RUNTIME_CLASS(class_name) (class_name::GetThisClass())

// In the class body: run-time class information (IsKindOf).
#define DECLARE_DYNAMIC(class_name)                                                               \
 public:                                                                                          \
  static CRuntimeClass class##class_name;                                                         \
  static CRuntimeClass* GetThisClass() { return &class##class_name; }                             \
  CRuntimeClass* GetRuntimeClass() const override;

// As DECLARE_DYNAMIC, and the class can be made by RUNTIME_CLASS(...)->CreateObject().
#define DECLARE_DYNCREATE(class_name) \
  DECLARE_DYNAMIC(class_name)         \
  static CObject* CreateObject();

#define MJ_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, pfnNew)                                 \
  CRuntimeClass class_name::class##class_name = {#class_name, static_cast<int>(sizeof(class_name)), 0xFFFF, \
                                                 pfnNew, &base_class_name::GetThisClass};                \
  CRuntimeClass* class_name::GetRuntimeClass() const { return class_name::GetThisClass(); }

#define IMPLEMENT_DYNAMIC(class_name, base_class_name) \
  MJ_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, nullptr)

#define IMPLEMENT_DYNCREATE(class_name, base_class_name)       \
  CObject* class_name::CreateObject() { return new class_name; } \
  MJ_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, &class_name::CreateObject)

// An opaque iterator of lists and maps.
struct POSITION__ {};
typedef POSITION__* POSITION;

// ---------------------------------------------------------------------------
// CString: a growable byte string holding GBK text. Lengths count bytes; the
// character-level operations (searching, trimming, case, replacing one
// character) treat a lead byte and its trail byte as one character, so a
// trail byte such as '\\', '|' or 'a' is never found, stripped or changed.
// The text is always NUL-terminated; embedded NULs are counted in the length.
//
// As MFC's, the object is one pointer to its characters, with the reference
// count and lengths in front of them: copies share the characters until one
// of them writes (counts are atomic, so copies may live on other threads).
// A buffer handed out by GetBuffer is never shared until ReleaseBuffer.

class CString;

// What sits in front of a CString's characters.
struct CStringData {
  std::atomic<int> nRefs;  // owners; -1 while a GetBuffer is out
  int nDataLength;         // bytes of text
  int nAllocLength;        // bytes usable before the terminator
  char* data() { return reinterpret_cast<char*>(this + 1); }
};

namespace mfc_detail {
// The one shared empty string, constant-initialised so CStrings work during
// static construction.
struct CStringNil {
  CStringData header;
  char text[4];
};
inline constinit CStringNil g_stringNil = {{{0}, 0, 0}, {}};

template <class T>
inline constexpr bool kIsCString = std::is_base_of_v<CString, std::remove_cvref_t<T>>;
template <class... A>
concept AnyCString = (kIsCString<A> || ...);
// What a variadic call receives for an argument: a CString's characters,
// anything else unchanged.
template <class T>
decltype(auto) VarArg(const T& a) {
  if constexpr (kIsCString<T>)
    return static_cast<const char*>(a.GetString());
  else
    return (a);
}
}  // namespace mfc_detail

class CString {
 public:
  CString() noexcept : m_pchData(mfc_detail::g_stringNil.text) {}
  CString(const CString& src);
  CString(CString&& src) noexcept;
  // NULL gives an empty string; MAKEINTRESOURCE(n) loads string resource n.
  CString(const char* psz);
  CString(const char* pch, int nLength);
  explicit CString(char ch, int nRepeat = 1);
  ~CString();

  CString& operator=(const CString& src);
  CString& operator=(CString&& src) noexcept;
  CString& operator=(const char* psz);
  CString& operator=(char ch);

  CString& operator+=(const CString& src);
  CString& operator+=(const char* psz);
  CString& operator+=(char ch);

  int GetLength() const { return GetData()->nDataLength; }
  BOOL IsEmpty() const { return GetLength() == 0; }
  void Empty();

  // Reading outside the text gives 0; writing outside it does nothing.
  char GetAt(int nIndex) const;
  void SetAt(int nIndex, char ch);
  // Any integer index (a template, so no built-in pointer subscript competes).
  template <class I, class = std::enable_if_t<std::is_integral_v<I>>>
  char operator[](I nIndex) const {
    long long i = static_cast<long long>(nIndex);
    return (i < 0 || i >= GetLength()) ? '\0' : m_pchData[i];
  }

  operator const char*() const { return m_pchData; }
  const char* GetString() const { return m_pchData; }

  // strcmp-like results; CompareNoCase folds ASCII letters only.
  int Compare(const char* psz) const;
  int CompareNoCase(const char* psz) const;

  // printf semantics; the arguments may point into this string. A CString
  // argument is passed as its characters, as MFC's one-pointer string is.
  void Format(const char* pszFormat, ...) __attribute__((format(printf, 2, 3)));
  template <class... A>
    requires mfc_detail::AnyCString<A...>
  void Format(const char* pszFormat, const A&... args) {
    Format(pszFormat, mfc_detail::VarArg(args)...);
  }
  void FormatV(const char* pszFormat, va_list args);

  // The string resource nID of the program; FALSE (and empty) when there is none.
  BOOL LoadString(UINT nID);

  // Byte positions, clamped to the text as MFC does.
  CString Left(int nCount) const;
  CString Mid(int nFirst) const;
  CString Mid(int nFirst, int nCount) const;
  CString Right(int nCount) const;

  // Positions of characters or substrings, -1 when absent.
  int Find(char ch, int nStart = 0) const;
  int Find(const char* pszSub, int nStart = 0) const;
  int ReverseFind(char ch) const;

  // Counts of replacements or removals.
  int Replace(char chOld, char chNew);
  int Replace(const char* pszOld, const char* pszNew);
  int Remove(char ch);
  // The new length.
  int Insert(int nIndex, char ch);
  int Insert(int nIndex, const char* psz);
  int Delete(int nIndex, int nCount = 1);

  // Without an argument these strip white space (blank, tab, CR, LF, VT, FF).
  CString& TrimLeft();
  CString& TrimLeft(char chTarget);
  CString& TrimLeft(const char* pszTargets);
  CString& TrimRight();
  CString& TrimRight(char chTarget);
  CString& TrimRight(const char* pszTargets);
  CString& Trim();
  CString& Trim(char chTarget);
  CString& Trim(const char* pszTargets);

  // ASCII letters only; double-byte characters are left alone.
  CString& MakeUpper();
  CString& MakeLower();

  // A writable buffer of at least nMinBufLength + 1 bytes holding the text,
  // this string's alone until ReleaseBuffer; ReleaseBuffer(-1) takes the
  // length up to the first NUL within the buffer.
  char* GetBuffer();
  char* GetBuffer(int nMinBufLength);
  char* GetBufferSetLength(int nNewLength);
  void ReleaseBuffer(int nNewLength = -1);
  int GetAllocLength() const { return GetData()->nAllocLength; }

  friend CString operator+(const CString& a, const CString& b);
  friend CString operator+(const CString& a, const char* b);
  friend CString operator+(const char* a, const CString& b);
  friend CString operator+(const CString& a, char b);
  friend CString operator+(char a, const CString& b);

 private:
  CStringData* GetData() const { return reinterpret_cast<CStringData*>(m_pchData) - 1; }
  bool IsNil() const { return m_pchData == mfc_detail::g_stringNil.text; }
  // Makes the characters this string's alone, with room for nLength bytes
  // plus the terminator, keeping the text.
  void Reserve(int nLength);
  void MakeUnique() {
    if (!IsNil()) Reserve(GetLength());
  }
  void Truncate(int nLength) {
    if (nLength == GetLength()) return;
    MakeUnique();
    SetLength(nLength);
  }
  void Release() noexcept;
  void Assign(const char* pch, int nLength);
  void Append(const char* pch, int nLength);
  int InsertBytes(int nIndex, const char* pch, int nLength);
  void SetLength(int nLength);  // on characters of its own
  void Swap(CString& other) noexcept;

  char* m_pchData;
};
static_assert(sizeof(CString) == sizeof(char*));
static_assert(offsetof(mfc_detail::CStringNil, text) == sizeof(CStringData));

// The C library's formatting calls with a CString argument: it is passed as
// its characters, as MFC code expects (std:: qualified calls are not covered).
template <class... A>
  requires mfc_detail::AnyCString<A...>
int printf(const char* format, const A&... args) {
  return ::printf(format, mfc_detail::VarArg(args)...);
}
template <class... A>
  requires mfc_detail::AnyCString<A...>
int fprintf(FILE* stream, const char* format, const A&... args) {
  return ::fprintf(stream, format, mfc_detail::VarArg(args)...);
}
template <class... A>
  requires mfc_detail::AnyCString<A...>
int sprintf(char* buffer, const char* format, const A&... args) {
  return ::sprintf(buffer, format, mfc_detail::VarArg(args)...);
}
template <class... A>
  requires mfc_detail::AnyCString<A...>
int snprintf(char* buffer, size_t size, const char* format, const A&... args) {
  return ::snprintf(buffer, size, format, mfc_detail::VarArg(args)...);
}

bool operator==(const CString& a, const CString& b);
bool operator==(const CString& a, const char* b);
bool operator<(const CString& a, const CString& b);
bool operator<(const CString& a, const char* b);
bool operator<(const char* a, const CString& b);
bool operator>(const CString& a, const CString& b);
bool operator>(const CString& a, const char* b);
bool operator>(const char* a, const CString& b);
bool operator<=(const CString& a, const CString& b);
bool operator<=(const CString& a, const char* b);
bool operator<=(const char* a, const CString& b);
bool operator>=(const CString& a, const CString& b);
bool operator>=(const CString& a, const char* b);
bool operator>=(const char* a, const CString& b);

// ---------------------------------------------------------------------------
// Geometry over the Windows records.
class CSize;
class CPoint;

class CSize : public SIZE {
 public:
  constexpr CSize() noexcept : SIZE{0, 0} {}
  constexpr CSize(int x, int y) noexcept : SIZE{x, y} {}
  constexpr CSize(SIZE s) noexcept : SIZE(s) {}
  constexpr explicit CSize(POINT p) noexcept : SIZE{p.x, p.y} {}

  // One symmetric operator, so C++20's rewritten != and reversed forms agree.
  friend bool operator==(const SIZE& a, const SIZE& b) { return a.cx == b.cx && a.cy == b.cy; }
  void operator+=(SIZE s) { cx += s.cx, cy += s.cy; }
  void operator-=(SIZE s) { cx -= s.cx, cy -= s.cy; }
  CSize operator+(SIZE s) const { return CSize(cx + s.cx, cy + s.cy); }
  CSize operator-(SIZE s) const { return CSize(cx - s.cx, cy - s.cy); }
  CSize operator-() const { return CSize(-cx, -cy); }
};

class CPoint : public POINT {
 public:
  constexpr CPoint() noexcept : POINT{0, 0} {}
  constexpr CPoint(int x0, int y0) noexcept : POINT{x0, y0} {}
  constexpr CPoint(POINT p) noexcept : POINT(p) {}
  constexpr explicit CPoint(SIZE s) noexcept : POINT{s.cx, s.cy} {}

  void Offset(int dx, int dy) { x += dx, y += dy; }
  void Offset(POINT p) { Offset(p.x, p.y); }
  void Offset(SIZE s) { Offset(s.cx, s.cy); }
  void SetPoint(int x0, int y0) { x = x0, y = y0; }

  operator LPPOINT() { return this; }

  friend bool operator==(const POINT& a, const POINT& b) { return a.x == b.x && a.y == b.y; }
  void operator+=(SIZE s) { Offset(s); }
  void operator-=(SIZE s) { Offset(-s.cx, -s.cy); }
  void operator+=(POINT p) { Offset(p); }
  void operator-=(POINT p) { Offset(-p.x, -p.y); }
  CPoint operator+(SIZE s) const { return CPoint(x + s.cx, y + s.cy); }
  CPoint operator-(SIZE s) const { return CPoint(x - s.cx, y - s.cy); }
  CPoint operator+(POINT p) const { return CPoint(x + p.x, y + p.y); }
  CSize operator-(POINT p) const { return CSize(x - p.x, y - p.y); }
  CPoint operator-() const { return CPoint(-x, -y); }
};

// Rectangles are half open: right and bottom lie outside. The corner getters
// return copies (const, so an attempt to assign through them does not compile).
class CRect : public RECT {
 public:
  constexpr CRect() noexcept : RECT{0, 0, 0, 0} {}
  constexpr CRect(int l, int t, int r, int b) noexcept : RECT{l, t, r, b} {}
  constexpr CRect(const RECT& rc) noexcept : RECT(rc) {}
  CRect(LPCRECT prc) noexcept : RECT(prc ? *prc : RECT{0, 0, 0, 0}) {}
  constexpr CRect(POINT topLeft, SIZE size) noexcept
      : RECT{topLeft.x, topLeft.y, topLeft.x + size.cx, topLeft.y + size.cy} {}
  constexpr CRect(POINT topLeft, POINT bottomRight) noexcept
      : RECT{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y} {}

  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  CSize Size() const { return CSize(Width(), Height()); }
  const CPoint TopLeft() const { return CPoint(left, top); }
  const CPoint BottomRight() const { return CPoint(right, bottom); }
  // Halves round toward zero.
  CPoint CenterPoint() const { return CPoint((left + right) / 2, (top + bottom) / 2); }

  operator LPRECT() { return this; }
  operator LPCRECT() const { return this; }

  BOOL IsRectEmpty() const { return ::IsRectEmpty(this); }
  BOOL IsRectNull() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
  BOOL PtInRect(POINT pt) const { return ::PtInRect(this, pt); }
  BOOL EqualRect(LPCRECT prc) const { return ::EqualRect(this, prc); }

  void SetRect(int l, int t, int r, int b) { ::SetRect(this, l, t, r, b); }
  void SetRect(POINT topLeft, POINT bottomRight) { SetRect(topLeft.x, topLeft.y, bottomRight.x, bottomRight.y); }
  void SetRectEmpty() { ::SetRectEmpty(this); }
  void CopyRect(LPCRECT prc) { ::CopyRect(this, prc); }

  void InflateRect(int x, int y) { ::InflateRect(this, x, y); }
  void InflateRect(SIZE s) { InflateRect(s.cx, s.cy); }
  void InflateRect(LPCRECT prc);  // each side outwards by the matching field
  void InflateRect(int l, int t, int r, int b);
  void DeflateRect(int x, int y) { ::InflateRect(this, -x, -y); }
  void DeflateRect(SIZE s) { DeflateRect(s.cx, s.cy); }
  void DeflateRect(LPCRECT prc);
  void DeflateRect(int l, int t, int r, int b);

  void OffsetRect(int x, int y) { ::OffsetRect(this, x, y); }
  void OffsetRect(POINT p) { OffsetRect(p.x, p.y); }
  void OffsetRect(SIZE s) { OffsetRect(s.cx, s.cy); }
  void NormalizeRect();

  BOOL IntersectRect(LPCRECT a, LPCRECT b) { return ::IntersectRect(this, a, b); }
  BOOL UnionRect(LPCRECT a, LPCRECT b) { return ::UnionRect(this, a, b); }

  CRect& operator=(const RECT& rc) {
    RECT::operator=(rc);
    return *this;
  }
  friend bool operator==(const RECT& a, const RECT& b) { return ::EqualRect(&a, &b); }
  void operator+=(POINT p) { OffsetRect(p); }
  void operator+=(SIZE s) { OffsetRect(s); }
  void operator+=(LPCRECT prc) { InflateRect(prc); }
  void operator-=(POINT p) { OffsetRect(-p.x, -p.y); }
  void operator-=(SIZE s) { OffsetRect(-s.cx, -s.cy); }
  void operator-=(LPCRECT prc) { DeflateRect(prc); }
  void operator&=(const RECT& rc) { ::IntersectRect(this, CRect(*this), &rc); }
  void operator|=(const RECT& rc) { ::UnionRect(this, CRect(*this), &rc); }
  CRect operator+(POINT p) const;
  CRect operator+(SIZE s) const;
  CRect operator+(LPCRECT prc) const;
  CRect operator-(POINT p) const;
  CRect operator-(SIZE s) const;
  CRect operator-(LPCRECT prc) const;
  // Without this, rect - rect would also match pointer subtraction.
  CRect operator-(const RECT& rc) const { return *this - &rc; }
  CRect operator&(const RECT& rc) const;
  CRect operator|(const RECT& rc) const;
};

// ---------------------------------------------------------------------------
// CFile: a file opened through the path mapper. Failures are returned, never
// thrown: Open gives FALSE, Read the bytes it got, Write FALSE, Seek all ones.
class CFile : public CObject {
 public:
  enum OpenFlags : UINT {
    modeRead = 0x0000,
    modeWrite = 0x0001,
    modeReadWrite = 0x0002,
    shareCompat = 0x0000,
    shareExclusive = 0x0010,
    shareDenyWrite = 0x0020,
    shareDenyRead = 0x0030,
    shareDenyNone = 0x0040,
    modeNoInherit = 0x0080,
    modeCreate = 0x1000,
    modeNoTruncate = 0x2000,
    typeText = 0x4000,
    typeBinary = 0x8000,
  };
  enum SeekPosition : UINT { begin = 0, current = 1, end = 2 };

  CFile() = default;
  ~CFile() override;

  // Share flags are accepted and have no effect; a folder never opens.
  virtual BOOL Open(LPCTSTR lpszFileName, UINT nOpenFlags);
  virtual UINT Read(void* lpBuf, UINT nCount);
  virtual BOOL Write(const void* lpBuf, UINT nCount);
  virtual ULONGLONG Seek(LONGLONG lOff, UINT nFrom);
  ULONGLONG SeekToEnd() { return Seek(0, end); }
  void SeekToBegin() { Seek(0, begin); }
  virtual ULONGLONG GetLength() const;
  virtual ULONGLONG GetPosition() const;
  virtual void Flush();
  virtual void Close();
  BOOL IsOpen() const { return m_fd >= 0; }
  const CString& GetFilePath() const { return m_strFileName; }

 protected:
  // open(2) flags for the MFC flags; -1 when they make no sense.
  static int PosixFlags(UINT nOpenFlags);
  BOOL OpenFd(LPCTSTR lpszFileName, UINT nOpenFlags);

  int m_fd = -1;
  CString m_strFileName;
};

// CStdioFile: a buffered CFile with line reading. Line reading accepts CR LF
// and LF endings; in text mode (the default) the buffer form turns CR LF into
// LF, as the C runtime does. Other reads and writes never translate.
class CStdioFile : public CFile {
 public:
  CStdioFile() = default;
  ~CStdioFile() override;

  BOOL Open(LPCTSTR lpszFileName, UINT nOpenFlags) override;
  UINT Read(void* lpBuf, UINT nCount) override;
  BOOL Write(const void* lpBuf, UINT nCount) override;
  ULONGLONG Seek(LONGLONG lOff, UINT nFrom) override;
  ULONGLONG GetLength() const override;
  ULONGLONG GetPosition() const override;
  void Flush() override;
  void Close() override;

  // The next line without its ending; FALSE at the end of the file.
  BOOL ReadString(CString& rString);
  // fgets: at most nMax - 1 bytes, the line feed kept; NULL at the end.
  LPTSTR ReadString(LPTSTR lpsz, UINT nMax);
  BOOL WriteString(LPCTSTR lpsz);

  FILE* m_pStream = nullptr;

 private:
  int GetChar();  // the next byte, CR LF folded in text mode; EOF at the end
  bool m_bText = true;
};
