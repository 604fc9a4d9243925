// Small helpers of the network library that the rest of the client uses too:
// path pieces, hexadecimal text, powers of two and bounded string copies.
#pragma once

#include <cstddef>
#include <string>

#include "platform/mfc/afx.h"
#include "platform/types.h"

// Path parts for VekSplitPath; any sum.
enum : int {
  VEK_PATH_DRIVE = 1,
  VEK_PATH_DIR = 2,
  VEK_PATH_FNAME = 4,
  VEK_PATH_EXT = 8,
};

// 2 to the power n by doubling (wraps to 0 past 31); 1 for n below 1.
UINT VekPowerOfTwo(int n);

// Copies src into dest. Length 0xFFFFFFFF copies the whole text with its NUL;
// any other length fills at most `length` bytes like strncpy but always leaves
// the last of them a NUL. Null pointers do nothing.
void VekStrCopy(char* dest, const char* src, DWORD length);

// The chosen parts of a path, in the order drive, directory (with its trailing
// separator), file name, extension (with its dot). Both '\' and '/' separate.
BOOL VekSplitPath(const char* path, int parts, std::string& out);
// Bounded form: FALSE and an empty output when the result does not fit.
BOOL VekSplitPath(const char* path, int parts, char* out, size_t outSize);
BOOL VekSplitPath(const char* path, int parts, CString& out);

// The drive and folder of the executable, ending with a backslash.
BOOL VekGetModuleDir(std::string& out);
// Bounded form: FALSE and an empty output when the folder does not fit.
BOOL VekGetModuleDir(char* out, size_t outSize);
BOOL VekGetModuleDir(CString& out);

// TRUE when the path names something whose directory attribute matches the
// wish (set when a directory is wanted, clear when a file is wanted).
BOOL VekFileExists(const char* path, BOOL wantDirectory);

// Windows version flags (VEK_OS_*; a word of 16 or more is the NT family).
enum : DWORD {
  VEK_OS_WIN32S = 0x1,
  VEK_OS_WIN95 = 0x2,
  VEK_OS_WIN98 = 0x4,
  VEK_OS_WINME = 0x8,
  VEK_OS_NT4 = 0x10,
  VEK_OS_WIN2000 = 0x20,
  VEK_OS_WINXP = 0x40,
  VEK_OS_VISTA = 0x80,
  VEK_OS_WIN7 = 0x100,
  VEK_OS_NT_LATER = 0x10000000,
  VEK_OS_NT_WINNT = 0x10000,
  VEK_OS_WORKSTATION = 0x20000,
  VEK_OS_SERVER = 0x40000,
  VEK_OS_DOMAIN_CONTROLLER = 0x80000,
};
// FALSE when no version record can be read.
BOOL VekGetOSVersion(DWORD* flags);

// Fills out with the bytes of successive UUIDs; FALSE as soon as one is only
// locally unique. Count 0: TRUE.
BOOL VekRandomBytes(void* out, DWORD count);
// Only for an empty text (the buffer holds at least 31 bytes): 30 random
// hexadecimal digits and a NUL, TRUE. A non-empty text is left alone: FALSE.
BOOL VekMakeRandomId(char* text);

// Writes the hardware addresses of the Ethernet adapters one after the other,
// as many as fit in outSize bytes, and returns how many were written; -1 when
// the adapter list cannot be read (also when there is none), 0 when no memory.
int ListMacAddresses(BYTE* out, size_t outSize);

// Appends two lower-case hexadecimal digits per byte.
void VekBytesToHex(const void* bytes, size_t count, std::string& out);
void VekBytesToHex(const void* bytes, size_t count, CString& out);
