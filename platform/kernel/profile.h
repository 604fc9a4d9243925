// The profile (ini file) functions. Section and key names compare without
// regard to ASCII case; a missing file, section or key gives the default.
#pragma once

#include "platform/types.h"

// The value's leading integer: blanks skipped, an optional sign, decimal digits
// up to the first other character (no hexadecimal); 0 when there are no digits.
// Values beyond the int range are clamped.
UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR file);
inline constexpr auto& GetPrivateProfileInt = GetPrivateProfileIntA;

// The text after the first '=' without surrounding blanks and one pair of
// surrounding quotes, or the default; cut to at most size - 1 bytes (never
// inside a GBK character) and terminated. Returns the bytes copied.
DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR out, DWORD size,
                               LPCSTR file);
inline constexpr auto& GetPrivateProfileString = GetPrivateProfileStringA;

// Creates the file, the section (at the end) and the key (after the last entry
// of its section) as needed, or replaces the value in place; every other byte
// stays, new lines end in CR LF. Names or values holding a line break (or a key
// holding '=', a section holding ']') are refused, as is a null key or value.
BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file);
inline constexpr auto& WritePrivateProfileString = WritePrivateProfileStringA;
