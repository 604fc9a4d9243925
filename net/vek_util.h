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

// Appends two lower-case hexadecimal digits per byte.
void VekBytesToHex(const void* bytes, size_t count, std::string& out);
void VekBytesToHex(const void* bytes, size_t count, CString& out);
