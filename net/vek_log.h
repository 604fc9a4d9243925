// The library log: dated lines appended to a daily file in the executable's
// folder. The engine log writes its own lines to the same file through
// VekLogAppendLine, so both share one lock and one append per line.
#pragma once

#include <cstddef>
#include <string>

#include "platform/types.h"

enum : DWORD {
  VEK_LOG_CRLF = 0x8,        // end every line with CR LF
  VEK_LOG_TO_FILE = 0x80000,  // without it nothing is written
  VEK_LOG_DEFAULT_OPTIONS = 0x00080008,
};

// A name replaces the log name ("VEKLog" at first); non-zero options replace
// the options.
void VekLogInit(const char* name, DWORD options);
void VekLogTerm();
// Formats (bounded to 4095 bytes, cut at a character boundary) and writes one line.
void VekLogPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// One line "yyyy/mm/dd  hh:mm:ss  text" (and CR LF) to today's file.
void VekLogWrite(const char* text);

// "<exe dir>\<name>yyyymmdd.log" for the given day.
std::string VekLogFilePath(const char* name, const SYSTEMTIME& day);
// Appends the bytes to the file as one write under the process-wide log lock;
// FALSE when the file cannot be opened or written.
BOOL VekLogAppendLine(const char* gbkPath, const char* line, size_t length);

// The length to keep when a text of `length` bytes must fit maxBytes: the
// longest prefix that does not end inside a two-byte GBK character.
size_t VekGbkCut(const char* text, size_t length, size_t maxBytes);
