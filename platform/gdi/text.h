// Fonts, text output and measurement, and the GBK code page, under their
// Windows names and values.
//
// Every face is a fixed-pitch Chinese face: a single-byte character advances
// half the character height (rounded up), any other character the full
// height. For a character height h the cell is exactly h rows, so text drawn
// at (x, y) inks rows y .. y + h - 1 only, and glyphs are never antialiased.
#pragma once

#include <cstddef>

#include "platform/types.h"

// ---- records -------------------------------------------------------------
constexpr int LF_FACESIZE = 32;

struct LOGFONTA {
  LONG lfHeight;  // < 0: character (em) height; > 0: cell height; 0: default
  LONG lfWidth;
  LONG lfEscapement;  // tenths of a degree; 900 runs upwards, 2700 downwards
  LONG lfOrientation;
  LONG lfWeight;
  BYTE lfItalic;
  BYTE lfUnderline;
  BYTE lfStrikeOut;
  BYTE lfCharSet;
  BYTE lfOutPrecision;
  BYTE lfClipPrecision;
  BYTE lfQuality;
  BYTE lfPitchAndFamily;
  CHAR lfFaceName[LF_FACESIZE];  // GBK
};
static_assert(sizeof(LOGFONTA) == 60);
static_assert(offsetof(LOGFONTA, lfCharSet) == 23);
static_assert(offsetof(LOGFONTA, lfFaceName) == 28);
typedef LOGFONTA LOGFONT;
typedef LOGFONTA* LPLOGFONTA;
typedef LOGFONTA* LPLOGFONT;

struct TEXTMETRICA {
  LONG tmHeight;
  LONG tmAscent;
  LONG tmDescent;
  LONG tmInternalLeading;
  LONG tmExternalLeading;
  LONG tmAveCharWidth;
  LONG tmMaxCharWidth;
  LONG tmWeight;
  LONG tmOverhang;
  LONG tmDigitizedAspectX;
  LONG tmDigitizedAspectY;
  BYTE tmFirstChar;
  BYTE tmLastChar;
  BYTE tmDefaultChar;
  BYTE tmBreakChar;
  BYTE tmItalic;
  BYTE tmUnderlined;
  BYTE tmStruckOut;
  BYTE tmPitchAndFamily;
  BYTE tmCharSet;
};
static_assert(sizeof(TEXTMETRICA) == 56);
typedef TEXTMETRICA TEXTMETRIC;
typedef TEXTMETRICA* LPTEXTMETRICA;
typedef TEXTMETRICA* LPTEXTMETRIC;

// ---- stock fonts -----------------------------------------------------------
constexpr int SYSTEM_FONT = 13;       // "System", cell height 16: the font of a new DC
constexpr int DEFAULT_GUI_FONT = 17;  // {-12, 400, GB2312_CHARSET, "宋体"}

// ---- font attributes ---------------------------------------------------------
constexpr int FW_DONTCARE = 0;
constexpr int FW_THIN = 100;
constexpr int FW_LIGHT = 300;
constexpr int FW_NORMAL = 400;
constexpr int FW_MEDIUM = 500;
constexpr int FW_SEMIBOLD = 600;
constexpr int FW_BOLD = 700;
constexpr int FW_HEAVY = 900;

constexpr BYTE ANSI_CHARSET = 0;
constexpr BYTE DEFAULT_CHARSET = 1;
constexpr BYTE GB2312_CHARSET = 134;

constexpr BYTE OUT_DEFAULT_PRECIS = 0;
constexpr BYTE OUT_STROKE_PRECIS = 3;
constexpr BYTE OUT_TT_PRECIS = 4;

constexpr BYTE CLIP_DEFAULT_PRECIS = 0;
constexpr BYTE CLIP_STROKE_PRECIS = 2;
constexpr BYTE CLIP_LH_ANGLES = 16;

constexpr BYTE DEFAULT_QUALITY = 0;
constexpr BYTE DRAFT_QUALITY = 1;
constexpr BYTE PROOF_QUALITY = 2;
constexpr BYTE NONANTIALIASED_QUALITY = 3;

constexpr BYTE DEFAULT_PITCH = 0;
constexpr BYTE FIXED_PITCH = 1;
constexpr BYTE VARIABLE_PITCH = 2;
constexpr BYTE FF_DONTCARE = 0x00;
constexpr BYTE FF_ROMAN = 0x10;
constexpr BYTE FF_SWISS = 0x20;
constexpr BYTE FF_MODERN = 0x30;

// tmPitchAndFamily bits (TMPF_FIXED_PITCH set means *variable* pitch).
constexpr BYTE TMPF_FIXED_PITCH = 0x01;
constexpr BYTE TMPF_VECTOR = 0x02;
constexpr BYTE TMPF_TRUETYPE = 0x04;

// ---- DrawText formats --------------------------------------------------------
constexpr UINT DT_TOP = 0x0000;
constexpr UINT DT_LEFT = 0x0000;
constexpr UINT DT_CENTER = 0x0001;
constexpr UINT DT_RIGHT = 0x0002;
constexpr UINT DT_VCENTER = 0x0004;  // single line only
constexpr UINT DT_BOTTOM = 0x0008;   // single line only
constexpr UINT DT_WORDBREAK = 0x0010;
constexpr UINT DT_SINGLELINE = 0x0020;
constexpr UINT DT_NOCLIP = 0x0100;
constexpr UINT DT_CALCRECT = 0x0400;
constexpr UINT DT_NOPREFIX = 0x0800;

// ---- code pages ----------------------------------------------------------------
constexpr UINT CP_ACP = 0;        // GBK (936), as on a Chinese system
constexpr UINT CP_OEMCP = 1;      // likewise
constexpr UINT CP_THREAD_ACP = 3;  // likewise
constexpr UINT CP_GBK = 936;

// ---- fonts -----------------------------------------------------------------------
// The face name keeps at most 31 bytes. Faces: "宋体", "新宋体", "System" and any
// unknown name draw with the installed CJK face, "楷体_GB2312" with a Kai face
// when one is installed. Escapements are taken to the nearest quarter turn.
HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                  DWORD quality, DWORD pitchAndFamily, LPCSTR face);
HFONT CreateFontIndirectA(const LOGFONTA* lf);
inline constexpr auto& CreateFont = CreateFontA;
inline constexpr auto& CreateFontIndirect = CreateFontIndirectA;

// ---- text ------------------------------------------------------------------------
// (x, y) is the top-left of the first cell (before rotation). In OPAQUE mode
// every cell is first filled with the background colour.
BOOL TextOutA(HDC dc, int x, int y, LPCSTR text, int count);
inline constexpr auto& TextOut = TextOutA;

// A count of -1 reads up to the terminating zero. Returns the height of the
// text (with DT_VCENTER or DT_BOTTOM: from the rectangle's top to the text's
// bottom); DT_CALCRECT sets the rectangle's right and bottom and draws nothing.
int DrawTextA(HDC dc, LPCSTR text, int count, LPRECT rect, UINT format);
int DrawTextW(HDC dc, LPCWSTR text, int count, LPRECT rect, UINT format);
inline constexpr auto& DrawText = DrawTextA;

// Width along the baseline and cell height, whatever the rotation.
BOOL GetTextExtentPoint32A(HDC dc, LPCSTR text, int count, LPSIZE size);
BOOL GetTextExtentPoint32W(HDC dc, LPCWSTR text, int count, LPSIZE size);
inline constexpr auto& GetTextExtentPoint32 = GetTextExtentPoint32A;
BOOL GetTextMetricsA(HDC dc, LPTEXTMETRICA metrics);
inline constexpr auto& GetTextMetrics = GetTextMetricsA;

// ---- GBK ---------------------------------------------------------------------------
// A lead byte (0x81-0xFE) and its trail byte are one character; bad sequences
// become U+FFFD, a lone lead byte at the end included. A source count of -1
// includes the terminating zero; an output size of 0 asks for the size needed.
// Flags are ignored. Characters GBK lacks become '?' and set *usedDefault.
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR src, int srcCount, LPWSTR dst, int dstCount);
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR src, int srcCount, LPSTR dst, int dstCount,
                        LPCSTR defaultChar, LPBOOL usedDefault);
