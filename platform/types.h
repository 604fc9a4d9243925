// Windows scalar types, handles, shared records and small inline helpers with
// their Windows widths on LP64 (never `long`), so wire and file layouts keep
// their sizes. Every constant keeps its Windows value.
#pragma once

#include <cstddef>
#include <cstdint>

// ---- scalars -------------------------------------------------------------
typedef int32_t BOOL;
typedef int32_t INT;
typedef int32_t LONG;
typedef int32_t HRESULT;
typedef uint32_t UINT;
typedef uint32_t DWORD;
typedef uint32_t ULONG;
typedef uint32_t COLORREF;  // 0x00BBGGRR
typedef uint16_t WORD;
typedef int16_t SHORT;
typedef uint16_t USHORT;
typedef uint8_t BYTE;
typedef uint8_t UCHAR;
typedef char CHAR;
// wchar_t is 32 bits on most LP64 systems, so char16_t keeps the two-byte units that Windows
// strings are made of.
typedef char16_t WCHAR;  // UTF-16
typedef char16_t OLECHAR;
typedef int64_t LONGLONG;
typedef uint64_t ULONGLONG;
typedef uintptr_t WPARAM;
typedef uintptr_t UINT_PTR;
typedef uintptr_t ULONG_PTR;
typedef uintptr_t DWORD_PTR;
typedef uintptr_t SIZE_T;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;
typedef intptr_t LONG_PTR;
typedef intptr_t INT_PTR;
typedef float FLOAT;
typedef void VOID;
typedef void* PVOID;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef char* LPSTR;
typedef const char* LPCSTR;
typedef char* PSTR;
typedef const char* PCSTR;
typedef char TCHAR;
typedef char* LPTSTR;
typedef const char* LPCTSTR;
typedef WCHAR* LPWSTR;
typedef const WCHAR* LPCWSTR;
typedef BYTE* LPBYTE;
typedef BYTE* PBYTE;
typedef DWORD* LPDWORD;
typedef DWORD* PDWORD;
typedef DWORD_PTR* PDWORD_PTR;
typedef LONG* PLONG;
typedef LONG* LPLONG;
typedef BOOL* LPBOOL;
typedef INT* LPINT;
typedef WORD* LPWORD;
typedef ULONG* PULONG;
typedef UINT* PUINT;
typedef WORD ATOM;
typedef DWORD LCID;
typedef WCHAR* BSTR;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

// ---- handles: pointer-sized, one type per kind ---------------------------
#define MJ_DECLARE_HANDLE(name) \
  struct name##__ {             \
    int unused;                 \
  };                            \
  typedef struct name##__* name

typedef void* HANDLE;
typedef HANDLE* LPHANDLE;
// Each kind is a pointer to its own struct, so passing an HDC where an HWND is expected fails to
// compile. The aliases made of void* accept any of them, but need a cast on the way back.
MJ_DECLARE_HANDLE(HWND);
MJ_DECLARE_HANDLE(HINSTANCE);
MJ_DECLARE_HANDLE(HDC);
MJ_DECLARE_HANDLE(HBITMAP);
MJ_DECLARE_HANDLE(HBRUSH);
MJ_DECLARE_HANDLE(HPEN);
MJ_DECLARE_HANDLE(HFONT);
MJ_DECLARE_HANDLE(HRGN);
MJ_DECLARE_HANDLE(HICON);
MJ_DECLARE_HANDLE(HMENU);
MJ_DECLARE_HANDLE(HKEY);
MJ_DECLARE_HANDLE(HRSRC);
MJ_DECLARE_HANDLE(HPALETTE);
MJ_DECLARE_HANDLE(HIMAGELIST);
MJ_DECLARE_HANDLE(HDWP);
typedef HINSTANCE HMODULE;
typedef HICON HCURSOR;
typedef void* HGDIOBJ;
typedef HANDLE HGLOBAL;
typedef HANDLE HLOCAL;

// All bits set, so a test against null does not catch it.
#define INVALID_HANDLE_VALUE ((HANDLE)(intptr_t)-1)

#ifndef CALLBACK
#define CALLBACK
#endif
#ifndef WINAPI
#define WINAPI
#endif
#ifndef APIENTRY
#define APIENTRY
#endif
#ifndef STDMETHODCALLTYPE
#define STDMETHODCALLTYPE
#endif

// ---- geometry ------------------------------------------------------------
struct RECT {
  // wnd_util.cpp reads left/top and right/bottom as two POINTs through a cast, so the order and
  // the LONG type must match POINT. Width is right - left, with right and bottom just outside: 10
  // to 30 is 20 wide.
  LONG left, top, right, bottom;
};
typedef RECT* LPRECT;
typedef const RECT* LPCRECT;
struct POINT {
  LONG x, y;
};
typedef POINT* LPPOINT;
struct SIZE {
  LONG cx, cy;
};
typedef SIZE* LPSIZE;
struct POINTS {
  SHORT x, y;
};

// ---- time ----------------------------------------------------------------
struct SYSTEMTIME {
  WORD wYear, wMonth, wDayOfWeek, wDay, wHour, wMinute, wSecond, wMilliseconds;
};
typedef SYSTEMTIME* LPSYSTEMTIME;
struct FILETIME {
  // A 64-bit count of 100 ns ticks split into two DWORDs. Combine them by shifting; the struct is
  // only 4-byte aligned, so casting its address to a 64-bit pointer may misalign.
  DWORD dwLowDateTime, dwHighDateTime;
};

// ---- bitmaps (the image library needs only these two) ---------------------
#pragma pack(push, 2)
struct BITMAPFILEHEADER {
  // Without pack(2) two padding bytes would follow this field and the header would take 16 bytes
  // instead of the 14 it has in a BMP file.
  WORD bfType;
  DWORD bfSize;
  WORD bfReserved1;
  WORD bfReserved2;
  DWORD bfOffBits;
};
#pragma pack(pop)
static_assert(sizeof(BITMAPFILEHEADER) == 14);

struct BITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  // Positive means the rows are stored bottom-up, negative top-down, so use the absolute value for
  // a row count.
  LONG biHeight;
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);
typedef BITMAPINFOHEADER* LPBITMAPINFOHEADER;

struct RGBQUAD {
  // Blue comes first in memory, while COLORREF keeps red in its low byte; copying one onto the
  // other swaps red and blue.
  BYTE rgbBlue, rgbGreen, rgbRed, rgbReserved;
};
static_assert(sizeof(RGBQUAD) == 4);

struct RGBTRIPLE {
  BYTE rgbtBlue, rgbtGreen, rgbtRed;
};

struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  // Stands for a table whose real length depends on the bitmap. Allocate for the actual count: 256
  // colours take 40 + 256 * 4 = 1064 bytes.
  RGBQUAD bmiColors[1];
};
typedef BITMAPINFO* LPBITMAPINFO;

enum : DWORD { BI_RGB = 0, BI_RLE8 = 1, BI_RLE4 = 2, BI_BITFIELDS = 3, BI_JPEG = 4, BI_PNG = 5 };

// ---- identifiers -------------------------------------------------------------
struct GUID {
  DWORD Data1;
  WORD Data2;
  WORD Data3;
  BYTE Data4[8];
};
static_assert(sizeof(GUID) == 16);
typedef GUID UUID;

// ---- COM result codes ----------------------------------------------------
constexpr HRESULT S_OK = 0;
// Non-negative, so SUCCEEDED is true for it; compare with S_OK where the difference counts.
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_ACCESSDENIED = static_cast<HRESULT>(0x80070005u);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
inline bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
inline bool FAILED(HRESULT hr) { return hr < 0; }

// ---- small helpers (functions, never macros) -----------------------------
inline WORD LOWORD(uintptr_t v) { return static_cast<WORD>(v & 0xFFFF); }
inline WORD HIWORD(uintptr_t v) { return static_cast<WORD>((v >> 16) & 0xFFFF); }
inline BYTE LOBYTE(uintptr_t v) { return static_cast<BYTE>(v & 0xFF); }
inline BYTE HIBYTE(uintptr_t v) { return static_cast<BYTE>((v >> 8) & 0xFF); }
// hi is widened to DWORD before the shift because a WORD promotes to signed int, where 0x8000 <<
// 16 would not fit. MAKELONG(0x5678, 0x1234) is 0x12345678.
inline DWORD MAKELONG(WORD lo, WORD hi) { return static_cast<DWORD>(lo) | (static_cast<DWORD>(hi) << 16); }
inline WORD MAKEWORD(BYTE lo, BYTE hi) { return static_cast<WORD>(lo | (hi << 8)); }
// Passes through an unsigned 32-bit DWORD, so the upper half stays zero: two words of 0xFFFF give
// 0xFFFFFFFF, not -1.
inline LPARAM MAKELPARAM(WORD lo, WORD hi) { return static_cast<LPARAM>(MAKELONG(lo, hi)); }
inline WPARAM MAKEWPARAM(WORD lo, WORD hi) { return static_cast<WPARAM>(MAKELONG(lo, hi)); }
inline LRESULT MAKELRESULT(WORD lo, WORD hi) { return static_cast<LRESULT>(MAKELONG(lo, hi)); }
// Signed client coordinates packed in lParam.
inline int GET_X_LPARAM(LPARAM lp) { return static_cast<SHORT>(LOWORD(static_cast<uintptr_t>(lp))); }
// The SHORT cast restores the sign: a high word of 0xFFF6 gives -10, a point above the client
// area.
inline int GET_Y_LPARAM(LPARAM lp) { return static_cast<SHORT>(HIWORD(static_cast<uintptr_t>(lp))); }
// RGB(0x12, 0x34, 0x56) gives 0x563412; the bytes are widened first so that the shifts are done
// unsigned.
inline constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) {
  return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) | (static_cast<COLORREF>(b) << 16);
}
inline constexpr BYTE GetRValue(COLORREF c) { return static_cast<BYTE>(c & 0xFF); }
inline constexpr BYTE GetGValue(COLORREF c) { return static_cast<BYTE>((c >> 8) & 0xFF); }
inline constexpr BYTE GetBValue(COLORREF c) { return static_cast<BYTE>((c >> 16) & 0xFF); }
inline LPSTR MAKEINTRESOURCEA(uintptr_t id) { return reinterpret_cast<LPSTR>(id & 0xFFFF); }
inline constexpr auto& MAKEINTRESOURCE = MAKEINTRESOURCEA;
// True for MAKEINTRESOURCEA results and also for null, so a caller that treats null differently
// must test for it first.
inline bool IS_INTRESOURCE(const void* p) { return (reinterpret_cast<uintptr_t>(p) >> 16) == 0; }

// Rectangle helpers the client calls as plain functions.
BOOL SetRect(LPRECT rc, int left, int top, int right, int bottom);
BOOL SetRectEmpty(LPRECT rc);
BOOL CopyRect(LPRECT dst, const RECT* src);
BOOL OffsetRect(LPRECT rc, int dx, int dy);
BOOL InflateRect(LPRECT rc, int dx, int dy);
BOOL IntersectRect(LPRECT dst, const RECT* a, const RECT* b);
BOOL UnionRect(LPRECT dst, const RECT* a, const RECT* b);
BOOL IsRectEmpty(const RECT* rc);
BOOL PtInRect(const RECT* rc, POINT pt);
BOOL EqualRect(const RECT* a, const RECT* b);
