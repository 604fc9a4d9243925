// The C runtime pieces whose Windows behaviour the program relies on.
#pragma once

#include <cstdlib>  // declares rand and srand, which the layer defines

// rand and srand are the layer's, not the C library's: the MSVC generator
// (x = x * 214013 + 2531011, result (x >> 16) & 0x7FFF) with a per-thread
// state seeded 1, so seeded sequences replay. Linked into every program that
// links the layer; the test suite checks the binding.
constexpr int MSVC_RAND_MAX = 0x7FFF;

constexpr int _MAX_DRIVE = 3;
constexpr int _MAX_DIR = 256;
constexpr int _MAX_FNAME = 256;
constexpr int _MAX_EXT = 256;

// Splits a GBK path at its last '\' or '/' and at the last dot after it. The
// drive is always empty. Any output may be null; outputs are _MAX_* bytes. When
// a part does not fit, every output becomes empty and errno is ERANGE.
void _splitpath(const char* path, char* drive, char* dir, char* fname, char* ext);
